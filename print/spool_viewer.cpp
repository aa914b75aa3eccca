// The spool viewer's pages, zoom, page box and printing; the window is a host's.
#include "print/spool_viewer.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <utility>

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

// Pages a spool file by byte offset: one scan at construction records where each page starts, and
// a page's lines are reread from disk whenever it is shown or printed. Display and printing share
// ForEachLine but filter for themselves, so display cuts and trims lines while printing passes
// them on whole. A page move within range and a zoom both end in the changed callback, which lets
// a window redraw. ShowSpoolViewer builds the viewer and lends it to the installed host for one
// call.
constexpr std::size_t kMaxShownLine = 255;
constexpr std::size_t kNarrowLine = 80;
constexpr char kFormFeed = '\f';
constexpr int32_t kMinFontSize = 2, kMaxFontSize = 36, kFineZoomUpTo = 15;

bool IsControlLine(std::string_view line)
{
    const char mark = kSpoolControlMark[0];
    return (!line.empty() && line[0] == mark) || (line.size() > 1 && line[1] == mark);
}

// Reads lines whole, without their CR LF; a last line without a line end counts.
class LineReader {
public:
    // Binary mode keeps seek positions equal to the raw byte offsets PageStarts counts; text mode
    // could translate CR LF on Windows.
    LineReader(const std::string& path, int64_t from) : in_(path, std::ios::binary)
    {
        in_.seekg(from);
    }
    bool Next(std::string& line)
    {
        if (!std::getline(in_, line)) return false;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return true;
    }

private:
    std::ifstream in_;
};

bool EndsPage(std::string_view line)
{
    return !line.empty() && line[0] == kFormFeed;
}

// Where each page starts, in one pass over the file in blocks.
std::vector<int64_t> PageStarts(const std::string& path)
{
    // Page 1 starts at offset 0 even for an empty or unreadable file, so the list is never empty.
    std::vector<int64_t> starts{0};
    std::ifstream in(path, std::ios::binary);
    std::vector<char> block(1 << 16);
    int64_t at = 0;
    // Both flags outlive a block, so a form-feed line split across two reads is still recognised.
    bool lineStart = true, formFeedLine = false;
    // The last, short read fails the stream but still delivers bytes, hence the gcount test.
    while (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0) {
        const auto got = static_cast<std::size_t>(in.gcount());
        for (std::size_t i = 0; i < got; ++i, ++at) {
            const char c = block[i];
            if (lineStart) formFeedLine = c == kFormFeed;
            lineStart = c == '\n';
            // The next page starts after the whole form-feed line: in "A\n\fB\nC" the newline at
            // offset 4 gives the starts 0 and 5. A form-feed line without a line end starts no
            // page.
            if (lineStart && formFeedLine) starts.push_back(at + 1);
        }
    }
    return starts;
}

}  // namespace

SpoolViewer::SpoolViewer(TPrgData& program, int32_t pageCount)
    : program_(program), pageCount_(std::max(pageCount, 1))
{
    if (const auto path = ResolvePath(program.print.fileName)) path_ = path->string();
    pageStarts_ = path_.empty() ? std::vector<int64_t>{0} : PageStarts(path_);
    // No callback is set yet, so this first load notifies nobody; a window has to draw once by
    // itself.
    SkipToPage(1);
}

void SpoolViewer::ForEachLine(int32_t p, const std::function<void(std::string_view)>& line) const
{
    const auto index = static_cast<std::size_t>(p - 1);
    if (p < 1 || index >= pageStarts_.size() || path_.empty()) return;
    LineReader reader(path_, pageStarts_[index]);
    std::string text;
    while (reader.Next(text) && !EndsPage(text)) line(text);
}

void SpoolViewer::SkipToPage(int32_t page)
{
    if (page < 1 || page > pageCount_) return;
    page_ = page;
    shown_.clear();
    ForEachLine(page_, [this](std::string_view line) {
        // Measured before the line is cut and trimmed. The mark is never cleared again, and it
        // knows only the pages shown so far.
        if (line.size() > kNarrowLine) wide_ = true;
        if (IsControlLine(line)) return;
        line = line.substr(0, kMaxShownLine);
        // On a blank line the search gives npos, and npos + 1 wraps to 0, which leaves an empty
        // line that still takes its row.
        line = line.substr(0, line.find_last_not_of(' ') + 1);
        shown_.emplace_back(line);
    });
    Changed();
}

void SpoolViewer::ZoomIn()
{
    fontSize_ = std::min(kMaxFontSize, fontSize_ + (fontSize_ > kFineZoomUpTo ? 2 : 1));
    Changed();
}

void SpoolViewer::ZoomOut()
{
    // The step follows the size before the change, so zooming in runs 14, 15, 16, 18, while
    // zooming out goes from 16 straight to 14.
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
    // from_chars skips no blanks and stops at the first character that is no digit, so the text is
    // trimmed before and the end compared after: " 7 " goes to page 7, while "7a" or a number too
    // big for int32_t brings the message. A whole number outside the pages, such as 0, returns
    // true and moves nowhere.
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
    // The lower bound here is the clamped from, so a reversed range shrinks to one page: 8 to 3 of
    // 10 pages prints page 8.
    to = std::clamp(to, from, pageCount_);
    const bool compressed =
        wide_ && Dialogs().messageBox({std::string(kCompressedText),
                                       std::string(kCompressedCaption),
                                       MB_YESNO | MB_ICONQUESTION}) == IDYES;
    TPrgData& p = program_;
    // Kept in a local, so that the 66LNS before the pages and the 60LNS after them are sent or
    // left out as a pair.
    const bool laser = ControlState(p).printer.laser;
    SetPrintDestination(p, 'P');
    if (laser) SendPrinterCode(p, Operand{}, "66LNS");
    if (compressed) SendPrinterCode(p, Operand{}, "PCMP");
    // A program that has ended is stopped already; only a stop that comes while the pages
    // print ends the printing, and the program's own stop is kept.
    const bool stopped = std::exchange(p.run.stopFlag, false);
    for (int32_t page = from; page <= to && !p.run.stopFlag; ++page) {
        // The program's page count can exceed the pages found in the spool; printing ends at the
        // first page without a start.
        if (static_cast<std::size_t>(page - 1) >= pageStarts_.size()) break;
        ForEachLine(page, [&p](std::string_view line) {
            if (IsControlLine(line)) return;
            OutputValueText(p, std::string(line));
            OutputNewLine(p);
        });
        // A page of the spool that a form feed ended ends a printed page.
        if (static_cast<std::size_t>(page) < pageStarts_.size()) EndOutputPage(p);
    }
    if (compressed) SendPrinterCode(p, Operand{}, "PREG");
    if (laser) SendPrinterCode(p, Operand{}, "60LNS");
    p.run.stopFlag = p.run.stopFlag || stopped;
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
    // The viewer lives only for the host's call, so a host must not keep a reference to it after
    // returning.
    SpoolViewer viewer(program, pageCount);
    host(viewer);
}

}  // namespace qel
