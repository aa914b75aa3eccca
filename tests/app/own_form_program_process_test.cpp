// A designed-form program written from nothing, as a new user writes one, through the built
// executables: qeldict makes its dictionary, qelcomp compiles it with its form, and qelrun
// runs it offscreen with keys and clicks at a person's pace. The form holds edits bound to
// the staff table's fields, a navigator over that table, a data grid over a table of tasks,
// buttons whose labels use the form functions (caption, text, colour, enabled, visible, what
// was typed, the focus, message and question boxes), a pop-up menu, a timer and a second
// form that is opened and closed again. The tests check what the form shows (its pictures
// are kept), what the tables hold afterwards and that the run ends by itself.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "core/runtime/cipher_keys.h"
#include "data/dbase/table_api.h"
#include "tests/support/runtime_process.h"

namespace qel {
namespace {

using namespace test;

const char kDictionary[] = R"(FILE EMP
  NAME STAFF
  EXTENSION C
  KIND C
  FIELD EMPNO A 4
  FIELD ENAME A 20
  FIELD DEPT A 10
  KEY EMPKEY 1 EMPNO
END
FILE TASK
  NAME TASKS
  EXTENSION C
  KIND C
  FIELD TASKNO A 4
  FIELD TDESC A 24
  FIELD HOURS N 5 1
  KEY TASKKEY 1 TASKNO
END
)";

// OpenFiles makes three staff and twelve tasks (more than the grid shows at once) on the
// first run. HOURSOPEN says whether the grid's hours may be typed into.
const char kProgram[] = R"(DEFINE H,T TYPE R
DEFINE MADE,HOURSOPEN TYPE L
DEFINE TICKS,COUNT TYPE I
DEFINE TYPED TYPE A SIZE 20
QUIT

OPENF:
MADE = CREATE_DBF('STAFF', 'C', 0)
OPEN STAFF EXT 'C'
CLR STAFF
EMPNO = 'E001'
ENAME = 'Ada'
DEPT = 'Sales'
SAVE STAFF NOCNF
CLR STAFF
EMPNO = 'E002'
ENAME = 'Bert'
DEPT = 'Stores'
SAVE STAFF NOCNF
CLR STAFF
EMPNO = 'E003'
ENAME = 'Cleo'
DEPT = 'Office'
SAVE STAFF NOCNF
MADE = CREATE_DBF('TASKS', 'C', 0)
OPEN TASKS EXT 'C'
WHILE COUNT < 12
   COUNT = COUNT + 1
   CLR TASKS
   TASKNO = 'T' + STR(100 + COUNT, 3, 0)
   TDESC = 'Task ' + STR(COUNT, 2, 0)
   HOURS = COUNT
   SAVE TASKS NOCNF
ENDW
RET

START:
HOURSOPEN = .T.
H = FNUM('STAFF')
T = FNUM('TASKS')
NAVIGATOR navStaff FNUM H KEY EMPKEY
FIND F SRCH EMPKEY
WLISTF grdTasks SETUP FNUM T KEY TASKKEY
REFRESHFORM
RET

tmrTick.Call:
TICKS = TICKS + 1
SET_OBJECT lblTicks PROPERTY Caption VALUE 'Ticks ' + STR(TICKS, 3, 0)
RET

colHours.Pre:
RET HOURSOPEN

btnSave.Click:
SAVE STAFF NOCNF NOCLR
IF FLERR() <> 0 DO
   MSG 'Not saved.' WINDOWS 'E' CAPTION 'Staff'
   RET
ENDIF
MSG 'Saved ' + TRIM(ENAME) + '.' WINDOWS 'I' CAPTION 'Staff'
RET

btnLook.Click:
SET_OBJECT lblName PROPERTY Caption VALUE 'Full name'
SET_OBJECT edDept PROPERTY Text VALUE 'Changed'
SET_OBJECT edName PROPERTY Color VALUE 65535
SET_OBJECT btnSave PROPERTY Enabled VALUE .F.
SET_OBJECT edDept PROPERTY Visible VALUE .F.
RET

btnBack.Click:
SET_OBJECT btnSave PROPERTY Enabled VALUE .T.
SET_OBJECT edDept PROPERTY Visible VALUE .T.
SET_FOCUS edName
RET

btnRead.Click:
TYPED = GET_OBJ_PROP('edName', 'Text')
SET_OBJECT lblStatus PROPERTY Caption VALUE 'Typed: ' + TRIM(TYPED)
RET

btnAsk.Click:
ASK 'Really go on?' CAPTION 'Question' DFLT .F.
IF ASK() DO
   SET_OBJECT lblStatus PROPERTY Caption VALUE 'Yes'
ELSE
   SET_OBJECT lblStatus PROPERTY Caption VALUE 'No'
ENDIF
RET

btnMenu.Click:
WMENU popMain AT 20,50
RET

mnuHello.Click:
SET_OBJECT lblStatus PROPERTY Caption VALUE 'Hello from the menu'
RET

btnDetail.Click:
LOAD_FORM 'DETAIL'
SET_OBJECT edShown PROPERTY Text VALUE TRIM(ENAME)
RET

btnDone.Click:
RELEASE_FORM frmDetail
RET

btnClose.Click:
CLOSE TASKS
CLOSE STAFF
QUIT
RET
)";

const char kForm[] = R"(object frmStaff: TQELForm
  Left = 40
  Top = 40
  Width = 560
  Height = 400
  Caption = 'Staff'
  OpenFiles = 'OPENF'
  object lblNo: TLabel
    Left = 16
    Top = 20
    Caption = 'Number'
  end
  object edNo: TQELENTER
    Left = 110
    Top = 16
    Width = 60
    Height = 21
    FieldName = 'EMPNO'
    TabOrder = 0
  end
  object lblName: TLabel
    Left = 16
    Top = 50
    Caption = 'Name'
  end
  object edName: TQELENTER
    Left = 110
    Top = 46
    Width = 180
    Height = 21
    FieldName = 'ENAME'
    TabOrder = 1
  end
  object lblDept: TLabel
    Left = 16
    Top = 80
    Caption = 'Department'
  end
  object edDept: TQELENTER
    Left = 110
    Top = 76
    Width = 120
    Height = 21
    FieldName = 'DEPT'
    TabOrder = 2
  end
  object navStaff: TQELNavigator
    Left = 320
    Top = 16
    Width = 200
    Height = 25
  end
  object grdTasks: TQELDataGrid
    Left = 16
    Top = 110
    Width = 520
    Height = 150
    TabOrder = 3
    ColCount = 3
    Options = [goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine, goEditing]
    Columns = <
      item
        Name = 'colNo'
        FieldName = 'TASKNO'
        Header = 'Task'
        Width = 80
      end
      item
        Name = 'colDesc'
        FieldName = 'TDESC'
        Header = 'What'
        Width = 260
      end
      item
        Name = 'colHours'
        FieldName = 'HOURS'
        Header = 'Hours'
        Width = 80
      end>
  end
  object btnSave: TButton
    Left = 16
    Top = 270
    Width = 75
    Height = 25
    Caption = 'Save'
    TabOrder = 4
  end
  object btnLook: TButton
    Left = 100
    Top = 270
    Width = 75
    Height = 25
    Caption = 'Look'
    TabOrder = 5
  end
  object btnBack: TButton
    Left = 184
    Top = 270
    Width = 75
    Height = 25
    Caption = 'Back'
    TabOrder = 6
  end
  object btnRead: TButton
    Left = 268
    Top = 270
    Width = 75
    Height = 25
    Caption = 'Read'
    TabOrder = 7
  end
  object btnAsk: TButton
    Left = 352
    Top = 270
    Width = 75
    Height = 25
    Caption = 'Ask'
    TabOrder = 8
  end
  object btnMenu: TButton
    Left = 436
    Top = 270
    Width = 75
    Height = 25
    Caption = 'Menu'
    TabOrder = 9
  end
  object btnDetail: TButton
    Left = 16
    Top = 310
    Width = 75
    Height = 25
    Caption = 'Detail'
    TabOrder = 10
  end
  object btnClose: TButton
    Left = 436
    Top = 310
    Width = 75
    Height = 25
    Caption = 'Close'
    TabOrder = 11
  end
  object lblStatus: TLabel
    Left = 110
    Top = 316
    Caption = 'Ready'
  end
  object lblTicks: TLabel
    Left = 16
    Top = 350
    Caption = 'Ticks'
  end
  object tmrTick: TRtnTimer
    SecondsBtwnCalls = 1
  end
  object popMain: TPopupMenu
    object mnuHello: TMenuItem
      Caption = 'Hello'
    end
  end
end
)";

const char kDetailForm[] = R"(object frmDetail: TQELForm
  Left = 120
  Top = 120
  Width = 300
  Height = 150
  Caption = 'Detail'
  object edShown: TQELENTER
    Left = 20
    Top = 20
    Width = 200
    Height = 21
  end
  object btnDone: TButton
    Left = 20
    Top = 60
    Width = 80
    Height = 25
    Caption = 'Done'
  end
end
)";

class OwnFormProgram : public RuntimeFolderTest {
protected:
    void SetUp() override
    {
        RuntimeFolderTest::SetUp();
        ASSERT_TRUE(EnsureCipherKeyFile(folder_ / "keys"));
        UseDictionary(kDictionary, "STAFF.RWN");
    }
    // Compiles the program (with `from` replaced by `to` when given) and runs it with the
    // keys; false when either failed.
    bool Run(const std::string& keys, const std::string& from = "", const std::string& to = "")
    {
        std::string program = kProgram;
        if (!from.empty()) program.replace(program.find(from), from.size(), to);
        WriteText(data_ / "STAFF.QEL", program);
        WriteText(data_ / "STAFF.DFM", kForm);
        WriteText(data_ / "DETAIL.DFM", kDetailForm);
        Compile("STAFF.QEL", "STAFF.RWN", "STAFF.DFM");
        if (HasFatalFailure()) return false;
        RunWithKeys(keys);
        return !HasFatalFailure();
    }
    // A table's records: the first field's value to the second's, blanks trimmed.
    std::map<std::string, std::string> Held(const std::string& table, const char* key,
                                            const char* value) const
    {
        std::map<std::string, std::string> out;
        const Code4 c = code4initP();
        const Data4 d = d4open(c, (data_ / table).string());
        for (int rc = d != 0 ? d4top(d) : -1; rc == 0 && d4eof(d) == 0; rc = d4skip(d, 1)) {
            std::string text = f4str(d4field(d, value));
            text.erase(text.find_last_not_of(' ') + 1);
            out[f4str(d4field(d, key))] = text;
        }
        code4initUndo(c);
        return out;
    }
    std::string Hours(const std::string& number) const
    {
        return Held("TASKS.DBF", "TASKNO", "HOURS")[number];
    }
    std::string Task(const std::string& number) const
    {
        return Held("TASKS.DBF", "TASKNO", "TDESC")[number];
    }
    void Keep(std::initializer_list<const char*> pictures)
    {
        for (const char* picture : pictures) KeepPicture(picture);
    }
};

// Tab goes from field to field in the tab order and Enter on to the next; the buttons'
// labels change what the form shows and read what was typed; the question's default is No;
// the pop-up menu's item runs its label; the second form shows the name typed and goes
// again; Save keeps what was typed and says so; Close ends the run.
TEST_F(OwnFormProgram, FieldsButtonsBoxesMenuAndSecondFormDoWhatAPersonExpects)
{
    if (!Run("snap opened\n"
             "key TAB\n"
             "type Zed\n"
             "key ENTER\n"
             "type Stores\n"
             "click btnRead\n"
             "snap read\n"
             "click btnLook\n"
             "snap look\n"
             "click btnBack\n"
             "type Eve\n"
             "snap back\n"
             "click btnAsk\n"
             "snap ask\n"
             "key ENTER\n"
             "snap answered\n"
             "click btnMenu\n"
             "snap menu\n"
             "click mnuHello\n"
             "snap picked\n"
             "click btnDetail\n"
             "snap detail\n"
             "click btnDone\n"
             "snap closed\n"
             "click btnSave\n"
             "snap saved\n"
             "key ENTER\n"
             "click btnClose\n"))
        return;
    EXPECT_TRUE(Shows("opened", "edNo edit \"E001\"\nlblName text \"Name\"\nedName edit \"Ada\""));
    EXPECT_TRUE(Shows("opened", "grdTasks grid \"Task|What|Hours/T101|Task  1|1.0/"));
    EXPECT_TRUE(Shows("read", "edName edit \"Zed\"\nlblDept text \"Department\"\n"
                              "edDept edit \"Stores\""));
    EXPECT_TRUE(Shows("read", "lblStatus text \"Typed: Zed\""));
    EXPECT_TRUE(Shows("look", "lblName text \"Full name\""));
    EXPECT_TRUE(Shows("look", "btnSave button \"Save\" disabled"));
    EXPECT_EQ(Snapshot("look").find("edDept"), std::string::npos) << Snapshot("look");
    EXPECT_TRUE(Shows("back", "edName edit \"Eve\""));
    EXPECT_TRUE(Shows("back", "edDept edit \"Changed\""));
    EXPECT_TRUE(Shows("back", "btnSave button \"Save\"\n"));
    EXPECT_TRUE(Shows("ask-dialog", "dialog \"Question\"\ntext \"Really go on?\""));
    EXPECT_TRUE(Shows("answered", "lblStatus text \"No\""));
    EXPECT_EQ(ReadAll(data_ / "menu-menu.txt"), "mnuHello \"Hello\"\n");
    EXPECT_TRUE(Shows("picked", "lblStatus text \"Hello from the menu\""));
    EXPECT_TRUE(Shows("detail", "window \"Detail\"\nedShown edit \"Eve\""));
    EXPECT_TRUE(Shows("closed", "window \"Staff\""));
    EXPECT_TRUE(Shows("saved-dialog", "text \"Saved Eve.\""));
    Keep({"opened", "look", "back", "ask-dialog", "menu-menu", "detail", "saved-dialog"});
    const std::map<std::string, std::string> names = {
        {"E001", "Eve"}, {"E002", "Bert"}, {"E003", "Cleo"}};
    EXPECT_EQ(Held("STAFF.DBF", "EMPNO", "ENAME"), names);
    EXPECT_EQ(Held("STAFF.DBF", "EMPNO", "DEPT").at("E001"), "Changed");
}

// The navigator's buttons move through the staff, the timer's label runs while the person
// waits, and a cell typed into is saved to its own task as its row is left.
TEST_F(OwnFormProgram, NavigatorTimerAndGridEditsReachTheFiles)
{
    if (!Run("click nbLast\n"
             "snap last\n"
             "click nbPrior\n"
             "snap prior\n"
             "click nbFirst\n"
             "wait 1500\n"
             "snap first\n"
             "click grdTasks 1,2\n"
             "type Ring all\n"
             "key DOWN\n"
             "snap grid\n"
             "click btnClose\n"))
        return;
    EXPECT_TRUE(Shows("last", "edNo edit \"E003\""));
    EXPECT_TRUE(Shows("prior", "edNo edit \"E002\""));
    EXPECT_TRUE(Shows("first", "edNo edit \"E001\""));
    EXPECT_EQ(Snapshot("first").find("lblTicks text \"Ticks\""), std::string::npos)
        << "the timer ran no label:\n" << Snapshot("first");
    EXPECT_EQ(GridLine(Snapshot("grid")).substr(0, 54),
              "Task|What|Hours/T101|Task  1|1.0/T102|Ring all|2.0/T10");
    Keep({"last", "first", "grid"});
    EXPECT_EQ(Task("T102"), "Ring all");
    EXPECT_EQ(Task("T101"), "Task  1");
}

// With the hours closed to typing, a click on an hours cell sends the cursor back to the last
// cell it was accepted in, after a page down the one the page down ended on. Typed into and
// left, that cell is saved to its own row's task, whichever row it lies on.
TEST_F(OwnFormProgram, ACellTheCursorIsSentBackToSavesToItsOwnRecord)
{
    if (!Run("click grdTasks 1,1\n"
             "key PGDN\n"
             "click grdTasks 2,3\n"
             "snap sent-back\n"
             "type Zap\n"
             "key DOWN\n"
             "snap sent-back-saved\n"
             "click btnClose\n",
             "HOURSOPEN = .T.", "HOURSOPEN = .F."))
        return;
    EXPECT_EQ(GridLine(Snapshot("sent-back")).substr(GridLine(Snapshot("sent-back")).size() - 4),
              "@6,1")
        << "the page down ended on the sixth row";
    const std::string shown = GridLine(Snapshot("sent-back-saved"));
    Keep({"sent-back", "sent-back-saved"});
    const std::size_t at = shown.find("|Zap|");
    ASSERT_NE(at, std::string::npos) << shown;
    const std::string task = shown.substr(at - 4, 4);
    EXPECT_EQ(Task(task), "Zap") << shown;
    EXPECT_EQ(Held("TASKS.DBF", "TASKNO", "TDESC").size(), 12u);
    for (const auto& [number, what] : Held("TASKS.DBF", "TASKNO", "TDESC"))
        if (number != task) {
            EXPECT_NE(what, "Zap") << number << " took the typing of " << task;
        }
}

// The cursor sent back into the very cell it came from is still the cell being typed in:
// what is typed there is saved as the row is left.
TEST_F(OwnFormProgram, TypingInTheCellARefusedClickLeftTheCursorInIsSaved)
{
    if (!Run("click grdTasks 1,1\n"
             "click grdTasks 2,2\n"
             "snap refused\n"
             "type Zup\n"
             "key DOWN\n"
             "snap refused-saved\n"
             "click btnClose\n",
             "HOURSOPEN = .T.", "HOURSOPEN = .F."))
        return;
    EXPECT_EQ(GridLine(Snapshot("refused")).substr(GridLine(Snapshot("refused")).size() - 4),
              "@1,1");
    Keep({"refused", "refused-saved"});
    EXPECT_EQ(Task("T101"), "Zup") << GridLine(Snapshot("refused-saved"));
}

// An hours cell given a number wider than its field (N 5 1) or no number at all keeps the
// person in it, with a word and what was typed, until a number the field holds is typed:
// nothing the field cannot hold is stored as something else.
TEST_F(OwnFormProgram, AnHoursCellRefusesWhatItsFieldCannotHold)
{
    if (!Run("click grdTasks 2,4\n"
             "type -12345678\n"
             "key UP\n"
             "snap too-wide\n"
             "key ENTER\n"
             "snap too-wide-kept\n"
             "type 12.5\n"
             "key UP\n"
             "click grdTasks 2,5\n"
             "type abc\n"
             "key UP\n"
             "snap no-number\n"
             "key ENTER\n"
             "type 7\n"
             "key UP\n"
             "snap left\n"
             "click btnClose\n"))
        return;
    EXPECT_TRUE(Shows("too-wide-dialog", "text \"'-12345678' does not fit in HOURS\""));
    EXPECT_TRUE(Shows("no-number-dialog", "text \"'abc' is not a valid number\""));
    const std::string kept = GridLine(Snapshot("too-wide-kept"));
    EXPECT_NE(kept.find("|Task  4|-12345678/"), std::string::npos) << kept;
    EXPECT_EQ(kept.substr(kept.size() - 4), "@4,2") << kept;
    const std::string left = GridLine(Snapshot("left"));
    EXPECT_NE(left.find("|Task  4|12.5/T105|Task  5|7.0/"), std::string::npos) << left;
    Keep({"too-wide-dialog", "too-wide-kept", "left"});
    EXPECT_EQ(Hours("T104"), " 12.5");
    EXPECT_EQ(Hours("T105"), "  7.0");
}

}  // namespace
}  // namespace qel
