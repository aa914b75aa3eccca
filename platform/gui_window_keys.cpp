// Keys typed through the window-system queue. See gui_window_keys.h.
#include "platform/gui_window_keys.h"

#include <QGuiApplication>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>

#include <cstring>

namespace qel {

namespace {

// The signs a US keyboard types with Shift.
constexpr const char* kShiftedSigns = "~!@#$%^&*()_+{}|:\"<>?";

}  // namespace

// Letters are split by case because Qt has one key code per letter: 'c' and 'C' both give Key_C,
// and the text and Shift tell them apart.
TypedKey KeyOfCharacter(char c)
{
    TypedKey k;
    // Control characters and bytes beyond ASCII leave here, whether char is signed or not. The
    // default Key_unknown makes TypeOnFocusWindow refuse them.
    if (c < ' ' || c > '~') return k;
    k.text = QString(QChar(c));
    if (c >= 'a' && c <= 'z') {
        k.key = static_cast<Qt::Key>(Qt::Key_A + (c - 'a'));
    } else if (c >= 'A' && c <= 'Z') {
        k.key = static_cast<Qt::Key>(c);
        k.modifiers = Qt::ShiftModifier;
    } else {
        // Qt's codes of the other printable keys are their characters.
        k.key = static_cast<Qt::Key>(c);
        // strchr would also match a terminating zero, but the range check above has already
        // excluded it. So '!' gets Shift and '1' does not.
        if (std::strchr(kShiftedSigns, c) != nullptr) k.modifiers = Qt::ShiftModifier;
    }
    return k;
}

// Keys without a case below, such as the arrows, keep an empty text and act through their key code
// alone.
TypedKey KeyOf(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    TypedKey k{key, modifiers, {}};
    const bool ctrl = modifiers.testFlag(Qt::ControlModifier);
    const bool alt = modifiers.testFlag(Qt::AltModifier);
    if (key >= Qt::Key_A && key <= Qt::Key_Z) {
        // Ctrl is tested first and wins over Alt and Shift: Ctrl+C gives 'C' - 'A' + 1 = 3, the
        // control character. Alt alone gives no text, and a plain letter is lowered by adding 32,
        // so 65 becomes 97.
        if (ctrl)
            k.text = QString(QChar(key - Qt::Key_A + 1));
        else if (!alt)
            k.text = QString(QChar(modifiers.testFlag(Qt::ShiftModifier) ? key : key + 32));
        return k;
    }
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        k.text = QStringLiteral("\r");
        break;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        k.text = QStringLiteral("\t");
        break;
    case Qt::Key_Escape:
        k.text = QStringLiteral("\x1b");
        break;
    case Qt::Key_Backspace:
        k.text = QStringLiteral("\b");
        break;
    case Qt::Key_Space:
        k.text = QStringLiteral(" ");
        break;
    default:
        // Digits type themselves only without Ctrl and Alt.
        if (key >= Qt::Key_0 && key <= Qt::Key_9 && !alt && !ctrl) k.text = QString(QChar(key));
        break;
    }
    return k;
}

// The window is picked once, when the key is queued, so press and release go to the same one even
// if the press moves the focus.
bool TypeOnFocusWindow(const TypedKey& key, QWindow* fallback)
{
    QWindow* window = QGuiApplication::focusWindow();
    if (window == nullptr) window = fallback;
    if (window == nullptr || key.key == Qt::Key_unknown) return false;
    QWindowSystemInterface::handleKeyEvent(window, QEvent::KeyPress, key.key, key.modifiers,
                                           key.text);
    QWindowSystemInterface::handleKeyEvent(window, QEvent::KeyRelease, key.key, key.modifiers,
                                           key.text);
    return true;
}

// The first button argument is the state after the event, the second the button that caused it:
// here left is held down. The global position is worked out at the call, from where the window is
// now.
void PressOnWindow(QWindow& window, QPoint at)
{
    QWindowSystemInterface::handleMouseEvent(&window, QPointF(at), window.mapToGlobal(QPointF(at)),
                                             Qt::LeftButton, Qt::LeftButton,
                                             QEvent::MouseButtonPress);
}

void ReleaseOnWindow(QWindow& window, QPoint at)
{
    // After the release no button is held, hence NoButton as the state, with the left button still
    // named as the cause.
    QWindowSystemInterface::handleMouseEvent(&window, QPointF(at), window.mapToGlobal(QPointF(at)),
                                             Qt::NoButton, Qt::LeftButton,
                                             QEvent::MouseButtonRelease);
}

}  // namespace qel
