// The line flags serial settings make: what a pseudo-terminal does not keep (character size,
// parity checking) is seen here; the functions' tests open ports over a pty.
#include "platform/serial_port.h"

#include <gtest/gtest.h>

#include <asm/termbits.h>

namespace qel {
namespace {

TEST(SerialPortFlags, SettingsBecomeTermiosFlags)
{
    // Starts from default settings and applies one change, so a case differs from the first one in
    // a single field.
    const auto with = [](auto change) {
        SerialSettings s;
        change(s);
        return s;
    };
    // The control word also carries the baud rate code, so only these bits are compared. CSIZE is
    // a field of several bits, and CS5 is zero in it: that case passes only if the whole field is
    // clear.
    constexpr uint32_t kShape = CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS;
    struct Case {
        SerialSettings settings;
        uint32_t control;  // of kShape
        uint32_t input;
    } cases[] = {
        {SerialSettings{}, CS8, 0},
        {with([](SerialSettings& s) { s.dataBits = 5; }), CS5, 0},
        {with([](SerialSettings& s) { s.dataBits = 6; }), CS6, 0},
        {with([](SerialSettings& s) { s.dataBits = 7; }), CS7, 0},
        {with([](SerialSettings& s) { s.parity = SerialParity::Odd; }), CS8 | PARENB | PARODD, 0},
        {with([](SerialSettings& s) { s.parity = SerialParity::Even; }), CS8 | PARENB, 0},
        {with([](SerialSettings& s) { s.parity = SerialParity::Mark; }),
         CS8 | PARENB | PARODD | CMSPAR, 0},
        {with([](SerialSettings& s) { s.parity = SerialParity::Space; }), CS8 | PARENB | CMSPAR, 0},
        {with([](SerialSettings& s) { s.stopBits = 2; }), CS8 | CSTOPB, 0},
        {with([](SerialSettings& s) { s.rtsCts = true; }), CS8 | CRTSCTS, 0},
        {with([](SerialSettings& s) { s.xonXoff = true; }), CS8, IXON | IXOFF},
    };
    for (const Case& c : cases) {
        const SerialLineFlags flags = LineFlagsFor(c.settings);
        EXPECT_EQ(flags.control & kShape, c.control);
        // Compared without a mask, so a stray input flag fails the case.
        EXPECT_EQ(flags.input, c.input);
    }
}

TEST(SerialPortFlags, RatesWithoutACodeGoAsTheirOwnNumber)
{
    const auto rateCode = [](uint32_t baud) {
        SerialSettings s;
        s.baud = baud;
        // CBAUD cuts out the rate field of the control word.
        return LineFlagsFor(s).control & CBAUD;
    };
    EXPECT_EQ(rateCode(9600), static_cast<uint32_t>(B9600));
    EXPECT_EQ(rateCode(115200), static_cast<uint32_t>(B115200));
    // Linux has no B constant for these speeds; BOTHER in the rate field says that the speed is
    // given as a plain number elsewhere in the termios2 structure.
    for (uint32_t baud : {14400u, 56000u, 128000u, 256000u})
        EXPECT_EQ(rateCode(baud), static_cast<uint32_t>(BOTHER)) << baud;
}

}  // namespace
}  // namespace qel
