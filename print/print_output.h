// The print seam filled: text, line ends and page ends to the print file (D, W) or to a
// printer (P), and the printers behind one interface.
//
// Invariants:
//  - A printer is driven either through its canvas (text at character cells, a new page for
//    a page end) or directly (the program's bytes as they stand); never both in one document.
//  - Direct printing sends the document to the named print queue as one raw job when the
//    document ends; the queue's name is handed to `lp` as an argument, never through a shell.
//    A job that `lp` did not take (not started, refused, not finished in time) is warned of
//    and left in the print status, never taken for printed.
//  - The backend lives from BeginDocument to EndDocument; without one, printer output is
//    dropped rather than written anywhere else.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/output/control_services.h"

namespace qel {

struct PrinterSettings;

// One printer document.
class PrinterBackend {
public:
    virtual ~PrinterBackend() = default;
    virtual bool Begin(const PrinterSettings& settings, int32_t fontSize) = 0;
    // False when the document did not reach the printer.
    virtual bool End() = 0;
    virtual void NewPage() = 0;
    // Canvas: text at the character cell (column, line), both from 1.
    virtual void Text(int32_t column, int32_t line, std::string_view text) = 0;
    // Direct: bytes as they stand.
    virtual void Raw(std::string_view bytes) = 0;
    virtual void SetFontSize(int32_t points) = 0;
    virtual void Box(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t penWidth,
                     uint32_t color) = 0;
    virtual int32_t LineHeight() = 0;
    virtual int32_t CharacterWidth() = 0;
};

// Makes the backend of a document: `direct` for raw bytes to `printer`.
using PrinterBackendFactory =
    std::function<std::unique_ptr<PrinterBackend>(std::string_view printer, bool direct)>;

// The system's printers: Qt's canvas, or raw bytes to a print queue.
std::unique_ptr<PrinterBackend> SystemPrinterBackend(std::string_view printer, bool direct);

// The name of a printer without its port: cut to 40 characters, then before " on ".
std::string PrinterNameWithoutPort(std::string_view name);

class PrintOutput final : public PrintServices {
public:
    explicit PrintOutput(PrinterBackendFactory factory = SystemPrinterBackend);

    std::string CurrentPrinterName() override;
    DocumentStart BeginDocument(TPrgData& program) override;
    void EndDocument(TPrgData& program) override;
    int32_t LineHeight(std::string_view fontName, int32_t size, bool bold) override;
    void FormFeed(TPrgData& program) override;
    bool LoadPrinterControlFile(std::string_view driver) override;
    int32_t OutputText(TPrgData& program, std::string_view text) override;
    void OutputNewLine(TPrgData& program) override;
    void ClosePrintFile(TPrgData& program) override;
    void SendRaw(TPrgData& program, std::string_view bytes) override;
    void SetFontSize(TPrgData& program, int32_t points) override;
    void DrawBox(TPrgData& program, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                 int32_t penWidth, uint32_t color) override;
    int32_t CharacterWidth(TPrgData& program) override;
    std::optional<std::string> ChoosePrinter() override;
    // A report MOUNT's destination: the same choice PON makes, "Print Where?" included.
    void SelectPrintDestination(TPrgData& program, char letter) override;
    void SelectDiskDestination(TPrgData& program, std::string_view fileName) override;

    // The printer name the next documents go to; empty: the system's default printer.
    std::string printerName;

private:
    PrinterBackendFactory factory_;
    std::unique_ptr<PrinterBackend> backend_;
};

}  // namespace qel
