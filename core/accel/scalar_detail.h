// The fast path's own helpers, shared by its planning, evaluation and kernels
// (core/accel/scalar_eval.h is what the rest of the runtime uses).
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>
#include <vector>

#include "core/accel/scalar_eval.h"
#include "core/program/expr_code.h"
#include "core/program/fld_desc.h"
#include "core/program/program_file.h"
#include "core/values/value_arithmetic.h"
#include "core/values/value_order.h"
#include "platform/address_space.h"

namespace qel::scalar_detail {

// The scalar types by class, looked up once per value read.
enum ScalarClass : uint8_t { kNotScalar, kWhole, kRealClass, kLogicalClass, kTextClass };

constexpr std::array<uint8_t, 256> kClassOf = [] {
    std::array<uint8_t, 256> t{};
    for (const char c : {kTypeByte, kTypeShort, kTypeLong, kTypeUnsigned})
        t[static_cast<uint8_t>(c)] = kWhole;
    t[static_cast<uint8_t>(kTypeReal)] = kRealClass;
    t[static_cast<uint8_t>(kTypeLogical)] = kLogicalClass;
    t[static_cast<uint8_t>(kTypeAlpha)] = kTextClass;
    return t;
}();

// The program's memory, found once at start-up: ProgramMemory() checks its one-time set-up
// at every use, which the hottest paths would pay many times a statement.
inline AddressSpace& memoryOnce = ProgramMemory();
[[gnu::always_inline]] inline AddressSpace& Memory()
{
    return memoryOnce;
}

inline uint8_t ClassOf(char type)
{
    return kClassOf[static_cast<uint8_t>(type)];
}

inline bool IsWholeScalar(char t)
{
    return ClassOf(t) == kWhole;
}

// The value at `data` as `type` holds it, every member set.
[[gnu::always_inline]] inline bool ReadAs(const MemoryView& mem, VAddr data, char type, Scalar& out)
{
    out.type = type;
    out.integer = 0;
    out.real = 0;
    out.text = nullptr;
    switch (type) {
    case kTypeAlpha:
        if (out.dispLen < 0) return false;
        out.text = mem.bytes(data, static_cast<std::size_t>(out.dispLen));
        out.integer = static_cast<int32_t>(data);  // where the text lies, for block checks
        return true;
    case kTypeByte:
    case kTypeLogical:
        out.integer = mem.read<uint8_t>(data);
        return true;
    case kTypeShort:
        out.integer = mem.read<int16_t>(data);
        return true;
    case kTypeLong:
    case kTypeUnsigned:
        out.integer = mem.read<int32_t>(data);
        return true;
    case kTypeReal:
        out.real = mem.readReal(data);
        return true;
    default:
        return false;
    }
}

// A field that resolves to its own storage and holds a scalar: defined, not bound to a
// table, not resolved through another operand.
[[gnu::always_inline]] inline bool PlainEntry(const TFieldEntry& e)
{
    // A field narrower than its type is copied by its own width: the general way knows how.
    return e.defined && e.resolveType == 0 && !e.tableBound && ClassOf(e.type) != kNotScalar &&
           e.storageSize == StorageWidth(e.type, e.dispLen);
}

[[gnu::always_inline]] inline const TFieldEntry* EntryAt(const std::vector<TFieldEntry>& fields,
                                                         int32_t index)
{
    if (static_cast<std::size_t>(index) >= fields.size()) return nullptr;  // also below 0
    return &fields[static_cast<std::size_t>(index)];
}

// A numeric constant's value.
[[gnu::always_inline]] inline bool ReadConst(const MemoryView& mem, const PlannedOperand& op,
                                             Scalar& out)
{
    out.decimals = op.decimals;
    out.dispLen = op.dispLen;
    return ReadAs(mem, op.data, op.type, out);
}

// A literal whole number's value.
[[gnu::always_inline]] inline void Literal(const PlannedOperand& op, Scalar& out)
{
    out.type = kTypeLong;
    out.decimals = 0;
    out.dispLen = 10;
    out.integer = op.literal;
    out.real = 0;
    out.text = nullptr;
}

// An operand read where it lies without the field table: a constant, a literal, or a field
// whose entry the operand has read for this version of the table (`fieldsVersion`); false
// when it needs the table, or the general way.
[[gnu::always_inline]] inline bool ReadPlanned(const MemoryView& mem, const PlannedOperand& op,
                                               uint32_t fieldsVersion, Scalar& out)
{
    switch (op.source) {
    case PlannedOperand::kField:
        if (op.version != fieldsVersion) return false;
        return ReadConst(mem, op, out);
    case PlannedOperand::kConst:
        return ReadConst(mem, op, out);
    case PlannedOperand::kLiteral:
        Literal(op, out);
        return true;
    default:
        return false;
    }
}

inline void Shape(Scalar& s, const ResultShape& shape)
{
    s.type = shape.type;
    s.dispLen = shape.dispLen;
    s.decimals = shape.decimals;
    s.text = nullptr;
}

// ---- Texts, by BinaryOperation's rules (comparing them: core/values/value_order.h) ------

// The right side of a concatenation loses its leading blanks.
inline std::string_view TrimmedStart(std::string_view s)
{
    const std::size_t start = s.find_first_not_of(' ');
    return s.substr(start == std::string_view::npos ? s.size() : start);
}

// Moves bytes as memmove does. Texts are mostly short: up to 16 bytes take two overlapping
// moves of a fixed width each, both read before either is written, with no library call.
inline void MoveBytes(uint8_t* to, const uint8_t* from, std::size_t n)
{
    const auto pair = [&](auto word) {
        decltype(word) last;
        std::memcpy(&word, from, sizeof word);
        std::memcpy(&last, from + n - sizeof word, sizeof word);
        std::memcpy(to, &word, sizeof word);
        std::memcpy(to + n - sizeof word, &last, sizeof word);
    };
    if (n > 16)
        std::memmove(to, from, n);
    else if (n >= 8)
        pair(uint64_t{});
    else if (n >= 4)
        pair(uint32_t{});
    else if (n >= 2)
        pair(uint16_t{});
    else if (n == 1)
        to[0] = from[0];
}

// The left text found in the right one; an empty text is found nowhere.
inline bool TextContains(std::string_view a, std::string_view b)
{
    return !a.empty() && b.find(a) != std::string_view::npos;
}

// Two pieces joined in the arena: where the text starts, nullptr when it does not fit.
inline const uint8_t* JoinedText(std::string_view a, std::string_view b, TextArena& arena)
{
    if (a.size() + b.size() > TextArena::kSize - arena.used) return nullptr;
    uint8_t* at = arena.bytes + arena.used;
    MoveBytes(at, reinterpret_cast<const uint8_t*>(a.data()), a.size());
    MoveBytes(at + a.size(), reinterpret_cast<const uint8_t*>(b.data()), b.size());
    arena.used += a.size() + b.size();
    return at;
}

// The field-table index a field reference names; -1 when it names none exactly.
int32_t FieldIndexOf(const TPrgData& p, uint32_t ref);

// Compiles the code's kernels for the field table's current version, after a run that read
// all its fields (core/accel/scalar_kernels.cpp); they are ready when every record has steps. A
// code with a call (DecodedExprCode::callRecord) compiles for the call's value as `call`
// gives it, and only on numbers.
void CompileKernels(const TPrgData& p, const DecodedExprCode& code, const Scalar* call = nullptr);
// Whether a code's kernels are compiled for the field table's version as it is now.
[[gnu::always_inline]] inline bool KernelsReady(const KernelProgram& kernels,
                                                uint32_t fieldsVersion)
{
    return kernels.ready && kernels.version == fieldsVersion;
}
// Runs a code by its kernels; false (nothing done) when an element lies outside its array,
// which the general way reports, or when its texts have no arena or do not fit in it.
bool RunKernels(KernelProgram& kernels, Scalar& out, TextArena* arena);
// RunKernels for kernels on texts; false when a joined text does not fit in the arena, which
// is then as it was.
bool RunTextSteps(KernelProgram& kernels, Scalar& out, TextArena& arena);
// Kernels that join texts onto the end of the field they start from (T = T - A - B ...),
// run in the field itself: each piece is written after the text before it, where the field
// holds only blanks, and the text is cut at its first NUL as a store cuts it. The field is
// then what storing the joined text would make it, of any length. False (nothing written)
// unless every step joins the text before it with a field, constant or element that lies
// outside the target, the joined text never needs more than the field's width, and the field's own
// text holds no NUL. `known`, where the field's text is known to end (no NUL before it, only
// blanks from it to the width; or kUnknownTextEnd), spares looking the field over; once done
// it is where the text ends now.
bool AppendTextSteps(KernelProgram& kernels, uint8_t* field, std::size_t width,
                     std::size_t& known);
// Whether AppendTextSteps may ever join onto `field`: false when the first join starts from
// a text that is never the field.
bool MayAppendTo(const KernelProgram& kernels, const uint8_t* field);
// What kernels on numbers give: their value as a whole number or a real by the kernels'
// type, returned in the machine's registers; not ok (nothing else set) when an element lies
// outside its array.
struct KernelValue {
    double real = 0;
    int32_t whole = 0;
    bool ok = false;
};
// RunKernels for kernels on numbers (no texts), with the value taken inline.
KernelValue RunNumberSteps(KernelProgram& kernels);
// The same for the code after a call, whose first step may take the call's value as its step
// before's.
KernelValue RunNumberStepsAfterCall(KernelProgram& kernels, KernelValue call);
// The value of kernels on numbers, as their steps gave it.
[[gnu::always_inline]] inline void NumberResult(const KernelProgram& kernels, const KernelValue& v,
                                                Scalar& out)
{
    const bool real = kernels.type == kTypeReal;
    out.type = kernels.type;
    out.decimals = kernels.decimals;
    out.dispLen = kernels.dispLen;
    out.integer = real ? 0 : v.whole;
    out.real = real ? v.real : 0;
    out.text = nullptr;
}
// ScalarBool of a number the kernels gave: the first byte of a number that is no real.
[[gnu::always_inline]] inline bool NumberBool(const KernelProgram& kernels, int32_t whole)
{
    return kernels.type != kTypeReal && (whole & 0xFF) != 0;
}
[[gnu::always_inline]] inline bool RunNumberKernels(KernelProgram& kernels, Scalar& out)
{
    const KernelValue v = RunNumberSteps(kernels);
    if (!v.ok) return false;
    NumberResult(kernels, v, out);
    return true;
}
// A code with a call, by its kernels: the steps before the call, with the values of the
// records that `writers` names (the call's arguments) into their registers of `regs`, in the
// shape the general way leaves them in; false (nothing written to `regs`) when an element
// lies outside its array.
bool RunStepsBeforeCall(KernelProgram& kernels, const std::vector<int32_t>& writers, Scalar* regs);
// A record's value as the steps left it in its register, into `out` in the shape the general
// way gives the record's result.
[[gnu::always_inline]] inline void RecordValue(const KernelProgram& kernels, std::size_t record,
                                               const KernelValue& v, Scalar& out)
{
    const KernelProgram::RecordShape& shape = kernels.shapes[record];
    out.type = shape.type;
    out.decimals = shape.decimals;
    out.dispLen = shape.dispLen;
    out.text = nullptr;
    out.integer = shape.cls == kRealClass ? 0 : v.whole;
    out.real = shape.cls == kRealClass ? v.real : 0;
}
[[gnu::always_inline]] inline void KeepRecord(const KernelProgram& kernels, std::size_t record,
                                              Scalar& out)
{
    const KernelWord word = kernels.words[record];
    RecordValue(kernels, record, {word.real, word.whole, true}, out);
}
// The steps before the call of a code whose one argument is their last value
// (KernelProgram::callArgument), that value given back in the machine's registers and left
// in its register of the code's; not ok when an element lies outside its array.
KernelValue RunStepsToCall(KernelProgram& kernels);
// Then, once the call has run, the steps after it, with the call's value in its register;
// not ok when an element lies outside its array. Only kernels compiled for a value of the
// call's class may take it, and of its type and shape too where that is the code's value.
[[gnu::always_inline]] inline bool KernelsTakeCall(const KernelProgram& kernels, const Scalar& call)
{
    if (kernels.callShapeMatters)
        return kernels.callType == call.type && kernels.callDecimals == call.decimals &&
               kernels.callDispLen == call.dispLen;
    return ClassOf(kernels.callType) == ClassOf(call.type);
}
[[gnu::always_inline]] inline KernelValue
KernelsAfterCall(KernelProgram& kernels, int32_t callRecord, const KernelValue& call)
{
    KernelWord& word = kernels.words[static_cast<std::size_t>(callRecord)];
    if (kernels.callType == kTypeReal)
        word.real = call.real;
    else
        word.whole = call.whole;
    return RunNumberStepsAfterCall(kernels, call);
}

}  // namespace qel::scalar_detail
