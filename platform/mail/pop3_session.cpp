// A POP3 session over one kept connection. See pop3_session.h.
#include "platform/mail/pop3_session.h"

#include <charconv>

#include "platform/mail/curl_transfer.h"

namespace qel::mail {

namespace {

// A header is far smaller than a message; more than this is no header.
constexpr std::size_t kMaxHeaderSize = 1u << 20;

// Lives on Request's stack, so curl may use it only while that call's Perform runs.
struct Sink {
    std::string* text;
    std::size_t limit;
    CurlTransfer* transfer;
};

std::size_t WriteBody(char* data, std::size_t size, std::size_t count, void* user)
{
    Sink& sink = *static_cast<Sink*>(user);
    const std::size_t n = size * count;
    // The check comes before the append, so the text never grows past the limit. With the header
    // limit of 1,048,576 bytes and 1,048,000 already held, a block of 600 is refused whole.
    // Returning 0 for it makes curl abort the transfer.
    if (sink.text->size() + n > sink.limit) {
        sink.transfer->MarkTooLarge();
        return 0;
    }
    sink.text->append(data, n);
    return n;
}

}  // namespace

Pop3Session::Pop3Session() = default;

Pop3Session::~Pop3Session()
{
    // Destroying an open session ends it the same way as an explicit Disconnect, so its deletion
    // marks are applied.
    Disconnect();
}

MailProblem Pop3Session::Connect(const MailServer& server)
{
    Disconnect();
    server_ = server;
    transfer_ = std::make_unique<CurlTransfer>();
    problem_ = {};
    // NOOP leaves the mailbox alone but makes curl connect and sign on. connected_ is still false
    // here, so Request does not take this first connection for a lost session.
    if (!Request("", "NOOP", nullptr)) return problem_;
    connected_ = true;
    return {};
}

void Pop3Session::Disconnect()
{
    // Closing a kept connection sends QUIT, which makes the server delete the marked ones.
    transfer_.reset();
    connected_ = false;
}

void Pop3Session::EndBroken(MailProblem problem)
{
    problem_ = std::move(problem);
    // A failed request has dropped its connection already, so this sends no QUIT.
    transfer_.reset();
    connected_ = false;
}

bool Pop3Session::Request(const std::string& path, const std::string& command, std::string* body,
                          std::size_t limit)
{
    if (!transfer_) {
        problem_ = {MailFailure::Lost, "There is no session with the mail server."};
        return false;
    }
    if (MailProblem p = transfer_->Prepare(server_, MailProtocol::Pop3, path, true)) {
        EndBroken(std::move(p));
        return false;
    }
    CURL* curl = transfer_->handle();
    // Without a command curl sends LIST for an empty path and RETR 3 for path "3". A command
    // replaces that verb and the path still follows it: "DELE" with path "3" goes out as DELE 3,
    // while "TOP 3 0" comes with an empty path and is sent as it stands.
    if (!command.empty()) curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, command.c_str());
    std::string ignored;
    Sink sink{body != nullptr ? body : &ignored, limit, transfer_.get()};
    // NOOP and DELE are answered by a single status line; this keeps curl from waiting for a
    // multi-line body that would not come.
    if (body == nullptr) curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &WriteBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    if (MailProblem p = transfer_->Perform()) {
        EndBroken(std::move(p));
        return false;
    }
    // The request itself succeeded, but a new connection means a new session answered it, so the
    // answer is not passed on as a success.
    if (connected_ && transfer_->NewConnections() > 0) {
        EndBroken({MailFailure::Lost, "The mail server ended the session; sign on again."});
        return false;
    }
    return true;
}

std::optional<std::vector<std::size_t>> Pop3Session::Sizes()
{
    std::string list;
    if (!connected_ || !Request("", "", &list)) return std::nullopt;
    std::vector<std::size_t> sizes;
    std::size_t start = 0;
    while (start < list.size()) {
        std::size_t end = list.find('\n', start);
        if (end == std::string::npos) end = list.size();
        const std::string_view line(list.data() + start, end - start);
        start = end + 1;
        // "n size"
        const std::size_t blank = line.find(' ');
        std::size_t size = 0;
        if (blank == std::string_view::npos) continue;
        const char* first = line.data() + blank + 1;
        // For the line "2 1500" with its CR still attached, the blank is at index 1 and parsing
        // stops at the CR, giving 1500. A size that does not start with a digit stays 0, but its
        // line still counts.
        std::from_chars(first, line.data() + line.size(), size);
        sizes.push_back(size);
    }
    return sizes;
}

std::optional<int> Pop3Session::MessageCount()
{
    // Each call asks the server again. An empty mailbox gives 0; nothing means that the list could
    // not be had.
    const auto sizes = Sizes();
    if (!sizes) return std::nullopt;
    return static_cast<int>(sizes->size());
}

bool Pop3Session::Exists(int n)
{
    const auto sizes = Sizes();
    if (!sizes) return false;
    // This test must come before the indexing below: for n = 0, n - 1 would become a huge index
    // when cast.
    if (n < 1 || n > static_cast<int>(sizes->size())) {
        problem_ = {MailFailure::Refused, "The mailbox has no message " + std::to_string(n) + "."};
        return false;
    }
    // The listed size is checked before any text is fetched. The limit in Request still holds if
    // more bytes arrive than were listed.
    if ((*sizes)[static_cast<std::size_t>(n - 1)] > kMaxMessageSize) {
        problem_ = {MailFailure::TooLarge, "Message " + std::to_string(n) +
                                               " is larger than the runtime reads (" +
                                               std::to_string(kMaxMessageSize >> 20) + " MB)."};
        return false;
    }
    return true;
}

std::optional<std::string> Pop3Session::Header(int n)
{
    std::string header;
    // TOP with 0 asks for the header and no body lines. A refusal in Exists for a bad number or
    // size leaves the session open, whereas a header over kMaxHeaderSize fails in Request and ends
    // it.
    if (!Exists(n) || !Request("", "TOP " + std::to_string(n) + " 0", &header, kMaxHeaderSize))
        return std::nullopt;
    return header;
}

std::optional<std::string> Pop3Session::Retrieve(int n)
{
    std::string message;
    if (!Exists(n) || !Request(std::to_string(n), "", &message)) return std::nullopt;
    return message;
}

bool Pop3Session::MarkDeleted(int n)
{
    // Exists asks the server just before, so a dropped connection shows there and not on
    // the DELE, which a new connection's session would apply at its end.
    return Exists(n) && Request(std::to_string(n), "DELE", nullptr);
}

}  // namespace qel::mail
