// The call surface: each call checks its handle, hands the work to the table object and
// keeps a failure as the context's last error. See table_api.h.
#include "data/dbase/table_api.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <utility>

#include "data/dbase/table.h"
#include "data/dbase/table_tran.h"

namespace qel {

namespace {

// The contexts, and what happens to those still open when the process ends: each is ended
// as code4initUndo ends it (an open transaction rolled back with the changes still in its
// buffers, then every table closed without writing a change no call wrote). What ending them
// needs, the program memory the record buffers live in and the handle registry, is made
// before the table, so it is destroyed after it whatever the program used first.
class ContextTable {
public:
    ContextTable()
    {
        ProgramMemory();
        Handles();
    }
    ~ContextTable();
    ContextTable(const ContextTable&) = delete;
    ContextTable& operator=(const ContextTable&) = delete;

    // Owns the contexts. The handle registry is given only raw pointers to them, so a context has
    // to be released there before its entry here is erased.
    std::map<uint32_t, std::unique_ptr<TableContext>> map;
};

// The static is built on the first call and torn down at process exit, where its destructor ends
// the contexts that are still open.
std::map<uint32_t, std::unique_ptr<TableContext>>& Contexts()
{
    static ContextTable contexts;
    return contexts.map;
}

TableContext* Ctx(Code4 c)
{
    return Handles().find<TableContext>(c);
}

Table* Tbl(Data4 d)
{
    return Handles().find<Table>(d);
}

Table::FieldRef* Fld(Field4 f)
{
    return Handles().find<Table::FieldRef>(f);
}

// The result of a table call, kept as the last error when it is one.
int Done(Table* t, int rc)
{
    // Only negative results are failures. Zero and positive results pass through and leave an
    // earlier last error in place.
    if (rc < 0) t->ctx->fail(rc);
    return rc;
}

// A move, made again when it landed on a record that another runtime's rollback cut off the
// end meanwhile: the tags and the count no longer show it. The move left the position as it
// was.
template <class Move>
int Moved(Table* t, Move&& move)
{
    // The move can run twice, so it must be repeatable from an unchanged position. It is retried
    // once only: a second kNoRecord goes back to the caller.
    int rc = move();
    if (rc == table::kNoRecord) rc = move();
    return Done(t, rc);
}

// Gives the key under which a context shares open files: a symbolic link and its target, or a
// relative and an absolute path, resolve to one key. A path that cannot be resolved, such as one
// to a file that does not exist yet, is used as it was given.
std::string Canonical(const std::string& path)
{
    // With a null buffer realpath allocates the result itself, so it has to be freed here once it
    // is copied.
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real) return path;
    std::string out(real);
    std::free(real);
    return out;
}

// Makes a table object over an open file, for d4open and d4openClone alike. It is registered only
// after init succeeds, and it passes to the context only once it has a handle. On either failure
// the local pointer destroys it, and its hold on the file goes with it.
Data4 AddTable(TableContext* ctx, std::shared_ptr<TableFile> file)
{
    auto table = std::make_unique<Table>(ctx, std::move(file));
    if (int rc = table->init(); rc != table::kSuccess) {
        ctx->fail(rc);
        return 0;
    }
    table->id = Handles().add(table.get());
    if (!table->id) {
        ctx->fail(table::kErrMemory);
        return 0;
    }
    const Data4 id = table->id;
    ctx->tables[id] = std::move(table);
    return id;
}

// Shared by all the settings and by the last error, through a pointer to the member. No value is
// checked or means "just ask": whatever is passed gets stored, so reading a setting without
// changing it takes a second call that puts the old value back.
int SetSetting(Code4 c, int TableContext::*setting, int value)
{
    TableContext* ctx = Ctx(c);
    if (!ctx) return table::kErrHandle;
    const int was = ctx->*setting;
    ctx->*setting = value;
    return was;
}

// The field handle's index is the field's place in the file's own definition list, so the list and
// the table's field handles must stay in the same order.
const DbfField& Def(const Table::FieldRef* f)
{
    return f->table->file->dbf->fields()[static_cast<std::size_t>(f->index)];
}

// A window straight into the record buffer, not a copy: writing through it changes the current
// record in memory. Put adds the changed mark that such a write needs.
std::span<uint8_t> Bytes(const Table::FieldRef* f)
{
    const DbfField& d = Def(f);
    return f->table->buffer().subspan(d.offset, d.length);
}

// Fills the whole field: text that is too long is cut and short text is padded with blanks on the
// right, so "AB" in a field of 5 becomes "AB" and three blanks. Text that should stand at the
// right has to arrive already padded.
void Put(const Table::FieldRef* f, std::string_view text)
{
    const auto b = Bytes(f);
    const std::size_t n = std::min(text.size(), b.size());
    std::copy_n(text.begin(), n, b.begin());
    std::fill(b.begin() + static_cast<std::ptrdiff_t>(n), b.end(), ' ');
    f->table->markChanged();
}

// Returns a copy, so the text stays good when the buffer is written next, as when a field is
// assigned to itself.
std::string Raw(const Table::FieldRef* f)
{
    const auto b = Bytes(f);
    return std::string(reinterpret_cast<const char*>(b.data()), b.size());
}

// Reads a field as a number by its type: a date gives its Julian day, a logical 1 or 0, and the
// types not named here are parsed as text.
double NumberOf(const Table::FieldRef* f)
{
    const std::string raw = Raw(f);
    switch (Def(f).type) {
    case 'D':
        return JulianFromDateText(raw);
    case 'L':
        return raw[0] == 'T' || raw[0] == 't' || raw[0] == 'Y' || raw[0] == 'y';
    // The record bytes of a memo field are not its text, so a memo counts as 0 even when its text
    // is a number.
    case 'M':
        return 0;
    default:
        return ParseNumber(raw);
    }
}

// The counterpart of NumberOf: the number is written in the form the field's type needs. A date
// field takes it as a Julian day, a logical field stores T for anything but 0, and a memo gets the
// digits as its text.
int AssignNumber(Table::FieldRef* f, double value)
{
    const DbfField& d = Def(f);
    switch (d.type) {
    case 'N':
    case 'F':
        Put(f, FormatNumber(value, d.length, d.decimals));
        return table::kSuccess;
    case 'D':
        // The range is tested before the cast because converting a double that does not fit an
        // int32_t is undefined. NaN, infinities and values of 1e8 or more in size become day 0,
        // which is written as a blank date.
        Put(f, DateTextFromJulian(std::isfinite(value) && std::fabs(value) < 1e8
                                      ? static_cast<int32_t>(value)
                                      : 0));
        return table::kSuccess;
    case 'L':
        Put(f, value != 0 ? "T" : "F");
        return table::kSuccess;
    case 'M': {
        const std::string text = FormatNumber(value, 20, 0);
        // The number is formatted to a fixed width of 20; the leading blanks are dropped so that
        // the memo holds only the number.
        f->table->setMemo(f->index, text.substr(text.find_first_not_of(' ')));
        return table::kSuccess;
    }
    default:
        Put(f, FormatNumber(value, d.length, 0));
        return table::kSuccess;
    }
}

}  // namespace

// ---- Context ---------------------------------------------------------------------------

Code4 code4initP()
{
    auto ctx = std::make_unique<TableContext>();
    ctx->id = Handles().add(ctx.get());
    if (!ctx->id) return 0;
    const Code4 id = ctx->id;
    Contexts()[id] = std::move(ctx);
    return id;
}

// clang-format off
int code4errOpen(Code4 c, int v)         { return SetSetting(c, &TableContext::errOpen, v); }
int code4safety(Code4 c, int v)          { return SetSetting(c, &TableContext::safety, v); }
int code4singleOpen(Code4 c, int v)      { return SetSetting(c, &TableContext::singleOpen, v); }
int code4unlockAutoSetCB(Code4 c, int v) { return SetSetting(c, &TableContext::unlockAutoSet, v); }
int code4lockDelay(Code4 c, int v)       { return SetSetting(c, &TableContext::lockDelay, v); }
int code4lockAttempts(Code4 c, int v)    { return SetSetting(c, &TableContext::lockAttempts, v); }
int code4errDefaultUnique(Code4 c, int v){ return SetSetting(c, &TableContext::errDefaultUnique, v); }
int code4optimize(Code4 c, int v)        { return SetSetting(c, &TableContext::optimize, v); }
int code4readLock(Code4 c, int v)        { return SetSetting(c, &TableContext::readLock, v); }
int code4accessMode(Code4 c, int v)      { return SetSetting(c, &TableContext::accessMode, v); }
int code4errorCode(Code4 c, int v)       { return SetSetting(c, &TableContext::errorCode, v); }
// clang-format on

BusyWaits code4busyWaits(BusyWaits waits)
{
    return std::exchange(TagStoreWaits(), std::move(waits));
}

// Closes tables until none is left and returns the first failure. The loop ends because d4close
// removes the table even when its flush fails, so one bad table does not keep the others open.
int code4close(Code4 c)
{
    TableContext* ctx = Ctx(c);
    if (!ctx) return table::kErrHandle;
    int result = table::kSuccess;
    while (!ctx->tables.empty()) {
        const int rc = d4close(ctx->tables.begin()->first);
        if (rc != table::kSuccess && result == table::kSuccess) result = rc;
    }
    return result;
}

namespace {

// Takes the map as an argument so that the destructor can pass its own member while the static is
// being destroyed. The context must stay registered until its tables are closed, since code4close
// looks it up again by handle.
int EndContext(std::map<uint32_t, std::unique_ptr<TableContext>>& contexts, Code4 c)
{
    // A transaction still open when its runtime ends is rolled back, and what no one wrote
    // is not written by the closes either.
    if (TableContext* ctx = Ctx(c)) {
        // The rollback comes first, while the tables are still open. Clearing the changed marks
        // after it makes the flush inside each d4close find nothing to write.
        EndContextTransaction(*ctx);
        for (auto& [id, t] : ctx->tables) t->setChanged(0);
    }
    const int rc = code4close(c);
    if (rc == table::kErrHandle) return rc;
    // Released before it is erased, so the registry never holds a pointer to a destroyed context.
    Handles().release(c);
    contexts.erase(c);
    return rc;
}

ContextTable::~ContextTable()
{
    while (!map.empty()) EndContext(map, map.begin()->first);
}

}  // namespace

int code4initUndo(Code4 c)
{
    return EndContext(Contexts(), c);
}

// ---- Tables ----------------------------------------------------------------------------

Data4 d4open(Code4 c, const std::string& path)
{
    TableContext* ctx = Ctx(c);
    if (!ctx) return 0;
    const std::string key = Canonical(path);
    // A file this context already has open is shared, not opened twice. The map holds weak
    // pointers, so it is the tables that keep a file open. The access mode counts only when the
    // file is really opened: changing it does not affect a file that is shared here.
    std::shared_ptr<TableFile> file = ctx->files[key].lock();
    if (!file) {
        // Journals that dead runtimes left in the folder are undone before the file is read, so
        // that the open does not start from a half-finished transaction.
        RecoverBeforeOpen(*ctx, std::filesystem::path(key).parent_path().string());
        if (int rc = TableFile::open(path, file, ctx->accessMode == 1); rc != table::kSuccess) {
            // The lookup above made an empty entry for this key; it is removed again when the open
            // fails.
            ctx->files.erase(key);
            ctx->fail(rc);
            return 0;
        }
        ctx->files[key] = file;
    }
    return AddTable(ctx, std::move(file));
}

Data4 d4openClone(Data4 d)
{
    Table* t = Tbl(d);
    // The clone takes a share of the same open file, so there is no path lookup, recovery or
    // access check. The file stays open until the last table using it closes.
    return t ? AddTable(t->ctx, t->file) : 0;
}

Data4 d4create(Code4 c, const std::string& path, const std::vector<Field4Info>& fields,
               const std::vector<Tag4Info>& tags)
{
    TableContext* ctx = Ctx(c);
    if (!ctx) return 0;
    const bool exists = ::access(path.c_str(), F_OK) == 0;
    // An existing file is refused while the safety setting is on. With safety off it may be
    // replaced, but not while a table of this context still has it open.
    if ((exists && ctx->safety != 0) || (exists && !ctx->files[Canonical(path)].expired())) {
        ctx->fail(table::kErrCreate);
        return 0;
    }
    // A table another runtime has open is its data: rewriting it would wipe that runtime's
    // records under it. The open byte held exclusive through the create tells that, and keeps
    // a new opener out until the fresh table is whole. A file the lock layer cannot open at
    // all is left to the create, which reports it as it always did.
    std::shared_ptr<LockFile> inUse;
    if (exists) {
        bool first = false;
        if (LockFile::open(path, true, inUse, first) == table::kErrAccess) {
            ctx->fail(table::kErrCreate);
            return 0;
        }
    }
    // Gives the open byte back on every way out. On success the return expression runs first, so
    // the byte is held until d4open has finished with the fresh table.
    struct ReleaseProbe {
        std::shared_ptr<LockFile>& held;
        ~ReleaseProbe()
        {
            if (held) held->close(true);
        }
    } release{inUse};
    std::vector<DbfField> defs;
    for (const Field4Info& f : fields) {
        // Checked before the casts to uint8_t below, which would wrap silently: a length of 300
        // would be stored as 44.
        if (f.len < 0 || f.len > 255 || f.dec < 0 || f.dec > 255) {
            ctx->fail(table::kErrField);
            return 0;
        }
        defs.push_back({f.name, f.type, static_cast<uint8_t>(f.len), static_cast<uint8_t>(f.dec)});
    }
    if (int rc = DbfFile::checkFields(defs); rc != table::kSuccess) {
        ctx->fail(rc);
        return 0;
    }
    std::vector<TagDef> tagDefs;
    for (const Tag4Info& t : tags)
        tagDefs.push_back({t.name, t.expression, t.filter, t.unique, t.descending});
    {
        // The files made here are closed at the end of this block, before d4open opens them by
        // path. Each step runs only while rc is still kSuccess, so the first failure is the one
        // reported.
        std::unique_ptr<DbfFile> dbf;
        int rc = DbfFile::create(path, defs, dbf);
        std::unique_ptr<MemoFile> memo;
        if (rc == table::kSuccess && dbf->memoStyle() != MemoStyle::None)
            rc = MemoFile::create(MemoPathOf(path), dbf->memoStyle(), memo);
        std::unique_ptr<TagStore> store;
        if (rc == table::kSuccess && !tagDefs.empty()) {
            rc = TagStore::create(TagPathOf(path), dbf->fields(), tagDefs, store);
            if (rc == table::kSuccess)
                rc = store->setStamp({dbf->epoch(), 0, dbf->updateDate(), true});
        } else if (rc == table::kSuccess) {
            ::unlink(TagPathOf(path).c_str());
        }
        if (rc != table::kSuccess) {
            // The store is closed before its file is unlinked.
            store.reset();
            ::unlink(TagPathOf(path).c_str());
            ctx->fail(rc);
            return 0;
        }
    }
    return d4open(c, path);
}

// Writes a pending change, then closes whatever the outcome: a failed flush is reported, but the
// handle is gone and its buffer with it. Other handles on the same file stay open.
int d4close(Data4 d)
{
    Table* t = Tbl(d);
    if (!t) return table::kErrHandle;
    // Kept aside because erasing the table destroys t, and the context is still needed after that.
    TableContext* ctx = t->ctx;
    const int rc = t->flush();
    Handles().release(d);
    ctx->tables.erase(d);
    // Drops the entries of files that no table holds any more. If a clone is still open, the
    // file's entry stays and later opens share it.
    std::erase_if(ctx->files, [](const auto& kv) { return kv.second.expired(); });
    if (rc < 0) ctx->fail(rc);
    return rc;
}

int d4recWidthLow(Data4 d)
{
    Table* t = Tbl(d);
    return t ? static_cast<int>(t->width()) : table::kErrHandle;
}

int d4numFields(Data4 d)
{
    Table* t = Tbl(d);
    return t ? static_cast<int>(t->fields.size()) : table::kErrHandle;
}

// Fields count from 1 here and from 0 in the vector, so j = 1 is fields[0]. Zero, negative and too
// large numbers are refused as kErrParam.
Field4 d4fieldJ(Data4 d, int j)
{
    Table* t = Tbl(d);
    if (!t) return 0;
    if (j < 1 || j > static_cast<int>(t->fields.size())) {
        t->ctx->fail(table::kErrParam);
        return 0;
    }
    return t->fields[static_cast<std::size_t>(j - 1)]->id;
}

Field4 d4field(Data4 d, std::string_view name)
{
    Table* t = Tbl(d);
    if (!t) return 0;
    const int i = t->file->dbf->fieldIndex(name);
    if (i < 0) {
        t->ctx->fail(table::kErrField);
        return 0;
    }
    return t->fields[static_cast<std::size_t>(i)]->id;
}

VAddr d4recordLow(Data4 d)
{
    Table* t = Tbl(d);
    return t ? t->recordAddress() : kNil;
}

long d4recNoLow(Data4 d)
{
    Table* t = Tbl(d);
    return t ? static_cast<long>(t->recno()) : table::kErrHandle;
}

long d4recCountDo(Data4 d)
{
    Table* t = Tbl(d);
    if (!t) return table::kErrHandle;
    // The count is refreshed from the file first, because other runtimes can add records to the
    // same table.
    if (int rc = t->file->dbf->refreshCount(); rc != table::kSuccess) return Done(t, rc);
    return static_cast<long>(t->file->dbf->recordCount());
}

int d4pack(Data4 d)
{
    Table* t = Tbl(d);
    return t ? Done(t, t->pack()) : table::kErrHandle;
}

int d4memoCompress(Data4 d)
{
    Table* t = Tbl(d);
    return t ? Done(t, t->memoCompress()) : table::kErrHandle;
}

int d4reindex(Data4 d)
{
    Table* t = Tbl(d);
    if (!t) return table::kErrHandle;
    // The rebuild works on the file, so this handle's pending change has to be written first or
    // its new keys would be missed.
    if (int rc = t->flush(); rc != table::kSuccess) return Done(t, rc);
    return Done(t, t->file->rebuild());
}

// ---- Order -----------------------------------------------------------------------------

Tag4 d4tagDefault(Data4 d)
{
    Table* t = Tbl(d);
    return t && !t->tags.empty() ? t->tags.front()->id : 0;
}

// Walks the tags in the table's order. With tags A and B, 0 gives A, A gives B and B gives 0. That
// last 0 sets no error, while a tag that is not this table's returns 0 with kErrHandle as the last
// error.
Tag4 d4tagNext(Data4 d, Tag4 tag)
{
    Table* t = Tbl(d);
    if (!t) return 0;
    if (tag == 0) return d4tagDefault(d);
    for (std::size_t i = 0; i < t->tags.size(); ++i)
        if (t->tags[i]->id == tag) return i + 1 < t->tags.size() ? t->tags[i + 1]->id : 0;
    t->ctx->fail(table::kErrHandle);
    return 0;
}

int d4tagSelectP(Data4 d, Tag4 tag)
{
    Table* t = Tbl(d);
    if (!t) return table::kErrHandle;
    if (tag == 0) {
        t->selectOrder(nullptr);
        return table::kSuccess;
    }
    auto* ref = Handles().find<Table::TagRef>(tag);
    // A tag handle belongs to one table handle. A clone's tag is refused too, although both work
    // on the same file.
    if (!ref || ref->table != t) return Done(t, table::kErrHandle);
    t->selectOrder(ref->tag);
    return table::kSuccess;
}

// The expression handle is made on the first call and remembered in the tag, so later calls return
// the same one. Its owned pointer is left empty, which is how expr4freeCB tells it from a parsed
// expression. The table keeps the entry, so the handle ends with the table.
Expr4 t4exprCB(Tag4 tag)
{
    auto* ref = Handles().find<Table::TagRef>(tag);
    if (!ref) return 0;
    if (!ref->exprId) {
        auto e = std::make_unique<Table::ExprRef>(
            Table::ExprRef{ref->table, nullptr, &ref->tag->expr()});
        e->id = Handles().add(e.get());
        if (!e->id) return 0;
        ref->exprId = e->id;
        ref->table->exprs[e->id] = std::move(e);
    }
    return ref->exprId;
}

Expr4 expr4parseLow(Data4 d, std::string_view text)
{
    Table* t = Tbl(d);
    if (!t) return 0;
    int error = 0;
    auto parsed = TagExpr::parse(text, t->file->dbf->fields(), error);
    if (!parsed) {
        t->ctx->fail(error);
        return 0;
    }
    // The plain pointer is taken before parsed is moved: the initialiser's parts are evaluated
    // left to right, so reading it there would give null.
    const TagExpr* raw = parsed.get();
    auto e = std::make_unique<Table::ExprRef>(Table::ExprRef{t, std::move(parsed), raw});
    e->id = Handles().add(e.get());
    if (!e->id) return 0;
    const Expr4 id = e->id;
    t->exprs[id] = std::move(e);
    return id;
}

std::string expr4str(Expr4 e)
{
    auto* ref = Handles().find<Table::ExprRef>(e);
    return ref ? ref->expr->keyText(ref->table->current()) : std::string();
}

int expr4lenCB(Expr4 e)
{
    auto* ref = Handles().find<Table::ExprRef>(e);
    return ref ? ref->expr->length() : table::kErrHandle;
}

int expr4freeCB(Expr4 e)
{
    auto* ref = Handles().find<Table::ExprRef>(e);
    if (!ref) return table::kErrHandle;
    if (!ref->owned) return Done(ref->table, table::kErrParam);  // a tag's own expression
    // Erasing the entry destroys ref, so the table pointer is copied out first and the handle is
    // released while the object still exists.
    Table* t = ref->table;
    Handles().release(e);
    t->exprs.erase(e);
    return table::kSuccess;
}

// ---- Position --------------------------------------------------------------------------

int d4top(Data4 d)
{
    Table* t = Tbl(d);
    return t ? Moved(t, [&] { return t->top(); }) : table::kErrHandle;
}

int d4bottom(Data4 d)
{
    Table* t = Tbl(d);
    return t ? Moved(t, [&] { return t->bottom(); }) : table::kErrHandle;
}

// A retry skips n again from where the first try began; this counts right only because a refused
// move leaves the position alone.
int d4skip(Data4 d, long n)
{
    Table* t = Tbl(d);
    return t ? Moved(t, [&] { return t->skip(n); }) : table::kErrHandle;
}

int d4goLow(Data4 d, long recno)
{
    Table* t = Tbl(d);
    if (!t) return table::kErrHandle;
    // Tested before the cast, which would wrap: 4294967297 would become record 1. A number outside
    // the range is an ordinary miss, so it returns without touching the last error.
    if (recno < 1 || recno > LONG_MAX || static_cast<unsigned long>(recno) > UINT32_MAX)
        return table::kNoRecord;
    return Done(t, t->go(static_cast<uint32_t>(recno)));
}

int d4seek(Data4 d, std::string_view text)
{
    Table* t = Tbl(d);
    return t ? Moved(t, [&] { return t->seek(text); }) : table::kErrHandle;
}

int d4positionSet(Data4 d, double fraction)
{
    Table* t = Tbl(d);
    return t ? Moved(t, [&] { return t->positionSet(fraction); }) : table::kErrHandle;
}

// The fraction is written only for a good handle; otherwise the caller's variable keeps its value.
int d4position2(Data4 d, double& fraction)
{
    Table* t = Tbl(d);
    if (!t) return table::kErrHandle;
    fraction = t->position();
    return table::kSuccess;
}

int d4bof(Data4 d)
{
    Table* t = Tbl(d);
    return t ? (t->bof() ? 1 : 0) : table::kErrHandle;
}

int d4eof(Data4 d)
{
    Table* t = Tbl(d);
    return t ? (t->eof() ? 1 : 0) : table::kErrHandle;
}

// ---- Records ---------------------------------------------------------------------------

int d4blank(Data4 d)
{
    Table* t = Tbl(d);
    if (!t) return table::kErrHandle;
    t->blank();
    return table::kSuccess;
}

int d4appendStart(Data4 d, int useMemoEntries)
{
    Table* t = Tbl(d);
    return t ? Done(t, t->appendStart(useMemoEntries != 0)) : table::kErrHandle;
}

int d4append(Data4 d)
{
    Table* t = Tbl(d);
    return t ? Done(t, t->append()) : table::kErrHandle;
}

// Writes the record buffer to the given record. With -1 there must be a current record, so an
// unplaced table and one at end of file are refused. Unlike d4goLow, a number out of range is a
// failure here and is kept as the last error.
int d4writeLow(Data4 d, long recno)
{
    Table* t = Tbl(d);
    if (!t) return table::kErrHandle;
    if (recno == -1) {
        if (t->recno() == 0 || t->eof()) return Done(t, table::kErrParam);
        recno = static_cast<long>(t->recno());
    }
    if (recno < 1 || static_cast<unsigned long>(recno) > UINT32_MAX)
        return Done(t, table::kErrParam);
    return Done(t, t->write(static_cast<uint32_t>(recno)));
}

// Only sets the mark. In a dBASE table a deleted record keeps its place and number until the table
// is packed, so d4recall can still take the mark off.
int d4delete(Data4 d)
{
    Table* t = Tbl(d);
    if (!t) return table::kErrHandle;
    t->setDeleted(true);
    return table::kSuccess;
}

int d4recall(Data4 d)
{
    Table* t = Tbl(d);
    if (!t) return table::kErrHandle;
    t->setDeleted(false);
    return table::kSuccess;
}

int d4deleted(Data4 d)
{
    Table* t = Tbl(d);
    // The first byte of a dBASE record is its deletion mark, '*' when deleted. It is read from the
    // buffer, not from the file.
    return t ? (t->buffer()[0] == '*' ? 1 : 0) : table::kErrHandle;
}

int d4flush(Data4 d)
{
    Table* t = Tbl(d);
    return t ? Done(t, t->flush()) : table::kErrHandle;
}

int d4changed(Data4 d, int flag)
{
    Table* t = Tbl(d);
    return t ? t->setChanged(flag) : table::kErrHandle;
}

// ---- Fields ----------------------------------------------------------------------------

std::string f4str(Field4 f)
{
    const auto* ref = Fld(f);
    // The full width of the field, with its padding blanks. For a memo field these are the bytes
    // in the record, not the memo's text; f4memoStr gives that.
    return ref ? Raw(ref) : std::string();
}

int f4int(Field4 f)
{
    const auto* ref = Fld(f);
    if (!ref) return 0;
    const double v = NumberOf(ref);
    // The fraction is cut off, so 2.9 gives 2. A value that does not fit gives 0, and so does NaN,
    // which fails both comparisons.
    return v >= INT_MIN && v <= INT_MAX ? static_cast<int>(v) : 0;
}

long f4long(Field4 f)
{
    const auto* ref = Fld(f);
    if (!ref) return 0;
    const double v = NumberOf(ref);
    // The upper test is strict because, with a 64-bit long, LONG_MAX as a double rounds up to
    // 2^63, which no longer fits.
    return v >= double(LONG_MIN) && v < double(LONG_MAX) ? static_cast<long>(v) : 0;
}

double f4double2(Field4 f)
{
    const auto* ref = Fld(f);
    return ref ? NumberOf(ref) : 0.0;
}

// For a field that is not a memo this is the same text as f4str. A failed read is kept as the last
// error, since the return value has no room for it.
std::string f4memoStr(Field4 f)
{
    auto* ref = Fld(f);
    if (!ref) return {};
    if (Def(ref).type != 'M') return Raw(ref);
    std::string text;
    if (int rc = ref->table->memoText(ref->index, text); rc != table::kSuccess)
        Done(ref->table, rc);
    return text;
}

// Reads the whole memo to measure it. For other types it gives the field's width, blanks included.
long f4memoLen(Field4 f)
{
    return static_cast<long>(f4memoStr(f).size());
}

int f4assign(Field4 f, std::string_view text)
{
    auto* ref = Fld(f);
    if (!ref) return table::kErrHandle;
    const DbfField& d = Def(ref);
    switch (d.type) {
    case 'M':
        ref->table->setMemo(ref->index, std::string(text));
        break;
    case 'N':
    case 'F': {
        // Numbers stand at the right of their field: in a field of 5, " 12 " is trimmed to "12"
        // and stored behind three blanks. Text of blanks only, or none, leaves the field blank.
        // The characters are not checked to be a number.
        const std::size_t b = text.find_first_not_of(' ');
        const std::size_t e = text.find_last_not_of(' ');
        const std::string_view core = b == std::string_view::npos ? "" : text.substr(b, e - b + 1);
        // A number too wide for the field fills it with asterisks, as dBASE does, instead of
        // losing digits: "123456" in a field of 5 becomes "*****".
        if (core.size() > d.length)
            Put(ref, std::string(d.length, '*'));
        else
            Put(ref, std::string(d.length - core.size(), ' ') + std::string(core));
        break;
    }
    case 'D': {
        // Other dBASE readers refuse a whole table over one bad date: only a real date
        // (CCYYMMDD) or a blank goes in.
        const bool blank = text.find_first_not_of(' ') == std::string_view::npos;
        // Returns before Put, so a refused date neither changes the field nor marks the record as
        // changed.
        if (!blank && (text.size() != 8 || JulianFromDateText(text) == 0))
            return ref->table->ctx->fail(table::kErrParam);
        Put(ref, blank ? std::string(8, ' ') : std::string(text));
        break;
    }
    default:
        Put(ref, text);
        break;
    }
    return table::kSuccess;
}

int f4assignInt(Field4 f, int value)
{
    auto* ref = Fld(f);
    return ref ? AssignNumber(ref, value) : table::kErrHandle;
}

int f4assignLong(Field4 f, long value)
{
    auto* ref = Fld(f);
    // The value travels as a double, which holds whole numbers exactly up to 2^53.
    return ref ? AssignNumber(ref, static_cast<double>(value)) : table::kErrHandle;
}

int f4assignDouble(Field4 f, double value)
{
    auto* ref = Fld(f);
    return ref ? AssignNumber(ref, value) : table::kErrHandle;
}

// Copies between fields of any two types. The target's type decides the form, and the value goes
// as text, as raw bytes or as a number depending on the pair.
int f4assignField(Field4 to, Field4 from)
{
    auto* dst = Fld(to);
    auto* src = Fld(from);
    if (!dst || !src) return table::kErrHandle;
    const DbfField& a = Def(dst);
    const DbfField& b = Def(src);
    // Memo text lies outside the record, so a memo on either side means copying through text. From
    // a plain field into a memo the padding blanks come along.
    if (a.type == 'M' || b.type == 'M') {
        const std::string text = b.type == 'M' ? f4memoStr(from) : Raw(src);
        return f4assign(to, text);
    }
    // Fields defined alike are copied byte for byte, which keeps the exact text; going through a
    // number could format it differently.
    if (a.type == b.type && a.length == b.length && a.decimals == b.decimals) {
        Put(dst, Raw(src));
        return table::kSuccess;
    }
    switch (a.type) {
    case 'N':
    case 'F':
        // The source is read as a number and formatted anew to the target's width and decimals. A
        // date source gives its Julian day.
        return AssignNumber(dst, NumberOf(src));
    case 'D':
        // A number is taken as a Julian day. Other sources go through f4assign, so a character
        // field has to hold a real date or blanks or the copy is refused.
        if (b.type == 'N' || b.type == 'F') return AssignNumber(dst, NumberOf(src));
        return f4assign(to, Raw(src));
    case 'L':
        Put(dst, b.type == 'L' ? Raw(src) : (NumberOf(src) != 0 ? "T" : "F"));
        return table::kSuccess;
    default:
        return f4assign(to, Raw(src));
    }
}

int f4memoAssign(Field4 f, std::string_view text)
{
    return f4assign(f, text);
}

int f4type(Field4 f)
{
    const auto* ref = Fld(f);
    return ref ? Def(ref).type : 0;
}

std::string date4assignLow(long julian)
{
    // Days that are not positive, or are too large for the cast, become 0 and give 8 blanks.
    // Without the test 4294967297 would wrap to day 1.
    return DateTextFromJulian(julian > 0 && julian < INT32_MAX ? static_cast<int32_t>(julian) : 0);
}

}  // namespace qel
