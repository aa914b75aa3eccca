// The byte rules of text-file records (text_lines.h).
#include "data/manager/text_lines.h"

#include <algorithm>

namespace qel::files {

namespace {

inline constexpr uint8_t kCr = '\r';
inline constexpr uint8_t kLf = '\n';

}  // namespace

CutResult CutLine(std::span<uint8_t> record)
{
    const auto cr = std::find(record.begin(), record.end(), kCr);
    if (cr == record.end()) return {static_cast<int32_t>(record.size()), true};
    std::fill(cr, record.end(), uint8_t{' '});
    return {static_cast<int32_t>(cr - record.begin()) + 2, false};
}

std::optional<int64_t> LineStartBefore(std::span<const uint8_t> window, int64_t windowStart,
                                       int64_t lineStart, int64_t textStart, bool& needMore)
{
    needMore = false;
    // The two bytes before a line are the CR LF of the one before it.
    for (int64_t at = lineStart - 3; at > textStart; --at) {
        if (at < windowStart) {
            needMore = true;
            return std::nullopt;
        }
        const int64_t index = at - windowStart;
        if (index >= static_cast<int64_t>(window.size())) continue;
        const uint8_t byte = window[static_cast<std::size_t>(index)];
        if (byte == kCr || byte == kLf) return at + 1;
    }
    return std::nullopt;
}

std::vector<uint8_t> LineToWrite(std::span<uint8_t> record, std::optional<CutResult> current)
{
    std::vector<uint8_t> out;
    if (current && current->open) {
        // The line goes on in the file past what was read: its bytes go back as they are,
        // so the rest of it is neither cut off nor overwritten by a line end.
        out.assign(record.begin(), record.end());
        return out;
    }
    std::size_t keep = 0;
    if (current) {
        keep = std::min(record.size(),
                        static_cast<std::size_t>(std::max(current->lineLength - 2, 0)));
    } else {
        std::size_t end = record.size();
        while (end > 0 && (record[end - 1] == ' ' || record[end - 1] == 0)) record[--end] = 0;
        keep = end;
    }
    out.reserve(keep + 2);
    out.assign(record.begin(), record.begin() + static_cast<std::ptrdiff_t>(keep));
    out.push_back(kCr);
    out.push_back(kLf);
    return out;
}

}  // namespace qel::files
