// The lines of the mounted report format filled with the current values, printed by PFMT and
// given by GFL, and the count of printed lines that SHOW_PLINE shows.
//
// Invariants:
//  - The format is read where MOUNT found it, byte by byte through the constant pool: a
//    loaded program is outside input, so a link or item that leads past the pool's used end
//    reads as the end of the format, never as memory beyond it.
//  - A built line is exactly its width: text and values are cut there, never wrapped.
//  - Line n exists only from 1 to the format's line count.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace qel {

class TPrgData;

inline constexpr std::size_t kPrintLineWidth = 255;

// Line n of the mounted report format with its fields' current values, `width` characters
// with the trailing blanks turned into NULs; nullopt when nothing is mounted or the format
// has no line n.
std::optional<std::string> FormatPrintLine(TPrgData& program, int32_t n,
                                           std::size_t width = kPrintLineWidth);
// One more printed line, its count shown on the screen where SHOW_PLINE asked.
void ShowPrintLineCount(TPrgData& program);

void CmdPFMT(TPrgData& program);  // 37

}  // namespace qel
