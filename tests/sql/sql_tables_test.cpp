// The SQL tables over the embedded database: the behaviour every database shares
// (sql_backend_checks.h), and what is the tables' own: entries and their bounds, table names,
// refused connection texts in the error list, and the SQL function's trace line and message.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "core/program/trace.h"
#include "data/sql/sql_tables.h"
#include "tests/compiler/compile_fixture.h"
#include "tests/sql/sql_backend_checks.h"
#include "tests/sql/sql_test_app.h"

namespace qel {
namespace {

namespace fs = std::filesystem;

class SqlTablesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test::EnsureSqlApplication(); }
    void SetUp() override
    {
        folder_ = fs::temp_directory_path() /
                  ("qel_sql_" + std::to_string(::getpid()) + "_" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(folder_);
    }
    void TearDown() override
    {
        tables_.CloseAll();
        fs::remove_all(folder_);
    }
    std::string FileText(const std::string& name) const
    {
        return "Provider=SQLite;Data Source=" + (folder_ / name).string();
    }
    void Open(int c)
    {
        ASSERT_TRUE(tables_.Connect(c, FileText("test.db"))) << tables_.ErrorText(c, 0);
    }

    fs::path folder_;
    sql::SqlTables tables_;
};

TEST_F(SqlTablesTest, SetsMoveAndCount)
{
    Open(1);
    test::CheckSetsAndMoves(tables_, 1);
}

TEST_F(SqlTablesTest, FailuresFillTheErrorList)
{
    Open(1);
    test::CheckErrors(tables_, 1);
}

TEST_F(SqlTablesTest, TransactionsAndIsolation)
{
    Open(1);
    test::CheckTransactions(tables_, 1);
}

TEST_F(SqlTablesTest, FieldTypesAndSizes)
{
    Open(1);
    test::CheckFieldTypes(tables_, 1);
}

// The table names are those the database has when it connects, without system tables, and
// the list is bounded like every other.
TEST_F(SqlTablesTest, TableNamesAreReadAtTheConnect)
{
    Open(1);
    ASSERT_TRUE(tables_.Execute(1, "CREATE TABLE b_items (x INTEGER)").value_or(false));
    ASSERT_TRUE(tables_.Execute(1, "CREATE TABLE a_items (x INTEGER PRIMARY KEY AUTOINCREMENT)")
                    .value_or(false));
    EXPECT_EQ(tables_.TableCount(1), 0);
    Open(2);
    EXPECT_EQ(tables_.TableCount(2), 2);
    std::set<std::string> names = {tables_.TableName(2, 1), tables_.TableName(2, 2)};
    EXPECT_EQ(names, (std::set<std::string>{"a_items", "b_items"}));
    EXPECT_EQ(tables_.TableName(2, 0), "");
    EXPECT_EQ(tables_.TableName(2, 3), "");
}

// Numbers outside the tables name nothing; closing a connection closes its sets; a refused
// text keeps its entry with an error that names none of its values.
TEST_F(SqlTablesTest, EntriesAndRefusals)
{
    for (int c : {-1, sql::kConnections}) {
        EXPECT_FALSE(tables_.Connect(c, FileText("x.db")));
        EXPECT_FALSE(tables_.HasConnection(c));
        EXPECT_EQ(tables_.ErrorCount(c), 0);
    }
    Open(1);
    EXPECT_EQ(tables_.OpenSet(sql::kResultSets, 1, "SELECT 1", sql::Cursor::Client),
              sql::SqlTables::Opened::Failed);
    EXPECT_EQ(tables_.OpenSet(0, 5, "SELECT 1", sql::Cursor::Client),
              sql::SqlTables::Opened::NoConnection);
    ASSERT_EQ(tables_.OpenSet(0, 1, "SELECT 1 AS one", sql::Cursor::Client),
              sql::SqlTables::Opened::Rows);
    ASSERT_EQ(tables_.OpenSet(1, 1, "SELECT 1 AS one", sql::Cursor::Client),
              sql::SqlTables::Opened::Rows);
    EXPECT_EQ(tables_.OpenSet(1, 5, "SELECT 1", sql::Cursor::Client),
              sql::SqlTables::Opened::NoConnection);
    EXPECT_FALSE(tables_.HasSet(1));
    EXPECT_TRUE(tables_.CloseConnection(1));
    EXPECT_FALSE(tables_.HasSet(0));
    EXPECT_FALSE(tables_.CloseConnection(1));

    const std::string secret = "Tr0ub4dor";
    for (const std::string& text :
         {"Provider=Microsoft.ACE.OLEDB.12.0;Data Source=a.accdb;Jet OLEDB:Database Password=" + secret,
          "Provider=SQLOLEDB;Data Source=srv;Integrated Security=SSPI;Password=" + secret,
          "Provider=Unknown;Password=" + secret, "Provider=SQLite;Data Source='" + secret}) {
        EXPECT_FALSE(tables_.Connect(3, text)) << text;
        ASSERT_TRUE(tables_.HasConnection(3));
        ASSERT_EQ(tables_.ErrorCount(3), 1);
        EXPECT_EQ(tables_.ErrorText(3, 0).find(secret), std::string::npos) << tables_.ErrorText(3, 0);
        EXPECT_FALSE(tables_.Execute(3, "SELECT 1").value_or(true));
    }
}

class SqlFunctionTest : public test::CompileFixture {
protected:
    static void SetUpTestSuite() { test::EnsureSqlApplication(); }
    void TearDown() override
    {
        sql::RuntimeSqlTables().CloseAll();
        CompileFixture::TearDown();
    }
};

// Sets opened through the function are traced with their text; an unknown operation says so
// and sets no result.
TEST_F(SqlFunctionTest, TracesQueriesAndRefusesUnknownOperations)
{
    const fs::path log = fs::temp_directory_path() / ("qel_sql_trace_" + std::to_string(::getpid()));
    ASSERT_TRUE(OpenTrace(log.string(), false));
    ASSERT_TRUE(Compile({"DEFINE OK TYPE I SIZE 5", "DEFINE L1,L2,L3 TYPE L",
                         "OK = SQL(1, 'Provider=SQLite;Data Source=:memory:', 0)",
                         "L1 = SQL(2, 'SELECT 1 AS one', 0, 0)",
                         "L2 = SQL(12, 'SELECT 2 AS two', 1, 0)", "L3 = SQL(0)", "L3 = SQL(30)",
                         "QUIT"}));
    Run();
    CloseTrace();
    std::ifstream in(log, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    fs::remove(log);
    EXPECT_NE(text.str().find(" SQL Query:SELECT 1 AS one\r\n"), std::string::npos) << text.str();
    EXPECT_NE(text.str().find(" SQL Query:SELECT 2 AS two\r\n"), std::string::npos);
    EXPECT_EQ(text.str().find("Data Source"), std::string::npos);
    EXPECT_EQ(Boxes(), (std::vector<std::string>{"SQL command not recognized",
                                                 "SQL command not recognized"}));
}

}  // namespace
}  // namespace qel
