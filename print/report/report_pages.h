// The pages a report run lays out: for each page its size and the things drawn on it, placed
// in thousandths of a millimetre from the page's top left corner. Every device draws or
// writes from these and from nothing else, so a preview, a printer, a PDF file and a text
// file show the same pages.
//
// Invariants:
//  - A text is one line: the layout breaks memos and wrapped texts into lines before they
//    get here. Texts are code page 1252, like every program text.
//  - A text that says where it stands in the run (page number, page count) keeps what it
//    stands for, and its words are made per page (ShownText), since the page count is known
//    only once the run has been laid out.
//  - Pictures are shared, never copied per page: a logo on every page is one image.
#pragma once

#include <QImage>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "print/report/report_template.h"

namespace qel {

struct PageRect {
    Microns left = 0, top = 0, width = 0, height = 0;
    Microns Right() const { return left + width; }
    Microns Bottom() const { return top + height; }
};

struct PageText {
    std::string text;
    ReportFont font;
    TextAlignment alignment = TextAlignment::Left;
    // The page number or count it stands for; nothing for a text of its own.
    std::optional<SystemVariableKind> pageVariable;
    std::string displayFormat;
    bool transparent = true;
    TColor background = clWhite;
};

struct PageShape {
    ShapeKind shape = ShapeKind::Rectangle;
    TColor brush = clWhite;
    TColor pen = clBlack;
    int32_t penWidth = 1;  // points
};

// A line along one side of its box.
struct PageLine {
    LinePosition position = LinePosition::Top;
    TColor pen = clBlack;
    double weight = 0.75;  // points
};

struct PagePicture {
    std::shared_ptr<const QImage> image;
    bool stretch = true;  // to the box, else in its natural size
    bool keepAspect = true;
    bool center = false;
};

// Code 128 bars: the widths of bars and spaces in modules, starting with a bar.
struct PageBars {
    std::string widths;
    std::string text;  // shown under the bars
    ReportFont font;
};

struct PageItem {
    PageRect box;
    std::variant<PageText, PageShape, PageLine, PagePicture, PageBars> what;
};

struct ReportPage {
    int32_t number = 1;  // from 1
    Microns width = 215900, height = 279400;
    std::vector<PageItem> items;
};

// The words of a text on page `number` of `count` (0 when the count is not known yet).
std::string ShownText(const PageText& text, int32_t number, int32_t count);

// Where the laid-out pages go, one at a time, in order.
class PageSink {
public:
    virtual ~PageSink() = default;
    // `count` is the run's page count.
    virtual void Page(const ReportPage& page, int32_t count) = 0;
};

}  // namespace qel
