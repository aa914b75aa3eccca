// How two values of one kind compare: the one set of rules that the expression evaluator
// (core/vm/evaluator.cpp) and the accelerator's plans and kernels (core/accel/) both apply, so
// a comparison gives the same answer whichever way it runs. Everything is inline, because the
// kernels compare in their innermost loop.
//
// Invariants:
//  - An order is -1, 0 or 1, and a comparison operator is decided by the order alone.
//  - Whole numbers (dates among them, as day numbers) compare exactly.
//  - Reals are equal when they differ by no more than 1e-12, or by no more than 1e-12 of the
//    smaller magnitude: a sum whose last bits rounded still equals the number it stands for.
//  - Texts compare byte by byte, as unsigned characters, without their trailing blanks, so a
//    blank text equals an empty one.
//  - Two logicals are equal or unequal, never one below the other.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/program/expr_code.h"

namespace qel {

[[gnu::always_inline]] constexpr int WholeOrder(int32_t a, int32_t b)
{
    return a < b ? -1 : a > b ? 1 : 0;
}

[[gnu::always_inline]] inline int RealOrder(double a, double b)
{
    const double tolerance = std::max(1e-12 * std::min(std::fabs(a), std::fabs(b)), 1e-12);
    return std::fabs(a - b) <= tolerance ? 0 : (a < b ? -1 : 1);
}

// "Less" for two logicals that differ does not mean anything; they are only unequal.
[[gnu::always_inline]] constexpr int LogicalOrder(bool a, bool b)
{
    return a == b ? 0 : 1;
}

// The length of a text without its trailing blanks. Fields are padded to their width, often
// with more blanks than text: the blanks are passed over eight bytes at a time, and 32 (64
// with vector compares) at a time while whole blocks of them go by.
inline std::size_t TextEndWithoutBlanks(const char* text, std::size_t n)
{
    // A text that ends where it is known to (a join's) has no blank last: one look.
    if (n == 0 || text[n - 1] != ' ') return n;
#if defined(__SSE2__)
    const __m128i blanks = _mm_set1_epi8(' ');
    const auto blank16 = [text, blanks](std::size_t at) {
        return _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at)), blanks);
    };
    while (n >= 64 && _mm_movemask_epi8(
                          _mm_and_si128(_mm_and_si128(blank16(n - 64), blank16(n - 48)),
                                        _mm_and_si128(blank16(n - 32), blank16(n - 16)))) == 0xFFFF)
        n -= 64;
#endif
    constexpr uint64_t kBlanks = 0x2020202020202020ull;
    const auto word = [text](std::size_t at) {
        uint64_t w;
        std::memcpy(&w, text + at, sizeof w);
        return w;
    };
    while (n >= 32 && ((word(n - 32) ^ kBlanks) | (word(n - 24) ^ kBlanks) |
                       (word(n - 16) ^ kBlanks) | (word(n - 8) ^ kBlanks)) == 0)
        n -= 32;
    while (n >= 8 && word(n - 8) == kBlanks) n -= 8;
    while (n > 0 && text[n - 1] == ' ') --n;
    return n;
}

// The text without its trailing blanks.
inline std::string_view TrimmedEnd(std::string_view s)
{
    return s.substr(0, TextEndWithoutBlanks(s.data(), s.size()));
}

inline int TextOrder(std::string_view a, std::string_view b)
{
    const int order = TrimmedEnd(a).compare(TrimmedEnd(b));
    return (order > 0) - (order < 0);
}

// Whether two texts hold the same bytes. Texts are mostly short: up to 16 bytes take two
// overlapping compares of a fixed width each, with no library call.
inline bool SameText(std::string_view a, std::string_view b)
{
    const std::size_t n = a.size();
    if (n != b.size()) return false;
    const auto pair = [&](auto word) {
        decltype(word) x, y;
        std::memcpy(&x, a.data(), sizeof word);
        std::memcpy(&y, b.data(), sizeof word);
        if (x != y) return false;
        std::memcpy(&x, a.data() + n - sizeof word, sizeof word);
        std::memcpy(&y, b.data() + n - sizeof word, sizeof word);
        return x == y;
    };
    if (n > 16) return std::memcmp(a.data(), b.data(), n) == 0;
    if (n >= 8) return pair(uint64_t{});
    if (n >= 4) return pair(uint32_t{});
    if (n >= 2) return pair(uint16_t{});
    return n == 0 || a[0] == b[0];
}

// A comparison operator (kOpEqual .. kOpLessEqual) applied to an order.
[[gnu::always_inline]] constexpr bool Compared(uint8_t op, int order)
{
    switch (op) {
    case kOpEqual:
        return order == 0;
    case kOpLess:
        return order == -1;
    case kOpGreater:
        return order == 1;
    case kOpNotEqual:
        return order != 0;
    case kOpGreaterEqual:
        return order >= 0;
    default:  // kOpLessEqual
        return order <= 0;
    }
}

// A comparison operator applied to two texts; equality needs no order.
inline bool TextCompared(uint8_t op, std::string_view a, std::string_view b)
{
    if (op == kOpEqual || op == kOpNotEqual)
        return SameText(TrimmedEnd(a), TrimmedEnd(b)) == (op == kOpEqual);
    return Compared(op, TextOrder(a, b));
}

}  // namespace qel
