// What the loops over arrays and the small file statements share beside the record loops'
// counter and scope (record_loops.h): element n of an array operand, a whole number stored
// into a field, and the check that the statement's program still runs.
//
// Invariants:
//  - Past an array's element count there is no element; nothing is read or stored there.
//  - A statement goes on only while its program is the current one and not stopped.
#pragma once

#include <cstdint>

#include "core/program/fld_desc.h"
#include "core/program/operand.h"

namespace qel {
class TPrgData;
}

namespace qel::files {

// The statement's program is still current and running.
bool StillRunning(const TPrgData& program);

// Element n of a field operand (0 and 1 both the first; a field that is no array has element
// 1 only), the value itself for any other operand. False when there is no such element
// (past the element count) or the operand could not be resolved.
bool ElementOf(TPrgData& program, Operand op, int32_t n, TFldDesc& out);

// Stores a whole number into the field the operand names, as a 32-bit value of display 10.
void StoreInteger(TPrgData& program, Operand field, int32_t value);

}  // namespace qel::files
