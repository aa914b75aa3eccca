// Four runtimes on one record-manager file at once, and four on one table, as four users of
// one data folder: each saves, finds, deletes, commits and rolls back records of its own (on
// the table: appends them and changes their keys) while the others write. None of them loses
// a save or misses a record it saved, and the file holds exactly what they committed, record
// by record (the table's tag too, key by key). And a runtime waits out another one's write of
// the table's tags that lasts a second, where a person would see only a slow save.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "data/dbase/table_api.h"
#include "data/recman/record_manager.h"
#include "tests/support/runtime_process.h"
#include "tests/support/sqlite_hold.h"

namespace qel {
namespace {

using namespace test;
using namespace std::chrono_literals;

constexpr int kRuntimes = 4;
constexpr int kRounds = 150;
constexpr std::size_t kRecordSize = 20;  // a key of 10 characters, then a value of 10

// One runtime's program. {N} is its number, {ROUNDS} the rounds. Every record it writes has
// its number in the key, so what each one must find is known to it alone, whatever the
// others do meanwhile. A round saves a new record, finds it and saves it changed, finds an
// earlier one and checks it, and now and then rolls back, commits or deletes a record.
constexpr const char* kWriter = R"(DEFINE H,I,P,M,F TYPE R
DEFINE K TYPE A SIZE 10
DEFINE REC TYPE A SIZE 20
DEFINE LINE TYPE A SIZE 60
OPENV "SHARED.B" FNUM H BUFF REC
M = 0
F = 0
FOR(I;1;{ROUNDS};1)
  CLR @H
  K = "W{N}" + STR(I, 8)
  REC = K + "V" + STR(0, 9)
  SAVE @H NOCNF
  IF FLERR() <> 0 DO
    F = F + 1
  ENDIF
  FINDV M FNUM H KEY @1 VAL K
  IF FLERR() <> 0 DO
    M = M + 1
  ELSE
    REC = K + "V" + STR(I, 9)
    SAVE @H NOCNF
    IF FLERR() <> 0 DO
      F = F + 1
    ENDIF
  ENDIF
  P = (I + 1) / 2
  K = "W{N}" + STR(P, 8)
  FINDV M FNUM H KEY @1 VAL K
  IF FLERR() <> 0 DO
    M = M + 1
  ELSE_IF REC <> K + "V" + STR(P, 9) DO
    M = M + 1
  ENDIF
  IF MOD(I, 5) = 0 DO
    TRANSX B
    CLR @H
    K = "T{N}" + STR(I, 8)
    REC = K + "V" + STR(I, 9)
    SAVE @H NOCNF
    TRANSX R
    FINDV M FNUM H KEY @1 VAL K
    IF FLERR() = 0 DO
      F = F + 1
    ENDIF
  ENDIF
  IF MOD(I, 7) = 0 DO
    TRANSX B
    CLR @H
    K = "X{N}" + STR(I, 8)
    REC = K + "V" + STR(I, 9)
    SAVE @H NOCNF
    IF FLERR() <> 0 DO
      F = F + 1
    ENDIF
    TRANSX C
  ENDIF
  IF MOD(I, 4) = 0 DO
    CLR @H
    K = "D{N}" + STR(I, 8)
    REC = K + "V" + STR(I, 9)
    SAVE @H NOCNF
    FINDV M FNUM H KEY @1 VAL K
    IF FLERR() <> 0 DO
      M = M + 1
    ELSE
      DEL @H NOCNF
      IF FLERR() <> 0 DO
        F = F + 1
      ENDIF
    ENDIF
  ENDIF
NEXT
TRACE START 'W.TXT'
LINE = "missed " + STR(M, 6) + " failed " + STR(F, 6)
TRACE WRITE LINE
TRACE STOP
QUIT
)";

// One runtime's program on the table, whose fields it names from the dictionary. A round
// appends a record under a first key, finds it and saves it under its own key with its value,
// finds it there and no longer under the first key, and checks an earlier one.
constexpr const char* kTableWriter = R"(DEFINE H,I,P,M,F TYPE R
DEFINE K TYPE A SIZE 10
DEFINE LINE TYPE A SIZE 60
OPENV "SHARED.C" FNUM H
M = 0
F = 0
FOR(I;1;{ROUNDS};1)
  CLR @H
  SKEY = "A{N}" + STR(I, 8)
  SVAL = "V" + STR(0, 9)
  SAVE @H NOCNF
  IF FLERR(H) <> 0 DO
    F = F + 1
  ENDIF
  K = "A{N}" + STR(I, 8)
  FINDV M FNUM H KEY @1 VAL K
  IF FLERR(H) <> 0 DO
    M = M + 1
  ELSE
    SKEY = "W{N}" + STR(I, 8)
    SVAL = "V" + STR(I, 9)
    SAVE @H NOCNF
    IF FLERR(H) <> 0 DO
      F = F + 1
    ENDIF
  ENDIF
  FINDV M FNUM H KEY @1 VAL K
  IF FLERR(H) = 0 DO
    M = M + 1
  ENDIF
  K = "W{N}" + STR(I, 8)
  FINDV M FNUM H KEY @1 VAL K
  IF FLERR(H) <> 0 DO
    M = M + 1
  ENDIF
  P = (I + 1) / 2
  K = "W{N}" + STR(P, 8)
  FINDV M FNUM H KEY @1 VAL K
  IF FLERR(H) <> 0 DO
    M = M + 1
  ELSE_IF SVAL <> "V" + STR(P, 9) DO
    M = M + 1
  ENDIF
NEXT
TRACE START 'W.TXT'
LINE = "missed " + STR(M, 6) + " failed " + STR(F, 6)
TRACE WRITE LINE
TRACE STOP
QUIT
)";

std::string Replaced(std::string text, const std::map<std::string, std::string>& values)
{
    for (const auto& [from, to] : values)
        for (std::size_t at; (at = text.find(from)) != std::string::npos;)
            text.replace(at, from.size(), to);
    return text;
}

std::string Padded(int n, int width)
{
    char text[16];
    std::snprintf(text, sizeof text, "%*d", width, n);
    return text;
}

// Every record of the file by its key, read through the engine in physical order.
std::map<std::string, std::string> Records(const fs::path& file)
{
    rm::RecordManager engine;
    std::array<uint8_t, rm::kPositionBlockSize> block{};
    std::array<uint8_t, rm::kKeyBufferSize> key{};
    const std::array<uint8_t, rm::kClientIdSize> client{};
    const std::string path = file.string();
    std::copy(path.begin(), path.end(), key.begin());
    uint8_t noOwner = 0;
    uint32_t length = 1;
    std::map<std::string, std::string> out;
    if (engine.call(rm::kOpOpen, block.data(), &noOwner, &length, key.data(), 255, 0,
                    client.data()) != rm::kStatusSuccess) {
        ADD_FAILURE() << "the file does not open";
        return out;
    }
    std::array<uint8_t, kRecordSize> data{};
    for (uint16_t op = rm::kOpStepFirst;; op = rm::kOpStepNext) {
        length = data.size();
        const int16_t rc =
            engine.call(op, block.data(), data.data(), &length, key.data(), 255, 0, client.data());
        if (rc != rm::kStatusSuccess) {
            EXPECT_EQ(rc, rm::kStatusEndOfFile);
            break;
        }
        const std::string record(data.begin(), data.begin() + length);
        out.emplace(record.substr(0, 10), record.substr(10));
    }
    return out;
}

// The table's records by their key, in record-number order, and the keys its tag files in
// tag order.
struct TableContents {
    std::map<std::string, std::string> records;
    std::vector<std::string> tagged;
};

TableContents ReadTable(const fs::path& file)
{
    TableContents out;
    const Code4 c = code4initP();
    const Data4 d = d4open(c, file.string());
    if (d == 0) {
        ADD_FAILURE() << "the table does not open";
        code4initUndo(c);
        return out;
    }
    const Field4 key = d4field(d, "SKEY"), value = d4field(d, "SVAL");
    for (int rc = d4top(d); rc == table::kSuccess && d4eof(d) == 0; rc = d4skip(d, 1))
        if (!out.records.emplace(f4str(key), f4str(value)).second)
            ADD_FAILURE() << "two records of " << f4str(key);
    d4tagSelectP(d, d4tagDefault(d));
    for (int rc = d4top(d); rc == table::kSuccess && d4eof(d) == 0; rc = d4skip(d, 1))
        out.tagged.push_back(f4str(key));
    code4initUndo(c);
    return out;
}

// A program that saves and finds a record once HELD.TXT appears, and says how both went.
constexpr const char* kHeldWriter = R"(DEFINE H,S1,S2 TYPE R
DEFINE GO TYPE L
DEFINE K TYPE A SIZE 10
DEFINE LINE TYPE A SIZE 60
OPENV "SHARED.C" FNUM H
TRACE START 'READY.TXT'
TRACE WRITE 'ready'
TRACE STOP
GO = FILE_EXISTS('HELD.TXT')
WHILE GO = .F.
  GO = FILE_EXISTS('HELD.TXT')
ENDW
CLR @H
SKEY = "HELD"
SVAL = "V1"
SAVE @H NOCNF
S1 = FLERR(H)
K = "HELD"
FINDV M FNUM H KEY @1 VAL K
S2 = FLERR(H)
TRACE START 'W.TXT'
LINE = "save " + STR(S1, 4) + " find " + STR(S2, 4) + " " + SVAL
TRACE WRITE LINE
TRACE STOP
QUIT
)";

class SharedRecordFileTest : public RuntimeFolderTest {
protected:
    // Every commit is synced: in memory, the test measures the runtimes, not the disk.
    fs::path TempBase() const override
    {
        return fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    }

    // The dictionary of the shared table, made empty by a runtime, with settings in the data
    // folder from which qelcomp sees the dictionary.
    void MakeTable()
    {
        WriteText(data_ / "DICT.TXT", "FILE SHRD\n  NAME SHARED\n  EXTENSION C\n  KIND C\n"
                                      "  LOCATION " + data_.string() + "/\n"
                                      "  FIELD SKEY A 10\n  FIELD SVAL A 10\n"
                                      "  KEY SKEYK 1 SKEY\nEND\n");
        BuildDictionary("DICT.TXT", folder_ / "dict");
        WriteText(data_ / "QELPRO.INI",
                  "[Setup]\nDataDictPath=" + (folder_ / "dict").string() + "\n");
        WriteText(data_ / "MAKE.QEL", "DEFINE OK TYPE L\nOK = CREATE_DBF('SHARED', 'C', 0)\nQUIT\n");
        Compile("MAKE.QEL", "MAKE.RUN");
        Runtime make(RuntimeFolder("make", "MAKE.RUN"), {"."}, {system_, keys_});
        ASSERT_EQ(make.Wait(), 0) << make.Stderr();
        ASSERT_TRUE(fs::exists(data_ / "SHARED.DBF"));
    }

    // Runs kRuntimes writers at once, each `source` with its number, from folders named
    // `prefix` and the number; each must end well, having missed and failed nothing.
    void RunWriters(const std::string& prefix, const char* source)
    {
        std::vector<fs::path> folders;
        for (int n = 1; n <= kRuntimes; ++n) {
            const std::string name = prefix + std::to_string(n);
            WriteText(data_ / (name + ".QEL"),
                      Replaced(source, {{"{N}", std::to_string(n)},
                                        {"{ROUNDS}", std::to_string(kRounds)}}));
            Compile(name + ".QEL", name + ".RUN");
            folders.push_back(RuntimeFolder(name, name + ".RUN"));
        }
        std::vector<std::unique_ptr<Runtime>> runtimes;
        for (const fs::path& folder : folders)
            runtimes.push_back(std::make_unique<Runtime>(folder, std::vector<std::string>{"."},
                                                         std::vector<std::string>{system_, keys_}));
        for (int n = 1; n <= kRuntimes; ++n) {
            SCOPED_TRACE("runtime " + std::to_string(n));
            Runtime& r = *runtimes[static_cast<std::size_t>(n - 1)];
            ASSERT_EQ(r.Wait(60s), 0) << r.Stderr();
            const std::string written = Written("../" + prefix + std::to_string(n) + "/W.TXT");
            EXPECT_NE(written.find("missed      0 failed      0"), std::string::npos) << written;
            // A save or find that failed would have said so in a box.
            EXPECT_EQ(r.Stderr().find("box "), std::string::npos) << r.Stderr();
        }
    }

    // A runtime's own folder: its settings, naming `program` as what it runs.
    fs::path RuntimeFolder(const std::string& name, const std::string& program)
    {
        const fs::path folder = folder_ / name;
        fs::create_directories(folder);
        fs::copy_file(data_ / program, folder / program);
        WriteText(folder / "QELPRO.INI", "[Setup]\nDfltRunPrg=" + program + "\nDataDictPath=" +
                                             (folder_ / "dict").string() +
                                             "\nMultiUser=1\n[User Options]\nMultiRT=1\n");
        return folder;
    }
};

TEST_F(SharedRecordFileTest, FourRuntimesLoseNoSaveAndMissNoRecord)
{
    WriteText(data_ / "DICT.TXT", "FILE SHRD\n  NAME SHARED\n  EXTENSION B\n  KIND B\n"
                                  "  LOCATION " + data_.string() + "/\n"
                                  "  FIELD SKEY A 10\n  FIELD SVAL A 10\n  KEY SKEYK 1 SKEY\nEND\n");
    BuildDictionary("DICT.TXT", folder_ / "dict");
    WriteText(data_ / "MAKE.QEL", "DEFINE OK TYPE L\nOK = CREATE_BTRV('SHARED', 'B', 0)\nQUIT\n");
    Compile("MAKE.QEL", "MAKE.RUN");
    {
        Runtime make(RuntimeFolder("make", "MAKE.RUN"), {"."}, {system_, keys_});
        ASSERT_EQ(make.Wait(), 0) << make.Stderr();
    }
    ASSERT_TRUE(fs::exists(data_ / "SHARED.B"));

    RunWriters("W", kWriter);
    if (HasFatalFailure()) return;

    // What was committed is there, what was rolled back or deleted is not.
    std::map<std::string, std::string> expected;
    for (int n = 1; n <= kRuntimes; ++n)
        for (int i = 1; i <= kRounds; ++i) {
            const std::string value = "V" + Padded(i, 9);
            expected["W" + std::to_string(n) + Padded(i, 8)] = value;
            if (i % 7 == 0) expected["X" + std::to_string(n) + Padded(i, 8)] = value;
        }
    const std::map<std::string, std::string> records = Records(data_ / "SHARED.B");
    EXPECT_EQ(records.size(), expected.size());
    for (const auto& [key, value] : expected) {
        const auto it = records.find(key);
        if (it == records.end())
            ADD_FAILURE() << "lost: " << key;
        else
            EXPECT_EQ(it->second, value) << key;
    }
    for (const auto& [key, value] : records)
        if (!expected.contains(key)) ADD_FAILURE() << "left behind: " << key;
}

TEST_F(SharedRecordFileTest, FourRuntimesOnOneTableLoseNoAppendAndNoKey)
{
    MakeTable();
    if (HasFatalFailure()) return;

    RunWriters("T", kTableWriter);
    if (HasFatalFailure()) return;

    // Every record under its own key with its value, and the tag holding each key once.
    std::map<std::string, std::string> expected;
    for (int n = 1; n <= kRuntimes; ++n)
        for (int i = 1; i <= kRounds; ++i)
            expected["W" + std::to_string(n) + Padded(i, 8)] = "V" + Padded(i, 9);
    const TableContents table = ReadTable(data_ / "SHARED.DBF");
    EXPECT_EQ(table.records, expected);
    std::vector<std::string> keys;
    for (const auto& [key, value] : expected) keys.push_back(key);
    EXPECT_EQ(table.tagged, keys);
}

TEST_F(SharedRecordFileTest, AWriteOfTheTagsThatLastsASecondIsWaitedOut)
{
    MakeTable();
    if (HasFatalFailure()) return;
    WriteText(data_ / "HELD.QEL", kHeldWriter);
    Compile("HELD.QEL", "HELD.RUN");
    Runtime runtime(RuntimeFolder("held", "HELD.RUN"), {"."}, {system_, keys_});
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (Written("../held/READY.TXT").find("ready") == std::string::npos &&
           std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(10ms);
    {
        // As another runtime's write of the tags does, for a second: readers wait too.
        test::SqliteHold hold((data_ / "SHARED.MDX").string(), true);
        ASSERT_TRUE(hold.held());
        WriteText(folder_ / "held" / "HELD.TXT", "");
        std::this_thread::sleep_for(1s);
    }
    ASSERT_EQ(runtime.Wait(10s), 0) << runtime.Stderr();
    EXPECT_NE(Written("../held/W.TXT").find("save    0 find    0 V1"), std::string::npos)
        << Written("../held/W.TXT") << runtime.Stderr();
    EXPECT_EQ(runtime.Stderr().find("box "), std::string::npos) << runtime.Stderr();
    EXPECT_EQ(ReadTable(data_ / "SHARED.DBF").tagged, std::vector<std::string>{"HELD      "});
}


// A runtime that has SHARED.C open, with two records of its own, until GO.TXT appears.
constexpr const char* kTableHolder = R"(DEFINE H TYPE R
DEFINE GO TYPE L
OPENV "SHARED.C" FNUM H
CLR @H
SKEY = "KEEP1"
SVAL = "V1"
SAVE @H NOCNF
CLR @H
SKEY = "KEEP2"
SVAL = "V2"
SAVE @H NOCNF
TRACE START 'READY.TXT'
TRACE WRITE 'ready'
TRACE STOP
GO = FILE_EXISTS('GO.TXT')
WHILE GO = .F.
  GO = FILE_EXISTS('GO.TXT')
ENDW
QUIT
)";

// {WRITER} over SHARED.C (after {OPEN}), traced as whether it worked and the last open result.
constexpr const char* kWholeTableWriter = R"(DEFINE OK TYPE L
DEFINE H TYPE R
DEFINE LINE TYPE A SIZE 40
{OPEN}
OK = {WRITER}
LINE = 'made ' - IIF(OK, 'yes', 'no') - STR(OPEN(), 3, 0)
TRACE START 'C.TXT'
TRACE WRITE LINE
TRACE STOP
QUIT
)";

// A second runtime's create over a table the first has open is refused with the create's
// failure, and the first's records stay; once nobody has it open the same create empties it.
// The other writers that replace the whole table are refused alike while it is held.
TEST_F(SharedRecordFileTest, ACreateOverATableAnotherRuntimeHasOpenIsRefused)
{
    MakeTable();
    if (HasFatalFailure()) return;
    WriteText(data_ / "HOLD.QEL", kTableHolder);
    Compile("HOLD.QEL", "HOLD.RUN");
    struct Writer {
        const char* name;
        const char* open;
        const char* call;
        const char* refused;  // what it traces while the table is held
        bool empties;         // run alone, it leaves the table without records
    };
    // The create last: run alone, it is the one that empties the table.
    const Writer writers[] = {
        {"PACK", "OPENV 'SHARED.C' FNUM H", "PACK_DBF(H)", "madeno", false},
        {"RESTR", "", "RESTRUCTURE_DBF('SHARED', 'C')", "madeno", false},
        {"MAKE2", "", "CREATE_DBF('SHARED', 'C', 0)", "madeno 96", true},
    };
    for (const Writer& w : writers) {
        WriteText(data_ / (std::string(w.name) + ".QEL"),
                  Replaced(kWholeTableWriter, {{"{OPEN}", w.open}, {"{WRITER}", w.call}}));
        Compile(std::string(w.name) + ".QEL", std::string(w.name) + ".RUN");
    }
    const std::vector<std::string> records{"KEEP1     ", "KEEP2     "};
    // Runs a writer in a runtime of its own; what it traced.
    const auto run = [&](const Writer& w, const std::string& suffix) {
        const std::string folder = std::string(w.name) + suffix;
        Runtime runtime(RuntimeFolder(folder, std::string(w.name) + ".RUN"), {"."},
                        {system_, keys_});
        EXPECT_EQ(runtime.Wait(10s), 0) << runtime.Stderr();
        return Written("../" + folder + "/C.TXT");
    };
    {
        Runtime holder(RuntimeFolder("hold", "HOLD.RUN"), {"."}, {system_, keys_});
        const auto end = std::chrono::steady_clock::now() + 10s;
        while (Written("../hold/READY.TXT").find("ready") == std::string::npos &&
               std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(10ms);
        ASSERT_NE(Written("../hold/READY.TXT").find("ready"), std::string::npos)
            << holder.Stderr();
        for (const Writer& w : writers) {
            SCOPED_TRACE(w.call);
            const std::string traced = run(w, "_HELD");
            EXPECT_NE(traced.find(w.refused), std::string::npos) << traced;
            EXPECT_EQ(ReadTable(data_ / "SHARED.DBF").tagged, records);
        }
        WriteText(folder_ / "hold" / "GO.TXT", "");
        ASSERT_EQ(holder.Wait(10s), 0) << holder.Stderr();
    }
    EXPECT_EQ(ReadTable(data_ / "SHARED.DBF").tagged, records);

    for (const Writer& w : writers) {
        SCOPED_TRACE(w.call);
        const std::string traced = run(w, "_ALONE");
        EXPECT_NE(traced.find("madeyes  0"), std::string::npos) << traced;
        EXPECT_EQ(ReadTable(data_ / "SHARED.DBF").tagged,
                  w.empties ? std::vector<std::string>{} : records);
    }
}

}  // namespace
}  // namespace qel
