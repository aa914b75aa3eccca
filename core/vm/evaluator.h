// The expression evaluator: runs compiled expression code record by record, each record
// leaving its value in a numbered temporary, and runs user-defined functions as nested runs
// of the interpreter with the caller's call state saved around them.
//
// Invariants:
//  - Code is read only inside its constant and at most 1024 bytes of it; a record that runs
//    past the end, or an unknown record, is a fatal error and gives no value.
//  - An evaluation that gives no value (a fatal error, a stopped function, an array index
//    beyond the array, a function that could not start) returns nullopt, so the statement
//    that needed the value does not complete with a stale temporary.
//  - Every call state saved is restored exactly once: after its run, or when the run ends.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/program/operand.h"

namespace qel {

class TPrgData;
struct SavedInstruction;
struct TempFldsHldr;

// What a user-defined function call saves of its caller, and what its FUNC reads.
struct CallState {
    int32_t programCounter = 0;
    int32_t tempUsed = 0;
    int32_t tempMark = 0;
    std::unique_ptr<TempFldsHldr> fields;  // the temporaries, restored after the call
    std::unique_ptr<SavedInstruction> instruction;
    bool trapPending = false;
    int32_t pendingTrap = 0;
    bool stopFlag = false;
    // The call: its argument operands and the function's result temporary.
    std::vector<Operand> arguments;
    int32_t functionResult = 0;

    CallState();
    ~CallState();
};

// Runs the code stored as an alpha constant at `codeOffset`. The reference of the temporary
// that holds the value, or nullopt when there is none (already reported).
std::optional<int32_t> EvalExprCode(TPrgData& program, uint32_t codeOffset);

struct DecodedExprCode;
// The code stored as an alpha constant at `codeOffset`, decoded and planned once and kept for
// the program's life; nullptr (nothing reported) when the constant is no expression code.
const DecodedExprCode* DecodedCode(TPrgData& program, uint32_t codeOffset);

// Call states: saved when a nested run starts, restored when it ends.
void SaveCallState(TPrgData& program);
void RestoreCallState(TPrgData& program);
void DiscardCallStates(TPrgData& program);
// The innermost open call (FUNC binds its arguments from it); nullptr outside any.
const CallState* CurrentCall(const TPrgData& program);

// Installs the evaluator and the run-time compiler behind the expression hooks, and the
// functions of the calling frame (RETVAL, and TLLFC, whose label FUNC binds) in their slots.
// Call after InitFunctionTable.
void InstallExpressionLayer();

}  // namespace qel
