// Opening and closing the dictionary's tables. See dictionary.h.
#include <algorithm>

#include "data/dictionary/dictionary.h"
#include "data/recman/record_manager.h"
#include "platform/dialogs.h"
#include "platform/paths.h"

namespace qel::dict {

namespace {

// Opens the dictionary's tables, each as a dBASE table through the d4 calls or as a Btrieve file
// through the record manager, and closes them again. OpenDictionary closes what was open, stores
// the settings that the path functions read, then opens table after table and stops at the first
// failure, handing back a path to report. A table is bound in cb_ only after its open has
// succeeded, and open_ becomes true only when the whole run has.
constexpr std::size_t kMaxFolderLength = 128;

std::string TrimRight(std::string_view text)
{
    const std::size_t end = text.find_last_not_of(' ');
    return end == std::string_view::npos ? std::string() : std::string(text.substr(0, end + 1));
}

// The folder is joined as it stands, so it must already end in a separator: "D:\DICT\" and
// "FILEDICT  " with ".DBF" give "D:\DICT\FILEDICT.DBF". A folder too long after trimming gives an
// empty path, which both openers treat as a failed open.
std::string TablePath(std::string_view folder, std::string_view name, std::string_view ext)
{
    const std::string trimmed = TrimRight(folder);
    if (trimmed.size() > kMaxFolderLength) return {};
    return trimmed + TrimRight(name) + std::string(ext);
}

// An empty result stands both for an empty path and for one that ResolvePath cannot find, so
// callers have one case to test.
std::string LinuxPath(const std::string& path)
{
    if (path.empty()) return {};
    const std::optional<std::filesystem::path> found = ResolvePath(path);
    return found ? found->string() : std::string();
}

bool AcceptedLocationLength(int length)
{
    const TableLayout& loc = Layout(TableId::Loc);
    return length == loc.recordLength ||
           std::find(loc.accepted.begin(), loc.accepted.end(), length) != loc.accepted.end();
}

std::string NoFiledbfText(bool btrieve)
{
    return std::string("You do not have a FILEDBF.") + (btrieve ? "B" : "DBF") +
           " file.  You need to create one then exit from QEL Professional and start again.";
}

}  // namespace

DataDictionary::DataDictionary(Code4 context) : context_(context) { }

DataDictionary::~DataDictionary()
{
    CloseDictionary();
}

std::string DataDictionary::DictDbfPath(std::string_view name) const
{
    return TablePath(settings_.dataDictPath, name, ".DBF");
}

std::string DataDictionary::DictBtrievePath(std::string_view name) const
{
    return TablePath(settings_.dataDictPath, name, ".B");
}

// Meant for reporting, not for opening: the folder is neither trimmed nor resolved, and a Btrieve
// name carries two trailing blanks except for the Err table.
std::string DataDictionary::FailedPath(TableId table) const
{
    const std::string& name = Layout(table).name;
    if (!cb_.UsesBtrieve(table)) return settings_.dataDictPath + name + ".DBF";
    return settings_.dataDictPath + name + (table == TableId::Err ? ".B" : ".B  ");
}

// Returns 1 when the table is open and bound, otherwise an error code.
int DataDictionary::OpenDictDbf(TableId table)
{
    TCBInternal& t = cb_.cb(table);
    CloseDbfTable(t);
    const std::string path = LinuxPath(DictDbfPath(Layout(table).name));
    t.data = path.empty() ? 0 : d4open(context_, path);
    if (t.data == 0) {
        // Takes the pending error and resets it, so that a later call does not find it again. With
        // an empty path no open was tried, and kErrOpen stands in when no error is pending.
        const int error = code4errorCode(context_, 0);
        return error != 0 ? error : table::kErrOpen;
    }
    cb_.Bind(table);
    return 1;
}

// Returns 0 on success and -1 on failure with the reason in lastStatus_. Unlike OpenDictDbf it
// leaves the binding to the caller, which lets OpenDictionary check the record length in between.
int DataDictionary::OpenDictBtrieve(TableId table)
{
    DictBtrieveTable& t = cb_.btrv(table);
    if (t.open) CloseBtrieveFile(t);
    if (!rm::RecordManagerLoaded()) {
        lastStatus_ = rm::kStatusNotLoaded;
        return -1;
    }
    t.path = DictBtrievePath(Layout(table).name);
    const std::string path = LinuxPath(t.path);
    const int16_t rc = path.empty() ? rm::kStatusFileNotFound : OpenBtrieveFile(t, path);
    if (rc != rm::kStatusSuccess) {
        lastStatus_ = rc;
        return -1;
    }
    t.record.assign(static_cast<std::size_t>(t.RecordLength()) + 8, 0);
    t.keyBuffer.fill(0);
    // The result is not looked at, so a file without records still counts as open.
    BtrieveRead(t, rm::kOpGetFirst, 0);
    return 0;
}

void DataDictionary::CloseDictDbf(TableId table)
{
    CloseDbfTable(cb_.cb(table));
}

void DataDictionary::CloseDictBtrieve(TableId table)
{
    DictBtrieveTable& t = cb_.btrv(table);
    if (t.open) CloseBtrieveFile(t);
}

bool DataDictionary::OpenTable(TableId table)
{
    if (!cb_.UsesBtrieve(table)) return OpenDictDbf(table) == 1;
    if (OpenDictBtrieve(table) != 0) return false;
    cb_.Bind(table);
    return true;
}

bool DataDictionary::OpenDictionary(const DictionarySettings& settings, std::string& failedPath)
{
    CloseDictionary();
    settings_ = settings;
    cb_.SetBtrieve(settings.btrieveDictionary);
    lastStatus_ = 0;
    for (TableId table : DictionaryTables()) {
        // Loc does not go through OpenTable because its record length must be accepted before it
        // is bound.
        if (table == TableId::Loc && cb_.UsesBtrieve(table)) {
            if (OpenDictBtrieve(table) != 0) {
                failedPath = FailedPath(table);
                return false;
            }
            if (!AcceptedLocationLength(cb_.btrv(table).RecordLength())) {
                // The leading "!" tells a file with an unexpected record length from one that did
                // not open.
                failedPath = "!" + FailedPath(table);
                return false;
            }
            cb_.Bind(table);
            continue;
        }
        if (OpenTable(table)) continue;
        // Without FILEDBF the runtime still starts when the user says so; its lookups fail.
        if (table == TableId::Dbf &&
            Dialogs().messageBox({NoFiledbfText(cb_.btrieve()), "Warning",
                                  MB_OKCANCEL | MB_ICONWARNING}) != IDCANCEL)
            continue;
        // Tables opened before this one stay open until the next CloseDictionary, which does not
        // depend on open_.
        failedPath = FailedPath(table);
        return false;
    }
    // This table is opened as dBASE even when the dictionary itself is Btrieve.
    if (settings.useFileMgr && OpenDictDbf(TableId::FMgr) != 1) {
        failedPath = settings_.dataDictPath + std::string(kFMgrTableName) + ".DBF";
        return false;
    }
    open_ = true;
    return true;
}

bool DataDictionary::ReopenIn(std::string folder, std::string& failedPath)
{
    // OpenDictionary overwrites settings_, so the old ones are copied first to go back to. The
    // path of a failed return is dropped, and failedPath keeps naming the table that failed in the
    // new folder.
    const DictionarySettings before = settings_;
    DictionarySettings moved = settings_;
    moved.dataDictPath = std::move(folder);
    if (OpenDictionary(moved, failedPath)) return true;
    std::string ignored;
    OpenDictionary(before, ignored);
    return false;
}

void DataDictionary::CloseDictionary()
{
    // Both forms of each table are closed, whichever one the current settings select.
    for (TableId table : DictionaryTables()) {
        CloseDictBtrieve(table);
        CloseDictDbf(table);
    }
    CloseDictDbf(TableId::FMgr);
    open_ = false;
}

}  // namespace qel::dict
