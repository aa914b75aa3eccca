// The checks of form input on a bound, shown form: a valid expression on exit (once skipped
// after a trapped Esc, silent after NOVLDMSG, always refocusing), VALID_CHECK() in component
// order, GRID_VALID_CHECK() and its warnings, and the allowed-characters filter on typed and
// pasted text.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include <QApplication>
#include <QTest>

#include "controls/grid/data_grid_control.h"
#include "controls/grid/grid_column.h"
#include "controls/entry/qel_enter.h"
#include "core/shared/runtime_services.h"
#include "core/vm/field_transfer.h"
#include "core/vm/operands.h"
#include "forms/control_values.h"
#include "forms/event_bridge.h"
#include "forms/form_binding.h"
#include "forms/form_classes.h"
#include "forms/grid_cell_events.h"
#include "forms/form_loader.h"
#include "forms/form_refresh.h"
#include "forms/form_services.h"
#include "forms/qel_form.h"
#include "platform/address_space.h"
#include "platform/message_queue.h"
#include "tests/compiler/compile_fixture.h"
#include "tests/forms/test_app.h"
#include "tests/support/fake_control_services.h"

namespace qel::forms {
namespace {

constexpr const char* kFieldMessage =
    "The valid check for this field returned false, please re-enter.";

class FormValidation : public test::CompileFixture, public WithApp {
protected:
    void SetUp() override
    {
        test::CompileFixture::SetUp();
        RegisterFormClasses();
        InstallFormCommands(CommandTable());
        previous_ = Services().forms;
        Services().forms = &designed_;
        ASSERT_TRUE(Compile({"DEFINE QTY TYPE I SIZE 5", "DEFINE CITY TYPE A SIZE 10",
                             "DEFINE CODE TYPE A SIZE 10", "DEFINE CHANGES TYPE I",
                             "DEFINE OK TYPE L", "DEFINE NAMES TYPE A SIZE 6 ARRAY 3",
                             "DEFINE DUE TYPE D SIZE 10", "QUIT", "EDCODE.CHANGE:",
                             "CHANGES = CHANGES + 1", "RET .T."}));
        const std::string text =
            "object frmTest: TQELForm\n"
            "  Left = 40\n  Top = 30\n  Width = 360\n  Height = 240\n"
            "  object edQty: TQELENTER\n    Top = 10\n    FieldName = 'QTY'\n"
            "    ValidExpr = 'QTY > 0'\n    ValidCheckOnExit = True\n  end\n"
            "  object edCity: TQELENTER\n    Top = 40\n    FieldName = 'CITY'\n"
            "    ValidExpr = 'CITY <> \"\"'\n    ValidMsg = 'A city, please'\n  end\n"
            "  object edCode: TQELENTER\n    Top = 70\n    FieldName = 'CODE'\n"
            "    AllowedChrs = '0123456789'\n  end\n"
            "  object grdLines: TQELDataGrid\n    Top = 100\n    ColCount = 3\n"
            "    FixedCols = 1\n    Columns = <\n"
            "      item\n        Name = 'colFixed'\n      end\n"
            "      item\n        Name = 'colQty'\n        ValidExpr = 'QTY > 0'\n      end\n"
            "      item\n        Name = 'colCity'\n        ValidExpr = 'CITY <> \"\"'\n"
            "        ValidMsg = 'No city'\n      end>\n  end\n"
            "end\n";
        ASSERT_TRUE(LoadFormBytes(std::span(reinterpret_cast<const uint8_t*>(text.data()),
                                            text.size()),
                                  "TEST.DFM", form_));
        InitFormLink(form_, true);
        program().formProgram = true;
        program().screen.currentForm = form_.Id();
        BindFormControls(form_);
        form_.show();
        form_.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form_.widget()));
    }
    void TearDown() override
    {
        PostedMessages().clear();
        Services().forms = previous_;
        test::CompileFixture::TearDown();
    }
    ui::TQELENTER& Edit(const char* name)
    {
        auto* edit = dynamic_cast<ui::TQELENTER*>(form_.FindComponent(QString::fromLatin1(name)));
        EXPECT_NE(edit, nullptr) << name;
        return *edit;
    }
    // Focus leaves for the control `to`, the exit handler of `from` running as it does then.
    void Leave(ui::TQELENTER& from, ui::TQELENTER& to)
    {
        (void)from;
        to.widget().setFocus();
        QApplication::processEvents();
    }
    bool Logical(const char* expression)
    {
        EXPECT_TRUE(Compile({std::string("OK = ") + expression}));
        Run();
        return ValueText(program(), {'F', static_cast<uint32_t>(FieldRef("OK"))}) == ".T.";
    }
    int32_t FieldRef(std::string_view name)
    {
        GridFieldRecord record;
        return LookupField(program(), name, record);
    }

    DesignedFormServices designed_;
    FormServices* previous_ = nullptr;
    test::FakeScreenServices screen_;
    TQELForm form_;
};

TEST_F(FormValidation, LeavingAControlChecksItOnceAfterATrappedEscAndAlwaysRefocuses)
{
    ui::TQELENTER& qty = Edit("edQty");
    ui::TQELENTER& city = Edit("edCity");
    qty.SetText(QStringLiteral("0"));

    Leave(qty, city);
    ASSERT_EQ(Boxes(), std::vector<std::string>{kFieldMessage});
    EXPECT_EQ(dialogs_->boxes().back().caption, "Valid Error Message");
    EXPECT_TRUE(qty.widget().hasFocus()) << "a refused value keeps the focus";

    qty.SetValidUserEsc(true);
    Leave(qty, city);
    EXPECT_EQ(Boxes().size(), 1u) << "the trapped Esc skips one check";
    EXPECT_FALSE(qty.ValidUserEsc());
    EXPECT_TRUE(city.widget().hasFocus());

    Leave(city, qty);
    program().entry.noValidationMessage = true;  // run inside the field, after its entry
    Leave(qty, city);
    EXPECT_EQ(Boxes().size(), 1u) << "NOVLDMSG shows nothing";
    EXPECT_FALSE(program().entry.noValidationMessage);
    EXPECT_TRUE(qty.widget().hasFocus()) << "but still refocuses";

    // A good value passes; a control not checked on exit is left freely.
    qty.SetText(QStringLiteral("4"));
    Leave(qty, city);
    EXPECT_TRUE(city.widget().hasFocus());
    Leave(city, qty);
    EXPECT_EQ(Boxes().size(), 1u);
    EXPECT_TRUE(qty.widget().hasFocus());
}

TEST_F(FormValidation, ValidCheckStopsAtTheFirstFailingControlInComponentOrder)
{
    ui::TQELENTER& qty = Edit("edQty");
    ui::TQELENTER& city = Edit("edCity");
    qty.SetText(QStringLiteral("5"));
    Edit("edCode").widget().setFocus();  // the form starts in edQty
    QApplication::processEvents();
    ASSERT_TRUE(Boxes().empty());
    qty.SetText(QStringLiteral("0"));
    StoreControlToField(qty, false);
    EXPECT_FALSE(Logical("VALID_CHECK()"));
    EXPECT_EQ(Boxes(), std::vector<std::string>{kFieldMessage});
    QApplication::processEvents();
    EXPECT_TRUE(qty.widget().hasFocus());

    qty.SetText(QStringLiteral("3"));
    StoreControlToField(qty, false);
    EXPECT_FALSE(Logical("VALID_CHECK()")) << "checked though not on exit";
    EXPECT_EQ(Boxes().back(), "A city, please");
    QApplication::processEvents();
    EXPECT_TRUE(city.widget().hasFocus());

    city.SetText(QStringLiteral("Leeds"));
    StoreControlToField(city, false);
    EXPECT_TRUE(Logical("VALID_CHECK()"));
    EXPECT_EQ(Boxes().size(), 2u);
}

TEST_F(FormValidation, GridValidCheckSelectsTheFailingColumnAndWarnsOnAMissingGrid)
{
    auto* grid = dynamic_cast<ui::DataGridControl*>(form_.FindComponent(QStringLiteral("grdLines")));
    ASSERT_NE(grid, nullptr);
    EXPECT_FALSE(Logical("GRID_VALID_CHECK('grdLines')")) << "QTY is 0";
    EXPECT_EQ(grid->Grid().Col(), 1);
    EXPECT_EQ(Boxes().back(), "The valid check for this grid cell returned false, please re-enter.");

    ASSERT_TRUE(Compile({"QTY = 2"}));
    Run();
    EXPECT_FALSE(Logical("GRID_VALID_CHECK('grdLines')"));
    EXPECT_EQ(Boxes().back(), "No city") << "the next column checked";

    ASSERT_TRUE(Compile({"CITY = 'York'"}));
    Run();
    EXPECT_TRUE(Logical("GRID_VALID_CHECK('grdLines')"));

    const size_t shown = Boxes().size();
    EXPECT_TRUE(Logical("GRID_VALID_CHECK('grdNone')"));
    EXPECT_TRUE(Shown("the grid: grdNone could not be found."));
    EXPECT_TRUE(Logical("GRID_VALID_CHECK('edQty')"));
    EXPECT_TRUE(Shown("edQty is not a TQELDataGrid."));
    program().screen.currentForm = 0;
    EXPECT_TRUE(Logical("GRID_VALID_CHECK('grdLines')"));
    EXPECT_TRUE(Shown("a WinForm is not active."));
    EXPECT_EQ(Boxes().size(), shown + 3);
}

TEST_F(FormValidation, ACellIsStoredIntoItsRowsElementAndRefusedWhenItsCheckFails)
{
    auto* grid = dynamic_cast<ui::DataGridControl*>(form_.FindComponent(QStringLiteral("grdLines")));
    ASSERT_NE(grid, nullptr);
    ui::TQELDGItem& qty = *grid->Columns.GetItem(1);
    ui::TQELDGItem& names = *grid->Columns.GetItem(2);
    ASSERT_GE(LookupField(program(), "QTY", qty.FieldRecord), 0);
    const int32_t namesRef = LookupField(program(), "NAMES", names.FieldRecord);
    ASSERT_GE(namesRef, 0);
    const auto cell = [&](ui::TQELDGItem& column, int kind, const char* text, int32_t element) {
        ui::CellEvent event{column, true, true, QString::fromLatin1(text), kind, element, 0};
        GridCellEvent(event);
        return event;
    };

    // Entering an empty cell gives its default; leaving it stores into the row's element.
    names.Edit().DfltValue = QStringLiteral("'Bob'");
    EXPECT_EQ(cell(names, ui::ceCellPre, "", 3).text, QStringLiteral("Bob"));
    EXPECT_TRUE(cell(names, ui::ceCellPost, "Ann", 3).accept);
    EXPECT_EQ(FieldToText('F', namesRef, 2), "Ann");
    EXPECT_EQ(FieldToText('F', namesRef, 0), "") << "the first element is untouched";

    // A failed check refuses the cell once, with its message; the mark holds off a repeat.
    qty.Edit().ValidCheckOnExit = true;
    EXPECT_FALSE(cell(qty, ui::ceCellPost, "0", 1).accept);
    EXPECT_EQ(Boxes().back(), "The valid check for this grid cell returned false, please re-enter.");
    EXPECT_TRUE(cell(qty, ui::ceCellPost, "0", 1).accept);
    EXPECT_EQ(Boxes().size(), 1u);
    qty.PostDone = false;
    EXPECT_TRUE(cell(qty, ui::ceCellPost, "7", 1).accept);
    EXPECT_EQ(cell(qty, ui::ceCellPre, "", 1).accept, true);

    // A date its field cannot hold comes back as ERR and is refused.
    ui::TQELDGItem& due = names;
    ASSERT_GE(LookupField(program(), "DUE", due.FieldRecord), 0);
    due.SetEditor(ui::TEditorType::edDateEdit);
    due.PostDone = false;
    // An impossible date, which the field answers with "-1", is refused alike.
    for (const char* typed : {"soon", "02/30/2024"}) {
        due.PostDone = false;
        const ui::CellEvent refused = cell(due, ui::ceCellPost, typed, 1);
        EXPECT_FALSE(refused.accept) << typed;
        EXPECT_EQ(refused.text, QStringLiteral("ERR")) << typed;
    }
    due.PostDone = false;
    EXPECT_TRUE(cell(due, ui::ceCellPost, "02/28/2024", 1).accept);

    // A cell left as its field shows it leaves the field's bytes alone: a cleared record's
    // NULs stay, so the row is not taken for a changed one.
    ui::TQELDGItem& city = *grid->Columns.GetItem(2);
    city.SetEditor(ui::TEditorType::edDefault);
    ASSERT_GE(LookupField(program(), "CITY", city.FieldRecord), 0);
    const VAddr cityBytes = city.FieldRecord.desc.data;
    ProgramMemory().fill(cityBytes, 10, 0);
    city.PostDone = false;
    EXPECT_TRUE(cell(city, ui::ceCellPost, "", 0).accept);
    const std::vector<uint8_t> zeros(10, 0);
    const auto bytes = ProgramMemory().span(cityBytes, 10);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), zeros.begin()));
    city.PostDone = false;
    EXPECT_TRUE(cell(city, ui::ceCellPost, "Oslo", 0).accept);
    EXPECT_EQ(FieldToText('F', FieldRef("CITY"), 0), "Oslo");

    // In list mode a row past the array's last element is refused, with a warning, and
    // nothing lands on the last element.
    names.Edit().DfltValue.clear();
    names.SetEditor(ui::TEditorType::edDefault);
    ASSERT_GE(LookupField(program(), "NAMES", names.FieldRecord), 0);
    const std::string last = FieldToText('F', namesRef, names.FieldRecord.desc.elemCount - 1);
    names.PostDone = false;
    const std::size_t boxes = Boxes().size();
    EXPECT_FALSE(cell(names, ui::ceCellPost, "Zed", names.FieldRecord.desc.elemCount + 1).accept);
    EXPECT_EQ(FieldToText('F', namesRef, names.FieldRecord.desc.elemCount - 1), last);
    EXPECT_GT(Boxes().size(), boxes);
}

TEST_F(FormValidation, AllowedCharactersAreTakenOutOfWhatIsTypedOrPasted)
{
    ui::TQELENTER& code = Edit("edCode");
    code.SetFocus();
    QApplication::processEvents();
    bridge::FldEnter(&code);
    const auto changes = [&] {
        return QString::fromStdString(
                   ValueText(program(), {'F', static_cast<uint32_t>(FieldRef("CHANGES"))}))
            .trimmed()
            .toStdString();
    };

    QTest::keyClicks(&code.widget(), QStringLiteral("1a"));
    EXPECT_EQ(code.text(), QStringLiteral("1"));
    EXPECT_EQ(code.cursorPosition(), 1);
    EXPECT_EQ(changes(), "1") << "a refused key runs no Change label";

    code.insert(QStringLiteral("2x3"));  // a paste
    EXPECT_EQ(code.text(), QStringLiteral("123"));
    EXPECT_EQ(code.cursorPosition(), 3);
    EXPECT_EQ(changes(), "2") << "what is left of a paste is a change";

    code.setCursorPosition(1);
    code.insert(QStringLiteral("z"));
    QTest::keyClick(&code.widget(), Qt::Key_Backspace);
    EXPECT_EQ(code.text(), QStringLiteral("23")) << "the character before the caret goes";
    code.setCursorPosition(2);
    QTest::keyClick(&code.widget(), Qt::Key_Backspace);
    EXPECT_EQ(code.text(), QStringLiteral("2"));

    // The program's own text is no typing, and no allowed characters lets all through.
    code.SetText(QStringLiteral("AB12"));
    EXPECT_EQ(code.text(), QStringLiteral("AB12"));
    code.SetAllowedChrs({});
    code.end(false);
    QTest::keyClicks(&code.widget(), QStringLiteral("x!"));
    EXPECT_EQ(code.text(), QStringLiteral("AB12x!"));
}

}  // namespace
}  // namespace qel::forms
