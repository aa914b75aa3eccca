// A form with a record navigator through the built runtime, once over a dBASE table and
// once over a record-manager file: qelcomp compiles the form program, whose OpenFiles label
// makes the file with three parts, and qelrun runs it offscreen while a key script clicks
// the navigator's buttons (and presses F8 for one) at a person's pace: it moves past the
// last record, changes a name and posts it, deletes a record (both after their questions),
// and types another record's key, whose save the engine refuses. The files are read back
// afterwards. Shorter runs pin what a person meets around that: POST enabled while a field is
// still typed in, the record a delete lands on, the captions of the warning boxes clicks
// raise, and the refused change of a record-manager key.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/runtime/startup.h"
#include "data/dbase/table_api.h"
#include "data/recman/record_manager_file.h"
#include "tests/support/part_records.h"
#include "tests/support/runtime_process.h"

namespace qel {
namespace {

using namespace test;

// OpenFiles makes the file with three parts; START points the navigator at it and shows no
// record yet; Close quits.
const char kProgram[] =
    "DEFINE MADE TYPE L\n"
    "DEFINE H TYPE R\n"
    "QUIT\n"
    "OPENF:\n"
    "MADE = %CREATE%('%STEM%', '%EXT%', 0)\n"
    "OPENV '%FILE%' LOCK O FNUM H ADDALLFLDS\n"
    "CLR @H\n%ID% = 'P00001'\n%NAME% = 'bolt'\nSAVE @H NOCNF\n"
    "CLR @H\n%ID% = 'P00002'\n%NAME% = 'nut'\nSAVE @H NOCNF\n"
    "CLR @H\n%ID% = 'P00003'\n%NAME% = 'screw'\nSAVE @H NOCNF\n"
    "CLR @H\n"
    "RET\n"
    "START:\n"
    "NAVIGATOR navParts FNUM H KEY @1\n"
    "RET\n"
    "btnClose.Click:\n"
    "CLOSE @H\n"
    "QUIT\n"
    "RET\n";

const char kForm[] =
    "object frmParts: TQELForm\n"
    "  Left = 40\n  Top = 40\n  Width = 380\n  Height = 190\n"
    "  Caption = 'Parts'\n"
    "  OpenFiles = 'OPENF'\n"
    "  object navParts: TQELNavigator\n    Left = 16\n    Top = 12\n"
    "    Width = 240\n    Height = 25\n    StdKeyTraps = True\n  end\n"
    "  object lblId: TLabel\n    Left = 16\n    Top = 56\n    Caption = 'Part'\n  end\n"
    "  object edId: TQELENTER\n    Left = 90\n    Top = 52\n    Width = 80\n    Height = 21\n"
    "    FieldName = '%ID%'\n    TabOrder = 0\n  end\n"
    "  object lblName: TLabel\n    Left = 16\n    Top = 86\n    Caption = 'Name'\n  end\n"
    "  object edName: TQELENTER\n    Left = 90\n    Top = 82\n    Width = 160\n    Height = 21\n"
    "    FieldName = '%NAME%'\n    TabOrder = 1\n  end\n"
    "  object btnClose: TButton\n    Left = 90\n    Top = 116\n    Width = 75\n    Height = 25\n"
    "    Caption = 'Close'\n    TabOrder = 2\n  end\n"
    "end\n";

// The form with a timer whose label, once armed, releases the form: while the delete
// question is open its box delivers the label.
const char kReleasingProgram[] =
    "DEFINE MADE TYPE L\n"
    "DEFINE ARMED TYPE L\n"
    "DEFINE H TYPE R\n"
    "QUIT\n"
    "OPENF:\n"
    "MADE = %CREATE%('%STEM%', '%EXT%', 0)\n"
    "OPENV '%FILE%' LOCK O FNUM H ADDALLFLDS\n"
    "CLR @H\n%ID% = 'P00001'\n%NAME% = 'bolt'\nSAVE @H NOCNF\n"
    "CLR @H\n"
    "RET\n"
    "START:\n"
    "NAVIGATOR navParts FNUM H KEY @1\n"
    "RET\n"
    "btnClose.Click:\n"
    "ARMED = .T.\n"
    "RET\n"
    "tmrGone.Call:\n"
    "IF ARMED\n"
    "  CLOSE @H\n"
    "  RELEASE_FORM frmParts\n"
    "ENDIF\n"
    "RET\n";

// The navigator drives a grid that WLISTF sets up over the same file.
const char kGridProgram[] =
    "DEFINE MADE TYPE L\n"
    "DEFINE H TYPE R\n"
    "QUIT\n"
    "OPENF:\n"
    "MADE = %CREATE%('%STEM%', '%EXT%', 0)\n"
    "OPENV '%FILE%' FNUM H ADDALLFLDS\n"
    "CLR @H\n%ID% = 'P00001'\n%NAME% = 'bolt'\nSAVE @H NOCNF\n"
    "CLR @H\n%ID% = 'P00002'\n%NAME% = 'nut'\nSAVE @H NOCNF\n"
    "CLR @H\n%ID% = 'P00003'\n%NAME% = 'screw'\nSAVE @H NOCNF\n"
    "RET\n"
    "START:\n"
    "WLISTF grdParts SETUP FNUM H KEY @1\n"
    "RET\n"
    "btnClose.Click:\n"
    "CLOSE @H\n"
    "QUIT\n"
    "RET\n";

const char kGridForm[] =
    "object frmGrid: TQELForm\n"
    "  Left = 40\n  Top = 40\n  Width = 420\n  Height = 260\n"
    "  Caption = 'Parts'\n"
    "  OpenFiles = 'OPENF'\n"
    "  object navParts: TQELNavigator\n    Left = 8\n    Top = 8\n"
    "    Width = 240\n    Height = 25\n    AttachGrid = grdParts\n  end\n"
    "  object grdParts: TQELDataGrid\n"
    "    Left = 8\n    Top = 40\n    Width = 390\n    Height = 140\n    TabOrder = 0\n"
    "    ColCount = 2\n"
    "    Options = [goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine, goEditing]\n"
    "    Columns = <\n"
    "      item\n        Name = 'colNo'\n        FieldName = '%ID%'\n"
    "        Header = 'Number'\n        Width = 120\n      end\n"
    "      item\n        Name = 'colName'\n        FieldName = '%NAME%'\n"
    "        Header = 'Name'\n        Width = 200\n      end>\n"
    "  end\n"
    "  object btnClose: TButton\n"
    "    Left = 300\n    Top = 190\n    Width = 75\n    Height = 25\n"
    "    Caption = 'Close'\n    TabOrder = 1\n  end\n"
    "end\n";

class NavigatorProcess : public RuntimeFolderTest {
protected:
    // The live records of the engine's parts file, by key.
    std::map<std::string, std::string> PartsHeld(const Engine& e)
    {
        return test::PartsHeld(data_, e);
    }
    // The folder for the engine's file: dictionary, settings and the compiled program.
    void Prepare(const Engine& e, const char* program = kProgram, const char* form = kForm)
    {
        const std::string ensure = keys_ + " '" + (BuildFolder() / "app" / "qelrun").string() +
                                   "' --ensure-keys >/dev/null";
        ASSERT_EQ(std::system(ensure.c_str()), 0);
        WriteText(data_ / "DICTIONARY.TXT", PartsDictionary());
        BuildDictionary("DICTIONARY.TXT", data_ / "DICT");
        WriteText(data_ / "QELPRO.INI", "[Setup]\nDfltRunPrg=PARTS.RWN\nMainMenu=0\n"
                                        "MultiUser=1\nDataDictPath=DICT\n");
        WriteText(data_ / "PARTS.QEL", Replaced(program, e));
        WriteText(data_ / "PARTS.DFM", Replaced(form, e));
        const std::string compile = keys_ + " '" + (BuildFolder() / "app" / "qelcomp").string() +
                                    "' '" + (data_ / "PARTS.QEL").string() + "' '" +
                                    (data_ / "PARTS.RWN").string() + "' --main-form PARTS.DFM";
        ASSERT_EQ(std::system(compile.c_str()), 0) << compile;
    }
    void MoveEditPostAndDelete(const Engine& e);
};

void NavigatorProcess::MoveEditPostAndDelete(const Engine& e)
{
    Prepare(e);
    if (HasFatalFailure()) return;
    const std::string s = e.name;
    const std::string keys =
        "snap " + s + "opened\n"
        "click nbFirst\n"
        "snap " + s + "first\n"
        "click nbNext\n"
        // F8 is NEXT while the program traps no F8.
        "key F8\n"
        "snap " + s + "last\n"
        // Past the last record NEXT lands on it again.
        "click nbNext\n"
        "snap " + s + "pastend\n"
        "key TAB\n"
        "type rivet\n"
        // Leaving the field stores it, and the changed record can be posted.
        "key TAB\n"
        "click nbPost\n"
        "snap " + s + "askpost\n"
        "key ENTER\n"
        "click nbPrior\n"
        "click nbDelete\n"
        "snap " + s + "askdelete\n"
        "key ENTER\n"
        "click nbFirst\n"
        "click nbNext\n"
        "snap " + s + "afterdelete\n"
        // Another part's key: the engine refuses the save and the form keeps it.
        "key BCKTAB\n"
        "key BCKTAB\n"
        "type P00001\n"
        "key TAB\n"
        "click nbPost\n"
        "key ENTER\n"
        "snap " + s + "refused\n"
        "key ENTER\n"
        "snap " + s + "kept\n"
        "click btnClose\n";
    RunWithKeys(keys);
    if (HasFatalFailure()) return;

    EXPECT_NE(Snapshot(s + "first").find("edId edit \"P00001"), std::string::npos)
        << Snapshot(s + "first");
    const std::string last = Snapshot(s + "last");
    EXPECT_NE(last.find("edId edit \"P00003"), std::string::npos) << last;
    EXPECT_NE(last.find("edName edit \"screw"), std::string::npos) << last;
    EXPECT_NE(Snapshot(s + "pastend").find("edId edit \"P00003"), std::string::npos)
        << Snapshot(s + "pastend");
    EXPECT_NE(Snapshot(s + "askpost-dialog").find("Are you sure you want to save this record?"),
              std::string::npos)
        << Snapshot(s + "askpost-dialog");
    EXPECT_NE(Snapshot(s + "askdelete-dialog").find("Are you sure you want to delete this record?"),
              std::string::npos);
    const std::string after = Snapshot(s + "afterdelete");
    EXPECT_NE(after.find("edId edit \"P00003"), std::string::npos) << after;
    EXPECT_NE(after.find("edName edit \"rivet"), std::string::npos) << after;
    const std::string refused = Snapshot(s + "refused-dialog");
    EXPECT_TRUE(Shows(s + "kept", "edId edit \"P00001"));
    // The record manager's key may not change at all; the table's refuses the duplicate.
    EXPECT_NE(refused.find(s == "table" ? "PARTS.DBF Status: 20"
                                        : "The record was not saved: its key cannot be changed."),
              std::string::npos)
        << refused;
    for (const char* name : {"first", "last", "askdelete-dialog", "afterdelete",
                             "refused-dialog", "kept"})
        KeepPicture(s + name);

    const std::map<std::string, std::string> expected = {{"P00001", "bolt        "},
                                                         {"P00003", "rivet       "}};
    EXPECT_EQ(PartsHeld(e), expected);
}

TEST_F(NavigatorProcess, MoveEditPostAndDeleteOnATable)
{
    MoveEditPostAndDelete(kTable);
}

TEST_F(NavigatorProcess, MoveEditPostAndDeleteOnARecordManagerFile)
{
    MoveEditPostAndDelete(kRecman);
}

// POST enables as soon as a bound field is typed in, so the change can be saved with the
// mouse while the field still has the focus; a record CANCEL blanked is no change to post,
// so POST is disabled again and the script's click on it ends the run at once.
TEST_F(NavigatorProcess, PostEnablesWhileTheChangedFieldIsStillBeingTyped)
{
    for (const Engine& e : {kTable, kRecman}) {
        SCOPED_TRACE(e.name);
        Prepare(e);
        if (HasFatalFailure()) return;
        const std::string s = e.name;
        WriteText(data_ / "KEYS.TXT", "click nbFirst\n"
                                      "key TAB\n"
                                      "type rivet\n"
                                      "snap " + s + "typed\n"
                                      "click nbPost\n"
                                      "snap " + s + "askpost\n"
                                      "key ENTER\n"
                                      "click nbCancel\n"
                                      "snap " + s + "cancelled\n"
                                      "click nbPost\n");
        Runtime runtime(data_, {"."},
                        {system_, keys_, "QELPRO_HEADLESS=0",
                         "QELPRO_KEY_SCRIPT=" + (data_ / "KEYS.TXT").string()});
        EXPECT_EQ(runtime.Wait(30s), kExitKeyScriptFailed) << runtime.Stderr();
        EXPECT_NE(runtime.Stderr().find("click on nbPost finds it disabled"), std::string::npos)
            << runtime.Stderr();
        EXPECT_NE(Snapshot(s + "askpost-dialog").find("Are you sure you want to save this record?"),
                  std::string::npos)
            << Snapshot(s + "typed");
        EXPECT_FALSE(fs::exists(data_ / (s + "cancelled-dialog.txt")));
        KeepPicture(s + "typed");
        KeepPicture(s + "cancelled");
        EXPECT_EQ(PartsHeld(e).at("P00001"), "rivet       ");
    }
}

// After DELETE the form shows the record that took the deleted one's place: the next one,
// the last one once the last went, and none once the file is empty.
TEST_F(NavigatorProcess, DeleteShowsTheRecordLandedOnOnBothEngines)
{
    for (const Engine& e : {kTable, kRecman}) {
        SCOPED_TRACE(e.name);
        Prepare(e);
        if (HasFatalFailure()) return;
        const std::string s = e.name;
        std::string keys = "click nbFirst\nclick nbNext\n";
        for (const char* step : {"middle", "last", "only"})
            keys += "click nbDelete\nkey ENTER\nsnap " + s + step + "\n";
        RunWithKeys(keys + "click btnClose\n");
        if (HasFatalFailure()) return;
        EXPECT_NE(Snapshot(s + "middle").find("edId edit \"P00003"), std::string::npos)
            << Snapshot(s + "middle");
        EXPECT_NE(Snapshot(s + "last").find("edId edit \"P00001"), std::string::npos)
            << Snapshot(s + "last");
        const std::string only = Snapshot(s + "only");
        EXPECT_EQ(only.find("edId edit"), std::string::npos) << only;
        EXPECT_EQ(only.find("edName edit"), std::string::npos) << only;
        KeepPicture(s + "middle");
        KeepPicture(s + "only");
        EXPECT_TRUE(PartsHeld(e).empty());
    }
}

// The warnings of navigator clicks come from no statement of the program, so their boxes
// name no program line: not the line of whatever ran last, one box after another.
TEST_F(NavigatorProcess, WarningsOfClicksNameNoStaleProgramLine)
{
    Prepare(kTable);
    if (HasFatalFailure()) return;
    RunWithKeys("click nbFirst\n"
                "key TAB\n"
                "key BCKTAB\n"
                "type P00002\n"
                "key TAB\n"
                "click nbPost\n"
                "key ENTER\n"
                "snap refused1\n"
                "key ENTER\n"
                "click nbPost\n"
                "key ENTER\n"
                "snap refused2\n"
                "key ENTER\n"
                "click btnClose\n");
    if (HasFatalFailure()) return;
    for (const char* box : {"refused1-dialog", "refused2-dialog"}) {
        EXPECT_EQ(Snapshot(box).substr(0, Snapshot(box).find('\n')), "dialog \"Warning Error\"")
            << Snapshot(box);
        EXPECT_NE(Snapshot(box).find("text \"CodeBase Error - PARTS.DBF Status: 20\""),
                  std::string::npos)
            << Snapshot(box);
        KeepPicture(box);
    }
}

// A record-manager key that its definition keeps from changing: POST of a changed key says
// so, keeps what was typed on the form and the stored record as it was, which REFRESH shows.
TEST_F(NavigatorProcess, PostOfAKeyThatMayNotChangeIsRefusedAndLosesNothing)
{
    Prepare(kRecman);
    if (HasFatalFailure()) return;
    RunWithKeys("click nbFirst\n"
                "click nbNext\n"
                "key TAB\n"
                "key BCKTAB\n"
                "type P00009\n"
                "key TAB\n"
                "click nbPost\n"
                "key ENTER\n"
                "snap keyrefused\n"
                "key ENTER\n"
                "snap keykept\n"
                "click nbRefresh\n"
                "snap keyrefreshed\n"
                "click btnClose\n");
    if (HasFatalFailure()) return;
    EXPECT_NE(Snapshot("keyrefused-dialog")
                  .find("The record was not saved: its key cannot be changed."),
              std::string::npos)
        << Snapshot("keyrefused-dialog");
    EXPECT_TRUE(Shows("keykept", "edId edit \"P00009"));
    EXPECT_NE(Snapshot("keyrefreshed").find("edId edit \"P00002"), std::string::npos)
        << Snapshot("keyrefreshed");
    KeepPicture("keyrefused-dialog");
    KeepPicture("keykept");
    const std::map<std::string, std::string> stored = {
        {"P00001", "bolt        "}, {"P00002", "nut         "}, {"P00003", "screw       "}};
    EXPECT_EQ(RecordManagerRecords(data_ / "STOCK.B"), stored);
}

// A label that releases the form while the delete question is open (here a timer's, which
// the box's own loop delivers) ends the run cleanly: the click reads nothing of the freed
// navigator once the box has gone, and deletes nothing.
TEST_F(NavigatorProcess, AFormReleasedWhileTheDeleteQuestionIsOpenEndsTheRun)
{
    std::string form = kForm;
    const std::string close = "  object btnClose: TButton\n";
    form.insert(form.find(close),
                "  object tmrGone: TRtnTimer\n    SecondsBtwnCalls = 1\n  end\n");
    Prepare(kTable, kReleasingProgram, form.c_str());
    if (HasFatalFailure()) return;
    RunWithKeys("click nbFirst\n"
                "click btnClose\n"
                "click nbDelete\n"
                "snap askdelete\n"
                "wait 1500\n"
                "key ENTER\n");
    if (HasFatalFailure()) return;
    EXPECT_NE(Snapshot("askdelete-dialog").find("Are you sure you want to delete this record?"),
              std::string::npos)
        << Snapshot("askdelete-dialog");
    EXPECT_EQ(TableRecords(data_ / "PARTS.DBF", true).size(), 1u);
}

// A navigator attached to a grid drives the grid's rows: LAST goes to the last row, whose
// record DELETE removes after the grid's own question.
TEST_F(NavigatorProcess, AnAttachedGridMovesAndDeletesByTheButtons)
{
    Prepare(kTable, kGridProgram, kGridForm);
    if (HasFatalFailure()) return;
    RunWithKeys("snap gridopened\n"
                "click nbLast\n"
                "click nbDelete\n"
                "snap griddelete\n"
                "key ENTER\n"
                "snap griddeleted\n"
                "click btnClose\n");
    if (HasFatalFailure()) return;
    EXPECT_EQ(GridLine(Snapshot("gridopened")),
              "Number|Name/P00001|bolt/P00002|nut/P00003|screw @1,0")
        << Snapshot("gridopened");
    EXPECT_NE(Snapshot("griddelete-dialog").find("Are you sure you want to delete this record?"),
              std::string::npos)
        << Snapshot("griddelete-dialog");
    EXPECT_EQ(Snapshot("griddelete-dialog").substr(0, Snapshot("griddelete-dialog").find('\n')),
              "dialog \"Confirmation\"");
    EXPECT_EQ(GridLine(Snapshot("griddeleted")), "Number|Name/P00001|bolt/P00002|nut @2,0")
        << Snapshot("griddeleted");
    KeepPicture("gridopened");
    KeepPicture("griddeleted");
    const std::map<std::string, std::string> expected = {{"P00001", "bolt        "},
                                                         {"P00002", "nut         "}};
    EXPECT_EQ(TableRecords(data_ / "PARTS.DBF", true), expected);
}

// POST on a navigator attached to a grid enables while a cell is still being typed in (the
// click reaches a grey button not at all), and saves what was typed.
TEST_F(NavigatorProcess, AnAttachedGridsPostSavesACellStillBeingTypedIn)
{
    Prepare(kTable, kGridProgram, kGridForm);
    if (HasFatalFailure()) return;
    // The grid opens on the first record, where FIRST is disabled.
    RunWithKeys("key RTA\n"
                "type rivet\n"
                "snap gridtyped\n"
                "click nbPost\n"
                "snap gridask\n"
                "key ENTER\n"
                "snap gridsaved\n"
                "click btnClose\n");
    if (HasFatalFailure()) return;
    EXPECT_TRUE(Shows("gridask-dialog", "Are you sure you want to save this record?"));
    EXPECT_EQ(GridLine(Snapshot("gridsaved")),
              "Number|Name/P00001|rivet/P00002|nut/P00003|screw @1,1")
        << Snapshot("gridsaved");
    KeepPicture("gridtyped");
    KeepPicture("gridsaved");
    EXPECT_EQ(TableRecords(data_ / "PARTS.DBF", true).at("P00001"), "rivet       ");
}

}  // namespace
}  // namespace qel
