// The runtime's executable.
//   qelrun [SETTINGS-FOLDER]   starts the runtime (core/runtime/startup.h, app/app_runtime.h);
//                              the exit status says how the run ended (README)
//   qelrun --version           prints the version
//   qelrun --ensure-keys       creates the cipher key file with random keys when there is none
//   qelrun --encipher-tool     the tool that enciphers form, source and library files
// QELPRO_SYSTEM_DIR names the folder searched for QELPRO.INI after the first one (by default
// the one fixed at build time); QELPRO_SPLASH_MS sets how long the splash shows before the
// default program starts.
#include "app/app_runtime.h"
#include "app/encipher_tool.h"
#include "core/runtime/cipher_keys.h"
#include "platform/address_space.h"
#include "platform/child_process.h"
#include "platform/dialogs.h"
#include "platform/gui_dialogs.h"
#include "platform/gui_help_viewer.h"

#include <QApplication>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

int EnsureKeys()
{
    const std::filesystem::path path = qel::CipherKeyFilePath();
    std::string problem;
    if (!qel::EnsureCipherKeyFile(path, &problem)) {
        std::fprintf(stderr, "%s\n", problem.c_str());
        return 1;
    }
    std::printf("cipher keys: %s\n", path.c_str());
    return 0;
}

std::filesystem::path SystemFolder()
{
    const char* env = std::getenv("QELPRO_SYSTEM_DIR");
    return env != nullptr && *env != '\0' ? env : QEL_SYSTEM_DIR;
}

int SplashDelay()
{
    int delay = 1500;
    if (const char* env = std::getenv("QELPRO_SPLASH_MS")) {
        const std::string_view text(env);
        int value = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (error == std::errc{} && end == text.data() + text.size() && value >= 0) delay = value;
    }
    return delay;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("QEL Pro Runtime %s\n", QEL_VERSION);
        return 0;
    }
    if (argc > 1 && std::strcmp(argv[1], "--ensure-keys") == 0) return EnsureKeys();
    // Before Qt sees the arguments: a child's list must reach start-up exactly as given.
    qel::AppOptions options;
    for (int i = 1; i < argc; ++i) options.params.emplace_back(argv[i]);
    QApplication app(argc, argv);
    QApplication::setApplicationName("QEL Pro Runtime");
    options.headless = !qel::InstallQtDialogs();
    if (argc > 1 && std::strcmp(argv[1], "--encipher-tool") == 0) return qel::RunEncipherTool();
    // The runtime ends by its own exit (File > Exit, the last program's QUIT), never because its
    // last window closed: between a box and the window after it (the "Print Where?" answer and
    // the "List to Screen" viewer) no window shows, and a quit posted then ended the viewer's
    // wait at once on a machine slow enough to take posted events between the two.
    QApplication::setQuitOnLastWindowClosed(false);
    qel::InstallDesktopHelp();
    qel::ProgramMemory();  // reserve the program address space before anything can use it

    const std::string exe = qel::RuntimeExecutable();
    options.exeFolder = std::filesystem::path(exe).parent_path();
    options.systemFolder = SystemFolder();
    options.fileVersion = QEL_FILE_VERSION;
    options.fileFlags = QEL_FILE_FLAGS;
    options.splashDelayMs = SplashDelay();
    return qel::RunRuntime(options);
}
