// Character printing run as source programs: output to a disk file and to the spool compared
// byte for byte, printer control files and codes, a printer driven directly (through a
// recording printer), and the printing functions.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "core/output/print_destination.h"
#include "core/program/mount_format.h"
#include "core/program/run_error_numbers.h"
#include "core/runtime/program_control_state.h"
#include "core/runtime/sys_data.h"
#include "core/shared/runtime_services.h"
#include "core/shared/runtime_settings.h"
#include "core/vm/command_table.h"
#include "print/print_commands.h"
#include "print/print_files.h"
#include "print/print_output.h"
#include "print/print_progress.h"
#include "print/printer_control.h"
#include "print/report_lines.h"
#include "print/spool_viewer.h"
#include "screen/field_output_commands.h"
#include "screen/screen_formats.h"
#include "tests/compiler/source_programs.h"
#include "tests/support/fake_control_services.h"
#include "tests/support/fake_program_services.h"
#include "tests/support/scoped_environment.h"

namespace qel {
namespace {

namespace fs = std::filesystem;

// A printer that records what a document got.
class RecordingPrinter final : public PrinterBackend {
public:
    // The log is borrowed and must outlive the printer. In the fixture printed_ is declared before
    // output_, so it is destroyed after it.
    explicit RecordingPrinter(std::string* log) : log_(log) { }
    // Logs the size handed over, which lets a test tell the two kinds of document apart: direct
    // printing below begins with 12, canvas printing with 11.
    bool Begin(const PrinterSettings&, int32_t size) override
    {
        *log_ += "<begin " + std::to_string(size) + ">";
        return true;
    }
    bool End() override
    {
        *log_ += "<end>";
        return true;
    }
    void NewPage() override { *log_ += "<page>"; }
    void Text(int32_t column, int32_t line, std::string_view text) override
    {
        *log_ += "<" + std::to_string(column) + "," + std::to_string(line) + ":" +
                 std::string(text) + ">";
    }
    // Raw bytes go in without brackets, so the log of a direct document reads as the byte stream
    // itself.
    void Raw(std::string_view bytes) override { *log_ += bytes; }
    void SetFontSize(int32_t points) override { *log_ += "<size " + std::to_string(points) + ">"; }
    // Equal x or equal y values make the box a line. The colour is left out of the log.
    void Box(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t pen, uint32_t) override
    {
        *log_ += "<" + std::string(x1 == x2 || y1 == y2 ? "line " : "rect ") + std::to_string(x1) +
                 "," + std::to_string(y1) + "," + std::to_string(x2) + "," + std::to_string(y2) +
                 " pen " + std::to_string(pen) + ">";
    }
    // With cells 20 high and 10 wide, the centre of column c is (c - 1) * 10 + 5 and that of row r
    // is (r - 1) * 20 + 10. The box coordinates expected below follow from this.
    int32_t LineHeight() override { return 20; }
    int32_t CharacterWidth() override { return 10; }

private:
    std::string* log_;
};

// Binary mode keeps \r\n, \f and zero bytes as they are. A file that cannot be opened also reads
// as an empty string.
std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// One control-file record: a 5-character name, a count and up to 10 bytes.
std::string Record(std::string name, std::string bytes, int count = -1)
{
    // Pads a short name with blanks and cuts a longer one to 5 characters.
    name.resize(5, ' ');
    std::string record = name;
    // The count must be taken before the bytes are padded, or it would come out as 10 each time.
    // Passing a count writes one that disagrees with the data, such as 12 for ten bytes.
    record += static_cast<char>(count < 0 ? bytes.size() : count);
    bytes.resize(10, '\0');
    return record + bytes;
}

// A report format's field line: name, column, text line, and an expression from column 96.
std::string ReportField(const std::string& name, int column, int line,
                        const std::string& expression = "")
{
    char numbers[16];
    std::snprintf(numbers, sizeof numbers, "%03d%03d000", column, line);
    // The name may have at most 18 characters; a longer one would make the unsigned subtraction
    // wrap round to a huge count.
    std::string text = name + std::string(18 - name.size(), ' ') + numbers;
    text.resize(36, ' ');
    text += "    0";
    if (!expression.empty()) {
        // Padding to 95 characters puts the X at offset 95 and the expression right behind it at
        // offset 96.
        text.resize(95, ' ');
        text += "X" + expression;
    }
    return text;
}

// Compiles and runs source lines with output_ in place as the print service, so that disk and
// spool output land in real files and printer output lands in printed_. Services, settings and the
// table of printer codes are shared by the process, which is why TearDown resets what SetUp
// changed.
class PrintTest : public test::SourceProgramTest {
protected:
    void SetUp() override
    {
        SourceProgramTest::SetUp();
        dir_ = fs::temp_directory_path() / ("qel_print_" + std::to_string(::getpid()));
        // A folder left by an earlier process with the same id would bring stale files into the
        // tests.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        // Printer settings are looked up in QELPRO.INI in this folder; the direct printing test
        // writes one there.
        Settings().iniFolder = dir_.string();
        screen::InstallFieldOutputCommands(CommandTable());
        screen::InstallScreenFormatCommands(CommandTable());
        InstallPrintCommands(CommandTable());
        Services().print = &output_;
        // Codes loaded by one test would otherwise still be found by the next.
        PrinterControls() = {};
        // The tests look for these texts in the boxes, so they are set here rather than taken from
        // a message file.
        messages_.Set(kErrNoControlFile, "No printer control file");
        messages_.Set(kErrCodeListTooLong, "Too many codes");
        messages_.Set(kErrPrintFileNotCreated, "File not created");
    }
    void TearDown() override
    {
        // output_ goes away with the fixture, so the shared pointer must stop referring to it
        // first.
        Services().print = &DefaultPrintServices();
        Settings().iniFolder.clear();
        PrinterControls() = {};
        fs::remove_all(dir_);
        SourceProgramTest::TearDown();
    }
    void RunLines(std::initializer_list<std::string_view> lines)
    {
        // A failed ASSERT leaves only this helper: the lines are not run, but the calling test
        // carries on with its own checks.
        ASSERT_TRUE(Compile(lines)) << ::testing::PrintToString(Boxes());
        Run();
    }
    // The path becomes a literal in the source program, so it must not contain a single quote
    // itself.
    std::string Quoted(const fs::path& path) const { return "'" + path.string() + "'"; }
    void WriteFile(const fs::path& path, const std::string& bytes)
    {
        std::ofstream(path, std::ios::binary) << bytes;
    }

    test::FakeProgramServices programs_;
    std::string printed_;
    // The factory may be called many times, and each printer it makes appends to the same
    // printed_. A test that prints twice clears the string in between.
    PrintOutput output_{
        [this](std::string_view, bool) { return std::make_unique<RecordingPrinter>(&printed_); }};
    fs::path dir_;
};

TEST_F(PrintTest, DiskFileTakesLinesBlankLinesPageEndsAndCodes)
{
    const fs::path out = dir_ / "REPORT.TXT";
    // The program names this file without its extension; loading adds the .CTL.
    WriteFile(dir_ / "CODES.CTL", Record("PCMP", "\x1b(s16H"));
    const std::string pon = "PON D PFN " + Quoted(out);
    const std::string ld = "LD_PDRV " + Quoted(dir_ / "CODES");
    RunLines({ld, pon, "PMSG 'ABC'", "PBLNK 2", "PVERT 4", "PVERT 7", "PTOF", "PMSG 'X'",
              "PCHR PCMP", "PCHR LIST CHR 'E',27", "CLSPF", "PSET PWHR 'D'", "PMSG 'LOST'"});
    EXPECT_TRUE(Boxes().empty()) << ::testing::PrintToString(Boxes());
    // PVERT 4 from line 4 moves nothing; a numeric code item sends the byte 0.
    using namespace std::string_literals;
    // The s suffix keeps the zero byte at the end, which a plain literal compared as a C string
    // would lose.
    EXPECT_EQ(ReadAll(out), "ABC\r\n\r\n\r\n\r\n\r\n\r\n\fX\r\n\x1b(s16HE\0"s);
    EXPECT_FALSE(PrintFileOpen(program()));
}

TEST_F(PrintTest, ExistingDiskFileIsKeptWhenTheOverwriteIsCancelled)
{
    const fs::path out = dir_ / "KEEP.TXT";
    WriteFile(out, "old");
    // Drops answers already waiting, so that the overwrite question is the one that gets IDCANCEL.
    dialogs_->clearAnswers();
    dialogs_->answer(IDCANCEL);
    RunLines({"PON D PFN " + Quoted(out), "PMSG 'NEW'"});
    EXPECT_EQ(ReadAll(out), "old");
    // Cancelling leaves the program on the screen destination, so the PMSG that follows cannot
    // reach the old file.
    EXPECT_EQ(program().print.destination, 'S');
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0], "This file already exists, overwrite?");
}

TEST_F(PrintTest, SpoolIsPrivateRecordsPitchAndPagesAndGoesAfterTheViewer)
{
    SelectPrintDestination(program(), 'W');
    RunLines({"PMSG 'A'", "PCHR PCMP", "PCHR PXYZ", "PTOF", "PMSG 'B'"});
    const fs::path spool = program().print.spoolFileName;
    EXPECT_EQ(spool.parent_path(), fs::temp_directory_path());
    EXPECT_EQ(spool.filename().string().substr(0, 3), "QEL");
    struct stat info { };
    ASSERT_EQ(::stat(spool.c_str(), &info), 0);
    // Printed text may be confidential and the temporary folder is shared, so the spool must be
    // readable and writable by its owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // A pitch code is stored by name, on a line of its own behind two 0x90 bytes, even though no
    // control file is loaded. PXYZ leaves no trace. The page end is a form feed followed by a line
    // end.
    EXPECT_EQ(ReadAll(spool), "A\r\n\x90\x90PCMP\r\n\f\r\nB\r\n");

    RunLines({"PON S"});
    // One PTOF makes two pages, and that count is handed to the viewer. The spool is deleted once
    // the viewer returns.
    EXPECT_EQ(programs_.calls.back(), "ShowSpoolViewer 2");
    EXPECT_FALSE(fs::exists(spool));
}

TEST_F(PrintTest, ControlFileFillsTheTableFromTheStartAndKeepsTheRest)
{
    // Four records fill the first four places of the table. The three of the second file then
    // replace A, B and C, while KEEP in fourth place survives.
    WriteFile(dir_ / "FIRST.CTL",
              Record("A", "1") + Record("B", "2") + Record("C", "3") + Record("KEEP", "4"));
    WriteFile(dir_ / "SECOND.CTL", Record("PCMP ", "\x1b"
                                                   "E") +
                                       Record("pcmp", "x") + Record("LONG", "0123456789", 12));
    // A .DRV extension is replaced by .CTL, and a name without one gets it added, as the next line
    // shows.
    ASSERT_TRUE(LoadPrinterControlFile((dir_ / "FIRST.DRV").string()));
    ASSERT_TRUE(LoadPrinterControlFile((dir_ / "SECOND").string()));
    // The lower-case record that follows PCMP in the file does not override it. The literal is
    // split because E is a hex digit and would otherwise be read as part of the escape.
    EXPECT_EQ(FindPrinterCode("PCMP"), "\x1b"
                                       "E");
    EXPECT_EQ(FindPrinterCode("KEEP"), "4");
    EXPECT_EQ(FindPrinterCode("A"), std::nullopt);
    // The record claims 12 bytes but has room for 10, so reading stops at ten instead of running
    // into the next record.
    EXPECT_EQ(FindPrinterCode("LONG"), "0123456789");
    EXPECT_EQ(FindPrinterCode(""), std::nullopt);

    // A missing file warns and changes nothing.
    EXPECT_FALSE(LoadPrinterControlFile((dir_ / "NONE").string()));
    // The direct call above merely returns false; it is the LD_PDRV command that turns the failure
    // into a message box.
    RunLines({"LD_PDRV " + Quoted(dir_ / "NONE")});
    EXPECT_TRUE(Shown("No printer control file")) << ::testing::PrintToString(Boxes());
    EXPECT_EQ(FindPrinterCode("PCMP"), "\x1b"
                                       "E");
}

TEST_F(PrintTest, TooLongACodeListIsRefused)
{
    const fs::path out = dir_ / "CODES.TXT";
    std::string list = "PCHR LIST CHR 'A'";
    // Together with the first 'A' this makes 51 codes.
    for (int i = 0; i < 50; ++i) list += ",'A'";
    RunLines({"PON D PFN " + Quoted(out), list, "CLSPF"});
    EXPECT_TRUE(Shown("Too many codes")) << ::testing::PrintToString(Boxes());
    // The list is refused as a whole: not even its first codes reach the file.
    EXPECT_EQ(ReadAll(out), "");
}

TEST_F(PrintTest, DirectPrinterGetsTheBytesAsTheyStand)
{
    // The section carries the bare printer name. PrintDirect selects the byte stream instead of
    // the canvas, and PrintDriver names the control file that supplies PREG, so the program needs
    // no LD_PDRV.
    WriteFile(dir_ / "QELPRO.INI",
              "[Lab Printer]\nPrintDirect=1\nPrintDriver=" + (dir_ / "LAB").string() + "\n");
    WriteFile(dir_ / "LAB.CTL", Record("PREG", "\x1b&k0S"));
    // The port part has to be cut off before the section is looked up.
    output_.printerName = "Lab Printer on LPT1:";
    RunLines({"DEFINE ESC TYPE A SIZE 1", "ESC = CHR(27)", "PON P", "PCHR LIST CHR ESC,'E'",
              "PMSG 'HI'", "PCHR PREG", "PTOF", "PMSG 'NEXT'", "PON S"});
    EXPECT_TRUE(Boxes().empty()) << ::testing::PrintToString(Boxes());
    // On a direct printer PTOF is a form feed in the stream and lines end in \r\n; neither NewPage
    // nor Text is called.
    EXPECT_EQ(printed_, "<begin 12>\x1b"
                        "EHI\r\n\x1b&k0S\fNEXT\r\n<end>");
}

TEST_F(PrintTest, CanvasPrinterPlacesTextAtCellsAndDrawsBoxes)
{
    RunLines({"PON P", "PMSG 'HI' AT 3,2", "PCHR PCMP", "PBOX AT 2,3 WDT 1 LEN 5",
              "PBOX AT 1,1 WDT 3 LEN 2 LINE 2", "PTOF", "PMSG 'P2'", "PON S"});
    EXPECT_TRUE(Boxes().empty()) << ::testing::PrintToString(Boxes());
    EXPECT_EQ(printed_,
              "<begin 11><1,2:  ><3,2:HI><size 7><line 15,50,15,130 pen 1><rect 5,10,25,30 pen 3>"
              "<page><1,1:P2><end>");
}

TEST_F(PrintTest, PrintingFunctionsReadThePrintState)
{
    const fs::path out = dir_ / "F.TXT";
    // Set by hand so that PERR has something to report: the first call returns 7 and clears it, so
    // the second returns 0.
    program().print.error = 7;
    RunLines({"DEFINE C,R,M,W,E1,E2 TYPE I", "DEFINE WH TYPE A SIZE 1", "DEFINE CAN,DIR TYPE L",
              "PON D PFN " + Quoted(out), "PSET WDT 132 TLNES 70", "PMSG 'ABCD' NOCR", "C = PCOL()",
              "R = PROW()", "M = PSET('M','D')", "W = PSET('w','')", "WH = PWHR()", "E1 = PERR()",
              "E2 = PERR()", "CAN = PRINT_CANCEL()", "DIR = DIRECT()"});
    EXPECT_TRUE(Boxes().empty()) << ::testing::PrintToString(Boxes());
    // NOCR holds the position on the line, so four characters leave the next column at 5, still on
    // row 1.
    EXPECT_EQ(ValueOf("C"), "5");
    EXPECT_EQ(ValueOf("R"), "1");
    // As a function PSET reads a setting by its letter, in either case: M gives the 70 lines set
    // by TLNES and w the width of 132.
    EXPECT_EQ(ValueOf("M"), "70");
    EXPECT_EQ(ValueOf("W"), "132");
    EXPECT_EQ(ValueOf("WH"), "D");
    EXPECT_EQ(ValueOf("E1"), "7");
    EXPECT_EQ(ValueOf("E2"), "0");
    EXPECT_EQ(ValueOf("CAN"), ".F.");
    EXPECT_EQ(ValueOf("DIR"), ".F.");
}

TEST_F(PrintTest, ReportModeRecordsTheChoiceOnly)
{
    struct Case {
        PrintWhereChoice choice;
        char recorded;
        bool cancelled;
    };
    // Report mode asks where to print but starts nothing. The choice is noted as a letter for
    // later use, while the destination stays X and no printer is opened.
    for (const Case c :
         {Case{PrintWhereChoice::List, 'S', false}, Case{PrintWhereChoice::Printer, 'P', false},
          Case{PrintWhereChoice::Cancel, 'X', true}}) {
        dialogs_->printWhereAnswer({c.choice, {}});
        SelectPrintDestination(program(), 'X');
        EXPECT_EQ(program().print.reportChoice, c.recorded);
        EXPECT_EQ(program().print.cancelled, c.cancelled);
        EXPECT_EQ(program().print.destination, 'X');
        EXPECT_TRUE(dialogs_->records().back().printWhere.reportMode);
    }
    EXPECT_EQ(printed_, "");
}

TEST_F(PrintTest, PrintWhereKeepsAskingUntilTheDiskNameIsUsable)
{
    const fs::path out = dir_ / "OLD.TXT";
    WriteFile(out, "old");
    dialogs_->clearAnswers();
    // The dialog and the message boxes take their answers separately. The run goes: blank name,
    // warning; OLD.TXT, overwrite refused; OLD.TXT again, overwrite accepted. The loop must return
    // to the dialog after each failure instead of giving up.
    dialogs_->printWhereAnswer({PrintWhereChoice::Disk, "  "});
    dialogs_->printWhereAnswer({PrintWhereChoice::Disk, out.string()});
    dialogs_->answer(IDOK);      // the warning about the empty name
    dialogs_->answer(IDCANCEL);  // keep the old file
    dialogs_->printWhereAnswer({PrintWhereChoice::Disk, out.string()});
    dialogs_->answer(IDOK);  // now overwrite it
    RunLines({"PON A", "PMSG 'NEW'", "CLSPF"});
    EXPECT_EQ(ReadAll(out), "NEW\r\n");
    EXPECT_EQ(Boxes(),
              (std::vector<std::string>{
                  "You must enter a file name here or press the Cancel button.",
                  "This file already exists, overwrite?", "This file already exists, overwrite?"}));
    EXPECT_FALSE(program().print.cancelled);
    // Nothing left over proves that the dialog came up three times, once for each answer queued.
    EXPECT_EQ(dialogs_->unusedAnswers(), 0u);
}

TEST_F(PrintTest, ListingAgainShowsTheEarlierSpoolAndStartsANewOne)
{
    dialogs_->printWhereAnswer({PrintWhereChoice::List, {}});
    dialogs_->printWhereAnswer({PrintWhereChoice::List, {}});
    dialogs_->printWhereAnswer({PrintWhereChoice::Cancel, {}});
    RunLines({"PON L", "PMSG 'FIRST'"});
    // The name is copied now because the second listing puts a new one in its place.
    const fs::path first = program().print.spoolFileName;
    RunLines({"PON L", "PMSG 'SECOND'"});
    // Starting a new listing first shows the unfinished one, here a single page, and then deletes
    // its file.
    EXPECT_EQ(programs_.calls.back(), "ShowSpoolViewer 1");
    EXPECT_FALSE(fs::exists(first));
    EXPECT_EQ(ReadAll(program().print.spoolFileName), "SECOND\r\n");
    RunLines({"PON A"});
    EXPECT_TRUE(program().print.cancelled);
    // A cancelled choice leaves the current listing as it was, so later output would still go to
    // the second spool.
    EXPECT_EQ(program().print.destination, 'W');
}

// Run on its own before a report program is compiled: the variables stay in the program, and the
// report's fields refer to them.
const std::initializer_list<std::string_view> kReportFields = {
    "DEFINE AMOUNT TYPE R", "DEFINE LONG TYPE A SIZE 20", "AMOUNT = 12",
    "LONG = '0123456789ABCDEFGHIJ'"};

// Six lines over kReportFields; line 2 carries a field and an expression, line 6 a value
// that runs past the 255-character line.
std::vector<std::string> ReportProgram(std::vector<std::string> statements)
{
    // The format is part of the same source: MOUNT comes first, then the statements under test,
    // then the format text with its lines and fields.
    std::vector<std::string> lines = {"MOUNT LIST TYPE R PTO S"};
    lines.insert(lines.end(), statements.begin(), statements.end());
    for (std::string line : {"\\R LIST", "-", "L1", "L2 is", "L3", "L4   ", "L5", "L6",
                             "\\FIELDS"})
        lines.push_back(line);
    lines.push_back(ReportField("AMOUNT", 7, 2));
    lines.push_back(ReportField("", 20, 2, "'<' + LONG + '>'"));
    // From column 250 a 20-character value would reach column 269. Six characters fit up to 255,
    // which leaves 012345.
    lines.push_back(ReportField("LONG", 250, 6));
    lines.push_back("\\\\");
    return lines;
}

TEST_F(PrintTest, ReportLinesPrintFromTheListThenThroughThru)
{
    struct Case {
        std::string statement;
        std::string printed;
    };
    // A number's text fills its display width, right-aligned.
    const std::string line2 = "L2 is         12   <0123456789ABCDEFGHIJ>\r\n";
    // The two characters of L6 and 247 blanks fill 249 columns, so the value begins in column 250.
    const std::string line6 = "L6" + std::string(247, ' ') + "012345\r\n";
    // A list prints in the order written, and THRU extends just its last number. A THRU that
    // points backwards prints its starting line alone. A missing line ends the whole statement, so
    // after 1,9 the 3 THRU 4 is not reached. The blanks that end L4 in the format are not printed.
    const Case cases[] = {
        {"PFMT 3 THRU 6", "L3\r\nL4\r\nL5\r\n" + line6},
        {"PFMT 3,1", "L3\r\nL1\r\n"},
        {"PFMT 5 THRU 2", "L5\r\n"},
        {"PFMT 2", line2},
        // A line the format lacks ends the statement.
        {"PFMT 1,9,3 THRU 4", "L1\r\n"},
        {"PFMT 7 THRU 8", ""},
        // NOCR leaves the next output on the same line.
        {"PFMT 1 NOCR", "L1"},
    };
    RunLines(kReportFields);
    const fs::path out = dir_ / "LINES.TXT";
    for (const Case& c : cases) {
        // Each case writes the same file; without this PON would ask whether to overwrite it.
        fs::remove(out);
        // The bar printed after the statement shows where the output position was left: at the
        // start of a new line normally, right behind the text after NOCR.
        ASSERT_TRUE(Compile(ReportProgram({"PON D PFN " + Quoted(out), c.statement, "PMSG '|'",
                                           "CLSPF"})))
            << ::testing::PrintToString(Boxes());
        Run();
        EXPECT_TRUE(Boxes().empty()) << c.statement << ::testing::PrintToString(Boxes());
        EXPECT_EQ(ReadAll(out), c.printed + "|\r\n") << c.statement;
    }
}

// The count goes to the screen; the print file gets only the lines.
TEST_F(PrintTest, ShownLineCountCountsEachLineAndStaysOffThePrintFile)
{
    const fs::path out = dir_ / "COUNTED.TXT";
    RunLines(kReportFields);
    ASSERT_TRUE(Compile(ReportProgram(
        {"PON D PFN " + Quoted(out), "SHOW_PLINE AT 1,1", "PFMT 1,3 THRU 4", "CLSPF"})))
        << ::testing::PrintToString(Boxes());
    Run();
    EXPECT_TRUE(Boxes().empty()) << ::testing::PrintToString(Boxes());
    EXPECT_EQ(ReadAll(out), "L1\r\nL3\r\nL4\r\n");
    EXPECT_EQ(program().print.lineCount, 3);
    // Showing the count on the screen must not leave the screen as the destination, or the
    // remaining lines would miss the file.
    EXPECT_EQ(program().print.destination, 'D');
}

TEST_F(PrintTest, FormatLineFunctionGivesTheFilledLineWithoutItsBlanks)
{
    std::vector<std::string> lines = ReportProgram(
        {"L2 = GFL(2)", "L4 = '[' + GFL(4) + ']'", "L9 = '[' + GFL(9) + ']'", "L6 = GFL(6)"});
    // The variables must be defined before the statements that assign to them, so this line goes
    // ahead of MOUNT.
    lines.insert(lines.begin(), "DEFINE L2,L4,L9,L6 TYPE A SIZE 255");
    RunLines(kReportFields);
    ASSERT_TRUE(Compile(lines)) << ::testing::PrintToString(Boxes());
    Run();
    EXPECT_EQ(ValueOf("L2"), "L2 is         12   <0123456789ABCDEFGHIJ>");
    EXPECT_EQ(ValueOf("L4"), "[L4]");
    EXPECT_EQ(ValueOf("L9"), "[]");
    EXPECT_EQ(ValueOf("L6"), "L6" + std::string(247, ' ') + "012345");
}

// Sets the viewer on a spool written by hand, so that page contents and control lines are known
// exactly. Printing from the viewer still goes through output_ into printed_.
class SpoolViewerTest : public PrintTest {
protected:
    // Four pages: a pitch change on page 1, "C" and "D" on pages 3 and 4.
    SpoolViewer& Open(const std::string& firstLine = "A")
    {
        const fs::path spool = dir_ / "SPOOL";
        // The layout matches what printing leaves in a real spool: each form feed is followed by a
        // line end that belongs to the page break and is no blank line of the next page.
        WriteFile(spool, firstLine + "\r\n\x90\x90PCMP\r\nA2   \r\n\f\r\nB\r\n\f\r\nC\r\n\f\r\nD\r\n");
        program().print.fileName = spool.string();
        // The page count is given and not read from the file. A second Open replaces the viewer,
        // which then starts on page 1 again.
        viewer_.emplace(program(), 4);
        return *viewer_;
    }
    using Lines = std::vector<std::string>;
    std::optional<SpoolViewer> viewer_;
};

TEST_F(SpoolViewerTest, PagesShowWithoutControlLinesAndTheBoxGoesToThem)
{
    SpoolViewer& v = Open();
    // The pitch line between A and A2 is left out, and the blanks after A2 are cut for display.
    EXPECT_EQ(v.Lines(), (Lines{"A", "A2"}));
    EXPECT_EQ(v.PageText(), "1 of 4");
    EXPECT_FALSE(v.CanGoBack());
    v.Last();
    EXPECT_EQ(v.Lines(), (Lines{"D"}));
    EXPECT_FALSE(v.CanGoOn());
    v.Previous();
    v.SkipToPage(3);  // the page on display shows again
    EXPECT_EQ(v.Lines(), (Lines{"C"}));
    EXPECT_EQ(v.PageText(), "3 of 4");

    // Numbers outside 1 to 4 are accepted as input but do not move the viewer. Blanks around a
    // number do not matter.
    for (const char* ignored : {"0", "9", " 5 "}) {
        std::string box = ignored;
        EXPECT_TRUE(v.GotoPage(box));
        EXPECT_EQ(v.Page(), 3) << ignored;
    }
    std::string box = " 2";
    EXPECT_TRUE(v.GotoPage(box));
    EXPECT_EQ(v.Lines(), (Lines{"B"}));
    EXPECT_TRUE(Boxes().empty());
    box = "2x";
    // Text that is no number is refused with a message. The box is emptied for another try and the
    // page stays where it was.
    EXPECT_FALSE(v.GotoPage(box));
    EXPECT_EQ(box, "");
    EXPECT_EQ(Boxes(), (Lines{std::string(kGotoPageText)}));
    EXPECT_EQ(v.Page(), 2);
}

TEST_F(SpoolViewerTest, ZoomStepsByTwoAboveFifteenWithinItsLimits)
{
    SpoolViewer& v = Open();
    // Steps to the starting size first and then once in the direction asked. The start must be a
    // size the steps land on: going down from 16 skips 15, for example.
    const auto zoomed = [&](int from, bool in) {
        while (v.FontSize() < from) v.ZoomIn();
        while (v.FontSize() > from) v.ZoomOut();
        in ? v.ZoomIn() : v.ZoomOut();
        return v.FontSize();
    };
    EXPECT_EQ(zoomed(15, true), 16);
    EXPECT_EQ(zoomed(16, true), 18);
    EXPECT_EQ(zoomed(16, false), 14);
    EXPECT_EQ(zoomed(36, true), 36);
    EXPECT_FALSE(v.CanZoomIn());
    EXPECT_EQ(zoomed(2, false), 2);
    EXPECT_FALSE(v.CanZoomOut());
}

TEST_F(SpoolViewerTest, PrintingARangeSendsItsPagesAndShowsTheFirstAgain)
{
    SpoolViewer& v = Open();
    v.SkipToPage(3);
    v.PrintPages(3, 4);
    EXPECT_TRUE(Boxes().empty()) << ::testing::PrintToString(Boxes());
    // The range is sent as one document with a page change between its pages and none after the
    // last.
    EXPECT_EQ(printed_, "<begin 11><1,1:C><page><1,1:D><end>");
    // Printing reads through page 4, so the viewer has to go back to the first page of the range
    // afterwards.
    EXPECT_EQ(v.Lines(), (Lines{"C"}));
    // The printer is the destination just while the pages go out; the program gets its screen
    // back.
    EXPECT_EQ(program().print.destination, 'S');

    // A wide page asks; printing compressed goes round the pages with the pitch codes.
    printed_.clear();
    dialogs_->clearAnswers();
    dialogs_->answer(IDYES);
    // A line of 81 characters makes the page wide, so printing asks first. The answer IDYES
    // selects compressed print.
    SpoolViewer& wide = Open(std::string(81, 'w'));
    EXPECT_TRUE(wide.Wide());
    wide.PrintPages(1, 1);
    EXPECT_EQ(Boxes(), (Lines{std::string(kCompressedText)}));
    // A page end with nothing after it starts no empty page.
    EXPECT_EQ(printed_, "<begin 11><size 7><1,1:" + std::string(81, 'w') +
                            "><1,2:A2   ><size 11><end>");
}

// Pages are read from the file as they are wanted: a long line is read whole, so that its
// tail never comes out as a line of its own, and a spool that is gone shows empty pages.
TEST_F(SpoolViewerTest, LongLinesAreReadWholeAndAMissingSpoolShowsNothing)
{
    const std::string line(300, 'x');
    SpoolViewer& v = Open(line);
    // 255 of the 300 characters are shown. The other 45 have to be read and dropped, so the second
    // line is still A2.
    EXPECT_EQ(v.Lines(), (Lines{line.substr(0, 255), "A2"}));
    v.PrintPages(1, 1);
    // Searches for the text alone, since a page this wide also raises the compressed print
    // question and the answer may add size changes around it.
    EXPECT_NE(printed_.find("<1,1:" + line.substr(0, 255) + "><1,2:A2   >"), std::string::npos)
        << printed_;

    fs::remove(dir_ / "SPOOL");
    // The viewer can be built without its file. It still moves by the page count it was given, so
    // Last reaches page 2 of 2.
    SpoolViewer gone(program(), 2);
    EXPECT_TRUE(gone.Lines().empty());
    gone.Last();
    EXPECT_EQ(gone.PageText(), "2 of 2");
    EXPECT_TRUE(gone.Lines().empty());
}

TEST_F(SpoolViewerTest, TheHostGetsTheSpoolToShow)
{
    Lines shown;
    // The host is called with a viewer standing on page 1, so one step forward shows B.
    InstalledSpoolViewerHost() = [&shown](SpoolViewer& v) {
        v.Next();
        shown = v.Lines();
    };
    // Called for the spool file and the file name it sets; ShowSpoolViewer makes its own viewer
    // from those.
    Open();
    ShowSpoolViewer(program(), 4);
    // The host refers to a local variable of this test, so it must be taken out before the test
    // ends.
    InstalledSpoolViewerHost() = nullptr;
    EXPECT_EQ(shown, (Lines{"B"}));
}

TEST_F(PrintTest, ProgressBarSitsOnItsCellsAndStepsUntilTurnedOff)
{
    struct Bar final : PrintProgressBar {
        explicit Bar(std::string* log) : log(log) { }
        // Logging the end of a bar shows when the last shared pointer to it is let go.
        ~Bar() override { *log += "<gone>"; }
        void Step() override { *log += "<step>"; }
        std::string* log;
    };
    std::string log;
    InstalledPrintProgressHost() = [&log](const ProgressBarPlace& place) {
        log += "<bar " + std::to_string(place.left) + "," + std::to_string(place.top) + "," +
               std::to_string(place.width) + "," + std::to_string(place.height) + " max " +
               std::to_string(place.maximum) + ">";
        return std::make_shared<Bar>(&log);
    };
    // Positions are checked against the default cell size, so the test does not depend on
    // particular pixel numbers.
    const DisplaySettings display{};
    RunLines({"PRINT_PROGRESS AT 3,2 WDT 10 MAX 5", "PRINT_PROGRESS", "PRINT_PROGRESS",
              "PRINT_PROGRESS AT 1,1 WDT 4 MAX 9", "PRINT_PROGRESS OFF", "PRINT_PROGRESS"});
    InstalledPrintProgressHost() = nullptr;
    EXPECT_TRUE(Boxes().empty()) << ::testing::PrintToString(Boxes());
    // The command counts cells from 1 and pixels count from 0, so AT 3,2 is expected as column 2
    // and row 1. The bar is one row high.
    const auto place = [&](int left, int top, int width, int max) {
        return "<bar " + std::to_string(left * display.colPixels) + "," +
               std::to_string(top * display.rowPixels) + "," +
               std::to_string(width * display.colPixels) + "," +
               std::to_string(display.rowPixels) + " max " + std::to_string(max) + ">";
    };
    // A second PRINT_PROGRESS AT lets the old bar go before it asks the host for a new one. OFF
    // removes that bar, and the bare PRINT_PROGRESS afterwards neither steps nor creates anything.
    EXPECT_EQ(log, place(2, 1, 10, 5) + "<step><step><gone>" + place(0, 0, 4, 9) + "<gone>");
}

// A loaded program is outside input: a mounted format whose records and items run off the
// constant pool reads as ended there.
TEST_F(PrintTest, FormatLinesReadNothingPastThePool)
{
    const uint8_t format[] = {0xC2, 9, 0, 0, 0, 'A', 0x0D, 0xC6, 'F', 1, 0};
    const int32_t at = program().AddConst(format);
    // A negative offset means the constant was not added, and the cast below would turn it into a
    // huge position.
    ASSERT_GE(at, 0);
    program().print.mountedReportAt = static_cast<uint32_t>(at);
    program().print.mountedReport = mount_format::ReportFormat{true, true, 1, 3, 8};
    const auto first = FormatPrintLine(program(), 1, 4);
    ASSERT_TRUE(first.has_value());
    // The length is spelled out because the expected text contains zero bytes, which would
    // otherwise end it after the A.
    EXPECT_EQ(*first, std::string("A\0\0\0", 4));
    // Record 2 lies past the pool's end, record 3 behind a link that leads back.
    EXPECT_EQ(FormatPrintLine(program(), 3, 4), std::nullopt);
    EXPECT_EQ(FormatPrintLine(program(), 4, 4), std::nullopt);
    // With no format mounted there is no line to give, even for a number that worked before.
    program().print.mountedReport.reset();
    EXPECT_EQ(FormatPrintLine(program(), 1, 4), std::nullopt);
}

// PSTAT tells a destination that takes the output from one that loses it.
TEST_F(PrintTest, PrintStatusSaysWhenOutputIsLost)
{
    struct Case {
        std::vector<std::string> lines;
        std::string status;
        std::vector<std::string> boxes;
    };
    const std::string file = "PON D PFN " + Quoted(dir_ / "S.TXT");
    // /dev/full can be opened but refuses each write, as a full disk would. The expected boxes
    // hold no overwrite question for it, although the path exists. The last case shows that
    // opening a good file sets the status back to 0.
    const Case cases[] = {
        {{file, "PMSG 'X'"}, "0", {}},
        // After CLSPF the destination is still D, with nowhere to write.
        {{file, "CLSPF"}, "2", {}},
        // A full disk: warned of once, not at every line.
        {{"PON D PFN '/dev/full'", "PMSG 'X'", "PMSG 'Y'"},
         "2",
         {"The print file /dev/full could not be written."}},
        {{"PON D PFN '/dev/full'", "PMSG 'X'", file},
         "0",
         {"The print file /dev/full could not be written."}},
    };
    for (const Case& c : cases) {
        NewProgram();
        fs::remove(dir_ / "S.TXT");
        // Boxes() keeps growing over the cases, so each one compares just the boxes added since
        // this point.
        const std::size_t before = Boxes().size();
        std::vector<std::string> lines = {"DEFINE ST TYPE I"};
        lines.insert(lines.end(), c.lines.begin(), c.lines.end());
        lines.push_back("ST = PSTAT()");
        ASSERT_TRUE(Compile(lines)) << ::testing::PrintToString(Boxes());
        Run();
        EXPECT_EQ(ValueOf("ST"), c.status) << c.lines.back();
        const std::vector<std::string> shown = Boxes();
        EXPECT_EQ(std::vector<std::string>(shown.begin() + static_cast<std::ptrdiff_t>(before),
                                           shown.end()),
                  c.boxes)
            << c.lines.back();
        // Closes the file of this case before the next round deletes it and takes a new program.
        ClosePrintFile(program());
    }
}

// A printer that does not start, or does not finish, leaves PSTAT at 1.
TEST_F(PrintTest, PrintStatusSaysWhenThePrinterRefused)
{
    // The factory reads both flags when it makes a printer, so changing them between two runs
    // affects the next PON P.
    bool starts = false, ends = true;
    struct Refusing final : PrinterBackend {
        Refusing(bool starts, bool ends) : starts(starts), ends(ends) { }
        bool Begin(const PrinterSettings&, int32_t) override { return starts; }
        bool End() override { return ends; }
        void NewPage() override { }
        void Text(int32_t, int32_t, std::string_view) override { }
        void Raw(std::string_view) override { }
        void SetFontSize(int32_t) override { }
        void Box(int32_t, int32_t, int32_t, int32_t, int32_t, uint32_t) override { }
        int32_t LineHeight() override { return 20; }
        int32_t CharacterWidth() override { return 10; }
        bool starts, ends;
    };
    PrintOutput refusing{
        [&](std::string_view, bool) { return std::make_unique<Refusing>(starts, ends); }};
    // The service is a local object, so output_ has to be put back before the test ends; TearDown
    // would come too late.
    Services().print = &refusing;
    RunLines({"DEFINE S1,S2,S3 TYPE I", "PON P", "S1 = PSTAT()"});
    starts = true;
    ends = false;
    // Begin succeeds, so S2 is 0 while the document is open. PON S ends it, End fails, and S3
    // reports 1.
    RunLines({"PON P", "S2 = PSTAT()", "PMSG 'X'", "PON S", "S3 = PSTAT()"});
    Services().print = &output_;
    EXPECT_EQ(ValueOf("S1"), "1");
    EXPECT_EQ(ValueOf("S2"), "0");
    EXPECT_EQ(ValueOf("S3"), "1");
}

// The raw job's queue answers through lp's exit status: a refused job is never taken for
// printed.
TEST_F(PrintTest, RawJobTheQueueRefusesIsWarnedOf)
{
    test::ScopedEnv path("PATH");
    // With the search path cut down to this folder, the lp that gets started is the script written
    // below. That is also why the script calls /bin/cat by its full path.
    path.Set(dir_.string());
    for (const auto& [exitCode, printed] : {std::pair{0, true}, std::pair{1, false}}) {
        const fs::path lp = dir_ / "lp";
        WriteFile(lp, "#!/bin/sh\n/bin/cat > '" + (dir_ / "job").string() + "'\nexit " +
                          std::to_string(exitCode) + "\n");
        // Without the execute permission the script could not be started at all.
        fs::permissions(lp, fs::perms::owner_all);
        const std::size_t before = Boxes().size();
        const auto backend = SystemPrinterBackend("Lab", true);
        ASSERT_TRUE(backend->Begin(PrinterSettings{}, 12));
        backend->Raw("\x1b"
                     "EHI");
        // The script takes the whole job in both rounds and differs only in its exit status, so
        // the result must come from that status and not from a failed write.
        EXPECT_EQ(backend->End(), printed) << exitCode;
        EXPECT_EQ(ReadAll(dir_ / "job"), "\x1b"
                                         "EHI");
        // A job that went through adds no box, and a refused one adds at least one.
        EXPECT_EQ(Boxes().size() == before, printed) << ::testing::PrintToString(Boxes());
    }
}

// A dialog service that notes whether the program was marked inside a dialog.
class WatchingDialogs final : public ScriptedDialogs {
public:
    explicit WatchingDialogs(std::vector<bool>* seen) : seen_(seen) { }
    PrintWhereAnswer printWhere(const PrintWhereRequest& request) override
    {
        // Notes the mark at the moment the dialog is up. Without a current program nothing is
        // recorded, so the test sets one first.
        if (const TPrgData* p = CurrentProgram()) seen_->push_back(p->entry.modalDialogOpen);
        return ScriptedDialogs::printWhere(request);
    }

private:
    std::vector<bool>* seen_;
};

TEST_F(PrintTest, PrintWhereMarksTheProgramInsideADialog)
{
    std::vector<bool> seen;
    auto watching = std::make_unique<WatchingDialogs>(&seen);
    // Answers have to be queued before the service is moved into place, because the pointer is
    // empty afterwards.
    watching->printWhereAnswer({PrintWhereChoice::Cancel, {}});
    watching->printWhereAnswer({PrintWhereChoice::Printer, {}});
    auto previous = ReplaceDialogs(std::move(watching));
    SetCurrentProgram(&program());
    // Both ways of reaching the dialog are covered: the plain question, which is cancelled, and
    // report mode, where a printer is chosen.
    SelectPrintDestination(program(), 'A');
    SelectPrintDestination(program(), 'X');
    ReplaceDialogs(std::move(previous));
    EXPECT_EQ(seen, (std::vector<bool>{true, true}));
    // The mark must be gone again however the dialog ended, or the program would count as still
    // inside it.
    EXPECT_FALSE(program().entry.modalDialogOpen);
}

// On the screen, output past the window's last row pages by the PG_BRK trap: asked about,
// or with the trap ignored, scrolled a line.
TEST_F(PrintTest, ScreenPageBreakAsksOrScrollsByTheTrap)
{
    struct Case {
        std::string trap;
        std::vector<std::string> log;
        std::size_t asked;
    };
    // The window has three rows and C goes on the last, so D falls past the end. Without a trap
    // one question is asked, the window is cleared and D starts at the top. With IGNR nothing is
    // asked: the rows scroll up and D takes the last one.
    const Case cases[] = {
        {"", {"w write 1,3 C", "w clear", "w write 1,1 D"}, 1},
        {"TRAP PG_BRK IGNR", {"w write 1,3 C", "w scroll", "w write 1,3 D"}, 0},
    };
    for (const Case& c : cases) {
        std::vector<std::string> log;
        NewProgram(DefaultOptions());
        Windows(program())->SetBaseWindow(
            std::make_unique<test::FakeWindow>("w", &log, 1, 1, 10, 3));
        const std::size_t before = Boxes().size();
        std::vector<std::string> lines = {c.trap, "PMSG 'C' AT 1,3", "PMSG 'D'"};
        // The first case has no trap statement, so its empty line is taken out before compiling.
        if (c.trap.empty()) lines.erase(lines.begin());
        ASSERT_TRUE(Compile(lines)) << ::testing::PrintToString(Boxes());
        Run();
        // The window logs other calls too; just the writes, clears and scrolls matter here.
        std::erase_if(log, [](const std::string& l) {
            return !l.starts_with("w write") && l != "w clear" && l != "w scroll";
        });
        EXPECT_EQ(log, c.log) << c.trap;
        EXPECT_EQ(Boxes().size() - before, c.asked) << c.trap;
        NewProgram();  // the window goes before its log
    }
}

// PBOX on the screen draws between cell centres over the current window; CLR takes the
// boxes away.
TEST_F(PrintTest, ScreenBoxesSitOnCellCentresUntilCleared)
{
    std::vector<std::string> log;
    Windows(program())->SetBaseWindow(std::make_unique<test::FakeWindow>("w", &log));
    // The last box is drawn while the destination is a disk file, so the window must not receive
    // it.
    RunLines({"PBOX AT 2,3 WDT 1 LEN 5", "PBOX AT 1,1 WDT 3 LEN 2 LINE 2 COLOR 255", "PBOX CLR",
              "PON D PFN " + Quoted(dir_ / "B.TXT"), "PBOX AT 1,1 WDT 3 LEN 2"});
    EXPECT_TRUE(Boxes().empty()) << ::testing::PrintToString(Boxes());
    const DisplaySettings d{};
    // Column c begins at (c - 1) cells, and half a cell more is its centre. The rows below work
    // the same way.
    const auto x = [&](int c) { return std::to_string((c - 1) * d.colPixels + d.colPixels / 2); };
    const auto y = [&](int r) { return std::to_string((r - 1) * d.rowPixels + d.rowPixels / 2); };
    std::erase_if(log, [](const std::string& l) { return !l.starts_with("w box"); });
    EXPECT_EQ(log, (std::vector<std::string>{"w box " + x(2) + "," + y(3) + "," + x(2) + "," +
                                                 y(7) + " pen 1 color " + std::to_string(clWindow),
                                             "w box " + x(1) + "," + y(1) + "," + x(3) + "," +
                                                 y(2) + " pen 3 color 255",
                                             "w boxes cleared"}));
    NewProgram();  // the window goes before its log
}

TEST(PrinterName, LosesItsPortAfterBeingCutTo40Characters)
{
    EXPECT_EQ(PrinterNameWithoutPort("HP LaserJet on LPT1:"), "HP LaserJet");
    EXPECT_EQ(PrinterNameWithoutPort("Office"), "Office");
    // The cut comes first: 38 letters leave room for just " o", so no port is recognised any more
    // and the remainder stays in the name.
    EXPECT_EQ(PrinterNameWithoutPort(std::string(38, 'x') + " on LPT1:"),
              std::string(38, 'x') + " o");
}

}  // namespace
}  // namespace qel
