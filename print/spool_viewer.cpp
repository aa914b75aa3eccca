// The spool viewer's pages, zoom, page box and printing; the window is a host's.
#include "print/spool_viewer.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iterator>

#include "core/output/output_position.h"
#include "core/output/print_destination.h"
#include "core/program/program.h"
#include "core/runtime/program_control_state.h"
#include "platform/dialogs.h"
#include "platform/paths.h"
#include "print/print_files.h"
#include "print/printer_control.h"

namespace qel {

namespace {

constexpr std::size_t kMaxShownLine = 255;
constexpr std::size_t kNarrowLine = 80;
constexpr char kFormFeed = '\f';
constexpr int32_t kMinFontSize = 2, kMaxFontSize = 36, kFineZoomUpTo = 15;

bool IsControlLine(std::string_view line)
{
    const char mark = kSpoolControlMark[0];
    return (!line.empty() && line[0] == mark) || (line.size() > 1 && line[1] == mark);
}

std::vector<std::string> ReadLines(const std::string& name)
{
    std::vector<std::string> lines;
    const auto path = ResolvePath(name);
    if (!path) return lines;
    std::ifstream in(*path, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    for (std::size_t at = 0; at < bytes.size();) {
        std::size_t end = bytes.find('\n', at);
        if (end == std::string::npos) end = bytes.size();
        std::string line = bytes.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        at = end + 1;
    }
    return lines;
}

}  // namespace

SpoolViewer::SpoolViewer(TPrgData& program, int32_t pageCount)
    : program_(program), lines_(ReadLines(program.print.fileName)),
      pageCount_(std::max(pageCount, 1))
{
    pageStarts_.push_back(0);
    for (std::size_t i = 0; i < lines_.size(); ++i)
        if (!lines_[i].empty() && lines_[i][0] == kFormFeed) pageStarts_.push_back(i + 1);
    SkipToPage(1);
}

std::vector<std::string_view> SpoolViewer::PageLines(int32_t p) const
{
    std::vector<std::string_view> out;
    const auto index = static_cast<std::size_t>(p - 1);
    if (p < 1 || index >= pageStarts_.size()) return out;
    for (std::size_t i = pageStarts_[index]; i < lines_.size(); ++i) {
        if (!lines_[i].empty() && lines_[i][0] == kFormFeed) break;
        out.push_back(lines_[i]);
    }
    return out;
}

void SpoolViewer::SkipToPage(int32_t page)
{
    if (page < 1 || page > pageCount_) return;
    page_ = page;
    shown_.clear();
    for (std::string_view line : PageLines(page_)) {
        if (line.size() > kNarrowLine) wide_ = true;
        if (IsControlLine(line)) continue;
        line = line.substr(0, kMaxShownLine);
        line = line.substr(0, line.find_last_not_of(' ') + 1);
        shown_.emplace_back(line);
    }
    Changed();
}

void SpoolViewer::ZoomIn()
{
    fontSize_ = std::min(kMaxFontSize, fontSize_ + (fontSize_ > kFineZoomUpTo ? 2 : 1));
    Changed();
}

void SpoolViewer::ZoomOut()
{
    fontSize_ = std::max(kMinFontSize, fontSize_ - (fontSize_ > kFineZoomUpTo ? 2 : 1));
    Changed();
}

bool SpoolViewer::GotoPage(std::string& boxText)
{
    int32_t page = 0;
    const char* first = boxText.data();
    const char* last = first + boxText.size();
    while (first != last && *first == ' ') ++first;
    while (last != first && last[-1] == ' ') --last;
    const auto [end, ec] = std::from_chars(first, last, page);
    if (first == last || ec != std::errc{} || end != last) {
        Dialogs().messageBox({std::string(kGotoPageText), std::string(kGotoPageCaption),
                              MB_OK | MB_ICONINFORMATION});
        boxText.clear();
        return false;
    }
    SkipToPage(page);
    return true;
}

void SpoolViewer::PrintPages(int32_t from, int32_t to)
{
    from = std::clamp(from, 1, pageCount_);
    to = std::clamp(to, from, pageCount_);
    const bool compressed =
        wide_ && Dialogs().messageBox({std::string(kCompressedText),
                                       std::string(kCompressedCaption),
                                       MB_YESNO | MB_ICONQUESTION}) == IDYES;
    TPrgData& p = program_;
    const bool laser = ControlState(p).printer.laser;
    SetPrintDestination(p, 'P');
    if (laser) SendPrinterCode(p, Operand{}, "66LNS");
    if (compressed) SendPrinterCode(p, Operand{}, "PCMP");
    for (int32_t page = from; page <= to && !p.run.stopFlag; ++page) {
        if (static_cast<std::size_t>(page - 1) >= pageStarts_.size()) break;
        for (std::string_view line : PageLines(page)) {
            if (IsControlLine(line)) continue;
            OutputValueText(p, std::string(line));
            OutputNewLine(p);
        }
        // A page of the spool that a form feed ended ends a printed page.
        if (static_cast<std::size_t>(page) < pageStarts_.size()) EndOutputPage(p);
    }
    if (compressed) SendPrinterCode(p, Operand{}, "PREG");
    if (laser) SendPrinterCode(p, Operand{}, "60LNS");
    SetPrintDestination(p, 'S');
    SkipToPage(from);
}

std::string SpoolViewer::PageText() const
{
    return std::to_string(page_) + " of " + std::to_string(pageCount_);
}

void SpoolViewer::Changed()
{
    if (changed) changed();
}

SpoolViewerHost& InstalledSpoolViewerHost()
{
    static SpoolViewerHost host;
    return host;
}

void ShowSpoolViewer(TPrgData& program, int32_t pageCount)
{
    const SpoolViewerHost& host = InstalledSpoolViewerHost();
    if (!host) return;
    SpoolViewer viewer(program, pageCount);
    host(viewer);
}

}  // namespace qel
