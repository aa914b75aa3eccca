// LOAD_DLL, DLLFC and REMOVE_DLL against the fixture library the test tree builds
// (fixture/dll_fixture_library.cpp): the argument block as an export receives it, the
// results by letter, what comes back into fields, the slots and the refusals.
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/program/expr_code.h"
#include "core/shared/runtime_settings.h"
#include "core/values/values.h"
#include "core/vm/expr_compiler.h"
#include "core/vm/operands.h"
#include "platform/bytes.h"
#include "platform/dynamic_library.h"
#include "tests/compiler/compile_fixture.h"

namespace qel {
namespace {

namespace fs = std::filesystem;

// The build supplies the folder. It must stay above kFixtureFile, which is made from it: constants
// in one file are initialised in the order they stand.
const fs::path kFixtureFolder = QEL_DLL_FIXTURE_DIR;
// The programs ask for QELDLLFIXTURE.DLL, so the loads succeed only if LOAD_DLL turns that name
// into this one.
const fs::path kFixtureFile = kFixtureFolder / "libqeldllfixture.so";

// Opens the fixture library a second time beside the program's own load, so that a test can ask
// the library how often it was called and what it received. This relies on both handles reaching
// the same loaded library and its data.
class DllFunctionsTest : public test::CompileFixture {
protected:
    void SetUp() override
    {
        CompileFixture::SetUp();
        // LOAD_DLL searches the folders in this setting, so a bare library name is found in the
        // fixture folder during a test. TearDown puts the old value back.
        saved_ = Settings().libraryFolders;
        Settings().libraryFolders = kFixtureFolder.string();
        fixture_ = DynamicLibrary::Open(kFixtureFile);
        ASSERT_TRUE(fixture_) << kFixtureFile;
    }
    void TearDown() override
    {
        Settings().libraryFolders = saved_;
        CompileFixture::TearDown();
    }

    // Wraps the given lines into a full program: the shared fields and the load into H come first,
    // so the lines can use H at once, and QUIT ends it. A failed compile leaves only this helper,
    // not the calling test.
    void RunLines(std::vector<std::string> lines)
    {
        lines.insert(lines.begin(), {"DEFINE H,S TYPE I", "DEFINE K TYPE R", "DEFINE OK TYPE L",
                                     "H = LOAD_DLL('QELDLLFIXTURE.DLL')"});
        lines.push_back("QUIT");
        ASSERT_TRUE(Compile(lines));
        Run();
    }

    TFldDesc Eval(std::string_view text)
    {
        // The flag may still be set from the program's QUIT or from an earlier warning, so it is
        // cleared before each evaluation.
        program().run.stopFlag = false;
        return Resolve(program(), CompileExpression(program(), text));
    }
    int32_t Int(std::string_view text) { return ValueToInt(Eval(text)); }
    // Untrimmed, so that the blanks that pad a text field stay visible to the tests.
    std::string Text(std::string_view text) { return ValueToTextUntrimmed(Eval(text)); }

    // Asks the library itself for its count. The tests compare the count before and after a call
    // and do not rely on its absolute value.
    int32_t Calls() const
    {
        return reinterpret_cast<int32_t (*)()>(fixture_->symbol("FixtureCalls"))();
    }
    // The block the last export received, and the length it was given.
    std::vector<uint8_t> LastBlock(int32_t& length) const
    {
        // Larger than the 65535 bytes a block may take, so the copy always has room.
        std::vector<uint8_t> block(70000);
        const auto get =
            reinterpret_cast<int32_t (*)(uint8_t*, int32_t)>(fixture_->symbol("FixtureLastBlock"));
        length = get(block.data(), static_cast<int32_t>(block.size()));
        // The length an export is given is one less than the block's bytes, so one is added back:
        // 13 stands for 14 bytes.
        block.resize(static_cast<std::size_t>(length + 1));
        return block;
    }

    std::string saved_;
    std::optional<DynamicLibrary> fixture_;
};

TEST_F(DllFunctionsTest, TheBlockHoldsItsLengthAndTheValuesBackToBack)
{
    RunLines({"DEFINE T TYPE A SIZE 10", "DEFINE N TYPE I", "T = 'AB'", "N = 258",
              "OK = DLLFC(H, 'RecordBlock', 'C', T, N)"});
    EXPECT_EQ(Int("H"), 1);
    int32_t length = 0;
    const std::vector<uint8_t> block = LastBlock(length);
    EXPECT_EQ(length, 13);
    // The first two bytes hold the block's size, themselves included: 2 + 10 for T + 2 for N = 14.
    // Numbers are stored low byte first, so 258 (0x0102) becomes 2, 1.
    const std::vector<uint8_t> expected = {14,  0,   'A', 'B', ' ', ' ', ' ',
                                           ' ', ' ', ' ', ' ', ' ', 2,   1};
    EXPECT_EQ(block, expected);

    // No values: the length alone.
    RunLines({"OK = DLLFC(H, 'RecordBlock', 'C')"});
    EXPECT_EQ(LastBlock(length), (std::vector<uint8_t>{2, 0}));
    EXPECT_EQ(length, 1);
}

// Checks the width and place of each type. B starts at byte 2, K at 3, D at 7, TM at 11, L at 15
// and N at 16, which makes 24 bytes. N has 10 digits in its field but travels as an 8-byte double.
TEST_F(DllFunctionsTest, EachTypeTakesItsOwnBytes)
{
    RunLines({"DEFINE B TYPE B", "DEFINE D TYPE D", "DEFINE TM TYPE T", "DEFINE L TYPE L",
              "DEFINE N TYPE N SIZE 10 DEC 2", "B = 300", "K = -2", "L = .T.", "N = 1.5",
              "D = '03/04/2021'", "TM = '13:14:15'",
              "OK = DLLFC(H, 'RecordBlock', 'C', B, K, D, TM, L, N)"});
    int32_t length = 0;
    const std::vector<uint8_t> block = LastBlock(length);
    ASSERT_EQ(block.size(), 2u + 1 + 4 + 4 + 4 + 1 + 8);
    // A B value has one byte, so 300 arrives as its low byte, 44.
    EXPECT_EQ(block[2], 300 & 0xFF);
    EXPECT_EQ(loadLE<int32_t>(block.data() + 3), -2);
    EXPECT_EQ(loadLE<uint32_t>(block.data() + 7), PackedDate::Of(2021, 3, 4).value);
    EXPECT_EQ(loadLE<uint32_t>(block.data() + 11), PackedTime::Of(13, 14, 15, 0).value);
    EXPECT_EQ(block[15], 1);
    double real = 0;
    std::memcpy(&real, block.data() + 16, sizeof real);
    EXPECT_EQ(real, 1.5);
}

// WriteLastLong gives back the length it was handed: K alone makes a block of 2 + 4 = 6 bytes, so
// the result is 5. The ReturnHalf case doubles the result inside the expression, which shows that
// the fraction survives.
TEST_F(DllFunctionsTest, TheResultLetterChoosesTheResult)
{
    struct Case {
        std::string_view call;
        std::string_view shown;
    } cases[] = {
        {"DLLFC(H, 'ReturnTwo', 'B')", "2"},        {"DLLFC(H, 'ReturnTwo', 'L')", ".T."},
        {"DLLFC(H, 'ReturnZero', 'L')", ".F."},     {"DLLFC(H, 'ReturnMinusTwo', 'I')", "-2"},
        {"DLLFC(H, 'WriteLastLong', 'R', K)", "5"}, {"DLLFC(H, 'ReturnHalf', 'N') * 2", "5"},
    };
    RunLines({});
    for (const Case& c : cases) {
        const int before = Calls();
        const TFldDesc d = Eval(c.call);
        // Exactly one call for each evaluation, so an export with side effects does not run twice.
        EXPECT_EQ(Calls(), before + 1) << c.call;
        std::string shown = ValueToText(d);
        shown.erase(0, shown.find_first_not_of(' '));
        // Only the start is compared, so decimals shown after the number do not matter.
        EXPECT_EQ(shown.substr(0, c.shown.size()), c.shown) << c.call;
    }
}

// The result letter must match in case, so 'r' is refused where 'R' works. These calls give no
// value at all and show no box, unlike the refused calls further down, which warn and give false.
TEST_F(DllFunctionsTest, AnUnknownLetterOrExportCallsNothingAndSetsNoResult)
{
    RunLines({"DEFINE T TYPE A SIZE 4", "T = 'ab'"});
    const int before = Calls();
    for (std::string_view call : {"DLLFC(H, 'UpperText', 'r', T)", "DLLFC(H, 'UpperText', 'X', T)",
                                  "DLLFC(H, 'NoSuchExport', 'R', T)"}) {
        EXPECT_EQ(Eval(call).type, kTypeNone) << call;
        // UpperText would have changed T, so its unchanged text shows that nothing was written
        // back.
        EXPECT_EQ(Text("T"), "ab  ") << call;
    }
    EXPECT_EQ(Calls(), before);
    EXPECT_TRUE(Boxes().empty());
}

// After a call the bytes of each field argument are copied from the block into the field again.
// WriteLastLong changes the last four bytes, which are K's, so K becomes 123456, and N is
// converted back from its double: 1.25 becomes 2.5. The last call passes no field, so K keeps its
// value.
TEST_F(DllFunctionsTest, FieldsTakeTheirBytesBackAndLiteralsAreSkipped)
{
    RunLines({"DEFINE T TYPE A SIZE 6", "DEFINE N TYPE N SIZE 10 DEC 2", "T = 'abc'", "N = 1.25",
              "K = 7", "OK = DLLFC(H, 'WriteLastLong', 'C', 'HELLO', K)",
              "OK = DLLFC(H, 'UpperText', 'C', T, 'xyz')",
              "OK = DLLFC(H, 'DoubleFirstReal', 'C', N)",
              "S = DLLFC(H, 'WriteLastLong', 'I', 'HELLO', 2 + 3)"});
    int32_t length = 0;
    const std::vector<uint8_t> block = LastBlock(length);
    EXPECT_EQ(std::string(block.begin() + 2, block.begin() + 7), "HELLO");  // the literal's bytes
    EXPECT_EQ(Int("K"), 123456);
    EXPECT_EQ(Text("T"), "ABC   ");
    EXPECT_EQ(ValueToFloat(Eval("N")), 2.5);
    EXPECT_EQ(Int("S"), 10);  // 2 + 5 + an R expression of 4, never written back
}

// A call built by hand, as the compiler never leaves an argument out in the middle.
TEST_F(DllFunctionsTest, AnOmittedArgumentTakesNoBytes)
{
    RunLines({"DEFINE N TYPE I", "DEFINE M TYPE B", "N = 258", "M = 9"});
    const auto operandOf = [&](std::string_view text) {
        return CompileExpression(program(), text);
    };
    const int32_t temp = 0;
    // The handle, the name and the result letter come first, then the values. The empty operand
    // between N and M is the omitted one.
    const std::vector<Operand> args = {operandOf("H"),   operandOf("'RecordBlock'"),
                                       operandOf("'C'"), operandOf("N"),
                                       Operand{},        operandOf("M")};
    std::vector<uint8_t> code;
    const ExprLayout layout = LayoutOf(program());
    EncodeExprRecord(SkipRecord{kRecordHeader, temp}, layout, code);
    EncodeExprRecord(BuiltinCallRecord{254, args, temp}, layout, code);
    EncodeExprRecord(EndRecord{}, layout, code);
    // The constant starts with four bytes: the letter A, a zero, and the code's size as a 16-bit
    // number, low byte first. The code itself follows.
    std::vector<uint8_t> constant{'A', 0, 0, 0};
    storeLE<uint16_t>(constant.data() + 2, static_cast<uint16_t>(code.size()));
    constant.insert(constant.end(), code.begin(), code.end());
    const int32_t at = program().AddConst(constant);
    ASSERT_GE(at, 0);
    program().run.stopFlag = false;
    // An operand of type X refers to an expression stored in the constants, here by the offset
    // that AddConst gave. Only the call's effect on the library matters, so its value is dropped.
    Resolve(program(), Operand{'X', static_cast<uint32_t>(at)});
    int32_t length = 0;
    // 2 bytes of size + 2 for N + 1 for M = 5. M follows N directly, with no gap for the omitted
    // value.
    EXPECT_EQ(LastBlock(length), (std::vector<uint8_t>{5, 0, 2, 1, 9}));
}

// There are 16 slots, and with H the program asks for 18 loads. A load that finds no free slot
// gives 0.
TEST_F(DllFunctionsTest, SlotsAreTakenLowestFirstAndFreedOnce)
{
    std::vector<std::string> lines = {"DEFINE A TYPE I ARRAY 17"};
    for (int i = 1; i <= 17; ++i)
        lines.push_back("A[" + std::to_string(i) + "] = LOAD_DLL('QELDLLFIXTURE.DLL')");
    // The first removal frees slot 4 and the second finds it empty, so OK is true and K is 0. The
    // load after them takes slot 4 again. It also shows that the name works in lower case and
    // without an extension.
    lines.insert(lines.end(), {"OK = REMOVE_DLL(4)", "K = IIF(REMOVE_DLL(4), 1, 0)",
                               "S = LOAD_DLL('qeldllfixture')"});
    RunLines(lines);
    // H holds slot 1, so the array's loads take 2..16 and the last two find none free.
    for (int i = 1; i <= 15; ++i) EXPECT_EQ(Int("A[" + std::to_string(i) + "]"), i + 1) << i;
    EXPECT_EQ(Int("A[16]"), 0);
    EXPECT_EQ(Int("A[17]"), 0);
    EXPECT_TRUE(ValueToBool(Eval("OK")));
    EXPECT_EQ(Int("K"), 0);
    EXPECT_EQ(Int("S"), 4);
    // Handles run from 1 to 16, so 0 and 17 lie just outside at either end.
    EXPECT_FALSE(ValueToBool(Eval("REMOVE_DLL(0)")));
    EXPECT_FALSE(ValueToBool(Eval("REMOVE_DLL(17)")));
}

TEST_F(DllFunctionsTest, LibrariesComeOnlyFromTheFoldersAndPathsGiven)
{
    // The process id keeps test processes that run at the same time out of each other's folder.
    const fs::path cwd = fs::temp_directory_path() / ("qel-dll-cwd-" + std::to_string(getpid()));
    fs::create_directories(cwd);
    fs::copy_file(kFixtureFile, cwd / "PLANTED.so", fs::copy_options::overwrite_existing);
    const fs::path before = fs::current_path();
    // The working folder holds a library that PLANTED.DLL would match, so a load that searched
    // there would succeed. It is changed only for the run and put back before the folder is
    // removed.
    fs::current_path(cwd);
    RunLines({"S = LOAD_DLL('PLANTED.DLL')",
              "K = LOAD_DLL('" + (cwd / "PLANTED.so").string() + "')", "OK = LOAD_DLL('')"});
    fs::current_path(before);
    fs::remove_all(cwd);
    EXPECT_EQ(Int("S"), 0);  // in the working folder only
    EXPECT_EQ(Int("K"), 2);  // named by its path
    EXPECT_EQ(Int("OK"), 0);
}

TEST_F(DllFunctionsTest, RefusedCallsWarnAndGiveFalse)
{
    RunLines({"DEFINE BIG TYPE A SIZE 40000", "DEFINE P TYPE P"});
    // P points far outside any block of program memory.
    const TFldDesc pointer = Eval("P");
    // Writes the address straight into P's storage, as P itself holds only a 32-bit address.
    ProgramMemory().writeU32(pointer.data, 0x7FFFFFF0u);
    struct Case {
        std::string_view call;
        std::string_view warning;
    } cases[] = {
        {"DLLFC(0, 'RecordBlock', 'C')", "A DLL Handle value was not provided"},
        {"DLLFC(9, 'RecordBlock', 'C')", "A DLL Handle value was not provided"},
        {"DLLFC(H, '', 'C')", "A DLL function name was not provided"},
        {"DLLFC(H, 'RecordBlock', 'C', BIG, BIG)", "take more than 65535 bytes"},
        {"DLLFC(H, 'RecordBlock', 'C', P)", "does not point into program memory"},
    };
    const int before = Calls();
    for (const Case& c : cases) {
        const std::size_t boxes = Boxes().size();
        const TFldDesc d = Eval(c.call);
        EXPECT_EQ(d.type, kTypeLogical) << c.call;
        EXPECT_FALSE(ValueToBool(d)) << c.call;
        // Each refusal shows exactly one box, so a call that warns twice fails here.
        ASSERT_EQ(Boxes().size(), boxes + 1) << c.call;
        EXPECT_NE(Boxes().back().find(c.warning), std::string::npos) << Boxes().back();
    }
    EXPECT_EQ(Calls(), before);

    // A pointer into a field's storage passes the bytes it points at.
    RunLines({"DEFINE T TYPE A SIZE 14", "DEFINE P TYPE P", "T = 'POINTED AT'"});
    // P now holds the address of T's storage. The export receives T's 14 bytes, the 10 characters
    // and 4 blanks, and not the address.
    ProgramMemory().writeU32(Eval("P").data, Eval("T").data);
    Eval("DLLFC(H, 'RecordBlock', 'C', P)");
    int32_t length = 0;
    const std::vector<uint8_t> block = LastBlock(length);
    EXPECT_EQ(std::string(block.begin() + 2, block.end()), "POINTED AT    ");
}

TEST_F(DllFunctionsTest, AProgramsLibrariesGoWithIt)
{
    RunLines({});
    // Slots count from 0 and handles from 1, so handle 1 in H is slot 0.
    EXPECT_TRUE(program().dllSlots[0].loaded());
    program().Destroy();
    EXPECT_FALSE(program().dllSlots[0].loaded());
}

}  // namespace
}  // namespace qel
