// TMAPIMail, the desktop mail sender of EMAIL 11, with the Simple MAPI result codes and their
// texts. Linux has no Simple MAPI; the sender stands in for it with what the desktop has:
//  - with the edit dialog, the desktop's mail composer opens holding the message
//    (xdg-email, started with an argument list and no shell), and the send counts as done
//    once the composer has started;
//  - without it, the message goes over the SMTP account of the settings, which stands for
//    the default profile: with no SMTP server there is no profile, and the logon fails.
// Internal to functions/.
//
// Invariants:
//  - A recipient line that begins with "CC:" or "BCC:" (any case) is a copy or blind-copy
//    recipient, the prefix removed; a further "SMTP:" names the address type and is removed
//    too. An address that would read as an option of the composer ("-...") is refused.
//  - Every send that fails warns with "MAPI Error n: text" and what the mail server said,
//    and keeps its code; no password reaches the warning or the composer's command line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qel {

class TMAPIMail {
public:
    // The published properties.
    std::string subject;
    std::string body;
    std::vector<std::string> recipients;
    std::vector<std::string> attachments;      // file paths
    std::vector<std::string> attachmentNames;  // the name each attachment is shown under
    bool editDialog = true;
    bool resolveNames = false;
    bool requestReceipt = false;
    std::string senderName;
    std::string senderAddress;

    // Sends the message the properties hold; true when the result code is 0.
    bool Send();
    uint32_t LastCode() const { return code_; }

private:
    uint32_t code_ = 0;
};

// A result of Simple MAPI and what the server said about it.
struct MapiOutcome {
    uint32_t code = 0;
    std::string detail;
};

// The recipient classes of Simple MAPI.
enum MapiRecipientClass : int { kMapiOriginator = 0, kMapiTo = 1, kMapiCc = 2, kMapiBcc = 3 };

struct MapiRecipient {
    MapiRecipientClass recipientClass = kMapiTo;
    std::string address;
};

// The recipients of `mail` by class, their prefixes removed.
std::vector<MapiRecipient> MapiRecipients(const TMAPIMail& mail);
// The name attachment `index` is shown under: its line of AttachmentNames, else the file
// name of its path.
std::string MapiAttachmentName(const TMAPIMail& mail, std::size_t index);

// The arguments of the desktop composer (xdg-email) that opens with `mail`; nothing, with
// `refused` set, when a recipient would read as one of its options.
std::optional<std::vector<std::string>> ComposerArguments(const TMAPIMail& mail,
                                                          std::string& refused);

// What TMAPIMail sends through.
class MapiMailClient {
public:
    virtual ~MapiMailClient() = default;
    virtual MapiOutcome SendMail(const TMAPIMail& mail) = 0;
};
// The desktop's client (above), unless a test put its own in; nullptr puts the desktop's
// back.
void SetMapiMailClientForTest(MapiMailClient* client);

std::string MapiErrorText(uint32_t code);

}  // namespace qel
