// ADD, ALLOC, REDEF, DEALOC and REMVA: fields defined and reshaped at run time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/vm/assignment_commands.h"
#include "tests/core/assignment_test_support.h"

namespace qel {
namespace {

using test::AssignmentTest;
using test::ProgramBuilder;

// Assembles small programs of field statements, runs them, and checks the field entries, the
// storage behind them and the message numbers asked. The tests append statements to b_, placing
// operands by byte offset, queue an answer for a message box they expect, and then call Run. A
// field is handled by its reference, the entry's index times the entry size, which b_.F turns into
// an operand and b_.Entry into the entry. Tests that need a second program make a local
// ProgramBuilder and put b_'s program back as current afterwards.
class FieldCommandsTest : public AssignmentTest {
protected:
    // The own field of that name; -1 when there is none.
    int32_t FieldNamed(std::string_view name)
    {
        // The lookup takes the name in the 15-byte form an entry stores, so a probe entry does the
        // conversion.
        TFieldEntry probe;
        probe.SetName(name);
        const int32_t index = b_.program().FindFieldIndex(
            std::string_view(reinterpret_cast<const char*>(probe.name.data()), 15));
        // -1 is kept apart from the scaling, which would turn it into minus one entry size.
        return index < 0 ? -1 : index * b_.program().FieldEntrySize();
    }
};

TEST_F(FieldCommandsTest, AddDefinesAFieldWithStorageOfItsOwn)
{
    const int32_t pointer = b_.Field("PTR", 'F', 5);
    b_.Add("ADD")
        .At(0, b_.Alpha("NEWF"))
        .At(5, b_.Alpha("a"))
        .At(10, {'N', 6})
        .Byte(20, 'Y')
        .At(40, b_.F(pointer))
        .At(45, {'N', 3});
    // Runs after ADD has put the new field's reference into PTR, so a store here would destroy
    // what is compared at the end.
    b_.Add("=").At(0, b_.F(pointer)).At(5, b_.Alpha("ignored"));  // an F field stores nothing
    Run();
    const int32_t ref = FieldNamed("NEWF");
    ASSERT_GE(ref, 0);
    const TFieldEntry e = b_.Entry(ref);
    EXPECT_EQ(e.type, 'A');
    EXPECT_EQ(e.dispLen, 6);
    EXPECT_EQ(e.elemCount, 3);
    EXPECT_TRUE(e.defined && e.runTimeAlloc && e.upperCase);
    // Three elements of six bytes need 18; the block may be larger.
    EXPECT_GE(Mem().sizeOf(e.data), 18u);
    // An F field holds a whole operand in its five bytes, so the bytes decode back to the
    // reference of NEWF.
    std::array<uint8_t, 5> held{};
    Mem().readBytes(b_.Entry(pointer).data, held);
    EXPECT_EQ(Operand::FromBytes(held), b_.F(ref));
}

TEST_F(FieldCommandsTest, AddRefusesBadShapes)
{
    struct Case {
        std::string type;
        int32_t length;
        int32_t decimals;
        int warning;
    };
    // No value of its type can be shown as wide as 70000 (N) or 2^28 + 1 (A).
    const std::vector<Case> cases = {{"X", 4, 0, 44},     {"A", 0, 0, 45},
                                     {"N", 10, 11, 46},   {"N", 70000, 0, 45},
                                     {"A", (256 << 20) + 1, 0, 45}};
    // The five statements share one program, so a refused ADD must let the next one run. Decimals
    // of 11 in a length of 10 give 46, a length of 0 gives 45.
    for (const Case& c : cases) {
        dialogs_->answer(IDOK);
        b_.Add("ADD")
            .At(0, b_.Alpha("BAD" + c.type))
            .At(5, b_.Alpha(c.type))
            .At(10, {'N', static_cast<uint32_t>(c.length)})
            .At(15, {'N', static_cast<uint32_t>(c.decimals)});
    }
    Run();
    EXPECT_EQ(messages_.asked(), (std::vector<int>{44, 45, 46, 45, 45}));
    for (const char* name : {"BADX", "BADA", "BADN"}) EXPECT_LT(FieldNamed(name), 0) << name;
}

TEST_F(FieldCommandsTest, AddIntoARecordBufferStaysInsideIt)
{
    // The new field has four bytes: at offset 16 it ends exactly at byte 20 of the record, at
    // offset 17 it would end one byte past it and is refused.
    const VAddr record = Mem().allocate(20);
    hooks_.buffers[5] = {record, 20, 2};
    dialogs_->answer(IDOK);
    b_.Add("ADD")
        .At(0, b_.Alpha("INREC"))
        .At(5, b_.Alpha("A"))
        .At(10, {'N', 4})
        .At(30, {'N', 5})
        .At(35, {'N', 16})
        .At(50, {'N', 7});
    b_.Add("ADD")
        .At(0, b_.Alpha("PASTREC"))
        .At(5, b_.Alpha("A"))
        .At(10, {'N', 4})
        .At(30, {'N', 5})
        .At(35, {'N', 17});
    Run();
    const TFieldEntry e = b_.Entry(FieldNamed("INREC"));
    EXPECT_EQ(e.data, record + 16);
    EXPECT_TRUE(e.fileBound);
    EXPECT_FALSE(e.runTimeAlloc);
    EXPECT_EQ(e.fileNumber, 12);
    EXPECT_EQ(e.ownerHandle, 5);
    EXPECT_EQ(e.binding, 7);
    EXPECT_LT(FieldNamed("PASTREC"), 0);
    ASSERT_EQ(dialogs_->boxes().size(), 1u);
    // The entry points into the record without owning it, so the test frees the block itself,
    // after the last look at the entry.
    Mem().free(record);
}

TEST_F(FieldCommandsTest, AddWithoutSpareEntriesIsFatal43)
{
    dialogs_->answer(IDOK);
    b_.Add("ADD").At(0, b_.Alpha("NONE")).At(5, b_.Alpha("A")).At(10, {'N', 4});
    // Without a spare entry there is no slot for the new field, and the run stops instead of going
    // on to the next statement.
    b_.program().header.spareCount = 0;
    Run();
    EXPECT_EQ(messages_.asked(), (std::vector<int>{43}));
    EXPECT_TRUE(b_.program().run.stopFlag);
}

TEST_F(FieldCommandsTest, AllocGivesNewStorageOrLeavesTheFieldAsItWas)
{
    const int32_t f = b_.Field("F", 'A', 4);
    const TFieldEntry before = b_.Entry(f);
    // The width 0x10000 is allowed for a text; it is the product with the element count, about 2
    // to the 47th bytes, that cannot be had.
    dialogs_->answer(IDOK);
    // Too big a block: fatal 9, and the program ends with the field unchanged.
    b_.Add("ALLOC").At(0, b_.F(f)).At(10, {'N', 0x10000}).At(20, {'N', 0x7FFFFFFF});
    Run();
    EXPECT_EQ(messages_.asked(), (std::vector<int>{9}));
    EXPECT_EQ(b_.Entry(f), before);

    // The fatal message ended the first program, so the allocations that succeed run in a program
    // of their own.
    ProgramBuilder b;
    SetCurrentProgram(&b.program());
    const int32_t g = b.Field("G", 'A', 4);
    b.Add("ALLOC")
        .At(0, b.F(g))
        .At(5, b.Alpha("n"))
        .At(10, {'N', 12})
        .At(15, {'N', 2})
        .At(20, {'N', 5});
    // Gives an element count and nothing else, so type N, length 12 and decimals 2 from the first
    // ALLOC must survive.
    b.Add("ALLOC").At(0, b.F(g)).At(20, {'N', 2});  // again: the first block is released
    RunProgram(b);
    const TFieldEntry e = b.Entry(g);
    EXPECT_EQ(e.type, 'N');
    EXPECT_EQ(e.dispLen, 12);
    EXPECT_EQ(e.decimals, 2);
    EXPECT_EQ(e.elemCount, 2);
    EXPECT_TRUE(e.runTimeAlloc && e.defined);
    // An N value takes 8 bytes whatever its display length, so two elements need 16, where the
    // first ALLOC needed 40.
    EXPECT_EQ(Mem().sizeOf(e.data), 16u);
    SetCurrentProgram(&b_.program());
}

TEST_F(FieldCommandsTest, RedefReshapesWithinItsStorage)
{
    const int32_t whole = b_.Field("WHOLE", 'A', 8);
    const int32_t part = b_.Field("PART", 'A', 2);
    const int32_t small = b_.Field("SMALL", 'A', 2);
    SetAlpha(whole, "ABCDEFGH");
    // Operand 40 lays PART over WHOLE, so the length 8 is measured against WHOLE's storage and not
    // against PART's own two bytes.
    b_.Add("REDEF").At(0, b_.F(part)).At(10, {'N', 8}).At(40, b_.F(whole));
    // Wider than the block it lies in: refused.
    b_.Add("REDEF").At(0, b_.F(small)).At(10, {'N', 100});
    b_.Add("REDEF").At(0, b_.F(small)).At(5, b_.Alpha("Z"));
    dialogs_->answer(IDOK);
    dialogs_->answer(IDOK);
    Run();
    EXPECT_EQ(AlphaOf(part), "ABCDEFGH");
    EXPECT_EQ(b_.Entry(small).dispLen, 2);
    EXPECT_EQ(messages_.asked(), (std::vector<int>{66}));
}

// A display length the program gives is held to what a value of the field's type can be
// shown in: a text may be wider than any number.
TEST_F(FieldCommandsTest, AllocAndRedefRefuseWidthsNoValueCanBeShownIn)
{
    const int32_t text = b_.Field("TEXT", 'A', 8);
    const int32_t number = b_.Field("NUMBER", 'N', 10, 2);
    const int32_t over = b_.Field("OVER", 'A', 8);
    const TFieldEntry numberBefore = b_.Entry(number);
    const TFieldEntry overBefore = b_.Entry(over);
    b_.Add("ALLOC").At(0, b_.F(number)).At(10, {'N', 70000});
    // This must come before the REDEF of TEXT, which names a type but no length and so meets the
    // 70000 set here.
    b_.Add("ALLOC").At(0, b_.F(text)).At(10, {'N', 70000});
    // A text's width kept under a number's type is too wide as well.
    b_.Add("REDEF").At(0, b_.F(text)).At(5, b_.Alpha("N"));
    b_.Add("REDEF").At(0, b_.F(over)).At(10, {'N', 0x7FFFFFFF});
    // Three of the four statements are refused; the ALLOC of TEXT succeeds without a box.
    for (int i = 0; i < 3; ++i) dialogs_->answer(IDOK);
    Run();
    EXPECT_EQ(messages_.asked(), (std::vector<int>{45, 45, 45}));
    EXPECT_EQ(b_.Entry(number), numberBefore);
    EXPECT_EQ(b_.Entry(text).type, 'A');
    EXPECT_EQ(b_.Entry(text).dispLen, 70000);
    EXPECT_GE(Mem().sizeOf(b_.Entry(text).data), 70000u);
    EXPECT_EQ(b_.Entry(over), overBefore);
}

TEST_F(FieldCommandsTest, RedefOfATemporaryOrAnElementIsWarning27)
{
    const int32_t arr = b_.Field("ARR", 'A', 2, 0, 3);
    dialogs_->answer(IDOK);
    dialogs_->answer(IDOK);
    // REDEF changes the entry of a whole field, and neither a temporary nor one element of ARR
    // stands for that.
    b_.Add("REDEF").At(0, b_.F(b_.Temporary(0))).At(10, {'N', 4});
    b_.Add("REDEF").At(0, ElementOperand(b_, arr, 2)).At(10, {'N', 4});
    Run();
    EXPECT_EQ(messages_.asked(), (std::vector<int>{27, 27}));
}

TEST_F(FieldCommandsTest, DeallocReleasesOnlyRunTimeStorage)
{
    const int32_t compiled = b_.Field("COMPILED", 'A', 4);
    const int32_t f = b_.Field("F", 'A', 4);
    const int32_t alias = b_.Field("ALIAS", 'A', 4);
    const TFieldEntry before = b_.Entry(compiled);
    b_.Add("ALLOC").At(0, b_.F(f)).At(10, {'N', 8});
    // ALIAS has to be laid over F after ALLOC and before REMVA, so that it points into the block
    // being released.
    b_.Add("REDEF").At(0, b_.F(alias)).At(40, b_.F(f));
    b_.Add("DEALOC").At(0, b_.F(compiled));
    b_.Add("REMVA").At(0, b_.F(f));
    Run();
    EXPECT_EQ(b_.Entry(compiled), before);
    const TFieldEntry e = b_.Entry(f);
    // The entry stays in the table under its name, with a blank type and no storage.
    EXPECT_EQ(e.type, ' ');
    EXPECT_EQ(e.data, kNil);
    EXPECT_FALSE(e.defined || e.runTimeAlloc);
    EXPECT_EQ(e.Name(), "F");
    // The field laid over the released block no longer points into it.
    EXPECT_EQ(b_.Entry(alias).data, kNil);
    EXPECT_FALSE(b_.Entry(alias).defined);

    dialogs_->answer(IDOK);
    // A text constant that spells a field's name is not a field operand, so DEALOC answers with
    // warning 27.
    ProgramBuilder b;
    b.Add("DEALOC").At(0, b.Alpha("F"));
    RunProgram(b);
    EXPECT_EQ(messages_.asked(), (std::vector<int>{27}));
    SetCurrentProgram(&b_.program());
}

}  // namespace
}  // namespace qel
