// Where statements keep their operands: the byte offsets inside a statement's operand record
// (its spec bytes) that the compiler writes, the statement handlers read and the accelerator
// decodes once. The option lists of the language tables (core/program/language_tables_data.cpp)
// write through these same names, so a list and its handler cannot disagree. This header holds
// the core's statements and the data files'; the character screen's, printing's and designed
// forms' are beside it, in screen_layouts.h, print_layouts.h and form_layouts.h.
//
// A record is named after its statement (`ClockRecord` for CLOCK), or after the family of
// statements that share it, and its offsets after what the value is (`kTitle`, not `kTtl`).
// A new statement's record goes in the header of its subsystem; its option list names every
// offset and its keyword row the record's kSize, and its handler reads through the same names
// (tests/core/source_conventions_test.cpp fails on an offset written as a number, and on a
// row whose size and offsets name different records).
//
// Stored programs carry these records, so no offset ever moves. Invariants:
//  - An offset names the first byte of its value: a 5-byte operand, a 4-byte label number or
//    code position, or a 1-byte letter, as the option kind that writes it stores it.
//  - kSize is the record's length in the keyword table; every value lies inside it, and no
//    two values share a byte unless they are alternatives written at one offset (the
//    language-table tests check every option list against its length and its neighbours).
//  - A statement that opens a structure keeps at offset 0 the cell that its structure's end
//    fills in (the compiler relies on it; checked below).
// A record that an option list writes is checked against its list by the language-table
// tests (tests/core/language_tables_test.cpp); the structure statements' records, which the
// compiler writes by hand, by the static_asserts at the end of this header. A subsystem's
// header holds only records that option lists write, so it needs none of its own.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/program/operand.h"

namespace qel {

// ---- Shared shapes ------------------------------------------------------------------------

// Statements whose one operand is the value right after the keyword (GOTO's label, RET's
// value, the field of INC, the list of PUSHF, ...). The record is kSize bytes, GOTO's and
// GOSUB's only their label's number; SAVES3 and REDSP3 (6 bytes) and EDIT_RTM, WAIT and
// RANDOMIZE (20) keep the longer records stored programs give them.
struct LeadingRecord {
    static constexpr uint16_t kValue = 0;
    static constexpr uint16_t kSize = kOperandSize;
    static constexpr uint16_t kLabelSize = 4;
    static constexpr uint16_t kSaves3Size = 6;
    static constexpr uint16_t kWideSize = 20;
};

// FORCE, GRAY, KBDUP and PRTALL: "Y" (ON) or "N" (OFF); CLSO and FORCE3 write theirs right
// after the keyword.
struct OnOffRecord {
    static constexpr uint16_t kOn = 0;
    static constexpr uint16_t kSize = 1;
};

// UP, JUST, TRIM, CO, DATE and TIME: a field, then the letter that says what to do with it.
struct FieldActionRecord {
    static constexpr uint16_t kField = 0;
    static constexpr uint16_t kAction = 5;
    static constexpr uint16_t kSize = 6;
};

// ---- Jumps, branches and loops ------------------------------------------------------------

// The jump to a code position: ABSDJMP, and the jump of "{" to the end of its block. A loop
// jump of a stored program may be a byte longer, with "N" at kSkipsFor: a step back from an
// entry then passes over the FOR it meets next.
struct JumpRecord {
    static constexpr uint16_t kTarget = 0;
    static constexpr uint16_t kSize = 4;
    static constexpr uint16_t kSkipsFor = kSize;
};

// The jump through a cell of the spec code, which the structure's end fills in later: ELSE,
// EXIT and ABSJMP. The cell holds the code position.
struct JumpThroughRecord {
    static constexpr uint16_t kCell = 0;
    static constexpr uint16_t kSize = 4;
};

// A jump and a condition: WHILE (taken when the condition fails), LOOP_IF and EXIT_IF with
// their FOR and SCAN forms (taken when it holds; EXIT_IF's jump is a cell, as ELSE's).
struct WhileRecord {
    static constexpr uint16_t kJump = 0;
    static constexpr uint16_t kCondition = 4;
    static constexpr uint16_t kSize = 9;
};
static_assert(WhileRecord::kJump == JumpThroughRecord::kCell, "EXIT_IF jumps as ELSE does");

// IF, ELSE_IF, IFDUP and IFNA. The jump is where a false test goes; the end cell is where the
// structure's ELSE and ENDIF jump through. IFDUP keeps its key and IFNA its file in place of
// the condition. The kind says what a true test does: D and T go on, G and S go to or call
// the label, R goes back to the re-entry point, E returns.
struct IfRecord {
    static constexpr uint16_t kJump = 0;
    static constexpr uint16_t kEndCell = 6;
    static constexpr uint16_t kCondition = 10;
    static constexpr uint16_t kKind = 15;
    static constexpr uint16_t kLabel = 16;
    static constexpr uint16_t kSize = 20;
};

// FOR, and NEXT, which carries a copy of its FOR's record. The jump leaves the loop.
struct ForRecord {
    static constexpr uint16_t kJump = 0;
    static constexpr uint16_t kLimit = 4;
    static constexpr uint16_t kStep = 9;
    static constexpr uint16_t kCounter = 14;
    static constexpr uint16_t kInit = 20;
    static constexpr uint16_t kSize = 25;
};

struct SelectRecord {
    static constexpr uint16_t kValue = 0;
    static constexpr uint16_t kSize = 5;
};

// A CASE's value is a literal whole number, carried as the reference of an N operand. The
// jump goes to the next CASE; the end cell is where the SELECT's branches jump through.
struct CaseRecord {
    static constexpr uint16_t kJump = 0;
    static constexpr uint16_t kEndCell = 6;
    static constexpr uint16_t kValue = 11;
    static constexpr uint16_t kSize = 20;
};

// ON value GOTO|GOSUB labels: the kind is '1' (GOTO) or '2' (GOSUB), then the count and that
// many label numbers; the record is as long as its labels.
struct OnRecord {
    static constexpr uint16_t kValue = 0;
    static constexpr uint16_t kKind = 5;
    static constexpr uint16_t kCount = 6;
    static constexpr uint16_t kLabels = 7;
    static constexpr uint16_t kLabelSize = 4;
};

// FUNC and CMD (their own label and their parameter list) and the call of a user command
// (the label called and the argument list).
struct RoutineRecord {
    static constexpr uint16_t kLabel = 0;
    static constexpr uint16_t kList = 4;
    static constexpr uint16_t kSize = 9;
};

struct GetlblRecord {
    static constexpr uint16_t kLabel = 0;
    static constexpr uint16_t kField = 4;
    static constexpr uint16_t kSize = 9;
};

// ---- Traps and the stack ------------------------------------------------------------------

// TRAP: the trap list, then the action letter with a GOTO's or GOSUB's label right after it.
struct TrapRecord {
    static constexpr uint16_t kTraps = 0;
    static constexpr uint16_t kAction = 5;
    static constexpr uint16_t kLabel = 6;
    static constexpr uint16_t kSize = 10;
};
static_assert(TrapRecord::kLabel == TrapRecord::kAction + 1, "an action's label follows it");

// XTRAP: S(ave), R(estore) or C(hange), the field to save to or restore from, and what SAVE
// and CHG do to the traps afterwards.
struct XtrapRecord {
    static constexpr uint16_t kAction = 0;
    static constexpr uint16_t kField = 1;
    static constexpr uint16_t kReset = 6;
    static constexpr uint16_t kSize = 7;
};

struct PopsRecord {
    static constexpr uint16_t kQuiet = 0;
    static constexpr uint16_t kSize = 1;
};

// ---- Assignment, texts and fields -----------------------------------------------------------

// "=", "->" and the compiler's own assignment.
struct AssignRecord {
    static constexpr uint16_t kTarget = 0;
    static constexpr uint16_t kValue = 5;
    static constexpr uint16_t kSize = 10;
};

struct SortaRecord {
    static constexpr uint16_t kKey = 0;
    static constexpr uint16_t kCount = 5;
    static constexpr uint16_t kArrays = 10;
    static constexpr uint16_t kCounter = 15;
    static constexpr uint16_t kOrder = 20;
    static constexpr uint16_t kSize = 21;
};

struct FillRecord {
    static constexpr uint16_t kField = 0;
    static constexpr uint16_t kChar = 5;
    static constexpr uint16_t kCount = 10;
    static constexpr uint16_t kMode = 15;
    static constexpr uint16_t kSize = 16;
};

struct UpdtaRecord {
    static constexpr uint16_t kArrays = 0;
    static constexpr uint16_t kAction = 5;
    static constexpr uint16_t kCount = 6;
    static constexpr uint16_t kValue = 11;
    static constexpr uint16_t kSize = 20;
};

// Each side is a field, or an offset into the extra memory area its area operand names.
struct XferRecord {
    static constexpr uint16_t kFrom = 0;
    static constexpr uint16_t kTo = 5;
    static constexpr uint16_t kCount = 10;
    static constexpr uint16_t kFromArea = 15;
    static constexpr uint16_t kToArea = 20;
    static constexpr uint16_t kRecord = 25;
    static constexpr uint16_t kSize = 26;
};

struct MidRecord {
    static constexpr uint16_t kField = 0;
    static constexpr uint16_t kStart = 5;
    static constexpr uint16_t kLength = 10;
    static constexpr uint16_t kFrom = 15;
    static constexpr uint16_t kNoShift = 20;
    static constexpr uint16_t kArea = 21;
    static constexpr uint16_t kSize = 26;
};

struct InsertRecord {
    static constexpr uint16_t kField = 0;
    static constexpr uint16_t kArguments = 5;
    static constexpr uint16_t kSize = 10;
};

struct DelcRecord {
    static constexpr uint16_t kField = 0;
    static constexpr uint16_t kStart = 5;
    static constexpr uint16_t kCount = 10;
    static constexpr uint16_t kArea = 15;
    static constexpr uint16_t kSize = 20;
};

// ADD: a new field by name, in storage of its own or placed in a file's record buffer.
struct AddRecord {
    static constexpr uint16_t kName = 0;
    static constexpr uint16_t kType = 5;
    static constexpr uint16_t kLength = 10;
    static constexpr uint16_t kDecimals = 15;
    static constexpr uint16_t kUpper = 20;
    static constexpr uint16_t kFile = 30;
    static constexpr uint16_t kOffset = 35;
    static constexpr uint16_t kPointer = 40;
    static constexpr uint16_t kOccurs = 45;
    static constexpr uint16_t kBinding = 50;
    static constexpr uint16_t kSize = 55;
};

struct AllocRecord {
    static constexpr uint16_t kField = 0;
    static constexpr uint16_t kType = 5;
    static constexpr uint16_t kLength = 10;
    static constexpr uint16_t kDecimals = 15;
    static constexpr uint16_t kOccurs = 20;
    static constexpr uint16_t kUpper = 25;
    static constexpr uint16_t kSize = 35;
};

// REDEF: a field's new shape, placed in a file's record buffer or over another field.
struct RedefRecord {
    static constexpr uint16_t kField = 0;
    static constexpr uint16_t kType = 5;
    static constexpr uint16_t kLength = 10;
    static constexpr uint16_t kDecimals = 15;
    static constexpr uint16_t kFile = 20;
    static constexpr uint16_t kOffset = 25;
    static constexpr uint16_t kBinding = 30;
    static constexpr uint16_t kOver = 40;
    static constexpr uint16_t kUpper = 45;
    static constexpr uint16_t kSize = 50;
};

// ---- Programs and the runtime ---------------------------------------------------------------

struct ChainRecord {
    static constexpr uint16_t kProgram = 0;
    static constexpr uint16_t kWith = 11;
    static constexpr uint16_t kNoBaseWindow = 16;
    static constexpr uint16_t kNewRuntime = 17;
    static constexpr uint16_t kNoDelete = 18;
    static constexpr uint16_t kNoSave = 19;
    static constexpr uint16_t kSize = 21;
};

struct ExecRecord {
    static constexpr uint16_t kFile = 0;
    static constexpr uint16_t kParameters = 5;
    static constexpr uint16_t kWait = 10;
    static constexpr uint16_t kSize = 15;
};

// ---- Screen formats -----------------------------------------------------------------------

// MOUNT and REMOUNT: the format's reference, written once the formats are built (offset 0 is
// not used), then MOUNT's TYPE and PTO letters, the PFN text and the SAVE_TO field.
struct MountRecord {
    static constexpr uint16_t kFormat = 1;
    static constexpr uint16_t kType = 5;
    static constexpr uint16_t kDestination = 6;
    static constexpr uint16_t kFileName = 7;
    static constexpr uint16_t kSaveTo = 12;
    static constexpr uint16_t kSize = 17;
    static constexpr uint16_t kRemountSize = 5;
};

// SAVES and REDSP: the field that holds the window number, and REDSP's SCO (only flag the
// window closed).
struct ScreenSaveRecord {
    static constexpr uint16_t kField = 0;
    static constexpr uint16_t kCloseOnly = 5;
    static constexpr uint16_t kSize = 6;
};

// FORMAT: the field, RECV's field, the "Y" bytes of the thousands separator and currency
// sign, the NEG letter, OFF, PICT and NOZERO.
struct FormatRecord {
    static constexpr uint16_t kField = 0;
    static constexpr uint16_t kReceiver = 5;
    static constexpr uint16_t kThousands = 10;
    static constexpr uint16_t kCurrency = 11;
    static constexpr uint16_t kNegative = 12;
    static constexpr uint16_t kOff = 13;
    static constexpr uint16_t kPicture = 14;
    static constexpr uint16_t kNoZero = 19;
    static constexpr uint16_t kSize = 20;
};

struct RapRecord {
    static constexpr uint16_t kProgram = 0;
    static constexpr uint16_t kSlot = 5;
    static constexpr uint16_t kWith = 11;
    static constexpr uint16_t kSize = 21;
};

// TRACE: S(tart), W(rite) or X (stop), with START's file name or WRITE's text right after it.
struct TraceRecord {
    static constexpr uint16_t kAction = 0;
    static constexpr uint16_t kText = 1;
    static constexpr uint16_t kAppend = 10;
    static constexpr uint16_t kSize = 11;
};
static_assert(TraceRecord::kText == TraceRecord::kAction + 1, "an action's text follows it");

struct SoundRecord {
    static constexpr uint16_t kField = 0;
    static constexpr uint16_t kBeat = 5;
    static constexpr uint16_t kNumber = 10;
    static constexpr uint16_t kFile = 15;
    static constexpr uint16_t kSize = 20;
};

// CURSOR: the shape (SIZE, a pair of operands), then three Y/N bytes.
struct CursorRecord {
    static constexpr uint16_t kShape = 0;
    static constexpr uint16_t kOn = 10;
    static constexpr uint16_t kWait = 11;
    static constexpr uint16_t kDefault = 12;
    static constexpr uint16_t kSize = 13;
};

struct WrapRecord {
    static constexpr uint16_t kField = 0;
    static constexpr uint16_t kColumns = 5;
    static constexpr uint16_t kLines = 10;
    static constexpr uint16_t kSize = 15;
};

// ---- Data files -----------------------------------------------------------------------------

// OPEN and OPENV, which go through one open routine: OPEN's record says "plain table" and "no
// added fields" where OPENV keeps those choices.
struct OpenRecord {
    static constexpr uint16_t kName = 0;
    static constexpr uint16_t kExtension = 5;
    static constexpr uint16_t kLock = 10;
    static constexpr uint16_t kErrorLabel = 11;
    static constexpr uint16_t kOwner = 15;
    static constexpr uint16_t kPath = 20;
    static constexpr uint16_t kFd = 25;
    static constexpr uint16_t kType = 30;
    static constexpr uint16_t kHandleField = 31;
    static constexpr uint16_t kBufferSize = 36;
    static constexpr uint16_t kBuffer = 41;
    static constexpr uint16_t kCreate = 46;
    static constexpr uint16_t kNoClear = 47;
    static constexpr uint16_t kUpdate = 48;
    static constexpr uint16_t kAddAllFields = 53;
    static constexpr uint16_t kSize = 54;
};

// ROPEN: the handle of a file the calling program opened, then what the reopen binds.
struct RopenRecord {
    static constexpr uint16_t kHandle = 0;
    static constexpr uint16_t kUpdate = 5;
    static constexpr uint16_t kAddAllFields = 10;
    static constexpr uint16_t kSize = 11;
};

// CLOSE: the file; DEL is part of the language and closes without deleting.
struct CloseRecord {
    static constexpr uint16_t kFile = 0;
    static constexpr uint16_t kDelete = 5;
    static constexpr uint16_t kSize = 6;
};

// SAVE and DEL: NOCLR and NOCNF store "N" where "Y" (clear after saving, confirm) stands.
struct SaveRecord {
    static constexpr uint16_t kFile = 0;
    static constexpr uint16_t kClear = 5;
    static constexpr uint16_t kConfirm = 6;
    static constexpr uint16_t kGoto = 7;
    static constexpr uint16_t kErrorLabel = 11;
    static constexpr uint16_t kUnlock = 15;
    static constexpr uint16_t kSize = 16;
};
struct DelRecord {
    static constexpr uint16_t kFile = 0;
    static constexpr uint16_t kConfirm = 5;
    static constexpr uint16_t kGoto = 6;
    static constexpr uint16_t kErrorLabel = 11;
    static constexpr uint16_t kSize = 15;
};

// DALL: the file and the scan that chooses the records to delete.
struct DallRecord {
    static constexpr uint16_t kFile = 0;
    static constexpr uint16_t kFor = 5;
    static constexpr uint16_t kWhile = 10;
    static constexpr uint16_t kDisplay = 15;
    static constexpr uint16_t kCounter = 16;
    static constexpr uint16_t kScope = 21;
    static constexpr uint16_t kKey = 27;
    static constexpr uint16_t kStart = 32;
    static constexpr uint16_t kSize = 37;
};

// CLR: the file, then B (the buffer) or R (the record, its contents kept).
struct ClrRecord {
    static constexpr uint16_t kFile = 0;
    static constexpr uint16_t kWhat = 5;
    static constexpr uint16_t kSize = 6;
};

// REL: the child file and its key, the master file and the master's fields that give the
// child's key value.
struct RelRecord {
    static constexpr uint16_t kChild = 0;
    static constexpr uint16_t kKey = 5;
    static constexpr uint16_t kMaster = 10;
    static constexpr uint16_t kFields = 15;
    static constexpr uint16_t kSize = 20;
};

// FIND and FINDV. FIND names a dictionary key: its file goes to kFile, and "N" with the key's
// number to kKey and kKeyNumber; FINDV gives a file handle and a key operand there instead.
struct FindRecord {
    static constexpr uint16_t kFile = 0;
    static constexpr uint16_t kKey = 5;
    static constexpr uint16_t kKeyNumber = 6;
    static constexpr uint16_t kValues = 10;
    static constexpr uint16_t kType = 15;
    static constexpr uint16_t kErrorLabel = 16;
    static constexpr uint16_t kNoLock = 20;
    static constexpr uint16_t kKeyOnly = 21;
    static constexpr uint16_t kFor = 22;
    static constexpr uint16_t kWhile = 27;
    static constexpr uint16_t kNoClear = 32;
    static constexpr uint16_t kSize = 33;
};
static_assert(FindRecord::kKeyNumber == FindRecord::kKey + 1, "a key's number follows its N");

// SCAN: the loop's end, then the file and the scan's options. The bytes at kScopeState are
// kept for stored programs; the handler keeps a loop's scope per activation, not in the code.
struct ScanRecord {
    static constexpr uint16_t kEnd = 0;
    static constexpr uint16_t kFile = 4;
    static constexpr uint16_t kKey = 9;
    static constexpr uint16_t kStart = 14;
    static constexpr uint16_t kScope = 19;
    static constexpr uint16_t kFor = 25;
    static constexpr uint16_t kWhile = 30;
    static constexpr uint16_t kDisplay = 35;
    static constexpr uint16_t kNoLock = 36;
    static constexpr uint16_t kScopeState = 37;
    static constexpr uint16_t kReverse = 42;
    static constexpr uint16_t kSize = 43;
};

// SRCH: the default search file and its key.
struct SrchRecord {
    static constexpr uint16_t kFile = 0;
    static constexpr uint16_t kKey = 5;
    static constexpr uint16_t kSize = 10;
};

// SETACT: a shared-buffer entry and the file that becomes its active one.
struct SetactRecord {
    static constexpr uint16_t kEntry = 0;
    static constexpr uint16_t kFile = 5;
    static constexpr uint16_t kSize = 10;
};

// RCN: the file, the field that gives or takes the record position, G(et) or S(et).
struct RcnRecord {
    static constexpr uint16_t kFile = 0;
    static constexpr uint16_t kField = 5;
    static constexpr uint16_t kAction = 10;
    static constexpr uint16_t kNoLock = 11;
    static constexpr uint16_t kSize = 12;
};

// RDA: record fields read into arrays over a scan of the file.
struct RdaRecord {
    static constexpr uint16_t kFields = 0;
    static constexpr uint16_t kArrays = 5;
    static constexpr uint16_t kFile = 10;
    static constexpr uint16_t kKey = 15;
    static constexpr uint16_t kStart = 20;
    static constexpr uint16_t kScope = 25;
    static constexpr uint16_t kFor = 31;
    static constexpr uint16_t kWhile = 36;
    static constexpr uint16_t kCounter = 41;
    static constexpr uint16_t kDisplay = 46;
    static constexpr uint16_t kSize = 47;
};

// WRTA: array elements written as records; RECA gives the record of each element.
struct WrtaRecord {
    static constexpr uint16_t kArrays = 0;
    static constexpr uint16_t kFields = 5;
    static constexpr uint16_t kMax = 11;
    static constexpr uint16_t kFor = 16;
    static constexpr uint16_t kFile = 21;
    static constexpr uint16_t kRecords = 26;
    static constexpr uint16_t kDisplay = 31;
    static constexpr uint16_t kCounter = 32;
    static constexpr uint16_t kSize = 37;
};

// REPL: the values (WITH) stored into the targets, over a scan or over array elements (MEM).
struct ReplRecord {
    static constexpr uint16_t kValues = 0;
    static constexpr uint16_t kTargets = 5;
    static constexpr uint16_t kFile = 10;
    static constexpr uint16_t kKey = 15;
    static constexpr uint16_t kStart = 20;
    static constexpr uint16_t kScope = 25;
    static constexpr uint16_t kFor = 31;
    static constexpr uint16_t kWhile = 36;
    static constexpr uint16_t kCounter = 41;
    static constexpr uint16_t kCount = 46;
    static constexpr uint16_t kMemory = 51;
    static constexpr uint16_t kDisplay = 52;
    static constexpr uint16_t kSize = 53;
};

// OWNER: C(lear) or S(et) the record-manager owner name of a file.
struct OwnerRecord {
    static constexpr uint16_t kFile = 0;
    static constexpr uint16_t kAction = 5;
    static constexpr uint16_t kName = 6;
    static constexpr uint16_t kEnciphered = 11;
    static constexpr uint16_t kReadOnly = 12;
    static constexpr uint16_t kSize = 13;
};

// RENF: the file's old name and its new one.
struct RenfRecord {
    static constexpr uint16_t kFrom = 0;
    static constexpr uint16_t kTo = 5;
    static constexpr uint16_t kSize = 10;
};

// INIFLE: the file to create, the ask-first flag, the record-manager file specification.
struct InifleRecord {
    static constexpr uint16_t kName = 0;
    static constexpr uint16_t kConfirm = 5;
    static constexpr uint16_t kSpecs = 6;
    static constexpr uint16_t kSize = 11;
};

// IFDUP keeps, where IF has its condition, the key number byte and the 32-bit number of the
// file's shared-buffer entry.
struct IfDupRecord {
    static constexpr uint16_t kKey = IfRecord::kCondition;
    static constexpr uint16_t kEntry = IfRecord::kCondition + 1;
};
static_assert(IfDupRecord::kEntry + 4 <= IfRecord::kKind, "the entry stays clear of the kind");

// The SCOPE operand: a letter (A all, F first n, N next n, R rest) and, for F and N, the
// count's operand right after it.
inline constexpr uint16_t kScopeCountAfterLetter = 1;

// TRANSX: B (begin), C (commit) or R (roll back), then the field that takes a failure's
// status.
struct TransxRecord {
    static constexpr uint16_t kAction = 0;
    static constexpr uint16_t kErrorField = 1;
    static constexpr uint16_t kSize = 6;
};

// READ and WRITE: the handle field, where in the file, how many bytes, the field (TO or
// FROM) or memory area they move through and where in it.
struct RawTransferRecord {
    static constexpr uint16_t kFile = 0;
    static constexpr uint16_t kStart = 5;
    static constexpr uint16_t kCount = 10;
    static constexpr uint16_t kTarget = 15;
    static constexpr uint16_t kArea = 20;
    static constexpr uint16_t kOffset = 25;
    static constexpr uint16_t kSize = 30;
};

// EXPORT and IMPORT: the fields, the outside file (EXPORT's TO, IMPORT's FROM), the table
// (EXPORT's FILE, IMPORT's TO) and the scan, then the format (TYPE, DLM) and EXPORT's own APND,
// NAME and TQ. IMPORT's record ends after DLM. APND, NAME and TQ were once placed at 63, 65
// and 66, where their operands overlap, so a statement could not carry two of them intact;
// each has its own operand now, and the record is longer by what that takes.
struct ExportRecord {
    static constexpr uint16_t kFields = 0;
    static constexpr uint16_t kPath = 5;
    static constexpr uint16_t kFile = 10;
    static constexpr uint16_t kKey = 15;
    static constexpr uint16_t kStart = 20;
    static constexpr uint16_t kScope = 25;
    static constexpr uint16_t kFor = 31;
    static constexpr uint16_t kWhile = 36;
    static constexpr uint16_t kCounter = 41;
    static constexpr uint16_t kCount = 46;
    static constexpr uint16_t kMemory = 51;
    static constexpr uint16_t kDisplay = 52;
    static constexpr uint16_t kType = 53;
    static constexpr uint16_t kDelimiter = 58;
    static constexpr uint16_t kImportSize = 63;
    static constexpr uint16_t kAppend = 63;
    static constexpr uint16_t kNames = 68;
    static constexpr uint16_t kQualifier = 73;
    static constexpr uint16_t kSize = 78;
};

// ---- Statements kept for programs of the older character-mode product -------------------

// SORT3: the area, the record's field, its length and the action (0 sets up, else inserts);
// the count at 15 is written and never read.
struct Sort3Record {
    static constexpr uint16_t kArea = 0;
    static constexpr uint16_t kField = 5;
    static constexpr uint16_t kLength = 10;
    static constexpr uint16_t kCount = 15;
    static constexpr uint16_t kAction = 20;
    static constexpr uint16_t kSize = 25;
};

// OPNO: the file name, its kind letter (X or F), the record length and the record's field.
struct OpnoRecord {
    static constexpr uint16_t kName = 0;
    static constexpr uint16_t kType = 30;
    static constexpr uint16_t kLength = 36;
    static constexpr uint16_t kBuffer = 41;
    static constexpr uint16_t kSize = 48;
};

struct FillmemRecord {
    static constexpr uint16_t kArea = 0;
    static constexpr uint16_t kStart = 5;
    static constexpr uint16_t kCount = 10;
    static constexpr uint16_t kCharacter = 15;
    static constexpr uint16_t kSize = 20;
};

// EQU_MID: the target, the source (or the area at 20 in its place), from where and how much.
struct EquMidRecord {
    static constexpr uint16_t kTarget = 0;
    static constexpr uint16_t kSource = 5;
    static constexpr uint16_t kStart = 10;
    static constexpr uint16_t kCount = 15;
    static constexpr uint16_t kArea = 20;
    static constexpr uint16_t kSize = 25;
};

// EQU_DAY and EQU_XMT: the target and the date.
struct EquDateRecord {
    static constexpr uint16_t kTarget = 0;
    static constexpr uint16_t kDate = 5;
    static constexpr uint16_t kSize = 10;
};

static_assert(JumpRecord::kTarget == 0 && WhileRecord::kJump == 0 && IfRecord::kJump == 0 &&
                  ForRecord::kJump == 0 && CaseRecord::kJump == 0 && ScanRecord::kEnd == 0,
              "an opening statement keeps its structure's cell at the start of its record");

// A label number or code position: a 32-bit cell.
inline constexpr std::size_t kJumpCellSize = 4;

// The records the compiler lays out by its own rules, which no option list checks: each value
// fits in its record and the cells stay clear of the operands.
static_assert(JumpRecord::kTarget + kJumpCellSize <= JumpRecord::kSize);
static_assert(JumpThroughRecord::kCell + kJumpCellSize <= JumpThroughRecord::kSize);
static_assert(WhileRecord::kJump + kJumpCellSize <= WhileRecord::kCondition &&
              WhileRecord::kCondition + kOperandSize <= WhileRecord::kSize);
static_assert(IfRecord::kEndCell + kJumpCellSize <= IfRecord::kCondition &&
              IfRecord::kCondition + kOperandSize <= IfRecord::kKind &&
              IfRecord::kLabel + kJumpCellSize <= IfRecord::kSize);
static_assert(ForRecord::kJump + kJumpCellSize <= ForRecord::kLimit &&
              ForRecord::kInit + kOperandSize <= ForRecord::kSize);
static_assert(SelectRecord::kValue + kOperandSize <= SelectRecord::kSize);
static_assert(CaseRecord::kEndCell + kJumpCellSize <= CaseRecord::kValue &&
              CaseRecord::kValue + kOperandSize <= CaseRecord::kSize);
static_assert(RoutineRecord::kLabel + kJumpCellSize <= RoutineRecord::kList &&
              RoutineRecord::kList + kOperandSize <= RoutineRecord::kSize);
static_assert(AssignRecord::kValue + kOperandSize <= AssignRecord::kSize);

}  // namespace qel
