#include "platform/shared_memory.h"
#include "tests/support/scoped_environment.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

namespace qel {
namespace {

namespace fs = std::filesystem;

// Every test gets its own runtime folder and segment names of its own, so parallel runs
// never meet; whatever a failing test leaves behind is removed here.
struct SharedMemoryTest : ::testing::Test {
    test::TempFolder folder{"qel-shm-test"};
    test::ScopedEnv xdg{"XDG_RUNTIME_DIR"};
    fs::path runtimeRoot = folder.path;

    void SetUp() override
    {
        ASSERT_FALSE(runtimeRoot.empty());
        xdg.Set(runtimeRoot.string());
    }
    void TearDown() override
    {
        RemoveSharedSegment(identity("a"));
        RemoveSharedSegment(identity("b"));
        RemoveSharedSegment(identity("c"));
    }
    // A data-folder identity unique to this test run.
    std::string identity(const std::string& tag) const
    {
        return runtimeRoot.string() + "/DATA_" + tag;
    }
};

// Waits for a child and gives its exit code (or -signal).
int reap(pid_t pid)
{
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

// ---- Names -------------------------------------------------------------------------------

TEST(SharedObjectNameTest, ReplacesSeparatorsAndCarriesTheUser)
{
    struct Case {
        std::string identity;
        uid_t uid;
        std::string expected;
    };
    const Case cases[] = {
        {"/HOME/ANN/DATAQL6RT_FHS", 1000, "_HOME_ANN_DATAQL6RT_FHS.1000"},
        {"C:\\APPS\\DATA", 0, "C:_APPS_DATA.0"},
        {std::string("A\0B", 3), 7, "A_B.7"},
        {"ODD NAME;$(x)", 42, "ODD NAME;$(x).42"},
    };
    for (const auto& c : cases) EXPECT_EQ(SharedObjectName(c.identity, c.uid), c.expected);
    EXPECT_NE(SharedObjectName("X", 1), SharedObjectName("X", 2));
}

TEST(SharedObjectNameTest, LongNamesAreHashedWithinTheLimit)
{
    const std::string longA = "/" + std::string(300, 'A');
    std::string longB = longA;
    longB.back() = 'B';
    std::string longSlash = longA;
    longSlash[0] = '\\';  // differs only in a character that sanitising replaces

    const std::string a = SharedObjectName(longA, 1000);
    EXPECT_LE(a.size(), kMaxSharedNameLength);
    EXPECT_TRUE(a.ends_with(".1000"));
    EXPECT_EQ(a.find('/'), std::string::npos);
    EXPECT_EQ(a, SharedObjectName(longA, 1000));
    EXPECT_NE(a, SharedObjectName(longB, 1000));
    EXPECT_NE(a, SharedObjectName(longSlash, 1000));

    const std::string fits(kMaxSharedNameLength - 5, 'F');
    EXPECT_EQ(SharedObjectName(fits, 1000), fits + ".1000");
    EXPECT_NE(SharedObjectName(fits + "F", 1000), fits + "F.1000");
}

TEST_F(SharedMemoryTest, RuntimeFolderIsPrivateAndRefusedOtherwise)
{
    const fs::path folder = RuntimeFolder();
    struct stat st { };
    ASSERT_EQ(lstat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    chmod(folder.c_str(), 0755);
    EXPECT_THROW(RuntimeFolder(), std::system_error);
    fs::remove(folder);
    fs::create_directory_symlink(runtimeRoot, folder);
    EXPECT_THROW(RuntimeFolder(), std::system_error);
}

// ---- Lock --------------------------------------------------------------------------------

TEST_F(SharedMemoryTest, ALockExcludesOthersAndDiesWithItsHolder)
{
    NamedLock mine("test.lock");
    NamedLock other("test.lock");  // another holder in this process excludes too
    ASSERT_TRUE(mine.try_lock());
    EXPECT_FALSE(other.try_lock());
    mine.unlock();

    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    if (child == 0) {
        NamedLock held("test.lock");
        held.lock();
        (void)!write(ready[1], "x", 1);
        pause();  // killed while holding it
        _exit(0);
    }
    char c;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    EXPECT_FALSE(mine.try_lock());
    kill(child, SIGKILL);
    reap(child);
    close(ready[0]);
    close(ready[1]);
    EXPECT_TRUE(mine.try_lock());
    mine.unlock();
}

// ---- Segments ----------------------------------------------------------------------------

TEST_F(SharedMemoryTest, TwoOpensShareOneSegmentAndTheLastCloseRemovesIt)
{
    {
        SharedSegment first(identity("a"), 100);
        SharedSegment second(identity("a"), 100);
        EXPECT_TRUE(first.created());
        EXPECT_FALSE(second.created());
        EXPECT_EQ(second.openCount(), 2u);
        ASSERT_EQ(first.data().size(), 100u);
        EXPECT_EQ(first.data()[99], 0);
        first.data()[99] = 0x5A;
        EXPECT_EQ(second.data()[99], 0x5A);
        first.close();
        EXPECT_TRUE(SharedSegmentExists(identity("a")));
        EXPECT_EQ(second.openCount(), 1u);
    }
    EXPECT_FALSE(SharedSegmentExists(identity("a")));
    EXPECT_TRUE(fs::is_empty(RuntimeFolder()));  // the lock files went with it

    SharedSegment again(identity("a"), 100);
    EXPECT_TRUE(again.created());
    EXPECT_EQ(again.data()[99], 0);
}

// A runtime killed midway leaves its segment and lock files behind; the next open finds the
// users lock free and takes the name over: a fresh segment of the size it asks for, as if
// none had been there, and one that is still used is shared as ever.
TEST_F(SharedMemoryTest, AUserThatDiedDoesNotKeepTheSegment)
{
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    if (child == 0) {
        SharedSegment segment(identity("a"), 16);
        SharedSegment other(identity("c"), 16);
        segment.data()[0] = 1;
        (void)!write(ready[1], "x", 1);
        pause();  // killed below, never closes
        _exit(0);
    }
    char c;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    kill(child, SIGKILL);
    EXPECT_EQ(reap(child), -SIGKILL);
    close(ready[0]);
    close(ready[1]);

    EXPECT_TRUE(SharedSegmentExists(identity("a")));
    EXPECT_FALSE(fs::is_empty(RuntimeFolder()));
    {
        SharedSegment segment(identity("a"), 32);
        EXPECT_TRUE(segment.created());
        ASSERT_EQ(segment.data().size(), 32u);
        EXPECT_EQ(segment.data()[0], 0);
        EXPECT_EQ(segment.openCount(), 1u);
        SharedSegment second(identity("a"), 32);
        EXPECT_FALSE(second.created());
        EXPECT_EQ(second.openCount(), 2u);
    }
    EXPECT_FALSE(SharedSegmentExists(identity("a")));
    {
        // The other name left behind is taken over by the first open that needs it.
        SharedSegment probe(identity("c"), 0);
        EXPECT_TRUE(probe.created());
    }
    EXPECT_TRUE(fs::is_empty(RuntimeFolder()));  // nothing of the dead run piles up
}

TEST_F(SharedMemoryTest, ASegmentOthersCanReachIsRefused)
{
    const std::string path = "/" + SharedObjectName(identity("b"));
    const int fd = shm_open(path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    fchmod(fd, 0644);
    close(fd);
    EXPECT_THROW(SharedSegment(identity("b"), 16), std::system_error);
    EXPECT_TRUE(SharedSegmentExists(identity("b")));  // not ours to remove either
}

TEST_F(SharedMemoryTest, ASegmentMapsIntoTheProgramAddressSpace)
{
    AddressSpace space(1 << 20);
    const std::size_t blocksBefore = space.blockCount();
    SharedSegment plain(identity("a"), 5000);
    {
        SharedSegment mapped(identity("a"), 5000, &space);
        const VAddr at = mapped.programAddress();
        ASSERT_NE(at, kNil);
        EXPECT_EQ(mapped.data().data(), space.span(at, 5000).data());

        space.writeU32(at + 4996, 0xA1B2C3D4);
        EXPECT_EQ(plain.data()[4996], 0xD4);
        plain.data()[0] = 0x77;
        EXPECT_EQ(space.readU8(at), 0x77);

        // The rest of the space still allocates around it.
        EXPECT_NE(space.allocate(64), kNil);
    }
    EXPECT_EQ(space.blockCount(), blocksBefore + 1);
    // Once closed, the program's pages are its own again.
    const VAddr reused = space.allocate(8192);
    ASSERT_NE(reused, kNil);
    space.fill(reused, 8192, 0xEE);
    EXPECT_EQ(plain.data()[0], 0x77);
    EXPECT_EQ(plain.data()[4996], 0xD4);
}

// ---- Instances ---------------------------------------------------------------------------

TEST_F(SharedMemoryTest, AnEndpointIsAliveWhileItExists)
{
    InstanceId id = 0;
    {
        InstanceEndpoint self;
        id = self.id();
        EXPECT_EQ(id, getpid());
        EXPECT_TRUE(InstanceAlive(id));
        EXPECT_THROW(InstanceEndpoint{}, std::system_error);
    }
    EXPECT_FALSE(InstanceAlive(id));
    EXPECT_FALSE(InstanceAlive(0));
    EXPECT_FALSE(InstanceAlive(-1));
    // A live process that is no runtime of ours.
    EXPECT_FALSE(InstanceAlive(getppid()));
}

TEST_F(SharedMemoryTest, RequestsCarryTheSenderTheKernelVouchesFor)
{
    InstanceEndpoint self;
    EXPECT_FALSE(self.receive());

    ASSERT_TRUE(PostToInstance(self.id(), 3026, -1, 7));
    EXPECT_EQ(self.receive(), (InstanceMessage{self.id(), 3026, -1, 7}));

    const pid_t child = fork();
    if (child == 0) _exit(PostToInstance(getppid(), 42, 1, 2) ? 0 : 1);
    ASSERT_EQ(reap(child), 0);
    EXPECT_EQ(self.receive(), (InstanceMessage{child, 42, 1, 2}));

    // A datagram of another shape is dropped, and the next good one still arrives.
    const int fd = socket(AF_UNIX, SOCK_DGRAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string path =
        (RuntimeFolder() / ("instance-" + std::to_string(self.id()) + ".sock")).string();
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    ASSERT_EQ(sendto(fd, "short", 5, 0, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 5);
    close(fd);
    ASSERT_TRUE(PostToInstance(self.id(), 9));
    EXPECT_EQ(self.receive(), (InstanceMessage{self.id(), 9, 0, 0}));
    EXPECT_FALSE(self.receive());

    EXPECT_FALSE(PostToInstance(child, 1));  // gone
}

}  // namespace
}  // namespace qel
