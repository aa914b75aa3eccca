// The compiler's reader of report templates. See report_field_reader.h.
#include "app/report_field_reader.h"

#include "print/report/report_template.h"

namespace qel {
namespace {

// Turns a template's bytes into a flat list of field names: DataFields parses them into a local
// model, and CollectFields walks it depth first. Every level of the recursion appends to the same
// vector, so the order is that of the walk and a field bound twice is listed twice.
void CollectFields(const ReportDef& report, std::vector<std::string>& fields)
{
    for (const ReportBand& band : report.bands) {
        ForEachBandObject(band, [&fields](const ReportObject& o) {
            switch (o.kind) {
            case ReportObjectKind::DBText:
            case ReportObjectKind::DBBarCode:
            case ReportObjectKind::DBImage:
                fields.push_back(o.dataField);
                break;
            case ReportObjectKind::SubReport:
                if (o.tag != 0 && o.report) CollectFields(*o.report, fields);
                break;
            default:
                break;
            }
        });
    }
}

}  // namespace

std::optional<std::vector<std::string>>
ReportFieldReader::DataFields(std::span<const uint8_t> bytes)
{
    ReportTemplate model;
    TemplateRead read;
    // A failed read gives nullopt, while a template without data objects gives an empty list.
    if (!ReadReportTemplateBytes(bytes, model, read)) return std::nullopt;
    std::vector<std::string> fields;
    CollectFields(model.report, fields);
    return fields;
}

}  // namespace qel
