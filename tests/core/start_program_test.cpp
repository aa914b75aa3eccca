// Starting character-screen programs: the file name, a missing program, a program file that
// appears late, the overlay's open-files code, and a CHAIN to a form program and back.
#include "core/runtime/start_program.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "core/program/program.h"
#include "core/program/program_lists.h"
#include "core/program/program_writer.h"
#include "core/shared/runtime_settings.h"
#include "core/vm/execute_loop.h"
#include "tests/support/fake_control_services.h"
#include "tests/support/fake_error_messages.h"
#include "tests/support/fake_program_services.h"
#include "tests/support/program_builder.h"
#include "tests/support/program_folder_test.h"
#include "tests/support/run_marks.h"
#include "tests/support/scripted_dialogs.h"

namespace qel {
namespace {

namespace fs = std::filesystem;
using test::AddMark;
using test::ProgramBuilder;
using Marks = std::vector<std::string>;

// This is a reference to the shared list, so marks made while a program runs show up here. The
// entry "MAIN:1" means program MAIN reached its mark 1.
std::vector<std::string>& gMarks = test::MarksSeen();

class StartProgramTest : public test::ProgramFolderTest {
protected:
    StartProgramTest() : ProgramFolderTest("qel_start_test_") { }
    void TearDown() override
    {
        // Both flags live in the process-wide Settings(), and the missing-program test leaves them
        // true. Without this reset a later test would start as a stand-alone run that is already
        // closing.
        ProgramFolderTest::TearDown();
        Settings().standAloneStart = false;
        Settings().closingRuntime = false;
    }
    std::string Name(const std::string& file) const { return (dir_ / file).string(); }
    void Save(ProgramBuilder& b, const std::string& file)
    {
        // A failed ASSERT returns from Save only, so the calling test goes on to its StartProgram.
        ASSERT_TRUE(SaveProgram(b.program(), Name(file)));
    }
};

TEST(CharacterProgramFileNameTest, RunIsAppendedUnlessPresentInAnyCase)
{
    // Trailing spaces go before the ending is looked at, so "PROG   " gives "PROG.RUN". An ending
    // already there keeps its own case: "prog.run" stays as it is.
    const struct {
        const char* given;
        const char* opened;
    } cases[] = {{"PROG", "PROG.RUN"},
                 {"PROG   ", "PROG.RUN"},
                 {"PROG.RUN", "PROG.RUN"},
                 {"prog.run", "prog.run"},
                 {"C:\\APP\\PROG.RUN  ", "C:\\APP\\PROG.RUN"}};
    for (const auto& c : cases) EXPECT_EQ(CharacterProgramFileName(c.given), c.opened) << c.given;
}

TEST_F(StartProgramTest, ProgramRunsOnTheScreenAndIsFreedAtItsEnd)
{
    ProgramBuilder b;
    AddMark(b, 1);
    b.Add("QUIT");
    Save(b, "MAIN.RUN");
    StartProgram(Name("MAIN"));
    EXPECT_EQ(gMarks, (Marks{"MAIN:1"}));
    // Whole vectors are compared, so an extra call or a changed order fails as well as one left
    // out.
    EXPECT_EQ(screen_.calls, (std::vector<std::string>{"CreateScreenForm", "CreateBaseWindow MAIN",
                                                       "KeyMapping on", "KeyMapping off"}));
    EXPECT_EQ(screen_.windowLog, (std::vector<std::string>{"base:MAIN active", "base:MAIN freed"}));
    EXPECT_EQ(CurrentProgram(), nullptr);
    EXPECT_EQ(RunningPrograms().Size(), 0u);
    EXPECT_FALSE(ProgramStarting());
}

TEST_F(StartProgramTest, MissingProgramIsReportedAndAStandAloneRunEnds)
{
    // The caller stands for a program in the middle of a CHAIN. The failed start must clear its
    // chainPending, and since this is no stand-alone run, the runtime stays open.
    ProgramBuilder caller;
    SetCurrentProgram(&caller.program());
    caller.program().run.chainPending = true;
    // The answer is queued first because the message box opens inside StartProgram.
    dialogs_->answer(IDOK);
    StartProgram(Name("NOSUCH"));
    ASSERT_EQ(dialogs_->boxes().size(), 1u);
    EXPECT_EQ(dialogs_->boxes()[0].text,
              "The file name: " + Name("NOSUCH.RUN") + " does not exist and can't be run.");
    EXPECT_FALSE(caller.program().run.chainPending);
    EXPECT_FALSE(Settings().closingRuntime);

    Settings().standAloneStart = true;
    dialogs_->answer(IDOK);
    StartProgram(Name("NOSUCH"));
    EXPECT_TRUE(Settings().closingRuntime);
    EXPECT_TRUE(screen_.Called("QuitApplication"));
}

TEST_F(StartProgramTest, ProgramFileThatAppearsWithinTheSecondLookStillStarts)
{
    ProgramBuilder b;
    AddMark(b, 1);
    b.Add("QUIT");
    // The image is built before the thread starts, which leaves the thread only bytes to write.
    const auto image = SaveProgramImage(b.program());
    ASSERT_TRUE(image);
    std::thread writer([&] {
        // The delay is there so that the first look most likely finds no file and the start
        // depends on a later one.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const fs::path tmp = dir_ / "late.tmp";
        std::ofstream(tmp, std::ios::binary)
            .write(reinterpret_cast<const char*>(image->data()),
                   static_cast<std::streamsize>(image->size()));
        // The stream is a temporary and is closed before this step. Renaming the finished file
        // makes LATE.RUN appear whole, never half written.
        fs::rename(tmp, dir_ / "LATE.RUN");
    });
    StartProgram(Name("LATE"));
    // The thread uses image and dir_ by reference, so it has to end before the test body does.
    writer.join();
    EXPECT_EQ(gMarks, (Marks{"LATE:1"}));
}

TEST_F(StartProgramTest, OverlayStartCodeRunsExactlyTheTwoOpens)
{
    ProgramBuilder b;
    TPrgData& p = b.program();
    const int32_t lookup = b.Field("OVLOOKUP_HNDL", 'L', 6);
    const int32_t notes = b.Field("OVNOTES_HNDL", 'L', 6);
    struct Seen {
        std::string table;
        Operand handle;
        uint8_t lock;
    };
    // Being static, the list can be used by the lambda below without a capture. It also outlives a
    // run, hence the clear().
    static std::vector<Seen> seen;
    seen.clear();
    // This handler only records the operands at bytes 0, 31 and 10, so the test sees what each
    // open was given without opening a table.
    CommandTable()[64] = [](TPrgData& prg) {
        seen.push_back({OperandText(prg, 0), GetOperand(prg, 31), OperandByte(prg, 10)});
    };
    // Values other than zero show that the call puts the counter and both temp marks back, rather
    // than merely leaving them at a start value.
    p.run.programCounter = 17;
    p.tempUsed = p.tempMark = 12;
    ASSERT_TRUE(RunOverlayStartCode(p));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].table, "ovlookup");
    EXPECT_EQ(seen[0].handle, b.F(lookup));
    EXPECT_EQ(seen[0].lock, 'R');
    EXPECT_EQ(seen[1].table, "ovnotes");
    EXPECT_EQ(seen[1].handle, b.F(notes));
    EXPECT_EQ(p.run.programCounter, 17);
    EXPECT_EQ(p.tempMark, 12);
    EXPECT_EQ(p.tempUsed, 12);

    // This program lacks the two handle fields, so the call returns false and no open runs.
    ProgramBuilder without;
    seen.clear();
    EXPECT_FALSE(RunOverlayStartCode(without.program()));
    EXPECT_TRUE(seen.empty());
}

TEST_F(StartProgramTest, ChainToAFormProgramResumesWhenTheFormProgramEnds)
{
    ProgramBuilder b;
    AddMark(b, 1);
    b.Add("CHAIN").Option("", b.Alpha("FORMS.RWN"));
    AddMark(b, 2);
    b.Add("QUIT");
    Save(b, "MAIN.RUN");

    // The form program takes over and QUITs from its START: the form side frees it, which
    // hands control back to the program that chained to it.
    std::unique_ptr<TPrgData> form;
    // The callback only builds the form program, links it to MAIN and makes it current. It ends
    // later, from the pump script, so MAIN has to wait in between.
    screen_.onStartFormProgram = [&](std::string_view) {
        TPrgData* caller = CurrentProgram();
        EmptyProgramOptions o = ProgramBuilder::Defaults();
        o.formProgram = true;
        o.fileName = "FORMS.RWN";
        o.parent = caller;
        form = BuildEmptyProgram(o);
        form->run.chainedFrom = caller;
        SetCurrentProgram(form.get());
    };
    // The first pump does nothing, which shows that waiting goes on while the form program lives.
    // The second ends it, and a count of exactly 2 shows that pumping stops there.
    screen_.pumpScript = {[] {},
                          [&] {
                              form->run.stopFlag = true;
                              form.reset();
                          }};
    StartProgram(Name("MAIN"));
    // MAIN:2 comes from the statement after CHAIN, so MAIN resumed where it left off instead of
    // starting again.
    EXPECT_EQ(gMarks, (Marks{"MAIN:1", "MAIN:2"}));
    EXPECT_TRUE(screen_.Called("StartFormProgram FORMS.RWN"));
    // The screen is in front again for the rest of MAIN.
    EXPECT_TRUE(screen_.Called("AttachProgram MAIN"));
    EXPECT_EQ(screen_.pumps, 2u);
    EXPECT_EQ(CurrentProgram(), nullptr);
}

}  // namespace
}  // namespace qel
