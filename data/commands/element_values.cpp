// Array elements, whole numbers and the running check of the file statements. See
// element_values.h.
#include "data/commands/element_values.h"

#include <algorithm>

#include "core/program/program.h"
#include "core/vm/operands.h"

namespace qel::files {

bool StillRunning(const TPrgData& program)
{
    // Identity is tested first, so the run flags are read only for the current program.
    return CurrentProgram() == &program && !program.run.stopFlag && !program.run.eventReturn;
}

bool ElementOf(TPrgData& program, Operand op, int32_t n, TFldDesc& out)
{
    // The descriptor is overwritten even when the result is false: with 5 elements, n = 6 fails
    // but leaves the unindexed array in out, while n = -2 addresses element 1.
    out = Resolve(program, op);
    if (out.type == kTypeNone) return false;
    if (op.type != 'F' || out.elemCount <= 0) return op.type != 'F' || n <= 1;
    if (n > out.elemCount) return false;
    return AddressElement(out, std::max(n, 1));
}

void StoreInteger(TPrgData& program, Operand field, int32_t value)
{
    // This temporary is not released here, so a looping caller must restore tempUsed itself; if
    // allocation fails, the field keeps its old value.
    const VAddr at = TempAlloc(program, 4);
    if (at == kNil) return;
    ProgramMemory().writeI32(at, value);
    StoreToOperand(program, field.type, field.ref, MakeFldDesc(kTypeLong, at, 10, 4, 0));
}

}  // namespace qel::files
