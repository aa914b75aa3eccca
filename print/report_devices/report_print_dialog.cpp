// The report print dialog's choices and checks. See report_print_dialog.h.
#include "print/report_devices/report_print_dialog.h"

#include <QPageSetupDialog>
#include <QPrinter>
#include <algorithm>
#include <charconv>

#include "platform/codepage.h"

#include "platform/paths.h"

namespace qel {
namespace {

// Prepares the report print dialog, checks what the user chose and filters the pages by that
// choice. Execute corrects the starting choice and hands the dialog a request whose callbacks lead
// back here; Accept is the check, and may change the choice as well as refuse it. A page list it
// parses stays in the dialog object for the caller to fetch after Execute and pass to ChosenPages,
// which then decides page by page what reaches the device.
constexpr ReportFileType kFileTypes[] = {
    {"PDFFile", "PDF File", "pdf"},
    {"HTMLFile", "HTML File", "htm"},
    {"HTMLLayerFile", "HTML Layer File", "htm"},
    {"ReportTextFile", "Report Text File", "txt"},
    {"RTFFile", "RTF File", "rtf"},
    {"GraphicFile", "Graphic File", "jpg"},
};

constexpr std::string_view kPageTextHint =
    "Enter page numbers and/or page ranges separated by commas.  For example, 1,3,5-12.";

void Show(std::string_view text)
{
    BoxRequest box;
    box.text = std::string(text);
    box.caption = "Print";
    box.flags = MB_OK;
    Dialogs().messageBox(box);
}

// Cuts blanks only, not tabs; a text of nothing but blanks gives an empty view.
std::string_view Trimmed(std::string_view text)
{
    const std::size_t from = text.find_first_not_of(' ');
    if (from == std::string_view::npos) return {};
    return text.substr(from, text.find_last_not_of(' ') - from + 1);
}

// A page number: digits only, from 1.
std::optional<int32_t> PageNumber(std::string_view text)
{
    text = Trimmed(text);
    int32_t n = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
    // The end test refuses trailing characters, as in "3x". A number too large for int32_t sets
    // the error and is refused too.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || n < 1)
        return std::nullopt;
    return n;
}

}  // namespace

std::span<const ReportFileType> ReportFileTypes()
{
    return kFileTypes;
}

// The match is exact, case included; nullptr means the class is no file type, which Execute takes
// as a choice to print.
const ReportFileType* ReportFileTypeOf(std::string_view deviceClass)
{
    for (const ReportFileType& type : kFileTypes)
        if (type.deviceClass == deviceClass) return &type;
    return nullptr;
}

// Splits at commas and expands ranges in the order typed: "1,3,5-7" gives 1, 3, 5, 6, 7. One bad
// part refuses the whole list, with a message that quotes it. Duplicates stay in.
std::optional<std::vector<int32_t>> ParsePageList(std::string_view text, std::string& message)
{
    if (Trimmed(text).empty()) {
        message = "No pages entered.";
        return std::nullopt;
    }
    std::vector<int32_t> pages;
    const auto refuse = [&](std::string_view part) {
        message = "\"" + std::string(Trimmed(part)) + "\" is no page or page range. " +
                  std::string(kPageTextHint);
        return std::nullopt;
    };
    // A list of a million pages is no list a person means.
    constexpr std::size_t kMostPages = 100000;
    std::size_t from = 0;
    for (;;) {
        // An empty part, as in "1,,3" or after a trailing comma, is no page number and is refused.
        const std::size_t comma = text.find(',', from);
        const std::string_view part =
            text.substr(from, comma == std::string_view::npos ? comma : comma - from);
        const std::size_t dash = part.find('-');
        // Without a dash the whole part is one number, used as both ends of the range. "-3" has an
        // empty first end and is refused, and so is "1-2-3", whose second end reads "2-3".
        const auto first = PageNumber(part.substr(0, dash));
        const auto last =
            dash == std::string_view::npos ? first : PageNumber(part.substr(dash + 1));
        // The size is tested before the range is expanded, so a huge range fills no memory:
        // "1-100000" just passes and "1-100001" does not. The order test comes first, so the
        // difference is not negative when it is cast.
        if (!first || !last || *last < *first ||
            pages.size() + static_cast<std::size_t>(*last - *first) >= kMostPages)
            return refuse(part);
        for (int32_t page = *first; page <= *last; ++page) pages.push_back(page);
        if (comma == std::string_view::npos) break;
        from = comma + 1;
    }
    return pages;
}

int CopiesOfText(std::string_view text)
{
    const auto n = PageNumber(text);
    // "5000" gives 999; "0", "abc" and a number too large to read give 1.
    return n ? std::min(*n, 999) : 1;
}

// With "pdf", "ORDERS" and "ORDERS." both become "ORDERS.pdf", while "ORDERS.X" keeps its own
// extension.
std::string WithDefaultExtension(std::string name, std::string_view extension)
{
    if (name.empty() || extension.empty()) return name;
    if (name.back() == '.') return name + std::string(extension);
    if (ExtractFileExt(name).empty()) return name + "." + std::string(extension);
    return name;
}

ChosenPages::ChosenPages(PageSink& to, const ReportPrintChoice& choice, std::vector<int32_t> pages,
                         int32_t current)
    : to_(to), choice_(choice), pages_(std::move(pages)), current_(current)
{
    // The binary search in Page needs sorted numbers. Pages still come out in report order and
    // once each, whatever order or repeats were typed.
    std::sort(pages_.begin(), pages_.end());
}

// Parity and range must both agree: pages 1-4 with odd parity let 1 and 3 through. The count is
// passed on unchanged, so it stays the report's total and not the number of pages sent.
void ChosenPages::Page(const ReportPage& page, int32_t count)
{
    const int32_t n = page.number;
    if (choice_.parity == ReportPageParity::Odd && n % 2 == 0) return;
    if (choice_.parity == ReportPageParity::Even && n % 2 != 0) return;
    if (choice_.range == ReportPageRange::CurrentPage && n != current_) return;
    if (choice_.range == ReportPageRange::Pages &&
        !std::binary_search(pages_.begin(), pages_.end(), n))
        return;
    to_.Page(page, count);
}

TppPrintDialog::TppPrintDialog(std::vector<ReportPrinter> printers, bool allowFile)
    : printers_(std::move(printers)), allowFile_(allowFile)
{
    // A printer named "Screen" is not offered as a place to print.
    printers_.erase(std::remove_if(printers_.begin(), printers_.end(),
                                   [](const ReportPrinter& p) { return p.name == "Screen"; }),
                    printers_.end());
    // Sorted so that the list reads by name; the first name is also what Execute falls back on.
    std::sort(printers_.begin(), printers_.end(),
              [](const ReportPrinter& a, const ReportPrinter& b) { return a.name < b.name; });
}

std::optional<ReportPrintChoice> TppPrintDialog::Execute(ReportPrintChoice choice)
{
    ReportPrintRequest request;
    request.printers = printers_;
    if (allowFile_)
        for (const ReportFileType& type : kFileTypes)
            request.deviceTypes.emplace_back(type.deviceClass, type.description);
    const auto offered = [&](const std::string& name) {
        return std::any_of(printers_.begin(), printers_.end(),
                           [&](const ReportPrinter& p) { return p.name == name; });
    };
    // A choice must name a printer on the list. With no printers the name is left alone, and
    // Accept refuses to print.
    if (!offered(choice.printer) && !printers_.empty()) choice.printer = printers_.front().name;
    // The device class decides whether the dialog starts on a file, whatever `toFile` said:
    // "RTFFile" starts on a file if files are allowed, and an empty class starts on the printer
    // with the first file type ready.
    if (!ReportFileTypeOf(choice.deviceType)) {
        choice.toFile = false;
        choice.deviceType = std::string(kFileTypes[0].deviceClass);
    } else {
        choice.toFile = allowFile_;
    }
    choice.copies = std::clamp(choice.copies, 1, 999);
    request.choice = choice;
    // Takes the choice by reference, so the extension that Accept adds reaches the caller's
    // choice.
    request.accept = [this](ReportPrintChoice& c) { return Accept(c); };
    request.fileRequest = [](const ReportPrintChoice& c) {
        const ReportFileType* type = ReportFileTypeOf(c.deviceType);
        FileRequest file;
        file.title = "Save As";
        file.fileName = c.fileName;
        file.folder = ExtractFilePath(c.fileName);
        file.defaultExt = type ? std::string(type->extension) : "txt";
        // For the PDF type this gives "PDF File|*.pdf|All files|*.*".
        file.filter = type ? std::string(type->description) + "|*." + std::string(type->extension) +
                                 "|All files|*.*"
                           : "Text files|*.TXT|All files|*.*";
        return file;
    };
    // Qt keeps a printer's own properties dialog to itself; its page set-up stands in.
    request.properties = [](const std::string& printer) {
        QPrinter setup;
        setup.setPrinterName(QStringFrom1252(printer));
        QPageSetupDialog(&setup).exec();
    };
    return Dialogs().reportPrint(request);
}

// Checks the page list first, then either the file or the printer. False refuses the choice after
// a message or a declined replacement.
bool TppPrintDialog::Accept(ReportPrintChoice& choice)
{
    const bool toFile = allowFile_ && choice.toFile;
    if (choice.range == ReportPageRange::Pages) {
        std::string message;
        std::optional<std::vector<int32_t>> pages = ParsePageList(choice.pages, message);
        if (!pages) {
            Show(message);
            return false;
        }
        // Stored only once the whole list has parsed. A list from an earlier try may remain after
        // the range is changed, but ChosenPages reads it only for the Pages range.
        pages_ = std::move(*pages);
    } else if (toFile) {
        // Asked only when no page list was given; with one, an empty name passes and the engine
        // puts in the export's own.
        if (Trimmed(choice.fileName).empty()) {
            Show("Please specify file name before continuing.");
            return false;
        }
    }
    if (toFile) {
        // The name that will be written is the one to ask about, extension and all.
        if (const ReportFileType* type = ReportFileTypeOf(choice.deviceType))
            choice.fileName = WithDefaultExtension(choice.fileName, type->extension);
        // A name that resolves is taken as an existing file, so a new name raises no question.
        if (ResolvePath(choice.fileName)) {
            Dialogs().beep(MB_ICONWARNING);
            BoxRequest box;
            box.text = choice.fileName + " already exists.\r\nDo you want to replace it?";
            box.caption = "Warning";
            box.flags = MB_YESNO | MB_ICONWARNING;
            // Any answer but Yes keeps the old file and refuses the choice.
            if (Dialogs().messageBox(box) != IDYES) return false;
        }
        return true;
    }
    // Reached only when printing, so a report can go to a file on a system without printers.
    if (printers_.empty()) {
        Show(kNoPrintersText);
        return false;
    }
    if (std::none_of(printers_.begin(), printers_.end(),
                     [&](const ReportPrinter& p) { return p.name == choice.printer; })) {
        Show("Windows cannot print due to a problem with the current printer setup.");
        return false;
    }
    return true;
}

}  // namespace qel
