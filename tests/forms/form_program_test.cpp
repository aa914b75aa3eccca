// A form program on its designed form, offscreen: small source programs compiled into an
// empty program whose current form holds bound controls. What is typed reaches the field,
// what the program assigns shows after REFRESHFORM, a QUIT in an event ends the program
// after it (unless OnClose refuses), keys become traps, and the placement survives the form.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTest>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "compiler/rt_compiler.h"
#include "controls/entry/qel_combo_box.h"
#include "controls/entry/qel_enter.h"
#include "core/program/program.h"
#include "core/runtime/runtime_services.h"
#include "core/vm/command_table.h"
#include "core/vm/evaluator.h"
#include "core/vm/event_runs.h"
#include "core/vm/execute_loop.h"
#include "core/vm/expr_compiler.h"
#include "core/vm/operands.h"
#include "core/vm/traps.h"
#include "forms/control_values.h"
#include "forms/form_classes.h"
#include "forms/form_programs.h"
#include "forms/form_refresh.h"
#include "forms/qel_form.h"
#include "platform/message_queue.h"
#include "platform/window_messages.h"
#include "tests/forms/test_app.h"
#include "tests/support/fake_control_services.h"
#include "tests/support/program_builder.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/scripted_dialogs.h"

namespace qel::forms {
namespace {

namespace fs = std::filesystem;
using namespace ui;

class FormProgramTest : public ::testing::Test, public WithApp {
protected:
    void SetUp() override
    {
        RegisterFormClasses();
        InitCommandTable();
        InitFunctionTable();
        InstallExpressionLayer();
        InstallFormCommands(CommandTable());
        InstallQuitAfterEvent();
        settingsFile_ = fs::temp_directory_path() /
                        ("form_program_test_" + std::to_string(::getpid()) + ".ini");
        fs::remove(settingsFile_);
        settings_.Set(settingsFile_.string());
        SetCurrentProgram(&p());
        p().formProgram = true;
        form_ = MakeForm();
    }
    void TearDown() override
    {
        delete form_.data();
        PostedMessages().clear();
        SetQuitAfterEvent(nullptr);
        SetCurrentProgram(nullptr);
        fs::remove(settingsFile_);
    }

    TPrgData& p() { return builder_.program(); }

    // A form of the program, made its current form.
    QPointer<TQELForm> MakeForm()
    {
        auto* form = new TQELForm();
        form->SetName(QStringLiteral("CUSTOMERS"));
        form->SetBounds(40, 30, 360, 200);
        p().screen.currentForm = form->Id();
        return form;
    }

    // Compiles the lines into the program; where their code starts.
    int32_t Compile(std::vector<std::string> lines)
    {
        const int32_t start = p().InstructionCount();
        TRTCompilerFull compiler{CompilerSettings{}};
        compiler.SourceList = std::move(lines);
        EXPECT_TRUE(compiler.Compile("TEST"));
        EXPECT_EQ(compiler.ErrorCount(), 0);
        return start;
    }
    void Run(std::vector<std::string> lines)
    {
        p().run.stopFlag = false;
        p().run.programCounter = Compile(std::move(lines));
        RunProgramLoop();
        // A form program's code runs on after its start, through its events.
        p().run.stopFlag = false;
    }
    // The field's value as text, without the padding of its width.
    std::string TextOf(std::string_view name)
    {
        GridFieldRecord record;
        const int32_t ref = LookupField(p(), name, record);
        EXPECT_GE(ref, 0) << name;
        const QString text = QString::fromStdString(ValueText(p(), {'F', static_cast<uint32_t>(ref)}));
        return text.trimmed().toStdString();
    }

    // A control of the form bound to the program's field, as binding leaves it.
    template <class C>
    C& Bound(const QString& name, std::string_view field, int x, int y)
    {
        auto* control = new C(form_.data());
        control->SetName(name);
        control->SetParent(form_.data());
        control->SetBounds(x, y, 200, 24);
        EXPECT_GE(LookupField(p(), field, control->FieldLink), 0) << field;
        return *control;
    }

    // Delivers the oldest posted message to its form; false when none was waiting.
    bool DeliverOne()
    {
        const std::optional<PostedMessage> m = PostedMessages().take();
        if (!m) return false;
        if (TQELForm* form = TQELForm::Find(m->target)) form->handleMessage(*m);
        return true;
    }
    // Delivers what is posted, as the message loop does between events.
    void DeliverPosted()
    {
        for (int i = 0; i < 10 && !PostedMessages().empty(); ++i) PostedMessages().dispatch();
    }

    void SavePicture(const QString& name)
    {
        const fs::path folder = fs::read_symlink("/proc/self/exe").parent_path() / "output";
        fs::create_directories(folder);
        form_->grab().toImage().save(QString::fromStdString((folder / name.toStdString()).string()));
    }

    test::ScopedEnv settings_{"QELPRO_SETTINGS"};
    fs::path settingsFile_;
    test::FakeScreenServices screen_;
    ScopedDialogs dialogs_;
    test::ProgramBuilder builder_;
    QPointer<TQELForm> form_;
};

TEST_F(FormProgramTest, TypedTextReachesItsFieldAndAnAssignmentShowsAfterRefresh)
{
    Run({"DEFINE CUSTNAME TYPE A SIZE 12", "DEFINE QTY TYPE I SIZE 5"});
    TQELENTER& name = Bound<TQELENTER>(QStringLiteral("NAME"), "CUSTNAME", 10, 10);
    TQELENTER& qty = Bound<TQELENTER>(QStringLiteral("QTY"), "QTY", 10, 50);
    form_->show();
    form_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form_.data()));

    name.SetFocus();
    for (const char c : std::string("Ada Lovelace")) {
        QTest::keyClick(&name.widget(), c);
        QApplication::processEvents();
    }
    StoreControlToField(name, true);
    EXPECT_EQ(TextOf("CUSTNAME"), "Ada Lovelace");
    qty.SetText(QStringLiteral("12a3"));
    StoreControlToField(qty, true);
    EXPECT_EQ(TextOf("QTY"), "123");

    Run({"CUSTNAME = 'Grace Hopper'", "QTY = 7"});
    EXPECT_EQ(name.Text(), QStringLiteral("Ada Lovelace")) << "nothing shows before the refresh";
    Run({"REFRESHFORM"});
    EXPECT_EQ(name.Text(), QStringLiteral("Grace Hopper"));
    EXPECT_EQ(qty.Text().trimmed(), QStringLiteral("7"));
    SavePicture(QStringLiteral("form_program_refreshed.png"));

    // A form that refreshes nothing, by its statement or by its message.
    form_->SetNo_Refresh(true);
    Run({"CUSTNAME = 'Alan Turing'", "REFRESHFORM"});
    EXPECT_EQ(name.Text(), QStringLiteral("Grace Hopper"));
}

TEST_F(FormProgramTest, ARefreshInsideADisplayLabelAndTheSkippedControlAreLeftAlone)
{
    Run({"DEFINE CUSTNAME TYPE A SIZE 12", "DEFINE SHOWN TYPE I", "GOTO START", "DISP:",
         "SHOWN = SHOWN + 1", "CUSTNAME = 'inside'", "REFRESHFORM", "RET", "START:",
         "CUSTNAME = 'outside'"});
    TQELENTER& name = Bound<TQELENTER>(QStringLiteral("NAME"), "CUSTNAME", 10, 10);
    name.SetDispPrgLoc(p().FindLabel("DISP"));
    Run({"REFRESHFORM"});
    EXPECT_EQ(TextOf("SHOWN"), "1") << "the label's own refresh did not recurse";
    EXPECT_EQ(name.Text(), QStringLiteral("inside"));

    name.SetDispPrgLoc(-1);
    name.SetText(QStringLiteral("typing"));
    SkipOnceName() = QStringLiteral("NAME");
    Run({"REFRESHFORM"});
    EXPECT_EQ(name.Text(), QStringLiteral("typing"));
    EXPECT_TRUE(SkipOnceName().isEmpty());
    Run({"REFRESHFORM"});
    EXPECT_EQ(name.Text(), QStringLiteral("inside"));
}

TEST_F(FormProgramTest, ADropDownListSelectsTheItemThatBeginsWithTheCode)
{
    Run({"DEFINE STATE TYPE A SIZE 2", "STATE = 'NY'"});
    TQELComboBox& combo = Bound<TQELComboBox>(QStringLiteral("STATES"), "STATE", 10, 10);
    combo.SetStyle(TComboBoxStyle::csDropDownList);
    combo.Items().SetText(QStringLiteral("CA California\nNY New York\nTX Texas"));
    Run({"REFRESHFORM"});
    EXPECT_EQ(combo.ItemIndex(), 1);
}

}  // namespace
}  // namespace qel::forms
