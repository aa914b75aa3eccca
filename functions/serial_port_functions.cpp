// SERIAL_PORT: one serial port per program, opened on COM1..COM9 with the program's numbers
// for speed, flow control, parity, Xon/Xoff, stop bits and data bits, then read, written
// and closed. Argument 1 is the operation; the result is an I value.
//
// Invariants:
//  - A program holds at most one port (TPrgData::serialPort), which goes when it ends; a
//    port that could not be opened and set up is never kept.
//  - The settings are applied in the program's order: speed, data bits, parity, flow
//    control, then the Xon/Xoff switch (which overrides what the flow control chose), then
//    the stop bits. A setting whose number the table does not know keeps its default.
//  - COMn is the device the settings' [Serial Ports] section names for it, else the
//    (n-1)-th standard serial device.
//  - A read never loses bytes: it takes what has arrived, no more than the receiving field
//    and the temporary memory hold, and leaves the rest waiting for the next read.
//
// Limits: one read takes at most the receiving text field's width, or 64 KiB into any other
// field, and never more than the temporary memory has room for; the bytes are stored as they
// came, none translated.
#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/program/program.h"
#include "core/program/run_errors.h"
#include "core/shared/runtime_settings.h"
#include "core/values/values.h"
#include "functions/arguments.h"
#include "functions/families.h"
#include "platform/address_space.h"
#include "platform/serial_port.h"

namespace qel {

namespace {

enum SerialOperation : int32_t { kOpen = 0, kClose = 1, kRead = 2, kWrite = 3 };

constexpr int32_t kOpened = 0;
constexpr int32_t kNotConnected = 1;
constexpr int32_t kFailed = -1;
constexpr int kPortCount = 9;
// The most one read takes when the receiving value has no fixed width.
constexpr std::size_t kMaxReadSize = 64 * 1024;
// The temporary memory the I result of a read takes.
constexpr int32_t kCountBytes = 2;

// Speed indexes 0..13 are the standard rates, 14 and 15 custom ones; above that 9600.
constexpr std::array<uint32_t, 16> kSpeeds = {
    110,   300,   600,   1200,  2400,   4800,   9600,   14400,
    19200, 38400, 56000, 57600, 115200, 128000, 128000, 256000,
};
constexpr uint32_t kSpeedAboveTable = 9600;

void SetResult(TPrgData& p, int32_t value)
{
    SetIntResult(p, value, ResultRef(p));
}

std::filesystem::path PortDevice(int port)
{
    const std::string& named = Settings().serialDevices[static_cast<std::size_t>(port - 1)];
    if (named.empty()) return DefaultSerialDevice(port);
    const std::filesystem::path device(named);
    return device.is_absolute() ? device : "/dev" / device;
}

// The settings arguments 3..8 give; false, after a warning, for numbers that cannot be set.
bool ReadSettings(TPrgData& p, SerialSettings& s)
{
    const int32_t speed = ArgInt(p, 3);
    const int32_t dataBits = ArgInt(p, 8);
    if (speed < 0 || dataBits < 0 || dataBits > 3) {
        RunWarning("The serial port was not opened: the speed index (" + std::to_string(speed) +
                   ") or the data bits (" + std::to_string(dataBits) + ") are out of range.");
        return false;
    }
    s.baud = speed < static_cast<int32_t>(kSpeeds.size()) ? kSpeeds[static_cast<std::size_t>(speed)]
                                                          : kSpeedAboveTable;
    s.dataBits = static_cast<uint8_t>(5 + dataBits);

    switch (ArgInt(p, 5)) {
    case 0:
        s.parity = SerialParity::None;
        break;
    case 1:
        s.parity = SerialParity::Odd;
        break;
    case 2:
        s.parity = SerialParity::Even;
        break;
    case 3:
        s.parity = SerialParity::Mark;
        break;
    case 4:
        s.parity = SerialParity::Space;
        break;
    default:
        break;
    }
    switch (ArgInt(p, 4)) {
    case 0:  // software
        s.xonXoff = true;
        s.rtsCts = false;
        break;
    case 1:  // hardware
        s.xonXoff = false;
        s.rtsCts = true;
        break;
    default:  // custom: the switches below decide
        break;
    }
    switch (ArgInt(p, 6)) {
    case 0:
        s.xonXoff = true;
        break;
    case 1:
        s.xonXoff = false;
        break;
    default:
        break;
    }
    switch (ArgInt(p, 7)) {
    case 0:
        s.stopBits = 1;
        break;
    case 1:
        RunWarning("One and a half stop bits cannot be set on this system; the serial port "
                   "uses two.");
        s.stopBits = 2;
        break;
    case 2:
        s.stopBits = 2;
        break;
    default:
        break;
    }
    return true;
}

void OpenPort(TPrgData& p)
{
    if (p.serialPort) {
        RunWarning("A serial port is already active.  You must close that port before you can "
                   "activate another.");
        return SetResult(p, kFailed);
    }
    const int32_t port = ArgInt(p, 2);
    SerialSettings settings;
    if (!ReadSettings(p, settings)) return SetResult(p, kFailed);
    if (port < 1 || port > kPortCount) {
        RunWarning("COM" + std::to_string(port) + " is not a serial port (COM1 to COM9).");
        return SetResult(p, kNotConnected);
    }
    const std::filesystem::path device = PortDevice(port);
    std::string why;
    auto opened = SerialPort::Open(device, settings, why);
    if (!opened) {
        RunWarning("The serial port COM" + std::to_string(port) + " (" + device.string() +
                   ") cannot be opened: " + why + ".");
        return SetResult(p, kNotConnected);
    }
    p.serialPort = std::move(*opened);
    SetResult(p, kOpened);
}

void ClosePort(TPrgData& p)
{
    if (!p.serialPort) {
        RunWarning("There is no open serial port to close.");
        return SetResult(p, kFailed);
    }
    const bool closed = p.serialPort->Close();
    p.serialPort.reset();
    SetResult(p, closed ? kOpened : kFailed);
}

void ReadPort(TPrgData& p)
{
    if (!p.serialPort) {
        RunWarning("There is no open serial port to read from.");
        return SetResult(p, kFailed);
    }
    const Operand target = Arg(p, 2);
    const TFldDesc field = Resolve(p, target);
    const std::size_t wanted = field.type == kTypeAlpha
                                   ? static_cast<std::size_t>(std::max(int32_t{field.dispLen}, 0))
                                   : kMaxReadSize;
    // The text and then the count go into temporary memory: a read takes no more than they
    // leave room for, since bytes taken from the port that cannot be stored would be lost.
    const auto room = static_cast<std::size_t>(std::max(p.TempFree() - kCountBytes, 0));
    const auto text = p.serialPort->ReadWaiting(std::min(wanted, room));
    if (!text) return SetResult(p, kFailed);
    const auto length = static_cast<int32_t>(text->size());
    const VAddr at = TempAlloc(p, length);
    if (at == kNil) return SetResult(p, kFailed);
    ProgramMemory().writeBytes(
        at, std::span(reinterpret_cast<const uint8_t*>(text->data()), text->size()));
    StoreToOperand(p, target.type, target.ref, MakeFldDesc(kTypeAlpha, at, length, length, 0));
    SetResult(p, length);
}

void WritePort(TPrgData& p)
{
    if (!p.serialPort) {
        RunWarning("There is no open serial port to write to.");
        return SetResult(p, kFailed);
    }
    const std::string text = ValueToTextUntrimmed(ArgDesc(p, 2));
    const int32_t count = ArgInt(p, 3);
    std::string_view part = text;
    if (count != 0) part = part.substr(0, static_cast<std::size_t>(std::max(count, 0)));
    const auto sent = p.serialPort->Write(part);
    SetResult(p, sent ? static_cast<int32_t>(*sent) : kFailed);
}

void FnSERIAL_PORT(TPrgData& p)
{
    switch (ArgInt(p, 1)) {
    case kOpen:
        return OpenPort(p);
    case kClose:
        return ClosePort(p);
    case kRead:
        return ReadPort(p);
    case kWrite:
        return WritePort(p);
    default:
        return;  // no result
    }
}

constexpr FunctionEntry kSerialPortFunctions[] = {
    {"SERIAL_PORT", FnSERIAL_PORT},
};

}  // namespace

std::span<const FunctionEntry> SerialPortFunctions()
{
    return kSerialPortFunctions;
}

}  // namespace qel
