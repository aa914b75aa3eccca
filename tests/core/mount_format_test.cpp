// The bytes of compiled formats: a field item both ways, and the parts MOUNT reads out of a
// screen or report format, however the bytes end.
#include <gtest/gtest.h>

#include <vector>

#include "core/program/mount_format.h"
#include "core/program/program.h"
#include "core/program/program_writer.h"
#include "platform/bytes.h"

namespace qel::mount_format {
namespace {

using Bytes = std::vector<uint8_t>;

// Gives the encoded form of an item whose type and column are the caller's and whose other values
// are fixed. The four bytes of 0x01020304 all differ, so a wrong byte order would show.
Bytes Item(char type, uint8_t column)
{
    const FieldItem item{type, 0x01020304, column, 7, 9};
    const auto b = item.Encode();
    return Bytes(b.begin(), b.end());
}

Bytes Join(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST(MountFormatTest, FieldItemsRoundTripInTheirSixteenBytes)
{
    const Bytes bytes = Item('F', 11);
    // The 32-bit value is stored low byte first right after the type letter, then the column and
    // the two other numbers, one byte each. The last eight bytes are zero.
    EXPECT_EQ(bytes, (Bytes{'F', 4, 3, 2, 1, 11, 7, 9, 0, 0, 0, 0, 0, 0, 0, 0}));
    const FieldItem back = FieldItem::Decode(std::span<const uint8_t, kItemSize>(bytes.data(), 16));
    EXPECT_EQ(back, (FieldItem{'F', 0x01020304, 11, 7, 9}));
    // The stored form puts a two-byte length in front, low byte first, and that length counts
    // itself: 3 bytes of body give 5.
    EXPECT_EQ(StoredScreenFormat(Bytes{0, 0, 0}), (Bytes{5, 0, 0, 0, 0}));
}

TEST(MountFormatTest, ScreenFormatsReadPartByPart)
{
    struct Case {
        const char* what;
        Bytes body;
        bool operandExtra;
        std::size_t parts, lines, items;
        // False in the case that meets an unknown code. Running out of bytes still counts as
        // complete, and half an item at the end is dropped.
        bool complete;
    };
    // In the first body each '\r' ends a line, so 'A', '\r', '\r', 0 holds two lines, the second
    // empty. Text ended by 0 or by the end of the bytes, with no '\r', still counts as a line.
    const Case cases[] = {
        {"text and fields", Join({{1, 0, 0xC2, 'A', '\r', '\r', 0, 0xC6}, Item('F', 1), {0}}),
         false, 2, 2, 1, true},
        {"operand part with its extra byte",
         Join({{0, 0, 0xC3, 0xC6, 'F', 1, 0, 0, 0, 0, 0xC6}, Item('F', 1), {0}}), true, 1, 0, 1,
         true},
        {"unknown code stops after what came before", Bytes{0, 0, 0xC2, 'A', 0, 0x99, 0xC2},
         false, 1, 1, 0, false},
        {"text part cut off by the end", Bytes{0, 0, 0xC2, 'A', 'B'}, false, 1, 1, 0, true},
        {"item cut off by the end", Join({{1, 0, 0xC6}, Item('F', 1), {'F', 1}}), false, 1, 0, 1,
         true},
    };
    for (const Case& c : cases) {
        const ScreenFormat f = ParseScreenFormat(c.body, c.operandExtra);
        std::size_t lines = 0, items = 0;
        for (const ScreenPart& p : f.parts) {
            lines += p.lines.size();
            items += p.items.size();
        }
        EXPECT_EQ(f.parts.size(), c.parts) << c.what;
        EXPECT_EQ(lines, c.lines) << c.what;
        EXPECT_EQ(items, c.items) << c.what;
        EXPECT_EQ(f.complete, c.complete) << c.what;
    }
}

TEST(MountFormatTest, ReportFormatsFollowLinksOnlyForward)
{
    // The link after 0xC2 is an offset from the start of the format: 10 leads to the record at
    // byte 10, whose own link of 0 ends the chain. That last record is not in lineCount, and the
    // fields start at byte 16, just after 0xC6.
    const Bytes good = {0xC2, 10, 0, 0, 0, 'H', 'e', 'a', 'd', '\r', 0, 0, 0, 0, '\r', 0xC6, 0};
    const auto report = ParseReportFormat(good);
    // Must be an ASSERT, since the lines below dereference the optional.
    ASSERT_TRUE(report.has_value());
    EXPECT_EQ(report->lineCount, 1);
    EXPECT_EQ(report->firstLine, 1u);
    EXPECT_EQ(report->firstField, 16u);
    // A link back to its own record, one past the end, and a record cut off.
    EXPECT_FALSE(ParseReportFormat(Bytes{0xC2, 1, 0, 0, 0, '\r'}).has_value());
    EXPECT_FALSE(ParseReportFormat(Bytes{0xC2, 99, 0, 0, 0, '\r'}).has_value());
    EXPECT_FALSE(ParseReportFormat(Bytes{0xC2, 0, 0}).has_value());
    EXPECT_FALSE(ParseReportFormat(Bytes{0xC4}).has_value());
}

TEST(MountFormatTest, StatementsNameFormatsAsTheirProgramFormSays)
{
    auto program = BuildEmptyProgram(EmptyProgramOptions{});
    TPrgData& p = *program;
    const Bytes screen = StoredScreenFormat(Bytes{0, 0, 0xC2, 'A', '\r', 0});
    const auto at = static_cast<uint32_t>(p.AddConst(screen));
    // The screen has to be added first, because the cell stores its offset as four little-endian
    // bytes.
    Bytes cell(4);
    storeLE(cell.data(), at);
    const auto cellAt = static_cast<uint32_t>(p.AddConst(cell));

    // Compiled here: the offset itself, and the length says how much to read.
    EXPECT_EQ(FormatOffset(p, at), at);
    // The two length bytes are not part of what is returned.
    EXPECT_EQ(ReadScreenFormat(p, at), (Bytes{0, 0, 0xC2, 'A', '\r', 0}));
    // An offset equal to the pool size is already outside it.
    EXPECT_EQ(FormatOffset(p, p.header.constSize), std::nullopt);
    // "QEL32": a cell that holds the offset, and a fixed window cut at the pool's end.
    p.qel32 = true;
    EXPECT_EQ(FormatOffset(p, cellAt), at);
    EXPECT_EQ(ReadScreenFormat(p, at).size(), p.header.constSize - at);
    p.qel32 = false;
}

}  // namespace
}  // namespace qel::mount_format
