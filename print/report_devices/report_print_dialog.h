// The report print dialog (TppPrintDialog): what it offers for a run that shows a dialog, and
// the checks of its OK, which keep it open with a message until the choice can be printed.
// The dialog itself is the dialog service's (platform/dialogs.h), so that tests answer it.
//
// Invariants:
//  - An accepted choice names a page list that is not empty when Pages was chosen, and, when
//    printing to a file, a file name with an extension that does not name an existing file
//    unless the user agreed to replace it; otherwise it names one of the offered printers.
//  - Every message of the dialog is owned by it: it comes through the dialog service while
//    the dialog is open.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dialogs.h"
#include "print/report/report_pages.h"

namespace qel {

// A file device the dialog offers: its class, its description and default extension.
struct ReportFileType {
    std::string_view deviceClass;
    std::string_view description;
    std::string_view extension;  // without the dot
};
std::span<const ReportFileType> ReportFileTypes();
// The type of a device class; nothing for a class the dialog does not offer.
const ReportFileType* ReportFileTypeOf(std::string_view deviceClass);

inline constexpr std::string_view kNoPrintersText =
    "There are no printers connected to your computer.";

// The pages of a page text: numbers and ranges ("5-12") apart by commas, in the order given.
// Nothing, with the message to show, for an empty text, a page 0, a range that runs
// backwards, or anything else.
std::optional<std::vector<int32_t>> ParsePageList(std::string_view text, std::string& message);

// The copies a copies box holds when it is left: 1 for a text that is no whole number, and
// never outside 1..999.
int CopiesOfText(std::string_view text);

// `name` with "." and `extension` appended when it has none, or `extension` alone when it
// ends with ".".
std::string WithDefaultExtension(std::string name, std::string_view extension);

// Passes on to `to` the pages a print choice selects: its range (`current` for the current
// page, `pages` for Pages), then odd or even pages.
class ChosenPages final : public PageSink {
public:
    ChosenPages(PageSink& to, const ReportPrintChoice& choice, std::vector<int32_t> pages,
                int32_t current);
    void Page(const ReportPage& page, int32_t count) override;

private:
    PageSink& to_;
    const ReportPrintChoice& choice_;
    std::vector<int32_t> pages_;
    int32_t current_;
};

class TppPrintDialog {
public:
    // `allowFile`: whether the run may print to a file.
    TppPrintDialog(std::vector<ReportPrinter> printers, bool allowFile);

    // Shows the dialog with `choice` first; the accepted choice, nothing when cancelled.
    std::optional<ReportPrintChoice> Execute(ReportPrintChoice choice);
    // The checks of OK, as Execute runs them; true when the dialog may close.
    bool Accept(ReportPrintChoice& choice);

    // The pages of the last accepted Pages choice.
    const std::vector<int32_t>& Pages() const { return pages_; }

private:
    std::vector<ReportPrinter> printers_;
    bool allowFile_;
    std::vector<int32_t> pages_;
};

}  // namespace qel
