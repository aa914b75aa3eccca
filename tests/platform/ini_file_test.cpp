#include "platform/ini_file.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace qel {
namespace {

namespace fs = std::filesystem;

std::string Join(const std::vector<std::string>& lines)
{
    std::string all;
    for (const std::string& line : lines) all += line;
    return all;
}

std::string ReadBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void WriteBytes(const fs::path& path, std::string_view bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

// One file with everything a hand-edited settings file may hold. Mostly CR LF, with a few
// LF-only lines, as files edited on two systems have.
const std::vector<std::string> kFixture = {
    "; settings written by hand\r\n",      // 0
    "orphan=before any section\r\n",       // 1
    "[Setup]\r\n",                         // 2
    "DataPath = C:\\DATA \r\n",            // 3
    "\tTabbed\t=\tvalue with tabs\t\r\n",  // 4
    "Quoted=\"  padded  \"\r\n",           // 5
    "Single='it''s'\r\n",                  // 6
    "Mismatched=\"abc'\r\n",               // 7
    "Semi=a;b ; not a comment\r\n",        // 8
    "  ; Commented=1\r\n",                 // 9
    "NoEquals line\r\n",                   // 10
    "Empty=\r\n",                          // 11
    "Dup=first\r\n",                       // 12
    "DUP=second\r\n",                      // 13
    "Eq=a=b\r\n",                          // 14
    "[ Numbers ]\n",                       // 15
    "Dec=-42\n",                           // 16
    "Hex1=$1F\r\n",                        // 17
    "Hex2=0xff\r\n",                       // 18
    "HexAll=$FFFFFFFF\r\n",                // 19
    "Max=2147483647\r\n",                  // 20
    "Min=-2147483648\r\n",                 // 21
    "Over=2147483648\r\n",                 // 22
    "HexOver=$100000000\r\n",              // 23
    "Bad=12abc\r\n",                       // 24
    "Plus=+5\r\n",                         // 25
    "Spaced=1 2\r\n",                      // 26
    "Word=True\r\n",                       // 27
    "Zero=0\r\n",                          // 28
    "Float=3.25\r\n",                      // 29
    "[setup]\r\n",                         // 30: duplicate, never read
    "DataPath=D:\\OTHER\r\n",              // 31
    "Extra=only in duplicate\r\n",         // 32
    "[Caf\xE9]\r\n",                       // 33
    "K\xE9y=accent\r\n",                   // 34
    "\r\n",                                // 35
    "; trailing comment\r\n",              // 36
};

class IniFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        path_ = fs::path(dir_.path().toStdString()) / "QELPRO.INI";
        WriteBytes(path_, Join(kFixture));
    }

    QTemporaryDir dir_;
    fs::path path_;
};

TEST_F(IniFileTest, Lookups)
{
    IniFile ini(path_);
    struct Case {
        const char* section;
        const char* key;
        const char* expected;
    };
    const Case cases[] = {
        {"SETUP", "datapath", "C:\\DATA"},  // first section, blanks trimmed
        {"Setup", "tabbed", "value with tabs"},
        {"Setup", "Quoted", "  padded  "},  // quotes stripped, inside kept
        {"Setup", "Single", "it''s"},
        {"Setup", "Mismatched", "\"abc'"},
        {"Setup", "Semi", "a;b ; not a comment"},
        {"Setup", "Empty", ""},
        {"Setup", "dup", "first"},  // first key wins
        {"Setup", "Eq", "a=b"},
        {"Setup", "Commented", "<none>"},
        {"Setup", "; Commented", "<none>"},
        {"Setup", "NoEquals line", "<none>"},
        {"Setup", "Extra", "<none>"},  // only in the duplicate section
        {"Setup", "orphan", "<none>"},
        {" numbers ", "  DEC ", "-42"},   // LF line, blanks around names
        {"CAF\xC9", "K\xC9Y", "accent"},  // 1252 case rules
        {"Missing", "DataPath", "<none>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ini.readString(c.section, c.key, "<none>"), c.expected)
            << c.section << "/" << c.key;

    EXPECT_TRUE(ini.valueExists("setup", "EMPTY"));
    EXPECT_FALSE(ini.valueExists("setup", "NoEquals line"));
    EXPECT_TRUE(ini.sectionExists("CAF\xC9"));
    EXPECT_FALSE(ini.sectionExists("Caf"));
    EXPECT_EQ(ini.readSections(), (std::vector<std::string>{"Setup", "Numbers", "Caf\xE9"}));
    EXPECT_EQ(ini.readSection("SETUP"),
              (std::vector<std::string>{"DataPath", "Tabbed", "Quoted", "Single", "Mismatched",
                                        "Semi", "Empty", "Dup", "Eq"}));
    auto values = ini.readSectionValues("setup");
    ASSERT_EQ(values.size(), 9u);
    EXPECT_EQ(values[7], (std::pair<std::string, std::string>{"Dup", "first"}));
    EXPECT_FALSE(ini.loadFailed());
}

TEST_F(IniFileTest, NumbersAndBooleans)
{
    IniFile ini(path_);
    struct Case {
        const char* key;
        int32_t expected;
    };
    const Case cases[] = {
        {"Dec", -42},       {"Hex1", 31}, {"Hex2", 255},   {"HexAll", -1},  {"Max", INT32_MAX},
        {"Min", INT32_MIN}, {"Over", 99}, {"HexOver", 99}, {"Bad", 99},     {"Plus", 99},
        {"Spaced", 99},     {"Word", 99}, {"Float", 99},   {"Missing", 99},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ini.readInteger("Numbers", c.key, 99), c.expected) << c.key;

    EXPECT_TRUE(ini.readBool("Numbers", "Dec", false));
    EXPECT_FALSE(ini.readBool("Numbers", "Zero", true));
    EXPECT_TRUE(ini.readBool("Numbers", "Word", true));  // "True" is no number: the default
    EXPECT_FALSE(ini.readBool("Numbers", "Word", false));
    EXPECT_DOUBLE_EQ(ini.readFloat("Numbers", "Float", 0), 3.25);
    EXPECT_DOUBLE_EQ(ini.readFloat("Numbers", "Dec", 0), -42);
    EXPECT_DOUBLE_EQ(ini.readFloat("Numbers", "Bad", 1.5), 1.5);
}

TEST(IniInteger, Forms)
{
    struct Case {
        const char* text;
        int32_t expected;
    };
    const Case cases[] = {
        {"007", 7},
        {"-0", 0},
        {"0X1a", 26},
        {"$0000000F", 15},
        {"", -9},
        {"-", -9},
        {"$", -9},
        {"0x", -9},
        {"$-1", -9},
        {"-0x1", -9},
        {"--1", -9},
        {"1e3", -9},
        {"$1G", -9},
        {"99999999999999999999", -9},
        {"-2147483649", -9},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseIniInteger(c.text, -9), c.expected) << c.text;
}

TEST_F(IniFileTest, WritesChangeOnlyTheirLine)
{
    IniFile ini(path_);
    std::vector<std::string> expected = kFixture;

    // An existing key keeps its spelling and its own line end (LF here).
    ASSERT_TRUE(ini.writeInteger("numbers", "DEC", 7));
    expected[16] = "Dec=7\n";
    EXPECT_EQ(ReadBytes(path_), Join(expected));

    // The first of duplicated keys in the first of duplicated sections.
    ASSERT_TRUE(ini.writeString("SETUP", "dup", "new"));
    expected[12] = "Dup=new\r\n";
    EXPECT_EQ(ReadBytes(path_), Join(expected));

    // A new key goes after the section's last key line, with the file's CR LF.
    ASSERT_TRUE(ini.writeString("caf\xE9", "New", "v"));
    expected.insert(expected.begin() + 35, "New=v\r\n");
    EXPECT_EQ(ReadBytes(path_), Join(expected));

    // A new section goes at the end.
    ASSERT_TRUE(ini.writeBool("Added", "Flag", true));
    expected.insert(expected.end(), {"\r\n", "[Added]\r\n", "Flag=1\r\n"});
    EXPECT_EQ(ReadBytes(path_), Join(expected));

    EXPECT_EQ(IniFile(path_).readString("Setup", "Dup", ""), "new");
    EXPECT_EQ(IniFile(path_).readInteger("Added", "Flag", 0), 1);
}

TEST_F(IniFileTest, DeleteKeyAndEraseSection)
{
    IniFile ini(path_);
    std::vector<std::string> expected = kFixture;

    // Both duplicates go, so the second cannot surface in place of the first.
    ASSERT_TRUE(ini.deleteKey("setup", "DUP"));
    expected.erase(expected.begin() + 12, expected.begin() + 14);
    EXPECT_EQ(ReadBytes(path_), Join(expected));
    EXPECT_EQ(ini.readString("Setup", "Dup", "none"), "none");

    // Every section of the name, header to last key; what follows the last key stays.
    ASSERT_TRUE(ini.eraseSection("SETUP"));
    expected.erase(expected.begin() + 28, expected.begin() + 31);  // [setup] .. Extra
    expected.erase(expected.begin() + 2, expected.begin() + 13);   // [Setup] .. Eq
    EXPECT_EQ(ReadBytes(path_), Join(expected));
    EXPECT_FALSE(ini.sectionExists("Setup"));

    EXPECT_TRUE(ini.deleteKey("Numbers", "NoSuchKey"));
    EXPECT_TRUE(ini.eraseSection("NoSuchSection"));
    EXPECT_EQ(ReadBytes(path_), Join(expected));
}

TEST_F(IniFileTest, WritesThatWouldBreakTheFileAreRefused)
{
    IniFile ini(path_);
    EXPECT_FALSE(ini.writeString("Setup", "a=b", "1"));
    EXPECT_FALSE(ini.writeString("Setup", ";c", "1"));
    EXPECT_FALSE(ini.writeString("Setup", "[d", "1"));
    EXPECT_FALSE(ini.writeString("Setup", " ", "1"));
    EXPECT_FALSE(ini.writeString("Setup", "DataPath", "x\r\n[Evil]\r\nk=v"));
    EXPECT_FALSE(ini.writeString("Setup", "DataPath", "x\ny"));
    EXPECT_FALSE(ini.writeString("x]y", "k", "1"));
    EXPECT_FALSE(ini.writeString("", "k", "1"));
    EXPECT_FALSE(ini.addSection("a\nb"));
    EXPECT_EQ(ReadBytes(path_), Join(kFixture));
}

TEST(IniFileWrite, MissingFileFolderAndLineEnds)
{
    QTemporaryDir dir;
    const fs::path folder = dir.path().toStdString();

    // A missing file reads as empty and is created by the first write, with CR LF.
    IniFile fresh(folder / "NEW.INI");
    EXPECT_EQ(fresh.readString("S", "k", "dflt"), "dflt");
    EXPECT_FALSE(fresh.loadFailed());
    ASSERT_TRUE(fresh.writeString("S", "k", "v"));
    ASSERT_TRUE(fresh.writeString("S", "k2", "w"));
    EXPECT_EQ(ReadBytes(folder / "NEW.INI"), "[S]\r\nk=v\r\nk2=w\r\n");

    IniFile nowhere(folder / "no" / "such" / "X.INI");
    EXPECT_FALSE(nowhere.writeString("S", "k", "v"));
    EXPECT_FALSE(fs::exists(folder / "no"));

    // An LF file gets LF lines; a last line without line end is kept that way when replaced
    // and ended when a line follows it.
    WriteBytes(folder / "LF.INI", "[a]\nx=1");
    IniFile lf(folder / "LF.INI");
    ASSERT_TRUE(lf.writeString("a", "x", "3"));
    EXPECT_EQ(ReadBytes(folder / "LF.INI"), "[a]\nx=3");
    ASSERT_TRUE(lf.writeString("a", "y", "2"));
    ASSERT_TRUE(lf.writeString("b", "z", "1"));
    EXPECT_EQ(ReadBytes(folder / "LF.INI"), "[a]\nx=3\ny=2\n\n[b]\nz=1\n");
    EXPECT_TRUE(lf.addSection("c"));
    EXPECT_TRUE(lf.addSection("C"));
    EXPECT_EQ(ReadBytes(folder / "LF.INI"), "[a]\nx=3\ny=2\n\n[b]\nz=1\n\n[c]\n");

    // A lone CR is text, also at the end of a last line that a new line follows.
    WriteBytes(folder / "CR.INI", "[a]\nx=1\r");
    IniFile cr(folder / "CR.INI");
    ASSERT_TRUE(cr.writeString("a", "y", "2"));
    ASSERT_TRUE(cr.writeString("b", "z", "3"));
    EXPECT_EQ(ReadBytes(folder / "CR.INI"), "[a]\nx=1\r\r\ny=2\n\n[b]\nz=3\n");
    EXPECT_EQ(IniFile(folder / "CR.INI").readString("a", "x", ""), "1\r");

    // No temporary file is left behind.
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) ++files;
    EXPECT_EQ(files, 3u);
}

TEST(IniFileWrite, KeepsPermissionsAndSymbolicLinks)
{
    QTemporaryDir dir;
    const fs::path folder = dir.path().toStdString();
    WriteBytes(folder / "real.ini", "[a]\r\nx=1\r\n");
    ASSERT_EQ(::chmod((folder / "real.ini").c_str(), 0640), 0);
    fs::create_symlink("real.ini", folder / "link.ini");

    ASSERT_TRUE(IniFile(folder / "link.ini").writeString("a", "x", "2"));
    EXPECT_TRUE(fs::is_symlink(folder / "link.ini"));
    EXPECT_EQ(ReadBytes(folder / "real.ini"), "[a]\r\nx=2\r\n");
    EXPECT_EQ(fs::status(folder / "real.ini").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(IniFileTest, ChangesOnDiskAreSeen)
{
    IniFile ini(path_);
    EXPECT_EQ(ini.readString("Setup", "Dup", ""), "first");

    // Another runtime writes (a new file renamed over this one, same size).
    ASSERT_TRUE(IniFile(path_).writeString("Setup", "Dup", "other"));
    EXPECT_EQ(ini.readString("Setup", "Dup", ""), "other");

    // An editor rewrites the file in place; our next write keeps its content.
    WriteBytes(path_, "[Setup]\r\nDup=edited\r\n");
    EXPECT_EQ(ini.readString("Setup", "Dup", ""), "edited");
    ASSERT_TRUE(ini.writeString("Setup", "More", "1"));
    EXPECT_EQ(ReadBytes(path_), "[Setup]\r\nDup=edited\r\nMore=1\r\n");

    fs::remove(path_);
    EXPECT_EQ(ini.readString("Setup", "Dup", "gone"), "gone");
}

TEST(IniFileLoad, AbsurdSizesAndLongLines)
{
    QTemporaryDir dir;
    const fs::path folder = dir.path().toStdString();

    const fs::path huge = folder / "HUGE.INI";
    WriteBytes(huge, "[a]\r\nx=1\r\n");
    fs::resize_file(huge, IniFile::kMaxFileSize + 1);
    IniFile big(huge);
    EXPECT_EQ(big.readInteger("a", "x", 5), 5);
    EXPECT_TRUE(big.loadFailed());
    EXPECT_FALSE(big.writeString("a", "x", "2"));  // never replace what could not be read
    EXPECT_EQ(fs::file_size(huge), IniFile::kMaxFileSize + 1);

    IniFile folderAsFile(folder);
    EXPECT_TRUE(folderAsFile.loadFailed());

    const std::string longValue(1 << 20, 'v');
    WriteBytes(folder / "LONG.INI", "[a]\nk=" + longValue + "\nafter=1\n");
    IniFile longLine(folder / "LONG.INI");
    EXPECT_EQ(longLine.readString("a", "k", ""), longValue);
    EXPECT_EQ(longLine.readInteger("a", "after", 0), 1);
}

// A file of many sections, and a section of many keys, each with duplicates in another case
// spelling: the listings give what a small file gives (file order, the first spelling, the
// first value) in work that grows with the file. A listing that searched back for each name
// would take minutes here.
TEST(IniFileLoad, ListingsOfAHugeFileStayLinear)
{
    QTemporaryDir dir;
    const fs::path path = fs::path(dir.path().toStdString()) / "MANY.INI";
    constexpr int kCount = 200000;
    std::string text;
    std::vector<std::string> sections;
    for (int i = 0; i < kCount; ++i) {
        // Every tenth repeats the one nine before it, upper-cased.
        const std::string name =
            i % 10 == 9 ? "SECTION" + std::to_string(i - 9) : "Section" + std::to_string(i);
        text += "[" + name + "]\r\n";
        if (i % 10 != 9) sections.push_back(name);
    }
    text += "[Big]\r\n";
    sections.push_back("Big");
    std::vector<std::pair<std::string, std::string>> values;
    for (int i = 0; i < kCount; ++i) {
        const bool again = i % 10 == 9;
        const std::string key = again ? "key" + std::to_string(i - 9) : "Key" + std::to_string(i);
        text += key + "=" + std::to_string(i) + "\r\n";
        if (!again) values.emplace_back(key, std::to_string(i));
    }
    WriteBytes(path, text);

    IniFile ini(path);
    EXPECT_EQ(ini.readSections(), sections);
    EXPECT_EQ(ini.readSectionValues("BIG"), values);
    EXPECT_EQ(ini.readSection("big").size(), values.size());
}

TEST(IniFileLoad, AFileThatCannotServeSaysWhy)
{
    QTemporaryDir dir;
    const fs::path folder = dir.path().toStdString();
    const char raw[] = "[a]\nx=1\n\x01\x02\0\x03[b]\ny=2\n";
    const std::string binary(raw, sizeof raw - 1);
    WriteBytes(folder / "BINARY.INI", binary);
    WriteBytes(folder / "HUGE.INI", "[a]\n");
    fs::resize_file(folder / "HUGE.INI", IniFile::kMaxFileSize + 1);
    ASSERT_EQ(::mkfifo((folder / "PIPE.INI").c_str(), 0600), 0);
    WriteBytes(folder / "GOOD.INI", "[a]\nx=1\n");

    const struct {
        const char* name;
        std::string problem;
    } cases[] = {
        {"BINARY.INI", "it is not a text file (line 3 holds a NUL byte)"},
        {"HUGE.INI", "it is larger than 16777216 bytes"},
        {"PIPE.INI", "it is not a regular file"},
        {".", "it is a folder"},
        {"GOOD.INI", ""},
        {"MISSING.INI", ""},
    };
    for (const auto& c : cases) {
        IniFile ini(folder / c.name);
        EXPECT_EQ(ini.loadProblem(), c.problem) << c.name;
        EXPECT_EQ(ini.loadFailed(), !c.problem.empty()) << c.name;
    }
    // A file that is not text is read as empty and never written into.
    IniFile notText(folder / "BINARY.INI");
    EXPECT_EQ(notText.readInteger("a", "x", 5), 5);
    EXPECT_FALSE(notText.writeString("a", "x", "2"));
    EXPECT_EQ(ReadBytes(folder / "BINARY.INI"), binary);
}

}  // namespace
}  // namespace qel
