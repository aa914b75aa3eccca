// The run-time expression compiler: turns an expression held as text (an indirect operand,
// a validation expression, a text handed to a function) into expression code the evaluator
// runs, inside the running program.
//
// Invariants:
//  - All state of one compilation lives in that call, so compiles may nest and re-enter.
//  - Code is written in the running program's layout and never past 1024 bytes; temporaries
//    stay below the program's first own field. What cannot be expressed is refused with the
//    too-complex warning, never written wrong.
//  - A text compiled once in a program is not compiled again: the same text gives the same
//    operand, so evaluating an indirect operand in a loop does not grow the constant pool.
//  - Every failure is one warning and gives the empty operand.
//  - Texts may call any built-in function and any label of the program; callers that take
//    expression text from data hand that power to whoever wrote the data.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/operand.h"

namespace qel {

class TPrgData;

// The text as an operand: a single field or constant as itself, anything else as kind X over
// the stored code. The empty operand (type 0) for an empty text or after a warning.
Operand CompileExpression(TPrgData& program, std::string_view text);

// ASCII letters upper-cased, except between single or double quotes.
std::string UpperOutsideQuotes(std::string_view text);

// Tokens of an expression (mode 2) or of an argument list (mode 1, split at commas outside
// parentheses and quotes). Exposed for tests; errors are warnings and give nullopt.
struct ExprToken {
    std::string text;
    bool call = false;   // NAME(...)
    bool array = false;  // with a [subscript]
};
inline constexpr int kTokenizeArguments = 1;
inline constexpr int kTokenizeExpression = 2;
std::optional<std::vector<ExprToken>> TokenizeExpr(std::string_view text, std::size_t maximum,
                                                   int mode);

}  // namespace qel
