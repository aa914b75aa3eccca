// The edit-control family against the contract: each member's Enter step and grid keys as a
// table, then what each member does of its own.
#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "controls/base/class_registry.h"
#include "controls/entry/check_enter.h"
#include "controls/entry/date_enter.h"
#include "controls/entry/entry_classes.h"
#include "controls/entry/num_enter.h"
#include "controls/entry/qel_enter.h"
#include "controls/entry/time_enter.h"
#include "core/values/locale_settings.h"
#include "tests/controls/entry_host.h"

namespace qel::ui {
namespace {

using Log = std::vector<Posted>;

// Drives the edit controls with simulated keys and clicks, then compares what reached the form and
// the grid with expected logs. Make builds a control by class name, Show activates the form and
// sets the focus, and Pump runs Qt's events before dispatching the posted messages, so a log is
// checked after Pump. The made control is destroyed before next, and both go before the form,
// which sits in the EntryHost base. That order matters because a Qt parent deletes the children it
// still has.
class EntryFamilyTest : public ::testing::Test, public EntryHost {
protected:
    // A member made by its class name, as a form file would, with `next` after it.
    template <class T = Control>
    T& Make(const char* className)
    {
        // Runs on each Make, several times within one test, so registering the classes has to
        // tolerate repetition.
        RegisterEntryClasses();
        Component* c = Classes().create(className, &form);
        EXPECT_NE(c, nullptr) << className;
        auto* control = dynamic_cast<Control*>(c);
        control->SetParent(&form);
        next.SetParent(&form);
        // Ownership passes to the fixture here, so another Make destroys the previous control and
        // leaves references to it dangling.
        made.reset(control);
        // T has to be the class registered under className or one of its bases, because the cast
        // result is dereferenced unchecked.
        return *dynamic_cast<T*>(c);
    }
    // A cross-cast between two bases of the same object; being a reference cast, it throws
    // std::bad_cast for a control without the contract.
    static EntryContract& Contract(Control& c) { return dynamic_cast<EntryContract&>(c); }

    TQELENTER next{&form};
    std::unique_ptr<Control> made;
};

// Thirteen names, one more than the Enter table below, which has no row for TQELRadioButton.
const char* const kMembers[] = {"TQELENTER",    "TQELNumEnter", "TQELComboEnter", "TQELDateEdit",
                                "TQELTimeEdit", "TQELCalcEdit", "TQELTimeEnter",  "TQELSpinEdit",
                                "TQELCheckBox", "TQELMemo",     "TQELRTFMemo",
                                "TQELComboBox", "TQELRadioButton"};

TEST_F(EntryFamilyTest, EnterRunsTheHookOnceOrMovesOn)
{
    // Read a row as the outcome of one Enter with the hook set: {1, false} means the hook ran in
    // place of the move, {0, true} that the check box moved on without it, and {0, false} that the
    // spin edit did neither.
    struct Case {
        const char* member;
        int hookCalls;  // with a hook set: how often one Enter runs it
        bool moves;     // with a hook set: whether the focus moves on
    } const cases[] = {
        {"TQELENTER", 1, false},     {"TQELNumEnter", 1, false}, {"TQELComboEnter", 1, false},
        {"TQELDateEdit", 1, false},  {"TQELTimeEdit", 1, false}, {"TQELCalcEdit", 1, false},
        {"TQELTimeEnter", 1, false}, {"TQELSpinEdit", 0, false}, {"TQELCheckBox", 0, true},
        {"TQELMemo", 1, false},      {"TQELRTFMemo", 1, false},  {"TQELComboBox", 1, false},
    };
    for (const Case& c : cases) {
        Control& member = Make(c.member);
        Show(member.widget());
        int calls = 0;
        // The lambda holds a reference to this iteration's counter, so the hook is cleared again
        // before the counter goes out of scope.
        Contract(member).OnReturnHook = [&](Control*) { ++calls; };
        QTest::keyClick(&member.widget(), Qt::Key_Return);
        Pump();
        EXPECT_EQ(calls, c.hookCalls) << c.member;
        EXPECT_EQ(next.hasFocus(), c.moves) << c.member;

        // Without the hook every member but the spin edit moves on.
        Contract(member).OnReturnHook = nullptr;
        // The check box has already given the focus to next in the first half, so it has to get it
        // back before the second Enter.
        member.widget().setFocus();
        QTest::keyClick(&member.widget(), Qt::Key_Return);
        Pump();
        EXPECT_EQ(next.hasFocus(), std::string(c.member) != "TQELSpinEdit") << c.member;
    }
}

TEST_F(EntryFamilyTest, WhichMembersSendNavigationKeysToTheirGrid)
{
    for (const char* name : kMembers) {
        Control& member = Make(name);
        Show(member.widget());
        Contract(member).SetAttachedGrid(&grid);
        // One grid serves the whole loop, so what the previous member sent must not count for this
        // one.
        grid.log.clear();
        QTest::keyClick(&member.widget(), Qt::Key_PageDown);
        Pump();
        const std::string n = name;
        const bool sends =
            n != "TQELSpinEdit" && n != "TQELCheckBox" && n != "TQELMemo" && n != "TQELRTFMemo" &&
            n != "TQELComboBox" && n != "TQELRadioButton";
        // The whole log is compared, so a second message fails as well as a missing one. Page Down
        // arrives as VK_NEXT in wParam; the members listed above must leave the log empty.
        const Log expected = sends ? Log{{UM_GRIDNAVKEY, VK_NEXT, 0}} : Log{};
        EXPECT_EQ(grid.log, expected) << name;
    }
}

TEST_F(EntryFamilyTest, EveryMemberPublishesEachNameOnceAndStartsWithoutLabels)
{
    for (const char* name : kMembers) {
        Control& member = Make(name);
        std::set<std::string> seen;
        // insert returns false in second when the name is already in the set, which is how a
        // duplicate shows up.
        for (const PropertyInfo& p : member.classInfo().properties)
            EXPECT_TRUE(seen.insert(std::string(p.name)).second) << name << " " << p.name;
        // -1 stands for no label. std::get also pins the type, since it throws if the property
        // holds something other than int32_t.
        for (const char* loc : {"ClickPrgLoc", "ChangePrgLoc", "PostPrgLoc"})
            EXPECT_EQ(std::get<int32_t>(GetProperty(member, loc)), -1) << name << " " << loc;
    }
}

TEST_F(EntryFamilyTest, ATimePickerInNestedPanelsPostsItsTrapsToTheForm)
{
    // Two plain widgets lie between picker and form, so the trap has to find the form further up
    // than the direct parent.
    QWidget outer(&form);
    QWidget inner(&outer);
    auto& picker = Make("TQELTimeEdit");
    picker.SetParent(&inner);
    Show(picker.widget());
    Trap(Contract(picker), VK_F1 + 2, kShiftNone, 80);  // F3
    QTest::keyClick(&picker.widget(), Qt::Key_F3);
    Pump();
    EXPECT_EQ(form.log, (Log{{UM_RUNTRAP, 80, 0}}));
    // The panels are locals and die before the fixture's members. Left alone, inner would delete
    // the picker as its child and made would then delete it a second time.
    made.reset();  // before the panels it sits in
}

TEST_F(EntryFamilyTest, EnterOnAKeyDownMemberLooksUpTheTabTrap)
{
    auto& num = Make<TQELNumEnter>("TQELNumEnter");
    Show(num);
    // Return and Tab get different locations so that the log tells which one was looked up: 51 is
    // Tab's, and 50 must not appear. The focus still moves on to next.
    Trap(num, VK_RETURN, kShiftNone, 50);
    Trap(num, VK_TAB, kShiftNone, 51);
    QTest::keyClick(&num, Qt::Key_Return);
    Pump();
    EXPECT_EQ(form.log, (Log{{UM_RUNTRAP, 51, 0}}));
    EXPECT_TRUE(next.hasFocus());
}

TEST_F(EntryFamilyTest, ANumberEditShowsItsValueAndHasNoButtonUntilGivenAWidth)
{
    auto& num = Make<TQELNumEnter>("TQELNumEnter");
    // The focus goes to next so that the number edit starts out unfocused, the state in which it
    // shows its formatted text.
    Show(next);
    EXPECT_FALSE(num.Button().isVisibleTo(&num));
    num.SetButtonWidthNum(18);
    EXPECT_TRUE(num.Button().isVisibleTo(&num));

    // The same value has two texts: 1,234.50 with grouping and two decimals while unfocused, and
    // the bare 1234.5 for editing once focused. That switch must not mark the field as modified.
    num.SetValue(1234.5);
    EXPECT_EQ(num.Text(), "1,234.50");
    num.setFocus();
    Pump();
    EXPECT_EQ(num.Text(), "1234.5");
    EXPECT_FALSE(num.FldModified());
    // With everything selected, the typed keys replace 1234.5 instead of adding to it. Dropping
    // the x leaves -7.25, which becomes the value on leaving.
    num.selectAll();
    QTest::keyClicks(&num, "-7x.25");  // the letter is refused
    EXPECT_TRUE(num.FldModified());
    next.setFocus();
    Pump();
    EXPECT_EQ(num.Value(), -7.25);
    EXPECT_EQ(num.Text(), "-7.25");
}

TEST_F(EntryFamilyTest, AClickThatGivesTheFocusGoesNoFurther)
{
    auto& num = Make<TQELNumEnter>("TQELNumEnter");
    Show(next);
    QTest::mouseClick(&num, Qt::LeftButton, {}, QPoint(3, 3));
    Pump();
    EXPECT_TRUE(num.hasFocus());
    // Counts one message kind because the form may log others. The log is not cleared during the
    // test, so the expected counts run on: 0, 1, 2.
    const auto clicks = [&] {
        int n = 0;
        for (const Posted& p : form.log) n += p.message == UM_CTLLBUTTONDOWN;
        return n;
    };
    EXPECT_EQ(clicks(), 0);
    QTest::mouseClick(&num, Qt::LeftButton, {}, QPoint(3, 3));  // focused: a plain click
    Pump();
    EXPECT_EQ(clicks(), 1);

    next.setFocus();
    // The focus is on next again, as at the first click, yet with this flag the click is reported
    // to the form.
    num.NoFocusOnClick = true;  // as the character screen makes them
    QTest::mouseClick(&num, Qt::LeftButton, {}, QPoint(3, 3));
    Pump();
    EXPECT_EQ(clicks(), 2);
}

TEST_F(EntryFamilyTest, EveryClickOnADateEditClicksOnce)
{
    auto& date = Make<TQELDateEdit>("TQELDateEdit");
    Show(next);
    // Unlike the number edit above, the click that brings the focus counts too. OnClick has run by
    // the time mouseClick returns, so no Pump is needed.
    int clicks = 0;
    date.OnClick = [&](Component*) { ++clicks; };
    QTest::mouseClick(&date, Qt::LeftButton, {}, QPoint(3, 3));  // takes the focus
    EXPECT_TRUE(date.hasFocus());
    EXPECT_EQ(clicks, 1);
    QTest::mouseClick(&date, Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_EQ(clicks, 2);
}

TEST_F(EntryFamilyTest, ACheckBoxTogglesOnSpaceAndHasNoEscRule)
{
    auto& box = Make<TQELCheckBox>("TQELCheckBox");
    Show(box);
    int changes = 0;
    box.OnChange = [&](Component*) { ++changes; };
    // Esc has both a trap and the exit check set up for it, so the test can show which one wins:
    // the trap is posted and ValidUserEsc stays false.
    Trap(box, VK_ESCAPE, kShiftNone, 61);
    box.SetValidCheckOnExit(true);
    QTest::keyClick(&box, Qt::Key_Space);
    EXPECT_TRUE(box.Checked());
    QTest::keyClick(&box, Qt::Key_Space);
    EXPECT_FALSE(box.Checked());
    EXPECT_EQ(changes, 2);
    QTest::keyClick(&box, Qt::Key_Escape);
    Pump();
    EXPECT_EQ(form.log, (Log{{UM_RUNTRAP, 61, 0}}));
    EXPECT_FALSE(box.ValidUserEsc());  // a trapped Esc is only a trap

    next.setFocus();
    box.SetChecked(true);  // from code, without the focus: no change notification
    EXPECT_EQ(changes, 2);
}

TEST_F(EntryFamilyTest, TimeMasksFollowTheTypeAndSpaceSwapsTheMarker)
{
    auto& time = Make<TQELTimeEnter>("TQELTimeEnter");
    Show(time);
    // Elapsed time drops the AM marker and widens the hours from two digits to four, as the two
    // rows of width 7 show. The last mask field is the blank character, so empty positions read as
    // 0.
    struct Case {
        int width;
        bool elapsed;
        const char* mask;
        const char* editText;
    } const cases[] = {
        {5, false, "!99:99;1;0", "00:00"},
        {7, false, "!99:99 \\AM;1;0", "00:00 AM"},
        {7, true, "!9999:99;1;0", "0000:00"},
        {8, false, "!99:99:99;1;0", "00:00:00"},
        {13, false, "!99:99:99.99 \\AM;1;0", "00:00:00.00 AM"},
        {13, true, "!9999:99:99.99;1;0", "0000:00:00.00"},
    };
    for (const Case& c : cases) {
        TQELTimeEnter t(&form);
        // The flag goes first because setting the width rebuilds the mask from it.
        t.SetElapsedTime(c.elapsed);
        t.SetTimeWidth(c.width);
        EXPECT_EQ(t.EditMask(), c.mask) << c.width;
        EXPECT_EQ(t.EditText(), c.editText) << c.width;
    }

    time.SetTimeWidth(7);
    time.setCursorPosition(0);
    QTest::keyClicks(&time, "0930");
    QTest::keyClick(&time, Qt::Key_Space);
    EXPECT_EQ(time.EditText(), "09:30 PM");
    // The marker is literal text inside the mask, so swapping it changes the mask too, while the
    // typed 0930 survives.
    EXPECT_EQ(time.EditMask(), "!99:99 \\PM;1;0");
    QTest::keyClick(&time, Qt::Key_Space);
    EXPECT_EQ(time.EditText(), "09:30 AM");

    // Markers of any length take their place by position.
    time.SetAMString("a.m.");
    time.SetPMString("p.m.");
    // The field stood at AM when the strings changed, so the first Space leads to the new PM text
    // and the second back to the new AM text.
    QTest::keyClick(&time, Qt::Key_Space);
    EXPECT_EQ(time.EditText(), "09:30 p.m.");
    QTest::keyClick(&time, Qt::Key_Space);
    EXPECT_EQ(time.EditText(), "09:30 a.m.");

    // A width without a type keeps the type but still empties and rebuilds.
    time.SetTimeWidth(6);
    // Width 6 leaves the type at tf_7 from width 7, but the typed 09:30 is reset to 00:00.
    EXPECT_EQ(time.TimeFieldType(), TimeType::tf_7);
    EXPECT_EQ(time.EditText(), "00:00 p.m.");

    // Elapsed time drops Space.
    time.SetElapsedTime(true);
    time.SetTimeWidth(0);
    // Sampled after both setters, so the comparison sees nothing but the effect of Space.
    const QString before = time.EditText();
    QTest::keyClick(&time, Qt::Key_Space);
    EXPECT_EQ(time.EditText(), before);
}

// Makes AcceptValue callable from the test, so a calendar's text can be entered without opening
// one.
struct OpenDateEdit : TQELDateEdit {
    using TQELDateEdit::AcceptValue;
    using TQELDateEdit::TQELDateEdit;
};

TEST_F(EntryFamilyTest, DatesRoundTripAndTheCalendarFillsBlanksWithZeros)
{
    // Set before the control is built, because its first mask is derived from them: month first
    // with slashes gives !99/99/9999.
    Locale().dateOrder = 'M';
    Locale().dateSeparator = '/';
    OpenDateEdit date(&form);
    EXPECT_EQ(date.EditMask(), "!99/99/9999;1;0");
    date.SetDate(QDate(2024, 3, 5));
    EXPECT_EQ(date.EditText(), "03/05/2024");
    EXPECT_EQ(date.Date(), QDate(2024, 3, 5));
    date.SetYearDigits(YearDigits::dyTwo);
    date.UpdateDateFormat();
    EXPECT_EQ(date.EditText(), "03/05/24");
    // The two-digit 24 must read back as 2024, so shortening the year loses nothing here.
    EXPECT_EQ(date.Date(), QDate(2024, 3, 5));
    // Fits the mask but names no real day; Date answers with an invalid QDate and does not roll
    // over into March.
    date.SetText("02/30/24");
    EXPECT_FALSE(date.Date().isValid());

    date.SetYearDigits(YearDigits::dyFour);
    date.SetBlanksChar(u'_');  // so that a blank left by the calendar shows
    // maxLength limits how far blanks become zeros. In " 1/ 2/2024" the blanks are at positions 0
    // and 3: a limit of 4 covers both, while 2 covers the first alone and the other shows as _.
    // Text beyond the ten mask positions is dropped, as the last row shows.
    struct Case {
        int maxLength;
        const char* text;
        const char* entered;
    } const cases[] = {
        {10, " 1/ 2/2024", "01/02/2024"},
        {4, " 1/ 2/2024", "01/02/2024"},
        {2, " 1/ 2/2024", "01/_2/2024"},
        {10, "12/ 2/2024 and more", "12/02/2024"},
    };
    for (const Case& c : cases) {
        date.SetMaxLength(c.maxLength);
        date.AcceptValue(c.text);
        EXPECT_EQ(date.EditText(), c.entered) << c.text;
    }
}

}  // namespace
}  // namespace qel::ui
