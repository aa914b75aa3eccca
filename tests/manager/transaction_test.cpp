// One transaction over a table and a record-manager file: a rollback (asked for, or the
// program's end) leaves both as they were, a commit keeps both, and only the program that
// began it may end it.
#include <fstream>
#include <functional>
#include <iterator>

#include "platform/bytes.h"
#include "tests/support/forked_runtime.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/sqlite_hold.h"

#include "tests/manager/find_fixture.h"

namespace qel::test {
namespace {

using Bytes = std::vector<uint8_t>;

class Transaction : public FindFixture {
protected:
    void SetUp() override
    {
        FindFixture::SetUp();
        if (HasFatalFailure()) return;
        Fresh();
        ASSERT_TRUE(RunLines({"DEFINE HT,HB TYPE R", "OPENV \"PARTS.C\" LOCK N FNUM HT ADDALLFLDS",
                              "OPENV \"STOCK.B\" LOCK N FNUM HB ADDALLFLDS"}));
        table_ = Int("HT");
        recman_ = Int("HB");
        ASSERT_NE(table_, 0);
        ASSERT_NE(recman_, 0);
    }

    // Every live record of a file in key order, as the engine gives it.
    std::vector<Bytes> Records(int32_t handle)
    {
        files::TBtrv& m = manager();
        std::vector<Bytes> out;
        for (char mode = 'F';; mode = 'N') {
            FindDirect(handle, mode, 1);
            if (m.GetFileStatus(handle) != 0) break;
            if (m.FileKind(handle) == 'C' && !m.IsNotDeleted(handle)) continue;
            const auto at = m.RecordBuffer(handle);
            const auto width = static_cast<std::size_t>(m.RecordWidth(handle));
            const auto bytes = ProgramMemory().span(at, width);
            out.emplace_back(bytes.begin(), bytes.end());
        }
        return out;
    }
    Bytes FileBytes(const std::string& name)
    {
        std::ifstream in(folder() / name, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }
    // Sets fields and saves the current record of the file (or a new one).
    void Save(int32_t handle, std::initializer_list<std::string_view> lines)
    {
        ASSERT_TRUE(RunLines(lines));
        ASSERT_TRUE(manager().SaveRecord(handle, false, false)) << manager().LastStatus();
    }
    // What another runtime runs to try the table's `records`, once in each of two phases
    // that its ready() and go() bound: its exit code has bit (phase * records + i) set when
    // it could lock the i-th record in that phase, and is 64 when it cannot open the table.
    std::function<int(ForkedRuntime&)> LockProbe(std::vector<long> records)
    {
        return [table = (folder() / "PARTS.DBF").string(), records](ForkedRuntime& self) {
            const Code4 c = code4initP();
            const Data4 d = d4open(c, table);
            if (d == 0) return 64;
            int got = 0;
            for (std::size_t phase = 0; phase < 2; ++phase) {
                self.ready();
                self.waitGo();
                for (std::size_t i = 0; i < records.size(); ++i)
                    if (d4lockInternal(d, records[i]) == 0) {
                        got |= 1 << (phase * records.size() + i);
                        d4unlock(d);
                    }
            }
            return got;
        };
    }
    void FindId(int32_t handle, const char* field, std::string_view id)
    {
        ASSERT_TRUE(RunLines({std::string(field) + " = \"" + std::string(id) + "\""}));
        FindDirect(handle, 'M', 1);
        ASSERT_EQ(manager().GetFileStatus(handle), 0) << id;
    }
    // Inserts (the record `id`), updates and deletes in both files.
    void WriteBoth(std::string_view id = "P00009")
    {
        FindId(table_, "PARTNO", "P00002");
        Save(table_, {"PNAME = \"changed\""});
        FindId(table_, "PARTNO", "P00004");
        ASSERT_TRUE(manager().DeleteRecord(table_));
        manager().ClearRecord(table_, false, true);
        Save(table_, {"PARTNO = \"" + std::string(id) + "\"", "PQTY = 90"});
        FindId(recman_, "SKU", "P00003");
        Save(recman_, {"SNAME = \"changed\""});
        FindId(recman_, "SKU", "P00005");
        ASSERT_TRUE(manager().DeleteRecord(recman_));
        manager().ClearRecord(recman_, false, true);
        Save(recman_, {"SKU = \"" + std::string(id) + "\"", "SQTY = 90"});
    }

    int32_t table_ = 0;
    int32_t recman_ = 0;
};

TEST_F(Transaction, RollbackAndProgramEndLeaveBothFilesAsTheyWere)
{
    files::TBtrv& m = manager();
    const std::vector<Bytes> tableBefore = Records(table_);
    const std::vector<Bytes> recmanBefore = Records(recman_);
    const Bytes dbfBefore = FileBytes("PARTS.DBF");
    ASSERT_EQ(tableBefore.size(), 5u);

    for (const bool programEnds : {false, true}) {
        SCOPED_TRACE(programEnds ? "program end" : "rollback");
        ASSERT_EQ(m.BeginTransaction(), 0);
        EXPECT_TRUE(m.InTransaction());
        EXPECT_TRUE(program().files.transactionOpen);
        WriteBoth(programEnds ? "P00008" : "P00009");
        if (HasFatalFailure()) return;
        ASSERT_NE(Records(table_), tableBefore);
        ASSERT_NE(Records(recman_), recmanBefore);
        if (programEnds) {
            program().loaded = true;
            program().Destroy();
            Fresh();
            ASSERT_TRUE(
                RunLines({"DEFINE HT,HB TYPE R", "OPENV \"PARTS.C\" LOCK N FNUM HT ADDALLFLDS",
                          "OPENV \"STOCK.B\" LOCK N FNUM HB ADDALLFLDS"}));
            table_ = Int("HT");
            recman_ = Int("HB");
        } else {
            ASSERT_EQ(m.RollbackTransaction(), 0);
        }
        EXPECT_FALSE(m.InTransaction());
        EXPECT_EQ(Records(table_), tableBefore);
        EXPECT_EQ(Records(recman_), recmanBefore);
        // The table's records keep their bytes, and what it appended is gone.
        const Bytes dbf = FileBytes("PARTS.DBF");
        const std::size_t header = loadLE<uint16_t>(dbfBefore.data() + 8);
        const std::size_t width = loadLE<uint16_t>(dbfBefore.data() + 10);
        const std::size_t end = header + 5 * width;
        ASSERT_EQ(dbf.size(), end + 1);
        EXPECT_EQ(loadLE<uint32_t>(dbf.data() + 4), 5u);
        EXPECT_TRUE(
            std::equal(dbf.begin() + header, dbf.begin() + end, dbfBefore.begin() + header));
        EXPECT_EQ(m.RecordCount(recman_), 5);
    }
}

TEST_F(Transaction, CommitKeepsBothAndOnlyItsProgramEndsIt)
{
    files::TBtrv& m = manager();
    ASSERT_EQ(m.BeginTransaction(), 0);
    EXPECT_EQ(m.BeginTransaction(), table::kErrTran);
    WriteBoth();
    if (HasFatalFailure()) return;
    const std::vector<Bytes> tableAfter = Records(table_);
    const std::vector<Bytes> recmanAfter = Records(recman_);

    // Another program has no transaction to end, and cannot begin one meanwhile.
    TPrgData& owner = program();
    auto other = BuildEmptyProgram(DefaultOptions());
    SetCurrentProgram(other.get());
    EXPECT_FALSE(m.InTransaction());
    EXPECT_EQ(m.CommitTransaction(), table::kErrTran);
    EXPECT_EQ(m.RollbackTransaction(), table::kErrTran);
    EXPECT_EQ(m.BeginTransaction(), table::kErrTran);
    SetCurrentProgram(&owner);
    other.reset();

    ASSERT_EQ(m.CommitTransaction(), 0);
    EXPECT_FALSE(program().files.transactionOpen);
    EXPECT_EQ(m.RollbackTransaction(), table::kErrTran);
    EXPECT_EQ(Records(table_), tableAfter);
    EXPECT_EQ(Records(recman_), recmanAfter);
    // A rollback now has nothing of the committed work to undo.
    ASSERT_EQ(m.BeginTransaction(), 0);
    ASSERT_EQ(m.RollbackTransaction(), 0);
    EXPECT_EQ(Records(table_), tableAfter);
    EXPECT_EQ(Records(recman_), recmanAfter);
}

TEST_F(Transaction, AFailedCommitRollsBothBackAndSaysSo)
{
    files::TBtrv& m = manager();
    const std::vector<Bytes> tableBefore = Records(table_);
    const std::vector<Bytes> recmanBefore = Records(recman_);
    // Another runtime holds the table's third record, with descriptors of its own.
    const std::string table = (folder() / "PARTS.DBF").string();
    ForkedRuntime holder([&](ForkedRuntime& self) {
        const Code4 c = code4initP();
        const Data4 d = d4open(c, table);
        if (d == 0 || d4lockInternal(d, 3) != 0) return 1;
        self.ready();
        self.waitGo();
        return 0;
    });
    ASSERT_TRUE(holder.waitReady());

    ASSERT_EQ(m.BeginTransaction(), 0);
    FindId(recman_, "SKU", "P00003");
    Save(recman_, {"SNAME = \"changed\""});
    FindId(table_, "PARTNO", "P00002");
    Save(table_, {"PNAME = \"changed\""});
    // A change still in a table buffer of the context is the engine's commit to write, and
    // that record is held. (A program's slots never leave one for it to write.)
    const Data4 other = d4open(context(), table);
    ASSERT_NE(other, 0u);
    ASSERT_EQ(d4goLow(other, 3), 0);
    ASSERT_EQ(f4assign(d4field(other, "PNAME"), "changed"), 0);
    const int32_t status = m.CommitTransaction();
    d4close(other);
    EXPECT_EQ(status, table::kLocked);
    EXPECT_EQ(m.LastStatus(), status);
    EXPECT_FALSE(m.InTransaction());
    EXPECT_FALSE(program().files.transactionOpen);
    EXPECT_EQ(Records(table_), tableBefore);
    EXPECT_EQ(Records(recman_), recmanBefore);
    holder.go();
    EXPECT_EQ(holder.wait(), 0);
}

TEST_F(Transaction, ItsEndReleasesOnlyTheOwningProgramsLocks)
{
    files::TBtrv& m = manager();
    // Another program holds the table's fifth record through a slot of its own.
    TPrgData& owner = program();
    std::unique_ptr<TPrgData> other = BuildEmptyProgram(DefaultOptions());
    RunIn(*other, {"DEFINE HX TYPE R", "OPENV \"PARTS.C\" LOCK R FNUM HX ADDALLFLDS",
                   "FINDV M KEY @1 VAL \"P00005\" FNUM HX"});
    const int32_t held = ValueInt(
        *other, Operand{'F', static_cast<uint32_t>(other->FindFieldIndex("HX             ") *
                                                   other->FieldEntrySize())});
    ASSERT_TRUE(m.FileState(3, held));
    SetCurrentProgram(&owner);

    // Another runtime tries the records inside the transaction, then after it.
    ForkedRuntime probe(LockProbe({2, 5}));
    ASSERT_TRUE(probe.waitReady());
    ASSERT_EQ(m.BeginTransaction(), 0);
    FindId(table_, "PARTNO", "P00002");
    Save(table_, {"PNAME = \"changed\""});
    probe.go();
    ASSERT_TRUE(probe.waitReady());
    ASSERT_EQ(m.CommitTransaction(), 0);
    probe.go();
    // Record 2 was held to the commit and then given back; record 5 stays with its program.
    EXPECT_EQ(probe.wait(), 1 << 2);
    EXPECT_TRUE(m.FileState(3, held));
}

TEST_F(Transaction, ARollbackThatCannotFinishKeepsItsLocksUntilItIsFinished)
{
    files::TBtrv& m = manager();
    const std::vector<Bytes> tableBefore = Records(table_);
    const std::vector<Bytes> recmanBefore = Records(recman_);
    // Another runtime tries the table's second record while the rollback is unfinished,
    // then after the next transaction has finished it.
    ForkedRuntime probe(LockProbe({2}));
    ASSERT_TRUE(probe.waitReady());
    ASSERT_EQ(m.BeginTransaction(), 0);
    FindId(table_, "PARTNO", "P00002");
    Save(table_, {"PNAME = \"changed\""});
    FindId(recman_, "SKU", "P00003");
    Save(recman_, {"SNAME = \"changed\""});

    // The record manager's file stays busy through the rollback, which undoes it first.
    const rm::RecordManager::Waits saved = rm::TheRecordManager().waits();
    rm::RecordManager::Waits shortWait = saved;
    shortWait.busy = std::chrono::milliseconds(200);
    rm::TheRecordManager().setWaits(shortWait);
    {
        SqliteHold hold((folder() / "STOCK.B").string(), false);
        ASSERT_TRUE(hold.held());
        // The program ends with it open: its rollback fails, and its files close.
        ScopedDialogs boxes;
        boxes->answer(IDOK);
        program().loaded = true;
        program().Destroy();
        ASSERT_EQ(boxes->boxes().size(), 1u);
        EXPECT_EQ(boxes->boxes()[0].text.find("The transaction of the program that ended could "
                                              "not be rolled back"),
                  0u);
        probe.go();
        ASSERT_TRUE(probe.waitReady());
    }
    rm::TheRecordManager().setWaits(saved);
    // The record-manager record it still has to put back is held too.
    EXPECT_NE(TryHoldRecord(), 0);
    // The next transaction finishes the rollback first.
    Fresh();
    ASSERT_TRUE(RunLines({"DEFINE HT,HB TYPE R", "OPENV \"PARTS.C\" LOCK N FNUM HT ADDALLFLDS",
                          "OPENV \"STOCK.B\" LOCK N FNUM HB ADDALLFLDS"}));
    table_ = Int("HT");
    recman_ = Int("HB");
    ASSERT_EQ(m.BeginTransaction(), 0);
    ASSERT_EQ(m.CommitTransaction(), 0);
    EXPECT_EQ(Records(table_), tableBefore);
    EXPECT_EQ(Records(recman_), recmanBefore);
    EXPECT_EQ(TryHoldRecord(), 0);
    probe.go();
    EXPECT_EQ(probe.wait(), 1 << 1);
}

}  // namespace
}  // namespace qel::test
