// Program control statements in small programs: CHAIN's target kinds and its return, the
// parameter text between runtimes and PARAM, the program slots, EXEC of real commands,
// TRACE, WRAP/REWRAP and the one-shot and do-nothing statements.
#include "core/program/run_error_numbers.h"
#include "core/runtime/program_control.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/program/program.h"
#include "core/program/program_lists.h"
#include "core/program/program_writer.h"
#include "core/program/trace.h"
#include "core/runtime/program_control_state.h"
#include "core/runtime/shell_execute.h"
#include "core/shared/runtime_settings.h"
#include "tests/core/assignment_test_support.h"
#include "tests/support/fake_control_services.h"
#include "tests/support/fake_program_services.h"
#include "tests/support/run_marks.h"

namespace qel {
namespace {

namespace fs = std::filesystem;
using test::AddMark;
using test::ProgramBuilder;
using Marks = std::vector<std::string>;

// The list is shared by the programs of one test: a caller's marks and those of the program it
// runs land here in run order, so a single vector shows both who ran and when.
std::vector<std::string>& gMarks = test::MarksSeen();

// Binary mode keeps the "\r\n" line ends that the trace test looks for. A file that cannot be
// opened gives "", so a missing file shows up as a failed comparison.
std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class ProgramControlTest : public test::AssignmentTest {
protected:
    void SetUp() override
    {
        AssignmentTest::SetUp();
        test::InstallMarks();
        // The process id and the test name keep test processes that run side by side out of each
        // other's folder.
        dir_ = fs::temp_directory_path() /
               ("qel_pc_test_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that died before TearDown may have left files under the same process id, and a
        // stale program or log would change the result.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        Settings().dataPath = dir_.string();
    }
    void TearDown() override
    {
        // The trace belongs to the process, not to a program. A test that stops early would
        // otherwise leave it writing into a folder that is about to be removed.
        CloseTrace();
        Settings().dataPath.clear();
        // Settings are shared by the whole process, so what a test changed here is put back by
        // hand for the next one.
        Settings().cmdLineParams.clear();
        Settings().launchedAsChild = false;
        Settings().chainNoDelete = Settings().chainNoSave = false;
        // A test's hook captures its locals by reference, so it has to be gone before another
        // program reaches a mark.
        test::AtMark() = nullptr;
        AssignmentTest::TearDown();
        InitCommandTable();
        fs::remove_all(dir_);
    }
    TPrgData& p() { return b_.program(); }
    // A program file in the data folder: marks 1, QUITs, then would mark 99.
    void SaveQuitter(const std::string& file)
    {
        EmptyProgramOptions o = ProgramBuilder::Defaults();
        o.fileName = file;
        ProgramBuilder b(o);
        AddMark(b, 1);
        // A 99 in the list of marks would show that QUIT did not end the program.
        b.Add("QUIT");
        AddMark(b, 99);
        // ASSERT_TRUE in a helper returns from the helper alone; the calling test goes on without
        // the file.
        ASSERT_TRUE(SaveProgram(b.program(), (dir_ / file).string()));
    }
    // Defines a type A field and writes its value straight into its storage. The value is filled
    // with blanks or cut to the length, so the write covers the field exactly: "old1" in 4 bytes
    // stays as it is, "" becomes four blanks. The returned reference is what F, Entry and AlphaOf
    // take.
    int32_t AlphaField(ProgramBuilder& b, std::string_view name, std::string_view value,
                       int32_t length = 10)
    {
        const int32_t ref = b.Field(name, 'A', length);
        std::string padded(value);
        padded.resize(static_cast<std::size_t>(length), ' ');
        Mem().writeBytes(b.Entry(ref).data,
                         std::span(reinterpret_cast<const uint8_t*>(padded.data()), padded.size()));
        return ref;
    }

    test::FakeProgramServices services_;
    // Calls are kept as text, so a test can ask for one by its words and arguments, as in
    // "CreateBaseWindow SLOT".
    test::FakeScreenServices screen_;
    fs::path dir_;
};

// An extension in the name decides the target kind; without one the caller's own kind does. So
// "pay" gives 0 from a character program, "PAY" gives 1 from a form program, and "pay.run" gives 0
// even from a form program. Kind 0 runs nested inside the CHAIN statement, while kind 1 is left
// pending and ends the caller's run, which is why those cases have no marks.
TEST_F(ProgramControlTest, ChainTargetKindAndReturnToTheCaller)
{
    SaveQuitter("PAY.RUN");
    const struct {
        const char* name;
        bool fromForm;
        int kind;
        Marks marks;  // a character target runs now and the caller goes on after CHAIN
    } cases[] = {
        {"pay", false, 0, {"PAY:1", "TEST:2"}},
        {"PAY.RWN", false, 1, {}},
        {"PAY", true, 1, {}},
        {"pay.run", true, 0, {"PAY:1", "TEST:2"}},
    };
    for (const auto& c : cases) {
        EmptyProgramOptions o = ProgramBuilder::Defaults();
        o.formProgram = c.fromForm;
        ProgramBuilder b(o);
        b.Add("CHAIN").Option("", b.Alpha(c.name));
        // This mark tells the two outcomes apart: it is reached when CHAIN comes back to the
        // caller and missed when the target is left pending.
        AddMark(b, 2);
        b.Add("QUIT");
        gMarks.clear();
        RunProgram(b);
        EXPECT_EQ(gMarks, c.marks) << c.name;
        EXPECT_EQ(b.program().run.chainKind, c.kind) << c.name;
        std::string upper = c.name;
        for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        // The target is recorded in upper case with the data folder in front and no extension
        // added: "pay" becomes the folder, a backslash and "PAY". The folder part keeps its case.
        EXPECT_EQ(b.program().run.chainTarget, dir_.string() + "\\" + upper) << c.name;
        EXPECT_EQ(b.program().run.chainPending, c.kind == 1) << c.name;
        EXPECT_EQ(CurrentProgram(), &b.program()) << c.name;
    }
    // The programs of the loop are gone by now, so the current-program pointer must go back to one
    // that still lives.
    SetCurrentProgram(&p());
}

TEST_F(ProgramControlTest, ChainOfAMissingProgramLetsTheCallerGoOn)
{
    // The answer is queued before the run, because the box comes up in the middle of it.
    dialogs_->answer(IDOK);
    b_.Add("CHAIN").Option("", b_.Alpha("NOSUCH"));
    AddMark(b_, 2);
    b_.Add("QUIT");
    Run();
    EXPECT_EQ(gMarks, (Marks{"TEST:2"}));
    ASSERT_EQ(dialogs_->boxes().size(), 1u);
    // The message names the file with the extension that CHAIN added for a character program, and
    // has more text around it, hence the search.
    EXPECT_NE(dialogs_->boxes()[0].text.find("NOSUCH.RUN does not exist"), std::string::npos);
}

TEST_F(ProgramControlTest, ChainParamTextDoublesQuotesAndPARAMTakesTheValuesBackWhole)
{
    const int32_t a = AlphaField(b_, "A", "a", 1);
    const int32_t b = AlphaField(b_, "B", "b", 1);
    SetParamList(p(), 'C', List({b_.F(a), b_.F(b)}).ref, p());
    // Each value stands in single quotes, with a comma between; one more single quote and a double
    // quote enclose the whole. For a and b that makes 11 characters.
    EXPECT_EQ(ChainParamText(p()), "\"''a','b''\"");

    // A quote, a comma and a blank inside the values would break a plain split at commas.
    const int32_t x = AlphaField(b_, "X", "it's", 4);
    const int32_t y = AlphaField(b_, "Y", "x, y", 4);
    SetParamList(p(), 'C', List({b_.F(x), b_.F(y)}).ref, p());
    // Dropping two characters at both ends removes the outer double and single quotes. Applied to
    // the text for a and b above, substr(2, 7) would leave 'a','b'.
    const std::string text = ChainParamText(p());
    // What the child instance makes of its parameter: no double quotes, first and last gone.
    Settings().cmdLineParams = text.substr(2, text.size() - 4);
    const int32_t r1 = AlphaField(b_, "R1", "", 4);
    const int32_t r2 = AlphaField(b_, "R2", "", 4);
    b_.Add("PARAM").Option("", List({b_.F(r1), b_.F(r2)}));
    Run();
    EXPECT_EQ(AlphaOf(r1), "it's");
    EXPECT_EQ(AlphaOf(r2), "x, y");
    // PARAM uses the text up, so a later PARAM does not find the same values again.
    EXPECT_TRUE(Settings().cmdLineParams.empty());
}

TEST_F(ProgramControlTest, ParamFromCommandLineSkipsShortParts)
{
    // The old values show which fields PARAM wrote and which it left alone.
    const int32_t f1 = AlphaField(b_, "F1", "old1", 4);
    const int32_t f2 = AlphaField(b_, "F2", "old2", 4);
    const int32_t f3 = AlphaField(b_, "F3", "old3", 4);
    // The middle part is a single character without quotes. It is skipped but still counts as a
    // position, so 'CD' goes to the third field and the second keeps "old2". Values shorter than
    // the field are filled with blanks.
    Settings().cmdLineParams = "'AB',X,'CD'";
    b_.Add("PARAM").Option("", List({b_.F(f1), b_.F(f2), b_.F(f3)}));
    Run();
    EXPECT_EQ(AlphaOf(f1), "AB  ");
    EXPECT_EQ(AlphaOf(f2), "old2");
    EXPECT_EQ(AlphaOf(f3), "CD  ");
}

TEST_F(ProgramControlTest, ParamFromTheParentListAndNotInAChildInstance)
{
    const int32_t v = AlphaField(b_, "V", "HELLO", 5);
    // The parent's list is matched to the child's fields by position: the text goes to T, and the
    // number 42 to N as a 4-byte integer.
    SetParamList(p(), 'C', List({b_.F(v), b_.Long(42)}).ref, p());
    EmptyProgramOptions o = ProgramBuilder::Defaults();
    o.parent = &p();
    ProgramBuilder child(o);
    const int32_t t = child.Field("T", 'A', 5);
    const int32_t n = child.Field("N", 'R', 6);
    child.Add("PARAM").Option("", ListIn(child, {child.F(t), child.F(n)}));
    RunProgram(child);
    EXPECT_EQ(ReadText(child.Entry(t).data, 5), "HELLO");
    EXPECT_EQ(Mem().readI32(child.Entry(n).data), 42);

    // A runtime launched as a child instance does not read the parent program's list, even though
    // this program still has a parent.
    Settings().launchedAsChild = true;
    // The first run left 42 here; with a zero in its place, a second transfer would show.
    Mem().writeI32(child.Entry(n).data, 0);
    RunProgram(child);
    EXPECT_EQ(Mem().readI32(child.Entry(n).data), 0);
    // The child is a local of this test and must not stay the current program.
    SetCurrentProgram(&p());
}

TEST_F(ProgramControlTest, ParameterListLargerThanTheListIsRefused)
{
    dialogs_->answer(IDOK);
    // One byte over the limit is enough. The list is refused as a whole and stays at its default,
    // not filled with a cut value.
    SetParamList(p(), 'C', b_.Alpha(std::string(kParameterListSize + 1, 'F')).ref, p());
    EXPECT_EQ(messages_.asked(), (std::vector<int>{kErrParameterList}));
    EXPECT_EQ(p().parameterList, decltype(p().parameterList){});
}

TEST_F(ProgramControlTest, SlotNumbersOutsideOneToTenWarn)
{
    dialogs_->answer(IDOK);
    dialogs_->answer(IDOK);
    // 11 and 0 lie just outside the two ends of the range 1 to 10. The second warning also shows
    // that the run goes on after the first, so two answers are queued.
    b_.Add("RAP").Option("", b_.Alpha("X")).Option("NUM", b_.Long(11));
    b_.Add("CHAINR").Option("", b_.Long(0));
    b_.Add("QUIT");
    Run();
    EXPECT_EQ(messages_.asked(), (std::vector<int>{kErrBadSlot, kErrBadSlot}));
}

TEST_F(ProgramControlTest, SlotProgramRunsAsAChildAndGivesTheFieldEntryFlagBack)
{
    SaveQuitter("SLOT.RUN");
    p().entry.fieldEntry = true;
    // Starts as true so that the check for false passes only if the hook ran and saw the caller's
    // flag cleared.
    bool callerEntryDuringChild = true;
    TPrgData* childSeen = nullptr;
    test::AtMark() = [&](TPrgData& running) {
        // The hook runs at the caller's own mark 2 as well; that call is not about the child.
        if (&running == &p()) return;
        childSeen = &running;
        callerEntryDuringChild = p().entry.fieldEntry;
        EXPECT_EQ(running.parent, &p());
        // Slot numbers count from 1 and the table from 0, so slot 3 is index 2. The child sees the
        // slot that its parent filled with RAP.
        EXPECT_EQ(running.programSlots[2].name, "SLOT");
    };
    b_.Add("RAP").Option("", b_.Alpha("SLOT")).Option("NUM", b_.Long(3));
    b_.Add("CHAINR").Option("", b_.Long(3));
    AddMark(b_, 2);
    b_.Add("QUIT");
    Run();
    EXPECT_EQ(gMarks, (Marks{"SLOT:1", "TEST:2"}));
    EXPECT_NE(childSeen, nullptr);
    EXPECT_FALSE(callerEntryDuringChild);
    // The flag is cleared while the child runs and put back to the value it had before CHAINR,
    // here true.
    EXPECT_TRUE(p().entry.fieldEntry);
    EXPECT_EQ(CurrentProgram(), &p());
    EXPECT_TRUE(screen_.Called("CreateBaseWindow SLOT"));
}

// Runs a real script through EXEC. The script writes its arguments one to a line and exits with
// the first of them, so a test picks the exit code and can read back exactly what was passed.
class ExecTest : public ProgramControlTest {
protected:
    void SetUp() override
    {
        ProgramControlTest::SetUp();
        const fs::path script = dir_ / "args.sh";
        // The stream is a temporary and closes at the end of this statement, which matters because
        // Linux refuses to execute a file still open for writing. "args.out" has no folder, so
        // finding it in dir_ also shows that the command ran in the data folder.
        std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > args.out\nexit \"$1\"\n";
        fs::permissions(script, fs::perms::owner_all);
    }
    // Builds and runs a program of one EXEC and a QUIT, and gives back the result flag that EXEC
    // left. An empty parameter text leaves WITH out altogether; byte 10 set to 'Y' makes EXEC wait
    // for the command to end.
    bool Exec(const std::string& file, const std::string& with, bool wait)
    {
        ProgramBuilder run;
        auto e = run.Add("EXEC").Option("", run.Alpha(file));
        if (!with.empty()) e.Option("WITH", run.Alpha(with));
        if (wait) e.Byte(10, 'Y');
        run.Add("QUIT");
        run.program().run.execResult = !wait;  // so that each case shows its own result
        RunProgram(run);
        // The program built here ends with this call, so the fixture's own becomes current again.
        SetCurrentProgram(&p());
        return run.program().run.execResult;
    }
};

// The flag is not a plain test for zero: exit code 31 still counts as success, while 40 does not.
// Without waiting it tells just whether the command started. "ARGS.SH" finds args.sh, so the case
// of the name does not matter.
TEST_F(ExecTest, ResultFlagFollowsTheExitCodeAndAFailedStartIsFalse)
{
    const struct {
        const char* file;
        const char* with;
        bool wait;
        bool result;
    } cases[] = {
        {"NOSUCH.EXE", "", false, false},  // a failed start is no success
        {"NOSUCH.EXE", "", true, false},  {"args.sh", "0", true, true},
        {"ARGS.SH", "40", true, false},   {"args.sh", "31", true, true},
        {"args.sh", "0", false, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Exec(c.file, c.with, c.wait), c.result) << c.file << c.with;
    EXPECT_EQ(WaitingExecCount(), 0);
}

TEST_F(ExecTest, ParametersAreAnArgumentVectorNeverAShellLine)
{
    // Double quotes group words and a backslash makes a quote literal, while single quotes, the
    // semicolon and ${IFS} are ordinary characters. A shell would have split the line at the
    // semicolon and created "pwned". The leading 0 is the script's exit code.
    EXPECT_TRUE(Exec("args.sh", "0 \"two words\" ;touch${IFS}pwned 'q' a\\\"b", true));
    EXPECT_EQ(ReadFile(dir_ / "args.out"), "0\ntwo words\n;touch${IFS}pwned\n'q'\na\"b\n");
    EXPECT_FALSE(fs::exists(dir_ / "pwned"));
}

TEST(SplitWindowsArgumentsTest, WindowsQuotingRules)
{
    // Backslashes matter only in front of a double quote: two of them give one backslash and leave
    // the quote to open a group, one gives a literal quote, and those in a path stay as they are.
    // A doubled quote inside a quoted group gives one quote.
    const struct {
        const char* text;
        std::vector<std::string> args;
    } cases[] = {
        {"", {}},
        {"  a   b ", {"a", "b"}},
        {"\"a b\" c", {"a b", "c"}},
        {"a\\\\\"b c\"", {"a\\b c"}},
        {"a\\\"b", {"a\"b"}},
        {"C:\\DIR\\FILE.TXT", {"C:\\DIR\\FILE.TXT"}},
        {"\"say \"\"hi\"\"\"", {"say \"hi\""}},
    };
    for (const auto& c : cases) EXPECT_EQ(SplitWindowsArguments(c.text), c.args) << c.text;
}

TEST_F(ProgramControlTest, TraceStartsTwiceWritesAndStops)
{
    Settings().fileVersion = "6.2.0.123";
    const std::string first = (dir_ / "ONE.LOG").string();
    const std::string second = (dir_ / "TWO.LOG").string();
    // Byte 0 selects the action, 'S' to start, 'W' to write and 'X' to stop; the operand at 1 is
    // the file name or the text.
    b_.Add("TRACE").Byte(0, 'S').At(1, b_.Alpha(first));
    b_.Add("TRACE").Byte(0, 'W').At(1, b_.Alpha("hello"));
    // Starting again while a trace is open moves it to the new file, so later text must not reach
    // the first one.
    b_.Add("TRACE").Byte(0, 'S').At(1, b_.Alpha(second));
    b_.Add("TRACE").Byte(0, 'W').At(1, b_.Alpha("second file"));
    b_.Add("TRACE").Byte(0, 'X');
    b_.Add("TRACE").Byte(0, 'W').At(1, b_.Alpha("after stop"));
    b_.Add("QUIT");
    Run();
    const std::string one = ReadFile(first);
    const std::string two = ReadFile(second);
    // rfind with position 0 is a prefix test: the header must be the very first text in the file.
    EXPECT_EQ(one.rfind("QELPRo verion 6.2 Build 0.123\r\n", 0), 0u) << one;
    EXPECT_NE(one.find("hello\r\n"), std::string::npos);
    EXPECT_EQ(one.find("second file"), std::string::npos);
    EXPECT_NE(two.find("second file\r\n"), std::string::npos);
    EXPECT_EQ(two.find("after stop"), std::string::npos);
    EXPECT_FALSE(TraceOn());
    // TearDown does not reset the version, so the test does it.
    Settings().fileVersion.clear();
}

TEST_F(ProgramControlTest, TraceFileThatCannotBeOpenedWarns)
{
    dialogs_->answer(IDOK);
    // The folder is never created, so opening the file for writing fails.
    const std::string bad = (dir_ / "NOFOLDER" / "X.LOG").string();
    b_.Add("TRACE").Byte(0, 'S').At(1, b_.Alpha(bad));
    b_.Add("QUIT");
    Run();
    ASSERT_EQ(dialogs_->boxes().size(), 1u);
    EXPECT_EQ(dialogs_->boxes()[0].text, "Unable to open file: " + bad);
    EXPECT_FALSE(TraceOn());
}

TEST_F(ProgramControlTest, RewrapShowsAllButTheLastCharacterAndLeavesTheField)
{
    const int32_t f = AlphaField(b_, "MEMO", "ABCDEFGHIJ", 10);
    b_.Add("WRAP").Option("", b_.F(f)).Option("COL", b_.Long(12));
    b_.Add("QUIT");
    Run();
    EXPECT_EQ(ControlState(p()).memoText, "ABCDEFGHI");
    // The width is counted at 9 units to a column, so COL 12 gives 108.
    EXPECT_EQ(ControlState(p()).memoWidth, 12 * 9);
    SetAlpha(f, "0123456789");
    // The program has already run to its QUIT; the stop flag is cleared before the command is
    // called directly on it.
    p().run.stopFlag = false;
    CmdREWRAP(p());
    EXPECT_EQ(ControlState(p()).memoText, "012345678");
    // 12 cells to a line.
    EXPECT_EQ(ControlState(p()).memoLines, std::vector<std::string>{"012345678"});
    // The last character is left out of the shown text alone; the field keeps all ten.
    EXPECT_EQ(AlphaOf(f), "0123456789");
}

TEST_F(ProgramControlTest, SmallStatementsAndOneShotFlags)
{
    // A value other than zero, so that the reset to 0 checked below can be seen.
    p().print.error = 7;
    for (const uint16_t opcode : {143, 144, 156, 160, 161, 162, 163, 186, 107})
        b_.AddOpcode(opcode, 5);
    b_.AddOpcode(142, 5).Byte(0, 'Y');  // PRTALL ON
    b_.AddOpcode(3, 13).Byte(11, 'Y');  // CURSOR WAIT
    // Nine opcodes, PRTALL and CURSOR come first, which puts UPAR at Start() + 11. The position
    // kept is that of the statement after it, so adding a statement above means changing the 12.
    const int32_t upar = b_.Start() + 12;
    b_.AddOpcode(108, 5);  // UPAR
    for (const uint16_t opcode :
         {0, 39, 96, 105, 111, 114, 117, 118, 119, 132, 148, 157, 158, 180, 182, 195})
        b_.AddOpcode(opcode, 5);
    // Reached only if none of the do-nothing statements stopped the run.
    AddMark(b_, 1);
    b_.Add("QUIT");
    Run();
    EXPECT_EQ(gMarks, (Marks{"TEST:1"}));
    EXPECT_TRUE(p().entry.noRedisplay && p().entry.autoInc && p().entry.listExit &&
                p().entry.noRestart && p().entry.autoDec && p().entry.autoNew);
    EXPECT_TRUE(TakeNoValidMsg(p()));
    // Taking a one-shot flag clears it, so the second call must find it off.
    EXPECT_FALSE(TakeNoValidMsg(p()));
    EXPECT_TRUE(TakeAutoEnter(p()));
    EXPECT_FALSE(TakeAutoEnter(p()));
    EXPECT_EQ(p().print.error, 0);
    EXPECT_TRUE(p().print.all);
    EXPECT_EQ(p().entry.upArrowPosition, upar);
    EXPECT_TRUE(screen_.Called("Cursor busy"));
}

TEST_F(ProgramControlTest, NewRuntimeWithoutAnInstanceTableIsReportedAndGoesOn)
{
    dialogs_->answer(IDOK);
    // With these two option bytes CHAIN tries to start another runtime instead of running PAY in
    // this one. The failure is shown in a box, and the caller goes on with nothing pending.
    b_.Add("CHAIN").Option("", b_.Alpha("PAY")).Byte(17, 'Y').Byte(18, 'Y');
    AddMark(b_, 2);
    b_.Add("QUIT");
    Run();
    EXPECT_EQ(gMarks, (Marks{"TEST:2"}));
    ASSERT_EQ(dialogs_->boxes().size(), 1u);
    EXPECT_NE(dialogs_->boxes()[0].text.find("could not be started"), std::string::npos);
    EXPECT_FALSE(Settings().chainNoDelete);
    EXPECT_FALSE(p().run.chainPending);
}

}  // namespace
}  // namespace qel
