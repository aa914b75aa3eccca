// Reading report templates into the model. See report_template.h.
//
// The classes and properties the model honours are the tables below; a property of a known
// class that is in none of them, and an object of a class that is in none of them, are passed
// over and named. Properties the designer keeps for itself (its names, layers, the settings of
// devices this runtime does not drive) are passed over silently, and so are event handlers
// other than OnPrint: they name methods of the original data module.
#include "print/report/report_template.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>

#include "forms/stream/binary_form.h"
#include "forms/stream/form_stream.h"
#include "platform/codepage.h"

namespace qel {
namespace {

using forms::FormNode;
using forms::FormProperty;
using forms::FormValue;
using forms::ValueKind;

// ---- Values --------------------------------------------------------------------------

std::optional<int32_t> IntOf(const FormValue& v)
{
    // A number outside 32 bits is refused, not cut down, so the target keeps its default and the
    // property is reported.
    if (v.kind != ValueKind::Integer || v.integer < INT32_MIN || v.integer > INT32_MAX)
        return std::nullopt;
    return static_cast<int32_t>(v.integer);
}

// Truth values stand in a form stream as the identifiers True and False; a number or a string is
// refused.
std::optional<bool> BoolOf(const FormValue& v)
{
    if (v.isIdent("True")) return true;
    if (v.isIdent("False")) return false;
    return std::nullopt;
}

// Stream text arrives as a QString and is stored in code page 1252, like the model's other texts.
std::optional<std::string> TextOf(const FormValue& v)
{
    if (v.kind != ValueKind::String) return std::nullopt;
    return To1252(v.text);
}

// A real property may be stored as a whole number, so an integer is accepted too: 1 becomes 1.0.
std::optional<double> RealOf(const FormValue& v)
{
    if (v.kind == ValueKind::Float) return v.real;
    if (v.kind == ValueKind::Integer) return static_cast<double>(v.integer);
    return std::nullopt;
}

std::optional<TColor> ColorOf(const FormValue& v)
{
    // The cast through uint32_t keeps the low 32 bits, so -1 and 4294967295 give the same colour.
    // IntOf would refuse the second.
    if (v.kind == ValueKind::Integer) return static_cast<TColor>(static_cast<uint32_t>(v.integer));
    if (v.kind == ValueKind::Ident) return ColorFromName(To1252(v.text));
    return std::nullopt;
}

// One row of a lookup table: an identifier as the stream spells it and the model's value for it.
// Several rows may give the same value.
template <class E>
struct Word {
    const char* ident;
    E value;
};

// The array's size is deduced, so a table grows by adding a row. An identifier in no row gives
// nullopt, which makes the caller refuse the property.
template <class E, std::size_t N>
std::optional<E> EnumOf(const FormValue& v, const Word<E> (&words)[N])
{
    for (const Word<E>& w : words)
        if (v.isIdent(w.ident)) return w.value;
    return std::nullopt;
}

// Joins a converter to a field: a refused value leaves the target as it was, normally at the
// model's default, and the false returned here makes `apply` name the property.
template <class T>
bool Put(T& target, std::optional<T> value)
{
    if (!value) return false;
    target = std::move(*value);
    return true;
}

// Both spellings of an alignment lead to one value, since the Alignment and TextAlignment
// properties share this table.
constexpr Word<TextAlignment> kAlignments[] = {
    {"taLeftJustify", TextAlignment::Left},      {"taLeftJustified", TextAlignment::Left},
    {"taCenter", TextAlignment::Center},         {"taCentered", TextAlignment::Center},
    {"taRightJustify", TextAlignment::Right},    {"taRightJustified", TextAlignment::Right},
    {"taFullJustified", TextAlignment::Justify},
};
constexpr Word<CalcKind> kCalcKinds[] = {
    {"dcSum", CalcKind::Sum},         {"dcCount", CalcKind::Count}, {"dcMin", CalcKind::Min},
    {"dcMinimum", CalcKind::Min},     {"dcMax", CalcKind::Max},     {"dcMaximum", CalcKind::Max},
    {"dcAverage", CalcKind::Average},
};
// The page set variants fold into the plain page number and its "of" form, because the model keeps
// no separate count for a set.
constexpr Word<SystemVariableKind> kVariables[] = {
    {"vtPageNo", SystemVariableKind::PageNumber},
    {"vtPageSet", SystemVariableKind::PageNumber},
    {"vtPageNoDesc", SystemVariableKind::PageNumberOf},
    {"vtPageSetDesc", SystemVariableKind::PageNumberOf},
    {"vtPageCount", SystemVariableKind::PageCount},
    {"vtDate", SystemVariableKind::Date},
    {"vtTime", SystemVariableKind::Time},
    {"vtDateTime", SystemVariableKind::DateTime},
    {"vtPrintDateTime", SystemVariableKind::PrintDateTime},
};
// Squares and circles become rectangles and ellipses; the object's own width and height are all
// that is left to make the sides equal.
constexpr Word<ShapeKind> kShapes[] = {
    {"stRectangle", ShapeKind::Rectangle}, {"stSquare", ShapeKind::Rectangle},
    {"stRoundRect", ShapeKind::RoundRect}, {"stRoundSquare", ShapeKind::RoundRect},
    {"stEllipse", ShapeKind::Ellipse},     {"stCircle", ShapeKind::Ellipse},
};
constexpr Word<LinePosition> kLinePositions[] = {
    {"lpTop", LinePosition::Top},
    {"lpBottom", LinePosition::Bottom},
    {"lpLeft", LinePosition::Left},
    {"lpRight", LinePosition::Right},
};
constexpr Word<SubReportStyle> kSubReportStyles[] = {
    {"pbChild", SubReportStyle::Child},
    {"pbSection", SubReportStyle::Section},
    {"pbFixed", SubReportStyle::Fixed},
};
// Units are only recorded here. They do not scale the lengths of the template, which come from the
// "mm" properties in thousandths of a millimetre.
constexpr Word<ReportUnits> kUnits[] = {
    {"utInches", ReportUnits::Inches},
    {"utMillimeters", ReportUnits::Millimeters},
    {"utMMThousandths", ReportUnits::Microns},
    {"utScreenPixels", ReportUnits::ScreenPixels},
    {"utPrinterPixels", ReportUnits::PrinterPixels},
};

// The stream gives the whole set of styles, not a change to it, so the flags are cleared before
// the named ones are set. An unknown name ends the reading with false; the styles named before it
// stay set.
bool SetFontStyle(ReportFont& font, const FormValue& v)
{
    if (v.kind != ValueKind::Set) return false;
    // Rebuilding from three values puts every other field of the font back to its default. A new
    // ReportFont field that is no style must be carried over here, or reading Font.Style would
    // lose it.
    font = ReportFont{font.name, font.size, font.color};
    for (const QString& name : v.names) {
        if (name.compare(QLatin1String("fsBold"), Qt::CaseInsensitive) == 0)
            font.bold = true;
        else if (name.compare(QLatin1String("fsItalic"), Qt::CaseInsensitive) == 0)
            font.italic = true;
        else if (name.compare(QLatin1String("fsUnderline"), Qt::CaseInsensitive) == 0)
            font.underline = true;
        else if (name.compare(QLatin1String("fsStrikeOut"), Qt::CaseInsensitive) == 0)
            font.strikeOut = true;
        else
            return false;
    }
    return true;
}

bool SetLines(std::vector<std::string>& lines, const FormValue& v)
{
    if (v.kind != ValueKind::List) return false;
    // The lines are gathered aside, so one entry that is no text leaves the memo's former lines
    // whole.
    std::vector<std::string> out;
    for (const FormValue& line : v.list) {
        std::optional<std::string> text = TextOf(line);
        if (!text) return false;
        out.push_back(std::move(*text));
    }
    lines = std::move(out);
    return true;
}

// The bytes are kept as stored, without a look at the picture's format.
bool SetPicture(std::vector<uint8_t>& picture, const FormValue& v)
{
    if (v.kind != ValueKind::Binary) return false;
    picture.assign(v.bytes.begin(), v.bytes.end());
    return true;
}

// ---- Property tables -------------------------------------------------------------------

template <class T>
struct Setter {
    // Matched without regard to case. A name with a dot, such as "Font.Name", is one flat property
    // name of the stream, not a path to follow.
    const char* name;
    // A plain function pointer, so the table entries must be lambdas without captures. False means
    // the value has a kind or content the field cannot take.
    bool (*set)(T&, const FormValue&);
};

// One table serves every kind of object, as one struct does, so a property is stored even where
// the kind has no use for it. Caption, Data and RichText all fill `text`; if an object had two of
// them, the later one in the stream would win.
const Setter<ReportObject> kObjectProperties[] = {
    {"mmLeft", [](ReportObject& o, const FormValue& v) { return Put(o.left, IntOf(v)); }},
    {"mmTop", [](ReportObject& o, const FormValue& v) { return Put(o.top, IntOf(v)); }},
    {"mmWidth", [](ReportObject& o, const FormValue& v) { return Put(o.width, IntOf(v)); }},
    {"mmHeight", [](ReportObject& o, const FormValue& v) { return Put(o.height, IntOf(v)); }},
    {"Font.Name", [](ReportObject& o, const FormValue& v) { return Put(o.font.name, TextOf(v)); }},
    {"Font.Size", [](ReportObject& o, const FormValue& v) { return Put(o.font.size, IntOf(v)); }},
    {"Font.Color",
     [](ReportObject& o, const FormValue& v) { return Put(o.font.color, ColorOf(v)); }},
    {"Font.Style", [](ReportObject& o, const FormValue& v) { return SetFontStyle(o.font, v); }},
    {"Color", [](ReportObject& o, const FormValue& v) { return Put(o.color, ColorOf(v)); }},
    {"Alignment",
     [](ReportObject& o, const FormValue& v) { return Put(o.alignment, EnumOf(v, kAlignments)); }},
    {"TextAlignment",
     [](ReportObject& o, const FormValue& v) { return Put(o.alignment, EnumOf(v, kAlignments)); }},
    {"AutoSize", [](ReportObject& o, const FormValue& v) { return Put(o.autoSize, BoolOf(v)); }},
    {"WordWrap", [](ReportObject& o, const FormValue& v) { return Put(o.wordWrap, BoolOf(v)); }},
    {"Visible", [](ReportObject& o, const FormValue& v) { return Put(o.visible, BoolOf(v)); }},
    {"Transparent",
     [](ReportObject& o, const FormValue& v) { return Put(o.transparent, BoolOf(v)); }},
    {"Stretch", [](ReportObject& o, const FormValue& v) { return Put(o.stretch, BoolOf(v)); }},
    {"Tag", [](ReportObject& o, const FormValue& v) { return Put(o.tag, IntOf(v)); }},
    {"DataField", [](ReportObject& o, const FormValue& v) { return Put(o.dataField, TextOf(v)); }},
    {"DisplayFormat",
     [](ReportObject& o, const FormValue& v) { return Put(o.displayFormat, TextOf(v)); }},
    {"OnPrint",
     [](ReportObject& o, const FormValue& v) {
         // Only the presence of a handler is kept, not the method's name. "nil" is a valid value
         // meaning no handler, so it clears the flag without being reported.
         o.onPrint = v.kind == ValueKind::Ident && !v.isIdent("nil");
         return v.kind == ValueKind::Ident;
     }},
    {"Caption", [](ReportObject& o, const FormValue& v) { return Put(o.text, TextOf(v)); }},
    {"Data", [](ReportObject& o, const FormValue& v) { return Put(o.text, TextOf(v)); }},
    {"RichText", [](ReportObject& o, const FormValue& v) { return Put(o.text, TextOf(v)); }},
    {"Lines.Strings", [](ReportObject& o, const FormValue& v) { return SetLines(o.lines, v); }},
    {"DBCalcType",
     [](ReportObject& o, const FormValue& v) { return Put(o.calc, EnumOf(v, kCalcKinds)); }},
    {"ResetGroup",
     [](ReportObject& o, const FormValue& v) {
         if (v.kind != ValueKind::Ident) return false;
         // The group is kept by name and not looked up here: it may not have been read yet, as
         // objects are read while their report is still being built.
         o.resetGroup = To1252(v.text);
         return true;
     }},
    {"VarType",
     [](ReportObject& o, const FormValue& v) { return Put(o.variable, EnumOf(v, kVariables)); }},
    {"Shape", [](ReportObject& o, const FormValue& v) { return Put(o.shape, EnumOf(v, kShapes)); }},
    {"Brush.Color",
     [](ReportObject& o, const FormValue& v) { return Put(o.brushColor, ColorOf(v)); }},
    {"Pen.Color", [](ReportObject& o, const FormValue& v) { return Put(o.penColor, ColorOf(v)); }},
    {"Pen.Width", [](ReportObject& o, const FormValue& v) { return Put(o.penWidth, IntOf(v)); }},
    {"Position", [](ReportObject& o,
                    const FormValue& v) { return Put(o.linePosition, EnumOf(v, kLinePositions)); }},
    {"Weight", [](ReportObject& o, const FormValue& v) { return Put(o.weight, RealOf(v)); }},
    {"Picture.Data", [](ReportObject& o, const FormValue& v) { return SetPicture(o.picture, v); }},
    {"MaintainAspectRatio",
     [](ReportObject& o, const FormValue& v) { return Put(o.maintainAspectRatio, BoolOf(v)); }},
    {"Center", [](ReportObject& o, const FormValue& v) { return Put(o.center, BoolOf(v)); }},
    {"BarCodeType",
     [](ReportObject& o, const FormValue& v) {
         if (v.kind != ValueKind::Ident) return false;
         // An unknown bar code type is recorded as Other and still accepted, so it does not show
         // up among the properties passed over.
         o.barCode = v.isIdent("bcCode128") ? BarCodeKind::Code128 : BarCodeKind::Other;
         return true;
     }},
    {"PrintBehavior",
     [](ReportObject& o, const FormValue& v) {
         return Put(o.subReportStyle, EnumOf(v, kSubReportStyles));
     }},
};

// A band's kind is not read from a property: it comes from the band's class, and the group from
// the group object that holds it.
const Setter<ReportBand> kBandProperties[] = {
    {"mmHeight", [](ReportBand& b, const FormValue& v) { return Put(b.height, IntOf(v)); }},
    {"PrintHeight",
     [](ReportBand& b, const FormValue& v) {
         // The assignment is also the result: it sets the flag and returns true. Any other value
         // clears the flag, and only phStatic is then accepted without a report.
         if (v.isIdent("phDynamic")) return b.dynamicHeight = true;
         b.dynamicHeight = false;
         return v.isIdent("phStatic");
     }},
    {"Visible", [](ReportBand& b, const FormValue& v) { return Put(b.visible, BoolOf(v)); }},
    {"Tag", [](ReportBand& b, const FormValue& v) { return Put(b.tag, IntOf(v)); }},
};

const Setter<ReportGroup> kGroupProperties[] = {
    {"BreakName", [](ReportGroup& g, const FormValue& v) { return Put(g.breakName, TextOf(v)); }},
    {"NewPage", [](ReportGroup& g, const FormValue& v) { return Put(g.newPage, BoolOf(v)); }},
    {"KeepTogether",
     [](ReportGroup& g, const FormValue& v) { return Put(g.keepTogether, BoolOf(v)); }},
};

// The PrinterSetup names listed here are honoured; the rest of that prefix falls through to the
// designer's list and is passed over silently.
const Setter<ReportDef> kReportProperties[] = {
    {"Tag", [](ReportDef& r, const FormValue& v) { return Put(r.tag, IntOf(v)); }},
    {"Units", [](ReportDef& r, const FormValue& v) { return Put(r.units, EnumOf(v, kUnits)); }},
    {"PrinterSetup.PaperName",
     [](ReportDef& r, const FormValue& v) { return Put(r.page.paperName, TextOf(v)); }},
    {"PrinterSetup.PrinterName",
     [](ReportDef& r, const FormValue& v) { return Put(r.page.printerName, TextOf(v)); }},
    {"PrinterSetup.DocumentName",
     [](ReportDef& r, const FormValue& v) { return Put(r.page.documentName, TextOf(v)); }},
    {"PrinterSetup.Orientation",
     [](ReportDef& r, const FormValue& v) {
         // Assigns and returns true in one step. Any other value means portrait, and one that is
         // not poPortrait is reported as well.
         if (v.isIdent("poLandscape")) return r.page.landscape = true;
         r.page.landscape = false;
         return v.isIdent("poPortrait");
     }},
    {"PrinterSetup.mmPaperWidth",
     [](ReportDef& r, const FormValue& v) { return Put(r.page.paperWidth, IntOf(v)); }},
    {"PrinterSetup.mmPaperHeight",
     [](ReportDef& r, const FormValue& v) { return Put(r.page.paperHeight, IntOf(v)); }},
    {"PrinterSetup.mmMarginLeft",
     [](ReportDef& r, const FormValue& v) { return Put(r.page.marginLeft, IntOf(v)); }},
    {"PrinterSetup.mmMarginTop",
     [](ReportDef& r, const FormValue& v) { return Put(r.page.marginTop, IntOf(v)); }},
    {"PrinterSetup.mmMarginRight",
     [](ReportDef& r, const FormValue& v) { return Put(r.page.marginRight, IntOf(v)); }},
    {"PrinterSetup.mmMarginBottom",
     [](ReportDef& r, const FormValue& v) { return Put(r.page.marginBottom, IntOf(v)); }},
};

// What the designer keeps for itself: passed over without a word.
constexpr const char* kDesignerProperties[] = {
    "UserName",
    "Version",
    "DeviceType",
    "DataPipeline",
    "DataPipelineName",
    "ParentDataPipeline",
    "BandType",
    "GroupNo",
    "LayerName",
    "Region",
    "Font.Charset",
    "Font.Height",
    "Font.Pitch",
    "mmBottomOffset",
    "mmOverFlowOffset",
    "mmStopPosition",
    "mmMinHeight",
    "mmLeading",
    "mmPrintPosition",
    "PrintPosition",
    "BreakType",
    "Left",
    "Top",
    "Width",
    "Height",
    "Caption",
    "AllowPrintToArchive",
    "AllowPrintToFile",
    "ArchiveFileName",
    "ModalCancelDialog",
    "ModalPreview",
    "SaveAsTemplate",
    "ShowAutoSearchDialog",
    "ShowCancelDialog",
    "ShowPrintDialog",
    "CachePages",
    "Language",
    "PassSetting",
    "SavePrinterSetup",
    "NoDataBehaviors",
    "OutlineSettings",
    "ParentPrinterSetup",
    "TraverseAllData",
    "ExpandAll",
    "ShiftRelativeTo",
    "ShiftWithParent",
    "StretchWithParent",
    "ParentWidth",
    "ParentHeight",
    "ReprintOnSubsequentPage",
    "ResetPageNo",
    "NewColumn",
    "NewFile",
    "Anchors",
    "CharWrap",
    "mmColumnWidth",
    "Columns",
    "Brush.Style",
    "Pen.Style",
    "Pen.Mode",
    "AutoStop",
};
// The closing dot limits each prefix to the sub-properties of one nested setting: "Border.Color"
// matches, a property named "BorderStyle" would not.
constexpr const char* kDesignerPrefixes[] = {
    "PrinterSetup.", "TextSearchSettings.", "OutlineSettings.",   "PreviewFormSettings.",
    "Template.",     "EmailSettings.",      "PDFSettings.",       "XLSSettings.",
    "RTFSettings.",  "TextFileSettings.",   "ThumbnailSettings.", "Border.",
    "Icon.",
};

// Asked only about a property that the table of its class does not hold. A name may therefore
// stand in both: an object's Caption is read as its text, while a report's Caption is passed over
// silently.
bool Designer(const QString& name)
{
    for (const char* known : kDesignerProperties)
        if (name.compare(QLatin1String(known), Qt::CaseInsensitive) == 0) return true;
    for (const char* prefix : kDesignerPrefixes)
        if (name.startsWith(QLatin1String(prefix), Qt::CaseInsensitive)) return true;
    // Event handlers (OnPrint aside) name methods of the data module the template was designed
    // on: OnGetText, BeforePrint, AfterGenerate ...
    for (const char* prefix : {"On", "Before", "After"}) {
        const qsizetype n = qsizetype(std::strlen(prefix));
        // The upper-case letter after the prefix tells a handler from an ordinary word:
        // "OnGetText" matches, "Online" does not. The size test comes first, so name[n] exists
        // even for a property called just "On".
        if (name.size() > n && name.startsWith(QLatin1String(prefix)) && name[n].isUpper())
            return true;
    }
    return false;
}

// ---- Classes ---------------------------------------------------------------------------

constexpr Word<ReportObjectKind> kObjectClasses[] = {
    {"TppLabel", ReportObjectKind::Label},
    {"TppDBText", ReportObjectKind::DBText},
    {"TppDBCalc", ReportObjectKind::DBCalc},
    {"TppMemo", ReportObjectKind::Memo},
    {"TppDBMemo", ReportObjectKind::DBMemo},
    {"TppRichText", ReportObjectKind::RichText},
    {"TppDBRichText", ReportObjectKind::DBRichText},
    {"TppShape", ReportObjectKind::Shape},
    {"TppLine", ReportObjectKind::Line},
    {"TppImage", ReportObjectKind::Image},
    {"TppDBImage", ReportObjectKind::DBImage},
    {"TppSystemVariable", ReportObjectKind::SystemVariable},
    {"TppVariable", ReportObjectKind::Variable},
    {"TppRegion", ReportObjectKind::Region},
    {"TppSubReport", ReportObjectKind::SubReport},
    {"TppBarCode", ReportObjectKind::BarCode},
    {"TppDBBarCode", ReportObjectKind::DBBarCode},
};
// Group headers and footers are bands like the others here; `group` is what ties them to their
// group.
constexpr Word<BandKind> kBandClasses[] = {
    {"TppTitleBand", BandKind::Title},
    {"TppHeaderBand", BandKind::Header},
    {"TppDetailBand", BandKind::Detail},
    {"TppFooterBand", BandKind::Footer},
    {"TppSummaryBand", BandKind::Summary},
    {"TppGroupHeaderBand", BandKind::GroupHeader},
    {"TppGroupFooterBand", BandKind::GroupFooter},
};
// Either class may stand inside a sub-report, but the root of a template must be a TppReport.
constexpr const char* kReportClasses[] = {"TppReport", "TppChildReport"};
constexpr const char* kGroupClass = "TppGroup";
// The designer's event code lives in a code module of its own script language.
constexpr const char* kScriptClass = "TraCodeModule";

bool IsClass(const QString& className, const char* name)
{
    return className.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

// Works like EnumOf, but on a class name instead of a property value. An empty result means the
// reader does not know the class.
template <class E, std::size_t N>
std::optional<E> ClassOf(const QString& className, const Word<E> (&classes)[N])
{
    for (const Word<E>& c : classes)
        if (IsClass(className, c.ident)) return c.value;
    return std::nullopt;
}

bool IsReportClass(const QString& className)
{
    return std::any_of(std::begin(kReportClasses), std::end(kReportClasses),
                       [&](const char* name) { return IsClass(className, name); });
}

// Walks the object tree once, from the root down, and fills the model on the way. It never stops
// at something unknown: what it cannot place goes into `read_`, and reading goes on with the next
// sibling. Both references must outlive the reader.
class Reader {
public:
    Reader(ReportTemplate& out, TemplateRead& read) : out_(out), read_(read) { }

    // Serves the main report and, through `subReport`, each report inside it. The bands of a group
    // land in the same band list as the report's direct bands, in the order the stream holds them.
    void report(const FormNode& node, ReportDef& def)
    {
        def.className = To1252(node.className);
        def.name = To1252(node.name);
        apply(node, def, kReportProperties);
        for (const FormNode& child : node.children) {
            // A group band standing directly under the report is kept in the list too, but its
            // `group` stays -1 and no group refers to it.
            if (const std::optional<BandKind> kind = ClassOf(child.className, kBandClasses)) {
                band(child, *kind, def);
            } else if (IsClass(child.className, kGroupClass)) {
                group(child, def);
            } else {
                other(node, child);
            }
        }
    }

private:
    // Each property ends in one of three ways: its setter takes it, it is known as the designer's
    // own and dropped silently, or it is named in the report. A failed setter does not fall back
    // to the designer's list, so a bad value of an honoured property is always named.
    template <class T, std::size_t N>
    void apply(const FormNode& node, T& target, const Setter<T> (&table)[N])
    {
        for (const FormProperty& p : node.properties) {
            const Setter<T>* setter = nullptr;
            for (const Setter<T>& s : table)
                if (p.name.compare(QLatin1String(s.name), Qt::CaseInsensitive) == 0) setter = &s;
            if (setter ? setter->set(target, p.value) : Designer(p.name)) continue;
            // The two messages keep a property that is unknown apart from one that is known but
            // holds an unusable value.
            passOver(node.name,
                     setter ? QStringLiteral("property %1 has a value it cannot take").arg(p.name)
                            : QStringLiteral("property %1").arg(p.name));
        }
    }

    // Returns an index, not a reference, because the band list may move its elements when a later
    // band is added.
    int32_t band(const FormNode& node, BandKind kind, ReportDef& def)
    {
        ReportBand b;
        b.kind = kind;
        b.name = To1252(node.name);
        apply(node, b, kBandProperties);
        // The objects are read before the band joins the list, so the list never holds a half-read
        // band.
        objects(node, b.objects);
        def.bands.push_back(std::move(b));
        return static_cast<int32_t>(def.bands.size() - 1);
    }

    void group(const FormNode& node, ReportDef& def)
    {
        ReportGroup g;
        g.name = To1252(node.name);
        apply(node, g, kGroupProperties);
        // The position this group will take when it is added below. It stays right meanwhile,
        // because reading the group's bands adds no group to this report; those of a sub-report go
        // to its own list.
        const int32_t index = static_cast<int32_t>(def.groups.size());
        for (const FormNode& child : node.children) {
            const std::optional<BandKind> kind = ClassOf(child.className, kBandClasses);
            // The slot is the index field that a child of this class fills, or null when the child
            // is neither a group header nor a group footer.
            int32_t* slot = kind == BandKind::GroupHeader   ? &g.header
                            : kind == BandKind::GroupFooter ? &g.footer
                                                            : nullptr;
            // A slot already at 0 or above is taken, so a second header or footer is passed over
            // and the first one stays.
            if (!slot || *slot >= 0) {
                other(node, child);
                continue;
            }
            *slot = band(child, *kind, def);
            // Links the band back to its group. With `header` and `footer`, the two sides now
            // point at each other by index.
            def.bands[static_cast<std::size_t>(*slot)].group = index;
        }
        def.groups.push_back(std::move(g));
    }

    // Serves bands and regions alike, and calls itself for a region inside a region. The objects
    // keep their stream order.
    void objects(const FormNode& parent, std::vector<ReportObject>& into)
    {
        for (const FormNode& child : parent.children) {
            const std::optional<ReportObjectKind> kind = ClassOf(child.className, kObjectClasses);
            if (!kind) {
                // An object of an unknown class is dropped with everything inside it, under a
                // single message; its children are not looked at.
                other(parent, child);
                continue;
            }
            ReportObject o;
            o.kind = *kind;
            o.className = To1252(child.className);
            o.name = To1252(child.name);
            apply(child, o, kObjectProperties);
            // What may lie inside an object depends on its kind: a sub-report holds a report, a
            // region holds objects, and the rest hold nothing the model keeps, so their children
            // are only named.
            if (o.kind == ReportObjectKind::SubReport)
                subReport(child, o);
            else if (o.kind == ReportObjectKind::Region)
                objects(child, o.children);
            else
                for (const FormNode& inner : child.children) other(child, inner);
            into.push_back(std::move(o));
        }
    }

    void subReport(const FormNode& node, ReportObject& o)
    {
        for (const FormNode& child : node.children) {
            // The first report found becomes the sub-report's own; a further one, or a child of
            // any other class, is passed over.
            if (!IsReportClass(child.className) || o.report) {
                other(node, child);
                continue;
            }
            // A shared pointer, so copies of this object refer to the same report: a change made
            // through one copy shows in all of them.
            o.report = std::make_shared<ReportDef>();
            report(child, *o.report);
        }
    }

    void other(const FormNode& parent, const FormNode& child)
    {
        // Script modules may occur in several places, but one message is enough for the template.
        // `out_` is the whole template, so a module inside a sub-report sets the same flag.
        if (IsClass(child.className, kScriptClass)) {
            if (!out_.hasScript)
                passOver(child.name, QStringLiteral("event code of the report designer, which "
                                                    "this runtime does not run"));
            out_.hasScript = true;
            return;
        }
        // Gives the parent's name, then the class and name of the child: an object Gauge1 of class
        // TppGauge in ppDetailBand1 reads "ppDetailBand1: TppGauge Gauge1".
        passOver(parent.name, QStringLiteral("%1 %2").arg(child.className, child.name));
    }

    void passOver(const QString& where, const QString& what)
    {
        // Entries are added to what the list already holds, so a caller that wants the notes of
        // one template starts with a fresh TemplateRead.
        read_.passedOver +=
            (where.isEmpty() ? QStringLiteral("(unnamed)") : where) + QStringLiteral(": ") + what;
    }

    ReportTemplate& out_;
    TemplateRead& read_;
};

}  // namespace

// A new kind that reads a pipeline field must be added here; until then it falls to the default
// and counts as holding no data.
bool ReportObject::ReadsData() const
{
    switch (kind) {
    case ReportObjectKind::DBText:
    case ReportObjectKind::DBCalc:
    case ReportObjectKind::DBMemo:
    case ReportObjectKind::DBRichText:
    case ReportObjectKind::DBImage:
    case ReportObjectKind::DBBarCode:
        return true;
    default:
        return false;
    }
}

// This list works the other way round: it names the kinds without a colour, so a new kind has one
// unless it is added here.
bool ReportObject::HasColor() const
{
    switch (kind) {
    case ReportObjectKind::Shape:
    case ReportObjectKind::Line:
    case ReportObjectKind::Image:
    case ReportObjectKind::DBImage:
    case ReportObjectKind::Region:
    case ReportObjectKind::SubReport:
        return false;
    default:
        return true;
    }
}

// The pointer leads into the band list and holds only until bands are added or removed. Of several
// bands of one kind, the first in stream order is found.
const ReportBand* ReportDef::Band(BandKind kind) const
{
    for (const ReportBand& band : bands)
        if (band.kind == kind) return &band;
    return nullptr;
}

bool ReadReportTemplate(const forms::FormNode& root, ReportTemplate& out, TemplateRead& read)
{
    // A child report is refused as a root, although `IsReportClass` accepts it inside a
    // sub-report.
    if (!IsClass(root.className, "TppReport")) {
        read.error =
            QStringLiteral("the stream holds a %1, not a report")
                .arg(root.className.isEmpty() ? QStringLiteral("nameless object") : root.className);
        return false;
    }
    // The model is built aside and moved out at the end, so `out` never holds a partly read
    // template.
    ReportTemplate model;
    Reader(model, read).report(root, model.report);
    // Replaces all of `out`, so nothing of a template read into it earlier remains.
    out = std::move(model);
    return true;
}

bool ReadReportTemplateBytes(std::span<const uint8_t> bytes, ReportTemplate& out,
                             TemplateRead& read)
{
    // A memo of the file-manager table may end in padding after the stream; a binary stream
    // ends in zero bytes of its own and reads no further than its object anyway.
    if (!forms::IsBinaryForm(bytes))
        while (!bytes.empty() && bytes.back() == 0) bytes = bytes.first(bytes.size() - 1);
    forms::FormNode root;
    // When the stream cannot be parsed, the stream reader's own reason stands in `read.error` and
    // `out` is left as it was.
    if (!forms::ReadFormStream(bytes, root, read.error)) return false;
    return ReadReportTemplate(root, out, read);
}

}  // namespace qel
