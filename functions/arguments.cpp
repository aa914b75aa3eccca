// Shared steps of the library's handlers.
#include "functions/arguments.h"

#include <cmath>
#include <string>

#include "core/program/run_errors.h"
#include "core/values/values.h"

namespace qel {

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

}  // namespace qel
