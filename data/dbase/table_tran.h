// Locks, transactions and the log of the table engine: what the table object calls around
// its writes, and the context's log, journal and open transaction.
//
// Invariants:
//  - A record write holds the record lock for its duration (or the runtime already holds
//    it, or the file lock); an append and every memo write hold the append byte.
//  - Inside a transaction, the record's image as it is on disk is journaled (and synced)
//    before the first change of that record, an appended record's number before the
//    append, and every lock the transaction's writes take, or that a handle gives back, is
//    kept by the context until commit or rollback.
//  - Undo puts the record image back and refiles its keys in every tag, whatever the tags
//    held before, so it is right after a crash between the DBF write and the tag write,
//    and right when run twice.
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
    std::unique_ptr<Journal> journal;
    bool active = false;
    std::set<std::pair<std::string, uint32_t>> saved;  // records journaled in this transaction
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

// Before a record write: the record lock, and in a transaction the before-image.
// 0, table::kLocked (code4lockItem set) or an error.
int BeginRecordWrite(Table& t, uint32_t recno, WriteLockGuard& guard);
// Before an append or a memo write: the append byte. 0, table::kLocked or an error.
int BeginAppend(Table& t, AppendGuard& guard);
// In a transaction, before the record `recno` is appended: its number, journaled.
int NoteAppend(Table& t, uint32_t recno);
// When a handle goes: its locks are released, or kept to the end of the transaction.
void ReleaseHandleLocks(Table& t);
// At the end of a context: an open transaction is rolled back.
int EndContextTransaction(TableContext& ctx);
// Puts `image` back as record `recno` and refiles its keys.
int RestoreRecord(TableFile& file, uint32_t recno, const std::vector<uint8_t>& image);
// Replaces a table's memo file by `fresh` (already written) and rewrites the records that
// point into it, undoably through the context's journal when a log is open.
int SwapMemoFile(Table& t, const std::string& fresh, std::unique_ptr<MemoFile> next,
                 const std::vector<std::pair<uint32_t, std::vector<uint8_t>>>& rewritten);

}  // namespace qel
