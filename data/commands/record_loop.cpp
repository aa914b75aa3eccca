// The scope, the counter and the element addressing of the record loops. See record_loop.h.
#include "data/commands/record_loop.h"

#include <algorithm>

#include "core/program/program.h"
#include "core/program/run_errors.h"
#include "core/program/statement_layouts.h"
#include "core/runtime/runtime_services.h"
#include "core/vm/assignment_commands.h"
#include "core/vm/operands.h"

namespace qel::files {

// Sets up and steps the record loops: ScopeOperand turns an operand into a letter and a count, and
// ScanCountLeft spends that count in place, so one ScanScope has to live through the whole loop.
// LoopCounter keeps either its own number or the operand of a field, which is read and stored
// through the program on each use. Stores into a field go through a temporary in program memory.
ScanScope ScopeOperand(TPrgData& program, std::size_t offset)
{
    ScanScope scope;
    const auto letter = static_cast<char>(OperandByte(program, offset));
    if (letter != 'F' && letter != 'N' && letter != 'R') return scope;
    scope.letter = letter;
    if (letter != 'R') {
        scope.count = OperandInt(program, offset + kScopeCountAfterLetter);
        // Without this, F with a count of 0 would end in ScanCountLeft before its first record; as
        // R it is unbounded.
        if (scope.count <= 0) scope.letter = 'R';
    }
    return scope;
}

bool ScanCountLeft(ScanScope& scope)
{
    if (scope.letter == 'A' || scope.letter == 'R' || scope.letter == 0) return true;
    if (scope.count <= 0) return false;
    --scope.count;
    return true;
}

bool StillRunning(const TPrgData& program)
{
    return CurrentProgram() == &program && !program.run.stopFlag && !program.run.eventReturn;
}

LoopCounter::LoopCounter(TPrgData& program, std::size_t offset) : program_(program)
{
    field_ = GetOperand(program, offset);
    if (field_.type == 0) return;
    const TFldDesc d = Resolve(program, field_);
    if (d.type != kTypeShort && d.type != kTypeLong) {
        // An operand that resolves to kTypeNone raises no error here but still clears ok_, so the
        // caller has to test ok() before using the counter.
        if (d.type != kTypeNone) RunFatalNo(kFatalCounterType);
        ok_ = false;
        return;
    }
    Set(1);
}

int32_t LoopCounter::Value()
{
    return field_.type == 0 ? own_ : ValueInt(program_, field_);
}

void LoopCounter::Set(int32_t value)
{
    if (field_.type == 0) {
        own_ = value;
        return;
    }
    StoreInteger(program_, field_, value);
}

void StoreInteger(TPrgData& program, Operand field, int32_t value)
{
    const VAddr at = TempAlloc(program, 4);
    // With no temporary to be had, the field silently keeps its old value.
    if (at == kNil) return;
    ProgramMemory().writeI32(at, value);
    StoreToOperand(program, field.type, field.ref, MakeFldDesc(kTypeLong, at, 10, 4, 0));
}

bool ElementOf(TPrgData& program, Operand op, int32_t n, TFldDesc& out)
{
    out = Resolve(program, op);
    if (out.type == kTypeNone) return false;
    // A field without an element count accepts n = 0 or 1 and refuses 2; an operand that is no
    // field accepts any n.
    if (op.type != 'F' || out.elemCount <= 0) return op.type != 'F' || n <= 1;
    if (n > out.elemCount) return false;
    return AddressElement(out, std::max(n, 1));
}

void RefreshFields(TPrgData& program)
{
    Services().assignmentHooks->RefreshScreenFields(program);
}

}  // namespace qel::files
