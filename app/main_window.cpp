// The main window and its menus. See main_window.h.
#include "app/main_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <exception>
#include <filesystem>

#include "app/about_box.h"
#include "core/output/control_services.h"
#include "core/program/program.h"
#include "core/program/program_lists.h"
#include "core/program/run_errors.h"
#include "core/runtime/start_program.h"
#include "core/runtime/startup.h"
#include "core/runtime/startup_settings.h"
#include "core/runtime/sys_data.h"
#include "core/shared/runtime_services.h"
#include "core/shared/runtime_settings.h"
#include "platform/codepage.h"
#include "platform/dialogs.h"
#include "platform/handles.h"
#include "platform/ini_file.h"
#include "platform/paths.h"
#include "platform/qt_keys.h"

namespace qel {

namespace {

// The text is Windows-1252 bytes, but fromStdString reads UTF-8, so it is converted first: byte E9
// (é) becomes C3 A9 and then one QString character. Without this, accented names would show as
// replacement characters.
QString FromBytes(const std::string& text)
{
    return QString::fromStdString(Utf8From1252(text));
}

// No exception may leave a Qt handler; what one raises is reported like a run-time error.
template <class F>
void Guarded(F&& action)
{
    // After a throw control returns normally, so a caller sees only what the action had assigned
    // by then. CloseAsked and closeEvent rely on this: their flag starts false, so a close query
    // that throws counts as a refusal.
    try {
        action();
    } catch (const std::exception& e) {
        RunWarning(e.what());
    } catch (...) {
        RunWarning("Internal error");
    }
}

bool FileExists(std::string_view name)
{
    // A name that resolves to a folder, or to nothing, counts as absent. The same test decides
    // which recent names are obsolete and which program file Run Program takes.
    const auto path = ResolvePath(name);
    return path && std::filesystem::is_regular_file(*path);
}

}  // namespace

MainWindow::MainWindow(RuntimeStartup& startup, std::string fileVersion, uint32_t fileFlags)
    : startup_(startup), fileVersion_(std::move(fileVersion)), fileFlags_(fileFlags)
{
    // Stored as void*, so whoever looks the handle up must cast back to MainWindow*, not to a base
    // class. The destructor releases it.
    target_ = Handles().add(HandleKind::Window, static_cast<void*>(this));
    setWindowTitle("QEL Professional");
    // The window is still hidden, so Qt holds the resize event back until just before it is shown.
    // By then dictionaryLabel_, which resizeEvent moves, exists.
    resize(800, 511);
    mdi_ = new QMdiArea(this);
    setCentralWidget(mdi_);
    dictionaryLabel_ = new QLabel(this);
    BuildMenus();
}

MainWindow::~MainWindow()
{
    Handles().release(target_);
}

void MainWindow::BuildMenus()
{
    fileMenu_ = menuBar()->addMenu("&File");
    fileMenu_->addAction("&Run Program", this, [this] { Guarded([this] { RunProgram(); }); });
    runningMenu_ = fileMenu_->addMenu("Run Prgs Active");
    runningMenu_->setEnabled(false);
    popup_ = new QMenu(this);
    fileMenu_->addSeparator();
    recentMenu_ = fileMenu_->addMenu("Reopen");
    fileMgrAction_ = fileMenu_->addAction("File Mgr In Use");
    fileMgrAction_->setCheckable(true);
    connect(fileMgrAction_, &QAction::toggled, this, [](bool on) { Settings().fileMgrInUse = on; });
    fileMenu_->addAction("E&xit", this, [this] { Guarded([this] { ExitAll(); }); });
    // The rebuild hangs on the File menu, not on "Run Prgs Active" itself: that submenu is
    // disabled while empty and could not be opened to refill itself.
    connect(fileMenu_, &QMenu::aboutToShow, this, [this] {
        RebuildRunningMenus();
        // setChecked emits toggled only when the state changes, and the handler then writes back
        // the value just read, so the setting stays as it was.
        fileMgrAction_->setChecked(Settings().fileMgrInUse);
    });
    connect(popup_, &QMenu::aboutToShow, this, [this] { RebuildRunningMenus(); });

    viewMenu_ = menuBar()->addMenu("View");
    const char* const names[] = {"A - 640 x 480 small", "B - 1024 x 768 medium",
                                 "C - 1280 x 1024 large"};
    for (int i = 0; i < 3; ++i) {
        viewActions_[i] = viewMenu_->addAction(names[i], this,
                                               [this, i] { Guarded([&] { ChooseViewSize(i); }); });
        viewActions_[i]->setCheckable(true);
    }
    // A checkable item flips its own tick when clicked, whether or not the size was written, so
    // the ticks are set afresh at each showing. An empty result equals no index and leaves all
    // three unticked.
    connect(viewMenu_, &QMenu::aboutToShow, this, [this] {
        const int fontSizeText = SysDataExists() ? SysData().display.fontSizeText : 0;
        const std::optional<int> item = CheckedViewItem(fontSizeText);
        for (int i = 0; i < 3; ++i) viewActions_[i]->setChecked(item == i);
    });

    helpMenu_ = menuBar()->addMenu("&Help");
    helpMenu_->addAction("&About", this, [this] { Guarded([this] { ShowAbout(); }); });
    RebuildRecentMenu();
}

void MainWindow::SetDictionaryLabel(const std::string& text)
{
    dictionaryLabel_->setText(FromBytes(text));
    // The label sits in no layout, so nothing else fits its size to the new text.
    dictionaryLabel_->adjustSize();
}

void MainWindow::EnableMenus(bool enable)
{
    fileMenu_->setEnabled(enable);
    viewMenu_->setEnabled(enable);
    helpMenu_->setEnabled(enable);
}

void MainWindow::LoadRecentFiles()
{
    recent_.Load(IniFile(SettingsFilePath(Settings().iniFolder)));
    RebuildRecentMenu();
}

void MainWindow::SaveRecentFiles()
{
    // With saving off, changes to the list still show in the menu but last only as long as this
    // window.
    if (!saveRecentFiles_) return;
    IniFile ini(SettingsFilePath(Settings().iniFolder));
    recent_.Save(ini);
}

void MainWindow::RebuildRecentMenu()
{
    recentMenu_->clear();
    recentMenu_->addAction("&Clear MRU List", this, [this] {
        recent_.Clear();
        SaveRecentFiles();
        RebuildRecentMenu();
    });
    recentMenu_->addAction("&Remove Obsolete", this, [this] {
        recent_.RemoveObsolete(FileExists);
        SaveRecentFiles();
        RebuildRecentMenu();
    });
    if (!recent_.Names().empty()) recentMenu_->addSeparator();
    // Each item holds its own copy of the name: choosing it changes recent_ and rebuilds this
    // menu, so a reference into the list might not survive until the program is started.
    for (const std::string& name : recent_.Names())
        recentMenu_->addAction(FromBytes(name), this,
                               [this, name] { Guarded([&] { StartChosenProgram(name); }); });
}

void MainWindow::RunProgram()
{
    if (Settings().fileMgrInUse && fileManagerPicker_) {
        const std::string name =
            fileManagerPicker_("RUN", "Load RUN/RWN program from File Manager");
        if (!name.empty()) StartChosenProgram(name);
        return;
    }
    FileRequest request;
    request.title = "Find QEL Program";
    request.filter = "QEL Pro Run Programs (RWN)|*.RWN|QEL 5.1 Run Programs (RUN)|*.RUN";
    request.defaultExt = "RWN";
    // The first request opens in the data folder, later ones in the folder of the last chosen
    // file. A folder that does not resolve leaves the request's folder empty.
    const std::string folder = chosenFolder_.empty() ? Settings().dataPath : chosenFolder_;
    request.folder = ResolvePath(folder).value_or(std::filesystem::path{}).string();
    const std::optional<std::string> chosen = Dialogs().openFileName(request);
    if (!chosen) return;
    // Remembered before the program is checked, so a refused choice still moves the next request
    // to its folder.
    chosenFolder_ = ExtractFilePath(*chosen);
    const std::string upper = UpperCase1252(*chosen);
    const std::optional<std::string> name = RunProgramFileName(upper, FileExists);
    if (!name) {
        RunWarning(MissingRunProgramText(upper));
        return;
    }
    StartChosenProgram(*name);
}

void MainWindow::StartChosenProgram(const std::string& name)
{
    // The list is updated and saved before the start, so the name is kept even when
    // StartProgramByName raises an error.
    recent_.Add(name);
    SaveRecentFiles();
    RebuildRecentMenu();
    StartProgramByName(name);
}

void MainWindow::RebuildRunningMenus()
{
    runningMenu_->clear();
    popup_->clear();
    for (const RunningProgramEntry& entry : RunningPrograms().Entries()) {
        TPrgData* program = entry.program;
        const QString caption = FromBytes(program->fileName);
        for (QMenu* menu : {runningMenu_, popup_})
            menu->addAction(caption, this, [this, program] {
                Guarded([&] {
                    // The item may be chosen after its program has ended, so the pointer is looked
                    // up in the list before RestorePrg dereferences it.
                    if (!RunningPrograms().Contains(program)) {
                        RunWarning("Cannot find program in list during restore procedure.");
                        return;
                    }
                    RestorePrg(program);
                });
            });
    }
    runningMenu_->setEnabled(RunningPrograms().Size() != 0);
}

void MainWindow::RestorePrg(TPrgData* program)
{
    // The program becomes current first, then is shown by its kind: a form program raises its own
    // forms, a character program is attached to the shared screen.
    SetCurrentProgram(program);
    if (program->formProgram)
        program->FormsToFront();
    else
        Services().screen->AttachProgram(*program);
}

void MainWindow::ChooseViewSize(int item)
{
    IniFile ini(SettingsFilePath(Settings().iniFolder));
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a screen the width passed on is 0, and without system data the rows and columns are
    // the DisplaySettings defaults.
    const int width = screen != nullptr ? screen->geometry().width() : 0;
    const DisplaySettings display = SysDataExists() ? SysData().display : DisplaySettings{};
    if (!WriteViewSize(ini, kViewSizes[item], width, display.videoRows, display.videoCols)) {
        RunWarning("The view size could not be written to " + ini.path().string());
        return;
    }
    RunWarning(kViewSizeNote);
}

void MainWindow::ShowAbout()
{
    // The splash goes first: both stay on top and the about box would hide under it.
    while (splash_ && splash_->isVisible())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    AboutForm about(fileVersion_, fileFlags_, this);
    about.exec();
}

void MainWindow::TerminateRuntime()
{
    // Both flags must be set before close(), which calls closeEvent directly; with terminating_
    // still false the close query would run and could refuse.
    Settings().closingRuntime = true;
    terminating_ = true;
    close();
}

void MainWindow::ExitAll()
{
    StopAllPrograms();
    // A box waits for an answer nobody will give: cancelled, its statement ends and the
    // program with it.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QDialog*>(top);
            dialog != nullptr && dialog->isVisible() && dialog->isModal())
            dialog->reject();
    // A repeated call has already stopped programs and cancelled boxes opened since the last one;
    // only a second chain of FinishExit timers is prevented here.
    if (exitPending_) return;
    exitPending_ = true;
    FinishExit();
}

void MainWindow::CloseAsked()
{
    if (closed_ || exitPending_) return;
    bool allowed = false;
    Guarded([&] { allowed = startup_.CanCloseAll(); });
    if (allowed) ExitAll();
}

// Stopped programs leave their waits and loops at once, but their starts, which free them,
// are further down the stack: the close waits until they have returned.
void MainWindow::FinishExit()
{
    constexpr int kUnwindCheckMs = 10;
    // Looks again every 10 ms through the event loop instead of blocking, so the stack can unwind.
    // Programs needing 25 ms are found gone at about the fourth look. The timer is tied to this
    // window and lapses if it is destroyed.
    if (CharacterProgramsRunning()) {
        QTimer::singleShot(kUnwindCheckMs, this, [this] { Guarded([this] { FinishExit(); }); });
        return;
    }
    TerminateRuntime();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // A close arriving after one has gone through is accepted without asking again or ending the
    // loop twice.
    if (closed_) {
        event->accept();
        return;
    }
    bool allowed = terminating_;
    if (!allowed) {
        allowed = false;
        Guarded([&] { allowed = startup_.CanCloseAll(); });
    }
    if (!allowed) {
        event->ignore();
        return;
    }
    closed_ = true;
    // Set here too, because a close the user asked for does not pass through TerminateRuntime.
    Settings().closingRuntime = true;
    event->accept();
    // Not quit(), which gives up when a window refuses to close. The runtime closes once the
    // loop has ended (app_runtime.cpp); without a loop (a test) the startup's owner closes it.
    if (QThread::currentThread()->loopLevel() > 0) QCoreApplication::exit(0);
}

void MainWindow::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    // Keeps the label at a fixed distance from the bottom right corner: at 800 x 511 it goes to
    // (655, 436).
    dictionaryLabel_->move(width() - 145, height() - 75);
}

void MainWindow::keyPressEvent(QKeyEvent* event)
{
    // Alt+F4 stops here and never reaches the base class; F4 without Alt is passed on like other
    // keys.
    if (VirtualKeyFromQt(event->key(), event->modifiers()) == VK_F4 &&
        event->modifiers().testFlag(Qt::AltModifier))
        return;
    QMainWindow::keyPressEvent(event);
}

}  // namespace qel
