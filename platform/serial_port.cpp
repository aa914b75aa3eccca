// Serial ports over termios2. <termios.h> cannot be included beside <asm/termbits.h>, and
// termios2 is the only way to set a rate that has no B-code, so this file uses the kernel's
// interface alone.
#include "platform/serial_port.h"

#include <asm/termbits.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

namespace qel {

namespace {

// Opens a serial device in raw mode and moves bytes through it. Opening reads the device's current
// line state, claims the device, replaces the bits that matter according to the settings and
// writes the state back; a SerialPort then owns the descriptor until it is closed, moved from or
// destroyed. LineFlagsFor turns settings into flag bits without touching a device, and MakeRaw
// merges them into the state. Reading and writing report a closed or failed port as nullopt, which
// is distinct from having moved no bytes.
struct RateCode {
    uint32_t baud;
    unsigned code;
};

// The rates that have a code of their own; any other goes as BOTHER with the rate itself.
constexpr std::array kRateCodes = {
    RateCode{110, B110},     RateCode{300, B300},       RateCode{600, B600},
    RateCode{1200, B1200},   RateCode{2400, B2400},     RateCode{4800, B4800},
    RateCode{9600, B9600},   RateCode{19200, B19200},   RateCode{38400, B38400},
    RateCode{57600, B57600}, RateCode{115200, B115200}, RateCode{230400, B230400},
};

unsigned RateCodeOf(uint32_t baud)
{
    for (const RateCode& r : kRateCodes)
        if (r.baud == baud) return r.code;
    return BOTHER;
}

unsigned DataBitsFlag(uint8_t bits)
{
    switch (bits) {
    case 5:
        return CS5;
    case 6:
        return CS6;
    case 7:
        return CS7;
    default:
        return CS8;
    }
}

void MakeRaw(termios2& t, const SerialSettings& s)
{
    t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                        IXON | IXOFF | IXANY);
    t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    // The old bits must go first because the new ones are only added: CS7 (0x20) over an old CS8
    // (0x30) would leave 0x30. CBAUD is cleared in both the output and the input position.
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS |
                                        CBAUD | (CBAUD << IBSHIFT));
    const SerialLineFlags flags = LineFlagsFor(s);
    t.c_cflag |= CREAD | CLOCAL | flags.control;
    t.c_iflag |= flags.input;
    // The kernel takes the rate from these two fields when the code is BOTHER, as for 250000.
    t.c_ispeed = s.baud;
    t.c_ospeed = s.baud;
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
}

std::string ErrnoText(int error)
{
    switch (error) {
    case ENOENT:
        return "it does not exist";
    case EACCES:
        return "there is no permission to use it";
    case EBUSY:
        return "it is in use";
    case ENOTTY:
        return "it is not a serial port";
    default:
        return std::strerror(error);
    }
}

}  // namespace

std::optional<SerialPort> SerialPort::Open(const std::filesystem::path& device,
                                           const SerialSettings& settings, std::string& why)
{
    const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        why = ErrnoText(errno);
        return std::nullopt;
    }
    // From here port owns fd, so the error returns below close it.
    SerialPort port(fd);
    termios2 t{};
    // TCGETS2 fails with ENOTTY on something that is no terminal. TIOCEXCL makes later opens by
    // ordinary processes fail with EBUSY while the port is held.
    if (::ioctl(fd, TCGETS2, &t) != 0 || ::ioctl(fd, TIOCEXCL) != 0) {
        why = ErrnoText(errno);
        return std::nullopt;
    }
    MakeRaw(t, settings);
    if (::ioctl(fd, TCSETS2, &t) != 0) {
        why = "it refuses the settings (" + ErrnoText(errno) + ")";
        return std::nullopt;
    }
    return port;
}

SerialPort::SerialPort(SerialPort&& other) noexcept : fd_(std::exchange(other.fd_, -1)) { }

SerialPort& SerialPort::operator=(SerialPort&& other) noexcept
{
    // Without the test, a self-move would close the port it is meant to keep.
    if (this != &other) {
        Close();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

SerialPort::~SerialPort()
{
    Close();
}

std::optional<std::string> SerialPort::ReadWaiting(std::size_t limit)
{
    if (fd_ < 0) return std::nullopt;
    std::string text;
    std::array<char, 4096> chunk;
    while (text.size() < limit) {
        // Never asks for more than limit still allows: with 5000, a full first read of 4096 leaves
        // 904 for the next.
        const std::size_t want = std::min(chunk.size(), limit - text.size());
        const ssize_t got = ::read(fd_, chunk.data(), want);
        if (got > 0) {
            text.append(chunk.data(), static_cast<std::size_t>(got));
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && errno != EAGAIN) return std::nullopt;
        break;  // nothing more has arrived
    }
    return text;
}

std::optional<std::size_t> SerialPort::Write(std::string_view bytes)
{
    if (fd_ < 0) return std::nullopt;
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::write(fd_, bytes.data() + sent, bytes.size() - sent);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) return std::nullopt;
        // No bytes were taken, so wait for room. The wait starts afresh each time, which makes
        // kWriteWait a limit on one standstill, not on the whole call; when it runs out, the
        // caller gets the count sent so far.
        pollfd room{fd_, POLLOUT, 0};
        const int ready = ::poll(&room, 1, static_cast<int>(kWriteWait.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0 || (room.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return std::nullopt;
        if (ready == 0) break;  // the device stayed full
    }
    return sent;
}

bool SerialPort::Close()
{
    if (fd_ < 0) return false;
    // fd_ is cleared before the close, so a second call returns false and cannot close a number
    // the system has since given to something else.
    return ::close(std::exchange(fd_, -1)) == 0;
}

SerialLineFlags LineFlagsFor(const SerialSettings& s)
{
    SerialLineFlags flags{DataBitsFlag(s.dataBits), 0};
    const unsigned code = RateCodeOf(s.baud);
    // The code goes in twice: the plain position sets the output rate, the shifted one the input
    // rate.
    flags.control |= code | (code << IBSHIFT);
    switch (s.parity) {
    case SerialParity::None:
        break;
    case SerialParity::Odd:
        flags.control |= PARENB | PARODD;
        break;
    case SerialParity::Even:
        flags.control |= PARENB;
        break;
    case SerialParity::Mark:
        // CMSPAR makes the parity bit constant, and PARODD then selects 1 for mark; without PARODD
        // it is 0, for space.
        flags.control |= PARENB | CMSPAR | PARODD;
        break;
    case SerialParity::Space:
        flags.control |= PARENB | CMSPAR;
        break;
    }
    if (s.stopBits >= 2) flags.control |= CSTOPB;
    if (s.rtsCts) flags.control |= CRTSCTS;
    if (s.xonXoff) flags.input |= IXON | IXOFF;
    return flags;
}

std::filesystem::path DefaultSerialDevice(int n)
{
    // Ports count from 1 and devices from 0, so 1 gives /dev/ttyS0.
    return "/dev/ttyS" + std::to_string(n - 1);
}

}  // namespace qel
