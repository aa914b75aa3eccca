// The key pipeline. See key_pipeline.h for the steps and their order.
#include "controls/base/key_pipeline.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>

#include "controls/base/control.h"
#include "controls/base/form.h"
#include "platform/qt_keys.h"

namespace qel::ui {
namespace {

// Takes a key event through the application hook, the previewing form, the control and the
// widget's own handling. Each entry point translates the Qt event with KeyStrokeOf.
// RunApplicationHook leaves the key the hook chose in gHooked, and RunKeyDown for the same event
// takes it from there and clears it. SendKey makes a press and a release and sends them to the
// widget as ordinary Qt events. The hook and gHooked are shared by the whole application without a
// lock, so all this belongs on the GUI thread.
ApplicationKeyHook& Hook()
{
    static ApplicationKeyHook hook;
    return hook;
}

// The key the hook left for the event being handled; the key-press handler of the same
// event picks it up.
struct HookedKey {
    // Only compared with the address of the current event, never followed, so it may outlive the
    // event.
    const QKeyEvent* event = nullptr;
    uint16_t key = 0;
};
HookedKey gHooked;

// Control characters are worked out from the virtual key and printable ones from the event's text.
// Ctrl+C, for example, gives 'C' - 'A' + 1 = 3.
std::optional<QChar> CharacterOf(uint16_t key, ShiftState shift, const QString& text)
{
    const bool ctrl = (shift & ssCtrl) != 0;
    const bool alt = (shift & ssAlt) != 0;
    if (alt && !ctrl) return std::nullopt;
    switch (key) {
    case VK_BACK:
        return QChar(ctrl ? 127 : 8);
    case VK_TAB:
        return QChar(9);
    case VK_RETURN:
        return QChar(ctrl ? 10 : 13);
    case VK_ESCAPE:
        return QChar(27);
    default:
        break;
    }
    // Ctrl together with Alt skips this block and takes the event's text, because many keyboards
    // report AltGr that way and type characters such as @ with it.
    if (ctrl && !alt) {
        if (key >= 'A' && key <= 'Z') return QChar(key - 'A' + 1);
        if (key == VK_OEM_4) return QChar(27);
        if (key == VK_OEM_5) return QChar(28);
        if (key == VK_OEM_6) return QChar(29);
        return std::nullopt;
    }
    if (!text.isEmpty() && text[0].unicode() >= 32 && text[0].unicode() != 127) return text[0];
    return std::nullopt;
}

// The text a synthetic key types, as the keyboard would.
QString TextOf(uint16_t key, ShiftState shift)
{
    // Ctrl and Alt are ignored here. Ctrl+C gets the text "c", yet CharacterOf still makes it 3,
    // since it goes by the key. Without Shift, 'A' (65) + 32 gives 'a' (97).
    if (key >= 'A' && key <= 'Z') return QString(QChar((shift & ssShift) ? key : key + 32));
    if (key >= '0' && key <= '9' && !(shift & ssShift)) return QString(QChar(key));
    if (key >= VK_NUMPAD0 && key <= VK_NUMPAD0 + 9) return QString(QChar('0' + key - VK_NUMPAD0));
    switch (key) {
    case VK_SPACE:
        return QStringLiteral(" ");
    case VK_BACK:
        return QStringLiteral("\b");
    case VK_TAB:
        return QStringLiteral("\t");
    case VK_RETURN:
        return QStringLiteral("\r");
    case VK_ESCAPE:
        return QStringLiteral("\x1b");
    default:
        return {};
    }
}

Form* PreviewingForm(Control& control)
{
    Form* form = ParentForm(&control.widget());
    return form != nullptr && form->KeyPreview() ? form : nullptr;
}

// Offers a dialog key to the controls of the focused control's form, the focused one first.
bool RunDialogKey(Control& focused, uint16_t key)
{
    if (focused.DialogKey(key, focused)) return true;
    Form* form = ParentForm(&focused.widget());
    if (form == nullptr) return false;
    // findChildren goes through all levels, so it also finds plain widgets, dropped by the cast,
    // and controls inside a nested form, dropped by the ParentForm test.
    for (QWidget* widget : form->findChildren<QWidget*>()) {
        auto* control = dynamic_cast<Control*>(widget);
        if (control != nullptr && control != &focused && ParentForm(widget) == form &&
            control->DialogKey(key, focused))
            return true;
    }
    return false;
}

}  // namespace

KeyStroke KeyStrokeOf(const QKeyEvent& event)
{
    KeyStroke k;
    k.key = VirtualKeyFromQt(event.key(), event.modifiers());
    k.shift = ShiftStateFromQt(event.modifiers());
    // Qt reports Shift+Tab as a key of its own, Key_Backtab. Setting the bit here makes sure the
    // Shift is not lost.
    if (event.key() == Qt::Key_Backtab) k.shift |= ssShift;
    k.character = CharacterOf(k.key, k.shift, event.text());
    return k;
}

void SetApplicationKeyHook(ApplicationKeyHook hook)
{
    Hook() = std::move(hook);
}

bool RunApplicationHook(Control& control, QKeyEvent* event)
{
    if (!Hook()) return false;
    const KeyStroke stroke = KeyStrokeOf(*event);
    uint16_t key = stroke.key;
    if (Hook()(control, key, stroke.shift)) {
        event->accept();
        gHooked = {};
        return true;
    }
    // Stored even when the hook changed nothing. With no hook installed nothing is stored, and
    // RunKeyDown falls back to the event's own key.
    gHooked = {event, key};
    return false;
}

void ForgetHookedKey()
{
    // Qt events often live on the stack, so a later event can have the same address. A leftover
    // entry would then give it the wrong key.
    gHooked = {};
}

void RunKeyDown(Control& control, QKeyEvent* event)
{
    const KeyStroke stroke = KeyStrokeOf(*event);
    uint16_t key = gHooked.event == event ? gHooked.key : stroke.key;
    // Cleared before any handler runs, because a handler may call SendKey and come back into this
    // function with another event.
    gHooked = {};
    const ShiftState shift = stroke.shift;

    Form* form = PreviewingForm(control);
    if (form != nullptr) form->KeyDown(key, shift);
    if (key != 0) control.KeyDown(key, shift);
    // This comes before the character step, so an Enter taken as a dialog key brings no KeyPress
    // with 13.
    if (shift == 0 && (key == VK_RETURN || key == VK_ESCAPE) && !control.WantsKey(key) &&
        RunDialogKey(control, key)) {
        event->accept();
        return;
    }
    // A key that types a character is left to the step below, or the widget would handle it twice.
    if (key != 0 && !stroke.character) {
        if (key == stroke.key) {
            control.BaseKeyPress(event);
        } else {
            // The widget must see the key the handlers chose, so a new event is built. If Left was
            // changed to Right, it gets a press of Right; a key with no Qt counterpart is dropped.
            const QtKeyStroke changed = QtKeyFromVirtualKey(key, shift);
            if (changed.key != Qt::Key_unknown) {
                QKeyEvent replaced(QEvent::KeyPress, changed.key, changed.modifiers);
                control.BaseKeyPress(&replaced);
            }
        }
    }

    if (stroke.character) {
        // The character comes from the original event, so a key set to 0 or changed in KeyDown
        // still gets its KeyPress.
        QChar ch = *stroke.character;
        if (form != nullptr) form->KeyPress(ch);
        if (ch != QChar(0)) control.KeyPress(ch);
        if (ch == *stroke.character) {
            control.BaseKeyPress(event);
        } else if (ch.unicode() >= 32) {
            // Sent without modifiers, so the widget types the new character instead of reading a
            // shortcut. Replacing 'a' with 'A' types "A".
            QKeyEvent typed(QEvent::KeyPress, event->key(), Qt::NoModifier, QString(ch));
            control.BaseKeyPress(&typed);
        } else if (ch == QChar(8)) {
            QKeyEvent back(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
            control.BaseKeyPress(&back);
        }
    }
    event->accept();
}

void RunKeyUp(Control& control, QKeyEvent* event)
{
    const KeyStroke stroke = KeyStrokeOf(*event);
    uint16_t key = stroke.key;
    if (Form* form = PreviewingForm(control)) form->KeyUp(key, stroke.shift);
    if (key != 0) control.KeyUp(key, stroke.shift);
    // Only a zero key keeps the release from the widget. A key changed to another value still
    // passes on the original event.
    if (key != 0) control.BaseKeyRelease(event);
    event->accept();
}

void SendKey(QWidget& target, uint16_t key, ShiftState shift)
{
    const QtKeyStroke stroke = QtKeyFromVirtualKey(key, shift);
    if (stroke.key == Qt::Key_unknown) return;
    const QString text = TextOf(key, shift);
    QKeyEvent press(QEvent::KeyPress, stroke.key, stroke.modifiers, text);
    // sendEvent returns only after the event was handled, so the press is finished before the
    // release is made.
    QCoreApplication::sendEvent(&target, &press);
    QKeyEvent release(QEvent::KeyRelease, stroke.key, stroke.modifiers, text);
    QCoreApplication::sendEvent(&target, &release);
}

}  // namespace qel::ui
