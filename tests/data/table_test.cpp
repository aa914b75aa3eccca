// Positioning, records and tags through the call surface.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <tuple>

#include <sqlite3.h>

#include "data/dbase/table_api.h"
#include "table_test_support.h"

namespace qel {
namespace {

using test::TableTest;

class Customers : public TableTest {
protected:
    // NAME C(6), NO N(4), JOINED D; tags: NAME, NO descending, JOINED, and NAME for
    // undeleted records only, unique.
    Data4 make(const std::vector<std::tuple<const char*, int, const char*>>& rows)
    {
        Data4 d = d4create(ctx, path("CUST.DBF"),
                           {{"NAME", 'C', 6, 0}, {"NO", 'N', 4, 0}, {"JOINED", 'D', 8, 0}},
                           {{"BYNAME", "UPPER(NAME)", "", false, false},
                            {"BYNO", "NO", "", false, true},
                            {"BYDATE", "JOINED", "", false, false},
                            {"LIVE", "NAME", ".NOT. DELETED()", true, false}});
        EXPECT_NE(d, 0u);
        for (const auto& [name, no, joined] : rows) {
            d4appendStart(d, 0);
            d4blank(d);
            f4assign(d4field(d, "NAME"), name);
            f4assignInt(d4field(d, "NO"), no);
            f4assign(d4field(d, "JOINED"), joined);
            EXPECT_EQ(d4append(d), 0) << name;
        }
        return d;
    }
    Tag4 tag(Data4 d, int n)
    {
        Tag4 t = d4tagDefault(d);
        while (--n > 0) t = d4tagNext(d, t);
        return t;
    }
    std::string name(Data4 d) { return f4str(d4field(d, "NAME")); }
    // The names in the current order, front to back.
    std::string walk(Data4 d)
    {
        std::string out;
        for (int rc = d4top(d); rc == 0; rc = d4skip(d, 1)) out += name(d) + "|";
        return out;
    }
};

TEST_F(Customers, SeekResults)
{
    Data4 d = make({{"carol", 30, "20240310"},
                    {"alice", 10, "20240105"},
                    {"bob", 20, "20240220"},
                    {"dave", 40, "        "}});
    struct Case {
        int tag;
        const char* text;
        int result;
        const char* name;  // current record afterwards; "" at the end
    };
    const Case cases[] = {
        {1, "BOB   ", 0, "bob   "},    // the exact key
        {1, "CA", 0, "carol "},        // a shorter text is a prefix seek
        {1, "CAROLINE", 2, "dave  "},  // cut to the key length, then the next greater
        {1, "BZ", 2, "carol "},        // between entries: the next one
        {1, "ZED", 3, ""},             // past the end
        {2, "20", 0, "bob   "},        // numeric tag, descending
        {2, "25", 2, "bob   "},        // descending: "greater" is the next smaller number
        {2, "5", 3, ""},
        {3, "20240220", 0, "bob   "},  // date tag
        {3, "20240221", 2, "carol "},
        {3, "        ", 0, "dave  "},  // the blank date sorts first
    };
    for (const Case& c : cases) {
        ASSERT_EQ(d4tagSelectP(d, tag(d, c.tag)), 0);
        EXPECT_EQ(d4seek(d, c.text), c.result) << c.text;
        EXPECT_EQ(d4eof(d) > 0, c.result == 3) << c.text;
        if (c.result != 3) {
            EXPECT_EQ(name(d), c.name) << c.text;
        }
    }
    d4tagSelectP(d, 0);
    EXPECT_LT(d4seek(d, "X"), 0);  // no order selected
}

TEST_F(Customers, EndsOfEmptyOneAndFiveRecordTables)
{
    struct Case {
        std::vector<std::tuple<const char*, int, const char*>> rows;
    };
    const std::vector<std::tuple<const char*, int, const char*>> five = {
        {"e", 5, ""}, {"d", 4, ""}, {"c", 3, ""}, {"b", 2, ""}, {"a", 1, ""}};
    for (std::size_t n : {0u, 1u, 5u}) {
        SCOPED_TRACE(n);
        Data4 d = make({five.begin(), five.begin() + static_cast<long>(n)});
        for (int order : {0, 1}) {
            SCOPED_TRACE(order);
            d4tagSelectP(d, order ? tag(d, 1) : 0);
            if (n == 0) {
                EXPECT_EQ(d4top(d), 3);
                EXPECT_TRUE(d4bof(d) && d4eof(d));
                EXPECT_EQ(d4bottom(d), 3);
                EXPECT_EQ(d4skip(d, -1), 4);
                continue;
            }
            EXPECT_EQ(d4top(d), 0);
            EXPECT_FALSE(d4bof(d) || d4eof(d));
            const std::string first = name(d);
            EXPECT_EQ(d4skip(d, -1), 4);
            EXPECT_TRUE(d4bof(d));
            EXPECT_EQ(name(d), first);  // stays on the first record
            EXPECT_EQ(d4bottom(d), 0);
            const std::string last = name(d);
            EXPECT_EQ(d4skip(d, 1), 3);
            EXPECT_TRUE(d4eof(d));
            EXPECT_EQ(d4recNoLow(d), static_cast<long>(n) + 1);
            EXPECT_EQ(d4skip(d, 1), 3);
            EXPECT_EQ(d4skip(d, -1), 0);  // back from the end: the last record
            EXPECT_EQ(name(d), last);
        }
        d4tagSelectP(d, 0);
        EXPECT_EQ(walk(d), n == 5 ? "e     |d     |c     |b     |a     |" : n ? "e     |" : "");
        d4tagSelectP(d, tag(d, 1));
        EXPECT_EQ(walk(d), n == 5 ? "a     |b     |c     |d     |e     |" : n ? "e     |" : "");
        d4close(d);
    }
}

TEST_F(Customers, ChangedRecordIsWrittenOnMoveUnlessCleared)
{
    Data4 d = make({{"alice", 1, ""}, {"bob", 2, ""}});
    d4tagSelectP(d, tag(d, 1));
    ASSERT_EQ(d4top(d), 0);
    EXPECT_EQ(d4changed(d, -1), 0);
    f4assign(d4field(d, "NAME"), "zoe");
    EXPECT_GT(d4changed(d, -1), 0);
    // The move writes alice as zoe and goes on from zoe's new place, the last.
    EXPECT_EQ(d4skip(d, 1), 3);
    EXPECT_EQ(walk(d), "bob   |zoe   |");

    // A program field writes into the buffer directly: that counts as a change too.
    ASSERT_EQ(d4top(d), 0);
    const VAddr rec = d4recordLow(d);
    ProgramMemory().writeU8(rec + 1, 'B');
    EXPECT_GT(d4changed(d, -1), 0);
    d4changed(d, 0);
    ASSERT_EQ(d4skip(d, 1), 0);
    EXPECT_EQ(walk(d), "bob   |zoe   |");  // cleared: nothing was written
    EXPECT_EQ(d4recordLow(d), rec);        // the buffer never moves
}

TEST_F(Customers, AClearedMemoEditWaitsForTheRecordsWriteAndGoesWithTheRecord)
{
    Data4 d = d4create(ctx, path("NOTES.DBF"), {{"K", 'C', 2, 0}, {"TXT", 'M', 10, 0}}, {});
    const Field4 txt = d4fieldJ(d, 2);
    for (const char* k : {"a", "b"}) {
        d4appendStart(d, 0);
        f4assign(d4fieldJ(d, 1), k);
        f4memoAssign(txt, "first");
        ASSERT_EQ(d4append(d), 0);
    }
    // Cleared, then written: the edit goes with the write.
    ASSERT_EQ(d4goLow(d, 1), 0);
    f4memoAssign(txt, "kept");
    d4changed(d, 0);
    EXPECT_EQ(f4memoStr(txt), "kept");
    ASSERT_EQ(d4unlock(d), 0);
    ASSERT_EQ(d4writeLow(d, -1), 0);
    // Cleared, then left: nothing is written.
    ASSERT_EQ(d4goLow(d, 2), 0);
    f4memoAssign(txt, "dropped");
    d4changed(d, 0);
    ASSERT_EQ(d4goLow(d, 1), 0);
    EXPECT_EQ(f4memoStr(txt), "kept");
    ASSERT_EQ(d4goLow(d, 2), 0);
    EXPECT_EQ(f4memoStr(txt), "first");
    d4close(d);
}

TEST_F(Customers, UniqueClashLeavesTableAndTagsUnchanged)
{
    Data4 d = make({{"alice", 1, ""}, {"bob", 2, ""}});
    d4appendStart(d, 0);
    f4assign(d4field(d, "NAME"), "bob");
    EXPECT_EQ(d4append(d), 20);
    EXPECT_EQ(d4recCountDo(d), 2);

    ASSERT_EQ(d4goLow(d, 1), 0);
    f4assign(d4field(d, "NAME"), "bob");
    EXPECT_EQ(d4writeLow(d, -1), 20);
    d4changed(d, 0);
    d4tagSelectP(d, tag(d, 1));
    EXPECT_EQ(walk(d), "alice |bob   |");

    // Deleting bob takes him out of the filtered unique tag, so another bob may come in.
    d4tagSelectP(d, tag(d, 4));
    ASSERT_EQ(d4seek(d, "bob"), 0);
    d4delete(d);
    ASSERT_EQ(d4flush(d), 0);
    EXPECT_EQ(walk(d), "alice |");
    d4appendStart(d, 0);
    f4assign(d4field(d, "NAME"), "bob");
    EXPECT_EQ(d4append(d), 0);
    EXPECT_EQ(walk(d), "alice |bob   |");
    // Recalling the first bob now clashes.
    ASSERT_EQ(d4goLow(d, 2), 0);
    EXPECT_TRUE(d4deleted(d));
    d4recall(d);
    EXPECT_EQ(d4flush(d), 20);
}

TEST_F(Customers, PackReindexAndStaleTagsRebuiltOnOpen)
{
    Data4 d = make({{"alice", 1, ""}, {"bob", 2, ""}, {"carol", 3, ""}});
    ASSERT_EQ(d4goLow(d, 2), 0);
    d4delete(d);
    ASSERT_EQ(d4pack(d), 0);
    EXPECT_EQ(d4recCountDo(d), 2);
    d4tagSelectP(d, tag(d, 2));
    EXPECT_EQ(walk(d), "carol |alice |");
    EXPECT_EQ(d4reindex(d), 0);
    EXPECT_EQ(walk(d), "carol |alice |");
    ASSERT_EQ(d4close(d), 0);

    // Another dBASE tool appends a record: the stamp no longer matches and the tags are
    // rebuilt on open.
    {
        std::fstream f(path("CUST.DBF"), std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(0, std::ios::end);
        const auto end = static_cast<long>(f.tellp());
        f.seekp(end - 1);
        f << " aaron    920240101" << '\x1A';
        f.seekp(4);
        f.put(3);
    }
    d = d4open(ctx, path("CUST.DBF"));
    ASSERT_NE(d, 0u);
    d4tagSelectP(d, tag(d, 1));
    EXPECT_EQ(walk(d), "aaron |alice |carol |");
}

TEST_F(Customers, StoredTagExpressionTooDeepIsRefusedWithACode)
{
    ASSERT_EQ(d4close(make({{"alice", 1, ""}})), 0);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path("CUST.MDX").c_str(), &db), SQLITE_OK);
    const std::string deep = std::string(20000, '(') + "NAME" + std::string(20000, ')');
    sqlite3_stmt* s = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "UPDATE tags SET expression = ?1 WHERE id = 1", -1, &s,
                                 nullptr),
              SQLITE_OK);
    sqlite3_bind_text(s, 1, deep.c_str(), -1, SQLITE_TRANSIENT);
    EXPECT_EQ(sqlite3_step(s), SQLITE_DONE);
    sqlite3_finalize(s);
    sqlite3_close(db);
    // A damaged tag store: refused, never a stack overflow.
    EXPECT_EQ(d4open(ctx, path("CUST.DBF")), 0u);
    EXPECT_EQ(code4errorCode(ctx, 0), table::kErrIndex);
}

TEST_F(Customers, DateFieldsTakeOnlyRealDatesOrBlanks)
{
    Data4 d = make({{"alice", 1, "20240131"}});
    ASSERT_EQ(d4goLow(d, 1), 0);
    Field4 joined = d4field(d, "JOINED");
    for (const char* bad : {"20230230", "abcdefgh", "2024013", "202401311", "2024 131"}) {
        EXPECT_EQ(f4assign(joined, bad), table::kErrParam) << bad;
        EXPECT_EQ(f4str(joined), "20240131") << bad;  // nothing stored
    }
    EXPECT_EQ(f4assign(joined, "20240229"), 0);
    EXPECT_EQ(f4str(joined), "20240229");
    EXPECT_EQ(f4assign(joined, ""), 0);
    EXPECT_EQ(f4str(joined), "        ");
    // From a character field, the same rule.
    Field4 name = d4field(d, "NAME");
    f4assign(name, "bad");
    EXPECT_EQ(f4assignField(joined, name), table::kErrParam);
    EXPECT_EQ(d4flush(d), 0);
}

TEST_F(Customers, MemosCopiedOnAppendAndCompressed)
{
    Data4 d = d4create(ctx, path("NOTES.DBF"), {{"K", 'C', 2, 0}, {"TXT", 'M', 10, 0}}, {});
    const Field4 k = d4fieldJ(d, 1), txt = d4fieldJ(d, 2);
    EXPECT_EQ(f4type(txt), 'M');
    d4appendStart(d, 0);
    f4assign(k, "a");
    f4memoAssign(txt, "one");
    ASSERT_EQ(d4append(d), 0);
    d4appendStart(d, 1);  // keeps the buffer and a copy of the memo
    f4assign(k, "b");
    ASSERT_EQ(d4append(d), 0);
    const std::string copyBlock = f4str(txt);
    d4goLow(d, 1);
    EXPECT_NE(f4str(txt), copyBlock);  // separate blocks
    for (int i = 0; i < 3; ++i) {      // rewrites go to new blocks each time
        f4memoAssign(txt, "one, edit " + std::to_string(i));
        ASSERT_EQ(d4flush(d), 0);
    }
    const auto size = std::filesystem::file_size(path("NOTES.DBT"));
    ASSERT_EQ(d4memoCompress(d), 0);
    EXPECT_LT(std::filesystem::file_size(path("NOTES.DBT")), size);
    d4goLow(d, 1);
    EXPECT_EQ(f4memoStr(txt), "one, edit 2");
    d4goLow(d, 2);
    EXPECT_EQ(f4memoStr(txt), "one");
    EXPECT_EQ(f4memoLen(txt), 3);
}

TEST_F(Customers, AMemoHeaderNamingABlockFarPastTheEndWritesAtTheEnd)
{
    Data4 d = d4create(ctx, path("NOTES.DBF"), {{"K", 'C', 2, 0}, {"TXT", 'M', 10, 0}}, {});
    d4appendStart(d, 0);
    f4assign(d4fieldJ(d, 1), "a");
    f4memoAssign(d4fieldJ(d, 2), "one");
    ASSERT_EQ(d4append(d), 0);
    d4close(d);
    {
        // The header's next free block, damaged to name one some 460 GB into the file.
        std::fstream memo(path("NOTES.DBT"), std::ios::in | std::ios::out | std::ios::binary);
        const char far[4] = {0x00, 0x65, static_cast<char>(0xCD), 0x35};
        memo.write(far, 4);
    }
    d = d4open(ctx, path("NOTES.DBF"));
    ASSERT_NE(d, 0u);
    ASSERT_EQ(d4goLow(d, 1), 0);
    f4memoAssign(d4fieldJ(d, 2), "two");
    ASSERT_EQ(d4flush(d), 0);
    EXPECT_LT(std::filesystem::file_size(path("NOTES.DBT")), 64u * 1024);
    ASSERT_EQ(d4memoCompress(d), 0);
    ASSERT_EQ(d4goLow(d, 1), 0);
    EXPECT_EQ(f4memoStr(d4fieldJ(d, 2)), "two");
    d4close(d);
}

// The memo and tag files are found in whatever case they were written in, as every other
// name is; a rewrite of the memo file goes to the one found, not to a second spelling.
TEST_F(Customers, CompanionFilesAreFoundInAnyCase)
{
    Data4 d = d4create(ctx, path("Cust.DBF"), {{"K", 'C', 2, 0}, {"TXT", 'M', 10, 0}},
                       {{"BYK", "K", "", false, false}});
    ASSERT_NE(d, 0u);
    for (const char* k : {"b", "a"}) {
        d4appendStart(d, 0);
        f4assign(d4fieldJ(d, 1), k);
        f4memoAssign(d4fieldJ(d, 2), std::string("memo ") + k);
        ASSERT_EQ(d4append(d), 0);
    }
    d4close(d);
    std::filesystem::rename(path("Cust.DBT"), path("cust.dbt"));
    std::filesystem::rename(path("Cust.MDX"), path("cust.mdx"));

    d = d4open(ctx, path("Cust.DBF"));
    ASSERT_NE(d, 0u) << "open without its companions in the table's case";
    const Tag4 byK = d4tagDefault(d);
    ASSERT_NE(byK, 0u);
    d4tagSelectP(d, byK);
    ASSERT_EQ(d4top(d), 0);
    EXPECT_EQ(f4memoStr(d4fieldJ(d, 2)), "memo a");
    ASSERT_EQ(d4memoCompress(d), 0);
    d4close(d);
    EXPECT_FALSE(std::filesystem::exists(path("Cust.DBT")));
    EXPECT_FALSE(std::filesystem::exists(path("Cust.MDX")));
    EXPECT_TRUE(std::filesystem::exists(path("cust.dbt")));
}

TEST_F(Customers, CloneHasItsOwnPositionAndSeesWrites)
{
    Data4 d = make({{"alice", 1, ""}, {"bob", 2, ""}, {"carol", 3, ""}});
    Data4 c = d4openClone(d);
    ASSERT_NE(c, 0u);
    EXPECT_NE(d4recordLow(c), d4recordLow(d));
    d4goLow(d, 1);
    d4goLow(c, 3);
    EXPECT_EQ(name(d), "alice ");
    EXPECT_EQ(name(c), "carol ");
    f4assign(d4field(d, "NAME"), "anna");
    ASSERT_EQ(d4flush(d), 0);
    d4tagSelectP(c, tag(c, 1));
    EXPECT_EQ(walk(c), "anna  |bob   |carol |");
    ASSERT_EQ(d4close(c), 0);
    EXPECT_EQ(name(d), "anna  ");
}

TEST_F(Customers, StaleAndForgedHandlesAreRefused)
{
    Data4 d = make({{"alice", 1, ""}});
    const Field4 f = d4fieldJ(d, 1);
    const Tag4 t = d4tagDefault(d);
    const Expr4 e = t4exprCB(t);
    EXPECT_EQ(expr4lenCB(e), 6);
    d4top(d);
    EXPECT_EQ(expr4str(e), "ALICE ");
    EXPECT_LT(expr4freeCB(e), 0);  // owned by its tag
    const Expr4 mine = expr4parseLow(d, "STR(NO,6,1)");
    EXPECT_EQ(expr4str(mine), "   1.0");
    EXPECT_EQ(expr4freeCB(mine), 0);
    EXPECT_EQ(expr4lenCB(mine), table::kErrHandle);
    EXPECT_EQ(d4fieldJ(d, 0), 0u);
    EXPECT_EQ(d4fieldJ(d, 4), 0u);
    ASSERT_EQ(d4close(d), 0);
    EXPECT_EQ(d4close(d), table::kErrHandle);
    EXPECT_EQ(f4str(f), "");
    EXPECT_EQ(f4type(f), 0);
    EXPECT_EQ(d4tagSelectP(d, t), table::kErrHandle);
    EXPECT_EQ(expr4str(e), "");
    for (uint32_t forged : {0u, 1u, 0x7FFFFFFFu, f, t}) EXPECT_EQ(d4top(forged), table::kErrHandle);
    EXPECT_EQ(d4open(ctx, path("MISSING.DBF")), 0u);
    EXPECT_EQ(code4errorCode(ctx, 0), table::kErrOpen);
    EXPECT_EQ(code4errorCode(ctx, 0), 0);
}

TEST_F(Customers, PositionFractions)
{
    Data4 d = make({{"a", 1, ""}, {"b", 2, ""}, {"c", 3, ""}, {"d", 4, ""}, {"e", 5, ""}});
    for (int order : {0, 2}) {
        d4tagSelectP(d, order ? tag(d, order) : 0);
        ASSERT_EQ(d4positionSet(d, 0.5), 0);
        EXPECT_EQ(name(d), "c     ");
        double at = -1;
        d4position2(d, at);
        EXPECT_DOUBLE_EQ(at, 0.5);
        ASSERT_EQ(d4positionSet(d, 1.0), 0);
        EXPECT_EQ(name(d), order ? "a     " : "e     ");
        // Steps and ends move the place a position was asked at (a descending tag backwards).
        const std::function<int()> moves[] = {
            [&] { return d4skip(d, -1); }, [&] { return d4top(d); },
            [&] { return d4skip(d, 2); },  [&] { return d4skip(d, 1); },
            [&] { return d4bottom(d); },   [&] { return d4skip(d, -3); },
        };
        const double expected[] = {0.75, 0.0, 0.5, 0.75, 1.0, 0.25};
        for (std::size_t i = 0; i < std::size(moves); ++i) {
            SCOPED_TRACE("order " + std::to_string(order) + ", move " + std::to_string(i));
            ASSERT_EQ(moves[i](), 0);
            d4position2(d, at);
            EXPECT_DOUBLE_EQ(at, expected[i]);
        }
    }
}

}  // namespace
}  // namespace qel
