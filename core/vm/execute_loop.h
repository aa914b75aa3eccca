// The execute loop: runs the current program statement by statement, and between statements
// keeps the screen painting, lets Esc interrupt the program and lets the application's own
// messages through, while keystrokes wait for the program's next entry statement.
//
// Invariants:
//  - One statement at a time: fetch, trace, dispatch, release the statement's temporaries.
//    A run of statements the accelerator runs (core/accel/) counts as one step, with the
//    effects the statements would have had one by one. A call of a user-defined function the
//    accelerator runs as a frame of this run goes on in it; where the run would end as that
//    call's nested run would, the frame ends instead and its caller goes on (EndCallFrame),
//    and a run that ends drops the frames it opened.
//  - Between statements only the screen is pumped (with the posted-message queue's gate
//    closed and user input excluded) and only messages 0xB000..0xFFFF of the posted-message
//    queue are dispatched, so a posted label never runs in the middle of a program
//    (core/vm/loop_seams.h).
//  - No exception leaves the loop: a fault in a statement becomes a fatal error and the run
//    ends cleanly.
//  - Anything that can pump may change or end the current program; it is read again after
//    every dispatch, and the loop never touches a program it did not just read.
//  - A counter outside the code ends the run as QUIT does.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/vm/command_table.h"
#include "core/vm/loop_seams.h"

namespace qel {

class TPrgData;

// Runs the current program until it ends, QUIT runs, a break or stop flag, a pending chain
// or a nested return; the caller frees the program.
void RunProgramLoop();
// Runs the current program from `position` as a subroutine and returns when its RET pops the
// nested-run marker; the counter and operands of the caller's statement come back.
void RunNestedAt(int32_t position);

// Each nested run holds native frames, and a function whose RET calls itself pops its frame
// before the call, so the program stack does not bound them: past kMaxNestedRuns open at once
// a nested run is refused as a full stack refuses a frame ("Too Many Pushes "). A call the
// accelerator runs as a frame of the loop counts as a nested run.
inline constexpr int kMaxNestedRuns = 256;
namespace loop_detail {
inline int nestedRuns = 0;
inline int loops = 0;
}
// How many nested runs are open now, each inside the one before. Inline: the accelerator asks
// before every call it runs.
inline int NestedRunDepth()
{
    return loop_detail::nestedRuns;
}
// How many runs of the loop are open now, each inside the one before: the depth of the one
// that runs.
inline int LoopDepth()
{
    return loop_detail::loops;
}
// True, with the full stack's message, when no further nested run may open.
bool RefuseNestedRun(TPrgData& program);
// Restores and discards the saved call states, then sets the stop flag.
void EndProgramRun(TPrgData& program);
// The instruction at the counter into the current instruction, counter advanced, operands
// loaded. False at a counter outside the code, or operands that cannot be loaded.
bool FetchInstruction(TPrgData& program);
// Counter := the code position at that operand offset (÷ 7 in "QEL32" programs). A position
// outside the code is a fatal error and leaves the counter as it was.
void JumpToOperand(TPrgData& program, std::size_t operandOffset);

}  // namespace qel
