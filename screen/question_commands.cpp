// The question and message statements over the dialog service and the current text window.
#include "screen/question_commands.h"

#include <QByteArray>
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/output/visual_control.h"
#include "core/program/error_messages.h"
#include "core/program/opcodes.h"
#include "core/program/program.h"
#include "core/program/run_error_numbers.h"
#include "core/program/run_errors.h"
#include "core/program/screen_layouts.h"
#include "core/runtime/program_control_state.h"
#include "core/shared/runtime_settings.h"
#include "core/values/values.h"
#include "core/vm/operands.h"
#include "platform/dialogs.h"
#include "screen/cell_label.h"
#include "screen/message_panel.h"
#include "screen/screen_metrics.h"
#include "screen/text_window.h"

namespace qel::screen {
namespace {

// Carries out ASK, MSG, ERR and SCROLL. The first three read their operands, stop without showing
// anything if the program's stop flag is set, and then build a box for the dialog service or pass
// the text on. ASK leaves its result in the program's screen state, where it stays until the next
// answered ASK. SCROLL copies a rectangle of the current text window, shifts or blanks the copy
// and writes it back into the row labels.
constexpr std::string_view kConfirmationCaption = "Confirmation";

bool Given(const TPrgData& p, std::size_t offset)
{
    // Type 0 marks an operand the statement leaves out, which differs from one given with an empty
    // value.
    return GetOperand(p, offset).type != 0;
}

char FirstLetter(std::string_view text)
{
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // characters above 127 can be. An empty text gives 0, which matches no letter.
    return text.empty() ? 0 : static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
}

std::string Trimmed(std::string text)
{
    const auto blank = [](char c) { return c == ' '; };
    while (!text.empty() && blank(text.back())) text.pop_back();
    const auto first = std::find_if_not(text.begin(), text.end(), blank);
    text.erase(text.begin(), first);
    return text;
}

}  // namespace

void CmdASK(TPrgData& p)
{
    std::string question = Trimmed(OperandText(p, AskRecord::kQuestion));
    // The second button is the default only if the operand is given and false; leaving it out
    // keeps the first.
    const bool secondDefault =
        Given(p, AskRecord::kDefault) && !OperandBool(p, AskRecord::kDefault);
    const std::string caption = OperandText(p, AskRecord::kCaption);
    const std::string use = Trimmed(OperandText(p, AskRecord::kUse));
    const std::string left = OperandText(p, AskRecord::kLeftButton);
    const std::string right = OperandText(p, AskRecord::kRightButton);
    // Returning here leaves askAnswer as the previous question set it.
    if (p.run.stopFlag) return;

    // OK and Cancel are used when the operand is blank or starts with O in either case, unless the
    // askYesNo setting forces Yes and No.
    const bool okCancel = (use.empty() || FirstLetter(use) == 'O') && !Settings().askYesNo;
    // Programs written for the older screen program count on their questions losing the
    // last character, unless that program is here to show them.
    if (p.qel32 && !Settings().companionPresent && question.size() > 1) question.pop_back();

    BoxRequest box;
    box.text = question;
    box.caption = Given(p, AskRecord::kCaption) ? caption : std::string(kConfirmationCaption);
    box.flags = (okCancel ? MB_OKCANCEL : MB_YESNO) | MB_ICONQUESTION | MB_TOPMOST |
                (secondDefault ? MB_DEFBUTTON2 : MB_DEFBUTTON1);
    if (Given(p, AskRecord::kLeftButton) || Given(p, AskRecord::kRightButton))
        box.buttonCaptions = {left, right};
    EnlargeMessageBox(box);
    const int answer = Dialogs().messageBox(box);
    // The button compared with must match the pair chosen above. Any other result, Cancel or No
    // included, counts as false.
    p.screen.askAnswer = answer == (okCancel ? IDOK : IDYES);
}

void CmdMSG(TPrgData& p)
{
    const std::string text = OperandText(p, MsgRecord::kText);
    const char kind = FirstLetter(OperandText(p, MsgRecord::kKind));
    const std::string caption = OperandText(p, MsgRecord::kCaption);
    if (p.run.stopFlag) return;
    // The panel takes only the text; kind, caption and sound play no part, and the statement does
    // not wait.
    if (OperandIsY(p, MsgRecord::kNoWait)) {
        ShowMessagePanel(p, text);
        return;
    }
    // Any kind other than W, E or C, a missing one included, keeps these information values. Only
    // the first letter counts, so "warning" selects W.
    uint32_t icon = MB_ICONINFORMATION;
    std::string_view title = "Information";
    switch (kind) {
    case 'W':
        icon = MB_ICONWARNING;
        title = "Warning";
        break;
    case 'E':
        icon = MB_ICONERROR;
        title = "Error";
        break;
    case 'C':
        icon = MB_ICONQUESTION;
        title = kConfirmationCaption;
        break;
    default:
        break;
    }
    // Information has its own sound; warnings, errors and confirmations share the warning sound.
    if (OperandIsY(p, MsgRecord::kSound))
        Dialogs().beep(icon == MB_ICONINFORMATION ? MB_OK : MB_ICONWARNING);
    BoxRequest box;
    box.text = text;
    // A caption that is given wins over the title of the kind, even if it is empty.
    box.caption = Given(p, MsgRecord::kCaption) ? caption : std::string(title);
    box.flags = MB_OK | icon | MB_TOPMOST;
    EnlargeMessageBox(box);
    Dialogs().messageBox(box);
}

void CmdERR(TPrgData& p)
{
    TFldDesc number{};
    OperandDesc(p, ErrRecord::kNumber, number);
    if (p.run.stopFlag) return;
    std::optional<std::string> text;
    // A character value is the message itself, a numeric one is looked up as an error number, and
    // any other type falls back to the text of kErrRecordZero.
    switch (number.type) {
    case kTypeAlpha:
        text = ValueToTextUntrimmed(number);
        break;
    case kTypeByte:
    case kTypeShort:
    case kTypeReal:
    case kTypeLong:
        text = ErrorMessageText(ValueToInt(number));
        break;
    default:
        text = ErrorMessageText(kErrRecordZero);
        break;
    }
    // Without a text the statement ends here, so the print error is left unchanged too.
    if (!text) return;
    if (Given(p, ErrRecord::kPrintError)) {
        const int32_t printError = OperandInt(p, ErrRecord::kPrintError);
        // Checked again because one more operand has been read; the print error is set only if the
        // program is still running.
        if (p.run.stopFlag) return;
        p.print.error = printError;
    }
    ShowRunMessage(*text, "Error", false);
}

void CmdSCROLL(TPrgData& p)
{
    TVisualControl* windows = Windows(p);
    // A current window that is not a TextWindow gives null, and the statement then does nothing
    // once its operands are read.
    auto* w = windows != nullptr ? dynamic_cast<TextWindow*>(windows->CurrentWindow()) : nullptr;
    // The sums below are done in 64 bits because two large 32-bit operands could overflow. A start
    // below 1 is moved to 1.
    const int64_t column = std::max<int64_t>(OperandInt(p, ScrollRecord::kColumn), 1);
    const int64_t row = std::max<int64_t>(OperandInt(p, ScrollRecord::kRow), 1);
    int64_t rows = OperandInt(p, ScrollRecord::kRows);
    int64_t columns = OperandInt(p, ScrollRecord::kColumns);
    const int64_t count = OperandInt(p, ScrollRecord::kCount);
    const char direction =
        static_cast<char>(std::toupper(OperandByte(p, ScrollRecord::kDirection)));
    if (p.run.stopFlag || w == nullptr || p.formProgram) return;
    const int windowColumns = std::min(w->Columns(), kMaxWindowColumns);
    if (column > windowColumns || row > w->Rows()) return;
    // Cuts the rectangle at the right edge: column 70 with 20 columns in an 80-column window
    // becomes 11, covering 70 to 80. An exact fit, 71 with 10, also enters here and stays 10.
    if (column + columns > windowColumns) columns = windowColumns - column + 1;
    if (row + rows > w->Rows()) rows = w->Rows() - row + 1;
    // A negative count names no rows or columns to move.
    if (rows < 1 || columns < 1 || count < 0) return;

    // The rectangle's part of each of its rows, blank where a row's text is short.
    std::vector<QByteArray> parts;
    // All rows are copied before any is written, so a shift never reads a row that this statement
    // has already changed.
    for (int64_t r = 0; r < rows; ++r) {
        QByteArray part = w->RowText(static_cast<int>(row + r)).mid(column - 1, columns);
        parts.push_back(part.leftJustified(columns, ' '));
    }
    const QByteArray blank(columns, ' ');
    const bool vertical = direction != 'L' && direction != 'R';
    // A count of 0 blanks the whole rectangle, as does one that would push everything out. The
    // branches below can thus rely on a count between 1 and the extent less 1.
    if (count == 0 || count >= (vertical ? rows : columns)) {
        std::fill(parts.begin(), parts.end(), blank);
    } else if (direction == 'D') {
        // Moving down overlaps towards the end, so it must run backward. With 5 rows and count 2,
        // rows 1 to 3 land on 3 to 5 and rows 1 and 2 turn blank.
        std::move_backward(parts.begin(), parts.end() - count, parts.end());
        std::fill(parts.begin(), parts.begin() + count, blank);
    } else if (direction == 'L') {
        // With count 2, "ABCDE" becomes "CDE" and two blanks; to the right it becomes two blanks
        // and "ABC". The length stays the same either way.
        for (QByteArray& part : parts) part = part.mid(count) + QByteArray(count, ' ');
    } else if (direction == 'R') {
        for (QByteArray& part : parts) part = QByteArray(count, ' ') + part.left(columns - count);
    } else {
        // Any direction other than D, L or R scrolls up. The destination lies before the source,
        // so a forward move is the right one here.
        std::move(parts.begin() + count, parts.end(), parts.begin());
        std::fill(parts.end() - count, parts.end(), blank);
    }

    for (int64_t r = 0; r < rows; ++r) {
        // RowLabel needs the window's row offset added, while RowText above takes the plain row
        // number.
        CellLabel* label = w->RowLabel(static_cast<int>(row + r) + w->RowOffset());
        if (label == nullptr) continue;
        // Padding and cutting to the window's width first makes sure that the replaced span exists
        // even in a short row, and text outside the rectangle keeps its place.
        QByteArray caption = label->Caption().leftJustified(windowColumns, ' ', true);
        caption.replace(column - 1, columns, parts[static_cast<std::size_t>(r)]);
        label->SetCaption(caption);
    }
}

void InstallQuestionCommands(std::span<CommandHandler, kCommandSlots> table)
{
    table[kOpcodeSCROLL] = CmdSCROLL;
    table[kOpcodeERR] = CmdERR;
    table[kOpcodeASK] = CmdASK;
    table[kOpcodeMSG] = CmdMSG;
}

}  // namespace qel::screen
