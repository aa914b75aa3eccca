// Serial ports: a terminal device driven raw through the kernel's termios2 interface, so
// that any rate (also 14400, 56000, 128000 and 256000, which have no termios code) can be set.
//
// Invariants:
//  - An open port is raw: no echo, no line editing, no translation of bytes either way, no
//    signals from input; it never becomes the controlling terminal of the runtime.
//  - The device is opened close-on-exec and without blocking, and held exclusively (TIOCEXCL),
//    so a second open of the same device fails as it does on the original system.
//  - Reading never waits and never discards: it takes what has arrived, up to a limit, and
//    leaves the rest for the next read.
//  - Writing waits only while the device's buffer is full, at most kWriteWait each time.
//  - A SerialPort owns its descriptor and closes it at most once.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qel {

enum class SerialParity : uint8_t { None, Odd, Even, Mark, Space };

struct SerialSettings {
    uint32_t baud = 9600;
    uint8_t dataBits = 8;  // 5..8
    SerialParity parity = SerialParity::None;
    uint8_t stopBits = 1;  // 1 or 2; Linux has no one and a half
    bool rtsCts = false;   // hardware flow control
    bool xonXoff = false;  // software flow control, both directions
};

class SerialPort {
public:
    static constexpr std::chrono::milliseconds kWriteWait{2000};

    // The open, configured port; nothing, with the reason in `why`, when the device cannot be
    // opened or is not a terminal, or refuses the settings.
    static std::optional<SerialPort> Open(const std::filesystem::path& device,
                                          const SerialSettings& settings, std::string& why);

    SerialPort(SerialPort&& other) noexcept;
    SerialPort& operator=(SerialPort&& other) noexcept;
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;
    ~SerialPort();

    // What has arrived, at most `limit` bytes; nothing on an error of the device.
    std::optional<std::string> ReadWaiting(std::size_t limit);
    // Sends the bytes; how many went (fewer when the device stayed full), nothing on an error.
    std::optional<std::size_t> Write(std::string_view bytes);
    // True when the system reports success; closed afterwards either way.
    bool Close();

private:
    explicit SerialPort(int fd) : fd_(fd) { }
    int fd_ = -1;
};

// The termios2 flags the settings make (control: rate code, character size, parity, stop bits,
// RTS/CTS; input: Xon/Xoff), beside the raw mode that every open port has. A pseudo-terminal
// keeps only some of them, so this is where the rest can be seen.
struct SerialLineFlags {
    uint32_t control = 0;
    uint32_t input = 0;
};
SerialLineFlags LineFlagsFor(const SerialSettings& settings);

// The device that stands for COMn (1..9) unless the settings name another: the (n-1)-th
// standard serial device.
std::filesystem::path DefaultSerialDevice(int n);

}  // namespace qel
