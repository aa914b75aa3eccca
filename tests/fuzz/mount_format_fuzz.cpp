// Reads arbitrary bytes as a compiled format the way MOUNT does: a screen format's parts, or
// a report format's parts and record links. Formats come from program files, so every input
// must read to its end or be refused; nothing may be read outside the bytes, every walk must
// end, and what is found must lie inside them. The first byte chooses the kind and whether an
// operand part carries its extra byte; the rest is the format.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/program/mount_format.h"

namespace mf = qel::mount_format;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    const std::vector<uint8_t> format(data + 1, data + size);
    if ((data[0] & 1) == 0) {
        const mf::ScreenFormat screen = mf::ParseScreenFormat(format, (data[0] & 2) != 0);
        std::size_t bytes = 0;
        for (const mf::ScreenPart& part : screen.parts) {
            for (const auto& line : part.lines) bytes += line.size();
            bytes += part.items.size() * mf::kItemSize;
        }
        if (bytes > format.size()) std::abort();
    } else if (const auto report = mf::ParseReportFormat(format)) {
        if ((report->hasLines && report->firstLine > format.size()) ||
            (report->hasFields && report->firstField > format.size()) ||
            static_cast<std::size_t>(report->lineCount) > format.size())
            std::abort();
    }
    return 0;
}
