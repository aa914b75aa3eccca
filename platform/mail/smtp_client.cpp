// Sending one message over SMTP. See smtp_client.h.
#include "platform/mail/smtp_client.h"

#include <algorithm>
#include <cstring>

#include "platform/codepage.h"
#include "platform/mail/curl_transfer.h"

namespace qel::mail {

namespace {

// The part of the message curl has not taken yet. It is only a view, so the message must stay
// alive until Perform returns.
struct Upload {
    std::string_view rest;
};

std::size_t ReadMessage(char* buffer, std::size_t size, std::size_t count, void* data)
{
    Upload& upload = *static_cast<Upload*>(data);
    // Copies what fits and moves the view on. A message of 100,000 bytes read through a
    // 65,536-byte buffer goes as 65,536, then 34,464, then 0, which tells curl that the upload is
    // complete.
    const std::size_t n = std::min(size * count, upload.rest.size());
    std::memcpy(buffer, upload.rest.data(), n);
    upload.rest.remove_prefix(n);
    return n;
}

// An envelope address in angle brackets, as the protocol writes it.
std::string Bracketed(std::string_view address)
{
    return "<" + std::string(address) + ">";
}

}  // namespace

MailProblem SendSmtp(const MailServer& server, std::string_view sender,
                     const std::vector<std::string>& recipients, std::string_view message)
{
    if (recipients.empty()) return {MailFailure::Refused, "The message has no recipient."};
    CurlTransfer transfer;
    if (MailProblem problem =
            transfer.Prepare(server, MailProtocol::Smtp, "", !server.password.empty()))
        return problem;

    curl_slist* rcpt = nullptr;
    // curl_slist_append copies the string, so the temporary may go at once. The list itself is not
    // copied by curl_easy_setopt and is therefore freed only after Perform.
    for (const std::string& r : recipients) rcpt = curl_slist_append(rcpt, Bracketed(r).c_str());
    const std::string from = Bracketed(sender);
    Upload upload{message};
    CURL* curl = transfer.handle();
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, from.c_str());
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, rcpt);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, &ReadMessage);
    curl_easy_setopt(curl, CURLOPT_READDATA, &upload);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(message.size()));
    MailProblem problem = transfer.Perform();
    curl_slist_free_all(rcpt);
    return problem;
}

MailProblem SendMessage(const MailServer& server, const OutgoingMessage& message)
{
    std::string problem;
    // Composing comes first, so an attachment that cannot be read stops the sending before any
    // connection is made.
    const std::optional<std::string> text = ComposeMessage(message, problem);
    if (!text) return {MailFailure::Unreadable, problem};
    std::vector<std::string> recipients;
    // This is where blind-copy recipients join the envelope. HeaderSafe removes CR and LF, so an
    // address cannot break out of its protocol line, and the result is converted from cp1252 to
    // UTF-8. An address listed twice is passed on twice.
    for (const auto* list : {&message.to, &message.cc, &message.bcc})
        for (const MailAddress& a : *list) recipients.push_back(Utf8From1252(HeaderSafe(a.address)));
    return SendSmtp(server, Utf8From1252(HeaderSafe(message.from.address)), recipients, *text);
}

}  // namespace qel::mail
