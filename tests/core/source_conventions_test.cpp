// The conventions that give each opcode, statement layout and numbered error one name, checked
// on the sources themselves: a number written a second time in another file compiles and runs,
// and only goes wrong when one of the two copies moves.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/program/language_tables.h"

namespace qel {
namespace {

namespace fs = std::filesystem;

const fs::path& SourceRoot()
{
    static const fs::path root = fs::path(QEL_TESTS_DIR).parent_path();
    return root;
}

std::string ReadSource(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << path;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The product's sources: every top folder with its own build file, but the tests, whose
// hand-built programs spell their opcodes out as the stored format they check.
std::vector<fs::path> ProductSources()
{
    std::vector<fs::path> files;
    for (const fs::directory_entry& top : fs::directory_iterator(SourceRoot())) {
        const std::string name = top.path().filename().string();
        if (!top.is_directory() || name == "tests" || !fs::exists(top.path() / "CMakeLists.txt"))
            continue;
        for (const fs::directory_entry& e : fs::recursive_directory_iterator(top.path())) {
            const std::string ext = e.path().extension().string();
            if (e.is_regular_file() && (ext == ".cpp" || ext == ".h")) files.push_back(e.path());
        }
    }
    EXPECT_GT(files.size(), 100u);
    return files;
}

std::string Relative(const fs::path& path)
{
    return fs::relative(path, SourceRoot()).generic_string();
}

// Every `kOpcodeX = n` of opcodes.h.
std::map<std::string, int> OpcodeNames()
{
    const std::string text = ReadSource(SourceRoot() / "core/program/opcodes.h");
    static const std::regex name(R"(inline constexpr uint16_t (kOpcode\w+) = (\d+);)");
    std::map<std::string, int> names;
    for (std::sregex_iterator i(text.begin(), text.end(), name), end; i != end; ++i)
        names[(*i)[1]] = std::stoi((*i)[2]);
    return names;
}

// The keyword and the opcode expression of each row of the keyword table, in record order.
std::vector<std::pair<std::string, std::string>> KeywordRows()
{
    const std::string text = ReadSource(SourceRoot() / "core/program/language_tables_data.cpp");
    const std::size_t table = text.find("CommandKeywordRecord kCommands[]");
    EXPECT_NE(table, std::string::npos);
    static const std::regex row(R"re(\{"([^"]*)",\s*([^,]+),)re");
    std::vector<std::pair<std::string, std::string>> rows;
    for (std::sregex_iterator i(text.begin() + static_cast<std::ptrdiff_t>(table), text.end(), row),
         end;
         i != end; ++i)
        rows.emplace_back((*i)[1], (*i)[2]);
    return rows;
}

TEST(SourceConventions, EachOpcodeHasOneNameThatItsKeywordRowUses)
{
    const std::map<std::string, int> names = OpcodeNames();
    std::map<int, std::string> byNumber;
    for (const auto& [name, number] : names) {
        const auto [at, added] = byNumber.emplace(number, name);
        EXPECT_TRUE(added) << number << " is both " << at->second << " and " << name;
    }

    // The names that are not kOpcode and the keyword (opcodes.h says why).
    const std::map<std::string, std::string> apart = {
        {"*", "kOpcodeCOMMENT"}, {";", "kOpcodeCOMMENT"}, {"NOP", "kOpcodeCOMMENT"},
        {"=", "kOpcodeASSIGN"},  {"->", "kOpcodeARROW"},  {"{", "kOpcodeENDJUMP"},
        {"}", "kOpcodeBRACE"},   {"?", "kOpcodePMSG"},    {"ENDW", "kOpcodeJUMP"},
    };
    const auto rows = KeywordRows();
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(kCommandRecordCount));
    for (int n = 0; n < kCommandRecordCount; ++n) {
        const auto& [keyword, opcode] = rows[static_cast<std::size_t>(n)];
        SCOPED_TRACE("record " + std::to_string(n) + " " + keyword);
        ASSERT_TRUE(names.count(opcode)) << opcode << " is not an opcode's name";
        EXPECT_EQ(names.at(opcode), CommandRecord(n).opcode);
        if (n >= kNamedCommandCount) continue;
        std::string expected = "kOpcode" + keyword;
        if (expected.back() == '*') expected.pop_back();
        if (apart.count(keyword)) expected = apart.at(keyword);
        EXPECT_EQ(opcode, expected);
    }
}

// Whether `text` has `head` followed, after an identifier's rest and blanks, by `tail` and a
// digit: "table[" "]" for a slot by number, "kOpcode" "=" for an opcode defined again.
bool HasNumbered(const std::string& text, std::string_view head, char tail)
{
    for (std::size_t at = text.find(head); at != std::string::npos; at = text.find(head, at + 1)) {
        std::size_t i = at + head.size();
        if (tail == ']') {
            while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
            if (i > at + head.size() && i < text.size() && text[i] == ']') return true;
            continue;
        }
        while (i < text.size() &&
               (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '_'))
            ++i;
        while (i < text.size() && text[i] == ' ') ++i;
        if (i + 1 >= text.size() || text[i] != tail || text[i + 1] == '=') continue;
        ++i;
        while (i < text.size() && text[i] == ' ') ++i;
        if (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) return true;
    }
    return false;
}

TEST(SourceConventions, NoOpcodeIsWrittenAsANumberOutsideItsHeader)
{
    // An opcode held against a number: `opcode <= 232`, `record->opcode == 0`.
    static const std::regex compared(R"(\bopcode\w*\)?\s*(==|!=|<=|>=|<|>)\s*\d+)");
    for (const fs::path& file : ProductSources()) {
        const std::string path = Relative(file);
        if (path == "core/program/opcodes.h") continue;
        const std::string text = ReadSource(file);
        EXPECT_FALSE(HasNumbered(text, "table[", ']')) << path << " installs a handler by number";
        EXPECT_FALSE(HasNumbered(text, "kOpcode", '=')) << path << " defines an opcode";
        std::smatch m;
        EXPECT_FALSE(std::regex_search(text, m, compared)) << path << ": " << m.str();
    }
}

// The option rows and defaults of the language tables, and the sizes of the keyword rows
// that have options, name their offsets in a layout (`WindowRecord::kTitle`), so that the
// table and the handler that reads the record say each offset once.
TEST(SourceConventions, OptionRowsAndSizesAreLayoutNames)
{
    const std::string text = ReadSource(SourceRoot() / "core/program/language_tables_data.cpp");
    const std::size_t table = text.find("CommandKeywordRecord kCommands[]");
    ASSERT_NE(table, std::string::npos);
    const std::string lists = text.substr(0, table);
    const std::string rows = text.substr(table);

    static const std::regex named(R"(\w+Record::k\w+)");
    static const std::regex option(R"re(\{(kLeading|Opt\("[^"]+"\)),\s*\d+,\s*([^,}]+))re");
    static const std::regex defaults(R"(TCDflt (\w+)\[\] = \{([^;]*)\};)");
    static const std::regex dflt(R"(\{\d+,\s*([^,}]+))");
    int options = 0;
    for (std::sregex_iterator i(lists.begin(), lists.end(), option), end; i != end; ++i, ++options)
        EXPECT_TRUE(std::regex_match((*i)[2].str(), named)) << (*i)[0] << ": a bare offset";
    EXPECT_GT(options, 700);
    for (std::sregex_iterator i(lists.begin(), lists.end(), defaults), end; i != end; ++i) {
        const std::string body = (*i)[2];
        for (std::sregex_iterator d(body.begin(), body.end(), dflt); d != end; ++d)
            EXPECT_TRUE(std::regex_match((*d)[1].str(), named)) << (*i)[1] << ": " << (*d)[0];
    }

    static const std::regex row(R"re(\{"([^"]*)",\s*\w+,\s*([\w:]+),\s*(\{\}|\w+),)re");
    static const std::regex size(R"(\w+Record::k\w*Size)");
    for (std::sregex_iterator i(rows.begin(), rows.end(), row), end; i != end; ++i) {
        if ((*i)[3] == "{}") continue;  // compiled by its keyword alone: a reserved length
        EXPECT_TRUE(std::regex_match((*i)[2].str(), size)) << (*i)[1] << " " << (*i)[2];
    }
}

// The text of each option list and default list of the language tables, by the list's name.
std::map<std::string, std::string> TableLists(const std::string& lists)
{
    std::map<std::string, std::string> bodies;
    for (const std::string_view kind : {"constexpr OptionSpec ", "constexpr TCDflt "}) {
        for (std::size_t at = lists.find(kind); at != std::string::npos;
             at = lists.find(kind, at + 1)) {
            const std::size_t name = at + kind.size();
            const std::size_t bracket = lists.find('[', name);
            const std::size_t end = lists.find("};", bracket);
            if (bracket == std::string::npos || end == std::string::npos) break;
            bodies[lists.substr(name, bracket - name)] = lists.substr(bracket, end - bracket);
        }
    }
    return bodies;
}

// A keyword row, its option list and its defaults say one record: the size it reserves is
// the kSize of the record whose offsets its options and defaults write. A row that took its
// size from one layout and an offset from another would compile, and the handler would read
// the value where it is not.
TEST(SourceConventions, EachKeywordRowWritesOneLayout)
{
    const std::string text = ReadSource(SourceRoot() / "core/program/language_tables_data.cpp");
    const std::size_t table = text.find("CommandKeywordRecord kCommands[]");
    ASSERT_NE(table, std::string::npos);
    const std::map<std::string, std::string> lists = TableLists(text.substr(0, table));
    ASSERT_GT(lists.size(), 150u);
    const std::string rows = text.substr(table);

    static const std::regex row(
        R"re(\{"([^"]*)",\s*\w+,\s*([\w:]+),\s*(\{\}|\w+),\s*(\{\}|\w+),)re");
    static const std::regex record(R"((\w+Record)::k\w+)");
    int checked = 0;
    for (std::sregex_iterator i(rows.begin(), rows.end(), row), end; i != end; ++i) {
        const std::string keyword = (*i)[1];
        const std::string size = (*i)[2];
        std::smatch own;
        if (!std::regex_match(size, own, record)) continue;  // a reserved length, no options
        ++checked;
        for (const std::string& list : {(*i)[3].str(), (*i)[4].str()}) {
            if (list == "{}") continue;
            ASSERT_TRUE(lists.count(list)) << keyword << ": no list " << list;
            const std::string& body = lists.at(list);
            for (std::sregex_iterator r(body.begin(), body.end(), record); r != end; ++r)
                EXPECT_EQ((*r)[1].str(), own[1].str())
                    << keyword << "'s " << list << " writes " << (*r)[0] << " into a " << size
                    << " record";
        }
    }
    EXPECT_GT(checked, 150);
}

// A handler reads an operand through its record's name, never at a number.
TEST(SourceConventions, NoHandlerReadsAnOperandAtANumber)
{
    static const std::regex bare(R"(\b(Get|Set)?Operand\w*\(\s*\w+,\s*\d)");
    for (const fs::path& file : ProductSources()) {
        std::istringstream lines(ReadSource(file));
        int number = 0;
        for (std::string line; std::getline(lines, line);) {
            ++number;
            if (line.find("Operand") == std::string::npos) continue;
            EXPECT_FALSE(std::regex_search(line, bare)) << Relative(file) << ":" << number;
        }
    }
}

// The numbered messages of core/program/run_error_numbers.h, in the order written.
std::vector<std::pair<std::string, int>> ErrorNumbers()
{
    const std::string text = ReadSource(SourceRoot() / "core/program/run_error_numbers.h");
    static const std::regex entry(R"((kErr\w+) = (\d+),)");
    std::vector<std::pair<std::string, int>> numbers;
    for (std::sregex_iterator i(text.begin(), text.end(), entry), end; i != end; ++i)
        numbers.emplace_back((*i)[1], std::stoi((*i)[2]));
    return numbers;
}

TEST(SourceConventions, EachErrorNumberHasOneName)
{
    const auto numbers = ErrorNumbers();
    ASSERT_GT(numbers.size(), 80u);
    std::map<int, std::string> byNumber;
    int previous = -1;
    for (const auto& [name, number] : numbers) {
        const auto [at, added] = byNumber.emplace(number, name);
        EXPECT_TRUE(added) << number << " is both " << at->second << " and " << name;
        EXPECT_GT(number, previous) << name << " out of number order";
        previous = number;
    }
}

// The kErr names are the table's alone, and no file gives a table name a second name of its
// own. The table engine's result codes (data/dbase/table_codes.h, in qel::table) are its
// own negative statuses, never a message's number.
TEST(SourceConventions, NoNumberedMessageIsNamedOutsideTheTable)
{
    static const std::regex defined(R"(\bkErr[A-Z]\w*\s*=\s*-?\d+)");
    static const std::regex alias(R"(\bk\w+\s*=\s*kErr[A-Z]\w*\s*[;,])");
    for (const fs::path& file : ProductSources()) {
        const std::string path = Relative(file);
        if (path == "core/program/run_error_numbers.h" || path == "data/dbase/table_codes.h")
            continue;
        const std::string text = ReadSource(file);
        std::smatch m;
        EXPECT_FALSE(std::regex_search(text, m, defined)) << path << ": " << m.str();
        EXPECT_FALSE(std::regex_search(text, m, alias)) << path << ": " << m.str();
    }
}

// Every numbered report names its number from the table: neither a number written out nor a
// constant of a file's own (which is how one number came to have five names).
TEST(SourceConventions, EveryNumberedReportNamesItsNumberFromTheTable)
{
    std::set<std::string> names;
    for (const auto& [name, number] : ErrorNumbers()) names.insert(name);
    // The argument that holds the number, for each routine that shows a numbered text.
    static const std::regex report(
        R"re(\b(?:Run(?:Warning|Fatal)No\(|RunFatalNamed\(|ErrorMessage(?:Text)?\(|\.Warn\(|RunWarningNamed\([^,()]+,|ReportFileError\([^,()]+,[^,()]+,|ConfirmBox\([^,()]+,[^,()]+,)\s*(\w+))re");
    for (const fs::path& file : ProductSources()) {
        const std::string path = Relative(file);
        std::istringstream lines(ReadSource(file));
        int number = 0;
        for (std::string line; std::getline(lines, line);) {
            ++number;
            const bool candidate = line.find("Run") != std::string::npos ||
                                   line.find("Message") != std::string::npos ||
                                   line.find("Warn(") != std::string::npos ||
                                   line.find("FileError") != std::string::npos ||
                                   line.find("ConfirmBox") != std::string::npos;
            if (!candidate) continue;
            for (std::sregex_iterator i(line.begin(), line.end(), report), end; i != end; ++i) {
                const std::string argument = (*i)[1];
                const bool written =
                    std::isdigit(static_cast<unsigned char>(argument[0])) && argument != "0";
                const bool own = argument.size() > 1 && argument[0] == 'k' &&
                                 std::isupper(static_cast<unsigned char>(argument[1])) &&
                                 !names.count(argument);
                EXPECT_FALSE(written || own) << path << ":" << number << ": " << argument;
            }
        }
    }
}

}  // namespace
}  // namespace qel
