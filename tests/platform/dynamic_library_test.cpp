// Which file a program's library name means, and what the loader refuses to open.
#include "platform/dynamic_library.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace qel {
namespace {

namespace fs = std::filesystem;

class LibraryFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root_ = fs::temp_directory_path() / ("qel-libraries-" + std::to_string(::getpid()));
        fs::remove_all(root_);
        for (const char* file : {"a/libtools.so", "a/sub/libx.so", "b/TOOLS.DLL", "a/plain.so"}) {
            fs::create_directories((root_ / file).parent_path());
            std::ofstream(root_ / file) << "not a library";
        }
        fs::create_directories(root_ / "a/libdir.so");
    }
    void TearDown() override { fs::remove_all(root_); }

    fs::path root_;
};

TEST_F(LibraryFilesTest, ANameIsLookedForAsGivenThenAsTheLinuxLibraryOfItsStem)
{
    const fs::path a = root_ / "a";
    const fs::path b = root_ / "b";
    struct Case {
        std::string name;
        std::vector<fs::path> folders;
        std::optional<fs::path> expected;
    } cases[] = {
        {"TOOLS.DLL", {a}, a / "libtools.so"},
        {"tools", {a}, a / "libtools.so"},
        {"libTools.SO", {a}, a / "libtools.so"},
        {"TOOLS.DLL", {b, a}, b / "TOOLS.DLL"},  // the first folder wins
        {"TOOLS.DLL", {a, b}, a / "libtools.so"},
        {"PLAIN.DLL", {a}, a / "plain.so"},
        {"sub\\X.DLL", {a}, a / "sub/libx.so"},
        {(a / "libtools.so").string(), {}, a / "libtools.so"},
        {"TOOLS.EXE", {a}, std::nullopt},    // another extension is taken as it stands
        {"DIR.DLL", {a}, std::nullopt},      // a folder is no library
        {"TOOLS.DLL", {"a"}, std::nullopt},  // a relative folder would be the working one
        {"TOOLS.DLL", {}, std::nullopt},
        {"", {a}, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(FindLibraryFile(c.name, c.folders), c.expected) << c.name;
}

TEST_F(LibraryFilesTest, OnlyAnAbsolutePathToALibraryOpens)
{
    EXPECT_FALSE(DynamicLibrary::Open("libtools.so"));
    EXPECT_FALSE(DynamicLibrary::Open(root_ / "a/libtools.so"));  // not a shared object
    DynamicLibrary none;
    EXPECT_FALSE(none.loaded());
    EXPECT_EQ(none.symbol("anything"), nullptr);
    EXPECT_FALSE(none.close());
}

}  // namespace
}  // namespace qel
