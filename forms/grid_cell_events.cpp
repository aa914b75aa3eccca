// The cell events of data-grid columns. See grid_cell_events.h.
#include "forms/grid_cell_events.h"

#include <algorithm>
#include <string>

#include "controls/base/bars.h"
#include "core/program/program.h"
#include "core/program/run_errors.h"
#include "core/vm/event_runs.h"
#include "core/vm/field_transfer.h"
#include "forms/form_validation.h"
#include "platform/codepage.h"

namespace qel::forms {

namespace {

using ui::CellEvent;
using ui::TEditorType;
using ui::TQELDGItem;

// The column's field, in list mode at the element of the event's row.
FieldLink CellLink(const CellEvent& event)
{
    FieldLink link = event.column.FieldRecord;
    if (event.listMode && link.elementType == 0 && event.position > 0)
        link.elementNumber = event.position - 1;
    return link;
}

// A list-mode row past the array's last element: storing there would land on the last
// element, so the cell is refused instead.
bool BeyondArray(const CellEvent& event, const FieldLink& link)
{
    if (!event.listMode || link.elementType != 0 || link.type == 0 || event.position <= 0)
        return false;
    return event.position > std::max(link.desc.elemCount, 1);
}

TimeEnterSettings TimeSettings(const TQELDGItem& column)
{
    return {static_cast<int>(column.Settings().TimeFieldType), column.Settings().ElapsedTime,
            column.TimeEditorState != 0};
}

bool IsTimeColumn(const TQELDGItem& column)
{
    return column.Settings().Editor == TEditorType::edTimeEdit;
}

// The field's value as the cell shows it.
QString FieldText(TQELDGItem& column, const FieldLink& link)
{
    const int32_t element = ArrayElementIndex(link);
    if (!IsTimeColumn(column))
        return QStringFrom1252(FieldToText(link.type, link.fieldRef, element));
    TimeEnterSettings settings = TimeSettings(column);
    const std::string text = FieldToTimeEnterText(settings, link.type, link.fieldRef, element);
    column.TimeEditorState = settings.amShown ? 1 : 0;
    return QStringFrom1252(text);
}

// Why a number field cannot take the cell's text, as the person is told; empty when it
// can. Date, time and check-box columns keep their own reading of the text.
std::string NumberRefusal(const CellEvent& event, const FieldLink& link)
{
    const TEditorType editor = event.column.Settings().Editor;
    if (editor == TEditorType::edDateEdit || editor == TEditorType::edTimeEdit ||
        editor == TEditorType::edCheckBox)
        return {};
    const std::string text = To1252(event.text);
    switch (NumberTextFit(link, text)) {
    case NumberFit::kNotANumber:
        return "'" + EchoedText(text) + "' is not a valid number";
    case NumberFit::kTooWide:
        return "'" + EchoedText(text) + "' does not fit in " + To1252(event.column.FieldName());
    default:
        return {};
    }
}

// The cell whose number was last refused, with its text, until a cell is entered or a
// Post is accepted.
struct RefusedNumber {
    const TQELDGItem* column = nullptr;
    QString text;
};

RefusedNumber& LastRefusedNumber()
{
    static RefusedNumber last;
    return last;
}

// The cell text into the field; false when the field refuses it (a date column's text
// that is no date, a number column's text its field cannot hold, which is not stored). A
// text left as the field shows it is not stored again: the field keeps its bytes, so a
// cleared record's row that was only passed through is not a changed record (whose save
// would write a blank line).
bool StoreCell(CellEvent& event, const FieldLink& link)
{
    TQELDGItem& column = event.column;
    const std::string text = To1252(event.text);
    if (IsTimeColumn(column)) {
        StoreTimeEnterToField(TimeSettings(column), link, text);
        return true;
    }
    if (column.Settings().Editor != TEditorType::edDateEdit &&
        event.text == FieldText(column, link))
        return true;
    if (!NumberRefusal(event, link).empty()) return false;
    const std::string shown = StoreTextToField(link, text);
    if (column.Settings().Editor != TEditorType::edDateEdit) return true;
    // The grid gives a date it could not read back to the user as "ERR": a text that is no
    // date and an impossible date ("-1" from the field) alike.
    const bool refused = shown == "ERR" || shown == "-1";
    event.text = refused ? QStringLiteral("ERR") : QStringFrom1252(shown);
    return !refused;
}

bool RunLabel(int32_t location)
{
    if (location < 0) return true;
    RunEventLabel(location);
    return EventSucceeded(EventResult());
}

void CellPre(CellEvent& event, TPrgData& program, const FieldLink& link)
{
    TQELDGItem& column = event.column;
    if (column.PreDone) return;
    column.PreDone = true;
    LastRefusedNumber() = {};
    program.entry.noValidationMessage = false;
    if (column.PrePrgLoc >= 0) {
        if (!RunLabel(column.PrePrgLoc)) {
            event.accept = false;
            return;
        }
        event.text = FieldText(column, link);
    }
    const ui::ColumnSettings& s = column.Settings();
    if (event.text == s.BlankValue && !s.DfltValue.isEmpty())
        event.text = QStringFrom1252(DefaultValueText(To1252(s.DfltValue)));
    auto* bar = dynamic_cast<ui::TStatusBar*>(s.HelpStatusBar.data());
    if (bar != nullptr && bar->SimplePanel()) bar->SetSimpleText(s.HelpStatusBarMsg);
}

void CellPost(CellEvent& event, TPrgData& program, const FieldLink& link)
{
    TQELDGItem& column = event.column;
    if (column.PostDone) return;
    column.PostDone = true;
    // A number its field cannot hold keeps the person in the cell with what was typed, as a
    // failed valid expression does, rather than being stored as 0 or asterisks.
    if (const std::string refusal = NumberRefusal(event, link);
        !refusal.empty() && event.text != FieldText(column, link)) {
        // The warning's box takes the focus from the grid and gives it back, and the grid
        // asks again each time: the same text in the same cell is told once.
        RefusedNumber& last = LastRefusedNumber();
        if (last.column != &column || last.text != event.text) RunWarning(refusal);
        last = {&column, event.text};
        event.accept = false;
        return;
    }
    LastRefusedNumber() = {};
    if (!StoreCell(event, link) || !ValidateGridCell(program, column, false)) {
        event.accept = false;
        return;
    }
    if (column.PostPrgLoc >= 0) RunLabel(column.PostPrgLoc);
    // The cell left shows what its field holds, in the field's display form ("2.50" for
    // the "2.5" typed), as the rows read from the file or the arrays do. A date cell has
    // that from its store already; a check-box cell keeps its own checked or unchecked
    // text, which its state is read from.
    const TEditorType editor = column.Settings().Editor;
    if (column.Settings().ValidCheckOnExit || column.PostPrgLoc >= 0 ||
        (editor != TEditorType::edCheckBox && editor != TEditorType::edDateEdit))
        event.text = FieldText(column, link);
}

}  // namespace

void GridCellEvent(CellEvent& event)
{
    TPrgData* program = CurrentProgram();
    if (program == nullptr) return;
    const FieldLink link = CellLink(event);
    if (BeyondArray(event, link)) {
        event.accept = false;
        if (event.kind == ui::ceCellPre || event.kind == ui::ceCellPost)
            RunWarning("Row " + std::to_string(event.position) + " of the grid lies beyond the " +
                       std::to_string(std::max(link.desc.elemCount, 1)) + " elements of " +
                       To1252(event.column.FieldName()));
        return;
    }
    switch (event.kind) {
    case ui::ceCellPre:
        return CellPre(event, *program, link);
    case ui::ceCellPost:
        return CellPost(event, *program, link);
    case ui::ceCellChange:
        StoreCell(event, link);
        if (event.column.ChangePrgLoc >= 0) RunLabel(event.column.ChangePrgLoc);
        return;
    case ui::ceCellClick:
        StoreCell(event, link);
        event.accept = RunLabel(event.column.ClickPrgLoc);
        event.text = FieldText(event.column, link);
        return;
    case ui::ceCheckBoxClick:
        StoreCell(event, link);
        RunLabel(event.column.ClickPrgLoc);
        event.accept = true;
        return;
    default:
        return;
    }
}

void BindGridCellEvents(TQELDGItem& column)
{
    column.OnCellPre = GridCellEvent;
    column.OnCellPost = GridCellEvent;
    column.OnCellChange = GridCellEvent;
    column.OnCellClick = GridCellEvent;
}

}  // namespace qel::forms
