// How qelrun starts and ends, run as a person runs it (tests/support/runtime_process.h):
// the settings and the log found in a runtime folder of any case.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/runtime_process.h"

namespace qel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace test;

class RuntimeEndTest : public RuntimeFolderTest { };

// The runtime's folder is known upper-cased, as names are compared; on disk it is the folder
// as it is. A plain start finds its settings file there, and the table engine's log is made
// there.
TEST_F(RuntimeEndTest, ARuntimeFolderOfAnyCaseHoldsItsSettingsAndItsLog)
{
    const fs::path folder = folder_ / "Runtime folder";
    fs::create_directories(folder);
    const fs::path exe = folder / "qelrun";
    std::error_code linked;
    fs::create_hard_link(BuildFolder() / "app" / "qelrun", exe, linked);
    if (linked) fs::copy_file(BuildFolder() / "app" / "qelrun", exe);
    WriteText(data_ / "P.QEL", "TRACE START 'RAN.TXT'\nTRACE WRITE 'ran'\nTRACE STOP\nQUIT\n");
    Compile("P.QEL", "P.RUN");
    WriteText(folder / "QELPRO.INI", "[Setup]\nDfltRunPrg=P.RUN\nDataDictPath=" +
                                         (BuildFolder() / "app").string() +
                                         "\n[FileManager]\nCBTransProcActive=1\n");

    Runtime runtime(data_, {}, {system_, keys_}, exe.string());
    EXPECT_EQ(runtime.Wait(10s), 0) << runtime.Stderr();
    EXPECT_EQ(runtime.Stderr().find("Error while creating the log file"), std::string::npos)
        << runtime.Stderr();
    EXPECT_TRUE(fs::exists(folder / "QELPRO.LOG"));
    EXPECT_NE(Written("RAN.TXT").find("ran"), std::string::npos);
}

}  // namespace
}  // namespace qel
