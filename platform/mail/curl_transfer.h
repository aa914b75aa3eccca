// One libcurl easy handle, set up anew for each request to a mail server: the URL from the
// server's host and port, TLS, time-outs, the login, and the server's last reply kept for the
// problem text. Internal to platform/mail.
//
// Invariants:
//  - Setting up a request resets every option but keeps the handle's connection, so the
//    requests of one POP3 session go over one connection while the server keeps it.
//  - Only the server's replies are kept from the conversation; what this side sends (the
//    login among it) is never looked at.
//  - The host is a host name or an address and nothing else, so no text a program gives can
//    reach another path, user or port of the URL.
#pragma once

#include <curl/curl.h>

#include <string>
#include <string_view>

#include "platform/mail/mail_server.h"

namespace qel::mail {

enum class MailProtocol { Smtp, Pop3 };

class CurlTransfer {
public:
    CurlTransfer();
    ~CurlTransfer();
    CurlTransfer(const CurlTransfer&) = delete;
    CurlTransfer& operator=(const CurlTransfer&) = delete;

    // Every option set for one request to `server` at URL path `path` (without its leading
    // "/"); with `login`, the server's user name and password. A problem when the host is no
    // host name or the handle cannot be made.
    MailProblem Prepare(const MailServer& server, MailProtocol protocol, std::string_view path,
                        bool login);
    // Runs the request that Prepare set up (and the options set on handle() since).
    MailProblem Perform();

    CURL* handle() const { return curl_; }
    // The connections the last request had to open (0 when it went over the kept one).
    long NewConnections() const;
    // Ends the kept connection (a POP3 session ends with QUIT).
    void Close();
    // The request's writer takes more than it may: the request fails as too large.
    void MarkTooLarge() { tooLarge_ = true; }

private:
    static int Trace(CURL*, curl_infotype type, char* data, std::size_t size, void* self);

    CURL* curl_ = nullptr;
    std::string where_;      // "host:port", for the problem texts
    std::string lastReply_;  // the server's last reply line
    std::string url_;
    int timeoutSeconds_ = 0;
    bool tooLarge_ = false;
    char error_[CURL_ERROR_SIZE] = {};
};

// Whether `host` is a host name, an IPv4 address or an IPv6 address (bracketed or not).
bool IsMailHostName(std::string_view host);

}  // namespace qel::mail
