// The runtime's executable. Start-up proper (settings file, instance table, main window,
// default program) grows here; for now it sets up the platform services every later step
// relies on.
//   qelrun --version       prints the version
//   qelrun --ensure-keys   creates the cipher key file with random keys when there is none
#include "core/cipher_keys.h"
#include "platform/address_space.h"
#include "platform/dialogs.h"
#include "platform/gui_dialogs.h"

#include <QApplication>
#include <cstdio>
#include <cstring>
#include <string>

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

}  // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("QEL Pro Runtime %s\n", QEL_VERSION);
        return 0;
    }
    if (argc > 1 && std::strcmp(argv[1], "--ensure-keys") == 0) return EnsureKeys();
    QApplication app(argc, argv);
    QApplication::setApplicationName("QEL Pro Runtime");
    qel::InstallQtDialogs();
    qel::ProgramMemory();  // reserve the program address space before anything can use it
    return 0;
}
