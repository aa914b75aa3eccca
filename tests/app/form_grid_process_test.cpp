// Data grids on a designed form through the built runtime, as a person meets them: qelcomp
// compiles a form program whose grid WLISTF sets up over a data file (once a dBASE table,
// once a record-manager file) or WLISTM over program arrays, and qelrun runs it offscreen
// with a key script that moves through the rows and types into the cells at a person's
// pace. The tests check what the grid shows (its pictures are kept), what the files hold
// afterwards, read back from disk, and that the run ends by itself in seconds.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/runtime/cipher_keys.h"
#include "data/dbase/table_api.h"
#include "data/recman/record_manager_file.h"
#include "tests/support/part_records.h"
#include "tests/support/runtime_process.h"

namespace qel {
namespace {

using namespace std::chrono_literals;
using namespace test;

// OpenFiles makes the file with three parts; START sets the grid up over it by key 1.
const char kFileProgram[] =
    "DEFINE H TYPE R\n"
    "DEFINE MADE TYPE L\n"
    "QUIT\n"
    "OPENF:\n"
    "MADE = %CREATE%('%STEM%', '%EXT%', 0)\n"
    "OPENV '%FILE%' FNUM H ADDALLFLDS\n"
    "CLR @H\n%ID% = 'P00003'\n%NAME% = 'washer'\nSAVE @H NOCNF\n"
    "CLR @H\n%ID% = 'P00001'\n%NAME% = 'bolt'\nSAVE @H NOCNF\n"
    "CLR @H\n%ID% = 'P00002'\n%NAME% = 'nut'\nSAVE @H NOCNF\n"
    "RET\n"
    "START:\n"
    "WLISTF grdParts SETUP FNUM H KEY @1\n"
    "RET\n"
    "btnClose.Click:\n"
    "CLOSE @H\n"
    "QUIT\n"
    "RET\n";

std::string GridForm(const std::string& caption, const std::string& first,
                     const std::string& second, const std::string& buttons = "")
{
    return "object frmGrid: TQELForm\n"
           "  Left = 40\n  Top = 40\n  Width = 420\n  Height = 260\n"
           "  Caption = '" + caption + "'\n"
           "  OpenFiles = 'OPENF'\n"
           "  object grdParts: TQELDataGrid\n"
           "    Left = 8\n    Top = 8\n    Width = 390\n    Height = 160\n"
           "    TabOrder = 0\n"
           "    ColCount = 2\n"
           "    Options = [goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine, goEditing]\n"
           "    Columns = <\n"
           "      item\n        Name = 'colNo'\n        FieldName = '" + first + "'\n"
           "        Header = 'Number'\n        Width = 120\n      end\n"
           "      item\n        Name = 'colName'\n        FieldName = '" + second + "'\n"
           "        Header = 'Name'\n        Width = 200\n      end>\n"
           "  end\n"
           "  object btnClose: TButton\n"
           "    Left = 300\n    Top = 180\n    Width = 75\n    Height = 25\n"
           "    Caption = 'Close'\n    TabOrder = 1\n"
           "  end\n" + buttons +
           "end\n";
}

class FormGridProcess : public RuntimeFolderTest {
protected:
    void SetUp() override
    {
        RuntimeFolderTest::SetUp();
        ASSERT_TRUE(EnsureCipherKeyFile(folder_ / "keys"));
        UseDictionary(PartsDictionary(), "GRID.RWN");
    }
    void Compile(const std::string& program, const std::string& form)
    {
        WriteText(data_ / "GRID.QEL", program);
        WriteText(data_ / "GRID.DFM", form);
        RuntimeFolderTest::Compile("GRID.QEL", "GRID.RWN", "GRID.DFM");
    }
};

// The grid shows the file's records in key order; a name typed into the second row's cell
// is saved when the row is left, and only that record changes.
TEST_F(FormGridProcess, AFileGridShowsTheRecordsInKeyOrderAndSavesAnEditedRow)
{
    for (const Engine* engine : {&kTable, &kRecman}) {
        SCOPED_TRACE(engine->file);
        fs::remove(data_ / "PARTS.DBF");
        fs::remove(data_ / "PARTS.MDX");
        fs::remove(data_ / "STOCK.B");
        Compile(Replaced(kFileProgram, *engine),
                GridForm("Parts", engine->id, engine->part));
        if (HasFatalFailure()) return;
        const std::string opened = engine->stem + "-opened", edited = engine->stem + "-edited";
        RunWithKeys("snap " + opened + "\n"
                    "key DOWN\n"
                    "key RTA\n"
                    "type spring\n"
                    "key UP\n"
                    "snap " + edited + "\n"
                    "click btnClose\n");
        if (HasFatalFailure()) return;
        const std::string shown = ReadAll(data_ / (opened + ".txt"));
        EXPECT_EQ(GridLine(shown), "Number|Name/P00001|bolt/P00002|nut/P00003|washer @1,0")
            << shown << runStderr_;
        const std::string typed = ReadAll(data_ / (edited + ".txt"));
        EXPECT_EQ(GridLine(typed), "Number|Name/P00001|bolt/P00002|spring/P00003|washer @1,1")
            << typed << runStderr_;
        KeepPicture(opened);
        KeepPicture(edited);
        const std::map<std::string, std::string> expected = {
            {"P00001", "bolt        "}, {"P00002", "spring      "}, {"P00003", "washer      "}};
        if (engine == &kTable)
            EXPECT_EQ(TableRecords(data_ / "PARTS.DBF"), expected);
        else
            EXPECT_EQ(RecordManagerRecords(data_ / "STOCK.B"), expected);
    }
}

// With goTabs in the options Tab and Shift+Tab move between the cells: past a row's last
// cell to the next row's first (closing the cell typed into, whose row is saved as it is
// left), back from a row's first cell to the prior row's last.
TEST_F(FormGridProcess, TabMovesThroughTheCellsOfAGridWithTabs)
{
    std::string form = GridForm("Parts", "PARTNO", "PNAME");
    const std::string options = "goHorzLine, goEditing]";
    form.replace(form.find(options), options.size(), "goHorzLine, goEditing, goTabs]");
    Compile(Replaced(kFileProgram, kTable), form);
    if (HasFatalFailure()) return;
    RunWithKeys("key TAB\n"
                "snap tab-next\n"
                "type spring\n"
                "key TAB\n"
                "snap tab-row\n"
                "key BCK_TAB\n"
                "snap tab-back\n"
                "key BCK_TAB\n"
                "snap tab-first\n"
                "click btnClose\n");
    if (HasFatalFailure()) return;
    const std::string before = "Number|Name/P00001|bolt/P00002|nut/P00003|washer";
    const std::string after = "Number|Name/P00001|spring/P00002|nut/P00003|washer";
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"tab-next", before + " @1,1"},
        {"tab-row", after + " @2,0"},
        {"tab-back", after + " @1,1"},
        {"tab-first", after + " @1,0"}};
    for (const auto& [snap, line] : expected) {
        const std::string shown = ReadAll(data_ / (snap + ".txt"));
        EXPECT_EQ(GridLine(shown), line) << snap << "\n" << shown << runStderr_;
    }
    KeepPicture("tab-row");
    const std::map<std::string, std::string> records = {
        {"P00001", "spring      "}, {"P00002", "nut         "}, {"P00003", "washer      "}};
    EXPECT_EQ(TableRecords(data_ / "PARTS.DBF"), records);
}

// Without goTabs Tab is the form's: it leaves the grid for the next control, here the
// Close button, which Space then presses.
TEST_F(FormGridProcess, TabLeavesAGridWithoutTabsForTheNextControl)
{
    Compile(Replaced(kFileProgram, kTable), GridForm("Parts", "PARTNO", "PNAME"));
    if (HasFatalFailure()) return;
    RunWithKeys("key TAB\n"
                "key SPACE\n");
}

extern const char kAddButton[];

// A read-only first column takes no typing, but rows move from it as from any other: the
// cursor stands in it on the first row, and DOWN and UP move it between rows.
TEST_F(FormGridProcess, RowsMoveWhileTheCursorIsInAReadOnlyColumn)
{
    std::string form = GridForm("Parts", "PARTNO", "PNAME");
    const std::string anchor = "        Header = 'Number'\n";
    form.insert(form.find(anchor), "        ReadOnly = True\n");
    Compile(Replaced(kFileProgram, kTable), form);
    if (HasFatalFailure()) return;
    RunWithKeys("key DOWN\n"
                "key DOWN\n"
                "snap readonly-down\n"
                "type X\n"
                "key UP\n"
                "snap readonly-up\n"
                "click btnClose\n");
    if (HasFatalFailure()) return;
    const std::string down = ReadAll(data_ / "readonly-down.txt");
    EXPECT_EQ(GridLine(down), "Number|Name/P00001|bolt/P00002|nut/P00003|washer @3,0")
        << down << runStderr_;
    const std::string up = ReadAll(data_ / "readonly-up.txt");
    EXPECT_EQ(GridLine(up), "Number|Name/P00001|bolt/P00002|nut/P00003|washer @2,0")
        << up << runStderr_;
    KeepPicture("readonly-down");
    const std::map<std::string, std::string> expected = {
        {"P00001", "bolt        "}, {"P00002", "nut         "}, {"P00003", "washer      "}};
    EXPECT_EQ(TableRecords(data_ / "PARTS.DBF"), expected);
}

// A row saved by moving off it, then ADDROW with the cursor still in the second column:
// the saved row is written once, and the added row only when it is left with what was
// typed into it.
TEST_F(FormGridProcess, ARowAddedByTheProgramAfterASaveIsSavedOnceWithItsTyping)
{
    std::string program = Replaced(kFileProgram, kTable);
    program += "btnAdd.Click:\nDATA_GRID grdParts ADDROW\nRET\n";
    Compile(program, GridForm("Parts", "PARTNO", "PNAME", kAddButton));
    if (HasFatalFailure()) return;
    RunWithKeys("key DOWN\n"
                "key RTA\n"
                "type spring\n"
                "key UP\n"
                "key DOWN\n"
                "click btnAdd\n"
                "type P00009\n"
                "key ENTER\n"
                "key RTA\n"
                "type gear\n"
                "key UP\n"
                "snap added\n"
                "click btnClose\n");
    if (HasFatalFailure()) return;
    const std::string added = ReadAll(data_ / "added.txt");
    KeepPicture("added");
    const std::map<std::string, std::string> expected = {{"P00001", "bolt        "},
                                                         {"P00002", "spring      "},
                                                         {"P00003", "washer      "},
                                                         {"P00009", "gear        "}};
    EXPECT_EQ(TableRecords(data_ / "PARTS.DBF"), expected) << added << runStderr_;
}

// A number typed over the second row's that the first record already holds: the engine
// refuses the save, the error is reported, the row keeps what was typed and the file keeps
// every record as it was.
TEST_F(FormGridProcess, ASaveTheEngineRefusesKeepsTheRowAsTypedAndLosesNoRecord)
{
    for (const Engine* engine : {&kTable, &kRecman}) {
        SCOPED_TRACE(engine->file);
        fs::remove(data_ / "PARTS.DBF");
        fs::remove(data_ / "PARTS.MDX");
        fs::remove(data_ / "STOCK.B");
        Compile(Replaced(kFileProgram, *engine), GridForm("Parts", engine->id, engine->part));
        if (HasFatalFailure()) return;
        const std::string refused = engine->stem + "-refused", kept = engine->stem + "-kept";
        RunWithKeys("key DOWN\n"
                  "type P00001\n"
                  "key UP\n"
                  "snap " + refused + "\n"
                  "key ENTER\n"
                  "snap " + kept + "\n"
                  "click btnClose\n");
        if (HasFatalFailure()) return;
        const std::string said = ReadAll(data_ / (refused + "-dialog.txt"));
        EXPECT_NE(said.find("An error occured while trying to save the new record. Err: "),
                  std::string::npos)
            << said << runStderr_;
        const std::string shown = ReadAll(data_ / (kept + ".txt"));
        EXPECT_EQ(GridLine(shown), "Number|Name/P00001|bolt/P00001|nut/P00003|washer @2,0")
            << shown << runStderr_;
        KeepPicture(refused + "-dialog");
        KeepPicture(kept);
        const std::map<std::string, std::string> expected = {
            {"P00001", "bolt        "}, {"P00002", "nut         "}, {"P00003", "washer      "}};
        if (engine == &kTable)
            EXPECT_EQ(TableRecords(data_ / "PARTS.DBF"), expected);
        else
            EXPECT_EQ(RecordManagerRecords(data_ / "STOCK.B"), expected);
    }
}

const char kSearchField[] =
    "  object edFind: TQELENTER\n"
    "    Left = 8\n    Top = 182\n    Width = 120\n    Height = 21\n"
    "    TabOrder = 2\n"
    "  end\n";

// The grid's fast-search control: what is typed into it finds the record by the grid's key,
// and the grid stands on it.
TEST_F(FormGridProcess, TypingIntoTheFastSearchFieldMovesTheGridToTheRecord)
{
    std::string form = GridForm("Parts", "PARTNO", "PNAME", kSearchField);
    const std::string anchor = "    ColCount = 2\n";
    form.insert(form.find(anchor), "    FastSearchFld = 'edFind'\n");
    Compile(Replaced(kFileProgram, kTable), form);
    if (HasFatalFailure()) return;
    RunWithKeys("click edFind\n"
              "type P00003\n"
              "snap found\n"
              "key UP\n"
              "snap prior\n"
              "click btnClose\n");
    if (HasFatalFailure()) return;
    const std::string found = ReadAll(data_ / "found.txt");
    EXPECT_NE(found.find(" @3,"), std::string::npos) << found << runStderr_;
    EXPECT_NE(found.find("edFind edit \"P00003\""), std::string::npos) << found;
    KeepPicture("found");
    // The search field takes the grid's navigation keys to it.
    const std::string prior = ReadAll(data_ / "prior.txt");
    EXPECT_NE(prior.find(" @2,"), std::string::npos) << prior << runStderr_;
}

// START fills two elements and sets the grid up over the arrays; Add asks for a row, and
// Close writes what the arrays hold to a trace before it quits.
const char kListProgram[] =
    "DEFINE NOS TYPE A SIZE 6 ARRAY 3\n"
    "DEFINE NAMES TYPE A SIZE 12 ARRAY 3\n"
    "DEFINE CNT,ACT TYPE R\n"
    "DEFINE LINE TYPE A SIZE 80\n"
    "QUIT\n"
    "OPENF:\n"
    "RET\n"
    "START:\n"
    "NOS[1] = 'A1'\nNAMES[1] = 'anchor'\nNOS[2] = 'B2'\nNAMES[2] = 'buoy'\nACT = 2\n"
    "WLISTM grdParts SETUP COUNTER_FLD CNT ACTIVE_ELEMENTS ACT\n"
    "RET\n"
    "btnAdd.Click:\n"
    "DATA_GRID grdParts ADDROW\n"
    "RET\n"
    "btnClose.Click:\n"
    "TRACE START 'LIST.TXT'\n"
    "LINE = 'ROWS ' + NOS[1] + NAMES[1] + NOS[2] + NAMES[2] + NOS[3] + NAMES[3] + STR(ACT, 2, 0)\n"
    "TRACE WRITE LINE\n"
    "TRACE STOP\n"
    "QUIT\n"
    "RET\n";

extern const char kAddButton[];
const char kAddButton[] =
    "  object btnAdd: TButton\n"
    "    Left = 200\n    Top = 180\n    Width = 75\n    Height = 25\n"
    "    Caption = 'Add'\n    TabStop = False\n"
    "  end\n";

// The rows show the active elements; a name typed into row 2 lands in element 2, and a row
// added and typed into becomes element 3, with the active count following.
TEST_F(FormGridProcess, AListGridEditsTheArraysItShowsAndAddsAnElement)
{
    Compile(kListProgram, GridForm("List", "NOS", "NAMES", kAddButton));
    if (HasFatalFailure()) return;
    RunWithKeys("snap list-opened\n"
              "key DOWN\n"
              "key RTA\n"
              "type bell\n"
              "click btnAdd\n"
              "type C3\n"
              "key UP\n"
              "key DOWN\n"
              "key RTA\n"
              "type cable\n"
              "key UP\n"
              "snap list-edited\n"
              "click btnClose\n");
    if (HasFatalFailure()) return;
    const std::string shown = ReadAll(data_ / "list-opened.txt");
    EXPECT_EQ(GridLine(shown), "Number|Name/A1|anchor/B2|buoy @1,0") << shown << runStderr_;
    const std::string typed = ReadAll(data_ / "list-edited.txt");
    EXPECT_EQ(GridLine(typed), "Number|Name/A1|anchor/B2|bell/C3|cable @2,1") << typed << runStderr_;
    KeepPicture("list-opened");
    KeepPicture("list-edited");
    const std::string trace = ReadAll(data_ / "LIST.TXT");
    EXPECT_NE(trace.find("ROWS A1    anchor      B2    bell        C3    cable        3"),
              std::string::npos)
        << trace << runStderr_;
}

}  // namespace
}  // namespace qel
