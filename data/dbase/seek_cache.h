// What a tag's seeks found, kept so that later seeks near them need no query. Each seek
// query is a read transaction of its own, whose locks and checks cost several system calls,
// while an answer from here costs none; the tag store decides when the cache may answer
// (while the database's change counter stands, outside transactions of its own) and
// empties it otherwise.
//
// Invariants:
//  - A run holds what one seek query gave, in tag order (a descending tag's order is the
//    ascending one backwards): every entry from the first that is not before the run's
//    bound on, as many as were read. `toEnd`: no entry follows its rows. `joined`: the entry
//    after its rows is the first row of the next run. So a run answers every seek whose
//    bound is not before its own and not after its last key, and more where it is toEnd or
//    joined.
//  - Runs never overlap: a run's rows all come before the next run's bound. A run without
//    rows is toEnd (nothing at or after its bound).
//  - At most the budget's bytes of runs (kBudget unless told), one run however long; past
//    that, the runs after the newest go first.
//  - Keys compare as SQLite compares blobs: bytes as unsigned, then length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qel {

struct TagEntry;

class SeekCache {
public:
    static constexpr std::size_t kBudget = std::size_t{4} << 20;
    // Runs that meet are joined into one up to this many rows.
    static constexpr std::size_t kMostRunRows = 256;

    // Entries in tag order, their keys one after another.
    struct Rows {
        std::string keys;
        std::vector<uint32_t> ends;  // where each row's key ends in `keys`
        std::vector<uint32_t> recnos;
        std::size_t size() const { return recnos.size(); }
        std::string_view key(std::size_t i) const
        {
            const uint32_t start = i == 0 ? 0 : ends[i - 1];
            return std::string_view(keys).substr(start, ends[i] - start);
        }
        void push(std::string_view key, uint32_t recno)
        {
            keys.append(key);
            ends.push_back(static_cast<uint32_t>(keys.size()));
            recnos.push_back(recno);
        }
        // The first `count` rows of `other` after these.
        void append(const Rows& other, std::size_t count)
        {
            if (count == 0) return;
            const auto base = static_cast<uint32_t>(keys.size());
            keys.append(other.keys, 0, other.ends[count - 1]);
            for (std::size_t i = 0; i < count; ++i) ends.push_back(base + other.ends[i]);
            recnos.insert(recnos.end(), other.recnos.begin(), other.recnos.begin() + count);
        }
        void clear()
        {
            keys.clear();
            ends.clear();
            recnos.clear();
        }
    };

    explicit SeekCache(bool descending, std::size_t budget = kBudget)
        : runs_(Order{descending}), budget_(budget)
    {
    }

    // Whether an entry is the first not before `bound`, and which (in `out`); nullopt when
    // the cache does not know.
    std::optional<bool> find(std::string_view bound, TagEntry& out) const;
    // What a query from `bound` gave, after find did not know: `rows` in tag order, `toEnd`
    // when it read them all. False when runs had to go to make room.
    bool add(std::string_view bound, const Rows& rows, bool toEnd);
    void clear();
    std::size_t bytes() const { return bytes_; }

private:
    // Tag order of keys; transparent, so a key is found by its view.
    struct Order {
        using is_transparent = void;
        bool descending;
        bool operator()(std::string_view a, std::string_view b) const
        {
            return descending ? b < a : a < b;
        }
    };
    struct Run {
        Rows rows;
        bool toEnd = false;
        bool joined = false;
    };
    using Runs = std::map<std::string, Run, Order>;

    static std::size_t sizeOf(const std::string& bound, const Run& run);
    void erase(Runs::iterator it);
    bool fit(Runs::iterator keep);

    Runs runs_;
    std::size_t budget_;
    std::size_t bytes_ = 0;
};

}  // namespace qel
