// The record grid of a pipeline. See record_grid.h.
#include "print/report/record_grid.h"

#include <cinttypes>
#include <cstdio>

#include "core/values/text_utils.h"
#include "platform/codepage.h"

namespace qel {
// Holds a pipeline's records as spans into one shared text buffer, with the columns and their name
// index beside it. Columns are added with AddColumn, AppendRecord makes a row of empty cells,
// SetCell fills them, and Cell and CellText read them back. The two link columns have no spans:
// their texts are made on request by this function, which writes 42 as "000042". Column numbers
// therefore run two ahead of cell positions, and each change to the columns must keep the cells in
// step.
std::string RecordNumberText(int64_t number)
{
    char digits[24];
    std::snprintf(digits, sizeof digits, "%06" PRId64, number);
    return digits;
}

RecordGrid::RecordGrid()
{
    // The order matters: these two must land at positions 0 and 1 to match kMasterColumn and
    // kLinkColumn, and Stride subtracts exactly these two.
    columns_.push_back({std::string(kMasterColumnName), ReportDataType::Integer, {}});
    columns_.push_back({std::string(kLinkColumnName), ReportDataType::Integer, {}});
    byName_.emplace(kMasterColumnName, kMasterColumn);
    byName_.emplace(kLinkColumnName, kLinkColumn);
}

int32_t RecordGrid::FindColumn(std::string_view name) const
{
    const auto it = byName_.find(UpperCase1252(name));
    return it == byName_.end() ? -1 : it->second;
}

bool RecordGrid::AddColumn(ReportColumn column)
{
    column.name = UpperCase1252(column.name);
    if (column.name.empty() || byName_.contains(column.name)) return true;
    if (ColumnCount() >= kMaxGridColumns) return false;
    if (records_ > 0) {
        // Records appended before the column hold the empty text in it.
        const std::size_t stride = Stride();
        // Cells lie row after row, so a wider row moves all later ones and the array is rebuilt.
        // With 3 records and 2 value columns, 6 spans become 9. The old stride has to be taken
        // before the column is added.
        std::vector<Span> wider;
        wider.reserve(static_cast<std::size_t>(records_) * (stride + 1));
        for (uint32_t r = 0; r < records_; ++r) {
            const auto first = cells_.begin() + static_cast<std::ptrdiff_t>(r * stride);
            wider.insert(wider.end(), first, first + static_cast<std::ptrdiff_t>(stride));
            wider.push_back({});
        }
        cells_ = std::move(wider);
    }
    byName_.emplace(column.name, ColumnCount());
    columns_.push_back(std::move(column));
    return true;
}

uint32_t RecordGrid::AppendRecord(int32_t link)
{
    if (records_ >= kMaxGridRecords) return 0;
    links_.push_back(link);
    cells_.resize(cells_.size() + Stride());
    return ++records_;
}

bool RecordGrid::SetCell(uint32_t row, int32_t column, std::string_view text)
{
    if (row == 0 || row > records_ || column <= kLinkColumn || column >= ColumnCount()) return true;
    text = WithoutTrailingBlanks(text);
    // Row 2, column 3 with 4 value columns gives 1 * 4 + 1, the cell at index 5.
    Span& cell = cells_[(row - 1) * Stride() + static_cast<std::size_t>(column - 2)];
    if (text.size() <= cell.length) {
        // A text no longer than the one it replaces takes its place.
        text_.replace(cell.at, text.size(), text);
        cell.length = static_cast<uint32_t>(text.size());
        return true;
    }
    // A longer text goes to the end of the buffer, and the bytes of the old one stay there unused.
    // Repeated growth of a cell therefore counts fully against the limit.
    if (text_.size() + text.size() > kMaxGridText) return false;
    cell = {static_cast<uint32_t>(text_.size()), static_cast<uint32_t>(text.size())};
    text_.append(text);
    return true;
}

std::string_view RecordGrid::Cell(uint32_t row, int32_t column) const
{
    if (row == 0 || row > records_ || column <= kLinkColumn || column >= ColumnCount()) return {};
    const Span cell = cells_[(row - 1) * Stride() + static_cast<std::size_t>(column - 2)];
    // The view points into the shared buffer, so a later SetCell can change or invalidate it;
    // CellText returns a copy.
    return std::string_view(text_).substr(cell.at, cell.length);
}

std::string RecordGrid::CellText(uint32_t row, int32_t column) const
{
    if (row == 0 || row > records_) return {};
    if (column == kMasterColumn) return RecordNumberText(row);
    if (column == kLinkColumn)
        return Link(row) == kNoLink ? std::string() : RecordNumberText(Link(row));
    return std::string(Cell(row, column));
}

int32_t RecordGrid::Link(uint32_t row) const
{
    return row == 0 || row > records_ ? 0 : links_[row - 1];
}

std::size_t RecordGrid::RecordBytes() const
{
    return text_.capacity() + cells_.capacity() * sizeof(Span) +
           links_.capacity() * sizeof(int32_t);
}

}  // namespace qel
