// The record manager's locks, transactions, owners, percentages and holder information:
// between clients of one runtime, and between runtimes (forked children, killed with -9).
// A child is forked while the parent has none of the files open, so no descriptor or
// SQLite connection is shared between the two.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "data/dbase/table_api.h"
#include "data/recman/record_manager.h"
#include "data/shared/journal.h"
#include "data/transaction/transaction.h"
#include "platform/bytes.h"
#include "tests/support/forked_runtime.h"
#include "tests/support/sqlite_hold.h"

namespace qel::rm {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr size_t kLength = 4;  // id byte, 2-byte unsigned key, pad

// One key: an unsigned 2-byte value at offset 1, unique, modifiable.
Bytes FileSpecBytes()
{
    Bytes b(spec::kHeaderSize + spec::kSegmentSize, 0);
    pokeLE<uint16_t>(b, spec::kRecordLength, kLength);
    pokeLE<uint16_t>(b, spec::kPageSize, 4096);
    pokeLE<uint16_t>(b, spec::kKeyCount, 1);
    const size_t seg = spec::kHeaderSize;
    pokeLE<uint16_t>(b, seg + spec::kSegPosition, 2);
    pokeLE<uint16_t>(b, seg + spec::kSegLength, 2);
    pokeLE<uint16_t>(b, seg + spec::kSegFlags, kFlagExtended | kFlagModifiable);
    b[seg + spec::kSegExtendedType] = static_cast<uint8_t>(KeyType::Unsigned);
    return b;
}

Bytes Record(int id)
{
    Bytes r(kLength, 0);
    r[0] = static_cast<uint8_t>(id);
    pokeLE<uint16_t>(r, 1, static_cast<uint16_t>(id * 10));
    return r;
}

// A program: its client id and one position block.
class Program {
public:
    Program(RecordManager& rm, uint8_t number) : rm_(rm)
    {
        client_[12] = 'Q';
        client_[13] = 'L';
        client_[15] = number;
    }
    int16_t call(uint16_t op, Bytes& data, int8_t keyNumber = 0)
    {
        uint32_t length = static_cast<uint32_t>(data.size());
        const int16_t rc = rm_.call(op, pb_, data.data(), &length, key_, 255, keyNumber, client_);
        if (rc == kStatusSuccess) data.resize(length);
        return rc;
    }
    int16_t op(uint16_t op, int8_t keyNumber = 0)
    {
        Bytes none(kLength, 0);
        return call(op, none, keyNumber);
    }
    int16_t open(const std::string& path, int8_t mode = 0, const std::string& owner = "")
    {
        setKey(Bytes(path.begin(), path.end()));
        Bytes name(owner.begin(), owner.end());
        name.push_back(0);
        return call(kOpOpen, name, mode);
    }
    int16_t create(const std::string& path)
    {
        setKey(Bytes(path.begin(), path.end()));
        Bytes spec = FileSpecBytes();
        return call(kOpCreate, spec, 0);
    }
    int16_t insert(int id)
    {
        Bytes r = Record(id);
        return call(kOpInsert, r);
    }
    // Gets the record keyed `id` * 10 with `op` (a get equal with any bias); its id or
    // -status.
    int getById(int id, uint16_t op = kOpGetEqual) { return byteById(id, op, 0); }
    int get(uint16_t op, int8_t keyNumber = 0)
    {
        Bytes data(kLength, 0);
        const int16_t rc = call(op, data, keyNumber);
        return rc == kStatusSuccess ? data[0] : -rc;
    }
    // The pad byte of the record keyed `id` * 10 as `op` gives it, or -status.
    int padById(int id, uint16_t op) { return byteById(id, op, 3); }
    // Changes the current record's pad byte.
    int16_t touch(uint8_t pad)
    {
        Bytes r(kLength, 0);
        if (int16_t rc = call(kOpGetPosition, r); rc != kStatusSuccess) return rc;
        r.resize(kLength);
        if (int16_t rc = call(kOpGetDirect, r); rc != kStatusSuccess) return rc;
        r[3] = pad;
        return call(kOpUpdate, r, -1);
    }
    int16_t setOwner(const std::string& name, const std::string& confirm, int8_t mode)
    {
        setKey(Bytes(confirm.begin(), confirm.end()));
        Bytes data(name.begin(), name.end());
        data.push_back(0);
        return call(kOpSetOwner, data, mode);
    }
    uint32_t position()
    {
        Bytes pos(kPositionSize, 0);
        EXPECT_EQ(call(kOpGetPosition, pos), kStatusSuccess);
        return loadLE<uint32_t>(pos.data());
    }
    // The ids of every record in key order.
    std::vector<int> ids()
    {
        std::vector<int> out;
        for (int id = get(kOpGetFirst); id > 0; id = get(kOpGetNext)) out.push_back(id);
        return out;
    }
    // The pad bytes of every record in key order.
    std::vector<int> pads()
    {
        std::vector<int> out;
        Bytes data(kLength, 0);
        for (int16_t rc = call(kOpGetFirst, data); rc == kStatusSuccess;
             data.assign(kLength, 0), rc = call(kOpGetNext, data))
            out.push_back(data[3]);
        return out;
    }
    // The holder information's name, after a refused lock.
    std::string holder()
    {
        Bytes request(kHolderRequestSize, 0);
        std::memcpy(request.data(), "ExSt", 4);
        pokeLE<uint32_t>(request, 4, 6);
        if (call(kOpLockHolder, request) != kStatusSuccess) return "?";
        return std::string(reinterpret_cast<const char*>(request.data() + kHolderNameAt));
    }

    uint8_t* block() { return pb_; }

private:
    int byteById(int id, uint16_t op, size_t at)
    {
        setKey(Record(id).begin() + 1, 2);
        Bytes data(kLength, 0);
        const int16_t rc = call(op, data);
        return rc == kStatusSuccess ? data[at] : -rc;
    }
    void setKey(const Bytes& k) { setKey(k.begin(), k.size()); }
    void setKey(Bytes::const_iterator from, size_t n)
    {
        std::memset(key_, 0, sizeof key_);
        std::copy_n(from, n, key_);
    }

    RecordManager& rm_;
    uint8_t client_[kClientIdSize] = {};
    uint8_t pb_[kPositionBlockSize] = {};
    uint8_t key_[kKeyBufferSize] = {};
};

using Runtime = test::ForkedRuntime;
using std::chrono::milliseconds;

// How long the engine waits for a record another holds, and what runs between its tries.
RecordManager::Waits LockWaits(milliseconds lock, std::function<void(milliseconds)> wait = {})
{
    RecordManager::Waits waits;
    waits.lock = lock;
    waits.wait = std::move(wait);
    return waits;
}

// A forked runtime with a record manager of its own.
Runtime RmRuntime(const std::function<int(Runtime&, RecordManager&)>& body)
{
    return Runtime([&body](Runtime& self) {
        RecordManager rm;
        return body(self, rm);
    });
}

class RmTranTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/qel-rmt-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir = tmpl;
        rm.setWaits(LockWaits(milliseconds(50)));
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string path(const std::string& name) const { return dir + "/" + name; }

    // A file with records 1..n, closed again.
    void make(const std::string& name, int n)
    {
        RecordManager maker;
        Program p(maker, 9);
        ASSERT_EQ(p.create(path(name)), kStatusSuccess);
        ASSERT_EQ(p.open(path(name)), kStatusSuccess);
        for (int i = 1; i <= n; ++i) ASSERT_EQ(p.insert(i), kStatusSuccess);
        ASSERT_EQ(p.op(kOpClose), kStatusSuccess);
    }

    RecordManager rm;
    std::string dir;
};

// ---- Locks -------------------------------------------------------------------------------

TEST_F(RmTranTest, LockBiasesAndUnlockFormsBetweenClients)
{
    make("f.dat", 3);
    struct Case {
        const char* what;
        uint16_t bias;      // A's lock on record 2
        int8_t unlockForm;  // what A then gives back with (0: single, -1: one, -2: all)
    };
    const Case cases[] = {
        {"single, wait", kBiasLockWait, 0},
        {"single, no wait", kBiasLockNoWait, 0},
        {"multiple, wait, one given back", kBiasMultipleWait, kUnlockMultipleOne},
        {"multiple, no wait, all given back", kBiasMultipleNoWait, kUnlockMultipleAll},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Program a(rm, 1), a2(rm, 1), b(rm, 2);
        ASSERT_EQ(a.open(path("f.dat")), kStatusSuccess);
        ASSERT_EQ(a2.open(path("f.dat")), kStatusSuccess);
        ASSERT_EQ(b.open(path("f.dat")), kStatusSuccess);
        ASSERT_EQ(a.getById(2, kOpGetEqual + c.bias), 2);
        const uint32_t pos = a.position();
        // Another client is refused every lock and every write; reads go on.
        EXPECT_EQ(b.getById(2, kOpGetEqual + kBiasLockNoWait), -kStatusRecordLocked);
        EXPECT_EQ(b.getById(2, kOpGetEqual + kBiasMultipleNoWait), -kStatusRecordLocked);
        EXPECT_EQ(b.getById(2, kOpGetEqual + kBiasLockWait), -kStatusRecordLocked);
        EXPECT_EQ(b.getById(2), 2);
        EXPECT_EQ(b.touch(7), kStatusRecordLocked);
        EXPECT_EQ(b.op(kOpDelete), kStatusRecordLocked);
        EXPECT_EQ(b.getById(3, kOpGetEqual + kBiasLockNoWait), 3);
        // The same client's other open is no other holder.
        EXPECT_EQ(a2.getById(2, kOpGetEqual + kBiasLockNoWait), 2);
        ASSERT_EQ(a2.op(kOpUnlock), kStatusSuccess);

        Bytes at(kPositionSize);
        storeLE<uint32_t>(at.data(), pos);
        EXPECT_EQ(a.call(kOpUnlock, at, c.unlockForm), kStatusSuccess);
        EXPECT_EQ(b.getById(2, kOpGetEqual + kBiasLockNoWait), 2);
        EXPECT_EQ(b.touch(7), kStatusSuccess);
    }
}

TEST_F(RmTranTest, SingleLockMovesAndGoesWithAWriteOrAClose)
{
    make("f.dat", 3);
    Program a(rm, 1), b(rm, 2);
    ASSERT_EQ(a.open(path("f.dat")), kStatusSuccess);
    ASSERT_EQ(b.open(path("f.dat")), kStatusSuccess);
    ASSERT_EQ(a.getById(1, kOpGetEqual + kBiasLockNoWait), 1);
    ASSERT_EQ(a.get(kOpGetNext + kBiasLockNoWait), 2);  // the lock moves to record 2
    EXPECT_EQ(b.getById(1, kOpGetEqual + kBiasLockNoWait), 1);
    EXPECT_EQ(b.op(kOpUnlock), kStatusSuccess);
    EXPECT_EQ(b.getById(2, kOpGetEqual + kBiasLockNoWait), -kStatusRecordLocked);
    ASSERT_EQ(a.touch(5), kStatusSuccess);  // the write gives the single lock back
    EXPECT_EQ(b.getById(2, kOpGetEqual + kBiasLockNoWait), 2);
    EXPECT_EQ(b.op(kOpUnlock), kStatusSuccess);

    // Multiple locks stay through writes, and go with the close.
    ASSERT_EQ(a.getById(3, kOpGetEqual + kBiasMultipleNoWait), 3);
    ASSERT_EQ(a.touch(6), kStatusSuccess);
    EXPECT_EQ(b.getById(3, kOpGetEqual + kBiasLockNoWait), -kStatusRecordLocked);
    ASSERT_EQ(a.op(kOpClose), kStatusSuccess);
    EXPECT_EQ(b.getById(3, kOpGetEqual + kBiasLockNoWait), 3);
}

TEST_F(RmTranTest, WaitingLockIsBoundedAndKeepsPumping)
{
    make("f.dat", 1);
    int pumped = 0;
    rm.setWaits(LockWaits(milliseconds(60), [&](milliseconds d) {
        ++pumped;
        std::this_thread::sleep_for(d);
    }));
    Program a(rm, 1), b(rm, 2);
    ASSERT_EQ(a.open(path("f.dat")), kStatusSuccess);
    ASSERT_EQ(b.open(path("f.dat")), kStatusSuccess);
    ASSERT_EQ(a.getById(1, kOpGetEqual + kBiasLockNoWait), 1);
    EXPECT_EQ(b.getById(1, kOpGetEqual + kBiasLockWait), -kStatusRecordLocked);
    EXPECT_GT(pumped, 1);
    // A holder that lets go while the other waits (here: from the pump) is waited for.
    pumped = 0;
    rm.setWaits(LockWaits(milliseconds(5000), [&](milliseconds) {
        if (++pumped == 3) a.op(kOpUnlock);
    }));
    EXPECT_EQ(b.getById(1, kOpGetEqual + kBiasLockWait), 1);
    EXPECT_EQ(pumped, 3);
}

// A read that waited for its lock gives the record as the holder left it, not as it stood
// when the wait began: a counter read, raised and written under a waited lock is never
// raised from a value another client has already raised.
TEST_F(RmTranTest, WaitedLockGivesTheRecordAsTheHolderLeftIt)
{
    make("f.dat", 2);
    Program a(rm, 1), b(rm, 2);
    ASSERT_EQ(a.open(path("f.dat")), kStatusSuccess);
    ASSERT_EQ(b.open(path("f.dat")), kStatusSuccess);
    ASSERT_EQ(a.getById(1, kOpGetEqual + kBiasLockNoWait), 1);
    int pumped = 0;
    rm.setWaits(LockWaits(milliseconds(5000), [&](milliseconds) {
        if (++pumped == 2) {
            EXPECT_EQ(a.touch(7), kStatusSuccess);  // the write lets go
        }
    }));
    EXPECT_EQ(b.padById(1, kOpGetEqual + kBiasLockWait), 7);
    EXPECT_EQ(pumped, 2);
    // One removed while the read waited is not given, and the lock held before stays.
    ASSERT_EQ(b.op(kOpUnlock), kStatusSuccess);
    ASSERT_EQ(b.getById(2, kOpGetEqual + kBiasLockNoWait), 2);
    ASSERT_EQ(a.getById(1, kOpGetEqual + kBiasLockNoWait), 1);
    pumped = 0;
    rm.setWaits(LockWaits(milliseconds(5000), [&](milliseconds) {
        if (++pumped == 2) {
            EXPECT_EQ(a.op(kOpDelete), kStatusSuccess);
        }
    }));
    EXPECT_EQ(b.padById(1, kOpGetEqual + kBiasLockWait), -kStatusInvalidRecordAddress);
    EXPECT_EQ(a.getById(2, kOpGetEqual + kBiasLockNoWait), -kStatusRecordLocked);
}

TEST_F(RmTranTest, BiasOnAnOperationThatReadsNoRecordIsRefused)
{
    make("f.dat", 1);
    Program a(rm, 1);
    ASSERT_EQ(a.open(path("f.dat")), kStatusSuccess);
    EXPECT_EQ(a.insert(5), kStatusSuccess);
    Bytes r = Record(6);
    EXPECT_EQ(a.call(kOpInsert + kBiasLockNoWait, r), kStatusInvalidOperation);
    EXPECT_EQ(a.get(kOpGetFirst + kBiasLockNoWait), 1);
    EXPECT_EQ(a.get(kOpStepLast + kBiasMultipleNoWait), 5);
}

TEST_F(RmTranTest, LocksAndExclusiveOpensAreSeenByAnotherRuntimeAndDieWithIt)
{
    make("f.dat", 3);
    const std::string file = path("f.dat");
    Runtime other = RmRuntime([&](Runtime& self, RecordManager& orm) {
        Program p(orm, 1);
        if (p.open(file) != kStatusSuccess) return 1;
        if (p.getById(2, kOpGetEqual + kBiasLockNoWait) != 2) return 2;
        self.ready();
        self.waitGo();
        return 0;
    });
    ASSERT_TRUE(other.waitReady());
    Program a(rm, 1);
    ASSERT_EQ(a.open(file), kStatusSuccess);
    EXPECT_EQ(a.getById(2, kOpGetEqual + kBiasLockNoWait), -kStatusRecordLocked);
    EXPECT_EQ(a.getById(2, kOpGetEqual + kBiasLockWait), -kStatusRecordLocked);
    EXPECT_EQ(a.getById(1, kOpGetEqual + kBiasLockNoWait), 1);
    EXPECT_EQ(a.touch(3), kStatusSuccess);
    EXPECT_EQ(a.getById(2), 2);
    EXPECT_EQ(a.touch(3), kStatusRecordLocked);
    const std::string me = a.holder();
    EXPECT_FALSE(me.empty());  // the other runtime's user, who is us
    Program x(rm, 2);
    EXPECT_EQ(x.open(file, kModeExclusive), kStatusFileLocked);

    other.kill();  // killed, not closed: its locks must vanish all the same
    EXPECT_EQ(a.holder(), "");
    EXPECT_EQ(a.getById(2, kOpGetEqual + kBiasLockNoWait), 2);
    ASSERT_EQ(a.op(kOpClose), kStatusSuccess);

    // Now the other way round: an exclusive open elsewhere shuts everyone else out.
    Runtime owner = RmRuntime([&](Runtime& self, RecordManager& orm) {
        Program p(orm, 1);
        if (p.open(file, kModeExclusive) != kStatusSuccess) return 1;
        self.ready();
        self.waitGo();
        return 0;
    });
    ASSERT_TRUE(owner.waitReady());
    EXPECT_EQ(a.open(file), kStatusFileLocked);
    EXPECT_EQ(a.open(file, kModeReadOnly), kStatusFileLocked);
    Program c(rm, 3);
    EXPECT_EQ(c.create(file), kStatusFileLocked);  // nor may it be replaced under them
    owner.go();
    EXPECT_EQ(owner.wait(), 0);
    EXPECT_EQ(a.open(file), kStatusSuccess);
}

TEST_F(RmTranTest, ExclusiveOpenInOneRuntime)
{
    make("f.dat", 1);
    Program a(rm, 1), b(rm, 2), a2(rm, 1);
    ASSERT_EQ(a.open(path("f.dat"), kModeExclusive), kStatusSuccess);
    EXPECT_EQ(b.open(path("f.dat")), kStatusFileLocked);
    EXPECT_EQ(a2.open(path("f.dat")), kStatusFileLocked);
    EXPECT_EQ(b.create(path("f.dat")), kStatusFileLocked);
    ASSERT_EQ(a.op(kOpClose), kStatusSuccess);
    ASSERT_EQ(b.open(path("f.dat")), kStatusSuccess);
    EXPECT_EQ(a.open(path("f.dat"), kModeExclusive), kStatusFileLocked);
}

// ---- The file's own lock -------------------------------------------------------------------

using test::SqliteHold;

// Every call waits for the file while another connection holds it, with the runtime's wait
// running between its tries, and goes on once the holder lets go; a file that stays held is
// answered as locked, and the call leaves it as it was.
TEST_F(RmTranTest, CallsWaitForTheFilesOwnLockAndReportOneThatStaysAsLocked)
{
    Bytes stat(kStatBufferSize, 0);
    const auto status = [](int16_t rc) { return rc == kStatusSuccess ? 0 : -rc; };
    // Each call gives a record's id or minus its status; a held file then gives minus 85.
    struct Case {
        const char* what;
        bool readersToo;
        std::function<void(Program&)> before;  // not held yet
        std::function<int(Program&, Program&)> call;
        int result;                  // once the holder lets go
        std::vector<int> ids, pads;  // the file then
    };
    const std::vector<int> same{1, 2, 3}, unchanged{0, 0, 0};
    const Case cases[] = {
        {"open", true, {},
         [&](Program&, Program& b) { return status(b.open(path("busy.dat"))); }, 0, same,
         unchanged},
        {"stat", true, {},
         [&](Program& a, Program&) { return status(a.call(kOpStat, stat)); }, 0, same, unchanged},
        {"get equal", true, {}, [](Program& a, Program&) { return a.getById(2); }, 2, same,
         unchanged},
        {"get next", true, [](Program& a) { a.getById(1); },
         [](Program& a, Program&) { return a.get(kOpGetNext); }, 2, same, unchanged},
        {"step first with a lock", true, {},
         [](Program& a, Program&) { return a.get(kOpStepFirst + kBiasLockNoWait); }, 1, same,
         unchanged},
        {"insert", false, {}, [&](Program& a, Program&) { return status(a.insert(4)); }, 0,
         {1, 2, 3, 4}, {0, 0, 0, 0}},
        {"update", false, [](Program& a) { a.getById(2); },
         [&](Program& a, Program&) { return status(a.touch(9)); }, 0, same, {0, 9, 0}},
        {"delete", false, [](Program& a) { a.getById(3); },
         [&](Program& a, Program&) { return status(a.op(kOpDelete)); }, 0, {1, 2}, {0, 0}},
        {"insert in a transaction, then its end", false,
         [](Program& a) { a.op(kOpBeginTransaction); },
         [&](Program& a, Program&) {
             const int16_t rc = a.insert(4);
             return status(rc != kStatusSuccess ? rc : a.op(kOpEndTransaction));
         },
         0, {1, 2, 3, 4}, {0, 0, 0, 0}},
        {"abort of a transaction", false,
         [](Program& a) {
             a.op(kOpBeginTransaction);
             a.getById(1);
             a.touch(5);
             a.insert(4);
         },
         [&](Program& a, Program&) { return status(a.op(kOpAbortTransaction)); }, 0, same,
         unchanged},
    };
    for (const bool letsGo : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (letsGo ? ", the holder lets go" : ", held on"));
            std::filesystem::remove(path("busy.dat"));
            make("busy.dat", 3);
            Program a(rm, 1), b(rm, 2), check(rm, 3);
            ASSERT_EQ(a.open(path("busy.dat")), kStatusSuccess);
            if (c.before) c.before(a);
            SqliteHold hold(path("busy.dat"), c.readersToo);
            ASSERT_TRUE(hold.held());
            int waits = 0;
            RecordManager::Waits w;
            w.busy = letsGo ? milliseconds(5000) : milliseconds(100);
            w.wait = [&](milliseconds d) {
                if (++waits == 2 && letsGo) hold.release();
                std::this_thread::sleep_for(d);
            };
            rm.setWaits(w);
            const int result = c.call(a, b);
            rm.setWaits(LockWaits(milliseconds(50)));
            EXPECT_GE(waits, 1) << "the runtime's wait runs while the engine waits";
            hold.release();
            EXPECT_EQ(result, letsGo ? c.result : -kStatusFileLocked);
            // An abort that could not undo keeps its journal for the next recovery.
            if (!letsGo && c.before && &c == &cases[std::size(cases) - 1]) continue;
            ASSERT_EQ(check.open(path("busy.dat")), kStatusSuccess);
            EXPECT_EQ(check.ids(), letsGo ? c.ids : same);
            EXPECT_EQ(check.pads(), letsGo ? c.pads : unchanged);
        }
    }
}

// A rollback over both engines undoes the record manager's part through its registered undo,
// which waits for a file another runtime's write holds as the record manager's own rollback
// does: with the runtime's wait between the tries, for as long as its busy wait. One that
// stays held keeps its journal, and the next begin finishes the rollback.
TEST_F(RmTranTest, RollbackOverBothEnginesWaitsForABusyFileAsTheRecordManagersOwn)
{
    const RecordManager::Waits saved = TheRecordManager().waits();
    for (const bool letsGo : {true, false}) {
        SCOPED_TRACE(letsGo ? "the holder lets go after 0.8 s" : "held on");
        std::filesystem::remove(path("both.dat"));
        make("both.dat", 3);
        const Code4 ctx = code4initP();
        ASSERT_EQ(code4journalOpen(ctx, dir), 0);
        Program a(TheRecordManager(), 1);
        ASSERT_EQ(a.open(path("both.dat")), kStatusSuccess);
        ClientId client{};
        client[12] = 'Q';
        client[13] = 'L';
        client[15] = 1;
        ASSERT_EQ(BeginBothEngines(ctx, client), 0);
        ASSERT_EQ(a.insert(4), kStatusSuccess);

        SqliteHold hold(path("both.dat"), false);
        ASSERT_TRUE(hold.held());
        const auto start = std::chrono::steady_clock::now();
        int waits = 0;
        RecordManager::Waits w = saved;
        w.busy = milliseconds(letsGo ? 5000 : 300);
        w.wait = [&](milliseconds d) {
            ++waits;
            if (letsGo && std::chrono::steady_clock::now() - start > milliseconds(800))
                hold.release();
            std::this_thread::sleep_for(d);
        };
        TheRecordManager().setWaits(w);
        const int rolledBack = RollBackBothEngines(ctx, client);
        TheRecordManager().setWaits(saved);
        hold.release();
        EXPECT_GT(waits, 0) << "the runtime's wait runs while the undo waits";
        if (letsGo) {
            EXPECT_EQ(rolledBack, 0);
        } else {
            EXPECT_NE(rolledBack, 0);
            ASSERT_EQ(BeginBothEngines(ctx, client), 0);
            ASSERT_EQ(RollBackBothEngines(ctx, client), 0);
        }
        EXPECT_EQ(a.ids(), (std::vector<int>{1, 2, 3}));
        ASSERT_EQ(a.op(kOpClose), kStatusSuccess);
        code4initUndo(ctx);
    }
}

// ---- What another runtime wrote ------------------------------------------------------------

// A walk reads records ahead; halfway through it, another runtime changes a record ahead of
// it, deletes one and adds one in its path. The rest of the walk must show all three, in
// each order and direction, and so must a get of the changed record by its key.
TEST_F(RmTranTest, WalkSeesWhatAnotherRuntimeWroteAheadOfIt)
{
    struct Case {
        const char* what;
        uint16_t first, next;
        int changed, gone;  // the record whose pad changes, the record deleted
        int addedKey;       // the key of the record added (id 30)
        std::vector<int> rest;
    };
    const Case cases[] = {
        {"key order forwards", kOpGetFirst, kOpGetNext, 9, 10, 205,
         {7, 8, 9, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 30}},
        {"key order backwards", kOpGetLast, kOpGetPrevious, 12, 11, 5,
         {14, 13, 12, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 30}},
        {"physical order forwards", kOpStepFirst, kOpStepNext, 9, 10, 5,
         {7, 8, 9, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 30}},
        {"physical order backwards", kOpStepLast, kOpStepPrevious, 12, 11, 205,
         {14, 13, 12, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = "w" + std::to_string(c.first) + ".dat";
        make(name, 20);
        const std::string file = path(name);
        Runtime other = RmRuntime([&](Runtime& self, RecordManager& orm) {
            Program p(orm, 1);
            if (p.open(file) != kStatusSuccess) return 1;
            self.ready();
            self.waitGo();
            if (p.getById(c.changed) != c.changed || p.touch(7) != kStatusSuccess) return 2;
            if (p.getById(c.gone) != c.gone || p.op(kOpDelete) != kStatusSuccess) return 3;
            Bytes added = Record(30);
            pokeLE<uint16_t>(added, 1, static_cast<uint16_t>(c.addedKey));
            if (p.call(kOpInsert, added) != kStatusSuccess) return 4;
            self.ready();
            return 0;
        });
        ASSERT_TRUE(other.waitReady());
        Program a(rm, 1);
        ASSERT_EQ(a.open(file), kStatusSuccess);
        // Six records in, the walk has the next eight read ahead.
        ASSERT_GT(a.get(c.first), 0);
        for (int i = 0; i < 5; ++i) ASSERT_GT(a.get(c.next), 0);
        other.go();
        ASSERT_TRUE(other.waitReady());
        ASSERT_EQ(other.wait(), 0);
        std::vector<int> rest;
        int pad = -1;
        Bytes data(kLength, 0);
        while (a.call(c.next, data) == kStatusSuccess) {
            rest.push_back(data[0]);
            if (data[0] == c.changed) pad = data[3];
            data.assign(kLength, 0);
        }
        EXPECT_EQ(rest, c.rest);
        EXPECT_EQ(pad, 7);
        EXPECT_EQ(a.getById(c.gone), -kStatusKeyNotFound);
        ASSERT_EQ(a.op(kOpClose), kStatusSuccess);
    }
}

// ---- Transactions ---------------------------------------------------------------------------

TEST_F(RmTranTest, AbortUndoesInsertsUpdatesAndDeletesInTwoFilesAndEndKeepsThem)
{
    make("f.dat", 3);
    make("g.dat", 3);
    for (const uint16_t end : {kOpAbortTransaction, kOpEndTransaction}) {
        SCOPED_TRACE(end == kOpEndTransaction ? "end" : "abort");
        Program f(rm, 1), g(rm, 1), other(rm, 2);
        ASSERT_EQ(f.open(path("f.dat")), kStatusSuccess);
        ASSERT_EQ(g.open(path("g.dat")), kStatusSuccess);
        ASSERT_EQ(other.open(path("f.dat")), kStatusSuccess);
        const std::vector<int> fIds = f.ids(), gIds = g.ids();
        const std::vector<int> fPads = f.pads();

        ASSERT_EQ(f.op(kOpBeginTransaction), kStatusSuccess);
        EXPECT_EQ(f.op(kOpBeginTransaction), kStatusTransactionActive);
        ASSERT_EQ(f.insert(9), kStatusSuccess);
        ASSERT_EQ(f.touch(1), kStatusSuccess);  // the new record changed too
        ASSERT_EQ(f.getById(1), 1);
        ASSERT_EQ(f.touch(2), kStatusSuccess);
        ASSERT_EQ(f.touch(3), kStatusSuccess);  // twice
        ASSERT_EQ(f.getById(2), 2);
        ASSERT_EQ(f.op(kOpDelete), kStatusSuccess);
        ASSERT_EQ(g.getById(3), 3);
        ASSERT_EQ(g.op(kOpDelete), kStatusSuccess);
        ASSERT_EQ(g.insert(8), kStatusSuccess);

        // Another client sees the changes but may not build on them.
        EXPECT_EQ(other.getById(1), 1);
        EXPECT_EQ(other.touch(4), kStatusRecordLocked);
        EXPECT_EQ(other.getById(9, kOpGetEqual + kBiasLockNoWait), -kStatusRecordLocked);
        EXPECT_EQ(other.getById(3, kOpGetEqual + kBiasLockNoWait), 3);
        ASSERT_EQ(other.op(kOpUnlock), kStatusSuccess);

        ASSERT_EQ(f.op(end), kStatusSuccess);
        EXPECT_EQ(f.op(end), kStatusNoTransaction);
        if (end == kOpAbortTransaction) {
            EXPECT_EQ(f.ids(), fIds);
            EXPECT_EQ(f.pads(), fPads);
            EXPECT_EQ(g.ids(), gIds);
        } else {
            EXPECT_EQ(f.ids(), (std::vector<int>{1, 3, 9}));
            EXPECT_EQ(g.ids(), (std::vector<int>{1, 2, 8}));
        }
        Bytes stat(kStatBufferSize, 0);
        ASSERT_EQ(f.call(kOpStat, stat), kStatusSuccess);
        EXPECT_EQ(peekLE<uint32_t>(stat, spec::kRecordCount), f.ids().size());
        // The locks went with the transaction.
        EXPECT_EQ(other.getById(1), 1);
        EXPECT_EQ(other.touch(4), kStatusSuccess);
        for (Program* p : {&f, &g, &other}) ASSERT_EQ(p->op(kOpClose), kStatusSuccess);
    }
    // No journal is left behind.
    for (const auto& e : std::filesystem::directory_iterator(dir))
        EXPECT_FALSE(Journal::isJournalName(e.path().filename().string())) << e.path();
}

TEST_F(RmTranTest, TransactionsArePerClient)
{
    make("f.dat", 2);
    Program a(rm, 1), b(rm, 2);
    ASSERT_EQ(a.open(path("f.dat")), kStatusSuccess);
    ASSERT_EQ(b.open(path("f.dat")), kStatusSuccess);
    EXPECT_EQ(b.op(kOpEndTransaction), kStatusNoTransaction);
    EXPECT_EQ(b.op(kOpAbortTransaction), kStatusNoTransaction);
    ASSERT_EQ(a.op(kOpBeginTransaction), kStatusSuccess);
    ASSERT_EQ(b.op(kOpBeginTransaction), kStatusSuccess);
    ASSERT_EQ(a.insert(5), kStatusSuccess);
    ASSERT_EQ(b.insert(6), kStatusSuccess);
    ASSERT_EQ(a.op(kOpAbortTransaction), kStatusSuccess);
    ASSERT_EQ(b.op(kOpEndTransaction), kStatusSuccess);
    EXPECT_EQ(a.ids(), (std::vector<int>{1, 2, 6}));
}

TEST_F(RmTranTest, RuntimeKilledInATransactionIsUndoneAtTheNextOpen)
{
    make("f.dat", 3);
    const std::string file = path("f.dat");
    std::vector<int> before;
    {
        Program p(rm, 1);
        ASSERT_EQ(p.open(file), kStatusSuccess);
        before = p.pads();
        ASSERT_EQ(p.op(kOpClose), kStatusSuccess);
    }
    Runtime victim = RmRuntime([&](Runtime& self, RecordManager& orm) {
        Program p(orm, 1);
        if (p.open(file) != kStatusSuccess) return 1;
        if (p.op(kOpBeginTransaction) != kStatusSuccess) return 2;
        if (p.insert(7) != kStatusSuccess || p.touch(9) != kStatusSuccess) return 3;
        if (p.getById(1) != 1 || p.touch(8) != kStatusSuccess) return 4;
        if (p.getById(3) != 3 || p.op(kOpDelete) != kStatusSuccess) return 5;
        self.ready();
        self.waitGo();
        return 0;
    });
    ASSERT_TRUE(victim.waitReady());
    victim.kill();

    Program p(rm, 1);
    ASSERT_EQ(p.open(file), kStatusSuccess);
    EXPECT_EQ(p.ids(), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(p.pads(), before);
    Bytes stat(kStatBufferSize, 0);
    ASSERT_EQ(p.call(kOpStat, stat), kStatusSuccess);
    EXPECT_EQ(peekLE<uint32_t>(stat, spec::kRecordCount), 3u);
    for (const auto& e : std::filesystem::directory_iterator(dir))
        EXPECT_FALSE(Journal::isJournalName(e.path().filename().string())) << e.path();
}

// A runtime killed inside a transaction, and a change to the same record after the kill:
// by a runtime that was running all along (it recovers the dead one's journal as soon as it
// takes the lock, and never sees the uncommitted change), or straight in the file, past
// the engine (recovery later must keep it).
TEST_F(RmTranTest, RecoveryKeepsWhatWasWrittenAfterTheKill)
{
    for (const bool survivorRuns : {true, false}) {
        SCOPED_TRACE(survivorRuns ? "running survivor" : "written past the engine");
        std::filesystem::remove(path("f.dat"));
        make("f.dat", 3);
        const std::string file = path("f.dat");
        Runtime victim = RmRuntime([&](Runtime& self, RecordManager& orm) {
            Program p(orm, 1);
            if (p.open(file) != kStatusSuccess || p.op(kOpBeginTransaction) != kStatusSuccess)
                return 1;
            if (p.getById(2) != 2 || p.touch(7) != kStatusSuccess) return 2;
            if (p.getById(3) != 3 || p.touch(8) != kStatusSuccess) return 3;
            if (p.getById(1) != 1 || p.op(kOpDelete) != kStatusSuccess) return 4;
            self.ready();
            self.waitGo();
            return 0;
        });
        Runtime survivor = RmRuntime([&](Runtime& self, RecordManager& orm) {
            Program p(orm, 2);
            if (p.open(file) != kStatusSuccess) return 1;
            self.ready();
            self.waitGo();
            if (!survivorRuns) return 0;
            if (p.op(kOpBeginTransaction) != kStatusSuccess) return 2;
            if (p.getById(3, kOpGetEqual + kBiasLockNoWait) != 3) return 3;
            Bytes r(kLength, 0);
            if (p.call(kOpGetPosition, r) != kStatusSuccess) return 4;
            r.resize(kLength);
            if (p.call(kOpGetDirect, r) != kStatusSuccess || r[3] != 0) return 5;  // not 8
            if (p.touch(5) != kStatusSuccess) return 6;
            return p.op(kOpEndTransaction) == kStatusSuccess ? 0 : 7;
        });
        ASSERT_TRUE(victim.waitReady());
        ASSERT_TRUE(survivor.waitReady());
        victim.kill();
        if (!survivorRuns) {
            std::unique_ptr<RmFile> raw;
            ASSERT_EQ(RmFile::open(file, false, raw), kStatusSuccess);
            Bytes r = Record(3);
            r[3] = 5;
            ASSERT_EQ(raw->update(3, r), kStatusSuccess);
        }
        survivor.go();
        EXPECT_EQ(survivor.wait(), 0);

        Program p(rm, 1);
        ASSERT_EQ(p.open(file), kStatusSuccess);
        EXPECT_EQ(p.ids(), (std::vector<int>{1, 2, 3}));
        EXPECT_EQ(p.pads(), (std::vector<int>{0, 0, 5}));
        ASSERT_EQ(p.op(kOpClose), kStatusSuccess);
    }
}

// Runtime, in a recovering child, that the undo hook tells it is between its read and write.
Runtime* g_recovering = nullptr;

TEST_F(RmTranTest, RecoveryNeverWritesOverAWriteMadeWhileItUndoes)
{
    make("f.dat", 3);
    const std::string file = path("f.dat");
    Runtime victim = RmRuntime([&](Runtime& self, RecordManager& orm) {
        Program p(orm, 1);
        if (p.open(file) != kStatusSuccess || p.op(kOpBeginTransaction) != kStatusSuccess)
            return 1;
        if (p.getById(3) != 3 || p.touch(8) != kStatusSuccess) return 2;
        self.ready();
        self.waitGo();
        return 0;
    });
    ASSERT_TRUE(victim.waitReady());
    victim.kill();
    // The recovering runtime stops after it has read the record to undo, as a busy host may.
    Runtime recovering = RmRuntime([&](Runtime& self, RecordManager& orm) {
        g_recovering = &self;
        SetJournalFaultHookForTest([](const char* point) {
            if (std::strcmp(point, "rm:undo:read") != 0 || !g_recovering) return;
            g_recovering->ready();
            g_recovering = nullptr;
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
        });
        Program p(orm, 2);
        if (p.open(file) != kStatusSuccess) return 1;
        return p.getById(1, kOpGetEqual + kBiasLockNoWait) == 1 ? 0 : 2;
    });
    ASSERT_TRUE(recovering.waitReady());
    // Another runtime writes the record (and commits) meanwhile: it waits for the undo's
    // write or comes before it, and either way what it wrote stays.
    std::unique_ptr<RmFile> raw;
    ASSERT_EQ(RmFile::open(file, false, raw), kStatusSuccess);
    Bytes r = Record(3);
    r[3] = 5;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (raw->update(3, r) != kStatusSuccess) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    raw.reset();
    EXPECT_EQ(recovering.wait(), 0);

    Program p(rm, 1);
    ASSERT_EQ(p.open(file), kStatusSuccess);
    EXPECT_EQ(p.pads(), (std::vector<int>{0, 0, 5}));
    ASSERT_EQ(p.op(kOpClose), kStatusSuccess);
}

// ---- Owners ---------------------------------------------------------------------------------

TEST_F(RmTranTest, OwnerModesDecideWhatAnOpenWithoutTheNameMayDo)
{
    struct Case {
        int8_t mode;
        int16_t openWithout;   // open without the name
        int16_t writeWithout;  // an insert through that open
    };
    const Case cases[] = {
        {kOwnerNoAccess, kStatusInvalidOwner, 0},
        {kOwnerReadOnly, kStatusSuccess, kStatusAccessDenied},
        {kOwnerNoAccessEnciphered, kStatusInvalidOwner, 0},
        {kOwnerReadOnlyEnciphered, kStatusSuccess, kStatusAccessDenied},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int{c.mode});
        make("o.dat", 1);
        Program p(rm, 1);
        ASSERT_EQ(p.open(path("o.dat")), kStatusSuccess);
        // The name goes in both buffers, and they must agree.
        EXPECT_EQ(p.setOwner("Secr3t", "Other", c.mode), kStatusInvalidOwner);
        EXPECT_EQ(p.setOwner("Secr3t", "Secr3t", c.mode), kStatusSuccess);
        EXPECT_EQ(p.setOwner("Secr3t", "Secr3t", c.mode), kStatusOwnerAlreadySet);
        ASSERT_EQ(p.op(kOpClose), kStatusSuccess);

        // The name is nowhere in the file in the clear.
        std::ifstream in(path("o.dat"), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        EXPECT_EQ(bytes.find("Secr3t"), std::string::npos);

        Program q(rm, 2);
        EXPECT_EQ(q.open(path("o.dat"), 0, "secr3t"), kStatusInvalidOwner);
        EXPECT_EQ(q.open(path("o.dat"), 0, "Secr3tXYZ"), kStatusInvalidOwner);
        EXPECT_EQ(q.open(path("o.dat")), c.openWithout);
        if (c.openWithout == kStatusSuccess) {
            EXPECT_EQ(q.getById(1), 1);
            EXPECT_EQ(q.insert(2), c.writeWithout);
            EXPECT_EQ(q.op(kOpClearOwner), kStatusAccessDenied);
            ASSERT_EQ(q.op(kOpClose), kStatusSuccess);
        }
        ASSERT_EQ(q.open(path("o.dat"), 0, "Secr3t"), kStatusSuccess);
        EXPECT_EQ(q.insert(2), kStatusSuccess);
        ASSERT_EQ(q.op(kOpClearOwner), kStatusSuccess);
        ASSERT_EQ(q.op(kOpClose), kStatusSuccess);
        ASSERT_EQ(q.open(path("o.dat")), kStatusSuccess);
        ASSERT_EQ(q.op(kOpClose), kStatusSuccess);
        std::filesystem::remove(path("o.dat"));
    }
}

// ---- Percentages, holder information, loading -----------------------------------------------

TEST_F(RmTranTest, PercentagesFindRecordsAndGiveTheirPlaceBack)
{
    make("f.dat", 0);
    Program p(rm, 1);
    ASSERT_EQ(p.open(path("f.dat")), kStatusSuccess);
    Bytes pct(kLength, 0);
    EXPECT_EQ(p.call(kOpGetByPercentage, pct), kStatusEndOfFile);
    // Inserted in reverse, so key order and physical order run opposite ways.
    for (int id = 21; id >= 1; --id) ASSERT_EQ(p.insert(id), kStatusSuccess);
    struct Case {
        int8_t key;
        uint32_t percent;
        int id;
    };
    const Case cases[] = {
        {0, 0, 1},   {0, 10000, 21}, {0, 5000, 11},  {0, 2500, 6},
        {-1, 0, 21}, {-1, 10000, 1}, {-1, 5000, 11}, {-1, 9500, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.key) + " at " + std::to_string(c.percent));
        Bytes data(kLength, 0);
        storeLE<uint32_t>(data.data(), c.percent);
        ASSERT_EQ(p.call(kOpGetByPercentage, data, c.key), kStatusSuccess);
        EXPECT_EQ(data[0], c.id);
        Bytes back(kLength, 0);
        ASSERT_EQ(p.call(kOpFindPercentage, back, c.key), kStatusSuccess);
        EXPECT_EQ(loadLE<uint32_t>(back.data()), c.percent);
    }
    // The currency is the record found: next goes on in the key's order.
    Bytes mid(kLength, 0);
    storeLE<uint32_t>(mid.data(), 5000);
    ASSERT_EQ(p.call(kOpGetByPercentage, mid, 0), kStatusSuccess);
    EXPECT_EQ(p.get(kOpGetNext), 12);
    Bytes over(kLength, 0);
    storeLE<uint32_t>(over.data(), 10001);
    EXPECT_EQ(p.call(kOpGetByPercentage, over, 0), kStatusInvalidOperation);
    EXPECT_EQ(p.call(kOpGetByPercentage, mid, 1), kStatusInvalidKeyNumber);
}

TEST_F(RmTranTest, HolderInformationNamesAnotherClientOfThisRuntime)
{
    make("f.dat", 1);
    Program a(rm, 1), b(rm, 2);
    ASSERT_EQ(a.open(path("f.dat")), kStatusSuccess);
    ASSERT_EQ(b.open(path("f.dat")), kStatusSuccess);
    EXPECT_EQ(b.holder(), "");  // nothing refused yet
    ASSERT_EQ(a.getById(1, kOpGetEqual + kBiasLockNoWait), 1);
    ASSERT_EQ(b.getById(1, kOpGetEqual + kBiasLockNoWait), -kStatusRecordLocked);
    EXPECT_FALSE(b.holder().empty());
    Bytes request(kHolderRequestSize - 1, 0);
    EXPECT_EQ(b.call(kOpLockHolder, request), kStatusDataBufferLength);
    Bytes unsigned_(kHolderRequestSize, 0);
    EXPECT_EQ(b.call(kOpLockHolder, unsigned_), kStatusInvalidOperation);
}

// One transaction over a table and a record-manager file, each in a folder of its own and
// the journal in a third: a runtime killed inside the commit leaves both files wholly as
// they were or wholly committed, and opening either folder finds the journal.
TEST_F(RmTranTest, KillDuringACommitOverBothEnginesLeavesNothingHalfApplied)
{
    struct Case {
        const char* point;  // where the commit dies
        bool committed;
    };
    const Case cases[] = {{"commit:synced", false}, {"commit:cleared", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.point);
        const std::string folders[] = {path("j"), path("t"), path("b")};
        for (const std::string& f : folders) {
            std::filesystem::remove_all(f);
            std::filesystem::create_directory(f);
        }
        make("b/f.dat", 3);
        const std::string file = path("b/f.dat");
        const std::string table = path("t/T.DBF");
        {
            const Code4 maker = code4initP();
            const Data4 d = d4create(maker, table, {{"NAME", 'C', 8, 0}}, {});
            ASSERT_NE(d, 0u);
            d4appendStart(d, 0);
            f4assign(d4field(d, "NAME"), "R1");
            ASSERT_EQ(d4append(d), 0);
            code4initUndo(maker);
        }
        static const char* point = nullptr;
        point = c.point;
        Runtime victim([&](Runtime&) {
            const Code4 ctx = code4initP();
            if (code4journalOpen(ctx, folders[0]) != 0) return 1;
            const Data4 d = d4open(ctx, table);
            Program p(TheRecordManager(), 1);
            if (d == 0 || p.open(file) != kStatusSuccess) return 2;
            ClientId client{};
            client[12] = 'Q';
            client[13] = 'L';
            client[15] = 1;
            if (BeginBothEngines(ctx, client) != 0) return 3;
            if (d4goLow(d, 1) != 0) return 4;
            f4assign(d4field(d, "NAME"), "CHANGED");
            if (d4flush(d) != 0) return 4;
            d4appendStart(d, 0);
            f4assign(d4field(d, "NAME"), "R2");
            if (d4append(d) != 0) return 5;
            if (p.insert(7) != kStatusSuccess || p.getById(1) != 1 || p.touch(8) != kStatusSuccess)
                return 6;
            SetJournalFaultHookForTest([](const char* at) {
                if (std::strcmp(at, point) == 0) ::raise(SIGKILL);
            });
            CommitBothEngines(ctx, client);
            return 7;
        });
        ASSERT_EQ(victim.wait(), -SIGKILL);

        // The record manager's folder first: its part is undone there, and the table's is
        // left to the table engine, which finds it by the table's folder.
        Program p(rm, 1);
        ASSERT_EQ(p.open(file), kStatusSuccess);
        EXPECT_EQ(p.ids(),
                  c.committed ? (std::vector<int>{1, 2, 3, 7}) : (std::vector<int>{1, 2, 3}));
        EXPECT_EQ(p.pads()[0], c.committed ? 8 : 0);
        ASSERT_EQ(p.op(kOpClose), kStatusSuccess);
        const Code4 ctx = code4initP();
        const Data4 d = d4open(ctx, table);
        ASSERT_NE(d, 0u);
        ASSERT_EQ(d4goLow(d, 1), 0);
        EXPECT_EQ(f4str(d4field(d, "NAME")).substr(0, 7), c.committed ? "CHANGED" : "R1     ");
        // The append undone is gone.
        EXPECT_EQ(d4recCountDo(d), c.committed ? 2 : 1);
        code4initUndo(ctx);
        // Once both are undone, the next open clears what is left: no journal anywhere.
        ASSERT_EQ(p.open(file), kStatusSuccess);
        ASSERT_EQ(p.op(kOpClose), kStatusSuccess);
        for (const std::string& f : folders)
            for (const auto& e : std::filesystem::directory_iterator(f))
                EXPECT_FALSE(Journal::isJournalName(e.path().filename().string())) << e.path();
    }
}

TEST(RecordManagerLoad, ANotLoadedEngineAnswersNotLoaded)
{
    uint8_t pb[kPositionBlockSize] = {};
    uint8_t client[kClientIdSize] = {};
    uint8_t version[kVersionSize] = {};
    uint32_t length = sizeof version;
    ASSERT_TRUE(RecordManagerLoaded());
    EXPECT_EQ(RecordManagerCall(kOpVersion, pb, version, &length, nullptr, 0, 0, client),
              kStatusSuccess);
    SetRecordManagerLoadableForTest(false);
    EXPECT_FALSE(RecordManagerLoaded());
    EXPECT_EQ(RecordManagerCall(kOpVersion, pb, version, &length, nullptr, 0, 0, client),
              kStatusNotLoaded);
    SetRecordManagerLoadableForTest(true);
}

}  // namespace
}  // namespace qel::rm
