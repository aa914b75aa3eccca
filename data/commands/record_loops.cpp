// The counter, scope and redisplay of the record loops.
#include "data/commands/record_loops.h"

#include "core/program/program.h"
#include "core/program/run_error_numbers.h"
#include "core/program/run_errors.h"
#include "core/shared/runtime_services.h"
#include "core/vm/assignment_commands.h"
#include "core/vm/operands.h"

namespace qel::files {

// Gives a record loop its scope and its counter. ScopeFromOperand reads the letter and the count
// once, and ScanCountLeft then lowers the count in the caller's copy, so a loop that pauses
// between records has to save that copy, as SCAN does. A LoopCounter works on its own number or on
// a program field, and is usable only while valid() holds.
ScopeRecord ScopeFromOperand(TPrgData& p, std::size_t offset)
{
    ScopeRecord scope;
    const uint8_t letter = OperandByte(p, offset);
    scope.letter = letter != 0 ? static_cast<char>(letter) : 'A';
    if (GetOperand(p, offset + 1).type != 0) scope.count = OperandInt(p, offset + 1);
    return scope;
}

bool ScanCountLeft(ScopeRecord& scope)
{
    if (scope.letter == 'A' || scope.letter == 'R' || scope.letter == 0) return true;
    // F with a count of 2 gives true, true, false; F without a count starts at 0 and ends before
    // its first record.
    if (scope.count <= 0) return false;
    --scope.count;
    return true;
}

LoopCounter::LoopCounter(TPrgData& p, std::size_t offset, bool reset) : program_(p)
{
    field_ = GetOperand(p, offset);
    if (field_.type == 0) {
        if (reset) own_ = 1;
        return;
    }
    const TFldDesc d = Resolve(p, field_);
    // An operand that resolves to no type at all also lands here, so it too is a fatal error.
    if (d.type != kTypeShort && d.type != kTypeLong) {
        RunFatalNo(kErrCounterType);
        valid_ = false;
        return;
    }
    if (reset) set(1);
}

int32_t LoopCounter::value() const
{
    return field_.type == 0 ? own_ : ValueInt(program_, field_);
}

void LoopCounter::set(int32_t value)
{
    if (field_.type == 0) {
        own_ = value;
        return;
    }
    const VAddr at = TempAlloc(program_, 4);
    // When no temporary can be had the field keeps its former value.
    if (at == kNil) return;
    ProgramMemory().writeI32(at, value);
    StoreToOperand(program_, field_.type, field_.ref, MakeFldDesc(kTypeLong, at, 10, 4, 0));
}

void RefreshFields(TPrgData& p)
{
    Services().assignmentHooks->RefreshScreenFields(p);
}

}  // namespace qel::files
