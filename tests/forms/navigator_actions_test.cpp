// The record navigator on a bound form over the five-record files of both engines: its
// moves with their fallbacks at either end and on an empty file, the Change label refusing a
// move, delete and post with their questions and labels, a write the engine refuses, the
// edit lock against another user, cancel and refresh, the focus after a move, the buttons'
// enabled state, the NAVIGATOR statement and the attached grid's depth.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <string>
#include <vector>

#include "controls/entry/qel_enter.h"
#include "controls/grid/data_grid_control.h"
#include "controls/navigator/nav_button.h"
#include "controls/navigator/record_navigator.h"
#include "core/shared/runtime_services.h"
#include "forms/event_bridge.h"
#include "forms/form_binding.h"
#include "forms/form_classes.h"
#include "forms/form_loader.h"
#include "forms/form_refresh.h"
#include "forms/form_services.h"
#include "forms/navigator_actions.h"
#include "forms/qel_form.h"
#include "platform/message_queue.h"
#include "tests/forms/test_app.h"
#include "tests/manager/find_fixture.h"
#include "tests/support/fake_control_services.h"
#include "tests/support/scripted_dialogs.h"

namespace qel::forms {
namespace {

using test::Engine;
using ui::TNavigateBtn;

class NavigatorActions : public test::FindFixture,
                         public WithApp,
                         public testing::WithParamInterface<Engine> {
protected:
    void SetUp() override
    {
        test::FindFixture::SetUp();
        if (HasFatalFailure()) return;
        RegisterFormClasses();
        InstallFormCommands(CommandTable());
        previous_ = Services().forms;
        Services().forms = &designed_;
        const Engine& e = GetParam();
        Fresh(true);
        handle_ = OpenIn(e, "O");
        ASSERT_TRUE(Compile({"DEFINE ALLOW,CHANGES,AFTERS,DELS,SAVES,EDITS,CANCELS TYPE I",
                             "ALLOW = 1", "QUIT", "NAVPARTS.CHANGE:", "CHANGES = CHANGES + 1",
                             "RET ALLOW", "NAVPARTS.AFTERCHANGE:", "AFTERS = AFTERS + 1", "RET",
                             "NAVPARTS.DELETE:", "DELS = DELS + 1", "RET ALLOW",
                             "NAVPARTS.SAVE:", "SAVES = SAVES + 1", "RET ALLOW",
                             "NAVPARTS.EDIT:", "EDITS = EDITS + 1", "RET",
                             "NAVPARTS.CANCEL:", "CANCELS = CANCELS + 1", "RET ALLOW"}));
        Run();
        const std::string text =
            std::string("object frmNav: TQELForm\n"
                        "  Left = 40\n  Top = 30\n  Width = 360\n  Height = 160\n"
                        "  object navParts: TQELNavigator\n    Left = 10\n    Top = 10\n"
                        "    ConfirmDelete = False\n    ConfirmSave = False\n  end\n"
                        "  object edId: TQELENTER\n    Left = 10\n    Top = 50\n"
                        "    FieldName = '") +
            e.id + "'\n  end\n" +
            "  object edQty: TQELENTER\n    Left = 10\n    Top = 80\n    FieldName = '" + e.qty +
            "'\n  end\nend\n";
        ASSERT_TRUE(LoadFormBytes(
            std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), "NAV.DFM",
            form_));
        InitFormLink(form_, true);
        program().screen.currentForm = form_.Id();
        BindFormControls(form_);
        // Points the navigator at the file as a program does.
        ASSERT_TRUE(Do({"NAVIGATOR navParts FNUM H KEY @1"}));
        form_.show();
    }
    void TearDown() override
    {
        PostedMessages().clear();
        Services().forms = previous_;
        test::FindFixture::TearDown();
    }
    // Deleted records leave the tags, as in the dictionary's own tables.
    std::string TagFilter() const override { return ".NOT. DELETED()"; }
    ui::TQELNavigator& Nav()
    {
        return *dynamic_cast<ui::TQELNavigator*>(form_.FindComponent(u"navParts"));
    }
    ui::TQELENTER& Edit(const char16_t* name)
    {
        return *dynamic_cast<ui::TQELENTER*>(form_.FindComponent(QStringView(name)));
    }
    void Click(TNavigateBtn button) { Nav().BtnClick(button); }
    // Runs statements as an earlier event would; the program goes on running afterwards.
    bool Do(std::vector<std::string> lines)
    {
        if (!Compile(std::move(lines))) return false;
        Run();
        program().run.stopFlag = false;
        return true;
    }
    std::string Id() { return files::TrimRight(Text(GetParam().id)); }
    bool Current() { return manager().FileState(2, handle_); }
    // The ids the file holds, in key order; the record is moved.
    std::string Ids()
    {
        std::string ids;
        FindDirect(handle_, 'F', 1);
        while (manager().LastStatus() == 0) {
            ids += files::TrimRight(Text(GetParam().id)) + " ";
            FindDirect(handle_, 'N', 1);
        }
        return ids;
    }

    ScopedDialogs dialogs_;
    test::FakeScreenServices screen_;
    DesignedFormServices designed_;
    FormServices* previous_ = nullptr;
    TQELForm form_;
    int32_t handle_ = 0;
};

TEST_P(NavigatorActions, MovesLandOnTheEndsAndRunTheirLabels)
{
    struct Step {
        TNavigateBtn button;
        const char* id;
    };
    // PRIOR on the first and NEXT on the last record find nothing and land on that end.
    const Step steps[] = {{ui::nbFirst, "P00001"}, {ui::nbPrior, "P00001"},
                          {ui::nbNext, "P00002"},  {ui::nbLast, "P00005"},
                          {ui::nbNext, "P00005"},  {ui::nbPrior, "P00004"}};
    int n = 0;
    for (const Step& step : steps) {
        Click(step.button);
        ++n;
        EXPECT_EQ(Id(), step.id) << n;
        EXPECT_EQ(Edit(u"edId").Text().trimmed().toStdString(), step.id) << n;
    }
    EXPECT_EQ(Int("CHANGES"), n);
    EXPECT_EQ(Int("AFTERS"), n);

    // A Change label that answers false leaves the record where it stood.
    ASSERT_TRUE(Do({"ALLOW = 0"}));
    Click(ui::nbNext);
    EXPECT_EQ(Id(), "P00004");
    EXPECT_EQ(Int("AFTERS"), n);
    // It is asked for moves only: a refresh goes by.
    Click(ui::nbRefresh);
    EXPECT_EQ(Id(), "P00004");
    EXPECT_EQ(Int("CHANGES"), n + 1);
}

TEST_P(NavigatorActions, DeleteAsksThenRunsItsLabelAndEndsTheClick)
{
    Nav().SetConfirmDelete(true);
    Click(ui::nbFirst);
    const int afters = Int("AFTERS");
    // Cancel in the question: nothing deleted, no label run.
    dialogs_->answer(IDCANCEL);
    Click(ui::nbDelete);
    EXPECT_EQ(Int("DELS"), 0);
    ASSERT_EQ(dialogs_->boxes().size(), 1u);
    EXPECT_EQ(dialogs_->boxes()[0].text, "Are you sure you want to delete this record?");
    // OK, and a label that answers false keeps the record.
    ASSERT_TRUE(Do({"ALLOW = 0"}));
    dialogs_->answer(IDOK);
    Click(ui::nbDelete);
    EXPECT_EQ(Int("DELS"), 1);
    EXPECT_TRUE(Current());
    // OK and true: deleted, and no AfterChange follows.
    ASSERT_TRUE(Do({"ALLOW = 1"}));
    dialogs_->answer(IDOK);
    Click(ui::nbDelete);
    EXPECT_EQ(Int("DELS"), 2);
    EXPECT_EQ(Int("AFTERS"), afters);
    EXPECT_EQ(Ids(), "P00002 P00003 P00004 P00005 ");
}

TEST_P(NavigatorActions, OnAnEmptyFileTheMovesClearTheRecord)
{
    for (int i = 0; i < 5; ++i) {
        Click(ui::nbFirst);
        Click(ui::nbDelete);
    }
    ASSERT_EQ(Ids(), "");
    // No record to delete: nothing asked, no label.
    Click(ui::nbDelete);
    EXPECT_EQ(Int("DELS"), 5);
    for (TNavigateBtn button : {ui::nbPrior, ui::nbNext}) {
        ASSERT_TRUE(Do({std::string(GetParam().id) + " = \"STALE\""}));
        Click(button);
        EXPECT_FALSE(Current());
        EXPECT_EQ(Id(), "");
    }
}

TEST_P(NavigatorActions, PostStoresTheTypedFieldAsksAndSaves)
{
    Nav().SetConfirmSave(true);
    Click(ui::nbFirst);
    ui::TQELENTER& qty = Edit(u"edQty");
    bridge::FldEnter(&qty);
    qty.SetText(QStringLiteral("77"));
    // Cancel: the label does not run and nothing is written.
    dialogs_->answer(IDCANCEL);
    Click(ui::nbPost);
    EXPECT_EQ(Int("SAVES"), 0);
    // OK, then a Save label answering false: nothing written either.
    ASSERT_TRUE(Do({"ALLOW = 0"}));
    dialogs_->answer(IDOK);
    Click(ui::nbPost);
    EXPECT_EQ(Int("SAVES"), 1);
    Click(ui::nbRefresh);
    EXPECT_EQ(Int(GetParam().qty), 10);

    // OK and true: saved, and the record stays in the buffer.
    ASSERT_TRUE(Do({"ALLOW = 1"}));
    bridge::FldEnter(&qty);
    qty.SetText(QStringLiteral("77"));
    dialogs_->answer(IDOK);
    Click(ui::nbPost);
    EXPECT_EQ(Int("SAVES"), 2);
    EXPECT_TRUE(Current());
    EXPECT_EQ(Id(), "P00001");
    // With ClearRecOnSave the record goes once saved.
    Nav().SetConfirmSave(false);
    Nav().SetClearRecOnSave(true);
    Click(ui::nbPost);
    EXPECT_FALSE(Current());
    EXPECT_EQ(Id(), "");
    FindDirect(handle_, 'F', 1);
    EXPECT_EQ(Int(GetParam().qty), 77);
}

TEST_P(NavigatorActions, CancelClearsAndRefreshReadsTheRecordAgain)
{
    Click(ui::nbLast);
    ASSERT_TRUE(Do({std::string(GetParam().qty) + " = 99"}));
    Click(ui::nbRefresh);
    EXPECT_EQ(Id(), "P00005");
    EXPECT_EQ(Int(GetParam().qty), 50);
    // A Cancel label answering false keeps the record.
    ASSERT_TRUE(Do({"ALLOW = 0"}));
    Click(ui::nbCancel);
    EXPECT_TRUE(Current());
    ASSERT_TRUE(Do({"ALLOW = 1"}));
    Click(ui::nbCancel);
    EXPECT_EQ(Int("CANCELS"), 2);
    EXPECT_FALSE(Current());
    EXPECT_EQ(Edit(u"edId").Text().trimmed(), QString());
}

TEST_P(NavigatorActions, TheButtonsFollowTheFileState)
{
    const auto enabled = [this](TNavigateBtn b) { return Nav().Button(b)->isEnabled(); };
    Click(ui::nbFirst);
    EXPECT_FALSE(enabled(ui::nbFirst));
    EXPECT_FALSE(enabled(ui::nbPrior));
    EXPECT_TRUE(enabled(ui::nbNext));
    EXPECT_TRUE(enabled(ui::nbLast));
    EXPECT_TRUE(enabled(ui::nbDelete));
    EXPECT_FALSE(enabled(ui::nbPost));
    Click(ui::nbLast);
    EXPECT_TRUE(enabled(ui::nbPrior));
    EXPECT_FALSE(enabled(ui::nbNext));
    EXPECT_FALSE(enabled(ui::nbLast));
    // A changed record can be posted.
    ASSERT_TRUE(Do({std::string(GetParam().qty) + " = 1", "REFRESHFORM"}));
    EXPECT_TRUE(enabled(ui::nbPost));
    EXPECT_TRUE(enabled(ui::nbRefresh));
    // Without a key nothing can be done.
    Nav().SetUseKeyNum(0);
    NavigatorButtonState(Nav());
    for (int b = 0; b < ui::kNavButtonCount; ++b)
        EXPECT_FALSE(enabled(static_cast<TNavigateBtn>(b))) << b;
}

// After a move the focus goes to AfterActionFocus; after any other action it stays.
TEST_P(NavigatorActions, AMoveFocusesTheAfterActionControl)
{
    form_.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form_.widget()));
    ui::TQELENTER& id = Edit(u"edId");
    ui::TQELENTER& qty = Edit(u"edQty");
    id.widget().setFocus();
    Nav().SetAfterActionFocus(&qty);
    Click(ui::nbRefresh);
    QApplication::processEvents();
    EXPECT_TRUE(id.widget().hasFocus());
    Click(ui::nbFirst);
    QApplication::processEvents();
    EXPECT_TRUE(qty.widget().hasFocus());
}

TEST_P(NavigatorActions, TheStatementSetsFileKeyAndLock)
{
    EXPECT_EQ(Nav().UseFile(), handle_);
    EXPECT_EQ(Nav().UseKeyNum(), 1);
    // NLOCK is written by the defaults whether given or not.
    EXPECT_TRUE(Nav().FindNoLock);
    Nav().FindNoLock = false;
    // Neither file nor key given: both kept.
    ASSERT_TRUE(Do({"NAVIGATOR NAVPARTS"}));
    EXPECT_EQ(Nav().UseFile(), handle_);
    EXPECT_EQ(Nav().UseKeyNum(), 1);
    EXPECT_TRUE(Nav().FindNoLock);
    // An unknown navigator: nothing.
    ASSERT_TRUE(Do({"NAVIGATOR navNone FNUM H KEY @2"}));
    EXPECT_EQ(Nav().UseKeyNum(), 1);
}

INSTANTIATE_TEST_SUITE_P(Engines, NavigatorActions, testing::Values(test::kTable, test::kRecman),
                         [](const auto& info) { return std::string(info.param.name); });

// The record-manager file only: another user may hold P00003 of it.
using NavigatorLocks = NavigatorActions;

TEST_P(NavigatorLocks, EditOfARecordHeldElsewhereWarnsAndRunsNoLabel)
{
    Click(ui::nbFirst);
    Click(ui::nbEdit);
    EXPECT_EQ(Int("EDITS"), 1);
    HoldRecord();
    Click(ui::nbNext);
    Click(ui::nbNext);
    ASSERT_EQ(Id(), "P00003");
    dialogs_->answer(IDOK);
    Click(ui::nbEdit);
    EXPECT_EQ(Int("EDITS"), 1);
    ASSERT_EQ(dialogs_->boxes().size(), 1u);
    EXPECT_NE(dialogs_->boxes()[0].text.find(
                  "The record is locked by another user and cannot be edited."),
              std::string::npos);
    // A save of it is refused with the file error and keeps what was typed.
    ASSERT_TRUE(Do({"SQTY = 33"}));
    dialogs_->answer(IDOK);
    Click(ui::nbPost);
    ASSERT_EQ(dialogs_->boxes().size(), 2u);
    EXPECT_NE(dialogs_->boxes()[1].text.find("STOCK.B - 84"), std::string::npos)
        << dialogs_->boxes()[1].text;
    EXPECT_EQ(Int("SQTY"), 33);
    Release();
    Click(ui::nbRefresh);
    EXPECT_EQ(Int("SQTY"), 20);
}

// The record manager's key, which its definition keeps from changing (the table's unique
// key is the runtime test's).
TEST_P(NavigatorLocks, ARefusedSaveReportsTheErrorAndKeepsWhatWasTyped)
{
    Click(ui::nbFirst);
    Click(ui::nbNext);
    ASSERT_EQ(Id(), "P00002");
    // Another key typed: the engine refuses the write.
    ui::TQELENTER& id = Edit(u"edId");
    bridge::FldEnter(&id);
    id.SetText(QStringLiteral("P00001"));
    dialogs_->answer(IDOK);
    Click(ui::nbPost);
    const std::vector<BoxRequest> boxes = dialogs_->boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "The record was not saved: its key cannot be changed.");
    EXPECT_EQ(Id(), "P00001");
    EXPECT_EQ(id.Text().trimmed(), QStringLiteral("P00001"));
    EXPECT_EQ(Ids(), "P00001 P00002 P00003 P00004 P00005 ");
}

INSTANTIATE_TEST_SUITE_P(Recman, NavigatorLocks, testing::Values(test::kRecman),
                         [](const auto& info) { return std::string(info.param.name); });

// A navigator driving its grid raises the grid-action depth for the action only, and runs
// AfterChange after a move.
TEST_P(NavigatorActions, DrivingTheAttachedGridRaisesTheDepthForTheAction)
{
    ui::TQELDataGrid grid;
    Nav().SetAttachGrid(&grid);
    Nav().SetAttachGridActive(true);
    ASSERT_TRUE(Nav().AttachGridActive());
    const int afters = Int("AFTERS");
    Click(ui::nbNext);
    Click(ui::nbPost);
    EXPECT_EQ(program().screen.gridActionDepth, 0);
    EXPECT_EQ(Int("AFTERS"), afters + 1);
    EXPECT_EQ(Int("CHANGES"), 1);
    // The file was not touched.
    EXPECT_FALSE(Current());
}

}  // namespace
}  // namespace qel::forms
