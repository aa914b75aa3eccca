// PMSG, DISPF and SAY run as statements of a program on the character screen, read back as
// cells and controls; SAY's control follows its field when an assignment stores into it.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <utility>

#include "core/output/print_destination.h"
#include "core/program/program.h"
#include "core/vm/command_table.h"
#include "core/vm/execute_loop.h"
#include "core/vm/operands.h"
#include "platform/address_space.h"
#include "screen/entry_controls.h"
#include "screen/field_output_commands.h"
#include "screen/screen_reader.h"
#include "tests/screen/screen_fixture.h"
#include "tests/support/fake_value_services.h"

namespace qel::screen {
namespace {

// Each test adds statements to a program, runs them through the real program loop and reads the
// screen back, as cells for printed text and as objects for the controls that SAY lays. Operands
// take five bytes each, which is why they are placed at offsets 0, 5, 10 and so on. Run starts
// again at the first statement, so a test that adds statements and runs a second time also repeats
// the earlier ones. Stores made by a running assignment pass through the fixture's hooks, which
// link a field to its control.
constexpr const char* k80x30 = "[QL5WIN]\nVideo Rows=30\nVideo Cols=80\n";

class FieldStatementTest : public ScreenTest {
protected:
    void SetUp() override
    {
        Start(k80x30);
        InitCommandTable();
        InstallFieldOutputCommands(CommandTable());
        // The screen hooks are built around the default ones and stay owned by the fixture, so
        // that tests can also ask them which fields need a refresh.
        hooks_ = std::make_unique<ScreenAssignmentHooks>(DefaultAssignmentHooks());
        Services().assignmentHooks = hooks_.get();
    }
    void TearDown() override
    {
        // Services holds a plain pointer to the fixture's hooks, so the default ones must be back
        // in place before the fixture is destroyed.
        Services().assignmentHooks = &DefaultAssignmentHooks();
        Stop();
    }
    void Run()
    {
        // The flag is cleared before each run so that a stop left over from an earlier run cannot
        // end this one.
        p().run.stopFlag = false;
        p().run.programCounter = builder_->Start();
        RunProgramLoop();
    }
    // A list operand of the given operands.
    Operand List(std::initializer_list<Operand> ops)
    {
        std::string bytes;
        for (const Operand& op : ops) {
            const auto b = op.Bytes();
            bytes.append(reinterpret_cast<const char*>(b.data()), b.size());
        }
        // Five zero bytes, the size of one operand, close the list after its last entry.
        bytes.append(5, '\0');
        return builder_->Alpha(bytes);
    }
    VAddr Data(int32_t ref)
    {
        // Resolving the operand yields the address of the field's storage, which lets a test set a
        // value without running an assignment.
        TFldDesc d{};
        ResolveOperand(p(), builder_->F(ref), d);
        return d.data;
    }
    std::string Cells(int column, int row, int length)
    {
        return ReadScreen(form()).Text(column, row, length);
    }
    std::unique_ptr<ScreenAssignmentHooks> hooks_;
};

TEST_F(FieldStatementTest, PmsgWritesItsValuesFromTheCellAndEndsTheLine)
{
    const int32_t amount = builder_->Field("AMOUNT", kTypeLong, 5);
    ProgramMemory().writeI32(Data(amount), 42);
    builder_->Add("?")
        .At(0, builder_->Long(10))
        .At(5, builder_->Long(5))
        .At(10, List({builder_->Alpha("Total:"), builder_->F(amount)}));
    Run();
    // The label takes six cells and the long is right-aligned in its width of five, so 11 cells
    // are written and the twelfth stays blank.
    EXPECT_EQ(Cells(10, 5, 12), "Total:   42 ");
    EXPECT_EQ(OutputColumn(p()), 1);
    EXPECT_EQ(OutputLine(p()), 6);

    // NOCR leaves the cursor after the values; a cell outside the screen prints nothing.
    builder_->Add("?")
        .At(0, builder_->Long(3))
        .At(5, builder_->Long(7))
        .At(10, List({builder_->Alpha("ab")}))
        .Byte(16, 'Y');
    builder_->Add("?")
        .At(0, builder_->Long(81))
        .At(5, builder_->Long(8))
        .At(10, List({builder_->Alpha("xy")}));
    Run();
    EXPECT_EQ(Cells(3, 7, 2), "ab");
    // Two letters from column 3 leave the cursor at column 5 of row 7. The statement aimed at
    // column 81 runs after that and must not move it.
    EXPECT_EQ(OutputColumn(p()), 5);
    EXPECT_EQ(OutputLine(p()), 7);
    EXPECT_EQ(ReadScreen(form()).Row(8), std::string(80, ' '));
}

TEST_F(FieldStatementTest, DispfShowsSlicesOfElementsInRowsInsideTheScreen)
{
    const int32_t lines = builder_->Field("LINES", kTypeAlpha, 8, 0, 30);
    TFldDesc array{};
    ResolveOperand(p(), builder_->F(lines), array);
    // Each text starts with its element number, so the cells tell which element was drawn. The
    // span cuts it to the element's 8 bytes: element 3 holds "e3......".
    for (int e = 1; e <= 30; ++e) {
        const std::string text = "e" + std::to_string(e) + std::string(8, '.');
        ProgramMemory().writeBytes(*ArrayElementPtr(e, array),
                                   std::span(reinterpret_cast<const uint8_t*>(text.data()), 8));
    }
    // The array named at element `element` (an element operand of a literal number).
    const auto dispf = [&](int element, int offset, int width, int count, int column, int row) {
        // An element operand refers to a ten-byte constant: the array's operand in the first five
        // bytes and the element number's operand in the last five.
        std::array<uint8_t, 10> pair{};
        const auto a = builder_->F(lines).Bytes();
        const auto n = builder_->Long(element).Bytes();
        std::copy(a.begin(), a.end(), pair.begin());
        std::copy(n.begin(), n.end(), pair.begin() + 5);
        builder_->Add("DISPF")
            .At(0, Operand{'Y', builder_->RawConst(pair)})
            .At(5, builder_->Long(offset))
            .At(10, builder_->Long(width))
            .At(15, builder_->Long(count))
            .At(20, builder_->Long(column))
            .At(25, builder_->Long(row));
    };
    // Four rows from row 2 show elements 3 to 6, five characters each from the second on, so row 2
    // reads "3....". The check below also reads the blank cell on either side.
    dispf(3, 2, 5, 4, 10, 2);
    // Cut at the screen's bottom: rows 25..30 of elements 1..6.
    dispf(1, 1, 3, 30, 60, 25);
    // Nothing for an offset before the element, a slice past its end, or a cell off the screen.
    dispf(1, 0, 3, 1, 30, 1);
    // Three characters from position 7 would end at 9, one past the 8-character element.
    dispf(1, 7, 3, 1, 30, 1);
    dispf(1, 1, 3, 1, 81, 1);
    dispf(1, 1, 3, 1, 30, 31);
    Run();
    for (int r = 2; r <= 5; ++r) {
        const std::string e = "e" + std::to_string(r + 1) + "......";
        EXPECT_EQ(Cells(9, r, 7), " " + e.substr(1, 5) + " ") << r;
    }
    EXPECT_EQ(Cells(10, 6, 5), "     ");
    for (int r = 25; r <= 30; ++r)
        EXPECT_EQ(Cells(60, r, 3), ("e" + std::to_string(r - 24) + "..").substr(0, 3)) << r;
    EXPECT_EQ(ReadScreen(form()).Row(1), std::string(80, ' '));
}

// A table-bound array's elements are the table's fields, whose texts DISPF shows; their
// handles are no addresses of program bytes.
TEST_F(FieldStatementTest, DispfShowsATableArraysFieldTexts)
{
    test::FakeValueServices values;
    const int32_t lines = builder_->Field("LINES", kTypeAlpha, 8, 0, 3);
    ASSERT_TRUE(values.BindField(p(), "LINES", 7, 2));
    const char* texts[] = {"alpha", "beta", "gamma"};
    // The binding starts at table field 2, so elements 1 to 3 take their texts from fields 2 to 4.
    for (int i = 0; i < 3; ++i) values.fields[values.TableFieldAt(7, 2 + i)].text = texts[i];
    std::array<uint8_t, 10> pair{};
    const auto a = builder_->F(lines).Bytes();
    const auto n = builder_->Long(2).Bytes();
    std::copy(a.begin(), a.end(), pair.begin());
    std::copy(n.begin(), n.end(), pair.begin() + 5);
    // From element 2, characters 2..5: past the end of "beta" the cells are blank.
    builder_->Add("DISPF")
        .At(0, Operand{'Y', builder_->RawConst(pair)})
        .At(5, builder_->Long(2))
        .At(10, builder_->Long(4))
        .At(15, builder_->Long(3))
        .At(20, builder_->Long(10))
        .At(25, builder_->Long(2));
    Run();
    EXPECT_EQ(Cells(10, 2, 4), "eta ");
    EXPECT_EQ(Cells(10, 3, 4), "amma");
    // Three rows are asked for from element 2 of a three-element array, so the third row has no
    // element and stays blank.
    EXPECT_EQ(Cells(10, 4, 4), "    ");
}

TEST_F(FieldStatementTest, SayLaysAControlThatAnAssignmentFills)
{
    const int32_t total = builder_->Field("TOTAL", kTypeLong, 6);
    builder_->Add("SAY").At(0, builder_->F(total)).At(5, builder_->Long(4)).At(10, builder_->Long(2));
    Run();
    ScreenImage image = ReadScreen(form());
    ASSERT_EQ(image.objects.size(), 1u);
    EXPECT_EQ(image.objects[0].column, 4);
    EXPECT_EQ(image.objects[0].row, 2);
    // No 7 may show yet, so that finding one later proves that the assignment brought it.
    EXPECT_EQ(image.objects[0].text.find('7'), std::string::npos);

    // The second run repeats SAY before this assignment, so the 7 can reach the control only
    // through the refresh that follows the store.
    builder_->Add("=").At(0, builder_->F(total)).At(5, builder_->Long(7));
    Run();
    image = ReadScreen(form());
    ASSERT_EQ(image.objects.size(), 1u);  // the second SAY adds no control
    EXPECT_NE(image.objects[0].text.find('7'), std::string::npos);
}

TEST_F(FieldStatementTest, SayOffTheScreenLaysNoControl)
{
    const int32_t total = builder_->Field("TOTAL", kTypeLong, 6);
    // The cases step just outside each edge of the 80 by 30 screen; the extreme integers check
    // that the range test holds at the limits of the type.
    for (const auto& [column, row] : {std::pair{0, 2}, {4, 0}, {81, 2}, {4, 31},
                                      {INT32_MAX, INT32_MAX}, {INT32_MIN, INT32_MIN}})
        builder_->Add("SAY")
            .At(0, builder_->F(total))
            .At(5, builder_->Long(column))
            .At(10, builder_->Long(row));
    Run();
    EXPECT_TRUE(ReadScreen(form()).objects.empty());
    // A refused SAY must also leave no link behind, or later stores to the field would ask for a
    // refresh with no control to show it.
    EXPECT_FALSE(hooks_->NeedsRefresh(p(), 'F', static_cast<uint32_t>(total)));
}

// SAY of A[B[1]] shows A's element, so it is A that an assignment must redisplay: the
// inner element resolved for the number must not become the element the statement named.
TEST_F(FieldStatementTest, SayOfAnElementChosenByAnElementFollowsTheOuterArray)
{
    const int32_t amounts = builder_->Field("AMOUNTS", kTypeLong, 6, 0, 3);
    const int32_t picks = builder_->Field("PICKS", kTypeLong, 6, 0, 3);
    TFldDesc array{};
    ResolveOperand(p(), builder_->F(picks), array);
    // PICKS[1] holds 2, so the SAY below shows AMOUNTS[2].
    ProgramMemory().writeI32(*ArrayElementPtr(1, array), 2);
    // The number may itself be an element operand, which is how the nested form is built.
    const auto element = [&](int32_t of, Operand number) {
        std::array<uint8_t, 10> pair{};
        const auto a = builder_->F(of).Bytes();
        const auto n = number.Bytes();
        std::copy(a.begin(), a.end(), pair.begin());
        std::copy(n.begin(), n.end(), pair.begin() + 5);
        return Operand{'Y', builder_->RawConst(pair)};
    };
    builder_->Add("SAY")
        .At(0, element(amounts, element(picks, builder_->Long(1))))
        .At(5, builder_->Long(4))
        .At(10, builder_->Long(2));
    Run();
    // The hooks are asked by the array's field number, not by element, so this tells which of the
    // two arrays the SAY was linked to.
    EXPECT_TRUE(hooks_->NeedsRefresh(p(), 'F', static_cast<uint32_t>(amounts)));
    EXPECT_FALSE(hooks_->NeedsRefresh(p(), 'F', static_cast<uint32_t>(picks)));

    // The store names element 2 by a literal, the same element that SAY reached through PICKS, so
    // the one control must show the 7.
    builder_->Add("=").At(0, element(amounts, builder_->Long(2))).At(5, builder_->Long(7));
    Run();
    const ScreenImage image = ReadScreen(form());
    ASSERT_EQ(image.objects.size(), 1u);
    EXPECT_NE(image.objects[0].text.find('7'), std::string::npos);
}

}  // namespace
}  // namespace qel::screen
