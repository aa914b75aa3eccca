// Writers at once on one file: 1, 2 and 4 processes, each saving records of its own into one
// record-manager file, and the same work on one table of the table engine beside it as the
// reference of the same run. A round of a writer saves a new record, finds it by its key and
// saves it changed: two saves and a find. Prints, per number of writers, the saves a second
// of all writers together on each engine and the record manager's time against the table's;
// a save that failed is counted and shown, since a writer must never lose one to another's
// lock. The ratios are reported, never asserted.
//
// Both files live in a folder in memory where the host has one, so that syncing costs no disk
// time: the record manager syncs every commit, the table engine syncs nothing. Every count
// runs three times on each engine, the runs taking turns, and the fastest counts.
//   qel_writers [rounds]
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "data/dbase/table_api.h"
#include "data/recman/record_manager.h"
#include "platform/bytes.h"

namespace {

using namespace qel;
using Clock = std::chrono::steady_clock;

constexpr int kDefaultRounds = 1000;
constexpr int kRuns = 3;
constexpr std::size_t kKeySize = 10;
constexpr std::size_t kRecordSize = 20;  // the key, then a value of 10

// The key and the value of a writer's record of one round, each 10 characters.
std::string Key(int writer, int round)
{
    char text[32];
    std::snprintf(text, sizeof text, "W%d%08d", writer % 10, round % 100'000'000);
    return text;
}

std::string Value(int round, int version)
{
    char text[32];
    std::snprintf(text, sizeof text, "V%d%08d", version % 10, round % 100'000'000);
    return text;
}

// ---- The record manager ---------------------------------------------------------------------

bool MakeRecordManagerFile(const std::string& path)
{
    std::vector<uint8_t> spec(rm::spec::kHeaderSize + rm::spec::kSegmentSize);
    std::span<uint8_t> s(spec);
    pokeLE<uint16_t>(s, rm::spec::kRecordLength, kRecordSize);
    pokeLE<uint16_t>(s, rm::spec::kPageSize, 4096);
    pokeLE<uint16_t>(s, rm::spec::kKeyCount, 1);
    pokeLE<uint16_t>(s, rm::spec::kHeaderSize + rm::spec::kSegPosition, 1);
    pokeLE<uint16_t>(s, rm::spec::kHeaderSize + rm::spec::kSegLength, kKeySize);
    rm::RecordManager engine;
    std::array<uint8_t, rm::kPositionBlockSize> block{};
    std::array<uint8_t, rm::kKeyBufferSize> key{};
    std::copy(path.begin(), path.end(), key.begin());
    uint32_t length = static_cast<uint32_t>(spec.size());
    return engine.call(rm::kOpCreate, block.data(), spec.data(), &length, key.data(), 255, 0,
                       nullptr) == rm::kStatusSuccess;
}

// One writer's rounds on the file; the saves and finds that failed.
int RecordManagerWriter(const std::string& path, int writer, int rounds,
                        const std::function<void()>& ready)
{
    rm::RecordManager engine;
    std::array<uint8_t, rm::kPositionBlockSize> block{};
    std::array<uint8_t, rm::kKeyBufferSize> key{};
    std::array<uint8_t, rm::kClientIdSize> client{};
    client[15] = static_cast<uint8_t>(writer);
    const auto call = [&](uint16_t op, void* data, uint32_t length) {
        return engine.call(op, block.data(), data, &length, key.data(), 255, 0, client.data());
    };
    std::copy(path.begin(), path.end(), key.begin());
    uint8_t noOwner = 0;
    if (call(rm::kOpOpen, &noOwner, 1) != rm::kStatusSuccess) return rounds * 3;
    ready();
    int failed = 0;
    std::array<uint8_t, kRecordSize> record{};
    for (int i = 0; i < rounds; ++i) {
        const std::string k = Key(writer, i);
        const std::string first = k + Value(i, 0);
        std::copy(first.begin(), first.end(), record.begin());
        if (call(rm::kOpInsert, record.data(), kRecordSize) != rm::kStatusSuccess) ++failed;
        key.fill(0);
        std::copy(k.begin(), k.end(), key.begin());
        record.fill(0);
        if (call(rm::kOpGetEqual, record.data(), kRecordSize) != rm::kStatusSuccess ||
            std::memcmp(record.data(), first.data(), kRecordSize) != 0) {
            ++failed;
            continue;
        }
        const std::string second = k + Value(i, 1);
        std::copy(second.begin(), second.end(), record.begin());
        if (call(rm::kOpUpdate, record.data(), kRecordSize) != rm::kStatusSuccess) ++failed;
    }
    return failed;
}

// ---- The table engine -----------------------------------------------------------------------

const std::vector<Field4Info> kFields = {{"KEY", 'C', kKeySize, 0}, {"VAL", 'C', kKeySize, 0}};
const std::vector<Tag4Info> kTags = {{"BYKEY", "KEY", "", false, false}};

bool MakeTable(const std::string& path)
{
    const Code4 context = code4initP();
    code4safety(context, 0);
    const Data4 d = d4create(context, path, kFields, kTags);
    if (d != 0) d4close(d);
    code4initUndo(context);
    return d != 0;
}

int TableWriter(const std::string& path, int writer, int rounds, const std::function<void()>& ready)
{
    const Code4 context = code4initP();
    const Data4 d = d4open(context, path);
    if (d == 0) return rounds * 3;
    d4tagSelectP(d, d4tagDefault(d));
    const Field4 key = d4field(d, "KEY");
    const Field4 value = d4field(d, "VAL");
    ready();
    int failed = 0;
    for (int i = 0; i < rounds; ++i) {
        const std::string k = Key(writer, i);
        d4appendStart(d, 0);
        d4blank(d);
        f4assign(key, k);
        f4assign(value, Value(i, 0));
        if (d4append(d) != 0) ++failed;
        if (d4seek(d, k) != 0 || f4str(value) != Value(i, 0)) {
            ++failed;
            continue;
        }
        f4assign(value, Value(i, 1));
        if (d4writeLow(d, -1) != 0) ++failed;
        d4unlock(d);
    }
    d4close(d);
    code4initUndo(context);
    return failed;
}

// ---- The runs -------------------------------------------------------------------------------

using Writer = int (*)(const std::string&, int, int, const std::function<void()>&);

struct RunResult {
    double seconds = 0;
    int failed = 0;
};

// `writers` processes at once on a fresh file made by `make`; the time from the moment they
// all stand ready to the last one's end.
RunResult Run(const std::string& path, bool (*make)(const std::string&), Writer writer,
              int writers, int rounds)
{
    RunResult result;
    if (!make(path)) {
        result.failed = -1;
        return result;
    }
    int readyPipe[2], goPipe[2];
    if (::pipe(readyPipe) != 0 || ::pipe(goPipe) != 0) std::abort();
    std::vector<pid_t> children;
    for (int w = 1; w <= writers; ++w) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(readyPipe[0]);
            ::close(goPipe[1]);
            const int failed = writer(path, w, rounds, [&] {
                [[maybe_unused]] auto n = ::write(readyPipe[1], "r", 1);
                char c;
                n = ::read(goPipe[0], &c, 1);
            });
            _exit(std::min(failed, 255));
        }
        children.push_back(pid);
    }
    ::close(readyPipe[1]);
    ::close(goPipe[0]);
    char c;
    for (int w = 0; w < writers; ++w)
        if (::read(readyPipe[0], &c, 1) != 1) break;
    const auto start = Clock::now();
    for (int w = 0; w < writers; ++w) [[maybe_unused]] auto n = ::write(goPipe[1], "g", 1);
    for (pid_t pid : children) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        result.failed += WIFEXITED(status) ? WEXITSTATUS(status) : rounds * 3;
    }
    result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    ::close(readyPipe[0]);
    ::close(goPipe[1]);
    return result;
}

}  // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(std::atoi(argv[1]), 1) : kDefaultRounds;
    const bench::TempDir dir("qel-writers", true);
    if (dir.path.empty()) {
        std::fprintf(stderr, "qel_writers: no folder\n");
        return 1;
    }
    std::printf("%-8s %16s %16s %8s\n", "writers", "recman saves/s", "table saves/s", "ratio");
    bool lost = false;
    for (const int writers : {1, 2, 4}) {
        RunResult best[2];
        int failed[2] = {0, 0};
        for (int run = 0; run < kRuns; ++run) {
            const RunResult r[2] = {
                Run(dir.path + "/SHARED.B", MakeRecordManagerFile, RecordManagerWriter, writers,
                    rounds),
                Run(dir.path + "/SHARED.DBF", MakeTable, TableWriter, writers, rounds),
            };
            for (int e = 0; e < 2; ++e) {
                failed[e] += r[e].failed;
                if (run == 0 || r[e].seconds < best[e].seconds) best[e] = r[e];
            }
        }
        const double saves = 2.0 * writers * rounds;
        std::printf("%-8d %16.0f %16.0f %7.2fx\n", writers, saves / best[0].seconds,
                    saves / best[1].seconds, best[0].seconds / best[1].seconds);
        for (int e = 0; e < 2; ++e) {
            if (failed[e] == 0) continue;
            lost = true;
            std::printf("%-8d %s: %d saves or finds FAILED\n", writers, e == 0 ? "recman" : "table",
                        failed[e]);
        }
    }
    return lost ? 1 : 0;
}
