// The report pipelines. See report_pipelines.h.
#include "print/report/report_pipelines.h"

#include <QBuffer>
#include <QImageReader>
#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <filesystem>

#include "core/values/text_utils.h"
#include "platform/input_file.h"
#include "platform/paths.h"

namespace qel {
namespace {

// A whole number, blanks allowed before it; nothing for any other text.
std::optional<int32_t> WholeNumber(std::string_view text)
{
    // std::from_chars takes neither blanks nor a plus sign, so both are stripped first.
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return std::nullopt;
    text.remove_prefix(first);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be the number: "12" gives 12, while "12a", "12 " and "3000000000" (past
    // 32 bits) give nothing.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Integer and real columns by the program field's type (a table field's by its own type).
char ValueType(const GridFieldRecord& field)
{
    const char type = field.desc.type;
    return type == kTypeTableField ? field.desc.realType : type;
}

// A position kept inside 0..count.
uint32_t Clamped(int64_t position, uint32_t count)
{
    // The position comes in as 64 bits so that a sum below 0 or above the count arrives intact
    // instead of wrapping.
    return static_cast<uint32_t>(std::clamp<int64_t>(position, 0, count));
}

}  // namespace

void ReportPipelines::ResetPipelines()
{
    for (PipelineState& s : states_) {
        s.recordCount = s.grid ? s.grid->RowCount() : 0;
        s.current = 0;
    }
}

// The position lives in ReportPipelines, so every JitPipeline made for the same number moves and
// sees the same one, even through const methods.
PipelineState& JitPipeline::state() const
{
    return all_.State(n_);
}

std::string JitPipeline::DataSetName() const
{
    return "JIT" + std::to_string(n_);
}

// Stands on row 1 whatever the master's record is; a detail pipeline reaches its group only
// through GotoFirstRecord or GotoLastRecord.
void JitPipeline::Open()
{
    state().current = 1;
}

void JitPipeline::Close()
{
    state().current = 0;
}

// True only at position 0. A detail pipeline standing before its group, but on a record, is not at
// Bof.
bool JitPipeline::Bof() const
{
    return state().current == 0;
}

// The two ends are settled first, so Link is asked only for rows 1..count-1. Without a master
// every record counts as in the group. With the master on record 3 and links 1, 3, 3, 5 in rows 1
// to 4, the rows give -1, 0, 0, 1.
int JitPipeline::CompareWithMaster() const
{
    const PipelineState& s = state();
    if (s.current == 0) return -1;
    if (s.current >= s.recordCount) return 1;
    if (s.master < 1 || s.master > kReportPipelines || !s.grid) return 0;
    const int64_t link = s.grid->Link(s.current);
    const int64_t masterRecord = all_.State(s.master).current;
    return link == masterRecord ? 0 : link > masterRecord ? 1 : -1;
}

bool JitPipeline::Eof() const
{
    const PipelineState& s = state();
    if (n_ == 1) return s.current >= s.recordCount;
    return s.current >= s.recordCount || CompareWithMaster() > 0;
}

// A detail pipeline goes a step at a time because its end depends on the link of each row: forward
// it stops on the first row after the group. Backward it stops only at 0, not at the group's
// start.
void JitPipeline::TraverseBy(int32_t increment)
{
    PipelineState& s = state();
    if (n_ == 1) {
        s.current = Clamped(int64_t{s.current} + increment, s.recordCount);
        return;
    }
    // Widened before std::abs, since the lowest int32_t has no positive counterpart in 32 bits.
    for (int64_t step = 0; step < std::abs(int64_t{increment}); ++step) {
        if (increment > 0 && !Eof())
            ++s.current;
        else if (increment < 0 && s.current > 0)
            --s.current;
    }
}

// Searches from wherever the pipeline stands, which relies on links that never decrease. With
// links 1, 3, 3, 5 and the master on 3, a start at row 4 goes back to row 1, then one forward to
// row 2. If the master is on 2, the same start also ends on row 2, whose link 3 makes it Eof.
void JitPipeline::GotoFirstRecord()
{
    PipelineState& s = state();
    if (n_ == 1) {
        s.current = Clamped(1, s.recordCount);
        return;
    }
    if (CompareWithMaster() < 0) {
        while (s.current < s.recordCount && CompareWithMaster() < 0) ++s.current;
        return;
    }
    while (s.current > 1 && CompareWithMaster() >= 0) --s.current;
    // Stopped on a record of an earlier master record: the group starts after it. A scan
    // that reached record 1 inside the group is on its first record already.
    if (CompareWithMaster() < 0) ++s.current;
}

// From before or inside the group it runs to the first row past it and takes one step back: with
// links 1, 3, 3, 5 and the master on 3, row 1 goes to row 4, then to row 3.
void JitPipeline::GotoLastRecord()
{
    PipelineState& s = state();
    if (n_ == 1) {
        s.current = Clamped(int64_t{s.recordCount} - 1, s.recordCount);
        return;
    }
    if (CompareWithMaster() > 0) {
        while (s.current > 1 && CompareWithMaster() > 0) --s.current;
    } else {
        while (s.current < s.recordCount && CompareWithMaster() <= 0) ++s.current;
        // The position is unsigned, so stepping back from 0 would wrap.
        if (s.current > 0) --s.current;
    }
    // An empty group: no record of it to stand on, so the pipeline goes to the group's end.
    if (CompareWithMaster() != 0)
        while (s.current < s.recordCount && CompareWithMaster() < 0) ++s.current;
}

uint32_t JitPipeline::Bookmark() const
{
    return state().current;
}

// Clamps to the record count but does not check that the row belongs to the master's current
// group.
void JitPipeline::GotoBookmark(uint32_t bookmark)
{
    state().current = Clamped(bookmark, state().recordCount);
}

std::string JitPipeline::cell(std::string_view name) const
{
    const PipelineState& s = state();
    if (!s.grid) return {};
    const int32_t column = s.grid->FindColumn(name);
    return column < 0 ? std::string() : s.grid->CellText(s.current, column);
}

std::string JitPipeline::FieldAsString(std::string_view name) const
{
    return cell(name);
}

double JitPipeline::FieldAsDouble(std::string_view name) const
{
    return TextToFloat(cell(name));
}

// A missing column gives monostate, which differs from an empty cell. Text that does not parse as
// its column's type comes back as text, not as zero.
ReportValue JitPipeline::FieldValue(std::string_view name) const
{
    const PipelineState& s = state();
    const int32_t column = s.grid ? s.grid->FindColumn(name) : -1;
    if (column < 0) return std::monostate{};
    std::string text = s.grid->CellText(s.current, column);
    const ReportColumn& c = s.grid->Column(column);
    // Columns up to kLinkColumn are read as whole numbers without looking at their field's type.
    switch (column <= kLinkColumn ? kTypeLong : ValueType(c.field)) {
    case kTypeByte:
    case kTypeShort:
    case kTypeLong:
        if (const std::optional<int32_t> whole = WholeNumber(text)) return *whole;
        break;
    case kTypeReal:
        if (const std::optional<double> real = TryTextToFloat(text)) return *real;
        break;
    default:
        break;
    }
    return text;
}

std::optional<QImage> JitPipeline::FieldAsPicture(std::string_view name) const
{
    const std::string text = cell(name);
    if (text.empty()) return std::nullopt;
    const std::optional<std::filesystem::path> path = ResolvePath(text);
    std::string why;
    const std::optional<std::vector<uint8_t>> bytes =
        path ? ReadInputFile(*path, kMaxCellPictureBytes, why) : std::nullopt;
    if (!bytes) return std::nullopt;
    QByteArray data(reinterpret_cast<const char*>(bytes->data()),
                    static_cast<qsizetype>(bytes->size()));
    QBuffer buffer(&data);
    QImageReader reader(&buffer);
    // Only what reads as an image, and none of more than kMaxCellPicturePixels pixels.
    if (reader.format().isEmpty()) return std::nullopt;
    // The size is asked for before decoding, so an oversized image is refused before its pixels
    // take memory. The product is made in 64 bits: 16384 by 16384 is exactly the limit and passes.
    const QSize size = reader.size();
    if (size.isValid() && int64_t{size.width()} * size.height() > kMaxCellPicturePixels)
        return std::nullopt;
    QImage image;
    if (!reader.read(&image)) return std::nullopt;
    return image;
}

}  // namespace qel
