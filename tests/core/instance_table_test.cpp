/*
 * Tests the table through which running instances sharing a data folder find each other: the main
 * claims it, children open it, and each registers its window in a slot. The first tests fix the
 * byte layout and the key that is derived from the folder. The middle ones play several runtimes
 * inside one process, with a set of ids standing for the living, and cover claiming, slot reuse,
 * closing and switching. The last ones fork real processes to check simultaneous starts and killed
 * runtimes. A main has to claim the table before any child can open it.
 */
#include "core/runtime/instance_table.h"

#include "platform/bytes.h"
#include "platform/codepage.h"
#include "tests/support/scoped_environment.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace qel {
namespace {

namespace fs = std::filesystem;

// ---- Codec and key -----------------------------------------------------------------------

TEST(CentralStorageTest, CodecIsByteExact)
{
    CentralStorage table;
    table.mainWindow = 0x01020304;
    table.lastChild = -1;
    table.slots[0] = {4242, InstanceKind::CharacterScreen};
    table.slots[247] = {0x7F000001, InstanceKind::FormProgram};

    std::array<uint8_t, CentralStorage::kDataSize> bytes;
    // The filler shows which bytes encode leaves alone.
    bytes.fill(0xAA);
    table.encode(bytes);
    const std::vector<uint8_t> head(bytes.begin(), bytes.begin() + 24);
    // The numbers are little-endian, so 4242, which is 0x1092, appears as 92 10. The header takes
    // 8 bytes, and each slot then takes 8: the id, the kind byte and three zeros. The last eight
    // bytes here are slot 1, where -1 marks an empty slot.
    EXPECT_EQ(head, (std::vector<uint8_t>{4,    3,    2,    1,    0xFF, 0xFF, 0xFF, 0xFF,  //
                                          0x92, 0x10, 0,    0,    1,    0,    0,    0,     //
                                          0xFF, 0xFF, 0xFF, 0xFF, 0,    0,    0,    0}));
    // Slot 247 starts at 8 + 247 * 8 = 1984 and ends at 1992. The eight bytes after it belong to
    // the data size but to no slot, so the filler must survive there.
    const std::vector<uint8_t> tail(bytes.begin() + 1984, bytes.end());
    EXPECT_EQ(tail, (std::vector<uint8_t>{1, 0, 0, 0x7F, 0, 0, 0, 0,  //
                                          0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA}));
    EXPECT_EQ(CentralStorage::decode(bytes), table);
}

TEST(CentralStorageTest, ValuesThatCannotBeInstancesReadAsNone)
{
    struct Case {
        int32_t window;
        uint8_t kind;
        InstanceSlot expected;
    };
    // A slot is valid only with a positive id and a kind of 0 or 1. If either part is wrong the
    // whole slot reads as empty, so 77 with kind 2 does not keep its 77.
    const Case cases[] = {
        {77, 1, {77, InstanceKind::CharacterScreen}},
        {77, 0, {77, InstanceKind::FormProgram}},
        {77, 2, {}},
        {0, 1, {}},
        {-5, 0, {}},
        {INT32_MIN, 255, {}},
    };
    for (const auto& c : cases) {
        std::array<uint8_t, CentralStorage::kDataSize> bytes{};
        const std::span<uint8_t> b = bytes;
        // Offset 0 is the main window, 8 the id of slot 0 and 12 its kind.
        putI32(b, 0, c.window);  // the main window obeys the same rule
        putI32(b, 8, c.window);
        putU8(b, 12, c.kind);
        const CentralStorage table = CentralStorage::decode(bytes);
        EXPECT_EQ(table.slots[0], c.expected) << c.window << "/" << int(c.kind);
        // An unusable main window reads as 0, whereas an empty slot holds -1.
        EXPECT_EQ(table.mainWindow, c.window > 0 ? c.window : 0);
    }
}

TEST(CentralStorageTest, KeyOfADataFolder)
{
    // The key is the upper-cased folder with a fixed ending, so spellings that differ only in case
    // lead to the same table.
    EXPECT_EQ(CentralStorageKey("/srv/Data"), "/SRV/DATAQL6RT_FHS");
    // Outer blanks are dropped, and a number, if given, is appended at the very end, which yields
    // a separate table.
    EXPECT_EQ(CentralStorageKey("  /srv/Data  ", 4711), "/SRV/DATAQL6RT_FHS4711");
    // A backslash turns into an underscore, and upper-casing follows code page 1252, so the byte
    // E9 becomes C9.
    EXPECT_EQ(CentralStorageKey("/srv/a\\b\xe9"), "/SRV/A_B\xc9QL6RT_FHS");
    // A relative folder is first made absolute; otherwise runtimes started in different
    // directories would share one key.
    EXPECT_EQ(CentralStorageKey("rel"),
              UpperCase1252((fs::current_path() / "rel").string()) + "QL6RT_FHS");
}

// ---- The table ---------------------------------------------------------------------------

// Each test gets its own runtime folder and data folder, so parallel runs never meet; the
// fixture removes whatever a failed test left.
struct InstanceTableTest : ::testing::Test {
    // The order of these members matters: root is initialised from folder, so folder must be
    // declared first.
    test::TempFolder folder{"qel-instances"};
    test::ScopedEnv xdg{"XDG_RUNTIME_DIR"};
    fs::path root = folder.path;
    std::string key;

    void SetUp() override
    {
        ASSERT_FALSE(root.empty());
        xdg.Set(root.string());
        key = CentralStorageKey((root / "data").string());
    }
    void TearDown() override { RemoveSharedSegment(key); }
};

// Runtimes simulated in one process: ids in `live` count as running.
struct FakeRuntimes : InstanceTableTest {
    std::set<InstanceId> live{101, 102, 103, 104};
    // The set is looked up at each call, so erasing an id in the middle of a test acts as that
    // runtime's sudden death, with its slots left in place.
    InstanceTable::AliveTest alive = [this](InstanceId id) { return live.count(id) != 0; };
};

TEST_F(FakeRuntimes, SecondStartFindsTheMainAndADeadMainIsReplaced)
{
    InstanceTable first(101, alive);
    EXPECT_EQ(first.claimAsMain(key), 0);
    EXPECT_TRUE(first.isMain());
    first.registerWindow(101, InstanceKind::CharacterScreen);

    InstanceTable second(102, alive);
    // A refused claim returns the id of the living main and leaves the table closed, so the second
    // runtime knows whom to turn to.
    EXPECT_EQ(second.claimAsMain(key), 101);
    EXPECT_FALSE(second.isOpen());
    EXPECT_EQ(second.claimAsMain(key + "102", true), 0);  // MultiRT: a table of its own
    second.close();

    InstanceTable child(103, alive);
    ASSERT_TRUE(child.openAsChild(key));
    EXPECT_EQ(child.mainInstance(), 101);

    // The main dies without closing, so its id is still stored. mainInstance must test that it is
    // alive and not merely read it.
    live.erase(101);
    EXPECT_EQ(child.mainInstance(), 0);
    InstanceTable third(102, alive);
    EXPECT_EQ(third.claimAsMain(key), 0);
    const CentralStorage table = third.snapshot();
    EXPECT_EQ(table.mainWindow, 102);
    EXPECT_EQ(table.slots[0], InstanceSlot{});  // the old main's slots went with it

    third.close();
    InstanceTable orphan(104, alive);
    live.erase(102);
    // The last main is gone as well, and a child must not open a table that has no living main.
    EXPECT_FALSE(orphan.openAsChild(key));
    EXPECT_FALSE(orphan.isOpen());
}

TEST_F(FakeRuntimes, ReleaseAndRegistrationTakeTheFirstFreeSlot)
{
    InstanceTable main(101, alive);
    ASSERT_EQ(main.claimAsMain(key), 0);
    InstanceTable c1(102, alive), c2(103, alive);
    ASSERT_TRUE(c1.openAsChild(key));
    ASSERT_TRUE(c2.openAsChild(key));
    EXPECT_EQ(c1.registerWindow(102, InstanceKind::FormProgram), 0u);
    EXPECT_EQ(c2.registerWindow(103, InstanceKind::FormProgram), 1u);
    c1.clearLastChild();
    // Read through another object than the one that cleared it, which shows that both work on the
    // same shared data.
    EXPECT_EQ(main.snapshot().lastChild, -1);

    c1.releaseInstanceSlot();
    EXPECT_EQ(main.snapshot().slots[0], InstanceSlot{});
    // Slot 0 was released, so it is taken again before any later one, although slot 1 is still in
    // use.
    EXPECT_EQ(main.registerWindow(104, InstanceKind::FormProgram), 0u);

    live.erase(103);  // died without releasing its slot
    // Slot 0 now belongs to 104, which is alive, so the dead 103's slot 1 is the first free one.
    EXPECT_EQ(main.registerWindow(101, InstanceKind::CharacterScreen), 1u);

    // Full table: nothing registered.
    for (std::size_t i = 2; i < CentralStorage::kSlotCount; ++i)
        ASSERT_TRUE(main.registerWindow(101, InstanceKind::CharacterScreen));
    // All slots now belong to living ids, so nothing can be reclaimed and the result is empty.
    EXPECT_FALSE(main.registerWindow(102, InstanceKind::CharacterScreen));
}

TEST_F(FakeRuntimes, CloseCheckRefusesWhileAChildScreenIsOpen)
{
    InstanceTable main(101, alive);
    ASSERT_EQ(main.claimAsMain(key), 0);
    InstanceTable c1(102, alive), c2(103, alive), c3(104, alive);
    for (auto* c : {&c1, &c2, &c3}) ASSERT_TRUE(c->openAsChild(key));
    main.registerWindow(101, InstanceKind::CharacterScreen);  // its own screen never refuses
    c1.registerWindow(102, InstanceKind::FormProgram);
    c2.registerWindow(103, InstanceKind::CharacterScreen);
    c3.registerWindow(104, InstanceKind::FormProgram);

    const auto fromChild = c1.closeCheck();
    // A child may close whatever else is open, and it learns which instance to bring to the front:
    // the main.
    EXPECT_TRUE(fromChild.allowed);
    EXPECT_EQ(fromChild.activate, 101);

    const auto refused = main.closeCheck();
    // The character screen of 103 blocks the main. No form programs are reported on a refusal, so
    // the caller has none to close, and the table stays open.
    EXPECT_FALSE(refused.allowed);
    EXPECT_TRUE(refused.formPrograms.empty());
    EXPECT_TRUE(main.isOpen());

    c2.releaseInstanceSlot();
    const auto passed = main.closeCheck();
    EXPECT_TRUE(passed.allowed);
    // With only form programs left the main may close. They come back in slot order, and the
    // main's table is closed by the same call.
    EXPECT_EQ(passed.formPrograms, (std::vector<InstanceId>{102, 104}));
    EXPECT_FALSE(main.isOpen());
}

TEST_F(FakeRuntimes, NextInstanceWrapsAroundTheSlots)
{
    InstanceTable main(101, alive);
    ASSERT_EQ(main.claimAsMain(key), 0);
    InstanceTable c1(102, alive), c2(103, alive), lone(104, alive);
    for (auto* c : {&c1, &c2, &lone}) ASSERT_TRUE(c->openAsChild(key));
    EXPECT_EQ(lone.nextInstance(), 0);  // not registered: nothing happens

    main.registerWindow(101, InstanceKind::CharacterScreen);  // slot 0
    c1.registerWindow(102, InstanceKind::CharacterScreen);    // slot 1
    c2.registerWindow(103, InstanceKind::CharacterScreen);    // slot 2

    EXPECT_EQ(main.nextInstance(), 101);  // the main takes the first slot in use
    // The search starts after the caller's own slot: from slot 1 it finds 103 in slot 2.
    EXPECT_EQ(c1.nextInstance(), 103);
    EXPECT_EQ(c2.nextInstance(), 101);  // wraps
    live.erase(101);
    // From slot 2 the search wraps to slot 0, passes over the dead 101 and stops at 102 in slot 1.
    EXPECT_EQ(c2.nextInstance(), 102);

    live = {101, 104};
    lone.registerWindow(104, InstanceKind::CharacterScreen);  // the dead ones' slot 1
    // From slot 1 the dead 103 in slot 2 is skipped, and the search wraps round to 101 in slot 0.
    EXPECT_EQ(lone.nextInstance(), 101);
    live = {104};
    EXPECT_EQ(lone.nextInstance(), 104);  // the only runtime: its own stays in front
}

TEST_F(FakeRuntimes, ATableNotOpenDoesNothing)
{
    InstanceTable table(101, alive);
    EXPECT_FALSE(table.registerWindow(101, InstanceKind::CharacterScreen));
    table.releaseInstanceSlot();
    table.clearLastChild();
    EXPECT_EQ(table.mainInstance(), 0);
    EXPECT_EQ(table.nextInstance(), 0);
    EXPECT_TRUE(table.closeCheck().allowed);
    // None of the calls above may create the shared segment as a side effect.
    EXPECT_FALSE(SharedSegmentExists(key));
}

// ---- Real processes ----------------------------------------------------------------------

// A forked runtime: runs `body` with a pipe to report on and a pipe to wait on, then ends
// without running any destructor of the parent's objects it inherited.
struct Runtime {
    pid_t pid = -1;
    int report = -1;  // parent reads
    int go = -1;      // parent writes; closing it releases the child

    template <class Body>
    static Runtime start(Body body)
    {
        // `up` carries reports from child to parent, `down` carries the release signal the other
        // way.
        int up[2], down[2];
        if (pipe(up) != 0 || pipe(down) != 0) std::abort();
        Runtime r;
        r.pid = fork();
        if (r.pid == 0) {
            close(up[0]);
            // The child must drop its own copy of the writing end. While it held one, waitFor
            // would never see the end of the pipe.
            close(down[1]);
            int code = 0;
            // An exception must not travel on into the child's copy of the test runner, so it
            // becomes exit code 99, which finish then reports.
            try {
                code = body(up[1], down[0]);
            } catch (...) {
                code = 99;
            }
            _exit(code);
        }
        // With the parent's copy closed, a child that dies early ends the pipe, and read32 returns
        // instead of blocking.
        close(up[1]);
        close(down[0]);
        r.report = up[0];
        r.go = down[1];
        return r;
    }
    int32_t read32() const
    {
        int32_t v = 0;
        // Blocks until the child reports. A closed pipe or a short read gives -999, which is
        // neither an answer of 0 nor a process id.
        return ::read(report, &v, sizeof v) == sizeof v ? v : -999;
    }
    // Children inherit each other's pipe ends, so release every runtime before reaping any.
    void release()
    {
        if (go >= 0) close(go);
        // Marks the pipe as closed, because finish calls release again and must not close a
        // descriptor number that may since have been reused.
        go = -1;
    }
    int finish()
    {
        release();
        close(report);
        int status = 0;
        waitpid(pid, &status, 0);
        // An exit code comes back as it is and a signal as its negative number, so one value tells
        // both endings apart.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    }
};

void write32(int fd, int32_t v)
{
    (void)!::write(fd, &v, sizeof v);
}
void waitFor(int fd)
{
    char c;
    // The bytes themselves do not matter. The loop ends when the last writing end is closed.
    while (::read(fd, &c, 1) > 0) { }
}

TEST_F(InstanceTableTest, RuntimesStartingAtOnceAgreeOnOneMain)
{
    // Made before the forks so that each child inherits it. All of them block on the same pipe,
    // and one close lets them go together.
    int startGate[2];
    ASSERT_EQ(pipe(startGate), 0);
    std::vector<Runtime> runtimes;
    for (int i = 0; i < 6; ++i) {
        runtimes.push_back(Runtime::start([&](int report, int go) {
            // As long as any child kept this end open, the gate would stay shut for all of them.
            close(startGate[1]);
            InstanceEndpoint self;
            waitFor(startGate[0]);  // all start together
            InstanceTable table(self.id());
            write32(report, table.claimAsMain(key));
            waitFor(go);  // stay alive until every claim is made
            return 0;
        }));
    }
    close(startGate[0]);
    close(startGate[1]);

    std::vector<InstanceId> mains, others;
    for (auto& r : runtimes) {
        // The main answers 0 and is noted by its process id; the others answer with the id of the
        // main they found. The later comparison therefore relies on an endpoint's id being the
        // process id.
        const int32_t answer = r.read32();
        (answer == 0 ? mains : others).push_back(answer == 0 ? r.pid : answer);
    }
    // A separate pass is needed: the sixth runtime holds copies of the first five's writing ends,
    // so finishing the first on its own would wait forever.
    for (auto& r : runtimes) r.release();
    for (auto& r : runtimes) EXPECT_EQ(r.finish(), 0);
    ASSERT_EQ(mains.size(), 1u);
    for (InstanceId other : others) EXPECT_EQ(other, mains[0]);
    // Each body has destroyed its table and endpoint by now, so neither the segment nor any file
    // in the runtime folder may remain.
    EXPECT_FALSE(SharedSegmentExists(key));
    EXPECT_TRUE(fs::is_empty(RuntimeFolder()));
}

TEST_F(InstanceTableTest, AKilledMainLeavesATableTheNextStartTakesOver)
{
    Runtime dead = Runtime::start([&](int report, int go) {
        InstanceEndpoint self;
        InstanceTable table(self.id());
        write32(report, table.claimAsMain(key));
        // If no slot is free, value() throws and the child ends with 99 instead of reporting a
        // wrong slot.
        write32(report, table.registerWindow(self.id(), InstanceKind::CharacterScreen).value());
        waitFor(go);
        return 0;
    });
    ASSERT_EQ(dead.read32(), 0);
    ASSERT_EQ(dead.read32(), 0);

    InstanceEndpoint self;
    {
        // The inner scope destroys this table after its refused claim. That must not remove the
        // segment, which still belongs to the living main.
        InstanceTable second(self.id());
        EXPECT_EQ(second.claimAsMain(key), dead.pid);
    }
    kill(dead.pid, SIGKILL);
    // SIGKILL runs no destructors, so the table stays as it was. finish also reaps the process,
    // which would otherwise linger as a zombie under its id.
    EXPECT_EQ(dead.finish(), -SIGKILL);
    ASSERT_TRUE(SharedSegmentExists(key));

    InstanceTable table(self.id());
    EXPECT_EQ(table.claimAsMain(key), 0);
    EXPECT_EQ(table.snapshot().mainWindow, self.id());
    // Slot 0 was the dead main's; getting it back shows that the takeover started with an empty
    // table.
    EXPECT_EQ(table.registerWindow(self.id(), InstanceKind::CharacterScreen), 0u);
    table.close();
    EXPECT_FALSE(SharedSegmentExists(key));
}

TEST_F(InstanceTableTest, ASlotOfADeadChildIsFree)
{
    InstanceEndpoint self;
    InstanceTable main(self.id());
    ASSERT_EQ(main.claimAsMain(key), 0);

    // Forked after the claim, since openAsChild needs a living main. The child also inherits a
    // copy of `main`, which its _exit leaves undestroyed.
    Runtime child = Runtime::start([&](int report, int go) {
        InstanceEndpoint me;
        InstanceTable table(me.id());
        write32(report, table.openAsChild(key) ? 1 : 0);
        write32(report, table.registerWindow(me.id(), InstanceKind::CharacterScreen).value());
        waitFor(go);
        return 0;
    });
    ASSERT_EQ(child.read32(), 1);
    ASSERT_EQ(child.read32(), 0);
    EXPECT_FALSE(main.closeCheck().allowed);

    kill(child.pid, SIGKILL);
    child.finish();
    // The main had not registered a window before, so slot 0 can only be the one the killed child
    // left behind.
    EXPECT_EQ(main.registerWindow(self.id(), InstanceKind::CharacterScreen), 0u);
    // The remaining screen is the main's own and does not count against it. The permitted close
    // also removes the segment.
    EXPECT_TRUE(main.closeCheck().allowed);
    EXPECT_FALSE(SharedSegmentExists(key));
}

}  // namespace
}  // namespace qel
