/*
 * Checks how run-time warnings and fatal errors are worded, shown, traced and acted on. The first
 * tests call the text helpers directly: putting a name in a message, building a caption, escaping
 * echoed bytes and reporting a missing message number. The rest go through the reporting routines,
 * with scripted dialogs that record each box and a fake message table that supplies numbered
 * texts. They share the global current program and the trace, which the fixture resets around each
 * test. A report is judged by its box, its trace line and the flags or program counter it leaves
 * in the current program.
 */
#include "core/program/run_errors.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/program/program.h"
#include "core/program/trace.h"
#include "platform/dialogs.h"
#include "tests/support/fake_error_messages.h"
#include "tests/support/scripted_dialogs.h"

namespace qel {
namespace {

// PutNameInText swaps the first @ for the name, cut to nameLength and trimmed. A nonzero extra is
// added as " - 3", even when negative. A length beyond the name's end, such as 40 for "AB", takes
// the whole name, and a negative length gives an empty one. The kind matters only for the
// character after the mark, which a warning loses.
TEST(RunErrorTexts, NameInText)
{
    constexpr auto W = RunErrorKind::Warning;
    constexpr auto F = RunErrorKind::Fatal;
    struct Case {
        const char* text;
        const char* name;
        int nameLength;
        int extra;
        RunErrorKind kind;
        const char* result;
    } const cases[] = {
        // The warning's mark takes the blank after it along; the fatal error's keeps it.
        {"Field @ not found", "CUSTNO    ", 10, 0, W, "Field CUSTNOnot found"},
        {"Field @ not found", "CUSTNO    ", 10, 0, F, "Field CUSTNO not found"},
        // The character after the mark goes whatever it is.
        {"File @.", "CUST", 4, 0, W, "File CUST"},
        {"File @.", "CUST", 4, 0, F, "File CUST."},
        // The name is cut to its length, then trimmed.
        {"Label @ missing", "LOOPSTART", 4, 0, F, "Label LOOP missing"},
        {"Label @ missing", "AB  CD", 4, 0, F, "Label AB missing"},
        {"Label @ missing", "AB", 40, 0, F, "Label AB missing"},
        {"Label @ missing", "AB", -1, 0, F, "Label  missing"},
        // The extra number follows the name.
        {"Field @ not found", "CUSTNO    ", 10, 3, F, "Field CUSTNO - 3 not found"},
        {"Field @ not found", "CUSTNO", 6, -7, W, "Field CUSTNO - -7not found"},
        // Only the first mark; the result loses its trailing blanks.
        {"@ and @   ", "X", 1, 0, F, "X and @"},
        {"At the end @", "X", 1, 0, W, "At the end X"},
        {"At the end @", "", 0, 0, F, "At the end"},
        // No mark: the name and the number are not used.
        {"No mark here   ", "X", 1, 3, W, "No mark here"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PutNameInText(c.text, c.name, c.nameLength, c.extra, c.kind), c.result)
            << '"' << c.text << "\" name \"" << c.name << '"';
    }
}

// The position is optional: without one the caption is just the kind of error, and with one it
// takes a shorter prefix followed by file and line.
TEST(RunErrorTexts, Captions)
{
    EXPECT_EQ(RunErrorCaption(RunErrorKind::Warning, std::nullopt), "Warning Error");
    EXPECT_EQ(RunErrorCaption(RunErrorKind::Fatal, std::nullopt), "Fatal Error");
    const SourcePosition inv{"INV", 40};
    EXPECT_EQ(RunErrorCaption(RunErrorKind::Warning, inv), "WARN ERR - File: INV Line: 40");
    EXPECT_EQ(RunErrorCaption(RunErrorKind::Fatal, inv), "FATAL ERR - File: INV Line: 40");
}

TEST(RunErrorTexts, EchoedTextIsCutAndShowsControlBytesEscaped)
{
    // The limit counts the characters shown, escapes included, but not the closing dots: ten
    // characters fit a limit of 10 unchanged. In the last case nine digits plus a four-character
    // escape would make 13, so the whole escape is dropped. The string with a zero byte needs its
    // explicit length of 10, or it would end after the A. Bytes above 0x7F, such as \xE9, pass
    // through as they are.
    const struct {
        std::string text;
        std::size_t limit;
        std::string shown;
    } cases[] = {
        {"PLAIN TEXT \xE9", 200, "PLAIN TEXT \xE9"},
        {std::string("A\0B\x1B[2J\r\n\x7F", 10), 200, "A\\x00B\\x1B[2J\\x0D\\x0A\\x7F"},
        {"0123456789", 10, "0123456789"},
        {"0123456789A", 10, "0123456789..."},
        {"012345678\x01", 10, "012345678..."},  // an escape is never cut in two
    };
    for (const auto& c : cases) EXPECT_EQ(EchoedText(c.text, c.limit), c.shown) << c.text;
}

TEST(RunErrorTexts, MissingTextShowsTheSixteenBitNumber)
{
    EXPECT_EQ(MissingErrorMessageText(9999),
              "An error message record was not found in the ERRMSG.B file. 9999");
    // The number is shown as an unsigned 16-bit value, so -1 wraps round to 65535.
    EXPECT_EQ(MissingErrorMessageText(-1),
              "An error message record was not found in the ERRMSG.B file. 65535");
}

// ---- The routines, through the dialog service --------------------------------------------

constexpr uint32_t kWarningBox = MB_OK | MB_ICONWARNING | MB_TOPMOST;
constexpr uint32_t kErrorBox = MB_OK | MB_ICONERROR | MB_TOPMOST;
const std::string kMissing9999 = "An error message record was not found in the ERRMSG.B file. 9999";

// Gives each test a small message table, no current program and, on request, a trace file or a
// blank program.
class RunErrorsTest : public testing::Test {
protected:
    void SetUp() override
    {
        SetCurrentProgram(nullptr);
        // The trailing blanks are there to be trimmed: the box is expected to say "Disk full".
        messages_.Set(12, "Disk full   ");
        messages_.Set(20, "Field @ not found");
        // A text that exists but is blank is a different case from a number with no text, for
        // which the tests use 9999.
        messages_.Set(21, "     ");
    }
    void TearDown() override
    {
        // A test's program is a local that is already destroyed by now, so the global pointer must
        // not keep pointing at it.
        SetCurrentProgram(nullptr);
        // The trace is closed before its file is removed; the path stays empty in tests that never
        // started one.
        CloseTrace();
        if (!tracePath_.empty()) std::filesystem::remove(tracePath_);
    }

    // A program of a few empty statements, current, with or without line information.
    std::unique_ptr<TPrgData> CurrentBlankProgram(bool formProgram, bool lineInfo)
    {
        auto program = TPrgData::CreateBlank(formProgram, nullptr);
        // Four instructions make position 3 a real one, which the error label test jumps to.
        for (int i = 0; i < 4; ++i) program->AddInstruction(Instruction{});
        program->header.lineInfo = lineInfo ? 1 : 0;
        program->run.sourceLine = 40;
        // Only a raw pointer is registered; the caller owns the program and must hold the result
        // for as long as reports are made.
        SetCurrentProgram(program.get());
        return program;
    }

    void StartTrace()
    {
        tracePath_ = std::filesystem::temp_directory_path() /
                     ("qel_run_errors_" + std::to_string(::getpid()) + ".trc");
        ASSERT_TRUE(OpenTrace(tracePath_.string(), false));
    }
    // What the trace got after its two header lines.
    std::vector<std::string> TracedLines()
    {
        // Closing first puts everything written into the file, but it also ends the trace, so this
        // is called once, after the last report.
        CloseTrace();
        std::ifstream in(tracePath_, std::ios::binary);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) {
            // The file is read in binary mode, so a carriage return before the line feed is still
            // there and has to be taken off.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines.push_back(line);
        }
        if (lines.size() >= 2) lines.erase(lines.begin(), lines.begin() + 2);
        return lines;
    }

    ScopedErrorMessages messages_;
    std::filesystem::path tracePath_;
};

// The one box a report shows, after the warning sound that every box makes.
BoxRequest OnlyBox(const ScriptedDialogs& dialogs)
{
    const auto& records = dialogs.records();
    // The function returns a value, so it cannot use ASSERT; the check below returns an empty box
    // instead of reading past the end of the records.
    EXPECT_EQ(records.size(), 2u);
    if (records.size() != 2) return {};
    EXPECT_EQ(records[0].kind, DialogRecord::Kind::Beep);
    EXPECT_EQ(records[0].beepKind, MB_ICONWARNING);
    EXPECT_EQ(records[1].kind, DialogRecord::Kind::Box);
    return records[1].box;
}

// Blank text falls back to the caption, and an empty caption to "Warning", so an empty text with
// an empty caption shows "Warning" twice. The last argument of ShowRunMessage picks the icon only:
// false gives the error icon but the same fallback caption. A fatal report whose number has no
// text is shown as a warning about the missing record.
TEST_F(RunErrorsTest, BoxesWithoutAProgram)
{
    struct Case {
        const char* what;
        std::function<void()> report;
        std::string text;
        std::string caption;
        uint32_t flags;
    } const cases[] = {
        {"warning", [] { RunWarning("Printer not ready"); }, "Printer not ready", "Warning Error",
         kWarningBox},
        {"fatal", [] { RunFatal("Bad record"); }, "Bad record", "Fatal Error", kErrorBox},
        {"blank warning", [] { RunWarning("   "); }, "Warning Error", "Warning Error", kWarningBox},
        {"empty caption", [] { ShowRunMessage("", "", true); }, "Warning", "Warning", kWarningBox},
        {"fatal, empty caption", [] { ShowRunMessage("x", "", false); }, "x", "Warning", kErrorBox},
        {"numbered warning", [] { RunWarningNo(12); }, "Disk full", "Warning Error", kWarningBox},
        {"numbered fatal", [] { RunFatalNo(12); }, "Disk full", "Fatal Error", kErrorBox},
        {"blank numbered text", [] { RunFatalNo(21); }, "Fatal Error", "Fatal Error", kErrorBox},
        {"missing warning", [] { RunWarningNo(9999); }, kMissing9999, "Warning Error", kWarningBox},
        {"missing fatal is a warning", [] { RunFatalNo(9999); }, kMissing9999, "Warning Error",
         kWarningBox},
        {"missing named", [] { RunWarningNamed(0, 9999, "X", 1, 0); }, kMissing9999,
         "Warning Error", kWarningBox},
        {"named warning", [] { RunWarningNamed(0, 20, "CUSTNO    ", 10, 0); },
         "Field CUSTNOnot found", "Warning Error", kWarningBox},
        {"named fatal", [] { RunFatalNamed(20, "CUSTNO    ", 10, 3); },
         "Field CUSTNO - 3 not found", "Fatal Error", kErrorBox},
        // With no program to jump in, the ERR label cannot be taken; the warning shows.
        {"error label, no program", [] { RunWarningNamed(7, 20, "CUSTNO", 6, 0); },
         "Field CUSTNOnot found", "Warning Error", kWarningBox},
    };
    for (const auto& c : cases) {
        // A new recorder for each case starts with no records, which OnlyBox relies on when it
        // expects exactly two.
        ScopedDialogs dialogs;
        dialogs->answer(IDOK);
        c.report();
        const BoxRequest box = OnlyBox(*dialogs);
        EXPECT_EQ(box.text, c.text) << c.what;
        EXPECT_EQ(box.caption, c.caption) << c.what;
        EXPECT_EQ(box.flags, c.flags) << c.what;
    }
}

TEST_F(RunErrorsTest, CaptionsCarryThePositionWhenTheProgramHasLineInformation)
{
    for (const bool lineInfo : {false, true}) {
        const auto program = CurrentBlankProgram(false, lineInfo);
        const std::string where = " - File: " + program->SourceName() + " Line: 40";
        ScopedDialogs dialogs;
        dialogs->answer(IDOK);
        dialogs->answer(IDOK);
        RunWarningNo(9999);
        RunFatal("Bad record");
        const auto boxes = dialogs->boxes();
        ASSERT_EQ(boxes.size(), 2u);
        EXPECT_EQ(boxes[0].caption, lineInfo ? "WARN ERR" + where : "Warning Error");
        EXPECT_EQ(boxes[1].caption, lineInfo ? "FATAL ERR" + where : "Fatal Error");
    }
}

// Warnings leave both flags alone. A fatal error sets stopFlag in a screen program but eventReturn
// in a form program, so there only the event ends. Each case makes a new program, so no flag
// carries over from the one before.
TEST_F(RunErrorsTest, WhatAReportLeavesTheProgram)
{
    struct Case {
        const char* what;
        bool formProgram;
        std::function<void()> report;
        bool stopFlag;
        bool eventReturn;
    } const cases[] = {
        {"warning", false, [] { RunWarningNo(12); }, false, false},
        {"fatal stops a screen program", false, [] { RunFatalNo(12); }, true, false},
        {"fatal ends a form program's event", true, [] { RunFatal("x"); }, false, true},
        {"named fatal in a form program", true, [] { RunFatalNamed(20, "A", 1, 0); }, false, true},
        // A fatal error whose text is missing stops even a form program.
        {"missing fatal text, screen", false, [] { RunFatalNo(9999); }, true, false},
        {"missing fatal text, form", true, [] { RunFatalNo(9999); }, true, false},
        {"missing warning text", true, [] { RunWarningNo(9999); }, false, false},
    };
    for (const auto& c : cases) {
        const auto program = CurrentBlankProgram(c.formProgram, false);
        ScopedDialogs dialogs;
        dialogs->answer(IDOK);
        c.report();
        EXPECT_EQ(program->run.stopFlag, c.stopFlag) << c.what;
        EXPECT_EQ(program->run.eventReturn, c.eventReturn) << c.what;
    }
}

// The first argument of RunWarningNamed chooses the outcome: -1 drops the report, 0 shows the box,
// and a positive value is the number of a label to go on at.
TEST_F(RunErrorsTest, ErrorLabels)
{
    const auto program = CurrentBlankProgram(false, true);
    LabelEntry target;
    target.name = "ONERR";
    target.position = 3;
    // AddLabel returns an index that starts at 0, while label numbers start at 1 because 0 means
    // that no label is given; hence the + 1.
    const int32_t label = program->AddLabel(target) + 1;
    StartTrace();
    {
        // -1: nothing at all, not even a look at the table.
        ScopedDialogs dialogs;
        RunWarningNamed(-1, 20, "CUSTNO", 6, 0);
        EXPECT_TRUE(dialogs->records().empty());
        EXPECT_TRUE(messages_.asked().empty());
    }
    {
        // Above 0: the program goes on at the label, without a box.
        ScopedDialogs dialogs;
        RunWarningNamed(label, 20, "CUSTNO", 6, 0);
        EXPECT_TRUE(dialogs->records().empty());
        // The jump shows as the label's position, 3, in the program counter, and the program is
        // not stopped.
        EXPECT_EQ(program->run.programCounter, 3);
        EXPECT_FALSE(program->run.stopFlag);
    }
    // Read after both blocks, so it covers the dropped report and the jump alike: without a box
    // there is no trace line.
    EXPECT_TRUE(TracedLines().empty());
}

TEST_F(RunErrorsTest, EveryBoxIsTraced)
{
    StartTrace();
    ScopedDialogs dialogs;
    // One answer is queued for each of the three boxes below.
    for (int i = 0; i < 3; ++i) dialogs->answer(IDOK);
    RunWarning("   ");
    RunFatalNamed(20, "CUSTNO    ", 10, 0);
    RunFatalNo(9999);
    // The trace holds the text as shown, after the blank fallback, the name and the missing-record
    // notice are worked out. Its mark is the same for warnings and fatal errors, and the caption
    // is not added.
    EXPECT_EQ(TracedLines(), (std::vector<std::string>{
                                 " *** ERROR *** Warning Error",
                                 " *** ERROR *** Field CUSTNO not found",
                                 " *** ERROR *** " + kMissing9999,
                             }));
}

}  // namespace
}  // namespace qel
