// What the execute loop needs from outside the interpreter between statements: the platform's
// message loop (keys, painting, posted messages) and the program stack and traps. Both are
// installed in the runtime's services (core/shared/runtime_services.h); tests install fakes.
//
// Invariants:
//  - A seam says what it can do (whether a poll may be skipped, how many may be, whether a
//    call may run as a frame of the loop); nothing asks which seam is installed.
//  - Polls counted as quiet are handed back to the platform before anything runs that may
//    poll or post, so the platform's count is the same as if each poll had been asked.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/virtual_keys.h"
#include "platform/window_messages.h"

namespace qel {

class TPrgData;

inline constexpr int kTrapINT = 12;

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
    // Paint and non-client mouse messages; user input stays queued, but for the keys of the
    // character screen, which a platform may hand to the screen's own key handling.
    virtual void PumpScreen() = 0;
    virtual void DispatchSystemCommands() = 0;
    // Messages 0xB000..0xFFFF of the posted-message queue.
    virtual void DispatchApplicationMessages() = 0;
    // Forgets what arrived, so the next look sees only what comes after.
    virtual void EndLook() = 0;

    // The poll after a statement: Esc raises INT when INT is set to jump, other keys wait for
    // the next entry, then painting and the application's messages. Every step may change or
    // end the current program. A platform may do the same steps its own faster way.
    virtual void PollBetweenStatements(TPrgData& program);
    // The poll between the statements of an event run of a program with a form: every
    // waiting message, user input and posted messages too, so that other events run here,
    // nested. `now` asks for it whatever the platform's own pace. By default the poll after
    // a statement.
    virtual void ProcessAllMessages(TPrgData& program, bool now = false)
    {
        static_cast<void>(now);
        PollBetweenStatements(program);
    }
    // Counts the poll after a statement as done when it would have nothing to do now. False
    // (nothing counted) when the poll must run, or the platform cannot tell.
    virtual bool QuietPoll() { return false; }
    // The polls after statements that may pass as quiet from now on without asking, as long
    // as nothing runs that may poll or post (0: ask for each); the caller counts them down
    // and hands back how many it used with SpendQuietPolls.
    virtual int QuietPollBudget() { return 0; }
    virtual void SpendQuietPolls(int used) { static_cast<void>(used); }
};

// What the loop needs from the program stack and traps; by default the program's own stack
// and trap table (core/vm/traps.h).
class LoopServices {
public:
    explicit LoopServices(bool callsMayRunInPlace = false) : callsInPlace_(callsMayRunInPlace) { }
    virtual ~LoopServices() = default;
    // Pushes the nested-run marker (-1) and the temporary-memory mark; false when the stack
    // refuses.
    virtual bool PushNestedMarkers(TPrgData& program) = 0;
    virtual bool TrapIgnored(TPrgData& program, int trap) = 0;
    virtual bool TrapIsSet(TPrgData& program, int trap) = 0;
    virtual void RaisePendingTrap(TPrgData& program) = 0;
    // Whether a user-defined function's call may run as a frame of the loop in place of a
    // nested run: true only where the nested run's markers are the program's own stack,
    // which a frame pushes and pops as the nested run would. A plain answer, asked once a
    // run of statements.
    bool CallsMayRunInPlace() const { return callsInPlace_; }

private:
    bool callsInPlace_;
};

// The polls between the statements of a run that counts them itself (core/accel/): the
// platform's quiet budget is taken when the run starts and given back when it ends, and around
// anything that may poll or post.
class QuietPolls {
public:
    explicit QuietPolls(LoopPlatform& platform) : platform_(platform) { TakeBack(); }
    ~QuietPolls() { GiveBack(); }
    QuietPolls(const QuietPolls&) = delete;
    QuietPolls& operator=(const QuietPolls&) = delete;

    bool Quiet()
    {
        // Counted down first, so that the quiet case is one step on the count and a test.
        if (--quiet_ >= 0) return true;
        ++quiet_;
        return Look();
    }
    // Whether the next `n` polls are quiet in the budget as taken, and counting them done.
    bool Has(int n) const { return quiet_ >= n; }
    void Spend(int n) { quiet_ -= n; }
    // Counts the next `n` polls done when they are all quiet, looking at the platform each
    // time the budget runs out. False when a look finds work to do: the polls before it are
    // then counted done.
    bool Take(int n)
    {
        if (quiet_ < n) return TakeLooking(n);
        quiet_ -= n;
        return true;
    }
    // The polls used back to the platform, and a new budget taken from it.
    void GiveBack();
    void TakeBack();

private:
    // Out of line: they run once a budget, and inlined they would crowd the loops that count.
    bool Look();
    bool TakeLooking(int n);

    LoopPlatform& platform_;
    int taken_ = 0;  // the budget as taken
    int quiet_ = 0;  // what is left of it
};

}  // namespace qel
