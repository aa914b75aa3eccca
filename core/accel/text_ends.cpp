// Which text fields may have their ends kept within a run (core/accel/text_ends.h).
#include "core/accel/text_ends.h"

#include <algorithm>

#include "core/program/fld_desc.h"
#include "core/program/program.h"

namespace qel {

namespace {

// The bytes an entry's stores may reach from its data, every element of an array included;
// -1 when its shape is no sound one, which is taken to reach anything.
int64_t Reach(const TFieldEntry& e)
{
    if (e.storageSize < 0 || e.dispLen < 0 || e.elemCount < 0) return -1;
    const int64_t one = std::max({int64_t{e.storageSize}, int64_t{e.dispLen},
                                  int64_t{StorageWidth(e.type, e.dispLen)}});
    return int64_t{std::max(e.elemCount, 1) - 1} * e.storageSize + one;
}

bool Overlap(int64_t aStart, int64_t aEnd, int64_t bStart, int64_t bEnd)
{
    return aStart < bEnd && bStart < aEnd;
}

}  // namespace

bool KeepsTextEnd(const TPrgData& p, int32_t index)
{
    const std::vector<TFieldEntry>& fields = p.Fields();
    if (index < 0 || static_cast<std::size_t>(index) >= fields.size()) return false;
    const TFieldEntry& t = fields[static_cast<std::size_t>(index)];
    const int64_t reach = Reach(t);
    if (t.data == kNil || reach <= 0) return false;
    const int64_t start = t.data, end = start + reach;
    if (p.TempArea() != kNil &&
        Overlap(start, end, p.TempArea(), int64_t{p.TempArea()} + std::max(p.tempSize, 0)))
        return false;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const TFieldEntry& e = fields[i];
        if (i == static_cast<std::size_t>(index) || e.data == kNil) continue;
        const int64_t r = Reach(e);
        if (r < 0 || Overlap(start, end, e.data, int64_t{e.data} + r)) return false;
    }
    return true;
}

}  // namespace qel
