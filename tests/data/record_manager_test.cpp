// The record manager through its one call: files, keys in every type, the gets at both ends,
// duplicates, positions and the statuses programs test.
#include "data/recman/record_manager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/bytes.h"

namespace qel::rm {
namespace {

using Bytes = std::vector<uint8_t>;

// One key segment as the tests write it. Leaving out the last value gives type 0, so {1, 1, 0} is
// one byte at the record's start.
struct Seg {
    uint16_t position;  // from 1
    uint16_t length;
    uint16_t flags;
    uint8_t type = 0;
};

// A create specification: `keys` lists each key's segments.
Bytes Spec(uint16_t recordLength, const std::vector<std::vector<Seg>>& keys, uint16_t fileFlags = 0)
{
    // Fields not set below stay zero.
    Bytes b(spec::kHeaderSize, 0);
    pokeLE<uint16_t>(b, spec::kRecordLength, recordLength);
    pokeLE<uint16_t>(b, spec::kPageSize, 4096);
    pokeLE<uint16_t>(b, spec::kKeyCount, static_cast<uint16_t>(keys.size()));
    pokeLE<uint16_t>(b, spec::kFileFlags, fileFlags);
    // Segments of all keys follow the header in one run, and nothing but the segmented flag marks
    // where a key ends. Keys of two segments and one segment give the flags set, clear, clear.
    for (const auto& key : keys) {
        for (size_t i = 0; i < key.size(); ++i) {
            Bytes s(spec::kSegmentSize, 0);
            uint16_t flags = key[i].flags;
            // The caller's flags are kept, so a test can still put the segmented flag on a last
            // segment and describe a chain with no end.
            if (i + 1 < key.size()) flags |= kFlagSegmented;
            pokeLE<uint16_t>(s, spec::kSegPosition, key[i].position);
            pokeLE<uint16_t>(s, spec::kSegLength, key[i].length);
            pokeLE<uint16_t>(s, spec::kSegFlags, flags);
            s[spec::kSegExtendedType] = key[i].type;
            b.insert(b.end(), s.begin(), s.end());
        }
    }
    return b;
}

class RecordManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/qel-rm-XXXXXX";
        // mkdtemp writes the final name over the X's, so the template must be a writable array and
        // is copied to dir only afterwards.
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir = tmpl;
        client[12] = 'Q';
        client[13] = 'L';
        client[15] = 1;
    }
    // The manager is a member and outlives this call, so files a test left open are removed while
    // still open.
    void TearDown() override { std::filesystem::remove_all(dir); }

    std::string path(const std::string& name) const { return dir + "/" + name; }

    // Every helper below goes through here. The shared key buffer is passed both as input and
    // output, so a call can replace what setKey or setPath put there. Without a block the call
    // works on pb.
    int16_t call(uint16_t op, Bytes& data, int8_t keyNumber, uint8_t* block = nullptr)
    {
        uint32_t length = static_cast<uint32_t>(data.size());
        const int16_t rc =
            rm.call(op, block ? block : pb, data.data(), &length, key, 255, keyNumber, client);
        // The length comes back through the same variable that gave the buffer's size. A failed
        // call leaves the vector at its old size, so the caller can use it again.
        if (rc == kStatusSuccess) data.resize(length);
        return rc;
    }
    // Clears the whole buffer first, so no bytes of an earlier path or longer key remain behind a
    // short one. The value must fit the buffer.
    void setKey(const Bytes& k)
    {
        std::memset(key, 0, sizeof key);
        std::copy(k.begin(), k.end(), key);
    }
    // Copies no terminator: the zeros from memset end the path, which must therefore be shorter
    // than the buffer.
    void setPath(const std::string& p)
    {
        std::memset(key, 0, sizeof key);
        std::memcpy(key, p.c_str(), p.size());
    }
    // The mode travels in the key number argument. The specification is copied because call takes
    // a buffer it may change and resize.
    int16_t create(const std::string& name, const Bytes& spec, int8_t mode = 0)
    {
        setPath(path(name));
        Bytes b = spec;
        return call(kOpCreate, b, mode);
    }
    // Overwrites the key buffer with the path, so a key value has to be set after the open. To
    // hold two files open at once, pass a second block.
    int16_t open(const std::string& name, int8_t mode = 0, uint8_t* block = nullptr)
    {
        setPath(path(name));
        Bytes owner(1, 0);
        return call(kOpOpen, owner, mode, block);
    }
    // A failed ASSERT here returns from this helper alone; the test that called it goes on. On
    // success f.dat is open under pb.
    void makeOpen(const Bytes& spec)
    {
        ASSERT_EQ(create("f.dat", spec), kStatusSuccess);
        ASSERT_EQ(open("f.dat"), kStatusSuccess);
    }
    // Takes the record by value, so anything the manager writes into it is lost to the caller. A
    // test that needs those bytes calls rm.call itself.
    int16_t insert(Bytes record, int8_t keyNumber = 0)
    {
        return call(kOpInsert, record, keyNumber);
    }
    // Gets with `op` and returns the record's first byte (its id), or -status.
    int get(uint16_t op, int8_t keyNumber = 0)
    {
        // Uses the fixture's recordLength, which a test must set before its first get.
        Bytes data(recordLength, 0);
        const int16_t rc = call(op, data, keyNumber);
        // Ids start above zero and statuses come back negative, so a loop on id > 0 ends at the
        // first failure of whatever kind. The expected list then shows a walk that ended early.
        return rc == kStatusSuccess ? data[0] : -rc;
    }
    uint32_t recordCount()
    {
        Bytes data(kStatBufferSize, 0);
        EXPECT_EQ(call(kOpStat, data, 0), kStatusSuccess);
        return peekLE<uint32_t>(data, spec::kRecordCount);
    }

    RecordManager rm;
    std::string dir;
    // The position block ties calls to one open file and carries its currency, so the same block
    // must be passed from open to close.
    uint8_t pb[kPositionBlockSize] = {};
    // Holds a path for create and open, and a key value for the gets.
    uint8_t key[kKeyBufferSize] = {};
    uint8_t client[kClientIdSize] = {};
    size_t recordLength = 0;
};

// Low byte first, with n at most 8. The unsigned cast keeps the bits of a negative value: LE(-300,
// 2) is 0xFED4, stored as D4 FE.
Bytes LE(int64_t v, size_t n)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(static_cast<uint64_t>(v) >> (8 * i));
    return b;
}

Bytes Dbl(double d)
{
    uint64_t u = 0;
    // Copies the bits rather than converting the number: 1.5 becomes 0x3FF8000000000000, so its
    // last two bytes are F8 3F.
    std::memcpy(&u, &d, sizeof u);
    return LE(static_cast<int64_t>(u), 8);
}

Bytes Txt(const std::string& s, size_t n)
{
    Bytes b(s.begin(), s.end());
    // Pads with spaces, and would cut a text longer than n.
    b.resize(n, ' ');
    return b;
}

// The text must be shorter than n, since the NUL goes right after it. ZTxt("ab", 4, 'z') gives a,
// b, NUL, z.
Bytes ZTxt(const std::string& s, size_t n, uint8_t junk)
{
    Bytes b(n, junk);
    std::memcpy(b.data(), s.data(), s.size());
    b[s.size()] = 0;
    return b;
}

// ---- Key order -------------------------------------------------------------------------

struct OrderCase {
    // Also becomes the test's name suffix, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    // Must equal the size of each entry in values, because the file has fixed-length records of
    // one id byte plus the key.
    uint16_t length;
    uint16_t flags;
    uint8_t type;
    std::vector<Bytes> values;     // inserted in this order; record i has id i + 1
    std::vector<int> expectedIds;  // the key walk from first to last
};

class KeyOrderTest : public RecordManagerTest, public ::testing::WithParamInterface<OrderCase> { };

TEST_P(KeyOrderTest, WalksInKeyOrderBothWays)
{
    const OrderCase& c = GetParam();
    // The id takes byte 1, so the key segment starts at position 2.
    recordLength = 1 + c.length;
    makeOpen(Spec(static_cast<uint16_t>(recordLength), {{{2, c.length, c.flags, c.type}}}));
    for (size_t i = 0; i < c.values.size(); ++i) {
        Bytes r{static_cast<uint8_t>(i + 1)};
        r.insert(r.end(), c.values[i].begin(), c.values[i].end());
        ASSERT_EQ(insert(r), kStatusSuccess) << c.name << " value " << i;
    }
    std::vector<int> forward;
    for (int id = get(kOpGetFirst); id > 0; id = get(kOpGetNext)) forward.push_back(id);
    EXPECT_EQ(forward, c.expectedIds) << c.name;
    std::vector<int> backward;
    for (int id = get(kOpGetLast); id > 0; id = get(kOpGetPrevious)) backward.push_back(id);
    // Backward must be the exact reverse, equal keys included: where A and a tie as ids 2, 3 going
    // forward, they come as 3, 2 going back.
    EXPECT_EQ(backward, std::vector<int>(c.expectedIds.rbegin(), c.expectedIds.rend())) << c.name;
}

// In these tests each segment with a nonzero type also carries this flag; Spec stores the two
// separately and does not add it.
constexpr uint16_t X = kFlagExtended;

// Several values would sort differently as raw bytes. In unsigned_4, 0x01000000 is stored 00 00 00
// 01 and 2 is stored 02 00 00 00, yet 2 comes first. In date, the years 0x07E7 and 0x07E8 are 2023
// and 2024, so 31 December 2023 precedes 2 January and 1 February 2024, giving 2, 3, 1. With case
// ignored, A and a are duplicates and keep insertion order.
const OrderCase kOrderCases[] = {
    {"string", 3, 0, 0, {Txt("b", 3), Txt("B", 3), Txt("a", 3), Txt("ab", 3)}, {2, 3, 4, 1}},
    {"string_ignore_case",
     3,
     X | kFlagIgnoreCase | kFlagDuplicates,
     0,
     {Txt("b", 3), Txt("A", 3), Txt("a", 3), Txt("C", 3)},
     {2, 3, 1, 4}},
    {"string_descending",
     3,
     kFlagDescending,
     0,
     {Txt("b", 3), Txt("c", 3), Txt("a", 3)},
     {2, 1, 3}},
    {"zstring_ignores_bytes_after_nul",
     4,
     X,
     11,
     {ZTxt("ab", 4, 'z'), ZTxt("a", 4, 'z'), ZTxt("abc", 4, 0), ZTxt("", 4, 'q')},
     {4, 2, 1, 3}},
    {"binary_flag_is_unsigned", 2, kFlagBinary, 0, {LE(256, 2), LE(255, 2), LE(1, 2)}, {3, 2, 1}},
    {"unsigned_1", 1, X, 14, {LE(200, 1), LE(7, 1), LE(0, 1)}, {3, 2, 1}},
    {"unsigned_4", 4, X, 14, {LE(0x01000000, 4), LE(0xFFFFFFFF, 4), LE(2, 4)}, {3, 1, 2}},
    {"integer_2", 2, X, 1, {LE(5, 2), LE(-1, 2), LE(-300, 2), LE(0, 2)}, {3, 2, 4, 1}},
    {"integer_4_descending",
     4,
     X | kFlagDescending,
     1,
     {LE(5, 4), LE(-7, 4), LE(70000, 4)},
     {3, 1, 2}},
    {"float_8", 8, X, 2, {Dbl(1.5), Dbl(-2.0), Dbl(0.25), Dbl(-0.5), Dbl(1e9)}, {2, 4, 3, 1, 5}},
    {"date",
     4,
     X,
     3,  // day, month, year
     {Bytes{1, 2, 0xE8, 0x07}, Bytes{31, 12, 0xE7, 0x07}, Bytes{2, 1, 0xE8, 0x07}},
     {2, 3, 1}},
    {"time",
     4,
     X,
     4,  // hundredths, seconds, minutes, hours
     {Bytes{0, 0, 0, 10}, Bytes{99, 59, 59, 9}, Bytes{1, 0, 0, 10}},
     {2, 1, 3}},
    {"logical", 1, X, 7, {LE(1, 1), LE(0, 1)}, {2, 1}},
};

INSTANTIATE_TEST_SUITE_P(Types, KeyOrderTest, ::testing::ValuesIn(kOrderCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Gets by key -----------------------------------------------------------------------

// Records 1..3 keyed 10, 20, 30 on a 2-byte unsigned key.
class GetTest : public RecordManagerTest {
protected:
    void SetUp() override
    {
        // The base must run first: it makes the directory that makeOpen creates the file in.
        RecordManagerTest::SetUp();
        recordLength = 4;
        makeOpen(Spec(4, {{{2, 2, X, 14}}}));
        for (int i = 1; i <= 3; ++i) {
            Bytes r{static_cast<uint8_t>(i)};
            const Bytes k = LE(i * 10, 2);
            r.insert(r.end(), k.begin(), k.end());
            // Fills the record to 4 bytes outside the key, so an update can change this byte
            // without touching the key. Record 2 is 02 14 00 00.
            r.push_back(0);
            ASSERT_EQ(insert(r), kStatusSuccess);
        }
    }
};

TEST_F(GetTest, EachGetAtBothEnds)
{
    struct Case {
        uint16_t op;
        int keyValue;
        int expected;  // id, or -status
    } const cases[] = {
        {kOpGetEqual, 20, 2},
        {kOpGetEqual, 25, -kStatusKeyNotFound},
        {kOpGetGreater, 20, 3},
        {kOpGetGreater, 30, -kStatusEndOfFile},
        {kOpGetGreaterOrEqual, 20, 2},
        {kOpGetGreaterOrEqual, 25, 3},
        {kOpGetGreaterOrEqual, 31, -kStatusEndOfFile},
        {kOpGetLess, 20, 1},
        {kOpGetLess, 10, -kStatusEndOfFile},
        {kOpGetLessOrEqual, 25, 2},
        {kOpGetLessOrEqual, 9, -kStatusEndOfFile},
        {kOpGetFirst, 0, 1},
        {kOpGetLast, 0, 3},
    };
    for (const Case& c : cases) {
        // Set again for each case, because a successful get replaces the buffer's contents.
        setKey(LE(c.keyValue, 2));
        EXPECT_EQ(get(c.op), c.expected) << "op " << c.op << " key " << c.keyValue;
        if (c.expected > 0) {
            // Record i has key i * 10, so the id gives the key expected back. A greater-or-equal
            // get with 25 finds id 3 and must leave 30 in the buffer, not 25.
            EXPECT_EQ(peekLE<uint16_t>(std::span<const uint8_t>(key, 2), 0), c.expected * 10)
                << "the key buffer holds the key read, op " << c.op;
        }
    }
}

TEST_F(GetTest, NextAndPreviousNeedTheirKeysCurrency)
{
    // The file has one key, number 0, so both 1 and -1 are refused.
    EXPECT_EQ(get(kOpGetFirst, 1), -kStatusInvalidKeyNumber);
    EXPECT_EQ(get(kOpGetFirst, -1), -kStatusInvalidKeyNumber);
    setKey(LE(30, 2));
    EXPECT_EQ(get(kOpGetEqual), 3);
    // Running off the end does not lose the place: the currency stays on record 3, so previous
    // then gives 2.
    EXPECT_EQ(get(kOpGetNext), -kStatusEndOfFile);
    EXPECT_EQ(get(kOpGetPrevious), 2);
    // Stepping drops the key's currency.
    EXPECT_EQ(get(kOpStepFirst), 1);
    EXPECT_EQ(get(kOpGetNext), -kStatusInvalidPositioning);
}

TEST_F(GetTest, KeyOnlyGetLeavesTheDataBuffer)
{
    setKey(LE(20, 2));
    // The filler differs from all bytes of record 2, so even a partial copy of the record would
    // show.
    Bytes data(4, 0xEE);
    EXPECT_EQ(call(kOpGetEqualKeyOnly, data, 0), kStatusSuccess);
    EXPECT_EQ(data, Bytes(4, 0xEE));
    EXPECT_EQ(get(kOpGetNext), 3) << "a key-only get sets the currency";
}

TEST_F(GetTest, ShortDataBufferFailsAndKeepsCurrency)
{
    EXPECT_EQ(get(kOpGetFirst), 1);
    // One byte short of the 4-byte record. Had the failed call moved the currency, the next get
    // would return 3 instead of 2.
    Bytes small(3, 0);
    EXPECT_EQ(call(kOpGetNext, small, 0), kStatusDataBufferLength);
    EXPECT_EQ(get(kOpGetNext), 2);
}

TEST_F(GetTest, DeleteKeepsThePlaceForNextAndPrevious)
{
    setKey(LE(20, 2));
    ASSERT_EQ(get(kOpGetEqual), 2);
    Bytes none;
    EXPECT_EQ(call(kOpDelete, none, 0), kStatusSuccess);
    // After the delete there is no current record to delete, though the key's place is kept.
    EXPECT_EQ(call(kOpDelete, none, 0), kStatusInvalidPositioning);
    // The place left by key 20 lies between 10 and 30, so next gives 30. Previous then starts from
    // 30 and gives 10, as 20 is gone.
    EXPECT_EQ(get(kOpGetNext), 3);
    EXPECT_EQ(get(kOpGetPrevious), 1);
    EXPECT_EQ(recordCount(), 2u);
}

TEST_F(GetTest, PhysicalStepsAndPositions)
{
    std::vector<int> forward;
    for (int id = get(kOpStepFirst); id > 0; id = get(kOpStepNext)) forward.push_back(id);
    EXPECT_EQ(forward, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(get(kOpStepLast), 3);
    EXPECT_EQ(get(kOpStepPrevious), 2);

    // The last step made record 2 current, so this is record 2's position.
    Bytes pos(4, 0);
    ASSERT_EQ(call(kOpGetPosition, pos, 0), kStatusSuccess);
    ASSERT_EQ(pos.size(), kPositionSize);
    // Other records change and the position still finds its record, with the key's
    // currency set from it.
    setKey(LE(10, 2));
    ASSERT_EQ(get(kOpGetEqual), 1);
    // Keeps key 10 and changes the last byte alone.
    Bytes r1{1, 10, 0, 9};
    ASSERT_EQ(call(kOpUpdate, r1, 0), kStatusSuccess);
    Bytes direct = pos;
    // The buffer carries the position in and the record out, so it must have room for all 4 bytes
    // of the record.
    direct.resize(4);
    ASSERT_EQ(call(kOpGetDirect, direct, 0), kStatusSuccess);
    EXPECT_EQ(direct[0], 2);
    EXPECT_EQ(get(kOpGetNext), 3);
    // A deleted record's position finds nothing.
    Bytes none;
    // Deletes record 3, which the get next above made current.
    ASSERT_EQ(call(kOpDelete, none, 0), kStatusSuccess);
    // Each direct get overwrites its buffer with the record, so the position is copied for each
    // use.
    Bytes stale = pos;
    direct = pos;
    ASSERT_EQ(call(kOpGetDirect, direct, 0), kStatusSuccess) << "record 2 is still there";
    // The direct get made record 2 current, so this is the delete that makes the saved position
    // stale.
    ASSERT_EQ(call(kOpDelete, none, 0), kStatusSuccess);
    EXPECT_EQ(call(kOpGetDirect, stale, 0), kStatusInvalidRecordAddress);
    Bytes zero(4, 0);
    EXPECT_EQ(call(kOpGetDirect, zero, 0), kStatusInvalidRecordAddress);
}

// Walks read records ahead in batches that grow, and that stop early once their records are
// large; every walk must still meet each record once, up to the last.
TEST_F(RecordManagerTest, WalksMeetEveryRecordAcrossBatchesOfAnySize)
{
    // 300 small records cross every batch size; 60 large ones fill batches that
    // their bytes cut short.
    for (const auto& [length, records] : {std::pair<uint16_t, int>{4, 300}, {12000, 60}}) {
        SCOPED_TRACE(length);
        recordLength = length;
        const std::string name = "w" + std::to_string(length) + ".dat";
        ASSERT_EQ(create(name, Spec(length, {{{1, 2, X, 14}}})), kStatusSuccess);
        ASSERT_EQ(open(name), kStatusSuccess);
        // Inserted in reverse, so that key order and physical order run opposite ways.
        for (int i = records; i >= 1; --i) {
            // The first two bytes are both key and id. Ids reach 300, more than the single byte
            // that get returns can tell apart.
            Bytes r(length, 0);
            pokeLE<uint16_t>(r, 0, static_cast<uint16_t>(i));
            ASSERT_EQ(insert(r), kStatusSuccess);
        }
        // Follows one direction from first to failure and collects the ids, so a missed, repeated
        // or early-ended record shows in the comparison.
        const auto walk = [&](uint16_t first, uint16_t next, int8_t keyNumber) {
            std::vector<int> out;
            Bytes data(length, 0);
            for (int16_t rc = call(first, data, keyNumber); rc == kStatusSuccess;
                 data.assign(length, 0), rc = call(next, data, keyNumber))
                out.push_back(peekLE<uint16_t>(data, 0));
            return out;
        };
        std::vector<int> up(static_cast<size_t>(records));
        for (int i = 0; i < records; ++i) up[static_cast<size_t>(i)] = i + 1;
        const std::vector<int> down(up.rbegin(), up.rend());
        EXPECT_EQ(walk(kOpGetFirst, kOpGetNext, 0), up);
        EXPECT_EQ(walk(kOpGetLast, kOpGetPrevious, 0), down);
        // Steps follow physical order, here the insertion order from the highest id down, so
        // stepping forward matches the descending list. Key number -1 is accepted because steps
        // use no key.
        EXPECT_EQ(walk(kOpStepFirst, kOpStepNext, -1), down);
        EXPECT_EQ(walk(kOpStepLast, kOpStepPrevious, -1), up);
    }
}

// ---- Writes ------------------------------------------------------------------------------

TEST_F(RecordManagerTest, DuplicatesComeInInsertionOrderAndUniqueKeysRefuseClashes)
{
    recordLength = 3;
    // Key 0: byte 2, duplicates; key 1: byte 3, unique and modifiable.
    makeOpen(Spec(3, {{{2, 1, kFlagDuplicates}}, {{3, 1, kFlagModifiable}}}));
    const Bytes records[] = {{1, 'm', 'a'}, {2, 'k', 'b'}, {3, 'm', 'c'}, {4, 'm', 'd'}};
    for (const Bytes& r : records) ASSERT_EQ(insert(r), kStatusSuccess);
    // Key 0 would accept z; it is b, held by record 2 on key 1, that refuses the whole insert.
    EXPECT_EQ(insert({5, 'z', 'b'}), kStatusDuplicateKey);
    EXPECT_EQ(recordCount(), 4u) << "a refused insert leaves nothing behind";
    EXPECT_EQ(insert({5, 'z', 'e'}), kStatusSuccess);

    // The equal get finds the first m, and next runs on past the duplicates: 1, 3 and 4 under m,
    // then 5 under z. Record 2 lies before them under k.
    setKey({'m'});
    std::vector<int> ids;
    for (int id = get(kOpGetEqual); id > 0; id = get(kOpGetNext)) ids.push_back(id);
    EXPECT_EQ(ids, (std::vector<int>{1, 3, 4, 5}));

    // An update that clashes on the unique key changes nothing; one that does not keeps
    // the record's place among its duplicates.
    setKey({'m'});
    ASSERT_EQ(get(kOpGetEqual), 1);
    // c belongs to record 3 on key 1.
    Bytes clash{1, 'm', 'c'};
    EXPECT_EQ(call(kOpUpdate, clash, 0), kStatusDuplicateKey);
    // x is free on key 1, which may be modified. Key 0 keeps its m, so its lack of the modifiable
    // flag does not matter.
    Bytes fine{1, 'm', 'x'};
    EXPECT_EQ(call(kOpUpdate, fine, 0), kStatusSuccess);
    setKey({'m'});
    EXPECT_EQ(get(kOpGetEqual), 1);
    // Checks both sides on key 1: c still finds record 3, and x now finds record 1.
    setKey({'c'});
    EXPECT_EQ(get(kOpGetEqual, 1), 3);
    setKey({'x'});
    EXPECT_EQ(get(kOpGetEqual, 1), 1);
}

TEST_F(RecordManagerTest, SegmentedKeyOrdersBySegmentsInTurn)
{
    recordLength = 4;
    // One key of two segments: byte 2 ascending, then bytes 3 and 4 as an unsigned number
    // descending. Within a, 5 comes before 1, and b follows, which gives 3, 1, 2.
    makeOpen(Spec(4, {{{2, 1, 0}, {3, 2, X | kFlagDescending, 14}}}));
    ASSERT_EQ(insert({1, 'a', 1, 0}), kStatusSuccess);
    ASSERT_EQ(insert({2, 'b', 9, 0}), kStatusSuccess);
    ASSERT_EQ(insert({3, 'a', 5, 0}), kStatusSuccess);
    std::vector<int> ids;
    for (int id = get(kOpGetFirst); id > 0; id = get(kOpGetNext)) ids.push_back(id);
    EXPECT_EQ(ids, (std::vector<int>{3, 1, 2}));
    // A segmented key value is its segments end to end in their order in the key: a, then 1 as two
    // bytes.
    setKey({'a', 1, 0});
    EXPECT_EQ(get(kOpGetEqual), 1);
    EXPECT_EQ(get(kOpGetPrevious), 3);
}

TEST_F(RecordManagerTest, UnmodifiableKeyRefusesAChange)
{
    recordLength = 2;
    makeOpen(Spec(2, {{{1, 1, 0}}}));
    ASSERT_EQ(insert({'a', 1}), kStatusSuccess);
    ASSERT_EQ(get(kOpGetFirst), 'a');
    Bytes changed{'b', 1};
    EXPECT_EQ(call(kOpUpdate, changed, 0), kStatusKeyNotModifiable);
    // The key byte is unchanged, so an update is accepted even though the key cannot be modified.
    Bytes same{'a', 2};
    EXPECT_EQ(call(kOpUpdate, same, 0), kStatusSuccess);
    // Reads the whole record, as get returns the first byte alone and that byte is the same before
    // and after.
    Bytes data(2, 0);
    ASSERT_EQ(call(kOpGetFirst, data, 0), kStatusSuccess);
    EXPECT_EQ(data, (Bytes{'a', 2}));
}

TEST_F(RecordManagerTest, EmptyValuesAreLeftOutOfTheirKey)
{
    recordLength = 3;
    makeOpen(Spec(3, {{{2, 2, kFlagLeaveOutEmpty | kFlagDuplicates}}}));
    ASSERT_EQ(insert({1, 'a', 'b'}), kStatusSuccess);
    // Two spaces and, in the next record, two zeros both count as empty for this key.
    ASSERT_EQ(insert({2, ' ', ' '}), kStatusSuccess);
    ASSERT_EQ(insert({3, 0, 0}), kStatusSuccess);
    std::vector<int> ids;
    for (int id = get(kOpGetFirst); id > 0; id = get(kOpGetNext)) ids.push_back(id);
    EXPECT_EQ(ids, (std::vector<int>{1}));
    // Left out of the key does not mean left out of the file: all three records count, and a
    // physical step reaches record 3.
    EXPECT_EQ(recordCount(), 3u);
    EXPECT_EQ(get(kOpStepLast), 3);
}

TEST_F(RecordManagerTest, AutoIncrementFillsZeroWithTheNextValue)
{
    recordLength = 5;
    makeOpen(Spec(5, {{{2, 4, X, 15}}}));
    Bytes r{1, 0, 0, 0, 0};
    uint32_t length = 5;
    // Calls the manager directly, because the insert helper works on a copy and the assigned value
    // would not be seen here.
    ASSERT_EQ(rm.call(kOpInsert, pb, r.data(), &length, key, 255, 0, client), kStatusSuccess);
    EXPECT_EQ(peekLE<int32_t>(r, 1), 1) << "the value comes back in the data buffer";
    EXPECT_EQ(peekLE<int32_t>(std::span<const uint8_t>(key, 4), 0), 1);
    // A nonzero value is stored as given and moves the sequence on: the next zero becomes 41, one
    // above the highest value, not 2.
    ASSERT_EQ(insert({2, 40, 0, 0, 0}), kStatusSuccess);
    r = {3, 0, 0, 0, 0};
    ASSERT_EQ(rm.call(kOpInsert, pb, r.data(), &length, key, 255, 0, client), kStatusSuccess);
    EXPECT_EQ(peekLE<int32_t>(r, 1), 41);
    // A given value is still subject to the unique key, and 40 is taken.
    EXPECT_EQ(insert({4, 40, 0, 0, 0}), kStatusDuplicateKey);
}

TEST_F(RecordManagerTest, RecordLengthMustFitTheFile)
{
    recordLength = 4;
    makeOpen(Spec(4, {{{1, 1, 0}}}));
    // Without the variable-length flag a record must match the 4 bytes exactly; both shorter and
    // longer are refused.
    EXPECT_EQ(insert({1, 2, 3}), kStatusDataBufferLength);
    EXPECT_EQ(insert({1, 2, 3, 4, 5}), kStatusDataBufferLength);
    ASSERT_EQ(create("v.dat", Spec(4, {{{1, 1, 0}}}, kFileVariableLength)), kStatusSuccess);
    // A second block, since f.dat is still open under pb.
    uint8_t vb[kPositionBlockSize] = {};
    ASSERT_EQ(open("v.dat", 0, vb), kStatusSuccess);
    Bytes longer{1, 2, 3, 4, 5, 6};
    EXPECT_EQ(call(kOpInsert, longer, 0, vb), kStatusSuccess);
    Bytes data(6, 0);
    ASSERT_EQ(call(kOpGetFirst, data, 0, vb), kStatusSuccess);
    EXPECT_EQ(data, longer);
}

// ---- Files -------------------------------------------------------------------------------

TEST_F(RecordManagerTest, StatGivesTheSpecificationBackWithCounts)
{
    // Key 0 has two segments and key 1 has one, so the specification holds three segments for two
    // keys.
    const Bytes spec =
        Spec(10, {{{1, 2, X | kFlagDuplicates, 14}, {3, 4, kFlagIgnoreCase}}, {{7, 4, X, 3}}});
    makeOpen(spec);
    ASSERT_EQ(insert(Bytes(10, 1)), kStatusSuccess);
    // Filled with 0xFF so that fields the call failed to write would not pass for zeros.
    Bytes stat(kStatBufferSize, 0xFF);
    ASSERT_EQ(call(kOpStat, stat, 0), kStatusSuccess);
    // call cut the buffer to the returned length, so this checks that nothing follows the third
    // segment.
    ASSERT_EQ(stat.size(), spec::kHeaderSize + 3 * spec::kSegmentSize);
    EXPECT_EQ(peekLE<uint16_t>(stat, spec::kRecordLength), 10);
    EXPECT_EQ(peekLE<uint16_t>(stat, spec::kKeyCount), 2);
    EXPECT_EQ(peekLE<uint32_t>(stat, spec::kRecordCount), 1u);
    for (size_t i = 0; i < 3; ++i) {
        const size_t at = spec::kHeaderSize + i * spec::kSegmentSize;
        EXPECT_EQ(peekLE<uint16_t>(stat, at + spec::kSegPosition),
                  peekLE<uint16_t>(spec, at + spec::kSegPosition));
        EXPECT_EQ(peekLE<uint16_t>(stat, at + spec::kSegFlags),
                  peekLE<uint16_t>(spec, at + spec::kSegFlags))
            << "segment " << i;
        EXPECT_EQ(stat[at + spec::kSegExtendedType], spec[at + spec::kSegExtendedType]);
    }
    // Spec added this flag to the first segment, so the chain between segments comes back too.
    EXPECT_TRUE(peekLE<uint16_t>(stat, spec::kHeaderSize + spec::kSegFlags) & kFlagSegmented);
    // A buffer too small for the answer gets a status, not part of the answer.
    Bytes small(20, 0);
    EXPECT_EQ(call(kOpStat, small, 0), kStatusDataBufferLength);
}

TEST_F(RecordManagerTest, CreateRefusesOrReplacesAnExistingFile)
{
    recordLength = 2;
    makeOpen(Spec(2, {{{1, 1, 0}}}));
    ASSERT_EQ(insert({1, 1}), kStatusSuccess);
    Bytes none;
    // The file is closed before each create, so the result depends on its presence and the mode
    // alone.
    ASSERT_EQ(call(kOpClose, none, 0), kStatusSuccess);
    EXPECT_EQ(create("f.dat", Spec(2, {{{1, 1, 0}}}), kCreateRefuseExisting), kStatusFileExists);
    ASSERT_EQ(open("f.dat"), kStatusSuccess);
    // The refused create left the old file and its record in place.
    EXPECT_EQ(recordCount(), 1u);
    ASSERT_EQ(call(kOpClose, none, 0), kStatusSuccess);
    // Mode 0 replaces the file with an empty one, so the count below is 0.
    EXPECT_EQ(create("f.dat", Spec(2, {{{1, 1, 0}}}), 0), kStatusSuccess);
    ASSERT_EQ(open("f.dat"), kStatusSuccess);
    EXPECT_EQ(recordCount(), 0u);
}

TEST_F(RecordManagerTest, CreateRefusesAMalformedSpecification)
{
    Bytes truncated = Spec(4, {{{1, 1, 0}}});
    // The header still announces one key, but the bytes end before its segment does.
    truncated.resize(20);
    // The flag promises another segment, and the specification ends after this one.
    Bytes chainRunsOff = Spec(4, {{{1, 1, kFlagSegmented}}});
    // One thing is wrong in each specification. For the segment past the record, position 3 with
    // length 4 would end at byte 6 of a 4-byte record.
    const struct {
        const char* name;
        Bytes spec;
        int16_t status;
    } cases[] = {
        {"header only", Bytes(8, 0), kStatusDataBufferLength},
        {"no record length", Spec(0, {{{1, 1, 0}}}), kStatusRecordLength},
        {"no key", Spec(4, {}), kStatusKeyCount},
        {"segment past the record", Spec(4, {{{3, 4, 0}}}), kStatusKeyPosition},
        {"position zero", Spec(4, {{{0, 1, 0}}}), kStatusKeyPosition},
        {"unknown type", Spec(4, {{{1, 1, X, 9}}}), kStatusKeyLength},
        {"wrong length for type", Spec(4, {{{1, 3, X, 14}}}), kStatusKeyLength},
        {"segments cut short", truncated, kStatusDataBufferLength},
        {"segment chain runs off", chainRunsOff, kStatusDataBufferLength},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(create("bad.dat", c.spec), c.status) << c.name;
        // The checks must come before the file is made: a refused create leaves nothing on disk,
        // which also keeps the cases independent.
        EXPECT_FALSE(std::filesystem::exists(path("bad.dat"))) << c.name;
    }
}

TEST_F(RecordManagerTest, OpenAndCloseStatuses)
{
    EXPECT_EQ(open("missing.dat"), kStatusFileNotFound);
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // open.
    std::ofstream(path("text.dat")) << "not a record-manager file, just text";
    EXPECT_EQ(open("text.dat"), kStatusNotOurFile);
    // Neither failed open may leave an entry behind.
    EXPECT_EQ(rm.openCount(), 0u);

    recordLength = 2;
    ASSERT_EQ(create("f.dat", Spec(2, {{{1, 1, 0}}})), kStatusSuccess);
    // Has its own block and stays open to the end of the test, while pb opens and closes the same
    // file.
    uint8_t readOnly[kPositionBlockSize] = {};
    ASSERT_EQ(open("f.dat", kModeReadOnly, readOnly), kStatusSuccess);
    Bytes r{1, 2};
    EXPECT_EQ(call(kOpInsert, r, 0, readOnly), kStatusAccessDenied);
    EXPECT_EQ(open("f.dat", 5), kStatusInvalidOperation);

    ASSERT_EQ(open("f.dat"), kStatusSuccess);
    // Holds the bytes of a block that was valid when copied. Closing through pb must end the open
    // for the copy too.
    uint8_t copy[kPositionBlockSize];
    std::memcpy(copy, pb, sizeof copy);
    Bytes none;
    ASSERT_EQ(call(kOpClose, none, 0), kStatusSuccess);
    EXPECT_EQ(call(kOpClose, none, 0), kStatusFileNotOpen);
    EXPECT_EQ(call(kOpGetFirst, r, 0, copy), kStatusFileNotOpen) << "a closed block stays dead";
    // The block's bytes alone are not enough: it must belong to a file that is open.
    uint8_t forged[kPositionBlockSize] = {'Q', 'R', 'M', 'P', 99};
    EXPECT_EQ(call(kOpGetFirst, r, 0, forged), kStatusFileNotOpen);
    EXPECT_EQ(call(99, r, 0, readOnly), kStatusInvalidOperation);
    // The same insert without the bias gave access denied on this block, so the operation code is
    // refused before the access mode matters.
    EXPECT_EQ(call(kOpInsert + kBiasLockNoWait, r, 0, readOnly), kStatusInvalidOperation);

    Bytes version(kVersionSize, 0);
    // pb is closed at this point, so asking for the version needs no open file.
    ASSERT_EQ(call(kOpVersion, version, 0), kStatusSuccess);
    EXPECT_GE(peekLE<uint16_t>(version, 5), 8);
    EXPECT_GE(peekLE<uint16_t>(version, 10), 8);

    // Just the read-only open is left. Reset is called through the closed pb and still ends it.
    ASSERT_EQ(rm.openCount(), 1u);
    ASSERT_EQ(call(kOpReset, none, 0), kStatusSuccess);
    EXPECT_EQ(rm.openCount(), 0u);
}

TEST_F(RecordManagerTest, RecordsSurviveReopen)
{
    recordLength = 3;
    makeOpen(Spec(3, {{{1, 2, 0}}}));
    // Inserted out of key order, so the gets after the reopen show that the key's order was kept
    // as well as the records.
    ASSERT_EQ(insert({'b', 'b', 2}), kStatusSuccess);
    ASSERT_EQ(insert({'a', 'a', 1}), kStatusSuccess);
    Bytes none;
    ASSERT_EQ(call(kOpClose, none, 0), kStatusSuccess);
    ASSERT_EQ(open("f.dat"), kStatusSuccess);
    EXPECT_EQ(recordCount(), 2u);
    EXPECT_EQ(get(kOpGetFirst), 'a');
    EXPECT_EQ(get(kOpGetNext), 'b');
}

}  // namespace
}  // namespace qel::rm
