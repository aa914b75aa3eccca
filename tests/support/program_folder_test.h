// A test that runs programs from a folder of its own: the command table as built and the run
// marks installed, no current program, scripted dialogs, fake program and screen services,
// and the folder gone at the end. Every scripted answer must have been used.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "core/program/program.h"
#include "core/vm/command_table.h"
#include "tests/support/fake_control_services.h"
#include "tests/support/fake_error_messages.h"
#include "tests/support/fake_program_services.h"
#include "tests/support/run_marks.h"
#include "tests/support/scripted_dialogs.h"

namespace qel::test {

class ProgramFolderTest : public ::testing::Test {
protected:
    // The folder is named from `prefix`, the process and the test, so tests never share one.
    explicit ProgramFolderTest(std::string prefix) : prefix_(std::move(prefix)) { }

    void SetUp() override
    {
        InitCommandTable();
        InstallMarks();
        dir_ = std::filesystem::temp_directory_path() /
               (prefix_ + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        SetCurrentProgram(nullptr);
    }
    void TearDown() override
    {
        SetCurrentProgram(nullptr);
        InitCommandTable();
        std::filesystem::remove_all(dir_);
        EXPECT_EQ(dialogs_->unusedAnswers(), 0u);
    }

    ScopedDialogs dialogs_;
    ScopedErrorMessages messages_;
    FakeProgramServices services_;
    FakeScreenServices screen_;
    std::filesystem::path dir_;

private:
    std::string prefix_;
};

}  // namespace qel::test
