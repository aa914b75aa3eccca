// The application-wide key hook of the main window: the data-entry key mapping while a
// character-screen program runs, and Alt+F4, which closes nothing anywhere in the runtime.
//
// Invariants: the mapping acts only while it is switched on and a program is current; a key
// it replaces reaches the same receiver with the character screen's code instead, once.
#pragma once

#include <QObject>
#include <optional>

namespace qel {

class TPrgData;

// What the mapping does with one key press for `program`: sets its leave and backwards flags
// in a field entry, and returns the code that replaces the key when its cursor-key mapping is
// on. `checkBoxFocused` tells whether the focused control is a check box.
std::optional<int> MapEntryKey(TPrgData& program, int qtKey, bool shift, bool checkBoxFocused);

class KeyMapper : public QObject {
public:
    void SetKeyMapping(bool on) { on_ = on; }
    bool KeyMapping() const { return on_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool on_ = false;
    bool resending_ = false;
};

}  // namespace qel
