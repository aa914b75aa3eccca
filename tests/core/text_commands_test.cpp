// MID, INSERT, DELC, UP, JUST and TRIM, and the shifting helpers under them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/shared/runtime_services.h"
#include "core/vm/assignment_commands.h"
#include "tests/core/assignment_test_support.h"

namespace qel {
namespace {

using test::AssignmentTest;
using test::ProgramBuilder;

// Positions count from 1 and the text keeps its eight bytes. Deleting 2 at 3 takes CD out, moves
// EFGH left and fills the end with the blank passed in; 9 from 6 is cut to the three bytes left. A
// gap of 2 at 3 pushes CDEF right, and GH falls off the end. Position 0, a zero count and the last
// place, 8, leave the text as it was.
TEST(TextHelpers, DeleteCharsAndInsertGap)
{
    struct Case {
        bool insert;
        int32_t position;
        int32_t count;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {false, 3, 2, "ABEFGH  "}, {false, 8, 1, "ABCDEFGH"}, {false, 6, 9, "ABCDE   "},
        {false, 0, 2, "ABCDEFGH"}, {true, 3, 2, "AB  CDEF"},  {true, 7, 5, "ABCDEF  "},
        {true, 8, 1, "ABCDEFGH"},  {true, 2, 0, "ABCDEFGH"},
    };
    for (const Case& c : cases) {
        std::string text = "ABCDEFGH";
        if (c.insert)
            InsertGap(TextBytes(text), c.position, c.count);
        else
            DeleteChars(TextBytes(text), c.position, c.count, ' ');
        EXPECT_EQ(text, c.expected) << (c.insert ? "insert " : "delete ") << c.position;
    }
}

// Centering first drops the blanks on both sides, so AB gives the same result wherever it started:
// 8 - 2 = 6 spare places, three on each side. Blanks between words stay, an unknown mode changes
// nothing, and a NUL counts as text, which is why it moves right together with the A.
TEST(TextHelpers, Justify)
{
    struct Case {
        std::string text;
        char mode;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"  AB    ", 'C', "   AB   "}, {"AB      ", 'C', "   AB   "}, {"      AB", 'C', "   AB   "},
        {"        ", 'C', "        "}, {"  A B   ", 'L', "A B     "}, {"  A B   ", 'R', "     A B"},
        {"  AB    ", 'X', "  AB    "}, {std::string(" A\0 ", 4), 'R', std::string("  A\0", 4)},
        {"ABCDEFGH", 'L', "ABCDEFGH"},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        JustifyText(TextBytes(text), c.mode);
        EXPECT_EQ(text, c.expected) << "'" << c.text << "' " << c.mode;
    }
}

TEST(TextHelpers, BlankTailToNul)
{
    // The text is taken by value, so the helper has a writable copy to change in place. With
    // printAll set only the blanks at the very end become NUL and the tab stops the scan; without
    // it the tab goes too.
    const auto run = [](std::string text, bool printAll) {
        BlankTailToNul(std::span(reinterpret_cast<uint8_t*>(text.data()), text.size()), printAll);
        return text;
    };
    EXPECT_EQ(run("AB \t ", false), std::string("AB\0\0\0", 5));
    EXPECT_EQ(run("AB \t ", true), std::string("AB \t\0", 5));
    EXPECT_EQ(run("AB  C", false), "AB  C");
}

// At position 3, inserting two characters of xyz moves CDEF right and loses GH, while overwriting
// with all three replaces CDE and leaves FGH in place. At 7 only xy still fits, and position 9
// lies past the field, so nothing is written.
TEST_F(AssignmentTest, MidWritesIntoTheField)
{
    struct Case {
        int32_t position;
        int32_t length;
        bool overwrite;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {0, 0, false, "xyzABCDE"},  // position 0 is 1; length 0 the whole source
        {3, 2, false, "ABxyCDEF"}, {3, 0, true, "ABxyzFGH"},
        {7, 0, true, "ABCDEFxy"},  {9, 0, false, "ABCDEFGH"},
    };
    for (const Case& c : cases) {
        ProgramBuilder b;
        SetCurrentProgram(&b.program());
        const int32_t f = b.Field("F", 'A', 8);
        Mem().writeBytes(b.Entry(f).data,
                         std::span(reinterpret_cast<const uint8_t*>("ABCDEFGH"), 8));
        // Operand places: 0 the target, 5 the position, 10 the length, 15 the source text, 20 the
        // overwrite flag.
        b.Add("MID")
            .At(0, b.F(f))
            .At(5, {'N', static_cast<uint32_t>(c.position)})
            .At(10, {'N', static_cast<uint32_t>(c.length)})
            .At(15, b.Alpha("xyz"))
            .Byte(20, c.overwrite ? 'Y' : 'N');
        RunProgram(b);
        EXPECT_EQ(ReadText(b.Entry(f).data, 8), c.expected) << c.position << " " << c.length;
    }
    // Each pass made its own builder current, and that builder is gone by now, so the fixture's
    // program has to be put back.
    SetCurrentProgram(&b_.program());
}

TEST_F(AssignmentTest, MidIntoAnExtraMemoryArea)
{
    FakeAreas areas;
    Services().extraAreas = &areas;
    // With no field at 0, the operand at 21 leads the write to the extra area. The length is left
    // out as well, so both characters go in, starting at the second byte.
    b_.Add("MID").At(5, {'N', 2}).At(15, b_.Alpha("ab")).Byte(20, 'Y').At(21, {'N', 2});
    Run();
    // The area object lives only in this test, so the shared services must not keep its address.
    Services().extraAreas = nullptr;
    EXPECT_EQ(ReadText(areas.block, 4), ".ab.");
}

// A marker is a backslash, a star and a number, and all digits belong to the number: \*12 takes
// the twelfth argument, L, not the first followed by a 2. In the row that starts with \*3, the \*1
// behind it also stays, although argument 1 exists.
TEST_F(AssignmentTest, InsertFillsMarkersWithArguments)
{
    struct Case {
        std::string text;
        std::vector<std::string> arguments;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"Dear \\*1, hi  ", {"Ann"}, "Dear Ann, hi  "},
        {"\\*2 and \\*1   ", {"one", "two"}, "two and one   "},
        {"\\*12=x        ",
         {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "L"},
         "L=x           "},
        // An argument that holds its own marker is put in once, not again and again.
        {"<\\*1>         ", {"\\*1"}, "<\\*1>         "},
        {"<\\*1>         ", {"\\*1\\*1"}, "<\\*1\\*1>      "},
        // A number beyond the arguments ends the work there.
        {"\\*3 \\*1       ", {"a"}, "\\*3 \\*1       "},
        // Cut to the field's width.
        {"abc\\*1        ", {"0123456789ABCDEF"}, "abc0123456789A"},
    };
    for (const Case& c : cases) {
        ProgramBuilder b;
        SetCurrentProgram(&b.program());
        const int32_t f = b.Field("F", 'A', 14);
        // Always copies 14 bytes, so each text in the table has to be at least that long.
        Mem().writeBytes(b.Entry(f).data,
                         std::span(reinterpret_cast<const uint8_t*>(c.text.data()), 14));
        std::vector<Operand> args;
        for (const std::string& a : c.arguments) args.push_back(b.Alpha(a));
        // The arguments travel as one constant: the raw bytes of each operand one after the other,
        // closed by a NUL.
        std::string list;
        for (const Operand& op : args) {
            const auto o = op.Bytes();
            list.append(o.begin(), o.end());
        }
        list.push_back('\0');
        b.Add("INSERT").At(0, b.F(f)).At(5, b.Alpha(list));
        RunProgram(b);
        EXPECT_EQ(ReadText(b.Entry(f).data, 14), c.expected) << c.text;
    }
    SetCurrentProgram(&b_.program());
}

TEST_F(AssignmentTest, DelcUpJustTrimOnAField)
{
    const int32_t d = b_.Field("D", 'A', 8);
    const int32_t u = b_.Field("U", 'A', 12);
    const int32_t j = b_.Field("J", 'A', 8);
    const int32_t t = b_.Field("T", 'A', 6);
    const int32_t l = b_.Field("L", 'A', 6);
    SetAlpha(d, "ABCDEFGH");
    SetAlpha(u, "say 'hi' ok\xe9");
    SetAlpha(j, "AB      ");
    SetAlpha(t, "ab  \t ");
    SetAlpha(l, " \t abc");
    // Each statement has a field of its own, so one run checks them all. UP with Y leaves the
    // quoted part alone but maps the accented letter; TRIM with T turns the tail into NULs, while
    // L moves the text left and fills up with blanks.
    b_.Add("DELC").At(0, b_.F(d)).At(5, {'N', 3}).At(10, {'N', 2});
    b_.Add("UP").At(0, b_.F(u)).Byte(5, 'Y');
    b_.Add("JUST").At(0, b_.F(j)).Byte(5, 'C');
    b_.Add("TRIM").At(0, b_.F(t)).Byte(5, 'T');
    b_.Add("TRIM").At(0, b_.F(l)).Byte(5, 'L');
    Run();
    EXPECT_EQ(AlphaOf(d), "ABEFGH  ");
    EXPECT_EQ(AlphaOf(u), "SAY 'hi' OK\xc9");
    EXPECT_EQ(AlphaOf(j), "   AB   ");
    EXPECT_EQ(AlphaOf(t), std::string("ab\0\0\0\0", 6));
    EXPECT_EQ(AlphaOf(l), "abc   ");
}

TEST_F(AssignmentTest, TextStatementsWantAnAlphaField)
{
    const int32_t r = b_.Field("R", 'R', 10);
    // The four bytes are all blanks, so they would pass as text; the statements must go by the
    // field's type and leave them alone.
    Mem().writeI32(b_.Entry(r).data, 0x20202020);
    for (const char* keyword : {"UP", "JUST", "TRIM", "DELC", "MID", "INSERT"}) {
        dialogs_->answer(IDOK);
        auto s = b_.Add(keyword).At(0, b_.F(r));
        if (std::string_view(keyword) == "DELC") s.At(10, {'N', 1});
        if (std::string_view(keyword) == "JUST" || std::string_view(keyword) == "TRIM")
            s.Byte(5, 'L');
    }
    Run();
    // The parentheses make this six copies of message 26, one for each statement, not a list of
    // the two numbers.
    EXPECT_EQ(messages_.asked(), (std::vector<int>(6, 26)));
    EXPECT_EQ(Mem().readI32(b_.Entry(r).data), 0x20202020);
}

}  // namespace
}  // namespace qel
