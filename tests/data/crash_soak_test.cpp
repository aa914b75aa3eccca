// A randomized soak of crash recovery, for each engine: rounds of two runtimes (forked
// children) that run transactions on one data folder while one of them is killed at a
// random moment, then a check of what the folder holds against what the runtimes reported
// as committed.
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

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "data/dbase/table_api.h"
#include "data/recman/record_manager.h"
#include "platform/bytes.h"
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

// One live record at the end: a slot's content (slot 1..kSlots) or an appended record (0).
struct Row {
    int slot = 0;
    SlotWrite write;
};

// What a writer does on one engine. Every call but rollback is one try: false ends the
// transaction's attempt.
class SoakStore {
public:
    virtual ~SoakStore() = default;
    virtual bool begin() = 0;
    virtual bool lockSlot(int slot) = 0;
    virtual bool writeSlot(int slot, const TxnId& txn, const std::string& stamp) = 0;
    virtual bool append(const TxnId& txn, int k, const std::string& stamp) = 0;
    virtual bool commit() = 0;
    virtual void rollback() = 0;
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

    // One runtime: `count` transactions as `who` on `store`, each reported once committed.
    int writer(SoakStore& store, long who, int count, unsigned seed) const
    {
        std::mt19937 rng(seed);
        const int out = ::open(reports().c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
        if (out < 0) return 3;
        for (long seq = 1, failures = 0; seq <= count;) {
            if (!store.begin()) {
                if (++failures > 100) return 4;
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                continue;
            }
            const int first = static_cast<int>(rng() % kSlots) + 1;
            const int second = (first + static_cast<int>(rng() % (kSlots - 1))) % kSlots + 1;
            const TxnId txn{who, seq};
            std::ostringstream line;
            line << who << ' ' << seq;
            bool ok = true;
            for (int slot : {first, second}) {
                // One try at the lock: a slot another runtime holds ends this attempt, so
                // no two runtimes ever wait for each other. The stamp is taken under it.
                if (!(ok = store.lockSlot(slot))) break;
                const std::string stamp = Stamp();
                if (!(ok = store.writeSlot(slot, txn, stamp))) break;
                line << ' ' << slot << ' ' << stamp;
            }
            for (int k = 0; ok && k < 2; ++k) ok = store.append(txn, k, Stamp());
            if (!ok || !store.commit()) {
                // A rollback that fails (a busy store on a loaded machine) is finished by
                // the next start, as a program would go on.
                store.rollback();
                std::this_thread::sleep_for(std::chrono::microseconds(rng() % 500));
                continue;
            }
            line << '\n';
            const std::string text = line.str();
            if (::write(out, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
                return 9;
            ++seq;
        }
        ::close(out);
        return 0;
    }

    // Rounds of a victim killed at a random moment and a survivor that does five
    // transactions; `run(who, count, seed)` is one runtime's body. After each round
    // `check(round)` looks at what the folder holds (and recovers what the victim left, as
    // the next runtime would), so that a later round cannot hide a fault by writing over it.
    void rounds(const std::function<int(long, int, unsigned)>& run,
                const std::function<void(int)>& check, int rounds, unsigned seed)
    {
        std::mt19937 rng(seed);
        for (int round = 0; round < rounds; ++round) {
            const long victimId = round * 2 + 1, survivorId = round * 2 + 2;
            const unsigned victimSeed = rng(), survivorSeed = rng();
            ForkedRuntime victim([&](ForkedRuntime&) { return run(victimId, 1000, victimSeed); });
            ForkedRuntime survivor([&](ForkedRuntime&) { return run(survivorId, 5, survivorSeed); });
            std::this_thread::sleep_for(std::chrono::microseconds(rng() % 20000));
            victim.kill();
            ASSERT_EQ(survivor.wait(), 0) << "round " << round << " seed " << seed;
            check(round + 1);
            if (HasFailure()) {
                ADD_FAILURE() << "round " << round << " seed " << seed;
                return;
            }
        }
    }

    // The check of the live records the folder holds at the end against the reports.
    void check(const std::vector<Row>& rows, int rounds) const
    {
        std::map<TxnId, int> appended;
        std::vector<SlotWrite> slots(kSlots + 1);
        for (const Row& r : rows) {
            if (r.slot == 0)
                ++appended[r.write.txn];
            else if (r.slot >= 1 && r.slot <= kSlots)
                slots[r.slot] = r.write;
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
        EXPECT_GE(reported.size(), static_cast<size_t>(rounds * 5));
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

// The table engine: slots are records 1..kSlots, written through a tagged table.
class TableStore final : public SoakStore {
public:
    TableStore(Code4 cc, Data4 d) : cc_(cc), d_(d) { }
    bool begin() override { return code4tranStart(cc_) == 0; }
    bool lockSlot(int slot) override
    {
        return d4lockInternal(d_, slot) == 0 && d4goLow(d_, slot) == 0;
    }
    bool writeSlot(int, const TxnId& txn, const std::string& stamp) override
    {
        set("S", txn, stamp);
        return d4flush(d_) == 0;
    }
    bool append(const TxnId& txn, int, const std::string& stamp) override
    {
        d4appendStart(d_, 0);
        set("A", txn, stamp);
        return d4append(d_) == 0;
    }
    bool commit() override { return code4tranCommit(cc_) == 0; }
    void rollback() override
    {
        d4changed(d_, 0);
        code4tranRollback(cc_);
    }

private:
    void set(const char* kind, const TxnId& txn, const std::string& stamp)
    {
        f4assign(d4field(d_, "KIND"), kind);
        f4assignInt(d4field(d_, "WHO"), static_cast<int>(txn.who));
        f4assignInt(d4field(d_, "SEQ"), static_cast<int>(txn.seq));
        f4assign(d4field(d_, "STAMP"), stamp);
    }
    Code4 cc_;
    Data4 d_;
};

TEST_F(CrashSoak, KilledWritersNeverCostACommitOrLeaveHalfATransaction)
{
    make();
    auto checkTable = [&](int round) {
        Code4 cc = code4initP();
        ASSERT_EQ(code4logOpen(cc, path("QELPRO.LOG"), "CHECK"), 0);  // recovers what is left
        Data4 d = d4open(cc, table());
        ASSERT_NE(d, 0u);
        std::vector<Row> rows;
        for (int rc = d4top(d); rc == 0; rc = d4skip(d, 1)) {
            if (d4deleted(d)) continue;
            const TxnId id{f4long(d4field(d, "WHO")), f4long(d4field(d, "SEQ"))};
            const bool slot = f4str(d4field(d, "KIND")) == "S";
            rows.push_back({slot ? static_cast<int>(d4recNoLow(d)) : 0,
                            {id, Trimmed(f4str(d4field(d, "STAMP")))}});
        }
        check(rows, round);
        // The tag agrees with the records after every recovery.
        d4tagSelectP(d, d4tagDefault(d));
        for (const Row& r : rows) EXPECT_EQ(d4seek(d, r.write.stamp), 0) << r.write.stamp;
        ASSERT_EQ(code4initUndo(cc), 0);
    };
    rounds(
        [&](long who, int txns, unsigned seed) {
            Code4 cc = code4initP();
            if (code4logCreate(cc, path("QELPRO.LOG"), "SOAK") != 0) return 1;
            // A tag store busy past its wait (a loaded machine, a writer killed holding it)
            // is refused like any other: the runtime tries again, as a program would.
            Data4 d = 0;
            for (int tries = 0; !d && tries < 100; ++tries) {
                if (tries) std::this_thread::sleep_for(std::chrono::milliseconds(10));
                d = d4open(cc, table());
            }
            if (!d) return 100 - code4errorCode(cc, 0);
            TableStore store(cc, d);
            const int rc = writer(store, who, txns, seed);
            return rc ? rc : code4initUndo(cc) == 0 ? 0 : 10;
        },
        checkTable, Env("QEL_SOAK_ROUNDS", 50), static_cast<unsigned>(Env("QEL_SOAK_SEED", 27)));
}

// The record manager: records of kind, who, sequence, stamp and an id, keyed uniquely by
// the id; slots have ids 1..kSlots.
namespace rmsoak {

using namespace rm;
constexpr size_t kKind = 0, kWho = 1, kSeq = 5, kStamp = 9, kId = 29, kLength = 33;

std::vector<uint8_t> FileSpecBytes()
{
    std::vector<uint8_t> b(spec::kHeaderSize + spec::kSegmentSize, 0);
    storeLE<uint16_t>(b.data() + spec::kRecordLength, kLength);
    storeLE<uint16_t>(b.data() + spec::kPageSize, 4096);
    storeLE<uint16_t>(b.data() + spec::kKeyCount, 1);
    const size_t seg = spec::kHeaderSize;
    storeLE<uint16_t>(b.data() + seg + spec::kSegPosition, kId + 1);
    storeLE<uint16_t>(b.data() + seg + spec::kSegLength, 4);
    storeLE<uint16_t>(b.data() + seg + spec::kSegFlags, kFlagExtended | kFlagModifiable);
    b[seg + spec::kSegExtendedType] = static_cast<uint8_t>(KeyType::Unsigned);
    return b;
}

std::vector<uint8_t> Record(char kind, const TxnId& txn, const std::string& stamp, uint32_t id)
{
    std::vector<uint8_t> r(kLength, 0);
    r[kKind] = static_cast<uint8_t>(kind);
    storeLE<uint32_t>(r.data() + kWho, static_cast<uint32_t>(txn.who));
    storeLE<uint32_t>(r.data() + kSeq, static_cast<uint32_t>(txn.seq));
    std::copy(stamp.begin(), stamp.end(), r.begin() + kStamp);
    storeLE<uint32_t>(r.data() + kId, id);
    return r;
}

// One program of a runtime: its client id and position block.
class Session {
public:
    explicit Session(RecordManager& rm) : rm_(rm) { client_[15] = 1; }
    int16_t call(uint16_t op, std::vector<uint8_t>& data, int8_t keyNumber = 0)
    {
        uint32_t length = static_cast<uint32_t>(data.size());
        return rm_.call(op, block_, data.data(), &length, key_, sizeof key_, keyNumber, client_);
    }
    int16_t op(uint16_t op)
    {
        std::vector<uint8_t> none(kLength, 0);
        return call(op, none);
    }
    void setKey(const void* p, size_t n)
    {
        std::memset(key_, 0, sizeof key_);
        std::memcpy(key_, p, std::min(n, sizeof key_ - 1));
    }
    int16_t open(const std::string& path)
    {
        setKey(path.data(), path.size());
        std::vector<uint8_t> owner(1, 0);
        return call(kOpOpen, owner);
    }

private:
    RecordManager& rm_;
    uint8_t block_[kPositionBlockSize] = {};
    uint8_t key_[kKeyBufferSize] = {};
    uint8_t client_[kClientIdSize] = {};
};

class Store final : public SoakStore {
public:
    explicit Store(Session& s) : s_(s) { }
    bool begin() override { return s_.op(kOpBeginTransaction) == kStatusSuccess; }
    bool lockSlot(int slot) override
    {
        const uint32_t id = static_cast<uint32_t>(slot);
        s_.setKey(&id, sizeof id);
        std::vector<uint8_t> r(kLength, 0);
        return s_.call(kOpGetEqual + kBiasLockNoWait, r) == kStatusSuccess;
    }
    bool writeSlot(int slot, const TxnId& txn, const std::string& stamp) override
    {
        auto r = Record('S', txn, stamp, static_cast<uint32_t>(slot));
        return s_.call(kOpUpdate, r) == kStatusSuccess;
    }
    bool append(const TxnId& txn, int k, const std::string& stamp) override
    {
        auto r = Record('A', txn, stamp,
                        static_cast<uint32_t>(1000 + txn.who * 4096 + txn.seq * 2 + k));
        return s_.call(kOpInsert, r) == kStatusSuccess;
    }
    bool commit() override { return s_.op(kOpEndTransaction) == kStatusSuccess; }
    void rollback() override { s_.op(kOpAbortTransaction); }

private:
    Session& s_;
};

}  // namespace rmsoak

TEST_F(CrashSoak, KilledRecordManagerWritersNeverCostACommitOrLeaveHalfATransaction)
{
    using namespace rmsoak;
    const std::string file = path("soak.dat");
    {
        RecordManager rm;
        Session s(rm);
        s.setKey(file.data(), file.size());
        auto spec = FileSpecBytes();
        ASSERT_EQ(s.call(kOpCreate, spec), kStatusSuccess);
        ASSERT_EQ(s.open(file), kStatusSuccess);
        for (uint32_t slot = 1; slot <= kSlots; ++slot) {
            auto r = Record('S', {}, std::string(20, '0'), slot);
            ASSERT_EQ(s.call(kOpInsert, r), kStatusSuccess);
        }
        ASSERT_EQ(s.op(kOpClose), kStatusSuccess);
    }
    auto checkFile = [&](int round) {
        RecordManager rm;
        Session s(rm);
        ASSERT_EQ(s.open(file), kStatusSuccess);  // recovers what is left
        std::vector<Row> rows;
        std::vector<uint8_t> r(kLength, 0);
        for (int16_t rc = s.call(kOpStepFirst, r); rc == kStatusSuccess;
             r.assign(kLength, 0), rc = s.call(kOpStepNext, r)) {
            const TxnId id{loadLE<uint32_t>(r.data() + kWho), loadLE<uint32_t>(r.data() + kSeq)};
            const int slot =
                r[kKind] == 'S' ? static_cast<int>(loadLE<uint32_t>(r.data() + kId)) : 0;
            rows.push_back({slot, {id, std::string(r.begin() + kStamp, r.begin() + kStamp + 20)}});
        }
        check(rows, round);
        ASSERT_EQ(s.op(kOpClose), kStatusSuccess);
    };
    rounds(
        [&](long who, int txns, unsigned seed) {
            RecordManager rm;
            Session s(rm);
            if (s.open(file) != kStatusSuccess) return 1;
            Store store(s);
            return writer(store, who, txns, seed);
        },
        checkFile, Env("QEL_SOAK_ROUNDS", 50), static_cast<unsigned>(Env("QEL_SOAK_SEED", 27)));
}

}  // namespace
}  // namespace qel
