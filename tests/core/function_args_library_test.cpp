// Library function calls: a caller (character-screen or form program) runs a label of a
// library program through TLLFC, the label's FUNC binds the passed values, and its return
// value comes back with its own type; the failures give false and leave the caller current.
#include "core/vm/function_args_library.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/program/program.h"
#include "core/vm/evaluator.h"
#include "core/vm/event_runs.h"
#include "core/vm/execute_loop.h"
#include "core/vm/expr_compiler.h"
#include "core/vm/function_args.h"
#include "platform/bytes.h"
#include "platform/handles.h"
#include "tests/core/assignment_test_support.h"

namespace qel {
namespace {

using test::AssignmentTest;
using test::ProgramBuilder;

// kProbe and kUnload are command slots that SetUp fills with this file's own handlers, so a
// library label can run test code between its ordinary statements.
constexpr uint16_t kQUIT = 87, kRET = 32, kFUNC = 73, kProbe = 240, kUnload = 241;

// What the library saw while its label ran.
struct Seen {
    TPrgData* current = nullptr;
    TPrgData* parent = nullptr;
    bool fromScreen = false;
    int32_t nesting = 0;
};
// A command handler receives nothing but its program, so Probe reports through this global, one
// entry for each time it runs. SetUp empties it, which lets a test count the entries.
std::vector<Seen> gSeen;
// Tells Unload which handle to release. SetUp sets it to the library's handle.
uint32_t gHandleToRelease = 0;

void Probe(TPrgData& p)
{
    // Takes a snapshot while the label is running. The call undoes these values before it returns,
    // so a test could not read them afterwards.
    gSeen.push_back({CurrentProgram(), p.parent, LibraryCallFromScreen(), p.run.eventNesting});
}

// The label unloads its own program, as REMOVE_PRG would.
void Unload(TPrgData&)
{
    Handles().release(gHandleToRelease);
}

class LibraryCallTest : public AssignmentTest {
protected:
    void SetUp() override
    {
        AssignmentTest::SetUp();
        InitFunctionTable();
        InstallExpressionLayer();
        CommandTable()[kProbe] = Probe;
        CommandTable()[kUnload] = Unload;
        lib().formProgram = true;
        // The library is registered under its own handle, just as a loaded program would be known
        // to its caller. The handle is kept signed because the tests pass it as a numeric field or
        // a long value.
        handle_ = static_cast<int32_t>(Handles().add(HandleKind::Program, &lib()));
        gHandleToRelease = static_cast<uint32_t>(handle_);
        gSeen.clear();
    }
    void TearDown() override
    {
        Handles().release(static_cast<uint32_t>(handle_));
        AssignmentTest::TearDown();
        // Fills the command table afresh, so that the two test handlers do not stay behind for
        // tests that run later in the same process.
        InitCommandTable();
    }
    TPrgData& p() { return b_.program(); }
    TPrgData& lib() { return lib_.program(); }

    // A label of the library at its next statement.
    void LibLabel(std::string_view name)
    {
        LabelEntry l;
        l.name = std::string(name);
        // The label points at the statement that is added next, so LibLabel must come before the
        // statements it names. With INNER followed by two statements, a label OUTER added after
        // them lies two positions further on.
        l.position = lib().InstructionCount();
        lib().AddLabel(l);
    }
    // Compiled against the library, so X in the text means the library's field X. Expr does the
    // same for the caller, and the two programs can use the same names without meeting.
    Operand LibExpr(std::string_view text) { return CompileExpression(lib(), text); }
    Operand Expr(std::string_view text) { return CompileExpression(p(), text); }
    int32_t Int(ProgramBuilder& b, int32_t ref)
    {
        // Reads the field's storage as a four-byte integer, which suits the 'R' fields the tests
        // use it on. There is no type check, so it must not be pointed at text fields.
        return ProgramMemory().readI32(b.Entry(ref).data);
    }
    void SetInt(ProgramBuilder& b, int32_t ref, int32_t v)
    {
        ProgramMemory().writeI32(b.Entry(ref).data, v);
    }

    // Calls TLLFC directly with these arguments; the result is in temporary 0.
    TFieldEntry Call(std::vector<Operand> args)
    {
        // Without this, arguments of an earlier, longer Call would still be set and would pass as
        // extra values.
        ClearFunctionArgs(p());
        // Argument numbers start at 1: the handle is 1, the label name 2, and the values for FUNC
        // begin at 3.
        for (std::size_t i = 0; i < args.size(); ++i)
            SetFunctionArg(p(), static_cast<int>(i + 1), args[i]);
        SetFunctionResultRef(p(), b_.Temporary(0));
        p().MarkTemp();
        FnTLLFC(p());
        // Checked here so that each direct call, failing or not, proves that the caller is the
        // current program again.
        EXPECT_EQ(CurrentProgram(), &p());
        // The entry is returned by value. A later Call reuses temporary 0, but the type and width
        // already fetched stay as they were; the data has to be read before that next Call.
        return b_.Entry(b_.Temporary(0));
    }
    bool IsFalse(const TFieldEntry& e)
    {
        // The type is tested along with the byte, so a label that returns a numeric 0 is not
        // mistaken for a failed call.
        return e.type == kTypeLogical && ProgramMemory().readU8(e.data) == 0;
    }

    ProgramBuilder lib_;
    int32_t handle_ = 0;
};

// Goes through the whole path: the expression compiler, the assignment and the call. The label is
// written 'sum ' on purpose, since lower case and a trailing blank must still find SUM.
TEST_F(LibraryCallTest, CharacterScreenCallerGetsTheLabelsValue)
{
    // Library: SUM: PROBE; FUNC X, Y; RET X+Y
    const int32_t x = lib_.Field("X", 'R', 6);
    const int32_t y = lib_.Field("Y", 'R', 6);
    LibLabel("SUM");
    // Placed before FUNC, so what it records was set up by the call itself and not by the binding
    // of X and Y.
    lib_.AddOpcode(kProbe);
    lib_.AddOpcode(kFUNC, 9).At(4, ListIn(lib_, {lib_.F(x), lib_.F(y)}));
    lib_.AddOpcode(kRET, 5).At(0, LibExpr("X+Y"));
    // Kept because the call makes the caller the library's parent while the label runs and must
    // put the earlier parent back.
    TPrgData* const libParent = lib().parent;

    // Caller: R = TLLFC(H, 'sum ', A, 5)
    const int32_t h = b_.Field("H", 'R', 10);
    const int32_t a = b_.Field("A", 'R', 6);
    const int32_t r = b_.Field("R", 'R', 6);
    SetInt(b_, h, handle_);
    SetInt(b_, a, 37);
    b_.Add("=").At(0, b_.F(r)).At(5, Expr("TLLFC(H, 'sum ', A, 5)"));
    b_.AddOpcode(kQUIT);
    // RETVAL keeps the result of the function called before TLLFC.
    SetLongResult(p(), 77, b_.Temporary(1));
    Run();

    // A is 37 and the constant is 5, so X+Y gives 42. The next two checks show that the values
    // really went through the library's own fields.
    EXPECT_EQ(Int(b_, r), 42);
    EXPECT_EQ(Int(lib_, x), 37);
    EXPECT_EQ(Int(lib_, y), 5);
    ASSERT_EQ(gSeen.size(), 1u);
    EXPECT_EQ(gSeen[0].current, &lib());
    EXPECT_EQ(gSeen[0].parent, &p());
    EXPECT_TRUE(gSeen[0].fromScreen);
    EXPECT_EQ(gSeen[0].nesting, 2);  // the call's own level and the event run's
    EXPECT_EQ(CurrentProgram(), &p());
    // From here on the checks cover what the call must restore: parent, nesting level, screen
    // flag, passed arguments and the library's stack. Anything left over would leak into the next
    // call.
    EXPECT_EQ(lib().parent, libParent);
    EXPECT_EQ(lib().run.eventNesting, 0);
    EXPECT_FALSE(LibraryCallFromScreen());
    EXPECT_FALSE(PassedArguments(lib()).has_value());
    EXPECT_EQ(lib().stack.Pointer(), 0);
    const LastResult last = LastFunctionResult(p());
    EXPECT_EQ(last.type, kTypeLong);
    EXPECT_EQ(loadLE<int32_t>(last.bytes.data()), 77);
}

TEST_F(LibraryCallTest, FormCallerInAnEventRun)
{
    // This flag is what separates this test from the previous one: with a form program as caller,
    // LibraryCallFromScreen must be false inside the label.
    p().formProgram = true;
    const int32_t x = lib_.Field("X", 'A', 5);
    LibLabel("ECHO");
    lib_.AddOpcode(kFUNC, 9).At(4, ListIn(lib_, {lib_.F(x)}));
    lib_.AddOpcode(kProbe);
    lib_.AddOpcode(kRET, 5).At(0, LibExpr("X+'!'"));

    const int32_t h = b_.Field("H", 'R', 10);
    const int32_t t = b_.Field("T", 'A', 8);
    SetInt(b_, h, handle_);
    b_.Add("=").At(0, b_.F(t)).At(5, Expr("TLLFC(H, 'ECHO', 'hello')"));  // 0: the event
    b_.AddOpcode(kRET, 5);                                                // 1
    EXPECT_EQ(RunEventLabel(b_.Start()), 1);
    // X takes the five letters, the label appends '!', and the six characters are padded with two
    // blanks to the width of T.
    EXPECT_EQ(AlphaOf(t), "hello!  ");
    ASSERT_EQ(gSeen.size(), 1u);
    EXPECT_FALSE(gSeen[0].fromScreen);
    EXPECT_EQ(CurrentProgram(), &p());
}

TEST_F(LibraryCallTest, PassesValuesUpToTheFirstOmittedOne)
{
    // Library: TAKE: FUNC P1 .. P18; RET 0
    std::vector<int32_t> params;
    std::vector<Operand> list;
    for (int i = 1; i <= kMaxPassedArguments; ++i) {
        params.push_back(lib_.Field("P" + std::to_string(i), 'R', 6));
        list.push_back(lib_.F(params.back()));
    }
    // The list operand is put together by hand: the bytes of each field operand one after another,
    // closed by a zero byte.
    std::string listBytes;
    for (const Operand& op : list) {
        const auto o = op.Bytes();
        listBytes.append(o.begin(), o.end());
    }
    listBytes.push_back('\0');
    LibLabel("TAKE");
    lib_.AddOpcode(kFUNC, 9).At(4, lib_.Alpha(listBytes));
    lib_.AddOpcode(kRET, 5).At(0, lib_.Long(0));

    // Arguments 3 and 4 given, 5 omitted, 6 given: two values pass.
    for (const int32_t ref : params) SetInt(lib_, ref, -1);
    // The parameters hold -1 beforehand, so one that was never bound can be told from one that
    // received a value.
    Call({b_.Long(handle_), b_.Alpha("TAKE"), b_.Long(10), b_.Long(11), Operand{}, b_.Long(13)});
    EXPECT_EQ(Int(lib_, params[0]), 10);
    EXPECT_EQ(Int(lib_, params[1]), 11);
    EXPECT_EQ(Int(lib_, params[2]), -1);
    // The 13 stands after the gap. It must neither move up into P3 nor land in P4.
    EXPECT_EQ(Int(lib_, params[3]), -1);

    // All eighteen.
    std::vector<Operand> args{b_.Long(handle_), b_.Alpha("TAKE")};
    // Argument numbers here run from 1 and the index in the check below from 0, so P1 must hold
    // 101 and P18 must hold 118.
    for (int i = 1; i <= kMaxPassedArguments; ++i) args.push_back(b_.Long(100 + i));
    Call(args);
    for (int i = 0; i < kMaxPassedArguments; ++i)
        EXPECT_EQ(Int(lib_, params[static_cast<std::size_t>(i)]), 101 + i) << i;
}

TEST_F(LibraryCallTest, ResultHasTheReturnedValuesTypeAndWidth)
{
    LibLabel("NUM");
    // RET is given the field itself, so the result has to carry over its width of 10 and its 2
    // decimals.
    lib_.AddOpcode(kRET, 5).At(0, lib_.F(lib_.Field("AMOUNT", 'N', 10, 2)));
    LibLabel("TEXT");
    const int32_t text = lib_.Field("NAME", 'A', 25);
    lib_.AddOpcode(kRET, 5).At(0, lib_.F(text));
    LibLabel("NOTHING");
    lib_.AddOpcode(kRET, 5);
    // The text is exactly 25 characters long, so it fills NAME and the literal's closing zero is
    // not copied.
    ProgramMemory().writeBytes(
        lib_.Entry(text).data,
        std::span(reinterpret_cast<const uint8_t*>("twenty-five characters..."), 25));

    const TFieldEntry num = Call({b_.Long(handle_), b_.Alpha("NUM")});
    EXPECT_EQ(num.type, kTypeReal);
    EXPECT_EQ(num.dispLen, 10);
    EXPECT_EQ(num.decimals, 2);
    const TFieldEntry alpha = Call({b_.Long(handle_), b_.Alpha("TEXT")});
    EXPECT_EQ(alpha.type, kTypeAlpha);
    EXPECT_EQ(alpha.dispLen, 25);
    EXPECT_EQ(ReadText(alpha.data, 25), "twenty-five characters...");
    // No value: the library's empty result, not a stale temporary.
    const TFieldEntry none = Call({b_.Long(handle_), b_.Alpha("NOTHING")});
    EXPECT_EQ(none.type, kTypeAlpha);
    EXPECT_EQ(none.dispLen, 1);
    EXPECT_EQ(ProgramMemory().readU8(none.data), 0);
}

TEST_F(LibraryCallTest, FailuresGiveFalseAndLeaveTheCallerCurrent)
{
    LibLabel("THERE");
    lib_.AddOpcode(kRET, 5).At(0, lib_.Long(1));
    // Registered over the same object as the library, so that the kind of the handle is the only
    // thing wrong with it.
    const int32_t formId = static_cast<int32_t>(Handles().add(HandleKind::Form, &lib()));
    const struct {
        int32_t handle;
        const char* label;
    } cases[] = {
        {handle_ + (1 << 20), "THERE"},  // forged
        {formId, "THERE"},               // another kind of object
        {handle_, "ABSENT"},             // no such label
    };
    for (const auto& c : cases) {
        // THERE would return 1, so a logical false can only come from the call having failed.
        EXPECT_TRUE(IsFalse(Call({b_.Long(c.handle), b_.Alpha(c.label)}))) << c.label;
        EXPECT_FALSE(PassedArguments(lib()).has_value());
    }
    // The three failures above are silent; only a zero handle brings up a message box.
    EXPECT_TRUE(dialogs_->boxes().empty());
    Handles().release(static_cast<uint32_t>(formId));

    // Handle 0 says so.
    dialogs_->answer(IDOK);
    EXPECT_TRUE(IsFalse(Call({b_.Long(0), b_.Alpha("THERE")})));
    ASSERT_EQ(dialogs_->boxes().size(), 1u);
    EXPECT_EQ(dialogs_->boxes()[0].text,
              "The TLL handle was 0 so the routine was not loaded correctly");
}

TEST_F(LibraryCallTest, LabelThatUnloadsItsProgramGivesFalse)
{
    LibLabel("GONE");
    lib_.AddOpcode(kUnload);
    lib_.AddOpcode(kRET, 5).At(0, lib_.Long(1));
    // The label still reaches RET with the value 1, but that value must be dropped once the handle
    // is gone.
    EXPECT_TRUE(IsFalse(Call({b_.Long(handle_), b_.Alpha("GONE")})));
    // Nothing was put back into the program the handle no longer names.
    EXPECT_EQ(lib().run.eventNesting, 1);
}

TEST_F(LibraryCallTest, FunctionCalledInsideTheLabelBindsItsOwnArguments)
{
    // OUTER: FUNC A; RET INNER(A*10)   INNER: FUNC B; RET B+1
    const int32_t a = lib_.Field("A", 'R', 6);
    const int32_t b = lib_.Field("B", 'R', 6);
    LibLabel("INNER");
    lib_.AddOpcode(kFUNC, 9).At(4, ListIn(lib_, {lib_.F(b)}));
    lib_.AddOpcode(kRET, 5).At(0, LibExpr("B+1"));
    LibLabel("OUTER");
    lib_.AddOpcode(kFUNC, 9).At(4, ListIn(lib_, {lib_.F(a)}));
    lib_.AddOpcode(kRET, 5).At(0, LibExpr("INNER(A*10)"));

    // The 4 binds to A, INNER receives 40 and binds it to B, and 41 comes back through both
    // returns. A must still be 4 afterwards, so the inner FUNC did not take the outer arguments.
    const TFieldEntry r = Call({b_.Long(handle_), b_.Alpha("OUTER"), b_.Long(4)});
    EXPECT_EQ(Int(lib_, a), 4);
    EXPECT_EQ(Int(lib_, b), 40);
    EXPECT_EQ(ProgramMemory().readI32(r.data), 41);
    // Each nested call saves expression state and must remove it again, or the list would grow
    // with each call.
    EXPECT_TRUE(lib().expr.callStates.empty());
}

TEST(ArgumentPassingTest, NestedPassingGivesTheOuterValuesBack)
{
    ProgramBuilder b;
    const TFldDesc one = MakeFldDesc(kTypeLong, kNil, 10, 4, 0);
    const TFldDesc two = MakeFldDesc(kTypeShort, kNil, 5, 2, 0);
    {
        // The arguments count as passed for as long as the object lives. The two levels differ in
        // type and number, so the checks can tell which one is visible.
        ArgumentPassing outer(b.program(), {one});
        {
            ArgumentPassing inner(b.program(), {two, two});
            EXPECT_EQ(PassedArguments(b.program())->size(), 2u);
        }
        ASSERT_TRUE(PassedArguments(b.program()).has_value());
        EXPECT_EQ((*PassedArguments(b.program()))[0].type, kTypeLong);
    }
    EXPECT_FALSE(PassedArguments(b.program()).has_value());
}

}  // namespace
}  // namespace qel
