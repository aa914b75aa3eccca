// Throw-away SMTP and POP3 servers. See mail_servers.h.
#include "tests/support/mail_servers.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

namespace qel::test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Full paths, because Spawn uses execv, which does not search PATH.
constexpr const char* kPython = "/usr/bin/python3";
constexpr const char* kDovecot = "/usr/sbin/dovecot";
constexpr const char* kOpenssl = "/usr/bin/openssl";

// Polls the child every 10 ms until it ends or `limit` has passed. The result is its exit code,
// 128 plus the signal that ended it (137 for SIGKILL), -1 when waitpid fails, or nothing while it
// still runs. A limit of 0 still checks once. Any code of the child's own means that it has been
// reaped, so its pid must not be used again.
std::optional<int> WaitFor(pid_t pid, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int status = 0;
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (r < 0) return -1;
        if (std::chrono::steady_clock::now() >= end) return std::nullopt;
        std::this_thread::sleep_for(10ms);
    }
}

void StopProcess(pid_t& pid)
{
    // Needed before the kill: a pid of 0 would signal the caller's own process group, and -1 every
    // process it may signal.
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    // SIGTERM lets the server end its own children in order; only one that has not ended after 5
    // seconds is killed, and then waited for so that no zombie stays.
    if (!WaitFor(pid, 5s)) {
        ::kill(pid, SIGKILL);
        WaitFor(pid, 5s);
    }
    pid = 0;
}

// The first line a server at `port` of 127.0.0.1 sends, or nothing when none answers.
std::optional<std::string> Greeting(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::nullopt;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string line;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        pollfd in{fd, POLLIN, 0};
        char buffer[256];
        // A server that accepts the connection but says nothing would block the read for good, so
        // the wait ends after 2 seconds and counts as no answer.
        if (::poll(&in, 1, 2000) > 0) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n > 0) line.assign(buffer, static_cast<std::size_t>(n));
        }
    }
    ::close(fd);
    if (line.empty()) return std::nullopt;
    return line;
}

std::string DovecotConfig(const fs::path& folder, const std::string& user,
                          const std::string& group, int port)
{
    const std::string f = folder.string();
    // Every path lies in `folder`, and mail_location is the same Maildir that the SMTP server is
    // given, which is how a message sent by SMTP comes out by POP3. Port 0 turns the pop3s
    // listener off, leaving STLS as the way to TLS. The emptied chroot settings matter when the
    // tests do not run as root, since only root may change the root folder.
    return "base_dir = " + f + "/run\n"
           "state_dir = " + f + "/state\n"
           "log_path = " + f + "/dovecot.log\n"
           "listen = 127.0.0.1\n"
           "protocols = pop3\n"
           "ssl = yes\n"
           "ssl_cert = <" + f + "/cert.pem\n"
           "ssl_key = <" + f + "/key.pem\n"
           "disable_plaintext_auth = no\n"
           "auth_mechanisms = plain login\n"
           "auth_failure_delay = 0\n"
           "default_internal_user = " + user + "\n"
           "default_internal_group = " + group + "\n"
           "default_login_user = " + user + "\n"
           "first_valid_uid = 1\n"
           "passdb {\n  driver = passwd-file\n  args = scheme=PLAIN username_format=%u " + f +
           "/passwd\n}\n"
           "userdb {\n  driver = static\n  args = uid=" + user + " gid=" + group + " home=" + f +
           "\n}\n"
           "mail_location = maildir:" + f + "/Maildir\n"
           // No slowing down of the refused logins that the tests make on purpose.
           "service anvil {\n  chroot =\n"
           "  unix_listener anvil-auth-penalty {\n    mode = 0\n  }\n}\n"
           "service pop3-login {\n  chroot =\n"
           "  inet_listener pop3 {\n    port = " + std::to_string(port) + "\n  }\n"
           "  inet_listener pop3s {\n    port = 0\n  }\n}\n";
}

}  // namespace

LocalMailServers::~LocalMailServers()
{
    // Also clears up after a Start that failed half way, which leaves its folder and any running
    // server in place.
    Stop();
}

std::string LocalMailServers::MissingPackages()
{
    // Each name is added with a space before it, so that Start can put the whole string straight
    // after "not installed:".
    std::string missing;
    if (!fs::exists("/usr/lib/python3/dist-packages/aiosmtpd")) missing += " python3-aiosmtpd";
    if (!fs::exists(kDovecot)) missing += " dovecot-core";
    if (!fs::exists("/usr/lib/dovecot/pop3")) missing += " dovecot-pop3d";
    if (!fs::exists(kOpenssl)) missing += " openssl";
    return missing;
}

// Binds to port 0, which makes the system choose a free port, and asks getsockname which one it
// was. The socket is closed before the return, so another process can take the port before the
// caller does. The result is 0 when a call fails.
int LocalMailServers::FreePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    int port = 0;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
        port = ntohs(address.sin_port);
    if (fd >= 0) ::close(fd);
    return port;
}

// Starts args[0] in the servers' folder with its output going to `log`, and returns its pid, or -1
// when the log cannot be opened or the fork fails. Later failures show only as the child's exit
// code: 126 when its setup fails, 127 when the program cannot be run.
pid_t LocalMailServers::Spawn(const std::vector<std::string>& args, const std::string& log)
{
    std::vector<char*> argv;
    // The pointers lead into `args`, which outlives the fork. The list is built before it because
    // a child forked from a process with threads must not allocate memory: another thread may have
    // held the allocator's lock.
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // Opened before the user switch, so the child needs no rights to the file itself. Appending
    // keeps the output of earlier tries when Dovecot is started again.
    const int logFd =
        ::open((folder_ / log).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (logFd < 0) return -1;
    const std::string folder = folder_.string();
    // Taken before the fork for the getppid check in the child: if the parent dies before prctl
    // has taken effect, no signal would come, and the child sees a different parent and ends
    // itself.
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The groups go first and the user last, because after setuid the process no longer has
        // the right to change its groups.
        if (switchUser_ && (::setgroups(0, nullptr) != 0 || ::setgid(gid_) != 0 ||
                            ::setuid(uid_) != 0))
            ::_exit(126);
        // Set after the user switch, which would clear it.
        if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent) ::_exit(126);
        if (::chdir(folder.c_str()) != 0) ::_exit(126);
        const int devnull = ::open("/dev/null", O_RDONLY);
        // The copies made by dup2 do not carry the close-on-exec flag, so they stay open in the
        // new program while logFd itself is closed.
        if (devnull < 0 || ::dup2(devnull, 0) < 0 || ::dup2(logFd, 1) < 0 || ::dup2(logFd, 2) < 0)
            ::_exit(126);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(logFd);
    return pid;
}

std::string LocalMailServers::LogTail() const
{
    std::string all;
    // A log that does not exist yet reads as empty and is left out. The cut below keeps the last
    // 3000 bytes, so the logs named last are the ones that survive it.
    for (const char* log : {"setup.log", "smtp.log", "pop3.log", "dovecot.log"}) {
        std::ifstream in(folder_ / log);
        std::stringstream text;
        text << in.rdbuf();
        if (!text.str().empty()) all += std::string("--- ") + log + "\n" + text.str();
    }
    return all.size() > 3000 ? all.substr(all.size() - 3000) : all;
}

// Connects again and again until the text sent starts with `greeting`, the server ends, or about
// 20 seconds pass. The two failures differ for the caller: a server that ended leaves `server` at
// 0, one that is merely silent keeps its pid.
bool LocalMailServers::WaitForGreeting(int port, const char* greeting, pid_t& server,
                                       std::string& problem)
{
    const auto end = std::chrono::steady_clock::now() + 20s;
    for (;;) {
        const std::optional<std::string> line = Greeting(port);
        if (line && line->starts_with(greeting)) return true;
        // Tests whether there is a result, not its value, so an exit code of 0 also counts as
        // ended. WaitFor has then reaped the child, and the 0 keeps Stop from signalling a pid
        // that may belong to another process by now.
        if (WaitFor(server, 0ms)) {
            server = 0;
            problem = "a mail server ended at its start:\n" + LogTail();
            return false;
        }
        if (std::chrono::steady_clock::now() >= end) {
            problem = "a mail server did not answer on port " + std::to_string(port) + ":\n" +
                      LogTail();
            return false;
        }
        std::this_thread::sleep_for(20ms);
    }
}

// Works in an order that each step depends on: folder, user, files, ownership, certificate, SMTP
// server, then Dovecot. Call Stop before starting again, since a second run overwrites the folder
// and pids that Stop needs.
bool LocalMailServers::Start(std::string& problem)
{
    if (const std::string missing = MissingPackages(); !missing.empty()) {
        problem = "not installed:" + missing;
        return false;
    }
    // A writable array, because mkdtemp puts the chosen name in place of the X's. The folder it
    // makes is open to its owner only, hence the change of owner below.
    char name[] = "/tmp/qelmail.XXXXXX";
    if (::mkdtemp(name) == nullptr) {
        problem = "cannot make a folder for the mail servers";
        return false;
    }
    folder_ = name;
    std::string user, groupName;
    if (::geteuid() == 0) {
        const passwd* nobody = ::getpwnam("nobody");
        if (nobody == nullptr) {
            problem = "no user \"nobody\" to run the mail servers as";
            return false;
        }
        // Copied at once, because getpwuid below may reuse the storage that `nobody` points to.
        uid_ = nobody->pw_uid;
        gid_ = nobody->pw_gid;
        switchUser_ = true;
    } else {
        uid_ = ::geteuid();
        gid_ = ::getegid();
    }
    const passwd* pw = ::getpwuid(uid_);
    const struct group* gr = ::getgrgid(gid_);
    if (pw == nullptr || gr == nullptr) {
        problem = "the mail servers' user has no name";
        return false;
    }
    user = pw->pw_name;
    groupName = gr->gr_name;
    for (const char* sub : {"run", "state", "Maildir", "Maildir/cur", "Maildir/new", "Maildir/tmp"})
        fs::create_directories(folder_ / sub);
    // The temporary stream is closed at the end of the statement, so the file is complete before a
    // server can read it.
    std::ofstream(folder_ / "passwd") << kUser << ":{PLAIN}" << kPassword << "\n";
    // A copy, so that the servers' user needs no way into the source tree.
    fs::copy_file(QEL_TEST_SUPPORT_DIR "/smtp_server.py", folder_ / "smtp_server.py");

    if (switchUser_) {
        // Hands over what has been made so far; a new file that the servers must own has to be
        // made above this loop.
        for (const auto& entry : fs::recursive_directory_iterator(folder_))
            if (::lchown(entry.path().c_str(), uid_, gid_) != 0) {
                problem = "cannot give the mail servers their folder";
                return false;
            }
        // The walk above yields what is inside the folder but not the folder itself.
        if (::chown(folder_.c_str(), uid_, gid_) != 0) {
            problem = "cannot give the mail servers their folder";
            return false;
        }
    }

    const pid_t cert = Spawn({kOpenssl, "req", "-x509", "-newkey", "ec", "-pkeyopt",
                              "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", "key.pem",
                              "-out", "cert.pem", "-days", "2", "-subj", "/CN=localhost",
                              "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost"},
                             "setup.log");
    // An empty result also differs from 0, so running past the 30 seconds counts as a failure just
    // like a bad exit code.
    if (cert <= 0 || WaitFor(cert, 30s) != 0) {
        problem = "openssl could not make a certificate:\n" + LogTail();
        return false;
    }
    smtp_ = Spawn({kPython, (folder_ / "smtp_server.py").string(), "--ports-file",
                   (folder_ / "smtp.ports").string(), "--maildir",
                   (folder_ / "Maildir").string(), "--user", kUser, "--password", kPassword,
                   "--cert", (folder_ / "cert.pem").string(), "--key",
                   (folder_ / "key.pem").string()},
                  "smtp.log");
    if (smtp_ <= 0 || !ReadSmtpPorts(problem)) {
        // ReadSmtpPorts gives its own reason; this text is for a Spawn that failed.
        if (problem.empty()) problem = "cannot start the SMTP server";
        return false;
    }
    if (!WaitForGreeting(smtpPort_, "220", smtp_, problem) ||
        !WaitForGreeting(smtpTlsPort_, "220", smtp_, problem))
        return false;
    // Dovecot takes its port from its configuration only: a port that another process
    // took since it was found free makes it end at its start, and another one is tried.
    for (int attempt = 0;; ++attempt) {
        // Each try takes a new port and writes the configuration afresh before Dovecot starts.
        pop3Port_ = FreePort();
        std::ofstream(folder_ / "dovecot.conf", std::ios::trunc)
            << DovecotConfig(folder_, user, groupName, pop3Port_);
        pop3_ = Spawn({kDovecot, "-F", "-c", (folder_ / "dovecot.conf").string()}, "pop3.log");
        if (pop3_ <= 0) {
            problem = "cannot start the POP3 server";
            return false;
        }
        if (WaitForGreeting(pop3Port_, "+OK", pop3_, problem)) return true;
        // Only a pop3_ of 0, a Dovecot that ended, leads to another try; one that runs without
        // answering would gain nothing from a new port. Attempts count from 0 to 4, so there are
        // five at most. After a later success `problem` still holds the text of the failed try, so
        // callers must go by the result.
        if (pop3_ != 0 || attempt == 4) return false;
    }
}

bool LocalMailServers::ReadSmtpPorts(std::string& problem)
{
    const auto end = std::chrono::steady_clock::now() + 20s;
    // The file is read once, as soon as it exists, so it has to appear with both numbers already
    // in it: first the port in clear, then the one with STARTTLS.
    while (!fs::exists(folder_ / "smtp.ports")) {
        if (WaitFor(smtp_, 0ms)) {
            smtp_ = 0;
            problem = "the SMTP server ended at its start:\n" + LogTail();
            return false;
        }
        if (std::chrono::steady_clock::now() >= end) {
            problem = "the SMTP server gave no ports:\n" + LogTail();
            return false;
        }
        std::this_thread::sleep_for(20ms);
    }
    std::ifstream(folder_ / "smtp.ports") >> smtpPort_ >> smtpTlsPort_;
    if (smtpPort_ > 0 && smtpTlsPort_ > 0) return true;
    problem = "the SMTP server gave no ports:\n" + LogTail();
    return false;
}

void LocalMailServers::Stop()
{
    // The servers end before their folder goes, so that nothing writes into it during the removal.
    // The pids become 0 and the folder name empty, which makes a second call do nothing.
    StopProcess(smtp_);
    StopProcess(pop3_);
    if (!folder_.empty()) {
        std::error_code error;
        fs::remove_all(folder_, error);
        folder_.clear();
    }
}

std::vector<std::string> LocalMailServers::Messages() const
{
    std::vector<fs::path> files;
    std::error_code error;
    // Both folders are read because a POP3 server moves a message from new to cur once it has seen
    // it. A folder that cannot be opened counts as empty.
    for (const char* sub : {"new", "cur"})
        for (const auto& entry : fs::directory_iterator(folder_ / "Maildir" / sub, error))
            if (entry.is_regular_file()) files.push_back(entry.path());
    // Maildir names begin with the delivery time.
    std::sort(files.begin(), files.end(),
              [](const fs::path& a, const fs::path& b) { return a.filename() < b.filename(); });
    std::vector<std::string> out;
    for (const fs::path& file : files) {
        std::ifstream in(file, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        out.push_back(text.str());
    }
    return out;
}

// Writes the message under tmp and then renames it into new. A rename within one file system is a
// single step, so a reader never meets a half-written message.
void LocalMailServers::Deliver(const std::string& message) const
{
    // Keeps names apart when several messages are delivered within the same second.
    static int count = 0;
    const std::string name = std::to_string(::time(nullptr)) + "." + std::to_string(::getpid()) +
                             "_" + std::to_string(++count) + ".test";
    const fs::path temporary = folder_ / "Maildir" / "tmp" / name;
    std::ofstream(temporary, std::ios::binary) << message;
    // The owner changes before the rename, so that the POP3 server can use the message from the
    // moment it appears.
    if (switchUser_ && ::chown(temporary.c_str(), uid_, gid_) != 0) return;
    fs::rename(temporary, folder_ / "Maildir" / "new" / name);
}

bool LocalMailServers::WaitForMessages(std::size_t count) const
{
    const auto end = std::chrono::steady_clock::now() + 10s;
    // More messages than `count` also end the wait, so a test that needs an exact number must
    // check it afterwards.
    while (Messages().size() < count) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

void LocalMailServers::EmptyMailbox() const
{
    // Errors are ignored: a message that the server moves or removes meanwhile does not stop the
    // test.
    std::error_code error;
    for (const char* sub : {"new", "cur"})
        for (const auto& entry : fs::directory_iterator(folder_ / "Maildir" / sub, error))
            fs::remove(entry.path(), error);
}

}  // namespace qel::test
