// EMAIL: a mailbox reader over POP3, a sender over SMTP and the desktop mail sender, one
// operation per number in argument 1. Lists of lines (headers, texts, attachments, the
// message definition) are list properties of objects on the current form, which the form
// services find by name (arguments 2 and 3).
//
// Invariants:
//  - One POP3 session and one message held for the whole runtime (`MailBox`): a retrieve
//    replaces the message, a header listing leaves the last header, a send clears it.
//  - A server, password or user-name argument that is given, even empty, replaces its
//    setting; "NONE" or empty means no server, and nothing is sent or asked.
//  - Every failure of a server (a refused login, no connection, a stall, a broken session)
//    is a false or 0 result with a warning that says what the server said; no password
//    reaches a warning. The program goes on.
//  - Attachments are saved under their base names inside the folder the program names
//    (platform/mail/attachment_files.h); header values lose their CR and LF.
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "core/program/program.h"
#include "core/program/program_services.h"
#include "core/program/run_errors.h"
#include "core/shared/runtime_services.h"
#include "core/shared/runtime_settings.h"
#include "core/values/date_time_format.h"
#include "core/values/text_utils.h"
#include "core/vm/loop_seams.h"
#include "functions/arguments.h"
#include "functions/families.h"
#include "functions/mail_account.h"
#include "functions/mail_definition.h"
#include "functions/mapi_mail.h"
#include "platform/codepage.h"
#include "platform/mail/attachment_files.h"
#include "platform/mail/pop3_session.h"
#include "platform/mail/smtp_client.h"
#include "platform/paths.h"

namespace qel {

namespace {

// Carries out the EMAIL function: FnEMAIL reads the operation number and hands over to one
// handler, which sets the call's result itself. The mailbox handlers share one MailBox, so a
// program signs on with 0, retrieves a message with 3 and then takes its texts or attachments with
// 4 and 5 from the message held there. The sending handlers read a list, sort it with
// ReadMailDefinition and pass the message to the SMTP client or to TMAPIMail; they need no POP3
// session. Lists go in and out through the form services.
enum MailOperation : int32_t {
    kConnect = 0,
    kDisconnect = 1,
    kListHeaders = 2,
    kRetrieve = 3,
    kTexts = 4,
    kAttachments = 5,
    kCount = 7,
    kMarkDeleted = 8,
    kSendSmtp = 9,
    kListFormatted = 10,
    kSendDesktop = 11,
};

constexpr std::string_view kNoSettings =
    "You have not created the EMail settings in your Setup Program.  Please do so now and try "
    "again.";
constexpr std::string_view kNotSignedOn =
    "You have not signed on to your email account.  Please do that first and try again.";
constexpr std::string_view kDefaultHeaderFormat = "From: %s Subj: %s Date: %s";

// What survives from one EMAIL call to the next. ListHeaders, Retrieve and SendSmtp clear or
// replace the message, while Texts and Attachments only read it. SendDesktop refills mapi on each
// call and leaves the message alone.
struct MailBox {
    mail::Pop3Session pop3;
    mail::ReceivedMessage message;
    TMAPIMail mapi;
};

// The local static is built on first use, and every handler gets the same box.
MailBox& RuntimeMailBox()
{
    static MailBox box;
    return box;
}

void SetLogical(TPrgData& p, bool value)
{
    SetLogicalResult(p, value ? 1 : 0, ResultRef(p));
}

void SetCount(TPrgData& p, std::size_t count)
{
    SetIntResult(p, static_cast<int32_t>(count), ResultRef(p));
}

// Argument i when it is given, else the setting.
std::string ArgOr(TPrgData& p, int i, const std::string& setting)
{
    return ArgGiven(p, i) ? ArgTrimmed(p, i) : setting;
}

void WarnProblem(std::string_view what, const mail::MailProblem& problem)
{
    RunWarning(std::string(what) + " " + EchoedText(problem.text, 400));
}

// Gives the sign-on warning itself, so a caller only has to set its own false or 0 result.
bool Pop3Connected()
{
    if (RuntimeMailBox().pop3.Connected()) return true;
    RunWarning(kNotSignedOn);
    return false;
}

// The list that arguments 2 and 3 name.
struct NamedList {
    std::string object;
    std::string property;
};

NamedList ListArgs(TPrgData& p)
{
    return {ArgTrimmed(p, 2), ArgTrimmed(p, 3)};
}

// An empty optional means the form services gave no such list. The handlers check this before they
// ask a server for anything, and answer 0 or false.
std::optional<std::vector<std::string>> ReadList(TPrgData& p, const NamedList& list)
{
    return Services().forms->ListLines(p, list.object, list.property);
}

void WriteList(TPrgData& p, const NamedList& list, const std::vector<std::string>& lines)
{
    Services().forms->SetListLines(p, list.object, list.property, lines);
}

// A message without a date gives an empty text, so in the unformatted listing each message still
// fills three lines.
std::string DateText(const mail::ReceivedMessage& m)
{
    return m.date ? FormatDateTime("ddddd", *m.date) : std::string();
}

// The format of EMAIL 10: each "%s" takes the next of the three texts (nothing after the
// third), "%%" is one "%", and every other character stands as it is.
std::string HeaderLine(std::string_view format, const std::array<std::string, 3>& texts)
{
    std::string out;
    std::size_t next = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        // The format "%s: %s%%" with the texts "Ann" and "Hi" gives "Ann: Hi%". The length test
        // lets a lone "%" at the very end through as an ordinary character.
        if (format[i] == '%' && i + 1 < format.size() && (format[i + 1] == 's' || format[i + 1] == 'S')) {
            if (next < texts.size()) out += texts[next++];
            ++i;
        } else if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == '%') {
            out += '%';
            ++i;
        } else {
            out += format[i];
        }
    }
    return out;
}

// ---- The POP3 mailbox -----------------------------------------------------------------

void Connect(TPrgData& p)
{
    const MailSettings& s = Settings().mail;
    const std::string server = ArgOr(p, 5, s.pop3Server);
    const std::string password = ArgOr(p, 6, s.pop3Password);
    const std::string user = ArgOr(p, 7, s.pop3UserName);
    if (NoMailServer(server)) {
        RunWarning(kNoSettings);
        return SetLogical(p, false);
    }
    MailBox& box = RuntimeMailBox();
    if (const mail::MailProblem problem = box.pop3.Connect(MailAccount(server, s.pop3Port, user, password))) {
        WarnProblem("You could not sign on to your email account.", problem);
        return SetLogical(p, false);
    }
    // Asks the session for its state instead of taking the lack of a problem as proof of a
    // sign-on.
    SetLogical(p, box.pop3.Connected());
}

void Disconnect(TPrgData& p)
{
    if (!Pop3Connected()) return SetLogical(p, false);
    RuntimeMailBox().pop3.Disconnect();
    // True once the session reports itself closed. The held message is not cleared, so Texts can
    // still read it after signing off.
    SetLogical(p, !RuntimeMailBox().pop3.Connected());
}

// A request of the session failed: a message number out of range answers false quietly,
// anything else says what happened.
void WarnSessionProblem()
{
    const mail::Pop3Session& pop3 = RuntimeMailBox().pop3;
    // Both tests are needed: a refusal stays quiet only while the session is up. If the session
    // has gone, the failure is reported even when its kind is Refused.
    if (pop3.Connected() && pop3.LastProblem().failure == mail::MailFailure::Refused) return;
    WarnProblem("The mail server did not answer as asked.", pop3.LastProblem());
}

// Serves operations 2 and 10. The unformatted listing writes sender, subject and date as three
// lines, the formatted one a single line per message. The result counts messages, not lines: 4
// messages fill 12 lines or 4, and the answer is 4 both times.
void ListHeaders(TPrgData& p, bool formatted)
{
    const NamedList list = ListArgs(p);
    if (!ReadList(p, list)) return SetCount(p, 0);
    std::string format = formatted ? ArgTrimmed(p, 4) : std::string();
    if (format.empty()) format = kDefaultHeaderFormat;
    // Emptied before the session is checked, so a listing that fails leaves an empty list and not
    // the lines of an earlier one.
    WriteList(p, list, {});
    if (!Pop3Connected()) return SetCount(p, 0);
    MailBox& box = RuntimeMailBox();
    const std::optional<int> count = box.pop3.MessageCount();
    if (!count) {
        WarnSessionProblem();
        return SetCount(p, 0);
    }
    std::vector<std::string> lines;
    int listed = 0;
    for (int n = 1; n <= *count; ++n) {
        // Runs before each request, because the loop holds the program until the last header has
        // been read.
        Services().loopPlatform->PumpScreen();
        // Cleared before the request, so that after a failure no earlier message passes for the
        // current one.
        box.message = {};
        const std::optional<std::string> header = box.pop3.Header(n);
        if (!header) {
            WarnSessionProblem();
            // The headers read so far are still written and counted: if message 4 of 6 fails, the
            // list holds the first 3 and the result is 3.
            break;
        }
        // This takes the place of a message retrieved earlier, and only a header was fetched, so a
        // program must retrieve again before it asks for texts or attachments.
        box.message = mail::ParseMessage(*header);
        const std::array<std::string, 3> texts = {box.message.from, box.message.subject,
                                                  DateText(box.message)};
        if (formatted) {
            lines.push_back(HeaderLine(format, texts));
        } else {
            lines.insert(lines.end(), texts.begin(), texts.end());
        }
        ++listed;
    }
    WriteList(p, list, lines);
    SetCount(p, static_cast<std::size_t>(listed));
}

void Retrieve(TPrgData& p)
{
    const int32_t n = ArgInt(p, 2);
    // Without a session the message held so far stays. Once past the clearing below, a failed
    // retrieve leaves none.
    if (!Pop3Connected()) return SetLogical(p, false);
    MailBox& box = RuntimeMailBox();
    Services().loopPlatform->PumpScreen();
    box.message = {};
    const std::optional<std::string> message = box.pop3.Retrieve(n);
    if (!message) {
        WarnSessionProblem();
        return SetLogical(p, false);
    }
    box.message = mail::ParseMessage(*message);
    SetLogical(p, true);
}

void Texts(TPrgData& p)
{
    const NamedList list = ListArgs(p);
    if (!ReadList(p, list)) return SetCount(p, 0);
    const int32_t kind = ArgInt(p, 4);
    // The message stays held after the session ends, so its texts may still be had.
    Pop3Connected();
    std::vector<std::string> lines;
    for (const mail::TextPart& part : RuntimeMailBox().message.textParts) {
        // Searched for and not compared, because a content type can carry parameters: "text/plain;
        // charset=utf-8" counts as plain.
        const bool plain = part.contentType.find("text/plain") != std::string::npos;
        const bool html = part.contentType.find("text/html") != std::string::npos;
        // Kind 1 takes the plain parts, 2 the HTML parts, and any other number every part whatever
        // its type. The lines of all parts taken follow each other in one list without a
        // separator.
        if ((kind == 1 && plain) || (kind == 2 && html) || (kind != 1 && kind != 2))
            for (std::string& line : TextLines(part.text)) lines.push_back(std::move(line));
    }
    WriteList(p, list, lines);
    // Counts lines, not parts.
    SetCount(p, lines.size());
}

// Lists the held message's attachments and, unless argument 5 asks for names only, saves them too.
// The list then receives the paths of the saved files instead of bare names. Unlike Texts, it
// stops when there is no session, even if a message is still held.
void Attachments(TPrgData& p)
{
    const NamedList list = ListArgs(p);
    if (!ReadList(p, list)) return SetCount(p, 0);
    const std::string folderName = ArgTrimmed(p, 4);
    const bool namesOnly = ArgBool(p, 5);
    // From here on, each early return leaves the list empty.
    WriteList(p, list, {});
    if (!Pop3Connected()) return SetCount(p, 0);

    std::optional<std::filesystem::path> folder;
    if (!namesOnly) {
        folder = ResolvePath(folderName.empty() ? "." : folderName);
        // With an error_code, is_directory answers false on a file system error where the other
        // overload would throw.
        std::error_code error;
        if (!folder || !std::filesystem::is_directory(*folder, error)) {
            RunWarning("The attachments cannot be saved: the folder " + EchoedText(folderName) +
                       " does not exist.");
            return SetCount(p, 0);
        }
    }
    std::vector<std::string> entries;
    for (const mail::ReceivedAttachment& a : RuntimeMailBox().message.attachments) {
        // The file name comes from the mail itself, so it is not used as a path. Both the list and
        // the save take the name that SafeAttachmentName returns, and an attachment without one is
        // skipped.
        const std::optional<std::string> name = mail::SafeAttachmentName(a.fileName);
        if (!name) {
            RunWarning("An attachment named \"" + EchoedText(a.fileName) +
                       "\" has no file name it can be saved under; it was left out.");
            continue;
        }
        if (namesOnly) {
            entries.push_back(*name);
            continue;
        }
        std::string problem;
        // The folder has a value here: names-only calls have already left through the continue
        // above, and the others passed the folder check.
        const std::optional<std::filesystem::path> saved =
            mail::SaveAttachment(*folder, *name, a.content, problem);
        // A failed save costs only its own entry: with 3 attachments and 1 failure, the list and
        // the result hold 2.
        if (!saved) {
            RunWarning(EchoedText(problem, 400));
            continue;
        }
        // The path is UTF-8, while the program's lists hold Windows-1252 text.
        entries.push_back(Utf8To1252(saved->string()));
    }
    WriteList(p, list, entries);
    SetCount(p, entries.size());
}

void Count(TPrgData& p)
{
    if (!Pop3Connected()) return SetCount(p, 0);
    const std::optional<int> count = RuntimeMailBox().pop3.MessageCount();
    // A failed request and an empty mailbox both answer 0; only the failure goes through
    // WarnSessionProblem.
    if (!count) WarnSessionProblem();
    SetCount(p, static_cast<std::size_t>(count.value_or(0)));
}

void MarkDeleted(TPrgData& p)
{
    const int32_t n = ArgInt(p, 2);
    if (!Pop3Connected()) return SetLogical(p, false);
    // In POP3 this only marks the message: the server removes it when the session ends with QUIT,
    // and a session that breaks off leaves it in the mailbox.
    const bool marked = RuntimeMailBox().pop3.MarkDeleted(n);
    if (!marked) WarnSessionProblem();
    SetLogical(p, marked);
}

// ---- Sending ------------------------------------------------------------------------------

// The existing file an \ATTACHMENTS line names, or nothing after the warning.
std::optional<std::filesystem::path> AttachmentFile(const std::string& line)
{
    const std::optional<std::filesystem::path> path = ResolvePath(line);
    std::error_code error;
    // A folder fails this test as well as a missing file, and the error_code keeps a file system
    // error from throwing.
    if (path && std::filesystem::is_regular_file(*path, error)) return path;
    // ResolvePath may have given nothing, so the warning shows the line as a Linux path, or as
    // written when it has no such form.
    const std::optional<std::filesystem::path> shown = ToLinuxPath(line);
    RunWarning("The file: " + (shown ? Utf8To1252(shown->string()) : line) +
               " cannot be found and will not be attached to this message.");
    return std::nullopt;
}

void SendSmtp(TPrgData& p)
{
    const MailSettings& s = Settings().mail;
    const std::string server = ArgOr(p, 5, s.smtpServer);
    const std::string password = ArgOr(p, 6, s.smtpPassword);
    const std::string user = ArgOr(p, 7, s.smtpUserName);
    const std::string senderAddress = ArgOr(p, 8, s.userEmailAddress);
    const std::string senderName = ArgOr(p, 9, s.userName);
    if (NoMailServer(server)) {
        RunWarning(kNoSettings);
        return SetLogical(p, false);
    }
    const std::optional<std::vector<std::string>> lines = ReadList(p, ListArgs(p));
    // A missing or empty list ends the call before the held message is touched.
    if (!lines || lines->empty()) return SetLogical(p, false);
    MailBox& box = RuntimeMailBox();
    // Dropped before the outcome is known, so even a failed send leaves nothing for Texts and
    // Attachments until the next retrieve.
    box.message = {};

    const MailDefinition d = ReadMailDefinition(*lines);
    mail::OutgoingMessage m;
    // A sender name without an address is left out, so the sender is then wholly empty.
    m.from = {senderAddress, senderAddress.empty() ? std::string() : senderName};
    // One line can add several recipients: "a@x; b@y, Bo" adds a@x without a name and b@y with the
    // name "Bo".
    for (const std::string& line : d.to)
        for (mail::MailAddress& a : SmtpRecipients(line)) m.to.push_back(std::move(a));
    for (const std::string& line : d.cc)
        for (mail::MailAddress& a : SmtpRecipients(line)) m.cc.push_back(std::move(a));
    for (const std::string& line : d.bcc)
        for (mail::MailAddress& a : SmtpRecipients(line)) m.bcc.push_back(std::move(a));
    m.subject = d.subject;
    m.bodyLines = d.body;
    // A file that is not found is left out after its warning, and the message still goes out.
    for (const std::string& line : d.attachments)
        if (const auto path = AttachmentFile(line)) m.attachments.push_back({*path, {}});
    // The section may hold several lines; the last non-blank one names who gets the receipt.
    if (!d.receipt.empty()) m.receipt = SplitAddressName(d.receipt.back());

    if (const mail::MailProblem problem =
            mail::SendMessage(MailAccount(server, s.smtpPort, user, password), m)) {
        WarnProblem("The message was not sent.", problem);
        return SetLogical(p, false);
    }
    SetLogical(p, true);
}

void SendDesktop(TPrgData& p)
{
    const std::optional<std::vector<std::string>> lines = ReadList(p, ListArgs(p));
    if (!lines || lines->empty()) return SetLogical(p, false);
    // This object lives on between calls, so its lists are cleared before they are filled;
    // otherwise the recipients and files of the last send would go out again.
    TMAPIMail& mapi = RuntimeMailBox().mapi;
    mapi.attachmentNames.clear();
    mapi.attachments.clear();
    mapi.body.clear();
    mapi.recipients.clear();
    mapi.subject.clear();
    // Without argument 4 there is no dialog, and the desktop client sends the message directly
    // over the settings' account.
    mapi.editDialog = ArgGiven(p, 4) && ArgBool(p, 4);
    mapi.requestReceipt = false;
    mapi.senderAddress = ArgGiven(p, 8) ? ArgTrimmed(p, 8) : std::string();
    mapi.senderName = ArgGiven(p, 9) ? ArgTrimmed(p, 9) : std::string();

    const MailDefinition d = ReadMailDefinition(*lines);
    for (const std::string& line : d.to) {
        // Unlike in SendSmtp, a line is one recipient here: it is not split at semicolons, and the
        // display name is dropped.
        std::string address = SplitAddressName(line).address;
        std::erase(address, '\'');
        mapi.recipients.push_back("SMTP:" + address);
    }
    // The prefix is all that tells the classes apart in this single list; MapiRecipients takes it
    // off again.
    for (const std::string& line : d.cc) mapi.recipients.push_back("CC:" + SplitAddressName(line).address);
    for (const std::string& line : d.bcc)
        mapi.recipients.push_back("BCC:" + SplitAddressName(line).address);
    mapi.subject = d.subject;
    // Line breaks go between lines, with none after the last: "a", "" and "b" become "a\r\n\r\nb".
    // SendOverProfile splits the text into lines again.
    for (std::size_t i = 0; i < d.body.size(); ++i) mapi.body += (i == 0 ? "" : "\r\n") + d.body[i];
    for (const std::string& line : d.attachments)
        if (const auto path = AttachmentFile(line)) {
            mapi.attachments.push_back(Utf8To1252(path->string()));
            // Both lists must grow together, because MapiAttachmentName pairs them by index.
            mapi.attachmentNames.push_back(mapi.attachments.back());
        }
    // The flag is set even when the section holds only blank lines; an address written there is
    // not passed on.
    mapi.requestReceipt = d.receiptSection;
    SetLogical(p, mapi.Send());
}

void FnEMAIL(TPrgData& p)
{
    switch (ArgInt(p, 1)) {
    case kConnect:
        return Connect(p);
    case kDisconnect:
        return Disconnect(p);
    case kListHeaders:
        return ListHeaders(p, false);
    case kListFormatted:
        return ListHeaders(p, true);
    case kRetrieve:
        return Retrieve(p);
    case kTexts:
        return Texts(p);
    case kAttachments:
        return Attachments(p);
    case kCount:
        return Count(p);
    case kMarkDeleted:
        return MarkDeleted(p);
    case kSendSmtp:
        return SendSmtp(p);
    case kSendDesktop:
        return SendDesktop(p);
    default:
        // Operation 6 and every unknown number set no result.
        return;
    }
}

constexpr FunctionEntry kMailFunctions[] = {
    {"EMAIL", FnEMAIL},
};

}  // namespace

// The span points at the constant table above, which lasts as long as the program.
std::span<const FunctionEntry> MailFunctions()
{
    return kMailFunctions;
}

}  // namespace qel
