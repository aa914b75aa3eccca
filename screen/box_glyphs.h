// The line-drawing characters of code page 437 (179..218) and its blocks (219..223), drawn
// as lines and rectangles of the cell rather than as glyphs of a font: a font's box glyphs
// end short of the cell, which is taller than the font, so the sides of a box break at every
// row and its corners meet their sides askew.
//
// Invariants: an arm of a character reaches the edge of its cell, at the cell's centre line
// (single) or one line either side of it (double), so the arms of neighbouring cells meet
// whatever the cell size; the lines of a double arm end where the character's other arms
// close them (inner and outer corners), so double boxes join as they are meant to.
#pragma once

#include <QLine>
#include <QRect>
#include <cstdint>
#include <vector>

class QPainter;

namespace qel::screen {

// The lines of a line-drawing character in `cell`; empty for any other byte.
std::vector<QLine> BoxGlyphLines(uint8_t byte, const QRect& cell);

// Draws a line-drawing or block character into `cell` with the painter's pen colour; false
// (nothing drawn) for any other byte, which the caller draws as text.
bool DrawBoxGlyph(QPainter& painter, uint8_t byte, const QRect& cell);

}  // namespace qel::screen
