// The collapsible task bar: its height, its roll driven step by step, the grouped bars,
// item clicks and the item rules.
#include <gtest/gtest.h>

#include <QTest>

#include "controls/base/form.h"
#include "controls/components/xp_bar.h"
#include "platform/component_messages.h"
#include "tests/controls/test_app.h"

namespace qel::ui {
namespace {

// The queue of posted messages is shared by all tests, so it is emptied before and after each one;
// a message left over could otherwise be dispatched to a bar that no longer exists.
struct XPBarTest : ::testing::Test, WithTestApp {
    XPBarTest() { PostedMessages().clear(); }
    ~XPBarTest() override { PostedMessages().clear(); }
    static void AddItems(TQELXPBar& bar, int n)
    {
        for (int i = 0; i < n; ++i) bar.Items().Add().SetCaption(QStringLiteral("item %1").arg(i));
    }
    // Runs a roll to its end without a timer. The state changes with the last step, but the bar
    // hears of the end through a posted message, so the dispatch is needed before
    // AfterCollapsedChange and the grouped bars react.
    static void Roll(TQELXPBar& bar)
    {
        while (bar.RollStep()) { }
        PostedMessages().dispatch();
    }
};

// The open height is 5 top space + 28 header + 10 + 3 * 20 for the items = 103. Collapsed it is 5
// + 28 + 2 = 35.
TEST_F(XPBarTest, ThreeItemsMakeA103PixelBarThatCollapsesTo35)
{
    TQELXPBar bar;
    AddItems(bar, 3);
    EXPECT_EQ(bar.Height(), 103);
    bar.SetCollapsed(true);
    EXPECT_FALSE(bar.Collapsed());  // only once the roll ends
    Roll(bar);
    EXPECT_TRUE(bar.Collapsed());
    EXPECT_EQ(bar.Height(), 35);
    // The item is hidden while the bar is collapsed, so the new height can show only after it
    // opens again, with two visible items.
    bar.Items().Items(1).SetVisible(false);
    bar.SetCollapsed(false);
    Roll(bar);
    EXPECT_EQ(bar.Height(), 5 + 28 + 10 + 2 * 20);
    // Without items the extra 10 is replaced by 2, so this is 0 + 28 + 2 = 30.
    EXPECT_EQ(BarHeight(-3, 28, 0, 20, false, false), 30);  // negative top space counts as 0
}

// One item gives 20 pixels to roll, taken 3 at a time. After six steps 2 are left, and the seventh
// step stops at 0 instead of going to -1.
TEST_F(XPBarTest, ARollTakesSevenStepsAndPostsItsEnd)
{
    TQELXPBar bar;
    AddItems(bar, 1);
    std::vector<std::string> events;
    bar.BeforeCollapsedChange = [&](Component*, bool c) { events.push_back(c ? "before 1" : "before 0"); };
    bar.OnCollapsedChange = [&](Component*, bool c) { events.push_back(c ? "change 1" : "change 0"); };
    bar.AfterCollapsedChange = [&](Component*, bool c) { events.push_back(c ? "after 1" : "after 0"); };
    bar.SetCollapsed(true);
    EXPECT_TRUE(bar.Rolling());
    std::vector<int32_t> offsets;
    // The offset is read before each step. The last step moves the bar and returns false, so its
    // result has to be added after the loop.
    do offsets.push_back(bar.RollOffset());
    while (bar.RollStep());
    offsets.push_back(bar.RollOffset());
    EXPECT_EQ(offsets, (std::vector<int32_t>{20, 17, 14, 11, 8, 5, 2, 0}));
    // The change event comes with the last step and the after event only with the dispatch. The
    // flag passed is the new state in both the before and the change event.
    EXPECT_EQ(events, (std::vector<std::string>{"before 1", "change 1"}));
    PostedMessages().dispatch();
    EXPECT_EQ(events.back(), "after 1");
    EXPECT_FALSE(bar.Rolling());
}

TEST_F(XPBarTest, ExpandingOneGroupedBarCollapsesItsSiblingsAfterItsRoll)
{
    Form form;
    TQELXPBar a(&form), b(&form), c(&form);
    for (TQELXPBar* bar : {&a, &b, &c}) {
        bar->SetParent(&form);
        AddItems(*bar, 2);
    }
    // Two bars are collapsed before grouping, so just one is open when the group forms.
    b.SetCollapsed(true);
    c.SetCollapsed(true);
    Roll(b);
    Roll(c);
    for (TQELXPBar* bar : {&a, &b, &c}) bar->SetGrouped(true);  // a collapses too
    Roll(a);
    ASSERT_TRUE(a.Collapsed());
    b.SetCollapsed(false);
    Roll(b);
    EXPECT_FALSE(b.Collapsed());
    EXPECT_FALSE(a.Rolling());  // nothing to collapse: a and c are collapsed already
    // Opening a does not touch b yet: b starts to collapse when a's roll has ended and its message
    // is dispatched, which Roll(a) includes.
    a.SetCollapsed(false);
    Roll(a);
    EXPECT_TRUE(b.Rolling());   // told by a once a's roll ended
    EXPECT_FALSE(c.Rolling());
    Roll(b);
    EXPECT_TRUE(b.Collapsed());
    // Collapsing b must not open or close its siblings in turn, or the group would never come to
    // rest.
    EXPECT_FALSE(a.Collapsed());
}

// OnCanChange decides before anything else fires. When it allows the click, the bar's OnItemClick
// and the item's own OnClick both run, while the bar's OnClick is kept for clicks on the header.
TEST_F(XPBarTest, AnItemClickRefusedByCanChangeFiresNothing)
{
    Form form;
    TQELXPBar bar(&form);
    bar.SetParent(&form);
    AddItems(bar, 2);
    form.show();
    int itemClicks = 0, barClicks = 0, ownClicks = 0;
    bool allow = false;
    bar.OnCanChange = [&](Component*, TQELXPBarItem*, bool& ok) { ok = allow; };
    bar.OnItemClick = [&](Component*, TQELXPBarItem*) { ++itemClicks; };
    bar.Items().Items(1).OnClick = [&](TQELXPBarItem* sender) {
        EXPECT_EQ(sender, &bar.Items().Items(1));
        ++ownClicks;
    };
    bar.OnClick = [&](Component*) { ++barClicks; };
    // The position comes from the item's rectangle, and ItemAt() needs just the height within the
    // bar.
    const QPoint second(20, bar.ItemRect(1).center().y());
    EXPECT_EQ(bar.ItemAt(second.y()), 1);
    QTest::mouseClick(&bar, Qt::LeftButton, {}, second);
    EXPECT_EQ(itemClicks + ownClicks + barClicks, 0);
    allow = true;
    QTest::mouseClick(&bar, Qt::LeftButton, {}, second);
    EXPECT_EQ(itemClicks, 1);
    EXPECT_EQ(ownClicks, 1);
    EXPECT_EQ(barClicks, 0);
    // The header spans 5 to 33 from the top, so 15 hits it. That click also starts a roll.
    QTest::mouseClick(&bar, Qt::LeftButton, {}, QPoint(20, 15));  // the header
    EXPECT_EQ(barClicks, 1);
    EXPECT_TRUE(bar.Rolling());
}

// A duplicate name is dropped silently and the old one stays. Checking an item unchecks the others
// with the same group index, except in group 0, where items are independent.
TEST_F(XPBarTest, ItemNamesAreUniqueAndGroupsAreExclusive)
{
    TQELXPBar bar;
    AddItems(bar, 4);
    TQELXPBarItems& items = bar.Items();
    items.Items(0).SetName("first");
    items.Items(1).SetName("second");
    items.Items(1).SetName("first");
    EXPECT_EQ(items.Items(1).Name(), "second");
    EXPECT_EQ(items.Items(1).DisplayName(), "item 1 [second]");
    items.Items(0).SetGroupIndex(2);
    items.Items(1).SetGroupIndex(2);
    items.Items(0).SetChecked(true);
    items.Items(2).SetChecked(true);  // group 0
    items.Items(3).SetChecked(true);
    items.Items(1).SetChecked(true);
    EXPECT_FALSE(items.Items(0).Checked());
    EXPECT_TRUE(items.Items(2).Checked());
    EXPECT_TRUE(items.Items(3).Checked());
    // Exclusion also applies on joining: the newcomer keeps its check and item 1 loses it.
    items.Items(3).SetGroupIndex(2);  // a checked item joining the group unchecks the others
    EXPECT_FALSE(items.Items(1).Checked());
}

TEST_F(XPBarTest, AnAltAcceleratorClicksItsItemAndTheRollButtonImagesFollowTheState)
{
    TQELXPBar bar;
    AddItems(bar, 2);
    bar.show();
    bar.Items().Items(1).SetCaption("&Print");
    TQELXPBarItem* clicked = nullptr;
    bar.OnItemClick = [&](Component*, TQELXPBarItem* item) { clicked = item; };
    // The accelerator is the letter after the ampersand, matched without regard to case.
    EXPECT_TRUE(bar.DialogChar(u'p'));
    EXPECT_EQ(clicked, &bar.Items().Items(1));
    struct Case {
        int32_t count;
        bool hot, pressed, expanded;
        int32_t index;
    } const cases[] = {{6, false, false, false, 0}, {6, true, false, true, 3},
                       {6, true, true, false, 4},  {2, true, true, true, 1},
                       {2, true, false, false, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(RollButtonImage(c.count, c.hot, c.pressed, c.expanded), c.index);
}

// The parent font passes on its name and style, while size 8 and the colour stay the bar's own.
// The header takes just the name and remains bold, without the parent's italic.
TEST_F(XPBarTest, AParentFontGivesItsFaceAtTheBarsOwnSizeAndColour)
{
    Form form;
    ui::Font big;
    big.SetName("Liberation Serif");
    big.SetSize(14);
    big.SetStyle(FontStyles{fsItalic});
    big.SetColor(0x0000FF);
    form.SetFont(big);
    TQELXPBar bar(&form);
    bar.SetParent(&form);
    EXPECT_TRUE(bar.ParentFont());
    EXPECT_EQ(bar.GetFont().Name(), "Liberation Serif");
    EXPECT_EQ(bar.GetFont().Size(), 8);
    EXPECT_EQ(bar.GetFont().Style(), FontStyles{fsItalic});
    EXPECT_EQ(bar.GetFont().Color(), 15159552);
    EXPECT_EQ(bar.HeaderFont().Style(), FontStyles{fsBold});
    EXPECT_EQ(bar.HeaderFont().Name(), "Liberation Serif");
    ui::Font header;
    // The header font is copied first, so the size is changed on a separate object and reaches the
    // bar through the setter, which is what ends ParentFont.
    header.Assign(bar.HeaderFont());
    header.SetSize(11);
    bar.SetHeaderFont(header);  // set directly: no longer the parent's
    EXPECT_FALSE(bar.ParentFont());
}

}  // namespace
}  // namespace qel::ui
