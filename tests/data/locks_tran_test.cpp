// Locks between runtimes, transactions, and recovery after a runtime dies, with real
// processes: each "runtime" below is a forked child with its own engine context. A child
// is forked while the parent has none of the tables open, so no descriptor or SQLite
// connection is shared between the two.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <thread>

#include "data/dbase/table_api.h"
#include "data/shared/journal.h"
#include "table_test_support.h"
#include "tests/support/forked_runtime.h"
#include "tests/support/sqlite_hold.h"

namespace qel {
namespace {

using test::TableTest;

using Runtime = test::ForkedRuntime;

class Runtimes : public TableTest {
protected:
    // NAME C(8), NO N(6); with `tagged` a tag on NAME for undeleted records.
    void make(const std::string& name, int rows, bool tagged)
    {
        std::vector<Tag4Info> tags;
        if (tagged) tags.push_back({"BYNAME", "NAME", ".NOT. DELETED()", false, false});
        Data4 d = d4create(ctx, path(name), {{"NAME", 'C', 8, 0}, {"NO", 'N', 6, 0}}, tags);
        ASSERT_NE(d, 0u);
        for (int i = 1; i <= rows; ++i) {
            d4appendStart(d, 0);
            f4assign(d4field(d, "NAME"), "R" + std::to_string(i));
            f4assignInt(d4field(d, "NO"), i);
            ASSERT_EQ(d4append(d), 0);
        }
        ASSERT_EQ(d4close(d), 0);
    }
    static std::string nameOf(Data4 d)
    {
        std::string s = f4str(d4field(d, "NAME"));
        return s.substr(0, s.find_last_not_of(' ') + 1);
    }
    static int setName(Data4 d, long recno, const std::string& name)
    {
        if (int rc = d4goLow(d, recno); rc != 0) return rc;
        f4assign(d4field(d, "NAME"), name);
        return d4flush(d);
    }
    std::string log() const { return path("QELPRO.LOG"); }
    // Journals left in the data folder.
    int journals() const
    {
        int n = 0;
        for (const auto& e : std::filesystem::directory_iterator(dir))
            n += Journal::isJournalName(e.path().filename().string()) ? 1 : 0;
        return n;
    }
};

TEST_F(Runtimes, LocksAreSeenByOtherRuntimesAndGoWithThem)
{
    make("T.DBF", 3, false);
    const std::string table = path("T.DBF");
    // What the other runtime holds, and what this one then asks for.
    struct Case {
        const char* what;
        bool fileLock;
        long held;
        long asked;
        int expect;
        long item;
    };
    const Case cases[] = {
        {"same record", false, 2, 2, table::kLocked, 2},
        {"other record", false, 2, 3, 0, 0},
        {"file lock held", true, 0, 1, table::kLocked, -1},
        {"file asked over a record lock", false, 2, 0, table::kLocked, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Runtime other([&](Runtime& self) {
            Code4 cc = code4initP();
            Data4 d = d4open(cc, table);
            if (!d) return 1;
            if ((c.fileLock ? d4lockAllInternal(d) : d4lockInternal(d, c.held)) != 0) return 2;
            self.ready();
            self.waitGo();
            return 0;
        });
        ASSERT_TRUE(other.waitReady());
        Data4 d = d4open(ctx, table);
        ASSERT_NE(d, 0u);
        code4lockItem(ctx);
        EXPECT_EQ(c.asked ? d4lockInternal(d, c.asked) : d4lockAllInternal(d), c.expect);
        if (c.expect == table::kLocked) {
            EXPECT_EQ(code4lockItem(ctx), c.item);
            // A write needs the same lock and is refused the same way, leaving the record.
            const long target = c.asked ? c.asked : c.held;
            d4goLow(d, target);
            const std::string before = nameOf(d);
            EXPECT_EQ(setName(d, target, "MINE"), table::kLocked);
            d4changed(d, 0);
            d4goLow(d, target);
            EXPECT_EQ(nameOf(d), before);
        }
        EXPECT_EQ(code4unlock(ctx), 0);
        other.kill();  // killed, not closed: its locks must vanish all the same
        EXPECT_EQ(c.asked ? d4lockInternal(d, c.asked) : d4lockAllInternal(d), 0);
        EXPECT_EQ(setName(d, 1, "MINE"), 0);
        EXPECT_EQ(code4close(ctx), 0);
    }
}

TEST_F(Runtimes, HandlesOfOneRuntimeShareItsLocks)
{
    make("T.DBF", 3, false);
    const std::string table = path("T.DBF");
    code4unlockAutoSetCB(ctx, 2);
    Data4 a = d4open(ctx, table);
    Data4 b = d4openClone(a);
    ASSERT_EQ(d4lockInternal(a, 1), 0);
    EXPECT_EQ(d4lockInternal(b, 1), 0);  // same runtime: no conflict
    EXPECT_EQ(d4lockAllInternal(b), 0);
    EXPECT_EQ(d4close(b), 0);            // the clone's close keeps the other handle's lock
    ASSERT_EQ(d4lockInternal(a, 2), 0);  // and moves a's lock from record 1 to record 2
    Runtime probe([&](Runtime&) {
        Code4 cc = code4initP();
        Data4 d = d4open(cc, table);
        if (!d) return 9;
        return (d4lockInternal(d, 1) == 0 ? 0 : 1) | (d4lockInternal(d, 2) == 0 ? 0 : 2);
    });
    EXPECT_EQ(probe.wait(), 2);
}

TEST_F(Runtimes, DenyWriteOpenKeepsOthersOut)
{
    make("T.DBF", 1, false);
    const std::string table = path("T.DBF");
    Runtime other([&](Runtime& self) {
        Code4 cc = code4initP();
        code4accessMode(cc, 1);
        if (!d4open(cc, table)) return 1;
        self.ready();
        self.waitGo();
        return 0;
    });
    ASSERT_TRUE(other.waitReady());
    EXPECT_EQ(d4open(ctx, table), 0u);
    EXPECT_EQ(code4errorCode(ctx, 0), table::kErrAccess);
    other.kill();
    EXPECT_NE(d4open(ctx, table), 0u);
}

TEST_F(Runtimes, InterleavedAppendsLoseNothing)
{
    make("T.DBF", 0, true);
    const std::string table = path("T.DBF");
    auto appender = [&](const char* who) {
        return [&, who](Runtime& self) {
            Code4 cc = code4initP();
            Data4 d = d4open(cc, table);
            if (!d) return 1;
            self.ready();
            self.waitGo();
            for (int i = 0; i < 500; ++i) {
                d4appendStart(d, 0);
                f4assign(d4field(d, "NAME"), std::string(who) + std::to_string(i));
                f4assignInt(d4field(d, "NO"), i);
                if (d4append(d) != 0) return 2;
            }
            return code4initUndo(cc) == 0 ? 0 : 3;
        };
    };
    Runtime a(appender("A")), b(appender("B"));
    ASSERT_TRUE(a.waitReady());
    ASSERT_TRUE(b.waitReady());
    a.go();
    b.go();
    EXPECT_EQ(a.wait(), 0);
    EXPECT_EQ(b.wait(), 0);

    Data4 d = d4open(ctx, table);
    EXPECT_EQ(d4recCountDo(d), 1000);
    std::set<std::string> seen;
    for (int rc = d4top(d); rc == 0; rc = d4skip(d, 1)) seen.insert(nameOf(d));
    EXPECT_EQ(seen.size(), 1000u);
    d4tagSelectP(d, d4tagDefault(d));
    std::string last;
    int inTag = 0;
    for (int rc = d4top(d); rc == 0; rc = d4skip(d, 1), ++inTag) {
        EXPECT_LT(last, nameOf(d));
        last = nameOf(d);
    }
    EXPECT_EQ(inTag, 1000);
    EXPECT_EQ(d4seek(d, "B499"), 0);
}

// The tag store held by another runtime's write is waited for, with the engine's wait running
// between the tries, and a move or write goes on once the holder lets go; a store that stays
// held answers the lock of the whole table, and nothing is written.
TEST_F(Runtimes, AHeldTagStoreIsWaitedForAndOneThatStaysHeldIsLocked)
{
    struct Case {
        const char* what;
        std::function<int(Data4)> call;
        const char* after;  // the names in tag order once the holder let go
    };
    const Case cases[] = {
        {"seek", [](Data4 d) { return d4seek(d, "R2"); }, "R1 R2 "},
        {"skip", [](Data4 d) { return d4skip(d, 1); }, "R1 R2 "},
        {"append",
         [](Data4 d) {
             d4appendStart(d, 0);
             f4assign(d4field(d, "NAME"), "R3");
             return d4append(d);
         },
         "R1 R2 R3 "},
        {"key change", [](Data4 d) { return setName(d, 1, "R9"); }, "R2 R9 "},
    };
    for (bool letsGo : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (letsGo ? ", let go" : ", held"));
            make("T.DBF", 2, true);
            Data4 d = d4open(ctx, path("T.DBF"));
            d4tagSelectP(d, d4tagDefault(d));
            ASSERT_EQ(d4top(d), 0);
            test::SqliteHold hold(path("T.MDX"), true);
            ASSERT_TRUE(hold.held());
            int waits = 0;
            BusyWaits w;
            w.busy = std::chrono::milliseconds(letsGo ? 5000 : 100);
            w.wait = [&](std::chrono::milliseconds pause) {
                if (++waits == 3 && letsGo) hold.release();
                std::this_thread::sleep_for(pause);
            };
            const BusyWaits before = code4busyWaits(w);
            const int rc = c.call(d);
            const long item = code4lockItem(ctx);
            code4busyWaits(before);
            hold.release();
            EXPECT_GE(waits, 3);
            EXPECT_EQ(rc, letsGo ? 0 : table::kLocked);
            if (!letsGo) {
                EXPECT_EQ(item, -1);
            }
            d4changed(d, 0);
            ASSERT_EQ(d4close(d), 0);

            d = d4open(ctx, path("T.DBF"));
            d4tagSelectP(d, d4tagDefault(d));
            std::string names;
            for (int r = d4top(d); r == 0 && d4eof(d) == 0; r = d4skip(d, 1))
                names += nameOf(d) + " ";
            EXPECT_EQ(names, letsGo ? c.after : "R1 R2 ");
            EXPECT_EQ(d4recCountDo(d), letsGo && c.what == std::string("append") ? 3 : 2);
            ASSERT_EQ(d4close(d), 0);
        }
    }
}

TEST_F(Runtimes, TransactionCallsAndRollback)
{
    make("T.DBF", 2, true);
    EXPECT_EQ(code4tranStart(ctx), table::kErrTran);  // no log yet
    EXPECT_EQ(code4logOpen(ctx, log(), "ANN"), table::kErrOpen);
    ASSERT_EQ(code4logCreate(ctx, log(), "ANN"), 0);
    EXPECT_EQ(code4tranCommit(ctx), table::kErrTran);
    EXPECT_EQ(code4connect(ctx, "server", "1583", "ANN", "secret"), table::kErrNoServer);
    EXPECT_EQ(code4errorCode(ctx, 0), table::kErrNoServer);

    Data4 d = d4open(ctx, path("T.DBF"));
    ASSERT_EQ(code4tranStart(ctx), 0);
    EXPECT_EQ(code4tranStart(ctx), table::kErrTran);
    ASSERT_EQ(setName(d, 1, "CHANGED"), 0);
    ASSERT_EQ(setName(d, 1, "TWICE"), 0);
    d4appendStart(d, 0);
    f4assign(d4field(d, "NAME"), "ADDED");
    ASSERT_EQ(d4append(d), 0);
    ASSERT_EQ(code4tranRollback(ctx), 0);

    EXPECT_EQ(d4recCountDo(d), 2);  // the appended record is gone
    d4goLow(d, 1);
    EXPECT_EQ(nameOf(d), "R1");
    EXPECT_EQ(d4goLow(d, 3), table::kNoRecord);
    d4tagSelectP(d, d4tagDefault(d));
    EXPECT_EQ(d4seek(d, "R1"), 0);
    EXPECT_NE(d4seek(d, "TWICE"), 0);
    EXPECT_NE(d4seek(d, "ADDED"), 0);

    // And a commit keeps what it wrote.
    ASSERT_EQ(code4tranStart(ctx), 0);
    d4tagSelectP(d, 0);
    ASSERT_EQ(setName(d, 2, "KEPT"), 0);
    ASSERT_EQ(code4tranCommit(ctx), 0);
    d4goLow(d, 2);
    EXPECT_EQ(nameOf(d), "KEPT");
    const std::string text = [&] {
        std::ifstream in(log());
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    EXPECT_NE(text.find("ANN rollback"), std::string::npos);
    EXPECT_NE(text.find("ANN commit"), std::string::npos);
    EXPECT_EQ(text.find("secret"), std::string::npos);
}

// A rollback undoes its appends: one that is still the table's last is cut off the end; one
// after which another runtime appended stays, marked deleted and filed in no tag, so that the
// later record keeps its number. Either way its unique key is free again, and a runtime that
// read the count, or stood on the record, before the cut finds the end there.
TEST_F(Runtimes, ARollbackCutsItsAppendsOffAndLeavesTheNumbersOfLaterOnes)
{
    {
        Data4 d = d4create(ctx, path("U.DBF"), {{"NAME", 'C', 8, 0}},
                           {{"BYNAME", "NAME", "", true, false}});
        ASSERT_NE(d, 0u);
        for (const char* name : {"R1", "R2"}) {
            d4appendStart(d, 0);
            f4assign(d4field(d, "NAME"), name);
            ASSERT_EQ(d4append(d), 0);
        }
        ASSERT_EQ(d4close(d), 0);
    }
    const std::string table = path("U.DBF");
    const auto append = [](Data4 d, const char* name) {
        d4appendStart(d, 0);
        f4assign(d4field(d, "NAME"), name);
        return d4append(d);
    };
    Runtime writer([&](Runtime& self) {
        Code4 cc = code4initP();
        if (code4logCreate(cc, log(), "BOB") != 0) return 1;
        Data4 d = d4open(cc, table);
        if (code4tranStart(cc) || append(d, "X1")) return 2;
        self.ready();  // X1 is record 3
        self.waitGo();
        if (code4tranRollback(cc)) return 3;
        if (code4tranStart(cc) || append(d, "X2")) return 4;
        self.ready();  // X2 is record 5
        self.waitGo();
        if (code4tranRollback(cc)) return 5;
        self.ready();
        return code4initUndo(cc) == 0 ? 0 : 6;
    });
    ASSERT_TRUE(writer.waitReady());
    Data4 d = d4open(ctx, table);
    ASSERT_EQ(append(d, "B1"), 0);
    ASSERT_EQ(d4recNoLow(d), 4);
    writer.go();
    ASSERT_TRUE(writer.waitReady());
    ASSERT_EQ(d4goLow(d, 3), 0);
    EXPECT_EQ(d4deleted(d), 1) << "X1 keeps its place before B1";
    Data4 on = d4open(ctx, table);
    ASSERT_EQ(d4goLow(on, 5), 0);  // X2, as a runtime reads what it does not know is undone
    writer.go();
    ASSERT_TRUE(writer.waitReady());
    EXPECT_EQ(writer.wait(), 0);

    // The count read before the cut still shows record 5: the read finds it gone.
    EXPECT_EQ(d4goLow(on, 5), table::kNoRecord);
    EXPECT_EQ(d4skip(on, 1), table::kEof);
    EXPECT_EQ(d4recCountDo(d), 4);
    d4tagSelectP(d, d4tagDefault(d));
    std::string names;
    for (int rc = d4top(d); rc == 0 && d4eof(d) == 0; rc = d4skip(d, 1)) names += nameOf(d) + " ";
    EXPECT_EQ(names, "B1 R1 R2 ");
    EXPECT_EQ(append(d, "X1"), 0) << "the key of the undone append is free";
    EXPECT_EQ(append(d, "X2"), 0);
    EXPECT_EQ(d4recCountDo(d), 6);
}

TEST_F(Runtimes, LocksTakenInATransactionLastToItsEnd)
{
    make("T.DBF", 2, false);
    const std::string table = path("T.DBF");
    ASSERT_EQ(code4logCreate(ctx, log(), "ANN"), 0);
    Data4 d = d4open(ctx, table);
    ASSERT_EQ(code4tranStart(ctx), 0);
    ASSERT_EQ(setName(d, 1, "X"), 0);  // the write's own lock is kept
    ASSERT_EQ(d4lockInternal(d, 2), 0);
    ASSERT_EQ(d4unlock(d), 0);  // asked back, kept all the same
    auto probe = [&] {
        Runtime other([&](Runtime&) {
            Code4 cc = code4initP();
            Data4 o = d4open(cc, table);
            return (d4lockInternal(o, 1) == 0 ? 0 : 1) | (d4lockInternal(o, 2) == 0 ? 0 : 2);
        });
        return other.wait();
    };
    EXPECT_EQ(probe(), 3);
    ASSERT_EQ(code4tranCommit(ctx), 0);
    EXPECT_EQ(probe(), 0);
}

// A runtime that dies inside a transaction, at the points that matter; the next runtime's
// log open undoes what was not committed and keeps what was.
TEST_F(Runtimes, CrashInATransactionIsUndoneAtTheNextStart)
{
    struct Case {
        const char* point;  // "" : killed by the parent while the transaction is open
        bool committed;
    };
    const Case cases[] = {{"", false}, {"commit:synced", false}, {"commit:cleared", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(*c.point ? c.point : "open transaction");
        make("T.DBF", 3, true);
        const std::string table = path("T.DBF");
        const std::string point = c.point;
        Runtime victim([&](Runtime& self) {
            Code4 cc = code4initP();
            if (code4logCreate(cc, log(), "BOB") != 0) return 1;
            Data4 d = d4open(cc, table);
            // One committed transaction first: it must survive.
            if (code4tranStart(cc) || setName(d, 1, "EARLIER") || code4tranCommit(cc)) return 2;
            if (code4tranStart(cc) || setName(d, 2, "HALF")) return 3;
            d4appendStart(d, 0);
            f4assign(d4field(d, "NAME"), "NEW");
            if (d4append(d) != 0) return 4;
            if (point.empty()) {
                self.ready();
                self.waitGo();
                return 5;
            }
            static std::string at;
            at = point;
            SetJournalFaultHookForTest([](const char* p) {
                if (at == p) ::raise(SIGKILL);
            });
            code4tranCommit(cc);
            return 6;
        });
        if (point.empty()) {
            ASSERT_TRUE(victim.waitReady());
            victim.kill();
        } else {
            EXPECT_EQ(victim.wait(), -SIGKILL);
        }
        ASSERT_EQ(journals(), 1);  // left behind whichever the point
        ASSERT_EQ(code4logOpen(ctx, log(), "ANN"), 0);
        EXPECT_EQ(journals(), 1);  // only our own now
        Data4 d = d4open(ctx, table);
        ASSERT_NE(d, 0u);
        d4goLow(d, 1);
        EXPECT_EQ(nameOf(d), "EARLIER");
        d4goLow(d, 2);
        EXPECT_EQ(nameOf(d), c.committed ? "HALF" : "R2");
        EXPECT_EQ(d4recCountDo(d), c.committed ? 4 : 3);  // the append undone is gone
        d4tagSelectP(d, d4tagDefault(d));
        EXPECT_EQ(d4seek(d, "HALF") == 0, c.committed);
        EXPECT_EQ(d4seek(d, "NEW") == 0, c.committed);
        EXPECT_EQ(d4seek(d, "EARLIER"), 0);
        EXPECT_EQ(d4seek(d, "R3"), 0);
        ASSERT_EQ(code4initUndo(ctx), 0);
        ctx = code4initP();
        code4safety(ctx, 0);
    }
}

// A runtime killed inside a transaction, and another one that changes the same records
// after the kill. Where the second one's log (or none) puts its journal out of sight of the
// dead one's, it writes over the uncommitted change; recovery later must keep that write.
// Where they share a folder, the second one recovers the dead one's journal as soon as it
// takes a lock or appends, and never sees the uncommitted change.
TEST_F(Runtimes, RecoveryKeepsWhatAnotherRuntimeWroteAfterTheKill)
{
    std::filesystem::create_directory(path("logs"));
    const std::string victimLog = path("logs/QELPRO.LOG");
    struct Case {
        const char* what;
        bool sharesJournalFolder;  // the survivor's log is beside the victim's
        bool append;               // the victim dies appending, between journal and record
    };
    const Case cases[] = {{"update, journal out of sight", false, false},
                          {"update, journal in sight", true, false},
                          {"append, journal out of sight", false, true},
                          {"append, journal in sight", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        make("T.DBF", 3, true);
        const std::string table = path("T.DBF");
        Runtime victim([&](Runtime& self) {
            Code4 cc = code4initP();
            if (code4logCreate(cc, victimLog, "BOB") != 0) return 1;
            Data4 d = d4open(cc, table);
            if (code4tranStart(cc) || setName(d, 2, "A2") || setName(d, 3, "A3")) return 2;
            if (c.append) {
                SetJournalFaultHookForTest([](const char* p) {
                    if (std::strcmp(p, "append:journaled") == 0) ::raise(SIGKILL);
                });
                d4appendStart(d, 0);
                f4assign(d4field(d, "NAME"), "A4");
                d4append(d);
                return 3;
            }
            self.ready();
            self.waitGo();
            return 4;
        });
        Runtime survivor([&](Runtime& self) {
            Code4 cc = code4initP();
            if (c.sharesJournalFolder && code4logCreate(cc, victimLog, "CAY") != 0) return 1;
            Data4 d = d4open(cc, table);
            if (!d) return 2;
            self.ready();
            self.waitGo();
            if (c.sharesJournalFolder && code4tranStart(cc) != 0) return 3;
            if (c.append) {
                d4appendStart(d, 0);
                f4assign(d4field(d, "NAME"), "B4");
                if (d4append(d) != 0 || d4recCountDo(d) != 4) return 4;
            } else {
                if (d4lockInternal(d, 3) != 0) return 5;
                d4goLow(d, 3);
                if (c.sharesJournalFolder && nameOf(d) != "R3") return 6;
                if (setName(d, 3, "B3") != 0) return 7;
            }
            if (c.sharesJournalFolder && code4tranCommit(cc) != 0) return 8;
            return code4initUndo(cc) == 0 ? 0 : 9;
        });
        ASSERT_TRUE(survivor.waitReady());
        if (c.append) {
            EXPECT_EQ(victim.wait(), -SIGKILL);
        } else {
            ASSERT_TRUE(victim.waitReady());
            victim.kill();
        }
        survivor.go();
        EXPECT_EQ(survivor.wait(), 0);

        ASSERT_EQ(code4logOpen(ctx, victimLog, "ANN"), 0);
        Data4 d = d4open(ctx, table);
        ASSERT_NE(d, 0u);
        d4goLow(d, 2);
        EXPECT_EQ(nameOf(d), "R2");
        d4goLow(d, 3);
        EXPECT_EQ(nameOf(d), c.append ? "R3" : "B3");
        d4tagSelectP(d, d4tagDefault(d));
        EXPECT_NE(d4seek(d, "A3"), 0);
        EXPECT_NE(d4seek(d, "A4"), 0);
        if (c.append) {
            EXPECT_EQ(d4recCountDo(d), 4);
            EXPECT_EQ(d4seek(d, "B4"), 0);
            EXPECT_EQ(d4deleted(d), 0);
        } else {
            EXPECT_EQ(d4seek(d, "B3"), 0);
        }
        ASSERT_EQ(code4initUndo(ctx), 0);
        ctx = code4initP();
        code4safety(ctx, 0);
        std::filesystem::remove(path("T.DBF"));
        std::filesystem::remove(path("T.MDX"));
    }
}

// A runtime killed while its own rollback is halfway through a record: the record is back,
// its tags still hold the key of the change. Recovery leaves each tag holding exactly the
// record's key, whether the record still holds what the rollback put back or another
// runtime wrote it before recovery came.
TEST_F(Runtimes, RollbackKilledBetweenRecordAndTagsLeavesNoStaleKey)
{
    for (const bool overwritten : {false, true}) {
        SCOPED_TRACE(overwritten ? "written over before recovery" : "recovered as left");
        make("T.DBF", 3, true);
        const std::string table = path("T.DBF");
        // Keeps the table open throughout, so no opener is the first to judge its tags stale
        // and rebuild them.
        Runtime holder([&](Runtime& self) {
            Code4 cc = code4initP();
            if (!d4open(cc, table)) return 1;
            self.ready();
            self.waitGo();
            return code4initUndo(cc) == 0 ? 0 : 2;
        });
        ASSERT_TRUE(holder.waitReady());
        Runtime victim([&](Runtime&) {
            Code4 cc = code4initP();
            if (code4logCreate(cc, path("QELPRO.LOG"), "BOB") != 0) return 1;
            Data4 d = d4open(cc, table);
            if (code4tranStart(cc) || setName(d, 3, "A3")) return 2;
            SetJournalFaultHookForTest([](const char* p) {
                if (std::strcmp(p, "undo:record") == 0) ::raise(SIGKILL);
            });
            code4tranRollback(cc);
            return 3;
        });
        EXPECT_EQ(victim.wait(), -SIGKILL);
        if (overwritten) {
            // No log: this runtime does not see the dead one's journal.
            Code4 cc = code4initP();
            Data4 d = d4open(cc, table);
            ASSERT_EQ(setName(d, 3, "B3"), 0);
            ASSERT_EQ(code4initUndo(cc), 0);
        }
        ASSERT_EQ(code4logOpen(ctx, path("QELPRO.LOG"), "ANN"), 0);
        Data4 d = d4open(ctx, table);
        ASSERT_NE(d, 0u);
        d4goLow(d, 3);
        const std::string now = overwritten ? "B3" : "R3";
        EXPECT_EQ(nameOf(d), now);
        d4tagSelectP(d, d4tagDefault(d));
        EXPECT_EQ(d4seek(d, now), 0);
        EXPECT_EQ(d4recNoLow(d), 3);
        EXPECT_NE(d4seek(d, "A3"), 0);
        if (overwritten) {
            EXPECT_NE(d4seek(d, "R3"), 0);
        }
        long keys = 0;
        for (int rc = d4top(d); rc == 0; rc = d4skip(d, 1)) ++keys;
        EXPECT_EQ(keys, 3);
        holder.go();
        EXPECT_EQ(holder.wait(), 0);
        ASSERT_EQ(code4initUndo(ctx), 0);
        ctx = code4initP();
        code4safety(ctx, 0);
        std::filesystem::remove(path("T.DBF"));
        std::filesystem::remove(path("T.MDX"));
    }
}

TEST_F(Runtimes, MemoCompressKilledMidwayIsUndone)
{
    Data4 d = d4create(ctx, path("M.DBF"), {{"NAME", 'C', 8, 0}, {"NOTE", 'M', 10, 0}}, {});
    ASSERT_NE(d, 0u);
    for (int i = 1; i <= 3; ++i) {
        d4appendStart(d, 0);
        f4assign(d4field(d, "NAME"), "R" + std::to_string(i));
        f4memoAssign(d4field(d, "NOTE"), "first " + std::to_string(i));
        ASSERT_EQ(d4append(d), 0);
        f4memoAssign(d4field(d, "NOTE"), "memo " + std::to_string(i));  // leaves a dead block
        ASSERT_EQ(d4flush(d), 0);
    }
    ASSERT_EQ(d4close(d), 0);
    const std::string table = path("M.DBF");
    Runtime victim([&](Runtime&) {
        Code4 cc = code4initP();
        if (code4logCreate(cc, log(), "BOB") != 0) return 1;
        Data4 m = d4open(cc, table);
        SetJournalFaultHookForTest([](const char* p) {
            if (std::strcmp(p, "compress:synced") == 0) ::raise(SIGKILL);
        });
        d4memoCompress(m);
        return 2;
    });
    EXPECT_EQ(victim.wait(), -SIGKILL);
    ASSERT_EQ(code4logOpen(ctx, log(), "ANN"), 0);
    d = d4open(ctx, table);
    for (int i = 1; i <= 3; ++i) {
        d4goLow(d, i);
        EXPECT_EQ(f4memoStr(d4field(d, "NOTE")), "memo " + std::to_string(i));
    }
    // Done in full this time, by a runtime that lives.
    EXPECT_EQ(d4memoCompress(d), 0);
    for (int i = 1; i <= 3; ++i) {
        d4goLow(d, i);
        EXPECT_EQ(f4memoStr(d4field(d, "NOTE")), "memo " + std::to_string(i));
    }
}

TEST_F(Runtimes, RecoveryUndoesOnlyWhatThisUsersRuntimesJournaled)
{
    make("T.DBF", 2, false);
    const std::string table = std::filesystem::canonical(path("T.DBF")).string();
    std::ifstream in(table, std::ios::binary);
    const std::string dbf(std::istreambuf_iterator<char>(in), {});
    const size_t header = static_cast<uint8_t>(dbf[8]) | static_cast<uint8_t>(dbf[9]) << 8;
    const size_t width = static_cast<uint8_t>(dbf[10]) | static_cast<uint8_t>(dbf[11]) << 8;
    const std::vector<uint8_t> now(dbf.begin() + header, dbf.begin() + header + width);
    std::vector<uint8_t> before = now;
    std::copy_n("OLD     ", 8, before.begin() + 1);
    std::ofstream(path("victim.txt")) << "stays";
    std::string journal;
    {
        std::unique_ptr<Journal> j;
        ASSERT_EQ(Journal::open(dir, "dead", j), 0);
        journal = j->path();
        const std::string victim = path("victim.txt");
        // A memo swap's backup is only ever the memo file's second name.
        ASSERT_EQ(j->add({JournalKind::FileBackup, path("TARGET"), 0,
                          std::vector<uint8_t>(victim.begin(), victim.end()), {}}),
                  0);
        ASSERT_EQ(j->add({JournalKind::DbfRecord, table, 1, before, now}), 0);
    }  // left with its entries, as a killed runtime leaves it
    // Anyone may write a journal that is open to others: such a one is never followed.
    std::filesystem::permissions(journal, std::filesystem::perms::others_read,
                                 std::filesystem::perm_options::add);
    ASSERT_EQ(code4logCreate(ctx, log(), "ANN"), 0);
    Data4 d = d4open(ctx, path("T.DBF"));
    d4goLow(d, 1);
    EXPECT_EQ(nameOf(d), "R1");
    ASSERT_EQ(code4initUndo(ctx), 0);
    // Owner-only, it is undone as far as it is sound: the record, not the foreign rename.
    std::filesystem::permissions(journal, std::filesystem::perms::others_read,
                                 std::filesystem::perm_options::remove);
    ctx = code4initP();
    ASSERT_EQ(code4logOpen(ctx, log(), "ANN"), 0);
    d = d4open(ctx, path("T.DBF"));
    d4goLow(d, 1);
    EXPECT_EQ(nameOf(d), "OLD");
    EXPECT_TRUE(std::filesystem::exists(path("victim.txt")));
    EXPECT_FALSE(std::filesystem::exists(path("TARGET")));
    EXPECT_TRUE(std::filesystem::exists(journal));  // kept: one entry could not be undone
}

// The runtime in a recovering child, that the recovery hook tells it has claimed a journal.
Runtime* g_recovering = nullptr;

TEST_F(Runtimes, LocksTakenWhileARecoveryRunsShowTheirRecordsUndone)
{
    make("T.DBF", 3, false);
    const std::string table = path("T.DBF");
    Runtime victim([&](Runtime& self) {
        Code4 cc = code4initP();
        if (code4logCreate(cc, log(), "BOB") != 0) return 1;
        Data4 d = d4open(cc, table);
        if (code4tranStart(cc) || setName(d, 2, "A2") || setName(d, 3, "A3")) return 2;
        self.ready();
        self.waitGo();
        return 3;
    });
    ASSERT_TRUE(victim.waitReady());
    victim.kill();
    // This one locks record 2, finds the dead journal first and is slow to undo it; the
    // test locks record 3 meanwhile. Each holds a record the other's recovery must undo.
    Runtime recovering([&](Runtime& self) {
        g_recovering = &self;
        SetJournalFaultHookForTest([](const char* point) {
            if (std::strcmp(point, "recover:claimed") != 0 || !g_recovering) return;
            g_recovering->ready();
            g_recovering = nullptr;
            ::usleep(300'000);
        });
        Code4 cc = code4initP();
        Data4 d = d4open(cc, table);
        if (!d || d4lockInternal(d, 2) != 0 || d4goLow(d, 2) != 0) return 1;
        const bool undone = nameOf(d) == "R2";
        self.ready();
        self.waitGo();
        return undone ? 0 : 2;
    });
    ASSERT_TRUE(recovering.waitReady());
    Data4 d = d4open(ctx, table);
    ASSERT_NE(d, 0u);
    ASSERT_EQ(d4lockInternal(d, 3), 0);
    ASSERT_EQ(d4goLow(d, 3), 0);
    EXPECT_EQ(nameOf(d), "R3");
    ASSERT_TRUE(recovering.waitReady());
    recovering.go();
    EXPECT_EQ(recovering.wait(), 0);
    // What each left for the other is finished by the next recovery.
    ASSERT_EQ(d4close(d), 0);
    ASSERT_EQ(code4logOpen(ctx, log(), "ANN"), 0);
    EXPECT_EQ(journals(), 1);  // this runtime's own
    d = d4open(ctx, table);
    ASSERT_EQ(d4goLow(d, 2), 0);
    EXPECT_EQ(nameOf(d), "R2");
}

TEST_F(Runtimes, JournalsAreNeverFollowedThroughLinks)
{
    // Another user may plant links under journal names in a shared folder: what they point
    // at must stay as it is, even a file of ours too short to be a journal.
    const std::string target = path("mine.txt");
    {
        std::ofstream(target) << "keep";
    }
    std::filesystem::permissions(target, std::filesystem::perms::owner_read |
                                             std::filesystem::perms::owner_write);
    std::filesystem::create_symlink(target, path("QELPRO-elsewhere-1.JNL"));
    std::filesystem::create_symlink(target, path(Journal::fileName()));
    int recovered = -1;
    Journal::recover(
        dir, [](const JournalEntry&) { return 0; }, recovered);
    EXPECT_EQ(recovered, 0);
    std::unique_ptr<Journal> j;
    EXPECT_NE(Journal::open(dir, j), 0);
    EXPECT_EQ(std::filesystem::file_size(target), 4u);
}

TEST_F(Runtimes, WatchSeesAJournalMadeWithinTheFolderTimesStep)
{
    JournalWatch watch;
    EXPECT_FALSE(watch.orphanIn(dir));
    struct stat before { };
    ASSERT_EQ(::stat(dir.c_str(), &before), 0);
    {
        std::unique_ptr<Journal> j;
        ASSERT_EQ(Journal::open(dir, "dead", j), 0);
        ASSERT_EQ(j->add({JournalKind::DbfRecord, "/x/T.DBF", 1, {1}, {2}}), 0);
    }  // left with its entry, as a killed runtime leaves it
    // Made within the step of the folder's time that the watch last saw, so the time stands.
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, dir.c_str(), times, 0), 0);
    EXPECT_TRUE(watch.orphanIn(dir));
    EXPECT_FALSE(watch.orphanIn(dir));  // once for the size it has
}

TEST_F(Runtimes, JournalKeepsWholeEntriesAndSkipsLiveOwners)
{
    std::unique_ptr<Journal> j;
    ASSERT_EQ(Journal::open(dir, j), 0);
    ASSERT_EQ(j->add({JournalKind::DbfRecord, "/x/T.DBF", 7, {1, 2, 3}, {}}), 0);
    ASSERT_EQ(j->add({JournalKind::DbfAppended, "/x/T.DBF", 8, {}, {}}), 0);
    std::vector<JournalEntry> read;
    ASSERT_EQ(Journal::read(j->path(), read), 0);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].position, 7u);
    EXPECT_EQ(read[0].data, (std::vector<uint8_t>{1, 2, 3}));
    // A torn last entry (its owner died writing it) is not there; its change never was.
    const auto size = std::filesystem::file_size(j->path());
    std::filesystem::resize_file(j->path(), size - 3);
    ASSERT_EQ(Journal::read(j->path(), read), 0);
    EXPECT_EQ(read.size(), 1u);
    // The owner is alive: recovery leaves its journal alone.
    int undone = 0, recovered = -1;
    ASSERT_EQ(Journal::recover(
                  dir, [&](const JournalEntry&) { return ++undone, 0; }, recovered),
              0);
    EXPECT_EQ(recovered, 0);
    EXPECT_EQ(undone, 0);
    ASSERT_EQ(j->clear(), 0);
    j.reset();
    EXPECT_EQ(journals(), 0);
}

}  // namespace
}  // namespace qel
