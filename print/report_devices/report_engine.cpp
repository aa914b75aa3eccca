// The report engine. See report_engine.h.
#include "print/report_devices/report_engine.h"

#include <QPrinterInfo>
#include <algorithm>
#include <memory>

#include "core/program/program.h"
#include "core/program/run_errors.h"
#include "core/shared/runtime_settings.h"
#include "platform/calendar.h"
#include "platform/codepage.h"
#include "platform/paths.h"
#include "print/report/report_layout.h"
#include "print/report_devices/page_devices.h"
#include "print/report_devices/report_preview.h"
#include "print/report_devices/report_print_dialog.h"

namespace qel {
namespace {

// Lays a report out and sends its pages to a printer, a file or the preview. RunReport takes its
// route from the output's device kind; Choose turns the output settings into a choice, and
// DeviceFor turns that choice into a device. Deliver joins the two, with a ChosenPages filter
// between whatever produces the pages and the device that takes them. Failures go through Refuse,
// which warns and sets the program's print error.
void Refuse(TPrgData& p, const std::string& message)
{
    RunWarning(message);
    p.print.error = kReportDeviceError;
}

// The print dialog compares a choice's printer name with these names exactly, so they must go
// through the same To1252 conversion as the default printer's name in Choose.
std::vector<ReportPrinter> SystemPrinters()
{
    std::vector<ReportPrinter> printers;
    for (const QPrinterInfo& info : QPrinterInfo::availablePrinters())
        printers.push_back(
            {To1252(info.printerName()), To1252(info.makeAndModel()), To1252(info.location())});
    return printers;
}

// The device a choice names; nothing, after saying why, when it cannot be had.
std::unique_ptr<PageDevice> DeviceFor(TPrgData& p, TReport& report, const ReportPrintChoice& choice)
{
    const std::string& title = report.Template().report.page.documentName;
    if (!choice.toFile) {
        auto printer =
            std::make_unique<PrinterDevice>(choice.printer, choice.copies, choice.collate, title);
        // Only the printer is tested here, before any page is laid out; the file devices are
        // returned untested, and Deliver asks them after the pages have gone.
        if (!printer->Failed()) return printer;
        // Without a printer installed the choice names none, and the message says so.
        Refuse(p, choice.printer.empty()
                      ? std::string("There is no printer to print to: the report was not printed.")
                      : "The printer " + choice.printer +
                            " cannot be reached: the report was not printed.");
        return nullptr;
    }
    const std::optional<std::filesystem::path> path = ResolveNewPath(choice.fileName);
    if (!path) {
        Refuse(p, "The report file " + choice.fileName + " cannot be written.");
        return nullptr;
    }
    const std::string& kind = choice.deviceType;
    if (kind == "PDFFile") return std::make_unique<PdfFileDevice>(*path, title);
    if (kind == "ReportTextFile") return std::make_unique<TextFileDevice>(*path);
    if (kind == "RTFFile") return std::make_unique<RtfFileDevice>(*path);
    if (kind == "HTMLFile" || kind == "HTMLLayerFile")
        return std::make_unique<HtmlFileDevice>(*path, title);
    if (kind == "GraphicFile") {
        // The image format comes from the file name: ".jpg" becomes "jpg". A format that Qt cannot
        // write falls through to the refusal below.
        std::string format = ExtractFileExt(choice.fileName);
        if (!format.empty()) format.erase(0, 1);
        if (ImageFileDevice::Writes(format))
            return std::make_unique<ImageFileDevice>(*path, format);
    }
    Refuse(p, "The report cannot be written as " + kind + " (" + ExtractFileExt(choice.fileName) +
                  "): this runtime has no such device.");
    return nullptr;
}

// Where the pages go: what the run's output settings say, through the print dialog unless
// the run asks for none. Nothing when the user cancelled.
std::optional<ReportPrintChoice> Choose(const ReportOutput& out, std::vector<int32_t>& pages)
{
    ReportPrintChoice choice;
    choice.printer = To1252(QPrinterInfo::defaultPrinterName());
    // A copy count of zero or less becomes one.
    choice.copies = std::max(out.copies, 1);
    choice.toFile = out.deviceKind == "FILE";
    choice.deviceType = out.deviceClass;
    choice.fileName = out.fileName;
    // With no dialog the settings stand as they are, and `pages` is left untouched.
    if (out.noDialog) return choice;
    TppPrintDialog dialog(SystemPrinters(), true);
    std::optional<ReportPrintChoice> chosen = dialog.Execute(choice);
    if (!chosen) return std::nullopt;
    // Pages chosen with no file name: the export's own name.
    if (chosen->toFile && chosen->fileName.empty()) chosen->fileName = out.fileName;
    pages = dialog.Pages();
    return chosen;
}

// Sends pages to the device of `choice`; `produce` hands them to the sink it is given.
template <class Produce>
void Deliver(TPrgData& p, TReport& report, const ReportPrintChoice& choice,
             std::vector<int32_t> pages, int32_t current, Produce produce)
{
    // The device comes first, so a refused choice costs no layout.
    std::unique_ptr<PageDevice> device = DeviceFor(p, report, choice);
    if (!device) return;
    // The filter drops pages only after they are produced, so a chosen range still lays out the
    // whole report and keeps its page count.
    ChosenPages chosen(*device, choice, std::move(pages), current);
    produce(chosen);
    if (device->Failed())
        Refuse(p, choice.toFile ? "The report file " + choice.fileName + " could not be written."
                                : "The report could not be printed on " + choice.printer + ".");
}

}  // namespace

void LayoutReportEngine::RunReport(TPrgData& p, TReport& report, const ReportOutput& out)
{
    // Taken once, so that the pages carry one print time however long the layout or the preview
    // lasts.
    const DateTime printTime = Now();
    const auto layOut = [&](PageSink& sink) { LayOutReport(report, sink, printTime); };
    if (!out.deviceKind.empty() && out.deviceKind != "FILE" && out.deviceKind != "ASK") {
        // A printer by name: no dialog and no preview.
        ReportPrintChoice choice;
        choice.printer = out.deviceKind;
        choice.copies = std::max(out.copies, 1);
        Deliver(p, report, choice, {}, 1, layOut);
        return;
    }
    if (!out.deviceKind.empty()) {
        std::vector<int32_t> pages;
        // The layout waits for the choice: a cancelled dialog lays out nothing and sets no print
        // error.
        if (const std::optional<ReportPrintChoice> choice = Choose(out, pages))
            Deliver(p, report, *choice, std::move(pages), 1, layOut);
        return;
    }
    PageList list;
    layOut(list);
    PreviewRequest request;
    // The request points into `list`, and its print function captures local variables by
    // reference, so both are good only while this call runs.
    request.pages = &list.pages;
    request.count = static_cast<int32_t>(list.pages.size());
    request.title = report.Template().report.page.documentName;
    request.zoom = ReadPreviewZoom();
    request.placement = Settings().reportPreview;
    request.print = [&](int32_t current) {
        std::vector<int32_t> pages;
        const std::optional<ReportPrintChoice> choice = Choose(out, pages);
        if (!choice) return;
        // Replays the held pages instead of calling layOut, with the shown page as the filter's
        // current page.
        Deliver(p, report, *choice, std::move(pages), current, [&](PageSink& sink) {
            for (const ReportPage& page : list.pages) sink.Page(page, request.count);
        });
    };
    WritePreviewZoom(InstalledPreviewer().Show(request));
}

void InstallLayoutReportEngine()
{
    // Static because only its address is handed over, and the address must stay good after this
    // function returns.
    static LayoutReportEngine engine;
    InstallReportEngine(&engine);
}

}  // namespace qel
