// The redisplay of what a quickened statement stores into a field the hooks show: a property
// of its form (FastStatement::shown), decided with it, made right after the store.
#include "core/accel/form_handlers.h"
#include "core/runtime/runtime_services.h"
#include "core/vm/assignment_commands.h"

namespace qel::accel {

// The field whose display an assignment's store may change: the array of an element.
char RefreshedKind(const FastStatement& f)
{
    return f.target == FastStatement::kElement ? f.element.array.type : f.targetOperand.type;
}

uint32_t RefreshedRef(const FastStatement& f)
{
    return f.target == FastStatement::kElement ? f.element.array.ref : f.targetOperand.ref;
}

// What follows a statement that stores into a field the hooks show: the redisplay they only
// mark (text_ends.h: a mark reads and writes no field), of the field or the element stored,
// or of every field after INC and DEC.
[[gnu::noinline]] void Redisplay(TPrgData& p, const FastStatement& f)
{
    AssignmentHooks& hooks = *Services().assignmentHooks;
    if (f.kind == FastStatement::kStep)
        hooks.RefreshScreenFields(p);
    else if (f.target == FastStatement::kElement)
        hooks.RefreshScreenField(p, f.element.array.type, f.element.array.ref, f.storedElement);
    else
        hooks.RefreshScreenField(p, f.targetOperand.type, f.targetOperand.ref, 0);
}

}  // namespace qel::accel
