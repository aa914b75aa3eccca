// Assignment, references, counting, filling, array updates, byte transfers and the clock.
//
// Every byte range a statement writes is checked against the live block that holds it before
// anything is written, so a shape that claims more storage than its field has ends in the
// loop's memory-fault report rather than in a neighbour's bytes.
#include "core/vm/assignment_commands.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "core/program/opcodes.h"
#include "core/program/program.h"
#include "core/program/run_error_numbers.h"
#include "core/program/run_errors.h"
#include "core/program/statement_layouts.h"
#include "core/program/trace.h"
#include "core/shared/runtime_services.h"
#include "core/values/text_utils.h"
#include "core/values/value_services.h"
#include "core/values/values.h"
#include "core/vm/assignment_detail.h"
#include "core/vm/execute_loop.h"
#include "core/vm/operands.h"
#include "platform/calendar.h"
#include "platform/codepage.h"
#include "platform/dialogs.h"

namespace qel {

namespace assignment_detail {

// Counts the bytes a descriptor may cover from its own element to the end of its array; a field
// that is no array counts once. An index of 0 is taken as 1. With 10 elements of 4 bytes and index
// 8 the result is 4 * (10 - 8 + 1) = 12. An index past the end still yields one element, so
// callers get a width and never a negative range.
int64_t StorageFrom(const TFldDesc& d)
{
    const int64_t width =
        d.type == kTypeAlpha ? std::max(int32_t{d.dispLen}, 0) : std::max(int32_t{d.size}, 0);
    if (d.elemCount <= 0) return width;
    const int64_t first = std::max(int32_t{d.elemIndex}, 1);
    return width * std::max<int64_t>(int64_t{d.elemCount} - first + 1, 1);
}

// Returns the field's full display length, with blanks and NULs kept, so callers see the stored
// bytes and not the trimmed text ValueToText may give. A length of zero or less returns an empty
// text before the address is looked at.
std::string ReadAlpha(const TFldDesc& d)
{
    const auto n = static_cast<std::size_t>(std::max(int32_t{d.dispLen}, 0));
    std::string text(n, ' ');
    if (n == 0) return text;
    ProgramMemory().checkBlock(d.data, n);
    ProgramMemory().readBytes(d.data, std::span(reinterpret_cast<uint8_t*>(text.data()), n));
    return text;
}

// Writes no more than the display length and no more than the text holds. A shorter text leaves
// the rest of the field as it was, so a caller that wants the old contents gone has to pad first,
// while AssignAlphaToAlpha uses the short write on purpose.
void WriteAlpha(const TFldDesc& d, const std::string& text)
{
    const std::size_t n =
        std::min(text.size(), static_cast<std::size_t>(std::max(int32_t{d.dispLen}, 0)));
    if (n == 0) return;
    ProgramMemory().checkBlock(d.data, n);
    ProgramMemory().writeBytes(d.data, std::span(reinterpret_cast<const uint8_t*>(text.data()), n));
}

// An operand of type 0 was left out of the statement, which differs from one that is present but
// empty or zero.
bool Given(const TPrgData& program, std::size_t offset)
{
    return GetOperand(program, offset).type != 0;
}

// Gives the first character of an option operand in upper case, or 0 when the operand is left out
// or its text is empty. The cast to unsigned keeps accented letters above 127 from becoming
// negative before the code page lookup.
char UpperLetter(TPrgData& program, std::size_t offset)
{
    if (!Given(program, offset)) return 0;
    const std::string text = OperandText(program, offset);
    return text.empty() ? 0 : static_cast<char>(UpperCase1252(static_cast<uint8_t>(text[0])));
}

}  // namespace assignment_detail

using namespace assignment_detail;

namespace {

// Hooks for running with no screen or table layer attached: refreshes do nothing and are reported
// as not needed. Because TableFieldBytes returns no bytes, a transfer to or from a table field
// ends in TransferSide without moving anything.
class NoAssignmentHooks final : public AssignmentHooks {
public:
    void RefreshScreenFields(TPrgData&) override { }
    void RefreshScreenField(TPrgData&, char, uint32_t, int32_t) override { }
    bool NeedsRefresh(const TPrgData&, char, uint32_t) override { return false; }
    bool NeedsRefreshAll(const TPrgData&) override { return false; }
    void SetFormProperty(TPrgData&, std::string_view, const TFldDesc&) override { }
    std::optional<RecordBufferView> RecordBuffer(int32_t) override { return std::nullopt; }
    bool CopyTableRecord(int32_t, int32_t) override { return false; }
    std::optional<RecordBufferView> TableFieldBytes(const TFldDesc&) override
    {
        return std::nullopt;
    }
};

// Refreshes without asking NeedsRefresh first, for statements that may have changed several fields
// or do not track which one they wrote.
void RefreshAll(TPrgData& program)
{
    Services().assignmentHooks->RefreshScreenFields(program);
}

// ---- "=" ----------------------------------------------------------------------------------

// A temporary takes the source's shape in temporary memory; when that is short the user is
// told and it keeps its value if that is one the statement took, else it becomes empty.
void AssignTemporary(TPrgData& program, int32_t ref, const TFldDesc& source)
{
    if (source.type != kTypeTableField) {
        const int32_t free = program.TempFree();
        if (free < source.size) {
            if (TraceOn())
                TraceLine("(Equals)(V1) No Temp Memory Remaining : " + std::to_string(free) +
                          "Trying to allocate :" + std::to_string(source.size) + "  (v1)");
            BoxRequest box;
            box.text = "No temp memory remaining";
            box.caption = "Information";
            box.flags = MB_OK | MB_ICONINFORMATION;
            Dialogs().messageBox(box);
            // The statement ends here without storing, so the source is not cut to fit the memory
            // that remains.
            program.KeepTempOrEmpty(ref);
            return;
        }
    }
    // Handle -1 alone marks this descriptor as temporary for StoreValue, which then places the
    // copy itself and re-types the entry `ref`. No address or type needs to be set beforehand.
    TFldDesc temporary{};
    temporary.fileHandle = -1;
    StoreValue(temporary, ref, source);
}

// Copies the text up to its first NUL. Normally the rest of the target is blanked, but a QEL32
// program may carry the NUL over and leave the target's tail alone. ValueToText is bypassed so
// that no trimming or control character rule alters the bytes.
void AssignAlphaToAlpha(TPrgData& program, const TFldDesc& dest, const TFldDesc& source)
{
    const auto n = static_cast<int32_t>(std::min<int64_t>(source.dispLen, StorageFrom(source)));
    TFldDesc readable = source;
    readable.dispLen = std::max(n, 0);
    const std::string bytes = ReadAlpha(readable);
    const std::size_t nul = bytes.find('\0');
    std::string text = bytes.substr(0, nul);
    // The mark counts only when a visible character stands right before it. Source "AB", NUL, "x"
    // into a target holding "12345" gives "AB", NUL, "45". If a blank precedes the NUL, or the NUL
    // comes first, the target is padded with blanks instead.
    const bool keepsEndMark = program.qel32 && nul != std::string::npos && nul > 0 &&
                              static_cast<uint8_t>(bytes[nul - 1]) > ' ';
    if (keepsEndMark) {
        // The target takes the source's end mark, and what stands after it stays.
        text.push_back('\0');
        // WriteAlpha cuts at the display length, so a target of 2 characters receives "AB" and the
        // mark is dropped.
        WriteAlpha(dest, text);
        return;
    }
    if (!program.qel32 && dest.upperCase) text = UpperCase1252(text);
    WriteAlpha(dest, PadRightTo(text, ' ', dest.dispLen));
}

}  // namespace

// Alpha targets, and alpha table fields marked upper case, are handled here because the upper case
// rule is applied before the bytes are stored. Everything else goes to StoreValue, with the field
// reference it needs should the destination be a temporary.
void AssignFieldValue(TPrgData& program, const TFldDesc& dest, const TFldDesc& source)
{
    if (dest.type == kTypeAlpha) {
        if (source.type == kTypeAlpha) {
            AssignAlphaToAlpha(program, dest, source);
            return;
        }
        std::string text = ValueToText(source);
        if (dest.upperCase) text = UpperCase1252(text);
        // Padding to the display length wipes the longer value that may have stood there: 7 stored
        // over "12345" must not leave "2345" behind it.
        WriteAlpha(dest, PadRightTo(text, ' ', dest.dispLen));
        return;
    }
    if (dest.type == kTypeTableField && dest.realType == kTypeAlpha && dest.upperCase) {
        // The untrimmed text is used so that a form program's trimming does not change what the
        // table receives.
        Services().values->AssignTableText(dest.data,
                                                UpperCase1252(ValueToTextUntrimmed(source)));
        return;
    }
    StoreValue(dest, dest.fieldRef, source);
}


uint32_t AssignmentHooks::NextRefreshVersion()
{
    // 0 is never a version, so a statement that has not asked yet never matches.
    static uint32_t last = 0;
    // After 4294967295 the counter wraps to 0 and the second increment moves it on to 1.
    if (++last == 0) ++last;
    return last;
}

// The object is built at the first call and lives until the process ends, so callers may keep the
// reference and must not delete it.
AssignmentHooks& DefaultAssignmentHooks()
{
    static NoAssignmentHooks hooks;
    return hooks;
}

// Sorts targets into three kinds: temporaries, which take on the source's shape; constants, which
// can name a form property; and ordinary fields, which are converted into and then refreshed. Only
// the last kind goes through RefreshStoredTarget.
void CmdASSIGN(TPrgData& program)
{
    const Operand target = GetOperand(program, AssignRecord::kTarget);
    // Only an 'F' operand has its reference looked up as a field entry. The test for a temporary
    // comes before the target is resolved, since its present shape is about to be replaced.
    const TFieldEntry* entry =
        target.type == 'F' ? program.FieldEntryRef(static_cast<int32_t>(target.ref)) : nullptr;
    if (entry != nullptr && entry->IsTemporary()) {
        const TFldDesc source = Resolve(program, GetOperand(program, AssignRecord::kValue));
        if (source.type != kTypeNone)
            AssignTemporary(program, static_cast<int32_t>(target.ref), source);
        return;
    }
    // A constant is never written to. Text starting with '@' sends the value to the form property
    // hook, and any other constant makes the statement do nothing. The empty test has to come
    // before text[0] is read.
    if (target.type == 'C') {
        const std::string text = ValueText(program, target);
        if (!text.empty() && text[0] == '@') {
            const TFldDesc source = Resolve(program, GetOperand(program, AssignRecord::kValue));
            Services().assignmentHooks->SetFormProperty(program, text, source);
        }
        return;
    }
    const TFldDesc dest = Resolve(program, target);
    if (dest.type == kTypeNone) return;
    // The element the target named; resolving the source may resolve other elements.
    const LastElementOperands element = LastElement(program);
    const TFldDesc source = Resolve(program, GetOperand(program, AssignRecord::kValue));
    // Resolving the source can stop the program, and then the target must keep its old value
    // rather than receive a half-resolved one.
    if (source.type == kTypeNone || program.run.stopFlag) return;
    AssignFieldValue(program, dest, source);
    RefreshStoredTarget(program, target, element, dest.elemIndex);
}

// Chooses the narrowest refresh for what was stored. `element` has to be the copy taken right
// after the target was resolved, because a later Resolve may replace the last element with one
// from the source expression.
void RefreshStoredTarget(TPrgData& program, Operand target, const LastElementOperands& element,
                         int32_t elemIndex)
{
    AssignmentHooks& hooks = *Services().assignmentHooks;
    if (target.type == 'M') {
        hooks.RefreshScreenFields(program);
    } else if (target.type == 'Y' || target.type == 'y' || target.type == 'q') {
        // For an element target the screen is asked about the array's type and reference, not the
        // operand's own, and `elemIndex` tells which element changed.
        if (hooks.NeedsRefresh(program, element.array.type, element.array.ref))
            hooks.RefreshScreenField(program, element.array.type, element.array.ref, elemIndex);
    } else if (hooks.NeedsRefresh(program, target.type, target.ref)) {
        hooks.RefreshScreenField(program, target.type, target.ref, elemIndex);
    }
}

// Stores a reference, not a value. A field reference takes the bytes of the value operand itself,
// unresolved, while a pointer takes what PointerTo makes of the resolved source. A target of
// another type is left alone, though the screen is still refreshed.
void CmdARROW(TPrgData& program)
{
    const TFldDesc dest = Resolve(program, GetOperand(program, AssignRecord::kTarget));
    AddressSpace& mem = ProgramMemory();
    if (dest.type == kTypeFieldRef) {
        const auto bytes = GetOperand(program, AssignRecord::kValue).Bytes();
        mem.checkBlock(dest.data, bytes.size());
        mem.writeBytes(dest.data, bytes);
    } else if (dest.type == kTypePointer) {
        const TFldDesc source = Resolve(program, GetOperand(program, AssignRecord::kValue));
        if (source.type == kTypeNone) return;
        const PointerBytes b = PointerTo(source);
        mem.checkBlock(dest.data, b.size());
        mem.writeBytes(dest.data, b);
    }
    RefreshAll(program);
}

// ---- INC, DEC ----------------------------------------------------------------------------

namespace {

// Adds 1 or -1 in the field's own width and wraps at its limits: a byte of 255 plus 1 becomes 0,
// and 0 minus 1 becomes 255. Types without a case, reals among them, keep their value.
void Step(TPrgData& program, int delta)
{
    const TFldDesc d = Resolve(program, GetOperand(program, LeadingRecord::kValue));
    AddressSpace& mem = ProgramMemory();
    switch (d.type) {
    case kTypeByte:
        mem.writeU8(d.data, static_cast<uint8_t>(mem.readU8(d.data) + delta));
        break;
    case kTypeShort:
        mem.writeU16(d.data, static_cast<uint16_t>(mem.readU16(d.data) + delta));
        break;
    case kTypeLong:
        // Unsigned addition makes the wrap well defined: -1 becomes 4294967295, and adding that
        // subtracts one. A signed sum past the limit would be undefined behaviour.
        mem.writeU32(d.data, mem.readU32(d.data) + static_cast<uint32_t>(delta));
        break;
    case kTypeTableField:
        // A table field has no storage to step in place, so it is read through the conversions and
        // stored back through the table services.
        Services().values->AssignTableInt(
            d.data, static_cast<int32_t>(static_cast<uint32_t>(ValueToInt(d)) +
                                         static_cast<uint32_t>(delta)));
        break;
    default:
        break;
    }
    RefreshAll(program);
}

}  // namespace

void CmdINC(TPrgData& program)
{
    Step(program, 1);
}

void CmdDEC(TPrgData& program)
{
    Step(program, -1);
}

// ---- FILL --------------------------------------------------------------------------------

void CmdFILL(TPrgData& program)
{
    const TFldDesc d = Resolve(program, GetOperand(program, FillRecord::kField));
    if (d.type == kTypeNone) return;
    const auto fill = static_cast<uint8_t>(OperandChar(program, FillRecord::kChar));
    // A count of zero or less means one element, not none and not the whole array.
    int32_t count = OperandInt(program, FillRecord::kCount);
    if (count <= 0) count = 1;
    const char mode = static_cast<char>(OperandByte(program, FillRecord::kMode));

    // Limits the fill to the elements left from the named one. For a 4-byte array of 10 at index
    // 8, 12 / 4 = 3, so a count of 50 fills three. The lower bound of 1 on the size avoids a
    // division by zero.
    const int64_t available = d.elemCount > 0 ? StorageFrom(d) / std::max(int32_t{d.size}, 1) : 1;
    const int64_t elements = std::min<int64_t>(count, available);
    const int32_t width = d.type == kTypeAlpha ? d.dispLen : d.size;
    if (width <= 0 || elements <= 0 || d.type == kTypeTableField) {
        RefreshAll(program);
        return;
    }
    AddressSpace& mem = ProgramMemory();
    // The whole range is checked before the first element changes, so a fault cannot leave the
    // array partly filled. The distance between elements here must match the one used in the loop
    // below.
    mem.checkBlock(d.data, static_cast<std::size_t>(elements * std::max(int32_t{d.size}, width)));
    for (int64_t k = 0; k < elements; ++k) {
        TFldDesc e = d;
        e.data = d.data + static_cast<VAddr>(k * std::max(int32_t{d.size}, width));
        // Outside alpha the mode is ignored and each byte gets the fill character. Filling a
        // 4-byte integer with '0' therefore gives 0x30303030, which is 808464432 and not zero.
        if (d.type != kTypeAlpha) {
            mem.fill(e.data, static_cast<std::size_t>(width), fill);
            continue;
        }
        std::string text = ReadAlpha(e);
        // Blanks, control characters and NULs count as empty. The unsigned cast keeps characters
        // above 127 out of that group where char is signed.
        const auto below = [](char c) { return static_cast<uint8_t>(c) < '!'; };
        if (mode == 'A') {
            std::fill(text.begin(), text.end(), static_cast<char>(fill));
        } else if (mode == 'L') {
            // Replaces only the leading empty run: "  AB " with '*' becomes "**AB ". A text that
            // is empty throughout is filled completely.
            for (char& c : text) {
                if (!below(c)) break;
                c = static_cast<char>(fill);
            }
        } else if (mode == 'T') {
            // The same from the right end: "  AB " becomes "  AB*", and the loop stops at the
            // first visible character.
            for (auto it = text.rbegin(); it != text.rend() && below(*it); ++it)
                *it = static_cast<char>(fill);
        }
        WriteAlpha(e, text);
    }
    RefreshAll(program);
}

// ---- UPDTA -------------------------------------------------------------------------------

namespace {

// Alpha elements are cleared to blanks, all others to zero bytes. The early return also keeps a
// negative count from turning into a huge unsigned length.
void ClearElements(const TFldDesc& a, VAddr at, int64_t count)
{
    if (count <= 0) return;
    ProgramMemory().fill(at, static_cast<std::size_t>(count * a.size),
                         a.type == kTypeAlpha ? ' ' : 0);
}

// Integer elements use `whole` and reals use `real`; the other amount is ignored, and so is every
// type without a case.
void AddToElement(const TFldDesc& e, int sign, int32_t whole, double real)
{
    AddressSpace& mem = ProgramMemory();
    // The sign is applied modulo 2^32, so subtracting 3 adds 4294967293. Cutting that sum to 8 or
    // 16 bits still gives the right result: a byte of 5 becomes 2.
    const auto delta = static_cast<uint32_t>(whole) * static_cast<uint32_t>(sign);
    switch (e.type) {
    case kTypeByte:
        mem.writeU8(e.data, static_cast<uint8_t>(mem.readU8(e.data) + delta));
        break;
    case kTypeShort:
        mem.writeU16(e.data, static_cast<uint16_t>(mem.readU16(e.data) + delta));
        break;
    case kTypeLong:
        mem.writeU32(e.data, mem.readU32(e.data) + delta);
        break;
    case kTypeReal:
        mem.writeReal(e.data, mem.readReal(e.data) + sign * real);
        break;
    default:
        break;
    }
}

// Clear, add or subtract on n elements of a table array from the one the operand names: each
// element is the table's field at the next position, set by the field's own type.
void UpdateTableElements(TPrgData& program, const TFldDesc& a, char action, int64_t n)
{
    ValueServices& values = *Services().values;
    // The amount is read once in both forms, before any element changes, because the table field's
    // own type is known only inside the loop.
    const int32_t whole = OperandInt(program, UpdtaRecord::kValue);
    const double real = OperandFloat(program, UpdtaRecord::kValue);
    const int sign = action == 'S' ? -1 : 1;
    for (int64_t i = 0; i < n; ++i) {
        // Computed in 64 bits so that a position near the top of the 32-bit range ends the loop
        // instead of overflowing.
        const int64_t position = int64_t{a.tableFieldPos} + i;
        if (position > INT32_MAX) return;
        const uint32_t field = values.TableFieldAt(a.tableHandle, static_cast<int32_t>(position));
        // No field at this position ends the update; the elements already handled keep their new
        // values.
        if (field == 0) return;
        switch (a.realType) {
        case kTypeAlpha:
            // Text, date, logical, memo and time fields respond to clear alone, so adding to or
            // subtracting from them changes nothing.
            if (action == 'C') values.AssignTableText(field, {});
            break;
        case kTypeDate:
            if (action == 'C') values.AssignTableText(field, "00000000");
            break;
        case kTypeLogical:
            if (action == 'C') values.AssignTableText(field, "F");
            break;
        case kTypeMemo:
            if (action == 'C') values.AssignTableMemo(field, {});
            break;
        case kTypeReal:
            values.AssignTableReal(field, action == 'C' ? 0.0
                                                        : values.TableFieldReal(field) + sign * real);
            break;
        case kTypeByte:
        case kTypeShort:
        case kTypeLong:
            values.AssignTableInt(
                field, action == 'C' ? 0
                                     : static_cast<int32_t>(static_cast<uint32_t>(values.TableFieldInt(field)) +
                                                            static_cast<uint32_t>(sign * whole)));
            break;
        case kTypeTime:
            if (action == 'C') values.AssignTableInt(field, 0);
            break;
        default:
            break;
        }
    }
}

// Insert (k opened at the first element) or delete (k removed there) within the extent.
void ShiftElements(const TFldDesc& a, int64_t first, int64_t extent, int64_t k, bool insert)
{
    // The caller must keep k within the elements from `first` to `extent`. A larger k would make
    // span - k negative, and its conversion to a byte count enormous.
    if (k <= 0) return;
    AddressSpace& mem = ProgramMemory();
    const int64_t size = a.size;
    const VAddr base = a.data;  // the first element the operand named
    const int64_t span = extent - first + 1;
    const auto bytes = [&](int64_t n) { return static_cast<std::size_t>(n * size); };
    if (insert) {
        // With first 3, extent 10 and k 2 the span is 8: elements 3 to 8 move to 5 to 10, the old
        // 9 and 10 are lost, and 3 and 4 are cleared. The move has to come first, or the clearing
        // would wipe elements still to be moved.
        mem.move(base + static_cast<VAddr>(k * size), base, bytes(span - k));
        ClearElements(a, base, k);
    } else {
        // With the same numbers elements 5 to 10 move down to 3 to 8, and the two freed places at
        // the end, 9 and 10, are cleared. Nothing beyond the extent moves.
        mem.move(base, base + static_cast<VAddr>(k * size), bytes(span - k));
        ClearElements(a, base + static_cast<VAddr>((span - k) * size), k);
    }
}

}  // namespace

// Applies one action to each array in the list, in order. A `continue` skips just the array at
// hand, while the early returns end the statement without a refresh and leave the arrays already
// done changed.
void CmdUPDTA(TPrgData& program)
{
    const char action = static_cast<char>(OperandByte(program, UpdtaRecord::kAction));
    const int32_t count = OperandInt(program, UpdtaRecord::kCount);
    for (const Operand& op : OperandList(program, UpdtaRecord::kArrays)) {
        const TFldDesc a = Resolve(program, op);
        if (a.type == kTypeNone || program.run.stopFlag) return;
        if ((action == 'I' || action == 'D') && a.type == kTypeTableField) {
            RunFatal("The Insert/Delete options in UPDTA don't work with CodeBase file array "
                     "fields");
            return;
        }
        // An unset index starts at element 1, and a plain field counts as an array of one, so the
        // same arithmetic serves both.
        const int64_t first = std::max(int32_t{a.elemIndex}, 1);
        const int64_t last = std::max<int64_t>(a.elemCount, 1);
        if (first > last) continue;
        if (a.type == kTypeTableField) {
            int64_t n = last - first + 1;
            if (count > 0) n = std::min<int64_t>(n, count);
            if (action == 'C' || action == 'A' || action == 'S')
                UpdateTableElements(program, a, action, n);
            continue;
        }
        if (a.size <= 0) continue;
        ProgramMemory().checkBlock(a.data, static_cast<std::size_t>((last - first + 1) * a.size));

        if (action == 'I' || action == 'D') {
            if (a.elemCount <= 0) {
                RunWarningNo(kErrNotArray);
                continue;
            }
            // Here the count is the last element taking part, measured from the start of the
            // array. For clear, add and subtract it is a number of elements from the named one. At
            // index 3 with count 10 in an array of 20, insert works on 3 to 10 and clear on 3 to
            // 12.
            int64_t extent = a.elemCount;
            if (count > 0 && count < extent) extent = count;
            if (first > extent) continue;
            // The value is the number of places to open or remove. With first 3 and extent 10 a
            // value of 50 becomes 8, which clears the whole stretch, and a negative one becomes 0,
            // which shifts nothing.
            const int64_t k = std::clamp<int64_t>(OperandInt(program, UpdtaRecord::kValue), 0,
                                                  extent - first + 1);
            ShiftElements(a, first, extent, k, action == 'I');
            continue;
        }
        int64_t n = last - first + 1;
        if (count > 0) n = std::min<int64_t>(n, count);
        if (action == 'C') {
            ClearElements(a, a.data, n);
        } else if (action == 'A' || action == 'S') {
            const int sign = action == 'A' ? 1 : -1;
            const bool real = a.type == kTypeReal;
            // Only the conversion the array's type uses is made, once for all its elements.
            const int32_t whole = real ? 0 : OperandInt(program, UpdtaRecord::kValue);
            const double value = real ? OperandFloat(program, UpdtaRecord::kValue) : 0;
            for (int64_t i = 0; i < n; ++i) {
                TFldDesc e = a;
                e.data = a.data + static_cast<VAddr>(i * a.size);
                AddToElement(e, sign, whole, value);
            }
        }
    }
    RefreshAll(program);
}

// ---- XFER --------------------------------------------------------------------------------

namespace {

// Where one side of a transfer lies and how many bytes it holds from there.
struct TransferEnd {
    VAddr at = kNil;
    int64_t room = 0;
    // Stays false until both address and room are known, so each early return of TransferSide
    // reports a side that cannot be used.
    bool ok = false;
};

// An area number from 1 to 4 makes the field operand a byte offset into that area; otherwise the
// operand names a field, and its address and remaining storage are used.
TransferEnd TransferSide(TPrgData& program, std::size_t fieldOffset, std::size_t areaOffset,
                         int32_t count)
{
    TransferEnd end;
    const Operand areaOp = GetOperand(program, areaOffset);
    const int32_t area = areaOp.type != 0 ? ValueInt(program, areaOp) : 0;
    if (area >= 1 && area <= 4) {
        TFldDesc d{};
        if (!ResolveAreaDesc(program, Operand{}, areaOp, d)) return end;
        const int64_t offset = OperandInt(program, fieldOffset);
        // An area must hold the entire count: offset 90 and count 20 in 100 bytes warns and fails.
        // A field that is too short is accepted here and the count reduced in CmdXFER. The 64-bit
        // offset keeps the sum from overflowing.
        if (offset < 0 || offset + count > d.size) {
            RunWarningNo(kErrAreaRange);
            return end;
        }
        end.at = d.data + static_cast<VAddr>(offset);
        end.room = d.size - offset;
        end.ok = true;
        return end;
    }
    const TFldDesc d = Resolve(program, GetOperand(program, fieldOffset));
    if (d.type == kTypeNone) return end;
    if (d.type == kTypeTableField) {
        const std::optional<RecordBufferView> bytes = Services().assignmentHooks->TableFieldBytes(d);
        if (!bytes) return end;
        end.at = bytes->address;
        end.room = bytes->size;
    } else {
        end.at = d.data;
        end.room = StorageFrom(d);
    }
    // Never beyond the block that holds the field either.
    const std::optional<AddressSpace::Block> block = ProgramMemory().blockOf(end.at);
    if (!block) return end;
    // A descriptor may claim more storage than its block has left, so the smaller of the two is
    // the room.
    end.room = std::min<int64_t>(end.room, block->end() - end.at);
    end.ok = true;
    return end;
}

}  // namespace

// Moves raw bytes with no conversion between types. Both sides are settled before anything is
// written, so a failure on either one leaves the destination untouched. With 'Y' the two operands
// go to the table record copy instead.
void CmdXFER(TPrgData& program)
{
    if (OperandByte(program, XferRecord::kRecord) == 'Y') {
        Services().assignmentHooks->CopyTableRecord(OperandInt(program, XferRecord::kFrom),
                                                  OperandInt(program, XferRecord::kTo));
        return;
    }
    const int32_t count = OperandInt(program, XferRecord::kCount);
    if (count < 1) return;
    const TransferEnd from = TransferSide(program, XferRecord::kFrom, XferRecord::kFromArea, count);
    if (!from.ok || program.run.stopFlag) return;
    const TransferEnd to = TransferSide(program, XferRecord::kTo, XferRecord::kToArea, count);
    if (!to.ok || program.run.stopFlag) return;
    int64_t n = count;
    if (n > from.room || n > to.room) {
        // A count beyond either field would spill into whatever lies next to it.
        RunWarningNo(kErrAreaRange);
        // A count of 50 from a field with 30 bytes to one with 40 moves 30, after the warning.
        n = std::min(from.room, to.room);
    }
    if (n <= 0) return;
    AddressSpace& mem = ProgramMemory();
    // Both ranges are checked before the move, since a fault found halfway would leave the
    // destination partly overwritten.
    mem.checkBlock(from.at, static_cast<std::size_t>(n));
    mem.checkBlock(to.at, static_cast<std::size_t>(n));
    mem.move(to.at, from.at, static_cast<std::size_t>(n));
}

// ---- DATE, TIME --------------------------------------------------------------------------

namespace {

// A business program does not get to change the machine's clock: the request is traced and
// the clock stays as it is.
void RefuseClockChange(std::string_view statement)
{
    // Without tracing the request leaves no sign at all; the program simply continues.
    if (TraceOn())
        TraceLine(std::string(statement) + " S: the system clock is not set by programs; it is "
                                           "left unchanged");
}

}  // namespace

// The type is checked before the mode, so even a refused 'S' needs a date field. 'G' stores
// today's packed date directly as four bytes, with no text or conversion between, and a mode other
// than these two does nothing.
void CmdDATE(TPrgData& program)
{
    const TFldDesc d = Resolve(program, GetOperand(program, FieldActionRecord::kField));
    if (d.type != kTypeDate) {
        RunWarningNo(kErrNotDate);
        return;
    }
    const char mode = static_cast<char>(OperandByte(program, FieldActionRecord::kAction));
    if (mode == 'G') {
        ProgramMemory().writeU32(d.data, DateTimeToPackedDate(Now()).value);
        RefreshAll(program);
    } else if (mode == 'S') {
        RefuseClockChange("DATE");
    }
}

// Follows the same pattern as CmdDATE, with the time part of the clock and a field that must be of
// type time.
void CmdTIME(TPrgData& program)
{
    const TFldDesc d = Resolve(program, GetOperand(program, FieldActionRecord::kField));
    if (d.type != kTypeTime) {
        RunWarningNo(kErrRecordZero);
        return;
    }
    const char mode = static_cast<char>(OperandByte(program, FieldActionRecord::kAction));
    if (mode == 'G') {
        ProgramMemory().writeU32(d.data, DateTimeToPackedTime(Now()).value);
        RefreshAll(program);
    } else if (mode == 'S') {
        RefuseClockChange("TIME");
    }
}

// ---- Installing --------------------------------------------------------------------------

void InstallAssignmentCommands(std::span<CommandHandler, kCommandSlots> table)
{
    // Each handler goes into the slot of its opcode, where an earlier entry would be replaced.
    // Slots not named here keep what they held, so other command groups can share the table as
    // long as no opcode is claimed twice.
    table[kOpcodeASSIGN] = CmdASSIGN;
    table[kOpcodeFILL] = CmdFILL;
    table[kOpcodeARROW] = CmdARROW;
    table[kOpcodeUPDTA] = CmdUPDTA;
    table[kOpcodeXFER] = CmdXFER;
    table[kOpcodeINC] = CmdINC;
    table[kOpcodeMID] = CmdMID;
    table[kOpcodeREDEF] = CmdREDEF;
    table[kOpcodeREMVA] = CmdREMVA;
    table[kOpcodeADD] = CmdADD;
    table[kOpcodeDEC] = CmdDEC;
    table[kOpcodeDEALOC] = CmdDEALOC;
    table[kOpcodeINSERT] = CmdINSERT;
    table[kOpcodeALLOC] = CmdALLOC;
    table[kOpcodeDELC] = CmdDELC;
    table[kOpcodeDATE] = CmdDATE;
    table[kOpcodeTIME] = CmdTIME;
    table[kOpcodeUP] = CmdUP;
    table[kOpcodeTRIM] = CmdTRIM;
    table[kOpcodeJUST] = CmdJUST;
}

}  // namespace qel
