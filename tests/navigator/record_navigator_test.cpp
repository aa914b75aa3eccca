// The record navigator: its layout, stored buttons, hints, clicks from every source, the
// button states, focus and keys, the repeat of PRIOR and NEXT, and its link to a grid.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <algorithm>
#include <memory>
#include <QTest>
#include <stdexcept>

#include "controls/base/class_registry.h"
#include "controls/base/form.h"
#include "controls/base/form_text.h"
#include "controls/navigator/nav_button.h"
#include "controls/navigator/record_navigator.h"
#include "tests/controls/test_app.h"
#include "tests/navigator/navigated_grid.h"

namespace qel::ui {
namespace {

// Ten low bits set, 2^10 - 1, one for each button from FIRST to REFRESH.
constexpr TButtonSet kAllButtons = 1023;

// The bases are constructed before the form member, so the application is there before the first
// widget. The form is shown because the mouse, key and focus tests work on real widgets.
struct NavigatorTest : ::testing::Test, WithTestApp {
    NavigatorTest()
    {
        form.resize(400, 200);
        form.show();
    }
    TQELNavigator& Navigator()
    {
        auto* nav = new TQELNavigator(&form);
        nav->SetParent(&form);
        return *nav;
    }
    // Each click as "before n" and "click n".
    void Record(TQELNavigator& nav)
    {
        // Both handlers append to the same log, so comparing it checks the order of the two events
        // as well as their number. The button prints as its number: LAST gives "before 3", then
        // "click 3".
        nav.BeforeAction = [&](Component*, TNavigateBtn b) { log.push_back(QStringLiteral("before %1").arg(b)); };
        nav.OnClick = [&](Component*, TNavigateBtn b) { log.push_back(QStringLiteral("click %1").arg(b)); };
    }
    int Clicks() const
    {
        // Counts only the "click" entries, so the "before" entry that goes with each click does
        // not double the result.
        return static_cast<int>(std::count_if(log.begin(), log.end(),
                                              [](const QString& s) { return s.startsWith("click"); }));
    }
    Form form;
    std::vector<QString> log;
};

// Rectangles come in button order and in the navigator's coordinates. isHidden() tells whether the
// button itself was hidden, whatever the state of its parents.
std::vector<QRect> VisibleRects(const TQELNavigator& nav)
{
    std::vector<QRect> rects;
    for (int n = 0; n < kNavButtonCount; ++n)
        if (!nav.Button(static_cast<TNavigateBtn>(n))->isHidden())
            rects.push_back(nav.Button(static_cast<TNavigateBtn>(n))->geometry());
    return rects;
}

TEST_F(NavigatorTest, TheButtonsFillTheWidthAndItSnapsToThem)
{
    // Without client alignment the width snaps down to equal whole buttons: 250 / 8 gives 31 each
    // and 248 in all, 100 / 3 gives 33 each and 99 in all. A button is never narrower than 20
    // here, so 50 grows to 8 * 20 = 160, and with no visible button at all the width is still 20.
    struct Case {
        TButtonSet visible;
        // With client alignment the width is kept and the remainder is spread over the buttons:
        // 241 = 8 * 30 + 1 widens the fifth, 103 = 5 * 20 + 3 widens the first, third and fifth.
        // The minimum still wins, so 100 becomes 160.
        bool client;
        int width;  // 0: as created
        int expectedWidth;
        std::vector<int> widths;
    } const cases[] = {
        {kDefaultVisibleButtons, false, 0, 240, {30, 30, 30, 30, 30, 30, 30, 30}},
        {kDefaultVisibleButtons, false, 50, 160, {20, 20, 20, 20, 20, 20, 20, 20}},
        {kDefaultVisibleButtons, false, 250, 248, {31, 31, 31, 31, 31, 31, 31, 31}},
        {kDefaultVisibleButtons, true, 241, 241, {30, 30, 30, 30, 31, 30, 30, 30}},
        {kDefaultVisibleButtons, true, 100, 160, {20, 20, 20, 20, 20, 20, 20, 20}},
        {NavBit(nbFirst) | NavBit(nbNext) | NavBit(nbLast), false, 100, 99, {33, 33, 33}},
        {NavBit(nbFirst) | NavBit(nbPrior) | NavBit(nbNext) | NavBit(nbLast) | NavBit(nbDelete),
         true, 103, 103, {21, 20, 21, 20, 21}},
        {0, false, 5, 20, {}},
    };
    for (const Case& c : cases) {
        TQELNavigator& nav = Navigator();
        nav.SetVisibleButtons(c.visible);
        if (c.client) {
            // The form gets its size first, because client alignment takes the navigator's width
            // from it.
            form.resize(c.width, 25);
            nav.SetAlign(Align::alClient);
        } else if (c.width != 0) {
            nav.SetWidth(c.width);
        }
        SCOPED_TRACE(testing::Message() << "visible " << c.visible << " width " << c.width);
        EXPECT_EQ(nav.Width(), c.expectedWidth);
        EXPECT_EQ(nav.Height(), 25);
        const std::vector<QRect> rects = VisibleRects(nav);
        std::vector<int> widths;
        // x runs along the right edges: each button must start exactly where the one before ended,
        // which rules out gaps and overlaps.
        int x = 0;
        for (const QRect& r : rects) {
            widths.push_back(r.width());
            EXPECT_EQ(r.left(), x);
            EXPECT_EQ(r.height(), nav.Height());
            x += r.width();
        }
        EXPECT_EQ(widths, c.widths);
        // With no visible button x stays 0 while the navigator is 20 wide, so the comparison holds
        // only when there are buttons.
        if (!rects.empty()) {
            EXPECT_EQ(x, nav.Width());
        }
        for (int n = 0; n < kNavButtonCount; ++n) {
            const TNavButton* b = nav.Button(static_cast<TNavigateBtn>(n));
            if (b->isHidden()) {
                // Hidden buttons are parked just beyond the right edge, so their place has to
                // follow each change of width.
                EXPECT_EQ(b->x(), nav.Width() + 1);
            }
        }
        // The cases share one form, so each navigator gives up its alignment and is deleted before
        // the next one is made.
        nav.SetAlign(Align::alNone);
        delete &nav;
    }
}

TEST_F(NavigatorTest, ANewNavigatorHasThePublishedDefaults)
{
    TQELNavigator& nav = Navigator();
    EXPECT_EQ(nav.VisibleButtons(), NavBit(nbFirst) | NavBit(nbPrior) | NavBit(nbNext) |
                                        NavBit(nbLast) | NavBit(nbDelete) | NavBit(nbPost) |
                                        NavBit(nbCancel) | NavBit(nbRefresh));
    EXPECT_TRUE(nav.Button(nbInsert)->isHidden());
    EXPECT_TRUE(nav.Button(nbEdit)->isHidden());
    EXPECT_TRUE(nav.ConfirmDelete() && nav.ConfirmSave());
    EXPECT_FALSE(nav.ClearRecOnSave() || nav.Flat() || nav.StdKeyTraps() || nav.AttachGridActive());
    EXPECT_EQ(nav.ConfirmDeleteMsg(), "Are you sure you want to delete this record?");
    EXPECT_EQ(nav.ConfirmSaveMsg(), "Are you sure you want to save this record?");
    // Compared as one vector, so a failure prints all the values together. Delete, save and edit
    // start at 0, the others at -1.
    EXPECT_EQ((std::vector<int32_t>{nav.DelPrgLoc(), nav.SavePrgLoc(), nav.ChangePrgLoc(),
                                    nav.CancelPrgLoc(), nav.RefreshPrgLoc(), nav.EditPrgLoc(),
                                    nav.AfterChgPrgLoc()}),
              (std::vector<int32_t>{0, 0, -1, -1, -1, 0, -1}));
    EXPECT_TRUE(nav.Button(nbPrior)->AutoRepeat() && nav.Button(nbNext)->AutoRepeat());
    EXPECT_FALSE(nav.Button(nbFirst)->AutoRepeat() || nav.Button(nbLast)->AutoRepeat());

    // The flat look reaches hidden buttons too, so one that is shown later matches the rest.
    nav.SetFlat(true);
    for (int n = 0; n < kNavButtonCount; ++n)
        EXPECT_TRUE(nav.Button(static_cast<TNavigateBtn>(n))->autoRaise());
}

TEST_F(NavigatorTest, AStoredFormKeepsItsButtonsAndLaysOutWhenLoaded)
{
    TQELNavigator fresh;
    const QString written = WriteFormProperties(fresh);
    // A property that still has its default value is left out of the written text.
    EXPECT_FALSE(written.contains("VisibleButtons")) << written.toStdString();
    // The space after the name matters: without it the search would also match ConfirmDeleteMsg.
    EXPECT_FALSE(written.contains("ConfirmDelete ")) << written.toStdString();

    // The class has to be registered before it can be created by name.
    RegisterNavigatorClass();
    Component* made = Classes().create("TQELNavigator", &form);
    ASSERT_NE(dynamic_cast<TQELNavigator*>(made), nullptr);
    delete dynamic_cast<TQELNavigator*>(made);

    TQELNavigator& nav = Navigator();
    // Between BeginLoading and Loaded the properties are only stored. Width 241 therefore survives
    // the reading, and Loaded then snaps it with all nine buttons known: 241 / 9 = 26, and 9 * 26
    // = 234.
    nav.BeginLoading();
    const FormReadResult read = ReadFormProperties(
        nav, u"VisibleButtons = [nbFirst, nbPrior, nbNext, nbLast, nbInsert, nbDelete, nbPost, "
             u"nbCancel, nbRefresh]\nWidth = 241\nChangePrgLoc = 12\n");
    ASSERT_TRUE(read) << read.error.toStdString();
    EXPECT_EQ(nav.Width(), 241) << "no layout while loading";
    nav.Loaded();
    EXPECT_FALSE(nav.Button(nbInsert)->isHidden());
    EXPECT_EQ(nav.Width(), 234);  // nine buttons of 26
    EXPECT_EQ(nav.ChangePrgLoc(), 12);
    EXPECT_TRUE(WriteFormProperties(nav).contains("VisibleButtons = [nbFirst, nbPrior, nbNext, "
                                                  "nbLast, nbInsert, nbDelete, nbPost, nbCancel, "
                                                  "nbRefresh]"));
    EXPECT_EQ(nav.ComponentCount(), 0) << "the buttons are no components of a form file";
}

TEST_F(NavigatorTest, HintLinesReplaceTheDefaultsOfTheFirstTenButtons)
{
    TQELNavigator& nav = Navigator();
    const auto& defaults = TQELNavigator::DefaultHints();
    EXPECT_EQ(nav.Hints(), QStringList(defaults.begin(), defaults.end()));
    EXPECT_EQ(nav.Button(nbNext)->toolTip(), "Next record");
    EXPECT_EQ(nav.Button(nbRefresh)->toolTip(), "Refresh data");

    // An empty line keeps the default of its button, here the third, and so do buttons past the
    // end of the list, such as INSERT.
    nav.SetHints({"Go first", "Go back", "", "Go last"});
    EXPECT_EQ(nav.Button(nbFirst)->toolTip(), "Go first");
    EXPECT_EQ(nav.Button(nbNext)->toolTip(), "Next record");
    EXPECT_EQ(nav.Button(nbLast)->toolTip(), "Go last");
    EXPECT_EQ(nav.Button(nbInsert)->toolTip(), "Add record");

    // Two lines more than there are buttons: the first ten become tool tips, the last two reach no
    // button but stay in Hints().
    QStringList twelve;
    for (int i = 1; i <= 12; ++i) twelve << QStringLiteral("H%1").arg(i);
    nav.SetHints(twelve);
    for (int n = 0; n < kNavButtonCount; ++n)
        EXPECT_EQ(nav.Button(static_cast<TNavigateBtn>(n))->toolTip(), QStringLiteral("H%1").arg(n + 1));
    EXPECT_EQ(nav.Hints().size(), 12);
}

TEST_F(NavigatorTest, ClickBtnClicksAsTheMouseDoesExceptAtDesignTime)
{
    TQELNavigator& nav = Navigator();
    Record(nav);
    // Setting this property is itself the click: it runs both events before it returns.
    nav.SetClickBtn(3);
    EXPECT_EQ(log, (std::vector<QString>{"before 3", "click 3"}));
    EXPECT_EQ(nav.ClickBtn(), 3);

    log.clear();
    QTest::mouseClick(nav.Button(nbLast), Qt::LeftButton);
    EXPECT_EQ(log, (std::vector<QString>{"before 3", "click 3"}));

    log.clear();
    EXPECT_TRUE(SetProperty(nav, "ClickBtn", int32_t{0x105}));  // the low byte names DELETE
    EXPECT_EQ(log, (std::vector<QString>{"before 5", "click 5"}));
    // 10 and 0xFF name no button, so they neither click nor replace the stored value. The two log
    // entries and the 5 are left from the step before.
    nav.SetClickBtn(10);
    nav.SetClickBtn(0xFF);
    EXPECT_EQ(log.size(), 2u);
    EXPECT_EQ(nav.ClickBtn(), 5);

    log.clear();
    // A form tag of -1 puts the navigator at design time. No event runs then, yet the button is
    // still recorded: ClickBtn ends as 3, from the mouse click on LAST.
    form.SetTag(-1);
    nav.SetClickBtn(1);
    QTest::mouseClick(nav.Button(nbLast), Qt::LeftButton);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(nav.ClickBtn(), 3);
}

TEST_F(NavigatorTest, StandardKeysClickOnlyVisibleEnabledButtons)
{
    TQELNavigator& nav = Navigator();
    // INSERT and EDIT are hidden by default, and a hidden button ignores its key, so trap 16 could
    // not click EDIT without this.
    nav.SetVisibleButtons(kAllButtons);
    Record(nav);
    // Pairs of key trap and the button it clicks; -1 marks a trap that must click nothing.
    const std::pair<int, int> cases[] = {{3, nbCancel}, {4, nbDelete}, {5, nbFirst}, {6, nbLast},
                                         {7, nbPrior},  {8, nbNext},   {10, nbPost}, {16, nbEdit},
                                         {9, -1},       {1, -1},       {11, -1},     {15, -1}};
    for (const auto& [trap, button] : cases) {
        log.clear();
        nav.StdKeyTrapClick(trap);
        SCOPED_TRACE(trap);
        if (button < 0)
            EXPECT_TRUE(log.empty());
        else
            EXPECT_EQ(log, (std::vector<QString>{QStringLiteral("before %1").arg(button),
                                                 QStringLiteral("click %1").arg(button)}));
    }

    log.clear();
    // Trap 5 clicked FIRST in the loop above. Here it is tried with FIRST hidden, then with FIRST
    // shown but disabled, and neither may reach the log.
    nav.SetVisibleButtons(kAllButtons & ~NavBit(nbFirst));
    nav.StdKeyTrapClick(5);
    nav.SetVisibleButtons(kAllButtons);
    nav.Button(nbFirst)->setEnabled(false);
    nav.StdKeyTrapClick(5);
    EXPECT_TRUE(log.empty());
}

TEST_F(NavigatorTest, ButtonStatesFollowTheRecordState)
{
    TQELNavigator& nav = Navigator();
    auto states = [&] {
        // isEnabledTo(&nav) gives the state of the button on its own, without that of the
        // navigator or the form around it.
        QString s;
        for (int n = 0; n < kNavButtonCount; ++n)
            s += nav.Button(static_cast<TNavigateBtn>(n))->isEnabledTo(&nav) ? '1' : '0';
        return s;
    };
    // In these rows INSERT and EDIT follow their permissions and POST follows changed. DELETE
    // needs its permission and a record, CANCEL a record, REFRESH a record and a change. Without a
    // record PRIOR and NEXT are off but FIRST and LAST stay on, even with atFirst and atLast set:
    // the third row starts with 1001.
    struct Case {
        bool atFirst, atLast, hasRecord, changed, canDelete, canInsert, canEdit;
        const char* enabled;  // FIRST .. REFRESH
    } const cases[] = {
        {true, false, true, false, true, false, true, "0011011010"},
        {false, true, true, true, false, true, false, "1100100111"},
        {true, true, false, true, true, true, true, "1001101100"},
        {false, false, true, false, true, true, true, "1111111010"},
        {false, false, false, false, false, false, false, "1001000000"},
    };
    // One navigator takes all the rows in turn, so each call must also undo what the row before
    // left enabled.
    for (const Case& c : cases) {
        nav.EnableButtonsByState(c.atFirst, c.atLast, c.hasRecord, c.changed, c.canDelete,
                                 c.canInsert, c.canEdit);
        EXPECT_EQ(states(), c.enabled);
    }
    nav.DisableButtons();
    EXPECT_EQ(states(), "0000000000");
}

// Starts with the focus in a line edit, so a test can see whether the navigator takes it.
struct NavigatorFocusTest : NavigatorTest {
    NavigatorFocusTest()
    {
        edit.setGeometry(10, 100, 100, 20);
        edit.show();
        form.activateWindow();
        // Only a widget in the active window gets the focus, so the window must be active before
        // setFocus().
        EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
        edit.setFocus();
    }
    // A child of the form yet a member: it is destroyed before the form of the base class, and so
    // leaves the form's children before the form would delete them.
    QLineEdit edit{&form};
};

TEST_F(NavigatorFocusTest, APressFocusesItsButtonAndArrowsSkipHiddenOnes)
{
    TQELNavigator& nav = Navigator();
    Record(nav);
    // The navigator keeps its own current button apart from the keyboard focus: the click moves
    // the first and leaves the second in the edit.
    QTest::mouseClick(nav.Button(nbLast), Qt::LeftButton);
    EXPECT_TRUE(edit.hasFocus()) << "without a tab stop the focus stays";
    EXPECT_EQ(nav.FocusedButton(), nbLast);

    nav.SetTabStop(true);
    QTest::mousePress(nav.Button(nbPrior), Qt::LeftButton);
    EXPECT_TRUE(nav.hasFocus());
    EXPECT_EQ(nav.FocusedButton(), nbPrior);
    // The focus frame lies 3 pixels inside the button and shifts by one pixel right and down while
    // the button is pressed.
    const QRect inset = nav.Button(nbPrior)->rect().adjusted(3, 3, -3, -3);
    EXPECT_EQ(nav.Button(nbPrior)->FocusRect(), inset.translated(1, 1)) << "pressed";
    QTest::mouseRelease(nav.Button(nbPrior), Qt::LeftButton);
    EXPECT_EQ(nav.Button(nbPrior)->FocusRect(), inset);
    EXPECT_TRUE(nav.Button(nbNext)->FocusRect().isEmpty());

    // INSERT is hidden between LAST and DELETE, so Right steps from 3 to 5 and Left from 5 back to
    // 3.
    const std::pair<Qt::Key, int> moves[] = {{Qt::Key_Right, nbNext}, {Qt::Key_Right, nbLast},
                                             {Qt::Key_Right, nbDelete}, {Qt::Key_Left, nbLast},
                                             {Qt::Key_Left, nbNext}};
    for (const auto& [key, expected] : moves) {
        QTest::keyClick(&nav, key);
        EXPECT_EQ(nav.FocusedButton(), expected);
    }
    log.clear();
    QTest::keyClick(&nav, Qt::Key_Space);
    EXPECT_EQ(log, (std::vector<QString>{"before 2", "click 2"}));
    // The space key respects the disabled state: the log keeps the two entries of the click
    // before.
    nav.Button(nbNext)->setEnabled(false);
    QTest::keyClick(&nav, Qt::Key_Space);
    EXPECT_EQ(log.size(), 2u);

    // From NEXT the first Left reaches PRIOR, and the second finds only the hidden FIRST and
    // stays.
    nav.SetVisibleButtons(kAllButtons & ~NavBit(nbFirst));
    QTest::keyClick(&nav, Qt::Key_Left);
    QTest::keyClick(&nav, Qt::Key_Left);
    EXPECT_EQ(nav.FocusedButton(), nbPrior) << "no visible button below it";
    // More steps than there are buttons, to show that Right stops at the last one and does not
    // wrap round.
    for (int i = 0; i < 12; ++i) QTest::keyClick(&nav, Qt::Key_Right);
    EXPECT_EQ(nav.FocusedButton(), nbRefresh);

    // The frame goes away with the keyboard focus.
    edit.setFocus();
    EXPECT_TRUE(nav.Button(nbRefresh)->FocusRect().isEmpty());
}

TEST_F(NavigatorTest, PriorAndNextRepeatWhileHeldAndFirstNever)
{
    TQELNavigator& nav = Navigator();
    Record(nav);
    TNavButton* next = nav.Button(nbNext);
    QTest::mousePress(next, Qt::LeftButton);
    EXPECT_EQ(Clicks(), 1) << "at once on the press";
    ASSERT_NE(next->RepeatTimer(), nullptr);
    EXPECT_TRUE(next->RepeatTimer()->isActive());
    EXPECT_EQ(next->RepeatTimer()->interval(), kRepeatFirstPause);
    // The tick is called directly, so the test need not wait for the timer. The first tick swaps
    // the longer-named first pause for the steady one; with the click on the press, two ticks make
    // three clicks.
    next->RepeatTick();
    EXPECT_EQ(next->RepeatTimer()->interval(), kRepeatPause);
    next->RepeatTick();
    EXPECT_EQ(Clicks(), 3);
    QTest::mouseRelease(next, Qt::LeftButton);
    EXPECT_FALSE(next->RepeatTimer()->isActive());
    EXPECT_EQ(Clicks(), 3) << "the release adds none";

    log.clear();
    TNavButton* first = nav.Button(nbFirst);
    // A button without repeat clicks on the release, not on the press, and never gets a timer.
    QTest::mousePress(first, Qt::LeftButton);
    EXPECT_EQ(Clicks(), 0);
    EXPECT_EQ(first->RepeatTimer(), nullptr);
    QTest::mouseRelease(first, Qt::LeftButton);
    EXPECT_EQ(log, (std::vector<QString>{"before 0", "click 0"}));
}

TEST_F(NavigatorTest, ARepeatStopsWhenItsClickFailsOrTheButtonIsDisabled)
{
    ScopedDialogs dialogs;
    // The answer is set beforehand because the box opens in the middle of the tick.
    dialogs->answer(IDOK);
    TQELNavigator& nav = Navigator();
    int clicks = 0;
    nav.OnClick = [&](Component*, TNavigateBtn) {
        // The first click comes from the press and succeeds; the second comes from the first tick
        // and fails.
        if (++clicks == 2) throw std::runtime_error("End of file");
    };
    TNavButton* prior = nav.Button(nbPrior);
    QTest::mousePress(prior, Qt::LeftButton);
    // The exception does not leave the tick: it ends as a message box, with a full stop added to
    // its text, and the timer is stopped.
    prior->RepeatTick();
    EXPECT_EQ(clicks, 2);
    EXPECT_FALSE(prior->RepeatTimer()->isActive());
    ASSERT_EQ(dialogs->boxes().size(), 1u);
    EXPECT_EQ(dialogs->boxes()[0].text, "End of file.");
    QTest::mouseRelease(prior, Qt::LeftButton);

    // Starting at 10 keeps the count away from 2, so the handler does not throw again and only the
    // disabled state can stop the repeat.
    clicks = 10;
    QTest::mousePress(prior, Qt::LeftButton);
    EXPECT_EQ(clicks, 11);
    prior->setEnabled(false);
    prior->RepeatTick();
    EXPECT_FALSE(prior->RepeatTimer()->isActive());
    EXPECT_EQ(clicks, 11);
    QTest::mouseRelease(prior, Qt::LeftButton);
}

// The grid passes its file and key on and drives the navigator's enabled state; the
// navigator's texts are the questions the grid asks.
struct NavigatorGridTest : NavigatedGrid, ::testing::Test {
    // Starts with the link off, which disables the attached navigator, so the tests can watch it
    // come on.
    NavigatorGridTest() { nav.SetAttachGridActive(false); }
};

TEST_F(NavigatorGridTest, TheGridsFileAndKeyMakeTheLinkActive)
{
    EXPECT_FALSE(nav.Enabled());
    grid.SetGridFileHandle(3);
    EXPECT_EQ(nav.UseFile(), 3);
    EXPECT_FALSE(nav.AttachGridActive()) << "no key yet";
    // The link needs both a file and a key, so this second value is what turns it on and enables
    // the navigator.
    grid.SetGridFileKeyNum(1);
    EXPECT_EQ(nav.UseKeyNum(), 1);
    EXPECT_TRUE(nav.AttachGridActive());
    EXPECT_TRUE(nav.Enabled());

    grid.StartGrid();
    ASSERT_TRUE(grid.Started());
    // The navigator only reports clicks here; the handler carries them out on the grid.
    nav.OnClick = [&](Component*, TNavigateBtn b) {
        if (b == nbLast) grid.GotoLast();
        if (b == nbDelete) grid.DeleteRowConfirmed();
    };
    nav.SetClickBtn(nbLast);
    // Five rows are shown, so the last page of the 20 records holds numbers 16 to 20, positions
    // 160 to 200.
    EXPECT_EQ(positions(), (std::vector<int32_t>{160, 170, 180, 190, 200}));

    grid.Navigation.AllowDeleteRow = true;
    // With No as the answer, the box shows the navigator's own text and the host must log no
    // delete.
    dialogs->answer(IDNO);
    nav.SetClickBtn(nbDelete);
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0], "Are you sure you want to delete this record?");
    EXPECT_TRUE(std::none_of(host.log.begin(), host.log.end(),
                             [](const std::string& s) { return s.starts_with("delete"); }));

    // Clearing the grid passes zero for file and key on to the navigator, which closes the link
    // again.
    grid.ClearGrid();
    EXPECT_EQ(nav.UseFile(), 0);
    EXPECT_EQ(nav.UseKeyNum(), 0);
    EXPECT_FALSE(nav.AttachGridActive());
    EXPECT_FALSE(nav.Enabled());
}

TEST_F(NavigatorGridTest, WithoutAGridTheLinkDoesNothingAndAFreedNavigatorIsForgotten)
{
    TQELNavigator alone;
    // With no grid attached, switching the link off must not disable the navigator.
    alone.SetAttachGridActive(false);
    EXPECT_TRUE(alone.Enabled());
    alone.SetGridFile(4, 2);
    EXPECT_EQ(alone.UseFile(), 4);
    EXPECT_FALSE(alone.AttachGridActive());

    {
        // Replaces the fixture's navigator in the grid and dies at the end of the block, where it
        // has to clear the grid's pointer to it.
        TQELNavigator other;
        other.SetAttachGrid(&grid);
        grid.Navigator = &other;
    }
    EXPECT_EQ(grid.Navigator, nullptr);
    grid.SetGridFileHandle(3);  // reaches nothing freed

    // A navigator attached elsewhere, or to none, is forgotten by the grid it left.
    TQELDataGrid elsewhere;
    // The cast gives both list entries one type, since nullptr and &elsewhere alone would not
    // deduce a common one.
    for (TQELDataGrid* next : {static_cast<TQELDataGrid*>(nullptr), &elsewhere}) {
        auto moved = std::make_unique<TQELNavigator>();
        moved->SetAttachGrid(&grid);
        grid.Navigator = moved.get();
        // The old grid must drop its pointer at this call, not only when the navigator is
        // destroyed.
        moved->SetAttachGrid(next);
        EXPECT_EQ(grid.Navigator, nullptr);
        // Freed before the grid is used again, so a pointer left in the grid would be followed
        // into freed memory by the next call.
        moved.reset();
        grid.SetGridFileKeyNum(1);  // reaches nothing freed
    }
}

}  // namespace
}  // namespace qel::ui
