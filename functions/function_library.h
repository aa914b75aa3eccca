// The built-in function library: the handlers of the function table's slots, by family.
//
// Each family is one file (number_functions.cpp, conversion_functions.cpp ...) that lists its
// handlers by function name in a FunctionFamily table and declares that table in families.h;
// InstallFunctionLibrary puts every family's handlers into the slots their names have in the
// language's function-name list. A new family adds its file and one line to the family list.
//
// Invariants:
//  - A function name belongs to exactly one family, and every name is one of the list's
//    (checked by the library's own test).
//  - Installing changes only the slots the library names and the slots the list leaves
//    without a name (a program file may still hold their numbers: they warn and set no
//    result); the core's own handlers (RETVAL, TLLFC) stay where they are.
#pragma once

#include <span>
#include <string_view>

#include "core/vm/command_table.h"

namespace qel {

struct FunctionEntry {
    std::string_view name;  // as the function-name list spells it
    FunctionHandler handler;
};

struct FunctionFamily {
    std::string_view name;
    std::span<const FunctionEntry> functions;
};

// Every family of the library, in no particular order.
std::span<const FunctionFamily> FunctionFamilies();

// Fills the function table with the library's handlers. Call after InitFunctionTable, once at
// start-up (the product's, a test fixture's or a benchmark runner's).
void InstallFunctionLibrary();

}  // namespace qel
