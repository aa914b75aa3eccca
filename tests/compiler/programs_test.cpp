// The source test programs: every tests/programs/*.qel is compiled into an empty program, run,
// and held against the expectations written in the file itself (tests/programs/README.md
// describes them). One test per file, named after it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/compiler/source_programs.h"

namespace qel {
namespace {

namespace fs = std::filesystem;

fs::path ProgramsFolder()
{
    return fs::path(QEL_TESTS_DIR) / "programs";
}

class ProgramsTest : public test::SourceProgramTest,
                     public ::testing::WithParamInterface<std::string> { };

TEST_P(ProgramsTest, RunsAsExpected)
{
    CompileRunAndCheck(ProgramsFolder() / GetParam(), false);
}

TEST_P(ProgramsTest, RunsTheSameWhenSavedAndLoaded)
{
    CompileRunAndCheck(ProgramsFolder() / GetParam(), true);
}

INSTANTIATE_TEST_SUITE_P(Source, ProgramsTest,
                         ::testing::ValuesIn(test::SourceProgramFiles(ProgramsFolder())),
                         test::SourceProgramTestName);

}  // namespace
}  // namespace qel
