// Print files and printers behind the print seam.
#include "print/print_output.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPen>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QStringList>

#include <algorithm>
#include <vector>

#include "core/program/program.h"
#include "core/program/run_errors.h"
#include "core/runtime/program_control_state.h"
#include "platform/codepage.h"
#include "platform/dialogs.h"
#include "print/print_commands.h"
#include "print/print_files.h"
#include "print/printer_control.h"

namespace qel {

namespace {

constexpr std::size_t kMaxPrinterName = 40;
constexpr char kFormFeed = '\f';
constexpr int kRawJobMilliseconds = 30000;

QString FromProgramText(std::string_view text)
{
    return QString::fromStdString(Utf8From1252(text));
}

// Text at character cells on a Qt printer.
class CanvasBackend final : public PrinterBackend {
public:
    explicit CanvasBackend(std::string_view printer) : printer_(QPrinter::HighResolution)
    {
        // With no name given, QPrinter stays on the system's default printer.
        if (!printer.empty()) printer_.setPrinterName(QString::fromStdString(std::string(printer)));
    }
    bool Begin(const PrinterSettings& s, int32_t fontSize) override
    {
        marginTop_ = s.marginTop;
        marginSide_ = s.marginSide;
        font_ = QFont(QString::fromStdString(s.fontName));
        font_.setStyleHint(QFont::Monospace);
        font_.setBold(s.bold);
        if (!painter_.begin(&printer_)) return false;
        // The size is set only once the painter is active, because a QPainter that has not begun
        // takes no font.
        SetFontSize(fontSize);
        return true;
    }
    // A painter that never began has nothing to finish and counts as success.
    bool End() override { return !painter_.isActive() || painter_.end(); }
    void NewPage() override { printer_.newPage(); }
    void Text(int32_t column, int32_t line, std::string_view text) override
    {
        // Metrics are taken for the printer, not the screen, so cells are in printer pixels. Cell
        // (1, 1) starts at the margins; with a side margin of 100 and characters 50 wide, column 3
        // starts at 100 + 2 * 50 = 200. The ascent is added because drawText wants the baseline,
        // not the top of the line.
        const QFontMetrics metrics(painter_.font(), &printer_);
        const int x = marginSide_ + (column - 1) * metrics.averageCharWidth();
        const int y = marginTop_ + (line - 1) * LineHeight() + metrics.ascent();
        painter_.drawText(x, y, FromProgramText(text));
    }
    // Bytes have no place on a canvas, so the line ends OutputNewLine sends are dropped here; text
    // moves down only through the line number given to Text.
    void Raw(std::string_view) override { }
    void SetFontSize(int32_t points) override
    {
        // QFont refuses point sizes of zero or less, hence the floor of 1.
        font_.setPointSize(std::max(1, points));
        painter_.setFont(font_);
    }
    void Box(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t penWidth,
             uint32_t color) override
    {
        // Text is drawn with the painter's pen too, so the box's colour must not stay behind for
        // the lines that follow.
        const QPen saved = painter_.pen();
        const QBrush brush = painter_.brush();
        // Red is the lowest byte and blue the third: 0xFF8000 gives red 0, green 128, blue 255.
        QPen pen(QColor::fromRgb(color & 0xff, (color >> 8) & 0xff, (color >> 16) & 0xff));
        pen.setWidth(penWidth);
        painter_.setPen(pen);
        painter_.setBrush(Qt::NoBrush);
        if (x1 == x2 || y1 == y2)
            painter_.drawLine(x1, y1, x2, y2);
        else
            painter_.drawRect(x1, y1, x2 - x1, y2 - y1);
        painter_.setPen(saved);
        painter_.setBrush(brush);
    }
    int32_t LineHeight() override
    {
        const QFontMetrics metrics(painter_.font(), &printer_);
        return metrics.height() + metrics.leading();
    }
    int32_t CharacterWidth() override
    {
        return QFontMetrics(painter_.font(), &printer_).averageCharWidth();
    }

private:
    QPrinter printer_;
    QPainter painter_;
    QFont font_;
    int32_t marginTop_ = 0;
    int32_t marginSide_ = 0;
};

// The document's bytes, handed to the print queue as one raw job at its end.
class RawQueueBackend final : public PrinterBackend {
public:
    explicit RawQueueBackend(std::string_view queue) : queue_(queue) { }
    bool Begin(const PrinterSettings&, int32_t) override { return true; }
    bool End() override
    {
        // An empty document starts no job and counts as printed.
        if (bytes_.empty()) return true;
        QStringList arguments;
        // Without a queue name lp picks its own default destination.
        if (!queue_.empty()) arguments << "-d" << QString::fromStdString(queue_);
        arguments << "-o"
                  << "raw";
        QProcess lp;
        lp.start("lp", arguments);
        if (!lp.waitForStarted()) {
            RunWarning("The print queue could not be reached; the document was not printed.");
            return false;
        }
        lp.write(bytes_.data(), static_cast<qint64>(bytes_.size()));
        // lp reads the document from its standard input until the end; without this close it would
        // go on waiting and the wait below would run out.
        lp.closeWriteChannel();
        bytes_.clear();
        // The exit code means something only after a normal exit, so that is checked first. A job
        // still running after 30 seconds counts as refused.
        if (!lp.waitForFinished(kRawJobMilliseconds) || lp.exitStatus() != QProcess::NormalExit ||
            lp.exitCode() != 0) {
            RunWarning("The print queue refused the document; it was not printed.");
            return false;
        }
        return true;
    }
    void NewPage() override { bytes_ += kFormFeed; }
    // The cell position is ignored: in a direct document only the bytes sent, line ends included,
    // place the text.
    void Text(int32_t, int32_t, std::string_view text) override { bytes_ += text; }
    void Raw(std::string_view bytes) override { bytes_ += bytes; }
    void SetFontSize(int32_t) override { }
    void Box(int32_t, int32_t, int32_t, int32_t, int32_t, uint32_t) override { }
    int32_t LineHeight() override { return 0; }
    int32_t CharacterWidth() override { return 0; }

private:
    std::string queue_;
    std::string bytes_;
};

}  // namespace

std::unique_ptr<PrinterBackend> SystemPrinterBackend(std::string_view printer, bool direct)
{
    if (direct) return std::make_unique<RawQueueBackend>(printer);
    return std::make_unique<CanvasBackend>(printer);
}

std::string PrinterNameWithoutPort(std::string_view name)
{
    // The cut comes first, so " on " is found only if it lies wholly within the first 40 bytes.
    // The first match wins: "Laser on LPT1" becomes "Laser".
    std::string result(name.substr(0, std::min(name.size(), kMaxPrinterName)));
    const std::size_t on = result.find(" on ");
    if (on != std::string::npos) result.resize(on);
    return result;
}

PrintOutput::PrintOutput(PrinterBackendFactory factory) : factory_(std::move(factory)) { }

std::string PrintOutput::CurrentPrinterName()
{
    if (!printerName.empty()) return PrinterNameWithoutPort(printerName);
    // Qt's name is turned into the program's code page before the cut, so that 40 bytes are 40
    // characters.
    return PrinterNameWithoutPort(Utf8To1252(QPrinterInfo::defaultPrinterName().toStdString()));
}

DocumentStart PrintOutput::BeginDocument(TPrgData& p)
{
    // A document still open is finished first, which for a direct one means its job is sent now.
    EndDocument(p);
    const PrinterSettings& settings = ControlState(p).printer;
    backend_ = factory_(printerName, settings.direct);
    if (backend_ == nullptr || !backend_->Begin(settings, p.print.regularFontSize)) {
        // A backend that could not begin is dropped at once, so the output methods see no document
        // and discard what they get.
        backend_.reset();
        p.print.status = kPrinterRefused;
        return DocumentStart::Failed;
    }
    p.print.status = kPrintReady;
    return DocumentStart::Started;
}

void PrintOutput::EndDocument(TPrgData& p)
{
    if (backend_ == nullptr) return;
    if (!backend_->End()) p.print.status = kPrinterRefused;
    backend_.reset();
}

int32_t PrintOutput::LineHeight(std::string_view, int32_t size, bool)
{
    // With no document open there is nothing to measure, so the font size itself stands in for the
    // line height.
    return backend_ != nullptr ? backend_->LineHeight() : size;
}

void PrintOutput::FormFeed(TPrgData& p)
{
    // The pending page request is settled for every destination, even one that has no pages.
    ControlState(p).newPage = false;
    switch (p.print.destination) {
    case 'D':
        WritePrintFile(p, std::string_view(&kFormFeed, 1));
        return;
    case 'W':
        WritePrintFile(p, std::string(1, kFormFeed) + std::string(kPrintLineEnd));
        ++p.print.pageCount;
        return;
    case 'P':
        break;
    default:
        return;
    }
    if (backend_ == nullptr) return;
    if (!ControlState(p).printer.direct) {
        backend_->NewPage();
        return;
    }
    const int32_t paper = p.print.paperLines;
    // The test for zero or less also guards the loop below, which would never end without a
    // positive paper length.
    if (paper == 66 || paper <= 0) {
        backend_->Raw(std::string_view(&kFormFeed, 1));
        return;
    }
    // Paper of another length is fed by its remaining lines, which the printer's own form
    // feed would not know.
    int32_t line = p.print.lineCounter;
    while (line > paper) line -= paper;
    for (int32_t n = paper - line + 1; n > 0; --n) backend_->Raw(kPrintLineEnd);
}

bool PrintOutput::LoadPrinterControlFile(std::string_view driver)
{
    // The qel:: prefix reaches the free function; without it the method would call itself. The
    // same holds for ClosePrintFile below.
    return qel::LoadPrinterControlFile(driver);
}

int32_t PrintOutput::OutputText(TPrgData& p, std::string_view text)
{
    switch (p.print.destination) {
    case 'D':
    case 'W':
        WritePrintFile(p, text);
        break;
    case 'P':
        if (backend_ == nullptr) break;
        if (ControlState(p).printer.direct)
            backend_->Raw(text);
        else
            backend_->Text(p.print.columnCounter, p.print.lineCounter, text);
        break;
    default:
        return 0;
    }
    // The full length is returned even when no document is open or the write failed; failures show
    // in the print status, not here. Zero comes back for an unknown destination or empty text.
    return static_cast<int32_t>(text.size());
}

void PrintOutput::OutputNewLine(TPrgData& p)
{
    if (p.print.destination == 'P') {
        if (backend_ != nullptr) backend_->Raw(kPrintLineEnd);
        return;
    }
    WritePrintFile(p, kPrintLineEnd);
}

void PrintOutput::ClosePrintFile(TPrgData& p)
{
    qel::ClosePrintFile(p);
}

void PrintOutput::SendRaw(TPrgData&, std::string_view bytes)
{
    if (backend_ != nullptr) backend_->Raw(bytes);
}

void PrintOutput::SetFontSize(TPrgData& p, int32_t points)
{
    if (backend_ == nullptr) return;
    backend_->SetFontSize(points);
    // The stored line height must follow the font, or later line positions would be reckoned with
    // the old size.
    ControlState(p).printer.lineHeight = backend_->LineHeight();
}

void PrintOutput::DrawBox(TPrgData&, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                          int32_t penWidth, uint32_t color)
{
    if (backend_ != nullptr) backend_->Box(x1, y1, x2, y2, penWidth, color);
}

int32_t PrintOutput::CharacterWidth(TPrgData&)
{
    // Zero means there is no character grid, either because no document is open or because it is a
    // direct one.
    return backend_ != nullptr ? backend_->CharacterWidth() : 0;
}

void PrintOutput::SelectPrintDestination(TPrgData& program, char letter)
{
    qel::SelectPrintDestination(program, letter);
}

void PrintOutput::SelectDiskDestination(TPrgData& program, std::string_view fileName)
{
    qel::SelectPrintDestination(program, 'D', fileName);
}

std::optional<std::string> PrintOutput::ChoosePrinter()
{
    NamePickRequest request;
    request.caption = "Print Setup";
    request.listCaption = "Printers";
    request.nameCaption = "Printer";
    for (const QString& name : QPrinterInfo::availablePrinterNames())
        request.entries.push_back(Utf8To1252(name.toStdString()));
    if (request.entries.empty()) return std::nullopt;
    // The check keeps its own copy of the names, so it does not depend on the request it is stored
    // in. Only a listed name is accepted.
    const std::vector<std::string> known = request.entries;
    request.accept = [known](const std::string& name) {
        return std::find(known.begin(), known.end(), name) != known.end();
    };
    std::optional<std::string> chosen = Dialogs().pickName(request);
    // The choice takes effect at the next BeginDocument; an open document keeps its backend. When
    // nothing is chosen the old name stays.
    if (chosen) printerName = *chosen;
    return chosen;
}

}  // namespace qel
