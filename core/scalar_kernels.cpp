// The evaluator's kernels: once a code's operand types are known, its records are compiled
// into steps over plain values.
#include <algorithm>
#include <limits>
#include <string_view>
#include <type_traits>

#include "core/program.h"
#include "core/scalar_detail.h"
#include "core/scalar_eval.h"
#include "platform/bytes.h"

namespace qel {

using namespace scalar_detail;

namespace {

// ---- Steps -----------------------------------------------------------------------------
//
// Once a code has run, the types of all its operands are known, and they stay what they
// were while the field table's version does not move (constants never change type, and each
// record's result type follows from its operands'). A code whose records are all whole or
// all real arithmetic and comparisons, texts joined, compared or searched, or elements of
// whole or real arrays, then compiles into steps, each one operation on registers: the rules
// are Binary's and TextBinary's for those classes.
//
// Record i's value is register i; the values its operands read from memory get registers of
// their own after the records'. A literal is put in its register when the code compiles,
// so reading it costs nothing; so is where a text field's or constant's bytes lie and how
// many there are, which cannot change while the version stands (the bytes themselves are
// read where they lie on every run). Every byte a step reads in place was checked to lie in
// the committed part of the address space when the code compiled, and stays there: the
// committed part never shrinks.
//
// Texts have registers of their own, and a code works on texts alone or on numbers alone
// (no record of one kind reads the other's results; a code that mixes them anyway was made
// by hand, and runs the general way), so the numbers' loop has no text in it. Joined texts
// go in the caller's arena, as the general evaluator's do.

enum StepCode : uint8_t {
    kLoadU8,
    kLoadI16,
    kLoadI32,
    kLoadReal,
    kToReal,
    kNegate,
    // One code an operator, in the operators' order.
    kWholeAdd,
    kWholeSubtract,
    kWholeMultiply,
    kWholeDivide,
    kWholeEqual,
    kWholeLess,
    kWholeGreater,
    kWholeNotEqual,
    kWholeGreaterEqual,
    kWholeLessEqual,
    kRealAdd,
    kRealSubtract,
    kRealMultiply,
    kRealDivide,
    kRealEqual,
    kRealLess,
    kRealGreater,
    kRealNotEqual,
    kRealGreaterEqual,
    kRealLessEqual,
    // The joins first: the text steps after them give logicals.
    kTextJoin,
    kTextConcat,
    kTextTrimJoin,
    kTextContains,
    kTextEqual,
    kTextLess,
    kTextGreater,
    kTextNotEqual,
    kTextGreaterEqual,
    kTextLessEqual,
    kElementU8,
    kElementI16,
    kElementI32,
    kElementReal,
    // The whole and real operators again, with their left operand read in place (a 32-bit
    // whole number or a real, at the step's `at`) instead of from a register; then with their
    // right one. Most operands are fields or constants read once: this spares each a step.
    kLeftInPlace,
    kRightInPlace = kLeftInPlace + (kRealLessEqual - kWholeAdd + 1),
    kLastInPlace = kRightInPlace + (kRealLessEqual - kWholeAdd),
};
static_assert(kLastInPlace <= 0xFF);

// Where a binary step finds its operands.
enum Place : uint8_t { kInRegisters, kLeftInMemory, kRightInMemory };

constexpr uint8_t InPlaceStep(uint8_t code, Place place)
{
    return static_cast<uint8_t>((place == kLeftInMemory ? kLeftInPlace : kRightInPlace) +
                                (code - kWholeAdd));
}

constexpr uint8_t ArithStep(bool real, uint8_t op)
{
    return static_cast<uint8_t>((real ? kRealAdd : kWholeAdd) + (op - kOpAdd));
}
constexpr uint8_t CompareStep(bool real, uint8_t op)
{
    return static_cast<uint8_t>((real ? kRealEqual : kWholeEqual) + (op - kOpEqual));
}
static_assert(kWholeLessEqual - kWholeEqual == kOpLessEqual - kOpEqual);
static_assert(kRealDivide - kRealAdd == kOpDivide - kOpAdd);
static_assert(kTextLessEqual - kTextEqual == kOpLessEqual - kOpEqual);

constexpr bool IsTextStep(uint8_t code)
{
    return code >= kTextJoin && code <= kTextLessEqual;
}

// The step of a record on two texts; false for the operators left to the general way (a
// copy, the logical ones).
bool TextStep(uint8_t op, uint8_t& code)
{
    if (op >= kOpEqual && op <= kOpLessEqual)
        code = static_cast<uint8_t>(kTextEqual + (op - kOpEqual));
    else if (op == kOpAdd)
        code = kTextJoin;
    else if (op == kOpConcat)
        code = kTextConcat;
    else if (op >= kOpSubtract && op <= kOpPower)  // the left text's trailing blanks go
        code = kTextTrimJoin;
    else if (op == kOpContains)
        code = kTextContains;
    else
        return false;
    return true;
}

// The load of a field or constant of `type`, and its class.
bool LoadStep(char type, uint8_t& code, uint8_t& cls)
{
    switch (type) {
    case kTypeByte:
        code = kLoadU8;
        break;
    case kTypeShort:
        code = kLoadI16;
        break;
    case kTypeLong:
    case kTypeUnsigned:
        code = kLoadI32;
        break;
    case kTypeReal:
        code = kLoadReal;
        cls = kRealClass;
        return true;
    default:
        return false;
    }
    cls = kWhole;
    return true;
}

// The bytes of [data, data + size) in place; nullptr when they do not all lie in the
// committed part.
const uint8_t* InPlace(uint64_t data, uint64_t size)
{
    if (data > std::numeric_limits<uint32_t>::max() || size > std::numeric_limits<uint32_t>::max())
        return nullptr;
    const auto at = static_cast<VAddr>(data);
    if (!ProgramMemory().valid(at, static_cast<std::size_t>(size))) return nullptr;
    return ProgramMemory().view().bytes(at, static_cast<std::size_t>(size));
}

class Compiler {
public:
    Compiler(const TPrgData& p, const DecodedExprCode& code, KernelProgram& out, const Scalar* call)
        : p_(p), code_(code), out_(out), call_(call)
    {
    }

    bool Compile()
    {
        const std::size_t last = static_cast<std::size_t>(code_.last);
        out_.words.assign(last + 1, KernelWord{});
        classes_.assign(last + 1, kNotScalar);
        for (std::size_t i = 0; i <= last; ++i) {
            const PlannedRecord& r = code_.plan[i];
            if (static_cast<int32_t>(i) == code_.callRecord) {
                // The call's value is put in its register before the steps, which all come
                // after it.
                const uint8_t cls = call_ != nullptr ? ClassOf(call_->type) : uint8_t{kNotScalar};
                if (cls != kWhole && cls != kRealClass && cls != kLogicalClass) return false;
                classes_[i] = cls;
                out_.callType = call_->type;
                out_.callDecimals = call_->decimals;
                out_.callDispLen = call_->dispLen;
                continue;
            }
            if (r.kind == PlannedRecord::kBinary && !Binary(r, i)) return false;
            if (r.kind == PlannedRecord::kArray && !Element(r, i)) return false;
        }
        out_.result = static_cast<uint16_t>(last);
        if (code_.callRecord >= 0) {
            // The numbers' steps alone put a value in a register.
            if (out_.texts) return false;
            if (static_cast<int32_t>(last) == code_.callRecord) {
                out_.type = call_->type;
                out_.decimals = call_->decimals;
                out_.dispLen = call_->dispLen;
                return true;
            }
        }
        if (out_.texts) {
            if (!std::all_of(out_.steps.begin(), out_.steps.end(),
                             [](const KernelStep& s) { return IsTextStep(s.code); }))
                return false;
            out_.textWords.resize(out_.words.size());
        }
        const PlannedRecord& r = code_.plan[last];
        if (r.kind == PlannedRecord::kArray) return true;  // the shape is the array's
        if (r.kind != PlannedRecord::kBinary) return false;
        if (classes_[last] == kTextClass) {
            out_.type = kTypeAlpha;
            out_.decimals = 0;
            out_.dispLen = 0;
            return true;
        }
        const ResultShape shape = classes_[last] == kLogicalClass ? kLogicalResult
                                  : classes_[last] == kRealClass  ? kRealResult
                                                                  : kIntegerResult;
        out_.type = shape.type;
        out_.decimals = shape.decimals;
        out_.dispLen = shape.dispLen;
        return true;
    }

private:
    uint16_t NewRegister()
    {
        out_.words.push_back(KernelWord{});
        return static_cast<uint16_t>(out_.words.size() - 1);
    }

    // The register an operand's value is in, by its class; false when no step reads it. A
    // load the operand needs is left in `load` for the record's step to take in place or to
    // emit (its code is kNoLoad when there is none).
    static constexpr uint8_t kNoLoad = 0xFF;
    bool Operand(const PlannedOperand& op, uint16_t& reg, uint8_t& cls, KernelStep& load)
    {
        load.code = kNoLoad;
        if (op.writer >= 0) {
            reg = static_cast<uint16_t>(op.writer);
            cls = classes_[static_cast<std::size_t>(op.writer)];
            return true;
        }
        if (op.source == PlannedOperand::kLiteral) {
            reg = NewRegister();
            out_.words[reg].whole = op.literal;
            cls = kWhole;
            return true;
        }
        if (op.source == PlannedOperand::kField && op.version != p_.fieldsVersion) return false;
        if (op.source != PlannedOperand::kField && op.source != PlannedOperand::kConst)
            return false;
        if (op.type == kTypeAlpha) {
            if (op.dispLen < 0) return false;
            const auto size = static_cast<uint32_t>(op.dispLen);
            const uint8_t* at = InPlace(op.data, size);
            if (at == nullptr) return false;
            reg = NewRegister();
            out_.textWords.resize(out_.words.size());
            out_.textWords[reg] = {at, size};
            cls = kTextClass;
            return true;
        }
        if (!LoadStep(op.type, load.code, cls)) return false;
        load.at = InPlace(op.data, StorageWidth(op.type, 0));
        if (load.at == nullptr) return false;
        reg = load.to = NewRegister();
        return true;
    }
    bool Operand(const PlannedOperand& op, uint16_t& reg, uint8_t& cls)
    {
        KernelStep load;
        if (!Operand(op, reg, cls, load)) return false;
        Emit(load);
        return true;
    }
    void Emit(const KernelStep& load)
    {
        if (load.code != kNoLoad) out_.steps.push_back(load);
    }
    // Whether an operation on the class reads the load's value straight from memory.
    static bool TakesInPlace(const KernelStep& load, bool real)
    {
        return load.code == (real ? kLoadReal : kLoadI32);
    }

    // A whole operand of a real record is read as a real, and a negated one negated, each
    // into a register of its own: the operand's may be read again.
    uint16_t AsReal(uint16_t reg, uint8_t cls, bool negate)
    {
        if (cls == kWhole) reg = Emit(kToReal, reg);
        if (negate) reg = Emit(kNegate, reg);
        return reg;
    }
    uint16_t Emit(uint8_t code, uint16_t a)
    {
        KernelStep step;
        step.code = code;
        step.a = a;
        step.to = NewRegister();
        out_.steps.push_back(step);
        return step.to;
    }

    bool Binary(const PlannedRecord& r, std::size_t i)
    {
        const uint8_t op = r.op;
        if (r.right.source == PlannedOperand::kAbsent) return false;
        uint16_t a = 0, b = 0;
        uint8_t lc = kNotScalar, rc = kNotScalar;
        KernelStep leftLoad, rightLoad;
        if (!Operand(r.left, a, lc, leftLoad) || !Operand(r.right, b, rc, rightLoad)) return false;
        // A text on either side, or a concatenation, takes the text rules, which want two.
        if (lc == kTextClass || rc == kTextClass || op == kOpConcat) {
            KernelStep step;
            if (lc != kTextClass || rc != kTextClass || !TextStep(op, step.code)) return false;
            step.to = static_cast<uint16_t>(i);
            step.a = a;
            step.b = b;
            out_.steps.push_back(step);
            out_.texts = true;
            classes_[i] = step.code >= kTextContains ? kLogicalClass : kTextClass;
            return true;
        }
        if (op < kOpAdd || op > kOpLessEqual || op == kOpPower || op == kOpContains) return false;
        const auto number = [](uint8_t c) { return c == kWhole || c == kRealClass; };
        if (!number(lc) || !number(rc)) return false;
        const bool compare = op >= kOpEqual;
        // A real on either side makes both reals; only real arithmetic negates.
        const bool real = lc == kRealClass || rc == kRealClass;
        const bool negateLeft = real && r.negateLeft && !compare;
        const bool negateRight = real && r.negateRight && !compare;
        // One operand that needs neither a conversion nor a negation is read in place.
        Place place = kInRegisters;
        if (!negateLeft && TakesInPlace(leftLoad, real))
            place = kLeftInMemory;
        else if (!negateRight && TakesInPlace(rightLoad, real))
            place = kRightInMemory;
        KernelStep step;
        if (place == kLeftInMemory)
            step.at = leftLoad.at;
        else
            Emit(leftLoad);
        if (place == kRightInMemory)
            step.at = rightLoad.at;
        else
            Emit(rightLoad);
        if (real) {
            a = AsReal(a, lc, negateLeft);
            b = AsReal(b, rc, negateRight);
        }
        step.code = compare ? CompareStep(real, op) : ArithStep(real, op);
        if (place != kInRegisters) step.code = InPlaceStep(step.code, place);
        step.to = static_cast<uint16_t>(i);
        step.a = a;
        step.b = b;
        out_.steps.push_back(step);
        classes_[i] = compare ? kLogicalClass : real ? kRealClass : kWhole;
        return true;
    }

    bool Element(const PlannedRecord& r, std::size_t i)
    {
        uint16_t number = 0;
        uint8_t cls = kNotScalar;
        if (!Operand(r.left, number, cls) || cls != kWhole) return false;
        const TFieldEntry* e = EntryAt(p_.Fields(), r.array);
        if (e == nullptr || !PlainEntry(*e) || e->IsTemporary() || e->data == kNil ||
            static_cast<uint32_t>(r.array) < p_.header.firstOwnField || e->elemCount < 0 ||
            e->storageSize <= 0)
            return false;
        KernelStep step;
        uint8_t load = 0;
        if (!LoadStep(e->type, load, cls)) return false;
        step.code = static_cast<uint8_t>(kElementU8 + (load - kLoadU8));
        // Element 0 reads the first, as the general way does.
        const uint64_t span = uint64_t(std::max(e->elemCount, 1) - 1) * uint64_t(e->storageSize) +
                              StorageWidth(e->type, 0);
        step.at = InPlace(e->data, span);
        if (step.at == nullptr) return false;
        step.to = static_cast<uint16_t>(i);
        step.a = number;
        step.count = e->elemCount;
        step.stride = static_cast<uint32_t>(e->storageSize);
        out_.steps.push_back(step);
        out_.elements = true;
        classes_[i] = cls;
        if (i == static_cast<std::size_t>(code_.last)) {
            out_.type = e->type;
            out_.decimals = e->decimals;
            out_.dispLen = e->dispLen;
        }
        return true;
    }

    const TPrgData& p_;
    const DecodedExprCode& code_;
    KernelProgram& out_;
    const Scalar* call_;  // a code with a call: the call's value, as it came
    std::vector<uint8_t> classes_;
};

template <typename T>
[[gnu::always_inline]] inline T Load(const uint8_t* at)
{
    return loadLE<T>(at);
}

// A register's value as a whole number or a real.
template <typename T>
[[gnu::always_inline]] inline T Word(const KernelWord& w)
{
    if constexpr (std::is_same_v<T, double>)
        return w.real;
    else
        return w.whole;
}

// A binary step's operands, from registers or one of them in place.
template <Place P, typename T>
[[gnu::always_inline]] inline T Left(const KernelWord* w, const KernelStep& s)
{
    return P == kLeftInMemory ? Load<T>(s.at) : Word<T>(w[s.a]);
}
template <Place P, typename T>
[[gnu::always_inline]] inline T Right(const KernelWord* w, const KernelStep& s)
{
    return P == kRightInMemory ? Load<T>(s.at) : Word<T>(w[s.b]);
}

// One step a case: each operator's step is its own code, so none tests the operator again.
template <uint8_t Op, Place P>
[[gnu::always_inline]] inline void WholeStep(KernelWord* w, const KernelStep& s)
{
    w[s.to].whole = Whole(Op, Left<P, int32_t>(w, s), Right<P, int32_t>(w, s));
}
template <uint8_t Op, Place P>
[[gnu::always_inline]] inline void RealStep(KernelWord* w, const KernelStep& s)
{
    w[s.to].real = Real(Op, Left<P, double>(w, s), Right<P, double>(w, s));
}
template <uint8_t Op, Place P>
[[gnu::always_inline]] inline void WholeCompareStep(KernelWord* w, const KernelStep& s)
{
    const int32_t a = Left<P, int32_t>(w, s), b = Right<P, int32_t>(w, s);
    w[s.to].whole = Compared(Op, a < b ? -1 : a > b ? 1 : 0) ? 1 : 0;
}
template <uint8_t Op, Place P>
[[gnu::always_inline]] inline void RealCompareStep(KernelWord* w, const KernelStep& s)
{
    w[s.to].whole = Compared(Op, RealOrder(Left<P, double>(w, s), Right<P, double>(w, s))) ? 1 : 0;
}

// The twenty operator steps of one place of the operands, numbered from `first` in the
// operators' order, whole numbers then reals.
// clang-format off
#define QEL_OPERATOR_STEPS(first, P)                                     \
    case (first) + 0: WholeStep<kOpAdd, P>(w, s); break;                 \
    case (first) + 1: WholeStep<kOpSubtract, P>(w, s); break;            \
    case (first) + 2: WholeStep<kOpMultiply, P>(w, s); break;            \
    case (first) + 3: WholeStep<kOpDivide, P>(w, s); break;              \
    case (first) + 4: WholeCompareStep<kOpEqual, P>(w, s); break;        \
    case (first) + 5: WholeCompareStep<kOpLess, P>(w, s); break;         \
    case (first) + 6: WholeCompareStep<kOpGreater, P>(w, s); break;      \
    case (first) + 7: WholeCompareStep<kOpNotEqual, P>(w, s); break;     \
    case (first) + 8: WholeCompareStep<kOpGreaterEqual, P>(w, s); break; \
    case (first) + 9: WholeCompareStep<kOpLessEqual, P>(w, s); break;    \
    case (first) + 10: RealStep<kOpAdd, P>(w, s); break;                 \
    case (first) + 11: RealStep<kOpSubtract, P>(w, s); break;            \
    case (first) + 12: RealStep<kOpMultiply, P>(w, s); break;            \
    case (first) + 13: RealStep<kOpDivide, P>(w, s); break;              \
    case (first) + 14: RealCompareStep<kOpEqual, P>(w, s); break;        \
    case (first) + 15: RealCompareStep<kOpLess, P>(w, s); break;         \
    case (first) + 16: RealCompareStep<kOpGreater, P>(w, s); break;      \
    case (first) + 17: RealCompareStep<kOpNotEqual, P>(w, s); break;     \
    case (first) + 18: RealCompareStep<kOpGreaterEqual, P>(w, s); break; \
    case (first) + 19: RealCompareStep<kOpLessEqual, P>(w, s); break;
// clang-format on
static_assert(kRealLessEqual - kWholeAdd == 19 && kRealAdd - kWholeAdd == 10);

inline std::string_view View(const KernelText& t)
{
    return {reinterpret_cast<const char*>(t.bytes), t.size};
}

// A code on texts; false when a joined text does not fit in the arena, which is then as it
// was. Out of line, so that the numbers' loop saves no more registers than it uses.
[[gnu::noinline]] bool RunTexts(KernelProgram& k, Scalar& out, TextArena& arena)
{
    const std::size_t used = arena.used;
    KernelWord* const w = k.words.data();
    KernelText* const t = k.textWords.data();
    for (const KernelStep& s : k.steps) {
        std::string_view a = View(t[s.a]);
        std::string_view b = View(t[s.b]);
        switch (s.code) {
        case kTextJoin:
        case kTextConcat:
        case kTextTrimJoin: {
            if (s.code == kTextConcat) b = TrimmedStart(b);
            if (s.code == kTextTrimJoin) a = TrimmedEnd(a);
            const uint8_t* at = JoinedText(a, b, arena);
            if (at == nullptr) {
                arena.used = used;
                return false;
            }
            t[s.to] = {at, static_cast<uint32_t>(a.size() + b.size())};
            break;
        }
        case kTextContains:
            w[s.to].whole = TextContains(a, b) ? 1 : 0;
            break;
        default: {  // a comparison
            const auto op = static_cast<uint8_t>(kOpEqual + (s.code - kTextEqual));
            w[s.to].whole = Compared(op, TextOrder(a, b)) ? 1 : 0;
            break;
        }
        }
    }
    const uint16_t r = k.result;
    out.type = k.type;
    out.decimals = k.decimals;
    out.real = 0;
    if (k.type == kTypeAlpha) {  // a joined text, in no block of the program's memory
        out.dispLen = static_cast<int32_t>(t[r].size);
        out.integer = 0;
        out.text = t[r].bytes;
    } else {
        out.dispLen = k.dispLen;
        out.integer = w[r].whole;
        out.text = nullptr;
    }
    return true;
}

}  // namespace

void scalar_detail::CompileKernels(const TPrgData& p, const DecodedExprCode& code,
                                   const Scalar* call)
{
    KernelProgram& k = code.kernels;
    k.version = p.fieldsVersion;
    k.steps.clear();
    k.texts = false;
    k.elements = false;
    k.textWords.clear();
    k.callType = 0;
    k.ready = Compiler(p, code, k, call).Compile() && k.words.size() <= 0xFFFF;
}

namespace {

// The numbers' steps on the code's registers; false when an element lies outside its array.
// The registers are the code's own: a code with kernels never runs inside itself (a call run
// in place before a code's steps runs only its RET's code, which calls nothing).
[[gnu::always_inline]] inline bool RunSteps(KernelProgram& k)
{
    KernelWord* const w = k.words.data();
    const KernelStep* const end = k.steps.data() + k.steps.size();
    for (const KernelStep* step = k.steps.data(); step != end; ++step) {
        const KernelStep& s = *step;
        switch (s.code) {
        case kLoadU8:
            w[s.to].whole = Load<uint8_t>(s.at);
            break;
        case kLoadI16:
            w[s.to].whole = Load<int16_t>(s.at);
            break;
        case kLoadI32:
            w[s.to].whole = Load<int32_t>(s.at);
            break;
        case kLoadReal:
            w[s.to].real = Load<double>(s.at);
            break;
        case kToReal:
            w[s.to].real = w[s.a].whole;
            break;
        case kNegate:
            w[s.to].real = -w[s.a].real;
            break;
            QEL_OPERATOR_STEPS(kWholeAdd, kInRegisters)
            QEL_OPERATOR_STEPS(kLeftInPlace, kLeftInMemory)
            QEL_OPERATOR_STEPS(kRightInPlace, kRightInMemory)
        case kElementU8:
        case kElementI16:
        case kElementI32:
        case kElementReal: {
            const int32_t n = w[s.a].whole;
            if (n < 0 || n > s.count) return false;
            const uint8_t* at = s.at + std::size_t(std::max(n, 1) - 1) * s.stride;
            switch (s.code) {
            case kElementU8:
                w[s.to].whole = Load<uint8_t>(at);
                break;
            case kElementI16:
                w[s.to].whole = Load<int16_t>(at);
                break;
            case kElementI32:
                w[s.to].whole = Load<int32_t>(at);
                break;
            default:
                w[s.to].real = Load<double>(at);
                break;
            }
            break;
        }
        default:
            // Only the compiler above writes step codes, and the texts' never come here: no
            // code needs a range check.
            __builtin_unreachable();
        }
    }
    return true;
}

#undef QEL_OPERATOR_STEPS

}  // namespace

bool scalar_detail::RunKernels(KernelProgram& k, Scalar& out, TextArena* arena)
{
    // Without an arena the program's texts are not plain: the general way reads them.
    if (k.texts) return arena != nullptr && RunTexts(k, out, *arena);
    if (!RunSteps(k)) return false;
    NumberResult(k, out);
    return true;
}

bool scalar_detail::RunNumberSteps(KernelProgram& k)
{
    return RunSteps(k);
}

}  // namespace qel
