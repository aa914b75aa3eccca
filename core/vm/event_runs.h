// Event runs: a label of the current program run at once as an event (a control's click, a
// key trap, a record read or lock in a form program, a grid hook), returning when its RET pops
// the event marker, and the resumption of a form program at a code position.
//
// An event run is a mode of the one execute loop (LoopMode::Event, core/vm/execute_loop.h):
// the same fetch, trace and dispatch, but QUIT does not end it (the label runs on to its RET
// and the program's end is handled after the event, by the form layer's QuitAfterEvent), and
// between statements a program with a form lets every message through, so other events run
// inside it, nested.
//
// Invariants:
//  - Whatever way the run ends (RET, QUIT, a fatal error, a fault, an exception), the program
//    that ran it, while it has not ended, has its counter, statement operands, temporary
//    mark and stack pointer as they were before the run, and the event-return flag is clear.
//  - Nothing is run for a negative location or without a current program.
//  - At most kMaxEventRuns runs are open at once, runtime-wide; one more is refused with a
//    warning, so that events arriving faster than their labels end can never overflow the
//    stack, the program's or the machine's.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace qel {

class TPrgData;

inline constexpr int kMaxEventRuns = 32;

// Runs the current program's code at `location` until the RET that pops the event marker.
// The value the label returned, as an integer (1 when it returned none); nullopt when
// nothing ran or the run did not return.
std::optional<int32_t> RunEventLabel(int32_t location);
// The label of that name (upper-cased), run as an event; nothing when there is none.
std::optional<int32_t> RunEventLabelByName(std::string_view name);
// The loop of event runs: from the current counter until a nested or event return or a
// pending program start. The stop flag is looked at only on entry, the break flag cleared.
void RunEventLoop();
// Runs the current program from `position`, where a form program's CHAIN interrupted an
// event, once the chained program has ended; the run ends at the RET that ended that event.
void ResumeAtLocation(int32_t position);
// The value the last event label returned (1 when none). A caller that may refuse its
// action looks only at the low 8 bits: EventSucceeded.
int32_t EventResult();
inline bool EventSucceeded(int32_t result)
{
    return (result & 0xFF) != 0;
}
// Event runs open at this moment, runtime-wide.
int EventRunDepth();

// Called after an event run or resumption that ended with the program's stop flag set: the
// form layer ends the program after the running event. Until installed, nothing.
void SetQuitAfterEvent(std::function<void(TPrgData&)> quit);

}  // namespace qel
