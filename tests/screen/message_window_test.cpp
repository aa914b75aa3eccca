// The message window at the bottom of the screen and the F1 field help, driven through the
// scripted screen: the window's place and text read back as cells, the screen restored after
// the key it waits for, and the help boxes the F1 key brings.
#include <gtest/gtest.h>

#include "core/output/print_destination.h"
#include "core/program/program.h"
#include "core/program/run_errors.h"
#include "core/shared/runtime_settings.h"
#include "core/vm/operands.h"
#include "core/vm/traps.h"
#include "screen/message_window.h"
#include "screen/screen_reader.h"
#include "tests/screen/screen_fixture.h"
#include "tests/support/scripted_dialogs.h"

namespace qel::screen {
namespace {

constexpr const char* k80x30 = "[QL5WIN]\nVideo Rows=30\nVideo Cols=80\n";

TEST(WrapMessageTextTest, BreaksAtBlanksAndCutsLongWords)
{
    using Lines = std::vector<std::string>;
    EXPECT_EQ(WrapMessageText("one two three", 8), (Lines{"one two", "three"}));
    EXPECT_EQ(WrapMessageText("abcdefghij kl", 4), (Lines{"abcd", "efgh", "ij", "kl"}));
    EXPECT_EQ(WrapMessageText("", 8), (Lines{""}));
    EXPECT_EQ(WrapMessageText(std::string(58, 'x')), (Lines{std::string(58, 'x')}));
}

class MessageWindowTest : public ScreenTest {
protected:
    void SetUp() override { Start(k80x30); }
    void TearDown() override { Stop(); }
};

TEST_F(MessageWindowTest, AOneLineMessageSitsCentredAtTheBottomUntilAKey)
{
    const std::string text(30, 'm');
    const int before = windows().Count();
    script().Key(Qt::Key_A);
    ScreenImage shown;
    ASSERT_TRUE(script().Run(
        [&] {
            // Read while the window waits: the key comes after the first look.
            ShowMessageWindow(p(), text, false, 0);
            shown = ReadScreen(form());
        },
        std::chrono::seconds(5)));
    // 32 columns from column 24, rows 27..29: the box, the text below its top line.
    EXPECT_EQ(shown.Text(24, 27, 1), "\xDA");
    EXPECT_EQ(shown.Text(55, 29, 1), "\xD9");
    EXPECT_EQ(shown.Text(25, 28, 30), text);
    EXPECT_EQ(windows().Count(), before + 1);  // it stays without a wait

    // Waiting for a key: the screen comes back as it was once the key is typed.
    windows().RestoreScreen(before, false);
    ASSERT_TRUE(script().Run([&] { ShowMessageWindow(p(), "Record locked", true, 0); },
                             std::chrono::seconds(5)));
    EXPECT_EQ(script().KeysLeft(), 0u);
    EXPECT_EQ(windows().Count(), before);
    EXPECT_EQ(ReadScreen(form()).Row(28), std::string(80, ' '));
}

TEST_F(MessageWindowTest, AMessageOfManyLinesStaysOnTheScreen)
{
    std::string text;
    for (int i = 0; i < 40; ++i) text += "word" + std::to_string(i) + std::string(55, 'x') + " ";
    ShowMessageWindow(p(), text, false, 0);
    auto* window = static_cast<TextWindow*>(windows().CurrentWindow());
    EXPECT_EQ(window->Top(), 1);
    EXPECT_EQ(window->Left(), 10);
    EXPECT_EQ(window->Right(), 69);
}

TEST_F(MessageWindowTest, F1ShowsTheFieldsHelpOrSaysThereIsNone)
{
    ScopedDialogs dialogs;
    // The help boxes grow by the user's "Msg Size Chg", as the run messages do.
    struct SizeChange {
        SizeChange() { Settings().msgSizeChg = 50; }
        ~SizeChange() { Settings().msgSizeChg = 0; }
    } sizeChange;
    p().entry.fieldEntry = true;
    // The "no help" box leaves the key ready, so F1 itself ends the wait; the help text takes
    // the key, and the wait goes on to the next.
    const auto pressF1 = [&](bool keyTaken) {
        dialogs->answer(IDOK);
        script().Key(Qt::Key_F1);
        if (keyTaken) script().Key(Qt::Key_A);
        ASSERT_TRUE(script().Run([&] { WaitForKey(p()); }, std::chrono::seconds(5)));
        EXPECT_EQ(script().KeysLeft(), 0u);
    };
    // No HELP and no F1 trap; an F1 trap that jumps says the same.
    pressF1(false);
    SetTrap(p(), 1, TrapEntry{1, kTrapGoto});
    pressF1(false);
    // HELP as a text constant.
    SetOperand(p(), 20, builder_->Alpha("Type the customer's name."));
    pressF1(true);
    dialogs->answer(IDOK);
    RunWarning("Disk full.");
    std::vector<BoxRequest> boxes = dialogs->boxes();
    ASSERT_EQ(boxes.size(), 4u);
    for (const BoxRequest& box : boxes) {
        EXPECT_EQ(box.enlargePercent, 50);
        EXPECT_EQ(box.buttonGap, SysData().display.colPixels);
    }
    boxes.pop_back();
    EXPECT_EQ(boxes[0].text, kNoHelpText);
    EXPECT_EQ(boxes[1].text, kNoHelpText);
    EXPECT_EQ(boxes[2].text, "Type the customer's name.");
    for (const BoxRequest& box : boxes) EXPECT_EQ(box.caption, kHelpCaption);
}

}  // namespace
}  // namespace qel::screen
