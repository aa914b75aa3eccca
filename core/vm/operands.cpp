// Operand resolution, the operand-buffer accessors and fields by name.
#include "core/vm/operands.h"

#include <algorithm>
#include <charconv>
#include <limits>

#include "core/program/program.h"
#include "core/program/run_error_numbers.h"
#include "core/program/run_errors.h"
#include "core/shared/runtime_services.h"
#include "core/values/value_services.h"
#include "core/values/values.h"
#include "core/vm/expression_hooks.h"
#include "platform/bytes.h"
#include "platform/codepage.h"
#include "platform/dialogs.h"

namespace qel {

namespace {

// The element count DerefDesc gives a pointed-at value, whose real count is unknown. No 32-bit
// element number exceeds it, so an upper range test passes.
constexpr int32_t kUnboundedElements = std::numeric_limits<int32_t>::max();

// Counts nested resolutions, so that a value that names itself ends in an error.
class DepthGuard {
public:
    DepthGuard() { ++operands_detail::resolveDepth; }
    ~DepthGuard() { --operands_detail::resolveDepth; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;
    // The constructor has already counted this level, so exactly kMaxResolveDepth nested levels
    // pass and the next one is refused.
    bool TooDeep() const { return operands_detail::resolveDepth > kMaxResolveDepth; }
};

// Marks the program as resolving an array's indirect operand for its scope.
class IndirectScope {
public:
    explicit IndirectScope(TPrgData& program)
        : program_(program), previous_(program.run.indirectResolution)
    {
        program_.run.indirectResolution = true;
    }
    // Puts back the earlier value instead of clearing it, so that an array resolved inside another
    // array's indirect operand does not end the outer scope early.
    ~IndirectScope() { program_.run.indirectResolution = previous_; }
    IndirectScope(const IndirectScope&) = delete;
    IndirectScope& operator=(const IndirectScope&) = delete;

private:
    TPrgData& program_;
    bool previous_;
};

void BadConstant(uint32_t offset)
{
    RunFatal("Invalid constant offset in the program: " + std::to_string(offset));
}

// The `length` bytes at `offset` of the constant pool, or false after a fatal error when they
// do not lie in it.
bool ReadConstChecked(const TPrgData& p, uint32_t offset, std::span<uint8_t> out)
{
    // Added in 64 bits: an offset of 0xFFFFFFFF plus a few bytes would wrap in 32 bits to a small
    // number and pass the test.
    if (uint64_t{offset} + out.size() > p.header.constSize) {
        BadConstant(offset);
        return false;
    }
    p.ReadConst(offset, out);
    return true;
}

void ResolveConst(TPrgData& p, uint32_t ref, TFldDesc& out)
{
    // A reference with its top bit set gives an empty descriptor and raises no error, unlike one
    // that points outside the pool.
    if (static_cast<int32_t>(ref) < 0) {
        out = TFldDesc{};
        return;
    }
    const std::optional<ConstShape> shape = ConstShapeAt(p, ref);
    if (!shape) {
        BadConstant(ref);
        out = TFldDesc{};
        return;
    }
    TFldDesc& d = out;  // built in place, as ResolveField does
    d = TFldDesc{};
    d.type = shape->type;
    d.decimals = shape->decimals;
    d.dispLen = shape->dispLen;
    d.size = shape->size;
    // The descriptor points straight into the constant pool, past the head: with a 4-byte head at
    // reference 100 the value begins at 104.
    d.data = p.ConstAddress(ref + shape->headSize);
}

void ResolveField(TPrgData& p, uint32_t ref, TFldDesc& out);

// The operand an F value holds.
Operand HeldOperand(const TFldDesc& value)
{
    std::array<uint8_t, kOperandSize> bytes{};
    ProgramMemory().readBytes(value.data, bytes);
    return Operand::FromBytes(bytes);
}

// The bytes that reading or storing the value touches: an alpha value's display length, the
// width of a value of a fixed-width type (its readers take that width whatever the size says),
// a packed value's size or, without one, the width its length gives.
int64_t ValueExtent(const TFldDesc& d)
{
    int64_t bytes = d.size;
    switch (d.type) {
    case kTypePacked:
        // The length stands in only when no size was set; a packed value that has a size keeps it.
        if (d.size <= 0) bytes = StorageWidth(kTypePacked, d.dispLen);
        break;
    case kTypeMemo:
    case kTypeTableField:
        break;
    default:
        bytes = std::max<int64_t>(bytes, StorageWidth(d.type, d.dispLen));
        break;
    }
    // At least one byte, so that even an empty value needs a live address. It also keeps a
    // negative size from becoming a huge number when PointedValue casts the result to an unsigned
    // type.
    return std::max<int64_t>(bytes, 1);
}

// The value a P value points at. Programs move pointers by arithmetic, and the five items
// come from bytes that a record or a program may have filled, so all the value's bytes must
// lie in one live block: when they do not, a fatal error, and the descriptor comes back empty.
TFldDesc PointedValue(const TFldDesc& pointer, int32_t elemCount)
{
    PointerBytes b{};
    ProgramMemory().readBytes(pointer.data, b);
    TFldDesc d = DecodePointer(b);
    // The stored pointer does not supply the element count used here; the caller chooses what
    // stands for an unknown one: -1 while resolving, kUnboundedElements in DerefDesc.
    d.elemCount = elemCount;
    const auto bytes = static_cast<std::size_t>(ValueExtent(d));
    if (d.size < 0 || !ProgramMemory().validBlock(d.data, bytes)) {
        RunFatal("The pointer does not point at a value: address " + std::to_string(d.data));
        return TFldDesc{};
    }
    return d;
}

// The value an F or P value leads to; with `allowText` an alpha value is compiled as an
// expression. `out` is left as it was when the text does not compile.
void ResolveReferenceValue(TPrgData& p, const TFldDesc& value, TFldDesc& out, bool allowText)
{
    switch (value.type) {
    case kTypeAlpha:
        if (!allowText) break;
        {
            const Operand op = Services().expressionHooks->CompileExpression(p, ValueToText(value));
            // Type 0 means that the text did not compile, and then out is not touched.
            if (op.type != 0) ResolveOperand(p, op, out);
        }
        return;
    case kTypeFieldRef:
        // The array code needs the reference itself, to index what it names.
        if (p.run.indirectResolution) {
            out = value;
            return;
        }
        // The held operand may lead to another reference, or back to this field. Each step goes
        // through ResolveOperand, whose depth count ends such a circle with an error.
        ResolveOperand(p, HeldOperand(value), out);
        return;
    case kTypePointer:
        // The -1 marks an unknown element count, which ResolveElement looks for when the letter is
        // 'q'.
        out = PointedValue(value, -1);
        return;
    default:
        break;
    }
    // Reached by values that are no reference at all, and by alpha values when the caller does not
    // allow text.
    RunFatalNo(kErrNotReference);
    out = TFldDesc{};
}

void ResolveField(TPrgData& p, uint32_t ref, TFldDesc& out)
{
    const auto reference = static_cast<int32_t>(ref);
    // Read in place: every part of the entry needed is copied out before anything runs
    // that could grow the field table.
    const TFieldEntry* entry = p.FieldEntryRef(reference);
    if (entry == nullptr) {
        RunFatal("Invalid field reference in the program: " + std::to_string(ref));
        out = TFldDesc{};
        return;
    }
    ResolveFieldEntry(p, reference, *entry, out);
}

}  // namespace

void ResolveFieldEntry(TPrgData& p, int32_t reference, const TFieldEntry& e, TFldDesc& out)
{
    // Recorded before the test for a defined field, so a field that fails here is still the last
    // one referred to.
    p.lastFieldRef = reference;
    if (!e.defined) {
        RunFatalNamed(kErrFieldNotDefined, e.Name(), static_cast<int>(kFieldNameSize), 0);
        out = TFldDesc{};
        return;
    }
    // Built in place: a packed descriptor assembled in a local and then copied whole makes
    // the copy wait for every narrow store before it, on each of the many fields resolved.
    TFldDesc& d = out;
    d = TFldDesc{};
    // Both alpha types leave here as kTypeAlpha, so code that works on descriptors has one alpha
    // type to test.
    d.type = e.type == kTypeVarAlpha ? kTypeAlpha : e.type;
    d.data = e.data;
    d.decimals = e.decimals;
    d.dispLen = e.dispLen;
    d.size = e.storageSize;
    d.elemCount = e.elemCount;
    d.upperCase = e.upperCase;
    d.memoIndex = e.memoIndex;
    d.fmtKind = e.fmtKind;
    d.fmtRef = e.fmtRef;
    d.fieldRef = reference;
    if (e.fileBound) {
        d.fileHandle = e.ownerHandle;
        d.binding = e.binding;
    }
    if (e.tableBound) {
        // The type gives way to kTypeTableField, so the field's own type moves to realType. Code
        // that asks for a type has to look at both, as ResolveAlpha and ValueChar do.
        d.realType = d.type;
        d.type = kTypeTableField;
        d.data = e.tableField;
        d.tableHandle = e.tableId;
        d.tableFieldPos = e.tableFieldPos;
    }
    // Comes after the file binding so that the mark of a temporary, -1, wins over a file handle.
    // StoreToOperand sets the same mark by hand.
    if (e.IsTemporary()) d.fileHandle = -1;
    if (e.resolveType != 0) {
        const auto resolveType = static_cast<char>(e.resolveType);
        // Copied before ResolveOperand runs: e may lie in the field table itself, which an
        // expression could make grow and move.
        const uint32_t resolveRef = e.resolveRef;
        TFldDesc source{};
        ResolveOperand(p, resolveType, resolveRef, source);
        if (source.type == 0) {
            out = TFldDesc{};
            return;
        }
        // A field with an operand of its own is refreshed at each resolution: the operand's value
        // is stored into the field first, and the descriptor then shows the new value. When the
        // operand gives nothing, the field's descriptor is emptied too and nothing is stored.
        StoreValue(d, reference, source);
    }
}

namespace {

void ResolveLiteralNumber(TPrgData& p, uint32_t ref, TFldDesc& out)
{
    // With qel32 set only the low 16 bits count, without a sign: 0x1FFFF gives 65535. Otherwise
    // the whole reference is the number, and 0xFFFFFFFF gives -1.
    const int32_t value = p.qel32 ? static_cast<int32_t>(ref & 0xFFFF) : static_cast<int32_t>(ref);
    // A descriptor points at its value in program memory, and a literal has no place there, so it
    // gets 4 bytes of temporary memory.
    const VAddr at = TempAlloc(p, 4);
    if (at == kNil) {
        out = TFldDesc{};
        return;
    }
    ProgramMemory().writeI32(at, value);
    TFldDesc d = MakeFldDesc(kTypeLong, at, 10, 4, 0);
    d.memoIndex = -1;
    // Holds the number a second time, in the descriptor itself, though the value is no table
    // field.
    d.tableFieldPos = value;
    out = d;
}

// Unlike a 'C' constant, the byte stands in the pool with no head before it, and the descriptor
// points at a temporary copy instead of the pool.
void ResolveLiteralChar(TPrgData& p, uint32_t ref, TFldDesc& out)
{
    uint8_t byte = 0;
    if (!ReadConstChecked(p, ref, std::span(&byte, 1))) {
        out = TFldDesc{};
        return;
    }
    const VAddr at = TempAlloc(p, 1);
    if (at == kNil) {
        out = TFldDesc{};
        return;
    }
    ProgramMemory().writeU8(at, byte);
    out = MakeFldDesc(kTypeAlpha, at, 1, 1, 0);
}

void ResolveExpression(TPrgData& p, uint32_t ref, TFldDesc& out)
{
    // The evaluator keeps this statement's operands and position across the calls it runs.
    const std::optional<int32_t> result = Services().expressionHooks->EvalExprCode(p, ref);
    // Leaves out as it came in, except for the members ResolveOperand cleared. Callers that start
    // from an empty descriptor, as Resolve does, then see type 0.
    if (p.run.stopFlag || !result) return;
    ResolveField(p, static_cast<uint32_t>(*result), out);
}

// Takes two steps: the field is resolved, then what its value leads to. An F or P value is
// followed; an alpha value is compiled, so a field holding the text "A+B" gives the value of that
// expression.
void ResolveIndirect(TPrgData& p, uint32_t ref, TFldDesc& out)
{
    TFldDesc field{};
    ResolveField(p, ref, field);
    if (field.type == 0) {
        out = TFldDesc{};
        return;
    }
    ResolveReferenceValue(p, field, out, true);
}

// The reference names two operands side by side in the constant pool, first the array and then the
// element number. 'Y' gives the element, 'y' follows the reference that the element holds, and 'q'
// reaches the array through the value of a field.
void ResolveElement(TPrgData& p, char letter, uint32_t ref, TFldDesc& out)
{
    std::array<uint8_t, 2 * kOperandSize> pair{};
    if (!ReadConstChecked(p, ref, pair)) {
        out = TFldDesc{};
        return;
    }
    const Operand array = Operand::FromBytes(std::span(pair).first(kOperandSize));
    const Operand element = Operand::FromBytes(std::span(pair).subspan(kOperandSize));
    TFldDesc number{};
    ResolveOperand(p, element, number);
    // After the number: an element inside it (A[B[1]]) would otherwise stand as the one named.
    if (letter != 'q') LastElement(p) = {element, array};
    if (number.type == 0) {
        out = TFldDesc{};
        return;
    }
    const int32_t n = ValueToInt(number);

    TFldDesc d{};
    if (letter == 'q') {
        // Inside this scope an F value comes back as itself instead of being followed, so the
        // array step below still has the reference.
        IndirectScope indirect(p);
        ResolveIndirect(p, array.ref, d);
    } else if (array.type == 'M') {
        IndirectScope indirect(p);
        ResolveOperand(p, array, d);
    } else {
        ResolveOperand(p, array, d);
    }
    if (d.type == 0) {
        out = TFldDesc{};
        return;
    }
    // A pointer does not know its count, so the requested number becomes the count: for n = 7 the
    // test below compares 7 with 7. A negative n is still refused there.
    if (letter == 'q' && d.elemCount == -1) d.elemCount = n;
    // With 10 elements, 0 to 10 pass and 11 fails. 0 is accepted because AddressElement takes it
    // as the first element.
    if (n < 0 || d.elemCount < n) {
        RunFatalNo(kErrElementRange);
        out = TFldDesc{};
        return;
    }
    if (!AddressElement(d, n)) {
        out = TFldDesc{};
        return;
    }
    if (letter == 'q') {
        out = d;
        return;
    }
    // An element is not the whole field, so it must not carry the field's reference;
    // StoreToOperand passes this member on to StoreValue for every target that is not of type 'F'.
    d.fieldRef = 0;
    if (letter == 'y') {
        // Text is not allowed here: an alpha element raises the error for a value that is no
        // reference, where 'M' would compile it.
        ResolveReferenceValue(p, d, out, false);
        return;
    }
    out = d;
}

std::string TrimBlanks(std::string_view s)
{
    const auto first = s.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    const auto last = s.find_last_not_of(' ');
    return std::string(s.substr(first, last - first + 1));
}

void ArrayElementBox(std::string text, std::string caption, uint32_t icon)
{
    BoxRequest box;
    box.text = std::move(text);
    box.caption = std::move(caption);
    box.flags = MB_OK | icon;
    Dialogs().messageBox(box);
}

}  // namespace

// Moves the descriptor in place from the first element to element n, counting from 1. The
// descriptor must stand at the first element: a second call would step on from the element already
// chosen.
bool AddressElement(TFldDesc& array, int32_t n)
{
    const int64_t k = std::max(n, 1);
    if (array.type == kTypeTableField) {
        if (array.data == kNil) RunWarning("field is nil - b4");
        // A table field moves by field position, not by address: first position 5 and n = 3 give
        // 7. A missing field only warns and still returns true, so a caller that needs the value
        // has to test data for kNil.
        const int64_t position = int64_t{array.tableFieldPos} + k - 1;
        array.data =
            position <= std::numeric_limits<int32_t>::max()
                ? Services().values->TableFieldAt(array.tableHandle, static_cast<int32_t>(position))
                : kNil;
        if (array.data == kNil) RunWarning("field is nil");
        array.tableFieldPos = static_cast<int32_t>(std::min<int64_t>(position, INT32_MAX));
    } else {
        // Elements lie one after another: address 1000, size 8 and n = 3 give 1016. The 64-bit sum
        // lets the test below see a result outside the 32-bit address range.
        const int64_t at = int64_t{array.data} + (k - 1) * int64_t{array.size};
        if (at < 0 || at > std::numeric_limits<uint32_t>::max()) {
            RunFatalNo(kErrElementRange);
            return false;
        }
        array.data = static_cast<VAddr>(at);
    }
    // Keeps the number as given, so 0 stays 0 although the first element was taken. ArrayElementOf
    // allows for that when it works back to the first position.
    array.elemIndex = n;
    return true;
}

// Stricter than ResolveElement: 0 is refused, and a number out of range gives nullopt without
// raising an error. The array descriptor is copied, so the caller's one does not move.
std::optional<TFldDesc> ArrayElementOf(const TFldDesc& array, int32_t n)
{
    if (array.elemCount <= 0 || n < 1 || n > array.elemCount) return std::nullopt;
    TFldDesc element = array;
    if (array.type != kTypeTableField) {
        const std::optional<VAddr> at = ArrayElementPtr(n, array);
        if (!at) return std::nullopt;
        element.data = *at;
        element.elemIndex = n;
        return element;
    }
    // A chosen element's descriptor already stands at its own position.
    const int64_t first =
        int64_t{array.tableFieldPos} - (std::max(int32_t{array.elemIndex}, 1) - 1);
    // Undoes the earlier step before taking a new one: at position 7 with element 3 chosen, the
    // first element is at 7 - 2 = 5. A result below 1 means that the position and the element
    // number do not belong together.
    if (first < 1) return std::nullopt;
    element.tableFieldPos = static_cast<int32_t>(first);
    if (!AddressElement(element, n) || element.data == kNil) return std::nullopt;
    return element;
}

// ---- Operand ---------------------------------------------------------------------------

std::array<uint8_t, kOperandSize> Operand::Bytes() const
{
    std::array<uint8_t, kOperandSize> b{};
    b[0] = static_cast<uint8_t>(type);
    // One byte of type, then the reference with its low byte first: 'F' with 0x102 is stored as 46
    // 02 01 00 00 in hex. FromBytes reads the same layout back.
    storeLE<uint32_t>(b.data() + 1, ref);
    return b;
}

Operand Operand::FromBytes(std::span<const uint8_t> bytes)
{
    // Too few bytes give an operand of type 0, which stands for an omitted one.
    if (bytes.size() < kOperandSize) return {};
    return {static_cast<char>(bytes[0]), loadLE<uint32_t>(bytes.data() + 1)};
}

// ---- Resolution --------------------------------------------------------------------------

std::optional<ConstShape> ConstShapeAt(const TPrgData& p, uint32_t ref)
{
    std::array<uint8_t, 4> head{};
    // Only the type byte is required at first, because a constant of a short type has no longer
    // head and may stand at the very end of the pool.
    if (uint64_t{ref} + 1 > p.header.constSize) return std::nullopt;
    p.ReadConst(ref, std::span(head).first(1));
    ConstShape c;
    c.type = static_cast<char>(head[0]);
    c.dispLen = c.type == kTypeByte || c.type == kTypeLogical ? 3 : c.type == kTypeShort ? 5 : 10;
    if (!IsShortConstType(c.type)) {
        if (uint64_t{ref} + head.size() > p.header.constSize) return std::nullopt;
        p.ReadConst(ref, head);
        c.decimals = head[1];
        // The long head is type, decimals and a 2-byte length with its low byte first: 2C 01 means
        // 300.
        c.dispLen = loadLE<uint16_t>(head.data() + 2);
        c.headSize = 4;
    }
    c.size = StorageWidth(c.type, c.dispLen);
    // The head and the whole value must lie in the pool, so ResolveConst can hand out the address
    // without a test of its own.
    if (uint64_t{ref} + c.headSize + static_cast<uint64_t>(std::max(c.size, 0)) >
        p.header.constSize)
        return std::nullopt;
    return c;
}

void ResolveOperand(TPrgData& program, char type, uint32_t ref, TFldDesc& out)
{
    // Some paths return without filling out, such as a stopped expression or text that does not
    // compile. Clearing these members first keeps a reused descriptor from showing an earlier
    // value's file, element or format.
    out.fileHandle = 0;
    out.elemIndex = 0;
    out.upperCase = 0;
    out.fmtKind = 0;
    DepthGuard depth;
    if (depth.TooDeep()) {
        RunFatalNo(kErrNotReference);
        out = TFldDesc{};
        return;
    }
    switch (type) {
    case 'C':
        ResolveConst(program, ref, out);
        break;
    case 'F':
        ResolveField(program, ref, out);
        break;
    case 'N':
        ResolveLiteralNumber(program, ref, out);
        break;
    case 'X':
        ResolveExpression(program, ref, out);
        break;
    case 'M':
        ResolveIndirect(program, ref, out);
        break;
    case 'Y':
    case 'y':
    case 'q':
        ResolveElement(program, type, ref, out);
        break;
    case 's':
        ResolveLiteralChar(program, ref, out);
        break;
    default:
        // Type 0, an omitted operand, ends here as well as any unknown letter: an empty descriptor
        // and no error. Callers test for type 0.
        out = TFldDesc{};
        break;
    }
}

TFldDesc Resolve(TPrgData& program, Operand op)
{
    TFldDesc d{};
    ResolveOperand(program, op, d);
    return d;
}

void DerefField(TPrgData& program, int32_t fieldRef, TFldDesc& out)
{
    ResolveOperand(program, 'F', static_cast<uint32_t>(fieldRef), out);
    // When the field did not resolve, following it would add a second error to the one already
    // raised.
    if (out.type != 0) DerefDesc(program, out);
}

void DerefDesc(TPrgData& program, TFldDesc& desc)
{
    switch (desc.type) {
    case kTypeFieldRef:
        // desc is both source and target. The held operand is read out of it while the arguments
        // are formed, before ResolveOperand starts to clear it.
        ResolveOperand(program, HeldOperand(desc), desc);
        return;
    case kTypePointer:
        desc = PointedValue(desc, kUnboundedElements);
        return;
    default:
        RunFatalNo(kErrNotReference);
        // Only the address is cleared and the type stays, so here a failure shows in data and not
        // in type.
        desc.data = kNil;
        return;
    }
}

bool ResolveAlpha(TPrgData& program, Operand op, TFldDesc& out, std::optional<int32_t> resultRef)
{
    ResolveOperand(program, op, out);
    if (out.type == kTypeAlpha || (out.type == kTypeTableField && out.realType == kTypeAlpha))
        return true;
    RunWarningNo(kErrNotAlpha);
    // With a result field given, a failed test also stores logical false there, a single zero
    // byte, so the function's result is set although its work is not done.
    if (resultRef) {
        const VAddr at = TempAlloc(program, 1);
        if (at != kNil) {
            ProgramMemory().writeU8(at, 0);
            StoreToOperand(program, 'F', static_cast<uint32_t>(*resultRef),
                           MakeFldDesc(kTypeLogical, at, 3, 1, 0));
        }
    }
    return false;
}

bool ResolveOrArea(TPrgData& program, std::size_t offset, std::size_t areaOffset, TFldDesc& out)
{
    return ResolveAreaDesc(program, GetOperand(program, offset), GetOperand(program, areaOffset),
                           out);
}

bool ResolveAreaDesc(TPrgData& program, Operand op, Operand areaOp, TFldDesc& out)
{
    const int32_t area = areaOp.type != 0 ? ValueInt(program, areaOp) : 0;
    // A number from 1 to 4 chooses an extra area, and the ordinary operand is then not resolved at
    // all. An omitted area operand counts as 0 and leads to the ordinary operand.
    if (area >= 1 && area <= 4) {
        const std::optional<ExtraAreaView> view =
            Services().extraAreas != nullptr ? Services().extraAreas->Area(area) : std::nullopt;
        if (!view) {
            RunFatalNo(kErrNoArea);
            return false;
        }
        const auto size = static_cast<int32_t>(view->size);
        // The area is presented as one alpha value as long as the whole area, so the caller can
        // treat both kinds of source alike.
        out = MakeFldDesc(kTypeAlpha, view->address, size, size, 0);
        return true;
    }
    ResolveOperand(program, op, out);
    return out.type != 0;
}

void StoreToOperand(TPrgData& program, char type, uint32_t ref, const TFldDesc& value)
{
    const TFieldEntry* entry =
        type == 'F' ? program.FieldEntryRef(static_cast<int32_t>(ref)) : nullptr;
    if (entry != nullptr && entry->IsTemporary()) {
        // A temporary takes the value's shape, so it need not be defined yet.
        TFldDesc temporary{};
        temporary.fileHandle = -1;
        StoreValue(temporary, static_cast<int32_t>(ref), value);
        return;
    }
    TFldDesc dest{};
    ResolveOperand(program, type, ref, dest);
    // The target could not be resolved; nothing is stored.
    if (dest.type == 0) return;
    StoreValue(dest, type == 'F' ? static_cast<int32_t>(ref) : dest.fieldRef, value);
}

// ---- The operand buffer ------------------------------------------------------------------

Operand GetOperand(const TPrgData& program, std::size_t offset)
{
    // The limit is subtracted from the buffer size instead of adding to offset, which could wrap
    // for a huge offset. An offset too near the end reads as an omitted operand, while SetOperand
    // drops the write.
    if (offset > kOperandBufferSize - kOperandSize) return {};
    return Operand::FromBytes(std::span(program.run.operands).subspan(offset, kOperandSize));
}

void SetOperand(TPrgData& program, std::size_t offset, Operand op)
{
    if (offset > kOperandBufferSize - kOperandSize) return;
    const auto b = op.Bytes();
    std::copy(b.begin(), b.end(),
              program.run.operands.begin() + static_cast<std::ptrdiff_t>(offset));
}

uint8_t OperandByte(const TPrgData& program, std::size_t offset)
{
    return offset < kOperandBufferSize ? program.run.operands[offset] : 0;
}

uint32_t OperandDword(const TPrgData& program, std::size_t offset)
{
    if (offset > kOperandBufferSize - 4) return 0;
    return loadLE<uint32_t>(program.run.operands.data() + offset);
}

bool OperandIsY(const TPrgData& program, std::size_t offset)
{
    // Compares the raw byte in the statement and resolves nothing, unlike OperandBool, which
    // evaluates an operand.
    return OperandByte(program, offset) == 'Y';
}

int32_t OperandInt(TPrgData& program, std::size_t offset)
{
    return ValueInt(program, GetOperand(program, offset));
}

char OperandChar(TPrgData& program, std::size_t offset)
{
    return ValueChar(program, GetOperand(program, offset));
}

std::string OperandText(TPrgData& program, std::size_t offset)
{
    return ValueText(program, GetOperand(program, offset));
}

double OperandFloat(TPrgData& program, std::size_t offset)
{
    return ValueFloat(program, GetOperand(program, offset));
}

bool OperandBool(TPrgData& program, std::size_t offset)
{
    return ValueBool(program, GetOperand(program, offset));
}

std::array<int32_t, 2> OperandIntPair(TPrgData& program, std::size_t offset)
{
    // The braces fix the order, first operand before second, which matters because resolving an
    // operand may run an expression.
    return {OperandInt(program, offset), OperandInt(program, offset + kOperandSize)};
}

void OperandDesc(TPrgData& program, std::size_t offset, TFldDesc& out)
{
    ResolveOperand(program, GetOperand(program, offset), out);
}

std::vector<Operand> OperandList(TPrgData& program, std::size_t offset)
{
    return OperandList(program, GetOperand(program, offset));
}

std::vector<Operand> OperandList(TPrgData& program, Operand op)
{
    std::vector<Operand> list;
    if (op.type == 0) return list;
    const TFldDesc d = Resolve(program, op);
    if (d.type == kTypeNone || d.data == kNil) return list;
    uint32_t count = kMaxListOperands;
    // A known size limits the list to the whole operands that fit in it. Without one, the list
    // runs to the first operand of type 0, the end of valid memory or kMaxListOperands.
    if (d.size > 0) count = std::min<uint32_t>(count, static_cast<uint32_t>(d.size) / kOperandSize);
    for (uint32_t i = 0; i < count; ++i) {
        const VAddr at = d.data + i * kOperandSize;
        // Tested for each item, so a list without an end mark stops at the last whole operand in
        // valid memory and keeps those already read.
        if (!ProgramMemory().valid(at, kOperandSize)) break;
        uint8_t bytes[kOperandSize];
        ProgramMemory().readBytes(at, bytes);
        const Operand item = Operand::FromBytes(bytes);
        if (item.type == 0) break;
        list.push_back(item);
    }
    return list;
}

// ---- Values of operands --------------------------------------------------------------------

int32_t ValueInt(TPrgData& program, Operand op)
{
    return ValueToInt(Resolve(program, op));
}

double ValueFloat(TPrgData& program, Operand op)
{
    return ValueToFloat(Resolve(program, op));
}

std::string ValueText(TPrgData& program, Operand op)
{
    return ValueToText(Resolve(program, op));
}

bool ValueBool(TPrgData& program, Operand op)
{
    return ValueToBool(Resolve(program, op));
}

// Gives the first character of an alpha value and 0 for an empty one or any other type; a number
// is not turned into text. A table field has to be read through ValueToText, because its data is
// not the address of its characters.
char ValueChar(TPrgData& program, Operand op)
{
    const TFldDesc d = Resolve(program, op);
    if (d.type == kTypeAlpha)
        return d.size > 0 ? static_cast<char>(ProgramMemory().readU8(d.data)) : 0;
    if (d.type == kTypeTableField && d.realType == kTypeAlpha) {
        const std::string text = ValueToText(d);
        return text.empty() ? 0 : text[0];
    }
    return 0;
}

PackedDate ValueDate(TPrgData& program, Operand op)
{
    // An omitted operand gives the empty date at once, without resolving or converting anything.
    if (op.type == 0) return PackedDate{};
    return ValueToDate(Resolve(program, op));
}

PackedTime ValueTime(TPrgData& program, Operand op)
{
    if (op.type == 0) return PackedTime{};
    return ValueToTime(Resolve(program, op));
}

// ---- Fields by name ------------------------------------------------------------------------

int32_t FindField(const TPrgData& program, std::string_view name, GridFieldRecord& out)
{
    const int32_t index = program.FindFieldIndex(name);
    if (index < 0) return -1;
    TFieldEntry e;
    program.GetFieldEntryAt(index, e);
    out.type = 'F';
    // A reference is the entry's index times the entry size: index 3 with entries of 100 bytes
    // gives 300. LookupField divides by the same size to get the index back.
    out.fieldRef = index * program.FieldEntrySize();
    out.zFlag = e.type == 'Z';
    return out.fieldRef;
}

bool FindFieldEntry(const TPrgData& program, std::string_view name, TFieldEntry& out)
{
    const int32_t index = program.FindFieldIndex(UpperCase1252(name));
    TFieldEntry e;
    // Read into a local entry first, so out keeps its old content when the field is missing or not
    // yet defined.
    if (index < 0 || !program.GetFieldEntryAt(index, e) || !e.defined) return false;
    out = e;
    return true;
}

int32_t LookupField(TPrgData& program, std::string_view name, GridFieldRecord& out)
{
    const std::string given = TrimBlanks(name);
    const auto open = given.find('[');
    const std::string base = open == std::string::npos ? given : given.substr(0, open);
    // "TOTAL[3]" has its bracket at 5 and a length of 8, so one character is taken from position
    // 6: "3". The length test keeps the subtraction from going below zero for a text such as "A[".
    const std::string index = open == std::string::npos || given.size() < open + 2
                                  ? std::string()
                                  : given.substr(open + 1, given.size() - open - 2);

    const int32_t ref = FindField(program, base, out);
    if (ref < 0) return -1;
    TFieldEntry entry;
    if (program.GetFieldEntryAt(ref / program.FieldEntrySize(), entry) && entry.fileBound &&
        !entry.defined) {
        // A file's field before its file is opened (a form binds its controls before the
        // program's start may make and open the table): its entry gives its shape, and its
        // value is reached through the reference once OPEN has bound it.
        out.desc = TFldDesc{};
        out.desc.type = entry.type;
        out.desc.dispLen = entry.dispLen;
        out.desc.decimals = entry.decimals;
        out.desc.size = entry.storageSize;
        out.desc.elemCount = entry.elemCount;
        out.desc.fieldRef = ref;
    } else {
        ResolveOperand(program, 'F', static_cast<uint32_t>(ref), out.desc);
    }
    out.elementType = 0;
    out.elementNumber = 0;
    if (index.empty()) return ref;

    // Any index that does not begin with 1 to 9 is taken as a field name, "0" included.
    if (index[0] < '1' || index[0] > '9') {
        GridFieldRecord indexField;
        const int32_t indexRef = FindField(program, index, indexField);
        if (indexRef < 0) {
            ArrayElementBox("Array Spec: " + index, "Array Element Error - Name Not Found",
                            MB_ICONERROR);
            return -1;
        }
        // Only the reference of the index field is kept, not its present value, so the element can
        // follow the field as it changes.
        out.elementType = 'F';
        out.elementRef = indexRef;
        return ref;
    }
    int32_t n = 0;
    const auto [end, error] = std::from_chars(index.data(), index.data() + index.size(), n);
    // The whole index must be digits and fit in 32 bits: "12X" stops early and is refused.
    if (error != std::errc() || end != index.data() + index.size()) {
        ArrayElementBox("Array element number error: " + given, "Array Element Error", 0);
        return -1;
    }
    if (n > out.desc.elemCount) {
        ArrayElementBox("Array element number exceeds max: " + given, "Array Element Error", 0);
        return -1;
    }
    // Counted from 0 here, while programs count from 1: [3] gives 2. A name without an index also
    // has 0, the same as [1].
    out.elementNumber = n - 1;
    return ref;
}

// ---- Temporary memory ----------------------------------------------------------------------

VAddr TempAlloc(TPrgData& program, int32_t size)
{
    // Memory is handed out in sequence by raising tempUsed, and this function takes none back.
    // Callers get kNil after the fatal error and must leave without writing; a size of 0 succeeds
    // and uses nothing.
    if (size < 0 || program.TempArea() == kNil || program.TempFree() < size) {
        RunFatal("No temp memory remaining");
        return kNil;
    }
    const VAddr at = program.TempPointer();
    program.tempUsed += size;
    return at;
}

}  // namespace qel
