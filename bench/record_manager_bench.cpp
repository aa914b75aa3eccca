// What our record manager costs against SQLite doing the same work: inserting 20,000
// 64-byte records filed under two keys (a 20-byte string and a 4-byte unsigned number), and
// 100,000 gets equal on the string key of existing records. Each pair runs once through the
// record manager's call (X_RecordManager) and once through SQLite directly (X_Sqlite) on a
// table holding the record with an index for each key; bench/run prints each
// X_RecordManager / X_Sqlite ratio.
//
// Durability is the same on both sides: SQLite's defaults (rollback journal, full sync),
// and each insert is its own transaction, as each record-manager insert is.
//
// Everything lives in a temporary folder (in memory where the host has one) that is removed
// at exit.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "data/recman/record_manager.h"
#include "platform/bytes.h"

namespace {

using namespace qel;
using bench::Prepare;
using namespace qel::rm;

constexpr int kRecords = 20'000;
constexpr int kGets = 100'000;
constexpr uint16_t kRecordLength = 64;
constexpr uint16_t kNameLength = 20;  // at offset 0
constexpr uint16_t kNoAt = 20;        // 4 bytes

using Bytes = std::vector<uint8_t>;

// The records; the same go to both sides, in the same order.
const std::vector<Bytes>& Records()
{
    static const std::vector<Bytes> records = [] {
        std::mt19937_64 rng(7);
        std::vector<Bytes> out;
        out.reserve(kRecords);
        for (int i = 0; i < kRecords; ++i) {
            Bytes r(kRecordLength, ' ');
            char name[kNameLength + 1];
            std::snprintf(name, sizeof name, "N%019llu",
                          static_cast<unsigned long long>(rng() % 10'000'000'000'000'000'000ull));
            std::memcpy(r.data(), name, kNameLength);
            storeLE<uint32_t>(r.data() + kNoAt, static_cast<uint32_t>(rng()));
            out.push_back(std::move(r));
        }
        return out;
    }();
    return records;
}

// The names looked up: existing ones, picked at random.
const std::vector<std::string>& Names()
{
    static const std::vector<std::string> names = [] {
        std::mt19937 rng(11);
        std::vector<std::string> out;
        out.reserve(kGets);
        for (int i = 0; i < kGets; ++i) {
            const Bytes& r = Records()[rng() % kRecords];
            out.emplace_back(reinterpret_cast<const char*>(r.data()), kNameLength);
        }
        return out;
    }();
    return names;
}

// In memory where the host has it: each insert syncs on both sides, and the pair compares
// what the two do with the CPU, not how long a disk takes to sync.
bench::TempDir& Dir()
{
    static bench::TempDir dir("qel-rm-bench", true);
    return dir;
}

// ---- The record-manager side ---------------------------------------------------------------

Bytes FileSpec()
{
    Bytes b(spec::kHeaderSize + 2 * spec::kSegmentSize, 0);
    pokeLE<uint16_t>(b, spec::kRecordLength, kRecordLength);
    pokeLE<uint16_t>(b, spec::kPageSize, 4096);
    pokeLE<uint16_t>(b, spec::kKeyCount, 2);
    const size_t name = spec::kHeaderSize, no = name + spec::kSegmentSize;
    pokeLE<uint16_t>(b, name + spec::kSegPosition, 1);
    pokeLE<uint16_t>(b, name + spec::kSegLength, kNameLength);
    pokeLE<uint16_t>(b, name + spec::kSegFlags, kFlagExtended);
    b[name + spec::kSegExtendedType] = static_cast<uint8_t>(KeyType::String);
    pokeLE<uint16_t>(b, no + spec::kSegPosition, kNoAt + 1);
    pokeLE<uint16_t>(b, no + spec::kSegLength, 4);
    pokeLE<uint16_t>(b, no + spec::kSegFlags, kFlagExtended | kFlagDuplicates);
    b[no + spec::kSegExtendedType] = static_cast<uint8_t>(KeyType::Unsigned);
    return b;
}

// One program's handle on one file.
struct RmHandle {
    RecordManager rm;
    uint8_t pb[kPositionBlockSize] = {};
    uint8_t key[kKeyBufferSize] = {};
    uint8_t client[kClientIdSize] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 'Q', 'L', 0, 1};

    int16_t call(uint16_t op, Bytes& data, int8_t keyNumber)
    {
        uint32_t length = static_cast<uint32_t>(data.size());
        return rm.call(op, pb, data.data(), &length, key, kKeyBufferSize, keyNumber, client);
    }
    void setKey(const std::string& k)
    {
        std::memset(key, 0, sizeof key);
        std::memcpy(key, k.data(), std::min(k.size(), sizeof key));
    }
    bool make(const std::string& path)
    {
        setKey(path);
        Bytes spec = FileSpec();
        if (call(kOpCreate, spec, 0) != kStatusSuccess) return false;
        setKey(path);
        Bytes owner(1, 0);
        return call(kOpOpen, owner, 0) == kStatusSuccess;
    }
    bool insertAll()
    {
        for (const Bytes& r : Records()) {
            Bytes data = r;
            if (call(kOpInsert, data, 0) != kStatusSuccess) return false;
        }
        return true;
    }
};

RmHandle& RmFilled()
{
    static RmHandle h;
    static const bool filled = [] {
        const bool ok = h.make(Dir().path + "/get.dat") && h.insertAll();
        if (!ok) std::fprintf(stderr, "record_manager_bench: filling failed\n");
        return ok;
    }();
    (void)filled;
    return h;
}

// ---- The SQLite side --------------------------------------------------------------------------

sqlite3* SqliteOpen(const std::string& path)
{
    return bench::SqliteOpen(path,
                             "CREATE TABLE t(pos INTEGER PRIMARY KEY AUTOINCREMENT, name BLOB NOT "
                             "NULL, no INTEGER NOT NULL, data BLOB NOT NULL);"
                             "CREATE UNIQUE INDEX byname ON t(name);"
                             "CREATE INDEX byno ON t(no)");
}

void SqliteInsertAll(sqlite3* db)
{
    sqlite3_stmt* s = Prepare(db, "INSERT INTO t(name, no, data) VALUES(?1, ?2, ?3)");
    for (const Bytes& r : Records()) {
        sqlite3_bind_blob(s, 1, r.data(), kNameLength, SQLITE_STATIC);
        sqlite3_bind_int64(s, 2, loadLE<uint32_t>(r.data() + kNoAt));
        sqlite3_bind_blob(s, 3, r.data(), kRecordLength, SQLITE_STATIC);
        sqlite3_step(s);
        sqlite3_reset(s);
    }
    sqlite3_finalize(s);
}

sqlite3*& SqliteGetDb()
{
    static sqlite3* db = nullptr;
    return db;
}

sqlite3* SqliteFilled()
{
    sqlite3*& db = SqliteGetDb();
    if (!db) {
        db = SqliteOpen(Dir().path + "/get.db");
        SqliteInsertAll(db);
    }
    return db;
}

// ---- The pairs ----------------------------------------------------------------------------

void Insert_RecordManager(benchmark::State& state)
{
    Records();
    const std::string path = Dir().path + "/insert.dat";
    for (auto _ : state) {
        state.PauseTiming();
        auto h = std::make_unique<RmHandle>();
        if (!h->make(path)) state.SkipWithError("create failed");
        state.ResumeTiming();
        if (!h->insertAll()) state.SkipWithError("insert failed");
        state.PauseTiming();
        h.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}

void Insert_Sqlite(benchmark::State& state)
{
    Records();
    const std::string path = Dir().path + "/insert.db";
    for (auto _ : state) {
        state.PauseTiming();
        sqlite3* db = SqliteOpen(path);
        state.ResumeTiming();
        SqliteInsertAll(db);
        state.PauseTiming();
        sqlite3_close(db);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}

void GetEqual_RecordManager(benchmark::State& state)
{
    RmHandle& h = RmFilled();
    const auto& names = Names();
    Bytes data(kRecordLength);
    for (auto _ : state) {
        long sum = 0;
        for (const std::string& name : names) {
            h.setKey(name);
            if (h.call(kOpGetEqual, data, 0) != kStatusSuccess) state.SkipWithError("get missed");
            sum += data[kNoAt];
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kGets);
}

void GetEqual_Sqlite(benchmark::State& state)
{
    sqlite3* db = SqliteFilled();
    sqlite3_stmt* s = Prepare(db, "SELECT data FROM t WHERE name = ?1");
    const auto& names = Names();
    Bytes data(kRecordLength);
    for (auto _ : state) {
        long sum = 0;
        for (const std::string& name : names) {
            sqlite3_bind_blob(s, 1, name.data(), static_cast<int>(name.size()), SQLITE_STATIC);
            if (sqlite3_step(s) != SQLITE_ROW) state.SkipWithError("get missed");
            std::memcpy(data.data(), sqlite3_column_blob(s, 0), kRecordLength);
            sum += data[kNoAt];
            sqlite3_reset(s);
        }
        benchmark::DoNotOptimize(sum);
    }
    sqlite3_finalize(s);
    state.SetItemsProcessed(state.iterations() * kGets);
}

BENCHMARK(Insert_RecordManager)->Unit(benchmark::kMillisecond);
BENCHMARK(Insert_Sqlite)->Unit(benchmark::kMillisecond);
BENCHMARK(GetEqual_RecordManager)->Unit(benchmark::kMillisecond);
BENCHMARK(GetEqual_Sqlite)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    if (Dir().path.empty()) {
        std::fprintf(stderr, "record_manager_bench: no temporary folder\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (sqlite3* db = SqliteGetDb()) sqlite3_close(db);
    return 0;
}
