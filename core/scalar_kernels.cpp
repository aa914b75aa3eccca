// The evaluator's kernels: records over whole numbers and reals run on plain values once a
// code's operand types are known.
#include <algorithm>
#include <array>
#include <limits>

#include "core/program.h"
#include "core/scalar_detail.h"
#include "core/scalar_eval.h"

namespace qel {

using namespace scalar_detail;

namespace {

// ---- Kernels ---------------------------------------------------------------------------
//
// Once a code has run, the types of all its operands are known, and they stay what they
// were while the field table's version does not move (constants never change type, and each
// record's result type follows from its operands'). A code whose records are all whole or
// all real arithmetic and comparisons, or elements of whole or real arrays, then runs each
// record as one small kernel over plain values: the rules are Binary's for those classes.

enum Kernel : uint8_t {
    kNoKernel,
    kWholeArith,
    kWholeCompare,
    kRealArith,
    kRealCompare,
    kWholeElement,
    kRealElement,
};
enum Reader : uint8_t {
    kReadWholeRegister,
    kReadRealRegister,
    kReadU8,
    kReadI16,
    kReadI32,
    kReadReal,
    kReadLiteral,
};

union Word {
    int32_t whole;
    double real;
};

// A whole operand of a whole kernel.
[[gnu::always_inline]] inline int32_t ReadWhole(const MemoryView& mem, const PlannedOperand& op,
                                                const Word* regs)
{
    switch (op.reader) {
    case kReadWholeRegister:
        return regs[op.writer].whole;
    case kReadU8:
        return mem.read<uint8_t>(op.data);
    case kReadI16:
        return mem.read<int16_t>(op.data);
    case kReadI32:
        return mem.read<int32_t>(op.data);
    default:
        return op.literal;
    }
}

// Any operand of a real kernel: whole numbers are read as reals, as the general rules read
// the whole side of a mixed operation.
[[gnu::always_inline]] inline double ReadReal(const MemoryView& mem, const PlannedOperand& op,
                                              const Word* regs)
{
    switch (op.reader) {
    case kReadRealRegister:
        return regs[op.writer].real;
    case kReadReal:
        return mem.readReal(op.data);
    default:
        return ReadWhole(mem, op, regs);
    }
}

// The class of an operand's value as a kernel would read it, and its reader; kNotScalar
// when a kernel cannot read it.
uint8_t PlanReader(const PlannedOperand& op, const uint8_t* classes, uint32_t version)
{
    if (op.writer >= 0) {
        const uint8_t cls = classes[op.writer];
        op.reader = cls == kRealClass ? kReadRealRegister : kReadWholeRegister;
        return cls;
    }
    if (op.source == PlannedOperand::kLiteral) {
        op.reader = kReadLiteral;
        return kWhole;
    }
    if (op.source == PlannedOperand::kField && op.version != version) return kNotScalar;
    if (op.source != PlannedOperand::kField && op.source != PlannedOperand::kConst)
        return kNotScalar;
    switch (op.type) {
    case kTypeByte:
        op.reader = kReadU8;
        return kWhole;
    case kTypeShort:
        op.reader = kReadI16;
        return kWhole;
    case kTypeLong:
    case kTypeUnsigned:
        op.reader = kReadI32;
        return kWhole;
    case kTypeReal:
        op.reader = kReadReal;
        return kRealClass;
    default:
        return kNotScalar;
    }
}

}  // namespace

bool scalar_detail::PlanKernels(const TPrgData& p, const DecodedExprCode& code)
{
    const uint32_t version = p.fieldsVersion;
    std::array<uint8_t, kMaxRegisters> classes{};
    const std::size_t last = static_cast<std::size_t>(code.last);
    for (std::size_t i = 0; i <= last; ++i) {
        const PlannedRecord& r = code.plan[i];
        r.kernel = kNoKernel;
        if (r.kind == PlannedRecord::kBinary) {
            const uint8_t op = r.op;
            if (r.right.source == PlannedOperand::kAbsent || op < kOpAdd || op > kOpLessEqual ||
                op == kOpPower || op == kOpContains)
                return false;
            const bool compare = op >= kOpEqual;
            const uint8_t lc = PlanReader(r.left, classes.data(), version);
            const uint8_t rc = PlanReader(r.right, classes.data(), version);
            const bool numbers =
                (lc == kWhole || lc == kRealClass) && (rc == kWhole || rc == kRealClass);
            if (!numbers) return false;
            if (lc == kWhole && rc == kWhole) {
                r.kernel = compare ? kWholeCompare : kWholeArith;
                classes[i] = compare ? kLogicalClass : kWhole;
            } else {
                // A real on either side makes both reals.
                r.kernel = compare ? kRealCompare : kRealArith;
                classes[i] = compare ? kLogicalClass : kRealClass;
            }
        } else if (r.kind == PlannedRecord::kArray) {
            if (PlanReader(r.left, classes.data(), version) != kWhole) return false;
            const TFieldEntry* e = EntryAt(p.Fields(), r.array);
            if (e == nullptr || !PlainEntry(*e) || e->IsTemporary() || e->data == kNil ||
                static_cast<uint32_t>(r.array) < p.header.firstOwnField)
                return false;
            const uint8_t cls = ClassOf(e->type);
            if (cls != kWhole && cls != kRealClass) return false;
            r.kernel = cls == kWhole ? kWholeElement : kRealElement;
            r.arrayType = e->type;
            r.arrayDecimals = e->decimals;
            r.arrayDispLen = e->dispLen;
            r.arrayElemCount = e->elemCount;
            r.arrayStorageSize = e->storageSize;
            r.arrayData = e->data;
            classes[i] = cls;
        }
    }
    return true;
}

[[gnu::flatten]] bool scalar_detail::RunKernels(const DecodedExprCode& code, Scalar& out)
{
    const MemoryView mem = ProgramMemory().view();
    Word regs[kMaxRegisters];
    const PlannedRecord* const plan = code.plan.data();
    const std::size_t last = static_cast<std::size_t>(code.last);
    for (std::size_t i = 0; i <= last; ++i) {
        const PlannedRecord& r = plan[i];
        switch (r.kernel) {
        case kWholeArith:
            regs[i].whole =
                Whole(r.op, ReadWhole(mem, r.left, regs), ReadWhole(mem, r.right, regs));
            break;
        case kWholeCompare: {
            const int32_t a = ReadWhole(mem, r.left, regs), b = ReadWhole(mem, r.right, regs);
            regs[i].whole = Compared(r.op, a < b ? -1 : a > b ? 1 : 0) ? 1 : 0;
            break;
        }
        case kRealArith: {
            const double a = ReadReal(mem, r.left, regs), b = ReadReal(mem, r.right, regs);
            regs[i].real = Real(r.op, r.negateLeft ? -a : a, r.negateRight ? -b : b);
            break;
        }
        case kRealCompare: {
            const double a = ReadReal(mem, r.left, regs), b = ReadReal(mem, r.right, regs);
            regs[i].whole = Compared(r.op, RealOrder(a, b)) ? 1 : 0;
            break;
        }
        case kWholeElement:
        case kRealElement: {
            const int32_t k = ReadWhole(mem, r.left, regs);
            if (k < 0 || k > r.arrayElemCount) return false;
            const int64_t at =
                int64_t{r.arrayData} + int64_t{std::max(k, 1) - 1} * int64_t{r.arrayStorageSize};
            if (at > std::numeric_limits<uint32_t>::max()) return false;
            Scalar value{};
            ReadAs(mem, static_cast<VAddr>(at), r.arrayType, value);
            if (r.kernel == kWholeElement)
                regs[i].whole = value.integer;
            else
                regs[i].real = value.real;
            break;
        }
        default:
            break;  // header and skip records
        }
    }
    const PlannedRecord& r = plan[last];
    switch (r.kernel) {
    case kWholeArith:
        Shape(out, kIntegerResult);
        out.integer = regs[last].whole;
        out.real = 0;
        break;
    case kRealArith:
        Shape(out, kRealResult);
        out.integer = 0;
        out.real = regs[last].real;
        break;
    case kWholeCompare:
    case kRealCompare:
        Shape(out, kLogicalResult);
        out.integer = regs[last].whole;
        out.real = 0;
        break;
    default:  // an element: its own type and shape
        out.type = r.arrayType;
        out.decimals = r.arrayDecimals;
        out.dispLen = r.arrayDispLen;
        out.text = nullptr;
        out.integer = r.kernel == kWholeElement ? regs[last].whole : 0;
        out.real = r.kernel == kRealElement ? regs[last].real : 0;
        break;
    }
    return true;
}

}  // namespace qel
