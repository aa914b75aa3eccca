// One record-manager file: an SQLite database holding the records, one table per key and the
// file's definition.
//
// Layout: `meta(name, value)` (the specification as created, the record count, the highest
// auto-increment value of each such segment, the owner's salted hash and access mode), `rec(pos,
// data)` with `pos` an AUTOINCREMENT rowid, and `key<n>(k, pos)` WITHOUT ROWID, ordered by the
// normalised key then position, with a unique index on `k` when the key takes no duplicates.
//
// Invariants:
//  - A record's position is given once and never reused, and stays through updates, so a
//    position kept by a program either finds its record or finds nothing.
//  - Every write changes the record, its key entries and the count in one SQLite transaction:
//    a failed write leaves the file as it was.
//  - Duplicates come in position order, which is the order they were inserted in.
//  - The file stays in rollback-journal mode (never WAL), so it works across hosts. The
//    journal is truncated at a commit rather than deleted (an empty journal is no journal to
//    SQLite), so a write neither makes nor removes a file in the folder, and the folder's
//    journal watch sees it unchanged.
//  - Each query is a read transaction of its own, which costs far more than the rows it
//    gives, so a walk (next, previous, in key or physical order) reads records ahead in one
//    query. What was read ahead is given only while the database's change counter (which
//    every commit, ours or another runtime's, moves on before it is done) is what it was
//    when the rows were read, so a walk sees exactly what a fresh query would. A key's
//    entry count and the rank of the entry a walk stands on are kept under the same rule.
//  - Another connection's lock on the database (a write of another open or runtime) is
//    waited for a moment inside SQLite, then answered with kStatusBusy, never as a fault of
//    the file, and with the file and the call's buffers as they were. Only a commit waits
//    on in place: its transaction stays whole while the readers it waits for finish.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "data/recman/record_manager_keys.h"

struct sqlite3;
struct sqlite3_stmt;

namespace qel::rm {

// The file is held by another connection's lock beyond SQLite's short wait. The record
// manager waits and tries the call again, so programs never see this status: a file that
// stays busy reaches them as kStatusFileLocked.
inline constexpr int16_t kStatusBusy = -30;

// Where a key walk goes from a key (and, for After and Before, a position).
enum class Seek { Equal, Greater, GreaterOrEqual, Less, LessOrEqual, First, Last, After, Before };
// Where a walk in physical (position) order goes.
enum class Step { First, Last, Next, Previous };

struct KeyEntry {
    std::string key;  // normalised
    uint32_t pos = 0;
};

class RmFile {
public:
    ~RmFile();
    RmFile(const RmFile&) = delete;
    RmFile& operator=(const RmFile&) = delete;

    // Makes a new file. `refuseExisting`: kStatusFileExists when `path` exists; otherwise
    // an existing file is replaced.
    static int16_t create(const std::string& path, const FileSpec& spec, bool refuseExisting);
    // kStatusFileNotFound, kStatusNotOurFile, kStatusBusy or kStatusIoError on failure.
    static int16_t open(const std::string& path, bool readOnly, std::unique_ptr<RmFile>& out);

    const FileSpec& spec() const { return spec_; }
    bool readOnly() const { return readOnly_; }
    // Read from the file each time: other opens and other runtimes change it.
    int16_t recordCount(uint32_t& out);

    // Called inside an insert's own transaction once the record's position is known: a
    // failure cancels the insert.
    using BeforeCommit = std::function<int16_t(uint32_t pos, std::span<const uint8_t> record)>;

    // Adds a record; an auto-increment segment holding zero is given the next value, written
    // back into `record`. kStatusDuplicateKey when a key that takes no duplicates clashes.
    int16_t insert(std::vector<uint8_t>& record, uint32_t& pos, const BeforeCommit& note = {});
    // kStatusInvalidRecordAddress when no record has `pos`; kStatusKeyNotModifiable when
    // the change alters a key that may not change.
    int16_t update(uint32_t pos, std::vector<uint8_t>& record);
    int16_t remove(uint32_t pos);
    int16_t read(uint32_t pos, std::vector<uint8_t>& out);

    // kStatusEndOfFile when no entry lies that way (also for an Equal that misses). With
    // `record`, the entry's record comes in the same read (kStatusInvalidRecordAddress
    // when it has none).
    int16_t seek(size_t key, Seek how, const std::string& normal, uint32_t pos, KeyEntry& out,
                 std::vector<uint8_t>* record = nullptr);
    int16_t step(Step how, uint32_t from, uint32_t& out, std::vector<uint8_t>* record = nullptr);

    // Undo of one change of a transaction, only while the record at `pos` is `expect` (null:
    // while there is none): then `image` is put back as the record, or with a null image
    // the record goes. Anything else is left, so it may run twice. The test and the change are
    // one write: a runtime that writes the record meanwhile comes wholly before or after,
    // and what it wrote is never overwritten.
    int16_t undo(uint32_t pos, const std::vector<uint8_t>* expect,
                 const std::vector<uint8_t>* image);

    // Percentages: how many entries a key (or, for -1, physical order) has, the entry at a
    // rank, and the rank of an entry.
    int16_t entryCount(int key, uint32_t& out);
    int16_t entryAt(int key, uint32_t rank, KeyEntry& out);
    int16_t rankOf(int key, const std::string& normal, uint32_t pos, uint32_t& out);

    // The owner: its salted hash and access mode as stored (an empty hash: no owner).
    int16_t owner(std::string& hash, int& mode);
    int16_t setOwner(const std::string& hash, int mode);

    // The normalised key `key` gives `record`.
    std::string keyOf(size_t key, std::span<const uint8_t> record) const;

private:
    // Entries read ahead of a walk in one direction, by one key (-1: physical order):
    // `rows` follow `from`, and `rows[used - 1]` is the last one given.
    struct Row {
        KeyEntry entry;
        std::vector<uint8_t> data;
        bool present = false;  // false: a key entry without its record
    };
    struct ReadAhead {
        int key = -2;
        KeyEntry from;
        std::vector<Row> rows;
        std::size_t used = 0;
        bool toEnd = false;  // nothing follows the rows
        bool valid = false;
        uint32_t counter = 0;
        int64_t batch = 0;
    };

    // A key's (or physical order's) entry count and one entry's rank, good while the change
    // counter holds `counter`: a walk step from `at` moves the rank by one, so a percentage
    // asked after each step counts nothing.
    struct Known {
        int key = -2;
        uint32_t counter = 0;
        std::optional<uint32_t> count;
        std::optional<KeyEntry> at;
        uint32_t rank = 0;
    };

    RmFile() = default;
    // The counter under which kept answers hold; nullopt inside a transaction of ours or
    // when it cannot be read.
    std::optional<uint32_t> settledCounter();
    // What is kept for `key` under `counter`, dropped when it was kept for another.
    Known& known(int key, uint32_t counter);
    void keepRank(int key, std::optional<uint32_t> counter, const KeyEntry& at, uint32_t rank);
    void stepRank(int key, bool forward, uint32_t counter, const KeyEntry& from,
                  const KeyEntry& to);
    // The next entry (and record) of a walk from `from`, read ahead. `forward` picks the
    // direction, `s` is the walk's statement, bound here as (normal, pos, batch) for a key or
    // (pos, batch) for physical order.
    int16_t walk(int key, bool forward, const KeyEntry& from, sqlite3_stmt* s, KeyEntry& out,
                 std::vector<uint8_t>& record);
    // Runs a bound statement of (k, pos, data) rows: at most `limit` rows into `rows`, fewer
    // when their records grow large. `exhausted`: the query has no rows beyond them.
    static int collect(sqlite3_stmt* s, int64_t limit, std::vector<Row>& rows, bool& exhausted);
    sqlite3_stmt* statement(const std::string& sql);
    // The status of the connection's last failure (a statement that could not be prepared).
    int16_t failed() const;
    int16_t exec(const char* sql);
    int16_t loadMeta();
    int16_t putMeta(const std::string& name, int64_t value);
    int16_t addToCount(int64_t delta);
    // Gives zero auto-increment segments the next value (on insert only) and keeps each
    // segment's highest value.
    int16_t assignAutoIncrement(std::vector<uint8_t>& record, bool fillZero);
    int16_t addKeys(uint32_t pos, std::span<const uint8_t> record);
    int16_t dropKeys(uint32_t pos, std::span<const uint8_t> record);

    sqlite3* db_ = nullptr;
    std::chrono::steady_clock::time_point busySince_;  // SQLite's present wait began then
    bool readOnly_ = false;
    FileSpec spec_;
    std::map<std::string, sqlite3_stmt*> statements_;
    // The seeks' statements by key and direction, so a get builds no SQL text.
    std::vector<std::vector<sqlite3_stmt*>> seeks_;
    sqlite3_stmt* read_ = nullptr;
    std::array<ReadAhead, 2> ahead_{};  // forward, backward
    Known known_;
};

}  // namespace qel::rm
