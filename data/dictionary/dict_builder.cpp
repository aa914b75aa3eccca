// Writing a dictionary from its description. See dict_builder.h.
//
// Every table is first made as rows of values by field number (one layout, dict_layout.h,
// for both forms); the rows are then written as record-manager records, as dBASE records,
// or both. A new dictionary describes its files as created from it: FILEDICT's "when last
// created" fields hold the field's own values.
#include <algorithm>
#include <array>
#include <cstring>
#include <ctime>
#include <variant>

#include "core/program/fld_desc.h"
#include "data/dbase/table_api.h"
#include "data/dictionary/dict_builder.h"
#include "data/dictionary/dict_layout.h"
#include "data/dictionary/dict_tables.h"
#include "data/dictionary/errmsg_catalogue.h"
#include "data/recman/record_manager.h"
#include "data/shared/lock_file.h"
#include "platform/bytes.h"
#include "platform/paths.h"

namespace qel::dict {

namespace {

using Value = std::variant<std::string, int64_t>;
using Row = std::vector<Value>;  // field n at n - 1

// Builds a whole dictionary in memory and then writes it out as table files. RowsOf turns the
// description into rows for the tables, held in one array indexed by TableId, with field n at n -
// 1. EmptyRow gives a row its full length and fixes whether a value is a number or a text, and the
// writers choose how to store a value by that alternative alone. WriteDictionary sets the order:
// check the description, refuse if a table is in use, build the rows, write the record-manager
// tables, then the dBASE ones. The first failure ends the writing, and tables finished before it
// stay on disk.
Row EmptyRow(TableId table)
{
    Row row;
    for (const FieldLayout& f : Layout(table).fields) {
        // An unused field with a numeric dBASE column starts as 0 rather than as text, so
        // WriteDbfTable assigns it through f4assignLong like the other numbers.
        const bool number = f.kind == FieldKind::Word || f.kind == FieldKind::Long ||
                            (f.kind == FieldKind::Unused && f.dbfType == 'N');
        row.push_back(number ? Value(int64_t{0}) : Value(std::string()));
    }
    return row;
}

std::string Flag(bool on)
{
    return on ? "Y" : "N";
}

using Rows = std::array<std::vector<Row>, kTableCount>;

// Adds one FILEDICT and one DBF-name row for a field, one location row for the file, and, if it
// has keys, a key-number row per key plus a single key row holding the segments of all its keys.
// The location row comes after the field loop because it needs the summed record length.
void AddFileRows(const FileDescription& f, Rows& rows)
{
    auto& dict = rows[static_cast<int>(TableId::Dict)];
    auto& dbf = rows[static_cast<int>(TableId::Dbf)];
    // Both counters run across the fields: offset in bytes from 0, dbfNumber in dBASE columns from
    // 1. A field of width 4 with 3 elements at offset 10 and number 2 moves them on to 22 and 5.
    int32_t offset = 0;
    int32_t dbfNumber = 1;
    for (const FieldDescription& field : f.fields) {
        const std::string type(1, field.type);
        Row d = EmptyRow(TableId::Dict);
        d[kDictFdName - 1] = f.fdName;
        d[kDictFieldName - 1] = field.name;
        d[kDictOffset - 1] = d[kDictCreatedOffset - 1] = int64_t{offset};
        d[kDictType - 1] = d[kDictCreatedType - 1] = type;
        d[kDictSize - 1] = d[kDictCreatedSize - 1] = int64_t{field.size};
        d[kDictDecimals - 1] = d[kDictCreatedDecimals - 1] = int64_t{field.decimals};
        d[kDictElements - 1] = d[kDictCreatedElements - 1] = int64_t{field.elements};
        d[kDictFlag - 1] = Flag(field.dictFlag);
        dict.push_back(std::move(d));

        Row b = EmptyRow(TableId::Dbf);
        b[kDbfFdName - 1] = f.fdName;
        b[kDbfFieldName - 1] = field.name;
        b[kDbfName - 1] = field.dbfName.empty() ? field.name : field.dbfName;
        b[kDbfNumber - 1] = int64_t{dbfNumber};
        dbf.push_back(std::move(b));

        // A field with 0 elements still takes up one place and one column, while its row keeps the
        // 0 as described.
        const int32_t count = std::max(field.elements, 1);
        // In a file of kind 'B' a memo occupies the width of a reference, so the field's own size
        // does not count towards the offsets behind it.
        const int32_t width = field.type == kTypeMemo && f.kind == 'B'
                                  ? kMemoReferenceWidth
                                  : StorageWidth(field.type, field.size);
        offset += width * count;
        dbfNumber += count;
    }

    Row loc = EmptyRow(TableId::Loc);
    loc[kLocFdName - 1] = f.fdName;
    loc[kLocFileName - 1] = f.fileName.empty() ? f.fdName : f.fileName;
    loc[kLocExtension - 1] = f.extension;
    // By now offset has passed the last field, so it equals the record length.
    loc[kLocRecLength - 1] = int64_t{offset};
    loc[kLocKind - 1] = std::string(1, f.kind);
    loc[kLocLocation - 1] = f.location;
    rows[static_cast<int>(TableId::Loc)].push_back(std::move(loc));

    // A file without keys gets no key row at all, though its location and field rows are already
    // in place.
    if (f.keys.empty()) return;
    // Pointers are sorted because the description is const; the key rows then follow the key
    // numbers, whatever order the keys were described in.
    std::vector<const KeyDescription*> keys;
    for (const KeyDescription& k : f.keys) keys.push_back(&k);
    std::sort(keys.begin(), keys.end(),
              [](const KeyDescription* a, const KeyDescription* b) { return a->number < b->number; });
    Row key = EmptyRow(TableId::Key);
    key[kKeyFdName - 1] = f.fdName;
    // Counts on from key to key without restarting: a first key of two fields takes segments 1 and
    // 2, and the next key begins at 3. A key with no fields would get its key-number row but no
    // segment.
    int segment = 0;
    for (const KeyDescription* k : keys) {
        Row knum = EmptyRow(TableId::KNum);
        knum[kKNumFdName - 1] = f.fdName;
        knum[kKNumKeyName - 1] = k->name;
        knum[kKNumNumber - 1] = int64_t{k->number};
        rows[static_cast<int>(TableId::KNum)].push_back(std::move(knum));
        for (std::size_t j = 0; j < k->fields.size(); ++j) {
            ++segment;
            // Gives a reference into the key row for one item of the current segment. It captures
            // segment by reference, so it must be called after the increment.
            const auto at = [&](int item) -> Value& {
                return key[static_cast<std::size_t>(KeySegmentField(segment, item)) - 1];
            };
            at(3) = k->name;
            at(4) = int64_t{k->number};
            at(5) = k->fields[j];
            // "Y" says that another segment of the same key follows: a key of three fields gets Y,
            // Y, N. This is what tells where one key ends and the next begins.
            at(6) = Flag(j + 1 < k->fields.size());
            at(7) = std::string(k->descending ? "D" : "A");
            at(8) = Flag(k->duplicates);
            at(9) = Flag(k->modifiable);
            at(10) = std::string(k->leaveOutEmpty ? (k->ignoreCase ? "I" : "E")
                                                  : (k->ignoreCase ? "Y" : "N"));
        }
    }
    rows[static_cast<int>(TableId::Key)].push_back(std::move(key));
}

std::string Today()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // Eight digits for year, month and day plus the closing NUL fill the nine bytes exactly.
    char text[9];
    std::strftime(text, sizeof text, "%Y%m%d", &local);
    return text;
}

Rows RowsOf(const DictionaryDescription& d)
{
    Rows rows;
    for (const FileDescription& f : d.files) AddFileRows(f, rows);
    for (const FieldDescription& field : d.freeFields) {
        Row r = EmptyRow(TableId::DFld);
        r[kDfldName - 1] = field.name;
        r[kDfldSize - 1] = int64_t{field.size};
        r[kDfldType - 1] = std::string(1, field.type);
        r[kDfldDecimals - 1] = int64_t{field.decimals};
        r[kDfldElements - 1] = int64_t{field.elements};
        r[kDfldFlag - 1] = Flag(field.dictFlag);
        rows[static_cast<int>(TableId::DFld)].push_back(std::move(r));
    }
    // The catalogue goes in first and the description second, so a described message replaces the
    // default of the same number and a new number is added. The map also hands the messages out in
    // ascending order, which becomes the order of the ERRMSG rows.
    std::map<int, std::string> messages;
    for (const CatalogueMessage& m : DefaultMessages()) messages[m.number] = std::string(m.text);
    for (const auto& [number, text] : d.messages) messages[number] = text;
    for (const auto& [number, text] : messages) {
        Row r = EmptyRow(TableId::Err);
        r[kMessageNumber - 1] = int64_t{number};
        r[kMessageText - 1] = text;
        rows[static_cast<int>(TableId::Err)].push_back(std::move(r));
    }
    const std::string today = Today();
    for (const StoredFile& s : d.stored) {
        Row r = EmptyRow(TableId::FMgr);
        r[kFMgrName - 1] = s.name;
        r[kFMgrType - 1] = s.type;
        // The bare indexes 3 and 5 already count from 0, unlike the named constants, which count
        // from 1 and need the - 1; they are fields 4 and 6.
        r[3] = today;  // STORED
        // The string is built from a byte range, so NUL bytes in the stored file do not cut it
        // short.
        r[kFMgrMemo - 1] = std::string(s.bytes.begin(), s.bytes.end());
        r[5] = static_cast<int64_t>(s.bytes.size());  // BYTES
        rows[static_cast<int>(TableId::FMgr)].push_back(std::move(r));
    }
    return rows;
}

// The writers and TableInUse both get their paths here, so the check looks at the same file that
// is later replaced. When no path can be resolved, the plain join of folder and name is used.
std::string NewPath(const std::filesystem::path& folder, const std::string& name)
{
    const std::optional<std::filesystem::path> path = ResolveNewPath(name, folder);
    return path ? path->string() : (folder / name).string();
}

// ---- Record-manager form ----------------------------------------------------------------

std::vector<uint8_t> FileSpecOf(const TableLayout& t)
{
    // The specification is a header followed by one block per key segment, so keys of two fields
    // and one field need three blocks. The buffer starts as zeros, and what is not set below stays
    // 0.
    std::size_t segments = 0;
    for (const KeyLayout& k : t.keys) segments += k.fields.size();
    std::vector<uint8_t> spec(rm::spec::kHeaderSize + segments * rm::spec::kSegmentSize, 0);
    std::span<uint8_t> s(spec);
    pokeLE<uint16_t>(s, rm::spec::kRecordLength, static_cast<uint16_t>(t.recordLength));
    pokeLE<uint16_t>(s, rm::spec::kPageSize, 1024);
    pokeLE<uint16_t>(s, rm::spec::kKeyCount, static_cast<uint16_t>(t.keys.size()));
    std::size_t at = rm::spec::kHeaderSize;
    for (const KeyLayout& k : t.keys) {
        for (std::size_t i = 0; i < k.fields.size(); ++i) {
            const FieldLayout& f = *t.field(k.fields[i]);
            // Flags are worked out per segment, and the key-wide ones repeat on each segment of a
            // key. The segmented flag goes on all but the last one: of two segments the first has
            // it and the second does not.
            uint16_t flags = rm::kFlagModifiable;
            if (k.duplicates) flags |= rm::kFlagDuplicates;
            if (i + 1 < k.fields.size()) flags |= rm::kFlagSegmented;
            // Numbers are stored low byte first, so comparing them as plain bytes would put 256
            // (00 01) before 1 (01 00). The extended type makes the key sort by value.
            if (f.kind == FieldKind::Word || f.kind == FieldKind::Long) {
                flags |= rm::kFlagExtended;
                pokeLE<uint8_t>(s, at + rm::spec::kSegExtendedType,
                                static_cast<uint8_t>(f.kind == FieldKind::Word ? rm::KeyType::Unsigned
                                                                               : rm::KeyType::Integer));
            }
            // Key positions count from 1 and layout offsets from 0, so a field at offset 0 has
            // position 1.
            pokeLE<uint16_t>(s, at + rm::spec::kSegPosition, static_cast<uint16_t>(f.recOffset + 1));
            pokeLE<uint16_t>(s, at + rm::spec::kSegLength, static_cast<uint16_t>(f.recWidth));
            pokeLE<uint16_t>(s, at + rm::spec::kSegFlags, flags);
            at += rm::spec::kSegmentSize;
        }
    }
    return spec;
}

std::vector<uint8_t> RecordOf(const TableLayout& t, const Row& row)
{
    // Starting from zeros gives skipped fields a defined content and ends short memo texts with a
    // NUL.
    std::vector<uint8_t> record(static_cast<std::size_t>(t.recordLength), 0);
    for (std::size_t n = 1; n <= t.fields.size(); ++n) {
        const FieldLayout& f = t.fields[n - 1];
        const int width = t.recWidthOf(static_cast<int>(n), t.recordLength);
        if (f.recOffset < 0 || width <= 0) continue;
        uint8_t* p = record.data() + f.recOffset;
        // The layout's width decides the stored size: 4 bytes or more take a 32-bit value, 2 or 3
        // take the low 16 bits.
        if (const auto* number = std::get_if<int64_t>(&row[n - 1])) {
            if (width >= 4)
                storeLE<int32_t>(p, static_cast<int32_t>(*number));
            else if (width >= 2)
                storeLE<uint16_t>(p, static_cast<uint16_t>(*number));
        } else if (f.dbfType == 'M') {
            // A memo keeps a text as it is; the record form ends it with a NUL to match.
            const std::string& text = std::get<std::string>(row[n - 1]);
            std::memcpy(p, text.data(), std::min(text.size(), static_cast<std::size_t>(width)));
        } else {
            // The copy takes the length of the padded text, so it relies on Padded returning no
            // more than width bytes.
            const std::string text = Padded(std::get<std::string>(row[n - 1]), width);
            std::memcpy(p, text.data(), text.size());
        }
    }
    return record;
}

int16_t Call(uint16_t op, DictBtrieveTable& t, std::vector<uint8_t>& data, int8_t keyNumber)
{
    // The call takes the length by pointer and may change it. The copy is dropped afterwards,
    // which suits create and insert, since they just send data.
    uint32_t length = static_cast<uint32_t>(data.size());
    return rm::RecordManagerCall(op, t.positionBlock.data(), data.data(), &length,
                                 t.keyBuffer.data(), static_cast<uint8_t>(t.keyBuffer.size()),
                                 keyNumber, kSystemClientId.data());
}

bool WriteRecordManagerTable(TableId id, const std::vector<Row>& rows,
                             const std::filesystem::path& folder, std::string& error)
{
    const TableLayout& t = Layout(id);
    const std::string path = NewPath(folder, t.name + ".B");
    DictBtrieveTable file;
    // The test is >= so that at least one byte stays free behind the path for its terminator.
    if (path.size() >= file.keyBuffer.size()) {
        error = "the path is too long: " + path;
        return false;
    }
    // Create takes the file name from the key buffer and the specification from the data buffer,
    // so the path must be in place before the call.
    std::memcpy(file.keyBuffer.data(), path.data(), path.size());
    std::vector<uint8_t> spec = FileSpecOf(t);
    int16_t rc = Call(rm::kOpCreate, file, spec, 0);
    // Create does not leave the file open, so it is opened separately before the inserts.
    if (rc == rm::kStatusSuccess) rc = OpenBtrieveFile(file, path);
    // The status is part of the loop condition, so the first failed insert ends the loop with i
    // still on its row and rc still holding the reason.
    for (std::size_t i = 0; rc == rm::kStatusSuccess && i < rows.size(); ++i) {
        std::vector<uint8_t> record = RecordOf(t, rows[i]);
        rc = Call(rm::kOpInsert, file, record, 0);
    }
    // Runs after a failed insert too, so the file does not stay open; rc keeps the earlier status
    // for the message.
    if (file.open) CloseBtrieveFile(file);
    if (rc != rm::kStatusSuccess) error = path + " could not be written (status " + std::to_string(rc) + ")";
    return rc == rm::kStatusSuccess;
}

// ---- dBASE form -------------------------------------------------------------------------

bool WriteDbfTable(Code4 context, TableId id, const std::vector<Row>& rows,
                   const std::filesystem::path& folder, std::string& error)
{
    const TableLayout& t = Layout(id);
    const std::string path = NewPath(folder, t.name + ".DBF");
    std::vector<Field4Info> fields;
    for (const FieldLayout& f : t.fields) fields.push_back({f.dbfName, f.dbfType, f.dbfLength, 0});
    std::vector<Tag4Info> tags;
    for (const TagLayout& tag : t.tags) tags.push_back({tag.name, tag.expression, "", tag.unique, false});
    const Data4 d = d4create(context, path, fields, tags);
    // Without a table handle the reason has to come from the engine's own error code.
    int rc = d == 0 ? code4errorCode(context, 0) : table::kSuccess;
    for (std::size_t i = 0; rc == table::kSuccess && i < rows.size(); ++i) {
        // An append has two halves: d4appendStart opens a new record, and d4append writes it once
        // its fields are filled. If an assignment fails the second half is skipped, so no
        // half-filled record is added.
        rc = d4appendStart(d, 0);
        for (std::size_t n = 1; rc == table::kSuccess && n <= t.fields.size(); ++n) {
            const Field4 f = d4fieldJ(d, static_cast<int>(n));
            if (const auto* number = std::get_if<int64_t>(&rows[i][n - 1]))
                rc = f4assignLong(f, static_cast<long>(*number));
            else
                rc = f4assign(f, std::get<std::string>(rows[i][n - 1]));
        }
        if (rc == table::kSuccess) rc = d4append(d);
    }
    if (d != 0) d4close(d);
    if (rc != table::kSuccess) error = path + " could not be written (error " + std::to_string(rc) + ")";
    return rc == table::kSuccess;
}

// ---- Tables in use -----------------------------------------------------------------------

// Whether a runtime has `path` open: its open byte (a record-manager file's, on the lock file
// beside it) cannot be had exclusive for a moment.
bool OpenElsewhere(const std::string& path)
{
    std::error_code ec;
    // A table that does not exist yet cannot be in use, and returning here keeps the probe from
    // opening a lock file for it.
    if (!std::filesystem::exists(path, ec)) return false;
    std::shared_ptr<LockFile> locks;
    bool first = false;
    // Just the access error counts as in use; other failures to open fall through to false.
    if (LockFile::open(path, true, locks, first) == table::kErrAccess) return true;
    // The lock was taken for the test alone and is given back at once, so the writing that follows
    // is not blocked by it.
    if (locks) locks->close(true);
    return false;
}

// The first table of the dictionary that a runtime has open, empty when none is. Replaced
// under a runtime, its tables would change while it reads them and its next write would
// mix both dictionaries, so none is replaced then.
std::string TableInUse(const std::filesystem::path& folder, DictForm form)
{
    const auto has = [form](DictForm f) {
        return (static_cast<int>(form) & static_cast<int>(f)) != 0;
    };
    std::vector<std::string> paths;
    for (TableId id : DictionaryTables()) {
        const std::string name = Layout(id).name;
        if (has(DictForm::RecordManager)) {
            std::error_code ec;
            const std::filesystem::path b = NewPath(folder, name + ".B");
            // The lock file lies beside the real file, so links in the folder's path are resolved
            // before ".lck" is added. The weak form also accepts a table that does not exist yet.
            paths.push_back(std::filesystem::weakly_canonical(b, ec).string() + ".lck");
        }
        if (has(DictForm::DBase)) paths.push_back(NewPath(folder, name + ".DBF"));
    }
    // Added whatever the form, because WriteDictionary writes this table as dBASE in either case.
    paths.push_back(NewPath(folder, Layout(TableId::FMgr).name + ".DBF"));
    for (const std::string& path : paths)
        if (OpenElsewhere(path)) return path;
    return {};
}

}  // namespace

bool WriteDictionary(const DictionaryDescription& description,
                     const std::filesystem::path& folder, DictForm form, std::string& error)
{
    // Both refusals come before anything is written, so a faulty description or a running runtime
    // leaves the present dictionary as it was.
    if (!CheckDescription(description, error)) return false;
    if (const std::string used = TableInUse(folder, form); !used.empty()) {
        error = "a runtime has the dictionary open (" + used + "); end it first";
        return false;
    }
    const Rows rows = RowsOf(description);
    const auto has = [form](DictForm f) {
        // The form is a set of bits, so a value with both bits set passes both tests and writes
        // both forms.
        return (static_cast<int>(form) & static_cast<int>(f)) != 0;
    };
    if (has(DictForm::RecordManager))
        for (TableId id : DictionaryTables())
            if (!WriteRecordManagerTable(id, rows[static_cast<int>(id)], folder, error)) return false;

    const Code4 context = code4initP();
    if (context == 0) {
        error = "the dBASE engine cannot be started";
        return false;
    }
    // With safety off, d4create may replace an existing file; left on, it would fail on a folder
    // that already holds a dictionary.
    code4safety(context, 0);
    // From here a failure is carried in ok instead of returning at once, so that code4initUndo is
    // reached and the engine is shut down.
    bool ok = true;
    if (has(DictForm::DBase))
        for (TableId id : DictionaryTables())
            if (ok) ok = WriteDbfTable(context, id, rows[static_cast<int>(id)], folder, error);
    if (ok) ok = WriteDbfTable(context, TableId::FMgr, rows[static_cast<int>(TableId::FMgr)], folder, error);
    code4initUndo(context);
    return ok;
}

}  // namespace qel::dict
