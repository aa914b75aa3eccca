// Print destination and page control: the letters, the printer's settings from QELPRO.INI,
// leaving the spool, a printer that cannot start, "Continue Report?", the temporary switch,
// and the wait for a key.
#include "core/output/print_destination.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/program/program.h"
#include "core/runtime/program_control_state.h"
#include "core/shared/runtime_services.h"
#include "core/shared/runtime_settings.h"
#include "core/vm/execute_loop.h"
#include "core/vm/traps.h"
#include "tests/support/fake_control_services.h"
#include "tests/support/fake_error_messages.h"
#include "tests/support/fake_program_services.h"
#include "tests/support/program_builder.h"
#include "tests/support/scripted_dialogs.h"

namespace qel {
namespace {

namespace fs = std::filesystem;
using Calls = std::vector<std::string>;

// INT's setting as the test gives it; raising records the trap.
class FakeTraps : public LoopServices {
public:
    bool PushNestedMarkers(TPrgData&) override { return true; }
    bool TrapIgnored(TPrgData&, int trap) override { return trap == kTrapInterrupt && kind == 'I'; }
    bool TrapIsSet(TPrgData&, int trap) override { return trap == kTrapInterrupt && kind == 'G'; }
    void RaisePendingTrap(TPrgData& p) override
    {
        raised.push_back(p.run.pendingTrap);
        // Raising uses up the pending mark, so the code that waits does not find the same trap a
        // second time.
        p.run.trapPending = false;
    }
    char kind = 'U';  // U unset, G goto, I ignore
    std::vector<int> raised;
};

class PrintDestinationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps parallel test runs apart, and anything an earlier run left under
        // the same name is removed first.
        dir_ = fs::temp_directory_path() / ("qel_print_test_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        Settings().iniFolder = dir_.string();
        Services().loopServices = &traps_;
        auto base = std::make_unique<test::FakeWindow>("base", &screen_.windowLog, 1, 1, 80, 25);
        // Taken before the move, because ownership then passes to the program's windows. The tests
        // use the raw pointer only to set and read the cursor.
        window_ = base.get();
        Windows(p())->SetBaseWindow(std::move(base));
    }
    void TearDown() override
    {
        // These services and settings are global, so they are put back here even when a test stops
        // at a failed assertion before its own reset.
        Services().loopServices = &StackLoopServices();
        Settings().iniFolder.clear();
        Settings().closingRuntime = false;
        fs::remove_all(dir_);
    }
    TPrgData& p() { return b_.program(); }
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // next call reads it. An earlier file is replaced.
    void WriteIni(const std::string& text) { std::ofstream(dir_ / "QELPRO.INI") << text; }

    ScopedDialogs dialogs_;
    ScopedErrorMessages messages_;
    test::FakeProgramServices services_;
    test::FakeScreenServices screen_;
    test::FakePrintServices print_;
    FakeTraps traps_;
    // Declared after the fakes and so destroyed before them; the base window keeps a pointer to
    // the log in screen_.
    test::ProgramBuilder b_;
    test::FakeWindow* window_ = nullptr;
    fs::path dir_;
};

// Q and the zero letter both become S, while D, W and X are kept. None of them may start a printer
// document; P, which does, has its own tests.
TEST_F(PrintDestinationTest, LettersOutsideTheSetMeanScreen)
{
    const struct {
        char given, taken;
    } cases[] = {{'Q', 'S'}, {'S', 'S'}, {'D', 'D'}, {'W', 'W'}, {'X', 'X'}, {0, 'S'}};
    for (const auto& c : cases) {
        SetPrintDestination(p(), c.given);
        EXPECT_EQ(p().print.destination, c.taken) << c.given;
    }
    EXPECT_EQ(std::count(print_.calls.begin(), print_.calls.end(), "BeginDocument"), 0);
}

// The section exists but has no lines, so each value checked here is a default. The call list also
// fixes the order: the document begins before the line height of the font is requested.
TEST_F(PrintDestinationTest, EmptyPrinterSectionGivesTheFontDefaults)
{
    WriteIni("[Office Laser]\n");
    SetPrintDestination(p(), 'P');
    const PrinterSettings& s = ControlState(p()).printer;
    EXPECT_FALSE(s.direct);
    EXPECT_EQ(s.fontName, "Courier New");
    EXPECT_EQ(p().print.regularFontSize, 11);
    EXPECT_EQ(p().print.compressedFontSize, 7);
    EXPECT_EQ(s.marginTop, 0);
    EXPECT_EQ(s.marginSide, 0);
    EXPECT_FALSE(s.bold);
    EXPECT_EQ(s.lineHeight, 115);
    EXPECT_TRUE(p().print.jobActive);
    EXPECT_EQ(print_.calls, (Calls{"BeginDocument", "LineHeight Courier New 11"}));
}

// Without a PrintLaser line the printer counts as a laser, so only an explicit 0 selects GENERIC.
// The width comes from the file, while the 60 lines are the default, as the file gives none.
TEST_F(PrintDestinationTest, DirectPrintingWithoutDriverLoadsHp2ForALaserElseGeneric)
{
    const struct {
        const char* laserLine;
        const char* driver;
    } cases[] = {{"", "HP2"}, {"PrintLaser=1\n", "HP2"}, {"PrintLaser=0\n", "GENERIC"}};
    for (const auto& c : cases) {
        WriteIni(std::string("[Office Laser]\nPrintDirect=1\nPrintWidth=132\n") + c.laserLine);
        // The check below looks at the first call, so calls from the previous case must be gone.
        print_.calls.clear();
        SetPrintDestination(p(), 'P');
        EXPECT_EQ(print_.calls.at(0), std::string("LoadPrinterControlFile ") + c.driver);
        EXPECT_EQ(p().print.width, 132);
        EXPECT_EQ(p().print.lines, 60);
        // Also prepares the next case: with the document ended, choosing P again starts afresh and
        // reads the new settings.
        SetPrintDestination(p(), 'S');  // ends the document
        EXPECT_EQ(print_.calls.back(), "EndDocument");
    }
}

// Two form feeds are expected: one from the page end, as direct printing ejects there, and one on
// leaving the printer, because the paper is continuous. Both must come before EndDocument, or the
// last sheet would not be part of the job.
TEST_F(PrintDestinationTest, ContinuousPaperIsEjectedBeforeTheDocumentEnds)
{
    WriteIni("[Office Laser]\nPrintDirect=1\nPrintContinuous=1\n");
    SetPrintDestination(p(), 'P');
    print_.calls.clear();
    EndOutputPage(p());  // direct printing ejects at a page end
    SetPrintDestination(p(), 'S');
    EXPECT_EQ(print_.calls, (Calls{"FormFeed", "FormFeed", "EndDocument"}));
    EXPECT_FALSE(p().print.jobActive);
}

// An aborted start cancels printing silently, while a failed one also shows a box. In both cases
// no job is active, and after the failure the destination is still P. Choosing P a second time
// tries the start again.
TEST_F(PrintDestinationTest, PrinterThatCannotStartIsCancelledWithAWarning)
{
    print_.start = DocumentStart::Aborted;
    SetPrintDestination(p(), 'P');
    EXPECT_TRUE(p().print.cancelled);
    EXPECT_FALSE(p().print.jobActive);
    EXPECT_TRUE(dialogs_->boxes().empty());

    print_.start = DocumentStart::Failed;
    dialogs_->answer(IDOK);
    SetPrintDestination(p(), 'P');
    EXPECT_TRUE(p().print.cancelled);
    EXPECT_FALSE(p().print.jobActive);
    EXPECT_EQ(p().print.destination, 'P');
    EXPECT_EQ(dialogs_->boxes().size(), 1u);
}

TEST_F(PrintDestinationTest, LeavingTheSpoolShowsTheViewerOnceAndDeletesTheFile)
{
    const fs::path spool = dir_ / "SPOOL.TXT";
    std::ofstream(spool) << "page 1\n";
    SetPrintDestination(p(), 'W');
    // The spool state is set by hand, after the switch to W, since nothing in this test prints any
    // output that would open the file.
    p().print.spoolFileOpen = true;
    p().print.spoolFileName = spool.string();
    p().print.pageCount = 3;
    SetPrintDestination(p(), 'S');
    EXPECT_EQ(services_.calls, (Calls{"ShowSpoolViewer 3"}));
    EXPECT_EQ(print_.calls, (Calls{"OutputNewLine", "ClosePrintFile"}));
    EXPECT_FALSE(fs::exists(spool));
    EXPECT_FALSE(p().print.spoolFileOpen);
    // The spool is already closed and its file deleted, so choosing the screen again must not
    // bring up the viewer a second time.
    SetPrintDestination(p(), 'S');
    EXPECT_EQ(services_.calls.size(), 1u);
}

// Cancel sets the break flag only when the interrupt trap is unset. With a goto trap it raises the
// trap instead, and when the interrupt is ignored it does neither. OK simply goes on. In all four
// cases the screen is cleared and the cursor returns to 1, 1.
TEST_F(PrintDestinationTest, ContinueReportCancelFollowsTheInterruptTrap)
{
    const struct {
        char kind;
        int answer;
        bool breaks;
        std::size_t raised;
    } cases[] = {{'U', IDCANCEL, true, 0},
                 {'G', IDCANCEL, false, 1},
                 {'I', IDCANCEL, false, 0},
                 {'U', IDOK, false, 0}};
    for (const auto& c : cases) {
        traps_.kind = c.kind;
        traps_.raised.clear();
        p().run.breakFlag = false;
        screen_.windowLog.clear();
        // Away from the home position, so the checks for 1, 1 prove that the cursor was moved.
        window_->SetCursor(5, 9);
        dialogs_->answer(c.answer);
        EndOutputPage(p());
        EXPECT_EQ(dialogs_->boxes().back().text, "Continue Report?");
        EXPECT_EQ(p().run.breakFlag, c.breaks) << c.kind;
        EXPECT_EQ(traps_.raised.size(), c.raised) << c.kind;
        EXPECT_EQ(screen_.windowLog, (Calls{"base clear"}));
        EXPECT_EQ(window_->CursorColumn(), 1);
        EXPECT_EQ(window_->CursorRow(), 1);
    }
}

TEST_F(PrintDestinationTest, OutputPositionIsTheWindowCursorOnScreenElseTheCounters)
{
    window_->SetCursor(7, 4);
    EXPECT_EQ(OutputLine(p()), 4);
    EXPECT_EQ(OutputColumn(p()), 7);
    EXPECT_EQ(OutputRowCount(p()), 25);
    SetOutputLine(p(), 10);
    EXPECT_EQ(window_->CursorRow(), 10);

    // From here on the position is kept in the program's own counters, so the column can be set
    // without a window. A page end now only marks a new page and returns to column 1.
    SetPrintDestination(p(), 'D');
    SetOutputColumn(p(), 33);
    EXPECT_EQ(OutputColumn(p()), 33);
    EXPECT_EQ(OutputColCount(p()), p().print.width);
    EndOutputPage(p());
    EXPECT_TRUE(ControlState(p()).newPage);
    EXPECT_EQ(OutputColumn(p()), 1);
}

// Switching changes the destination letter and keeps the old one, but starts no document and opens
// no file, so the print services are never called. The last argument turns full screen on for the
// switch and off again for the restore.
TEST_F(PrintDestinationTest, SwitchAndRestoreOpenNothing)
{
    SetPrintDestination(p(), 'D');
    SwitchOutput(p(), 'P', true);
    EXPECT_EQ(p().print.destination, 'P');
    EXPECT_TRUE(Windows(p())->fullScreen);
    RestoreOutput(p(), true);
    EXPECT_EQ(p().print.destination, 'D');
    // Zero means that no switch is open, so there is nothing to restore.
    EXPECT_EQ(p().print.savedDestination, 0);
    EXPECT_FALSE(Windows(p())->fullScreen);
    SwitchOutput(p(), 'W', false);  // only P and S switch
    EXPECT_EQ(p().print.destination, 'D');
    EXPECT_TRUE(print_.calls.empty());
}

// The wait runs one step of the script for each round of message handling. The first step does
// nothing, so the wait has to go on to the second, where the key arrives. The key only ends the
// pause: its code is replaced by the earlier one and its ready mark is cleared, so the program
// does not take it as input.
TEST_F(PrintDestinationTest, WaitForKeyEndsOnKeyTrapOrLeaveField)
{
    p().entry.lastKey = 0x41;
    screen_.pumpScript = {[] {},
                          [&] {
                              p().entry.lastKey = 0x99;
                              p().entry.keyReady = true;
                          }};
    WaitForKey(p());
    EXPECT_EQ(screen_.pumps, 2u);
    EXPECT_EQ(p().entry.lastKey, 0x41);  // the key code is put back
    EXPECT_FALSE(p().entry.keyReady);

    screen_.pumps = 0;
    screen_.pumpScript = {[&] {
        p().run.trapPending = true;
        p().run.pendingTrap = 7;
    }};
    // Set before the wait and expected to be cleared after it, so a break from earlier does not
    // remain once the trap has been raised.
    p().run.breakFlag = true;
    WaitForKey(p());
    EXPECT_EQ(traps_.raised, (std::vector<int>{7}));
    EXPECT_FALSE(p().run.breakFlag);

    screen_.pumps = 0;
    screen_.pumpScript = {[&] { p().entry.leaveField = true; }};
    WaitForKey(p());
    EXPECT_EQ(screen_.pumps, 1u);
}

// In both halves the first round ends the wait, and the second step fails the test if messages are
// handled again.
TEST_F(PrintDestinationTest, WaitForKeyEndsWhenTheProgramIsGoneOrTheRuntimeCloses)
{
    screen_.pumpScript = {[] { Settings().closingRuntime = true; }, [] { FAIL() << "pumped on"; }};
    WaitForKey(p());
    EXPECT_EQ(screen_.pumps, 1u);
    // Must be reset here; otherwise the second wait would end because the runtime is closing and
    // say nothing about the deleted program.
    Settings().closingRuntime = false;

    auto other = TPrgData::CreateBlank(false, nullptr);
    TPrgData* raw = other.get();
    screen_.pumps = 0;
    // Deletes the program from inside its own wait, as a message handler can. WaitForKey must then
    // notice this before it touches the program again, because its reference no longer refers to a
    // live object.
    screen_.pumpScript = {[&] { other.reset(); }, [] { FAIL() << "pumped on"; }};
    WaitForKey(*raw);
    EXPECT_EQ(screen_.pumps, 1u);
}

// A program stopped while it waits (a fatal error in an event run, QUIT from a routine) must
// not sit in a print pause until a key comes that nothing will read.
TEST_F(PrintDestinationTest, WaitForKeyEndsWhenItsProgramIsStopped)
{
    p().entry.lastKey = 0x41;
    screen_.pumpScript = {[&] { p().run.stopFlag = true; }, [] { FAIL() << "pumped on"; }};
    WaitForKey(p());
    EXPECT_EQ(screen_.pumps, 1u);
    // The wait leaves the stop flag set, so that the callers can see it and stop too. No trap is
    // raised on the way out.
    EXPECT_TRUE(p().run.stopFlag);
    EXPECT_TRUE(traps_.raised.empty());
}

}  // namespace
}  // namespace qel
