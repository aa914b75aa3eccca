// Mail messages as the runtime writes and reads them: an outgoing message composed into its
// MIME text, and a received one parsed into its sender, subject, date, text parts and
// attachments. Texts on this side are cp1252, as programs hold them.
//
// Invariants:
//  - Every header value written loses its CR, LF and other control bytes first, so no text a
//    program gives can add a header or end the headers; 8-bit text is encoded (RFC 2047).
//  - Lines end in CR LF; the body is text/plain, each attachment base64 under the name given
//    (its base name), and a message with attachments is multipart/mixed.
//  - Blind-copy recipients are never written into the message.
//  - Parsing never fails: whatever the bytes, the result is a message, perhaps empty.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/calendar.h"

namespace qel::mail {

struct MailAddress {
    std::string address;
    std::string name;
};

struct OutgoingAttachment {
    std::filesystem::path path;  // the file
    std::string name;            // the name it goes under (cp1252); empty: the file's name
};

struct OutgoingMessage {
    MailAddress from;  // also the only reply-to address
    std::vector<MailAddress> to, cc, bcc;
    std::optional<MailAddress> receipt;  // where the read receipt goes
    std::string subject;
    std::vector<std::string> bodyLines;
    std::vector<OutgoingAttachment> attachments;
};

// The message's MIME text; nothing, with `problem` set, when an attachment cannot be read.
std::optional<std::string> ComposeMessage(const OutgoingMessage& message, std::string& problem);

// The text as a header value may hold it: CR, LF and the other control bytes removed.
std::string HeaderSafe(std::string_view text);

struct TextPart {
    std::string contentType;  // "text/plain", lower case
    std::string text;
};

struct ReceivedAttachment {
    std::string fileName;  // as the message names it (cp1252), folders and all
    std::string content;   // decoded
};

struct ReceivedMessage {
    std::string from;  // "Name <address>", or the address alone
    std::string subject;
    std::optional<DateTime> date;  // local time
    std::vector<TextPart> textParts;
    std::vector<ReceivedAttachment> attachments;
};

ReceivedMessage ParseMessage(std::string_view bytes);

}  // namespace qel::mail
