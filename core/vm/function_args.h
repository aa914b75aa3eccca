// The calling frame of built-in functions: the argument area a handler reads its arguments
// from, the result setters through which it sets its one result, and the last result that
// RETVAL gives back; and the values a library call passes to the label it runs, which that
// label's FUNC binds.
//
// Invariants:
//  - The argument area is the program's own 104 bytes: 20 slots of a type letter and a 32-bit
//    reference (type 0: not given), then the result reference at byte 100. The evaluator
//    clears and fills it before every call except RETVAL's.
//  - While a handler runs it reads and writes its own copy of that area (FunctionCallFrame):
//    a call nested inside it, made when it evaluates anything of the program, fills the
//    program's area again but never changes the arguments or result reference it sees.
//  - A call's result temporary is empty when its handler starts, so a handler that sets no
//    result leaves no value of an earlier statement behind.
//  - Every setter first records the value as the program's last result, then stores it into
//    the result temporary; the program keeps its own copy of an alpha text.
//  - Passed values belong to one program and one level of user-defined function calls: a
//    function called from inside the label that received them sees none, and sees its own
//    call's arguments instead; when the passing scope ends the program has what it had before.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/program/fld_desc.h"
#include "core/program/operand.h"
#include "platform/calendar.h"

namespace qel {

class TPrgData;

inline constexpr std::size_t kFunctionArgAreaSize = 104;
inline constexpr int kFunctionArgSlots = 20;
inline constexpr std::size_t kResultRefOffset = 100;
inline constexpr int kSlotRETVAL = 161;
inline constexpr int kSlotTLLFC = 245;
// The argument slots after a library call's handle and label name.
inline constexpr int kMaxPassedArguments = kFunctionArgSlots - 2;

// Argument i (1-based) of the running call's area (the program's own outside a call); not
// given (type 0) outside 1..20. The setters below write the same area.
Operand FunctionArg(const TPrgData& program, int i);
void SetFunctionArg(TPrgData& program, int i, Operand op);
int32_t FunctionResultRef(const TPrgData& program);
void SetFunctionResultRef(TPrgData& program, int32_t resultRef);
void ClearFunctionArgs(TPrgData& program);

// One built-in call for the length of its scope: fills the program's argument area with the
// call's arguments (a RETVAL call, `keepArea`, leaves it as it stands) and its result
// reference, empties the result temporary, and gives the handler its own copy of the area.
// The copy goes when the scope ends, and an enclosing call's copy is in force again.
class FunctionCallFrame {
public:
    FunctionCallFrame(TPrgData& program, std::span<const Operand> args, int32_t resultRef,
                      bool keepArea);
    ~FunctionCallFrame();
    FunctionCallFrame(const FunctionCallFrame&) = delete;
    FunctionCallFrame& operator=(const FunctionCallFrame&) = delete;

    // The result reference as the handler left it (it may name another field).
    int32_t ResultRef() const;

private:
    TPrgData& program_;
    std::array<uint8_t, kFunctionArgAreaSize> area_;
    std::array<uint8_t, kFunctionArgAreaSize>* enclosing_;
};

// ---- Result setters ------------------------------------------------------------------------

void SetIntResult(TPrgData& program, int32_t value, int32_t resultRef);  // low 16 bits, I
void SetLongResult(TPrgData& program, int32_t value, int32_t resultRef);
void SetByteResult(TPrgData& program, uint8_t value, int32_t resultRef);
// The result holds the byte as given; the last result holds 0xFF for any nonzero byte.
void SetLogicalResult(TPrgData& program, uint8_t logical, int32_t resultRef);
void SetAlphaResult(TPrgData& program, std::string_view text, int32_t resultRef);
// The library's empty result: a text of length 1 holding character 0.
void SetEmptyResult(TPrgData& program, int32_t resultRef);
// Width and decimals from NumResultFormat().
void SetNumResult(TPrgData& program, int32_t resultRef, double value);
void SetDateResult(TPrgData& program, PackedDate date, int32_t resultRef);
void SetTimeResult(TPrgData& program, PackedTime time, int32_t resultRef);
void SetFieldRefResult(TPrgData& program, Operand field, int32_t resultRef);
void SetPointerResult(TPrgData& program, std::span<const uint8_t, kPointerSize> pointer,
                      int32_t resultRef);

// The runtime-wide format of real results; only its display length and decimals count.
TFldDesc& NumResultFormat();

// The last result a setter set, as a value: type 0 before the first.
struct LastResult {
    char type = 0;
    std::span<const uint8_t> bytes;
};
LastResult LastFunctionResult(const TPrgData& program);

// Stores `bytes` described as (type, dispLen, size, decimals) into the field `resultRef`:
// what a handler does that sets its result without a setter.
void StoreResultBytes(TPrgData& program, int32_t resultRef, char type, int32_t dispLen,
                      uint8_t decimals, std::span<const uint8_t> bytes);

// The value of a call whose function returned none: an empty text, which reads as 0 in
// arithmetic. Left unwritten, the result would read whatever an earlier statement left in
// its temporary, which depends on how that statement ran.
void StoreNoValue(TPrgData& program, int32_t resultRef);

// RETVAL (slot 161): the program's last result again, without changing it. Sets nothing
// before the first result.
void FnRETVAL(TPrgData& program);

// ---- Values passed to a library label ------------------------------------------------------

// The values a library call passed to `program` for the label it runs, when the program is at
// the call level they were passed at; nullopt otherwise (FUNC then binds the arguments of the
// user-defined call it is in).
std::optional<std::span<const TFldDesc>> PassedArguments(const TPrgData& program);
namespace function_args_detail {
// The passings in scope (ArgumentPassing): while there are none, no program has values.
inline int passingsInScope = 0;
bool ValuesPassedAt(const TPrgData& program, std::size_t callLevel);
}  // namespace function_args_detail

// Whether there are such values at another call level: a call run as a frame of the loop
// (core/accel/call_frames.cpp) binds one level deeper than its caller, maybe before its call
// state is saved. Inline, as nearly always there are none.
inline bool ValuesPassedAt(const TPrgData& program, std::size_t callLevel)
{
    return function_args_detail::passingsInScope != 0 &&
           function_args_detail::ValuesPassedAt(program, callLevel);
}

// Passes values to `program` for the length of its scope: the program's earlier passed values,
// if any, come back at its end, so calls that nest each see their own. The end touches no
// program object, so the program may be gone by then.
class ArgumentPassing {
public:
    ArgumentPassing(const TPrgData& program, std::vector<TFldDesc> values);
    ~ArgumentPassing();
    ArgumentPassing(const ArgumentPassing&) = delete;
    ArgumentPassing& operator=(const ArgumentPassing&) = delete;

    // What one program holds: the values and the call level (open user-defined calls) that
    // was current when they were passed.
    struct Values {
        std::vector<TFldDesc> values;
        std::size_t callLevel = 0;
    };

private:
    int32_t serial_;
    std::optional<Values> previous_;
};

}  // namespace qel
