// The mail server an SMTP send or a POP3 session talks to, and how a talk with it failed.
//
// Invariants:
//  - The password is handed to the transfer library only as its password option: it is never
//    part of a URL, a problem text or anything written to a log.
//  - Port 465 (SMTP) and 995 (POP3) speak TLS from the first byte; any other port starts in
//    clear and moves to TLS when the server offers STARTTLS (STLS), and with `requireTls` a
//    server that does not offer it is refused before any password is sent.
//  - Every wait on the server (connect, each reply, a stalled transfer) ends after
//    `timeoutSeconds`.
#pragma once

#include <string>

namespace qel::mail {

struct MailServer {
    std::string host;  // a name or an address; nothing else (no path, user or port part)
    int port = 0;
    std::string userName;
    std::string password;
    bool requireTls = false;
    int timeoutSeconds = 30;
    std::string caFile;  // certificates to trust besides the system's; empty: the system's
};

enum class MailFailure {
    None,
    BadServer,      // the host text is no host name
    Unreachable,    // no connection (refused, no such host, timed out)
    TlsRefused,     // TLS was required but not offered, or its handshake failed
    LoginRefused,   // the server refused the user name or password
    Refused,        // the server refused a command (a recipient, a message number)
    TooLarge,       // the message is larger than the runtime takes
    Unreadable,     // a file to attach cannot be read
    Lost,           // the connection broke or stalled in the middle
};

struct MailProblem {
    MailFailure failure = MailFailure::None;
    std::string text;  // for the user: what failed and the server's last reply; no secret
    explicit operator bool() const { return failure != MailFailure::None; }
};

}  // namespace qel::mail
