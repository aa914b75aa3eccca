// The bytes of compiled formats: field items, the stored screen format, and the reads of
// MOUNT, each bounded by the constant pool.
#include "core/program/mount_format.h"

#include <algorithm>

#include "core/program/program.h"
#include "platform/bytes.h"

namespace qel::mount_format {

std::array<uint8_t, kItemSize> FieldItem::Encode() const
{
    // The zero fill matters: nothing below writes bytes 8 to 15. An item of type X with reference
    // 0x1234 starts 58 34 12 00 00, low byte first.
    std::array<uint8_t, kItemSize> out{};
    out[0] = static_cast<uint8_t>(operandType);
    storeLE(out.data() + 1, ref);
    out[5] = column;
    out[6] = line;
    out[7] = length;
    return out;
}

// Bytes 8 to 15 are not read, so an item decoded and encoded again has them as 0.
FieldItem FieldItem::Decode(std::span<const uint8_t, kItemSize> bytes)
{
    FieldItem item;
    item.operandType = static_cast<char>(bytes[0]);
    item.ref = loadLE<uint32_t>(bytes.data() + 1);
    item.column = bytes[5];
    item.line = bytes[6];
    item.length = bytes[7];
    return item;
}

std::vector<uint8_t> StoredScreenFormat(std::span<const uint8_t> body)
{
    std::vector<uint8_t> out(kLengthSize + body.size());
    // The stored length counts its own two bytes: a body of 40 bytes is stored as 42. A body must
    // stay within 65533 bytes for the sum to fit 16 bits.
    storeLE(out.data(), static_cast<uint16_t>(out.size()));
    std::copy(body.begin(), body.end(), out.begin() + kLengthSize);
    return out;
}

namespace {

uint8_t ByteAt(std::span<const uint8_t> bytes, std::size_t at)
{
    // Past the end reads as the end code, so the parsers' loops stop on cut-off bytes as they do
    // on a finished part.
    return at < bytes.size() ? bytes[at] : kEnd;
}

}  // namespace

ScreenFormat ParseScreenFormat(std::span<const uint8_t> body, bool operandExtra)
{
    ScreenFormat out;
    // The item count is skipped unread; the parts are followed until a 0 code.
    std::size_t at = kCountSize;
    for (;;) {
        const uint8_t code = ByteAt(body, at++);
        if (code == kEnd) return out;
        if (code == kTextPart) {
            ScreenPart part;
            part.text = true;
            while (ByteAt(body, at) != kEnd) {
                std::string line;
                for (; ByteAt(body, at) != kLineEnd && ByteAt(body, at) != kEnd; ++at)
                    line.push_back(static_cast<char>(body[at]));
                // Only a CR is stepped over; a 0 stays for the outer test. The bytes A CR CR 0
                // give two lines, A and an empty one.
                if (ByteAt(body, at) == kLineEnd) ++at;
                part.lines.push_back(std::move(line));
            }
            out.parts.push_back(std::move(part));
        } else if (code == kFieldPart) {
            ScreenPart part;
            for (; ByteAt(body, at) != kEnd && at + kItemSize <= body.size(); at += kItemSize)
                part.items.push_back(FieldItem::Decode(
                    std::span<const uint8_t, kItemSize>(body.data() + at, kItemSize)));
            // Moving to the end makes the next code read as kEnd; otherwise the rest of the item
            // would be taken for a part code.
            if (ByteAt(body, at) != kEnd) at = body.size();  // an item cut off
            out.parts.push_back(std::move(part));
        } else if (code == kOperandPart) {
            // Skipped before the test for 0, since an extra byte of 0 would otherwise end the part
            // at once.
            if (operandExtra) ++at;
            while (ByteAt(body, at) != kEnd) at += kOperandRecordSize;
        } else {
            out.complete = false;
            return out;
        }
        ++at;  // the part's 0 byte
    }
}

std::optional<ReportFormat> ParseReportFormat(std::span<const uint8_t> format)
{
    ReportFormat out;
    std::size_t at = 0;
    for (;;) {
        const uint8_t code = ByteAt(format, at);
        if (code == kEnd) return out;
        if (code == kTextPart) {
            out.hasLines = true;
            out.firstLine = static_cast<uint32_t>(at + 1);
            // Say the code is at 0, the record at 1 holds link 8, then A, B and CR, and the 0 link
            // at 8 has its CR at 12: lineCount becomes 1 and the next code is read at 13.
            std::size_t record = at + 1;
            int32_t count = 0;
            for (;;) {
                const auto link = getLE<uint32_t>(format, record);
                if (!link) return std::nullopt;
                if (*link == 0) break;
                // Links lead forward inside the format, so that every walk ends.
                if (*link <= record || *link >= format.size()) return std::nullopt;
                record = *link;
                ++count;
            }
            out.lineCount = count;
            at = record + kLinkSize;
            while (at < format.size() && format[at] != kLineEnd) ++at;
            ++at;
        } else if (code == kFieldPart) {
            // Later field parts are walked too but leave this offset at the first one.
            if (!out.hasFields) out.firstField = static_cast<uint32_t>(at + 1);
            out.hasFields = true;
            ++at;
            while (ByteAt(format, at) != kEnd) at += kItemSize;
            ++at;
        } else {
            return std::nullopt;
        }
    }
}

namespace {

// n bytes at offset, cut at the pool's used end.
std::vector<uint8_t> ReadPool(const TPrgData& p, uint32_t offset, std::size_t n)
{
    const std::size_t used = p.header.constSize;
    if (offset >= used) return {};
    // The test above keeps the subtraction from wrapping. With 100 bytes used, offset 96 and n 16
    // give 4 bytes.
    std::vector<uint8_t> out(std::min<std::size_t>(n, used - offset));
    p.ReadConst(offset, out);
    return out;
}

}  // namespace

std::optional<uint32_t> FormatOffset(const TPrgData& p, uint32_t reference)
{
    if (!p.qel32) {
        if (reference >= p.header.constSize) return std::nullopt;
        return reference;
    }
    const std::vector<uint8_t> cell = ReadPool(p, reference, 4);
    if (cell.size() < 4) return std::nullopt;
    const uint32_t offset = loadLE<uint32_t>(cell.data());
    if (offset >= p.header.constSize) return std::nullopt;
    return offset;
}

std::vector<uint8_t> ReadScreenFormat(const TPrgData& p, uint32_t offset)
{
    if (p.qel32) return ReadPool(p, offset, kQel32ScreenRead);
    const std::vector<uint8_t> head = ReadPool(p, offset, kLengthSize);
    if (head.size() < kLengthSize) return {};
    const uint16_t length = loadLE<uint16_t>(head.data());
    // A length of 2 or less leaves no body, and returning here keeps the subtraction below from
    // wrapping. A stated 42 reads 40 bytes from offset + 2.
    if (length <= kLengthSize) return {};
    return ReadPool(p, offset + static_cast<uint32_t>(kLengthSize), length - kLengthSize);
}

std::vector<uint8_t> PoolTail(const TPrgData& p, uint32_t offset)
{
    // The whole pool's size is enough for any offset; ReadPool cuts it to what follows.
    return ReadPool(p, offset, p.header.constSize);
}

}  // namespace qel::mount_format
