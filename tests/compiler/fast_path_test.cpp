// The fast paths of the evaluator and the loop against the general ones: the same programs
// run both ways must leave every field with the same bytes and show the same boxes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "core/accel/fast_statements.h"
#include "core/accel/scalar_eval.h"
#include "core/shared/runtime_services.h"
#include "core/vm/assignment_commands.h"
#include "core/vm/default_loop_platform.h"
#include "core/vm/execute_loop.h"
#include "core/vm/operands.h"
#include "platform/bytes.h"
#include "platform/message_queue.h"
#include "tests/compiler/compile_fixture.h"
#include "tests/core/assignment_test_support.h"

namespace qel {
namespace {

class FastPathTest : public test::CompileFixture {
protected:
    void TearDown() override
    {
        EnableFastPaths(true);
        CompileFixture::TearDown();
    }

    struct Outcome {
        std::vector<std::vector<uint8_t>> fields;
        std::vector<std::string> boxes;
    };

    using Patch = std::function<void()>;

    // Compiles and runs the lines in a fresh program with the fast paths on or off, `patch`
    // applied between; the bytes of every own field and the boxes shown.
    Outcome RunWith(bool fast, const std::vector<std::string>& lines, const Patch& patch = {})
    {
        EnableFastPaths(fast);
        NewProgram();
        const std::size_t boxesBefore = Boxes().size();
        EXPECT_TRUE(Compile(lines)) << testing::PrintToString(Boxes());
        EXPECT_EQ(compiler().ErrorCount(), 0) << testing::PrintToString(Boxes());
        if (patch) patch();
        Run();
        Outcome out;
        const std::vector<TFieldEntry>& fields = program().Fields();
        for (std::size_t i = program().header.firstOwnField; i < fields.size(); ++i) {
            const TFieldEntry& e = fields[i];
            if (!e.defined || e.data == kNil) continue;
            std::vector<uint8_t> bytes(static_cast<std::size_t>(e.storageSize) *
                                       static_cast<std::size_t>(std::max(e.elemCount, 1)));
            ProgramMemory().readBytes(e.data, bytes);
            out.fields.push_back(std::move(bytes));
        }
        const std::vector<std::string> all = Boxes();
        out.boxes.assign(all.begin() + static_cast<std::ptrdiff_t>(boxesBefore), all.end());
        return out;
    }

    // What a character screen installs in place of the defaults: a loop platform of its own
    // (which polls as the default does) and hooks that show no field or every field.
    class ScreenPlatform : public LoopPlatform {
    public:
        QueueStatus LookAtQueue() override { return base().LookAtQueue(); }
        std::optional<KeyMessage> TakeKeyMessage() override { return base().TakeKeyMessage(); }
        void PumpScreen() override { base().PumpScreen(); }
        void DispatchSystemCommands() override { base().DispatchSystemCommands(); }
        void DispatchApplicationMessages() override { base().DispatchApplicationMessages(); }
        void EndLook() override { base().EndLook(); }
        void PollBetweenStatements(TPrgData& p) override { base().PollBetweenStatements(p); }
        bool QuietPoll() override { return base().QuietPoll(); }
        int QuietPollBudget() override { return base().QuietPollBudget(); }
        void SpendQuietPolls(int used) override { base().SpendQuietPolls(used); }

    private:
        static ClockedLoopPlatform& base() { return DefaultLoopPlatform(); }
    };
    // A screen that paints each field it redisplays from the field's bytes (an element's from
    // the element's), every own field for a redisplay of them all. `painted` is what the
    // screen shows, in the order it was last painted. With `marks` the hooks say that their
    // redisplays only mark the field, except those of the field `immediate`: a mark keeps
    // the field's bytes, a field marked again keeps its place with the later bytes, and the
    // marks are painted in their order before any other redisplay and at LoadMarks.
    struct ScreenHooks : RecordingHooks {
        bool showsAll = false;
        bool marks = false;
        std::optional<uint32_t> immediate;
        using Shown = std::vector<std::pair<FieldRefresh, std::vector<uint8_t>>>;
        Shown painted;
        Shown marked;
        bool NeedsRefresh(const TPrgData&, char, uint32_t) override { return showsAll; }
        bool NeedsRefreshAll(const TPrgData&) override { return showsAll; }
        bool RedisplayOnlyMarks(const TPrgData&, char, uint32_t ref) override
        {
            return marks && ref != immediate;
        }
        bool RedisplayAllOnlyMarks(const TPrgData&) override { return marks && !immediate; }
        void RefreshScreenField(TPrgData& p, char kind, uint32_t ref, int32_t element) override
        {
            RecordingHooks::RefreshScreenField(p, kind, ref, element);
            if (RedisplayOnlyMarks(p, kind, ref)) return Mark(p, {kind, ref, element});
            LoadMarks();
            Show(painted, p, {kind, ref, element});
        }
        void RefreshScreenFields(TPrgData& p) override
        {
            RecordingHooks::RefreshScreenFields(p);
            // A screen that shows nothing has nothing to paint.
            if (!showsAll) return;
            const bool mark = RedisplayAllOnlyMarks(p);
            if (!mark) LoadMarks();
            for (std::size_t i = p.header.firstOwnField; i < p.Fields().size(); ++i)
                if (p.Fields()[i].defined && p.Fields()[i].data != kNil) {
                    const FieldRefresh at{
                        'F', static_cast<uint32_t>(i) * static_cast<uint32_t>(p.FieldEntrySize()),
                        0};
                    if (mark)
                        Mark(p, at);
                    else
                        Show(painted, p, at);
                }
        }
        void LoadMarks()
        {
            for (auto& [at, bytes] : marked) {
                std::erase_if(painted, [&](const auto& shown) { return shown.first == at; });
                painted.emplace_back(at, std::move(bytes));
            }
            marked.clear();
        }
        void Mark(const TPrgData& p, FieldRefresh at)
        {
            for (auto& [was, bytes] : marked)
                if (was == at) {
                    bytes = BytesOf(p, at);
                    return;
                }
            marked.emplace_back(at, BytesOf(p, at));
        }
        static void Show(Shown& shown, const TPrgData& p, FieldRefresh at)
        {
            std::erase_if(shown, [&](const auto& s) { return s.first == at; });
            shown.emplace_back(at, BytesOf(p, at));
        }
        static std::vector<uint8_t> BytesOf(const TPrgData& p, FieldRefresh at)
        {
            std::vector<uint8_t> bytes;
            const TFieldEntry* entry = p.FieldEntryRef(static_cast<int32_t>(at.ref));
            if (at.kind == 'F' && entry != nullptr) {
                const TFieldEntry& e = *entry;
                if (e.defined && e.data != kNil && e.storageSize > 0) {
                    bytes.resize(static_cast<std::size_t>(e.storageSize));
                    const int64_t n = std::max(at.element, 1) - 1;
                    ProgramMemory().readBytes(
                        static_cast<VAddr>(e.data + n * static_cast<int64_t>(e.storageSize)),
                        bytes);
                }
            }
            return bytes;
        }
    };
    enum class Installed { kDefaults, kQuietScreen, kShowingScreen, kMarkingScreen };

    // The lines run both ways with the defaults installed, with a screen that shows none of
    // the fields, one that shows all of them and one that shows all of them by marks: the
    // same fields, boxes and redisplays (for marks, what they paint: when a field is marked
    // is the hooks' own affair), each painting the same bytes (of every field too, where the
    // screen has any to redisplay).
    void ExpectSameBothWays(const std::vector<std::string>& lines, const Patch& patch = {})
    {
        for (const Installed installed : {Installed::kDefaults, Installed::kQuietScreen,
                                          Installed::kShowingScreen, Installed::kMarkingScreen}) {
            SCOPED_TRACE(static_cast<int>(installed));
            Outcome outcome[2];
            std::vector<FieldRefresh> refreshed[2];
            int refreshedAll[2] = {};
            std::vector<std::pair<FieldRefresh, std::vector<uint8_t>>> painted[2];
            const bool marks = installed == Installed::kMarkingScreen;
            for (const bool fast : {false, true}) {
                ScreenPlatform platform;
                ScreenHooks hooks;
                hooks.showsAll = installed == Installed::kShowingScreen || marks;
                hooks.marks = marks;
                ServicesScope services;
                if (installed != Installed::kDefaults) {
                    services->loopPlatform = &platform;
                    services->assignmentHooks = &hooks;
                }
                outcome[fast] = RunWith(fast, lines, patch);
                hooks.LoadMarks();
                refreshed[fast] = hooks.fields;
                refreshedAll[fast] = hooks.refreshAll;
                painted[fast] = hooks.painted;
            }
            const Outcome& general = outcome[0];
            const Outcome& fast = outcome[1];
            EXPECT_EQ(fast.boxes, general.boxes);
            EXPECT_EQ(painted[1], painted[0]);
            if (!marks) {
                EXPECT_EQ(refreshed[1], refreshed[0]);
            }
            if (installed == Installed::kShowingScreen) {
                EXPECT_EQ(refreshedAll[1], refreshedAll[0]);
            }
            ASSERT_EQ(fast.fields.size(), general.fields.size());
            for (std::size_t i = 0; i < fast.fields.size(); ++i)
                EXPECT_EQ(fast.fields[i], general.fields[i]) << "own field " << i;
        }
    }

    int32_t IndexOf(std::string_view name)
    {
        const int32_t i = program().FindFieldIndex(name);
        EXPECT_GE(i, 0) << name;
        return i;
    }
    uint32_t RefOf(std::string_view name)
    {
        return static_cast<uint32_t>(IndexOf(name) * program().FieldEntrySize());
    }

    // The expression code that gives the value of the last assignment compiled, where its
    // constant lies and where the assignment names it.
    struct AssignedCode {
        std::vector<uint8_t> code;
        uint32_t codeRef = 0;
        uint32_t operandAt = 0;
    };
    AssignedCode LastAssignmentCode()
    {
        TPrgData& p = program();
        AssignedCode out;
        for (int32_t i = start(); i < p.InstructionCount(); ++i) {
            const std::optional<Instruction> ins = p.FetchInstruction(i);
            if (!ins || ins->opcode != 15) continue;
            const auto value = p.SpecCode().subspan(ins->specOffset + kOperandSize, kOperandSize);
            if (value[0] != 'X') continue;
            out.codeRef = loadLE<uint32_t>(value.data() + 1);
            out.operandAt = ins->specOffset + kOperandSize;
        }
        EXPECT_NE(out.codeRef, 0u);
        if (out.codeRef == 0) return out;
        std::array<uint8_t, 4> head{};
        p.ReadConst(out.codeRef, head);
        out.code.resize(loadLE<uint16_t>(head.data() + 2));
        p.ReadConst(out.codeRef + 4, out.code);
        return out;
    }

    // Rewrites the records of the expression that gives the value of the last assignment
    // compiled: in place when the code keeps its length.
    void PatchLastAssignment(const std::function<void(std::vector<ExprRecord>&)>& edit)
    {
        TPrgData& p = program();
        const auto [code, codeRef, operandAt] = LastAssignmentCode();
        ASSERT_NE(codeRef, 0u);
        DecodedExprCode decoded = DecodeExprCode(code, LayoutOf(p));
        ASSERT_FALSE(decoded.broken);
        edit(decoded.records);
        std::vector<uint8_t> out;
        for (const ExprRecord& r : decoded.records)
            ASSERT_TRUE(EncodeExprRecord(r, LayoutOf(p), out));
        if (out.size() == code.size()) {
            ProgramMemory().writeBytes(p.ConstAddress(codeRef + 4), out);
            return;
        }
        // Longer or shorter: a new constant, and the assignment pointed at it.
        std::vector<uint8_t> constant{'A', 0, 0, 0};
        storeLE<uint16_t>(constant.data() + 2, static_cast<uint16_t>(out.size()));
        constant.insert(constant.end(), out.begin(), out.end());
        const int32_t at = p.AddConst(constant);
        ASSERT_GE(at, 0);
        p.WriteSpec(operandAt, Operand{'X', static_cast<uint32_t>(at)}.Bytes());
    }
    static std::vector<BinaryRecord*> Binaries(std::vector<ExprRecord>& records)
    {
        std::vector<BinaryRecord*> out;
        for (ExprRecord& r : records)
            if (auto* b = std::get_if<BinaryRecord>(&r)) out.push_back(b);
        return out;
    }

    static std::vector<std::string> Declarations()
    {
        return {"DEFINE B1 TYPE B",
                "DEFINE I1 TYPE I",
                "DEFINE R1,R2,R3 TYPE R",
                "DEFINE N1 TYPE N SIZE 12 DEC 2",
                "DEFINE N2 TYPE N SIZE 20 DEC 4",
                "DEFINE N3 TYPE N SIZE 4 DEC 0",
                "DEFINE L1,L2 TYPE L",
                "DEFINE V TYPE R ARRAY 5",
                "DEFINE W TYPE N SIZE 10 DEC 3 ARRAY 4",
                "DEFINE A1 TYPE A SIZE 3",
                "DEFINE A2 TYPE A SIZE 6",
                "DEFINE A3 TYPE A SIZE 12",
                "DEFINE AT TYPE A SIZE 4 ARRAY 3",
                "B1 = 200",
                "I1 = -1234",
                "R1 = 77",
                "R2 = -5",
                "R3 = 2147483000",
                "N1 = 12.345",
                "N2 = -0.0625",
                "N3 = 99",
                "L1 = R1 > R2",
                "L2 = R1 < R2",
                "V[1] = 1",
                "V[3] = -30",
                "W[2] = 2.5",
                "A1 = 'AB'",
                "A2 = ' CD E'",
                "A3 = 'xyz'",
                "AT[2] = 'Q'"};
    }
};

// Every pair of scalar types under every operator, into every kind of target: whole numbers
// that wrap, division by zero, reals rounded to the field's decimals or too wide for it,
// logicals read as numbers and numbers read as logicals, negated operands, array elements.
// Texts joined every way, compared and searched, into text fields of every width.
// (A logical on the left of arithmetic gives no value, which ends the run: left out.)
TEST_F(FastPathTest, RandomExpressionsAgreeWithTheGeneralWay)
{
    const std::vector<std::string> numbers = {"B1",
                                              "I1",
                                              "R1",
                                              "R2",
                                              "R3",
                                              "N1",
                                              "N2",
                                              "N3",
                                              "V[1]",
                                              "V[3]",
                                              "W[2]",
                                              "0",
                                              "7",
                                              "(-3)",
                                              "2.5",
                                              "1000000",
                                              "0.125",
                                              "(-R1)",
                                              "(-N2)",
                                              "(-N1 * N2)",
                                              "(-N1 + N2)",
                                              "(-R1 * R2)",
                                              "V[B1 - B1 / 5 * 5 + 1]",
                                              "W[B1 - B1 / 4 * 4 + 1]"};
    const std::vector<std::string> arithmetic = {"+", "-", "*", "/"};
    const std::vector<std::string> comparisons = {"<", ">", "=", "<>", ">=", "<="};
    const std::vector<std::string> connectives = {".AND.", ".OR."};
    const std::vector<std::string> numberTargets = {
        "B1", "I1", "R1", "R2", "R3", "N1", "N2", "N3", "V[2]", "W[4]", "V[R2 * 0 + 5]"};
    // Two long texts join beyond what an evaluation may hold.
    const std::vector<std::string> texts = {
        "A1",         "A2",     "A3",  "AT[2]", "AT[B1 - B1 / 3 * 3 + 1]", "'AB'", "' '", "''",
        "'ZZZZZZZZ'", "'x y '", "AL1", "AL2"};
    const std::vector<std::string> joins = {"+", "-"};
    const std::vector<std::string> textTargets = {"A1", "A2", "A3", "AT[1]", "AT[3]"};
    std::mt19937 random(20261218);
    const auto pick = [&](const std::vector<std::string>& from) {
        return from[random() % from.size()];
    };
    const auto join = [](const std::string& a, const std::string& op, const std::string& b) {
        return "(" + a + " " + op + " " + b + ")";
    };
    std::function<std::string(int)> number, logical, text;
    text = [&](int depth) -> std::string {
        if (depth == 0 || random() % 3 == 0) return pick(texts);
        return join(text(depth - 1), pick(joins), text(depth - 1));
    };
    number = [&](int depth) -> std::string {
        if (depth == 0 || random() % 3 == 0) return pick(numbers);
        return join(number(depth - 1), pick(arithmetic),
                    random() % 5 == 0 ? logical(depth - 1) : number(depth - 1));
    };
    logical = [&](int depth) -> std::string {
        if (depth == 0 || random() % 4 == 0) return random() % 2 ? "L1" : "L2";
        if (random() % 3 == 0)
            return join(logical(depth - 1), pick(connectives), logical(depth - 1));
        if (random() % 5 == 0)
            return join(logical(depth - 1), pick(comparisons), logical(depth - 1));
        if (random() % 3 == 0)
            return join(text(depth - 1), random() % 4 ? pick(comparisons) : "$", text(depth - 1));
        return join(number(depth - 1), pick(comparisons), number(depth - 1));
    };
    // Most results go to an element of their own, so that none is overwritten before the
    // end; the rest change the fields the expressions read.
    struct Results {
        std::string name;
        int next = 1;
    };
    std::vector<Results> numberResults = {{"TB"}, {"TI"}, {"TR"}, {"TN"}, {"TW"}, {"TL"}};
    std::vector<Results> textResults = {{"TA"}, {"TX"}};
    const auto result = [&](std::vector<Results>& from) {
        Results& r = from[random() % from.size()];
        return r.name + "[" + std::to_string(r.next++) + "]";
    };
    std::vector<std::string> lines = Declarations();
    for (const char* line :
         {"DEFINE TB TYPE B ARRAY 200", "DEFINE TI TYPE I ARRAY 200", "DEFINE TR TYPE R ARRAY 200",
          "DEFINE TN TYPE N SIZE 12 DEC 2 ARRAY 200", "DEFINE TW TYPE N SIZE 4 DEC 0 ARRAY 200",
          "DEFINE TL TYPE L ARRAY 200", "DEFINE TA TYPE A SIZE 3 ARRAY 200",
          "DEFINE TX TYPE A SIZE 12 ARRAY 200", "DEFINE AL1,AL2 TYPE A SIZE 300", "AL1 = '  long'",
          "AL2 = ' x'", "DEFINE ROUND TYPE R",
          // Three times over: a code runs its planned kernels from its
          // second run on.
          "ROUND = 0", "WHILE ROUND < 3"})
        lines.emplace_back(line);
    for (int i = 0; i < 600; ++i) {
        const bool evolve = random() % 5 == 0;
        if (random() % 4 == 0) {
            lines.push_back((evolve ? pick(textTargets) : result(textResults)) + " = " + text(3));
            continue;
        }
        const std::string target = !evolve             ? result(numberResults)
                                   : random() % 5 == 0 ? (random() % 2 ? "L1" : "L2")
                                                       : pick(numberTargets);
        lines.push_back(target + " = " + (random() % 3 == 0 ? logical(3) : number(3)));
    }
    lines.push_back("ROUND = ROUND + 1");
    lines.push_back("ENDW");
    lines.push_back("QUIT");
    ExpectSameBothWays(lines);
}

// Random programs of every statement family with a quickened form: FOR loops nested in
// each other (their counters left alone by their bodies, so that they end), SELECT/CASE,
// IF/ELSE_IF/ELSE, INC and DEC, assignments of numbers and of texts joined onto their own
// field, and calls of functions with bodies.
TEST_F(FastPathTest, RandomStatementsAgreeWithTheGeneralWay)
{
    std::mt19937 random(20261219);
    const auto pick = [&](const std::vector<std::string>& from) {
        return from[random() % from.size()];
    };
    const std::vector<std::string> numbers = {"R1",   "R2",   "R3", "B1",   "I1",  "N1", "N2",
                                              "V[1]", "V[3]", "3",  "(-2)", "0.5", "K1", "K2"};
    const std::vector<std::string> targets = {
        "R1", "R2", "R3", "B1", "I1", "N1", "N2", "V[2]", "V[R2 - R2 / 4 * 4 + 1]"};
    const std::vector<std::string> steppable = {"R1", "R2", "B1", "I1", "N1"};
    const std::vector<std::string> pieces = {"'ab'", "' c '", "A1", "''", "AT[2]"};
    const std::vector<std::string> comparisons = {"<", ">", "=", "<>", ">=", "<="};
    const auto number = [&] {
        std::string e = pick(numbers);
        for (int n = static_cast<int>(random() % 3); n > 0; --n)
            e += " " + pick({"+", "-", "*", "/"}) + " " + pick(numbers);
        return e;
    };
    const auto condition = [&] { return number() + " " + pick(comparisons) + " " + number(); };
    std::vector<std::string> body;
    std::function<void(int)> block = [&](int depth) {
        for (int n = 1 + static_cast<int>(random() % 4); n > 0; --n) {
            switch (random() % (depth < 3 ? 8 : 5)) {
            case 0:
                body.push_back(pick(targets) + " = " + number());
                break;
            case 1:
                body.push_back(pick({"INC ", "DEC "}) + pick(steppable));
                break;
            case 2:
                body.push_back(pick({"T1", "T2"}) + " = " + pick({"T1", "T2"}) + " - " +
                               pick(pieces) + (random() % 2 ? " - " + pick(pieces) : ""));
                break;
            case 3:
                body.push_back(pick(targets) + " = " + pick({"R1", "N1", "R2"}) + " + " +
                               pick({"SHAPE", "HALF"}) + "(" + pick({"R3", "K1", "B1"}) + ")");
                break;
            case 4:
                body.push_back("IF " + condition() + " THEN " + pick(targets) + " = " + number());
                break;
            case 5: {
                const std::string counter = "K" + std::to_string(depth + 1);
                const int from = static_cast<int>(random() % 5) - 2;
                const int step = random() % 4 == 0 ? -1 : 1 + static_cast<int>(random() % 2);
                const int to = from + step * static_cast<int>(random() % 5);
                body.push_back("FOR(" + counter + ";" + std::to_string(from) + ";" +
                               std::to_string(to) + ";" + std::to_string(step) + ")");
                block(depth + 1);
                body.emplace_back("NEXT");
                break;
            }
            case 6:
                body.push_back("SELECT " + pick({"R1", "R2 - R2 / 3 * 3", "K1", "N1"}));
                for (int c = 0; c < 3; ++c) {
                    body.push_back("CASE " + std::to_string(static_cast<int>(random() % 5)) +
                                   " DO");
                    block(depth + 1);
                }
                if (random() % 2) {
                    body.emplace_back("OTHERWISE");
                    block(depth + 1);
                }
                body.emplace_back("ENDC");
                break;
            default:
                body.push_back("IF " + condition() + " DO");
                block(depth + 1);
                if (random() % 2) {
                    body.push_back("ELSE_IF " + condition() + " DO");
                    block(depth + 1);
                }
                if (random() % 2) {
                    body.emplace_back("ELSE");
                    block(depth + 1);
                }
                body.emplace_back("ENDIF");
                break;
            }
        }
    };
    for (int program = 0; program < 12; ++program) {
        SCOPED_TRACE(program);
        body.clear();
        for (int n = 0; n < 6; ++n) block(0);
        std::vector<std::string> lines = {
            "DEFINE R1,R2,R3,K1,K2,K3,K4,P TYPE R",
            "DEFINE B1 TYPE B",
            "DEFINE I1 TYPE I",
            "DEFINE N1,N2 TYPE N SIZE 12 DEC 2",
            "DEFINE V TYPE R ARRAY 4",
            "DEFINE A1 TYPE A SIZE 4",
            "DEFINE AT TYPE A SIZE 3 ARRAY 2",
            "DEFINE T1 TYPE A SIZE 40",
            "DEFINE T2 TYPE A SIZE 600",
            "R1 = 2",
            "R2 = -7",
            "B1 = 250",
            "I1 = 32766",
            "N1 = 1.25",
            "A1 = 'xy'",
            "AT[2] = 'q'",
            "FOR(K4;1;3;1)",
        };
        lines.insert(lines.end(), body.begin(), body.end());
        for (const char* line :
             {"NEXT", "QUIT", "FUNC SHAPE: P", "IF P > 3 DO", "P = P * 3", "ELSE", "P = P - R1",
              "ENDIF", "RET P + 1", "FUNC HALF: P", "N2 = N2 + P / 4.0", "RET N2 * 0.5"})
            lines.emplace_back(line);
        ExpectSameBothWays(lines);
    }
}

TEST_F(FastPathTest, LoopsBranchesAndFallbacksAgreeWithTheGeneralWay)
{
    std::vector<std::string> lines = Declarations();
    for (const char* line :
         {"R1 = 0", "WHILE R1 < 40", "   R1 = R1 + 1",
          "   IF R1 / 2 * 2 = R1 THEN N1 = N1 + R1 * 0.5", "   IF L1", "      N2 = N2 - 1",
          "   ELSE", "      N2 = N2 + 1", "   ENDIF", "   L1 = R1 / 3 * 3 <> R1",
          "   V[R1 - R1 / 5 * 5 + 1] = V[R1 - R1 / 5 * 5 + 1] + R1",
          "   W[R1 - R1 / 4 * 4 + 1] = W[R1 - R1 / 4 * 4 + 1] - 0.001 * R1",
          "   N3 = N3 + 100",                         // soon too wide for its four places
          "   IF A1 + 'C' = 'ABC' THEN I1 = I1 + 1",  // conditions on texts
          "   IF 'Q' $ A1 + A2 THEN I1 = I1 + 2", "   IF A1 < A2 THEN I1 = I1 + 4",
          "   A3 = A2 + A1", "ENDW",
          // Logicals from whole numbers read their first byte; reals copied keep their shape.
          "R3 = 512", "L2 = R3", "L1 = R3 + 1", "N1 = L2", "R2 = L1", "N3 = N2",
          "N2 = -N1 * N2 - N1 / 3",
          // Texts: trailing blanks dropped before a join and in comparisons.
          "A3 = A1 - 'x'", "L1 = A1 = 'AB'", "A2 = AT[2] + A1",
          // An element beyond the array: the general way reports it, in both runs.
          "R2 = 9", "V[R2] = 1", "QUIT"})
        lines.emplace_back(line);
    ExpectSameBothWays(lines);
}

// A whole sum read in place and a whole number copied into an element, at their edges: a
// sum that wraps, element 0, a number past the array or below it (reported), a constant, and
// fields that change type or move between two runs of the same statements.
TEST_F(FastPathTest, WholeSumsAndCopiesIntoElementsAgreeWithTheGeneralWay)
{
    for (const char* last : {"D = 11", "D = -1", "D = 0"})
        ExpectSameBothWays({"DEFINE D,P,K,I TYPE R",
                            "DEFINE U1 TYPE U",
                            "DEFINE N TYPE R ARRAY 10",
                            "DEFINE M TYPE U ARRAY 3",
                            "K = 2147483640",
                            "P = 7",
                            "U1 = 5",
                            "WHILE I < 4",
                            "   I = I + 1",
                            "   K = K + 3",
                            "   D = D + 2",
                            "   N[D] = P",
                            "   N[I] = 12345",
                            "   P = P - K",
                            "   M[I] = U1",
                            "   U1 = U1 - I",
                            "   IF I = 2",
                            "      ALLOC P TYPE N LEN 10 DEC 2",
                            "      P = 2.5",
                            "      ALLOC D TYPE R",
                            "      D = 1",
                            "   ENDIF",
                            "   IF I = 3",
                            "      ALLOC P TYPE R",
                            "      P = 9",
                            "   ENDIF",
                            "ENDW",
                            last,
                            "N[D] = P",
                            "QUIT"});
}

// A field that changes its type between two runs of the same code is read by its new type.
TEST_F(FastPathTest, FieldsReadByTheirTypeAfterTheyChange)
{
    // Fields stored into and tested move and change type too: R1 becomes a real, R5 moves to
    // a block of its own.
    ExpectSameBothWays({"DEFINE R1,R5,R9 TYPE R",
                        "DEFINE N5 TYPE N SIZE 12 DEC 2",
                        "R1 = 3",
                        "WHILE R9 < 5",
                        "R9 = R9 + 1",
                        "R5 = R5 + R1 * 2",
                        "N5 = N5 + R1 / 2",
                        "R1 = R1 + R9 / 4",
                        "IF R1 < 3",
                        "N5 = N5 + 100",
                        "ENDIF",
                        "IF R9 = 2",
                        "ALLOC R1 TYPE N LEN 10 DEC 2",
                        "R1 = 1.25",
                        "ENDIF",
                        "IF R9 = 3",
                        "ALLOC R5 TYPE R",
                        "ENDIF",
                        "ENDW",
                        "QUIT"});
    // An array the kernels read, a text a text kernel joins and one it is stored into, and a
    // parameter FUNC binds.
    ExpectSameBothWays({"DEFINE R9,P TYPE R",
                        "DEFINE V TYPE R ARRAY 4",
                        "DEFINE A1 TYPE A SIZE 3",
                        "DEFINE T TYPE A SIZE 9",
                        "DEFINE S TYPE N SIZE 14 DEC 2",
                        "V[2] = 7",
                        "A1 = 'AB'",
                        "WHILE R9 < 5",
                        "R9 = R9 + 1",
                        "S = S + V[2] * 2 + TWICE(R9)",
                        "T = A1 + 'xy'",
                        "T = T + A1",
                        "IF A1 = 'AB'",
                        "S = S + 1000",
                        "ENDIF",
                        "IF R9 = 2",
                        "ALLOC V TYPE N LEN 10 DEC 2 OCCURS 6",
                        "V[2] = 1.5",
                        "ALLOC P TYPE N LEN 8 DEC 1",
                        "ALLOC A1 TYPE A LEN 6",
                        "A1 = ' CD '",
                        "ENDIF",
                        "IF R9 = 3",
                        "ALLOC V TYPE B OCCURS 2",
                        "V[2] = 3",
                        "ALLOC P TYPE B",
                        "ALLOC A1 TYPE I",
                        "A1 = 5",
                        "ALLOC T TYPE A LEN 4",
                        "ENDIF",
                        "ENDW",
                        "QUIT",
                        "FUNC TWICE: P",
                        "RET P * 2"});
    // A field a call's value is stored into.
    ExpectSameBothWays({"DEFINE R9,P TYPE R", "DEFINE S TYPE N SIZE 14 DEC 2", "WHILE R9 < 9",
                        "R9 = R9 + 1", "S = S + TWICE(R9)", "IF R9 = 5", "ALLOC S TYPE R", "ENDIF",
                        "ENDW", "QUIT", "FUNC TWICE: P", "RET P * 2.5"});
}

// Every common statement family, each with the cases where it must stand aside: FOR/NEXT
// (steps up and down, a body that changes its counter or limit, early exits), SELECT/CASE,
// GOSUB/RET, INC/DEC on every whole type, FUNC with statements before its RET and recursion,
// arrays as targets and sources (and beyond their end), text joins and comparisons longer
// than any arena, the text commands.
TEST_F(FastPathTest, StatementFamiliesAgreeWithTheGeneralWay)
{
    ExpectSameBothWays({
        "DEFINE I,J,K,S,T TYPE R",
        "DEFINE N1 TYPE N SIZE 12 DEC 2",
        "FOR(I;1;30;1)",
        "   FOR(J;I;1;-2)",
        "      K = I + J",
        "      IF K - K / 3 * 3 = 0 DO",
        "         S = S + 1",
        "      ELSE_IF K - K / 3 * 3 = 1 DO",
        "         S = S + 2",
        "         N1 = N1 + K * 0.25",
        "      ELSE",
        "         S = S + 3",
        "      ENDIF",
        "   NEXT",
        "   FLOOP_IF I > 25",
        "   T = T + J",
        "   FEXIT_IF S > 2000",
        "NEXT",
        "FOR(I;1;10;1)",
        "   I = I + 1",
        "NEXT",
        "FOR(K;5;1;1)",
        "   S = S + 1000",
        "NEXT",
        "FOR(J;1;K * 2;K)",
        "   T = T + J",
        "NEXT",
        // Counters of other types, a real selector, a text one.
        "DEFINE B1 TYPE B",
        "DEFINE A1 TYPE A SIZE 3",
        "A1 = '2'",
        "FOR(B1;200;250;3)",
        "   T = T + B1",
        "NEXT",
        "FOR(N1;1;9;2)",
        "   T = T + N1 * 4",
        "   SELECT N1 + 0.5",
        "   CASE 2 DO",
        "      T = T + 1000",
        "   ENDC",
        "   SELECT A1",
        "   CASE 2 DO",
        "      T = T + 5000",
        "   ENDC",
        "NEXT",
        "FOR(I;1;100;1)",
        "   SELECT I - I / 7 * 7",
        "   CASE 0 DO",
        "      S = S + 1",
        "   CASE 3 DO",
        "      S = S - 2",
        "      SELECT S - S / 2 * 2",
        "      CASE 1 DO",
        "         T = T + 1",
        "      ENDC",
        "   CASE 5",
        "      S = S + 5",
        "   OTHERWISE",
        "      S = S + 6",
        "   ENDC",
        "NEXT",
        "QUIT",
    });
    ExpectSameBothWays({
        "DEFINE I,S,P,Q,R,D TYPE R",
        "DEFINE B1 TYPE B",
        "DEFINE I1 TYPE I",
        "DEFINE N1 TYPE N SIZE 8 DEC 1",
        "DEFINE V TYPE R ARRAY 20",
        "B1 = 250",
        "I1 = 32760",
        "WHILE I < 40",
        "   INC I",
        "   INC B1",
        "   INC I1",
        "   DEC D",
        "   INC N1",
        "   GOSUB BUMP",
        "   S = S + SHAPE(I) + DOWN(I - I / 8 * 8)",
        "   V[I - I / 20 * 20 + 1] = V[I - I / 20 * 20 + 1] + SHAPE(I)",
        "ENDW",
        "V[21] = 1",
        "QUIT",
        "BUMP:",
        "S = S + I / 3",
        "IF S > 100 THEN RET",
        "S = S + 1",
        "RET",
        "FUNC SHAPE: P",
        "Q = P * 3",
        "Q = Q - P / 2",
        "IF Q > 50 THEN Q = Q - 50",
        "V[P - P / 20 * 20 + 1] = Q",
        "RET Q + V[1]",
        "FUNC DOWN: P",
        "IF P = 0 THEN RET 0",
        "R = DOWN(P - 1)",
        "RET R + P",
    });
    // Elements of every number type as targets, numbered by a field, a code and 0, given
    // fields that convert, kernels and rounded reals; then one past the end.
    ExpectSameBothWays({
        "DEFINE I,K TYPE R",
        "DEFINE N1 TYPE N SIZE 8 DEC 1",
        "DEFINE VB TYPE B ARRAY 5",
        "DEFINE VI TYPE I ARRAY 5",
        "DEFINE VL TYPE L ARRAY 3",
        "DEFINE VR TYPE R ARRAY 5",
        "DEFINE VN TYPE N SIZE 8 DEC 1 ARRAY 5",
        "N1 = 2.26",
        "FOR(I;0;5;1)",
        "   K = I * 70 - 3",
        "   VB[I] = K",
        "   VI[5 - I] = N1",
        "   VL[I - I / 3 * 3 + 1] = K",
        "   VR[I] = VR[I] + K",
        "   VR[I * 3 - I * 3 / 5 * 5] = VR[I] * 2 - 1",
        "   VN[I] = N1 * I / 3",
        "   VN[I * 3 - I * 3 / 5 * 5] = N1",
        "NEXT",
        "VR[6] = 1",
        "QUIT",
    });
    ExpectSameBothWays({
        "DEFINE I,K,C TYPE R",
        "DEFINE T,U TYPE A SIZE 1000",
        "DEFINE W TYPE A SIZE 8 ARRAY 4",
        "DEFINE L TYPE A SIZE 12",
        "DEFINE M TYPE A SIZE 30",
        "W[1] = 'ab'",
        "W[2] = ' cd '",
        "W[3] = ''",
        "W[4] = 'efghijkl'",
        "U = 'abcd'",
        "FOR(K;1;9;1)",
        "   U = U - U",
        "NEXT",
        "FOR(I;1;3;1)",
        "   T = ''",
        "   FOR(K;1;300;1)",
        "      T = T - W[K - K / 4 * 4 + 1]",
        "      M = W[K - K / 4 * 4 + 1] + W[2] - ' '",
        "   NEXT",
        "   IF T = U THEN C = C + 1",
        "   IF T > U THEN C = C + 10",
        "   IF 'klab' $ T THEN C = C + 100",
        "   L = 'abc def'",
        "   UP L",
        "   JUST L RIGHT",
        "   TRIM L LEAD",
        "   MID L START 5 FROM 'xyz' NOSHIFT",
        "   DELC L START 1 NCHR I",
        "   IF L = 'C xyz' THEN C = C + 1000",
        "NEXT",
        "QUIT",
    });
}

// The text statements on every width of field, each of their operands of every kind: starts
// and counts outside the text, of none, negative, from fields, codes and texts read by their
// digits, sources that are the field itself, a number or empty, texts with quotes, NULs and
// control characters in them.
TEST_F(FastPathTest, TextStatementsAgreeWithTheGeneralWay)
{
    std::mt19937 random(20261225);
    const auto pick = [&](const std::vector<std::string>& from) {
        return from[random() % from.size()];
    };
    const std::vector<std::string> fields = {"T1", "T2", "T3", "AT"};
    const std::vector<std::string> numbers = {"0",  "1",  "2",      "3",      "5",  "7", "12",
                                              "13", "(-1)", "(-3)", "R1",     "R2", "D", "R1 + 2",
                                              "D2", "N1", "R1 * R2"};
    const std::vector<std::string> sources = {"'xyz'", "'Q'", "T2", "T1", "T3", "R1", "AT", "' '"};
    const std::vector<std::string> texts = {"'abc def'", "'  a b  '", "'it''s \"q\" ok'",
                                            "''",        "'x'",       "T1 + T2"};
    for (int program = 0; program < 40; ++program) {
        SCOPED_TRACE(program);
        std::vector<std::string> lines = {"DEFINE R1,R2,K TYPE R",
                                          "DEFINE N1 TYPE N SIZE 8 DEC 2",
                                          "DEFINE D,D2 TYPE A SIZE 3",
                                          "DEFINE T1 TYPE A SIZE 12",
                                          "DEFINE T2 TYPE A SIZE 5",
                                          "DEFINE T3 TYPE A SIZE 1",
                                          "DEFINE AT TYPE A SIZE 4 ARRAY 2",
                                          "R1 = 4",
                                          "R2 = -2",
                                          "N1 = 2.6",
                                          "D = '3'",
                                          "D2 = 'x9'",
                                          "T1 = ' Mixed \"Case\" '",
                                          "T2 = 'ab'",
                                          "AT[1] = 'wxyz'",
                                          "FOR(K;1;3;1)"};
        for (int n = 0; n < 12; ++n) {
            const std::string field = pick(fields);
            switch (random() % 7) {
            case 0:
                lines.push_back("UP " + field + (random() % 2 ? " TQ" : ""));
                break;
            case 1:
                lines.push_back("JUST " + field + " " + pick({"CENTER", "LEFT", "RIGHT"}));
                break;
            case 2:
                lines.push_back("TRIM " + field + " " + pick({"LEAD", "TRAIL"}));
                break;
            case 3:
                lines.push_back("DELC " + field + " START " + pick(numbers) + " NCHR " +
                                pick(numbers));
                break;
            case 4:
                lines.push_back("MID " + field + " START " + pick(numbers) +
                                (random() % 2 ? " LEN " + pick(numbers) : "") + " FROM " +
                                pick(sources) + (random() % 2 ? " NOSHIFT" : ""));
                break;
            case 5:
                lines.push_back(field + " = " + pick(texts));
                break;
            default:
                lines.push_back("IF " + field + " = 'ABC' THEN R1 = R1 + 1");
                break;
            }
        }
        lines.emplace_back("NEXT");
        lines.emplace_back("QUIT");
        ExpectSameBothWays(lines);
    }
}

// Text elements are read where they lie, numbered by numbers the same code computes, in
// joins, stores and comparisons; an element outside its array is the general way's to report.
TEST_F(FastPathTest, TextElementsAgreeWithTheGeneralWay)
{
    ExpectSameBothWays({
        "DEFINE I,C TYPE R",
        "DEFINE W TYPE A SIZE 6 ARRAY 4",
        "DEFINE L TYPE A SIZE 60",
        "DEFINE M TYPE A SIZE 4",
        "W[1] = 'ab'",
        "W[2] = ' cd'",
        "W[3] = ''",
        "W[4] = 'efghij'",
        "FOR(I;1;4;1)",
        "   L = L - W[I] - ','",
        "   L = L - ';' - W[5 - I] + W[I / 2]",
        "   M = W[I]",
        "   IF W[I] = 'ab' THEN C = C + 1",
        "   IF 'cd' $ W[I - 1] + W[I] THEN C = C + 10",
        "NEXT",
        "L = L - W[I]",
        "QUIT",
    });
}

// GOSUB pushes the frame RET pops, also inside a function run nested; a RET that meets no
// frame at all is the general way's to report.
TEST_F(FastPathTest, SubroutineReturnsAgreeWithTheGeneralWay)
{
    ExpectSameBothWays({"DEFINE I,S,D,P TYPE R", "WHILE I < 30", "   I = I + 1", "   GOSUB ONE",
                        "   S = S + TWICE(I)", "ENDW", "RET", "S = 99", "QUIT",
                        "ONE:", "IF I > 20 THEN GOSUB TWO", "S = S + 1", "RET", "TWO:", "D = D + I",
                        "RET", "FUNC TWICE: P", "GOSUB TWO", "RET P * 2"});
}

// Every way a function can end, called in a loop from inside an expression: RET with a
// value, a plain RET (which leaves the call's temporary as it stood), falling off the end
// into the next label, and RET inside IF with the value or without it.
TEST_F(FastPathTest, EveryFunctionEndingAgreesWithTheGeneralWay)
{
    const std::vector<std::vector<std::string>> endings = {
        {"FUNC F: P", "RET P * 2"},
        {"FUNC F: P", "D = D + P", "RET"},
        {"FUNC F: P", "RET"},
        {"FUNC F: P", "D = D + P", "G:", "D = D + 1", "RET D"},
        {"FUNC F: P", "IF P > 4 DO", "   RET P", "ENDIF", "RET P + 100"},
        {"FUNC F: P", "IF P > 4 DO", "   RET", "ENDIF", "RET P + 100"},
        {"FUNC F: P", "IF P > 4 THEN RET", "D = D + P", "RET"},
        // A RET right after FUNC or after an IF that guards it, of a field, a literal, a
        // real, and a text, which no number's code takes.
        {"FUNC F: P", "RET P"},
        {"FUNC F: P", "RET 7"},
        {"FUNC F: P", "RET P / 4.0"},
        {"FUNC F: P", "IF P > 4 THEN RET P", "RET P + 100"},
        {"FUNC F: P", "IF P < 9 THEN RET P * 3", "D = D + P", "RET D"},
        {"FUNC F: P", "IF P > 10 THEN RET 'x'", "RET P"},
        // Guards of every comparison, tested where the numbers lie.
        {"FUNC F: P", "IF P <> 4 THEN RET P", "RET P + 100"},
        {"FUNC F: P", "IF P >= 6 THEN RET P", "RET P + 100"},
        {"FUNC F: P", "IF P <= 6 THEN RET P", "RET P + 100"},
        {"FUNC F: P", "IF P = 5 THEN RET P", "RET P + 100"},
    };
    for (const auto& ending : endings) {
        SCOPED_TRACE(ending[1]);
        std::vector<std::string> lines = {"DEFINE I,S,D,P,Q TYPE R",
                                          "WHILE I < 12",
                                          "   I = I + 1",
                                          "   S = S + F(I)",
                                          "   Q = F(I)",
                                          "ENDW",
                                          "QUIT"};
        lines.insert(lines.end(), ending.begin(), ending.end());
        ExpectSameBothWays(lines);
    }
    // The value a plain RET gives: none, which adds nothing, stores 0 and joins as nothing,
    // whatever the statements before it left in their temporaries.
    for (const bool fast : {false, true}) {
        SCOPED_TRACE(fast);
        RunWith(fast, {"DEFINE I,S,P,Q TYPE R", "DEFINE A1 TYPE A SIZE 6", "WHILE I < 5",
                       "   I = I + 1", "   S = S + F(I)", "   Q = I * 7", "   Q = F(I)",
                       "   A1 = 'ab' + F(I)", "ENDW", "QUIT", "FUNC F: P", "P = P * 3", "RET"});
        EXPECT_TRUE(Boxes().empty()) << testing::PrintToString(Boxes());
        const auto whole = [this](std::string_view name) {
            return ProgramMemory().read<int32_t>(
                program().Fields()[static_cast<std::size_t>(IndexOf(name))].data);
        };
        EXPECT_EQ(whole("I"), 5);
        EXPECT_EQ(whole("S"), 0);
        EXPECT_EQ(whole("Q"), 0);
        std::array<uint8_t, 2> text{};
        ProgramMemory().readBytes(program().Fields()[static_cast<std::size_t>(IndexOf("A1"))].data,
                                  text);
        EXPECT_EQ(std::string(text.begin(), text.end()), "ab");
    }
}

// A text joined onto the end of its own field grows in place, past any arena and up to the
// field's width; it must stand aside for a join wider than the field, a piece that is the
// field itself, a NUL in the field's text, and cut the text at a NUL in a piece.
TEST_F(FastPathTest, TextsJoinedOntoTheirOwnFieldAgreeWithTheGeneralWay)
{
    ExpectSameBothWays({
        "DEFINE I,K TYPE R",
        "DEFINE T TYPE A SIZE 700",
        "DEFINE S TYPE A SIZE 20",
        "DEFINE A1 TYPE A SIZE 3",
        "DEFINE N TYPE A SIZE 6",
        "DEFINE SA TYPE A SIZE 20 ARRAY 9",
        "A1 = 'ab'",
        "N = 'xy'",
        "FILL N CHR 0 TRAIL",
        "FOR(I;1;3;1)",
        "   T = ''",
        "   S = ''",
        "   FOR(K;1;200;1)",
        "      T = T - 'abcd'",
        "      S = S - A1 - ' ' + A1",
        "      S = S - ' q ' - A1",
        "   NEXT",
        "   SA[I] = S",
        "   T = T - T",
        "   T = T + 'x'",
        "   S = 'ab  '",
        "   S = S - N",
        "   S = S - 'z'",
        "   SA[I + 3] = S",
        "   S = '  b'",
        "   FILL S CHR 0 LEAD",
        "   S = S - 'tail'",
        "   SA[I + 6] = S",
        "   T = 'a'",
        "   T = T - S",
        "NEXT",
        "QUIT",
    });
}

// Joins into one long field, between which the same run writes that field every other way:
// a store of a text, a join that does not start from it, a second join statement, a blank or
// a NUL joined on, and general statements (which end the run) filling it with NULs.
const std::vector<std::string> kJoinsBetweenOtherWrites = {
    "DEFINE I,K TYPE R",
    "DEFINE T,U TYPE A SIZE 300",
    "DEFINE O TYPE A SIZE 10",
    "DEFINE N TYPE A SIZE 6",
    "DEFINE NB TYPE B",
    "DEFINE NI TYPE I",
    "DEFINE V TYPE B ARRAY 8",
    "DEFINE SA TYPE A SIZE 300 ARRAY 3",
    "N = 'xy'",
    "FILL N CHR 0 TRAIL",
    "FOR(I;1;3;1)",
    "   T = ''",
    "   FOR(K;1;70;1)",
    "      T = T - 'ab'",
    "      T = T - ' '",
    "      IF K = 5 THEN T = T - '  c  '",
    "      IF K = 8 THEN NB = 0",
    "      IF K = 12 THEN T = 'q'",
    "      IF K = 16 THEN NI = 8224",
    "      IF K = 20 THEN T = U - T",
    "      IF K = 24 THEN T = T - N",
    "      IF K = 28 THEN V[3] = 0",
    "      IF K = 32 THEN U = T",
    "      IF K = 36 THEN O = 'zz'",
    "      IF K = 40 THEN T = T + 'z'",
    "      IF K = 44 + I THEN FILL T CHR 0 TRAIL",
    "      IF K = 50 THEN V[I] = 32",
    "   NEXT",
    "   SA[I] = T",
    "NEXT",
    "QUIT",
};

// A join onto the end of a long field knows where its text ends from the join before, within
// one run: it must forget that across every other write of the field, and for a field that
// other fields' bytes reach (as numbers, elements, a text or the same bytes) never keep it.
TEST_F(FastPathTest, TextEndsKeptBetweenJoinsAgreeWithTheGeneralWay)
{
    ExpectSameBothWays(kJoinsBetweenOtherWrites);
    // The number fields, the array and the short text lie over the text, each where the joins
    // pass; TW joins into the same bytes.
    std::vector<std::string> overlaid = kJoinsBetweenOtherWrites;
    overlaid[1] = "DEFINE T,U,TW TYPE A SIZE 300";
    overlaid.insert(overlaid.end() - 3, "   TW = TW - 'Q'");
    ExpectSameBothWays(overlaid, [this] {
        TPrgData& p = program();
        const VAddr text = p.Fields()[static_cast<std::size_t>(IndexOf("T"))].data;
        for (const auto& [name, offset] : std::vector<std::pair<std::string, uint32_t>>{
                 {"NB", 20}, {"NI", 40}, {"V", 60}, {"O", 130}, {"TW", 0}}) {
            TFieldEntry e = p.Fields()[static_cast<std::size_t>(IndexOf(name))];
            e.data = text + offset;
            ASSERT_TRUE(p.PutFieldEntryAt(IndexOf(name), e));
        }
    });
}

// The same joins with their runs cut short by the loop platform, every few polls: each run
// starts knowing nothing of where the text ends.
TEST_F(FastPathTest, TextEndsAreForgottenAcrossRunsCutByThePolls)
{
    // A screen's platform whose polls find work to do every few of them.
    class ChoppyPlatform final : public ScreenPlatform {
    public:
        explicit ChoppyPlatform(int every) : every_(every) { }
        bool QuietPoll() override { return ++polls_ % every_ != 0; }
        int QuietPollBudget() override { return polls_ % 2 == 0 ? 1 : 0; }
        void SpendQuietPolls(int used) override { polls_ += used; }

    private:
        int every_;
        int polls_ = 0;
    };
    for (const int every : {2, 3, 5, 11}) {
        SCOPED_TRACE(every);
        Outcome outcome[2];
        for (const bool fast : {false, true}) {
            ChoppyPlatform platform(every);
            ServicesScope services;
            services->loopPlatform = &platform;
            outcome[fast] = RunWith(fast, kJoinsBetweenOtherWrites);
        }
        EXPECT_EQ(outcome[1].boxes, outcome[0].boxes);
        EXPECT_EQ(outcome[1].fields, outcome[0].fields);
    }
}

// A join that keeps the field's trailing blanks, then one that trims them: the text ends
// before where the first join left it, with only empty pieces joined on.
TEST_F(FastPathTest, TrimAfterAJoinKeepingBlanksAgreesWithTheGeneralWay)
{
    ExpectSameBothWays({
        "DEFINE K TYPE R",
        "DEFINE T TYPE A SIZE 300",
        "T = 'abc'",
        "FOR(K;1;3;1)",
        "   T = T + '' - ''",
        "   T = T - 'd'",
        "NEXT",
        "QUIT",
    });
}

// The polls between fast statements count towards the look at the clock as the general
// way's do, across the runs of them.
TEST_F(FastPathTest, PollsCountTowardsTheClockAsTheGeneralWayDoes)
{
    // A loop, and calls whose bodies run as frames or end at once, each statement of them
    // counted.
    for (const std::vector<std::string>& lines :
         {std::vector<std::string>{"DEFINE I TYPE R", "WHILE I < 1000", "I = I + 1", "ENDW",
                                   "QUIT"},
          std::vector<std::string>{"DEFINE I,S,P TYPE R", "WHILE I < 1000", "I = I + 1",
                                   "S = S + F(I)", "S = S - TWICE(I)", "ENDW", "QUIT",
                                   "FUNC F: P", "IF P > 500 THEN P = P - 500", "P = P * 2",
                                   "RET P + 1", "FUNC TWICE: P", "RET P * 2"},
          // Calls more than a budget deep.
          std::vector<std::string>{"DEFINE I,S,P TYPE R", "WHILE I < 300", "I = I + 1",
                                   "S = S + DOWN(I - I / 20 * 20)", "ENDW", "QUIT", "FUNC DOWN: P",
                                   "IF P = 0 THEN RET 0", "RET DOWN(P - 1) + 1"},
          // SELECT going past its CASEs, the matching one, none and the first.
          std::vector<std::string>{"DEFINE I,K,S TYPE R", "WHILE I < 1000", "I = I + 1",
                                   "K = I - I / 4 * 4", "SELECT K", "CASE 3 DO", "S = S + 1",
                                   "CASE 2 DO", "S = S + 2", "CASE 1 DO", "S = S - 1", "ENDC",
                                   "ENDW", "QUIT"}}) {
        int left[2] = {};
        for (const bool fast : {false, true}) {
            DefaultLoopPlatform().SetPollsBeforeClockLook(5);
            RunWith(fast, lines);
            left[fast] = DefaultLoopPlatform().PollsBeforeClockLook();
        }
        EXPECT_EQ(left[1], left[0]);
    }
}

// The poll between statements runs whenever it has something to do, inside a run of fast
// statements too: a message posted while one statement runs is handled right after it. A
// label waiting for the idle loop is left where it is.
TEST_F(FastPathTest, AMessagePostedByAStatementIsHandledRightAfterIt)
{
    struct PostingHooks : RecordingHooks {
        void RefreshScreenField(TPrgData& p, char kind, uint32_t ref, int32_t element) override
        {
            RecordingHooks::RefreshScreenField(p, kind, ref, element);
            if (fields.size() == 3) PostedMessages().post(7, 0xB001);
        }
    };
    std::vector<int32_t> handledAt[2];
    for (const bool fast : {false, true}) {
        PostingHooks hooks;
        Services().assignmentHooks = &hooks;
        PostedMessages().setHandler(7, [&](const PostedMessage&) {
            handledAt[fast].push_back(program().run.programCounter);
        });
        PostedMessages().post(7, UM_RUNLABEL);
        RunWith(fast,
                {"DEFINE R1 TYPE R", "R1 = 1", "R1 = 2", "R1 = 3", "R1 = 4", "R1 = 5", "QUIT"});
        EXPECT_EQ(PostedMessages().take()->message, UM_RUNLABEL);
        EXPECT_TRUE(PostedMessages().empty());
        PostedMessages().removeHandler(7);
        Services().assignmentHooks = &DefaultAssignmentHooks();
    }
    ASSERT_EQ(handledAt[0].size(), 1u);
    EXPECT_EQ(handledAt[1], handledAt[0]);
}

// Screen hooks that may do more than mark run after every store the statements around them
// make quickened, their own store left to the general way. They find the counter,
// the current statement, its operands and its line as the general way shows them (RET's line
// after a call), the temporaries they take are given back after their statement (the
// fast way takes none of its own), and
// what they do takes effect right after it: a stop ends the run there, a jump goes where the
// hook sent the counter.
TEST_F(FastPathTest, HooksSeeAndDoWhatTheGeneralWayDoes)
{
    struct WatchingHooks : RecordingHooks {
        enum Act { kNothing, kStop, kJump } act = kNothing;
        std::size_t actAt = 0;
        int32_t jumpTo = 0;
        // The counter, the line, the statement and its target.
        std::vector<std::tuple<int32_t, int, uint32_t, uint32_t>> seen;
        int32_t mostTemporaries = 0;
        void RefreshScreenField(TPrgData& p, char kind, uint32_t ref, int32_t element) override
        {
            RecordingHooks::RefreshScreenField(p, kind, ref, element);
            TempAlloc(p, 64);
            seen.emplace_back(p.run.programCounter, p.SourceLine(),
                              p.run.currentInstruction.specOffset, GetOperand(p, 0).ref);
            mostTemporaries = std::max(mostTemporaries, p.tempUsed);
            if (fields.size() != actAt) return;
            if (act == kStop) p.run.stopFlag = true;
            if (act == kJump) p.run.programCounter = jumpTo;
        }
    };
    const std::vector<std::string> lines = {"DEFINE R1,R2,R3,P TYPE R",
                                            "R1 = 0",
                                            "WHILE R1 < 5",
                                            "   R1 = R1 + 1",
                                            "   R2 = TWICE(R1)",
                                            "   R3 = R2",
                                            "ENDW",
                                            "R3 = 100",
                                            "QUIT",
                                            "FUNC TWICE: P",
                                            "RET P * 2"};
    // Stopped right after a call, and sent on to QUIT past the last store.
    for (const auto& [act, actAt] : {std::pair{WatchingHooks::kNothing, std::size_t{0}},
                                     std::pair{WatchingHooks::kStop, std::size_t{6}},
                                     std::pair{WatchingHooks::kJump, std::size_t{15}}}) {
        SCOPED_TRACE(actAt);
        std::vector<std::tuple<int32_t, int, uint32_t, uint32_t>> seen[2];
        int32_t mostTemporaries[2] = {};
        Outcome outcome[2];
        for (const bool fast : {false, true}) {
            WatchingHooks hooks;
            hooks.act = act;
            hooks.actAt = actAt;
            hooks.jumpTo = start() + 8;  // QUIT
            Services().assignmentHooks = &hooks;
            outcome[fast] = RunWith(fast, lines);
            Services().assignmentHooks = &DefaultAssignmentHooks();
            seen[fast] = hooks.seen;
            mostTemporaries[fast] = hooks.mostTemporaries;
        }
        EXPECT_EQ(seen[1], seen[0]);
        EXPECT_LE(mostTemporaries[1], mostTemporaries[0]);
        EXPECT_EQ(outcome[1].fields, outcome[0].fields);
    }
}

// Hooks refresh only the fields they say they show, and may change their answer: both ways
// refresh the same fields after the same stores, and the fast way asks about a statement
// once per answer of the hooks, not on every run of it.
TEST_F(FastPathTest, HooksRefreshOnlyWhatTheySayTheyShow)
{
    // Hooks that show the fields listed, by marks; R1 joins them at a poll mid-loop.
    struct ShowingHooks : ScreenHooks {
        std::vector<uint32_t> shown;
        int asked = 0;
        bool NeedsRefresh(const TPrgData&, char, uint32_t ref) override
        {
            ++asked;
            return std::find(shown.begin(), shown.end(), ref) != shown.end();
        }
        void Show(uint32_t ref)
        {
            shown.push_back(ref);
            RefreshAnswersChanged();
        }
    };
    class ShowingPlatform final : public ScreenPlatform {
    public:
        ShowingPlatform(ShowingHooks& hooks, uint32_t r1) : hooks_(hooks), r1_(r1) { }
        // The polls after statements, counted alike whether one passes as quiet or runs: the
        // one that shows R1 runs.
        bool QuietPoll() override
        {
            if (polls_ + 1 == kChangeAt) return false;
            ++polls_;
            return true;
        }
        int QuietPollBudget() override { return 0; }
        void PollBetweenStatements(TPrgData& p) override
        {
            ScreenPlatform::PollBetweenStatements(p);
            if (++polls_ == kChangeAt) hooks_.Show(r1_);
        }

    private:
        const int kChangeAt = 300;
        ShowingHooks& hooks_;
        uint32_t r1_;
        int polls_ = 0;
    };
    const std::vector<std::string> lines = {"DEFINE R1,R2,R3 TYPE R",
                                            "WHILE R1 < 200",
                                            "   R1 = R1 + 1",
                                            "   R2 = R1 * 2",
                                            "   R3 = R3 + R2",
                                            "ENDW",
                                            "QUIT"};
    ScreenHooks::Shown painted[2];
    std::size_t refreshed = 0;
    int asked[2] = {};
    for (const bool fast : {false, true}) {
        ShowingHooks hooks;
        hooks.marks = true;
        std::optional<ShowingPlatform> platform;
        ServicesScope services;
        services->assignmentHooks = &hooks;
        RunWith(fast, lines, [&] {
            hooks.shown = {RefOf("R2")};
            platform.emplace(hooks, RefOf("R1"));
            services->loopPlatform = &*platform;
        });
        hooks.LoadMarks();
        painted[fast] = hooks.painted;
        asked[fast] = hooks.asked;
        if (!fast) refreshed = hooks.fields.size();
    }
    // What the screen shows at the end: R2, then R1 once it was shown, both as last stored.
    EXPECT_EQ(painted[1], painted[0]);
    ASSERT_EQ(painted[0].size(), 2u);
    // R2 every time, R1 from a round after the change on.
    EXPECT_GT(refreshed, 200u);
    EXPECT_LT(refreshed, 400u);
    // Three assignments, asked before and after the answer changed.
    EXPECT_LE(asked[1], 6);
    EXPECT_EQ(asked[0], 600);
}

// Stores into shown fields are followed by their redisplay, as the general way redisplays
// them, whatever form runs them, with a screen that only marks the fields and where one
// field's redisplay may do more: its stores are left to the general way.
TEST_F(FastPathTest, ShownFieldsAreRedisplayedAfterTheSameStoresBothWays)
{
    const std::vector<std::string> tail = {"TRIM T", "R1 = 7", "QUIT", "FUNC TWICE: P",
                                           "RET P * 2"};
    const auto with = [&](std::vector<std::string> lines) {
        lines.insert(lines.begin(), {"DEFINE I,R1,R2,P TYPE R", "DEFINE T TYPE A SIZE 4",
                                     "DEFINE Y TYPE R ARRAY 3"});
        lines.insert(lines.end(), tail.begin(), tail.end());
        return lines;
    };
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"stores", with({"WHILE I < 30", "R1 = R1 + 3", "R2 = R1 / 2", "I = I + 1", "ENDW"})},
        {"steps", with({"WHILE I < 30", "INC I", "INC R2", "INC R2", "DEC R2", "ENDW"})},
        {"steps and stores", with({"FOR(I;1;30;1)", "INC R2", "R1 = R1 + 1", "DEC R2", "NEXT"})},
        {"counter", with({"FOR(I;1;30;1)", "R2 = I", "R1 = R1 + I", "NEXT"})},
        {"parameter", with({"WHILE I < 30", "I = I + 1", "P = I", "R1 = TWICE(I + 1)", "ENDW"})},
        {"calls", with({"WHILE I < 30", "I = I + 1", "R1 = R1 + TWICE(I)", "R2 = R1 + 1",
                        "R1 = TWICE(R2) - R1", "R2 = TWICE(R2)", "ENDW"})},
        {"elements", with({"WHILE I < 30", "I = I + 1", "Y[0] = I", "Y[1] = I * 2", "ENDW"})},
        {"texts", with({"WHILE I < 30", "I = I + 1", "T = 'AB'", "T = T + 'C'", "ENDW"})},
    };
    for (const auto& [name, lines] : cases) {
        SCOPED_TRACE(name);
        ExpectSameBothWays(lines);
        ScreenHooks::Shown painted[2];
        for (const bool fast : {false, true}) {
            ScreenPlatform platform;
            ScreenHooks hooks;
            hooks.showsAll = hooks.marks = true;
            ServicesScope services;
            services->loopPlatform = &platform;
            services->assignmentHooks = &hooks;
            RunWith(fast, lines, [&] { hooks.immediate = RefOf("R2"); });
            hooks.LoadMarks();
            painted[fast] = hooks.painted;
        }
        EXPECT_EQ(painted[1], painted[0]);
    }
}

// FUNC binds each argument to its parameter in turn, whatever their types; a parameter that
// is an argument of the same call sees the value bound before it.
TEST_F(FastPathTest, FunctionArgumentsBindAsTheGeneralWay)
{
    ExpectSameBothWays({"DEFINE R1,R2,R3,R4,P1,P2 TYPE R", "DEFINE N1,N2,Q TYPE N SIZE 12 DEC 2",
                        "DEFINE B1 TYPE B", "DEFINE T1 TYPE A SIZE 4", "R1 = 7", "N1 = 2.345",
                        "R2 = ADDUP(R1, N1 * 2)", "N2 = ADDUP(300, -2.5)", "B1 = ADDUP(B1 + 1, 2)",
                        "P1 = 4", "P2 = 9", "R3 = ORDER(P1, P2)",
                        "R4 = ADDUP(T1, 1)",  // text goes the general way
                        "QUIT", "FUNC ADDUP: P1, Q", "RET P1 + Q", "FUNC ORDER: P2, P1",
                        "RET P1 * 10 + P2"});
}

// A call from an assignment's code runs as a frame of the loop, whatever its function returns
// and wherever its value goes; a call from any other code the general way evaluates takes the
// nested run. Each call site runs often enough for its kernels to be compiled.
TEST_F(FastPathTest, CallsRunAsFramesAsTheNestedRunDoes)
{
    std::vector<std::string> lines = Declarations();
    for (const char* line : {
             "DEFINE P,Q,K TYPE R",
             "DEFINE PN TYPE N SIZE 12 DEC 3",
             "WHILE K < 6",
             "K = K + 1",
             "R1 = R1 + TWICE(K)",
             "N1 = N1 * 2 - HALF(K) + N1",
             // The parameter the call binds, read by the same code.
             "R2 = P * 3 + BUMP(R2) + P",
             "I1 = TWICE(K) * 10000",  // wraps in a short
             "L1 = ISBIG(K)",
             "N3 = HALF(R3)",  // too wide for its places
             "V[K - K / 5 * 5 + 1] = V[K - K / 5 * 5 + 1] + PAIR(K, 2)",
             "W[2] = TWICE(K, 9) + NOPARAM(K)",
             // An argument computed by the code; the nested run: two calls, a text target, a
             // text value, a call in RET's value, a call in a condition.
             "B1 = TWICE(B1 + 100)",
             "R3 = PAIR(K, TWICE(K)) - 1",
             "A1 = TWICE(K)",
             "A2 = JOINED(K)",
             "N2 = DEEP(K) / 4",
             "IF TWICE(K) > 6",
             "R1 = R1 - 1",
             "ENDIF",
             "ENDW",
             "QUIT",
             "FUNC TWICE: P",
             "RET P * 2",
             "FUNC HALF: PN",
             "RET PN / 2",
             "FUNC BUMP: P",
             "RET P + 1",
             "FUNC ISBIG: P",
             "RET P > 3",
             "FUNC PAIR: P, Q",
             "RET P * 10 + Q",
             "FUNC NOPARAM",
             "RET R1 - R2",
             "FUNC JOINED: P",
             "RET A1 + 'z'",
             "FUNC DEEP: Q",
             "RET TWICE(Q) + 1",
         })
        lines.emplace_back(line);
    ExpectSameBothWays(lines);
    // A stack with no room left for the call's markers: the nested run reports it.
    ExpectSameBothWays({"DEFINE D,R1,P TYPE R", "R1 = TWICE(1)", "R1 = TWICE(2)", "R1 = TWICE(3)",
                        "GOSUB DEEP", "QUIT", "DEEP:", "D = D + 1", "IF D < 256", "GOSUB DEEP",
                        "ENDIF", "R1 = R1 + TWICE(D)", "RET", "FUNC TWICE: P", "RET P * 2"});
    // A call whose argument is a temporary the statement before left (A1's, the first the
    // compiler hands out): the general way reads it where it lies when the call runs, after
    // the records before the call, which may have overwritten it.
    const std::vector<std::string> temporaries = {"DEFINE K,R1,P TYPE R",
                                                  "DEFINE A1 TYPE A SIZE 6",
                                                  "WHILE K < 5",
                                                  "K = K + 1",
                                                  "A1 = K * 2",
                                                  "R1 = R1 + K * 3 + TWICE(K)",
                                                  "ENDW",
                                                  "QUIT",
                                                  "FUNC TWICE: P",
                                                  "RET P * 2"};
    for (const bool callFirst : {true, false}) {
        ExpectSameBothWays(temporaries, [this, callFirst] {
            PatchLastAssignment([&](std::vector<ExprRecord>& records) {
                auto call = std::find_if(records.begin(), records.end(), [](auto& r) {
                    return std::holds_alternative<UserCallRecord>(r);
                });
                std::vector<BinaryRecord*> b = Binaries(records);
                ASSERT_TRUE(call != records.end() && !b.empty());
                const auto left = static_cast<uint32_t>(b[0]->result);
                std::get<UserCallRecord>(*call).args = {Operand{'F', left}};
                if (callFirst) return;
                // The first binary writes a temporary of its own, before the call.
                const auto own = left + 8 * static_cast<uint32_t>(program().FieldEntrySize());
                b[0]->result = static_cast<int32_t>(own);
                for (BinaryRecord* r : b)
                    for (Operand* o : {&r->left, &r->right})
                        if (o->type == 'F' && o->ref == left && r != b[0]) o->ref = own;
                const auto first = std::find_if(records.begin(), records.end(), [](auto& r) {
                    return std::holds_alternative<BinaryRecord>(r);
                });
                std::rotate(call, call + 1, first + 1);
            });
        });
    }
    // A logical on the left of arithmetic has no value, which ends the run: the call is left
    // to the nested run, and the code to the general way, before anything is bound.
    ExpectSameBothWays({"DEFINE R1,P TYPE R", "DEFINE L1 TYPE L", "L1 = ISBIG(1)", "L1 = ISBIG(5)",
                        "R1 = ISBIG(7) + 1", "QUIT", "FUNC ISBIG: P", "RET P > 3"});
}

// A function's body runs on the frame whatever it holds: branches inside the body, a
// parameter the body changes, a field the caller changes, a real rounded to its field,
// arguments the caller's code computes, a longer body, a body that stores into an element,
// and a code with two calls.
TEST_F(FastPathTest, FunctionBodiesRunAsFramesAsTheNestedRunDoes)
{
    std::vector<std::string> lines = {
        "DEFINE I,S,P,Q,R,T TYPE R",
        "DEFINE N1,N2 TYPE N SIZE 10 DEC 2",
        "DEFINE V TYPE R ARRAY 3",
        "WHILE I < 100",
        "   I = I + 1",
        "   P = I - I / 7 * 7",
        "   S = S + SHAPE(P)",
        "   N2 = N2 + HALF(I)",
        "   R = R + LONGER(I)",
        "   T = T + INTO(I) + SHAPE(I - 2)",
        // Arguments the code computes, read by the body too.
        "   S = S + SHAPE(I - I / 7 * 7)",
        "   R = R + 1 - BUMPS(I * 2, R + 1) + S / 100",
        "   N2 = N2 * 0.5 + HALF(N2 + 0.25)",
        "ENDW",
        "QUIT",
        "FUNC SHAPE: Q",
        "IF Q > 3 DO",
        "   Q = Q * 3",
        "ELSE_IF Q = 2 DO",
        "   Q = Q - 10",
        "ELSE",
        "   Q = Q + P + S / 1000",
        "ENDIF",
        "IF Q > 10 THEN Q = Q - 10",
        "RET Q + 1",
        "FUNC HALF: Q",
        "N1 = N1 + Q / 3.0",
        "RET N1 * 0.5",
        "FUNC BUMPS: Q, P",
        "R = R + Q",
        "S = S - P",
        "RET Q + P",
        "FUNC INTO: Q",
        "V[2] = Q",
        "RET Q",
        "FUNC LONGER: Q",
    };
    for (int i = 0; i < 17; ++i) lines.emplace_back("Q = Q + 1");
    lines.emplace_back("RET Q");
    ExpectSameBothWays(lines);
}

// A function that calls itself from its RET's value runs as frames as deep as the nested runs
// would go. Where a caller cannot go on quickened (an element outside its array, a text, a
// full stack), it goes on by the general rules from where it stands.
TEST_F(FastPathTest, RecursiveCallsAgreeWithTheNestedRuns)
{
    const std::vector<std::string> functions = {
        "FUNC DOWN: P",
        "IF P = 0 THEN RET 0",
        "RET DOWN(P - 1) + 1",
        // A body that stores, a real, and a branch on the depth.
        "FUNC SUM: P",
        "D = D + P",
        "IF P < 1 THEN RET 0.5",
        "N1 = N1 + P / 4.0",
        "RET P + SUM(P - 1) * 1",
        // Two functions calling each other.
        "FUNC EVEN: P",
        "IF P = 0 THEN RET 1",
        "RET ODD(P - 1)",
        "FUNC ODD: P",
        "IF P = 0 THEN RET 0",
        "RET EVEN(P - 1)",
        // An element read on the way down: past the array's end the general way reports it.
        "FUNC PICK: P",
        "Q = V[P]",
        "IF P < 2 THEN RET Q",
        "RET Q + PICK(P - 1)",
        // A text at the bottom, and two calls in one value.
        "FUNC WORD: P",
        "IF P = 0 THEN RET 'x'",
        "RET WORD(P - 1)",
        "FUNC FIB: P",
        "IF P < 2 THEN RET P",
        "RET FIB(P - 1) + FIB(P - 2)",
        // A parameter read again after the call, which the nested calls have bound anew;
        // and a real's argument worked out before the call.
        "FUNC TWICE: P",
        "IF P < 1 THEN RET 0",
        "RET P * 2 + TWICE(P - 1)",
        "FUNC HALF: N2",
        "IF N2 < 1 THEN RET N2",
        "RET HALF(N2 / 2 - 0.25) + 1",
        // Elements read around a call of the same code: one before it, kept across it, and
        // one after it, past the array's end once the call has run.
        "FUNC EDGE: P",
        "IF P < 1 THEN RET 0",
        "D = D + 1",
        "Q = V[D] * 2 + EDGE(P - 1) + V[D + P]",
        "D = D - 1",
        "RET Q",
        // An element as the argument, past the array's end before the call at last.
        "FUNC ITEM: N2",
        "A1 = N2",
        "RET N2 / 3",
        // Calls into elements, their function a FUNC, an IF ... THEN RET and a body: the
        // leaves end as they enter, the others open frames; one sets a trap in its body.
        "FUNC FIBA: P",
        "IF P < 2 THEN RET P",
        "D = D + 1",
        "X[D] = P",
        "Y[D] = FIBA(P - 1)",
        "Y[D] = Y[D] + FIBA(X[D] - 2)",
        "D = D - 1",
        "RET Y[D + 1]",
        // The same into reals: the leaves' long values are converted as they are stored.
        "FUNC FIBN: P",
        "IF P < 2 THEN RET P",
        "D = D + 1",
        "X[D] = P",
        "W[D] = FIBN(P - 1)",
        "W[D] = W[D] + FIBN(X[D] - 2)",
        "D = D - 1",
        "RET W[D + 1]",
        "FUNC TRAPPED: P",
        "IF P < 1 THEN RET 0",
        "TRAP F1 RET_TRUE",
        "X[P] = TRAPPED(P - 1) + 1",
        "RET X[P]",
        // A body before the RET, whose caller's code after the call reads past the array's
        // end at last; and a guard that reads past it, so that the frame runs it as it stands.
        "FUNC BODY: P",
        "Q = P * 2",
        "RET Q",
        "FUNC GUARDED: P",
        "IF V[P] > 2 THEN RET P",
        "RET P + 1",
        // A body that runs on into the next FUNC line, which binds the call's argument again.
        "FUNC FALLS: P",
        "IF P < 1 THEN RET 0",
        "FUNC INTO: Q",
        "RET Q * 3",
    };
    const std::vector<std::pair<std::string, std::string>> calls = {
        {"R1", "DOWN(K)"},     {"R1", "DOWN(K * 30)"}, {"R2", "SUM(K)"},
        {"N2", "SUM(K) / 2"},  {"L1", "EVEN(K)"},      {"R3", "PICK(K)"},
        {"R3", "PICK(K + 4)"}, {"R1", "WORD(K)"},      {"R2", "FIB(K)"},
        {"R1", "TWICE(K)"},    {"N1", "HALF(K * 3)"},  {"R3", "EDGE(K)"},
        {"N1", "ITEM(W[K + 1])"}, {"R2", "FIBA(K)"}, {"N1", "FIBN(K)"},     {"R3", "TRAPPED(K)"},
        {"X[K]", "BODY(K)"},   {"R3", "BODY(K) + V[K]"}, {"R1", "GUARDED(K)"},
        {"R2", "FALLS(K - 1)"},
    };
    for (const auto& [target, value] : calls) {
        SCOPED_TRACE(value);
        std::vector<std::string> lines = {"DEFINE K,D,P,Q,R1,R2,R3 TYPE R",
                                          "DEFINE N1,N2 TYPE N SIZE 12 DEC 2",
                                          "DEFINE L1 TYPE L",
                                          "DEFINE V TYPE R ARRAY 6",
                                          "DEFINE W TYPE N SIZE 9 DEC 3 ARRAY 9",
                                          "DEFINE A1 TYPE A SIZE 12",
                                          "DEFINE X,Y TYPE R ARRAY 12",
                                          "V[1] = 3",
                                          "V[4] = 7",
                                          "W[2] = 1.125",
                                          "W[3] = 2.5",
                                          "W[5] = 4.75",
                                          "WHILE K < 9",
                                          "   K = K + 1",
                                          "   " + target + " = " + target + " + " + value,
                                          "ENDW",
                                          "QUIT"};
        if (target == "L1") lines[lines.size() - 3] = "   L1 = " + value;
        lines.insert(lines.end(), functions.begin(), functions.end());
        ExpectSameBothWays(lines);
    }
}

// A body that runs on into another FUNC line binds the call's arguments there again, as the
// call made them: also where the caller's value was worked out in a temporary that the body's
// statements, or a call made between, have reused since, and where the caller goes the
// general way (a condition), so that no frame holds the argument.
TEST_F(FastPathTest, AFuncLineRunOnIntoBindsTheCallsArgumentsAgain)
{
    const std::vector<std::pair<std::string, int32_t>> cases = {
        {"R2 = R2 + FALLS(K - 1)", 3 * 36},
        {"IF ADDS(K * 2) > 0 THEN D = D + 1", 3 * 2 * 45},
        {"R2 = R2 + CALLS(K + 1)", 3 * 54 + 2 * 9},
    };
    for (const auto& [statement, sum] : cases) {
        for (const bool fast : {false, true}) {
            SCOPED_TRACE(statement + (fast ? " quickened" : " general"));
            RunWith(fast, {"DEFINE K,P,Q,R2,D TYPE R", "WHILE K < 9",
                           "   K = K + 1", "   " + statement, "ENDW", "QUIT",
                           "FUNC FALLS: P", "IF P < 1 THEN RET 0", "FUNC INTO: Q", "RET Q * 3",
                           "FUNC CALLS: P", "D = TWO(P * 5)", "FUNC AGAIN: Q",
                           "RET Q * 3 + D", "FUNC TWO: P", "RET P - (P - 2) * 1",
                           "FUNC ADDS: P", "IF P < 1 THEN RET 0", "FUNC ADDINTO: Q",
                           "R2 = R2 + Q * 3", "RET 1"});
            EXPECT_EQ(ProgramMemory().read<int32_t>(
                          program().Fields()[static_cast<std::size_t>(IndexOf("R2"))].data),
                      sum);
        }
    }
}

// A call's value into an element numbered by a field that changes type and moves between
// runs of the same statement, and numbers past the array or below it at last (reported).
TEST_F(FastPathTest, CallsIntoElementsFollowTheirNumberAsItMoves)
{
    for (const char* last : {"D = 41", "D = -1", "D = 0"})
        ExpectSameBothWays({"DEFINE K,D,P,Q,R TYPE R",
                            "DEFINE Z TYPE A SIZE 2",
                            "DEFINE X TYPE R ARRAY 40",
                            "WHILE K < 30",
                            "   K = K + 1",
                            "   R = G(K)",
                            "   IF K = 10",
                            "      ALLOC D TYPE N LEN 6 DEC 1",
                            "   ENDIF",
                            "   IF K = 20",
                            "      ALLOC Z TYPE R",
                            "      ALLOC D TYPE R",
                            "   ENDIF",
                            "ENDW",
                            last,
                            "X[D] = F(K)",
                            "QUIT",
                            "FUNC G: Q",
                            "D = Q",
                            "X[D] = F(Q)",
                            "X[D] = F(Q)",
                            "RET 0",
                            "FUNC F: P",
                            "IF P < 50 THEN RET P",
                            "RET P + 100"});
}

// Calls nest 200 deep both ways, past the limit that stops a value naming itself; a call that
// never ends is refused as a full stack refuses a frame, and never runs out of native stack.
TEST_F(FastPathTest, RecursionNestsAsDeepAsTheStackAllows)
{
    const auto run = [this](bool fast, const std::string& call) {
        const std::size_t before = Boxes().size();
        RunWith(fast, {"DEFINE P,R1 TYPE R", "R1 = " + call, "QUIT", "FUNC DOWN: P",
                       "IF P = 0 THEN RET 0", "RET DOWN(P - 1) + 1"});
        const std::vector<std::string> all = Boxes();
        return std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(before),
                                        all.end());
    };
    for (const bool fast : {false, true}) {
        SCOPED_TRACE(fast);
        EXPECT_EQ(run(fast, "DOWN(200)"), std::vector<std::string>{});
        EXPECT_EQ(ProgramMemory().read<int32_t>(
                      program().Fields()[static_cast<std::size_t>(IndexOf("R1"))].data),
                  200);
        const std::vector<std::string> boxes = run(fast, "DOWN(100000)");
        ASSERT_FALSE(boxes.empty());
        EXPECT_EQ(boxes.front(), "Too Many Pushes ");
    }
}

// A call site keeps what it found of its call only while the labels stand: a label moved to
// another function sends the calls after it there.
TEST_F(FastPathTest, ACallFollowsItsLabelWhenItMoves)
{
    int32_t sums[2] = {};
    for (const bool fast : {false, true}) {
        // The element's call ends as it enters past its guard, the field's with no caller;
        // G has run before its label is moved to, so nothing of it is decoded anew.
        RunWith(fast, {"DEFINE R9,S,P TYPE R", "DEFINE V TYPE R ARRAY 6", "S = S + G(0)", "R9 = 0",
                       "WHILE R9 < 5", "R9 = R9 + 1", "S = S + F(R9)", "V[R9] = H(R9)",
                       "S = S + V[R9]", "ENDW", "QUIT", "FUNC F: P", "RET P * 2", "FUNC G: P",
                       "RET P * 3", "FUNC H: P", "IF P > 0 THEN RET P", "RET 0"});
        TPrgData& p = program();
        LabelEntry f, g;
        ASSERT_TRUE(p.GetLabel(p.LabelNumber("F"), f));
        ASSERT_TRUE(p.GetLabel(p.LabelNumber("G"), g));
        f.position = g.position;
        ASSERT_TRUE(p.PutLabel(p.LabelNumber("F"), f));
        ASSERT_TRUE(p.PutLabel(p.LabelNumber("H"), g));
        Run();
        const TFieldEntry& s = p.Fields()[static_cast<std::size_t>(IndexOf("S"))];
        sums[fast] = ProgramMemory().view().read<int32_t>(s.data);
    }
    EXPECT_EQ(sums[0], (2 + 1) * 15 + (3 + 3) * 15);
    EXPECT_EQ(sums[1], sums[0]);
}

// A call run as a frame holds what its nested run would hold while its function runs (the
// markers on the stack, the nested run counted, the call state once a statement the general
// way runs may look at it, the argument bound) and leaves what it leaves once it returns, also
// from a function whose statements go the general way, or call themselves.
struct FrameProbe {
    int32_t stack;
    std::size_t states;
    int nestedRuns;
    friend bool operator==(const FrameProbe&, const FrameProbe&) = default;
};
std::vector<FrameProbe> frameProbes;
void ProbedINSERT(TPrgData& p)
{
    frameProbes.push_back({p.stack.Pointer(), p.expr.callStates.size(), NestedRunDepth()});
    CmdINSERT(p);
}

TEST_F(FastPathTest, ACallAsAFrameHoldsAndLeavesWhatTheNestedRunDoes)
{
    const std::vector<std::vector<std::string>> cases = {
        {"DEFINE R1,P TYPE R", "DEFINE T TYPE A SIZE 4", "R1 = TWICE(1)", "INSERT T",
         "R1 = R1 + TWICE(R1)", "INSERT T", "QUIT", "FUNC TWICE: P", "INSERT T",
         "RET P * 2"},
        {"DEFINE R1,P TYPE R", "DEFINE T TYPE A SIZE 4", "R1 = DOWN(4)", "INSERT T", "QUIT",
         "FUNC DOWN: P", "IF P = 0 DO", "INSERT T", "RET 0", "ENDIF", "RET DOWN(P - 1) + 1"},
        // A body that calls a subroutine, one whose label comes before its FUNC, one that
        // returns nothing to a number, and one that gives its caller's target new storage.
        {"DEFINE R1,R2,P TYPE R", "DEFINE T TYPE A SIZE 4", "R1 = SUB(3) + ENTRY(2)",
         "R2 = NONE(1) + 1", "R1 = R1 + MOVE(1)", "INSERT T", "QUIT", "FUNC SUB: P",
         "GOSUB INNER", "RET P * 2", "INNER:", "INSERT T", "P = P + 1", "RET",
         "ENTRY:", "R2 = R2 + 5", "FUNC ENTRY2: P", "RET P + R2", "FUNC NONE: P", "RET",
         "FUNC MOVE: P", "ALLOC R1 TYPE N LEN 10 DEC 2", "RET P"},
        // A body that ends the program.
        {"DEFINE R1,P TYPE R", "DEFINE T TYPE A SIZE 4", "R1 = STOP(3)", "INSERT T",
         "QUIT", "FUNC STOP: P", "INSERT T", "IF P > 2 THEN QUIT", "RET P"},
    };
    for (const std::vector<std::string>& lines : cases) {
        std::vector<FrameProbe> probed[2];
        for (const bool fast : {false, true}) {
            const CommandHandler insert = CommandTable()[kOpcodeINSERT];
            CommandTable()[kOpcodeINSERT] = ProbedINSERT;
            frameProbes.clear();
            RunWith(fast, lines);
            CommandTable()[kOpcodeINSERT] = insert;
            probed[fast] = frameProbes;
        }
        EXPECT_FALSE(probed[0].empty());
        EXPECT_EQ(probed[1], probed[0]);
        EXPECT_EQ(NestedRunDepth(), 0);
        ExpectSameBothWays(lines);
    }
}

// A sealed run writes the counter and the current statement as it ends. When the poll is due,
// the last statement run is current, with its line; when a statement must go the general
// way, that one is, as loading it makes it.
TEST_F(FastPathTest, ASealedRunLeavesTheStatementItEndedOnCurrent)
{
    ASSERT_TRUE(
        Compile({"DEFINE R1,R2,P TYPE R", "DEFINE A1 TYPE A SIZE 3", "R1 = 1", "R2 = R1 + 1",
                 "A1 = R2", "R1 = TWICE(R2)", "A1 = R1", "QUIT", "FUNC TWICE: P", "RET P * 2"}));
    Run();  // the nested run compiles the kernels of RET's value
    TPrgData& p = program();
    const auto positionOf = [&p](int line) {
        for (int32_t i = 0; i < p.InstructionCount(); ++i) {
            p.run.programCounter = i;
            if (FetchInstruction(p) && p.run.sourceLine == line) return i;
        }
        return -1;
    };
    struct Case {
        int from;
        bool messageWaits;
        FastRun ran;
        int end;      // the line of the statement at the counter
        int current;  // the line of the current statement
    };
    for (const Case c :
         {Case{3, true, FastRun::kPollDue, 4, 3}, Case{3, false, FastRun::kPolled, 5, 5},
          Case{6, false, FastRun::kPolled, 7, 7}}) {
        SCOPED_TRACE(c.from);
        const int32_t from = positionOf(c.from);
        const int32_t end = positionOf(c.end);
        const std::optional<Instruction> current = p.FetchInstruction(positionOf(c.current));
        ASSERT_TRUE(current.has_value());
        p.run.stopFlag = false;
        p.run.programCounter = from;
        p.run.sourceLine = 0;
        p.run.currentInstruction = Instruction{};
        if (c.messageWaits) PostedMessages().post(7, 0xB001);
        FastRun ran = FastRun::kNone;
        {
            QuietPolls polls(*Services().loopPlatform);
            ran = RunFastStatements(p, polls);
        }
        if (c.messageWaits) PostedMessages().take();
        EXPECT_EQ(ran, c.ran);
        EXPECT_EQ(p.run.programCounter, end);
        EXPECT_EQ(p.run.currentInstruction.specOffset, current->specOffset);
        EXPECT_EQ(p.run.sourceLine, c.current);
    }

    // A store that faults after another statement ran: the faulting statement is current,
    // with its line, and the counter at it.
    TFieldEntry r2 = p.Fields()[static_cast<std::size_t>(IndexOf("R2"))];
    r2.data = 0xFFFFFFF0u;
    ASSERT_TRUE(p.PutFieldEntryAt(IndexOf("R2"), r2));
    const int32_t faulting = positionOf(4);
    const std::optional<Instruction> statement = p.FetchInstruction(faulting);
    ASSERT_TRUE(statement.has_value());
    p.run.stopFlag = false;
    p.run.programCounter = positionOf(3);
    p.run.sourceLine = 0;
    {
        QuietPolls polls(*Services().loopPlatform);
        EXPECT_THROW(RunFastStatements(p, polls), AddressFault);
    }
    EXPECT_EQ(p.run.programCounter, faulting);
    EXPECT_EQ(p.run.currentInstruction.specOffset, statement->specOffset);
    EXPECT_EQ(p.run.sourceLine, 4);
}

// Codes no compiler of ours writes, as a damaged or foreign program may hold them: the fast
// paths must stand aside wherever the general way does something else.
TEST_F(FastPathTest, UnusualCodesAgreeWithTheGeneralWay)
{
    const std::vector<std::string> source = {
        "DEFINE B1 TYPE B", "DEFINE R1,R2,R3 TYPE R", "R1 = 100",
        "R3 = 5",           "R2 = (R1 + 200) * 1",    "QUIT"};
    // A record's result that names an own field stores into it (as a byte here).
    ExpectSameBothWays(source, [this] {
        const uint32_t b1 = RefOf("B1");
        PatchLastAssignment([&](std::vector<ExprRecord>& records) {
            std::vector<BinaryRecord*> b = Binaries(records);
            ASSERT_EQ(b.size(), 2u);
            b[0]->result = static_cast<int32_t>(b1);
            b[1]->left = Operand{'F', b1};
        });
    });
    // A result outside the field table is reported.
    ExpectSameBothWays(source, [this] {
        PatchLastAssignment([&](std::vector<ExprRecord>& records) {
            Binaries(records).back()->result = 4000 * program().FieldEntrySize();
        });
    });
    // Negation marks act on reals, on every run of a code.
    ExpectSameBothWays({"DEFINE R9 TYPE R", "DEFINE N1,N2 TYPE N SIZE 12 DEC 2", "N1 = 2.5",
                        "WHILE R9 < 3", "R9 = R9 + 1", "N2 = N2 + N1 * 2", "ENDW", "QUIT"},
                       [this] {
                           PatchLastAssignment([&](std::vector<ExprRecord>& records) {
                               std::vector<BinaryRecord*> b = Binaries(records);
                               ASSERT_EQ(b.size(), 2u);
                               b[0]->negateLeft = true;
                               b[1]->negateRight = true;
                           });
                       });
    // A header after the records names the code's value itself.
    ExpectSameBothWays(source, [this] {
        const uint32_t r3 = RefOf("R3");
        PatchLastAssignment([&](std::vector<ExprRecord>& records) {
            ASSERT_TRUE(std::holds_alternative<SkipRecord>(records.front()));
            SkipRecord header = std::get<SkipRecord>(records.front());
            header.value = static_cast<int32_t>(r3);
            records.erase(records.begin());
            records.insert(records.end() - 1, header);
        });
    });
    // A concatenation drops its right text's leading blanks, so the room one code's texts
    // take changes from run to run: here it fits, then it does not, after a join that did.
    ExpectSameBothWays({"DEFINE R9 TYPE R", "DEFINE AL TYPE A SIZE 200",
                        "DEFINE AM TYPE A SIZE 300", "DEFINE AB TYPE A SIZE 280",
                        "DEFINE AW TYPE A SIZE 700", "AL = ' a '", "AM = ''", "AB = ''",
                        "WHILE R9 < 3", "R9 = R9 + 1", "IF R9 = 2", "AM = AB + 'x'", "ENDIF",
                        "IF R9 = 3", "AM = 'y'", "ENDIF", "AW = AL + 'Q' + AM", "ENDW", "QUIT"},
                       [this] {
                           PatchLastAssignment([&](std::vector<ExprRecord>& records) {
                               Binaries(records).back()->op = kOpConcat;
                           });
                       });
}

// A code's texts computed by its kernels are what the general evaluator gives, in the
// caller's arena; without an arena, or without room in it, nothing is done.
TEST_F(FastPathTest, TextKernelsKeepTheEvaluatorsContract)
{
    ASSERT_TRUE(
        Compile({"DEFINE A1 TYPE A SIZE 3", "DEFINE A2 TYPE A SIZE 6", "DEFINE A3 TYPE A SIZE 12",
                 "A1 = 'AB'", "A2 = ' CD'", "A3 = A1 - A2 + A1", "QUIT"}));
    Run();
    DecodedExprCode code = DecodeExprCode(LastAssignmentCode().code, LayoutOf(program()));
    PlanCode(program(), code);
    ASSERT_TRUE(code.plan->scalarOnly);
    const auto text = [](const Scalar& v) {
        return std::string(reinterpret_cast<const char*>(v.text),
                           static_cast<std::size_t>(v.dispLen));
    };
    TextArena first, second;
    Scalar general{}, kernel{};
    ASSERT_TRUE(EvalScalarCode(program(), code, general, &first));
    ASSERT_TRUE(code.plan->kernels.ready);
    ASSERT_TRUE(EvalScalarCode(program(), code, kernel, &second));
    EXPECT_EQ(text(kernel), text(general));
    EXPECT_EQ(
        std::tie(kernel.type, kernel.decimals, kernel.dispLen, kernel.integer, kernel.real),
        std::tie(general.type, general.decimals, general.dispLen, general.integer, general.real));
    EXPECT_EQ(second.used, first.used);
    EXPECT_TRUE(kernel.text >= second.bytes && kernel.text < second.bytes + second.used);

    EXPECT_FALSE(EvalScalarCode(program(), code, kernel, nullptr));
    // The first join fits, the second does not.
    TextArena full;
    full.used = TextArena::kSize - 10;
    EXPECT_FALSE(EvalScalarCode(program(), code, kernel, &full));
    EXPECT_EQ(full.used, TextArena::kSize - 10);
}

// A text field whose entry claims more than its block holds: the copy is refused.
TEST_F(FastPathTest, TextBeyondItsBlockIsRefusedBothWays)
{
    std::vector<std::string> boxes[2];
    for (const bool fast : {false, true}) {
        EnableFastPaths(fast);
        NewProgram();
        ASSERT_TRUE(
            Compile({"DEFINE A1 TYPE A SIZE 3", "DEFINE A2 TYPE A SIZE 10", "A2 = A1", "QUIT"}));
        const int32_t a1 = IndexOf("A1");
        TFieldEntry e = program().Fields()[static_cast<std::size_t>(a1)];
        ASSERT_FALSE(ProgramMemory().validBlock(e.data, 4096));
        e.dispLen = e.storageSize = 4096;
        program().PutFieldEntryAt(a1, e);
        const std::size_t before = Boxes().size();
        Run();
        const std::vector<std::string> all = Boxes();
        boxes[fast].assign(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
        const TFieldEntry& a2 = program().Fields()[static_cast<std::size_t>(IndexOf("A2"))];
        std::array<uint8_t, 10> bytes{};
        ProgramMemory().readBytes(a2.data, bytes);
        EXPECT_EQ(bytes, (std::array<uint8_t, 10>{})) << "fast " << fast;  // nothing written
    }
    ASSERT_EQ(boxes[1].size(), 1u);
    EXPECT_NE(boxes[1][0].find("Invalid memory access"), std::string::npos) << boxes[1][0];
    EXPECT_EQ(boxes[1], boxes[0]);
}

}  // namespace
}  // namespace qel
