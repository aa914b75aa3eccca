// The element operations a list-mode grid applies to the program arrays behind its rows,
// so that inserting, deleting, clearing and moving rows keeps every array in step.
//
// An ArrayElements is a view of one array's bytes, taken from the host for the one
// operation and never kept: count whole elements of `size` bytes from the start of
// `bytes`.
//
// Invariants:
//  - Every element number an operation names lies in 1 .. count, or the operation does
//    nothing and answers false; no byte outside `bytes` is ever read or written.
//  - A blank element is `size` spaces for type A and `size` zero bytes for any other type.
#pragma once

#include <cstdint>
#include <span>

namespace qel::ui {

struct ArrayElements {
    char type = 0;
    int32_t size = 0;  // bytes of one element
    std::span<uint8_t> bytes;

    int32_t count() const
    {
        return size > 0 ? static_cast<int32_t>(bytes.size() / static_cast<std::size_t>(size)) : 0;
    }
};

// The operation letters.
inline constexpr char kElementsClear = 'C';   // (k, n): elements k .. k+n-1 blanked
inline constexpr char kElementsDelete = 'D';  // (k, n): k+n .. N down by n, the tail blanked
inline constexpr char kElementsInsert = 'I';  // (k, n): k .. N-n up by n, k .. k+n-1 blanked
inline constexpr char kElementsMove = 'S';    // (t, f): element f moved to t, the rest shift

// Applies one operation; false (and nothing changed) when a number lies outside the array
// or the letter is none of the four.
bool ApplyElementOperation(ArrayElements array, char operation, int32_t first, int32_t second);

}  // namespace qel::ui
