/*
 * Exercises two sources that feed a MessageQueue: termination signals, through
 * TerminationRequests, and requests from another process, through InstanceEndpoint and
 * InstanceRequests. A source is triggered, then either deliver() is called by hand or the Qt event
 * loop runs, and what reached the queue is drained and compared. The instance tests point
 * XDG_RUNTIME_DIR at a temporary folder before they make an endpoint. One of them forks, so that a
 * second process really does the asking.
 */
#include "platform/message_queue_links.h"
#include "tests/support/scoped_environment.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace qel {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t kMainWindow = 7;

// take() gives an empty optional once nothing is left, which ends the loop; the queue is empty
// afterwards.
std::vector<PostedMessage> drain(MessageQueue& queue)
{
    std::vector<PostedMessage> out;
    while (auto m = queue.take()) out.push_back(*m);
    return out;
}

TEST(TerminationRequestsTest, SignalsBecomeOneExitMessageAndTheOldHandlersReturn)
{
    // Ignoring both signals first gives the destructor a recognisable state to put back, and lets
    // the raises after the block pass without ending the process.
    struct sigaction ignore { };
    ignore.sa_handler = SIG_IGN;
    struct sigaction beforeTerm { };
    struct sigaction beforeInt { };
    ASSERT_EQ(sigaction(SIGTERM, &ignore, &beforeTerm), 0);
    ASSERT_EQ(sigaction(SIGINT, &ignore, &beforeInt), 0);
    MessageQueue queue;
    {
        TerminationRequests requests(kMainWindow, queue);
        EXPECT_THROW(TerminationRequests(1, queue), std::system_error);
        EXPECT_FALSE(requests.deliver());
        // Three signals before one deliver() collapse into a single UM_EXITALL, and a second
        // deliver() finds nothing.
        raise(SIGTERM);
        raise(SIGINT);
        raise(SIGTERM);
        EXPECT_TRUE(requests.deliver());
        EXPECT_EQ(drain(queue), (std::vector<PostedMessage>{{kMainWindow, UM_EXITALL, 0, 0}}));
        EXPECT_FALSE(requests.deliver());
    }
    for (int signal : {SIGTERM, SIGINT}) {
        struct sigaction after { };
        sigaction(signal, nullptr, &after);
        EXPECT_EQ(after.sa_handler, SIG_IGN);
    }
    raise(SIGTERM);  // ignored again: the test goes on
    raise(SIGINT);
    sigaction(SIGTERM, &beforeTerm, nullptr);
    sigaction(SIGINT, &beforeInt, nullptr);
}

TEST(TerminationRequestsTest, TheEventLoopPostsWithoutBeingAsked)
{
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    MessageQueue queue;
    int wakeups = 0;
    queue.setWakeup([&] { ++wakeups; });
    TerminationRequests requests(kMainWindow, queue);
    kill(getpid(), SIGTERM);
    // The loop ends at the first message and gives up after 100 passes of at most 10 ms each, so a
    // lost signal fails the comparison instead of hanging.
    for (int i = 0; i < 100 && queue.empty(); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(drain(queue), (std::vector<PostedMessage>{{kMainWindow, UM_EXITALL, 0, 0}}));
    EXPECT_EQ(wakeups, 1);
}

struct InstanceRequestsTest : ::testing::Test {
    test::TempFolder folder{"qel-links"};
    test::ScopedEnv xdg{"XDG_RUNTIME_DIR"};
    // Members are built in declaration order, so folder must stay above root.
    fs::path root = folder.path;

    void SetUp() override
    {
        ASSERT_FALSE(root.empty());
        xdg.Set(root.string());
    }
};

// Another runtime sends every kind of request and asks whether this one is minimised; what
// the protocol offers arrives, the rest is dropped, and the question is answered.
TEST_F(InstanceRequestsTest, AnotherRuntimesRequestsArriveAsTheProtocolSays)
{
    InstanceEndpoint self;
    MessageQueue queue;
    int activated = 0;
    InstanceRequests requests(self, kMainWindow, {[] { return true; }, [&] { ++activated; }},
                              queue);

    const pid_t other = fork();
    if (other == 0) {
        const InstanceId main = getppid();
        const bool posted = PostToInstance(main, UM_EXITALL, 5, 6) &&
                            PostToInstance(main, UM_RUNLABEL, 1, 2) &&  // not for peers
                            PostToInstance(main, WM_CLOSE) && ActivateInstance(main);
        // The exit code tells the parent what went wrong: 1 for a failed post, 2 for no answer, 3
        // for the answer "not minimised".
        const auto minimised = IsInstanceMinimised(main, 10000);
        // _exit skips the destructors and exit handlers the child inherited from the test process.
        _exit(!posted ? 1 : !minimised ? 2 : *minimised ? 0 : 3);
    }
    int status = 0;
    // The parent must keep serving the socket while the child waits for its answer, so it cannot
    // block in waitpid; the 20 ms poll limit lets it notice the exit.
    while (waitpid(other, &status, WNOHANG) == 0) {
        pollfd p{self.socketFd(), POLLIN, 0};
        if (poll(&p, 1, 20) > 0) requests.deliver();
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(drain(queue), (std::vector<PostedMessage>{{kMainWindow, UM_EXITALL, 5, 6},
                                                        {kMainWindow, WM_CLOSE, 0, 0}}));
    EXPECT_EQ(activated, 1);
}

TEST_F(InstanceRequestsTest, AQuestionNobodyAnswersGivesNothing)
{
    InstanceEndpoint self;
    // Nobody reads the endpoint while the question waits: it times out.
    EXPECT_FALSE(QueryInstance(self.id(), kInstanceIsMinimised, 0, 0, 50));
    // The old reader takes the question without its channel, and drops the channel.
    EXPECT_EQ(self.receive(), (InstanceMessage{self.id(), kInstanceIsMinimised, 0, 0}));
    // This checks that the optional is empty, not that the answer is false.
    EXPECT_FALSE(IsInstanceMinimised(getppid(), 50));  // not a runtime
}

}  // namespace
}  // namespace qel
