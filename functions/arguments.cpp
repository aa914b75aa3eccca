// Shared steps of the library's handlers.
#include "functions/arguments.h"

#include <cmath>
#include <string>

#include "core/program/program.h"
#include "core/program/run_errors.h"
#include "core/values/values.h"
#include "platform/handles.h"

namespace qel {

// The format is shared, so each call replaces what the one before left there; the argument loaded
// last decides how the result looks.
double ArgIntoNumFormat(TPrgData& p, int i)
{
    TFldDesc& format = NumResultFormat();
    ResolveOperand(p, FunctionArg(p, i), format);
    return ValueToFloat(format);
}

void SetComputedResult(TPrgData& p, double value, const char* why)
{
    if (!std::isfinite(value)) {
        RunWarning(std::string(why) + "; the result is 0");
        value = 0;
    }
    SetNumResult(p, ResultRef(p), value);
}

std::optional<FormId> ArgFormHandle(TPrgData& p, int i)
{
    const int32_t handle = ArgGiven(p, i) ? ArgInt(p, i) : 0;
    if (handle == 0) return p.screen.currentForm;
    // A negative number becomes a large unsigned one and has to pass the same lookup.
    if (Handles().find(static_cast<uint32_t>(handle), HandleKind::Form) == nullptr) return std::nullopt;
    return static_cast<FormId>(handle);
}

CurrentFormScope::CurrentFormScope(TPrgData& p, int i) : p_(p), saved_(p.screen.currentForm)
{
    // Looked up before the current form is changed, since an omitted or 0 handle means the form
    // current until now.
    const std::optional<FormId> form = ArgFormHandle(p, i);
    valid_ = form.has_value();
    p.screen.currentForm = form.value_or(0);
}

CurrentFormScope::~CurrentFormScope()
{
    // Restored even when the handle was not valid, so nested scopes unwind to the outermost form.
    p_.screen.currentForm = saved_;
}

}  // namespace qel
