// qelcomp run as a person runs it (tests/support/runtime_process.h), over a data dictionary
// that qeldict built: a program that names the dictionary's fields and keys compiles with the
// runtime's settings and then runs under qelrun; undefined names are reported at the lines
// that use them; includes that include each other or overrun the source's size; a settings
// file named on the command line; include files from the file-manager table; settings that
// cannot serve, which end the compile before it starts; expressions with an operator missing
// its operand; and a main form that does not exist.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/dictionary_fixture.h"
#include "tests/support/runtime_process.h"

namespace qel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace test;

// One dBASE file under the dictionary, made in the data folder by the program itself.
std::string Description(const fs::path& data)
{
    return "FILE CUST\n"
           "  NAME CUSTOMER\n"
           "  KIND C\n"
           "  LOCATION " + data.string() + "/\n"
           "  FIELD CUSTNO A 6\n"
           "  FIELD CNAME A 20\n"
           "  FIELD BAL N 10 2\n"
           "  KEY CUSTKEY 1 CUSTNO\n"
           "  KEY NAMEKEY 2 CNAME DUPLICATES\n"
           "END\n";
}

// Writes two customers and finds each by one of the two keys; the trace file gets what the
// finds read.
constexpr const char* kCustomerProgram = R"(DEFINE OK TYPE L
DEFINE LINE TYPE A SIZE 40
TRACE START 'CUST.TXT'
OK = CREATE_DBF('CUSTOMER', 'C', 0)
OPEN CUSTOMER EXT "C" LOCK R
CUSTNO = 'C00001'
CNAME = 'Ada'
BAL = 12.5
SAVE CUSTOMER NOCNF
CUSTNO = 'C00002'
CNAME = 'Bob'
BAL = 7
SAVE CUSTOMER NOCNF
CLR CUSTOMER
CNAME = 'Bob'
FIND M SRCH NAMEKEY
LINE = CUSTNO + ' ' + CNAME
TRACE WRITE LINE
CLR CUSTOMER
CUSTNO = 'C00001'
FIND M SRCH CUSTKEY
LINE = CNAME + BAL
TRACE WRITE LINE
TRACE STOP
QUIT
)";

class CompilerExecutableTest : public RuntimeFolderTest {
protected:
    void SetUp() override
    {
        RuntimeFolderTest::SetUp();
        dict_ = folder_ / "dict";
        WriteText(data_ / "DICT.TXT", Description(data_));
        BuildTables("DICT.TXT", dict_);
    }

    // The dictionary of a description in the data folder, in its dBASE form only (what the
    // default settings open, and quick to write).
    void BuildTables(const std::string& description, const fs::path& folder)
    {
        Runtime qeldict(data_, {"--dbase", folder.string(), description}, {}, "qeldict");
        ASSERT_EQ(qeldict.Wait(10s), 0) << qeldict.Stderr();
    }

    // The settings file text that names the dictionary, and `more`.
    std::string Settings(const std::string& more = "") const
    {
        return "[Setup]\nDataDictPath=" + dict_.string() + "\n" + more;
    }

    // qelcomp on `args`, started in `folder`: its exit status; its standard error in `err`.
    int Qelcomp(const fs::path& folder, std::vector<std::string> args, std::string& err)
    {
        Runtime qelcomp(folder, std::move(args), {keys_}, "qelcomp");
        const int status = qelcomp.Wait(10s);
        err = qelcomp.Stderr();
        return status;
    }

    fs::path dict_;
};

TEST_F(CompilerExecutableTest, DictionaryFieldsAndKeysCompileAndRunUnderQelrun)
{
    WriteText(data_ / "QELPRO.INI", Settings("DfltRunPrg=CUST.RUN\n"));
    WriteText(data_ / "CUST.QEL", kCustomerProgram);
    std::string err;
    ASSERT_EQ(Qelcomp(data_, {"CUST.QEL", "CUST.RUN"}, err), 0) << err;
    EXPECT_EQ(err, "");

    Runtime runtime(data_, {"."}, {system_, keys_});
    ASSERT_EQ(runtime.Wait(10s), 0) << runtime.Stderr();
    EXPECT_TRUE(fs::exists(data_ / "CUSTOMER.DBF"));
    const std::string written = Written("CUST.TXT");
    EXPECT_NE(written.find("\nC00002 Bob  "), std::string::npos) << written;
    EXPECT_NE(written.find("\nAda                      12.50"), std::string::npos) << written;

    // Without a settings file beside it the same source sees no dictionary.
    fs::create_directory(folder_ / "plain");
    WriteText(folder_ / "plain" / "CUST.QEL", kCustomerProgram);
    ASSERT_EQ(Qelcomp(folder_ / "plain", {"CUST.QEL", "CUST.RUN"}, err), 1);
    EXPECT_NE(err.find("box \"FATAL ERR - File: CUST.QEL Line: 6\" 0x40010: \"This field was "
                       "used in the program.  It must be either DEFINEd or in the Data "
                       "Dictionary: CUSTNO"),
              std::string::npos)
        << err;
    EXPECT_FALSE(fs::exists(folder_ / "plain" / "CUST.RUN"));
}

TEST_F(CompilerExecutableTest, UndefinedNamesAreReportedAtTheLinesThatUseThem)
{
    WriteText(data_ / "QELPRO.INI", Settings());
    WriteText(data_ / "PART.SRC", "A = 2\nB = INPART\n");
    WriteText(data_ / "U.QEL",
              "DEFINE A TYPE R\n"       // 1
              "A = NOSUCH + 1\n"        // 2
              "GOSUB NOLABEL\n"         // 3
              "CUSTNO = CNAME\n"        // 4: both in the dictionary
              "FIND M SRCH NOKEY\n"     // 5
              "MOUNT NOFMT\n"           // 6
              "#INC NOFILE\n"           // 7
              "#INC PART\n"             // 8
              "LATER = 1\n"             // 9: defined further on
              "DEFINE LATER TYPE R\n"   // 10
              "NOSUCH = CUSTKEY\n"      // 11: a key is no field
              "QUIT\n");
    const std::string unused = "This field was used in the program.  It must be either DEFINEd "
                               "or in the Data Dictionary: ";
    const struct {
        const char* caption;
        std::string text;
    } expected[] = {
        {"FATAL ERR - File: U.QEL Line: 5", "This key was not found in the data dictionary: NOKEY"},
        {"WARN ERR - File: U.QEL Line: 7",
         "The file: NOFILE.SRC could not be found in either the Source Path or in the Library "
         "Path."},
        {"FATAL ERR - File: U.QEL Line: 3", "Label not found within code: NOLABEL  (U.QEL line 3)"},
        {"FATAL ERR - File: U.QEL Line: 6",
         "You have a MOUNT command without a corresponding format: NOFMT"},
        {"FATAL ERR - File: U.QEL Line: 2", unused + "NOSUCH           (U.QEL line 2)"},
        {"FATAL ERR - File: U.QEL Line: 11", unused + "CUSTKEY          (U.QEL line 11)"},
        {"FATAL ERR - File: PART.SRC Line: 2", unused + "B                (PART.SRC line 2)"},
        {"FATAL ERR - File: PART.SRC Line: 2", unused + "INPART           (PART.SRC line 2)"},
    };
    std::string err;
    ASSERT_EQ(Qelcomp(data_, {"U.QEL", "U.RUN"}, err), 1);
    std::size_t at = 0;
    for (const auto& e : expected) {
        SCOPED_TRACE(e.text);
        const std::string box = "box \"" + std::string(e.caption) + "\" ";
        at = err.find(box, at);
        ASSERT_NE(at, std::string::npos) << err;
        EXPECT_EQ(err.substr(err.find(": \"", at) + 3, e.text.size()), e.text);
        ++at;
    }
    // Nothing else: the dictionary's fields and the field defined after its use pass.
    std::size_t boxes = 0;
    for (std::size_t p = err.find("box \""); p != std::string::npos; p = err.find("box \"", p + 1))
        ++boxes;
    EXPECT_EQ(boxes, std::size(expected)) << err;
    EXPECT_NE(err.find("qelcomp: U.QEL: 7 error(s)"), std::string::npos) << err;
    EXPECT_FALSE(fs::exists(data_ / "U.RUN"));
}

TEST_F(CompilerExecutableTest, IncludesThatIncludeEachOtherOrOverrunTheSourceAreRefused)
{
    WriteText(data_ / "QELPRO.INI", Settings());
    WriteText(data_ / "A.SRC", "#INC B\nA = 1\n");
    WriteText(data_ / "B.SRC", "#INC A\n");
    std::string big;
    for (int i = 0; i < 100; ++i) big += "A = A + 1\n";
    WriteText(data_ / "BIG.SRC", big);
    WriteText(data_ / "C.QEL", "DEFINE A TYPE R\n#INC A\n#INC BIG\nQUIT\n");
    std::string err;
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(Qelcomp(data_, {"C.QEL", "C.RUN", "--max-source-size", "500"}, err), 1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    const struct {
        const char* caption;
        const char* text;
    } expected[] = {
        {"FATAL ERR - File: B.SRC Line: 1",
         "The include file includes itself through the files it includes and is not included "
         "again: A.SRC"},
        {"FATAL ERR - File: C.QEL Line: 3",
         "The source with the files it includes is larger than 500 bytes or 1048576 lines; not "
         "loaded: BIG.SRC"},
    };
    for (const auto& e : expected) {
        const std::size_t at = err.find("box \"" + std::string(e.caption) + "\" ");
        ASSERT_NE(at, std::string::npos) << e.caption << " in\n" << err;
        EXPECT_EQ(err.substr(err.find(": \"", at) + 3, std::strlen(e.text)), e.text);
    }
    EXPECT_NE(err.find("qelcomp: C.QEL: 2 error(s)"), std::string::npos) << err;
    EXPECT_FALSE(fs::exists(data_ / "C.RUN"));
}

TEST_F(CompilerExecutableTest, ExpressionsWithAnOperatorMissingItsOperandAreRefused)
{
    WriteText(data_ / "QELPRO.INI", Settings());
    const char* bad[] = {"2 *", "(2 +)", "2 + * 3", "* 2", "X .AND. .NOT.", "()"};
    std::string source = "DEFINE X TYPE R\n";
    for (const char* text : bad) source += "X = " + std::string(text) + "\n";
    WriteText(data_ / "E.QEL", source + "X = -(2) * 3\nQUIT\n");
    std::string err;
    ASSERT_EQ(Qelcomp(data_, {"E.QEL", "E.RUN"}, err), 1);
    int line = 2;
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        const std::string box = "box \"FATAL ERR - File: E.QEL Line: " + std::to_string(line++);
        const std::size_t at = err.find(box + "\" ");
        ASSERT_NE(at, std::string::npos) << err;
        const std::string message = "There is a fatal problem with the following expression.  "
                                    "The problem may have to do with parentheses: " +
                                    std::string(text);
        EXPECT_EQ(err.substr(err.find(": \"", at) + 3, message.size()), message);
    }
    EXPECT_NE(err.find("qelcomp: E.QEL: 6 error(s)"), std::string::npos) << err;
    EXPECT_FALSE(fs::exists(data_ / "E.RUN"));
}

// The main form is looked for where the runtime will look: beside the program, as a .DFM.
TEST_F(CompilerExecutableTest, AMainFormThatDoesNotExistIsRefused)
{
    WriteText(data_ / "QELPRO.INI", Settings());
    WriteText(data_ / "M.QEL", "QUIT\n");
    std::string err;
    ASSERT_EQ(Qelcomp(data_, {"M.QEL", "M.RUN", "--main-form", "NOPE.DFM"}, err), 1);
    EXPECT_NE(err.find("qelcomp: Unable to load form: NOPE.DFM"), std::string::npos) << err;
    EXPECT_FALSE(fs::exists(data_ / "M.RUN"));

    WriteText(data_ / "Main.dfm", "object frmMain: TQELForm\nend\n");
    for (const char* name : {"MAIN.DFM", "MAIN"}) {
        ASSERT_EQ(Qelcomp(data_, {"M.QEL", "M.RUN", "--main-form", name}, err), 0) << err;
        EXPECT_TRUE(fs::exists(data_ / "M.RUN")) << name;
        fs::remove(data_ / "M.RUN");
    }
}

// A settings file named on the command line stands in for the source folder's: its dictionary
// and its compiler settings serve.
TEST_F(CompilerExecutableTest, SettingsFileGivenOnTheCommandLine)
{
    WriteText(data_ / "QELPRO.INI", "[Setup]\nDataDictPath=" + (folder_ / "none").string() + "\n");
    fs::create_directory(folder_ / "conf");
    WriteText(folder_ / "conf" / "COMPILE.INI",
              Settings("[Compiler Settings]\nInclude Warning Errors=0\n"));
    WriteText(data_ / "W.QEL", "DEFINE W SIZE 5\nCUSTNO = 'C00001'\nQUIT\n");
    std::string err;
    ASSERT_EQ(Qelcomp(data_, {"W.QEL", "W.RUN", "--settings", "../conf/COMPILE.INI"}, err), 0)
        << err;
    EXPECT_EQ(err, "") << "the warning of the DEFINE without TYPE is left out";
    EXPECT_TRUE(fs::exists(data_ / "W.RUN"));

    ASSERT_EQ(Qelcomp(data_, {"W.QEL", "W.RUN"}, err), 1);
    EXPECT_NE(err.find("Data dictionary file could not be opened: " +
                       (folder_ / "none").string() + "\\FILELOC.DBF"),
              std::string::npos)
        << err;
}

// With the file manager in use, an include file comes from its table, as in a runtime.
TEST_F(CompilerExecutableTest, IncludeFilesComeFromTheFileManagerWhenTheSettingsUseIt)
{
    WriteText(data_ / "PART.SRC", "CNAME = 'stored'\n");
    WriteText(data_ / "STORED.TXT", Description(data_) + "STORE PART.SRC\n");
    BuildTables("STORED.TXT", dict_);
    fs::remove(data_ / "PART.SRC");  // only the table has it now
    WriteText(data_ / "QELPRO.INI", Settings("[FileManager]\nUseFileMgr=1\n"));
    WriteText(data_ / "I.QEL", "#INC PART\n#INC GONE\nQUIT\n");
    std::string err;
    ASSERT_EQ(Qelcomp(data_, {"I.QEL", "I.RUN"}, err), 0) << err;
    EXPECT_EQ(err, "beep 0x30\nbox \"WARN ERR - File: I.QEL Line: 2\" 0x40030: \"The file: GONE.SRC could "
                   "not be found in WQELFMGR\" -> OK\n");
    EXPECT_TRUE(fs::exists(data_ / "I.RUN"));
}

// An editor that saves "UTF-8 with BOM" marks the file so: the dictionary description, the
// source and the include file it names are read, their letters in the code page of program
// text (Windows-1252); a source without the mark is that code page's bytes as they stand.
TEST_F(CompilerExecutableTest, SourcesSavedAsUtf8WithItsMarkCompile)
{
    const std::string bom = "\xEF\xBB\xBF";
    WriteText(data_ / "DICT.TXT", bom + Description(data_));
    BuildTables("DICT.TXT", dict_);
    WriteText(data_ / "QELPRO.INI", Settings("DfltRunPrg=U.RUN\n"));
    WriteText(data_ / "PART.SRC", bom + "SETB:\r\nB = 'Stra\xC3\x9F" "e \xE2\x82\xAC'\r\nRET\r\n");
    WriteText(data_ / "U.QEL", bom + "DEFINE A,B TYPE A SIZE 12\r\nA = 'Caf\xC3\xA9'\r\n"
                                     "#INC PART\r\nGOSUB SETB\r\nTRACE START 'U.TXT'\r\n"
                                     "TRACE WRITE A + B + 'Z\xE9'\r\nTRACE STOP\r\nQUIT\r\n"
                                     "NAMED:\r\nCNAME = A\r\nRET\r\n");  // a dictionary field
    std::string err;
    ASSERT_EQ(Qelcomp(data_, {"U.QEL", "U.RUN"}, err), 0) << err;
    EXPECT_EQ(err, "");
    Runtime runtime(data_, {"."}, {system_, keys_});
    ASSERT_EQ(runtime.Wait(10s), 0) << runtime.Stderr();
    // The last letter stood in the UTF-8 source as a byte that is no UTF-8: it becomes '?'.
    EXPECT_NE(Written("U.TXT").find("Caf\xE9        Stra\xDF" "e \x80    Z?"), std::string::npos)
        << Written("U.TXT");
}

TEST_F(CompilerExecutableTest, SettingsThatCannotServeEndTheCompileBeforeItStarts)
{
    const fs::path old = folder_ / "old";
    WriteText(data_ / "EMPTY.TXT", "");
    BuildTables("EMPTY.TXT", old);
    WriteLocationTable(old, 216);
    const struct {
        const char* what;
        std::string settings;  // QELPRO.INI beside the source; empty: none
        std::vector<std::string> args;
        int status;
        std::string message;
    } cases[] = {
        {"a settings file that is not there", "", {"--settings", "NONE.INI"}, 1,
         "qelcomp: The settings file NONE.INI cannot be read: it does not exist."},
        {"a settings file that is a folder", "", {"--settings", "."}, 1,
         "The settings file . cannot be read: it is a folder."},
        {"a settings file that is no text", std::string("[Setup]\nDataDictPath=\0\n", 23), {}, 1,
         "QELPRO.INI cannot be read: it is not a text file (line 2 holds a NUL byte)."},
        {"a dictionary that is not there",
         "[Setup]\nDataDictPath=" + (folder_ / "nodict").string() + "\n", {}, 1,
         "qelcomp: Data dictionary file could not be opened: " + (folder_ / "nodict").string() +
             "\\FILELOC.DBF (settings "},
        {"an old-style location table",
         "[Setup]\nBtrieveDictionary=1\nDataDictPath=" + old.string() + "\n", {}, 1,
         "qelcomp: FileLoc is incorrect (Old Style) Please run WQelBTRVcnvt with Btrieve "
         "Dictionary Switch off"},
        {"an empty settings name", "", {"--settings", ""}, 2, "usage: qelcomp"},
    };
    WriteText(data_ / "OK.QEL", "QUIT\n");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(data_ / "QELPRO.INI");
        if (!c.settings.empty()) WriteText(data_ / "QELPRO.INI", c.settings);
        std::vector<std::string> args{"OK.QEL", "OK.RUN"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        std::string err;
        EXPECT_EQ(Qelcomp(data_, args, err), c.status);
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
        EXPECT_FALSE(fs::exists(data_ / "OK.RUN"));
    }
}

}  // namespace
}  // namespace qel
