// The form and object functions run as small source programs over an offscreen form loaded
// from a text form file: properties read and set by name (with a form handle too), the form's
// name, its status bar's panels, a dual-list dialog answered by the dialog script, pop-up
// menus added by name and the focused control's name.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>
#include <span>
#include <string>
#include <vector>

#include "compiler/rt_compiler.h"
#include "controls/base/bars.h"
#include "controls/base/buttons.h"
#include "controls/base/check_box.h"
#include "controls/base/menus.h"
#include "controls/base/picture.h"
#include "core/program/program.h"
#include "core/shared/runtime_services.h"
#include "core/vm/command_table.h"
#include "core/vm/evaluator.h"
#include "core/vm/execute_loop.h"
#include "core/vm/operands.h"
#include "data/manager/assignment_hooks.h"
#include "forms/form_classes.h"
#include "forms/form_loader.h"
#include "forms/form_services.h"
#include "forms/qel_form.h"
#include "functions/function_library.h"
#include "tests/forms/test_app.h"
#include "tests/support/program_builder.h"
#include "tests/support/program_lines.h"
#include "tests/support/scripted_dialogs.h"

namespace qel::forms {
namespace {

// The tests compare against the values written here. In memNotes the first line has 5 characters,
// so its second line starts at caret position 6. The two panels of sbMain are numbers 1 and 2 for
// STATUS_BAR, but 0 and 1 in the control's own list.
constexpr const char* kOrdersForm = R"(object frmOrders: TQELForm
  Left = 0
  Top = 0
  Width = 360
  Height = 160
  Caption = 'Orders'
  BorderStyle = bsDialog
  object edtCity: TQELENTER
    Left = 8
    Top = 8
    Width = 120
    Height = 21
    Text = 'Paris'
  end
  object chkDone: TQELCheckBox
    Left = 8
    Top = 40
    Width = 97
    Height = 17
    Caption = 'Done'
    Checked = True
  end
  object memNotes: TMemo
    Left = 140
    Top = 8
    Width = 200
    Height = 60
    Lines.Strings = (
      'first'
      'second line')
  end
  object sbMain: TStatusBar
    Panels = <
      item
        Text = 'Ready'
        Width = 100
      end
      item
        Text = 'Page 1'
        Width = 100
      end>
  end
  object dlgPick: TDualListDialog
    Title = 'Pick columns'
    Label1Caption = 'Available'
    Label2Caption = 'Shown'
    List1.Strings = (
      'Name'
      'City')
    List2.Strings = (
      'Total')
  end
end
)";

// Each test gets a new fixture, so the form, program and dialog script start afresh and no change
// carries over to another test. The WithApp base is constructed ahead of the members, among them
// the form_ widget. As the last member, form_ is destroyed first, before the program and the
// services.
class FormObjectFunctionsTest : public WithApp, public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterFormClasses();
        InitCommandTable();
        InitFunctionTable();
        InstallExpressionLayer();
        InstallFunctionLibrary();
        // The services hold addresses of fixture members, so these pointers are good only as long
        // as the fixture lives.
        services_->forms = &forms_;
        services_->assignmentHooks = &hooks_;
        // The text is kept in a named string because the span passed to the loader only points at
        // its bytes. If loading fails, the assertion ends SetUp and the test body is not run.
        const std::string text = kOrdersForm;
        ASSERT_TRUE(LoadFormBytes(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()),
                                  "ORDERS.TXT", form_));
        p().formProgram = true;
        // Component names are looked up in the form whose id stands here. Zero means no current
        // form, which several tests set later on.
        p().screen.currentForm = form_.Id();
        SetCurrentProgram(&p());
    }
    void TearDown() override
    {
        // An answer still queued here fails the test, so a test must script no more answers than
        // its program uses up.
        SetCurrentProgram(nullptr);
        EXPECT_EQ(dialogs_->unusedAnswers(), 0u);
    }
    TPrgData& p() { return b_.program(); }
    // The lines are compiled into the fixture's one program and run from where they begin. Fields
    // defined by an earlier Run therefore keep their values and can be used by a later one without
    // a new DEFINE.
    void Run(std::vector<std::string> lines)
    {
        test::RunFrom(p(), test::CompileLines(p(), std::move(lines)));
    }
    Operand FieldNamed(std::string_view name) { return test::FieldNamed(p(), name); }
    int32_t IntOf(std::string_view name) { return ValueInt(p(), FieldNamed(name)); }
    // Trailing blanks are cut, so a padded 'Lyon' compares equal to "Lyon". For a value of blanks
    // only, find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole text is erased and
    // the result is empty.
    std::string TextOf(std::string_view name)
    {
        std::string t = ValueText(p(), FieldNamed(name));
        t.erase(t.find_last_not_of(' ') + 1);
        return t;
    }
    // The form's id as decimal digits, ready to be pasted into a source line as a numeric
    // constant.
    std::string Handle() const { return std::to_string(form_.Id()); }

    ScopedDialogs dialogs_;
    ServicesScope services_;
    DesignedFormServices forms_;
    files::DataAssignmentHooks hooks_;
    test::ProgramBuilder b_;
    TQELForm form_;
};

TEST_F(FormObjectFunctionsTest, PropertiesAreReadByTheirKindAndSetWithAStatus)
{
    // The lines run in order, so CITY reads 'Paris' before S0 writes 'Lyon'. Both 'frm' and the
    // empty name mean the form itself, and component and property names match in any case. BAD
    // holds a number that belongs to no form.
    Run({"DEFINE CAP,CITY,DONE,NONE,NOPROP,NAME,VIA,FORGED TYPE A SIZE 20",
         "DEFINE S0,S1,S2,S3,S4,S5 TYPE I", "DEFINE BS TYPE R", "DEFINE H,BAD TYPE R",
         "H = " + Handle(), "BAD = 424242",
         "CAP = GET_OBJ_PROP('frm', 'Caption')", "CITY = GET_OBJ_PROP('EDTCITY', 'text')",
         "DONE = GET_OBJ_PROP('chkDone', 'Checked')", "BS = GET_OBJ_PROP('', 'BorderStyle')",
         "NONE = GET_OBJ_PROP('nobody', 'Caption')", "NOPROP = GET_OBJ_PROP('edtCity', 'Bogus')",
         "NAME = GET_FORM_NAME()",
         "S0 = SET_OBJ_PROP('edtCity', 'Text', 'Lyon')", "S1 = SET_OBJ_PROP('edtCity', 'Bogus', 1)",
         "S2 = SET_OBJ_PROP('nobody', 'Text', 'x')", "S3 = SET_OBJ_PROP('chkDone', 'Checked', 0)",
         "S4 = SET_OBJ_PROP('frm', 'Caption', 'Via', BAD)", "FORGED = GET_OBJ_PROP('frm', 'Caption', BAD)",
         "DEFINE LINKED TYPE L", "LINKED = RESET_FIELD('CAP', 'NOPRG')"});
    EXPECT_EQ(TextOf("LINKED"), ".F.") << "no such program";
    EXPECT_EQ(TextOf("CAP"), "Orders");
    EXPECT_EQ(TextOf("CITY"), "Paris");
    EXPECT_EQ(TextOf("DONE"), ".T.") << "a logical property gives L";
    EXPECT_EQ(IntOf("BS"), 3) << "an enumeration gives its ordinal";
    EXPECT_EQ(TextOf("NONE"), "No Value Returned");
    EXPECT_EQ(TextOf("NOPROP"), "No Value Returned");
    EXPECT_EQ(TextOf("NAME"), "frmOrders");
    // The status is 0 when the property was set, 1 for an unknown property, 2 for an unknown
    // component and 3 when there is no form.
    EXPECT_EQ(IntOf("S0"), 0);
    EXPECT_EQ(IntOf("S1"), 1);
    EXPECT_EQ(IntOf("S2"), 2);
    EXPECT_EQ(IntOf("S3"), 0);
    EXPECT_EQ(IntOf("S4"), 3) << "a handle that names no live form is no form";
    EXPECT_EQ(TextOf("FORGED"), "No Value Returned");
    // S4 was refused outright: a bad handle does not fall back to the current form, whose caption
    // would otherwise now be 'Via'.
    EXPECT_EQ(form_.Caption(), "Orders");
    EXPECT_FALSE(dynamic_cast<ui::CheckBox*>(form_.FindComponent(u"chkDone"))->Checked());

    // Without a current form: 3, and the empty name; a live handle stands in for one call.
    p().screen.currentForm = 0;
    // H still holds the form's id from the first run. NAME held 'frmOrders', so an empty result
    // shows that it was overwritten. VIA reads 'Lyon' and not 'Nice', which shows that S5 changed
    // nothing.
    Run({"S5 = SET_OBJ_PROP('edtCity', 'Text', 'Nice')", "NAME = GET_FORM_NAME()",
         "VIA = GET_OBJ_PROP('edtCity', 'Text', H)", "S0 = SET_OBJ_PROP('frm', 'Caption', 'Set', H)"});
    EXPECT_EQ(IntOf("S5"), 3);
    EXPECT_EQ(TextOf("NAME"), "");
    EXPECT_EQ(TextOf("VIA"), "Lyon");
    EXPECT_EQ(IntOf("S0"), 0);
    EXPECT_EQ(form_.Caption(), "Set");
    EXPECT_EQ(p().screen.currentForm, 0u) << "the handle was current for the call only";
}

TEST_F(FormObjectFunctionsTest, StatusBarGivesThePanelsOldTextAndSetsTheNewOne)
{
    // The answer must be queued before the run, since the box opens while the program is running.
    // It serves the call for panel 3, the only one here that opens a box.
    dialogs_->answer(IDOK);
    Run({"DEFINE T0,T1,T2,T3,PAST,OTHER,AFTER TYPE A SIZE 20",
         "T0 = STATUS_BAR('sbMain', 0)", "T1 = STATUS_BAR('SBMAIN', 1, 'Saving')",
         "T2 = STATUS_BAR('sbMain', 1)", "T3 = STATUS_BAR('sbMain', 2, 'Page 2')",
         "PAST = STATUS_BAR('sbMain', 3, 'x')", "OTHER = STATUS_BAR('edtCity', 1)",
         "AFTER = 'went on'"});
    // Panel 0 reads the first panel, just as panel 1 does. T1 gets 'Ready', the text from before
    // its own change, and T2 then reads the 'Saving' that T1 put there.
    EXPECT_EQ(TextOf("T0"), "Ready");
    EXPECT_EQ(TextOf("T1"), "Ready");
    EXPECT_EQ(TextOf("T2"), "Saving");
    EXPECT_EQ(TextOf("T3"), "Page 1");
    EXPECT_EQ(TextOf("PAST"), "Object Not Found");
    EXPECT_EQ(TextOf("OTHER"), "Object Not Found");
    EXPECT_EQ(TextOf("AFTER"), "went on") << "a missing panel does not leave the program";
    const auto* bar = dynamic_cast<ui::TStatusBar*>(form_.FindComponent(u"sbMain"));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->Panels().Panel(0)->Text(), "Saving");
    EXPECT_EQ(bar->Panels().Panel(1)->Text(), "Page 2");
    ASSERT_EQ(dialogs_->boxes().size(), 1u);
    EXPECT_NE(dialogs_->boxes()[0].text.find("no panel 3"), std::string::npos);

    // T0 still holds 'Ready' from the first run, so the text expected below can only come from the
    // new call.
    p().screen.currentForm = 0;
    Run({"T0 = STATUS_BAR('sbMain', 1)"});
    EXPECT_EQ(TextOf("T0"), "Object Not Found");
}

TEST_F(FormObjectFunctionsTest, DualListDialogShowsItsListsAndKeepsWhatTheUserConfirmed)
{
    // The answers are used in order: the first confirms with 'City' moved to the second list, and
    // the empty one cancels. The calls for edtCity and nobody get no answer, because they fail
    // before a dialog is shown.
    dialogs_->dualListAnswer(DualListAnswer{{"Name"}, {"Total", "City"}});
    dialogs_->dualListAnswer(std::nullopt);
    Run({"DEFINE OK1,OK2,OTHER,NONE TYPE L", "OK1 = DUAL_LIST_EXEC('DLGPICK')",
         "OK2 = DUAL_LIST_EXEC('dlgPick')", "OTHER = DUAL_LIST_EXEC('edtCity')",
         "NONE = DUAL_LIST_EXEC('nobody')"});
    EXPECT_EQ(TextOf("OK1"), ".T.");
    EXPECT_EQ(TextOf("OK2"), ".F.") << "cancelled";
    EXPECT_EQ(TextOf("OTHER"), ".F.");
    EXPECT_EQ(TextOf("NONE"), ".F.");
    std::vector<DualListRequest> shown;
    // The records can hold other kinds of dialog too, so only the dual-list requests are picked
    // out, in the order they were shown.
    for (const DialogRecord& r : dialogs_->records())
        if (r.kind == DialogRecord::Kind::DualList) shown.push_back(r.dualList);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].title, "Pick columns");
    EXPECT_EQ(shown[0].caption1, "Available");
    EXPECT_EQ(shown[0].caption2, "Shown");
    EXPECT_EQ(shown[0].list1, (std::vector<std::string>{"Name", "City"}));
    EXPECT_EQ(shown[0].list2, (std::vector<std::string>{"Total"}));
    // The second request is filled from the component's lists, which the first confirmation
    // rewrote. In the form's text 'City' still stood in the first list.
    EXPECT_EQ(shown[1].list1, (std::vector<std::string>{"Name"})) << "what the user confirmed";
    EXPECT_EQ(shown[1].list2, (std::vector<std::string>{"Total", "City"}));
}

TEST_F(FormObjectFunctionsTest, OnlyPopupMenusAreAddedUnderAFreeName)
{
    // A2 differs from A1 only in case and so counts as the same name. A4 starts with a digit and
    // A5 contains a blank, neither of which a component name may have. A refusal gives the empty
    // text, a success the name as it was written.
    Run({"DEFINE A1,A2,A3,A4,A5 TYPE A SIZE 20", "A1 = ADD_OBJECT('mnuPop', 'tpopupmenu')",
         "A2 = ADD_OBJECT('MNUPOP', 'TPopupMenu')", "A3 = ADD_OBJECT('mnuItem', 'TMenuItem')",
         "A4 = ADD_OBJECT('1bad', 'TPopupMenu')", "A5 = ADD_OBJECT('mnu Two', 'TPopupMenu')"});
    EXPECT_EQ(TextOf("A1"), "mnuPop");
    EXPECT_EQ(TextOf("A2"), "") << "the name is taken";
    EXPECT_EQ(TextOf("A3"), "");
    EXPECT_EQ(TextOf("A4"), "");
    EXPECT_EQ(TextOf("A5"), "");
    EXPECT_NE(dynamic_cast<ui::TPopupMenu*>(form_.FindComponent(u"mnuPop")), nullptr);
    EXPECT_EQ(form_.FindComponent(u"mnuItem"), nullptr);
}

TEST_F(FormObjectFunctionsTest, MemoCaretAndTextWidthAreTheFormsOwn)
{
    auto* notes = dynamic_cast<ui::Control*>(form_.FindComponent(u"memNotes"));
    ASSERT_NE(notes, nullptr);
    auto* editor = qobject_cast<QPlainTextEdit*>(&notes->widget());
    ASSERT_NE(editor, nullptr);
    // textCursor gives a copy, so moving it has no effect on the editor until setTextCursor hands
    // it back.
    QTextCursor caret = editor->textCursor();
    // 'first' and its line break take positions 0 to 5, so 6 + 3 is offset 3 in the second line.
    // MEMO_COL and MEMO_ROW count from 1 and give column 4 and row 2, which leaves 0 free to mean
    // that the control is no memo.
    caret.setPosition(6 + 3);  // "sec|ond line"
    editor->setTextCursor(caret);
    Run({"DEFINE MC,MR,NC,WA,WF TYPE I", "MC = MEMO_COL('MEMNOTES')", "MR = MEMO_ROW('memNotes')",
         "NC = MEMO_COL('edtCity')", "WA = TEXT_WIDTH('ABC')", "WF = TEXT_WIDTH('', 4, 'M')"});
    EXPECT_EQ(IntOf("MC"), 4);
    EXPECT_EQ(IntOf("MR"), 2);
    EXPECT_EQ(IntOf("NC"), 0) << "an edit is no memo";
    // The expected widths are measured with the form's own font, as fixed numbers would depend on
    // the fonts installed. WF asks for 4 times 'M' and must equal the width of "MMMM".
    const QFontMetrics metrics(form_.GetFont().toQFont());
    EXPECT_EQ(IntOf("WA"), metrics.horizontalAdvance("ABC"));
    EXPECT_GT(IntOf("WA"), 0);
    EXPECT_EQ(IntOf("WF"), metrics.horizontalAdvance("MMMM"));
}

TEST_F(FormObjectFunctionsTest, LastObjNamesTheFocusedControl)
{
    Run({"DEFINE L0,L1 TYPE A SIZE 20", "L0 = LAST_OBJ()"});
    EXPECT_EQ(TextOf("L0"), "No Active Object");
    form_.show();
    // Keyboard focus takes effect only in a window that is shown and active, so the form must be
    // on screen before the edit is given the focus.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form_));
    form_.activateWindow();
    auto* city = dynamic_cast<ui::Control*>(form_.FindComponent(u"edtCity"));
    ASSERT_NE(city, nullptr);
    city->widget().setFocus();
    // The wait runs the event loop, so that pending activation and focus events are handled before
    // LAST_OBJ asks.
    QTest::qWait(20);
    Run({"L1 = LAST_OBJ()"});
    EXPECT_EQ(TextOf("L1"), "edtCity");
    ASSERT_TRUE(form_.grab().save(QString::fromStdString((OutputFolder() / "form_objects.png").string())));
}

// LOAD_PICTURE's image is a TImage of the current form, found by name without regard to
// case; a control of another kind, or no current form, is no image.
TEST_F(FormObjectFunctionsTest, AFormsImageTakesAPictureReadAtRunTime)
{
    // The form's text holds no image, so one is made by hand. It needs the name for the lookup,
    // which goes by name and then accepts only a TImage.
    auto* image = new ui::TImage(&form_);
    image->SetName(QStringLiteral("imgLogo"));
    image->SetParent(&form_);
    EXPECT_EQ(FindFormImage(p(), "IMGLOGO"), image);
    EXPECT_EQ(FindFormImage(p(), "edtCity"), nullptr);
    EXPECT_EQ(FindFormImage(p(), ""), nullptr);
    // Width and height differ, so a mix-up of the two would show in the size check.
    QImage picture(12, 9, QImage::Format_RGB32);
    picture.fill(Qt::red);
    image->SetPicture(picture);
    EXPECT_EQ(image->Picture().size(), QSize(12, 9));
    EXPECT_TRUE(image->PictureData().isEmpty());
    p().screen.currentForm = 0;
    EXPECT_EQ(FindFormImage(p(), "IMGLOGO"), nullptr);
}

// SYSOPS 7 puts a clickable item under a pop-up menu or another item of the current form,
// with its shortcut; a missing parent gives false, a name already taken a box and false.
TEST_F(FormObjectFunctionsTest, MenuItemsAreAddedUnderAMenuOfTheForm)
{
    dialogs_->answer(IDOK);
    // The order matters: SYSOPS 9 creates popTools, which L2 needs as its parent, and L3 hangs its
    // item under the mnuNew made by L2. L5 fails because edtCity is already the name of an edit,
    // so menu items share one set of names with the controls.
    Run({"DEFINE L1,L2,L3,L4,L5 TYPE L", "L1 = SYSOPS(9, 'popTools')",
         "L2 = SYSOPS(7, 'popTools', 'mnuNew', 'New', 'Ctrl+N')",
         "L3 = SYSOPS(7, 'mnuNew', 'mnuBlank', 'Blank', '')",
         "L4 = SYSOPS(7, 'popNone', 'mnuOther', 'Other', '')",
         "L5 = SYSOPS(7, 'popTools', 'edtCity', 'City', '')"});
    EXPECT_EQ(TextOf("L1"), ".T.");
    EXPECT_EQ(TextOf("L2"), ".T.");
    EXPECT_EQ(TextOf("L3"), ".T.");
    EXPECT_EQ(TextOf("L4"), ".F.");
    EXPECT_EQ(TextOf("L5"), ".F.");
    // The one box belongs to L5; the missing parent in L4 gives false without a box.
    ASSERT_EQ(dialogs_->boxes().size(), 1u);
    EXPECT_EQ(dialogs_->boxes()[0].text, "Error while creating menu item");
    auto* popup = dynamic_cast<ui::TPopupMenu*>(form_.FindComponent(u"popTools"));
    ASSERT_NE(popup, nullptr);
    // A count of 1 also shows that the refused L5 left no item behind.
    ASSERT_EQ(popup->Items().Count(), 1);
    ui::TMenuItem* item = popup->Items().Items(0);
    EXPECT_EQ(item->Name(), QStringLiteral("mnuNew"));
    EXPECT_EQ(item->Caption(), QStringLiteral("New"));
    // 'N' is 0x4E and Ctrl adds the bit 0x4000, so 'Ctrl+N' becomes 0x404E. An empty shortcut text
    // gives 0, as checked for the inner item below.
    EXPECT_EQ(item->ShortCut(), 'N' | 0x4000);
    EXPECT_TRUE(static_cast<bool>(item->OnClick)) << "clicked as a designed item is";
    ASSERT_EQ(item->Count(), 1);
    EXPECT_EQ(item->Items(0)->ShortCut(), 0);
}

// SYSOPS 8 gives a tool button of the current form a pop-up menu as its drop-down menu,
// which a click on the button then shows; any other pair of components is refused.
TEST_F(FormObjectFunctionsTest, AToolButtonDropsDownThePopupMenuItIsGiven)
{
    auto* tool = new ui::TToolButton(&form_);
    tool->SetName(QStringLiteral("tbnPrint"));
    tool->SetParent(&form_);
    tool->SetCaption(QStringLiteral("Print"));
    // The menu and its item must exist before SYSOPS 8 can attach them. The three refused pairs
    // come before L6, so the link checked below is the one made by L6, with both names in another
    // case.
    Run({"DEFINE L1,L2,L3,L4,L5,L6 TYPE L", "L1 = SYSOPS(9, 'popPrint')",
         "L2 = SYSOPS(7, 'popPrint', 'mnuPreview', 'Preview', '')",
         "L3 = SYSOPS(8, 'edtCity', 'popPrint')", "L4 = SYSOPS(8, 'tbnPrint', 'edtCity')",
         "L5 = SYSOPS(8, 'tbnNone', 'popPrint')", "L6 = SYSOPS(8, 'TBNPRINT', 'popprint')"});
    for (const char* name : {"L1", "L2", "L6"}) EXPECT_EQ(TextOf(name), ".T.") << name;
    for (const char* name : {"L3", "L4", "L5"}) EXPECT_EQ(TextOf(name), ".F.") << name;
    auto* popup = dynamic_cast<ui::TPopupMenu*>(form_.FindComponent(u"popPrint"));
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(tool->DropdownMenu(), popup);

    form_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form_));
    QTest::mouseClick(tool, Qt::LeftButton);
    // The event loop gets time to open the menu, which does not block the test and can be looked
    // up as the active popup.
    QTest::qWait(20);
    auto* shown = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(shown, nullptr) << "the click drops the menu down";
    ASSERT_EQ(shown->actions().size(), 1);
    EXPECT_EQ(shown->actions()[0]->text(), QStringLiteral("Preview"));
    // The shown action carries the item's component name as its object name, which ties it back to
    // the item added by SYSOPS 7.
    EXPECT_EQ(shown->actions()[0]->objectName(), QStringLiteral("mnuPreview"));
    // The menu is closed before the popup component it was shown for is deleted further down.
    shown->close();

    p().screen.currentForm = 0;
    // Both names were accepted by L6, so only the missing current form can make this call fail.
    Run({"DEFINE L7 TYPE L", "L7 = SYSOPS(8, 'tbnPrint', 'popPrint')"});
    EXPECT_EQ(TextOf("L7"), ".F.") << "no current form";
    // The button outlives the menu here, so it must forget its pointer when the menu is destroyed.
    delete popup;
    EXPECT_EQ(tool->DropdownMenu(), nullptr) << "a freed menu is dropped, not kept";
}

}  // namespace
}  // namespace qel::forms
