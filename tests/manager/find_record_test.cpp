// FindRecord on both engines: the mode table, the ends of the file, walks, keys built from
// values against keys taken from records, key-only finds and the read trap.
#include <functional>

#include "tests/manager/find_fixture.h"

namespace qel::test {
namespace {

using files::TrimRight;

class FindModes : public FindFixture, public ::testing::WithParamInterface<Engine> {};

TEST_P(FindModes, EachModeFindsItsRecord)
{
    const Engine& e = GetParam();
    struct Case {
        const char* options;
        const char* id;  // "" when the buffer ends empty
        int32_t status;  // -1: the engine's "not found" for an equal find
        const char* tableId = nullptr;  // where a table differs: it clears at its end
    } cases[] = {
        {"F KEY @1", "P00001", 0},
        {"L KEY @1", "P00005", 0},
        {"M KEY @1 VAL \"P00003\"", "P00003", 0},
        {"M KEY @1 VAL \"P00009\"", "", -1},
        {"M KEY @1 VAL \"P0000\"", "", -1},  // only the greater-or-equal find takes the next
        {"G KEY @1 VAL \"P0000\"", "P00001", 0},
        {"G KEY @2 VAL 20", "P00002", 0},
        {"G KEY @2 VAL 30", "P00004", 0},
        {"R KEY @2 VAL 40", "P00004", 0},
        {"G KEY @2 VAL 60", "P00005", 9, ""},  // off the end
        {"F KEY @0", "P00001", 0},          // physical order
        {"L KEY @0", "P00005", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(e.name) + ": " + c.options);
        Open(e);
        ASSERT_TRUE(RunLines({"FINDV L FNUM H KEY @1"}));  // something in the buffer
        const int32_t status = Find(c.options);
        EXPECT_EQ(status, c.status < 0 ? e.notFound : c.status);
        EXPECT_EQ(manager().LastStatus(), status);
        const bool table = e.notFound == kTable.notFound;
        EXPECT_EQ(TrimRight(Id(e)), table && c.tableId != nullptr ? c.tableId : c.id);
        EXPECT_EQ(manager().FileState(2, Int("H")), status == 0);
    }
}

// A grid's fast search sets the raw key itself and finds from it, whatever record stands.
TEST_P(FindModes, AKeyLeftInTheKeyBufferIsFoundAsItStands)
{
    const Engine& e = GetParam();
    const bool table = e.notFound == kTable.notFound;
    const int32_t h = Open(e);
    struct Case {
        const char* key;
        bool seekString;  // through SetSeekString (tables only) instead of SetKeyBuffer
        const char* id;
    } cases[] = {{"P00002", false, "P00002"}, {"P0000", false, "P00001"},
                 {"P00004", true, "P00004"}};
    for (const Case& c : cases) {
        if (c.seekString && !table) continue;
        SCOPED_TRACE(c.key);
        ASSERT_EQ(Find("L KEY @1"), 0);
        if (c.seekString)
            manager().SetSeekString(h, 1, c.key);
        else
            manager().SetKeyBuffer(h, c.key);
        files::FindRequest r;
        r.handle = h;
        r.mode = 'G';
        r.keyNumber = 1;
        r.keyFromBuffer = true;
        manager().FindRecord(r);
        EXPECT_EQ(manager().LastStatus(), 0);
        EXPECT_EQ(TrimRight(Id(e)), c.id);
    }
    // The dictionary's location record of the open file, and none for a free slot.
    EXPECT_EQ(manager().LookupSlotLocation(h), 0);
    EXPECT_EQ(TrimRight(manager().dictionary().cb().GetLocField(2)),
              TrimRight(manager().GetFileName(h, 'N')));
    EXPECT_EQ(manager().LookupSlotLocation(250), -1);
}

TEST_P(FindModes, TheEndsOfTheFile)
{
    const Engine& e = GetParam();
    const int32_t h = Open(e);
    // Past the last record: the first N keeps it (a table clears it at its end), the
    // second empties the buffer.
    const bool table = e.notFound == kTable.notFound;
    EXPECT_EQ(Find("F KEY @1"), 0);
    EXPECT_TRUE(manager().FileState(0, h));
    for (const char* id : {"P00002", "P00003", "P00004", "P00005"}) {
        EXPECT_EQ(Find("N"), 0);
        EXPECT_EQ(TrimRight(Id(e)), id);
    }
    EXPECT_EQ(Find("N"), 9);
    EXPECT_TRUE(manager().FileState(1, h));
    EXPECT_EQ(TrimRight(Id(e)), table ? "" : "P00005");
    EXPECT_EQ(Find("N"), 9);
    EXPECT_EQ(TrimRight(Id(e)), "");

    // N after a P that ran off the beginning reads the first record.
    EXPECT_EQ(Find("F KEY @1"), 0);
    EXPECT_EQ(Find("P"), 9);
    EXPECT_TRUE(manager().FileState(0, h));
    EXPECT_FALSE(manager().FileState(2, h));
    EXPECT_EQ(Find("N"), 0);
    EXPECT_EQ(TrimRight(Id(e)), "P00001");

    // By position and by percentage.
    EXPECT_EQ(Find("M KEY @1 VAL \"P00003\""), 0);
    const int32_t position = manager().RecordPosition(h);
    ASSERT_NE(position, 0);
    EXPECT_EQ(Find("F"), 0);
    FindDirect(h, 'D', 1, position);
    EXPECT_EQ(manager().LastStatus(), 0);
    EXPECT_EQ(TrimRight(Id(e)), "P00003");
    FindDirect(h, '%', 1, 100);
    EXPECT_EQ(TrimRight(Id(e)), "P00005");
    FindDirect(h, '%', 1, 0);
    EXPECT_EQ(TrimRight(Id(e)), "P00001");

    // A letter outside the table fails.
    FindDirect(h, 'Q', 1);
    EXPECT_NE(manager().LastStatus(), 0);
    EXPECT_FALSE(manager().FileState(2, h));
}

TEST_P(FindModes, WhileAndForWalk)
{
    const Engine& e = GetParam();
    Open(e);
    const std::string qty = e.qty, price = e.price;
    // A WHILE false on the first record ends at once.
    EXPECT_EQ(Find("F KEY @1 WHILE " + qty + " < 5"), 9);
    // FOR skips records until it holds; WHILE bounds the walk.
    EXPECT_EQ(Find("F KEY @1 FOR " + price + " < 0.1"), 0);
    EXPECT_EQ(TrimRight(Id(e)), "P00004");
    EXPECT_EQ(Find("F KEY @1 FOR " + qty + " = 20 WHILE " + qty + " < 15"), 9);
    EXPECT_EQ(Find("L KEY @2 FOR " + qty + " = 20"), 0);
    EXPECT_EQ(TrimRight(Id(e)), "P00003");
    EXPECT_EQ(Find("F KEY @1 FOR " + qty + " > 100"), 9);

    // A walk gives its temporaries back every round.
    const std::string name = e.notFound == kTable.notFound ? "PNAME" : "SNAME";
    EXPECT_EQ(Find("F KEY @1 FOR TRIM(" + name + ") + \"x\" = \"zzz\""), 9);
    EXPECT_EQ(TempGrowth(), 0);
}

TEST_P(FindModes, KeyOnlyFindsAnotherRecordWithTheKey)
{
    const Engine& e = GetParam();
    const int32_t h = Open(e);
    ASSERT_EQ(Find("M KEY @1 VAL \"P00002\""), 0);
    struct Case {
        const char* options;
        bool another;
    } cases[] = {
        {"M KEY @1 KEYO", false},  // its own id: no other record has it
        {"M KEY @2 KEYO", true},   // P00003 has the same quantity
        {"M KEY @1 VAL \"P00004\" KEYO", true},
        {"M KEY @1 VAL \"P00009\" KEYO", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(e.name) + ": " + c.options);
        Find(c.options);
        EXPECT_EQ(manager().KeyOnlyResult(), c.another);
        // The record and the place in the file stay as they were.
        EXPECT_EQ(TrimRight(Id(e)), "P00002");
        EXPECT_TRUE(manager().FileState(2, h));
    }
    EXPECT_EQ(Find("N"), 0);
    EXPECT_EQ(TrimRight(Id(e)), "P00003");

    // A QEL32 program asks only whether the key exists.
    ASSERT_EQ(Find("M KEY @1 VAL \"P00002\""), 0);
    program().qel32 = true;
    files::FindRequest own;
    own.handle = h;
    own.mode = 'M';
    own.keyNumber = 1;
    own.keyOnly = true;
    manager().FindRecord(own);
    EXPECT_TRUE(manager().KeyOnlyResult());
}

TEST_P(FindModes, KeysFromValuesEqualKeysFromRecords)
{
    const Engine& e = GetParam();
    const int32_t h = Open(e);
    const bool table = e.notFound == kTable.notFound;
    const std::vector<std::vector<std::string>> fields =
        table ? std::vector<std::vector<std::string>>{{"PARTNO"}, {"PQTY"}, {"PNAME"}, {"MADE"},
                                                      {"PPRICE"}, {"OK"}}
              : std::vector<std::vector<std::string>>{{"SKU"}, {"SQTY"}, {"SOK", "SMADE", "STIME"},
                                                      {"SCOUNT"}, {"SPRICE"}, {"SBYTE"}};
    for (int record = 1; record <= 5; ++record) {
        ASSERT_EQ(Find(record == 1 ? "F KEY @1" : "N KEY @1"), 0);
        for (int key = 1; key <= 6; ++key) {
            SCOPED_TRACE(std::string(e.name) + " record " + std::to_string(record) + " key " +
                         std::to_string(key));
            std::vector<Operand> ops;
            for (const std::string& f : fields[static_cast<std::size_t>(key - 1)])
                ops.push_back(Field(f));
            const Operand list = ListOf(ops);
            files::TFileControl* slot = manager().Slot(h);
            if (table) {
                ASSERT_TRUE(manager().BuildSeekString(h, key, list));
                const std::string built = slot->seek;
                const std::string fromTag = files::TBtrv::EvalTagKey(slot->tags[key - 1]);
                EXPECT_EQ(built, fromTag);
            } else {
                const uint8_t saved = slot->keyNumber;
                slot->keyNumber = static_cast<uint8_t>(key);
                ASSERT_TRUE(manager().BuildKeyFromFields(h, key, list));
                const auto built = slot->keyBuffer;
                manager().BuildKeyFromRecord(h);
                EXPECT_EQ(built, slot->keyBuffer);
                slot->keyNumber = saved;
            }
        }
    }
}

TEST_P(FindModes, TheReadTrapRunsAfterEachRecordFound)
{
    const Engine& e = GetParam();
    Open(e);
    ASSERT_TRUE(RunLines({"TRAP RSRCH GOSUB READ", "HIT = 0", "FINDV F FNUM H KEY @1",
                          "FINDV M FNUM H KEY @1 VAL \"P00009\"",
                          "FINDV M FNUM H KEY @1 VAL \"P00004\"", "QUIT",
                          "READ:", "HIT = HIT + 1", "RET"}));
    EXPECT_EQ(Int("HIT"), 2);

    // A form program runs the label as an event, with the file as the one last resolved.
    Fresh(true);
    OpenIn(e, "N");
    ASSERT_TRUE(RunLines({"TRAP RSRCH GOSUB READ", "HIT = 0",
                          "FINDV F FNUM H KEY @1", "QUIT", "READ:", "HIT = HIT + 1", "RET"}));
    EXPECT_EQ(Int("HIT"), 1);
    EXPECT_EQ(program().files.lastHandleResolved, Int("H"));
    EXPECT_EQ(manager().LastStatus(), 0);
}

// The scroll bar's percentage after each move is the record's exact place in the key order,
// also where a write of this runtime has just moved the others.
TEST_P(FindModes, ThePercentageFollowsSeeksStepsInsertsAndDeletes)
{
    const Engine& e = GetParam();
    const int32_t h = Open(e);
    files::TBtrv& m = manager();
    const auto insert = [&](const char* id) {
        m.ClearRecord(h, false, false);
        ASSERT_TRUE(RunLines({std::string(e.id) + " = \"" + id + "\"",
                              std::string(e.qty) + " = 30"}));
        ASSERT_TRUE(m.SaveRecord(h, true, false));
    };
    struct Step {
        std::function<void()> act;
        const char* id;
        int percent;
        int tablePercent = -1;  // where a table differs: its deleted records keep their place
    } steps[] = {
        {[&] { Find("F KEY @1"); }, "P00001", 0},
        {[&] { Find("N"); }, "P00002", 25},
        {[&] { Find("N"); }, "P00003", 50},
        {[&] { Find("P"); }, "P00002", 25},
        {[&] { Find("L"); }, "P00005", 100},
        {[&] { Find("P"); }, "P00004", 75},
        {[&] { Find("M KEY @1 VAL \"P00003\""); }, "P00003", 50},
        {[&] { Find("N"); }, "P00004", 75},
        {[&] { FindDirect(h, '%', 1, 25); }, "P00002", 25},
        {[&] { Find("N"); }, "P00003", 50},
        // An insert before the known place moves every record after it.
        {[&] { insert("P00000"); }, "P00000", 0},
        {[&] { Find("N"); }, "P00001", 20},
        {[&] { Find("M KEY @1 VAL \"P00003\""); }, "P00003", 60},
        {[&] { Find("N"); }, "P00004", 80},
        {[&] { Find("L"); }, "P00005", 100},
        // A delete behind the known place moves it back (a table's marks it).
        {[&] { Find("F"); }, "P00000", 0},
        {[&] { ASSERT_TRUE(m.DeleteRecord(h)); }, "", -1},
        {[&] { Find("M KEY @1 VAL \"P00004\""); }, "P00004", 75, 80},
        {[&] { Find("P"); }, "P00003", 50, 60},
        {[&] { Find("P"); }, "P00002", 25, 40},
    };
    int n = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string(e.name) + ": step " + std::to_string(++n));
        s.act();
        if (s.percent < 0) continue;
        EXPECT_EQ(TrimRight(Id(e)), s.id);
        const bool table = e.notFound == kTable.notFound;
        EXPECT_EQ(m.PercentPosition(h), table && s.tablePercent >= 0 ? s.tablePercent : s.percent);
    }
}

INSTANTIATE_TEST_SUITE_P(BothEngines, FindModes, ::testing::Values(kTable, kRecman),
                         [](const auto& info) { return std::string(info.param.name); });

using FindTableOnly = FindFixture;

TEST_F(FindTableOnly, AnIgnoreCaseKeyFindsWhateverTheCase)
{
    Open(kTable);
    EXPECT_EQ(Find("M KEY @3 VAL \"nut\""), 0);
    EXPECT_EQ(TrimRight(Text("PARTNO")), "P00002");
    EXPECT_EQ(Find("M KEY @3 VAL \"WASHER\""), 0);
    EXPECT_EQ(TrimRight(Text("PARTNO")), "P00004");
}

TEST_F(FindTableOnly, NoClearKeepsTheCurrentRecord)
{
    const int32_t h = Open(kTable);
    ASSERT_EQ(Find("M KEY @1 VAL \"P00002\""), 0);
    EXPECT_EQ(Find("M KEY @1 VAL \"P00009\" NOCLR"), 9);
    EXPECT_EQ(TrimRight(Text("PARTNO")), "P00002");
    EXPECT_EQ(Find("M KEY @1 VAL \"P00004\" NOCLR"), 0);
    EXPECT_EQ(TrimRight(Text("PARTNO")), "P00004");
    EXPECT_TRUE(manager().FileState(2, h));
}

TEST_F(FindTableOnly, TheDuplicateKeyCheck)
{
    const int32_t h = Open(kTable);
    ASSERT_EQ(Find("M KEY @1 VAL \"P00003\""), 0);
    EXPECT_FALSE(manager().CheckDuplicateKey(h, "PARTKEY", false));
    EXPECT_TRUE(manager().CheckDuplicateKey(h, "QTYKEY", false));  // P00002 comes first
    EXPECT_FALSE(manager().CheckDuplicateKey(h, "NOSUCHKEY", false));
    EXPECT_TRUE(Shown("The key name: NOSUCHKEY does not match"));
    EXPECT_EQ(TrimRight(Text("PARTNO")), "P00003");
}

TEST_F(FindTableOnly, AMissingKeyDefinitionFailsTheFind)
{
    const int32_t h = Open(kTable);
    ASSERT_EQ(Find("M KEY @1 VAL \"P00003\""), 0);
    manager().Slot(h)->fdName = "NOSUCH";
    EXPECT_EQ(Find("M KEY @1 VAL \"P00001\""), 9);
    EXPECT_TRUE(Shown("The FILEKEY record for FD name: NOSUCH was not found."));
    EXPECT_EQ(TrimRight(Text("PARTNO")), "");
}

using FindRecmanOnly = FindFixture;

TEST_F(FindRecmanOnly, ABadKeyNumberIsRefused)
{
    Open(kRecman);
    ASSERT_EQ(Find("F KEY @1"), 0);
    Find("F KEY @9");
    EXPECT_TRUE(Shown("Key setup error in file"));
    EXPECT_EQ(TrimRight(Text("SKU")), "P00001");
}

TEST_F(FindRecmanOnly, ScanningBackwardsStartsAtTheLastMatchingRecord)
{
    const int32_t h = Open(kRecman);
    files::ScanRequest r;
    r.handle = h;
    r.keyNumber = 2;
    ASSERT_TRUE(RunLines({"SQTY = 20"}));
    r.keyValues = ListOf({Field("SQTY")});
    r.exact = true;
    r.backwards = true;
    EXPECT_TRUE(manager().StartScan(r));
    EXPECT_EQ(TrimRight(Text("SKU")), "P00003");
    r.backwards = false;
    ASSERT_TRUE(RunLines({"SQTY = 20"}));
    EXPECT_TRUE(manager().StartScan(r));
    EXPECT_EQ(TrimRight(Text("SKU")), "P00002");
}

}  // namespace
}  // namespace qel::test
