// The grid's in-place editors: the text rules as tables, and a list-mode grid on an
// offscreen window edited in place end to end with QTest keys, one editor kind a column.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include "controls/grid/grid_edit_view.h"
#include "platform/message_queue.h"
#include "tests/controls/test_app.h"
#include "tests/grid/grid_harness.h"

namespace qel::ui {
namespace {

// The pairs fix where a capital goes: after a blank, an apostrophe or a hyphen, and after the Mc
// prefix. Roman numerals stay whole capitals, so "iii" gives "III" and not "Iii". The last pair
// shows that letters after the first are lowered and that accented capitals count as letters.
// Empty text stays empty.
TEST(GridEditorText, NameCaseCapitalisesWordsPrefixesAndNumerals)
{
    const std::pair<const char*, const char*> cases[] = {
        {"o'brien-smith jr.", "O'Brien-Smith Jr."},
        {"mcdonald iii", "McDonald III"},
        {"henry iv", "Henry IV"},
        {"louis i", "Louis I"},
        {"anne mcbride", "Anne McBride"},
        {"I", "I"},
        {"", ""},
        {"ÉLAN x", "Élan X"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(NameCase(in), out) << in;
}

TEST(GridEditorText, TheIntegerEditorTakesOneLeadingMinus)
{
    // The first three fields describe the editor before the key: its text, the caret, and how many
    // characters are selected. The selection matters because the key replaces it: a minus typed
    // over all of "-12" is taken, while with nothing selected it would be a second minus. A digit
    // at caret 0 of "-12" is refused because it would land before the sign. Backspace is a control
    // character and passes.
    struct Case {
        const char* text;
        int caret, selected;
        char16_t ch;
        bool takes;
    } cases[] = {
        {"", 0, 0, u'-', true},     {"-", 1, 0, u'1', true},   {"-1", 2, 0, u'2', true},
        {"-12", 3, 0, u'-', false}, {"-12", 0, 0, u'-', false}, {"12", 2, 0, u'-', false},
        {"12", 0, 0, u'-', true},   {"-12", 0, 3, u'-', true}, {"-12", 0, 0, u'5', false},
        {"12", 1, 0, u'x', false},  {"12", 2, 0, u'\b', true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IntegerEditorTakes(c.text, c.caret, c.selected, QChar(c.ch)), c.takes)
            << c.text << " " << c.caret << " " << char(c.ch);
}

TEST(GridEditorText, TheNumberEditorOpensOnTheNumberAlone)
{
    // Currency signs, letters and outer blanks fall away, while thousands commas stay. A negative
    // may be written with a leading minus, a trailing minus or parentheses, and opens with a
    // leading minus in each case, so "(12.50)" gives "-12.50". A bare point gains a zero, and "$",
    // which has no digit, opens empty.
    const std::pair<const char*, const char*> cases[] = {
        {"$12.50", "12.50"}, {"-$5", "-5"},    {".5", "0.5"},     {"  7", "7"},
        {"(12.50)", "-12.50"}, {"-.25", "-0.25"}, {"EUR 3", "3"}, {"", ""}, {"$", ""},
        {"$-5.00", "-5.00"}, {"$5.00-", "-5.00"}, {"1,234.50", "1,234.50"}, {"12.50 CR", "12.50"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(NumberOpeningText(in, u'.'), out) << in;
}

TEST(GridEditorText, SpinPagesStopShortOfTheLimits)
{
    // A page that would pass a limit is not shortened to reach it: 99 + 5 is 104, so the value
    // stays 99, and 3 - 5 is below 0, so it stays 3. Landing exactly on a limit is allowed, as 95
    // + 5 and 5 - 5 show.
    EXPECT_EQ(SpinPageStep(99, 5, 0, 100, true), 99);
    EXPECT_EQ(SpinPageStep(95, 5, 0, 100, true), 100);
    EXPECT_EQ(SpinPageStep(3, 5, 0, 100, false), 3);
    EXPECT_EQ(SpinPageStep(5, 5, 0, 100, false), 0);
}

// Row selection is taken out before editing is added, so the cursor stands on one cell and not on
// a whole row.
constexpr GridOptions kEditing = (kDataGridOptions & ~goRowSelect) | goEditing;

// Columns: NAME text, KIND combo list, QTY spin, DUE date, PRICE number, CODE integer,
// WHEN time.
struct EditedInPlace : WithTestApp, ListHarness, ::testing::Test {
    // Members go before the bases, so this window and its child view are destroyed while the grid
    // in ListHarness still exists. WithTestApp is the first base and is therefore set up before
    // this widget, as Qt needs an application object before any QWidget.
    QWidget window;
    // A child of the window, which deletes it; the fixture must not.
    StringGrid* view = nullptr;
    // The guarded pointer turns null when the object is deleted elsewhere, and deleting null in
    // the destructor then does nothing.
    QPointer<GridEditingView> editing;  // the grid's
    std::vector<std::pair<int, QString>> posted;  // column, text of each Post event

    // The order matters: arrays and columns first, then the options, the view and the join, and
    // only then the start and the focus. Starting the grid with the view unfocused makes the later
    // setFocus a real entry into a running grid.
    EditedInPlace()
    {
        // Three elements in each array become data rows 1 to 3 under the title row 0, so cell(0,
        // 1) is "ann" and cell(1, 3) is "Z". Several tests depend on the odd values: Z is not
        // among the combo's items, and x in QTY is no integer.
        host.addArray("NAME", {"ann", "bob", "cy"});
        host.addArray("KIND", {"B", "A", "Z"});
        host.addArray("QTY", {"99", "x", "1"});
        host.addArray("DUE", {"", "", ""});
        host.addArray("PRICE", {".5", "$12.50", "-$5"});
        host.addArray("CODE", {"1", "2", "3"});
        host.addArray("WHEN", {"10:30", "", "07:05"});
        grid.SetColCount(7);
        const TEditorType kinds[] = {TEditorType::edDefault, TEditorType::edComboList,
                                     TEditorType::edSpinEdit, TEditorType::edDateEdit,
                                     TEditorType::edNumeric, TEditorType::edInteger,
                                     TEditorType::edTimeEdit};
        const char* names[] = {"NAME", "KIND", "QTY", "DUE", "PRICE", "CODE", "WHEN"};
        for (int c = 0; c < 7; ++c) {
            TQELDGItem& column = *grid.Columns.GetItem(c);
            column.SetFieldName(names[c]);
            column.SetEditor(kinds[c]);
            // -1 means no label is bound, so the cell events run no label on the host and reach
            // just the handlers set in the tests.
            column.PrePrgLoc = column.PostPrgLoc = column.ClickPrgLoc = -1;
            // The column number is captured by value, since each handler runs long after the loop
            // variable has moved on.
            column.OnCellPost = [this, c](CellEvent& e) { posted.emplace_back(c, e.text); };
        }
        grid.Columns.GetItem(1)->Edit().ComboItems = {"A", "B", "C"};
        grid.Columns.GetItem(2)->Edit().SpinMax = 100;
        grid.Columns.GetItem(2)->Edit().SpinStep = 5;
        // The field's width drives what the editor shows: ten places hold a date with a four-digit
        // year, and the five given to WHEN below hold a time such as 10:30.
        grid.Columns.GetItem(3)->FieldRecord.desc.dispLen = 10;
        grid.Columns.GetItem(6)->FieldRecord.desc.dispLen = 5;
        grid.SetOptions(kEditing);
        view = new StringGrid(grid.Grid(), &window);
        // Five rows of 19 pixels, the frame on both sides and 5 spare pixels. The title and the
        // three data rows take 76 of them, so every cell the tests click lies inside the viewport.
        view->resize(560, 5 * 19 + 2 * view->frameWidth() + 5);
        window.resize(600, 200);
        window.show();
        window.activateWindow();
        // The ASSERT macros return from the function they stand in, which a constructor does not
        // allow, so a failure is recorded here and the setup goes on.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        // The view must not already hold the focus, or the setFocus below would change nothing and
        // the grid would not be entered.
        view->clearFocus();
        editing = new GridEditingView(grid, *view);
        // All three elements are active. A row count of 0 makes startOn leave the viewport alone,
        // so the size given to the view above stands.
        startOn("NAME", 3, 3, 0);
        EXPECT_TRUE(grid.Started());
        view->setFocus();
        QApplication::processEvents();
    }
    ~EditedInPlace() override
    {
        // The join goes first, while both the grid and the view it connects are still whole.
        delete editing.data();
        // Messages still waiting are addressed to this grid, which the base destructor is about to
        // destroy; the queue must not carry them into the next test.
        PostedMessages().clear();
    }
    QString cell(int col, int row) const { return grid.Grid().Cell(col, row); }
    // A failed ASSERT returns from this helper alone. The test that called it is marked as failed
    // but carries on with its next line.
    void at(int col, int row) { ASSERT_TRUE(grid.Grid().MoveTo(col, row)); }
    QWidget* focused() const { return QApplication::focusWidget(); }
};

// The join of a grid to its view goes with the grid when a closing form frees the view and
// then the grid; under the sanitizers a join left behind, or one that takes the view being
// freed for a whole view, is a fault.
TEST(GridEditingJoin, GoesWithItsGrid)
{
    TestApp();
    ScopedDialogs dialogs;
    QWidget window;
    QLineEdit other(&window);
    // The grid and the view are made on the heap so that the test can choose the order in which
    // they die.
    auto* grid = new TQELDataGrid;
    auto* view = new StringGrid(grid->Grid(), &window);
    const QPointer<GridEditingView> editing = new GridEditingView(*grid, *view);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // The view holds the focus when it is deleted, so the focus has to leave a widget that is
    // already being destroyed.
    view->setFocus();
    delete view;
    ASSERT_FALSE(editing.isNull()) << "the join may outlive its view";
    // The focus moves once more while the join exists without its view. It must cope with that
    // until the grid is deleted and takes it along.
    other.setFocus();
    delete grid;
    EXPECT_TRUE(editing.isNull());
    // The focus moving inside the window reaches no freed grid.
    window.setFocus();
    other.setFocus();
}

TEST_F(EditedInPlace, TypingOpensTheTextEditorAndEnterWritesTheCell)
{
    ASSERT_TRUE(grid.Entered());
    // The first key goes to the view and opens the editor, which takes the focus. Later keys must
    // therefore go to focused(), which is looked up anew at each call; keys sent on to the view
    // would miss the editor.
    QTest::keyClick(view, 'd');
    QTest::keyClicks(focused(), "ee");
    ASSERT_TRUE(grid.Grid().EditorShowing());
    EXPECT_EQ(focused(), &editing->Editors().TextEditor());
    EXPECT_EQ(editing->Editors().TextEditor().text(), "dee") << "the first key replaces the text";
    QTest::keyClick(focused(), Qt::Key_Return);
    EXPECT_EQ(cell(0, 1), "dee");
    EXPECT_FALSE(grid.Grid().EditorShowing());
    EXPECT_EQ(focused(), view);

    // This is switched on only now, so the Enter above left the cursor in its cell and the checks
    // could read row 1 there.
    grid.Navigation.AdvanceOnEnter = true;
    QTest::keyClicks(view, "x");
    QTest::keyClick(focused(), Qt::Key_Escape);
    EXPECT_EQ(cell(0, 1), "dee") << "Esc undoes the typing";
    // Down works through a posted message, so the row changes only when the queue is dispatched.
    // Neither Enter nor Esc has left the cell so far, which is why the list holds a single Post
    // event.
    QTest::keyClick(view, Qt::Key_Down);
    PostedMessages().dispatch();
    EXPECT_EQ(grid.Grid().Row(), 2);
    EXPECT_EQ(posted, (std::vector<std::pair<int, QString>>{{0, "dee"}}))
        << "leaving the row posts the cell once";
}

TEST_F(EditedInPlace, EnterInACellReachedByKeysPostsWhatWasTypedThere)
{
    grid.Navigation.AdvanceOnEnter = true;
    // Leaving row 1 untouched still posts its cell, which accounts for the "ann" ahead of "z" in
    // the expected list.
    QTest::keyClick(view, Qt::Key_Down);
    PostedMessages().dispatch();
    ASSERT_EQ(grid.Grid().Row(), 2);
    QTest::keyClick(view, 'z');
    QTest::keyClick(focused(), Qt::Key_Return);
    PostedMessages().dispatch();
    EXPECT_EQ(grid.Grid().Col(), 1) << "Enter moved on";
    EXPECT_EQ(posted, (std::vector<std::pair<int, QString>>{{0, "ann"}, {0, "z"}}))
        << "the Post event of the cell left reads what was typed";
    EXPECT_EQ(cell(0, 2), "z");
    EXPECT_EQ(cell(0, 1), "ann") << "the cell the grid was entered on is untouched";

    // The rectangle is in viewport coordinates, so the click is sent to the viewport and not to
    // the view. The point lies 3 pixels in from the left and halfway down the cell.
    const CellRect rect = grid.Grid().CellRectOf(0, 3);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                      QPoint(rect.left + 3, rect.top + rect.height / 2));
    ASSERT_EQ(grid.Grid().Row(), 3);
    EXPECT_EQ(cell(0, 2), "z") << "a click copies the new cell over none";
    EXPECT_EQ(cell(0, 3), "cy");
}

TEST_F(EditedInPlace, TheTextEditorMasksPasswordsAndWalksOutAtItsEnds)
{
    // Password and plain columns share one text editor object, so each opening has to set the echo
    // mode afresh. The second half of the test changes the column back and expects Normal again.
    grid.Columns.GetItem(0)->SetEditor(TEditorType::edPassword);
    QTest::keyClick(view, Qt::Key_F2);
    GridTextEditor& text = editing->Editors().TextEditor();
    ASSERT_TRUE(text.isVisible());
    EXPECT_EQ(text.PasswordChar(), grid.PasswordChar());
    EXPECT_EQ(text.echoMode(), QLineEdit::Password);

    grid.Navigation.CursorWalkEditor = true;
    // The caret is put at the end with nothing selected. With a selection, Right would only drop
    // it and stay in the text.
    text.end(false);
    QTest::keyClick(&text, Qt::Key_Right);
    EXPECT_EQ(grid.Grid().Col(), 1) << "Right at the end walks to the next cell";
    EXPECT_FALSE(grid.Grid().EditorShowing());

    at(0, 1);
    grid.Columns.GetItem(0)->SetEditor(TEditorType::edDefault);
    QTest::keyClick(view, Qt::Key_F2);
    EXPECT_EQ(text.echoMode(), QLineEdit::Normal);
    // Right above moved the cursor at once, but Down is handed to the grid as a message and needs
    // the dispatch before the row is checked.
    QTest::keyClick(&text, Qt::Key_Down);
    PostedMessages().dispatch();
    EXPECT_EQ(grid.Grid().Row(), 2) << "Down reaches the grid";
    EXPECT_EQ(focused(), view);
}

TEST_F(EditedInPlace, AFilledMaskAdvancesByItself)
{
    // The mask has three letter places. After "a" and "b" one is still open and the editor stays;
    // "c" fills the last, which writes the cell and moves to column 1 with no Enter pressed.
    grid.Columns.GetItem(0)->Edit().EditMask = "LLL;1;_";
    grid.Navigation.AdvanceAuto = true;
    grid.Navigation.AdvanceOnEnter = true;
    QTest::keyClick(view, 'a');
    QTest::keyClicks(focused(), "b");
    EXPECT_TRUE(grid.Grid().EditorShowing());
    QTest::keyClicks(focused(), "c");
    EXPECT_EQ(cell(0, 1), "abc");
    EXPECT_EQ(grid.Grid().Col(), 1);
}

TEST_F(EditedInPlace, TheIntegerEditorFiltersWhatIsTyped)
{
    at(5, 1);
    // The minus replaces the cell's "1". Of the keys that follow, the second minus and the x are
    // refused and the digits go in, so the text grows from "-" through "-1" and "-12" to "-123".
    QTest::keyClick(view, '-');
    QTest::keyClicks(focused(), "1-2x3");
    EXPECT_EQ(editing->Editors().TextEditor().text(), "-123");
    QTest::keyClick(focused(), Qt::Key_Return);
    EXPECT_EQ(cell(5, 1), "-123");
}

TEST_F(EditedInPlace, AComboListOpensOnTheCellsItemOrTheFirst)
{
    at(1, 1);
    QTest::keyClick(view, Qt::Key_F2);
    ComboBox& combo = editing->Editors().Combo();
    ASSERT_EQ(editing->Editors().OpenControl(), &combo);
    EXPECT_EQ(combo.Text(), "B");
    QTest::keyClick(&combo, Qt::Key_Down);
    EXPECT_EQ(combo.Text(), "C");
    QTest::keyClick(&combo, Qt::Key_Return);
    EXPECT_EQ(cell(1, 1), "C");
    EXPECT_EQ(editing->Editors().OpenControl(), nullptr);

    // With no matching item the list falls back to its first. Leaving with Right commits that
    // choice, so Z becomes A although nothing was picked; Esc would have kept Z.
    at(1, 3);
    QTest::keyClick(view, Qt::Key_F2);
    EXPECT_EQ(combo.Text(), "A") << "Z is not an item";
    QTest::keyClick(&combo, Qt::Key_Right);
    EXPECT_EQ(grid.Grid().Col(), 2) << "Right goes on to the grid";
    EXPECT_EQ(cell(1, 3), "A");
}

TEST_F(EditedInPlace, TheEditButtonRunsTheClickEventAndAComboTellsItsChoice)
{
    TQELDGItem& name = *grid.Columns.GetItem(0);
    name.SetEditor(TEditorType::edEditBtn);
    // The handler's text goes back into the open editor. The cell takes it only when Enter closes
    // the editor.
    name.OnCellClick = [](CellEvent& e) {
        EXPECT_EQ(e.kind, ceCellClick);
        e.text = "looked up";
    };
    QTest::keyClick(view, Qt::Key_F2);
    ComboEdit& button = editing->Editors().EditButton();
    ASSERT_EQ(editing->Editors().OpenControl(), &button);
    EXPECT_EQ(button.Text(), "ann");
    button.ButtonClick();
    EXPECT_EQ(button.Text(), "looked up");
    QTest::keyClick(&button, Qt::Key_Return);
    EXPECT_EQ(cell(0, 1), "looked up");

    std::vector<std::pair<int, QString>> changes;
    editing->Editors().OnComboChange = [&](int, int, int index, const QString& text) {
        changes.emplace_back(index, text);
    };
    // The cell holds A, item 0, so Down picks B, item 1. Only the last report is compared, so one
    // made while the list opens would not matter.
    at(1, 2);
    QTest::keyClick(view, Qt::Key_F2);
    QTest::keyClick(&editing->Editors().Combo(), Qt::Key_Down);
    ASSERT_FALSE(changes.empty());
    EXPECT_EQ(changes.back(), std::make_pair(1, QString("B")));
}

TEST_F(EditedInPlace, AClickOpensAnEditComboWithItsCaretUnderTheMouse)
{
    grid.Columns.GetItem(1)->SetEditor(TEditorType::edComboEdit);
    // One long item fills enough of the cell for the two clicks, 3 pixels in from either side, to
    // fall on different characters. How many characters lie under the second depends on the font,
    // so it is only checked to be past the start.
    grid.Columns.GetItem(1)->Edit().ComboItems = {"AAAAAAAA"};
    grid.MouseActions.DirectEdit = true;
    grid.MouseActions.CaretPositioning = true;
    grid.Grid().SetCell(1, 2, "AAAAAAAA");
    const CellRect rect = grid.Grid().CellRectOf(1, 2);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                      QPoint(rect.left + 3, rect.top + rect.height / 2));
    ComboBox& combo = editing->Editors().Combo();
    ASSERT_EQ(editing->Editors().OpenControl(), &combo) << "DirectEdit opens it at once";
    // A combo that is not editable has no line edit, so the pointer is checked before it is used.
    ASSERT_TRUE(combo.lineEdit());
    EXPECT_EQ(combo.lineEdit()->cursorPosition(), 0);
    QTest::keyClick(&combo, Qt::Key_Escape);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                      QPoint(rect.left + rect.width - 3, rect.top + rect.height / 2));
    ASSERT_EQ(editing->Editors().OpenControl(), &combo);
    EXPECT_GT(combo.lineEdit()->cursorPosition(), 0);
}

TEST_F(EditedInPlace, TheSpinStepsByPagesAndItsEnds)
{
    at(2, 1);
    int clicks = 0;
    bool lastUp = false;
    editing->Editors().OnSpinClick = [&](int, int, int, bool up) {
        ++clicks;
        lastUp = up;
    };
    QTest::keyClick(view, Qt::Key_F2);
    SpinEdit& spin = editing->Editors().Spin();
    ASSERT_EQ(editing->Editors().OpenControl(), &spin);
    // The cell holds 99 with a step of 5 and a maximum of 100, so the page up is refused. It still
    // counts as a click: this key, End and Home make the three expected below. End goes to the
    // lowest value and Home to the highest.
    QTest::keyClick(&spin, Qt::Key_PageUp);
    EXPECT_EQ(spin.Value(), 99) << "a step past 100 is not taken";
    QTest::keyClick(&spin, Qt::Key_End);
    EXPECT_EQ(spin.Value(), 0);
    EXPECT_FALSE(lastUp);
    QTest::keyClick(&spin, Qt::Key_Home);
    EXPECT_EQ(spin.Value(), 100);
    EXPECT_TRUE(lastUp);
    EXPECT_EQ(clicks, 3);
    QTest::keyClick(&spin, Qt::Key_Return);
    EXPECT_EQ(cell(2, 1), "100");

    ScopedDialogs boxes;
    // The answer must be queued before F2, because the message box is asked while the editor is
    // being opened.
    boxes->answer(IDOK);
    at(2, 2);
    QTest::keyClick(view, Qt::Key_F2);
    EXPECT_EQ(editing->Editors().OpenControl(), nullptr) << "x is no integer";
    ASSERT_FALSE(boxes->records().empty());
    EXPECT_NE(boxes->records().back().box.text.find("Cell does not contain integer value"),
              std::string::npos);
}

TEST_F(EditedInPlace, EscInTheDateEditorLeavesAnEmptyCellEmpty)
{
    at(3, 1);
    QTest::keyClick(view, Qt::Key_F2);
    DateEdit& date = editing->Editors().Date();
    ASSERT_EQ(editing->Editors().OpenControl(), &date);
    QTest::keyClick(&date, Qt::Key_Escape);
    EXPECT_EQ(cell(3, 1), "");
    EXPECT_EQ(editing->Editors().OpenControl(), nullptr);
    // The focus comes back to the view by a posted message, so it is checked only after the
    // dispatch.
    PostedMessages().dispatch();
    EXPECT_EQ(focused(), view) << "4033 gives the grid the focus";

    at(3, 2);
    QTest::keyClick(view, Qt::Key_F2);
    date.SetDate(QDate(2026, 12, 19));
    QTest::keyClick(&date, Qt::Key_Return);
    // The cell is compared with the editor's own text, so the test does not depend on the order or
    // the separators of the date format.
    EXPECT_EQ(cell(3, 2), date.EditText());
    EXPECT_TRUE(cell(3, 2).contains("2026")) << "a ten-wide field edits four-digit years";
}

TEST_F(EditedInPlace, TheNumberEditorKeepsALeadingPoint)
{
    // Row and value for the three PRICE cells: ".5", "$12.50" and "-$5". The editor works with the
    // number, while Esc must leave the cell's own spelling, so ".5" does not turn into "0.5".
    const std::pair<int, double> opened[] = {{1, 0.5}, {2, 12.5}, {3, -5}};
    NumberEdit& number = editing->Editors().Number();
    for (const auto& [row, value] : opened) {
        at(4, row);
        QTest::keyClick(view, Qt::Key_F2);
        ASSERT_EQ(editing->Editors().OpenControl(), &number);
        EXPECT_DOUBLE_EQ(number.Value(), value) << row;
        QTest::keyClick(&number, Qt::Key_Escape);
        EXPECT_EQ(editing->Editors().OpenControl(), nullptr);
    }
    EXPECT_EQ(cell(4, 1), ".5") << "Esc wrote nothing";
}

TEST_F(EditedInPlace, EscInAnyEditorLeavesTheCellAsItWas)
{
    // Empty text and 150, which is above the maximum of 100, both open the spin editor, unlike the
    // x that stood here before. The editor may have to show another value than the cell holds, and
    // Esc must not write that value back.
    grid.Grid().SetCell(2, 3, "");
    grid.Grid().SetCell(2, 2, "150");
    grid.Grid().SetCell(6, 2, "later");
    // Column, row: an empty spin cell, one past the spin's maximum, a list cell that is no
    // item, a time cell that does not fit the mask.
    const std::pair<int, int> cells[] = {{2, 3}, {2, 2}, {1, 3}, {6, 2}};
    for (const auto& [col, row] : cells) {
        SCOPED_TRACE(testing::Message() << col << "," << row);
        // Read before the cursor moves, so that a change made on entering the cell would be
        // noticed as well as one made by the editor.
        const QString before = cell(col, row);
        at(col, row);
        QTest::keyClick(view, Qt::Key_F2);
        QWidget* open = editing->Editors().OpenControl();
        ASSERT_NE(open, nullptr);
        QTest::keyClick(open, Qt::Key_Escape);
        EXPECT_EQ(editing->Editors().OpenControl(), nullptr);
        EXPECT_EQ(cell(col, row), before);
    }
}

TEST_F(EditedInPlace, EscAfterAPasteTakesThePasteBack)
{
    QTest::keyClick(view, Qt::Key_F2);
    GridTextEditor& text = editing->Editors().TextEditor();
    ASSERT_TRUE(text.isVisible());
    // With everything selected the paste replaces "ann" whole. Esc has to bring back the text from
    // before the paste, not just undo typed keys.
    text.selectAll();
    text.PasteText("zoe");
    QTest::keyClick(&text, Qt::Key_Escape);
    EXPECT_FALSE(grid.Grid().EditorShowing());
    EXPECT_EQ(cell(0, 1), "ann");
}

TEST_F(EditedInPlace, TheTimeEditorTakesTheColumnsMask)
{
    at(6, 1);
    QTest::keyClick(view, Qt::Key_F2);
    TQELTimeEnter& time = editing->Editors().Time();
    ASSERT_EQ(editing->Editors().OpenControl(), &time);
    EXPECT_EQ(time.EditText(), "10:30");
    EXPECT_EQ(grid.Columns.GetItem(6)->Settings().EditMask, time.EditMask())
        << "the mask goes back into the column";
    // The same text is set twice: Esc drops it and the cell keeps 10:30, then Enter writes it.
    time.SetEditText("11:45");
    QTest::keyClick(&time, Qt::Key_Escape);
    EXPECT_EQ(cell(6, 1), "10:30");
    QTest::keyClick(view, Qt::Key_F2);
    time.SetEditText("11:45");
    QTest::keyClick(&time, Qt::Key_Return);
    EXPECT_EQ(cell(6, 1), "11:45");
}

TEST_F(EditedInPlace, ATimeCellsPreEventFindsTheTimeEditorSetUp)
{
    TQELDGItem& when = *grid.Columns.GetItem(6);
    ASSERT_TRUE(when.Settings().EditMask.isEmpty());
    TQELTimeEnter& time = editing->Editors().Time();
    QString mask, shown;
    // The handler runs inside the move made by at(6, 1) and copies what it finds at that moment.
    // The column had no mask before, so a mask seen here was put there by setting up the editor
    // ahead of the event.
    when.OnCellPre = [&](CellEvent&) {
        mask = when.Settings().EditMask;
        shown = time.EditText();
    };
    at(6, 1);
    EXPECT_FALSE(mask.isEmpty());
    EXPECT_EQ(mask, time.EditMask());
    EXPECT_EQ(shown, "10:30");
    EXPECT_EQ(editing->Editors().OpenControl(), nullptr) << "set up, not opened";
}

TEST_F(EditedInPlace, AKeyTrapCommitsTheCellAndPostsToTheGrid)
{
    TQELDGItem& name = *grid.Columns.GetItem(0);
    name.HasTraps = true;
    // 77 is the label that the host is later seen to run.
    name.KeyTrapTable[5] = {77, kKeyTrapSet};  // F5
    name.Edit().KeyTrapHint = "F5 looks it up";
    QTest::keyClick(view, 'z');
    ASSERT_TRUE(grid.Grid().EditorShowing());
    ScopedDialogs boxes;
    boxes->answer(IDOK);
    QTest::keyClick(focused(), Qt::Key_F1, Qt::AltModifier);
    ASSERT_EQ(boxes->records().size(), 1u);
    EXPECT_EQ(boxes->records().back().box.caption, "Current Key Trap Hints");
    // The order is what counts: the cell is committed and posted and the editor closed at once,
    // while the label waits in the queue until the dispatch. The label therefore finds the new
    // text in the cell.
    QTest::keyClick(focused(), Qt::Key_F5);
    EXPECT_EQ(posted, (std::vector<std::pair<int, QString>>{{0, "z"}})) << "committed first";
    EXPECT_FALSE(grid.Grid().EditorShowing());
    PostedMessages().dispatch();
    EXPECT_EQ(host.ran, (std::vector<int32_t>{77})) << "the trap runs from the grid's message";

    // The trap table and the hint text are still filled in, so the flag alone decides whether
    // Alt+F1 shows the box.
    name.HasTraps = false;
    QTest::keyClick(view, 'y');
    QTest::keyClick(focused(), Qt::Key_F1, Qt::AltModifier);
    EXPECT_EQ(boxes->records().size(), 1u) << "no traps, no hint box";
}

TEST_F(EditedInPlace, PastingTakesTheColumnsCase)
{
    QTest::keyClick(view, Qt::Key_F2);
    GridTextEditor& text = editing->Editors().TextEditor();
    ASSERT_TRUE(text.isVisible());
    text.selectAll();
    text.PasteText("o'brien-smith jr.");
    EXPECT_EQ(text.text(), "O'Brien-Smith Jr.");
    // The case rule applies to the whole text and not just to the pasted part: pasting "a " in
    // front also turns the old name into capitals.
    grid.Columns.GetItem(0)->Edit().CharCase = TEditCase::ecUpperCase;
    text.setCursorPosition(0);
    text.PasteText("a ");
    EXPECT_EQ(text.text(), "A O'BRIEN-SMITH JR.");

    QTest::keyClick(&text, Qt::Key_Escape);
    at(5, 1);
    QTest::keyClick(view, Qt::Key_F2);
    text.selectAll();
    // The paste is refused as a whole. The leading "12" is not kept, and the selected "1" is not
    // removed.
    text.PasteText("12x");
    EXPECT_EQ(text.text(), "1") << "an integer cell refuses what is no integer";
}

TEST_F(EditedInPlace, FocusLeavingAnEditorClosesItOnceIntoItsCell)
{
    QLineEdit other(&window);
    other.show();
    at(1, 2);
    QTest::keyClick(view, Qt::Key_F2);
    ComboBox& combo = editing->Editors().Combo();
    combo.SetItemIndex(2);
    // The new focus is in the same window, which counts as leaving the grid: the editor closes and
    // writes item 2, C, with no Enter pressed.
    other.setFocus();
    QApplication::processEvents();
    EXPECT_EQ(cell(1, 2), "C");
    EXPECT_EQ(editing->Editors().OpenControl(), nullptr);
    EXPECT_FALSE(grid.Entered()) << "the focus left the grid";
    view->setFocus();
    QApplication::processEvents();
    EXPECT_TRUE(grid.Entered());
}

TEST_F(EditedInPlace, ClosingAnEditorKeepsTheFocusInTheGrid)
{
    // A control after the grid: hiding a focused editor must not hand the focus to it.
    QLineEdit other(&window);
    other.show();
    int exits = 0, enters = 0;
    // The handlers are set after the fixture has entered the grid, so the counts start clean.
    // Opening and closing three editors, by Enter twice and by Esc once, must not look like
    // leaving the grid or coming back.
    grid.OnExit = [&] { ++exits; };
    grid.OnEnter = [&] { ++enters; };
    at(4, 1);
    QTest::keyClick(view, Qt::Key_F2);
    ASSERT_EQ(editing->Editors().OpenControl(), &editing->Editors().Number());
    QTest::keyClick(focused(), Qt::Key_Return);
    at(0, 1);
    QTest::keyClick(view, 'q');
    QTest::keyClick(focused(), Qt::Key_Return);
    at(3, 1);
    QTest::keyClick(view, Qt::Key_F2);
    QTest::keyClick(focused(), Qt::Key_Escape);
    PostedMessages().dispatch();
    QApplication::processEvents();
    EXPECT_EQ(focused(), view);
    EXPECT_EQ(exits, 0);
    EXPECT_EQ(enters, 0);
    EXPECT_TRUE(grid.Entered());
}

TEST_F(EditedInPlace, ABoxInAnotherWindowLeavesTheEditorOpen)
{
    at(1, 2);
    QTest::keyClick(view, Qt::Key_F2);
    ComboBox& combo = editing->Editors().Combo();
    ASSERT_EQ(editing->Editors().OpenControl(), &combo);
    // The pick makes the editor differ from its cell. If the editor were closed by the change of
    // window, C would reach the cell too early and the later check for A would fail.
    combo.SetItemIndex(2);
    {
        // A box a label shows takes the focus into its own window and gives it back.
        QWidget box;
        QLineEdit answer(&box);
        box.show();
        box.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&box));
        answer.setFocus();
        QApplication::processEvents();
        EXPECT_EQ(editing->Editors().OpenControl(), &combo);
        EXPECT_TRUE(grid.Entered());
    }
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QApplication::processEvents();
    EXPECT_EQ(editing->Editors().OpenControl(), &combo) << "neither closed nor entered again";
    EXPECT_EQ(cell(1, 2), "A") << "the cell is untouched while the editor is open";
    QTest::keyClick(&combo, Qt::Key_Return);
    EXPECT_EQ(cell(1, 2), "C");
}

}  // namespace
}  // namespace qel::ui
