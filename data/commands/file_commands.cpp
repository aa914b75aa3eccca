// Filling the command table with the file statements' handlers. See file_commands.h.
#include "data/commands/file_commands.h"

#include "data/commands/installers.h"

namespace qel::files {

void InstallFileCommands()
{
    auto& table = CommandTable();
    InstallArrayCommands(table);
    InstallFileStateCommands(table);
    InstallFileAdminCommands(table);
}

}  // namespace qel::files
