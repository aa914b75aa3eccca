// The report engine. See report_engine.h.
#include "print/report_devices/report_engine.h"

#include <memory>

#include "core/program/program.h"
#include "core/program/run_errors.h"
#include "platform/calendar.h"
#include "platform/paths.h"
#include "print/report/report_layout.h"
#include "print/report_devices/page_devices.h"

namespace qel {
namespace {

void Refuse(TPrgData& p, const std::string& message)
{
    RunWarning(message);
    p.print.error = kReportDeviceError;
}

// The device of a file export; nothing, after saying why, when it cannot be had.
std::unique_ptr<FileDevice> FileDeviceFor(TPrgData& p, TReport& report, const ReportOutput& out)
{
    const std::optional<std::filesystem::path> path = ResolveNewPath(out.fileName);
    if (!path) {
        Refuse(p, "The report file " + out.fileName + " cannot be written.");
        return nullptr;
    }
    const std::string& title = report.Template().report.page.documentName;
    if (out.deviceClass == "PDFFile") return std::make_unique<PdfFileDevice>(*path, title);
    if (out.deviceClass == "ReportTextFile") return std::make_unique<TextFileDevice>(*path);
    if (out.deviceClass == "HTMLFile" || out.deviceClass == "HTMLLayerFile")
        return std::make_unique<HtmlFileDevice>(*path, title);
    if (out.deviceClass == "GraphicFile") {
        std::string format = ExtractFileExt(out.fileName);
        if (!format.empty()) format.erase(0, 1);
        if (ImageFileDevice::Writes(format)) return std::make_unique<ImageFileDevice>(*path, format);
    }
    Refuse(p, "The report cannot be written as " + out.deviceClass + " (" + ExtractFileExt(out.fileName) +
                  "): this runtime has no such device.");
    return nullptr;
}

}  // namespace

void LayoutReportEngine::RunReport(TPrgData& p, TReport& report, const ReportOutput& out)
{
    if (out.deviceKind != "FILE") {
        RunWarning("This runtime cannot show or print banded reports: the report was not printed.");
        return;
    }
    std::unique_ptr<FileDevice> device = FileDeviceFor(p, report, out);
    if (!device) return;
    LayOutReport(report, *device, Now());
    if (device->Failed()) Refuse(p, "The report file " + out.fileName + " could not be written.");
}

void InstallLayoutReportEngine()
{
    static LayoutReportEngine engine;
    InstallReportEngine(&engine);
}

}  // namespace qel
