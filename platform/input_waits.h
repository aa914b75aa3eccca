// Whether the runtime waits for a person at this moment: what a driver of the runtime (a key
// script, the test harness) asks before it types the next key, so that a key arrives only
// where a person's key would be read.
//
// Program code and the handlers of posted messages run inside a RunningCode scope; a wait for
// input inside them (a field entry, a menu, a list, a key wait) runs inside a WaitingForInput
// scope. A Qt event loop entered since the innermost scope began (a box, a dialog, a popup)
// is a wait as well, and so is the application's own loop when no scope is open and the
// runtime has started.
//
// Invariants: scopes nest and end in the order they began (they are stack objects); the
// answer depends only on the innermost scope and on Qt's loop level. GUI thread only.
#pragma once

namespace qel {

class RunningCode {
public:
    RunningCode();
    ~RunningCode();
    RunningCode(const RunningCode&) = delete;
    RunningCode& operator=(const RunningCode&) = delete;
};

class WaitingForInput {
public:
    WaitingForInput();
    ~WaitingForInput();
    WaitingForInput(const WaitingForInput&) = delete;
    WaitingForInput& operator=(const WaitingForInput&) = delete;
};

bool WaitsForInput();

// While the runtime starts (until its default program's start message is handled) its own
// loop waits for no one: a key then would go to no program.
void SetRuntimeStarting(bool starting);

}  // namespace qel
