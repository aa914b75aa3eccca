// The data-file functions over the find fixture's two files of five records (PARTS.DBF, a
// table, and STOCK.B, a record-manager file) and a table with a memo field, called from
// programs the way programs call them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/runtime/data_engine_info.h"
#include "core/shared/runtime_services.h"
#include "core/values/values.h"
#include "core/vm/expr_compiler.h"
#include "core/vm/operands.h"
#include "platform/disk_files.h"
#include "tests/compiler/source_programs.h"
#include "tests/manager/find_fixture.h"
#include "tests/support/forked_runtime.h"

namespace qel::test {
namespace {

namespace fs = std::filesystem;

// These lines must agree with the table FileStore::SetUp creates: NOTEID with 4 characters, BODY a
// memo of width 10, and key 1 NOTEKEY over NOTEID. A change on one side needs the same change on
// the other.
constexpr const char* kNoteDictionary = R"(FILE NOTE
  NAME NOTES
  EXTENSION C
  KIND C
  LOCATION C:\
  FIELD NOTEID A 4
  FIELD BODY   M 10
  KEY NOTEKEY 1 NOTEID
END
)";

// Tests of this class run once for each Engine they are instantiated with, so where the engines
// differ a test picks the expected value through IsTable().
class DataFileFunctions : public FindFixture, public ::testing::WithParamInterface<Engine> {
protected:
    std::string DictionaryText() const override
    {
        return FindFixture::DictionaryText() + kNoteDictionary;
    }
    // The value of an expression in the current program, as text without outer blanks.
    std::string Eval(std::string_view expression)
    {
        // An earlier expression may have stopped the program. Clearing the flag first lets a test
        // read it after Eval as the outcome of this one expression.
        program().run.stopFlag = false;
        const Operand op = CompileExpression(program(), expression);
        return TrimBlanks(ValueToText(Resolve(program(), op)));
    }
    // Tells the engines apart by their not-found status, which works as long as the two engines
    // have different codes for it.
    bool IsTable() const { return GetParam().notFound == kTable.notFound; }
};

TEST_P(DataFileFunctions, StatesPositionsAndSizesOfAnOpenFile)
{
    const Engine& e = GetParam();
    const int32_t h = Open(e);
    const std::string hs = std::to_string(h);
    ASSERT_EQ(Find("F KEY @1"), 0);
    // The values belong to the first record, so these calls run before any other find or
    // assignment. Position 1 of MID_REC is the first byte of the record, and a start of 0 gives
    // the same as 1: on the table, three bytes are the blank mark, P and 0, trimmed to P0.
    struct Case {
        std::string call, value;
    } cases[] = {
        {"ACTIVE(H)", ".T."},
        {"IFNA(H)", ".F."},
        {"FNUM(H)", hs},
        {"TRC(H)", "5"},
        {"RCN(H) > 0", ".T."},
        {"RSIZE(H)", IsTable() ? "40" : "42"},
        {"FILE_TYPE(H)", IsTable() ? "C" : "B"},
        {"DELETED(H)", IsTable() ? ".T." : ".F."},
        {"REC_DEL(H)", IsTable() ? ".F." : ".T."},
        {"BOF(H)", "1"},
        {"EOF()", "0"},
        // A table's record starts with its deletion mark.
        {"MID_REC(H, 1, 7)", IsTable() ? "P00001" : "P00001b"},
        {"MID_REC(H, 0, 3)", IsTable() ? "P0" : "P00"},
        {"'[' + MID_REC(H, 999, 3) + ']'", "[]"},
        {"REC_CHANGED(H)", ".F."},
        {"FLERR(H)", "0"},
        {"OPEN()", "0"},
        {"GET_BUFF_NAME(H)", IsTable() ? "PART" : "STOCK"},
        {"REC_PERCENTAGE(H) < 50", ".T."},
        {"FILE_TYPE(200)", ""},
        {"REC_DEL(200)", ".T."},
    };
    for (const Case& c : cases) EXPECT_EQ(Eval(c.call), c.value) << c.call;
    EXPECT_EQ(Eval("LAST_FILE()"), hs);
    EXPECT_TRUE(Eval("OPEN_FILE_NAME(H)").ends_with(IsTable() ? "PARTS.DBF" : "STOCK.B"))
        << Eval("OPEN_FILE_NAME(H)");
    EXPECT_EQ(Eval("'[' + OPEN_FILE_NAME(0) + ']'"), "[Incorrect handle number ]");
    // A piece that runs past the record's end is cut there. From position 40 the table's 40 bytes
    // leave one character and the other file's 42 leave three; the two brackets make 3 and 5, and
    // also keep Eval from trimming blanks.
    EXPECT_EQ(Eval("'[' + MID_REC(H, 40, 9) + ']'").size(), IsTable() ? 3u : 5u);

    // Assigning to a field changes the record in memory without saving it, and that is enough for
    // REC_CHANGED. It has to follow the table of cases, which expects an unchanged record.
    ASSERT_TRUE(RunLines({std::string(e.id) + " = \"X\""}));
    EXPECT_EQ(Eval("REC_CHANGED(H)"), ".T.");

    // Reading past the last record: EOF gives 1 as a byte of width 3, and RETVAL still
    // gives the result before it.
    ASSERT_EQ(Find("L KEY @1"), 0);
    EXPECT_NE(Find("N KEY @1"), 0);
    // Q holds 4 from SQRT(16) and is then assigned again from RETVAL(). Had EOF(H) left its own
    // result there, Q would end as 1.
    ASSERT_TRUE(RunLines(
        {"DEFINE Q TYPE R", "DEFINE EB TYPE B", "Q = SQRT(16)", "EB = EOF(H)", "Q = RETVAL()"}));
    EXPECT_EQ(Int("EB"), 1);
    EXPECT_EQ(Int("Q"), 4);
    // Eval returns only trimmed text, which hides type and width, so this expression is resolved
    // by hand, with the flag cleared as Eval does it.
    program().run.stopFlag = false;
    const TFldDesc end = Resolve(program(), CompileExpression(program(), "EOF()"));
    EXPECT_EQ(end.type, kTypeByte);
    EXPECT_EQ(end.dispLen, 3);
    // The status 9 of the failed read is still there, although program lines and two EOF calls
    // have run since.
    EXPECT_EQ(Eval("FLERR()"), "9");
    EXPECT_EQ(Eval("IFNA(H)"), ".T.");
    EXPECT_EQ(Boxes().size(), 0u) << testing::PrintToString(Boxes());
}

TEST_P(DataFileFunctions, RecordLocksOnRequest)
{
    const int32_t h = Open(GetParam(), "O");
    ASSERT_EQ(Find("M KEY @1 VAL \"P00002\""), 0);
    // The second argument chooses the action: 2 only asks whether the record is locked, 0 locks it
    // and 1 frees it. Asking after each step shows that the step really changed the lock.
    EXPECT_EQ(Eval("REC_LOCK(H, 2)"), ".F.");
    EXPECT_EQ(Eval("REC_LOCK(H, 0)"), ".T.");
    EXPECT_EQ(Eval("REC_LOCK(H, 2)"), ".T.");
    EXPECT_EQ(Eval("REC_LOCK(H, 1)"), ".T.");
    EXPECT_EQ(Eval("REC_LOCK(H, 2)"), ".F.");
    // With record locking off, a lock is granted at once and nothing is locked.
    Settings().multiUser = false;
    EXPECT_EQ(Eval("REC_LOCK(H, 0)"), ".T.");
    // The .T. above is only the function's answer. The manager's own state shows that it took no
    // lock.
    EXPECT_FALSE(manager().FileState(3, h));
}

TEST_P(DataFileFunctions, FilesThatResolveToNoHandle)
{
    Fresh();
    // No file is opened in this test, so H is defined here and set to 0, which stands for no file.
    ASSERT_TRUE(RunLines({"DEFINE H TYPE R", "H = 0"}));
    // Quiet functions answer for no file without a word.
    EXPECT_EQ(Eval("FNUM(H)"), "0");
    EXPECT_EQ(Eval("RSIZE()"), "0");
    EXPECT_EQ(Eval("REC_CHANGED()"), ".F.");
    // Checked before the strict calls, because the count of boxes after them relies on starting
    // from none.
    EXPECT_EQ(Boxes().size(), 0u);
    // Strict ones stop the program with the fatal message.
    const char* cases[] = {"RCN()",      "TRC(H)",   "ACTIVE()",     "IFNA()",
                           "LCKD(H, 1)", "FLERR(H)", "LOCKEDUSER(H)"};
    // Eval clears the stop flag on each call, so every one of these functions has to set it again
    // by itself. Each also shows exactly one box, which the count after the loop checks.
    for (const char* call : cases) {
        Eval(call);
        EXPECT_TRUE(program().run.stopFlag) << call;
    }
    EXPECT_EQ(Boxes().size(), std::size(cases));
    EXPECT_TRUE(Shown("You have tried to access a file that has not been previously opened"));
}

// The names become part of the test names, so they must differ from each other and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Engines, DataFileFunctions, ::testing::Values(kTable, kRecman),
                         [](const auto& info) { return std::string(info.param.name); });

// These tests name the engines they open and never read the parameter. A class of their own,
// instantiated with one engine, keeps them from running twice with the same content.
class LockAndHelperFunctions : public DataFileFunctions { };

TEST_P(LockAndHelperFunctions, LckdAsksWithoutMovingOrLocking)
{
    HoldRecord();
    const int32_t h = Open(kRecman, "O");
    ASSERT_EQ(Find("M KEY @1 VAL \"P00002\""), 0);
    ASSERT_TRUE(RunLines({"DEFINE POS TYPE R", "POS = RCN(H)"}));
    EXPECT_EQ(Eval("LCKD(H, 1)"), ".F.");  // P00002 is free
    // LCKD takes the key from the field in memory, so assigning SKU is enough to ask about another
    // record. The current record remains that of P00002, as the comparison with POS shows.
    ASSERT_TRUE(RunLines({"SKU = \"P00003\""}));
    EXPECT_EQ(Eval("LCKD(H, 1)"), ".T.");  // another user holds P00003
    EXPECT_EQ(manager().LastStatus(), 84);
    // The program's own record and its locks are as they were.
    EXPECT_EQ(Eval("RCN(H) = POS"), ".T.");
    EXPECT_FALSE(manager().FileState(3, h));
    // The question must not reload the record in memory either: the key typed by the program is
    // still there, not the P00002 that was read.
    EXPECT_EQ(Eval("MID_REC(H, 1, 6)"), "P00003");
    Release();
    EXPECT_EQ(Eval("LCKD(H, 1)"), ".F.");
    // The program's own lock is no other user's.
    ASSERT_TRUE(RunLines({"SKU = \"P00002\""}));
    // REC_LOCK works on the current record, which is still P00002, and SKU now names the same one.
    // The REC_LOCK(H, 2) at the end shows that asking with LCKD did not drop the lock.
    EXPECT_EQ(Eval("REC_LOCK(H, 0)"), ".T.");
    EXPECT_EQ(Eval("LCKD(H, 1)"), ".F.");
    EXPECT_EQ(Eval("REC_LOCK(H, 2)"), ".T.");
    EXPECT_EQ(Boxes().size(), 0u) << testing::PrintToString(Boxes());
}

TEST_P(LockAndHelperFunctions, LckdOnATableAsksWhetherTheKeysRecordIsHeld)
{
    const std::string path = (folder() / "PARTS.DBF").string();
    // A second process plays the other user. It signals ready only once it holds record 3, that of
    // P00003, and keeps the lock until go() lets it finish.
    ForkedRuntime other([&](ForkedRuntime& self) {
        const Code4 c = code4initP();
        const Data4 t = c != 0 ? d4open(c, path) : 0;
        if (t == 0 || d4lockInternal(t, 3) != 0) return 1;
        self.ready();
        self.waitGo();
        return 0;
    });
    ASSERT_TRUE(other.waitReady());
    const int32_t h = Open(kTable);
    ASSERT_EQ(Find("M KEY @1 VAL \"P00002\""), 0);
    // For a table the key is given by its tag name instead of a number, in capitals or small
    // letters.
    EXPECT_EQ(Eval("LCKD(H, 'partkey')"), ".F.");
    ASSERT_TRUE(RunLines({"PARTNO = \"P00003\""}));
    EXPECT_EQ(Eval("LCKD(H, 'PARTKEY')"), ".T.");
    EXPECT_FALSE(manager().FileState(3, h));
    EXPECT_EQ(Eval("RCN(H)"), "2");
    other.go();
    // The child must have ended before the last question, since its lock may last as long as the
    // process does.
    other.wait();
    EXPECT_EQ(Eval("LCKD(H, 'PARTKEY')"), ".F.");
}

TEST_P(LockAndHelperFunctions, LockedUserNamesTheHolderOrSaysWhyNot)
{
    const int32_t table = Open(kTable);
    EXPECT_EQ(Eval("LOCKEDUSER(H)"), "*Not a Btrieve File*");
    const int32_t h = OpenIn(kRecman, "R");
    ASSERT_NE(table, h);
    ASSERT_TRUE(RunLines({"DEFINE LU TYPE A SIZE 40", "LU = LOCKEDUSER(H, 'n')"}));
    // The answer is as long as its text, 17 characters here. LU is a field of 40, so its padding
    // is trimmed before the comparison.
    EXPECT_EQ(Eval("SIZE(LOCKEDUSER(H), 'A')"), "17");
    EXPECT_EQ(files::TrimRight(Text("LU")), "*File Not Locked*");

    HoldRecord();
    // The request goes straight to the manager with no retries, so the conflict comes back as
    // status 84. LOCKEDUSER can then name the holder of the record that was refused.
    files::FindRequest r;
    r.handle = h;
    r.mode = 'M';
    r.keyNumber = 1;
    r.failureLabel = files::kNoRetries;
    ASSERT_TRUE(RunLines({"SKU = \"P00003\""}));
    manager().FindRecord(r);
    ASSERT_EQ(manager().GetFileStatus(h), 84);
    // The holder's name depends on where the test runs, so it only has to be present and without
    // an asterisk, which marks the answers that give a reason instead.
    const std::string name = Eval("LOCKEDUSER(H, 'N')");
    EXPECT_NE(name, "");
    EXPECT_EQ(name.find('*'), std::string::npos) << name;
    const std::string id = Eval("LOCKEDUSER(H, 'i')");
    EXPECT_EQ(std::count(id.begin(), id.end(), '.'), 3) << id;
    EXPECT_EQ(Eval("LOCKEDUSER(H, 'B')"), name + " " + id);

    // An engine older than version 8 cannot say who holds a lock.
    struct OldEngine final : DataEngineInfo {
        EngineVersionRecord RecordManagerVersion() override
        {
            EngineVersionRecord record{};
            // Each entry takes 5 bytes and the server's is the third, so its version starts at
            // byte 10. The 9 in the first entry shows that a newer requester does not make up for
            // a server of version 7.
            record[0] = 9;
            record[10] = 7;  // the server engine's major version
            return record;
        }
        int32_t TableEngineVersion() override { return 0; }
    } old;
    DataEngineInfo* const before = Services().dataEngines;
    // The replacement is a local object, so the old pointer has to be back before the test
    // returns. An ASSERT between the two assignments could leave early and skip that.
    Services().dataEngines = &old;
    EXPECT_EQ(Eval("LOCKEDUSER(H, 'N')"), "*Requires New Version of Pervasive*");
    Services().dataEngines = before;
}

TEST_P(LockAndHelperFunctions, TableHelpersRefuseRecordManagerFiles)
{
    Open(kRecman);
    EXPECT_EQ(Eval("PACK_DBF(H)"), ".F.");
    EXPECT_EQ(Eval("REINDEX_DBF(H)"), ".F.");
    EXPECT_EQ(Eval("IFDUPCB(H, 'SKUKEY')"), ".F.");
    EXPECT_TRUE(Shown("You cannot use the PACK_DBF() function for non-CodeBase files."));
    EXPECT_TRUE(Shown("You cannot use the REINDEX_DBF() function for non-CodeBase files."));
    Open(kTable);
    ASSERT_EQ(Find("M KEY @1 VAL \"P00002\""), 0);
    // IFDUPCB asks whether another record shares the current record's value in the given key.
    // P00002 is unique by part number but not by quantity.
    EXPECT_EQ(Eval("IFDUPCB(H, 'partkey')"), ".F.");
    EXPECT_EQ(Eval("IFDUPCB(H, 'QTYKEY')"), ".T.");  // P00002 and P00003 share 20
    EXPECT_EQ(Eval("GET_KEY_NUM('sqtykey')"), "2");
    EXPECT_EQ(Eval("GET_KEY_NUM('NOKEY')"), "0");
    EXPECT_EQ(Eval("FILE_EXISTS('C:\\PARTS.DBF')"), ".T.");
    EXPECT_EQ(Eval("FILE_EXISTS('c:\\parts.dbf', .T.)"), ".T.");
    EXPECT_EQ(Eval("FILE_EXISTS('C:\\NONE.DBF')"), ".F.");
}

INSTANTIATE_TEST_SUITE_P(Files, LockAndHelperFunctions, ::testing::Values(kRecman),
                         [](const auto& info) { return std::string(info.param.name); });

// Adds a table with one memo record to the base fixture and opens it from a program, so each test
// starts with that record read.
class FileStore : public DataFileFunctions {
protected:
    void SetUp() override
    {
        DataFileFunctions::SetUp();
        // A failed ASSERT in the base SetUp returns only from that function, so it has to be
        // checked here before going on.
        if (HasFatalFailure()) return;
        const Data4 t = d4create(context(), (folder() / "NOTES.DBF").string(),
                                 {{"NOTEID", 'C', 4, 0}, {"BODY", 'M', 10, 0}},
                                 {Tag4Info{"NOTEKEY", "NOTEID", "", false, false}});
        ASSERT_NE(t, 0u);
        ASSERT_EQ(d4appendStart(t, 0), 0);
        f4assign(d4field(t, "NOTEID"), "N001");
        f4memoAssign(d4field(t, "BODY"), "first note\r\nsecond line");
        ASSERT_EQ(d4append(t), 0);
        // The table is closed before the program opens it, so the program works through its own
        // handle on a finished file.
        d4close(t);
        Fresh();
        // X is a plain program field with no table behind it, which the wrong-field test needs.
        ASSERT_TRUE(RunLines(
            {"DEFINE H TYPE R", "DEFINE X TYPE A SIZE 4", "OPENV \"NOTES.C\" FNUM H ADDALLFLDS"}));
        ASSERT_NE(Int("H"), 0);
        ASSERT_TRUE(RunLines({"FINDV F KEY @1 FNUM H"}));
    }
};

TEST_P(FileStore, MemoToDiskAndBack)
{
    // Mode 1 writes the memo to the file and mode 0 reads the file into the memo. The date and
    // time given here become the file's own, as FLDATE and FLTIME confirm below.
    EXPECT_EQ(Eval("FILE_STORE('BODY', 'C:\\OUT.TXT', 1, CTOD('03/05/2024'), CTOT('14:30:15'))"),
              ".T.");
    std::ifstream in(folder() / "OUT.TXT", std::ios::binary);
    const std::string written((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(written, "first note\r\nsecond line");
    EXPECT_EQ(Eval("DTOS(FLDATE('C:\\OUT.TXT'))"), "20240305");
    EXPECT_EQ(Eval("TTOC(FLTIME('C:\\OUT.TXT'))"), "02:30:15 PM");

    // The stream is a temporary and closes at the end of this statement, so the text is on disk
    // before FILE_STORE reads it.
    std::ofstream(folder() / "IN.TXT", std::ios::binary) << "from disk";
    EXPECT_EQ(Eval("FILE_STORE('body', 'C:\\IN.TXT', 0)"), ".T.");
    // Writing the memo out again proves that the read reached it. The new text is shorter than the
    // 23 bytes before it, so an exact match also shows that no old tail is left.
    EXPECT_EQ(Eval("FILE_STORE('BODY', 'C:\\OUT2.TXT', 1)"), ".T.");
    std::ifstream again(folder() / "OUT2.TXT", std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(again)), {}), "from disk");
    EXPECT_EQ(Boxes().size(), 0u) << testing::PrintToString(Boxes());
}

TEST_P(FileStore, WrongFieldsWarnAndTouchNoFile)
{
    // Each case gets one check further than the one before: the name is unknown, the field has no
    // table, it is no memo, the file cannot be opened, the file cannot be created.
    struct Case {
        const char* call;
        const char* warning;
    } cases[] = {
        {"FILE_STORE('NOSUCH', 'C:\\X1.TXT', 1)", "Unable to find field: NOSUCH"},
        {"FILE_STORE('X', 'C:\\X1.TXT', 1)", "Not a CodeBase field: X"},
        {"FILE_STORE('NOTEID', 'C:\\X1.TXT', 1)", "Not a Memo field: NOTEID"},
        {"FILE_STORE('BODY', 'C:\\NONE.TXT', 0)", "Unable to open file: C:\\NONE.TXT"},
        {"FILE_STORE('BODY', 'C:\\NO\\X1.TXT', 1)", "Unable to create file: C:\\NO\\X1.TXT"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Eval(c.call), ".F.") << c.call;
        EXPECT_TRUE(Shown(c.warning)) << c.call;
    }
    EXPECT_FALSE(fs::exists(folder() / "X1.TXT"));
    EXPECT_FALSE(program().run.stopFlag);
}

INSTANTIATE_TEST_SUITE_P(Memos, FileStore, ::testing::Values(kTable),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qel::test
