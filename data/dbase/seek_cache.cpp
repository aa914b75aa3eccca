// The runs a tag's seeks read: see seek_cache.h for what a run answers and the invariants.
#include "data/dbase/seek_cache.h"

#include <cassert>
#include <iterator>

#include "data/dbase/tag_store.h"

namespace qel {

std::optional<bool> SeekCache::find(std::string_view bound, TagEntry& out) const
{
    const auto after = runs_.upper_bound(bound);
    if (after == runs_.begin()) return std::nullopt;
    const Run& run = std::prev(after)->second;
    const Order& before = runs_.key_comp();
    std::size_t lo = 0, hi = run.rows.size();
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (before(run.rows.key(mid), bound))
            lo = mid + 1;
        else
            hi = mid;
    }
    const Rows* from = &run.rows;
    if (lo == run.rows.size()) {
        if (run.toEnd) return false;
        if (!run.joined) return std::nullopt;
        // The bound lies between this run's rows and the next run's, which has its first.
        assert(after != runs_.end() && after->second.rows.size() > 0);
        from = &after->second.rows;
        lo = 0;
    }
    out.key.assign(from->key(lo));
    out.recno = from->recnos[lo];
    return true;
}

bool SeekCache::add(std::string_view bound, const Rows& rows, bool toEnd)
{
    if (auto same = runs_.find(bound); same != runs_.end()) erase(same);
    const Order& before = runs_.key_comp();
    auto next = runs_.upper_bound(bound);
    std::size_t count = rows.size();
    bool joined = false;
    if (next != runs_.end()) {
        std::size_t keep = 0;
        while (keep < count && before(rows.key(keep), next->first)) ++keep;
        if (keep < count) {
            count = keep;
            joined = true;
            toEnd = false;
        }
    }
    if (count == 0 && joined) {
        // Nothing lies between the bound and the next run: that run starts at the bound.
        bytes_ -= sizeOf(next->first, next->second);
        auto node = runs_.extract(next);
        node.key() = std::string(bound);
        const auto moved = runs_.insert(std::move(node)).position;
        bytes_ += sizeOf(moved->first, moved->second);
        return fit(moved);
    }
    if (count == 0 && !toEnd) return true;
    Run run;
    run.toEnd = toEnd;
    run.joined = joined;
    run.rows.append(rows, count);
    if (joined && count + next->second.rows.size() <= kMostRunRows) {
        // One run holds both: fewer and longer runs cost less memory per entry.
        run.rows.append(next->second.rows, next->second.rows.size());
        run.toEnd = next->second.toEnd;
        run.joined = next->second.joined;
        erase(next);
    }
    const auto at = runs_.emplace(std::string(bound), std::move(run)).first;
    bytes_ += sizeOf(at->first, at->second);
    return fit(at);
}

void SeekCache::clear()
{
    runs_.clear();
    bytes_ = 0;
}

std::size_t SeekCache::sizeOf(const std::string& bound, const Run& run)
{
    // The map node: the pair and the tree's links.
    constexpr std::size_t kNode = sizeof(Runs::value_type) + 4 * sizeof(void*);
    return kNode + bound.capacity() + run.rows.keys.capacity() +
           (run.rows.ends.capacity() + run.rows.recnos.capacity()) * sizeof(uint32_t);
}

void SeekCache::erase(Runs::iterator it)
{
    bytes_ -= sizeOf(it->first, it->second);
    if (it != runs_.begin()) std::prev(it)->second.joined = false;
    runs_.erase(it);
}

bool SeekCache::fit(Runs::iterator keep)
{
    const bool room = bytes_ <= budget_;
    while (bytes_ > budget_ && runs_.size() > 1) {
        auto victim = std::next(keep);
        if (victim == runs_.end()) victim = runs_.begin();
        erase(victim);
    }
    return room;
}

}  // namespace qel
