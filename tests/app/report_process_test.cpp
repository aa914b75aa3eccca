// Reports through the built runtime, as a program uses them (tests/support/runtime_process.h):
// a template beside the program, records counted by REPORT_LINES, the print errors PERR
// reads, and the exports it refuses.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/runtime_process.h"

namespace qel {
namespace {

using namespace test;

// The sub-report carries Tag = 2, the number of the buffer that the first test links to buffer 1.
// CUSTNAME is printed by the outer detail band and ITEM by the child's, so the two buffers feed
// different bands.
const char kSalesTemplate[] = "object ppReport1: TppReport\n"
                              "  object ppDetailBand1: TppDetailBand\n"
                              "    mmHeight = 5000\n"
                              "    object txtName: TppDBText\n"
                              "      DataField = 'CUSTNAME'\n"
                              "    end\n"
                              "    object subItems: TppSubReport\n"
                              "      Tag = 2\n"
                              "      object ppChildReport1: TppChildReport\n"
                              "        object ppDetailBand2: TppDetailBand\n"
                              "          object txtItem: TppDBText\n"
                              "            DataField = 'ITEM'\n"
                              "          end\n"
                              "        end\n"
                              "      end\n"
                              "    end\n"
                              "  end\n"
                              "end\n";

class ReportProcess : public RuntimeFolderTest {
protected:
    // Wraps the body in one traced program and returns the trace lines that start with LINES: or
    // PERR:, so other trace text cannot disturb a comparison. The runtime's messages stay in
    // stderr_ for the caller.
    std::string Run(const std::string& body)
    {
        // A body can use LINE, CUSTNAME, ITEM and N without defining them. It must end with a
        // newline, because TRACE STOP is appended directly to it.
        stderr_ = RunMain("DEFINE LINE TYPE A SIZE 60\nDEFINE CUSTNAME,ITEM TYPE A SIZE 20\n"
                          "DEFINE N TYPE R\nTRACE START 'OUT.TXT'\n" +
                          body + "TRACE STOP\nQUIT\n");
        return WrittenLines("OUT.TXT", [](const std::string& line) {
            return line.starts_with("LINES:") || line.starts_with("PERR:");
        });
    }
    std::string stderr_;
};

TEST_F(ReportProcess, AProgramFillsTheReportOfATemplateBesideIt)
{
    // The program asks for SALES.FRM while the file is SALES.RTM, so the report loads only if the
    // runtime looks for the template under the .RTM extension.
    WriteText(data_ / "SALES.RTM", kSalesTemplate);
    const std::string out =
        Run("SETUP_REPORT_BUFF RB_NUM 1 REPORTNAME 'SALES.FRM'\n"
            "SETUP_REPORT_BUFF RB_NUM 2 LINK_TO 1\n"
            "CUSTNAME = 'Ann'\nOUTPUT_REPORT_DATA RB_NUM 1\n"
            "ITEM = 'Pen'\nOUTPUT_REPORT_DATA RB_NUM 2\n"
            "CUSTNAME = 'Bob'\nOUTPUT_REPORT_DATA RB_NUM 1\n"
            "N = REPORT_LINES()\nLINE = 'LINES:' - STR(N, 3, 0)\nTRACE WRITE LINE\n"
            "LINE = 'PERR:' - STR(PERR(), 4, 0)\nTRACE WRITE LINE\n"
            "PRINT_REPORT PRINT_TO_FILE 6 NAME 'SALES'\n"
            "LINE = 'PERR:' - STR(PERR(), 4, 0)\nTRACE WRITE LINE\n"
            "PRINT_REPORT PRINT_TO_FILE 2\n");
    // Three records are sent, two to buffer 1 and one to the linked buffer 2, and the count is 2.
    // STR pads to its width, which gives two blanks before the 2 and three before the 0. The
    // refused export then sets 1003.
    EXPECT_EQ(out, "LINES:  2\nPERR:   0\nPERR:1003\n") << stderr_;
    EXPECT_NE(stderr_.find("The report cannot be written as ExcelFile"), std::string::npos)
        << stderr_;
    // A refused export writes nothing; an export without a name takes the program's own.
    EXPECT_FALSE(fs::exists(data_ / "SALES.XLS"));
    // This export runs after the refused one, so the file also shows that a refusal leaves the
    // filled report printable.
    EXPECT_TRUE(fs::exists(data_ / "MAIN.PDF")) << stderr_;
}

TEST_F(ReportProcess, AMissingTemplateIsNamedAndTheProgramGoesOn)
{
    // The value of Tag cannot be parsed and the object has no end, so the file exists but does not
    // load as a template.
    WriteText(data_ / "BROKEN.RTM", "object ppReport1: TppReport\n  Tag = ?\n");
    const std::string out =
        Run("SETUP_REPORT_BUFF RB_NUM 1 REPORTNAME 'NONE'\n"
            "LINE = 'PERR:' - STR(PERR(), 4, 0)\nTRACE WRITE LINE\n"
            "SETUP_REPORT_BUFF RB_NUM 1 REPORTNAME 'BROKEN'\n"
            "CUSTNAME = 'Ann'\nOUTPUT_REPORT_DATA RB_NUM 1\nPRINT_REPORT\n"
            "N = REPORT_LINES()\nLINE = 'LINES:' - STR(N, 3, 0)\nTRACE WRITE LINE\n"
            "LINE = 'PERR:' - STR(PERR(), 4, 0)\nTRACE WRITE LINE\n");
    // The first 1001 comes from NONE. After BROKEN fails too, the record sent to buffer 1 is not
    // counted, and PERR still gives 1001 after PRINT_REPORT.
    EXPECT_EQ(out, "PERR:1001\nLINES:  0\nPERR:1001\n") << stderr_;
    EXPECT_NE(stderr_.find("The Report File Name: NONE.RTM could not be found/run."),
              std::string::npos)
        << stderr_;
    EXPECT_NE(stderr_.find("The Report File Name: BROKEN.RTM could not be found/run."),
              std::string::npos)
        << stderr_;
    // PRINT_REPORT without a loaded template must not add this unrelated message to the one that
    // already names the file.
    EXPECT_EQ(stderr_.find("cannot print banded reports"), std::string::npos) << stderr_;
}

}  // namespace
}  // namespace qel
