// The data-file functions: end and beginning of file, current-record and change state,
// record positions and counts, lengths, statuses, record locks and their holders, deletion
// marks, the engine of an open file, the record buffer's bytes, CodeBase memos exchanged
// with disk files, and the small data-file helpers (file names, buffer names, percentages,
// duplicate keys, packing and reindexing).
//
// Invariants:
//  - These functions only ask the data-file manager (data/manager/data_manager.h) and
//    report; without a manager every file resolves to no handle.
//  - A file argument is resolved by the manager, strictly (no handle ends the program with
//    its fatal message) or quietly (0); a handle argument is a plain number. Either way the
//    answer for no handle is the function's own (false, 0, a marker text).
//  - EOF and BOF answer a B value of width 3 stored without a result setter, so RETVAL still
//    gives the result before them.
//  - LCKD never changes the program's current record nor leaves a lock behind.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

#include "core/program/program.h"
#include "core/program/run_errors.h"
#include "core/runtime/data_engine_info.h"
#include "core/shared/runtime_services.h"
#include "core/shared/runtime_settings.h"
#include "core/values/values.h"
#include "data/dictionary/dictionary.h"
#include "data/manager/data_manager.h"
#include "functions/arguments.h"
#include "functions/families.h"
#include "platform/bytes.h"
#include "platform/calendar.h"
#include "platform/codepage.h"
#include "platform/disk_files.h"
#include "platform/input_file.h"
#include "platform/paths.h"

namespace qel {

namespace {

using files::TBtrv;

// The state numbers passed to the manager's FileState. BOF asks the first and EOF the second;
// ACTIVE and IFNA both ask kStateCurrent, REC_LOCK asks kStateLocked for its operation 2, and
// REC_CHANGED asks kStateChanged.
constexpr int kStateBeginning = 0, kStateEnd = 1, kStateCurrent = 2, kStateLocked = 3,
              kStateChanged = 4;
// The largest disk file FILE_STORE reads into a memo.
constexpr uint64_t kMaxStoredFile = 256u << 20;

// The handle argument i names: resolved by the manager, strictly or quietly.
int32_t FileArg(TPrgData& p, int i, bool strict)
{
    TBtrv* manager = Services().dataManager;
    if (manager == nullptr) {
        // Only a strict call is fatal here; a quiet one goes on to the 0. Callers test for 0 in
        // both modes, and may take any other handle as proof that there is a manager.
        if (strict) RunFatal(files::kNoFileText);
        return 0;
    }
    const Operand op = Arg(p, i);
    return manager->ResolveHandle(op.type, op.ref, false, !strict);
}

void SetBool(TPrgData& p, bool value)
{
    SetLogicalResult(p, value ? 1 : 0, ResultRef(p));
}

// EOF and BOF share this cell: the last state either of them asked.
uint8_t& EndStateCell()
{
    static uint8_t cell = 0;
    return cell;
}

void AnswerEndState(TPrgData& p, int state)
{
    TBtrv* manager = Services().dataManager;
    int32_t handle = ArgInt(p, 1);
    // Handle 0 stands for the file searched last or, when there is none, the last file used. With
    // searchFile 0 and lastFile 3, EOF(0) asks about handle 3.
    if (handle == 0) handle = p.files.searchFile != 0 ? p.files.searchFile : p.files.lastFile;
    uint8_t& cell = EndStateCell();
    cell = manager != nullptr && manager->FileState(state, handle) ? 1 : 0;
    // The cell's single byte is stored directly. SetBool would go through a result setter and so
    // replace the value RETVAL gives.
    StoreResultBytes(p, ResultRef(p), kTypeByte, 3, 0, std::span<const uint8_t>(&cell, 1));
}

void FnEOF(TPrgData& p)
{
    AnswerEndState(p, kStateEnd);
}

void FnBOF(TPrgData& p)
{
    AnswerEndState(p, kStateBeginning);
}

// The kind of the file decides how argument 2 is read: for 'C' it is a key text, put in capitals,
// for 'B' a number. A file of any other kind answers false.
void FnLCKD(TPrgData& p)
{
    const int32_t handle = FileArg(p, 1, true);
    TBtrv* manager = Services().dataManager;
    if (handle == 0 || manager == nullptr) {
        SetBool(p, false);
        return;
    }
    const char kind = manager->FileKind(handle);
    if (kind == 'C') {
        // The same manager call serves IFDUPCB, which passes false as the last argument where this
        // one passes true.
        SetBool(p, manager->CheckDuplicateKey(handle, UpperCase1252(ArgTrimmed(p, 2)), true));
    } else if (kind == 'B') {
        SetBool(p, manager->KeyRecordLockedByOther(handle, ArgInt(p, 2)));
    } else {
        SetBool(p, false);
    }
}

void FnFLERR(TPrgData& p)
{
    TBtrv* manager = Services().dataManager;
    // Without an argument the status is the manager's last one, whatever file it came from; with
    // an argument it is that file's own.
    if (!ArgGiven(p, 1)) {
        SetIntResult(p, manager != nullptr ? manager->LastStatus() : 0, ResultRef(p));
        return;
    }
    const int32_t handle = FileArg(p, 1, true);
    // The manager needs no second null test here: FileArg gives 0 when there is none, so the
    // pointer is used only behind a handle other than 0.
    SetIntResult(p, handle != 0 ? manager->GetFileStatus(handle) : 0, ResultRef(p));
}

void FnRCN(TPrgData& p)
{
    const int32_t handle = FileArg(p, 1, true);
    SetLongResult(p, handle != 0 ? Services().dataManager->RecordPosition(handle) : 0,
                  ResultRef(p));
}

void FnTRC(TPrgData& p)
{
    const int32_t handle = FileArg(p, 1, true);
    SetLongResult(p, handle != 0 ? Services().dataManager->RecordCount(handle) : 0, ResultRef(p));
}

// A state of the file argument; false without a handle.
bool ArgFileState(TPrgData& p, int state, bool strict)
{
    const int32_t handle = FileArg(p, 1, strict);
    return handle != 0 && Services().dataManager->FileState(state, handle);
}

void FnIFNA(TPrgData& p)
{
    const int32_t handle = FileArg(p, 1, true);
    // Not the plain opposite of ACTIVE: with handle 0 both answer false, because the handle is
    // tested before the state is negated.
    SetBool(p, handle != 0 && !Services().dataManager->FileState(kStateCurrent, handle));
}

void FnACTIVE(TPrgData& p)
{
    SetBool(p, ArgFileState(p, kStateCurrent, true));
}

void FnREC_CHANGED(TPrgData& p)
{
    SetBool(p, ArgFileState(p, kStateChanged, false));
}

void FnFNUM(TPrgData& p)
{
    SetIntResult(p, FileArg(p, 1, false), ResultRef(p));
}

void FnRSIZE(TPrgData& p)
{
    const int32_t handle = FileArg(p, 1, false);
    SetIntResult(p, handle != 0 ? Services().dataManager->RecordWidth(handle) : 0, ResultRef(p));
}

void FnMID_REC(TPrgData& p)
{
    const int32_t handle = FileArg(p, 1, false);
    TBtrv* manager = Services().dataManager;
    const VAddr record = handle != 0 ? manager->RecordBuffer(handle) : kNil;
    if (record == kNil) {
        SetEmptyResult(p, ResultRef(p));
        return;
    }
    const int64_t length = manager->RecordWidth(handle);
    // Positions count from 1, and a start of 0 or less is taken as 1. The sums are done in 64
    // bits, so a very large start or count from the program cannot overflow them.
    const int64_t start = std::max<int64_t>(ArgInt(p, 2), 1);
    int64_t count = ArgInt(p, 3);
    // Cuts the count to the end of the record. With a length of 10, start 8 and count 5 give 13 >
    // 10, so the count becomes 3 (bytes 8 to 10); start 6 and count 5 give 11 > 10 and the count
    // stays 5. Start 12 gives -1, which the test below turns into an empty text, as it does a
    // negative count from the program.
    if (start + count > length) count = length - start + 1;
    std::string text;
    if (count > 0) {
        const std::span<const uint8_t> bytes =
            std::as_const(ProgramMemory())
                .span(record + static_cast<VAddr>(start - 1), static_cast<std::size_t>(count));
        text.assign(bytes.begin(), bytes.end());
    }
    SetAlphaResult(p, text, ResultRef(p));
}

// Opens nothing: it reports the result that the program's last open left in its file state.
void FnOPEN(TPrgData& p)
{
    SetIntResult(p, p.files.lastOpenResult, ResultRef(p));
}

void FnREC_LOCK(TPrgData& p)
{
    const int32_t handle = ArgInt(p, 1);
    const int32_t operation = ArgInt(p, 2);
    TBtrv* manager = Services().dataManager;
    // With a single user there is nobody to lock against, so both lock operations succeed without
    // asking the manager, even for handle 0. Operation 2 is not covered by this and still asks for
    // the real state.
    if ((operation == 0 || operation == 1) && !Settings().multiUser) {
        SetBool(p, true);
        return;
    }
    switch (operation) {
    case 0:
    case 1:
        SetBool(p, manager != nullptr && manager->LockCurrentRecord(handle, operation == 0));
        break;
    case 2:
        SetBool(p, manager != nullptr && manager->FileState(kStateLocked, handle));
        break;
    default:
        break;
    }
}

// ---- FILE_STORE ------------------------------------------------------------------------------

// The table field handle of the program's CodeBase memo field `name`; 0 after the warning
// when there is none.
uint32_t MemoFieldHandle(TPrgData& p, const std::string& name)
{
    std::string padded = UpperCase1252(name);
    // The lookup gets the name in capitals and at the fixed width. The resize pads a short name
    // with blanks and also cuts a long one, so names that differ only beyond kFieldNameSize find
    // the same field.
    padded.resize(kFieldNameSize, ' ');
    const int32_t index = p.FindFieldIndex(padded);
    if (index < 0) {
        RunWarning("Unable to find field: " + name);
        return 0;
    }
    // An 'F' reference is an offset into the field table, not an index: index 2 becomes twice the
    // entry size.
    const TFldDesc field =
        Resolve(p, Operand{'F', static_cast<uint32_t>(index * p.FieldEntrySize())});
    // For a table field, data holds the CodeBase field handle. The type and the 0 must be ruled
    // out before f4type is called, since data of another type is no such handle.
    if (field.type != kTypeTableField || field.data == 0) {
        RunWarning("Not a CodeBase field: " + name);
        return 0;
    }
    if (f4type(field.data) != 'M') {
        RunWarning("Not a Memo field: " + name);
        return 0;
    }
    return field.data;
}

// The local time that a date and a time stand for; nullopt for a date that is no day.
std::optional<std::time_t> LocalTimeOf(PackedDate date, PackedTime time)
{
    // Tested first because mktime does not refuse an impossible date but moves it: 31 April would
    // quietly become 1 May.
    if (!IsValidDate(date.day(), date.month(), date.year())) return std::nullopt;
    std::tm local{};
    // A tm counts years from 1900 and months from 0, so 5 March 2024 is stored as 124, 2 and 5.
    local.tm_year = date.year() - 1900;
    local.tm_mon = date.month() - 1;
    local.tm_mday = date.day();
    local.tm_hour = time.hours();
    local.tm_min = time.minutes();
    local.tm_sec = time.seconds();
    // A negative value lets the C library decide whether daylight saving time applied at that
    // moment.
    local.tm_isdst = -1;
    const std::time_t when = std::mktime(&local);
    if (when == static_cast<std::time_t>(-1)) return std::nullopt;
    return when;
}

// A single write may take only part of the text, so the loop drops what was taken and goes on with
// the rest. An empty text succeeds without a write, which leaves an empty file for an empty memo.
bool WriteWhole(int fd, std::string_view text)
{
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n <= 0) return false;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool MemoIntoFile(TPrgData& p, uint32_t memo, const std::string& fileName)
{
    const std::optional<std::filesystem::path> path = ResolveNewPath(fileName);
    // An existing file is emptied as it is opened, so its old content is gone even if the writing
    // then fails.
    const int fd =
        path ? ::open(path->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666) : -1;
    if (fd < 0) {
        RunWarning("Unable to create file: " + fileName);
        return false;
    }
    const bool written = WriteWhole(fd, f4memoStr(memo));
    // Closed before either result is looked at, so the descriptor is released on failure too. The
    // close counts as part of the writing, because some file systems report a write error only
    // then.
    const bool closed = ::close(fd) == 0;
    if (!written || !closed) {
        RunWarning("Unable to write to file: " + fileName);
        return false;
    }
    // Set last, since writing to the file would move its time on again. Arguments 4 and 5 give the
    // date and time; when they stand for no valid moment the file keeps the time of writing and
    // the answer is still true.
    if (const std::optional<std::time_t> when =
            LocalTimeOf(ValueDate(p, Arg(p, 4)), ValueTime(p, Arg(p, 5))))
        SetFileWriteTime(fileName, *when);
    return true;
}

// The whole file is read before the memo is touched, so a file that is missing or too large leaves
// the memo as it was. A failed assignment answers false without a warning.
bool FileIntoMemo(uint32_t memo, const std::string& fileName)
{
    const std::optional<std::filesystem::path> path = ResolvePath(fileName);
    std::string error;
    const std::optional<std::vector<uint8_t>> bytes =
        path ? ReadInputFile(*path, kMaxStoredFile, error) : std::nullopt;
    if (!bytes) {
        RunWarning("Unable to open file: " + fileName);
        return false;
    }
    return f4memoAssign(memo, std::string_view(reinterpret_cast<const char*>(bytes->data()),
                                               bytes->size())) == 0;
}

void FnFILE_STORE(TPrgData& p)
{
    const std::string memoName = ArgTrimmed(p, 1);
    const std::string second = ArgTrimmed(p, 2);
    const int32_t operation = ArgInt(p, 3);
    // Looked up before the operation is chosen, as argument 1 is a memo field in each of them.
    // Argument 2 is a disk file for operations 0 and 1 and a second memo field for 2.
    const uint32_t memo = MemoFieldHandle(p, memoName);
    if (memo == 0) {
        SetBool(p, false);
        return;
    }
    switch (operation) {
    case 0:
        SetBool(p, FileIntoMemo(memo, second));
        break;
    case 1:
        SetBool(p, MemoIntoFile(p, memo, second));
        break;
    case 2: {
        const uint32_t target = MemoFieldHandle(p, second);
        SetBool(p, target != 0 && f4memoAssign(target, f4memoStr(memo)) == 0);
        break;
    }
    default:
        SetBool(p, false);
        break;
    }
}

void FnGET_KEY_NUM(TPrgData& p)
{
    TBtrv* manager = Services().dataManager;
    const std::string name = UpperCase1252(ArgTrimmed(p, 1));
    SetIntResult(p, manager != nullptr ? manager->dictionary().GetKeyCount(name) : 0, ResultRef(p));
}

void FnFILE_TYPE(TPrgData& p)
{
    TBtrv* manager = Services().dataManager;
    const char kind = manager != nullptr ? manager->FileKind(ArgInt(p, 1)) : ' ';
    // A kind of 0 becomes a blank, so the text never holds a zero byte; without a manager the
    // answer is a blank as well.
    SetAlphaResult(p, std::string(1, kind == 0 ? ' ' : kind), ResultRef(p));
}

bool NotDeleted(TPrgData& p)
{
    TBtrv* manager = Services().dataManager;
    return manager != nullptr && manager->IsNotDeleted(ArgInt(p, 1));
}

// True when the record is not deleted, the reverse of what the name suggests; REC_DEL gives the
// opposite answer. Without a manager NotDeleted is false, so this answers false and REC_DEL true.
void FnDELETED(TPrgData& p)
{
    SetBool(p, NotDeleted(p));
}

void FnREC_DEL(TPrgData& p)
{
    SetBool(p, !NotDeleted(p));
}

// Each test rules out one reason why no holder can be named and answers with its own marker text.
// FileInfo is asked only when all have passed and the file's status is one of the two lock
// statuses.
void FnLOCKEDUSER(TPrgData& p)
{
    const int32_t handle = FileArg(p, 1, true);
    TBtrv* manager = Services().dataManager;
    const auto answer = [&](std::string_view text) { SetAlphaResult(p, text, ResultRef(p)); };
    if (handle == 0 || manager == nullptr) return answer("*Invalid File Handle*");
    if (!manager->SlotInUse(handle)) return answer("*File not open*");
    if (manager->FileKind(handle) == 'C') return answer("*Not a Btrieve File*");
    const EngineVersionRecord version = Services().dataEngines->RecordManagerVersion();
    // Either entry is enough to refuse: a value from 1 to 7 gives the marker, while 0 or 8 lets
    // the check go on.
    for (const std::size_t entry : {std::size_t{5}, std::size_t{10}})
        if (version[entry] >= 1 && version[entry] <= 7)
            return answer("*Requires New Version of Pervasive*");
    const int32_t status = manager->GetFileStatus(handle);
    if (status != files::kStatusRecordLocked && status != files::kStatusFileLocked)
        return answer("*File Not Locked*");
    const std::string letter = UpperCase1252(ArgTrimmed(p, 2));
    answer(manager->FileInfo(handle, letter.empty() ? 0 : letter[0]));
}

// ---- The data-file helpers -------------------------------------------------------------------

void FnOPEN_FILE_NAME(TPrgData& p)
{
    const int32_t handle = ArgInt(p, 1);
    TBtrv* manager = Services().dataManager;
    if (handle == 0 || manager == nullptr) {
        SetAlphaResult(p, "Incorrect handle number ", ResultRef(p));
        return;
    }
    SetAlphaResult(p, manager->GetFileName(handle, 'F'), ResultRef(p));
}

// The handle resolved last, which is kept apart from the lastFile that EOF and BOF fall back on.
void FnLAST_FILE(TPrgData& p)
{
    SetIntResult(p, p.files.lastHandleResolved, ResultRef(p));
}

void FnGET_BUFF_NAME(TPrgData& p)
{
    TBtrv* manager = Services().dataManager;
    std::string name;
    // The lookup has to come first, with 0 as its success: GetLocField is given no handle, so what
    // it reads depends on the lookup before it. If the lookup fails, the name stays empty.
    if (manager != nullptr && manager->LookupSlotLocation(ArgInt(p, 1)) == 0)
        name = TrimTrailingBlanks(manager->dictionary().cb().GetLocField(1));
    SetAlphaResult(p, name, ResultRef(p));
}

void FnREC_PERCENTAGE(TPrgData& p)
{
    TBtrv* manager = Services().dataManager;
    SetIntResult(p, manager != nullptr ? manager->PercentPosition(ArgInt(p, 1)) : 0, ResultRef(p));
}

void FnIFDUPCB(TPrgData& p)
{
    TBtrv* manager = Services().dataManager;
    const int32_t handle = ArgInt(p, 1);
    const std::string key = UpperCase1252(ArgTrimmed(p, 2));
    SetBool(p, manager != nullptr && manager->CheckDuplicateKey(handle, key, false));
}

void FnPACK_DBF(TPrgData& p)
{
    TBtrv* manager = Services().dataManager;
    SetBool(p, manager != nullptr && manager->PackFile(ArgInt(p, 1)));
}

void FnREINDEX_DBF(TPrgData& p)
{
    TBtrv* manager = Services().dataManager;
    SetBool(p, manager != nullptr && manager->ReindexFile(ArgInt(p, 1)));
}

void FnFILE_EXISTS(TPrgData& p)
{
    const std::string name = ArgTrimmed(p, 1);
    TBtrv* manager = Services().dataManager;
    // The dictionary answers only when argument 2 asks for it, the file manager is in use and
    // there is a data-file manager; its answer is then final and the disk is not looked at. If any
    // of the three is missing, the disk decides.
    if (ArgBool(p, 2) && Settings().fileMgrInUse && manager != nullptr) {
        SetBool(p, manager->dictionary().FMgrSeek(name));
        return;
    }
    SetBool(p, FileExists(name));
}

// Pairs each name with its handler. The handlers are local to this source file, so one left out of
// the table cannot be reached from outside.
const FunctionEntry kDataFileFunctions[] = {
    {"EOF", FnEOF},
    {"BOF", FnBOF},
    {"LCKD", FnLCKD},
    {"FLERR", FnFLERR},
    {"RCN", FnRCN},
    {"TRC", FnTRC},
    {"IFNA", FnIFNA},
    {"FNUM", FnFNUM},
    {"MID_REC", FnMID_REC},
    {"RSIZE", FnRSIZE},
    {"OPEN", FnOPEN},
    {"REC_CHANGED", FnREC_CHANGED},
    {"ACTIVE", FnACTIVE},
    {"REC_LOCK", FnREC_LOCK},
    {"FILE_STORE", FnFILE_STORE},
    {"GET_KEY_NUM", FnGET_KEY_NUM},
    {"FILE_TYPE", FnFILE_TYPE},
    {"DELETED", FnDELETED},
    {"REC_DEL", FnREC_DEL},
    {"LOCKEDUSER", FnLOCKEDUSER},
    {"OPEN_FILE_NAME", FnOPEN_FILE_NAME},
    {"LAST_FILE", FnLAST_FILE},
    {"GET_BUFF_NAME", FnGET_BUFF_NAME},
    {"REC_PERCENTAGE", FnREC_PERCENTAGE},
    {"IFDUPCB", FnIFDUPCB},
    {"PACK_DBF", FnPACK_DBF},
    {"REINDEX_DBF", FnREINDEX_DBF},
    {"FILE_EXISTS", FnFILE_EXISTS},
};

}  // namespace

// The span points into a static table, so it stays valid for the whole run and the caller owns
// nothing.
std::span<const FunctionEntry> DataFileFunctions()
{
    return kDataFileFunctions;
}

}  // namespace qel
