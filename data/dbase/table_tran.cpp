// Locks, transactions and the log of the table engine. See table_tran.h.
#include "data/dbase/table_tran.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <thread>

#include "data/dbase/table.h"
#include "data/dbase/table_api.h"
#include "data/dbase/table_codes.h"
#include "data/shared/lock_file.h"

namespace qel {

namespace {

std::string Canonical(const std::string& path)
{
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real) return path;
    std::string out(real);
    std::free(real);
    return out;
}

bool InTran(const TableContext& ctx)
{
    return ctx.tran && ctx.tran->active;
}

// Keeps the table open and hands the handle's locks to the context to the end of the
// transaction.
void Pin(TableContext& ctx, Table& t)
{
    ctx.tran->files.emplace(Canonical(t.file->path), t.file);
    t.file->locks->transfer(t.id, ctx.id);
}

void SyncPath(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    ::fdatasync(fd);
    ::close(fd);
}

// Makes the tables' data durable: the DBFs and their memo files.
void SyncFiles(const std::map<std::string, std::shared_ptr<TableFile>>& files)
{
    for (const auto& [path, file] : files) {
        file->locks->sync();
        if (file->memo) SyncPath(MemoPathOf(file->path));
    }
}

// One line of the log per event; a log that cannot be written does not stop the work.
void LogLine(const TableTran& tran, const std::string& what)
{
    if (tran.logFd < 0) return;
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &tm);
    const std::string line =
        std::string(stamp) + " " + std::to_string(::getpid()) + " " + tran.user + " " + what + "\n";
    [[maybe_unused]] const ssize_t n = ::write(tran.logFd, line.data(), line.size());
}

// The tables undo needs, opened once per run: the context's own, else opened for it.
class UndoFiles {
public:
    explicit UndoFiles(TableContext& ctx) : ctx_(ctx) { }
    int get(const std::string& path, std::shared_ptr<TableFile>& out)
    {
        if (auto it = open_.find(path); it != open_.end()) {
            out = it->second;
            return table::kSuccess;
        }
        out = ctx_.files.contains(path) ? ctx_.files[path].lock() : nullptr;
        if (!out)
            if (int rc = TableFile::open(path, out); rc != table::kSuccess) return rc;
        open_[path] = out;
        return table::kSuccess;
    }
    const std::map<std::string, std::shared_ptr<TableFile>>& files() const { return open_; }

private:
    TableContext& ctx_;
    std::map<std::string, std::shared_ptr<TableFile>> open_;
};

// Cuts record `recno` off the end of the table when it is still the last, under the append
// byte so that no runtime appends meanwhile. A file lock another runtime holds keeps it.
int CutOffIfLast(TableFile& file, uint32_t recno)
{
    long item = 0;
    if (file.locks->beginAppend(item) != table::kSuccess) return table::kSuccess;
    int rc = file.dbf->refreshCount();
    if (rc == table::kSuccess && recno == file.dbf->recordCount()) rc = file.dbf->truncate(recno - 1);
    file.locks->endAppend();
    return rc;
}

// Holds a record while an undo reads and puts it back. A runtime that took the record after
// its holder died may be writing it at that moment: the undo must come before that write or
// after it, never in the middle, or the record and its keys disagree. The wait is bounded;
// a recovery that gives up keeps its journal for the next one.
class UndoLock {
public:
    UndoLock(LockFile& locks, uint32_t recno) : locks_(locks), recno_(recno)
    {
        for (int tries = 0; !held_ && tries < kTries; ++tries) {
            if (tries) std::this_thread::sleep_for(kRetry);
            long item = 0;
            held_ = locks_.lockRecord(kOwner, recno_, item) == table::kSuccess;
        }
    }
    ~UndoLock()
    {
        if (held_) locks_.unlockRecord(kOwner, recno_);
    }
    UndoLock(const UndoLock&) = delete;
    UndoLock& operator=(const UndoLock&) = delete;
    bool held() const { return held_; }

private:
    static constexpr uint32_t kOwner = 0xFFFFFFFEu;  // no handle or context has this id
    static constexpr int kTries = 400;
    static constexpr std::chrono::milliseconds kRetry{5};
    LockFile& locks_;
    uint32_t recno_;
    bool held_ = false;
};

int Undo(UndoFiles& files, const JournalEntry& e)
{
    switch (e.kind) {
    case JournalKind::FileBackup: {
        const std::string backup(e.data.begin(), e.data.end());
        // Only the second name a memo swap gives the old file is ever moved back.
        if (backup != e.path + ".old") return table::kErrJournal;
        if (::access(backup.c_str(), F_OK) != 0) return table::kSuccess;  // undone already
        return ::rename(backup.c_str(), e.path.c_str()) == 0 ? table::kSuccess : table::kErrWrite;
    }
    case JournalKind::DbfRecord:
    case JournalKind::DbfAppended: {
        if (::access(e.path.c_str(), F_OK) != 0) return table::kSuccess;  // table gone
        if (e.position == 0 || e.position > UINT32_MAX) return table::kErrJournal;
        std::shared_ptr<TableFile> file;
        if (int rc = files.get(e.path, file); rc != table::kSuccess) return rc;
        const auto recno = static_cast<uint32_t>(e.position);
        if (int rc = file->dbf->refreshCount(); rc != table::kSuccess) return rc;
        if (recno > file->dbf->recordCount()) return table::kSuccess;  // never written
        std::vector<uint8_t> image(file->dbf->recordLength());
        if (e.after.size() != image.size()) return table::kErrJournal;
        const UndoLock lock(*file->locks, recno);
        if (!lock.held()) return table::kLocked;
        if (int rc = file->dbf->readRecord(recno, image); rc != table::kSuccess) return rc;
        // What the undo puts there: the record before, or the appended one marked deleted
        // until it is cut off the end.
        std::vector<uint8_t> undone = e.after;
        if (e.kind == JournalKind::DbfRecord) {
            if (e.data.size() != image.size()) return table::kErrJournal;
            undone = e.data;
        } else {
            undone[0] = '*';
        }
        // The record as the change made it is undone. Anything else is not this
        // transaction's to change: the write never happened, or another runtime wrote the
        // record after this one's locks went. Either way the dead runtime may have died
        // between a record and its keys (its write, or an undo of its own), so the keys of
        // every image it may have left filed go, and the record's own are filed again.
        std::vector<std::vector<uint8_t>> left{e.after};
        if (e.kind == JournalKind::DbfRecord) left.push_back(e.data);
        if (image != e.after && image != undone) return RestoreRecord(*file, recno, image, left);
        if (e.kind == JournalKind::DbfRecord) return RestoreRecord(*file, recno, undone, left);
        // An append never happened: its record is filed in no tag, and goes while it is the
        // table's last. After another runtime's appends it stays, marked deleted, so that
        // their records keep their numbers.
        if (int rc = RestoreRecord(*file, recno, undone, left, false); rc != table::kSuccess)
            return rc;
        return CutOffIfLast(*file, recno);
    }
    }
    // Another engine's change in the same transaction: that engine undoes it.
    return UndoRegistered(e);
}

std::string FolderOf(const std::string& path)
{
    std::string folder = std::filesystem::path(path).parent_path().string();
    return folder.empty() ? std::string(".") : folder;
}

// Undoes what runtimes that died left journaled in `folder`.
int RecoverFolder(TableContext& ctx, const std::string& folder)
{
    UndoFiles files(ctx);
    int recovered = 0;
    const int rc = Journal::recover(
        folder, [&](const JournalEntry& e) { return Undo(files, e); }, recovered);
    SyncFiles(files.files());
    // Handles show what is there now, except one holding an edit of its own.
    for (const auto& [path, file] : files.files())
        for (Table* u : file->users)
            if (!u->changed()) u->reload();
    if (ctx.tran && (rc != table::kSuccess || recovered))
        LogLine(*ctx.tran, rc != table::kSuccess ? "recovery failed"
                                                 : "recovered " + std::to_string(recovered));
    return rc;
}

// Undoes, when the context's watch finds one, what runtimes that died left journaled in
// the table's folder or the context's journal folder.
void RecoverOrphans(Table& t)
{
    TableContext& ctx = *t.ctx;
    const std::string tableFolder = FolderOf(t.file->path);
    const std::string journalFolder = ctx.tran ? ctx.tran->folder : std::string();
    for (const std::string* folder : {&tableFolder, &journalFolder}) {
        if (folder->empty() || (folder == &journalFolder && *folder == tableFolder)) continue;
        if (ctx.orphans.orphanIn(*folder)) RecoverFolder(ctx, *folder);
    }
}

// Undoes the open transaction's entries, newest first, and ends it.
int RollBack(TableContext& ctx)
{
    TableTran& tran = *ctx.tran;
    UndoFiles files(ctx);
    int rc = table::kSuccess;
    const auto& entries = tran.journal->entries();
    for (auto it = entries.rbegin(); rc == table::kSuccess && it != entries.rend(); ++it)
        rc = Undo(files, *it);
    if (rc == table::kSuccess) {
        SyncFiles(files.files());
        rc = tran.journal->clear();
    }
    // Handles on the records put back show them as they are now.
    for (const auto& [path, file] : files.files())
        for (Table* t : file->users) t->reload();
    LogLine(tran, rc == table::kSuccess ? "rollback" : "rollback failed");
    tran.active = false;
    // What could not be undone stays locked as the transaction's until the rollback is
    // finished (the next start tries again) or this runtime ends and recovery takes over:
    // nobody may build on records still to be put back.
    if (rc != table::kSuccess) return rc;
    for (const auto& [path, file] : tran.files) file->locks->unlockAll(ctx.id);
    tran.files.clear();
    return rc;
}

// The folder the journal goes in: the one asked for (the log's), when this runtime may
// write there.
std::string JournalFolder(std::string folder)
{
    if (folder.empty()) folder = ".";
    if (::access(folder.c_str(), W_OK) == 0) return Canonical(folder);
    std::string state;
    if (const char* xdg = std::getenv("XDG_STATE_HOME"); xdg && *xdg == '/')
        state = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home == '/')
        state = std::string(home) + "/.local/state";
    else
        return folder;
    state += "/qel";
    std::error_code ec;
    std::filesystem::create_directories(state, ec);
    return state;
}

// Gives the context its journal in `folder` (and the log open on `logFd`, when one is),
// after undoing what runtimes that died left journaled there.
int OpenJournal(TableContext* ctx, const std::string& folder, int logFd, std::string_view user)
{
    auto tran = std::make_shared<TableTran>();
    tran->logFd = logFd;
    // The name goes into one log line: control characters would forge others.
    for (char ch : user) tran->user.push_back(static_cast<unsigned char>(ch) < 0x20 ? '?' : ch);
    tran->folder = folder;
    ctx->tran.reset();  // our own earlier journal goes first
    int recovered = 0;
    {
        UndoFiles files(*ctx);
        const int rc = Journal::recover(
            folder, [&](const JournalEntry& e) { return Undo(files, e); }, recovered);
        SyncFiles(files.files());
        if (rc != table::kSuccess) LogLine(*tran, "recovery failed");
    }
    std::unique_ptr<Journal> journal;
    if (int rc = Journal::open(folder, journal); rc != table::kSuccess) return ctx->fail(rc);
    tran->journal = std::move(journal);
    LogLine(*tran, "open" + (recovered ? " recovered " + std::to_string(recovered) : ""));
    ctx->tran = std::move(tran);
    return table::kSuccess;
}

int OpenLog(Code4 c, const std::string& path, std::string_view user, bool create)
{
    TableContext* ctx = Handles().find<TableContext>(c);
    if (!ctx) return table::kErrHandle;
    if (InTran(*ctx)) return ctx->fail(table::kErrTran);
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | (create ? O_CREAT : 0), 0644);
    if (fd < 0) return ctx->fail(create ? table::kErrCreate : table::kErrOpen);
    std::string folder = std::filesystem::path(Canonical(path)).parent_path().string();
    return OpenJournal(ctx, JournalFolder(folder), fd, user);
}

}  // namespace

TableTran::~TableTran()
{
    if (logFd >= 0) ::close(logFd);
}

WriteLockGuard::~WriteLockGuard()
{
    if (file_) file_->unlockRecord(owner_, recno_);
}

AppendGuard::~AppendGuard()
{
    if (file_) file_->endAppend();
}

int BeginRecordWrite(Table& t, uint32_t recno, WriteLockGuard& guard)
{
    TableContext& ctx = *t.ctx;
    LockFile& locks = *t.file->locks;
    const bool tran = InTran(ctx);
    if (!locks.holdsRecord(recno) && !locks.holdsFile()) {
        const uint32_t owner = tran ? ctx.id : t.id;
        long item = 0;
        if (int rc = locks.lockRecord(owner, recno, item); rc != table::kSuccess) {
            ctx.lockItem = item;
            return rc;
        }
        if (!tran) {
            guard.file_ = &locks;
            guard.owner_ = owner;
            guard.recno_ = recno;
        }
    }
    RecoverOrphans(t);
    if (!tran) return table::kSuccess;
    ctx.tran->files.emplace(Canonical(t.file->path), t.file);
    if (locks.ownsRecord(t.id, recno)) Pin(ctx, t);
    return table::kSuccess;
}

int NoteWrite(Table& t, uint32_t recno, const std::vector<uint8_t>& before,
              const std::vector<uint8_t>& after)
{
    TableContext& ctx = *t.ctx;
    if (!InTran(ctx)) return table::kSuccess;
    return ctx.tran->journal->add(
        {JournalKind::DbfRecord, Canonical(t.file->path), recno, before, after});
}

int BeginAppend(Table& t, AppendGuard& guard)
{
    long item = 0;
    if (int rc = t.file->locks->beginAppend(item); rc != table::kSuccess) {
        if (rc == table::kLocked) t.ctx->lockItem = item;
        return rc;
    }
    guard.file_ = t.file->locks.get();
    RecoverOrphans(t);
    return table::kSuccess;
}

int NoteAppend(Table& t, uint32_t recno, const std::vector<uint8_t>& image)
{
    TableContext& ctx = *t.ctx;
    if (!InTran(ctx)) return table::kSuccess;
    const std::string path = Canonical(t.file->path);
    ctx.tran->files.emplace(path, t.file);
    if (int rc = ctx.tran->journal->add({JournalKind::DbfAppended, path, recno, {}, image});
        rc != table::kSuccess)
        return rc;
    // Nobody may build on a record that a rollback would mark deleted.
    long item = 0;
    t.file->locks->lockRecord(ctx.id, recno, item);
    return table::kSuccess;
}

void RecoverBeforeOpen(TableContext& ctx, const std::string& folder)
{
    if (ctx.orphans.orphanIn(folder)) RecoverFolder(ctx, folder);
}

void ReleaseHandleLocks(Table& t)
{
    if (!t.file->locks || !t.id) return;
    if (InTran(*t.ctx))
        Pin(*t.ctx, t);
    else
        t.file->locks->unlockAll(t.id);
}

int EndContextTransaction(TableContext& ctx)
{
    if (!InTran(ctx)) return table::kSuccess;
    // A changed record still in a buffer belongs to the transaction and goes with it; left
    // there, the close that follows would write it outside any transaction.
    for (auto& [id, t] : ctx.tables) t->setChanged(0);
    return RollBack(ctx);
}

int RestoreRecord(TableFile& file, uint32_t recno, const std::vector<uint8_t>& image,
                  const std::vector<std::vector<uint8_t>>& stale, bool filed)
{
    std::vector<uint8_t> now(file.dbf->recordLength());
    if (int rc = file.dbf->readRecord(recno, now); rc != table::kSuccess) return rc;
    if (int rc = file.markDirty(); rc != table::kSuccess) return rc;
    if (now != image)
        if (int rc = file.dbf->writeRecord(recno, image); rc != table::kSuccess) return rc;
    JournalFault("undo:record");
    if (!file.tags) return table::kSuccess;
    TagStore& store = *file.tags;
    int rc = store.begin();
    for (const auto& tag : store.tags()) {
        if (rc != table::kSuccess) break;
        // Any of these keys may be filed or missing, whatever died between the record and
        // its tags: removing them all first leaves exactly the record's own key.
        std::set<std::string> gone;
        auto leave = [&](const std::vector<uint8_t>& held) {
            if (held.size() != image.size()) return;
            if (auto key = tag->keyOf({held, recno})) gone.insert(std::move(*key));
        };
        leave(now);
        leave(image);
        for (const auto& held : stale) leave(held);
        for (const std::string& key : gone)
            if (rc == table::kSuccess) rc = store.remove(*tag, key, recno);
        const auto after = filed ? tag->keyOf({image, recno}) : std::nullopt;
        bool taken = false;
        if (rc == table::kSuccess && after && tag->def().unique)
            rc = store.hasOther(*tag, *after, recno, taken);
        if (rc == table::kSuccess && after && !taken) rc = store.insert(*tag, *after, recno);
    }
    if (rc == table::kSuccess) return store.commit();
    store.rollback();
    return rc;
}

int SwapMemoFile(Table& t, const std::string& fresh, std::unique_ptr<MemoFile> next,
                 const std::vector<std::pair<uint32_t, std::vector<uint8_t>>>& rewritten)
{
    TableContext& ctx = *t.ctx;
    TableFile& file = *t.file;
    const std::string memoPath = MemoPathOf(file.path);
    if (InTran(ctx)) return table::kErrTran;
    if (int rc = file.markDirty(); rc != table::kSuccess) return rc;
    Journal* journal = ctx.tran ? ctx.tran->journal.get() : nullptr;
    // Named from the canonical path, as the journal names the memo file: recovery moves back
    // only that file's second name.
    const std::string canon = Canonical(memoPath);
    const std::string backup = canon + ".old";
    if (journal) {
        // The old file stays under a second name until the swap is whole, and the journal
        // says how to put it and every record's old block numbers back.
        ::unlink(backup.c_str());
        if (::link(memoPath.c_str(), backup.c_str()) != 0) return table::kErrWrite;
        SyncPath(std::filesystem::path(memoPath).parent_path().string());
        int rc = journal->add({JournalKind::FileBackup, canon, 0,
                               std::vector<uint8_t>(backup.begin(), backup.end()), {}});
        std::vector<uint8_t> old(t.width());
        for (const auto& [r, rec] : rewritten) {
            if (rc == table::kSuccess) rc = file.dbf->readRecord(r, old);
            if (rc == table::kSuccess)
                rc = journal->add({JournalKind::DbfRecord, Canonical(file.path), r, old, rec});
        }
        if (rc != table::kSuccess) {
            journal->clear();
            ::unlink(backup.c_str());
            return rc;
        }
    }
    int rc = ::rename(fresh.c_str(), memoPath.c_str()) == 0 ? table::kSuccess : table::kErrWrite;
    if (rc == table::kSuccess) file.memo = std::move(next);
    for (const auto& [r, rec] : rewritten)
        if (rc == table::kSuccess) rc = file.dbf->writeRecord(r, rec);
    if (journal) {
        if (rc == table::kSuccess) {
            file.locks->sync();
            SyncPath(memoPath);
            JournalFault("compress:synced");
            rc = journal->clear();
            ::unlink(backup.c_str());
        } else {
            UndoFiles files(ctx);
            const auto& entries = journal->entries();
            for (auto it = entries.rbegin(); it != entries.rend(); ++it) Undo(files, *it);
            journal->clear();
            MemoFile::open(memoPath, file.dbf->memoStyle(), file.memo);
        }
    }
    for (Table* u : file.users) u->reload();
    return rc;
}

// ---- Calls -----------------------------------------------------------------------------

int d4lockInternal(Data4 d, long recno)
{
    Table* t = Handles().find<Table>(d);
    if (!t) return table::kErrHandle;
    if (recno < 1 || static_cast<unsigned long>(recno) > UINT32_MAX)
        return t->ctx->fail(table::kErrParam);
    const auto r = static_cast<uint32_t>(recno);
    long item = 0;
    if (int rc = t->file->locks->lockRecord(t->id, r, item); rc != table::kSuccess) {
        t->ctx->lockItem = item;
        return rc;
    }
    RecoverOrphans(*t);
    if (t->ctx->unlockAutoSet == 2 && !InTran(*t->ctx))
        t->file->locks->unlockRecordsExcept(t->id, r);
    return table::kSuccess;
}

int d4lockAllInternal(Data4 d)
{
    Table* t = Handles().find<Table>(d);
    if (!t) return table::kErrHandle;
    long item = 0;
    const int rc = t->file->locks->lockFile(t->id, item);
    if (rc == table::kLocked) t->ctx->lockItem = item;
    if (rc == table::kSuccess) RecoverOrphans(*t);
    return rc;
}

int d4unlock(Data4 d)
{
    Table* t = Handles().find<Table>(d);
    if (!t) return table::kErrHandle;
    if (int rc = t->flush(); rc != table::kSuccess) return t->ctx->fail(rc);
    ReleaseHandleLocks(*t);
    return table::kSuccess;
}

int code4unlock(Code4 c)
{
    TableContext* ctx = Handles().find<TableContext>(c);
    if (!ctx) return table::kErrHandle;
    int result = table::kSuccess;
    for (auto& [id, t] : ctx->tables) {
        if (int rc = t->flush(); rc != table::kSuccess && result == table::kSuccess) result = rc;
        ReleaseHandleLocks(*t);
    }
    return result < 0 ? ctx->fail(result) : result;
}

long code4lockItem(Code4 c)
{
    TableContext* ctx = Handles().find<TableContext>(c);
    return ctx ? ctx->lockItem : table::kErrHandle;
}

int code4logCreate(Code4 c, const std::string& path, std::string_view user)
{
    return OpenLog(c, path, user, true);
}

int code4logOpen(Code4 c, const std::string& path, std::string_view user)
{
    return OpenLog(c, path, user, false);
}

int code4journalOpen(Code4 c, const std::string& folder)
{
    TableContext* ctx = Handles().find<TableContext>(c);
    if (!ctx) return table::kErrHandle;
    if (ctx->tran && ctx->tran->journal) return table::kSuccess;
    return OpenJournal(ctx, JournalFolder(folder), -1, {});
}

std::shared_ptr<Journal> code4tranJournal(Code4 c)
{
    TableContext* ctx = Handles().find<TableContext>(c);
    return ctx && ctx->tran ? ctx->tran->journal : nullptr;
}

int code4recover(Code4 c, const std::string& folder)
{
    TableContext* ctx = Handles().find<TableContext>(c);
    if (!ctx) return table::kErrHandle;
    return RecoverFolder(*ctx, folder);
}

int code4tranStart(Code4 c)
{
    TableContext* ctx = Handles().find<TableContext>(c);
    if (!ctx) return table::kErrHandle;
    if (!ctx->tran || !ctx->tran->journal || ctx->tran->active) return ctx->fail(table::kErrTran);
    ctx->tran->active = true;
    // A rollback that failed left its entries: it is finished before anything new goes in,
    // or the new transaction's commit would empty the journal of them.
    if (!ctx->tran->journal->entries().empty())
        if (int rc = RollBack(*ctx); rc != table::kSuccess) return ctx->fail(rc);
    ctx->tran->active = true;
    return table::kSuccess;
}

int code4tranCommit(Code4 c)
{
    TableContext* ctx = Handles().find<TableContext>(c);
    if (!ctx) return table::kErrHandle;
    if (!InTran(*ctx)) return ctx->fail(table::kErrTran);
    TableTran& tran = *ctx->tran;
    // A changed record still in a buffer belongs to the transaction.
    for (auto& [id, t] : ctx->tables)
        if (int rc = t->flush(); rc != table::kSuccess) return ctx->fail(rc);
    // The data is on disk before the journal that could undo it goes.
    SyncFiles(tran.files);
    JournalFault("commit:synced");
    if (int rc = tran.journal->clear(); rc != table::kSuccess) return ctx->fail(rc);
    JournalFault("commit:cleared");
    for (const auto& [path, file] : tran.files) file->locks->unlockAll(ctx->id);
    LogLine(tran, "commit");
    tran.files.clear();
    tran.active = false;
    return table::kSuccess;
}

int code4tranRollback(Code4 c)
{
    TableContext* ctx = Handles().find<TableContext>(c);
    if (!ctx) return table::kErrHandle;
    if (!InTran(*ctx)) return ctx->fail(table::kErrTran);
    // Changes still in buffers are dropped with the rest.
    for (auto& [id, t] : ctx->tables) t->setChanged(0);
    const int rc = RollBack(*ctx);
    return rc < 0 ? ctx->fail(rc) : rc;
}

int code4connect(Code4 c, std::string_view, std::string_view, std::string_view, std::string_view)
{
    TableContext* ctx = Handles().find<TableContext>(c);
    if (!ctx) return table::kErrHandle;
    // This engine works on files only; there is no server to log on to.
    return ctx->fail(table::kErrNoServer);
}

}  // namespace qel
