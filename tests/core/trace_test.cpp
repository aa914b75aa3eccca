/*
 * Checks the wording of trace lines on their own and then the trace file as it ends up on disk.
 * The file tests open a trace, write through the free functions, close it and read the file back
 * as lines. The open trace is state of the whole process, not of an object, so the fixture closes
 * it after each test, and it also sets a fixed version so that the header can be compared. Reading
 * comes after closing, when all lines are in the file.
 */
#include "core/program/trace.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/shared/runtime_settings.h"

namespace qel {
namespace {

namespace fs = std::filesystem;

// The first two parts are the version and the rest is the build. A build loses a final zero part,
// so 123.0 becomes 123 and 0.0 becomes 0, but a leading zero stays, as in 0.123. With fewer than
// three parts the text is shown as it is.
TEST(TraceTexts, VersionText)
{
    struct Case {
        const char* version;
        const char* shown;
    } const cases[] = {
        {"6.2.0.123", "6.2 Build 0.123"},
        {"6.2.123.0", "6.2 Build 123"},
        {"6.2.0.0", "6.2 Build 0"},
        {"0.1", "0.1"},
        {"7", "7"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(TraceVersionText(c.version), c.shown) << c.version;
}

TEST(TraceTexts, StatementLine)
{
    EXPECT_EQ(TraceStatementText("CLRSCR", 12, "MAIN"), " CLRSCR PrgLineNum: 12 MAIN");
    // A keyword is cut to 21 characters, and the lead to 34, which takes the blank before the
    // line number away from a keyword of full width.
    EXPECT_EQ(TraceStatementText("OUTPUT_REPORT_DATA_TOO_LONG", 65535, "X"),
              " OUTPUT_REPORT_DATA_TO PrgLineNum:65535 X");
    // Twenty characters are the longest keyword that keeps the blank: 1 + 20 + 1 + 11 for the
    // label + 1 makes exactly 34.
    EXPECT_EQ(TraceStatementText("OUTPUT_REPORT_DATA_T", 3, "X"),
              " OUTPUT_REPORT_DATA_T PrgLineNum: 3 X");
}

TEST(TraceTexts, InterruptAndErrorLines)
{
    EXPECT_EQ(TraceInterruptText(40, "INV"), " INT Trap @ PrgLineNum: 40 INV");
    EXPECT_EQ(TraceErrorText("Field not found"), " *** ERROR *** Field not found");
}

class TraceFileTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The process id and the test name keep test runs at the same time out of each other's
        // folder.
        folder_ = fs::temp_directory_path() /
                  ("qel_trace_" + std::to_string(::getpid()) + "_" +
                   testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        savedVersion_ = Settings().fileVersion;
        Settings().fileVersion = "6.2.0.123";
    }
    void TearDown() override
    {
        // A failed ASSERT leaves a test with its trace still open, so it is closed here, before
        // the folder goes. Most tests have closed it already, so a second close must do no harm.
        CloseTrace();
        Settings().fileVersion = savedVersion_;
        fs::remove_all(folder_);
    }

    std::string PathOf(const char* name) const { return (folder_ / name).string(); }

    static std::vector<std::string> LinesOf(const std::string& path)
    {
        // Binary mode keeps the CR LF pairs as they were written.
        std::ifstream in(path, std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        const std::string text = all.str();
        std::vector<std::string> lines;
        std::size_t start = 0;
        while (start < text.size()) {
            const std::size_t end = text.find("\r\n", start);
            // An ASSERT cannot stand in a function that returns a value, so the check is followed
            // by a break; a last piece without its line end is reported and left out.
            EXPECT_NE(end, std::string::npos) << "every line ends in CR LF";
            if (end == std::string::npos) break;
            lines.push_back(text.substr(start, end - start));
            start = end + 2;
        }
        return lines;
    }

    fs::path folder_;
    std::string savedVersion_;
};

TEST_F(TraceFileTest, OffUntilOpenedAndAfterClosing)
{
    EXPECT_FALSE(TraceOn());
    TraceLine("lost");  // harmless while off
    const std::string path = PathOf("run.trc");
    ASSERT_TRUE(OpenTrace(path, false));
    EXPECT_TRUE(TraceOn());
    TraceStatement("CLRSCR", 12, "MAIN");
    TraceInterrupt(13, "MAIN");
    TraceError("Field not found");
    TraceLine("written by the program");
    CloseTrace();
    EXPECT_FALSE(TraceOn());
    TraceLine("after the close");

    const auto lines = LinesOf(path);
    // Two header lines and the four written while the trace was open; the lines from before and
    // after are not among them.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "QELPRo verion 6.2 Build 0.123");
    EXPECT_TRUE(lines[1].starts_with("Trace log Started at ")) << lines[1];
    // The time differs from run to run, so the test only asks that something follows the words.
    EXPECT_GT(lines[1].size(), std::string("Trace log Started at ").size());
    EXPECT_EQ(lines[2], " CLRSCR PrgLineNum: 12 MAIN");
    EXPECT_EQ(lines[3], " INT Trap @ PrgLineNum: 13 MAIN");
    EXPECT_EQ(lines[4], " *** ERROR *** Field not found");
    EXPECT_EQ(lines[5], "written by the program");
}

TEST_F(TraceFileTest, AppendContinuesAndCreateStartsAnew)
{
    const std::string path = PathOf("run.trc");
    ASSERT_TRUE(OpenTrace(path, false));
    TraceLine("first run");
    CloseTrace();

    ASSERT_TRUE(OpenTrace(path, true));
    TraceLine("second run");
    CloseTrace();
    auto lines = LinesOf(path);
    // Each run leaves two header lines and one of its own, so the second header starts at index 3.
    // Its first line holds no time and can be compared with the first header.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[2], "first run");
    EXPECT_EQ(lines[3], lines[0]);  // the second header
    EXPECT_EQ(lines[5], "second run");

    ASSERT_TRUE(OpenTrace(path, false));
    CloseTrace();
    // Opening without append emptied the file, so only the new header is left of it.
    EXPECT_EQ(LinesOf(path).size(), 2u);

    // Appending to a file that is not there yet creates it.
    const std::string fresh = PathOf("fresh.trc");
    ASSERT_TRUE(OpenTrace(fresh, true));
    CloseTrace();
    EXPECT_EQ(LinesOf(fresh).size(), 2u);
}

TEST_F(TraceFileTest, OpeningAgainClosesTheFirstFile)
{
    const std::string first = PathOf("a.trc");
    const std::string second = PathOf("b.trc");
    ASSERT_TRUE(OpenTrace(first, false));
    TraceLine("to a");
    // There is no close in between on purpose: opening the second file has to end the first, which
    // keeps its three lines and gets nothing of what follows.
    ASSERT_TRUE(OpenTrace(second, false));
    TraceLine("to b");
    CloseTrace();
    EXPECT_EQ(LinesOf(first).back(), "to a");
    EXPECT_EQ(LinesOf(first).size(), 3u);
    EXPECT_EQ(LinesOf(second).back(), "to b");
}

// The descriptor flags of this process's open descriptor for `path`; -1 when none is open.
int DescriptorFlagsOf(const fs::path& path)
{
    // On Linux this folder has one link for each open descriptor, named by its number and pointing
    // to the file.
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        // The error code form does not throw; a link that can't be read gives an empty path, which
        // matches nothing.
        if (fs::read_symlink(entry.path(), error) == path)
            return ::fcntl(std::stoi(entry.path().filename().string()), F_GETFD);
    }
    return -1;
}

TEST_F(TraceFileTest, AProgramStartedByTheRuntimeDoesNotInheritTheFile)
{
    // Both ways of opening are tried, since each must set the flag.
    for (const bool append : {false, true}) {
        ASSERT_TRUE(OpenTrace(PathOf("run.trc"), append));
        // The links show the resolved path, so the name has to be resolved too, for instance when
        // the temporary folder is itself a link.
        const int flags = DescriptorFlagsOf(fs::canonical(PathOf("run.trc")));
        // Must stop here: -1 has all bits set and would pass the flag test below.
        ASSERT_NE(flags, -1);
        EXPECT_TRUE(flags & FD_CLOEXEC) << "append " << append;
        CloseTrace();
    }
}

// A failed open does not fall back to the earlier trace: a.trc was open, and tracing is off
// afterwards.
TEST_F(TraceFileTest, FileThatCannotBeOpenedLeavesTracingOff)
{
    ASSERT_TRUE(OpenTrace(PathOf("a.trc"), false));
    EXPECT_FALSE(OpenTrace(PathOf("no_such_folder/x.trc"), false));
    EXPECT_FALSE(TraceOn());
    EXPECT_FALSE(OpenTrace(folder_.string(), false));  // a folder, not a file
    EXPECT_FALSE(TraceOn());
}

}  // namespace
}  // namespace qel
