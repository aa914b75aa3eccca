// The "List to Screen" viewer over a closed spool: its pages, zoom and the printing of a
// range of pages, apart from the window that shows them, so that all of it runs headless.
//
// Invariants:
//  - A page is the text up to a line that begins with a form feed; the rest of that line is
//    never shown. Pitch-change lines (the spool control mark in their first or second
//    character) are neither shown nor printed.
//  - Lines are read whole; a shown line is at most 255 characters, and one longer than 80
//    marks the spool wide, which asks whether to print compressed.
//  - The spool may be huge: it is read once for where its pages start and then a page at a
//    time, so that memory holds one page, never the file. A spool that is missing or
//    cannot be read shows empty pages.
//  - The current page is always from 1 to the page count; moving elsewhere changes nothing.
//  - The zoom is from 2 to 36 points, in steps of 2 above 15.
//
// Limits: the page count is the program's, never the spool's; the spool gives only where its
// pages start (one offset a page), and a page that the spool does not hold shows empty.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qel {

class TPrgData;

inline constexpr std::string_view kSpoolViewerCaption = "List to Screen";
inline constexpr std::string_view kGotoPageText =
    "Enter a page number in the box next to the button before you click on the button.";
inline constexpr std::string_view kGotoPageCaption = "Information";
inline constexpr std::string_view kCompressedText = "Print compressed?";
inline constexpr std::string_view kCompressedCaption = "Print Info";
inline constexpr int32_t kSpoolViewerFontSize = 13;

class SpoolViewer {
public:
    // Reads the spool file the program's print file names; `pageCount` is its page counter.
    SpoolViewer(TPrgData& program, int32_t pageCount);

    void SkipToPage(int32_t page);
    void Next() { SkipToPage(page_ + 1); }
    void Previous() { SkipToPage(page_ - 1); }
    void First() { SkipToPage(1); }
    void Last() { SkipToPage(pageCount_); }
    void ZoomIn();
    void ZoomOut();
    // The page box's text: a page of the spool goes there; anything not a whole number
    // shows the "Information" message and empties the box (false).
    bool GotoPage(std::string& boxText);
    // Prints pages from..to on the printer (compressed when the spool is wide and the user
    // says so), then shows page `from` again.
    void PrintPages(int32_t from, int32_t to);

    int32_t Page() const { return page_; }
    int32_t PageCount() const { return pageCount_; }
    int32_t FontSize() const { return fontSize_; }
    bool Wide() const { return wide_; }
    // The lines of the page on display, right-trimmed.
    const std::vector<std::string>& Lines() const { return shown_; }
    std::string PageText() const;  // "n of m"
    bool CanGoBack() const { return page_ > 1; }
    bool CanGoOn() const { return page_ < pageCount_; }
    bool CanZoomOut() const { return fontSize_ > 2; }
    bool CanZoomIn() const { return fontSize_ <= 35; }

    // Called whenever the page or the zoom changed, for a window to show it.
    std::function<void()> changed;

private:
    // Calls `line` with each line of page p (from 1), the form-feed line excluded and
    // control lines kept; nothing for a page the spool does not hold.
    void ForEachLine(int32_t p, const std::function<void(std::string_view)>& line) const;
    void Changed();

    TPrgData& program_;
    std::string path_;                 // empty: no spool to read
    std::vector<int64_t> pageStarts_;  // file offset of each page's first line
    int32_t pageCount_ = 1;
    int32_t page_ = 1;
    int32_t fontSize_ = kSpoolViewerFontSize;
    bool wide_ = false;
    std::vector<std::string> shown_;
};

// Shows the viewer over the program's spool modally (through the installed host; none
// installed, as headless, shows nothing).
void ShowSpoolViewer(TPrgData& program, int32_t pageCount);
using SpoolViewerHost = std::function<void(SpoolViewer&)>;
SpoolViewerHost& InstalledSpoolViewerHost();

}  // namespace qel
