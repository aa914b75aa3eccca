// What our table engine costs against SQLite doing the same work: appending 100,000
// records filed under two tags, 100,000 random seeks on the character tag, and a full scan
// in tag order. Each pair runs once through the engine's call surface (X_Engine) and once
// through SQLite directly (X_Sqlite) on a table with the same four columns and an index for
// each tag; bench/run prints each X_Engine / X_Sqlite ratio, with a target of at most 2.
//
// Both sides read the whole record a seek lands on. The SQLite side does each round of
// seeks in one read transaction, so it takes its locks and checks once per round, while the
// engine holds no transaction between calls and answers each seek for what the tag store
// holds at that moment: it may answer from what earlier seeks read only while the store's
// change counter stands.
//
// Durability is the same on both sides: nothing is fsync'd. The engine writes its DBF
// without fsync and runs its tag store with synchronous=OFF in TRUNCATE journal mode; the
// SQLite side uses the same two settings and SQLite's defaults otherwise. Both commit each appended
// record on its own (the engine files every append in one tag-store transaction), so a killed
// process loses no appended record on either side, and a power loss may lose the last ones on both.
//
// `table_engine_bench --scan-memory` is no timed test: it scans 1,000,000 records in tag
// order and prints how far the resident set grew from the start of the scan, which must
// stay flat (no per-record state may pile up in the engine).
//
// Everything lives in a temporary folder that is removed at exit.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/table_bench_support.h"
#include "data/dbase/dbf_file.h"
#include "data/dbase/table_api.h"

namespace {

using namespace qel;
using bench::StatusKiB;
using bench::Prepare;

constexpr int kRecords = 100'000;
constexpr int kSeeks = 100'000;
constexpr int kMemoryRecords = 1'000'000;

// NAME C(20) (the character tag), NO N(10,0) (the numeric tag), CITY C(30), AMOUNT N(12,2).
constexpr int kNameLen = 20;
const std::vector<Field4Info> kFields = {
    {"NAME", 'C', kNameLen, 0}, {"NO", 'N', 10, 0}, {"CITY", 'C', 30, 0}, {"AMOUNT", 'N', 12, 2}};
const std::vector<Tag4Info> kTags = {{"BYNAME", "NAME", "", false, false},
                                     {"BYNO", "NO", "", false, false}};

constexpr const char* kSqliteSchema =
    "CREATE TABLE t(name TEXT NOT NULL, no INTEGER NOT NULL, city TEXT NOT NULL, amount REAL "
    "NOT NULL);"
    "CREATE INDEX byname ON t(name);"
    "CREATE INDEX byno ON t(no)";

// One record's values; the same rows go to both sides, in the same order.
struct Row {
    std::string name;  // kNameLen characters, so it compares the same blank-padded or not
    long no;
    std::string city;
    double amount;
};

const std::vector<Row>& Rows(int count)
{
    static std::vector<Row> rows;
    if (rows.size() >= static_cast<std::size_t>(count)) return rows;
    std::mt19937_64 rng(7);
    rows.clear();
    rows.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        char name[kNameLen + 1];
        std::snprintf(name, sizeof name, "N%019llu",
                      static_cast<unsigned long long>(rng() % 10'000'000'000'000'000'000ull));
        rows.push_back({name, static_cast<long>(rng() % 1'000'000'000),
                        "CITY " + std::to_string(rng() % 5000),
                        static_cast<double>(rng() % 10'000'000) / 100});
    }
    return rows;
}

// The seek keys: existing names picked at random, as a lookup by key would.
const std::vector<std::string>& SeekKeys()
{
    static const std::vector<std::string> keys = [] {
        const auto& rows = Rows(kRecords);
        std::mt19937 rng(11);
        std::vector<std::string> k;
        k.reserve(kSeeks);
        for (int i = 0; i < kSeeks; ++i) k.push_back(rows[rng() % kRecords].name);
        return k;
    }();
    return keys;
}

bench::TableRun& Run()
{
    return bench::TableRunOf("qel-table-bench");
}

// ---- The engine side -------------------------------------------------------------------

struct EngineFields {
    Field4 name, no, city, amount;
    explicit EngineFields(Data4 d)
        : name(d4field(d, "NAME")),
          no(d4field(d, "NO")),
          city(d4field(d, "CITY")),
          amount(d4field(d, "AMOUNT"))
    {
    }
};

Data4 EngineCreate(const std::string& path)
{
    std::filesystem::remove(path);
    return d4create(Run().context, path, kFields, kTags);
}

bool EngineAppend(Data4 d, const EngineFields& f, const Row& r)
{
    d4appendStart(d, 0);
    d4blank(d);
    f4assign(f.name, r.name);
    f4assignLong(f.no, r.no);
    f4assign(f.city, r.city);
    f4assignDouble(f.amount, r.amount);
    return d4append(d) == 0;
}

// The filled table for seeks and scans, made once.
Data4 EngineTable()
{
    static const Data4 d = [] {
        const Data4 t = EngineCreate(Run().dir.path + "/SEEK.DBF");
        const EngineFields f(t);
        for (const Row& r : Rows(kRecords)) EngineAppend(t, f, r);
        d4tagSelectP(t, d4tagDefault(t));
        return t;
    }();
    return d;
}

// ---- The SQLite side -------------------------------------------------------------------

sqlite3* SqliteOpen(const std::string& path)
{
    return bench::SqliteOpen(
        path, (std::string("PRAGMA journal_mode=TRUNCATE; PRAGMA synchronous=OFF;") + kSqliteSchema)
                  .c_str());
}

// Each insert is its own transaction, as each engine append is.
void SqliteAppendAll(sqlite3* db, int count)
{
    sqlite3_stmt* s = Prepare(db, "INSERT INTO t VALUES(?1, ?2, ?3, ?4)");
    const auto& rows = Rows(count);
    for (int i = 0; i < count; ++i) {
        const Row& r = rows[static_cast<std::size_t>(i)];
        sqlite3_bind_text(s, 1, r.name.data(), static_cast<int>(r.name.size()), SQLITE_STATIC);
        sqlite3_bind_int64(s, 2, r.no);
        sqlite3_bind_text(s, 3, r.city.data(), static_cast<int>(r.city.size()), SQLITE_STATIC);
        sqlite3_bind_double(s, 4, r.amount);
        sqlite3_step(s);
        sqlite3_reset(s);
    }
    sqlite3_finalize(s);
}

// The filled table for seeks and scans, made on first use and closed before the folder goes.
sqlite3*& SqliteSeekDb()
{
    static sqlite3* db = nullptr;
    return db;
}

sqlite3* SqliteTable()
{
    sqlite3*& db = SqliteSeekDb();
    if (!db) {
        db = SqliteOpen(Run().dir.path + "/seek.db");
        SqliteAppendAll(db, kRecords);
    }
    return db;
}

// Reads every column of the row a statement stands on, as the engine reads a whole record.
long SqliteTouchRow(sqlite3_stmt* s)
{
    return sqlite3_column_bytes(s, 0) + sqlite3_column_int64(s, 1) + sqlite3_column_bytes(s, 2) +
           static_cast<long>(sqlite3_column_double(s, 3));
}

// ---- The pairs -------------------------------------------------------------------------

void Append_Engine(benchmark::State& state)
{
    const auto& rows = Rows(kRecords);
    const std::string path = Run().dir.path + "/APPEND.DBF";
    for (auto _ : state) {
        state.PauseTiming();
        const Data4 d = EngineCreate(path);
        const EngineFields f(d);
        state.ResumeTiming();
        for (int i = 0; i < kRecords; ++i)
            if (!EngineAppend(d, f, rows[static_cast<std::size_t>(i)]))
                state.SkipWithError("append failed");
        state.PauseTiming();
        d4close(d);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}

void Append_Sqlite(benchmark::State& state)
{
    Rows(kRecords);
    const std::string path = Run().dir.path + "/append.db";
    for (auto _ : state) {
        state.PauseTiming();
        sqlite3* db = SqliteOpen(path);
        state.ResumeTiming();
        SqliteAppendAll(db, kRecords);
        state.PauseTiming();
        sqlite3_close(db);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}

void Seek_Engine(benchmark::State& state)
{
    const Data4 d = EngineTable();
    const Field4 no = d4field(d, "NO");
    const auto& keys = SeekKeys();
    for (auto _ : state) {
        long sum = 0;
        for (const std::string& key : keys) {
            if (d4seek(d, key) != 0) state.SkipWithError("seek missed");
            sum += f4long(no);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kSeeks);
}

void Seek_Sqlite(benchmark::State& state)
{
    sqlite3* db = SqliteTable();
    sqlite3_stmt* s =
        Prepare(db, "SELECT name, no, city, amount FROM t WHERE name >= ?1 ORDER BY name LIMIT 1");
    const auto& keys = SeekKeys();
    for (auto _ : state) {
        long sum = 0;
        // Deferred: the read transaction starts at the first seek and ends at the commit.
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        for (const std::string& key : keys) {
            sqlite3_bind_text(s, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
            if (sqlite3_step(s) != SQLITE_ROW) state.SkipWithError("seek missed");
            sum += SqliteTouchRow(s);
            sqlite3_reset(s);
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        benchmark::DoNotOptimize(sum);
    }
    sqlite3_finalize(s);
    state.SetItemsProcessed(state.iterations() * kSeeks);
}

long EngineScan(Data4 d, Field4 no)
{
    long sum = 0;
    for (int rc = d4top(d); rc == 0; rc = d4skip(d, 1)) sum += f4long(no);
    return sum;
}

void Scan_Engine(benchmark::State& state)
{
    const Data4 d = EngineTable();
    const Field4 no = d4field(d, "NO");
    for (auto _ : state) benchmark::DoNotOptimize(EngineScan(d, no));
    state.SetItemsProcessed(state.iterations() * kRecords);
}

void Scan_Sqlite(benchmark::State& state)
{
    sqlite3* db = SqliteTable();
    sqlite3_stmt* s = Prepare(db, "SELECT name, no, city, amount FROM t ORDER BY name");
    for (auto _ : state) {
        long sum = 0;
        while (sqlite3_step(s) == SQLITE_ROW) sum += SqliteTouchRow(s);
        sqlite3_reset(s);
        benchmark::DoNotOptimize(sum);
    }
    sqlite3_finalize(s);
    state.SetItemsProcessed(state.iterations() * kRecords);
}

BENCHMARK(Append_Engine)->Unit(benchmark::kMillisecond);
BENCHMARK(Append_Sqlite)->Unit(benchmark::kMillisecond);
BENCHMARK(Seek_Engine)->Unit(benchmark::kMillisecond);
BENCHMARK(Seek_Sqlite)->Unit(benchmark::kMillisecond);
BENCHMARK(Scan_Engine)->Unit(benchmark::kMillisecond);
BENCHMARK(Scan_Sqlite)->Unit(benchmark::kMillisecond);

// ---- Memory while scanning -------------------------------------------------------------

// The million records go straight into the DBF, and the open that follows files them in
// the tags in one pass: a million appends through the call surface would take minutes and
// measure nothing that the pairs above do not.
Data4 FillForMemory(const std::string& path)
{
    const Data4 made = EngineCreate(path);
    if (!made) return 0;
    d4close(made);
    {
        std::unique_ptr<DbfFile> dbf;
        if (DbfFile::open(path, dbf) != 0) return 0;
        const auto& defs = dbf->fields();
        const auto& rows = Rows(kRecords);
        std::vector<uint8_t> image(dbf->recordLength(), ' ');
        const auto put = [&](std::size_t field, const std::string& text) {
            std::copy_n(text.begin(), std::min<std::size_t>(text.size(), defs[field].length),
                        image.begin() + defs[field].offset);
        };
        for (int i = 0; i < kMemoryRecords; ++i) {
            // Names repeat every kRecords rows; the record number keeps every entry distinct.
            const Row& r = rows[static_cast<std::size_t>(i % kRecords)];
            std::fill(image.begin(), image.end(), ' ');
            put(0, r.name);
            put(1, FormatNumber(static_cast<double>(r.no), defs[1].length, 0));
            put(2, r.city);
            put(3, FormatNumber(r.amount, defs[3].length, defs[3].decimals));
            uint32_t recno = 0;
            if (dbf->appendRecord(image, recno) != 0) return 0;
        }
    }
    return d4open(Run().context, path);
}

int ScanMemory()
{
    const Data4 d = FillForMemory(Run().dir.path + "/MEMORY.DBF");
    if (!d || d4recCountDo(d) != kMemoryRecords) {
        std::fprintf(stderr, "table_engine_bench: the million-record table was not made\n");
        return 1;
    }
    const Field4 no = d4field(d, "NO");
    d4tagSelectP(d, d4tagDefault(d));

    // The peak is reset to the current size, so only growth during the scan can raise it.
    std::ofstream("/proc/self/clear_refs") << "5";
    const long start = StatusKiB("VmRSS");
    long seen = 0;
    long worst = start;
    for (int rc = d4top(d); rc == 0; rc = d4skip(d, 1)) {
        benchmark::DoNotOptimize(f4long(no));
        if (++seen % 100'000 == 0) worst = std::max(worst, StatusKiB("VmRSS"));
    }
    const long peak = std::max(worst, StatusKiB("VmHWM"));
    d4close(d);
    std::printf(
        "table_engine_bench: scan of %ld records in tag order: resident at start %ld KiB, peak "
        "growth %ld KiB\n",
        seen, start, peak - start);
    return seen == kMemoryRecords ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (Run().dir.path.empty()) {
        std::fprintf(stderr, "table_engine_bench: no temporary folder\n");
        return 1;
    }
    if (argc == 2 && std::strcmp(argv[1], "--scan-memory") == 0) {
        const int rc = ScanMemory();
        code4initUndo(Run().context);
        return rc;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    code4initUndo(Run().context);
    if (sqlite3* db = SqliteSeekDb()) sqlite3_close(db);
    return 0;
}
