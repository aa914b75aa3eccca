// Data grids on a designed form through the built runtime, as a person meets them: qelcomp
// compiles a form program whose grid WLISTF sets up over a data file (once a dBASE table,
// once a record-manager file) or WLISTM over program arrays, and qelrun runs it offscreen
// with a key script that moves through the rows and types into the cells at a person's
// pace. The tests check what the grid shows (its pictures are kept), what the files hold
// afterwards, read back from disk, and that the run ends by itself in seconds.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/runtime/cipher_keys.h"
#include "data/dbase/table_api.h"
#include "tests/support/part_records.h"
#include "tests/support/runtime_process.h"

namespace qel {
namespace {

using namespace test;

// Beside the parts files, a table of items with a whole and a decimal number.
const char kItemsFile[] =
    "FILE ITEM\n  NAME ITEMS\n  EXTENSION C\n  KIND C\n"
    "  FIELD INO A 6\n  FIELD IQTY I 4\n  FIELD IPRICE N 9 2\n  KEY INOKEY 1 INO\nEND\n";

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
        UseDictionary(PartsDictionary() + kItemsFile, "GRID.RWN");
    }
    void Compile(const std::string& program, const std::string& form)
    {
        WriteText(data_ / "GRID.QEL", program);
        WriteText(data_ / "GRID.DFM", form);
        RuntimeFolderTest::Compile("GRID.QEL", "GRID.RWN", "GRID.DFM");
    }
    // Compiles the program with its form and runs it with the keys; false when either
    // failed, and the test then stops.
    bool CompileAndRun(const std::string& program, const std::string& form,
                       const std::string& keys)
    {
        Compile(program, form);
        if (HasFatalFailure()) return false;
        RunWithKeys(keys);
        return !HasFatalFailure();
    }
    // The parts program over the engine's file, made afresh by the run: an earlier run's
    // files go first.
    bool RunParts(const Engine& engine, const std::string& form, const std::string& keys)
    {
        for (const char* file : {"PARTS.DBF", "PARTS.MDX", "STOCK.B"}) fs::remove(data_ / file);
        return CompileAndRun(Replaced(kFileProgram, engine), form, keys);
    }
    // Each snapshot's grid line (its cells and current cell), its picture kept.
    void ExpectGrids(const std::vector<std::pair<std::string, std::string>>& shown)
    {
        for (const auto& [snapshot, line] : shown) {
            EXPECT_EQ(GridLine(Snapshot(snapshot)), line)
                << snapshot << ":\n" << Snapshot(snapshot) << runStderr_;
            KeepPicture(snapshot);
        }
    }
};

// The three parts OpenFiles makes, as they are when nothing was saved over them.
const std::map<std::string, std::string> kThreeParts = {
    {"P00001", "bolt        "}, {"P00002", "nut         "}, {"P00003", "washer      "}};
const std::string kThreePartsShown = "Number|Name/P00001|bolt/P00002|nut/P00003|washer";

// The grid shows the file's records in key order; a name typed into the second row's cell
// is saved when the row is left, and only that record changes.
TEST_F(FormGridProcess, AFileGridShowsTheRecordsInKeyOrderAndSavesAnEditedRow)
{
    for (const Engine* engine : {&kTable, &kRecman}) {
        SCOPED_TRACE(engine->file);
        const std::string opened = engine->stem + "-opened", edited = engine->stem + "-edited";
        if (!RunParts(*engine, GridForm("Parts", engine->id, engine->part),
                      "snap " + opened + "\n"
                      "key DOWN\n"
                      "key RTA\n"
                      "type spring\n"
                      "key UP\n"
                      "snap " + edited + "\n"
                      "click btnClose\n"))
            return;
        ExpectGrids({{opened, kThreePartsShown + " @1,0"},
                     {edited, "Number|Name/P00001|bolt/P00002|spring/P00003|washer @1,1"}});
        const std::map<std::string, std::string> expected = {
            {"P00001", "bolt        "}, {"P00002", "spring      "}, {"P00003", "washer      "}};
        EXPECT_EQ(PartsHeld(data_, *engine), expected);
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
    if (!RunParts(kTable, form,
                  "key TAB\n"
                  "snap tab-next\n"
                  "type spring\n"
                  "key TAB\n"
                  "snap tab-row\n"
                  "key BCK_TAB\n"
                  "snap tab-back\n"
                  "key BCK_TAB\n"
                  "snap tab-first\n"
                  "click btnClose\n"))
        return;
    const std::string after = "Number|Name/P00001|spring/P00002|nut/P00003|washer";
    ExpectGrids({{"tab-next", kThreePartsShown + " @1,1"},
                 {"tab-row", after + " @2,0"},
                 {"tab-back", after + " @1,1"},
                 {"tab-first", after + " @1,0"}});
    const std::map<std::string, std::string> records = {
        {"P00001", "spring      "}, {"P00002", "nut         "}, {"P00003", "washer      "}};
    EXPECT_EQ(PartsHeld(data_, kTable), records);
}

// Without goTabs Tab is the form's: it leaves the grid for the next control, here the
// Close button, which Space then presses.
TEST_F(FormGridProcess, TabLeavesAGridWithoutTabsForTheNextControl)
{
    RunParts(kTable, GridForm("Parts", "PARTNO", "PNAME"),
             "key TAB\n"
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
    if (!RunParts(kTable, form,
                  "key DOWN\n"
                  "key DOWN\n"
                  "snap readonly-down\n"
                  "type X\n"
                  "key UP\n"
                  "snap readonly-up\n"
                  "click btnClose\n"))
        return;
    ExpectGrids({{"readonly-down", kThreePartsShown + " @3,0"},
                 {"readonly-up", kThreePartsShown + " @2,0"}});
    EXPECT_EQ(PartsHeld(data_, kTable), kThreeParts);
}

// A row saved by moving off it, then ADDROW with the cursor still in the second column:
// the saved row is written once, and the added row only when it is left with what was
// typed into it.
TEST_F(FormGridProcess, ARowAddedByTheProgramAfterASaveIsSavedOnceWithItsTyping)
{
    std::string program = Replaced(kFileProgram, kTable);
    program += "btnAdd.Click:\nDATA_GRID grdParts ADDROW\nRET\n";
    if (!CompileAndRun(program, GridForm("Parts", "PARTNO", "PNAME", kAddButton),
                       "key DOWN\n"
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
                       "click btnClose\n"))
        return;
    KeepPicture("added");
    const std::map<std::string, std::string> expected = {{"P00001", "bolt        "},
                                                         {"P00002", "spring      "},
                                                         {"P00003", "washer      "},
                                                         {"P00009", "gear        "}};
    EXPECT_EQ(PartsHeld(data_, kTable), expected) << Snapshot("added") << runStderr_;
}

// A grid whose rows fill its height: a blank row added at its end and left with nothing
// typed goes again, and the record above the rows comes back in so the rows stay full, the
// cursor on the row it went to, whether the row is left by Up, by a click or by Tab.
TEST_F(FormGridProcess, ADroppedBlankRowBringsTheRecordAboveBackIn)
{
    std::string program = Replaced(kFileProgram, kTable);
    program += "btnAdd.Click:\nDATA_GRID grdParts ADDROW\nRET\n";
    std::string form = GridForm("Parts", "PARTNO", "PNAME", kAddButton);
    const std::string height = "Width = 390\n    Height = 160\n";
    form.replace(form.find(height), height.size(), "Width = 390\n    Height = 64\n");
    const struct {
        const char* what;
        const char* leave;
        const char* picture;
    } cases[] = {{"up", "key UP\n", "dropped-up"},
                 {"click", "click grdParts 0,1\n", "dropped-click"},
                 {"tab", "key TAB\n", "dropped-tab"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* file : {"PARTS.DBF", "PARTS.MDX"}) fs::remove(data_ / file);
        if (!CompileAndRun(program, form,
                           std::string("key DOWN\nkey DOWN\nclick btnAdd\nsnap added-blank\n") +
                               c.leave + "snap " + c.picture + "\nclick btnClose\n"))
            return;
        ExpectGrids({{"added-blank", "Number|Name/P00003|washer/| @2,0"},
                     {c.picture, "Number|Name/P00002|nut/P00003|washer @2,0"}});
        EXPECT_EQ(PartsHeld(data_, kTable), kThreeParts);
    }
}

// The same blank row left by the program's move to the first row the grid shows (its ESC
// trap's label, which the grid runs with the cursor staying in it): the record brought
// back in moves that row down, and the file stands on the record the chosen row shows,
// not on the one brought in above it.
TEST_F(FormGridProcess, AProgramsMoveOffADroppedBlankRowStandsOnTheRowChosen)
{
    std::string program = "DEFINE LINE TYPE A SIZE 40\n" + Replaced(kFileProgram, kTable);
    const std::string start = "START:\n";
    program.insert(program.find(start) + start.size(), "TRAP ESC GOSUB FIRSTROW\n");
    program += "btnAdd.Click:\nDATA_GRID grdParts ADDROW\nRET\n"
               "FIRSTROW:\nDATA_GRID grdParts MOVETOROW NUM 1\n"
               "TRACE START 'OUT.TXT'\nLINE = 'AT:' - PARTNO\nTRACE WRITE LINE\nTRACE STOP\n"
               "RET\n";
    std::string form = GridForm("Parts", "PARTNO", "PNAME", kAddButton);
    const std::string height = "Width = 390\n    Height = 160\n";
    form.replace(form.find(height), height.size(), "Width = 390\n    Height = 64\n");
    if (!CompileAndRun(program, form,
                       "key DOWN\nkey DOWN\nclick btnAdd\nkey ESC\nsnap moved\n"
                       "click btnClose\n"))
        return;
    ExpectGrids({{"moved", "Number|Name/P00002|nut/P00003|washer @2,0"}});
    EXPECT_EQ(WrittenLines("OUT.TXT", [](const std::string& l) { return l.starts_with("AT:"); }),
              "AT:P00003\n")
        << runStderr_;
    EXPECT_EQ(PartsHeld(data_, kTable), kThreeParts);
}

// A number typed over the second row's that the first record already holds: the engine
// refuses the save, the error is reported, the row keeps what was typed and the file keeps
// every record as it was.
TEST_F(FormGridProcess, ASaveTheEngineRefusesKeepsTheRowAsTypedAndLosesNoRecord)
{
    for (const Engine* engine : {&kTable, &kRecman}) {
        SCOPED_TRACE(engine->file);
        const std::string refused = engine->stem + "-refused", kept = engine->stem + "-kept";
        if (!RunParts(*engine, GridForm("Parts", engine->id, engine->part),
                      "key DOWN\n"
                      "type P00001\n"
                      "key UP\n"
                      "snap " + refused + "\n"
                      "key ENTER\n"
                      "snap " + kept + "\n"
                      "click btnClose\n"))
            return;
        EXPECT_TRUE(Shows(refused + "-dialog",
                          "An error occured while trying to save the new record. Err: "))
            << runStderr_;
        KeepPicture(refused + "-dialog");
        ExpectGrids({{kept, "Number|Name/P00001|bolt/P00001|nut/P00003|washer @2,0"}});
        EXPECT_EQ(PartsHeld(data_, *engine), kThreeParts);
    }
}

// OpenFiles makes the items table with one item; START sets the grid up over it.
const char kNumberProgram[] =
    "DEFINE H TYPE R\n"
    "DEFINE MADE TYPE L\n"
    "QUIT\n"
    "OPENF:\n"
    "MADE = CREATE_DBF('ITEMS', 'C', 0)\n"
    "OPENV 'ITEMS.C' FNUM H ADDALLFLDS\n"
    "CLR @H\nINO = 'I00001'\nIQTY = 12\nIPRICE = 3.5\nSAVE @H NOCNF\n"
    "RET\n"
    "START:\n"
    "WLISTF grdParts SETUP FNUM H KEY @1\n"
    "RET\n"
    "btnAdd.Click:\n"
    "DATA_GRID grdParts ADDROW\n"
    "RET\n"
    "btnClose.Click:\n"
    "CLOSE @H\n"
    "QUIT\n"
    "RET\n";

// The items grid: the number, the quantity and the price.
std::string NumberForm()
{
    std::string form = GridForm("Items", "INO", "IQTY", kAddButton);
    form.replace(form.find("ColCount = 2"), 12, "ColCount = 3");
    form.replace(form.find("Header = 'Name'"), 15, "Header = 'Qty'");
    const std::string last = "        Width = 200\n      end>\n";
    form.replace(form.find(last), last.size(),
                 "        Width = 100\n      end\n"
                 "      item\n        Name = 'colPrice'\n        FieldName = 'IPRICE'\n"
                 "        Header = 'Price'\n        Width = 100\n      end>\n");
    return form;
}

// A row added by the program and typed into shows its numbers as the rows read from the
// file do, not as they were typed, and is saved with them.
TEST_F(FormGridProcess, ASavedNewRowShowsItsNumbersAsTheOtherRows)
{
    if (!CompileAndRun(kNumberProgram, NumberForm(),
                       "snap numbers-opened\n"
                       "click btnAdd\n"
                       "type I00002\n"
                       "key ENTER\n"
                       "key RTA\n"
                       "type 6\n"
                       "key ENTER\n"
                       "key RTA\n"
                       "type 2.5\n"
                       "key ENTER\n"
                       "key UP\n"
                       "snap numbers-saved\n"
                       "click btnClose\n"))
        return;
    ExpectGrids({{"numbers-opened", "Number|Qty|Price/I00001|12|3.50 @1,0"},
                 {"numbers-saved", "Number|Qty|Price/I00001|12|3.50/I00002|6|2.50 @1,2"}});
    const Code4 c = code4initP();
    const Data4 d = d4open(c, (data_ / "ITEMS.DBF").string());
    ASSERT_NE(d, 0);
    std::vector<std::string> stored;
    for (int rc = d4top(d); rc == 0 && d4eof(d) == 0; rc = d4skip(d, 1))
        stored.push_back(f4str(d4field(d, "INO")) + "|" + f4str(d4field(d, "IQTY")) + "|" +
                         f4str(d4field(d, "IPRICE")));
    code4initUndo(c);
    EXPECT_EQ(stored, (std::vector<std::string>{"I00001|  12|     3.50", "I00002|   6|     2.50"}));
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
    if (!RunParts(kTable, form,
                  "click edFind\n"
                  "type P00003\n"
                  "snap found\n"
                  "key UP\n"
                  "snap prior\n"
                  "click btnClose\n"))
        return;
    EXPECT_TRUE(Shows("found", " @3,")) << runStderr_;
    EXPECT_TRUE(Shows("found", "edFind edit \"P00003\""));
    KeepPicture("found");
    // The search field takes the grid's navigation keys to it.
    EXPECT_TRUE(Shows("prior", " @2,")) << runStderr_;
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
    if (!CompileAndRun(kListProgram, GridForm("List", "NOS", "NAMES", kAddButton),
                       "snap list-opened\n"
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
                       "click btnClose\n"))
        return;
    ExpectGrids({{"list-opened", "Number|Name/A1|anchor/B2|buoy @1,0"},
                 {"list-edited", "Number|Name/A1|anchor/B2|bell/C3|cable @2,1"}});
    const std::string trace = ReadAll(data_ / "LIST.TXT");
    EXPECT_NE(trace.find("ROWS A1    anchor      B2    bell        C3    cable        3"),
              std::string::npos)
        << trace << runStderr_;
}

// A list grid over a decimal array: a number typed over an element's, and one typed into a
// row the program added, show as the arrays hold them once their rows are left.
TEST_F(FormGridProcess, ARowLeftInAListShowsItsNumbersAsStored)
{
    const char program[] =
        "DEFINE NOS TYPE A SIZE 6 ARRAY 3\n"
        "DEFINE PRICES TYPE N SIZE 9 DEC 2 ARRAY 3\n"
        "DEFINE CNT,ACT TYPE R\n"
        "QUIT\n"
        "OPENF:\n"
        "RET\n"
        "START:\n"
        "NOS[1] = 'A1'\nPRICES[1] = 3.5\nNOS[2] = 'B2'\nPRICES[2] = 4\nACT = 2\n"
        "WLISTM grdParts SETUP COUNTER_FLD CNT ACTIVE_ELEMENTS ACT\n"
        "RET\n"
        "btnAdd.Click:\n"
        "DATA_GRID grdParts ADDROW\n"
        "RET\n"
        "btnClose.Click:\n"
        "QUIT\n"
        "RET\n";
    if (!CompileAndRun(program, GridForm("List", "NOS", "PRICES", kAddButton),
                       "key RTA\n"
                       "type 2.5\n"
                       "key ENTER\n"
                       "key DOWN\n"
                       "click btnAdd\n"
                       "type C3\n"
                       "key ENTER\n"
                       "key RTA\n"
                       "type 6\n"
                       "key ENTER\n"
                       "key UP\n"
                       "snap list-numbers\n"
                       "click btnClose\n"))
        return;
    ExpectGrids({{"list-numbers", "Number|Name/A1|2.50/B2|4.00/C3|6.00 @2,1"}});
}

}  // namespace
}  // namespace qel
