// The printer control table, its files and the sending of codes.
#include "print/printer_control.h"

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "core/output/control_services.h"
#include "core/program/program.h"
#include "core/program/run_error_numbers.h"
#include "core/program/run_errors.h"
#include "core/runtime/program_control_state.h"
#include "core/runtime/sys_data.h"
#include "core/shared/runtime_services.h"
#include "core/values/text_utils.h"
#include "core/vm/operands.h"
#include "platform/paths.h"
#include "print/print_files.h"

namespace qel {

namespace {

// Keeps named printer codes in one process-wide table and turns a name or a list of values into
// output. LoadPrinterControlFile copies a file's records over the table and FindPrinterCode
// searches it. SendPrinterCode then decides by the program's destination and its direct flag
// whether a code becomes raw bytes, a font size on a canvas or a line in the spool. The table
// starts zeroed, so no name is found until it has been filled.
constexpr std::size_t kNameSize = 5;
// The 5 name bytes, this count byte and the 10 code bytes from offset 6 together fill the 16-byte
// entry exactly.
constexpr std::size_t kCountOffset = 5;
constexpr std::size_t kCodeOffset = 6;

std::string WithControlExtension(std::string_view name)
{
    std::string result(name);
    const std::size_t folder = result.find_last_of("\\/:");
    const std::size_t dot = result.rfind('.');
    // A dot counts only after the last folder separator: "a.b\prn" becomes "a.b\prn.CTL", while
    // "prn.old" becomes "prn.CTL".
    if (dot != std::string::npos && (folder == std::string::npos || dot > folder))
        result.resize(dot);
    return result + ".CTL";
}

// The pitch codes are acted on by a canvas and recorded in the spool rather than sent.
bool IsPitchCode(std::string_view name)
{
    return name == "PCMP" || name == "PREG";
}

void Send(TPrgData& p, std::string_view bytes)
{
    if (bytes.empty()) return;
    switch (p.print.destination) {
    case 'P':
        if (ControlState(p).printer.direct) Services().print->SendRaw(p, bytes);
        return;
    case 'D':
        WritePrintFile(p, bytes);
        return;
    default:
        return;
    }
}

}  // namespace

PrinterControlTable& PrinterControls()
{
    static PrinterControlTable table{};
    return table;
}

bool LoadPrinterControlFile(std::string_view name)
{
    const auto path = ResolvePath(WithControlExtension(name));
    std::ifstream in;
    if (path) in.open(*path, std::ios::binary);
    if (!in.is_open()) {
        RunWarningNo(kErrNoControlFile);
        return false;
    }
    std::array<char, kPrinterCodeEntries * kPrinterCodeEntrySize> bytes{};
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    const auto read = static_cast<std::size_t>(in.gcount());
    PrinterControlTable& table = PrinterControls();
    // Only bytes really read are copied, so a file that ends inside an entry changes just the
    // start of it: 20 bytes replace entry 0 and the first 4 name bytes of entry 1.
    for (std::size_t i = 0; i < read; ++i)
        table[i / kPrinterCodeEntrySize][i % kPrinterCodeEntrySize] =
            static_cast<uint8_t>(bytes[i]);
    return true;
}

std::optional<std::string> FindPrinterCode(std::string_view name)
{
    for (const PrinterControlEntry& entry : PrinterControls()) {
        const std::string_view stored(reinterpret_cast<const char*>(entry.data()), kNameSize);
        // An empty name is refused here because an entry of blanks trims to the same empty text.
        if (WithoutOuterBlanks(stored) != name || name.empty()) continue;
        const std::size_t count = std::min<std::size_t>(entry[kCountOffset], kPrinterCodeBytes);
        return std::string(reinterpret_cast<const char*>(entry.data() + kCodeOffset), count);
    }
    return std::nullopt;
}

void SendPrinterCode(TPrgData& p, Operand list, std::string_view name)
{
    if (p.formProgram && !SysData().display.useOldReports) return;
    const bool canvas = p.print.destination == 'P' && !ControlState(p).printer.direct;
    if (list.type != 0) {
        if (canvas) return;
        const std::vector<Operand> items = OperandList(p, list);
        // The limit applies to the size of the operand records in the list, not to the one byte
        // each of them sends.
        if (items.size() * kOperandSize > kMaxCodeListBytes) {
            RunWarningNo(kErrCodeListTooLong);
            return;
        }
        std::string bytes;
        for (const Operand& item : items) bytes.push_back(ValueChar(p, item));
        Send(p, bytes);
        return;
    }
    if (canvas) {
        if (name == "PCMP") Services().print->SetFontSize(p, p.print.compressedFontSize);
        if (name == "PREG") Services().print->SetFontSize(p, p.print.regularFontSize);
        return;
    }
    // The spool records a pitch code by its name; other named codes are dropped for this
    // destination.
    if (p.print.destination == 'W') {
        if (IsPitchCode(name)) WriteSpoolControlLine(p, name);
        return;
    }
    if (const auto code = FindPrinterCode(name)) Send(p, *code);
}

}  // namespace qel
