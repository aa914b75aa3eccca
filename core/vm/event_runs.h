// Event runs: a label of the current program run at once as an event (a control's click, a
// record read or lock in a form program, a grid hook), returning when its RET pops the event
// marker, and the resumption of a form program at a code position.
//
// An event run is a mode of the one execute loop: the same fetch, trace, dispatch and polling,
// ending on the event-return flag that RET sets when it pops kEventRunMarker.
//
// Invariants:
//  - Whatever way the run ends (RET, QUIT, a fatal error, a fault), the program that ran it,
//    if it still exists, has its counter, statement operands, temporary mark and stack pointer
//    as they were before the run, and the event-return flag is clear.
//  - Nothing is run for a negative location or without a current program.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

namespace qel {

class TPrgData;

// Runs the current program's code at `location` until the RET that pops the event marker.
// The value the label returned, as an integer (1 when it returned none); nullopt when
// nothing ran or the run did not return.
std::optional<int32_t> RunEventLabel(int32_t location);
// The loop of event runs: from the current counter until the stop flag, a nested or event
// return, or a pending program start. The stop flag is looked at only on entry.
void RunEventLoop();
// Runs the current program from `position` without a marker (a form program whose chained
// program has ended).
void ResumeAtLocation(int32_t position);
// The value the last event label returned (1 when none); 0 stops lock retries.
int32_t EventResult();
// Event runs open at this moment, runtime-wide.
int EventRunDepth();

// Called after an event run or resumption that ended with the program's stop flag set: the
// form layer ends the program after the running event. Until installed, nothing.
void SetQuitAfterEvent(std::function<void(TPrgData&)> quit);

}  // namespace qel
