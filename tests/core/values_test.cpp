/*
 * Checks how typed values are stored, converted and turned into text, working through field
 * descriptors. The fixture builds an empty program and makes it current, because conversions
 * depend on its flags, such as qel32 and formProgram; most of its helpers allocate a field in
 * program memory, write the raw value and return the descriptor. A typical test stores one
 * descriptor into another with StoreValue and reads the result back with a ValueTo call or
 * straight from memory. Temporaries go into the program's small temporary area instead, and table
 * fields and memos go to fake services that log the calls.
 */
#include "core/values/values.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "core/program/program.h"
#include "core/program/program_writer.h"
#include "core/values/decimal_round.h"
#include "core/values/locale_settings.h"
#include "core/values/number_format.h"
#include "platform/dialogs.h"
#include "tests/support/fake_value_services.h"
#include "tests/support/scripted_dialogs.h"

namespace qel {
namespace {

// A program made current for the test, and fields in program memory that it frees.
class ValuesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Locale() = LocaleSettings{};
        EmptyProgramOptions options;
        options.fileName = "VALUES.RUN";
        options.temporaries = 8;
        // Sixteen bytes let one ten-byte value in and refuse a second, which the temporary tests
        // rely on.
        options.tempMemory = 16;
        program_ = BuildEmptyProgram(options);
        ASSERT_TRUE(program_->loaded);
        SetCurrentProgram(program_.get());
    }
    void TearDown() override
    {
        SetCurrentProgram(nullptr);
        // The address space outlives the test, so the blocks that Field took are given back here.
        // Table descriptors and temporaries never enter the list.
        for (const VAddr a : blocks_) ProgramMemory().free(a);
        Locale() = LocaleSettings{};
    }

    AddressSpace& mem() { return ProgramMemory(); }

    TFldDesc Field(char type, int32_t dispLen, uint8_t decimals = 0)
    {
        const int32_t size = StorageWidth(type, dispLen);
        const VAddr at = mem().allocate(static_cast<std::size_t>(size));
        blocks_.push_back(at);
        return MakeFldDesc(type, at, dispLen, size, decimals);
    }
    TFldDesc Alpha(std::string_view text)
    {
        TFldDesc d = Field('A', static_cast<int32_t>(text.size()));
        mem().writeBytes(d.data, Bytes(text));
        return d;
    }
    TFldDesc Real(double v, int32_t dispLen = 15, uint8_t decimals = 4)
    {
        TFldDesc d = Field('N', dispLen, decimals);
        mem().writeReal(d.data, v);
        return d;
    }
    TFldDesc Long(int32_t v, char type = 'R', int32_t dispLen = 12)
    {
        TFldDesc d = Field(type, dispLen);
        mem().writeI32(d.data, v);
        return d;
    }
    TFldDesc Short(int16_t v)
    {
        TFldDesc d = Field('I', 6);
        mem().writeI16(d.data, v);
        return d;
    }
    TFldDesc Byte(uint8_t v, char type = 'B')
    {
        TFldDesc d = Field(type, 3);
        mem().writeU8(d.data, v);
        return d;
    }
    TFldDesc Date(int y, int m, int d, int32_t dispLen = 10)
    {
        TFldDesc f = Field('D', dispLen);
        mem().writeU32(f.data, PackedDate::Of(static_cast<uint16_t>(y), static_cast<uint8_t>(m),
                                              static_cast<uint8_t>(d))
                                   .value);
        return f;
    }
    TFldDesc Time(int h, int m, int s = 0, int32_t dispLen = 8)
    {
        TFldDesc f = Field('T', dispLen);
        mem().writeU32(f.data, PackedTime::Of(static_cast<uint8_t>(h), static_cast<uint8_t>(m),
                                              static_cast<uint8_t>(s), 0)
                                   .value);
        return f;
    }
    TFldDesc Packed(std::vector<uint8_t> bytes, uint8_t decimals)
    {
        // Two digits a byte, the last ones standing after the point. 0x12 0x34 0x5F with 2
        // decimals is 1234.50, as the F nibble keeps a place and reads as 0; a leading E nibble
        // makes the value negative.
        TFldDesc d = Field('O', static_cast<int32_t>(bytes.size() * 2), decimals);
        mem().writeBytes(d.data, bytes);
        return d;
    }
    TFldDesc Table(char realType, uint32_t handle, int32_t dispLen = 10, uint8_t decimals = 0)
    {
        // For a table field, data holds the handle the services know it by, not an address, so
        // nothing is allocated. realType, not the type C, decides how it is converted.
        TFldDesc d = MakeFldDesc('C', handle, dispLen, 4, decimals);
        d.realType = realType;
        return d;
    }

    static std::vector<uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }
    std::string Text(const TFldDesc& d)
    {
        // Reads the stored bytes without conversion, so a test can tell what is in memory from
        // what ValueToText makes of it.
        const auto s = std::as_const(mem()).span(d.data, static_cast<std::size_t>(d.dispLen));
        return {s.begin(), s.end()};
    }

    std::unique_ptr<TPrgData> program_;
    std::vector<VAddr> blocks_;
};

// Every source type into the destinations that convert it, read back as the destination's
// text (a character-screen program, so nothing is trimmed).
TEST_F(ValuesTest, StoreAcrossTypes)
{
    // Sources are functions, so a field is allocated when its row runs. Whole numbers wrap to the
    // low bytes, as 70000 - 65536 = 4464 and 300 - 256 = 44, while a real that is too wide becomes
    // 0: 12345.6 needs seven characters and has six. Halves round away from zero. A date counts
    // days, 44270 for 15 March 2021, and a time counts seconds, 13 x 3600 + 5 x 60 = 47100.
    struct Case {
        const char* what;
        std::function<TFldDesc()> source;
        char type;
        int32_t dispLen;
        uint8_t decimals;
        std::string text;
    } const cases[] = {
        {"alpha cut", [&] { return Alpha("ABCDEFG"); }, 'A', 4, 0, "ABCD"},
        {"alpha padded", [&] { return Alpha("AB"); }, 'A', 4, 0, "AB  "},
        {"real 2.5 to I", [&] { return Real(2.5); }, 'I', 6, 0, "     3"},
        {"real -2.5 to I", [&] { return Real(-2.5); }, 'I', 6, 0, "    -3"},
        {"real 2.45 to N(6,1)", [&] { return Real(2.45); }, 'N', 6, 1, "   2.5"},
        {"real too wide is 0", [&] { return Real(12345.6); }, 'N', 6, 1, "   0.0"},
        {"I -1 to N", [&] { return Short(-1); }, 'N', 15, 4, "        -1.0000"},
        {"B 200 to A", [&] { return Byte(200); }, 'A', 5, 0, "200  "},
        {"R wraps into I", [&] { return Long(70000); }, 'I', 6, 0, "  4464"},
        {"R wraps into B", [&] { return Long(300); }, 'B', 3, 0, " 44"},
        {"R -1 into B", [&] { return Long(-1); }, 'B', 3, 0, "255"},
        {"U is signed", [&] { return Long(-5, 'U'); }, 'N', 6, 1, "  -5.0"},
        {"alpha number to R", [&] { return Alpha(" -42  "); }, 'R', 4, 0, " -42"},
        {"alpha non-number to R", [&] { return Alpha("4x"); }, 'R', 4, 0, "   0"},
        {"alpha too big for R", [&] { return Alpha("99999999999"); }, 'R', 4, 0, "   0"},
        {"alpha to N", [&] { return Alpha("(1,234.50)"); }, 'N', 9, 2, " -1234.50"},
        {"date to A", [&] { return Date(2021, 3, 15); }, 'A', 10, 0, "03/15/2021"},
        {"alpha to date", [&] { return Alpha("03/15/21"); }, 'D', 8, 0, "03/15/21"},
        {"date to R", [&] { return Date(2021, 3, 15); }, 'R', 6, 0, " 44270"},
        {"R to date", [&] { return Long(44270); }, 'D', 10, 0, "03/15/2021"},
        {"N whole part to date", [&] { return Real(44270.75); }, 'D', 10, 0, "03/15/2021"},
        {"29 February", [&] { return Alpha("02/29/2024"); }, 'D', 10, 0, "02/29/2024"},
        {"time to R", [&] { return Time(13, 5); }, 'R', 6, 0, " 47100"},
        {"R to time", [&] { return Long(3661); }, 'T', 8, 0, "01:01:01"},
        {"alpha to time", [&] { return Alpha("01:05 P"); }, 'T', 7, 0, "01:05 PM"},
        {"time to N", [&] { return Time(0, 1, 30); }, 'N', 6, 1, "  90.0"},
        {"logical to A", [&] { return Byte(1, 'L'); }, 'A', 5, 0, ".T.  "},
        {"packed to N",
         [&] {
             return Packed({0x12, 0x34, 0x5F}, 2);
         },
         'N', 10, 2, "   1234.50"},
        {"packed to R",
         [&] {
             return Packed({0x12, 0x34, 0x5F}, 2);
         },
         'R', 6, 0, "  1235"},
        {"negative packed to A",
         [&] {
             return Packed({0xE1, 0x23, 0x45}, 2);
         },
         'A', 8, 0, "-123.45 "},
        {"wide real to A", [&] { return Real(12345678901.5); }, 'A', 15, 0, "***************"},
        {"negative zero to A", [&] { return Real(-0.0); }, 'A', 15, 0, "         0.0000"},
        {"same-type date copy", [&] { return Date(2024, 2, 29, 8); }, 'D', 8, 0, "02/29/24"},
    };
    for (const auto& c : cases) {
        const TFldDesc dest = Field(c.type, c.dispLen, c.decimals);
        StoreValue(dest, 0, c.source());
        EXPECT_EQ(ValueToText(dest), c.text) << c.what;
    }
}

TEST_F(ValuesTest, LogicalsStoreAs255Or0)
{
    // Text is judged by its first letter, past a leading point, but in a QEL32 program even No is
    // stored as true. An R value counts only by its lowest byte: 257 leaves 1 and is true, 256
    // leaves 0 and is false. Reals and dates give 0 whatever they hold.
    struct Case {
        const char* what;
        std::function<TFldDesc()> source;
        bool qel32;
        uint8_t stored;
    } const cases[] = {
        {"Yes", [&] { return Alpha("Yes"); }, false, 255},
        {"No", [&] { return Alpha("No"); }, false, 0},
        {"No in a QEL32 program", [&] { return Alpha("No"); }, true, 255},
        {".T. reads its letter", [&] { return Alpha(".T."); }, false, 255},
        {".F. reads its letter", [&] { return Alpha(".F."); }, false, 0},
        {"Tom", [&] { return Alpha("Tom"); }, false, 255},
        {"true", [&] { return Alpha("true"); }, false, 255},
        {"R 257", [&] { return Long(257); }, false, 255},
        {"R 256: lowest byte 0", [&] { return Long(256); }, false, 0},
        {"N is never true", [&] { return Real(1); }, false, 0},
        {"D is never true", [&] { return Date(2021, 3, 15); }, false, 0},
        {"L 7", [&] { return Byte(7, 'L'); }, false, 7},  // same type: copied as it is
    };
    for (const auto& c : cases) {
        program_->qel32 = c.qel32;
        const TFldDesc dest = Field('L', 1);
        // 99 is not an expected result in these rows, so a store that leaves the field alone is
        // noticed.
        mem().writeU8(dest.data, 99);
        StoreValue(dest, 0, c.source());
        EXPECT_EQ(mem().readU8(dest.data), c.stored) << c.what;
    }
}

TEST_F(ValuesTest, StoreRealRounded)
{
    // The width covers sign, point and decimals, so 5/2 leaves two places before the point: 99.994
    // becomes 99.99, but -99.99 needs six characters and becomes 0. The smallest 32-bit width must
    // not overflow when the room for point and decimals is taken off it.
    struct Case {
        int32_t dispLen;
        int32_t decimals;
        double value;
        double stored;
    } const cases[] = {
        {6, 1, 2.45, 2.5},
        {6, 1, 12345.6, 0},
        {5, 2, 123.456, 0},  // '123.46' has 6 characters
        {5, 2, 99.994, 99.99},
        {5, 2, -9.994, -9.99},
        {5, 2, -99.99, 0},  // the minus takes the room of a digit
        {6, 0, -12345, -12345},
        {6, 0, -123456, 0},
        {8, 2, 2.675, 2.68},  // the stored binary is a hair below; the tolerance lifts it
        {6, 2, -2.5, -2.5},
        {30, 12, 1.0 / 3, 0.333333333333},
        // Whole digits at the edge of the room the width leaves.
        {6, 1, 9999.94, 9999.9},
        {6, 1, 99999.4, 0},
        {7, 0, 999999.4, 999999},
        {20, 4, 123456789.5, 123456789.5},
        {18, 0, 9999999999.0, 9999999999.0},
        // A width a program made up: nothing fits.
        {std::numeric_limits<int32_t>::min(), 0, 5.0, 0},
        {std::numeric_limits<int32_t>::min(), 2, 5.0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(RealRoundedForField(c.dispLen, c.decimals, c.value), c.stored)
            << c.value << " into " << c.dispLen << "/" << c.decimals;
    }
    // Negative zero and non-numbers are stored as a plain 0.
    EXPECT_FALSE(std::signbit(RealRoundedForField(6, 1, -0.04)));
    // Checked by sign bit, because -0.0 == 0.0 holds and EXPECT_EQ would pass either.
    EXPECT_FALSE(std::signbit(RealRoundedForField(6, 1, -0.0)));
    EXPECT_EQ(RealRoundedForField(6, 1, std::numeric_limits<double>::quiet_NaN()), 0);
    EXPECT_EQ(RealRoundedForField(6, 1, std::numeric_limits<double>::infinity()), 0);

    const TFldDesc dest = Field('N', 6, 1);
    StoreRealRounded(dest, 2.45);
    EXPECT_EQ(mem().readReal(dest.data), 2.5);
}

// The rounding with the text check always formatted, as the fast bound must agree with it.
double RoundedByFormatting(int32_t dispLen, int32_t decimals, double value)
{
    if (std::isnan(value) || std::isinf(value)) return 0;
    // Decimals beyond 18 are cut for the rounding and beyond 8 for the picture. With 12 decimals
    // the value thus keeps twelve, while only eight count towards the width.
    const int d = std::clamp(decimals, 0, 18);
    const double rounded = RoundToDigit(static_cast<int8_t>(-d), value);
    const int pictureDecimals = std::min(d, 8);
    const int tail = pictureDecimals > 0 ? pictureDecimals + 1 : 0;
    // Digit places left after the point and decimals, in a picture of at most 20 characters. For
    // 6/1 the tail is 2, which gives "####.0". A width smaller than the tail leaves no digit
    // places instead of a negative count.
    std::string picture(static_cast<std::size_t>(std::clamp(dispLen - tail, 0, 20 - tail)), '#');
    if (pictureDecimals > 0)
        picture += "." + std::string(static_cast<std::size_t>(pictureDecimals), '0');
    const std::string text = FormatFloatPattern(rounded, picture);
    // For 12345.6 in 6/1 the text has seven characters, so the result is 0. The size is cast to a
    // signed type because an unsigned comparison would turn a width of -1 into a huge number and
    // let everything through.
    if (text.empty() || static_cast<int64_t>(text.size()) > dispLen) return 0;
    return rounded == 0 ? 0.0 : rounded;
}

TEST_F(ValuesTest, StoreRealRoundedAgreesWithTheFormattedWidthCheck)
{
    // Values at the edges of each width: just below a power of ten, one that rounds up into
    // the next digit, halves, tiny ones and negatives.
    std::vector<double> values{0.4, 0.5, 0.96, 1, 9.5, 9.95, 9.9999999999, 99.995, 12345.678};
    for (double p = 1; p <= 1e16; p *= 10) {
        values.push_back(p - 0.001);
        values.push_back(p - 0.5);
        values.push_back(p);
    }
    values.push_back(1e-9);
    values.push_back(4.9e-5);
    // Taken before the loop, which makes the vector longer; testing against size() would never
    // end.
    const std::size_t positives = values.size();
    for (std::size_t i = 0; i < positives; ++i) values.push_back(-values[i]);
    // Widths run from one below zero to beyond the 20 characters of the picture, about 42,000
    // combinations with the decimals and values. ASSERT stops at the first difference instead of
    // printing thousands.
    for (int32_t dispLen = -1; dispLen <= 24; ++dispLen) {
        for (int32_t decimals = 0; decimals <= 12; ++decimals) {
            for (const double v : values) {
                ASSERT_EQ(RealRoundedForField(dispLen, decimals, v),
                          RoundedByFormatting(dispLen, decimals, v))
                    << v << " into " << dispLen << "/" << decimals;
            }
        }
    }
}

TEST_F(ValuesTest, ReadingNumbers)
{
    EXPECT_EQ(ValueToInt(Real(std::numeric_limits<double>::quiet_NaN())), 0);
    EXPECT_EQ(ValueToInt(Real(1e30)), 0);
    EXPECT_EQ(ValueToInt(Real(4294967297.0)), 1);        // the low 32 bits
    EXPECT_EQ(ValueToInt(Real(2.4999999999999996)), 3);  // within the tolerance of a half
    EXPECT_EQ(ValueToInt(Byte(1, 'L')), 1);
    EXPECT_EQ(ValueToInt(Byte(200, 'L')), 1);
    EXPECT_EQ(ValueToInt(Date(1899, 12, 31)), 1);
    EXPECT_EQ(ValueToInt(Alpha("+17")), 17);
    EXPECT_EQ(ValueToInt(Alpha("12\x01\x02  ")), 12);  // trailing controls cut
    EXPECT_EQ(ValueToInt(Alpha("1 2")), 0);
    // Alpha numbers are read from their first 20 characters.
    EXPECT_EQ(ValueToInt(Alpha("0000000000000000000123")), 1);
    // The length of 5 keeps the zero byte and the 9 behind it in the field. Reading stops at the
    // zero, so the 9 doesn't turn 2.5 into 2.59.
    EXPECT_DOUBLE_EQ(ValueToFloat(Alpha(std::string("2.5\0"
                                                    "9",
                                                    5))),
                     2.5);
    EXPECT_DOUBLE_EQ(ValueToFloat(Packed({0x12, 0x34, 0x56}, 3)), 123.456);
    EXPECT_EQ(ValueToInt(Packed({0xE1, 0x23, 0x45}, 2)), -123);
    EXPECT_EQ(ValueToDate(Long(-5)).value, kEmptyDate.value);  // read unsigned
    EXPECT_EQ(ValueToDate(Long(1)).value, PackedDate::Of(1899, 12, 31).value);
    EXPECT_EQ(ValueToTime(Real(-5)).value, 0u);
}

TEST_F(ValuesTest, ReadingADateNeverRewritesItsSource)
{
    // Day first makes this 5 March. Reading has to cope with blanks in place of leading zeros, and
    // filling them in must happen on a copy, since the raw bytes are compared afterwards.
    Locale().dateOrder = 'D';
    const TFldDesc source = Alpha(" 5/ 3/21");
    EXPECT_EQ(ValueToDate(source).value, PackedDate::Of(2021, 3, 5).value);
    EXPECT_EQ(Text(source), " 5/ 3/21");
}

TEST_F(ValuesTest, TextTrimming)
{
    const TFldDesc ab = Alpha("AB  ");
    EXPECT_EQ(ValueToText(ab), "AB  ");
    // Trailing blanks survive in a character-screen program and go in a form program.
    // ValueToTextUntrimmed keeps them there too, and must leave the untrimmed flag down
    // afterwards, or later reads would keep theirs.
    program_->formProgram = true;
    EXPECT_EQ(ValueToText(ab), "AB");
    EXPECT_EQ(ValueToTextUntrimmed(ab), "AB  ");
    EXPECT_FALSE(program_->run.untrimmed);
    program_->formProgram = false;

    // QEL32 programs cut trailing control characters of alpha values, blanks stay.
    const TFldDesc nuls = Alpha(std::string("AB \0\0", 5));
    EXPECT_EQ(ValueToText(nuls), std::string("AB \0\0", 5));
    program_->qel32 = true;
    EXPECT_EQ(ValueToText(nuls), "AB ");
    {
        // The fixed-width flag: exactly the display length, controls and blanks replaced.
        FixedWidthText fixed;
        // The object raises the flag and lowers it at the end of this block. While it is up, the
        // two zero bytes read as blanks to fill five characters, and a number too wide for its
        // field becomes stars.
        EXPECT_TRUE(program_->run.fixedWidthText);
        EXPECT_EQ(ValueToText(nuls), "AB   ");
        EXPECT_EQ(ValueToText(Long(12345, 'R', 8)), "   12345");
        EXPECT_EQ(ValueToText(Long(123456, 'R', 4)), "****");  // never a cut number
        EXPECT_EQ(ValueToText(Byte(1, 'L')), ".T.");
    }
    EXPECT_FALSE(program_->run.fixedWidthText);
}

TEST_F(ValuesTest, TextOfEachType)
{
    TFldDesc ref = Field('F', 5);
    mem().writeU8(ref.data, 'F');
    mem().writeI32(ref.data + 1, 231);
    EXPECT_EQ(ValueToText(ref), "F       231");
    EXPECT_EQ(ValueToText(Long(123456, 'R', 4)), "123456");  // right-aligned, never cut
    EXPECT_EQ(ValueToText(Byte(0, 'L')), ".F.");
    TFldDesc five = Field('L', 5);
    mem().writeU8(five.data, 9);
    EXPECT_EQ(ValueToText(five), "True ");
    EXPECT_EQ(ValueToText(Date(0, 0, 0, 8)), "00/00/00");
    // A T field of width 7 shows the 12-hour form, and its text is 8 characters long, one more
    // than the width.
    EXPECT_EQ(ValueToText(Time(13, 5, 0, 7)), "01:05 PM");
    EXPECT_EQ(ValueToText(Packed({0x12, 0x34, 0x5F}, 2)), "1234.50");
    // Numeric edit flags apply when the field carries a display format.
    TFldDesc edited = Real(-1234.5, 12, 2);
    // With these flags a negative number gets parentheses and thousands commas, filled up with
    // blanks to the width of 12.
    edited.fmtKind = 0xF0;
    edited.fmtRef = 0x11;
    EXPECT_EQ(ValueToText(edited), "  (1,234.50)");
    // A type with no text form gives empty text without touching its address, which is nil here
    // and would fault.
    EXPECT_EQ(ValueToText(MakeFldDesc('X', kNil, 4, 4, 0)), "");
}

TEST_F(ValuesTest, TemporariesTakeACopyInTemporaryMemory)
{
    ScopedDialogs dialogs;
    const int32_t ref = 2 * program_->FieldEntrySize();  // the third temporary
    TFldDesc temp = MakeFldDesc('R', kNil, 12, 4, 0);
    // These tests mark a temporary with a nil address and a file handle of -1. The store finds its
    // entry through ref and rewrites type, address and lengths there, so the R given here doesn't
    // decide what the temporary holds.
    temp.fileHandle = -1;

    StoreValue(temp, ref, Alpha("ABCDEFGHIJ"));
    TFieldEntry entry;
    ASSERT_TRUE(program_->GetFieldEntry(ref, entry));
    EXPECT_EQ(entry.type, 'A');
    EXPECT_EQ(entry.data, program_->TempArea());
    EXPECT_EQ(entry.dispLen, 10);
    EXPECT_EQ(entry.storageSize, 10);
    EXPECT_EQ(program_->tempUsed, 10);
    EXPECT_EQ(Text(MakeFldDesc('A', entry.data, 10, 10, 0)), "ABCDEFGHIJ");

    // Six bytes left: a second ten-byte value does not fit; the entry keeps the first.
    dialogs->answer(IDOK);
    // Needs ten bytes where 16 - 10 = 6 are left. The entry may be rewritten only once memory has
    // been taken, or it would describe text that was never copied.
    StoreValue(temp, ref, Alpha("0123456789"));
    ASSERT_TRUE(program_->GetFieldEntry(ref, entry));
    EXPECT_EQ(entry.data, program_->TempArea());
    EXPECT_EQ(Text(MakeFldDesc('A', entry.data, 10, 10, 0)), "ABCDEFGHIJ");
    EXPECT_EQ(program_->tempUsed, 10);
    const auto boxes = dialogs->boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "No temp memory remaining");
    EXPECT_EQ(boxes[0].flags & MB_TYPEMASK, MB_OK);
    EXPECT_EQ(boxes[0].flags & MB_ICONMASK, MB_ICONINFORMATION);

    // A short integer still fits, keeping its shape.
    StoreValue(temp, ref, Short(-7));
    ASSERT_TRUE(program_->GetFieldEntry(ref, entry));
    EXPECT_EQ(entry.type, 'I');
    // A new store takes fresh bytes even for the same temporary: these two follow the first ten,
    // which brings tempUsed to 12.
    EXPECT_EQ(entry.data, program_->TempArea() + 10);
    EXPECT_EQ(entry.dispLen, 6);
    EXPECT_EQ(entry.storageSize, 2);
    EXPECT_EQ(mem().readI16(entry.data), -7);
    EXPECT_EQ(program_->tempUsed, 12);
}

// A refused store keeps only a value the running statement took: one of an earlier statement
// names bytes given back, which this statement's own temporaries now hold, and one never
// written names nothing; both become the empty text.
TEST_F(ValuesTest, ARefusedTemporaryHoldsNoBytesGivenBack)
{
    ScopedDialogs dialogs;
    dialogs->answer(IDOK);
    dialogs->answer(IDOK);
    const int32_t earlier = 2 * program_->FieldEntrySize();
    const int32_t other = 3 * program_->FieldEntrySize();
    const int32_t unwritten = 4 * program_->FieldEntrySize();
    TFldDesc temp = MakeFldDesc('A', kNil, 10, 10, 0);
    temp.fileHandle = -1;

    // Marks where the temporary area stands, so ReleaseTemp can give back what was taken since.
    // The entry of earlier still names its old address after that, and the next store puts other's
    // twelve bytes there.
    program_->MarkTemp();
    StoreValue(temp, earlier, Alpha("ABCDEFGHIJ"));
    program_->ReleaseTemp();

    program_->MarkTemp();
    StoreValue(temp, other, Alpha("KLMNOPQRSTUV"));  // where the earlier value lay
    for (const int32_t ref : {earlier, unwritten}) {
        SCOPED_TRACE(ref);
        // Only 16 - 12 = 4 bytes are left, so both stores are refused. Keeping the old entry, as
        // in the test before, would make earlier show the start of other's text.
        StoreValue(temp, ref, Alpha("0123456789"));
        TFieldEntry entry;
        ASSERT_TRUE(program_->GetFieldEntry(ref, entry));
        EXPECT_TRUE(entry.defined);
        EXPECT_EQ(entry.type, 'A');
        EXPECT_EQ(entry.storageSize, 0);
        EXPECT_EQ(entry.dispLen, 0);
    }
    EXPECT_EQ(program_->tempUsed, 12);
    EXPECT_EQ(dialogs->boxes().size(), 2u);
    TFieldEntry kept;
    ASSERT_TRUE(program_->GetFieldEntry(other, kept));
    EXPECT_EQ(Text(MakeFldDesc('A', kept.data, 12, 12, 0)), "KLMNOPQRSTUV");
}

TEST_F(ValuesTest, TableFieldsBecomePlainTemporaries)
{
    test::FakeValueServices services;
    services.fields[7].integer = 3600;  // a time field holds seconds
    services.fields[8].text = "T";
    services.fields[9].text = "20210315";
    const int32_t ref = program_->FieldEntrySize();
    TFldDesc temp = MakeFldDesc('R', kNil, 12, 4, 0);
    temp.fileHandle = -1;
    TFieldEntry entry;

    // A temporary doesn't stay a table field: the store reads the value from the services and
    // keeps it in the plain form of its real type. 3600 becomes 01:00:00, the text T becomes 255
    // and 20210315 becomes a packed date.
    StoreValue(temp, ref, Table('T', 7, 8));
    ASSERT_TRUE(program_->GetFieldEntry(ref, entry));
    EXPECT_EQ(entry.type, 'T');
    EXPECT_EQ(ValueToText(MakeFldDesc('T', entry.data, 8, 4, 0)), "01:00:00");

    StoreValue(temp, ref, Table('L', 8, 1));
    ASSERT_TRUE(program_->GetFieldEntry(ref, entry));
    EXPECT_EQ(entry.type, 'L');
    EXPECT_EQ(mem().readU8(entry.data), 255);

    StoreValue(temp, ref, Table('D', 9, 10));
    ASSERT_TRUE(program_->GetFieldEntry(ref, entry));
    EXPECT_EQ(entry.type, 'D');
    EXPECT_EQ(mem().readU32(entry.data), PackedDate::Of(2021, 3, 15).value);
}

TEST_F(ValuesTest, TableFields)
{
    test::FakeValueServices services;
    const TFldDesc date = Table('D', 1);
    // The real type picks the call: a date goes out as its Julian day number, or 0 when empty, a
    // logical as T and a time as seconds. Type X makes no call, which is why seven stores leave
    // six entries in the log.
    StoreValue(date, 0, Date(2021, 3, 15));
    StoreValue(date, 0, Date(0, 0, 0));  // the empty date stays blank
    StoreValue(Table('L', 2), 0, Alpha("Yes"));
    StoreValue(Table('N', 3), 0, Alpha("12.5"));
    StoreValue(Table('A', 4), 0, Alpha("AB  "));
    StoreValue(Table('T', 5), 0, Time(1, 0));
    StoreValue(Table('X', 6), 0, Alpha("ignored"));
    EXPECT_EQ(services.calls, (std::vector<std::string>{
                                  "AssignTableDate 1 2459289",
                                  "AssignTableDate 1 0",
                                  "AssignTableText 2 T",
                                  "AssignTableReal 3 12.5",
                                  "AssignTableText 4 AB  ",
                                  "AssignTableInt 5 3600",
                              }));

    services.fields[10] = {"20210315", 2459289, 0, ""};
    services.fields[11] = {"y", 0, 0, ""};
    services.fields[12] = {"", 0, 1234.5, ""};
    services.fields[13] = {"", 0, 0, "memo text   "};
    EXPECT_EQ(ValueToText(Table('D', 10, 10)), "03/15/2021");
    EXPECT_EQ(ValueToInt(Table('D', 10)), 44270);
    EXPECT_EQ(ValueToDate(Table('D', 10)).value, PackedDate::Of(2021, 3, 15).value);
    EXPECT_EQ(ValueToText(Table('L', 11, 1)), ".T.");
    EXPECT_TRUE(ValueToBool(Table('L', 11)));
    EXPECT_EQ(ValueToText(Table('N', 12, 8, 2)), " 1234.50");
    EXPECT_EQ(ValueToText(Table('M', 13)), "memo text");
    EXPECT_EQ(ValueToDate(Table('D', 14)).value, kEmptyDate.value);
}

TEST_F(ValuesTest, Memos)
{
    test::FakeValueServices services;
    ScopedDialogs dialogs;
    services.nextMemoIndex = 4;
    TFldDesc memo = MakeFldDesc('M', kNil, 10, 4, 0);
    memo.fileHandle = 3;
    // An index of -1 means the memo isn't registered yet: the store first asks for an index, gets
    // 4 and writes there. With index 2 it writes straight away, the number turned into text at its
    // own width of 6.
    memo.memoIndex = -1;
    StoreValue(memo, 0, Alpha("first"));
    memo.memoIndex = 2;
    StoreValue(memo, 0, Real(2.5, 6, 1));
    EXPECT_EQ(services.calls, (std::vector<std::string>{"AddMemoField 3", "SetMemoText 3 4 first",
                                                        "SetMemoText 3 2    2.5"}));
    EXPECT_EQ(ValueToText(memo), "   2.5");

    // A memo the file cannot register stores nothing, and says so.
    services.calls.clear();
    // With no index to hand out, registering fails. There is then no place to write to, so
    // SetMemoText must not be called.
    services.nextMemoIndex.reset();
    memo.memoIndex = -1;
    dialogs->answer(IDOK);
    StoreValue(memo, 0, Alpha("lost"));
    EXPECT_EQ(services.calls, (std::vector<std::string>{"AddMemoField 3"}));
    ASSERT_EQ(dialogs->boxes().size(), 1u);
    EXPECT_EQ(dialogs->boxes()[0].flags & MB_ICONMASK, MB_ICONWARNING);
}

TEST_F(ValuesTest, StoringIntoItself)
{
    // The source is read whole before the destination is blanked.
    TFldDesc whole = Alpha("ABCDEF");
    // Shares the memory of whole from its third byte on. If the store filled the destination with
    // blanks first, it would copy those blanks instead of CDEF.
    TFldDesc tail = whole;
    tail.data += 2;
    tail.dispLen = 4;
    StoreValue(whole, 0, tail);
    EXPECT_EQ(Text(whole), "CDEF  ");
}

TEST_F(ValuesTest, RefusedAddressesFault)
{
    const TFldDesc nowhere = MakeFldDesc('R', kNil, 12, 4, 0);
    EXPECT_THROW(StoreValue(nowhere, 0, Long(1)), AddressFault);
    EXPECT_THROW(ValueToInt(nowhere), AddressFault);
}

TEST_F(ValuesTest, NothingStoredIntoReferencesAndPointers)
{
    // O can be read, as the packed sources above show, but like the other three types it takes no
    // store.
    for (const char type : {'F', 'O', 'P', 'V'}) {
        const TFldDesc dest = Field(type, 6);
        // The comparison relies on newly allocated memory being zeroed.
        const std::vector<uint8_t> before(static_cast<std::size_t>(dest.size), 0);
        StoreValue(dest, 0, Alpha("123456"));
        std::vector<uint8_t> after(static_cast<std::size_t>(dest.size));
        mem().readBytes(dest.data, after);
        EXPECT_EQ(after, before) << type;
    }
}

}  // namespace
}  // namespace qel
