// The evaluator's fast path for scalars: loading operands, the binary rules for numbers,
// logicals and texts, and scalar-only evaluation.
#include "core/accel/scalar_eval.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/accel/scalar_detail.h"
#include "core/program/fld_desc.h"
#include "core/program/program.h"
#include "core/values/values.h"
#include "platform/bytes.h"

namespace qel {

using namespace scalar_detail;

namespace {

// A field's shape and where it lies, as the operand keeps them for the table's `version`.
[[gnu::always_inline]] inline void KeepEntry(const PlannedOperand& op, const TFieldEntry& e,
                                             uint32_t version)
{
    op.type = e.type;
    op.decimals = e.decimals;
    op.dispLen = e.dispLen;
    op.data = e.data;
    op.version = version;
}

// A plain field's value, as ResolveField would describe it; `temporaries` says whether a
// temporary's entry may be read (not when temporaries were never written). The entry is
// looked at again only when the field table has changed since the operand last read it;
// temporaries change without a version, so theirs is looked at every time.
[[gnu::always_inline]] inline bool ReadField(const std::vector<TFieldEntry>& fields,
                                             uint32_t version, uint32_t firstOwnField,
                                             const MemoryView& mem, const PlannedOperand& op,
                                             bool temporaries, Scalar& out)
{
    if (op.version != version) {
        const TFieldEntry* e = EntryAt(fields, op.index);
        if (e == nullptr || !PlainEntry(*e)) return false;
        // Entries below the first own field change without a version: read them each time.
        if (e->IsTemporary() || static_cast<uint32_t>(op.index) < firstOwnField) {
            if (!temporaries && e->IsTemporary()) return false;
            out.decimals = e->decimals;
            out.dispLen = e->dispLen;
            return ReadAs(mem, e->data, e->type, out);
        }
        KeepEntry(op, *e, version);
    }
    return ReadConst(mem, op, out);
}

// An operand read where it lies: a field, a constant or a literal.
[[gnu::always_inline]] inline bool LoadInPlace(const TPrgData& p, const MemoryView& mem,
                                               const PlannedOperand& op, bool temporaries,
                                               Scalar& out)
{
    switch (op.source) {
    case PlannedOperand::kField:
        return ReadField(p.Fields(), p.fieldsVersion, p.header.firstOwnField, mem, op, temporaries,
                         out);
    case PlannedOperand::kConst:
        return ReadConst(mem, op, out);
    case PlannedOperand::kLiteral:
        Literal(op, out);
        return true;
    default:
        return false;
    }
}

// All-register loading: earlier results from their registers, everything else in place.
[[gnu::always_inline]] inline bool LoadFast(const TPrgData& p, const MemoryView& mem,
                                            const PlannedOperand& op, const Scalar* regs,
                                            Scalar& out)
{
    if (op.writer >= 0) {
        out = regs[op.writer];
        return true;
    }
    return LoadInPlace(p, mem, op, false, out);
}

// All-register operands without a copy: an earlier result where it is, anything else read
// into `scratch`; nullptr when it is no scalar.
[[gnu::always_inline]] inline const Scalar* OperandValue(const TPrgData& p, const MemoryView& mem,
                                                         const PlannedOperand& op,
                                                         const Scalar* regs, Scalar& scratch)
{
    if (op.writer >= 0) return &regs[op.writer];
    return LoadInPlace(p, mem, op, false, scratch) ? &scratch : nullptr;
}

}  // namespace

bool IsScalarType(char t)
{
    return ClassOf(t) != kNotScalar;
}

double ScalarFloat(const Scalar& v)
{
    return v.type == kTypeReal ? v.real : v.type == kTypeLogical ? 0.0 : v.integer;
}

int32_t ScalarInt(const Scalar& v)
{
    if (v.type == kTypeReal) return RealToInt(v.real);
    return v.type == kTypeLogical ? (v.integer != 0 ? 1 : 0) : v.integer;
}

bool LiesInPlace(const TPrgData& p, const PlannedOperand& op)
{
    if (op.source == PlannedOperand::kConst) return true;
    if (op.source != PlannedOperand::kField) return false;
    if (op.version == p.fieldsVersion) return true;
    const TFieldEntry* e = EntryAt(p.Fields(), op.index);
    if (e == nullptr || !PlainEntry(*e) || e->IsTemporary() ||
        static_cast<uint32_t>(op.index) < p.header.firstOwnField)
        return false;
    KeepEntry(op, *e, p.fieldsVersion);
    return true;
}

const uint8_t* WholeBytesInPlace(const TPrgData& p, const PlannedOperand& op)
{
    if (!LiesInPlace(p, op) || (op.type != kTypeLong && op.type != kTypeUnsigned) ||
        !scalar_detail::Memory().valid(op.data, 4))
        return nullptr;
    return scalar_detail::Memory().view().bytes(op.data, 4);
}

bool LoadScalar(const TPrgData& p, const PlannedOperand& op, Scalar& out)
{
    return LoadInPlace(p, scalar_detail::Memory().view(), op, true, out);
}

namespace {

bool MixedBinary(const PlannedRecord& r, const Scalar& left, const Scalar* right, Scalar& out,
                 TextArena* arena);

[[gnu::always_inline]] inline bool Binary(const PlannedRecord& r, const Scalar& left,
                                          const Scalar* right, Scalar& out, TextArena* arena)
{
    // Two whole numbers, or two reals, with an arithmetic or comparison operator: the rules
    // below reduce to these.
    const uint8_t op = r.op;
    if (right != nullptr && op >= kOpAdd && op <= kOpLessEqual && op != kOpPower &&
        op != kOpContains) {
        const uint8_t lc = ClassOf(left.type), rc = ClassOf(right->type);
        if (lc == kWhole && rc == kWhole) {
            if (op >= kOpEqual) {
                const int32_t a = left.integer, b = right->integer;
                Shape(out, kLogicalResult);
                out.integer = Compared(op, WholeOrder(a, b)) ? 1 : 0;
                out.real = 0;
                return true;
            }
            Shape(out, kIntegerResult);
            out.integer = WholeArithmetic(op, left.integer, right->integer);
            out.real = 0;
            return true;
        }
        if (lc == kRealClass && rc == kRealClass) {
            if (op >= kOpEqual) {
                Shape(out, kLogicalResult);
                out.integer = Compared(op, RealOrder(left.real, right->real)) ? 1 : 0;
                out.real = 0;
                return true;
            }
            const double a = r.negateLeft ? -left.real : left.real;
            const double b = r.negateRight ? -right->real : right->real;
            Shape(out, kRealResult);
            out.integer = 0;
            out.real = RealArithmetic(op, a, b);
            return true;
        }
    }
    return MixedBinary(r, left, right, out, arena);
}

}  // namespace

bool ScalarBinary(const PlannedRecord& r, const Scalar& left, const Scalar* right, Scalar& out,
                  TextArena* arena)
{
    return Binary(r, left, right, out, arena);
}

namespace {

std::string_view TextOf(const Scalar& v)
{
    return {reinterpret_cast<const char*>(v.text), static_cast<std::size_t>(v.dispLen)};
}

// A text made of two pieces, in the arena; false when it does not fit.
bool Joined(std::string_view a, std::string_view b, TextArena& arena, Scalar& out)
{
    const uint8_t* at = JoinedText(a, b, arena);
    if (at == nullptr) return false;
    out.type = kTypeAlpha;
    out.decimals = 0;
    out.dispLen = static_cast<int32_t>(a.size() + b.size());
    out.integer = 0;  // in no block of the program's memory
    out.real = 0;
    out.text = at;
    return true;
}

// BinaryOperation's text rules, for two texts (or a text alone) in programs whose texts
// read as their bytes.
bool TextBinary(const PlannedRecord& r, const Scalar& left, const Scalar* right, Scalar& out,
                TextArena* arena)
{
    if (arena == nullptr || left.type != kTypeAlpha ||
        (right != nullptr && right->type != kTypeAlpha))
        return false;
    const std::string_view a = TextOf(left);
    const std::string_view b = right != nullptr ? TextOf(*right) : std::string_view{};
    const uint8_t op = r.op;
    if (op == kOpConcat) return Joined(a, TrimmedStart(b), *arena, out);
    if (op == kOpContains || (op >= kOpEqual && op <= kOpLessEqual)) {
        const bool value = op == kOpContains ? TextContains(a, b) : TextCompared(op, a, b);
        Shape(out, kLogicalResult);
        out.integer = value ? 1 : 0;
        return true;
    }
    if (op == kOpAdd) return Joined(a, b, *arena, out);
    if (op > kOpPower) return false;
    return Joined(TrimmedEnd(a), op != kOpCopy ? b : std::string_view{}, *arena, out);
}

bool MixedBinary(const PlannedRecord& r, const Scalar& left, const Scalar* right, Scalar& out,
                 TextArena* arena)
{
    if (left.type == kTypeAlpha || (right != nullptr && right->type == kTypeAlpha) ||
        r.op == kOpConcat)
        return TextBinary(r, left, right, out, arena);
    out.integer = 0;
    out.real = 0;
    out.text = nullptr;
    const uint8_t op = r.op;
    if (op == kOpPower || op == kOpContains || op > kOpOr) return false;
    char k = left.type;
    double lr = 0;
    int32_t li = 0;
    bool lb = false;
    if (k == kTypeReal) {
        lr = left.real;
    } else if (IsWholeScalar(k)) {
        li = left.integer;
        k = kTypeLong;
    } else {
        lb = ScalarBool(left);
    }
    char s = k;
    if (op == kOpNot) k = kTypeLogical;

    double rr = 0;
    int32_t ri = 0;
    bool rb = false;
    const char rk = right != nullptr ? right->type : 0;
    if (right != nullptr) {
        if (rk == k) {
            if (k == kTypeReal) rr = right->real;
            if (k == kTypeLong) ri = right->integer;
            if (k == kTypeLogical) rb = ScalarBool(*right);
        } else if (rk == kTypeReal) {
            lr = ScalarFloat(left);
            rr = right->real;
            s = kTypeReal;
        } else if (k == kTypeReal) {
            rr = ScalarFloat(*right);
        } else if (k == kTypeLong) {
            ri = ScalarInt(*right);
        }
    }

    if (op == kOpAnd || op == kOpOr || op == kOpNot) {
        bool value;
        if (op == kOpNot) {
            value = !(right != nullptr && ScalarBool(*right));
        } else {
            const bool a = s == kTypeLogical && lb;
            const bool b = s == kTypeLogical && rk == kTypeLogical && rb;
            value = op == kOpAnd ? a && b : a || b;
        }
        Shape(out, kLogicalResult);
        out.integer = value ? 1 : 0;
        return true;
    }
    if (op >= kOpEqual) {
        int c;
        if (s == kTypeLogical)
            c = LogicalOrder(lb, rb);
        else if (s == kTypeReal)
            c = RealOrder(lr, rr);
        else
            c = WholeOrder(li, ri);
        Shape(out, kLogicalResult);
        out.integer = Compared(op, c) ? 1 : 0;
        return true;
    }
    const bool copy = right == nullptr || op == kOpCopy;
    if (s == kTypeReal) {
        const double a = r.negateLeft ? -lr : lr;
        const double b = r.negateRight ? -rr : rr;
        if (copy && left.type == kTypeReal) {
            out = left;  // a real copied keeps its own shape
            out.real = a;
            return true;
        }
        Shape(out, kRealResult);
        out.real = copy ? a : RealArithmetic(op, a, b);
        return true;
    }
    if (s == kTypeLong) {
        Shape(out, kIntegerResult);
        out.integer = copy ? li : WholeArithmetic(op, li, ri);
        return true;
    }
    if (!copy) return false;
    Shape(out, kLogicalResult);
    out.integer = lb ? 1 : 0;
    return true;
}

}  // namespace

namespace {

// The records [first, end) of a scalar-only code, or those after the call of a code with one,
// each into its register; the code's last record writes straight into `out` (a copy of a
// register just written in parts would wait for every part).
[[gnu::flatten]] bool EvalRecords(const TPrgData& p, const DecodedExprCode& code, std::size_t first,
                                  std::size_t end, Scalar* regs, Scalar& out, TextArena* arena)
{
    const MemoryView mem = scalar_detail::Memory().view();
    const std::vector<TFieldEntry>& fields = p.Fields();
    const PlannedRecord* const plan = code.plan->records.data();
    const std::size_t last = static_cast<std::size_t>(code.plan->last);
    for (std::size_t i = first; i < end; ++i) {
        const PlannedRecord& r = plan[i];
        Scalar& result = i == last ? out : regs[i];
        if (r.kind == PlannedRecord::kBinary) {
            Scalar leftValue, rightValue;
            const Scalar* left = OperandValue(p, mem, r.left, regs, leftValue);
            if (left == nullptr) return false;
            const Scalar* right = nullptr;
            if (r.right.source != PlannedOperand::kAbsent) {
                right = OperandValue(p, mem, r.right, regs, rightValue);
                if (right == nullptr) return false;
            }
            if (!Binary(r, *left, right, result, arena)) return false;
        } else if (r.kind == PlannedRecord::kArray) {
            Scalar index;
            if (!LoadFast(p, mem, r.left, regs, index) || index.type == kTypeAlpha) return false;
            const int32_t k = ScalarInt(index);
            const TFieldEntry* e = EntryAt(fields, r.array);
            if (e == nullptr || !PlainEntry(*e) || e->IsTemporary() || e->data == kNil || k < 0 ||
                k > e->elemCount)
                return false;
            const int64_t at =
                int64_t{e->data} + int64_t{std::max(k, 1) - 1} * int64_t{e->storageSize};
            if (at > std::numeric_limits<uint32_t>::max()) return false;
            result.decimals = e->decimals;
            result.dispLen = e->dispLen;
            if (!ReadAs(mem, static_cast<VAddr>(at), e->type, result)) return false;
        }
    }
    return true;
}

bool EvalGeneric(const TPrgData& p, const DecodedExprCode& code, Scalar& out, TextArena* arena)
{
    Scalar regs[kMaxRegisters];
    return EvalRecords(p, code, 0, static_cast<std::size_t>(code.plan->last) + 1, regs, out, arena);
}

}  // namespace

bool EvalRecordsBetween(const TPrgData& p, const DecodedExprCode& code, std::size_t first,
                        std::size_t end, Scalar* regs)
{
    const auto last = static_cast<std::size_t>(code.plan->last);
    return EvalRecords(p, code, first, end, regs, regs[last], nullptr);
}

bool EvalScalarCode(const TPrgData& p, const DecodedExprCode& code, Scalar& out, TextArena* arena)
{
    if (!code.plan->scalarOnly) return false;
    if (KernelsReady(code.plan->kernels, p.fieldsVersion))
        return RunKernels(code.plan->kernels, out, arena);
    if (!EvalGeneric(p, code, out, arena)) return false;
    // Compiled once per version of the field table, after a run that read every field.
    if (code.plan->kernels.version != p.fieldsVersion) CompileKernels(p, code);
    return true;
}

bool LoadStatementScalar(const TPrgData& p, const PlannedOperand& op, const DecodedExprCode* code,
                         Scalar& out, TextArena* arena)
{
    if (code != nullptr) return EvalScalarCode(p, *code, out, arena);
    return LoadInPlace(p, scalar_detail::Memory().view(), op, false, out);
}

}  // namespace qel
