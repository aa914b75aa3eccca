// The byte rules of text-file records, apart from any file: cutting a line read into a
// record buffer, where a line begins when a file is walked backwards, and the bytes a save
// writes. The reads and writes themselves are text_files.cpp's.
//
// Invariants:
//  - Nothing here reads or writes outside the spans it is given, whatever bytes they hold.
//  - A line length counts the CR LF that ends the line; a line that goes on past the record
//    buffer has the buffer's length and no end of its own.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace qel::files {

// A line read into its record: from the first CR on, the record is blanks.
struct CutResult {
    int32_t lineLength = 0;
    bool open = false;  // no CR in the record: the line goes on past it
};
CutResult CutLine(std::span<uint8_t> record);

// The start of the line before the one at `lineStart`, found by stepping back from two bytes
// before it to the first CR or LF: `window` holds the file's bytes from offset `windowStart`
// up to lineStart. Nothing when the search reaches `textStart` (the file's first line is
// never reached backwards) or when the window does not reach back far enough, in which case
// `needMore` is set.
std::optional<int64_t> LineStartBefore(std::span<const uint8_t> window, int64_t windowStart,
                                       int64_t lineStart, int64_t textStart, bool& needMore);

// The bytes a save of an X record writes. `lineLength` and `open` describe the current line
// as it was read, or nothing when no record is current: the record's trailing blanks become
// NULs and CR LF follows its last other byte.
std::vector<uint8_t> LineToWrite(std::span<uint8_t> record, std::optional<CutResult> current);

}  // namespace qel::files
