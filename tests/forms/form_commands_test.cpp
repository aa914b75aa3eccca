// The form management statements over an offscreen form: source programs compiled into an
// empty form program whose current form holds a few controls.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>
#include <QTreeWidgetItemIterator>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "compiler/rt_compiler.h"
#include "controls/base/buttons.h"
#include "controls/base/page_control.h"
#include "controls/components/qel_str_list.h"
#include "controls/components/tree_view.h"
#include "controls/entry/memo_enter.h"
#include "controls/entry/qel_combo_box.h"
#include "controls/entry/qel_enter.h"
#include "controls/grid/data_grid.h"
#include "controls/grid/data_grid_control.h"
#include "controls/grid/grid_column.h"
#include "core/program/program.h"
#include "core/runtime/random_numbers.h"
#include "core/shared/runtime_services.h"
#include "core/shared/runtime_settings.h"
#include "core/vm/command_table.h"
#include "core/vm/evaluator.h"
#include "core/vm/event_runs.h"
#include "core/vm/execute_loop.h"
#include "core/vm/expr_compiler.h"
#include "core/vm/field_transfer.h"
#include "core/vm/operands.h"
#include "forms/form_classes.h"
#include "functions/function_library.h"
#include "forms/form_programs.h"
#include "forms/form_refresh.h"
#include "forms/form_services.h"
#include "forms/grid_host.h"
#include "forms/qel_form.h"
#include "forms/spell_commands.h"
#include "platform/dialogs.h"
#include "platform/message_queue.h"
#include "platform/settings_store.h"
#include "tests/forms/test_app.h"
#include "tests/grid/grid_harness.h"
#include "tests/support/fake_control_services.h"
#include "tests/support/program_builder.h"
#include "tests/support/program_lines.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/scripted_dialogs.h"

namespace qel::forms {
namespace {

namespace fs = std::filesystem;
using namespace ui;

// Holds an empty form program with one current form carrying two entries and a button. Tests run
// statements of the language against it with Run, then look at the controls, the program's screen
// state and the boxes the scripted dialogs recorded.
class FormCommandsTest : public ::testing::Test, public WithApp {
protected:
    // The command and function tables are filled before anything is compiled, since Run needs
    // them. The settings are pointed at a folder named after the process, so that what a statement
    // writes there, such as the chosen spelling language or the added words, stays out of the
    // user's own settings.
    void SetUp() override
    {
        RegisterFormClasses();
        InitCommandTable();
        InitFunctionTable();
        InstallExpressionLayer();
        InstallFunctionLibrary();
        InstallFormCommands(CommandTable());
        InstallQuitAfterEvent();
        previous_ = Services().forms;
        Services().forms = &designed_;
        folder_ = fs::temp_directory_path() / ("form_commands_test_" + std::to_string(::getpid()));
        fs::create_directories(folder_);
        settings_.Set((folder_ / "settings.ini").string());
        SetCurrentProgram(&p());
        p().formProgram = true;
        form_ = new TQELForm();
        form_->SetName(QStringLiteral("CUSTOMERS"));
        form_->SetBounds(40, 30, 360, 220);
        form_->SetProgram(&p());
        form_->SetMainFormFlag(true);
        // The form must be known to the program in two ways: as the current form, which statements
        // work on by default, and in the list of forms, where a form is found by its name.
        p().screen.currentForm = form_->Id();
        p().AddForm(form_->Id());
        // The tags matter to the tests: both entries carry 5 and the button 0, so a statement
        // limited to TAG 5 reaches the entries and leaves the button alone.
        name_ = Add<TQELENTER>("edtName", 10, 10, 5);
        city_ = Add<TQELENTER>("edtCity", 10, 40, 5);
        exit_ = Add<TButton>("btnExit", 10, 80, 0);
    }
    // The form goes first, while its program and services still exist. Messages still waiting are
    // then dropped, so that none of them runs in the next test. A test may have released the form
    // already; the guarded pointer is then null and the delete does nothing.
    void TearDown() override
    {
        delete form_.data();
        PostedMessages().clear();
        SetQuitAfterEvent(nullptr);
        SetCurrentProgram(nullptr);
        Services().forms = previous_;
        fs::remove_all(folder_);
    }

    TPrgData& p() { return builder_.program(); }

    // The form is passed both as the owner and as the parent: the owner is what makes the control
    // findable by name, the parent is where it is drawn. The new control is returned so that a
    // test can check it directly.
    template <class C>
    C* Add(const char* name, int x, int y, int tag)
    {
        auto* control = new C(form_.data());
        control->SetName(QString::fromLatin1(name));
        control->SetParent(form_.data());
        control->SetBounds(x, y, 160, 24);
        control->SetTag(tag);
        return control;
    }

    // The lines are compiled into the one program of the test and run from where they begin.
    // Fields and labels of an earlier Run therefore stay known to later ones, as when H is defined
    // in one call and used in the next.
    void Run(std::vector<std::string> lines)
    {
        test::RunFrom(p(), test::CompileLines(p(), std::move(lines)));
        // A form program's code runs on after its start, through its events.
        p().run.stopFlag = false;
    }
    int32_t IntOf(std::string_view name) { return ValueInt(p(), test::FieldNamed(p(), name)); }
    // Collects the boxes since the start of the test, not just those of the last Run. A test that
    // wants to show that no new box came up compares the number before and after.
    std::vector<std::string> BoxTexts() const
    {
        std::vector<std::string> texts;
        for (const BoxRequest& box : dialogs_->boxes()) texts.push_back(box.text);
        return texts;
    }
    // Matches part of a text, so a test can leave out the rest of a long message. A box from an
    // earlier Run matches as well.
    bool Shown(const std::string& text) const
    {
        for (const std::string& t : BoxTexts())
            if (t.find(text) != std::string::npos) return true;
        return false;
    }

    test::ScopedEnv settings_{"QELPRO_SETTINGS"};
    fs::path folder_;
    test::FakeScreenServices screen_;
    ScopedDialogs dialogs_;
    DesignedFormServices designed_;
    FormServices* previous_ = nullptr;
    test::ProgramBuilder builder_;
    // A guarded pointer, which Qt sets to null when the form is destroyed. Releasing a form is one
    // of the statements under test, and a plain pointer would then be left dangling.
    QPointer<TQELForm> form_;
    TQELENTER* name_ = nullptr;
    TQELENTER* city_ = nullptr;
    TButton* exit_ = nullptr;
};

// Each case starts again from empty entries and the caption Exit, so what a control shows
// afterwards comes from that one statement.
TEST_F(FormCommandsTest, PropertiesAreSetOnOneObjectOrOnEveryObjectOfATag)
{
    struct Case {
        std::vector<std::string> lines;
        QString name, city, exit;
    };
    const Case cases[] = {
        {{"SET_OBJECT edtName PROPERTY Text VALUE 'Ada'"}, "Ada", "", "Exit"},
        // TAG 5 reaches the entries; the button's tag is 0.
        {{"SET_ALL_OBJECTS PROPERTY Text VALUE 'five' TAG 5"}, "five", "five", "Exit"},
        // TAG 0 tries all: the button has a Caption, the entries pass silently.
        {{"SET_ALL_OBJECTS PROPERTY Caption VALUE 'Leave' TAG 0"}, "", "", "Leave"},
    };
    for (const Case& c : cases) {
        name_->SetText({});
        city_->SetText({});
        exit_->SetCaption(QStringLiteral("Exit"));
        Run(c.lines);
        EXPECT_EQ(name_->Text(), c.name) << c.lines[0];
        EXPECT_EQ(city_->Text(), c.city) << c.lines[0];
        EXPECT_EQ(exit_->Caption(), c.exit) << c.lines[0];
    }
    // Setting Caption on the entries, which do not have it, must pass without a message; a box
    // that did appear is reported with its text.
    for (const std::string& t : BoxTexts()) ADD_FAILURE() << t;

    // USE_FORM works on another live form for the statement only.
    auto* other = new TQELForm();
    other->SetName(QStringLiteral("OTHER"));
    auto* memo = new TQELENTER(other);
    memo->SetName(QStringLiteral("edtNote"));
    memo->SetParent(other);
    // The form's id travels through a numeric field, as a program would hold it. The current form
    // has no edtNote, so the text can arrive just by way of H, and the current form must be the
    // old one again afterwards.
    Run({"DEFINE H TYPE N SIZE 10", "H = " + std::to_string(other->Id()),
         "SET_OBJECT edtNote PROPERTY Text VALUE 'there' USE_FORM H"});
    EXPECT_EQ(IntOf("H"), static_cast<int32_t>(other->Id()));
    EXPECT_EQ(memo->Text(), QStringLiteral("there"));
    EXPECT_EQ(p().screen.currentForm, form_->Id());
    delete other;
    // edtName does exist on the current form. Were the dead id to fall back to that form, the
    // entry would show 'gone' instead of staying empty.
    Run({"SET_OBJECT edtName PROPERTY Text VALUE 'gone' USE_FORM H"});
    EXPECT_EQ(name_->Text(), QString()) << "a stale handle reaches no form";
}

// Names in EXCEPT are matched without regard to case. The exceptions are not merely skipped but
// set the other way: before the last statement edtCity and btnExit are both enabled, and
// ENABLE_ALL EXCEPT leaves them disabled.
TEST_F(FormCommandsTest, DisableAllKeepsTheExceptionsAndEnableAllGivesTheIconsBack)
{
    form_->SetBorderIcons(biSystemMenu | biMinimize);
    // DISABLE_ALL takes the border icons down to none, and ENABLE_ALL puts back the saved set. The
    // saved set is filled by hand here, so that the value to be restored is known.
    p().screen.savedBorderIcons = biSystemMenu | biMinimize;
    Run({"DISABLE_ALL EXCEPT 'BTNEXIT'"});
    EXPECT_FALSE(name_->Enabled());
    EXPECT_FALSE(city_->Enabled());
    EXPECT_TRUE(exit_->Enabled());
    EXPECT_EQ(form_->BorderIcons(), 0);
    Run({"ENABLE_ALL"});
    EXPECT_TRUE(name_->Enabled());
    EXPECT_TRUE(city_->Enabled());
    EXPECT_EQ(form_->BorderIcons(), biSystemMenu | biMinimize);
    Run({"ENABLE_ALL EXCEPT 'edtcity', 'BTNEXIT'"});
    EXPECT_TRUE(name_->Enabled());
    EXPECT_FALSE(city_->Enabled());
    EXPECT_FALSE(exit_->Enabled());
}

// The entry sits on the second page while the first is showing, and a control on a hidden page
// cannot take the focus. The statement therefore has to turn the page first, which moves the
// active index from 0 to 1.
TEST_F(FormCommandsTest, SetFocusShowsTheHiddenPageOrSaysWhyItCannot)
{
    auto* pages = Add<PageControl>("pcMain", 180, 10, 0);
    auto* first = new TabSheet(form_.data());
    first->SetName(QStringLiteral("tsFirst"));
    first->SetPageControl(pages);
    auto* second = new TabSheet(form_.data());
    second->SetName(QStringLiteral("tsSecond"));
    second->SetPageControl(pages);
    auto* onSecond = new TQELENTER(form_.data());
    onSecond->SetName(QStringLiteral("edtHidden"));
    onSecond->SetParent(second);
    form_->show();
    form_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form_.data()));
    pages->SetActivePageIndex(0);
    Run({"SET_FOCUS edtHidden"});
    QApplication::processEvents();
    EXPECT_TRUE(onSecond->widget().isVisible());
    EXPECT_TRUE(onSecond->Focused());
    EXPECT_EQ(pages->ActivePageIndex(), 1) << "the page shows as its tab";

    city_->SetEnabled(false);
    // The scripted answer must be queued before the statement runs, because the box is asked for
    // and answered inside Run.
    dialogs_->answer(IDOK);
    Run({"SET_FOCUS edtCity"});
    EXPECT_TRUE(Shown("Cannot focus a disabled or invisible window. OnEDTCITY"));
    Run({"SET_FOCUS nothing"});
    EXPECT_EQ(BoxTexts().size(), 1u) << "an unknown name does nothing";
}

// A grid column is no control of its own, yet SET_FOCUS accepts its name and moves the grid to it.
// CurrentCol counts from 1 while GetItem counts from 0, so colPrice is item 2 and becomes current
// column 3.
TEST_F(FormCommandsTest, SetFocusOnAGridColumnNameMakesItTheCurrentColumn)
{
    // A list grid over three arrays of the recording host, started as binding starts it.
    FakeGridHost host;
    auto* grid = new TQELDataGrid(form_.data());
    grid->SetName(QStringLiteral("grdItems"));
    grid->SetHost(&host);
    grid->SetColCount(3);
    grid->SetFixedCols(0);
    const char* names[] = {"colCode", "colQty", "colPrice"};
    for (int i = 0; i < 3; ++i) {
        host.addArray(QString::fromLatin1(names[i]).toUpper(), {"a", "b", "c"});
        grid->Columns.GetItem(i)->SetName(QString::fromLatin1(names[i]));
        grid->Columns.GetItem(i)->SetFieldName(QString::fromLatin1(names[i]).toUpper());
    }
    // These settings stand in for what a setup statement would supply: list mode, the counter and
    // active count fields, and three active elements out of at most three. They must be in place
    // before StartGrid, which the assertion below confirms.
    grid->ListSetUp = true;
    grid->CounterType = 'R';
    grid->CounterField = {'F', kCounterRef};
    grid->ActiveCountField = {'F', kActiveRef};
    grid->ActiveCount = 3;
    grid->MaxElements = 3;
    grid->Grid().SetViewport(300, 100);
    grid->StartGrid();
    ASSERT_TRUE(grid->Started());
    ASSERT_EQ(grid->CurrentCol(), 1);
    Run({"SET_FOCUS colPrice"});
    EXPECT_EQ(grid->CurrentCol(), 3);
    // The second name belongs to no column. The current column must remain the one set just
    // before, 2, and no box may appear.
    Run({"SET_FOCUS COLQTY", "SET_FOCUS colNone"});
    EXPECT_EQ(grid->CurrentCol(), 2);
    EXPECT_TRUE(BoxTexts().empty());
    // The host is a local of this test and is gone before TearDown deletes the form with its grid.
    // The grid must let go of it here, or it would be left pointing at a dead object.
    grid->SetHost(nullptr);
}

// The words of the offered dialogs, in order.
std::vector<std::string> SpellWords(const ScriptedDialogs& dialogs)
{
    std::vector<std::string> words;
    for (const DialogRecord& r : dialogs.records())
        if (r.kind == DialogRecord::Kind::Spelling) words.push_back(r.spelling.word);
    return words;
}

// The dialogs are scripted, and their records add up over the whole test, so the expected list of
// words grows from one check to the next. Replace changes the text, Ignore leaves it and forgets
// the word, Add leaves it and remembers the word.
TEST_F(FormCommandsTest, CheckSpellingOffersEachMisspeltWordAndAppliesTheAnswer)
{
    auto* memo = Add<TQELMemo>("mmoNote", 10, 120, 7);
    memo->SetLines(QStringLiteral("Please recieve\nthe Zorblax parts"));
    name_->SetText(QStringLiteral("Teh quick"));
    city_->SetText(QStringLiteral("Londn"));

    // One object: the suggestion taken.
    dialogs_->spellAnswer(SpellAnswer{SpellAction::Replace, "The"});
    dialogs_->answer(IDOK);
    Run({"CHECK_SPELLING OBJECT edtName"});
    EXPECT_EQ(name_->Text(), QStringLiteral("The quick"));
    ASSERT_EQ(SpellWords(*dialogs_), std::vector<std::string>{"Teh"});
    const SpellRequest& asked = dialogs_->records().front().spelling;
    EXPECT_EQ(asked.context, "Teh quick");
    EXPECT_NE(std::find(asked.suggestions.begin(), asked.suggestions.end(), "The"),
              asked.suggestions.end());
    EXPECT_TRUE(Shown("The spelling check is complete."));

    // TAG 5: the two entries only; Ignore passes over the word and leaves it.
    dialogs_->spellAnswer(SpellAnswer{SpellAction::Ignore, ""});
    dialogs_->answer(IDOK);
    Run({"CHECK_SPELLING TAG 5"});
    EXPECT_EQ(SpellWords(*dialogs_), (std::vector<std::string>{"Teh", "Londn"}));
    EXPECT_EQ(city_->Text(), QStringLiteral("Londn"));

    // Every text control in component order; Add keeps the word; Cancel ends the check
    // without the closing box.
    dialogs_->spellAnswer(SpellAnswer{SpellAction::Add, ""});
    // The name field was corrected earlier and raises no question. The check asks about Londn,
    // then recieve, and is cancelled at Zorblax, which brings the list to five words. The
    // correction made before the cancel stays in the memo.
    dialogs_->spellAnswer(SpellAnswer{SpellAction::Replace, "receive"});
    dialogs_->spellAnswer(std::nullopt);
    const std::size_t boxes = BoxTexts().size();
    Run({"CHECK_SPELLING"});
    EXPECT_EQ(SpellWords(*dialogs_),
              (std::vector<std::string>{"Teh", "Londn", "Londn", "recieve", "Zorblax"}));
    EXPECT_EQ(memo->Lines(), QStringLiteral("Please receive\nthe Zorblax parts"));
    // The context offered with a word is the memo line it stands on, not the whole text.
    EXPECT_EQ(dialogs_->records().back().spelling.context, "the Zorblax parts");
    EXPECT_EQ(BoxTexts().size(), boxes);
    // The added word is kept on disk, one to a line, in a file named for the language that lies in
    // the same folder as the settings.
    std::ifstream words(folder_ / "spelling-en_US.dic");
    std::string line;
    ASSERT_TRUE(std::getline(words, line));
    EXPECT_EQ(line, "Londn");

    // The added word is known from now on.
    dialogs_->answer(IDOK);
    Run({"CHECK_SPELLING OBJECT edtCity"});
    // Still five words: the entry contains Londn, which was asked about again after Ignore but is
    // not after Add.
    EXPECT_EQ(SpellWords(*dialogs_).size(), 5u);
    EXPECT_EQ(dialogs_->unusedAnswers(), 0u);
}

// Without a dictionary the statement explains itself with the full path it looked for and leaves
// the text unchanged. SETUP offers the installed languages with the present one, en_US,
// preselected, and stores the one that is picked.
TEST_F(FormCommandsTest, CheckSpellingSaysWhenNoDictionaryIsThereAndSetupChoosesOne)
{
    RuntimeSettings& s = Settings();
    const std::string saved = s.spellDictionaries;
    s.spellDictionaries = (folder_ / "none").string();
    name_->SetText(QStringLiteral("Teh"));
    dialogs_->answer(IDOK);
    Run({"CHECK_SPELLING OBJECT edtName"});
    EXPECT_TRUE(Shown("No spelling dictionary is installed: " + (folder_ / "none" / "en_US.dic").string() +
                      " was not found. Install the hunspell-en-us package, or set SpellDictionaries"));
    EXPECT_EQ(name_->Text(), QStringLiteral("Teh"));
    // The settings are shared by the whole process, so the dictionary folder is put back before
    // the rest of the test, which needs the installed languages.
    s.spellDictionaries = saved;

    dialogs_->spellOptionsAnswer("en_GB");
    Run({"CHECK_SPELLING SETUP"});
    ASSERT_FALSE(dialogs_->records().empty());
    const SpellOptionsRequest& options = dialogs_->records().back().spellOptions;
    EXPECT_EQ(options.language, "en_US");
    EXPECT_NE(std::find(options.languages.begin(), options.languages.end(), "en_US"),
              options.languages.end());
    EXPECT_EQ(SpellLanguage(), "en_GB");
    // A language is a name: one that would reach outside the folder is never kept.
    dialogs_->spellOptionsAnswer("../../etc/words");
    Run({"CHECK_SPELLING SETUP"});
    EXPECT_EQ(SpellLanguage(), "en_GB");
}

// The file name is given as copy.txt but the form is written to copy.dfm, because the extension is
// replaced. The question about overwriting must therefore concern copy.dfm, the file that really
// would be lost.
TEST_F(FormCommandsTest, SaveFormWritesTheTextFormAndAsksBeforeItOverwrites)
{
    name_->SetText(QStringLiteral("saved"));
    const std::string target = (folder_ / "copy.txt").string();
    const fs::path written = folder_ / "copy.dfm";
    Run({"SAVE_FORM CUSTOMERS TO '" + target + "'"});
    ASSERT_TRUE(fs::exists(written));
    EXPECT_FALSE(fs::exists(target));
    QFile file(QString::fromStdString(written.string()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.startsWith("object CUSTOMERS: TQELForm")) << text.left(60).toStdString();
    EXPECT_TRUE(text.contains("edtName")) ;
    file.close();

    // The file is cut to nothing so that its size tells what happened: 0 bytes after No, more than
    // 0 after Yes.
    fs::resize_file(written, 0);
    dialogs_->answer(IDNO);
    Run({"SAVE_FORM CUSTOMERS TO '" + target + "'"});
    EXPECT_TRUE(Shown("already exists.  Do you want to overwrite?"));
    EXPECT_EQ(fs::file_size(written), 0u) << "No keeps the file";
    dialogs_->answer(IDYES);
    Run({"SAVE_FORM CUSTOMERS TO '" + target + "'"});
    EXPECT_GT(fs::file_size(written), 0u);

    // One box for each of the two faulty statements below: one names a form that is not open, the
    // other gives no file. Two answers are queued because both statements run in the same call.
    dialogs_->answer(IDOK);
    dialogs_->answer(IDOK);
    Run({"SAVE_FORM NOSUCH TO '" + target + "'", "SAVE_FORM CUSTOMERS"});
    EXPECT_TRUE(Shown("The form name: NOSUCH was not found in the list of active forms and will not be saved."));
    EXPECT_TRUE(Shown("You didn't include a save to file name.  The form will not be saved."));
}

// A form released while the overwrite box is open, as a handler run by the box's wait may
// release it, is no longer saved, and nothing is read past the program's list of forms.
TEST_F(FormCommandsTest, SaveFormSavesNothingOfAFormReleasedWhileItAsks)
{
    // Answers Yes, but first runs a function supplied by the test. This puts the release of the
    // form exactly between the question and the saving, a moment that a queued answer cannot
    // reach.
    struct ReleasingDialogs final : ScriptedDialogs {
        std::function<void()> during;
        int messageBox(const BoxRequest&) override
        {
            during();
            return IDYES;
        }
    };
    auto* second = new TQELForm();
    second->SetName(QStringLiteral("DETAILS"));
    second->SetProgram(&p());
    p().AddForm(second->Id());
    const FormId secondId = second->Id();
    auto releasing = std::make_unique<ReleasingDialogs>();
    // The id is captured by value beforehand, so the release does not have to read it from a form
    // that is going away.
    releasing->during = [&] { p().ReleaseForm(secondId); };
    std::unique_ptr<DialogService> scripted = ReplaceDialogs(std::move(releasing));
    const fs::path written = folder_ / "details.dfm";
    // The file has to exist already, since the overwrite question is asked just then. Its content
    // also serves as the proof: it must still read "kept", even though the answer was Yes.
    std::ofstream(written) << "kept";
    Run({"SAVE_FORM DETAILS TO '" + written.string() + "'"});
    // The scripted dialogs go back in before the checks, so the rest of the fixture finds the
    // service it installed.
    ReplaceDialogs(std::move(scripted));
    std::ifstream in(written);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "kept");
    EXPECT_EQ(p().Forms().size(), 1u);
}

TEST_F(FormCommandsTest, ReleasingASecondFormActivatesTheNamedOneAndTheMainFormEndsTheProgram)
{
    auto* second = new TQELForm();
    second->SetName(QStringLiteral("DETAILS"));
    second->SetProgram(&p());
    p().AddForm(second->Id());
    const QPointer<TQELForm> secondAlive(second);
    Run({"ACTIVATE_FORM DETAILS"});
    EXPECT_EQ(p().screen.currentForm, second->Id());
    // The form to activate is given as a path; folder, extension and case are disregarded, which
    // leaves CUSTOMERS. The release of an unknown form in the same run changes nothing.
    Run({"RELEASE_FORM DETAILS ACTIVATE 'c:\\forms\\customers.dfm'", "RELEASE_FORM NOSUCH"});
    EXPECT_EQ(p().screen.currentForm, form_->Id());
    EXPECT_EQ(p().Forms().size(), 1u);
    ASSERT_FALSE(secondAlive.isNull()) << "released after the statement, not inside it";
    // Deferred deletes are normally carried out by a running event loop. The test has none at this
    // point, so it asks for them explicitly and then sees the form go.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(secondAlive.isNull());

    // The same statement means more for the main form: it is not just removed from the list, its
    // program is destroyed with it.
    Run({"RELEASE_FORM CUSTOMERS"});
    EXPECT_TRUE(p().Destroyed());
}

// ORDER spells out which routines ran, since each shifts it by one digit and adds its own: 1 for
// the earlier SAVEIT, 2 for the later one, 7 for ONCE.
TEST_F(FormCommandsTest, InheritedRunsTheEarlierDefinitionsAndPostmsgRunsAfterTheEvent)
{
    // The first run just puts the routines into the program. GOTO START jumps over their bodies,
    // so none of them runs yet, and the later calls find them compiled.
    Run({"DEFINE ORDER TYPE I", "DEFINE PAD TYPE I", "GOTO START",
         "SAVEIT:", "ORDER = ORDER * 10 + 1", "RET",
         "SAVEIT:", "ORDER = ORDER * 10 + 2", "RET",
         "ONCE:", "ORDER = ORDER * 10 + 7", "RET",
         "START:", "PAD = 0"});
    Run({"ORDER = 0", "INHERITED SAVEIT", "INHERITED ONCE"});
    EXPECT_EQ(IntOf("ORDER"), 1) << "the earlier definition ran, the once-defined label nothing";
    dialogs_->answer(IDOK);
    Run({"INHERITED NOSUCH"});
    EXPECT_TRUE(Shown("The inherited label: NOSUCH was not found and the routine will not be called"));

    // ORDER is 5 when the statements are done, because the posted labels wait. They then run in
    // the order posted: ONCE makes it 57, SAVEIT makes it 572. The unknown NOSUCH between them
    // adds nothing.
    Run({"ORDER = 0", "POSTMSG ONCE", "ORDER = 5", "POSTMSG NOSUCH", "POSTMSG SAVEIT"});
    EXPECT_EQ(IntOf("ORDER"), 5) << "not inside the statement";
    // Running one message may post another, so the queue is emptied in rounds. The limit of ten
    // keeps a message that posts itself again from hanging the test.
    for (int i = 0; i < 10 && !PostedMessages().empty(); ++i) PostedMessages().dispatch();
    EXPECT_EQ(IntOf("ORDER"), 572) << "a label defined twice runs as the compiler calls it";
}

// The number of tabs before a text is its level, so A, tab B, tab C, D gives two children under A
// and then a second top node. The line of blanks is passed over.
TEST_F(FormCommandsTest, WtreeBuildsNodesByIndentAndStopsAtALevelJump)
{
    auto* tree = Add<TQELTreeView>("tvParts", 180, 10, 0);
    auto* lines = new TQELStrList(form_.data());
    lines->SetName(QStringLiteral("slParts"));
    auto* node = new TQELTreeNodeTemplate(form_.data());
    node->SetName(QStringLiteral("tnNew"));
    node->SetText(QStringLiteral("E"));
    // Writes the tree as one line of text, a dot for each ancestor of a node. A child B of A comes
    // out as "A .B", which lets a single comparison check both order and depth.
    auto shape = [&] {
        QString out;
        for (QTreeWidgetItemIterator it(static_cast<QTreeWidget*>(tree)); *it != nullptr; ++it) {
            for (QTreeWidgetItem* up = (*it)->parent(); up != nullptr; up = up->parent()) out += u'.';
            out += (*it)->text(0) + u' ';
        }
        return out.trimmed();
    };
    lines->Lines().SetText(QStringLiteral("A\n\tB\n  \n\tC\nD"));
    Run({"DEFINE NODE TYPE N SIZE 5", "DEFINE NODETEXT TYPE A SIZE 10",
         "WTREE tvParts BUFF slParts COUNTER_FLD NODE NAME NODETEXT SETUP"});
    EXPECT_EQ(shape(), QStringLiteral("A .B .C D"));
    EXPECT_NE(tree->CounterField.type, 0);

    // INSERT takes the new node's text from the template object. No COUNTER_FLD is given here; the
    // tree still has the link it was given by the SETUP before.
    Run({"WTREE tvParts BUFF slParts OBJECT tnNew INSERT"});
    EXPECT_EQ(shape(), QStringLiteral("A .B .C D E"));

    // X stands at level 2 directly after A at level 0. Level 1 is missing, so X has no parent to
    // hang from. Building stops there, and D is not added although its own level would be valid.
    lines->Lines().SetText(QStringLiteral("A\n\t\tX\nD"));
    dialogs_->answer(IDOK);
    Run({"WTREE tvParts BUFF slParts COUNTER_FLD NODE SETUP"});
    EXPECT_EQ(shape(), QStringLiteral("A")) << "the nodes before the error stay";
    EXPECT_TRUE(Shown("Invalid level (2) for item \"X\""));

    dialogs_->answer(IDOK);
    dialogs_->answer(IDOK);
    // The first statement lacks its counter field and the second its template object, so each
    // brings up its own message.
    Run({"WTREE tvParts BUFF slParts SETUP", "WTREE tvParts INSERT"});
    EXPECT_TRUE(Shown("There must be a counter field specified for all WTREE commands"));
    EXPECT_TRUE(Shown("There must be a Template node Object specified for WTREE commands"));

    // A line file fills the tree; a FIFO named in its place is refused without a wait.
    const fs::path file = folder_ / "tree.txt", fifo = folder_ / "tree.fifo";
    // The lines end in carriage return and line feed, and the expected texts show that neither
    // becomes part of a node.
    std::ofstream(file) << "P\r\n\tQ\r\n";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    Run({"WTREE tvParts COUNTER_FLD NODE FILE '" + file.string() + "' SETUP"});
    EXPECT_EQ(shape(), QStringLiteral("P .Q"));
    // Opening a FIFO for reading normally blocks until someone writes to it. Nobody does here, so
    // a statement that simply opened the file would hang the test. The old nodes must also
    // survive, so the refusal has to come before the tree is emptied.
    Run({"WTREE tvParts COUNTER_FLD NODE FILE '" + fifo.string() + "' SETUP"});
    EXPECT_EQ(shape(), QStringLiteral("P .Q")) << "the tree stays as it was";
}

// The first part of a line is the caption and the others fill the following columns. Of the three
// lines one is blank and is skipped, which leaves two items. With DLM ';' the text "nut,M8" is one
// part; without DLM the comma separates it.
TEST_F(FormCommandsTest, ListviewCutsEachLineIntoACaptionAndSubItems)
{
    auto* list = Add<TQELListView>("lvParts", 180, 10, 0);
    auto* lines = new TQELStrList(form_.data());
    lines->SetName(QStringLiteral("slParts"));
    lines->Lines().SetText(QStringLiteral("bolt;M8;40\n \nnut,M8"));
    Run({"DEFINE NODE TYPE N SIZE 5", "LISTVIEW lvParts BUFF slParts COUNTER_FLD NODE SETUP DLM ';'"});
    QTreeWidget& widget = *list;
    ASSERT_EQ(widget.topLevelItemCount(), 2);
    EXPECT_EQ(widget.topLevelItem(0)->text(0), QStringLiteral("bolt"));
    EXPECT_EQ(widget.topLevelItem(0)->text(1), QStringLiteral("M8"));
    EXPECT_EQ(widget.topLevelItem(0)->text(2), QStringLiteral("40"));
    EXPECT_EQ(widget.topLevelItem(1)->text(0), QStringLiteral("nut,M8"));
    Run({"LISTVIEW lvParts BUFF slParts COUNTER_FLD NODE SETUP"});
    EXPECT_EQ(widget.topLevelItem(1)->text(1), QStringLiteral("M8")) << "a comma without DLM";
}

// A small shell script plays the designer and writes down what it was given, one argument to a
// line. The password must not be among the arguments; the script reads it from file descriptor 3
// and records it on a line of its own.
TEST_F(FormCommandsTest, EditRtmStartsTheConfiguredDesignerWithoutTheSecretOnItsCommandLine)
{
    RuntimeSettings& s = Settings();
    // The whole settings object is copied, because several shared values are changed below and
    // must be put back at the end.
    const RuntimeSettings saved = s;
    const fs::path seen = folder_ / "seen.txt";
    const fs::path designer = folder_ / "designer.sh";
    {
        QFile script(QString::fromStdString(designer.string()));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // The script writes to a .part file and renames it when done. The test waits for the final
        // name, so it cannot read a half-written list.
        script.write(("#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > '" + seen.string() +
                      ".part'\necho \"secret=$(cat <&3)\" >> '" + seen.string() + ".part'\nmv '" +
                      seen.string() + ".part' '" + seen.string() + "'\n")
                         .c_str());
    }
    fs::permissions(designer, fs::perms::owner_all);
    s.dataPath = folder_.string();
    s.iniFolder = "/etc/qel";
    s.csServerName = "";
    s.csUserName = "clerk";
    s.csPassword = "hunter2";
    s.reportDesigner = designer.string();
    {
        QFile rtm(QString::fromStdString((folder_ / "sales q1.rtm").string()));
        ASSERT_TRUE(rtm.open(QIODevice::WriteOnly));
    }
    Run({"EDIT_RTM 'sales q1.rtm'"});
    // The designer runs as a process of its own, so its output is awaited, for about two seconds
    // at most (200 rounds of 10 ms).
    for (int i = 0; i < 200 && !fs::exists(seen); ++i) QTest::qWait(10);
    QFile out(QString::fromStdString(seen.string()));
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    const QString folder = QString::fromStdString(folder_.string());
    // The report's name contains a blank and still arrives on one line, which shows that it was
    // passed as a single argument with the data folder put before it.
    EXPECT_EQ(QString::fromUtf8(out.readAll()),
              folder + "\nA\n/etc/qel\n" + folder + "\n~~\nclerk\n[~~]\n23165\n" + folder +
                  "/sales q1.rtm\nsecret=hunter2\n");

    s.reportDesigner.clear();
    dialogs_->answer(IDOK);
    Run({"EDIT_RTM 'sales q1.rtm'"});
    EXPECT_TRUE(Shown("The report designer is not configured"));
    s = saved;
}

// The number is a time in milliseconds, except that 0 does not mean no wait: it sleeps for at
// least 500. WAIT 20 must stay below 500, so it cannot have taken that default.
TEST_F(FormCommandsTest, WaitSleepsAndRandomizeMakesSequencesRepeat)
{
    QElapsedTimer timer;
    timer.start();
    Run({"WAIT 0"});
    EXPECT_GE(timer.elapsed(), 500);
    timer.restart();
    Run({"WAIT 20"});
    EXPECT_GE(timer.elapsed(), 20);
    EXPECT_LT(timer.elapsed(), 500);

    // Each RNDM follows a RANDOMIZE with the same seed, so A and B both receive the first number
    // of the same sequence.
    Run({"DEFINE A TYPE I", "DEFINE B TYPE I", "RANDOMIZE 1234", "A = RNDM()", "RANDOMIZE 1234",
         "B = RNDM()"});
    EXPECT_EQ(IntOf("A"), IntOf("B"));
    EXPECT_EQ(RandomSeed() != 0, true);
}

// A list grid on the form: two columns over NOS and NAMES, bound to its host.
class GridCommandsTest : public FormCommandsTest {
protected:
    // The columns are named and given their fields first, then the grid is bound to its host. The
    // arrays follow in Run. Their sizes matter later: NOS and NAMES leave room to grow from one
    // active element, COLS has exactly one element for each column, and SHORT has too few.
    void SetUp() override
    {
        FormCommandsTest::SetUp();
        grid_ = new DataGridControl(form_.data());
        grid_->SetName(QStringLiteral("grdList"));
        grid_->SetColCount(2);
        const char* names[] = {"colNo", "colName"};
        const char* fields[] = {"NOS", "NAMES"};
        for (int i = 0; i < 2; ++i) {
            grid_->Columns.GetItem(i)->SetName(QString::fromLatin1(names[i]));
            grid_->Columns.GetItem(i)->SetFieldName(QString::fromLatin1(fields[i]));
        }
        BindGridHost(*grid_);
        Run({"DEFINE NOS TYPE A SIZE 6 ARRAY 4", "DEFINE NAMES TYPE A SIZE 12 ARRAY 4",
             "DEFINE CNT,ACT TYPE R", "DEFINE COLS TYPE A SIZE 10 ARRAY 2",
             "DEFINE SHORT TYPE A SIZE 20 ARRAY 1", "NOS[1] = 'A1'", "NAMES[1] = 'anchor'",
             "ACT = 1"});
    }
    // Element `element` (from 1) of the array field.
    std::string TextOf(const std::string& name, int element)
    {
        // Tests count elements from 1 as the language does, while the transfer function counts
        // from 0: element 2 of COLS is read at index 1.
        return FieldToText('F', test::FieldNamed(p(), name).ref, element - 1);
    }
    DataGridControl* grid_ = nullptr;
};

// A setup that lacks its counter field or its active count is refused with a message, and the grid
// must then be neither started nor marked as set up. With both given, the list starts and the
// second column shows NAMES[1], "anchor".
TEST_F(GridCommandsTest, WlistmSetupNeedsItsFieldsAndShowsTheActiveElements)
{
    dialogs_->answer(IDOK);
    dialogs_->answer(IDOK);
    Run({"WLISTM grdList SETUP ACTIVE_ELEMENTS ACT"});
    EXPECT_TRUE(Shown("There must be a counter field specified for all WLISTM commands"));
    Run({"WLISTM grdList SETUP COUNTER_FLD CNT"});
    EXPECT_TRUE(Shown("There must be an active number of elements field specified"));
    EXPECT_FALSE(grid_->Started());
    EXPECT_FALSE(grid_->ListSetUp);

    Run({"WLISTM grdList SETUP COUNTER_FLD CNT ACTIVE_ELEMENTS ACT"});
    ASSERT_TRUE(grid_->Started());
    EXPECT_TRUE(grid_->ListMode());
    EXPECT_EQ(grid_->Grid().Cell(1, 1).trimmed(), QStringLiteral("anchor"));
    EXPECT_EQ(p().screen.gridActionDepth, 0) << "every action lowers what it raised";

    // ADDROW adds an element, and the active count follows into its field.
    Run({"DATA_GRID grdList ADDROW"});
    EXPECT_EQ(IntOf("ACT"), 2);
    EXPECT_EQ(grid_->RowCount(), 3);
    Run({"WLISTM grdList CLOSE"});
    EXPECT_FALSE(grid_->Started());
}

// The grid has two columns, so an array of one element cannot take their names. The start of a
// message is put into that element instead of a partial list. COLS with its two elements receives
// the names and later the field names.
TEST_F(GridCommandsTest, ColumnTextsGoIntoAnArrayLongEnoughAndComboItemsToTheirList)
{
    Run({"DATA_GRID grdList GETARRAYCOLS RECVFLD SHORT"});
    EXPECT_EQ(TextOf("SHORT", 1).substr(0, 14), "Need more elem");
    Run({"DATA_GRID grdList GETARRAYCOLS RECVFLD COLS"});
    // A field is padded to its size, so just the leading characters are compared.
    EXPECT_EQ(TextOf("COLS", 1).substr(0, 5), "colNo");
    EXPECT_EQ(TextOf("COLS", 2).substr(0, 7), "colName");
    Run({"DATA_GRID grdList GETARRAYFLDS RECVFLD COLS"});
    EXPECT_EQ(TextOf("COLS", 2).substr(0, 5), "NAMES");

    // TEXT replaces a grid column's list, line by line; on a combo box it adds one item.
    ui::ColumnSettings& list = grid_->Columns.GetItem(1)->Edit();
    list.ComboItems = {QStringLiteral("old")};
    // The list starts out with "old", which must be gone afterwards; the line break in the text
    // makes two items of it. ADD then appends a third.
    Run({"COMBO_ITEM colName GRID grdList TEXT 'nut' + CHR(13) + CHR(10) + 'bolt'"});
    EXPECT_EQ(list.ComboItems, QStringList({QStringLiteral("nut"), QStringLiteral("bolt")}));
    Run({"COMBO_ITEM colName GRID grdList ADD 'cap'"});
    EXPECT_EQ(list.ComboItems.size(), 3);
    Run({"COMBO_ITEM colName GRID grdList CLEAR"});
    EXPECT_TRUE(list.ComboItems.isEmpty());

    auto* combo = new TQELComboBox(form_.data());
    combo->SetName(QStringLiteral("cbKind"));
    // On the combo box, by contrast, TEXT and ADD each append one item, which gives two. CLR
    // empties its list just as CLEAR did for the column.
    Run({"COMBO_ITEM cbKind TEXT 'a'", "COMBO_ITEM cbKind ADD 'c'"});
    EXPECT_EQ(combo->Items().Count(), 2);
    Run({"COMBO_ITEM cbKind CLR"});
    EXPECT_EQ(combo->Items().Count(), 0);
}

}  // namespace
}  // namespace qel::forms

