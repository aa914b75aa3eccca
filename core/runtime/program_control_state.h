// The part of a program's run state that program control adds to the program object: its
// text-window stack, its settings store, its printer settings, the hidden memo of WRAP and
// what the legacy statements keep.
//
// Invariants: ControlState(program) always gives the same record for a program while it
// lives; the window stack exists only for character-screen programs. ReleaseProgramControl
// frees the windows and closes the store while the screen still exists; the record itself
// goes with the program.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/output/visual_control.h"
#include "core/program/operand.h"
#include "core/runtime/qel_ini.h"

namespace qel {

class TPrgData;

// Printer settings of a program, from its printer's section of QELPRO.INI.
struct PrinterSettings {
    bool direct = false;  // raw codes through the printer driver, not through fonts
    bool laser = false;
    bool continuous = false;
    std::string driver;
    std::string fontName = "Courier New";
    int32_t marginTop = 0;
    int32_t marginSide = 0;
    int32_t lineSize = 0;
    int32_t lineHeight = 0;  // printer units
    bool bold = false;
};

// What the statements kept for older character-mode programs hold between statements:
// SAVES3's ten saved screens and SORT3's sorted area.
inline constexpr int kLegacyScreenSaves = 10;
struct SortedInsertState {
    Operand field;            // the record's field, resolved anew at every insert
    int32_t recordLength = 0;
    int32_t recordCount = 0;
    int32_t area = 0;         // 1..4; 0 before a set-up
};
struct LegacyState {
    std::array<int32_t, kLegacyScreenSaves> screenSaves{};
    SortedInsertState sorted;
    bool recordWarned = false;  // RDREC and WTREC say once that they move nothing
};

// What the character screen keeps of a program besides its windows (key buttons, pictures,
// hot spots, the clock); defined by the screen, which alone looks inside.
struct ScreenObjectsBase {
    virtual ~ScreenObjectsBase() = default;
};

// A menu kept for the program's life (NMENU's SUB_MENU); the screen's menus derive from it.
struct KeptMenu {
    virtual ~KeptMenu() = default;
};

struct ProgramControlState {
    std::unique_ptr<TVisualControl> windows;  // character-screen programs only
    std::unique_ptr<ScreenObjectsBase> screenObjects;
    // The sub-menus by number; freed with the windows, while the screen still exists.
    std::map<int32_t, std::shared_ptr<KeptMenu>> subMenus;
    LegacyState legacy;
    TQELIni ini;
    PrinterSettings printer;
    bool newPage = false;
    // WRAP: the field whose text the hidden memo shows, and the memo: its width, its text
    // and the lines it wraps that text into (LoadWrapMemo keeps the three together).
    Operand wrapField;
    int32_t memoWidth = 0;  // pixels
    std::string memoText;
    std::vector<std::string> memoLines;
    // FFILE: the names its last "F" found, how many "N" has handed out, and whether an "F"
    // has run (a listing stays open after its last name).
    bool fileListingOpen = false;
    std::vector<std::string> fileListing;
    std::size_t fileListingNext = 0;
};

// Gives the memo a width and a text and wraps the text. Every character of the character
// screen is one cell of `cellPixels` wide, so the memo holds memoWidth / cellPixels of them
// to a line.
void LoadWrapMemo(ProgramControlState& state, int32_t widthPixels, int cellPixels,
                  std::string text);
// The memo's width in pixels for a width in cells, held within 32 bits: a program's width
// is any integer, and one too wide for the pixels is as wide as they go.
int32_t MemoWidthPixels(int32_t columns, int cellPixels);

ProgramControlState& ControlState(TPrgData& program);
// What tells code that pumps messages (a wait, a nested run) that the program went meanwhile:
// the record is made first, so the pointer starts live.
std::weak_ptr<ProgramControlState> WatchProgram(TPrgData& program);
// The program's window stack; nullptr for a form program.
TVisualControl* Windows(TPrgData& program);
// Frees the program's windows and closes its store; for the end of a program.
void ReleaseProgramControl(TPrgData& program);

}  // namespace qel
