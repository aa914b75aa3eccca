// Output position, value output and line ends on the screen, the printer and print files.
#include "core/output/output_position.h"

#include <algorithm>
#include <string>

#include "core/output/control_services.h"
#include "core/output/print_destination.h"
#include "core/output/visual_control.h"
#include "core/program/program.h"
#include "core/runtime/program_control_state.h"
#include "core/shared/runtime_services.h"
#include "core/values/values.h"

namespace qel {

namespace {

// A page ended by the last statement is ejected before the next output reaches it.
void FeedPendingPage(TPrgData& p)
{
    bool& newPage = ControlState(p).newPage;
    if (!newPage) return;
    newPage = false;
    Services().print->FormFeed(p);
}

void WriteOnScreen(TPrgData& p, std::string_view text)
{
    TVisualControl* windows = Windows(p);
    if (windows == nullptr) return;
    int column = 0, labelRow = 0;
    TWindow* w = windows->WindowAtCursor(column, labelRow);
    if (w == nullptr) return;
    // A full-screen cursor counts columns from the screen's edge, which on the rows
    // between a box's top and bottom lies one border cell left of the text.
    if (windows->fullScreen && labelRow > 1 && labelRow < w->Bottom() - w->Top() + 1)
        column -= w->ColumnOffset();
    if (column >= 1 && column < kMaxOutputText) {
        const std::size_t room = static_cast<std::size_t>(kMaxOutputText - column);
        w->WriteRowLabel(labelRow, column, text.substr(0, room));
    }
    SetOutputColumn(p, OutputColumn(p) + static_cast<int32_t>(text.size()));
}

}  // namespace

bool SetOutputPosition(TPrgData& p, int32_t column, int32_t line)
{
    const char destination = p.print.destination;
    if (destination == 'W') return true;
    if (column > OutputColCount(p) || line > OutputRowCount(p)) return false;
    // The line goes first: on a printer or file a line end starts again at column 1, so
    // reaching the column first would lose it.
    if (line > 0) {
        if (destination == 'S') {
            SetOutputLine(p, line);
        } else {
            // A line above the current one lies on the next page.
            if (line < OutputLine(p)) PrintPageBreak(p);
            while (OutputLine(p) < line) OutputNewLine(p);
        }
    }
    if (column > 0) {
        const int32_t current = OutputColumn(p);
        if (destination != 'S' && column > current)
            OutputText(p, std::string(static_cast<std::size_t>(column - current), ' '));
        else
            SetOutputColumn(p, column);
    }
    return true;
}

void OutputFieldValue(TPrgData& p, const TFldDesc& value)
{
    std::string text;
    {
        FixedWidthText wholeWidth;
        text = ValueToTextUntrimmed(value);
    }
    OutputValueText(p, std::move(text));
}

void OutputValueText(TPrgData& p, std::string text)
{
    if (text.size() > static_cast<std::size_t>(kMaxOutputText)) text.resize(kMaxOutputText);
    std::replace(text.begin(), text.end(), '\0', ' ');
    if (OutputLine(p) > OutputRowCount(p)) PrintPageBreak(p);
    OutputText(p, text);
}

void OutputText(TPrgData& p, std::string_view text)
{
    switch (p.print.destination) {
    case 'S':
        WriteOnScreen(p, text);
        return;
    case 'P':
    case 'D':
    case 'W':
        FeedPendingPage(p);
        p.print.columnCounter += Services().print->OutputText(p, text);
        return;
    default:
        return;
    }
}

void OutputNewLine(TPrgData& p)
{
    switch (p.print.destination) {
    case 'S':
        if (TVisualControl* windows = Windows(p))
            if (TWindow* w = windows->CurrentWindow()) w->SetCursor(1, w->CursorRow() + 1);
        return;
    case 'X':
        return;
    case 'P':
        // Only a printer driven directly is sent the line end; the canvas places each text
        // by the line counter.
        if (ControlState(p).printer.direct) {
            FeedPendingPage(p);
            Services().print->OutputNewLine(p);
        }
        break;
    default:
        FeedPendingPage(p);
        Services().print->OutputNewLine(p);
        break;
    }
    p.print.columnCounter = 1;
    ++p.print.lineCounter;
}

}  // namespace qel
