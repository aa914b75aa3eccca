// The output position routines that the screen output statements and printing share:
// moving the output position, writing a value's text there and ending the line, on
// whichever destination the program's output goes to (core/output/print_destination.h).
//
// Invariants:
//  - A position beyond the output area is refused (false) and moves nothing; on the
//    "List to Screen" spool (W) every position is accepted and nothing moves.
//  - Screen output never draws outside the text window it goes to: text is cut at the row's
//    end, and a row or column the window does not have takes nothing. The output column
//    still moves on by the whole text, so the next write lands where the program expects.
//  - At most 255 characters of one value are written; a value's NUL bytes show as blanks.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/program/fld_desc.h"

namespace qel {

class TPrgData;

inline constexpr int kMaxOutputText = 255;

// Moves to (column, line); 0 keeps that coordinate. False when either lies beyond the
// output area.
bool SetOutputPosition(TPrgData& program, int32_t column, int32_t line);
// Writes the value's text, its whole display width, at the output position.
void OutputFieldValue(TPrgData& program, const TFldDesc& value);
// The same for a value's text already made: cut to 255 characters, NULs as blanks.
void OutputValueText(TPrgData& program, std::string text);
// Writes text (already cut and cleaned) at the output position and moves the column on.
void OutputText(TPrgData& program, std::string_view text);
// Ends the output line: the next output starts at column 1 of the next line.
void OutputNewLine(TPrgData& program);

}  // namespace qel
