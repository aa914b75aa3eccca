// Tag and filter expressions: value, key text and key length, as a table of cases.
#include "data/dbase/tag_expr.h"

#include <gtest/gtest.h>

#include "data/dbase/table_codes.h"

namespace qel {
namespace {

// NAME C(8), QTY N(6,2), DUE D, OK L, CODE C(3)
const std::vector<DbfField> kFields = {
    {"NAME", 'C', 8, 0, 1}, {"QTY", 'N', 6, 2, 9},   {"DUE", 'D', 8, 0, 15},
    {"OK", 'L', 1, 0, 23},  {"CODE", 'C', 3, 0, 24},
};
// Laid out by the offsets in kFields: the blank deletion flag at 0, NAME at 1, QTY at 9, DUE at
// 15, OK at 23, CODE at 24, 27 bytes in all. The zero bytes of CODE are added by count, since a
// plain literal would end at the first one.
const std::string kRecord =
    std::string(" ") + "smith   " + " -3.50" + "20240131" + "T" + std::string(3, '\0');

// Each row is parsed once, then checked for its fixed key length and for its key on kRecord.
TEST(TagExpr, KeysFiltersAndLengths)
{
    struct Case {
        const char* expr;
        const char* key;  // keyText on kRecord
        // Fixed by the expression, not by the value: TRIM(NAME)+"|" is 8 + 1 = 9 long, so the six
        // characters of "smith|" are padded with three blanks.
        int length;
    };
    const Case cases[] = {
        {"NAME", "smith   ", 8},
        {"UPPER(NAME)", "SMITH   ", 8},
        {"STR(QTY,8,2)", "   -3.50", 8},
        {"STR(QTY,5,0)", "   -4", 5},
        {"STR(QTY)", "        -4", 10},
        {"DTOS(DUE)", "20240131", 8},
        {"DTOC(DUE)", "01/31/24", 8},
        {"IIF(OK,\"T\",\"F\")", "T", 1},
        {"UPPER(NAME)+DTOS(DUE)+IIF(OK,'T','F')", "SMITH   20240131T", 17},
        {"TRIM(NAME)+\"|\"", "smith|   ", 9},
        {"ALLTRIM(NAME) - '|'", "smith|   ", 9},
        {"SUBSTR(NAME,2,3)", "mit", 3},
        {"SUBS(NAME,4)", "th   ", 5},
        {"LEFT(NAME,2)+RIGHT(NAME,4)", "smh   ", 6},
        {"CHR(65)", "A", 1},
        {"DTOS(STOD('20240201') - 1)", "20240131", 8},
        {"DTOS(CTOD('02/29/24'))", "19240229", 8},
        {"test->NAME", "smith   ", 8},
        {"QTY", "-3.50 ", 6},  // a numeric key: text of the field's width
        {".NOT. DELETED()", "T", 1},
        {"ALLTRIM(CODE) # CHR(0)", "F", 1},
        {"ALLTRIM(NAME) # CHR(0)", "T", 1},
        {"QTY # 0 .AND. DUE # STOD('        ')", "T", 1},
        {"NAME = 'smi'", "T", 1},
        {"'smi' = NAME", "F", 1},
        {"NAME == 'smith'", "T", 1},
        {"'mit' $ NAME .OR. .F.", "T", 1},
        {"VAL('12.5') * 2 > 24", "T", 1},
        {"RECNO() = 7", "T", 1},
    };
    // The 7 is the record number, which the RECNO() = 7 row depends on.
    const ExprRecord record{{reinterpret_cast<const uint8_t*>(kRecord.data()), kRecord.size()}, 7};
    for (const Case& c : cases) {
        int error = 0;
        auto e = TagExpr::parse(c.expr, kFields, error);
        ASSERT_TRUE(e) << c.expr;
        EXPECT_EQ(e->length(), c.length) << c.expr;
        // QTY is the one row of type Num, so a single literal serves: five characters behind one
        // blank fill the width of 6.
        if (e->type() == ExprType::Num)  // keys of numbers are right-aligned in the width
            EXPECT_EQ(e->keyText(record), std::string(" -3.50")) << c.expr;
        else
            EXPECT_EQ(e->keyText(record), c.key) << c.expr;
    }
}

// Covers syntax (an open bracket or quote, a missing operand), unknown names and mismatched types.
// Each must give no expression and the same code, kErrExpr.
TEST(TagExpr, RefusesBadExpressions)
{
    for (const char* bad :
         {"", "NOPE", "NAME +", "STR(NAME)", "UPPER(QTY)", "NAME = 1", "IIF(OK, 'a', 1)", "(NAME",
          "'open", "QTY .AND. OK", "NOSUCH(NAME)", "1.2.3", "DTOS(NAME)", "NAME NAME"}) {
        int error = 0;
        EXPECT_FALSE(TagExpr::parse(bad, kFields, error)) << bad;
        EXPECT_EQ(error, table::kErrExpr) << bad;
    }
}

// Sixty levels must parse and 20000 must not. Brackets and prefix operators nest in the text
// itself; a chain such as QTY+QTY+... opens no bracket, yet is held to a limit too.
TEST(TagExpr, NestingIsBoundedInTheParserAndTheTree)
{
    auto repeat = [](const std::string& s, int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += s;
        return out;
    };
    // Shallow enough: each of these still parses.
    for (const std::string& fine :
         {repeat("(", 60) + "QTY" + repeat(")", 60), repeat("-", 60) + "QTY",
          repeat(".NOT. ", 60) + "OK", repeat("QTY+", 60) + "QTY"}) {
        int error = 0;
        EXPECT_TRUE(TagExpr::parse(fine, kFields, error)) << fine.substr(0, 20);
    }
    // Text from a damaged or hostile tag store: refused, never a stack overflow.
    for (const std::string& deep :
         {repeat("(", 20000) + "QTY" + repeat(")", 20000), repeat("-", 20000) + "QTY",
          repeat(".NOT. ", 20000) + "OK", repeat("QTY+", 20000) + "QTY",
          repeat("UPPER(", 20000) + "NAME" + repeat(")", 20000),
          repeat("NAME+", 20000) + "NAME", repeat("OK .AND. ", 20000) + "OK"}) {
        int error = 0;
        // Only the first 20 characters go into a failure message, as the texts run to tens of
        // thousands.
        EXPECT_FALSE(TagExpr::parse(deep, kFields, error)) << deep.substr(0, 20);
        EXPECT_EQ(error, table::kErrExpr);
    }
}

// Text that is no date still parses, and its key is eight blanks. 02/30/2024 names no real day,
// while 1/2/3 reads as month, day, year and gives 19030102, a short year counting from 1900.
TEST(TagExpr, DateConversionOfAnyTextIsBlankOrADate)
{
    const std::pair<const char*, const char*> cases[] = {
        {"78902024013", "        "},  {"12/31/1999", "19991231"},
        {"99999999999999999999/1/1", "        "}, {"02/30/2024", "        "},
        {"1/2/3", "19030102"},        {"", "        "},
    };
    const ExprRecord record{{reinterpret_cast<const uint8_t*>(kRecord.data()), kRecord.size()}, 7};
    for (const auto& [text, key] : cases) {
        int error = 0;
        auto e = TagExpr::parse("DTOS(CTOD('" + std::string(text) + "'))", kFields, error);
        ASSERT_TRUE(e) << text;
        EXPECT_EQ(e->keyText(record), key) << text;
    }
}

// The view passed on covers just the flag byte, while CODE starts at offset 24. The field lies
// wholly outside, so its key is blanks of its width, 3.
TEST(TagExpr, ShortRecordReadsNothingOutside)
{
    int error = 0;
    auto e = TagExpr::parse("UPPER(CODE)", kFields, error);
    ASSERT_TRUE(e);
    const uint8_t shortRecord[4] = {' ', 'a', 'b', 'c'};
    EXPECT_EQ(e->keyText({shortRecord, 1}), "   ");
}

TEST(TagExpr, SortableNumberKeysFollowNumericOrder)
{
    // Must stay in ascending order, since the loop compares each value's key with the one before
    // it.
    const double values[] = {-1e9, -2.5, -0.0, 0, 1e-9, 3, 1e12};
    for (std::size_t i = 1; i < std::size(values); ++i)
        EXPECT_LE(SortableNumberKey(values[i - 1]), SortableNumberKey(values[i])) << values[i];
    // The two zeros are equal as numbers but differ in their sign bit. The loop's "not greater"
    // check would also accept a smaller key for -0.0, so equality is checked here.
    EXPECT_EQ(SortableNumberKey(-0.0), SortableNumberKey(0.0));
}

}  // namespace
}  // namespace qel
