// One libcurl easy handle for mail requests. See curl_transfer.h.
#include "platform/mail/curl_transfer.h"

#include <algorithm>
#include <cctype>
#include <mutex>

namespace qel::mail {

namespace {

// The longest server reply kept for a problem text.
constexpr std::size_t kMaxReply = 200;

// libcurl's global set-up has to come before the first handle; call_once keeps that true when
// several threads make their first transfer together.
void InitCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool IsHostCharacter(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '.' || c == '_';
}

bool IsIpv6Text(std::string_view text)
{
    return !text.empty() && text.find(':') != std::string_view::npos &&
           std::all_of(text.begin(), text.end(), [](char c) {
               return std::isxdigit(static_cast<unsigned char>(c)) != 0 || c == ':' || c == '.';
           });
}

// A reply that says the server refused what was asked: an SMTP code 4xx or 5xx, a POP3 -ERR.
bool IsRefusal(std::string_view reply)
{
    // Looks at the first two characters of a code: "550 no such user" is a refusal, "250 OK" is
    // not.
    return reply.starts_with("-ERR") ||
           (reply.size() >= 3 && (reply[0] == '4' || reply[0] == '5') &&
            std::isdigit(static_cast<unsigned char>(reply[1])) != 0);
}

MailFailure FailureOf(CURLcode code, std::string_view reply)
{
    switch (code) {
    case CURLE_OK:
        return MailFailure::None;
    case CURLE_URL_MALFORMAT:
        return MailFailure::BadServer;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
        return MailFailure::Unreachable;
    case CURLE_USE_SSL_FAILED:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CACERT_BADFILE:
        return MailFailure::TlsRefused;
    case CURLE_LOGIN_DENIED:
        return MailFailure::LoginRefused;
    default:
        // Codes without a case of their own are told apart by the server's last reply: after "550
        // ..." the request was refused, after "250 ..." or no reply the connection counts as lost.
        return IsRefusal(reply) ? MailFailure::Refused : MailFailure::Lost;
    }
}

}  // namespace

bool IsMailHostName(std::string_view host)
{
    // The empty text must be refused first, since front() and back() need a character.
    if (host.size() > 255 || host.empty()) return false;
    // A lone "[" fails the test for "]", so the length minus 2 cannot wrap below zero. "[]" gives
    // an empty text, which IsIpv6Text refuses.
    if (host.front() == '[' && host.back() == ']') return IsIpv6Text(host.substr(1, host.size() - 2));
    if (IsIpv6Text(host)) return true;
    // IPv4 addresses pass here as names. "/", "@" and ":" do not, so the host cannot add a path,
    // user or port to the URL.
    return host.front() != '-' && host.front() != '.' &&
           std::all_of(host.begin(), host.end(), IsHostCharacter);
}

CurlTransfer::CurlTransfer()
{
    InitCurlOnce();
    curl_ = curl_easy_init();
}

CurlTransfer::~CurlTransfer()
{
    Close();
}

void CurlTransfer::Close()
{
    if (curl_ != nullptr) curl_easy_cleanup(curl_);
    // The null lets Close run again, from the destructor too, and tells Prepare to make a new
    // handle.
    curl_ = nullptr;
}

int CurlTransfer::Trace(CURL*, curl_infotype type, char* data, std::size_t size, void* self)
{
    // Only what the server says: what this side sends holds the login.
    if (type != CURLINFO_HEADER_IN) return 0;
    // libcurl's data has no terminating zero, so the length must be given.
    std::string line(data, std::min(size, kMaxReply));
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    // A blank line leaves the reply before it in place.
    if (!line.empty()) static_cast<CurlTransfer*>(self)->lastReply_ = std::move(line);
    return 0;
}

MailProblem CurlTransfer::Prepare(const MailServer& server, MailProtocol protocol,
                                  std::string_view path, bool login)
{
    // There is no handle after Close, or when the constructor could not get one.
    if (curl_ == nullptr) {
        InitCurlOnce();
        curl_ = curl_easy_init();
    }
    where_ = server.host + ":" + std::to_string(server.port);
    if (curl_ == nullptr) return {MailFailure::Lost, "The mail connection cannot be made."};
    if (!IsMailHostName(server.host) || server.port <= 0 || server.port > 65535)
        return {MailFailure::BadServer, "\"" + where_ + "\" is not a mail server's name and port."};

    const bool smtp = protocol == MailProtocol::Smtp;
    // Port 465 for SMTP gives "smtps"; port 587 gives "smtp", where TLS can only start by
    // STARTTLS.
    const bool implicitTls = server.port == (smtp ? 465 : 995);
    const std::string scheme = std::string(smtp ? "smtp" : "pop3") + (implicitTls ? "s" : "");
    const bool bare = server.host.find(':') != std::string::npos && server.host.front() != '[';
    const std::string host = bare ? "[" + server.host + "]" : server.host;
    url_ = scheme + "://" + host + ":" + std::to_string(server.port) + "/" + std::string(path);

    // Clears the options but keeps open connections for reuse. Options a caller sets on handle()
    // must therefore come after Prepare.
    curl_easy_reset(curl_);
    lastReply_.clear();
    error_[0] = '\0';
    tooLarge_ = false;
    // At least 1, because libcurl does not read 0 as "at once": it means the default connect time
    // or no stall check.
    timeoutSeconds_ = std::max(1, server.timeoutSeconds);
    const long timeout = timeoutSeconds_;
    curl_easy_setopt(curl_, CURLOPT_URL, url_.c_str());
    curl_easy_setopt(curl_, CURLOPT_PROTOCOLS_STR, smtp ? "smtp,smtps" : "pop3,pop3s");
    curl_easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl_, CURLOPT_ERRORBUFFER, error_);
    curl_easy_setopt(curl_, CURLOPT_CONNECTTIMEOUT, timeout);
    curl_easy_setopt(curl_, CURLOPT_SERVER_RESPONSE_TIMEOUT, timeout);
    // Together with the next option this ends a transfer that stays under 1 byte a second for the
    // whole time-out. There is no limit on the total time, so a large message that keeps moving
    // can finish.
    curl_easy_setopt(curl_, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl_, CURLOPT_LOW_SPEED_TIME, timeout);
    curl_easy_setopt(curl_, CURLOPT_USE_SSL,
                     server.requireTls || implicitTls ? CURLUSESSL_ALL : CURLUSESSL_TRY);
    if (!server.caFile.empty()) curl_easy_setopt(curl_, CURLOPT_CAINFO, server.caFile.c_str());
    if (login) {
        curl_easy_setopt(curl_, CURLOPT_USERNAME, server.userName.c_str());
        curl_easy_setopt(curl_, CURLOPT_PASSWORD, server.password.c_str());
    }
    curl_easy_setopt(curl_, CURLOPT_DEBUGFUNCTION, &CurlTransfer::Trace);
    curl_easy_setopt(curl_, CURLOPT_DEBUGDATA, this);
    // libcurl calls the debug function only in verbose mode; without this lastReply_ would stay
    // empty.
    curl_easy_setopt(curl_, CURLOPT_VERBOSE, 1L);
    return {};
}

MailProblem CurlTransfer::Perform()
{
    const CURLcode code = curl_easy_perform(curl_);
    if (code == CURLE_OK) return {};
    // The mark comes first: a transfer its writer stopped has a general error code, which
    // FailureOf would report as Lost or Refused.
    MailFailure failure = tooLarge_ ? MailFailure::TooLarge : FailureOf(code, lastReply_);
    std::string text = "The mail server " + where_;
    switch (failure) {
    case MailFailure::Unreachable:
        text += " cannot be reached";
        break;
    case MailFailure::TlsRefused:
        text += " gives no secure (TLS) connection";
        break;
    case MailFailure::LoginRefused:
        text += " refused the user name or password";
        break;
    case MailFailure::TooLarge:
        text += " sent a message larger than the runtime takes";
        break;
    default:
        if (code == CURLE_OPERATION_TIMEDOUT)
            text += " did not answer within " + std::to_string(timeoutSeconds_) + " seconds";
        else
            text += failure == MailFailure::Refused ? " refused the request" : " failed";
        break;
    }
    // Prepare empties error_, so text in it belongs to this request; otherwise libcurl's general
    // text for the code is used.
    const std::string detail = error_[0] != '\0' ? error_ : curl_easy_strerror(code);
    text += ": " + detail;
    if (!lastReply_.empty()) text += " (the server said: " + lastReply_ + ")";
    return {failure, text};
}

long CurlTransfer::NewConnections() const
{
    long count = 0;
    if (curl_ != nullptr) curl_easy_getinfo(curl_, CURLINFO_NUM_CONNECTS, &count);
    return count;
}

}  // namespace qel::mail
