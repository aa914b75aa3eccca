// The table object: positioning, the record buffer, record writes and the services that
// rewrite a whole table. See table.h for the invariants.
#include "data/dbase/table.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "data/dbase/table_codes.h"
#include "data/dbase/table_tran.h"
#include "platform/paths.h"

namespace qel {

namespace {

// The companion file of a table: the same name with another extension. An existing file
// of that name in any case is the one (found as every name is); otherwise the name takes
// the case the table's own extension is written in.
std::string Companion(const std::string& path, const char* upperExt)
{
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    const bool hasExt = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    std::string base = hasExt ? path.substr(0, dot) : path;
    bool lower = false;
    if (hasExt)
        for (char c : path.substr(dot + 1)) lower |= c >= 'a' && c <= 'z';
    std::string ext = upperExt;
    if (lower)
        for (char& c : ext) c = static_cast<char>(c - 'A' + 'a');
    const std::string name = base + "." + ext;
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::optional<std::filesystem::path> found =
        FindInFolder(folder, name.substr(folder.size()));
    return found ? folder + found->filename().string() : name;
}

bool Exists(const std::string& path)
{
    return ::access(path.c_str(), F_OK) == 0;
}

}  // namespace

std::string MemoPathOf(const std::string& table)
{
    return Companion(table, "DBT");
}

std::string TagPathOf(const std::string& table)
{
    return Companion(table, "MDX");
}

// ---- TableFile ------------------------------------------------------------------------

TableFile::~TableFile()
{
    // Only the last runtime to close may call the tags clean: another may be mid-write.
    if (dirty_ && tags && dbf && (!locks || locks->alone()))
        tags->setStamp({dbf->epoch(), dbf->recordCount(), dbf->updateDate(), true});
    if (locks) locks->close(denyWrite);
}

int TableFile::open(const std::string& path, std::shared_ptr<TableFile>& out, bool denyWrite)
{
    auto file = std::make_shared<TableFile>();
    file->path = path;
    bool first = false;
    if (int rc = LockFile::open(path, denyWrite, file->locks, first); rc != table::kSuccess)
        return rc;
    file->denyWrite = denyWrite;
    if (int rc = DbfFile::open(path, file->dbf); rc != table::kSuccess) return rc;
    if (file->dbf->memoStyle() != MemoStyle::None) {
        if (int rc = MemoFile::open(MemoPathOf(path), file->dbf->memoStyle(), file->memo);
            rc != table::kSuccess)
            return rc;
    }
    const std::string tagPath = TagPathOf(path);
    if (Exists(tagPath)) {
        if (int rc = TagStore::open(tagPath, file->dbf->fields(), file->tags);
            rc != table::kSuccess)
            return rc;
        const TagStamp want{file->dbf->epoch(), file->dbf->recordCount(), file->dbf->updateDate(),
                            true};
        // While another runtime has the table open its unclean stamp is its work in
        // progress, not a crash: only the first opener may judge the tags stale.
        if (first) {
            TagStamp have;
            if (int rc = file->tags->stamp(have); rc != table::kSuccess) return rc;
            if (have != want)
                if (int rc = file->rebuild(); rc != table::kSuccess) return rc;
        }
    }
    out = std::move(file);
    return table::kSuccess;
}

int TableFile::markDirty()
{
    if (dirty_) return table::kSuccess;
    if (tags) {
        TagStamp st;
        if (int rc = tags->stamp(st); rc != table::kSuccess) return rc;
        st.clean = false;
        if (int rc = tags->setStamp(st); rc != table::kSuccess) return rc;
    }
    if (int rc = dbf->setEpoch(dbf->epoch() + 1); rc != table::kSuccess) return rc;
    dirty_ = true;
    return table::kSuccess;
}

int TableFile::rebuild()
{
    if (!tags) return table::kSuccess;
    // The count is read under the store's write lock: a record appended and filed between
    // a count read first and the clear would lose its keys.
    if (int rc = tags->begin(); rc != table::kSuccess) return rc;
    int rc = dbf->refreshCount();
    for (const auto& tag : tags->tags()) rc = rc ? rc : tags->clear(*tag);
    std::vector<uint8_t> record(dbf->recordLength());
    for (uint32_t r = 1; rc == table::kSuccess && r <= dbf->recordCount(); ++r) {
        rc = dbf->readRecord(r, record);
        for (const auto& tag : tags->tags()) {
            if (rc != table::kSuccess) break;
            const auto key = tag->keyOf({record, r});
            if (!key) continue;
            // A unique tag keeps the first record of each key, as dBASE does.
            bool taken = false;
            if (tag->def().unique) rc = tags->hasOther(*tag, *key, r, taken);
            if (rc == table::kSuccess && !taken) rc = tags->insert(*tag, *key, r);
        }
    }
    if (rc == table::kSuccess) rc = tags->commit();
    if (rc != table::kSuccess) {
        tags->rollback();
        return rc;
    }
    return tags->setStamp({dbf->epoch(), dbf->recordCount(), dbf->updateDate(), !dirty_});
}

// ---- Table ----------------------------------------------------------------------------

Table::Table(TableContext* c, std::shared_ptr<TableFile> f) : ctx(c), file(std::move(f))
{
    file->users.push_back(this);
}

Table::~Table()
{
    ReleaseHandleLocks(*this);
    for (auto& f : fields) Handles().release(f->id);
    for (auto& t : tags) Handles().release(t->id);
    for (auto& [id, e] : exprs) Handles().release(id);
    if (buffer_) ProgramMemory().free(buffer_);
    std::erase(file->users, this);
}

int Table::init()
{
    buffer_ = ProgramMemory().allocate(width());
    if (!buffer_) return table::kErrMemory;
    std::fill_n(buffer().begin(), width(), ' ');
    stored_.assign(width(), ' ');
    clean_ = stored_;
    for (std::size_t i = 0; i < file->dbf->fields().size(); ++i) {
        auto ref = std::make_unique<FieldRef>(FieldRef{this, static_cast<int>(i)});
        ref->id = Handles().add(ref.get());
        if (!ref->id) return table::kErrMemory;
        fields.push_back(std::move(ref));
    }
    if (file->tags) {
        for (const auto& tag : file->tags->tags()) {
            auto ref = std::make_unique<TagRef>(TagRef{this, tag.get()});
            ref->id = Handles().add(ref.get());
            if (!ref->id) return table::kErrMemory;
            tags.push_back(std::move(ref));
        }
    }
    return table::kSuccess;
}

std::span<uint8_t> Table::buffer() const
{
    return ProgramMemory().span(buffer_, width());
}

bool Table::changed() const
{
    if (changed_) return true;
    const auto b = buffer();
    return !std::equal(b.begin(), b.end(), clean_.begin());
}

int Table::setChanged(int flag)
{
    const int was = changed() ? 1 : 0;
    if (flag == 0) {
        // Memo edits stay with the record: the next write of it still writes them, and
        // leaving it drops them, as it drops the rest of the change.
        changed_ = false;
        const auto b = buffer();
        clean_.assign(b.begin(), b.end());
    } else if (flag > 0) {
        changed_ = true;
    }
    return was;
}

int Table::readInto(uint32_t recno)
{
    // An entry may name a record that another writer appended after our count was read.
    if (recno > file->dbf->recordCount())
        if (int rc = file->dbf->refreshCount(); rc != table::kSuccess) return rc;
    read_.resize(width());
    if (int rc = file->dbf->readRecord(recno, read_); rc != table::kSuccess) {
        // A rollback may have cut the record off the end since the count was read.
        if (rc == table::kErrRead && file->dbf->refreshCount() == table::kSuccess &&
            recno > file->dbf->recordCount())
            return table::kNoRecord;
        return rc;
    }
    stored_.swap(read_);
    std::copy(stored_.begin(), stored_.end(), buffer().begin());
    clean_ = stored_;
    recno_ = recno;
    bof_ = eof_ = false;
    changed_ = false;
    appending_ = false;
    memoEdits_.clear();
    entry_.reset();
    return table::kSuccess;
}

void Table::toEof()
{
    entry_.reset();
    std::fill_n(buffer().begin(), width(), ' ');
    stored_.assign(width(), ' ');
    clean_ = stored_;
    recno_ = file->dbf->recordCount() + 1;
    eof_ = true;
    changed_ = false;
    appending_ = false;
    memoEdits_.clear();
}

void Table::forget()
{
    toEof();
    bof_ = false;
}

int Table::reload()
{
    if (recno_ == 0 || eof_ || appending_) return table::kSuccess;
    if (int rc = file->dbf->refreshCount(); rc != table::kSuccess) return rc;
    if (recno_ > file->dbf->recordCount()) {
        toEof();
        return table::kSuccess;
    }
    const int rc = readInto(recno_);
    if (rc == table::kNoRecord) toEof();
    return rc == table::kNoRecord ? table::kSuccess : rc;
}

int Table::flush()
{
    if (appending_) {
        // An append that was started and never made: the buffer is dropped with the move.
        appending_ = false;
        memoEdits_.clear();
        changed_ = false;
        return table::kSuccess;
    }
    if (recno_ == 0 || eof_ || recno_ > file->dbf->recordCount() || !changed())
        return table::kSuccess;
    return write(recno_);
}

namespace {

// The key a record sits at in an order, whether or not the filter admits it: a move from a
// record outside the tag goes on from where it would be.
std::string KeyIgnoringFilter(const TagStore::Tag& tag, const ExprRecord& record)
{
    if (tag.keyType() == 'C') return tag.expr().keyText(record);
    const ExprValue v = tag.expr().evaluate(record);
    return SortableNumberKey(tag.keyType() == 'N' ? v.number : v.julian);
}

}  // namespace

void Table::planKeys(uint32_t recno, std::span<const uint8_t> image,
                     const std::vector<uint8_t>* old, std::vector<KeyChange>& out) const
{
    out.clear();
    TagStore* store = file->tags.get();
    if (!store) return;
    for (const auto& tag : store->tags()) {
        KeyChange c{tag.get(), std::nullopt, tag->keyOf({image, recno})};
        if (old) c.before = tag->keyOf({*old, recno});
        if (c.before == c.after) continue;
        out.push_back(std::move(c));
    }
}

int Table::fromStore(int rc)
{
    // The store's lock is the whole table's, never a record's.
    if (rc == table::kLocked) ctx->lockItem = LockFile::kFileItem;
    return rc;
}

int Table::beginKeys(uint32_t recno, const std::vector<KeyChange>& changes)
{
    if (changes.empty()) return table::kSuccess;
    TagStore& store = *file->tags;
    if (int rc = store.begin(); rc != table::kSuccess) return fromStore(rc);
    // Inside the store's write transaction no other runtime can file the same key meanwhile.
    for (const KeyChange& c : changes) {
        bool taken = false;
        int rc = c.after && c.tag->def().unique ? store.hasOther(*c.tag, *c.after, recno, taken)
                                                : table::kSuccess;
        if (rc == table::kSuccess && taken) rc = table::kUnique;
        if (rc != table::kSuccess) {
            store.rollback();
            return fromStore(rc);
        }
    }
    return table::kSuccess;
}

int Table::commitKeys(uint32_t recno, const std::vector<KeyChange>& changes)
{
    if (changes.empty()) return table::kSuccess;
    TagStore& store = *file->tags;
    int rc = table::kSuccess;
    for (const KeyChange& c : changes) {
        if (rc == table::kSuccess && c.before) rc = store.remove(*c.tag, *c.before, recno);
        if (rc == table::kSuccess && c.after) rc = store.insert(*c.tag, *c.after, recno);
    }
    if (rc == table::kSuccess) rc = store.commit();
    if (rc != table::kSuccess) store.rollback();
    return fromStore(rc);
}

int Table::writeMemos(std::span<uint8_t> image)
{
    const auto& defs = file->dbf->fields();
    AppendGuard appendLock;  // new memo blocks go at the shared end of the memo file
    if (!memoEdits_.empty())
        if (int rc = BeginAppend(*this, appendLock); rc != table::kSuccess) return rc;
    for (const auto& [index, text] : memoEdits_) {
        if (!file->memo) return table::kErrMemo;
        uint32_t block = 0;
        if (int rc = file->memo->write(text, block); rc != table::kSuccess) return rc;
        const std::string digits = MemoFieldText(block);
        std::copy(digits.begin(), digits.end(), image.begin() + defs[index].offset);
    }
    return table::kSuccess;
}

namespace {

// Whether every date field of `image` that differs from `old` (every one, without `old`) is
// a real date or blank: program fields write the record buffer directly, past f4assign.
bool DatesValid(const std::vector<DbfField>& fields, const std::vector<uint8_t>& image,
                const std::vector<uint8_t>* old)
{
    for (const DbfField& f : fields) {
        if (f.type != 'D' || f.offset + f.length > image.size()) continue;
        const auto at = image.begin() + f.offset;
        if (old && std::equal(at, at + f.length, old->begin() + f.offset)) continue;
        const std::string_view text(reinterpret_cast<const char*>(&*at), f.length);
        if (text.find_first_not_of(' ') != std::string_view::npos && JulianFromDateText(text) == 0)
            return false;
    }
    return true;
}

}  // namespace

int Table::write(uint32_t recno)
{
    if (recno == 0 || recno > file->dbf->recordCount()) return table::kErrParam;
    const auto b = buffer();
    std::vector<uint8_t> image(b.begin(), b.end());
    WriteLockGuard recordLock;
    if (int rc = BeginRecordWrite(*this, recno, recordLock); rc != table::kSuccess) return rc;
    // Another runtime's rollback may have cut an appended record off since it was read.
    if (int rc = file->dbf->refreshCount(); rc != table::kSuccess) return rc;
    if (recno > file->dbf->recordCount()) return table::kNoRecord;
    // Under the lock the disk is the truth: what another runtime wrote since this one read
    // the record, or a dead runtime's change undone meanwhile, decides the keys to move and
    // the image a transaction journals.
    std::vector<uint8_t> disk(width());
    if (int rc = file->dbf->readRecord(recno, disk); rc != table::kSuccess) return rc;
    const std::vector<uint8_t>* old = &disk;
    if (!DatesValid(file->dbf->fields(), image, old)) return table::kErrParam;
    std::vector<KeyChange> changes;
    planKeys(recno, image, old, changes);
    if (int rc = fromStore(file->markDirty()); rc != table::kSuccess) return rc;
    if (int rc = writeMemos(image); rc != table::kSuccess) return rc;
    if (int rc = beginKeys(recno, changes); rc != table::kSuccess) return rc;
    int rc = NoteWrite(*this, recno, *old, image);
    if (rc == table::kSuccess) rc = file->dbf->writeRecord(recno, image);
    if (rc != table::kSuccess) {
        if (!changes.empty()) file->tags->rollback();
        return rc;
    }
    if (rc = commitKeys(recno, changes); rc != table::kSuccess) {
        // The record goes back as it was, so that it and its keys agree.
        file->dbf->writeRecord(recno, disk);
        return rc;
    }
    std::copy(image.begin(), image.end(), b.begin());
    memoEdits_.clear();
    changed_ = false;
    if (recno == recno_ && !eof_) {
        stored_ = image;
        clean_ = image;
        // A walk goes on from the entry the record sits at now. Where the order's key did
        // not move, that is still the entry it was found at, even when the record reads as
        // another key (a damaged tag): going on from that key instead could meet the same
        // records again and again.
        const auto moved = std::find_if(changes.begin(), changes.end(),
                                        [this](const KeyChange& c) { return c.tag == order_; });
        if (rc != table::kSuccess || (moved != changes.end() && !moved->after))
            entry_.reset();
        else if (moved != changes.end())
            entry_ = TagEntry{*moved->after, recno};
    }
    return rc;
}

int Table::appendStart(bool keepMemos)
{
    if (int rc = flush(); rc != table::kSuccess) return rc;
    memoEdits_.clear();
    const auto& defs = file->dbf->fields();
    const auto b = buffer();
    for (std::size_t i = 0; i < defs.size(); ++i) {
        if (defs[i].type != 'M') continue;
        // The new record gets copies of the memos, never the same blocks.
        if (keepMemos) {
            std::string text;
            if (int rc = memoText(static_cast<int>(i), text); rc != table::kSuccess) return rc;
            if (!text.empty()) memoEdits_[static_cast<int>(i)] = std::move(text);
        }
        std::fill_n(b.begin() + defs[i].offset, defs[i].length, ' ');
    }
    b[0] = ' ';  // a new record starts undeleted
    appending_ = true;
    return table::kSuccess;
}

int Table::append()
{
    // Held from the count to the tags, so appends of all runtimes file one after another.
    AppendGuard appendLock;
    if (int rc = BeginAppend(*this, appendLock); rc != table::kSuccess) return rc;
    if (int rc = file->dbf->refreshCount(); rc != table::kSuccess) return rc;
    const uint32_t recno = file->dbf->recordCount() + 1;
    const auto b = buffer();
    std::vector<uint8_t> image(b.begin(), b.end());
    if (image[0] != '*') image[0] = ' ';
    if (!DatesValid(file->dbf->fields(), image, nullptr)) return table::kErrParam;
    std::vector<KeyChange> changes;
    planKeys(recno, image, nullptr, changes);
    if (int rc = fromStore(file->markDirty()); rc != table::kSuccess) return rc;
    // The memos first, so the journal holds the record exactly as it is appended: blocks
    // written for an append that then dies are only dead space.
    if (int rc = writeMemos(image); rc != table::kSuccess) return rc;
    if (int rc = beginKeys(recno, changes); rc != table::kSuccess) return rc;
    int rc = NoteAppend(*this, recno, image);
    JournalFault("append:journaled");
    uint32_t got = 0;
    if (rc == table::kSuccess) rc = file->dbf->appendRecord(image, got);
    if (rc != table::kSuccess) {
        if (!changes.empty()) file->tags->rollback();
        return rc;
    }
    if (rc = commitKeys(got, changes); rc != table::kSuccess) {
        // Filed nowhere, the record goes again: it is the last, under the append byte.
        file->dbf->truncate(got - 1);
        return rc;
    }
    std::copy(image.begin(), image.end(), b.begin());
    stored_ = image;
    clean_ = image;
    recno_ = got;
    bof_ = eof_ = false;
    changed_ = false;
    appending_ = false;
    memoEdits_.clear();
    entry_.reset();
    return rc;
}

void Table::blank()
{
    const auto b = buffer();
    std::fill(b.begin() + 1, b.end(), ' ');
    memoEdits_.clear();
    changed_ = true;
}

void Table::setDeleted(bool deleted)
{
    buffer()[0] = deleted ? '*' : ' ';
    changed_ = true;
}

int Table::currentEntry(TagEntry& out)
{
    if (entry_) {
        out = *entry_;
        return table::kSuccess;
    }
    out.key = KeyIgnoringFilter(*order_, {stored_, recno_});
    out.recno = recno_;
    return table::kSuccess;
}

int Table::enterEntry(const TagEntry& e)
{
    if (int rc = readInto(e.recno); rc != table::kSuccess) return rc;
    entry_ = e;
    return table::kSuccess;
}

int Table::top()
{
    if (int rc = flush(); rc != table::kSuccess) return rc;
    if (int rc = file->dbf->refreshCount(); rc != table::kSuccess) return rc;
    entry_.reset();
    if (order_) {
        TagEntry e;
        const int rc = file->tags->first(*order_, e);
        if (rc == table::kSuccess) return enterEntry(e);
        if (rc != table::kEof) return fromStore(rc);
    } else if (file->dbf->recordCount() > 0) {
        return readInto(1);
    }
    toEof();
    bof_ = true;
    return table::kEof;
}

int Table::bottom()
{
    if (int rc = flush(); rc != table::kSuccess) return rc;
    if (int rc = file->dbf->refreshCount(); rc != table::kSuccess) return rc;
    entry_.reset();
    if (order_) {
        TagEntry e;
        const int rc = file->tags->last(*order_, e);
        if (rc == table::kSuccess) return enterEntry(e);
        if (rc != table::kEof) return fromStore(rc);
    } else if (file->dbf->recordCount() > 0) {
        return readInto(file->dbf->recordCount());
    }
    toEof();
    bof_ = true;
    return table::kEof;
}

int Table::skip(long n)
{
    if (int rc = flush(); rc != table::kSuccess) return rc;
    if (n == 0) return table::kSuccess;
    if (recno_ == 0 && !eof_) {  // never positioned: start from the top
        if (int rc = top(); rc != table::kSuccess || n == 1) return rc;
        if (n > 0) --n;
    }
    if (eof_ && n > 0) return table::kEof;
    // The count is re-read only where another writer's appends can change the result: from
    // the end, past the count we know, and when the end is reached (its record number).
    // Re-reading it on every step would cost a scan two system calls a record.
    DbfFile& dbf = *file->dbf;
    if (eof_)
        if (int rc = dbf.refreshCount(); rc != table::kSuccess) return rc;
    const auto atEnd = [&] {
        if (int rc = dbf.refreshCount(); rc != table::kSuccess) return rc;
        toEof();
        return table::kEof;
    };
    if (!order_) {
        uint32_t count = dbf.recordCount();
        const int64_t from = eof_ ? int64_t{count} + 1 : int64_t{recno_};
        const int64_t target = from + n;
        if (target > int64_t{count}) {
            if (int rc = dbf.refreshCount(); rc != table::kSuccess) return rc;
            count = dbf.recordCount();
        }
        if (target > int64_t{count}) {
            toEof();
            return table::kEof;
        }
        if (target < 1) {
            if (count == 0) {
                toEof();
                bof_ = true;
                return table::kBof;
            }
            if (int rc = readInto(1); rc != table::kSuccess) return rc;
            bof_ = true;
            return table::kBof;
        }
        return readInto(static_cast<uint32_t>(target));
    }
    TagStore& store = *file->tags;
    TagEntry at;
    if (eof_) {
        if (int rc = store.last(*order_, at); rc != table::kSuccess) {
            if (rc != table::kEof) return fromStore(rc);
            toEof();
            bof_ = true;
            return table::kBof;
        }
        ++n;  // landing on the last entry is the first step back
    } else {
        currentEntry(at);
    }
    TagEntry e;
    for (; n > 0; --n, at = e)
        if (int rc = store.next(*order_, at, e); rc != table::kSuccess)
            return rc == table::kEof ? atEnd() : fromStore(rc);
    for (; n < 0; ++n, at = e) {
        if (int rc = store.prev(*order_, at, e); rc != table::kSuccess) {
            if (rc != table::kEof) return fromStore(rc);
            if (rc = store.first(*order_, e); rc != table::kSuccess) {
                if (rc != table::kEof) return fromStore(rc);
                atEnd();
                bof_ = true;
                return table::kBof;
            }
            if (rc = enterEntry(e); rc != table::kSuccess) return rc;
            bof_ = true;
            return table::kBof;
        }
    }
    return enterEntry(at);
}

int Table::go(uint32_t recno)
{
    if (int rc = flush(); rc != table::kSuccess) return rc;
    if (recno > file->dbf->recordCount())
        if (int rc = file->dbf->refreshCount(); rc != table::kSuccess) return rc;
    if (recno == 0 || recno > file->dbf->recordCount()) return table::kNoRecord;
    entry_.reset();
    return readInto(recno);
}

int Table::seek(std::string_view text)
{
    if (!order_) return table::kErrParam;
    if (int rc = flush(); rc != table::kSuccess) return rc;
    const std::string key = order_->seekKey(text);
    TagEntry e;
    if (int rc = file->tags->seek(*order_, key, e); rc != table::kSuccess) {
        if (rc != table::kEof) return fromStore(rc);
        toEof();
        return table::kEof;
    }
    if (int rc = enterEntry(e); rc != table::kSuccess) return rc;
    const bool found =
        order_->keyType() == 'C' ? e.key.compare(0, key.size(), key) == 0 : e.key == key;
    return found ? table::kSuccess : table::kAfter;
}

int Table::positionSet(double fraction)
{
    if (int rc = flush(); rc != table::kSuccess) return rc;
    if (!(fraction >= 0)) fraction = 0;
    fraction = std::min(fraction, 1.0);
    if (int rc = file->dbf->refreshCount(); rc != table::kSuccess) return rc;
    entry_.reset();
    if (order_) {
        int64_t n = 0;
        if (int rc = file->tags->count(*order_, n); rc != table::kSuccess) return fromStore(rc);
        TagEntry e;
        const int rc =
            n > 0 ? file->tags->nth(*order_, std::llround(fraction * double(n - 1)), e) : table::kEof;
        if (rc == table::kSuccess) return enterEntry(e);
        if (rc != table::kEof) return fromStore(rc);
    } else if (const uint32_t count = file->dbf->recordCount(); count > 0) {
        return readInto(1 + static_cast<uint32_t>(std::llround(fraction * double(count - 1))));
    }
    toEof();
    bof_ = true;
    return table::kEof;
}

double Table::position()
{
    if (eof_) return 1.0;
    if (recno_ == 0) return 0.0;
    if (order_) {
        // A store that stays busy gives no fraction: the start stands for it.
        int64_t n = 0, before = 0;
        if (file->tags->count(*order_, n) != table::kSuccess || n <= 1) return 0.0;
        TagEntry at;
        currentEntry(at);
        if (file->tags->rank(*order_, at, before) != table::kSuccess) return 0.0;
        return std::min(1.0, double(before) / double(n - 1));
    }
    const uint32_t count = file->dbf->recordCount();
    return count <= 1 ? 0.0 : double(recno_ - 1) / double(count - 1);
}

int Table::memoText(int field, std::string& out)
{
    out.clear();
    if (auto it = memoEdits_.find(field); it != memoEdits_.end()) {
        out = it->second;
        return table::kSuccess;
    }
    const DbfField& f = file->dbf->fields()[static_cast<std::size_t>(field)];
    const auto b = buffer();
    const auto block = MemoBlockOf({reinterpret_cast<const char*>(b.data()) + f.offset, f.length});
    if (!block) return table::kErrMemo;
    if (*block == 0) return table::kSuccess;
    if (!file->memo) return table::kErrMemo;
    return file->memo->read(*block, out);
}

void Table::setMemo(int field, std::string text)
{
    memoEdits_[field] = std::move(text);
    changed_ = true;
}

int Table::pack()
{
    if (int rc = flush(); rc != table::kSuccess) return rc;
    if (!file->locks->alone()) return table::kErrAccess;
    DbfFile& dbf = *file->dbf;
    if (int rc = dbf.refreshCount(); rc != table::kSuccess) return rc;
    if (int rc = file->markDirty(); rc != table::kSuccess) return rc;
    std::vector<uint8_t> record(width());
    uint32_t kept = 0;
    for (uint32_t r = 1; r <= dbf.recordCount(); ++r) {
        if (int rc = dbf.readRecord(r, record); rc != table::kSuccess) return rc;
        if (record[0] == '*') continue;
        ++kept;
        if (kept != r)
            if (int rc = dbf.writeRecord(kept, record); rc != table::kSuccess) return rc;
    }
    if (int rc = dbf.truncate(kept); rc != table::kSuccess) return rc;
    for (Table* t : file->users) t->forget();
    return file->rebuild();
}

int Table::memoCompress()
{
    if (!file->memo) return table::kSuccess;
    if (int rc = flush(); rc != table::kSuccess) return rc;
    // Other runtimes would go on reading and writing the old file.
    if (!file->locks->alone()) return table::kErrAccess;
    DbfFile& dbf = *file->dbf;
    if (int rc = dbf.refreshCount(); rc != table::kSuccess) return rc;
    const std::string memoPath = MemoPathOf(file->path);
    const std::string fresh = memoPath + ".new";
    std::unique_ptr<MemoFile> next;
    if (int rc = MemoFile::create(fresh, dbf.memoStyle(), next); rc != table::kSuccess) return rc;
    // Every live memo is copied first; records are rewritten only once the new file is whole.
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> rewritten;
    std::vector<uint8_t> record(width());
    for (uint32_t r = 1; r <= dbf.recordCount(); ++r) {
        if (int rc = dbf.readRecord(r, record); rc != table::kSuccess) return rc;
        bool any = false;
        for (const DbfField& f : dbf.fields()) {
            if (f.type != 'M') continue;
            const auto block =
                MemoBlockOf({reinterpret_cast<const char*>(record.data()) + f.offset, f.length});
            if (!block || *block == 0) continue;
            std::string text;
            uint32_t moved = 0;
            if (int rc = file->memo->read(*block, text); rc != table::kSuccess) return rc;
            if (int rc = next->write(text, moved); rc != table::kSuccess) return rc;
            const std::string digits = MemoFieldText(moved);
            std::copy(digits.begin(), digits.end(), record.begin() + f.offset);
            any = true;
        }
        if (any) rewritten.emplace_back(r, record);
    }
    return SwapMemoFile(*this, fresh, std::move(next), rewritten);
}

}  // namespace qel
