/*
 * Exercises the program stack both by direct calls and through PUSHF, POPF and POPS statements
 * dispatched from the command table. The builder supplies the program and its fields, and scripted
 * dialogs answer and record the message boxes that overflow and underflow raise. Return frames are
 * two 32-bit values, the program counter or a run marker first and the temporary mark above it, so
 * a return pops the mark before the counter. The tests share the current-program pointer and
 * program memory, so each check reads the stack pointer, run flags and temporary marks that the
 * previous step left.
 */
#include "core/program/stack.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/program/program.h"
#include "core/vm/execute_loop.h"
#include "core/vm/traps.h"
#include "platform/bytes.h"
#include "tests/support/program_builder.h"
#include "tests/support/scripted_dialogs.h"

namespace qel {
namespace {

using test::ProgramBuilder;
using Bytes = std::vector<uint8_t>;

// Builds the expected stack image: each value becomes four bytes, low byte first, so 0x01020304
// gives 04 03 02 01.
Bytes Le(std::initializer_list<int32_t> values)
{
    Bytes out;
    for (int32_t v : values) {
        uint8_t b[4];
        storeLE<int32_t>(b, v);
        out.insert(out.end(), b, b + 4);
    }
    return out;
}

Bytes StackBytes(const TPrgData& p)
{
    const auto s = p.stack.Bytes();
    return {s.begin(), s.end()};
}

// The list operand of PUSHF and POPF: 5-byte operands ended by a zero type byte.
Operand FieldList(ProgramBuilder& b, std::initializer_list<Operand> fields)
{
    Bytes bytes;
    for (const Operand& f : fields) {
        const auto op = f.Bytes();
        bytes.insert(bytes.end(), op.begin(), op.end());
    }
    // Appends a whole zeroed operand, whose first byte is the zero type that ends the list.
    bytes.resize(bytes.size() + kOperandSize, 0);
    return b.Alpha(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

class StackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitCommandTable();
        // The statement handlers are reached through the command table, so it must be filled
        // before RunStatement indexes it.
        SetCurrentProgram(&p());
    }
    // Runs before b_ is destroyed, so the current-program pointer does not outlive the program it
    // names.
    void TearDown() override { SetCurrentProgram(nullptr); }

    TPrgData& p() { return b_.program(); }
    // Runs one statement added to the builder, as the loop would.
    void RunStatement()
    {
        // Selects the last instruction added, so a second call without another Add runs the same
        // statement again.
        p().run.programCounter = p().InstructionCount() - 1;
        ASSERT_TRUE(FetchInstruction(p()));
        CommandTable()[p().run.currentInstruction.opcode](p());
    }

    ScopedDialogs dialogs_;
    ProgramBuilder b_;
};

TEST_F(StackTest, FillsExactlyAndRefusesTheNextPush)
{
    TStack& s = p().stack;
    // Each round pushes two 4-byte integers, so 256 rounds make 2048 bytes, exactly kStackSize.
    // The last value pushed is -255, which the pop below must return.
    for (int i = 0; i < 256; ++i) ASSERT_TRUE(s.PushInt(i) && s.PushInt(-i)) << i;
    EXPECT_EQ(s.Pointer(), kStackSize);

    dialogs_->answer(IDOK);
    EXPECT_FALSE(s.PushInt(7));
    EXPECT_EQ(s.Pointer(), kStackSize);
    ASSERT_EQ(dialogs_->boxes().size(), 1u);
    EXPECT_EQ(dialogs_->boxes()[0].text, "Too Many Pushes ");
    EXPECT_EQ(dialogs_->boxes()[0].flags & MB_TYPEMASK, MB_OK);

    // Nothing was written past the top: the last frame is still there.
    int32_t v = 0;
    ASSERT_TRUE(s.Pop(v, false));
    EXPECT_EQ(v, -255);
    EXPECT_FALSE(p().run.stopFlag);
}

TEST_F(StackTest, UnderflowQuietOrLoud)
{
    for (bool quiet : {true, false}) {
        SCOPED_TRACE(quiet);
        // Hides the fixture's dialogs so that each pass counts its own boxes from zero.
        ScopedDialogs dialogs;
        if (!quiet) dialogs->answer(IDOK);
        // The loud pass ends with both flags set, so each pass clears them first.
        p().run.stopFlag = p().run.eventReturn = false;
        ASSERT_TRUE(p().stack.PushInt(5));
        int32_t v = 99;
        Bytes eight(8);
        // Eight bytes are asked for while four are there. The failed pop still empties the stack:
        // the quiet pop after it finds nothing, not the 5, and leaves v at 99.
        EXPECT_FALSE(p().stack.PopBytes(eight, quiet));
        EXPECT_FALSE(p().stack.Pop(v, true));  // and once more from the bottom
        EXPECT_EQ(v, 99);
        EXPECT_EQ(p().stack.Pointer(), 0);
        EXPECT_EQ(p().run.stopFlag, !quiet);
        EXPECT_EQ(p().run.eventReturn, !quiet);
        ASSERT_EQ(dialogs->boxes().size(), quiet ? 0u : 1u);
        if (!quiet) {
            EXPECT_EQ(dialogs->boxes()[0].text, kStackEmptyText);
        }
    }
}

TEST_F(StackTest, FramesAreByteExact)
{
    p().run.programCounter = 0x01020304;
    p().tempMark = 0x10;
    ASSERT_TRUE(PushReturn(p()));
    ASSERT_TRUE(PushNestedMarkers(p()));
    ASSERT_TRUE(PushReturnRepeat(p()));
    // Three frames of counter and mark, bottom first. The nested frame has -1 in place of a
    // counter, and the repeat frame holds the counter less one, 0x01020303, so that returning to
    // it runs the same statement again.
    const Bytes frames = Le({0x01020304, 0x10, -1, 0x10, 0x01020303, 0x10});
    EXPECT_EQ(StackBytes(p()), frames);

    // A frame that does not fit whole is not pushed at all.
    p().stack.Clear();
    // Leaves four bytes free, half of an 8-byte frame. A push that wrote the counter before
    // finding no room for the mark would move the pointer to kStackSize.
    for (int i = 0; i < (kStackSize - 4) / 4; ++i) ASSERT_TRUE(p().stack.PushInt(i));
    dialogs_->answer(IDOK);
    EXPECT_FALSE(PushReturn(p()));
    EXPECT_EQ(p().stack.Pointer(), kStackSize - 4);
}

TEST_F(StackTest, PoppingTheEventMarkerOffTheBottomFreesTheTemporaries)
{
    const int32_t t = b_.Temporary(1);
    // Gives the temporary real storage and flags it as allocated at run time. The entry is edited
    // as a copy, so it has to be put back.
    auto allocate = [&] {
        TFieldEntry e = b_.Entry(t);
        e.data = ProgramMemory().allocate(16);
        e.runTimeAlloc = 1;
        b_.PutEntry(t, e);
    };
    allocate();
    p().tempUsed = p().tempMark = 40;

    // Not at the bottom: nothing is freed.
    ASSERT_TRUE(p().stack.PushInt(kEventRunMarker) && p().stack.PushInt(kEventRunMarker));
    int32_t v = 0;
    ASSERT_TRUE(p().stack.Pop(v, false));
    EXPECT_EQ(b_.Entry(t).runTimeAlloc, 1);
    EXPECT_EQ(p().tempMark, 40);

    // This pop takes the pointer to zero, which together with the marker's value triggers the
    // release.
    ASSERT_TRUE(p().stack.Pop(v, false));
    EXPECT_EQ(v, kEventRunMarker);
    EXPECT_EQ(b_.Entry(t).runTimeAlloc, 0);
    // Left without storage, it reads as undefined rather than through the freed address.
    EXPECT_EQ(b_.Entry(t).data, kNil);
    EXPECT_EQ(b_.Entry(t).defined, 0);
    EXPECT_EQ(p().tempUsed, 0);
    EXPECT_EQ(p().tempMark, 0);
}

TEST_F(StackTest, PopReturnByMarker)
{
    const Operand value = b_.Long(42);
    struct Case {
        int32_t counter;
        bool withValue;
        bool nested, event;
    };
    const Case cases[] = {
        {kNestedRunMarker, true, true, false},
        {kNestedRunMarker, false, true, false},
        {kEventRunMarker, true, false, true},
        {kEventRunMarker, false, false, true},
        {12, true, false, false},
        {12, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.counter << " " << c.withValue);
        p().run.nestedReturn = p().run.eventReturn = false;
        // 3 and the 'A' descriptor are sentinels: a marker frame must leave the counter at 3, and
        // a plain return without a value must leave the descriptor as it was.
        p().run.programCounter = 3;
        p().expr.returnValue = MakeFldDesc('A', 1, 1, 1, 0);
        p().stack.Clear();
        ASSERT_TRUE(p().stack.PushInt(c.counter) && p().stack.PushInt(24));
        ASSERT_TRUE(PopReturn(p(), c.withValue ? value : Operand{}));
        EXPECT_EQ(p().stack.Pointer(), 0);
        EXPECT_EQ(p().run.nestedReturn, c.nested);
        EXPECT_EQ(p().run.eventReturn, c.event);
        EXPECT_EQ(p().run.programCounter, c.nested || c.event ? 3 : 12);
        if (c.withValue) {
            ASSERT_EQ(p().expr.returnValue.type, 'R');
            EXPECT_EQ(ProgramMemory().readI32(p().expr.returnValue.data), 42);
        } else if (c.counter == 12) {
            EXPECT_EQ(p().expr.returnValue.type, 'A');  // a plain RET leaves it alone
        } else {
            // A nested or event run that returns no value clears the old descriptor, so its caller
            // cannot take a stale result for a new one.
            EXPECT_EQ(p().expr.returnValue.type, kTypeNone);
        }
        // The event run's mark was consumed with its frame; the others come back.
        EXPECT_EQ(p().tempMark, c.event ? 0 : 24);
    }
}

TEST_F(StackTest, PopReturnIgnoresAMarkOutsideTheTemporaryArea)
{
    p().tempMark = 8;
    // The mark on top is negative and is dropped, leaving tempMark at 8, while the counter below
    // it is still restored.
    ASSERT_TRUE(p().stack.PushInt(12) && p().stack.PushInt(-5000));
    ASSERT_TRUE(PopReturn(p(), {}));
    EXPECT_EQ(p().tempMark, 8);
    EXPECT_EQ(p().run.programCounter, 12);
}

TEST_F(StackTest, PopsDropsAFrameButNeverANestedRun)
{
    b_.Add("POPS");
    p().tempMark = 100;
    ASSERT_TRUE(p().stack.PushInt(7) && p().stack.PushInt(20));
    RunStatement();
    EXPECT_EQ(p().stack.Pointer(), 0);
    EXPECT_EQ(p().tempMark, 20);
    EXPECT_EQ(p().run.programCounter, p().InstructionCount());  // goes on after POPS

    p().tempMark = 100;
    ASSERT_TRUE(p().stack.PushInt(kNestedRunMarker) && p().stack.PushInt(20));
    // Runs the same POPS again. The marker frame must stay whole, mark included, since the nested
    // run still has to return through it.
    RunStatement();
    EXPECT_EQ(StackBytes(p()), Le({kNestedRunMarker, 20}));
    EXPECT_EQ(p().tempMark, 100);
}

TEST_F(StackTest, PopsOnAnEmptyStack)
{
    // POPS IGNR only traces; a plain POPS also shows the box and stops the program.
    b_.Add("POPS").Byte(0, 'Y');
    RunStatement();
    EXPECT_FALSE(p().run.stopFlag);

    b_.Add("POPS");
    dialogs_->answer(IDOK);
    RunStatement();
    EXPECT_TRUE(p().run.stopFlag);
    EXPECT_EQ(dialogs_->boxes().size(), 1u);
}

TEST_F(StackTest, PushfAndPopfMoveFieldBytes)
{
    const int32_t a = b_.Field("A", 'A', 3);
    // The length of 10 is not the stored size: an 'R' field takes four bytes on the stack.
    const int32_t n = b_.Field("N", 'R', 10);
    ProgramMemory().writeBytes(b_.Entry(a).data, Bytes{'a', 'b', 'c'});
    ProgramMemory().writeI32(b_.Entry(n).data, 77);
    b_.Add("PUSHF").At(0, FieldList(b_, {b_.F(a), b_.F(n)}));
    RunStatement();
    EXPECT_EQ(StackBytes(p()), (Bytes{'a', 'b', 'c', 77, 0, 0, 0}));

    // Overwrites both fields, so the old values can come back only from the stack.
    ProgramMemory().writeBytes(b_.Entry(a).data, Bytes{'x', 'y', 'z'});
    ProgramMemory().writeI32(b_.Entry(n).data, 0);
    // Popped in list order: N takes the top 4 bytes, A the 3 below them.
    b_.Add("POPF").At(0, FieldList(b_, {b_.F(n), b_.F(a)}));
    RunStatement();
    EXPECT_EQ(p().stack.Pointer(), 0);
    EXPECT_EQ(ProgramMemory().readI32(b_.Entry(n).data), 77);
    Bytes text(3);
    ProgramMemory().readBytes(b_.Entry(a).data, text);
    EXPECT_EQ(text, (Bytes{'a', 'b', 'c'}));
}

TEST_F(StackTest, PushfStopsAtTheFirstRefusedPush)
{
    const int32_t a = b_.Field("A", 'A', 3);
    const int32_t n = b_.Field("N", 'R', 10);
    // Leaves five bytes free: A takes three, and N's four do not fit in the remaining two. Trying
    // the second A would fail as well and raise another box, so the count of one shows that the
    // list was abandoned.
    for (int i = 0; i < (kStackSize - 5) / 1; ++i) ASSERT_TRUE(p().stack.Push(Bytes{1}));
    b_.Add("PUSHF").At(0, FieldList(b_, {b_.F(a), b_.F(n), b_.F(a)}));
    dialogs_->answer(IDOK);
    RunStatement();  // A fits, N does not, and the second A is not tried
    EXPECT_EQ(p().stack.Pointer(), kStackSize - 2);
    EXPECT_EQ(dialogs_->boxes().size(), 1u);
}

}  // namespace
}  // namespace qel
