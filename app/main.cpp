// The runtime's executable. Start-up proper (settings file, instance table, main window,
// default program) grows here; for now it sets up the platform services every later step
// relies on.
#include "platform/address_space.h"
#include "platform/dialogs.h"
#include "platform/gui_dialogs.h"

#include <QApplication>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("QEL Pro Runtime %s\n", QEL_VERSION);
        return 0;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName("QEL Pro Runtime");
    qel::InstallQtDialogs();
    qel::ProgramMemory();  // reserve the program address space before anything can use it
    return 0;
}
