// Format sections compiled into format constants, byte for byte, and MOUNT and REMOUNT
// linked to them by name and kind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/program/mount_format.h"
#include "core/program/opcodes.h"
#include "core/program/statement_layouts.h"
#include "platform/bytes.h"
#include "tests/compiler/compile_fixture.h"

namespace qel {
namespace {

using Bytes = std::vector<uint8_t>;

// A field line in its fixed columns: name 1-15, column 19-21, row (or text line) 22-24,
// length 25-27, element at 38-42 (screen) or 37-41 (report), and the text from `markAt` on.
std::string FieldLine(const std::string& name, int column, int row, int length, int element = 0,
                      std::size_t elementAt = 38, std::size_t markAt = 50,
                      const std::string& mark = "")
{
    auto three = [](int n) {
        std::string s = std::to_string(n);
        return std::string(3 - s.size(), '0') + s;
    };
    std::string line = name + std::string(18 - name.size(), ' ') + three(column) + three(row) +
                       three(length);
    line.resize(elementAt - 1, ' ');
    const std::string e = std::to_string(element);
    line += std::string(5 - e.size(), ' ') + e;
    if (!mark.empty()) {
        line.resize(markAt - 1, ' ');
        line += mark;
    }
    return line;
}

Bytes Text(std::string_view s) { return Bytes(s.begin(), s.end()); }
Bytes Join(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}
Bytes U32(uint32_t v)
{
    Bytes b(4);
    storeLE(b.data(), v);
    return b;
}

class FormatSectionsTest : public test::CompileFixture {
protected:
    // The format offsets written into the MOUNT and REMOUNT statements, in order.
    std::vector<uint32_t> Linked() const
    {
        std::vector<uint32_t> out;
        for (int32_t i = start_; i < program_->InstructionCount(); ++i) {
            const Instruction& in = program_->RunCode()[static_cast<std::size_t>(i)];
            if (in.opcode == 28 || in.opcode == 102)
                out.push_back(loadLE<uint32_t>(program_->SpecCode().data() + in.specOffset +
                                               MountRecord::kFormat));
        }
        return out;
    }
    // A screen format's stored bytes after its length, which must state them exactly.
    Bytes ScreenAt(uint32_t offset) const
    {
        Bytes head(2);
        program_->ReadConst(offset, head);
        const uint16_t length = loadLE<uint16_t>(head.data());
        Bytes all(length);
        program_->ReadConst(offset, all);
        return Bytes(all.begin() + 2, all.end());
    }
    Bytes ReportAt(uint32_t offset, std::size_t n) const
    {
        Bytes out(n);
        program_->ReadConst(offset, out);
        return out;
    }
    Bytes Item(const Operand& op, uint8_t column, uint8_t line, uint8_t length) const
    {
        const mount_format::FieldItem item{static_cast<char>(op.type), op.ref, column, line, length};
        const auto b = item.Encode();
        return Bytes(b.begin(), b.end());
    }
    Operand FieldOperand(const std::string& name)
    {
        return compiler_->CompileFieldRef(name);
    }
};

TEST_F(FormatSectionsTest, ScreenFormatsAreTheirTextAndFieldParts)
{
    ASSERT_TRUE(Compile({
        "DEFINE AMOUNT TYPE R",
        "MOUNT MAIN TYPE S",
        "MOUNT BARE TYPE S",
        "\\S MAIN",
        "not part of the format",
        "  Amount:   ",
        "",
        "\\FIELDS",
        FieldLine("AMOUNT", 12, 1, 8),
        "\\\\",
        "\\S BARE",
        "comment",
        "\\FIELDS",
        FieldLine("AMOUNT", 3, 4, 5),
        "\\\\",
    }));
    EXPECT_EQ(compiler().ErrorCount(), 0);
    const auto linked = Linked();
    ASSERT_EQ(linked.size(), 2u);
    const Operand amount = FieldOperand("AMOUNT");
    // Lines keep no trailing blanks, and an empty line is one blank.
    EXPECT_EQ(ScreenAt(linked[0]),
              Join({{1, 0, 0xC2}, Text("  Amount:\r \r"), {0, 0xC6}, Item(amount, 11, 0, 8), {0}}));
    // A first text line that is a "\" line: no text part.
    EXPECT_EQ(ScreenAt(linked[1]), Join({{1, 0, 0xC6}, Item(amount, 2, 3, 5), {0}}));
}

TEST_F(FormatSectionsTest, ScreenFormatWithoutFieldsAndAnExpressionItem)
{
    ASSERT_TRUE(Compile({
        "DEFINE NAME TYPE A SIZE 10",
        "MOUNT T TYPE S",
        "MOUNT E TYPE S",
        "\\S T",
        "-",
        std::string("He\0lo", 5),
        "\\\\",
        "\\S E",
        "-",
        "\\FIELDS",
        FieldLine("", 1, 2, 10, 0, 38, 50, "X ==ANAME + 'X'== rest"),
        FieldLine("", 1, 3, 10, 0, 38, 50, "X ==ANAME + 'Y'"),
        "\\\\",
    }));
    EXPECT_EQ(compiler().ErrorCount(), 0);
    const auto linked = Linked();
    ASSERT_EQ(linked.size(), 2u);
    // A 0 byte in a line would end the text part early.
    EXPECT_EQ(ScreenAt(linked[0]), Join({{0, 0, 0xC2}, Text("He lo\r"), {0}}));
    const Bytes e = ScreenAt(linked[1]);
    ASSERT_EQ(e.size(), 2u + 1 + 2 * 16 + 1);
    EXPECT_EQ(e[0], 2);
    // Both items are compiled expressions; the one without its closing "==" runs to the end.
    EXPECT_EQ(e[3], 'X');
    EXPECT_EQ(e[3 + 16], 'X');
    EXPECT_NE(loadLE<uint32_t>(e.data() + 4), loadLE<uint32_t>(e.data() + 4 + 16));
}

TEST_F(FormatSectionsTest, ReportFormatsLinkTheirKeptLinesAndMapFieldLines)
{
    const std::string hidden = "hidden\x81";
    const std::string uncounted = "uncounted\xFA";
    ASSERT_TRUE(Compile({
        "DEFINE AMOUNT TYPE R",
        "MOUNT LIST TYPE R PTO P",
        "\\R LIST",
        "-",
        "Head",
        hidden,
        uncounted,
        "Total",
        "\\FIELDS",
        FieldLine("AMOUNT", 7, 4, 0, 0, 37),
        FieldLine("AMOUNT", 2, 1, 0, 0, 37),
        "\\\\",
    }));
    EXPECT_EQ(compiler().ErrorCount(), 0);
    const auto linked = Linked();
    ASSERT_EQ(linked.size(), 1u);
    const Operand amount = FieldOperand("AMOUNT");
    // Records at 1 ("Head"), 10 ("Total"), 20 (the closing one); the line ending in 0x81
    // is not printed but still counts, the one ending above 0xF9 counts for nothing.
    const Bytes expected =
        Join({{0xC2}, U32(10), Text("Head\r"), U32(20), Text("Total\r"), U32(0), {0x0D},
              {0xC6}, Item(amount, 6, 2, 0), Item(amount, 1, 0, 0), {0}});
    EXPECT_EQ(ReportAt(linked[0], expected.size()), expected);
}

TEST_F(FormatSectionsTest, StatementsFindTheirSectionByNameAndKind)
{
    Compile({
        "MOUNT MENU1 TYPE S",
        "MOUNT MENU1 TYPE R PTO P",
        "MOUNT LONGNAME99 TYPE S",
        "REMOUNT MENU2",
        "MOUNT NOWHERE TYPE S",
        "\\S MENU1",
        "-",
        "screen",
        "\\\\",
        "\\R MENU1",
        "-",
        "report",
        "\\\\",
        "\\R MENU2",
        "-",
        "\\\\",
        "\\S LONGNAME",
        "-",
        "x",
        "\\\\",
    });
    const auto linked = Linked();
    ASSERT_EQ(linked.size(), 5u);
    EXPECT_EQ(ScreenAt(linked[0]), Join({{0, 0, 0xC2}, Text("screen\r"), {0}}));
    EXPECT_EQ(ReportAt(linked[1], 8), Join({{0xC2}, U32(12), Text("rep")}));
    // The cut name finds the section whose name was cut the same way.
    EXPECT_EQ(ScreenAt(linked[2]), Join({{0, 0, 0xC2}, Text("x\r"), {0}}));
    // REMOUNT finds only screens, and the missing ones keep 0.
    EXPECT_EQ(linked[3], 0u);
    EXPECT_EQ(linked[4], 0u);
    EXPECT_EQ(compiler().ErrorCount(), 2);
    EXPECT_TRUE(Shown("without a corresponding format: MENU2"));
    EXPECT_TRUE(Shown("without a corresponding format: NOWHERE"));
}

// MOUNT acts on the TYPE letter its record holds; a value that is no letter of the option
// holds the screen letter, and so must name the screen section, not the one of its initial.
TEST_F(FormatSectionsTest, MountLinksTheKindItsRecordHolds)
{
    ASSERT_TRUE(Compile({
        "MOUNT LIST TYPE REPORT PTO P",
        "MOUNT LIST TYPE R PTO P",
        "MOUNT LIST TYPE S",
        "\\S LIST",
        "-",
        "screen",
        "\\\\",
        "\\R LIST",
        "-",
        "report",
        "\\\\",
    }));
    EXPECT_EQ(compiler().ErrorCount(), 0);
    const auto linked = Linked();
    ASSERT_EQ(linked.size(), 3u);
    EXPECT_NE(linked[1], linked[2]);
    const Instruction& first = program_->RunCode()[static_cast<std::size_t>(start_)];
    EXPECT_EQ(program_->SpecCode()[first.specOffset + MountRecord::kType], 'S');
    EXPECT_EQ(linked[0], linked[2]);
}

// A name with letters beyond ASCII ("\xFC" is a small u with diaeresis) is found however
// either side spells its case.
TEST_F(FormatSectionsTest, SectionNamesMatchBeyondAsciiLetters)
{
    ASSERT_TRUE(Compile({"MOUNT MEN\xFC TYPE S", "MOUNT men\xDC TYPE S", "\\S men\xFC", "-",
                         "x", "\\\\"}));
    EXPECT_EQ(compiler().ErrorCount(), 0);
    const auto linked = Linked();
    ASSERT_EQ(linked.size(), 2u);
    EXPECT_NE(linked[0], 0u);
    EXPECT_EQ(linked[0], linked[1]);
}

TEST_F(FormatSectionsTest, BadFieldLinesAreReportedAndLeftOut)
{
    Compile({
        "DEFINE AMOUNT TYPE R",
        "MOUNT M TYPE S",
        "MOUNT R TYPE R",
        "MOUNT NONE TYPE S",
        "\\S M",
        "-",
        "\\FIELDS",
        "AMOUNT            0x1002003",
        FieldLine("AMOUNT", 0, 1, 3),
        FieldLine("", 1, 1, 3),
        FieldLine("AMOUNT", 1, 1, 3),
        "\\\\",
        "\\R R",
        "-",
        "one line",
        "\\FIELDS",
        FieldLine("AMOUNT", 1, 0, 0, 0, 37),
        FieldLine("AMOUNT", 1, 2, 0, 0, 37),
        "\\\\",
    });
    // Three screen lines and two report lines, and the MOUNT of a format nowhere.
    EXPECT_EQ(compiler().ErrorCount(), 6);
    EXPECT_TRUE(Shown("names no field or expression"));
    const auto linked = Linked();
    ASSERT_EQ(linked.size(), 3u);
    const Bytes m = ScreenAt(linked[0]);
    ASSERT_EQ(m.size(), 2u + 1 + 16 + 1);
    EXPECT_EQ(m[0], 1);
    EXPECT_EQ(ReportAt(linked[1], 21), Join({{0xC2}, U32(14), Text("one line\r"), U32(0),
                                             {0x0D, 0xC6, 0}}));
}

}  // namespace
}  // namespace qel
