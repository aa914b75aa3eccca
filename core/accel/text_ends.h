// Where the texts of fields joined in place end, as the accelerator knows it within one sealed
// run: after a join onto the end of its own field (T = T - A), the field's bytes before `end`
// hold no NUL and those from `end` to its width are blanks, so the next join into it starts
// there instead of looking over the whole field again, twice, for a few bytes appended.
//
// Invariants:
//  - A record stands only while its stamp is the current one. Every sealed run starts a new
//    stamp (outside a run anything may have written), and so does every store in a run that
//    may reach a kept field's bytes other than the join that keeps it: a text stored by the
//    general way's rules (into a field or an element, of any field), a store into a target
//    whose entry moves without a version, a caller's code finished by the general way, and
//    a form decided again (the field table may have changed under the run). A redisplay a
//    store marks reads and writes no field.
//  - An end is kept only for a field whose bytes no other entry of the field table reaches
//    (fields, each element of arrays, temporaries) and which lie outside the temporary memory,
//    found by comparing byte ranges once per form and field-table version (KeepsTextEnd).
//    The number stores (fields, elements, counters, INC and DEC, the bindings of calls and
//    their callers' stores) write only such entries' bytes, so they never
//    reach a kept field and pay nothing at run time. What is kept stands only while the field
//    table's version it was found for does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qel {

class TPrgData;

// No end known: the field is looked over as it stands.
inline constexpr std::size_t kUnknownTextEnd = ~std::size_t{0};

class TextEnds {
public:
    // Every record made before is void.
    void Forget() { ++stamp_; }
    // The end kept for the field at `index`, or kUnknownTextEnd. The field has room (Reserve).
    std::size_t Known(int32_t index) const
    {
        const Kept& k = kept_[static_cast<std::size_t>(index)];
        return k.stamp == stamp_ ? k.end : kUnknownTextEnd;
    }
    void Keep(int32_t index, std::size_t end)
    {
        kept_[static_cast<std::size_t>(index)] = {stamp_, static_cast<uint32_t>(end)};
    }
    void Reserve(int32_t index)
    {
        if (static_cast<std::size_t>(index) >= kept_.size())
            kept_.resize(static_cast<std::size_t>(index) + 1);
    }

private:
    struct Kept {
        uint64_t stamp = 0;
        uint32_t end = 0;
    };
    uint64_t stamp_ = 1;
    std::vector<Kept> kept_;  // by field-table index
};

// Whether the end of the text field at `index` may be kept: no other entry of the field table
// reaches its bytes, and they lie outside the temporary memory.
bool KeepsTextEnd(const TPrgData& program, int32_t index);

}  // namespace qel
