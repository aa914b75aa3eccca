// Sending one composed message over SMTP: one connection for one message.
//
// Invariants:
//  - The envelope (MAIL FROM, one RCPT per recipient) is given apart from the message, so
//    blind-copy recipients get the message without appearing in it.
//  - The login is made only when a password is given.
//  - Nothing counts as sent unless the server took every recipient and the message.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/mail/mail_server.h"
#include "platform/mail/mime_message.h"

namespace qel::mail {

// `message` is the whole message with CR LF line ends (mime_message.h composes it).
MailProblem SendSmtp(const MailServer& server, std::string_view sender,
                     const std::vector<std::string>& recipients, std::string_view message);

// Composes `message` and sends it from its sender to its To, Cc and Bcc recipients.
MailProblem SendMessage(const MailServer& server, const OutgoingMessage& message);

}  // namespace qel::mail
