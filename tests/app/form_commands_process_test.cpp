// Forms a running form program opens and closes itself, through the built runtime: a click
// on the main form loads a second form file (LOAD_FORM), whose own button releases it, and
// the main form's Close quits. The loaded form's picture is kept.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "core/runtime/cipher_keys.h"
#include "tests/support/runtime_process.h"

namespace qel {
namespace {

using namespace std::chrono_literals;
using namespace test;

// The click labels belong to buttons on both forms: btnDone sits on frmNotes, yet its handler
// lives here in the main program. LOADS counts the clicks on btnNotes, so the first one sets
// edNote to 'Loaded ' + STR(1, 1), which is "Loaded 1". SAVE_FORM has to come before RELEASE_FORM,
// while frmNotes is still loaded.
const char kProgram[] =
    "DEFINE LOADS TYPE I\n"
    "QUIT\n"
    "btnNotes.Click:\n"
    "LOADS = LOADS + 1\n"
    "LOAD_FORM 'NOTES'\n"
    "SET_OBJECT edNote PROPERTY Text VALUE 'Loaded ' + STR(LOADS, 1)\n"
    "RET\n"
    "btnDone.Click:\n"
    "SAVE_FORM frmNotes TO 'NOTESCOPY.txt'\n"
    "RELEASE_FORM frmNotes\n"
    "RET\n"
    "btnClose.Click:\n"
    "QUIT\n"
    "RET\n";

const char kMainForm[] =
    "object frmMain: TQELForm\n"
    "  Left = 40\n"
    "  Top = 40\n"
    "  Width = 320\n"
    "  Height = 160\n"
    "  Caption = 'Orders'\n"
    "  object btnNotes: TButton\n"
    "    Left = 20\n"
    "    Top = 40\n"
    "    Width = 90\n"
    "    Height = 25\n"
    "    Caption = 'Notes'\n"
    "  end\n"
    "  object btnClose: TButton\n"
    "    Left = 130\n"
    "    Top = 40\n"
    "    Width = 90\n"
    "    Height = 25\n"
    "    Caption = 'Close'\n"
    "  end\n"
    "end\n";

// edNote is given no text here, so what the snapshot shows in it comes from the program's
// SET_OBJECT.
const char kNotesForm[] =
    "object frmNotes: TQELForm\n"
    "  Left = 120\n"
    "  Top = 120\n"
    "  Width = 300\n"
    "  Height = 150\n"
    "  Caption = 'Notes'\n"
    "  object lblNote: TLabel\n"
    "    Left = 16\n"
    "    Top = 20\n"
    "    Caption = 'Note'\n"
    "  end\n"
    "  object edNote: TQELENTER\n"
    "    Left = 70\n"
    "    Top = 16\n"
    "    Width = 180\n"
    "    Height = 21\n"
    "  end\n"
    "  object btnDone: TButton\n"
    "    Left = 70\n"
    "    Top = 60\n"
    "    Width = 90\n"
    "    Height = 25\n"
    "    Caption = 'Done'\n"
    "  end\n"
    "end\n";

class FormCommandsProcess : public RuntimeFolderTest {
protected:
    void SetUp() override
    {
        RuntimeFolderTest::SetUp();
        // A fatal failure in SetUp keeps the test body from running.
        ASSERT_TRUE(EnsureCipherKeyFile(folder_ / "keys"));
        WriteText(data_ / "QELPRO.INI", "[Setup]\nDfltRunPrg=ORDERS.RWN\nMainMenu=0\n");
        WriteText(data_ / "ORDERS.QEL", kProgram);
        WriteText(data_ / "ORDERS.DFM", kMainForm);
        WriteText(data_ / "NOTES.DFM", kNotesForm);
        // Only the main form is passed to the compiler; NOTES.DFM is first named at run time, by
        // LOAD_FORM.
        Compile("ORDERS.QEL", "ORDERS.RWN", "ORDERS.DFM");
    }
};

TEST_F(FormCommandsProcess, AClickLoadsASecondFormWhoseButtonReleasesIt)
{
    // "snap notes" must fall between the two clicks that load and release the form, and the click
    // on btnClose comes last because it quits the program.
    ASSERT_NO_FATAL_FAILURE(RunWithKeys("click btnNotes\n"
                                         "snap notes\n"
                                         "click btnDone\n"
                                         "snap back\n"
                                         "click btnClose\n"));

    const std::string notes = ReadAll(data_ / "notes.txt");
    EXPECT_NE(notes.find("window \"Notes\""), std::string::npos) << notes;
    // The pattern has no closing quote, so whatever follows the 1 is left unchecked.
    EXPECT_NE(notes.find("edNote edit \"Loaded 1"), std::string::npos) << notes;
    const std::string back = ReadAll(data_ / "back.txt");
    EXPECT_NE(back.find("window \"Orders\""), std::string::npos) << back;
    // The program asks for NOTESCOPY.txt, but the saved form is expected under the extension dfm.
    const std::string copy = ReadAll(data_ / "NOTESCOPY.dfm");
    // With a start position of 0, rfind can match only at the very beginning, so an empty copy
    // fails too.
    EXPECT_EQ(copy.rfind("object frmNotes: TQELForm", 0), 0u) << copy;

    const fs::path folder = BuildFolder() / "tests" / "output";
    fs::create_directories(folder);
    ASSERT_TRUE(fs::exists(data_ / "notes.png"));
    // Without overwrite_existing, a picture left by an earlier run would make copy_file throw.
    fs::copy_file(data_ / "notes.png", folder / "FormCommandsProcess-notes.png",
                  fs::copy_options::overwrite_existing);
}

}  // namespace
}  // namespace qel
