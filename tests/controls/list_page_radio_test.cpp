// The bound combo box and radio button, the page control and the list holder.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QLineEdit>

#include "controls/base/class_registry.h"
#include "controls/components/component_classes.h"
#include "controls/components/qel_page_control.h"
#include "controls/components/qel_str_list.h"
#include "controls/entry/qel_combo_box.h"
#include "controls/entry/qel_radio_button.h"
#include "tests/controls/entry_host.h"

namespace qel::ui {
namespace {

using Log = std::vector<Posted>;

// Tests the bound combo box and radio button, the page control and the list holder, both through
// their methods and through their published properties. The controls sit on the form from
// EntryHost, whose log records the messages that reach it. Events and traps are posted and not
// sent, so a test acts, calls Pump to deliver what is waiting, and only then checks the outcome.
class ListPageRadioTest : public ::testing::Test, public EntryHost {
protected:
    // Counts just the trap messages, so other messages in the form's log do not disturb the tests.
    int Traps() const
    {
        int n = 0;
        for (const Posted& p : form.log) n += p.message == UM_RUNTRAP;
        return n;
    }
};

TEST_F(ListPageRadioTest, ItemNumberSelectsOneBasedAndIgnoresWhatItCannotSelect)
{
    TQELComboBox combo(&form);
    combo.SetParent(&form);
    combo.SetItemNumber(1);  // an empty list: nothing
    EXPECT_EQ(combo.ItemNumber(), 0);
    combo.Items().SetText("one\r\ntwo\r\nthree\r\n");
    // The rows run in order on one combo box, so each starts from the selection the last one left.
    // Writing 4 to a list of three keeps the 2 from before, and 99 reads 0 because -5 had just
    // cleared the selection.
    struct Case {
        int32_t write;
        int32_t read;
    } const cases[] = {{2, 2}, {4, 2}, {3, 3}, {0, 0}, {1, 1}, {-5, 0}, {99, 0}};
    for (const Case& c : cases) {
        combo.SetItemNumber(c.write);
        EXPECT_EQ(combo.ItemNumber(), c.read) << c.write;
        EXPECT_EQ(std::get<int32_t>(GetProperty(combo, "itemnumber")), c.read);
    }
}

TEST_F(ListPageRadioTest, AComboBoxMadeWithoutANameIsUnboundWithoutLabels)
{
    // The registry can make a class by name only once it is registered, so this has to come before
    // create.
    RegisterComponentClasses();
    std::unique_ptr<Component> made(Classes().create("TQELComboBox", &form));
    auto& combo = dynamic_cast<TQELComboBox&>(*made);
    EXPECT_EQ(combo.FieldName(), "NONE");
    // -1 stands for no label; 0 would not do as the mark if it could be a real one.
    for (const char* loc : {"DispPrgLoc", "ClickPrgLoc", "ChangePrgLoc", "PrePrgLoc",
                            "PostPrgLoc", "ValidPrgLoc", "DropDownPrgLoc"})
        EXPECT_EQ(std::get<int32_t>(GetProperty(combo, loc)), -1) << loc;
}

TEST_F(ListPageRadioTest, AComboBoxEntryValueIsTheSelectedIndex)
{
    TQELComboBox combo(&form);
    combo.SetParent(&form);
    combo.Items().SetText("a\nb");
    // Selected before Show, so index 0 is the value the entry starts with and does not count as a
    // change.
    combo.SetItemIndex(0);
    Show(combo);
    EXPECT_EQ(combo.EntryValue(), "0");
    EXPECT_FALSE(combo.FldModified());
    // Item numbers start at 1 and the entry value at 0, so this selects index 1 and differs from
    // the starting "0".
    combo.SetItemNumber(2);
    EXPECT_TRUE(combo.FldModified());
}

TEST_F(ListPageRadioTest, DropDownOpensAfterTheEventAndTakesTheFocus)
{
    TQELComboBox combo(&form);
    combo.SetParent(&form);
    combo.Items().SetText("a\nb");
    int dropped = 0;
    combo.OnDropDown = [&](Component*) { ++dropped; };
    // Another widget holds the focus first; otherwise the check on the combo box's focus would
    // prove nothing.
    QLineEdit other(&form);
    other.move(0, 60);
    Show(other);
    SetProperty(combo, "DropDown", true);
    EXPECT_EQ(dropped, 0);  // posted, not sent
    // The focus moves at once, while the event and the opening of the list wait for Pump.
    EXPECT_TRUE(combo.hasFocus());
    Pump();
    EXPECT_EQ(dropped, 1);
    EXPECT_TRUE(combo.DroppedDown());
    combo.SetDropDown(false);
    Pump();
    EXPECT_FALSE(combo.DroppedDown());
}

TEST_F(ListPageRadioTest, AComboBoxCasesWhatIsTypedAndPostsItsTraps)
{
    TQELComboBox combo(&form);
    combo.SetParent(&form);
    SetProperty(combo, "CharCase", int32_t(1));
    Show(combo);
    QTest::keyClicks(&combo, "abC");
    EXPECT_EQ(combo.Text(), "ABC");
    Trap(combo, VK_F1 + 4, kShiftNone, 70);  // F5
    QTest::keyClick(&combo, Qt::Key_F5);
    Pump();
    EXPECT_EQ(Traps(), 1);
}

TEST_F(ListPageRadioTest, ARadioButtonUnchecksOnSpaceAndHasNoTraps)
{
    TQELRadioButton a(&form), b(&form);
    a.SetParent(&form);
    b.SetParent(&form);
    EXPECT_FALSE(a.ReturnIsTab());
    EXPECT_FALSE(FindProperty(a.classInfo(), "KeyTraps"));
    Show(a);
    // The platform may not grant the focus. Both ways lead to an unchecked button below: either
    // the focus checked it and Space cleared it, or it was not checked at all.
    if (a.hasFocus()) {
        EXPECT_TRUE(a.Checked());  // the focus from the keyboard's side checks it
        QTest::keyClick(&a, Qt::Key_Space);
        EXPECT_FALSE(a.Checked());
    }
    QTest::keyClick(&a, Qt::Key_Space);
    EXPECT_TRUE(a.Checked());
    b.SetChecked(true);  // the siblings are exclusive
    EXPECT_FALSE(a.Checked());
    QTest::keyClick(&b, Qt::Key_Space);
    EXPECT_FALSE(b.Checked());

    int helps = 0;
    // Adds one for F1 and nothing for another key, so the Escape that follows does not count.
    b.OnKeyDown = [&](Component*, uint16_t& key, ShiftState) { helps += key == VK_F1; };
    QTest::keyClick(&b, Qt::Key_F1, Qt::AltModifier);
    QTest::keyClick(&b, Qt::Key_Escape);
    Pump();
    EXPECT_EQ(helps, 1);  // Alt+F1 reached the base
    EXPECT_EQ(Traps(), 0);
}

TEST_F(ListPageRadioTest, AClickOnACheckedRadioButtonKeepsItChecked)
{
    TQELRadioButton a(&form), b(&form);
    a.SetParent(&form);
    b.SetParent(&form);
    b.move(0, 40);
    Show(a);
    int clicks = 0;
    a.OnClick = [&](Component*) { ++clicks; };
    QTest::mouseClick(&a, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseClick(&a, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(a.Checked());
    // The second click changes no state but still raises OnClick.
    EXPECT_EQ(clicks, 2);
    QTest::mouseClick(&b, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(b.Checked());
    EXPECT_FALSE(a.Checked());
}

TEST_F(ListPageRadioTest, PageNameSelectsByNameInAnyCase)
{
    TQELPageControl pages(&form);
    pages.SetParent(&form);
    TabSheet first(&form), second(&form);
    first.SetName("General");
    second.SetName("Details");
    first.SetPageControl(&pages);
    second.SetPageControl(&pages);
    int changes = 0;
    pages.OnChange = [&](Component*) { ++changes; };
    // The name comes from the sheet's own Name, and the first sheet added is the current one.
    EXPECT_EQ(pages.PageName(), "General");
    SetProperty(pages, "PageName", QStringLiteral("details"));
    EXPECT_EQ(pages.PageIndex(), 1);
    EXPECT_EQ(std::get<QString>(GetProperty(pages, "PageName")), "Details");
    pages.SetPageName("nowhere");
    EXPECT_EQ(pages.PageIndex(), 1);
    SetProperty(pages, "PageIndex", int32_t(0));
    EXPECT_EQ(pages.PageName(), "General");
    // The two real switches, to Details and back to General. The unknown name raised nothing, and
    // the sheets were added before the handler was set.
    EXPECT_EQ(changes, 2);
    first.SetPageControl(nullptr);
    second.SetPageControl(nullptr);
}

TEST_F(ListPageRadioTest, ATrapPostedAtAPageControlInAPanelReachesTheForm)
{
    QWidget panel(&form);
    {
        TQELPageControl pages(&form);
        pages.SetParent(&panel);
        PostMessageTo(&pages, UM_RUNTRAP, 42, 7);
        Pump();
        // The page control's parent is a plain widget and not the form, yet the trap arrives
        // there. Its number, 42, is kept, and the second value, 7, arrives as 0.
        EXPECT_EQ(form.log, (Log{{UM_RUNTRAP, 42, 0}}));
    }
}

TEST_F(ListPageRadioTest, AListHolderKeepsItsLinesByProperty)
{
    RegisterComponentClasses();
    std::unique_ptr<Component> made(Classes().create("TQELStrList", &form));
    auto& list = dynamic_cast<TQELStrList&>(*made);
    StringList lines;
    lines.SetText("alpha\r\nbeta\ngamma");
    // An object property takes its value as a Persistent pointer, so the list has to be cast to
    // that base first.
    ASSERT_TRUE(SetProperty(list, "Lines", static_cast<Persistent*>(&lines)));
    EXPECT_EQ(list.Lines().Lines(), (QStringList{"alpha", "beta", "gamma"}));
    // The mixed line ends of the input are gone: each line, the last one too, is written with CR
    // LF, though gamma came without an end.
    EXPECT_EQ(std::get<QString>(GetProperty(list, "Lines.Text")), "alpha\r\nbeta\r\ngamma\r\n");
}

}  // namespace
}  // namespace qel::ui
