// The report template model: what a report template (".RTM", a deciphered ".RCY", or a memo
// of the file-manager table) describes, read from its component stream into plain data that a
// layout walks and the report data module binds to its pipelines.
//
// A template is a component stream of the same kind as a form file (forms/stream/): a report
// object holding its printer setup, its bands and its groups; each band holding printable
// objects; a sub-report object holding a report of its own, with its own bands, and a region
// holding objects of its own. The reader registers only the classes listed in
// template_reader.cpp and reads only the properties it names there; everything else is passed
// over and named in what the read reports, so a template from a newer designer still loads.
//
// Lengths are thousandths of a millimetre, as the streams store them ("mmLeft"). Texts are
// code page 1252, like every program text.
//
// Invariants:
//  - Nothing here includes a widget header: templates are read and bound without a screen.
//  - A model that ReadReportTemplate hands back is a tree bounded by its stream (the stream
//    reader's limits); every group's band indexes lie inside its report's band list.
//  - The model keeps what the template says; binding (tags, upper-cased data fields) and the
//    run-time overrides change a model only through the report data module.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/values/color_names.h"
#include "forms/stream/form_tree.h"

namespace qel {

// Thousandths of a millimetre.
using Microns = int32_t;

enum class ReportObjectKind : uint8_t {
    Label,
    DBText,
    DBCalc,
    Memo,
    DBMemo,
    RichText,
    DBRichText,
    Shape,
    Line,
    Image,
    DBImage,
    SystemVariable,
    Variable,
    Region,
    SubReport,
    BarCode,
    DBBarCode,
};

enum class BandKind : uint8_t { Title, Header, Detail, Footer, Summary, GroupHeader, GroupFooter };

enum class TextAlignment : uint8_t { Left, Center, Right, Justify };

// What a DBCalc computes over the records of its group or of the whole report.
enum class CalcKind : uint8_t { Sum, Count, Min, Max, Average };

enum class SystemVariableKind : uint8_t {
    PageNumber,    // "1"
    PageNumberOf,  // "Page 1 of 3"
    PageCount,
    Date,
    Time,
    DateTime,
    PrintDateTime,
};

enum class ShapeKind : uint8_t { Rectangle, RoundRect, Ellipse };

enum class LinePosition : uint8_t { Top, Bottom, Left, Right };

enum class BarCodeKind : uint8_t { Code128, Other };

// How a sub-report prints: in its parent's band (child), as a section of its own, or in a
// fixed box.
enum class SubReportStyle : uint8_t { Child, Section, Fixed };

// Units the report's own numbers are given in (the overrides of PrintCheck use them).
enum class ReportUnits : uint8_t { Inches, Millimeters, Microns, ScreenPixels, PrinterPixels };

struct ReportFont {
    std::string name = "Arial";
    int32_t size = 10;
    TColor color = clBlack;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
};

struct ReportDef;

// One printable object of a band. One shape serves every kind: what a kind does not use stays
// at its default.
struct ReportObject {
    ReportObjectKind kind = ReportObjectKind::Label;
    std::string className;  // as the template names it
    std::string name;
    Microns left = 0, top = 0, width = 0, height = 0;
    ReportFont font;
    TColor color = clWhite;
    TextAlignment alignment = TextAlignment::Left;
    bool autoSize = false;
    bool wordWrap = false;
    bool visible = true;
    bool transparent = false;
    bool stretch = false;  // memos, regions and sub-reports grow with what they hold
    int32_t tag = 0;
    std::string dataField;           // DB objects: the pipeline field, as the template gives it
    std::string displayFormat;       // the picture or pattern the text is shown with
    bool onPrint = false;            // an OnPrint handler is named: PrintCheck applies
    std::string text;                // a label's caption, a barcode's data, a rich text's source
    std::vector<std::string> lines;  // a memo's lines
    CalcKind calc = CalcKind::Sum;
    std::string resetGroup;  // a DBCalc's group, by name; empty: the whole report
    SystemVariableKind variable = SystemVariableKind::PageNumber;
    ShapeKind shape = ShapeKind::Rectangle;
    TColor brushColor = clWhite;
    TColor penColor = clBlack;
    int32_t penWidth = 1;
    LinePosition linePosition = LinePosition::Top;
    double weight = 0.75;          // a line's thickness in points
    std::vector<uint8_t> picture;  // an image's stored picture
    bool maintainAspectRatio = true;
    bool center = false;
    BarCodeKind barCode = BarCodeKind::Code128;
    SubReportStyle subReportStyle = SubReportStyle::Child;
    // What the report data module bound: the pipeline a data object reads, 0 for none.
    int32_t pipeline = 0;
    std::vector<ReportObject> children;  // a region's objects
    std::shared_ptr<ReportDef> report;   // a sub-report's own report

    // A data object: it reads a pipeline field (DBText, DBCalc, DBMemo, DBRichText, DBImage,
    // DBBarCode).
    bool ReadsData() const;
    // Has a published Color of its own (PrintCheck's CL column sets it).
    bool HasColor() const;
};

struct ReportBand {
    BandKind kind = BandKind::Detail;
    std::string name;
    Microns height = 0;
    bool dynamicHeight = false;  // grows with stretching objects
    bool visible = true;
    int32_t tag = 0;
    int32_t group = -1;    // a group band's group in its report
    int32_t pipeline = 0;  // a detail band's, once bound
    std::vector<ReportObject> objects;
};

struct ReportGroup {
    std::string name;
    std::string breakName;  // the pipeline field whose change starts a new group
    bool newPage = false;
    bool keepTogether = false;
    int32_t header = -1;  // indexes into the report's bands; -1 when there is none
    int32_t footer = -1;
};

struct PageSetup {
    std::string paperName = "Letter";
    Microns paperWidth = 215900;
    Microns paperHeight = 279400;
    bool landscape = false;
    Microns marginLeft = 6350, marginTop = 6350, marginRight = 6350, marginBottom = 6350;
    std::string printerName = "Default";
    std::string documentName = "Report";
};

// The main report or a sub-report's own report.
struct ReportDef {
    std::string className;
    std::string name;
    int32_t tag = 0;
    ReportUnits units = ReportUnits::Inches;
    int32_t pipeline = 0;  // the pipeline it traverses, once bound
    PageSetup page;
    std::vector<ReportBand> bands;  // in stream order, group bands included
    std::vector<ReportGroup> groups;

    // The first band of a kind; nullptr when there is none.
    const ReportBand* Band(BandKind kind) const;
};

struct ReportTemplate {
    ReportDef report;
    // The template carries event code of the report designer's own script language, which
    // does not run here.
    bool hasScript = false;
};

// What a read reports: each class and property passed over, named by where it stood
// ("ppDBText1: property Bogus"), or why the stream is no template.
struct TemplateRead {
    QStringList passedOver;
    QString error;
};

// The tree of a template's stream into the model. False, with `read.error`, when the tree is
// no report (its root is not a report class); otherwise `read.passedOver` names each class
// and property that was passed over.
bool ReadReportTemplate(const forms::FormNode& root, ReportTemplate& out, TemplateRead& read);
// The bytes of a template stream (binary or text form) into the model.
bool ReadReportTemplateBytes(std::span<const uint8_t> bytes, ReportTemplate& out,
                             TemplateRead& read);

namespace report_detail {
template <class Objects, class Each>
void ForEachObject(Objects& objects, Each& each)
{
    for (auto& object : objects) {
        each(object);
        ForEachObject(object.children, each);
    }
}
}  // namespace report_detail

// Calls `each` for every object of the band, region contents included, in stream order, and
// for no object of a sub-report's own report.
template <class Band, class Each>
void ForEachBandObject(Band& band, Each&& each)
{
    report_detail::ForEachObject(band.objects, each);
}

}  // namespace qel
