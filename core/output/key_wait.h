// One pass of a wait for the user: pump one message, then say whether the wait may go on and,
// when not, why. Every wait that pumps for a key (EDIT, field entry, menus, list windows,
// INKEY "W", the wait of a message or a print pause) goes through it, so that they all end
// alike: a wait owns only what it waits for, never the ends of the program or the runtime.
//
// Invariants:
//  - Once `alive` has expired the answer is ProgramGone and nothing of the program is read:
//    the program, and with it its windows and the wait's own objects, may be freed already.
//  - Otherwise a closing runtime, a failed pump and the program's stop flag each end the wait,
//    in that order of precedence for the answer.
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

WaitEnd PumpKeyWait(TPrgData& program, const std::weak_ptr<ProgramControlState>& alive);

}  // namespace qel
