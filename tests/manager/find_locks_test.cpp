// Finds of records another user holds: the read lock of multi-user mode, the lock trap in
// character-screen and form programs, the retries, the question and the no-retry find.
#include <sqlite3.h>

#include <thread>

#include "data/recman/record_manager.h"
#include "tests/manager/find_fixture.h"
#include "tests/support/fake_control_services.h"
#include "tests/support/forked_runtime.h"

namespace qel::test {
namespace {

using files::TrimRight;

class FindLocks : public FindFixture {
protected:
    void SetUp() override
    {
        FindFixture::SetUp();
        if (HasFatalFailure()) return;
        Settings().muNumRetries = 2;
        manager().SetRetryWait([this](std::chrono::milliseconds delay) {
            ++waits_;
            EXPECT_LE(delay.count(), 4000);
            if (releaseOnWait_) Release();
        });
    }

    bool releaseOnWait_ = false;
    int waits_ = 0;
};

TEST_F(FindLocks, MultiUserModeRLocksWhatItReads)
{
    Settings().multiUser = false;
    int32_t h = Open(kRecman, "R");
    ASSERT_EQ(Find("F KEY @1"), 0);
    EXPECT_FALSE(manager().FileState(3, h));

    Settings().multiUser = true;
    h = Open(kRecman, "R");
    ASSERT_EQ(Find("F KEY @1"), 0);
    EXPECT_TRUE(manager().FileState(3, h));
    // A find that asks for no lock gives the held one back first.
    ASSERT_EQ(Find("N NLOCK"), 0);
    EXPECT_FALSE(manager().FileState(3, h));

    h = Open(kTable, "R");
    ASSERT_EQ(Find("F KEY @1"), 0);
    EXPECT_TRUE(manager().FileState(3, h));
}

TEST_F(FindLocks, ALockedRecordIsRetriedThenTheUserIsAsked)
{
    HoldRecord();
    Open(kRecman, "R");
    // The question is answered "no": the program stops.
    ASSERT_TRUE(RunLines({"FINDV M FNUM H KEY @1 VAL \"P00003\"", "HIT = 1"}));
    EXPECT_EQ(waits_, 2);
    EXPECT_TRUE(Shown("The record is locked by another user: STOCK")) << testing::PrintToString(Boxes());
    EXPECT_EQ(Int("HIT"), 0);
    EXPECT_EQ(manager().LastStatus(), 84);
    EXPECT_FALSE(manager().FileState(2, Int("H")));

    // A retry that finds the record free reads and locks it.
    HoldRecord();
    releaseOnWait_ = true;
    waits_ = 0;
    const int32_t h = Open(kRecman, "R");
    EXPECT_EQ(Find("M KEY @1 VAL \"P00003\""), 0);
    EXPECT_EQ(waits_, 1);
    EXPECT_TRUE(manager().FileState(3, h));
    EXPECT_EQ(TrimRight(Text("SKU")), "P00003");
}

// A record-manager file another runtime is writing is waited for through the manager's own
// wait, and the find reads the record once the writer is done; one that stays busy is a
// locked file to the find: retried, then the user is asked.
TEST_F(FindLocks, AFileAnotherRuntimeWritesIsWaitedForThroughTheManagersWait)
{
    const std::string stock = (folder() / "STOCK.B").string();
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(stock.c_str(), &other), SQLITE_OK);
    const auto write = [&] {
        ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    };
    const auto done = [&] { sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr); };
    Open(kRecman);
    manager().SetRetryWait([&](std::chrono::milliseconds) {
        if (++waits_ == 3) done();
    });
    write();
    EXPECT_EQ(Find("M KEY @1 VAL \"P00003\""), 0);
    EXPECT_EQ(waits_, 3);
    EXPECT_EQ(TrimRight(Text("SKU")), "P00003");

    rm::RecordManager::Waits waits = rm::TheRecordManager().waits();
    const rm::RecordManager::Waits before = waits;
    waits.busy = std::chrono::milliseconds(30);
    rm::TheRecordManager().setWaits(waits);
    manager().SetRetryWait([&](std::chrono::milliseconds delay) {
        ++waits_;
        std::this_thread::sleep_for(std::min(delay, std::chrono::milliseconds(5)));
    });
    const int32_t h = Open(kRecman);
    waits_ = 0;
    write();
    ASSERT_TRUE(RunLines({"FINDV M FNUM H KEY @1 VAL \"P00002\"", "HIT = 1"}));
    done();
    rm::TheRecordManager().setWaits(before);
    sqlite3_close(other);
    EXPECT_GT(waits_, 2) << "the engine's own waits and the find's two retries";
    EXPECT_TRUE(Shown("The record is locked by another user: STOCK"))
        << testing::PrintToString(Boxes());
    EXPECT_EQ(manager().LastStatus(), rm::kStatusFileLocked);
    EXPECT_EQ(Int("HIT"), 0);
    EXPECT_FALSE(manager().FileState(2, h));
}

TEST_F(FindLocks, TheLockTrapOfScreenAndFormPrograms)
{
    HoldRecord();
    // A character-screen program's trap is raised before any retry.
    Open(kRecman, "R");
    ASSERT_TRUE(RunLines({"TRAP RLCK GOTO LOCKED", "FINDV M FNUM H KEY @1 VAL \"P00003\"",
                          "HIT = 1", "QUIT", "LOCKED:", "HIT = 2"}));
    EXPECT_EQ(Int("HIT"), 2);
    EXPECT_EQ(waits_, 0);

    // A form program retries first; "return false" then gives up without asking.
    waits_ = 0;
    Fresh(true);
    OpenIn(kRecman, "R");
    ASSERT_TRUE(RunLines({"TRAP RLCK RET_FALSE", "FINDV M FNUM H KEY @1 VAL \"P00003\"",
                          "HIT = 1"}));
    EXPECT_EQ(waits_, 2);
    EXPECT_EQ(Int("HIT"), 1);
    EXPECT_EQ(manager().LastStatus(), 84);

    // A gosub label runs as an event after the retries; its false ends the find.
    waits_ = 0;
    Fresh(true);
    OpenIn(kRecman, "R");
    ASSERT_TRUE(RunLines({"DEFINE RUNS TYPE R", "TRAP RLCK GOSUB LOCKED",
                          "FINDV M FNUM H KEY @1 VAL \"P00003\"", "HIT = 1", "QUIT", "LOCKED:",
                          "RUNS = RUNS + 1", "RET 0"}));
    EXPECT_EQ(waits_, 2);
    EXPECT_EQ(Int("RUNS"), 1);
    EXPECT_EQ(Int("HIT"), 1);
    EXPECT_FALSE(Shown("Do you want to try again"));

    // Without the trap a form program is asked; "no" ends its running event and the program.
    Fresh(true);
    OpenIn(kRecman, "R");
    ASSERT_TRUE(RunLines({"FINDV M FNUM H KEY @1 VAL \"P00003\"", "HIT = 1"}));
    EXPECT_TRUE(Shown("Do you want to try again"));
    EXPECT_EQ(Int("HIT"), 0);
    EXPECT_TRUE(program().run.stopFlag);
}

TEST_F(FindLocks, AnIgnoredLockTrapShowsItsMessageAndKeepsTrying)
{
    FakeScreenServices screen;
    HoldRecord();
    Open(kRecman, "R");
    manager().SetRetryWait([this](std::chrono::milliseconds) {
        if (++waits_ == 3) Release();
    });
    ASSERT_TRUE(RunLines({"TRAP RLCK IGNR X", "FINDV M FNUM H KEY @1 VAL \"P00003\"", "HIT = 1"}));
    EXPECT_EQ(Int("HIT"), 1);
    EXPECT_EQ(TrimRight(Text("SKU")), "P00003");
    // Shown long enough to be read, never asked.
    EXPECT_TRUE(screen.Called("MessageWindow The record is locked by another user: STOCK 3000"))
        << testing::PrintToString(screen.calls);
    EXPECT_FALSE(Shown("Do you want to try again"));
}

TEST_F(FindLocks, LockingTheCurrentRecordOnRequest)
{
    const int32_t h = Open(kRecman, "O");
    ASSERT_EQ(Find("M KEY @1 VAL \"P00003\""), 0);
    EXPECT_FALSE(manager().FileState(3, h));  // mode O locks only when asked
    EXPECT_TRUE(manager().LockCurrentRecord(h, true));
    EXPECT_TRUE(manager().FileState(3, h));
    manager().UnlockAll();
    EXPECT_FALSE(manager().FileState(3, h));

    HoldRecord();
    EXPECT_FALSE(manager().LockCurrentRecord(h, true));
    EXPECT_FALSE(manager().FileState(3, h));
    EXPECT_TRUE(manager().LockCurrentRecord(h, false));
}

TEST_F(FindLocks, TheNoRetryFindGivesUpAtOnce)
{
    HoldRecord();
    const int32_t h = Open(kRecman, "R");
    ASSERT_TRUE(RunLines({"SKU = \"P00003\""}));
    files::FindRequest r;
    r.handle = h;
    r.mode = 'M';
    r.keyNumber = 1;
    r.failureLabel = files::kNoRetries;
    program().run.stopFlag = false;
    manager().FindRecord(r);
    EXPECT_EQ(manager().LastStatus(), 84);
    EXPECT_EQ(waits_, 0);
    EXPECT_FALSE(Shown("Do you want to try again"));
    EXPECT_FALSE(program().run.stopFlag);
}

TEST_F(FindLocks, ATableRecordHeldByAnotherRuntime)
{
    const std::string path = (folder() / "PARTS.DBF").string();
    ForkedRuntime other([&](ForkedRuntime& self) {
        const Code4 c = code4initP();
        const Data4 t = c != 0 ? d4open(c, path) : 0;
        if (t == 0 || d4lockInternal(t, 3) != 0) return 1;
        self.ready();
        self.waitGo();
        return 0;
    });
    ASSERT_TRUE(other.waitReady());
    // The lock is tried "MU Num Retries" times in all, then the user is asked.
    const int32_t h = Open(kTable, "R");
    EXPECT_EQ(Find("M KEY @1 VAL \"P00003\""), 84);
    EXPECT_EQ(waits_, 1);
    EXPECT_TRUE(Shown("The record is locked by another user: PARTS"));
    EXPECT_FALSE(manager().FileState(2, h));
    EXPECT_EQ(TrimRight(Text("PARTNO")), "");

    // The other runtime lets go while we wait: the record is read again and locked.
    waits_ = 0;
    manager().SetRetryWait([&](std::chrono::milliseconds) {
        ++waits_;
        other.go();
        other.wait();
    });
    Open(kTable, "R");
    EXPECT_EQ(Find("M KEY @1 VAL \"P00003\""), 0);
    EXPECT_EQ(waits_, 1);
    EXPECT_TRUE(manager().FileState(3, Int("H")));
    EXPECT_EQ(TrimRight(Text("PARTNO")), "P00003");
}

}  // namespace
}  // namespace qel::test
