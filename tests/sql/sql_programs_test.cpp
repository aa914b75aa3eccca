// The SQL function's source programs: every tests/sql/programs/*.qel holds calls of SQL over
// the embedded database with the values they must give, run as tests/programs/README.md
// describes. Each program closes what it opened; the tables are closed after it all the same.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "data/sql/sql_tables.h"
#include "tests/compiler/source_programs.h"
#include "tests/sql/sql_test_app.h"

namespace qel {
namespace {

namespace fs = std::filesystem;

fs::path SqlProgramsFolder()
{
    return fs::path(QEL_TESTS_DIR) / "sql" / "programs";
}

class SqlProgramsTest : public test::SourceProgramTest,
                        public ::testing::WithParamInterface<std::string> {
protected:
    static void SetUpTestSuite() { test::EnsureSqlApplication(); }
    void TearDown() override
    {
        sql::RuntimeSqlTables().CloseAll();
        SourceProgramTest::TearDown();
    }
    void RunAndCheck(bool saved)
    {
        const test::ProgramFile file = CompileRunAndCheck(SqlProgramsFolder() / GetParam(), saved);
        EXPECT_EQ(Boxes().size(), file.errors.size()) << ::testing::PrintToString(Boxes());
    }
};

TEST_P(SqlProgramsTest, GivesTheExpectedResults)
{
    RunAndCheck(false);
}

TEST_P(SqlProgramsTest, GivesTheSameWhenSavedAndLoaded)
{
    RunAndCheck(true);
}

INSTANTIATE_TEST_SUITE_P(Sql, SqlProgramsTest,
                         ::testing::ValuesIn(test::SourceProgramFiles(SqlProgramsFolder())),
                         test::SourceProgramTestName);

}  // namespace
}  // namespace qel
