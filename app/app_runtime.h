// The runtime's executable, assembled: the main window, the stand-in services the core calls
// until the screen, forms and data layers exist, the start-up sequence, the splash and the
// message loop. main() only parses the tool options and hands over.
//
// Invariants: the services are installed before start-up runs and removed after the close,
// so the core never calls a window that has gone; the posted-message queue is drained only
// by our dispatcher, scheduled from its wake-up.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace qel {

struct AppOptions {
    std::vector<std::string> params;  // the command line after the executable's name
    std::filesystem::path exeFolder;
    std::filesystem::path systemFolder;
    std::string fileVersion;
    uint32_t fileFlags = 0;
    int splashDelayMs = 1500;
    // Boxes go to standard error and nobody sees the main window: with nothing to run, the
    // runtime ends at once rather than wait for a user who is not there.
    bool headless = false;
};

// Runs the runtime to its end; the process's exit code (core/runtime/startup.h). Needs a
// QApplication.
int RunRuntime(const AppOptions& options);

}  // namespace qel
