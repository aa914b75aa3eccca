// The application-wide key hook of the main window: the data-entry key mapping while a
// character-screen program runs, and Alt+F4, which closes nothing anywhere in the runtime.
//
// Invariants: the mapping acts only while it is switched on and a program is current; it
// works on the virtual keys of the key pipeline (controls/base/key_pipeline.h), so a key
// it replaces reaches the same control's key steps with the character screen's code
// instead, once. One KeyMapper at a time is the pipeline's hook.
#pragma once

#include <QObject>
#include <cstdint>
#include <optional>

#include "platform/virtual_keys.h"

namespace qel {

class TPrgData;

// What the mapping does with one key press for `program`: sets its leave and backwards flags
// in a field entry, and returns the code that replaces the key when its cursor-key mapping is
// on. `checkBoxFocused` tells whether the focused control is a check box.
std::optional<int> MapEntryKey(TPrgData& program, uint16_t virtualKey, bool shift,
                               bool checkBoxFocused);

class KeyMapper : public QObject {
public:
    KeyMapper();
    ~KeyMapper() override;

    void SetKeyMapping(bool on) { on_ = on; }
    bool KeyMapping() const { return on_; }

protected:
    // Alt+F4 for the windows that are not controls (the main window, boxes).
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool on_ = false;
};

}  // namespace qel
