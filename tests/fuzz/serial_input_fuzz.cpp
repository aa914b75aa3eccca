// Sends arbitrary bytes into a serial port that a program holds open (COM1 on the terminal
// end of a pseudo-terminal pair, opened raw by SERIAL_PORT) and reads them with SERIAL_PORT
// into a text field of one, seven or 300 characters, or into a number. Every read takes no
// more than its field holds, and together the reads give every byte that was sent, in order
// and as it was sent: none lost, none added, none translated. The first byte chooses the
// field; the rest is sent. Every input must be read without a crash, a leak or a sanitizer
// report.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>

#include "core/shared/runtime_settings.h"
#include "tests/fuzz/program_fixture.h"

namespace {

struct Port {
    int master = -1;
    qel::fuzz::FuzzProgram program;
    int32_t reads[4] = {};
    Port()
    {
        master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) std::abort();
        qel::Settings().serialDevices[0] = ::ptsname(master);
        program.Run(program.Compile({"DEFINE R,S TYPE I", "DEFINE N TYPE R",
                                     "DEFINE W1 TYPE A SIZE 1", "DEFINE W7 TYPE A SIZE 7",
                                     "DEFINE W300 TYPE A SIZE 300",
                                     "S = SERIAL_PORT(0, 1, 6, 2, 0, 1, 0, 3)", "QUIT"}));
        if (program.Int("S") != 0) std::abort();
        const char* fields[] = {"W1", "W7", "W300", "N"};
        for (int i = 0; i < 4; ++i)
            reads[i] = program.Compile({"R = SERIAL_PORT(2, " + std::string(fields[i]) + ")", "QUIT"});
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Port port;
    if (size == 0) return 0;
    static const char* const kFields[] = {"W1", "W7", "W300", "N"};
    static const size_t kWidths[] = {1, 7, 300, 64 * 1024};
    const int which = data[0] % 4;
    // Within the terminal's input buffer, so that the sender never has to wait.
    const std::string_view sent(reinterpret_cast<const char*>(data) + 1, std::min<size_t>(size - 1, 2048));
    for (size_t at = 0; at < sent.size();) {
        const ssize_t n = ::write(port.master, sent.data() + at, sent.size() - at);
        if (n <= 0) std::abort();
        at += static_cast<size_t>(n);
    }
    std::string got;
    size_t count = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (count < sent.size()) {
        port.program.Run(port.reads[which]);
        const int32_t r = port.program.Int("R");
        if (r < 0 || static_cast<size_t>(r) > kWidths[which]) std::abort();
        count += static_cast<size_t>(r);
        if (which < 3) got += port.program.Bytes(kFields[which]).substr(0, static_cast<size_t>(r));
        if (r == 0) {
            if (std::chrono::steady_clock::now() > deadline) std::abort();  // bytes were lost
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }
    if (count != sent.size() || (which < 3 && got != sent)) std::abort();
    return 0;
}
