// What every handler of the library does with its call: read argument i of the running call
// (an omitted one reads as 0, the empty text, false ...), find the result reference, and load
// the runtime's real-result format from an argument. Internal to functions/.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/program/fld_desc.h"
#include "core/program/operand.h"
#include "core/program/program_services.h"
#include "core/vm/function_args.h"
#include "core/vm/operands.h"

namespace qel {

inline Operand Arg(const TPrgData& p, int i)
{
    return FunctionArg(p, i);
}
inline bool ArgGiven(const TPrgData& p, int i)
{
    return FunctionArg(p, i).type != 0;
}
inline int32_t ResultRef(const TPrgData& p)
{
    return FunctionResultRef(p);
}
inline int32_t ArgInt(TPrgData& p, int i)
{
    return ValueInt(p, FunctionArg(p, i));
}
inline double ArgFloat(TPrgData& p, int i)
{
    return ValueFloat(p, FunctionArg(p, i));
}
inline bool ArgBool(TPrgData& p, int i)
{
    return ValueBool(p, FunctionArg(p, i));
}
inline TFldDesc ArgDesc(TPrgData& p, int i)
{
    return Resolve(p, FunctionArg(p, i));
}
// Argument i as text without its trailing blanks: the names that fields hold are padded.
inline std::string ArgTrimmed(TPrgData& p, int i)
{
    std::string text = ValueText(p, FunctionArg(p, i));
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}
// The option letter of argument i, upper-cased (a..z only); 0 for a value that is not alpha.
inline char ArgLetter(TPrgData& p, int i)
{
    const char c = ValueChar(p, FunctionArg(p, i));
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// The form a form-handle argument names: the program's current form when the argument is
// omitted or 0, nothing for a handle the handle registry does not know as a live form (a
// program's number is never trusted as one).
std::optional<FormId> ArgFormHandle(TPrgData& p, int i);

// Makes the form a handle argument names the program's current form until the end of the
// scope; `valid` says whether the handle was sound (when not, the current form is none for
// the scope, so that a lookup answers "no current form").
class CurrentFormScope {
public:
    CurrentFormScope(TPrgData& p, int i);
    ~CurrentFormScope();
    CurrentFormScope(const CurrentFormScope&) = delete;
    CurrentFormScope& operator=(const CurrentFormScope&) = delete;
    bool valid() const { return valid_; }

private:
    TPrgData& p_;
    FormId saved_;
    bool valid_;
};

// Resolves argument i into NumResultFormat(), so that a real result keeps the argument's
// display length and decimals; the argument's value as a real.
double ArgIntoNumFormat(TPrgData& p, int i);

// Sets a real result, or, when the arithmetic gave no number (NaN or an infinity), warns
// with `why` and sets 0 in the same format: no such value is ever stored.
void SetComputedResult(TPrgData& p, double value, const char* why);

}  // namespace qel
