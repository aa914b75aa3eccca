// The MailDefinition: the lines of a list that describe a message to send (EMAIL 9 and 11).
// A line that is exactly one of \TO, \CC, \BCC, \SUBJECT, \BODY, \ATTACHMENTS or \RECEIPT
// (in any case) starts that section; every other line belongs to the section started last,
// and lines before the first section line are ignored. Internal to functions/.
//
// Invariants:
//  - Reading a definition only sorts its lines; what a line means (recipients split at ";"
//    or not, names kept or not) is the sender's, so the SMTP and the desktop sender read one
//    definition alike.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/mail/mime_message.h"

namespace qel {

struct MailDefinition {
    // Non-blank lines of the address sections, as written.
    std::vector<std::string> to, cc, bcc;
    std::string subject;  // the last non-blank line of \SUBJECT
    std::vector<std::string> body;  // every line, empty ones too
    std::vector<std::string> attachments;  // non-blank lines
    std::vector<std::string> receipt;  // non-blank lines
    bool receiptSection = false;  // \RECEIPT holds a line, blank or not
};

MailDefinition ReadMailDefinition(std::span<const std::string> lines);

// An address line: the text before the first comma is the address, the text after it (to a
// second comma) the display name; both without surrounding blanks.
mail::MailAddress SplitAddressName(std::string_view line);

// The recipients of an SMTP address line: one, or one per ";"-separated entry that is not
// blank.
std::vector<mail::MailAddress> SmtpRecipients(std::string_view line);

}  // namespace qel
