// Text and number helpers: cutting and padding, case, searching, number texts, lengths and
// the buffer conversions.
#include "core/values/text_utils.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "core/values/locale_settings.h"
#include "platform/address_space.h"

namespace qel {
namespace {

// Takes the length from the view: a plain literal ends at its first NUL, so texts with a NUL
// inside need a std::string or a view of given size.
std::vector<uint8_t> Bytes(std::string_view text)
{
    return {text.begin(), text.end()};
}

std::string Text(const std::vector<uint8_t>& bytes)
{
    return {bytes.begin(), bytes.end()};
}

// A text that is too long loses the end where the padding would go: padding on the left keeps 345,
// padding on the right keeps 123. A width or count of zero or less gives an empty text.
TEST(TextUtils, PaddingCutsFromTheRightEnd)
{
    EXPECT_EQ(PadLeftTo("12345", ' ', 3), "345");
    EXPECT_EQ(PadRightTo("12345", ' ', 3), "123");
    EXPECT_EQ(PadLeftTo("12", '0', 5), "00012");
    EXPECT_EQ(PadRightTo("12", '.', 5), "12...");
    EXPECT_EQ(PadLeftTo("12", ' ', 0), "");
    EXPECT_EQ(PadRightTo("12", ' ', -4), "");
    EXPECT_EQ(RepeatChar('*', 3), "***");
    EXPECT_EQ(RepeatChar('*', 0), "");
    EXPECT_EQ(RepeatChar('*', -1), "");
}

// The source ends at its first NUL, so CD is not copied and three blanks fill up the width of 5.
// Bytes past the width are not touched: after the second call the fifth byte is still the blank of
// the first one. A width larger than the buffer is cut to the buffer.
TEST(TextUtils, PadToFixedStaysInsideItsBuffer)
{
    std::vector<uint8_t> buffer = Bytes("########");
    PadToFixed(std::string_view("AB\0CD", 5), buffer, 5);
    EXPECT_EQ(Text(buffer), "AB   ###");
    PadToFixed("ABCDEFGHIJ", buffer, 4);
    EXPECT_EQ(Text(buffer), "ABCD ###");
    PadToFixed("XYZ", buffer, 0);
    EXPECT_EQ(Text(buffer), "ABCD ###");
    std::array<uint8_t, 3> small{};
    PadToFixed("ABCDEF", small, 50);
    EXPECT_EQ(std::string(small.begin(), small.end()), "ABC");
}

TEST(TextUtils, CaseMappingByItsRules)
{
    // a..z only, versus the 1252 table (é 0xE9 -> É 0xC9, ÿ 0xFF -> Ÿ 0x9F).
    EXPECT_EQ(UpperCaseChars("abz\xE9\xFF 1"), "ABZ\xE9\xFF 1");

    std::vector<uint8_t> field = Bytes("caf\xE9 'it''s' \"mixed\" end");
    UpperCaseField(field, false);
    EXPECT_EQ(Text(field), "CAF\xC9 'IT''S' \"MIXED\" END");

    // With the flag set, quoted parts keep their case. A single quote inside double quotes does
    // not end the part, and a quote that is never closed protects everything up to the end.
    field = Bytes("caf\xE9 'it''s' \"mixed 'x'\" end");
    UpperCaseField(field, true);
    EXPECT_EQ(Text(field), "CAF\xC9 'it''s' \"mixed 'x'\" END");

    field = Bytes("a 'open to the end");
    UpperCaseField(field, true);
    EXPECT_EQ(Text(field), "A 'open to the end");
}

TEST(TextUtils, ReplaceAllText)
{
    struct Case {
        const char* text;
        const char* oldText;
        const char* newText;
        bool caseSensitive;
        const char* expected;
    };
    // The search goes on behind each match in the old text, so three a's give six and the work
    // ends. An empty search text matches nowhere and returns the text unchanged.
    const Case cases[] = {
        {"a-b-c", "-", "+", true, "a+b+c"},
        {"Abc abc ABC", "abc", "x", true, "Abc x ABC"},
        {"Abc abc ABC", "abc", "x", false, "x x x"},
        // the 1252 table folds accented capitals too
        {"\xC9t\xE9", "\xE9", "e", false, "ete"},
        // a replacement is never searched again
        {"aaa", "a", "aa", true, "aaaaaa"},
        {"abab", "ab", "b", true, "bb"},
        {"xyz", "", "!", true, "xyz"},
        {"", "a", "b", false, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReplaceAllText(c.text, c.oldText, c.newText, c.caseSensitive), c.expected)
            << c.text << " / " << c.oldText;
    }
}

// Parts are added behind what the list already holds, so a caller that wants only the new ones
// clears it first. Empty parts at the start or in the middle count, but a separator at the very
// end adds none, and an empty text adds nothing.
TEST(TextUtils, SplitByCharKeepsInnerEmptyParts)
{
    std::vector<std::string> list{"kept"};
    SplitByChar("A,,B,", ',', list);
    EXPECT_EQ(list, (std::vector<std::string>{"kept", "A", "", "B"}));

    list.clear();
    SplitByChar(",A", ',', list);
    EXPECT_EQ(list, (std::vector<std::string>{"", "A"}));
    list.clear();
    SplitByChar("", ',', list);
    EXPECT_TRUE(list.empty());
}

// Results count from 1 and 0 means not found. The start counts from 1 too, and anything lower is
// taken as 1. From 3 the first match is at 5; from 6 only a c is left.
TEST(TextUtils, PosFrom)
{
    EXPECT_EQ(PosFrom("abcabc", "bc", 0), 2);
    EXPECT_EQ(PosFrom("abcabc", "bc", 1), 2);
    EXPECT_EQ(PosFrom("abcabc", "bc", 3), 5);
    EXPECT_EQ(PosFrom("abcabc", "bc", -5), 2);
    EXPECT_EQ(PosFrom("abcabc", "bc", 6), 0);
    EXPECT_EQ(PosFrom("abcabc", "bc", 100), 0);
    EXPECT_EQ(PosFrom("abcabc", "", 1), 0);
    EXPECT_EQ(PosFrom("abcabc", "x", 1), 0);
}

// Locale() is shared by the whole process and changed in place here, so each test puts the saved
// copy back for those that follow.
class TextToFloatTest : public ::testing::Test {
protected:
    void SetUp() override { saved_ = Locale(); }
    void TearDown() override { Locale() = saved_; }
    LocaleSettings saved_;
};

TEST_F(TextToFloatTest, FormattedNumberTexts)
{
    // Starts from the built-in defaults, so the signs in the table do not depend on what was set
    // before.
    Locale() = LocaleSettings{};
    struct Case {
        const char* text;
        double expected;
    };
    // A minus behind the digits ends the number: 12-34 is read as 12 and negated, and 2.5e-2
    // leaves 2.5e, which has no exponent and gives 0. An opening bracket is enough for a negative
    // value. Apart from such signs the whole text must be a number, so 12abc gives 0 rather than
    // 12.
    const Case cases[] = {
        {"(1,234.50)", -1234.5},
        {"<1,234.50>", -1234.5},
        {"(12", -12.0},
        {"12-", -12.0},
        {"1,234.50-", -1234.5},
        {"12.50 CR", -12.5},
        {"125CR", -125.0},
        {"$5", 5.0},
        {"-$5", -5.0},
        {"$1,000,000.25", 1000000.25},
        {"   42", 42.0},
        {"42   ", 42.0},
        {"+7", 7.0},
        {"-.5", -0.5},
        {"1.5E3", 1500.0},
        {"2.5e+2", 250.0},
        // a "-" from the third place on is read as a trailing minus, even in an exponent
        {"2.5e-2", 0.0},
        {"12-34", -12.0},
        {"", 0.0},
        {"    ", 0.0},
        {"abc", 0.0},
        {"12abc", 0.0},
        {"1 2", 0.0},
        {".", 0.0},
        {"1E", 0.0},
        {"1E999", 0.0},
        {"inf", 0.0},
        {"nan", 0.0},
        {"0x10", 0.0},
        // only a one-character currency sign is known
        {"\x80"
         "5",
         0.0},
    };
    // Exact comparison works because these values, such as 1234.5 and 1000000.25, have an exact
    // binary form.
    for (const Case& c : cases) EXPECT_EQ(TextToFloat(c.text), c.expected) << c.text;
}

TEST_F(TextToFloatTest, LocaleSeparatorsAndCurrency)
{
    Locale().decimalSeparator = ',';
    Locale().thousandSeparator = '.';
    Locale().currency = "\x80";
    // The literal is split because a hex escape would take the digits behind it as its own.
    EXPECT_EQ(TextToFloat("\x80"
                          "1.234,50"),
              1234.5);
    EXPECT_EQ(TextToFloat("(1.234,50)"), -1234.5);
    EXPECT_EQ(TextToFloat("$5"), 0.0);

    Locale().currency = "EUR";
    EXPECT_EQ(TextToFloat("EUR5"), 0.0);
}

TEST(TextUtils, Lengths)
{
    EXPECT_EQ(TrimmedLength("ab  "), 2);
    EXPECT_EQ(TrimmedLength("ab\t "), 3);
    EXPECT_EQ(TrimmedLength("   "), 0);
    // As a plain literal this ends at the NUL, so the last blank is never seen; the control
    // characters and the blank before them are dropped.
    EXPECT_EQ(TextEndLength("ab \t\r\n\0 "), 2);
    EXPECT_EQ(TextEndLength(std::string_view("ab \0\x01", 5)), 2);
    // Only control characters are dropped here, and the blank stops the scan: the length is 3
    // where TextEndLength gives 2.
    EXPECT_EQ(CtlEndLength(std::string_view("ab \0\x01", 5)), 3);
    EXPECT_EQ(CtlEndLength("ab  "), 4);
    const std::vector<uint8_t> bytes = Bytes("x\x1F\x1F");
    EXPECT_EQ(TextEndLength(bytes), 1);
    EXPECT_EQ(CtlEndLength(bytes), 1);
    EXPECT_EQ(TextEndLength(""), 0);
}

TEST(TextUtils, LeadingBlankCountReadsTheDisplayLength)
{
    AddressSpace& memory = ProgramMemory();
    const VAddr block = memory.allocate(16);
    ASSERT_NE(block, kNil);
    const std::vector<uint8_t> bytes = Bytes(" \t\x01 AB    ");
    memory.writeBytes(block, bytes);
    // Control characters count as blanks, so the count runs to the A. It never goes past the
    // length in the descriptor: 3 gives 3, and a field of blanks gives its full length.
    EXPECT_EQ(LeadingBlankCount(MakeFldDesc(kTypeAlpha, block, 10, 10, 0)), 4);
    EXPECT_EQ(LeadingBlankCount(MakeFldDesc(kTypeAlpha, block, 3, 3, 0)), 3);
    EXPECT_EQ(LeadingBlankCount(MakeFldDesc(kTypeAlpha, block, 0, 0, 0)), 0);
    memory.writeBytes(block, Bytes("          "));
    EXPECT_EQ(LeadingBlankCount(MakeFldDesc(kTypeAlpha, block, 10, 10, 0)), 10);
    memory.free(block);
}

// Only the first bytes up to the count matter; the third is where C meets X. A count beyond the
// shorter buffer is a mismatch.
TEST(TextUtils, SameBytes)
{
    const std::vector<uint8_t> a = Bytes("ABCD");
    const std::vector<uint8_t> b = Bytes("ABXD");
    EXPECT_TRUE(SameBytes(a, b, 2));
    EXPECT_FALSE(SameBytes(a, b, 3));
    EXPECT_TRUE(SameBytes(a, b, 0));
    EXPECT_FALSE(SameBytes(a, Bytes("AB"), 3));
}

TEST(TextUtils, ZeroTerminatedAndLengthPrefixedTexts)
{
    // The text is cut at the NUL or at the limit, whichever comes first, and then loses its
    // trailing blanks and tabs: a limit of 3 gives AB and one blank, which becomes AB.
    EXPECT_EQ(TextFromZeroTerminated(Bytes(std::string("AB \t\0CD", 7)), 80), "AB");
    EXPECT_EQ(TextFromZeroTerminated(Bytes("ABCDEF"), 4), "ABCD");
    EXPECT_EQ(TextFromZeroTerminated(Bytes("AB  CD"), 3), "AB");
    EXPECT_EQ(TextFromZeroTerminated(Bytes("ABC"), 0), "");

    std::vector<uint8_t> buffer = Bytes("\x03"
                                        "ABCxx");
    // Works in place: the text moves one byte left over its length byte, and the byte this frees
    // takes the NUL, so no extra room is needed. The bytes behind it stay as they are.
    EXPECT_EQ(LengthPrefixedToZeroTerminated(buffer), 3);
    EXPECT_EQ(Text(buffer), std::string("ABC\0xx", 6));

    // A length byte that claims more than the buffer holds is cut to it.
    buffer = Bytes("\xFF"
                   "ABC");
    EXPECT_EQ(LengthPrefixedToZeroTerminated(buffer), 3);
    EXPECT_EQ(Text(buffer), std::string("ABC\0", 4));

    std::vector<uint8_t> empty;
    EXPECT_EQ(LengthPrefixedToZeroTerminated(empty), 0);
}

// The lines of a word-wrapping memo: blanks at a break stay on their line, so the lines
// joined give back the text without its line breaks.
TEST(TextUtils, WordWrapLines)
{
    struct Case {
        std::string_view text;
        int columns;
        std::vector<std::string> lines;
    };
    // Blanks at a break do not count against the width, so the first line of the second case is
    // five long for two columns. A word wider than the line starts on a new one and is cut every
    // four characters. CR LF is one break, a break at the very end adds no empty line, and zero
    // columns work as one.
    const Case cases[] = {
        {"the quick brown fox", 10, {"the quick ", "brown fox"}},
        {"ab   cd", 2, {"ab   ", "cd"}},
        {"abcdefghij", 4, {"abcd", "efgh", "ij"}},
        {"a verylongword", 4, {"a ", "very", "long", "word"}},
        {"one\r\ntwo\nthree\rfour", 10, {"one", "two", "three", "four"}},
        {"one\r\n\r\ntwo\r\n", 10, {"one", "", "two"}},
        {"abc", 0, {"a", "b", "c"}},
        {"", 10, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WordWrapLines(c.text, c.columns), c.lines) << c.text << " in " << c.columns;
}

}  // namespace
}  // namespace qel
