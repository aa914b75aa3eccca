// File-name helpers: the pure name rules, the file date, unique names, and the runtime's own
// wildcard match with its quirks.
#include "core/runtime/path_utils.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>

#include "platform/calendar.h"
#include "platform/paths.h"

namespace qel {
namespace {

namespace fs = std::filesystem;

TEST(PathUtils, NameParts)
{
    struct Case {
        const char* name;
        const char* base;
        const char* ext;
    };
    const Case cases[] = {
        {"C:\\DATA\\REPORT.OLD.TXT", "REPORT", "TXT"},
        {"C:\\DIR.X\\FILE", "FILE", ""},
        {"C:FILE.RUN", "FILE", "RUN"},
        {"/data/x.dir/cust.dbf", "cust", "dbf"},
        {"NOEXT", "NOEXT", ""},
        {"C:\\DATA\\", "", ""},
        {".HIDDEN", "", "HIDDEN"},
        {"A.", "A", ""},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FileBaseName(c.name), c.base) << c.name;
        EXPECT_EQ(FileExtOnly(c.name), c.ext) << c.name;
    }
}

// Both helpers leave an empty path empty, since a lone delimiter would turn "no folder" into the
// root. Neither doubles a delimiter that is already there.
TEST(PathUtils, Delimiters)
{
    EXPECT_EQ(AddBackslash("C:\\DATA"), "C:\\DATA\\");
    EXPECT_EQ(AddBackslash("C:\\DATA\\"), "C:\\DATA\\");
    EXPECT_EQ(AddBackslash(""), "");

    struct Case {
        const char* path;
        // Counts the added delimiter too: C:\DATA has 7 characters, so it stays as it is with a
        // maximum of 7 and gets its backslash with 8.
        std::size_t maximum;
        const char* expected;
    };
    const Case cases[] = {
        {"C:\\DATA", 80, "C:\\DATA\\"},
        {"C:\\DATA\\", 80, "C:\\DATA\\"},
        {"", 80, ""},
        // the field holding the path is full
        {"C:\\DATA", 7, "C:\\DATA"},
        {"C:\\DATA", 8, "C:\\DATA\\"},
    };
    for (const Case& c : cases) {
        std::string path = c.path;
        AppendPathDelim(path, c.maximum);
        EXPECT_EQ(path, c.expected) << c.path << " max " << c.maximum;
    }
}

// The index is returned as text and not evaluated, so I+1 comes back as written. A missing closing
// bracket gives an empty index, the same as no index.
TEST(PathUtils, ArrayNames)
{
    EXPECT_EQ(ArrayIndexText("NAME[12]"), "12");
    EXPECT_EQ(ArrayBaseName("NAME[12]"), "NAME");
    EXPECT_EQ(ArrayIndexText("NAME[I+1]"), "I+1");
    EXPECT_EQ(ArrayIndexText("NAME"), "");
    EXPECT_EQ(ArrayBaseName("NAME"), "NAME");
    EXPECT_EQ(ArrayIndexText("NAME["), "");
    EXPECT_EQ(ArrayIndexText("NAME[]"), "");
    EXPECT_EQ(ArrayBaseName("[3]"), "");
}

TEST(PathUtils, WildcardMatchKeepsItsQuirks)
{
    struct Case {
        const char* pattern;
        const char* text;
        bool match;
    };
    // In A*B against AXYZ the A is equal, then * meets X and the match ends as true, so the B is
    // never compared. For the same reason *.TXT matches REPORT.DOC.
    const Case cases[] = {
        {"ABC", "ABC", true},
        {"A?C", "ABC", true},
        {"ABC", "ABD", false},
        {"ABC", "AB", false},
        {"AB", "ABC", false},
        {"abc", "ABC", false},
        {"A*", "AB", true},
        {"A*", "ABC", true},
        {"*", "X", true},
        // "*" decides at the first difference and needs a character to differ from
        {"A*", "A", false},
        {"*", "", false},
        {"A*B", "AXYZ", true},
        {"*.TXT", "REPORT.DOC", true},
        {"", "", true},
        {"?", "", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WildcardMatch(c.pattern, c.text), c.match) << c.pattern << " ~ " << c.text;
}

// An unset and an empty variable both give the default folder, and a trailing slash is added only
// where it is missing.
TEST(PathUtils, SystemDirFromTheEnvironment)
{
    const char* old = std::getenv("QELPRO_SYSTEM_DIR");
    // Copied before the first change, because the pointer from getenv may not survive setenv or
    // unsetenv.
    const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
    ::unsetenv("QELPRO_SYSTEM_DIR");
    EXPECT_EQ(SystemDirPath(), "/etc/qelpro/");
    ::setenv("QELPRO_SYSTEM_DIR", "", 1);
    EXPECT_EQ(SystemDirPath(), "/etc/qelpro/");
    ::setenv("QELPRO_SYSTEM_DIR", "/opt/qel/sys", 1);
    EXPECT_EQ(SystemDirPath(), "/opt/qel/sys/");
    ::setenv("QELPRO_SYSTEM_DIR", "/opt/qel/sys/", 1);
    EXPECT_EQ(SystemDirPath(), "/opt/qel/sys/");
    // Restores the unset state as well, so that later tests in this process see the environment
    // they started with.
    saved ? ::setenv("QELPRO_SYSTEM_DIR", saved->c_str(), 1) : ::unsetenv("QELPRO_SYSTEM_DIR");
}

// A fresh folder that the drive C: stands for.
class PathUtilsFilesTest : public ::testing::Test {
protected:
    fs::path root;

    void SetUp() override
    {
        // mkdtemp replaces the X characters in place, so it needs a writable string, and root can
        // be taken from it only afterwards.
        std::string pattern = (fs::temp_directory_path() / "qel_pathutils_XXXXXX").native();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root = pattern;
        // Mixed case on purpose, so the tests can reach it as OUT, Out and out.
        fs::create_directory(root / "Out");
        ASSERT_TRUE(SetDriveRoot('C', root));
    }
    void TearDown() override
    {
        ClearDriveRoots();
        std::error_code ec;
        // The error code form does not throw, so a failed cleanup does not turn into a test
        // failure.
        fs::remove_all(root, ec);
    }
};

TEST_F(PathUtilsFilesTest, FileDateTimeIsLocalModificationTime)
{
    std::ofstream(root / "Out" / "Cust.dbf") << "x";
    std::tm local{};
    // struct tm counts years from 1900 and months from 0, so 2 is March. The -1 in tm_isdst lets
    // the system decide whether summer time applies.
    local.tm_year = 2021 - 1900;
    local.tm_mon = 2;
    local.tm_mday = 15;
    local.tm_hour = 13;
    local.tm_min = 45;
    local.tm_sec = 30;
    local.tm_isdst = -1;
    const std::time_t when = std::mktime(&local);
    // The second entry is the modification time. Its extra half second must not appear in the
    // result, because the expected value has whole seconds only.
    const timespec times[2] = {{when, 0}, {when, 500000000}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (root / "Out" / "Cust.dbf").c_str(), times, 0), 0);

    // The whole part is the day and the fraction the time of day: 13:45:30 is 49530 seconds, and
    // 49530 / 86400 is about 0.573.
    const double expected = *DayNumberOf(2021, 3, 15) + (13 * 3600 + 45 * 60 + 30) / 86400.0;
    // The name is found whatever its case and separators.
    EXPECT_EQ(FileDateTime("C:\\OUT\\CUST.DBF"), expected);
    EXPECT_EQ(FileDateTime("C:/out/cust.dbf"), expected);
    // A missing file and a missing folder are both reported through the return value, without an
    // exception.
    EXPECT_EQ(FileDateTime("C:\\OUT\\MISSING.DBF"), kNoFileDateTime);
    EXPECT_EQ(FileDateTime("C:\\NOWHERE\\CUST.DBF"), 2147483647.0);
}

TEST_F(PathUtilsFilesTest, UniqueFileNameCreatesEachNameOnce)
{
    // The trailing blanks are dropped before the unique part is added, so exactly one character
    // stands between RPT and .TMP, at index 10. Cutting the first 7 characters, C:\Out\, leaves
    // the name to look for on disk.
    const std::string first = UniqueFileName("C:\\Out\\RPT  ", "TMP");
    ASSERT_EQ(first.size(), std::string("C:\\Out\\RPTx.TMP").size()) << first;
    EXPECT_EQ(first.substr(0, 10), "C:\\Out\\RPT");
    EXPECT_EQ(first.substr(11), ".TMP");
    EXPECT_TRUE(fs::exists(root / "Out" / first.substr(7)));

    // Forty names from 36 one-character runs: every one distinct and on disk, so the runs
    // had to grow once all short names were taken.
    std::set<std::string> names{first};
    for (int i = 0; i < 40; ++i) {
        const std::string name = UniqueFileName("C:\\Out\\RPT", "TMP");
        ASSERT_FALSE(name.empty());
        EXPECT_TRUE(names.insert(name).second) << name;
        EXPECT_TRUE(fs::exists(root / "Out" / name.substr(7))) << name;
    }
    // The first name plus forty more; a different count would mean a file left over or one that
    // was reused.
    EXPECT_EQ(std::distance(fs::directory_iterator(root / "Out"), fs::directory_iterator{}), 41);
}

TEST_F(PathUtilsFilesTest, UniqueFileNameFailsWhereNothingCanBeCreated)
{
    EXPECT_EQ(UniqueFileName("C:\\Missing\\RPT", "TMP"), "");
    // The superuser can write despite the permissions, so this part runs only for other users.
    if (::geteuid() != 0) {
        fs::permissions(root / "Out", fs::perms::owner_read | fs::perms::owner_exec);
        EXPECT_EQ(UniqueFileName("C:\\Out\\RPT", "TMP"), "");
        // Write permission must come back, or TearDown could not delete the folder.
        fs::permissions(root / "Out", fs::perms::owner_all);
    }
}

}  // namespace
}  // namespace qel
