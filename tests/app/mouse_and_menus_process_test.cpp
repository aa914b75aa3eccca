// The mouse and pop-up menus as a person uses them through the built runtime: a click on a
// cell of the character screen is the position MOUSE_COL and MOUSE_ROW give, and on a
// designed form the point of a press its mouse trap runs for; a button's label pops a menu
// up with WMENU, a click on one of its items runs the item's label, and LAST_OBJ_CLICK names
// that item. The screens and the open menu are kept
// as pictures.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "core/runtime/cipher_keys.h"
#include "tests/support/runtime_process.h"

namespace qel {
namespace {

using namespace std::chrono_literals;
using namespace test;

using MouseAndMenusProcess = RuntimeFolderTest;

TEST_F(MouseAndMenusProcess, AClickOnTheCharacterScreenIsTheMousePosition)
{
    WriteText(data_ / "MOUSE.QEL",
              "DEFINE K,R,C TYPE I\n"
              "WINDOW AT 5,3 LEN 6 WDT 40 BOX S TTL 'Mouse' TTLW C\n"
              "? 'Click a cell, then type a key' AT 2,2\n"
              "K = INKEY('W')\n"
              "R = MOUSE_ROW()\n"
              "C = MOUSE_COL()\n"
              "TRACE START 'MOUSE.TXT'\n"
              "TRACE WRITE 'mouse' - STR(C, 3, 0) - STR(R, 3, 0)\n"
              "TRACE STOP\n"
              "QUIT\n");
    WriteText(data_ / "QELPRO.INI", "[Setup]\nDfltRunPrg=MOUSE.RUN\nMainMenu=0\n[QL5WIN]\n"
                                    "Video Rows=25\nVideo Cols=80\n");
    Compile("MOUSE.QEL", "MOUSE.RUN");
    // One click inside the window, one outside it: the last press counts.
    WriteText(data_ / "keys.txt", "snap screen\nclick 12,5\nclick 61,20\ntype A\n");
    const auto start = std::chrono::steady_clock::now();
    Runtime runtime(data_, {"."},
                    {system_, keys_, "QELPRO_KEY_SCRIPT=" + (data_ / "keys.txt").string()});
    ASSERT_EQ(runtime.Wait(20s), 0) << runtime.Stderr();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    EXPECT_NE(Written("MOUSE.TXT").find("mouse 61 20"), std::string::npos)
        << Written("MOUSE.TXT") << runtime.Stderr();
    KeepPicture("screen");
}

const char kMenuProgram[] =
    "DEFINE PICKED TYPE A SIZE 20\n"
    "QUIT\n"
    "START:\n"
    "TRAP MOUSE_LBD GOSUB PRESSED\n"
    "RET\n"
    "PRESSED:\n"
    "SET_OBJECT edPicked PROPERTY Text VALUE 'At ' + STR(MOUSE_COL(), 3, 0) + ',' + "
    "STR(MOUSE_ROW(), 2, 0)\n"
    "RET\n"
    "btnActions.Click:\n"
    "WMENU popActions AT 20,50\n"
    "RET\n"
    "mnuArchive.Click:\n"
    "PICKED = LAST_OBJ_CLICK()\n"
    "SET_OBJECT edPicked PROPERTY Text VALUE 'Picked ' + PICKED\n"
    "RET\n"
    "btnClose.Click:\n"
    "QUIT\n"
    "RET\n";

const char kMenuForm[] =
    "object frmOrders: TQELForm\n"
    "  Left = 40\n"
    "  Top = 40\n"
    "  Width = 340\n"
    "  Height = 170\n"
    "  Caption = 'Orders'\n"
    "  object btnActions: TButton\n"
    "    Left = 20\n"
    "    Top = 16\n"
    "    Width = 90\n"
    "    Height = 25\n"
    "    Caption = 'Actions'\n"
    "  end\n"
    "  object edPicked: TQELENTER\n"
    "    Left = 130\n"
    "    Top = 18\n"
    "    Width = 180\n"
    "    Height = 21\n"
    "  end\n"
    "  object btnClose: TButton\n"
    "    Left = 20\n"
    "    Top = 100\n"
    "    Width = 90\n"
    "    Height = 25\n"
    "    Caption = 'Close'\n"
    "  end\n"
    "  object popActions: TPopupMenu\n"
    "    object mnuPrint: TMenuItem\n"
    "      Caption = 'Print'\n"
    "    end\n"
    "    object mnuLine: TMenuItem\n"
    "      Caption = '-'\n"
    "    end\n"
    "    object mnuArchive: TMenuItem\n"
    "      Caption = 'Archive'\n"
    "    end\n"
    "  end\n"
    "end\n";

TEST_F(MouseAndMenusProcess, WmenuPopsTheFormsMenuUpAndTheClickedItemIsNamed)
{
    ASSERT_TRUE(EnsureCipherKeyFile(folder_ / "keys"));
    WriteText(data_ / "QELPRO.INI", "[Setup]\nDfltRunPrg=ORDERS.RWN\nMainMenu=0\n");
    WriteText(data_ / "ORDERS.QEL", kMenuProgram);
    WriteText(data_ / "ORDERS.DFM", kMenuForm);
    const std::string compile = keys_ + " '" + (BuildFolder() / "app" / "qelcomp").string() +
                                "' '" + (data_ / "ORDERS.QEL").string() + "' '" +
                                (data_ / "ORDERS.RWN").string() + "' --main-form ORDERS.DFM";
    ASSERT_EQ(std::system(compile.c_str()), 0) << compile;
    WriteText(data_ / "KEYS.TXT",
              "click edPicked\n"
              "snap pressed\n"
              "click btnActions\n"
              "snap popped\n"
              "click mnuArchive\n"
              "snap picked\n"
              "click btnClose\n");
    const auto start = std::chrono::steady_clock::now();
    Runtime runtime(data_, {"."},
                    {system_, keys_, "QELPRO_HEADLESS=0",
                     "QELPRO_KEY_SCRIPT=" + (data_ / "KEYS.TXT").string()});
    ASSERT_EQ(runtime.Wait(60s), 0) << runtime.Stderr();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 20s);

    // The middle of the edit, in the form's client pixels.
    const std::string pressed = ReadAll(data_ / "pressed.txt");
    EXPECT_NE(pressed.find("edPicked edit \"At 219,28\""), std::string::npos) << pressed;
    EXPECT_EQ(ReadAll(data_ / "popped-menu.txt"),
              "mnuPrint \"Print\"\n-\nmnuArchive \"Archive\"\n");
    const std::string picked = ReadAll(data_ / "picked.txt");
    EXPECT_NE(picked.find("edPicked edit \"Picked mnuArchive"), std::string::npos) << picked;
    EXPECT_FALSE(fs::exists(data_ / "picked-menu.txt")) << "the menu closed with the click";
    KeepPicture("popped");
    KeepPicture("popped-menu");
    KeepPicture("picked");
}

}  // namespace
}  // namespace qel
