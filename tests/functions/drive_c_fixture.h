// A source-program test over a temporary folder that stands for drive C, with C:\DATA\ as
// the data folder. The settings and drive roots are put back after each test.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/shared/runtime_settings.h"
#include "platform/paths.h"
#include "tests/compiler/source_programs.h"
#include "tests/support/scoped_environment.h"

namespace qel::test {

class DriveCProgramTest : public SourceProgramTest {
protected:
    explicit DriveCProgramTest(const std::string& name) : folder_(name) { }

    void SetUp() override
    {
        SourceProgramTest::SetUp();
        ASSERT_FALSE(folder_.path.empty());
        saved_ = Settings();
        std::filesystem::create_directories(folder_.path / "DATA");
        SetDriveRoot('C', folder_.path);
        Settings().dataPath = "C:\\DATA\\";
    }
    void TearDown() override
    {
        Settings() = saved_;
        ClearDriveRoots();
        SourceProgramTest::TearDown();
    }

    TempFolder folder_;
    RuntimeSettings saved_;
};

}  // namespace qel::test
