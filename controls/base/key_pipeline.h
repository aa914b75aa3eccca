// The key pipeline: how a key pressed on a control becomes the original two steps.
//
// A Qt key event becomes a virtual key with a shift state (platform/qt_keys.h) and, for a
// key that types one, a character. Then, in this order:
//  1. the application's key hook, which may change the key or take it; it runs before Qt
//     handles the event at all, so it sees Tab too;
//  2. KeyDown: on the enclosing form first when it previews keys, then on the control; a
//     key set to 0 ends this step, and otherwise the widget handles the (possibly changed)
//     key, unless the key types a character;
//  3. KeyPress, for a key that types a character, whatever KeyDown did with the key: on the
//     previewing form, then on the control; a character set to 0 is not typed, and
//     otherwise the widget types it (a changed character is typed in its place).
// Characters: printable text, and 8 Backspace, 9 Tab, 13 Enter, 27 Esc, 1..26 Ctrl with a
// letter, 27..29 Ctrl with [ \ ]; keys held with Alt alone type nothing. Tab and Shift+Tab
// move the focus before any step, as dialog keys do.
//
// Enter and Esc without shift keys, when the control's KeyDown left them and the control does
// not want them (WantsKey), are dialog keys: the focused control, then the others of its
// form, are offered the key (DialogKey), and the one that takes it ends the key there.
//
// Invariants: every key event ends accepted, so it never travels on to the parent widget;
// synthetic keys (SendKey, a posted WM_KEYDOWN) go through the same steps as typed ones.
#pragma once

#include <QChar>
#include <cstdint>
#include <functional>
#include <optional>

#include "platform/virtual_keys.h"

class QKeyEvent;
class QWidget;

namespace qel::ui {

class Control;

struct KeyStroke {
    uint16_t key = 0;
    ShiftState shift = 0;
    std::optional<QChar> character;
};

KeyStroke KeyStrokeOf(const QKeyEvent& event);

// Sees every key-down of every control before any step; returns true when it took the key
// (nothing else then runs). One hook for the application; an empty one removes it.
using ApplicationKeyHook = std::function<bool(Control& receiver, uint16_t& key, ShiftState shift)>;
void SetApplicationKeyHook(ApplicationKeyHook hook);

// Step 1, from the widget's event handler; true when the hook took the key. The key it
// leaves stays with the event until the handler ends it with ForgetHookedKey().
bool RunApplicationHook(Control& control, QKeyEvent* event);
void ForgetHookedKey();
// Steps 2 and 3, from the widget's key-press handler.
void RunKeyDown(Control& control, QKeyEvent* event);
void RunKeyUp(Control& control, QKeyEvent* event);

// Presses and releases a key on a widget as if it were typed there.
void SendKey(QWidget& target, uint16_t key, ShiftState shift = 0);

}  // namespace qel::ui
