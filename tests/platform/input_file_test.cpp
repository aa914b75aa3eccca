/*
 * Checks reading a file under a size limit, in one call through ReadInputFile and in steps through
 * an InputFile opened first. Either way a failure gives a false or empty result and puts the
 * reason in a string, which the tests compare word for word. The limit is inclusive: ten bytes
 * pass with a limit of 10 and are refused with 9.
 */
#include "platform/input_file.h"

#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

namespace qel {
namespace {

namespace fs = std::filesystem;

TEST(InputFileTest, RefusalsSayWhatIsThere)
{
    QTemporaryDir dir;
    const fs::path folder = dir.path().toStdString();
    std::ofstream(folder / "TEN") << "0123456789";
    // Nobody writes to this pipe, so a plain blocking open for reading would hang the test.
    ASSERT_EQ(::mkfifo((folder / "PIPE").c_str(), 0600), 0);
    const struct {
        fs::path path;
        uint64_t limit;
        std::string why;  // "" when it is read
    } cases[] = {
        {folder / "TEN", 10, ""},
        {folder / "TEN", 9, "it is larger than 9 bytes"},
        {folder / "MISSING", 10, "it does not exist"},
        {folder / "TEN" / "X", 10, "a part of its path is not a folder"},
        {folder, 10, "it is a folder"},
        {folder / "PIPE", 10, "it is not a regular file"},  // and no wait for a writer
        {"/dev/zero", 10, "it is not a regular file"},
    };
    for (const auto& c : cases) {
        std::string why;
        const auto bytes = ReadInputFile(c.path, c.limit, why);
        EXPECT_EQ(bytes.has_value(), c.why.empty()) << c.path;
        EXPECT_EQ(why, c.why) << c.path;
    }
}

TEST(InputFileTest, HeadAndWholeAndTheDescriptorIsNotInherited)
{
    QTemporaryDir dir;
    const fs::path path = fs::path(dir.path().toStdString()) / "DATA";
    std::ofstream(path) << std::string(3u << 20, 'x') << "end";
    std::string why;
    std::optional<InputFile> file = InputFile::Open(path, why);
    ASSERT_TRUE(file.has_value()) << why;
    EXPECT_EQ(file->size(), (3u << 20) + 3);

    bool cloexec = false;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        // A link that cannot be read gives an empty path instead of throwing, and so is skipped.
        if (fs::read_symlink(entry.path(), error) != fs::canonical(path)) continue;
        cloexec = ::fcntl(std::stoi(entry.path().filename().string()), F_GETFD) & FD_CLOEXEC;
    }
    EXPECT_TRUE(cloexec);

    std::vector<uint8_t> bytes;
    ASSERT_TRUE(file->ReadHead(4, bytes, why));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "xxxx");
    // Having read the head must not cost ReadAll those four bytes: it still delivers the file from
    // its start.
    ASSERT_TRUE(file->ReadAll(file->size(), bytes, why));
    EXPECT_EQ(bytes.size(), file->size());
    EXPECT_EQ(std::string(bytes.end() - 3, bytes.end()), "end");

    // Grown past the limit after it was opened: refused all the same.
    std::ofstream(path, std::ios::app) << "more";
    // size() stays at the 3145731 bytes seen on opening while the file now holds 3145735, so
    // comparing the limit with size() alone would let it through.
    EXPECT_FALSE(file->ReadAll(file->size(), bytes, why));
    EXPECT_EQ(why, "it is larger than " + std::to_string(file->size()) + " bytes");
    EXPECT_TRUE(bytes.empty());
}

}  // namespace
}  // namespace qel
