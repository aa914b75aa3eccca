// Lookups over the language tables. The tables are small and looked up while compiling, not
// while running, so a straight search in table order is enough, and it keeps the first-entry-
// wins rule that shared opcodes and the doubled option word depend on.
#include "core/program/language_tables.h"

#include <cassert>

namespace qel {

namespace {

constexpr char AsciiUpper(char c)
{
    return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}

// Table names are upper case, so this equals comparing the upper-cased name exactly.
bool SameName(std::string_view tableName, std::string_view name)
{
    if (tableName.size() != name.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (tableName[i] != AsciiUpper(name[i])) return false;
    }
    return true;
}

// 1-based number of the first non-empty entry named `name`, or 0. An empty name never matches,
// so unused function slots cannot be found.
int NumberInList(std::span<const std::string_view> list, std::string_view name)
{
    if (name.empty()) return 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (SameName(list[i], name)) return static_cast<int>(i) + 1;
    }
    return 0;
}

std::string_view EntryOfList(std::span<const std::string_view> list, int n)
{
    if (n < 1 || n > static_cast<int>(list.size())) return {};
    return list[static_cast<std::size_t>(n - 1)];
}

}  // namespace

const CommandKeywordRecord& CommandRecord(int n)
{
    const auto table = CommandKeywordTable();
    assert(n >= 0 && n < kCommandRecordCount);
    if (n < 0 || n >= kCommandRecordCount) n = 0;
    return table[static_cast<std::size_t>(n)];
}

int CommandRecordByKeyword(std::string_view keyword)
{
    const auto named = CommandKeywordTable().first(kNamedCommandCount);
    for (std::size_t i = 0; i < named.size(); ++i) {
        if (SameName(named[i].keyword, keyword)) return static_cast<int>(i);
    }
    return -1;
}

int CommandRecordByOpcode(uint16_t opcode)
{
    const auto named = CommandKeywordTable().first(kNamedCommandCount);
    for (std::size_t i = 0; i < named.size(); ++i) {
        if (named[i].opcode == opcode) return static_cast<int>(i);
    }
    return -1;
}

std::string_view OptionWord(int n)
{
    return EntryOfList(OptionKeywordList(), n);
}
std::string_view FunctionName(int slot)
{
    return EntryOfList(FunctionNameList(), slot);
}
std::string_view KeyTrapName(int trapNumber)
{
    return EntryOfList(KeyTrapNameList(), trapNumber);
}

int OptionNumber(std::string_view word)
{
    return NumberInList(OptionKeywordList(), word);
}
int FunctionSlot(std::string_view name)
{
    return NumberInList(FunctionNameList(), name);
}
int KeyTrapNumber(std::string_view name)
{
    return NumberInList(KeyTrapNameList(), name);
}

}  // namespace qel
