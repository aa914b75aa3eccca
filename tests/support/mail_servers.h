// Throw-away mail servers for the mail tests: an SMTP server (python3-aiosmtpd, in clear on
// one port and with STARTTLS on another) that delivers into a Maildir, and a POP3 server
// (Dovecot, offering STLS) that serves that Maildir, both for one user, on 127.0.0.1 and
// free ports, from a folder of their own under /tmp with a throw-away certificate. The SMTP
// server takes its ports from the system and says which; Dovecot is given a free one, and
// another when that was taken before it started.
//
// Invariants:
//  - The servers are children of this process and get SIGKILL when it dies, however it dies;
//    no system service, configuration or port below 1024 is used.
//  - Run as root, both run as "nobody", who owns the folder (Dovecot serves no mail as root).
//  - Start returns once both answer on every port, or gives the reason and the servers' log.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace qel::test {

class LocalMailServers {
public:
    static constexpr const char* kUser = "ann";
    static constexpr const char* kPassword = "pw-ann-1";

    LocalMailServers() = default;
    ~LocalMailServers();
    LocalMailServers(const LocalMailServers&) = delete;
    LocalMailServers& operator=(const LocalMailServers&) = delete;

    // The packages the servers need that are not installed; empty when all are.
    static std::string MissingPackages();

    bool Start(std::string& problem);
    void Stop();

    int SmtpPort() const { return smtpPort_; }     // in clear, no STARTTLS
    int SmtpTlsPort() const { return smtpTlsPort_; }  // STARTTLS offered
    int Pop3Port() const { return pop3Port_; }     // STLS offered
    std::string CaFile() const { return (folder_ / "cert.pem").string(); }

    // The messages of the mailbox, oldest first, as the files hold them.
    std::vector<std::string> Messages() const;
    // Puts a message into the mailbox as a delivery would.
    void Deliver(const std::string& message) const;
    // Waits until the mailbox holds `count` messages (deliveries finish after the reply).
    bool WaitForMessages(std::size_t count) const;
    void EmptyMailbox() const;

    // A port on 127.0.0.1 that nothing listens on now.
    static int FreePort();

private:
    pid_t Spawn(const std::vector<std::string>& args, const std::string& log);
    bool ReadSmtpPorts(std::string& problem);
    // `server` becomes 0 when it ended meanwhile.
    bool WaitForGreeting(int port, const char* greeting, pid_t& server, std::string& problem);
    std::string LogTail() const;

    std::filesystem::path folder_;
    uid_t uid_ = 0;
    gid_t gid_ = 0;
    bool switchUser_ = false;
    pid_t smtp_ = 0;
    pid_t pop3_ = 0;
    int smtpPort_ = 0;
    int smtpTlsPort_ = 0;
    int pop3Port_ = 0;
};

}  // namespace qel::test
