// The built-in function call frame and the result setters.
#include "core/vm/function_args.h"

#include <algorithm>
#include <array>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/program/program.h"
#include "core/vm/operands.h"
#include "platform/address_space.h"
#include "platform/bytes.h"

namespace qel {

namespace {

// A block of the program address space holding a value while it is stored; StoreValue
// reads its source there and copies it where it belongs.
class ScratchValue {
public:
    // At least one byte is asked for, so an empty value still gets a real address and isn't taken
    // for a failed allocation. If the address is kNil, nothing is written here and
    // StoreResultBytes gives up.
    explicit ScratchValue(std::span<const uint8_t> bytes)
        : at_(ProgramMemory().allocate(std::max<std::size_t>(bytes.size(), 1)))
    {
        if (at_ != kNil && !bytes.empty()) ProgramMemory().writeBytes(at_, bytes);
    }
    ~ScratchValue()
    {
        if (at_ != kNil) ProgramMemory().free(at_);
    }
    // The object owns its block; a copy would free the same address a second time.
    ScratchValue(const ScratchValue&) = delete;
    ScratchValue& operator=(const ScratchValue&) = delete;
    VAddr address() const { return at_; }

private:
    VAddr at_;
};

// The program keeps its own bytes, so the last result outlives its source. The span must not view
// lastResultValue itself, because assign would be overwriting what it reads.
void Remember(TPrgData& program, char type, std::span<const uint8_t> bytes)
{
    program.expr.lastResultType = type;
    program.expr.lastResultValue.assign(bytes.begin(), bytes.end());
}

// Fixes the byte order whatever the host uses: a 32-bit 300 becomes 2C 01 00 00.
template <class T>
std::array<uint8_t, sizeof(T)> LE(T value)
{
    std::array<uint8_t, sizeof(T)> b{};
    storeLE<T>(b.data(), value);
    return b;
}

// Passed values by program serial number: a serial is never given twice, so an entry can never
// apply to another program, and the passing scope erases what it put.
std::unordered_map<int32_t, ArgumentPassing::Values>& PassedTable()
{
    static std::unordered_map<int32_t, ArgumentPassing::Values> table;
    return table;
}

// The value is remembered even when the store then finds no scratch block. If storing runs code
// that sets a result of its own, that later one stays the last result.
void SetResult(TPrgData& program, int32_t resultRef, char type, int32_t dispLen, uint8_t decimals,
               std::span<const uint8_t> bytes)
{
    Remember(program, type, bytes);
    StoreResultBytes(program, resultRef, type, dispLen, decimals, bytes);
}

// The area a handler reads: its call's own copy while one runs.
std::array<uint8_t, kFunctionArgAreaSize>& ArgArea(TPrgData& program)
{
    return program.expr.callArgs != nullptr ? *program.expr.callArgs : program.expr.functionArgArea;
}
const std::array<uint8_t, kFunctionArgAreaSize>& ArgArea(const TPrgData& program)
{
    return program.expr.callArgs != nullptr ? *program.expr.callArgs : program.expr.functionArgArea;
}

// Makes no range check, so callers must keep i within 1..20. Slots are five bytes wide: argument 3
// starts at byte 10.
void WriteArg(std::array<uint8_t, kFunctionArgAreaSize>& area, int i, Operand op)
{
    const auto b = op.Bytes();
    std::copy(b.begin(), b.end(),
              area.begin() +
                  static_cast<std::ptrdiff_t>(static_cast<std::size_t>(i - 1) * kOperandSize));
}

}  // namespace

Operand FunctionArg(const TPrgData& program, int i)
{
    // A slot 21 would start at byte 100 and read the result reference as an argument; the setter
    // needs the same check to avoid overwriting it.
    if (i < 1 || i > kFunctionArgSlots) return {};
    return Operand::FromBytes(
        std::span(ArgArea(program)).subspan(static_cast<std::size_t>(i - 1) * kOperandSize));
}

void SetFunctionArg(TPrgData& program, int i, Operand op)
{
    if (i < 1 || i > kFunctionArgSlots) return;
    WriteArg(ArgArea(program), i, op);
}

int32_t FunctionResultRef(const TPrgData& program)
{
    return loadLE<int32_t>(ArgArea(program).data() + kResultRefOffset);
}

void SetFunctionResultRef(TPrgData& program, int32_t resultRef)
{
    storeLE<int32_t>(ArgArea(program).data() + kResultRefOffset, resultRef);
}

void ClearFunctionArgs(TPrgData& program)
{
    // Covers all 104 bytes, so the result reference becomes 0 as well.
    ArgArea(program).fill(0);
}

// Frames must end in the reverse order of their creation, since each one saves the callArgs
// pointer it found and puts it back.
FunctionCallFrame::FunctionCallFrame(TPrgData& program, std::span<const Operand> args,
                                     int32_t resultRef, bool keepArea)
    : program_(program), enclosing_(program.expr.callArgs)
{
    // The program's area is named directly: in a nested call ArgArea would return the enclosing
    // handler's copy, and filling that would destroy the arguments it is still reading.
    auto& area = program.expr.functionArgArea;
    if (!keepArea) {
        // Zeroing first makes each slot past the last argument read as type 0, not given.
        area.fill(0);
        // Arguments beyond the twentieth are dropped, which keeps the writes clear of the result
        // reference.
        const std::size_t n = std::min<std::size_t>(args.size(), kFunctionArgSlots);
        for (std::size_t i = 0; i < n; ++i) WriteArg(area, static_cast<int>(i + 1), args[i]);
    }
    // Written for a RETVAL call too: it keeps the old arguments but has its own place for the
    // result.
    storeLE<int32_t>(area.data() + kResultRefOffset, resultRef);
    // Defined and empty: a temporary never written is not defined, and reading one is fatal.
    if (const TFieldEntry* entry = program.FieldEntryRef(resultRef);
        entry != nullptr && entry->IsTemporary() && (entry->type != 0 || !entry->defined)) {
        // Only temporaries get here, so a result reference naming an ordinary field keeps that
        // field's value until the handler stores one. A temporary already defined and empty needs
        // no write.
        TFieldEntry empty = *entry;
        empty.type = 0;
        empty.data = kNil;
        empty.dispLen = empty.storageSize = 0;
        empty.decimals = 0;
        empty.defined = 1;
        program.PutFieldEntry(resultRef, empty);
    }
    // Taken after the area is complete. From here on the handler works on this copy, and callArgs
    // points into this object, which therefore must stay where it is.
    area_ = area;
    program.expr.callArgs = &area_;
}

FunctionCallFrame::~FunctionCallFrame()
{
    program_.expr.callArgs = enclosing_;
}

int32_t FunctionCallFrame::ResultRef() const
{
    // Reads the frame's copy, so a reference changed by SetFunctionResultRef is seen, and one
    // written by a nested call is not.
    return loadLE<int32_t>(area_.data() + kResultRefOffset);
}

void StoreResultBytes(TPrgData& program, int32_t resultRef, char type, int32_t dispLen,
                      uint8_t decimals, std::span<const uint8_t> bytes)
{
    ScratchValue value(bytes);
    // Without a block the target field keeps what it had.
    if (value.address() == kNil) return;
    StoreToOperand(
        program, 'F', static_cast<uint32_t>(resultRef),
        MakeFldDesc(type, value.address(), dispLen, static_cast<int32_t>(bytes.size()), decimals));
}

void StoreNoValue(TPrgData& program, int32_t resultRef)
{
    // Goes straight to the store, so RETVAL still gives the result remembered before.
    const std::array<uint8_t, 1> empty{0};
    StoreResultBytes(program, resultRef, kTypeAlpha, 1, 0, empty);
}

void SetIntResult(TPrgData& program, int32_t value, int32_t resultRef)
{
    // The cast keeps the low 16 bits: 70000 is stored as 4464, and 40000 as -25536.
    SetResult(program, resultRef, kTypeShort, 5, 0, LE(static_cast<int16_t>(value)));
}

void SetLongResult(TPrgData& program, int32_t value, int32_t resultRef)
{
    SetResult(program, resultRef, kTypeLong, 12, 0, LE(value));
}

void SetByteResult(TPrgData& program, uint8_t value, int32_t resultRef)
{
    SetResult(program, resultRef, kTypeByte, 3, 0, LE(value));
}

void SetLogicalResult(TPrgData& program, uint8_t logical, int32_t resultRef)
{
    // The two values differ, so SetResult can't be used: a logical of 1 is stored as 1 but
    // remembered as 0xFF, and a later RETVAL stores 0xFF.
    Remember(program, kTypeLogical, LE(static_cast<uint8_t>(logical != 0 ? 0xFF : 0)));
    StoreResultBytes(program, resultRef, kTypeLogical, 3, 0, LE(logical));
}

void SetAlphaResult(TPrgData& program, std::string_view text, int32_t resultRef)
{
    const auto bytes = std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    SetResult(program, resultRef, kTypeAlpha, static_cast<int32_t>(text.size()), 0, bytes);
}

void SetEmptyResult(TPrgData& program, int32_t resultRef)
{
    // The length is given explicitly; built from the literal alone, the view would stop at the
    // zero and be empty.
    SetAlphaResult(program, std::string_view("\0", 1), resultRef);
}

void SetNumResult(TPrgData& program, int32_t resultRef, double value)
{
    const TFldDesc& format = NumResultFormat();
    SetResult(program, resultRef, kTypeReal, format.dispLen, format.decimals, LE(value));
}

void SetDateResult(TPrgData& program, PackedDate date, int32_t resultRef)
{
    SetResult(program, resultRef, kTypeDate, 8, 0, LE(date.value));
}

void SetTimeResult(TPrgData& program, PackedTime time, int32_t resultRef)
{
    SetResult(program, resultRef, kTypeTime, 10, 0, LE(time.value));
}

void SetFieldRefResult(TPrgData& program, Operand field, int32_t resultRef)
{
    // The result is the reference itself, type letter and number, not the value of the field it
    // names.
    SetResult(program, resultRef, kTypeFieldRef, 10, 0, field.Bytes());
}

void SetPointerResult(TPrgData& program, std::span<const uint8_t, kPointerSize> pointer,
                      int32_t resultRef)
{
    SetResult(program, resultRef, kTypePointer, 35, 0, pointer);
}

TFldDesc& NumResultFormat()
{
    // One object serves all programs, so a change made through the reference applies to every
    // later SetNumResult call.
    static TFldDesc format{};
    return format;
}

LastResult LastFunctionResult(const TPrgData& program)
{
    // The bytes are a view of the program's own buffer and hold only until the next result is
    // remembered.
    return {program.expr.lastResultType, program.expr.lastResultValue};
}

void FnRETVAL(TPrgData& program)
{
    // Copied first: storing may run code that sets a new last result.
    const std::vector<uint8_t> bytes = program.expr.lastResultValue;
    const int32_t resultRef = FunctionResultRef(program);
    const auto n = static_cast<int32_t>(bytes.size());
    struct Shape {
        char type;
        int32_t dispLen;
        uint8_t decimals;
    };
    Shape shape{};
    // Only type and bytes were remembered, so the display shape is chosen anew and can differ from
    // the setter's: a long set with width 12 comes back with width 10, and a real gets 16 and 4
    // whatever NumResultFormat says.
    switch (program.expr.lastResultType) {
    case kTypeAlpha:
        shape = {kTypeAlpha, n, 0};
        break;
    case kTypeByte:
        shape = {kTypeByte, 3, 0};
        break;
    case kTypeDate:
        shape = {kTypeDate, 8, 0};
        break;
    case kTypeFieldRef:
        shape = {kTypeFieldRef, 10, 0};
        break;
    case kTypeShort:
        shape = {kTypeShort, 5, 0};
        break;
    case kTypeLogical:
        shape = {kTypeLogical, 3, 0};
        break;
    case kTypeReal:
        shape = {kTypeReal, 16, 4};
        break;
    case kTypePointer:
        shape = {kTypePointer, 35, 0};
        break;
    case kTypeLong:
    case kTypeUnsigned:
        shape = {kTypeLong, 10, 0};
        break;
    case kTypeTime:
        shape = {kTypeTime, 10, 0};
        break;
    default:
        return;
    }
    // Bypasses Remember, so RETVAL can be repeated with the same outcome.
    StoreResultBytes(program, resultRef, shape.type, shape.dispLen, shape.decimals, bytes);
}

// ---- Values passed to a library label ------------------------------------------------------

namespace {

// The values passed to the program at that call level; nullptr when there are none.
const ArgumentPassing::Values* PassedAt(const TPrgData& program, std::size_t callLevel)
{
    // Nearly always none: no library call is under way.
    if (function_args_detail::passingsInScope == 0) return nullptr;
    const auto found = PassedTable().find(program.serialNumber);
    if (found == PassedTable().end()) return nullptr;
    // A user-defined function called inside the label binds its own call's arguments.
    if (found->second.callLevel != callLevel) return nullptr;
    // Points into the table, so it is good only until a passing for this program begins or ends.
    return &found->second;
}

}  // namespace

std::optional<std::span<const TFldDesc>> PassedArguments(const TPrgData& program)
{
    // Values passed at level 2 are hidden from a function running at level 3 and visible again
    // once it returns.
    const ArgumentPassing::Values* passed = PassedAt(program, program.expr.callStates.size());
    if (passed == nullptr) return std::nullopt;
    // A call that passed no values gives an empty span, not nullopt, so FUNC can tell it from no
    // library call at all.
    return std::span<const TFldDesc>(passed->values);
}

bool function_args_detail::ValuesPassedAt(const TPrgData& program, std::size_t callLevel)
{
    return PassedAt(program, callLevel) != nullptr;
}

ArgumentPassing::ArgumentPassing(const TPrgData& program, std::vector<TFldDesc> values)
    : serial_(program.serialNumber)
{
    auto& table = PassedTable();
    if (const auto found = table.find(serial_); found != table.end())
        previous_ = std::move(found->second);
    // The earlier values were moved to previous_ first, as this assignment replaces the entry.
    table[serial_] = Values{std::move(values), program.expr.callStates.size()};
    // Counted last: if storing the values throws, the destructor does not run and the count would
    // stay too high.
    ++function_args_detail::passingsInScope;
}

ArgumentPassing::~ArgumentPassing()
{
    --function_args_detail::passingsInScope;
    auto& table = PassedTable();
    // Passings for one program must end innermost first. With A passed and then B, the end of B
    // puts A back, and the end of A erases the entry.
    if (previous_)
        table[serial_] = std::move(*previous_);
    else
        table.erase(serial_);
}

}  // namespace qel
