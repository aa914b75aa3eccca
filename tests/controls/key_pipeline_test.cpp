// The key pipeline on the offscreen platform: the KeyDown and KeyPress steps and their
// rules, the previewing form, the application's hook and synthetic keys.
#include "controls/base/key_pipeline.h"

#include <gtest/gtest.h>

#include <QTest>
#include <string>
#include <vector>

#include "controls/base/form.h"
#include "controls/base/mask_edit.h"
#include "platform/component_messages.h"
#include "tests/controls/test_app.h"

namespace qel::ui {
namespace {

// Sends keys to two mask edits on an active form and checks which steps run, in what order and
// with what values. Both edits write to one log as their KeyDown and KeyPress handlers run, and
// zeroKey and dropChar let a test cancel a key or a character there. The later tests put a
// previewing form or an application hook in front of the edits, or feed keys in as messages
// instead of Qt events. The message queue and the hook live outside the fixture, so they are reset
// around each test.
class KeyPipelineTest : public ::testing::Test, public WithTestApp {
protected:
    void SetUp() override
    {
        PostedMessages().clear();
        form.resize(200, 100);
        for (MaskEdit* e : {&first, &second}) {
            e->SetParent(&form);
            // The entry is written before the key is changed, so the log shows what the step
            // received and not what it passed on.
            e->OnKeyDown = [this, e](Component*, uint16_t& key, ShiftState shift) {
                log.push_back(e->Name().toStdString() + " down " + std::to_string(key) + " " +
                              std::to_string(shift));
                if (key == zeroKey) key = 0;
            };
            e->OnKeyPress = [this, e](Component*, QChar& ch) {
                log.push_back(e->Name().toStdString() + " press " + std::to_string(ch.unicode()));
                if (ch == dropChar) ch = QChar(0);
                // The log keeps 97 for a typed a, while the widget is given b.
                if (ch == u'a') ch = u'b';
            };
        }
        first.SetName("first");
        second.SetName("second");
        form.show();
        form.activateWindow();
        // Keyboard focus needs an active window; without it the focus checks below would fail for
        // a reason that has nothing to do with the pipeline.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        first.setFocus();
        log.clear();
    }
    void TearDown() override
    {
        // A hook may capture locals of its test by reference, so it must not outlive that test.
        SetApplicationKeyHook(nullptr);
        PostedMessages().clear();
    }

    // Declared before the edits, so it is destroyed after them and they can still leave their
    // owner.
    Form form;
    MaskEdit first{&form};
    MaskEdit second{&form};
    std::vector<std::string> log;
    uint16_t zeroKey = 0;
    // 0xFFFF is no Unicode character, so by default nothing typed here matches and nothing is
    // dropped.
    QChar dropChar = QChar(0xFFFF);
};

using Log = std::vector<std::string>;

TEST_F(KeyPipelineTest, KeyDownThenKeyPressThenTheWidgetTypes)
{
    QTest::keyClick(&first, Qt::Key_Q);
    QTest::keyClick(&first, Qt::Key_A);  // the character step turns it into b
    // KeyDown carries the key code, 81 for Q whatever the case, and KeyPress the character, 113
    // for a small q.
    EXPECT_EQ(log,
              (Log{"first down 81 0", "first press 113", "first down 65 0", "first press 97"}));
    EXPECT_EQ(first.Text(), "qb");

    log.clear();
    dropChar = u'x';
    QTest::keyClick(&first, Qt::Key_X);
    EXPECT_EQ(first.Text(), "qb");  // a character set to #0 is not typed
    QTest::keyClick(&first, Qt::Key_F1, Qt::ControlModifier | Qt::ShiftModifier);
    // 112 is F1, and 5 is Shift, 1, plus Ctrl, 4. That this is the last entry also shows that no
    // character step follows a function key.
    EXPECT_EQ(log.back(), "first down 112 5");  // a combination of shift keys
}

TEST_F(KeyPipelineTest, AZeroedKeySkipsTheWidgetButTheCharacterStepStillRuns)
{
    first.SetText("abc");
    first.setCursorPosition(3);
    zeroKey = VK_LEFT;
    QTest::keyClick(&first, Qt::Key_Left);
    EXPECT_EQ(first.cursorPosition(), 3);
    // Home is not the zeroed key, so the widget still acts on it; the handler blocks one key and
    // not the keyboard.
    QTest::keyClick(&first, Qt::Key_Home);
    EXPECT_EQ(first.cursorPosition(), 0);

    log.clear();
    zeroKey = VK_RETURN;
    QTest::keyClick(&first, Qt::Key_Return);
    EXPECT_EQ(log, (Log{"first down 13 0", "first press 13"}));

    // Backspace deletes in the character step, as it always did: zeroing the key does not
    // stop it, dropping the character does.
    first.setCursorPosition(3);
    zeroKey = VK_BACK;
    QTest::keyClick(&first, Qt::Key_Backspace);
    EXPECT_EQ(first.Text(), "ab");
    // zeroKey is still VK_BACK here, so the dropped character is the one thing that differs from
    // the press before.
    dropChar = QChar(8);
    QTest::keyClick(&first, Qt::Key_Backspace);
    EXPECT_EQ(first.Text(), "ab");
}

TEST_F(KeyPipelineTest, WhichKeysTypeCharacters)
{
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        const char* text;
        // With Ctrl alone the character comes from the key and not from the event's text: A gives
        // 1 although the text is "a", and Z gives 26 although it is empty.
        int character;  // -1: none
    } const cases[] = {
        {Qt::Key_A, Qt::NoModifier, "a", 'a'},
        {Qt::Key_A, Qt::ShiftModifier, "A", 'A'},
        {Qt::Key_A, Qt::ControlModifier, "a", 1},
        {Qt::Key_Z, Qt::ControlModifier, "", 26},
        {Qt::Key_BracketLeft, Qt::ControlModifier, "", 27},
        {Qt::Key_A, Qt::AltModifier, "a", -1},                          // a menu key
        {Qt::Key_At, Qt::AltModifier | Qt::ControlModifier, "@", '@'},  // AltGr
        {Qt::Key_Return, Qt::NoModifier, "\r", 13},
        {Qt::Key_Return, Qt::ControlModifier, "", 10},
        {Qt::Key_Escape, Qt::NoModifier, "\x1b", 27},
        {Qt::Key_Backspace, Qt::NoModifier, "\b", 8},
        {Qt::Key_Tab, Qt::NoModifier, "\t", 9},
        {Qt::Key_F1, Qt::NoModifier, "", -1},
        {Qt::Key_Left, Qt::NoModifier, "", -1},
        {Qt::Key_Eacute, Qt::NoModifier, "\xc3\xa9", 0xE9},
    };
    for (const auto& c : cases) {
        const QKeyEvent event(QEvent::KeyPress, c.key, c.modifiers, QString::fromUtf8(c.text));
        const KeyStroke stroke = KeyStrokeOf(event);
        EXPECT_EQ(stroke.character ? stroke.character->unicode() : -1, c.character) << c.key;
    }
}

TEST_F(KeyPipelineTest, APreviewingFormSeesEachStepFirst)
{
    form.SetKeyPreview(true);
    form.OnKeyDown = [this](Component*, uint16_t& key, ShiftState) {
        log.push_back("form down " + std::to_string(key));
        if (key == VK_F1 + 4) key = 0;  // F5
    };
    form.OnKeyPress = [this](Component*, QChar& ch) {
        log.push_back("form press " + std::to_string(ch.unicode()));
        if (ch == u'q') ch = QChar(0);
    };
    QTest::keyClick(&first, Qt::Key_F5);
    QTest::keyClick(&first, Qt::Key_Q);
    QTest::keyClick(&first, Qt::Key_W);
    // F5 is zeroed in the form's KeyDown, so the edit logs nothing for it. Q passes KeyDown at
    // both but is dropped in the form's KeyPress, so its last entry is the form's 113. W passes
    // all four steps and is typed.
    EXPECT_EQ(log, (Log{"form down 116", "form down 81", "first down 81 0", "form press 113",
                        "form down 87", "first down 87 0", "form press 119", "first press 119"}));
    EXPECT_EQ(first.Text(), "w");
}

TEST_F(KeyPipelineTest, TheApplicationHookSeesEveryKeyFirst)
{
    std::vector<int> seen;
    SetApplicationKeyHook([&](Control&, uint16_t& key, ShiftState) {
        // Recorded before the rewrite, so seen holds VK_LEFT while the edit's handler logs 992.
        seen.push_back(key);
        if (key == VK_LEFT) key = 992;  // what the character screen reads for Left
        // Returning true takes the key: for Z neither the KeyDown handler nor the character step
        // runs.
        return key == 'Z';
    });
    first.SetText("abc");
    first.setCursorPosition(2);
    QTest::keyClick(&first, Qt::Key_Left);
    EXPECT_EQ(first.cursorPosition(), 2);  // the widget got a key it does not know
    EXPECT_EQ(log, (Log{"first down 992 0"}));
    QTest::keyClick(&first, Qt::Key_Z);
    EXPECT_EQ(first.Text(), "abc");  // taken: nothing else ran
    QTest::keyClick(&first, Qt::Key_Tab);
    EXPECT_TRUE(second.hasFocus());
    EXPECT_EQ(seen, (std::vector<int>{VK_LEFT, 'Z', VK_TAB}));
    // The one entry is the 992 from Left. Tab moved the focus without reaching the KeyDown handler
    // of either edit.
    EXPECT_EQ(log.size(), 1u);
}

TEST_F(KeyPipelineTest, SyntheticKeysGoThroughTheSameSteps)
{
    PostMessageTo(&first, WM_KEYDOWN, VK_TAB);
    EXPECT_TRUE(first.hasFocus());  // posted: nothing yet
    PostedMessages().dispatch();
    EXPECT_TRUE(second.hasFocus());

    SendKey(second, 'X', ssShift);
    SendKey(second, 'Y');
    // The shift state decides the case: X with ssShift types 88, a capital, and Y without it types
    // 121, a small y. The Tab that came before left no entry in the log.
    EXPECT_EQ(second.Text(), "Xy");
    EXPECT_EQ(log,
              (Log{"second down 88 1", "second press 88", "second down 89 0", "second press 121"}));
}

}  // namespace
}  // namespace qel::ui
