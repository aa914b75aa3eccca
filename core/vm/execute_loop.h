// The execute loop: runs the current program statement by statement, and between statements
// keeps the screen painting, lets Esc interrupt the program and lets the application's own
// messages through, while keystrokes wait for the program's next entry statement.
//
// Invariants:
//  - One statement at a time: fetch, trace, dispatch, release the statement's temporaries.
//  - Between statements only the screen is pumped (with the posted-message queue's gate
//    closed and user input excluded) and only messages 0xB000..0xFFFF of the posted-message
//    queue are dispatched, so a posted label never runs in the middle of a program.
//  - No exception leaves the loop: a fault in a statement becomes a fatal error and the run
//    ends cleanly.
//  - Anything that can pump may change or end the current program; it is read again after
//    every dispatch, and the loop never touches a program it did not just read.
//  - A counter outside the code ends the run as QUIT does.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/virtual_keys.h"
#include "platform/window_messages.h"

namespace qel {

class TPrgData;

inline constexpr std::size_t kCommandSlots = 255;
inline constexpr std::size_t kFunctionSlots = 288;  // slot 0 stays empty
// Opcodes the loop and the fast statement forms (core/accel/fast_statements.h) know by name.
inline constexpr uint16_t kOpcodeASSIGN = 15;
inline constexpr uint16_t kOpcodeRET = 32;
inline constexpr uint16_t kOpcodeIF = 59;
inline constexpr uint16_t kOpcodeOPENV = 64;
inline constexpr uint16_t kOpcodeELSE = 66;
inline constexpr uint16_t kOpcodeWHILE = 67;
inline constexpr uint16_t kOpcodeJUMP = 69;
inline constexpr uint16_t kOpcodeFUNC = 73;
inline constexpr uint16_t kOpcodeQUIT = 87;
inline constexpr uint16_t kOpcodeNOP = 114;
inline constexpr uint16_t kOpcodeENDJUMP = 192;  // the jump that closes a structure
inline constexpr uint16_t kOpcodeBRACE = 193;
inline constexpr int kTrapINT = 12;

// A statement handler reads the program's operands and does its one job. A slot without a
// handler does nothing.
using CommandHandler = void (*)(TPrgData& program);
// A built-in function handler; the evaluator gives them their arguments.
using FunctionHandler = void (*)(TPrgData& program);

std::array<CommandHandler, kCommandSlots>& CommandTable();
std::array<FunctionHandler, kFunctionSlots>& FunctionTable();
// Fill the tables with the handlers the runtime has; called once at start-up.
void InitCommandTable();
void InitFunctionTable();

void CmdNOP(TPrgData& program);

// ---- Key input between statements -------------------------------------------------------

struct KeyMessage {
    uint32_t message = 0;  // WM_KEYFIRST..WM_KEYLAST
    uint32_t wParam = 0;   // virtual-key code
    int64_t lParam = 0;
    friend bool operator==(const KeyMessage&, const KeyMessage&) = default;
};

// Key messages taken off the queue while a program computes; the entry statement replays
// and empties them.
std::vector<KeyMessage>& QueuedKeyMessages();

// What arrived since the loop last looked.
struct QueueStatus {
    bool keys = false;
    bool mouse = false;
    bool paint = false;
    bool posted = false;  // messages wait in the queue
};

// The platform side of the polling between statements.
class LoopPlatform {
public:
    virtual ~LoopPlatform() = default;
    virtual QueueStatus LookAtQueue() = 0;
    // The oldest pending keyboard message, taken off the queue.
    virtual std::optional<KeyMessage> TakeKeyMessage() = 0;
    // Paint and non-client mouse messages; user input stays queued.
    virtual void PumpScreen() = 0;
    virtual void DispatchSystemCommands() = 0;
    // Messages 0xB000..0xFFFF of the posted-message queue.
    virtual void DispatchApplicationMessages() = 0;
    // Forgets what arrived, so the next look sees only what comes after.
    virtual void EndLook() = 0;
};

// Until the application installs one, keys are never seen as arriving, Qt (when a
// QCoreApplication exists) is pumped at most every few milliseconds, and the posted-message
// queue's 0xB000..0xFFFF messages are dispatched.
LoopPlatform& LoopPlatformInstance();
void SetLoopPlatform(LoopPlatform* platform);  // nullptr: the default again

// What the loop needs from the program stack and traps; by default the program's own stack
// and trap table (core/vm/traps.h). Tests install their own.
class LoopServices {
public:
    virtual ~LoopServices() = default;
    // Pushes the nested-run marker (-1) and the temporary-memory mark; false when the stack
    // refuses.
    virtual bool PushNestedMarkers(TPrgData& program) = 0;
    virtual bool TrapIgnored(TPrgData& program, int trap) = 0;
    virtual bool TrapIsSet(TPrgData& program, int trap) = 0;
    virtual void RaisePendingTrap(TPrgData& program) = 0;
};
LoopServices& LoopServicesInstance();
void SetLoopServices(LoopServices* services);  // nullptr: the default again
// Whether the program's own stack and trap table serve the loop (no services installed).
bool StackLoopServicesInUse();

// Counts the poll after a statement as done when, with the default platform, it would have
// nothing to do: no look at the clock due, no application message waiting. False (nothing
// counted) when the poll must run.
bool QuietPollBetweenStatements();

// The polls left before the default platform's next look at the clock (for tests).
int& PollsBeforeClockLook();

// The polls between the statements of a sealed run (core/accel/fast_statements.h): with the default
// platform, and statements that neither post a message, pump nor poll, the message queue
// stays as the run found it. The count towards the next look at the clock is kept here and
// given back when the run ends, and around anything that may poll or post.
class QuietPolls {
public:
    QuietPolls() { TakeBack(); }
    ~QuietPolls() { GiveBack(); }
    QuietPolls(const QuietPolls&) = delete;
    QuietPolls& operator=(const QuietPolls&) = delete;

    bool Quiet()
    {
        if (quiet_ > 0) {
            --quiet_;
            return true;
        }
        return Look();
    }
    // The count back to the platform, and taken from it again with a new look at the queue.
    void GiveBack();
    void TakeBack();

private:
    bool Look();

    int taken_ = 0;  // the platform's count, as taken
    // The polls that may still pass as quiet, each one off the count: all but the one that
    // reaches the look at the clock, none while messages wait in the queue.
    int quiet_ = 0;
    int quietTaken_ = 0;
};

// ---- Running ----------------------------------------------------------------------------

// Runs the current program until it ends, QUIT runs, a break or stop flag, a pending chain
// or a nested return; the caller frees the program.
void RunProgramLoop();
// Runs the current program from `position` as a subroutine and returns when its RET pops the
// nested-run marker; the counter and operands of the caller's statement come back.
void RunNestedAt(int32_t position);
// Restores and discards the saved call states, then sets the stop flag.
void EndProgramRun(TPrgData& program);
// The instruction at the counter into the current instruction, counter advanced, operands
// loaded. False at a counter outside the code, or operands that cannot be loaded.
bool FetchInstruction(TPrgData& program);
// Counter := the code position at that operand offset (÷ 7 in "QEL32" programs). A position
// outside the code is a fatal error and leaves the counter as it was.
void JumpToOperand(TPrgData& program, std::size_t operandOffset);

}  // namespace qel
