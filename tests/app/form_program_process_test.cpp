// A form program through the built runtime, as a person meets it: qelcomp compiles a customer
// form program (".RWN") whose main form is a text form file, and qelrun runs it offscreen
// with a key script that types into the form's fields and clicks its buttons at a person's
// pace. The test checks what the form shows (its picture is kept), what the customer table
// holds afterwards (read back by dbfread as well), and that the run ends by itself, with
// status 0, when the program quits from its form.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "core/runtime/cipher_keys.h"
#include "tests/support/runtime_process.h"

namespace qel {
namespace {

using namespace std::chrono_literals;
using namespace test;

const char kDictionary[] =
    "FILE CUST\n"
    "  NAME CUSTOMER\n"
    "  EXTENSION C\n"
    "  KIND C\n"
    "  FIELD CUSTNO A 6\n"
    "  FIELD CNAME A 24\n"
    "  FIELD CITY A 16\n"
    "  KEY CUSTKEY 1 CUSTNO\n"
    "END\n";

// OpenFiles makes and opens the table before the controls are bound; START clears the
// record the form shows (and names the fields, so that they are the program's own from the
// start, as the compiler does not yet take a form's fields). Save stores what was typed (the click stores the field being typed
// in first), saves the record and shows the cleared one; Close quits from the form.
const char kProgram[] =
    "DEFINE MADE TYPE L\n"
    "DEFINE SAVES TYPE I\n"
    "QUIT\n"
    "OPENF:\n"
    "IF .NOT. FILE_EXISTS('CUSTOMER.DBF') DO\n"
    "   MADE = CREATE_DBF('CUSTOMER', 'C', 0)\n"
    "ENDIF\n"
    "OPEN CUSTOMER EXT 'C'\n"
    "RET\n"
    "START:\n"
    "CLR CUSTOMER\n"
    "CUSTNO = ''\n"
    "CNAME = ''\n"
    "CITY = 'OSLO'\n"
    "RET\n"
    "btnSave.Click:\n"
    "SAVE CUSTOMER NOCNF\n"
    "SAVES = SAVES + 1\n"
    "CLR CUSTOMER\n"
    "CITY = 'BERGEN'\n"
    "REFRESHFORM\n"
    "RET\n"
    "btnClose.Click:\n"
    "CLOSE CUSTOMER\n"
    "QUIT\n"
    "RET\n";

const char kForm[] =
    "object frmCust: TQELForm\n"
    "  Left = 40\n"
    "  Top = 40\n"
    "  Width = 360\n"
    "  Height = 200\n"
    "  Caption = 'Customer'\n"
    "  OpenFiles = 'OPENF'\n"
    "  object lblNo: TLabel\n"
    "    Left = 16\n"
    "    Top = 20\n"
    "    Caption = 'Number'\n"
    "  end\n"
    "  object edNo: TQELENTER\n"
    "    Left = 100\n"
    "    Top = 16\n"
    "    Width = 80\n"
    "    Height = 21\n"
    "    FieldName = 'CUSTNO'\n"
    "    MaxLength = 30\n"
    "    TabOrder = 0\n"
    "  end\n"
    "  object lblName: TLabel\n"
    "    Left = 16\n"
    "    Top = 50\n"
    "    Caption = 'Name'\n"
    "  end\n"
    "  object edName: TQELENTER\n"
    "    Left = 100\n"
    "    Top = 46\n"
    "    Width = 200\n"
    "    Height = 21\n"
    "    FieldName = 'cname'\n"
    "    TabOrder = 1\n"
    "  end\n"
    "  object lblCity: TLabel\n"
    "    Left = 16\n"
    "    Top = 80\n"
    "    Caption = 'City'\n"
    "  end\n"
    "  object edCity: TQELENTER\n"
    "    Left = 100\n"
    "    Top = 76\n"
    "    Width = 140\n"
    "    Height = 21\n"
    "    FieldName = 'CITY'\n"
    "    TabOrder = 2\n"
    "  end\n"
    "  object btnSave: TButton\n"
    "    Left = 100\n"
    "    Top = 116\n"
    "    Width = 75\n"
    "    Height = 25\n"
    "    Caption = 'Save'\n"
    "    TabOrder = 3\n"
    "  end\n"
    "  object btnClose: TButton\n"
    "    Left = 190\n"
    "    Top = 116\n"
    "    Width = 75\n"
    "    Height = 25\n"
    "    Caption = 'Close'\n"
    "    TabOrder = 4\n"
    "  end\n"
    "end\n";

class FormProgramProcess : public RuntimeFolderTest {
protected:
    void SetUp() override
    {
        RuntimeFolderTest::SetUp();
        ASSERT_TRUE(EnsureCipherKeyFile(folder_ / "keys"));
        UseDictionary(kDictionary, "CUSTFORM.RWN");
        WriteText(data_ / "CUSTFORM.QEL", kProgram);
        WriteText(data_ / "CUSTFORM.DFM", kForm);
        Compile();
    }
    void Compile()
    {
        RuntimeFolderTest::Compile("CUSTFORM.QEL", "CUSTFORM.RWN", "CUSTFORM.DFM");
    }
    // Runs the program with the key script; it must run to its end.
    void RunScript(const char* keys)
    {
        ASSERT_NO_FATAL_FAILURE(RunWithKeys(keys));
        EXPECT_EQ(runStderr_.find("cannot run"), std::string::npos) << runStderr_;
    }
};

TEST_F(FormProgramProcess, SaveStoresWhatWasTypedAndCloseEndsTheRun)
{
    RunScript("snap opened\n"
              "type 100009\n"
              "key TAB\n"
              "type Lind, Ola\n"
              "snap typed\n"
              "click btnSave\n"
              "click edNo\n"
              "snap saved\n"
              "type 100010\n"
              "key TAB\n"
              "type Berg, Anna\n"
              "click btnSave\n"
              "click btnClose\n");
    if (HasFatalFailure()) return;

    // START's value shows in the bound city field; what is typed shows as typed; after the
    // save the refresh shows the cleared record with the label's city, and a click into the
    // number field is where the next customer is typed.
    EXPECT_TRUE(Shows("opened", "window \"Customer\""));
    EXPECT_TRUE(Shows("opened", "edCity edit \"OSLO"));
    EXPECT_TRUE(Shows("typed", "edNo edit \"100009\""));
    EXPECT_TRUE(Shows("typed", "edName edit \"Lind, Ola\""));
    const std::string saved = Snapshot("saved");
    EXPECT_EQ(saved.find("100009"), std::string::npos) << saved;
    EXPECT_TRUE(Shows("saved", "edCity edit \"BERGEN"));
    KeepPicture("opened");
    KeepPicture("typed");
    KeepPicture("saved");

    const std::string rows = Python(
        "import sys\n"
        "from dbfread import DBF\n"
        "for r in DBF(sys.argv[1] + '/CUSTOMER.DBF', encoding='cp1252'):\n"
        "    print(r['CUSTNO'] + '|' + r['CNAME'] + '|' + r['CITY'])\n");
    EXPECT_EQ(rows, "100009|Lind, Ola|OSLO\n100010|Berg, Anna|BERGEN\n");
}

// The number must be given and takes digits only: leaving it empty shows its message and
// keeps the focus there, and a letter typed among the digits never reaches the field.
TEST_F(FormProgramProcess, ARefusedNumberKeepsTheFocusAndLettersAreNotTaken)
{
    std::string form = kForm;
    const std::string anchor = "    FieldName = 'CUSTNO'\n";
    form.insert(form.find(anchor) + anchor.size(),
                "    ValidExpr = 'CUSTNO <> \"\"'\n    ValidCheckOnExit = True\n"
                "    ValidMsg = 'A customer number, please'\n    AllowedChrs = '0123456789'\n");
    WriteText(data_ / "CUSTFORM.DFM", form);
    ASSERT_NO_FATAL_FAILURE(RunWithKeys("key TAB\n"
                                         "snap numberrefused\n"
                                         "key ENTER\n"
                                         "type 10a0x009\n"
                                         "snap numbertyped\n"
                                         "key TAB\n"
                                         "type Lind, Ola\n"
                                         "click btnSave\n"
                                         "click btnClose\n"));

    EXPECT_TRUE(Shows("numberrefused-dialog", "Valid Error Message"));
    EXPECT_TRUE(Shows("numberrefused-dialog", "A customer number, please"));
    EXPECT_TRUE(Shows("numbertyped", "edNo edit \"100009\""));
    KeepPicture("numberrefused-dialog");
    KeepPicture("numbertyped");

    const std::string rows = Python(
        "import sys\n"
        "from dbfread import DBF\n"
        "for r in DBF(sys.argv[1] + '/CUSTOMER.DBF', encoding='cp1252'):\n"
        "    print(r['CUSTNO'] + '|' + r['CNAME'] + '|' + r['CITY'])\n");
    EXPECT_EQ(rows, "100009|Lind, Ola|OSLO\n");
}

// Fields only the form names (the compiler takes them from it) while START makes and opens
// the table, after the form's controls were bound: each edit is bound with the width of its
// field, takes no more than that and stores what was typed.
TEST_F(FormProgramProcess, FieldsOpenedAfterBindingTakeTheirWidth)
{
    std::string program = kProgram;
    for (const char* named : {"CUSTNO = ''\n", "CNAME = ''\n", "CITY = 'OSLO'\n"})
        program.erase(program.find(named), std::string(named).size());
    program.insert(0, "#WINFORM CUSTFORM\n");
    program.replace(program.find("START:\n"), 7, "START:\nGOSUB OPENF\n");
    std::string form = kForm;
    const std::string openFiles = "  OpenFiles = 'OPENF'\n";
    form.erase(form.find(openFiles), openFiles.size());
    WriteText(data_ / "CUSTFORM.DFM", form);
    WriteText(data_ / "CUSTFORM.QEL", program);
    // Beside the form, as a person compiles it.
    Runtime compile(data_, {"CUSTFORM.QEL", "CUSTFORM.RWN", "--main-form", "CUSTFORM.DFM"},
                    {keys_}, "qelcomp");
    ASSERT_EQ(compile.Wait(10s), 0) << compile.Stderr();
    RunScript("type 10000912\n"
              "key TAB\n"
              "type Lind, Ola\n"
              "snap widths\n"
              "click btnSave\n"
              "click btnClose\n");
    if (HasFatalFailure()) return;
    EXPECT_TRUE(Shows("widths", "edNo edit \"100009\""));
    EXPECT_TRUE(Shows("widths", "edName edit \"Lind, Ola\""));
    KeepPicture("widths");
    const std::string rows = Python(
        "import sys\n"
        "from dbfread import DBF\n"
        "for r in DBF(sys.argv[1] + '/CUSTOMER.DBF', encoding='cp1252'):\n"
        "    print(r['CUSTNO'] + '|' + r['CNAME'])\n");
    EXPECT_EQ(rows, "100009|Lind, Ola\n");
}

// A click straight from a field whose exit label runs long: the label runs inside the
// button's press (the focus leaves the field there) and lets the application live between
// its statements, and the click still saves, as a person's would, whose release comes after.
TEST_F(FormProgramProcess, AClickStraightFromAFieldWhoseExitLabelRunsLongIsTaken)
{
    WriteText(data_ / "CUSTFORM.QEL", std::string(kProgram) +
                                          "edName.Post:\n"
                                          "DEFINE I TYPE R\n"
                                          "I = 0\n"
                                          "WHILE I < 20000\n"
                                          "   I = I + 1\n"
                                          "ENDW\n"
                                          "REFRESHFORM\n"
                                          "RET .T.\n");
    Compile();
    if (HasFatalFailure()) return;
    RunScript("type 100009\n"
              "key TAB\n"
              "type Lind, Ola\n"
              "click btnSave\n"
              "click btnClose\n");
    if (HasFatalFailure()) return;
    const std::string rows = Python(
        "import sys\n"
        "from dbfread import DBF\n"
        "for r in DBF(sys.argv[1] + '/CUSTOMER.DBF', encoding='cp1252'):\n"
        "    print(r['CUSTNO'] + '|' + r['CNAME'] + '|' + r['CITY'])\n");
    EXPECT_EQ(rows, "100009|Lind, Ola|OSLO\n");
}

TEST_F(FormProgramProcess, AFormFileThatCannotBeLoadedEndsTheRunWithItsBox)
{
    fs::remove(data_ / "CUSTFORM.DFM");
    Runtime runtime(data_, {"."}, {system_, keys_});
    // The status of a run whose program could not start.
    EXPECT_EQ(runtime.Wait(20s), 3) << runtime.Stderr();
    EXPECT_NE(runtime.Stderr().find("Unable to load form: "), std::string::npos)
        << runtime.Stderr();
    EXPECT_FALSE(fs::exists(data_ / "CUSTOMER.DBF"));
}

// A form that picks from a modal form: Pick shows PICK.DFM modally, where F2 (trapped on the
// main form) does nothing and OK gives the modal result 1; back on the main form the result
// shows and F2 counts again.
const char kModalProgram[] =
    "DEFINE R TYPE I\n"
    "DEFINE HITS TYPE I\n"
    "DEFINE S TYPE I\n"
    "QUIT\n"
    "START:\n"
    "TRAP F2 GOSUB HIT\n"
    "RET\n"
    "HIT:\n"
    "HITS = HITS + 1\n"
    "REFRESHFORM\n"
    "RET\n"
    "btnPick.Click:\n"
    "R = LOAD_MODAL_FORM('PICK')\n"
    "REFRESHFORM\n"
    "RET\n"
    "btnOk.Click:\n"
    "S = SET_OBJ_PROP('frmPick', 'Modal_Result', 1)\n"
    "RET\n"
    "btnClose.Click:\n"
    "QUIT\n"
    "RET\n";

std::string Edit(const char* name, int top, const char* field)
{
    return std::string("  object ") + name + ": TQELENTER\n    Left = 100\n    Top = " +
           std::to_string(top) + "\n    Width = 80\n    Height = 21\n    FieldName = '" + field +
           "'\n  end\n";
}
// `properties` adds lines of the button's own ("    ModalResult = 1\n").
std::string Button(const char* name, int left, const char* caption,
                   const std::string& properties = "")
{
    return std::string("  object ") + name + ": TButton\n    Left = " + std::to_string(left) +
           "\n    Top = 90\n    Width = 75\n    Height = 25\n    Caption = '" + caption +
           "'\n" + properties + "  end\n";
}

// The modal form PICK.DFM with its objects.
std::string PickForm(int width, const std::string& objects)
{
    return "object frmPick: TQELForm\n  Left = 80\n  Top = 80\n  Width = " +
           std::to_string(width) + "\n  Height = 140\n  Caption = 'Pick one'\n" + objects +
           "end\n";
}
// A control of the modal form that is no button, which takes the focus first.
const char kSureBox[] =
    "  object chkSure: TCheckBox\n    Left = 16\n    Top = 16\n    Width = 120\n"
    "    Caption = 'Sure'\n  end\n";

// The main form: the result and the count, Pick and Close.
const std::string kPickingForm =
    "object frmMain: TQELForm\n  Left = 40\n  Top = 40\n  Width = 320\n"
    "  Height = 160\n  Caption = 'Main'\n" +
    Edit("edR", 16, "R") + Edit("edHits", 46, "HITS") + Button("btnPick", 16, "Pick") +
    Button("btnClose", 100, "Close") + "end\n";

TEST_F(FormProgramProcess, AModalFormGivesItsResultAndHoldsOffTheMainFormsTraps)
{
    WriteText(data_ / "CUSTFORM.QEL", kModalProgram);
    WriteText(data_ / "CUSTFORM.DFM", kPickingForm);
    WriteText(data_ / "PICK.DFM",
              PickForm(240, "  object lblAsk: TLabel\n    Left = 16\n    Top = 16\n"
                            "    Caption = 'Take this one?'\n  end\n" +
                                Button("btnOk", 16, "OK")));
    Compile();
    if (HasFatalFailure()) return;
    RunScript("click btnPick\n"
              "key F2\n"
              "snap modal\n"
              "click btnOk\n"
              "snap back\n"
              "key F2\n"
              "snap trapped\n"
              "click btnClose\n");
    if (HasFatalFailure()) return;

    // The modal form is the application's modal window while it shows.
    EXPECT_TRUE(Shows("modal-dialog", "dialog \"Pick one\""));
    EXPECT_TRUE(Shows("back", "window \"Main\""));
    EXPECT_TRUE(Shows("back", "edR edit \"    1\""));
    EXPECT_TRUE(Shows("back", "edHits edit \"    0\""));
    EXPECT_TRUE(Shows("trapped", "edHits edit \"    1\""));
    KeepPicture("modal-dialog");
    KeepPicture("back");
}

// Buttons that close a modal form by their ModalResult: Keep gives 1, but its click label
// (which runs first) takes it back, so the form stays; Yes gives 6 without a label of its own.
TEST_F(FormProgramProcess, AButtonsModalResultClosesTheModalForm)
{
    WriteText(data_ / "CUSTFORM.QEL", std::string(kModalProgram) +
                                          "btnKeep.Click:\n"
                                          "HITS = HITS + 1\n"
                                          "S = SET_OBJ_PROP('frmPick', 'Modal_Result', 0)\n"
                                          "RET\n");
    WriteText(data_ / "CUSTFORM.DFM", kPickingForm);
    WriteText(data_ / "PICK.DFM",
              PickForm(240, Button("btnKeep", 16, "Keep", "    ModalResult = 1\n") +
                                Button("btnYes", 100, "Yes", "    ModalResult = 6\n")));
    Compile();
    if (HasFatalFailure()) return;
    RunScript("click btnPick\n"
              "click btnKeep\n"
              "snap kept\n"
              "click btnYes\n"
              "snap picked\n"
              "click btnClose\n");
    if (HasFatalFailure()) return;

    EXPECT_TRUE(Shows("kept-dialog", "dialog \"Pick one\""));
    EXPECT_TRUE(Shows("picked", "window \"Main\""));
    EXPECT_TRUE(Shows("picked", "edR edit \"    6\""));
    EXPECT_TRUE(Shows("picked", "edHits edit \"    1\""));
    KeepPicture("picked");
}

// The modal form's buttons from the keyboard: Enter presses the Default button when no button
// has the focus and the focused button when one has; Esc presses the Cancel button; Space
// presses the focused button.
TEST_F(FormProgramProcess, KeysPressTheModalFormsButtons)
{
    WriteText(data_ / "CUSTFORM.QEL", kModalProgram);
    WriteText(data_ / "CUSTFORM.DFM", kPickingForm);
    WriteText(data_ / "PICK.DFM",
              PickForm(280, kSureBox + Button("btnYes", 16, "Yes", "    ModalResult = 6\n") +
                                Button("btnOk", 100, "OK",
                                       "    ModalResult = 1\n    Default = True\n") +
                                Button("btnNo", 180, "No",
                                       "    ModalResult = 2\n    Cancel = True\n")));
    Compile();
    if (HasFatalFailure()) return;
    RunScript("click btnPick\n"
              "snap asked\n"
              "key ENTER\n"
              "snap entered\n"
              "click btnPick\n"
              "key ESC\n"
              "snap escaped\n"
              "click btnPick\n"
              "key TAB\n"
              "key SPACE\n"
              "snap spaced\n"
              "click btnPick\n"
              "key TAB\n"
              "key ENTER\n"
              "snap focused\n"
              "click btnClose\n");
    if (HasFatalFailure()) return;

    EXPECT_TRUE(Shows("asked-dialog", "dialog \"Pick one\""));
    const std::pair<const char*, const char*> cases[] = {
        {"entered", "    1"}, {"escaped", "    2"}, {"spaced", "    6"}, {"focused", "    6"}};
    for (const auto& [snap, result] : cases) {
        EXPECT_TRUE(Shows(snap, "window \"Main\""));
        EXPECT_TRUE(Shows(snap, std::string("edR edit \"") + result + "\""));
    }
    KeepPicture("asked-dialog");
}

// Bitmap buttons of a standard kind carry its caption and modal result, and OK and Cancel are
// the Default and the Cancel button, with no ModalResult in the form file.
TEST_F(FormProgramProcess, BitmapButtonKindsCloseTheModalForm)
{
    WriteText(data_ / "CUSTFORM.QEL", kModalProgram);
    WriteText(data_ / "CUSTFORM.DFM", kPickingForm);
    auto bitBtn = [](const char* name, int left, const char* kind) {
        return std::string("  object ") + name + ": TBitBtn\n    Left = " + std::to_string(left) +
               "\n    Top = 60\n    Width = 75\n    Height = 25\n    Kind = " + kind +
               "\n  end\n";
    };
    WriteText(data_ / "PICK.DFM",
              PickForm(280, kSureBox + bitBtn("btnOk", 16, "bkOK") +
                                bitBtn("btnCancel", 100, "bkCancel") +
                                bitBtn("btnNo", 180, "bkNo")));
    Compile();
    if (HasFatalFailure()) return;
    RunScript("click btnPick\n"
              "snap asked\n"
              "click btnNo\n"
              "snap clicked\n"
              "click btnPick\n"
              "key ENTER\n"
              "snap entered\n"
              "click btnPick\n"
              "key ESC\n"
              "snap escaped\n"
              "click btnClose\n");
    if (HasFatalFailure()) return;

    const std::string asked = Snapshot("asked-dialog");
    for (const char* caption : {"\"OK\"", "\"Cancel\"", "\"&No\""})
        EXPECT_NE(asked.find(caption), std::string::npos) << caption << "\n" << asked;
    const std::pair<const char*, const char*> cases[] = {
        {"clicked", "    7"}, {"entered", "    1"}, {"escaped", "    2"}};
    for (const auto& [snap, result] : cases)
        EXPECT_TRUE(Shows(snap, std::string("edR edit \"") + result + "\""));
    KeepPicture("asked-dialog");
}

}  // namespace
}  // namespace qel
