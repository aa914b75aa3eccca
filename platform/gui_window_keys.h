// Keys typed and clicks made as the window system makes them, for whatever drives the runtime in place of a
// person (the key script of a headless run, the screen tests' harness).
//
// Invariants: a typed key enters Qt's window-system queue, as a key from the display server
// does, and is delivered at the event loop's next pass: the shortcut map, popups, modal
// windows, the focus window and its focus widget decide where it goes, exactly as for a real
// key, and nothing of it runs before that pass. A key is pressed and released; its text is
// what a US keyboard gives for it.
#pragma once

#include <QPoint>
#include <QString>
#include <Qt>

class QWindow;

namespace qel {

struct TypedKey {
    Qt::Key key = Qt::Key_unknown;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    QString text;
};

// The key that types `c` (a printable ASCII character) on a US keyboard: a capital letter or
// a shifted sign with Shift. Qt::Key_unknown for anything else.
TypedKey KeyOfCharacter(char c);
// A key with its modifiers and the text it types (Enter, Tab, Esc, Backspace, Ctrl+letter ...).
TypedKey KeyOf(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

// Queues the key's press and release for the window that has the focus, else for `fallback`.
// False when there is neither, or the key is unknown.
bool TypeOnFocusWindow(const TypedKey& key, QWindow* fallback = nullptr);

// Queues a left button's press, or its release, at `at` (the window's own coordinates), as
// the window system sends them. A person's release comes after what the press did is over, so
// a driver queues it at a later wait: queued together, code that the press runs (a field's
// exit label) could let the release through before the button has seen its press.
void PressOnWindow(QWindow& window, QPoint at);
void ReleaseOnWindow(QWindow& window, QPoint at);

}  // namespace qel
