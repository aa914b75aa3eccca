// Locks, transactions and the log of the table engine: what the table object calls around
// its writes, and the context's log, journal and open transaction.
//
// Invariants:
//  - A record write holds the record lock for its duration (or the runtime already holds
//    it, or the file lock); an append and every memo write hold the append byte.
//  - Inside a transaction, every record write is journaled (and synced) before it is made,
//    with the record as it is on disk and as it will be; an append with the record it
//    appends. Every lock the transaction's writes take, or that a handle gives back, is
//    kept by the context until commit or rollback.
//  - Undo puts the record image back only while the record holds what the journal says
//    the write made (an appended record is undone only while it is byte-equal to what was
//    appended: filed in no tag and cut off the end while it is the table's last, else left
//    marked deleted), and whether or not it does, leaves in every tag exactly the key of
//    what the record then holds (the keys of the entry's images removed first), so it is
//    right after a crash between a DBF write and its tag write (the owner's write or its
//    own undo), right when run twice, and never undoes what another runtime wrote after
//    the owner died.
//  - After a lock is taken or the append byte is held, a journal in the table's folder or
//    the context's journal folder that lost its owner is recovered before anything is
//    read or written under that lock; so is one in the folder of a table being opened,
//    before the table is read.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "data/shared/journal.h"

namespace qel {

class LockFile;
class MemoFile;
class Table;
class TableFile;
struct TableContext;

struct TableTran {
    ~TableTran();
    int logFd = -1;
    std::string user;
    // Shared with the record manager while one transaction covers both engines.
    std::shared_ptr<Journal> journal;
    std::string folder;  // where the journal is
    bool active = false;
    // Tables the transaction wrote or holds locks on, kept open to its end.
    std::map<std::string, std::shared_ptr<TableFile>> files;
};

// Releases a record lock taken for one write when it goes.
class WriteLockGuard {
public:
    WriteLockGuard() = default;
    WriteLockGuard(const WriteLockGuard&) = delete;
    WriteLockGuard& operator=(const WriteLockGuard&) = delete;
    ~WriteLockGuard();

private:
    friend int BeginRecordWrite(Table&, uint32_t, WriteLockGuard&);
    LockFile* file_ = nullptr;
    uint32_t owner_ = 0, recno_ = 0;
};

// Holds the append byte while it lives.
class AppendGuard {
public:
    AppendGuard() = default;
    AppendGuard(const AppendGuard&) = delete;
    AppendGuard& operator=(const AppendGuard&) = delete;
    ~AppendGuard();

private:
    friend int BeginAppend(Table&, AppendGuard&);
    LockFile* file_ = nullptr;
};

// Before a record write: the record lock (and a dead runtime's journal undone, so the
// caller reads the record again under it). 0, table::kLocked (code4lockItem set) or an error.
int BeginRecordWrite(Table& t, uint32_t recno, WriteLockGuard& guard);
// In a transaction, just before record `recno`, now `before` on disk, is written as `after`.
int NoteWrite(Table& t, uint32_t recno, const std::vector<uint8_t>& before,
              const std::vector<uint8_t>& after);
// Before an append or a memo write: the append byte. 0, table::kLocked or an error.
int BeginAppend(Table& t, AppendGuard& guard);
// In a transaction, before the record `recno` is appended as `image`: journaled.
int NoteAppend(Table& t, uint32_t recno, const std::vector<uint8_t>& image);
// Before a table of `folder` is opened: what a runtime that died left journaled there (or
// referred to from there) is undone, when the context's watch finds any.
void RecoverBeforeOpen(TableContext& ctx, const std::string& folder);
// When a handle goes: its locks are released, or kept to the end of the transaction.
void ReleaseHandleLocks(Table& t);
// At the end of a context: an open transaction is rolled back, with the changes still in
// its tables' buffers.
int EndContextTransaction(TableContext& ctx);
// Puts `image` back as record `recno` (unless it holds it already) and leaves in every tag
// exactly its key (none when not `filed`), with the keys of the `stale` images the record
// may have had removed.
int RestoreRecord(TableFile& file, uint32_t recno, const std::vector<uint8_t>& image,
                  const std::vector<std::vector<uint8_t>>& stale = {}, bool filed = true);
// Replaces a table's memo file by `fresh` (already written) and rewrites the records that
// point into it, undoably through the context's journal when a log is open.
int SwapMemoFile(Table& t, const std::string& fresh, std::unique_ptr<MemoFile> next,
                 const std::vector<std::pair<uint32_t, std::vector<uint8_t>>>& rewritten);

}  // namespace qel
