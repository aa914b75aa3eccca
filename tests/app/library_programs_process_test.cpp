// Library programs through the built runtime, as a person runs a program that uses them
// (tests/support/runtime_process.h): a character-screen program loads form programs as
// libraries (one with a form of its own, which FORM_PTR inside it names), runs their labels
// with CALL_PRG and TLLFC, finds and removes them, and every refused call (a forged handle,
// a missing label, removing a program that runs) gives its false answer while the program
// goes on. One line of the trace for each case.
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>

#include "core/runtime/cipher_keys.h"
#include "tests/support/runtime_process.h"

namespace qel {
namespace {

using namespace std::chrono_literals;
using namespace test;

// ORDERS: START sets its counter, its fields keep their values between calls, SUM3 takes
// three values, and a label tries to remove a program that runs.
const char* const kOrders =
    "DEFINE COUNT,A,B,C,H TYPE R\n"
    "DEFINE OK TYPE L\n"
    "DEFINE AMT TYPE N SIZE 10 DEC 2\n"
    "DEFINE NAME TYPE A SIZE 25\n"
    "START:\nCOUNT = 100\nC = 1000\nAMT = 1234.5\nNAME = 'Acme'\nRET\n"
    "BUMP:\nCOUNT = COUNT + 1\nRET\n"
    "GETCOUNT:\nRET COUNT\n"
    "FUNC SUM3: A,B,C\nRET A + B + C\n"
    "AMOUNT:\nRET AMT\n"
    "GETNAME:\nRET NAME\n"
    "REMOVESELF:\nOK = REMOVE_PRG(IS_PRG_LOADED('ORDERS'))\nRET OK\n"
    "REMOVEALL:\nOK = REMOVE_PRG(0)\nRET OK\n"
    "CALLINVOICE:\nH = IS_PRG_LOADED('INVOICE')\nRET TLLFC(H, 'REMOVEORDERS')\n";

// PANEL: a library program with a form of its own, which its START loads.
const char* const kPanel = "START:\nLOAD_FORM 'PANEL'\nRET\n"
                           "FORMPTR:\nRET FORM_PTR()\n";

const char* const kPanelForm = "object frmPanel: TQELForm\n"
                               "  Width = 240\n"
                               "  Height = 100\n"
                               "  Caption = 'Panel'\n"
                               "  object lblTitle: TLabel\n"
                               "    Left = 8\n"
                               "    Top = 8\n"
                               "    Caption = 'Totals'\n"
                               "  end\n"
                               "end\n";

// INVOICE: called from ORDERS, it may not remove ORDERS, its caller.
const char* const kInvoice = "DEFINE OK TYPE L\n"
                             "REMOVEORDERS:\nOK = REMOVE_PRG(IS_PRG_LOADED('ORDERS'))\nRET OK\n"
                             "TOTAL:\nRET 7\n";

const char* const kMain =
    "DEFINE H,H2,HX,R,R2 TYPE R\n"
    "DEFINE OK TYPE L\n"
    "DEFINE LINE TYPE A SIZE 80\n"
    "TRACE START 'LIB.TXT'\n"
    "H = LOAD_PRG('orders.run')\n"
    "LINE = 'loaded ' + IIF(H > 0, 'Y', 'N') + ' count' + STR(TLLFC(H, 'GETCOUNT'), 5, 0)\n"
    "TRACE WRITE LINE\n"
    "OK = CALL_PRG(H, 'BUMP')\n"
    "LINE = 'bump ' + IIF(OK, 'Y', 'N') + STR(TLLFC(H, 'GETCOUNT'), 5, 0)\n"
    "TRACE WRITE LINE\n"
    "OK = CALL_PRG(H, 'NOSUCH')\n"
    "LINE = 'missing label ' + IIF(OK, 'Y', 'N') + ' ' + CUR_PRG()\n"
    "TRACE WRITE LINE\n"
    "R = TLLFC(H, 'SUM3', 3, 4, , 6)\n"
    "LINE = 'sum3' + STR(R, 6, 0)\n"
    "TRACE WRITE LINE\n"
    "LINE = '[' + STR(TLLFC(H, 'AMOUNT')) + '][' + TLLFC(H, 'GETNAME') + ']'\n"
    "TRACE WRITE LINE\n"
    "R = ABS(-5)\n"
    "R2 = TLLFC(H, 'GETCOUNT')\n"
    "R2 = RETVAL()\n"
    "LINE = 'retval' + STR(R2, 3, 0)\n"
    "TRACE WRITE LINE\n"
    "HX = 123456\n"
    "LINE = 'forged ' + IIF(CALL_PRG(HX, 'BUMP'), 'Y', 'N') + IIF(TLLFC(HX, 'SUM3', 1), 'Y', "
    "'N') + IIF(REMOVE_PRG(HX), 'Y', 'N') + IIF(REMOVE_PRG(H + 1), 'Y', 'N')\n"
    "TRACE WRITE LINE\n"
    "LINE = 'handle 0 ' + IIF(TLLFC(0, 'BUMP'), 'Y', 'N') + IIF(CALL_PRG(0, 'BUMP'), 'Y', 'N')\n"
    "TRACE WRITE LINE\n"
    "LINE = 'absent' + STR(LOAD_PRG('NOWHERE.RWN'), 3, 0) + STR(LOAD_PRG(''), 3, 0)\n"
    "TRACE WRITE LINE\n"
    "H2 = LOAD_PRG('INVOICE.RUN')\n"
    "LINE = 'invoice ' + IIF(H2 > 0 .AND. H2 <> H, 'Y', 'N') + STR(TLLFC(H2, 'TOTAL'), 3, 0)\n"
    "TRACE WRITE LINE\n"
    "LINE = 'found ' + IIF(IS_PRG_LOADED('c:\\apps\\Orders.rwn') = H, 'Y', 'N') + "
    "IIF(IS_PRG_LOADED('invoice') = H2, 'Y', 'N') + STR(IS_PRG_LOADED('PAYROLL'), 2, 0)\n"
    "TRACE WRITE LINE\n"
    "LINE = 'running ' + IIF(TLLFC(H, 'REMOVESELF'), 'Y', 'N') + IIF(TLLFC(H, 'REMOVEALL'), "
    "'Y', 'N') + IIF(TLLFC(H, 'CALLINVOICE'), 'Y', 'N') + ' ' + CUR_PRG()\n"
    "TRACE WRITE LINE\n"
    "LINE = 'still ' + IIF(IS_PRG_LOADED('ORDERS') = H, 'Y', 'N') + STR(TLLFC(H, 'GETCOUNT'), 5, "
    "0)\n"
    "TRACE WRITE LINE\n"
    "LINE = 'form' + STR(FORM_PTR(), 2, 0) + ' [' + GET_RUN_PRG() + ']'\n"
    "TRACE WRITE LINE\n"
    "H2 = LOAD_PRG('PANEL')\n"
    "HX = TLLFC(H2, 'FORMPTR')\n"
    "LINE = 'panel ' + IIF(HX > 0, 'Y', 'N') + STR(FORM_PTR(), 2, 0) + ' ' + "
    "GET_OBJ_PROP('lblTitle', 'Caption', HX)\n"
    "TRACE WRITE LINE\n"
    "OK = REMOVE_PRG(0)\n"
    "LINE = 'removed ' + IIF(OK, 'Y', 'N') + STR(IS_PRG_LOADED('ORDERS'), 2, 0) + "
    "STR(IS_PRG_LOADED('INVOICE'), 2, 0) + IIF(CALL_PRG(H, 'BUMP'), 'Y', 'N')\n"
    "TRACE WRITE LINE\n"
    "H = LOAD_PRG('ORDERS')\n"
    "LINE = 'again' + STR(TLLFC(H, 'GETCOUNT'), 5, 0)\n"
    "TRACE WRITE LINE\n"
    "TRACE STOP\n"
    "QUIT\n";

class LibraryProgramsProcess : public RuntimeFolderTest {
protected:
    void SetUp() override
    {
        RuntimeFolderTest::SetUp();
        ASSERT_TRUE(EnsureCipherKeyFile(folder_ / "keys"));
    }
    // The lines the program wrote, without the trace's header, the notes of its library
    // programs' temporary memory and the blanks of its field.
    std::string Traced(const std::string& file)
    {
        std::istringstream in(Written(file));
        std::string line, out;
        while (std::getline(in, line)) {
            if (line.starts_with("QELPRo verion") || line.starts_with("Trace log Started") ||
                line.starts_with("Temp memory"))
                continue;
            out += line.substr(0, line.find_last_not_of(' ') + 1) + "\n";
        }
        return out;
    }
};

TEST_F(LibraryProgramsProcess, AProgramLoadsCallsAndRemovesLibraryPrograms)
{
    WriteText(data_ / "QELPRO.INI", "[Setup]\nDfltRunPrg=MAIN.RUN\nMainMenu=0\n");
    WriteText(data_ / "ORDERS.QEL", kOrders);
    WriteText(data_ / "INVOICE.QEL", kInvoice);
    WriteText(data_ / "MAIN.QEL", kMain);
    Compile("ORDERS.QEL", "ORDERS.RWN");
    Compile("INVOICE.QEL", "INVOICE.RWN");
    WriteText(data_ / "PANEL.QEL", kPanel);
    WriteText(data_ / "PANEL.DFM", kPanelForm);
    Compile("PANEL.QEL", "PANEL.RWN");
    Compile("MAIN.QEL", "MAIN.RUN");

    const auto start = std::chrono::steady_clock::now();
    Runtime runtime(data_, {"."}, {system_, keys_});
    ASSERT_EQ(runtime.Wait(20s), 0) << runtime.Stderr();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 15s);

    EXPECT_EQ(Traced("LIB.TXT"),
              "loaded Y count  100\n"
              "bump Y  101\n"
              "missing label N MAIN.RUN\n"
              // The fifth value is omitted, so the sixth is not passed: C keeps its 1000.
              "sum3  1007\n"
              // Each result keeps the type and width its label returned.
              "[   1234.50][Acme                     ]\n"
              // RETVAL still gives the function called before TLLFC.
              "retval  5\n"
              "forged NNNN\n"
              "handle 0 NN\n"
              "absent  0  0\n"
              "invoice Y  7\n"
              "found YY 0\n"
              // A program that runs (current, or the caller of the current one) stays.
              "running NNN MAIN.RUN\n"
              "still Y  101\n"
              "form 0 []\n"
              // The library's own form, by the handle FORM_PTR gave inside it.
              "panel Y 0 Totals\n"
              "removed Y 0 0N\n"
              "again  100\n");
    const std::string errors = runtime.Stderr();
    // One warning for each refused removal, and the one of TLLFC's handle 0.
    std::size_t refused = 0;
    for (std::size_t at = errors.find("is running and cannot be removed"); at != std::string::npos;
         at = errors.find("is running and cannot be removed", at + 1))
        ++refused;
    EXPECT_EQ(refused, 3u) << errors;
    EXPECT_NE(errors.find("The TLL handle was 0 so the routine was not loaded correctly"),
              std::string::npos)
        << errors;
    EXPECT_NE(errors.find("open file \"Find QEL Program\" -> cancelled"), std::string::npos)
        << errors;
}

}  // namespace
}  // namespace qel
