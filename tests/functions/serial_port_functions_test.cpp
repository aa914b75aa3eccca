// SERIAL_PORT over a pseudo-terminal pair: COM1 is mapped to the pair's terminal end, and the
// test works the other end. A pty only stores the rate and the line settings, which is what
// shows how the program's numbers map onto them.
//
// <termios.h> cannot stand beside <asm/termbits.h>, which alone has termios2 (the only view of
// a rate without a B-code), so the pair comes from posix_openpt.
#include <gtest/gtest.h>

#include <asm/termbits.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/shared/runtime_settings.h"
#include "core/values/values.h"
#include "core/vm/expr_compiler.h"
#include "core/vm/operands.h"
#include "tests/compiler/compile_fixture.h"

namespace qel {
namespace {

using namespace std::chrono_literals;

class SerialPortTest : public test::CompileFixture {
protected:
    void SetUp() override
    {
        CompileFixture::SetUp();
        saved_ = Settings().serialDevices;
        master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(master_, 0);
        ASSERT_EQ(grantpt(master_), 0);
        ASSERT_EQ(unlockpt(master_), 0);
        terminal_ = ptsname(master_);
        Settings().serialDevices[0] = terminal_;
        // A second descriptor of the terminal end, only to see what is waiting there.
        watcher_ = ::open(terminal_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(watcher_, 0);
    }
    void TearDown() override
    {
        program().serialPort.reset();
        ::close(watcher_);
        ::close(master_);
        Settings().serialDevices = saved_;
        CompileFixture::TearDown();
    }

    void RunLines(std::vector<std::string> lines)
    {
        lines.insert(lines.begin(), {"DEFINE R TYPE I", "DEFINE W TYPE A SIZE 10"});
        lines.push_back("QUIT");
        ASSERT_TRUE(Compile(lines));
        Run();
    }
    TFldDesc Eval(std::string_view text)
    {
        program().run.stopFlag = false;
        return Resolve(program(), CompileExpression(program(), text));
    }
    int32_t Int(std::string_view text) { return ValueToInt(Eval(text)); }

    termios2 PortSettings() const
    {
        termios2 t{};
        EXPECT_EQ(::ioctl(master_, TCGETS2, &t), 0);
        return t;
    }
    // What the port sent, once `count` bytes have come (or a second has passed).
    std::string Sent(std::size_t count) const
    {
        std::string text;
        for (auto end = std::chrono::steady_clock::now() + 1s;
             text.size() < count && std::chrono::steady_clock::now() < end;) {
            pollfd in{master_, POLLIN, 0};
            if (::poll(&in, 1, 50) <= 0) continue;
            char buffer[256];
            const ssize_t n = ::read(master_, buffer, sizeof buffer);
            if (n > 0) text.append(buffer, static_cast<std::size_t>(n));
        }
        return text;
    }
    // Sends the bytes to the port and waits until they have arrived at its end.
    void Receive(std::string_view bytes) const
    {
        ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        int waiting = 0;
        for (auto end = std::chrono::steady_clock::now() + 1s;
             waiting < static_cast<int>(bytes.size()) && std::chrono::steady_clock::now() < end;
             std::this_thread::sleep_for(1ms))
            ASSERT_EQ(::ioctl(watcher_, FIONREAD, &waiting), 0);
        ASSERT_EQ(waiting, static_cast<int>(bytes.size()));
    }

    std::array<std::string, 9> saved_;
    int master_ = -1;
    int watcher_ = -1;
    std::string terminal_;
};

TEST_F(SerialPortTest, TheProgramsNumbersBecomeTheLineSettings)
{
    // Arguments: port, speed index, flow control, parity, Xon/Xoff, stop bits, data bits.
    // A pty keeps the rate and these flags; it forces eight data bits and no parity check,
    // whose flags the platform's own test shows.
    struct Case {
        std::string_view args;
        unsigned baud;
        tcflag_t cflags;  // of PARODD, CMSPAR, CSTOPB, CRTSCTS
        tcflag_t iflags;  // of IXON, IXOFF
    } cases[] = {
        {"1, 6, 2, 0, 1, 0, 3", 9600, 0, 0},
        {"1, 0, 2, 2, 1, 0, 3", 110, 0, 0},  // even
        {"1, 7, 2, 1, 1, 2, 2", 14400, PARODD | CSTOPB, 0},
        {"1, 10, 2, 3, 1, 0, 1", 56000, PARODD | CMSPAR, 0},  // mark
        {"1, 13, 2, 4, 1, 0, 0", 128000, CMSPAR, 0},          // space
        {"1, 14, 2, 9, 1, 9, 3", 128000, 0, 0},  // unknown parity and stop bits keep the default
        {"1, 15, 2, 0, 1, 0, 3", 256000, 0, 0},
        {"1, 20, 2, 0, 1, 0, 3", 9600, 0, 0},
        {"1, 12, 0, 0, 0, 0, 3", 115200, 0, IXON | IXOFF},  // software flow control
        {"1, 6, 0, 0, 1, 0, 3", 9600, 0, 0},                // then Xon/Xoff off again
        {"1, 6, 1, 0, 1, 0, 3", 9600, CRTSCTS, 0},          // hardware flow control
        {"1, 6, 2, 0, 0, 0, 3", 9600, 0, IXON | IXOFF},     // custom: the switch decides
    };
    constexpr tcflag_t kCflags = PARODD | CMSPAR | CSTOPB | CRTSCTS;
    for (const Case& c : cases) {
        EXPECT_EQ(Int("SERIAL_PORT(0, " + std::string(c.args) + ")"), 0) << c.args;
        const termios2 t = PortSettings();
        EXPECT_EQ(t.c_ospeed, c.baud) << c.args;
        EXPECT_EQ(t.c_ispeed, c.baud) << c.args;
        EXPECT_EQ(t.c_cflag & kCflags, c.cflags) << c.args;
        EXPECT_EQ(t.c_iflag & (IXON | IXOFF), c.iflags) << c.args;
        // Raw: no echo, no line editing, no output translation.
        EXPECT_EQ(t.c_lflag & (ECHO | ICANON | ISIG), 0u) << c.args;
        EXPECT_EQ(t.c_oflag & OPOST, 0u) << c.args;
        EXPECT_EQ(Int("SERIAL_PORT(1)"), 0) << c.args;
    }
    EXPECT_TRUE(Boxes().empty()) << ::testing::PrintToString(Boxes());

    // One and a half stop bits do not exist here: two, and a warning that says so.
    EXPECT_EQ(Int("SERIAL_PORT(0, 1, 6, 2, 0, 1, 1, 3)"), 0);
    EXPECT_EQ(PortSettings().c_cflag & CSTOPB, static_cast<tcflag_t>(CSTOPB));
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_NE(Boxes()[0].find("uses two"), std::string::npos) << Boxes()[0];
}

TEST_F(SerialPortTest, WritesTheFirstCharactersAndReadsWhatArrivedWithoutLosingAny)
{
    RunLines({"W = 'OLD'", "R = SERIAL_PORT(0, 1, 6, 2, 0, 1, 0, 3)"});
    ASSERT_EQ(Int("R"), 0);
    EXPECT_EQ(Int("SERIAL_PORT(3, 'HELLO', 3)"), 3);
    EXPECT_EQ(Sent(3), "HEL");
    EXPECT_EQ(Int("SERIAL_PORT(3, 'HELLO', 0)"), 5);
    EXPECT_EQ(Sent(5), "HELLO");
    EXPECT_EQ(Int("SERIAL_PORT(3, W, 0)"), 10);  // untrimmed
    EXPECT_EQ(Sent(10), "OLD       ");

    // Nothing has arrived: 0 and an empty text.
    EXPECT_EQ(Int("SERIAL_PORT(2, W)"), 0);
    EXPECT_EQ(ValueToTextUntrimmed(Eval("W")), std::string(10, ' '));

    // More than the field holds: the rest waits for the next read. Bytes go through raw.
    Receive("AB\rCD\x11\x13GHIJKLM");
    EXPECT_EQ(Int("SERIAL_PORT(2, W)"), 10);
    EXPECT_EQ(ValueToTextUntrimmed(Eval("W")), "AB\rCD\x11\x13GHI");
    EXPECT_EQ(Int("SERIAL_PORT(2, W)"), 4);
    EXPECT_EQ(ValueToTextUntrimmed(Eval("W")), "JKLM      ");
    EXPECT_EQ(Int("SERIAL_PORT(2, W)"), 0);
    EXPECT_TRUE(Boxes().empty()) << ::testing::PrintToString(Boxes());

    // Temporary memory nearly full: the read takes what fits, the rest waits.
    Receive("NOPQRSTU");
    std::string read;
    for (const int32_t free : {6, 1000}) {
        program().tempUsed = program().tempSize - free;
        const int32_t count = Int("SERIAL_PORT(2, W)");
        ASSERT_GE(count, 0) << free;
        read += ValueToTextUntrimmed(Eval("W")).substr(0, static_cast<std::size_t>(count));
    }
    EXPECT_EQ(read, "NOPQRSTU");
    EXPECT_TRUE(Boxes().empty()) << ::testing::PrintToString(Boxes());
}

TEST_F(SerialPortTest, OperationsWithoutTheirPortWarnAndGiveMinusOne)
{
    struct Case {
        std::string_view call;
        int32_t result;
        std::string_view warning;  // empty: none
    } cases[] = {
        {"SERIAL_PORT(1)", -1, "There is no open serial port to close."},
        {"SERIAL_PORT(2, W)", -1, "There is no open serial port to read from."},
        {"SERIAL_PORT(3, 'X', 0)", -1, "There is no open serial port to write to."},
        {"SERIAL_PORT(0, 1, 6, 2, 0, 1, 0, 3)", 0, ""},
        {"SERIAL_PORT(0, 1, 6, 2, 0, 1, 0, 3)", -1,
         "A serial port is already active.  You must "
         "close that port before you can activate "
         "another."},
        {"SERIAL_PORT(1)", 0, ""},
        {"SERIAL_PORT(1)", -1, "There is no open serial port to close."},
    };
    RunLines({});
    for (const Case& c : cases) {
        const std::size_t boxes = Boxes().size();
        EXPECT_EQ(Int(c.call), c.result) << c.call;
        if (c.warning.empty()) {
            EXPECT_EQ(Boxes().size(), boxes) << c.call;
        } else {
            ASSERT_EQ(Boxes().size(), boxes + 1) << c.call;
            EXPECT_EQ(Boxes().back(), c.warning);
        }
    }
    EXPECT_EQ(Eval("SERIAL_PORT(4)").type, kTypeNone);
}

TEST_F(SerialPortTest, APortThatCannotBeOpenedIsNotKept)
{
    const std::string notATerminal = ::testing::TempDir() + "qel-not-a-port";
    std::ofstream(notATerminal) << "x";
    Settings().serialDevices[1] = "/nonexistent/ttyQ";
    Settings().serialDevices[2] = notATerminal;
    struct Case {
        std::string_view call;
        int32_t result;
        std::string_view warning;
    } cases[] = {
        {"SERIAL_PORT(0, 2, 6, 2, 0, 1, 0, 3)", 1,
         "COM2 (/nonexistent/ttyQ) cannot be opened: it "
         "does not exist"},
        {"SERIAL_PORT(0, 3, 6, 2, 0, 1, 0, 3)", 1, "it is not a serial port"},
        {"SERIAL_PORT(0, 10, 6, 2, 0, 1, 0, 3)", 1, "COM10 is not a serial port"},
        {"SERIAL_PORT(0, 1, -1, 2, 0, 1, 0, 3)", -1, "the speed index (-1)"},
        {"SERIAL_PORT(0, 1, 6, 2, 0, 1, 0, 4)", -1, "the data bits (4)"},
    };
    RunLines({});
    for (const Case& c : cases) {
        const std::size_t boxes = Boxes().size();
        EXPECT_EQ(Int(c.call), c.result) << c.call;
        ASSERT_EQ(Boxes().size(), boxes + 1) << c.call;
        EXPECT_NE(Boxes().back().find(c.warning), std::string::npos) << Boxes().back();
        EXPECT_FALSE(program().serialPort) << c.call;
    }
    std::remove(notATerminal.c_str());
}

TEST_F(SerialPortTest, TheOpenPortGoesWithItsProgram)
{
    RunLines({"R = SERIAL_PORT(0, 1, 6, 2, 0, 1, 0, 3)"});
    ASSERT_TRUE(program().serialPort);
    program().Destroy();
    EXPECT_FALSE(program().serialPort);
}

}  // namespace
}  // namespace qel
