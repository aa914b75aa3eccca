// Source programs with format sections, compiled into a character-screen program and run:
// MOUNT lays its screen on the current window (read back through the screen reader), SAVES
// and REDSP bring an older screen back, FORMAT sets a field's edit flags, and a report MOUNT
// notes its format for printing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "compiler/rt_compiler.h"
#include "core/output/visual_control.h"
#include "core/program/program.h"
#include "core/program/statement_layouts.h"
#include "core/runtime/sys_data.h"
#include "core/values/number_format.h"
#include "core/vm/command_table.h"
#include "core/vm/evaluator.h"
#include "core/vm/execute_loop.h"
#include "core/vm/operands.h"
#include "platform/address_space.h"
#include "platform/dialogs.h"
#include "screen/entry_controls.h"
#include "screen/field_output_commands.h"
#include "screen/screen_formats.h"
#include "screen/screen_reader.h"
#include "tests/screen/screen_fixture.h"
#include "tests/support/fake_error_messages.h"
#include "tests/support/scripted_dialogs.h"

namespace qel::screen {
namespace {

// Compiles small source programs with format sections into one character-screen program, runs them
// and checks what they leave on the screen, in the field entries and in the print state. Each run
// adds its instructions after the earlier ones and starts at the first new one, so within a test a
// later run still meets the windows, fields and values of the runs before it. The last test builds
// its instructions and format bytes by hand instead, to give MOUNT formats whose bytes are broken.
constexpr const char* k80x30 = "[QL5WIN]\nVideo Rows=30\nVideo Cols=80\n";

// A screen field line in its fixed columns (name, column, row, length; the expression mark
// at 50).
std::string FieldLine(const std::string& name, int column, int row, int length,
                      const std::string& expression = "")
{
    // Three numbers of three digits and the closing NUL take 10 bytes. A number above 999 would
    // print wider and push the columns after it to the right.
    char numbers[16];
    std::snprintf(numbers, sizeof numbers, "%03d%03d%03d", column, row, length);
    // The name may have at most 18 characters, since the pad length is unsigned and would wrap
    // round. FieldLine("AMOUNT", 12, 1, 8) gives AMOUNT, 12 blanks and 012001008, which ends in
    // column 27.
    std::string line = name + std::string(18 - name.size(), ' ') + numbers;
    line.resize(37, ' ');
    line += "    0";
    if (!expression.empty()) {
        // Filling up to 49 characters puts the X in column 50, where the expression mark is looked
        // for.
        line.resize(49, ' ');
        line += "X ==A" + expression + "==";
    }
    return line;
}

// Starts each test on an 80 by 30 screen with the expression layer and the field output and format
// commands installed. A test that needs other settings calls Stop and then StartWith again.
class ScreenFormatTest : public ScreenTest {
protected:
    void SetUp() override { StartWith(k80x30); }
    void TearDown() override
    {
        // Stop in the base class puts the default hooks back only when its own hooks_ is set, and
        // this class keeps its hooks in a member of its own. So they are taken out of the services
        // here, before the program and screen go.
        Services().assignmentHooks = &DefaultAssignmentHooks();
        Stop();
    }
    void StartWith(const std::string& ini)
    {
        Start(ini);
        // Answers queued ahead for message boxes a run may raise; the boxes' texts stay readable
        // through Boxes.
        for (int i = 0; i < 50; ++i) dialogs_->answer(IDOK);
        InitCommandTable();
        InitFunctionTable();
        InstallExpressionLayer();
        InstallFieldOutputCommands(CommandTable());
        InstallScreenFormatCommands(CommandTable());
        hooks_ = std::make_unique<ScreenAssignmentHooks>(DefaultAssignmentHooks());
        Services().assignmentHooks = hooks_.get();
    }
    // Compiles the lines into the program and runs what they compiled.
    void CompileAndRun(std::vector<std::string> lines)
    {
        // Taken before compiling, so that only the instructions of these lines run and not those
        // of an earlier call.
        const int32_t start = p().InstructionCount();
        TRTCompilerFull compiler{CompilerSettings{}};
        compiler.SourceList = std::move(lines);
        // A failed ASSERT leaves only this helper: the lines are not run, but the calling test
        // goes on with its own checks.
        ASSERT_TRUE(compiler.Compile("TEST"));
        ASSERT_EQ(compiler.ErrorCount(), 0) << Boxes();
        // An earlier run can have left the flag set, as a fatal error does.
        p().run.stopFlag = false;
        p().run.programCounter = start;
        RunProgramLoop();
    }
    std::string Boxes() const
    {
        std::string all;
        for (const BoxRequest& b : dialogs_->boxes()) all += b.text + "\n";
        return all;
    }
    std::vector<ScreenObject> Entries() const
    {
        std::vector<ScreenObject> out;
        for (const ScreenObject& o : ReadScreen(*screen_->Form()).objects)
            if (o.kind == ScreenObject::Kind::Entry) out.push_back(o);
        return out;
    }
    std::string Cells(int column, int row, int length)
    {
        return ReadScreen(form()).Text(column, row, length);
    }
    // Returns a copy of the entry as it is now, so ask again after a run that may change it. An
    // unknown name fails the test but still returns an entry.
    TFieldEntry Entry(const std::string& name)
    {
        TFieldEntry e;
        EXPECT_TRUE(FindFieldEntry(p(), name, e));
        return e;
    }

    ScopedDialogs dialogs_;
    ScopedErrorMessages messages_;
    // Hides the base class's member of the same name, so the base's Stop doesn't see these hooks.
    std::unique_ptr<ScreenAssignmentHooks> hooks_;
};

TEST_F(ScreenFormatTest, MountLaysTextRowsAndFieldControlsButNoneForExpressions)
{
    CompileAndRun({
        "DEFINE AMOUNT TYPE R",
        "DEFINE NAME TYPE A SIZE 10",
        "AMOUNT = 42",
        "PMSG 'left over' AT 1,5",
        "MOUNT MAIN TYPE S",
        "\\S MAIN",
        "the line that is no part of it",
        "  Amount:",
        "  Name:",
        "\\FIELDS",
        FieldLine("AMOUNT", 12, 1, 8),
        FieldLine("", 12, 2, 10, "NAME + 'X'"),
        "\\\\",
    });
    EXPECT_EQ(Cells(1, 1, 12), "  Amount:   ");
    EXPECT_EQ(Cells(1, 2, 8), "  Name: ");
    // Every text row was blanked first.
    EXPECT_EQ(Cells(1, 5, 9), std::string(9, ' '));
    // Two field lines but one control: the line at 12,2 carries an expression and gets none.
    const auto entries = Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].column, 12);
    EXPECT_EQ(entries[0].row, 1);
    EXPECT_EQ(entries[0].text.find("42") != std::string::npos, true) << entries[0].text;

    // A second mount on the window frees the first one's controls.
    CompileAndRun({"MOUNT PLAIN TYPE S", "\\S PLAIN", "-", "plain", "\\\\"});
    // The blanks after the word show that the rest of "  Amount:" is gone from the row.
    EXPECT_EQ(Cells(1, 1, 9), "plain    ");
    EXPECT_TRUE(Entries().empty());
}

TEST_F(ScreenFormatTest, BoxSettingsConvertTextBytes)
{
    struct Case {
        const char* settings;
        uint8_t from, to;
    };
    // Each letter turns one setting on, and they combine: 186 becomes 179 with c but a blank with
    // cv. Rows whose two numbers are equal pin down bytes a setting must leave alone, such as 215
    // with c.
    const Case cases[] = {
        {"", 127, ' '},
        {"", 186, 186},
        {"c", 186, 179},
        {"c", 201, 218},
        {"c", 215, 215},
        {"cv", 186, ' '},
        {"v", 205, 205},
        {"a", 196, ' '},
        {"a", 219, 219},
        {"k", 179, 179},
        {"k", 196, 196},
        {"k", 205, 205},
        {"k", 218, ' '},
        {"k", 197, ' '},
    };
    for (const Case& c : cases) {
        // New settings for each case, so no flag carries over from the row before.
        DisplaySettings d;
        const std::string s = c.settings;
        d.convertBoxChr = s.find('c') != std::string::npos;
        d.removeVertBoxChr = s.find('v') != std::string::npos;
        d.removeAllBoxChr = s.find('a') != std::string::npos;
        d.removeBoxCorners = s.find('k') != std::string::npos;
        EXPECT_EQ(FormatTextByte(c.from, d), c.to) << c.settings << " " << int(c.from);
    }
}

TEST_F(ScreenFormatTest, ReducedWidthDropsALeadingBlankAndMovesFieldsLeft)
{
    // SetUp has already started a screen with the plain settings, and the settings are read only
    // at the start, so it is taken down first.
    Stop();
    StartWith(std::string(k80x30) + "Reduce Scrn Wdth=1\n");
    CompileAndRun({
        "DEFINE AMOUNT TYPE R",
        "MOUNT MAIN TYPE S",
        "\\S MAIN",
        "-",
        " Amount:",
        "\x01kept",
        "\\FIELDS",
        FieldLine("AMOUNT", 12, 1, 8),
        "\\\\",
    });
    EXPECT_EQ(Cells(1, 1, 8), "Amount: ");
    // The row has no leading blank, so nothing is dropped. The escape in the literal ends at the k
    // because that is no hex digit; a word starting with a to f would be swallowed into it.
    EXPECT_EQ(Cells(1, 2, 5), "\x01kept");
    const auto entries = Entries();
    ASSERT_EQ(entries.size(), 1u);
    // Laid for column 12, the control moves left by one along with the text.
    EXPECT_EQ(entries[0].column, 11);
}

TEST_F(ScreenFormatTest, SavesMountRedspBringsTheOldScreenBack)
{
    CompileAndRun({
        "DEFINE AMOUNT,W TYPE R",
        "MOUNT FIRST TYPE S",
        "SAVES W",
        "MOUNT SECOND TYPE S",
        "\\S FIRST",
        "-",
        "first",
        "\\FIELDS",
        FieldLine("AMOUNT", 10, 1, 8),
        "\\\\",
        "\\S SECOND",
        "-",
        "second",
        "\\\\",
    });
    // The second format went onto a copy laid over the saved window.
    EXPECT_EQ(windows().Count(), 3);
    EXPECT_EQ(Cells(1, 1, 6), "second");
    CompileAndRun({"REDSP W"});
    EXPECT_EQ(windows().Count(), 2);
    EXPECT_EQ(Cells(1, 1, 6), "first ");
    // The first format's control survived the second mount because SAVES came between them;
    // without it a mount on the same window frees the old controls.
    EXPECT_EQ(Entries().size(), 1u);
    // A number that names the base window frees everything above it, never the base.
    CompileAndRun({"SAVES", "MOUNT SECOND TYPE S", "W = 1", "REDSP W", "\\S SECOND", "-",
                   "second", "\\\\"});
    EXPECT_EQ(windows().Count(), 2);
    EXPECT_NE(windows().BaseWindow(), nullptr);
}

TEST_F(ScreenFormatTest, FormatSetsClearsAndAppliesEditFlags)
{
    CompileAndRun({
        "DEFINE AMOUNT TYPE N SIZE 10 DEC 2",
        "DEFINE OUT TYPE A SIZE 15",
        "DEFINE NAME TYPE A SIZE 5",
        "FORMAT AMOUNT NEG P NOCMA",
    });
    EXPECT_EQ(Entry("AMOUNT").fmtKind, kNumericEditFormat);
    EXPECT_EQ(Entry("AMOUNT").fmtRef, 18u);
    CompileAndRun({"FORMAT AMOUNT OFF", "FORMAT NAME NEG P"});
    // OFF clears both the kind and the flags. NAME is a text field, so a numeric edit leaves its
    // entry without a format.
    EXPECT_EQ(Entry("AMOUNT").fmtKind, 0);
    EXPECT_EQ(Entry("AMOUNT").fmtRef, 0u);
    EXPECT_EQ(Entry("NAME").fmtKind, 0);

    CompileAndRun({"AMOUNT = -1234.5", "FORMAT AMOUNT NEG T RECV OUT"});
    // The expected text comes from the number formatter itself, so this checks which flags FORMAT
    // chose and how the result is stored, not the formatter. Thousands are on because NOCMA is not
    // given this time.
    std::string text = FormatNumberText(-1234.5, 10, kEditThousands | kEditCurrency |
                                                         kEditTrailingMinus, 2);
    // OUT holds the text from its first byte, filled with blanks to its 15 characters, so the
    // formatter's leading blanks are cut and the end is padded.
    text.erase(0, text.find_first_not_of(' '));
    text.resize(15, ' ');
    std::string out(15, '\0');
    ProgramMemory().readBytes(Entry("OUT").data,
                              std::span(reinterpret_cast<uint8_t*>(out.data()), out.size()));
    EXPECT_EQ(out, text);
    // RECV leaves the field's own entry as it was.
    EXPECT_EQ(Entry("AMOUNT").fmtKind, 0);
}

TEST_F(ScreenFormatTest, ReportMountNotesItsFormatAndChoosesTheDestination)
{
    const auto file = std::filesystem::temp_directory_path() /
                      ("screen_format_report_" + std::to_string(::getpid()) + ".txt");
    // The file must exist beforehand, or its absence at the end would prove nothing about MOUNT.
    std::ofstream(file) << "old report";
    CompileAndRun({
        "DEFINE AMOUNT TYPE R",
        "MOUNT LIST TYPE R PTO D PFN '  " + file.string() + "  '",
        "\\R LIST",
        "-",
        "Head",
        "Total",
        "\\FIELDS",
        FieldLine("AMOUNT", 7, 2, 0),
        "\\\\",
    });
    ASSERT_TRUE(p().print.mountedReport.has_value());
    const auto& report = *p().print.mountedReport;
    EXPECT_TRUE(report.hasLines);
    EXPECT_TRUE(report.hasFields);
    // Head and Total; the line right after the \R line is not counted.
    EXPECT_EQ(report.lineCount, 2);
    EXPECT_EQ(report.firstLine, 1u);
    EXPECT_EQ(report.firstField, 1u + 9 + 10 + 5 + 1);
    EXPECT_FALSE(p().screen.autoRedisplay);
    // The disk file named is the destination, emptied of what it held.
    EXPECT_EQ(p().print.destination, 'D');
    // The blanks around the name in the PFN text are not part of the file name.
    EXPECT_EQ(p().print.fileName, file.string());
    EXPECT_FALSE(std::filesystem::exists(file));
}

// A report format does not state its length: what follows it in the pool, here another
// format, must not be read as more of its parts.
TEST_F(ScreenFormatTest, ReportMountStopsAtItsOwnFormatsEnd)
{
    // Both passes compile into the same program, and firstLine must be 1 in each.
    for (const char* next : {"\\S AFTER", "\\R AFTER"}) {
        CompileAndRun({
            "DEFINE AMOUNT TYPE R",
            "MOUNT LIST TYPE R PTO P",
            "\\R LIST",
            "-",
            "Head",
            "\\FIELDS",
            FieldLine("AMOUNT", 7, 1, 0),
            "\\\\",
            next,
            "-",
            "one",
            "two",
            "three",
            "\\\\",
        });
        EXPECT_TRUE(messages_.asked().empty()) << next;
        ASSERT_TRUE(p().print.mountedReport.has_value()) << next;
        // Only Head counts. Lines of the following format read as part of this one would raise the
        // number.
        EXPECT_EQ(p().print.mountedReport->lineCount, 1) << next;
        EXPECT_EQ(p().print.mountedReport->firstLine, 1u) << next;
    }
}

TEST_F(ScreenFormatTest, MountsReadNoByteOutsideTheConstantPool)
{
    // A report part code MOUNT does not know ends the program with fatal 39.
    const uint8_t bad[] = {0xC9, 0};
    const int32_t badAt = p().AddConst(bad);
    // Built directly rather than compiled, so the instruction can point at bytes of the test's
    // choosing.
    builder_->Add("MOUNT").Dword(MountRecord::kFormat, static_cast<uint32_t>(badAt)).Byte(
        MountRecord::kType, 'R');
    p().run.stopFlag = false;
    p().run.programCounter = builder_->Start();
    RunProgramLoop();
    EXPECT_TRUE(p().run.stopFlag);
    EXPECT_FALSE(p().print.mountedReport.has_value());

    // A screen format whose length claims more than the pool holds, its text part unended,
    // last in the pool: only what the pool holds is read.
    const uint8_t cut[] = {0xFF, 0xFF, 0, 0, 0xC2, 'A', 'B'};
    const int32_t cutAt = p().AddConst(cut);
    // Taken after the first MOUNT, so the one that ended in the fatal error is not run again.
    const int32_t start = p().InstructionCount();
    builder_->Add("MOUNT").Dword(MountRecord::kFormat, static_cast<uint32_t>(cutAt)).Byte(
        MountRecord::kType, 'S');
    // This position lies far beyond the pool and only 15 below the largest signed 32-bit number,
    // so adding a larger size to it would overflow.
    builder_->Add("MOUNT").Dword(MountRecord::kFormat, 0x7FFFFFF0).Byte(MountRecord::kType, 'S');
    p().run.stopFlag = false;
    p().run.programCounter = start;
    RunProgramLoop();
    // Checked after both mounts: the blank third cell shows nothing was taken from behind the B,
    // and the mount with the impossible position left the text as it was.
    EXPECT_EQ(Cells(1, 1, 3), "AB ");
}

}  // namespace
}  // namespace qel::screen
