// The statement table as a whole: every option list must put each value where the statement's
// handler reads it, inside the record the compiler writes, without two values spoiling each
// other. A wrong entry compiles without complaint and gives a handler the wrong operand, so these
// checks are the only place such a slip shows.
#include "core/program/language_tables.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace qel {
namespace {

const CommandKeywordRecord& Named(std::string_view keyword)
{
    const int n = CommandRecordByKeyword(keyword);
    EXPECT_GE(n, 0) << keyword;
    return CommandRecord(n < 0 ? 0 : n);
}

// The byte ranges [from, to) that an option writes into the record.
std::vector<std::pair<int, int>> WrittenRanges(const OptionSpec& spec)
{
    std::vector<std::pair<int, int>> ranges{{spec.offset, spec.offset + StoredWidth(spec.kind)}};
    // A dictionary key's file goes to the option's place, the key itself to bytes 5..9.
    if (spec.kind == 17) ranges.emplace_back(5, 10);
    return ranges;
}

std::string Describe(const OptionSpec& spec)
{
    return (spec.option == 0 ? std::string("(leading)") : std::string(OptionWord(spec.option))) +
           " kind " + std::to_string(spec.kind) + " at " + std::to_string(spec.offset);
}

// Records that the compiler writes through CompileOptions, plus the two structure statements
// whose special paths hand their options to it as well.
bool CompiledThroughOptions(const CommandKeywordRecord& rec)
{
    return !rec.structure || rec.keyword == "SCAN" || rec.keyword == "MOUNT";
}

TEST(StatementTable, OptionsFitTheirRecordsAndNeverOverlapByAccident)
{
    for (int n = 0; n < kCommandRecordCount; ++n) {
        const CommandKeywordRecord& rec = CommandRecord(n);
        SCOPED_TRACE(std::string(rec.keyword) + " (record " + std::to_string(n) + ")");
        for (std::size_t i = 0; i < rec.options.size(); ++i) {
            const OptionSpec& a = rec.options[i];
            ASSERT_GT(StoredWidth(a.kind), 0) << Describe(a) << ": kind the compiler rejects";
            for (const auto& [from, to] : WrittenRanges(a)) {
                EXPECT_LE(to, rec.specSize) << Describe(a);
            }
            // Alternatives (ON/OFF, GET/SET, the action words of a grid) share a slot on
            // purpose and start at the same byte; any other overlap means one value spoils
            // another when both are given.
            for (std::size_t j = i + 1; j < rec.options.size(); ++j) {
                const OptionSpec& b = rec.options[j];
                if (a.offset == b.offset) continue;
                for (const auto& [af, at] : WrittenRanges(a)) {
                    for (const auto& [bf, bt] : WrittenRanges(b)) {
                        EXPECT_TRUE(at <= bf || bt <= af)
                            << Describe(a) << " overlaps " << Describe(b);
                    }
                }
            }
        }
    }
}

TEST(StatementTable, OptionWordsLettersAndDefaultsAreUsable)
{
    const std::set<uint16_t> actingDefaults{7, 8, 9, 23};
    for (int n = 0; n < kCommandRecordCount; ++n) {
        const CommandKeywordRecord& rec = CommandRecord(n);
        SCOPED_TRACE(std::string(rec.keyword) + " (record " + std::to_string(n) + ")");
        for (const OptionSpec& spec : rec.options) {
            if (spec.option != 0) {
                // The compiler finds an option by its word, so the number must be the one the
                // word looks up (PRE can only ever be 39).
                ASSERT_FALSE(OptionWord(spec.option).empty()) << spec.option;
                EXPECT_EQ(OptionNumber(OptionWord(spec.option)), spec.option) << Describe(spec);
            }
            if (spec.kind == 9 || spec.kind == 37) {
                EXPECT_FALSE(spec.text.empty()) << Describe(spec);
            }
            if (spec.kind == 23 || spec.kind == 36) {
                EXPECT_EQ(spec.text.size(), 1u) << Describe(spec);
            }
        }
        for (const TCDflt& dflt : rec.defaults) {
            EXPECT_TRUE(actingDefaults.count(dflt.kind)) << "default kind " << dflt.kind;
            EXPECT_LT(dflt.offset, rec.specSize);
            if (dflt.kind == 9 || dflt.kind == 23) {
                EXPECT_FALSE(dflt.text.empty()) << "default at " << dflt.offset;
            }
        }
        // A letter default must be one the option itself could have written there.
        for (const TCDflt& dflt : rec.defaults) {
            if (dflt.kind != 9) continue;
            for (const OptionSpec& spec : rec.options) {
                if (spec.offset == dflt.offset && (spec.kind == 9 || spec.kind == 37)) {
                    EXPECT_EQ(spec.text.find(dflt.text.front()), 0u) << Describe(spec);
                }
            }
        }
    }
}

// Every option list and default list belongs to a statement the compiler writes through them,
// and every statement that has operands has a list, except those the runtime accepts and then
// ignores: they keep no list, so that whatever an old program wrote after the keyword compiles.
TEST(StatementTable, WhichStatementsTakeOptions)
{
    const std::set<std::string_view> ignored{
        "PAINT", "COLOR", "LIST",         "FILTER",       "PRT_NUM",       "INT",
        "PEEK",  "POKE",  "AUTO_RUN",     "DISPM",        "MEM_PTR",       "MEM_SPC",
        "MOUSE", "PORT",  "INIT_REGION*", "MARK_REGION*", "NO_PRINT_FLD*", "WMOUNT"};
    for (const CommandKeywordRecord& rec : CommandKeywordTable().first(kNamedCommandCount)) {
        SCOPED_TRACE(std::string(rec.keyword));
        if (!CompiledThroughOptions(rec)) {
            EXPECT_TRUE(rec.options.empty());
        } else if (rec.specSize == 0 || ignored.count(rec.keyword)) {
            EXPECT_TRUE(rec.options.empty());
        } else {
            EXPECT_FALSE(rec.options.empty());
        }
        if (rec.options.empty()) {
            EXPECT_TRUE(rec.defaults.empty());
        }
    }
}

// The bytes each handler reads, as its description gives them. Each must be written by some
// option of the statement (or by a default, for the bytes no option word sets).
struct HandlerReads {
    std::string_view keyword;
    std::vector<int> offsets;
};

const HandlerReads kHandlerReads[] = {
    // Program control, traps and small statements.
    {"=", {0, 5}},
    {"->", {0, 5}},
    {"TRAP", {0, 5, 6}},
    {"XTRAP", {0, 1, 6}},
    {"POPS", {0}},
    {"PUSHT", {0}},
    {"POPT", {0}},
    {"PUSHF", {0}},
    {"POPF", {0}},
    {"CHAIN", {0, 11, 16, 17, 18, 19}},
    {"EXEC", {0, 5, 10}},
    {"RAP", {0, 5, 11}},
    {"CHAINR", {0}},
    {"PARAM", {0}},
    {"TRACE", {0, 1, 10}},
    {"SOUND", {15}},
    {"PLAYWAV", {0}},
    {"CURSOR", {11}},
    {"WRAP", {0, 5}},
    {"PRTALL", {0}},
    // Flow control and assignment.
    {"GOTO", {0}},
    {"GOTOL", {0}},
    {"GOSUB", {0}},
    {"GOSUBL", {0}},
    {"GETLBL", {0, 4}},
    {"RET", {0}},
    {"CO", {0, 5}},
    {"KBDUP", {0}},
    {"SORTA", {0, 5, 10, 15, 20}},
    {"INC", {0}},
    {"DEC", {0}},
    {"FILL", {0, 5, 10, 15}},
    {"UPDTA", {0, 5, 6, 11}},
    {"XFER", {0, 5, 10, 15, 20, 25}},
    {"MID", {0, 5, 10, 15, 20, 21}},
    {"INSERT", {0, 5}},
    {"DELC", {0, 5, 10, 15}},
    {"UP", {0, 5}},
    {"JUST", {0, 5}},
    {"TRIM", {0, 5}},
    {"ADD", {0, 5, 10, 15, 20, 30, 35, 40, 45, 50}},
    {"ALLOC", {0, 5, 10, 15, 20, 25}},
    {"REDEF", {0, 5, 10, 15, 20, 25, 30, 40, 45}},
    {"DEALOC", {0}},
    {"REMVA", {0}},
    {"DATE", {0, 5}},
    {"TIME", {0, 5}},
    // Older character-mode statements.
    {"WRAP3", {0}},
    {"SSPCF", {0}},
    {"PUT_FLD", {0}},
    {"SAVES3", {0}},
    {"REDSP3", {0}},
    {"SORT3", {0, 5, 10, 20}},
    {"OPNO", {0, 30, 36, 41}},
    {"CLSO", {0}},
    {"RDREC", {0}},
    {"WTREC", {0}},
    {"FILLMEM", {0, 5, 10, 15}},
    {"EQU_MID", {0, 5, 10, 15, 20}},
    {"EQU_DAY", {0, 5}},
    {"EQU_XMT", {0, 5}},
    {"FORCE3", {0}},
    {"RUN", {0}},
    // Data files.
    {"INIFLE", {0, 5, 6}},
    {"OPEN", {0, 5, 10, 11, 15, 20, 25, 30, 53}},
    {"OPENV", {0, 5, 10, 11, 15, 20, 25, 30, 31, 36, 41, 46, 47, 48, 53}},
    {"ROPEN", {0, 5, 10}},
    {"CLOSE", {0}},
    {"SAVE", {0, 5, 6, 7, 11, 15}},
    {"DEL", {0, 5, 6, 11}},
    {"DALL", {0, 5, 10, 15, 16, 21, 27, 32}},
    {"CLR", {0, 5}},
    {"FIND", {0, 5, 10, 15, 16, 20, 21, 22, 27, 32}},
    {"FINDV", {0, 5, 10, 15, 16, 20, 21, 22, 27, 32}},
    {"REL", {0, 5, 10, 15}},
    {"SRCH", {0, 5}},
    {"SETACT", {0, 5}},
    {"SETCBACTIVE", {0}},
    {"RCN", {0, 5, 10, 11}},
    {"RDA", {0, 5, 10, 15, 20, 25, 31, 36, 41, 46}},
    {"WRTA", {0, 5, 11, 16, 21, 26, 31, 32}},
    {"REPL", {0, 5, 10, 15, 20, 25, 31, 36, 41, 46, 51, 52}},
    {"TRANSX", {0, 1}},
    {"OWNER", {0, 5, 6, 11, 12}},
    {"READ", {0, 5, 10, 15, 20, 25}},
    {"WRITE", {0, 5, 10, 15, 20, 25}},
    {"DELF", {0}},
    {"RENF", {0, 5}},
    {"SCAN", {4, 9, 14, 19, 25, 30, 35, 36, 42}},
    {"CDPATH", {0}},
    {"EXPORT", {0, 5, 10, 15, 20, 25, 31, 36, 41, 46, 51, 52, 53, 58, 63, 68, 73}},
    {"IMPORT", {0, 5, 10, 31, 41, 46, 51, 52, 53}},
    // Character screen.
    {"MOUNT", {5, 6, 7}},
    {"SAVES", {0}},
    {"REDSP", {0, 5}},
    {"FORMAT", {0, 5, 10, 11, 12, 13, 19}},
    {"WINDOW", {0, 5, 10, 15, 20, 25, 30, 35, 40, 45, 69, 74, 79}},
    {"WINDEF", {0, 5, 10, 15, 20, 25, 30, 35, 40, 45, 60, 69, 74, 79}},
    {"WINACT", {0}},
    {"FORCE", {0}},
    {"CLRLNE", {0, 5, 10, 21}},
    {"SCRN", {0}},
    {"WCOLOR", {0, 5}},
    {"ROW_COLOR", {0, 5, 10, 15}},
    {"CAPTION", {0, 5}},
    {"GRAY", {0}},
    {"SCRCHR", {0, 5, 10, 15, 20, 21}},
    {"PMSG", {0, 5, 10, 15, 16, 17, 22, 28}},
    {"DISPF", {0, 5, 10, 15, 20, 25, 30}},
    {"SAY", {0, 5, 10}},
    {"ENTER", {0, 5, 10, 15, 20, 21, 25, 29, 34, 35, 36, 42, 47, 54, 59, 84, 85, 90, 91}},
    {"LISTF", {0,  15, 20, 21, 22, 27, 32,  37,  42,  47,  52,  57,  58,  63,  69, 74,
               79, 80, 85, 90, 91, 96, 101, 106, 107, 112, 113, 114, 115, 120, 125}},
    {"LISTM", {0,  5,  10, 15, 20, 21,  22,  27,  57,  58,  63,  64,  69,  74, 79,
               80, 85, 90, 91, 96, 101, 106, 107, 112, 113, 114, 115, 120, 125}},
    {"NMENU",
     {0, 5, 10, 20, 25, 35, 40, 45, 50, 55, 60, 66, 82, 86, 90, 100, 102, 107, 123, 124, 129, 134}},
    {"MENU", {0, 5, 10, 15, 25, 55, 60, 65, 70, 75, 80, 84}},
    {"WMENU", {0, 5, 10}},
    {"WHELP", {0, 5, 10}},
    {"SETLINE", {0, 5}},
    {"ASK", {0, 5, 10, 15, 20, 25}},
    {"MSG", {0, 5, 6, 10, 15}},
    {"ERR", {0, 5}},
    {"SCROLL", {0, 5, 10, 15, 20, 25}},
    {"BUTTON", {0, 5, 10, 15, 25, 35, 40, 41, 46, 51, 52, 53}},
    {"PICTURE", {0, 5, 10, 15, 20, 25, 30, 35, 37, 38, 39}},
    {"HOT_SPOT", {0, 5, 10, 15, 20, 25, 30}},
    {"CLOCK", {0, 1, 6, 11}},
    {"LOAD_PICTURE", {0, 5, 10}},
    // Printing and reports.
    {"PBLNK", {0, 5}},
    {"PBOX", {0, 5, 10, 15, 20, 21, 22, 27, 32}},
    {"PFMT", {0, 5, 10, 11, 12, 17, 18, 23, 24}},
    {"PON", {0, 5}},
    {"PVERT", {0, 5}},
    {"PCHR", {0, 1, 6}},
    {"PSET", {0, 5, 10, 15, 20, 25, 30}},
    {"LD_PDRV", {0}},
    {"SHOW_PLINE", {0, 5}},
    {"PRINT_PROGRESS", {0, 5, 10, 15, 20}},
    {"SETUP_REPORT_BUFF", {0, 5, 10}},
    {"OUTPUT_REPORT_DATA", {0}},
    {"UPDATE_REPORT_DATA", {0, 5}},
    {"PRINT_REPORT", {0, 5, 10, 15, 20}},
    // Designed forms.
    {"SET_OBJECT", {0, 5, 10, 15}},
    {"SET_ALL_OBJECTS", {0, 5, 10, 15}},
    {"DISABLE_ALL", {0}},
    {"ENABLE_ALL", {0}},
    {"SET_FOCUS", {0}},
    {"LOAD_FORM", {0, 5}},
    {"SAVE_FORM", {0, 5}},
    {"RELEASE_FORM", {0, 5}},
    {"ACTIVATE_FORM", {0, 5}},
    {"INHERITED", {0}},
    {"POSTMSG", {0, 5}},
    {"WTREE", {0, 5, 10, 15, 17, 23, 29}},
    {"LISTVIEW", {0, 5, 10, 15, 17, 23, 29, 35}},
    {"CHECK_SPELLING", {1, 5, 10, 15}},
    {"EDIT_RTM", {0}},
    {"WAIT", {0}},
    {"RANDOMIZE", {0}},
    {"NAVIGATOR", {0, 5, 10, 15}},
    {"WLISTF", {0, 5, 15, 20, 25, 30, 35, 42, 43, 44, 50, 55, 56, 57}},
    {"WLISTM", {0, 5, 15, 20, 25, 30, 35, 42, 47, 48, 49, 55, 60, 61, 62, 67}},
    {"DATA_GRID", {0, 5, 10, 15, 20, 21, 26, 31}},
    {"COMBO_ITEM", {0, 5, 10, 11}},
};

bool Written(const CommandKeywordRecord& rec, int offset)
{
    for (const OptionSpec& spec : rec.options) {
        for (const auto& [from, to] : WrittenRanges(spec)) {
            if (offset >= from && offset < to) return true;
        }
    }
    for (const TCDflt& dflt : rec.defaults) {
        if (dflt.offset == offset) return true;
    }
    return false;
}

TEST(StatementTable, EveryOperandAHandlerReadsIsWritten)
{
    std::set<std::string_view> listed;
    for (const HandlerReads& reads : kHandlerReads) {
        SCOPED_TRACE(std::string(reads.keyword));
        EXPECT_TRUE(listed.insert(reads.keyword).second) << "listed twice";
        const CommandKeywordRecord& rec = Named(reads.keyword);
        for (int offset : reads.offsets) {
            EXPECT_LT(offset, rec.specSize) << "read at " << offset;
            EXPECT_TRUE(Written(rec, offset)) << "nothing writes byte " << offset;
        }
    }
    // The other way round: a statement with an option list whose handler reads nothing would
    // mean a list entered against the wrong keyword.
    for (const CommandKeywordRecord& rec : CommandKeywordTable().first(kNamedCommandCount)) {
        if (rec.options.empty()) continue;
        // These keep the operands that stored programs carry, but their handlers ignore them
        // (? shares PMSG's list).
        const bool readsNothing = rec.keyword == "QUIT" || rec.keyword == "REWRAP" ||
                                  rec.keyword == "UPAR" || rec.keyword == "PTOF" ||
                                  rec.keyword == "?";
        EXPECT_TRUE(listed.count(rec.keyword) || readsNothing) << rec.keyword;
    }
}

// Values that the compiler only gets from the table: fixed letters, defaults and the records
// whose size had to grow so that an option's value is not cut off.
TEST(StatementTable, LettersAndDefaultsThatHandlersDependOn)
{
    auto spec = [](std::string_view keyword, std::string_view word) -> const OptionSpec* {
        const int number = word.empty() ? 0 : OptionNumber(word);
        for (const OptionSpec& s : Named(keyword).options) {
            if (s.option == number) return &s;
        }
        return nullptr;
    };
    auto dflt = [](std::string_view keyword, uint16_t offset) -> const TCDflt* {
        for (const TCDflt& d : Named(keyword).defaults) {
            if (d.offset == offset) return &d;
        }
        return nullptr;
    };

    struct Letter {
        std::string_view keyword, word;
        uint16_t kind, offset;
        std::string_view text;
    };
    const Letter letters[] = {
        {"DATA_GRID", "LOCK", 23, 20, "0"},
        {"DATA_GRID", "MOVEON", 23, 20, "Z"},
        {"DATA_GRID", "CLR", 23, 20, "C"},
        {"WLISTF", "REFRESHRECORD", 23, 42, "U"},
        {"WLISTF", "UPDATECURRENT", 23, 43, "U"},
        {"WLISTM", "REDISPLAYACTIVE", 23, 48, "A"},
        {"WTREE", "MOVECOLUMN", 23, 15, "R"},
        {"COMBO_ITEM", "TEXT", 36, 10, "T"},
        {"FINDV", "", 37, 15, "MGFLNPRES"},
        {"OPENV", "TYPE", 9, 30, "TXDFBC"},
        {"SORTA", "DSC", 23, 20, "D"},
        {"PMSG", "PTW", 9, 22, "DSP"},
    };
    for (const Letter& l : letters) {
        const OptionSpec* s = spec(l.keyword, l.word);
        ASSERT_NE(s, nullptr) << l.keyword << " " << l.word;
        EXPECT_EQ(s->kind, l.kind) << l.keyword << " " << l.word;
        EXPECT_EQ(s->offset, l.offset) << l.keyword << " " << l.word;
        EXPECT_EQ(s->text, l.text) << l.keyword << " " << l.word;
    }

    struct Default {
        std::string_view keyword;
        uint16_t offset, kind;
        std::string_view text;
    };
    const Default defaults[] = {
        {"MENU", 35, 23, "S"},  {"MENU", 30, 23, "L"},  {"CLR", 5, 9, "BR"},
        {"OPEN", 30, 9, "T"},   {"OPEN", 53, 8, ""},    {"NAVIGATOR", 15, 7, ""},
        {"SAVE", 5, 7, ""},     {"SAVE", 6, 7, ""},     {"CLOCK", 0, 7, ""},
        {"EXPORT", 25, 9, "A"}, {"SCROLL", 25, 9, "U"}, {"CLSO", 0, 8, ""},
    };
    for (const Default& d : defaults) {
        const TCDflt* found = dflt(d.keyword, d.offset);
        ASSERT_NE(found, nullptr) << d.keyword << " at " << d.offset;
        EXPECT_EQ(found->kind, d.kind) << d.keyword << " at " << d.offset;
        EXPECT_EQ(found->text, d.text) << d.keyword << " at " << d.offset;
    }

    // Records longer than the sizes once given, so that their last option is not cut off.
    const std::pair<std::string_view, uint16_t> sizes[] = {
        {"SCRCHR", 26}, {"NAVIGATOR", 16}, {"WLISTF", 58}, {"WLISTM", 68}, {"EXPORT", 78}};
    for (const auto& [keyword, size] : sizes) EXPECT_EQ(Named(keyword).specSize, size) << keyword;
}

}  // namespace
}  // namespace qel
