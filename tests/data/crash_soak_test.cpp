// A randomized soak of crash recovery: rounds of two runtimes (forked children) that run
// transactions on one data folder while one of them is killed at a random moment, then a
// check of what the folder holds against what the runtimes reported as committed.
//
// Each transaction writes two of a few shared slot records (who, sequence, a stamp taken
// while the slot's lock is held, so stamps order the commits of one slot) and appends two
// records of its own, then commits and reports. The check: every reported transaction's
// records are there exactly once; no transaction is there in part; every slot holds the
// latest reported write to it, or a later one of a transaction that committed whole.
//
// 50 rounds by default (a few seconds); QEL_SOAK_ROUNDS sets more, QEL_SOAK_SEED the seed.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "data/dbase/table_api.h"
#include "table_test_support.h"
#include "tests/support/forked_runtime.h"

namespace qel {
namespace {

using test::ForkedRuntime;

constexpr int kSlots = 4;

struct TxnId {
    long who = 0, seq = 0;
    auto operator<=>(const TxnId&) const = default;
};

// A slot's content, or what a report says a transaction wrote into one.
struct SlotWrite {
    TxnId txn;
    std::string stamp;  // 20 digits: compares as text
};

std::string Stamp()
{
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    char b[32];
    std::snprintf(b, sizeof b, "%020lld",
                  static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec);
    return b;
}

int Env(const char* name, int fallback)
{
    const char* v = std::getenv(name);
    return v && *v ? std::atoi(v) : fallback;
}

std::string Trimmed(std::string s)
{
    const auto end = s.find_last_not_of(' ');
    return end == std::string::npos ? std::string() : s.substr(0, end + 1);
}

class CrashSoak : public test::TableTest {
protected:
    std::string table() const { return path("SOAK.DBF"); }
    std::string reports() const { return path("reports.txt"); }

    void make()
    {
        Data4 d = d4create(ctx, table(),
                           {{"KIND", 'C', 1, 0},
                            {"WHO", 'N', 6, 0},
                            {"SEQ", 'N', 8, 0},
                            {"STAMP", 'C', 20, 0}},
                           {{"BYSTAMP", "STAMP", "", false, false}});
        ASSERT_NE(d, 0u);
        for (int i = 1; i <= kSlots; ++i) {
            d4appendStart(d, 0);
            f4assign(d4field(d, "KIND"), "S");
            f4assign(d4field(d, "STAMP"), std::string(20, '0'));
            ASSERT_EQ(d4append(d), 0);
        }
        ASSERT_EQ(code4initUndo(ctx), 0);
        ctx = code4initP();
        code4safety(ctx, 0);
    }

    // One runtime: `count` transactions as `who`, each reported once committed.
    int writer(long who, int count, unsigned seed) const
    {
        std::mt19937 rng(seed);
        Code4 cc = code4initP();
        if (code4logCreate(cc, path("QELPRO.LOG"), "SOAK") != 0) return 1;
        // A tag store busy past its wait (a loaded machine, a writer killed holding it) is
        // refused like any other: the runtime tries again, as a program would.
        Data4 d = 0;
        for (int tries = 0; !d && tries < 100; ++tries) {
            if (tries) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            d = d4open(cc, table());
        }
        if (!d) return 100 - code4errorCode(cc, 0);
        const int out = ::open(reports().c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
        if (out < 0) return 3;
        auto set = [&](const char* kind, long seq, const std::string& stamp) {
            f4assign(d4field(d, "KIND"), kind);
            f4assignInt(d4field(d, "WHO"), static_cast<int>(who));
            f4assignInt(d4field(d, "SEQ"), static_cast<int>(seq));
            f4assign(d4field(d, "STAMP"), stamp);
        };
        for (long seq = 1, failures = 0; seq <= count;) {
            if (code4tranStart(cc) != 0) {
                if (++failures > 100) return 4;
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                continue;
            }
            const int first = static_cast<int>(rng() % kSlots) + 1;
            const int second = (first + static_cast<int>(rng() % (kSlots - 1))) % kSlots + 1;
            std::ostringstream line;
            line << who << ' ' << seq;
            bool ok = true;
            for (int slot : {first, second}) {
                // One try: a slot another runtime holds ends this attempt, so no two
                // runtimes ever wait for each other.
                if (d4lockInternal(d, slot) != 0 || d4goLow(d, slot) != 0) {
                    ok = false;
                    break;
                }
                const std::string stamp = Stamp();
                set("S", seq, stamp);
                if (d4flush(d) != 0) {  // as above; the rollback puts back what got written
                    ok = false;
                    break;
                }
                line << ' ' << slot << ' ' << stamp;
            }
            for (int k = 0; ok && k < 2; ++k) {
                d4appendStart(d, 0);
                set("A", seq, Stamp());
                ok = d4append(d) == 0;
            }
            if (!ok) {
                // A rollback that fails the same way is finished by the next start.
                d4changed(d, 0);
                code4tranRollback(cc);
                std::this_thread::sleep_for(std::chrono::microseconds(rng() % 500));
                continue;
            }
            if (code4tranCommit(cc) != 0) return 8;
            line << '\n';
            const std::string text = line.str();
            if (::write(out, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
                return 9;
            ++seq;
        }
        ::close(out);
        return code4initUndo(cc) == 0 ? 0 : 10;
    }

    // Reported transactions and what they wrote into slots (a torn last line is left out:
    // its writer died reporting, after its commit).
    std::map<TxnId, std::vector<std::pair<int, std::string>>> readReports() const
    {
        std::map<TxnId, std::vector<std::pair<int, std::string>>> out;
        std::ifstream in(reports());
        std::string text;
        while (std::getline(in, text)) {
            if (in.eof()) break;  // no newline: torn
            std::istringstream line(text);
            TxnId id;
            line >> id.who >> id.seq;
            auto& writes = out[id];
            int slot = 0;
            std::string stamp;
            while (line >> slot >> stamp) writes.emplace_back(slot, stamp);
        }
        return out;
    }
};

TEST_F(CrashSoak, KilledWritersNeverCostACommitOrLeaveHalfATransaction)
{
    make();
    const int rounds = Env("QEL_SOAK_ROUNDS", 50);
    const unsigned seed = static_cast<unsigned>(Env("QEL_SOAK_SEED", 27));
    std::mt19937 rng(seed);
    for (int round = 0; round < rounds; ++round) {
        const long victimId = round * 2 + 1, survivorId = round * 2 + 2;
        const unsigned victimSeed = rng(), survivorSeed = rng();
        ForkedRuntime victim([&](ForkedRuntime&) { return writer(victimId, 1000, victimSeed); });
        ForkedRuntime survivor(
            [&](ForkedRuntime&) { return writer(survivorId, 5, survivorSeed); });
        std::this_thread::sleep_for(std::chrono::microseconds(rng() % 20000));
        victim.kill();
        ASSERT_EQ(survivor.wait(), 0) << "round " << round << " seed " << seed;
    }

    ASSERT_EQ(code4logOpen(ctx, path("QELPRO.LOG"), "CHECK"), 0);  // recovers what is left
    Data4 d = d4open(ctx, table());
    ASSERT_NE(d, 0u);
    std::map<TxnId, int> appended;
    std::vector<SlotWrite> slots(kSlots + 1);
    std::vector<std::string> stamps;
    for (int rc = d4top(d); rc == 0; rc = d4skip(d, 1)) {
        if (d4deleted(d)) continue;
        const TxnId id{f4long(d4field(d, "WHO")), f4long(d4field(d, "SEQ"))};
        const std::string stamp = Trimmed(f4str(d4field(d, "STAMP")));
        stamps.push_back(stamp);
        if (f4str(d4field(d, "KIND")) == "A")
            ++appended[id];
        else
            slots[d4recNoLow(d)] = {id, stamp};
    }
    const auto reported = readReports();
    std::vector<SlotWrite> latest(kSlots + 1);
    for (const auto& [id, writes] : reported) {
        EXPECT_EQ(appended[id], 2) << "reported " << id.who << "/" << id.seq;
        for (const auto& [slot, stamp] : writes)
            if (stamp > latest[slot].stamp) latest[slot] = {id, stamp};
    }
    for (const auto& [id, n] : appended)
        EXPECT_TRUE(n == 0 || n == 2) << id.who << "/" << id.seq << " appended " << n;
    for (int slot = 1; slot <= kSlots; ++slot) {
        const SlotWrite& now = slots[slot];
        SCOPED_TRACE("slot " + std::to_string(slot));
        if (now.txn.who == 0) {
            EXPECT_TRUE(latest[slot].stamp.empty());
            continue;
        }
        EXPECT_GE(now.stamp, latest[slot].stamp);  // no committed write was undone
        EXPECT_EQ(appended[now.txn], 2) << "holds " << now.txn.who << "/" << now.txn.seq;
    }
    // The tag agrees with the records after every recovery.
    d4tagSelectP(d, d4tagDefault(d));
    for (const std::string& stamp : stamps) EXPECT_EQ(d4seek(d, stamp), 0) << stamp;
    EXPECT_GT(reported.size(), static_cast<size_t>(rounds * 5));
}

}  // namespace
}  // namespace qel
