// Programs a person writes once the example runs, through the built executables
// (tests/support/runtime_process.h): a parts list over a record-manager file or a table
// under the data dictionary, browsed, changed and added to in a list window.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "core/runtime/cipher_keys.h"
#include "tests/support/runtime_process.h"

namespace qel {
namespace {

using namespace std::chrono_literals;
using namespace test;

class BusinessPrograms : public RuntimeFolderTest {
protected:
    void SetUp() override
    {
        RuntimeFolderTest::SetUp();
        ASSERT_TRUE(EnsureCipherKeyFile(folder_ / "keys"));
    }
};

// The parts file: kind B is a record-manager file, C a table. The key by description is not
// MODIFIABLE, so a record-manager file refuses a change of the description.
std::string PartsDictionary(char kind)
{
    return std::string("FILE PART\n  NAME PARTS\n  EXTENSION ") + kind + "\n  KIND " + kind +
           "\n  FIELD PARTNO A 6\n  FIELD PDESC A 20\n  FIELD QTY I 4\n"
           "  KEY PARTKEY 1 PARTNO\n  KEY DESCKEY 2 PDESC PARTNO\nEND\n";
}

// Makes the file with two parts, lists them, and traces what the file holds after the list.
std::string PartsProgram(char kind)
{
    const std::string create = kind == 'B' ? "CREATE_BTRV" : "CREATE_DBF";
    return "DEFINE MADE TYPE L\nDEFINE L TYPE A SIZE 60\n"
           "MADE = " + create + "('PARTS', '" + kind + "', 0)\n"
           "OPEN PARTS EXT '" + kind + "'\n"
           "ADDPART 'P00001', 'Bolt M6', 500\nADDPART 'P00002', 'Nut M6', 800\n"
           "CLRSCR\nWINDOW AT 2,3 LEN 8 WDT 40 BOX S TTL ' Parts' TTLW C\n"
           "LISTF PARTNO,PDESC,QTY FILE PARTS KEY PARTKEY CBF ' ' ENTER EDITPART()\n"
           "TRACE START 'PARTS.TXT'\n"
           "SCAN PARTS KEY PARTKEY\n   L = 'part ' + PARTNO + ' ' + PDESC + STR(QTY, 5, 0)\n"
           "   TRACE WRITE L\nENDS\nTRACE STOP\nCLOSE PARTS\nQUIT\n\n"
           "FUNC EDITPART\nWINDOW AT 5,6 LEN 5 WDT 34 BOX D TTL ' Part' TTLW C\n"
           "ENTER PARTNO AT 2,1\nENTER PDESC AT 2,2\nENTER QTY AT 2,3\nRET .T.\n\n"
           "CMD ADDPART NUMBER, NAME, COUNT\nDEFINE NUMBER TYPE A SIZE 6\n"
           "DEFINE NAME TYPE A SIZE 20\nDEFINE COUNT TYPE I\n"
           "CLR PARTS\nPARTNO = NUMBER\nPDESC = NAME\nQTY = COUNT\nSAVE PARTS NOCNF\nRET\n";
}

// A write that the file refuses after the list's routine said yes is reported, as SAVE
// reports it, and the list shows what the file holds, not the edit that was not stored.
TEST_F(BusinessPrograms, AListSaysWhenTheFileRefusesAnEditedOrAddedRecord)
{
    const struct Case {
        const char* what;
        char kind;
        const char* keys;     // from the list to the refused write
        const char* refusal;  // what the box says
    } cases[] = {
        {"a changed key the record manager may not change", 'B',
         "key ENTER\nkey ENTER\ntype Hex bolt\nkey ENTER\nkey ENTER\n",
         "The record manager reported an error on the file: "},
        {"an added part with a number the table has", 'C',
         "key INSERT\ntype P00002\nkey ENTER\ntype Second nut\nkey ENTER\nkey ENTER\n",
         "CodeBase Error - "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(data_);
        fs::create_directories(data_);
        UseDictionary(PartsDictionary(c.kind), "MAIN.RUN");
        WriteText(data_ / "MAIN.QEL", PartsProgram(c.kind));
        Compile("MAIN.QEL", "MAIN.RUN");
        RunWithKeys(std::string(c.keys) + "snap refused\nkey ENTER\nsnap listed\nkey ESC\n");

        EXPECT_TRUE(Shows("refused-dialog", c.refusal));
        EXPECT_TRUE(Shows("listed", "P00001 Bolt M6"));
        EXPECT_TRUE(Shows("listed", "P00002 Nut M6"));
        EXPECT_EQ(WrittenLines("PARTS.TXT",
                               [](const std::string& line) { return line.starts_with("part "); }),
                  "part P00001 Bolt M6               500\npart P00002 Nut M6                800\n");
        KeepPicture(c.kind == 'B' ? "listed" : "refused-dialog");
    }
}

// A warning that a statement gives after a function of the program's own has run in it
// names that statement's line, not the last line the function ran.
TEST_F(BusinessPrograms, AWarningAfterACallNamesTheCallingLine)
{
    const std::string stderrText =
        RunMain("DEFINE N TYPE N SIZE 8 DEC 2\nDEFINE L TYPE A SIZE 10\n"
                "N = SQRT(ONE() - 5)\n"
                "N = LOC(NAME())\n"
                "QUIT\n\n"
                "FUNC ONE\nN = 2\nRET 1\n\n"
                "FUNC NAME\nL = 'x'\nRET 'abcdef'\n");
    EXPECT_NE(stderrText.find("\"WARN ERR - File: MAIN.QEL Line: 3\" 0x40030: \"SQRT of a negative"),
              std::string::npos)
        << stderrText;
    EXPECT_NE(stderrText.find("\"WARN ERR - File: MAIN.QEL Line: 4\" 0x40030: \"There is no text"),
              std::string::npos)
        << stderrText;
}

// A program that compiles a new version of one of its functions and then the same call
// text again runs the new version, as code compiled after a second definition must.
TEST_F(BusinessPrograms, TheSameCallTextCompiledAfterANewDefinitionRunsIt)
{
    RunMain("DEFINE L TYPE A SIZE 40\nDEFINE SRC TYPE A SIZE 200\nDEFINE OK TYPE L\n"
            "DEFINE E TYPE F\nDEFINE N TYPE N SIZE 10 DEC 2\nDEFINE K TYPE I\n"
            "TRACE START 'CALC.TXT'\n"
            "FOR(K;1;2;1)\n"
            "   SRC = 'FUNC CALC' + CHR(13) + CHR(10) + 'RET 10 * ' + STR(K, 1, 0)\n"
            "   OK = COMPILE_SRC(2, SRC, 'Gen')\n"
            "   E = COMPILE_EXPR('CALC()')\n"
            "   N = &E\n"
            "   L = 'pass' + STR(K, 2, 0) + ' ' + LTOC(OK) + STR(N, 6, 0)\n"
            "   TRACE WRITE L\n"
            "NEXT\nTRACE STOP\nQUIT\n");
    EXPECT_EQ(WrittenLines("CALC.TXT", [](const std::string& line) { return line.starts_with("pass"); }),
              "pass 1 True     10\npass 2 True     20\n");
}

// A value too big for the temporary memory is refused with the information box, and the
// statement goes on without it: it stores no bytes of another statement's values and takes
// no temporary it could not fill for a field of the program.
TEST_F(BusinessPrograms, AValueTooBigForTheTemporaryMemoryLeavesNoOldBytes)
{
    // L as the trace shows it between brackets, blank padded to its 40 characters.
    const auto Padded = [](std::string text) {
        text.resize(41, ' ');
        return text + "]\n";
    };
    const std::string stderrText =
        RunMain("DEFINE L TYPE A SIZE 40\nDEFINE K TYPE I\n"
                "TRACE START 'FILL.TXT'\n"
                "FOR(K;1;2;1)\n"
                "   L = 'abc' + STR(K, 2, 0)\n"
                "   TRACE WRITE '[' + L + ']'\n"
                "   L = 'fill ' + STR(SIZE(FILL(100000,'y'),'D'),8,0)\n"
                "   TRACE WRITE '[' + L + ']'\n"
                "NEXT\nTRACE STOP\nQUIT\n");
    EXPECT_EQ(WrittenLines("FILL.TXT", [](const std::string& line) { return line.starts_with("["); }),
              Padded("[abc 1") + Padded("[") + Padded("[abc 2") + Padded("["));
    EXPECT_NE(stderrText.find("\"No temp memory remaining\" -> OK"), std::string::npos) << stderrText;
    EXPECT_EQ(stderrText.find("FATAL"), std::string::npos) << stderrText;
}

}  // namespace
}  // namespace qel
