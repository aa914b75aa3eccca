// Walks arbitrary bytes as a text file of lines the way the data-file manager reads one:
// forwards from the first line by each line's length, backwards by the line-end search
// over small windows that grow, cutting every line into a record buffer and building what a
// save of it would write. The first byte gives the record length, the second the first
// window; the rest is the file. Every walk must end, and nothing may be read outside the
// file or written outside the record.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <vector>

#include "data/manager/text_lines.h"

using qel::files::CutLine;
using qel::files::CutResult;
using qel::files::LineStartBefore;
using qel::files::LineToWrite;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) return 0;
    const std::size_t recordLength = 1 + data[0] % 64;
    const int64_t firstWindow = 1 + data[1] % 16;
    const std::vector<uint8_t> file(data + 2, data + size);
    const auto end = static_cast<int64_t>(file.size());
    std::vector<uint8_t> record(recordLength);

    const auto readAt = [&](int64_t at) -> std::optional<CutResult> {
        std::fill(record.begin(), record.end(), uint8_t{0});
        if (at < 0 || at >= end) return std::nullopt;
        const auto n = std::min<int64_t>(static_cast<int64_t>(recordLength), end - at);
        std::copy_n(file.begin() + at, n, record.begin());
        const CutResult cut = CutLine(record);
        if (cut.lineLength < 1 || cut.lineLength > static_cast<int32_t>(recordLength) + 1)
            std::abort();
        return cut;
    };
    const auto lineBefore = [&](int64_t lineStart) -> std::optional<int64_t> {
        for (int64_t window = firstWindow;; window *= 2) {
            const int64_t from = std::max<int64_t>(0, lineStart - window);
            if (lineStart - from <= 0) return std::nullopt;
            const std::span<const uint8_t> bytes(file.data() + from,
                                                 static_cast<std::size_t>(lineStart - from));
            bool needMore = false;
            const std::optional<int64_t> start = LineStartBefore(bytes, from, lineStart, 0, needMore);
            if (!needMore || from == 0) return start;
        }
    };

    int64_t at = 0;
    for (std::optional<CutResult> cut = readAt(at); cut; cut = readAt(at)) {
        (void)LineToWrite(record, cut);
        at += cut->lineLength;
    }
    at = end;
    for (std::optional<int64_t> start = lineBefore(at); start; start = lineBefore(at)) {
        if (*start <= 0 || *start >= at) std::abort();
        at = *start;
        if (const std::optional<CutResult> cut = readAt(at)) (void)LineToWrite(record, std::nullopt);
    }
    return 0;
}
