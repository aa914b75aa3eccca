// Windows-style names resolved on Linux: the textual step, resolution against a mixed-case
// tree, new-file placement, and the name helpers.
#include "platform/paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

namespace qel {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// Every test starts and ends with the default table: the table is process-wide.
class PathsTest : public ::testing::Test {
protected:
    void SetUp() override { ClearDriveRoots(); }
    void TearDown() override { ClearDriveRoots(); }
};

TEST_F(PathsTest, ToLinuxPathIsTextual)
{
    ASSERT_TRUE(SetDriveRoot('c', "/srv/qel/"));
    ASSERT_TRUE(SetDriveRoot('E', "/mnt/e/../e2"));
    EXPECT_FALSE(SetDriveRoot('1', "/x"));
    EXPECT_EQ(DriveRoot('C'), fs::path("/srv/qel"));
    EXPECT_EQ(DriveRoot('e'), fs::path("/mnt/e2"));
    EXPECT_EQ(DriveRoot('D'), fs::path("/"));

    struct Case {
        std::string name;
        fs::path base;
        std::optional<fs::path> expected;
    };
    const Case cases[] = {
        {"C:\\DATA\\cust.dbf", "/home/u", "/srv/qel/DATA/cust.dbf"},
        {"c:/DATA/cust.dbf", "/home/u", "/srv/qel/DATA/cust.dbf"},
        {"D:\\x", "/home/u", "/x"},  // unconfigured letter: "/"
        {"E:\\a", "/", "/mnt/e2/a"},
        {"..\\FORMS\\X.DFM", "/srv/qel/app", "/srv/qel/FORMS/X.DFM"},
        {"cust.DBF", "/srv/qel/app/", "/srv/qel/app/cust.DBF"},
        {"a\\\\b\\.\\c\\", "/home/u", "/home/u/a/b/c"},
        // ".." stops at the root the name starts from.
        {"C:\\..\\..\\x", "/home/u", "/srv/qel/x"},
        {"..\\..\\..\\x", "/srv/qel/app", "/srv/qel/x"},
        {"..\\..\\..\\x", "/home/u", "/x"},
        // "\x" goes to the root of the drive that holds the current folder.
        {"\\x", "/srv/qel/app", "/srv/qel/x"},
        {"\\x", "/home/u", "/x"},
        // "C:x" is relative to the current folder only when that is on C.
        {"C:x", "/srv/qel/app", "/srv/qel/app/x"},
        {"C:x", "/home/u", "/srv/qel/x"},
        {"C:", "/home/u", "/srv/qel"},
        {"caf\xE9\\\x80", "/", "/caf\xC3\xA9/\xE2\x82\xAC"},
        {"\\\\srv\\share\\x", "/", std::nullopt},  // share not configured
        {"", "/home/u", std::nullopt},
        {"a\0b"s, "/home/u", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ToLinuxPath(c.name, c.base), c.expected) << '"' << c.name << '"';
}

TEST_F(PathsTest, EmptyBaseIsTheCurrentFolder)
{
    EXPECT_EQ(ToLinuxPath("x.run"), fs::current_path() / "x.run");
}

// A small tree with mixed case, in a fresh temporary folder.
class PathsTreeTest : public PathsTest {
protected:
    fs::path root;

    void SetUp() override
    {
        PathsTest::SetUp();
        std::string pattern = (fs::temp_directory_path() / "qel_paths_XXXXXX").native();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
        for (const char* dir : {"Data", "data2", "FORMS", "Dup", "Wide"})
            fs::create_directory(root / dir);
        for (const char* file :
             {"Data/Cust.DBF", "FORMS/x.dfm", "caf\xC3\xA9.txt", "Wide/\xE6\x97\xA5.txt"})
            std::ofstream(root / file) << "x";
        // Every case form of "abc": byte order, not directory order, must pick "ABC.txt".
        for (int bits = 0; bits < 8; ++bits) {
            std::string name = "ABC.txt";
            for (int i = 0; i < 3; ++i)
                if (bits & (4 >> i)) name[size_t(i)] = char(name[size_t(i)] + 32);
            std::ofstream(root / "Dup" / name) << "x";
        }
        fs::create_symlink(root / "nowhere", root / "Data/Gone.dbf");
        ASSERT_TRUE(SetDriveRoot('C', root));
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(root, ec);
        PathsTest::TearDown();
    }

    std::optional<fs::path> under(const char* rel) const
    {
        if (!rel) return std::nullopt;
        return *rel ? root / rel : root;
    }
};

TEST_F(PathsTreeTest, ResolvePathMatchesEachComponentWithoutCase)
{
    struct Case {
        std::string name;
        const char* expected;  // below the fixture root; nullptr: not found
    };
    const Case cases[] = {
        {"C:\\Data\\Cust.DBF", "Data/Cust.DBF"},
        {"c:\\DATA\\cust.dbf", "Data/Cust.DBF"},
        {"C:/data/CUST.dbf", "Data/Cust.DBF"},
        {"C:\\\\Data\\.\\\\Cust.DBF", "Data/Cust.DBF"},
        {"C:\\FORMS\\..\\..\\..\\Data\\Cust.DBF", "Data/Cust.DBF"},
        {"..\\DATA\\CUST.DBF", "Data/Cust.DBF"},  // from the base, FORMS
        {"X.DFM", "FORMS/x.dfm"},
        {"C:X.DFM", "FORMS/x.dfm"},
        {"\\Data\\Cust.DBF", "Data/Cust.DBF"},
        {"C:\\DATA2", "data2"},
        {"C:\\", ""},
        // Several differ only in case: exact first, else the first in byte order.
        {"C:\\Dup\\abc.txt", "Dup/abc.txt"},
        {"C:\\Dup\\aBc.txt", "Dup/aBc.txt"},
        {"C:\\dup\\abc.TXT", "Dup/ABC.txt"},
        // cp1252 0xE9 / 0xC9 against the UTF-8 name on disk.
        {"C:\\caf\xE9.txt", "caf\xC3\xA9.txt"},
        {"C:\\CAF\xC9.TXT", "caf\xC3\xA9.txt"},
        // A name 1252 cannot spell reads as "?" but must not match one.
        {"C:\\Wide\\?.TXT", nullptr},
        {"C:\\Missing\\Cust.DBF", nullptr},
        {"C:\\Data\\none.dbf", nullptr},
        {"C:\\Data\\gone.DBF", nullptr},  // a dangling link is no file
        {"C:\\Data\\Cust.DBF\\x", nullptr},
        {"C:\\Data\\Cust.DBF\0.txt"s, nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ResolvePath(c.name, root / "FORMS"), under(c.expected)) << '"' << c.name << '"';
}

TEST_F(PathsTreeTest, ResolveNewPathKeepsTheGivenNameUnlessItExistsInAnotherCase)
{
    struct Case {
        std::string name;
        const char* expected;
    };
    const Case cases[] = {
        {"C:\\DATA\\New.DBF", "Data/New.DBF"},
        {"c:\\data2\\NEW\\", "data2/NEW"},
        {"C:\\DATA\\CUST.DBF", "Data/Cust.DBF"},
        {"C:\\Data\\Cust.DBF", "Data/Cust.DBF"},
        {"new.dfm", "FORMS/new.dfm"},
        {"C:\\Missing\\New.DBF", nullptr},
        {"C:\\Data\\Cust.DBF\\new", nullptr},  // the folder part is a file
        {"C:\\Data\\\0New.DBF"s, nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ResolveNewPath(c.name, root / "FORMS"), under(c.expected))
            << '"' << c.name << '"';

    // Once created under its given name, another case finds the same file.
    std::ofstream(*ResolveNewPath("C:\\Data\\New.DBF")) << "x";
    EXPECT_EQ(ResolveNewPath("c:\\data\\NEW.dbf"), root / "Data/New.DBF");
    EXPECT_EQ(ResolvePath("c:\\data\\NEW.dbf"), root / "Data/New.DBF");
}

TEST_F(PathsTreeTest, SharesAreRefusedUnlessConfigured)
{
    const char* name = "\\\\Server\\Share\\DATA\\..\\..\\Data\\cust.dbf";
    EXPECT_EQ(ResolvePath(name), std::nullopt);
    EXPECT_FALSE(SetUncRoot("\\\\server", root));
    ASSERT_TRUE(SetUncRoot("//SERVER/share", root));
    EXPECT_EQ(ResolvePath(name), root / "Data/Cust.DBF");
    EXPECT_EQ(ResolvePath("\\\\server\\other\\Data"), std::nullopt);
    ClearDriveRoots();
    EXPECT_EQ(ResolvePath(name), std::nullopt);
}

TEST(PathHelpers, SplitNamesTheWindowsWay)
{
    struct Case {
        const char* name;
        const char* fileName;
        const char* filePath;
        const char* fileDir;
        const char* ext;
    };
    const Case cases[] = {
        {"C:\\DATA\\cust.dbf", "cust.dbf", "C:\\DATA\\", "C:\\DATA", ".dbf"},
        {"C:\\cust.dbf", "cust.dbf", "C:\\", "C:\\", ".dbf"},
        {"C:cust.dbf", "cust.dbf", "C:", "C:", ".dbf"},
        {"\\x.run", "x.run", "\\", "\\", ".run"},
        {"cust", "cust", "", "", ""},
        {"..\\FORMS.OLD\\X", "X", "..\\FORMS.OLD\\", "..\\FORMS.OLD", ""},
        {"data/sub/a.b.c", "a.b.c", "data/sub/", "data/sub", ".c"},
        {"DIR\\", "", "DIR\\", "DIR", ""},
        {"\\\\srv\\share\\f.txt", "f.txt", "\\\\srv\\share\\", "\\\\srv\\share", ".txt"},
        {"name.", "name.", "", "", "."},
        {"ab:c.d", "ab:c.d", "", "", ".d"},  // only a letter and ":" at the start is a drive
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ExtractFileName(c.name), c.fileName);
        EXPECT_EQ(ExtractFilePath(c.name), c.filePath);
        EXPECT_EQ(ExtractFileDir(c.name), c.fileDir);
        EXPECT_EQ(ExtractFileExt(c.name), c.ext);
    }

    EXPECT_EQ(ChangeFileExt("C:\\A\\PROG.RUN", ".INI"), "C:\\A\\PROG.INI");
    EXPECT_EQ(ChangeFileExt("..\\FORMS.OLD\\X", ".DFM"), "..\\FORMS.OLD\\X.DFM");
    EXPECT_EQ(ChangeFileExt("a.b.c", ""), "a.b");

    EXPECT_TRUE(HasExtensionNoCase("C:\\A\\x.run", ".RUN"));
    EXPECT_TRUE(HasExtensionNoCase("x.\xE9", ".\xC9"));
    EXPECT_FALSE(HasExtensionNoCase("X.RWN", ".RUN"));
    EXPECT_FALSE(HasExtensionNoCase("RUN", ".RUN"));
    EXPECT_FALSE(HasExtensionNoCase("a.run\\b", ".RUN"));

    EXPECT_EQ(IncludeTrailingBackslash("C:\\A"), "C:\\A\\");
    EXPECT_EQ(IncludeTrailingBackslash("C:\\A\\"), "C:\\A\\");
    EXPECT_EQ(IncludeTrailingBackslash("a/"), "a/");
    EXPECT_EQ(IncludeTrailingBackslash("C:"), "C:\\");
}

}  // namespace
}  // namespace qel
