// The fax spool. See fax_spool.h.
#include "functions/fax_spool.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "core/shared/runtime_settings.h"
#include "functions/fax_component.h"
#include "platform/codepage.h"
#include "platform/paths.h"

namespace qel {

namespace fs = std::filesystem;

namespace {

// The codes Check answers for a job that can't be sent. SendJob keeps them in lastError_, and the
// caller gets them from GetLastError, because the Send call itself answers 0 either way.
constexpr int32_t kNoCoverOrDocument = 1;
constexpr int32_t kNoAddress = 2;
constexpr int32_t kAttachmentNotFound = 5;
constexpr int32_t kCoverNotFound = 6;
constexpr int32_t kNoRecipient = 8;
constexpr int32_t kNumberTooLong = 16;
// How many entry identifiers one send may try. Only a name already taken uses up a try; any other
// failure ends the send at once.
constexpr int kNameTries = 100;

// Program text is in code page 1252 while fax.json is UTF-8, so each program string must pass
// through here. For example, the single byte E9 (é) ends up as the two bytes C3 A9 in the file.
QString Text(const std::string& cp1252)
{
    return QStringFrom1252(cp1252);
}

// The regular file a program's name means, if there is one.
std::optional<fs::path> ExistingFile(const std::string& name)
{
    // A name that resolves to nothing, to a folder or to a file that can't be examined gives
    // nullopt. The error_code overload keeps a file system error from being thrown out of the
    // send.
    const std::optional<fs::path> path = ResolvePath(name);
    std::error_code error;
    if (!path || !fs::is_regular_file(*path, error)) return std::nullopt;
    return path;
}

// Copies without overwriting: with copy_options::none an existing target is an error, so the
// answer is false.
bool CopyOwnerOnly(const fs::path& from, const fs::path& to)
{
    std::error_code error;
    if (!fs::copy_file(from, to, fs::copy_options::none, error)) return false;
    // Replaces whatever mode the copy was created with, so a source with mode 0644 still ends as a
    // copy with 0600.
    fs::permissions(to, fs::perms::owner_read | fs::perms::owner_write, error);
    return !error;
}

bool WriteOwnerOnly(const fs::path& to, const QByteArray& bytes)
{
    // O_EXCL and O_NOFOLLOW make the open fail if the name already exists, even as a link, so no
    // other file is ever written through it. The mode is given at creation, so the file is at no
    // moment readable by others.
    const int fd = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    // A short write counts as a failure. The fsync puts the description on disk before SendJob
    // renames the folder, so a job seen under its final name doesn't depend on unwritten data for
    // its fax.json.
    const bool written = ::write(fd, bytes.data(), static_cast<std::size_t>(bytes.size())) ==
                             static_cast<ssize_t>(bytes.size()) &&
                         ::fsync(fd) == 0;
    // close stands first so that the descriptor is released even when the write failed; its own
    // error also makes the result false.
    return ::close(fd) == 0 && written;
}

// The identifier is also the job's folder name. Random values can repeat, so the caller must still
// test that the name is free. The text takes 14 characters and the terminator, which fits the 16
// bytes.
std::string FreshEntryId()
{
    static std::mt19937 random{std::random_device{}()};
    char text[16];
    std::snprintf(text, sizeof text, "QELFAX%08X", static_cast<unsigned>(random()));
    return text;
}

// The names of the copies in a job's folder.
std::string CoverCopyName(const fs::path& cover)
{
    return "cover-" + cover.filename().string();
}

// The 1-based number keeps attachments with the same file name apart: a/x.pdf and b/x.pdf become
// attachment-1-x.pdf and attachment-2-x.pdf. Write and Description both take the name from here,
// so fax.json matches the copies.
std::string AttachmentCopyName(std::size_t index, const fs::path& file)
{
    return "attachment-" + std::to_string(index + 1) + "-" + file.filename().string();
}

// Setter calls gather the fax in job_ and the recipient being filled in current_. "Send" then
// checks the job, writes it and leaves the outcome in lastError_ and entryReady_ for the question
// calls. Nothing touches the disk before "Send".
class FaxSpool final : public AutomationObject {
public:
    explicit FaxSpool(fs::path folder) : folder_(std::move(folder)) { }

    AutomationValue Call(std::string_view method, std::span<AutomationValue> args) override;
    AutomationValue Property(std::string_view name) override
    {
        throw AutomationError("The fax spool has no property " + std::string(name));
    }
    void Connect(AutomationEvents* sink) override { sink_ = sink; }

private:
    // The defaults hold for a recipient whose delivery or priority is never set.
    struct Recipient {
        std::string name, company, countryCode, areaCode, number;
        std::string delivery = "now";
        std::string date, time;
        int32_t priority = 2;
    };
    struct Job {
        bool useCover = false;
        bool quickCover = false;
        std::string coverFile, coverText, subject, clientId;
        bool preview = false, creditCard = false, deleteAfterSend = false;
        bool callProgress = false, sendScreen = false, printFromApp = false;
        int32_t resolution = 0;
        bool billing = false;
        std::string keywords, billingCode;
        std::vector<Recipient> recipients;
        std::vector<std::string> attachments;
    };
    using Args = std::span<AutomationValue>;

    // A missing argument reads as empty text, 0 or false rather than as an error, so a setter may
    // be called without one.
    static std::string TextArg(Args a) { return a.empty() ? std::string() : AutomationText(a[0]); }
    static int32_t IntArg(Args a) { return a.empty() ? 0 : AutomationInt(a[0]); }
    static bool BoolArg(Args a) { return IntArg(a) != 0; }

    // The files a job copies, as found on disk.
    struct Documents {
        // Filled by Check. On success, attachments has one path for each entry of
        // job_.attachments, in the same order; Description relies on this when it pairs the two by
        // index.
        std::optional<fs::path> cover;
        std::vector<fs::path> attachments;
    };

    int32_t SendJob(bool needEntryId);
    int32_t Check(Documents& documents) const;
    bool Write(const fs::path& into, const Documents& documents) const;
    QJsonObject Description(const Documents& documents) const;

    fs::path folder_;
    // Not owned, and null until Connect is called. It is used only during SendJob, so the sink
    // must be alive whenever "Send" is called.
    AutomationEvents* sink_ = nullptr;
    Job job_;
    Recipient current_;
    int32_t lastError_ = 0;
    bool entryReady_ = false;
};

AutomationValue FaxSpool::Call(std::string_view method, Args args)
{
    using Setter = std::function<void(FaxSpool&, Args)>;
    // The table is shared by all spools, so the entries capture nothing and get the object as an
    // argument. Keys must be in lower case, because Call lowers the method name before the lookup;
    // a key with a capital would never be found.
    static const std::map<std::string, Setter> kSetters = {
        {"setusecover", [](FaxSpool& f, Args a) { f.job_.useCover = BoolArg(a); }},
        {"setquickcover", [](FaxSpool& f, Args a) { f.job_.quickCover = BoolArg(a); }},
        {"setcoverfile", [](FaxSpool& f, Args a) { f.job_.coverFile = TextArg(a); }},
        {"setcovertext", [](FaxSpool& f, Args a) { f.job_.coverText = TextArg(a); }},
        {"setsubject", [](FaxSpool& f, Args a) { f.job_.subject = TextArg(a); }},
        {"setclientid", [](FaxSpool& f, Args a) { f.job_.clientId = TextArg(a); }},
        {"setpreviewfax", [](FaxSpool& f, Args a) { f.job_.preview = BoolArg(a); }},
        {"setusecreditcard", [](FaxSpool& f, Args a) { f.job_.creditCard = BoolArg(a); }},
        {"setdeleteaftersend", [](FaxSpool& f, Args a) { f.job_.deleteAfterSend = BoolArg(a); }},
        {"setresolution", [](FaxSpool& f, Args a) { f.job_.resolution = IntArg(a); }},
        {"showcallprogess", [](FaxSpool& f, Args a) { f.job_.callProgress = BoolArg(a); }},
        {"showsendscreen", [](FaxSpool& f, Args a) { f.job_.sendScreen = BoolArg(a); }},
        {"setprintfromapp", [](FaxSpool& f, Args a) { f.job_.printFromApp = BoolArg(a); }},
        {"enablebillingcodekeywords", [](FaxSpool& f, Args a) { f.job_.billing = BoolArg(a); }},
        {"setkeywords", [](FaxSpool& f, Args a) { f.job_.keywords = TextArg(a); }},
        {"setbillingcode", [](FaxSpool& f, Args a) { f.job_.billingCode = TextArg(a); }},
        {"setto", [](FaxSpool& f, Args a) { f.current_.name = TextArg(a); }},
        {"setcompany", [](FaxSpool& f, Args a) { f.current_.company = TextArg(a); }},
        {"setcountrycode", [](FaxSpool& f, Args a) { f.current_.countryCode = TextArg(a); }},
        {"setareacode", [](FaxSpool& f, Args a) { f.current_.areaCode = TextArg(a); }},
        {"setnumber", [](FaxSpool& f, Args a) { f.current_.number = TextArg(a); }},
        {"sethold", [](FaxSpool& f, Args) { f.current_.delivery = "hold"; }},
        {"setoffpeak", [](FaxSpool& f, Args) { f.current_.delivery = "offPeak"; }},
        {"setdate",
         [](FaxSpool& f, Args a) {
             // A date is what makes a delivery scheduled; a time alone leaves it as it was. The
             // last of hold, off-peak and date to be called decides.
             f.current_.delivery = "scheduled";
             f.current_.date = TextArg(a);
         }},
        {"settime", [](FaxSpool& f, Args a) { f.current_.time = TextArg(a); }},
        {"setpriority", [](FaxSpool& f, Args a) { f.current_.priority = IntArg(a); }},
        {"addrecipient",
         [](FaxSpool& f, Args) {
             // The recipient setters have no effect on the job until this call. Resetting current_
             // afterwards keeps one recipient's company or delivery from passing to the next.
             f.job_.recipients.push_back(f.current_);
             f.current_ = {};
         }},
        {"addattachmentfile",
         [](FaxSpool& f, Args a) { f.job_.attachments.push_back(TextArg(a)); }},
        {"resetgeneralsettings",
         [](FaxSpool& f, Args) {
             // Recipients and attachments go too, so one object can take several faxes in turn.
             // lastError_ stays until the next send sets it.
             f.job_ = {};
             f.current_ = {};
             f.entryReady_ = false;
         }},
        {"leaverunning", [](FaxSpool&, Args) { }},
        {"done", [](FaxSpool&, Args) { }},
    };
    const std::string name = LowerCase1252(method);
    // Send and the questions are answered before the table because their answers carry a value;
    // every setter answers 0, which callers take as success.
    if (name == "send") return SendJob(BoolArg(args));
    if (name == "getlasterror") return lastError_;
    if (name == "isentryidready") return entryReady_ ? 1 : 0;
    if (name == "isreadytoprint") return 1;
    const auto setter = kSetters.find(name);
    if (setter == kSetters.end())
        throw AutomationError("The fax spool has no method " + std::string(method));
    setter->second(*this, args);
    return 0;
}

// Stops at the first problem and answers its code, or 0 when the job can be sent. It only looks at
// files and writes nothing, so a refused job leaves no trace in the spool.
int32_t FaxSpool::Check(Documents& documents) const
{
    if (job_.recipients.empty()) return kNoRecipient;
    for (const Recipient& r : job_.recipients) {
        if (r.number.empty()) return kNoAddress;
        // Counts only the local number, in bytes: 64 pass and 65 are refused. Country and area
        // codes are not part of the length.
        if (r.number.size() > kFaxSpoolMaxNumber) return kNumberTooLong;
    }
    // With a quick cover the cover file's name is ignored, so a wrong one doesn't stop the send.
    if (job_.useCover && !job_.quickCover && !job_.coverFile.empty()) {
        documents.cover = ExistingFile(job_.coverFile);
        if (!documents.cover) return kCoverNotFound;
    }
    for (const std::string& a : job_.attachments) {
        const std::optional<fs::path> file = ExistingFile(a);
        if (!file) return kAttachmentNotFound;
        documents.attachments.push_back(*file);
    }
    // A cover page of either kind is enough on its own; without one the job needs at least one
    // attachment.
    if (!job_.useCover && job_.attachments.empty()) return kNoCoverOrDocument;
    return 0;
}

QJsonObject FaxSpool::Description(const Documents& documents) const
{
    QJsonArray recipients;
    for (const Recipient& r : job_.recipients)
        recipients.append(QJsonObject{{"name", Text(r.name)},
                                      {"company", Text(r.company)},
                                      {"countryCode", Text(r.countryCode)},
                                      {"areaCode", Text(r.areaCode)},
                                      {"number", Text(r.number)},
                                      {"delivery", Text(r.delivery)},
                                      {"date", Text(r.date)},
                                      {"time", Text(r.time)},
                                      {"priority", r.priority}});
    QJsonObject cover{{"kind", !job_.useCover ? "none" : job_.quickCover ? "quick" : "file"},
                      {"text", Text(job_.coverText)}};
    if (documents.cover) {
        // "name" is what the program gave, in code page 1252, and "file" is the copy in the job's
        // folder. The latter comes from the path and is read as UTF-8, so it doesn't go through
        // Text.
        cover["name"] = Text(job_.coverFile);
        cover["file"] = QString::fromStdString(CoverCopyName(*documents.cover));
    }
    QJsonArray attachments;
    for (std::size_t i = 0; i < documents.attachments.size(); ++i)
        attachments.append(QJsonObject{
            {"name", Text(job_.attachments[i])},
            {"file", QString::fromStdString(AttachmentCopyName(i, documents.attachments[i]))}});
    QJsonObject billing{{"enabled", job_.billing},
                        {"keywords", Text(job_.keywords)},
                        {"code", Text(job_.billingCode)}};
    return QJsonObject{{"subject", Text(job_.subject)},
                       {"cover", cover},
                       {"resolution", job_.resolution == 1 ? "fine" : "standard"},
                       {"preview", job_.preview},
                       {"useCreditCard", job_.creditCard},
                       {"deleteAfterSend", job_.deleteAfterSend},
                       {"showCallProgress", job_.callProgress},
                       {"showSendScreen", job_.sendScreen},
                       {"printFromApplication", job_.printFromApp},
                       {"clientId", Text(job_.clientId)},
                       {"billing", billing},
                       {"recipients", recipients},
                       {"attachments", attachments}};
}

// The job's files into the folder `into`, which is the job's alone.
bool FaxSpool::Write(const fs::path& into, const Documents& documents) const
{
    // A failure returns at once and may leave some copies behind; SendJob removes the whole folder
    // then.
    if (documents.cover && !CopyOwnerOnly(*documents.cover, into / CoverCopyName(*documents.cover)))
        return false;
    for (std::size_t i = 0; i < documents.attachments.size(); ++i)
        if (!CopyOwnerOnly(documents.attachments[i],
                           into / AttachmentCopyName(i, documents.attachments[i])))
            return false;
    return WriteOwnerOnly(into / "fax.json", QJsonDocument(Description(documents)).toJson());
}

int32_t FaxSpool::SendJob(bool needEntryId)
{
    entryReady_ = false;
    Documents documents;
    lastError_ = Check(documents);
    if (lastError_ != 0) return 0;
    // Set in advance so that every way out below, including running out of names, reports a failed
    // write. Only a completed rename clears it.
    lastError_ = kFaxSpoolWriteFailed;
    for (int i = 0; i < kNameTries; ++i) {
        const std::string entryId = FreshEntryId();
        const fs::path job = folder_ / entryId;
        const fs::path building = folder_ / ("." + entryId + ".tmp");
        std::error_code error;
        // symlink_status doesn't follow links, so a dangling link also counts as taken. The test
        // is needed because rename can silently replace an existing empty folder.
        if (fs::exists(fs::symlink_status(job, error))) continue;
        // mkdir creates the folder or fails in one step, so two senders can't build in the same
        // one. An existing name, perhaps left by an interrupted send, leads to the next try; other
        // errors, such as a missing spool folder, would recur and end the send.
        if (::mkdir(building.c_str(), 0700) != 0) {
            if (errno == EEXIST) continue;
            return 0;
        }
        // Both names lie in the same spool folder, so the rename is a single step and a reader of
        // the spool never sees a half-filled job under its final name.
        const bool written = Write(building, documents) && std::rename(building.c_str(), job.c_str()) == 0;
        if (!written) {
            fs::remove_all(building, error);
            return 0;
        }
        // The state is set before the event, so a handler that asks for the error or the
        // identifier's readiness already gets the final answer. The event arrives while "Send" is
        // still running.
        lastError_ = 0;
        entryReady_ = true;
        if (needEntryId && sink_) {
            const std::array<AutomationValue, 2> event{entryId, int32_t{0}};
            sink_->Event(1, event);
        }
        return 0;
    }
    return 0;
}

}  // namespace

std::unique_ptr<AutomationObject> MakeFaxSpool(const fs::path& folder)
{
    std::error_code error;
    // Null stands for "no fax software". A folder that can't be examined counts as missing,
    // without an exception.
    if (folder.empty() || !fs::is_directory(folder, error)) return nullptr;
    return std::make_unique<FaxSpool>(folder);
}

void InstallFaxSpool()
{
    // The setting is read when an object is asked for, not at installation, so the settings may be
    // loaded or changed after this call.
    SetAutomationProvider(kFaxObjectName, []() -> std::unique_ptr<AutomationObject> {
        const std::string& folder = Settings().faxSpoolFolder;
        if (folder.empty()) return nullptr;
        const std::optional<fs::path> path = ResolvePath(folder);
        return path ? MakeFaxSpool(*path) : nullptr;
    });
}

}  // namespace qel
