// The SQL tables against a real PostgreSQL server that this test starts for itself: the
// behaviour every database shares (sql_backend_checks.h), and a connect that fails. One
// process runs every case against one server, so the server starts once.
#include <gtest/gtest.h>

#include <QSqlDatabase>
#include <memory>
#include <string>

#include "data/sql/sql_tables.h"
#include "tests/sql/server/postgres_server.h"
#include "tests/sql/sql_backend_checks.h"
#include "tests/sql/sql_test_app.h"

namespace qel {
namespace {

class PostgresTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        test::EnsureSqlApplication();
        if (!QSqlDatabase::isDriverAvailable("QPSQL")) {
            skip_ = "Qt's PostgreSQL driver is not installed";
            return;
        }
        if (!test::ThrowAwayPostgres::ServerPrograms()) {
            skip_ = "no PostgreSQL server is installed";
            return;
        }
        server_ = std::make_unique<test::ThrowAwayPostgres>();
        if (!server_->Start(problem_)) server_.reset();
    }
    static void TearDownTestSuite() { server_.reset(); }

    void SetUp() override
    {
        if (!skip_.empty()) GTEST_SKIP() << skip_;
        ASSERT_NE(server_, nullptr) << problem_;
        ASSERT_TRUE(tables_.Connect(1, Text("postgres"))) << tables_.ErrorText(1, 0);
    }
    void TearDown() override { tables_.CloseAll(); }

    static std::string Text(const std::string& database)
    {
        return "Provider=PostgreSQL;Host=" + server_->SocketFolder() + ";Database=" + database +
               ";User ID=" + test::ThrowAwayPostgres::kUser + ";Password=pw-secret;Connect Timeout=5";
    }

    static inline std::unique_ptr<test::ThrowAwayPostgres> server_;
    static inline std::string skip_;
    static inline std::string problem_;
    sql::SqlTables tables_;
};

TEST_F(PostgresTest, SetsMoveAndCount)
{
    test::CheckSetsAndMoves(tables_, 1);
    // The driver reads a forward-only set row by row, so it cannot count it.
    ASSERT_EQ(tables_.OpenSet(5, 1, "SELECT * FROM stock_moves", sql::Cursor::ForwardOnly),
              sql::SqlTables::Opened::Rows);
    EXPECT_EQ(tables_.RecordCount(5), -1);
}

TEST_F(PostgresTest, FailuresFillTheErrorList)
{
    test::CheckErrors(tables_, 1);
}

TEST_F(PostgresTest, TransactionsAndIsolation)
{
    test::CheckTransactions(tables_, 1);
    // The level chosen is the one the server runs the transaction at.
    ASSERT_TRUE(tables_.SetIsolationLevel(1, 7));
    ASSERT_EQ(tables_.BeginTransaction(1), 1);
    EXPECT_EQ(tables_.FirstValue(1, "SHOW transaction_isolation")->toString(), "repeatable read");
    EXPECT_TRUE(tables_.Commit(1));
}

TEST_F(PostgresTest, FieldTypesAndSizes)
{
    test::CheckFieldTypes(tables_, 1);
    ASSERT_EQ(tables_.OpenSet(4, 1, "SELECT name, qty, due FROM stock_types", sql::Cursor::Client),
              sql::SqlTables::Opened::Rows);
    EXPECT_EQ(tables_.FieldSize(4, 1), 20);  // VARCHAR(20)
    EXPECT_EQ(tables_.FieldTypeCode(4, 2), 3);
    EXPECT_EQ(tables_.FieldTypeCode(4, 3), 9);
}

// The table names are read at the connect; a connect that fails says why in the error list
// without the password.
TEST_F(PostgresTest, TableNamesAndAFailedConnect)
{
    test::MakeStock(tables_, 1, "stock_names");
    ASSERT_TRUE(tables_.Connect(2, Text("postgres")));
    bool found = false;
    for (int n = 1; n <= tables_.TableCount(2); ++n) found |= tables_.TableName(2, n) == "stock_names";
    EXPECT_TRUE(found);

    EXPECT_FALSE(tables_.Connect(3, Text("no_such_database")));
    ASSERT_EQ(tables_.ErrorCount(3), 1);
    EXPECT_NE(tables_.ErrorText(3, 0).find("no_such_database"), std::string::npos)
        << tables_.ErrorText(3, 0);
    EXPECT_EQ(tables_.ErrorText(3, 0).find("pw-secret"), std::string::npos);
}

}  // namespace
}  // namespace qel
