// The element operations on one program array behind a list-mode grid.
#include "controls/grid/array_elements.h"

#include <algorithm>
#include <cstring>

namespace qel::ui {
namespace {

// Elements count from 1: with 8-byte elements, k = 3 starts at byte 16. k may be count + 1 when
// nothing is then moved from there, as when a delete reaches the end.
uint8_t* element(const ArrayElements& array, int32_t k)
{
    return array.bytes.data() + static_cast<std::size_t>(k - 1) * static_cast<std::size_t>(array.size);
}

void blank(const ArrayElements& array, int32_t k, int32_t n)
{
    std::memset(element(array, k), array.type == 'A' ? ' ' : 0,
                static_cast<std::size_t>(n) * static_cast<std::size_t>(array.size));
}

}  // namespace

bool ApplyElementOperation(ArrayElements array, char operation, int32_t first, int32_t second)
{
    const int32_t count = array.count();
    const auto size = static_cast<std::size_t>(array.size);
    auto inside = [count](int32_t k) { return k >= 1 && k <= count; };
    switch (operation) {
    case kElementsClear:
    case kElementsDelete:
    case kElementsInsert: {
        const int32_t k = first, n = second;
        // Comparing n with what is left from k, and not k + n with count, keeps huge numbers from
        // overflowing. With 10 elements and k = 8, n may be at most 3.
        if (n <= 0 || !inside(k) || n > count - k + 1) return false;
        // With 10 elements, k = 3 and n = 2, elements 5 to 10 move down to 3 to 8, then 9 and 10
        // are blanked.
        if (operation == kElementsDelete) {
            // memmove keeps the order of an ascending element-by-element shift.
            std::memmove(element(array, k), element(array, k + n),
                         static_cast<std::size_t>(count - k - n + 1) * size);
            blank(array, count - n + 1, n);
        } else if (operation == kElementsInsert) {
            // With the same numbers, elements 3 to 8 move up to 5 to 10 and the old 9 and 10 are
            // lost. The move must come before the blanking, which would wipe elements 3 and 4.
            std::memmove(element(array, k + n), element(array, k),
                         static_cast<std::size_t>(count - k - n + 1) * size);
            blank(array, k, n);
        } else {
            blank(array, k, n);
        }
        return true;
    }
    case kElementsMove: {
        const int32_t t = first, f = second;
        // With t = 2 and f = 5, element 5 lands at 2 and the old 2 to 4 become 3 to 5. Equal
        // numbers change nothing and still answer true.
        if (!inside(t) || !inside(f)) return false;
        // Rotating the range is the chain of neighbour exchanges done at once.
        if (f > t)
            std::rotate(element(array, t), element(array, f), element(array, f) + size);
        else if (f < t)
            std::rotate(element(array, f), element(array, f) + size, element(array, t) + size);
        return true;
    }
    default: return false;
    }
}

}  // namespace qel::ui
