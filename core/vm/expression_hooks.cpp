// The default expression hooks, in place until the expression layer installs its own.
#include "core/vm/expression_hooks.h"

#include "core/program/run_errors.h"

namespace qel {

namespace {

class NoExpressions : public ExpressionHooks {
public:
    std::optional<int32_t> EvalExprCode(TPrgData&, uint32_t) override
    {
        RunFatal("Expressions cannot be evaluated by this runtime");
        return std::nullopt;
    }
    Operand CompileExpression(TPrgData&, std::string_view) override
    {
        RunFatal("Indirect operands cannot be compiled by this runtime");
        return {};
    }
    void SaveCallState(TPrgData&) override { }
    void RestoreCallState(TPrgData&) override { }
    void DiscardCallStates(TPrgData&) override { }
};


}  // namespace

ExpressionHooks& DefaultExpressionHooks()
{
    static NoExpressions hooks;
    return hooks;
}

}  // namespace qel
