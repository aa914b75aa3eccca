// The mapping between Qt's keys and virtual keys. See qt_keys.h.
#include "platform/qt_keys.h"

namespace qel {
namespace {

// Translates keys between Qt and Windows virtual keys through two tables and some arithmetic
// ranges. Going from Qt, the keypad modifier is looked at first, because Qt gives keypad and main
// keys the same key value; what the keypad table lacks falls through to the main rules. Going
// back, letters, digits, function keys and keypad digits are computed, and the tables are searched
// in order for the rest, so the first entry with a code decides. Both directions read the same
// tables, so an edit for one can change the other.
struct KeyPair {
    int qt;
    uint16_t vk;
};

// Keys other than letters, digits and function keys. The first entry of a code is the one
// the virtual-key direction gives, so the plain keys come before their shifted characters.
constexpr KeyPair kKeys[] = {
    {Qt::Key_Backspace, VK_BACK},
    {Qt::Key_Tab, VK_TAB},
    {Qt::Key_Backtab, VK_TAB},
    {Qt::Key_Clear, VK_CLEAR},
    {Qt::Key_Return, VK_RETURN},
    {Qt::Key_Enter, VK_RETURN},
    {Qt::Key_Shift, VK_SHIFT},
    {Qt::Key_Control, VK_CONTROL},
    {Qt::Key_Alt, VK_MENU},
    {Qt::Key_Pause, VK_PAUSE},
    {Qt::Key_CapsLock, VK_CAPITAL},
    {Qt::Key_Escape, VK_ESCAPE},
    {Qt::Key_Space, VK_SPACE},
    {Qt::Key_PageUp, VK_PRIOR},
    {Qt::Key_PageDown, VK_NEXT},
    {Qt::Key_End, VK_END},
    {Qt::Key_Home, VK_HOME},
    {Qt::Key_Left, VK_LEFT},
    {Qt::Key_Up, VK_UP},
    {Qt::Key_Right, VK_RIGHT},
    {Qt::Key_Down, VK_DOWN},
    {Qt::Key_Print, VK_SNAPSHOT},
    {Qt::Key_Insert, VK_INSERT},
    {Qt::Key_Delete, VK_DELETE},
    {Qt::Key_Help, VK_HELP},
    {Qt::Key_Meta, VK_LWIN},
    {Qt::Key_Menu, VK_APPS},
    {Qt::Key_NumLock, VK_NUMLOCK},
    {Qt::Key_ScrollLock, VK_SCROLL},
    {Qt::Key_Semicolon, VK_OEM_1},
    {Qt::Key_Equal, VK_OEM_PLUS},
    {Qt::Key_Comma, VK_OEM_COMMA},
    {Qt::Key_Minus, VK_OEM_MINUS},
    {Qt::Key_Period, VK_OEM_PERIOD},
    {Qt::Key_Slash, VK_OEM_2},
    {Qt::Key_QuoteLeft, VK_OEM_3},
    {Qt::Key_BracketLeft, VK_OEM_4},
    {Qt::Key_Backslash, VK_OEM_5},
    {Qt::Key_BracketRight, VK_OEM_6},
    {Qt::Key_Apostrophe, VK_OEM_7},
    // The characters of shifted keys, on the US layout.
    {Qt::Key_Exclam, '1'},
    {Qt::Key_At, '2'},
    {Qt::Key_NumberSign, '3'},
    {Qt::Key_Dollar, '4'},
    {Qt::Key_Percent, '5'},
    {Qt::Key_AsciiCircum, '6'},
    {Qt::Key_Ampersand, '7'},
    {Qt::Key_Asterisk, '8'},
    {Qt::Key_ParenLeft, '9'},
    {Qt::Key_ParenRight, '0'},
    {Qt::Key_Underscore, VK_OEM_MINUS},
    {Qt::Key_Plus, VK_OEM_PLUS},
    {Qt::Key_Colon, VK_OEM_1},
    {Qt::Key_Less, VK_OEM_COMMA},
    {Qt::Key_Greater, VK_OEM_PERIOD},
    {Qt::Key_Question, VK_OEM_2},
    {Qt::Key_AsciiTilde, VK_OEM_3},
    {Qt::Key_BraceLeft, VK_OEM_4},
    {Qt::Key_Bar, VK_OEM_5},
    {Qt::Key_BraceRight, VK_OEM_6},
    {Qt::Key_QuoteDbl, VK_OEM_7},
};

// Keys that carry the keypad modifier and have codes of their own there. The keypad's
// navigation keys (NumLock off) are the same keys as elsewhere.
constexpr KeyPair kKeypadKeys[] = {
    {Qt::Key_Asterisk, VK_MULTIPLY}, {Qt::Key_Plus, VK_ADD},      {Qt::Key_Minus, VK_SUBTRACT},
    {Qt::Key_Period, VK_DECIMAL},    {Qt::Key_Comma, VK_DECIMAL}, {Qt::Key_Slash, VK_DIVIDE},
    {Qt::Key_Enter, VK_RETURN},
};

}  // namespace

uint16_t VirtualKeyFromQt(int qtKey, Qt::KeyboardModifiers modifiers)
{
    // Must precede the plain digit test, since Key_7 is the same value on both pads: with the
    // modifier it gives VK_NUMPAD0 + 7, without it '7'.
    if (modifiers.testFlag(Qt::KeypadModifier)) {
        if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
            return static_cast<uint16_t>(VK_NUMPAD0 + (qtKey - Qt::Key_0));
        // A keypad key not listed here, such as Home with NumLock off, goes on to the common table
        // below.
        for (const KeyPair& k : kKeypadKeys)
            if (k.qt == qtKey) return k.vk;
    }
    // Qt's values for letters and digits are the same numbers as the virtual keys, the ASCII codes
    // of the capital letter or digit, so no lookup is needed.
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) return static_cast<uint16_t>(qtKey);
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return static_cast<uint16_t>(qtKey);
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
        return static_cast<uint16_t>(VK_F1 + (qtKey - Qt::Key_F1));
    for (const KeyPair& k : kKeys)
        if (k.qt == qtKey) return k.vk;
    return 0;
}

ShiftState ShiftStateFromQt(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons)
{
    // Modifiers without a test here, such as Meta and the keypad flag, are dropped.
    ShiftState s = 0;
    if (modifiers.testFlag(Qt::ShiftModifier)) s |= ssShift;
    if (modifiers.testFlag(Qt::AltModifier)) s |= ssAlt;
    if (modifiers.testFlag(Qt::ControlModifier)) s |= ssCtrl;
    if (buttons.testFlag(Qt::LeftButton)) s |= ssLeft;
    if (buttons.testFlag(Qt::RightButton)) s |= ssRight;
    if (buttons.testFlag(Qt::MiddleButton)) s |= ssMiddle;
    return s;
}

QtKeyStroke QtKeyFromVirtualKey(uint16_t vk, ShiftState shift)
{
    QtKeyStroke stroke;
    if (shift & ssShift) stroke.modifiers |= Qt::ShiftModifier;
    if (shift & ssAlt) stroke.modifiers |= Qt::AltModifier;
    if (shift & ssCtrl) stroke.modifiers |= Qt::ControlModifier;

    // Shift stays a modifier and does not alter the key: '1' with ssShift gives Key_1 plus
    // ShiftModifier, not Key_Exclam.
    if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9')) {
        stroke.key = vk;
    } else if (vk >= VK_F1 && vk <= VK_F24) {
        stroke.key = Qt::Key_F1 + (vk - VK_F1);
    } else if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD0 + 9) {
        stroke.key = Qt::Key_0 + (vk - VK_NUMPAD0);
        stroke.modifiers |= Qt::KeypadModifier;
    } else if (vk == VK_TAB && (shift & ssShift)) {
        stroke.key = Qt::Key_Backtab;  // what Qt itself sends for Shift+Tab
    } else {
        for (const KeyPair& k : kKeypadKeys) {
            // VK_RETURN is left out so that it becomes the main Return key, not keypad Enter.
            // VK_DECIMAL gives Key_Period, which is listed ahead of Key_Comma.
            if (k.vk == vk && vk != VK_RETURN) {
                stroke.key = k.qt;
                stroke.modifiers |= Qt::KeypadModifier;
                return stroke;
            }
        }
        for (const KeyPair& k : kKeys) {
            // The first match wins: VK_TAB without Shift gives Key_Tab, and VK_OEM_1 gives
            // Key_Semicolon, not Key_Colon. With no match the key stays Key_unknown, while the
            // modifiers are still filled in.
            if (k.vk == vk) {
                stroke.key = k.qt;
                break;
            }
        }
    }
    return stroke;
}

}  // namespace qel
