// The main window's running-program menus, the splash, the key mapping and Alt+F4, on the
// offscreen platform.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QTimer>
#include <memory>

#include "app/dictionary_services.h"
#include "app/key_mapper.h"
#include "app/main_window.h"
#include "app/splash.h"
#include "controls/base/form.h"
#include "controls/base/mask_edit.h"
#include "core/program/program.h"
#include "core/program/program_lists.h"
#include "core/runtime/startup.h"
#include "core/shared/runtime_settings.h"
#include "platform/message_queue.h"
#include "tests/support/dictionary_fixture.h"
#include "tests/support/scripted_dialogs.h"

namespace qel {
namespace {

// Built on the first call and handed out again on later ones, since Qt allows one QApplication per
// process. argc and argv are static because QApplication keeps referring to them for as long as it
// lives.
QApplication& App()
{
    static int argc = 1;
    static char name[] = "main_window_test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// Sends a press with no release. sendEvent delivers it synchronously, so the widget's handler has
// run by the time this returns.
void Click(QWidget& widget, Qt::MouseButton button)
{
    const QPointF at(10, 10);
    QMouseEvent press(QEvent::MouseButtonPress, at, widget.mapToGlobal(at), button, button,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &press);
}

// Runs a nested event loop for the given milliseconds, so timers and queued events are handled
// meanwhile; a plain sleep would hold them up.
void Wait(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The running-program list, the current program and the posted messages are shared by the whole
// process, so they are emptied around each test. Settings are not reset here: a test that changes
// them saves and restores its own copy.
class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        App();
        RunningPrograms().Clear();
        PostedMessages().clear();
    }
    void TearDown() override
    {
        // The test body's unique_ptrs have freed their programs by now, so the raw pointers left
        // in the list and in the current program must be dropped before another test looks at
        // them.
        RunningPrograms().Clear();
        SetCurrentProgram(nullptr);
        PostedMessages().clear();
    }

    // Makes a blank program that the caller owns. It is neither listed as running nor made
    // current; a test does that itself with the raw pointer, and keeps the owner alive meanwhile.
    std::unique_ptr<TPrgData> Program(const char* fileName)
    {
        auto p = TPrgData::CreateBlank(true, nullptr);
        p->fileName = fileName;
        return p;
    }

    RuntimeStartup startup_;
};

TEST_F(MainWindowTest, RunProgramPicksFromTheFileManagerWhileInUse)
{
    const RuntimeSettings saved = Settings();
    test::DictionaryFolder folder(dict::DictForm::DBase);
    Settings().dataDictPath = folder.DictPath();
    Settings().useFileMgr = true;
    DictionaryServices dictionary;
    ASSERT_EQ(dictionary.Open(), std::nullopt);
    ASSERT_TRUE(Settings().fileMgrInUse);
    MainWindow window(startup_, "1.0.0.0", 0);
    std::string asked;
    // Wraps the dictionary's own picker: the kind and caption are noted, then the real lookup runs
    // and brings up the scripted dialog.
    window.SetFileManagerPicker([&](std::string_view kind, std::string_view caption) {
        asked = std::string(kind) + "|" + std::string(caption);
        return dictionary.LoadFromFileManager(kind, caption);
    });
    ScopedDialogs dialogs;
    // The answer is queued before RunProgram, which asks for it while it runs.
    dialogs->pick(std::nullopt);  // cancelled: nothing starts
    window.RunProgram();
    EXPECT_EQ(asked, "RUN|Load RUN/RWN program from File Manager");
    ASSERT_EQ(dialogs->records().size(), 1u);
    EXPECT_EQ(dialogs->records()[0].kind, DialogRecord::Kind::PickName);
    // The kind asked for is "RUN", yet the list offers RWN programs as well.
    EXPECT_EQ(dialogs->records()[0].pick.entries,
              (std::vector<std::string>{"MENU.RWN", "ORDERS.RUN"}));
    EXPECT_TRUE(window.Recent().Names().empty());
    dictionary.Close();
    Settings() = saved;
}

TEST_F(MainWindowTest, RemovingTheFirstRunningProgramKeepsTheSecondsItemsWorking)
{
    MainWindow window(startup_, "0.1.0.0", 0);
    auto first = Program("FIRST.RWN");
    auto second = Program("SECOND.RWN");
    RunningPrograms().Add(first.get(), 1, "first");
    RunningPrograms().Add(second.get(), 1, "second");
    window.RebuildRunningMenus();
    ASSERT_EQ(window.RunningMenu()->actions().size(), 2);
    EXPECT_TRUE(window.RunningMenu()->isEnabled());

    // The second program now moves from position 1 to 0. Its rebuilt item must still lead to it,
    // which the trigger below proves through CurrentProgram.
    RunningPrograms().Remove(first.get());
    window.RebuildRunningMenus();
    for (QMenu* menu : {window.RunningMenu(), window.RunningPopup()}) {
        ASSERT_EQ(menu->actions().size(), 1);
        EXPECT_EQ(menu->actions().front()->text(), "SECOND.RWN");
    }
    window.RunningPopup()->actions().front()->trigger();
    EXPECT_EQ(CurrentProgram(), second.get());

    RunningPrograms().Remove(second.get());
    window.RebuildRunningMenus();
    EXPECT_FALSE(window.RunningMenu()->isEnabled());
}

TEST_F(MainWindowTest, TenRightClicksCloseTheSplashAndItsTimerStillStartsTheProgram)
{
    bool closed = false;
    StartUpForm splash(77, 200, [&] { closed = true; });
    splash.show();
    for (int i = 0; i < 10; ++i) Click(splash, Qt::RightButton);
    EXPECT_TRUE(closed);
    EXPECT_FALSE(splash.isVisible());
    EXPECT_EQ(splash.RightClicks(), 10);
    // The tenth click hides the splash and calls the callback but posts nothing; the message is
    // left to the timer, which is still running.
    EXPECT_TRUE(PostedMessages().empty());
    // Twice the splash's delay of 200, so its timer has fired by the end.
    Wait(400);
    const auto posted = PostedMessages().take();
    ASSERT_TRUE(posted.has_value());
    EXPECT_EQ(posted->target, 77u);
    EXPECT_EQ(posted->message, UM_RUNDFLTPRG);
    EXPECT_FALSE(splash.TimerPending());
}

TEST_F(MainWindowTest, LeftClicksDoNotCount)
{
    // The long delay keeps the timer from firing during the test, and twelve clicks are more than
    // the ten that would close the splash.
    StartUpForm splash(1, 60000, nullptr);
    splash.show();
    for (int i = 0; i < 12; ++i) Click(splash, Qt::LeftButton);
    EXPECT_EQ(splash.RightClicks(), 0);
    EXPECT_TRUE(splash.isVisible());
}

TEST_F(MainWindowTest, EntryKeyMapping)
{
    auto p = Program("ENTRY.RUN");
    p->entry.fieldEntry = true;
    // Tab yields no code. Its effect is left in the program's entry flags, and the third argument
    // makes the move go backwards.
    EXPECT_FALSE(MapEntryKey(*p, VK_TAB, true, false).has_value());
    EXPECT_TRUE(p->entry.leaveField);
    EXPECT_TRUE(p->entry.backwards);

    // Cleared so that the checks below show what this next call sets, not what Tab left behind.
    p->entry.leaveField = p->entry.backwards = false;
    MapEntryKey(*p, VK_DOWN, false, true);
    EXPECT_TRUE(p->entry.leaveField);
    EXPECT_FALSE(p->entry.backwards);

    p->entry.fieldEntry = false;
    p->entry.leaveField = false;
    p->entry.cursorKeyMapping = true;
    // With field entry off and cursor mapping on, each of these keys returns a code instead of
    // setting leaveField: VK_LEFT gives 992, for example. A letter gives none.
    const std::pair<uint16_t, int> cursor[] = {{VK_LEFT, 992},   {VK_UP, 990},
                                               {VK_RIGHT, 993},  {VK_DOWN, 991},
                                               {VK_INSERT, 994}, {VK_DELETE, 995}};
    for (auto [key, code] : cursor) EXPECT_EQ(MapEntryKey(*p, key, false, false), code);
    EXPECT_FALSE(MapEntryKey(*p, 'A', false, false).has_value());
    EXPECT_FALSE(p->entry.leaveField);
}

// The mapping works on the key pipeline's virtual keys: the control's key steps see the
// character screen's code, and Tab in an entry still moves the focus.
TEST_F(MainWindowTest, KeyMappingReachesTheControlsKeySteps)
{
    ui::Form form;
    ui::MaskEdit edit(&form), next(&form);
    edit.SetParent(&form);
    next.SetParent(&form);
    std::vector<int> seen;
    // Records the key as it stands when the control's step runs, so a mapped key shows up as its
    // code.
    edit.OnKeyDown = [&](ui::Component*, uint16_t& key, ShiftState) { seen.push_back(key); };
    form.show();
    edit.setFocus();
    auto p = Program("ENTRY.RUN");
    SetCurrentProgram(p.get());
    p->entry.cursorKeyMapping = true;
    p->entry.fieldEntry = true;

    // Not installed as an event filter here, so the mapping has to reach the edit through the
    // controls' own key handling.
    KeyMapper keys;
    auto press = [&](int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        QCoreApplication::sendEvent(&edit, &event);
    };
    press(Qt::Key_Left);  // off: the key as it is
    keys.SetKeyMapping(true);
    press(Qt::Key_Left);
    press(Qt::Key_F4, Qt::AltModifier);  // swallowed before any step
    press(Qt::Key_Tab);
    // Four presses leave two entries: Left unmapped, then Left as 992. Alt+F4 and Tab never reach
    // OnKeyDown, though Tab still sets leaveField and moves the focus to next.
    EXPECT_EQ(seen, (std::vector<int>{VK_LEFT, 992}));
    EXPECT_TRUE(p->entry.leaveField);
    EXPECT_EQ(form.focusWidget(), &next);
}

TEST_F(MainWindowTest, AltF4ClosesNothing)
{
    ScopedDialogs dialogs;
    MainWindow window(startup_, "0.1.0.0", 0);
    KeyMapper keys;
    // A filter on the application sees an event before the window it is sent to.
    App().installEventFilter(&keys);
    window.show();
    QKeyEvent altF4(QEvent::KeyPress, Qt::Key_F4, Qt::AltModifier);
    QCoreApplication::sendEvent(&window, &altF4);
    App().removeEventFilter(&keys);
    EXPECT_TRUE(window.isVisible());
    // No question was put to the user either.
    EXPECT_TRUE(dialogs->boxes().empty());
}

// File > Exit while a character-screen program waits: the program is stopped as QUIT stops
// it, and the runtime ends only once the program's start has unwound and let it go.
TEST_F(MainWindowTest, FileExitStopsTheProgramsAndEndsOnceTheyHaveUnwound)
{
    const RuntimeSettings saved = Settings();
    MainWindow window(startup_, "0.1.0.0", 0);
    window.show();
    auto program = Program("WAIT.RUN");
    RunningPrograms().Add(program.get(), 0, "WAIT.RUN");
    SetCurrentProgram(program.get());
    bool unwound = false;
    bool endedWhileRunning = false;
    QTimer start;  // the program's start: it lets the program go once its wait has ended
    // Polls every 5 ms for the stop flag, then lets the program go once; the unwound flag makes
    // later ticks do nothing.
    QObject::connect(&start, &QTimer::timeout, [&] {
        if (!program->run.stopFlag || unwound) return;
        unwound = true;
        RunningPrograms().Remove(program.get());
        SetCurrentProgram(nullptr);
    });
    start.start(5);
    // aboutToQuit comes as the event loop ends, so this catches an exit that did not wait for the
    // program.
    const auto connection = QObject::connect(&App(), &QCoreApplication::aboutToQuit,
                                             [&] { endedWhileRunning = !unwound; });
    QAction* exit = nullptr;
    for (QAction* item : window.menuBar()->actions().front()->menu()->actions())
        if (item->text() == "E&xit") exit = item;
    ASSERT_NE(exit, nullptr);
    // Fires once exec is running, since the exit needs a live event loop to end.
    QTimer::singleShot(0, exit, &QAction::trigger);
    QTimer::singleShot(5000, [] { QCoreApplication::exit(1); });  // never hang the suite

    // 0 means File > Exit ended the loop; the fallback timer would give 1.
    EXPECT_EQ(QApplication::exec(), 0);
    QObject::disconnect(connection);
    EXPECT_TRUE(unwound);
    EXPECT_FALSE(endedWhileRunning);
    EXPECT_TRUE(Settings().closingRuntime);
    Settings() = saved;
}

}  // namespace
}  // namespace qel
