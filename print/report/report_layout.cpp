// The banded layout. See report_layout.h.
#include "print/report/report_layout.h"

#include <QByteArray>
#include <algorithm>
#include <limits>
#include <map>
#include <set>

#include "print/report/display_format.h"
#include "print/report/report_barcode.h"
#include "print/report/report_text.h"
#include "print/report/report_walk.h"

namespace qel {
namespace {

// Lengths a template may give beyond these are no lengths a page has; holding them here
// keeps every sum of positions inside 32 bits.
constexpr Microns kMostLength = 10'000'000;  // 10 m
// A paper side is held between 1 cm and 2 m, so a template that gives 0 still gets a page.
constexpr Microns kLeastPaper = 10'000, kMostPaper = 2'000'000;
// The lines one object shows at most: 400 m of paper at ten points.
constexpr std::size_t kMostLines = 100'000;

Microns Length(Microns m)
{
    return std::clamp(m, -kMostLength, kMostLength);
}

// A band's items, their tops measured from the band's top, and the height it takes.
struct LaidBand {
    Microns height = 0;
    std::vector<PageItem> items;
};

// The running figures of one DBCalc. min and max start at the opposite ends of the range, so the
// first value counted replaces both; until then count is 0 and calcText shows 0 instead of them.
struct Calc {
    const ReportDef* owner = nullptr;  // the report whose records it counts
    double sum = 0;
    double min = std::numeric_limits<double>::max();
    double max = std::numeric_limits<double>::lowest();
    long count = 0;
};

// What a run may override on an object, kept so that a second pass starts where the first did.
struct Overridable {
    // These are the fields PrintCheck can write. An override added there needs its counterpart
    // here, or the counting pass would leave its last value behind for the printing pass.
    bool visible;
    Microns left, top, width, height;
    TColor color;
    ReportFont font;
};

// Visits an object before the report nested in it. The callable is passed by reference, so one
// that gathers results keeps them through the recursion.
template <class Each>
void ForEachObjectOf(ReportDef& def, Each& each)
{
    for (ReportBand& band : def.bands)
        ForEachBandObject(band, [&](ReportObject& o) {
            each(o);
            if (o.kind == ReportObjectKind::SubReport && o.report) ForEachObjectOf(*o.report, each);
        });
}

// A page number alone is known when its page is made; a total is not, and these two variables are
// what makes LayOutReport run a counting pass.
bool ShowsPageCount(ReportDef& def)
{
    bool shows = false;
    auto each = [&](ReportObject& o) {
        shows = shows || (o.kind == ReportObjectKind::SystemVariable &&
                          (o.variable == SystemVariableKind::PageNumberOf ||
                           o.variable == SystemVariableKind::PageCount));
    };
    ForEachObjectOf(def, each);
    return shows;
}

// The picture a template stores: the image file's bytes, after the name of the picture class
// and, for bitmaps, their length, as the designer writes them.
std::shared_ptr<const QImage> StoredPicture(const std::vector<uint8_t>& bytes)
{
    // Tries the bytes as a bare image file, then behind the name, then four bytes further on,
    // behind the length. With a first byte of 7 the name ends at 8, so the attempts start at 0, 8
    // and 12. Null means that none of them loaded.
    auto image = std::make_shared<QImage>();
    const auto tryFrom = [&](std::size_t at) {
        return at < bytes.size() &&
               image->loadFromData(bytes.data() + at, static_cast<int>(bytes.size() - at));
    };
    if (tryFrom(0)) return image;
    const std::size_t name = bytes.empty() ? 0 : 1u + bytes[0];
    if (tryFrom(name) || tryFrom(name + 4)) return image;
    return nullptr;
}

// One pass over the report. The walk calls ReportStart and Band; Band turns a band into items
// measured from its own top, and place gives them a position on the page, opening and closing
// pages as needed. Finish must come last, since it hands over the page still open. Without a sink
// the pages are merely counted.
class Layout final : public ReportWalkVisitor {
public:
    Layout(TReport& report, PageSink* sink, DateTime printTime, int32_t count)
        : report_(report),
          sink_(sink),
          printTime_(printTime),
          count_(count),
          main_(report.Template().report)
    {
        ownCalcs(main_);
        const PageSetup& setup = main_.page;
        width_ = std::clamp(setup.paperWidth, kLeastPaper, kMostPaper);
        height_ = std::clamp(setup.paperHeight, kLeastPaper, kMostPaper);
        // The clamps keep 0 <= bodyTop_ <= pageBottom_ <= height_ whatever margins the template
        // gives. A page 297000 high with margins of 10000 has its body from 10000 to 287000.
        bodyTop_ = std::clamp<Microns>(setup.marginTop, 0, height_);
        pageBottom_ = std::clamp<Microns>(
            height_ - std::clamp<Microns>(setup.marginBottom, 0, height_), bodyTop_, height_);
        offsets_[&main_] = std::clamp<Microns>(setup.marginLeft, 0, width_);
    }

    // Totals belong to one run through their report, so they start afresh whenever it starts. A
    // report is known as a section only after layObject has laid its sub-report object, so that
    // band has to come before this call.
    void ReportStart(ReportDef& def, int depth) override
    {
        for (auto& [object, calc] : calcs_)
            if (calc.owner == &def) restart(calc);
        if (sections_.count(&def)) {
            // A page with nothing below its header is kept and used, so a section does not leave
            // an empty page before it. The next band opens the new page.
            if (open_ && cursor_ > bodyStart_) endPage();
            sectionDepth_ = depth;
        }
    }

    void Band(ReportDef& def, ReportBand& band, int depth) override
    {
        // What follows a section goes on from a new page too.
        if (sectionDepth_ > 0 && depth < sectionDepth_) {
            if (open_) endPage();
            sectionDepth_ = 0;
        }
        // A group's totals are cleared when its next header arrives, before that header is laid
        // out, so up to then the finished group's figures can still be shown.
        if (band.kind == BandKind::GroupHeader && band.group >= 0 &&
            static_cast<std::size_t>(band.group) < def.groups.size()) {
            const ReportGroup& group = def.groups[static_cast<std::size_t>(band.group)];
            for (auto& [object, calc] : calcs_)
                if (calc.owner == &def && object->resetGroup == group.name) restart(calc);
            // Without the test for details the first group would push out a page that holds no
            // records yet.
            if (group.newPage && depth == 0 && detailsOnPage_) endPage();
        }
        // Counting comes before the layout, so a total placed in the detail band itself includes
        // the record it stands on.
        if (band.kind == BandKind::Detail) count(def);
        LaidBand laid = layBand(def, band);
        place(laid);
        // Set after place, because place may open a page, and startPage clears the flag.
        if (band.kind == BandKind::Detail) detailsOnPage_ = true;
    }

    // Ends the last page; the page count.
    int32_t Finish()
    {
        // A report that laid no band still gives one page, with its header and footer.
        if (!open_) startPage();
        endPage();
        return number_;
    }

private:
    // Ties each DBCalc to the report whose band holds it, so that the details of a sub-report do
    // not add to the totals of the report around it.
    void ownCalcs(ReportDef& def)
    {
        for (ReportBand& band : def.bands)
            ForEachBandObject(band, [&](ReportObject& o) {
                if (o.kind == ReportObjectKind::DBCalc) calcs_[&o].owner = &def;
                if (o.kind == ReportObjectKind::SubReport && o.report) ownCalcs(*o.report);
            });
    }

    static void restart(Calc& calc) { calc = Calc{calc.owner}; }

    // Takes the pipeline's current record into the report's totals. Values 4 and 6 give sum 10,
    // count 2, min 4, max 6 and average 5. A calc without a pipeline adds 0 but still counts the
    // record.
    void count(ReportDef& def)
    {
        for (auto& [object, calc] : calcs_) {
            if (calc.owner != &def) continue;
            ++calc.count;
            const int n = object->pipeline;
            const double value = n >= 1 && n <= kReportPipelines
                                     ? report_.PipelineOfTag(n).FieldAsDouble(object->dataField)
                                     : 0;
            calc.sum += value;
            calc.min = std::min(calc.min, value);
            calc.max = std::max(calc.max, value);
        }
    }

    std::string calcText(const ReportObject& o)
    {
        const Calc& calc = calcs_[&o];
        double value = calc.sum;
        switch (o.calc) {
        case CalcKind::Sum:
            break;
        case CalcKind::Count:
            value = static_cast<double>(calc.count);
            break;
        case CalcKind::Min:
            value = calc.count ? calc.min : 0;
            break;
        case CalcKind::Max:
            value = calc.count ? calc.max : 0;
            break;
        case CalcKind::Average:
            value = calc.count ? calc.sum / static_cast<double>(calc.count) : 0;
            break;
        }
        // A count, too, goes through the object's number format as a double.
        return report_.FormatFieldText(o, ReportDataType::Double, value);
    }

    // The words an object shows for the current records; nothing for an object that shows none.
    std::optional<std::string> textOf(ReportObject& o)
    {
        // The clamp just gives PipelineOfTag a number in its range; for an unbound object `bound`
        // is false and the pipeline is not read.
        JitPipeline pipeline = report_.PipelineOfTag(std::clamp(o.pipeline, 1, kReportPipelines));
        const bool bound = o.pipeline >= 1 && o.pipeline <= kReportPipelines;
        switch (o.kind) {
        case ReportObjectKind::Label:
            return o.text;
        case ReportObjectKind::Memo: {
            std::string text;
            // The break goes before each line but the first, so no empty line is added at the end:
            // "a" and "b" give "a\nb".
            for (std::size_t i = 0; i < o.lines.size(); ++i) text += (i ? "\n" : "") + o.lines[i];
            return text;
        }
        case ReportObjectKind::RichText:
            return PlainTextOfRichText(o.text);
        case ReportObjectKind::DBText:
            if (!bound) return std::string();
            return report_.FormatFieldText(o, report_.DataTypeOf(o),
                                           pipeline.FieldValue(o.dataField));
        case ReportObjectKind::DBCalc:
            return calcText(o);
        case ReportObjectKind::DBMemo:
            return bound ? pipeline.FieldAsString(o.dataField) : std::string();
        case ReportObjectKind::DBRichText:
            return bound ? PlainTextOfRichText(pipeline.FieldAsString(o.dataField)) : std::string();
        case ReportObjectKind::SystemVariable:
            switch (o.variable) {
            case SystemVariableKind::Date:
                // The date and time come from the one moment handed to the layout, so pages agree
                // with each other however long the run takes.
                return TppDisplayFormat::Format(o.displayFormat, DisplayDataType::Date, printTime_);
            case SystemVariableKind::Time:
                return TppDisplayFormat::Format(o.displayFormat, DisplayDataType::Time, printTime_);
            case SystemVariableKind::DateTime:
            case SystemVariableKind::PrintDateTime:
                return TppDisplayFormat::Format(o.displayFormat, DisplayDataType::DateTime,
                                                printTime_);
            default:
                return std::string();  // made per page
            }
        default:
            // No value means that nothing is laid out. An empty text is different: it still makes
            // an item, which can carry a background or a page variable.
            return std::nullopt;
        }
    }

    void layText(ReportObject& o, Microns x, LaidBand& laid)
    {
        std::optional<std::string> text = textOf(o);
        if (!text) return;
        PageText shown;
        shown.font = o.font;
        shown.alignment = o.alignment;
        shown.displayFormat = o.displayFormat;
        shown.transparent = o.transparent;
        shown.background = o.color;
        // The text of these stays empty here; the variable travels with the item and ShownText
        // fills it in with the page's number. The layout therefore does not depend on the page
        // count, and the counting and printing passes break pages alike.
        if (o.kind == ReportObjectKind::SystemVariable &&
            (o.variable == SystemVariableKind::PageNumber ||
             o.variable == SystemVariableKind::PageNumberOf ||
             o.variable == SystemVariableKind::PageCount))
            shown.pageVariable = o.variable;
        // At least 1, because the line counts below divide by it.
        const Microns lineHeight = std::max<Microns>(metrics_.LineHeight(o.font), 1);
        Microns width = o.width;
        // The width becomes that of the longest line, measured without a limit so that only the
        // text's own breaks split it.
        if (o.autoSize && !o.wordWrap) {
            width = 0;
            for (const std::string& line :
                 metrics_.Wrap(o.font, *text, std::numeric_limits<Microns>::max()))
                width = std::max(width, metrics_.Width(o.font, line));
        }
        const bool manyLines = o.wordWrap || o.stretch || o.kind == ReportObjectKind::Memo ||
                               o.kind == ReportObjectKind::DBMemo ||
                               o.kind == ReportObjectKind::RichText ||
                               o.kind == ReportObjectKind::DBRichText;
        std::vector<std::string> lines;
        if (manyLines) {
            // Text is broken to the box's width only with wordWrap or stretch. When the object
            // does not stretch, a box 10000 high with lines of 4000 shows 10000 / 4000 = 2 lines.
            lines = o.wordWrap || o.stretch
                        ? metrics_.Wrap(o.font, *text, std::max<Microns>(width, 1))
                        : metrics_.Wrap(o.font, *text, std::numeric_limits<Microns>::max());
            // An object that does not stretch shows the lines its box holds, at least one.
            if (!o.stretch)
                lines.resize(
                    std::min(lines.size(),
                             std::max<std::size_t>(
                                 1, static_cast<std::size_t>(std::max(o.height, 0) / lineHeight))));
        } else {
            // A one-line object stops at its first line break; without one, find_first_of returns
            // npos and the whole text stays.
            lines.push_back(text->substr(0, text->find_first_of("\r\n")));
        }
        // Keeps the text within the greatest length: lines of 4000 allow 10000000 / 4000 = 2500.
        // The fixed limit takes over for lines lower than 100.
        const std::size_t most = std::clamp<std::size_t>(
            static_cast<std::size_t>(kMostLength / lineHeight), 1, kMostLines);
        if (lines.size() > most) lines.resize(most);
        if (!o.transparent && lines.size() > 1) {
            // One background behind all its lines; the lines then draw on it.
            laid.items.push_back(
                {{x + o.left, o.top, width, lineHeight * static_cast<Microns>(lines.size())},
                 PageShape{ShapeKind::Rectangle, o.color, o.color, 0}});
            shown.transparent = true;
        }
        Microns top = o.top;
        // Each line is an item of its own, so place can break a tall text between two lines. A
        // single line gets the full height of its box instead, if that is larger.
        for (std::string& line : lines) {
            shown.text = std::move(line);
            laid.items.push_back({{x + o.left, top, width,
                                   lines.size() > 1 ? lineHeight : std::max(o.height, lineHeight)},
                                  shown});
            top += lineHeight;
        }
    }

    void layObject(ReportObject& o, Microns x, LaidBand& laid)
    {
        // The overrides come first, as they may change the visibility tested next and the lengths
        // limited below.
        if (o.onPrint) report_.PrintCheck(o);
        if (!o.visible) return;
        o.left = Length(o.left);
        o.top = Length(o.top);
        o.width = std::clamp<Microns>(o.width, 0, kMostLength);
        o.height = std::clamp<Microns>(o.height, 0, kMostLength);
        const PageRect box{x + o.left, o.top, o.width, o.height};
        JitPipeline pipeline = report_.PipelineOfTag(std::clamp(o.pipeline, 1, kReportPipelines));
        const bool bound = o.pipeline >= 1 && o.pipeline <= kReportPipelines;
        switch (o.kind) {
        case ReportObjectKind::Shape:
            laid.items.push_back({box, PageShape{o.shape, o.brushColor, o.penColor, o.penWidth}});
            break;
        case ReportObjectKind::Line:
            laid.items.push_back({box, PageLine{o.linePosition, o.penColor, o.weight}});
            break;
        case ReportObjectKind::Image: {
            // A stored picture is decoded once and shared by the later records that show it; a
            // DBImage is read anew for each record.
            auto& image = pictures_[&o];
            if (!image && !o.picture.empty()) image = StoredPicture(o.picture);
            if (image)
                laid.items.push_back(
                    {box, PagePicture{image, o.stretch, o.maintainAspectRatio, o.center}});
            break;
        }
        case ReportObjectKind::DBImage:
            if (bound)
                if (std::optional<QImage> image = pipeline.FieldAsPicture(o.dataField))
                    laid.items.push_back(
                        {box, PagePicture{std::make_shared<const QImage>(std::move(*image)),
                                          o.stretch, o.maintainAspectRatio, o.center}});
            break;
        case ReportObjectKind::BarCode:
        case ReportObjectKind::DBBarCode: {
            std::string data = o.kind == ReportObjectKind::BarCode ? o.text
                               : bound ? pipeline.FieldAsString(o.dataField)
                                       : std::string();
            std::string widths = Code128Widths(data);
            // Data that gives no bars leaves nothing on the page, not even its text.
            if (!widths.empty())
                laid.items.push_back({box, PageBars{std::move(widths), std::move(data), o.font}});
            break;
        }
        case ReportObjectKind::Region:
            // Children are placed from the same left edge as the region, not from the region's own
            // left. A hidden region has returned above, so its children are not laid out and their
            // overrides are not read.
            for (ReportObject& child : o.children) layObject(child, x, laid);
            break;
        // Draws nothing itself. It notes where the nested report's left edge lies, and layBand
        // looks that up when the walk reaches the report's bands.
        case ReportObjectKind::SubReport:
            if (!o.report) break;
            if (o.subReportStyle == SubReportStyle::Section) {
                // A section of its own: from a new page, at the page's margin.
                sections_.insert(o.report.get());
                offsets_[o.report.get()] = offsets_[&main_];
            } else {
                // Offsets add up through the levels: an edge at 10000 and a sub-report at left
                // 20000 put its bands at 30000.
                offsets_[o.report.get()] = Length(x + o.left);
            }
            break;
        default:
            layText(o, x, laid);
            break;
        }
    }

    LaidBand layBand(ReportDef& def, ReportBand& band)
    {
        LaidBand laid;
        const auto offset = offsets_.find(&def);
        const Microns x = offset != offsets_.end() ? offset->second : offsets_[&main_];
        for (ReportObject& o : band.objects) layObject(o, x, laid);
        laid.height = std::clamp<Microns>(band.height, 0, kMostLength);
        // Such a band grows to its lowest item but does not shrink: a height of 5000 with an item
        // ending at 12000 becomes 12000, while one ending at 3000 leaves 5000.
        if (band.dynamicHeight)
            for (const PageItem& item : laid.items)
                laid.height = std::max(laid.height, std::min(item.box.Bottom(), kMostLength));
        return laid;
    }

    void put(const PageItem& item, Microns top)
    {
        PageItem placed = item;
        placed.box.top = top;
        page_.items.push_back(std::move(placed));
    }

    // Keeps a band together where it can. It moves to a new page only if something already stands
    // in this page's body, since at the top of the body a new page would offer no more room.
    void place(LaidBand& laid)
    {
        if (!open_) startPage();
        if (laid.height > pageBottom_ - cursor_ && cursor_ > bodyStart_) {
            endPage();
            startPage();
        }
        if (laid.height <= pageBottom_ - cursor_) {
            for (const PageItem& item : laid.items) put(item, cursor_ + item.box.top);
            cursor_ += laid.height;
            return;
        }
        // Taller than a page: on over as many pages as it needs, an item at a time.
        std::stable_sort(
            laid.items.begin(), laid.items.end(),
            [](const PageItem& a, const PageItem& b) { return a.box.top < b.box.top; });
        // shift is the part of the band left on earlier pages. With the body from 10000 to 287000
        // and lines of 4000, the 69th line ends at 286000. The 70th, at 276000 in the band, would
        // end at 290000, so it opens a page, shift becomes 276000 and it lands at 10000.
        Microns shift = 0;
        bool placedHere = false;
        for (const PageItem& item : laid.items) {
            // An item taller than the whole body goes onto a page with an empty body anyway and
            // runs past its end, as another page would not help.
            if (cursor_ + item.box.top - shift + item.box.height > pageBottom_ &&
                (placedHere || cursor_ > bodyStart_)) {
                endPage();
                startPage();
                shift = item.box.top;
            }
            put(item, cursor_ + item.box.top - shift);
            placedHere = true;
        }
        // The next band follows what is left of this one: for 100 such lines, 10000 + 400000 -
        // 276000 = 134000.
        cursor_ = std::min(pageBottom_, cursor_ + laid.height - shift);
    }

    ReportBand* mainBand(BandKind kind)
    {
        for (ReportBand& band : main_.bands)
            if (band.kind == kind && band.visible) return &band;
        return nullptr;
    }

    // Reserves the footer's room before the header is laid, so the header cannot push the body
    // into it. With a bottom of 287000 and a footer of 15000 the body ends at 272000.
    void startPage()
    {
        page_ = ReportPage{++number_, width_, height_, {}};
        open_ = true;
        detailsOnPage_ = false;
        cursor_ = bodyTop_;
        bottom_ = pageBottom_;
        if (ReportBand* footer = mainBand(BandKind::Footer))
            pageBottom_ = std::max(cursor_, bottom_ - std::max<Microns>(footer->height, 0));
        if (ReportBand* header = mainBand(BandKind::Header)) {
            LaidBand laid = layBand(main_, *header);
            for (const PageItem& item : laid.items) put(item, cursor_ + item.box.top);
            cursor_ = std::min(pageBottom_, cursor_ + laid.height);
        }
        // Marks the end of the header. cursor_ beyond this point is how the other methods tell
        // that the page's body is in use.
        bodyStart_ = cursor_;
    }

    // The footer is laid out only now, so it shows the records and totals as they stand when the
    // page closes. It starts where the body ends, so pageBottom_ may be put back only after that.
    void endPage()
    {
        if (ReportBand* footer = mainBand(BandKind::Footer)) {
            LaidBand laid = layBand(main_, *footer);
            for (const PageItem& item : laid.items) put(item, pageBottom_ + item.box.top);
        }
        pageBottom_ = bottom_;
        open_ = false;
        // The counting pass has no sink and drops its pages here; number_ is what remains of them.
        if (sink_) sink_->Page(page_, count_);
        page_.items.clear();
    }

    TReport& report_;
    PageSink* sink_;
    DateTime printTime_;
    // The page total handed to the sink, 0 when it was not counted.
    int32_t count_;
    ReportDef& main_;
    TextMetrics metrics_;
    std::map<const ReportObject*, Calc> calcs_;
    std::map<const ReportObject*, std::shared_ptr<const QImage>> pictures_;
    // The left edge of each report's bands, filled in as sub-report objects are laid out. The main
    // report's entry also serves reports without one.
    std::map<const ReportDef*, Microns> offsets_;
    std::set<const ReportDef*> sections_;
    int sectionDepth_ = 0;  // the depth of the section being laid out; 0 for none
    Microns width_ = 0, height_ = 0, bodyTop_ = 0;
    // The page's bottom less its footer while a page is open; bottom_ is the page's own.
    Microns pageBottom_ = 0, bottom_ = 0;
    // cursor_ is where the next band goes, measured from the top of the paper.
    Microns cursor_ = 0, bodyStart_ = 0;
    ReportPage page_;
    int32_t number_ = 0;
    bool open_ = false;
    bool detailsOnPage_ = false;
};

}  // namespace

std::string ShownText(const PageText& text, int32_t number, int32_t count)
{
    if (!text.pageVariable) return text.text;
    // A total of 0 means that nobody counted, and "?" stands in its place. Page 2 of 5 gives "Page
    // 2 of 5", "5" or "2", depending on the variable.
    const std::string counted = count > 0 ? std::to_string(count) : std::string("?");
    switch (*text.pageVariable) {
    case SystemVariableKind::PageNumberOf:
        return "Page " + std::to_string(number) + " of " + counted;
    case SystemVariableKind::PageCount:
        return counted;
    default:
        return std::to_string(number);
    }
}

// Needs a report already bound and its pipelines reset. If the page total is shown, a first pass
// without a sink finds it, and everything that pass changed is put back before the pages are made.
int32_t LayOutReport(TReport& report, PageSink& sink, DateTime printTime)
{
    ReportDef& main = report.Template().report;
    int32_t count = 0;
    if (ShowsPageCount(main)) {
        std::vector<std::pair<ReportObject*, Overridable>> kept;
        auto keep = [&](ReportObject& o) {
            kept.push_back({&o, {o.visible, o.left, o.top, o.width, o.height, o.color, o.font}});
        };
        // Must run before the counting pass, which writes overrides and limited lengths into the
        // objects. The pointers stay good because neither pass adds or removes objects.
        ForEachObjectOf(main, keep);
        Layout counting(report, nullptr, printTime, 0);
        WalkReport(report, counting);
        count = counting.Finish();
        for (auto& [o, was] : kept) {
            o->visible = was.visible;
            o->left = was.left;
            o->top = was.top;
            o->width = was.width;
            o->height = was.height;
            o->color = was.color;
            o->font = was.font;
        }
        // The counting walk has moved through the records, so the second walk needs the pipelines
        // at their start again.
        report.ResetPipelines();
    }
    Layout layout(report, &sink, printTime, count);
    WalkReport(report, layout);
    return layout.Finish();
}

}  // namespace qel
