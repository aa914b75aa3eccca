// The tag store: a table's tags, kept in an SQLite database under the table's ".MDX" name.
//
// Each tag is one SQLite table of (key BLOB, recno) rows with that pair as its primary key,
// so SQLite's memcmp order of blobs is the tag order: character keys are their fixed-width
// text in the stored code page, numeric and date keys 8 bytes in SortableNumberKey form.
// Ties between equal keys go by record number. A descending tag is the same rows read
// backwards (key and record number both).
//
// Invariants:
//  - Tags are listed in creation order (program key n is tag n).
//  - A record that fails a tag's filter has no row in that tag; a unique tag never holds
//    two rows with one key.
//  - The stamp (the DBF's change epoch, record count and update date, and a clean flag) is
//    what an open compares with the DBF; the store is derived data and is rebuilt whenever
//    the two disagree. The table layer marks the stamp unclean before its first change and
//    writes it clean when the last handle closes, so a crash in between forces a rebuild.
//  - Durability: the store runs in rollback-journal mode (TRUNCATE) with synchronous=OFF.
//    A killed process leaves a consistent database; a power loss may lose the last changes,
//    which the stamp then reports as stale. The journal stays as an empty file between
//    writes, which SQLite takes for none, so a read opens no journal to see it is not hot.
//  - Another runtime's write holding the database is waited for as data/shared/busy_waits.h
//    says, with the engine's TagStoreWaits between the tries of each statement (a statement
//    that met the lock did nothing, and a commit keeps its transaction to try again); a store
//    that stays busy answers table::kLocked, never an index error or a missing entry.
//  - Tag table names are built from our own integer ids, never from outside text; every
//    value goes in through a bound parameter.
//  - A walk in tag order reads a few entries ahead in one query, because each query is a
//    read transaction of its own and costs far more than the rows it returns; a seek reads
//    a few entries from where it lands, kept for later seeks (data/dbase/seek_cache.h).
//    What was read is used only while the database's change counter (which every commit,
//    ours or another process's, moves on) is what it was when the rows were read, and never
//    inside a transaction of ours, so a walk or seek sees exactly what a fresh query would.
//  - A tag's count and the rank of the entry a walk stands on are kept under the same rule
//    (Tag::Known), so a position asked after each step costs no count over the tag.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/dbase/seek_cache.h"
#include "data/dbase/tag_expr.h"
#include "data/shared/busy_waits.h"

struct sqlite3;
struct sqlite3_stmt;

namespace qel {

struct TagDef {
    std::string name;
    std::string expression;
    std::string filter;  // empty: every record
    bool unique = false;
    bool descending = false;
};

struct TagEntry {
    std::string key;
    uint32_t recno = 0;
};

struct TagStamp {
    uint32_t epoch = 0;
    uint32_t records = 0;
    uint32_t date = 0;
    bool clean = false;
    friend bool operator==(const TagStamp&, const TagStamp&) = default;
};

class TagStore {
public:
    class Tag {
    public:
        const TagDef& def() const { return def_; }
        const TagExpr& expr() const { return *expr_; }
        const TagExpr* filter() const { return filter_.get(); }
        // 'C' for character keys (logical ones too), 'N' or 'D'.
        char keyType() const { return keyType_; }
        // The key a record files under; nullopt when the filter leaves it out.
        std::optional<std::string> keyOf(const ExprRecord& record) const;
        // A seek text in stored form: cut to the key length for 'C', a number for 'N', a
        // CCYYMMDD date for 'D'.
        std::string seekKey(std::string_view text) const;

    private:
        friend class TagStore;
        enum Stmt {
            Insert,
            Remove,
            Duplicate,
            FirstAsc,
            FirstDesc,
            NextAsc,
            NextDesc,
            SeekAsc,
            SeekDesc,
            Count,
            BeforeAsc,
            BeforeDesc,
            NthAsc,
            NthDesc,
            Clear,
            kStmtCount
        };
        // Entries read ahead of a walk in one direction (NextAsc or NextDesc): `rows`
        // follow `from` in that direction, and `rows[used - 1]` is the last one handed out.
        struct ReadAhead {
            TagEntry from;
            std::vector<TagEntry> rows;
            std::size_t used = 0;
            bool toEnd = false;  // no entry follows the rows
            bool valid = false;
            uint32_t counter = 0;
            int64_t batch = 0;
        };
        // What seeks read, good while the change counter holds `counter`. Each seek that
        // misses reads twice the rows the last one did (from one after a change, so a lone
        // seek between writes reads no more than it needs), and half as many once the
        // cache is full, where more rows would only push out others.
        struct Seeks {
            explicit Seeks(bool descending) : cache(descending) {}
            SeekCache cache;
            SeekCache::Rows rows;  // what the last query read, kept for its buffers
            uint32_t counter = 0;
            int64_t batch = 1;
        };
        // The tag's entry count and one entry's rank (entries before it in tag order), good
        // while the change counter holds `counter`: a walk step from `at` moves the rank by
        // one, an end or nth sets it, so a scroll bar following a walk counts nothing.
        struct Known {
            uint32_t counter = 0;
            std::optional<int64_t> count;
            std::optional<TagEntry> at;
            int64_t rank = 0;
            // What another counter's state gave is dropped.
            void under(uint32_t now)
            {
                if (now != counter) *this = Known{.counter = now, .count = {}, .at = {}, .rank = 0};
            }
        };
        int64_t id_ = 0;
        TagDef def_;
        std::unique_ptr<TagExpr> expr_;
        std::unique_ptr<TagExpr> filter_;
        char keyType_ = 'C';
        mutable std::array<sqlite3_stmt*, kStmtCount> stmts_{};
        mutable std::array<ReadAhead, 2> ahead_{};  // NextAsc, NextDesc
        mutable Seeks seeks_{false};
        mutable Known known_;
    };

    ~TagStore();
    TagStore(const TagStore&) = delete;
    TagStore& operator=(const TagStore&) = delete;

    // Creates a new store with these tags (replacing any file of that name).
    static int create(const std::string& path, const std::vector<DbfField>& fields,
                      const std::vector<TagDef>& tags, std::unique_ptr<TagStore>& out);
    // Opens an existing store; kErrIndex for a file that is not one of ours.
    static int open(const std::string& path, const std::vector<DbfField>& fields,
                    std::unique_ptr<TagStore>& out);

    const std::vector<std::unique_ptr<Tag>>& tags() const { return tags_; }

    // Each call answers table::kSuccess, table::kLocked for a store that stays busy, or
    // table::kErrIndex; a move or seek answers table::kEof when there is no such entry.
    int stamp(TagStamp& out);
    int setStamp(const TagStamp& stamp);

    // A write transaction: begin waits for another runtime's to end.
    int begin();
    int commit();
    void rollback();

    // Whether another record than `recno` files under `key`.
    int hasOther(const Tag& tag, const std::string& key, uint32_t recno, bool& found);
    int insert(const Tag& tag, const std::string& key, uint32_t recno);
    int remove(const Tag& tag, const std::string& key, uint32_t recno);
    int clear(const Tag& tag);

    // Moves in tag order (descending tags backwards).
    int first(const Tag& tag, TagEntry& out);
    int last(const Tag& tag, TagEntry& out);
    int next(const Tag& tag, const TagEntry& from, TagEntry& out);
    int prev(const Tag& tag, const TagEntry& from, TagEntry& out);
    // The first entry in tag order whose key does not come before `key` (its prefix, on a
    // descending tag).
    int seek(const Tag& tag, const std::string& key, TagEntry& out);
    int count(const Tag& tag, int64_t& out);
    // How many entries come before `entry` in tag order.
    int rank(const Tag& tag, const TagEntry& entry, int64_t& out);
    int nth(const Tag& tag, int64_t n, TagEntry& out);

private:
    TagStore() = default;
    static int openDb(const std::string& path, bool create, std::unique_ptr<TagStore>& out);
    // Runs `attempt` (an SQLite call, answering its result) again while another connection's
    // lock refuses it, within the engine's busy wait; its result, or SQLITE_BUSY.
    template <class Attempt>
    int untilFree(Attempt&& attempt);
    // What an SQLite result is to the engine (`done` is what the call answers on success).
    static int Result(int rc, int done = 0);
    int exec(const char* sql);
    // The tag's statement, reset and unbound; null when it cannot be made, with `failure_`
    // saying why.
    sqlite3_stmt* stmt(const Tag& tag, Tag::Stmt which);
    // One row of (key, recno) into `out`: kSuccess, kEof for none, or a failure.
    int step(sqlite3_stmt* s, TagEntry& out);
    // Runs a statement that gives no rows.
    int run(sqlite3_stmt* s);
    int addTag(const TagDef& def, int64_t id, const std::vector<DbfField>& fields);
    // The entry after `from` in the order of `which` (NextAsc or NextDesc).
    int walk(const Tag& tag, Tag::Stmt which, const TagEntry& from, TagEntry& out);
    // Moves the kept rank along a walk step from `from` to `to`, read under `counter`.
    static void stepRank(const Tag& tag, Tag::Stmt which, uint32_t counter, const TagEntry& from,
                         const TagEntry& to);
    // The database file's change counter; nullopt when it cannot be read.
    std::optional<uint32_t> changeCounter();
    // The counter under which kept answers hold; nullopt inside a transaction of ours, whose
    // changes the file does not show yet, or when it cannot be read.
    std::optional<uint32_t> settledCounter();
    // Keeps `at` as the entry of rank `rank`, read while the counter held `counter`.
    static void keepRank(const Tag& tag, std::optional<uint32_t> counter, const TagEntry& at,
                         int64_t rank);
    // The bound a seek for `key` queries from: the key itself ascending; backwards, the
    // greatest key that starts with it.
    static std::string seekBound(const Tag& tag, const std::string& key);

    sqlite3* db_ = nullptr;
    std::chrono::steady_clock::time_point busySince_;  // SQLite's present wait began then
    int failure_ = 0;
    std::vector<std::unique_ptr<Tag>> tags_;
};

// How every tag store of the process waits for another runtime's write: one setting of the
// engine (code4busyWaits sets it).
BusyWaits& TagStoreWaits();

}  // namespace qel
