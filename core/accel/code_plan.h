// The accelerator's plan of one decoded expression code, kept with the code behind
// DecodedExprCode::plan (the codec, core/program/expr_code.h, knows only its name): where each
// record finds its operands, which results may stay in registers instead of passing
// through a temporary's field entry and storage, and the kernels compiled from it.
//
// Invariants:
//  - Made once, when the accelerator first takes the code (a broken one, or one taken while
//    the fast paths are off, has no records planned); freed with the code. The general
//    evaluator never reads it.
//  - What it caches from the field table (a field's shape, the kernels) stands only while
//    the field table's version it was read for does.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/address_space.h"

namespace qel {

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
// (scalar_kernels.cpp).
union KernelWord {
    int32_t whole;
    double real;
};
struct KernelText {
    const uint8_t* bytes;  // in the program's memory or the caller's TextArena
    uint32_t size;
};
// Kernels of one whole-number step on two values read in place (a field and a constant,
// say), which a caller may run without the steps: an addition, a subtraction or a
// comparison, and where its two operands lie, which stay where they are while the kernels do.
struct WholeInPlace {
    enum Kind : uint8_t { kNone, kAdd, kSubtract, kCompare };
    Kind kind = kNone;
    uint8_t truths = 0;  // kCompare: bit `order + 1` set for each order (-1, 0, 1) that holds
    const uint8_t* left = nullptr;
    const uint8_t* right = nullptr;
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
    // A code with a call (CodePlan::callRecord): the type and shape of the call's
    // value the steps were compiled for, and whether the shape is the code's value (else
    // only the class counts: arithmetic gives its own shape). The steps before `callStep`
    // compute the records before the call, its arguments among them; those after it run
    // once the call is done, and read no register of the records before it, which a call
    // of the same code in the called function overwrites.
    char callType = 0;
    uint8_t callDecimals = 0;
    int32_t callDispLen = 0;
    bool callShapeMatters = false;
    uint16_t callStep = 0;
    // A code whose call has one argument, the value of the last step before the call: that
    // argument's record (-1 for any other code). Its value may go straight from the steps to
    // the parameter, the register kept only for a frame that may look at it.
    int32_t callArgument = -1;
    // A code with a call: each record's value's class, and the shape the general way gives
    // it (a binary record's class's, an element's its array's).
    struct RecordShape {
        uint8_t cls = 0;
        char type = 0;
        uint8_t decimals = 0;
        int32_t dispLen = 0;
    };
    std::vector<RecordShape> shapes;
    std::vector<KernelStep> steps;
    std::vector<KernelWord> words;  // the registers, literals already in theirs
    // The texts' registers, numbered as words (empty without texts), with where each text
    // field or constant lies already in its own.
    std::vector<KernelText> textWords;
    uint16_t result = 0;  // the register holding the code's value
    char type = 0;        // the value's type and shape (a text's length is its own)
    uint8_t decimals = 0;
    int32_t dispLen = 0;
    WholeInPlace inPlace;  // the one step when it is such, found as the kernels compile
};

struct CodePlan {
    // One entry a record when the code was planned; empty when it was not.
    std::vector<PlannedRecord> records;
    // Every record works on scalars alone (core/accel/scalar_eval.h): the code can run with no
    // temporary at all.
    bool scalarOnly = false;
    // A code that would be scalar-only but for one call of a user-defined function: that
    // call's record; -1 for any other code. No argument of the call is a temporary other
    // than the result of a record before it: `callWriters` gives, argument by argument, the
    // record that wrote it (-1: none).
    int32_t callRecord = -1;
    std::vector<int32_t> callWriters;
    bool recordsBeforeCall = false;  // records with results come before the call
    // A code that would be scalar-only but for its calls of user-defined functions, one or
    // more, elements allowed: each call's record, in order, with the record that wrote each
    // of its arguments (-1: none). Its records run one by one around the calls, and no
    // argument is a temporary other than one of those records' results.
    struct Call {
        int32_t record = -1;
        std::vector<int32_t> writers;
    };
    bool withCalls = false;
    std::vector<Call> calls;
    int32_t last = -1;  // the record whose result is the code's value
    mutable KernelProgram kernels;
};

}  // namespace qel
