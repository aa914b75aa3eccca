// The table object: one handle's view of an open table (position, record buffer, selected
// order, changed flag) over the files it shares with every other handle on the same path.
//
// Invariants:
//  - The record buffer lives in the program address space and its address never moves
//    while the handle is open: program fields point into it.
//  - `stored_` is the record as it is on disk (the tag rows were filed from it); `clean_`
//    is the buffer as it was when last read, written or declared unchanged. A record
//    counts as changed when the flag is set or the buffer differs from `clean_`, because
//    program fields write into the buffer directly.
//  - A record write takes the tag store's write transaction first, then writes the DBF, then
//    files its keys and commits them. A unique-tag clash, or a store that another runtime
//    keeps busy (table::kLocked, lock item -1), is found before anything is written, so the
//    table and its tags stay unchanged; a commit that still fails puts the record back (an
//    appended one cut off again).
//  - Changed memos go to new blocks; a record never points to a half-written memo.
//  - A date field is written only as a real date or blanks: a write that would change one
//    to anything else is refused before anything is written (a bad date already on disk
//    is kept until the field is changed).
//  - Every handle on one path shares one TableFile, so the tags they see are the same.
//  - A table shrinks only by a pack (alone) or by the undo of appends at its end (another
//    runtime's rollback): a record read past the end that a count read earlier still showed
//    is kNoRecord, and a move that lands there is made again (the tags no longer hold it).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/dbase/dbf_file.h"
#include "data/dbase/memo_file.h"
#include "data/dbase/tag_store.h"
#include "data/shared/journal.h"
#include "data/shared/lock_file.h"
#include "platform/address_space.h"
#include "platform/handles.h"

namespace qel {

class Table;

// The memo and tag files that belong to a table file.
std::string MemoPathOf(const std::string& table);
std::string TagPathOf(const std::string& table);

// The files of one table, shared by every handle open on it.
class TableFile {
public:
    ~TableFile();

    // A deny-write open keeps other runtimes from opening the table meanwhile.
    static int open(const std::string& path, std::shared_ptr<TableFile>& out,
                    bool denyWrite = false);

    std::string path;
    std::unique_ptr<DbfFile> dbf;
    std::unique_ptr<MemoFile> memo;
    std::unique_ptr<TagStore> tags;  // null when the table has no tag store
    std::vector<Table*> users;
    std::shared_ptr<LockFile> locks;  // this runtime's locks on the table (data/shared/lock_file.h)
    bool denyWrite = false;

    // Before the first change of a session: the DBF's epoch moves on and the tag store's
    // stamp is marked unclean, so that a crash before close is seen on the next open.
    int markDirty();
    // Refiles every record in every tag.
    int rebuild();

private:
    bool dirty_ = false;
};

struct TableContext;
struct TableTran;

class Table {
public:
    static constexpr HandleKind kHandleKind = HandleKind::Table;

    struct FieldRef {
        static constexpr HandleKind kHandleKind = HandleKind::TableField;
        Table* table;
        int index;
        uint32_t id = 0;
    };
    struct TagRef {
        static constexpr HandleKind kHandleKind = HandleKind::TableTag;
        Table* table;
        const TagStore::Tag* tag;
        uint32_t id = 0;
        uint32_t exprId = 0;  // made on the first t4exprCB
    };
    struct ExprRef {
        static constexpr HandleKind kHandleKind = HandleKind::TableExpr;
        Table* table;
        std::unique_ptr<TagExpr> owned;  // null for a tag's own expression
        const TagExpr* expr;
        uint32_t id = 0;
    };

    Table(TableContext* ctx, std::shared_ptr<TableFile> file);
    ~Table();
    int init();  // buffer and handles; 0 or an error

    TableContext* ctx;
    std::shared_ptr<TableFile> file;
    uint32_t id = 0;
    std::vector<std::unique_ptr<FieldRef>> fields;
    std::vector<std::unique_ptr<TagRef>> tags;
    std::map<uint32_t, std::unique_ptr<ExprRef>> exprs;

    VAddr recordAddress() const { return buffer_; }
    uint32_t width() const { return file->dbf->recordLength(); }
    std::span<uint8_t> buffer() const;
    ExprRecord current() const { return {buffer(), recno_ == 0 || eof_ ? 0 : recno_}; }

    uint32_t recno() const { return recno_; }
    bool bof() const { return bof_; }
    bool eof() const { return eof_; }
    const TagStore::Tag* order() const { return order_; }
    void selectOrder(const TagStore::Tag* tag)
    {
        order_ = tag;
        entry_.reset();
    }

    // Moves: 0, kEof, kBof, or an error; a changed record is written first.
    int top();
    int bottom();
    int skip(long n);
    int go(uint32_t recno);
    int seek(std::string_view text);
    int positionSet(double fraction);
    double position();

    // Records.
    bool changed() const;
    int setChanged(int flag);
    int flush();
    int write(uint32_t recno);
    int appendStart(bool keepMemos);
    int append();
    void blank();
    void setDeleted(bool deleted);
    void markChanged() { changed_ = true; }
    void forget();  // after pack: no current record
    int reload();   // reads the current record again (after a rollback put it back)

    // Memos.
    int memoText(int field, std::string& out);
    void setMemo(int field, std::string text);

    int pack();
    int memoCompress();

private:
    int readInto(uint32_t recno);
    void toEof();
    struct KeyChange {
        const TagStore::Tag* tag;
        std::optional<std::string> before, after;
    };
    void planKeys(uint32_t recno, std::span<const uint8_t> image, const std::vector<uint8_t>* old,
                  std::vector<KeyChange>& out) const;
    // The tag rows of one record write go in one store transaction around the DBF write:
    // begun (waiting out another runtime's) and checked for unique clashes before anything
    // is written, committed after the record.
    int beginKeys(uint32_t recno, const std::vector<KeyChange>& changes);
    int commitKeys(uint32_t recno, const std::vector<KeyChange>& changes);
    // A store result, with a lock that stays held named as the table's.
    int fromStore(int rc);
    int writeMemos(std::span<uint8_t> image);
    std::optional<TagEntry> entry_;  // where the current record was found in the order
    int currentEntry(TagEntry& out);
    int enterEntry(const TagEntry& e);

    VAddr buffer_ = 0;
    std::vector<uint8_t> stored_;
    std::vector<uint8_t> read_;  // a record read before it replaces `stored_`
    std::vector<uint8_t> clean_;
    uint32_t recno_ = 0;
    bool bof_ = false;
    bool eof_ = false;
    bool changed_ = false;
    bool appending_ = false;
    std::map<int, std::string> memoEdits_;
    const TagStore::Tag* order_ = nullptr;
};

// The context: start settings, the last error and the tables opened through it.
struct TableContext {
    static constexpr HandleKind kHandleKind = HandleKind::TableContext;
    uint32_t id = 0;
    int errorCode = 0;
    // Start settings. Their meaning in this engine:
    int errOpen = 1;        // 0: an open failure shows no box (we never show one)
    int safety = 1;         // nonzero: create refuses to replace an existing table
    int singleOpen = 0;     // 0: one table may be open many times in one process
    int unlockAutoSet = 1;  // 2: taking a record lock through a handle releases that
                            // handle's earlier record locks, outside transactions
    int lockDelay = 0;      // lock waits are never made: one try, the caller retries
    int lockAttempts = 1;
    int errDefaultUnique = 20;        // what a unique-key clash returns (table::kUnique)
    int optimize = 0;                 // stored only: reads reuse nothing a change touched
    int readLock = 0;                 // 0: reads never lock
    int accessMode = 0;               // 1: open deny-write
    long lockItem = 0;                // what the last refused lock was: -1 the file, else a record
    std::shared_ptr<TableTran> tran;  // the log, journal and transaction (data/dbase/table_tran.h)
    std::map<uint32_t, std::unique_ptr<Table>> tables;
    std::map<std::string, std::weak_ptr<TableFile>> files;
    JournalWatch orphans;  // dead runtimes' journals, looked for before each lock

    int fail(int code)
    {
        errorCode = code;
        return code;
    }
};

}  // namespace qel
