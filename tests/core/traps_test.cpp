/*
 * Drives trap settings through statements, direct calls and the execute loop, and checks where
 * control goes when a trap is raised. The fixture puts its own handlers into the global command
 * table; they log their opcodes in gRan, so a test builds a small program, runs it and compares
 * the log with the expected order. Raise leaves a trap pending during a statement, and the loop
 * has to act on it before going on. Command table, file key service and current program outlive a
 * test, so TearDown undoes what SetUp installs. The key number and key name tests need no program.
 */
#include "core/vm/traps.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/program/language_tables.h"
#include "core/program/program.h"
#include "core/shared/runtime_services.h"
#include "core/vm/execute_loop.h"
#include "core/vm/key_names.h"
#include "tests/support/fake_error_messages.h"
#include "tests/support/program_builder.h"
#include "tests/support/scripted_dialogs.h"

namespace qel {
namespace {

using test::ProgramBuilder;

// Opcodes no statement uses, for the test's own handlers.
constexpr uint16_t kRaise = 240, kRecord = 241, kStop = 242, kLabel = 243, kNested = 244;
// Has to match the opcode that Add("RET") emits: the statement is built by name, but its handler
// is replaced by number.
constexpr uint16_t kRET = 32;

std::vector<uint16_t> gRan;
int gTrapToRaise = 0;
int32_t gNestedAt = 0;

void Record(TPrgData& p)
{
    gRan.push_back(p.run.currentInstruction.opcode);
}
// Makes its trap pending the first time it runs, as a key met during a statement would.
void Raise(TPrgData& p)
{
    Record(p);
    // Works once per setting. The number is zeroed below, so when a gosub trap returns and this
    // statement runs again, it passes without raising; otherwise that case would loop forever.
    if (gTrapToRaise == 0) return;
    p.run.trapPending = true;
    p.run.pendingTrap = gTrapToRaise;
    gTrapToRaise = 0;
}
void Stop(TPrgData& p)
{
    Record(p);
    p.run.stopFlag = true;
}
void Ret(TPrgData& p)
{
    Record(p);
    PopReturn(p, GetOperand(p, 0));
}
void Nested(TPrgData& p)
{
    Record(p);
    RunNestedAt(gNestedAt);
}

class FakeFileKeys : public FileKeyActions {
public:
    void TrapFindFirst(TPrgData&) override { calls.push_back(5); }
    void TrapFindLast(TPrgData&) override { calls.push_back(6); }
    void TrapFindPrev(TPrgData&) override { calls.push_back(7); }
    void TrapFindNext(TPrgData&) override { calls.push_back(8); }
    void TrapFindEqual(TPrgData&) override { calls.push_back(9); }
    std::vector<int> calls;
};

Operand TrapListOf(ProgramBuilder& b, std::initializer_list<uint8_t> traps)
{
    std::string bytes(traps.begin(), traps.end());
    // A zero byte ends the list, so {1, 12, 129} becomes the bytes 1, 12, 129, 0. Trap 0 can't be
    // listed for that reason.
    bytes.push_back('\0');
    return b.Alpha(bytes);
}

class TrapsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gRan.clear();
        gTrapToRaise = 0;
        // The regular handlers go in first and the test's are laid over them; in the other order
        // they would be overwritten.
        InitCommandTable();
        auto& table = CommandTable();
        table[kRaise] = Raise;
        table[kRecord] = Record;
        table[kLabel] = Record;
        table[kStop] = Stop;
        table[kRET] = Ret;
        table[kNested] = Nested;
        Services().fileKeys = &fileKeys_;
        SetCurrentProgram(&p());
    }
    void TearDown() override
    {
        SetCurrentProgram(nullptr);
        Services().fileKeys = &DefaultFileKeyActions();
        InitCommandTable();
    }

    TPrgData& p() { return b_.program(); }
    int32_t Label(int32_t position)
    {
        LabelEntry l;
        l.name = "L" + std::to_string(p().Labels().size());
        l.position = position;
        // Statements and trap entries number labels one higher than the index AddLabel returns.
        return p().AddLabel(l) + 1;
    }
    void RunStatement()
    {
        // Runs the instruction added last and nothing else. Its handler is called directly, not
        // through the loop, so a pending trap isn't acted on here.
        p().run.programCounter = p().InstructionCount() - 1;
        ASSERT_TRUE(FetchInstruction(p()));
        CommandTable()[p().run.currentInstruction.opcode](p());
    }

    ScopedDialogs dialogs_;
    ScopedErrorMessages messages_;
    FakeFileKeys fileKeys_;
    ProgramBuilder b_;
};

// Set, ignored and unset are separate questions, not one state. A goto trap is only set, an unset
// trap 12 is ignored and unset at once, and trap 1 with a return kind answers no to all three.
TEST_F(TrapsTest, QueriesByKind)
{
    struct Case {
        int trap;
        uint8_t kind;
        bool fieldEntry;
        bool set, ignored, unset;
    };
    const Case cases[] = {
        {1, kTrapUnset, false, false, false, true},
        {1, kTrapGoto, false, true, false, false},
        {1, kTrapGosub, false, true, false, false},
        {1, kTrapIgnore, false, false, true, false},
        {1, kTrapReturnFalse, false, false, false, false},
        {12, kTrapUnset, false, false, true, true},  // an unset INT counts as ignored
        {12, kTrapReturnTrue, false, false, false, false},
        {32, kTrapReturnFalse, false, true, false, false},  // RLCK acts on its returns
        {32, kTrapReturnTrue, false, true, false, false},
        {7, kTrapUnset, false, false, false, true},
        {7, kTrapUnset, true, true, false, true},  // in a field entry the default must run
        {7, kTrapReturnFalse, true, true, false, false},
        {7, kTrapIgnore, true, false, true, false},
        {10, kTrapUnset, true, false, false, true},  // F10 is no file key
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.trap << " kind " << int(c.kind) << " " << c.fieldEntry);
        ClearTraps(p());
        SetTrap(p(), c.trap, {1, c.kind});
        p().entry.fieldEntry = c.fieldEntry;
        p().entry.entryInProgress = true;
        EXPECT_EQ(TrapIsSet(p(), c.trap), c.set);
        EXPECT_EQ(TrapIgnored(p(), c.trap), c.ignored);
        EXPECT_EQ(TrapUnset(p(), c.trap), c.unset);
        // Asking about a file key during an entry ends the character-screen entry.
        EXPECT_EQ(p().entry.entryInProgress, !(c.fieldEntry && c.trap >= 5 && c.trap <= 9));
    }
    // Trap 0 and numbers beyond the table name no trap.
    for (int n : {0, 130, -1}) {
        // The table has 129 entries, so 130 is the first number past its end. SetTrap must drop
        // these writes, and GetTrap must answer with a blank entry instead of reading outside the
        // table.
        SetTrap(p(), n, {1, kTrapGoto});
        EXPECT_FALSE(TrapIsSet(p(), n));
        EXPECT_FALSE(TrapIgnored(p(), n));
        EXPECT_EQ(GetTrap(p(), n), TrapEntry{});
    }
}

TEST_F(TrapsTest, TrapStatementSetsTheListedTraps)
{
    const int32_t label = Label(b_.Start());
    const struct {
        char letter;
        uint8_t kind;
    } letters[] = {{'G', kTrapGoto},        {'S', kTrapGosub},      {'I', kTrapIgnore},
                   {'F', kTrapReturnFalse}, {'T', kTrapReturnTrue}, {'D', kTrapUnset}};
    for (const auto& l : letters) {
        SCOPED_TRACE(l.letter);
        // The statement holds the trap list at offset 0, the action letter at 5 and the label at
        // 6. Each pass appends another TRAP, and RunStatement picks the newest.
        b_.Add("TRAP").At(0, TrapListOf(b_, {1, 12, 129})).Byte(5, l.letter).Dword(6, label);
        RunStatement();
        for (int n : {1, 12, 129}) EXPECT_EQ(GetTrap(p(), n), (TrapEntry{label, l.kind}));
        EXPECT_EQ(GetTrap(p(), 2), TrapEntry{});
    }
    // The table bytes: target then kind, trap n at (n - 1) x 5.
    EXPECT_EQ(p().trapTable[0], label);
    EXPECT_EQ(p().trapTable[12 * 5 - 5], label);
}

// In a form program TRAP resolves a gosub label at once and stores its code position, whereas a
// goto keeps the label number. RaiseTrap has to tell the two apart, or it would look up a code
// position as a label number.
TEST_F(TrapsTest, AFormProgramKeepsGosubTargetsAsCodePositions)
{
    EmptyProgramOptions options = ProgramBuilder::Defaults();
    options.formProgram = true;
    ProgramBuilder form(options);
    SetCurrentProgram(&form.program());
    form.AddOpcode(kRecord);
    form.AddOpcode(kLabel);
    LabelEntry l;
    l.name = "L";
    l.position = form.Start() + 1;
    const int32_t label = form.program().AddLabel(l) + 1;
    form.program().screen.currentForm = 7;
    for (char letter : {'G', 'S'}) {
        form.Add("TRAP").At(0, TrapListOf(form, {1})).Byte(5, letter).Dword(6, label);
        form.program().run.programCounter = form.program().InstructionCount() - 1;
        ASSERT_TRUE(FetchInstruction(form.program()));
        CmdTRAP(form.program());
        EXPECT_EQ(GetTrap(form.program(), 1).target, letter == 'S' ? form.Start() + 1 : label);
        // Either way the trap goes to the label.
        form.program().run.programCounter = form.Start() + 1;
        RaiseTrap(form.program(), 1);
        EXPECT_EQ(form.program().run.programCounter, form.Start() + 1);
    }
    EXPECT_TRUE(form.program().screen.trapsChanged);
    // form is destroyed before TearDown runs, so the current program must not still point at it.
    SetCurrentProgram(&p());
}

// For a gosub the loop sees the pending trap after Raise, pushes a frame for Start and goes to
// Start + 3; RET pops it and Start runs again, now without raising. When trap 1 is ignored, unset
// or of a return kind, the loop drops it and goes on with Start + 1.
TEST_F(TrapsTest, RaisingEachKindInTheLoop)
{
    b_.AddOpcode(kRaise);   // Start: meets the key
    b_.AddOpcode(kRecord);  // Start + 1
    b_.AddOpcode(kStop);    // Start + 2
    b_.AddOpcode(kLabel);   // Start + 3: the trap's label
    b_.Add("RET");          // Start + 4
    const int32_t label = Label(b_.Start() + 3);
    const std::vector<uint16_t> plain = {kRaise, kRecord, kStop};
    struct Case {
        int trap;
        uint8_t kind;
        std::vector<uint16_t> ran;
        std::vector<int> fileKeys;
        std::size_t boxes;
    };
    const std::vector<Case> cases = {
        // goto: the label's RET finds no frame, which ends the program.
        {1, kTrapGoto, {kRaise, kLabel, kRET}, {}, 1},
        // gosub: the interrupted statement runs again after RET.
        {1, kTrapGosub, {kRaise, kLabel, kRET, kRaise, kRecord, kStop}, {}, 0},
        {1, kTrapIgnore, plain, {}, 0},
        {1, kTrapReturnFalse, plain, {}, 0},
        {1, kTrapReturnTrue, plain, {}, 0},
        {1, kTrapUnset, plain, {}, 0},
        // An unset file key runs its default and then the statement again.
        {7, kTrapUnset, {kRaise, kRaise, kRecord, kStop}, {7}, 0},
        {5, kTrapUnset, {kRaise, kRaise, kRecord, kStop}, {5}, 0},
        {7, kTrapIgnore, plain, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.trap << " kind " << int(c.kind));
        ScopedDialogs dialogs;
        for (std::size_t i = 0; i < c.boxes; ++i) dialogs->answer(IDOK);
        gRan.clear();
        fileKeys_.calls.clear();
        ClearTraps(p());
        SetTrap(p(), c.trap, {label, c.kind});
        gTrapToRaise = c.trap;
        p().run.stopFlag = p().run.eventReturn = false;
        p().stack.Clear();
        p().run.programCounter = b_.Start();
        RunProgramLoop();
        EXPECT_EQ(gRan, c.ran);
        EXPECT_EQ(fileKeys_.calls, c.fileKeys);
        EXPECT_EQ(dialogs->boxes().size(), c.boxes);
        EXPECT_EQ(p().stack.Pointer(), 0);
        EXPECT_FALSE(p().run.trapPending);
        EXPECT_EQ(p().run.pendingTrap, 0);
    }
}

// 999 is beyond the program's labels. RaiseTrap has to look the label up before it pushes the
// gosub frame or moves the counter, so a failure leaves both as they were and stops the program
// with a message.
TEST_F(TrapsTest, AGotoTrapToABadLabelIsFatal)
{
    dialogs_->answer(IDOK);
    b_.AddOpcode(kRecord);
    SetTrap(p(), 3, {999, kTrapGosub});
    p().run.programCounter = b_.Start() + 1;
    RaiseTrap(p(), 3);
    EXPECT_EQ(p().run.programCounter, b_.Start() + 1);
    EXPECT_EQ(p().stack.Pointer(), 0);  // no frame for a jump that did not happen
    EXPECT_TRUE(p().run.stopFlag);
    ASSERT_EQ(dialogs_->boxes().size(), 1u);
    EXPECT_EQ(dialogs_->boxes()[0].text, "Invalid label number: 999");
}

// The nested run goes through Start + 2 and RET while the handler at Start is still active. RET
// keeps 42 as the return value and ends only the inner loop, so the outer one carries on with
// Stop.
TEST_F(TrapsTest, NestedRunPushesItsMarkersAndRetHandsBackAValue)
{
    b_.AddOpcode(kNested);             // Start
    b_.AddOpcode(kStop);               // Start + 1
    b_.AddOpcode(kLabel);              // Start + 2: the label
    b_.Add("RET").At(0, b_.Long(42));  // Start + 3
    gNestedAt = b_.Start() + 2;
    p().run.programCounter = b_.Start();
    RunProgramLoop();
    EXPECT_EQ(gRan, (std::vector<uint16_t>{kNested, kLabel, kRET, kStop}));
    EXPECT_EQ(p().stack.Pointer(), 0);
    EXPECT_FALSE(p().run.nestedReturn);
    ASSERT_EQ(p().expr.returnValue.type, 'R');
    EXPECT_EQ(ProgramMemory().readI32(p().expr.returnValue.data), 42);
}

// PUSHT pushes the listed traps in order and POPT pops in list order too, so the same list swaps
// the settings: trap 2's entry lies on top and goes to trap 1. To restore them, POPT has to name
// the traps in reverse.
TEST_F(TrapsTest, PushtAndPoptExchangeSettings)
{
    SetTrap(p(), 1, {11, kTrapGoto});
    SetTrap(p(), 2, {22, kTrapIgnore});
    b_.Add("PUSHT").At(0, TrapListOf(b_, {1, 2}));
    RunStatement();
    EXPECT_EQ(p().stack.Pointer(), 10);
    b_.Add("POPT").At(0, TrapListOf(b_, {1, 2}));
    RunStatement();
    EXPECT_EQ(GetTrap(p(), 1), (TrapEntry{22, kTrapIgnore}));
    EXPECT_EQ(GetTrap(p(), 2), (TrapEntry{11, kTrapGoto}));
    EXPECT_EQ(p().stack.Pointer(), 0);
}

TEST_F(TrapsTest, XtrapSavesAndRestores)
{
    // A whole table is 129 x 5 = 645 bytes, so SAVED holds it exactly and SMALL is one byte short.
    const int32_t big = b_.Field("SAVED", 'A', 645);
    const int32_t small = b_.Field("SMALL", 'A', 644);
    auto set = [&] {
        ClearTraps(p());
        SetTrap(p(), 1, {5, kTrapGoto});
        SetTrap(p(), 20, {6, kTrapGosub});
    };
    // Builds one XTRAP with the action at 0, the optional field at 1 and the letter at 6, and runs
    // it. No field means the program's chain of saved tables; restores pass 0 as they need no
    // letter.
    auto xtrap = [&](char action, std::optional<int32_t> field, char letter) {
        auto s = b_.Add("XTRAP").Byte(0, action).Byte(6, letter);
        if (field) s.At(1, b_.F(*field));
        RunStatement();
    };
    const auto original = [&] {
        set();
        return p().trapTable;
    }();

    // Onto the chain twice; each restore takes the newest.
    set();
    xtrap('S', std::nullopt, 'I');
    for (int n = 1; n <= 11; ++n) EXPECT_TRUE(TrapIgnored(p(), n)) << n;
    EXPECT_TRUE(TrapUnset(p(), 20));
    const auto ignoring = p().trapTable;
    xtrap('S', std::nullopt, 'D');
    EXPECT_TRUE(TrapUnset(p(), 1));
    xtrap('R', std::nullopt, 0);
    EXPECT_EQ(p().trapTable, ignoring);
    xtrap('R', std::nullopt, 0);
    EXPECT_EQ(p().trapTable, original);
    EXPECT_TRUE(p().savedTrapTables.empty());

    // Into a field, kept as it was (N), then back.
    xtrap('S', big, 'N');
    EXPECT_EQ(p().trapTable, original);
    // C applies its letter without saving: the last restore below still finds the chain empty.
    xtrap('C', std::nullopt, 'D');
    EXPECT_TRUE(TrapUnset(p(), 1));
    xtrap('R', big, 0);
    EXPECT_EQ(p().trapTable, original);

    // A short field, or nothing saved: warning 155 and the table stays.
    for (int i = 0; i < 3; ++i) dialogs_->answer(IDOK);
    // A refused save must not apply its letter either, or D would unset the traps with no copy to
    // go back to.
    xtrap('S', small, 'D');
    xtrap('R', small, 0);
    xtrap('R', std::nullopt, 0);
    EXPECT_EQ(p().trapTable, original);
    EXPECT_EQ(messages_.asked(), (std::vector<int>{155, 155, 155}));
}

// Number 0 means the key has no trap. F1 to F10 count from 1, from 87 with Shift, from 97 with
// Ctrl and from 107 with Alt. Ctrl letters follow the alphabet from 35, so key 90 gives 35 + 25 =
// 60, while Alt letters follow the keyboard rows: Q is 61, A is 71, Z is 80.
TEST(KeyTrapNumberTest, KeysWithShiftStates)
{
    struct Case {
        uint32_t vk;
        int shift;
        int trap;
    };
    const Case cases[] = {
        {112, kShiftNone, 1},   {121, kShiftNone, 10},  {123, kShiftNone, 16},
        {27, kShiftNone, 11},   {13, kShiftNone, 128},  {9, kShiftNone, 28},
        {38, kShiftNone, 13},   {40, kShiftNone, 14},   {37, kShiftNone, 18},
        {39, kShiftNone, 19},   {36, kShiftNone, 20},   {35, kShiftNone, 21},
        {33, kShiftNone, 22},   {34, kShiftNone, 23},   {45, kShiftNone, 24},
        {46, kShiftNone, 25},   {53, kShiftNone, 0},    {65, kShiftNone, 0},
        {112, kShiftShift, 87}, {121, kShiftShift, 96}, {53, kShiftShift, 129},
        {9, kShiftShift, 29},   {123, kShiftShift, 0},  {65, kShiftShift, 0},
        {65, kShiftCtrl, 35},   {90, kShiftCtrl, 60},   {112, kShiftCtrl, 97},
        {121, kShiftCtrl, 106}, {33, kShiftCtrl, 117},  {34, kShiftCtrl, 118},
        {35, kShiftCtrl, 127},  {36, kShiftCtrl, 126},  {37, kShiftCtrl, 26},
        {39, kShiftCtrl, 27},   {38, kShiftCtrl, 0},    {'Q', kShiftAlt, 61},
        {'M', kShiftAlt, 86},   {'A', kShiftAlt, 71},   {'Z', kShiftAlt, 80},
        {112, kShiftAlt, 107},  {121, kShiftAlt, 116},  {27, kShiftAlt, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KeyTrapNumber(c.vk, c.shift), c.trap) << c.vk << " shift " << c.shift;
    }
    // Every Alt letter lands on the ALT_ trap of that letter.
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        EXPECT_EQ(KeyTrapName(KeyTrapNumber(uint32_t(letter), kShiftAlt)),
                  std::string("ALT_") + letter);
    }
}

TEST(KeyNameTableTest, CodesAndTheTable)
{
    const auto table = KeyNameTable();
    ASSERT_EQ(table.size(), 109u);
    std::set<std::string_view> names;
    std::set<std::pair<uint32_t, uint8_t>> keys;
    for (const KeyName& k : table) {
        EXPECT_LE(k.name.size(), 9u);
        EXPECT_TRUE(names.insert(k.name).second) << k.name;
        // KeyNameCode looks up by key and shift state, so that pair has to be unique. The codes
        // needn't be: Alt with 69 and Ctrl with 82 share 18 below.
        EXPECT_TRUE(keys.insert({k.virtualKey, k.shiftState}).second) << k.name;
        EXPECT_EQ(KeyNameCode(k.virtualKey, k.shiftState), k.code) << k.name;
    }
    struct Case {
        uint32_t vk;
        uint8_t shift;
        uint16_t code;
    };
    const Case cases[] = {
        {69, kShiftAlt, 18},  {82, kShiftCtrl, 18},  {112, kShiftNone, 315}, {121, kShiftAlt, 369},
        {9, kShiftShift, 15}, {33, kShiftCtrl, 388}, {34, kShiftCtrl, 374},  {37, kShiftCtrl, 371},
        {90, kShiftAlt, 300}, {13, kShiftNone, 0},   {65, kShiftShift, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(KeyNameCode(c.vk, c.shift), c.code) << c.vk;
}

}  // namespace
}  // namespace qel
