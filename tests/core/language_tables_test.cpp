// The language tables: sizes and numbering that compiled programs depend on, the layout rules
// every statement record must keep, and the lookups by name and opcode.
#include "core/program/language_tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>

#include "core/program/operand.h"

namespace qel {
namespace {

const CommandKeywordRecord& Named(std::string_view keyword)
{
    const int n = CommandRecordByKeyword(keyword);
    EXPECT_GE(n, 0) << keyword;
    return CommandRecord(n < 0 ? 0 : n);
}

const OptionSpec* FindSpec(const CommandKeywordRecord& rec, std::string_view word)
{
    const int number = OptionNumber(word);
    for (const OptionSpec& spec : rec.options) {
        if (spec.option == number) return &spec;
    }
    return nullptr;
}

TEST(LanguageTables, SizesAndUnusedFunctionSlots)
{
    EXPECT_EQ(CommandKeywordTable().size(), 255u);
    EXPECT_EQ(OptionKeywordList().size(), 320u);
    EXPECT_EQ(FunctionNameList().size(), 287u);
    EXPECT_EQ(KeyTrapNameList().size(), 129u);

    const std::set<int> unused{180, 202, 204, 205, 208, 259};
    for (int slot = 1; slot <= kFunctionSlotCount; ++slot) {
        EXPECT_EQ(FunctionName(slot).empty(), unused.count(slot) == 1) << slot;
    }
}

// Names are found by comparing upper-cased text, so a lower-case or doubled name would be
// unreachable or shadow another entry.
TEST(LanguageTables, NamesAreUpperCaseAndUniqueExceptTheDoubledPRE)
{
    auto checkList = [](std::span<const std::string_view> list, std::set<std::string> allowed) {
        std::map<std::string, int> seen;
        for (std::string_view name : list) {
            if (name.empty()) continue;
            EXPECT_EQ(std::count_if(name.begin(), name.end(),
                                    [](char c) { return c >= 'a' && c <= 'z'; }),
                      0)
                << name;
            ++seen[std::string(name)];
        }
        for (const auto& [name, count] : seen) {
            if (!allowed.count(name)) {
                EXPECT_EQ(count, 1) << name;
            }
        }
    };
    checkList(OptionKeywordList(), {"PRE"});
    checkList(FunctionNameList(), {});
    checkList(KeyTrapNameList(), {});

    std::set<std::string_view> keywords;
    for (const auto& rec : CommandKeywordTable().first(kNamedCommandCount)) {
        EXPECT_TRUE(keywords.insert(rec.keyword).second) << "duplicate keyword " << rec.keyword;
        EXPECT_FALSE(rec.keyword.empty());
        EXPECT_LE(rec.keyword.size(), 21u) << rec.keyword;
        EXPECT_EQ(std::count_if(rec.keyword.begin(), rec.keyword.end(),
                                [](char c) { return c >= 'a' && c <= 'z'; }),
                  0)
            << rec.keyword;
    }
}

TEST(LanguageTables, OpcodesOfTheNamedStatements)
{
    std::map<int, std::vector<std::string_view>> byOpcode;
    for (const auto& rec : CommandKeywordTable().first(kNamedCommandCount)) {
        byOpcode[rec.opcode].push_back(rec.keyword);
        // Statements that emit nothing themselves are always compiled by their own rules.
        if (rec.opcode >= 500) {
            EXPECT_TRUE(rec.structure) << rec.keyword;
        }
        // The operand bytes and 4 bytes of line information share a 255-byte buffer.
        EXPECT_LE(rec.specSize + 4, 255) << rec.keyword;
    }
    // Only the comment forms and the two names of the print statement share an opcode.
    for (const auto& [opcode, keywords] : byOpcode) {
        if (opcode == 0) {
            EXPECT_EQ(keywords, (std::vector<std::string_view>{"*", ";", "NOP"}));
        } else if (opcode == 1) {
            EXPECT_EQ(keywords, (std::vector<std::string_view>{"PMSG", "?"}));
        } else {
            EXPECT_EQ(keywords.size(), 1u) << "opcode " << opcode;
        }
    }
    // Handler slots with no statement of their own: the user-command call, two slots without
    // a statement, and the two SCAN records.
    std::vector<int> missing;
    for (int opcode = 0; opcode <= 232; ++opcode) {
        if (!byOpcode.count(opcode)) missing.push_back(opcode);
    }
    EXPECT_EQ(missing, (std::vector<int>{75, 105, 114, 138, 185}));
}

// The rules a handler relies on when it reads an operand at a record's offset.
TEST(LanguageTables, EveryOptionListFitsItsRecord)
{
    for (int n = 0; n < kCommandRecordCount; ++n) {
        const CommandKeywordRecord& rec = CommandRecord(n);
        SCOPED_TRACE(std::string(rec.keyword) + " (record " + std::to_string(n) + ")");
        std::set<int> numbers;
        for (std::size_t i = 0; i < rec.options.size(); ++i) {
            const OptionSpec& spec = rec.options[i];
            EXPECT_NE(spec.kind, 0);
            EXPECT_LE(spec.option, kOptionWordCount);
            if (spec.option == 0) {
                EXPECT_EQ(i, 0u) << "leading value not first";
            }
            EXPECT_TRUE(numbers.insert(spec.option).second) << "option " << spec.option << " twice";
            EXPECT_LE(spec.offset + std::max(StoredWidth(spec.kind), 1), rec.specSize)
                << OptionWord(spec.option) << " at " << spec.offset;
            const bool needsText = spec.kind == 9 || spec.kind == 23 || spec.kind == 36 ||
                                   spec.kind == 37;
            EXPECT_EQ(!spec.text.empty(), needsText) << OptionWord(spec.option);
        }
        if (rec.options.empty()) {
            EXPECT_TRUE(rec.defaults.empty());
        }
        for (const TCDflt& dflt : rec.defaults) {
            EXPECT_LT(dflt.offset, rec.specSize);
            if (dflt.kind == 9 || dflt.kind == 23) {
                EXPECT_FALSE(dflt.text.empty());
            }
        }
    }
}

// A record's layout gives each value its own bytes. Two options may write the same value
// (alternatives such as VLD and VALID, or ON and OFF) only by starting at the same offset;
// one whose bytes run into another's value is a layout the handler cannot read back. A
// default fills a value an option writes, or a byte of its own.
TEST(LanguageTables, OptionsAndDefaultsKeepToTheirLayout)
{
    const auto width = [](const OptionSpec& s) {
        // A FIND file names its dictionary key in the five bytes after it.
        return s.kind == 17 ? 2 * static_cast<int>(kOperandSize) : std::max(StoredWidth(s.kind), 1);
    };
    for (int n = 0; n < kCommandRecordCount; ++n) {
        const CommandKeywordRecord& rec = CommandRecord(n);
        SCOPED_TRACE(std::string(rec.keyword) + " (record " + std::to_string(n) + ")");
        for (const OptionSpec& a : rec.options) {
            for (const OptionSpec& b : rec.options) {
                if (&a == &b || a.offset == b.offset) continue;
                const bool overlap =
                    a.offset < b.offset + width(b) && b.offset < a.offset + width(a);
                EXPECT_FALSE(overlap) << OptionWord(a.option) << " at " << a.offset << " runs into "
                                      << OptionWord(b.option) << " at " << b.offset;
            }
        }
        for (const TCDflt& d : rec.defaults) {
            const bool fillsOption =
                std::any_of(rec.options.begin(), rec.options.end(),
                            [&](const OptionSpec& s) { return s.offset == d.offset; });
            const bool insideOption =
                std::any_of(rec.options.begin(), rec.options.end(), [&](const OptionSpec& s) {
                    return s.offset < d.offset && d.offset < s.offset + width(s);
                });
            EXPECT_TRUE(fillsOption || !insideOption) << "default at " << d.offset;
        }
    }
}

TEST(LanguageTables, RecordsByNumber)
{
    struct Case {
        int record;
        std::string_view keyword;
        uint16_t opcode;
        uint16_t specSize;
        bool structure;
    };
    const Case cases[] = {
        {0, "*", 0, 0, false},
        {1, ";", 0, 0, false},
        {2, "NOP", 0, 0, false},
        {3, "=", 15, 10, false},
        {4, "->", 18, 10, false},
        {5, "{", 192, 4, true},
        {18, "ENTER", 33, 97, false},
        {26, "MOUNT", 28, 17, true},
        {25, "NMENU", 27, 139, false},
        {141, "SCAN", 137, 43, true},
        {216, "INIT_REGION*", 201, 5, false},
        {246, "LISTVIEW", 232, 67, false},
        {247, "ABSJMP", 66, 4, false},
        {248, "ABSDJMP", 69, 4, false},
        {249, "ON", 30, 0, true},
        {250, "IF", 59, 20, true},
        {251, "ELSE", 66, 4, true},
        {252, "=", 15, 10, false},
        {253, " ", 185, 0, false},
        {254, " ", 138, 10, false},
    };
    for (const Case& c : cases) {
        const CommandKeywordRecord& rec = CommandRecord(c.record);
        EXPECT_EQ(rec.keyword, c.keyword) << c.record;
        EXPECT_EQ(rec.opcode, c.opcode) << c.record;
        EXPECT_EQ(rec.specSize, c.specSize) << c.record;
        EXPECT_EQ(rec.structure, c.structure) << c.record;
    }
}

TEST(LanguageTables, KeywordAndOpcodeLookups)
{
    EXPECT_EQ(CommandRecordByKeyword("CLRSCR"), 7);
    EXPECT_EQ(CommandRecordByKeyword("clrScr"), 7);
    EXPECT_EQ(CommandRecordByKeyword("INIT_REGION"), -1);
    EXPECT_EQ(CommandRecordByKeyword("ABSJMP"), -1);  // internal records are not statements
    EXPECT_EQ(CommandRecordByKeyword(" "), -1);
    EXPECT_EQ(CommandRecordByKeyword(""), -1);

    EXPECT_EQ(CommandRecordByOpcode(0), 0);
    EXPECT_EQ(CommandRecordByOpcode(1), CommandRecordByKeyword("PMSG"));
    EXPECT_EQ(CommandRecordByOpcode(66), CommandRecordByKeyword("ELSE"));
    EXPECT_EQ(CommandRecordByOpcode(232), 246);
    EXPECT_EQ(CommandRecordByOpcode(138), -1);  // only the internal SCAN record has it
    EXPECT_EQ(CommandRecordByOpcode(75), -1);
}

TEST(LanguageTables, PmsgAndQuestionMarkAreOneStatement)
{
    const CommandKeywordRecord& pmsg = Named("PMSG");
    const CommandKeywordRecord& question = Named("?");
    EXPECT_EQ(pmsg.opcode, 1);
    EXPECT_EQ(question.opcode, 1);
    EXPECT_EQ(pmsg.specSize, question.specSize);
    EXPECT_EQ(pmsg.options.data(), question.options.data());
    EXPECT_EQ(pmsg.options.size(), question.options.size());
    EXPECT_EQ(pmsg.defaults.data(), question.defaults.data());
    EXPECT_EQ(Named("*").opcode, 0);
    EXPECT_EQ(Named(";").opcode, 0);
}

TEST(LanguageTables, TrapOptionsStoreTheirLetters)
{
    const CommandKeywordRecord& trap = Named("TRAP");
    ASSERT_FALSE(trap.options.empty());
    EXPECT_EQ(trap.options[0].option, 0);
    EXPECT_EQ(trap.options[0].kind, 15);  // the key-trap name list

    struct Case {
        std::string_view word;
        uint16_t kind;
        std::string_view text;
    };
    for (const Case& c : {Case{"RET_TRUE", 23, "T"}, Case{"RET_FALSE", 23, "F"},
                          Case{"GOTO", 30, ""}, Case{"IGNR", 30, ""}}) {
        const OptionSpec* spec = FindSpec(trap, c.word);
        ASSERT_NE(spec, nullptr) << c.word;
        EXPECT_EQ(spec->kind, c.kind) << c.word;
        EXPECT_EQ(spec->offset, 5) << c.word;
        EXPECT_EQ(spec->text, c.text) << c.word;
    }
    ASSERT_EQ(trap.defaults.size(), 1u);
    EXPECT_EQ(trap.defaults[0].kind, 9);
    EXPECT_EQ(trap.defaults[0].text, "DSGI");
}

TEST(LanguageTables, OptionListSpotChecks)
{
    // ENTER: the leading field first although AT lies before it; PRE is option 39 by name.
    const CommandKeywordRecord& enter = Named("ENTER");
    ASSERT_EQ(enter.options.size(), 25u);
    EXPECT_EQ(enter.options[0].option, 0);
    EXPECT_EQ(enter.options[0].offset, 10);
    EXPECT_EQ(FindSpec(enter, "PRE")->offset, 42);
    EXPECT_EQ(FindSpec(enter, "VALID")->offset, FindSpec(enter, "VLD")->offset);
    EXPECT_EQ(FindSpec(enter, "MB_LINK")->offset, 92);
    EXPECT_EQ(enter.defaults.size(), 8u);

    const CommandKeywordRecord& find = Named("FIND");
    EXPECT_EQ(find.options[0].text, "MGFLNPRES");
    EXPECT_EQ(FindSpec(find, "NOCLR")->offset, 32);

    // SCRCHR's TEXT_COLOR operand must lie inside the record the compiler writes.
    const CommandKeywordRecord& scrchr = Named("SCRCHR");
    EXPECT_EQ(FindSpec(scrchr, "TEXT_COLOR")->offset, 21);
    EXPECT_EQ(scrchr.specSize, 26);

    // Statements sharing an operand layout.
    EXPECT_EQ(Named("PUSHT").options.data(), Named("POPT").options.data());
    EXPECT_EQ(Named("PUSHF").options[0].kind, 12);
    EXPECT_EQ(Named("TRACE").options[2].text, "X");
    EXPECT_EQ(CommandRecord(kRecordInternalAssign).options.data(),
              CommandRecord(kRecordAssign).options.data());
    EXPECT_TRUE(Named("CLRSCR").options.empty());
}

TEST(LanguageTables, NameLookups)
{
    struct Case {
        int (*lookup)(std::string_view);
        std::string_view name;
        int number;
    };
    const Case cases[] = {
        {KeyTrapNumber, "%", 129},
        {KeyTrapNumber, "ENTER_KEY", 128},
        {KeyTrapNumber, "enter_key", 128},
        {KeyTrapNumber, "F1", 1},
        {KeyTrapNumber, "CTL_A", 35},
        {KeyTrapNumber, "ALT_F10", 116},
        {KeyTrapNumber, "F11", 0},
        {KeyTrapNumber, "", 0},
        {OptionNumber, "AT", 1},
        {OptionNumber, "=", 52},
        {OptionNumber, "->", 53},
        {OptionNumber, "@", 54},
        {OptionNumber, "PRE", 39},
        {OptionNumber, "RET_TRUE", 294},
        {OptionNumber, "moveoff", 320},
        {OptionNumber, "NOPE", 0},
        {FunctionSlot, "NOP", 1},
        {FunctionSlot, "trim", 14},
        {FunctionSlot, "PRINTER_NAME", 179},
        {FunctionSlot, "DATE_TYPE", 181},
        {FunctionSlot, "COMPILE_SRC", 258},
        {FunctionSlot, "REC_LOCK", 260},
        {FunctionSlot, "LOCKEDUSER", 287},
        {FunctionSlot, "", 0},  // never an unused slot
        {FunctionSlot, "NOSUCH", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(c.lookup(c.name), c.number) << c.name;

    EXPECT_EQ(OptionWord(318), "PRE");
    EXPECT_EQ(OptionWord(0), "");
    EXPECT_EQ(OptionWord(321), "");
    EXPECT_EQ(KeyTrapName(129), "%");
    EXPECT_EQ(KeyTrapName(130), "");
    EXPECT_EQ(FunctionName(287), "LOCKEDUSER");
    EXPECT_EQ(FunctionName(288), "");
}

}  // namespace
}  // namespace qel
