// The statements the loop runs from a form decoded once per position: assignments of
// scalars, WHILE, IF, FOR, NEXT, SELECT, CASE, INC, DEC, GOSUB, RET, FUNC, the jumps and
// the no-operations, when every operand is a plain scalar field, a numeric constant or
// literal, or a scalar-only expression (core/accel/scalar_eval.h). An assignment's or a RET's
// expression may also call user-defined functions: each call runs as a frame of this run of
// the loop (core/accel/call_frames.cpp), its function's statements quickened or not, each
// statement's poll counted in the sealed run's quiet budget.
//
// A statement either runs here in full, with the effects its handler would have had, or
// nothing happens and the loop runs it the general way: every check comes before the first
// write, and a call's caller that cannot go on quickened goes on by the general rules from
// where it stands. Anything unusual (tracing, a pending trap or stop, temporaries, text,
// table fields, an element or jump out of range, which the handlers report) goes the general
// way.
//
// How each statement runs is decided once per version of the field table, by one function
// (FormFor): its form names the one handler the runner calls for it. SELECT's form runs the
// CASEs it passes as well, each CASE's poll counted, and only while the quiet budget holds
// them all: the run ends on the last CASE as the general way would. The decoded
// statements are kept per program and dropped when its spec code is rewritten. Within one
// run, a join onto the end of its own field keeps where the text ends for the next join
// into it (core/accel/text_ends.h says what makes that forgotten).
#pragma once

#include <cstdint>

#include "core/accel/fast_statement.h"

namespace qel {

class TPrgData;
struct UserCallRecord;

// How a run of fast statements ended.
enum class FastRun : uint8_t {
    kNone,     // nothing ran: the statement at the counter goes the general way
    kPollDue,  // the loop polls now, after the last statement that ran
    kPolled,   // the poll after the last one is done; the next goes the general way
};

class QuietPolls;

// Runs the statement at the program counter when it has a fast form, moving the counter on,
// and the statements after it for as long as `polls` says that the poll between them has
// nothing to do, counting that poll as done. While it runs on, the run is sealed: nothing its
// statements call can post a message, poll, change the run-state flags or rewrite the code.
// The counter and the current statement are written as the run ends. A store into a field
// the hooks show is followed by its redisplay only where the hooks say that it only marks the
// field; any other is left to the general way.
FastRun RunFastStatements(TPrgData& program, QuietPolls& polls);

// Calls of user-defined functions that the statements above make run as frames of the loop
// (core/accel/call_frames.cpp): the function's statements run in the same run of the loop,
// and where that run would end as the call's nested run would (its RET, the program's end, a
// chain), EndCallFrame ends the call instead and its caller goes on.
enum class FrameEnd : uint8_t {
    kNone,         // no frame of this run: the run ends
    kCallerDone,   // the caller's statement is done: what follows a statement follows
    kCallerCalls,  // the caller made its next call: its function runs, nothing follows yet
};
// The run of the loop at `depth` would end here: the current program's innermost frame, when
// that run opened it, ends as its nested run would.
FrameEnd EndCallFrame(int depth);
// The run of the loop at `depth` ends: the frames it opened go.
void DropCallFrames(int depth);

}  // namespace qel
