// A POP3 session: signed on once, then the mailbox's messages counted, their headers and
// whole texts read and messages marked for deletion, until it is ended.
//
// Invariants:
//  - Every request of a session goes over the connection the sign-on made. A request that
//    would need a new connection (the server dropped the old one) ends the session instead:
//    a new connection would be a new session, which has lost the marks of the old.
//  - Messages marked for deletion go only when the session is ended by Disconnect (the
//    protocol's QUIT); a session that breaks keeps every message.
//  - A request that fails ends the session (the connection is dropped without QUIT, so no
//    mark is applied), and Connected() is false from then on. Message numbers are checked
//    against the mailbox before they are asked for, so a good request is never refused.
//  - No message larger than kMaxMessageSize is read.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/mail/mail_server.h"

namespace qel::mail {

class CurlTransfer;

class Pop3Session {
public:
    static constexpr std::size_t kMaxMessageSize = 64u << 20;

    Pop3Session();
    ~Pop3Session();
    Pop3Session(const Pop3Session&) = delete;
    Pop3Session& operator=(const Pop3Session&) = delete;

    // Signs on; a session already open is ended first (with its marks applied).
    MailProblem Connect(const MailServer& server);
    // Ends the session; the marked messages are deleted by the server.
    void Disconnect();
    bool Connected() const { return connected_; }

    // The number of messages; nothing when it cannot be had.
    std::optional<int> MessageCount();
    // The header of message n (1-based), ending with its empty line.
    std::optional<std::string> Header(int n);
    // The whole message n as the server holds it.
    std::optional<std::string> Retrieve(int n);
    // Marks message n for deletion at the session's end.
    bool MarkDeleted(int n);

    // What went wrong with the last request that failed.
    const MailProblem& LastProblem() const { return problem_; }

private:
    // Runs a request: `command` (or, when empty, RETR of message `path`, or LIST without a
    // path); `body` receives a multi-line answer, at most `limit` bytes, unless it is null.
    // False, with LastProblem set and the session ended, when it failed.
    bool Request(const std::string& path, const std::string& command, std::string* body,
                 std::size_t limit = kMaxMessageSize);
    // The size of every message, from LIST.
    std::optional<std::vector<std::size_t>> Sizes();
    // Whether message n exists; a problem is set when it does not.
    bool Exists(int n);
    void EndBroken(MailProblem problem);

    std::unique_ptr<CurlTransfer> transfer_;
    MailServer server_;
    MailProblem problem_;
    bool connected_ = false;
};

}  // namespace qel::mail
