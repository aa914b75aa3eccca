// The executable's assembly. See app_runtime.h.
#include "app/app_runtime.h"

#include <QApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <system_error>

#include "app/dictionary_services.h"
#include "app/form_list_files.h"
#include "app/key_mapper.h"
#include "app/key_script.h"
#include "app/main_window.h"
#include "app/report_field_reader.h"
#include "app/server_logon.h"
#include "app/splash.h"
#include "compiler/rt_compiler.h"
#include "controls/base/picture.h"
#include "controls/base/window_front.h"
#include "core/output/control_services.h"
#include "core/output/key_wait.h"
#include "core/output/visual_control.h"
#include "core/program/program.h"
#include "core/program/program_services.h"
#include "core/program/run_errors.h"
#include "core/runtime/data_engine_info.h"
#include "core/runtime/startup.h"
#include "core/shared/runtime_services.h"
#include "core/shared/runtime_settings.h"
#include "core/values/value_services.h"
#include "core/vm/assignment_commands.h"
#include "data/commands/file_commands.h"
#include "data/manager/assignment_hooks.h"
#include "data/manager/data_manager.h"
#include "data/manager/engine_versions.h"
#include "data/manager/value_services.h"
#include "data/sql/sql_tables.h"
#include "core/vm/event_runs.h"
#include "forms/form_classes.h"
#include "forms/form_programs.h"
#include "forms/form_refresh.h"
#include "forms/form_services.h"
#include "forms/start_form_program.h"
#include "forms/qel_form.h"
#include "functions/function_library.h"
#include "platform/codepage.h"
#include "platform/input_waits.h"
#include "platform/message_queue.h"
#include "platform/message_queue_links.h"
#include "print/print_commands.h"
#include "print/report/report_commands.h"
#include "print/report_devices/report_engine.h"
#include "print/report_devices/report_preview_window.h"
#include "print/print_output.h"
#include "print/print_progress.h"
#include "print/report/report_commands.h"
#include "print/spool_viewer.h"
#include "print/spool_viewer_window.h"
#include "screen/character_screen.h"
#include "screen/entry_controls.h"
#include "screen/field_entry.h"
#include "screen/field_output_commands.h"
#include "screen/list_window.h"
#include "screen/memo_edit.h"
#include "screen/pictures.h"
#include "screen/menu_commands.h"
#include "screen/question_commands.h"
#include "screen/screen_formats.h"
#include "screen/screen_objects.h"
#include "screen/window_commands.h"

namespace qel {

namespace {

// What the core asks of the windows: the main window's, and the character screen's, which
// the screen serves; form programs start on their designed forms (forms/start_form_program.h).
class AppServices final : public NullProgramServices, public NullScreenServices {
public:
    // Keeps references only, so the window, the start-up, the key mapper and the dictionary must
    // outlive this object; RunRuntime declares them first. The callbacks given to the character
    // screen ask start-up for its instance table each time they run instead of storing the
    // pointer, and formCreated registers the window only when both the table and the endpoint
    // exist.
    AppServices(MainWindow& window, RuntimeStartup& startup, KeyMapper& keys,
                DictionaryServices& dictionary)
        : window_(window),
          startup_(startup),
          keys_(keys),
          dictionary_(dictionary),
          screen_({.formCreated =
                       [&startup] {
                           InstanceTable* table = startup.table();
                           if (table != nullptr && startup.endpoint() != nullptr)
                               table->registerWindow(startup.endpoint()->id(),
                                                     InstanceKind::CharacterScreen);
                       },
                   .instances = [&startup] { return startup.table(); }})
    {
    }

    // ---- ProgramServices ----
    std::optional<ProgramStream> FindProgramStream(std::string_view name) override
    {
        return dictionary_.FindProgramStream(name);
    }
    void ReleaseInstanceSlot() override
    {
        // Without an instance table there is no slot to give back, and the call does nothing.
        if (InstanceTable* table = startup_.table()) table->releaseInstanceSlot();
    }
    void ActivateRunningProgram(TPrgData& program) override { window_.RestorePrg(&program); }
    void ShowSpoolViewer(TPrgData& program, int32_t pageCount) override
    {
        // A runtime that was asked to end shows nothing more that would wait for a person.
        if (!Settings().closingRuntime) qel::ShowSpoolViewer(program, pageCount);
    }
    void RollbackTransaction(TPrgData& program) override
    {
        // The data manager is published by the createDataManager hook once it has been created,
        // and cleared again by ~InstalledServices. Outside that span this call and the two file
        // calls below do nothing.
        if (files::TBtrv* manager = Services().dataManager)
            manager->RollbackProgramTransaction(program);
    }
    void CloseProgramFiles(TPrgData& program) override
    {
        if (files::TBtrv* manager = Services().dataManager) manager->CloseProgramFiles(program);
    }
    void CloseFile(int32_t handle) override
    {
        if (files::TBtrv* manager = Services().dataManager)
            manager->CloseFile(handle, false, false);
    }
    // Posted, so the window closes after the program's end has unwound, not inside it.
    void CloseRuntime() override { PostedMessages().post(window_.target(), UM_EXITALL); }
    // The last character-screen program has ended, or the runtime closes.
    void FreeCharacterScreen() override
    {
        // When the runtime is closing the form itself is freed; between programs it is only
        // hidden.
        if (Settings().closingRuntime)
            screen_.FreeScreenForm();
        else
            screen_.HideScreen();
    }

    // ---- ScreenServices ----
    void CreateScreenForm() override { screen_.CreateScreenForm(); }
    bool ScreenVisible() override { return screen_.ScreenVisible(); }
    void ShowScreen() override { screen_.ShowScreen(); }
    std::unique_ptr<TWindow> CreateBaseWindow(TPrgData& program) override
    {
        return screen_.CreateBaseWindow(program);
    }
    void AttachProgram(TPrgData& program) override { screen_.AttachProgram(program); }
    int CharacterCellWidth() override { return screen_.CharacterCellWidth(); }
    ScreenCells ClientCells() override { return screen_.ClientCells(); }
    void SetKeyMapping(bool on) override { keys_.SetKeyMapping(on); }
    void HideMainWindow() override { window_.hide(); }
    void StartFormProgram(std::string_view name) override { forms::StartFormProgram(name); }
    void QuitApplication() override
    {
        // The flag is set at once, so ShowSpoolViewer and FreeCharacterScreen already behave as in
        // a closing runtime. The termination itself waits for a later pass of the event loop
        // instead of running inside the caller, and Qt drops the timer's call if the window is
        // destroyed first.
        Settings().closingRuntime = true;
        QTimer::singleShot(0, &window_, [this] { window_.TerminateRuntime(); });
    }
    void ShowAbout() override { window_.ShowAbout(); }
    void RepaintCurrentForm(TPrgData& program) override
    {
        // Find gives null when the program has no current form, and then nothing is drawn.
        // repaint() draws at once, where update() would wait for the event loop, which a busy
        // program may not reach for a while.
        if (forms::TQELForm* form = forms::TQELForm::Find(program.screen.currentForm)) form->repaint();
    }
    bool QueryCloseAll() override { return startup_.CanCloseAll(); }
    ScreenPixels DesktopSize() override
    {
        const QScreen* screen = QGuiApplication::primaryScreen();
        // With no screen attached the answer is a value-initialised size.
        if (screen == nullptr) return {};
        return {screen->size().width(), screen->size().height()};
    }
    bool ApplySkin(const std::string& styleSheet) override
    {
        // Set on the application and not on one window, so windows opened later take the look as
        // well.
        qApp->setStyleSheet(QStringFrom1252(styleSheet));
        // Once, so that the windows repaint in their new look; input waits for the program.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        return true;
    }

private:
    MainWindow& window_;
    RuntimeStartup& startup_;
    KeyMapper& keys_;
    DictionaryServices& dictionary_;
    // Owned here, so it is destroyed with the services. That happens after ~InstalledServices has
    // ended the form programs, because RunRuntime declares the installer after this object.
    screen::CharacterScreen screen_;
};

// Runs the work and turns whatever it throws into a warning. RunRuntime wraps the ExitAll of a
// termination request in it, so an exception raised while closing does not travel out through the
// caller of that callback.
template <class F>
void Reported(F&& work)
{
    try {
        work();
    } catch (const std::exception& e) {
        RunWarning(std::string("Internal error: ") + e.what());
    } catch (...) {
        RunWarning("Internal error");
    }
}

// Installs and removes the services around the run, whatever way it ends.
class InstalledServices {
public:
    // Publishes the services in the global Services() record; one AppServices object stands there
    // as both the program and the screen services. A non-null `forms` takes the place of the
    // designed forms, whose static object outlives the run. The value services, assignment hooks,
    // engine versions, data manager and compiler are not set here: the start-up hooks set them
    // later, yet the destructor takes them out too.
    InstalledServices(AppServices& services, FormServices* forms)
    {
        Services().programs = &services;
        Services().screen = &services;
        Services().print = &print_;
        // Every class a designed form may name, before anything may read a form file.
        forms::RegisterFormClasses();
        static forms::DesignedFormServices designedForms;
        Services().forms = forms != nullptr ? forms : &designedForms;
        forms::InstallQuitAfterEvent();
        // The sink holds a QPointer, which Qt sets to null when the control is destroyed. A
        // picture delivered after its form has closed is therefore dropped instead of reaching a
        // dead widget.
        screen::SetFormImageFinder([](TPrgData& p, std::string_view name) -> screen::PictureSink {
            const QPointer<ui::TImage> image = forms::FindFormImage(p, name);
            if (image.isNull()) return {};
            return [image](const QImage& picture) {
                if (!image.isNull()) image->SetPicture(picture);
            };
        });
    }
    // Runs before the services, the compiler, the data manager and the dictionary are destroyed,
    // because RunRuntime declares `installed` after them. Most entries go back to a default
    // object, but the data manager and the compiler become null, which is why AppServices tests
    // the manager before each use.
    ~InstalledServices()
    {
        // Their files, forms and windows go while the services they reach still stand.
        forms::EndAllFormPrograms();
        SetQuitAfterEvent(nullptr);
        screen::SetFormImageFinder(nullptr);
        // RunRuntime set the wake-up; from here a post no longer schedules a dispatch.
        PostedMessages().setWakeup(nullptr);
        Services().screen = &DefaultScreenServices();
        Services().print = &DefaultPrintServices();
        Services().programs = &DefaultProgramServices();
        Services().forms = &DefaultFormServices();
        Services().values = &DefaultValueServices();
        Services().assignmentHooks = &DefaultAssignmentHooks();
        Services().dataEngines = &DefaultDataEngineInfo();
        Services().dataManager = nullptr;
        Services().compiler = nullptr;
    }
    InstalledServices(const InstalledServices&) = delete;
    InstalledServices& operator=(const InstalledServices&) = delete;

private:
    // A member, so it still exists when the destructor's body puts the default print services
    // back.
    PrintOutput print_;
};

// The programs' SQL connections close with the run, while Qt SQL still stands.
struct SqlConnectionsClosed {
    SqlConnectionsClosed() = default;
    ~SqlConnectionsClosed() { sql::RuntimeSqlTables().CloseAll(); }
    SqlConnectionsClosed(const SqlConnectionsClosed&) = delete;
    SqlConnectionsClosed& operator=(const SqlConnectionsClosed&) = delete;
};

}  // namespace

// Assembles the runtime, runs the message loop and closes down. The order of the locals matters:
// they are destroyed in reverse, on the early returns too, so an object must be declared after
// those it points to. The function returns early when the key script cannot be read, when start-up
// does not leave the runtime running, and when a headless run has nothing to run.
int RunRuntime(const AppOptions& options)
{
    // Cleared by the UM_RUNDFLTPRG handler just before the default program starts.
    SetRuntimeStarting(true);
    std::string scriptError;
    // The result may be null without an error, when no script was asked for, so the later uses
    // test the pointer.
    const std::unique_ptr<KeyScript> keyScript = KeyScript::FromEnvironment(scriptError);
    if (!scriptError.empty()) {
        std::fprintf(stderr, "qelrun: %s\n", scriptError.c_str());
        return kExitStartFailed;
    }
    // Declared before the dictionary, the data manager and the services, hence destroyed after
    // them: programs and files are gone by the time the connections close.
    const SqlConnectionsClosed sqlClosed;
    DictionaryServices dictionary;
    // Declared after the dictionary: its files close before the dictionary's engine goes.
    std::unique_ptr<files::TBtrv> dataManager;
    // Services() will hold the addresses of these objects, so they live in this frame and outlast
    // ~InstalledServices, which takes the addresses out again.
    files::DataValueServices dataValues;
    files::DataAssignmentHooks dataHooks;
    // Stores into fields shown on the character screen redisplay them.
    screen::ScreenAssignmentHooks screenHooks(dataHooks);
    files::DataEngineVersions dataEngines;
    ReportFieldReader reportReader;
    std::unique_ptr<TRTCompilerFull> compiler;
    // The hooks only record the work; RuntimeStartup calls them. They capture locals of this
    // function by reference and so must not be called after it returns.
    StartupHooks hooks;
    // The service pointers change only after Create() has succeeded. On failure the core keeps the
    // services it had.
    hooks.createDataManager = [&] {
        dataManager = std::make_unique<files::TBtrv>(dictionary.context(), dictionary.dictionary());
        if (!dataManager->Create()) return false;
        Services().dataManager = dataManager.get();
        Services().values = &dataValues;
        Services().assignmentHooks = &screenHooks;
        Services().dataEngines = &dataEngines;
        return true;
    };
    // The connector exists only for this call, but it works in the engine context that the
    // dictionary and the data manager also use.
    hooks.logOnToServer = [&dictionary](bool child) {
        TableEngineConnector connector(dictionary.context());
        return LogOnToDataServer(connector, Settings(), child, TFLogonRT::Run);
    };
    hooks.openDictionary = [&dictionary] { return dictionary.Open(); };
    hooks.closeDictionary = [&dictionary] { dictionary.Close(); };
    // The compiler receives plain pointers to the dictionary and the report reader. Both are
    // declared before it and so outlive it, and it is published only when both are set.
    hooks.createCompiler = [&compiler, &dictionary, &reportReader] {
        compiler = std::make_unique<TRTCompilerFull>();
        compiler->SetDictionary(&dictionary);
        compiler->SetReportReader(&reportReader);
        Services().compiler = compiler.get();
    };
    hooks.installFunctions = [] {
        InstallFunctionLibrary();
        screen::InstallMemoEditFunction();
    };
    hooks.installCommands = [] {
        files::InstallFileCommands();
        screen::InstallFieldOutputCommands(CommandTable());
        screen::InstallWindowCommands(CommandTable());
        screen::InstallQuestionCommands(CommandTable());
        screen::InstallScreenFormatCommands(CommandTable());
        screen::InstallFieldEntryCommands(CommandTable());
        screen::InstallListCommands(CommandTable());
        screen::InstallScreenObjectCommands(CommandTable());
        screen::InstallMenuCommands(CommandTable());
        InstallPrintCommands(CommandTable());
        InstallReportCommands(CommandTable());
        forms::InstallFormCommands(CommandTable());
    };
    // A headless run shows no window, so a spool goes unseen there.
    if (!options.headless) {
        InstallSpoolViewerWindow();
        InstallPreviewWindow();
    }
    InstallLayoutReportEngine();
    // Passed as a function because the character screen's form does not exist yet and may be freed
    // later; the parent is looked up when it is asked for.
    InstallPrintProgressBars([]() -> QWidget* { return screen::TheScreenForm(); });
    RuntimeStartup startup(std::move(hooks));
    MainWindow window(startup, options.fileVersion, options.fileFlags);
    window.SetFileManagerPicker([&dictionary](std::string_view kind, std::string_view caption) {
        return dictionary.LoadFromFileManager(kind, caption);
    });
    KeyMapper keys;
    // A filter on the application sees an event before the widget it is meant for, so key mapping
    // does not depend on which window has the focus. Qt forgets the filter when `keys` is
    // destroyed.
    qApp->installEventFilter(&keys);
    AppServices services(window, startup, keys, dictionary);
    // A test of a character-screen program gives a headless run its list arguments as files
    // (QELPRO_FORM_LISTS), in the place of the designed forms; without them the forms serve.
    const std::unique_ptr<FormListFiles> formLists =
        options.headless ? FormListFiles::FromEnvironment() : nullptr;
    // The forms pointer is null in a windowed run, which selects the designed forms. `formLists`
    // is declared earlier, so it outlives its entry in Services().
    InstalledServices installed(services, formLists.get());

    StartupInput input;
    input.params = options.params;
    input.exeFolder = options.exeFolder;
    input.systemFolder = options.systemFolder;
    input.fileVersion = options.fileVersion;
    const StartupResult result = startup.Run(input);
    // The message loop is skipped, but the destructors still take the services out and close the
    // SQL connections.
    if (!result.running) {
        // That runtime came to the front without a word; whoever started this one gets one.
        if (result.exitCode == kExitOtherInstance) {
            const std::string text = std::string(kOtherInstanceText) + Settings().dataPath;
            std::fprintf(stderr, "qelrun: %s\n", Utf8From1252(text).c_str());
        }
        return result.exitCode;
    }
    if (options.headless && result.showMainWindow) {
        RunWarning(kNothingToRunText);
        // Marks the teardown that follows as a closing one: FreeCharacterScreen, for one, then
        // frees the form instead of hiding it.
        Settings().closingRuntime = true;
        return kExitNothingToRun;
    }

    QGuiApplication::setApplicationDisplayName(
        QString::fromStdString(Utf8From1252(Settings().caption)));
    // The caption, the dictionary label and the recent-files choice are results of start-up, so
    // the window gets them only now.
    window.setWindowTitle(QString::fromStdString(Utf8From1252(result.mainCaption)));
    window.SetDictionaryLabel(result.dictionaryLabel);
    window.SetSaveRecentFiles(result.saveRecentFiles);
    window.LoadRecentFiles();

    MessageQueue& queue = PostedMessages();
    // Handles the messages addressed to the main window; others posted to it are ignored.
    // UM_EXITALL comes from CloseRuntime and from a failed key script. The handler refers to the
    // window, so it is removed once the loop has ended.
    queue.setHandler(window.target(), [&window](const PostedMessage& m) {
        if (m.message == UM_RUNDFLTPRG) {
            SetRuntimeStarting(false);
            RunDfltPrg();
        }
        if (m.message == UM_EXITALL) window.ExitAll();
        if (m.message == WM_CLOSE) window.CloseAsked();
    });
    queue.setWakeup(ScheduleDispatch);
    // Messages posted during start-up arrived before there was a wake-up to schedule them. Without
    // this check they would lie in the queue until the next post.
    if (!queue.empty()) ScheduleDispatch();
    // A script that cannot go on ends the run as File > Exit does, so its test fails at once.
    if (keyScript)
        keyScript->SetOnFailure([&window] { PostedMessages().post(window.target(), UM_EXITALL); });

    std::unique_ptr<TerminationRequests> termination;
    std::unique_ptr<InstanceRequests> requests;
    try {
        // What the handlers give back when they go: once the runtime closes, a request
        // repeated has nothing left to ask, and the default action would cut the close short
        // (files, journal).
        std::signal(SIGTERM, SIG_IGN);
        std::signal(SIGINT, SIG_IGN);
        // Created before the instance requests, so that if those throw, termination requests are
        // still served.
        termination = std::make_unique<TerminationRequests>(
            [&window] { Reported([&window] { window.ExitAll(); }); });
        InstanceWindowHooks windowHooks;
        windowHooks.isMinimised = [&window] { return window.isMinimized(); };
        windowHooks.bringToFront = [&window] {
            // Qt counts a minimised window as visible, so it passes this test and showNormal()
            // restores it. A window hidden through HideMainWindow stays hidden.
            if (!window.isVisible()) return;
            window.showNormal();
            ui::BringToFront(window);
        };
        requests = std::make_unique<InstanceRequests>(*startup.endpoint(), window.target(),
                                                      std::move(windowHooks));
    } catch (const std::system_error& e) {
        // The runtime still works without them; only outside requests cannot reach it.
        std::fprintf(stderr, "qelrun: %s\n", e.what());
        // With no object to answer them, the signals ignored above would have no effect, so their
        // default action comes back. If only the instance requests failed, `termination` exists
        // and the signals are left to it.
        if (!termination) {
            std::signal(SIGTERM, SIG_DFL);
            std::signal(SIGINT, SIG_DFL);
        }
    }

    if (result.showMainWindow) window.showMaximized();
    // Nobody sees a splash headless, so nobody waits for one either.
    std::unique_ptr<StartUpForm> splash;
    if (options.headless) {
        // Only queued here; the handler runs the default program once exec() lets the dispatcher
        // work.
        PostedMessages().post(window.target(), UM_RUNDFLTPRG);
    } else {
        splash = std::make_unique<StartUpForm>(window.target(), options.splashDelayMs, [&window] {
            if (window.isVisible()) window.EnableMenus(true);
        });
        window.SetSplash(splash.get());
        splash->show();
    }

    // Blocks until the application quits; the posted messages and the splash are served from
    // inside this loop.
    const int code = QApplication::exec();
    // Nothing from outside may arrive while the runtime closes.
    queue.removeHandler(window.target());
    requests.reset();
    termination.reset();
    // Comes after the outside requests have gone but while the services are still installed, since
    // `installed` is destroyed only on return.
    startup.Close();
    // A failed script outranks the loop's own code, so its test sees the failure even when the
    // runtime closed normally.
    if (keyScript && keyScript->Failed()) return kExitKeyScriptFailed;
    return RunExitStatus(code);
}

}  // namespace qel
