// Jumps, calls, branches, loops, SELECT/CASE, ON, the company code, the Caps state, SORTA and
// the argument binding of user-defined functions and commands.
#include "core/vm/flow_commands.h"

#include <algorithm>
#include <array>
#include <new>
#include <string>
#include <unordered_map>
#include <variant>

#include "core/program/fld_desc.h"
#include "core/program/opcodes.h"
#include "core/program/program.h"
#include "core/program/run_error_numbers.h"
#include "core/program/run_errors.h"
#include "core/program/statement_layouts.h"
#include "core/shared/runtime_settings.h"
#include "core/values/values.h"
#include "core/vm/assignment_detail.h"
#include "core/vm/evaluator.h"
#include "core/vm/function_args.h"
#include "core/vm/operands.h"
#include "core/vm/traps.h"
#include "platform/address_space.h"
#include "platform/bytes.h"
#include "platform/dialogs.h"

namespace qel {

namespace {

// A code position from a field is trusted only inside the code.
bool CheckedPosition(TPrgData& p, int32_t position)
{
    // The upper bound is exclusive: with 10 instructions, positions 0 to 9 pass and 10 is refused.
    // A false result tells the caller to leave the program counter and the return stack alone.
    if (position < 0 || position >= p.InstructionCount()) {
        RunFatal("Invalid code position: " + std::to_string(position));
        return false;
    }
    return true;
}

// Stores a whole number into the field an operand names, as an R value of that width.
void StoreInt(TPrgData& p, Operand target, int32_t value, int32_t dispLen)
{
    // StoreToOperand takes a descriptor of data in program memory, so the number first goes into a
    // four-byte temporary. When none can be had, the store is dropped and the field keeps its
    // value. The temporary is not released here; the loops of CmdSORTA, which store a counter on
    // each pass, release it themselves.
    const VAddr at = TempAlloc(p, 4);
    if (at == kNil) return;
    std::array<uint8_t, 4> bytes{};
    storeLE(bytes.data(), value);
    ProgramMemory().writeBytes(at, bytes);
    StoreToOperand(p, target.type, target.ref, MakeFldDesc(kTypeLong, at, dispLen, 4, 0));
}

// Works like StoreInt, with the text's byte count serving as both display length and storage size
// of the temporary alpha value.
void StoreText(TPrgData& p, Operand target, const std::string& text)
{
    const auto n = static_cast<int32_t>(text.size());
    const VAddr at = TempAlloc(p, n);
    if (at == kNil) return;
    ProgramMemory().writeBytes(
        at, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    StoreToOperand(p, target.type, target.ref, MakeFldDesc(kTypeAlpha, at, n, n, 0));
}

// Adding as unsigned keeps overflow defined, since signed overflow is undefined behaviour in C++:
// 2147483647 + 1 gives -2147483648. Loop counters rely on it, because their values and steps come
// from program fields.
int32_t AddWrapping(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// ELSE and EXIT_IF: the jump target sits in the spec code, at the offset the operand gives.
void JumpThroughSpec(TPrgData& p)
{
    // The operand holds an offset into the spec code, not a code position. It has to be read
    // before the copy below, which overwrites the same cell.
    const uint32_t offset = OperandDword(p, JumpThroughRecord::kCell);
    const std::span<const uint8_t> spec = p.SpecCode();
    if (!fitsIn(spec.size(), offset, kJumpCellSize)) {
        RunFatal("Invalid jump cell in the program at spec offset " + std::to_string(offset));
        return;
    }
    // The cell replaces the offset in the operand buffer, so that JumpToOperand can treat it like
    // the jump cell of an ordinary branch. Afterwards the offset is gone from the buffer.
    std::copy_n(spec.begin() + offset, kJumpCellSize,
                p.run.operands.begin() + JumpThroughRecord::kCell);
    JumpToOperand(p, JumpThroughRecord::kCell);
}

// CmdFOR and CmdNEXT both read the counter and step through ForRecord, so the two statements must
// keep these cells at the same offsets.
Operand CounterOperand(const TPrgData& p)
{
    return GetOperand(p, ForRecord::kCounter);
}

// NEXT's step: counter := counter + step, as an R value 10 wide.
void StepCounter(TPrgData& p)
{
    const Operand counter = CounterOperand(p);
    const int32_t value = ValueInt(p, counter);
    const int32_t step = ValueInt(p, GetOperand(p, ForRecord::kStep));
    StoreInt(p, counter, AddWrapping(value, step), 10);
}

// ---- SORTA ------------------------------------------------------------------------------

struct SortArray {
    // The descriptor as it was resolved, which may point at a later element; CmdSORTA works out
    // `first` and `count` from it.
    TFldDesc desc;
    VAddr first = kNil;  // element 1
    int32_t count = 0;
};

// One row of the sort: the key of a position together with a byte copy of that position in each
// array. Sorting moves these rows and leaves program memory alone until all of them are in order.
struct TSortField {
    int32_t element = 0;  // 1-based
    char keyType = 0;
    bool ascending = true;
    // Stays monostate when KeyClass finds no class for the key's type. Such rows compare as equal,
    // so the stable sort leaves them in their old order.
    std::variant<std::monostate, std::string, double, int64_t> key;
    std::vector<uint8_t> saved;  // element `element` of every array, in list order
};

// Chooses the kind of key to compare: 'A' for text, 'I' for whole numbers, 'N' for floating point,
// 0 for none. A table field is classed by the type of its content, and dates and times are
// compared as whole numbers.
char KeyClass(const TFldDesc& d)
{
    const char t = d.type == kTypeTableField ? d.realType : d.type;
    switch (t) {
    case kTypeAlpha:
    case kTypeVarAlpha:
        return 'A';
    case kTypeByte:
    case kTypeDate:
    case kTypeShort:
    case kTypeLong:
    case kTypeTime:
    case kTypeUnsigned:
        return 'I';
    case kTypeReal:
        return 'N';
    default:
        return 0;
    }
}

// A "QEL32" program's list may name an array through one of its elements: an entry that
// resolves to none of the program's own fields (an element, a temporary) stands for the array
// whose element the resolver met on the way, resolved again as a whole.
TFldDesc ResolveSortedArray(TPrgData& p, Operand entry)
{
    if (!p.qel32) return Resolve(p, entry);
    // Cleared first, so that an array remembered from an earlier resolve cannot be mistaken for
    // the one behind this entry.
    LastElement(p) = {};
    const TFldDesc d = Resolve(p, entry);
    if (d.type == kTypeNone) return d;
    // The cast to unsigned turns a negative reference into a large number, which therefore counts
    // as one of the program's own fields. A reference of 0 goes on to the search for the array.
    if (d.fieldRef != 0 && static_cast<uint32_t>(d.fieldRef) >= p.header.firstOwnFieldRef) return d;
    Operand array = LastElement(p).array;
    // An element's index may be an element itself and leave its own array remembered last;
    // an element entry names its array in its own constant.
    if (entry.type == 'Y' || entry.type == 'y') {
        std::array<uint8_t, kOperandSize> bytes{};
        p.ReadConst(entry.ref, bytes);
        array = Operand::FromBytes(bytes);
    }
    // No array was met on the way, so the entry is sorted as whatever it resolved to.
    if (array.type == 0) return d;
    return Resolve(p, array);
}

// Negative, 0 or positive; keys of different or unknown kinds compare as equal.
int CompareKeys(const TSortField& a, const TSortField& b)
{
    if (a.key.index() != b.key.index()) return 0;
    if (const auto* s = std::get_if<std::string>(&a.key)) {
        // Characters compare as unsigned bytes, without regard to language or case: "Z" (90) comes
        // before "a" (97).
        const int c = s->compare(std::get<std::string>(b.key));
        return (c > 0) - (c < 0);
    }
    if (const auto* d = std::get_if<double>(&a.key)) {
        const double e = std::get<double>(b.key);
        return (*d > e) - (*d < e);
    }
    if (const auto* i = std::get_if<int64_t>(&a.key)) {
        const int64_t j = std::get<int64_t>(b.key);
        // Comparing twice instead of subtracting cannot overflow: 3 against 7 gives 0 - 1 = -1.
        return (*i > j) - (*i < j);
    }
    return 0;
}

}  // namespace

// ---- Labels and calls ---------------------------------------------------------------------

bool JumpToLabelIfPlaced(TPrgData& p, int32_t labelNumber)
{
    // There are three outcomes. A negative target means the label is not placed, and execution
    // simply goes on with the next statement. An unknown label, or a target at or past the end of
    // the code, is reported through JumpToLabel. With 100 instructions, -1 is passed over, 100 is
    // reported and 40 becomes the program counter.
    const std::optional<int32_t> target = p.LabelTarget(labelNumber);
    if (target && *target < 0) return false;
    if (!target || *target >= p.InstructionCount()) {
        JumpToLabel(p, labelNumber);  // reports the bad label
        return false;
    }
    p.run.programCounter = *target;
    return true;
}

// Tests the label as JumpToLabelIfPlaced does, but before anything is pushed, so a label that
// cannot be reached leaves no stray entry on the return stack.
bool GosubLabel(TPrgData& p, int32_t labelNumber)
{
    const std::optional<int32_t> target = p.LabelTarget(labelNumber);
    if (target && *target < 0) return false;
    if (!target || *target >= p.InstructionCount()) {
        JumpToLabel(p, labelNumber);  // reports the bad label
        return false;
    }
    // The push comes while the program counter still holds the caller's position; if it fails, the
    // jump is not made.
    if (!PushReturn(p)) return false;
    p.run.programCounter = *target;
    return true;
}

// A single flag for the whole process, off at the start and not tied to a program. It is returned
// by reference, and CmdKBDUP sets it through that.
bool& CapsLockState()
{
    static bool caps = false;
    return caps;
}

void CmdGOTO(TPrgData& p)
{
    JumpToLabelIfPlaced(p, static_cast<int32_t>(OperandDword(p, LeadingRecord::kValue)));
}

void CmdGOSUB(TPrgData& p)
{
    GosubLabel(p, static_cast<int32_t>(OperandDword(p, LeadingRecord::kValue)));
}

// Unlike GOTO, the operand's value is a code position and not a label number. CmdGETLBL stores
// such positions in fields, and since any number may be in the field by now, the range is checked
// on each jump.
void CmdGOTOL(TPrgData& p)
{
    const int32_t position = ValueInt(p, GetOperand(p, LeadingRecord::kValue));
    if (CheckedPosition(p, position)) p.run.programCounter = position;
}

void CmdGOSUBL(TPrgData& p)
{
    const int32_t position = ValueInt(p, GetOperand(p, LeadingRecord::kValue));
    // Checked before PushReturn, so that a refused position leaves the return stack as it was.
    if (!CheckedPosition(p, position)) return;
    if (PushReturn(p)) p.run.programCounter = position;
}

void CmdGETLBL(TPrgData& p)
{
    const int32_t label = static_cast<int32_t>(OperandDword(p, GetlblRecord::kLabel));
    const TFldDesc field = Resolve(p, GetOperand(p, GetlblRecord::kField));
    // Four bytes are written straight into the field's storage below, without the conversion
    // StoreToOperand would do, so a field of another type or without storage must be turned away
    // here.
    if (field.type != kTypeLong || field.data == kNil) {
        BoxRequest box;
        box.text = "This field must be of R type";
        box.caption = "Information";
        box.flags = MB_OK | MB_ICONINFORMATION;
        Dialogs().messageBox(box);
        return;
    }
    std::array<uint8_t, 4> bytes{};
    // An unknown label is stored as -1, which CheckedPosition refuses if the field is later used
    // by GOTOL or GOSUBL.
    storeLE(bytes.data(), p.LabelTarget(label).value_or(-1));
    ProgramMemory().writeBytes(field.data, bytes);
}

void CmdON(TPrgData& p)
{
    const int32_t count = OperandByte(p, OnRecord::kCount);
    if (count == 0) return;
    int32_t n = ValueInt(p, GetOperand(p, OnRecord::kValue));
    // Any value outside 1 to count selects the last label, which so acts as the "otherwise" case:
    // with three labels, 0, -4 and 7 all take the third.
    if (n < 1 || n > count) n = count;
    // The labels lie one after another in the record, so value 2 reads the cell one kLabelSize
    // past kLabels.
    const int32_t label = static_cast<int32_t>(
        OperandDword(p, OnRecord::kLabels + OnRecord::kLabelSize * std::size_t(n - 1)));
    const uint8_t kind = OperandByte(p, OnRecord::kKind);
    // A "QEL32" program may mark the subroutine form with the number 2 as well as with the
    // character '2'. Every other kind is a plain jump.
    if (kind == '2' || (p.qel32 && kind == 2))
        GosubLabel(p, label);
    else
        JumpToLabelIfPlaced(p, label);
}

void CmdRET(TPrgData& p)
{
    PopReturn(p, GetOperand(p, LeadingRecord::kValue));
}

// ---- Branches and loops -------------------------------------------------------------------

void CmdIF(TPrgData& p)
{
    IfBranch(p, ValueBool(p, GetOperand(p, IfRecord::kCondition)));
}

// Acts on an outcome already worked out, using the IF record still in the operand buffer. Kinds
// 'D' and 'T' act only on false: 'D' takes the record's jump, and 'T' adds one to the program
// counter to pass over a single instruction. The remaining kinds act only on true: 'G' jumps, 'S'
// calls, 'R' goes to the re-entry position, and any other kind returns.
void IfBranch(TPrgData& p, bool outcome)
{
    const uint8_t kind = OperandByte(p, IfRecord::kKind);
    const auto label = static_cast<int32_t>(OperandDword(p, IfRecord::kLabel));
    if (!outcome) {
        if (kind == 'D')
            JumpToOperand(p, IfRecord::kJump);
        else if (kind == 'T')
            ++p.run.programCounter;
        return;
    }
    switch (kind) {
    case 'D':
    case 'T':
        return;
    case 'G':
        JumpToLabelIfPlaced(p, label);
        return;
    case 'S':
        GosubLabel(p, label);
        return;
    case 'R':
        // Position 0 stands for no re-entry point, and execution then goes on with the next
        // statement.
        if (p.entry.reentryPosition != 0) p.run.programCounter = p.entry.reentryPosition;
        return;
    default:
        PopReturn(p, Operand{});
        return;
    }
}

// Tests nothing: an ELSE that is executed always jumps, through the cell its operand points to in
// the spec code.
void CmdELSE(TPrgData& p)
{
    JumpThroughSpec(p);
}

void CmdWHILE(TPrgData& p)
{
    // CmdLOOPIF may have set this flag on its way back here. If it stayed set, the next FOR to run
    // would step its counter before its first pass.
    p.run.loopAgain = false;
    if (!ValueBool(p, GetOperand(p, WhileRecord::kCondition))) JumpToOperand(p, WhileRecord::kJump);
}

void CmdJUMP(TPrgData& p)
{
    JumpToOperand(p, JumpRecord::kTarget);
}

// Repeats the loop when the condition is true. In a form program it also sets loopAgain, since the
// jump back bypasses NEXT and a FOR at the target must then step the counter itself.
void CmdLOOPIF(TPrgData& p)
{
    if (!ValueBool(p, GetOperand(p, WhileRecord::kCondition))) return;
    JumpToOperand(p, WhileRecord::kJump);
    if (p.formProgram) p.run.loopAgain = true;
}

void CmdEXITIF(TPrgData& p)
{
    // The condition must be evaluated first, because JumpThroughSpec overwrites part of the
    // operand buffer.
    if (ValueBool(p, GetOperand(p, WhileRecord::kCondition))) JumpThroughSpec(p);
}

// Runs at the head of each pass, reading limit and step afresh, so changes made by the body count.
// In a form program the counter is tested as it stands and NEXT steps it. Elsewhere FOR adds the
// step before the test, so the counter must start one step low: with limit 3, step 1 and counter
// 0, the body sees 1, 2 and 3, and the loop ends with the counter at 4.
void CmdFOR(TPrgData& p)
{
    // This step has to come before the counter is read below, or the test would use the value of
    // the pass just finished.
    if (p.run.loopAgain) {
        StepCounter(p);
        p.run.loopAgain = false;
    }
    const int32_t limit = ValueInt(p, GetOperand(p, ForRecord::kLimit));
    const Operand counterOp = CounterOperand(p);
    int32_t counter = ValueInt(p, counterOp);
    int32_t step = ValueInt(p, GetOperand(p, ForRecord::kStep));
    // A "QEL32" program's step keeps its low 16 bits as a signed number, so 65535 counts as -1.
    if (p.qel32) step = static_cast<int16_t>(step);
    if (!p.formProgram) {
        counter = AddWrapping(counter, step);
        StoreInt(p, counterOp, counter, 12);
    }
    // The sign of the step decides which side of the limit ends the loop. Step 0 counts as upward,
    // so it ends only when the counter is above the limit. A counter equal to the limit still runs
    // the body.
    if ((step < 0 && counter < limit) || (step >= 0 && counter > limit))
        JumpToOperand(p, ForRecord::kJump);
}

// Only moves the counter; the test against the limit is made by FOR.
void CmdNEXT(TPrgData& p)
{
    StepCounter(p);
}

// The program's run state has one selector, so each CASE compares with the SELECT that ran last.
void CmdSELECT(TPrgData& p)
{
    p.run.selector = ValueInt(p, GetOperand(p, SelectRecord::kValue));
}

void CmdCASE(TPrgData& p)
{
    // The compiler gives CASE a literal number, which its operand carries in place of a
    // reference; any other operand compares by its reference likewise.
    if (static_cast<int32_t>(GetOperand(p, CaseRecord::kValue).ref) != p.run.selector)
        JumpToOperand(p, CaseRecord::kJump);
}

// ---- Company code and Caps ----------------------------------------------------------------

void CmdCO(TPrgData& p)
{
    // Action 'G' copies the company code into the field; any other action sets the code from the
    // field. `code` is a reference into the shared settings, so that assignment takes effect for
    // all users of them.
    const Operand field = GetOperand(p, FieldActionRecord::kField);
    std::string& code = Settings().companyCode;
    if (OperandByte(p, FieldActionRecord::kAction) == 'G') {
        std::string text = code;
        // The field always receives two characters: a code of "7" is stored as "7" and a blank.
        text.resize(2, ' ');
        StoreText(p, field, text);
        return;
    }
    TFldDesc d{};
    if (!ResolveAlpha(p, field, d)) return;
    std::string text = d.data == kNil ? std::string() : assignment_detail::ReadAlpha(d);
    // Cuts at the first NUL or after two characters, whichever comes first; when there is no NUL,
    // find gives npos and the 2 wins. "A", NUL, "B" becomes "A", which the next line pads with a
    // blank. A field without data gives two blanks.
    text = text.substr(0, std::min<std::size_t>(text.find('\0'), 2));
    text.resize(2, ' ');
    code = text;
}

void CmdKBDUP(TPrgData& p)
{
    // Only 'Y' turns the state on; any other byte turns it off.
    CapsLockState() = OperandByte(p, OnOffRecord::kOn) == 'Y';
}

// ---- SORTA --------------------------------------------------------------------------------

void CmdSORTA(TPrgData& p)
{
    // Each array counts its own elements; a plain field counts as one, so no copy ever
    // reaches past the storage of any array in the list.
    std::vector<SortArray> arrays;
    // `total` is the size of one row, the sum of one element from each array, and `smallest` is
    // the element count of the shortest array.
    int32_t total = 0;
    int32_t smallest = 0;
    for (const Operand& op : OperandList(p, SortaRecord::kArrays)) {
        SortArray a;
        a.desc = ResolveSortedArray(p, op);
        if (a.desc.type == kTypeNone || a.desc.data == kNil || a.desc.size <= 0) continue;
        const int32_t index = std::max(a.desc.elemIndex, 1);
        // The descriptor may point at any element, so the address is moved back to the first one:
        // size 8, index 3 and data at 1016 give 1016 - 2 * 8 = 1000. An index below 1 is taken as
        // 1.
        a.first = a.desc.data - static_cast<VAddr>(index - 1) * static_cast<VAddr>(a.desc.size);
        a.count = std::max(a.desc.elemCount, 1);
        total += a.desc.size;
        // Must precede push_back, because the empty list is what marks the first array.
        smallest = arrays.empty() ? a.count : std::min(smallest, a.count);
        arrays.push_back(a);
    }
    if (total == 0 || smallest == 0) return;

    const Operand counter = GetOperand(p, SortaRecord::kCounter);
    const TFldDesc counterDesc = Resolve(p, counter);
    // Checked before the first write, so a list with an unsuitable counter leaves both the counter
    // and the arrays unchanged.
    if (counterDesc.type != kTypeShort && counterDesc.type != kTypeLong) {
        RunWarningNo(kErrCounterType);
        return;
    }
    // A count of 50 over arrays of 30 and 20 elements sorts 20. A count of 0 or less makes both
    // loops do nothing, and the counter is left at 1.
    const int32_t n = std::min(ValueInt(p, GetOperand(p, SortaRecord::kCount)), smallest);
    const bool ascending = OperandByte(p, SortaRecord::kOrder) == 'A';
    const Operand keyOp = GetOperand(p, SortaRecord::kKey);

    std::vector<TSortField> list;
    try {
        list.reserve(static_cast<std::size_t>(std::max(n, 0)));
        // The counter holds the current position during each pass, so a key that uses it as its
        // index yields the key of that position.
        StoreInt(p, counter, 1, 10);
        for (int32_t h = 1; h <= n; ++h) {
            TSortField entry;
            entry.element = h;
            entry.ascending = ascending;
            // Resolved on every pass and not once before the loop, as its address may depend on
            // the counter.
            const TFldDesc key = Resolve(p, keyOp);
            entry.keyType = KeyClass(key);
            if (entry.keyType == 'A')
                entry.key = ValueToTextUntrimmed(key);
            else if (entry.keyType == 'I')
                entry.key = int64_t{ValueToInt(key)};
            else if (entry.keyType == 'N')
                entry.key = ValueToFloat(key);
            entry.saved.resize(static_cast<std::size_t>(total) + 5);
            std::size_t at = 0;
            // The elements are packed without gaps in list order, and the write-back loop must
            // follow the same order. With sizes 8 and 4, the first array takes bytes 0 to 7 and
            // the second bytes 8 to 11.
            for (const SortArray& a : arrays) {
                const VAddr from = a.first + static_cast<VAddr>(h - 1) * a.desc.size;
                const std::span<uint8_t> out(entry.saved.data() + at,
                                             static_cast<std::size_t>(a.desc.size));
                ProgramMemory().readBytes(from, out);
                at += out.size();
            }
            list.push_back(std::move(entry));
            StoreInt(p, counter, h + 1, 10);
            // By now the key and the elements are copied into the row, so nothing still needs the
            // temporaries of this pass. Without the release, a long sort would pile them up.
            p.ReleaseTemp();
        }
    } catch (const std::bad_alloc&) {
        // The arrays are written only after this block, so running out of memory here leaves their
        // order unchanged.
        RunFatal("Memory error while trying to sort.");
        return;
    }

    // A descending sort reverses the comparison and not the finished list, so equal keys keep
    // their order both ways: keys 2, 1, 2 sorted descending put the elements in the order 1, 3, 2.
    std::stable_sort(list.begin(), list.end(), [](const TSortField& a, const TSortField& b) {
        const int c = CompareKeys(a, b);
        return a.ascending ? c < 0 : c > 0;
    });

    // Every row was copied before this point, so overwriting an element loses nothing. The counter
    // runs along again and ends at n + 1, which is 4 after sorting three elements.
    StoreInt(p, counter, 1, 10);
    for (int32_t i = 1; i <= n; ++i) {
        const TSortField& entry = list[static_cast<std::size_t>(i - 1)];
        std::size_t at = 0;
        for (const SortArray& a : arrays) {
            const VAddr to = a.first + static_cast<VAddr>(i - 1) * a.desc.size;
            const std::span<const uint8_t> in(entry.saved.data() + at,
                                              static_cast<std::size_t>(a.desc.size));
            ProgramMemory().writeBytes(to, in);
            at += in.size();
        }
        StoreInt(p, counter, i + 1, 10);
        p.ReleaseTemp();
    }
}

// ---- User-defined functions and commands --------------------------------------------------

namespace {

// The argument list of the last command call, per program (by serial number, so a freed
// program's entry never applies to a new one).
std::unordered_map<int32_t, Operand>& CommandArguments()
{
    static std::unordered_map<int32_t, Operand> lists;
    return lists;
}

}  // namespace

void BindArguments(TPrgData& p, std::span<const Operand> arguments,
                   std::span<const Operand> parameters, const TempFldsHldr* callerTemps)
{
    // Surplus arguments are ignored, and parameters without an argument keep what they hold.
    const std::size_t n = std::min(arguments.size(), parameters.size());
    for (std::size_t i = 0; i < n; ++i) {
        const Operand& arg = arguments[i];
        const Operand& param = parameters[i];
        if (arg == param) continue;
        TFldDesc value{};
        const TFieldEntry* live =
            callerTemps != nullptr && arg.type == 'F' ? p.FieldEntryRef(static_cast<int32_t>(arg.ref))
                                                      : nullptr;
        // The distance from the start of the live field table is the index of the same entry in
        // the caller's saved table. It has a meaning only when `live` is set, which the condition
        // below tests first.
        const auto slot = static_cast<std::size_t>(live - p.Fields().data());
        if (live != nullptr && slot < callerTemps->entries.size() &&
            callerTemps->entries[slot].IsTemporary())
            ResolveFieldEntry(p, static_cast<int32_t>(arg.ref), callerTemps->entries[slot], value);
        else
            ResolveOperand(p, arg, value);
        // An argument that resolves to nothing leaves its parameter unchanged.
        if (value.type == kTypeNone) continue;
        StoreToOperand(p, param.type, param.ref, value);
    }
}

// Gives an operand of type 0 when the program has made no command call, which CmdCMD takes as
// nothing to bind.
Operand RememberedCommandArguments(const TPrgData& p)
{
    const auto found = CommandArguments().find(p.serialNumber);
    return found == CommandArguments().end() ? Operand{} : found->second;
}

// The values are already resolved here, so they are stored as they are and no operand of the
// caller is looked up again.
void BindArguments(TPrgData& p, std::span<const TFldDesc> values,
                   std::span<const Operand> parameters)
{
    const std::size_t n = std::min(values.size(), parameters.size());
    for (std::size_t i = 0; i < n; ++i) {
        if (values[i].type == kTypeNone) continue;
        StoreToOperand(p, parameters[i].type, parameters[i].ref, values[i]);
    }
}

// Binds from one of two sources, and values passed by a library call come before the arguments of
// the current call. Without either, the parameters keep their values.
void CmdFUNC(TPrgData& p)
{
    const std::vector<Operand> parameters = OperandList(p, RoutineRecord::kList);
    if (parameters.empty()) return;
    // A library call resolved the values in its caller, while that was current.
    if (const std::optional<std::span<const TFldDesc>> passed = PassedArguments(p)) {
        BindArguments(p, *passed, parameters);
        return;
    }
    const CallState* call = CurrentCall(p);
    if (call == nullptr || call->arguments.empty()) return;
    // A value the caller worked out lies in a temporary of its own, whose memory the call
    // holds but whose entry the function's statements reuse: a FUNC line the body runs on
    // into, past its first, binds the call's arguments again as the call made them.
    BindArguments(p, call->arguments, parameters, call->fields.get());
}

void CmdCMD(TPrgData& p)
{
    const std::vector<Operand> parameters = OperandList(p, RoutineRecord::kList);
    if (parameters.empty()) return;
    const Operand list = RememberedCommandArguments(p);
    if (list.type == 0) return;
    // The remembered list is read through the operand buffer, as every list operand is.
    const Operand own = GetOperand(p, RoutineRecord::kList);
    // OperandList reads from the buffer by cell, so the caller's list briefly takes the place of
    // the statement's own. The parameters were read before the swap, and the own list is put back
    // afterwards.
    SetOperand(p, RoutineRecord::kList, list);
    const std::vector<Operand> arguments = OperandList(p, RoutineRecord::kList);
    SetOperand(p, RoutineRecord::kList, own);
    BindArguments(p, arguments, parameters);
}

void CmdCALLCMD(TPrgData& p)
{
    // Remembered before the jump, because the CMD statement at the target reads it from there. A
    // later CALLCMD in the same program replaces it.
    CommandArguments()[p.serialNumber] = GetOperand(p, RoutineRecord::kList);
    GosubLabel(p, static_cast<int32_t>(OperandDword(p, RoutineRecord::kLabel)));
}

void InstallFlowCommands(std::span<CommandHandler, kCommandSlots> table)
{
    struct Slot {
        uint16_t opcode;
        CommandHandler handler;
    };
    // ENDJUMP shares the handler of JUMP, and BRACE does nothing when executed.
    static constexpr Slot kSlots[] = {
        {kOpcodeGOSUB, CmdGOSUB},    {kOpcodeGOTO, CmdGOTO},       {kOpcodeON, CmdON},
        {kOpcodeRET, CmdRET},        {kOpcodeCO, CmdCO},           {kOpcodeSORTA, CmdSORTA},
        {kOpcodeIF, CmdIF},          {kOpcodeELSE, CmdELSE},       {kOpcodeWHILE, CmdWHILE},
        {kOpcodeSELECT, CmdSELECT},  {kOpcodeJUMP, CmdJUMP},       {kOpcodeLOOP_IF, CmdLOOPIF},
        {kOpcodeEXIT_IF, CmdEXITIF}, {kOpcodeFOR, CmdFOR},         {kOpcodeFUNC, CmdFUNC},
        {kOpcodeCMD, CmdCMD},        {kOpcodeCALLCMD, CmdCALLCMD}, {kOpcodeGOTOL, CmdGOTOL},
        {kOpcodeCASE, CmdCASE},      {kOpcodeGOSUBL, CmdGOSUBL},   {kOpcodeGETLBL, CmdGETLBL},
        {kOpcodeKBDUP, CmdKBDUP},    {kOpcodeENDJUMP, CmdJUMP},    {kOpcodeBRACE, CmdNOP},
        {kOpcodeNEXT, CmdNEXT},
    };
    // The opcode is the index itself, so each one listed must be below kCommandSlots. Slots not
    // listed keep the handler they had.
    for (const Slot& s : kSlots) table[s.opcode] = s.handler;
}

}  // namespace qel
