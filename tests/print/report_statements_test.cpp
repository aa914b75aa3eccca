// The report statements run as source programs over hand-written templates: loading from the
// program's folder, the columns the template asks for, records and their links, updates, the
// output settings PRINT_REPORT hands the engine, the refusals while a report runs, and a run
// whose engine walks a master with two tagged sub-reports.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/program/program_file.h"
#include "core/runtime/cipher.h"
#include "core/runtime/cipher_keys.h"
#include "core/shared/runtime_settings.h"
#include "core/values/number_format.h"
#include "core/vm/command_table.h"
#include "print/report/report_commands.h"
#include "print/report/report_formats.h"
#include "print/report/report_walk.h"
#include "tests/compiler/source_programs.h"
#include "tests/support/fake_program_services.h"

namespace qel {
namespace {

namespace fs = std::filesystem;

// Records what each run was handed, and walks the report the way a layout would.
class RecordingEngine final : public ReportEngine {
public:
    // Keeps a copy of the output settings and samples the running flag while the statement is
    // still inside the run, because the flag is down again by the time a test can look. The
    // callback comes last and may walk the report while its run is open.
    void RunReport(TPrgData& program, TReport& report, const ReportOutput& output) override
    {
        outputs.push_back(output);
        runningDuringRun = program.print.reportRunning;
        if (onRun) onRun(report);
    }
    std::vector<ReportOutput> outputs;
    bool runningDuringRun = false;
    // Empty unless a test sets it. What it captures by reference must live until the program has
    // run.
    std::function<void(TReport&)> onRun;
};

// What a walk prints: each band with the data texts of its objects, and what PrintCheck made
// of the objects that name it.
class WalkLog final : public ReportWalkVisitor {
public:
    // Keeps a reference, so the log must not outlive the report; the walking test creates it
    // inside the engine's callback.
    explicit WalkLog(TReport& report) : report_(report) { }
    // Writes one line for each band: the nesting depth, the band's name, then field=value for each
    // data object, as in "1 ppDetailBand2 ITEM=Pen".
    void Band(ReportDef&, ReportBand& band, int depth) override
    {
        std::string line = std::to_string(depth) + " " + band.name;
        ForEachBandObject(band, [&](const ReportObject& o) {
            if (o.kind != ReportObjectKind::DBText && o.kind != ReportObjectKind::DBMemo) return;
            // PrintCheck writes its overrides into the object it is given, and an empty text in a
            // later record does not undo them. Working on a copy lets each record start from the
            // template's values; otherwise Ann's moved box would still be moved for Cy.
            ReportObject shown = o;
            if (shown.onPrint) report_.PrintCheck(shown);
            // Leaves the lambda for this object alone, so the band's other objects are still
            // logged. A hidden object appears under its own name, not its field's.
            if (!shown.visible) return void(line += " (" + o.name + " hidden)");
            // The value is read from the record on which the walk currently stands, in the
            // pipeline the object is bound to.
            line += " " + o.dataField + "=" +
                    report_.PipelineOfTag(o.pipeline).FieldAsString(o.dataField);
            // Logged only when an override moved the object. A position of 1.5 inches becomes
            // 38100, at 25400 units to the inch.
            if (shown.left != o.left) line += "@" + std::to_string(shown.left);
        });
        lines += line + "\n";
    }
    std::string lines;

private:
    TReport& report_;
};

// Reads the file byte for byte. A file that cannot be opened gives an empty string, which shows up
// later as a template that does not load.
std::string Fixture(const std::string& name)
{
    std::ifstream in(std::string(QEL_TESTS_DIR) + "/print/templates/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The program variables behind the template's columns. A column takes its type and layout from the
// DEFINE of the same name: TOTAL, of size 10 with 2 decimals, shows 10.5 as "     10.50". The
// template also asks for columns such as CUSTNAMEBOXTOP that have no DEFINE here, and they are
// created all the same.
const std::initializer_list<std::string_view> kInvoiceFields = {
    "DEFINE CUSTNAME TYPE A SIZE 20",    "DEFINE TOTAL TYPE N SIZE 10 DEC 2",
    "DEFINE REGION TYPE A SIZE 10",      "DEFINE ITEM TYPE A SIZE 10",
    "DEFINE NOTE TYPE A SIZE 30",        "DEFINE CUSTNAMEBOX TYPE A SIZE 3",
    "DEFINE CUSTNAMEBOXLT TYPE A SIZE 6"};

// Compiles source lines into a program, runs it and inspects the report it leaves in
// program().print.report. SETUP_REPORT_BUFF loads the template and builds a grid for each buffer,
// OUTPUT_REPORT_DATA appends the variables' values as a record, UPDATE_REPORT_DATA refills columns
// of the current one, and PRINT_REPORT hands the settings to the engine, here a recorder in place
// of a real layout. The report outlives a run, so a second RunLines in the same test works on the
// same data.
class ReportStatements : public test::SourceProgramTest {
protected:
    void SetUp() override
    {
        SourceProgramTest::SetUp();
        dir_ = fs::temp_directory_path() / ("qel_report_" + std::to_string(::getpid()));
        // Process ids are used again, so a folder left by an earlier run that broke off could hold
        // templates this test expects to be absent.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        std::ofstream(dir_ / "INV.RTM", std::ios::binary) << Fixture("invoice.rtm");
        InstallReportCommands(CommandTable());
        InstallReportEngine(&engine_);
    }
    void TearDown() override
    {
        // The installed pointer refers to a member of this fixture, so it has to be withdrawn
        // before the fixture is destroyed.
        InstallReportEngine(nullptr);
        fs::remove_all(dir_);
        SourceProgramTest::TearDown();
    }
    // Compiles and runs the lines in a program whose file lies in the test's folder.
    void RunLines(std::vector<std::string> lines)
    {
        // Set before the run because templates are looked up in the folder of the program's file.
        // The failed ASSERT below leaves only this helper and the calling test goes on, so tests
        // check Report() themselves before using it.
        program().fileName = (dir_ / "INV.RWN").string();
        ASSERT_TRUE(Compile(std::move(lines))) << ::testing::PrintToString(Boxes());
        Run();
    }
    // Puts the DEFINE lines first, then loads the invoice template into buffer 1 and links buffers
    // 2 and 15 to it as details, and only then adds the body, so the body can output records at
    // once.
    void RunInvoice(std::initializer_list<std::string_view> body)
    {
        std::vector<std::string> lines(kInvoiceFields.begin(), kInvoiceFields.end());
        for (std::string_view l :
             {"SETUP_REPORT_BUFF RB_NUM 1 REPORTNAME 'INV.FRM'",
              "SETUP_REPORT_BUFF RB_NUM 2 LINK_TO 1", "SETUP_REPORT_BUFF RB_NUM 15 LINK_TO 1"})
            lines.emplace_back(l);
        lines.insert(lines.end(), body.begin(), body.end());
        RunLines(std::move(lines));
    }
    // Null when no template has been loaded. Grid, Columns and Cell dereference it unchecked, so a
    // test has to assert it first.
    TReport* Report() { return program().print.report.get(); }
    RecordGrid& Grid(int n) { return *Report()->Pipelines().Grid(n); }
    std::vector<std::string> Columns(int n)
    {
        std::vector<std::string> names;
        for (int32_t c = 0; c < Grid(n).ColumnCount(); ++c) names.push_back(Grid(n).Column(c).name);
        return names;
    }
    // Records are numbered from 1. Row 0 exists before any record does, so RowCount is one more
    // than the number of records.
    std::string Cell(int n, uint32_t row, std::string_view column)
    {
        return Grid(n).CellText(row, Grid(n).FindColumn(column));
    }

    fs::path dir_;
    RecordingEngine engine_;
};

TEST_F(ReportStatements, TheTemplateComesFromTheProgramsFolderAndGivesItsColumns)
{
    RunInvoice({});
    ASSERT_TRUE(Report()) << ::testing::PrintToString(Boxes());
    EXPECT_TRUE(Boxes().empty()) << ::testing::PrintToString(Boxes());
    // Data fields cut before "{" and upper-cased; an OnPrint object's visibility and override
    // columns; the sub-reports' fields in their own pipelines; a name given twice once.
    EXPECT_EQ(Columns(1),
              (std::vector<std::string>{"JIT_MASTER", "JIT_LINK", "CUSTNAME", "CUSTNAMEBOX",
                                        "CUSTNAMEBOXLT", "CUSTNAMEBOXTOP", "CUSTNAMEBOXCL",
                                        "CUSTNAMEBOXWD", "CUSTNAMEBOXHT", "CUSTNAMEBOXFN",
                                        "CUSTNAMEBOXFS", "CUSTNAMEBOXFC", "TOTAL", "REGION"}));
    // Both link columns head every pipeline, followed by just the fields used inside that
    // sub-report.
    EXPECT_EQ(Columns(2), (std::vector<std::string>{"JIT_MASTER", "JIT_LINK", "ITEM"}));
    EXPECT_EQ(Columns(15), (std::vector<std::string>{"JIT_MASTER", "JIT_LINK", "NOTE"}));
    // The type follows the DEFINE: N gives Double and A gives String.
    EXPECT_EQ(Grid(1).Column(Grid(1).FindColumn("TOTAL")).type, ReportDataType::Double);
    EXPECT_EQ(Grid(1).Column(Grid(1).FindColumn("CUSTNAME")).type, ReportDataType::String);
    EXPECT_EQ(Report()->Pipelines().State(2).master, 1);
    // The sub-report found by its tag must be the very object nested in the template, not a copy,
    // hence the comparison of pointers. No sub-report carries tag 3, so that lookup gives null.
    EXPECT_EQ(Report()->ReportOfTag(15),
              Report()->Template().report.bands[2].objects[3].report.get());
    EXPECT_EQ(Report()->ReportOfTag(3), nullptr);
    // A DBText of a number shows it right-justified.
    EXPECT_EQ(Report()->Template().report.bands[2].objects[1].alignment, TextAlignment::Right);
    EXPECT_EQ(Report()->Template().report.bands[2].objects[0].alignment, TextAlignment::Left);
}

TEST_F(ReportStatements, ANameOfThirteenCharactersGetsNoTopColumn)
{
    // The suffix TOP would make a name of 16 characters, while the two-letter suffixes stop at 15.
    // Only the TOP column is dropped; the others are still made.
    std::ofstream(dir_ / "LONG.RTM") << "object ppReport1: TppReport\n"
                                        "  object ppDetailBand1: TppDetailBand\n"
                                        "    object ABCDEFGHIJKLM: TppLabel\n"
                                        "      OnPrint = PrintCheck\n"
                                        "    end\n"
                                        "  end\n"
                                        "end\n";
    // Without RB_NUM the statement fills buffer 1, and a name without an extension finds LONG.RTM.
    RunLines({"SETUP_REPORT_BUFF REPORTNAME 'LONG'"});
    ASSERT_TRUE(Report());
    EXPECT_EQ(Columns(1), (std::vector<std::string>{
                              "JIT_MASTER", "JIT_LINK", "ABCDEFGHIJKLM", "ABCDEFGHIJKLMLT",
                              "ABCDEFGHIJKLMCL", "ABCDEFGHIJKLMWD", "ABCDEFGHIJKLMHT",
                              "ABCDEFGHIJKLMFN", "ABCDEFGHIJKLMFS", "ABCDEFGHIJKLMFC"}));
}

TEST_F(ReportStatements, RecordsTakeTheirNumbersAndTheirMastersRecord)
{
    // A detail takes the number of the newest master record at the moment it is output: Pen
    // follows Ann and gets 000001, Ink follows Bob and gets 000002. The order of the statements
    // therefore decides the links. The last two statements name buffers that were never set up,
    // and the run goes through them.
    RunInvoice({"ITEM = 'Early'", "OUTPUT_REPORT_DATA RB_NUM 2", "CUSTNAME = 'Ann'", "TOTAL = 10.5",
                "OUTPUT_REPORT_DATA RB_NUM 1", "ITEM = 'Pen'", "OUTPUT_REPORT_DATA RB_NUM 2",
                "CUSTNAME = 'Bob'", "OUTPUT_REPORT_DATA RB_NUM 1", "ITEM = 'Ink'",
                "OUTPUT_REPORT_DATA RB_NUM 2", "OUTPUT_REPORT_DATA RB_NUM 16",
                "OUTPUT_REPORT_DATA RB_NUM 9"});
    ASSERT_TRUE(Report());
    // Two records and row 0.
    EXPECT_EQ(Grid(1).RowCount(), 3u);
    EXPECT_EQ(Cell(1, 1, "JIT_MASTER"), "000001");
    EXPECT_EQ(Cell(1, 1, "JIT_LINK"), "");
    EXPECT_EQ(Cell(1, 1, "CUSTNAME"), "Ann");
    EXPECT_EQ(Cell(1, 1, "TOTAL"), "     10.50");
    EXPECT_EQ(Cell(1, 2, "CUSTNAME"), "Bob");
    // A detail before any master record is linked to record 0.
    EXPECT_EQ(Cell(2, 1, "JIT_LINK"), "000000");
    EXPECT_EQ(Cell(2, 1, "ITEM"), "Early");
    EXPECT_EQ(Cell(2, 2, "JIT_LINK"), "000001");
    EXPECT_EQ(Cell(2, 3, "JIT_LINK"), "000002");
    EXPECT_EQ(Cell(2, 3, "JIT_MASTER"), "000003");
    // Runs against the report the first program left. The answer 2 is the number of master
    // records, not of the three details, and row 0 is not counted.
    RunLines({"DEFINE LINES TYPE R", "LINES = REPORT_LINES()"});
    EXPECT_EQ(ValueOf("LINES"), "2");
}

// The fields of the list hold the names of the columns to refill; an empty one ends the list.
TEST_F(ReportStatements, AnUpdateRefillsTheNamedColumnsOfTheCurrentRecord)
{
    // COL1 holds "total", which matches the column TOTAL whatever its case. COL2 is empty and ends
    // the list, so REGION, named in COL3, keeps EAST although the variable now says NORTH.
    // CUSTNAME is not named and stays Ann. Only the newest record changes: row 2 shows 99.00 and
    // row 1 still 1.00. The last statement addresses a buffer without records and must not create
    // one.
    RunInvoice({"DEFINE COL1,COL2,COL3 TYPE A SIZE 12", "CUSTNAME = 'Ann'", "TOTAL = 1",
                "REGION = 'EAST'", "OUTPUT_REPORT_DATA RB_NUM 1", "OUTPUT_REPORT_DATA RB_NUM 1",
                "CUSTNAME = 'Zed'", "TOTAL = 99", "REGION = 'NORTH'", "COL1 = 'total'",
                "COL3 = 'REGION'", "UPDATE_REPORT_DATA RB_NUM 1 FLDLST COL1,COL2,COL3",
                "UPDATE_REPORT_DATA RB_NUM 2 FLDLST COL1"});
    ASSERT_TRUE(Report());
    EXPECT_EQ(Cell(1, 2, "TOTAL"), "     99.00");
    EXPECT_EQ(Cell(1, 2, "CUSTNAME"), "Ann");
    EXPECT_EQ(Cell(1, 2, "REGION"), "EAST");
    EXPECT_EQ(Cell(1, 1, "TOTAL"), "      1.00");
    EXPECT_EQ(Grid(2).RowCount(), 1u);
}

TEST_F(ReportStatements, AMissingTemplateLeavesNoReportAndPrintErrorOneThousandOne)
{
    // Loads a report first, so that the failed set-up further on can be seen to take it away.
    RunInvoice({"OUTPUT_REPORT_DATA RB_NUM 1"});
    ASSERT_TRUE(Report());
    // The extension .FRM is replaced by .RTM before the search, as the message shows. Reading
    // PERR() clears it: E1 gets 1001 and E2, read right after, gets 0. The statements that follow
    // find no report, so the engine is not called and REPORT_LINES() gives 0.
    RunLines({"DEFINE E1,E2,LINES TYPE I", "SETUP_REPORT_BUFF RB_NUM 1 REPORTNAME 'NONE.FRM'",
              "E1 = PERR()", "E2 = PERR()", "SETUP_REPORT_BUFF RB_NUM 2", "PRINT_REPORT",
              "LINES = REPORT_LINES()"});
    EXPECT_FALSE(Report());
    EXPECT_TRUE(Shown("The Report File Name: NONE.RTM could not be found/run."));
    EXPECT_EQ(ValueOf("E1"), "1001");
    EXPECT_EQ(ValueOf("E2"), "0");
    EXPECT_EQ(ValueOf("LINES"), "0");
    EXPECT_TRUE(engine_.outputs.empty());

    // This file exists but has a value that cannot be read. It ends in the same message and the
    // same error number as a file that is absent.
    std::ofstream(dir_ / "BAD.RTM") << "object ppReport1: TppReport\n  Tag = ?\nend\n";
    RunLines({"SETUP_REPORT_BUFF RB_NUM 1 REPORTNAME 'BAD'", "E1 = PERR()"});
    EXPECT_TRUE(Shown("The Report File Name: BAD.RTM could not be found/run."));
    EXPECT_EQ(ValueOf("E1"), "1001");
}

// While the file manager is in use the template is its table's memo, looked up by the name with
// ".RTM"; a program that enciphers its forms reads ".RCY" under its form phrase.
TEST_F(ReportStatements, TemplatesComeFromTheFileManagerTableOrEncipheredUnderThePhrase)
{
    const std::string plain = "object ppReport1: TppReport\n  Tag = 1\nend\n";
    {
        test::FakeProgramServices programs;
        programs.streams["SALES.RTM"] = {std::vector<uint8_t>(plain.begin(), plain.end()), "RTM"};
        // This setting is shared by the whole process, so it is put back right after the run,
        // ahead of the checks. A failed ASSERT inside RunLines returns only from that helper, and
        // the reset is still reached.
        Settings().fileMgrInUse = true;
        RunLines({"SETUP_REPORT_BUFF REPORTNAME 'SALES'"});
        Settings().fileMgrInUse = false;
        EXPECT_TRUE(Report()) << ::testing::PrintToString(Boxes());
        EXPECT_TRUE(programs.Called("FindProgramStream SALES.RTM"));
    }

    const std::string savedKeys = Settings().cipherKeyFile;
    ASSERT_TRUE(EnsureCipherKeyFile(dir_ / "keys"));
    Settings().cipherKeyFile = (dir_ / "keys").string();
    const auto enciphered = EncipherFormImage(
        std::span(reinterpret_cast<const uint8_t*>(plain.data()), plain.size()), "Secret Phrase");
    ASSERT_TRUE(enciphered);
    std::ofstream(dir_ / "SALES.RCY", std::ios::binary)
        .write(reinterpret_cast<const char*>(enciphered->data()),
               static_cast<std::streamsize>(enciphered->size()));
    // The image was enciphered under "Secret Phrase", so the first row shows that the phrase is
    // matched without regard to case. A wrong phrase is reported like a template that is absent.
    const struct {
        const char* phrase;
        bool loads;
    } cases[] = {{"secret phrase", true}, {"Other Phrase", false}};
    for (const auto& c : cases) {
        // A fresh program for each phrase, so a report loaded by one case cannot be mistaken for
        // the result of the next. The header is filled in before RunLines, since the template is
        // read during the run.
        NewProgram();
        program().header.formsEnciphered = 1;
        // The header keeps what AddConst returns, a reference to the encoded constant, and not the
        // phrase itself.
        program().header.formPhrase =
            static_cast<uint32_t>(program().AddConst(EncodeConst(AlphaConst(c.phrase))));
        RunLines({"SETUP_REPORT_BUFF REPORTNAME 'SALES.FRM'"});
        EXPECT_EQ(Report() != nullptr, c.loads) << c.phrase;
        EXPECT_EQ(Shown("The Report File Name: SALES.RCY could not be found/run."), !c.loads)
            << c.phrase;
    }
    Settings().cipherKeyFile = savedKeys;
}

TEST_F(ReportStatements, PrintReportHandsTheEngineItsDeviceFileAndCopies)
{
    // Covers how the clauses become settings. A missing name is filled in, and a plain name is
    // placed in the program's folder, while one with a drive keeps its path. The extension follows
    // the device type even over one that was given, so LIST.DOC becomes LIST.TXT. Printer names
    // are upper-cased, type 13 leaves the file fields empty, and COPIES 0 counts as 1.
    const struct {
        const char* statement;
        ReportOutput expected;
    } cases[] = {
        {"PRINT_REPORT PRINT_TO_FILE 2",
         {"FILE", "PDFFile", (dir_ / "INV.PDF").string(), false, 1}},
        {"PRINT_REPORT PRINT_TO_FILE 9 NAME 'LIST.DOC'",
         {"FILE", "ReportTextFile", (dir_ / "LIST.TXT").string(), false, 1}},
        {"PRINT_REPORT PRINT_TO_FILE 12 NAME 'C:\\OUT\\PIC'",
         {"FILE", "GraphicFile", "C:\\OUT\\PIC.TIF", false, 1}},
        {"PRINT_REPORT PRINT_TO_FILE 13 USE_PRINTER 'laser 2'", {"LASER 2", "", "", false, 1}},
        {"PRINT_REPORT COPIES 0", {"", "", "", false, 1}},
        {"PRINT_REPORT USE_PRINTER 'ask' NOPRINTWHRDIALOG COPIES 3", {"ASK", "", "", true, 3}},
    };
    for (const auto& c : cases) {
        NewProgram();
        // The engine is shared by all rows, so without this the size check below would count
        // earlier runs too.
        engine_.outputs.clear();
        RunInvoice({c.statement});
        ASSERT_EQ(engine_.outputs.size(), 1u) << c.statement;
        const ReportOutput& got = engine_.outputs[0];
        EXPECT_EQ(got.deviceKind, c.expected.deviceKind) << c.statement;
        EXPECT_EQ(got.deviceClass, c.expected.deviceClass) << c.statement;
        EXPECT_EQ(got.fileName, c.expected.fileName) << c.statement;
        EXPECT_EQ(got.noDialog, c.expected.noDialog) << c.statement;
        EXPECT_EQ(got.copies, c.expected.copies) << c.statement;
        // The flag must be up while the engine works and down once the statement is done, or later
        // report statements would be refused.
        EXPECT_TRUE(engine_.runningDuringRun);
        EXPECT_FALSE(program().print.reportRunning);
    }
    EXPECT_TRUE(Boxes().empty()) << ::testing::PrintToString(Boxes());
}

TEST_F(ReportStatements, ASpreadsheetExportIsRefusedWithPrintErrorOneThousandThree)
{
    // Type 6 is turned down before the engine is called, so neither a run nor an output file
    // results, and the program learns of it through PERR().
    RunInvoice({"DEFINE E TYPE I", "PRINT_REPORT PRINT_TO_FILE 6 NAME 'SHEET'", "E = PERR()"});
    EXPECT_TRUE(engine_.outputs.empty());
    EXPECT_TRUE(Shown("The report cannot be written as ExcelFile"));
    EXPECT_EQ(ValueOf("E"), "1003");
    EXPECT_FALSE(fs::exists(dir_ / "SHEET.XLS"));
}

TEST_F(ReportStatements, WhileAReportRunsTheStatementsLeaveItsDataAlone)
{
    RunInvoice({"CUSTNAME = 'Ann'", "OUTPUT_REPORT_DATA RB_NUM 1"});
    // Raised by hand to stand for a run in progress, because the recording engine returns at once
    // and leaves no time for other statements.
    program().print.reportRunning = true;
    const std::size_t before = Boxes().size();
    RunLines({"DEFINE COLN TYPE A SIZE 10", "COLN = 'CUSTNAME'",
              "SETUP_REPORT_BUFF RB_NUM 1 REPORTNAME 'INV'", "OUTPUT_REPORT_DATA RB_NUM 1",
              "UPDATE_REPORT_DATA RB_NUM 1 FLDLST COLN", "PRINT_REPORT"});
    const std::vector<std::string> boxes = Boxes();
    // Only boxes added since the flag went up are compared. Four report statements meet the flag
    // but two boxes appear, so not every refusal is announced.
    EXPECT_EQ(
        std::vector<std::string>(boxes.begin() + static_cast<std::ptrdiff_t>(before), boxes.end()),
        std::vector<std::string>(2, std::string(kReportRunningText)));
    ASSERT_TRUE(Report());
    // One record and row 0, as before the second program: nothing was appended, refilled or
    // reloaded.
    EXPECT_EQ(Grid(1).RowCount(), 2u);
    EXPECT_EQ(Cell(1, 1, "CUSTNAME"), "Ann");
    EXPECT_TRUE(engine_.outputs.empty());
}

// The engine's own order: the main pipeline record by record under its group, and after each
// master record the rows of both tagged sub-reports that belong to it.
TEST_F(ReportStatements, ARunWalksEachMasterWithTheRowsOfBothSubReports)
{
    std::string walked;
    // The walk has to take place inside the run, while the pipelines are open. The log is gone
    // when the callback returns, so its text is copied out.
    engine_.onRun = [&](TReport& report) {
        WalkLog log(report);
        WalkReport(report, log);
        walked = log.lines;
    };
    // Variables keep their values between records, so TOTAL is set once and shows 5.00 for all
    // three masters. For the same reason Bob's record has to empty CUSTNAMEBOXLT, and Cy's has to
    // set CUSTNAMEBOX back to ON.
    RunInvoice({"REGION = 'EAST'",
                "CUSTNAME = 'Ann'",
                "CUSTNAMEBOXLT = '1.5'",
                "TOTAL = 5",
                "OUTPUT_REPORT_DATA RB_NUM 1",
                "ITEM = 'Pen'",
                "OUTPUT_REPORT_DATA RB_NUM 2",
                "ITEM = 'Ink'",
                "OUTPUT_REPORT_DATA RB_NUM 2",
                "NOTE = 'n1'",
                "OUTPUT_REPORT_DATA RB_NUM 15",
                "CUSTNAME = 'Bob'",
                "CUSTNAMEBOX = 'OFF'",
                "CUSTNAMEBOXLT = ''",
                "OUTPUT_REPORT_DATA RB_NUM 1",
                "NOTE = 'n2'",
                "OUTPUT_REPORT_DATA RB_NUM 15",
                "REGION = 'WEST'",
                "CUSTNAME = 'Cy'",
                "CUSTNAMEBOX = 'ON'",
                "OUTPUT_REPORT_DATA RB_NUM 1",
                "ITEM = 'Cap'",
                "OUTPUT_REPORT_DATA RB_NUM 2",
                "PRINT_REPORT"});
    // The leading number is the depth: 0 for the main report, 1 for a sub-report. The change of
    // REGION from EAST to WEST closes one group and opens the next. Bob has no items, so
    // ppDetailBand2 is left out for him, and his note n2 follows him because it was output while
    // he was the newest master.
    EXPECT_EQ(walked, "0 ppTitleBand1\n"
                      "0 ppGroupHeaderBand1 REGION=EAST\n"
                      "0 ppDetailBand1 CUSTNAME=Ann@38100 TOTAL=      5.00\n"
                      "1 ppDetailBand2 ITEM=Pen\n"
                      "1 ppDetailBand2 ITEM=Ink\n"
                      "1 ppDetailBand3 NOTE=n1\n"
                      "0 ppDetailBand1 (CUSTNAMEBOX hidden) TOTAL=      5.00\n"
                      "1 ppDetailBand3 NOTE=n2\n"
                      "0 ppGroupFooterBand1\n"
                      "0 ppGroupHeaderBand1 REGION=WEST\n"
                      "0 ppDetailBand1 CUSTNAME=Cy TOTAL=      5.00\n"
                      "1 ppDetailBand2 ITEM=Cap\n"
                      "0 ppGroupFooterBand1\n"
                      "0 ppSummaryBand1\n");
    // The run closes what it opened; the grids stay for another PRINT_REPORT.
    EXPECT_TRUE(Report()->PipelineOfTag(2).Bof());
    // Three items and row 0.
    EXPECT_EQ(Grid(2).RowCount(), 4u);
}

// The overrides of one record, in the report's units; what is empty or unreadable changes
// nothing, and an object whose Tag names no pipeline takes none.
TEST(ReportOverrides, PrintCheckSetsWhatTheRecordGives)
{
    ReportTemplate model;
    // Decides how the texts of the records are read: in millimeters "2.5" becomes 2500, a
    // thousandth of a millimeter being the stored unit.
    model.report.units = ReportUnits::Millimeters;
    TReport report{std::move(model)};
    report.Pipelines().State(3).grid = std::make_unique<RecordGrid>();
    RecordGrid& grid = *report.Pipelines().Grid(3);
    const char* columns[] = {"LBL",   "LBLLT", "LBLTOP", "LBLWD", "LBLHT",
                             "LBLCL", "LBLFN", "LBLFS",  "LBLFC"};
    for (const char* c : columns) grid.AddColumn({c, ReportDataType::String, {}});
    // Each row lists its texts in the order of the columns above. The first fills most of the
    // overrides, the second mixes good values with unreadable ones, and the third holds only the
    // visibility switch.
    const std::vector<std::vector<std::string>> records = {
        {"off", "", "2.5", "", "", "clRed", "Courier New", "12", "$00FF00"},
        {"", "1", "", "30", "4", "nocolour", "", "x", ""},
        {"ON", "", "", "", "", "", "", "", ""},
    };
    for (const auto& texts : records) {
        const uint32_t row = grid.AppendRecord(kNoLink);
        // Column numbers start two further on because JIT_MASTER and JIT_LINK take places 0 and 1
        // of the grid.
        for (int32_t c = 0; c < 9; ++c)
            grid.SetCell(row, c + 2, texts[static_cast<std::size_t>(c)]);
    }
    report.ResetPipelines();
    // PrintCheck reads the record this pipeline stands on, so moving it with TraverseBy below
    // changes what the report sees for tag 3. Opening it puts it on the first record.
    JitPipeline pipeline = report.PipelineOfTag(3);
    pipeline.Open();

    ReportObject label;
    // In lower case, while the columns are named LBL and so on, so the match has to ignore case.
    label.name = "lbl";
    label.tag = 3;
    ReportObject shape = label;
    shape.kind = ReportObjectKind::Shape;
    ReportObject untagged = label;
    untagged.tag = 0;
    ReportObject outside = label;
    outside.tag = 20;

    report.PrintCheck(label);
    report.PrintCheck(shape);
    EXPECT_FALSE(label.visible);
    EXPECT_EQ(label.top, 2500);
    // Colors keep red in the lowest byte, so clRed is 0x0000FF. The font color "$00FF00" is read
    // as a hexadecimal number.
    EXPECT_EQ(label.color, 0x0000FF);
    EXPECT_EQ(shape.color, clWhite);  // a shape has no Color of its own
    EXPECT_EQ(label.font.name, "Courier New");
    EXPECT_EQ(label.font.size, 12);
    EXPECT_EQ(label.font.color, 0x00FF00);

    // The same label is used again, without a fresh copy, so what the first record set is still
    // there: top stays 2500 although this record's text is empty. "nocolour" and "x" cannot be
    // read and leave the color and the font size alone.
    pipeline.TraverseBy(1);
    report.PrintCheck(label);
    EXPECT_FALSE(label.visible);  // an empty text keeps what the object had
    EXPECT_EQ(label.left, 1000);
    EXPECT_EQ(label.top, 2500);
    EXPECT_EQ(label.width, 30000);
    EXPECT_EQ(label.height, 4000);
    EXPECT_EQ(label.color, 0x0000FF);
    EXPECT_EQ(label.font.size, 12);

    // Only the switch is filled here, and ON brings back the label that "off" had hidden two
    // records earlier.
    pipeline.TraverseBy(1);
    report.PrintCheck(label);
    report.PrintCheck(untagged);
    report.PrintCheck(outside);
    EXPECT_TRUE(label.visible);
    EXPECT_TRUE(untagged.visible && outside.visible);
    EXPECT_EQ(untagged.top, 0);
    EXPECT_EQ(outside.top, 0);
}

TEST(ReportFormats, NumericPicturesFollowTheEditFlags)
{
    // A picture has a part for positive values, one for negative values and an optional one for
    // zero, separated by semicolons. The blanks balance the sign of the other part, so the digits
    // line up: a positive value ends in a space where a negative one has ")", and in two where it
    // has "CR". Twelve decimals are cut to eight.
    const struct {
        int32_t decimals;
        uint32_t flags;
        const char* picture;
        double value;
        const char* shown;
    } cases[] = {
        {2, kEditThousands, "#,##0.00 ;-#,##0.00 ", -1234.5, "-1,234.50 "},
        {2, kEditThousands | kEditParentheses, " #,##0.00 ;(#,##0.00)", -1234.5, "(1,234.50)"},
        {2, kEditThousands | kEditBlankZero, "#,##0.00 ;-#,##0.00 ; ", 0, " "},
        {0, 0, "#####0 ;-#####0 ", 42, "42 "},
        {2, kEditTrailingMinus, "#####0.00\" \";#####0.00-", -3, "3.00-"},
        {1, kEditCredit, "#####0.0\"  \";#####0.0CR", -3, "3.0CR"},
        {2, kEditAngles, " #####0.00 ;<#####0.00>", -3, "<3.00>"},
        {2, kEditCurrency, "$#####0.00 ;-$#####0.00 ", 7.5, "$7.50 "},
        {12, 0, "#####0.00000000 ;-#####0.00000000 ", 1, "1.00000000 "},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BuildNumericFormat(c.decimals, c.flags), c.picture) << c.picture;
        // Formats with the expected picture, not the one just built, so a fault in one function
        // does not show up as a failure of the other.
        EXPECT_EQ(FormatFloatPattern(c.value, c.picture), c.shown) << c.picture;
    }
}

TEST(ReportFormats, GeneralFormHasFifteenDigitsAndShortExponents)
{
    // Fifteen significant digits hide the binary remainder of 0.1 and round the last value to
    // 1.23456789012346E17. Exponents carry neither a plus sign nor leading zeros, and negative
    // zero loses its sign.
    EXPECT_EQ(GeneralFloatText(1234.5), "1234.5");
    EXPECT_EQ(GeneralFloatText(0.1), "0.1");
    EXPECT_EQ(GeneralFloatText(-0.0), "0");
    EXPECT_EQ(GeneralFloatText(1e20), "1E20");
    EXPECT_EQ(GeneralFloatText(1.5e-7), "1.5E-7");
    EXPECT_EQ(GeneralFloatText(123456789012345678.0), "1.23456789012346E17");
}

TEST(ReportFormats, DataFieldsShowUnderTheirFormatOrTheirFieldsPicture)
{
    TReport report{ReportTemplate{}};
    PipelineState& s = report.Pipelines().State(1);
    s.grid = std::make_unique<RecordGrid>();
    // The field's own picture is built from this description: fmtKind marks fmtRef as edit flags,
    // and with 2 decimals and thousands the result is "#,##0.00 ;-#,##0.00 ". That is where the
    // space at the end of "1,234.50 " comes from.
    GridFieldRecord amount;
    amount.type = 'F';
    amount.desc.type = kTypeReal;
    amount.desc.decimals = 2;
    amount.desc.fmtKind = kNumericEditFormat;
    amount.desc.fmtRef = kEditThousands;
    s.grid->AddColumn({"AMOUNT", ReportDataType::Double, amount});

    // Three ways to a text: bound finds the column's picture through pipeline 1, unbound has no
    // pipeline and falls back to the general form, and formatted brings a display format of its
    // own.
    ReportObject bound;
    bound.kind = ReportObjectKind::DBText;
    bound.dataField = "AMOUNT";
    bound.pipeline = 1;
    ReportObject unbound = bound;
    unbound.pipeline = 0;
    ReportObject formatted = unbound;
    formatted.displayFormat = "#,0.0;(#,0.0)";

    const ReportDataType D = ReportDataType::Double;
    EXPECT_EQ(report.FormatFieldText(bound, D, 1234.5), "1,234.50 ");
    // A number that arrives as text is converted first when the type is Double, so "-2" still gets
    // the picture.
    EXPECT_EQ(report.FormatFieldText(bound, D, std::string("-2")), "-2.00 ");
    EXPECT_EQ(report.FormatFieldText(unbound, D, 1234.5), "1234.5");
    EXPECT_EQ(report.FormatFieldText(unbound, ReportDataType::Integer, ReportValue()), "0");
    EXPECT_EQ(report.FormatFieldText(formatted, D, -1234.5), "(1,234.5)");
    // Under the String type the value passes through as it is, trailing blank included, even
    // though the bound column has a numeric picture. An empty value gives an empty text here, but
    // "0" under Integer above.
    EXPECT_EQ(report.FormatFieldText(bound, ReportDataType::String, std::string("as is ")),
              "as is ");
    EXPECT_EQ(report.FormatFieldText(bound, ReportDataType::String, ReportValue()), "");
}

}  // namespace
}  // namespace qel
