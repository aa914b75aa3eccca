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

#include "core/program/form_layouts.h"
#include "core/program/opcodes.h"
#include "core/program/print_layouts.h"
#include "core/program/screen_layouts.h"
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
// Catches a function name dropped or added by accident. It checks the count only, so a swap of two
// names passes; the empty strings must stay too, since removing slot 180 would shift DATE_TYPE
// from 181 to 180 in every compiled program.
static_assert(std::size(kFunctionNames) == kFunctionSlotCount);
// The last entry, "%", is trap number 129, so the count also pins that number. Reordering names
// inside the list is not caught here and would silently change which key a stored trap byte means.
static_assert(std::size(kKeyTrapNames) == kKeyTrapCount);

// The option number the compiler finds for a word: the first entry of that name.
consteval uint16_t Opt(std::string_view word)
{
    // A plain scan from the front, so a word that stands in the list twice gives its lowest
    // number: "PRE" is found at index 38 and yields 39, and the later entry 318 is never reached
    // by name. The cost falls on the build alone.
    for (std::size_t i = 0; i < std::size(kOptionWords); ++i) {
        // Indexes start at 0 and option numbers at 1, hence the added 1: "AT" at index 0 becomes
        // option 1. The comparison is exact, so the words in the option lists below must be
        // written in upper case.
        if (kOptionWords[i] == word) return static_cast<uint16_t>(i + 1);
    }
    // A consteval call has to be a constant expression, and reaching a throw makes it not one. A
    // misspelt word in one of the lists below therefore fails to compile at the line that uses it.
    throw "not an option word";  // only reachable at compile time, where it is an error
}

// Opt never returns 0 because its numbers start at 1, so 0 is free to mark the value that follows
// the keyword without an option word. A spec using it has to be the first of its list.
constexpr uint16_t kLeading = 0;

// The target is a field operand (kind 3) and the right side an expression operand (kind 1). Both
// the named "=" record 3 and the internal record 252 use this list, so a change here affects
// assignments the compiler emits itself as well.
constexpr OptionSpec kAssignOptions[] = {{kLeading, 3, AssignRecord::kTarget},
                                         {Opt("="), 1, AssignRecord::kValue}};
// Differs from the "=" list in the right side: kind 3 stores a field operand there, not an
// expression. Both statements use the AssignRecord offsets and size, so the opcode is what tells a
// reader how to take the second operand.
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
// A TRAP without an action word gets "D", the first letter of the text. An action already stored,
// such as the "F" of RET_FALSE, is a non-zero byte and is left as it is; the label number behind
// the letter is not touched by this default.
constexpr TCDflt kTrapDefaults[] = {{9, TrapRecord::kAction, "DSGI"}};

constexpr OptionSpec kXtrapOptions[] = {
    {Opt("SAVE"), 29, XtrapRecord::kAction}, {Opt("RSTR"), 29, XtrapRecord::kAction},
    {Opt("CHG"), 29, XtrapRecord::kAction},  {Opt("FLD"), 3, XtrapRecord::kField},
    {Opt("NOCHG"), 29, XtrapRecord::kReset}, {Opt("DFLT"), 29, XtrapRecord::kReset},
    {Opt("IGNR"), 29, XtrapRecord::kReset},
};
// The letters follow the option words of each group, and the first one is the default: a bare
// XTRAP is stored as S (save) with N (no change). Putting another letter in front would change the
// meaning of statements that leave the word out.
constexpr TCDflt kXtrapDefaults[] = {{9, XtrapRecord::kAction, "SRC"},
                                     {9, XtrapRecord::kReset, "NDI"}};

// WITH is an operand list of kind 34, where RAP uses kind 10 for the same word; both store a
// 5-byte operand. The remaining words take no value and each store a "Y" in a byte of its own, so
// they can be combined freely.
constexpr OptionSpec kChainOptions[] = {
    {kLeading, 1, ChainRecord::kProgram},
    {Opt("WITH"), 34, ChainRecord::kWith},
    {Opt("NOBASEWIND"), 25, ChainRecord::kNoBaseWindow},
    {Opt("NEWRUNTIME"), 25, ChainRecord::kNewRuntime},
    {Opt("NODELETE"), 25, ChainRecord::kNoDelete},
    {Opt("NOSAVE"), 25, ChainRecord::kNoSave},
};
// Just the NOBASEWIND byte is filled with "N". The bytes for NEWRUNTIME, NODELETE and NOSAVE stay
// 0 when their words are absent, so code reading them can rely on "Y" for given, but not on "N"
// for left out.
constexpr TCDflt kChainDefaults[] = {{8, ChainRecord::kNoBaseWindow}};

// Here WITH takes one expression (kind 2) for the parameters, not an operand list as in CHAIN and
// RAP. The spec kind, not the option word, decides how the text after the word is compiled.
constexpr OptionSpec kExecOptions[] = {{kLeading, 1, ExecRecord::kFile},
                                       {Opt("WITH"), 2, ExecRecord::kParameters},
                                       {Opt("WAIT"), 25, ExecRecord::kWait}};
// Without WAIT the byte becomes "N", so a compiled EXEC holds "Y" or "N" there and not 0.
constexpr TCDflt kExecDefaults[] = {{8, ExecRecord::kWait}};

// NUM and WITH are optional and have no defaults, so the five bytes of an operand that is left out
// keep the value 0. WITH is an operand list, so several values still take up one 5-byte operand in
// the record.
constexpr OptionSpec kRapOptions[] = {{kLeading, 1, RapRecord::kProgram},
                                      {Opt("NUM"), 2, RapRecord::kSlot},
                                      {Opt("WITH"), 10, RapRecord::kWith}};

// Statements whose only operand is the leading value, shared by every statement of that shape.
constexpr OptionSpec kLeadingNumberOptions[] = {{kLeading, 2, LeadingRecord::kValue}};
// Used by PARAM, PUSHF and POPF. The list of fields is stored as one 5-byte operand of kind 12,
// which is why these statements fit the same small record as those with a single field, however
// many fields are named.
constexpr OptionSpec kLeadingFieldListOptions[] = {{kLeading, 12, LeadingRecord::kValue}};
// Used by PUSHT and POPT, with the same stored form as the leading list of TRAP. Naming F1 and ESC
// gives the bytes 1, 11, 0: the numbers are positions in the key-trap list, and since those start
// at 1, the closing 0 cannot be mistaken for a trap.
constexpr OptionSpec kLeadingTrapListOptions[] = {{kLeading, 15, LeadingRecord::kValue}};
// Used by RET, GOTOL, DELF, GOSUBL, CDPATH, PLAYWAV and SETCBACTIVE. The operand is an expression
// of kind 1, so a label or file name can be worked out when the statement runs. Altering the kind
// here changes all of these statements at once.
constexpr OptionSpec kLeadingTextOptions[] = {{kLeading, 1, LeadingRecord::kValue}};

// POPS has no leading value. IGNR takes no value either and just writes "Y" into the quiet byte.
constexpr OptionSpec kPopsOptions[] = {{Opt("IGNR"), 25, PopsRecord::kQuiet}};
// A bare POPS stores "N", so the quiet form has to be asked for with IGNR.
constexpr TCDflt kPopsDefaults[] = {{8, PopsRecord::kQuiet}};

// The field comes first and is a field operand; COL and DLNES are expressions. Neither has a
// default, so a statement that omits them leaves zero bytes where the operand would be.
constexpr OptionSpec kWrapOptions[] = {{kLeading, 3, WrapRecord::kField},
                                       {Opt("COL"), 2, WrapRecord::kColumns},
                                       {Opt("DLNES"), 2, WrapRecord::kLines}};

// ON writes "Y" and OFF writes "N" into the same byte, so the two words are alternatives. The
// specs equal those of kOnOffOptions and use the same OnOffRecord, so a change to that record's
// layout reaches PRTALL too.
constexpr OptionSpec kPrtallOptions[] = {{Opt("ON"), 25, OnOffRecord::kOn},
                                         {Opt("OFF"), 26, OnOffRecord::kOn}};
// PRTALL with neither word counts as OFF. An explicit OFF also stores "N", so the two spellings
// compile to the same record.
constexpr TCDflt kPrtallDefaults[] = {{8, OnOffRecord::kOn}};

// START and WRITE are kind 36: the fixed letter goes in the action byte and a 5-byte expression
// operand right behind it, six bytes in all. STOP stores just its letter. That letter is "X"
// because the "S" of its own first letter already stands for START.
constexpr OptionSpec kTraceOptions[] = {
    {Opt("START"), 36, TraceRecord::kAction, "S"},
    {Opt("WRITE"), 36, TraceRecord::kAction, "W"},
    {Opt("STOP"), 23, TraceRecord::kAction, "X"},
    {Opt("APND"), 25, TraceRecord::kAppend},
};

// BEAT takes a field, while NUM and FILE take expressions. All four operands have their own
// offsets and none has a default, so which ones were written can be seen from the operands whose
// bytes are not 0.
constexpr OptionSpec kSoundOptions[] = {{kLeading, 3, SoundRecord::kField},
                                        {Opt("BEAT"), 3, SoundRecord::kBeat},
                                        {Opt("NUM"), 2, SoundRecord::kNumber},
                                        {Opt("FILE"), 2, SoundRecord::kFile}};

// SIZE uses kind 24, the form made for a column and a row, because it also needs two values side
// by side. It fills ten bytes from kShape on, so nothing else may be placed within that range of
// the record.
constexpr OptionSpec kCursorOptions[] = {
    {Opt("SIZE"), 24, CursorRecord::kShape},   {Opt("ON"), 25, CursorRecord::kOn},
    {Opt("OFF"), 26, CursorRecord::kOn},       {Opt("WAIT"), 25, CursorRecord::kWait},
    {Opt("DFLT"), 25, CursorRecord::kDefault},
};
// A CURSOR statement without ON or OFF turns the cursor on: the first default is kind 7, "Y". OFF
// has already stored "N" by the time defaults are applied, and as that byte is not 0 it stays.
constexpr TCDflt kCursorDefaults[] = {
    {7, CursorRecord::kOn}, {8, CursorRecord::kWait}, {8, CursorRecord::kDefault}};

// GOTO stores a 4-byte label number, not a 5-byte operand, so it is read differently from the
// condition in front of it. Without GOTO those four bytes stay 0.
constexpr OptionSpec kUparOptions[] = {{kLeading, 1, UparRecord::kCondition},
                                       {Opt("GOTO"), 4, UparRecord::kGoto}};

// GET and SET share one letter byte and store G or S. DISP, ATRB and TEXT_COLOR are field operands
// in both directions, so with GET they can name the place for a result, which an expression could
// not.
constexpr OptionSpec kScrchrOptions[] = {
    {Opt("AT"), 24, ScrchrRecord::kColumn},  {Opt("DISP"), 3, ScrchrRecord::kDisp},
    {Opt("ATRB"), 3, ScrchrRecord::kAtrb},   {Opt("GET"), 29, ScrchrRecord::kLetter},
    {Opt("SET"), 29, ScrchrRecord::kLetter}, {Opt("TEXT_COLOR"), 3, ScrchrRecord::kTextColor},
};
// The default is the first letter, "G", so SCRCHR without GET or SET reads the screen. The order
// of the two letters matters here, though GET and SET themselves do not use this text.
constexpr TCDflt kScrchrDefaults[] = {{9, ScrchrRecord::kLetter, "GS"}};

// SRCH is kind 17 and writes more than its own operand: the file goes to kFile, and the key's "N"
// and number go to bytes 5..9 of the record. Those bytes must stay reserved for the key. ERR
// stores a label number, or -1 for NO_ERR, which sets "no error jump" apart from a real label.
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
// Shared by FIND and FINDV. A missing find type becomes "M", the first letter, and the three flags
// become "N". The letters must stay in the same order as in both option lists, or the default
// would differ from the first letter allowed there.
constexpr TCDflt kFindDefaults[] = {{9, FindRecord::kType, "MGFLNPRES"},
                                    {8, FindRecord::kNoLock},
                                    {8, FindRecord::kKeyOnly},
                                    {8, FindRecord::kNoClear}};

// The leading value comes first although AT lies before it in the record: the compiler takes a
// leading value only from the first spec of a list.
constexpr OptionSpec kEnterOptions[] = {
    {kLeading, 3, EnterRecord::kField},
    {Opt("AT"), 24, EnterRecord::kAtColumn},
    {Opt("MASK"), 1, EnterRecord::kMask},
    {Opt("HELP"), 33, EnterRecord::kHelp},
    {Opt("UPAR"), 4, EnterRecord::kUpar},
    {Opt("VLD"), 1, EnterRecord::kValid},
    {Opt("VALID"), 1, EnterRecord::kValid},
    {Opt("ACR"), 25, EnterRecord::kAcr},
    {Opt("PSWD"), 25, EnterRecord::kPassword},
    {Opt("UP"), 25, EnterRecord::kUp},
    {Opt("COLOR"), 2, EnterRecord::kColor},
    {Opt("PRE"), 1, EnterRecord::kPre},
    {Opt("POST"), 1, EnterRecord::kPost},
    {Opt("DFLT"), 1, EnterRecord::kDefault},
    {Opt("VLDM"), 1, EnterRecord::kValidMessage},
    {Opt("NOREV"), 25, EnterRecord::kNoReverse},
    {Opt("DO"), 1, EnterRecord::kDo},
    {Opt("ARRAY"), 25, EnterRecord::kArray},
    {Opt("ENUM"), 10, EnterRecord::kEnum},
    {Opt("CNTR"), 3, EnterRecord::kCounter},
    {Opt("AUTO_SRCH"), 25, EnterRecord::kAutoSearch},
    {Opt("GROUP"), 2, EnterRecord::kGroup},
    {Opt("NOCLICKOFF"), 25, EnterRecord::kNoClickOff},
    {Opt("NOCLICKON"), 25, EnterRecord::kNoClickOn},
    {Opt("MB_LINK"), 2, EnterRecord::kMbLink},
};
// Covers the eight options of ENTER that are plain flags, so each of those bytes ends up as "Y" or
// "N". Operands such as COLOR, MASK or GROUP get no default and stay 0 when they are not given. A
// new kind 25 option needs an entry here to keep that rule.
constexpr TCDflt kEnterDefaults[] = {{8, EnterRecord::kAcr},        {8, EnterRecord::kPassword},
                                     {8, EnterRecord::kUp},         {8, EnterRecord::kNoReverse},
                                     {8, EnterRecord::kArray},      {8, EnterRecord::kAutoSearch},
                                     {8, EnterRecord::kNoClickOff}, {8, EnterRecord::kNoClickOn}};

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
// Without SCO, both SAVES and REDSP store "N". They share the list, the defaults and the record
// size, so one edit changes both statements.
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
// Example: FORMAT with NOCMA alone has "N" in the thousands byte when the defaults run. That byte
// is not 0, so it stays, while the untouched currency byte becomes "Y" and the negative style
// becomes "L", the first letter of its text.
constexpr TCDflt kFormatDefaults[] = {{7, FormatRecord::kThousands},
                                      {7, FormatRecord::kCurrency},
                                      {9, FormatRecord::kNegative, "LTPCA"},
                                      {8, FormatRecord::kOff},
                                      {8, FormatRecord::kNoZero}};

// BOX takes N (no border) as well: the handler draws none for any letter but S, D and C, and a
// letter outside the list would otherwise be turned into S.
constexpr OptionSpec kWindowOptions[] = {
    {Opt("AT"), 24, WindowRecord::kColumn},
    {Opt("LEN"), 2, WindowRecord::kRows},
    {Opt("WDT"), 2, WindowRecord::kColumns},
    {Opt("WCOLOR"), 2, WindowRecord::kColor},
    {Opt("TTL"), 2, WindowRecord::kTitle},
    {Opt("TTLW"), 9, WindowRecord::kTitlePlace, "CLR"},
    {Opt("BOX"), 9, WindowRecord::kBox, "SDCN"},
    {Opt("BCOLOR"), 2, WindowRecord::kBoxColor},
    {Opt("SHD"), 9, WindowRecord::kShadow, "LR"},
    {Opt("SCOLOR"), 2, WindowRecord::kShadowColor},
    {Opt("WTXT_COLOR"), 2, WindowRecord::kTextColor},
    {Opt("BTXT_COLOR"), 2, WindowRecord::kBoxTextColor},
    {Opt("USE_COLORS"), 25, WindowRecord::kUseColors},
};
// The WINDOW list with ICOLOR and SAVEF added. Both statements write into WindowRecord and have
// the same record size, so an option common to the two must keep the same kind and offset in both
// lists.
constexpr OptionSpec kWindefOptions[] = {
    {Opt("AT"), 24, WindowRecord::kColumn},
    {Opt("LEN"), 2, WindowRecord::kRows},
    {Opt("WDT"), 2, WindowRecord::kColumns},
    {Opt("WCOLOR"), 2, WindowRecord::kColor},
    {Opt("TTL"), 2, WindowRecord::kTitle},
    {Opt("TTLW"), 9, WindowRecord::kTitlePlace, "CLR"},
    {Opt("BOX"), 9, WindowRecord::kBox, "SDCN"},
    {Opt("BCOLOR"), 2, WindowRecord::kBoxColor},
    {Opt("SHD"), 9, WindowRecord::kShadow, "LR"},
    {Opt("SCOLOR"), 2, WindowRecord::kShadowColor},
    {Opt("ICOLOR"), 2, WindowRecord::kIconColor},
    {Opt("SAVEF"), 3, WindowRecord::kSaveField},
    {Opt("WTXT_COLOR"), 2, WindowRecord::kTextColor},
    {Opt("BTXT_COLOR"), 2, WindowRecord::kBoxTextColor},
    {Opt("USE_COLORS"), 25, WindowRecord::kUseColors},
};
// Serves WINDOW and WINDEF. The title place, box and shadow letters are left out on purpose of
// this table's effect: with no TTLW, BOX or SHD their bytes stay 0, which differs from every
// letter those options can store.
constexpr TCDflt kWindowDefaults[] = {{8, WindowRecord::kUseColors}};

// Used by WINACT, REMVA, DEALOC, INC, DEC and PUT_FLD. Kind 3 stores a field operand, so these
// statements work on a named field and cannot be given a computed value.
constexpr OptionSpec kLeadingFieldOptions[] = {{kLeading, 3, LeadingRecord::kValue}};

// FORCE, GRAY and KBDUP: one Y/N byte.
constexpr OptionSpec kOnOffOptions[] = {{Opt("ON"), 25, OnOffRecord::kOn},
                                        {Opt("OFF"), 26, OnOffRecord::kOn}};
// FORCE, GRAY or KBDUP with no word after it means OFF. CLOCK has the same ON and OFF options but
// a "Y" default, so the two tables cannot be merged.
constexpr TCDflt kOnOffDefaults[] = {{8, OnOffRecord::kOn}};

// NOCOLOR and COLOR write to separate places, a flag byte and an expression operand, so giving one
// does not erase the other in the record. ABS is a flag as well and does not change how the AT
// operands are stored.
constexpr OptionSpec kClrlneOptions[] = {
    {Opt("AT"), 24, ClrlneRecord::kColumn},       {Opt("NCHR"), 2, ClrlneRecord::kCount},
    {Opt("NOCOLOR"), 25, ClrlneRecord::kNoColor}, {Opt("COLOR"), 2, ClrlneRecord::kColor},
    {Opt("ABS"), 25, ClrlneRecord::kAbs},
};
// Both flags become "N" when their words are missing. The position, count and colour have no
// default, so their operand bytes stay 0.
constexpr TCDflt kClrlneDefaults[] = {{8, ClrlneRecord::kNoColor}, {8, ClrlneRecord::kAbs}};

// The action is one letter written straight after the keyword and must be one of the six in the
// text. There are no option words at all.
constexpr OptionSpec kScrnOptions[] = {{kLeading, 9, ScrnRecord::kAction, "SRLUED"}};
// A bare SCRN is stored as "S". The text repeats the option's letters, and just its first letter
// has an effect here.
constexpr TCDflt kScrnDefaults[] = {{9, ScrnRecord::kAction, "SRLUED"}};

// VAL and VALUE are two spellings of one option: same kind, same offset. The colour name is kind
// 5, a text kept as a 5-byte constant operand, so it is fixed when the program is compiled, while
// the value may be an expression.
constexpr OptionSpec kWcolorOptions[] = {{kLeading, 5, WcolorRecord::kName},
                                         {Opt("VAL"), 2, WcolorRecord::kValue},
                                         {Opt("VALUE"), 2, WcolorRecord::kValue}};

// No spec has option number 0, so this statement takes nothing directly after its keyword. All
// four values are expressions, evaluated when it runs, and none has a default.
constexpr OptionSpec kRowColorOptions[] = {{Opt("FROM"), 2, RowColorRecord::kFrom},
                                           {Opt("THRU"), 2, RowColorRecord::kThru},
                                           {Opt("COLOR"), 2, RowColorRecord::kColor},
                                           {Opt("TEXT_COLOR"), 2, RowColorRecord::kTextColor}};

// The text is an expression operand and DONTCHANGE a flag without a value. The word CAPTION is
// also an option of other statements; there it introduces an operand, here it is the statement
// itself.
constexpr OptionSpec kCaptionOptions[] = {{kLeading, 2, CaptionRecord::kText},
                                          {Opt("DONTCHANGE"), 25, CaptionRecord::kDontChange}};
// Stores "N" unless DONTCHANGE was given, so the byte is not left at 0.
constexpr TCDflt kCaptionDefaults[] = {{8, CaptionRecord::kDontChange}};

// PMSG and ?: the values to print are the leading value although AT lies before them.
constexpr OptionSpec kPmsgOptions[] = {
    {kLeading, 10, PmsgRecord::kList},     {Opt("AT"), 24, PmsgRecord::kColumn},
    {Opt("WAIT"), 25, PmsgRecord::kWait},  {Opt("NOCR"), 25, PmsgRecord::kNoCr},
    {Opt("ENTER"), 3, PmsgRecord::kEnter}, {Opt("PTW"), 9, PmsgRecord::kPtw, "DSP"},
    {Opt("COLOR"), 2, PmsgRecord::kColor}, {Opt("ABS"), 25, PmsgRecord::kAbs},
};
// The destination becomes "D", the first letter of its text, when PTW is missing. PMSG and ? both
// point at these defaults, so the two names produce the same record for the same options.
constexpr TCDflt kPmsgDefaults[] = {{8, PmsgRecord::kWait},
                                    {8, PmsgRecord::kNoCr},
                                    {9, PmsgRecord::kPtw, "DSP"},
                                    {8, PmsgRecord::kAbs}};

// COLOR is a flag here (kind 25) and takes no value, unlike COLOR in PMSG, SAY or CLRLNE, where an
// expression follows. Anything written after the word is not compiled as a colour operand.
constexpr OptionSpec kDispfOptions[] = {
    {kLeading, 3, DispfRecord::kArray},    {Opt("OFST"), 2, DispfRecord::kOffset},
    {Opt("WDT"), 2, DispfRecord::kWidth},  {Opt("NUM"), 2, DispfRecord::kCount},
    {Opt("AT"), 24, DispfRecord::kColumn}, {Opt("COLOR"), 25, DispfRecord::kColor},
};
// Without COLOR the byte is "N". Offset, width, count and position have no defaults and stay 0
// when they are left out.
constexpr TCDflt kDispfDefaults[] = {{8, DispfRecord::kColor}};

// No option of SAY is a flag, so it needs no defaults. An option that is left out leaves its
// operand bytes at 0, and AT leaves ten of them, since it holds a column and a row.
constexpr OptionSpec kSayOptions[] = {{kLeading, 3, SayRecord::kField},
                                      {Opt("AT"), 24, SayRecord::kColumn},
                                      {Opt("COLOR"), 2, SayRecord::kColor},
                                      {Opt("PICT"), 2, SayRecord::kPicture}};

// LISTF and LISTM share one record layout; each handler reads the part it needs.
constexpr OptionSpec kListOptions[] = {
    {kLeading, 10, ListRecord::kColumns},
    {Opt("CNTR"), 3, ListRecord::kCounter},
    {Opt("ACTV"), 3, ListRecord::kActive},
    {Opt("CHSE"), 2, ListRecord::kChoose},
    {Opt("RND"), 25, ListRecord::kRound},
    {Opt("MENU"), 25, ListRecord::kMenu},
    {Opt("OTH"), 2, ListRecord::kOther},
    {Opt("SRCH"), 2, ListRecord::kSearch},
    {Opt("FILE"), 22, ListRecord::kFile},
    {Opt("KEY"), 20, ListRecord::kKey},
    {Opt("FOR"), 1, ListRecord::kFor},
    {Opt("WHILE"), 1, ListRecord::kWhile},
    {Opt("START"), 10, ListRecord::kStart},
    {Opt("NOWAIT"), 25, ListRecord::kNoWait},
    {Opt("ENTER"), 2, ListRecord::kEnter},
    {Opt("NOADD"), 25, ListRecord::kNoAdd},
    {Opt("MAXA"), 2, ListRecord::kMaxElements},
    {Opt("HELP"), 2, ListRecord::kHelp},
    {Opt("CCOLOR"), 2, ListRecord::kLineColor},
    {Opt("UP"), 25, ListRecord::kUpper},
    {Opt("ON_MOVE"), 2, ListRecord::kOnMove},
    {Opt("STYP"), 9, ListRecord::kSearchType, "ABINRU"},
    {Opt("END"), 25, ListRecord::kAtEnd},
    {Opt("FLINE"), 10, ListRecord::kFixedLines},
    {Opt("CBF"), 2, ListRecord::kAfterColumn},
    {Opt("BLNES"), 2, ListRecord::kBlankLines},
    {Opt("NOSHIFT"), 25, ListRecord::kNoShift},
    {Opt("ECOLOR"), 2, ListRecord::kSearchColor},
    {Opt("USE_TRAPS"), 25, ListRecord::kUseTraps},
    {Opt("INS_AT_END"), 25, ListRecord::kInsertAtEnd},
    {Opt("TOUCH_SCRN"), 25, ListRecord::kTouchScreen},
    {Opt("CTXT_COLOR"), 2, ListRecord::kLineTextColor},
    {Opt("ETXT_COLOR"), 2, ListRecord::kSearchTextColor},
    {Opt("USE_COLORS"), 25, ListRecord::kUseColors},
};
// Shared by LISTF and LISTM and complete for their kind 25 options, so each of those flags reads
// "Y" or "N". STYP is a letter option but has no entry: without it the byte stays 0, which no
// allowed letter can equal.
constexpr TCDflt kListDefaults[] = {
    {8, ListRecord::kRound},       {8, ListRecord::kMenu},     {8, ListRecord::kNoWait},
    {8, ListRecord::kNoAdd},       {8, ListRecord::kUpper},    {8, ListRecord::kAtEnd},
    {8, ListRecord::kNoShift},     {8, ListRecord::kUseTraps}, {8, ListRecord::kInsertAtEnd},
    {8, ListRecord::kTouchScreen}, {8, ListRecord::kUseColors}};

// TTLW, BOX and SHD are expressions here, while WINDOW takes them as letters checked against a
// list. The values are known only when the menu runs, so the compiler cannot check them. LTA and
// RTA hold 4-byte label numbers, and RETURN_VAL holds a whole operand list in five bytes.
constexpr OptionSpec kNmenuOptions[] = {
    {kLeading, 10, NmenuRecord::kChoices},
    {Opt("AT"), 24, NmenuRecord::kAt},
    {Opt("MSG"), 2, NmenuRecord::kMessage},
    {Opt("WDT"), 2, NmenuRecord::kWidth},
    {Opt("NCH"), 2, NmenuRecord::kCount},
    {Opt("CHXPR"), 2, NmenuRecord::kChoiceExpression},
    {Opt("HELP"), 2, NmenuRecord::kHelp},
    {Opt("TTLW"), 2, NmenuRecord::kTitlePlace},
    {Opt("TTL"), 2, NmenuRecord::kTitle},
    {Opt("CNTR"), 3, NmenuRecord::kCounter},
    {Opt("BOX"), 2, NmenuRecord::kBox},
    {Opt("SHD"), 2, NmenuRecord::kShadow},
    {Opt("HOLD"), 25, NmenuRecord::kHold},
    {Opt("ARRAY"), 25, NmenuRecord::kArray},
    {Opt("MCOLOR"), 2, NmenuRecord::kMenuColor},
    {Opt("CCOLOR"), 2, NmenuRecord::kChoiceColor},
    {Opt("SCOLOR"), 2, NmenuRecord::kShadowColor},
    {Opt("LTA"), 4, NmenuRecord::kLeftLabel},
    {Opt("RTA"), 4, NmenuRecord::kRightLabel},
    {Opt("LEN"), 2, NmenuRecord::kLength},
    {Opt("BCOLOR"), 2, NmenuRecord::kBoxColor},
    {Opt("AUTO"), 25, NmenuRecord::kAuto},
    {Opt("NOWAIT"), 25, NmenuRecord::kNoWait},
    {Opt("ON_MOVE"), 2, NmenuRecord::kOnMove},
    {Opt("USE_TRAPS"), 25, NmenuRecord::kUseTraps},
    {Opt("MTXT_COLOR"), 2, NmenuRecord::kMenuTextColor},
    {Opt("CTXT_COLOR"), 2, NmenuRecord::kChoiceTextColor},
    {Opt("BTXT_COLOR"), 2, NmenuRecord::kBoxTextColor},
    {Opt("USE_COLORS"), 25, NmenuRecord::kUseColors},
    {Opt("RETURN_VAL"), 10, NmenuRecord::kReturnValues},
    {Opt("SUB_MENU"), 2, NmenuRecord::kSubMenu},
    {Opt("NO_ESC"), 2, NmenuRecord::kNoEsc},
};
// Has one entry for each flag option of NMENU: HOLD, ARRAY, AUTO, NOWAIT, USE_TRAPS and
// USE_COLORS. The operands for box, shadow and title place get nothing, unlike those of MENU.
constexpr TCDflt kNmenuDefaults[] = {{8, NmenuRecord::kHold},     {8, NmenuRecord::kArray},
                                     {8, NmenuRecord::kAuto},     {8, NmenuRecord::kNoWait},
                                     {8, NmenuRecord::kUseTraps}, {8, NmenuRecord::kUseColors}};

// The handler draws MENU's window with its own title position and box; the defaults still fill
// the two operands so that records compiled here match stored programs.
constexpr OptionSpec kMenuOptions[] = {
    {Opt("AT"), 24, MenuRecord::kAt},           {Opt("LEN"), 2, MenuRecord::kLength},
    {Opt("WDT"), 2, MenuRecord::kWidth},        {Opt("TTL"), 2, MenuRecord::kTitle},
    {Opt("TTLW"), 2, MenuRecord::kTitlePlace},  {Opt("BOX"), 2, MenuRecord::kBox},
    {Opt("CPC"), 2, MenuRecord::kPerColumn},    {Opt("FLD"), 3, MenuRecord::kChoices},
    {Opt("CNTR"), 3, MenuRecord::kCounter},     {Opt("NCH"), 2, MenuRecord::kCount},
    {Opt("MCW"), 2, MenuRecord::kCaptionWidth}, {Opt("ESC"), 4, MenuRecord::kEscLabel},
    {Opt("HELP"), 4, MenuRecord::kHelpLabel},   {Opt("HOLD"), 25, MenuRecord::kHold},
};
// Kind 23 means something else in a default than in an option. As an option it stores one
// character; here it makes a constant operand from the text, which is needed because BOX and TTLW
// are 5-byte expression operands. A single letter would leave the operand malformed.
constexpr TCDflt kMenuDefaults[] = {
    {23, MenuRecord::kBox, "S"}, {23, MenuRecord::kTitlePlace, "L"}, {8, MenuRecord::kHold}};

// Kind 6 accepts a field or a literal text, so the menu can be named directly or through a field.
// Both forms take five bytes, and the reader tells them apart from the operand itself.
constexpr OptionSpec kWmenuOptions[] = {{kLeading, 6, WmenuRecord::kName},
                                        {Opt("AT"), 24, WmenuRecord::kAt}};
// TOPIC and CONTEXT have their own offsets, so both can be stored in one statement. With no
// defaults, an operand that was not given stays 0.
constexpr OptionSpec kWhelpOptions[] = {{kLeading, 2, WhelpRecord::kFile},
                                        {Opt("TOPIC"), 2, WhelpRecord::kTopic},
                                        {Opt("CONTEXT"), 2, WhelpRecord::kContext}};
// The first operand has to be a field, the value after WITH may be an expression. Without WITH its
// five bytes stay 0.
constexpr OptionSpec kSetlineOptions[] = {{kLeading, 3, SetlineRecord::kField},
                                          {Opt("WITH"), 2, SetlineRecord::kWith}};

// Every option takes an expression, so question, captions and default answer can all be computed
// at run time. DFLT stores a value here, while in TRAP and XTRAP the same word stores a letter.
constexpr OptionSpec kAskOptions[] = {
    {kLeading, 2, AskRecord::kQuestion},
    {Opt("DFLT"), 2, AskRecord::kDefault},
    {Opt("CAPTION"), 2, AskRecord::kCaption},
    {Opt("USE"), 2, AskRecord::kUse},
    {Opt("LEFTBUTTON"), 2, AskRecord::kLeftButton},
    {Opt("RIGHTBUTTON"), 2, AskRecord::kRightButton},
};
// NOWAIT and MSGSOUND are flags; WINDOWS and CAPTION introduce expressions. The flags can stand
// anywhere after the text, since the compiler matches options by word and writes each to its own
// offset.
constexpr OptionSpec kMsgOptions[] = {
    {kLeading, 2, MsgRecord::kText},          {Opt("NOWAIT"), 25, MsgRecord::kNoWait},
    {Opt("MSGSOUND"), 25, MsgRecord::kSound}, {Opt("WINDOWS"), 2, MsgRecord::kKind},
    {Opt("CAPTION"), 2, MsgRecord::kCaption},
};
// A plain MSG stores "N" twice, so it is neither a NOWAIT message nor one with sound.
constexpr TCDflt kMsgDefaults[] = {{8, MsgRecord::kNoWait}, {8, MsgRecord::kSound}};
// NUM goes to a second operand and does not replace the leading number. Each of the two can be
// given without the other.
constexpr OptionSpec kErrOptions[] = {{kLeading, 2, ErrRecord::kNumber},
                                      {Opt("NUM"), 2, ErrRecord::kPrintError}};

// The direction words are alternatives for one letter: the first letter of the word.
constexpr OptionSpec kScrollOptions[] = {
    {Opt("AT"), 24, ScrollRecord::kColumn},      {Opt("LEN"), 2, ScrollRecord::kRows},
    {Opt("WDT"), 2, ScrollRecord::kColumns},     {Opt("NUM"), 2, ScrollRecord::kCount},
    {Opt("UP"), 29, ScrollRecord::kDirection},   {Opt("DN"), 29, ScrollRecord::kDirection},
    {Opt("LEFT"), 29, ScrollRecord::kDirection}, {Opt("RIGHT"), 29, ScrollRecord::kDirection},
};
// The text holds just "U", which equals the letter that UP would store, so SCROLL without a
// direction is the same as SCROLL UP. D, L and R can come only from the other direction words.
constexpr TCDflt kScrollDefaults[] = {{9, ScrollRecord::kDirection, "U"}};

// ON and OFF each have their own byte here and both store "Y", unlike the ON/OFF pair of
// kOnOffOptions, which shares one. That lets the record show a third case, a BUTTON with neither
// word. SAVE_TO, RSTR_FROM and USING need fields, the other values are expressions.
constexpr OptionSpec kButtonOptions[] = {
    {Opt("AT"), 24, ButtonRecord::kColumn},      {Opt("LEN"), 2, ButtonRecord::kRows},
    {Opt("WDT"), 2, ButtonRecord::kColumns},     {Opt("COLOR"), 2, ButtonRecord::kColor},
    {Opt("CAPTION"), 2, ButtonRecord::kCaption}, {Opt("TEXT_COLOR"), 2, ButtonRecord::kTextColor},
    {Opt("KEY"), 2, ButtonRecord::kKey},         {Opt("REMOVE"), 25, ButtonRecord::kRemove},
    {Opt("SAVE_TO"), 3, ButtonRecord::kSaveTo},  {Opt("RSTR_FROM"), 3, ButtonRecord::kRestoreFrom},
    {Opt("OFF"), 25, ButtonRecord::kOff},        {Opt("ON"), 25, ButtonRecord::kOn},
    {Opt("USING"), 3, ButtonRecord::kUsing},
};
// With neither ON nor OFF, both bytes become "N", so a reader can tell "not mentioned" from either
// request. REMOVE is filled the same way.
constexpr TCDflt kButtonDefaults[] = {
    {8, ButtonRecord::kRemove}, {8, ButtonRecord::kOff}, {8, ButtonRecord::kOn}};

// NUM is a field operand, while FILE and KEY are expressions, so a literal number cannot follow
// NUM. LOAD, REMOVE and USE_RES are separate flags and not letters of one action byte, so the
// record can hold several of them together.
constexpr OptionSpec kPictureOptions[] = {
    {Opt("AT"), 24, PictureRecord::kColumn},
    {Opt("LEN"), 2, PictureRecord::kRows},
    {Opt("WDT"), 2, PictureRecord::kColumns},
    {Opt("NUM"), 3, PictureRecord::kNumber},
    {Opt("FILE"), 2, PictureRecord::kFile},
    {Opt("KEY"), 2, PictureRecord::kKey},
    {Opt("NO_BORDER"), 25, PictureRecord::kNoBorder},
    {Opt("AUTOSCROLL"), 25, PictureRecord::kAutoScroll},
    {Opt("LOAD"), 25, PictureRecord::kLoad},
    {Opt("REMOVE"), 25, PictureRecord::kRemove},
    {Opt("USE_RES"), 25, PictureRecord::kUseResource},
};
// Has an entry for each of the five flags, so a PICTURE record never leaves one of those bytes at
// 0.
constexpr TCDflt kPictureDefaults[] = {{8, PictureRecord::kNoBorder},
                                       {8, PictureRecord::kAutoScroll},
                                       {8, PictureRecord::kLoad},
                                       {8, PictureRecord::kRemove},
                                       {8, PictureRecord::kUseResource}};

// A shorter relative of the PICTURE list with the same kinds for the words they share: NUM is a
// field in both and KEY an expression. The offsets come from HotSpotRecord, so the two records are
// not interchangeable.
constexpr OptionSpec kHotSpotOptions[] = {
    {Opt("AT"), 24, HotSpotRecord::kColumn},  {Opt("LEN"), 2, HotSpotRecord::kRows},
    {Opt("WDT"), 2, HotSpotRecord::kColumns}, {Opt("NUM"), 3, HotSpotRecord::kNumber},
    {Opt("KEY"), 2, HotSpotRecord::kKey},     {Opt("REMOVE"), 25, HotSpotRecord::kRemove},
};
// Without REMOVE the byte is "N".
constexpr TCDflt kHotSpotDefaults[] = {{8, HotSpotRecord::kRemove}};

// A bare CLOCK starts the clock.
constexpr OptionSpec kClockOptions[] = {{Opt("ON"), 25, ClockRecord::kOn},
                                        {Opt("OFF"), 26, ClockRecord::kOn},
                                        {Opt("AT"), 24, ClockRecord::kColumn},
                                        {Opt("MIL"), 25, ClockRecord::kMilitary}};
// OFF stores "N" before the defaults are applied, and the "Y" default leaves that byte alone
// because it is no longer 0. MIL is the other way round and has to be asked for.
constexpr TCDflt kClockDefaults[] = {{7, ClockRecord::kOn}, {8, ClockRecord::kMilitary}};

// FLD and FIELD are two spellings with one kind and one offset. FILE has an offset of its own, so
// the record shows whether the picture comes from a file or from a field.
constexpr OptionSpec kLoadPictureOptions[] = {{kLeading, 6, LoadPictureRecord::kImage},
                                              {Opt("FILE"), 2, LoadPictureRecord::kFile},
                                              {Opt("FLD"), 3, LoadPictureRecord::kField},
                                              {Opt("FIELD"), 3, LoadPictureRecord::kField}};

// ---- Printing and reports -----------------------------------------------------------------------

constexpr OptionSpec kPtofOptions[] = {{kLeading, 9, PtofRecord::kPtw, "DSP"}};
// A bare PTOF and PTOF D give the same record. The destination letters and their order match the
// PTW option of the other printing statements, so the default is "D" for all of them.
constexpr TCDflt kPtofDefaults[] = {{9, PtofRecord::kPtw, "DSP"}};

// PBLNK and PVERT: a count, then the one-statement destination.
constexpr OptionSpec kPblnkOptions[] = {{kLeading, 2, PblnkRecord::kCount},
                                        {Opt("PTW"), 9, PblnkRecord::kPtw, "DSP"}};
// Shared by PBLNK and PVERT. The count has no default: without it the five operand bytes stay 0,
// while the destination still becomes "D".
constexpr TCDflt kPblnkDefaults[] = {{9, PblnkRecord::kPtw, "DSP"}};

// CLR and CLEAR write the same byte. BOX does not allow N as WINDOW does; the compiler turns a
// letter outside the list into the first one, so BOX N on a PBOX is stored as "S".
constexpr OptionSpec kPboxOptions[] = {
    {Opt("AT"), 24, PboxRecord::kColumn},  {Opt("LEN"), 2, PboxRecord::kLength},
    {Opt("WDT"), 2, PboxRecord::kWidth},   {Opt("BOX"), 9, PboxRecord::kStyle, "SDC"},
    {Opt("CLR"), 25, PboxRecord::kClear},  {Opt("CLEAR"), 25, PboxRecord::kClear},
    {Opt("COLOR"), 2, PboxRecord::kColor}, {Opt("LINE"), 2, PboxRecord::kLine},
    {Opt("ABS"), 25, PboxRecord::kAbs},
};
// Without BOX the style is "S". The two flags become "N", while LINE and COLOR have no default and
// keep zero bytes.
constexpr TCDflt kPboxDefaults[] = {
    {9, PboxRecord::kStyle, "SDC"}, {8, PboxRecord::kClear}, {8, PboxRecord::kAbs}};

// BOOKMARK is a flag in this list but an expression in PSET, so the two spellings look alike in a
// program and are compiled differently. The list to print is the leading value and takes five
// bytes, whatever the number of items.
constexpr OptionSpec kPfmtOptions[] = {
    {kLeading, 10, PfmtRecord::kList},        {Opt("AT"), 24, PfmtRecord::kColumn},
    {Opt("WAIT"), 25, PfmtRecord::kWait},     {Opt("NOCR"), 25, PfmtRecord::kNoCr},
    {Opt("PTW"), 9, PfmtRecord::kPtw, "DSP"}, {Opt("THRU"), 2, PfmtRecord::kThru},
    {Opt("ABS"), 25, PfmtRecord::kAbs},       {Opt("BOOKMARK"), 25, PfmtRecord::kBookmark},
};
// Fills each flag of PFMT with "N" and the destination with "D". THRU is missing because it is an
// expression operand, which stays 0 when it is not given.
constexpr TCDflt kPfmtDefaults[] = {{8, PfmtRecord::kWait},
                                    {8, PfmtRecord::kNoCr},
                                    {9, PfmtRecord::kPtw, "DSP"},
                                    {8, PfmtRecord::kAbs},
                                    {8, PfmtRecord::kBookmark}};

// The letter list starts with A, not with D as the PTW lists do, because PON allows one letter
// more. PFN is an expression and is stored whichever letter was chosen.
constexpr OptionSpec kPonOptions[] = {{kLeading, 9, PonRecord::kLetter, "ADSP"},
                                      {Opt("PFN"), 2, PonRecord::kFileName}};
// Since "A" stands first in the text, PON without a letter is stored as "A", while the PTW option
// of the printing statements falls back to "D".
constexpr TCDflt kPonDefaults[] = {{9, PonRecord::kLetter, "ADSP"}};

// The leading name is kept as a literal text (kind 5), so it cannot be computed at run time. The
// values after CHR are an operand list and fill one operand, however many there are.
constexpr OptionSpec kPchrOptions[] = {{kLeading, 5, PchrRecord::kName},
                                       {Opt("PTW"), 9, PchrRecord::kPtw, "DSP"},
                                       {Opt("CHR"), 10, PchrRecord::kList}};
// The name and the CHR list have no defaults, so only the destination is filled in when it is
// missing.
constexpr TCDflt kPchrDefaults[] = {{9, PchrRecord::kPtw, "DSP"}};

// There is no leading value, no flag and no default. An option that is not written leaves its five
// bytes at 0, so a PSET with TAG alone can be told from one that also sets a width.
constexpr OptionSpec kPsetOptions[] = {
    {Opt("WDT"), 2, PsetRecord::kWidth},
    {Opt("TLNES"), 2, PsetRecord::kPaperLines},
    {Opt("PLNES"), 2, PsetRecord::kPrintedLines},
    {Opt("PWHR"), 2, PsetRecord::kWhere},
    {Opt("RTM_FN"), 2, PsetRecord::kRuntimeFunction},
    {Opt("TAG"), 2, PsetRecord::kTag},
    {Opt("BOOKMARK"), 2, PsetRecord::kBookmark},
};

// AT holds the column and the row in ten bytes. Without it both operands stay 0.
constexpr OptionSpec kShowPlineOptions[] = {{Opt("AT"), 24, ShowPlineRecord::kColumn}};

// OFF has no matching ON: the statement without OFF is the "on" case. Width and maximum are
// expressions and stay 0 when they are not given.
constexpr OptionSpec kPrintProgressOptions[] = {{Opt("AT"), 24, PrintProgressRecord::kColumn},
                                                {Opt("WDT"), 2, PrintProgressRecord::kWidth},
                                                {Opt("MAX"), 2, PrintProgressRecord::kMaximum},
                                                {Opt("OFF"), 25, PrintProgressRecord::kOff}};
// Stores "N" for a statement without OFF, so the ordinary progress statement reads as "not off".
constexpr TCDflt kPrintProgressDefaults[] = {{8, PrintProgressRecord::kOff}};

// All three values are expressions and none is a leading value, so a value written right after the
// keyword, without an option word, has no spec to receive it.
constexpr OptionSpec kSetupReportBuffOptions[] = {
    {Opt("RB_NUM"), 2, SetupReportBuffRecord::kPipeline},
    {Opt("REPORTNAME"), 2, SetupReportBuffRecord::kReportName},
    {Opt("LINK_TO"), 2, SetupReportBuffRecord::kLinkTo}};
// Writes to ReportDataRecord, whose layout UPDATE_REPORT_DATA uses too, but with the smaller set
// of options and its own size, kOutputSize. An option added here must fit inside that size.
constexpr OptionSpec kOutputReportDataOptions[] = {{Opt("RB_NUM"), 2, ReportDataRecord::kPipeline}};
// Keeps RB_NUM at the same offset as OUTPUT_REPORT_DATA and adds a field list. Its record is sized
// by kUpdateSize, so FLDLST has to fit there and need not fit in the size used for output.
constexpr OptionSpec kUpdateReportDataOptions[] = {
    {Opt("RB_NUM"), 2, ReportDataRecord::kPipeline},
    {Opt("FLDLST"), 12, ReportDataRecord::kFieldList}};
// PRINT_TO_FILE and USE_PRINTER take expressions and are not flags, so a program can decide both
// at run time. NOPRINTWHRDIALOG is the one option without a value.
constexpr OptionSpec kPrintReportOptions[] = {
    {Opt("USE_PRINTER"), 2, PrintReportRecord::kUsePrinter},
    {Opt("PRINT_TO_FILE"), 2, PrintReportRecord::kPrintToFile},
    {Opt("NAME"), 2, PrintReportRecord::kName},
    {Opt("NOPRINTWHRDIALOG"), 25, PrintReportRecord::kNoDialog},
    {Opt("COPIES"), 2, PrintReportRecord::kCopies},
};
// Without NOPRINTWHRDIALOG the byte is "N". The destination, name and copies keep zero bytes when
// they are left out.
constexpr TCDflt kPrintReportDefaults[] = {{8, PrintReportRecord::kNoDialog}};

// ---- Designed forms, grids and the navigator ----------------------------------------------------

constexpr OptionSpec kSetObjectOptions[] = {{kLeading, 6, SetObjectRecord::kObject},
                                            {Opt("PROPERTY"), 6, SetObjectRecord::kProperty},
                                            {Opt("VALUE"), 2, SetObjectRecord::kValue},
                                            {Opt("USE_FORM"), 2, SetObjectRecord::kForm}};
// The same PROPERTY, VALUE and USE_FORM kinds as SET_OBJECT, but with no leading object: the
// statement addresses objects through TAG instead. The offsets come from a separate record, so the
// two layouts may differ.
constexpr OptionSpec kSetAllObjectsOptions[] = {
    {Opt("PROPERTY"), 6, SetAllObjectsRecord::kProperty},
    {Opt("VALUE"), 2, SetAllObjectsRecord::kValue},
    {Opt("USE_FORM"), 2, SetAllObjectsRecord::kForm},
    {Opt("TAG"), 2, SetAllObjectsRecord::kTag}};
// Shared by DISABLE_ALL and ENABLE_ALL. The names after EXCEPT form one operand list; without the
// word those five bytes stay 0, meaning that no exceptions were written.
constexpr OptionSpec kExceptOptions[] = {{Opt("EXCEPT"), 10, ExceptRecord::kExcept}};
// Used by SET_FOCUS. Kind 6 takes a field or a literal text, where kind 5 of kLabelNameOptions
// takes a text alone. Both are stored in five bytes at the same offset.
constexpr OptionSpec kLeadingNameOptions[] = {{kLeading, 6, LeadingRecord::kValue}};
// The form is an expression (kind 2), while SAVE_FORM, RELEASE_FORM and ACTIVATE_FORM take kind 6,
// a field or a literal text.
constexpr OptionSpec kLoadFormOptions[] = {{kLeading, 2, LoadFormRecord::kForm},
                                           {Opt("STAYONTOP"), 25, LoadFormRecord::kStayOnTop}};
// A form loaded without STAYONTOP has "N" in that byte.
constexpr TCDflt kLoadFormDefaults[] = {{8, LoadFormRecord::kStayOnTop}};
// The form itself is a field or a literal text; the target after TO can be any expression. There
// is no default target, so without TO the operand bytes stay 0.
constexpr OptionSpec kSaveFormOptions[] = {{kLeading, 6, SaveFormRecord::kForm},
                                           {Opt("TO"), 2, SaveFormRecord::kTo}};
// ACTIVATE names a second form in the same way as the first and has its own operand, so one
// statement can carry both names. Without it the second operand is left at 0.
constexpr OptionSpec kReleaseFormOptions[] = {{kLeading, 6, ReleaseFormRecord::kForm},
                                              {Opt("ACTIVATE"), 6, ReleaseFormRecord::kActivate}};
// NAME takes no value here. It is a flag that changes how the leading operand is to be read,
// unlike NAME in WLISTF or EXPORT, where an operand follows the word.
constexpr OptionSpec kActivateFormOptions[] = {{kLeading, 6, ActivateFormRecord::kForm},
                                               {Opt("NAME"), 25, ActivateFormRecord::kByName}};
// Without NAME the flag is "N", so the by-name reading of the form has to be requested.
constexpr TCDflt kActivateFormDefaults[] = {{8, ActivateFormRecord::kByName}};
// Label names are looked up by name when the statement runs, so they are kept as text.
constexpr OptionSpec kLabelNameOptions[] = {{kLeading, 5, LeadingRecord::kValue}};
// The label is kept as text, as in INHERITED, and not as the 4-byte label number that GOTO stores.
// USE_FORM is an expression and may be left out, which leaves its bytes at 0.
constexpr OptionSpec kPostmsgOptions[] = {{kLeading, 5, PostmsgRecord::kLabel},
                                          {Opt("USE_FORM"), 2, PostmsgRecord::kForm}};

// SETUP, INSERT and MOVECOLUMN share one action byte. Kind 23 gives each a fixed letter, which is
// needed for MOVECOLUMN: its letter is "R", not its own first letter. NAME and FIELD are one
// option under two names. There is no default action, so the byte is 0 when none is named.
constexpr OptionSpec kWtreeOptions[] = {
    {kLeading, 6, TreeRecord::kTree},
    {Opt("BUFF"), 6, TreeRecord::kBuffer},
    {Opt("COUNTER_FLD"), 3, TreeRecord::kCounter},
    {Opt("SETUP"), 23, TreeRecord::kAction, "S"},
    {Opt("INSERT"), 23, TreeRecord::kAction, "I"},
    {Opt("MOVECOLUMN"), 23, TreeRecord::kAction, "R"},
    {Opt("FILE"), 2, TreeRecord::kFile},
    {Opt("NAME"), 3, TreeRecord::kField},
    {Opt("FIELD"), 3, TreeRecord::kField},
    {Opt("OBJECT"), 6, TreeRecord::kObject},
};
// The WTREE list with DLM added. Both statements use TreeRecord and its size, so the specs they
// have in common must be changed together. WTREE has no way to fill the delimiter, and its bytes
// stay 0 there.
constexpr OptionSpec kListviewOptions[] = {
    {kLeading, 6, TreeRecord::kTree},
    {Opt("BUFF"), 6, TreeRecord::kBuffer},
    {Opt("COUNTER_FLD"), 3, TreeRecord::kCounter},
    {Opt("SETUP"), 23, TreeRecord::kAction, "S"},
    {Opt("INSERT"), 23, TreeRecord::kAction, "I"},
    {Opt("MOVECOLUMN"), 23, TreeRecord::kAction, "R"},
    {Opt("FILE"), 2, TreeRecord::kFile},
    {Opt("NAME"), 3, TreeRecord::kField},
    {Opt("FIELD"), 3, TreeRecord::kField},
    {Opt("OBJECT"), 6, TreeRecord::kObject},
    {Opt("DLM"), 2, TreeRecord::kDelimiter},
};

// SETUP is a plain flag here, whereas in the tree and list statements the same word stores the
// letter "S" in an action byte. OBJECT takes a field or a literal text; TAG and USE_FORM take
// expressions.
constexpr OptionSpec kCheckSpellingOptions[] = {{Opt("SETUP"), 25, CheckSpellingRecord::kSetup},
                                                {Opt("OBJECT"), 6, CheckSpellingRecord::kObject},
                                                {Opt("TAG"), 2, CheckSpellingRecord::kTag},
                                                {Opt("USE_FORM"), 2, CheckSpellingRecord::kForm}};
// Stores "N" when SETUP is missing, so a statement that does the checking itself is marked as such
// and not by a 0 byte.
constexpr TCDflt kCheckSpellingDefaults[] = {{8, CheckSpellingRecord::kSetup}};

// The file is given by an expression after FNUM and the key by an operand of kind 20, each in its
// own place. FIND, by contrast, takes both from the single option SRCH.
constexpr OptionSpec kNavigatorOptions[] = {{kLeading, 6, NavigatorRecord::kName},
                                            {Opt("FNUM"), 1, NavigatorRecord::kFile},
                                            {Opt("KEY"), 20, NavigatorRecord::kKey},
                                            {Opt("NLOCK"), 25, NavigatorRecord::kNoLock}};
constexpr TCDflt kNavigatorDefaults[] = {{7, NavigatorRecord::kNoLock}};

// Two letters are kept apart: kAction for what to do with the grid and kRedisplay for how to
// repaint it. One word of each group can therefore be combined. Letters are unique only within
// their byte: "C" is CLOSE in the first and REDISPLAYCURRENT in the second, and "U" is
// REFRESHRECORD or UPDATECURRENT. Always read the letter together with its offset.
constexpr OptionSpec kWlistfOptions[] = {
    {kLeading, 6, WlistfRecord::kGrid},
    {Opt("NAME"), 6, WlistfRecord::kName},
    {Opt("FNUM"), 1, WlistfRecord::kFile},
    {Opt("KEY"), 20, WlistfRecord::kKey},
    {Opt("START"), 10, WlistfRecord::kStart},
    {Opt("FOR"), 1, WlistfRecord::kFor},
    {Opt("WHILE"), 1, WlistfRecord::kWhile},
    {Opt("SETUP"), 23, WlistfRecord::kAction, "S"},
    {Opt("MOVECOLUMN"), 23, WlistfRecord::kAction, "M"},
    {Opt("SHIFTCOLUMN"), 23, WlistfRecord::kAction, "F"},
    {Opt("CLOSE"), 23, WlistfRecord::kAction, "C"},
    {Opt("REFRESHRECORD"), 23, WlistfRecord::kAction, "U"},
    {Opt("REDISPLAY"), 23, WlistfRecord::kRedisplay, "R"},
    {Opt("REDISPLAYFROMTOP"), 23, WlistfRecord::kRedisplay, "T"},
    {Opt("REDISPLAYFROMEND"), 23, WlistfRecord::kRedisplay, "E"},
    {Opt("UPDATECURRENT"), 23, WlistfRecord::kRedisplay, "U"},
    {Opt("REDISPLAYCURRENT"), 23, WlistfRecord::kRedisplay, "C"},
    {Opt("REDISPLAYACTIVE"), 23, WlistfRecord::kRedisplay, "A"},
    {Opt("UP"), 25, WlistfRecord::kUpper},
    {Opt("TO"), 2, WlistfRecord::kTo},
    {Opt("CLEARFOR"), 25, WlistfRecord::kClearFor},
    {Opt("CLEARWHILE"), 25, WlistfRecord::kClearWhile},
    {Opt("DELETE"), 25, WlistfRecord::kDelete},
};
// The three flags become "N". The action and redisplay bytes are left at 0 when no such word was
// given, which keeps "no action" apart from all of the letters. UP has no default either, so its
// byte is "Y" or 0.
constexpr TCDflt kWlistfDefaults[] = {
    {8, WlistfRecord::kClearFor}, {8, WlistfRecord::kClearWhile}, {8, WlistfRecord::kDelete}};

// Uses the same action and redisplay letters as WLISTF, so they have to be kept in step. The rows
// come from fields in memory and not from a file: FROM and ACTIVE_ELEMENTS take the place of FNUM
// and KEY. START is a single expression here, but an operand list in WLISTF.
constexpr OptionSpec kWlistmOptions[] = {
    {kLeading, 6, WlistmRecord::kGrid},
    {Opt("SELECT_COLUMN"), 2, WlistmRecord::kSelectColumn},
    {Opt("ACTIVE_ELEMENTS"), 3, WlistmRecord::kActiveElements},
    {Opt("FROM"), 6, WlistmRecord::kFrom},
    {Opt("START"), 2, WlistmRecord::kStart},
    {Opt("FOR"), 1, WlistmRecord::kFor},
    {Opt("WHILE"), 1, WlistmRecord::kWhile},
    {Opt("COUNTER_FLD"), 3, WlistmRecord::kCounter},
    {Opt("SETUP"), 23, WlistmRecord::kAction, "S"},
    {Opt("MOVECOLUMN"), 23, WlistmRecord::kAction, "M"},
    {Opt("SHIFTCOLUMN"), 23, WlistmRecord::kAction, "F"},
    {Opt("CLOSE"), 23, WlistmRecord::kAction, "C"},
    {Opt("REFRESHRECORD"), 23, WlistmRecord::kAction, "U"},
    {Opt("REDISPLAY"), 23, WlistmRecord::kRedisplay, "R"},
    {Opt("REDISPLAYFROMTOP"), 23, WlistmRecord::kRedisplay, "T"},
    {Opt("REDISPLAYFROMEND"), 23, WlistmRecord::kRedisplay, "E"},
    {Opt("UPDATECURRENT"), 23, WlistmRecord::kRedisplay, "U"},
    {Opt("REDISPLAYCURRENT"), 23, WlistmRecord::kRedisplay, "C"},
    {Opt("REDISPLAYACTIVE"), 23, WlistmRecord::kRedisplay, "A"},
    {Opt("UP"), 25, WlistmRecord::kUpper},
    {Opt("TO"), 2, WlistmRecord::kTo},
    {Opt("CLEARFOR"), 25, WlistmRecord::kClearFor},
    {Opt("CLEARWHILE"), 25, WlistmRecord::kClearWhile},
    {Opt("MAX_ELEMENTS"), 2, WlistmRecord::kMaxElements},
    {Opt("DELETE"), 25, WlistmRecord::kDelete},
};
// Follows the WLISTF defaults with this record's own offsets. The bytes for action, redisplay and
// UP stay 0 when their words are absent.
constexpr TCDflt kWlistmDefaults[] = {
    {8, WlistmRecord::kClearFor}, {8, WlistmRecord::kClearWhile}, {8, WlistmRecord::kDelete}};

// All the actions share one byte, so each needs a letter of its own, and the letters are not
// always the first of the word: DELETEROW is "L" because DELETECOLUMN has "D". LOCK stores the
// character "0", which is not a zero byte and so still differs from "no action". CLEAR and CLR are
// the same action. The letters belong to this statement alone: SHIFTCOLUMN is "S" here but "F" in
// WLISTF.
constexpr OptionSpec kDataGridOptions[] = {
    {kLeading, 6, DataGridRecord::kGrid},
    {Opt("NAME"), 6, DataGridRecord::kName},
    {Opt("TEMPLATE"), 6, DataGridRecord::kTemplate},
    {Opt("TO"), 2, DataGridRecord::kTo},
    {Opt("LOCK"), 23, DataGridRecord::kAction, "0"},
    {Opt("UNLOCK"), 23, DataGridRecord::kAction, "1"},
    {Opt("ADDROW"), 23, DataGridRecord::kAction, "A"},
    {Opt("CLEAR"), 23, DataGridRecord::kAction, "C"},
    {Opt("CLR"), 23, DataGridRecord::kAction, "C"},
    {Opt("DELETECOLUMN"), 23, DataGridRecord::kAction, "D"},
    {Opt("GOEDIT"), 23, DataGridRecord::kAction, "E"},
    {Opt("GETARRAYFLDS"), 23, DataGridRecord::kAction, "F"},
    {Opt("GETARRAYCOLS"), 23, DataGridRecord::kAction, "G"},
    {Opt("INSERTROW"), 23, DataGridRecord::kAction, "I"},
    {Opt("DELETEROW"), 23, DataGridRecord::kAction, "L"},
    {Opt("MOVECOLUMN"), 23, DataGridRecord::kAction, "M"},
    {Opt("NEWCOLUMN"), 23, DataGridRecord::kAction, "N"},
    {Opt("MOVEOFF"), 23, DataGridRecord::kAction, "P"},
    {Opt("GOROWSELECT"), 23, DataGridRecord::kAction, "R"},
    {Opt("SHIFTCOLUMN"), 23, DataGridRecord::kAction, "S"},
    {Opt("GETCOLUMN"), 23, DataGridRecord::kAction, "T"},
    {Opt("UPDATECOLUMN"), 23, DataGridRecord::kAction, "U"},
    {Opt("MOVETOROW"), 23, DataGridRecord::kAction, "V"},
    {Opt("DELETEGRIDREC"), 23, DataGridRecord::kAction, "X"},
    {Opt("SAVEGRIDREC"), 23, DataGridRecord::kAction, "Y"},
    {Opt("MOVEON"), 23, DataGridRecord::kAction, "Z"},
    {Opt("NUM"), 2, DataGridRecord::kNumber},
    {Opt("RECVFLD"), 3, DataGridRecord::kReceiver},
    {Opt("FNUM"), 1, DataGridRecord::kFile},
};

// ADD and TEXT are kind 36: their letter is followed at once by a 5-byte expression operand, six
// bytes from kAction on. CLR and CLEAR store just the letter "C" and leave the operand at 0. Only
// one of the actions fits in a record.
constexpr OptionSpec kComboItemOptions[] = {
    {kLeading, 6, ComboItemRecord::kCombo},
    {Opt("GRID"), 6, ComboItemRecord::kGrid},
    {Opt("ADD"), 36, ComboItemRecord::kAction, "A"},
    {Opt("TEXT"), 36, ComboItemRecord::kAction, "T"},
    {Opt("CLR"), 23, ComboItemRecord::kAction, "C"},
    {Opt("CLEAR"), 23, ComboItemRecord::kAction, "C"},
};

// ---- Flow control and assignment ----------------------------------------------------------------

constexpr OptionSpec kLeadingLabelOptions[] = {{kLeading, 4, LeadingRecord::kValue}};
// The label is a 4-byte number and the field a 5-byte operand, so the two must not be read with
// the same width. FLD names the field to use with that label.
constexpr OptionSpec kGetlblOptions[] = {{kLeading, 4, GetlblRecord::kLabel},
                                         {Opt("FLD"), 3, GetlblRecord::kField}};
// GET and SET store G or S. There is no default, unlike DATE and TIME, which have the same
// options: a CO with neither word leaves the action byte at 0.
constexpr OptionSpec kCoOptions[] = {{kLeading, 3, FieldActionRecord::kField},
                                     {Opt("GET"), 29, FieldActionRecord::kAction},
                                     {Opt("SET"), 29, FieldActionRecord::kAction}};

// The key field and the arrays are separate operands: FLDLST is a field list in one 5-byte
// operand. ASC and DSC share the order byte and store "A" or "D".
constexpr OptionSpec kSortaOptions[] = {
    {kLeading, 3, SortaRecord::kKey},           {Opt("NUM"), 2, SortaRecord::kCount},
    {Opt("FLDLST"), 12, SortaRecord::kArrays},  {Opt("CNTR"), 3, SortaRecord::kCounter},
    {Opt("ASC"), 23, SortaRecord::kOrder, "A"}, {Opt("DSC"), 23, SortaRecord::kOrder, "D"},
};
// Without ASC or DSC the order is "A", the letter ASC would store, so ascending order needs no
// word.
constexpr TCDflt kSortaDefaults[] = {{9, SortaRecord::kOrder, "A"}};

// ALL, LEAD and TRAIL are alternatives for one byte and store A, L or T. This works with kind 29
// because the three first letters differ; another mode with one of these letters would need kind
// 23 and a fixed character.
constexpr OptionSpec kFillOptions[] = {
    {kLeading, 3, FillRecord::kField},    {Opt("CHR"), 2, FillRecord::kChar},
    {Opt("NUM"), 2, FillRecord::kCount},  {Opt("ALL"), 29, FillRecord::kMode},
    {Opt("LEAD"), 29, FillRecord::kMode}, {Opt("TRAIL"), 29, FillRecord::kMode},
};
// The text is the letter that ALL stores, so FILL without a mode word is the same as FILL ALL.
constexpr TCDflt kFillDefaults[] = {{9, FillRecord::kMode, "A"}};

constexpr OptionSpec kUpdtaOptions[] = {
    {kLeading, 12, UpdtaRecord::kArrays},   {Opt("CLR"), 29, UpdtaRecord::kAction},
    {Opt("ADD"), 29, UpdtaRecord::kAction}, {Opt("SUB"), 29, UpdtaRecord::kAction},
    {Opt("INS"), 29, UpdtaRecord::kAction}, {Opt("DEL"), 29, UpdtaRecord::kAction},
    {Opt("NUM"), 2, UpdtaRecord::kCount},   {Opt("VAL"), 2, UpdtaRecord::kValue},
};

// The source can follow the keyword directly or stand after FFLD, and the target after TO or TFLD:
// both spellings of each write the same offset. FMEM and TMEM are expressions with places of their
// own, so they do not overwrite the fields.
constexpr OptionSpec kXferOptions[] = {
    {kLeading, 3, XferRecord::kFrom},      {Opt("FFLD"), 3, XferRecord::kFrom},
    {Opt("TO"), 3, XferRecord::kTo},       {Opt("TFLD"), 3, XferRecord::kTo},
    {Opt("NCHR"), 2, XferRecord::kCount},  {Opt("FMEM"), 2, XferRecord::kFromArea},
    {Opt("TMEM"), 2, XferRecord::kToArea}, {Opt("RECORD"), 25, XferRecord::kRecord},
};
// Without RECORD the byte is "N".
constexpr TCDflt kXferDefaults[] = {{8, XferRecord::kRecord}};

// START and LEN are numbers given by expressions and FROM is the value to take. MEM_AREA has a
// separate operand, so the leading field stays in the record even when an area is given.
constexpr OptionSpec kMidOptions[] = {
    {kLeading, 3, MidRecord::kField},          {Opt("START"), 2, MidRecord::kStart},
    {Opt("LEN"), 2, MidRecord::kLength},       {Opt("FROM"), 1, MidRecord::kFrom},
    {Opt("NOSHIFT"), 25, MidRecord::kNoShift}, {Opt("MEM_AREA"), 2, MidRecord::kArea},
};
// NOSHIFT must be given to get "Y"; otherwise the byte is "N". The missing START or LEN is not
// filled in here and keeps zero bytes.
constexpr TCDflt kMidDefaults[] = {{8, MidRecord::kNoShift}};

// The values after WITH are an operand list of kind 10, so any number of them takes one 5-byte
// operand and the record size stays fixed.
constexpr OptionSpec kInsertOptions[] = {{kLeading, 3, InsertRecord::kField},
                                         {Opt("WITH"), 10, InsertRecord::kArguments}};

// START and NCHR select the characters by position and count, both as expressions. Nothing fills
// them in when they are missing, and their bytes stay 0.
constexpr OptionSpec kDelcOptions[] = {{kLeading, 3, DelcRecord::kField},
                                       {Opt("START"), 2, DelcRecord::kStart},
                                       {Opt("NCHR"), 2, DelcRecord::kCount},
                                       {Opt("MEM_AREA"), 2, DelcRecord::kArea}};

// The record is the one JUST, TRIM, CO, DATE and TIME use, but the action byte holds a flag here:
// TQ stores "Y" and not its first letter.
constexpr OptionSpec kUpOptions[] = {{kLeading, 3, FieldActionRecord::kField},
                                     {Opt("TQ"), 25, FieldActionRecord::kAction}};
// Gives "N" when TQ is missing. Kind 8 fits because this statement treats the action byte as a
// yes/no value.
constexpr TCDflt kUpDefaults[] = {{8, FieldActionRecord::kAction}};
// CENTER, LEFT and RIGHT store C, L or R in one byte. With no default, a JUST without a direction
// keeps 0 there, which is different from all three.
constexpr OptionSpec kJustOptions[] = {{kLeading, 3, FieldActionRecord::kField},
                                       {Opt("CENTER"), 29, FieldActionRecord::kAction},
                                       {Opt("LEFT"), 29, FieldActionRecord::kAction},
                                       {Opt("RIGHT"), 29, FieldActionRecord::kAction}};
// LEAD stores "L" and TRAIL stores "T". With neither word the byte stays 0, so that case remains
// visible to the code that runs the statement.
constexpr OptionSpec kTrimOptions[] = {{kLeading, 3, FieldActionRecord::kField},
                                       {Opt("LEAD"), 29, FieldActionRecord::kAction},
                                       {Opt("TRAIL"), 29, FieldActionRecord::kAction}};

// The new field's name and its type are literal texts (kind 5), while ALLOC and REDEF start from a
// field operand. Length, decimals, offset and occurrences are expressions, so the size of the
// field can be decided at run time. FPTR needs a field.
constexpr OptionSpec kAddOptions[] = {
    {kLeading, 5, AddRecord::kName},        {Opt("TYPE"), 5, AddRecord::kType},
    {Opt("LEN"), 2, AddRecord::kLength},    {Opt("DEC"), 2, AddRecord::kDecimals},
    {Opt("UP"), 25, AddRecord::kUpper},     {Opt("FILE"), 1, AddRecord::kFile},
    {Opt("OFST"), 2, AddRecord::kOffset},   {Opt("FPTR"), 3, AddRecord::kPointer},
    {Opt("OCCURS"), 2, AddRecord::kOccurs}, {Opt("FNUM"), 2, AddRecord::kBinding},
};
// Only ADD fills the UP flag with "N". ALLOC and REDEF have the same option without a default, so
// in their records a missing UP is a 0 byte.
constexpr TCDflt kAddDefaults[] = {{8, AddRecord::kUpper}};
// Works on a field the program already names, hence the field operand in front. The words shared
// with ADD have the same kinds, but the offsets are those of AllocRecord, so the records cannot be
// swapped.
constexpr OptionSpec kAllocOptions[] = {
    {kLeading, 3, AllocRecord::kField},       {Opt("TYPE"), 5, AllocRecord::kType},
    {Opt("LEN"), 2, AllocRecord::kLength},    {Opt("DEC"), 2, AllocRecord::kDecimals},
    {Opt("OCCURS"), 2, AllocRecord::kOccurs}, {Opt("UP"), 25, AllocRecord::kUpper},
};
// FLD gives the field to lay the definition over and FILE with FNUM a file; they have separate
// operands, so the record shows which way was used. There is no OCCURS as in ADD and ALLOC, and no
// default for UP.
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
// Shared by DATE and TIME. "G" is the letter GET stores, so DATE with a field alone and DATE with
// GET compile to the same record.
constexpr TCDflt kClockFieldDefaults[] = {{9, FieldActionRecord::kAction, "G"}};

// ---- Data files ---------------------------------------------------------------------------------

constexpr OptionSpec kInifleOptions[] = {{kLeading, 1, InifleRecord::kName},
                                         {Opt("CNF"), 25, InifleRecord::kConfirm},
                                         {Opt("SPECS"), 2, InifleRecord::kSpecs}};
// INIFLE asks for no confirmation unless CNF is given. SAVE and DEL work the other way round:
// their confirm byte starts as "Y" and NOCNF clears it.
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
// No option of OPEN writes the type byte or the byte for added fields, so these two defaults apply
// to each OPEN. "T" is also the first type letter of OPENV, so both statements give the same plain
// type when nothing is said.
constexpr TCDflt kOpenDefaults[] = {
    {9, OpenRecord::kLock, "NRFAX"}, {9, OpenRecord::kType, "T"}, {8, OpenRecord::kAddAllFields}};

// CREATE and DUPCHECK set the same byte to "Y", so the record does not show which of the words was
// used. LOCK allows two letters more than in OPEN. FNUM and BUFF take fields, since the handle has
// to be put somewhere the program can read it; the name is an expression, where OPEN takes a field
// or a literal text.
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
// The lock becomes "N" and the type "T", each the first letter of its text. The texts repeat those
// of the options, so a letter added in front of one of them would change what an OPENV without the
// option means.
constexpr TCDflt kOpenvDefaults[] = {{9, OpenRecord::kLock, "NRFAXDO"},
                                     {9, OpenRecord::kType, "TXDFBC"},
                                     {8, OpenRecord::kCreate},
                                     {8, OpenRecord::kNoClear},
                                     {8, OpenRecord::kAddAllFields}};

// Works on a file handle given as an expression. UPDATE takes a value, while ADDALLFLDS is a flag;
// both words have the same kinds as in OPENV but use RopenRecord's offsets.
constexpr OptionSpec kRopenOptions[] = {{kLeading, 1, RopenRecord::kHandle},
                                        {Opt("UPDATE"), 2, RopenRecord::kUpdate},
                                        {Opt("ADDALLFLDS"), 25, RopenRecord::kAddAllFields}};
// Without ADDALLFLDS the byte is "N", the same choice that OPEN and OPENV make.
constexpr TCDflt kRopenDefaults[] = {{8, RopenRecord::kAddAllFields}};

// The file is a 5-byte operand of kind 22, the form that SAVE, DEL and the other record statements
// use for their file. DEL is an option here and shares nothing with the statement of that name.
constexpr OptionSpec kCloseOptions[] = {{kLeading, 22, CloseRecord::kFile},
                                        {Opt("DEL"), 25, CloseRecord::kDelete}};
// A plain CLOSE stores "N", so deleting the file has to be requested.
constexpr TCDflt kCloseDefaults[] = {{8, CloseRecord::kDelete}};

// NOCLR and NOCNF store "N" into bytes that otherwise say "Y" (clear after saving, confirm).
constexpr OptionSpec kSaveOptions[] = {
    {kLeading, 22, SaveRecord::kFile},         {Opt("NOCLR"), 26, SaveRecord::kClear},
    {Opt("NOCNF"), 26, SaveRecord::kConfirm},  {Opt("GOTO"), 4, SaveRecord::kGoto},
    {Opt("ERR"), 19, SaveRecord::kErrorLabel}, {Opt("UNLOCK"), 25, SaveRecord::kUnlock},
};
// Shows why a default looks for 0: NOCNF has written "N" into the confirm byte, so the "Y" is not
// stored over it. A SAVE with no options ends up as clear "Y", confirm "Y" and unlock "N".
constexpr TCDflt kSaveDefaults[] = {
    {7, SaveRecord::kClear}, {7, SaveRecord::kConfirm}, {8, SaveRecord::kUnlock}};

// Follows the SAVE list for the words they share: NOCNF writes "N", GOTO stores a 4-byte label
// number and ERR a label number or -1 for NO_ERR.
constexpr OptionSpec kDelOptions[] = {{kLeading, 22, DelRecord::kFile},
                                      {Opt("NOCNF"), 26, DelRecord::kConfirm},
                                      {Opt("GOTO"), 4, DelRecord::kGoto},
                                      {Opt("ERR"), 19, DelRecord::kErrorLabel}};
// DEL asks before deleting unless NOCNF was given, because the byte is filled with "Y" when it is
// still 0.
constexpr TCDflt kDelDefaults[] = {{7, DelRecord::kConfirm}};

// SCOPE is kind 28 and fills six bytes: the scope letter and then a 5-byte count operand. START is
// an operand list, so a key of several parts fits in one operand. FOR and WHILE are separate
// expressions and can both be given.
constexpr OptionSpec kDallOptions[] = {
    {kLeading, 22, DallRecord::kFile},      {Opt("FOR"), 1, DallRecord::kFor},
    {Opt("WHILE"), 1, DallRecord::kWhile},  {Opt("DISP"), 25, DallRecord::kDisplay},
    {Opt("CNTR"), 3, DallRecord::kCounter}, {Opt("SCOPE"), 28, DallRecord::kScope},
    {Opt("KEY"), 20, DallRecord::kKey},     {Opt("START"), 10, DallRecord::kStart},
};
// Only the display flag is filled in. The scope letter stays 0 when SCOPE is missing, unlike in
// EXPORT, which fills it with "A".
constexpr TCDflt kDallDefaults[] = {{8, DallRecord::kDisplay}};

// BUFF and REC are alternatives for one byte and store B or R, taken from the words themselves.
constexpr OptionSpec kClrOptions[] = {{kLeading, 22, ClrRecord::kFile},
                                      {Opt("BUFF"), 29, ClrRecord::kWhat},
                                      {Opt("REC"), 29, ClrRecord::kWhat}};
// With neither word, CLR stores "B", as if BUFF had been written. The letters are in this order
// for that reason.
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

// Two files are named, the child right after the keyword and the master after MSTR, both as kind
// 22 operands. The key and the linking fields have their own operands, and none of the options has
// a default.
constexpr OptionSpec kRelOptions[] = {{kLeading, 22, RelRecord::kChild},
                                      {Opt("KEY"), 20, RelRecord::kKey},
                                      {Opt("MSTR"), 22, RelRecord::kMaster},
                                      {Opt("FLDLST"), 12, RelRecord::kFields}};
// File and key come from two options with two offsets. In FIND the option of the same name, SRCH,
// takes both at once through kind 17.
constexpr OptionSpec kSrchOptions[] = {{kLeading, 22, SrchRecord::kFile},
                                       {Opt("KEY"), 20, SrchRecord::kKey}};
// The entry is an expression, so it can be chosen at run time, and the file follows as an option.
// Without FILE its operand stays 0.
constexpr OptionSpec kSetactOptions[] = {{kLeading, 2, SetactRecord::kEntry},
                                         {Opt("FILE"), 22, SetactRecord::kFile}};

// The option RCN names the field and has nothing to do with the keyword but its spelling. GET and
// SET store G or S in one byte, and the field is an operand that can be read from or written to.
constexpr OptionSpec kRcnOptions[] = {
    {kLeading, 22, RcnRecord::kFile},       {Opt("RCN"), 3, RcnRecord::kField},
    {Opt("GET"), 29, RcnRecord::kAction},   {Opt("SET"), 29, RcnRecord::kAction},
    {Opt("NLOCK"), 25, RcnRecord::kNoLock},
};
// Without GET or SET the action is "G", so a plain RCN reads into the field and does not move the
// file. The NLOCK byte becomes "N".
constexpr TCDflt kRcnDefaults[] = {{9, RcnRecord::kAction, "GS"}, {8, RcnRecord::kNoLock}};

// The fields and the arrays after TO are two lists of kind 12, each in one operand. They belong
// together by position, the first field with the first array. KEY, START, SCOPE, FOR and WHILE
// choose the records.
constexpr OptionSpec kRdaOptions[] = {
    {kLeading, 12, RdaRecord::kFields},    {Opt("TO"), 12, RdaRecord::kArrays},
    {Opt("FILE"), 22, RdaRecord::kFile},   {Opt("KEY"), 20, RdaRecord::kKey},
    {Opt("START"), 10, RdaRecord::kStart}, {Opt("SCOPE"), 28, RdaRecord::kScope},
    {Opt("FOR"), 1, RdaRecord::kFor},      {Opt("WHILE"), 1, RdaRecord::kWhile},
    {Opt("CNTR"), 3, RdaRecord::kCounter}, {Opt("DISP"), 25, RdaRecord::kDisplay},
};
// Without DISP the byte is "N". No other option of RDA is a flag, so nothing else is filled.
constexpr TCDflt kRdaDefaults[] = {{8, RdaRecord::kDisplay}};

// The mirror image of RDA: the arrays come first and the fields follow TO. There is no KEY, START,
// SCOPE or WHILE; MAXA, an expression, and FOR limit the work instead, and RECA takes a field.
constexpr OptionSpec kWrtaOptions[] = {
    {kLeading, 12, WrtaRecord::kArrays},     {Opt("TO"), 12, WrtaRecord::kFields},
    {Opt("MAXA"), 2, WrtaRecord::kMax},      {Opt("FOR"), 1, WrtaRecord::kFor},
    {Opt("FILE"), 22, WrtaRecord::kFile},    {Opt("RECA"), 3, WrtaRecord::kRecords},
    {Opt("DISP"), 25, WrtaRecord::kDisplay}, {Opt("CNTR"), 3, WrtaRecord::kCounter},
};
// The same single default as in RDA, at this record's own offset.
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
// MEM and DISP are the flags of REPL and become "N". The count, scope and conditions keep zero
// bytes when they are left out.
constexpr TCDflt kReplDefaults[] = {{8, ReplRecord::kMemory}, {8, ReplRecord::kDisplay}};

// ERR takes a field here (kind 3), not an error label as in OPEN, SAVE or FIND. The action is one
// letter out of B, C and R, written right after the keyword.
constexpr OptionSpec kTransxOptions[] = {{kLeading, 9, TransxRecord::kAction, "BCR"},
                                         {Opt("ERR"), 3, TransxRecord::kErrorField}};
// A bare TRANSX is stored with "B", the first letter of the text.
constexpr TCDflt kTransxDefaults[] = {{9, TransxRecord::kAction, "BCR"}};

// The owner name is the leading value although the file comes first in the record.
constexpr OptionSpec kOwnerOptions[] = {
    {kLeading, 2, OwnerRecord::kName},         {Opt("FILE"), 22, OwnerRecord::kFile},
    {Opt("CLR"), 29, OwnerRecord::kAction},    {Opt("CLEAR"), 29, OwnerRecord::kAction},
    {Opt("SET"), 29, OwnerRecord::kAction},    {Opt("ENC"), 25, OwnerRecord::kEnciphered},
    {Opt("RDOK"), 25, OwnerRecord::kReadOnly},
};
// An OWNER statement that does not say SET gets "C", the letter of CLR and CLEAR, so the word SET
// must be written to set an owner name. ENC and RDOK become "N" when they are missing.
constexpr TCDflt kOwnerDefaults[] = {
    {9, OwnerRecord::kAction, "C"}, {8, OwnerRecord::kEnciphered}, {8, OwnerRecord::kReadOnly}};

// READ and WRITE share RawTransferRecord. For READ the operand at kTarget is the field after TO,
// which receives the data; WRITE puts its FROM field at the same offset. MEM_AREA has a separate
// operand.
constexpr OptionSpec kReadOptions[] = {
    {kLeading, 3, RawTransferRecord::kFile},        {Opt("START"), 2, RawTransferRecord::kStart},
    {Opt("NCHR"), 2, RawTransferRecord::kCount},    {Opt("TO"), 3, RawTransferRecord::kTarget},
    {Opt("MEM_AREA"), 2, RawTransferRecord::kArea}, {Opt("OFST"), 2, RawTransferRecord::kOffset},
};
// Differs from the READ list in one word: FROM stands where READ has TO. Both store a field at
// kTarget, so in a WRITE record that offset holds the source in spite of its name, and the opcode
// decides the direction.
constexpr OptionSpec kWriteOptions[] = {
    {kLeading, 3, RawTransferRecord::kFile},        {Opt("START"), 2, RawTransferRecord::kStart},
    {Opt("NCHR"), 2, RawTransferRecord::kCount},    {Opt("FROM"), 3, RawTransferRecord::kTarget},
    {Opt("MEM_AREA"), 2, RawTransferRecord::kArea}, {Opt("OFST"), 2, RawTransferRecord::kOffset},
};

// Both names are expression operands of five bytes, the old name with kind 1 and the new one with
// kind 2. Nothing is filled in for a missing TO.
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
// Fills the three flags of SCAN with "N". The loop's end target and scope state are not mentioned
// here either, so after the option step they still hold 0.
constexpr TCDflt kScanDefaults[] = {
    {8, ScanRecord::kDisplay}, {8, ScanRecord::kNoLock}, {8, ScanRecord::kReverse}};

// NAME, APND and TQ take expressions, so they can be switched at run time, whereas APND in TRACE
// is a flag fixed at compile time. SCOPE stores a letter and a 5-byte count from kScope on.
constexpr OptionSpec kExportOptions[] = {
    {kLeading, 12, ExportRecord::kFields},    {Opt("TO"), 2, ExportRecord::kPath},
    {Opt("FILE"), 22, ExportRecord::kFile},   {Opt("KEY"), 20, ExportRecord::kKey},
    {Opt("START"), 10, ExportRecord::kStart}, {Opt("SCOPE"), 28, ExportRecord::kScope},
    {Opt("FOR"), 1, ExportRecord::kFor},      {Opt("WHILE"), 1, ExportRecord::kWhile},
    {Opt("CNTR"), 3, ExportRecord::kCounter}, {Opt("NUM"), 2, ExportRecord::kCount},
    {Opt("MEM"), 25, ExportRecord::kMemory},  {Opt("DISP"), 25, ExportRecord::kDisplay},
    {Opt("TYPE"), 2, ExportRecord::kType},    {Opt("DLM"), 2, ExportRecord::kDelimiter},
    {Opt("APND"), 2, ExportRecord::kAppend},  {Opt("NAME"), 2, ExportRecord::kNames},
    {Opt("TQ"), 2, ExportRecord::kQualifier},
};
// The scope letter becomes "A" when SCOPE is missing. Only the letter is written; the count
// operand behind it stays 0. Kind 9 suits this because it stores one byte, the first letter of the
// text.
constexpr TCDflt kExportDefaults[] = {
    {9, ExportRecord::kScope, "A"}, {8, ExportRecord::kMemory}, {8, ExportRecord::kDisplay}};

// Uses the EXPORT offsets but a record of its own size, kImportSize, so an option can be added
// here only if its value ends inside that size. The directions are reversed: FROM fills the path
// and TO names the file. MAXA writes the operand that NUM fills in EXPORT.
constexpr OptionSpec kImportOptions[] = {
    {kLeading, 12, ExportRecord::kFields},     {Opt("FROM"), 2, ExportRecord::kPath},
    {Opt("TO"), 22, ExportRecord::kFile},      {Opt("SCOPE"), 28, ExportRecord::kScope},
    {Opt("FOR"), 1, ExportRecord::kFor},       {Opt("CNTR"), 3, ExportRecord::kCounter},
    {Opt("MAXA"), 2, ExportRecord::kCount},    {Opt("MEM"), 25, ExportRecord::kMemory},
    {Opt("DISP"), 25, ExportRecord::kDisplay}, {Opt("TYPE"), 2, ExportRecord::kType},
    {Opt("DLM"), 2, ExportRecord::kDelimiter},
};
// Unlike EXPORT, there is no scope default, so an IMPORT without SCOPE leaves that letter at 0.
// MEM and DISP become "N".
constexpr TCDflt kImportDefaults[] = {{8, ExportRecord::kMemory}, {8, ExportRecord::kDisplay}};

// ---- Statements kept for programs of the older character-mode product -----------------------

constexpr OptionSpec kSort3Options[] = {
    {kLeading, 2, Sort3Record::kArea},      {Opt("FLD"), 3, Sort3Record::kField},
    {Opt("SIZE"), 2, Sort3Record::kLength}, {Opt("NUM"), 2, Sort3Record::kCount},
    {Opt("DO"), 2, Sort3Record::kAction},
};
// Offers the types X and F alone, where OPENV has six. BUFF must name a field, while name and
// length are expressions.
constexpr OptionSpec kOpnoOptions[] = {{kLeading, 2, OpnoRecord::kName},
                                       {Opt("TYPE"), 9, OpnoRecord::kType, "XF"},
                                       {Opt("SIZE"), 2, OpnoRecord::kLength},
                                       {Opt("BUFF"), 3, OpnoRecord::kBuffer}};
// The default type is "X" here and "T" in OPENV, because each takes the first letter of its own
// text.
constexpr TCDflt kOpnoDefaults[] = {{9, OpnoRecord::kType, "XF"}};
// CLSO and FORCE3: a Y or N written right after the keyword.
constexpr OptionSpec kLeadingNoOptions[] = {{kLeading, 8, OnOffRecord::kOn}};
// CLSO or FORCE3 with nothing after it is the same as with N. The value lies in the byte that ON
// and OFF use in kOnOffOptions.
constexpr TCDflt kLeadingNoDefaults[] = {{8, OnOffRecord::kOn}};
// Used by RDREC and WTREC. The label takes four bytes, with -1 for NO_ERR, although the record is
// the one that also serves 5-byte operands. It must be read as a label number and not as an
// operand.
constexpr OptionSpec kLeadingErrLabelOptions[] = {{kLeading, 19, LeadingRecord::kValue}};
// The area, start, count and character are all expressions. None has a default, so an option that
// was left out shows as five zero bytes.
constexpr OptionSpec kFillmemOptions[] = {{kLeading, 2, FillmemRecord::kArea},
                                          {Opt("START"), 2, FillmemRecord::kStart},
                                          {Opt("NCHR"), 2, FillmemRecord::kCount},
                                          {Opt("CHR"), 2, FillmemRecord::kCharacter}};
// Both the target and the source are fields. START and NCHR select a part by expression, and
// MEM_AREA has a separate operand that does not replace the source field in the record.
constexpr OptionSpec kEquMidOptions[] = {
    {kLeading, 3, EquMidRecord::kTarget},      {Opt("FLD"), 3, EquMidRecord::kSource},
    {Opt("START"), 2, EquMidRecord::kStart},   {Opt("NCHR"), 2, EquMidRecord::kCount},
    {Opt("MEM_AREA"), 2, EquMidRecord::kArea},
};
// Shared by EQU_DAY and EQU_XMT, which have the same record and differ by opcode only. Both
// operands are fields, so neither statement accepts a computed value.
constexpr OptionSpec kEquDateOptions[] = {{kLeading, 3, EquDateRecord::kTarget},
                                          {Opt("FLD"), 3, EquDateRecord::kDate}};

// Keyword, opcode, spec size, options, defaults, structure. PMSG and ? are one statement under
// two names: they must keep the same option list.
constexpr CommandKeywordRecord kCommands[] = {
    {"*", kOpcodeCOMMENT, 0, {}, {}, false},                                                 // 0
    {";", kOpcodeCOMMENT, 0, {}, {}, false},                                                 // 1
    {"NOP", kOpcodeCOMMENT, 0, {}, {}, false},                                               // 2
    {"=", kOpcodeASSIGN, AssignRecord::kSize, kAssignOptions, {}, false},                    // 3
    {"->", kOpcodeARROW, AssignRecord::kSize, kArrowOptions, {}, false},                     // 4
    {"{", kOpcodeENDJUMP, JumpRecord::kSize, {}, {}, true},                                  // 5
    {"}", kOpcodeBRACE, 0, {}, {}, true},                                                    // 6
    {"CLRSCR", kOpcodeCLRSCR, 0, {}, {}, false},                                             // 7
    {"CLR", kOpcodeCLR, ClrRecord::kSize, kClrOptions, kClrDefaults, false},                 // 8
    {"CLRLNE", kOpcodeCLRLNE, ClrlneRecord::kSize, kClrlneOptions, kClrlneDefaults, false},  // 9
    {"CLRSF", kOpcodeCLRSF, 0, {}, {}, false},                                               // 10
    {"CLRPE", kOpcodeCLRPE, 0, {}, {}, false},                                               // 11
    {"CURSOR", kOpcodeCURSOR, CursorRecord::kSize, kCursorOptions, kCursorDefaults, false},  // 12
    {"BELL", kOpcodeBELL, 0, {}, {}, false},                                                 // 13
    {"CLOSE", kOpcodeCLOSE, CloseRecord::kSize, kCloseOptions, kCloseDefaults, false},       // 14
    {"POSTMSG", kOpcodePOSTMSG, PostmsgRecord::kSize, kPostmsgOptions, {}, false},           // 15
    {"DEL", kOpcodeDEL, DelRecord::kSize, kDelOptions, kDelDefaults, false},                 // 16
    {"DALL", kOpcodeDALL, DallRecord::kSize, kDallOptions, kDallDefaults, false},            // 17
    {"ENTER", kOpcodeENTER, EnterRecord::kSize, kEnterOptions, kEnterDefaults, false},       // 18
    {"FILL", kOpcodeFILL, FillRecord::kSize, kFillOptions, kFillDefaults, false},            // 19
    {"FIND", kOpcodeFIND, FindRecord::kSize, kFindOptions, kFindDefaults, false},            // 20
    {"GOSUB", kOpcodeGOSUB, LeadingRecord::kLabelSize, kLeadingLabelOptions, {}, false},     // 21
    {"GOTO", kOpcodeGOTO, LeadingRecord::kLabelSize, kLeadingLabelOptions, {}, false},       // 22
    {"INIFLE", kOpcodeINIFLE, InifleRecord::kSize, kInifleOptions, kInifleDefaults, false},  // 23
    {"MENU", kOpcodeMENU, MenuRecord::kSize, kMenuOptions, kMenuDefaults, false},            // 24
    {"NMENU", kOpcodeNMENU, NmenuRecord::kSize, kNmenuOptions, kNmenuDefaults, false},       // 25
    {"MOUNT", kOpcodeMOUNT, MountRecord::kSize, kMountOptions, {}, true},                    // 26
    {"ON", kOpcodeON, 0, {}, {}, true},                                                      // 27
    {"OPEN", kOpcodeOPEN, OpenRecord::kSize, kOpenOptions, kOpenDefaults, false},            // 28
    {"OPENV", kOpcodeOPENV, OpenRecord::kSize, kOpenvOptions, kOpenvDefaults, false},        // 29
    {"ROPEN", kOpcodeROPEN, RopenRecord::kSize, kRopenOptions, kRopenDefaults, false},       // 30
    {"MID", kOpcodeMID, MidRecord::kSize, kMidOptions, kMidDefaults, false},                 // 31
    {"REDEF", kOpcodeREDEF, RedefRecord::kSize, kRedefOptions, {}, false},                   // 32
    {"REDSP", kOpcodeREDSP, ScreenSaveRecord::kSize, kScreenSaveOptions, kScreenSaveDefaults,
     false},                                                                    // 33
    {"RET", kOpcodeRET, LeadingRecord::kSize, kLeadingTextOptions, {}, false},  // 34
    {"SAVES", kOpcodeSAVES, ScreenSaveRecord::kSize, kScreenSaveOptions, kScreenSaveDefaults,
     false},                                                                                 // 35
    {"SAVE", kOpcodeSAVE, SaveRecord::kSize, kSaveOptions, kSaveDefaults, false},            // 36
    {"SCROLL", kOpcodeSCROLL, ScrollRecord::kSize, kScrollOptions, kScrollDefaults, false},  // 37
    {"PTOF", kOpcodePTOF, PtofRecord::kSize, kPtofOptions, kPtofDefaults, false},            // 38
    {"TRAP", kOpcodeTRAP, TrapRecord::kSize, kTrapOptions, kTrapDefaults, false},            // 39
    {"XTRAP", kOpcodeXTRAP, XtrapRecord::kSize, kXtrapOptions, kXtrapDefaults, false},       // 40
    {"ULKALL", kOpcodeULKALL, 0, {}, {}, false},                                             // 41
    {"WINDOW", kOpcodeWINDOW, WindowRecord::kSize, kWindowOptions, kWindowDefaults, false},  // 42
    {"WINDEF", kOpcodeWINDEF, WindowRecord::kSize, kWindefOptions, kWindowDefaults, false},  // 43
    {"WINACT", kOpcodeWINACT, LeadingRecord::kSize, kLeadingFieldOptions, {}, false},        // 44
    {"CHAIN", kOpcodeCHAIN, ChainRecord::kSize, kChainOptions, kChainDefaults, false},       // 45
    {"EXEC", kOpcodeEXEC, ExecRecord::kSize, kExecOptions, kExecDefaults, false},            // 46
    {"SORTA", kOpcodeSORTA, SortaRecord::kSize, kSortaOptions, kSortaDefaults, false},       // 47
    {"RDA", kOpcodeRDA, RdaRecord::kSize, kRdaOptions, kRdaDefaults, false},                 // 48
    {"WRTA", kOpcodeWRTA, WrtaRecord::kSize, kWrtaOptions, kWrtaDefaults, false},            // 49
    {"REMVA", kOpcodeREMVA, LeadingRecord::kSize, kLeadingFieldOptions, {}, false},          // 50
    {"DISPF", kOpcodeDISPF, DispfRecord::kSize, kDispfOptions, kDispfDefaults, false},       // 51
    {"UPDTA", kOpcodeUPDTA, UpdtaRecord::kSize, kUpdtaOptions, {}, false},                   // 52
    {"DEFINE", kOpcodeDEFINE, 0, {}, {}, true},                                              // 53
    {"PMSG", kOpcodePMSG, PmsgRecord::kSize, kPmsgOptions, kPmsgDefaults, false},            // 54
    {"?", kOpcodePMSG, PmsgRecord::kSize, kPmsgOptions, kPmsgDefaults, false},               // 55
    {"PBLNK", kOpcodePBLNK, PblnkRecord::kSize, kPblnkOptions, kPblnkDefaults, false},       // 56
    {"PCHR", kOpcodePCHR, PchrRecord::kSize, kPchrOptions, kPchrDefaults, false},            // 57
    {"PFMT", kOpcodePFMT, PfmtRecord::kSize, kPfmtOptions, kPfmtDefaults, false},            // 58
    {"PON", kOpcodePON, PonRecord::kSize, kPonOptions, kPonDefaults, false},                 // 59
    {"PVERT", kOpcodePVERT, PblnkRecord::kSize, kPblnkOptions, kPblnkDefaults, false},       // 60
    {"PBOX", kOpcodePBOX, PboxRecord::kSize, kPboxOptions, kPboxDefaults, false},            // 61
    {"IF", kOpcodeIF, IfRecord::kSize, {}, {}, true},                                        // 62
    {"ELSE", kOpcodeELSE, JumpThroughRecord::kSize, {}, {}, true},                           // 63
    {"ENDIF", kOpcodeENDIF, 0, {}, {}, true},                                                // 64
    {"ELSE_IF", kOpcodeELSE_IF, 0, {}, {}, true},                                            // 65
    {"WHILE", kOpcodeWHILE, WhileRecord::kSize, {}, {}, true},                               // 66
    {"ENDW", kOpcodeJUMP, 5, {}, {}, true},                                                  // 67
    {"LOOP", kOpcodeLOOP, 5, {}, {}, true},                                                  // 68
    {"EXIT", kOpcodeEXIT, 4, {}, {}, true},                                                  // 69
    {"LOOP_IF", kOpcodeLOOP_IF, WhileRecord::kSize, {}, {}, true},                           // 70
    {"EXIT_IF", kOpcodeEXIT_IF, WhileRecord::kSize, {}, {}, true},                           // 71
    {"SELECT", kOpcodeSELECT, SelectRecord::kSize, {}, {}, true},                            // 72
    {"CASE", kOpcodeCASE, CaseRecord::kSize, {}, {}, true},                                  // 73
    {"OTHERWISE", kOpcodeOTHERWISE, 4, {}, {}, true},                                        // 74
    {"ENDC", kOpcodeENDC, 0, {}, {}, true},                                                  // 75
    {"FOR", kOpcodeFOR, ForRecord::kSize, {}, {}, true},                                     // 76
    {"NEXT", kOpcodeNEXT, ForRecord::kSize, {}, {}, true},                                   // 77
    {"FLOOP", kOpcodeFLOOP, 5, {}, {}, true},                                                // 78
    {"FEXIT", kOpcodeFEXIT, 4, {}, {}, true},                                                // 79
    {"FLOOP_IF", kOpcodeFLOOP_IF, 9, {}, {}, true},                                          // 80
    {"FEXIT_IF", kOpcodeFEXIT_IF, 9, {}, {}, true},                                          // 81
    {"FUNC", kOpcodeFUNC, RoutineRecord::kSize, {}, {}, true},                               // 82
    {"CMD", kOpcodeCMD, RoutineRecord::kSize, {}, {}, true},                                 // 83
    {"POPS", kOpcodePOPS, PopsRecord::kSize, kPopsOptions, kPopsDefaults, false},            // 84
    {"RAP", kOpcodeRAP, RapRecord::kSize, kRapOptions, {}, false},                           // 85
    {"CHAINR", kOpcodeCHAINR, LeadingRecord::kSize, kLeadingNumberOptions, {}, false},       // 86
    {"REPL", kOpcodeREPL, ReplRecord::kSize, kReplOptions, kReplDefaults, false},            // 87
    {"QUIT", kOpcodeQUIT, LeadingRecord::kSize, kLeadingNumberOptions, {}, false},           // 88
    {"ERR", kOpcodeERR, ErrRecord::kSize, kErrOptions, {}, false},                           // 89
    {"OWNER", kOpcodeOWNER, OwnerRecord::kSize, kOwnerOptions, kOwnerDefaults, false},       // 90
    {"ASK", kOpcodeASK, AskRecord::kSize, kAskOptions, {}, false},                           // 91
    {"REL", kOpcodeREL, RelRecord::kSize, kRelOptions, {}, false},                           // 92
    {"ADD", kOpcodeADD, AddRecord::kSize, kAddOptions, kAddDefaults, false},                 // 93
    {"PAINT", kOpcodePAINT, 25, {}, {}, false},                                              // 94
    {"XFER", kOpcodeXFER, XferRecord::kSize, kXferOptions, kXferDefaults, false},            // 95
    {"TRANSX", kOpcodeTRANSX, TransxRecord::kSize, kTransxOptions, kTransxDefaults, false},  // 96
    {"DEALOC", kOpcodeDEALOC, LeadingRecord::kSize, kLeadingFieldOptions, {}, false},        // 97
    {"READ", kOpcodeREAD, RawTransferRecord::kSize, kReadOptions, {}, false},                // 98
    {"WRITE", kOpcodeWRITE, RawTransferRecord::kSize, kWriteOptions, {}, false},             // 99
    {"INSERT", kOpcodeINSERT, InsertRecord::kSize, kInsertOptions, {}, false},               // 100
    {"REMOUNT", kOpcodeREMOUNT, MountRecord::kRemountSize, {}, {}, true},                    // 101
    {"SCRN", kOpcodeSCRN, ScrnRecord::kSize, kScrnOptions, kScrnDefaults, false},            // 102
    {"MSG", kOpcodeMSG, MsgRecord::kSize, kMsgOptions, kMsgDefaults, false},                 // 103
    {"UPAR", kOpcodeUPAR, UparRecord::kSize, kUparOptions, {}, false},                       // 104
    {"ALLOC", kOpcodeALLOC, AllocRecord::kSize, kAllocOptions, {}, false},                   // 105
    {"IMPORT", kOpcodeIMPORT, ExportRecord::kImportSize, kImportOptions, kImportDefaults,
     false},                                                                                 // 106
    {"EXPORT", kOpcodeEXPORT, ExportRecord::kSize, kExportOptions, kExportDefaults, false},  // 107
    {"PARAM", kOpcodePARAM, LeadingRecord::kSize, kLeadingFieldListOptions, {}, false},      // 108
    {"DELC", kOpcodeDELC, DelcRecord::kSize, kDelcOptions, {}, false},                       // 109
    {"GOTOL", kOpcodeGOTOL, LeadingRecord::kSize, kLeadingTextOptions, {}, false},           // 110
    {"REENT", kOpcodeREENT, 0, {}, {}, false},                                               // 111
    {"FORCE", kOpcodeFORCE, OnOffRecord::kSize, kOnOffOptions, kOnOffDefaults, false},       // 112
    {"PSET", kOpcodePSET, PsetRecord::kSize, kPsetOptions, {}, false},                       // 113
    {"COLOR", kOpcodeCOLOR, 30, {}, {}, false},                                              // 114
    {"SETACT", kOpcodeSETACT, SetactRecord::kSize, kSetactOptions, {}, false},               // 115
    {"BKG", kOpcodeBKG, 0, {}, {}, false},                                                   // 116
    {"FRG", kOpcodeFRG, 0, {}, {}, false},                                                   // 117
    {"REV", kOpcodeREV, 0, {}, {}, false},                                                   // 118
    {"DELF", kOpcodeDELF, LeadingRecord::kSize, kLeadingTextOptions, {}, false},             // 119
    {"RENF", kOpcodeRENF, RenfRecord::kSize, kRenfOptions, {}, false},                       // 120
    {"CO", kOpcodeCO, FieldActionRecord::kSize, kCoOptions, {}, false},                      // 121
    {"DATE", kOpcodeDATE, FieldActionRecord::kSize, kClockFieldOptions, kClockFieldDefaults,
     false},                                                                                 // 122
    {"FORMAT", kOpcodeFORMAT, FormatRecord::kSize, kFormatOptions, kFormatDefaults, false},  // 123
    {"SCRCHR", kOpcodeSCRCHR, ScrchrRecord::kSize, kScrchrOptions, kScrchrDefaults, false},  // 124
    {"TIME", kOpcodeTIME, FieldActionRecord::kSize, kClockFieldOptions, kClockFieldDefaults,
     false},                                                                                  // 125
    {"FINDV", kOpcodeFINDV, FindRecord::kSize, kFindvOptions, kFindDefaults, false},          // 126
    {"BRKRET", kOpcodeBRKRET, 0, {}, {}, false},                                              // 127
    {"SRCH", kOpcodeSRCH, SrchRecord::kSize, kSrchOptions, {}, false},                        // 128
    {"LISTM", kOpcodeLISTM, ListRecord::kSize, kListOptions, kListDefaults, false},           // 129
    {"LISTF", kOpcodeLISTF, ListRecord::kSize, kListOptions, kListDefaults, false},           // 130
    {"RCN", kOpcodeRCN, RcnRecord::kSize, kRcnOptions, kRcnDefaults, false},                  // 131
    {"LIST", kOpcodeLIST, 59, {}, {}, false},                                                 // 132
    {"RSCR", kOpcodeRSCR, 0, {}, {}, false},                                                  // 133
    {"SAY", kOpcodeSAY, SayRecord::kSize, kSayOptions, {}, false},                            // 134
    {"FILTER", kOpcodeFILTER, 5, {}, {}, false},                                              // 135
    {"WRAP", kOpcodeWRAP, WrapRecord::kSize, kWrapOptions, {}, false},                        // 136
    {"REWRAP", kOpcodeREWRAP, LeadingRecord::kSize, kLeadingNumberOptions, {}, false},        // 137
    {"INC", kOpcodeINC, LeadingRecord::kSize, kLeadingFieldOptions, {}, false},               // 138
    {"DEC", kOpcodeDEC, LeadingRecord::kSize, kLeadingFieldOptions, {}, false},               // 139
    {"UP", kOpcodeUP, FieldActionRecord::kSize, kUpOptions, kUpDefaults, false},              // 140
    {"SCAN", kOpcodeSCAN, ScanRecord::kSize, kScanOptions, kScanDefaults, true},              // 141
    {"SEXIT", kOpcodeSEXIT, 4, {}, {}, true},                                                 // 142
    {"SEXIT_IF", kOpcodeSEXIT_IF, 9, {}, {}, true},                                           // 143
    {"SLOOP", kOpcodeSLOOP, 9, {}, {}, true},                                                 // 144
    {"SLOOP_IF", kOpcodeSLOOP_IF, 9, {}, {}, true},                                           // 145
    {"ENDS", kOpcodeENDS, 9, {}, {}, true},                                                   // 146
    {"TRIM", kOpcodeTRIM, FieldActionRecord::kSize, kTrimOptions, {}, false},                 // 147
    {"IFDUP", kOpcodeIFDUP, IfRecord::kSize, {}, {}, true},                                   // 148
    {"IFNA", kOpcodeIFNA, IfRecord::kSize, {}, {}, true},                                     // 149
    {"CLOCK", kOpcodeCLOCK, ClockRecord::kSize, kClockOptions, kClockDefaults, false},        // 150
    {"PRTALL", kOpcodePRTALL, OnOffRecord::kSize, kPrtallOptions, kPrtallDefaults, false},    // 151
    {"NOREDSP", kOpcodeNOREDSP, 0, {}, {}, false},                                            // 152
    {"RDLIST", kOpcodeRDLIST, 0, {}, {}, false},                                              // 153
    {"AUTOINC", kOpcodeAUTOINC, 0, {}, {}, false},                                            // 154
    {"AUTODEC", kOpcodeAUTODEC, 0, {}, {}, false},                                            // 155
    {"LIST_EXIT", kOpcodeLIST_EXIT, 0, {}, {}, false},                                        // 156
    {"PUSHT", kOpcodePUSHT, LeadingRecord::kSize, kLeadingTrapListOptions, {}, false},        // 157
    {"POPT", kOpcodePOPT, LeadingRecord::kSize, kLeadingTrapListOptions, {}, false},          // 158
    {"CLSPF", kOpcodeCLSPF, 0, {}, {}, false},                                                // 159
    {"PUSHF", kOpcodePUSHF, LeadingRecord::kSize, kLeadingFieldListOptions, {}, false},       // 160
    {"POPF", kOpcodePOPF, LeadingRecord::kSize, kLeadingFieldListOptions, {}, false},         // 161
    {"PRT_NUM", kOpcodePRT_NUM, 5, {}, {}, false},                                            // 162
    {"LD_PDRV", kOpcodeLD_PDRV, LeadingRecord::kSize, kLeadingNumberOptions, {}, false},      // 163
    {"GOSUBL", kOpcodeGOSUBL, LeadingRecord::kSize, kLeadingTextOptions, {}, false},          // 164
    {"GETLBL", kOpcodeGETLBL, GetlblRecord::kSize, kGetlblOptions, {}, false},                // 165
    {"CDPATH", kOpcodeCDPATH, LeadingRecord::kSize, kLeadingTextOptions, {}, false},          // 166
    {"SOUND", kOpcodeSOUND, SoundRecord::kSize, kSoundOptions, {}, false},                    // 167
    {"TRACE", kOpcodeTRACE, TraceRecord::kSize, kTraceOptions, {}, false},                    // 168
    {"INT", kOpcodeINT, 10, {}, {}, false},                                                   // 169
    {"PEEK", kOpcodePEEK, 15, {}, {}, false},                                                 // 170
    {"POKE", kOpcodePOKE, 15, {}, {}, false},                                                 // 171
    {"KBDUP", kOpcodeKBDUP, OnOffRecord::kSize, kOnOffOptions, kOnOffDefaults, false},        // 172
    {"NORSTRT", kOpcodeNORSTRT, 0, {}, {}, false},                                            // 173
    {"NOVLDMSG", kOpcodeNOVLDMSG, 0, {}, {}, false},                                          // 174
    {"SETLINE", kOpcodeSETLINE, SetlineRecord::kSize, kSetlineOptions, {}, false},            // 175
    {"AUTOENTER", kOpcodeAUTOENTER, 0, {}, {}, false},                                        // 176
    {"SHOW_PLINE", kOpcodeSHOW_PLINE, ShowPlineRecord::kSize, kShowPlineOptions, {}, false},  // 177
    {"AUTO_RUN", kOpcodeAUTO_RUN, 11, {}, {}, false},                                         // 178
    {"RUN", kOpcodeRUN, LeadingRecord::kSize, kLeadingNumberOptions, {}, false},              // 179
    {"DISPM", kOpcodeDISPM, 40, {}, {}, false},                                               // 180
    {"FILLMEM", kOpcodeFILLMEM, FillmemRecord::kSize, kFillmemOptions, {}, false},            // 181
    {"PUT_FLD", kOpcodePUT_FLD, LeadingRecord::kSize, kLeadingFieldOptions, {}, false},       // 182
    {"MEM_PTR", kOpcodeMEM_PTR, 35, {}, {}, false},                                           // 183
    {"MEM_SPC", kOpcodeMEM_SPC, 25, {}, {}, false},                                           // 184
    {"SAVES3", kOpcodeSAVES3, LeadingRecord::kSaves3Size, kLeadingNumberOptions, {}, false},  // 185
    {"REDSP3", kOpcodeREDSP3, LeadingRecord::kSaves3Size, kLeadingNumberOptions, {}, false},  // 186
    {"SSPCF", kOpcodeSSPCF, LeadingRecord::kSize, kLeadingNumberOptions, {}, false},          // 187
    {"SORT3", kOpcodeSORT3, Sort3Record::kSize, kSort3Options, {}, false},                    // 188
    {"WRAP3", kOpcodeWRAP3, LeadingRecord::kSize, kLeadingNumberOptions, {}, false},          // 189
    {"RDREC", kOpcodeRDREC, LeadingRecord::kSize, kLeadingErrLabelOptions, {}, false},        // 190
    {"WTREC", kOpcodeWTREC, LeadingRecord::kSize, kLeadingErrLabelOptions, {}, false},        // 191
    {"CLSO", kOpcodeCLSO, OnOffRecord::kSize, kLeadingNoOptions, kLeadingNoDefaults, false},  // 192
    {"OPNO", kOpcodeOPNO, OpnoRecord::kSize, kOpnoOptions, kOpnoDefaults, false},             // 193
    {"EQU_MID", kOpcodeEQU_MID, EquMidRecord::kSize, kEquMidOptions, {}, false},              // 194
    {"EQU_DAY", kOpcodeEQU_DAY, EquDateRecord::kSize, kEquDateOptions, {}, false},            // 195
    {"EQU_XMT", kOpcodeEQU_XMT, EquDateRecord::kSize, kEquDateOptions, {}, false},            // 196
    {"FORCE3", kOpcodeFORCE3, OnOffRecord::kSize, kLeadingNoOptions, kLeadingNoDefaults,
     false},                                                                                 // 197
    {"MOUSE", kOpcodeMOUSE, 31, {}, {}, false},                                              // 198
    {"PLAYWAV", kOpcodePLAYWAV, LeadingRecord::kSize, kLeadingTextOptions, {}, false},       // 199
    {"COMM", kOpcodeCOMM, 0, {}, {}, false},                                                 // 200
    {"JUST", kOpcodeJUST, FieldActionRecord::kSize, kJustOptions, {}, false},                // 201
    {"PORT", kOpcodePORT, 11, {}, {}, false},                                                // 202
    {"AUTONEW", kOpcodeAUTONEW, 0, {}, {}, false},                                           // 203
    {"WCOLOR", kOpcodeWCOLOR, WcolorRecord::kSize, kWcolorOptions, {}, false},               // 204
    {"BUTTON", kOpcodeBUTTON, ButtonRecord::kSize, kButtonOptions, kButtonDefaults, false},  // 205
    {"CAPTION", kOpcodeCAPTION, CaptionRecord::kSize, kCaptionOptions, kCaptionDefaults,
     false},  // 206
    {"LOAD_PICTURE",
     kOpcodeLOAD_PICTURE,
     LoadPictureRecord::kSize,
     kLoadPictureOptions,
     {},
     false},                                                                              // 207
    {"GRAY", kOpcodeGRAY, OnOffRecord::kSize, kOnOffOptions, kOnOffDefaults, false},      // 208
    {"ROW_COLOR", kOpcodeROW_COLOR, RowColorRecord::kSize, kRowColorOptions, {}, false},  // 209
    {"CLIK_SRCH_LIMIT", kOpcodeCLIK_SRCH_LIMIT, 0, {}, {}, false},                        // 210
    {"HOT_SPOT", kOpcodeHOT_SPOT, HotSpotRecord::kSize, kHotSpotOptions, kHotSpotDefaults,
     false},                                                                // 211
    {"WMENU", kOpcodeWMENU, WmenuRecord::kSize, kWmenuOptions, {}, false},  // 212
    {"WHELP", kOpcodeWHELP, WhelpRecord::kSize, kWhelpOptions, {}, false},  // 213
    {"PRINT_REPORT", kOpcodePRINT_REPORT, PrintReportRecord::kSize, kPrintReportOptions,
     kPrintReportDefaults, false},                             // 214
    {"REFRESHFORM", kOpcodeREFRESHFORM, 0, {}, {}, false},     // 215
    {"INIT_REGION*", kOpcodeINIT_REGION, 5, {}, {}, false},    // 216
    {"MARK_REGION*", kOpcodeMARK_REGION, 10, {}, {}, false},   // 217
    {"NO_PRINT_FLD*", kOpcodeNO_PRINT_FLD, 5, {}, {}, false},  // 218
    {"SETUP_REPORT_BUFF",
     kOpcodeSETUP_REPORT_BUFF,
     SetupReportBuffRecord::kSize,
     kSetupReportBuffOptions,
     {},
     false},  // 219
    {"OUTPUT_REPORT_DATA",
     kOpcodeOUTPUT_REPORT_DATA,
     ReportDataRecord::kOutputSize,
     kOutputReportDataOptions,
     {},
     false},  // 220
    {"UPDATE_REPORT_DATA",
     kOpcodeUPDATE_REPORT_DATA,
     ReportDataRecord::kUpdateSize,
     kUpdateReportDataOptions,
     {},
     false},  // 221
    {"PRINT_PROGRESS", kOpcodePRINT_PROGRESS, PrintProgressRecord::kSize, kPrintProgressOptions,
     kPrintProgressDefaults, false},                                                          // 222
    {"WMOUNT", kOpcodeWMOUNT, 5, {}, {}, false},                                              // 223
    {"SET_FOCUS", kOpcodeSET_FOCUS, LeadingRecord::kSize, kLeadingNameOptions, {}, false},    // 224
    {"SET_OBJECT", kOpcodeSET_OBJECT, SetObjectRecord::kSize, kSetObjectOptions, {}, false},  // 225
    {"COMBO_ITEM", kOpcodeCOMBO_ITEM, ComboItemRecord::kSize, kComboItemOptions, {}, false},  // 226
    {"NAVIGATOR", kOpcodeNAVIGATOR, NavigatorRecord::kSize, kNavigatorOptions, kNavigatorDefaults,
     false},                                                                                 // 227
    {"WLISTF", kOpcodeWLISTF, WlistfRecord::kSize, kWlistfOptions, kWlistfDefaults, false},  // 228
    {"WLISTM", kOpcodeWLISTM, WlistmRecord::kSize, kWlistmOptions, kWlistmDefaults, false},  // 229
    {"DISABLE_ALL", kOpcodeDISABLE_ALL, ExceptRecord::kSize, kExceptOptions, {}, false},     // 230
    {"ENABLE_ALL", kOpcodeENABLE_ALL, ExceptRecord::kSize, kExceptOptions, {}, false},       // 231
    {"LOAD_FORM", kOpcodeLOAD_FORM, LoadFormRecord::kSize, kLoadFormOptions, kLoadFormDefaults,
     false},  // 232
    {"RELEASE_FORM",
     kOpcodeRELEASE_FORM,
     ReleaseFormRecord::kSize,
     kReleaseFormOptions,
     {},
     false},  // 233
    {"ACTIVATE_FORM", kOpcodeACTIVATE_FORM, ActivateFormRecord::kSize, kActivateFormOptions,
     kActivateFormDefaults, false},                                                       // 234
    {"DATA_GRID", kOpcodeDATA_GRID, DataGridRecord::kSize, kDataGridOptions, {}, false},  // 235
    {"PICTURE", kOpcodePICTURE, PictureRecord::kSize, kPictureOptions, kPictureDefaults,
     false},  // 236
    {"SETCBACTIVE",
     kOpcodeSETCBACTIVE,
     LeadingRecord::kSize,
     kLeadingTextOptions,
     {},
     false},                                                                              // 237
    {"SAVE_FORM", kOpcodeSAVE_FORM, SaveFormRecord::kSize, kSaveFormOptions, {}, false},  // 238
    {"INHERITED", kOpcodeINHERITED, LeadingRecord::kSize, kLabelNameOptions, {}, false},  // 239
    {"SET_ALL_OBJECTS",
     kOpcodeSET_ALL_OBJECTS,
     SetAllObjectsRecord::kSize,
     kSetAllObjectsOptions,
     {},
     false},  // 240
    {"CHECK_SPELLING", kOpcodeCHECK_SPELLING, CheckSpellingRecord::kSize, kCheckSpellingOptions,
     kCheckSpellingDefaults, false},  // 241
    {"EDIT_RTM",
     kOpcodeEDIT_RTM,
     LeadingRecord::kWideSize,
     kLeadingNumberOptions,
     {},
     false},                                                                            // 242
    {"WAIT", kOpcodeWAIT, LeadingRecord::kWideSize, kLeadingNumberOptions, {}, false},  // 243
    {"RANDOMIZE",
     kOpcodeRANDOMIZE,
     LeadingRecord::kWideSize,
     kLeadingNumberOptions,
     {},
     false},                                                                        // 244
    {"WTREE", kOpcodeWTREE, TreeRecord::kSize, kWtreeOptions, {}, false},           // 245
    {"LISTVIEW", kOpcodeLISTVIEW, TreeRecord::kSize, kListviewOptions, {}, false},  // 246
    // Internal records: the compiler emits the control structures through these.
    {"ABSJMP", kOpcodeELSE, JumpThroughRecord::kSize, {}, {}, false},      // 247
    {"ABSDJMP", kOpcodeJUMP, JumpRecord::kSize, {}, {}, false},            // 248
    {"ON", kOpcodeON, 0, {}, {}, true},                                    // 249
    {"IF", kOpcodeIF, IfRecord::kSize, {}, {}, true},                      // 250
    {"ELSE", kOpcodeELSE, JumpThroughRecord::kSize, {}, {}, true},         // 251
    {"=", kOpcodeASSIGN, AssignRecord::kSize, kAssignOptions, {}, false},  // 252
    {" ", kOpcodeSCANEND, 0, {}, {}, false},                               // 253: ends a SCAN loop
    {" ", kOpcodeSCANCONTINUE, 10, {}, {}, false},  // 254: continues a SCAN loop
};
// Checks the number of records, not their order. Positions matter just as much:
// CommandRecordNumber holds fixed indexes such as 3 for "=" and 247 for ABSJMP, so a record
// inserted in the middle, even if another is removed, would make the compiler emit the wrong
// statement. New records must not shift the existing ones.
static_assert(std::size(kCommands) == kCommandRecordCount);

}  // namespace

// Gives a view of the array and copies nothing. The array is a constant with static lifetime, so
// the span and the spans and texts inside its records stay valid for the whole run. The index is
// the record number, and the 8 internal records come last, from 247 on.
std::span<const CommandKeywordRecord> CommandKeywordTable()
{
    return kCommands;
}
// The view starts at index 0 while option numbers start at 1, so option 39 is element 38. Callers
// that search it themselves must stop at the first match to agree with Opt about "PRE".
std::span<const std::string_view> OptionKeywordList()
{
    return kOptionWords;
}
// Includes the unused slots as empty texts, so its size is 287 and not the number of usable
// functions. A search through it must not accept an empty name, or it would land on slot 180.
std::span<const std::string_view> FunctionNameList()
{
    return kFunctionNames;
}
// Element n - 1 names trap number n, the same number that is stored in the 0-ended trap lists of
// TRAP, PUSHT and POPT. The view stays valid for the whole run, as the array is constant.
std::span<const std::string_view> KeyTrapNameList()
{
    return kKeyTrapNames;
}

}  // namespace qel
