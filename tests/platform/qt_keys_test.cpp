/*
 * Checks the translation between Qt keys and Windows virtual-key codes in both directions, and of
 * Qt modifiers and mouse buttons into shift-state bits. A table fixes chosen keys, a loop then
 * sends the virtual-key codes to Qt and back, and the last test pins the numeric value of the
 * state bits.
 */
#include "platform/qt_keys.h"

#include <gtest/gtest.h>

namespace qel {
namespace {

TEST(QtKeys, KeysAreNamedByTheKeyNotByTheCharacter)
{
    const Qt::KeyboardModifiers none = Qt::NoModifier;
    struct Case {
        int qt;
        Qt::KeyboardModifiers modifiers;
        // 0 stands for a key without a virtual-key code, as for Key_unknown and Key_Eacute.
        uint16_t vk;
    } const cases[] = {
        {Qt::Key_A, none, 'A'},
        {Qt::Key_Z, Qt::ShiftModifier, 'Z'},
        {Qt::Key_5, none, '5'},
        {Qt::Key_Percent, Qt::ShiftModifier, '5'},  // Shift+5 is the key 5
        {Qt::Key_Exclam, Qt::ShiftModifier, '1'},
        {Qt::Key_ParenRight, Qt::ShiftModifier, '0'},
        {Qt::Key_Colon, Qt::ShiftModifier, VK_OEM_1},
        {Qt::Key_Semicolon, none, VK_OEM_1},
        {Qt::Key_Backtab, Qt::ShiftModifier, VK_TAB},
        {Qt::Key_Enter, Qt::KeypadModifier, VK_RETURN},
        {Qt::Key_7, Qt::KeypadModifier, VK_NUMPAD0 + 7},
        {Qt::Key_Asterisk, Qt::KeypadModifier, VK_MULTIPLY},
        {Qt::Key_Home, Qt::KeypadModifier, VK_HOME},  // NumLock off
        {Qt::Key_F1, none, VK_F1},
        {Qt::Key_F12, none, VK_F12},
        {Qt::Key_PageUp, none, VK_PRIOR},
        {Qt::Key_Escape, none, VK_ESCAPE},
        {Qt::Key_Alt, Qt::AltModifier, VK_MENU},
        {Qt::Key_unknown, none, 0},
        {Qt::Key_Eacute, none, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(VirtualKeyFromQt(c.qt, c.modifiers), c.vk) << c.qt;
}

// Every code the Qt direction gives comes back the other way: synthetic keys built from a
// virtual key arrive as that key.
TEST(QtKeys, EveryCodeComesBack)
{
    int codes = 0;
    // Starts at 1 because 0 is the "no key" result.
    for (uint16_t vk = 1; vk < 256; ++vk) {
        const QtKeyStroke stroke = QtKeyFromVirtualKey(vk, 0);
        if (stroke.key == Qt::Key_unknown) continue;
        ++codes;
        // The modifiers must travel with the key: Key_7 with KeypadModifier is VK_NUMPAD0 + 7, not
        // the digit key.
        EXPECT_EQ(VirtualKeyFromQt(stroke.key, stroke.modifiers), vk) << vk;
    }
    // Codes Qt has no key for are skipped above, so this keeps the loop from passing with next to
    // nothing checked.
    EXPECT_GT(codes, 100);
    const QtKeyStroke backtab = QtKeyFromVirtualKey(VK_TAB, ssShift);
    EXPECT_EQ(backtab.key, Qt::Key_Backtab);
    EXPECT_EQ(backtab.modifiers, Qt::ShiftModifier);
}

TEST(QtKeys, ShiftStateKeepsTheOriginalBits)
{
    EXPECT_EQ(ShiftStateFromQt(Qt::NoModifier), 0);
    EXPECT_EQ(ShiftStateFromQt(Qt::ShiftModifier), 1);
    EXPECT_EQ(ShiftStateFromQt(Qt::AltModifier), 2);
    EXPECT_EQ(ShiftStateFromQt(Qt::ControlModifier), 4);
    // The bits combine by OR: 4 for Control and 1 for Shift make 5.
    EXPECT_EQ(ShiftStateFromQt(Qt::ControlModifier | Qt::ShiftModifier), 5);
    // Keypad and Meta have no bit of their own and must not leak into the state.
    EXPECT_EQ(ShiftStateFromQt(Qt::KeypadModifier | Qt::MetaModifier), 0);
    EXPECT_EQ(ShiftStateFromQt(Qt::NoModifier, Qt::LeftButton | Qt::RightButton), ssLeft | ssRight);
}

}  // namespace
}  // namespace qel
