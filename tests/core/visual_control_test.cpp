// The text-window stack: marks, restoring by mark and by number, the current window, the
// window under the cursor, the bound of 200 places, and the end of the stack.
#include "core/output/visual_control.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/fake_control_services.h"
#include "tests/support/fake_error_messages.h"
#include "tests/support/scripted_dialogs.h"

namespace qel {
namespace {

using test::FakeWindow;
using Log = std::vector<std::string>;

// Runs the text-window stack on fake windows and checks it through return values, window flags and
// a shared text log. The base window takes place 1 and later windows the places above it, so
// Count() is one more than the highest place in use. SaveScreen returns that count, the place the
// next window will take, and a restore frees from such a place upward. The fakes write entries
// such as "freed", "front" and "active" to the log in the order they happen, so tests clear it
// after setup to compare only the step under test.
class VisualControlTest : public ::testing::Test {
protected:
    // Adds a window named n at the next place; returns it.
    FakeWindow* Add(const std::string& n, int left = 1, int top = 1, int right = 80,
                    int bottom = 25)
    {
        // The stack takes ownership, so the returned raw pointer is valid only until a restore or
        // Destroy frees the window.
        auto w = std::make_unique<FakeWindow>(n, &log_, left, top, right, bottom);
        FakeWindow* raw = w.get();
        EXPECT_TRUE(vc_.AddWindow(std::move(w)));
        return raw;
    }
    FakeWindow* Base()
    {
        auto w = std::make_unique<FakeWindow>("base", &log_);
        FakeWindow* raw = w.get();
        EXPECT_TRUE(vc_.SetBaseWindow(std::move(w)));
        return raw;
    }

    ScopedDialogs dialogs_;
    ScopedErrorMessages messages_;
    // Declared before vc_, so it is destroyed after it: windows still on the stack at teardown can
    // write their "freed" entries to a live log.
    Log log_;
    TVisualControl vc_;
};

TEST_F(VisualControlTest, TwentyOneSavesRecordTwentyMarks)
{
    Base();
    for (int i = 0; i < 21; ++i) {
        Add("w" + std::to_string(i));
        // The base and w0 fill places 1 and 2, so the first save returns 3.
        EXPECT_EQ(vc_.SaveScreen(true), i + 3);
    }
    EXPECT_EQ(vc_.Marks().size(), 20u);
    // The save at i = 19 returned 22 and was the twentieth mark. The next one still returned 23
    // but was not recorded.
    EXPECT_EQ(vc_.Marks().back(), 22);
    EXPECT_TRUE(vc_.screenSaved);
}

TEST_F(VisualControlTest, RestoreByMarkFreesAboveTheMarkAndReactivatesTheRememberedWindow)
{
    Base();
    FakeWindow* menu = Add("menu");
    vc_.activeWindow = menu;
    EXPECT_EQ(vc_.SaveScreen(true), 3);  // menu remembers itself as the active window
    FakeWindow* box = Add("box");
    vc_.activeWindow = box;
    box->activeLook = true;
    log_.clear();

    vc_.RestoreScreen(0, true);
    EXPECT_EQ(vc_.Count(), 3);
    EXPECT_TRUE(vc_.Marks().empty());
    EXPECT_EQ(vc_.activeWindow, menu);
    // The current window (box) was freed with the others: nothing is done to it afterwards.
    EXPECT_EQ(log_, (Log{"box freed", "menu front", "menu active"}));
    EXPECT_FALSE(vc_.screenSaved);
}

TEST_F(VisualControlTest, RestoreWithoutMarkAndNumberZeroFreesNothing)
{
    Base();
    Add("a");
    Add("b");
    log_.clear();
    vc_.RestoreScreen(0, true);
    EXPECT_EQ(vc_.Count(), 4);
    EXPECT_EQ(log_, (Log{"b active"}));  // the top window shown active
}

TEST_F(VisualControlTest, RestoreByNumberFreesTheTopWindowsButNeverTheBase)
{
    FakeWindow* base = Base();
    Add("a");
    Add("b");
    log_.clear();
    // 3 is the first place to free: b goes, while a at place 2 stays and becomes the top.
    vc_.RestoreScreen(3, false);
    EXPECT_EQ(vc_.Count(), 3);
    EXPECT_EQ(log_, (Log{"b freed", "a active"}));
    log_.clear();
    vc_.RestoreScreen(1, false);
    EXPECT_EQ(vc_.Count(), 2);
    EXPECT_EQ(vc_.Window(1), base);
    EXPECT_EQ(log_, (Log{"a freed", "base active"}));
}

TEST_F(VisualControlTest, CurrentWindowRules)
{
    EXPECT_EQ(vc_.CurrentWindow(), nullptr);
    FakeWindow* base = Base();
    EXPECT_EQ(vc_.CurrentWindow(), base);  // count 2, nothing above the base
    FakeWindow* a = Add("a");
    FakeWindow* b = Add("b");
    EXPECT_EQ(vc_.CurrentWindow(), b);
    b->hidden = true;
    EXPECT_EQ(vc_.CurrentWindow(), a);
    // b is still hidden, so both upper windows are passed over and the base is left.
    a->closed = true;
    EXPECT_EQ(vc_.CurrentWindow(), base);
    vc_.activeWindow = b;
    EXPECT_EQ(vc_.CurrentWindow(), b);  // the active window wins even when hidden
    // Full screen outranks the active window: b is still set as active, yet the base is returned.
    vc_.fullScreen = true;
    EXPECT_EQ(vc_.CurrentWindow(), base);
}

TEST_F(VisualControlTest, DropSavedScreenClosesTheMarkedWindow)
{
    Base();
    Add("a");
    // The mark is 3, the place b takes next, so dropping it closes b and not a.
    const int mark = vc_.SaveScreen(true);
    FakeWindow* b = Add("b");
    vc_.DropSavedScreen(0, true);
    EXPECT_TRUE(vc_.Marks().empty());
    EXPECT_EQ(vc_.Window(mark), b);
    EXPECT_TRUE(b->closed);
    EXPECT_EQ(vc_.Count(), 4);  // closed, not freed
}

TEST_F(VisualControlTest, DropSavedScreenNeverClosesTheBaseWindow)
{
    // Saved before the base window existed, by number and by mark: both name place 1.
    const int number = vc_.SaveScreen(true);
    FakeWindow* base = Base();
    Add("a");
    vc_.DropSavedScreen(number, false);
    vc_.DropSavedScreen(0, true);
    EXPECT_FALSE(base->closed);
    // Frees a at place 2, which leaves the base as the only window.
    vc_.RestoreScreen(2, false);
    EXPECT_EQ(vc_.Window(2), nullptr);
    EXPECT_EQ(vc_.CurrentWindow(), base);
}

TEST_F(VisualControlTest, WindowAtCursorFindsTheWindowUnderTheScreenPosition)
{
    FakeWindow* base = Base();
    FakeWindow* left = Add("left", 1, 1, 40, 10);
    Add("right", 41, 5, 80, 15);
    vc_.fullScreen = true;
    base->SetCursor(10, 3);
    int column = 0, row = 0;
    EXPECT_EQ(vc_.WindowAtCursor(column, row), left);
    EXPECT_EQ(column, 10);
    EXPECT_EQ(row, 3);

    // Column 45 lies past left's edge at 40. In the right window, which starts at 41,5, the
    // position becomes 45 - 41 + 1 = 5 and 6 - 5 + 1 = 2.
    base->SetCursor(45, 6);
    TWindow* hit = vc_.WindowAtCursor(column, row);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit, vc_.Window(3));
    EXPECT_EQ(column, 5);
    EXPECT_EQ(row, 2);

    // Outside full screen the top window's own cursor counts, with rowOffset added to its row: 2 +
    // 1 = 3.
    vc_.fullScreen = false;
    FakeWindow* top = static_cast<FakeWindow*>(vc_.Window(3));
    top->SetCursor(4, 2);
    top->rowOffset = 1;
    EXPECT_EQ(vc_.WindowAtCursor(column, row), top);
    EXPECT_EQ(column, 4);
    EXPECT_EQ(row, 3);
}

TEST_F(VisualControlTest, TheWindowAfterTwoHundredIsRefusedWithAWarning)
{
    Base();
    // The base holds place 1, so starting at 2 fills exactly the last place. These windows get no
    // log, which keeps log_ for the refused one.
    for (int i = 2; i <= TVisualControl::kWindowPlaces; ++i)
        ASSERT_TRUE(vc_.AddWindow(std::make_unique<FakeWindow>("w", nullptr)));
    // The answer must be queued before the call, because the refusal shows its warning box inside
    // AddWindow.
    dialogs_->answer(IDOK);
    EXPECT_FALSE(vc_.AddWindow(std::make_unique<FakeWindow>("extra", &log_)));
    EXPECT_EQ(vc_.Count(), TVisualControl::kWindowPlaces + 1);
    ASSERT_EQ(dialogs_->boxes().size(), 1u);
    EXPECT_EQ(dialogs_->boxes()[0].text, TVisualControl::kStackFullText);
    // Ownership passed with the call, so the refused window is freed and not handed back.
    EXPECT_EQ(log_, (Log{"extra freed"}));
    EXPECT_EQ(vc_.SaveScreen(false), TVisualControl::kWindowPlaces + 1);
}

TEST_F(VisualControlTest, DestroyFreesTheBaseLastWithItsActiveLook)
{
    Base();
    Add("a");
    log_.clear();
    vc_.Destroy();
    EXPECT_EQ(log_, (Log{"a freed", "base active", "base freed"}));
    // A count of 1 means no window is left, not even the base.
    EXPECT_EQ(vc_.Count(), 1);
}

}  // namespace
}  // namespace qel
