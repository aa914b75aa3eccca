// The page devices. See page_devices.h.
#include "print/report_devices/page_devices.h"

#include <QBuffer>
#include <QImageWriter>
#include <QPageSize>
#include <QPrinterInfo>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "controls/base/colors.h"
#include "platform/codepage.h"
#include "print/report/report_text.h"

namespace qel {
namespace {

// The text grid runs ten columns and six rows to the inch; PageLines divides microns by these two
// steps to turn a box into a column and a row.
constexpr Microns kTextColumn = 2540;  // a tenth of an inch
constexpr Microns kTextRow = 4233;     // a sixth of an inch

QColor Color(TColor color)
{
    return ui::ToQColor(color);
}

// Paints one item of a page, with one call operator for each kind of item that std::visit in
// DrawReportPage may hand it. Page measures are microns from the top left corner, and k turns them
// into device pixels. The page number and count are carried along because ShownText needs them to
// produce a text's words.
struct Painting {
    QPainter& p;
    double k;  // pixels per micron
    int32_t number, count;

    QRectF rect(const PageRect& r) const
    {
        return {r.left * k, r.top * k, r.width * k, r.height * k};
    }
    // A point is 1/72 inch and an inch is 25400 microns, so at 1200 dots to the inch 12 points
    // come to 200 pixels.
    double points(double pt) const { return pt * 25400.0 / 72.0 * k; }

    void operator()(const PageRect& box, const PageText& text) const
    {
        const QRectF r = rect(box);
        if (!text.transparent) p.fillRect(r, Color(text.background));
        // TextDontClip lets words that are wider or taller than their box run past its edge
        // instead of being cut.
        int flags = Qt::AlignTop | Qt::TextDontClip | Qt::TextSingleLine;
        switch (text.alignment) {
        case TextAlignment::Center:
            flags |= Qt::AlignHCenter;
            break;
        case TextAlignment::Right:
            flags |= Qt::AlignRight;
            break;
        default:
            flags |= Qt::AlignLeft;
            break;
        }
        p.setFont(ReportQFont(text.font));
        p.setPen(Color(text.font.color));
        p.drawText(r, flags, QStringFrom1252(ShownText(text, number, count)));
    }

    void operator()(const PageRect& box, const PageShape& shape) const
    {
        // Qt draws a pen of width zero as a line one pixel wide, so a shape without a border needs
        // NoPen instead.
        const double width = shape.penWidth > 0 ? points(shape.penWidth) : 0;
        p.setPen(width > 0 ? QPen(Color(shape.pen), width) : QPen(Qt::NoPen));
        p.setBrush(Color(shape.brush));
        // Qt centres the pen on the outline. Pulling the rectangle in by half the pen width on
        // each side keeps the whole border inside the box.
        const QRectF r = rect(box).adjusted(width / 2, width / 2, -width / 2, -width / 2);
        switch (shape.shape) {
        case ShapeKind::Ellipse:
            p.drawEllipse(r);
            break;
        case ShapeKind::RoundRect: {
            const double radius = std::min(r.width(), r.height()) / 4;
            p.drawRoundedRect(r, radius, radius);
            break;
        }
        default:
            p.drawRect(r);
            break;
        }
        // The painter goes on to the next item, so the fill is taken off again here.
        p.setBrush(Qt::NoBrush);
    }

    void operator()(const PageRect& box, const PageLine& line) const
    {
        const double width = points(line.weight);
        // A flat cap ends the line exactly at the box edge; Qt's default square cap would add half
        // the width at both ends.
        p.setPen(QPen(Color(line.pen), width, Qt::SolidLine, Qt::FlatCap));
        const QRectF r = rect(box);
        // The line is moved inwards by half its width, so that its outer edge lies on the side of
        // the box it belongs to.
        const double half = width / 2;
        switch (line.position) {
        case LinePosition::Top:
            p.drawLine(QPointF(r.left(), r.top() + half), QPointF(r.right(), r.top() + half));
            break;
        case LinePosition::Bottom:
            p.drawLine(QPointF(r.left(), r.bottom() - half), QPointF(r.right(), r.bottom() - half));
            break;
        case LinePosition::Left:
            p.drawLine(QPointF(r.left() + half, r.top()), QPointF(r.left() + half, r.bottom()));
            break;
        case LinePosition::Right:
            p.drawLine(QPointF(r.right() - half, r.top()), QPointF(r.right() - half, r.bottom()));
            break;
        }
    }

    void operator()(const PageRect& box, const PagePicture& picture) const
    {
        // An item without a picture, or with an empty one, paints nothing, and the size arithmetic
        // below is not reached.
        if (!picture.image || picture.image->isNull()) return;
        const QImage& image = *picture.image;
        const QRectF r = rect(box);
        QSizeF size;
        if (picture.stretch) {
            size = picture.keepAspect ? QSizeF(image.size()).scaled(r.size(), Qt::KeepAspectRatio)
                                      : r.size();
        } else {
            // Its own size, at the resolution it was made for (96 to the inch when it names none).
            const double perMicronX =
                image.dotsPerMeterX() > 0 ? image.dotsPerMeterX() / 1e6 : 96 / 25400.0;
            const double perMicronY =
                image.dotsPerMeterY() > 0 ? image.dotsPerMeterY() / 1e6 : 96 / 25400.0;
            size = QSizeF(image.width() / perMicronX * k, image.height() / perMicronY * k);
        }
        QPointF at = r.topLeft();
        // When the picture is larger than the box the offset is negative, so the overhang is
        // shared by both sides and the clip below cuts it off.
        if (picture.center)
            at += QPointF((r.width() - size.width()) / 2, (r.height() - size.height()) / 2);
        // Save and restore confine the clip to this picture; without them the items that follow
        // would be cut to its box as well.
        p.save();
        p.setClipRect(r);
        p.drawImage(QRectF(at, size), image);
        p.restore();
    }

    void operator()(const PageRect& box, const PageBars& bars) const
    {
        // Each character of widths is a digit giving the width of one stripe in modules. Stripes
        // alternate between bar and gap, beginning with a bar. For "2112" the sum is 6, so in a
        // box 60 pixels wide a module is 10 pixels and the stripes are a bar of 20, a gap of 10, a
        // bar of 10 and a gap of 20.
        int modules = 0;
        for (const char c : bars.widths) modules += c - '0';
        // The module width is the box width divided by this sum, so a code without any width has
        // to stop here.
        if (modules <= 0) return;
        const QRectF r = rect(box);
        TextMetrics metrics;
        const double textHeight = bars.text.empty() ? 0 : metrics.LineHeight(bars.font) * k;
        // The bars leave room for one line of text below them, but keep at least half of the box
        // however tall the font is.
        const double barHeight = std::max(r.height() - textHeight, r.height() / 2);
        const double module = r.width() / modules;
        double x = r.left();
        for (std::size_t i = 0; i < bars.widths.size(); ++i) {
            const double w = (bars.widths[i] - '0') * module;
            if (i % 2 == 0) p.fillRect(QRectF(x, r.top(), w, barHeight), Qt::black);
            x += w;
        }
        if (bars.text.empty()) return;
        p.setFont(ReportQFont(bars.font));
        p.setPen(Color(bars.font.color));
        p.drawText(QRectF(r.left(), r.top() + barHeight, r.width(), r.height() - barHeight),
                   Qt::AlignHCenter | Qt::AlignTop | Qt::TextDontClip, QStringFrom1252(bars.text));
    }
};

// Gives a length in CSS form with two decimals, so steps finer than 10 microns are rounded away:
// 25400 becomes "25.40mm".
std::string Millimetres(Microns m)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2fmm", m / 1000.0);
    return text;
}

// QColor::name gives the form #rrggbb, which CSS takes as it is.
std::string CssColor(TColor color)
{
    return Color(color).name().toStdString();
}

// The text as HTML, still in code page 1252.
std::string Escaped(std::string_view text)
{
    // One pass over the input means that the ampersands of the entities just written are not
    // escaped again. The double quote is replaced too, because font names are written inside a
    // quoted style attribute.
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
            break;
        }
    }
    return out;
}

// A page of a paged device (a PDF file, a printer): the painter begins on the first, each
// later one starts a new sheet of the page's size. False when the device refuses.
bool DrawPagedPage(QPagedPaintDevice& device, std::unique_ptr<QPainter>& painter,
                   const ReportPage& page, int32_t count, QPageSize::SizeMatchPolicy match)
{
    // The size has to be set before begin or newPage, since it applies to the sheet those calls
    // start.
    device.setPageSize(QPageSize(QSizeF(page.width / 1000.0, page.height / 1000.0),
                                 QPageSize::Millimeter, QString(), match));
    // The painter is made with the first page and then kept by the device for the whole document.
    // If begin fails it exists but is not active, which is why the destructors ask isActive before
    // ending it.
    if (!painter) {
        painter = std::make_unique<QPainter>();
        if (!painter->begin(&device)) return false;
    } else if (!device.newPage()) {
        return false;
    }
    DrawReportPage(*painter, page, count);
    return true;
}

}  // namespace

void DrawReportPage(QPainter& painter, const ReportPage& page, int32_t count)
{
    // The scale comes from the horizontal resolution of the device and serves both directions, so
    // the device must report its true resolution before this call.
    const Painting painting{painter, painter.device()->logicalDpiX() / 25400.0, page.number, count};
    // Paged devices use the same painter for page after page; restoring it at the end keeps pens,
    // fonts and hints from carrying over to the next one.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // The white ground also gives a new QImage its first defined pixels, as Qt leaves them
    // uninitialised.
    painter.fillRect(painting.rect({0, 0, page.width, page.height}), Qt::white);
    // Items are painted in the order of the page, so a later one covers an earlier one where they
    // overlap.
    for (const PageItem& item : page.items)
        std::visit([&](const auto& what) { painting(item.box, what); }, item.what);
    painter.restore();
}

// Lowers the resolution for large pages so that the bitmap stays at about 64 x 1024 x 1024 pixels.
// A page of 8 by 8 inches has 64 square inches, which allows 1024 dots to the inch: a wish for
// 1200 becomes 1024, while 300 stays 300. A page without area gets the wished value back, which
// avoids dividing by zero.
double PictureDpi(const ReportPage& page, double dpi)
{
    constexpr double kMostPixels = 64.0 * 1024 * 1024;
    const double squareInches = (page.width / 25400.0) * (page.height / 25400.0);
    return squareInches > 0 ? std::min(dpi, std::sqrt(kMostPixels / squareInches)) : dpi;
}

PdfFileDevice::PdfFileDevice(const std::filesystem::path& fileName, const std::string& title)
    : writer_(QString::fromStdString(fileName.string()))
{
    // Set before any page begins, because DrawReportPage derives its scale from this resolution.
    writer_.setResolution(1200);
    writer_.setCreator(QStringLiteral("QEL Pro & by DUV"));
    writer_.setTitle(QStringFrom1252(title));
    // Without margins the painter's origin is the corner of the paper, which is where the page's
    // coordinates start.
    writer_.setPageMargins(QMarginsF(0, 0, 0, 0));
}

PdfFileDevice::~PdfFileDevice()
{
    // Ending the painter completes the document, and it has to happen while the writer still
    // exists. The painter is missing when no page came, and inactive when begin failed.
    if (painter_ && painter_->isActive()) painter_->end();
}

void PdfFileDevice::Page(const ReportPage& page, int32_t count)
{
    // Once a page has failed, the short circuit keeps later pages from touching the device, and
    // the failure stays set.
    failed_ = failed_ || !DrawPagedPage(writer_, painter_, page, count, QPageSize::ExactMatch);
}

PrinterDevice::PrinterDevice(const std::string& printerName, int copies, bool collate,
                             const std::string& title)
    : printer_(QPrinter::HighResolution)
{
    // Programs name printers in upper case; the system's names keep their own case.
    const QString wanted = QStringFrom1252(printerName);
    // If several names differ in case alone, the last one listed is taken.
    QString found;
    for (const QPrinterInfo& info : QPrinterInfo::availablePrinters())
        if (info.printerName().compare(wanted, Qt::CaseInsensitive) == 0)
            found = info.printerName();
    // An unknown name is a failure. The early return leaves the printer unset, and Page then draws
    // nothing.
    failed_ = found.isEmpty();
    if (failed_) return;
    printer_.setPrinterName(found);
    printer_.setCopyCount(copies);
    printer_.setCollateCopies(collate);
    printer_.setDocName(QStringFrom1252(title));
    // Puts the origin at the corner of the paper instead of the corner of the printable area, to
    // match the page's coordinates.
    printer_.setFullPage(true);
    failed_ = !printer_.isValid();
}

PrinterDevice::~PrinterDevice()
{
    if (painter_ && painter_->isActive()) painter_->end();
}

void PrinterDevice::Page(const ReportPage& page, int32_t count)
{
    // A printer takes the nearest of its own paper sizes.
    failed_ = failed_ || !DrawPagedPage(printer_, painter_, page, count, QPageSize::FuzzyMatch);
}

ImageFileDevice::ImageFileDevice(std::filesystem::path fileName, std::string format, int dpi)
    : fileName_(std::move(fileName)), format_(std::move(format)), dpi_(dpi)
{
}

// Tells whether Qt has a writer for the format, whatever its case. The short name "tif" also
// counts when Qt lists "tiff".
bool ImageFileDevice::Writes(const std::string& format)
{
    const QByteArray wanted = QByteArray::fromStdString(format).toLower();
    for (const QByteArray& f : QImageWriter::supportedImageFormats())
        if (f.toLower() == wanted || (wanted == "tif" && f == "tiff")) return true;
    return false;
}

void ImageFileDevice::Page(const ReportPage& page, int32_t count)
{
    if (failed_) return;
    const double dpi = PictureDpi(page, dpi_);
    const double perMicron = dpi / 25400.0;
    // At least one pixel each way, since a QImage with a side of zero is a null image that can't
    // be painted on.
    QImage image(std::max(1, static_cast<int>(std::lround(page.width * perMicron))),
                 std::max(1, static_cast<int>(std::lround(page.height * perMicron))),
                 QImage::Format_RGB32);
    // Qt works out the image's logical resolution from these values, and DrawReportPage scales by
    // that. They must be set before the painter is made, or the drawing would not fit the bitmap.
    // 300 dots to the inch give 11811 per metre.
    const int perMeter = static_cast<int>(std::lround(dpi / 0.0254));
    image.setDotsPerMeterX(perMeter);
    image.setDotsPerMeterY(perMeter);
    {
        // The block ends the painter before the image is written below.
        QPainter painter(&image);
        DrawReportPage(painter, page, count);
    }
    std::filesystem::path name = fileName_;
    // Each page becomes a file of its own. The first keeps the given name and later ones add their
    // number before the extension: out.png, out2.png, out3.png.
    if (page.number > 1)
        name.replace_filename(fileName_.stem().string() + std::to_string(page.number) +
                              fileName_.extension().string());
    QImageWriter writer(QString::fromStdString(name.string()), QByteArray::fromStdString(format_));
    if (!writer.write(image)) failed_ = true;
}

// Binary mode keeps the line ends and the code page 1252 bytes exactly as Page writes them.
TextFileDevice::TextFileDevice(const std::filesystem::path& fileName)
    : out_(fileName, std::ios::binary | std::ios::trunc)
{
    failed_ = !out_;
}

// Lays the page's texts out on a grid of characters and returns its rows without line ends.
// RtfFileDevice uses it as well. Shapes, lines, pictures and bars are left out.
std::vector<std::string> TextFileDevice::PageLines(const ReportPage& page, int32_t count)
{
    // Texts from the top down, those of one line (tops less than half a row apart) on one
    // row, and every line on a row of its own even where the grid's rows are coarser.
    std::vector<const PageItem*> texts;
    for (const PageItem& item : page.items)
        if (std::holds_alternative<PageText>(item.what)) texts.push_back(&item);
    // The stable sort keeps texts with equal tops in the order the page lists them.
    std::stable_sort(texts.begin(), texts.end(),
                     [](const PageItem* a, const PageItem* b) { return a->box.top < b->box.top; });
    std::vector<std::string> lines;
    Microns lineTop = 0;
    for (const PageItem* item : texts) {
        const PageText& text = std::get<PageText>(item->what);
        const std::string words = ShownText(text, page.number, count);
        // Empty or blank texts are passed over before they can open a row.
        if (words.find_first_not_of(' ') == std::string::npos) continue;
        // The distance is measured from the first text of the line, not from the previous one, so
        // a run of small steps can't draw ever lower texts into one row.
        if (lines.empty() || item->box.top - lineTop > kTextRow / 2) {
            const auto row = static_cast<std::size_t>(
                std::max<long>(0, std::lround(static_cast<double>(item->box.top) / kTextRow)));
            // Rows skipped on the way down become empty lines. With tops at 2540 and 4700 both
            // round to row 1: the first makes two lines and takes index 1, the second finds that
            // taken and grows the list to three, landing on index 2.
            lines.resize(std::max(row, lines.size()) + 1);
            lineTop = item->box.top;
        }
        std::string& line = lines.back();
        int column =
            static_cast<int>(std::lround(static_cast<double>(item->box.left) / kTextColumn));
        const int columns = static_cast<int>(item->box.width / kTextColumn);
        const int length = static_cast<int>(words.size());
        // Alignment works in whole columns, one byte being one character in code page 1252. A box
        // starting at column 10 and 10 columns wide sets a right-aligned word of 4 letters at
        // column 16. Words longer than the box start at its left edge.
        if (text.alignment == TextAlignment::Right) column += std::max(0, columns - length);
        if (text.alignment == TextAlignment::Center) column += std::max(0, (columns - length) / 2);
        column = std::max(column, 0);
        const std::size_t used = line.find_last_not_of(' ');
        // A text never overwrites another: it starts after what the line already holds.
        if (used != std::string::npos && static_cast<std::size_t>(column) <= used)
            column = static_cast<int>(used) + 2;
        // replace throws when its start lies beyond the end of the string, so the line is first
        // padded with blanks up to the column.
        if (line.size() < static_cast<std::size_t>(column))
            line.resize(static_cast<std::size_t>(column), ' ');
        line.replace(static_cast<std::size_t>(column), std::string::npos, words);
    }
    // For a line of nothing but blanks the search returns npos, and adding one wraps to zero, so
    // the whole line is erased.
    for (std::string& line : lines) line.erase(line.find_last_not_of(' ') + 1);
    return lines;
}

void TextFileDevice::Page(const ReportPage& page, int32_t count)
{
    if (failed_) return;
    // The form feed stands between pages, so there is none before the first or after the last.
    if (!first_) out_ << '\f';
    first_ = false;
    for (const std::string& line : PageLines(page, count)) out_ << line << "\r\n";
    // Flushing before the test brings out write errors, such as a full disk, with the page that
    // caused them.
    out_.flush();
    failed_ = !out_;
}

RtfFileDevice::RtfFileDevice(const std::filesystem::path& fileName)
    : out_(fileName, std::ios::binary | std::ios::trunc)
{
    // Ten characters to the inch: Courier New at 12 points; six lines to the inch.
    out_ << "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fmodern Courier New;}}\r\n"
            "\\f0\\fs24\\sl-240\\slmult0\r\n";
    failed_ = !out_;
}

RtfFileDevice::~RtfFileDevice()
{
    // Closes the group that the constructor opened with its first brace.
    out_ << "}\r\n";
}

void RtfFileDevice::Page(const ReportPage& page, int32_t count)
{
    if (failed_) return;
    if (!first_) out_ << "\\page\r\n";
    first_ = false;
    for (const std::string& line : TextFileDevice::PageLines(page, count)) {
        for (const char c : line) {
            // Where char is signed, bytes from 0x80 up would be negative: the comparison below
            // would miss them and the hex form would come out too long. As an unsigned value, 0xE9
            // is written as \'e9.
            const auto byte = static_cast<unsigned char>(c);
            // These three characters are RTF syntax and need a backslash in front to appear as
            // text.
            if (c == '\\' || c == '{' || c == '}') {
                out_ << '\\' << c;
            } else if (byte >= 0x80 || byte < 0x20) {
                char hex[8];
                std::snprintf(hex, sizeof hex, "\\'%02x", byte);
                out_ << hex;
            } else {
                out_ << c;
            }
        }
        out_ << "\\par\r\n";
    }
    out_.flush();
    failed_ = !out_;
}

HtmlFileDevice::HtmlFileDevice(const std::filesystem::path& fileName, const std::string& title)
    : out_(fileName, std::ios::binary | std::ios::trunc)
{
    // The charset must name code page 1252, because texts go out as the bytes they are, without
    // conversion. The style places every element inside a page absolutely, so the left and top
    // written for each item count from the page's corner.
    out_ << "<!DOCTYPE html>\n<html><head><meta charset=\"windows-1252\"><title>" << Escaped(title)
         << "</title>\n<style>.page{position:relative;overflow:hidden;background:#fff;margin:8px "
            "auto;"
            "border:1px solid #888}.page *{position:absolute;margin:0;white-space:pre}</style>"
            "</head><body>\n";
    failed_ = !out_;
}

HtmlFileDevice::~HtmlFileDevice()
{
    // Closes the elements opened by the constructor, so the document is complete once the device
    // is destroyed.
    out_ << "</body></html>\n";
}

void HtmlFileDevice::Page(const ReportPage& page, int32_t count)
{
    if (failed_) return;
    out_ << "<div class=\"page\" id=\"page" << page.number
         << "\" style=\"width:" << Millimetres(page.width) << ";height:" << Millimetres(page.height)
         << "\">\n";
    // Elements follow the order of the items, so later ones lie on top, as they do when painted.
    for (const PageItem& item : page.items) {
        const PageRect& b = item.box;
        const std::string place = "left:" + Millimetres(b.left) + ";top:" + Millimetres(b.top) +
                                  ";width:" + Millimetres(b.width) +
                                  ";height:" + Millimetres(b.height);
        if (const auto* text = std::get_if<PageText>(&item.what)) {
            const char* align = text->alignment == TextAlignment::Right    ? "right"
                                : text->alignment == TextAlignment::Center ? "center"
                                                                           : "left";
            out_ << "<div style=\"" << place << ";text-align:" << align << ";font-family:'"
                 << Escaped(text->font.name) << "';font-size:" << text->font.size
                 << "pt;color:" << CssColor(text->font.color)
                 << (text->font.bold ? ";font-weight:bold" : "")
                 << (text->font.italic ? ";font-style:italic" : "")
                 << (text->font.underline ? ";text-decoration:underline" : "");
            if (!text->transparent) out_ << ";background:" << CssColor(text->background);
            out_ << "\">" << Escaped(ShownText(*text, page.number, count)) << "</div>\n";
        } else if (const auto* shape = std::get_if<PageShape>(&item.what)) {
            // With border-box the border counts as part of the given width and height, so it stays
            // inside the item's box.
            out_ << "<div style=\"" << place
                 << ";box-sizing:border-box;background:" << CssColor(shape->brush)
                 << ";border:" << shape->penWidth << "pt solid " << CssColor(shape->pen)
                 << (shape->shape == ShapeKind::Ellipse     ? ";border-radius:50%"
                     : shape->shape == ShapeKind::RoundRect ? ";border-radius:25%"
                                                            : "")
                 << "\"></div>\n";
        } else if (const auto* line = std::get_if<PageLine>(&item.what)) {
            // Indexed by the value of LinePosition, so the order here has to follow the order of
            // that enumeration.
            static const char* const sides[] = {"top", "bottom", "left", "right"};
            out_ << "<div style=\"" << place << ";box-sizing:border-box;border-"
                 << sides[static_cast<int>(line->position)] << ":" << line->weight << "pt solid "
                 << CssColor(line->pen) << "\"></div>\n";
        } else if (const auto* picture = std::get_if<PagePicture>(&item.what)) {
            if (!picture->image) continue;
            // The picture is encoded as PNG in memory and embedded as base64, so the page needs no
            // image files beside it.
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            picture->image->save(&buffer, "PNG");
            out_ << "<img style=\"" << place
                 << ";object-fit:" << (picture->keepAspect ? "contain" : "fill")
                 << "\" src=\"data:image/png;base64," << png.toBase64().toStdString() << "\">\n";
        } else if (const auto* bars = std::get_if<PageBars>(&item.what)) {
            out_ << "<div style=\"" << place << ";text-align:center\">" << Escaped(bars->text)
                 << "</div>\n";
        }
    }
    out_ << "</div>\n";
    out_.flush();
    failed_ = !out_;
}

}  // namespace qel
