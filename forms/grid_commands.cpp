// WLISTF, WLISTM, DATA_GRID and COMBO_ITEM. See grid_commands.h.
#include "forms/grid_commands.h"

#include <QRegularExpression>
#include <QStringList>
#include <string>

#include "controls/base/combo_box.h"
#include "controls/grid/data_grid_control.h"
#include "controls/grid/grid_column.h"
#include "core/program/form_layouts.h"
#include "core/program/opcodes.h"
#include "core/program/program.h"
#include "core/program/run_errors.h"
#include "core/shared/runtime_services.h"
#include "core/values/values.h"
#include "core/vm/operands.h"
#include "data/manager/data_manager.h"
#include "forms/form_binding.h"
#include "forms/grid_host.h"
#include "forms/qel_form.h"
#include "platform/codepage.h"

namespace qel::forms {

namespace {

using ui::DataGridControl;
using ui::TQELDataGrid;

// The case is folded on the 1252 bytes before the conversion, and the blanks go last.
// ComboItemAction compares column names upper-cased, so a name has to pass through here first.
QString UpperName(TPrgData& p, std::size_t offset)
{
    return QStringFrom1252(UpperCase1252(OperandText(p, offset))).trimmed();
}

// An operand the statement left out has type 0. This asks only whether it was given, not whether
// its value is blank or zero.
bool Given(TPrgData& p, std::size_t offset)
{
    return GetOperand(p, offset).type != 0;
}

// The form is looked up again from the program's current form on each call, and the result may be
// null.
TQELForm* Form(const TPrgData& p)
{
    return TQELForm::Find(p.screen.currentForm);
}

// Null stands alike for no current form, a blank name, an unknown name and a component that is no
// data grid. The commands return on null before they touch anything, which is how a wrong name
// makes a statement do nothing.
DataGridControl* FindGrid(TPrgData& p, std::size_t offset)
{
    TQELForm* form = Form(p);
    const QString name = UpperName(p, offset);
    if (form == nullptr || name.isEmpty()) return nullptr;
    return dynamic_cast<DataGridControl*>(form->FindComponent(name));
}

// An operand given replaces the grid's; not given, the grid's stays.
void TakeOperand(TPrgData& p, std::size_t offset, Operand& into)
{
    // The operand itself is kept, not its value at this moment. A condition is therefore worked
    // out when it is asked for, with what the program's fields hold then.
    if (Given(p, offset)) into = GetOperand(p, offset);
}

// The conditions and flags WLISTF and WLISTM share, at their own offsets.
struct ListOffsets {
    std::size_t forCond, whileCond, upper, clearFor, clearWhile, deleteRows, action, redisplay,
        to;
};
// The values are matched to the members by position, and all of them have the same type. An entry
// out of order would still compile and read the wrong operand, so keep both tables in the order of
// the struct.
constexpr ListOffsets kFileList{WlistfRecord::kFor,      WlistfRecord::kWhile,
                                WlistfRecord::kUpper,    WlistfRecord::kClearFor,
                                WlistfRecord::kClearWhile, WlistfRecord::kDelete,
                                WlistfRecord::kAction,   WlistfRecord::kRedisplay,
                                WlistfRecord::kTo};
constexpr ListOffsets kArrayList{WlistmRecord::kFor,      WlistmRecord::kWhile,
                                 WlistmRecord::kUpper,    WlistmRecord::kClearFor,
                                 WlistmRecord::kClearWhile, WlistmRecord::kDelete,
                                 WlistmRecord::kAction,   WlistmRecord::kRedisplay,
                                 WlistmRecord::kTo};

// The clear flags come after the conditions are taken, so a statement that gives a FOR condition
// and also its clear flag ends with none.
void ApplyShared(TPrgData& p, TQELDataGrid& grid, const ListOffsets& at)
{
    TakeOperand(p, at.forCond, grid.ForCondition);
    TakeOperand(p, at.whileCond, grid.WhileCondition);
    if (OperandIsY(p, at.clearFor)) grid.ForCondition = {};
    if (OperandIsY(p, at.clearWhile)) grid.WhileCondition = {};
    // This flag is set from every statement that gets here: one without it turns row deletion off
    // again. The upper-case flag below can only be turned on here.
    grid.Navigation.AllowDeleteRow = OperandIsY(p, at.deleteRows);
    if (OperandIsY(p, at.upper)) grid.SetUpCase(true);
}

// Only the operands given replace what the grid has, so a later WLISTF can change the start key
// alone and keep the file and the key number.
void ApplyFileOptions(TPrgData& p, TQELDataGrid& grid)
{
    TakeOperand(p, WlistfRecord::kStart, grid.StartKey);
    if (Given(p, WlistfRecord::kFile))
        if (files::TBtrv* m = Services().dataManager)
            grid.SetGridFileHandle(m->HandleFromOperand(WlistfRecord::kFile, false));
    // A new key number drops the upper-casing that went with the old key. This has to come before
    // ApplyShared, which turns it on again when the same statement asks for it.
    if (Given(p, WlistfRecord::kKey)) {
        grid.SetGridFileKeyNum(OperandInt(p, WlistfRecord::kKey));
        grid.SetUpCase(false);
    }
    ApplyShared(p, grid, kFileList);
}

// The array counterpart of ApplyFileOptions: the shared conditions and flags at WLISTM's offsets,
// then the element limit, which stays as it was when not given.
void ApplyArrayOptions(TPrgData& p, TQELDataGrid& grid)
{
    ApplyShared(p, grid, kArrayList);
    if (Given(p, WlistmRecord::kMaxElements))
        grid.MaxElements = OperandInt(p, WlistmRecord::kMaxElements);
}

// Clears the grid's conditions for a SETUP.
void ForgetConditions(TQELDataGrid& grid)
{
    // TakeOperand leaves the old value where nothing is given, so without this a SETUP would
    // inherit the conditions and start key of the grid's previous list.
    grid.ForCondition = grid.WhileCondition = grid.StartKey = Operand{};
}

// The actions both statements share, at their own offsets. CLEAR and UPDATE end the
// statement (true); a column move goes on to the redisplay.
bool SharedAction(TPrgData& p, DataGridControl& grid, char letter, std::size_t nameAt,
                  std::size_t toAt)
{
    // The grid stays disabled after a CLEAR until a SETUP enables it again.
    if (letter == 'C') {
        grid.ClearGrid();
        grid.SetEnabled(false);
        return true;
    }
    if (letter == 'U') {
        grid.RefreshCurrentRow();
        return true;
    }
    // SETUP and a missing action both leave here with false, and the caller carries on with its
    // own steps.
    if (letter != 'F' && letter != 'M') return false;
    const int column = grid.ColumnByName(UpperName(p, nameAt));
    // An unknown column only skips the move: false still lets the statement's redisplay run.
    if (column <= 0) return false;
    if (letter == 'M') {
        grid.MoveColumnToFront(column);
    } else {
        // The target is a column number, and zero or less means no swap. For WLISTM the column to
        // move is named by the operand at kFrom, for WLISTF by the one at kName.
        const int to = OperandInt(p, toAt);
        if (to > 0) grid.SwapColumns(column, to);
    }
    return false;
}

// The second letter of WLISTF and WLISTM: how the grid is shown again.
void Redisplay(TQELDataGrid& grid, char letter)
{
    // A letter not listed changes nothing. U touches only the row the grid stands on, while the
    // others show the list again.
    switch (letter) {
    case 'A': grid.RedisplayActive(); break;
    case 'C': grid.RedisplayCurrent(); break;
    case 'E': grid.RedisplayFromEnd(); break;
    case 'R': grid.RedisplayAll(); break;
    case 'T': grid.RedisplayFromTop(); break;
    case 'U': grid.UpdateRowFromProgram(grid.Grid().Row()); break;
    default: break;
    }
}

// Stores a text into the field an operand names.
void StoreText(TPrgData& p, const TFldDesc& into, const std::string& text)
{
    // The text is first put into temporary program memory as an alpha value, because StoreValue
    // takes its source as a field description. The receiving field's own type and size then decide
    // how it is stored.
    const auto n = static_cast<int32_t>(text.size());
    // At least one byte is asked for, so an empty text still has an address and is stored as an
    // alpha value of length 0.
    const VAddr at = TempAlloc(p, std::max(n, 1));
    if (at == kNil) return;
    ProgramMemory().writeBytes(
        at, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    StoreValue(into, into.fieldRef, MakeFldDesc(kTypeAlpha, at, n, n, 0));
}

// GETARRAYFLDS and GETARRAYCOLS: each column's FieldName or Name into RECVFLD's elements.
void ColumnTexts(TPrgData& p, TQELDataGrid& grid, bool names)
{
    const TFldDesc receiver = Resolve(p, GetOperand(p, DataGridRecord::kReceiver));
    if (receiver.type == kTypeNone) return;
    const int columns = grid.Columns.Count();
    // The size is checked before anything is written, so the receiver gets either the message or
    // the columns' texts, never a part of them. With 5 columns and 3 elements, only the message is
    // stored.
    if (receiver.elemCount < columns) {
        StoreText(p, receiver, "Need more elem");
        return;
    }
    for (int i = 0; i < columns; ++i) {
        const ui::TQELDGItem* column = grid.Columns.GetItem(i);
        // Columns count from 0 and elements from 1, so column 0 goes to element 1. A column that
        // is missing leaves its element as it was.
        const std::optional<TFldDesc> element = ArrayElementOf(receiver, i + 1);
        if (column == nullptr || !element) continue;
        StoreText(p, *element, To1252(names ? column->Name() : column->FieldName()));
    }
}

// ADDROW: a list with no element yet shows one empty row, which becomes element 1.
void AddRow(TQELDataGrid& grid)
{
    // With 2 rows of which 1 is fixed, there is 1 data row. If the list's active count is 0 and
    // that row is empty, it is the placeholder, and raising the count to 1 is enough; adding a row
    // would leave a blank one above it.
    const int dataRows = grid.RowCount() - grid.FixedRows();
    if (grid.ListMode() && grid.ActiveCount == 0 && dataRows == 1 &&
        grid.IsRowEmpty(grid.FixedRows())) {
        grid.AdjustActiveCount(1);
        return;
    }
    grid.AddRow(true);
}

// A data row number of the statement, or the current row when it is outside the grid.
int DataRowOr(TQELDataGrid& grid, int32_t number)
{
    // With 11 rows of which 1 is fixed, the numbers 1 to 10 are taken as they stand; 0, 11 or a
    // negative number give the current row.
    const int dataRows = grid.RowCount() - grid.FixedRows();
    return number >= 1 && number <= dataRows ? number : grid.CurrentRow();
}

// The number, name and template are read once for all letters, and each case checks the ones it
// needs. A case whose operands do not fit does nothing and reports nothing.
void GridAction(TPrgData& p, TQELForm& form, TQELDataGrid& grid, char letter)
{
    const int32_t number = OperandInt(p, DataGridRecord::kNumber);
    const QString name = UpperName(p, DataGridRecord::kName);
    // Null when no template is given, when the form does not know it or when it is another kind of
    // component; the cases N, T and U then do nothing.
    auto* templ = Given(p, DataGridRecord::kTemplate)
                      ? dynamic_cast<ui::TQELDGColTemplate*>(
                            form.FindComponent(UpperName(p, DataGridRecord::kTemplate)))
                      : nullptr;
    const auto named = [&] { return grid.ColumnByName(name); };
    // A column number above zero wins over a name. Zero or less falls back to the name, and an
    // unknown name gives a result the cases reject.
    const auto numberedOrNamed = [&] { return number > 0 ? number : named(); };
    switch (letter) {
    case '0': grid.SuspendUpdates(); break;
    case '1': grid.ResumeUpdates(); break;
    case 'A': AddRow(grid); break;
    case 'C': grid.ClearColumns(); break;
    case 'D':
        if (named() > 0) grid.DeleteColumn(named());
        break;
    case 'E':
        grid.EnterEditMode();
        // The first column that is not fixed may still be marked as left. With the mark standing,
        // its next exit would return at once, without storing the cell or running its Post label.
        if (ui::TQELDGItem* first = grid.Columns.GetItem(grid.FixedCols())) first->PostDone = false;
        break;
    case 'F': ColumnTexts(p, grid, false); break;
    case 'G': ColumnTexts(p, grid, true); break;
    case 'I':
        // Rows can be inserted only into an array list that is being edited. With 1 fixed row,
        // data row 3 is grid row 1 + 3 - 1 = 3; with 2 fixed rows it is grid row 4.
        if (grid.ListMode() && grid.Grid().HasOption(ui::goEditing))
            grid.InsertRows(grid.FixedRows() + DataRowOr(grid, number) - 1, 1);
        break;
    case 'L':
        // The row has to be made current first, because the delete works on the current row. X
        // deletes without this step.
        grid.SetCurrentRow(DataRowOr(grid, number));
        grid.DeleteCurrentRow(true);
        break;
    case 'M':
        if (named() > 0) grid.MoveColumnToFront(named());
        break;
    case 'N':
        // The new column is bound at once, so that it is joined to the program like the columns
        // the form was designed with. U binds its column again after the template is applied.
        if (templ != nullptr && !name.isEmpty())
            if (ui::TQELDGItem* made = grid.AddColumnFromTemplate(*templ, name))
                BindGridColumn(*made);
        break;
    // The move events stay off until a statement with Z turns them on again; nothing here restores
    // them by itself.
    case 'P': grid.MoveEventsOn = false; break;
    case 'R': grid.EnterRowSelectMode(); break;
    case 'S': {
        const int to = OperandInt(p, DataGridRecord::kTo);
        if (named() > 0 && to > 0) grid.SwapColumns(named(), to);
        break;
    }
    case 'T':
        if (templ != nullptr && numberedOrNamed() > 0)
            grid.CopyColumnToTemplate(*templ, numberedOrNamed());
        break;
    case 'U':
        if (templ != nullptr && numberedOrNamed() > 0)
            if (ui::TQELDGItem* updated = grid.UpdateColumnFromTemplate(*templ, numberedOrNamed()))
                BindGridColumn(*updated);
        break;
    case 'V': grid.SelectVisibleRow(number); break;
    case 'X': grid.DeleteCurrentRow(true); break;
    case 'Y': grid.SaveRow(); break;
    case 'Z': grid.MoveEventsOn = true; break;
    default: break;
    }
}

}  // namespace

// The shared actions come first and may end the statement, then SETUP, then the redisplay. One
// statement can therefore set up a grid and show it.
void CmdWLISTF(TPrgData& p)
{
    DataGridControl* grid = FindGrid(p, WlistfRecord::kGrid);
    if (grid == nullptr) return;
    // The depth stays raised until the function is left, by whichever return, so it also covers
    // the redisplay.
    const GridActionScope action;
    const char letter = static_cast<char>(OperandByte(p, WlistfRecord::kAction));
    bool applied = false;
    if (SharedAction(p, *grid, letter, WlistfRecord::kName, WlistfRecord::kTo)) return;
    if (letter == 'S') {
        grid->SetEnabled(true);
        ForgetConditions(*grid);
        // File and key go back to zero so that a SETUP giving only one of them cannot start on the
        // file or key of the list before.
        grid->SetGridFileHandle(0);
        grid->SetGridFileKeyNum(0);
        // This marks the grid as a file list; WLISTM's SETUP sets it to true for an array list.
        grid->ListSetUp = false;
        ApplyFileOptions(p, *grid);
        // Without columns, a file and a key number the grid is only prepared, and a later
        // statement has to show it.
        if (grid->Columns.Count() > 0 && grid->GridFileHandle() != 0 &&
            grid->GridFileKeyNum() != 0)
            grid->StartGrid();
        applied = true;
    }
    const char redisplay = static_cast<char>(OperandByte(p, WlistfRecord::kRedisplay));
    if (redisplay == 0) return;
    // SETUP has taken the options already, so they are not read twice. U refreshes a single row
    // and leaves the grid's file, key and conditions alone.
    if (!applied && redisplay != 'U') ApplyFileOptions(p, *grid);
    Redisplay(*grid, redisplay);
}

void CmdWLISTM(TPrgData& p)
{
    DataGridControl* grid = FindGrid(p, WlistmRecord::kGrid);
    if (grid == nullptr) return;
    const GridActionScope action;
    const char letter = static_cast<char>(OperandByte(p, WlistmRecord::kAction));
    if (SharedAction(p, *grid, letter, WlistmRecord::kFrom, WlistmRecord::kTo)) return;
    if (letter == 'S') {
        // Both fields are checked before the grid is changed, so a refused SETUP leaves the old
        // list working and skips the redisplay too.
        if (!Given(p, WlistmRecord::kCounter)) {
            RunWarning("There must be a counter field specified for all WLISTM commands");
            return;
        }
        if (!Given(p, WlistmRecord::kActiveElements)) {
            RunWarning("There must be an active number of elements field specified for all "
                       "WLISTM commands");
            return;
        }
        grid->CounterField = GetOperand(p, WlistmRecord::kCounter);
        grid->CounterType = Resolve(p, grid->CounterField).type;
        grid->ActiveCountField = GetOperand(p, WlistmRecord::kActiveElements);
        // The count is the field's value at SETUP; the operand is kept beside it, so the field can
        // still be reached later.
        grid->ActiveCount = ValueInt(p, grid->ActiveCountField);
        ForgetConditions(*grid);
        grid->ListSetUp = true;
        ApplyArrayOptions(p, *grid);
        // Without columns the grid is neither started nor enabled, so one that was cleared before
        // stays disabled.
        if (grid->Columns.Count() > 0) {
            grid->StartGrid();
            grid->SetEnabled(true);
        }
    }
    const char redisplay = static_cast<char>(OperandByte(p, WlistmRecord::kRedisplay));
    if (redisplay == 0) return;
    // The options are applied before each redisplay here, after a SETUP and for U as well.
    // Applying them again gives the same result, as they come from the same operands.
    ApplyArrayOptions(p, *grid);
    Redisplay(*grid, redisplay);
}

void CmdDATA_GRID(TPrgData& p)
{
    TQELForm* form = Form(p);
    DataGridControl* grid = FindGrid(p, DataGridRecord::kGrid);
    if (form == nullptr || grid == nullptr) return;
    const char letter = static_cast<char>(OperandByte(p, DataGridRecord::kAction));
    // These letters run with the grid-action depth raised. The rest, among them 0, 1, F, G, P, T,
    // X, Y and Z, run at the depth the program already has.
    static constexpr std::string_view kBusyLetters = "ACDEILMNRSUV";
    if (kBusyLetters.find(letter) == std::string_view::npos) {
        GridAction(p, *form, *grid, letter);
        return;
    }
    const GridActionScope action;
    GridAction(p, *form, *grid, letter);
}

// A grid name decides where to look: when it is given but unknown, or its column is, nothing
// happens, and no combo box of that name is tried instead.
void ComboItemAction(const QString& name, const QString& gridName, const QString& value,
                     char letter)
{
    TPrgData* p = CurrentProgram();
    TQELForm* form = p != nullptr ? Form(*p) : nullptr;
    if (form == nullptr) return;
    if (!gridName.isEmpty()) {
        auto* grid = dynamic_cast<TQELDataGrid*>(form->FindComponent(gridName));
        if (grid == nullptr) return;
        for (int i = 0; i < grid->Columns.Count(); ++i) {
            ui::TQELDGItem* column = grid->Columns.GetItem(i);
            // The column's name is upper-cased for the comparison but the name passed in is not,
            // so the caller has to supply it upper-cased.
            if (column == nullptr || column->Name().toUpper() != name) continue;
            ui::ColumnSettings& s = column->Edit();
            if (letter == 'C') {
                s.ComboItems.clear();
                return;
            }
            if (letter == 'A') s.ComboItems.append(value);
            else if (letter == 'T') s.ComboItems = value.split(QRegularExpression("\r\n|\n|\r"));
            else return;
            // Sorting after each change keeps a sorted column's list in order, whichever way the
            // items came in.
            if (s.ComboItemsSort) s.ComboItems.sort();
            return;
        }
        return;
    }
    auto* combo = dynamic_cast<ui::ComboBox*>(form->FindComponent(name));
    if (combo == nullptr) return;
    // For a combo box, A and T both hand the whole text over as one item, without splitting it.
    if (letter == 'C') combo->Items().Clear();
    else if (letter == 'A' || letter == 'T') combo->Items().Add(value);
}

void CmdCOMBO_ITEM(TPrgData& p)
{
    const char letter = static_cast<char>(OperandByte(p, ComboItemRecord::kAction));
    // A clear needs no text, so the operand is not read for it.
    const QString value =
        letter == 'C' ? QString() : QStringFrom1252(OperandText(p, ComboItemRecord::kText));
    ComboItemAction(UpperName(p, ComboItemRecord::kCombo), UpperName(p, ComboItemRecord::kGrid),
                    value, letter);
}

// The opcode is the index into the table, so each statement has one slot, and a handler set there
// before is replaced.
void InstallGridCommands(std::span<CommandHandler, kCommandSlots> table)
{
    table[kOpcodeWLISTF] = CmdWLISTF;
    table[kOpcodeWLISTM] = CmdWLISTM;
    table[kOpcodeDATA_GRID] = CmdDATA_GRID;
    table[kOpcodeCOMBO_ITEM] = CmdCOMBO_ITEM;
}

}  // namespace qel::forms
