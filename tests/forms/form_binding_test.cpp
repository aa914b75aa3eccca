// Binding a loaded form to its program, and starting a form program: fields found by name and
// the controls cut to them, labels found by component and event, traps, timers, navigators;
// then the start's order (OpenFiles, binding, START, show, refresh) and its failures.
#include <gtest/gtest.h>

#include <QTest>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "controls/base/bars.h"
#include "controls/base/buttons.h"
#include "controls/components/frame_panel.h"
#include "controls/components/label_timers.h"
#include "controls/components/tree_view.h"
#include "controls/entry/check_enter.h"
#include "controls/grid/data_grid_control.h"
#include "controls/grid/grid_column.h"
#include "controls/entry/date_enter.h"
#include "controls/entry/qel_enter.h"
#include "controls/navigator/record_navigator.h"
#include "core/program/program_writer.h"
#include "core/program/trace.h"
#include "core/shared/runtime_services.h"
#include "core/shared/runtime_settings.h"
#include "data/manager/assignment_hooks.h"
#include "forms/event_bridge.h"
#include "forms/form_binding.h"
#include "forms/form_classes.h"
#include "forms/form_loader.h"
#include "forms/form_programs.h"
#include "forms/form_refresh.h"
#include "forms/form_services.h"
#include "forms/start_form_program.h"
#include "platform/component_messages.h"
#include "platform/message_queue.h"
#include "tests/compiler/compile_fixture.h"
#include "tests/forms/test_app.h"
#include "tests/support/fake_control_services.h"
#include "tests/support/fake_program_services.h"

namespace qel::forms {
namespace {

// Form text serves both as input to the loader and as the stored stream of a form. Both take
// bytes, so the characters are copied over one by one with nothing added, not even a closing zero.
std::vector<uint8_t> Bytes(const std::string& text)
{
    return {text.begin(), text.end()};
}

// Joins a compiled program with the form layer. A test compiles lines into program(), loads a form
// from text with Load, binds the two and then reads the controls back through Find. The services
// and hooks are members, so a fresh set exists for each test while the shared Services() points at
// them.
class FormBinding : public test::CompileFixture, public WithApp {
protected:
    // The base fixture comes first, and the form layer is then laid over what it set up. The old
    // assignment hooks must be read before they are replaced, because TearDown puts back exactly
    // that pointer.
    void SetUp() override
    {
        test::CompileFixture::SetUp();
        RegisterFormClasses();
        InstallFormCommands(CommandTable());
        InstallQuitAfterEvent();
        Services().forms = &designed_;
        previousHooks_ = Services().assignmentHooks;
        Services().assignmentHooks = &hooks_;
    }
    // hooks_ dies with this fixture, so the shared pointer to it is replaced before the base
    // fixture takes down the rest. The file-manager flag is cleared here too, since the derived
    // fixture sets it and it lives in settings shared between tests.
    void TearDown() override
    {
        Settings().fileMgrInUse = false;
        Services().assignmentHooks = previousHooks_;
        test::CompileFixture::TearDown();
    }
    // The caller passes just the child objects, each indented and closed by its own end; the
    // surrounding frmTest object is added here. A failed load is recorded without stopping the
    // test, and the form is handed over to the caller in either case.
    std::unique_ptr<TQELForm> Load(const std::string& objects)
    {
        auto form = std::make_unique<TQELForm>();
        const std::string text = "object frmTest: TQELForm\n" + objects + "end\n";
        EXPECT_TRUE(LoadFormBytes(Bytes(text), "TEST.DFM", *form));
        return form;
    }
    // Looks the component up by name and casts it to the class the test expects. One check
    // therefore covers both a name that is absent and a component that was created as another
    // class.
    template <class T>
    T& Find(TQELForm& form, const char* name)
    {
        auto* c = dynamic_cast<T*>(form.FindComponent(QString::fromLatin1(name)));
        EXPECT_NE(c, nullptr) << name;
        return *c;
    }

    test::FakeProgramServices services_;
    test::FakeScreenServices screen_;
    DesignedFormServices designed_;
    files::DataAssignmentHooks hooks_;
    AssignmentHooks* previousHooks_ = nullptr;
};

// TEN holds 10 characters. A designed MaxLength of 30 is cut to 10, a designed 5 is already short
// enough and stays, and a control without one takes the field's 10. The names ten, TEN and Ten
// reach the same field. NONE in either case, and the undefined Nope, leave the control unbound
// with its designed length untouched.
TEST_F(FormBinding, FieldsAreFoundByNameAndCutTheControlsToThem)
{
    ASSERT_TRUE(Compile({"DEFINE TEN TYPE A SIZE 10", "DEFINE D8 TYPE D SIZE 8",
                         "DEFINE D10 TYPE D SIZE 10", "QUIT"}));
    auto form = Load(
        "  object edLong: TQELENTER\n    FieldName = 'ten'\n    MaxLength = 30\n  end\n"
        "  object edShort: TQELENTER\n    FieldName = 'TEN'\n    MaxLength = 5\n  end\n"
        "  object edOpen: TQELENTER\n    FieldName = 'Ten'\n  end\n"
        "  object edNone1: TQELENTER\n    FieldName = 'none'\n    MaxLength = 30\n  end\n"
        "  object edNone2: TQELENTER\n    FieldName = 'NONE'\n  end\n"
        "  object edNope: TQELENTER\n    FieldName = 'Nope'\n  end\n"
        "  object edEmpty: TQELENTER\n  end\n"
        "  object dt8: TQELDateEdit\n    FieldName = 'D8'\n  end\n"
        "  object dt10: TQELDateEdit\n    FieldName = 'D10'\n  end\n");
    BindFormControls(*form);
    const struct {
        const char* name;
        bool bound;
        int maxLength;
    } edits[] = {
        {"edLong", true, 10}, {"edShort", true, 5},  {"edOpen", true, 10},
        {"edNone1", false, 30}, {"edNone2", false, 0}, {"edNope", false, 0},
        {"edEmpty", false, 0},
    };
    for (const auto& e : edits) {
        auto& edit = Find<ui::TQELENTER>(*form, e.name);
        // A link type of 0 is how an unbound control is told from a bound one, so the flag in the
        // table is compared with that and not with the field name.
        EXPECT_EQ(edit.FieldLink.type != 0, e.bound) << e.name;
        EXPECT_EQ(edit.MaxLength(), e.maxLength) << e.name;
        // A control that names a field takes entry and exit, bound or not.
        EXPECT_EQ(static_cast<bool>(edit.OnEnter), std::string(e.name) != "edEmpty") << e.name;
    }
    // The year digits follow the size of the field, not a property in the form text: size 8 gives
    // two digits and size 10 gives four.
    EXPECT_EQ(Find<ui::TQELDateEdit>(*form, "dt8").GetYearDigits(), ui::YearDigits::dyTwo);
    EXPECT_EQ(Find<ui::TQELDateEdit>(*form, "dt10").GetYearDigits(), ui::YearDigits::dyFour);
}

// A label belongs to a control when it reads component name, dot, event name, with case ignored:
// EDNAME.PRE and edName.Post both reach edName. An event without a label gives location -1, as
// Change does here, and a timer without a Call label gets no OnTimer handler at all.
TEST_F(FormBinding, LabelsAreFoundByComponentAndEvent)
{
    ASSERT_TRUE(Compile({"DEFINE TEN TYPE A SIZE 10", "QUIT", "EDNAME.PRE:", "RET",
                         "edName.Post:", "RET", "btnSave.Click:", "RET", "tmrTick.Call:", "RET"}));
    auto form = Load(
        "  object edName: TQELENTER\n    FieldName = 'TEN'\n  end\n"
        "  object btnSave: TButton\n  end\n"
        "  object tmrTick: TRtnTimer\n  end\n"
        "  object tmrIdle: TRtnTimer\n  end\n"
        "  object navCust: TQELNavigator\n    StdKeyTraps = True\n    ShowHint = True\n"
        "    Hints.Strings = (\n      'First'\n      'Prior'\n      'Next'\n      'Last'\n"
        "      'Insert'\n      'Delete'\n      'Edit'\n      'Post'\n      'Cancel'\n"
        "      'Refresh')\n  end\n");
    // Key preview is switched off before binding, so finding it on at the end proves that binding
    // switched it on.
    form->SetKeyPreview(false);
    BindFormControls(*form);
    auto& edit = Find<ui::TQELENTER>(*form, "edName");
    EXPECT_EQ(edit.PrePrgLoc(), program().FindLabel("EDNAME.PRE"));
    EXPECT_EQ(edit.PostPrgLoc(), program().FindLabel("EDNAME.POST"));
    // FindLabel also gives a negative location for a missing label, so the equality above would
    // hold even if neither side had found anything. This check rules that out.
    EXPECT_GE(edit.PostPrgLoc(), 0);
    EXPECT_EQ(edit.ChangePrgLoc(), -1);
    EXPECT_TRUE(static_cast<bool>(Find<ui::TButton>(*form, "btnSave").OnClick));
    auto& tick = Find<ui::TRtnTimer>(*form, "tmrTick");
    EXPECT_EQ(tick.CallPrgLoc(), program().FindLabel("TMRTICK.CALL"));
    EXPECT_TRUE(static_cast<bool>(tick.OnTimer));
    EXPECT_FALSE(static_cast<bool>(Find<ui::TRtnTimer>(*form, "tmrIdle").OnTimer));
    // The ten strings keep their order, and binding appends the key to those buttons that have
    // one: First becomes First (F5) and Cancel becomes Cancel (F3), while Insert and Refresh stay
    // as designed.
    const QStringList hints = Find<ui::TQELNavigator>(*form, "navCust").Hints();
    ASSERT_EQ(hints.size(), 10);
    EXPECT_EQ(hints[0], "First (F5)");
    EXPECT_EQ(hints[4], "Insert");
    EXPECT_EQ(hints[8], "Cancel (F3)");
    EXPECT_EQ(hints[9], "Refresh");
    EXPECT_TRUE(form->KeyPreview());
}

// Binding drops the designed 20 rows to 2. Labels are looked up on two levels: grdLines.Pre and
// grdLines.Save belong to the grid, colQty.Pre and colQty.Header to the column of that name. An
// event with no label, such as the grid's Delete, reads -1.
TEST_F(FormBinding, AGridIsCutToTwoRowsAndItsColumnsFindTheirLabels)
{
    ASSERT_TRUE(Compile({"QUIT", "GRDLINES.PRE:", "RET", "grdLines.Save:", "RET", "colQty.Pre:",
                         "RET", "colQty.Header:", "RET", "MYPOST:", "RET", "SAVEIT:", "RET"}));
    auto form = Load(
        "  object grdLines: TQELDataGrid\n    ColCount = 3\n    RowCount = 20\n    Columns = <\n"
        "      item\n        Name = 'colQty'\n        KeyTraps = 'F2|SAVEIT'\n      end\n"
        "      item\n        Name = 'colPrice'\n      end>\n  end\n");
    auto& grid = Find<ui::DataGridControl>(*form, "grdLines");
    ui::TQELDGItem* price = grid.Columns.GetItem(1);
    ASSERT_NE(price, nullptr);
    // This column has no colPrice.Post label, so its Post location can come from PostLabel alone.
    // The lower case and the trailing blanks check that the text is trimmed and matched without
    // regard to case before MYPOST is looked up.
    price->Edit().PostLabel = QStringLiteral("mypost  ");
    BindFormControls(*form);
    EXPECT_EQ(grid.RowCount(), 2);
    EXPECT_EQ(grid.PrePrgLoc(), program().FindLabel("GRDLINES.PRE"));
    EXPECT_EQ(grid.SaveLabel, program().FindLabel("GRDLINES.SAVE"));
    EXPECT_EQ(grid.DeleteLabel, -1);
    ui::TQELDGItem* qty = grid.Columns.GetItem(0);
    EXPECT_EQ(qty->PrePrgLoc, program().FindLabel("COLQTY.PRE"));
    EXPECT_EQ(qty->HeaderClickLoc, program().FindLabel("COLQTY.HEADER"));
    EXPECT_EQ(qty->PostPrgLoc, -1);
    // The column's KeyTraps text pairs a key with a label, F2 with SAVEIT, and that one pair is
    // enough to set the flag.
    EXPECT_TRUE(qty->HasTraps);
    EXPECT_EQ(price->PostPrgLoc, program().FindLabel("MYPOST"));
    EXPECT_EQ(price->PrePrgLoc, -1);
}

// The OnStart name is returned as text, trimmed and in upper case, so "begin " gives BEGIN even
// though the program has no such label. OnClose is resolved to a location at once. Linking again
// after OnClose was emptied must reset that location to -1, or the form would go on using the
// label it had before.
TEST_F(FormBinding, InitFormLinkGivesTheOnStartNameAndTheCloseLocation)
{
    ASSERT_TRUE(Compile({"QUIT", "BYE:", "RET"}));
    TQELForm form;
    form.SetOnStart(QStringLiteral("begin "));
    form.SetOnClose(QStringLiteral("bye"));
    EXPECT_EQ(InitFormLink(form, true), "BEGIN");
    EXPECT_EQ(form.Program(), &program());
    EXPECT_EQ(form.CloseLocation(), program().FindLabel("BYE"));
    form.SetOnClose({});
    InitFormLink(form, false);
    EXPECT_EQ(form.CloseLocation(), -1);
}

// A form program kept in the file-manager table with its main form, started from nothing.
class FormProgramStart : public FormBinding {
protected:
    // With the flag set, StartFormProgram looks for programs and forms in the fake service's
    // streams, which Store fills. The flag goes up after the base SetUp, and the base TearDown
    // takes it down again.
    void SetUp() override
    {
        FormBinding::SetUp();
        Settings().fileMgrInUse = true;
    }
    // Started programs are ended while the services and hooks they were started with are still
    // installed; the base TearDown removes those right afterwards.
    void TearDown() override
    {
        EndAllFormPrograms();
        FormBinding::TearDown();
    }
    // The compiled lines as X.RWN, its main form `formName` holding `form` (none when empty).
    void Store(std::initializer_list<std::string_view> lines, const std::string& formName,
               const std::string& form)
    {
        ASSERT_TRUE(Compile(lines));
        // The header does not hold the name itself but the index of a constant, so the name is
        // first added to the program's constants. With an empty name the header stays as the
        // compiler left it, which is the case of a program without a form.
        if (!formName.empty())
            program().header.mainFormName =
                static_cast<uint32_t>(program().AddConst(EncodeConst(AlphaConst(formName))));
        // The image is taken after the header was changed; saved any earlier, the stored program
        // would not know its main form.
        const std::optional<std::vector<uint8_t>> image = SaveProgramImage(program());
        ASSERT_TRUE(image);
        services_.streams["X.RWN"] = {*image, "RUN"};
        // The form is stored under its own name beside the program. Passing a form name but no
        // form text gives a program that names a form nobody can find, which the test of the
        // failed start uses.
        if (!form.empty()) services_.streams[formName] = {Bytes(form), "DFM"};
    }
    // The program keeps its current form as an id, not a pointer, and Find turns the id back into
    // a form. The result is null without a current program as well as without a form, so tests
    // check it before use.
    TQELForm* CurrentForm()
    {
        TPrgData* p = CurrentProgram();
        return p != nullptr ? TQELForm::Find(p->screen.currentForm) : nullptr;
    }
    // Reads a field of the current program, which must exist. An unknown name gives "?" so that a
    // misspelt field fails a comparison in plain sight. The text is trimmed so that an alpha field
    // can be compared without its padding, and a number comes back as its digits, for instance
    // "0".
    std::string FieldText(const char* name)
    {
        TPrgData* p = CurrentProgram();
        GridFieldRecord found;
        if (LookupField(*p, name, found) < 0) return "?";
        const std::string text = ValueText(*p, {found.type, static_cast<uint32_t>(found.fieldRef)});
        return QString::fromLatin1(text.c_str()).trimmed().toStdString();
    }
};

// The form names its OpenFiles label but gives no OnStart. Programs started with it still run
// their START label, so START serves as the name when the form gives none.
const char kStartForm[] =
    "object frmMain: TQELForm\n"
    "  Caption = 'Main'\n"
    "  OpenFiles = 'openf'\n"
    "  object edTen: TQELENTER\n    FieldName = 'TEN'\n  end\n"
    "end\n";

// The letters in STEPS record the order. OPENF assigns 'O' and START appends 'S', so the right
// order gives "OS". Were START to run first, OPENF would overwrite its letter and leave just "O".
TEST_F(FormProgramStart, OpenFilesBindingStartShowAndRefreshComeInOrder)
{
    Store({"DEFINE TEN TYPE A SIZE 10", "DEFINE STEPS TYPE A SIZE 10", "QUIT", "OPENF:",
           "STEPS = 'O'", "RET", "START:", "STEPS = TRIM(STEPS) + 'S'", "TEN = 'started'",
           "RET"},
          "MAINF.DFM", kStartForm);
    // Store leaves the program it compiled current. Clearing that makes this a start with no
    // calling program.
    SetCurrentProgram(nullptr);
    // The name is given here with another extension and in other tests with none; in both cases
    // the program stored as X.RWN is the one that starts.
    StartFormProgram("X.RUN");
    TPrgData* started = CurrentProgram();
    ASSERT_NE(started, nullptr);
    EXPECT_EQ(started->fileName, "X.RWN");
    EXPECT_EQ(FieldText("STEPS"), "OS");
    TQELForm* form = CurrentForm();
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->Program(), started);
    // The refresh after START shows what START put into the field.
    EXPECT_EQ(Find<ui::TQELENTER>(*form, "edTen").Text().trimmed(), "started");
}

// Follows a value from the control into the field and on into the program: SetText stores "typed"
// in TEN, and the click label then copies TEN into SEEN. The form gives OpenFiles, but the program
// has no START label, and the start works without it.
TEST_F(FormProgramStart, WhatIsTypedIsStoredAndTheClickLabelSeesIt)
{
    Store({"DEFINE TEN TYPE A SIZE 10", "DEFINE SEEN TYPE A SIZE 10", "QUIT", "OPENF:", "RET",
           "btnOk.Click:", "SEEN = TEN", "RET"},
          "MAINF.DFM",
          "object frmMain: TQELForm\n  OpenFiles = 'openf'\n"
          "  object edTen: TQELENTER\n    FieldName = 'TEN'\n  end\n"
          "  object btnOk: TButton\n  end\nend\n");
    SetCurrentProgram(nullptr);
    StartFormProgram("X");
    TQELForm* form = CurrentForm();
    ASSERT_NE(form, nullptr);
    auto& edit = Find<ui::TQELENTER>(*form, "edTen");
    edit.SetText(QStringLiteral("typed"));
    // The field is read with no focus change and no dispatch in between, so the value must be
    // stored as the text changes and not when the control is left.
    EXPECT_EQ(FieldText("TEN"), "typed");
    Find<ui::TButton>(*form, "btnOk").Click();
    PostedMessages().dispatch();
    EXPECT_EQ(FieldText("SEEN"), "typed");
}

// START sets FLAG to 'T', and the refresh that follows checks the box. That is the program's
// change and not the user's, so CLICKS must still be 0; the real click afterwards brings it to 1.
TEST_F(FormProgramStart, ARefreshThatChecksABoxRunsNoClickLabel)
{
    Store({"DEFINE FLAG TYPE A SIZE 1", "DEFINE CLICKS TYPE I", "QUIT", "OPENF:", "RET",
           "START:", "FLAG = 'T'", "RET", "chkFlag.Click:", "CLICKS = CLICKS + 1", "RET"},
          "MAINF.DFM",
          "object frmMain: TQELForm\n  OpenFiles = 'openf'\n"
          "  object chkFlag: TQELCheckBox\n    FieldName = 'FLAG'\n  end\nend\n");
    SetCurrentProgram(nullptr);
    StartFormProgram("X");
    ASSERT_NE(CurrentForm(), nullptr);
    EXPECT_TRUE(Find<ui::TQELCheckBox>(*CurrentForm(), "chkFlag").Checked());
    // Posted messages are run before the count is read. Without this, a click posted by the
    // refresh would still be waiting and the check would pass for the wrong reason.
    PostedMessages().dispatch();
    EXPECT_EQ(FieldText("CLICKS"), "0");
    Find<ui::TQELCheckBox>(*CurrentForm(), "chkFlag").Click();
    PostedMessages().dispatch();
    EXPECT_EQ(FieldText("CLICKS"), "1");
}

// The value of RET is the label's verdict. With "bad" in the field, TEN <> 'bad' is false and the
// focus returns to edTen; with "good" it is true and the focus stays on edOther.
TEST_F(FormProgramStart, APostLabelThatRefusesKeepsTheFocusAndTheFormIsRefreshed)
{
    Store({"DEFINE TEN TYPE A SIZE 10", "DEFINE OTHER TYPE A SIZE 10", "QUIT", "OPENF:", "RET",
           "edTen.Post:", "OTHER = 'posted'", "RET TEN <> 'bad'"},
          "MAINF.DFM",
          "object frmMain: TQELForm\n  OpenFiles = 'openf'\n"
          "  object edTen: TQELENTER\n    FieldName = 'TEN'\n    TabOrder = 0\n  end\n"
          "  object edOther: TQELENTER\n    Top = 30\n    FieldName = 'OTHER'\n"
          "    TabOrder = 1\n  end\nend\n");
    SetCurrentProgram(nullptr);
    StartFormProgram("X");
    TQELForm* form = CurrentForm();
    ASSERT_NE(form, nullptr);
    // Qt gives keyboard focus to a widget just in the active window, so the test waits for the
    // activation before it moves the focus about.
    form->widget().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form->widget()));
    auto& ten = Find<ui::TQELENTER>(*form, "edTen");
    auto& other = Find<ui::TQELENTER>(*form, "edOther");
    for (const char* typed : {"bad", "good"}) {
        ten.setFocus();
        QCoreApplication::processEvents();
        PostedMessages().dispatch();
        ten.SetText(QString::fromLatin1(typed));
        // Moving the focus sets off the Post label. Both queues are then emptied, Qt's events and
        // the posted messages, so that a refusal has had the chance to bring the focus back before
        // it is checked.
        other.setFocus();
        QCoreApplication::processEvents();
        PostedMessages().dispatch();
        const bool refused = std::string(typed) == "bad";
        EXPECT_EQ(ten.hasFocus(), refused) << typed;
        // The refresh after the Post label shows what the label stored, refused or not.
        EXPECT_EQ(other.Text().trimmed(), "posted") << typed;
    }
}

// ASKED counts the runs of MAYCLOSE. The first query makes it 1, and 1 > 1 refuses; the second
// makes it 2 and agrees. The third is granted without running the label, which is why ASKED stays
// at 2.
TEST_F(FormProgramStart, OnCloseOfASecondFormRefusesUntilItAgreesOnce)
{
    Store({"DEFINE ASKED TYPE I", "QUIT", "OPENF:", "RET", "MAYCLOSE:", "ASKED = ASKED + 1",
           "RET ASKED > 1"},
          "MAINF.DFM", kStartForm);
    SetCurrentProgram(nullptr);
    StartFormProgram("X");
    ASSERT_NE(CurrentForm(), nullptr);
    TQELForm second;
    second.SetOnClose(QStringLiteral("MAYCLOSE"));
    // Linking resolves the OnClose text to a location in the running program. The form needs this
    // before its close can be asked about.
    InitFormLink(second, false);
    EXPECT_FALSE(bridge::FormCloseQuery(second));
    EXPECT_TRUE(bridge::FormCloseQuery(second));
    EXPECT_TRUE(bridge::FormCloseQuery(second));
    EXPECT_EQ(FieldText("ASKED"), "2");
    // The main form's close asks its program to end instead.
    EXPECT_FALSE(bridge::FormCloseQuery(*CurrentForm()));
    EXPECT_TRUE(CurrentProgram()->run.endRequested);
}

// The second form names SECOND as its OnStart and has no OpenFiles. OPENF therefore ran once, for
// the main form, and SECOND adds the other letter: "OS". A second run of OPENF would show as an
// extra 'O'. While the new form is current the main form is disabled, although the new one is not
// shown.
TEST_F(FormProgramStart, AFormTheProgramOpensRunsItsLabelsButStaysHidden)
{
    Store({"DEFINE TEN TYPE A SIZE 10", "DEFINE STEPS TYPE A SIZE 10", "QUIT", "OPENF:",
           "STEPS = TRIM(STEPS) + 'O'", "RET", "SECOND:", "STEPS = TRIM(STEPS) + 'S'",
           "TEN = 'second'", "RET"},
          "MAINF.DFM", kStartForm);
    services_.streams["SECOND.DFM"] = {
        Bytes("object frmSecond: TQELForm\n  OnStart = 'second'\n"
              "  object edTen: TQELENTER\n    FieldName = 'TEN'\n  end\nend\n"),
        "DFM"};
    SetCurrentProgram(nullptr);
    StartFormProgram("X");
    TQELForm* main = CurrentForm();
    ASSERT_NE(main, nullptr);
    auto second = std::make_unique<TQELForm>();
    // The extension given does not matter, since SECOND.XYZ finds the stream stored as SECOND.DFM.
    // The string is also a result: it comes back holding the name of the loaded form, or empty
    // when nothing was loaded.
    std::string name = "SECOND.XYZ";
    LoadFormInto(*second, name, true);
    EXPECT_EQ(name, "frmSecond");
    EXPECT_EQ(CurrentForm(), second.get());
    EXPECT_FALSE(second->isVisible());
    EXPECT_FALSE(main->widget().isEnabled());
    EXPECT_EQ(FieldText("STEPS"), "OS");
    EXPECT_EQ(Find<ui::TQELENTER>(*second, "edTen").Text().trimmed(), "second");
    // The same form again into it is no load: nothing runs.
    name = "SECOND";
    LoadFormInto(*second, name, false);
    EXPECT_EQ(name, "");
    EXPECT_EQ(FieldText("STEPS"), "OS");
    // The program disposes of the form by its id, so the smart pointer has to give it up first;
    // otherwise the form would have two owners deleting it.
    CurrentProgram()->ReleaseForm(second.release()->Id());
}

// A default in quotes is a literal and a default without them is a field name: 'abc' shows abc,
// while CITY shows the field's value, OSLO. The tripled quotes are the form text's way of writing
// a string that itself contains quotes. A control that already has text keeps it.
TEST_F(FormProgramStart, AnEmptyControlTakesItsDefaultWhenEntered)
{
    Store({"DEFINE TEN TYPE A SIZE 10", "DEFINE D10 TYPE D SIZE 10", "DEFINE CITY TYPE A SIZE 10",
           "QUIT", "OPENF:", "RET", "START:", "CITY = 'OSLO'", "RET"},
          "MAINF.DFM",
          "object frmMain: TQELForm\n  OpenFiles = 'openf'\n"
          "  object edQuoted: TQELENTER\n    FieldName = 'TEN'\n    DfltValue = '''abc'''\n  end\n"
          "  object edField: TQELENTER\n    FieldName = 'NONE'\n    DfltValue = 'CITY'\n  end\n"
          "  object edFull: TQELENTER\n    FieldName = 'NONE'\n    DfltValue = '''abc'''\n"
          "    Text = 'kept'\n  end\n"
          "  object dtToday: TQELDateEdit\n    FieldName = 'D10'\n    DefaultToday = True\n  end\n"
          "end\n");
    SetCurrentProgram(nullptr);
    StartFormProgram("X");
    TQELForm* form = CurrentForm();
    ASSERT_NE(form, nullptr);
    const struct {
        const char* name;
        const char* shows;
    } cases[] = {{"edQuoted", "abc"}, {"edField", "OSLO"}, {"edFull", "kept"}};
    for (const auto& c : cases) {
        auto& edit = Find<ui::TQELENTER>(*form, c.name);
        // The entry handler is called directly, so the window need not be active. Besides filling
        // in the default, it records the control as the program's current field control.
        bridge::FldEnter(&edit);
        EXPECT_EQ(edit.Text().trimmed(), c.shows) << c.name;
        EXPECT_EQ(CurrentProgram()->screen.currentFieldControl, MessageTargetOf(&edit.object()));
    }
    auto& date = Find<ui::TQELDateEdit>(*form, "dtToday");
    bridge::FldEnter(&date);
    EXPECT_EQ(date.Date(), QDate::currentDate());
}

// The change to 3 runs the label, which itself moves the bar to 7. That inner change must not
// start the label again, or CHANGES would pass 1 and could go on climbing. The inner position
// still takes effect, and Tag reads 0 afterwards.
TEST_F(FormProgramStart, AChangeLabelThatMovesItsTrackBarDoesNotRunAgain)
{
    Store({"DEFINE CHANGES TYPE I", "QUIT", "OPENF:", "RET", "tbLevel.Change:",
           "CHANGES = CHANGES + 1", "'@tbLevel.Position' = 7", "RET"},
          "MAINF.DFM",
          "object frmMain: TQELForm\n  OpenFiles = 'openf'\n"
          "  object tbLevel: TTrackBar\n  end\n  object lbl: TLabel\n  end\nend\n");
    SetCurrentProgram(nullptr);
    StartFormProgram("X");
    ASSERT_NE(CurrentForm(), nullptr);
    auto& bar = Find<ui::TTrackBar>(*CurrentForm(), "tbLevel");
    bar.SetPosition(3);
    EXPECT_EQ(FieldText("CHANGES"), "1");
    EXPECT_EQ(bar.Position(), 7);
    EXPECT_EQ(bar.Tag(), 0);
}

// Both clicks write a trace line, whether or not the button has a label. The trace is closed
// before the posted messages are run, so those lines must be written at the click itself and not
// when the label runs.
TEST_F(FormProgramStart, AClickIsTracedWithWhetherItsLabelWasFound)
{
    Store({"DEFINE SEEN TYPE I", "QUIT", "OPENF:", "RET", "btnOk.Click:", "SEEN = 1", "RET"},
          "MAINF.DFM",
          "object frmMain: TQELForm\n  OpenFiles = 'openf'\n"
          "  object btnOk: TButton\n  end\n  object btnNo: TButton\n  end\nend\n");
    SetCurrentProgram(nullptr);
    StartFormProgram("X");
    ASSERT_NE(CurrentForm(), nullptr);
    // The process id in the file name keeps test processes that run side by side from writing to
    // the same trace.
    const std::string trace =
        (std::filesystem::temp_directory_path() / ("clicks-" + std::to_string(getpid()))).string();
    ASSERT_TRUE(OpenTrace(trace, false));
    Find<ui::TButton>(*CurrentForm(), "btnNo").Click();
    Find<ui::TButton>(*CurrentForm(), "btnOk").Click();
    CloseTrace();
    PostedMessages().dispatch();
    EXPECT_EQ(FieldText("SEEN"), "1");
    std::ifstream in(trace);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The text is already in memory, so the file is removed before the checks and a failing check
    // leaves nothing behind.
    std::filesystem::remove(trace);
    EXPECT_NE(text.find(" User Clicked: btnNo Label NOT Found "), std::string::npos) << text;
    EXPECT_NE(text.find(" User Clicked: btnOk Label Found "), std::string::npos) << text;
}

// X and Y are two programs started from the same image, each with its own SEEN. The click on X's
// form comes while Y is current. It must count in X, giving 1 there and 0 in Y, and leave Y
// current afterwards.
TEST_F(FormProgramStart, AClickOnTheFormOfAnotherProgramRunsInThatProgram)
{
    Store({"DEFINE SEEN TYPE I", "QUIT", "OPENF:", "RET", "btnOk.Click:", "SEEN = SEEN + 1",
           "RET"},
          "MAINF.DFM",
          "object frmMain: TQELForm\n  OpenFiles = 'openf'\n"
          "  object btnOk: TButton\n  end\nend\n");
    services_.streams["Y.RWN"] = services_.streams["X.RWN"];
    SetCurrentProgram(nullptr);
    StartFormProgram("X");
    TQELForm* first = CurrentForm();
    ASSERT_NE(first, nullptr);
    TPrgData* x = CurrentProgram();
    SetCurrentProgram(nullptr);
    StartFormProgram("Y");
    TPrgData* y = CurrentProgram();
    ASSERT_NE(y, x);
    Find<ui::TButton>(*first, "btnOk").Click();
    PostedMessages().dispatch();
    EXPECT_EQ(CurrentProgram(), y);
    EXPECT_EQ(FieldText("SEEN"), "0");
    SetCurrentProgram(x);
    EXPECT_EQ(FieldText("SEEN"), "1");
}

// The second item is current, and nodes are counted from 1, so NODE receives 2. SEEN is filled by
// the click label from NAME, which shows that the fields are stored before the label runs.
TEST_F(FormProgramStart, ATreeClickStoresTheNodeIntoItsFieldsByTheirTypes)
{
    Store({"DEFINE NODE TYPE I", "DEFINE NAME TYPE A SIZE 4", "DEFINE SEEN TYPE A SIZE 10",
           "QUIT", "OPENF:", "RET", "trFiles.Click:", "SEEN = NAME", "RET"},
          "MAINF.DFM",
          "object frmMain: TQELForm\n  OpenFiles = 'openf'\n"
          "  object trFiles: TQELTreeView\n  end\nend\n");
    SetCurrentProgram(nullptr);
    StartFormProgram("X");
    ASSERT_NE(CurrentForm(), nullptr);
    auto& tree = Find<ui::TQELTreeView>(*CurrentForm(), "trFiles");
    GridFieldRecord node, name;
    ASSERT_GE(LookupField(*CurrentProgram(), "NODE", node), 0);
    ASSERT_GE(LookupField(*CurrentProgram(), "NAME", name), 0);
    // Binding does not set these two links in this test, so they are filled from the field lookup
    // by hand. The lookups above are asserted because a failed one would leave nothing usable to
    // link.
    tree.CounterField = node.desc;
    tree.TextField = name.desc;
    tree.addTopLevelItem(new QTreeWidgetItem(QStringList{QStringLiteral("First")}));
    tree.addTopLevelItem(new QTreeWidgetItem(QStringList{QStringLiteral("Longer")}));
    tree.setCurrentItem(tree.topLevelItem(1));
    ASSERT_TRUE(static_cast<bool>(tree.OnClick));
    tree.OnClick(&tree);
    EXPECT_EQ(FieldText("NODE"), "2");
    // The text is cut to its field, never written past it.
    EXPECT_EQ(FieldText("NAME"), "Long");
    EXPECT_EQ(FieldText("SEEN"), "Long");
}

// The label answers through the action it is given. The first run makes ASKED 1, and 1 > 1
// refuses, so the action is changed to caNone and the panel stays. The second run agrees and
// leaves caHide as it was.
TEST_F(FormProgramStart, AFramePanelsCloseLabelMayKeepIt)
{
    Store({"DEFINE ASKED TYPE I", "QUIT", "OPENF:", "RET", "fpTools.Close:",
           "ASKED = ASKED + 1", "RET ASKED > 1"},
          "MAINF.DFM",
          "object frmMain: TQELForm\n  OpenFiles = 'openf'\n"
          "  object fpTools: TQELFramePanel\n    Width = 100\n    Height = 80\n  end\nend\n");
    SetCurrentProgram(nullptr);
    StartFormProgram("X");
    ASSERT_NE(CurrentForm(), nullptr);
    auto& frame = Find<ui::TQELFramePanel>(*CurrentForm(), "fpTools");
    ASSERT_TRUE(static_cast<bool>(frame.OnCloseAction));
    for (const bool kept : {true, false}) {
        ui::CloseAction action = ui::CloseAction::caHide;
        frame.OnCloseAction(&frame, action);
        EXPECT_EQ(action == ui::CloseAction::caNone, kept);
    }
    EXPECT_EQ(FieldText("ASKED"), "2");
}

// STEPS ends as "S" and not "OS". The name of the OpenFiles label comes from a form, so without a
// form OPENF does not run, although the program contains it.
TEST_F(FormProgramStart, WithoutAFormStartRunsAndNothingShows)
{
    Store({"DEFINE STEPS TYPE A SIZE 10", "QUIT", "OPENF:", "STEPS = 'O'", "RET", "START:",
           "STEPS = TRIM(STEPS) + 'S'", "RET"},
          "", "");
    SetCurrentProgram(nullptr);
    StartFormProgram("X");
    ASSERT_NE(CurrentProgram(), nullptr);
    EXPECT_EQ(FieldText("STEPS"), "S");
    EXPECT_EQ(CurrentForm(), nullptr);
}

// The end is requested while START runs, after the form was loaded and before it would be shown.
// The form and the program therefore still exist when the start returns, but the form is not
// visible.
TEST_F(FormProgramStart, AQuitInStartShowsNoForm)
{
    Store({"DEFINE TEN TYPE A SIZE 10", "QUIT", "OPENF:", "RET", "START:", "QUIT", "RET"},
          "MAINF.DFM", kStartForm);
    SetCurrentProgram(nullptr);
    StartFormProgram("X.RWN");
    TPrgData* started = CurrentProgram();
    ASSERT_NE(started, nullptr);
    EXPECT_TRUE(started->run.endRequested);
    TQELForm* form = CurrentForm();
    ASSERT_NE(form, nullptr);
    EXPECT_FALSE(form->isVisible());
}

// Two failures on the way in: a program that is found but whose form is not, and a program that is
// not found. In both, one box tells the user and the calling program is current again. The boxes
// are counted from the number already there, so earlier ones do not disturb the check.
TEST_F(FormProgramStart, AMissingProgramOrFormIsReportedAndTheCallerStaysCurrent)
{
    Store({"QUIT"}, "MISSING.DFM", "");
    TPrgData& caller = program();
    const std::size_t boxes = Boxes().size();
    StartFormProgram("X.RWN");
    EXPECT_EQ(CurrentProgram(), &caller);
    ASSERT_EQ(Boxes().size(), boxes + 1);
    EXPECT_EQ(Boxes().back(), "Unable to load form: MISSING.DFM");
    StartFormProgram("NOSUCH");
    EXPECT_EQ(CurrentProgram(), &caller);
    ASSERT_EQ(Boxes().size(), boxes + 2);
    EXPECT_EQ(Boxes().back(),
              "The program: NOSUCH.RWN does not exist in WQELFMGR and can't be run.");
}

}  // namespace
}  // namespace qel::forms
