// The SQL function's tables over Qt SQL. See sql_tables.h.
#include "data/sql/sql_tables.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QStringList>
#include <algorithm>

#include "data/sql/connection_text.h"
#include "platform/codepage.h"

namespace qel::sql {

// One numbered entry. An empty name marks one whose Connect() failed: it holds errors to read but
// has no Qt connection, so the name or inTransaction is tested before db() is used.
struct SqlTables::Connection {
    QString name;
    std::vector<std::string> tableNames;
    std::vector<SqlError> errors;
    bool inTransaction = false;
    int isolation = kIsolationCursorStability;

    // Qt's registry owns the connection and this fetches a handle by name; false keeps the lookup
    // from opening it.
    QSqlDatabase db() const { return QSqlDatabase::database(name, false); }
};

// A result set in one of two forms, chosen by `cursor`. A client set copies its rows and drops the
// query; a forward-only set keeps the query and a copy of a single row. row() hides the difference
// from the readers.
struct SqlTables::ResultSet {
    int connection = 0;
    Cursor cursor = Cursor::Client;
    QSqlRecord fields;
    // A client-side set: every row, and the current one (-1 before the first, rows.size()
    // after the last).
    std::vector<std::vector<QVariant>> rows;
    long position = -1;
    // A forward-only set: the driver's query, its text and the row it stands on.
    std::unique_ptr<QSqlQuery> query;
    QString text;
    std::vector<QVariant> current;
    bool onRow = false;

    const std::vector<QVariant>* row() const
    {
        if (cursor == Cursor::ForwardOnly) return onRow ? &current : nullptr;
        // Both ends count as off the row: with 3 rows the positions -1 and 3 give null, 0 to 2 a
        // row.
        if (position < 0 || position >= static_cast<long>(rows.size())) return nullptr;
        return &rows[static_cast<std::size_t>(position)];
    }
};

namespace {

// Copies the values, as the query's next step replaces what value() returns.
std::vector<QVariant> RowOf(const QSqlQuery& q, int fields)
{
    std::vector<QVariant> row;
    row.reserve(static_cast<std::size_t>(fields));
    for (int i = 0; i < fields; ++i) row.push_back(q.value(i));
    return row;
}

// The standard statement for a level, nearest first; empty for "unspecified".
const char* IsolationStatement(int level)
{
    switch (level) {
    case 2:  // chaos
    case 3:
    case 4:  // browse
        return "SET TRANSACTION ISOLATION LEVEL READ UNCOMMITTED";
    case 5:  // cursor stability
    case 6:
        return "SET TRANSACTION ISOLATION LEVEL READ COMMITTED";
    case 7:
        return "SET TRANSACTION ISOLATION LEVEL REPEATABLE READ";
    case 8:
    case 9:  // isolated
        return "SET TRANSACTION ISOLATION LEVEL SERIALIZABLE";
    default:
        return "";
    }
}

bool IsStringType(int id)
{
    return id == QMetaType::QString || id == QMetaType::QChar;
}

}  // namespace

SqlTables::SqlTables() = default;

SqlTables::~SqlTables()
{
    CloseAll();
}

// Null for a number out of range and for an unused entry alike, so one test of the pointer covers
// both.
SqlTables::Connection* SqlTables::connection(int c) const
{
    return c >= 0 && c < kConnections ? connections_[static_cast<std::size_t>(c)].get() : nullptr;
}

SqlTables::ResultSet* SqlTables::resultSet(int set) const
{
    return set >= 0 && set < kResultSets ? sets_[static_cast<std::size_t>(set)].get() : nullptr;
}

// Replaces the list, so it holds the last failure alone; a later success does not clear it. Codes
// that are not plain numbers count as 0: PostgreSQL's 42P01 gives 0, 23505 stays 23505.
void SqlTables::noteError(Connection& conn, const QSqlError& error)
{
    bool numeric = false;
    const int native = error.nativeErrorCode().toInt(&numeric);
    conn.errors = {SqlError{To1252(error.text()), numeric ? native : 0}};
}

// True also for an entry whose Connect() failed.
bool SqlTables::HasConnection(int c) const
{
    return connection(c) != nullptr;
}

bool SqlTables::Connect(int c, std::string_view connectionText)
{
    if (c < 0 || c >= kConnections) return false;
    // The old connection goes first, even if the new one fails, since both use the same Qt name.
    CloseConnection(c);
    auto conn = std::make_unique<Connection>();
    conn->name = QStringLiteral("qel_sql_%1").arg(c);

    const TranslatedConnection translated = TranslateConnectionText(connectionText);
    if (!translated.target) {
        // The entry keeps its error list for the program to read, but it is not connected.
        conn->errors = {SqlError{translated.problem, 0}};
        conn->name.clear();
        connections_[static_cast<std::size_t>(c)] = std::move(conn);
        return false;
    }
    const ConnectionTarget& t = *translated.target;
    const QString driver = QString::fromStdString(t.driver);
    // The block ends the life of `db` before removeDatabase() below; Qt wants no handle left on a
    // connection that is removed.
    bool opened = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(driver, conn->name);
        db.setDatabaseName(QStringFrom1252(t.databaseName));
        // Parts the text did not give stay unset, so the driver uses its own; a port of -1 is one
        // of them.
        if (!t.host.empty()) db.setHostName(QStringFrom1252(t.host));
        if (t.port > 0) db.setPort(t.port);
        if (!t.user.empty()) db.setUserName(QStringFrom1252(t.user));
        if (!t.password.empty()) db.setPassword(QStringFrom1252(t.password));
        db.setConnectOptions(QString::fromStdString(t.options));
        opened = db.open();
        if (opened) {
            // SQLite lists its own bookkeeping tables among the user's.
            const bool sqlite = driver == QLatin1String("QSQLITE");
            // The names are listed once, here; tables made later do not show in TableCount() or
            // TableName().
            for (const QString& table : db.tables(QSql::Tables))
                if (!sqlite || !table.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive))
                    conn->tableNames.push_back(To1252(table));
        } else {
            noteError(*conn, db.lastError());
        }
        // Nothing of the password stays with the handle once it is open (or failed).
        db.setPassword(QString());
    }
    if (!opened) {
        QSqlDatabase::removeDatabase(conn->name);
        conn->name.clear();
    }
    // Stored even when the open failed, so ErrorText() can tell why.
    connections_[static_cast<std::size_t>(c)] = std::move(conn);
    return opened;
}

void SqlTables::closeSetsOf(int c)
{
    for (auto& set : sets_)
        if (set && set->connection == c) set.reset();
}

bool SqlTables::CloseConnection(int c)
{
    Connection* conn = connection(c);
    if (!conn) return false;
    // Sets go before the connection, as forward-only ones hold a live query on it. The name is
    // copied before reset() frees the entry that owns it.
    closeSetsOf(c);
    const QString name = conn->name;
    connections_[static_cast<std::size_t>(c)].reset();
    if (!name.isEmpty()) {
        QSqlDatabase::database(name, false).close();
        QSqlDatabase::removeDatabase(name);
    }
    return true;
}

void SqlTables::CloseAll()
{
    for (auto& set : sets_) set.reset();
    for (int c = 0; c < kConnections; ++c) CloseConnection(c);
}

// Runs the query and leaves the set on its first row. Rows and Empty both store a set, Empty still
// with its fields; Failed and NoConnection store none.
SqlTables::Opened SqlTables::OpenSet(int set, int c, std::string_view sqlText, Cursor cursor)
{
    if (set < 0 || set >= kResultSets) return connection(c) ? Opened::Failed : Opened::NoConnection;
    // The entry's old set goes whatever happens: the new one takes its place, opened or not.
    sets_[static_cast<std::size_t>(set)].reset();
    Connection* conn = connection(c);
    if (!conn) return Opened::NoConnection;
    if (conn->name.isEmpty()) return Opened::Failed;

    auto rs = std::make_unique<ResultSet>();
    rs->connection = c;
    rs->cursor = cursor;
    auto query = std::make_unique<QSqlQuery>(conn->db());
    // Forward-only for client sets too: their rows are copied below, so the driver need not keep
    // its own.
    query->setForwardOnly(true);
    if (!query->exec(QStringFrom1252(sqlText))) {
        noteError(*conn, query->lastError());
        return Opened::Failed;
    }
    rs->fields = query->record();
    const int fields = rs->fields.count();
    if (cursor == Cursor::ForwardOnly) {
        // Steps onto the first row at once, so the caller reads before its first Next().
        rs->onRow = query->next();
        if (rs->onRow) rs->current = RowOf(*query, fields);
        rs->text = QStringFrom1252(sqlText);
        rs->query = std::move(query);
    } else {
        while (rs->rows.size() < kMaxClientRows && query->next())
            rs->rows.push_back(RowOf(*query, fields));
        if (rs->rows.size() == kMaxClientRows)
            conn->errors = {SqlError{"The result set was cut at " +
                                         std::to_string(kMaxClientRows) + " rows.",
                                     0}};
        // Also right for no rows: row() gives null, as 0 is not below a size of 0.
        rs->position = 0;
    }
    const bool hasRow = rs->row() != nullptr;
    sets_[static_cast<std::size_t>(set)] = std::move(rs);
    return hasRow ? Opened::Rows : Opened::Empty;
}

// Nullopt means no such entry; false means a failed Connect() or a statement that failed, whose
// error is noted.
std::optional<bool> SqlTables::Execute(int c, std::string_view sqlText)
{
    Connection* conn = connection(c);
    if (!conn) return std::nullopt;
    if (conn->name.isEmpty()) return false;
    QSqlQuery query(conn->db());
    if (query.exec(QStringFrom1252(sqlText))) return true;
    noteError(*conn, query.lastError());
    return false;
}

// Three outcomes to keep apart: nullopt for no such entry, an invalid QVariant for a failed query
// or no row, and a valid one for a value, where a NULL becomes an empty string.
std::optional<QVariant> SqlTables::FirstValue(int c, std::string_view sqlText)
{
    Connection* conn = connection(c);
    if (!conn) return std::nullopt;
    if (conn->name.isEmpty()) return QVariant();
    QSqlQuery query(conn->db());
    query.setForwardOnly(true);
    if (!query.exec(QStringFrom1252(sqlText))) {
        noteError(*conn, query.lastError());
        return QVariant();
    }
    if (!query.next() || query.record().count() == 0) return QVariant();
    QVariant value = query.value(0);
    // A NULL still is a value: an empty one.
    return value.isNull() ? QVariant(QString()) : value;
}

bool SqlTables::HasSet(int set) const
{
    return resultSet(set) != nullptr;
}

bool SqlTables::CloseSet(int set)
{
    if (!resultSet(set)) return false;
    sets_[static_cast<std::size_t>(set)].reset();
    return true;
}

int32_t SqlTables::RecordCount(int set) const
{
    const ResultSet* rs = resultSet(set);
    if (!rs) return 0;
    if (rs->cursor == Cursor::Client) return static_cast<int32_t>(rs->rows.size());
    // Qt gives -1 when the driver cannot tell the size, as with SQLite.
    return rs->query->size();
}

bool SqlTables::Next(int set)
{
    ResultSet* rs = resultSet(set);
    if (!rs) return false;
    if (rs->cursor == Cursor::ForwardOnly) {
        // Once the rows have run out onRow stays false and the query is not asked again, until
        // First() restarts it.
        rs->onRow = rs->onRow && rs->query->next();
        if (rs->onRow) rs->current = RowOf(*rs->query, rs->fields.count());
        return rs->onRow;
    }
    const long size = static_cast<long>(rs->rows.size());
    // The position stops one past the last row: with 3 rows Next() goes 2, 3, 3, and a Previous()
    // from there is at position 2 again.
    if (rs->position < size) ++rs->position;
    return rs->position < size;
}

bool SqlTables::Previous(int set)
{
    ResultSet* rs = resultSet(set);
    if (!rs || rs->cursor == Cursor::ForwardOnly) return false;
    // Stops at -1, from where one Next() reaches the first row.
    if (rs->position >= 0) --rs->position;
    return rs->position >= 0;
}

bool SqlTables::First(int set)
{
    ResultSet* rs = resultSet(set);
    if (!rs) return false;
    if (rs->cursor == Cursor::ForwardOnly) {
        // A forward-only set starts again by running its query again.
        QSqlQuery& q = *rs->query;
        // The rerun may give other rows than before if the data has changed.
        rs->onRow = q.exec(rs->text) && q.next();
        if (rs->onRow) rs->current = RowOf(q, rs->fields.count());
        return rs->onRow;
    }
    rs->position = 0;
    return !rs->rows.empty();
}

bool SqlTables::Last(int set)
{
    ResultSet* rs = resultSet(set);
    if (!rs || rs->cursor == Cursor::ForwardOnly) return false;
    rs->position = static_cast<long>(rs->rows.size()) - 1;
    return !rs->rows.empty();
}

bool SqlTables::OnRow(int set) const
{
    const ResultSet* rs = resultSet(set);
    return rs && rs->row();
}

// Nullopt is for no row or no such field; a NULL in the row comes back as a null QVariant. Qt
// matches field names without regard to case.
std::optional<QVariant> SqlTables::Value(int set, std::string_view name) const
{
    const ResultSet* rs = resultSet(set);
    if (!rs || !rs->row()) return std::nullopt;
    const int i = rs->fields.indexOf(QStringFrom1252(name));
    if (i < 0) return std::nullopt;
    return (*rs->row())[static_cast<std::size_t>(i)];
}

// Pairs in column order, so two columns of the same name both appear, where Value() finds only the
// first.
std::vector<std::pair<std::string, QVariant>> SqlTables::Row(int set) const
{
    std::vector<std::pair<std::string, QVariant>> out;
    const ResultSet* rs = resultSet(set);
    if (!rs || !rs->row()) return out;
    for (int i = 0; i < rs->fields.count(); ++i)
        out.emplace_back(To1252(rs->fields.fieldName(i)), (*rs->row())[static_cast<std::size_t>(i)]);
    return out;
}

int32_t SqlTables::FieldCount(int set) const
{
    const ResultSet* rs = resultSet(set);
    return rs ? rs->fields.count() : 0;
}

std::string SqlTables::FieldName(int set, int field) const
{
    const ResultSet* rs = resultSet(set);
    // Fields count from 1 here and from 0 in Qt: field 1 is fieldName(0).
    if (!rs || field < 1 || field > rs->fields.count()) return {};
    return To1252(rs->fields.fieldName(field - 1));
}

int32_t SqlTables::FieldSize(int set, int field) const
{
    const ResultSet* rs = resultSet(set);
    if (!rs || field < 1 || field > rs->fields.count()) return 0;
    const QSqlField f = rs->fields.field(field - 1);
    const int id = f.metaType().id();
    // A text's declared length; for any other value its stored bytes less 1, as the text's
    // size counts its end byte.
    if (IsStringType(id)) return std::max(0, static_cast<int32_t>(f.length()));
    switch (id) {
    case QMetaType::Bool:
    case QMetaType::Short:
    case QMetaType::UShort:
        return 1;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::QDate:
    case QMetaType::QTime:
        return 3;
    case QMetaType::Double:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::QDateTime:
        return 7;
    default:
        // Qt gives a length of -1 when it is not known; the floor turns that into 0.
        return std::max(0, static_cast<int32_t>(f.length()));
    }
}

// Maps Qt's value type to the program's number for it; 0 for a type not listed, the same as
// FieldTypeCode() gives for a missing set or field.
int32_t FieldTypeCodeOf(const QSqlField& field)
{
    switch (field.metaType().id()) {
    case QMetaType::QString:
    case QMetaType::QChar:
        return 1;
    case QMetaType::Short:
        return 2;
    case QMetaType::Int:
        // The one type with two codes: an Int the driver marks as filled in by itself gives 14
        // instead of 3.
        return field.isAutoValue() ? 14 : 3;
    case QMetaType::UShort:
        return 4;
    case QMetaType::Bool:
        return 5;
    case QMetaType::Float:
    case QMetaType::Double:
        return 6;
    case QMetaType::QDate:
        return 9;
    case QMetaType::QTime:
        return 10;
    case QMetaType::QDateTime:
        return 11;
    case QMetaType::QByteArray:
        return 15;
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::UInt:
        return 25;
    case QMetaType::QUuid:
        return 35;
    default:
        return 0;
    }
}

int32_t SqlTables::FieldTypeCode(int set, int field) const
{
    const ResultSet* rs = resultSet(set);
    if (!rs || field < 1 || field > rs->fields.count()) return 0;
    return FieldTypeCodeOf(rs->fields.field(field - 1));
}

int32_t SqlTables::TableCount(int c) const
{
    const Connection* conn = connection(c);
    return conn ? static_cast<int32_t>(conn->tableNames.size()) : 0;
}

std::string SqlTables::TableName(int c, int n) const
{
    const Connection* conn = connection(c);
    // Tables count from 1, errors in ErrorText() and NativeError() from 0.
    if (!conn || n < 1 || n > static_cast<int>(conn->tableNames.size())) return {};
    return conn->tableNames[static_cast<std::size_t>(n - 1)];
}

int32_t SqlTables::ErrorCount(int c) const
{
    const Connection* conn = connection(c);
    return conn ? static_cast<int32_t>(conn->errors.size()) : 0;
}

std::string SqlTables::ErrorText(int c, int n) const
{
    const Connection* conn = connection(c);
    if (!conn || n < 0 || n >= static_cast<int>(conn->errors.size())) return {};
    return conn->errors[static_cast<std::size_t>(n)].description;
}

int32_t SqlTables::NativeError(int c, int n) const
{
    const Connection* conn = connection(c);
    if (!conn || n < 0 || n >= static_cast<int>(conn->errors.size())) return 0;
    return conn->errors[static_cast<std::size_t>(n)].native;
}

// Gives 1 when a transaction began and 0 when there is no open connection, one is already running,
// or the driver refuses, which is noted. Transactions do not nest.
int32_t SqlTables::BeginTransaction(int c)
{
    Connection* conn = connection(c);
    if (!conn || conn->name.isEmpty() || conn->inTransaction) return 0;
    QSqlDatabase db = conn->db();
    const QString isolation = QString::fromLatin1(IsolationStatement(conn->isolation));
    const QString driver = db.driverName();
    // SQLite has no SET TRANSACTION statement, and an unspecified level needs none.
    const bool serverDriver = driver != QLatin1String("QSQLITE") && !isolation.isEmpty();
    // PostgreSQL takes the level inside the transaction, the others for the next one.
    if (serverDriver && driver != QLatin1String("QPSQL")) QSqlQuery(isolation, db);
    if (!db.transaction()) {
        noteError(*conn, db.lastError());
        return 0;
    }
    if (serverDriver && driver == QLatin1String("QPSQL")) {
        QSqlQuery set(db);
        // A refused level is noted but the transaction goes on, and the result is still 1.
        if (!set.exec(isolation)) noteError(*conn, set.lastError());
    }
    conn->inTransaction = true;
    return 1;
}

// True when no transaction is left open, which includes having had none; a missing entry gives
// false. After a failed commit inTransaction stays set, so the caller can still roll back.
bool SqlTables::EndTransaction(int c, bool commit)
{
    Connection* conn = connection(c);
    if (!conn || !conn->inTransaction) return conn != nullptr;
    QSqlDatabase db = conn->db();
    if (commit ? db.commit() : db.rollback()) {
        conn->inTransaction = false;
    } else {
        noteError(*conn, db.lastError());
    }
    return !conn->inTransaction;
}

bool SqlTables::Commit(int c)
{
    return EndTransaction(c, true);
}

bool SqlTables::Rollback(int c)
{
    return EndTransaction(c, false);
}

bool SqlTables::InTransaction(int c) const
{
    const Connection* conn = connection(c);
    return conn && conn->inTransaction;
}

int32_t SqlTables::IsolationLevel(int c) const
{
    const Connection* conn = connection(c);
    return conn ? conn->isolation : 0;
}

// Only stores the level; the next BeginTransaction() sends it, and one already running keeps its
// own.
bool SqlTables::SetIsolationLevel(int c, int level)
{
    Connection* conn = connection(c);
    if (!conn || level < kIsolationUnspecified || level > kIsolationIsolated) return false;
    conn->isolation = level;
    return true;
}

SqlTables& RuntimeSqlTables()
{
    // Never destroyed: Qt SQL's own registry may be gone by the time static objects are, so
    // the runtime closes the tables itself while Qt still stands (CloseAll).
    static SqlTables* tables = new SqlTables;
    return *tables;
}

}  // namespace qel::sql
