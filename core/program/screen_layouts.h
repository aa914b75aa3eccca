// Where the character-screen statements keep their operands: windows, output, entry, lists,
// menus, questions and the screen's objects. The same rules as core/program/statement_layouts.h
// hold here: a record is named after its statement (or the family that shares it), its option
// list in the language tables (core/program/language_tables_data.cpp) writes through these
// names, its handler in screen/ reads through them, and stored programs carry the records, so
// no offset ever moves.
//
// AT writes two operands side by side, the column and then the row; a record names the first
// kColumn (or kAt, where its handler reads the pair at once) and the second kRow.
#pragma once

#include <cstdint>

#include "core/program/statement_layouts.h"

namespace qel {

// ---- Windows and the screen ---------------------------------------------------------------

// WINDOW and WINDEF; ICOLOR and SAVEF are WINDEF's alone. The letters say where the title
// goes (TTLW), which border (BOX) and which shadow (SHD).
struct WindowRecord {
    static constexpr uint16_t kColumn = 0;
    static constexpr uint16_t kRow = kColumn + kOperandSize;
    static constexpr uint16_t kRows = 10;
    static constexpr uint16_t kColumns = 15;
    static constexpr uint16_t kColor = 20;
    static constexpr uint16_t kTitle = 25;
    static constexpr uint16_t kTitlePlace = 30;
    static constexpr uint16_t kBox = 35;
    static constexpr uint16_t kBoxColor = 40;
    static constexpr uint16_t kShadow = 45;
    static constexpr uint16_t kShadowColor = 50;
    static constexpr uint16_t kIconColor = 55;
    static constexpr uint16_t kSaveField = 60;
    static constexpr uint16_t kTextColor = 69;
    static constexpr uint16_t kBoxTextColor = 74;
    static constexpr uint16_t kUseColors = 79;
    static constexpr uint16_t kSize = 81;
};

struct ClrlneRecord {
    static constexpr uint16_t kColumn = 0;
    static constexpr uint16_t kRow = kColumn + kOperandSize;
    static constexpr uint16_t kCount = 10;
    static constexpr uint16_t kNoColor = 15;
    static constexpr uint16_t kColor = 16;
    static constexpr uint16_t kAbs = 21;
    static constexpr uint16_t kSize = 22;
};

// SCRN: the letter of what to do with the screen (S, R, L, U, E or D).
struct ScrnRecord {
    static constexpr uint16_t kAction = 0;
    static constexpr uint16_t kSize = 1;
};

// WCOLOR: a colour's name and the value it takes.
struct WcolorRecord {
    static constexpr uint16_t kName = 0;
    static constexpr uint16_t kValue = 5;
    static constexpr uint16_t kSize = 10;
};

struct RowColorRecord {
    static constexpr uint16_t kFrom = 0;
    static constexpr uint16_t kThru = 5;
    static constexpr uint16_t kColor = 10;
    static constexpr uint16_t kTextColor = 15;
    static constexpr uint16_t kSize = 20;
};

struct CaptionRecord {
    static constexpr uint16_t kText = 0;
    static constexpr uint16_t kDontChange = 5;
    static constexpr uint16_t kSize = 6;
};

// SCRCHR: the cell, the fields DISP and ATRB read it into (or DISP's value written there),
// G(et) or S(et), and TEXT_COLOR's field. TEXT_COLOR lies past the 21 bytes the statement was
// once given, so the record is 26 bytes long and the value reaches the handler.
struct ScrchrRecord {
    static constexpr uint16_t kColumn = 0;
    static constexpr uint16_t kRow = kColumn + kOperandSize;
    static constexpr uint16_t kDisp = 10;
    static constexpr uint16_t kAtrb = 15;
    static constexpr uint16_t kLetter = 20;
    static constexpr uint16_t kTextColor = 21;
    static constexpr uint16_t kSize = 26;
};

// ---- Output --------------------------------------------------------------------------------

// PMSG and ?: the values to print come first in source although AT lies before them.
struct PmsgRecord {
    static constexpr uint16_t kColumn = 0;
    static constexpr uint16_t kRow = kColumn + kOperandSize;
    static constexpr uint16_t kList = 10;
    static constexpr uint16_t kWait = 15;
    static constexpr uint16_t kNoCr = 16;
    static constexpr uint16_t kEnter = 17;
    static constexpr uint16_t kPtw = 22;
    static constexpr uint16_t kColor = 23;
    static constexpr uint16_t kAbs = 28;
    static constexpr uint16_t kSize = 29;
};

// DISPF: array elements shown from an offset, COLOR a Y byte.
struct DispfRecord {
    static constexpr uint16_t kArray = 0;
    static constexpr uint16_t kOffset = 5;
    static constexpr uint16_t kWidth = 10;
    static constexpr uint16_t kCount = 15;
    static constexpr uint16_t kColumn = 20;
    static constexpr uint16_t kRow = kColumn + kOperandSize;
    static constexpr uint16_t kColor = 30;
    static constexpr uint16_t kSize = 31;
};

struct SayRecord {
    static constexpr uint16_t kField = 0;
    static constexpr uint16_t kColumn = 5;
    static constexpr uint16_t kRow = kColumn + kOperandSize;
    static constexpr uint16_t kColor = 15;
    static constexpr uint16_t kPicture = 20;
    static constexpr uint16_t kSize = 25;
};

// ---- Entry ---------------------------------------------------------------------------------

// ENTER: the field comes first in source although AT lies before it. HELP is an operand whose
// type byte 0 says a label number stands in the bytes after it (kHelpLabel).
struct EnterRecord {
    static constexpr uint16_t kAtColumn = 0;
    static constexpr uint16_t kAtRow = kAtColumn + kOperandSize;
    static constexpr uint16_t kField = 10;
    static constexpr uint16_t kMask = 15;
    static constexpr uint16_t kHelp = 20;
    static constexpr uint16_t kHelpLabel = kHelp + 1;
    static constexpr uint16_t kUpar = 25;
    static constexpr uint16_t kValid = 29;
    static constexpr uint16_t kAcr = 34;
    static constexpr uint16_t kPassword = 35;
    static constexpr uint16_t kUp = 36;
    static constexpr uint16_t kColor = 37;
    static constexpr uint16_t kPre = 42;
    static constexpr uint16_t kPost = 47;
    static constexpr uint16_t kDefault = 54;
    static constexpr uint16_t kValidMessage = 59;
    static constexpr uint16_t kNoReverse = 64;
    static constexpr uint16_t kDo = 65;
    static constexpr uint16_t kArray = 73;
    static constexpr uint16_t kEnum = 74;
    static constexpr uint16_t kCounter = 79;
    static constexpr uint16_t kAutoSearch = 84;
    static constexpr uint16_t kGroup = 85;
    static constexpr uint16_t kNoClickOff = 90;
    static constexpr uint16_t kNoClickOn = 91;
    static constexpr uint16_t kMbLink = 92;
    static constexpr uint16_t kSize = 97;
};

// UPAR: the condition, then the label its GOTO names.
struct UparRecord {
    static constexpr uint16_t kCondition = 0;
    static constexpr uint16_t kGoto = 5;
    static constexpr uint16_t kSize = 9;
};

// ---- Lists ---------------------------------------------------------------------------------

// LISTF and LISTM share one record; each handler reads the part it needs.
struct ListRecord {
    static constexpr uint16_t kColumns = 0;
    static constexpr uint16_t kCounter = 5;
    static constexpr uint16_t kActive = 10;
    static constexpr uint16_t kChoose = 15;
    static constexpr uint16_t kRound = 20;
    static constexpr uint16_t kMenu = 21;
    static constexpr uint16_t kOther = 22;
    static constexpr uint16_t kSearch = 27;
    static constexpr uint16_t kFile = 32;
    static constexpr uint16_t kKey = 37;
    static constexpr uint16_t kFor = 42;
    static constexpr uint16_t kWhile = 47;
    static constexpr uint16_t kStart = 52;
    static constexpr uint16_t kNoWait = 57;
    static constexpr uint16_t kEnter = 58;
    static constexpr uint16_t kNoAdd = 63;
    static constexpr uint16_t kMaxElements = 64;
    static constexpr uint16_t kHelp = 69;
    static constexpr uint16_t kLineColor = 74;
    static constexpr uint16_t kUpper = 79;
    static constexpr uint16_t kOnMove = 80;
    static constexpr uint16_t kSearchType = 85;
    static constexpr uint16_t kAtEnd = 90;
    static constexpr uint16_t kFixedLines = 91;
    static constexpr uint16_t kAfterColumn = 96;
    static constexpr uint16_t kBlankLines = 101;
    static constexpr uint16_t kNoShift = 106;
    static constexpr uint16_t kSearchColor = 107;
    static constexpr uint16_t kUseTraps = 112;
    static constexpr uint16_t kInsertAtEnd = 113;
    static constexpr uint16_t kTouchScreen = 114;
    static constexpr uint16_t kLineTextColor = 115;
    static constexpr uint16_t kSearchTextColor = 120;
    static constexpr uint16_t kUseColors = 125;
    static constexpr uint16_t kSize = 126;
};

// ---- Menus ---------------------------------------------------------------------------------

struct NmenuRecord {
    static constexpr uint16_t kChoices = 0;
    static constexpr uint16_t kAt = 5;
    static constexpr uint16_t kMessage = 15;
    static constexpr uint16_t kWidth = 20;
    static constexpr uint16_t kCount = 25;
    static constexpr uint16_t kChoiceExpression = 30;
    static constexpr uint16_t kHelp = 35;
    static constexpr uint16_t kTitlePlace = 40;
    static constexpr uint16_t kTitle = 45;
    static constexpr uint16_t kCounter = 50;
    static constexpr uint16_t kBox = 55;
    static constexpr uint16_t kShadow = 60;
    static constexpr uint16_t kHold = 65;
    static constexpr uint16_t kArray = 66;
    static constexpr uint16_t kMenuColor = 67;
    static constexpr uint16_t kChoiceColor = 72;
    static constexpr uint16_t kShadowColor = 77;
    static constexpr uint16_t kLeftLabel = 82;
    static constexpr uint16_t kRightLabel = 86;
    static constexpr uint16_t kLength = 90;
    static constexpr uint16_t kBoxColor = 95;
    static constexpr uint16_t kAuto = 100;
    static constexpr uint16_t kNoWait = 101;
    static constexpr uint16_t kOnMove = 102;
    static constexpr uint16_t kUseTraps = 107;
    static constexpr uint16_t kMenuTextColor = 108;
    static constexpr uint16_t kChoiceTextColor = 113;
    static constexpr uint16_t kBoxTextColor = 118;
    static constexpr uint16_t kUseColors = 123;
    static constexpr uint16_t kReturnValues = 124;
    static constexpr uint16_t kSubMenu = 129;
    static constexpr uint16_t kNoEsc = 134;
    static constexpr uint16_t kSize = 139;
};

// MENU: its window's title place (TTLW) and box are filled in by default so that records
// compiled here match stored programs, although the handler draws its own.
struct MenuRecord {
    static constexpr uint16_t kAt = 0;
    static constexpr uint16_t kLength = 10;
    static constexpr uint16_t kWidth = 15;
    static constexpr uint16_t kTitle = 25;
    static constexpr uint16_t kTitlePlace = 30;
    static constexpr uint16_t kBox = 35;
    static constexpr uint16_t kPerColumn = 55;
    static constexpr uint16_t kChoices = 60;
    static constexpr uint16_t kCounter = 65;
    static constexpr uint16_t kCount = 70;
    static constexpr uint16_t kCaptionWidth = 75;
    static constexpr uint16_t kEscLabel = 80;
    static constexpr uint16_t kHelpLabel = 84;
    static constexpr uint16_t kHold = 88;
    static constexpr uint16_t kSize = 89;
};

struct WmenuRecord {
    static constexpr uint16_t kName = 0;
    static constexpr uint16_t kAt = 5;
    static constexpr uint16_t kSize = 15;
};

struct WhelpRecord {
    static constexpr uint16_t kFile = 0;
    static constexpr uint16_t kTopic = 5;
    static constexpr uint16_t kContext = 10;
    static constexpr uint16_t kSize = 15;
};

struct SetlineRecord {
    static constexpr uint16_t kField = 0;
    static constexpr uint16_t kWith = 5;
    static constexpr uint16_t kSize = 10;
};

// ---- Questions and messages ------------------------------------------------------------------

struct AskRecord {
    static constexpr uint16_t kQuestion = 0;
    static constexpr uint16_t kDefault = 5;
    static constexpr uint16_t kCaption = 10;
    static constexpr uint16_t kUse = 15;
    static constexpr uint16_t kLeftButton = 20;
    static constexpr uint16_t kRightButton = 25;
    static constexpr uint16_t kSize = 30;
};

// MSG: the text, the NOWAIT and MSGSOUND bytes, WINDOWS's kind of box and the caption.
struct MsgRecord {
    static constexpr uint16_t kText = 0;
    static constexpr uint16_t kNoWait = 5;
    static constexpr uint16_t kSound = 6;
    static constexpr uint16_t kKind = 10;
    static constexpr uint16_t kCaption = 15;
    static constexpr uint16_t kSize = 20;
};

// ERR: the error's number, and NUM, which prints it with the text.
struct ErrRecord {
    static constexpr uint16_t kNumber = 0;
    static constexpr uint16_t kPrintError = 5;
    static constexpr uint16_t kSize = 10;
};

// SCROLL: the area, how far, and the first letter of UP, DN, LEFT or RIGHT.
struct ScrollRecord {
    static constexpr uint16_t kColumn = 0;
    static constexpr uint16_t kRow = kColumn + kOperandSize;
    static constexpr uint16_t kRows = 10;
    static constexpr uint16_t kColumns = 15;
    static constexpr uint16_t kCount = 20;
    static constexpr uint16_t kDirection = 25;
    static constexpr uint16_t kSize = 26;
};

// ---- The screen's objects: buttons, pictures, hot spots and the clock ------------------------

struct ButtonRecord {
    static constexpr uint16_t kColumn = 0;
    static constexpr uint16_t kRow = kColumn + kOperandSize;
    static constexpr uint16_t kRows = 10;
    static constexpr uint16_t kColumns = 15;
    static constexpr uint16_t kColor = 20;
    static constexpr uint16_t kCaption = 25;
    static constexpr uint16_t kTextColor = 30;
    static constexpr uint16_t kKey = 35;
    static constexpr uint16_t kRemove = 40;
    static constexpr uint16_t kSaveTo = 41;
    static constexpr uint16_t kRestoreFrom = 46;
    static constexpr uint16_t kOff = 51;
    static constexpr uint16_t kOn = 52;
    static constexpr uint16_t kUsing = 53;
    static constexpr uint16_t kSize = 58;
};

struct PictureRecord {
    static constexpr uint16_t kColumn = 0;
    static constexpr uint16_t kRow = kColumn + kOperandSize;
    static constexpr uint16_t kRows = 10;
    static constexpr uint16_t kColumns = 15;
    static constexpr uint16_t kNumber = 20;
    static constexpr uint16_t kFile = 25;
    static constexpr uint16_t kKey = 30;
    static constexpr uint16_t kNoBorder = 35;
    static constexpr uint16_t kAutoScroll = 36;
    static constexpr uint16_t kLoad = 37;
    static constexpr uint16_t kRemove = 38;
    static constexpr uint16_t kUseResource = 39;
    static constexpr uint16_t kSize = 40;
};

struct HotSpotRecord {
    static constexpr uint16_t kColumn = 0;
    static constexpr uint16_t kRow = kColumn + kOperandSize;
    static constexpr uint16_t kRows = 10;
    static constexpr uint16_t kColumns = 15;
    static constexpr uint16_t kNumber = 20;
    static constexpr uint16_t kKey = 25;
    static constexpr uint16_t kRemove = 30;
    static constexpr uint16_t kSize = 31;
};

// LOAD_PICTURE: the picture's name, the file it comes from or the field that holds it.
struct LoadPictureRecord {
    static constexpr uint16_t kImage = 0;
    static constexpr uint16_t kFile = 5;
    static constexpr uint16_t kField = 10;
    static constexpr uint16_t kSize = 15;
};

// CLOCK: "Y" starts it (a bare CLOCK does), where, and MIL for the 24-hour form.
struct ClockRecord {
    static constexpr uint16_t kOn = 0;
    static constexpr uint16_t kColumn = 1;
    static constexpr uint16_t kRow = kColumn + kOperandSize;
    static constexpr uint16_t kMilitary = 11;
    static constexpr uint16_t kSize = 12;
};

}  // namespace qel
