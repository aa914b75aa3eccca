// Calls into library programs: TLLFC runs a label of a loaded library program as a function,
// passing it values that the label's FUNC binds and giving back the value its RET returns.
//
// A library program is named by a handle (core/runtime/library_programs.h, which loads them,
// registers their handles and frees them).
//
// Invariants:
//  - The caller is the current program again when TLLFC returns, whatever way the label's
//    run ended, and the library program has its parent, nesting count and passed values as
//    they were before the call.
//  - A handle is used only after the registry knows it as a live program carrying the
//    program mark; after the run the library is touched only if the registry still knows it.
//  - TLLFC never changes the caller's last function result (RETVAL gives the one before).
#pragma once

#include "core/runtime/library_programs.h"

namespace qel {

class TPrgData;

// Set while a character-screen program's library call runs: forms created then are parented
// to the main window. Runtime-wide.
bool& LibraryCallFromScreen();

// TLLFC (slot 245): 1 the handle, 2 the label name, 3..20 the values passed (up to the first
// omitted one). The label's return value with its own type and width; logical false when the
// handle, the label or the run fails; the library's empty result when the label returns none.
void FnTLLFC(TPrgData& caller);

}  // namespace qel
