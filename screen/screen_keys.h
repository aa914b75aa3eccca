// The keys of the character screen: what the screen form does with a key before the focused
// control sees it. A key arrives in two steps, as the key pipeline gives them: the key down
// with its virtual key and shift state, then, for a key that types one, its character. Both
// write the program's key state (last key, key code, shift, key ready) and the requests of a
// field entry (leave, back, restore), and mark a trapped key pending for whoever waits.
//
// Invariants: the steps only set fields of the program and call the actions below; they
// never run program code, so a key can arrive in any wait. A key set to 0 is consumed: the
// control never sees it. A key that raised a trap leaves last key 999 until its character
// (which is dropped) arrives.
#pragma once

#include <QChar>
#include <cstdint>

#include "platform/virtual_keys.h"

namespace qel {
class TPrgData;
}

namespace qel::screen {

inline constexpr uint16_t kTrappedKey = 999;

// What some keys do besides setting state; the screen form fills them.
class ScreenKeyActions {
public:
    virtual ~ScreenKeyActions() = default;
    virtual void ShowAbout() { }
    virtual void ShowFieldHelp(TPrgData&) { }
    virtual void RunProgramSlot(int slot);
    virtual void ActivateMainInstance() { }
    virtual void ActivateNextInstance() { }
    // The focus back to the control of the running entry.
    virtual void FocusEntryControl() { }
};

void FormKeyDown(TPrgData& program, uint16_t& key, ShiftState shift, ScreenKeyActions& actions);
void FormKeyPress(TPrgData& program, QChar& character);

}  // namespace qel::screen
