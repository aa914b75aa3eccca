// The evaluator's fast path for scalars: planning, loading and the binary rules.
#include "core/scalar_eval.h"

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

#include "core/fld_desc.h"
#include "core/program.h"
#include "core/values.h"
#include "platform/bytes.h"

namespace qel {

namespace {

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

inline uint8_t ClassOf(char type)
{
    return kClassOf[static_cast<uint8_t>(type)];
}

inline bool IsWholeScalar(char t)
{
    return ClassOf(t) == kWhole;
}

// The value at `data` as `type` holds it, every member set.
[[gnu::always_inline]] inline bool ReadAs(const MemoryView& mem, VAddr data, char type,
                                          Scalar& out)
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
        op.type = e->type;
        op.decimals = e->decimals;
        op.dispLen = e->dispLen;
        op.data = e->data;
        op.version = version;
    }
    out.decimals = op.decimals;
    out.dispLen = op.dispLen;
    return ReadAs(mem, op.data, op.type, out);
}

[[gnu::always_inline]] inline bool ReadConst(const MemoryView& mem, const PlannedOperand& op,
                                             Scalar& out)
{
    out.decimals = op.decimals;
    out.dispLen = op.dispLen;
    return ReadAs(mem, op.data, op.type, out);
}

[[gnu::always_inline]] inline void Literal(const PlannedOperand& op, Scalar& out)
{
    out.type = kTypeLong;
    out.decimals = 0;
    out.dispLen = 10;
    out.integer = op.literal;
    out.real = 0;
    out.text = nullptr;
}

[[gnu::always_inline]] inline int32_t Whole(uint8_t op, int32_t a, int32_t b)
{
    // Integer arithmetic wraps at 32 bits, as stored programs expect.
    const auto ua = static_cast<uint32_t>(a), ub = static_cast<uint32_t>(b);
    switch (op) {
    case kOpAdd:
        return static_cast<int32_t>(ua + ub);
    case kOpSubtract:
        return static_cast<int32_t>(ua - ub);
    case kOpMultiply:
        return static_cast<int32_t>(ua * ub);
    default:  // kOpDivide
        if (b == 0) return 0;
        if (a == std::numeric_limits<int32_t>::min() && b == -1) return a;
        return a / b;
    }
}

[[gnu::always_inline]] inline double Real(uint8_t op, double a, double b)
{
    switch (op) {
    case kOpAdd:
        return a + b;
    case kOpSubtract:
        return a - b;
    case kOpMultiply:
        return a * b;
    default:  // kOpDivide
        return b == 0 ? 0 : a / b;
    }
}

void Shape(Scalar& s, const ResultShape& shape)
{
    s.type = shape.type;
    s.dispLen = shape.dispLen;
    s.decimals = shape.decimals;
    s.text = nullptr;
}

// A numeric constant's head, read once: constants are appended to the pool and never moved
// or retyped. Its value is read when used.
bool PlanConst(const TPrgData& p, uint32_t ref, PlannedOperand& out)
{
    const std::optional<ConstShape> shape = ConstShapeAt(p, ref);
    if (!shape || !IsScalarType(shape->type)) return false;
    out.data = p.ConstAddress(ref + shape->headSize);
    if (out.data == kNil) return false;
    out.source = PlannedOperand::kConst;
    out.type = shape->type;
    out.dispLen = shape->dispLen;
    out.decimals = shape->decimals;
    return true;
}

// The field-table index a field reference names; -1 when it names none exactly.
int32_t FieldIndexOf(const TPrgData& p, uint32_t ref)
{
    const auto size = static_cast<uint32_t>(p.fieldEntrySize);
    if (size == 0 || static_cast<int32_t>(ref) < 0 || ref % size != 0) return -1;
    return static_cast<int32_t>(ref / size);
}

// An operand read where it lies: a field, a constant or a literal.
[[gnu::always_inline]] inline bool LoadInPlace(const TPrgData& p, const MemoryView& mem,
                                               const PlannedOperand& op, bool temporaries,
                                               Scalar& out)
{
    switch (op.source) {
    case PlannedOperand::kField:
    case PlannedOperand::kRegister:
        return ReadField(p.Fields(), p.fieldsVersion, p.header.firstOwnField, mem, op,
                         temporaries, out);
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
                                                    const PlannedOperand& op, const Scalar* regs,
                                                    Scalar& scratch)
{
    if (op.writer >= 0) return &regs[op.writer];
    return LoadInPlace(p, mem, op, false, scratch) ? &scratch : nullptr;
}

}  // namespace

int32_t WholeArithmetic(uint8_t op, int32_t a, int32_t b)
{
    return Whole(op, a, b);
}

double RealArithmetic(uint8_t op, double a, double b)
{
    return Real(op, a, b);
}

std::optional<ConstShape> ConstShapeAt(const TPrgData& p, uint32_t ref)
{
    std::array<uint8_t, 4> head{};
    if (uint64_t{ref} + 1 > p.header.constSize) return std::nullopt;
    p.ReadConst(ref, std::span(head).first(1));
    ConstShape c;
    c.type = static_cast<char>(head[0]);
    c.dispLen = c.type == kTypeByte || c.type == kTypeLogical ? 3 : c.type == kTypeShort ? 5 : 10;
    if (!IsShortConstType(c.type)) {
        if (uint64_t{ref} + head.size() > p.header.constSize) return std::nullopt;
        p.ReadConst(ref, head);
        c.decimals = head[1];
        c.dispLen = loadLE<uint16_t>(head.data() + 2);
        c.headSize = 4;
    }
    c.size = StorageWidth(c.type, c.dispLen);
    if (uint64_t{ref} + c.headSize + static_cast<uint64_t>(std::max(c.size, 0)) >
        p.header.constSize)
        return std::nullopt;
    return c;
}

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

bool ScalarBool(const Scalar& v)
{
    // The first stored byte decides, as for any field read as a logical.
    return v.type != kTypeReal && (v.integer & 0xFF) != 0;
}

bool ReadScalar(VAddr data, char type, Scalar& out)
{
    return ReadAs(ProgramMemory().view(), data, type, out);
}

bool IsPlainScalarField(const TFieldEntry& e)
{
    return PlainEntry(e);
}

PlannedOperand PlanOperand(const TPrgData& p, char type, uint32_t ref)
{
    PlannedOperand out;
    if (type == 0) return out;
    out.source = PlannedOperand::kGeneral;
    if (type == 'F') {
        out.index = FieldIndexOf(p, ref);
        if (out.index >= 0) out.source = PlannedOperand::kField;
    } else if (type == 'C') {
        if (!PlanConst(p, ref, out)) out.source = PlannedOperand::kGeneral;
    } else if (type == 'N') {
        out.source = PlannedOperand::kLiteral;
        out.literal = p.qel32 ? static_cast<int32_t>(ref & 0xFFFF) : static_cast<int32_t>(ref);
    }
    return out;
}

void PlanCode(const TPrgData& p, DecodedExprCode& code)
{
    if (!FastPathsEnabled() || code.broken || p.fieldEntrySize <= 0) return;
    const std::size_t n = code.records.size();
    std::vector<PlannedRecord> plan(n);
    std::vector<std::pair<int32_t, int>> writes;  // (temporary, record), in order
    std::vector<bool> readByBinary(n, false), readByOthers(n, false);
    const auto writerOf = [&](int32_t ref) -> int {
        for (auto it = writes.rbegin(); it != writes.rend(); ++it)
            if (it->first == ref) return it->second;
        return -1;
    };
    const auto isBinary = [&](int w) { return plan[static_cast<std::size_t>(w)].kind == PlannedRecord::kBinary; };
    // A binary record reads an earlier binary result from its register; anything else reads
    // temporaries through the field table, so their writers must store them.
    const auto planOperand = [&](const Operand& op, bool binaryReader) {
        PlannedOperand out = PlanOperand(p, op.type, op.ref);
        if (op.type != 'F') return out;
        const int w = writerOf(static_cast<int32_t>(op.ref));
        if (w < 0) return out;
        out.writer = w;
        if (binaryReader && isBinary(w) && static_cast<std::size_t>(w) < kMaxRegisters &&
            out.source == PlannedOperand::kField) {
            out.source = PlannedOperand::kRegister;
            readByBinary[static_cast<std::size_t>(w)] = true;
        } else {
            readByOthers[static_cast<std::size_t>(w)] = true;
        }
        return out;
    };
    const auto otherRead = [&](const Operand& op) {
        if (op.type != 'F') return;
        if (const int w = writerOf(static_cast<int32_t>(op.ref)); w >= 0)
            readByOthers[static_cast<std::size_t>(w)] = true;
    };

    // A result kept out of the field table must be one of the temporaries: a result that
    // names an own field stores into it, and a bad reference is reported.
    const auto isTemporary = [&](int32_t ref) {
        const int32_t index = FieldIndexOf(p, static_cast<uint32_t>(ref));
        return index >= 0 && static_cast<uint32_t>(index) < p.header.firstOwnField &&
               static_cast<std::size_t>(index) < p.Fields().size() &&
               p.Fields()[static_cast<std::size_t>(index)].IsTemporary();
    };
    std::vector<bool> temporaryResult(n, false);
    bool scalarOnly = n <= kMaxRegisters;
    int last = -1;
    for (std::size_t i = 0; i < n; ++i) {
        const ExprRecord& record = code.records[i];
        PlannedRecord& r = plan[i];
        int32_t result = 0;
        // A header after a result names the code's value itself: leave such code alone.
        if (const auto* skip = std::get_if<SkipRecord>(&record);
            skip != nullptr && skip->first == kRecordHeader && last >= 0)
            return;
        if (const auto* bin = std::get_if<BinaryRecord>(&record)) {
            r.kind = PlannedRecord::kBinary;
            r.op = bin->op;
            r.negateLeft = bin->negateLeft;
            r.negateRight = bin->negateRight;
            r.left = planOperand(bin->left, true);
            r.right = planOperand(bin->right, true);
            result = bin->result;
        } else if (const auto* array = std::get_if<ArrayRecord>(&record)) {
            r.kind = PlannedRecord::kArray;
            r.left = planOperand(array->index, false);
            otherRead(Operand{'F', static_cast<uint32_t>(array->array)});
            r.array = array->kind == 0 ? FieldIndexOf(p, static_cast<uint32_t>(array->array)) : -1;
            if (r.array < 0) scalarOnly = false;
            result = array->result;
        } else if (const auto* call = std::get_if<BuiltinCallRecord>(&record)) {
            for (const Operand& op : call->args) otherRead(op);
            scalarOnly = false;
            result = call->result;
        } else if (const auto* user = std::get_if<UserCallRecord>(&record)) {
            for (const Operand& op : user->args) otherRead(op);
            scalarOnly = false;
            result = user->result;
        } else {
            if (std::holds_alternative<EndRecord>(record)) r.kind = PlannedRecord::kEnd;
            continue;
        }
        writes.emplace_back(result, static_cast<int>(i));
        temporaryResult[i] = isTemporary(result);
        if (!temporaryResult[i]) scalarOnly = false;
        last = static_cast<int>(i);
    }

    // Any other operand letter might reach a temporary some other way: no registers then.
    bool otherLetters = false;
    for (const PlannedRecord& r : plan) {
        for (const PlannedOperand* o : {&r.left, &r.right}) {
            if (o->source == PlannedOperand::kGeneral) otherLetters = true;
            // All-register runs take earlier results only from binary and array records.
            if (o->writer >= 0 && plan[static_cast<std::size_t>(o->writer)].kind !=
                                      PlannedRecord::kBinary &&
                plan[static_cast<std::size_t>(o->writer)].kind != PlannedRecord::kArray)
                scalarOnly = false;
        }
    }
    for (std::size_t i = 0; i < n; ++i) {
        plan[i].inRegister = !otherLetters && readByBinary[i] && !readByOthers[i] &&
                             temporaryResult[i] && static_cast<int>(i) != last &&
                             i < kMaxRegisters;
    }
    // A register operand whose writer did not get one reads its temporary.
    for (PlannedRecord& r : plan)
        for (PlannedOperand* o : {&r.left, &r.right})
            if (o->source == PlannedOperand::kRegister &&
                !plan[static_cast<std::size_t>(o->writer)].inRegister)
                o->source = PlannedOperand::kField;
    code.scalarOnly = scalarOnly && !otherLetters && last >= 0;
    code.last = last;
    code.plan = std::move(plan);
}

bool LoadScalar(const TPrgData& p, const PlannedOperand& op, const Register* regs, Scalar& out)
{
    if (op.source == PlannedOperand::kRegister && regs[op.writer].held) {
        out = regs[op.writer].value;
        return true;
    }
    return LoadInPlace(p, ProgramMemory().view(), op, true, out);
}

namespace {

// Comparison results from an ordering: -1, 0 or 1.
[[gnu::always_inline]] inline bool Compared(uint8_t op, int c)
{
    switch (op) {
    case kOpEqual:
        return c == 0;
    case kOpLess:
        return c == -1;
    case kOpGreater:
        return c == 1;
    case kOpNotEqual:
        return c != 0;
    case kOpGreaterEqual:
        return c >= 0;
    default:
        return c <= 0;
    }
}

[[gnu::always_inline]] inline int RealOrder(double a, double b)
{
    const double tolerance = std::max(1e-12 * std::min(std::fabs(a), std::fabs(b)), 1e-12);
    return std::fabs(a - b) <= tolerance ? 0 : (a < b ? -1 : 1);
}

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
                out.integer = Compared(op, a < b ? -1 : a > b ? 1 : 0) ? 1 : 0;
                out.real = 0;
                return true;
            }
            Shape(out, kIntegerResult);
            out.integer = Whole(op, left.integer, right->integer);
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
            out.real = Real(op, a, b);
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

bool PlainTexts(const TPrgData& p)
{
    return !p.qel32 && !p.formProgram && !p.fixedWidthText;
}

namespace {

std::string_view TextOf(const Scalar& v)
{
    return {reinterpret_cast<const char*>(v.text), static_cast<std::size_t>(v.dispLen)};
}

std::string_view TrimmedEnd(std::string_view s)
{
    const std::size_t end = s.find_last_not_of(' ');
    return s.substr(0, end == std::string_view::npos ? 0 : end + 1);
}

// A text made of two pieces, in the arena; false when it does not fit.
bool Joined(std::string_view a, std::string_view b, TextArena& arena, Scalar& out)
{
    const std::size_t n = a.size() + b.size();
    if (n > TextArena::kSize - arena.used) return false;
    uint8_t* at = arena.bytes + arena.used;
    std::copy(a.begin(), a.end(), at);
    std::copy(b.begin(), b.end(), at + a.size());
    arena.used += n;
    out.type = kTypeAlpha;
    out.decimals = 0;
    out.dispLen = static_cast<int32_t>(n);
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
    if (op == kOpConcat) {
        const std::size_t start = b.find_first_not_of(' ');
        return Joined(a, b.substr(start == std::string_view::npos ? b.size() : start), *arena,
                      out);
    }
    if (op == kOpContains || (op >= kOpEqual && op <= kOpLessEqual)) {
        bool value;
        if (op == kOpContains) {
            value = !a.empty() && b.find(a) != std::string_view::npos;
        } else {
            // Trailing blanks never count, so a blank text equals an empty one.
            const int order = TrimmedEnd(a).compare(TrimmedEnd(b));
            value = Compared(op, (order > 0) - (order < 0));
        }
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
            c = lb == rb ? 0 : 1;
        else if (s == kTypeReal)
            c = RealOrder(lr, rr);
        else
            c = li < ri ? -1 : li > ri ? 1 : 0;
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
        out.real = copy ? a : Real(op, a, b);
        return true;
    }
    if (s == kTypeLong) {
        Shape(out, kIntegerResult);
        out.integer = copy ? li : Whole(op, li, ri);
        return true;
    }
    if (!copy) return false;
    Shape(out, kLogicalResult);
    out.integer = lb ? 1 : 0;
    return true;
}

}  // namespace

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

// Works out every record's kernel for the field table's current version, after a run that
// read all its fields: true when each record has one.
bool PlanKernels(const TPrgData& p, const DecodedExprCode& code)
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
            const bool numbers = (lc == kWhole || lc == kRealClass) &&
                                 (rc == kWhole || rc == kRealClass);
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

// Runs a code by its kernels; false (nothing done) when an element lies outside its array,
// which the general way reports.
[[gnu::flatten]] bool RunKernels(const DecodedExprCode& code, Scalar& out, ScalarPlace* place)
{
    const MemoryView mem = ProgramMemory().view();
    Word regs[kMaxRegisters];
    const PlannedRecord* const plan = code.plan.data();
    const std::size_t last = static_cast<std::size_t>(code.last);
    VAddr element = kNil;
    int32_t elementIndex = 0;
    for (std::size_t i = 0; i <= last; ++i) {
        const PlannedRecord& r = plan[i];
        switch (r.kernel) {
        case kWholeArith:
            regs[i].whole = Whole(r.op, ReadWhole(mem, r.left, regs), ReadWhole(mem, r.right, regs));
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
            const int64_t at = int64_t{r.arrayData} +
                               int64_t{std::max(k, 1) - 1} * int64_t{r.arrayStorageSize};
            if (at > std::numeric_limits<uint32_t>::max()) return false;
            element = static_cast<VAddr>(at);
            elementIndex = k;
            Scalar value{};
            ReadAs(mem, element, r.arrayType, value);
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
    if (place != nullptr) {
        const bool isElement = r.kernel == kWholeElement || r.kernel == kRealElement;
        *place = isElement ? ScalarPlace{element, elementIndex, r.arrayStorageSize} : ScalarPlace{};
    }
    return true;
}

[[gnu::flatten]] bool EvalGeneric(const TPrgData& p, const DecodedExprCode& code, Scalar& out,
                                  TextArena* arena, ScalarPlace* place)
{
    const MemoryView mem = ProgramMemory().view();
    const std::vector<TFieldEntry>& fields = p.Fields();
    Scalar regs[kMaxRegisters];
    const PlannedRecord* const plan = code.plan.data();
    const std::size_t last = static_cast<std::size_t>(code.last);
    // The last record writes straight into `out`: a copy of a register just written in parts
    // would wait for every part.
    for (std::size_t i = 0; i <= last; ++i) {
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
            if (i == last && place != nullptr)
                *place = {static_cast<VAddr>(at), k, e->storageSize};
        }
    }
    if (place != nullptr && plan[last].kind != PlannedRecord::kArray) *place = ScalarPlace{};
    return true;
}

}  // namespace

bool EvalScalarCode(const TPrgData& p, const DecodedExprCode& code, Scalar& out,
                    TextArena* arena, ScalarPlace* place)
{
    if (!code.scalarOnly) return false;
    if (code.kernelVersion == p.fieldsVersion && code.kernelsReady)
        return RunKernels(code, out, place);
    if (!EvalGeneric(p, code, out, arena, place)) return false;
    // Worked out once per version of the field table, after a run that read every field.
    if (code.kernelVersion != p.fieldsVersion) {
        code.kernelVersion = p.fieldsVersion;
        code.kernelsReady = PlanKernels(p, code);
    }
    return true;
}

bool LoadStatementScalar(const TPrgData& p, const PlannedOperand& op,
                         const DecodedExprCode* code, Scalar& out, TextArena* arena)
{
    if (code != nullptr) return EvalScalarCode(p, *code, out, arena);
    return LoadInPlace(p, ProgramMemory().view(), op, false, out);
}

}  // namespace qel
