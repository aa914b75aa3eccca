// One record-manager file on SQLite: see record_manager_file.h for the layout and invariants.
#include "data/recman/record_manager_file.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iterator>
#include <limits>
#include <system_error>

#include "data/shared/busy_waits.h"
#include "data/shared/journal.h"
#include "data/shared/sqlite_counter.h"
#include "data/shared/sqlite_text.h"
#include "platform/bytes.h"

namespace qel::rm {

namespace {

// "QELR": marks a database as a record-manager file, so a foreign database is refused.
constexpr int kApplicationId = 0x51454C52;
// Written to the meta table as 'format' when a file is created and compared with the stored value
// when one is opened.
constexpr int64_t kFormat = 1;
// Positions travel as 4 bytes, so 4294967295 is the highest one insert accepts; recordCount clamps
// to it as well.
constexpr int64_t kLastPosition = std::numeric_limits<uint32_t>::max();

// A commit that found readers in the file is tried again so many times (each with SQLite's
// wait), holding its transaction: new readers wait for it meanwhile, so those it waits for
// are the few whose statements were already running.
constexpr int kCommitTries = 20;

// Another connection's lock is no fault of the file: the caller waits and tries again.
int16_t StatusOf(int rc)
{
    return SqliteBusy(rc) ? kStatusBusy : kStatusIoError;
}

// The status of a statement run to its end.
int16_t Done(int rc)
{
    return rc == SQLITE_DONE ? kStatusSuccess : StatusOf(rc);
}

// A table name cannot be bound as a parameter, so it goes into the SQL text; key 2 lives in table
// key2.
std::string KeyTable(size_t key)
{
    return "key" + std::to_string(key);
}

// The highest number given out is kept in meta under the segment's offset, such as ai4 for offset
// 4. Two keys with a segment at the same offset therefore share one counter.
std::string AutoIncrementName(const KeySegment& seg)
{
    return "ai" + std::to_string(seg.position);
}

// SQLITE_STATIC means SQLite reads the caller's bytes without copying them, so the buffer has to
// stay alive and unchanged until the statement has been stepped and its bindings cleared.
void BindBlob(sqlite3_stmt* s, int i, std::span<const uint8_t> b)
{
    sqlite3_bind_blob(s, i, b.data(), static_cast<int>(b.size()), SQLITE_STATIC);
}

// The same lifetime rule holds here. An empty string still has a non-null data pointer, so an
// empty key is bound as a zero-length blob and not as NULL.
void BindBlob(sqlite3_stmt* s, int i, const std::string& b)
{
    sqlite3_bind_blob(s, i, b.data(), static_cast<int>(b.size()), SQLITE_STATIC);
}

std::string ColumnBlob(sqlite3_stmt* s, int col)
{
    const auto* p = static_cast<const char*>(sqlite3_column_blob(s, col));
    // SQLite returns a null pointer both for NULL and for a zero-length blob; both become an empty
    // string, which is how the NULL key column of a physical-order query turns into an empty key.
    return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(s, col))) : std::string();
}

// Runs a bound statement that selects (k, pos) and takes its first row; the statement is reset
// for its next use.
int16_t StepKeyEntry(sqlite3_stmt* s, KeyEntry& out)
{
    const int rc = sqlite3_step(s);
    if (rc == SQLITE_ROW) {
        // The columns are copied out before the reset below, because the reset invalidates
        // SQLite's pointers to them.
        out.key = ColumnBlob(s, 0);
        out.pos = static_cast<uint32_t>(sqlite3_column_int64(s, 1));
    }
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
    if (rc == SQLITE_ROW) return kStatusSuccess;
    return rc == SQLITE_DONE ? kStatusEndOfFile : StatusOf(rc);
}

// Steps a prepared statement once and resets it, so it can be used again.
int StepOnce(sqlite3_stmt* s)
{
    const int rc = sqlite3_step(s);
    sqlite3_reset(s);
    // This drops the pointers BindBlob left in the statement, which would otherwise outlive the
    // caller's buffers inside the cached statement.
    sqlite3_clear_bindings(s);
    return rc;
}

// A write's SQLite transaction: rolled back unless committed. It takes the write lock at its
// start, so nothing it does in between waits for another writer.
class WriteScope {
public:
    // SQLite has no nested BEGIN, so a method that holds one of these must not call another that
    // opens its own. Callers check status() before doing any work.
    explicit WriteScope(sqlite3* db) : db_(db)
    {
        const int rc = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        status_ = rc == SQLITE_OK ? kStatusSuccess : StatusOf(rc);
    }
    ~WriteScope()
    {
        // This is what undoes a half-done write: methods simply return on an error, and whatever
        // they changed in the record, key and meta tables goes back together.
        if (status_ == kStatusSuccess && !committed_)
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    int16_t status() const { return status_; }
    int16_t commit()
    {
        // A busy commit keeps its transaction, so it is tried again as it stands.
        int rc = SQLITE_BUSY;
        // The mask keeps the primary result code, so an extended busy code such as 517 (5 + 512)
        // also counts as busy. Starting from SQLITE_BUSY lets the first pass run.
        for (int i = 0; i < kCommitTries && (rc & 0xFF) == SQLITE_BUSY; ++i)
            rc = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
        // After a failed commit this stays false, so the destructor still rolls the transaction
        // back and releases the write lock.
        committed_ = rc == SQLITE_OK;
        return committed_ ? kStatusSuccess : StatusOf(rc);
    }

private:
    sqlite3* db_;
    int16_t status_ = kStatusIoError;
    bool committed_ = false;
};

// Reads a little-endian signed number: 16 bits when n is 2, and 32 bits for any other n. The bytes
// FF FF with n of 2 give -1.
int64_t ReadSigned(std::span<const uint8_t> r, size_t at, size_t n)
{
    return n == 2 ? int64_t{peekLE<int16_t>(r, at)} : int64_t{peekLE<int32_t>(r, at)};
}

}  // namespace

RmFile::~RmFile()
{
    // sqlite3_close refuses a connection that still has statements, so they are finalized first.
    // The pointers in read_ and seeks_ are borrowed from this map and must not be finalized again.
    for (auto& [sql, s] : statements_) sqlite3_finalize(s);
    if (db_) sqlite3_close(db_);
}

// Statements are prepared once per SQL text and owned by the map until the file closes. The same
// pointer comes back on every call, so each user must reset it before it is used again. A null
// result means the prepare failed, and failed() then gives the status.
sqlite3_stmt* RmFile::statement(const std::string& sql)
{
    auto it = statements_.find(sql);
    if (it != statements_.end()) return it->second;
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) return nullptr;
    statements_.emplace(sql, s);
    return s;
}

// Reads the connection's latest error, so it must be called before any other SQLite call on this
// connection replaces it.
int16_t RmFile::failed() const
{
    return StatusOf(sqlite3_errcode(db_));
}

int16_t RmFile::exec(const char* sql)
{
    const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
    return rc == SQLITE_OK ? kStatusSuccess : StatusOf(rc);
}

// Opens no transaction of its own, so the value commits or rolls back with the caller's other
// changes.
int16_t RmFile::putMeta(const std::string& name, int64_t value)
{
    sqlite3_stmt* s = statement("INSERT OR REPLACE INTO meta(name, value) VALUES(?1, ?2)");
    if (!s) return failed();
    sqlite3_bind_text(s, 1, name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(s, 2, value);
    return Done(StepOnce(s));
}

// Runs inside the transaction that adds or removes the record, which keeps the stored count in
// step with the rec table.
int16_t RmFile::addToCount(int64_t delta)
{
    sqlite3_stmt* s = statement("UPDATE meta SET value = value + ?1 WHERE name = 'records'");
    if (!s) return failed();
    sqlite3_bind_int64(s, 1, delta);
    return Done(StepOnce(s));
}

// Reads the count kept in meta instead of counting rows, so the cost does not grow with the file.
// A missing row gives 0.
int16_t RmFile::recordCount(uint32_t& out)
{
    sqlite3_stmt* s = statement("SELECT value FROM meta WHERE name = 'records'");
    if (!s) return failed();
    const int rc = sqlite3_step(s);
    const int64_t n = rc == SQLITE_ROW ? sqlite3_column_int64(s, 0) : 0;
    sqlite3_reset(s);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) return StatusOf(rc);
    out = static_cast<uint32_t>(std::clamp<int64_t>(n, 0, kLastPosition));
    return kStatusSuccess;
}

// Builds the whole file on a connection of its own and closes it again; a caller that wants to use
// the file opens it afterwards. Failures after the path checks are all reported as a create I/O
// error.
int16_t RmFile::create(const std::string& path, const FileSpec& spec, bool refuseExisting)
{
    if (path.empty()) return kStatusInvalidFileName;
    std::error_code ec;
    if (std::filesystem::exists(path, ec)) {
        if (refuseExisting) return kStatusFileExists;
        if (!std::filesystem::remove(path, ec)) return kStatusCreateIoError;
    }
    // SQLite would take a journal left from an earlier file of this name for an interrupted
    // transaction and play it back into the new database. Its absence is the normal case, so the
    // result is ignored.
    std::filesystem::remove(path + "-journal", ec);

    std::unique_ptr<RmFile> file(new RmFile);
    if (sqlite3_open_v2(path.c_str(), &file->db_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK)
        return kStatusCreateIoError;
    file->spec_ = spec;
    // The BEGIN in this text stays open until the COMMIT further down, so tables, specification
    // and counters appear together. AUTOINCREMENT keeps the position of a deleted record from
    // being given to a later insert, so an old position does not come to name another record.
    std::string ddl = "PRAGMA application_id = " + std::to_string(kApplicationId) +
                      ";BEGIN;"
                      "CREATE TABLE meta(name TEXT PRIMARY KEY, value);"
                      "CREATE TABLE rec(pos INTEGER PRIMARY KEY AUTOINCREMENT, data BLOB NOT "
                      "NULL);";
    for (size_t k = 0; k < spec.keys.size(); ++k) {
        const std::string t = KeyTable(k);
        // WITHOUT ROWID stores the entries in (k, pos) order, so a key walk reads them in sequence
        // and entries with the same key follow each other by position.
        ddl += "CREATE TABLE " + t + "(k BLOB NOT NULL, pos INTEGER NOT NULL, PRIMARY KEY(k, " +
               "pos)) WITHOUT ROWID;";
        // The primary key alone would accept ('A', 1) and ('A', 2), because the positions differ.
        // This index on k refuses the second, and addKeys reports that as a duplicate key.
        if (!spec.keys[k].duplicates) ddl += "CREATE UNIQUE INDEX " + t + "_u ON " + t + "(k);";
    }
    int16_t rc = file->exec(ddl.c_str());
    const std::vector<uint8_t> bytes = EncodeFileSpec(spec);
    if (rc == kStatusSuccess) {
        sqlite3_stmt* s = file->statement("INSERT INTO meta(name, value) VALUES('spec', ?1)");
        if (s) BindBlob(s, 1, bytes);
        rc = s && StepOnce(s) == SQLITE_DONE ? kStatusSuccess : kStatusIoError;
    }
    if (rc == kStatusSuccess) rc = file->putMeta("format", kFormat);
    if (rc == kStatusSuccess) rc = file->putMeta("records", 0);
    if (rc == kStatusSuccess) rc = file->exec("COMMIT");
    // Closes the connection before the file may be removed below; a transaction still open at this
    // point is rolled back by the close.
    file.reset();
    if (rc != kStatusSuccess) {
        std::filesystem::remove(path, ec);
        return kStatusCreateIoError;
    }
    return kStatusSuccess;
}

// On any failure out stays empty, and the partly opened connection is closed when the local
// pointer goes away.
int16_t RmFile::open(const std::string& path, bool readOnly, std::unique_ptr<RmFile>& out)
{
    out.reset();
    if (path.empty()) return kStatusInvalidFileName;
    std::error_code ec;
    // Checked here so that a missing path, or a directory, gets its own status and not SQLite's
    // general open error.
    if (!std::filesystem::is_regular_file(path, ec)) return kStatusFileNotFound;
    std::unique_ptr<RmFile> file(new RmFile);
    file->readOnly_ = readOnly;
    // A connection is only ever used by the thread of the engine that opened it.
    const int flags = (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(path.c_str(), &file->db_, flags, nullptr) != SQLITE_OK)
        return kStatusIoError;
    // Installed before the first read, so that loadMeta already waits for other connections. The
    // handler keeps the address of busySince_, which stays valid because moving the unique_ptr
    // does not move the object.
    sqlite3_busy_handler(file->db_, SqliteBusySlice, &file->busySince_);
    int16_t rc = file->loadMeta();
    if (rc != kStatusSuccess) return rc;
    // Only once the file is known to be ours: a foreign file refuses the pragmas.
    rc = file->exec("PRAGMA journal_mode=TRUNCATE");
    if (rc == kStatusSuccess) rc = file->exec(kMapSqliteHeader);
    if (rc != kStatusSuccess) return rc;
    out = std::move(file);
    return kStatusSuccess;
}

// Checks the application id first, then reads the specification into spec_, on which the key
// methods depend. Meta rows with other names, such as the record count or the owner, are passed
// over.
int16_t RmFile::loadMeta()
{
    // A file that is not a database at all fails here, like a foreign database; one that
    // another connection holds is only busy.
    const auto refused = [this] {
        return failed() == kStatusBusy ? kStatusBusy : kStatusNotOurFile;
    };
    sqlite3_stmt* s = statement("PRAGMA application_id");
    if (!s) return refused();
    int step = sqlite3_step(s);
    const bool ours = step == SQLITE_ROW && sqlite3_column_int(s, 0) == kApplicationId;
    sqlite3_reset(s);
    // Busy is tested before ownership; otherwise a file that another connection holds for a moment
    // would be reported as not ours.
    if (StatusOf(step) == kStatusBusy) return kStatusBusy;
    if (!ours) return kStatusNotOurFile;
    s = statement("SELECT name, value FROM meta");
    if (!s) return refused();
    bool haveSpec = false;
    int16_t rc = kStatusSuccess;
    while ((step = sqlite3_step(s)) == SQLITE_ROW) {
        const std::string name = ColumnText(s, 0);
        if (name == "spec") {
            const std::string b = ColumnBlob(s, 1);
            rc = ParseFileSpec(std::span(reinterpret_cast<const uint8_t*>(b.data()), b.size()),
                               spec_);
            haveSpec = true;
        } else if (name == "format" && sqlite3_column_int64(s, 1) != kFormat) {
            rc = kStatusNotOurFile;
        }
    }
    sqlite3_reset(s);
    if (step != SQLITE_DONE && StatusOf(step) == kStatusBusy) return kStatusBusy;
    // A missing specification and one that does not parse both count as a foreign file, whatever
    // status the parser gave.
    if (!haveSpec || rc != kStatusSuccess) return kStatusNotOurFile;
    return kStatusSuccess;
}

// Takes the key's bytes out of the record and normalises them into the form stored in the key
// tables. addKeys and dropKeys both go through here, so a delete finds exactly the entry an insert
// made. The key index must be below the number of keys.
std::string RmFile::keyOf(size_t key, std::span<const uint8_t> record) const
{
    const KeyDef& def = spec_.keys[key];
    const std::string native = NativeKey(def, record);
    return NormaliseKey(def,
                        std::span(reinterpret_cast<const uint8_t*>(native.data()), native.size()));
}

// Works through the auto-increment segments against the highest number kept in meta. With highest
// at 7 and fillZero set, a field of 0 becomes 8; a field already holding 20 is kept and raises
// highest to 20, so the next zero gets 21. It must run before addKeys, because it changes record
// bytes that belong to a key.
int16_t RmFile::assignAutoIncrement(std::vector<uint8_t>& record, bool fillZero)
{
    for (const KeyDef& key : spec_.keys) {
        for (const KeySegment& seg : key.segments) {
            if (seg.type != KeyType::AutoIncrement) continue;
            const std::string name = AutoIncrementName(seg);
            sqlite3_stmt* s = statement("SELECT value FROM meta WHERE name = ?1");
            if (!s) return failed();
            sqlite3_bind_text(s, 1, name.c_str(), -1, SQLITE_TRANSIENT);
            int64_t highest = 0;
            const int step = sqlite3_step(s);
            if (step == SQLITE_ROW) highest = sqlite3_column_int64(s, 0);
            // The value has been copied, so the read is ended here, before putMeta writes to the
            // same table.
            sqlite3_reset(s);
            sqlite3_clear_bindings(s);
            if (step != SQLITE_ROW && step != SQLITE_DONE) return StatusOf(step);
            int64_t value = ReadSigned(record, seg.position, seg.length);
            if (value == 0 && fillZero) {
                value = highest + 1;
                // The counter may not outgrow its field: for a 2-byte segment at 32767 the next
                // value would be 32768, and the insert is refused as a duplicate key.
                const int64_t limit = seg.length == 2 ? std::numeric_limits<int16_t>::max()
                                                      : std::numeric_limits<int32_t>::max();
                if (value > limit) return kStatusDuplicateKey;
                if (seg.length == 2)
                    pokeLE<int16_t>(record, seg.position, static_cast<int16_t>(value));
                else
                    pokeLE<int32_t>(record, seg.position, static_cast<int32_t>(value));
            }
            // Lower and negative values leave the counter alone. A second key on the same field
            // finds value equal to highest and writes nothing.
            if (value > highest) {
                const int16_t rc = putMeta(name, value);
                if (rc != kStatusSuccess) return rc;
            }
        }
    }
    return kStatusSuccess;
}

int16_t RmFile::addKeys(uint32_t pos, std::span<const uint8_t> record)
{
    for (size_t k = 0; k < spec_.keys.size(); ++k) {
        // A key may be left out for this record, so a key table can hold fewer entries than there
        // are records.
        if (LeftOut(spec_.keys[k], record)) continue;
        sqlite3_stmt* s = statement("INSERT INTO " + KeyTable(k) + "(k, pos) VALUES(?1, ?2)");
        if (!s) return failed();
        // The string must outlive StepOnce, because BindBlob passes only its address.
        const std::string key = keyOf(k, record);
        BindBlob(s, 1, key);
        sqlite3_bind_int64(s, 2, pos);
        const int rc = StepOnce(s);
        // Entries for earlier keys are already in their tables at this point. The caller has to
        // return without committing, so that the rollback takes them out.
        if (rc == SQLITE_CONSTRAINT) return kStatusDuplicateKey;
        if (rc != SQLITE_DONE) return StatusOf(rc);
    }
    return kStatusSuccess;
}

// Needs the record as it is stored, since the entries are found by keys computed from its bytes.
// Deleting an entry that is not there also succeeds, so keys that were left out need no test here.
int16_t RmFile::dropKeys(uint32_t pos, std::span<const uint8_t> record)
{
    for (size_t k = 0; k < spec_.keys.size(); ++k) {
        sqlite3_stmt* s = statement("DELETE FROM " + KeyTable(k) + " WHERE k = ?1 AND pos = ?2");
        if (!s) return failed();
        const std::string key = keyOf(k, record);
        BindBlob(s, 1, key);
        sqlite3_bind_int64(s, 2, pos);
        if (const int16_t rc = Done(StepOnce(s)); rc != kStatusSuccess) return rc;
    }
    return kStatusSuccess;
}

// Fills the auto-increment fields in the caller's buffer, stores the record, adds its key entries
// and raises the count, all in one transaction. Both record and pos may have been changed when an
// error comes back, so they count only on success.
int16_t RmFile::insert(std::vector<uint8_t>& record, uint32_t& pos, const BeforeCommit& note)
{
    if (readOnly_) return kStatusAccessDenied;
    WriteScope scope(db_);
    if (scope.status() != kStatusSuccess) return scope.status();
    int16_t rc = assignAutoIncrement(record, true);
    if (rc != kStatusSuccess) return rc;
    sqlite3_stmt* s = statement("INSERT INTO rec(data) VALUES(?1)");
    if (!s) return failed();
    BindBlob(s, 1, std::span<const uint8_t>(record));
    if (rc = Done(StepOnce(s)); rc != kStatusSuccess) return rc;
    // Must be read before another insert into a table with rowids, such as meta, replaces the
    // connection's last rowid.
    const int64_t rowid = sqlite3_last_insert_rowid(db_);
    // Positions are 4 bytes wide; past that the file is full.
    if (rowid <= 0 || rowid > kLastPosition) return kStatusIoError;
    pos = static_cast<uint32_t>(rowid);
    rc = addKeys(pos, record);
    if (rc == kStatusSuccess) rc = addToCount(1);
    // The callback runs last, with the final position and the filled-in record, while the write
    // lock is still held. If it fails, the insert is rolled back with it.
    if (rc == kStatusSuccess && note) rc = note(pos, record);
    if (rc != kStatusSuccess) return rc;
    return scope.commit();
}

int16_t RmFile::update(uint32_t pos, std::vector<uint8_t>& record)
{
    if (readOnly_) return kStatusAccessDenied;
    WriteScope scope(db_);
    if (scope.status() != kStatusSuccess) return scope.status();
    std::vector<uint8_t> old;
    // Read under the write lock, so no other connection can change the record between the key
    // comparison and the write.
    int16_t rc = read(pos, old);
    if (rc != kStatusSuccess) return rc;
    // The native key bytes are compared, not the normalised ones, so a difference that normalising
    // would hide still counts as a change. The check covers all keys before anything is written.
    for (size_t k = 0; k < spec_.keys.size(); ++k) {
        if (!spec_.keys[k].modifiable &&
            NativeKey(spec_.keys[k], old) != NativeKey(spec_.keys[k], record))
            return kStatusKeyNotModifiable;
    }
    // With fillZero false a zero stays zero, but a number above the highest known one still raises
    // the counter.
    rc = assignAutoIncrement(record, false);
    // The old entries go first: for an unchanged key, adding first would collide with the record's
    // own (k, pos) entry.
    if (rc == kStatusSuccess) rc = dropKeys(pos, old);
    if (rc == kStatusSuccess) rc = addKeys(pos, record);
    if (rc != kStatusSuccess) return rc;
    sqlite3_stmt* s = statement("UPDATE rec SET data = ?1 WHERE pos = ?2");
    if (!s) return failed();
    BindBlob(s, 1, std::span<const uint8_t>(record));
    sqlite3_bind_int64(s, 2, pos);
    if (rc = Done(StepOnce(s)); rc != kStatusSuccess) return rc;
    return scope.commit();
}

int16_t RmFile::remove(uint32_t pos)
{
    if (readOnly_) return kStatusAccessDenied;
    WriteScope scope(db_);
    if (scope.status() != kStatusSuccess) return scope.status();
    std::vector<uint8_t> old;
    // The old bytes are needed to compute the key entries to delete. A position without a record
    // ends here with the invalid-address status.
    int16_t rc = read(pos, old);
    if (rc == kStatusSuccess) rc = dropKeys(pos, old);
    if (rc != kStatusSuccess) return rc;
    sqlite3_stmt* s = statement("DELETE FROM rec WHERE pos = ?1");
    if (!s) return failed();
    sqlite3_bind_int64(s, 1, pos);
    if (rc = Done(StepOnce(s)); rc == kStatusSuccess) rc = addToCount(-1);
    if (rc != kStatusSuccess) return rc;
    return scope.commit();
}

int16_t RmFile::read(uint32_t pos, std::vector<uint8_t>& out)
{
    // Keeps the prepared statement at hand and so saves the lookup by SQL text on each read; the
    // statement map still owns it.
    if (!read_) read_ = statement("SELECT data FROM rec WHERE pos = ?1");
    sqlite3_stmt* s = read_;
    if (!s) return failed();
    sqlite3_bind_int64(s, 1, pos);
    const int rc = sqlite3_step(s);
    if (rc == SQLITE_ROW) {
        const auto* p = static_cast<const uint8_t*>(sqlite3_column_blob(s, 0));
        out.assign(p, p + sqlite3_column_bytes(s, 0));
    }
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
    if (rc == SQLITE_ROW) return kStatusSuccess;
    // No row is reported as its own status, which undo relies on to tell an absent record from a
    // failed read.
    return rc == SQLITE_DONE ? kStatusInvalidRecordAddress : StatusOf(rc);
}

namespace {

// How many rows a walk reads ahead: few after a jump, since a get is often followed by a
// single next, and more as the walk goes on; and no more rows once so many bytes of records
// are in.
constexpr int64_t kFirstReadAhead = 4;
// The batch doubles from 4 through 8, 16 and so on up to this limit while a walk continues in the
// same direction.
constexpr int64_t kMostReadAhead = 256;
// The total is tested before each row, so the last one may pass it: with records of 100 KB, the
// third is still read (200 KB is below 256 KB) and the fourth is not.
constexpr std::size_t kMostReadAheadBytes = 256 * 1024;

// Both parts are needed, because duplicates share a key; in physical order the keys are empty and
// the position decides.
bool SameEntry(const KeyEntry& a, const KeyEntry& b)
{
    return a.pos == b.pos && a.key == b.key;
}

}  // namespace

// Expects columns in the order key, position, data, and an empty rows vector, because the rows
// already in it count against the limit.
int RmFile::collect(sqlite3_stmt* s, int64_t limit, std::vector<Row>& rows, bool& exhausted)
{
    std::size_t bytes = 0;
    int rc = SQLITE_ROW;
    // Stops at the limit, or at the bytes read ahead, or when the query has no more rows.
    while (static_cast<int64_t>(rows.size()) < limit && bytes < kMostReadAheadBytes &&
           (rc = sqlite3_step(s)) == SQLITE_ROW) {
        Row& r = rows.emplace_back();
        r.entry.key = ColumnBlob(s, 0);
        r.entry.pos = static_cast<uint32_t>(sqlite3_column_int64(s, 1));
        // rec.data is declared NOT NULL, so a NULL here means the join found no record for the key
        // entry. An empty record is a zero-length blob and counts as present.
        r.present = sqlite3_column_type(s, 2) != SQLITE_NULL;
        const auto* p = static_cast<const uint8_t*>(sqlite3_column_blob(s, 2));
        if (p) r.data.assign(p, p + sqlite3_column_bytes(s, 2));
        bytes += r.data.size();
    }
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
    // Set only when SQLite has said there are no more rows. With a limit of 4 and exactly 4 rows
    // left, the loop stops on the limit and the end is not known yet.
    exhausted = rc == SQLITE_DONE;
    return rc == SQLITE_ROW || rc == SQLITE_DONE ? SQLITE_OK : rc;
}

// Gives the entry after or before from, out of the rows read ahead where possible and by a fresh
// query otherwise. A key of -1 means physical order. Each direction has its own buffer, so turning
// round does not discard the other one.
int16_t RmFile::walk(int key, bool forward, const KeyEntry& from, sqlite3_stmt* s, KeyEntry& out,
                     std::vector<uint8_t>& record)
{
    ReadAhead& a = ahead_[forward ? 0 : 1];
    const bool follows =
        a.valid && a.key == key && SameEntry(a.used == 0 ? a.from : a.rows[a.used - 1].entry, from);
    // Inside a transaction of this connection the file does not show its changes yet.
    const bool outside = sqlite3_get_autocommit(db_) != 0;
    // Rows read ahead are used only if from is the entry handed out last, no transaction is open
    // here, and the file's change counter is still the one they were read under.
    if (follows && outside && (a.used < a.rows.size() || a.toEnd)) {
        if (const auto counter = SqliteChangeCounter(db_); counter && *counter == a.counter) {
            if (a.used == a.rows.size()) return kStatusEndOfFile;
            const Row& r = a.rows[a.used++];
            if (!r.present) return kStatusInvalidRecordAddress;
            out = r.entry;
            record = r.data;
            stepRank(key, forward, a.counter, from, out);
            return kStatusSuccess;
        }
    }
    // Cleared before the query, so an error on the way out leaves no buffer that a later call
    // would take as good.
    a.valid = false;
    a.batch = follows ? std::min(a.batch * 2, kMostReadAhead) : kFirstReadAhead;
    // Read before the query: a commit between the two makes the rows newer than the counter,
    // which only costs a fresh query later, never a stale row.
    const auto counter = SqliteChangeCounter(db_);
    // A key query takes key, position and limit as parameters 1 to 3; a physical one has no key
    // and takes position and limit as 1 and 2.
    int at = 1;
    if (key >= 0) BindBlob(s, at++, from.key);
    sqlite3_bind_int64(s, at++, from.pos);
    sqlite3_bind_int64(s, at, a.batch);
    a.rows.clear();
    bool exhausted = false;
    if (const int rc = collect(s, a.batch, a.rows, exhausted); rc != SQLITE_OK)
        return StatusOf(rc);
    if (a.rows.empty()) return kStatusEndOfFile;
    a.key = key;
    a.from = from;
    // The first row is handed out by this very call, so the next step starts from the second.
    a.used = 1;
    a.toEnd = exhausted;
    a.counter = counter.value_or(0);
    // Without a counter there is nothing to check the rows against later, so they serve this call
    // only.
    a.valid = counter.has_value() && outside;
    const Row& r = a.rows.front();
    if (!r.present) return kStatusInvalidRecordAddress;
    out = r.entry;
    record = r.data;
    if (a.valid) stepRank(key, forward, a.counter, from, out);
    return kStatusSuccess;
}

// Empty inside a transaction of this connection, where the counter does not show its own changes
// yet. Callers then neither use nor keep ranks and counts.
std::optional<uint32_t> RmFile::settledCounter()
{
    return sqlite3_get_autocommit(db_) != 0 ? SqliteChangeCounter(db_) : std::nullopt;
}

// There is a single slot. Asking for another key or another counter empties it, so a reference
// from an earlier call then shows the new contents.
RmFile::Known& RmFile::known(int key, uint32_t counter)
{
    if (known_.key != key || known_.counter != counter) known_ = Known{key, counter, {}, {}, 0};
    return known_;
}

void RmFile::keepRank(int key, std::optional<uint32_t> counter, const KeyEntry& at, uint32_t rank)
{
    if (!counter) return;
    Known& k = known(key, *counter);
    k.at = at;
    k.rank = rank;
}

void RmFile::stepRank(int key, bool forward, uint32_t counter, const KeyEntry& from,
                      const KeyEntry& to)
{
    Known& k = known(key, counter);
    // A step from another entry leaves the kept one as it is: its rank still holds.
    if (!k.at || !SameEntry(*k.at, from)) return;
    k.at = to;
    // The rank is unsigned; adding -1 wraps around and so subtracts one, taking rank 5 to 4.
    k.rank += forward ? 1 : -1;
}

// Finds one entry of a key by the given relation. The SQL texts are picked by the numeric value of
// how, so their order has to match the Seek enumeration. Without record only the entry is read;
// with it, the join brings the data in the same query.
int16_t RmFile::seek(size_t key, Seek how, const std::string& normal, uint32_t pos, KeyEntry& out,
                     std::vector<uint8_t>* record)
{
    static constexpr const char* kWhere[] = {
        "WHERE e.k = ?1 ORDER BY e.k, e.pos",                               // Equal
        "WHERE e.k > ?1 ORDER BY e.k, e.pos",                               // Greater
        "WHERE e.k >= ?1 ORDER BY e.k, e.pos",                              // GreaterOrEqual
        "WHERE e.k < ?1 ORDER BY e.k DESC, e.pos DESC",                     // Less
        "WHERE e.k <= ?1 ORDER BY e.k DESC, e.pos DESC",                    // LessOrEqual
        "ORDER BY e.k, e.pos",                                              // First
        "ORDER BY e.k DESC, e.pos DESC",                                    // Last
        "WHERE (e.k, e.pos) > (?1, ?2) ORDER BY e.k, e.pos",                // After
        "WHERE (e.k, e.pos) < (?1, ?2) ORDER BY e.k DESC, e.pos DESC",      // Before
    };
    if (key >= spec_.keys.size()) return kStatusInvalidKeyNumber;
    const auto which = static_cast<size_t>(how);
    const bool withRecord = record != nullptr;
    if (seeks_.size() != spec_.keys.size())
        seeks_.assign(spec_.keys.size(), std::vector<sqlite3_stmt*>(2 * std::size(kWhere), nullptr));
    // Each relation has two slots, without and with the record: After is number 7 and uses slots
    // 14 and 15. The slots spare building and looking up the SQL text on each call.
    sqlite3_stmt*& s = seeks_[key][2 * which + (withRecord ? 1 : 0)];
    if (!s) {
        const std::string table = KeyTable(key);
        s = statement(withRecord ? "SELECT e.k, e.pos, r.data FROM " + table +
                                       " e LEFT JOIN rec r ON r.pos = e.pos " + kWhere[which] +
                                       " LIMIT ?3"
                                 : "SELECT e.k, e.pos FROM " + table + " e " + kWhere[which] +
                                       " LIMIT 1");
    }
    if (!s) return failed();
    if (withRecord && (how == Seek::After || how == Seek::Before))
        return walk(static_cast<int>(key), how == Seek::After, KeyEntry{normal, pos}, s, out,
                    *record);
    if (how != Seek::First && how != Seek::Last) BindBlob(s, 1, normal);
    if (how == Seek::After || how == Seek::Before) sqlite3_bind_int64(s, 2, pos);
    // Taken before the query, for the same reason as in walk: a commit in between may waste what
    // is kept but cannot make it pass for current.
    const auto counter = settledCounter();
    int16_t rc = kStatusSuccess;
    if (!withRecord) {
        rc = StepKeyEntry(s, out);
    } else {
        // The limit is always parameter 3 in the record form, even for relations that have no
        // parameter 1 or 2.
        sqlite3_bind_int64(s, 3, 1);
        std::vector<Row> rows;
        bool exhausted = false;
        if (const int step = collect(s, 1, rows, exhausted); step != SQLITE_OK)
            return StatusOf(step);
        if (rows.empty()) return kStatusEndOfFile;
        if (!rows.front().present) return kStatusInvalidRecordAddress;
        out = std::move(rows.front().entry);
        *record = std::move(rows.front().data);
    }
    // The ends have known ranks: the first entry's is 0, the last's one less than a count
    // kept under the same counter.
    if (rc == kStatusSuccess && counter && (how == Seek::First || how == Seek::Last)) {
        const int k = static_cast<int>(key);
        // This call may empty the slot if it held another key. The rank of the last entry is then
        // not kept, since no count is run just for it; with a kept count of 120 it is 119.
        const Known& kept = known(k, *counter);
        if (how == Seek::First)
            keepRank(k, counter, out, 0);
        else if (kept.count && *kept.count > 0)
            keepRank(k, counter, out, *kept.count - 1);
    }
    return rc;
}

// Moves in physical order, by position alone. Both SQL lists are indexed by how and must follow
// the order of the Step enumeration.
int16_t RmFile::step(Step how, uint32_t from, uint32_t& out, std::vector<uint8_t>* record)
{
    static constexpr const char* kSql[] = {
        "SELECT pos FROM rec ORDER BY pos LIMIT 1",
        "SELECT pos FROM rec ORDER BY pos DESC LIMIT 1",
        "SELECT pos FROM rec WHERE pos > ?1 ORDER BY pos LIMIT 1",
        "SELECT pos FROM rec WHERE pos < ?1 ORDER BY pos DESC LIMIT 1",
    };
    // With the record: (k, pos, data) rows as a key walk reads them, k being empty.
    static constexpr const char* kWithRecord[] = {
        "SELECT NULL, pos, data FROM rec ORDER BY pos LIMIT ?1",
        "SELECT NULL, pos, data FROM rec ORDER BY pos DESC LIMIT ?1",
        "SELECT NULL, pos, data FROM rec WHERE pos > ?1 ORDER BY pos LIMIT ?2",
        "SELECT NULL, pos, data FROM rec WHERE pos < ?1 ORDER BY pos DESC LIMIT ?2",
    };
    const auto which = static_cast<size_t>(how);
    const bool moves = how == Step::Next || how == Step::Previous;
    if (record) {
        sqlite3_stmt* s = statement(kWithRecord[which]);
        if (!s) return failed();
        KeyEntry entry;
        int16_t rc = kStatusSuccess;
        if (moves) {
            // Key -1 with an empty key string lets physical steps use the same read-ahead as key
            // walks; the key number stored in the buffer keeps the two apart.
            rc = walk(-1, how == Step::Next, KeyEntry{std::string(), from}, s, entry, *record);
        } else {
            // The first and last queries have no position parameter, so the limit is number 1
            // here.
            sqlite3_bind_int64(s, 1, 1);
            std::vector<Row> rows;
            bool exhausted = false;
            if (const int step = collect(s, 1, rows, exhausted); step != SQLITE_OK)
                return StatusOf(step);
            if (rows.empty()) return kStatusEndOfFile;
            entry = rows.front().entry;
            *record = std::move(rows.front().data);
        }
        if (rc == kStatusSuccess) out = entry.pos;
        return rc;
    }
    sqlite3_stmt* s = statement(kSql[which]);
    if (!s) return failed();
    if (moves) sqlite3_bind_int64(s, 1, from);
    const int rc = sqlite3_step(s);
    if (rc == SQLITE_ROW) out = static_cast<uint32_t>(sqlite3_column_int64(s, 0));
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
    if (rc == SQLITE_ROW) return kStatusSuccess;
    return rc == SQLITE_DONE ? kStatusEndOfFile : StatusOf(rc);
}

// Puts a position back to an earlier state: expect is what it should hold now and image what it
// should hold afterwards, with null for no record. Taking back an insert passes no image, taking
// back a delete no expect, and taking back an update both. Auto-increment counters are not wound
// back, so a number given to an undone insert is not given again.
int16_t RmFile::undo(uint32_t pos, const std::vector<uint8_t>* expect,
                     const std::vector<uint8_t>* image)
{
    WriteScope scope(db_);
    if (scope.status() != kStatusSuccess) return scope.status();
    std::vector<uint8_t> now;
    int16_t rc = read(pos, now);
    const bool there = rc == kStatusSuccess;
    if (!there && rc != kStatusInvalidRecordAddress) return rc;
    JournalFault("rm:undo:read");
    // If the position no longer holds what was expected, nothing is changed and the call succeeds.
    // Repeating an undo that has already removed an insert therefore does no harm.
    if (expect ? !(there && now == *expect) : there) return kStatusSuccess;
    // The entries of the present record go before those of the image are added, as in update, so
    // that unchanged keys do not collide.
    rc = there ? dropKeys(pos, now) : kStatusSuccess;
    if (rc == kStatusSuccess && image) rc = addKeys(pos, *image);
    if (rc != kStatusSuccess) return rc;
    sqlite3_stmt* s = !image ? statement("DELETE FROM rec WHERE pos = ?1")
                             : statement("INSERT OR REPLACE INTO rec(pos, data) VALUES(?1, ?2)");
    if (!s) return failed();
    sqlite3_bind_int64(s, 1, pos);
    if (image) BindBlob(s, 2, std::span<const uint8_t>(*image));
    if (rc = Done(StepOnce(s)); rc != kStatusSuccess) return rc;
    // Putting an image over an existing record leaves the count alone; bringing back a deleted one
    // adds 1.
    const int delta = !image ? -1 : there ? 0 : 1;
    if (delta != 0 && (rc = addToCount(delta)) != kStatusSuccess) return rc;
    return scope.commit();
}

// Counts the entries of a key, or the records when key is negative. The result is kept under the
// change counter, because COUNT(*) has to go through the whole table.
int16_t RmFile::entryCount(int key, uint32_t& out)
{
    if (key >= static_cast<int>(spec_.keys.size())) return kStatusInvalidKeyNumber;
    const auto counter = settledCounter();
    if (counter)
        if (const Known& k = known(key, *counter); k.count) {
            out = *k.count;
            return kStatusSuccess;
        }
    const std::string table = key < 0 ? std::string("rec") : KeyTable(static_cast<size_t>(key));
    sqlite3_stmt* s = statement("SELECT COUNT(*) FROM " + table);
    if (!s) return failed();
    const int rc = sqlite3_step(s);
    if (rc == SQLITE_ROW) out = static_cast<uint32_t>(sqlite3_column_int64(s, 0));
    sqlite3_reset(s);
    if (rc != SQLITE_ROW) return StatusOf(rc);
    // The counter was read before the query: a commit between the two leaves the count kept
    // under a counter that is gone, never a stale answer.
    if (counter) known(key, *counter).count = out;
    return kStatusSuccess;
}

// Ranks start at 0, and a rank past the end gives the end-of-file status. OFFSET steps over all
// earlier rows, so the cost grows with the rank.
int16_t RmFile::entryAt(int key, uint32_t rank, KeyEntry& out)
{
    if (key >= static_cast<int>(spec_.keys.size())) return kStatusInvalidKeyNumber;
    const std::string sql =
        key < 0 ? std::string("SELECT NULL, pos FROM rec ORDER BY pos")
                : "SELECT k, pos FROM " + KeyTable(static_cast<size_t>(key)) + " ORDER BY k, pos";
    sqlite3_stmt* s = statement(sql + " LIMIT 1 OFFSET ?1");
    if (!s) return failed();
    const auto counter = settledCounter();
    sqlite3_bind_int64(s, 1, rank);
    const int16_t rc = StepKeyEntry(s, out);
    // With the rank kept, a following rankOf for this entry needs no counting while the file is
    // unchanged.
    if (rc == kStatusSuccess) keepRank(key, counter, out, rank);
    return rc;
}

// Counts the entries that sort before this one, by key and then by position. With (A,1), (A,4) and
// (B,2), the rank of (A,4) is 1 and that of (B,2) is 2. An entry that is not in the table gets the
// rank it would have.
int16_t RmFile::rankOf(int key, const std::string& normal, uint32_t pos, uint32_t& out)
{
    if (key >= static_cast<int>(spec_.keys.size())) return kStatusInvalidKeyNumber;
    const std::string sql = key < 0 ? std::string("SELECT COUNT(*) FROM rec WHERE pos < ?2")
                                    : "SELECT COUNT(*) FROM " + KeyTable(static_cast<size_t>(key)) +
                                          " WHERE (k, pos) < (?1, ?2)";
    const KeyEntry entry{key >= 0 ? normal : std::string(), pos};
    const auto counter = settledCounter();
    if (counter)
        if (const Known& k = known(key, *counter); k.at && SameEntry(*k.at, entry)) {
            out = k.rank;
            return kStatusSuccess;
        }
    sqlite3_stmt* s = statement(sql);
    if (!s) return failed();
    if (key >= 0) BindBlob(s, 1, normal);
    // The position is parameter 2 in both forms of the query, so the physical one simply has no
    // parameter 1.
    sqlite3_bind_int64(s, 2, pos);
    const int rc = sqlite3_step(s);
    if (rc == SQLITE_ROW) out = static_cast<uint32_t>(sqlite3_column_int64(s, 0));
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
    if (rc != SQLITE_ROW) return StatusOf(rc);
    keepRank(key, counter, entry, out);
    return kStatusSuccess;
}

// An empty hash means that no owner is set. The mode cannot tell, because 0 is also a real access
// mode.
int16_t RmFile::owner(std::string& hash, int& mode)
{
    hash.clear();
    mode = 0;
    sqlite3_stmt* s =
        statement("SELECT name, value FROM meta WHERE name IN ('owner', 'ownerMode')");
    if (!s) return failed();
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
        const std::string name = ColumnText(s, 0);
        if (name == "owner")
            hash = ColumnBlob(s, 1);
        else
            mode = sqlite3_column_int(s, 1);
    }
    sqlite3_reset(s);
    return Done(rc);
}

// An empty hash removes the owner. Name and mode are written or deleted in one transaction, so a
// reader does not see one without the other.
int16_t RmFile::setOwner(const std::string& hash, int mode)
{
    if (readOnly_) return kStatusAccessDenied;
    WriteScope scope(db_);
    if (scope.status() != kStatusSuccess) return scope.status();
    int16_t rc = kStatusSuccess;
    if (hash.empty()) {
        rc = exec("DELETE FROM meta WHERE name IN ('owner', 'ownerMode')");
    } else {
        sqlite3_stmt* s = statement("INSERT OR REPLACE INTO meta(name, value) VALUES('owner', ?1)");
        if (!s) return failed();
        BindBlob(s, 1, hash);
        rc = Done(StepOnce(s));
        if (rc == kStatusSuccess) rc = putMeta("ownerMode", mode);
    }
    if (rc != kStatusSuccess) return rc;
    return scope.commit();
}

}  // namespace qel::rm
