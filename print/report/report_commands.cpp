// The report statements and the loading of templates. See report_commands.h.
#include "print/report/report_commands.h"

#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

#include "core/program/opcodes.h"
#include "core/program/print_layouts.h"
#include "core/program/program.h"
#include "core/program/program_services.h"
#include "core/program/run_errors.h"
#include "core/program/trace.h"
#include "core/runtime/cipher.h"
#include "core/runtime/program_control_state.h"
#include "core/shared/runtime_services.h"
#include "core/shared/runtime_settings.h"
#include "core/values/text_utils.h"
#include "core/vm/operands.h"
#include "platform/codepage.h"
#include "platform/input_file.h"
#include "platform/paths.h"

namespace qel {
namespace {

// Carries a banded report from its template to an output. SETUP_REPORT_BUFF for pipeline 1 loads a
// template and makes it the program's report; further setups add pipelines, and OUTPUT_REPORT_DATA
// and UPDATE_REPORT_DATA fill them. PRINT_REPORT chooses a printer or, through the table below, a
// file device, then hands the report to the installed engine. The report and its running flag live
// in the program's print state, and while the flag is set these statements refuse to touch the
// report.
constexpr ReportFileDevice kFileDevices[] = {
    {1, "RTFFile", ".RTF", true},        {2, "PDFFile", ".PDF", true},
    {3, "HTMLLayerFile", ".HTM", true},  {4, "HTMLFile", ".HTM", true},
    {5, "GraphicFile", ".JPG", true},    {6, "ExcelFile", ".XLS", false},
    {7, "QuattroFile", ".WQ1", false},   {8, "LotusFile", ".WK1", false},
    {9, "ReportTextFile", ".TXT", true}, {10, "ReportTextFile", ".TXT", true},
    {11, "GraphicFile", ".BMP", true},   {12, "GraphicFile", ".TIF", true},
};

// Until a report engine is installed, a run says what did not happen.
class RefusingEngine final : public ReportEngine {
public:
    void RunReport(TPrgData&, TReport&, const ReportOutput&) override
    {
        RunWarning("This runtime cannot print banded reports: the report was not printed.");
    }
};

// The slot holds a plain pointer that nothing here deletes, so an installed engine has to outlive
// its use. Null selects the refusing engine.
ReportEngine*& EngineSlot()
{
    static ReportEngine* engine = nullptr;
    return engine;
}

bool InRange(int n)
{
    return n >= 1 && n <= kReportPipelines;
}

std::string Trimmed(std::string_view text)
{
    return std::string(WithoutOuterBlanks(text));
}

// The bytes of the template: from the file-manager table or the disk, deciphered when the
// program enciphers its forms. Nothing, with the reason, when they cannot be had.
std::optional<std::vector<uint8_t>> TemplateBytes(TPrgData& p, const std::string& fileName,
                                                  bool enciphered, std::string& why)
{
    const std::string phrase =
        p.header.formPhrase != 0 ? ValueText(p, Operand{'C', p.header.formPhrase}) : std::string();
    // When the file manager is in use its table is the only source: a template missing there is
    // not looked for on disk.
    if (Settings().fileMgrInUse) {
        std::optional<ProgramStream> stream = Services().programs->FindProgramStream(fileName);
        if (!stream) {
            why = "it is not in the file-manager table";
            return std::nullopt;
        }
        if (enciphered && !DecipherFormStream(stream->bytes, phrase)) {
            why = "it cannot be deciphered";
            return std::nullopt;
        }
        return std::move(stream->bytes);
    }
    // A name without a folder is taken to lie beside the program's file; one with a folder is used
    // as given.
    const std::string path =
        ExtractFilePath(fileName).empty() ? ExtractFilePath(p.fileName) + fileName : fileName;
    if (enciphered) {
        std::vector<uint8_t> plain;
        if (!DecipherFormFile(path, phrase, plain, forms::kMaxFormFileSize, why))
            return std::nullopt;
        return plain;
    }
    const std::optional<std::filesystem::path> found = ResolvePath(path);
    // This reason stands when the path resolves to nothing; when a file is found, ReadInputFile
    // receives `why` to report its own failure.
    why = "it does not exist";
    return found ? ReadInputFile(*found, forms::kMaxFormFileSize, why) : std::nullopt;
}

// Restores the working folder a run may change (the export devices and dialogs do).
class WorkingFolderScope {
public:
    WorkingFolderScope() { folder_ = std::filesystem::current_path(error_); }
    ~WorkingFolderScope()
    {
        // The folder is restored only if it could be read at the start. The overload with an error
        // code is used because a destructor must not throw.
        if (!error_) std::filesystem::current_path(folder_, error_);
    }
    WorkingFolderScope(const WorkingFolderScope&) = delete;
    WorkingFolderScope& operator=(const WorkingFolderScope&) = delete;

private:
    std::filesystem::path folder_;
    std::error_code error_;
};

}  // namespace

ReportEngine& InstalledReportEngine()
{
    static RefusingEngine refusing;
    ReportEngine* engine = EngineSlot();
    return engine ? *engine : refusing;
}

void InstallReportEngine(ReportEngine* engine)
{
    EngineSlot() = engine;
}

std::optional<ReportFileDevice> ReportDeviceCode(int32_t code)
{
    // A code outside the table, 0 included, gives nullopt, which PRINT_REPORT takes as output to a
    // printer.
    for (const ReportFileDevice& device : kFileDevices)
        if (device.code == code) return device;
    return std::nullopt;
}

std::string ReportOutputFileName(const TPrgData& program, std::string_view name,
                                 std::string_view extension)
{
    std::string file = Trimmed(name);
    // A blank name falls back to the program's own file name, and a name without a folder goes to
    // the program's folder. With the program "/app/inv.prg" and ".PDF", "sales" becomes
    // "/app/sales.PDF" and a blank name "/app/inv.PDF".
    if (file.empty()) file = program.fileName;
    if (ExtractFilePath(file).empty()) file = ExtractFilePath(program.fileName) + file;
    return ChangeFileExt(file, extension);
}

std::optional<ReportTemplate> LoadReportTemplate(TPrgData& p, std::string_view name)
{
    const bool enciphered = p.header.formsEnciphered != 0;
    // Any extension in the given name is replaced, so the program's enciphering setting alone
    // decides which kind of file is opened.
    const std::string fileName = ChangeFileExt(name, enciphered ? ".RCY" : ".RTM");
    std::string why;
    std::optional<ReportTemplate> model;
    if (const auto bytes = TemplateBytes(p, fileName, enciphered, why)) {
        TemplateRead read;
        model.emplace();
        if (!ReadReportTemplateBytes(*bytes, *model, read)) {
            // The half-read model is dropped so that the single test below covers both missing
            // bytes and bytes that do not parse.
            model.reset();
            why = read.error.toStdString();
        } else if (!read.passedOver.isEmpty()) {
            // Parts the runtime does not handle cause a warning only; the template is still
            // returned and can be printed.
            RunWarning("The report template " + EchoedText(fileName) +
                       " holds what this runtime passes over: " +
                       EchoedText(To1252(forms::ListedPassedOver(read.passedOver)), 2000));
        }
    }
    if (!model) {
        // The actual reason goes only to the trace, while the warning shown to the user is the
        // same for every failure.
        if (TraceOn()) TraceError("The report template " + fileName + " cannot be read: " + why);
        RunWarning("The Report File Name: " + EchoedText(fileName) + " could not be found/run.");
    }
    return model;
}

void RunReport(TPrgData& p)
{
    // The run holds the report: nothing the engine's waits run can free it meanwhile.
    const std::shared_ptr<TReport> report = p.print.report;
    if (!report) return;
    // The engine may run events that end this program, so its life is watched from before the
    // call; afterwards `p` may be used only if the watch has not expired.
    const std::weak_ptr<ProgramControlState> alive = WatchProgram(p);
    const WorkingFolderScope folder;
    // Resetting and binding are repeated before each run, since a report stays in place after
    // printing and may be printed again.
    report->ResetPipelines();
    report->Template().report.tag = 1;
    report->BindPipelines(report->Template().report);
    // While this is set, output and update statements run from an event return silently, and setup
    // and print statements answer with a warning.
    p.print.reportRunning = true;
    InstalledReportEngine().RunReport(p, *report, report->output);
    // The engine's waits may have run events that ended the program.
    if (alive.expired()) return;
    p.print.reportRunning = false;
    // Events during the run may have made another program current, so this one is put back before
    // its statements continue.
    SetCurrentProgram(&p);
}

void CmdSETUP_REPORT_BUFF(TPrgData& p)
{
    if (p.print.reportRunning) {
        RunWarning(kReportRunningText);
        return;
    }
    int n = OperandInt(p, SetupReportBuffRecord::kPipeline);
    const int master = OperandInt(p, SetupReportBuffRecord::kLinkTo);
    const std::string name = Trimmed(OperandText(p, SetupReportBuffRecord::kReportName));
    // A report name given without a pipeline number means pipeline 1, the one that loads the
    // template.
    if (n == 0 && !name.empty()) n = 1;
    if (n < 0 || n > kReportPipelines) return;
    if (n == 1) {
        // The old report is released before the new template is read. If loading fails, the
        // program has no report, and later data and print statements do nothing.
        p.print.report.reset();
        std::optional<ReportTemplate> model = LoadReportTemplate(p, name);
        if (!model) {
            p.print.error = kReportTemplateError;
            return;
        }
        auto report = std::make_shared<TReport>(std::move(*model));
        report->Template().report.tag = 1;
        // Sub-report pipelines are registered while the report is still local, before it is
        // published in the print state and its first pipeline is built below.
        report->RegisterSubReportPipelines(report->Template().report);
        p.print.report = std::move(report);
    }
    // Pipelines after the first need a report from an earlier setup and are ignored without one. A
    // master number out of range is passed as 0.
    if (p.print.report) p.print.report->BuildPipeline(p, n, InRange(master) ? master : 0);
}

void CmdOUTPUT_REPORT_DATA(TPrgData& p)
{
    if (p.print.reportRunning || !p.print.report) return;
    const int n = OperandInt(p, ReportDataRecord::kPipeline);
    if (InRange(n)) p.print.report->AppendRecord(p, n);
}

void CmdUPDATE_REPORT_DATA(TPrgData& p)
{
    if (p.print.reportRunning || !p.print.report) return;
    const int n = OperandInt(p, ReportDataRecord::kPipeline);
    if (!InRange(n)) return;
    std::vector<std::string> names;
    // The list's fields hold the names of the columns to refill; a field never given a name
    // may hold zero bytes rather than blanks.
    for (const Operand& op : OperandList(p, ReportDataRecord::kFieldList)) {
        const std::string text = ValueText(p, op);
        // Names are upper-cased because the grid keeps its column names that way.
        names.push_back(UpperCase1252(Trimmed(text.substr(0, TextEndLength(text)))));
    }
    p.print.report->UpdateRecordFields(p, n, names);
}

void CmdPRINT_REPORT(TPrgData& p)
{
    if (!p.print.report) return;
    // A second run from an event during the preview would rebuild what the first reads.
    if (p.print.reportRunning) {
        RunWarning(kReportRunningText);
        return;
    }
    ReportOutput out;
    out.noDialog = OperandIsY(p, PrintReportRecord::kNoDialog);
    // Zero or a negative number of copies counts as one.
    out.copies = std::max(OperandInt(p, PrintReportRecord::kCopies), 1);
    if (const auto device = ReportDeviceCode(OperandInt(p, PrintReportRecord::kPrintToFile))) {
        // A known device that cannot be written ends the statement with an error code, before the
        // report's stored output settings are changed.
        if (!device->written) {
            RunWarning("The report cannot be written as " + std::string(device->deviceClass) +
                       ": this runtime writes no spreadsheet files.");
            p.print.error = kReportDeviceError;
            return;
        }
        out.deviceKind = "FILE";
        out.deviceClass = device->deviceClass;
        out.fileName =
            ReportOutputFileName(p, OperandText(p, PrintReportRecord::kName), device->extension);
    } else {
        out.deviceKind = UpperCase1252(Trimmed(OperandText(p, PrintReportRecord::kUsePrinter)));
    }
    // The settings are kept in the report because RunReport reads them from there when it calls
    // the engine.
    p.print.report->output = std::move(out);
    RunReport(p);
}

void InstallReportCommands(std::span<CommandHandler, kCommandSlots> table)
{
    table[kOpcodePRINT_REPORT] = CmdPRINT_REPORT;
    table[kOpcodeSETUP_REPORT_BUFF] = CmdSETUP_REPORT_BUFF;
    table[kOpcodeOUTPUT_REPORT_DATA] = CmdOUTPUT_REPORT_DATA;
    table[kOpcodeUPDATE_REPORT_DATA] = CmdUPDATE_REPORT_DATA;
}

}  // namespace qel
