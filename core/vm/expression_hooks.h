// The seam between operand resolution and the expression evaluator, the run-time expression
// compiler and the call states of nested runs.
//
// X operands run compiled expression code and M operands compile a field's text, and a nested
// run saves and restores the caller's call state; all three belong to the expression layer.
// The operand and loop code reach them only through this interface, so the core builds and
// tests without that layer.
//
// Invariants: the installed hooks (core/shared/runtime_services.h) are always live. Until
// the expression layer installs its own, evaluating or compiling is a fatal error (the statement
// gets no value and the program ends), and saving or restoring a call state does nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/vm/operands.h"

namespace qel {

class TPrgData;

class ExpressionHooks {
public:
    virtual ~ExpressionHooks() = default;

    // Runs the compiled expression code at that constant-pool offset. The reference of the
    // field that holds the result; nullopt when it failed (already reported).
    virtual std::optional<int32_t> EvalExprCode(TPrgData& program, uint32_t codeOffset) = 0;
    // Compiles the text of an indirect operand into an operand; type 0 when it does not
    // compile (already reported).
    virtual Operand CompileExpression(TPrgData& program, std::string_view text) = 0;

    // Call states of nested runs: saved before a nested run, restored (and kept) after it;
    // the end of a run restores and discards every one still saved.
    virtual void SaveCallState(TPrgData& program) = 0;
    virtual void RestoreCallState(TPrgData& program) = 0;
    virtual void DiscardCallStates(TPrgData& program) = 0;
};

// The hooks installed until the expression layer installs its own.
ExpressionHooks& DefaultExpressionHooks();

}  // namespace qel
