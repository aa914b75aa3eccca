// The window commands over the program's window stack and the text windows of the screen.
#include "screen/window_commands.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>

#include "controls/base/colors.h"
#include "core/output/visual_control.h"
#include "core/program/opcodes.h"
#include "core/program/program.h"
#include "core/program/run_error_numbers.h"
#include "core/program/run_errors.h"
#include "core/program/screen_layouts.h"
#include "core/runtime/program_control_state.h"
#include "core/runtime/sys_data.h"
#include "core/shared/runtime_services.h"
#include "core/shared/runtime_settings.h"
#include "core/vm/assignment_commands.h"
#include "core/vm/operands.h"
#include "platform/address_space.h"
#include "platform/codepage.h"
#include "platform/handles.h"
#include "screen/character_screen.h"
#include "screen/entry_controls.h"
#include "screen/screen_colors.h"

namespace qel::screen {
namespace {

// WINDEF's field must hold the window's id and the byte after it.
constexpr int32_t kMinSaveFieldBytes = 5;
// Longer colour names are cut to this length before the lookup.
constexpr std::size_t kMaxColorName = 20;
constexpr int kMaxCaption = 132;

// Gives nullptr both when there is no window stack and when the current window is not a
// TextWindow, so callers need a single test.
TextWindow* CurrentTextWindow(TPrgData& p)
{
    TVisualControl* windows = Windows(p);
    return windows != nullptr ? dynamic_cast<TextWindow*>(windows->CurrentWindow()) : nullptr;
}

// Upper-cases the operand's byte, so a statement may give its letters in either case.
char Letter(const TPrgData& p, std::size_t offset)
{
    return static_cast<char>(std::toupper(OperandByte(p, offset)));
}

// An operand of type 0 is one the statement left out. This tells a missing operand from one that
// was given with the value 0.
bool Given(const TPrgData& p, std::size_t offset)
{
    return GetOperand(p, offset).type != 0;
}

// The value is first put into four temporary bytes and described as a long field, because
// StoreToOperand takes its source as a field description. When no temporary is to be had, the
// target field keeps its old value.
void StoreInteger(TPrgData& p, Operand field, int32_t value)
{
    const VAddr at = TempAlloc(p, 4);
    if (at == kNil) return;
    ProgramMemory().writeI32(at, value);
    StoreToOperand(p, field.type, field.ref, MakeFldDesc(kTypeLong, at, 10, 4, 0));
}

// Works as StoreInteger does, with a single byte described as a one-character alpha field.
void StoreCharacter(TPrgData& p, Operand field, uint8_t ch)
{
    const VAddr at = TempAlloc(p, 1);
    if (at == kNil) return;
    ProgramMemory().writeU8(at, ch);
    StoreToOperand(p, field.type, field.ref, MakeFldDesc(kTypeAlpha, at, 1, 1, 0));
}

// WINDOW and WINDEF: the window the statement describes, opened over the program's windows.
// A definition (WINDEF) opens hidden and never makes the pending base window.
TextWindow* OpenStatementWindow(TPrgData& p, bool definition)
{
    const DisplaySettings& display = SysData().display;
    // Cells far off the screen would overflow the pixel arithmetic; the sizes are the ones a
    // window can have.
    const auto cell = [](int32_t v) {
        // Rows are held to the same bounds as columns. Negative cells down to -kMaxWindowColumns
        // pass, so a window may begin left of or above the screen.
        return std::clamp<int32_t>(v, -kMaxWindowColumns, 2 * kMaxWindowColumns);
    };
    WindowOpen open;
    open.column = cell(OperandInt(p, WindowRecord::kColumn));
    open.row = cell(OperandInt(p, WindowRecord::kRow));
    // A size of 0 or less becomes 1, so a window has at least one text cell.
    open.rows = std::clamp<int32_t>(OperandInt(p, WindowRecord::kRows), 1, kMaxWindowRows);
    open.columns = std::clamp<int32_t>(OperandInt(p, WindowRecord::kColumns), 1, kMaxWindowColumns);
    open.title = OperandText(p, WindowRecord::kTitle);
    open.titlePlace = Letter(p, WindowRecord::kTitlePlace);
    open.box = Letter(p, WindowRecord::kBox);
    open.shadow = Letter(p, WindowRecord::kShadow);
    open.hidden = definition;

    // USE_COLORS picks the settings' window colours. A "QEL32" program reads the flag the
    // other way round; beside the companion screen program every other program takes them.
    bool settingsColors = OperandIsY(p, WindowRecord::kUseColors);
    // With the flag at N, a qel32 program gets the settings' colours, while another program
    // without the companion gets the colours named in its statement. With Y it is the reverse for
    // qel32, and the settings' colours for the others.
    if (p.qel32)
        settingsColors = !settingsColors;
    else if (Settings().companionPresent)
        settingsColors = true;
    if (settingsColors) {
        open.windowColor = display.windowBkgColor;
        open.textColor = display.windowTextColor;
    } else {
        open.windowColor = OperandInt(p, WindowRecord::kColor);
        open.textColor = OperandInt(p, WindowRecord::kTextColor);
    }

    TVisualControl* windows = Windows(p);
    if (windows == nullptr) return nullptr;
    // The base window must be in place before OpenWindow runs, so that the statement's window
    // opens over it. It starts at the same cell and is one row and one column larger: a window of
    // 8 by 40 gets a base of 9 by 41. If none could be made, the statement's window is opened all
    // the same.
    if (!definition && p.screen.baseWindowPending) {
        if (auto base =
                CreateBaseWindowAt(p, open.row, open.column, open.rows + 1, open.columns + 1))
            windows->SetBaseWindow(std::move(base));
    }
    return OpenWindow(p, open);
}

}  // namespace

void CmdWINDOW(TPrgData& p)
{
    if (p.formProgram) return;
    OpenStatementWindow(p, false);
}

// Opens the window hidden and leaves its id in the program's field, from which CmdWINACT later
// reads it back.
void CmdWINDEF(TPrgData& p)
{
    if (p.formProgram) return;
    TFldDesc save{};
    OperandDesc(p, WindowRecord::kSaveField, save);
    // Working out the operand can itself stop the program; the description is then not to be
    // relied on.
    if (p.run.stopFlag) return;
    // Checked before the window is opened, so a field that is too short leaves no window behind on
    // the stack.
    if (save.type == kTypeNone || save.size < kMinSaveFieldBytes) {
        RunFatalNo(kErrSaveFieldTooShort);
        return;
    }
    TextWindow* w = OpenStatementWindow(p, true);
    if (w == nullptr) return;
    // Hidden, so that it is not taken as the current window until WINACT names it.
    w->hidden = true;
    w->SetActiveLook(false);
    ProgramMemory().tryWrite<uint32_t>(save.data, w->Handle());
}

void CmdWINACT(TPrgData& p)
{
    if (p.formProgram) return;
    TVisualControl* windows = Windows(p);
    TFldDesc field{};
    OperandDesc(p, LeadingRecord::kValue, field);
    if (p.run.stopFlag || windows == nullptr) return;
    // A missing field, one under four bytes or one that cannot be read gives id 0, which ends in
    // the same fatal error as an id that finds no window.
    const uint32_t id = field.type != kTypeNone && field.size >= 4
                            ? ProgramMemory().tryRead<uint32_t>(field.data).value_or(0)
                            : 0;
    TextWindow* w = id != 0 ? Handles().find<TextWindow>(id) : nullptr;
    // Only a window of this program's own stack: another program's window may go with its
    // program while this one still names it. Compared, never used, before that.
    bool own = false;
    // The search begins at place 1, so a window standing only at place 0 is refused. It also ends
    // at once when the id found nothing, as w is then nullptr.
    for (int place = 1; w != nullptr && !own && place < windows->Count(); ++place)
        own = windows->Window(place) == w;
    if (!own) {
        RunFatalNo(kErrNoSuchWindow);
        return;
    }
    TWindow* current = windows->CurrentWindow();
    // Naming the window that is already current does not switch its active look off first.
    if (current != nullptr && current != w) current->SetActiveLook(false);
    w->SetActiveLook(true);
    // A WINDEF window keeps its hidden mark: once another window is active it is not
    // chosen as the current window again until the next WINACT.
    const bool marked = w->hidden;
    // The mark is saved before Show and put back after it, so whatever Show does to it has no
    // effect here.
    w->Show(true);
    w->hidden = marked;
    w->BringToFront();
    windows->activeWindow = w;
    // Runs last, when the stack already names w as its active window.
    Services().assignmentHooks->RefreshScreenFields(p);
}

void CmdFORCE(TPrgData& p)
{
    if (TVisualControl* windows = Windows(p)) windows->fullScreen = OperandIsY(p, OnOffRecord::kOn);
}

void CmdCLRSCR(TPrgData& p)
{
    if (p.formProgram) return;
    if (TextWindow* w = CurrentTextWindow(p)) w->ClearText();
}

void CmdRSCR(TPrgData& p)
{
    if (p.formProgram) return;
    if (TVisualControl* windows = Windows(p)) windows->RestoreScreen(2, false);
}

void CmdCLRLNE(TPrgData& p)
{
    if (p.formProgram) return;
    const int32_t column = OperandInt(p, ClrlneRecord::kColumn);
    const int32_t row = OperandInt(p, ClrlneRecord::kRow);
    int64_t count = OperandInt(p, ClrlneRecord::kCount);
    const int videoCols = SysData().display.videoCols;
    // A count of 0 clears to the end of the screen row. With 80 video columns, column 5 and count
    // 0 give last = min(84, 80) = 80, which is 76 blanks; count 10 gives last = 14, which is 10
    // blanks.
    if (count == 0) count = videoCols;
    // Added in 64 bits, since a large column and count together would overflow 32. A negative
    // count puts last before column, and the check below then leaves the row alone.
    const int64_t last = std::min<int64_t>(int64_t{column} + count - 1, videoCols);
    TVisualControl* windows = Windows(p);
    if (windows == nullptr) return;
    // ABS aims the statement at the base window instead of the current one; the row is then
    // checked against that window's rows.
    TWindow* w =
        OperandIsY(p, ClrlneRecord::kAbs) ? windows->BaseWindow() : windows->CurrentWindow();
    if (w == nullptr || row < 1 || row > w->Rows() || column < 1 || column > kMaxCaption ||
        last < column)
        return;
    const auto blanks = static_cast<std::size_t>(std::min<int64_t>(last, kMaxCaption) - column + 1);
    // The statement counts text rows while WriteRowLabel counts labels, so the offset steps over a
    // top border or title row.
    w->WriteRowLabel(row + w->RowOffset(), column, std::string(blanks, ' '));
}

void CmdCLRSF(TPrgData& p)
{
    if (p.formProgram) return;
    if (TextWindow* w = CurrentTextWindow(p)) FreeEntryControls(*w);
}

// D and E act on the current window's panel, while L, U and R only concern the program's redisplay
// of its fields. Any other letter does nothing.
void CmdSCRN(TPrgData& p)
{
    if (p.formProgram) return;
    switch (Letter(p, ScrnRecord::kAction)) {
    case 'D':
        // The panel is null once its parent window has been freed, even though the TextWindow is
        // still there.
        if (TextWindow* w = CurrentTextWindow(p); w != nullptr && w->Panel() != nullptr)
            w->Panel()->setEnabled(false);
        break;
    case 'E':
        if (TextWindow* w = CurrentTextWindow(p); w != nullptr && w->Panel() != nullptr) {
            w->Panel()->setEnabled(true);
            // Disabling a widget takes the keyboard focus from it, so enabling has to give it
            // back.
            w->Panel()->setFocus();
        }
        break;
    case 'L':
        p.screen.autoRedisplay = false;
        break;
    case 'U':
        p.screen.autoRedisplay = true;
        break;
    case 'R':
        // U only allows redisplay again; R also refreshes the fields at once.
        p.screen.autoRedisplay = true;
        Services().assignmentHooks->RefreshScreenFields(p);
        break;
    default:
        break;
    }
}

void CmdWCOLOR(TPrgData& p)
{
    std::string name = UpperCase1252(OperandText(p, WcolorRecord::kName));
    if (name.size() > kMaxColorName) name.resize(kMaxColorName);
    const int32_t value = OperandInt(p, WcolorRecord::kValue);
    // A value of 0 leaves before the name is looked up, so it changes no colour and gives no
    // warning, even for an unknown name.
    if (value == 0 || name.empty() || p.run.stopFlag) return;
    const std::optional<ScreenColor> role = ScreenColorNamed(name);
    if (!role) {
        RunWarningNo(kErrUnknownColorName);
        return;
    }
    SysData().color(*role) = value;
}

void CmdROW_COLOR(TPrgData& p)
{
    if (p.formProgram) return;
    TextWindow* w = CurrentTextWindow(p);
    if (w == nullptr) return;
    const int32_t from = OperandInt(p, RowColorRecord::kFrom);
    int32_t thru = OperandInt(p, RowColorRecord::kThru);
    // A missing or zero end means the single row `from`. In a window of 8 rows, 3 to 50 colours 3
    // to 8, and an end before the start colours nothing.
    if (thru == 0) thru = from;
    thru = std::min(thru, w->Rows());
    if (from < 1 || from > w->Rows()) return;
    // 0, given or not, is the window's own colour, as everywhere on the screen; a pair that
    // would hide the rows' text leaves them in the window's colours.
    const TColor back =
        Given(p, RowColorRecord::kColor) ? OperandInt(p, RowColorRecord::kColor) : 0;
    const TColor text =
        Given(p, RowColorRecord::kTextColor) ? OperandInt(p, RowColorRecord::kTextColor) : 0;
    const ColorPair own{w->ShownBackColor(), w->ShownTextColor()};
    // Each colour left at 0 is filled in from the window before the pair is judged, so a lone text
    // colour is tested against the background it will really stand on.
    const ColorPair shown =
        ReadablePair({back != 0 ? back : own.back, text != 0 ? text : own.text}, own);
    for (int32_t label = from; label <= thru; ++label) {
        // RowLabel counts from the window's first label and no RowOffset is added, so in a boxed
        // window 1 is the top border.
        CellLabel* row = w->RowLabel(label);
        if (row == nullptr) continue;
        row->SetBackColor(shown.back);
        row->SetTextColor(shown.text);
        row->update();
    }
}

void CmdCAPTION(TPrgData& p)
{
    RuntimeSettings& settings = Settings();
    // Once locked, the statement ends before its text is even worked out.
    if (settings.captionLocked) return;
    const std::string text = OperandText(p, CaptionRecord::kText);
    if (p.run.stopFlag) return;
    // Kept in the program's state as well, so the caption is not lost when there is no screen form
    // yet.
    p.screen.caption = text;
    if (TForm2* form = TheScreenForm()) form->setWindowTitle(QStringFrom1252(text));
    // Set last, so the statement that locks the caption still sets its own text. The lock is in
    // the runtime settings and not in the program's state.
    settings.captionLocked = OperandIsY(p, CaptionRecord::kDontChange);
}

void CmdGRAY(TPrgData& p)
{
    p.screen.greyOff = !OperandIsY(p, OnOffRecord::kOn);
}

// With the letter S it writes one character into the current window; with any other letter it
// reads the character and the colours into the fields that were given.
void CmdScreenChar(TPrgData& p)
{
    if (p.formProgram) return;
    const int32_t column = OperandInt(p, ScrchrRecord::kColumn);
    const int32_t row = OperandInt(p, ScrchrRecord::kRow);
    const DisplaySettings& display = SysData().display;
    if (column < 1 || row < 1 || column > display.videoCols || row > display.videoRows) return;
    TextWindow* w = CurrentTextWindow(p);
    // The row counts the window's own labels: a window smaller than the screen has fewer.
    CellLabel* label = w != nullptr ? w->RowLabel(row) : nullptr;
    // Column n is byte n - 1 of the caption, so this check keeps both the read below and the write
    // inside the row.
    if (label == nullptr || column > std::min<int>(label->Caption().size(), kMaxCaption)) return;
    const uint8_t here = static_cast<uint8_t>(label->Caption()[column - 1]);

    if (Letter(p, ScrchrRecord::kLetter) == 'S') {
        // Without a value, or with an empty one, the character already there is written again. Of
        // a longer value only the first byte counts: 'AB' writes A.
        uint8_t ch = here;
        if (Given(p, ScrchrRecord::kDisp)) {
            const std::string value = ValueText(p, GetOperand(p, ScrchrRecord::kDisp));
            if (p.run.stopFlag) return;
            if (!value.empty()) ch = static_cast<uint8_t>(value.front());
        }
        label->WriteOver(column - 1, QByteArray(1, static_cast<char>(ch)));
        return;
    }
    if (Given(p, ScrchrRecord::kDisp)) StoreCharacter(p, GetOperand(p, ScrchrRecord::kDisp), here);
    // A store may stop the program, so the flag is tested again before each further one. The
    // colours are those the window shows, so colours given to single rows by CmdROW_COLOR do not
    // appear here.
    if (Given(p, ScrchrRecord::kAtrb) && !p.run.stopFlag)
        StoreInteger(p, GetOperand(p, ScrchrRecord::kAtrb),
                     static_cast<int32_t>(ui::ColorToRGB(w->ShownBackColor())));
    if (Given(p, ScrchrRecord::kTextColor) && !p.run.stopFlag)
        StoreInteger(p, GetOperand(p, ScrchrRecord::kTextColor),
                     static_cast<int32_t>(ui::ColorToRGB(w->ShownTextColor())));
}

// The span has a fixed length, so an array of another size does not compile. Slots of other
// opcodes are left as they were.
void InstallWindowCommands(std::span<CommandHandler, kCommandSlots> table)
{
    table[kOpcodeCLRSCR] = CmdCLRSCR;
    table[kOpcodeSCRCHR] = CmdScreenChar;
    table[kOpcodeCLRLNE] = CmdCLRLNE;
    table[kOpcodeCLRSF] = CmdCLRSF;
    table[kOpcodeWINDEF] = CmdWINDEF;
    table[kOpcodeWINACT] = CmdWINACT;
    table[kOpcodeWINDOW] = CmdWINDOW;
    table[kOpcodeRSCR] = CmdRSCR;
    table[kOpcodeFORCE] = CmdFORCE;
    table[kOpcodeSCRN] = CmdSCRN;
    table[kOpcodeWCOLOR] = CmdWCOLOR;
    table[kOpcodeCAPTION] = CmdCAPTION;
    table[kOpcodeGRAY] = CmdGRAY;
    table[kOpcodeROW_COLOR] = CmdROW_COLOR;
}

}  // namespace qel::screen
