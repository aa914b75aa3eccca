// Opening files: the open statements' operands turned into a FILELOC lookup and a full
// name, then a table, a record-manager file or a text file opened and given a slot; the
// dictionary's own tables opened as system files; the fields of a definition added to a
// program.
//
// Invariants:
//  - A name or location too long for its field is refused with warning 32, never cut, so a
//    file is never opened under a shorter name than the program gave.
//  - A file opened and then refused a slot (no record length, no free slot) is closed
//    again before the warning: nothing stays open without a slot.
//  - A field added from the definition to a program lies inside the file's record, every
//    element of it; the first that does not is refused as a field the program refuses.
//  - Lock retries wait through PaintingWait (bounded, nothing but repaints delivered); after
//    a wait the current program is asked for again, and an open whose program has gone stops.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

#include "core/program/program.h"
#include "core/program/run_error_numbers.h"
#include "core/program/run_errors.h"
#include "core/program/statement_layouts.h"
#include "core/runtime/path_utils.h"
#include "core/shared/runtime_settings.h"
#include "core/vm/operands.h"
#include "core/vm/traps.h"
#include "data/dictionary/dictionary.h"
#include "data/manager/data_manager.h"
#include "data/recman/record_manager.h"
#include "platform/bytes.h"
#include "platform/codepage.h"
#include "platform/paths.h"

namespace qel::files {

namespace {

// Raised when the user declines another try at a locked file. The record-lock code has its own
// constant of the same name and value, and the two must stay equal.
inline constexpr int kTrapLeaveExit = 17;
// A record length up to this limit gives way to the one the file's own statistics report; a longer
// one is kept as given. So 4000 is replaced and 4001 stays.
inline constexpr int32_t kLongestOwnRecord = 4000;

std::string BaseName(std::string_view name)
{
    const std::string file = ExtractFileName(name);
    const std::string ext = ExtractFileExt(file);
    return file.substr(0, file.size() - ext.size());
}

// Whether a listed field, every element of it, lies inside a record of `length` bytes.
bool LiesInRecord(const dict::TCBFldInfo& f, int32_t length)
{
    // Widened to 64 bits before multiplying, so a large width times a large element count cannot
    // wrap and pass the test. An element count of 0 is taken as one: offset 90, width 10, elements
    // 0 ends at 100 and fits a record of 100, while two elements end at 110 and do not.
    const int64_t span = int64_t{f.width} * std::max(f.elements, 1);
    return f.offset >= 0 && f.width >= 0 && int64_t{f.offset} + span <= length;
}

// Expects upper-case arguments. ERRMSG matches with any extension; for the rest only the first
// five letters count, so FILELOC and FILEDATA match while FILES does not, and a DDF extension
// rules a FILE name out.
bool IsDictionaryFile(std::string_view name, std::string_view extension)
{
    if (name == "ERRMSG") return true;
    return name.size() >= 5 && name.starts_with("FILE") &&
           std::string_view("CDKLR").find(name[4]) != std::string_view::npos &&
           extension != "DDF";
}

}  // namespace

std::string FileAtLocation(std::string_view location, std::string_view name)
{
    return AbsoluteFileName(AddBackslash(location) + std::string(name));
}

namespace {

// Both D and F become an exclusive open here, whereas OpenTable treats them differently: D changes
// the access mode and F locks the whole table after opening. Letters not listed, N and O among
// them, open normally.
int8_t BtrieveOpenMode(char mode)
{
    switch (mode) {
    case 'A':
        return rm::kModeAccelerated;
    case 'D':
    case 'F':
        return rm::kModeExclusive;
    case 'X':
        return rm::kModeReadOnly;
    default:
        return rm::kModeNormal;
    }
}

}  // namespace

// What one open has gathered before it asks for a slot.
struct TBtrv::OpenRequest {
    TPrgData* program = nullptr;
    SystemFile system = SystemFile::None;
    int32_t errorLabel = 0;
    std::string fileName;   // upper-case base name
    std::string extension;  // upper case, no dot
    std::string location;
    std::string fullName;
    std::string ownerName;
    std::string fdName;
    char mode = 'N';
    // The type letter as the statement gave it, with T standing for a choice left to the settings.
    // The kind below is the letter finally acted on, which a location record can change.
    char kindOperand = 'T';
    char kind = 'B';
    // Zero until an operand, a location record or the file's statistics supplies it. FinishOpen
    // refuses the open if it is still not positive.
    int32_t recordLength = 0;
    VAddr buffer = kNil;
    bool create = false;
    bool addFields = false;
    // Set for system files, dictionary files and read-only opens. The slot is marked as a
    // dictionary file only when this is set and the name also starts with FILE.
    bool protectedOpen = false;
    // All zero unless the UPDATE operand is an expression, whose first byte is then X; that byte
    // is what the table branch tests.
    std::array<uint8_t, kAutoSaveSize> autoSave{};
    ClientId client{};

    std::string NameWithExtension() const { return fileName + "." + extension; }
    void Warn(int number, std::string_view name, int extra = 0) const
    {
        RunWarningNamed(errorLabel, number, name, static_cast<int>(name.size()), extra);
    }
};

// An empty function puts the lock retries back on PaintingWait.
void TBtrv::SetRetryWait(std::function<void(std::chrono::milliseconds)> wait)
{
    retryWait_ = std::move(wait);
}

// Tables are listed under C, so ORDERS with DBF is sought as ORDERS with C. A hit leaves its
// location record current in the dictionary, and OpenProgramFile reads the definition name,
// length, location and kind from there straight afterwards.
int TBtrv::LookupLocation(std::string_view fileName, std::string_view extension)
{
    const std::string ext = extension == "DBF" ? std::string("C") : std::string(extension);
    return dictionary_.SeekLocation(fileName, ext) ? 0 : kStatusEof;
}

// Returns -1 for a handle without a slot, which keeps that apart from kStatusEof, the answer when
// the slot exists but has no location record. A table's slot path ends in .DBF, so it is looked up
// under C.
int TBtrv::LookupSlotLocation(int32_t handle)
{
    const TFileControl* slot = Slot(handle);
    if (slot == nullptr) return -1;
    std::string ext = UpperCase1252(ExtractFileExt(slot->path));
    if (!ext.empty()) ext.erase(0, 1);
    return LookupLocation(TrimRight(slot->fileName), ext);
}

int32_t TBtrv::OpenFile(int32_t& handle, SystemFile system)
{
    handle = 0;
    const int32_t result = OpenProgramFile(handle, system);
    // Shown once the slot is whole, so that what a person does meanwhile meets a finished
    // open; an open that failed after binding has no fields left to speak of.
    if (result == kOpenDone)
        ShowBindWarning();
    else
        ForgetBindWarnings();
    return result;
}

// Gathers the whole request before touching the file: operands first, then the location record for
// what they left out, then the full name. The kind letter reached by then picks the table,
// record-manager or text branch. System files skip all that and use fixed values.
int32_t TBtrv::OpenProgramFile(int32_t& handle, SystemFile system)
{
    OpenRequest r;
    r.program = CurrentProgram();
    r.system = system;
    const RuntimeSettings& settings = Settings();
    dict::TCBMgr& loc = dictionary_.cb();

    if (system != SystemFile::None) {
        // Indexed by the value of SystemFile, so the order must follow the enumeration, with None
        // as the empty first entry.
        static constexpr std::string_view kNames[] = {"", "FILELOC", "ERRMSG", "USERS"};
        r.fileName = std::string(kNames[static_cast<int>(system)]);
        r.extension = "B";
        r.location = settings.dataDictPath;
        r.client = SystemClient();
        r.protectedOpen = true;
        r.kind = 'B';
        r.mode = 'N';
        r.fullName = IncludeTrailingBackslash(r.location) + r.NameWithExtension();
        if (r.fullName.size() > kMaxFullName) {
            r.Warn(kErrNameTooLong, r.fullName);
            return kOpenFailed;
        }
        return OpenBtrieveFile(r, handle);
    }
    if (r.program == nullptr) return kOpenFailed;
    TPrgData& p = *r.program;

    // The name, its kind of file, the mode and the extension.
    r.client = ProgramClient(p);
    r.errorLabel = static_cast<int32_t>(OperandDword(p, OpenRecord::kErrorLabel));
    const std::string given = TrimRight(OperandText(p, OpenRecord::kName));
    r.fileName = UpperCase1252(BaseName(given));
    r.extension = UpperCase1252(ExtractFileExt(ExtractFileName(given)));
    if (!r.extension.empty()) r.extension.erase(0, 1);
    // An extension inside the given name wins; the operand is read only without one, and only its
    // first three characters count.
    if (r.extension.empty())
        r.extension = UpperCase1252(TrimRight(OperandText(p, OpenRecord::kExtension))).substr(0, 3);
    // Decided before a default extension is filled in, so the DDF exception applies only to an
    // extension the program itself supplied.
    const bool dictionaryFile = IsDictionaryFile(r.fileName, r.extension);
    r.mode = static_cast<char>(UpperCase1252(static_cast<uint8_t>(OperandByte(p, OpenRecord::kLock))));
    if (r.mode == 0 || r.mode == ' ') r.mode = 'N';
    // With a single user there is nobody to lock out, so each mode but read-only falls back to
    // normal: F becomes N, X stays X.
    if (!settings.multiUser && r.mode != 'X') r.mode = 'N';
    r.protectedOpen = dictionaryFile || r.mode == 'X';
    r.kindOperand = static_cast<char>(UpperCase1252(OperandByte(p, OpenRecord::kType)));
    if (r.kindOperand == 0 || r.kindOperand == ' ') r.kindOperand = 'T';
    if (r.extension.empty()) {
        // The default is the engine letter plus two characters of company code. Code 01 gives B01,
        // code 1 gives B1, and an empty code leaves just B, because the padding is trimmed off
        // again.
        r.extension = (settings.useCodeBase || r.kindOperand == 'C') ? "C" : "B";
        r.extension += (settings.companyCode + "  ").substr(0, 2);
        r.extension = TrimRight(r.extension);
    }
    if (dictionaryFile) {
        if (p.qel32) r.extension = "C";
        // Tested last, so the record manager's extension wins when the program flag above has
        // already chosen C.
        if (settings.btrieveDictionary) r.extension = "B";
    }
    std::string folder = ExtractFilePath(given);
    r.location = TrimRight(folder.empty() ? OperandText(p, OpenRecord::kPath) : folder);
    r.ownerName = TrimRight(OperandText(p, OpenRecord::kOwner));
    r.create = OperandIsY(p, OpenRecord::kCreate);
    r.addFields = OperandIsY(p, OpenRecord::kAddAllFields);
    const Operand update = GetOperand(p, OpenRecord::kUpdate);
    if (update.type == 'X') r.autoSave = update.Bytes();

    // The location record.
    r.kind = dictionaryFile ? (settings.btrieveDictionary ? 'B' : 'C') : r.kindOperand;
    const Operand fd = GetOperand(p, OpenRecord::kFd);
    // The location record is needed only when the statement names no definition and leaves out the
    // type, the size or the buffer. With those three given, a file missing from FILELOC can still
    // be opened.
    const bool allGiven = GetOperand(p, OpenRecord::kType).type != 0 &&
                          GetOperand(p, OpenRecord::kBufferSize).type != 0 &&
                          GetOperand(p, OpenRecord::kBuffer).type != 0;
    std::string locLocation;
    char locKind = r.kind;
    if (fd.type != 0) {
        // Naming the definition skips the lookup, so the record length must then come from the
        // size operand or from the opened file itself.
        r.fdName = UpperCase1252(TrimRight(OperandText(p, OpenRecord::kFd)));
    } else if (!allGiven) {
        if (LookupLocation(r.fileName, r.extension) != 0) {
            r.Warn(kErrNoFileLocation, r.NameWithExtension());
            return kOpenNoEntry;
        }
        r.fdName = TrimRight(loc.GetLocField(dict::kLocFdName));
        r.recordLength = loc.GetLocRecLen();
        locLocation = TrimRight(loc.GetLocField(dict::kLocLocation));
        const std::string k = loc.GetLocField(dict::kLocKind);
        locKind = k.empty() ? ' ' : static_cast<char>(UpperCase1252(static_cast<uint8_t>(k[0])));
    }

    // Record length, location and the full name.
    if (GetOperand(p, OpenRecord::kBufferSize).type != 0)
        r.recordLength = OperandInt(p, OpenRecord::kBufferSize);
    // A location from the statement, whether in the name or as an operand, takes precedence over
    // the recorded one.
    if (r.location.empty() && !r.fdName.empty()) r.location = locLocation;
    if (r.location.size() > kMaxLocation) {
        r.Warn(kErrNameTooLong, r.location);
        return kOpenFailed;
    }
    if (!r.location.empty()) r.location = IncludeTrailingBackslash(r.location);
    if (locKind == ' ' || locKind == 'T') locKind = settings.useCodeBase ? 'C' : 'B';
    r.kind = locKind;
    // A text file asked for with X or F is opened under the name exactly as given, without
    // location or default extension. If the location record made it a B or C file, the name is
    // built as for those kinds.
    const bool literalText = r.kindOperand == 'X' || r.kindOperand == 'F';
    if ((r.kind != 'B' && r.kind != 'C') && literalText)
        r.fullName = given;
    else
        r.fullName = FileAtLocation(r.location, r.NameWithExtension());
    if (r.fullName.size() > kMaxFullName) {
        r.Warn(kErrNameTooLong, r.fullName);
        return kOpenFailed;
    }
    if (GetOperand(p, OpenRecord::kBuffer).type != 0) {
        TFldDesc buffer{};
        OperandDesc(p, OpenRecord::kBuffer, buffer);
        r.buffer = buffer.data;
    }

    // The file itself.
    if (r.kind == 'C') {
        int32_t result = 0;
        if (OpenTable(r.fullName, r.fdName, r.mode, handle, r.addFields, r.protectedOpen,
                      result)) {
            // A table's UPDATE expression drives its auto-save as a record-manager file's.
            if (r.autoSave[0] == 'X') {
                // OpenTable is not told of the expression, so it is stored once the slot exists;
                // the snapshot follows it.
                slots_[static_cast<std::size_t>(handle)].autoSave = r.autoSave;
                SnapshotRecord(handle);
            }
            return kOpenDone;
        }
        if (result == kOpenNoSlot) return result;
        // On failure OpenTable leaves an error number in the handle. It moves to the last status
        // and the handle goes back to 0, so the program cannot take the error for an open file.
        lastStatus_ = handle;
        handle = 0;
        return kOpenFailed;
    }
    if (r.kind == 'B') return OpenBtrieveFile(r, handle);
    return OpenTextFile(r, handle);
}

int32_t TBtrv::OpenTextFile(OpenRequest& r, int32_t& handle)
{
    const std::optional<std::filesystem::path> path = ResolveNewPath(r.fullName);
    int fd = -1;
    if (path) {
        // A missing file is created whether or not the program asked for creation; asking for it
        // additionally empties a file that exists.
        const int flags = O_RDWR | O_CLOEXEC | O_CREAT | (r.create ? O_TRUNC : 0);
        fd = ::open(path->c_str(), flags, 0644);
    }
    if (fd < 0) {
        r.Warn(kErrTextFile, r.fullName);
        return kOpenFailed;
    }
    SlotRequest s;
    s.textHandle = fd;
    return FinishOpen(r, s, handle, nullptr);
}

// Returns the status of the last try, leaving the open in the probe when it is 0. Only a locked
// file is tried again, and only when there is a current program to wait or ask for.
int16_t TBtrv::OpenBtrieveWithRetries(OpenRequest& r, TFileControl& probe)
{
    const std::optional<std::filesystem::path> path = ResolvePath(r.fullName);
    if (!path) return kStatusFileNotFound;
    const std::string onDisk = path->string();
    std::string owner = r.ownerName.substr(0, rm::kOwnerNameMax);
    auto open = [&]() -> int16_t {
        // Each try starts from a cleared position block and fresh copies of the path and owner
        // name, because the call is handed writable buffers. An empty owner name is sent as a
        // single zero byte of length 1.
        probe.positionBlock.fill(0);
        probe.keyBuffer.fill(0);
        std::copy_n(onDisk.begin(), std::min(onDisk.size(), probe.keyBuffer.size() - 1),
                    probe.keyBuffer.begin());
        std::vector<uint8_t> data(owner.begin(), owner.end());
        data.push_back(0);
        uint32_t length = static_cast<uint32_t>(data.size());
        return rm::RecordManagerCall(rm::kOpOpen, probe.positionBlock.data(), data.data(),
                                     &length, probe.keyBuffer.data(),
                                     static_cast<uint8_t>(rm::kKeyBufferSize),
                                     BtrieveOpenMode(r.mode), r.client.data());
    };
    int16_t status = open();
    if (status != kStatusFileLocked || r.program == nullptr) return status;

    TPrgData* const program = r.program;
    // A set lock trap takes over before any retry; the open then ends as locked and
    // OpenBtrieveFile adds no warning.
    if (TrapIsSet(*program, kTrapRLCK)) {
        RaiseTrap(*program, kTrapRLCK);
        return status;
    }
    const RuntimeSettings& settings = Settings();
    const int tries = std::max(settings.muNumRetries, 0);
    // A configured delay of 10 seconds waits 4, a negative one not at all.
    const auto delay = std::chrono::seconds(std::clamp(settings.muRetryDelay, 0, 4));
    for (;;) {
        // With 3 tries and a delay of 2 seconds, a character-screen program waits up to about 6
        // seconds before the question, and a yes starts another such round. A form program retries
        // without waiting.
        for (int i = 0; i < tries && status == kStatusFileLocked; ++i) {
            if (!program->formProgram) {
                if (retryWait_)
                    retryWait_(delay);
                else
                    PaintingWait(delay);
                if (CurrentProgram() != program) return status;
            }
            status = open();
        }
        if (status != kStatusFileLocked) return status;
        if (AskLockRetry(r.fileName, kTrapRLCK)) continue;
        // The pointer is compared before it is followed, since the program may have ended while
        // the question was up.
        if (CurrentProgram() != program) return status;
        if (TrapIsSet(*program, kTrapLeaveExit))
            RaiseTrap(*program, kTrapLeaveExit);
        else
            program->run.stopFlag = true;
        return status;
    }
}

int32_t TBtrv::OpenBtrieveFile(OpenRequest& r, int32_t& handle)
{
    if (!LoadBtrieve()) {
        lastStatus_ = kStatusNotLoaded;
        return kOpenNotLoaded;
    }
    TFileControl probe;
    const int16_t status = OpenBtrieveWithRetries(r, probe);
    lastStatus_ = status;
    if (status != 0) {
        // The lock trap, the question or the stop has already dealt with a locked file, so no
        // further warning is shown.
        if (status == kStatusFileLocked) return kOpenFailed;
        if (r.system == SystemFile::FileLoc)
            RunWarning(
                "Cannot find the FILELOC.B file.  Please check for the proper files in your "
                "current subdirectory.");
        else if (r.system == SystemFile::ErrMsg)
            RunWarning(
                "Cannot find ERRMSG.B file.  Please check for the proper files in your current "
                "subdirectory.");
        else if (r.system == SystemFile::None && !(r.program && r.program->formProgram))
            r.Warn(kErrOpenFailed, r.NameWithExtension(), status);
        return kOpenFailed;
    }
    uint32_t length = static_cast<uint32_t>(stat_.size());
    stat_.fill(0);
    probe.kind = 'B';
    probe.client = r.client;
    // If the statistics call fails, the length gathered so far stands. If it succeeds, a requested
    // 200 on a file of 256-byte records becomes 256, while a requested 5000 is left alone.
    if (BtrieveCall(rm::kOpStat, probe, stat_.data(), length, 0) == 0 &&
        r.recordLength <= kLongestOwnRecord)
        r.recordLength = peekLE<uint16_t>(std::span<const uint8_t>(stat_), rm::spec::kRecordLength);
    SlotRequest s;
    return FinishOpen(r, s, handle, &probe);
}

// Takes over an open file, either the probe's or the text handle in the request. On success it
// belongs to the slot; on either refusal it is closed here, so callers must not close it
// themselves.
int32_t TBtrv::FinishOpen(OpenRequest& r, SlotRequest& s, int32_t& handle,
                          const TFileControl* probe)
{
    auto undo = [&] {
        if (probe != nullptr) {
            // The close works on a copy because the probe is const and the call needs a block it
            // may write to.
            TFileControl copy = *probe;
            uint32_t length = 0;
            BtrieveCall(rm::kOpClose, copy, nullptr, length, 0);
        } else if (s.textHandle >= 0) {
            ::close(s.textHandle);
        }
    };
    if (r.recordLength <= 0) {
        undo();
        r.Warn(kErrNoRecordLength, r.fullName);
        return kOpenFailed;
    }
    s.kind = r.kind;
    s.path = r.fullName;
    s.baseName = r.fileName;
    s.recordLength = r.recordLength;
    s.openMode = r.mode;
    s.givenBuffer = r.buffer;
    s.programOpen = r.system == SystemFile::None;
    s.autoSave = r.autoSave;
    s.fdName = r.fdName;
    handle = AllocSlot(s);
    if (handle == 0) {
        undo();
        r.Warn(kErrNoFreeSlot, r.fullName);
        return kOpenNoSlot;
    }
    TFileControl& slot = slots_[static_cast<std::size_t>(handle)];
    // The position block is what identifies the open to the record manager; from here the slot
    // carries it and the probe must not be closed.
    if (probe != nullptr) slot.positionBlock = probe->positionBlock;
    slot.client = r.client;
    slot.dictionaryFile = r.protectedOpen && r.fileName.starts_with("FILE");
    // A field that cannot be added does not fail the open: the text is kept and the file stays
    // usable.
    if (r.addFields) addFieldsWarning_ = AddFileFieldsToProgram(handle, false);
    return kOpenDone;
}

// Unlike OpenFile, a failure leaves the error number in the handle, or 0 when no slot was free, so
// test the return value before using the handle.
bool TBtrv::OpenCodeBaseFile(const std::string& path, const std::string& fdName, char mode,
                             int32_t& handle, bool addFields, bool protectedOpen)
{
    int32_t result = 0;
    const bool opened = OpenTable(path, fdName, mode, handle, addFields, protectedOpen, result);
    if (opened)
        ShowBindWarning();
    else
        ForgetBindWarnings();
    return opened;
}

bool TBtrv::OpenTable(const std::string& path, const std::string& fdName, char mode,
                      int32_t& handle, bool addFields, bool protectedOpen, int32_t& result)
{
    result = kOpenFailed;
    // The extension is always replaced, so ORDERS.C01 opens ORDERS.DBF.
    const std::string tablePath = ChangeFileExt(path, ".DBF");
    const std::optional<std::filesystem::path> onDisk = ResolvePath(tablePath);
    // The access mode belongs to the shared context, not to this table. It is put back right after
    // the open, successful or not, or later tables would be opened exclusively too.
    const int previous = mode == 'D' ? code4accessMode(context_, 1) : 0;
    const Data4 table = onDisk ? d4open(context_, onDisk->string()) : 0;
    if (mode == 'D') code4accessMode(context_, previous);
    if (table == 0) {
        // Reading the error with 0 also clears it, so it does not linger in the context. When no
        // error was recorded, as for a path that does not resolve, the general open error is
        // reported.
        const int error = code4errorCode(context_, 0);
        handle = error != 0 ? error : table::kErrOpen;
        lastStatus_ = handle;
        return false;
    }
    // F opens the table first and then locks all of it. A refusal closes the table and reports it
    // as locked at once, without retries.
    if (mode == 'F' && d4lockAllInternal(table) != 0) {
        d4close(table);
        code4errorCode(context_, 0);
        handle = kStatusFileLocked;
        lastStatus_ = kStatusFileLocked;
        return false;
    }
    SlotRequest s;
    s.kind = 'C';
    s.baseName = UpperCase1252(BaseName(tablePath));
    s.path = UpperCase1252(ExtractFileName(tablePath));
    s.recordLength = d4recWidthLow(table);
    s.openMode = mode;
    s.fdName = fdName;
    handle = AllocSlot(s);
    if (handle == 0) {
        d4close(table);
        RunWarningNamed(0, kErrNoFreeSlot, path, static_cast<int>(path.size()), 0);
        result = kOpenNoSlot;
        return false;
    }
    TFileControl& slot = slots_[static_cast<std::size_t>(handle)];
    slot.table = table;
    slot.tablePath = onDisk->string();
    // The slot's record buffer is the table library's own, so it is valid only while the table
    // stays open.
    slot.recordBuffer = d4recordLow(table);
    slot.memoEntries = 1;
    slot.dictionaryFile = protectedOpen && s.baseName.starts_with("FILE");
    slot.compareCopy = ProgramMemory().allocate(static_cast<std::size_t>(std::max(s.recordLength, 1)));
    // Kept in the table's own order because key numbers count along it: key 1 is the first entry,
    // and CheckDuplicateKey walks the same sequence in its second open. Sorting or skipping tags
    // would select the wrong key.
    for (Tag4 tag = d4tagNext(table, 0); tag != 0 && slot.tags.size() < kMaxTags;
         tag = d4tagNext(table, tag))
        slot.tags.push_back(tag);

    TPrgData* program = CurrentProgram();
    if (program != nullptr) {
        if (program->qel32 && !fdName.empty()) {
            for (FileTableEntry& e : program->files.fileTable) {
                // The first empty name ends the file table, and only the first entry with a
                // matching definition name receives the handle.
                if (e.name[0] == 0) break;
                if (TrimRight(std::string_view(reinterpret_cast<const char*>(e.name.data()),
                                               e.name.size())) == fdName) {
                    e.activeHandle = static_cast<uint32_t>(handle);
                    break;
                }
            }
        }
        // Fields are added before the rebinding below, so that the new ones are already in the
        // program when it runs.
        if (addFields || program->qel32) addFieldsWarning_ = AddFileFieldsToProgram(handle, true);
        RebindCodeBaseFields(handle);
        program->files.boundTables.push_back(static_cast<uint32_t>(handle));
    }
    result = kOpenDone;
    return true;
}

// Binds the current program's fields for this definition to the open table, turning field
// positions into the library's field handles. Without a program, or for a slot that is not a
// table, it does nothing.
void TBtrv::RebindCodeBaseFields(int32_t handle)
{
    TPrgData* program = CurrentProgram();
    const TFileControl* slot = Slot(handle);
    if (program == nullptr || slot == nullptr || !slot->IsTable()) return;
    program->BindFileFieldsCB(slot->fdName, slot->table, true, static_cast<uint16_t>(handle),
                              [](uint32_t table, int position) { return d4fieldJ(table, position); });
}

// Returns an empty text on success, and also when there is no program or slot. At the first
// refused field it stops with a message; fields added before that one remain in the program.
std::string TBtrv::AddFileFieldsToProgram(int32_t handle, bool codeBase)
{
    TPrgData* program = CurrentProgram();
    const TFileControl* slot = Slot(handle);
    if (program == nullptr || slot == nullptr) return {};
    std::vector<dict::TCBFldInfo> fields;
    dictionary_.ListFDFields(slot->fdName, fields);
    // Fields beyond the limit are left out without a message.
    if (fields.size() > kMaxAddedFields) fields.resize(kMaxAddedFields);
    const std::string fdName = slot->fdName;
    const VAddr buffer = slot->recordBuffer;
    const int32_t recordLength = slot->recordLength;
    const int32_t entryIndex = slot->entryIndex;
    for (const dict::TCBFldInfo& f : fields) {
        // A table's fields are reached through the table, never at their offsets; a file's
        // field is placed in the record buffer, so one that a damaged definition (or a
        // SIZE shorter than it) puts past the record would be another buffer's bytes.
        if (!codeBase && !LiesInRecord(f, recordLength)) return "Add Fld returned 0";
        TFieldEntry e;
        e.SetName(TrimRight(f.name));
        e.type = f.type;
        e.decimals = static_cast<uint8_t>(f.decimals);
        e.dispLen = f.dispSize;
        e.storageSize = f.width;
        e.elemCount = f.elements;
        e.fileBound = 1;
        e.memoIndex = -1;
        e.binding = static_cast<uint8_t>(entryIndex);
        e.SetFdName(fdName);
        if (codeBase) {
            // A table's field keeps its plain offset and its number in the table;
            // RebindCodeBaseFields connects it afterwards. A file's field gets a finished address
            // instead: a buffer at 1000 and an offset of 20 give 1020.
            e.data = static_cast<uint32_t>(f.offset);
            e.tableFieldPos = static_cast<uint16_t>(f.dbfNumber);
        } else {
            e.data = buffer + static_cast<uint32_t>(f.offset);
            e.defined = 1;
            e.ownerHandle = static_cast<uint16_t>(handle);
        }
        if (program->DefineField(e) < 0) return "Add Fld returned 0";
    }
    return {};
}

}  // namespace qel::files
