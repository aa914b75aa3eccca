// SaveRecord, DeleteRecord and ClearRecord on both engines: insert against update, keeping
// and releasing the record, the restrictions that warn once, and writes the engine refused.
#include "tests/manager/find_fixture.h"

namespace qel::test {
namespace {

using files::TrimRight;

class SaveRecord : public FindFixture, public ::testing::WithParamInterface<Engine> {
protected:
    // Sets the id and quantity fields of the current program.
    void Fill(const Engine& e, std::string_view id, int qty)
    {
        ASSERT_TRUE(RunLines({std::string(e.id) + " = \"" + std::string(id) + "\"",
                              std::string(e.qty) + " = " + std::to_string(qty)}));
    }
    int Qty(const Engine& e) { return Int(e.qty); }
    // A field that is in no record-manager key (a key field may not change there).
    static std::string NameField(const Engine& e)
    {
        return std::string_view(e.id) == kTable.id ? "PNAME" : "SNAME";
    }
};

TEST_P(SaveRecord, InsertsWithoutACurrentRecordAndUpdatesAfterAFind)
{
    const Engine& e = GetParam();
    const int32_t h = Open(e);
    files::TBtrv& m = manager();
    m.ClearRecord(h, false, false);
    Fill(e, "P00009", 60);
    ASSERT_TRUE(m.SaveRecord(h, false, false));
    EXPECT_EQ(m.LastStatus(), 0);
    EXPECT_EQ(m.RecordCount(h), 6);
    // Not kept: the buffer is empty and nothing is current.
    EXPECT_EQ(TrimRight(Id(e)), "");
    EXPECT_FALSE(m.FileState(2, h));

    ASSERT_EQ(Find("M KEY @1 VAL \"P00009\""), 0);
    EXPECT_EQ(Qty(e), 60);
    ASSERT_TRUE(RunLines({NameField(e) + " = \"pin\""}));
    ASSERT_TRUE(m.SaveRecord(h, true, false)) << m.LastStatus();
    // Kept: still current with the saved values; an update adds no record.
    EXPECT_TRUE(m.FileState(2, h));
    EXPECT_EQ(TrimRight(Id(e)), "P00009");
    EXPECT_EQ(m.RecordCount(h), 6);
    ASSERT_EQ(Find("F KEY @1"), 0);
    ASSERT_EQ(Find("M KEY @1 VAL \"P00009\""), 0);
    EXPECT_EQ(TrimRight(Text(NameField(e))), "pin");
}

TEST_P(SaveRecord, AKeptSaveInModeRHoldsTheLockUnlessReleased)
{
    const Engine& e = GetParam();
    files::TBtrv& m = manager();
    for (const bool release : {false, true}) {
        SCOPED_TRACE(release ? "release" : "keep");
        const int32_t h = Open(e, "R");
        ASSERT_EQ(Find("M KEY @1 VAL \"P00002\""), 0);
        ASSERT_TRUE(m.FileState(3, h));
        ASSERT_TRUE(RunLines({NameField(e) + " = \"pin\""}));
        ASSERT_TRUE(m.SaveRecord(h, true, release)) << m.LastStatus();
        EXPECT_EQ(m.LastStatus(), 0);
        EXPECT_EQ(m.FileState(3, h), !release);
        EXPECT_EQ(TrimRight(Id(e)), "P00002");
        EXPECT_EQ(TrimRight(Text(NameField(e))), "pin");
        m.CloseFile(h, true, false);
    }
}

TEST_P(SaveRecord, DeletesTheCurrentRecordOnly)
{
    const Engine& e = GetParam();
    const int32_t h = Open(e);
    files::TBtrv& m = manager();
    ASSERT_EQ(Find("M KEY @1 VAL \"P00002\""), 0);
    ASSERT_TRUE(m.DeleteRecord(h));
    EXPECT_EQ(m.LastStatus(), 0);
    EXPECT_FALSE(m.FileState(2, h));
    EXPECT_EQ(TrimRight(Id(e)), "");
    // A table keeps the record, marked deleted, until it is packed.
    if (std::string_view(e.id) == kTable.id) {
        ASSERT_EQ(Find("M KEY @1 VAL \"P00002\""), 0);
        EXPECT_FALSE(m.IsNotDeleted(h));
    } else {
        EXPECT_EQ(Find("M KEY @1 VAL \"P00002\""), e.notFound);
        ASSERT_EQ(Find("F KEY @1"), 0);
        ASSERT_EQ(Find("N"), 0);
        EXPECT_EQ(TrimRight(Id(e)), "P00003");
    }

    // With nothing current there is nothing to delete: a warning, and false.
    m.ClearRecord(h, false, false);
    const std::size_t before = Boxes().size();
    EXPECT_FALSE(m.DeleteRecord(h));
    EXPECT_EQ(Boxes().size(), before + 1);
}

TEST_P(SaveRecord, RestrictionsWarnOnceThenSucceedWithoutWriting)
{
    const Engine& e = GetParam();
    const int32_t h = Open(e);
    files::TBtrv& m = manager();
    program().files.noSave = true;
    program().files.noDelete = true;
    m.ClearRecord(h, false, false);
    Fill(e, "P00009", 60);
    const std::size_t before = Boxes().size();
    EXPECT_TRUE(m.SaveRecord(h, false, false));
    EXPECT_TRUE(m.SaveRecord(h, false, false));
    ASSERT_EQ(Find("M KEY @1 VAL \"P00001\""), 0);
    EXPECT_TRUE(m.DeleteRecord(h));
    EXPECT_TRUE(m.DeleteRecord(h));
    EXPECT_EQ(m.LastStatus(), 0);
    const std::vector<std::string> boxes = Boxes();
    ASSERT_EQ(boxes.size(), before + 2);
    EXPECT_EQ(boxes[before], files::kNoSaveText);
    EXPECT_EQ(boxes[before + 1], files::kNoDeleteText);
    EXPECT_EQ(m.RecordCount(h), 5);
    EXPECT_EQ(Find("M KEY @1 VAL \"P00001\""), 0);
}

TEST_P(SaveRecord, ClearKeepsTheContentsWhenAsked)
{
    const Engine& e = GetParam();
    const int32_t h = Open(e, "R");
    files::TBtrv& m = manager();
    ASSERT_EQ(Find("M KEY @1 VAL \"P00004\""), 0);
    m.ClearRecord(h, true, false);
    EXPECT_FALSE(m.FileState(2, h));
    EXPECT_FALSE(m.FileState(3, h));
    EXPECT_EQ(TrimRight(Id(e)), "P00004");
    // Saved now, it is a new record: an insert. The record manager's copy collides with
    // the original on its unique keys (an update would have refused the changed id, 10).
    Fill(e, "P00010", 40);
    if (std::string_view(e.id) == kRecman.id) {
        EXPECT_FALSE(m.SaveRecord(h, false, false));
        EXPECT_EQ(m.LastStatus(), rm::kStatusDuplicateKey);
        return;
    }
    ASSERT_TRUE(m.SaveRecord(h, false, false));
    EXPECT_EQ(m.RecordCount(h), 6);
    EXPECT_EQ(Find("M KEY @1 VAL \"P00004\""), 0);
    EXPECT_EQ(Find("M KEY @1 VAL \"P00010\""), 0);
    EXPECT_EQ(Qty(e), 40);
}

INSTANTIATE_TEST_SUITE_P(Engines, SaveRecord, ::testing::Values(kTable, kRecman),
                         [](const auto& info) { return std::string(info.param.name); });

// A write the engine refuses is a failure, with the engine's status, on either engine.
TEST_F(FindFixture, ARefusedSaveReportsFailure)
{
    files::TBtrv& m = manager();
    int32_t h = Open(kRecman);
    m.ClearRecord(h, false, false);
    ASSERT_TRUE(RunLines({"SKU = \"P00001\""}));  // the id key allows no duplicates
    EXPECT_FALSE(m.SaveRecord(h, true, false));
    EXPECT_EQ(m.LastStatus(), rm::kStatusDuplicateKey);
    EXPECT_EQ(m.GetFileStatus(h), rm::kStatusDuplicateKey);
    EXPECT_EQ(m.RecordCount(h), 5);

    h = Open(kTable);
    m.ClearRecord(h, false, false);
    ASSERT_TRUE(RunLines({"PARTNO = \"P00009\""}));
    // Program fields write the buffer directly; MADE, after the deleted mark and 30 bytes
    // of fields, gets bytes that are no date.
    const std::string_view bad = "2021x399";
    const auto made = ProgramMemory().span(m.RecordBuffer(h) + 31, bad.size());
    std::copy(bad.begin(), bad.end(), made.begin());
    ASSERT_EQ(f4str(d4field(m.CodeBaseHandle(h), "MADE")), bad);
    EXPECT_FALSE(m.SaveRecord(h, true, false));
    EXPECT_LT(m.LastStatus(), 0);
    EXPECT_EQ(m.RecordCount(h), 5);
}

}  // namespace
}  // namespace qel::test
