// The number functions: roots, logarithms, powers of e, trigonometry, rounding and
// truncation, signs, remainders, random numbers and a bit test.
//
// Invariants:
//  - A real result takes its display length and decimals from NumResultFormat(), which each
//    function loads from its argument, clears (PI, LOG10, ATAN2) or leaves (SIGN) as its
//    own rule says; another program's numeric function may have left it.
//  - No call stores NaN or an infinity and none divides by 0: a value outside a function's
//    domain gives a warning and the result 0 in that function's format.
//  - ACOS and ASIN are arc tangents of sqrt(1 - x^2) / x and x / sqrt(1 - x^2), so ACOS of a
//    negative number is a negative angle; at 0 (ACOS) and at 1 and -1 (ASIN), where the
//    quotient has no value, they give the limit of that formula, the angle itself.
//  - The random numbers are one runtime-wide sequence: seed := seed * 134775813 + 1 modulo
//    2^32, a draw is (seed * 32767) >> 32. A program that never gives a seed takes one from
//    the clock on its first draw.
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>

#include "core/program/program.h"
#include "core/program/run_error_numbers.h"
#include "core/program/run_errors.h"
#include "core/runtime/random_numbers.h"
#include "core/values/decimal_round.h"
#include "core/values/values.h"
#include "functions/arguments.h"
#include "functions/families.h"

namespace qel {

namespace {

constexpr double kNoValue = std::numeric_limits<double>::quiet_NaN();
constexpr double kHalfPi = std::numbers::pi / 2;

// The format of PI, LOG10 and ATAN2: no display length, no decimals.
void ClearNumFormat()
{
    NumResultFormat() = TFldDesc{};
}

// A real truncated toward zero into 64 bits, the ends of the range for larger magnitudes.
int64_t TruncatedTo64(double value)
{
    if (std::isnan(value)) return 0;
    constexpr double kTwoTo63 = 9223372036854775808.0;
    if (value >= kTwoTo63) return std::numeric_limits<int64_t>::max();
    if (value < -kTwoTo63) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(value);
}

void FnSQRT(TPrgData& p)
{
    SetComputedResult(p, std::sqrt(ArgIntoNumFormat(p, 1)), "SQRT of a negative number");
}

void FnLOG(TPrgData& p)
{
    const double x = ArgIntoNumFormat(p, 1);
    SetComputedResult(p, x > 0 ? std::log(x) : kNoValue, "LOG of 0 or a negative number");
}

void FnLOG10(TPrgData& p)
{
    ClearNumFormat();
    const double x = ArgFloat(p, 1);
    SetComputedResult(p, x > 0 ? std::log10(x) : kNoValue, "LOG10 of 0 or a negative number");
}

void FnEXP(TPrgData& p)
{
    SetComputedResult(p, std::exp(ArgIntoNumFormat(p, 1)), "EXP: the result is too large");
}

void FnPI(TPrgData& p)
{
    ClearNumFormat();
    SetNumResult(p, ResultRef(p), std::numbers::pi);
}

void FnACOS(TPrgData& p)
{
    const double x = ArgIntoNumFormat(p, 1);
    double angle = kNoValue;
    if (x == 0)
        angle = kHalfPi;
    else if (x >= -1 && x <= 1)
        angle = std::atan(std::sqrt(1 - x * x) / x);
    SetComputedResult(p, angle, "ACOS of a number outside -1 to 1");
}

void FnASIN(TPrgData& p)
{
    const double x = ArgIntoNumFormat(p, 1);
    double angle = kNoValue;
    if (x == 1 || x == -1)
        angle = std::copysign(kHalfPi, x);
    else if (x > -1 && x < 1)
        angle = std::atan(x / std::sqrt(1 - x * x));
    SetComputedResult(p, angle, "ASIN of a number outside -1 to 1");
}

void FnATAN(TPrgData& p)
{
    SetComputedResult(p, std::atan(ArgIntoNumFormat(p, 1)), "ATAN of a value that is not a number");
}

void FnCOS(TPrgData& p)
{
    SetComputedResult(p, std::cos(ArgIntoNumFormat(p, 1)), "COS of a value that is not a number");
}

void FnSIN(TPrgData& p)
{
    SetComputedResult(p, std::sin(ArgIntoNumFormat(p, 1)), "SIN of a value that is not a number");
}

void FnTAN(TPrgData& p)
{
    const double x = ArgIntoNumFormat(p, 1);
    const double c = std::cos(x);
    SetComputedResult(p, c != 0 ? std::sin(x) / c : kNoValue, "TAN of an odd multiple of pi/2");
}

void FnATAN2(TPrgData& p)
{
    ClearNumFormat();
    const double y = ArgFloat(p, 1);
    const double x = ArgFloat(p, 2);
    SetComputedResult(p, std::atan2(y, x), "ATAN2 of values that are not numbers");
}

void FnABS(TPrgData& p)
{
    SetNumResult(p, ResultRef(p), std::fabs(ArgIntoNumFormat(p, 1)));
}

void FnCEIL(TPrgData& p)
{
    const double x = ArgIntoNumFormat(p, 1);
    const double whole = std::trunc(x);
    SetNumResult(p, ResultRef(p), x > whole ? whole + 1 : whole);
}

void FnFLOOR(TPrgData& p)
{
    const double x = ArgIntoNumFormat(p, 1);
    const double whole = std::trunc(x);
    SetNumResult(p, ResultRef(p), x < whole ? whole - 1 : whole);
}

void FnINT(TPrgData& p)
{
    const double x = ArgIntoNumFormat(p, 1);
    NumResultFormat().decimals = 0;
    SetNumResult(p, ResultRef(p), std::trunc(x));
}

void FnROUND(TPrgData& p)
{
    const TFldDesc x = ArgDesc(p, 1);
    NumResultFormat() = x;
    if (x.type != kTypeReal) {
        RunWarningNo(kErrRoundNotReal);
        SetNumResult(p, ResultRef(p), 0);
        return;
    }
    // n decimals, taken as a signed byte: -1 rounds to tens.
    const auto decimals = static_cast<int8_t>(ArgInt(p, 2));
    SetNumResult(p, ResultRef(p), DecimalRoundStd(decimals, 5, ValueToFloat(x)));
}

void FnSIGN(TPrgData& p)
{
    const double x = ArgFloat(p, 1);
    SetNumResult(p, ResultRef(p), x > 0 ? 1.0 : x < 0 ? -1.0 : 0.0);
}

void FnMOD(TPrgData& p)
{
    const int64_t a = TruncatedTo64(ArgFloat(p, 1));
    const int64_t b = TruncatedTo64(ArgFloat(p, 2));
    if (b == 0) {
        RunWarning("MOD by 0; the result is 0");
        SetIntResult(p, 0, ResultRef(p));
        return;
    }
    // The remainder takes the dividend's sign; by -1 it is always 0 (and the smallest
    // dividend would overflow the division).
    const int64_t remainder = b == -1 ? 0 : a % b;
    SetIntResult(p, static_cast<int32_t>(remainder), ResultRef(p));
}

void FnRNDM(TPrgData& p)
{
    uint32_t& seed = RandomSeed();
    if (ArgGiven(p, 1))
        seed = static_cast<uint32_t>(ArgInt(p, 1));
    else if (!p.expr.randomSeeded)
        seed = ClockSeed();
    p.expr.randomSeeded = true;
    seed = seed * 134775813u + 1u;
    SetIntResult(p, static_cast<int32_t>((uint64_t{seed} * 32767u) >> 32), ResultRef(p));
}

void FnTEST(TPrgData& p)
{
    const int32_t bits = ArgInt(p, 1) & ArgInt(p, 2);
    SetLogicalResult(p, (bits & 0xFF) != 0 ? 1 : 0, ResultRef(p));
}

constexpr FunctionEntry kNumberFunctions[] = {
    {"SQRT", FnSQRT}, {"RNDM", FnRNDM},   {"LOG", FnLOG},   {"LOG10", FnLOG10}, {"EXP", FnEXP},
    {"MOD", FnMOD},   {"PI", FnPI},       {"ACOS", FnACOS}, {"ASIN", FnASIN},   {"ATAN", FnATAN},
    {"COS", FnCOS},   {"SIN", FnSIN},     {"TAN", FnTAN},   {"ATAN2", FnATAN2}, {"ABS", FnABS},
    {"CEIL", FnCEIL}, {"FLOOR", FnFLOOR}, {"INT", FnINT},   {"ROUND", FnROUND}, {"SIGN", FnSIGN},
    {"TEST", FnTEST},
};

}  // namespace

std::span<const FunctionEntry> NumberFunctions()
{
    return kNumberFunctions;
}

}  // namespace qel
