// The language tables as data. Nothing here runs: every list is a constant array, and the
// option numbers inside the option lists are looked up by word at compile time, so a mistyped
// word stops the build instead of pointing a statement at the wrong option.
//
// Each statement's option list is named after its keyword and grouped with the statements of
// the same handler family, so a list can be held against the handler that reads its bytes.
// Statements without a list compile their keyword alone: the compiler then skips whatever
// follows, which is what the statements that are accepted and ignored need for old programs.
#include "core/program/language_tables.h"

#include <iterator>

#include "core/program/opcodes.h"
#include "core/program/statement_layouts.h"

namespace qel {

namespace {

// Entry n of each list is at index n - 1.
// clang-format off
constexpr std::string_view kOptionWords[] = {
    "AT", "WAIT", "NOCR", "PTW", "ENTER", "COLOR", "TYPE", "PTO",  // 1..8
    "PFN", "EXTERN", "GOTO", "GOSUB", "SIZE", "DEC", "ARRAY", "UP",  // 9..16
    "RESET", "LOCAL", "PICT", "NCHR", "NOCOLOR", "ERR", "DEBUG", "RET",  // 17..24
    "INT", "CNF", "KEY", "START", "SCOPE", "FOR", "WHILE", "DISP",  // 25..32
    "MASK", "HELP", "UPAR", "ACR", "PSWD", "NOREV", "PRE", "POST",  // 33..40
    "DFLT", "VLD", "VLDM", "DO", "NOWAIT", "ON", "OFF", "STOP",  // 41..48
    "BUFF", "REC", "DEL", "=", "->", "@", "LEAD", "TRAIL",  // 49..56
    "TIMES", "CHR", "RECV", "FILE", "OFST", "FPTR", "MSTR", "TO",  // 57..64
    "FROM", "INS", "INTO", "SUB", "ADD", "CLR", "VAL", "NUM",  // 65..72
    "MOVE", "CNTR", "ASC", "DSC", "LEN", "WDT", "MSG", "NCH",  // 73..80
    "CHXPR", "LOC", "BOX", "BCOLOR", "CCOLOR", "MCOLOR", "SCOLOR", "SHD",  // 81..88
    "TTL", "TTLW", "LTA", "RTA", "HOLD", "CPC", "MCW", "ESC",  // 89..96
    "EXT", "LOCK", "ATRB", "OWNER", "PATH", "FD", "NLOCK", "KEYO",  // 97..104
    "FNUM", "CREATE", "NOCLR", "RCN", "GET", "SET", "ENC", "RDOK",  // 105..112
    "SPECS", "IGNR", "SAVE", "RSTR", "FLD", "NOCHG", "CHG", "MEM",  // 113..120
    "MIL", "MAXA", "RECA", "DN", "LEFT", "RIGHT", "WCOLOR", "SAVEF",  // 121..128
    "MOUNT", "AUTO", "EDIT", "RMVCR", "OTH", "RSTRT", "FLDLST", "SRCH",  // 129..136
    "REL", "CHSE", "NOADD", "NOENT", "MENU", "RND", "ACTV", "THRU",  // 137..144
    "LNUM", "WITH", "INMEM", "NOCNF", "NOC", "SCO", "NOFF", "FMEM",  // 145..152
    "FFLD", "TMEM", "TFLD", "DLM", "APND", "TLNES", "PLNES", "NORM",  // 153..160
    "HIGH", "REV", "NOCMA", "NOFD", "NEG", "COL", "LINE", "HLDR",  // 161..168
    "DLNES", "ALL", "ICOLOR", "DICT", "ENUM", "ABS", "AUTO_SRCH", "ON_MOVE",  // 169..176
    "BEAT", "BRK", "REGS", "STYP", "PWHR", "NOZERO", "END", "FLINE",  // 177..184
    "CBF", "BLNES", "NOSHIFT", "DELAY", "RECORD", "MEM_AREA", "NLNES", "OCCURS",  // 185..192
    "ECOLOR", "DUP", "INIT", "CENTER", "IN", "OUT", "UPDATE", "USE_TRAPS",  // 193..200
    "INS_AT_END", "TOUCH_SCRN", "TEXT_COLOR", "TRAP", "ETXT_COLOR", "CTXT_COLOR", "DONTCHANGE", "NOBASEWIND",  // 201..208
    "CAPTION", "REMOVE", "AUTOSCROLL", "LOAD", "SAVE_TO", "RSTR_FROM", "GROUP", "WINDOWS",  // 209..216
    "BTXT_COLOR", "WTXT_COLOR", "MTXT_COLOR", "USE_COLORS", "USING", "NOCLICKOFF", "NOCLICKON", "NO_BORDER",  // 217..224
    "RETURN_VAL", "SUB_MENU", "ADDROW", "DISABLEROW", "ENABLEROW", "TAG", "UNLOCK", "RTM_FN",  // 225..232
    "BOOKMARK", "USE_RES", "NO_ESC", "RB_NUM", "LINK_TO", "START_WITH", "ADD_ON", "MB_LINK",  // 233..240
    "DROP_FLD", "DROP_CNTR", "PRGNAME", "ENABLED", "VISIBLE", "VALUE", "PROPERTY", "START_AT_END",  // 241..248
    "SETUP", "DELETE", "INSERT", "REDISPLAY", "MOVECOLUMN", "UPDATECURRENT", "ON_SELECT", "SELECT_COLUMN",  // 249..256
    "ACTIVE_ELEMENTS", "REDISPLAYFROMTOP", "COUNTER_FLD", "REDISPLAYFROMEND", "EXCEPT", "NAME", "ACTIVATE", "SHIFTCOLUMN",  // 257..264
    "REDISPLAYCURRENT", "GRID", "VALID", "CLEARFOR", "CLEARWHILE", "STAYONTOP", "DISABLECURRENT", "REDISPLAYACTIVE",  // 265..272
    "MAX_ELEMENTS", "CLOSE", "USE_FORM", "NEWCOLUMN", "DELETECOLUMN", "CLEAR", "TEMPLATE", "GOEDIT",  // 273..280
    "GOROWSELECT", "GETCOLUMN", "GETARRAYFLDS", "GETARRAYCOLS", "RECVFLD", "ADDALLFLDS", "UPDATECOLUMN", "REFRESHRECORD",  // 281..288
    "CONTEXT", "FIELD", "WRITE", "USE_PRINTER", "RET_FALSE", "RET_TRUE", "INSERTROW", "DELETEROW",  // 289..296
    "MOVETOROW", "REPORTNAME", "NEWRUNTIME", "SAVEGRIDREC", "DELETEGRIDREC", "PRINT_TO_FILE", "NOPRINTWHRDIALOG", "REC_BUFF",  // 297..304
    "DUPCHECK", "USE", "TEXT", "MSGSOUND", "LEFTBUTTON", "RIGHTBUTTON", "MAX", "TOPIC",  // 305..312
    "NODELETE", "NOSAVE", "COPIES", "OBJECT", "TQ", "PRE", "MOVEON", "MOVEOFF",  // 313..320
};
// clang-format on

// Empty names are unused slots: their FunctionTable slots stay empty.
// clang-format off
constexpr std::string_view kFunctionNames[] = {
    "NOP", "DATE", "COL", "ROW", "PCOL", "PROW",  // 1..6
    "SQRT", "DSPCE", "INKEY", "TIME", "CO", "FILL",  // 7..12
    "JUST", "TRIM", "UP", "LOW", "PROP", "CHR",  // 13..18
    "ASC", "GFL", "SIZE", "FTYP", "DOW", "CDOW",  // 19..24
    "MNTH", "CMNTH", "YEAR", "LOC", "MID", "FFLD",  // 25..30
    "FARRAY", "DTOC", "CTOD", "DTOR", "RTOD", "IIF",  // 31..36
    "ISAL", "ISUP", "ISLO", "MAX", "MIN", "XFORM",  // 37..42
    "VAL", "STR", "RNDM", "ISCLR", "FLSZE", "EOF",  // 43..48
    "BOF", "LROW", "LCKD", "ESC", "GSCHR", "FLERR",  // 49..54
    "PWHR", "CFLT", "CINT", "CBYT", "CREC", "CCH",  // 55..60
    "CPATH", "IFCR", "RCN", "TRC", "PERR", "ALOCARY",  // 61..66
    "AVAIL", "ASK", "ETYP", "LSTCHR", "RENF", "WRAP",  // 67..72
    "IFNA", "LOG", "LOG10", "TPATH", "CCE", "FCHR",  // 73..78
    "CC", "PSTAT", "FNUM", "TTOC", "CTOT", "TTOR",  // 79..84
    "RTOT", "EXP", "CCF", "CCR", "FTOT", "TTOF",  // 85..90
    "RTP", "ALC_FLD", "FFILE", "PSET", "AEV", "LCHR",  // 91..96
    "MOD", "FLDATE", "DELF", "MID_REC", "DPATH", "DIFF",  // 97..102
    "SNDX", "PI", "ACOS", "ASIN", "ATAN", "COS",  // 103..108
    "SIN", "TAN", "ATAN2", "ABS", "CEIL", "FLOOR",  // 109..114
    "OS", "VER", "DMY", "DTOS", "NUMFLDS", "FLDNME",  // 115..120
    "GETENV", "INT", "LIKE", "MDY", "RSIZE", "MEM",  // 121..126
    "ROUND", "SIGN", "VARREAD", "NULL", "ELOC", "ENTER",  // 127..132
    "MOUSE_ACT", "ACS", "HEX", "LTOC", "CTOL", "CLNUM",  // 133..138
    "ALOC", "FLTIME", "WRAPO", "WRAPL", "WRAPS", "FLDFNUM",  // 139..144
    "GFLD", "SYSOPS", "CRSU", "EXEC", "OPEN", "DOM",  // 145..150
    "NUMLBLS", "LBLNME", "LBL_LNE", "PRGNME", "PRGLNE", "PRG_OFST",  // 151..156
    "MOUSE_ROW", "MOUSE_COL", "TEST", "ISNUM", "RETVAL", "TRAP_LABEL",  // 157..162
    "TRAP_DO", "REC_PTR", "GET_REC", "CUR_PRG", "RECORD_CHR", "OFFSET3",  // 163..168
    "MEMO_COL", "MEMO_ROW", "LISTF_CHRS", "MOUSE_ON", "SERIAL_PORT", "REC_CHANGED",  // 169..174
    "COMP_BIN", "ACTIVE", "WINDOWS", "PRINT_CANCEL", "PRINTER_NAME", "",  // 175..180
    "DATE_TYPE", "DATE_SEPARATOR", "LOAD_OVL", "CHK_PSC", "LOAD_OBJ", "LPATH",  // 181..186
    "WINDOW_PTR", "MAKE_DIR", "COPY_FILE", "EDIT", "GET_WCOLOR", "REGEDIT",  // 187..192
    "SETUP_PRINTER", "CHOOSE_COLOR", "WQUIT", "GET_ELEM_NUM", "CLICKED_ON", "WLASER_PRT",  // 193..198
    "MAX_ROWS", "MAX_COLS", "DIRECT", "", "WHICH_SIZE", "",  // 199..204
    "", "GET_OBJ_PROP", "LOAD_MODAL_FORM", "", "GET_FORM_NAME", "GET_PATH",  // 205..210
    "RESET_FIELD", "STRINGS", "CREATE_DBF", "CONVERT_TO_DBF", "LOAD_PRG", "CALL_PRG",  // 211..216
    "FORM_PTR", "IS_PRG_LOADED", "REMOVE_PRG", "DUAL_LIST_EXEC", "FILE_EXISTS", "TEXT_WIDTH",  // 217..222
    "GET_RUN_PRG", "STATUS_BAR", "GET_FILE", "XPATH", "WHOAMI", "PARSEFILE",  // 223..228
    "OPEN_FILE_NAME", "MAKE_PATH", "LAST_FILE", "LAST_OBJ", "VALID_CHECK", "GRID_VALID_CHECK",  // 229..234
    "SET_OBJ_PROP", "SETENV", "USECODEBASE", "CRLF", "GET_COMP_NAME", "GET_USER_NAME",  // 235..240
    "GET_BUFF_NAME", "REC_PERCENTAGE", "GET_INI_PATH", "EMAIL", "TLLFC", "RESTRUCTURE_DBF",  // 241..246
    "IFDUPCB", "DFM_TO_TXT", "TXT_TO_DFM", "ADD_OBJECT", "ENCRYPT", "PACK_DBF",  // 247..252
    "REINDEX_DBF", "LOAD_DLL", "DLLFC", "REMOVE_DLL", "COMPILE_EXPR", "COMPILE_SRC",  // 253..258
    "", "REC_LOCK", "FILE_STORE", "LAST_OBJ_CLICK", "REPORT_LINES", "GET_KEY_NUM",  // 259..264
    "REPLACE", "FAX", "FILE_TYPE", "DELETED", "WIDGET", "CHANGE_SKIN",  // 265..270
    "WAIT_CHECK", "REC_DEL", "SQL", "FILE_ATTRIB", "DIR_EXISTS", "ABOUT",  // 271..276
    "CLR_TEMP_MEMORY", "CREATE_BTRV", "X_CHARGE", "ENCRYPTSTR", "DECRYPTSTR", "PROGLINE",  // 277..282
    "IS_LEAP_YEAR", "DAYS_IN_MONTH", "INC_MONTH", "HASHFILE", "LOCKEDUSER",  // 283..287
};
// clang-format on

// clang-format off
constexpr std::string_view kKeyTrapNames[] = {
    "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8",  // 1..8
    "F9", "F10", "ESC", "INT", "UPAR", "DNAR", "PERR", "F12",  // 9..16
    "L_EXIT", "LT_A", "RT_A", "HOME", "END", "PG_UP", "PG_DN", "INSRT",  // 17..24
    "DEL_KEY", "WD_LT", "WD_RT", "TAB", "BCK_TAB", "T_ESC", "RSRCH", "RLCK",  // 25..32
    "FERR", "PG_BRK", "CTL_A", "CTL_B", "CTL_C", "CTL_D", "CTL_E", "CTL_F",  // 33..40
    "CTL_G", "CTL_H", "CTL_I", "CTL_J", "CTL_K", "CTL_L", "CTL_M", "CTL_N",  // 41..48
    "CTL_O", "CTL_P", "CTL_Q", "CTL_R", "CTL_S", "CTL_T", "CTL_U", "CTL_V",  // 49..56
    "CTL_W", "CTL_X", "CTL_Y", "CTL_Z", "ALT_Q", "ALT_W", "ALT_E", "ALT_R",  // 57..64
    "ALT_T", "ALT_Y", "ALT_U", "ALT_I", "ALT_O", "ALT_P", "ALT_A", "ALT_S",  // 65..72
    "ALT_D", "ALT_F", "ALT_G", "ALT_H", "ALT_J", "ALT_K", "ALT_L", "ALT_Z",  // 73..80
    "ALT_X", "ALT_C", "ALT_V", "ALT_B", "ALT_N", "ALT_M", "SF1", "SF2",  // 81..88
    "SF3", "SF4", "SF5", "SF6", "SF7", "SF8", "SF9", "SF10",  // 89..96
    "CTL_F1", "CTL_F2", "CTL_F3", "CTL_F4", "CTL_F5", "CTL_F6", "CTL_F7", "CTL_F8",  // 97..104
    "CTL_F9", "CTL_F10", "ALT_F1", "ALT_F2", "ALT_F3", "ALT_F4", "ALT_F5", "ALT_F6",  // 105..112
    "ALT_F7", "ALT_F8", "ALT_F9", "ALT_F10", "CTL_PG_UP", "CTL_PG_DN", "RT_A_AS", "LT_A_AS",  // 113..120
    "MOUSE_MOV", "MOUSE_LBD", "MOUSE_LBU", "MOUSE_RBD", "MOUSE_RBU", "CTL_HOME", "CTL_END", "ENTER_KEY",  // 121..128
    "%",  // 129..129
};
// clang-format on

static_assert(std::size(kOptionWords) == kOptionWordCount);
static_assert(std::size(kFunctionNames) == kFunctionSlotCount);
static_assert(std::size(kKeyTrapNames) == kKeyTrapCount);

// The option number the compiler finds for a word: the first entry of that name.
consteval uint16_t Opt(std::string_view word)
{
    for (std::size_t i = 0; i < std::size(kOptionWords); ++i) {
        if (kOptionWords[i] == word) return static_cast<uint16_t>(i + 1);
    }
    throw "not an option word";  // only reachable at compile time, where it is an error
}

constexpr uint16_t kLeading = 0;

constexpr OptionSpec kAssignOptions[] = {{kLeading, 3, AssignRecord::kTarget},
                                         {Opt("="), 1, AssignRecord::kValue}};
constexpr OptionSpec kArrowOptions[] = {{kLeading, 3, AssignRecord::kTarget},
                                        {Opt("->"), 3, AssignRecord::kValue}};

// RET_FALSE and RET_TRUE store the letters that the trap table keeps as actions 4 and 5.
constexpr OptionSpec kTrapOptions[] = {
    {kLeading, 15, TrapRecord::kTraps},
    {Opt("GOTO"), 30, TrapRecord::kAction},
    {Opt("GOSUB"), 30, TrapRecord::kAction},
    {Opt("IGNR"), 30, TrapRecord::kAction},
    {Opt("DFLT"), 30, TrapRecord::kAction},
    {Opt("RET_FALSE"), 23, TrapRecord::kAction, "F"},
    {Opt("RET_TRUE"), 23, TrapRecord::kAction, "T"},
};
constexpr TCDflt kTrapDefaults[] = {{9, TrapRecord::kAction, "DSGI"}};

constexpr OptionSpec kXtrapOptions[] = {
    {Opt("SAVE"), 29, XtrapRecord::kAction}, {Opt("RSTR"), 29, XtrapRecord::kAction},
    {Opt("CHG"), 29, XtrapRecord::kAction},  {Opt("FLD"), 3, XtrapRecord::kField},
    {Opt("NOCHG"), 29, XtrapRecord::kReset}, {Opt("DFLT"), 29, XtrapRecord::kReset},
    {Opt("IGNR"), 29, XtrapRecord::kReset},
};
constexpr TCDflt kXtrapDefaults[] = {{9, XtrapRecord::kAction, "SRC"},
                                     {9, XtrapRecord::kReset, "NDI"}};

constexpr OptionSpec kChainOptions[] = {
    {kLeading, 1, ChainRecord::kProgram},
    {Opt("WITH"), 34, ChainRecord::kWith},
    {Opt("NOBASEWIND"), 25, ChainRecord::kNoBaseWindow},
    {Opt("NEWRUNTIME"), 25, ChainRecord::kNewRuntime},
    {Opt("NODELETE"), 25, ChainRecord::kNoDelete},
    {Opt("NOSAVE"), 25, ChainRecord::kNoSave},
};
constexpr TCDflt kChainDefaults[] = {{8, ChainRecord::kNoBaseWindow}};

constexpr OptionSpec kExecOptions[] = {{kLeading, 1, ExecRecord::kFile},
                                       {Opt("WITH"), 2, ExecRecord::kParameters},
                                       {Opt("WAIT"), 25, ExecRecord::kWait}};
constexpr TCDflt kExecDefaults[] = {{8, ExecRecord::kWait}};

constexpr OptionSpec kRapOptions[] = {{kLeading, 1, RapRecord::kProgram},
                                      {Opt("NUM"), 2, RapRecord::kSlot},
                                      {Opt("WITH"), 10, RapRecord::kWith}};

// Statements whose only operand is the leading value, shared by every statement of that shape.
constexpr OptionSpec kLeadingNumberOptions[] = {{kLeading, 2, LeadingRecord::kValue}};
constexpr OptionSpec kLeadingFieldListOptions[] = {{kLeading, 12, LeadingRecord::kValue}};
constexpr OptionSpec kLeadingTrapListOptions[] = {{kLeading, 15, LeadingRecord::kValue}};
constexpr OptionSpec kLeadingTextOptions[] = {{kLeading, 1, LeadingRecord::kValue}};

constexpr OptionSpec kPopsOptions[] = {{Opt("IGNR"), 25, PopsRecord::kQuiet}};
constexpr TCDflt kPopsDefaults[] = {{8, PopsRecord::kQuiet}};

constexpr OptionSpec kWrapOptions[] = {{kLeading, 3, WrapRecord::kField},
                                       {Opt("COL"), 2, WrapRecord::kColumns},
                                       {Opt("DLNES"), 2, WrapRecord::kLines}};

constexpr OptionSpec kPrtallOptions[] = {{Opt("ON"), 25, OnOffRecord::kOn},
                                         {Opt("OFF"), 26, OnOffRecord::kOn}};
constexpr TCDflt kPrtallDefaults[] = {{8, OnOffRecord::kOn}};

constexpr OptionSpec kTraceOptions[] = {
    {Opt("START"), 36, TraceRecord::kAction, "S"},
    {Opt("WRITE"), 36, TraceRecord::kAction, "W"},
    {Opt("STOP"), 23, TraceRecord::kAction, "X"},
    {Opt("APND"), 25, TraceRecord::kAppend},
};

constexpr OptionSpec kSoundOptions[] = {{kLeading, 3, SoundRecord::kField},
                                        {Opt("BEAT"), 3, SoundRecord::kBeat},
                                        {Opt("NUM"), 2, SoundRecord::kNumber},
                                        {Opt("FILE"), 2, SoundRecord::kFile}};

constexpr OptionSpec kCursorOptions[] = {
    {Opt("SIZE"), 24, CursorRecord::kShape},   {Opt("ON"), 25, CursorRecord::kOn},
    {Opt("OFF"), 26, CursorRecord::kOn},       {Opt("WAIT"), 25, CursorRecord::kWait},
    {Opt("DFLT"), 25, CursorRecord::kDefault},
};
constexpr TCDflt kCursorDefaults[] = {
    {7, CursorRecord::kOn}, {8, CursorRecord::kWait}, {8, CursorRecord::kDefault}};

constexpr OptionSpec kUparOptions[] = {{kLeading, 1, 0}, {Opt("GOTO"), 4, 5}};

// TEXT_COLOR's field operand lies at 21..25, past the 21 bytes that the statement was once
// given; the compiler writes only spec-size bytes, so the option was accepted and then lost.
// The record is 26 bytes long so that the value reaches the handler.
constexpr uint16_t kScrchrSpecSize = 26;
constexpr OptionSpec kScrchrOptions[] = {
    {Opt("AT"), 24, 0},   {Opt("DISP"), 3, 10}, {Opt("ATRB"), 3, 15},
    {Opt("GET"), 29, 20}, {Opt("SET"), 29, 20}, {Opt("TEXT_COLOR"), 3, 21},
};
constexpr TCDflt kScrchrDefaults[] = {{9, 20, "GS"}};

constexpr OptionSpec kFindOptions[] = {
    {kLeading, 9, FindRecord::kType, "MGFLNPRES"},
    {Opt("SRCH"), 17, FindRecord::kFile},
    {Opt("REL"), 18, FindRecord::kValues},
    {Opt("ERR"), 19, FindRecord::kErrorLabel},
    {Opt("NLOCK"), 25, FindRecord::kNoLock},
    {Opt("KEYO"), 25, FindRecord::kKeyOnly},
    {Opt("FOR"), 1, FindRecord::kFor},
    {Opt("WHILE"), 1, FindRecord::kWhile},
    {Opt("NOCLR"), 25, FindRecord::kNoClear},
};
constexpr TCDflt kFindDefaults[] = {{9, FindRecord::kType, "MGFLNPRES"},
                                    {8, FindRecord::kNoLock},
                                    {8, FindRecord::kKeyOnly},
                                    {8, FindRecord::kNoClear}};

// The leading value comes first although AT lies before it in the record: the compiler takes a
// leading value only from the first spec of a list.
constexpr OptionSpec kEnterOptions[] = {
    {kLeading, 3, 10},       {Opt("AT"), 24, 0},          {Opt("MASK"), 1, 15},
    {Opt("HELP"), 33, 20},   {Opt("UPAR"), 4, 25},        {Opt("VLD"), 1, 29},
    {Opt("VALID"), 1, 29},   {Opt("ACR"), 25, 34},        {Opt("PSWD"), 25, 35},
    {Opt("UP"), 25, 36},     {Opt("COLOR"), 2, 37},       {Opt("PRE"), 1, 42},
    {Opt("POST"), 1, 47},    {Opt("DFLT"), 1, 54},        {Opt("VLDM"), 1, 59},
    {Opt("NOREV"), 25, 64},  {Opt("DO"), 1, 65},          {Opt("ARRAY"), 25, 73},
    {Opt("ENUM"), 10, 74},   {Opt("CNTR"), 3, 79},        {Opt("AUTO_SRCH"), 25, 84},
    {Opt("GROUP"), 2, 85},   {Opt("NOCLICKOFF"), 25, 90}, {Opt("NOCLICKON"), 25, 91},
    {Opt("MB_LINK"), 2, 92},
};
constexpr TCDflt kEnterDefaults[] = {{8, 34}, {8, 35}, {8, 36}, {8, 64},
                                     {8, 73}, {8, 84}, {8, 90}, {8, 91}};

// ---- Character screen: formats, windows, output, entry, lists, menus, dialogs, buttons ----------

// MOUNT compiles its format name itself; only the options after it come from this list.
constexpr OptionSpec kMountOptions[] = {
    {Opt("TYPE"), 9, MountRecord::kType, "SRB"},
    {Opt("PTO"), 9, MountRecord::kDestination, "ASPDLX"},
    {Opt("PFN"), 2, MountRecord::kFileName},
    {Opt("SAVE_TO"), 3, MountRecord::kSaveTo},
};

// SAVES and REDSP.
constexpr OptionSpec kScreenSaveOptions[] = {{kLeading, 3, ScreenSaveRecord::kField},
                                             {Opt("SCO"), 25, ScreenSaveRecord::kCloseOnly}};
constexpr TCDflt kScreenSaveDefaults[] = {{8, ScreenSaveRecord::kCloseOnly}};

// The thousands and currency bytes say "use it", so the defaults fill in "Y" and NOCMA and
// NOFD write "N".
constexpr OptionSpec kFormatOptions[] = {
    {kLeading, 3, FormatRecord::kField},
    {Opt("RECV"), 3, FormatRecord::kReceiver},
    {Opt("NOCMA"), 26, FormatRecord::kThousands},
    {Opt("NOFD"), 26, FormatRecord::kCurrency},
    {Opt("NEG"), 9, FormatRecord::kNegative, "LTPCA"},
    {Opt("OFF"), 25, FormatRecord::kOff},
    {Opt("PICT"), 2, FormatRecord::kPicture},
    {Opt("NOZERO"), 25, FormatRecord::kNoZero},
};
constexpr TCDflt kFormatDefaults[] = {{7, FormatRecord::kThousands},
                                      {7, FormatRecord::kCurrency},
                                      {9, FormatRecord::kNegative, "LTPCA"},
                                      {8, FormatRecord::kOff},
                                      {8, FormatRecord::kNoZero}};

// BOX takes N (no border) as well: the handler draws none for any letter but S, D and C, and a
// letter outside the list would otherwise be turned into S.
constexpr OptionSpec kWindowOptions[] = {
    {Opt("AT"), 24, 0},          {Opt("LEN"), 2, 10},        {Opt("WDT"), 2, 15},
    {Opt("WCOLOR"), 2, 20},      {Opt("TTL"), 2, 25},        {Opt("TTLW"), 9, 30, "CLR"},
    {Opt("BOX"), 9, 35, "SDCN"}, {Opt("BCOLOR"), 2, 40},     {Opt("SHD"), 9, 45, "LR"},
    {Opt("SCOLOR"), 2, 50},      {Opt("WTXT_COLOR"), 2, 69}, {Opt("BTXT_COLOR"), 2, 74},
    {Opt("USE_COLORS"), 25, 79},
};
constexpr OptionSpec kWindefOptions[] = {
    {Opt("AT"), 24, 0},          {Opt("LEN"), 2, 10},        {Opt("WDT"), 2, 15},
    {Opt("WCOLOR"), 2, 20},      {Opt("TTL"), 2, 25},        {Opt("TTLW"), 9, 30, "CLR"},
    {Opt("BOX"), 9, 35, "SDCN"}, {Opt("BCOLOR"), 2, 40},     {Opt("SHD"), 9, 45, "LR"},
    {Opt("SCOLOR"), 2, 50},      {Opt("ICOLOR"), 2, 55},     {Opt("SAVEF"), 3, 60},
    {Opt("WTXT_COLOR"), 2, 69},  {Opt("BTXT_COLOR"), 2, 74}, {Opt("USE_COLORS"), 25, 79},
};
constexpr TCDflt kWindowDefaults[] = {{8, 79}};

constexpr OptionSpec kLeadingFieldOptions[] = {{kLeading, 3, LeadingRecord::kValue}};

// FORCE, GRAY and KBDUP: one Y/N byte.
constexpr OptionSpec kOnOffOptions[] = {{Opt("ON"), 25, OnOffRecord::kOn},
                                        {Opt("OFF"), 26, OnOffRecord::kOn}};
constexpr TCDflt kOnOffDefaults[] = {{8, OnOffRecord::kOn}};

constexpr OptionSpec kClrlneOptions[] = {
    {Opt("AT"), 24, 0},    {Opt("NCHR"), 2, 10}, {Opt("NOCOLOR"), 25, 15},
    {Opt("COLOR"), 2, 16}, {Opt("ABS"), 25, 21},
};
constexpr TCDflt kClrlneDefaults[] = {{8, 15}, {8, 21}};

constexpr OptionSpec kScrnOptions[] = {{kLeading, 9, 0, "SRLUED"}};
constexpr TCDflt kScrnDefaults[] = {{9, 0, "SRLUED"}};

constexpr OptionSpec kWcolorOptions[] = {
    {kLeading, 5, 0}, {Opt("VAL"), 2, 5}, {Opt("VALUE"), 2, 5}};

constexpr OptionSpec kRowColorOptions[] = {
    {Opt("FROM"), 2, 0}, {Opt("THRU"), 2, 5}, {Opt("COLOR"), 2, 10}, {Opt("TEXT_COLOR"), 2, 15}};

constexpr OptionSpec kCaptionOptions[] = {{kLeading, 2, 0}, {Opt("DONTCHANGE"), 25, 5}};
constexpr TCDflt kCaptionDefaults[] = {{8, 5}};

// PMSG and ?: the values to print are the leading value although AT lies before them.
constexpr OptionSpec kPmsgOptions[] = {
    {kLeading, 10, 10},    {Opt("AT"), 24, 0},         {Opt("WAIT"), 25, 15}, {Opt("NOCR"), 25, 16},
    {Opt("ENTER"), 3, 17}, {Opt("PTW"), 9, 22, "DSP"}, {Opt("COLOR"), 2, 23}, {Opt("ABS"), 25, 28},
};
constexpr TCDflt kPmsgDefaults[] = {{8, 15}, {8, 16}, {9, 22, "DSP"}, {8, 28}};

constexpr OptionSpec kDispfOptions[] = {
    {kLeading, 3, 0},    {Opt("OFST"), 2, 5}, {Opt("WDT"), 2, 10},
    {Opt("NUM"), 2, 15}, {Opt("AT"), 24, 20}, {Opt("COLOR"), 25, 30},
};
constexpr TCDflt kDispfDefaults[] = {{8, 30}};

constexpr OptionSpec kSayOptions[] = {
    {kLeading, 3, 0}, {Opt("AT"), 24, 5}, {Opt("COLOR"), 2, 15}, {Opt("PICT"), 2, 20}};

// LISTF and LISTM share one record layout; each handler reads the part it needs.
constexpr OptionSpec kListOptions[] = {
    {kLeading, 10, 0},
    {Opt("CNTR"), 3, 5},
    {Opt("ACTV"), 3, 10},
    {Opt("CHSE"), 2, 15},
    {Opt("RND"), 25, 20},
    {Opt("MENU"), 25, 21},
    {Opt("OTH"), 2, 22},
    {Opt("SRCH"), 2, 27},
    {Opt("FILE"), 22, 32},
    {Opt("KEY"), 20, 37},
    {Opt("FOR"), 1, 42},
    {Opt("WHILE"), 1, 47},
    {Opt("START"), 10, 52},
    {Opt("NOWAIT"), 25, 57},
    {Opt("ENTER"), 2, 58},
    {Opt("NOADD"), 25, 63},
    {Opt("MAXA"), 2, 64},
    {Opt("HELP"), 2, 69},
    {Opt("CCOLOR"), 2, 74},
    {Opt("UP"), 25, 79},
    {Opt("ON_MOVE"), 2, 80},
    {Opt("STYP"), 9, 85, "ABINRU"},
    {Opt("END"), 25, 90},
    {Opt("FLINE"), 10, 91},
    {Opt("CBF"), 2, 96},
    {Opt("BLNES"), 2, 101},
    {Opt("NOSHIFT"), 25, 106},
    {Opt("ECOLOR"), 2, 107},
    {Opt("USE_TRAPS"), 25, 112},
    {Opt("INS_AT_END"), 25, 113},
    {Opt("TOUCH_SCRN"), 25, 114},
    {Opt("CTXT_COLOR"), 2, 115},
    {Opt("ETXT_COLOR"), 2, 120},
    {Opt("USE_COLORS"), 25, 125},
};
constexpr TCDflt kListDefaults[] = {{8, 20},  {8, 21},  {8, 57},  {8, 63},  {8, 79}, {8, 90},
                                    {8, 106}, {8, 112}, {8, 113}, {8, 114}, {8, 125}};

constexpr OptionSpec kNmenuOptions[] = {
    {kLeading, 10, 0},           {Opt("AT"), 24, 5},           {Opt("MSG"), 2, 15},
    {Opt("WDT"), 2, 20},         {Opt("NCH"), 2, 25},          {Opt("CHXPR"), 2, 30},
    {Opt("HELP"), 2, 35},        {Opt("TTLW"), 2, 40},         {Opt("TTL"), 2, 45},
    {Opt("CNTR"), 3, 50},        {Opt("BOX"), 2, 55},          {Opt("SHD"), 2, 60},
    {Opt("HOLD"), 25, 65},       {Opt("ARRAY"), 25, 66},       {Opt("MCOLOR"), 2, 67},
    {Opt("CCOLOR"), 2, 72},      {Opt("SCOLOR"), 2, 77},       {Opt("LTA"), 4, 82},
    {Opt("RTA"), 4, 86},         {Opt("LEN"), 2, 90},          {Opt("BCOLOR"), 2, 95},
    {Opt("AUTO"), 25, 100},      {Opt("NOWAIT"), 25, 101},     {Opt("ON_MOVE"), 2, 102},
    {Opt("USE_TRAPS"), 25, 107}, {Opt("MTXT_COLOR"), 2, 108},  {Opt("CTXT_COLOR"), 2, 113},
    {Opt("BTXT_COLOR"), 2, 118}, {Opt("USE_COLORS"), 25, 123}, {Opt("RETURN_VAL"), 10, 124},
    {Opt("SUB_MENU"), 2, 129},   {Opt("NO_ESC"), 2, 134},
};
constexpr TCDflt kNmenuDefaults[] = {{8, 65}, {8, 66}, {8, 100}, {8, 101}, {8, 107}, {8, 123}};

// The handler draws MENU's window with its own title position and box; the defaults still fill
// the two operands so that records compiled here match stored programs.
constexpr OptionSpec kMenuOptions[] = {
    {Opt("AT"), 24, 0},   {Opt("LEN"), 2, 10},   {Opt("WDT"), 2, 15}, {Opt("TTL"), 2, 25},
    {Opt("TTLW"), 2, 30}, {Opt("BOX"), 2, 35},   {Opt("CPC"), 2, 55}, {Opt("FLD"), 3, 60},
    {Opt("CNTR"), 3, 65}, {Opt("NCH"), 2, 70},   {Opt("MCW"), 2, 75}, {Opt("ESC"), 4, 80},
    {Opt("HELP"), 4, 84}, {Opt("HOLD"), 25, 88},
};
constexpr TCDflt kMenuDefaults[] = {{23, 35, "S"}, {23, 30, "L"}, {8, 88}};

constexpr OptionSpec kWmenuOptions[] = {{kLeading, 6, 0}, {Opt("AT"), 24, 5}};
constexpr OptionSpec kWhelpOptions[] = {
    {kLeading, 2, 0}, {Opt("TOPIC"), 2, 5}, {Opt("CONTEXT"), 2, 10}};
constexpr OptionSpec kSetlineOptions[] = {{kLeading, 3, 0}, {Opt("WITH"), 2, 5}};

constexpr OptionSpec kAskOptions[] = {
    {kLeading, 2, 0},    {Opt("DFLT"), 2, 5},        {Opt("CAPTION"), 2, 10},
    {Opt("USE"), 2, 15}, {Opt("LEFTBUTTON"), 2, 20}, {Opt("RIGHTBUTTON"), 2, 25},
};
constexpr OptionSpec kMsgOptions[] = {
    {kLeading, 2, 0},        {Opt("NOWAIT"), 25, 5},  {Opt("MSGSOUND"), 25, 6},
    {Opt("WINDOWS"), 2, 10}, {Opt("CAPTION"), 2, 15},
};
constexpr TCDflt kMsgDefaults[] = {{8, 5}, {8, 6}};
constexpr OptionSpec kErrOptions[] = {{kLeading, 2, 0}, {Opt("NUM"), 2, 5}};

// The direction words are alternatives for one letter: the first letter of the word.
constexpr OptionSpec kScrollOptions[] = {
    {Opt("AT"), 24, 0},  {Opt("LEN"), 2, 10}, {Opt("WDT"), 2, 15},   {Opt("NUM"), 2, 20},
    {Opt("UP"), 29, 25}, {Opt("DN"), 29, 25}, {Opt("LEFT"), 29, 25}, {Opt("RIGHT"), 29, 25},
};
constexpr TCDflt kScrollDefaults[] = {{9, 25, "U"}};

constexpr OptionSpec kButtonOptions[] = {
    {Opt("AT"), 24, 0},        {Opt("LEN"), 2, 10},     {Opt("WDT"), 2, 15},
    {Opt("COLOR"), 2, 20},     {Opt("CAPTION"), 2, 25}, {Opt("TEXT_COLOR"), 2, 30},
    {Opt("KEY"), 2, 35},       {Opt("REMOVE"), 25, 40}, {Opt("SAVE_TO"), 3, 41},
    {Opt("RSTR_FROM"), 3, 46}, {Opt("OFF"), 25, 51},    {Opt("ON"), 25, 52},
    {Opt("USING"), 3, 53},
};
constexpr TCDflt kButtonDefaults[] = {{8, 40}, {8, 51}, {8, 52}};

constexpr OptionSpec kPictureOptions[] = {
    {Opt("AT"), 24, 0},         {Opt("LEN"), 2, 10},         {Opt("WDT"), 2, 15},
    {Opt("NUM"), 3, 20},        {Opt("FILE"), 2, 25},        {Opt("KEY"), 2, 30},
    {Opt("NO_BORDER"), 25, 35}, {Opt("AUTOSCROLL"), 25, 36}, {Opt("LOAD"), 25, 37},
    {Opt("REMOVE"), 25, 38},    {Opt("USE_RES"), 25, 39},
};
constexpr TCDflt kPictureDefaults[] = {{8, 35}, {8, 36}, {8, 37}, {8, 38}, {8, 39}};

constexpr OptionSpec kHotSpotOptions[] = {
    {Opt("AT"), 24, 0},  {Opt("LEN"), 2, 10}, {Opt("WDT"), 2, 15},
    {Opt("NUM"), 3, 20}, {Opt("KEY"), 2, 25}, {Opt("REMOVE"), 25, 30},
};
constexpr TCDflt kHotSpotDefaults[] = {{8, 30}};

// A bare CLOCK starts the clock.
constexpr OptionSpec kClockOptions[] = {
    {Opt("ON"), 25, 0}, {Opt("OFF"), 26, 0}, {Opt("AT"), 24, 1}, {Opt("MIL"), 25, 11}};
constexpr TCDflt kClockDefaults[] = {{7, 0}, {8, 11}};

constexpr OptionSpec kLoadPictureOptions[] = {
    {kLeading, 6, 0}, {Opt("FILE"), 2, 5}, {Opt("FLD"), 3, 10}, {Opt("FIELD"), 3, 10}};

// ---- Printing and reports
// ------------------------------------------------------------------------

constexpr OptionSpec kPtofOptions[] = {{kLeading, 9, 0, "DSP"}};
constexpr TCDflt kPtofDefaults[] = {{9, 0, "DSP"}};

// PBLNK and PVERT: a count, then the one-statement destination.
constexpr OptionSpec kCountPtwOptions[] = {{kLeading, 2, 0}, {Opt("PTW"), 9, 5, "DSP"}};
constexpr TCDflt kCountPtwDefaults[] = {{9, 5, "DSP"}};

constexpr OptionSpec kPboxOptions[] = {
    {Opt("AT"), 24, 0},         {Opt("LEN"), 2, 10},  {Opt("WDT"), 2, 15},
    {Opt("BOX"), 9, 20, "SDC"}, {Opt("CLR"), 25, 21}, {Opt("CLEAR"), 25, 21},
    {Opt("COLOR"), 2, 22},      {Opt("LINE"), 2, 27}, {Opt("ABS"), 25, 32},
};
constexpr TCDflt kPboxDefaults[] = {{9, 20, "SDC"}, {8, 21}, {8, 32}};

constexpr OptionSpec kPfmtOptions[] = {
    {kLeading, 10, 12},    {Opt("AT"), 24, 0},         {Opt("WAIT"), 25, 10},
    {Opt("NOCR"), 25, 11}, {Opt("PTW"), 9, 17, "DSP"}, {Opt("THRU"), 2, 18},
    {Opt("ABS"), 25, 23},  {Opt("BOOKMARK"), 25, 24},
};
constexpr TCDflt kPfmtDefaults[] = {{8, 10}, {8, 11}, {9, 17, "DSP"}, {8, 23}, {8, 24}};

constexpr OptionSpec kPonOptions[] = {{kLeading, 9, 5, "ADSP"}, {Opt("PFN"), 2, 0}};
constexpr TCDflt kPonDefaults[] = {{9, 5, "ADSP"}};

constexpr OptionSpec kPchrOptions[] = {
    {kLeading, 5, 1}, {Opt("PTW"), 9, 0, "DSP"}, {Opt("CHR"), 10, 6}};
constexpr TCDflt kPchrDefaults[] = {{9, 0, "DSP"}};

constexpr OptionSpec kPsetOptions[] = {
    {Opt("WDT"), 2, 0},     {Opt("TLNES"), 2, 5}, {Opt("PLNES"), 2, 10},    {Opt("PWHR"), 2, 15},
    {Opt("RTM_FN"), 2, 20}, {Opt("TAG"), 2, 25},  {Opt("BOOKMARK"), 2, 30},
};

constexpr OptionSpec kAtOnlyOptions[] = {{Opt("AT"), 24, 0}};

constexpr OptionSpec kPrintProgressOptions[] = {
    {Opt("AT"), 24, 0}, {Opt("WDT"), 2, 10}, {Opt("MAX"), 2, 15}, {Opt("OFF"), 25, 20}};
constexpr TCDflt kPrintProgressDefaults[] = {{8, 20}};

constexpr OptionSpec kSetupReportBuffOptions[] = {
    {Opt("RB_NUM"), 2, 0}, {Opt("REPORTNAME"), 2, 5}, {Opt("LINK_TO"), 2, 10}};
constexpr OptionSpec kOutputReportDataOptions[] = {{Opt("RB_NUM"), 2, 0}};
constexpr OptionSpec kUpdateReportDataOptions[] = {{Opt("RB_NUM"), 2, 0}, {Opt("FLDLST"), 12, 5}};
constexpr OptionSpec kPrintReportOptions[] = {
    {Opt("USE_PRINTER"), 2, 0},        {Opt("PRINT_TO_FILE"), 2, 5}, {Opt("NAME"), 2, 10},
    {Opt("NOPRINTWHRDIALOG"), 25, 15}, {Opt("COPIES"), 2, 20},
};
constexpr TCDflt kPrintReportDefaults[] = {{8, 15}};

// ---- Designed forms, grids and the navigator
// -------------------------------------------------------

constexpr OptionSpec kSetObjectOptions[] = {
    {kLeading, 6, 0}, {Opt("PROPERTY"), 6, 5}, {Opt("VALUE"), 2, 10}, {Opt("USE_FORM"), 2, 15}};
constexpr OptionSpec kSetAllObjectsOptions[] = {
    {Opt("PROPERTY"), 6, 0}, {Opt("VALUE"), 2, 5}, {Opt("USE_FORM"), 2, 10}, {Opt("TAG"), 2, 15}};
constexpr OptionSpec kExceptOptions[] = {{Opt("EXCEPT"), 10, 0}};
constexpr OptionSpec kLeadingNameOptions[] = {{kLeading, 6, 0}};
constexpr OptionSpec kLoadFormOptions[] = {{kLeading, 2, 0}, {Opt("STAYONTOP"), 25, 5}};
constexpr TCDflt kLoadFormDefaults[] = {{8, 5}};
constexpr OptionSpec kSaveFormOptions[] = {{kLeading, 6, 0}, {Opt("TO"), 2, 5}};
constexpr OptionSpec kReleaseFormOptions[] = {{kLeading, 6, 0}, {Opt("ACTIVATE"), 6, 5}};
constexpr OptionSpec kActivateFormOptions[] = {{kLeading, 6, 0}, {Opt("NAME"), 25, 5}};
constexpr TCDflt kActivateFormDefaults[] = {{8, 5}};
// Label names are looked up by name when the statement runs, so they are kept as text.
constexpr OptionSpec kLabelNameOptions[] = {{kLeading, 5, 0}};
constexpr OptionSpec kPostmsgOptions[] = {{kLeading, 5, 0}, {Opt("USE_FORM"), 2, 5}};

constexpr OptionSpec kWtreeOptions[] = {
    {kLeading, 6, 0},
    {Opt("BUFF"), 6, 5},
    {Opt("COUNTER_FLD"), 3, 10},
    {Opt("SETUP"), 23, 15, "S"},
    {Opt("INSERT"), 23, 15, "I"},
    {Opt("MOVECOLUMN"), 23, 15, "R"},
    {Opt("FILE"), 2, 17},
    {Opt("NAME"), 3, 23},
    {Opt("FIELD"), 3, 23},
    {Opt("OBJECT"), 6, 29},
};
constexpr OptionSpec kListviewOptions[] = {
    {kLeading, 6, 0},
    {Opt("BUFF"), 6, 5},
    {Opt("COUNTER_FLD"), 3, 10},
    {Opt("SETUP"), 23, 15, "S"},
    {Opt("INSERT"), 23, 15, "I"},
    {Opt("MOVECOLUMN"), 23, 15, "R"},
    {Opt("FILE"), 2, 17},
    {Opt("NAME"), 3, 23},
    {Opt("FIELD"), 3, 23},
    {Opt("OBJECT"), 6, 29},
    {Opt("DLM"), 2, 35},
};

constexpr OptionSpec kCheckSpellingOptions[] = {
    {Opt("SETUP"), 25, 1}, {Opt("OBJECT"), 6, 5}, {Opt("TAG"), 2, 10}, {Opt("USE_FORM"), 2, 15}};
constexpr TCDflt kCheckSpellingDefaults[] = {{8, 1}};

// NLOCK is always "Y" once the defaults have run; the option only documents it in source.
// Its byte lies at 15, one past the 15 bytes that the statement was once given, so the record
// is one byte longer to carry it.
constexpr uint16_t kNavigatorSpecSize = 16;
constexpr OptionSpec kNavigatorOptions[] = {
    {kLeading, 6, 0}, {Opt("FNUM"), 1, 5}, {Opt("KEY"), 20, 10}, {Opt("NLOCK"), 25, 15}};
constexpr TCDflt kNavigatorDefaults[] = {{7, 15}};

// DELETE lies at 57, the first byte past the 57 that WLISTF was once given: the record is one
// byte longer so that the option reaches the grid.
constexpr uint16_t kWlistfSpecSize = 58;
constexpr OptionSpec kWlistfOptions[] = {
    {kLeading, 6, 0},
    {Opt("NAME"), 6, 5},
    {Opt("FNUM"), 1, 15},
    {Opt("KEY"), 20, 20},
    {Opt("START"), 10, 25},
    {Opt("FOR"), 1, 30},
    {Opt("WHILE"), 1, 35},
    {Opt("SETUP"), 23, 42, "S"},
    {Opt("MOVECOLUMN"), 23, 42, "M"},
    {Opt("SHIFTCOLUMN"), 23, 42, "F"},
    {Opt("CLOSE"), 23, 42, "C"},
    {Opt("REFRESHRECORD"), 23, 42, "U"},
    {Opt("REDISPLAY"), 23, 43, "R"},
    {Opt("REDISPLAYFROMTOP"), 23, 43, "T"},
    {Opt("REDISPLAYFROMEND"), 23, 43, "E"},
    {Opt("UPDATECURRENT"), 23, 43, "U"},
    {Opt("REDISPLAYCURRENT"), 23, 43, "C"},
    {Opt("REDISPLAYACTIVE"), 23, 43, "A"},
    {Opt("UP"), 25, 44},
    {Opt("TO"), 2, 50},
    {Opt("CLEARFOR"), 25, 55},
    {Opt("CLEARWHILE"), 25, 56},
    {Opt("DELETE"), 25, 57},
};
constexpr TCDflt kWlistfDefaults[] = {{8, 55}, {8, 56}, {8, 57}};

// DELETE once shared bytes 62..66 with MAX_ELEMENTS's operand, so giving both spoilt the
// maximum; it now has a byte of its own after the operand.
constexpr uint16_t kWlistmSpecSize = 68;
constexpr OptionSpec kWlistmOptions[] = {
    {kLeading, 6, 0},
    {Opt("SELECT_COLUMN"), 2, 5},
    {Opt("ACTIVE_ELEMENTS"), 3, 15},
    {Opt("FROM"), 6, 20},
    {Opt("START"), 2, 25},
    {Opt("FOR"), 1, 30},
    {Opt("WHILE"), 1, 35},
    {Opt("COUNTER_FLD"), 3, 42},
    {Opt("SETUP"), 23, 47, "S"},
    {Opt("MOVECOLUMN"), 23, 47, "M"},
    {Opt("SHIFTCOLUMN"), 23, 47, "F"},
    {Opt("CLOSE"), 23, 47, "C"},
    {Opt("REFRESHRECORD"), 23, 47, "U"},
    {Opt("REDISPLAY"), 23, 48, "R"},
    {Opt("REDISPLAYFROMTOP"), 23, 48, "T"},
    {Opt("REDISPLAYFROMEND"), 23, 48, "E"},
    {Opt("UPDATECURRENT"), 23, 48, "U"},
    {Opt("REDISPLAYCURRENT"), 23, 48, "C"},
    {Opt("REDISPLAYACTIVE"), 23, 48, "A"},
    {Opt("UP"), 25, 49},
    {Opt("TO"), 2, 55},
    {Opt("CLEARFOR"), 25, 60},
    {Opt("CLEARWHILE"), 25, 61},
    {Opt("MAX_ELEMENTS"), 2, 62},
    {Opt("DELETE"), 25, 67},
};
constexpr TCDflt kWlistmDefaults[] = {{8, 60}, {8, 61}, {8, 67}};

constexpr OptionSpec kDataGridOptions[] = {
    {kLeading, 6, 0},
    {Opt("NAME"), 6, 5},
    {Opt("TEMPLATE"), 6, 10},
    {Opt("TO"), 2, 15},
    {Opt("LOCK"), 23, 20, "0"},
    {Opt("UNLOCK"), 23, 20, "1"},
    {Opt("ADDROW"), 23, 20, "A"},
    {Opt("CLEAR"), 23, 20, "C"},
    {Opt("CLR"), 23, 20, "C"},
    {Opt("DELETECOLUMN"), 23, 20, "D"},
    {Opt("GOEDIT"), 23, 20, "E"},
    {Opt("GETARRAYFLDS"), 23, 20, "F"},
    {Opt("GETARRAYCOLS"), 23, 20, "G"},
    {Opt("INSERTROW"), 23, 20, "I"},
    {Opt("DELETEROW"), 23, 20, "L"},
    {Opt("MOVECOLUMN"), 23, 20, "M"},
    {Opt("NEWCOLUMN"), 23, 20, "N"},
    {Opt("MOVEOFF"), 23, 20, "P"},
    {Opt("GOROWSELECT"), 23, 20, "R"},
    {Opt("SHIFTCOLUMN"), 23, 20, "S"},
    {Opt("GETCOLUMN"), 23, 20, "T"},
    {Opt("UPDATECOLUMN"), 23, 20, "U"},
    {Opt("MOVETOROW"), 23, 20, "V"},
    {Opt("DELETEGRIDREC"), 23, 20, "X"},
    {Opt("SAVEGRIDREC"), 23, 20, "Y"},
    {Opt("MOVEON"), 23, 20, "Z"},
    {Opt("NUM"), 2, 21},
    {Opt("RECVFLD"), 3, 26},
    {Opt("FNUM"), 1, 31},
};

constexpr OptionSpec kComboItemOptions[] = {
    {kLeading, 6, 0},           {Opt("GRID"), 6, 5},       {Opt("ADD"), 36, 10, "A"},
    {Opt("TEXT"), 36, 10, "T"}, {Opt("CLR"), 23, 10, "C"}, {Opt("CLEAR"), 23, 10, "C"},
};

// ---- Flow control and assignment ----------------------------------------------------------------

constexpr OptionSpec kLeadingLabelOptions[] = {{kLeading, 4, LeadingRecord::kValue}};
constexpr OptionSpec kGetlblOptions[] = {{kLeading, 4, GetlblRecord::kLabel},
                                         {Opt("FLD"), 3, GetlblRecord::kField}};
constexpr OptionSpec kCoOptions[] = {{kLeading, 3, FieldActionRecord::kField},
                                     {Opt("GET"), 29, FieldActionRecord::kAction},
                                     {Opt("SET"), 29, FieldActionRecord::kAction}};

constexpr OptionSpec kSortaOptions[] = {
    {kLeading, 3, SortaRecord::kKey},           {Opt("NUM"), 2, SortaRecord::kCount},
    {Opt("FLDLST"), 12, SortaRecord::kArrays},  {Opt("CNTR"), 3, SortaRecord::kCounter},
    {Opt("ASC"), 23, SortaRecord::kOrder, "A"}, {Opt("DSC"), 23, SortaRecord::kOrder, "D"},
};
constexpr TCDflt kSortaDefaults[] = {{9, SortaRecord::kOrder, "A"}};

constexpr OptionSpec kFillOptions[] = {
    {kLeading, 3, FillRecord::kField},    {Opt("CHR"), 2, FillRecord::kChar},
    {Opt("NUM"), 2, FillRecord::kCount},  {Opt("ALL"), 29, FillRecord::kMode},
    {Opt("LEAD"), 29, FillRecord::kMode}, {Opt("TRAIL"), 29, FillRecord::kMode},
};
constexpr TCDflt kFillDefaults[] = {{9, FillRecord::kMode, "A"}};

constexpr OptionSpec kUpdtaOptions[] = {
    {kLeading, 12, UpdtaRecord::kArrays},   {Opt("CLR"), 29, UpdtaRecord::kAction},
    {Opt("ADD"), 29, UpdtaRecord::kAction}, {Opt("SUB"), 29, UpdtaRecord::kAction},
    {Opt("INS"), 29, UpdtaRecord::kAction}, {Opt("DEL"), 29, UpdtaRecord::kAction},
    {Opt("NUM"), 2, UpdtaRecord::kCount},   {Opt("VAL"), 2, UpdtaRecord::kValue},
};

constexpr OptionSpec kXferOptions[] = {
    {kLeading, 3, XferRecord::kFrom},      {Opt("FFLD"), 3, XferRecord::kFrom},
    {Opt("TO"), 3, XferRecord::kTo},       {Opt("TFLD"), 3, XferRecord::kTo},
    {Opt("NCHR"), 2, XferRecord::kCount},  {Opt("FMEM"), 2, XferRecord::kFromArea},
    {Opt("TMEM"), 2, XferRecord::kToArea}, {Opt("RECORD"), 25, XferRecord::kRecord},
};
constexpr TCDflt kXferDefaults[] = {{8, XferRecord::kRecord}};

constexpr OptionSpec kMidOptions[] = {
    {kLeading, 3, MidRecord::kField},          {Opt("START"), 2, MidRecord::kStart},
    {Opt("LEN"), 2, MidRecord::kLength},       {Opt("FROM"), 1, MidRecord::kFrom},
    {Opt("NOSHIFT"), 25, MidRecord::kNoShift}, {Opt("MEM_AREA"), 2, MidRecord::kArea},
};
constexpr TCDflt kMidDefaults[] = {{8, MidRecord::kNoShift}};

constexpr OptionSpec kInsertOptions[] = {{kLeading, 3, InsertRecord::kField},
                                         {Opt("WITH"), 10, InsertRecord::kArguments}};

constexpr OptionSpec kDelcOptions[] = {{kLeading, 3, DelcRecord::kField},
                                       {Opt("START"), 2, DelcRecord::kStart},
                                       {Opt("NCHR"), 2, DelcRecord::kCount},
                                       {Opt("MEM_AREA"), 2, DelcRecord::kArea}};

constexpr OptionSpec kUpOptions[] = {{kLeading, 3, FieldActionRecord::kField},
                                     {Opt("TQ"), 25, FieldActionRecord::kAction}};
constexpr TCDflt kUpDefaults[] = {{8, FieldActionRecord::kAction}};
constexpr OptionSpec kJustOptions[] = {{kLeading, 3, FieldActionRecord::kField},
                                       {Opt("CENTER"), 29, FieldActionRecord::kAction},
                                       {Opt("LEFT"), 29, FieldActionRecord::kAction},
                                       {Opt("RIGHT"), 29, FieldActionRecord::kAction}};
constexpr OptionSpec kTrimOptions[] = {{kLeading, 3, FieldActionRecord::kField},
                                       {Opt("LEAD"), 29, FieldActionRecord::kAction},
                                       {Opt("TRAIL"), 29, FieldActionRecord::kAction}};

constexpr OptionSpec kAddOptions[] = {
    {kLeading, 5, AddRecord::kName},        {Opt("TYPE"), 5, AddRecord::kType},
    {Opt("LEN"), 2, AddRecord::kLength},    {Opt("DEC"), 2, AddRecord::kDecimals},
    {Opt("UP"), 25, AddRecord::kUpper},     {Opt("FILE"), 1, AddRecord::kFile},
    {Opt("OFST"), 2, AddRecord::kOffset},   {Opt("FPTR"), 3, AddRecord::kPointer},
    {Opt("OCCURS"), 2, AddRecord::kOccurs}, {Opt("FNUM"), 2, AddRecord::kBinding},
};
constexpr TCDflt kAddDefaults[] = {{8, AddRecord::kUpper}};
constexpr OptionSpec kAllocOptions[] = {
    {kLeading, 3, AllocRecord::kField},       {Opt("TYPE"), 5, AllocRecord::kType},
    {Opt("LEN"), 2, AllocRecord::kLength},    {Opt("DEC"), 2, AllocRecord::kDecimals},
    {Opt("OCCURS"), 2, AllocRecord::kOccurs}, {Opt("UP"), 25, AllocRecord::kUpper},
};
constexpr OptionSpec kRedefOptions[] = {
    {kLeading, 3, RedefRecord::kField},      {Opt("TYPE"), 5, RedefRecord::kType},
    {Opt("LEN"), 2, RedefRecord::kLength},   {Opt("DEC"), 2, RedefRecord::kDecimals},
    {Opt("FILE"), 1, RedefRecord::kFile},    {Opt("OFST"), 2, RedefRecord::kOffset},
    {Opt("FNUM"), 2, RedefRecord::kBinding}, {Opt("FLD"), 3, RedefRecord::kOver},
    {Opt("UP"), 25, RedefRecord::kUpper},
};
// DATE and TIME: read the clock into the field unless SET is given.
constexpr OptionSpec kClockFieldOptions[] = {{kLeading, 3, FieldActionRecord::kField},
                                             {Opt("GET"), 29, FieldActionRecord::kAction},
                                             {Opt("SET"), 29, FieldActionRecord::kAction}};
constexpr TCDflt kClockFieldDefaults[] = {{9, FieldActionRecord::kAction, "G"}};

// ---- Data files
// --------------------------------------------------------------------------------------

constexpr OptionSpec kInifleOptions[] = {{kLeading, 1, InifleRecord::kName},
                                         {Opt("CNF"), 25, InifleRecord::kConfirm},
                                         {Opt("SPECS"), 2, InifleRecord::kSpecs}};
constexpr TCDflt kInifleDefaults[] = {{8, InifleRecord::kConfirm}};

// OPEN has no TYPE option: its record still says "plain table" at 30 and "no added fields" at
// 53, where OPENV keeps those choices, because both go through one open routine.
constexpr OptionSpec kOpenOptions[] = {
    {kLeading, 6, OpenRecord::kName},
    {Opt("EXT"), 2, OpenRecord::kExtension},
    {Opt("LOCK"), 9, OpenRecord::kLock, "NRFAX"},
    {Opt("ERR"), 19, OpenRecord::kErrorLabel},
    {Opt("OWNER"), 2, OpenRecord::kOwner},
    {Opt("PATH"), 2, OpenRecord::kPath},
    {Opt("FD"), 2, OpenRecord::kFd},
};
constexpr TCDflt kOpenDefaults[] = {
    {9, OpenRecord::kLock, "NRFAX"}, {9, OpenRecord::kType, "T"}, {8, OpenRecord::kAddAllFields}};

constexpr OptionSpec kOpenvOptions[] = {
    {kLeading, 1, OpenRecord::kName},
    {Opt("EXT"), 2, OpenRecord::kExtension},
    {Opt("LOCK"), 9, OpenRecord::kLock, "NRFAXDO"},
    {Opt("ERR"), 19, OpenRecord::kErrorLabel},
    {Opt("OWNER"), 2, OpenRecord::kOwner},
    {Opt("PATH"), 2, OpenRecord::kPath},
    {Opt("FD"), 2, OpenRecord::kFd},
    {Opt("TYPE"), 9, OpenRecord::kType, "TXDFBC"},
    {Opt("FNUM"), 3, OpenRecord::kHandleField},
    {Opt("SIZE"), 2, OpenRecord::kBufferSize},
    {Opt("BUFF"), 3, OpenRecord::kBuffer},
    {Opt("CREATE"), 25, OpenRecord::kCreate},
    {Opt("DUPCHECK"), 25, OpenRecord::kCreate},
    {Opt("NOCLR"), 25, OpenRecord::kNoClear},
    {Opt("UPDATE"), 2, OpenRecord::kUpdate},
    {Opt("ADDALLFLDS"), 25, OpenRecord::kAddAllFields},
};
constexpr TCDflt kOpenvDefaults[] = {{9, OpenRecord::kLock, "NRFAXDO"},
                                     {9, OpenRecord::kType, "TXDFBC"},
                                     {8, OpenRecord::kCreate},
                                     {8, OpenRecord::kNoClear},
                                     {8, OpenRecord::kAddAllFields}};

constexpr OptionSpec kRopenOptions[] = {{kLeading, 1, RopenRecord::kHandle},
                                        {Opt("UPDATE"), 2, RopenRecord::kUpdate},
                                        {Opt("ADDALLFLDS"), 25, RopenRecord::kAddAllFields}};
constexpr TCDflt kRopenDefaults[] = {{8, RopenRecord::kAddAllFields}};

constexpr OptionSpec kCloseOptions[] = {{kLeading, 22, CloseRecord::kFile},
                                        {Opt("DEL"), 25, CloseRecord::kDelete}};
constexpr TCDflt kCloseDefaults[] = {{8, CloseRecord::kDelete}};

// NOCLR and NOCNF store "N" into bytes that otherwise say "Y" (clear after saving, confirm).
constexpr OptionSpec kSaveOptions[] = {
    {kLeading, 22, SaveRecord::kFile},   {Opt("NOCLR"), 26, SaveRecord::kClear},
    {Opt("NOCNF"), 26, SaveRecord::kConfirm}, {Opt("GOTO"), 4, SaveRecord::kGoto},
    {Opt("ERR"), 19, SaveRecord::kErrorLabel}, {Opt("UNLOCK"), 25, SaveRecord::kUnlock},
};
constexpr TCDflt kSaveDefaults[] = {
    {7, SaveRecord::kClear}, {7, SaveRecord::kConfirm}, {8, SaveRecord::kUnlock}};

constexpr OptionSpec kDelOptions[] = {
    {kLeading, 22, DelRecord::kFile}, {Opt("NOCNF"), 26, DelRecord::kConfirm},
    {Opt("GOTO"), 4, DelRecord::kGoto}, {Opt("ERR"), 19, DelRecord::kErrorLabel}};
constexpr TCDflt kDelDefaults[] = {{7, DelRecord::kConfirm}};

constexpr OptionSpec kDallOptions[] = {
    {kLeading, 22, DallRecord::kFile},      {Opt("FOR"), 1, DallRecord::kFor},
    {Opt("WHILE"), 1, DallRecord::kWhile},  {Opt("DISP"), 25, DallRecord::kDisplay},
    {Opt("CNTR"), 3, DallRecord::kCounter}, {Opt("SCOPE"), 28, DallRecord::kScope},
    {Opt("KEY"), 20, DallRecord::kKey},     {Opt("START"), 10, DallRecord::kStart},
};
constexpr TCDflt kDallDefaults[] = {{8, DallRecord::kDisplay}};

constexpr OptionSpec kClrOptions[] = {{kLeading, 22, ClrRecord::kFile},
                                      {Opt("BUFF"), 29, ClrRecord::kWhat},
                                      {Opt("REC"), 29, ClrRecord::kWhat}};
constexpr TCDflt kClrDefaults[] = {{9, ClrRecord::kWhat, "BR"}};

// FINDV names its file by handle and its key by number; otherwise it is FIND. A missing find
// type is worth a warning here, because FINDV's handle comes first and is easily taken for it.
constexpr OptionSpec kFindvOptions[] = {
    {kLeading, 37, FindRecord::kType, "MGFLNPRES"},
    {Opt("FNUM"), 1, FindRecord::kFile},
    {Opt("KEY"), 20, FindRecord::kKey},
    {Opt("VAL"), 10, FindRecord::kValues},
    {Opt("VALUE"), 10, FindRecord::kValues},
    {Opt("ERR"), 19, FindRecord::kErrorLabel},
    {Opt("NLOCK"), 25, FindRecord::kNoLock},
    {Opt("KEYO"), 25, FindRecord::kKeyOnly},
    {Opt("FOR"), 1, FindRecord::kFor},
    {Opt("WHILE"), 1, FindRecord::kWhile},
    {Opt("NOCLR"), 25, FindRecord::kNoClear},
};

constexpr OptionSpec kRelOptions[] = {
    {kLeading, 22, RelRecord::kChild}, {Opt("KEY"), 20, RelRecord::kKey},
    {Opt("MSTR"), 22, RelRecord::kMaster}, {Opt("FLDLST"), 12, RelRecord::kFields}};
constexpr OptionSpec kSrchOptions[] = {{kLeading, 22, SrchRecord::kFile},
                                       {Opt("KEY"), 20, SrchRecord::kKey}};
constexpr OptionSpec kSetactOptions[] = {{kLeading, 2, SetactRecord::kEntry},
                                         {Opt("FILE"), 22, SetactRecord::kFile}};

constexpr OptionSpec kRcnOptions[] = {
    {kLeading, 22, RcnRecord::kFile},       {Opt("RCN"), 3, RcnRecord::kField},
    {Opt("GET"), 29, RcnRecord::kAction},   {Opt("SET"), 29, RcnRecord::kAction},
    {Opt("NLOCK"), 25, RcnRecord::kNoLock},
};
constexpr TCDflt kRcnDefaults[] = {{9, RcnRecord::kAction, "GS"}, {8, RcnRecord::kNoLock}};

constexpr OptionSpec kRdaOptions[] = {
    {kLeading, 12, RdaRecord::kFields},    {Opt("TO"), 12, RdaRecord::kArrays},
    {Opt("FILE"), 22, RdaRecord::kFile},   {Opt("KEY"), 20, RdaRecord::kKey},
    {Opt("START"), 10, RdaRecord::kStart}, {Opt("SCOPE"), 28, RdaRecord::kScope},
    {Opt("FOR"), 1, RdaRecord::kFor},      {Opt("WHILE"), 1, RdaRecord::kWhile},
    {Opt("CNTR"), 3, RdaRecord::kCounter}, {Opt("DISP"), 25, RdaRecord::kDisplay},
};
constexpr TCDflt kRdaDefaults[] = {{8, RdaRecord::kDisplay}};

constexpr OptionSpec kWrtaOptions[] = {
    {kLeading, 12, WrtaRecord::kArrays},     {Opt("TO"), 12, WrtaRecord::kFields},
    {Opt("MAXA"), 2, WrtaRecord::kMax},      {Opt("FOR"), 1, WrtaRecord::kFor},
    {Opt("FILE"), 22, WrtaRecord::kFile},    {Opt("RECA"), 3, WrtaRecord::kRecords},
    {Opt("DISP"), 25, WrtaRecord::kDisplay}, {Opt("CNTR"), 3, WrtaRecord::kCounter},
};
constexpr TCDflt kWrtaDefaults[] = {{8, WrtaRecord::kDisplay}};

// The fields to replace are the leading value although the values (WITH) come first in the
// record.
constexpr OptionSpec kReplOptions[] = {
    {kLeading, 12, ReplRecord::kTargets},   {Opt("WITH"), 10, ReplRecord::kValues},
    {Opt("FILE"), 22, ReplRecord::kFile},   {Opt("KEY"), 20, ReplRecord::kKey},
    {Opt("START"), 10, ReplRecord::kStart}, {Opt("SCOPE"), 28, ReplRecord::kScope},
    {Opt("FOR"), 1, ReplRecord::kFor},      {Opt("WHILE"), 1, ReplRecord::kWhile},
    {Opt("CNTR"), 3, ReplRecord::kCounter}, {Opt("NUM"), 2, ReplRecord::kCount},
    {Opt("MEM"), 25, ReplRecord::kMemory},  {Opt("DISP"), 25, ReplRecord::kDisplay},
};
constexpr TCDflt kReplDefaults[] = {{8, ReplRecord::kMemory}, {8, ReplRecord::kDisplay}};

constexpr OptionSpec kTransxOptions[] = {{kLeading, 9, TransxRecord::kAction, "BCR"},
                                         {Opt("ERR"), 3, TransxRecord::kErrorField}};
constexpr TCDflt kTransxDefaults[] = {{9, TransxRecord::kAction, "BCR"}};

// The owner name is the leading value although the file comes first in the record.
constexpr OptionSpec kOwnerOptions[] = {
    {kLeading, 2, OwnerRecord::kName},         {Opt("FILE"), 22, OwnerRecord::kFile},
    {Opt("CLR"), 29, OwnerRecord::kAction},    {Opt("CLEAR"), 29, OwnerRecord::kAction},
    {Opt("SET"), 29, OwnerRecord::kAction},    {Opt("ENC"), 25, OwnerRecord::kEnciphered},
    {Opt("RDOK"), 25, OwnerRecord::kReadOnly},
};
constexpr TCDflt kOwnerDefaults[] = {
    {9, OwnerRecord::kAction, "C"}, {8, OwnerRecord::kEnciphered}, {8, OwnerRecord::kReadOnly}};

constexpr OptionSpec kReadOptions[] = {
    {kLeading, 3, RawTransferRecord::kFile},       {Opt("START"), 2, RawTransferRecord::kStart},
    {Opt("NCHR"), 2, RawTransferRecord::kCount},   {Opt("TO"), 3, RawTransferRecord::kTarget},
    {Opt("MEM_AREA"), 2, RawTransferRecord::kArea}, {Opt("OFST"), 2, RawTransferRecord::kOffset},
};
constexpr OptionSpec kWriteOptions[] = {
    {kLeading, 3, RawTransferRecord::kFile},       {Opt("START"), 2, RawTransferRecord::kStart},
    {Opt("NCHR"), 2, RawTransferRecord::kCount},   {Opt("FROM"), 3, RawTransferRecord::kTarget},
    {Opt("MEM_AREA"), 2, RawTransferRecord::kArea}, {Opt("OFST"), 2, RawTransferRecord::kOffset},
};

constexpr OptionSpec kRenfOptions[] = {{kLeading, 1, RenfRecord::kFrom},
                                       {Opt("TO"), 2, RenfRecord::kTo}};

// No option writes the loop's end target (ScanRecord::kEnd) or the bytes of the scope state
// (ScanRecord::kScopeState).
constexpr OptionSpec kScanOptions[] = {
    {kLeading, 22, ScanRecord::kFile},       {Opt("KEY"), 20, ScanRecord::kKey},
    {Opt("START"), 10, ScanRecord::kStart},  {Opt("SCOPE"), 28, ScanRecord::kScope},
    {Opt("FOR"), 1, ScanRecord::kFor},       {Opt("WHILE"), 1, ScanRecord::kWhile},
    {Opt("DISP"), 25, ScanRecord::kDisplay}, {Opt("NLOCK"), 25, ScanRecord::kNoLock},
    {Opt("REV"), 25, ScanRecord::kReverse},
};
constexpr TCDflt kScanDefaults[] = {
    {8, ScanRecord::kDisplay}, {8, ScanRecord::kNoLock}, {8, ScanRecord::kReverse}};

// APND, NAME and TQ were once placed at 63, 65 and 66, where their 5-byte operands overlap, so
// a statement could not carry two of them intact. Each has its own operand now, and the record
// is longer by what that takes.
constexpr uint16_t kExportSpecSize = 78;
constexpr OptionSpec kExportOptions[] = {
    {kLeading, 12, 0},      {Opt("TO"), 2, 5},      {Opt("FILE"), 22, 10}, {Opt("KEY"), 20, 15},
    {Opt("START"), 10, 20}, {Opt("SCOPE"), 28, 25}, {Opt("FOR"), 1, 31},   {Opt("WHILE"), 1, 36},
    {Opt("CNTR"), 3, 41},   {Opt("NUM"), 2, 46},    {Opt("MEM"), 25, 51},  {Opt("DISP"), 25, 52},
    {Opt("TYPE"), 2, 53},   {Opt("DLM"), 2, 58},    {Opt("APND"), 2, 63},  {Opt("NAME"), 2, 68},
    {Opt("TQ"), 2, 73},
};
constexpr TCDflt kExportDefaults[] = {{9, 25, "A"}, {8, 51}, {8, 52}};

constexpr OptionSpec kImportOptions[] = {
    {kLeading, 12, 0},     {Opt("FROM"), 2, 5},  {Opt("TO"), 22, 10},  {Opt("SCOPE"), 28, 25},
    {Opt("FOR"), 1, 31},   {Opt("CNTR"), 3, 41}, {Opt("MAXA"), 2, 46}, {Opt("MEM"), 25, 51},
    {Opt("DISP"), 25, 52}, {Opt("TYPE"), 2, 53}, {Opt("DLM"), 2, 58},
};
constexpr TCDflt kImportDefaults[] = {{8, 51}, {8, 52}};

// ---- Statements kept for programs of the older character-mode product -----------------------

constexpr OptionSpec kSort3Options[] = {
    {kLeading, 2, Sort3Record::kArea},    {Opt("FLD"), 3, Sort3Record::kField},
    {Opt("SIZE"), 2, Sort3Record::kLength}, {Opt("NUM"), 2, Sort3Record::kCount},
    {Opt("DO"), 2, Sort3Record::kAction},
};
constexpr OptionSpec kOpnoOptions[] = {{kLeading, 2, OpnoRecord::kName},
                                       {Opt("TYPE"), 9, OpnoRecord::kType, "XF"},
                                       {Opt("SIZE"), 2, OpnoRecord::kLength},
                                       {Opt("BUFF"), 3, OpnoRecord::kBuffer}};
constexpr TCDflt kOpnoDefaults[] = {{9, OpnoRecord::kType, "XF"}};
// CLSO and FORCE3: a Y or N written right after the keyword.
constexpr OptionSpec kLeadingNoOptions[] = {{kLeading, 8, 0}};
constexpr TCDflt kLeadingNoDefaults[] = {{8, 0}};
constexpr OptionSpec kLeadingErrLabelOptions[] = {{kLeading, 19, 0}};
constexpr OptionSpec kFillmemOptions[] = {{kLeading, 2, FillmemRecord::kArea},
                                          {Opt("START"), 2, FillmemRecord::kStart},
                                          {Opt("NCHR"), 2, FillmemRecord::kCount},
                                          {Opt("CHR"), 2, FillmemRecord::kCharacter}};
constexpr OptionSpec kEquMidOptions[] = {
    {kLeading, 3, EquMidRecord::kTarget},     {Opt("FLD"), 3, EquMidRecord::kSource},
    {Opt("START"), 2, EquMidRecord::kStart},  {Opt("NCHR"), 2, EquMidRecord::kCount},
    {Opt("MEM_AREA"), 2, EquMidRecord::kArea},
};
constexpr OptionSpec kEquDateOptions[] = {{kLeading, 3, EquDateRecord::kTarget},
                                          {Opt("FLD"), 3, EquDateRecord::kDate}};

// Keyword, opcode, spec size, options, defaults, structure. PMSG and ? are one statement under
// two names: they must keep the same option list.
constexpr CommandKeywordRecord kCommands[] = {
    {"*", kOpcodeCOMMENT, 0, {}, {}, false},                                               // 0
    {";", kOpcodeCOMMENT, 0, {}, {}, false},                                               // 1
    {"NOP", kOpcodeCOMMENT, 0, {}, {}, false},                                             // 2
    {"=", kOpcodeASSIGN, AssignRecord::kSize, kAssignOptions, {}, false},                  // 3
    {"->", kOpcodeARROW, AssignRecord::kSize, kArrowOptions, {}, false},                   // 4
    {"{", kOpcodeENDJUMP, JumpRecord::kSize, {}, {}, true},                                // 5
    {"}", kOpcodeBRACE, 0, {}, {}, true},                                                  // 6
    {"CLRSCR", 2, 0, {}, {}, false},                                                       // 7
    {"CLR", kOpcodeCLR, ClrRecord::kSize, kClrOptions, kClrDefaults, false},                                       // 8
    {"CLRLNE", 7, 22, kClrlneOptions, kClrlneDefaults, false},                             // 9
    {"CLRSF", 10, 0, {}, {}, false},                                                       // 10
    {"CLRPE", kOpcodeCLRPE, 0, {}, {}, false},                                             // 11
    {"CURSOR", kOpcodeCURSOR, 13, kCursorOptions, kCursorDefaults, false},                 // 12
    {"BELL", kOpcodeBELL, 0, {}, {}, false},                                               // 13
    {"CLOSE", kOpcodeCLOSE, CloseRecord::kSize, kCloseOptions, kCloseDefaults, false},                                 // 14
    {"POSTMSG", 11, 10, kPostmsgOptions, {}, false},                                       // 15
    {"DEL", kOpcodeDEL, DelRecord::kSize, kDelOptions, kDelDefaults, false},                                     // 16
    {"DALL", kOpcodeDALL, DallRecord::kSize, kDallOptions, kDallDefaults, false},                                  // 17
    {"ENTER", 33, 97, kEnterOptions, kEnterDefaults, false},                               // 18
    {"FILL", kOpcodeFILL, 16, kFillOptions, kFillDefaults, false},                         // 19
    {"FIND", kOpcodeFIND, 33, kFindOptions, kFindDefaults, false},                                  // 20
    {"GOSUB", kOpcodeGOSUB, 4, kLeadingLabelOptions, {}, false},                           // 21
    {"GOTO", kOpcodeGOTO, 4, kLeadingLabelOptions, {}, false},                             // 22
    {"INIFLE", kOpcodeINIFLE, 11, kInifleOptions, kInifleDefaults, false},                 // 23
    {"MENU", 14, 89, kMenuOptions, kMenuDefaults, false},                                  // 24
    {"NMENU", 27, 139, kNmenuOptions, kNmenuDefaults, false},                              // 25
    {"MOUNT", 28, MountRecord::kSize, kMountOptions, {}, true},                            // 26
    {"ON", kOpcodeON, 0, {}, {}, true},                                                    // 27
    {"OPEN", kOpcodeOPEN, OpenRecord::kSize, kOpenOptions, kOpenDefaults, false},                   // 28
    {"OPENV", kOpcodeOPENV, OpenRecord::kSize, kOpenvOptions, kOpenvDefaults, false},                // 29
    {"ROPEN", kOpcodeROPEN, RopenRecord::kSize, kRopenOptions, kRopenDefaults, false},                              // 30
    {"MID", kOpcodeMID, 26, kMidOptions, kMidDefaults, false},                             // 31
    {"REDEF", kOpcodeREDEF, 50, kRedefOptions, {}, false},                                 // 32
    {"REDSP", 45, 6, kScreenSaveOptions, kScreenSaveDefaults, false},                      // 33
    {"RET", kOpcodeRET, 5, kLeadingTextOptions, {}, false},                                // 34
    {"SAVES", 50, 6, kScreenSaveOptions, kScreenSaveDefaults, false},                      // 35
    {"SAVE", kOpcodeSAVE, SaveRecord::kSize, kSaveOptions, kSaveDefaults, false},                                  // 36
    {"SCROLL", 51, 26, kScrollOptions, kScrollDefaults, false},                            // 37
    {"PTOF", 53, 1, kPtofOptions, kPtofDefaults, false},                                   // 38
    {"TRAP", kOpcodeTRAP, 10, kTrapOptions, kTrapDefaults, false},                         // 39
    {"XTRAP", kOpcodeXTRAP, 7, kXtrapOptions, kXtrapDefaults, false},                      // 40
    {"ULKALL", kOpcodeULKALL, 0, {}, {}, false},                                           // 41
    {"WINDOW", 57, 81, kWindowOptions, kWindowDefaults, false},                            // 42
    {"WINDEF", 46, 81, kWindefOptions, kWindowDefaults, false},                            // 43
    {"WINACT", 47, 5, kLeadingFieldOptions, {}, false},                                    // 44
    {"CHAIN", kOpcodeCHAIN, 21, kChainOptions, kChainDefaults, false},                     // 45
    {"EXEC", kOpcodeEXEC, 15, kExecOptions, kExecDefaults, false},                         // 46
    {"SORTA", kOpcodeSORTA, 21, kSortaOptions, kSortaDefaults, false},                     // 47
    {"RDA", kOpcodeRDA, 47, kRdaOptions, kRdaDefaults, false},                             // 48
    {"WRTA", kOpcodeWRTA, 37, kWrtaOptions, kWrtaDefaults, false},                         // 49
    {"REMVA", kOpcodeREMVA, 5, kLeadingFieldOptions, {}, false},                           // 50
    {"DISPF", 16, 31, kDispfOptions, kDispfDefaults, false},                               // 51
    {"UPDTA", kOpcodeUPDTA, 20, kUpdtaOptions, {}, false},                                 // 52
    {"DEFINE", 501, 0, {}, {}, true},                                                      // 53
    {"PMSG", 1, 29, kPmsgOptions, kPmsgDefaults, false},                                   // 54
    {"?", 1, 29, kPmsgOptions, kPmsgDefaults, false},                                      // 55
    {"PBLNK", 34, 6, kCountPtwOptions, kCountPtwDefaults, false},                          // 56
    {"PCHR", 36, 11, kPchrOptions, kPchrDefaults, false},                                  // 57
    {"PFMT", 37, 25, kPfmtOptions, kPfmtDefaults, false},                                  // 58
    {"PON", 38, 6, kPonOptions, kPonDefaults, false},                                      // 59
    {"PVERT", 40, 6, kCountPtwOptions, kCountPtwDefaults, false},                          // 60
    {"PBOX", 35, 33, kPboxOptions, kPboxDefaults, false},                                  // 61
    {"IF", kOpcodeIF, IfRecord::kSize, {}, {}, true},                                      // 62
    {"ELSE", kOpcodeELSE, JumpThroughRecord::kSize, {}, {}, true},                         // 63
    {"ENDIF", 502, 0, {}, {}, true},                                                       // 64
    {"ELSE_IF", 503, 0, {}, {}, true},                                                     // 65
    {"WHILE", kOpcodeWHILE, WhileRecord::kSize, {}, {}, true},                             // 66
    {"ENDW", kOpcodeJUMP, 5, {}, {}, true},                                                // 67
    {"LOOP", 504, 5, {}, {}, true},                                                        // 68
    {"EXIT", 508, 4, {}, {}, true},                                                        // 69
    {"LOOP_IF", kOpcodeLOOPIF, WhileRecord::kSize, {}, {}, true},                          // 70
    {"EXIT_IF", kOpcodeEXITIF, WhileRecord::kSize, {}, {}, true},                          // 71
    {"SELECT", kOpcodeSELECT, SelectRecord::kSize, {}, {}, true},                          // 72
    {"CASE", kOpcodeCASE, CaseRecord::kSize, {}, {}, true},                                // 73
    {"OTHERWISE", 506, 4, {}, {}, true},                                                   // 74
    {"ENDC", 507, 0, {}, {}, true},                                                        // 75
    {"FOR", kOpcodeFOR, ForRecord::kSize, {}, {}, true},                                   // 76
    {"NEXT", kOpcodeNEXT, ForRecord::kSize, {}, {}, true},                                 // 77
    {"FLOOP", 510, 5, {}, {}, true},                                                       // 78
    {"FEXIT", 511, 4, {}, {}, true},                                                       // 79
    {"FLOOP_IF", 512, 9, {}, {}, true},                                                    // 80
    {"FEXIT_IF", 513, 9, {}, {}, true},                                                    // 81
    {"FUNC", kOpcodeFUNC, RoutineRecord::kSize, {}, {}, true},                             // 82
    {"CMD", kOpcodeCMD, RoutineRecord::kSize, {}, {}, true},                               // 83
    {"POPS", kOpcodePOPS, 1, kPopsOptions, kPopsDefaults, false},                          // 84
    {"RAP", kOpcodeRAP, 21, kRapOptions, {}, false},                                       // 85
    {"CHAINR", kOpcodeCHAINR, 5, kLeadingNumberOptions, {}, false},                        // 86
    {"REPL", kOpcodeREPL, 53, kReplOptions, kReplDefaults, false},                         // 87
    {"QUIT", kOpcodeQUIT, 5, kLeadingNumberOptions, {}, false},                            // 88
    {"ERR", 88, 10, kErrOptions, {}, false},                                               // 89
    {"OWNER", kOpcodeOWNER, 13, kOwnerOptions, kOwnerDefaults, false},                     // 90
    {"ASK", 91, 30, kAskOptions, {}, false},                                               // 91
    {"REL", kOpcodeREL, RelRecord::kSize, kRelOptions, {}, false},                                               // 92
    {"ADD", kOpcodeADD, 55, kAddOptions, kAddDefaults, false},                             // 93
    {"PAINT", kOpcodePAINT, 25, {}, {}, false},                                            // 94
    {"XFER", kOpcodeXFER, 26, kXferOptions, kXferDefaults, false},                         // 95
    {"TRANSX", kOpcodeTRANSX, TransxRecord::kSize, kTransxOptions, kTransxDefaults, false},                             // 96
    {"DEALOC", kOpcodeDEALOC, 5, kLeadingFieldOptions, {}, false},                         // 97
    {"READ", kOpcodeREAD, RawTransferRecord::kSize, kReadOptions, {}, false},                                             // 98
    {"WRITE", kOpcodeWRITE, RawTransferRecord::kSize, kWriteOptions, {}, false},                                           // 99
    {"INSERT", kOpcodeINSERT, 10, kInsertOptions, {}, false},                              // 100
    {"REMOUNT", 102, MountRecord::kRemountSize, {}, {}, true},                             // 101
    {"SCRN", 103, 1, kScrnOptions, kScrnDefaults, false},                                  // 102
    {"MSG", 106, 20, kMsgOptions, kMsgDefaults, false},                                    // 103
    {"UPAR", kOpcodeUPAR, 9, kUparOptions, {}, false},                                     // 104
    {"ALLOC", kOpcodeALLOC, 35, kAllocOptions, {}, false},                                 // 105
    {"IMPORT", 112, 63, kImportOptions, kImportDefaults, false},                           // 106
    {"EXPORT", 80, kExportSpecSize, kExportOptions, kExportDefaults, false},               // 107
    {"PARAM", kOpcodePARAM, 5, kLeadingFieldListOptions, {}, false},                       // 108
    {"DELC", kOpcodeDELC, 20, kDelcOptions, {}, false},                                    // 109
    {"GOTOL", kOpcodeGOTOL, 5, kLeadingTextOptions, {}, false},                            // 110
    {"REENT", 58, 0, {}, {}, false},                                                       // 111
    {"FORCE", 94, 1, kOnOffOptions, kOnOffDefaults, false},                                // 112
    {"PSET", 110, 35, kPsetOptions, {}, false},                                            // 113
    {"COLOR", kOpcodeCOLOR, 30, {}, {}, false},                                            // 114
    {"SETACT", kOpcodeSETACT, 10, kSetactOptions, {}, false},                              // 115
    {"BKG", kOpcodeBKG, 0, {}, {}, false},                                                 // 116
    {"FRG", kOpcodeFRG, 0, {}, {}, false},                                                 // 117
    {"REV", kOpcodeREV, 0, {}, {}, false},                                                 // 118
    {"DELF", kOpcodeDELF, 5, kLeadingTextOptions, {}, false},                              // 119
    {"RENF", kOpcodeRENF, 10, kRenfOptions, {}, false},                                    // 120
    {"CO", kOpcodeCO, 6, kCoOptions, {}, false},                                           // 121
    {"DATE", kOpcodeDATE, 6, kClockFieldOptions, kClockFieldDefaults, false},              // 122
    {"FORMAT", 120, 20, kFormatOptions, kFormatDefaults, false},                           // 123
    {"SCRCHR", 5, kScrchrSpecSize, kScrchrOptions, kScrchrDefaults, false},                // 124
    {"TIME", kOpcodeTIME, 6, kClockFieldOptions, kClockFieldDefaults, false},              // 125
    {"FINDV", kOpcodeFINDV, 33, kFindvOptions, kFindDefaults, false},                                // 126
    {"BRKRET", kOpcodeBRKRET, 0, {}, {}, false},                                           // 127
    {"SRCH", kOpcodeSRCH, 10, kSrchOptions, {}, false},                                    // 128
    {"LISTM", 79, 126, kListOptions, kListDefaults, false},                                // 129
    {"LISTF", 83, 126, kListOptions, kListDefaults, false},                                // 130
    {"RCN", kOpcodeRCN, 12, kRcnOptions, kRcnDefaults, false},                             // 131
    {"LIST", 84, 59, {}, {}, false},                                                       // 132
    {"RSCR", 81, 0, {}, {}, false},                                                        // 133
    {"SAY", 23, 25, kSayOptions, {}, false},                                               // 134
    {"FILTER", kOpcodeFILTER, 5, {}, {}, false},                                           // 135
    {"WRAP", kOpcodeWRAP, 15, kWrapOptions, {}, false},                                    // 136
    {"REWRAP", kOpcodeREWRAP, 5, kLeadingNumberOptions, {}, false},                        // 137
    {"INC", kOpcodeINC, 5, kLeadingFieldOptions, {}, false},                               // 138
    {"DEC", kOpcodeDEC, 5, kLeadingFieldOptions, {}, false},                               // 139
    {"UP", kOpcodeUP, 6, kUpOptions, kUpDefaults, false},                                  // 140
    {"SCAN", kOpcodeSCAN, 43, kScanOptions, kScanDefaults, true},                                  // 141
    {"SEXIT", 514, 4, {}, {}, true},                                                       // 142
    {"SEXIT_IF", 515, 9, {}, {}, true},                                                    // 143
    {"SLOOP", 516, 9, {}, {}, true},                                                       // 144
    {"SLOOP_IF", 517, 9, {}, {}, true},                                                    // 145
    {"ENDS", 518, 9, {}, {}, true},                                                        // 146
    {"TRIM", kOpcodeTRIM, 6, kTrimOptions, {}, false},                                     // 147
    {"IFDUP", kOpcodeIFDUP, IfRecord::kSize, {}, {}, true},                                // 148
    {"IFNA", kOpcodeIFNA, IfRecord::kSize, {}, {}, true},                                  // 149
    {"CLOCK", 136, 12, kClockOptions, kClockDefaults, false},                              // 150
    {"PRTALL", kOpcodePRTALL, 1, kPrtallOptions, kPrtallDefaults, false},                  // 151
    {"NOREDSP", kOpcodeNOREDSP, 0, {}, {}, false},                                         // 152
    {"RDLIST", 104, 0, {}, {}, false},                                                     // 153
    {"AUTOINC", kOpcodeAUTOINC, 0, {}, {}, false},                                         // 154
    {"AUTODEC", kOpcodeAUTODEC, 0, {}, {}, false},                                         // 155
    {"LIST_EXIT", kOpcodeLISTEXIT, 0, {}, {}, false},                                      // 156
    {"PUSHT", kOpcodePUSHT, 5, kLeadingTrapListOptions, {}, false},                        // 157
    {"POPT", kOpcodePOPT, 5, kLeadingTrapListOptions, {}, false},                          // 158
    {"CLSPF", 78, 0, {}, {}, false},                                                       // 159
    {"PUSHF", kOpcodePUSHF, 5, kLeadingFieldListOptions, {}, false},                       // 160
    {"POPF", kOpcodePOPF, 5, kLeadingFieldListOptions, {}, false},                         // 161
    {"PRT_NUM", kOpcodePRTNUM, 5, {}, {}, false},                                          // 162
    {"LD_PDRV", 149, 5, kLeadingNumberOptions, {}, false},                                 // 163
    {"GOSUBL", kOpcodeGOSUBL, 5, kLeadingTextOptions, {}, false},                          // 164
    {"GETLBL", kOpcodeGETLBL, 9, kGetlblOptions, {}, false},                               // 165
    {"CDPATH", kOpcodeCDPATH, 5, kLeadingTextOptions, {}, false},                          // 166
    {"SOUND", kOpcodeSOUND, 20, kSoundOptions, {}, false},                                 // 167
    {"TRACE", kOpcodeTRACE, 11, kTraceOptions, {}, false},                                 // 168
    {"INT", 155, 10, {}, {}, false},                                                       // 169
    {"PEEK", kOpcodePEEK, 15, {}, {}, false},                                              // 170
    {"POKE", kOpcodePOKE, 15, {}, {}, false},                                              // 171
    {"KBDUP", kOpcodeKBDUP, 1, kOnOffOptions, kOnOffDefaults, false},                      // 172
    {"NORSTRT", kOpcodeNORSTRT, 0, {}, {}, false},                                         // 173
    {"NOVLDMSG", kOpcodeNOVLDMSG, 0, {}, {}, false},                                       // 174
    {"SETLINE", 101, 10, kSetlineOptions, {}, false},                                      // 175
    {"AUTOENTER", kOpcodeAUTOENTER, 0, {}, {}, false},                                     // 176
    {"SHOW_PLINE", 164, 10, kAtOnlyOptions, {}, false},                                    // 177
    {"AUTO_RUN", 165, 11, {}, {}, false},                                                  // 178
    {"RUN", kOpcodeRUN, 5, kLeadingNumberOptions, {}, false},                              // 179
    {"DISPM", 121, 40, {}, {}, false},                                                     // 180
    {"FILLMEM", kOpcodeFILLMEM, 20, kFillmemOptions, {}, false},                           // 181
    {"PUT_FLD", kOpcodePUTFLD, 5, kLeadingFieldOptions, {}, false},                        // 182
    {"MEM_PTR", 167, 35, {}, {}, false},                                                   // 183
    {"MEM_SPC", 168, 25, {}, {}, false},                                                   // 184
    {"SAVES3", kOpcodeSAVES3, 6, kLeadingNumberOptions, {}, false},                        // 185
    {"REDSP3", kOpcodeREDSP3, 6, kLeadingNumberOptions, {}, false},                        // 186
    {"SSPCF", kOpcodeSSPCF, 5, kLeadingNumberOptions, {}, false},                          // 187
    {"SORT3", kOpcodeSORT3, 25, kSort3Options, {}, false},                                 // 188
    {"WRAP3", kOpcodeWRAP3, 5, kLeadingNumberOptions, {}, false},                          // 189
    {"RDREC", kOpcodeRDREC, 5, kLeadingErrLabelOptions, {}, false},                        // 190
    {"WTREC", kOpcodeWTREC, 5, kLeadingErrLabelOptions, {}, false},                        // 191
    {"CLSO", kOpcodeCLSO, 1, kLeadingNoOptions, kLeadingNoDefaults, false},                // 192
    {"OPNO", kOpcodeOPNO, 48, kOpnoOptions, kOpnoDefaults, false},                         // 193
    {"EQU_MID", kOpcodeEQUMID, 25, kEquMidOptions, {}, false},                             // 194
    {"EQU_DAY", kOpcodeEQUDAY, 10, kEquDateOptions, {}, false},                            // 195
    {"EQU_XMT", kOpcodeEQUXMT, 10, kEquDateOptions, {}, false},                            // 196
    {"FORCE3", kOpcodeFORCE3, 1, kLeadingNoOptions, kLeadingNoDefaults, false},            // 197
    {"MOUSE", kOpcodeMOUSE, 31, {}, {}, false},                                            // 198
    {"PLAYWAV", kOpcodePLAYWAV, 5, kLeadingTextOptions, {}, false},                        // 199
    {"COMM", kOpcodeCOMM, 0, {}, {}, false},                                               // 200
    {"JUST", kOpcodeJUST, 6, kJustOptions, {}, false},                                     // 201
    {"PORT", 184, 11, {}, {}, false},                                                      // 202
    {"AUTONEW", kOpcodeAUTONEW, 0, {}, {}, false},                                         // 203
    {"WCOLOR", 187, 10, kWcolorOptions, {}, false},                                        // 204
    {"BUTTON", 188, 58, kButtonOptions, kButtonDefaults, false},                           // 205
    {"CAPTION", 189, 6, kCaptionOptions, kCaptionDefaults, false},                         // 206
    {"LOAD_PICTURE", 190, 15, kLoadPictureOptions, {}, false},                             // 207
    {"GRAY", 191, 1, kOnOffOptions, kOnOffDefaults, false},                                // 208
    {"ROW_COLOR", 194, 20, kRowColorOptions, {}, false},                                   // 209
    {"CLIK_SRCH_LIMIT", kOpcodeCLIKSRCHLIMIT, 0, {}, {}, false},                           // 210
    {"HOT_SPOT", 196, 31, kHotSpotOptions, kHotSpotDefaults, false},                       // 211
    {"WMENU", 197, 15, kWmenuOptions, {}, false},                                          // 212
    {"WHELP", 198, 15, kWhelpOptions, {}, false},                                          // 213
    {"PRINT_REPORT", 199, 25, kPrintReportOptions, kPrintReportDefaults, false},           // 214
    {"REFRESHFORM", kOpcodeREFRESHFORM, 0, {}, {}, false},                                 // 215
    {"INIT_REGION*", 201, 5, {}, {}, false},                                               // 216
    {"MARK_REGION*", 202, 10, {}, {}, false},                                              // 217
    {"NO_PRINT_FLD*", 203, 5, {}, {}, false},                                              // 218
    {"SETUP_REPORT_BUFF", 204, 15, kSetupReportBuffOptions, {}, false},                    // 219
    {"OUTPUT_REPORT_DATA", 205, 16, kOutputReportDataOptions, {}, false},                  // 220
    {"UPDATE_REPORT_DATA", 206, 10, kUpdateReportDataOptions, {}, false},                  // 221
    {"PRINT_PROGRESS", 207, 21, kPrintProgressOptions, kPrintProgressDefaults, false},     // 222
    {"WMOUNT", 208, 5, {}, {}, false},                                                     // 223
    {"SET_FOCUS", 209, 5, kLeadingNameOptions, {}, false},                                 // 224
    {"SET_OBJECT", 210, 20, kSetObjectOptions, {}, false},                                 // 225
    {"COMBO_ITEM", 211, 16, kComboItemOptions, {}, false},                                 // 226
    {"NAVIGATOR", 212, kNavigatorSpecSize, kNavigatorOptions, kNavigatorDefaults, false},  // 227
    {"WLISTF", 213, kWlistfSpecSize, kWlistfOptions, kWlistfDefaults, false},              // 228
    {"WLISTM", 214, kWlistmSpecSize, kWlistmOptions, kWlistmDefaults, false},              // 229
    {"DISABLE_ALL", 215, 5, kExceptOptions, {}, false},                                    // 230
    {"ENABLE_ALL", 216, 5, kExceptOptions, {}, false},                                     // 231
    {"LOAD_FORM", 217, 7, kLoadFormOptions, kLoadFormDefaults, false},                     // 232
    {"RELEASE_FORM", 218, 10, kReleaseFormOptions, {}, false},                             // 233
    {"ACTIVATE_FORM", 219, 6, kActivateFormOptions, kActivateFormDefaults, false},         // 234
    {"DATA_GRID", 221, 36, kDataGridOptions, {}, false},                                   // 235
    {"PICTURE", 222, 40, kPictureOptions, kPictureDefaults, false},                        // 236
    {"SETCBACTIVE", kOpcodeSETCBACTIVE, 5, kLeadingTextOptions, {}, false},                // 237
    {"SAVE_FORM", 224, 10, kSaveFormOptions, {}, false},                                   // 238
    {"INHERITED", 225, 5, kLabelNameOptions, {}, false},                                   // 239
    {"SET_ALL_OBJECTS", 226, 20, kSetAllObjectsOptions, {}, false},                        // 240
    {"CHECK_SPELLING", 227, 20, kCheckSpellingOptions, kCheckSpellingDefaults, false},     // 241
    {"EDIT_RTM", 228, 20, kLeadingNumberOptions, {}, false},                               // 242
    {"WAIT", 229, 20, kLeadingNumberOptions, {}, false},                                   // 243
    {"RANDOMIZE", 230, 20, kLeadingNumberOptions, {}, false},                              // 244
    {"WTREE", 231, 67, kWtreeOptions, {}, false},                                          // 245
    {"LISTVIEW", 232, 67, kListviewOptions, {}, false},                                    // 246
    // Internal records: the compiler emits the control structures through these.
    {"ABSJMP", kOpcodeELSE, JumpThroughRecord::kSize, {}, {}, false},      // 247
    {"ABSDJMP", kOpcodeJUMP, JumpRecord::kSize, {}, {}, false},            // 248
    {"ON", kOpcodeON, 0, {}, {}, true},                                    // 249
    {"IF", kOpcodeIF, IfRecord::kSize, {}, {}, true},                      // 250
    {"ELSE", kOpcodeELSE, JumpThroughRecord::kSize, {}, {}, true},         // 251
    {"=", kOpcodeASSIGN, AssignRecord::kSize, kAssignOptions, {}, false},  // 252
    {" ", kOpcodeSCANEND, 0, {}, {}, false},                               // 253: ends a SCAN loop
    {" ", kOpcodeSCANCONTINUE, 10, {}, {}, false},                              // 254: continues a SCAN loop
};
static_assert(std::size(kCommands) == kCommandRecordCount);

}  // namespace

std::span<const CommandKeywordRecord> CommandKeywordTable()
{
    return kCommands;
}
std::span<const std::string_view> OptionKeywordList()
{
    return kOptionWords;
}
std::span<const std::string_view> FunctionNameList()
{
    return kFunctionNames;
}
std::span<const std::string_view> KeyTrapNameList()
{
    return kKeyTrapNames;
}

}  // namespace qel
