// The function families' source programs: every tests/functions/programs/*.qel holds a table
// of calls with the values they must give, run as tests/programs/README.md describes, with the
// library installed. Here every box must be expected: one ;EXPECT-ERROR line for each.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "tests/compiler/source_programs.h"

namespace qel {
namespace {

namespace fs = std::filesystem;

fs::path FamilyProgramsFolder()
{
    return fs::path(QEL_TESTS_DIR) / "functions" / "programs";
}

class FamilyProgramsTest : public test::SourceProgramTest,
                           public ::testing::WithParamInterface<std::string> {
protected:
    void RunAndCheck(bool saved)
    {
        // The month names of the dictionary's message table, which DMY and MDY show.
        static constexpr std::string_view kMonths[] = {
            "January", "February", "March",     "April",   "May",      "June",
            "July",    "August",   "September", "October", "November", "December"};
        for (int month = 1; month <= 12; ++month)
            messages_.Set(92 + month, std::string(kMonths[month - 1]) + "   ");
        const test::ProgramFile file =
            CompileRunAndCheck(FamilyProgramsFolder() / GetParam(), saved);
        EXPECT_EQ(Boxes().size(), file.errors.size()) << ::testing::PrintToString(Boxes());
    }
};

TEST_P(FamilyProgramsTest, GivesTheExpectedResults)
{
    RunAndCheck(false);
}

TEST_P(FamilyProgramsTest, GivesTheSameWhenSavedAndLoaded)
{
    RunAndCheck(true);
}

INSTANTIATE_TEST_SUITE_P(Functions, FamilyProgramsTest,
                         ::testing::ValuesIn(test::SourceProgramFiles(FamilyProgramsFolder())),
                         test::SourceProgramTestName);

}  // namespace
}  // namespace qel
