// TBtrv, the data-file manager: the one table of open-file slots of the runtime, over the
// table engine (".DBF" tables), the record manager (".B" files) and plain text files, under
// the data dictionary. Programs reach every data file through a handle, the number of its
// slot (1..254); handle 0 means the program's current file.
//
// Files by file (each with a head comment of its own):
//   data_manager.cpp    creating and ending the manager, the record-manager call
//   open_file.cpp       OpenFile (the open statements' operands), the table open, the
//                       record-manager open with its lock retries, the FILELOC lookups,
//                       fields added to a program
//   slot_table.cpp      slots, the per-program shared-buffer table, ROPEN's borrowers,
//                       closing files and a program's files
//   handles.cpp         handles from operands, their checks
//   file_messages.cpp   ERRMSG texts, the confirmation, the lock question, file errors
//   file_queries.cpp    the small questions about an open file
//   table_services.cpp  owner names, lock holders, record-manager creation, PACK, REINDEX,
//                       record copies between tables
//   find_record.cpp     FindRecord: the mode table, the key choice, the record-manager read
//                       with its walks, finishing a failed find, the read trap
//   find_table.cpp      the same find on a table: tags, seeks, skips and its read lock
//   find_keys.cpp       keys built from program fields, from the record, from a tag
//   record_locks.cpp    locked records: retries, the lock trap and question, locking and
//                       unlocking on request, the duplicate-key check
//   lock_probe.cpp      whether another user holds the record a key finds
//   scan_start.cpp      StartScan, where record loops begin
//   save_record.cpp     SaveRecord, DeleteRecord and ClearRecord
//   text_files.cpp      text files: reads by mode letter, saves, READ and WRITE, PUT_FLD
//                       (the byte rules of lines in text_lines.cpp)
//   relations.cpp       the reads of related files (REL) after a master's read
//   record_memos.cpp    the memos of record-manager records in "WBTRVMEMO.B"
//   auto_save.cpp       the auto-save check, the snapshot of a record, the conflict check
//   transactions.cpp    one transaction over both engines, owned by a program
//
// Invariants:
//  - Everything runs on the user-interface thread; no call keeps a pointer to a slot across
//    anything that may pump messages or run program code (a wait, a box, a trap): it holds
//    the handle and looks the slot up again.
//  - Only the slot that owns a record buffer frees it, and never while another slot of the
//    same program uses it through the shared-buffer table: the buffer then passes to that slot.
//  - A program field bound to a record points into a live buffer: whenever a buffer goes,
//    the fields of the slots that used it are unbound first.
//  - Every name of a file goes through the platform's path resolver; a name that does not
//    fit (160 characters for a full name, 128 for a location) is refused, never cut.
//  - Statuses are those of file_status.h.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <span>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/program/fld_desc.h"
#include "core/program/operand.h"
#include "core/program/run_state.h"
#include "core/program/statement_layouts.h"
#include "data/dbase/table_api.h"
#include "data/manager/file_slot.h"
#include "data/manager/file_status.h"

namespace qel {
class TPrgData;
namespace dict {
class DataDictionary;
}
}  // namespace qel

namespace qel::files {

// One record of the memo file: memo number, bytes of text, segment number, time stamp
// (32-bit each), then 512 bytes of text.
inline constexpr std::size_t kMemoSegmentSize = 528;
using MemoSegment = std::array<uint8_t, kMemoSegmentSize>;

// What OpenFile opens: the file the current OPEN or OPENV names, or a dictionary table.
enum class SystemFile : uint8_t { None = 0, FileLoc = 1, ErrMsg = 2, Users = 3 };

// The longest full name and location a file may have.
inline constexpr std::size_t kMaxFullName = 160;
inline constexpr std::size_t kMaxLocation = 128;
// A program's shared-buffer table.
inline constexpr int32_t kSharedEntries = 100;
// AddFileFieldsToProgram adds at most this many fields.
inline constexpr std::size_t kMaxAddedFields = 300;

inline constexpr std::string_view kBadHandleText =
    "The handle value passed for this command or function is incorrect.";
inline constexpr std::string_view kNoFileText =
    "You have tried to access a file that has not been previously opened, or the file number "
    "value (FNUM) passed was 0.";
inline constexpr std::string_view kDupCheckText =
    "The DupCheck option was not specifiec in the OPENV command for the file specified in this "
    "IFDUPCB function.";
// The warning when a definition has no FILEKEY record to build a table's key from.
std::string MissingFileKeyText(std::string_view fdName);
inline constexpr std::string_view kEngineFailedText =
    "CodeBase failed to start.  The program will exit.";
inline constexpr std::string_view kNoSaveText =
    "You are not allowed to save records in this program.\n    You will NOT Receive any more "
    "Warnings ";
inline constexpr std::string_view kNoDeleteText =
    "You are NOT allowed to delete records in this program.\n    You will NOT Receive any more "
    "Warnings";
inline constexpr std::string_view kLogFailedText =
    "Error while creating the log file.  The transaction processing will not work properly";

// What FindRecord is asked, in the order callers give it. A condition or key operand of
// type 0 is not given.
struct FindRequest {
    int32_t handle = 0;
    char mode = 'F';        // F L N P G Z M R Y D %
    int32_t keyNumber = 0;  // 0: the program's default search key, the slot's, the last
    Operand forCondition{};
    Operand whileCondition{};
    Operand keyValues{};  // a list of program operands, one per key segment
    // The key as SetKeyBuffer or SetSeekString left it (a grid's fast search), not built.
    bool keyFromBuffer = false;
    bool keyOnly = false;
    bool noLock = false;
    bool keepRecord = false;  // NOCLR: a failed equal find keeps the record
    int32_t position = 0;     // D: the record position; %: a whole percentage
    int32_t failureLabel = -1;  // a label jumped to on failure; -1 none; -2 none, no retries
    // Records (by position) the find steps past unseen, untested: those a loop has already
    // taken and moved ahead of itself by changing their key.
    const std::unordered_set<int32_t>* passOver = nullptr;
};

// A failure label that also asks for no lock retries (the no-wait lock of LCKD).
inline constexpr int32_t kNoRetries = -2;
// The status of a find the table engine could not even start (no table, no such tag).
inline constexpr int32_t kStatusTableSetup = -99;

// What StartScan is asked.
struct ScanRequest {
    int32_t handle = 0;
    int32_t keyNumber = 0;
    Operand keyValues{};
    char order = 'A';  // A all, F first n, N next n, R rest; 0 no order at all
    int32_t count = 0;
    Operand forCondition{};
    Operand whileCondition{};
    bool keyOnly = false;
    bool exact = false;
    bool backwards = false;
    bool noLock = false;
    bool redisplay = false;
};

// What READ and WRITE move between a text file and memory.
struct RawTransfer {
    int32_t handle = 0;
    int32_t position = 0;      // 1-based; 0: where the file stands
    int32_t count = 0;         // 0: the record length
    VAddr target = kNil;       // a field or memory area; nil: the slot's record buffer
    uint32_t targetSize = 0;   // bytes of the target (not read for the record buffer)
    int32_t offset = 0;        // 1-based in the target; 0: its start
};

// Where READ and WRITE keep their operands.
using RawOperands = RawTransferRecord;

// What AllocSlot fills a new slot with.
struct SlotRequest {
    char kind = 'B';
    std::string path;
    std::string baseName;
    int32_t recordLength = 0;
    char openMode = 'N';
    VAddr givenBuffer = kNil;  // a buffer of the program's own (BUFF), used unchanged
    bool programOpen = true;   // false: a dictionary table, which gets no buffer
    int32_t textHandle = -1;
    std::array<uint8_t, kAutoSaveSize> autoSave{};
    std::string fdName;
};

class TBtrv {
public:
    TBtrv(Code4 context, dict::DataDictionary& dictionary);
    // Closes every slot (forced) and leaves the engines as it found them.
    ~TBtrv();
    TBtrv(const TBtrv&) = delete;
    TBtrv& operator=(const TBtrv&) = delete;

    // The table engine's start settings and, with CBTransProcActive, its log "QELPRO.LOG"
    // in the runtime's folder. False (after the box that says so) when the engine cannot
    // start: the runtime then does not start.
    bool Create();

    dict::DataDictionary& dictionary() { return dictionary_; }
    Code4 context() const { return context_; }

    // ---- Statuses ----
    int32_t LastStatus() const { return lastStatus_; }
    void SetLastStatus(int32_t status) { lastStatus_ = status; }
    const std::array<uint8_t, rm::kStatBufferSize>& StatBuffer() const { return stat_; }

    // ---- Slots (slot_table.cpp) ----
    // The slot of a handle in use; nullptr for any other number.
    TFileControl* Slot(int32_t handle);
    // True for a handle in use; otherwise the fatal error of BadHandleError.
    bool ValidHandle(int32_t handle);
    static void BadHandleError();
    // The first free slot filled from the request; 0 when every slot is in use.
    int32_t AllocSlot(const SlotRequest& request);
    void FreeSlot(int32_t handle);
    // The program freed this storage: a record buffer it gave that lies there is let go.
    void StorageReleased(const AddressSpace::Block& block);
    // The slot joins the program's shared-buffer entry of its FD name: always true.
    bool ShareProgramBuffer(TPrgData& program, int32_t handle, VAddr buffer);
    // Pops the newest borrower of a slot (its owner state goes back).
    void RestoreSharedOwner(TPrgData& program, int32_t handle);
    // ROPEN: the current program takes over a file its caller opened.
    bool ReopenForProgram(int32_t handle, char autoSaveType, uint32_t autoSaveRef,
                          bool addFields);
    void CloseFile(int32_t handle, bool forced, bool deleteFile);
    // The program's own files, and those it borrowed, as it ends; the answer as
    // RollbackProgramTransaction's, for the program's end to show.
    std::string CloseProgramFiles(TPrgData& program);
    // The program's Btrieve client identifier.
    static ClientId ProgramClient(const TPrgData& program);

    // ---- Opening (open_file.cpp) ----
    // One of kOpen*; `handle` is the new slot on kOpenDone.
    int32_t OpenFile(int32_t& handle, SystemFile system = SystemFile::None);
    bool OpenCodeBaseFile(const std::string& path, const std::string& fdName, char mode,
                          int32_t& handle, bool addFields, bool protectedOpen);
    // The FILELOC record of a file name and extension: 0 when found.
    int LookupLocation(std::string_view fileName, std::string_view extension);
    int LookupSlotLocation(int32_t handle);
    // Adds the fields of the slot's FD definition to the current program. The answer is the
    // box of a refused field ("" when none was), for the open to show once it is whole.
    [[nodiscard]] std::string AddFileFieldsToProgram(int32_t handle, bool codeBase);
    // SETCBACTIVE: the current program's fields of the slot's FD see this table.
    void RebindCodeBaseFields(int32_t handle);
    // How a lock retry waits: messages keep flowing, and it never waits longer than asked.
    void SetRetryWait(std::function<void(std::chrono::milliseconds)> wait);

    // ---- Handles (handles.cpp) ----
    // A handle value (FNUM, ROPEN's handle): an "N" literal is the handle itself.
    int32_t HandleFromOperand(std::size_t offset, bool setCurrent);
    // A file operand as the compiler writes a statement's file: an "N" literal is the
    // program's shared-buffer entry of the file's name (handles.cpp says how it is read).
    int32_t FileFromOperand(std::size_t offset, bool setCurrent);
    int32_t ResolveFileOperand(Operand op, bool setCurrent, bool quiet);
    int32_t ResolveHandle(char operandType, uint32_t reference, bool setCurrent, bool quiet);
    // The active handle of the slot's shared-buffer entry when it has one, else the handle.
    int32_t EffectiveHandle(int32_t handle);

    // ---- Messages (file_messages.cpp) ----
    bool GetErrorMessage(TFldDesc& desc, std::size_t operandOffset, int defaultNumber,
                         std::string& text);
    bool SeekErrMsg(int number);
    static std::string InsertName(std::string_view text, std::string_view name);
    // IDOK or IDCANCEL.
    int ConfirmBox(std::string_view name, int32_t handle, int messageNumber,
                   std::string_view caption);
    void ReportFileError(int32_t failureLabel, int32_t handle, int messageNumber,
                         int32_t status);
    // The question after the lock retries (ERRMSG 266, or 265 shown only when the lock
    // trap is set to ignore): true to try again.
    bool AskLockRetry(std::string_view fileName, int trapNumber);

    // ---- Finding and reading (find_record.cpp, find_table.cpp, find_keys.cpp) ----
    // The one way a record is found and read. The outcome is the last status and the
    // slot's status and flags: 0 found, 9 not found or at an end, 84/85 locked.
    void FindRecord(const FindRequest& request);
    // The answer of the last key-only find: another record holds the key.
    bool KeyOnlyResult() const { return keyOnlyResult_; }
    // The record-manager key of the slot's key from program values; false when the key
    // cannot be built (no FILEKEY record, a segment field missing from FILEDICT).
    bool BuildKeyFromFields(int32_t handle, int32_t keyNumber, Operand keyValues);
    // The slot's key from its own record: key bytes, or a table's tag value.
    void BuildKeyFromRecord(int32_t handle);
    // A table's seek string from program values in index form; false when it cannot be
    // built.
    bool BuildSeekString(int32_t handle, int32_t keyNumber, Operand keyValues);
    // The tag's key on the table's current record.
    static std::string EvalTagKey(Tag4 tag);
    // The fast search of grids and list windows: a raw key, or a table's seek text.
    void SetKeyBuffer(int32_t handle, std::string_view value);
    void SetSeekString(int32_t handle, int32_t keyNumber, std::string_view text);
    void ClearBofFlag(int32_t handle);
    // Record loops (SCAN, DALL, REPL ...) start here: true when the start record was found.
    bool StartScan(const ScanRequest& request);
    // The current record's value of the slot's key as the record buffer holds it (key
    // bytes, or a table's tag value); empty in physical order.
    std::string CurrentKey(int32_t handle);
    // The position of the record after the current one in the slot's key order as the file
    // holds the current record, not as its buffer may have changed it, passing over
    // `passOver`; 0 when none follows. The slot stays on its record, its buffer untouched.
    int32_t FollowingPosition(int32_t handle, const std::unordered_set<int32_t>& passOver);

    // ---- Record locks (record_locks.cpp) ----
    // Locks (or with `lock` false releases) the current record on request, in mode O.
    bool LockCurrentRecord(int32_t handle, bool lock);
    void UnlockRecord(int32_t handle);
    // ULKALL: every slot the current program owns (every slot without a program).
    void UnlockAll();
    // IFDUPCB: another record of the table holds the current record's value of that key.
    bool CheckDuplicateKey(int32_t handle, std::string_view keyName, bool lock);
    // LCKD on a record-manager file: another user holds the record that key `keyNumber`
    // built from the current record finds (lock_probe.cpp). The slot is left as it was.
    bool KeyRecordLockedByOther(int32_t handle, int32_t keyNumber);

    // ---- Saving, deleting, clearing (save_record.cpp) ----
    // An update when a record is current, else an insert. Without `keep` the record is
    // cleared after the save; with it the record stays current, and `release` gives up
    // its lock instead of holding it (mode R re-reads it under a lock). False when nothing
    // was written: the engine's status is the manager's and the slot's.
    bool SaveRecord(int32_t handle, bool keep, bool release);
    // The current record: false (after the warning) when there is none or the engine
    // refused.
    bool DeleteRecord(int32_t handle);
    // Leaves no record current and no lock held; a table starts a new append. Without
    // `keepContents` the buffer is emptied and the compare copy taken.
    void ClearRecord(int32_t handle, bool keepContents, bool noAutoSave);
    // Set while a save reads its record again, so that no auto-save runs inside it.
    bool SaveRereadActive() const { return saveReread_; }

    // ---- Transactions (transactions.cpp) ----
    // One transaction covers every file written until its end, tables and record-manager
    // files alike; the current program owns it and only one is open at a time. Each call
    // answers 0 or the status that failed, which is also the last status: a begin while one
    // is open or a commit or rollback without one answers table::kErrTran, and a commit that
    // failed has rolled everything back. Commit and rollback release the locks of the owning
    // program only.
    int32_t BeginTransaction();
    int32_t CommitTransaction();
    int32_t RollbackTransaction();
    // Whether the current program has the transaction open.
    bool InTransaction() const;
    // A program's end: its open transaction is rolled back. Shows nothing: the answer is the
    // warning a failed rollback leaves ("" otherwise), for the end to show once it is over.
    std::string RollbackProgramTransaction(TPrgData& program);

    // ---- Auto-save and the conflict check (auto_save.cpp) ----
    // With the slot's UPDATE expression: a changed record is saved (and cleared) when the
    // expression is true; otherwise (and with no expression) a table forgets its change, so
    // leaving the record writes nothing. Finds, clears and closes run it first.
    void AutoSaveCheck(int32_t handle);
    // A table's unsaved change stays in its buffer but is no longer pending: no move,
    // unlock, commit, pack or close of the engine writes it, only a save. Every such call
    // on a program's table runs this first.
    static void DropPendingWrite(const TFileControl& slot);
    // The record as it stands becomes the one later changes are measured against (the
    // compare copy, and with the save conflict check the image a write is checked by).
    void SnapshotRecord(int32_t handle);
    // Whether the record's bytes differ from the compare copy, or a memo was changed.
    bool RecordChanged(int32_t handle);

    // ---- Memos of record-manager records (record_memos.cpp) ----
    // Only while [FileManager] UseBtrvMemos is on. The memo file is opened at the first
    // use; one that cannot be opened warns and turns the memos off until the runtime ends.
    bool OpenMemoFile();
    void CloseMemoFile();
    // A program's own open of the memo file goes with the program.
    void CloseMemoOpen(const ClientId& client);
    // The memo's text: its spec's when it has one, else the text its reference names.
    std::string ReadMemo(const TFldDesc& field);
    // Sets up the memo of a memo field in the slot its descriptor names: the index of its
    // spec (also put in the program's field entry), nullopt when the slot cannot have one.
    std::optional<int32_t> AddMemoField(const TFldDesc& field);
    void SetMemoText(int32_t handle, int32_t index, std::string_view text);
    // Forgets the slot's memo texts; every field entry that held an index gets -1.
    void ClearMemos(int32_t handle);
    // The next memo number (the first ever is 2); 0 after the warning when none can be had.
    int32_t NextMemoNumber();
    // Reads segment `segment` of memo `number`; true only when it exists with `stamp`.
    bool GetMemoSegment(int32_t number, int32_t segment, int32_t stamp, bool lock,
                        MemoSegment& record);
    // Writes the segment (an update of the one read with a lock, or an insert) and zeroes it.
    bool PutMemoSegment(MemoSegment& record, bool update);
    // Deletes the segment read last with a lock.
    bool DeleteMemoSegment();

    // ---- Related files (relations.cpp) ----
    // After a record of `master` was read: each child related to it by REL reads the record
    // whose key the master's fields give, or is cleared when there is none.
    void RunRelations(TPrgData& program, int32_t master);
    void ReadRelatedChild(TPrgData& program, const RecordRelation& relation);
    // The program no longer has `handle`: its relations as master or child go, since the
    // handle may name another file once it is reused.
    static void ForgetRelations(TPrgData& program, int32_t handle);

    // ---- Text files (text_files.cpp) ----
    // A text file's record by mode letter D (at the 1-based `position`), F, L, N or P: the
    // status, 9 past either end; any other letter is fatal (404).
    int32_t ReadTextRecord(int32_t handle, char mode, int32_t position);
    // READ (`read`) or WRITE of raw bytes at the file's position: 0 when every byte moved,
    // 9 when fewer did, 1 on an error; 125 (after its warning) for a file that is not text.
    int32_t RawReadWrite(const RawTransfer& transfer, bool read);
    // The same from the statement's operands (RawOperands) in the current program.
    int32_t RawReadWrite(bool read);
    // PUT_FLD: appends the value to the delimited record being built in the slot's buffer,
    // after a comma unless it is the record's first, an alpha value in double quotes, any
    // other as its display text (at most 30 characters). False, writing nothing, when it
    // does not fit in the room left.
    bool PutDelimitedField(int32_t handle, const TFldDesc& value);

    // ---- Queries (file_queries.cpp) ----
    // The same as SnapshotRecord.
    void TakeCompareCopy(int32_t handle) { SnapshotRecord(handle); }
    bool FileState(int state, int32_t handle);
    char FileKind(int32_t handle);
    VAddr RecordBuffer(int32_t handle);
    int32_t RecordWidth(int32_t handle);
    int32_t BufferTableIndex(int32_t handle);
    int32_t RecordPosition(int32_t handle);
    int32_t PercentPosition(int32_t handle);
    int32_t RecordCount(int32_t handle);
    std::string GetFileName(int32_t handle, char mode);
    int32_t GetFileStatus(int32_t handle);
    void SetFileStatus(int32_t handle, int32_t status);
    bool SlotInUse(int32_t handle);
    bool CodeBaseChanged(int32_t handle);
    Data4 CodeBaseHandle(int32_t handle);
    bool IsNotDeleted(int32_t handle);
    static bool LegacySaveCheck() { return true; }
    static bool LegacyRedisplayCheck() { return true; }
    static void RecordEdited(int32_t, bool) { }

    // ---- Table services (table_services.cpp) ----
    // OWNER, reading its own operands.
    void SetOwner();
    // LOCKEDUSER: mode 0, N name; I address; B both.
    std::string FileInfo(int32_t handle, char mode);
    void CreateBtrieveFile(const std::string& path, const uint8_t* spec, uint32_t specLength,
                           bool confirm);
    bool PackFile(int32_t handle);
    bool ReindexFile(int32_t handle);
    bool CopyCodeBaseRecord(int32_t targetHandle, int32_t sourceHandle);

    // ---- The record manager as the slots call it ----
    int16_t BtrieveCall(uint16_t operation, TFileControl& slot, void* data, uint32_t& length,
                        int8_t keyNumber);
    // Whether the record manager can be had; warns once per attempt when it cannot.
    bool LoadBtrieve();

private:
    // One changed memo of a save: the reference the record had and the memo that replaces it.
    struct MemoSave {
        std::size_t spec = 0;
        std::array<uint8_t, kMemoReferenceWidth> before{};
        int32_t number = 0;
        int32_t stamp = 0;
    };
    enum class MemoFileState : uint8_t { NotTried, Open, Unavailable };
    // Writes each changed memo of the slot under a new number and puts its new reference
    // into the record. False, with the memo file's status and nothing left written, when
    // one could not be written.
    bool SaveMemos(int32_t handle, std::vector<MemoSave>& saved);
    // After the record write: a written update deletes the memos it replaced; a failed
    // write deletes the new ones and gives the record its old references back.
    void FinishMemos(int32_t handle, std::vector<MemoSave>& saved, bool written, bool update);
    int32_t WriteMemo(std::string_view text, int32_t& stamp);
    void DeleteMemo(int32_t number, int32_t stamp);
    std::string ReadMemoReference(std::span<const uint8_t> reference);
    int16_t MemoCall(uint16_t operation, void* data, uint32_t& length, uint8_t* key);
    int16_t OpenMemoBlock(const ClientId& client,
                          std::array<uint8_t, rm::kPositionBlockSize>& block);
    // With the save conflict check on, before an update: 0 when the file still holds the
    // record as it was read (a lock taken for the check is reported in `tookLock`).
    int32_t CheckForConflict(int32_t handle, bool& tookLock);
    // The check as a save runs it: false (status set, lock trap raised) when the save must
    // not write.
    bool ConflictFree(int32_t handle, bool& tookLock);
    void EndConflictLock(int32_t handle, bool tookLock);

    struct OpenRequest;
    int32_t Resolved(TPrgData& program, int32_t handle, bool setCurrent, bool quiet);
    int32_t OwnFileNamed(const TPrgData& program, std::string_view name, std::size_t width);
    struct FindState;
    void FindTable(FindState& f);
    int32_t BtrieveRead(FindState& f, uint16_t operation);
    int32_t Walk(FindState& f);
    // The WHILE and FOR walk over `step`, which reads the next record: 0 when it stops on
    // a record, 9 when WHILE ends it or the records run out.
    int32_t WalkWith(FindState& f, const std::function<int32_t()>& step);
    // Whether the walk stands on a record it is asked to pass over.
    bool PassedOver(const FindState& f);
    int32_t FollowingTablePosition(int32_t handle, const std::unordered_set<int32_t>& passOver);
    void FinishFailedFind(FindState& f, int32_t status);
    void AfterRead(FindState& f);
    bool KeyOnlyBtrieve(FindState& f, uint16_t operation);
    // After a read answered 84 or 85: the lock trap, the retries (`retry` reads again and
    // answers the new status) and the question. The status the find ends with.
    int32_t HandleLockedRecord(FindState& f, int32_t status, const std::function<int32_t()>& retry);
    // After a round of tries that failed: true to try another round.
    bool LockRetriesRenewed(FindState& f);
    bool TableReadLock(FindState& f);
    bool SaveTableRecord(int32_t handle, bool keep, bool release);
    void ClearTableRecord(int32_t handle);
    bool SaveTextRecord(int32_t handle, bool keep);
    void Wait(std::chrono::milliseconds delay);
    int32_t OpenProgramFile(int32_t& handle, SystemFile system);
    int32_t OpenTextFile(OpenRequest& r, int32_t& handle);
    bool OpenTable(const std::string& path, const std::string& fdName, char mode,
                   int32_t& handle, bool addFields, bool protectedOpen, int32_t& result);
    int32_t OpenBtrieveFile(OpenRequest& r, int32_t& handle);
    int16_t OpenBtrieveWithRetries(OpenRequest& r, TFileControl& probe);
    int32_t FinishOpen(OpenRequest& r, SlotRequest& s, int32_t& handle,
                       const TFileControl* probe);
    bool TableAlone(int32_t handle);
    void CloseFileFor(TPrgData* program, int32_t handle, bool forced, bool deleteFile);
    void ReleaseSharedEntry(TPrgData* program, int32_t handle);
    // Binds the program's fields into the slot's record; a warning about fields that do not
    // fit waits in bindWarning_ (a refused added field's in addFieldsWarning_) for
    // ShowBindWarning, once the slot is whole.
    void BindProgramFields(TPrgData& program, int32_t handle);
    void ShowBindWarning();
    void ForgetBindWarnings();
    // Ends the open transaction by commit or rollback, for its owner.
    int32_t EndTransaction(bool commit);

    Code4 context_;
    dict::DataDictionary& dictionary_;
    std::array<TFileControl, kSlotCount + 1> slots_{};  // index 0 unused
    int32_t givenBuffers_ = 0;  // slots in use whose record buffer the program gave
    int32_t lastStatus_ = 0;
    std::string bindWarning_;       // the first binding's warning not shown yet
    std::string addFieldsWarning_;  // the refused added field's box not shown yet
    std::array<uint8_t, rm::kStatBufferSize> stat_{};
    std::array<uint8_t, rm::kPositionBlockSize> sparePositionBlock_{};
    std::function<void(std::chrono::milliseconds)> retryWait_;
    bool logOpen_ = false;
    TPrgData* tranProgram_ = nullptr;  // whose transaction is open; its end rolls it back
    ClientId tranClient_{};
    bool keyOnlyResult_ = false;
    bool saveReread_ = false;
    // The masters whose relations are being read, so that a cycle of relations ends.
    std::vector<int32_t> relating_;
    MemoFileState memoState_ = MemoFileState::NotTried;
    std::string memoPath_;
    std::map<ClientId, std::array<uint8_t, rm::kPositionBlockSize>> memoOpens_;
    // While a save writes or takes back its memos: the client of the slot the record goes
    // through, so that a memo always falls in the same transaction as its record.
    std::optional<ClientId> memoWriter_;
    int16_t memoStatus_ = 0;
};

// The system client identifier (dictionary tables and system opens).
const ClientId& SystemClient();

// A wait that ends after `duration`, repainting the windows meanwhile and delivering nothing
// else, so that no program code runs inside the file statement that waits.
void PaintingWait(std::chrono::milliseconds duration);
// What both engines run between the tries of a wait for another runtime's write to a file
// (empty: they sleep).
void SetEngineWaits(std::function<void(std::chrono::milliseconds)> wait);

// The full name of `name` in a location as OPEN takes it (a FILELOC location, an open's
// folder or PATH): a blank location is the data folder, a relative one lies in it, and a
// location without its trailing backslash gets one. Every opener and creator builds its
// name here, so a file is made where OPEN finds it.
std::string FileAtLocation(std::string_view location, std::string_view name);

}  // namespace qel::files
