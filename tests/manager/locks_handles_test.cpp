// A record-manager file locked by someone else at open, the waits between tries, and handles
// from operands.
#include <QCoreApplication>
#include <QTimer>
#include <chrono>
#include <optional>

#include "tests/manager/manager_fixture.h"

namespace qel::test {
namespace {

// Plays the second client with a bare TFileControl instead of a manager slot, so the lock is real
// to the record manager while the program under test holds no handle to it. held_ says whether
// that open still needs its close.
class ManagerLocks : public ManagerFixture {
protected:
    // Another client of this runtime holds VENDOR.B exclusively until Release().
    void HoldExclusively()
    {
        holder_.client = files::SystemClient();
        holder_.client[0] = 'Z';
        const std::string path = (folder() / "VENDOR.B").string();
        std::copy(path.begin(), path.end(), holder_.keyBuffer.begin());
        uint8_t owner = 0;
        uint32_t n = 1;
        ASSERT_EQ(manager().BtrieveCall(rm::kOpOpen, holder_, &owner, n, rm::kModeExclusive), 0);
        // ASSERT_EQ leaves this helper when the open fails, so held_ stays false and no close is
        // sent for a file that was not opened.
        held_ = true;
    }
    void Release()
    {
        // Release can run from a retry wait and again from TearDown; only the first call after a
        // successful open closes the file.
        if (!held_) return;
        uint32_t n = 0;
        manager().BtrieveCall(rm::kOpClose, holder_, nullptr, n, 0);
        held_ = false;
    }
    void TearDown() override
    {
        // The close goes through manager(), which the base TearDown destroys, so it has to come
        // first.
        Release();
        ManagerFixture::TearDown();
    }

    files::TFileControl holder_;
    bool held_ = false;
};

// A timer or a posted call could run program code in the middle of a save that waits.
TEST(PaintingWait, LastsItsTimeAndDeliversNoTimerOrPostedCall)
{
    int argc = 1;
    char name[] = "manager_tests";
    char* argv[] = {name, nullptr};
    // Qt allows one application object per process, so one is made only when none exists yet. It
    // keeps references to argc and argv, which are declared earlier and so outlive it.
    std::optional<QCoreApplication> app;
    if (QCoreApplication::instance() == nullptr) app.emplace(argc, argv);
    bool timer = false, posted = false;
    // The zero timer and the queued call are both due before the wait starts, so a wait that ran
    // the ordinary event loop would deliver them.
    QTimer::singleShot(0, [&] { timer = true; });
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&] { posted = true; }, Qt::QueuedConnection);
    const auto start = std::chrono::steady_clock::now();
    files::PaintingWait(std::chrono::milliseconds(60));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(60));
    EXPECT_FALSE(timer);
    EXPECT_FALSE(posted);
    // They were kept for the next wait that may run them.
    for (int i = 0; i < 10 && !(timer && posted); ++i) QCoreApplication::processEvents();
    EXPECT_TRUE(timer && posted);
}

TEST_F(ManagerLocks, ALockedFileRaisesTheLockTrapWhenItIsSet)
{
    HoldExclusively();
    int waits = 0;
    manager().SetRetryWait([&](std::chrono::milliseconds) { ++waits; });
    ASSERT_TRUE(RunLines({"DEFINE H,HIT TYPE R", "TRAP RLCK GOTO LOCKED",
                          "OPENV \"VENDOR.B\" FNUM H", "HIT = 1", "QUIT", "LOCKED:", "HIT = 2"}));
    // 2 can come only from LOCKED: had the open line fallen through, HIT would be 1 and QUIT would
    // end the program before the label.
    EXPECT_EQ(Int("HIT"), 2);
    EXPECT_EQ(program().files.lastOpenResult, 2);
    EXPECT_EQ(manager().LastStatus(), 85);
    EXPECT_EQ(waits, 0);  // no retries, no question
    EXPECT_FALSE(Shown("try again"));
}

TEST_F(ManagerLocks, RetriesThenAsksThenStopsOrRaisesLeaveExit)
{
    HoldExclusively();
    int waits = 0;
    manager().SetRetryWait([&](std::chrono::milliseconds) { ++waits; });
    Settings().muNumRetries = 2;
    // The question is answered "no": without trap 17 the program stops.
    ASSERT_TRUE(RunLines({"DEFINE H,HIT TYPE R", "OPENV \"VENDOR.B\" FNUM H", "HIT = 1"}));
    // One wait for each retry allowed by muNumRetries; the callback only counts, so the test does
    // not sleep.
    EXPECT_EQ(waits, 2);
    EXPECT_TRUE(Shown("VENDOR")) << ::testing::PrintToString(Boxes());
    EXPECT_EQ(Int("HIT"), 0);
    EXPECT_EQ(program().files.lastOpenResult, 2);

    // With trap 17 set it is raised instead.
    Fresh();
    ASSERT_TRUE(RunLines({"DEFINE H,HIT TYPE R", "TRAP L_EXIT GOTO LEAVE",
                          "OPENV \"VENDOR.B\" FNUM H", "HIT = 1", "QUIT", "LEAVE:", "HIT = 3"}));
    EXPECT_EQ(Int("HIT"), 3);
}

TEST_F(ManagerLocks, ARetryThatFindsTheFileFreeOpensIt)
{
    HoldExclusively();
    // The holder lets go inside the first wait: the first try meets the lock and the next one
    // finds the file free.
    manager().SetRetryWait([&](std::chrono::milliseconds) { Release(); });
    ASSERT_TRUE(RunLines({"DEFINE H TYPE R", "OPENV \"VENDOR.B\" FNUM H"}));
    EXPECT_EQ(program().files.lastOpenResult, 0);
    EXPECT_NE(manager().Slot(Int("H")), nullptr);
}

using ManagerHandles = ManagerFixture;

TEST_F(ManagerHandles, HandlesResolveByNameBufferNumberAndValue)
{
    const int32_t h = OpenVendor();
    ASSERT_NE(h, 0);
    // Lower case and trailing blanks on purpose: the name must still match the open VENDOR file.
    const int32_t name = program().AddConst(EncodeConst(AlphaConst("vendor  ")));
    ASSERT_GE(name, 0);
    const int32_t entry = manager().BufferTableIndex(h);
    program().files.lastFile = 0;
    struct Case {
        char type;
        uint32_t ref;
        int32_t handle;
    } cases[] = {
        {'C', static_cast<uint32_t>(name), h},
        {'B', static_cast<uint32_t>(entry), h},
        {'N', static_cast<uint32_t>(h), h},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // Cleared for each case, so the check of lastFile below proves that this very call set it.
        program().files.lastFile = 0;
        EXPECT_EQ(manager().ResolveHandle(c.type, c.ref, true, false), c.handle);
        EXPECT_EQ(program().files.lastFile, c.handle);
        EXPECT_EQ(program().files.lastHandleResolved, c.handle);
    }
    // No operand: the default search file, else the last file.
    program().files.searchFile = 0;
    program().files.lastFile = h;
    EXPECT_EQ(manager().ResolveHandle(0, 0, false, false), h);
    EXPECT_FALSE(Shown(std::string(files::kNoFileText)));

    // Nothing at all: the fatal message, unless asked for quiet.
    program().files.lastFile = 0;
    EXPECT_EQ(manager().ResolveHandle(0, 0, false, true), 0);
    EXPECT_FALSE(Shown(std::string(files::kNoFileText)));
    EXPECT_EQ(manager().ResolveHandle(0, 0, false, false), 0);
    EXPECT_TRUE(Shown(std::string(files::kNoFileText)));
    EXPECT_EQ(program().files.lastHandleResolved, 0);
}

TEST_F(ManagerHandles, ABadHandleIsAFatalErrorAndNothingElse)
{
    for (int32_t handle : {0, -1, 7, 255, 1000}) {
        SCOPED_TRACE(handle);
        // Cleared for each handle, so that each one has to stop the program by itself.
        program().run.stopFlag = false;
        EXPECT_FALSE(manager().ValidHandle(handle));
        EXPECT_TRUE(program().run.stopFlag);
    }
    EXPECT_TRUE(Shown(std::string(files::kBadHandleText)));
    EXPECT_EQ(manager().RecordWidth(255), 0);
    EXPECT_EQ(manager().FileKind(255), ' ');
}

}  // namespace
}  // namespace qel::test
