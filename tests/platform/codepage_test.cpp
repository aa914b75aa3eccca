#include "platform/codepage.h"

#include <QString>
#include <gtest/gtest.h>

namespace qel {
namespace {

TEST(Codepage, EveryByteOf1252SurvivesUnicodeAndUtf8)
{
    std::string all;
    for (int i = 1; i < 256; ++i) all += char(i);
    EXPECT_EQ(To1252(QStringFrom1252(all)), all);
    EXPECT_EQ(Utf8To1252(Utf8From1252(all)), all);
}

TEST(Codepage, The1252HighRowIsNotLatin1)
{
    struct Case {
        uint8_t byte;
        char16_t unicode;
    };
    // Bytes 0x80 to 0x9F are where 1252 departs from Latin-1. 0x81 has no character there and maps
    // to the same number, which keeps the round trip whole.
    for (Case c : {Case{0x80, 0x20AC},
                   {0x85, 0x2026},
                   {0x8A, 0x0160},
                   {0x92, 0x2019},
                   {0x9F, 0x0178},
                   {0x81, 0x0081},
                   {0xA0, 0x00A0},
                   {0xE9, 0x00E9}}) {
        EXPECT_EQ(UnicodeFrom1252(c.byte), c.unicode) << int(c.byte);
        EXPECT_EQ(UnicodeTo1252(c.unicode), c.byte) << int(c.byte);
    }
    EXPECT_EQ(UnicodeTo1252(0x3B1), '?');  // alpha has no place in 1252
    EXPECT_EQ(Utf8From1252("\x80"), "\xE2\x82\xAC");
}

TEST(Codepage, BadUtf8BecomesQuestionMarks)
{
    EXPECT_EQ(Utf8To1252("a\xC3"), "a?");       // cut short
    // Just the lead byte is replaced. The byte after it is read afresh, so the bracket survives.
    EXPECT_EQ(Utf8To1252("\xC3\x28x"), "?(x");  // bad continuation
    EXPECT_EQ(Utf8To1252("\xFF\xC3\xA9"), "?\xE9");
}

TEST(Codepage, Oem437AndAnsi1252)
{
    struct Case {
        uint8_t oem;
        uint8_t ansi;
    };
    // Exact characters both ways.
    for (Case c : {Case{0x82, 0xE9}, {0x9C, 0xA3}, {0xE1, 0xDF}, {0xF8, 0xB0}, {0x41, 0x41}}) {
        EXPECT_EQ(Oem437To1252(c.oem), c.ansi) << int(c.oem);
        EXPECT_EQ(Ansi1252To437(c.ansi), c.oem) << int(c.oem);
    }
    // Box lines only have stand-ins in 1252.
    EXPECT_EQ(Oem437To1252("\xDA\xC4\xBF\xB3\xCD\xBA"), "+-+\xA6=\xA6");
    EXPECT_EQ(Ansi1252To437('\x80'), '?');
    // Unicode has the box line itself, so the loss above comes from 1252.
    EXPECT_EQ(UnicodeFrom437(0xC4), 0x2500);
}

TEST(Codepage, CaseTables)
{
    // 0xFF pairs with 0x9F, so case is no fixed distance of 0x20. The last three bytes have no
    // capital in 1252 and stay.
    EXPECT_EQ(UpperCase1252("abc\xE9\xFF\x9A\xF7\xDF\xB5"), "ABC\xC9\x9F\x8A\xF7\xDF\xB5");
    EXPECT_EQ(LowerCase1252("ABC\xC9\x9F\x8A\xD7"), "abc\xE9\xFF\x9A\xD7");
    EXPECT_EQ(UpperAscii("abc\xE9"), "ABC\xE9");
    EXPECT_TRUE(EqualNoCase1252("Caf\xE9", "CAF\xC9"));
    EXPECT_FALSE(EqualNoCase1252("ab", "abc"));
    // Where one text begins the other, the shorter sorts first.
    EXPECT_LT(CompareNoCase1252("ab", "ABC"), 0);
    EXPECT_GT(CompareNoCase1252("b", "A"), 0);
}

}  // namespace
}  // namespace qel
