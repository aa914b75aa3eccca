// How the four arithmetic operators of a binary record work on two whole numbers or two
// reals: the one set of rules that the expression evaluator (core/vm/evaluator.cpp) and the
// accelerator's plans and kernels (core/accel/) both apply. Inline, because the kernels
// compute in their innermost loop.
//
// Invariants:
//  - Whole numbers wrap at 32 bits, as stored programs expect; the one quotient that does not
//    fit (the least number by -1) is the dividend itself.
//  - A division by 0 gives 0, whole or real.
#pragma once

#include <cstdint>
#include <limits>

#include "core/program/expr_code.h"

namespace qel {

[[gnu::always_inline]] inline int32_t WholeArithmetic(uint8_t op, int32_t a, int32_t b)
{
    const auto ua = static_cast<uint32_t>(a), ub = static_cast<uint32_t>(b);
    switch (op) {
    case kOpAdd:
        return static_cast<int32_t>(ua + ub);
    case kOpSubtract:
        return static_cast<int32_t>(ua - ub);
    case kOpMultiply:
        return static_cast<int32_t>(ua * ub);
    default:  // kOpDivide
        if (b == 0) return 0;
        if (a == std::numeric_limits<int32_t>::min() && b == -1) return a;
        return a / b;
    }
}

[[gnu::always_inline]] inline double RealArithmetic(uint8_t op, double a, double b)
{
    switch (op) {
    case kOpAdd:
        return a + b;
    case kOpSubtract:
        return a - b;
    case kOpMultiply:
        return a * b;
    default:  // kOpDivide
        return b == 0 ? 0 : a / b;
    }
}

}  // namespace qel
