// The tag store over SQLite: see tag_store.h for the layout and invariants it keeps.
#include "data/dbase/tag_store.h"

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>

#include "data/dbase/table_codes.h"
#include "data/shared/sqlite_counter.h"
#include "data/shared/sqlite_text.h"

namespace qel {

namespace {

// "QELT": marks a database as one of our tag stores, so a foreign .MDX is refused.
constexpr int kApplicationId = 0x51454C54;
constexpr int kFormat = 1;

// The name depends on the id alone, so id 3 gives "k3" both when create makes the table and when
// stmt fills in {t}. A different scheme here would lose the tables of stores already on disk.
std::string TableName(int64_t id)
{
    return "k" + std::to_string(id);
}

// The text of each statement; {t} is the tag's own table.
constexpr const char* kStmtText[] = {
    "INSERT INTO {t}(key, recno) VALUES(?1, ?2)",
    "DELETE FROM {t} WHERE key = ?1 AND recno = ?2",
    "SELECT 1 FROM {t} WHERE key = ?1 AND recno <> ?2 LIMIT 1",
    "SELECT key, recno FROM {t} ORDER BY key, recno LIMIT 1",
    "SELECT key, recno FROM {t} ORDER BY key DESC, recno DESC LIMIT 1",
    "SELECT key, recno FROM {t} WHERE (key, recno) > (?1, ?2) ORDER BY key, recno LIMIT ?3",
    ("SELECT key, recno FROM {t} WHERE (key, recno) < (?1, ?2) "
     "ORDER BY key DESC, recno DESC LIMIT ?3"),
    "SELECT key, recno FROM {t} WHERE key >= ?1 ORDER BY key, recno LIMIT ?2",
    "SELECT key, recno FROM {t} WHERE key <= ?1 ORDER BY key DESC, recno DESC LIMIT ?2",
    "SELECT count(*) FROM {t}",
    "SELECT count(*) FROM {t} WHERE (key, recno) < (?1, ?2)",
    "SELECT count(*) FROM {t} WHERE (key, recno) > (?1, ?2)",
    "SELECT key, recno FROM {t} ORDER BY key, recno LIMIT 1 OFFSET ?1",
    "SELECT key, recno FROM {t} ORDER BY key DESC, recno DESC LIMIT 1 OFFSET ?1",
    "DELETE FROM {t}",
};

// How many entries a walk reads ahead: few after a jump, since a seek is often followed by
// a single skip, and more as the walk goes on.
constexpr int64_t kFirstReadAhead = 4;
// The batch doubles with each query of an unbroken walk: 4, 8, 16, 32, 64, 128, then 256 from the
// seventh query on.
constexpr int64_t kMostReadAhead = 256;
// How many entries a seek that missed reads at most, from where it lands.
constexpr int64_t kMostSeekRows = 32;

// SQLITE_STATIC makes SQLite keep the pointer and copy nothing, so `b` must stay alive and
// unchanged until the statement has run. An empty string still has a non-null data pointer, so it
// binds as an empty blob and not as NULL, which the key column refuses.
void BindBlob(sqlite3_stmt* s, int i, const std::string& b)
{
    sqlite3_bind_blob(s, i, b.data(), static_cast<int>(b.size()), SQLITE_STATIC);
}

// Both parts count, since several records may share one key. The record number goes first because
// it is the cheaper comparison.
bool SameEntry(const TagEntry& a, const TagEntry& b)
{
    return a.recno == b.recno && a.key == b.key;
}

// One (key, recno) row of a query.
void ReadRow(sqlite3_stmt* s, TagEntry& out)
{
    // SQLite answers null for an empty blob, hence the "" below. The pointer holds only until the
    // next step or reset, so callers read the row before they reset the statement.
    const auto* p = static_cast<const char*>(sqlite3_column_blob(s, 0));
    out.key.assign(p ? p : "", static_cast<std::size_t>(sqlite3_column_bytes(s, 0)));
    out.recno = static_cast<uint32_t>(sqlite3_column_int64(s, 1));
}

}  // namespace

// The one object is made on first use and outlives every call, so a change to it reaches all
// stores of the process, those already open included.
BusyWaits& TagStoreWaits()
{
    static BusyWaits waits;
    return waits;
}

template <class Attempt>
int TagStore::untilFree(Attempt&& attempt)
{
    return TagStoreWaits().whileBusy(
        [&] {
            // The connection reports extended result codes, so a lock may come back as a code
            // other than plain SQLITE_BUSY. Folding them into one value lets whileBusy compare
            // with a single code, and lets callers test for SQLITE_BUSY alone.
            const int rc = attempt();
            return SqliteBusy(rc) ? SQLITE_BUSY : rc;
        },
        SQLITE_BUSY, SQLITE_BUSY);
}

// SQLITE_ROW is not a success here: a caller that expects a row tests for it first. `done` lets a
// lookup turn "finished without a row" into kEof, and a count turn it into an error.
int TagStore::Result(int rc, int done)
{
    if (rc == SQLITE_OK || rc == SQLITE_DONE) return done;
    return SqliteBusy(rc) ? table::kLocked : table::kErrIndex;
}

// The form must match what seekKey builds for the same key type, or seeks would compare unlike
// bytes. A date files under its julian number, so both numeric kinds share one sortable format.
std::optional<std::string> TagStore::Tag::keyOf(const ExprRecord& record) const
{
    if (filter_ && !filter_->isTrue(record)) return std::nullopt;
    if (keyType_ == 'C') return expr_->keyText(record);
    const ExprValue v = expr_->evaluate(record);
    return SortableNumberKey(keyType_ == 'N' ? v.number : v.julian);
}

std::string TagStore::Tag::seekKey(std::string_view text) const
{
    switch (keyType_) {
    case 'N':
        return SortableNumberKey(ParseNumber(text));
    case 'D':
        return SortableNumberKey(JulianFromDateText(text));
    default:
        // A shorter text is left unpadded, which makes it a prefix: with a key length of 5,
        // "ABCDEFG" becomes "ABCDE" while "AB" stays "AB". seekBound relies on that for descending
        // tags.
        return std::string(text.substr(0, static_cast<std::size_t>(expr_->length())));
    }
}

TagStore::~TagStore()
{
    // Statements go before the connection, because sqlite3_close refuses to close while one is
    // still alive. Slots never prepared are null, which sqlite3_finalize accepts.
    for (auto& tag : tags_)
        for (sqlite3_stmt* s : tag->stmts_) sqlite3_finalize(s);
    if (db_) sqlite3_close(db_);
}

int TagStore::openDb(const std::string& path, bool create, std::unique_ptr<TagStore>& out)
{
    // The store owns the handle from here on, so each early return closes it through the
    // destructor. This covers a failed open too, since SQLite usually hands back a handle even
    // then.
    std::unique_ptr<TagStore> store(new TagStore);
    // NOMUTEX leaves out SQLite's own locking of the connection, so a store must not be used by
    // two threads at once. Without the CREATE flag a missing file is an error and not a new empty
    // database.
    const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0) |
                      SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE;
    if (sqlite3_open_v2(path.c_str(), &store->db_, flags, nullptr) != SQLITE_OK)
        return create ? table::kErrCreate : table::kErrIndex;
    sqlite3_busy_handler(store->db_, SqliteBusySlice, &store->busySince_);
    // Only the start of the file is mapped, so the change counter that a walk checks at every
    // step is read without a system call; the file never shrinks below it.
    for (const char* pragma :
         {"PRAGMA journal_mode=TRUNCATE", "PRAGMA synchronous=OFF", kMapSqliteHeader})
        if (const int rc = store->exec(pragma); rc != table::kSuccess)
            return rc == table::kLocked ? rc : table::kErrIndex;
    out = std::move(store);
    return table::kSuccess;
}

int TagStore::exec(const char* sql)
{
    return Result(untilFree([&] { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr); }));
}

// Builds the tag in memory only; create writes its row and table separately, and open calls this
// for rows already there. The tag joins tags_ after all checks have passed, so a refused
// definition leaves the list as it was.
int TagStore::addTag(const TagDef& def, int64_t id, const std::vector<DbfField>& fields)
{
    auto tag = std::make_unique<Tag>();
    tag->id_ = id;
    tag->def_ = def;
    int error = 0;
    tag->expr_ = TagExpr::parse(def.expression, fields, error);
    if (!tag->expr_) return table::kErrExpr;
    if (!def.filter.empty()) {
        tag->filter_ = TagExpr::parse(def.filter, fields, error);
        // keyOf asks the filter for a truth value, so a filter of another type is refused here and
        // not at the first record.
        if (!tag->filter_ || tag->filter_->type() != ExprType::Logical) return table::kErrExpr;
    }
    switch (tag->expr_->type()) {
    case ExprType::Num:
        tag->keyType_ = 'N';
        break;
    case ExprType::Date:
        tag->keyType_ = 'D';
        break;
    default:
        tag->keyType_ = 'C';
        break;
    }
    // With a length of zero, seekKey would cut each text to nothing and no seek could tell keys
    // apart.
    if (tag->keyType_ == 'C' && tag->expr_->length() < 1) return table::kErrExpr;
    // The member starts out as an ascending cache, and the cache takes its direction when it is
    // built, so it is replaced once the definition is known.
    tag->seeks_ = Tag::Seeks(def.descending);
    // Tags are held by pointer, so a reference a caller has to one stays good when the vector
    // grows.
    tags_.push_back(std::move(tag));
    return table::kSuccess;
}

int TagStore::create(const std::string& path, const std::vector<DbfField>& fields,
                     const std::vector<TagDef>& tags, std::unique_ptr<TagStore>& out)
{
    ::unlink(path.c_str());
    ::unlink((path + "-journal").c_str());
    std::unique_ptr<TagStore> store;
    if (int rc = openDb(path, true, store); rc != table::kSuccess) return rc;
    const std::string schema =
        "PRAGMA application_id=" + std::to_string(kApplicationId) +
        ";PRAGMA user_version=" + std::to_string(kFormat) +
        ";CREATE TABLE meta(name TEXT PRIMARY KEY, value INTEGER) WITHOUT ROWID"
        ";CREATE TABLE tags(id INTEGER PRIMARY KEY, name TEXT NOT NULL, expression TEXT NOT "
        "NULL, filter TEXT NOT NULL, is_unique INTEGER NOT NULL, descending INTEGER NOT NULL)";
    // The marks, the schema and the tag tables all go into one transaction. An early return
    // destroys the store, and closing the connection rolls back what was not committed.
    if (store->exec("BEGIN") != 0 || store->exec(schema.c_str()) != 0) return table::kErrCreate;
    int64_t id = 0;
    for (const TagDef& def : tags) {
        if (def.name.empty()) return table::kErrParam;
        // Ids run from 1 in the order given, and open reads the rows back by id, so creation order
        // survives a reopen.
        ++id;
        if (int rc = store->addTag(def, id, fields); rc != table::kSuccess) return rc;
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(store->db_, "INSERT INTO tags VALUES(?1, ?2, ?3, ?4, ?5, ?6)", -1, &s,
                           nullptr);
        sqlite3_bind_int64(s, 1, id);
        sqlite3_bind_text(s, 2, def.name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(s, 3, def.expression.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(s, 4, def.filter.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(s, 5, def.unique);
        sqlite3_bind_int(s, 6, def.descending);
        const int rc = sqlite3_step(s);
        sqlite3_finalize(s);
        if (rc != SQLITE_DONE) return table::kErrCreate;
        // The primary key is the pair, so the table itself accepts two records with one key even
        // for a unique tag. hasOther is how a caller finds such a duplicate before it inserts.
        const std::string ddl = "CREATE TABLE " + TableName(id) +
                                "(key BLOB NOT NULL, recno INTEGER NOT NULL, "
                                "PRIMARY KEY(key, recno)) WITHOUT ROWID";
        if (store->exec(ddl.c_str()) != 0) return table::kErrCreate;
    }
    if (store->exec("COMMIT") != 0) return table::kErrCreate;
    out = std::move(store);
    return table::kSuccess;
}

int TagStore::open(const std::string& path, const std::vector<DbfField>& fields,
                   std::unique_ptr<TagStore>& out)
{
    std::unique_ptr<TagStore> store;
    if (int rc = openDb(path, false, store); rc != table::kSuccess) return rc;
    // Each query is read whole again when another runtime's write held the file.
    const auto query = [&](const char* sql, const auto& row) {
        // Prepare may fail and leave this null; the second stage is then skipped, and finalizing
        // null does nothing.
        sqlite3_stmt* s = nullptr;
        int rc = store->untilFree(
            [&] { return sqlite3_prepare_v2(store->db_, sql, -1, &s, nullptr); });
        if (rc == SQLITE_OK)
            rc = store->untilFree([&] {
                int step;
                while ((step = sqlite3_step(s)) == SQLITE_ROW) row(s);
                // The reset lets the next try start from the first row and gives up the read lock
                // once the rows are read. It comes after the callback, which reads columns of the
                // current row.
                sqlite3_reset(s);
                return step;
            });
        sqlite3_finalize(s);
        return rc == SQLITE_DONE ? table::kSuccess
                                 : rc == SQLITE_BUSY ? table::kLocked : table::kErrIndex;
    };
    bool ours = false;
    std::vector<std::pair<int64_t, TagDef>> defs;
    int rc = query("PRAGMA application_id",
                   [&](sqlite3_stmt* s) { ours = sqlite3_column_int(s, 0) == kApplicationId; });
    if (rc != table::kSuccess) return rc;
    // Checked before the tags table is read, so a database of another program is turned away by
    // its mark and not by whatever its schema happens to hold.
    if (!ours) return table::kErrIndex;
    rc = query("SELECT id, name, expression, filter, is_unique, descending FROM tags ORDER BY id",
               [&](sqlite3_stmt* s) {
                   TagDef def;
                   def.name = ColumnText(s, 1);
                   def.expression = ColumnText(s, 2);
                   def.filter = ColumnText(s, 3);
                   def.unique = sqlite3_column_int(s, 4) != 0;
                   def.descending = sqlite3_column_int(s, 5) != 0;
                   defs.emplace_back(sqlite3_column_int64(s, 0), std::move(def));
               });
    if (rc != table::kSuccess) return rc;
    for (const auto& [id, def] : defs)
        if (store->addTag(def, id, fields) != table::kSuccess) return table::kErrIndex;
    out = std::move(store);
    return table::kSuccess;
}

int TagStore::stamp(TagStamp& out)
{
    sqlite3_stmt* s = nullptr;
    int rc = untilFree(
        [&] { return sqlite3_prepare_v2(db_, "SELECT name, value FROM meta", -1, &s, nullptr); });
    if (rc == SQLITE_OK)
        rc = untilFree([&] {
            // Each try starts from zeros, so nothing of an interrupted reading is left over. Names
            // without a row keep these defaults: a store fresh from create has an empty meta table
            // and so reads as unclean.
            out = {};
            int step;
            while ((step = sqlite3_step(s)) == SQLITE_ROW) {
                const std::string name = ColumnText(s, 0);
                const auto value = static_cast<uint32_t>(sqlite3_column_int64(s, 1));
                if (name == "epoch") out.epoch = value;
                if (name == "records") out.records = value;
                if (name == "date") out.date = value;
                if (name == "clean") out.clean = value != 0;
            }
            sqlite3_reset(s);
            return step;
        });
    sqlite3_finalize(s);
    return Result(rc);
}

// Writes four rows with one statement each. Only a transaction held by the caller makes them take
// effect together; outside one, each row commits by itself.
int TagStore::setStamp(const TagStamp& st)
{
    sqlite3_stmt* s = nullptr;
    int rc = Result(untilFree([&] {
        return sqlite3_prepare_v2(db_, "INSERT OR REPLACE INTO meta VALUES(?1, ?2)", -1, &s,
                                  nullptr);
    }));
    const std::pair<const char*, int64_t> rows[] = {
        {"epoch", st.epoch}, {"records", st.records}, {"date", st.date}, {"clean", st.clean}};
    for (const auto& [name, value] : rows) {
        // A failed prepare is caught here as well, before the null statement is bound.
        if (rc != table::kSuccess) break;
        sqlite3_bind_text(s, 1, name, -1, SQLITE_STATIC);
        sqlite3_bind_int64(s, 2, value);
        rc = run(s);
    }
    sqlite3_finalize(s);
    return rc;
}

int TagStore::begin()
{
    // IMMEDIATE takes the write lock at once, so the wait for another writer happens here and not
    // in the middle of the changes.
    return exec("BEGIN IMMEDIATE");
}

int TagStore::commit()
{
    return exec("COMMIT");
}

void TagStore::rollback()
{
    // Autocommit is on when no transaction is open, so this may be called after a failed begin, or
    // after SQLite has rolled back by itself on an error. The change counter does not move on a
    // rollback, so counts and ranks kept from before begin hold again.
    if (!sqlite3_get_autocommit(db_)) exec("ROLLBACK");
}

// Each statement is prepared once per tag and kept until the store is destroyed. Callers must bind
// all parameters again after each call, as the old values are cleared.
sqlite3_stmt* TagStore::stmt(const Tag& tag, Tag::Stmt which)
{
    sqlite3_stmt*& s = tag.stmts_[which];
    if (!s) {
        // The enum value is the index into kStmtText, so the two lists must keep the same order.
        // For the tag with id 3, Count becomes "SELECT count(*) FROM k3".
        std::string sql = kStmtText[which];
        sql.replace(sql.find("{t}"), 3, TableName(tag.id_));
        // Making a statement reads the schema, which another runtime's write may hold.
        const int rc = untilFree([&] {
            return sqlite3_prepare_v3(db_, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &s,
                                      nullptr);
        });
        if (rc != SQLITE_OK) {
            failure_ = SqliteBusy(rc) ? table::kLocked : table::kErrIndex;
            // Leaves the slot empty, so the next call tries to prepare again. failure_ is what the
            // caller answers on the null pointer.
            s = nullptr;
            return nullptr;
        }
    }
    // Bound blobs point into strings of an earlier caller that may be gone by now, so they are
    // dropped before the statement is used again.
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
    return s;
}

int TagStore::step(sqlite3_stmt* s, TagEntry& out)
{
    // Lets a caller pass the result of stmt straight in, since a null statement turns into its
    // recorded failure.
    if (!s) return failure_;
    const int rc = untilFree([&] {
        const int step = sqlite3_step(s);
        if (step == SQLITE_ROW) ReadRow(s, out);
        // The row is copied out first, as a reset ends its life. Outside a transaction the reset
        // also ends the read and frees the lock, so no statement holds off writers between calls.
        sqlite3_reset(s);
        return step;
    });
    return rc == SQLITE_ROW ? table::kSuccess : Result(rc, table::kEof);
}

int TagStore::run(sqlite3_stmt* s)
{
    if (!s) return failure_;
    return Result(untilFree([&] {
        const int step = sqlite3_step(s);
        sqlite3_reset(s);
        return step;
    }));
}

int TagStore::hasOther(const Tag& tag, const std::string& key, uint32_t recno, bool& found)
{
    found = false;
    sqlite3_stmt* s = stmt(tag, Tag::Duplicate);
    if (!s) return failure_;
    BindBlob(s, 1, key);
    sqlite3_bind_int64(s, 2, recno);
    const int rc = untilFree([&] {
        const int step = sqlite3_step(s);
        sqlite3_reset(s);
        return step;
    });
    found = rc == SQLITE_ROW;
    // Finding no row is a success too: Result turns SQLITE_DONE into kSuccess, and `found` stays
    // false.
    return found ? table::kSuccess : Result(rc);
}

// A pair already in the tag breaks the primary key and answers kErrIndex; nothing is replaced.
int TagStore::insert(const Tag& tag, const std::string& key, uint32_t recno)
{
    sqlite3_stmt* s = stmt(tag, Tag::Insert);
    if (!s) return failure_;
    BindBlob(s, 1, key);
    sqlite3_bind_int64(s, 2, recno);
    return run(s);
}

// A pair that is not there deletes nothing and still answers success.
int TagStore::remove(const Tag& tag, const std::string& key, uint32_t recno)
{
    sqlite3_stmt* s = stmt(tag, Tag::Remove);
    if (!s) return failure_;
    BindBlob(s, 1, key);
    sqlite3_bind_int64(s, 2, recno);
    return run(s);
}

int TagStore::clear(const Tag& tag)
{
    return run(stmt(tag, Tag::Clear));
}

int TagStore::first(const Tag& tag, TagEntry& out)
{
    const auto counter = settledCounter();
    const int rc = step(stmt(tag, tag.def_.descending ? Tag::FirstDesc : Tag::FirstAsc), out);
    // The first entry has rank 0 by definition, so a later rank call or walk from here needs no
    // count.
    if (rc == table::kSuccess) keepRank(tag, counter, out, 0);
    return rc;
}

int TagStore::last(const Tag& tag, TagEntry& out)
{
    const auto counter = settledCounter();
    const int rc = step(stmt(tag, tag.def_.descending ? Tag::FirstAsc : Tag::FirstDesc), out);
    if (rc != table::kSuccess || !counter) return rc;
    Tag::Known& k = tag.known_;
    k.under(*counter);
    // The last rank follows from the count, 119 for 120 entries, but only a count already known is
    // used: running one here would make a plain move cost a pass over the tag.
    if (k.count) keepRank(tag, counter, out, *k.count - 1);
    return rc;
}

std::optional<uint32_t> TagStore::changeCounter()
{
    return SqliteChangeCounter(db_);
}

std::optional<uint32_t> TagStore::settledCounter()
{
    return sqlite3_get_autocommit(db_) ? changeCounter() : std::nullopt;
}

// Files an entry and its rank under the counter that was read before the query. Dropping older
// knowledge comes first, so a count survives here only if it was taken under the same counter.
void TagStore::keepRank(const Tag& tag, std::optional<uint32_t> counter, const TagEntry& at,
                        int64_t rank)
{
    if (!counter) return;
    Tag::Known& k = tag.known_;
    k.under(*counter);
    k.at = at;
    k.rank = rank;
}

void TagStore::stepRank(const Tag& tag, Tag::Stmt which, uint32_t counter, const TagEntry& from,
                        const TagEntry& to)
{
    Tag::Known& k = tag.known_;
    k.under(counter);
    // A step from another entry leaves the kept one as it is: its rank still holds.
    if (!k.at || !SameEntry(*k.at, from)) return;
    // On a descending tag, NextDesc is the step forward. From rank 7, a step forward gives 8 and a
    // step back gives 6, whichever way the rows run in the table.
    const bool forward = which == (tag.def_.descending ? Tag::NextDesc : Tag::NextAsc);
    k.at = to;
    k.rank += forward ? 1 : -1;
}

int TagStore::walk(const Tag& tag, Tag::Stmt which, const TagEntry& from, TagEntry& out)
{
    // Each direction has its own buffer, so turning round does not throw away what was read the
    // other way.
    Tag::ReadAhead& a = tag.ahead_[which == Tag::NextAsc ? 0 : 1];
    // The buffer serves only a caller that goes on from the entry it was last given. Any other
    // start is a jump and gets a fresh query with a small batch.
    const bool follows = a.valid && SameEntry(a.used == 0 ? a.from : a.rows[a.used - 1], from);
    // Every commit, ours too, moves the counter on; inside a transaction of ours the file
    // does not show our changes yet.
    if (follows && sqlite3_get_autocommit(db_) && (a.used < a.rows.size() || a.toEnd)) {
        if (const auto counter = changeCounter(); counter && *counter == a.counter) {
            // All buffered rows are used up and nothing followed them, so the end is answered
            // without a query.
            if (a.used == a.rows.size()) return table::kEof;
            out = a.rows[a.used++];
            stepRank(tag, which, a.counter, from, out);
            return table::kSuccess;
        }
    }
    // Cleared before the query, so a failure or an empty result leaves no half-filled buffer
    // behind for the next step.
    a.valid = false;
    // After a jump the query reads 4 rows: this step takes one, the next three come from memory,
    // and the fifth step asks for 8.
    a.batch = follows ? std::min(a.batch * 2, kMostReadAhead) : kFirstReadAhead;
    sqlite3_stmt* s = stmt(tag, which);
    if (!s) return failure_;
    BindBlob(s, 1, from.key);
    sqlite3_bind_int64(s, 2, from.recno);
    sqlite3_bind_int64(s, 3, a.batch);
    std::optional<uint32_t> counter;
    const int rc = untilFree([&] {
        // Read before the query: a commit between the two makes the rows newer than the
        // counter, which only costs a fresh query later, never a stale row.
        counter = changeCounter();
        a.rows.clear();
        int step;
        while ((step = sqlite3_step(s)) == SQLITE_ROW) ReadRow(s, a.rows.emplace_back());
        sqlite3_reset(s);
        return step;
    });
    if (rc != SQLITE_DONE) return Result(rc);
    if (a.rows.empty()) return table::kEof;
    a.from = from;
    a.used = 1;
    // Five rows for a batch of 8 prove the end was reached. A full batch proves nothing, so one
    // more query is needed to find out.
    a.toEnd = static_cast<int64_t>(a.rows.size()) < a.batch;
    a.counter = counter.value_or(0);
    // Rows read inside a transaction may hold changes the counter does not show yet, so they serve
    // this step only.
    a.valid = counter.has_value() && sqlite3_get_autocommit(db_);
    out = a.rows.front();
    if (a.valid) stepRank(tag, which, a.counter, from, out);
    return table::kSuccess;
}

int TagStore::next(const Tag& tag, const TagEntry& from, TagEntry& out)
{
    return walk(tag, tag.def_.descending ? Tag::NextDesc : Tag::NextAsc, from, out);
}

// Going back means swapping the direction, so on a descending tag this walks NextAsc and fills the
// first buffer.
int TagStore::prev(const Tag& tag, const TagEntry& from, TagEntry& out)
{
    return walk(tag, tag.def_.descending ? Tag::NextAsc : Tag::NextDesc, from, out);
}

std::string TagStore::seekBound(const Tag& tag, const std::string& key)
{
    // Every key that starts with `key` is at most `key` followed by 0xFF bytes.
    if (!tag.def_.descending || tag.keyType_ != 'C') return key;
    // For a key length of 5, "AB" becomes "AB" and three 0xFF bytes, so a seek for keys at most
    // that lands on the highest key starting with "AB". The max keeps resize from cutting a key
    // that is already longer.
    std::string high = key;
    high.resize(std::max<std::size_t>(key.size(), static_cast<std::size_t>(tag.expr_->length())),
                '\xFF');
    return high;
}

int TagStore::seek(const Tag& tag, const std::string& key, TagEntry& out)
{
    Tag::Seeks& seeks = tag.seeks_;
    const std::string bound = seekBound(tag, key);
    // Every commit, ours too, moves the counter on; inside a transaction of ours the file
    // does not show our changes yet.
    auto now = sqlite3_get_autocommit(db_) ? changeCounter() : std::nullopt;
    // A changed counter makes the cached answers worthless, and inside a transaction none may be
    // used. Either way the batch goes back to one row.
    if (!now || *now != seeks.counter) {
        seeks.cache.clear();
        seeks.batch = 1;
    }
    if (now)
        if (const auto known = seeks.cache.find(bound, out))
            return *known ? table::kSuccess : table::kEof;
    sqlite3_stmt* s = stmt(tag, tag.def_.descending ? Tag::SeekDesc : Tag::SeekAsc);
    if (!s) return failure_;
    BindBlob(s, 1, bound);
    sqlite3_bind_int64(s, 2, seeks.batch);
    SeekCache::Rows& rows = seeks.rows;
    const int rc = untilFree([&] {
        // After a wait another runtime's commit may have come: the counter is read again.
        if (now) now = changeCounter();
        rows.clear();
        int step = SQLITE_DONE;
        // Keys of a size no tag makes stop the reading early, so the rows stay within bounds.
        while (rows.keys.size() <= SeekCache::kBudget && (step = sqlite3_step(s)) == SQLITE_ROW) {
            const auto* p = static_cast<const char*>(sqlite3_column_blob(s, 0));
            rows.push({p ? p : "", static_cast<std::size_t>(sqlite3_column_bytes(s, 0))},
                      static_cast<uint32_t>(sqlite3_column_int64(s, 1)));
        }
        sqlite3_reset(s);
        return step;
    });
    // SQLITE_ROW means that the size limit stopped the loop while rows were left; those read are
    // still good.
    if (rc != SQLITE_DONE && rc != SQLITE_ROW) return Result(rc);
    const bool cacheable = now.has_value();
    const uint32_t counter = now.value_or(0);
    // The counter may have moved during a wait, after the check above. Older answers must go
    // before rows read under the new counter join them.
    if (cacheable && counter != seeks.counter) seeks.cache.clear();
    // The counter was read before the query: a commit between the two makes the rows newer
    // than the counter, which only costs a fresh query later, never a stale answer.
    if (cacheable) {
        // Only a query that ran out before its batch was full proves the end, so a stop at the
        // size limit must not count as one.
        const bool toEnd = rc == SQLITE_DONE && static_cast<int64_t>(rows.size()) < seeks.batch;
        const bool room = seeks.cache.add(bound, rows, toEnd);
        seeks.counter = counter;
        // Seeks that keep missing read 1, 2, 4 and so on up to 32 rows. When the cache reports no
        // room, 32 goes down to 16, and never below 1.
        seeks.batch = room ? std::min(seeks.batch * 2, kMostSeekRows)
                           : std::max<int64_t>(seeks.batch / 2, 1);
    }
    if (rows.size() == 0) return table::kEof;
    out.key.assign(rows.key(0));
    out.recno = rows.recnos[0];
    return table::kSuccess;
}

namespace {

// A count(*) query's one number.
int64_t Counted(sqlite3_stmt* s)
{
    return sqlite3_column_int64(s, 0);
}

}  // namespace

int TagStore::count(const Tag& tag, int64_t& out)
{
    out = 0;
    const auto counter = settledCounter();
    Tag::Known& k = tag.known_;
    if (counter) {
        // Done before the query as well, so that the count stored below lands under this same
        // counter.
        k.under(*counter);
        if (k.count) {
            out = *k.count;
            return table::kSuccess;
        }
    }
    sqlite3_stmt* s = stmt(tag, Tag::Count);
    if (!s) return failure_;
    const int rc = untilFree([&] {
        const int step = sqlite3_step(s);
        if (step == SQLITE_ROW) out = Counted(s);
        sqlite3_reset(s);
        return step;
    });
    // A count gives one row even for an empty tag, so finishing without a row is an error here and
    // not an end of entries.
    if (rc != SQLITE_ROW) return Result(rc, table::kErrIndex);
    // The counter was read before the query: a commit between the two leaves the kept
    // count under a counter that is gone, never a stale answer.
    if (counter) k.count = out;
    return table::kSuccess;
}

int TagStore::rank(const Tag& tag, const TagEntry& entry, int64_t& out)
{
    out = 0;
    const auto counter = settledCounter();
    if (counter) {
        Tag::Known& k = tag.known_;
        k.under(*counter);
        if (k.at && SameEntry(*k.at, entry)) {
            out = k.rank;
            return table::kSuccess;
        }
    }
    // With rows (A,1), (A,4) and (B,2), the entry (B,2) has rank 2 on an ascending tag. On a
    // descending one the query counts the greater pairs instead, so it has rank 0 and (A,1) has
    // rank 2.
    sqlite3_stmt* s = stmt(tag, tag.def_.descending ? Tag::BeforeDesc : Tag::BeforeAsc);
    if (!s) return failure_;
    BindBlob(s, 1, entry.key);
    sqlite3_bind_int64(s, 2, entry.recno);
    const int rc = untilFree([&] {
        const int step = sqlite3_step(s);
        if (step == SQLITE_ROW) out = Counted(s);
        sqlite3_reset(s);
        return step;
    });
    if (rc != SQLITE_ROW) return Result(rc, table::kErrIndex);
    // Keeping the result lets the next walk step from this entry move the rank by one in place of
    // another count.
    keepRank(tag, counter, entry, out);
    return table::kSuccess;
}

// `n` counts from zero, as ranks do, so nth(0) is the entry that first gives, and an `n` past the
// end answers kEof. SQLite steps over the `n` rows before it, so the cost grows with `n`.
int TagStore::nth(const Tag& tag, int64_t n, TagEntry& out)
{
    const auto counter = settledCounter();
    sqlite3_stmt* s = stmt(tag, tag.def_.descending ? Tag::NthDesc : Tag::NthAsc);
    if (!s) return false;
    sqlite3_bind_int64(s, 1, n);
    const int rc = step(s, out);
    if (rc == table::kSuccess) keepRank(tag, counter, out, n);
    return rc;
}

}  // namespace qel
