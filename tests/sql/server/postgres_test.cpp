// The SQL tables against a real PostgreSQL server that this test starts for itself: the
// behaviour every database shares (sql_backend_checks.h), a connect that fails, and a program
// whose SQL calls reach the server. One process runs every case against one server, so the
// server starts once.
#include <gtest/gtest.h>

#include <QSqlDatabase>
#include <memory>
#include <vector>
#include <string>

#include "data/sql/sql_tables.h"
#include "tests/sql/server/postgres_server.h"
#include "tests/sql/sql_backend_checks.h"
#include "tests/compiler/source_programs.h"
#include "tests/sql/sql_test_app.h"

namespace qel {
namespace {

// The one server of the process: started before the first case, stopped after the last.
class PostgresEnvironment final : public ::testing::Environment {
public:
    void SetUp() override
    {
        test::EnsureSqlApplication();
        if (!QSqlDatabase::isDriverAvailable("QPSQL")) {
            skip = "Qt's PostgreSQL driver is not installed";
        } else if (!test::ThrowAwayPostgres::ServerPrograms()) {
            skip = "no PostgreSQL server is installed";
        } else {
            server = std::make_unique<test::ThrowAwayPostgres>();
            if (!server->Start(problem)) server.reset();
        }
    }
    void TearDown() override { server.reset(); }

    static inline std::unique_ptr<test::ThrowAwayPostgres> server;
    static inline std::string skip;
    static inline std::string problem;
};
const ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new PostgresEnvironment);

// The connection text of one of the server's databases.
std::string ServerText(const std::string& database)
{
    return "Provider=PostgreSQL;Host=" + PostgresEnvironment::server->SocketFolder() +
           ";Database=" + database + ";User ID=" + test::ThrowAwayPostgres::kUser +
           ";Password=pw-secret;Connect Timeout=5";
}

class PostgresTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!PostgresEnvironment::skip.empty()) GTEST_SKIP() << PostgresEnvironment::skip;
        ASSERT_NE(PostgresEnvironment::server, nullptr) << PostgresEnvironment::problem;
        ASSERT_TRUE(tables_.Connect(1, Text("postgres"))) << tables_.ErrorText(1, 0);
    }
    void TearDown() override { tables_.CloseAll(); }
    static std::string Text(const std::string& database) { return ServerText(database); }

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

// The function over the server: a DATE column arrives as a date, so the copy into a date
// field and the value typed by a date target need no text form of it.
class PostgresProgramTest : public test::SourceProgramTest {
protected:
    void SetUp() override
    {
        SourceProgramTest::SetUp();
        if (!PostgresEnvironment::skip.empty()) GTEST_SKIP() << PostgresEnvironment::skip;
        ASSERT_NE(PostgresEnvironment::server, nullptr) << PostgresEnvironment::problem;
    }
    void TearDown() override
    {
        sql::RuntimeSqlTables().CloseAll();
        SourceProgramTest::TearDown();
    }
};

TEST_F(PostgresProgramTest, RowsReachTheFieldsByType)
{
    const std::string open = "OK = SQL(1, '" + ServerText("postgres") + "', 0)";
    ASSERT_TRUE(Compile(std::vector<std::string>{
        "DEFINE OK TYPE I SIZE 5", "DEFINE L1,L2,L3 TYPE L", "DEFINE NAME TYPE A SIZE 20",
        "DEFINE QTY TYPE R", "DEFINE DUE,DUE2 TYPE D SIZE 10", "DEFINE N2 TYPE N SIZE 10 DEC 2",
        open,
        "L1 = SQL(4, 'DROP TABLE IF EXISTS stock_prog', 0)",
        "L1 = SQL(4, 'CREATE TABLE stock_prog (name VARCHAR(20), qty INTEGER, due DATE)', 0)",
        "L2 = SQL(4, \"INSERT INTO stock_prog VALUES ('bolt', 12, '2024-03-05')\", 0)",
        "L3 = SQL(12, 'SELECT name, qty, due FROM stock_prog', 0, 0)",
        "L3 = SQL(16, 0)",
        "DUE2 = SQL(15, 'SELECT due + 1 FROM stock_prog', 0)",
        "N2 = SQL(15, 'SELECT qty * 1.5 FROM stock_prog', 0)",
        "L1 = SQL(8, 0)",
        "QUIT"}));
    Run();
    EXPECT_TRUE(Boxes().empty()) << ::testing::PrintToString(Boxes());
    EXPECT_EQ(ValueOf("OK"), "1");
    EXPECT_EQ(ValueOf("NAME"), "bolt");
    EXPECT_EQ(ValueOf("QTY"), "12");
    EXPECT_EQ(ValueOf("DUE"), "03/05/2024");
    EXPECT_EQ(ValueOf("DUE2"), "03/06/2024");
    EXPECT_EQ(ValueOf("N2"), "18.00");
}

}  // namespace
}  // namespace qel
