// Expression code records: decoding with bounds checks, and encoding for the compiler.
#include "core/program/expr_code.h"

#include "core/program/program.h"
#include "platform/bytes.h"

namespace qel {

namespace {

// Lead byte, index operand and two 4-byte integers; DecodeExprRecord has already taken the lead
// byte and so checks for the other 13.
constexpr std::size_t kArrayRecordSize = 14;
constexpr int kLastCallByte = 179;

// A cursor over the code whose reads do not check bounds: Has must have confirmed the bytes first.
class Reader {
public:
    Reader(std::span<const uint8_t> code, std::size_t at) : code_(code), at_(at) { }
    // Comparing at_ first keeps the subtraction from wrapping: with at_ at 5 and a size of 3 the
    // answer is false, not a huge remainder.
    bool Has(std::size_t n) const { return at_ <= code_.size() && code_.size() - at_ >= n; }
    uint8_t Peek() const { return code_[at_]; }
    uint8_t Byte() { return code_[at_++]; }
    int32_t Int()
    {
        const int32_t v = loadLE<int32_t>(code_.data() + at_);
        at_ += 4;
        return v;
    }
    uint16_t Word()
    {
        const uint16_t v = loadLE<uint16_t>(code_.data() + at_);
        at_ += 2;
        return v;
    }
    Operand Op()
    {
        const Operand op = Operand::FromBytes(code_.subspan(at_, kOperandSize));
        at_ += kOperandSize;
        return op;
    }
    std::size_t At() const { return at_; }

private:
    std::span<const uint8_t> code_;
    std::size_t at_;
};

// The whole run is checked before the first read, so a false result leaves out unchanged.
bool ReadArgs(Reader& r, int count, std::vector<Operand>& out)
{
    if (!r.Has(static_cast<std::size_t>(count) * kOperandSize)) return false;
    for (int i = 0; i < count; ++i) out.push_back(r.Op());
    return true;
}

// An operand with its optional negation mark in front.
bool ReadMarkedOperand(Reader& r, Operand& op, bool& negated)
{
    if (!r.Has(1)) return false;
    negated = r.Peek() == kNegateMark;
    if (negated) r.Byte();
    if (!r.Has(kOperandSize)) return false;
    op = r.Op();
    return true;
}

void PutInt(std::vector<uint8_t>& out, int32_t v)
{
    uint8_t b[4];
    storeLE<int32_t>(b, v);
    out.insert(out.end(), b, b + 4);
}

void PutOp(std::vector<uint8_t>& out, Operand op)
{
    const auto b = op.Bytes();
    out.insert(out.end(), b.begin(), b.end());
}

}  // namespace

// callBase is the lead byte of a user call without arguments. A lead byte of 13 that is none of
// the marks tested earlier in DecodeExprRecord is a user call with 3 arguments at base 10, but a
// built-in call with 12 at base 20, so code must be decoded with the layout it was encoded with.
ExprLayout LayoutOf(const TPrgData& program)
{
    return {program.header.overlay != 0 ? 20 : 10, program.qel32 ? 1 : 2};
}

// Nothing comes back when the record runs past the end of code. The fixed marks are compared
// before the call ranges, because the remaining lead bytes are told apart only by their size
// against callBase. The length returned counts the lead byte too, so at plus length is where the
// next record starts.
std::optional<DecodedRecord> DecodeExprRecord(std::span<const uint8_t> code, std::size_t at,
                                              ExprLayout layout)
{
    Reader r(code, at);
    if (!r.Has(1)) return std::nullopt;
    const uint8_t b = r.Byte();
    ExprRecord record;
    if (b == kRecordEnd) {
        record = EndRecord{};
    } else if (b == kRecordHeader || b == kRecordSkip) {
        if (!r.Has(4)) return std::nullopt;
        record = SkipRecord{b, r.Int()};
    } else if (b == kRecordBinary) {
        BinaryRecord rec;
        if (!r.Has(1)) return std::nullopt;
        rec.op = r.Byte();
        if (!ReadMarkedOperand(r, rec.left, rec.negateLeft) ||
            !ReadMarkedOperand(r, rec.right, rec.negateRight) || !r.Has(4))
            return std::nullopt;
        rec.result = r.Int();
        record = rec;
    } else if (b >= kRecordArray) {
        if (!r.Has(kArrayRecordSize - 1)) return std::nullopt;
        ArrayRecord rec;
        // The byte carries the kind as its distance from kRecordArray; one more than 2 above is
        // read as kind 0 with the same layout.
        rec.kind = b <= kRecordArray + 2 ? b - kRecordArray : 0;
        rec.index = r.Op();
        rec.array = r.Int();
        rec.result = r.Int();
        record = rec;
    } else if (b < layout.callBase) {
        BuiltinCallRecord rec;
        if (!r.Has(static_cast<std::size_t>(layout.indexWidth))) return std::nullopt;
        rec.index = layout.indexWidth == 1 ? r.Byte() : r.Word();
        if (!ReadArgs(r, b - 1, rec.args) || !r.Has(4)) return std::nullopt;
        rec.result = r.Int();
        record = std::move(rec);
    } else {
        UserCallRecord rec;
        if (!r.Has(8)) return std::nullopt;
        rec.label = r.Int();
        rec.functionResult = r.Int();
        if (!ReadArgs(r, b - layout.callBase, rec.args) || !r.Has(4)) return std::nullopt;
        rec.result = r.Int();
        record = std::move(rec);
    }
    return DecodedRecord{std::move(record), r.At() - at};
}

// Stops after the end record, which is kept in records. Code that runs out before one is marked
// broken, and the records read up to there are still returned. A record takes at least its lead
// byte, so the loop moves forward on each pass.
DecodedExprCode DecodeExprCode(std::span<const uint8_t> code, ExprLayout layout)
{
    DecodedExprCode out;
    std::size_t at = 0;
    for (;;) {
        std::optional<DecodedRecord> decoded = DecodeExprRecord(code, at, layout);
        if (!decoded) {
            out.broken = true;
            return out;
        }
        const bool end = std::holds_alternative<EndRecord>(decoded->record);
        if (std::holds_alternative<BuiltinCallRecord>(decoded->record) ||
            std::holds_alternative<UserCallRecord>(decoded->record))
            out.hasCalls = true;
        out.records.push_back(std::move(decoded->record));
        if (end) return out;
        at += decoded->length;
    }
}

// Builds the record in b and appends it only at the end, so a refused one leaves out as it was.
bool EncodeExprRecord(const ExprRecord& record, ExprLayout layout, std::vector<uint8_t>& out)
{
    std::vector<uint8_t> b;
    if (const auto* bin = std::get_if<BinaryRecord>(&record)) {
        b = {kRecordBinary, bin->op};
        if (bin->negateLeft) b.push_back(kNegateMark);
        PutOp(b, bin->left);
        if (bin->negateRight) b.push_back(kNegateMark);
        PutOp(b, bin->right);
        PutInt(b, bin->result);
    } else if (const auto* call = std::get_if<BuiltinCallRecord>(&record)) {
        const int count = static_cast<int>(call->args.size());
        const int maxIndex = layout.indexWidth == 1 ? 0xFF : 0xFFFF;
        if (count > MaxBuiltinArgs(layout) || call->index < 0 || call->index > maxIndex)
            return false;
        b.push_back(static_cast<uint8_t>(count + 1));
        // Low byte first, as Word reads it: index 300 (0x012C) is written as 2C, 01 when two bytes
        // wide.
        b.push_back(static_cast<uint8_t>(call->index & 0xFF));
        if (layout.indexWidth == 2) b.push_back(static_cast<uint8_t>(call->index >> 8));
        for (const Operand& op : call->args) PutOp(b, op);
        PutInt(b, call->result);
    } else if (const auto* user = std::get_if<UserCallRecord>(&record)) {
        const int first = layout.callBase + static_cast<int>(user->args.size());
        // At base 10 this allows 169 arguments (10 + 169 = 179), at base 20 only 159.
        if (first > kLastCallByte) return false;
        b.push_back(static_cast<uint8_t>(first));
        PutInt(b, user->label);
        PutInt(b, user->functionResult);
        for (const Operand& op : user->args) PutOp(b, op);
        PutInt(b, user->result);
    } else if (const auto* array = std::get_if<ArrayRecord>(&record)) {
        if (array->kind < 0 || array->kind > 2) return false;
        b.push_back(static_cast<uint8_t>(kRecordArray + array->kind));
        PutOp(b, array->index);
        PutInt(b, array->array);
        PutInt(b, array->result);
    } else if (const auto* skip = std::get_if<SkipRecord>(&record)) {
        // The lead byte goes out as held, so the record must carry kRecordHeader or kRecordSkip to
        // be read back as a skip record.
        b.push_back(skip->first);
        PutInt(b, skip->value);
    } else {
        b.push_back(kRecordEnd);
    }
    out.insert(out.end(), b.begin(), b.end());
    return true;
}

}  // namespace qel
