// The screen, keyboard and mouse functions: the output cursor, characters and colours of the
// character screen, its size, the key waiting and the key flags, what ENTER, a click and the
// designed forms left, the caret of a form's memo, colour names and the colour dialog.
//
// Invariants:
//  - They read the state the character screen and the forms keep; only INKEY (which takes
//    the key and clears the key flags) and CHOOSE_COLOR (which shows the dialog) do more.
//  - INKEY "W" waits on the user-interface thread by pumping, so the program's own timers
//    and events run meanwhile; the wait ends when the program stops or goes, or the runtime
//    closes, and a program that went is never touched again.
//  - A form handle a program passes is used only once the handle registry knows it as a form.
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/output/control_services.h"
#include "core/output/key_wait.h"
#include "core/output/print_destination.h"
#include "core/output/visual_control.h"
#include "core/program/program.h"
#include "core/runtime/program_control_state.h"
#include "core/runtime/sys_data.h"
#include "core/shared/runtime_services.h"
#include "core/values/color_names.h"
#include "core/values/text_utils.h"
#include "core/vm/key_names.h"
#include "functions/arguments.h"
#include "functions/families.h"
#include "platform/dialogs.h"
#include "platform/handles.h"

namespace qel {

namespace {

constexpr std::size_t kMaxColorName = 30;
constexpr int kMaxLineText = 132;

TWindow* CurrentWindow(TPrgData& p)
{
    TVisualControl* windows = Windows(p);
    return windows != nullptr ? windows->CurrentWindow() : nullptr;
}

void SetTrue(TPrgData& p)
{
    SetLogicalResult(p, 1, ResultRef(p));
}

void FnCOL(TPrgData& p)
{
    SetIntResult(p, OutputColumn(p), ResultRef(p));
}

void FnROW(TPrgData& p)
{
    SetIntResult(p, OutputLine(p), ResultRef(p));
}

// The key the program may take: the key name's code of the virtual key and shift, else the
// code the screen made of the key.
uint16_t WaitingKeyCode(const EntryState& entry)
{
    if (!entry.keyReady) return 0;
    const uint16_t named =
        entry.lastKey != 0 ? KeyNameCode(entry.lastKey, entry.keyShift) : uint16_t{0};
    return named != 0 ? named : entry.keyCode;
}

void FnINKEY(TPrgData& p)
{
    if (p.formProgram) {
        SetIntResult(p, 0, ResultRef(p));
        return;
    }
    // A key polled for, as one waited for, is typed into the screen.
    ShowScreenForInput(p);
    if (ArgLetter(p, 1) == 'W' && !p.entry.keyReady) {
        const std::weak_ptr<ProgramControlState> alive = WatchProgram(p);
        while (!p.entry.keyReady && !p.run.trapPending && !p.run.stopFlag) {
            const WaitEnd waited = PumpKeyWait(p, alive);
            if (waited == WaitEnd::ProgramGone) return;
            if (waited != WaitEnd::None) break;
        }
    }
    const uint16_t code = WaitingKeyCode(p.entry);
    p.entry.keyReady = false;
    p.entry.escPressed = false;
    p.run.trapPending = false;
    SetIntResult(p, code, ResultRef(p));
}

void FnISCLR(TPrgData& p)
{
    SetTrue(p);
}

void FnESC(TPrgData& p)
{
    SetLogicalResult(p, p.entry.escPressed ? 1 : 0, ResultRef(p));
}

// With "A" or "T" the window's colour, which an I result cuts to its low 16 bits; otherwise
// the character at a cell of the screen, counted in the current window's own row labels.
void FnGSCHR(TPrgData& p)
{
    const char letter = ArgLetter(p, 1);
    TWindow* w = CurrentWindow(p);
    if (letter == 'A' || letter == 'T') {
        const int32_t color = w == nullptr    ? 0
                              : letter == 'A' ? w->ShownBackRGB()
                                              : w->ShownTextRGB();
        SetIntResult(p, color, ResultRef(p));
        return;
    }
    const int32_t column = ArgInt(p, 2);
    const int32_t row = ArgInt(p, 3);
    int32_t columns = 0, rows = 0;
    if (SysDataExists()) {
        columns = SysData().display.videoCols;
        rows = SysData().display.videoRows;
    }
    std::string line;
    if (w != nullptr && column >= 1 && row >= 1 && column <= columns && row <= rows)
        line = w->RowLabelText(row);
    if (line.size() > kMaxLineText) line.resize(kMaxLineText);
    if (column < 1 || static_cast<std::size_t>(column) > line.size()) {
        SetEmptyResult(p, ResultRef(p));
        return;
    }
    SetAlphaResult(p, std::string_view(line).substr(static_cast<std::size_t>(column) - 1, 1),
                   ResultRef(p));
}

void FnLSTCHR(TPrgData& p)
{
    SetIntResult(p, p.entry.keyCode, ResultRef(p));
}

void FnENTER(TPrgData& p)
{
    SetLogicalResult(p, p.entry.postResult ? 1 : 0, ResultRef(p));
}

void FnMOUSE_ACT(TPrgData& p)
{
    SetLogicalResult(p, 0, ResultRef(p));
}

void FnMOUSE_ROW(TPrgData& p)
{
    SetIntResult(p, p.screen.mouseY, ResultRef(p));
}

void FnMOUSE_COL(TPrgData& p)
{
    SetIntResult(p, p.screen.mouseX, ResultRef(p));
}

// A form handle that the registry does not know as a live form is refused unused, as 0.
int32_t MemoCaret(TPrgData& p, bool line)
{
    const std::string name = ArgTrimmed(p, 1);
    const std::optional<FormId> form = ArgFormHandle(p, 2);
    if (!form || *form == 0 || p.run.stopFlag) return 0;
    return Services().forms->MemoCaret(p, *form, name, line);
}

void FnMEMO_COL(TPrgData& p)
{
    SetIntResult(p, MemoCaret(p, false), ResultRef(p));
}

void FnMEMO_ROW(TPrgData& p)
{
    SetIntResult(p, MemoCaret(p, true), ResultRef(p));
}

void FnMOUSE_ON(TPrgData& p)
{
    SetTrue(p);
}

void FnWINDOW_PTR(TPrgData& p)
{
    TWindow* w = CurrentWindow(p);
    SetLongResult(p, w != nullptr ? static_cast<int32_t>(w->Handle()) : 0, ResultRef(p));
}

// The system colours by their index, in that order.
constexpr std::array<std::string_view, 21> kSystemColorNames = {
    "SCROLLBAR",    "BACKGROUND",     "ACTIVECAPTION", "INACTIVECAPTION", "MENU",
    "WINDOW",       "WINDOWFRAME",    "MENUTEXT",      "WINDOWTEXT",      "CAPTIONTEXT",
    "ACTIVEBORDER", "INACTIVEBORDER", "APPWORKSPACE",  "HIGHLIGHT",       "HIGHLIGHTTEXT",
    "BTNFACE",      "BTNSHADOW",      "GRAYTEXT",      "BTNTEXT",         "INACTIVECAPTIONTEXT",
    "BTNHIGHLIGHT",
};

struct NamedScreenColor {
    std::string_view name;
    ScreenColor role;
};
// The screen's own colours; the text colours of windows and menus take "SET" after their
// names, which the system colours already use.
constexpr NamedScreenColor kScreenColorNames[] = {
    {"NORMALBKG", ScreenColor::NormalBkg}, {"NORMALTEXT", ScreenColor::NormalText},
    {"BOXBKG", ScreenColor::BoxBkg},       {"BOXTEXT", ScreenColor::BoxText},
    {"ENTERBKG", ScreenColor::EnterBkg},   {"ENTERTEXT", ScreenColor::EnterText},
    {"MSGBKG", ScreenColor::MsgBkg},       {"MSGTEXT", ScreenColor::MsgText},
    {"WINDOWBKG", ScreenColor::WindowBkg}, {"WINDOWTEXTSET", ScreenColor::WindowText},
    {"MENUBKG", ScreenColor::MenuBkg},     {"MENUTEXTSET", ScreenColor::MenuText},
    {"CHOICEBKG", ScreenColor::ChoiceBkg}, {"CHOICETEXT", ScreenColor::ChoiceText},
    {"BUTTONBKG", ScreenColor::ButtonBkg}, {"BUTTONTEXT", ScreenColor::ButtonText},
    {"ECOLORBKG", ScreenColor::EcolorBkg}, {"ECOLORTEXT", ScreenColor::EcolorText},
    {"SHADOWBKG", ScreenColor::ShadowBkg}, {"SHADOWTEXT", ScreenColor::ShadowText},
};

struct PlainColor {
    std::string_view name;
    TColor value;  // blue, green, red bytes
};
constexpr PlainColor kPlainColors[] = {
    {"BLACK", 0x000000},  {"MAROON", 0x000080},  {"GREEN", 0x008000}, {"OLIVE", 0x008080},
    {"NAVY", 0x800000},   {"PURPLE", 0x800080},  {"TEAL", 0x808000},  {"GRAY", 0x808080},
    {"SILVER", 0xC0C0C0}, {"RED", 0x0000FF},     {"LIME", 0x00FF00},  {"YELLOW", 0x00FFFF},
    {"BLUE", 0xFF0000},   {"FUCHSIA", 0xFF00FF}, {"AQUA", 0xFFFF00},  {"LTGRAY", 0xC0C0C0},
    {"DKGRAY", 0x808080}, {"WHITE", 0xFFFFFF},
};

TColor NamedColor(std::string_view name)
{
    for (std::size_t i = 0; i < kSystemColorNames.size(); ++i)
        if (kSystemColorNames[i] == name) return SystemColor(static_cast<int>(i));
    for (const NamedScreenColor& c : kScreenColorNames)
        if (c.name == name) return SysDataExists() ? SysData().color(c.role) : 0;
    for (const PlainColor& c : kPlainColors)
        if (c.name == name) return c.value;
    return 0;
}

void FnGET_WCOLOR(TPrgData& p)
{
    std::string name = ArgTrimmed(p, 1);
    if (name.size() > kMaxColorName) name.resize(kMaxColorName);
    SetLongResult(p, NamedColor(UpperCaseChars(name)), ResultRef(p));
}

void FnCHOOSE_COLOR(TPrgData& p)
{
    SetLongResult(p, static_cast<TColor>(Dialogs().chooseColor().value_or(0)), ResultRef(p));
}

void FnGET_ELEM_NUM(TPrgData& p)
{
    SetLongResult(p, p.entry.entryElement, ResultRef(p));
}

void FnCLICKED_ON(TPrgData& p)
{
    SetLogicalResult(p, p.entry.clickEvaluating ? 1 : 0, ResultRef(p));
}

void FnMAX_ROWS(TPrgData& p)
{
    SetIntResult(p, Services().screen->ClientCells().rows, ResultRef(p));
}

void FnMAX_COLS(TPrgData& p)
{
    SetIntResult(p, Services().screen->ClientCells().columns, ResultRef(p));
}

// The View menu's three sizes.
void FnWHICH_SIZE(TPrgData& p)
{
    const int size = SysDataExists() ? SysData().display.fontSizeText : 0;
    SetIntResult(p, size == 9 ? 1 : size == 16 ? 2 : size == 18 ? 3 : 0, ResultRef(p));
}

void FnLAST_OBJ_CLICK(TPrgData& p)
{
    SetAlphaResult(p, p.screen.lastClickedName, ResultRef(p));
}

const FunctionEntry kScreenFunctions[] = {
    {"COL", FnCOL},
    {"ROW", FnROW},
    {"INKEY", FnINKEY},
    {"ISCLR", FnISCLR},
    {"ESC", FnESC},
    {"GSCHR", FnGSCHR},
    {"LSTCHR", FnLSTCHR},
    {"ENTER", FnENTER},
    {"MOUSE_ACT", FnMOUSE_ACT},
    {"MOUSE_ROW", FnMOUSE_ROW},
    {"MOUSE_COL", FnMOUSE_COL},
    {"MEMO_COL", FnMEMO_COL},
    {"MEMO_ROW", FnMEMO_ROW},
    {"MOUSE_ON", FnMOUSE_ON},
    {"WINDOW_PTR", FnWINDOW_PTR},
    {"GET_WCOLOR", FnGET_WCOLOR},
    {"CHOOSE_COLOR", FnCHOOSE_COLOR},
    {"GET_ELEM_NUM", FnGET_ELEM_NUM},
    {"CLICKED_ON", FnCLICKED_ON},
    {"MAX_ROWS", FnMAX_ROWS},
    {"MAX_COLS", FnMAX_COLS},
    {"WHICH_SIZE", FnWHICH_SIZE},
    {"LAST_OBJ_CLICK", FnLAST_OBJ_CLICK},
};

}  // namespace

std::span<const FunctionEntry> ScreenFunctions()
{
    return kScreenFunctions;
}

}  // namespace qel
