// The report data module. See report_data.h.
#include "print/report/report_data.h"

#include <cmath>
#include <new>

#include "core/program/program.h"
#include "core/program/run_errors.h"
#include "core/values/number_format.h"
#include "core/values/text_utils.h"
#include "core/vm/field_link.h"
#include "platform/codepage.h"
#include "print/report/report_formats.h"

namespace qel {
namespace {

// The override columns of an object with an OnPrint handler, in the order they are added.
constexpr const char* kOverrideSuffixes[] = {"LT", "TOP", "CL", "WD", "HT", "FN", "FS", "FC"};
// Column names are at most this long; a longer override column is left out.
constexpr std::size_t kMaxOverrideName = 15;

// Pipeline numbers start at 1 and 0 stands for none. Slot 0 of the tagged table stays empty, so a
// number from a program or a template is tested here before it indexes anything.
bool InRange(int n)
{
    return n >= 1 && n <= kReportPipelines;
}

// The pipeline data type of a DBText or DBCalc column bound to this field.
ReportDataType TypeOfField(const GridFieldRecord& field)
{
    if (field.type == 0) return ReportDataType::String;
    // A table field keeps the type of its contents in realType, so the switch judges that instead
    // of the table marker.
    const char type = field.desc.type == kTypeTableField ? field.desc.realType : field.desc.type;
    switch (type) {
    case kTypeByte:
    case kTypeShort:
    case kTypeLong:
    case kTypeUnsigned:
        return ReportDataType::Integer;
    case kTypeReal:
        return ReportDataType::Double;
    default:
        return ReportDataType::String;
    }
}

bool IsDBText(const ReportObject& o)
{
    return o.kind == ReportObjectKind::DBText || o.kind == ReportObjectKind::DBCalc;
}

// A length given in the report's units, in thousandths of a millimetre.
Microns ToMicrons(double value, ReportUnits units)
{
    // 1.5 in Inches gives 38100, and 10 in ScreenPixels gives 10 * 25400 / 96 = 2645.8, rounded to
    // 2646.
    double scale = 1;
    switch (units) {
    case ReportUnits::Inches:
        scale = 25400;
        break;
    case ReportUnits::Millimeters:
        scale = 1000;
        break;
    case ReportUnits::Microns:
        break;
    case ReportUnits::ScreenPixels:
        scale = 25400.0 / 96;
        break;
    case ReportUnits::PrinterPixels:
        scale = 25400.0 / 600;
        break;
    }
    const double microns = std::round(value * scale);
    // The clamp comes before the cast because converting a double outside the integer's range is
    // undefined. Infinity and NaN become 0.
    return std::isfinite(microns) ? static_cast<Microns>(std::clamp(microns, -1e9, 1e9)) : 0;
}

// "12" gives 12, while "12.5", a text that is no number and a value beyond a million give nothing,
// so the caller can leave the old size in place.
std::optional<int32_t> WholeText(const std::string& text)
{
    const std::optional<double> value = TryTextToFloat(text);
    if (!value || *value != std::trunc(*value) || std::abs(*value) > 1e6) return std::nullopt;
    return static_cast<int32_t>(*value);
}

}  // namespace

std::string PipelineFieldName(std::string_view dataField)
{
    // Without a "{" find returns npos and the whole text is taken. Converting a result again
    // changes nothing, so BindPipelines may write it back into dataField although columnOf
    // converts the name once more.
    const std::string name = UpperCase1252(dataField.substr(0, dataField.find('{')));
    return std::string(WithoutTrailingBlanks(name));
}

ReportDef* TReport::ReportOfTag(int n) const
{
    return InRange(n) ? tagged_[static_cast<std::size_t>(n)] : nullptr;
}

// Files the report under its tag, hands each sub-report's tag to the report it holds and goes down
// into that. A sub-report with tag 0 is left out together with whatever is nested in it. When two
// reports carry the same tag, the one visited last takes the slot.
void TReport::RegisterSubReportPipelines(ReportDef& report)
{
    // The table holds plain pointers into template_, so bands and objects must stay where they are
    // in memory once this has run.
    if (InRange(report.tag)) tagged_[static_cast<std::size_t>(report.tag)] = &report;
    for (ReportBand& band : report.bands) {
        ForEachBandObject(band, [&](ReportObject& o) {
            if (o.kind != ReportObjectKind::SubReport || o.tag == 0 || !o.report) return;
            o.report->tag = o.tag;
            RegisterSubReportPipelines(*o.report);
        });
    }
}

void TReport::FreeGrids()
{
    for (int n = 1; n <= kReportPipelines; ++n) {
        // The master number stays behind; BuildPipeline sets it anew when it makes the next grid.
        PipelineState& s = pipelines_.State(n);
        s.grid.reset();
        s.current = 0;
    }
}

void TReport::BuildPipeline(TPrgData& program, int n, int master)
{
    if (n == 0) {
        FreeGrids();
        return;
    }
    if (!InRange(n)) return;
    PipelineState& s = pipelines_.State(n);
    // The call that makes the grid decides the master. A later call for the same pipeline keeps
    // both and goes on to the columns. A master outside 1..15 counts as none.
    if (!s.grid) {
        s.grid = std::make_unique<RecordGrid>();
        s.master = InRange(master) ? master : 0;
    }
    ReportDef* report = ReportOfTag(n);
    if (!report) return;
    for (ReportBand& band : report->bands) {
        // The callback cannot end the walk, so after a failure this flag makes it skip the band's
        // remaining objects, and the test after the walk ends the loop over the bands. The user
        // sees one warning instead of one for each column.
        bool made = true;
        ForEachBandObject(band, [&](ReportObject& o) {
            if (!made) return;
            if (o.ReadsData()) {
                made = addColumn(program, n, PipelineFieldName(o.dataField), ReportDataType::String,
                                 IsDBText(o) ? &o : nullptr);
            }
            // An object TOTAL gets the column TOTAL for its visibility, then TOTALLT, TOTALTOP and
            // so on, which PrintCheck reads back under the same names. A 13-letter name still gets
            // its LT column, at 15 characters, but no TOP column, at 16.
            if (made && o.onPrint) {
                const std::string name(WithoutTrailingBlanks(o.name));
                made = addColumn(program, n, name, ReportDataType::String, nullptr);
                for (const char* suffix : kOverrideSuffixes) {
                    const std::string column = name + suffix;
                    if (made && column.size() <= kMaxOverrideName)
                        made = addColumn(program, n, column, ReportDataType::String, nullptr);
                }
            }
        });
        if (!made) return;
    }
}

bool TReport::addColumn(TPrgData& program, int n, const std::string& name, ReportDataType type,
                        ReportObject* typed)
{
    RecordGrid& grid = *pipelines_.Grid(n);
    if (name.empty()) return true;
    ReportColumn column;
    column.name = name;
    // A name that is no program field still gets a column, with an empty field record. A name the
    // grid has already is not looked up again; its type is taken below from the column that is
    // there.
    if (grid.FindColumn(name) < 0 && LookupField(program, name, column.field) < 0)
        column.field = GridFieldRecord{};
    if (typed) {
        // A DBText or DBCalc bound to a number shows it right-justified.
        const int32_t existing = grid.FindColumn(name);
        column.type = TypeOfField(existing < 0 ? column.field : grid.Column(existing).field);
        if (column.type != ReportDataType::String) typed->alignment = TextAlignment::Right;
    } else {
        column.type = type;
    }
    bool added = false;
    // AddColumn can fail by its result or by an exception. Both ways end in the same warning and
    // error code, and false tells BuildPipeline to stop.
    try {
        added = grid.AddColumn(std::move(column));
    } catch (const std::bad_alloc&) {
        added = false;
    }
    if (added) return true;
    RunWarning(kReportOutOfMemoryText);
    program.print.error = kReportColumnError;
    return false;
}

// Takes a snapshot of the fields as text. The master's record must be appended first, because the
// link is the master's current row at this moment: while the master stands at row 3, each detail
// appended gets link 3.
void TReport::AppendRecord(TPrgData& program, int n)
{
    if (!InRange(n) || !pipelines_.Grid(n)) return;
    PipelineState& s = pipelines_.State(n);
    RecordGrid& grid = *s.grid;
    const int32_t link =
        s.master > 0 ? static_cast<int32_t>(pipelines_.State(s.master).current) : kNoLink;
    const uint32_t row = grid.AppendRecord(link);
    bool stored = row != 0;
    // The row becomes current before its cells are filled, so UpdateRecordFields works on it from
    // here on, even if a cell fails below.
    if (stored) s.current = row;
    for (int32_t c = kLinkColumn + 1; stored && c < grid.ColumnCount(); ++c) {
        const GridFieldRecord& field = grid.Column(c).field;
        if (field.type == 0) continue;
        stored =
            grid.SetCell(row, c, FieldToText(program, field, ArrayElementIndex(program, field)));
    }
    if (stored) return;
    RunWarning(kReportOutOfMemoryText);
    program.print.error = kReportColumnError;
}

void TReport::UpdateRecordFields(TPrgData& program, int n, std::span<const std::string> names)
{
    if (!InRange(n) || !pipelines_.Grid(n)) return;
    const PipelineState& s = pipelines_.State(n);
    RecordGrid& grid = *s.grid;
    if (s.current == 0 || s.current >= grid.RowCount()) return;
    for (const std::string& name : names) {
        // An empty name ends the list: from "QTY", "", "PRICE" only QTY is refreshed.
        if (name.empty()) return;
        const int32_t c = grid.FindColumn(name);
        // This also catches -1, a name without a column. Link columns are passed over because
        // overwriting one would tear a detail from its master.
        if (c <= kLinkColumn || grid.Column(c).field.type == 0) continue;
        const GridFieldRecord& field = grid.Column(c).field;
        if (!grid.SetCell(s.current, c, FieldToText(program, field, field.elementNumber))) {
            RunWarning(kReportOutOfMemoryText);
            program.print.error = kReportColumnError;
            return;
        }
    }
}

// Must run before the layout, which finds an object's data by its pipeline number and column name.
// A tag outside 1..15 binds to 0, which the layout takes as no data.
void TReport::BindPipelines(ReportDef& report)
{
    const int32_t t = report.tag;
    const int32_t pipeline = InRange(t) ? t : 0;
    report.pipeline = pipeline;
    for (ReportBand& band : report.bands) {
        if (band.kind == BandKind::Detail) band.pipeline = pipeline;
        band.tag = t;
        ForEachBandObject(band, [&](ReportObject& o) {
            if (o.kind == ReportObjectKind::SubReport && o.tag != 0) {
                if (o.report) {
                    o.report->tag = o.tag;
                    BindPipelines(*o.report);
                }
                return;
            }
            if (o.ReadsData()) {
                o.pipeline = pipeline;
                o.dataField = PipelineFieldName(o.dataField);
            }
            // An object with a tag of its own keeps it, so its overrides can come from another
            // pipeline than its data.
            if (o.tag == 0) o.tag = t;
        });
    }
}

// Writes into the object itself, so an override stays in force for the following records until
// another non-empty text replaces it. LayOutReport saves and restores these fields around its
// counting pass for that reason.
void TReport::PrintCheck(ReportObject& object)
{
    const int32_t t = object.tag >= 0 && object.tag <= kReportPipelines ? object.tag : 0;
    if (!InRange(t) || object.name.empty()) return;
    const JitPipeline pipeline = pipelines_.Pipeline(t);
    const auto value = [&](const char* suffix) {
        return std::string(WithoutOuterBlanks(pipeline.FieldAsString(object.name + suffix)));
    };
    // OFF in upper or lower case hides the object; another text, such as ON, shows it again.
    if (const std::string shown = value(""); !shown.empty())
        object.visible = UpperCase1252(shown) != "OFF";

    const ReportUnits units = template_.report.units;
    const auto length = [&](const char* suffix, Microns& into) {
        const std::string text = value(suffix);
        if (!text.empty()) into = ToMicrons(TextToFloat(text), units);
    };
    length("LT", object.left);
    length("TOP", object.top);
    length("WD", object.width);
    length("HT", object.height);

    if (const std::string text = value("CL"); !text.empty() && object.HasColor())
        if (const std::optional<TColor> color = ColorFromText(text)) object.color = *color;
    if (const std::string text = value("FN"); !text.empty()) object.font.name = text;
    if (const std::string text = value("FC"); !text.empty())
        if (const std::optional<TColor> color = ColorFromText(text)) object.font.color = *color;
    if (const std::string text = value("FS"); !text.empty())
        if (const std::optional<int32_t> size = WholeText(text)) object.font.size = *size;
}

// Gives nullptr for an unbound object, a pipeline without a grid, an unknown name and the link
// columns, which hold no report data. The result points into the grid and must not be kept past
// FreeGrids.
const ReportColumn* TReport::columnOf(const ReportObject& object) const
{
    const int n = object.pipeline;
    if (!InRange(n)) return nullptr;
    const RecordGrid* grid = pipelines_.State(n).grid.get();
    const int32_t c = grid ? grid->FindColumn(PipelineFieldName(object.dataField)) : -1;
    return c <= kLinkColumn ? nullptr : &grid->Column(c);
}

ReportDataType TReport::DataTypeOf(const ReportObject& object) const
{
    const ReportColumn* column = columnOf(object);
    return column ? column->type : ReportDataType::String;
}

std::string TReport::FormatFieldText(const ReportObject& sender, ReportDataType type,
                                     const ReportValue& value)
{
    if (type == ReportDataType::String) {
        if (const auto* text = std::get_if<std::string>(&value)) return *text;
        if (const auto* whole = std::get_if<int32_t>(&value)) return std::to_string(*whole);
        if (const auto* real = std::get_if<double>(&value)) return GeneralFloatText(*real);
        return {};
    }
    // A value that holds neither a number nor a text counts as 0.
    double number = 0;
    if (const auto* whole = std::get_if<int32_t>(&value))
        number = *whole;
    else if (const auto* real = std::get_if<double>(&value))
        number = *real;
    else if (const auto* text = std::get_if<std::string>(&value))
        number = TextToFloat(*text);

    // The object's own format comes first, then the decimals and edit flags of the program field,
    // then the general form. fmtRef is read as flags only under the numeric edit format; otherwise
    // the flags are 0.
    std::string picture = sender.displayFormat;
    if (picture.empty()) {
        if (const ReportColumn* column = columnOf(sender); column && column->field.type != 0) {
            const TFldDesc& desc = column->field.desc;
            const uint32_t flags = desc.fmtKind == kNumericEditFormat ? desc.fmtRef & 0xFF : 0;
            picture = BuildNumericFormat(desc.decimals, flags);
        }
    }
    return picture.empty() ? GeneralFloatText(number) : FormatFloatPattern(number, picture);
}

}  // namespace qel
