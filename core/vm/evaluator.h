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
#include <span>
#include <vector>

#include "core/program/fld_desc.h"
#include "core/program/operand.h"

namespace qel {

class TPrgData;
struct SavedInstruction;
struct TempFldsHldr;
struct UserCallRecord;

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

// ---- Calls the accelerator runs as frames of the loop (core/accel/call_frames.cpp) ------
//
// A frame's call starts, saves its caller's state and hands its value back as a nested run
// would, through these pieces of the call above, so that both report and leave the same.

// The position the call's function starts at, the nested-run markers pushed as a nested run
// pushes them; -1 when the call cannot start, reported as for a nested run (a label that
// leads nowhere, too many nested runs, a full stack).
int32_t BeginFrameCall(TPrgData& program, const UserCallRecord& call);
// What a nested run saves of its caller, as it stood when a frame's call began.
struct CallerState {
    int32_t programCounter = 0;
    int32_t tempUsed = 0;
    int32_t tempMark = 0;
    bool trapPending = false;
    int32_t pendingTrap = 0;
    bool stopFlag = false;
};
// The call state of a frame's call, as SaveCallState would have saved it when the call began.
void SaveFrameCallState(TPrgData& program, const UserCallRecord& call, const CallerState& caller);
// The function's value (RET's, or none) into the call's result temporary, as a call leaves it.
void StoreReturnValue(TPrgData& program, const TFldDesc& returned, int32_t resultRef);
// The code's records from `first` on, as EvalExprCode runs them, `result` the temporary that
// holds the value of those before: the reference of the temporary that holds the code's
// value, or nullopt (reported).
std::optional<int32_t> EvalExprCodeFrom(TPrgData& program, uint32_t codeOffset,
                                        std::size_t first, int32_t result);
// A record's value into its result temporary, as the evaluator leaves it.
void StoreRecordValue(TPrgData& program, int32_t ref, const ResultShape& shape,
                      std::span<const uint8_t> bytes);

// Installs the evaluator and the run-time compiler behind the expression hooks, and the
// functions of the calling frame (RETVAL, and TLLFC, whose label FUNC binds) in their slots.
// Call after InitFunctionTable.
void InstallExpressionLayer();

}  // namespace qel
