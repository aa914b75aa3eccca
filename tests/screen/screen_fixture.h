// A character screen for the tests of this folder: the offscreen application, the settings
// a test gives, the screen form, and a character-screen program made current with its base
// window, as a program start leaves them.
#pragma once

#include <QApplication>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <string>

#include "core/program/program.h"
#include "core/runtime/program_control_state.h"
#include "core/runtime/sys_data.h"
#include "core/shared/runtime_services.h"
#include "core/vm/assignment_commands.h"
#include "platform/ini_file.h"
#include "screen/character_screen.h"
#include "screen/entry_controls.h"
#include "tests/screen/screen_harness.h"
#include "tests/support/program_builder.h"

namespace qel::screen {

inline QApplication& ScreenTestApp()
{
    static int argc = 1;
    static char name[] = "screen_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

class ScreenTest : public ::testing::Test {
protected:
    ScreenTest() { ScreenTestApp(); }
    ~ScreenTest() override { Stop(); }

    // The program's windows go first, then the screen, then its settings.
    void Stop()
    {
        if (hooks_) {
            Services().assignmentHooks = &DefaultAssignmentHooks();
            hooks_.reset();
        }
        if (builder_) ReleaseProgramControl(builder_->program());
        SetCurrentProgram(nullptr);
        screen_.reset();
        builder_.reset();
        if (SysDataExists()) FreeSysData();
        if (!iniPath_.empty()) std::filesystem::remove(iniPath_);
    }

    // The screen with the settings of `ini` ("QELPRO.INI" text).
    void Start(const std::string& ini = "")
    {
        iniPath_ = std::filesystem::temp_directory_path() /
                   ("screen_test_" + std::to_string(::getpid()) + ".ini");
        std::ofstream(iniPath_) << ini;
        IniFile file(iniPath_);
        CreateSysData(file, SysDataContext{});
        screen_ = std::make_unique<ScriptedScreen>();
        Services().screen = screen_.get();
        screen_->CreateScreenForm();
        builder_ = std::make_unique<test::ProgramBuilder>();
        SetCurrentProgram(&p());
        Windows(p())->SetBaseWindow(screen_->CreateBaseWindow(p()));
        // A program's start brings the screen up; keys are typed on its window.
        screen_->ShowScreen();
    }

    // The form shown and active, as a user has it: clicks and the focus need that.
    void ShowActive()
    {
        form().show();
        form().activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&form()));
    }
    // Stores redisplay the fields they change, as on the running screen, until Stop.
    void UseScreenHooks()
    {
        hooks_ = std::make_unique<ScreenAssignmentHooks>(DefaultAssignmentHooks());
        Services().assignmentHooks = hooks_.get();
    }

    TPrgData& p() { return builder_->program(); }
    ScriptedScreen& script() { return *screen_; }
    TForm2& form() { return *screen_->Form(); }
    TVisualControl& windows() { return *Windows(p()); }
    TextWindow& base() { return static_cast<TextWindow&>(*windows().BaseWindow()); }

    ServicesScope scope_;
    std::filesystem::path iniPath_;
    std::unique_ptr<ScriptedScreen> screen_;
    std::unique_ptr<test::ProgramBuilder> builder_;
    std::unique_ptr<ScreenAssignmentHooks> hooks_;
};

}  // namespace qel::screen
