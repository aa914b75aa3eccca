// What every database behind the SQL tables must do alike, written once and run against the
// embedded database (sql_tables_test.cpp) and a PostgreSQL server of the test's own
// (postgres_test.cpp). Each check takes tables whose connection `c` is open on a database it
// may create tables in; it drops what it creates first, so a check can run again.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "data/sql/sql_tables.h"

namespace qel::test {

inline void MakeStock(sql::SqlTables& t, int c, const std::string& table)
{
    ASSERT_TRUE(t.Execute(c, "DROP TABLE IF EXISTS " + table).value_or(false));
    ASSERT_TRUE(t.Execute(c, "CREATE TABLE " + table +
                                 " (name VARCHAR(20), qty INTEGER, price REAL, "
                                 "due DATE)")
                    .value_or(false));
    for (const char* row : {"('bolt', 12, 0.25, '2024-03-05')", "('nut', 40, 0.1, '2024-04-01')",
                            "('washer', 7, 0.05, '2024-05-02')"})
        ASSERT_TRUE(t.Execute(c, "INSERT INTO " + table + " VALUES " + row).value_or(false));
}

// A client-side set counts and moves both ways; a forward-only one only goes on, or starts
// again from its first row.
inline void CheckSetsAndMoves(sql::SqlTables& t, int c)
{
    MakeStock(t, c, "stock_moves");
    const std::string select = "SELECT name, qty FROM stock_moves ORDER BY name";
    ASSERT_EQ(t.OpenSet(0, c, select, sql::Cursor::Client), sql::SqlTables::Opened::Rows);
    EXPECT_EQ(t.RecordCount(0), 3);
    EXPECT_EQ(t.FieldCount(0), 2);
    EXPECT_EQ(t.FieldName(0, 1), "name");
    EXPECT_EQ(t.FieldName(0, 3), "");
    EXPECT_TRUE(t.Last(0));
    EXPECT_EQ(t.Value(0, "NAME")->toString(), "washer");
    EXPECT_FALSE(t.Next(0));
    EXPECT_FALSE(t.Value(0, "name").has_value());
    EXPECT_TRUE(t.Previous(0));
    EXPECT_EQ(t.Value(0, "qty")->toInt(), 7);
    EXPECT_TRUE(t.First(0));
    EXPECT_FALSE(t.Previous(0));

    ASSERT_EQ(t.OpenSet(1, c, select, sql::Cursor::ForwardOnly), sql::SqlTables::Opened::Rows);
    EXPECT_EQ(t.Value(1, "name")->toString(), "bolt");
    EXPECT_TRUE(t.Next(1));
    EXPECT_FALSE(t.Previous(1));
    EXPECT_FALSE(t.Last(1));
    EXPECT_TRUE(t.First(1));
    EXPECT_EQ(t.Value(1, "name")->toString(), "bolt");
    EXPECT_TRUE(t.Next(1) && t.Next(1));
    EXPECT_FALSE(t.Next(1));

    EXPECT_EQ(t.OpenSet(2, c, "SELECT name FROM stock_moves WHERE qty > 100", sql::Cursor::Client),
              sql::SqlTables::Opened::Empty);
    EXPECT_FALSE(t.First(2));
    EXPECT_EQ(t.RecordCount(2), 0);
    // Opening into a used entry replaces what it held.
    ASSERT_EQ(t.OpenSet(0, c, "SELECT qty FROM stock_moves", sql::Cursor::Client),
              sql::SqlTables::Opened::Rows);
    EXPECT_EQ(t.FieldCount(0), 1);
    EXPECT_EQ(t.FirstValue(c, "SELECT MAX(qty) FROM stock_moves")->toInt(), 40);
    EXPECT_TRUE(t.CloseSet(0));
    EXPECT_FALSE(t.CloseSet(0));
    EXPECT_FALSE(t.HasSet(0));
}

// A failing statement leaves one entry in the error list; a good one leaves the list alone.
inline void CheckErrors(sql::SqlTables& t, int c)
{
    EXPECT_EQ(t.OpenSet(3, c, "SELECT * FROM no_such_table", sql::Cursor::Client),
              sql::SqlTables::Opened::Failed);
    EXPECT_EQ(t.ErrorCount(c), 1);
    EXPECT_NE(t.ErrorText(c, 0).find("no_such_table"), std::string::npos) << t.ErrorText(c, 0);
    EXPECT_EQ(t.ErrorText(c, 1), "");
    EXPECT_EQ(t.ErrorText(c, -1), "");
    EXPECT_EQ(t.NativeError(c, 1), 0);
    EXPECT_FALSE(t.FirstValue(c, "SELECT nothing FROM no_such_table")->isValid());
    EXPECT_FALSE(t.Execute(c, "INSERT INTO no_such_table VALUES (1)").value_or(true));
}

// Transactions do not nest; commit and rollback answer whether none is open afterwards;
// the isolation level is kept and refused outside 1..9.
inline void CheckTransactions(sql::SqlTables& t, int c)
{
    MakeStock(t, c, "stock_tran");
    EXPECT_FALSE(t.InTransaction(c));
    EXPECT_EQ(t.BeginTransaction(c), 1);
    EXPECT_TRUE(t.InTransaction(c));
    EXPECT_EQ(t.BeginTransaction(c), 0);
    ASSERT_TRUE(t.Execute(c, "DELETE FROM stock_tran").value_or(false));
    EXPECT_TRUE(t.Rollback(c));
    EXPECT_FALSE(t.InTransaction(c));
    EXPECT_EQ(t.FirstValue(c, "SELECT COUNT(*) FROM stock_tran")->toInt(), 3);

    EXPECT_EQ(t.IsolationLevel(c), sql::kIsolationCursorStability);
    EXPECT_FALSE(t.SetIsolationLevel(c, 10));
    EXPECT_FALSE(t.SetIsolationLevel(c, 0));
    EXPECT_TRUE(t.SetIsolationLevel(c, 8));
    EXPECT_EQ(t.IsolationLevel(c), 8);
    EXPECT_EQ(t.BeginTransaction(c), 1);
    ASSERT_TRUE(t.Execute(c, "DELETE FROM stock_tran WHERE name = 'nut'").value_or(false));
    EXPECT_TRUE(t.Commit(c));
    EXPECT_FALSE(t.InTransaction(c));
    EXPECT_EQ(t.FirstValue(c, "SELECT COUNT(*) FROM stock_tran")->toInt(), 2);
}

// Field types and sizes as programs read them.
inline void CheckFieldTypes(sql::SqlTables& t, int c)
{
    MakeStock(t, c, "stock_types");
    ASSERT_EQ(t.OpenSet(4, c, "SELECT name, qty, price, due FROM stock_types", sql::Cursor::Client),
              sql::SqlTables::Opened::Rows);
    EXPECT_EQ(t.FieldTypeCode(4, 1), 1);  // string
    EXPECT_EQ(t.FieldTypeCode(4, 3), 6);  // float
    EXPECT_EQ(t.FieldTypeCode(4, 5), 0);
    EXPECT_EQ(t.FieldSize(4, 0), 0);
    EXPECT_EQ(t.FieldSize(4, 5), 0);
    t.CloseSet(4);
}

}  // namespace qel::test
