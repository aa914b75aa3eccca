// The line-drawing characters of code page 437 (179..218) and its blocks (219..223), drawn
// as lines and rectangles of the cell rather than as glyphs of a font: a font's box glyphs
// end short of the cell, which is taller than the font, so the sides of a box break at every
// row and its corners meet their sides askew.
//
// Text on the screen is code page 1252, in which 437's line and block codes 176..223 are
// also signs and capital letters with accents ("╔" is "É"). `RowLines` decides which bytes
// of a row show as lines: every one of them, save an accented letter (or °, ±, ²) that stands
// beside a letter (the signs: or a digit) and joins no neighbour as a line would, so "Éclair",
// "KÄSE" and "25°C" read as typed while "╔═Title", "├─Item" and "───" stay lines.
//
// Invariants: an arm of a character reaches the edge of its cell, at the cell's centre line
// (single) or one line either side of it (double), so the arms of neighbouring cells meet
// whatever the cell size; the lines of a double arm end where the character's other arms
// close them (inner and outer corners), so double boxes join as they are meant to.
#pragma once

#include <QLine>
#include <QRect>
#include <cstdint>
#include <string_view>
#include <vector>

class QPainter;

namespace qel::screen {

// The lines of a line-drawing character in `cell`; empty for any other byte.
std::vector<QLine> BoxGlyphLines(uint8_t byte, const QRect& cell);

// Draws a line-drawing or block character into `cell` with the painter's pen colour; false
// (nothing drawn) for any other byte, which the caller draws as text.
bool DrawBoxGlyph(QPainter& painter, uint8_t byte, const QRect& cell);

// Which bytes of a screen row show as the lines and blocks of code page 437. `border` marks
// the bytes written as a box's border, lines whatever stands beside them; it may be shorter
// than the row (empty: none).
std::vector<bool> RowLines(std::string_view row, const std::vector<bool>& border);

// The character one byte of the screen shows: a line's from 437, any other byte's from 1252.
char16_t CellCharacter(uint8_t byte, bool line);

}  // namespace qel::screen
