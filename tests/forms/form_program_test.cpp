// A form program on its designed form, offscreen: small source programs compiled into an
// empty program whose current form holds bound controls. What is typed reaches the field,
// what the program assigns shows after REFRESHFORM, a QUIT in an event ends the program
// after it (unless OnClose refuses), keys become traps, and the placement survives the form.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "compiler/rt_compiler.h"
#include "controls/entry/qel_combo_box.h"
#include "controls/entry/qel_enter.h"
#include "controls/navigator/record_navigator.h"
#include "core/program/opcodes.h"
#include "core/program/program.h"
#include "core/shared/runtime_services.h"
#include "core/vm/command_table.h"
#include "core/vm/evaluator.h"
#include "core/vm/event_runs.h"
#include "core/vm/execute_loop.h"
#include "core/vm/expr_compiler.h"
#include "core/vm/operands.h"
#include "core/vm/traps.h"
#include "forms/control_values.h"
#include "forms/form_classes.h"
#include "forms/form_placement.h"
#include "forms/form_programs.h"
#include "forms/form_refresh.h"
#include "forms/form_resizer.h"
#include "forms/form_services.h"
#include "forms/qel_form.h"
#include "functions/function_library.h"
#include "platform/component_messages.h"
#include "platform/help_viewer.h"
#include "platform/message_queue.h"
#include "platform/settings_store.h"
#include "platform/window_messages.h"
#include "tests/forms/test_app.h"
#include "tests/support/fake_control_services.h"
#include "tests/support/program_builder.h"
#include "tests/support/program_lines.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/scripted_dialogs.h"

namespace qel::forms {
namespace {

namespace fs = std::filesystem;
using namespace ui;

// The fixture gives every test a program of its own in builder_, with one form made current, a
// settings file in the temporary folder, and fakes for the screen and the dialogs. A test compiles
// source lines with Run, binds controls to the fields those lines defined, then acts through key
// clicks or posted messages and reads the fields back with TextOf.
class FormProgramTest : public ::testing::Test, public WithApp {
protected:
    // The tables and form commands are installed before any test compiles a line. Much of this is
    // process-wide, which is why TearDown undoes the quit hook and the current program.
    void SetUp() override
    {
        RegisterFormClasses();
        InitCommandTable();
        InitFunctionTable();
        InstallExpressionLayer();
        InstallFormCommands(CommandTable());
        InstallQuitAfterEvent();
        // The process id keeps two runs of the tests at the same time apart. A file left under the
        // same name by an earlier run is removed, so no old placement can be found.
        settingsFile_ = fs::temp_directory_path() /
                        ("form_program_test_" + std::to_string(::getpid()) + ".ini");
        fs::remove(settingsFile_);
        settings_.Set(settingsFile_.string());
        SetCurrentProgram(&p());
        p().formProgram = true;
        form_ = MakeForm();
    }
    // The form is deleted before the queue is cleared, so anything posted while it goes is dropped
    // too. form_ is a QPointer: where a test has already let the form go it reads null, and the
    // delete does nothing. The current program is reset because builder_ is destroyed after this.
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
        // The caller deletes the form. The returned QPointer turns null when that happens, by
        // whatever route. A second call makes the new form the program's current one in place of
        // the first.
        auto* form = new TQELForm();
        form->SetName(QStringLiteral("CUSTOMERS"));
        form->SetBounds(40, 30, 360, 200);
        form->SetProgram(&p());
        p().screen.currentForm = form->Id();
        return form;
    }

    // Compiles the lines into the program; where their code starts.
    int32_t Compile(std::vector<std::string> lines)
    {
        return test::CompileLines(p(), std::move(lines));
    }
    // Each call adds to the same program and runs from the start of the new lines, so fields,
    // labels and traps of an earlier call are still there for a later one.
    void Run(std::vector<std::string> lines)
    {
        test::RunFrom(p(), Compile(std::move(lines)));
        // A form program's code runs on after its start, through its events.
        p().run.stopFlag = false;
    }
    // The field's value as text, without the padding of its width.
    std::string TextOf(std::string_view name)
    {
        const QString text = QString::fromStdString(ValueText(p(), test::FieldNamed(p(), name)));
        return text.trimmed().toStdString();
    }

    // A control of the form bound to the program's field, as binding leaves it.
    template <class C>
    C& Bound(const QString& name, std::string_view field, int x, int y)
    {
        // The field must have been defined by an earlier Run, otherwise the lookup gives a
        // negative result and the check names the field. The control's name matters as well:
        // SkipOnceName and SetFocusOnObject refer to controls by it.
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
        // Taking a single message lets a test look at the state between an event and whatever that
        // event posted. A message whose form is no longer found is used up and still counts as
        // delivered.
        const std::optional<PostedMessage> m = PostedMessages().take();
        if (!m) return false;
        if (TQELForm* form = TQELForm::Find(m->target)) form->handleMessage(*m);
        return true;
    }
    // Delivers what is posted, as the message loop does between events.
    void DeliverPosted()
    {
        // Handlers may post more messages, which the next rounds pick up. The bound of ten rounds
        // keeps handlers that go on posting from hanging the test.
        for (int i = 0; i < 10 && !PostedMessages().empty(); ++i) PostedMessages().dispatch();
    }

    // The folder is found from the running executable through /proc, so the working directory does
    // not matter. The result of the save is not checked: a picture that can't be written does not
    // fail the test.
    void SavePicture(const QString& name)
    {
        const fs::path folder = fs::read_symlink("/proc/self/exe").parent_path() / "output";
        fs::create_directories(folder);
        form_->grab().toImage().save(QString::fromStdString((folder / name.toStdString()).string()));
    }

    // Members are destroyed in reverse order, so the program in builder_ goes while the dialogs,
    // the screen fake and the settings variable are still in place.
    test::ScopedEnv settings_{"QELPRO_SETTINGS"};
    fs::path settingsFile_;
    test::FakeScreenServices screen_;
    ScopedDialogs dialogs_;
    test::ProgramBuilder builder_;
    QPointer<TQELForm> form_;
};

// Follows a value both ways: from control to field by StoreControlToField, and from field to
// control by a refresh. The store is called directly, so the test does not depend on when an event
// would trigger it.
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
    // The letter does not get as far as the integer field: 12a3 ends up as 123.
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
    // The assignment still reaches the field; only the showing is held back. Both ways to a
    // refresh are tried, the statement here and the posted message below.
    Run({"CUSTNAME = 'Alan Turing'", "REFRESHFORM"});
    PostedMessages().post(form_->Id(), UM_REFRESHFORM);
    DeliverPosted();
    EXPECT_EQ(name.Text(), QStringLiteral("Grace Hopper"));
    // The field has held the new name since the assignment, so one refresh message is enough to
    // show it once the property is off.
    form_->SetNo_Refresh(false);
    PostedMessages().post(form_->Id(), UM_REFRESHFORM);
    DeliverPosted();
    EXPECT_EQ(name.Text(), QStringLiteral("Alan Turing"));
}

// While a number is typed each keystroke is stored (the change handler's store), but the
// text stays as typed: shown formatted at every key, 0.003 would become 0.00 again. Leaving
// the field (the store with redisplay) shows the value as the field took it.
TEST_F(FormProgramTest, ANumberBeingTypedKeepsItsTextUntilTheEntryEnds)
{
    Run({"DEFINE PRICE TYPE N SIZE 9 DEC 2"});
    TQELENTER& price = Bound<TQELENTER>(QStringLiteral("PRICE"), "PRICE", 10, 10);
    form_->show();
    form_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form_.data()));
    price.SetText(QStringLiteral("0.00"));
    price.SetFocus();
    // The caret goes behind 0.00, so that the four Backspace keys below remove exactly its four
    // characters and typing starts on an empty control.
    QTest::keyClick(&price.widget(), Qt::Key_End);
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(&price.widget(), Qt::Key_Backspace);
        // With false the text is stored but not shown again. This runs after every key, also when
        // the last Backspace has left the text empty.
        StoreControlToField(price, false);
    }
    for (const char c : std::string("310.5")) {
        QTest::keyClick(&price.widget(), c);
        StoreControlToField(price, false);
        QApplication::processEvents();
    }
    EXPECT_EQ(price.Text(), QStringLiteral("310.5"));
    EXPECT_EQ(TextOf("PRICE"), "310.50");
    // With true the field's value is written back to the control, which turns the typed 310.5 into
    // 310.50, the form with two decimals that the field already had.
    StoreControlToField(price, true);
    EXPECT_EQ(price.Text().trimmed(), QStringLiteral("310.50"));
}

TEST_F(FormProgramTest, ARefreshInsideADisplayLabelAndTheSkippedControlAreLeftAlone)
{
    // GOTO START jumps over the body of DISP, so this run only defines the label and sets
    // CUSTNAME. The body runs when something calls it by its location.
    Run({"DEFINE CUSTNAME TYPE A SIZE 12", "DEFINE SHOWN TYPE I", "GOTO START", "DISP:",
         "SHOWN = SHOWN + 1", "CUSTNAME = 'inside'", "REFRESHFORM", "RET", "START:",
         "CUSTNAME = 'outside'"});
    TQELENTER& name = Bound<TQELENTER>(QStringLiteral("NAME"), "CUSTNAME", 10, 10);
    // The refresh runs this label before it shows the control. SHOWN goes from 0 to 1, CUSTNAME
    // becomes 'inside', and the REFRESHFORM within the label must do nothing, or the label would
    // call itself without end. The control then shows the value the label has just set.
    name.SetDispPrgLoc(p().FindLabel("DISP"));
    Run({"REFRESHFORM"});
    EXPECT_EQ(TextOf("SHOWN"), "1") << "the label's own refresh did not recurse";
    EXPECT_EQ(name.Text(), QStringLiteral("inside"));

    // A location of -1 means the control has no display label, so the refreshes below no longer
    // touch SHOWN or CUSTNAME.
    name.SetDispPrgLoc(-1);
    name.SetText(QStringLiteral("typing"));
    // The name holds for one refresh only. The first leaves the typed text alone and clears the
    // name, and the second shows the field again.
    SkipOnceName() = QStringLiteral("NAME");
    Run({"REFRESHFORM"});
    EXPECT_EQ(name.Text(), QStringLiteral("typing"));
    EXPECT_TRUE(SkipOnceName().isEmpty());
    Run({"REFRESHFORM"});
    EXPECT_EQ(name.Text(), QStringLiteral("inside"));
}

// The field holds just the two-letter code while the items carry a description behind it, so the
// match is on the beginning of the item. 'NY' finds the second line, which is index 1 counted from
// zero.
TEST_F(FormProgramTest, ADropDownListSelectsTheItemThatBeginsWithTheCode)
{
    Run({"DEFINE STATE TYPE A SIZE 2", "STATE = 'NY'"});
    TQELComboBox& combo = Bound<TQELComboBox>(QStringLiteral("STATES"), "STATE", 10, 10);
    combo.SetStyle(TComboBoxStyle::csDropDownList);
    combo.Items().SetText(QStringLiteral("CA California\nNY New York\nTX Texas"));
    Run({"REFRESHFORM"});
    EXPECT_EQ(combo.ItemIndex(), 1);
}

TEST_F(FormProgramTest, QuitInAClickLabelEndsTheProgramAfterTheEvent)
{
    // START leads straight to PAD = 0, so CLICK is compiled here but runs only when its location
    // is posted.
    Run({"DEFINE DONE TYPE I", "DEFINE PAD TYPE I", "GOTO START", "CLICK:", "QUIT", "DONE = 1", "RET", "START:", "PAD = 0"});
    PostedMessages().post(form_->Id(), UM_RUNLABEL, p().FindLabel("CLICK"));
    // One message only: the end of the program comes through the queue as well, and delivering
    // everything would hide the state in between. At this point QUIT has only set endRequested,
    // and the statements after it have still run.
    ASSERT_TRUE(DeliverOne());
    EXPECT_EQ(TextOf("DONE"), "1") << "the label ran on to its return";
    EXPECT_FALSE(p().Destroyed()) << "the program ends after the event, not inside it";
    EXPECT_TRUE(p().run.endRequested);
    DeliverPosted();
    EXPECT_TRUE(p().Destroyed());
    // The form outlives its program and must let go of it, since the fixture deletes the form only
    // later.
    EXPECT_EQ(form_->Program(), nullptr);
}

// RET 0 is the refusal. The label is asked once, the pending end is withdrawn, and with
// endRequested false again no later event ends the program by surprise.
TEST_F(FormProgramTest, AnOnCloseLabelReturningFalseKeepsTheProgram)
{
    Run({"DEFINE ASKED TYPE I", "DEFINE PAD TYPE I", "GOTO START", "CLICK:", "QUIT", "RET", "CLOSING:",
         "ASKED = ASKED + 1", "RET 0", "START:", "PAD = 0"});
    form_->SetCloseLocation(p().FindLabel("CLOSING"));
    PostedMessages().post(form_->Id(), UM_RUNLABEL, p().FindLabel("CLICK"));
    DeliverPosted();
    EXPECT_EQ(TextOf("ASKED"), "1");
    EXPECT_FALSE(p().Destroyed());
    EXPECT_FALSE(p().run.endRequested);
}

TEST_F(FormProgramTest, KeysBecomeTrapsAndTheAboutKeysReachNoControl)
{
    // The TRAP statement takes effect because it stands before the GOTO and is run. HIT itself is
    // passed over and counts its calls in HITS.
    Run({"DEFINE CUSTNAME TYPE A SIZE 12", "DEFINE HITS TYPE I", "DEFINE PAD TYPE I", "TRAP F2 GOSUB HIT",
         "GOTO START", "HIT:", "HITS = HITS + 1", "RET", "START:", "PAD = 0"});
    TQELENTER& name = Bound<TQELENTER>(QStringLiteral("NAME"), "CUSTNAME", 10, 10);
    form_->show();
    form_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form_.data()));
    name.SetFocus();

    QTest::keyClick(&name.widget(), Qt::Key_F2);
    ASSERT_EQ(PostedMessages().size(), 1u) << "the trap's label is posted, not run in the key";
    EXPECT_EQ(TextOf("HITS"), "0");
    DeliverPosted();
    EXPECT_EQ(TextOf("HITS"), "1");

    // This combination is taken by the form before the control sees it: the about box is asked
    // for, the text stays empty, and no trap is posted.
    QTest::keyClick(&name.widget(), Qt::Key_Return,
                    Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
    EXPECT_TRUE(screen_.Called("ShowAbout"));
    EXPECT_TRUE(name.Text().isEmpty());
    EXPECT_TRUE(PostedMessages().empty());
}

// The same key is pressed before and after its trap is set. Without a trap, F12 clicks the
// navigator's edit button; with one, the program's label runs and the button is left alone.
TEST_F(FormProgramTest, UnsetNavigatorKeysClickItsButtonsUntilTheirTrapIsSet)
{
    Run({"DEFINE CUSTNAME TYPE A SIZE 12", "DEFINE HITS TYPE I", "DEFINE PAD TYPE I",
         "GOTO START", "HIT:", "HITS = HITS + 1", "RET", "START:", "PAD = 0"});
    TQELENTER& name = Bound<TQELENTER>(QStringLiteral("NAME"), "CUSTNAME", 10, 10);
    auto* navigator = new TQELNavigator(form_.data());
    navigator->SetParent(form_.data());
    navigator->SetBounds(10, 60, 240, 25);
    navigator->SetVisibleButtons(1023);  // every button
    // The form passes its unset keys on to the navigator given to SetStdKeyNavigator below, and
    // this property is switched on for that navigator as well.
    navigator->SetStdKeyTraps(true);
    navigator->EnableButtonsByState(false, false, true, false, true, true, true);
    std::vector<TNavigateBtn> clicks;
    navigator->OnClick = [&clicks](Component*, TNavigateBtn button) { clicks.push_back(button); };
    form_->SetStdKeyNavigator(navigator);
    form_->show();
    form_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form_.data()));
    name.SetFocus();

    QTest::keyClick(&name.widget(), Qt::Key_F12);
    EXPECT_EQ(clicks, std::vector<TNavigateBtn>{nbEdit});
    // HIT was compiled by the first Run and is still known to the program, so these lines can name
    // it without defining it again.
    Run({"TRAP F12 GOSUB HIT", "TRAP % GOSUB HIT"});
    QTest::keyClick(&name.widget(), Qt::Key_F12);
    DeliverPosted();
    EXPECT_EQ(clicks.size(), 1u) << "the set trap runs instead";
    EXPECT_EQ(TextOf("HITS"), "1");

    // A printable key can have a trap too. The label runs, which brings HITS to 2, and the
    // character must not also be inserted into the text.
    QTest::keyClick(&name.widget(), Qt::Key_Percent, Qt::ShiftModifier);
    DeliverPosted();
    EXPECT_EQ(TextOf("HITS"), "2");
    EXPECT_FALSE(name.Text().contains(QLatin1Char('%'))) << "the trap takes its key";
}

// An opcode of no statement, for a handler the test puts in.
constexpr uint16_t kTestOpcode = 254;
// The handlers put into the command table capture nothing, so they reach the test's data through
// globals like these two.
TPrgData* gEnding = nullptr;
std::size_t gCountInside = 0;

// Two steps are kept apart here: ending a program, which marks it destroyed, and freeing it, which
// must wait until no event run is open. Code further up the stack could otherwise still be using
// the program.
TEST_F(FormProgramTest, AnEndedProgramIsFreedOnlyOnceNoEventRunIsOpen)
{
    TPrgData& other = AdoptFormProgram(TPrgData::CreateBlank(true, nullptr));
    // RunEventLabel below is given a location and no program, so the test's own program has to be
    // the current one whatever adopting another did.
    SetCurrentProgram(&p());
    const std::size_t adopted = FormProgramCount();
    // A click label of this program ends the other one, as closing its form would.
    gEnding = &other;
    // The table is shared by all tests in the process, so the entry is saved here and put back
    // once the event has run.
    const CommandHandler saved = CommandTable()[kTestOpcode];
    CommandTable()[kTestOpcode] = [](TPrgData&) {
        EndFormProgram(*gEnding);
        FreeEndedFormPrograms();
        gCountInside = FormProgramCount();
    };
    // The count before anything is added is the location of the next instruction, which makes it
    // the label's start.
    const int32_t click = p().InstructionCount();
    builder_.AddOpcode(kTestOpcode);
    builder_.AddOpcode(kOpcodeRET, 5);
    RunEventLabel(click);
    CommandTable()[kTestOpcode] = saved;
    // Reading `other` is valid here only because the event held back the freeing. After the call
    // below the reference must not be used any more.
    EXPECT_TRUE(other.Destroyed());
    EXPECT_EQ(gCountInside, adopted) << "not freed while the event runs";
    FreeEndedFormPrograms();
    EXPECT_EQ(FormProgramCount(), adopted - 1);
}

TEST_F(FormProgramTest, MouseTrapsRunWithThePointWithinTheForm)
{
    Run({"DEFINE HITS TYPE I", "DEFINE PAD TYPE I", "TRAP MOUSE_LBD GOSUB HIT", "GOTO START",
         "HIT:", "HITS = HITS + 1", "RET", "START:", "PAD = 0"});
    form_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.data()));
    // The point is given in the form's own coordinates and arrives unchanged in the program's
    // mouseX and mouseY.
    QTest::mouseClick(form_.data(), Qt::LeftButton, {}, QPoint(100, 120));
    DeliverPosted();
    EXPECT_EQ(TextOf("HITS"), "1");
    EXPECT_EQ(p().screen.mouseX, 100);
    EXPECT_EQ(p().screen.mouseY, 120);

    // A control's press arrives in screen coordinates.
    const QPoint origin = form_->mapToGlobal(QPoint(0, 0));
    // The form has to take its own origin off these coordinates, which leaves 15 and 25 wherever
    // the window stands. Two presses are posted but HITS rises by one, because only the left
    // button has a trap.
    PostedMessages().post(form_->Id(), UM_CTLLBUTTONDOWN, origin.x() + 15, origin.y() + 25);
    PostedMessages().post(form_->Id(), UM_CTLRBUTTONDOWN, origin.x() + 15, origin.y() + 25);
    DeliverPosted();
    EXPECT_EQ(TextOf("HITS"), "2") << "the right button's trap is not set";
    EXPECT_EQ(p().screen.mouseX, 15);
    EXPECT_EQ(p().screen.mouseY, 25);
}

// State of the handler in the next test. The test sets all three again at its start, so a repeated
// run in the same process counts from zero.
int gLabelRuns = 0;
int gDeepest = 0;
TQELForm* gClickForm = nullptr;

TEST_F(FormProgramTest, LabelsBeyondTheNestingBoundWaitAndRunAfterwards)
{
    // Each run posts the next click and lets it in at once, as a fast user's clicks would
    // arrive between the statements of a long label.
    constexpr int kClicks = kMaxEventRuns + 8;
    gLabelRuns = 0;
    gDeepest = 0;
    gClickForm = form_.data();
    const CommandHandler saved = CommandTable()[kTestOpcode];
    CommandTable()[kTestOpcode] = [](TPrgData& q) {
        gDeepest = std::max(gDeepest, EventRunDepth());
        if (++gLabelRuns >= kClicks) return;
        // The program counter already stands behind the opcode being run, so one less is the
        // opcode itself, which is the start of the click label.
        PostedMessages().post(gClickForm->Id(), UM_RUNLABEL, q.run.programCounter - 1);
        // The queue is emptied inside the running label, so each click opens a run within the last
        // until the bound is reached. The loop can end only if a label beyond the bound is kept
        // somewhere other than this queue; put back here, it would be taken again at once, for
        // ever.
        while (const std::optional<PostedMessage> m = PostedMessages().take())
            gClickForm->handleMessage(*m);
    };
    const int32_t click = p().InstructionCount();
    builder_.AddOpcode(kTestOpcode);
    builder_.AddOpcode(kOpcodeRET, 5);
    PostedMessages().post(form_->Id(), UM_RUNLABEL, click);
    DeliverPosted();
    CommandTable()[kTestOpcode] = saved;
    EXPECT_EQ(gLabelRuns, kClicks) << "no click was lost";
    // Equal, not merely below: the runs really did nest as deep as allowed, so the waiting was put
    // to the test.
    EXPECT_EQ(gDeepest, kMaxEventRuns);
    EXPECT_TRUE(dialogs_->boxes().empty()) << "and none was refused";
    EXPECT_EQ(EventRunDepth(), 0);
}

TEST_F(FormProgramTest, APreLabelThatRefusesTheFieldSendsTheFocusOn)
{
    // PRE returns ANSWER, which nothing has set yet. It is therefore 0, a refusal, until a later
    // line assigns 1.
    Run({"DEFINE CUSTNAME TYPE A SIZE 12", "DEFINE CITY TYPE A SIZE 12", "DEFINE ZIP TYPE A SIZE 5",
         "DEFINE ANSWER TYPE I", "DEFINE PAD TYPE I", "CUSTNAME = 'Ada'", "GOTO START", "PRE:",
         "RET ANSWER", "START:", "PAD = 0"});
    TQELENTER& name = Bound<TQELENTER>(QStringLiteral("NAME"), "CUSTNAME", 10, 10);
    TQELENTER& city = Bound<TQELENTER>(QStringLiteral("CITY"), "CITY", 10, 40);
    TQELENTER& zip = Bound<TQELENTER>(QStringLiteral("ZIP"), "ZIP", 10, 70);
    city.SetPrePrgLoc(p().FindLabel("PRE"));
    form_->show();
    form_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form_.data()));
    // Brings 'Ada' into the NAME control. The selection checked at the end needs text to select.
    Run({"REFRESHFORM"});

    // Gives the control the focus, lets Qt handle that, then posts the message that runs the pre
    // label, naming the control it is for. The focus may be elsewhere when this returns.
    const auto enter = [&](TQELENTER& control) {
        control.SetFocus();
        QApplication::processEvents();
        PostedMessages().post(form_->Id(), UM_FIELDPRE, MessageTargetOf(&control));
        DeliverPosted();
    };
    enter(city);
    EXPECT_TRUE(city.PreRetFalse());
    EXPECT_TRUE(zip.widget().hasFocus()) << "the next in the tab order";

    // A control named here takes the place of the next one in the tab order as the target after a
    // refusal.
    city.SetFocusOnObject(QStringLiteral("NAME"));
    enter(city);
    EXPECT_TRUE(name.widget().hasFocus()) << "where the control says";

    // Allowed: the mark goes and the text of the field entered is selected.
    Run({"ANSWER = 1"});
    name.SetAutoSelect(true);
    enter(city);
    EXPECT_FALSE(city.PreRetFalse());
    // NAME has no pre label, so nothing can refuse it, and its text is selected because AutoSelect
    // is on.
    enter(name);
    EXPECT_EQ(name.selectedText(), QStringLiteral("Ada"));
}

// Notes each help request instead of opening a viewer. It keeps only a reference to the list, so
// the list must live longer than the viewer.
class RecordingHelp : public HelpViewer {
public:
    explicit RecordingHelp(std::vector<HelpRequest>& shown) : shown_(shown) { }
    void Show(const HelpRequest& request) override { shown_.push_back(request); }

private:
    std::vector<HelpRequest>& shown_;
};

TEST_F(FormProgramTest, OnlyACompiledHelpFileIsTheFormsToServe)
{
    std::vector<HelpRequest> shown;
    // ReplaceHelp hands back the viewer that was installed. It is put in again at the end of the
    // test, before the list the recording one writes to goes out of scope.
    std::unique_ptr<HelpViewer> previous = ReplaceHelp(std::make_unique<RecordingHelp>(shown));
    form_->SetHelpFile(QStringLiteral("orders.chm"));
    // The request shows two changes on the way: the file name is in capitals, and the trailing
    // blanks of the topic are gone.
    EXPECT_TRUE(form_->FormHelp(TQELForm::HelpCommand::Keyword, 0, QStringLiteral("Totals  ")));
    EXPECT_EQ(form_->HelpFile(), QStringLiteral("ORDERS.CHM"));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].file, "ORDERS.CHM");
    EXPECT_EQ(shown[0].topic, "Totals");
    EXPECT_TRUE(form_->FormHelp(TQELForm::HelpCommand::Context, 42, {}));
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1].context, 42);

    form_->SetHelpFile(QStringLiteral("orders.hlp"));
    // For a .hlp file the form answers false and sends nothing to the viewer, so the number of
    // requests stays at two.
    EXPECT_FALSE(form_->FormHelp(TQELForm::HelpCommand::Context, 42, {}));
    EXPECT_EQ(shown.size(), 2u);
    ReplaceHelp(std::move(previous));
}

TEST_F(FormProgramTest, AFormReleasedByItsOwnClickLabelGoesAfterTheEvent)
{
    // The services are a local object, so the previous pointer has to be back in place before the
    // test returns.
    DesignedFormServices designed;
    FormServices* const previous = Services().forms;
    Services().forms = &designed;
    Run({"DEFINE DONE TYPE I", "DEFINE PAD TYPE I", "PAD = 0"});
    p().AddForm(form_->Id());
    const CommandHandler saved = CommandTable()[kTestOpcode];
    CommandTable()[kTestOpcode] = [](TPrgData& q) { q.ReleaseForm(q.screen.currentForm); };
    const int32_t click = p().InstructionCount();
    builder_.AddOpcode(kTestOpcode);
    // These lines are compiled straight behind the opcode, so the label consists of the release,
    // the assignment and the return. DONE shows that the statements after the release still ran.
    Compile({"DONE = 1", "RET"});
    // The click's label releases the form that runs it, and runs on.
    PostedMessages().post(form_->Id(), UM_RUNTRAP, click);
    DeliverPosted();
    CommandTable()[kTestOpcode] = saved;
    EXPECT_EQ(TextOf("DONE"), "1");
    ASSERT_FALSE(form_.isNull()) << "not inside its own handler";
    // Qt holds deferred deletions until they are sent, so the test sends them itself. Afterwards
    // form_ is null and TearDown has nothing left to delete.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(form_.isNull());
    Services().forms = previous;
}

TEST_F(FormProgramTest, ASecondTrapWhileOneRunsIsDropped)
{
    Run({"DEFINE HITS TYPE I", "DEFINE PAD TYPE I", "GOTO START", "HIT:", "HITS = HITS + 1", "RET", "START:", "PAD = 0"});
    // The mark stands for a trap that is still running. The message is dropped and not kept for
    // later: once the mark is off, a second message brings HITS to 1, where a kept one would have
    // made it 2.
    form_->SetSuspendMark(true);
    PostedMessages().post(form_->Id(), UM_RUNTRAP, p().FindLabel("HIT"));
    DeliverPosted();
    EXPECT_EQ(TextOf("HITS"), "0");
    form_->SetSuspendMark(false);
    PostedMessages().post(form_->Id(), UM_RUNTRAP, p().FindLabel("HIT"));
    DeliverPosted();
    EXPECT_EQ(TextOf("HITS"), "1");
    EXPECT_FALSE(form_->SuspendMark());
}

TEST_F(FormProgramTest, APlacementSurvivesTheFormWhileItsDateIsTheSame)
{
    // Each form made here has the same placement names, so all of them share one saved place. The
    // date alone decides whether a form accepts it.
    const auto remembered = [&](double date) {
        QPointer<TQELForm> form = MakeForm();
        form->SetPlacementNames(QStringLiteral("ORDERS"), QStringLiteral("CUSTOMERS"));
        form->SetRememberSize(true);
        form->SetRememberSizeDate(date);
        return form;
    };
    QPointer<TQELForm> first = remembered(45000.5);
    first->SetBounds(120, 90, 420, 260);
    // Deleting the form is what writes its placement; nothing else in the test saves it.
    delete first.data();
    // The last part of the key is made of the two placement names joined by a dash.
    const std::string key = "Software\\Dunvale\\QEL Pro\\Form Loc Size Storage\\ORDERS-CUSTOMERS";
    EXPECT_EQ(SettingsStore().readDword(key, "Width"), 420);

    QPointer<TQELForm> second = remembered(45000.5);
    EXPECT_TRUE(RestoreFormPlacement(*second));
    EXPECT_EQ(second->geometry(), QRect(120, 90, 420, 260));
    delete second.data();

    // The designer changed the form: the saved place is passed over, then overwritten.
    QPointer<TQELForm> third = remembered(45001.0);
    EXPECT_FALSE(RestoreFormPlacement(*third));
    EXPECT_EQ(third->geometry(), QRect(40, 30, 360, 200));
    delete third.data();
    EXPECT_EQ(SettingsStore().readDword(key, "Width"), 360);

    // A place saved on a screen that is gone comes back on this one.
    SettingsStore().writeInteger(key, "Left", 90000);
    QPointer<TQELForm> fourth = remembered(45001.0);
    EXPECT_TRUE(RestoreFormPlacement(*fourth));
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(area.contains(fourth->geometry())) << fourth->geometry().x();
    delete fourth.data();
}

TEST_F(FormProgramTest, TheSmallestSizeIsAThirdOfTheFormUnlessSet)
{
    // A third of 600 gives the minimum height of 200. The width has a minimum set, so 250 is taken
    // where a third of 900 would be 300. CreateParams works both out without writing them back to
    // the properties.
    form_->SetBounds(0, 0, 900, 600);
    form_->SetAutoResizeMinWidth(250);
    form_->CreateParams();
    EXPECT_EQ(form_->Resizer().MinHeight, 200);
    EXPECT_EQ(form_->Resizer().MinWidth, 250);
    EXPECT_EQ(form_->AutoResizeMinHeight(), 0) << "the property says what the file says";
}

TEST_F(FormProgramTest, TheOtherFormsFollowTheMainFormIntoTheTaskBarAndBack)
{
    QPointer<TQELForm> other = MakeForm();
    other->SetBounds(420, 30, 200, 120);
    // The main form is set for the whole class, not for one object, so it is cleared at the end
    // before the fixture deletes the form it points to.
    TQELForm::SetMainProgramForm(form_.data());
    form_->show();
    other->show();
    QApplication::processEvents();

    form_->showMinimized();
    QApplication::processEvents();
    EXPECT_FALSE(other->isVisible());
    EXPECT_TRUE(other->SuspendMark()) << "its own state changes wait for the group";

    form_->showNormal();
    QApplication::processEvents();
    EXPECT_TRUE(other->isVisible());
    EXPECT_FALSE(other->isMinimized());
    EXPECT_FALSE(other->SuspendMark());
    TQELForm::SetMainProgramForm(nullptr);
    delete other.data();
}

// LOAD_MODAL_FORM waits on its form one message at a time: F2, trapped by the caller, does
// nothing while the modal form shows, the form's modal result is the answer, and afterwards
// the caller's form, traps and depths are as they were. An empty name loads nothing.
TEST_F(FormProgramTest, AModalFormHoldsOffTheCallersTrapsAndGivesItsResult)
{
    DesignedFormServices designed;
    FormServices* const previous = Services().forms;
    Services().forms = &designed;
    InstallFunctionLibrary();
    const fs::path folder =
        fs::temp_directory_path() / ("modal_form_test_" + std::to_string(::getpid()));
    fs::create_directories(folder);
    {
        QFile file(QString::fromStdString((folder / "PICK.DFM").string()));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("object frmPick: TQELForm\n  Width = 240\n  Height = 120\n"
                   "  Caption = 'Pick one'\n  object lblAsk: TLabel\n    Left = 16\n"
                   "    Top = 16\n    Caption = 'Which one?'\n  end\nend\n");
    }
    // Set to something other than zero so that the check after the call can tell a restored depth
    // from one merely reset.
    p().screen.gridActionDepth = 1;
    form_->show();
    QPointer<TQELForm> modal;
    int depthWhileShown = 0;
    // A start value other than the expected 0, so the check fails if the first step never ran.
    std::size_t postedByF2 = 99;
    // Each wait for a message runs the next step. The first looks at the form while it is showing
    // and tries F2, and the second sets the modal result that ends the wait. Two pumps in all show
    // that the call with the empty name did not wait.
    screen_.pumpScript = {
        [&] {
            // While the modal form shows it is the program's current form, so it can be found
            // without knowing its id.
            modal = TQELForm::Find(p().screen.currentForm);
            ASSERT_FALSE(modal.isNull());
            depthWhileShown = p().screen.modalFormDepth;
            QTest::keyClick(&modal->widget(), Qt::Key_F2);
            postedByF2 = PostedMessages().size();
            modal->grab().toImage().save(QString::fromStdString(
                (fs::read_symlink("/proc/self/exe").parent_path() / "output" /
                 "FormProgramTest-modal.png")
                    .string()));
        },
        [&] { modal->SetModalResult(6); },
    };
    // Made before the program runs, because the first step saves its picture there during the
    // call.
    fs::create_directories(fs::read_symlink("/proc/self/exe").parent_path() / "output");
    Run({"DEFINE HITS TYPE I", "DEFINE R TYPE I", "DEFINE E TYPE I", "TRAP F2 GOSUB HIT",
         "GOTO START", "HIT:", "HITS = HITS + 1", "RET", "START:",
         "R = LOAD_MODAL_FORM('" + (folder / "PICK").string() + "')",
         "E = LOAD_MODAL_FORM('')"});
    EXPECT_EQ(screen_.pumps, 2u);
    EXPECT_EQ(depthWhileShown, 1);
    EXPECT_EQ(postedByF2, 0u) << "F2 is ignored while the modal form shows";
    EXPECT_EQ(TextOf("R"), "6");
    EXPECT_EQ(TextOf("E"), "-1");
    EXPECT_EQ(p().screen.currentForm, form_->Id());
    EXPECT_EQ(p().screen.modalFormDepth, 0);
    EXPECT_EQ(p().screen.gridActionDepth, 1);
    EXPECT_EQ(GetTrap(p(), 2).kind, kTrapGosub);
    EXPECT_TRUE(p().Forms().empty()) << "the program's form list lets it go";
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(modal.isNull()) << "the modal form is released";

    // The caller's F2 trap fires again on its own form.
    QTest::keyClick(&form_->widget(), Qt::Key_F2);
    DeliverPosted();
    EXPECT_EQ(TextOf("HITS"), "1");
    p().screen.gridActionDepth = 0;
    Services().forms = previous;
    fs::remove_all(folder);
}

}  // namespace
}  // namespace qel::forms
