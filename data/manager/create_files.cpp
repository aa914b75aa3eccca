// Tables and record-manager files made from their definition, and tables rebuilt after it
// changed. See create_files.h for the rules every operation keeps.
//
// Invariants:
//  - A created table's D, L and M fields have the widths the dBASE layout fixes (8, 1, 10)
//    whatever the display size; the display size stays the dictionary's.
//  - A record-manager file's record length is the sum of its fields' storage widths and is
//    never cut to fit a page: the record manager keeps records of any length.
//  - The restructure's temporary names live in the table's own folder, so every move is a
//    rename(2) inside one file system.
#include "data/manager/create_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <vector>

#include "core/program/program.h"
#include "core/program/run_errors.h"
#include "core/values/values.h"
#include "data/dictionary/dict_layout.h"
#include "data/manager/data_manager.h"
#include "data/manager/file_status.h"
#include "data/recman/record_manager_codes.h"
#include "platform/address_space.h"
#include "platform/bytes.h"
#include "platform/calendar.h"
#include "platform/codepage.h"
#include "platform/dialogs.h"
#include "platform/disk_files.h"
#include "platform/paths.h"

namespace qel::files {

namespace {

namespace fs = std::filesystem;
using dict::TableId;

constexpr int32_t kDbfDateWidth = 8, kDbfLogicalWidth = 1, kDbfMemoWidth = 10,
                  kDbfTimeWidth = 6;
// A table's date field holds the day number plus this.
constexpr long kJulianOfDayZero = 2415019;
constexpr std::string_view kRestructureBase = "$$$$RST";
// Where the old files wait while the new ones move in; gone once the swap is done.
constexpr std::string_view kKeptBase = "$$$$OLD";
constexpr std::array<std::string_view, 3> kTableExtensions = {".DBF", ".MDX", ".DBT"};

// The question before an existing file is replaced: true to go on.
bool MayReplace(const std::string& path)
{
    BoxRequest box;
    box.text = "The file: " + path + " exists.  If you continue you will " +
               "destroy any data that currently exists there.  Do you want to continue?";
    box.caption = "Confirm";
    box.flags = MB_OKCANCEL | MB_ICONQUESTION;
    return Dialogs().messageBox(box) == IDOK;
}


// The listed fields of a definition, after its field count was had.
bool ListFields(TBtrv& manager, const FileDefinition& d, std::vector<dict::TCBFldInfo>& fields)
{
    dict::DataDictionary& dictionary = manager.dictionary();
    if (dictionary.CountFDFields(d.fdName) < 0) return false;
    return dictionary.ListDbfFields(d.fdName, fields);
}

// Writes the file's data to disk; true when it did.
bool SyncFile(const fs::path& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

void SyncFolder(const fs::path& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// Appends the table's FILELOC record when a dBASE dictionary has none for it.
void AddLocationRecord(TBtrv& manager, const FileDefinition& d, Data4 table)
{
    dict::DataDictionary& dictionary = manager.dictionary();
    dict::TCBMgr& cb = dictionary.cb();
    if (cb.UsesBtrieve(TableId::Loc) || !cb.IsOpen(TableId::Loc)) return;
    std::string extension = TrimRight(d.extension);
    extension = extension.empty() ? std::string("C") : "C" + extension.substr(1);
    if (dictionary.SeekLocation(d.fileName, extension)) return;
    const Data4 loc = cb.cb(TableId::Loc).data;
    if (d4appendStart(loc, 0) != 0) return;
    d4blank(loc);
    cb.SetLocField(dict::kLocFdName, d.fdName);
    cb.SetLocField(dict::kLocFileName, d.fileName);
    cb.SetLocField(dict::kLocExtension, extension);
    cb.SetLocField(dict::kLocLocation, d.location);
    cb.SetLocField(dict::kLocKind, "C");
    cb.SetLocRecLen(d4recWidthLow(table));
    d4append(loc);
    d4flush(loc);
}

struct SegmentType {
    char type;
    uint16_t flags;
    rm::KeyType extended;
};

constexpr SegmentType kSegmentTypes[] = {
    {'A', 256, rm::KeyType::String},   {'V', 256, rm::KeyType::String},
    {'B', 260, rm::KeyType::Unsigned}, {'D', 260, rm::KeyType::Date},
    {'I', 260, rm::KeyType::Unsigned}, {'L', 256, rm::KeyType::String},
    {'N', 260, rm::KeyType::Float},    {'O', 256, rm::KeyType::String},
    {'R', 260, rm::KeyType::Unsigned}, {'T', 260, rm::KeyType::Time},
    {'U', 256, rm::KeyType::AutoIncrement},
};

// The page size of a file with those record and longest segment lengths and duplicate
// segments, as the file specification records it.
uint16_t PageSizeFor(int32_t recordLength, int32_t longestSegment, int duplicates, int keys)
{
    int32_t pageSize = 4096, best = 4096;
    const int32_t v = recordLength + 8 * duplicates;
    for (int u = 8; u >= (keys > 2 ? 2 : 1); --u) {
        if (v > 4096) break;
        if (v > u * 512 - 8 || (longestSegment + 12) * 8 > u * 512 - 12) break;
        const int32_t remainder = (u * 512 - 8) % v;
        if (remainder <= best) {
            best = remainder;
            pageSize = u * 512;
        }
    }
    if (48 * recordLength * duplicates < 1018) pageSize = 1024;
    return static_cast<uint16_t>(pageSize);
}

// The key specifications of the definition's FILEKEY record into `spec`; false (after the
// message) when a key field cannot be had or has a type no key takes.
bool BuildKeySpecs(TBtrv& manager, const FileDefinition& d, std::vector<uint8_t>& spec,
                   int& keyCount, int& duplicates, int32_t& longest)
{
    dict::DataDictionary& dictionary = manager.dictionary();
    dict::TCBMgr& cb = dictionary.cb();
    keyCount = duplicates = 0;
    longest = 0;
    if (!dictionary.SeekFileKey(d.fdName)) return true;
    struct Segment {
        int key;
        uint16_t flags;
        uint16_t position, length;
        uint8_t extended;
    };
    std::vector<Segment> segments;
    for (int i = 1; i <= dict::kKeySegments; ++i) {
        const std::string keyName = TrimRight(cb.GetKeyField(i, 3));
        if (keyName.empty()) break;
        const int key = cb.GetKeyNumber(i);
        const std::string fieldName = TrimRight(cb.GetKeyField(i, 5));
        const std::string flag6 = cb.GetKeyField(i, 6), flag7 = cb.GetKeyField(i, 7),
                          flag8 = cb.GetKeyField(i, 8), flag9 = cb.GetKeyField(i, 9),
                          flag10 = cb.GetKeyField(i, 10);
        dict::DictFieldEntry field;
        if (!dictionary.LookupDictField(fieldName, field)) return false;
        const SegmentType* type = nullptr;
        for (const SegmentType& t : kSegmentTypes)
            if (t.type == field.type) type = &t;
        if (type == nullptr) {
            RunWarning("Invalid Field Type " + std::string(1, field.type) + " for Field " +
                       fieldName);
            return false;
        }
        // The storage size is the key length of every type: 1 for B and L, 2 for I, 4 for
        // D, R, T and U, 8 for N.
        Segment s{key, type->flags, static_cast<uint16_t>(field.offset + 1),
                  static_cast<uint16_t>(field.storageSize), static_cast<uint8_t>(type->extended)};
        if (flag8 == "Y" && field.type != 'U') {
            s.flags += rm::kFlagDuplicates;
            ++duplicates;
        }
        if (flag9 == "Y") s.flags += rm::kFlagModifiable;
        if (flag6 == "Y") s.flags += rm::kFlagSegmented;
        if (flag7 == "D") s.flags += rm::kFlagDescending;
        if (flag10 == "E") s.flags += rm::kFlagLeaveOutEmpty;
        if (flag10 == "Y") s.flags += rm::kFlagIgnoreCase;
        if (flag10 == "I") s.flags += rm::kFlagLeaveOutEmpty + rm::kFlagIgnoreCase;
        longest = std::max<int32_t>(longest, s.length);
        segments.push_back(s);
    }
    // A key's last segment is never marked as followed by another: the next segment, if any,
    // starts the next key, and marking it would join the two keys into one.
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const bool last = i + 1 == segments.size() || segments[i + 1].key != segments[i].key;
        if (last) segments[i].flags &= static_cast<uint16_t>(~rm::kFlagSegmented);
    }
    if (!segments.empty()) keyCount = segments.back().key;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        uint8_t* at = spec.data() + rm::spec::kHeaderSize + i * rm::spec::kSegmentSize;
        storeLE<uint16_t>(at + rm::spec::kSegPosition, segments[i].position);
        storeLE<uint16_t>(at + rm::spec::kSegLength, segments[i].length);
        storeLE<uint16_t>(at + rm::spec::kSegFlags, segments[i].flags);
        at[rm::spec::kSegExtendedType] = segments[i].extended;
    }
    return true;
}

void RemoveIfThere(const std::optional<fs::path>& path)
{
    std::error_code ec;
    if (path) fs::remove(*path, ec);
}

// Whether a slot of this runtime has the table open. Slots know a table by its file name
// only, so one of that name in another folder counts too: refusing is the safe answer.
bool OpenInRuntime(TBtrv& manager, const std::string& fileName)
{
    for (int32_t h = 1; h < static_cast<int32_t>(kSlotCount); ++h) {
        const TFileControl* slot = manager.Slot(h);
        if (slot != nullptr && slot->IsTable() && slot->path == fileName + ".DBF")
            return true;
    }
    return false;
}

// Copies the old table's live records into the new one, each new field from the old field
// of its name; false when the old table cannot be read or a record cannot be appended.
bool CopyRecords(Code4 context, Data4 from, Data4 to, const std::vector<std::string>& names,
                 std::string_view shownName, const CreationProgress& progress)
{
    std::vector<std::pair<Field4, Field4>> map;
    for (const std::string& name : names) {
        const Field4 target = d4field(to, name);
        const Field4 source = d4field(from, name);
        if (target != 0 && source != 0) map.push_back({target, source});
    }
    code4errorCode(context, 0);  // a field the old table lacks is no error
    if (progress.start) progress.start("Restructure DBF File", shownName, d4recCountDo(from));
    d4tagSelectP(from, 0);
    int rc = d4top(from);
    if (rc == table::kEof) return true;
    if (rc != table::kSuccess) return false;
    long number = 0;
    for (; rc == table::kSuccess && d4eof(from) == 0; rc = d4skip(from, 1)) {
        ++number;
        if (d4deleted(from) != 0) continue;
        if (progress.step) progress.step(number);
        if (d4appendStart(to, 0) != table::kSuccess) return false;
        d4blank(to);
        for (const auto& [target, source] : map) {
            if (f4type(target) == 'M')
                f4memoAssign(target, f4type(source) == 'M' ? f4memoStr(source) : f4str(source));
            else
                f4assignField(target, source);
        }
        if (d4append(to) != table::kSuccess) return false;
    }
    return rc == table::kSuccess || rc == table::kEof;
}

}  // namespace

int32_t LookupDefinition(TBtrv& manager, std::string_view fileName, std::string_view extension,
                         FileDefinition& out)
{
    out.fileName = UpperCase1252(TrimRight(fileName));
    out.extension = UpperCase1252(extension);
    const int32_t status = manager.LookupLocation(out.fileName, TrimRight(out.extension));
    if (status != 0) return status;
    dict::TCBMgr& cb = manager.dictionary().cb();
    out.fdName = TrimRight(cb.GetLocField(dict::kLocFdName));
    out.location = TrimRight(cb.GetLocField(dict::kLocLocation));
    out.recordLength = cb.GetLocRecLen();
    return 0;
}

std::string StripKeyPrefix(std::string_view keyName)
{
    std::size_t at = keyName.find('.');
    if (at == std::string_view::npos) at = keyName.find('_');
    if (at != std::string_view::npos && at >= 1 && at <= 5)
        return std::string(keyName.substr(at + 1));
    return std::string(keyName);
}

std::optional<Field4Info> DbfFieldOf(const dict::TCBFldInfo& f)
{
    Field4Info out;
    out.name = TrimRight(f.name);
    out.len = f.dispSize;
    switch (f.type) {
    case 'A':
        out.type = 'C';
        break;
    case 'D':
        out.type = 'D';
        out.len = kDbfDateWidth;
        break;
    case 'L':
        out.type = 'L';
        out.len = kDbfLogicalWidth;
        break;
    case 'M':
        out.type = 'M';
        out.len = kDbfMemoWidth;
        break;
    case 'N':
        out.type = 'F';
        out.dec = f.decimals;
        break;
    case 'B':
    case 'I':
    case 'R':
    case 'U':
        out.type = 'N';
        break;
    case 'O':
        out.type = 'N';
        out.dec = f.decimals;
        break;
    case 'T':
        out.type = 'N';
        out.len = kDbfTimeWidth;
        break;
    case 'V':
        return std::nullopt;
    default:
        out.type = 'C';
        break;
    }
    return out;
}

Data4 CreateDbfFromDefinition(TBtrv& manager, const FileDefinition& d, bool ask, int32_t& status,
                              const std::string& path)
{
    const std::string shown = FileAtLocation(d.location, d.fileName + ".DBF");
    std::string target = path;
    if (target.empty()) {
        const std::optional<fs::path> resolved = ResolveNewPath(shown);
        if (!resolved) {
            status = kCreateFailed;
            return 0;
        }
        target = resolved->string();
        if (ask && fs::exists(*resolved) && !MayReplace(shown)) {
            status = kCreateRefused;
            return 0;
        }
    }
    dict::DataDictionary& dictionary = manager.dictionary();
    std::vector<dict::TCBFldInfo> listed;
    if (!ListFields(manager, d, listed)) {
        status = kCreateFieldList;
        return 0;
    }
    std::vector<Field4Info> fields;
    for (const dict::TCBFldInfo& f : listed) {
        std::optional<Field4Info> field = DbfFieldOf(f);
        if (!field) {
            RunWarning("You have a V type field in the " + d.fdName + " FD.  It must be " +
                       "removed before the CodeBase file can be initialized.  Since it may be " +
                       "connected to an index it cannot be done automatically.");
            status = kCreateFieldList;
            return 0;
        }
        fields.push_back(std::move(*field));
    }
    std::vector<dict::TCBKeyInfo> keys;
    if (!dictionary.BuildIndexInfo(d.fdName, keys)) {
        status = kCreateKeysFailed;
        return 0;
    }
    std::vector<Tag4Info> tags;
    for (std::size_t k = 1; k < keys.size(); ++k) {
        const dict::TCBKeyInfo& key = keys[k];
        if (key.name.empty()) continue;
        Tag4Info tag;
        tag.name = TrimRight(StripKeyPrefix(key.name));
        tag.expression = key.ignoreCase ? "UPPER(" + key.expression + ")" : key.expression;
        tag.filter = key.filter;
        tag.unique = key.unique;
        tag.descending = key.descending;
        tags.push_back(std::move(tag));
    }
    const Code4 context = manager.context();
    const int safety = code4safety(context, 0);
    const Data4 table = d4create(context, target, fields, tags);
    code4safety(context, safety);
    if (table == 0) {
        code4errorCode(context, 0);
        status = kCreateFailed;
        return 0;
    }
    if (path.empty()) AddLocationRecord(manager, d, table);
    status = 0;
    return table;
}

int32_t CreateBtrieveFromDefinition(TBtrv& manager, const FileDefinition& d, bool ask)
{
    const std::string extension = TrimRight(d.extension);
    const std::string shown = FileAtLocation(
        d.location, d.fileName + (extension.empty() ? std::string() : "." + extension));
    const std::optional<fs::path> target = ResolveNewPath(shown);
    if (!target) return rm::kStatusInvalidFileName;
    if (ask && fs::exists(*target) && !MayReplace(shown)) return kCreateRefused;

    std::vector<dict::TCBFldInfo> listed;
    if (!ListFields(manager, d, listed)) return kCreateFieldList;
    int64_t recordLength = 0;
    for (const dict::TCBFldInfo& f : listed) recordLength += f.width;
    if (recordLength <= 0 || recordLength > 0xFFFF) return rm::kStatusRecordLength;

    std::vector<uint8_t> spec(rm::spec::kMaxSize, 0);
    int keys = 0, duplicates = 0;
    int32_t longest = 0;
    if (!BuildKeySpecs(manager, d, spec, keys, duplicates, longest)) return kCreateKeysFailed;
    storeLE<uint16_t>(spec.data() + rm::spec::kRecordLength, static_cast<uint16_t>(recordLength));
    storeLE<uint16_t>(spec.data() + rm::spec::kPageSize,
                      PageSizeFor(static_cast<int32_t>(recordLength), longest, duplicates, keys));
    storeLE<uint16_t>(spec.data() + rm::spec::kKeyCount, static_cast<uint16_t>(keys));
    spec[rm::spec::kDuplicatePointers] = static_cast<uint8_t>(duplicates);

    if (!manager.LoadBtrieve()) return kStatusNotLoaded;
    TFileControl spare;
    if (TPrgData* program = CurrentProgram()) spare.client = TBtrv::ProgramClient(*program);
    const std::string onDisk = target->string();
    if (onDisk.size() >= spare.keyBuffer.size()) return rm::kStatusInvalidFileName;
    std::copy(onDisk.begin(), onDisk.end(), spare.keyBuffer.begin());
    uint32_t length = static_cast<uint32_t>(spec.size());
    const int32_t status = manager.BtrieveCall(rm::kOpCreate, spare, spec.data(), length, 0);
    if (status == 0) manager.dictionary().MarkFieldsCreated(d.fdName);
    return status;
}

bool ConvertToDbf(TBtrv& manager, const FileDefinition& d, bool create, bool ask,
                  int32_t& status, const CreationProgress& progress)
{
    dict::DataDictionary& dictionary = manager.dictionary();
    const Code4 context = manager.context();
    Data4 table = 0;
    if (create) {
        table = CreateDbfFromDefinition(manager, d, ask, status);
        if (table == 0) return false;
    }
    std::vector<dict::TCBFldInfo> listed;
    if (!ListFields(manager, d, listed)) {
        if (table != 0) d4close(table);
        status = kCreateFieldList;
        return false;
    }
    const std::string extension = TrimRight(d.extension);
    const std::string shown = d.fileName + "." + extension;
    dict::DictBtrieveTable source;
    // The dictionary's own files lie in its folder; any other where OPEN would find it.
    const bool dictionaryFile = d.fileName.starts_with("FILE");
    const bool opened =
        dictionaryFile || d.fileName == "USERS"
            ? dictionary.OpenDictFile(d.fileName, source, dictionaryFile, extension)
            : dictionary.OpenDictFileAt(FileAtLocation(d.location, shown), source);
    if (!opened) {
        RunWarning("An error occurred while attempting to open " + shown +
                   "  The CodeBase file has been created but no records have been converted.");
        if (table != 0) d4close(table);
        status = kCreateSourceOpen;
        return true;
    }
    bool started = false;
    VAddr buffer = kNil;
    const auto finish = [&](int32_t code, bool result) {
        status = code;
        if (table != 0) {
            d4unlock(table);
            d4close(table);
        }
        code4errorCode(context, 0);
        dictionary.CloseDictFile(source);
        if (buffer != kNil) ProgramMemory().free(buffer);
        if (started && progress.finish) progress.finish();
        return result;
    };
    if (table == 0) return finish(kCreateLockFailed, false);
    const int32_t length = d.recordLength > 4000 ? d.recordLength : source.RecordLength();
    // The record is read into program memory so that its fields convert as program values.
    buffer = length > 0 ? ProgramMemory().allocate(static_cast<std::size_t>(length) + 100) : kNil;
    if (buffer == kNil) return finish(kCreateNoMemory, false);
    source.record.assign(static_cast<std::size_t>(length), 0);
    if (d4lockAllInternal(table) != 0) return finish(kCreateLockFailed, false);
    const long total = static_cast<long>(source.RecordCount());
    if (progress.start) progress.start({}, shown, total);
    started = true;

    long number = 0, badDates = 0;
    for (int16_t rc = dict::BtrieveRead(source, rm::kOpGetFirst, 0); rc == 0;
         rc = dict::BtrieveRead(source, rm::kOpGetNext, 0)) {
        if (progress.step) progress.step(++number);
        ProgramMemory().writeBytes(buffer, source.record);
        if (d4appendStart(table, 0) != 0) return finish(kCreateAppendFailed, false);
        d4blank(table);
        for (const dict::TCBFldInfo& f : listed) {
            const TFldDesc value = MakeFldDesc(f.type, buffer + static_cast<VAddr>(f.offset),
                                               f.dispSize, f.width,
                                               static_cast<uint8_t>(f.decimals));
            const Field4 field = f.dbfNumber > 0 ? d4fieldJ(table, f.dbfNumber) : 0;
            if (field == 0) return finish(kCreateFieldMissing, false);
            switch (f4type(field)) {
            case 'C':
                if (f.type == 'A') f4assign(field, Oem437To1252(ValueToText(value)));
                break;
            case 'D': {
                // A stored date that is no date shows as zeros, which would read back
                // as an empty date without a word.
                const PackedDate stored = ValueToDate(value);
                PackedDate date = ParseDate(f.dispSize, ValueToText(value));
                if (date == kUnreadableDate ||
                    (!stored.empty() &&
                     !IsValidDate(stored.day(), stored.month(), stored.year()))) {
                    ++badDates;
                    date = kEmptyDate;
                }
                f4assign(field, date4assignLow(date.empty() ? 0 : PackedDateToDays(date) +
                                                                       kJulianOfDayZero));
                break;
            }
            case 'F':
                f4assignDouble(field, ValueToFloat(value));
                break;
            case 'L':
                f4assign(field, ValueToBool(value) ? "Y" : "N");
                break;
            case 'N':
                if (f.type == 'T')
                    f4assignLong(field, TimeToSeconds(ValueToTime(value)));
                else if (f.type == 'O')
                    f4assignDouble(field, ValueToFloat(value));
                else
                    f4assignLong(field, ValueToInt(value));
                break;
            default:
                break;
            }
        }
        if (d4append(table) != 0) return finish(kCreateAppendFailed, false);
    }
    // One warning for the whole file: one a record would stop a long conversion at every
    // bad date.
    if (badDates > 0)
        RunWarning("Error converting date, will be set to 0 (" + std::to_string(badDates) +
                   (badDates == 1 ? " record)" : " records)"));
    return finish(0, true);
}

bool RestructureDbf(TBtrv& manager, std::string_view fileName, std::string_view extension,
                    int32_t& status, const CreationProgress& progress)
{
    FileDefinition d;
    const std::string ext = extension.empty() ? std::string("C  ") : std::string(extension);
    if (LookupDefinition(manager, fileName, ext, d) != 0) return false;
    std::vector<dict::TCBFldInfo> listed;
    if (!ListFields(manager, d, listed)) return false;

    const std::string base = FileAtLocation(d.location, d.fileName);
    const std::optional<fs::path> live = ResolvePath(base + ".DBF");
    if (!live) return false;
    const fs::path folder = live->parent_path();
    const std::string stem = live->stem().string();
    const auto named = [&](std::string_view name, std::string_view ext2) {
        return folder / (std::string(name) + std::string(ext2));
    };
    const auto liveFile = [&](std::string_view ext2) -> fs::path {
        // Found beside the table in any case, as opening finds them; a file not there yet
        // keeps the case of its ".DBF".
        const std::string name = stem + std::string(ext2);
        std::optional<fs::path> there = FindInFolder(folder, name);
        return there ? *there : folder / name;
    };
    for (std::string_view e : kTableExtensions) {
        RemoveIfThere(named(kRestructureBase, e));
        RemoveIfThere(named(kKeptBase, e));
    }
    if (fs::exists(named(kRestructureBase, ".DBF"))) return false;

    // Held alone to the swap: no other runtime's write can land in files about to be
    // replaced.
    if (OpenInRuntime(manager, d.fileName)) {
        status = kCreateAppendFailed;
        return false;
    }
    const Code4 context = manager.context();
    const int access = code4accessMode(context, 1);
    const Data4 old = d4open(context, live->string());
    code4accessMode(context, access);
    if (old == 0) {
        code4errorCode(context, 0);
        status = kCreateAppendFailed;
        return false;
    }
    const Data4 fresh =
        CreateDbfFromDefinition(manager, d, false, status, named(kRestructureBase, ".DBF").string());
    std::vector<std::string> names;
    if (fresh != 0)
        for (const dict::TCBFldInfo& f : listed)
            if (const std::optional<Field4Info> field = DbfFieldOf(f)) names.push_back(field->name);
    bool ok = fresh != 0 && CopyRecords(context, old, fresh, names, d.fileName + ".DBF", progress);
    if (progress.finish) progress.finish();
    if (fresh != 0) ok = d4flush(fresh) == 0 && ok;
    if (fresh != 0) d4close(fresh);
    code4errorCode(context, 0);
    // The old table stays held until its files have been replaced.
    struct CloseOld {
        Data4 table;
        Code4 context;
        ~CloseOld()
        {
            d4close(table);
            code4errorCode(context, 0);
        }
    } closeOld{old, context};
    std::vector<std::string_view> made;
    for (std::string_view e : kTableExtensions)
        if (fs::exists(named(kRestructureBase, e))) made.push_back(e);
    for (std::string_view e : made) ok = ok && SyncFile(named(kRestructureBase, e));
    if (!ok) {
        for (std::string_view e : kTableExtensions) RemoveIfThere(named(kRestructureBase, e));
        return false;
    }
    // The old files stay reachable under the kept names until every new file is in place.
    std::vector<std::string_view> kept;
    for (std::string_view e : kTableExtensions) {
        if (!fs::exists(liveFile(e))) continue;
        std::error_code ec;
        fs::create_hard_link(liveFile(e), named(kKeptBase, e), ec);
        if (ec) {
            for (std::string_view k : kept) RemoveIfThere(named(kKeptBase, k));
            for (std::string_view m : made) RemoveIfThere(named(kRestructureBase, m));
            return false;
        }
        kept.push_back(e);
    }
    SyncFolder(folder);
    std::vector<std::string_view> moved;
    bool swapped = true;
    for (std::string_view e : made) {
        std::error_code ec;
        fs::rename(named(kRestructureBase, e), liveFile(e), ec);
        if (ec) {
            swapped = false;
            break;
        }
        moved.push_back(e);
    }
    if (swapped) {
        // A file the old table had and the new one has not (a memo file once the last memo
        // field went) would be read as the new table's.
        for (std::string_view e : kept)
            if (std::find(made.begin(), made.end(), e) == made.end()) RemoveIfThere(liveFile(e));
    } else {
        for (std::string_view e : moved) {
            std::error_code ec;
            if (std::find(kept.begin(), kept.end(), e) != kept.end())
                fs::rename(named(kKeptBase, e), liveFile(e), ec);
            else
                fs::remove(liveFile(e), ec);
        }
        for (std::string_view m : made) RemoveIfThere(named(kRestructureBase, m));
    }
    SyncFolder(folder);
    for (std::string_view k : kept) RemoveIfThere(named(kKeptBase, k));
    status = swapped ? 0 : kCreateFailed;
    return swapped;
}

}  // namespace qel::files
