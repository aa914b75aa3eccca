// The desktop mail sender and its stand-in for Simple MAPI. See mapi_mail.h.
#include "functions/mapi_mail.h"

#include <QStandardPaths>
#include <QString>
#include <array>

#include "core/program/run_errors.h"
#include "core/shared/runtime_settings.h"
#include "core/values/text_utils.h"
#include "functions/mail_account.h"
#include "platform/child_process.h"
#include "platform/codepage.h"
#include "platform/mail/smtp_client.h"
#include "platform/paths.h"

namespace qel {

namespace {

// Sends a filled TMAPIMail and reports the outcome as a Simple MAPI code. Send passes the mail to
// the installed client or else to DesktopMapiClient, which opens the desktop's composer when
// editDialog is set and otherwise sends at once over the settings' SMTP account. Both ways read
// the prefixed recipient lines through MapiRecipients. Send keeps the code and turns any failure
// into a warning with the text for that code.
constexpr uint32_t kMapiSuccess = 0;
constexpr uint32_t kMapiFailure = 2;
constexpr uint32_t kMapiLogonFailure = 3;
constexpr uint32_t kMapiAttachmentOpenFailure = 12;
constexpr uint32_t kMapiUnknownRecipient = 14;
constexpr uint32_t kMapiNetworkFailure = 23;
constexpr uint32_t kMapiBadRecipients = 25;

// Only the text is upper-cased, so the prefix must be given in upper case.
bool StartsNoCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && UpperAscii(text.substr(0, prefix.size())) == prefix;
}

// The composer opens with the message; the person sends it from there.
MapiOutcome OpenComposer(const TMAPIMail& m)
{
    const QString composer = QStandardPaths::findExecutable("xdg-email");
    if (composer.isEmpty()) return {kMapiFailure, "no desktop mail composer (xdg-email) is installed"};
    std::string refused;
    const std::optional<std::vector<std::string>> args = ComposerArguments(m, refused);
    if (!args) return {kMapiBadRecipients, "\"" + refused + "\" is no mail address"};
    const SpawnResult started = SpawnProcess(composer.toStdString(), *args);
    if (started.pid == 0) return {kMapiFailure, started.problem};
    // Success means that the composer was started; whether the person then sends the message is
    // not known here.
    return {};
}

// Several failures share one code, so the exact cause survives only in the problem text, which
// SendOverProfile returns as the detail.
uint32_t CodeOf(mail::MailFailure failure)
{
    switch (failure) {
    case mail::MailFailure::None:
        return kMapiSuccess;
    case mail::MailFailure::LoginRefused:
    case mail::MailFailure::TlsRefused:
        return kMapiLogonFailure;
    case mail::MailFailure::Unreachable:
    case mail::MailFailure::Lost:
        return kMapiNetworkFailure;
    case mail::MailFailure::Refused:
        return kMapiUnknownRecipient;
    case mail::MailFailure::Unreadable:
        return kMapiAttachmentOpenFailure;
    default:
        return kMapiFailure;
    }
}

// The message over the settings' SMTP account, the default profile.
MapiOutcome SendOverProfile(const TMAPIMail& m)
{
    const MailSettings& s = Settings().mail;
    if (NoMailServer(s.smtpServer))
        return {kMapiLogonFailure, "the settings name no mail account (SMTP Server)"};
    mail::OutgoingMessage out;
    // The settings' name goes only with the settings' address. A sender address given without a
    // name keeps an empty one.
    out.from = m.senderAddress.empty() ? mail::MailAddress{s.userEmailAddress, s.userName}
                                       : mail::MailAddress{m.senderAddress, m.senderName};
    for (const MapiRecipient& r : MapiRecipients(m)) {
        auto& list = r.recipientClass == kMapiCc ? out.cc : r.recipientClass == kMapiBcc ? out.bcc : out.to;
        if (!r.address.empty()) list.push_back({r.address, {}});
    }
    // Tested after empty addresses were dropped, so a message whose only recipient line is "CC:"
    // stops here.
    if (out.to.empty() && out.cc.empty() && out.bcc.empty())
        return {kMapiBadRecipients, "the message has no recipient"};
    out.subject = m.subject;
    out.bodyLines = TextLines(m.body);
    for (std::size_t i = 0; i < m.attachments.size(); ++i) {
        const std::optional<std::filesystem::path> path = ResolvePath(m.attachments[i]);
        // A path that does not resolve stops the whole send, unlike in AttachmentFile, which
        // leaves the file out.
        if (!path) return {kMapiAttachmentOpenFailure, "the file " + m.attachments[i] + " cannot be found"};
        out.attachments.push_back({*path, MapiAttachmentName(m, i)});
    }
    // The flag carries no address, so the receipt goes to the sender.
    if (m.requestReceipt) out.receipt = out.from;
    const mail::MailProblem problem = mail::SendMessage(
        MailAccount(s.smtpServer, s.smtpPort, s.smtpUserName, s.smtpPassword), out);
    return {CodeOf(problem.failure), problem.text};
}

class DesktopMapiClient final : public MapiMailClient {
public:
    MapiOutcome SendMail(const TMAPIMail& mail) override
    {
        return mail.editDialog ? OpenComposer(mail) : SendOverProfile(mail);
    }
};

// Returns a reference to the pointer so that SetMapiMailClientForTest can replace it; null stands
// for the desktop client.
MapiMailClient*& InstalledClient()
{
    static MapiMailClient* client = nullptr;
    return client;
}

MapiMailClient& Client()
{
    static DesktopMapiClient desktop;
    MapiMailClient* installed = InstalledClient();
    return installed != nullptr ? *installed : desktop;
}

}  // namespace

std::vector<MapiRecipient> MapiRecipients(const TMAPIMail& mail)
{
    std::vector<MapiRecipient> out;
    for (const std::string& line : mail.recipients) {
        MapiRecipient r;
        std::string_view address = line;
        if (StartsNoCase(address, "CC:")) {
            r.recipientClass = kMapiCc;
            address.remove_prefix(3);
        } else if (StartsNoCase(address, "BCC:")) {
            r.recipientClass = kMapiBcc;
            address.remove_prefix(4);
        }
        // Tested after the class prefix is off, so "CC:SMTP:a@b" gives the Cc address a@b. A line
        // with "SMTP:" alone keeps the class a new MapiRecipient starts with.
        if (StartsNoCase(address, "SMTP:")) address.remove_prefix(5);
        r.address = address;
        out.push_back(std::move(r));
    }
    return out;
}

std::optional<std::vector<std::string>> ComposerArguments(const TMAPIMail& m,
                                                          std::string& refused)
{
    // Tells xdg-email that the arguments are UTF-8, which is why each text below is converted from
    // Windows-1252.
    std::vector<std::string> args{"--utf8"};
    std::vector<std::string> to;
    for (const MapiRecipient& r : MapiRecipients(m)) {
        if (r.address.empty()) continue;
        // An address starting with "-" would be read as an option by xdg-email. The whole call is
        // refused, and the caller gets the address for its message, so no recipient goes missing
        // silently.
        if (r.address.front() == '-') {
            refused = r.address;
            return std::nullopt;
        }
        const std::string address = Utf8From1252(r.address);
        if (r.recipientClass == kMapiCc) args.insert(args.end(), {"--cc", address});
        else if (r.recipientClass == kMapiBcc) args.insert(args.end(), {"--bcc", address});
        else to.push_back(address);
    }
    if (!m.subject.empty()) args.insert(args.end(), {"--subject", Utf8From1252(m.subject)});
    if (!m.body.empty()) args.insert(args.end(), {"--body", Utf8From1252(m.body)});
    for (const std::string& a : m.attachments)
        args.insert(args.end(), {"--attach", Utf8From1252(a)});
    // The To addresses have no option of their own and stand bare after the options.
    args.insert(args.end(), to.begin(), to.end());
    return args;
}

// Falls back to the file name within the path when no name was given, and to an empty text when
// the index is past both lists.
std::string MapiAttachmentName(const TMAPIMail& mail, std::size_t index)
{
    if (index < mail.attachmentNames.size()) return mail.attachmentNames[index];
    return index < mail.attachments.size() ? ExtractFileName(mail.attachments[index]) : std::string();
}

// Null brings the desktop client back. The pointer is not owned, so the client must live until it
// is replaced.
void SetMapiMailClientForTest(MapiMailClient* client)
{
    InstalledClient() = client;
}

bool TMAPIMail::Send()
{
    const MapiOutcome outcome = Client().SendMail(*this);
    // Stored on success too, so the code of an earlier failed send does not linger.
    code_ = outcome.code;
    if (code_ != kMapiSuccess) {
        std::string text = "MAPI Error " + std::to_string(code_) + ": " + MapiErrorText(code_);
        if (!outcome.detail.empty()) text += " (" + EchoedText(outcome.detail) + ")";
        RunWarning(text);
    }
    return code_ == kMapiSuccess;
}

std::string MapiErrorText(uint32_t code)
{
    // The index is the code, so the empty entries keep the places of 0 and 7; taking one out would
    // shift every later text.
    static constexpr std::array<std::string_view, 27> kTexts = {
        "",
        "User cancelled request",
        "General MAPI failure",
        "Logon failure",
        "Disk full",
        "Insufficient memory",
        "Access denied",
        "",
        "Too many sessions",
        "Too many files open",
        "Too many recipients",
        "Attachment not found",
        "Failed to open attachment",
        "Failed to write attachment",
        "Unknown recipient",
        "Invalid recipient type",
        "No messages",
        "Invalid message",
        "Text too large.",
        "Invalid session",
        "Type not supported",
        "Ambiguous recipient",
        "Message in use",
        "Network failure",
        "Invalid edit fields",
        "Invalid recipients",
        "Not supported",
    };
    // Codes 0 and 7 have no text and 27 upwards lie past the table, so these give the unknown-code
    // text with the number.
    if (code < kTexts.size() && !kTexts[code].empty()) return std::string(kTexts[code]);
    return "Unknown Error Code: " + std::to_string(code);
}

}  // namespace qel
