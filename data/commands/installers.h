// The installers of the statements whose handlers are private to their file;
// InstallFileCommands (install.cpp) calls them.
#pragma once

#include <span>

#include "core/vm/command_table.h"

namespace qel::files {

// RDA, WRTA, REPL (array_commands.cpp).
void InstallArrayCommands(std::span<CommandHandler, kCommandSlots> table);
// SRCH, SETACT, SETCBACTIVE, ULKALL, RCN, IFDUP, IFNA (file_state_commands.cpp).
void InstallFileStateCommands(std::span<CommandHandler, kCommandSlots> table);
// OWNER, DELF, RENF, CDPATH, INIFLE (file_admin_commands.cpp).
void InstallFileAdminCommands(std::span<CommandHandler, kCommandSlots> table);
// SSPCF, OPNO, CLSO, RDREC, WTREC (legacy_files.cpp).
void InstallLegacyFileCommands(std::span<CommandHandler, kCommandSlots> table);

}  // namespace qel::files
