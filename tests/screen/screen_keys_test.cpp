// Keys typed on the screen form: the key state they leave in the program, the traps they
// mark pending, the requests of a field entry, and the close button.
#include <QTest>
#include <gtest/gtest.h>

#include "core/shared/runtime_settings.h"
#include "core/vm/key_names.h"
#include "core/vm/loop_seams.h"
#include "core/vm/traps.h"
#include "tests/screen/screen_fixture.h"

namespace qel::screen {
namespace {

// Checks how a key on the screen form turns into program state, reached in two ways. Type sends a
// Qt key click through the form, while other tests call FormKeyDown directly with a key number and
// shift state, to see what it does to the key variable itself. Either way the outcome lands in the
// program's entry and run state, which the tests read back through e() and p(). That state carries
// over from one key to the next, so a test that types several keys clears the flags it is about to
// check again.
class ScreenKeysTest : public ScreenTest {
protected:
    void SetUp() override { Start(); }
    void Type(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(&form(), key, modifiers);
    }
    // The 1 only fills the label position: these tests check that a trap is pending and never run
    // the program loop that would jump to it.
    void Trap(int number, uint8_t kind) { SetTrap(p(), number, {1, kind}); }
    EntryState& e() { return p().entry; }
};

TEST_F(ScreenKeysTest, TypedCharactersGiveTheirKeyAndCode)
{
    e().fieldEntry = true;
    Type(Qt::Key_A);
    EXPECT_EQ(e().lastKey, 'A');
    // lastKey names the key, 'A' (65), while keyCode is the character it typed, 'a' (97) without
    // Shift.
    EXPECT_EQ(e().keyCode, 97);
    EXPECT_EQ(e().keyShift, 0);
    EXPECT_TRUE(e().keyReady);
    Type(Qt::Key_B, Qt::ControlModifier);
    // B is the second letter, so Ctrl+B types control character 2, and 256 is added to it.
    EXPECT_EQ(e().keyCode, 2 + 256);
    EXPECT_FALSE(p().run.trapPending);
    // Punctuation counts as its character, for the consumers that compare characters.
    Type(Qt::Key_Comma);
    EXPECT_EQ(e().lastKey, ',');
}

TEST_F(ScreenKeysTest, TrappedKeyIsPendingAndItsCharacterDropped)
{
    const int trap = KeyTrapNumber('A', kShiftCtrl);
    Trap(trap, kTrapGoto);
    uint16_t key = 'A';
    ScreenKeyActions none;
    FormKeyDown(p(), key, ssCtrl, none);
    // The key is passed by reference; zero means it was consumed.
    EXPECT_EQ(key, 0);
    EXPECT_EQ(e().lastKey, kTrappedKey);
    EXPECT_TRUE(p().run.trapPending);
    EXPECT_EQ(p().run.pendingTrap, trap);
    EXPECT_EQ(e().keyCode, KeyNameCode('A', kShiftCtrl));
    // Character 1 is what Ctrl+A types. The kTrappedKey mark left by the key-down makes the key
    // press drop it, and the mark is then cleared to 0.
    QChar typed(1);
    FormKeyPress(p(), typed);
    EXPECT_EQ(typed, QChar(0));
    EXPECT_EQ(e().lastKey, 0);
}

TEST_F(ScreenKeysTest, EscFollowsTheEscAndIntTraps)
{
    // During an entry whose ESC trap ignores, Esc does nothing.
    e().fieldEntry = true;
    // INT is set to jump as well, so a quiet Esc here shows that the ignoring ESC trap also keeps
    // INT from being raised during an entry.
    Trap(kTrapESC, kTrapIgnore);
    Trap(kTrapINT, kTrapGoto);
    Type(Qt::Key_Escape);
    EXPECT_FALSE(e().keyReady);
    EXPECT_EQ(e().lastKey, 0);
    EXPECT_FALSE(e().escPressed);
    EXPECT_FALSE(p().run.trapPending);
    // Outside an entry it raises INT.
    e().fieldEntry = false;
    Type(Qt::Key_Escape);
    EXPECT_TRUE(p().run.trapPending);
    EXPECT_EQ(p().run.pendingTrap, kTrapINT);
    // With INT ignored, it is only pressed.
    p().run.trapPending = false;
    Trap(kTrapINT, kTrapIgnore);
    Type(Qt::Key_Escape);
    EXPECT_FALSE(p().run.trapPending);
    EXPECT_TRUE(e().escPressed);
}

TEST_F(ScreenKeysTest, EntryKeysAskToLeaveGoBackOrRestore)
{
    // Going back is a kind of leaving: the rows that set back also set leave, while Ctrl+R
    // restores and stays in the field.
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool leave, back, restore;
    } cases[] = {
        {Qt::Key_Tab, Qt::NoModifier, true, false, false},
        {Qt::Key_Return, Qt::NoModifier, true, false, false},
        {Qt::Key_Backtab, Qt::ShiftModifier, true, true, false},
        {Qt::Key_Up, Qt::NoModifier, true, true, false},
        {Qt::Key_Down, Qt::NoModifier, true, false, false},
        {Qt::Key_R, Qt::ControlModifier, false, false, true},
        {Qt::Key_Left, Qt::NoModifier, false, false, false},
    };
    for (const auto& c : cases) {
        // A fresh state keeps one key's requests from passing for the next one's; fieldEntry must
        // be set after it, since the reset clears it.
        e() = EntryState{};
        e().fieldEntry = true;
        Type(c.key, c.modifiers);
        EXPECT_EQ(e().leaveField, c.leave) << c.key;
        EXPECT_EQ(e().backwards, c.back) << c.key;
        EXPECT_EQ(e().restoreRequest, c.restore) << c.key;
    }
    // Outside an entry Tab leaves nothing, and a function key reads as its key-name code.
    e() = EntryState{};
    Type(Qt::Key_Tab);
    EXPECT_FALSE(e().leaveField);
    Type(Qt::Key_F2);
    EXPECT_EQ(e().keyCode, KeyNameCode(VK_F1 + 1, 0));
}

TEST_F(ScreenKeysTest, KeypadMappingTypesPlainKeys)
{
    e().cursorKeyMapping = true;
    const struct {
        uint16_t key;
        uint16_t lastKey;
        ShiftState shift;
    } cases[] = {
        {VK_NUMPAD0 + 7, '7', 0},
        {VK_ADD, VK_OEM_PLUS, ssShift},
        {VK_SUBTRACT, VK_OEM_MINUS, 0},
        {990, VK_UP, 0},
        {993, VK_RIGHT, 0},
    };
    ScreenKeyActions none;
    for (const auto& c : cases) {
        uint16_t key = c.key;
        // Shift goes in as 0, so the ssShift expected for VK_ADD comes from the mapping: plus is
        // the shifted character of its key, minus is not.
        FormKeyDown(p(), key, 0, none);
        EXPECT_EQ(e().lastKey, c.lastKey) << c.key;
        EXPECT_EQ(e().keyShift, c.shift) << c.key;
    }
}

TEST_F(ScreenKeysTest, AboutAndProgramSlotKeysCallTheirActions)
{
    // One shared list records the calls, so the final comparison checks their order as well as
    // their arguments.
    struct Actions final : ScreenKeyActions {
        void ShowAbout() override { calls.push_back("about"); }
        void RunProgramSlot(int slot) override { calls.push_back("slot " + std::to_string(slot)); }
        void ActivateMainInstance() override { calls.push_back("main"); }
        std::vector<std::string> calls;
    } actions;
    uint16_t key = VK_RETURN;
    FormKeyDown(p(), key, ssShift | ssAlt | ssCtrl, actions);
    EXPECT_EQ(key, 0);
    EXPECT_FALSE(e().keyReady);
    // The call before zeroed key, so it needs a new value; Alt+3 then gives slot 3.
    key = '3';
    FormKeyDown(p(), key, ssAlt, actions);
    key = VK_F12;
    FormKeyDown(p(), key, ssAlt, actions);
    EXPECT_EQ(actions.calls, (std::vector<std::string>{"about", "slot 3", "main"}));
}

TEST_F(ScreenKeysTest, CloseButtonNeverClosesAndAsksTheEscTrap)
{
    form().show();
    form().close();
    EXPECT_TRUE(form().isVisible());
    EXPECT_FALSE(p().run.trapPending);
    EXPECT_FALSE(Settings().quitRequested);
    Trap(kTrapESC, kTrapGoto);
    form().close();
    EXPECT_TRUE(form().isVisible());
    EXPECT_TRUE(p().run.trapPending);
    EXPECT_EQ(p().run.pendingTrap, kTrapESC);
    EXPECT_TRUE(Settings().quitRequested);
    // The flag belongs to the runtime settings, not to the program, so it is put back by hand.
    Settings().quitRequested = false;
}

}  // namespace
}  // namespace qel::screen
