// The run-time expression compiler: turns an expression held as text (an indirect operand,
// a validation expression, a text handed to a function) into expression code the evaluator
// runs, inside the running program. The source compiler writes its expressions with the same
// implementation, giving its own answers through ExprCompileHooks.
//
// Invariants:
//  - All state of one compilation lives in that call, so compiles may nest and re-enter.
//  - Code is written in the running program's layout and never past 1024 bytes; temporaries
//    stay below the program's first own field. What cannot be expressed is refused with the
//    too-complex warning, never written wrong.
//  - A text compiled once in a program by CompileExpression is not compiled again: the same
//    text gives the same operand, so evaluating an indirect operand in a loop does not grow
//    the constant pool.
//  - Every failure is one warning and gives the empty operand.
//  - A minus (or plus) with no left operand takes 0 as its left operand, so "-A" is 0 - A.
//  - Texts may call any built-in function and any label of the program; callers that take
//    expression text from data hand that power to whoever wrote the data.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/program/operand.h"

namespace qel {

class TPrgData;

// The text as an operand: a single field or constant as itself, anything else as kind X over
// the stored code. The empty operand (type 0) for an empty text or after a warning.
Operand CompileExpression(TPrgData& program, std::string_view text);

// ASCII letters upper-cased, except between single or double quotes.
std::string UpperOutsideQuotes(std::string_view text);

// What differs between compiling a text inside the running program and compiling source
// text: how names become fields and user functions, where errors go, how constants are added,
// and the source-only rules (constants replacement, the literal suffix rule). The run-time
// answers are the defaults of CompileExpression; the source compiler supplies its own.
class ExprCompileHooks {
public:
    virtual ~ExprCompileHooks() = default;
    // The index of the field `name` (upper case, no prefix, no index); nullopt with `why`
    // set when there is none.
    virtual std::optional<int32_t> FieldIndex(TPrgData& program, std::string_view name,
                                              std::string& why) = 0;
    // The label number of a user-defined function of that name; 0 when there is none.
    virtual int32_t UserFunction(TPrgData& program, std::string_view name) = 0;
    // One failure, shown once; the compile gives the empty operand after it.
    virtual void Report(std::string_view message) = 0;
    // Appends a whole constant record; its offset, or -1 once the failure has been reported.
    // May also throw to end the caller's work.
    virtual int32_t AddConst(TPrgData& program, std::span<const uint8_t> record) = 0;
    // A token that begins with a letter, after any replacement by a named constant.
    virtual std::string Replace(std::string_view token) { return std::string(token); }
    // Whether a "!", "B" or "R" after any digit (or sign) makes a suffixed number, so that a
    // name such as ITEM2B is read (and refused) as a number; otherwise only a token whose
    // whole body is a number is one.
    virtual bool SuffixAfterAnyDigit() const { return false; }
};

// One compile with the given hooks: no caching, no exception guard (a throw from a hook goes
// to the caller). The text as an operand, as CompileExpression gives it.
Operand CompileExpressionWith(TPrgData& program, ExprCompileHooks& hooks, std::string_view text);
// A field reference: a name, "&NAME", "@NAME", any of them with "[index]" (the index compiled
// as a whole expression of its own), or a quoted text beginning with "@" (a text constant).
Operand CompileFieldRefWith(TPrgData& program, ExprCompileHooks& hooks, std::string_view text);
// One literal or name token as an operand (no operators): constants, fields, "~" substitutes.
Operand CompileLiteralWith(TPrgData& program, ExprCompileHooks& hooks, std::string_view token);

// Tokens of an expression (mode 2) or of an argument list (mode 1, split at commas outside
// parentheses and quotes). Errors are warnings and give nullopt.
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
