// What a person sees of the form statements, through the built runtime: the start fills a
// tree from indented lines and sets the entries' texts, a button moves the focus onto a
// hidden tab page, DISABLE_ALL and ENABLE_ALL lock and free the controls, and another
// button checks the spelling of an entry in the spelling dialog,
// where the misspelt word is replaced; without a dictionary the same button says so.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "core/runtime/cipher_keys.h"
#include "tests/support/runtime_process.h"

namespace qel {
namespace {

using namespace std::chrono_literals;
using namespace test;

// Each label of the form "btnLock.Click" is the code run when the kForm button of that name is
// clicked, so renaming a control means changing both strings, and the key scripts and expected
// snapshots in the tests as well. The clicks on btnClose reach QUIT, which is how the scripts end
// the program.
const char kProgram[] =
    "DEFINE NODE TYPE N SIZE 5\n"
    "DEFINE NODETEXT TYPE A SIZE 20\n"
    "QUIT\n"
    "START:\n"
    "SET_OBJECT edNote PROPERTY Text VALUE 'Teh parts'\n"
    "SET_OBJECT edMore PROPERTY Text VALUE 'Second page'\n"
    "WTREE tvParts BUFF slParts COUNTER_FLD NODE NAME NODETEXT SETUP\n"
    "RET\n"
    "btnSpell.Click:\n"
    "CHECK_SPELLING OBJECT edNote\n"
    "RET\n"
    "btnOptions.Click:\n"
    "CHECK_SPELLING SETUP\n"
    "RET\n"
    "btnLock.Click:\n"
    "DISABLE_ALL EXCEPT 'BTNUNLOCK'\n"
    "RET\n"
    "btnUnlock.Click:\n"
    "ENABLE_ALL\n"
    "RET\n"
    "btnMore.Click:\n"
    "SET_FOCUS edMore\n"
    "RET\n"
    "btnClose.Click:\n"
    "QUIT\n"
    "RET\n";

// The two edits sit on separate tab sheets of pcMain, so edMore stays hidden while tsMain is in
// front. In slParts a leading #9 (a tab) puts a line one level down: M8 and M10 belong under
// Bolts, and Nuts is back at the top level.
const char kForm[] =
    "object frmOrders: TQELForm\n"
    "  Left = 40\n"
    "  Top = 40\n"
    "  Width = 440\n"
    "  Height = 280\n"
    "  Caption = 'Orders'\n"
    "  object pcMain: TPageControl\n"
    "    Left = 8\n"
    "    Top = 8\n"
    "    Width = 250\n"
    "    Height = 150\n"
    "    object tsMain: TTabSheet\n"
    "      Caption = 'Order'\n"
    "      PageControl = pcMain\n"
    "      object edNote: TQELENTER\n"
    "        Left = 8\n"
    "        Top = 8\n"
    "        Width = 200\n"
    "        Height = 21\n"
    "      end\n"
    "    end\n"
    "    object tsMore: TTabSheet\n"
    "      Caption = 'More'\n"
    "      PageControl = pcMain\n"
    "      object edMore: TQELENTER\n"
    "        Left = 8\n"
    "        Top = 8\n"
    "        Width = 200\n"
    "        Height = 21\n"
    "      end\n"
    "    end\n"
    "  end\n"
    "  object tvParts: TQELTreeView\n"
    "    Left = 270\n"
    "    Top = 8\n"
    "    Width = 150\n"
    "    Height = 150\n"
    "  end\n"
    "  object slParts: TQELStrList\n"
    "    Lines.Strings = (\n"
    "      'Bolts'\n"
    "      #9'M8'\n"
    "      #9'M10'\n"
    "      'Nuts')\n"
    "  end\n"
    "  object btnSpell: TButton\n"
    "    Left = 8\n"
    "    Top = 170\n"
    "    Width = 90\n"
    "    Height = 25\n"
    "    Caption = 'Spelling'\n"
    "  end\n"
    "  object btnMore: TButton\n"
    "    Left = 110\n"
    "    Top = 170\n"
    "    Width = 90\n"
    "    Height = 25\n"
    "    Caption = 'More'\n"
    "  end\n"
    "  object btnOptions: TButton\n"
    "    Left = 314\n"
    "    Top = 170\n"
    "    Width = 90\n"
    "    Height = 25\n"
    "    Caption = 'Options'\n"
    "  end\n"
    "  object btnLock: TButton\n"
    "    Left = 8\n"
    "    Top = 200\n"
    "    Width = 90\n"
    "    Height = 25\n"
    "    Caption = 'Lock'\n"
    "  end\n"
    "  object btnUnlock: TButton\n"
    "    Left = 110\n"
    "    Top = 200\n"
    "    Width = 90\n"
    "    Height = 25\n"
    "    Caption = 'Unlock'\n"
    "  end\n"
    "  object btnClose: TButton\n"
    "    Left = 212\n"
    "    Top = 170\n"
    "    Width = 90\n"
    "    Height = 25\n"
    "    Caption = 'Close'\n"
    "  end\n"
    "end\n";

class FormStatementsProcess : public RuntimeFolderTest {
protected:
    void SetUp() override
    {
        // The base class goes first because the following lines already use folder_ and data_.
        RuntimeFolderTest::SetUp();
        // A failed ASSERT only leaves SetUp, but GoogleTest then skips the test body, so no
        // program is started without its key file.
        ASSERT_TRUE(EnsureCipherKeyFile(folder_ / "keys"));
        WriteText(data_ / "ORDERS.QEL", kProgram);
        WriteText(data_ / "ORDERS.DFM", kForm);
        // Both sources have to be on disk by now; the result, ORDERS.RWN, is the name that RunWith
        // puts into DfltRunPrg.
        Compile("ORDERS.QEL", "ORDERS.RWN", "ORDERS.DFM");
    }

    // Runs the program with the keys and the [Setup] lines given; it must end within seconds.
    void RunWith(const std::string& keys, const std::string& setup = "")
    {
        // The setup text is appended directly after MainMenu=0 and so still falls under [Setup].
        // It has to consist of whole lines, each with its own line end.
        WriteText(data_ / "QELPRO.INI", "[Setup]\nDfltRunPrg=ORDERS.RWN\nMainMenu=0\n" + setup);
        RunWithKeys(keys);
    }
};

TEST_F(FormStatementsProcess, TheStartFillsTheFormAndSetFocusShowsTheHiddenPage)
{
    RunWith("snap start\n"
            "click btnMore\n"
            "snap more\n"
            "click btnClose\n");
    const std::string start = Snapshot("start");
    EXPECT_TRUE(Shows("start", "edNote edit \"Teh parts\""));
    // The whole snapshot is searched for the bare name, so edMore must not be listed in any state,
    // not even as disabled or empty.
    EXPECT_EQ(start.find("edMore"), std::string::npos) << "its page is hidden\n" << start;
    EXPECT_TRUE(Shows("more", "edMore edit \"Second page\""));
    KeepPicture("start");
    KeepPicture("more");
}

TEST_F(FormStatementsProcess, DisableAllLeavesTheExceptionAndEnableAllGivesTheRestBack)
{
    // btnUnlock has to be spared by DISABLE_ALL, or the second click could not reach ENABLE_ALL.
    // The program writes the exception as 'BTNUNLOCK' while the form says btnUnlock, so this also
    // covers matching without regard to case.
    RunWith("click btnLock\n"
            "snap locked\n"
            "click btnUnlock\n"
            "snap unlocked\n"
            "click btnClose\n");
    EXPECT_TRUE(Shows("locked", "edNote edit \"Teh parts\" disabled\n"));
    EXPECT_TRUE(Shows("locked", "btnClose button \"Close\" disabled\n"));
    // The line end straight after the caption is the point of this check: a locked button would
    // have " disabled" between the two.
    EXPECT_TRUE(Shows("locked", "btnUnlock button \"Unlock\"\n"));
    const std::string unlocked = Snapshot("unlocked");
    // Searching for the word anywhere covers every control listed, not just the three checked
    // while locked.
    EXPECT_EQ(unlocked.find("disabled"), std::string::npos) << unlocked;
    KeepPicture("locked");
}

TEST_F(FormStatementsProcess, TheSpellingDialogReplacesTheMisspeltWord)
{
    // The settings path must be set before RunWith, which starts and finishes the whole run.
    settingsEnv_.Set((folder_ / "config" / "settings.ini").string());
    // The typed word takes the place of "Teh" in the dialog's edit, btnReplace puts it into the
    // text, and ENTER closes the completion message. Only then can the "after" snapshot show the
    // form with "The parts".
    RunWith("click btnSpell\n"
            "snap spelling\n"
            "type The\n"
            "click btnReplace\n"
            "snap complete\n"
            "key ENTER\n"
            "snap after\n"
            "click btnClose\n");
    const std::string dialog = Snapshot("spelling-dialog");
    // With a start position of 0, rfind can match only at the very beginning, so this tests that
    // the snapshot starts with the dialog's title line.
    EXPECT_EQ(dialog.rfind("dialog \"Spelling\"\n", 0), 0u) << dialog;
    EXPECT_TRUE(Shows("spelling-dialog", "text \"Teh parts\""));
    EXPECT_TRUE(Shows("spelling-dialog", "edit \"Teh\""));
    EXPECT_TRUE(Shows("spelling-dialog", "button \"&Replace\""));
    EXPECT_TRUE(Shows("complete-dialog", "The spelling check is complete."));
    EXPECT_TRUE(Shows("after", "edNote edit \"The parts\""));
    // A snapshot taken while a dialog is open has its own files ending in "-dialog". The rename
    // gives the dialog's picture the short name passed to KeepPicture, and it throws, failing the
    // test, if that picture was never written.
    fs::rename(data_ / "spelling-dialog.png", data_ / "spelling.png");
    KeepPicture("spelling");
}

TEST_F(FormStatementsProcess, TheSpellingOptionsKeepTheChosenDictionary)
{
    // The script accepts the dialog without changing anything, so the language found in the
    // settings file below is the one the dialog offered by itself.
    RunWith("click btnOptions\n"
            "snap options\n"
            "click btnOK\n"
            "click btnClose\n");
    const std::string options = Snapshot("options-dialog");
    EXPECT_EQ(options.rfind("dialog \"Spelling Options\"\n", 0), 0u) << options;
    EXPECT_TRUE(Shows("options-dialog", "text \"/usr/share/hunspell\""));
    const std::string settings = ReadAll(folder_ / "settings.ini");
    EXPECT_NE(settings.find("Language=en_US"), std::string::npos) << settings;
    fs::rename(data_ / "options-dialog.png", data_ / "options.png");
    KeepPicture("options");
}

TEST_F(FormStatementsProcess, WithoutADictionaryTheCheckSaysWhereItLooked)
{
    // SpellDictionaries points to a folder this test never creates. The message must name the full
    // path tried, that folder plus en_US.dic, and after ENTER the entry must still hold its
    // misspelt text.
    RunWith("click btnSpell\n"
            "snap missing\n"
            "key ENTER\n"
            "snap after\n"
            "click btnClose\n",
            "SpellDictionaries=" + (folder_ / "no-dictionaries").string() + "\n");
    EXPECT_TRUE(Shows("missing-dialog", "No spelling dictionary is installed: " +
                                            (folder_ / "no-dictionaries" / "en_US.dic").string() +
                                            " was not found."));
    EXPECT_TRUE(Shows("after", "edNote edit \"Teh parts\""));
}

}  // namespace
}  // namespace qel
