// The byte format of compiled expression code, shared by the evaluator that reads it and the
// run-time compiler that writes it.
//
// Code is stored as an alpha constant (type "A", decimals 0, 16-bit length, the code) and is
// a header record, operation records that each leave their value in a numbered temporary,
// and an end record. Two layouts exist: the call base (where user-defined calls start) is 20
// in programs that ask for wide call records and 10 otherwise, and a built-in function's
// index takes one byte in "QEL32" programs and two otherwise. Code is always read and written
// in the running program's layout.
//
// Invariants: DecodeExprRecord never reads outside the span it is given; a record that runs
// past the end, or a first byte that names no record, decodes as nullopt. Nothing here
// knows how a code is run faster: the accelerator keeps its plan of a decoded code behind
// one pointer whose type only it defines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "core/program/operand.h"

namespace qel {

class TPrgData;

inline constexpr std::size_t kMaxExprCode = 1024;
inline constexpr uint8_t kRecordBinary = 0;
inline constexpr uint8_t kRecordArray = 180;
inline constexpr uint8_t kRecordHeader = 253;
inline constexpr uint8_t kRecordSkip = 254;
inline constexpr uint8_t kRecordEnd = 255;
inline constexpr uint8_t kNegateMark = 'c';

// Operator codes of a binary record.
enum ExprOperatorCode : uint8_t {
    kOpCopy = 0,
    kOpAdd = 1,
    kOpSubtract = 2,
    kOpMultiply = 3,
    kOpDivide = 4,
    kOpPower = 5,
    kOpContains = 6,  // left text found in the right text
    kOpEqual = 7,
    kOpLess = 8,
    kOpGreater = 9,
    kOpNotEqual = 10,
    kOpGreaterEqual = 11,
    kOpLessEqual = 12,
    kOpAnd = 13,
    kOpNot = 14,  // of the right operand
    kOpOr = 15,
    kOpConcat = 25,  // the right text without its leading blanks
};

struct ExprLayout {
    int callBase = 20;
    int indexWidth = 2;
};
ExprLayout LayoutOf(const TPrgData& program);

struct BinaryRecord {
    uint8_t op = 0;
    Operand left;
    bool negateLeft = false;
    Operand right;
    bool negateRight = false;
    int32_t result = 0;
    friend bool operator==(const BinaryRecord&, const BinaryRecord&) = default;
};
struct BuiltinCallRecord {
    int index = 0;  // slot - 1
    std::vector<Operand> args;
    int32_t result = 0;
    friend bool operator==(const BuiltinCallRecord&, const BuiltinCallRecord&) = default;
};
struct UserCallRecord {
    int32_t label = 0;           // 1-based label number
    int32_t functionResult = 0;  // the function's result temporary
    std::vector<Operand> args;
    int32_t result = 0;
    friend bool operator==(const UserCallRecord&, const UserCallRecord&) = default;
};
struct ArrayRecord {
    int kind = 0;  // 0 the field's element, 1 an operand held there, 2 through a reference
    Operand index;
    int32_t array = 0;
    int32_t result = 0;
    friend bool operator==(const ArrayRecord&, const ArrayRecord&) = default;
};
struct SkipRecord {
    uint8_t first = kRecordSkip;
    int32_t value = 0;  // the header's: the final temporary
    friend bool operator==(const SkipRecord&, const SkipRecord&) = default;
};
struct EndRecord {
    friend bool operator==(const EndRecord&, const EndRecord&) = default;
};

using ExprRecord = std::variant<BinaryRecord, BuiltinCallRecord, UserCallRecord, ArrayRecord,
                                SkipRecord, EndRecord>;

struct DecodedRecord {
    ExprRecord record;
    std::size_t length = 0;
};
std::optional<DecodedRecord> DecodeExprRecord(std::span<const uint8_t> code, std::size_t at,
                                              ExprLayout layout);

struct CodePlan;  // the accelerator's (core/accel/code_plan.h)
struct CodePlanDeleter {
    void operator()(CodePlan* plan) const;
};

// A constant's code decoded once, in order. Decoding stops at the end record, or at a record
// that does not decode (`broken`): the records before it still run, as they would if each
// were decoded when reached, and then the code is reported as bad.
struct DecodedExprCode {
    std::vector<ExprRecord> records;
    bool broken = false;
    // Built-in or user-defined calls: only they may run statements, which load their own
    // operands over those of the statement being evaluated.
    bool hasCalls = false;
    // What the accelerator worked out for the code when it first took it; null until then.
    // Not the code's state: the evaluator never looks at it.
    mutable std::unique_ptr<CodePlan, CodePlanDeleter> plan;
};
DecodedExprCode DecodeExprCode(std::span<const uint8_t> code, ExprLayout layout);

// Appends the record's bytes; false (nothing appended) when it cannot be expressed in the
// layout: too many arguments, or an index too wide.
bool EncodeExprRecord(const ExprRecord& record, ExprLayout layout, std::vector<uint8_t>& out);
// The most arguments a built-in call record can carry in the layout.
constexpr int MaxBuiltinArgs(ExprLayout layout)
{
    return layout.callBase - 2;
}

}  // namespace qel
