// The language tables as data. Nothing here runs: every list is a constant array, and the
// option numbers inside the option lists are looked up by word at compile time, so a mistyped
// word stops the build instead of pointing a statement at the wrong option.
#include "core/language_tables.h"

#include <iterator>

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
// The array takes its length from its entries, so a name added or dropped changes the count and
// stops the build here. This matters because a function's number is its position: without DATE at
// 2, COL would move from 3 to 2 and every later function would shift with it. Two names swapped,
// or one dropped and another added, keep the count and pass unnoticed.
static_assert(std::size(kFunctionNames) == kFunctionSlotCount);
// A trap's number is also its position: ESC at index 10 is 11, and F12 is 16 because it follows
// PERR, not F10. A new name therefore belongs after the last entry, number 129, with kKeyTrapCount
// raised to match; put in the middle, it would renumber all the traps behind it.
static_assert(std::size(kKeyTrapNames) == kKeyTrapCount);

// The option number the compiler finds for a word: the first entry of that name.
consteval uint16_t Opt(std::string_view word)
{
    // The walk stops at the first match, which settles a word listed twice: PRE stands at 39 and
    // again at 318, and Opt("PRE") gives 39. Adding 1 turns the index into the option number, so
    // AT at index 0 gives 1 and = at index 51 gives 52. The result is never 0, which keeps 0 free
    // for kLeading, and the highest number, 320, fits the 16 bits.
    for (std::size_t i = 0; i < std::size(kOptionWords); ++i) {
        if (kOptionWords[i] == word) return static_cast<uint16_t>(i + 1);
    }
    // A consteval call has to be a constant expression, and one that reaches a throw is not, so a
    // misspelt word such as Opt("GOTOO") fails to compile at the list that uses it. No exception
    // can come from here while the program runs.
    throw "not an option word";  // only reachable at compile time, where it is an error
}

// Takes the place of an option number for the value that follows the keyword directly, with no
// option word before it. Opt numbers start at 1, so 0 cannot be mistaken for a word. It may stand
// only in the first spec of a list; a statement without such a value, such as XTRAP or CURSOR,
// starts its list with a word instead.
constexpr uint16_t kLeading = 0;

// Each spec holds the option number, a number for the form of the value, and the byte offset at
// which the value goes into the statement's record. Here the leading value starts at 0 and the one
// after = at 5, within the 10 bytes that kCommands gives the statement. A value moved or added
// must still end inside that size, because the compiler writes no byte beyond it. Records 3 and
// 252 both use this list, so a change reaches the internal assignment as well.
constexpr OptionSpec kAssignOptions[] = {{kLeading, 3, 0}, {Opt("="), 1, 5}};
// The layout is that of kAssignOptions, two values at 0 and 5 in 10 bytes, but the value after the
// arrow has form 3, the same as the leading one, where the assignment has form 1. The arrow is a
// single option word, number 53, and not a variant of =, which is 52.
constexpr OptionSpec kArrowOptions[] = {{kLeading, 3, 0}, {Opt("->"), 3, 5}};

// RET_FALSE and RET_TRUE store the letters that the trap table keeps as actions 4 and 5.
constexpr OptionSpec kTrapOptions[] = {
    {kLeading, 15, 0},
    {Opt("GOTO"), 30, 5},
    {Opt("GOSUB"), 30, 5},
    {Opt("IGNR"), 30, 5},
    {Opt("DFLT"), 30, 5},
    {Opt("RET_FALSE"), 23, 5, "F"},
    {Opt("RET_TRUE"), 23, 5, "T"},
};
// The offset, 5, is the one that all six action options of kTrapOptions write to. Nothing ties the
// two lists together at compile time, so if the action moves in the record, this offset has to
// move with it. The leading trap list at 0 has no entry here.
constexpr TCDflt kTrapDefaults[] = {{9, 5, "DSGI"}};

// There is no leading value, so every part is introduced by its word. SAVE, RSTR and CHG share
// byte 0, and NOCHG, DFLT and IGNR share byte 6, so the record has room for one choice from each
// group. The field operand of FLD takes 1..5 between them, which makes up the 7 bytes of the
// statement. Widening any part means moving those behind it and raising the size in kCommands.
constexpr OptionSpec kXtrapOptions[] = {
    {Opt("SAVE"), 29, 0},  {Opt("RSTR"), 29, 0}, {Opt("CHG"), 29, 0},  {Opt("FLD"), 3, 1},
    {Opt("NOCHG"), 29, 6}, {Opt("DFLT"), 29, 6}, {Opt("IGNR"), 29, 6},
};
// One entry for each of the two shared bytes, 0 and 6. The letters are the initials of the words
// that share the byte, in the order of the list above: SAVE, RSTR, CHG for the first and NOCHG,
// DFLT, IGNR for the second. A word added to either group needs its letter considered here too.
// FLD at 1 has no entry.
constexpr TCDflt kXtrapDefaults[] = {{9, 0, "SRC"}, {9, 6, "NDI"}};

// The leading value starts at 0 and the WITH list at 11. The four words behind them need no room
// for a value of their own: they sit on neighbouring bytes, 16 to 19, so they can be given
// together in any combination without overwriting each other. The last of them still lies inside
// the 21 bytes that CHAIN has in kCommands.
constexpr OptionSpec kChainOptions[] = {
    {kLeading, 1, 0},
    {Opt("WITH"), 34, 11},
    {Opt("NOBASEWIND"), 25, 16},
    {Opt("NEWRUNTIME"), 25, 17},
    {Opt("NODELETE"), 25, 18},
    {Opt("NOSAVE"), 25, 19},
};
// Byte 16 is the one that NOBASEWIND writes to in kChainOptions. The entry finds it by offset and
// not by word, so the two must be changed together.
constexpr TCDflt kChainDefaults[] = {{8, 16}};

// Three parts at 0, 5 and 10 in a record of 15 bytes. WITH is the same word as in CHAIN, option
// 146, but it has form 2 here against form 34 there: the form belongs to the statement's own spec
// and not to the word, so a spec cannot be copied between lists by its word alone.
constexpr OptionSpec kExecOptions[] = {
    {kLeading, 1, 0}, {Opt("WITH"), 2, 5}, {Opt("WAIT"), 25, 10}};
// Names byte 10, where WAIT goes. The pairing of 8 here with an option of form 25 recurs in POPS,
// PRTALL, FIND and ENTER.
constexpr TCDflt kExecDefaults[] = {{8, 10}};

// The three parts start at 0, 5 and 11, not at even steps of five, so the offset of WITH cannot be
// worked out by counting the options before it. RAP has 21 bytes and names no defaults in
// kCommands.
constexpr OptionSpec kRapOptions[] = {{kLeading, 1, 0}, {Opt("NUM"), 2, 5}, {Opt("WITH"), 10, 11}};

// Statements whose only operand is the leading value (CHAINR, REWRAP, QUIT; PARAM, PUSHF,
// POPF; PUSHT, POPT; PLAYWAV).
constexpr OptionSpec kLeadingNumberOptions[] = {{kLeading, 2, 0}};
// The shared lists of this group differ only in the form number, 2, 12, 15 or 1; each has one
// leading value at offset 0 and serves statements of 5 bytes. This one serves PARAM, PUSHF and
// POPF, so an option added for one of them would be accepted by all three. Give a statement its
// own list before extending it.
constexpr OptionSpec kLeadingFieldListOptions[] = {{kLeading, 12, 0}};
// Form 15 is also the form of the leading value of TRAP, so PUSHT and POPT name their traps in the
// same way as the statement that sets them. Unlike TRAP they have no action part, and their record
// ends after the list at 5 bytes.
constexpr OptionSpec kLeadingTrapListOptions[] = {{kLeading, 15, 0}};
// PLAYWAV is the one statement using this list. Form 1 is also the form of the value after = in an
// assignment and of the leading value of CHAIN and EXEC.
constexpr OptionSpec kLeadingTextOptions[] = {{kLeading, 1, 0}};

// POPS has a record of a single byte, and this option is all it can hold. IGNR has form 25 here,
// while TRAP gives the same word form 30 and XTRAP form 29.
constexpr OptionSpec kPopsOptions[] = {{Opt("IGNR"), 25, 0}};
// Offset 0 is the only byte of the record, the one IGNR writes to. A second option for POPS would
// need a larger size in kCommands and, if it is of the same form, an entry of its own here.
constexpr TCDflt kPopsDefaults[] = {{8, 0}};

// Three values at 0, 5 and 10 fill the 15 bytes of the statement exactly, so a fourth option needs
// a larger size in kCommands first. The order of the specs after the leading one does not fix the
// place of a value; the offset does.
constexpr OptionSpec kWrapOptions[] = {{kLeading, 3, 0}, {Opt("COL"), 2, 5}, {Opt("DLNES"), 2, 10}};

// ON and OFF write to the same byte, the only one in the record, and differ in their form, 25
// against 26. They must keep the same offset: they are two settings of one switch, and in separate
// bytes both could be set at once.
constexpr OptionSpec kPrtallOptions[] = {{Opt("ON"), 25, 0}, {Opt("OFF"), 26, 0}};
// One entry covers both words, because ON and OFF share byte 0. CURSOR has the same pair of words
// but gives its byte a 7 where this list has an 8, so the entries of the two statements are not
// interchangeable.
constexpr TCDflt kPrtallDefaults[] = {{8, 0}};

// START, WRITE and STOP share offset 0, and the letter at the end of each spec, S, W or X, keeps
// them apart in the record. STOP has form 23, which RET_FALSE and RET_TRUE use in TRAP to store
// their fixed letter; the other two have form 36. APND goes to byte 10, the last of the 11, clear
// of whichever of the three is given, so it can be combined with them.
constexpr OptionSpec kTraceOptions[] = {
    {Opt("START"), 36, 0, "S"},
    {Opt("WRITE"), 36, 0, "W"},
    {Opt("STOP"), 23, 0, "X"},
    {Opt("APND"), 25, 10},
};

// Four values in steps of five, at 0, 5, 10 and 15, fill the 20 bytes of the record. Each has its
// own place, so none excludes another here, and the words may differ in form: the leading value
// and BEAT have form 3, NUM and FILE form 2.
constexpr OptionSpec kSoundOptions[] = {
    {kLeading, 3, 0}, {Opt("BEAT"), 3, 5}, {Opt("NUM"), 2, 10}, {Opt("FILE"), 2, 15}};

// SIZE owns the bytes before 10. ON and OFF share byte 10 as two settings of one switch, while
// WAIT at 11 and DFLT at 12 have a byte each and can be given beside them. Byte 12 is the last of
// the 13 in the record, so another option needs a larger size in kCommands.
constexpr OptionSpec kCursorOptions[] = {
    {Opt("SIZE"), 24, 0},  {Opt("ON"), 25, 10},   {Opt("OFF"), 26, 10},
    {Opt("WAIT"), 25, 11}, {Opt("DFLT"), 25, 12},
};
// One entry for each single-byte place: 10 for ON and OFF together, then 11 for WAIT and 12 for
// DFLT. The first number differs on purpose of the table, 7 for the switch and 8 for the others,
// so the entries cannot be merged or copied from one another. SIZE at 0 has no entry.
constexpr TCDflt kCursorDefaults[] = {{7, 10}, {8, 11}, {8, 12}};

// The leading value takes the first five bytes and the GOTO target starts at 5, leaving it four
// bytes in a record of 9. That is also the whole size of the GOTO statement, 4. The target here
// has form 4, as UPAR has inside ENTER, whereas GOTO in a TRAP has form 30.
constexpr OptionSpec kUparOptions[] = {{kLeading, 1, 0}, {Opt("GOTO"), 4, 5}};

// TEXT_COLOR's field operand lies at 21..25, past the 21 bytes that the statement was once
// given; the compiler writes only spec-size bytes, so the option was accepted and then lost.
// The record is 26 bytes long so that the value reaches the handler.
constexpr uint16_t kScrchrSpecSize = 26;
// AT owns the bytes before 10, followed by DISP at 10 and ATRB at 15. GET and SET share byte 20,
// so a statement holds one direction. TEXT_COLOR comes directly behind that byte, at 21, and its
// five bytes end at 25, the last byte of the record; the size constant above has to grow with
// anything placed after it.
constexpr OptionSpec kScrchrOptions[] = {
    {Opt("AT"), 24, 0},   {Opt("DISP"), 3, 10}, {Opt("ATRB"), 3, 15},
    {Opt("GET"), 29, 20}, {Opt("SET"), 29, 20}, {Opt("TEXT_COLOR"), 3, 21},
};
// G and S are the initials of GET and SET, in the order of the option list, and 20 is the byte
// those two share. The entry has to follow that byte if the layout changes.
constexpr TCDflt kScrchrDefaults[] = {{9, 20, "GS"}};

// The leading value is one letter out of the string and goes to byte 15, in the middle of the
// record, although its spec comes first: a leading value is taken from the first spec only. The
// other parts lie around it: SRCH at 0, REL at 10, ERR at 16, the single bytes 20 and 21, FOR at
// 22, WHILE at 27 and NOCLR at 32, the last of 33 bytes. FINDV has a record of the same size but
// does not use this list.
constexpr OptionSpec kFindOptions[] = {
    {kLeading, 9, 15, "MGFLNPRES"},
    {Opt("SRCH"), 17, 0},
    {Opt("REL"), 18, 10},
    {Opt("ERR"), 19, 16},
    {Opt("NLOCK"), 25, 20},
    {Opt("KEYO"), 25, 21},
    {Opt("FOR"), 1, 22},
    {Opt("WHILE"), 1, 27},
    {Opt("NOCLR"), 25, 32},
};
// The letter string repeats the one in the leading spec of kFindOptions, for the same byte 15. The
// two are separate literals that no assertion compares, so a letter added or moved in one must be
// changed in the other. The remaining entries cover the bytes of NLOCK, KEYO and NOCLR, the three
// options of form 25.
constexpr TCDflt kFindDefaults[] = {{9, 15, "MGFLNPRES"}, {8, 20}, {8, 21}, {8, 32}};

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
// One entry for each of the eight options of form 25 in kEnterOptions: ACR 34, PSWD 35, UP 36,
// NOREV 64, ARRAY 73, AUTO_SRCH 84, NOCLICKOFF 90 and NOCLICKON 91. The link is by offset alone,
// so an option of that form added, moved or removed above has to be matched here by hand. VLD and
// VALID, which share offset 29 as two words for one value, have no entry.
constexpr TCDflt kEnterDefaults[] = {{8, 34}, {8, 35}, {8, 36}, {8, 64},
                                     {8, 73}, {8, 84}, {8, 90}, {8, 91}};

// Keyword, opcode, spec size, options, defaults, structure. PMSG and ? are one statement under
// two names: they must keep the same option list.
constexpr CommandKeywordRecord kCommands[] = {
    {"*", 0, 0, {}, {}, false},                                              // 0
    {";", 0, 0, {}, {}, false},                                              // 1
    {"NOP", 0, 0, {}, {}, false},                                            // 2
    {"=", 15, 10, kAssignOptions, {}, false},                                // 3
    {"->", 18, 10, kArrowOptions, {}, false},                                // 4
    {"{", 192, 4, {}, {}, true},                                             // 5
    {"}", 193, 0, {}, {}, true},                                             // 6
    {"CLRSCR", 2, 0, {}, {}, false},                                         // 7
    {"CLR", 6, 6, {}, {}, false},                                            // 8
    {"CLRLNE", 7, 22, {}, {}, false},                                        // 9
    {"CLRSF", 10, 0, {}, {}, false},                                         // 10
    {"CLRPE", 107, 0, {}, {}, false},                                        // 11
    {"CURSOR", 3, 13, kCursorOptions, kCursorDefaults, false},               // 12
    {"BELL", 4, 0, {}, {}, false},                                           // 13
    {"CLOSE", 8, 6, {}, {}, false},                                          // 14
    {"POSTMSG", 11, 10, {}, {}, false},                                      // 15
    {"DEL", 12, 15, {}, {}, false},                                          // 16
    {"DALL", 90, 37, {}, {}, false},                                         // 17
    {"ENTER", 33, 97, kEnterOptions, kEnterDefaults, false},                 // 18
    {"FILL", 17, 16, {}, {}, false},                                         // 19
    {"FIND", 19, 33, kFindOptions, kFindDefaults, false},                    // 20
    {"GOSUB", 21, 4, {}, {}, false},                                         // 21
    {"GOTO", 22, 4, {}, {}, false},                                          // 22
    {"INIFLE", 24, 11, {}, {}, false},                                       // 23
    {"MENU", 14, 89, {}, {}, false},                                         // 24
    {"NMENU", 27, 139, {}, {}, false},                                       // 25
    {"MOUNT", 28, 17, {}, {}, true},                                         // 26
    {"ON", 30, 0, {}, {}, true},                                             // 27
    {"OPEN", 31, 54, {}, {}, false},                                         // 28
    {"OPENV", 64, 54, {}, {}, false},                                        // 29
    {"ROPEN", 131, 11, {}, {}, false},                                       // 30
    {"MID", 42, 26, {}, {}, false},                                          // 31
    {"REDEF", 44, 50, {}, {}, false},                                        // 32
    {"REDSP", 45, 6, {}, {}, false},                                         // 33
    {"RET", 32, 5, {}, {}, false},                                           // 34
    {"SAVES", 50, 6, {}, {}, false},                                         // 35
    {"SAVE", 49, 16, {}, {}, false},                                         // 36
    {"SCROLL", 51, 26, {}, {}, false},                                       // 37
    {"PTOF", 53, 1, {}, {}, false},                                          // 38
    {"TRAP", 55, 10, kTrapOptions, kTrapDefaults, false},                    // 39
    {"XTRAP", 115, 7, kXtrapOptions, kXtrapDefaults, false},                 // 40
    {"ULKALL", 56, 0, {}, {}, false},                                        // 41
    {"WINDOW", 57, 81, {}, {}, false},                                       // 42
    {"WINDEF", 46, 81, {}, {}, false},                                       // 43
    {"WINACT", 47, 5, {}, {}, false},                                        // 44
    {"CHAIN", 48, 21, kChainOptions, kChainDefaults, false},                 // 45
    {"EXEC", 86, 15, kExecOptions, kExecDefaults, false},                    // 46
    {"SORTA", 52, 21, {}, {}, false},                                        // 47
    {"RDA", 9, 47, {}, {}, false},                                           // 48
    {"WRTA", 13, 37, {}, {}, false},                                         // 49
    {"REMVA", 65, 5, {}, {}, false},                                         // 50
    {"DISPF", 16, 31, {}, {}, false},                                        // 51
    {"UPDTA", 25, 20, {}, {}, false},                                        // 52
    {"DEFINE", 501, 0, {}, {}, true},                                        // 53
    {"PMSG", 1, 29, {}, {}, false},                                          // 54
    {"?", 1, 29, {}, {}, false},                                             // 55
    {"PBLNK", 34, 6, {}, {}, false},                                         // 56
    {"PCHR", 36, 11, {}, {}, false},                                         // 57
    {"PFMT", 37, 25, {}, {}, false},                                         // 58
    {"PON", 38, 6, {}, {}, false},                                           // 59
    {"PVERT", 40, 6, {}, {}, false},                                         // 60
    {"PBOX", 35, 33, {}, {}, false},                                         // 61
    {"IF", 59, 20, {}, {}, true},                                            // 62
    {"ELSE", 66, 4, {}, {}, true},                                           // 63
    {"ENDIF", 502, 0, {}, {}, true},                                         // 64
    {"ELSE_IF", 503, 0, {}, {}, true},                                       // 65
    {"WHILE", 67, 9, {}, {}, true},                                          // 66
    {"ENDW", 69, 5, {}, {}, true},                                           // 67
    {"LOOP", 504, 5, {}, {}, true},                                          // 68
    {"EXIT", 508, 4, {}, {}, true},                                          // 69
    {"LOOP_IF", 70, 9, {}, {}, true},                                        // 70
    {"EXIT_IF", 71, 9, {}, {}, true},                                        // 71
    {"SELECT", 68, 5, {}, {}, true},                                         // 72
    {"CASE", 147, 20, {}, {}, true},                                         // 73
    {"OTHERWISE", 506, 4, {}, {}, true},                                     // 74
    {"ENDC", 507, 0, {}, {}, true},                                          // 75
    {"FOR", 72, 25, {}, {}, true},                                           // 76
    {"NEXT", 220, 25, {}, {}, true},                                         // 77
    {"FLOOP", 510, 5, {}, {}, true},                                         // 78
    {"FEXIT", 511, 4, {}, {}, true},                                         // 79
    {"FLOOP_IF", 512, 9, {}, {}, true},                                      // 80
    {"FEXIT_IF", 513, 9, {}, {}, true},                                      // 81
    {"FUNC", 73, 9, {}, {}, true},                                           // 82
    {"CMD", 74, 9, {}, {}, true},                                            // 83
    {"POPS", 60, 1, kPopsOptions, kPopsDefaults, false},                     // 84
    {"RAP", 76, 21, kRapOptions, {}, false},                                 // 85
    {"CHAINR", 77, 5, kLeadingNumberOptions, {}, false},                     // 86
    {"REPL", 85, 53, {}, {}, false},                                         // 87
    {"QUIT", 87, 5, kLeadingNumberOptions, {}, false},                       // 88
    {"ERR", 88, 10, {}, {}, false},                                          // 89
    {"OWNER", 89, 13, {}, {}, false},                                        // 90
    {"ASK", 91, 30, {}, {}, false},                                          // 91
    {"REL", 93, 20, {}, {}, false},                                          // 92
    {"ADD", 82, 55, {}, {}, false},                                          // 93
    {"PAINT", 96, 25, {}, {}, false},                                        // 94
    {"XFER", 29, 26, {}, {}, false},                                         // 95
    {"TRANSX", 54, 6, {}, {}, false},                                        // 96
    {"DEALOC", 97, 5, {}, {}, false},                                        // 97
    {"READ", 98, 30, {}, {}, false},                                         // 98
    {"WRITE", 99, 30, {}, {}, false},                                        // 99
    {"INSERT", 100, 10, {}, {}, false},                                      // 100
    {"REMOUNT", 102, 5, {}, {}, true},                                       // 101
    {"SCRN", 103, 1, {}, {}, false},                                         // 102
    {"MSG", 106, 20, {}, {}, false},                                         // 103
    {"UPAR", 108, 9, kUparOptions, {}, false},                               // 104
    {"ALLOC", 109, 35, {}, {}, false},                                       // 105
    {"IMPORT", 112, 63, {}, {}, false},                                      // 106
    {"EXPORT", 80, 74, {}, {}, false},                                       // 107
    {"PARAM", 113, 5, kLeadingFieldListOptions, {}, false},                  // 108
    {"DELC", 123, 20, {}, {}, false},                                        // 109
    {"GOTOL", 124, 5, {}, {}, false},                                        // 110
    {"REENT", 58, 0, {}, {}, false},                                         // 111
    {"FORCE", 94, 1, {}, {}, false},                                         // 112
    {"PSET", 110, 35, {}, {}, false},                                        // 113
    {"COLOR", 111, 30, {}, {}, false},                                       // 114
    {"SETACT", 116, 10, {}, {}, false},                                      // 115
    {"BKG", 117, 0, {}, {}, false},                                          // 116
    {"FRG", 118, 0, {}, {}, false},                                          // 117
    {"REV", 119, 0, {}, {}, false},                                          // 118
    {"DELF", 125, 5, {}, {}, false},                                         // 119
    {"RENF", 126, 10, {}, {}, false},                                        // 120
    {"CO", 43, 6, {}, {}, false},                                            // 121
    {"DATE", 127, 6, {}, {}, false},                                         // 122
    {"FORMAT", 120, 20, {}, {}, false},                                      // 123
    {"SCRCHR", 5, kScrchrSpecSize, kScrchrOptions, kScrchrDefaults, false},  // 124
    {"TIME", 128, 6, {}, {}, false},                                         // 125
    {"FINDV", 26, 33, {}, {}, false},                                        // 126
    {"BRKRET", 39, 0, {}, {}, false},                                        // 127
    {"SRCH", 20, 10, {}, {}, false},                                         // 128
    {"LISTM", 79, 126, {}, {}, false},                                       // 129
    {"LISTF", 83, 126, {}, {}, false},                                       // 130
    {"RCN", 92, 12, {}, {}, false},                                          // 131
    {"LIST", 84, 59, {}, {}, false},                                         // 132
    {"RSCR", 81, 0, {}, {}, false},                                          // 133
    {"SAY", 23, 25, {}, {}, false},                                          // 134
    {"FILTER", 132, 5, {}, {}, false},                                       // 135
    {"WRAP", 133, 15, kWrapOptions, {}, false},                              // 136
    {"REWRAP", 134, 5, kLeadingNumberOptions, {}, false},                    // 137
    {"INC", 41, 5, {}, {}, false},                                           // 138
    {"DEC", 95, 5, {}, {}, false},                                           // 139
    {"UP", 135, 6, {}, {}, false},                                           // 140
    {"SCAN", 137, 43, {}, {}, true},                                         // 141
    {"SEXIT", 514, 4, {}, {}, true},                                         // 142
    {"SEXIT_IF", 515, 9, {}, {}, true},                                      // 143
    {"SLOOP", 516, 9, {}, {}, true},                                         // 144
    {"SLOOP_IF", 517, 9, {}, {}, true},                                      // 145
    {"ENDS", 518, 9, {}, {}, true},                                          // 146
    {"TRIM", 139, 6, {}, {}, false},                                         // 147
    {"IFDUP", 140, 20, {}, {}, true},                                        // 148
    {"IFNA", 141, 20, {}, {}, true},                                         // 149
    {"CLOCK", 136, 12, {}, {}, false},                                       // 150
    {"PRTALL", 142, 1, kPrtallOptions, kPrtallDefaults, false},              // 151
    {"NOREDSP", 143, 0, {}, {}, false},                                      // 152
    {"RDLIST", 104, 0, {}, {}, false},                                       // 153
    {"AUTOINC", 144, 0, {}, {}, false},                                      // 154
    {"AUTODEC", 163, 0, {}, {}, false},                                      // 155
    {"LIST_EXIT", 156, 0, {}, {}, false},                                    // 156
    {"PUSHT", 145, 5, kLeadingTrapListOptions, {}, false},                   // 157
    {"POPT", 146, 5, kLeadingTrapListOptions, {}, false},                    // 158
    {"CLSPF", 78, 0, {}, {}, false},                                         // 159
    {"PUSHF", 129, 5, kLeadingFieldListOptions, {}, false},                  // 160
    {"POPF", 130, 5, kLeadingFieldListOptions, {}, false},                   // 161
    {"PRT_NUM", 148, 5, {}, {}, false},                                      // 162
    {"LD_PDRV", 149, 5, {}, {}, false},                                      // 163
    {"GOSUBL", 150, 5, {}, {}, false},                                       // 164
    {"GETLBL", 151, 9, {}, {}, false},                                       // 165
    {"CDPATH", 152, 5, {}, {}, false},                                       // 166
    {"SOUND", 153, 20, kSoundOptions, {}, false},                            // 167
    {"TRACE", 154, 11, kTraceOptions, {}, false},                            // 168
    {"INT", 155, 10, {}, {}, false},                                         // 169
    {"PEEK", 158, 15, {}, {}, false},                                        // 170
    {"POKE", 157, 15, {}, {}, false},                                        // 171
    {"KBDUP", 159, 1, {}, {}, false},                                        // 172
    {"NORSTRT", 160, 0, {}, {}, false},                                      // 173
    {"NOVLDMSG", 161, 0, {}, {}, false},                                     // 174
    {"SETLINE", 101, 10, {}, {}, false},                                     // 175
    {"AUTOENTER", 162, 0, {}, {}, false},                                    // 176
    {"SHOW_PLINE", 164, 10, {}, {}, false},                                  // 177
    {"AUTO_RUN", 165, 11, {}, {}, false},                                    // 178
    {"RUN", 166, 5, {}, {}, false},                                          // 179
    {"DISPM", 121, 40, {}, {}, false},                                       // 180
    {"FILLMEM", 122, 20, {}, {}, false},                                     // 181
    {"PUT_FLD", 62, 5, {}, {}, false},                                       // 182
    {"MEM_PTR", 167, 35, {}, {}, false},                                     // 183
    {"MEM_SPC", 168, 25, {}, {}, false},                                     // 184
    {"SAVES3", 169, 6, {}, {}, false},                                       // 185
    {"REDSP3", 170, 6, {}, {}, false},                                       // 186
    {"SSPCF", 172, 5, {}, {}, false},                                        // 187
    {"SORT3", 63, 25, {}, {}, false},                                        // 188
    {"WRAP3", 171, 5, {}, {}, false},                                        // 189
    {"RDREC", 173, 5, {}, {}, false},                                        // 190
    {"WTREC", 174, 5, {}, {}, false},                                        // 191
    {"CLSO", 61, 1, {}, {}, false},                                          // 192
    {"OPNO", 175, 48, {}, {}, false},                                        // 193
    {"EQU_MID", 176, 25, {}, {}, false},                                     // 194
    {"EQU_DAY", 177, 10, {}, {}, false},                                     // 195
    {"EQU_XMT", 178, 10, {}, {}, false},                                     // 196
    {"FORCE3", 179, 1, {}, {}, false},                                       // 197
    {"MOUSE", 180, 31, {}, {}, false},                                       // 198
    {"PLAYWAV", 181, 5, kLeadingTextOptions, {}, false},                     // 199
    {"COMM", 182, 0, {}, {}, false},                                         // 200
    {"JUST", 183, 6, {}, {}, false},                                         // 201
    {"PORT", 184, 11, {}, {}, false},                                        // 202
    {"AUTONEW", 186, 0, {}, {}, false},                                      // 203
    {"WCOLOR", 187, 10, {}, {}, false},                                      // 204
    {"BUTTON", 188, 58, {}, {}, false},                                      // 205
    {"CAPTION", 189, 6, {}, {}, false},                                      // 206
    {"LOAD_PICTURE", 190, 15, {}, {}, false},                                // 207
    {"GRAY", 191, 1, {}, {}, false},                                         // 208
    {"ROW_COLOR", 194, 20, {}, {}, false},                                   // 209
    {"CLIK_SRCH_LIMIT", 195, 0, {}, {}, false},                              // 210
    {"HOT_SPOT", 196, 31, {}, {}, false},                                    // 211
    {"WMENU", 197, 15, {}, {}, false},                                       // 212
    {"WHELP", 198, 15, {}, {}, false},                                       // 213
    {"PRINT_REPORT", 199, 25, {}, {}, false},                                // 214
    {"REFRESHFORM", 200, 0, {}, {}, false},                                  // 215
    {"INIT_REGION*", 201, 5, {}, {}, false},                                 // 216
    {"MARK_REGION*", 202, 10, {}, {}, false},                                // 217
    {"NO_PRINT_FLD*", 203, 5, {}, {}, false},                                // 218
    {"SETUP_REPORT_BUFF", 204, 15, {}, {}, false},                           // 219
    {"OUTPUT_REPORT_DATA", 205, 16, {}, {}, false},                          // 220
    {"UPDATE_REPORT_DATA", 206, 10, {}, {}, false},                          // 221
    {"PRINT_PROGRESS", 207, 21, {}, {}, false},                              // 222
    {"WMOUNT", 208, 5, {}, {}, false},                                       // 223
    {"SET_FOCUS", 209, 5, {}, {}, false},                                    // 224
    {"SET_OBJECT", 210, 20, {}, {}, false},                                  // 225
    {"COMBO_ITEM", 211, 16, {}, {}, false},                                  // 226
    {"NAVIGATOR", 212, 15, {}, {}, false},                                   // 227
    {"WLISTF", 213, 57, {}, {}, false},                                      // 228
    {"WLISTM", 214, 67, {}, {}, false},                                      // 229
    {"DISABLE_ALL", 215, 5, {}, {}, false},                                  // 230
    {"ENABLE_ALL", 216, 5, {}, {}, false},                                   // 231
    {"LOAD_FORM", 217, 7, {}, {}, false},                                    // 232
    {"RELEASE_FORM", 218, 10, {}, {}, false},                                // 233
    {"ACTIVATE_FORM", 219, 6, {}, {}, false},                                // 234
    {"DATA_GRID", 221, 36, {}, {}, false},                                   // 235
    {"PICTURE", 222, 40, {}, {}, false},                                     // 236
    {"SETCBACTIVE", 223, 5, {}, {}, false},                                  // 237
    {"SAVE_FORM", 224, 10, {}, {}, false},                                   // 238
    {"INHERITED", 225, 5, {}, {}, false},                                    // 239
    {"SET_ALL_OBJECTS", 226, 20, {}, {}, false},                             // 240
    {"CHECK_SPELLING", 227, 20, {}, {}, false},                              // 241
    {"EDIT_RTM", 228, 20, {}, {}, false},                                    // 242
    {"WAIT", 229, 20, {}, {}, false},                                        // 243
    {"RANDOMIZE", 230, 20, {}, {}, false},                                   // 244
    {"WTREE", 231, 67, {}, {}, false},                                       // 245
    {"LISTVIEW", 232, 67, {}, {}, false},                                    // 246
    // Internal records: the compiler emits the control structures through these.
    {"ABSJMP", 66, 4, {}, {}, false},          // 247
    {"ABSDJMP", 69, 4, {}, {}, false},         // 248
    {"ON", 30, 0, {}, {}, true},               // 249
    {"IF", 59, 20, {}, {}, true},              // 250
    {"ELSE", 66, 4, {}, {}, true},             // 251
    {"=", 15, 10, kAssignOptions, {}, false},  // 252
    {" ", 185, 0, {}, {}, false},              // 253: ends a SCAN loop
    {" ", 138, 10, {}, {}, false},             // 254: continues a SCAN loop
};
// Holds the table to 255 records, indexes 0 to 254, as numbered at the line ends. The check is on
// the count only: it does not notice records in the wrong order, a spec size too small for the
// offsets in its option list, or PMSG and ? drifting apart.
static_assert(std::size(kCommands) == kCommandRecordCount);

}  // namespace

// Gives a view of the constant array and copies nothing. The array lives as long as the program
// and is built by the compiler, so the view may be kept, and may be asked for even while other
// static objects are still being constructed. Here the index is the record number itself, starting
// at 0, unlike the three word lists below, which count from 1.
std::span<const CommandKeywordRecord> CommandKeywordTable()
{
    // Names in the table are not unique. ON, IF, ELSE and = return at 249 to 252 with the same
    // contents as at 27, 62, 63 and 3, and a search from the front finds the earlier one. The two
    // records named by a blank differ only in index, 253 and 254, and in opcode and size. Nor does
    // an opcode lead back to one keyword: 69 is both ENDW with 5 bytes and ABSDJMP with 4.
    return kCommands;
}
// The same numbering that Opt uses while compiling: a caller that finds a word at index i has to
// add 1 to get its option number, so WAIT at index 1 is option 2. The option numbers in the specs
// of kCommands can be turned back into words by subtracting 1, except for 0, the leading value,
// which has no word.
std::span<const std::string_view> OptionKeywordList()
{
    // A search at run time should stop at the first match, as Opt does. Taking the last one would
    // read PRE as 318, while the spec in kEnterOptions was built with 39, and the option would no
    // longer be recognised.
    return kOptionWords;
}
// Index i holds the name of function i + 1: NOP at index 0 is 1 and SQRT at index 6 is 7. These
// numbers are independent of the option numbers even where the words agree; COL is function 3 but
// option 166.
std::span<const std::string_view> FunctionNameList()
{
    // The view includes the unused slots, so its length is the number of slots and not the number
    // of callable functions. Filtering them out here would shift the numbers of all the functions
    // behind the first gap.
    return kFunctionNames;
}
// Index i holds the name of trap i + 1, from F1 at 1 to the final entry at 129. Subtract 1 from a
// trap number before using it as an index, and check it against the size first, because a span's
// subscript is not required to check its range.
std::span<const std::string_view> KeyTrapNameList()
{
    // Names shared with the other lists carry other numbers here: ESC is trap 11, function 52 and
    // option 96. A number is therefore meaningful only together with the list it came from.
    return kKeyTrapNames;
}

}  // namespace qel
