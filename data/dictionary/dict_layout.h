// The layouts of the data dictionary's tables, in both of their forms: the record-manager
// form (".B", fixed records with keys) and the dBASE form (".DBF" with tags). This is the one
// place that says which fields each table has, where they lie in a record, how they are
// named in a dBASE table, and which keys and tags find them; the readers, the builder and
// the tests all work from it.
//
// Invariants (checked by a test):
//  - A table's fields are numbered from 1 in the order the dBASE form holds them; field n is
//    fields[n - 1]. The numbers are what the dictionary's field access takes.
//  - In the record-manager form the fields lie inside the record and never overlap; a field
//    with width 0 takes the rest of the record (FILELOC's tail, whose length differs between
//    the two accepted record lengths).
//  - Names are stored blank-padded to their width in both forms, and every lookup pads the
//    name it looks for the same way, so a name finds its record whatever form it is in. A
//    text the dBASE form keeps in a memo (ERRMSG's) is stored as it is, NUL-ended in a
//    record, so it reads the same in both forms.
//  - Record-manager key k and dBASE tag k are over the same fields in the same order (a
//    tag orders an integer as its STR() text, which sorts the way the key's number does).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "data/recman/record_manager_codes.h"

namespace qel::dict {

enum class TableId : uint8_t { Loc, Dict, KNum, DFld, Key, Dbf, Err, FMgr };
// The seven dictionary tables come first; the file-manager table is a dBASE table only.
inline constexpr int kDictTableCount = 7;
inline constexpr int kTableCount = 8;

enum class FieldKind : uint8_t {
    Text,    // fixed-width text; record-manager form: up to its first NUL
    Letter,  // one character
    Word,    // 16-bit unsigned integer (little-endian in a record)
    Long,    // 32-bit integer
    Memo,    // dBASE form only: a memo
    Unused,  // kept for writers; the engine never reads it
};

struct FieldLayout {
    std::string dbfName;  // up to 10 characters
    FieldKind kind = FieldKind::Text;
    char dbfType = 'C';
    uint8_t dbfLength = 0;
    int recOffset = -1;  // record-manager form; -1: not in that form
    int recWidth = 0;    // 0: the rest of the record
};

struct KeyLayout {
    std::vector<int> fields;  // field numbers, one segment each, in order
    bool duplicates = false;
};

struct TagLayout {
    std::string name;
    std::string expression;
    bool unique = false;
};

struct TableLayout {
    TableId id;
    std::string name;           // "FILELOC"; the files are name + ".B" / ".DBF"
    int recordLength = 0;       // the record-manager form's; 0 for a dBASE-only table
    std::vector<int> accepted;  // further record lengths an existing file may have
    std::vector<FieldLayout> fields;
    std::vector<KeyLayout> keys;  // record-manager keys, key 0 first
    std::vector<TagLayout> tags;  // dBASE tags, tag 0 first

    const FieldLayout* field(int number) const
    {
        return number >= 1 && number <= static_cast<int>(fields.size()) ? &fields[number - 1]
                                                                         : nullptr;
    }
    // The width of field `number` in a record of `length` bytes (the rest for width 0).
    int recWidthOf(int number, int length) const;
};

const TableLayout& Layout(TableId table);
std::span<const TableId> DictionaryTables();  // the seven, in the order they are opened

// ---- Field numbers the readers name ------------------------------------------------------

// FILELOC
inline constexpr int kLocFdName = 1, kLocFileName = 2, kLocExtension = 3, kLocRecLength = 4,
                     kLocKind = 5, kLocLocation = 6;
// The location header is the first FILELOC record of a file whose records are this long.
inline constexpr int kLocHeaderRecordLength = 218;
// FILELOC's lookup by file name and extension: key 1 / tag 1.
inline constexpr int kLocLookupKey = 1;
// FILEDICT
inline constexpr int kDictFdName = 1, kDictFieldName = 2, kDictOffset = 3, kDictType = 4,
                     kDictSize = 5, kDictDecimals = 6, kDictElements = 7, kDictFlag = 8,
                     kDictCreatedOffset = 12, kDictCreatedType = 13, kDictCreatedSize = 14,
                     kDictCreatedDecimals = 15, kDictCreatedElements = 16;
inline constexpr int kDictByOffsetKey = 1;  // FD name + offset
inline constexpr int kDictByNameKey = 2;    // field name
// FILEKNUM
inline constexpr int kKNumFdName = 1, kKNumKeyName = 2, kKNumNumber = 3;
// FILEKEY: segment i (1..24) of the per-FD record.
inline constexpr int kKeySegments = 24;
inline constexpr int kKeyFdName = 1;
// The field number of item `item` of segment `segment`, in the numbering the field access
// takes: 3 key name, 4 key number, 5 field name, 6 to 10 the flags. 0 when either is out of
// range.
int KeySegmentField(int segment, int item);
// FILEDBF
inline constexpr int kDbfFdName = 1, kDbfFieldName = 2, kDbfName = 3, kDbfNumber = 5;
// FILEDFLD
inline constexpr int kDfldName = 1, kDfldSize = 2, kDfldType = 3, kDfldDecimals = 4,
                     kDfldElements = 5, kDfldFlag = 6;
// ERRMSG
inline constexpr int kMessageNumber = 1, kMessageText = 2;
// The file-manager table.
inline constexpr int kFMgrName = 1, kFMgrType = 2, kFMgrMemo = 5;
inline constexpr std::string_view kFMgrTableName = "WQELFMGR";

// Stored widths of the names.
inline constexpr std::size_t kFdNameWidth = 8;
inline constexpr std::size_t kFieldNameWidth = 15;
inline constexpr std::size_t kKeyNameWidth = 15;
inline constexpr std::size_t kDbfNameWidth = 10;
inline constexpr std::size_t kLocationWidth = 128;
inline constexpr std::size_t kFileNameWidth = 32;
inline constexpr std::size_t kExtensionWidth = 3;
inline constexpr std::size_t kMessageWidth = 320;
inline constexpr std::size_t kFMgrNameWidth = 64;
inline constexpr std::size_t kFMgrTypeWidth = 8;

// `text` cut or blank-padded to `width`: the stored form of a name.
std::string Padded(std::string_view text, std::size_t width);

}  // namespace qel::dict
