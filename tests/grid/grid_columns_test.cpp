// The data grid's columns: operations by column number, templates, appearance answers and
// check-box cells.
#include "controls/grid/data_grid.h"

#include <gtest/gtest.h>

#include "controls/base/colors.h"
#include "controls/base/form.h"
#include "controls/base/form_text.h"
#include "tests/controls/test_app.h"

namespace qel::ui {
namespace {

// A grid with one fixed column and the named scrollable columns after it.
struct ColumnsGrid : ::testing::Test {
    TQELDataGrid grid;

    // Column 0 is the fixed column and gets no name, so the named ones start at index 1. Each puts
    // a text made from its own name into row 1, which lets a test see whether cells travelled with
    // their column.
    void make(std::initializer_list<const char*> names)
    {
        // The count has to be set before the loop, which dereferences the item at every index up
        // to names.size().
        grid.SetColCount(1 + static_cast<int>(names.size()));
        grid.SetFixedCols(1);
        int i = 1;
        for (const char* name : names) {
            TQELDGItem& column = *grid.Columns.GetItem(i);
            column.SetName(name);
            // The lower-case name is deliberate input: the column stores field names in upper
            // case, so "a" is read back as "A".
            column.SetFieldName(QString(name).toLower());
            grid.Grid().SetCell(i, 1, QString(name) + "-cell");
            ++i;
        }
    }
    // The nameless fixed column contributes an empty first entry, so columns A, B and C give
    // ",A,B,C" with a leading comma.
    QString names() const
    {
        QString out;
        for (int i = 0; i < grid.Columns.Count(); ++i)
            out += (i ? "," : "") + grid.Columns.GetItem(i)->Name();
        return out;
    }
};

TEST_F(ColumnsGrid, NumbersCountTheScrollableColumnsAfterTheFixedOnes)
{
    make({"A", "B", "C"});
    // Column() takes a number that starts at 1 after the fixed columns, while GetItem() takes an
    // index from 0 over all columns. With one fixed column the two agree: number 2 is index 1 + 2
    // - 1 = 2. Numbers 0 and 4 lie outside 1 to 3 and give null.
    EXPECT_EQ(grid.Column(2), grid.Columns.GetItem(2));
    EXPECT_EQ(grid.Column(0), nullptr);
    EXPECT_EQ(grid.Column(4), nullptr);

    // C goes to the first scrollable place, index 1, and A and B each shift one to the right. The
    // fixed column stays at index 0.
    grid.MoveColumnToFront(3);
    EXPECT_EQ(names(), ",C,A,B");
    EXPECT_EQ(grid.Grid().Cell(1, 1), "C-cell") << "cells move with their column";
    grid.SwapColumns(1, 2);
    EXPECT_EQ(names(), ",A,C,B");
    EXPECT_EQ(grid.Grid().Cell(2, 1), "C-cell");
    grid.SwapColumns(1, 9);  // not a column: nothing
    EXPECT_EQ(names(), ",A,C,B");
    // Number 2 is C by now. The count drops from 4 to 3, and B's cell moves from index 3 to index
    // 2.
    grid.DeleteColumn(2);
    EXPECT_EQ(names(), ",A,B");
    EXPECT_EQ(grid.ColCount(), 3);
    EXPECT_EQ(grid.Grid().Cell(2, 1), "B-cell");

    TQELDGColTemplate templ;
    templ.Settings.Header = "Title";
    templ.Settings.Width = 77;
    // The template's header ends up in row 0 of the grid and its width in the grid's column width,
    // so both are checked there and not on the column.
    ASSERT_EQ(grid.UpdateColumnFromTemplate(templ, 2), grid.Columns.GetItem(2));
    EXPECT_EQ(grid.Columns.GetItem(2)->Name(), "B") << "the column keeps its name";
    EXPECT_EQ(grid.Grid().Cell(2, 0), "Title");
    EXPECT_EQ(grid.Grid().ColWidth(2), 77);
    // Only A and B are left, so number 3 gives null and no column is added.
    EXPECT_EQ(grid.UpdateColumnFromTemplate(templ, 3), nullptr);

    TQELDGColTemplate copy;
    // Copying to a template takes the column's name along, unlike the update above, which leaves
    // the target's name alone.
    grid.CopyColumnToTemplate(copy, 1);
    EXPECT_EQ(copy.ColName(), "A");
    EXPECT_EQ(copy.Settings.FieldName, "A");
}

TEST_F(ColumnsGrid, MovedAndSwappedColumnsKeepTheirWholeBinding)
{
    make({"A", "B"});
    TQELDGItem* b = grid.Column(2);
    b->ChangePrgLoc = 42;
    int changes = 0;
    b->OnCellChange = [&](CellEvent&) { ++changes; };
    // The trap table and the HasTraps flag are separate fields, so a move has to carry both, as
    // well as the label number and the handler.
    b->KeyTrapTable[3] = {17, kKeyTrapSet};
    b->HasTraps = true;

    // From here on columns are looked up again by number. The pointer b serves only to set the
    // column up.
    grid.MoveColumnToFront(2);
    ASSERT_EQ(grid.Column(1)->Name(), "B");
    EXPECT_EQ(grid.Column(1)->ChangePrgLoc, 42);
    EXPECT_TRUE(grid.Column(1)->HasTraps);
    EXPECT_EQ(grid.Column(1)->KeyTrapTable[3].location, 17);
    // This swap returns B to number 2. A never had a ChangePrgLoc, so its 0 shows that the value
    // 42 was exchanged and not copied to both.
    grid.SwapColumns(1, 2);
    EXPECT_EQ(grid.Column(2)->ChangePrgLoc, 42);
    EXPECT_EQ(grid.Column(1)->ChangePrgLoc, 0);
    grid.ColumnMoved(2, 1);  // the user's drag
    EXPECT_EQ(grid.Column(1)->ChangePrgLoc, 42);
    ASSERT_TRUE(grid.Column(1)->OnCellChange);
}

TEST_F(ColumnsGrid, AColumnMovedByTheUserLeavesNoCellSelected)
{
    make({"A", "B", "C"});
    grid.SetSelection({2, 1, 2, 1});
    ASSERT_TRUE(grid.IsCellSelected(2, 1));
    grid.ColumnMoved(2, 3);
    EXPECT_EQ(names(), ",A,C,B");
    // Every column is checked, the fixed one included, so the selection may neither stay at index
    // 2 nor follow B to index 3.
    for (int col = 0; col < grid.ColCount(); ++col)
        EXPECT_FALSE(grid.IsCellSelected(col, 1)) << "column " << col;
}

TEST(DataGridColumns, TemplatesFillALoneUnnamedColumnThenAppend)
{
    TQELDataGrid grid;
    TQELDGColTemplate templ;
    templ.Settings.FieldName = "amount";
    templ.SetColName("ignored");
    // A new grid already has one column without a name, so the first template fills that one and
    // the count stays 1. By the second call it is named COL1, so a column is appended. The name
    // passed in wins over the template's own.
    TQELDGItem* first = grid.AddColumnFromTemplate(templ, "COL1");
    EXPECT_EQ(grid.ColCount(), 1);
    EXPECT_EQ(first, grid.Columns.GetItem(0));
    EXPECT_EQ(first->Name(), "COL1");
    EXPECT_EQ(first->FieldName(), "AMOUNT");
    EXPECT_EQ(first->ValidPrgLoc, -1);
    EXPECT_EQ(templ.Settings.FieldName, "amount") << "a template keeps the case it was given";
    TQELDGItem* second = grid.AddColumnFromTemplate(templ, "COL2");
    EXPECT_EQ(grid.ColCount(), 2);
    EXPECT_EQ(second, grid.Columns.GetItem(1));
}

TEST(DataGridColumns, DeletingTheOnlyColumnOrClearingLeavesOneClearedColumn)
{
    for (const bool viaDelete : {true, false}) {
        SCOPED_TRACE(viaDelete ? "DeleteColumn" : "ClearColumns");
        TQELDataGrid grid;
        // Four columns give ClearColumns something to remove. The deleting pass keeps the single
        // column a new grid starts with.
        if (!viaDelete) grid.SetColCount(4);
        TQELDGItem& column = *grid.Columns.GetItem(0);
        column.SetName("X");
        column.SetWidth(90);
        column.SetEditor(TEditorType::edCheckBox);
        column.PrePrgLoc = column.ChangePrgLoc = 5;
        // There are no fixed columns here, so number 1 is the column at index 0 that was just
        // filled in.
        if (viaDelete)
            grid.DeleteColumn(1);
        else
            grid.ClearColumns();
        ASSERT_EQ(grid.Columns.Count(), 1);
        const TQELDGItem& left = *grid.Columns.GetItem(0);
        EXPECT_EQ(left.Name(), "");
        EXPECT_EQ(left.Width(), 50);
        EXPECT_EQ(left.Editor(), TEditorType::edDefault);
        // All six label numbers must read -1 afterwards, although only two were set above. A new
        // column's ChangePrgLoc is 0, as the swap test shows, so -1 is a value that clearing
        // writes.
        for (int32_t loc : {left.PrePrgLoc, left.PostPrgLoc, left.ValidPrgLoc, left.ClickPrgLoc,
                            left.HeaderClickLoc, left.ChangePrgLoc})
            EXPECT_EQ(loc, -1);
        EXPECT_FALSE(grid.IsCheckBoxColumn(0));
    }
}

TEST(DataGridColumns, ATemplateRoundTripChangesOnlyFontAndValidLabel)
{
    TQELDataGrid grid;
    TQELDGItem& column = *grid.Columns.GetItem(0);
    column.SetName("C");
    column.SetFieldName("qty");
    column.SetWidth(70);
    column.Edit().ComboItems = {"a", "b"};
    column.Edit().ValidExpr = "QTY>0";
    column.Edit().ValidExprLoc = 12;
    column.Edit().ValidExprTyp = QLatin1Char('L');
    column.ValidPrgLoc = 9;
    ui::Font big;
    big.SetSize(20);
    column.SetFont(big);
    // This is a copy by value. A reference would follow the column through the update and the
    // comparison below would prove nothing.
    const ColumnSettings before = column.Settings();

    TQELDGColTemplate templ;
    grid.CopyColumnToTemplate(templ, 1);
    grid.UpdateColumnFromTemplate(templ, 1);
    // The comparison succeeds although the next check finds a different font, so passing false
    // leaves the font out of it.
    EXPECT_TRUE(column.Settings().sameAs(before, false));
    EXPECT_FALSE(column.Font() == big) << "the template's own font came back";
    EXPECT_EQ(column.ValidPrgLoc, -1);
    EXPECT_EQ(column.Name(), "C");
}

TEST(DataGridColumns, AnEmptyValidExpressionForgetsItsCompiledForm)
{
    TQELDGItem column;
    TQELDGColTemplate templ;
    // The compiled position and type are set before the expression. A non-empty expression leaves
    // them as they are, while an empty one resets them to 0 and kNoExpression, in a column and a
    // template alike.
    column.Edit().ValidExprLoc = templ.Settings.ValidExprLoc = 7;
    column.Edit().ValidExprTyp = templ.Settings.ValidExprTyp = QLatin1Char('L');
    column.SetValidExpr("A>1");
    templ.SetValidExpr("A>1");
    EXPECT_EQ(column.Settings().ValidExprLoc, 7);
    EXPECT_EQ(templ.Settings.ValidExprTyp, QLatin1Char('L'));
    column.SetValidExpr("");
    templ.SetValidExpr("");
    EXPECT_EQ(column.Settings().ValidExprLoc, 0);
    EXPECT_EQ(column.Settings().ValidExprTyp, QChar(kNoExpression));
    EXPECT_EQ(templ.Settings.ValidExprLoc, 0);
    EXPECT_EQ(templ.Settings.ValidExprTyp, QChar(kNoExpression));
}

TEST(DataGridAppearance, AutoNumAlignReadsNumbers)
{
    // A minus counts only as a single leading sign, and a comma only once and not in front. So
    // "1,234,567" is text here, even though a person would read it as a number.
    const struct {
        const char* text;
        bool number;
    } cases[] = {
        {"1,234.50", true},   {"-12", true},    {"0", true}, {"12-3", false}, {",12", false},
        {"1,234,567", false}, {"1.2.3", false}, {"", false}, {"--1", false},  {"12a", false},
    };
    for (const auto& c : cases) EXPECT_EQ(ReadsAsNumber(c.text, ',', '.'), c.number) << c.text;

    TQELDataGrid grid;
    grid.AutoNumAlign = true;
    grid.Grid().SetCell(0, 1, "-12");
    EXPECT_EQ(grid.CellAlignment(0, 1), TAlignment::taRightJustify);
    grid.Grid().SetCell(0, 1, "12-3");
    EXPECT_EQ(grid.CellAlignment(0, 1), TAlignment::taLeftJustify);
}

TEST(DataGridAppearance, AlternateRowsAreDimmedAndFixedColumnsTakeTheFixedColour)
{
    TQELDataGrid grid;
    // Row 0 holds the headers, so the loop covers data rows 1 to 5, of which 2 and 4 are dimmed.
    grid.SetRowCount(6);
    TQELDGItem& column = *grid.Columns.GetItem(0);
    column.SetColor(clWindow);
    for (int row = 1; row < 6; ++row) {
        const uint32_t expected = row % 2 == 0 ? 0xE6E6E6u : ColorToRGB(clWindow);
        EXPECT_EQ(ColorToRGB(grid.CellColor(0, row)), expected) << row;
    }
    grid.SetAltColorRows(false);
    // With alternation off the column's colour comes back unconverted, so it is compared with
    // clWindow itself and not with its RGB value.
    EXPECT_EQ(grid.CellColor(0, 2), clWindow);
    column.SetFixed(true);
    EXPECT_EQ(grid.CellColor(0, 2), clBtnFace);
    EXPECT_TRUE(grid.CellReadOnly(0, 2));
    // Rows run from 0 to 5, so row 9 is outside the grid and has no colour.
    EXPECT_EQ(grid.CellColor(0, 9), clNone);
}

TEST(DataGridAppearance, BordersAreInsetByHalfThePenAndCheckBoxesPlaced)
{
    TQELDataGrid grid;
    TQELDGItem& column = *grid.Columns.GetItem(0);
    column.SetBorders(cbLeft | cbRight | cbTop | cbBottom);
    column.SetBorderPen({4, clWindow});
    const CellRect cell{10, 20, 50, 18};
    // Half the pen width of 4 is 2. The left line lies at 10 + 2 = 12 and the right one at 10 + 50
    // - 2 - 1 = 57; the top is 20 + 2 = 22 and the bottom 20 + 18 - 2 - 1 = 35. Lines end one past
    // the last pixel, at 58 and 36. The order left, right, top, bottom matters, because vectors
    // compare element by element.
    const std::vector<BorderLine> lines = grid.CellBorderLines(0, 1, cell);
    const std::vector<BorderLine> expected = {
        {12, 22, 12, 36}, {57, 22, 57, 36}, {12, 22, 58, 22}, {12, 35, 58, 35}};
    EXPECT_EQ(lines, expected);

    // The cell spans 10 to 60 across and 20 to 38 down. Left and top alignment leave one pixel: 11
    // and 21. Right alignment gives 60 - 15 = 45, and centring gives 10 + (50 - 15) / 2 = 27,
    // rounded down. The bottom position is 38 - 16 = 22.
    const struct {
        TAlignment align;
        TVertAlignment vertical;
        int left, top;
    } boxes[] = {
        {TAlignment::taLeftJustify, TVertAlignment::vtaTop, 11, 21},
        {TAlignment::taRightJustify, TVertAlignment::vtaBottom, 45, 22},
        {TAlignment::taCenter, TVertAlignment::vtaCenter, 27, 21},
    };
    for (const auto& b : boxes) {
        column.SetAlignment(b.align);
        grid.VAlignment = b.vertical;
        const CellRect box = grid.CheckBoxRect(0, 1, cell);
        EXPECT_EQ(box.left, b.left);
        EXPECT_EQ(box.top, b.top);
        EXPECT_EQ(box.width, 15);
    }
    grid.VAlignment = TVertAlignment::vtaCenter;
    // The column is still centred from the last case above. Centring a box 15 wide in a cell 10
    // wide would give a negative offset, so the position is held at 1.
    EXPECT_EQ(grid.CheckBoxRect(0, 1, CellRect{0, 0, 10, 10}).top, 1) << "too low to centre";
    EXPECT_EQ(grid.CheckBoxRect(0, 1, CellRect{0, 0, 10, 10}).left, 1) << "never left of 1";
}

}  // namespace
}  // namespace qel::ui

namespace qel::ui {
namespace {

TEST(DataGridProperties, ANewGridHasEveryStreamDefaultAndOtherOptionsAreWritten)
{
    TQELDataGrid grid;
    for (const PropertyInfo& property : TQELDataGrid::kClass.properties) {
        // An owned object (a font) writes what its own properties differ in.
        if (property.type != PropType::Collection && property.type != PropType::Class) {
            EXPECT_FALSE(IsStoredValue(grid, property)) << property.name;
        }
    }
    // Its one column is written as an item, as every collection writes its items.
    EXPECT_TRUE(IsStoredValue(grid, *FindProperty(TQELDataGrid::kClass, "Columns")));
    EXPECT_TRUE(grid.Options() & goRowSelect) << "a form file without Options selects rows";
    // Property names are matched without regard to case. std::get throws if the property does not
    // hold an int32_t, so this checks the type too.
    EXPECT_EQ(std::get<int32_t>(GetProperty(grid, "currentrow")), 1);

    const auto lines =
        static_cast<int32_t>(goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine);
    // The new value leaves out goRowSelect, which a new grid has, so it differs from the stream
    // default and has to be stored.
    const auto wanted = static_cast<int32_t>(lines | goRangeSelect);
    ASSERT_TRUE(SetProperty(grid, "OPTIONS", wanted));
    const PropertyInfo* options = FindProperty(TQELDataGrid::kClass, "Options");
    ASSERT_NE(options, nullptr);
    EXPECT_TRUE(IsStoredValue(grid, *options));
    EXPECT_EQ(std::get<int32_t>(GetProperty(grid, "Options")), wanted);
    EXPECT_FALSE(SetProperty(grid, "MaxRows", 7)) << "read-only";
    EXPECT_EQ(kGridOptionInfo.ordinalOf("goRowSelect"), 12);
}

}  // namespace
}  // namespace qel::ui

namespace qel::ui {
namespace {

TEST(DataGridProperties, ColumnsAndTemplatesPublishTheirSettingsByName)
{
    TQELDataGrid grid;
    TQELDGItem& column = *grid.Columns.GetItem(0);
    TQELDGColTemplate templ;
    for (Persistent* object :
         {static_cast<Persistent*>(&column), static_cast<Persistent*>(&templ)}) {
        for (const PropertyInfo& property : object->classInfo().properties) {
            // A property without a stream default has nothing to be compared with and is skipped.
            // Strings are checked even without one.
            if (!property.streamDefault && property.type != PropType::String) continue;
            EXPECT_FALSE(IsStoredValue(*object, property))
                << object->classInfo().name << "." << property.name;
        }
    }

    ASSERT_TRUE(SetProperty(column, "fieldname", QString("qty")));
    ASSERT_TRUE(SetProperty(templ, "FieldName", QString("qty")));
    // Writing by name has the same effect as the setters: the column turns the field name to upper
    // case, while the template keeps what it was given.
    EXPECT_EQ(column.FieldName(), "QTY");
    EXPECT_EQ(templ.Settings.FieldName, "qty");
    ASSERT_TRUE(SetProperty(column, "Width", 80));
    EXPECT_EQ(grid.Grid().ColWidth(0), 80) << "a column's width goes into the grid";
    // An enumerated property is written as its ordinal, and 5 is edCheckBox.
    ASSERT_TRUE(SetProperty(column, "Editor", 5));
    EXPECT_EQ(column.Editor(), TEditorType::edCheckBox);
    ASSERT_TRUE(SetProperty(templ, "Borders", int32_t{cbLeft | cbTop}));
    EXPECT_EQ(templ.Settings.Borders, cbLeft | cbTop);
    // The position is set first so that there is something to reset: writing an empty expression
    // by name clears it as SetValidExpr does.
    ASSERT_TRUE(SetProperty(column, "ValidExprLoc", 9));
    ASSERT_TRUE(SetProperty(column, "ValidExpr", QString()));
    EXPECT_EQ(column.Settings().ValidExprLoc, 0);
    ASSERT_TRUE(SetProperty(column, "ChangePrgLoc", 12));
    EXPECT_EQ(column.ChangePrgLoc, 12);
    ASSERT_TRUE(SetProperty(templ, "colname", QString("C1")));
    EXPECT_EQ(templ.ColName(), "C1");

    const PropertyInfo* type = FindProperty(TQELDGItem::kClass, "ValidExprTyp");
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(KindLetter(*type), 'C');
    // Label numbers such as ChangePrgLoc belong to the grid's columns. A template does not publish
    // this one, so looking it up gives null.
    EXPECT_EQ(FindProperty(TQELDGColTemplate::kClass, "ChangePrgLoc"), nullptr);
    EXPECT_EQ(kEditorTypeInfo.ordinalOf("edPassword"), 10);
}

}  // namespace
}  // namespace qel::ui

namespace qel::ui {
namespace {

struct DesignedGrid : WithTestApp, ::testing::Test { };

TEST_F(DesignedGrid, OnlyADesignedGridFollowsItsColumnCollection)
{
    Form form;
    // The tag of -1 is what puts the grid on this form into design mode, as the assertion below
    // confirms.
    form.SetTag(-1);
    auto* grid = new TQELDataGrid(&form);  // the form frees it
    ASSERT_TRUE(grid->InDesignMode());
    grid->SetColCount(3);
    EXPECT_EQ(grid->Grid().Cell(2, 1), "Column 2");
    // The item is added to the collection, and Update brings the grid into line: four columns,
    // with the new header in row 0.
    grid->Columns.Add().SetHeader("Four");
    grid->Columns.Update(nullptr);
    EXPECT_EQ(grid->ColCount(), 4);
    EXPECT_EQ(grid->Grid().Cell(3, 0), "Four");

    TQELDataGrid running;
    ASSERT_FALSE(running.InDesignMode());
    // The collection now has two items while the grid still counts one column. Update leaves that
    // difference in a running grid, and Loaded settles it in favour of the grid's count by
    // dropping the extra item.
    running.Columns.Add();
    running.Columns.Update(nullptr);
    EXPECT_EQ(running.ColCount(), 1);
    running.Loaded();  // after reading a form file the columns follow the count
    EXPECT_EQ(running.Columns.Count(), 1);
}

}  // namespace
}  // namespace qel::ui

namespace qel::ui {
namespace {

TEST(DataGridFormText, ColumnsAreReadFromAFormFileAndWrittenBack)
{
    TestApp();
    TQELDataGrid grid;
    const FormReadResult read = ReadFormProperties(grid, uR"(ColCount = 2
        Columns = <
          item
            Width = 80
            Header = 'Name'
            FieldName = 'cust[1]'
            ComboItems.Strings = (
              'Gold'
              'Silver')
            Borders = [cbTop, cbBottom]
            BorderPen.Color = clRed
            BorderPen.Width = 2
            HelpStatusBar = StatusBar1
            HelpStatusBarMsg = 'The name'
          end
          item
            Header = 'Qty'
            Editor = edCheckBox
          end>
        RowCount = 5)");
    ASSERT_TRUE(read) << read.error.toStdString();
    // Loaded runs after the whole text is read. The header and width checks on the grid itself
    // come after it.
    grid.Loaded();
    ASSERT_EQ(grid.Columns.Count(), 2);
    const TQELDGItem& name = *grid.Columns.GetItem(0);
    EXPECT_EQ(name.FieldName(), "CUST[1]");
    EXPECT_EQ(name.Settings().ComboItems, QStringList({"Gold", "Silver"}));
    // Colours keep red in the lowest byte, so clRed is 0xFF.
    EXPECT_EQ(name.BorderPen(), Pen(2, 0xFF));
    EXPECT_EQ(grid.Columns.GetItem(1)->Editor(), TEditorType::edCheckBox);
    // The second item gives no width, so it keeps the default of 50.
    EXPECT_EQ(grid.Columns.GetItem(1)->Width(), 50);
    EXPECT_EQ(grid.Grid().ColWidth(0), 80);
    EXPECT_EQ(grid.Grid().Cell(0, 0), "Name");
    EXPECT_EQ(grid.Grid().Cell(1, 0), "Qty");
    EXPECT_EQ(grid.RowCount(), 5);
    // HelpStatusBar names another component, which reading alone cannot resolve. The name is
    // handed back with the column it belongs to, so that the caller can connect the two.
    ASSERT_EQ(read.references.size(), 1u);
    EXPECT_EQ(read.references[0].property.object, &name);
    EXPECT_EQ(read.references[0].name, "StatusBar1");

    // A column's pen is the column's own: a template copied from it keeps its own.
    TQELDGColTemplate templ;
    grid.CopyColumnToTemplate(templ, 1);
    // A dotted name reaches into the owned pen. The template was copied while the width was 2 and
    // must not follow the change to 4.
    ASSERT_TRUE(SetProperty(*grid.Columns.GetItem(0), "BorderPen.Width", int32_t{4}));
    EXPECT_EQ(templ.Settings.BorderPen.Width(), 2);

    TQELDataGrid copy;
    // The grid is written after the pen change, so the copy must come back with width 4 and not
    // the 2 of the original text.
    ASSERT_TRUE(ReadFormProperties(copy, WriteFormProperties(grid)));
    ASSERT_EQ(copy.Columns.Count(), 2);
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(
            copy.Columns.GetItem(i)->Settings().sameAs(grid.Columns.GetItem(i)->Settings(), true))
            << i;
    EXPECT_EQ(copy.Columns.GetItem(0)->BorderPen(), Pen(4, 0xFF));
}

}  // namespace
}  // namespace qel::ui
