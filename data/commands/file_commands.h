// The handlers of the language's file statements, over the data-file manager (TBtrv).
//
// Each handler reads its statement's operands at the offsets of core/program/
// statement_layouts.h and does its work through DataManager(); with no manager installed
// a file statement does nothing.
#pragma once

namespace qel::files {

// Puts every file statement's handler into the command table at its opcode.
void InstallFileCommands();

}  // namespace qel::files
