// One pass of a wait for the user: pump (what waits, with all it brings, else the next
// message), then say whether the wait may go on and, when not, why. Every wait that pumps for
// a key (EDIT, field entry, menus, list windows, INKEY "W", the wait of a message or a print
// pause) goes through it, so that they all end alike: a wait owns only what it waits for,
// never the ends of the program or the runtime. The draining of the runtime's posted queue
// lives here too, as the waits and the idle loop share it.
//
// Invariants:
//  - HandleWaitingMessages runs at most 64 passes, so a handler that keeps posting
//    makes a wait spin, never hang; posted messages run only while the queue's gate is open.
//  - What a posted handler throws ends its own message and is reported; the wait goes on.
//  - Once `alive` has expired the answer is ProgramGone and nothing of the program is read:
//    the program, and with it its windows and the wait's own objects, may be freed already.
//  - Otherwise a closing runtime, a failed pump and the program's stop flag each end the wait,
//    in that order of precedence for the answer.
//  - A character-screen program never waits for a key on a hidden screen.
//  - The pointer a wait watches is WatchProgram's (core/runtime/program_control_state.h), live
//    from the start.
#pragma once

#include <cstdint>
#include <memory>

namespace qel {

class TPrgData;
struct ProgramControlState;

enum class WaitEnd : uint8_t {
    None,            // the wait may go on
    ProgramGone,     // the program's control record went while the message was handled
    RuntimeClosing,  // the runtime is shutting down
    PumpFailed,      // the pump has no more messages to give (no application, or it quit)
    Stopped,         // the program was asked to stop
};

// Shows the character screen first when it is hidden (a program may wait before anything it
// wrote showed it, and nobody can type into a hidden screen).
WaitEnd PumpKeyWait(TPrgData& program, const std::weak_ptr<ProgramControlState>& alive);
// Before a character-screen program reads a person's keys: its screen is shown.
void ShowScreenForInput(const TPrgData& program);

// Handles every message that waits, Qt's and the runtime's posted ones (while the queue's
// gate lets them run), and whatever handling them brings, until a pass finds none: the rest
// of a keystroke (the Tab an entry control posts for Enter, a trap it posts, a focus given
// back after the event) is over before the wait looks at what the key did, as it would be
// before the next wait began. Bounded, so a handler that keeps posting cannot hold it.
// True when it handled anything.
bool HandleWaitingMessages();

// Runs the runtime's posted messages as the waits and the idle loop do. What a handler
// throws is reported as a run warning and ends only its own message.
void DispatchPostedMessages();
// Has Qt's loop run DispatchPostedMessages at its next pass: the queue's wake-up, through
// which the application's own loop drains it.
void ScheduleDispatch();

}  // namespace qel
