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
// past the end, or a first byte that names no record, decodes as nullopt.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "core/program/operand.h"
#include "platform/address_space.h"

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

// A constant's code decoded once, in order. Decoding stops at the end record, or at a record
// that does not decode (`broken`): the records before it still run, as they would if each
// were decoded when reached, and then the code is reported as bad.
// The evaluator's plan of a code, worked out once when it is decoded (core/accel/scalar_eval.h):
// where each record finds its operands, and which results may stay in the evaluator's own
// registers instead of passing through a temporary's field entry and storage.
struct PlannedOperand {
    enum Source : uint8_t {
        kAbsent,   // no operand
        kGeneral,  // resolved as any statement operand is
        kField,    // a field read in place: `index` in the field table
        kConst,    // a numeric constant: `type`, its shape and `data`
        kLiteral,  // a literal whole number: `literal`
    };
    Source source = kAbsent;
    int32_t index = 0;
    int32_t writer = -1;  // the earlier record of the code that wrote the temporary read
    int32_t literal = 0;
    // kConst: the constant's type, shape and value's address. kField: the field's, as its
    // entry gave them while the field table's version was `version` (0: not yet read).
    mutable uint32_t version = 0;
    mutable char type = 0;
    mutable uint8_t decimals = 0;
    mutable int32_t dispLen = 0;
    mutable VAddr data = kNil;
};
struct PlannedRecord {
    enum Kind : uint8_t { kOther, kBinary, kArray, kEnd };
    Kind kind = kOther;
    uint8_t op = 0;
    bool negateLeft = false;
    bool negateRight = false;
    PlannedOperand left;  // kArray: the element number
    PlannedOperand right;
    int32_t array = -1;  // kArray: the array's field-table index, for the element of a field
};

// A code compiled into steps over plain values once its operand types are known
// (core/accel/scalar_kernels.cpp).
union KernelWord {
    int32_t whole;
    double real;
};
struct KernelText {
    const uint8_t* bytes;  // in the program's memory or the caller's TextArena
    uint32_t size;
};
struct KernelStep {
    uint8_t code = 0;
    uint16_t to = 0, a = 0, b = 0;     // registers
    int32_t count = 0;                 // an element: the array's element count
    uint32_t stride = 0;               // an element: the bytes between elements
    const uint8_t* at = nullptr;       // a load, an element or a left operand: the bytes in place
    const uint8_t* atRight = nullptr;  // a right operand's bytes in place
};
struct KernelProgram {
    uint32_t version = 0;  // the field table's version it was compiled for (0: never)
    bool ready = false;    // false: the code has records no step runs
    // Its steps from `textStart` on work on texts, in the caller's arena; the numbers' steps
    // before them compute only the element numbers the texts' steps read.
    bool texts = false;
    uint16_t textStart = 0;
    bool elements = false;  // it reads elements, which may lie outside their arrays
    // A code with a call (DecodedExprCode::callRecord): the type and shape of the call's
    // value the steps were compiled for; the steps all run after the call.
    char callType = 0;
    uint8_t callDecimals = 0;
    int32_t callDispLen = 0;
    std::vector<KernelStep> steps;
    std::vector<KernelWord> words;  // the registers, literals already in theirs
    // The texts' registers, numbered as words (empty without texts), with where each text
    // field or constant lies already in its own.
    std::vector<KernelText> textWords;
    uint16_t result = 0;  // the register holding the code's value
    char type = 0;        // the value's type and shape (a text's length is its own)
    uint8_t decimals = 0;
    int32_t dispLen = 0;
};

struct DecodedExprCode {
    std::vector<ExprRecord> records;
    bool broken = false;
    // Built-in or user-defined calls: only they may run statements, which load their own
    // operands over those of the statement being evaluated.
    bool hasCalls = false;
    // One entry a record when the evaluator planned the code; empty when it did not.
    std::vector<PlannedRecord> plan;
    // Every record works on scalars alone (core/accel/scalar_eval.h): the code can run with no
    // temporary at all.
    bool scalarOnly = false;
    // A code that would be scalar-only but for one call of a user-defined function: that
    // call's record; -1 for any other code. It reads no element, the records before the call
    // are binary ones, and no argument of the call is a temporary other than one of those
    // records' results: `callWriters` gives, argument by argument, the record that wrote it
    // (-1: none).
    int32_t callRecord = -1;
    std::vector<int32_t> callWriters;
    bool recordsBeforeCall = false;  // records with results come before the call
    int32_t last = -1;               // the record whose result is the code's value
    mutable KernelProgram kernels;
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
