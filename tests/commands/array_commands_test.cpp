// RDA, WRTA and REPL on both engines: arrays written as records and read back, the bounds
// of the arrays and of MAXA, the records RECA names, and replacements over a scan and over
// array elements.
#include "core/shared/runtime_settings.h"
#include "tests/commands/commands_fixture.h"

namespace qel::test {
namespace {

using files::TrimRight;

class ArrayCommands : public CommandsFixture, public ::testing::WithParamInterface<FileNames> {
protected:
    std::string Element(std::string_view array, int n)
    {
        EXPECT_TRUE(RunLines({"DEFINE T TYPE A SIZE 12",
                              "T = " + std::string(array) + "[" + std::to_string(n) + "]"}));
        return TrimRight(Text("T"));
    }
    int32_t IntElement(std::string_view array, int n)
    {
        EXPECT_TRUE(RunLines(
            {"DEFINE V TYPE R", "V = " + std::string(array) + "[" + std::to_string(n) + "]"}));
        return Int("V");
    }
};

// WRTA with MAXA 5 over arrays of 6: element 1 rewrites the record RECA names, elements 2 to
// 5 (RECA 0) are new records, element 6 is never written.
TEST_P(ArrayCommands, WrtaWritesUpToMaxaAndRewritesTheRecordsOfReca)
{
    const FileNames& f = GetParam();
    const Engine& e = f.engine;
    const int32_t h = Open(e);
    const std::string fields = std::string(e.id) + "," + f.name + "," + e.price;
    ASSERT_TRUE(RunFile({
        "DEFINE IDS TYPE A SIZE 6 ARRAY 6",
        "DEFINE NMS TYPE A SIZE 12 ARRAY 6",
        "DEFINE PRS TYPE N SIZE 8 DEC 2 ARRAY 6",
        "DEFINE POS TYPE R ARRAY 6",
        "DEFINE P,C TYPE R",
        "FINDV M FNUM H KEY @1 VAL \"P00002\"",
        std::string("RCN ") + f.fd + " RCN P GET",
        "POS[1] = P",
        "IDS[1] = \"P00002\"",
        "NMS[1] = \"changed\"",
        "PRS[1] = 0.25",
        "IDS[2] = \"Q00002\"",
        "NMS[2] = \"two\"",
        "PRS[2] = 12.02",
        "IDS[3] = \"Q00003\"",
        "NMS[3] = \"three\"",
        "PRS[3] = 12.03",
        "IDS[4] = \"Q00004\"",
        "NMS[4] = \"four\"",
        "PRS[4] = 12.04",
        "IDS[5] = \"Q00005\"",
        "NMS[5] = \"five\"",
        "PRS[5] = 12.05",
        "IDS[6] = \"Q00006\"",
        "NMS[6] = \"six\"",
        "PRS[6] = 12.06",
        "WRTA IDS,NMS,PRS TO " + fields + " MAXA 5 FILE " + f.fd + " RECA POS CNTR C",
    }));
    EXPECT_EQ(manager().LastStatus(), 0);
    EXPECT_NE(Int("P"), 0);
    EXPECT_EQ(Int("C"), 6);
    EXPECT_EQ(manager().RecordCount(h), 9);
    ASSERT_TRUE(Seek(f, "P00002"));
    EXPECT_EQ(TrimRight(Text(f.name)), "changed");
    ASSERT_TRUE(Seek(f, "Q00005"));
    EXPECT_EQ(TrimRight(Text(f.name)), "five");
    EXPECT_FALSE(Seek(f, "Q00006"));
}

// RDA of 20 records into arrays of 10: the first 10 are stored, all 20 read and counted.
TEST_P(ArrayCommands, RdaCountsEveryRecordAndStoresWhatTheArraysHold)
{
    const FileNames& f = GetParam();
    const Engine& e = f.engine;
    Open(e);
    std::vector<std::string> lines = {"DEFINE IDS TYPE A SIZE 6 ARRAY 15",
                                      "DEFINE NMS TYPE A SIZE 12 ARRAY 15",
                                      "DEFINE PRS TYPE N SIZE 8 DEC 2 ARRAY 15", "DEFINE C TYPE R"};
    for (int i = 1; i <= 15; ++i) {
        const std::string n = std::to_string(i);
        lines.push_back("IDS[" + n + "] = \"Q" + std::string(5 - n.size(), '0') + n + "\"");
        lines.push_back("PRS[" + n + "] = " + std::to_string(100 + i));
    }
    lines.push_back("WRTA IDS,PRS TO " + std::string(e.id) + "," + e.price + " MAXA 15 FILE " +
                    f.fd);
    lines.push_back("DEFINE GOT TYPE A SIZE 6 ARRAY 10");
    lines.push_back("DEFINE QS TYPE R ARRAY 10");
    lines.push_back(std::string("RDA ") + e.id + "," + e.qty + " TO GOT,QS FILE " + f.fd + " KEY " +
                    f.idKey + " CNTR C");
    ASSERT_TRUE(RunFile(lines));
    EXPECT_EQ(Int("C"), 20);
    EXPECT_EQ(Element("GOT", 1), "P00001");
    EXPECT_EQ(Element("GOT", 5), "P00005");
    EXPECT_EQ(Element("GOT", 10), "Q00005");
    EXPECT_EQ(IntElement("QS", 2), 20);

    // A scope of the first 3 reads 3; WHILE ends the scan at the first record it fails.
    ASSERT_TRUE(RunFile({std::string("RDA ") + e.id + " TO GOT FILE " + f.fd + " KEY " + f.idKey +
                         " SCOPE F 3 CNTR C"}));
    EXPECT_EQ(Int("C"), 3);
    ASSERT_TRUE(RunFile({std::string("RDA ") + e.id + " TO GOT FILE " + f.fd + " KEY " + f.idKey +
                         " WHILE " + e.qty + "<40 CNTR C"}));
    EXPECT_EQ(Int("C"), 3);
}

// REPL over a scan saves each record it changes; over array elements (MEM) it stores NUM
// elements, and NUM 0 none.
TEST_P(ArrayCommands, ReplReplacesOverAScanAndOverElements)
{
    const FileNames& f = GetParam();
    const Engine& e = f.engine;
    const int32_t h = Open(e);
    ASSERT_TRUE(
        RunFile({"DEFINE C TYPE R", std::string("REPL ") + f.name + " WITH \"same\" FILE " + f.fd +
                                        " KEY " + f.idKey + " FOR " + e.qty + "=20 CNTR C"}));
    EXPECT_EQ(Int("C"), 2);
    EXPECT_EQ(manager().RecordCount(h), 5);
    for (const auto& [id, name] : {std::pair{"P00001", "bolt"}, std::pair{"P00002", "same"},
                                   std::pair{"P00003", "same"}, std::pair{"P00004", "Washer"}}) {
        ASSERT_TRUE(Seek(f, id));
        EXPECT_EQ(TrimRight(Text(f.name)), name) << id;
    }

    struct Case {
        const char* count;
        int32_t counter;
        std::vector<int32_t> elements;
    } cases[] = {{"0", 0, {1, 2, 3, 4}}, {"3", 3, {7, 7, 7, 4}}};
    for (const Case& c : cases) {
        ASSERT_TRUE(
            RunFile({"DEFINE A TYPE R ARRAY 4", "A[1] = 1", "A[2] = 2", "A[3] = 3", "A[4] = 4",
                     "C = 9", std::string("REPL A WITH 7 MEM NUM ") + c.count + " CNTR C"}));
        EXPECT_EQ(Int("C"), c.counter) << c.count;
        for (int i = 1; i <= 4; ++i)
            EXPECT_EQ(IntElement("A", i), c.elements[static_cast<std::size_t>(i - 1)]) << c.count;
    }
}

// REPL over the quantity key, which moves each record it changes: the scan takes every record
// of its scope once, whether a new key lies ahead of the records still to come, past all of
// them or behind the scan.
TEST_P(ArrayCommands, ReplOverItsOwnKeyTakesEachRecordOnce)
{
    const FileNames& f = GetParam();
    const Engine& e = f.engine;
    const std::string qty = e.qty;
    struct Case {
        std::string with;
        int32_t counter;
        std::vector<int32_t> quantities;  // of P00001 .. P00005 afterwards
    } cases[] = {
        {"45", 5, {45, 45, 45, 45, 45}},
        {qty + "+100", 5, {110, 120, 120, 140, 150}},
        {"5", 5, {5, 5, 5, 5, 5}},
        {"45 FOR " + qty + "=20", 2, {10, 45, 45, 40, 50}},
        {"30 WHILE " + qty + "<40", 3, {30, 30, 30, 40, 50}},
    };
    for (const Case& c : cases) {
        Open(e);
        for (int i = 1; i <= 5; ++i) {
            const int32_t was = std::array{10, 20, 20, 40, 50}[static_cast<std::size_t>(i - 1)];
            ASSERT_TRUE(Seek(f, "P0000" + std::to_string(i)));
            ASSERT_TRUE(RunLines({qty + " = " + std::to_string(was), "SAVE @H NOCNF"}));
        }
        ASSERT_TRUE(RunFile({"DEFINE C TYPE R", "REPL " + qty + " WITH " + c.with + " FILE " +
                                                    f.fd + " KEY " + f.qtyKey + " CNTR C"}));
        EXPECT_EQ(Int("C"), c.counter) << c.with;
        for (int i = 1; i <= 5; ++i) {
            ASSERT_TRUE(Seek(f, "P0000" + std::to_string(i)));
            EXPECT_EQ(Int(qty), c.quantities[static_cast<std::size_t>(i - 1)]) << c.with << i;
        }
    }
}

// A counter that is no whole-number field stops the program before any record is read.
TEST_P(ArrayCommands, ACounterOfAnotherTypeIsFatal)
{
    const FileNames& f = GetParam();
    Open(f.engine);
    Settings().fatalErrorReported = false;
    ASSERT_TRUE(RunFile({"DEFINE T TYPE A SIZE 6", "DEFINE GOT TYPE A SIZE 6 ARRAY 3",
                         std::string("RDA ") + f.engine.id + " TO GOT FILE " + f.fd + " CNTR T"}));
    EXPECT_TRUE(Settings().fatalErrorReported);
    EXPECT_TRUE(Shown("The counter field must be an integer field"));
}

INSTANTIATE_TEST_SUITE_P(BothEngines, ArrayCommands, ::testing::Values(kTableNames, kRecmanNames),
                         [](const auto& info) { return std::string(info.param.engine.name); });

}  // namespace
}  // namespace qel::test
