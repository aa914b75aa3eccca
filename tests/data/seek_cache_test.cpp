// The seek cache against a model of a tag: whatever runs it holds, joined, merged, moved or
// evicted, every answer it gives is the first entry a query from that bound would give.
#include "data/dbase/seek_cache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "data/dbase/tag_store.h"

namespace qel {
namespace {

// A tag's entries in tag order, and what a seek query from a bound reads.
struct ModelTag {
    bool descending;
    std::vector<TagEntry> entries;

    bool before(const std::string& a, const std::string& b) const
    {
        return descending ? b < a : a < b;
    }
    std::vector<TagEntry> query(const std::string& bound, std::size_t limit) const
    {
        std::vector<TagEntry> out;
        for (const TagEntry& e : entries)
            if (!before(e.key, bound) && out.size() < limit) out.push_back(e);
        return out;
    }
};

// Keys of four bytes from a small alphabet (one byte above 0x7F, which must sort after the
// others), many of them shared by several records: enough entries for runs to reach their
// longest and still leave gaps between them.
ModelTag MakeTag(bool descending, std::mt19937& rng)
{
    static const std::string kAlphabet = "abcdx\xE9";
    ModelTag tag{descending, {}};
    for (uint32_t recno = 1; recno <= 2000; ++recno) {
        std::string key;
        for (int i = 0; i < 4; ++i) key += kAlphabet[rng() % kAlphabet.size()];
        tag.entries.push_back({key, recno});
    }
    std::sort(tag.entries.begin(), tag.entries.end(), [&](const TagEntry& a, const TagEntry& b) {
        if (a.key != b.key) return tag.before(a.key, b.key);
        return descending ? a.recno > b.recno : a.recno < b.recno;
    });
    return tag;
}

// Bounds of every length up to one past a key's, so that prefixes, exact keys, keys between
// entries and bounds past either end all come up.
std::string RandomBound(std::mt19937& rng)
{
    static const std::string kBoundBytes = std::string("abcdx\xE9\xFF ", 8);
    std::string bound;
    const int length = static_cast<int>(rng() % 6);
    for (int i = 0; i < length; ++i) bound += kBoundBytes[rng() % kBoundBytes.size()];
    return bound;
}

SeekCache::Rows RowsOf(const std::vector<TagEntry>& entries)
{
    SeekCache::Rows rows;
    for (const TagEntry& e : entries) rows.push(e.key, e.recno);
    return rows;
}

TEST(SeekCache, AnswersAsAQueryWouldInEitherOrderWithinAnyBudget)
{
    const std::size_t kLimits[] = {1, 2, 5, 32};
    for (const bool descending : {false, true}) {
        // A budget of a few runs evicts all the time; the default never does here.
        for (const std::size_t budget : {std::size_t{16} << 10, SeekCache::kBudget}) {
            std::mt19937 rng(descending ? 5 : 3);
            const ModelTag tag = MakeTag(descending, rng);
            SeekCache cache(descending, budget);
            int answered = 0;
            for (int step = 0; step < 30000; ++step) {
                SCOPED_TRACE(::testing::Message() << "descending " << descending << " budget "
                                                  << budget << " step " << step);
                if (step % 10000 == 9999) cache.clear();
                const std::string bound = RandomBound(rng);
                const std::vector<TagEntry> first = tag.query(bound, 1);
                TagEntry got;
                auto known = cache.find(bound, got);
                if (!known) {
                    const std::size_t limit = kLimits[rng() % std::size(kLimits)];
                    const std::vector<TagEntry> rows = tag.query(bound, limit);
                    cache.add(bound, RowsOf(rows), rows.size() < limit);
                    known = cache.find(bound, got);
                    ASSERT_TRUE(known.has_value()) << "a run does not answer its own bound";
                } else {
                    ++answered;
                }
                ASSERT_EQ(*known, !first.empty());
                if (*known) {
                    EXPECT_EQ(got.key, first[0].key);
                    EXPECT_EQ(got.recno, first[0].recno);
                }
                ASSERT_LE(cache.bytes(), budget);
            }
            // The answers above came from the cache, not only from the rows just added.
            EXPECT_GT(answered, budget == SeekCache::kBudget ? 20000 : 3000) << descending;
        }
    }
}

// A run joined to the next one forgets the join when the next one is evicted, so that a
// seek between the two is no longer answered from whatever run follows.
TEST(SeekCache, EvictingARunUndoesTheJoinToIt)
{
    std::vector<TagEntry> entries;
    for (uint32_t i = 0; i < 600; ++i) {
        std::string n = std::to_string(i);
        entries.push_back({"k" + std::string(3 - n.size(), '0') + n, i + 1});
    }
    const auto rows = [&](std::size_t from, std::size_t count) {
        return RowsOf({entries.begin() + from, entries.begin() + from + count});
    };
    const auto fill = [&](SeekCache& cache) {
        cache.add("k300", rows(300, 256), false);
        cache.add("k100", rows(100, 232), false);  // meets k300's run, too long to merge
    };
    SeekCache sizing(false);
    fill(sizing);
    TagEntry got;
    ASSERT_EQ(sizing.find("k299x", got), std::optional<bool>(true));
    EXPECT_EQ(got.key, "k300");

    SeekCache cache(false, sizing.bytes() - 1);
    fill(cache);
    EXPECT_FALSE(cache.find("k299x", got).has_value());
    EXPECT_FALSE(cache.find("k300", got).has_value());
    ASSERT_EQ(cache.find("k150", got), std::optional<bool>(true));
    EXPECT_EQ(got.key, "k150");
}

}  // namespace
}  // namespace qel
