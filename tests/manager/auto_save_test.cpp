// The auto-save of OPENV's UPDATE expression on both engines (a changed record is saved on
// the next find only while the expression holds; a byte change counts however little it
// shows as text), and the save conflict check against another user's change.
#include "core/vm/traps.h"
#include "tests/manager/find_fixture.h"
#include "tests/support/forked_runtime.h"

namespace qel::test {
namespace {

using files::TrimRight;

class AutoSave : public FindFixture, public ::testing::WithParamInterface<Engine> {
protected:
    bool IsTable() const { return std::string_view(GetParam().id) == kTable.id; }
    std::string NameField() const { return IsTable() ? "PNAME" : "SNAME"; }
    // Where the last byte of the name lies in the record buffer.
    uint32_t NameEnd() const { return IsTable() ? 18 : 17; }

    int32_t OpenWithUpdate()
    {
        Fresh();
        EXPECT_TRUE(RunLines({"DEFINE H,HIT,GO TYPE R",
                              "OPENV \"" + std::string(GetParam().file) +
                                  "\" FNUM H ADDALLFLDS UPDATE GO = 1"}));
        return Int("H");
    }
    uint8_t NameEndByte(int32_t h)
    {
        return ProgramMemory().readU8(manager().RecordBuffer(h) + NameEnd());
    }
};

TEST_P(AutoSave, TheNextFindSavesAChangedRecordOnlyWhileTheExpressionHolds)
{
    struct Case {
        const char* what;
        bool change;   // the name is assigned
        bool poke;     // a NUL replaces the name's last blank
        int go;        // the expression's value
        bool saved;
    };
    const Case cases[] = {
        {"changed, true", true, false, 1, true},
        {"changed, false", true, false, 0, false},
        {"a NUL after the text, true", false, true, 1, true},
        {"a NUL after the text, false", false, true, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int32_t h = OpenWithUpdate();
        ASSERT_EQ(Find("M KEY @1 VAL \"P00002\""), 0);
        if (c.change) {
            ASSERT_TRUE(RunLines({NameField() + " = \"pin\""}));
        }
        if (c.poke) ProgramMemory().writeU8(manager().RecordBuffer(h) + NameEnd(), 0);
        ASSERT_TRUE(RunLines({"GO = " + std::to_string(c.go)}));
        ASSERT_EQ(Find("N"), 0);
        EXPECT_EQ(TrimRight(Id(GetParam())), "P00003");
        ASSERT_EQ(Find("M KEY @1 VAL \"P00002\""), 0);
        if (c.change) {
            EXPECT_EQ(TrimRight(Text(NameField())) == "pin", c.saved);
        } else {
            EXPECT_EQ(NameEndByte(h) == 0, c.saved);
        }
        // Put the record back for the next case.
        if (c.saved) {
            ASSERT_TRUE(RunLines({NameField() + " = \"Nut\""}));
            ASSERT_TRUE(manager().SaveRecord(h, true, false));
        }
        manager().CloseFile(h, true, false);
    }
}

TEST_P(AutoSave, AnUnchangedRecordIsNotSaved)
{
    // A save would meet the no-save restriction, which says so.
    const int32_t h = OpenWithUpdate();
    ASSERT_TRUE(RunLines({"GO = 1"}));
    program().files.noSave = true;
    const std::size_t boxes = Boxes().size();
    ASSERT_EQ(Find("M KEY @1 VAL \"P00002\""), 0);
    ASSERT_EQ(Find("N"), 0);
    manager().ClearRecord(h, false, false);
    EXPECT_EQ(Boxes().size(), boxes);
    ASSERT_TRUE(RunLines({NameField() + " = \"pin\""}));
    ASSERT_EQ(Find("N"), 0);
    EXPECT_EQ(Boxes().size(), boxes + 1);
}

INSTANTIATE_TEST_SUITE_P(Engines, AutoSave, ::testing::Values(kTable, kRecman),
                         [](const auto& info) { return std::string(info.param.name); });

// A save the expression asked for and the engine refused (a date no calendar has) leaves
// the record unsaved: the find that follows neither writes it nor fails for it. (Only the
// table engine writes a record it moves off.)
class TableAutoSave : public FindFixture {};

TEST_F(TableAutoSave, ARefusedAutoSaveLeavesTheRecordUnwritten)
{
    Fresh();
    ASSERT_TRUE(RunLines({"DEFINE H,GO TYPE R", "OPENV \"PARTS.C\" FNUM H ADDALLFLDS UPDATE GO = 1",
                          "FINDV M KEY @1 VAL \"P00002\" FNUM H", "PNAME = \"pin\"", "GO = 1"}));
    const int32_t h = Int("H");
    const std::string_view badDate = "20219999";
    ProgramMemory().writeBytes(manager().RecordBuffer(h) + 31,
                               std::span(reinterpret_cast<const uint8_t*>(badDate.data()), 8));
    ASSERT_EQ(Find("N"), 0);
    EXPECT_EQ(TrimRight(Text("PARTNO")), "P00003");
    ASSERT_EQ(Find("M KEY @1 VAL \"P00002\""), 0);
    EXPECT_EQ(TrimRight(Text("PNAME")), "Nut");
}

// Another user changes the record between our read and our save.
class ConflictFixture : public FindFixture {
protected:
    // Another user gives P00002 this name.
    void ChangeElsewhere(bool table, std::string_view name)
    {
        if (table) {
            const Data4 t = d4open(context(), (folder() / "PARTS.DBF").string());
            ASSERT_NE(t, 0u);
            ASSERT_EQ(d4goLow(t, 2), 0);
            ASSERT_EQ(f4assign(d4field(t, "PNAME"), name), 0);
            ASSERT_EQ(d4flush(t), 0);
            d4close(t);
            return;
        }
        files::TFileControl other;
        other.client = files::SystemClient();
        other.client[0] = 'Y';
        const std::string path = (folder() / "STOCK.B").string();
        std::copy(path.begin(), path.end(), other.keyBuffer.begin());
        uint8_t owner = 0;
        uint32_t n = 1;
        ASSERT_EQ(manager().BtrieveCall(rm::kOpOpen, other, &owner, n, 0), 0);
        other.keyBuffer.fill(0);
        const std::string id = "P00002";
        std::copy(id.begin(), id.end(), other.keyBuffer.begin());
        std::vector<uint8_t> record(42);
        n = static_cast<uint32_t>(record.size());
        ASSERT_EQ(manager().BtrieveCall(rm::kOpGetEqual, other, record.data(), n, 0), 0);
        std::fill_n(record.begin() + 6, 12, ' ');
        std::copy(name.begin(), name.end(), record.begin() + 6);
        ASSERT_EQ(manager().BtrieveCall(rm::kOpUpdate, other, record.data(), n, 0), 0);
        n = 0;
        manager().BtrieveCall(rm::kOpClose, other, nullptr, n, 0);
    }
};

class SaveConflict : public ConflictFixture, public ::testing::WithParamInterface<Engine> {
protected:
    bool IsTable() const { return std::string_view(GetParam().id) == kTable.id; }
    std::string NameField() const { return IsTable() ? "PNAME" : "SNAME"; }
    void ChangeElsewhere(std::string_view name) { ConflictFixture::ChangeElsewhere(IsTable(), name); }
    std::string NameNow()
    {
        EXPECT_EQ(Find("M KEY @1 VAL \"P00002\""), 0);
        return TrimRight(Text(NameField()));
    }
};

TEST_P(SaveConflict, RefusesToOverwriteAnotherUsersChangeWhenOn)
{
    files::TBtrv& m = manager();
    for (const bool check : {false, true}) {
        SCOPED_TRACE(check ? "check on" : "check off");
        Settings().saveConflictCheck = check;
        const int32_t h = Open(GetParam());
        ASSERT_EQ(Find("M KEY @1 VAL \"P00002\""), 0);
        ChangeElsewhere(check ? "theirs2" : "theirs1");
        ASSERT_TRUE(RunLines({NameField() + " = \"ours\""}));
        EXPECT_EQ(m.SaveRecord(h, true, false), !check);
        EXPECT_EQ(m.LastStatus(), check ? files::kStatusConflict : 0);
        EXPECT_EQ(NameNow(), check ? "theirs2" : "ours");
        // Read again, the record saves: nobody changed it since.
        ASSERT_TRUE(RunLines({NameField() + " = \"ours again\""}));
        EXPECT_TRUE(m.SaveRecord(h, true, false)) << m.LastStatus();
        EXPECT_FALSE(m.FileState(3, h));  // the check's lock went with the write
        EXPECT_EQ(NameNow(), "ours again");
        m.CloseFile(h, true, false);
    }
}

TEST_F(ConflictFixture, AConflictRaisesTheLockTrap)
{
    Settings().saveConflictCheck = true;
    const int32_t h = Open(kRecman);
    ASSERT_TRUE(RunLines({"TRAP RLCK GOTO HELD", "FINDV M FNUM H KEY @1 VAL \"P00002\"", "QUIT",
                          "HELD:", "HIT = 2"}));
    ChangeElsewhere(false, "nut");
    EXPECT_FALSE(manager().SaveRecord(h, true, false));
    EXPECT_EQ(manager().LastStatus(), files::kStatusConflict);
    const std::optional<int32_t> held = TrapLocation(program(), kTrapRLCK);
    ASSERT_TRUE(held);
    EXPECT_EQ(program().run.programCounter, *held);
}

// The check's own lock goes with a save the engine refused (a date no calendar has), and
// the refused change is not written when it goes: another runtime can lock the record.
TEST_F(ConflictFixture, ARefusedSaveGivesTheChecksLockBack)
{
    Settings().saveConflictCheck = true;
    const std::string path = (folder() / "PARTS.DBF").string();
    ForkedRuntime other([&](ForkedRuntime& self) {
        self.waitGo();
        const Code4 c = code4initP();
        const Data4 t = c != 0 ? d4open(c, path) : 0;
        return t != 0 && d4lockInternal(t, 2) == 0 ? 0 : 1;
    });
    const int32_t h = Open(kTable);
    ASSERT_EQ(Find("M KEY @1 VAL \"P00002\""), 0);
    ASSERT_TRUE(RunLines({"PNAME = \"ours\""}));
    const std::string_view badDate = "20219999";
    ProgramMemory().writeBytes(manager().RecordBuffer(h) + 31,
                               std::span(reinterpret_cast<const uint8_t*>(badDate.data()), 8));
    EXPECT_FALSE(manager().SaveRecord(h, true, false));
    other.go();
    EXPECT_EQ(other.wait(), 0) << "the record is still locked";
    ASSERT_EQ(Find("M KEY @1 VAL \"P00002\""), 0);
    EXPECT_EQ(TrimRight(Text("PNAME")), "Nut");
}

INSTANTIATE_TEST_SUITE_P(Engines, SaveConflict, ::testing::Values(kTable, kRecman),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qel::test
