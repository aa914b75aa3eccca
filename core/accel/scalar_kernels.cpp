// The evaluator's kernels: once a code's operand types are known, its records are compiled
// into steps over plain values.
#include <algorithm>
#include <cstring>
#include <limits>
#include <string_view>
#include <type_traits>

#include "core/accel/scalar_detail.h"
#include "core/accel/scalar_eval.h"
#include "core/program/program.h"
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
// Texts have registers of their own. A code on texts may compute element numbers for its
// texts' steps, but no number reads a text's result (a code that mixes them anyway was made
// by hand, and runs the general way): the numbers' steps all run first, and the numbers'
// loop has no text in it. Joined texts go in the caller's arena, as the general evaluator's
// do; a text element is read where it lies.

enum StepCode : uint8_t {
    kLoadU8,
    kLoadI16,
    kLoadI32,
    kLoadReal,
    kToReal,
    kNegate,
    // The two again, on the value of the step before (see Place).
    kToRealLast,
    kNegateLast,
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
    kTextElement,  // `count` elements `stride` apart from `at`, each `b` bytes
    kElementU8,
    kElementI16,
    kElementI32,
    kElementReal,
    // The elements again, numbered by the value of the step before.
    kElementU8Last,
    kElementI16Last,
    kElementI32Last,
    kElementRealLast,
    // One code an operator, in the operators' order, with both operands in registers; then
    // the twenty again for each other Place of the operands.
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
};
constexpr int kOperators = kRealLessEqual - kWholeAdd + 1;
static_assert(kRealAdd - kWholeAdd == 10 && kOperators == 20);

// Where a binary step finds its operands: in registers, read in place (a 32-bit whole number
// or a real, at the step's `at` on the left and `atRight` on the right), or one of them the
// value of the step just before, which the run keeps in the machine's registers. Most
// operands are fields or constants read once, or the record just before: this spares each a
// step, or a trip through memory on the way from one operation to the next.
enum Place : uint8_t {
    kInRegisters,
    kLeftInMemory,
    kRightInMemory,
    kLeftLast,
    kLeftLastRightInMemory,
    kRightLast,
    kLeftInMemoryRightLast,
    kBothInMemory,
    kPlaces
};
static_assert(kWholeAdd + kPlaces * kOperators - 1 <= 0xFF);

enum Source : uint8_t { kRegister, kInMemory, kLast };
constexpr Source LeftFrom(Place p)
{
    return p == kLeftInMemory || p == kLeftInMemoryRightLast || p == kBothInMemory ? kInMemory
           : p == kLeftLast || p == kLeftLastRightInMemory                         ? kLast
                                                                                   : kRegister;
}
constexpr Source RightFrom(Place p)
{
    return p == kRightInMemory || p == kLeftLastRightInMemory || p == kBothInMemory ? kInMemory
           : p == kRightLast || p == kLeftInMemoryRightLast                         ? kLast
                                                                                    : kRegister;
}
// The place of two sources; never asked for two of the step before.
constexpr Place PlaceOf(Source left, Source right)
{
    for (uint8_t p = 0; p < kPlaces; ++p)
        if (LeftFrom(Place(p)) == left && RightFrom(Place(p)) == right) return Place(p);
    return kInRegisters;
}

constexpr uint8_t PlacedStep(uint8_t code, Place place)
{
    return static_cast<uint8_t>(code + place * kOperators);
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
    if (!scalar_detail::Memory().valid(at, static_cast<std::size_t>(size))) return nullptr;
    return scalar_detail::Memory().view().bytes(at, static_cast<std::size_t>(size));
}

class Compiler {
public:
    Compiler(const TPrgData& p, const DecodedExprCode& code, KernelProgram& out, const Scalar* call)
        : p_(p), code_(code), out_(out), call_(call)
    {
    }

    bool Compile()
    {
        const std::size_t last = static_cast<std::size_t>(code_.plan->last);
        out_.words.assign(last + 1, KernelWord{});
        classes_.assign(last + 1, kNotScalar);
        shapes_.assign(last + 1, {});
        for (std::size_t i = 0; i <= last; ++i) {
            const PlannedRecord& r = code_.plan->records[i];
            if (static_cast<int32_t>(i) == code_.plan->callRecord) {
                // The call's value is put in its register before the steps, which all come
                // after it.
                const uint8_t cls = call_ != nullptr ? ClassOf(call_->type) : uint8_t{kNotScalar};
                if (cls != kWhole && cls != kRealClass && cls != kLogicalClass) return false;
                classes_[i] = cls;
                out_.callType = call_->type;
                out_.callDecimals = call_->decimals;
                out_.callDispLen = call_->dispLen;
                out_.callShapeMatters = i == last;
                out_.callStep = static_cast<uint16_t>(out_.steps.size());
                afterCall_ = true;
                continue;
            }
            if (r.kind == PlannedRecord::kBinary && !Binary(r, i)) return false;
            if (r.kind == PlannedRecord::kArray && !Element(r, i)) return false;
        }
        out_.result = static_cast<uint16_t>(last);
        // The run gives the last step's value as the code's.
        if (!out_.texts && !IsLast(out_.result)) return false;
        if (code_.plan->callRecord >= 0) {
            // The numbers' steps alone put a value in a register.
            if (out_.texts) return false;
            // An element's shape is its array's, any other record's its class's.
            out_.shapes = shapes_;
            for (std::size_t i = 0; i < classes_.size(); ++i) {
                if (code_.plan->records[i].kind == PlannedRecord::kArray) continue;
                const uint8_t cls = classes_[i];
                const ResultShape& of = cls == kRealClass ? kRealResult
                                        : cls == kWhole   ? kIntegerResult
                                                          : kLogicalResult;
                out_.shapes[i] = {cls, of.type, of.decimals, of.dispLen};
            }
            if (static_cast<int32_t>(last) == code_.plan->callRecord) {
                out_.type = call_->type;
                out_.decimals = call_->decimals;
                out_.dispLen = call_->dispLen;
                return true;
            }
        }
        if (out_.texts) {
            // The code's value is a text step's: the numbers' steps only number elements.
            if (texts_.empty() || texts_.back().to != out_.result ||
                out_.steps.size() > std::numeric_limits<uint16_t>::max())
                return false;
            // Elements read only numbers: they go first, and the joins follow them unbroken.
            std::stable_partition(texts_.begin(), texts_.end(),
                                  [](const KernelStep& s) { return s.code == kTextElement; });
            out_.textStart = static_cast<uint16_t>(out_.steps.size());
            out_.steps.insert(out_.steps.end(), texts_.begin(), texts_.end());
            out_.textWords.resize(out_.words.size());
        }
        const PlannedRecord& r = code_.plan->records[last];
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
    // Whether the register holds the value of the step emitted last, which the run keeps at
    // hand: before the first step, the call's.
    bool IsLast(uint16_t reg) const
    {
        if (afterCall_ && out_.steps.size() == out_.callStep) return reg == code_.plan->callRecord;
        return !out_.steps.empty() && out_.steps.back().to == reg;
    }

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
        // After the call, the registers of the records before it may hold a nested call's.
        if (afterCall_ && op.writer >= 0 && op.writer < code_.plan->callRecord) return false;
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
        static_assert(kToRealLast - kToReal == 2 && kNegateLast - kNegate == 2);
        KernelStep step;
        step.code = IsLast(a) ? static_cast<uint8_t>(code + 2) : code;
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
            texts_.push_back(step);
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
        // An operand that needs neither a conversion nor a negation is read in place.
        const bool leftInPlace = !negateLeft && TakesInPlace(leftLoad, real);
        const bool rightInPlace = !negateRight && TakesInPlace(rightLoad, real);
        KernelStep step;
        if (leftInPlace)
            step.at = leftLoad.at;
        else
            Emit(leftLoad);
        if (rightInPlace)
            step.atRight = rightLoad.at;
        else
            Emit(rightLoad);
        if (real) {
            a = AsReal(a, lc, negateLeft);
            b = AsReal(b, rc, negateRight);
        }
        // Read last, the step before's value needs no trip through memory.
        const Source left = leftInPlace ? kInMemory : IsLast(a) ? kLast : kRegister;
        const Source right = rightInPlace                 ? kInMemory
                             : left != kLast && IsLast(b) ? kLast
                                                          : kRegister;
        step.code =
            PlacedStep(compare ? CompareStep(real, op) : ArithStep(real, op), PlaceOf(left, right));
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
        if (e->type == kTypeAlpha) return TextElement(*e, number, i);
        KernelStep step;
        uint8_t load = 0;
        if (!LoadStep(e->type, load, cls)) return false;
        step.code =
            static_cast<uint8_t>((IsLast(number) ? kElementU8Last : kElementU8) + (load - kLoadU8));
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
        shapes_[i] = {cls, e->type, e->decimals, e->dispLen};
        if (i == static_cast<std::size_t>(code_.plan->last)) {
            out_.type = e->type;
            out_.decimals = e->decimals;
            out_.dispLen = e->dispLen;
        }
        return true;
    }

    bool TextElement(const TFieldEntry& e, uint16_t number, std::size_t i)
    {
        if (e.dispLen < 0 || e.dispLen > std::numeric_limits<uint16_t>::max()) return false;
        KernelStep step;
        step.code = kTextElement;
        const uint64_t span =
            uint64_t(std::max(e.elemCount, 1) - 1) * uint64_t(e.storageSize) + uint64_t(e.dispLen);
        step.at = InPlace(e.data, span);
        if (step.at == nullptr) return false;
        step.to = static_cast<uint16_t>(i);
        step.a = number;
        step.b = static_cast<uint16_t>(e.dispLen);
        step.count = e.elemCount;
        step.stride = static_cast<uint32_t>(e.storageSize);
        texts_.push_back(step);
        out_.texts = true;
        out_.elements = true;
        classes_[i] = kTextClass;
        if (i == static_cast<std::size_t>(code_.plan->last)) {
            out_.type = kTypeAlpha;
            out_.decimals = 0;
            out_.dispLen = 0;
        }
        return true;
    }

    const TPrgData& p_;
    const DecodedExprCode& code_;
    KernelProgram& out_;
    const Scalar* call_;  // a code with a call: the call's value, as it came
    std::vector<uint8_t> classes_;
    std::vector<KernelProgram::RecordShape> shapes_;  // the elements'
    std::vector<KernelStep> texts_;  // the texts' steps, which run after the numbers'
    bool afterCall_ = false;         // compiling the records after a code's call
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

// The value of the step run last, as the run keeps it: in the machine's registers.
struct Last {
    int32_t whole = 0;
    double real = 0;

    template <typename T>
    [[gnu::always_inline]] T Get() const
    {
        if constexpr (std::is_same_v<T, double>)
            return real;
        else
            return whole;
    }
};

// A step's value, into its register and kept as the last.
[[gnu::always_inline]] inline void Put(KernelWord* w, const KernelStep& s, int32_t v, Last& last)
{
    w[s.to].whole = v;
    last.whole = v;
}
[[gnu::always_inline]] inline void Put(KernelWord* w, const KernelStep& s, double v, Last& last)
{
    w[s.to].real = v;
    last.real = v;
}

// A binary step's operands, each from its place.
template <Source From, typename T>
[[gnu::always_inline]] inline T ReadFrom(const KernelWord& word, const uint8_t* at,
                                         const Last& last)
{
    if constexpr (From == kInMemory)
        return Load<T>(at);
    else if constexpr (From == kLast)
        return last.Get<T>();
    else
        return Word<T>(word);
}
template <Place P, typename T>
[[gnu::always_inline]] inline T Left(const KernelWord* w, const KernelStep& s, const Last& last)
{
    return ReadFrom<LeftFrom(P), T>(w[s.a], s.at, last);
}
template <Place P, typename T>
[[gnu::always_inline]] inline T Right(const KernelWord* w, const KernelStep& s, const Last& last)
{
    return ReadFrom<RightFrom(P), T>(w[s.b], s.atRight, last);
}

// One step a case: each operator's step is its own code, so none tests the operator again.
template <uint8_t Op, Place P>
[[gnu::always_inline]] inline void WholeStep(KernelWord* w, const KernelStep& s, Last& last)
{
    Put(w, s, WholeArithmetic(Op, Left<P, int32_t>(w, s, last), Right<P, int32_t>(w, s, last)),
        last);
}
template <uint8_t Op, Place P>
[[gnu::always_inline]] inline void RealStep(KernelWord* w, const KernelStep& s, Last& last)
{
    Put(w, s, RealArithmetic(Op, Left<P, double>(w, s, last), Right<P, double>(w, s, last)), last);
}
template <uint8_t Op, Place P>
[[gnu::always_inline]] inline void WholeCompareStep(KernelWord* w, const KernelStep& s, Last& last)
{
    const int32_t a = Left<P, int32_t>(w, s, last), b = Right<P, int32_t>(w, s, last);
    Put(w, s, Compared(Op, WholeOrder(a, b)) ? 1 : 0, last);
}
template <uint8_t Op, Place P>
[[gnu::always_inline]] inline void RealCompareStep(KernelWord* w, const KernelStep& s, Last& last)
{
    const double a = Left<P, double>(w, s, last), b = Right<P, double>(w, s, last);
    Put(w, s, Compared(Op, RealOrder(a, b)) ? 1 : 0, last);
}

// The twenty operator steps of one place of the operands, in the operators' order, whole
// numbers then reals.
// clang-format off
#define QEL_OPERATOR_STEPS(P)                                                                      \
    case PlacedStep(kWholeAdd, P): WholeStep<kOpAdd, P>(w, s, last); break;                        \
    case PlacedStep(kWholeSubtract, P): WholeStep<kOpSubtract, P>(w, s, last); break;              \
    case PlacedStep(kWholeMultiply, P): WholeStep<kOpMultiply, P>(w, s, last); break;              \
    case PlacedStep(kWholeDivide, P): WholeStep<kOpDivide, P>(w, s, last); break;                  \
    case PlacedStep(kWholeEqual, P): WholeCompareStep<kOpEqual, P>(w, s, last); break;             \
    case PlacedStep(kWholeLess, P): WholeCompareStep<kOpLess, P>(w, s, last); break;               \
    case PlacedStep(kWholeGreater, P): WholeCompareStep<kOpGreater, P>(w, s, last); break;         \
    case PlacedStep(kWholeNotEqual, P): WholeCompareStep<kOpNotEqual, P>(w, s, last); break;       \
    case PlacedStep(kWholeGreaterEqual, P): WholeCompareStep<kOpGreaterEqual, P>(w, s, last); break;\
    case PlacedStep(kWholeLessEqual, P): WholeCompareStep<kOpLessEqual, P>(w, s, last); break;     \
    case PlacedStep(kRealAdd, P): RealStep<kOpAdd, P>(w, s, last); break;                          \
    case PlacedStep(kRealSubtract, P): RealStep<kOpSubtract, P>(w, s, last); break;                \
    case PlacedStep(kRealMultiply, P): RealStep<kOpMultiply, P>(w, s, last); break;                \
    case PlacedStep(kRealDivide, P): RealStep<kOpDivide, P>(w, s, last); break;                    \
    case PlacedStep(kRealEqual, P): RealCompareStep<kOpEqual, P>(w, s, last); break;               \
    case PlacedStep(kRealLess, P): RealCompareStep<kOpLess, P>(w, s, last); break;                 \
    case PlacedStep(kRealGreater, P): RealCompareStep<kOpGreater, P>(w, s, last); break;           \
    case PlacedStep(kRealNotEqual, P): RealCompareStep<kOpNotEqual, P>(w, s, last); break;         \
    case PlacedStep(kRealGreaterEqual, P): RealCompareStep<kOpGreaterEqual, P>(w, s, last); break; \
    case PlacedStep(kRealLessEqual, P): RealCompareStep<kOpLessEqual, P>(w, s, last); break;
// clang-format on

inline std::string_view View(const KernelText& t)
{
    return {reinterpret_cast<const char*>(t.bytes), t.size};
}

}  // namespace

static bool RunElementNumbers(KernelProgram& k);

// A text element's register, numbered by the whole number in register `a`: false when it
// lies outside its array.
[[gnu::always_inline]] inline bool TextElementStep(const KernelWord* w, KernelText* t,
                                                   const KernelStep& s)
{
    const int32_t n = w[s.a].whole;
    if (n < 0 || n > s.count) return false;
    t[s.to] = {s.at + std::size_t(std::max(n, 1) - 1) * s.stride, s.b};
    return true;
}

// Out of line, so that the numbers' loop saves no more registers than it uses.
[[gnu::noinline]] bool scalar_detail::RunTextSteps(KernelProgram& k, Scalar& out, TextArena& arena)
{
    const std::size_t used = arena.used;
    KernelWord* const w = k.words.data();
    KernelText* const t = k.textWords.data();
    if (k.textStart > 0 && !RunElementNumbers(k)) return false;
    for (auto it = k.steps.begin() + k.textStart; it != k.steps.end(); ++it) {
        const KernelStep& s = *it;
        if (s.code == kTextElement) {
            if (!TextElementStep(w, t, s)) return false;
            continue;
        }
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
            w[s.to].whole = TextCompared(op, a, b) ? 1 : 0;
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

bool scalar_detail::MayAppendTo(const KernelProgram& k, const uint8_t* field)
{
    const KernelStep* joins = k.steps.data() + k.textStart;
    const KernelStep* const end = k.steps.data() + k.steps.size();
    for (; joins != end && joins->code == kTextElement; ++joins) {
    }
    if (joins == end || k.textWords.size() <= joins->a) return false;
    // An element's text lies wherever its number puts it.
    for (const KernelStep* s = k.steps.data() + k.textStart; s != joins; ++s)
        if (s->to == joins->a) return true;
    return k.textWords[joins->a].bytes == field;
}

bool scalar_detail::AppendTextSteps(KernelProgram& k, uint8_t* field, std::size_t width,
                                    std::size_t& known)
{
    KernelText* const t = k.textWords.data();
    const auto isJoin = [](uint8_t code) {
        return code == kTextJoin || code == kTextConcat || code == kTextTrimJoin;
    };
    // The joins, once the elements they join are found.
    const KernelStep* joins = k.steps.data() + k.textStart;
    const KernelStep* const end = k.steps.data() + k.steps.size();
    if (k.textStart > 0 && !RunElementNumbers(k)) return false;
    for (; joins != end && joins->code == kTextElement; ++joins)
        if (!TextElementStep(k.words.data(), t, *joins)) return false;
    const std::span<const KernelStep> steps(joins, end);
    if (steps.empty() || k.type != kTypeAlpha || k.result != steps.back().to) return false;
    const auto piece = [t](const KernelStep& s) {
        const std::string_view b = View(t[s.b]);
        return s.code == kTextConcat ? TrimmedStart(b) : b;
    };
    // Everything is looked at before the first byte moves: the shape, where the pieces lie,
    // and the most room the joins could need (trimming only ever takes room back).
    const KernelText& first = t[steps.front().a];
    if (first.bytes != field || first.size != width) return false;
    const auto* text = reinterpret_cast<const char*>(field);
    // Only blanks lie past a known end: the text's trimmed end is found before it.
    const bool kept = known <= width;
    std::size_t length = steps.front().code == kTextTrimJoin
                             ? TextEndWithoutBlanks(text, kept ? known : width)
                             : width;
    const std::size_t start = length;
    std::size_t most = length;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const KernelStep& s = steps[i];
        if (!isJoin(s.code) || (i > 0 && s.a != steps[i - 1].to)) return false;
        for (const KernelStep& other : steps)
            if (other.to == s.b) return false;  // a piece joined by the code itself
        const std::string_view b = piece(s);
        const auto* from = reinterpret_cast<const uint8_t*>(b.data());
        if (from < field + width && from + b.size() > field) return false;
        most += b.size();
        if (most > width) return false;
    }
    if (!kept && std::memchr(field, 0, start) != nullptr) return false;
    // A trim after a join that kept the field's blanks may go back before `start`: the
    // pieces are written from the lowest point it reaches.
    std::size_t low = start;
    for (const KernelStep& s : steps) {
        if (s.code == kTextTrimJoin) length = TextEndWithoutBlanks(text, length);
        low = std::min(low, length);
        const std::string_view b = piece(s);
        MoveBytes(field + length, reinterpret_cast<const uint8_t*>(b.data()), b.size());
        length += b.size();
    }
    // Past the text the field holds blanks: those it held, and those trimmed off pieces.
    auto* nul = static_cast<uint8_t*>(std::memchr(field + low, 0, length - low));
    if (nul != nullptr) std::fill(nul, field + length, static_cast<uint8_t>(' '));
    known = nul != nullptr ? static_cast<std::size_t>(nul - field) : length;
    return true;
}

namespace {

// The kernels' one step when it is a whole-number addition, subtraction or comparison of two
// values read in place, and the code's whole value (no call's value comes after it).
WholeInPlace InPlaceOf(const KernelProgram& k)
{
    if (!k.ready || k.texts || k.elements || k.callType != 0 || k.steps.size() != 1) return {};
    const KernelStep& s = k.steps[0];
    const uint8_t first = PlacedStep(kWholeAdd, kBothInMemory);
    if (s.code < first || s.code > PlacedStep(kWholeLessEqual, kBothInMemory)) return {};
    WholeInPlace out{WholeInPlace::kNone, 0, s.at, s.atRight};
    if (s.code == first || s.code == PlacedStep(kWholeSubtract, kBothInMemory)) {
        out.kind = s.code == first ? WholeInPlace::kAdd : WholeInPlace::kSubtract;
    } else if (s.code >= PlacedStep(kWholeEqual, kBothInMemory)) {
        const auto op =
            static_cast<uint8_t>(kOpEqual + (s.code - PlacedStep(kWholeEqual, kBothInMemory)));
        out.kind = WholeInPlace::kCompare;
        for (int order = -1; order <= 1; ++order)
            if (Compared(op, order)) out.truths |= static_cast<uint8_t>(1u << (order + 1));
    }
    return out;
}

}  // namespace

void scalar_detail::CompileKernels(const TPrgData& p, const DecodedExprCode& code,
                                   const Scalar* call)
{
    KernelProgram& k = code.plan->kernels;
    k.version = p.fieldsVersion;
    k.steps.clear();
    k.texts = false;
    k.elements = false;
    k.textWords.clear();
    k.callType = 0;
    k.callShapeMatters = false;
    k.callStep = 0;
    k.callArgument = -1;
    k.shapes.clear();
    k.ready = Compiler(p, code, k, call).Compile() && k.words.size() <= 0xFFFF;
    const std::vector<int32_t>& writers = code.plan->callWriters;
    if (k.ready && code.plan->callRecord >= 0 && k.callStep > 0 && writers.size() == 1 &&
        writers.front() >= 0 && k.steps[k.callStep - 1u].to == writers.front())
        k.callArgument = writers.front();
    k.inPlace = InPlaceOf(k);
}

namespace {

// An element's value, numbered by `n`; false when it lies outside its array.
template <uint8_t Code>
[[gnu::always_inline]] inline bool ElementStep(KernelWord* w, const KernelStep& s, int32_t n,
                                               Last& last)
{
    if (n < 0 || n > s.count) return false;
    const uint8_t* at = s.at + std::size_t(std::max(n, 1) - 1) * s.stride;
    if constexpr (Code == kElementU8)
        Put(w, s, int32_t{Load<uint8_t>(at)}, last);
    else if constexpr (Code == kElementI16)
        Put(w, s, int32_t{Load<int16_t>(at)}, last);
    else if constexpr (Code == kElementI32)
        Put(w, s, Load<int32_t>(at), last);
    else
        Put(w, s, Load<double>(at), last);
    return true;
}

// The numbers' steps on the code's registers, with the value of the step before the first
// as `start` gives it (a call's, for the code after a call); the code's value is the last
// step's. Not ok when an element lies outside its array.
// The registers are the code's own: a code with kernels never runs inside itself (a call run
// in place before a code's steps runs only its RET's code, which calls nothing).
[[gnu::always_inline]] inline KernelValue RunSteps(KernelProgram& k, KernelValue start,
                                                   const KernelStep* begin, const KernelStep* end)
{
    KernelWord* const w = k.words.data();
    Last last{start.whole, start.real};
    for (const KernelStep* step = begin; step != end; ++step) {
        const KernelStep& s = *step;
        switch (s.code) {
        case kLoadU8:
            Put(w, s, int32_t{Load<uint8_t>(s.at)}, last);
            break;
        case kLoadI16:
            Put(w, s, int32_t{Load<int16_t>(s.at)}, last);
            break;
        case kLoadI32:
            Put(w, s, Load<int32_t>(s.at), last);
            break;
        case kLoadReal:
            Put(w, s, Load<double>(s.at), last);
            break;
        case kToReal:
            Put(w, s, double(w[s.a].whole), last);
            break;
        case kNegate:
            Put(w, s, -w[s.a].real, last);
            break;
        case kToRealLast:
            Put(w, s, double(last.whole), last);
            break;
        case kNegateLast:
            Put(w, s, -last.real, last);
            break;
            QEL_OPERATOR_STEPS(kInRegisters)
            QEL_OPERATOR_STEPS(kLeftInMemory)
            QEL_OPERATOR_STEPS(kRightInMemory)
            QEL_OPERATOR_STEPS(kLeftLast)
            QEL_OPERATOR_STEPS(kLeftLastRightInMemory)
            QEL_OPERATOR_STEPS(kRightLast)
            QEL_OPERATOR_STEPS(kLeftInMemoryRightLast)
            QEL_OPERATOR_STEPS(kBothInMemory)
#define QEL_ELEMENT_STEP(code)                                                                     \
    case code:                                                                                     \
        if (!ElementStep<code>(w, s, w[s.a].whole, last)) return KernelValue{};                    \
        break;                                                                                     \
    case code + (kElementU8Last - kElementU8):                                                     \
        if (!ElementStep<code>(w, s, last.whole, last)) return KernelValue{};                      \
        break;
            QEL_ELEMENT_STEP(kElementU8)
            QEL_ELEMENT_STEP(kElementI16)
            QEL_ELEMENT_STEP(kElementI32)
            QEL_ELEMENT_STEP(kElementReal)
#undef QEL_ELEMENT_STEP
        default:
            // Only the compiler above writes step codes, and the texts' never come here: no
            // code needs a range check.
            __builtin_unreachable();
        }
    }
    return {last.real, last.whole, true};
}

#undef QEL_OPERATOR_STEPS

}  // namespace

// The numbers' steps of a code on texts, which number its elements.
static bool RunElementNumbers(KernelProgram& k)
{
    return RunSteps(k, {}, k.steps.data(), k.steps.data() + k.textStart).ok;
}

bool scalar_detail::RunKernels(KernelProgram& k, Scalar& out, TextArena* arena)
{
    // Without an arena the program's texts are not plain: the general way reads them.
    if (k.texts) return arena != nullptr && RunTextSteps(k, out, *arena);
    const KernelValue v = RunSteps(k, {}, k.steps.data(), k.steps.data() + k.steps.size());
    if (!v.ok) return false;
    NumberResult(k, v, out);
    return true;
}

KernelValue scalar_detail::RunNumberSteps(KernelProgram& k)
{
    return RunSteps(k, {}, k.steps.data(), k.steps.data() + k.steps.size());
}

KernelValue scalar_detail::RunNumberStepsAfterCall(KernelProgram& k, KernelValue call)
{
    return RunSteps(k, call, k.steps.data() + k.callStep, k.steps.data() + k.steps.size());
}

bool scalar_detail::RunStepsBeforeCall(KernelProgram& k, const std::vector<int32_t>& writers,
                                       Scalar* regs)
{
    if (k.callStep > 0 && !RunSteps(k, {}, k.steps.data(), k.steps.data() + k.callStep).ok)
        return false;
    for (const int32_t from : writers)
        if (from >= 0) KeepRecord(k, static_cast<std::size_t>(from), regs[from]);
    return true;
}

KernelValue scalar_detail::RunStepsToCall(KernelProgram& k)
{
    return RunSteps(k, {}, k.steps.data(), k.steps.data() + k.callStep);
}

}  // namespace qel
