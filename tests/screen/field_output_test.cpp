// Field output on the character screen: values of each type and display format written at
// the output position and read back as cells, the output position kept inside the window,
// and line ends. The printer and file destinations are checked against the print services.
#include <gtest/gtest.h>

#include "core/output/output_position.h"
#include "core/output/print_destination.h"
#include "core/values/number_format.h"
#include "core/vm/operands.h"
#include "platform/address_space.h"
#include "screen/screen_reader.h"
#include "tests/screen/screen_fixture.h"
#include "tests/support/fake_control_services.h"

namespace qel::screen {
namespace {

// The screen tests drive the output position and compare two results, the cells in the screen
// image and the column or line counters, because the two part ways once text runs off the window.
// FieldHolding and Real build the descriptors to be written by placing raw storage in program
// memory behind a newly declared field. The last test needs no form: it puts a recording fake in
// place of the print service and checks the recorded calls and the counters in the program's print
// state.
constexpr const char* k80x25 = "[QL5WIN]\nVideo Rows=25\nVideo Cols=80\n";

class FieldOutputTest : public ScreenTest {
protected:
    // A field of the program holding `bytes` (the storage as it lies in memory).
    TFldDesc FieldHolding(char type, int32_t dispLen, const std::string& bytes,
                          uint8_t decimals = 0)
    {
        // The running number gives each call its own field name (F1, F2 and so on), so several
        // descriptors can stand side by side in one case table.
        const int32_t ref =
            builder_->Field("F" + std::to_string(++fields_), type, dispLen, decimals);
        TFldDesc d{};
        ResolveOperand(p(), builder_->F(ref), d);
        // The bytes are stored as given, without conversion or padding, so a number must be passed
        // low byte first: the short case's 0x39 0x30 is read as 0x3039, which is 12345.
        ProgramMemory().writeBytes(
            d.data, std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
        return d;
    }
    TFldDesc Real(double value, int32_t dispLen, uint8_t decimals, uint32_t flags)
    {
        TFldDesc d = FieldHolding(kTypeReal, dispLen, "", decimals);
        ProgramMemory().writeReal(d.data, value);
        // fmtRef carries the edit flags themselves, and fmtKind is 1 only when there are some.
        d.fmtKind = flags != 0 ? 1 : 0;
        d.fmtRef = flags;
        return d;
    }
    std::string Cells(int column, int row, int length)
    {
        return ReadScreen(form()).Text(column, row, length);
    }
    int fields_ = 0;
};

TEST_F(FieldOutputTest, ValuesShowInTheirDisplayFormats)
{
    Start();
    struct Case {
        const char* what;
        TFldDesc value;
        std::string cells;
    };
    // Three letters and 17 NULs fill all 20 bytes of the field.
    const std::string abc = std::string("abc") + std::string(17, '\0');
    const Case cases[] = {
        {"alpha keeps its width, NULs blank", FieldHolding(kTypeAlpha, 20, abc),
         "abc" + std::string(17, ' ')},
        {"short right-aligned", FieldHolding(kTypeShort, 6, std::string("\x39\x30", 2)), " 12345"},
        {"logical", FieldHolding(kTypeLogical, 3, "\x01"), ".T."},
        {"real, fixed point", Real(-3.25, 8, 2, 0), "   -3.25"},
        {"thousands and parentheses", Real(-1234.5, 12, 2, kEditThousands | kEditParentheses),
         "  (1,234.50)"},
        {"blank zero", Real(0, 8, 0, kEditBlankZero), std::string(8, ' ')},
        {"trailing minus", Real(-42, 6, 0, kEditTrailingMinus), "   42-"},
    };
    int row = 1;
    for (const Case& c : cases) {
        ASSERT_TRUE(SetOutputPosition(p(), 5, row)) << c.what;
        OutputFieldValue(p(), c.value);
        // One cell more than the value is read and must be blank, so a value drawn too wide fails
        // as well.
        EXPECT_EQ(Cells(5, row, static_cast<int>(c.cells.size()) + 1), c.cells + " ") << c.what;
        // The column advances by the display width: a six-cell value from column 5 leaves it at
        // 11.
        EXPECT_EQ(OutputColumn(p()), 5 + static_cast<int>(c.cells.size())) << c.what;
        ++row;
    }
}

TEST_F(FieldOutputTest, OutputIsCutAtTheWindowButTheColumnMovesOn)
{
    Start(k80x25);
    ASSERT_TRUE(SetOutputPosition(p(), 75, 3));
    // Columns 75 to 80 take six of the ten letters, yet the column still moves by ten, to 85.
    OutputFieldValue(p(), FieldHolding(kTypeAlpha, 10, "ABCDEFGHIJ"));
    EXPECT_EQ(Cells(75, 3, 6), "ABCDEF");
    EXPECT_EQ(ReadScreen(form()).Row(4), std::string(80, ' '));  // nothing wraps
    EXPECT_EQ(OutputColumn(p()), 85);

    // Past the row's end and below the last row nothing is drawn at all.
    OutputFieldValue(p(), FieldHolding(kTypeAlpha, 3, "XYZ"));
    SetOutputLine(p(), 26);
    SetOutputColumn(p(), 1);
    OutputText(p(), "lost");
    const ScreenImage image = ReadScreen(form());
    for (int r = 1; r <= image.rows; ++r)
        EXPECT_EQ(image.Row(r).find_first_of("XYZlost"), std::string::npos) << "row " << r;
}

TEST_F(FieldOutputTest, PositionsBeyondTheWindowAreRefused)
{
    Start(k80x25);
    ASSERT_TRUE(SetOutputPosition(p(), 10, 5));
    struct Case {
        int column, line;
        bool accepted;
        int atColumn, atLine;
    } const cases[] = {
        {0, 0, true, 10, 5},    {81, 1, false, 10, 5}, {1, 26, false, 10, 5},
        {80, 25, true, 80, 25}, {0, 7, true, 80, 7},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SetOutputPosition(p(), c.column, c.line), c.accepted)
            << c.column << "," << c.line;
        EXPECT_EQ(OutputColumn(p()), c.atColumn) << c.column << "," << c.line;
        EXPECT_EQ(OutputLine(p()), c.atLine) << c.column << "," << c.line;
    }
}

TEST_F(FieldOutputTest, LineEndStartsTheNextRowInABoxedWindow)
{
    Start();
    WindowOpen open;
    open.column = 11;
    open.row = 5;
    open.rows = 4;
    open.columns = 20;
    open.box = 'S';
    ASSERT_NE(OpenWindow(p(), open), nullptr);
    OutputText(p(), "one");
    OutputNewLine(p());
    OutputText(p(), "two");
    // Column and line are counted inside the open window, not on the screen: three letters on its
    // second line leave 4 and 2.
    EXPECT_EQ(OutputColumn(p()), 4);
    EXPECT_EQ(OutputLine(p()), 2);
    // The box takes a cell on each side: text column 1 is screen column 12.
    EXPECT_EQ(Cells(12, 6, 3), "one");
    EXPECT_EQ(Cells(12, 7, 3), "two");
    EXPECT_FALSE(SetOutputPosition(p(), 21, 1));
}

TEST(FieldOutputPrintTest, PrinterAndFileMoveByTextsAndLineEnds)
{
    ServicesScope scope;
    test::FakePrintServices print;
    Services().print = &print;
    test::ProgramBuilder b;
    TPrgData& p = b.program();
    p.print.destination = 'D';
    p.print.width = 80;
    p.print.lines = 60;
    // The pending new page makes the first output send a form feed before anything else.
    ControlState(p).newPage = true;

    ASSERT_TRUE(SetOutputPosition(p, 4, 3));
    OutputText(p, "ab");
    EXPECT_EQ(print.calls, (std::vector<std::string>{"FormFeed", "OutputNewLine", "OutputNewLine",
                                                     "OutputText    ", "OutputText ab"}));
    EXPECT_EQ(p.print.columnCounter, 6);
    EXPECT_EQ(p.print.lineCounter, 3);
    EXPECT_FALSE(SetOutputPosition(p, 81, 0));
    EXPECT_FALSE(SetOutputPosition(p, 0, 61));

    // The spool window takes any position and moves nothing; X writes nothing.
    p.print.destination = 'W';
    EXPECT_TRUE(SetOutputPosition(p, 500, 500));
    EXPECT_EQ(p.print.columnCounter, 6);
    p.print.destination = 'X';
    print.calls.clear();
    OutputText(p, "gone");
    OutputNewLine(p);
    EXPECT_TRUE(print.calls.empty());
}

}  // namespace
}  // namespace qel::screen
