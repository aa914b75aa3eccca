/*
 * Starts real programs without a shell, hands one of them a secret through a pipe, and checks that
 * ended children are reaped. The children leave their evidence as files in a temporary directory
 * made for each test, so a test first waits until the child is gone and then looks at the files.
 * The receiving end of the secret is tried within this process, on pipes the test fills itself.
 */
#include "platform/child_process.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace qel {
namespace {

namespace fs = std::filesystem;

struct ChildProcessTest : ::testing::Test {
    fs::path dir;

    void SetUp() override
    {
        char tmpl[] = "/tmp/qel-spawn-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override
    {
        // The error_code form keeps a failed clean-up from throwing out of the teardown.
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }

    // Reaps until `pid` is gone from the process table (no zombie left), at most 10 s.
    static bool reapedWithin(pid_t pid)
    {
        for (int i = 0; i < 1000; ++i) {
            ReapEndedChildren();
            // Signal 0 sends nothing and merely asks whether the process exists. A zombie still
            // exists, so ESRCH shows that the child was really waited for.
            if (kill(pid, 0) != 0 && errno == ESRCH) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    static std::string contents(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

TEST_F(ChildProcessTest, ArgumentsArriveAsGivenWithoutAShell)
{
    // A shell would split, run, expand or unquote these names, and the files made would then
    // differ.
    const std::vector<std::string> names = {"a b", "x;touch y", "$(z)", "'q'\"", "*"};
    std::vector<std::string> args;
    for (const auto& name : names) args.push_back((dir / name).string());
    const SpawnResult r = SpawnProcess("/usr/bin/touch", args);
    ASSERT_NE(r.pid, 0) << r.problem;
    ASSERT_TRUE(reapedWithin(r.pid));
    std::vector<std::string> made;
    for (const auto& entry : fs::directory_iterator(dir)) made.push_back(entry.path().filename());
    // Directory order is unspecified, so both lists are sorted before they are compared.
    std::sort(made.begin(), made.end());
    std::vector<std::string> expected = names;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(made, expected);
}

TEST_F(ChildProcessTest, TheSecretComesThroughItsPipeAndNothingElseIsInherited)
{
    // A descriptor this process left inheritable must still not reach the child.
    const int leaked = open((dir / "leak").c_str(), O_CREAT | O_RDWR, 0600);
    ASSERT_GE(leaked, 0);
    const std::string secret = "pa,ss w%rd\n";
    // cp reads until end of file, so it ends only if no write end of the pipe is still open
    // anywhere, the child included.
    const SpawnResult withSecret = SpawnProcess(
        "/bin/cp", {"/dev/fd/" + std::to_string(kSecretDescriptor), (dir / "secret").string()},
        secret);
    // With the descriptor inherited, cp would find its source and create `copy`. The parent closes
    // it only after the start, or the check would prove nothing.
    const SpawnResult withLeak = SpawnProcess(
        "/bin/cp", {"/proc/self/fd/" + std::to_string(leaked), (dir / "copy").string()});
    close(leaked);
    ASSERT_NE(withSecret.pid, 0) << withSecret.problem;
    ASSERT_NE(withLeak.pid, 0) << withLeak.problem;
    ASSERT_TRUE(reapedWithin(withSecret.pid));
    ASSERT_TRUE(reapedWithin(withLeak.pid));
    EXPECT_EQ(contents(dir / "secret"), secret);
    EXPECT_FALSE(fs::exists(dir / "copy"));
}

TEST_F(ChildProcessTest, StartsThatCannotBeMadeAreRefused)
{
    struct Case {
        std::string executable;
        std::optional<std::string> secret;
        std::string problemHas;
    };
    // A bare name is not looked up on the PATH, and the secret is one byte over the limit. A
    // refusal is a pid of 0 with the reason in `problem`.
    const Case cases[] = {
        {"touch", std::nullopt, "absolute path"},
        {"/nonexistent/runtime", std::nullopt, "Cannot start /nonexistent/runtime"},
        {"/usr/bin/true", std::string(kMaxSecretSize + 1, 'x'), "too long"},
    };
    for (const auto& c : cases) {
        const SpawnResult r = SpawnProcess(c.executable, {}, c.secret);
        EXPECT_EQ(r.pid, 0) << c.executable;
        EXPECT_NE(r.problem.find(c.problemHas), std::string::npos) << r.problem;
    }
    EXPECT_EQ(RuntimeExecutable(), fs::read_symlink("/proc/self/exe").string());
}

TEST_F(ChildProcessTest, ASecretIsReadOnlyFromAPipeOfBoundedSize)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_EQ(write(fds[1], "pw", 2), 2);
    // The reader meets end of file only once the write end is closed.
    close(fds[1]);
    EXPECT_EQ(ReceiveSecret(fds[0]), "pw");
    EXPECT_EQ(fcntl(fds[0], F_GETFD), -1);  // closed after reading

    ASSERT_EQ(pipe(fds), 0);
    const std::string big(kMaxSecretSize + 1, 'x');
    // Nobody reads yet, so this write would block for good if kMaxSecretSize grew past what a pipe
    // can hold.
    ASSERT_EQ(write(fds[1], big.data(), big.size()), static_cast<ssize_t>(big.size()));
    close(fds[1]);
    EXPECT_FALSE(ReceiveSecret(fds[0]));

    const int file = open((dir / "plain").c_str(), O_CREAT | O_RDWR, 0600);
    // A regular file is refused even though it could be read.
    EXPECT_FALSE(ReceiveSecret(file));
    close(file);
    EXPECT_FALSE(ReceiveSecret(-1));
}

}  // namespace
}  // namespace qel
