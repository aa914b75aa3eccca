// The SQL function's tables: numbered connections to databases through Qt SQL, numbered
// result sets on them and each connection's list of table names, shared by every program
// of the runtime.
//
// A client-side set (OpenSet with Cursor::Client) is read whole when it opens, at most
// kMaxClientRows rows, so it can count and move both ways on every driver; a forward-only
// set reads row by row from the driver and can only go on (or start again from its first).
//
// Invariants:
//  - Numbers outside 0..kConnections-1 and 0..kResultSets-1 name no entry: every call on
//    them answers as for an empty entry.
//  - Opening into an entry that is in use closes what it held first, so nothing leaks; a
//    connection that closes closes its sets first.
//  - Each connection has its own Qt SQL name ("qel_sql_" and its number); everything runs on
//    the thread that made the tables.
//  - A connection's error list holds the errors of its last call that failed (one entry, as
//    Qt keeps only the last error), and never a password: a refused connection text says
//    why without repeating it.
//  - Qt has no nested transactions: a begin while one is open fails and answers 0.
//  - An isolation level is kept per connection and set, as the nearest standard level, at
//    the start of each transaction on a server; SQLite runs every transaction serializable
//    and is told nothing.
//  - Texts cross into and out of Qt in code page 1252.
#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qel::sql {

inline constexpr int kConnections = 10;
inline constexpr int kResultSets = 20;
inline constexpr std::size_t kMaxClientRows = 1'000'000;

// Isolation levels as programs number them (0: none or unknown).
inline constexpr int kIsolationUnspecified = 1;
inline constexpr int kIsolationCursorStability = 5;  // what a new connection has
inline constexpr int kIsolationIsolated = 9;

struct SqlError {
    std::string description;
    int32_t native = 0;
};

enum class Cursor { Client, ForwardOnly };

class SqlTables {
public:
    SqlTables();
    ~SqlTables();
    SqlTables(const SqlTables&) = delete;
    SqlTables& operator=(const SqlTables&) = delete;

    // ---- Connections ----
    bool HasConnection(int c) const;
    // Opens connection c from a connection text and reads its table names.
    bool Connect(int c, std::string_view connectionText);
    // False when there was no connection.
    bool CloseConnection(int c);

    // ---- Statements and sets ----
    // The set entry's old set is closed first, also when there is no connection.
    enum class Opened { NoConnection, Rows, Empty, Failed };
    Opened OpenSet(int set, int c, std::string_view sqlText, Cursor cursor);
    // Runs a statement that returns no set; false on an error. nullopt without a connection.
    std::optional<bool> Execute(int c, std::string_view sqlText);
    // The first field of the first row of a query; an invalid variant on an error or when it
    // gives no row. nullopt without a connection.
    std::optional<QVariant> FirstValue(int c, std::string_view sqlText);

    bool HasSet(int set) const;
    bool CloseSet(int set);
    // The rows of a set; -1 when a forward-only set's driver cannot tell. 0 without a set.
    int32_t RecordCount(int set) const;
    bool Next(int set);
    bool Previous(int set);
    bool First(int set);
    bool Last(int set);
    // The current row has a value: the set is not before its first or after its last row.
    bool OnRow(int set) const;
    // The field of that name (without regard to case) in the current row; nullopt when the
    // set, the row or the field is not there.
    std::optional<QVariant> Value(int set, std::string_view name) const;
    // The current row, field by field: name and value.
    std::vector<std::pair<std::string, QVariant>> Row(int set) const;

    int32_t FieldCount(int set) const;
    // Fields counted from 1; empty, 0 when there is no such field.
    std::string FieldName(int set, int field) const;
    int32_t FieldSize(int set, int field) const;
    int32_t FieldTypeCode(int set, int field) const;

    // ---- Table names ----
    int32_t TableCount(int c) const;
    std::string TableName(int c, int n) const;  // n from 1

    // ---- Errors ----
    int32_t ErrorCount(int c) const;
    std::string ErrorText(int c, int n) const;  // n from 0
    int32_t NativeError(int c, int n) const;

    // ---- Transactions ----
    int32_t BeginTransaction(int c);  // the new level, 1; 0 when none began
    bool Commit(int c);               // no transaction is open afterwards
    bool Rollback(int c);             // likewise
    bool InTransaction(int c) const;
    int32_t IsolationLevel(int c) const;
    bool SetIsolationLevel(int c, int level);

    void CloseAll();

private:
    struct Connection;
    struct ResultSet;

    Connection* connection(int c) const;
    ResultSet* resultSet(int set) const;
    void noteError(Connection& conn, const QSqlError& error);
    void closeSetsOf(int c);
    bool EndTransaction(int c, bool commit);

    std::array<std::unique_ptr<Connection>, kConnections> connections_;
    std::array<std::unique_ptr<ResultSet>, kResultSets> sets_;
};

// The runtime's one set of tables; whoever ends the runtime closes them (CloseAll) while
// the Qt application still exists.
SqlTables& RuntimeSqlTables();

// The field type code programs see for a value type of Qt SQL.
int32_t FieldTypeCodeOf(const QSqlField& field);

}  // namespace qel::sql
