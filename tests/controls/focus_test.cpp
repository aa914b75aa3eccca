// Focus enter and exit, tab order and alignment on the offscreen platform.
#include "controls/base/focus.h"

#include <gtest/gtest.h>

#include <QMenu>
#include <QTest>
#include <QTimer>
#include <string>
#include <vector>

#include "controls/base/form.h"
#include "controls/base/mask_edit.h"
#include "tests/controls/test_app.h"
#include "tests/support/scripted_dialogs.h"

namespace qel::ui {
namespace {

using Log = std::vector<std::string>;

// Moves the focus by keys, windows and a popup and checks the order in which controls are left and
// entered, then covers tab order and alignment. Three edits on two forms append their enter and
// exit events to one shared log, so a test compares a single sequence. SetUp leaves first focused
// in an active form with an empty log, and the tests count on that state.
class FocusTest : public ::testing::Test, public WithTestApp {
protected:
    void SetUp() override
    {
        form.resize(200, 100);
        other.resize(200, 100);
        Place(first, form, "first");
        Place(second, form, "second");
        Place(elsewhere, other, "elsewhere");
        Show(form);
        first.setFocus();
        // Drops the enter that focusing first has just logged.
        log.clear();
    }

    void Place(MaskEdit& edit, Form& on, const char* name)
    {
        // The handlers log this name, so it has to match the strings the tests expect.
        edit.SetName(name);
        edit.SetParent(&on);
        edit.OnEnter = [this](Component* c) { log.push_back("enter " + c->Name().toStdString()); };
        edit.OnExit = [this](Component* c) { log.push_back("exit " + c->Name().toStdString()); };
    }
    static void Show(Form& f)
    {
        f.show();
        f.activateWindow();
        // Qt gives widgets the focus in an active window, so the tests must wait for activation. A
        // failed ASSERT leaves this helper but not the calling test.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    }

    // The forms are declared before the edits and so outlive them; a form destroyed first would
    // delete its child widgets, which are members here.
    Form form;
    Form other;
    MaskEdit first{&form};
    MaskEdit second{&form};
    MaskEdit elsewhere{&other};
    Log log;
};

TEST_F(FocusTest, TabRunsTheOldExitThenTheNewEnter)
{
    QTest::keyClick(&first, Qt::Key_Tab);
    // Qt reports Shift+Tab as Key_Backtab.
    QTest::keyClick(&second, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(log, (Log{"exit first", "enter second", "exit second", "enter first"}));
    EXPECT_EQ(form.ActiveControl(), &first);
}

TEST_F(FocusTest, OtherWindowsAndPopupsRunNeither)
{
    Show(other);  // the focus goes to another window and comes back
    Show(form);
    // The log has no exit for first and no second enter on return, because first stays its form's
    // active control. The one entry is elsewhere getting the focus for the first time.
    EXPECT_EQ(log, (Log{"enter elsewhere"}));
    EXPECT_TRUE(first.hasFocus());

    log.clear();
    QMenu menu(&first);
    menu.addAction("item");
    // exec blocks in its own event loop, so closing the menu has to be queued beforehand.
    QTimer::singleShot(0, &menu, [&] { menu.close(); });
    menu.exec(first.mapToGlobal(QPoint(0, 0)));
    QCoreApplication::processEvents();
    EXPECT_TRUE(log.empty());

    // Coming back at another control runs the scope's active control's exit then.
    Show(other);
    // The form is inactive now, so this changes which control will get the focus; the exit and
    // enter run once Show activates the form.
    second.setFocus();
    Show(form);
    EXPECT_EQ(log, (Log{"exit first", "enter second"}));
}

TEST_F(FocusTest, AnUnfinishedMaskKeepsTheFocus)
{
    ScopedDialogs dialogs;
    // The answer must be queued before the Tab, since the box comes up while that key is handled.
    dialogs->answer(IDOK);
    // The mask wants three digits and gets one, so Tab meets an unfinished 1__.
    first.SetEditMask("000;1;_");
    QTest::keyClick(&first, Qt::Key_1);
    QTest::keyClick(&first, Qt::Key_Tab);

    QCoreApplication::processEvents();
    EXPECT_TRUE(first.hasFocus());
    EXPECT_TRUE(log.empty());  // neither its exit nor the other's enter
    ASSERT_EQ(dialogs->boxes().size(), 1u);
    EXPECT_EQ(dialogs->boxes()[0].text, "Invalid input value.  Use escape key to abandon changes.");
    EXPECT_EQ(dialogs->boxes()[0].flags, MB_OK | MB_ICONSTOP);

    QTest::keyClick(&first, Qt::Key_Escape);  // back to what it held when entered
    EXPECT_EQ(first.EditText(), "___");
    // The restored, empty mask lets the focus go, and the box count stays at 1.
    QTest::keyClick(&first, Qt::Key_Tab);
    EXPECT_EQ(log, (Log{"exit first", "enter second"}));
    EXPECT_EQ(dialogs->boxes().size(), 1u);
}

TEST_F(FocusTest, TabOrderIsThePlaceAmongTheParentsControls)
{
    MaskEdit third(&form);
    Place(third, form, "third");
    EXPECT_EQ(first.TabOrder(), 0);
    EXPECT_EQ(second.TabOrder(), 1);
    EXPECT_EQ(third.TabOrder(), 2);
    // The order becomes third, first, second, so the other two each move up by one.
    third.SetTabOrder(0);
    EXPECT_EQ(first.TabOrder(), 1);
    EXPECT_EQ(second.TabOrder(), 2);
    second.SetTabOrder(9);  // beyond the end: last
    EXPECT_EQ(second.TabOrder(), 2);

    // Focusing third logs events of its own, which are cleared before the Tab sequence is
    // recorded.
    third.setFocus();
    log.clear();
    QTest::keyClick(&third, Qt::Key_Tab);
    QTest::keyClick(&first, Qt::Key_Tab);
    EXPECT_EQ(log, (Log{"exit third", "enter first", "exit first", "enter second"}));

    third.SetParent(nullptr);  // the gap closes
    EXPECT_EQ(first.TabOrder(), 0);
    EXPECT_EQ(second.TabOrder(), 1);
}

TEST_F(FocusTest, AlignedAndAnchoredControlsFollowTheirParent)
{
    MaskEdit top(&form), client(&form), corner(&form);
    for (MaskEdit* e : {&top, &client, &corner}) e->SetParent(&form);
    top.SetHeight(20);
    top.SetAlign(Align::alTop);
    client.SetAlign(Align::alClient);
    first.SetVisible(false);
    second.SetVisible(false);
    corner.SetBounds(150, 40, 30, 20);
    // Right without left keeps the distance to the right edge and the width. The corner ends at
    // 180 of 200, 20 from the edge, so at width 300 it starts at 250; the top anchor keeps it at
    // 40.
    corner.SetAnchors(akRight | akTop);
    EXPECT_EQ(top.widget().geometry(), QRect(0, 0, 200, 20));
    // The client gets what the top control leaves: 100 - 20 = 80 high, and 150 - 20 = 130 after
    // the resize.
    EXPECT_EQ(client.widget().geometry(), QRect(0, 20, 200, 80));

    form.resize(300, 150);
    EXPECT_EQ(top.widget().geometry(), QRect(0, 0, 300, 20));
    EXPECT_EQ(client.widget().geometry(), QRect(0, 20, 300, 130));
    EXPECT_EQ(corner.widget().geometry(), QRect(250, 40, 30, 20));

    top.SetVisible(false);  // a hidden control takes no room
    EXPECT_EQ(client.widget().geometry(), QRect(0, 0, 300, 150));
}

}  // namespace
}  // namespace qel::ui
