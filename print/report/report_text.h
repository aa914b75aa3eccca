// How a report's texts are measured and broken into lines: the Qt font a template font
// stands for, its line height and text widths in thousandths of a millimetre, words wrapped
// into a width, and the plain text of a rich text.
//
// Invariants:
//  - Measures come from one reference resolution, never from a screen or a printer, so a
//    report breaks its lines and pages alike on every device.
//  - Measuring needs a Qt application (fonts); nothing here draws.
#pragma once

#include <QFont>
#include <string>
#include <string_view>
#include <vector>

#include "print/report/report_template.h"

namespace qel {

// The Qt font of a template font, in points, drawn in the face that stands for its name.
QFont ReportQFont(const ReportFont& font);

class TextMetrics {
public:
    // The height of one line of the font.
    Microns LineHeight(const ReportFont& font);
    Microns Width(const ReportFont& font, std::string_view text);
    // The lines of `text` in `width`: its own line breaks kept, words moved to the next line
    // where they pass the width, a word wider than the width broken where it passes.
    std::vector<std::string> Wrap(const ReportFont& font, std::string_view text, Microns width);
};

// The text a rich text shows: its paragraphs as lines, without the control words, groups of
// fonts, colours and styles. A text that is no rich text is its own plain text.
std::string PlainTextOfRichText(std::string_view rtf);

}  // namespace qel
