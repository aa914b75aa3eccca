// Walks in tag order read entries ahead and seeks keep what they read; these check that a
// walk or seek still sees exactly what a fresh query would: across the read-ahead's batch
// edges, backwards, on descending tags, and after changes made through another handle,
// another connection to the tag store or another runtime.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "data/dbase/table_api.h"
#include "table_test_support.h"
#include "tests/support/forked_runtime.h"

namespace qel {
namespace {

using test::TableTest;

class TagWalk : public TableTest {
protected:
    // KEY C(6) with an ascending and a descending tag; keys "k00000", "k00003", ... so
    // that a key can be put between any two.
    Data4 make(Code4 c, int records)
    {
        Data4 d = d4create(c, path("WALK.DBF"), {{"KEY", 'C', 6, 0}},
                           {{"UP", "KEY", "", false, false}, {"DOWN", "KEY", "", false, true}});
        EXPECT_NE(d, 0u);
        for (int i = 0; i < records; ++i) append(d, keyOf(i * 3));
        return d;
    }
    static std::string keyOf(int n)
    {
        std::string k = std::to_string(n);
        return "k" + std::string(5 - k.size(), '0') + k;
    }
    static void append(Data4 d, const std::string& key)
    {
        d4appendStart(d, 0);
        d4blank(d);
        f4assign(d4field(d, "KEY"), key);
        ASSERT_EQ(d4append(d), 0) << key;
    }
    static std::string key(Data4 d) { return f4str(d4field(d, "KEY")); }
    // The table through a second context, with a connection of its own to the tag store as
    // another runtime has; 0 when it cannot be had.
    Data4 openElsewhere(Code4& second)
    {
        second = code4initP();
        return second != 0 ? d4open(second, path("WALK.DBF")) : 0;
    }
    static Tag4 tag(Data4 d, int n)
    {
        return n == 1 ? d4tagDefault(d) : d4tagNext(d, d4tagDefault(d));
    }
    // Seeks every key from k00000 to k00600 (and a few shorter ones) on both tags and
    // checks each against `keys`, what the table holds: the key it lands on and whether it
    // found the key, a greater one or none.
    static void expectSeeks(Data4 d, const std::multiset<std::string>& keys)
    {
        std::vector<std::string> probes = {"k", "k0003", "k005", "z"};
        for (int n = 0; n <= 600; ++n) probes.push_back(keyOf(n));
        for (const int t : {1, 2}) {
            ASSERT_EQ(d4tagSelectP(d, tag(d, t)), 0);
            for (const std::string& p : probes) {
                // Ascending, the first key not below the probe; descending, the first key
                // going down that is not above the probe or starts with it.
                std::string want;
                if (t == 1) {
                    if (auto it = keys.lower_bound(p); it != keys.end()) want = *it;
                } else {
                    for (auto it = keys.rbegin(); it != keys.rend() && want.empty(); ++it)
                        if (it->compare(0, p.size(), p) <= 0) want = *it;
                }
                const int rc = d4seek(d, p);
                const int expected = want.empty()                      ? 3
                                     : want.compare(0, p.size(), p) == 0 ? 0
                                                                         : 2;
                ASSERT_EQ(rc, expected) << "tag " << t << " seek " << p;
                if (!want.empty()) {
                    ASSERT_EQ(key(d), want) << "tag " << t << " seek " << p;
                }
            }
        }
    }
    // The keys met going forwards from the top, or backwards from the bottom.
    static std::vector<std::string> walk(Data4 d, bool forwards)
    {
        std::vector<std::string> out;
        int rc = forwards ? d4top(d) : d4bottom(d);
        for (; rc == 0; rc = d4skip(d, forwards ? 1 : -1)) out.push_back(key(d));
        return out;
    }
};

// 600 records cross every batch size the read-ahead grows through.
TEST_F(TagWalk, EveryOrderAndDirectionMeetsEachKeyOnce)
{
    Data4 d = make(ctx, 600);
    std::vector<std::string> up;
    for (int i = 0; i < 600; ++i) up.push_back(keyOf(i * 3));
    std::vector<std::string> down(up.rbegin(), up.rend());
    struct Case {
        int tag;
        bool forwards;
        const std::vector<std::string>& want;
    } cases[] = {{1, true, up}, {1, false, down}, {2, true, down}, {2, false, up}};
    for (const Case& c : cases) {
        d4tagSelectP(d, tag(d, c.tag));
        EXPECT_EQ(walk(d, c.forwards), c.want) << "tag " << c.tag << " forwards " << c.forwards;
        EXPECT_EQ(d4eof(d) || d4bof(d), 1);
    }
    // Back and forth around one place gives the neighbours every time.
    d4tagSelectP(d, tag(d, 1));
    ASSERT_EQ(d4seek(d, keyOf(300)), 0);
    for (int i = 0; i < 5; ++i) {
        ASSERT_EQ(d4skip(d, 1), 0);
        EXPECT_EQ(key(d), keyOf(303));
        ASSERT_EQ(d4skip(d, -1), 0);
        EXPECT_EQ(key(d), keyOf(300));
    }
    EXPECT_EQ(d4skip(d, 7), 0);
    EXPECT_EQ(key(d), keyOf(321));
}

// A record whose bytes no longer give the key its tag files it under (a damaged file): a walk
// that writes each record it meets goes on from the entry it found the record at, so it
// meets every entry once and ends, as the dictionary's walks over its definitions must.
TEST_F(TagWalk, AWalkThatWritesEachRecordEndsOverAKeyItsRecordDisagreesWith)
{
    Data4 d = d4create(ctx, path("BENT.DBF"), {{"KEY", 'C', 6, 0}, {"NOTE", 'C', 4, 0}},
                       {{"UP", "KEY", "", false, false}});
    ASSERT_NE(d, 0u);
    for (int i = 1; i <= 5; ++i) append(d, keyOf(i * 3));
    d4close(d);
    {
        // Record 3's key, filed as k00009, reads as k00000 from now on.
        std::fstream dbf(path("BENT.DBF"), std::ios::binary | std::ios::in | std::ios::out);
        std::array<uint8_t, 12> head{};
        dbf.read(reinterpret_cast<char*>(head.data()), head.size());
        const int header = head[8] | head[9] << 8, width = head[10] | head[11] << 8;
        dbf.seekp(header + 2 * width + 1 + 5);
        dbf.put('0');
    }
    d = d4open(ctx, path("BENT.DBF"));
    ASSERT_NE(d, 0u);
    d4tagSelectP(d, d4tagDefault(d));
    int steps = 0;
    for (int rc = d4top(d); rc == 0 && steps < 20; rc = d4skip(d, 1), ++steps) {
        f4assign(d4field(d, "NOTE"), "seen");
        ASSERT_EQ(d4writeLow(d, -1), 0);
    }
    EXPECT_EQ(steps, 5);
    d4close(d);
}

// Changes made by another handle on the same files, between two steps of a walk.
TEST_F(TagWalk, SeesChangesThroughAnotherHandle)
{
    Data4 d = make(ctx, 40);
    Data4 other = d4openClone(d);
    ASSERT_NE(other, 0u);
    d4tagSelectP(d, tag(d, 1));
    ASSERT_EQ(d4top(d), 0);
    ASSERT_EQ(d4skip(d, 1), 0);  // k00003, with the next entries read ahead
    append(other, "k00004");
    ASSERT_EQ(d4skip(d, 1), 0);
    EXPECT_EQ(key(d), "k00004");

    // The entry ahead gets another key, so it leaves this part of the order.
    ASSERT_EQ(d4goLow(other, 3), 0);  // k00006
    f4assign(d4field(other, "KEY"), "z00006");
    ASSERT_EQ(d4flush(other), 0);
    ASSERT_EQ(d4skip(d, 1), 0);
    EXPECT_EQ(key(d), "k00009");

    // Past the last entry, a record appended after the walk saw the end.
    ASSERT_EQ(d4bottom(d), 0);
    EXPECT_EQ(d4skip(d, 1), 3);
    ASSERT_EQ(d4seek(d, "k00117"), 0);
    EXPECT_EQ(d4skip(d, 1), 0);  // z00006 follows the last k key
    EXPECT_EQ(d4skip(d, 1), 3);
    ASSERT_EQ(d4seek(d, "z00006"), 0);
    append(other, "z99999");
    EXPECT_EQ(d4skip(d, 1), 0);
    EXPECT_EQ(key(d), "z99999");
}

// A second context has its own connection to the tag store, as another runtime would:
// only the database's change counter tells the walk that something moved.
TEST_F(TagWalk, SeesCommitsOfAnotherConnection)
{
    Data4 d = make(ctx, 40);
    d4tagSelectP(d, tag(d, 1));
    Code4 second = 0;
    Data4 other = openElsewhere(second);
    ASSERT_NE(other, 0u);

    ASSERT_EQ(d4seek(d, "k00030"), 0);
    ASSERT_EQ(d4skip(d, 1), 0);  // k00033, with the next entries read ahead
    append(other, "k00034");
    ASSERT_EQ(d4skip(d, 1), 0);
    EXPECT_EQ(key(d), "k00034");
    EXPECT_EQ(d4recNoLow(d), 41);
    ASSERT_EQ(d4skip(d, -1), 0);
    EXPECT_EQ(key(d), "k00033");

    // The last entry, with the end read ahead too.
    ASSERT_EQ(d4seek(d, "k00114"), 0);
    ASSERT_EQ(d4skip(d, 1), 0);
    EXPECT_EQ(key(d), "k00117");
    append(other, "k00118");
    EXPECT_EQ(d4skip(d, 1), 0);
    EXPECT_EQ(key(d), "k00118");
    EXPECT_EQ(d4skip(d, 1), 3);
    code4initUndo(second);
}

// A seek repeated with one key answers from what it found only while nothing changed: a
// change through another connection or through this one shows at the next seek.
TEST_F(TagWalk, RepeatedSeekSeesEveryChange)
{
    Data4 d = make(ctx, 40);
    d4tagSelectP(d, tag(d, 1));
    Code4 second = 0;
    Data4 other = openElsewhere(second);
    ASSERT_NE(other, 0u);

    EXPECT_NE(d4seek(d, "k00031"), 0);
    EXPECT_EQ(key(d), "k00033");
    EXPECT_NE(d4seek(d, "k00031"), 0);
    append(other, "k00031");
    EXPECT_EQ(d4seek(d, "k00031"), 0);
    EXPECT_EQ(key(d), "k00031");
    EXPECT_EQ(d4recNoLow(d), 41);

    ASSERT_EQ(d4goLow(other, 41), 0);
    f4assign(d4field(other, "KEY"), "z00031");
    ASSERT_EQ(d4flush(other), 0);
    EXPECT_NE(d4seek(d, "k00031"), 0);
    EXPECT_EQ(key(d), "k00033");

    f4assign(d4field(d, "KEY"), "k00031");
    ASSERT_EQ(d4flush(d), 0);
    EXPECT_EQ(d4seek(d, "k00031"), 0);
    EXPECT_EQ(d4recNoLow(d), 12);
    code4initUndo(second);
}

// Another runtime's writes show at this runtime's next seek, however much of the tags the
// seeks before them have kept.
TEST_F(TagWalk, SeeksSeeAnotherRuntimesWrites)
{
    std::multiset<std::string> keys;
    {
        Data4 d = make(ctx, 200);
        ASSERT_EQ(d4close(d), 0);
        for (int i = 0; i < 200; ++i) keys.insert(keyOf(i * 3));
    }
    const std::string table = path("WALK.DBF");
    test::ForkedRuntime other([&](test::ForkedRuntime& self) {
        const Code4 c = code4initP();
        const Data4 d = c ? d4open(c, table) : 0;
        self.ready();
        self.waitGo();
        if (!d) return 1;
        const Field4 f = d4field(d, "KEY");
        d4appendStart(d, 0);
        d4blank(d);
        f4assign(f, "k00031");
        int rc = d4append(d);
        if (rc == 0) rc = d4goLow(d, 3);  // k00006
        if (rc == 0) {
            f4assign(f, "z00006");
            rc = d4flush(d);
        }
        code4initUndo(c);
        self.ready();
        return rc == 0 ? 0 : 2;
    });
    ASSERT_TRUE(other.waitReady());
    Data4 d = d4open(ctx, table);
    ASSERT_NE(d, 0u);
    expectSeeks(d, keys);
    expectSeeks(d, keys);  // answered from what the first round kept

    other.go();
    ASSERT_TRUE(other.waitReady());
    ASSERT_EQ(other.wait(), 0);
    keys.insert("k00031");
    keys.erase("k00006");
    keys.insert("z00006");
    expectSeeks(d, keys);
    d4tagSelectP(d, tag(d, 1));
    ASSERT_EQ(d4seek(d, "k00031"), 0);
    EXPECT_EQ(d4recNoLow(d), 201);
}

}  // namespace
}  // namespace qel
