// Small programs per statement family: "=", "->", INC/DEC, FILL, UPDTA, XFER, DATE/TIME.
#include "core/vm/assignment_commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/program/program.h"
#include "core/program/trace.h"
#include "core/shared/runtime_services.h"
#include "core/vm/execute_loop.h"
#include "core/vm/operands.h"
#include "platform/calendar.h"
#include "tests/core/assignment_test_support.h"

namespace qel {
namespace {

using test::AssignmentTest;

// ---- "=" --------------------------------------------------------------------------------

TEST_F(AssignmentTest, AssignConvertsIntoTheTargetsShape)
{
    const int32_t name = b_.Field("NAME", 'A', 6);
    const int32_t up = b_.Field("UPNAME", 'A', 6);
    const int32_t count = b_.Field("COUNT", 'R', 4);
    const int32_t shown = b_.Field("SHOWN", 'A', 6);
    // The entry is changed in a copy and put back with PutEntry; the upper-case flag is what turns
    // "abcdefgh" into "ABCDEF", cut to the field's six bytes.
    TFieldEntry e = b_.Entry(up);
    e.upperCase = 1;
    b_.PutEntry(up, e);
    // Filled with x first, so that the four blanks expected after "ab" must have been written by
    // the assignment.
    SetAlpha(name, "xxxxxx");
    // An operand takes five bytes, so the target stands at offset 0 and the source at 5.
    b_.Add("=").At(0, b_.F(name)).At(5, b_.Alpha("ab"));
    b_.Add("=").At(0, b_.F(up)).At(5, b_.Alpha("abcdefgh"));
    b_.Add("=").At(0, b_.F(count)).At(5, b_.Alpha("42"));
    b_.Add("=").At(0, b_.F(shown)).At(5, b_.F(count));
    Run();
    EXPECT_EQ(AlphaOf(name), "ab    ");
    EXPECT_EQ(AlphaOf(up), "ABCDEF");
    EXPECT_EQ(Mem().readI32(b_.Entry(count).data), 42);
    // COUNT is 4 wide, so 42 becomes "  42" and two more blanks fill SHOWN's six bytes.
    EXPECT_EQ(AlphaOf(shown), "  42  ") << "the number's text, padded to the target";
    // Each assignment redisplayed just its target.
    ASSERT_EQ(hooks_.fields.size(), 4u);
    // The second statement's entry names UPNAME itself, with element 0 because no array element
    // was addressed.
    EXPECT_EQ(hooks_.fields[1], (FieldRefresh{'F', static_cast<uint32_t>(up), 0}));
    EXPECT_EQ(hooks_.refreshAll, 0);
}

TEST_F(AssignmentTest, Qel32AlphaKeepsTheSourcesEndMark)
{
    const int32_t target = b_.Field("TARGET", 'A', 6);
    const int32_t other = b_.Field("OTHER", 'A', 6);
    // The z's show which target bytes an assignment leaves untouched.
    SetAlpha(target, "zzzzzz");
    SetAlpha(other, "zzzzzz");
    // The length 5 is passed on purpose: without it the string would end at the NUL and the bytes
    // after it would never reach the statement.
    b_.Add("=").At(0, b_.F(target)).At(5, b_.Alpha(std::string("ab\0cd", 5)));
    // A NUL after a blank is no end mark: the rest is blank filled.
    b_.Add("=").At(0, b_.F(other)).At(5, b_.Alpha(std::string("a \0cd", 5)));
    b_.program().qel32 = true;
    Run();
    // Copying stops with the NUL: a, b and NUL replace three bytes and the last three z's stay.
    // Without the end mark the whole field is rewritten, as OTHER shows.
    EXPECT_EQ(AlphaOf(target), std::string("ab\0zzz", 6));
    EXPECT_EQ(AlphaOf(other), "a     ");
}

TEST_F(AssignmentTest, AssignToAFormPropertyGoesToTheFormsAndOtherConstantsAreLeft)
{
    const int32_t name = b_.Field("NAME", 'A', 3);
    SetAlpha(name, "abc");
    b_.Add("=").At(0, b_.Alpha("@Edit1.Text")).At(5, b_.F(name));
    // A constant target without the leading @ names no form property, so this statement must add
    // nothing to the recorded properties.
    b_.Add("=").At(0, b_.Alpha("plain")).At(5, b_.F(name));
    Run();
    ASSERT_EQ(hooks_.properties.size(), 1u);
    EXPECT_EQ(hooks_.properties[0], (std::pair<std::string, std::string>{"@Edit1.Text", "abc"}));
}

// A temporary never written has no value to keep: it becomes the empty text, so the rest of
// the statement reads a value and not a field that was never defined.
TEST_F(AssignmentTest, AssignToATemporaryWithoutRoomLeavesItEmptyAndSaysSo)
{
    // Answers are queued before the run, since the box comes up while the program is running;
    // TearDown fails the test if one is left over.
    dialogs_->answer(IDOK);
    // 2000 bytes are more than the temporary can be given, which is what brings the box up.
    b_.Add("=").At(0, b_.F(b_.Temporary(1))).At(5, b_.Alpha(std::string(2000, 'x')));
    Run();
    ASSERT_EQ(dialogs_->boxes().size(), 1u);
    EXPECT_EQ(dialogs_->boxes()[0].text, "No temp memory remaining");
    const TFieldEntry entry = b_.Entry(b_.Temporary(1));
    EXPECT_TRUE(entry.defined);
    EXPECT_EQ(entry.type, 'A');
    // Defined with no storage is the empty text: later statements can read it without meeting an
    // undefined field.
    EXPECT_EQ(entry.storageSize, 0);
}

TEST_F(AssignmentTest, ArrowSetsReferencesAndPointers)
{
    const int32_t target = b_.Field("TARGET", 'R', 10);
    const int32_t ref = b_.Field("REF", 'F', 5);
    const int32_t ptr = b_.Field("PTR", 'P', 14);
    b_.Add("->").At(0, b_.F(ref)).At(5, b_.F(target));
    b_.Add("->").At(0, b_.F(ptr)).At(5, b_.F(target));
    Run();
    std::array<uint8_t, 5> held{};
    Mem().readBytes(b_.Entry(ref).data, held);
    // A reference field stores the five operand bytes themselves, so decoding them gives back the
    // very operand that was assigned.
    EXPECT_EQ(Operand::FromBytes(held), b_.F(target));
    const VAddr p = b_.Entry(ptr).data;
    // A pointer's 14 bytes hold the target's address at 0, its type letter at 4, the four-byte
    // size of an R value at 6 and the field's length 10 at 10.
    EXPECT_EQ(Mem().readU32(p), b_.Entry(target).data);
    EXPECT_EQ(Mem().readU8(p + 4), 'R');
    EXPECT_EQ(Mem().readI32(p + 6), 4);
    EXPECT_EQ(Mem().readI32(p + 10), 10);
    // Unlike "=", each arrow statement asks for a refresh of the whole screen.
    EXPECT_EQ(hooks_.refreshAll, 2);
}

// ---- INC, DEC ---------------------------------------------------------------------------

TEST_F(AssignmentTest, IncAndDecWrapAtTheTypesWidth)
{
    const int32_t b = b_.Field("B", 'B', 3);
    const int32_t i = b_.Field("I", 'I', 6);
    const int32_t r = b_.Field("R", 'R', 10);
    const int32_t n = b_.Field("N", 'N', 10, 2);
    Mem().writeU8(b_.Entry(b).data, 255);
    Mem().writeI16(b_.Entry(i).data, -32768);
    Mem().writeI32(b_.Entry(r).data, 7);
    Mem().writeReal(b_.Entry(n).data, 1.5);
    b_.Add("INC").At(0, b_.F(b));
    b_.Add("DEC").At(0, b_.F(i));
    b_.Add("INC").At(0, b_.F(r));
    b_.Add("INC").At(0, b_.F(n));
    Run();
    EXPECT_EQ(Mem().readU8(b_.Entry(b).data), 0);
    EXPECT_EQ(Mem().readI16(b_.Entry(i).data), 32767);
    EXPECT_EQ(Mem().readI32(b_.Entry(r).data), 8);
    EXPECT_EQ(Mem().readReal(b_.Entry(n).data), 1.5) << "other types are left alone";
}

// ---- FILL -------------------------------------------------------------------------------

TEST_F(AssignmentTest, FillElementsAndModes)
{
    // Elements count from 1. Mode A fills whole elements, L only the first byte and T only the
    // last byte of each; an unknown mode such as X changes nothing. So element 3, count 2, mode A
    // overwrites elements 3 and 4, while element 2, count 1, mode T turns " b " into " b*".
    struct Case {
        int32_t element;
        int32_t count;
        char mode;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {3, 2, 'A', {" a ", " b ", "***", "***", " e "}},
        {3, 0, 'A', {" a ", " b ", "***", " d ", " e "}},  // count 0 fills one
        {4, 9, 'A', {" a ", " b ", " c ", "***", "***"}},  // never past the last element
        {1, 5, 'L', {"*a ", "*b ", "*c ", "*d ", "*e "}},
        {2, 1, 'T', {" a ", " b*", " c ", " d ", " e "}},
        {1, 5, 'X', {" a ", " b ", " c ", " d ", " e "}},
    };
    for (const Case& c : cases) {
        // Each case gets a program of its own, so neither statements nor field contents carry over
        // from the case before.
        test::ProgramBuilder b;
        SetCurrentProgram(&b.program());
        const int32_t arr = b.Field("ARR", 'A', 3, 0, 5);
        const VAddr at = b.Entry(arr).data;
        const std::string start = " a  b  c  d  e ";
        // Five elements of three bytes, each a letter between blanks, so that filling the first
        // byte, the last byte or the whole element gives three different texts.
        Mem().writeBytes(at, std::span(reinterpret_cast<const uint8_t*>(start.data()), 15));
        const Operand element = ElementOperand(b, arr, c.element);
        b.Add("FILL")
            .At(0, element)
            .At(5, b.Alpha("*"))
            .At(10, {'N', static_cast<uint32_t>(c.count)})
            .Byte(15, static_cast<uint8_t>(c.mode));
        RunProgram(b);
        std::vector<std::string> got;
        for (int k = 0; k < 5; ++k) got.push_back(ReadText(at + static_cast<VAddr>(3 * k), 3));
        EXPECT_EQ(got, c.expected) << c.element << " " << c.count << " " << c.mode;
    }
    // The last case's builder is gone by now, so the current program is set back to the fixture's
    // before anything can use the old one.
    SetCurrentProgram(&b_.program());
}

TEST_F(AssignmentTest, FillOfANumberSetsEveryByte)
{
    const int32_t r = b_.Field("R", 'R', 10);
    b_.Add("FILL").At(0, b_.F(r)).At(5, b_.Long(5)).Byte(15, 'A');
    b_.Add("FILL").At(0, b_.F(r)).At(5, b_.Alpha("\x01")).Byte(15, 'A');
    Run();
    // The second FILL covers the first: byte 1 in all four bytes reads as 0x01010101.
    EXPECT_EQ(Mem().readU32(b_.Entry(r).data), 0x01010101u);
}

// ---- UPDTA ------------------------------------------------------------------------------

TEST_F(AssignmentTest, UpdtaAddsSubtractsAndClears)
{
    const int32_t r = b_.Field("R", 'R', 10, 0, 3);
    const int32_t n = b_.Field("N", 'N', 10, 2, 3);
    const int32_t a = b_.Field("A", 'A', 2, 0, 3);
    for (int k = 0; k < 3; ++k) {
        // The steps of 4 and 8 are the element sizes of R and N; the starting values are 1, 2, 3
        // and 0.5, 1.5, 2.5.
        Mem().writeI32(b_.Entry(r).data + 4 * k, k + 1);
        Mem().writeReal(b_.Entry(n).data + 8 * k, k + 0.5);
    }
    SetAlpha(a, "xxyyzz");
    // The action letter is at 5, the element count at 6 and the amount at 11. With no count and no
    // element named, all three elements of both listed arrays get 5 added.
    b_.Add("UPDTA").At(0, List({b_.F(r), b_.F(n)})).Byte(5, 'A').At(11, b_.Long(5));
    // Starting at element 3 leaves only the last one to change: 3 + 5 - 1 = 7, while the first two
    // stay at 6 and 7.
    b_.Add("UPDTA").At(0, List({ElementOperand(b_, r, 3)})).Byte(5, 'S').At(11, b_.Long(1));
    // A count of 1 keeps the clearing to element 2; element 3 keeps its "zz".
    b_.Add("UPDTA").At(0, List({ElementOperand(b_, a, 2)})).Byte(5, 'C').At(6, {'N', 1});
    Run();
    std::vector<int32_t> rs;
    std::vector<double> ns;
    for (int k = 0; k < 3; ++k) {
        rs.push_back(Mem().readI32(b_.Entry(r).data + 4 * k));
        ns.push_back(Mem().readReal(b_.Entry(n).data + 8 * k));
    }
    EXPECT_EQ(rs, (std::vector<int32_t>{6, 7, 7}));
    EXPECT_EQ(ns, (std::vector<double>{5.5, 6.5, 7.5}));
    EXPECT_EQ(AlphaOf(a, 6), "xx  zz");
    // One refresh of the whole screen for each statement, however many fields its list names.
    EXPECT_EQ(hooks_.refreshAll, 3);
}

TEST_F(AssignmentTest, UpdtaInsertsAndDeletesElements)
{
    // Elements from "from" on move by k places within the first "extent" elements, or within the
    // whole array when extent is 0; places left open become blank. Deleting 1 at 2 from ABCD gives
    // "ACD ". With extent 3 only ABC takes part, so C moves up, a blank follows and D stays: "AC
    // D". Inserting 1 at 2 pushes D out: "A BC".
    struct Case {
        char action;
        int32_t from;
        int32_t k;
        int32_t extent;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {'D', 2, 1, 0, "ACD "}, {'I', 2, 1, 0, "A BC"},
        {'I', 1, 9, 0, "    "},  // k is cut to the elements there are
        {'D', 2, 1, 3, "AC D"},  // only within the count given
        {'I', 2, 2, 3, "A  D"},
    };
    for (const Case& c : cases) {
        test::ProgramBuilder b;
        SetCurrentProgram(&b.program());
        const int32_t arr = b.Field("ARR", 'A', 1, 0, 4);
        Mem().writeBytes(b.Entry(arr).data, std::span(reinterpret_cast<const uint8_t*>("ABCD"), 4));
        b.Add("UPDTA")
            .At(0, ListIn(b, {ElementOperand(b, arr, c.from)}))
            .Byte(5, static_cast<uint8_t>(c.action))
            .At(6, {'N', static_cast<uint32_t>(c.extent)})
            .At(11, {'N', static_cast<uint32_t>(c.k)});
        RunProgram(b);
        EXPECT_EQ(ReadText(b.Entry(arr).data, 4), c.expected)
            << c.action << c.from << " k " << c.k << " extent " << c.extent;
    }
    SetCurrentProgram(&b_.program());
}

TEST_F(AssignmentTest, UpdtaInsertOnASingleFieldIsWarning119)
{
    dialogs_->answer(IDOK);
    // Declared without a number of elements, so there is nothing to shift and the statement warns
    // instead.
    const int32_t one = b_.Field("ONE", 'R', 10);
    b_.Add("UPDTA").At(0, List({b_.F(one)})).Byte(5, 'I').At(11, {'N', 1});
    Run();
    EXPECT_EQ(messages_.asked(), (std::vector<int>{119}));
}

// ---- XFER -------------------------------------------------------------------------------

TEST_F(AssignmentTest, XferCopiesBytesBetweenFields)
{
    const int32_t from = b_.Field("FROM", 'A', 8);
    const int32_t to = b_.Field("TO", 'A', 8);
    SetAlpha(from, "ABCDEFGH");
    SetAlpha(to, "........");
    // Source at 0, target at 5 and byte count at 10; only the first three bytes of TO may change.
    b_.Add("XFER").At(0, b_.F(from)).At(5, b_.F(to)).At(10, {'N', 3});
    Run();
    EXPECT_EQ(AlphaOf(to), "ABC.....");
}

TEST_F(AssignmentTest, XferNeverCopiesPastEitherFieldsStorage)
{
    // Fields with blocks of their own, so that a spill would show in the neighbour.
    const int32_t from = b_.Field("FROM", 'A', 4);
    const int32_t to = b_.Field("TO", 'A', 2);
    const int32_t after = b_.Field("AFTER", 'A', 4);
    SetAlpha(from, "ABCD");
    SetAlpha(to, "..");
    SetAlpha(after, "keep");
    dialogs_->answer(IDOK);
    // 4000 exceeds both fields. The copy is cut to the smaller storage, TO's two bytes, and 401 is
    // still reported.
    b_.Add("XFER").At(0, b_.F(from)).At(5, b_.F(to)).At(10, {'N', 4000});
    Run();
    EXPECT_EQ(AlphaOf(to), "AB");
    EXPECT_EQ(AlphaOf(after), "keep");
    EXPECT_EQ(messages_.asked(), (std::vector<int>{401}));
}

TEST_F(AssignmentTest, XferIntoAnExtraMemoryArea)
{
    FakeAreas areas;
    // The services keep a pointer to a local object, so it is cleared again after the run.
    Services().extraAreas = &areas;
    const int32_t from = b_.Field("FROM", 'A', 4);
    SetAlpha(from, "WXYZ");
    dialogs_->answer(IDOK);  // 401
    dialogs_->answer(IDOK);  // 400
    // Within area 2 at offset 3; then a range past its end; then an area that is missing.
    b_.Add("XFER").At(0, b_.F(from)).At(5, {'N', 3}).At(10, {'N', 4}).At(20, {'N', 2});
    // 14 + 4 = 18 lies past the area's 16 bytes. Unlike a copy between fields this is not
    // shortened: the area's last two dots must survive.
    b_.Add("XFER").At(0, b_.F(from)).At(5, {'N', 14}).At(10, {'N', 4}).At(20, {'N', 2});
    // Area 3 does not exist, which gives message 400, after the 401 of the statement before it.
    b_.Add("XFER").At(0, b_.F(from)).At(5, {'N', 0}).At(10, {'N', 4}).At(20, {'N', 3});
    Run();
    Services().extraAreas = nullptr;
    EXPECT_EQ(ReadText(areas.block, 16), "...WXYZ.........");
    EXPECT_EQ(messages_.asked(), (std::vector<int>{401, 400}));
    EXPECT_TRUE(b_.program().run.stopFlag);
}

TEST_F(AssignmentTest, XferRecordCopyGoesToTheDataLayer)
{
    // With Y at 25 the first two operands are taken as table handles, not as bytes to copy, and
    // the pair goes to CopyTableRecord.
    b_.Add("XFER").At(0, {'N', 3}).At(5, {'N', 4}).Byte(25, 'Y');
    Run();
    EXPECT_EQ(hooks_.recordCopies, (std::vector<std::pair<int32_t, int32_t>>{{3, 4}}));
}

// ---- DATE, TIME -------------------------------------------------------------------------

TEST_F(AssignmentTest, DateAndTimeGetReadTheClock)
{
    const int32_t d = b_.Field("D", 'D', 10);
    const int32_t t = b_.Field("T", 'T', 8);
    b_.Add("DATE").At(0, b_.F(d)).Byte(5, 'G');
    b_.Add("TIME").At(0, b_.F(t)).Byte(5, 'G');
    // The date is taken before the run and again in the check, so a run that crosses midnight
    // still passes.
    const PackedDate before = DateTimeToPackedDate(Now());
    Run();
    const PackedDate got{Mem().readU32(b_.Entry(d).data)};
    EXPECT_TRUE(got == before || got == DateTimeToPackedDate(Now()));
    EXPECT_NE(Mem().readU32(b_.Entry(t).data), 0u);
}

TEST_F(AssignmentTest, DateAndTimeSetLeaveTheClockAndTraceIt)
{
    // The process id in the name keeps test processes running side by side from sharing one trace
    // file.
    const auto path = std::filesystem::temp_directory_path() /
                      ("assign_trace_" + std::to_string(::getpid()) + ".log");
    ASSERT_TRUE(OpenTrace(path.string(), false));
    const int32_t d = b_.Field("D", 'D', 10);
    const int32_t t = b_.Field("T", 'T', 8);
    Mem().writeU32(b_.Entry(d).data, PackedDate::Of(1999, 1, 2).value);
    Mem().writeU32(b_.Entry(t).data, PackedTime::Of(10, 15, 0, 0).value);
    b_.Add("DATE").At(0, b_.F(d)).Byte(5, 'S');
    b_.Add("TIME").At(0, b_.F(t)).Byte(5, 'S');
    Run();
    // The trace is closed before it is read, so that its lines are in the file.
    CloseTrace();
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    std::filesystem::remove(path);
    EXPECT_NE(text.str().find("DATE S: the system clock is not set"), std::string::npos);
    EXPECT_NE(text.str().find("TIME S: the system clock is not set"), std::string::npos);
    EXPECT_TRUE(dialogs_->boxes().empty());
    // S only reads its operand; the field keeps the date it was given.
    EXPECT_EQ(Mem().readU32(b_.Entry(d).data), PackedDate::Of(1999, 1, 2).value);
    // The clock itself: still today, as far as this process can see.
    EXPECT_GT(PackedDateToDays(DateTimeToPackedDate(Now())), 45000);
}

TEST_F(AssignmentTest, DateAndTimeWantTheirOwnFieldTypes)
{
    dialogs_->answer(IDOK);
    dialogs_->answer(IDOK);
    const int32_t r = b_.Field("R", 'R', 10);
    b_.Add("DATE").At(0, b_.F(r)).Byte(5, 'G');
    b_.Add("TIME").At(0, b_.F(r)).Byte(5, 'G');
    Run();
    // The wrong type gives DATE message 138 and TIME message 0, and neither writes to the field.
    EXPECT_EQ(messages_.asked(), (std::vector<int>{138, 0}));
    EXPECT_EQ(Mem().readI32(b_.Entry(r).data), 0);
}

}  // namespace
}  // namespace qel
