// The data-entry contract on its model member: Enter, navigation keys, key traps, the hint,
// entry colours, the modified flag and the mouse messages, with a fake form host.
#include "controls/entry/qel_enter.h"

#include <gtest/gtest.h>

#include "controls/base/class_registry.h"
#include "controls/entry/entry_classes.h"
#include "tests/controls/entry_host.h"
#include "tests/support/scripted_dialogs.h"

namespace qel::ui {
namespace {

using Log = std::vector<Posted>;

// Base classes are built before members, so the form inherited from EntryHost already exists when
// edit and next take its address as owner, and it outlives both. Posted messages pile up until
// Pump() delivers them to the logs of the fake form and grid, so a test checks a log before Pump()
// to prove that something was posted and after it to see what arrived.
class QelEnterTest : public ::testing::Test, public EntryHost {
protected:
    void SetUp() override
    {
        // Both controls need the form as parent before Show(), because the tests move the focus
        // between them with Tab and expect edit to hold it first.
        edit.SetName("edit");
        edit.SetParent(&form);
        next.SetName("next");
        next.SetParent(&form);
        Show(edit);
    }

    TQELENTER edit{&form};
    TQELENTER next{&form};
};

TEST_F(QelEnterTest, ControlsMadeInCodeStartWithNoLabels)
{
    // A label location of -1 means that no program routine is attached; 0 would not do as the
    // empty mark for these six.
    for (const char* name :
         {"DispPrgLoc", "ClickPrgLoc", "ChangePrgLoc", "PrePrgLoc", "PostPrgLoc", "ValidPrgLoc"})
        EXPECT_EQ(std::get<int32_t>(GetProperty(edit, name)), -1) << name;
    EXPECT_EQ(std::get<bool>(GetProperty(edit, "ReturnIsTab")), true);
    EXPECT_EQ(std::get<int32_t>(GetProperty(edit, "EntryBGColor")), clWhite);
    EXPECT_EQ(std::get<QChar>(GetProperty(edit, "ValidExprTyp")), QChar(0));
    EXPECT_TRUE(SetProperty(edit, "EntryBGColor", int32_t{0}));  // black is a colour too
    EXPECT_EQ(edit.EntryBGColor(), 0);
    // The dotted name reaches through the control to a property of its nested font object.
    EXPECT_TRUE(SetProperty(edit, "EntryFont.Size", int32_t{12}));
    EXPECT_EQ(edit.EntryFont().Size(), 12);
    // The class must be registered before the lookup. The name is given in lower case, and the
    // result is compared by address, so it has to be the class's own descriptor.
    RegisterEntryClasses();
    EXPECT_EQ(Classes().find("tqelenter"), &TQELENTER::kClass);
}

TEST_F(QelEnterTest, EnterMovesOnOrCallsTheHook)
{
    QTest::keyClick(&edit, Qt::Key_Return);
    EXPECT_TRUE(edit.hasFocus());  // the Tab is posted, not sent
    Pump();
    EXPECT_TRUE(next.hasFocus());

    // With a hook: the hook gets the attached grid, and nothing moves.
    std::vector<Control*> hooked;
    // The hook stays installed for the rest of the test, which matters for the last block, where
    // ReturnIsTab is off.
    next.OnReturnHook = [&](Control* grid) { hooked.push_back(grid); };
    QTest::keyClick(&next, Qt::Key_Return);
    // The first Enter came before this call and the second comes after it, so the hook sees
    // nullptr and then the grid.
    next.AttachGrid(&grid);
    QTest::keyClick(&next, Qt::Key_Return);
    // Pumping here would deliver a wrongly posted Tab, so the focus check below also proves that
    // the hook replaces the move.
    Pump();
    EXPECT_EQ(hooked, (std::vector<Control*>{nullptr, &grid}));
    EXPECT_TRUE(next.hasFocus());

    // ReturnIsTab false: the base edit gets the Enter.
    next.SetReturnIsTab(false);
    int returns = 0;
    QObject::connect(&next, &QLineEdit::returnPressed, [&] { ++returns; });
    QTest::keyClick(&next, Qt::Key_Return);
    Pump();
    EXPECT_EQ(returns, 1);
    // The hook is still set, yet the count stays at two: with ReturnIsTab false an Enter reaches
    // neither the Tab nor the hook.
    EXPECT_EQ(hooked.size(), 2u);
}

// The same key can be both a trap and a grid key. With a grid attached, plain PageDown goes to the
// grid although trap 10 matches it, while Ctrl+PageDown is no grid key and still runs trap 11.
TEST_F(QelEnterTest, NavigationKeysGoToTheGridBeforeAnyTrap)
{
    Trap(edit, VK_NEXT, kShiftNone, 10);
    Trap(edit, VK_NEXT, kShiftCtrl, 11);
    QTest::keyClick(&edit, Qt::Key_PageDown);  // no grid yet: the trap
    edit.AttachGrid(&grid);
    QTest::keyClick(&edit, Qt::Key_PageDown);
    QTest::keyClick(&edit, Qt::Key_PageDown, Qt::ControlModifier);
    QTest::keyClick(&edit, Qt::Key_Up);
    QTest::keyClick(&edit, Qt::Key_Left);               // moves in the text
    EXPECT_TRUE(form.log.empty() && grid.log.empty());  // posted, not yet delivered
    Pump();
    // Trap 10 appears once, from the PageDown sent before the grid was attached. The two logs are
    // separate, so nothing is checked about the order between form and grid messages.
    EXPECT_EQ(form.log, (Log{{UM_RUNTRAP, 10, 0}, {UM_RUNTRAP, 11, 0}}));
    EXPECT_EQ(grid.log, (Log{{UM_GRIDNAVKEY, VK_NEXT, 0}, {UM_GRIDNAVKEY, VK_UP, 0}}));
}

// A trap normally swallows its key, but Enter is the exception: its trap message is posted and the
// move to the next control still follows.
TEST_F(QelEnterTest, ATrappedKeyIsTakenAndATrappedEnterStillMovesOn)
{
    Trap(edit, VK_F1 + 4, kShiftNone, 20);
    Trap(edit, VK_RETURN, kShiftNone, 21);
    int events = 0;
    // This counter shows whether the base class got the key, since a trapped key must not reach
    // OnKeyDown.
    edit.OnKeyDown = [&](Component*, uint16_t&, ShiftState) { ++events; };
    QTest::keyClick(&edit, Qt::Key_F5);
    EXPECT_EQ(events, 0);  // taken before the base
    QTest::keyClick(&edit, Qt::Key_Return);
    Pump();
    EXPECT_EQ(form.log, (Log{{UM_RUNTRAP, 20, 0}, {UM_RUNTRAP, 21, 0}}));
    EXPECT_TRUE(next.hasFocus());
}

// Four conditions must meet: a trap on Esc, exit checks on, the key being Esc and no modifier
// held. The first row meets them, and the other rows each break one.
TEST_F(QelEnterTest, OnlyATrappedUnshiftedEscWithExitChecksSetsValidUserEsc)
{
    struct Case {
        bool trapped;
        bool checkOnExit;
        Qt::KeyboardModifiers modifiers;
        bool userEsc;
    } const cases[] = {
        {true, true, Qt::NoModifier, true},
        {true, false, Qt::NoModifier, false},
        {true, true, Qt::ShiftModifier | Qt::ControlModifier, false},
        {false, true, Qt::NoModifier, false},
    };
    for (const Case& c : cases) {
        // The rows share one control, so the trap table and the flag are reset each time;
        // otherwise the true left by the first row would leak into the next.
        edit.KeyTrapTable.clear();
        if (c.trapped) {
            Trap(edit, VK_ESCAPE, kShiftNone, 30);
        }
        edit.SetValidCheckOnExit(c.checkOnExit);
        edit.SetValidUserEsc(false);
        QTest::keyClick(&edit, Qt::Key_Escape, c.modifiers);
        EXPECT_EQ(edit.ValidUserEsc(), c.userEsc) << c.trapped << c.checkOnExit;
    }
}

// Alt+F1 needs both a non-empty trap table and a hint text. The test adds them one at a time, so
// the first two presses each lack something and open no box.
TEST_F(QelEnterTest, AltF1ShowsTheHintOnlyOnATrappedControlWithAHint)
{
    ScopedDialogs dialogs;
    QTest::keyClick(&edit, Qt::Key_F1, Qt::AltModifier);  // no traps
    // Any trap will do to make the control a trapped one; this one has nothing to do with F1.
    Trap(edit, 'B', kShiftCtrl, 40);
    QTest::keyClick(&edit, Qt::Key_F1, Qt::AltModifier);  // no hint
    EXPECT_TRUE(dialogs->boxes().empty());
    edit.SetKeyTrapHint("Ctrl+B finds");
    dialogs->answer(IDOK);
    QTest::keyClick(&edit, Qt::Key_F1, Qt::AltModifier);
    ASSERT_EQ(dialogs->boxes().size(), 1u);
    EXPECT_EQ(dialogs->boxes()[0].text, "Ctrl+B finds");
    EXPECT_EQ(dialogs->boxes()[0].caption, "Current Key Trap Hints");
    EXPECT_EQ(dialogs->boxes()[0].flags, MB_OK | MB_ICONINFORMATION);
    // The count of boxes must stay at one from here on, because an explicit trap for the same key
    // combination is looked up before the hint.
    Trap(edit, VK_F1, kShiftAlt, 41);  // a trapped Alt+F1 is a trap, not the hint
    QTest::keyClick(&edit, Qt::Key_F1, Qt::AltModifier);
    Pump();
    EXPECT_EQ(dialogs->boxes().size(), 1u);
    EXPECT_EQ(form.log, (Log{{UM_RUNTRAP, 41, 0}}));
}

// Entering runs OnEnter first and takes the entry value afterwards, so a default filled in by form
// code becomes the starting value and does not count as a user change.
TEST_F(QelEnterTest, EnteringTakesTheValueAfterTheDefaultAndSwapsColoursOnRequest)
{
    next.SetColor(clYellow);
    next.SetEntryBGColor(TColor{0x00FF00});
    next.OnEnter = [](Component* c) {  // the form code puts the default value in
        auto* e = dynamic_cast<TQELENTER*>(c);
        if (e->Text().isEmpty()) e->SetText("dflt");
    };
    QTest::keyClick(&edit, Qt::Key_Tab);
    EXPECT_EQ(next.Color(), clYellow);  // EntryUseDflt keeps the control's own colour
    EXPECT_FALSE(next.FldModified());
    EXPECT_EQ(next.EntryValue(), "dflt");
    // Entering a line edit by Tab selects its text. Setting the cursor after the four letters
    // drops that selection, so the key adds a letter instead of replacing the default.
    next.setCursorPosition(4);
    QTest::keyClick(&next, Qt::Key_S);
    EXPECT_TRUE(next.FldModified());

    // Colours and font are swapped on entry, so the control has to be left and entered again
    // before this setting can show.
    next.SetEntryUseDflt(false);
    next.SetEntryFont([] {
        Font f;
        f.SetStyle(fsBold);
        return f;
    }());
    QTest::keyClick(&next, Qt::Key_Tab, Qt::ShiftModifier);
    QTest::keyClick(&edit, Qt::Key_Tab);
    EXPECT_EQ(next.Color(), TColor{0x00FF00});
    EXPECT_EQ(next.GetFont().Style(), fsBold);
    // Leaving must bring back both the colour and the font style the control had before it was
    // entered.
    QTest::keyClick(&next, Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(next.Color(), clYellow);
    EXPECT_EQ(next.GetFont().Style(), 0);
}

TEST_F(QelEnterTest, ValidExprAndKeyTrapsSetters)
{
    // Location and type are set before the text: a non-empty expression keeps them, while an empty
    // one resets location to 0 and type to the null character.
    edit.SetValidExprLoc(120);
    edit.SetValidExprTyp(u'L');
    edit.SetValidExpr("X > 1");
    EXPECT_EQ(edit.ValidExprLoc(), 120);
    edit.SetValidExpr("");
    EXPECT_EQ(edit.ValidExprLoc(), 0);
    EXPECT_EQ(edit.ValidExprTyp(), QChar(0));

    int parsed = 0;
    // The comparison adds 1 only when the callback receives this very control, so the count checks
    // both the call and its argument.
    edit.OnKeyTrapsChanged = [&](Control& c) { parsed += &c == &edit; };
    EXPECT_TRUE(SetProperty(edit, "KeyTraps", QString("F5|FIND|")));
    EXPECT_EQ(parsed, 1);
}

// A control attached to a grid has no field of its own. Name, data pointer and both link values
// are filled first, so the zeros below can come only from AttachGrid().
TEST_F(QelEnterTest, AttachingAGridUnbindsTheControl)
{
    edit.SetFieldName("CUSTNO");
    edit.SetDataPtr(7);
    edit.FieldLink.type = 'F';
    edit.FieldLink.fieldRef = 77;
    edit.AttachGrid(&grid);
    EXPECT_EQ(edit.FieldName(), "");
    EXPECT_EQ(edit.GetDataPtr(), 0);
    EXPECT_EQ(edit.FieldLink.type, 0);
    EXPECT_EQ(edit.FieldLink.fieldRef, 0);
    EXPECT_EQ(edit.AttachedGrid(), &grid);
}

TEST_F(QelEnterTest, TheMouseIsPostedToTheFormInScreenCoordinates)
{
    const QPoint at(5, 6);
    // Child coordinates are mapped before the clicks; the posted messages carry the screen
    // position as their two values.
    const QPoint screen = edit.mapToGlobal(at);
    QTest::mousePress(&edit, Qt::LeftButton, {}, at);
    QTest::mouseRelease(&edit, Qt::LeftButton, {}, at);
    QTest::mousePress(&edit, Qt::RightButton, {}, at);
    QTest::mouseRelease(&edit, Qt::RightButton, {}, at);
    EXPECT_TRUE(form.log.empty());  // after the press handler has returned
    Pump();
    const Log expected{{UM_CTLLBUTTONDOWN, screen.x(), screen.y()},
                       {UM_CTLLBUTTONUP, screen.x(), screen.y()},
                       {UM_CTLRBUTTONDOWN, screen.x(), screen.y()},
                       {UM_CTLRBUTTONUP, screen.x(), screen.y()}};
    // Move messages may come between the clicks and their number is not fixed, so they are dropped
    // before the order of presses and releases is compared.
    Log clicks;
    for (const Posted& p : form.log)
        if (p.message != UM_CTLMOUSEMOVE) clicks.push_back(p);
    EXPECT_EQ(clicks, expected);
}

}  // namespace
}  // namespace qel::ui
