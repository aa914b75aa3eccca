// The accelerator's evaluation of scalars: whole numbers, reals, logicals and texts held in
// plain fields, constants, literal numbers and the elements of plain arrays of them.
//
// A code is planned once, when a statement first takes it (core/accel/scalar_plan.cpp): each
// operand's source
// is worked out, and a code made only of such operands, binary records and array elements is
// marked scalar-only: it can run with its results in registers and no temporary touched.
// Records run on Scalars by exactly the rules of the general path (core/vm/evaluator.cpp);
// anything else (dates, times, pointers, memos, table fields, fields that resolve through
// another operand, powers, calls) goes the general way. Once a scalar-only code has run, its
// records run as kernels (core/accel/scalar_kernels.cpp).
//
// Invariant: loading a Scalar has no side effect, so a record or a whole code that cannot
// take the fast path runs in full on the general one, as if the fast path had never looked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "core/accel/code_plan.h"
#include "core/program/expr_code.h"
#include "core/program/fld_desc.h"
#include "platform/address_space.h"

namespace qel {

class TPrgData;
struct TFieldEntry;

// A value as its storage type holds it, with the shape it would have in a temporary.
// Trivial, so that the evaluator's registers cost nothing until written.
struct Scalar {
    char type;  // B I R U whole numbers, N real, L logical, A text
    uint8_t decimals;
    int32_t dispLen;      // A: the length of the text
    int32_t integer;      // B I R U: the value; L: the stored byte; A: its address, or 0
    double real;          // N
    const uint8_t* text;  // A: the bytes, in the program's memory or in a TextArena
};

// Room for the texts one scalar-only evaluation computes; a text that does not fit sends
// the code the general way.
struct TextArena {
    static constexpr std::size_t kSize = 512;
    uint8_t bytes[kSize];
    std::size_t used = 0;
};

bool IsScalarType(char type);

// ValueToFloat, ValueToInt and ValueToBool of a scalar.
double ScalarFloat(const Scalar& v);
int32_t ScalarInt(const Scalar& v);
inline bool ScalarBool(const Scalar& v)
{
    // The first stored byte decides, as for any field read as a logical.
    return v.type != kTypeReal && (v.integer & 0xFF) != 0;
}

// A code of more records than this is never scalar-only: its registers live on the
// evaluator's stack frame, one frame per nested evaluation.
inline constexpr std::size_t kMaxRegisters = 48;

// More temporary memory than the general way could use for what the fast paths take on
// (records' results, literals, texts of up to an arena's size). With less left, the fast
// paths stand aside, so that the general way reports the shortage where it always did.
inline constexpr int32_t kFastTempReserve = 4096;

// Works out the plan of a decoded code (nothing when it is broken, or when fast paths are
// off), kept with the code.
void PlanCode(const TPrgData& p, const DecodedExprCode& code);

// Whether codes decoded from now on are planned and statements take their fast forms
// (core/accel/fast_statements.h); on unless a test turns them off to compare the two ways.
namespace scalar_detail {
inline bool fastPaths = true;
}
inline bool FastPathsEnabled()
{
    return scalar_detail::fastPaths;
}
inline void EnableFastPaths(bool on)
{
    scalar_detail::fastPaths = on;
}

// A statement operand planned as a code's operand is: a plain field, a numeric constant or a
// literal; kGeneral otherwise.
PlannedOperand PlanOperand(const TPrgData& p, char type, uint32_t ref);

// Whether an operand's bytes lie at its `data` while the field table's version stands: a
// numeric constant, or a field of its own (no temporary, none below the first own field)
// whose entry it has read for the version as it is now, read now when it had not.
bool LiesInPlace(const TPrgData& p, const PlannedOperand& op);
// A 32-bit whole number's (long or unsigned) bytes where they lie, as LiesInPlace has them;
// nullptr for any other operand.
const uint8_t* WholeBytesInPlace(const TPrgData& p, const PlannedOperand& op);

// The operand's value for a record run in the general evaluator, temporaries read where
// they are; false when it is no scalar.
bool LoadScalar(const TPrgData& p, const PlannedOperand& op, Scalar& out);

// A binary record on scalars by the general path's rules: false when it leads anywhere but
// to a scalar result (pointers, a power, the fatal operators, logical arithmetic, which
// stores nothing, text mixed with numbers). Texts are worked on only with an arena to put
// their results in, and only in programs whose texts read as their plain bytes (see
// PlainTexts).
bool ScalarBinary(const PlannedRecord& r, const Scalar& left, const Scalar* right, Scalar& out,
                  TextArena* arena = nullptr);

// Runs a scalar-only code with every result in a register and no temporary touched: the
// last record's value (`out` is left unspecified on false). Texts are worked on only given an
// arena, which holds the texts computed for as long as the caller reads them; pass one only
// where PlainTexts holds. False (nothing done) when any record needs the general path; the
// caller then runs the code the general way.
bool EvalScalarCode(const TPrgData& p, const DecodedExprCode& code, Scalar& out, TextArena* arena);

// The records [first, end) of a code that is scalar-only but for its calls of user-defined
// functions (CodePlan::withCalls), each into its register of `regs` (kMaxRegisters of them),
// the calls' values in theirs already: false when one needs the general path, which depends
// only on the operands' types and on elements lying inside their arrays. Numbers only.
bool EvalRecordsBetween(const TPrgData& p, const DecodedExprCode& code, std::size_t first,
                        std::size_t end, Scalar* regs);

// A statement operand's scalar with no temporary: plain non-temporary fields, constants,
// literals and scalar-only codes (`code`, for an X operand).
bool LoadStatementScalar(const TPrgData& p, const PlannedOperand& op, const DecodedExprCode* code,
                         Scalar& out, TextArena* arena);

}  // namespace qel
