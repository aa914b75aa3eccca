// The record grid of one report pipeline: the texts a program appended for its report, held
// once, and the columns they belong to.
//
// Row 0 of the grid is its column names: "JIT_MASTER" (the record's own number),
// "JIT_LINK" (the number of the master's record that was current when the record was
// appended), then the value columns, named after program fields in upper case. Each value
// column keeps the field record of its program field (a TRptFldPtr), or a record of type 0
// when the name is no field of the program. Rows 1 and up are the records.
//
// Storage: a record's link is one integer and its own number is its row, so the two link
// columns hold no text; every value cell is a span of one text buffer per grid, right-trimmed
// (every reader of a cell trims it), so a record costs its texts and eight bytes a cell.
//
// Invariants:
//  - Every cell of every record exists: a column added after records were appended holds the
//    empty text in each of them.
//  - A column name appears once; a name given again adds nothing (its cells would hold the
//    same texts).
//  - The text buffer never passes kMaxGridText bytes, nor the grid kMaxGridRecords records
//    or kMaxGridColumns columns: an append or a column past them is refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/vm/operands.h"

namespace qel {

// The data type of a pipeline field, numbered as the report engine numbers them.
enum class ReportDataType : uint8_t { Integer = 4, Double = 6, String = 10 };

struct ReportColumn {
    std::string name;  // upper-cased
    ReportDataType type = ReportDataType::String;
    GridFieldRecord field;  // type 0: no program field of that name
};

inline constexpr int32_t kMasterColumn = 0;
inline constexpr int32_t kLinkColumn = 1;
inline constexpr std::string_view kMasterColumnName = "JIT_MASTER";
inline constexpr std::string_view kLinkColumnName = "JIT_LINK";

// The link of a record of a pipeline without master: its JIT_LINK cell is empty.
inline constexpr int32_t kNoLink = -1;

inline constexpr uint64_t kMaxGridText = UINT32_MAX;
inline constexpr uint32_t kMaxGridRecords = INT32_MAX - 1;
inline constexpr int32_t kMaxGridColumns = 4096;

// A record number as the link columns write it: six digits with leading zeros, more when
// the number needs them.
std::string RecordNumberText(int64_t number);

class RecordGrid {
public:
    RecordGrid();

    int32_t ColumnCount() const { return static_cast<int32_t>(columns_.size()); }
    const ReportColumn& Column(int32_t c) const { return columns_[static_cast<std::size_t>(c)]; }
    // The column of that name, without regard to case; -1 when there is none.
    int32_t FindColumn(std::string_view name) const;
    // Adds a value column; false when the grid has no room for one. A name the grid already
    // has, and an empty name, add nothing and answer true.
    bool AddColumn(ReportColumn column);

    // Records plus the row of names.
    uint32_t RowCount() const { return records_ + 1; }
    // A new record at the end with empty cells, linked to the master's record `link`; its
    // row, or 0 when the grid cannot take another.
    uint32_t AppendRecord(int32_t link);
    // The cell's new text; false when the text buffer cannot take it (the cell keeps its
    // old text). Rows outside the records and the link columns take nothing.
    bool SetCell(uint32_t row, int32_t column, std::string_view text);
    // The cell's text, right-trimmed; empty outside the records.
    std::string_view Cell(uint32_t row, int32_t column) const;
    // What a field request reads: the link columns as record numbers, the others as Cell.
    std::string CellText(uint32_t row, int32_t column) const;
    int32_t Link(uint32_t row) const;

    // Bytes the grid holds for its records (texts, cells and links), for measuring.
    std::size_t RecordBytes() const;

private:
    struct Span {
        uint32_t at = 0;
        uint32_t length = 0;
    };
    std::size_t Stride() const { return columns_.size() - 2; }

    std::vector<ReportColumn> columns_;
    std::unordered_map<std::string, int32_t> byName_;
    uint32_t records_ = 0;
    std::vector<int32_t> links_;  // [row - 1]
    std::vector<Span> cells_;     // [(row - 1) * stride + column - 2]
    std::string text_;
};

}  // namespace qel
