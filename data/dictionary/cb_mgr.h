// TCBMgr: typed access to single fields of the current record of each dictionary table,
// whatever form the dictionary is in. The caller positions a table first (the lookups of
// dictionary.h, or a find of its own) and then reads or writes fields here; writing the
// record to its file is the caller's business.
//
// Text reads: the record-manager form gives a field up to its first NUL byte or its width
// (trailing blanks stay); the dBASE form gives the whole stored text, blank-padded to the
// field's width. A one-letter field gives one character. Integers are 16-bit unsigned in
// records (FILELOC's record length 32-bit). Text writes in the record-manager form cut the
// text to the field's width and end it with a NUL when it is shorter.
//
// Invariants:
//  - An operation serves only the fields of its kind (text operations the text and letter
//    fields, integer operations the integer ones, no operation the unused ones); for any
//    other field number, or a table that is not open, a read gives "" or 0 and a write does
//    nothing.
//  - Field numbers and positions are those of dict_layout.h, and nothing else.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "data/dictionary/dict_layout.h"
#include "data/dictionary/dict_tables.h"

namespace qel::dict {

// An ERRMSG text with every "\n" pair of characters, from the left, turned into `lineBreak`.
std::string ExpandLineBreaks(std::string_view text, std::string_view lineBreak);

class TCBMgr {
public:
    TCBMgr() = default;
    TCBMgr(const TCBMgr&) = delete;
    TCBMgr& operator=(const TCBMgr&) = delete;

    // The form the seven tables are read in; the file-manager table is always dBASE.
    bool btrieve() const { return btrieve_; }
    void SetBtrieve(bool btrieve) { btrieve_ = btrieve; }
    bool UsesBtrieve(TableId table) const { return btrieve_ && table != TableId::FMgr; }
    // The table's record-manager side (the seven only) and its dBASE side.
    DictBtrieveTable& btrv(TableId table) { return btrieve_tables_[Index(table)]; }
    TCBInternal& cb(TableId table) { return cb_tables_[static_cast<std::size_t>(table)]; }
    bool IsOpen(TableId table) const;

    // ---- The operations by table ----
    std::string GetLocField(int n) { return Text(TableId::Loc, n); }
    void SetLocField(int n, std::string_view text) { SetText(TableId::Loc, n, text); }
    int32_t GetLocRecLen() { return Int(TableId::Loc, kLocRecLength); }
    void SetLocRecLen(int32_t value) { SetInt(TableId::Loc, kLocRecLength, value); }
    std::string GetDictField(int n) { return Text(TableId::Dict, n); }
    void SetDictField(int n, std::string_view text) { SetText(TableId::Dict, n, text); }
    int32_t GetDictInt(int n) { return Int(TableId::Dict, n); }
    void SetDictInt(int n, int32_t value) { SetInt(TableId::Dict, n, value); }
    std::string GetKNumField(int n) { return Text(TableId::KNum, n); }
    int32_t GetKNumValue() { return Int(TableId::KNum, kKNumNumber); }
    std::string GetKeyFDName() { return Text(TableId::Key, kKeyFdName); }
    // Item 3 key name, 5 field name, 6 to 10 the flags of segment 1..24.
    std::string GetKeyField(int segment, int item);
    int32_t GetKeyNumber(int segment) { return Int(TableId::Key, KeySegmentField(segment, 4)); }
    std::string GetDbfField(int n) { return Text(TableId::Dbf, n); }
    int32_t GetDbfInt(int n) { return Int(TableId::Dbf, n); }
    std::string GetDfldField(int n) { return Text(TableId::DFld, n); }
    int32_t GetDfldInt(int n) { return Int(TableId::DFld, n); }
    void SetErrNumber(int n, int32_t value) { SetInt(TableId::Err, n, value); }
    // The message text with every "\n" pair turned into one line feed.
    std::string GetErrText();

    // ---- Any table, by field number ----
    std::string Text(TableId table, int n);
    int32_t Int(TableId table, int n);
    void SetText(TableId table, int n, std::string_view text);
    void SetInt(TableId table, int n, int32_t value);
    // The dBASE field handle of field n (0 when unbound): memos are read through it.
    Field4 Field(TableId table, int n);

    // Binds a table that has just opened (the Bind*Fields of each table). dBASE form: the
    // field handles by number and the tag list. Record-manager form: FILELOC copies its
    // current record into the location header when its records have the header's length;
    // ERRMSG with fewer than two records says so in the box "Error in ERRMSG.B Insufficient
    // Records in file" (and goes on).
    void Bind(TableId table);
    // The first FILELOC record of a record-manager FILELOC of the header's length; empty
    // otherwise.
    const std::vector<uint8_t>& LocationHeader() const { return locationHeader_; }

private:
    static std::size_t Index(TableId table)
    {
        return table == TableId::FMgr ? 0 : static_cast<std::size_t>(table);
    }
    // The field's place in the current record-manager record; false when it has none there.
    bool RecordSpan(TableId table, int n, std::size_t& offset, std::size_t& width);

    bool btrieve_ = false;
    std::array<DictBtrieveTable, kDictTableCount> btrieve_tables_;
    std::array<TCBInternal, kTableCount> cb_tables_;
    std::vector<uint8_t> locationHeader_;
};

}  // namespace qel::dict
