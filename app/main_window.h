// The runtime's main window: the MDI frame with the File, View and Help menus, the running
// programs' menus, the recent-files list and the dictionary label; its close runs the close
// query and ends the message loop, after which the runtime closes (core/runtime/startup.h).
//
// Invariants:
//  - The running-program menus are rebuilt from the core's running-program list whenever they
//    are about to show, so an item can never name a program that has gone.
//  - A user's close goes through only when the close query allows it; the runtime's end
//    (TerminateRuntime, ExitAll) never asks. A close that goes through ends the message loop,
//    whatever windows refuse to close: the character screen's always does.
//  - ExitAll ends the runtime only once the programs it stopped have unwound: nothing is
//    freed under a program that still runs on the stack.
//  - Every action catches what it raises: no exception leaves a Qt handler.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "core/runtime/startup_menus.h"

class QAction;
class QLabel;
class QMdiArea;
class QMenu;

namespace qel {

class RuntimeStartup;
class TPrgData;

class MainWindow : public QMainWindow {
public:
    MainWindow(RuntimeStartup& startup, std::string fileVersion, uint32_t fileFlags);
    ~MainWindow() override;

    // The handle the runtime's posted messages for this window carry.
    uint32_t target() const { return target_; }

    void SetDictionaryLabel(const std::string& text);
    // Whether the recent-files list is written back to the settings file.
    void SetSaveRecentFiles(bool save) { saveRecentFiles_ = save; }
    void LoadRecentFiles();
    const RecentFiles& Recent() const { return recent_; }
    void EnableMenus(bool enable);
    // The splash, while it is visible, holds Help > About back.
    void SetSplash(QWidget* splash) { splash_ = splash; }

    // What Run Program asks while the file manager is in use: the chosen stored name of a
    // kind ("RUN") under a caption, empty when none was chosen.
    using FileManagerPicker = std::function<std::string(std::string_view, std::string_view)>;
    void SetFileManagerPicker(FileManagerPicker picker) { fileManagerPicker_ = std::move(picker); }
    // File > Run Program: asks for a program and starts it.
    void RunProgram();
    // Starts a chosen or recent name and puts it first in the recent-files list.
    void StartChosenProgram(const std::string& name);
    // Brings the program of a running-programs item to the front.
    void RestorePrg(TPrgData* program);
    // Fills both running-program menus from the running-program list.
    void RebuildRunningMenus();
    QMenu* RunningMenu() const { return runningMenu_; }
    QMenu* RunningPopup() const { return popup_; }
    // The three View items.
    void ChooseViewSize(int item);
    void ShowAbout();

    // The runtime ends: ClosingRuntime, then the window closes without asking.
    void TerminateRuntime();
    // The runtime's end asked from outside the programs (UM_EXITALL, which a stand-alone
    // program's end and other runtimes post, SIGTERM and SIGINT, File > Exit): every program
    // stops as QUIT stops it, open boxes are cancelled, and once the programs have unwound
    // (closing their files, rolling back their transactions) the runtime terminates. It only
    // sets flags and schedules, so it may run between two statements.
    void ExitAll();
    // A close asked of the window by another runtime (WM_CLOSE, which a main instance sends
    // its children's form programs as it closes): the close query decides, as for the close
    // box, and once it allows, the programs end as ExitAll ends them.
    void CloseAsked();

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void BuildMenus();
    void FinishExit();
    void RebuildRecentMenu();
    void SaveRecentFiles();

    RuntimeStartup& startup_;
    std::string fileVersion_;
    uint32_t fileFlags_;
    uint32_t target_ = 0;
    QMdiArea* mdi_ = nullptr;
    QLabel* dictionaryLabel_ = nullptr;
    QMenu* fileMenu_ = nullptr;
    QMenu* viewMenu_ = nullptr;
    QMenu* helpMenu_ = nullptr;
    QMenu* runningMenu_ = nullptr;
    QMenu* popup_ = nullptr;
    QMenu* recentMenu_ = nullptr;
    QAction* fileMgrAction_ = nullptr;
    QAction* viewActions_[3] = {};
    QPointer<QWidget> splash_;
    RecentFiles recent_;
    bool saveRecentFiles_ = true;
    bool terminating_ = false;
    bool exitPending_ = false;
    bool closed_ = false;
    std::string chosenFolder_;
    FileManagerPicker fileManagerPicker_;
};

}  // namespace qel
