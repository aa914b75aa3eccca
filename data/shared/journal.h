// The transaction journal: one write-ahead undo journal per runtime, for every engine that
// takes part in a transaction (the table engine and the record manager alike).
//
// An engine adds an entry that says how to undo a change, and the entry is on disk (synced)
// before the change is made. Commit makes the engines' files durable and then empties the
// journal; rollback undoes the entries newest first and then empties it. A runtime that dies
// leaves its journal behind with an open-file-description lock gone: recovery, run by any
// runtime at start-up, finds such journals by taking that lock and undoes them.
//
// Invariants:
//  - The owner holds a lock on its journal's first byte for as long as it runs; a journal
//    whose first byte can be taken has no living owner. A recovery holds the first two
//    bytes, and a runtime that finds a journal so waits for that recovery before it goes on.
//  - Journals are opened without following links, and only a regular file of this user that
//    nobody else may read is undone or written.
//  - Every entry carries its length and a checksum. A torn last entry (the owner died while
//    writing it) is ignored, which is right: its change was never made.
//  - An empty journal (the header only) means no transaction is open; committing is the
//    synced emptying, so a crash on either side of it leaves a whole transaction or none.
//  - Undo entries are idempotent: recovery may be cut short and run again.
//  - Every entry carries what the change wrote (`after`), and an undo applies only where the
//    file still holds exactly that: the dead runtime's locks went with it, so another runtime
//    may have changed the record since, and that change is committed work to keep.
//  - A live runtime asks a `JournalWatch` before it locks or appends in a folder, and
//    recovers first when a journal there has lost its owner, so nobody builds on the
//    uncommitted changes of a runtime that died.
//  - Every folder holding a file that an entry names holds the journal or a reference to
//    it (a small file of the journal's name that names it, held like the journal), made
//    before the entry: a recovery of any folder a transaction wrote in finds its journal,
//    wherever that lies.
//
// Limits: an entry's length is taken only when it is at least its fixed part, at most 64 MiB
// and within the file, and its parts' lengths only when they fit the entry; the first entry
// that fails either, or its checksum, ends the journal. A reference names a path of at most
// 4096 bytes.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qel {

// What an entry undoes. Each engine owns its kinds; the undo is the engine's.
enum class JournalKind : uint8_t {
    DbfRecord = 1,    // position: record number; data: the record before, after: the write
    DbfAppended = 2,  // position: record number; after: the record the transaction appended
    FileBackup = 3,   // data: a copy of `path` to move back over it
};

// The record manager's kinds. They stay outside the enumeration so that each engine's switch
// over its own kinds stays exhaustive without naming the other engine's.
// Inserted: position; data: the record inserted. Record: position; data: the record before,
// after: the record as updated. Removed: position; data: the record before its delete.
inline constexpr JournalKind kJournalRmInserted = JournalKind{16};
inline constexpr JournalKind kJournalRmRecord = JournalKind{17};
inline constexpr JournalKind kJournalRmRemoved = JournalKind{18};

struct JournalEntry {
    JournalKind kind{};
    std::string path;  // the file the entry undoes a change of (canonical)
    uint64_t position = 0;
    std::vector<uint8_t> data;
    std::vector<uint8_t> after;
};

using JournalUndo = std::function<int(const JournalEntry&)>;

// Registers the undo of an engine's kinds, so that whichever engine runs recovery first
// undoes the journals of the other one too. A null undo removes the registration.
void RegisterJournalUndo(JournalKind kind, JournalUndo undo);
// The registered undo of the entry's kind; table::kErrJournal when none is registered.
int UndoRegistered(const JournalEntry& entry);

class Journal {
public:
    ~Journal();
    Journal(const Journal&) = delete;
    Journal& operator=(const Journal&) = delete;

    // Creates and locks this runtime's journal in `folder`. table::kErrJournal on failure.
    static int open(const std::string& folder, std::unique_ptr<Journal>& out);
    // The same for one of several journals of this runtime in one folder (an engine with a
    // transaction per client), told apart by `tag` (letters and digits).
    static int open(const std::string& folder, const std::string& tag,
                    std::unique_ptr<Journal>& out);

    const std::string& path() const { return path_; }
    // The entries of the open transaction, oldest first.
    const std::vector<JournalEntry>& entries() const { return entries_; }
    // Writes the entry and syncs it, with a reference in the folder of its file first when
    // that is not the journal's. 0 or table::kErrJournal.
    int add(JournalEntry entry);
    // Ends the transaction: empties the journal on disk (synced) and in memory.
    int clear();

    // Undoes every journal in `folder` whose owner is gone, newest entry first, and removes
    // it; a reference there leads to its journal, undone so wherever it lies. An entry whose
    // kind has a registered undo goes to that undo, the others to `undo`. A journal whose undo
    // failed is kept for the next recovery; an undo that finds its record held by another
    // runtime (table::kLocked) does not stop the others. `recovered` counts the journals
    // undone. 0 or the first failure.
    static int recover(const std::string& folder, const JournalUndo& undo, int& recovered);
    // Reads a journal's whole entries (a torn tail is left out). 0 or table::kErrJournal.
    static int read(const std::string& path, std::vector<JournalEntry>& out);

    // The name every runtime's journal in a folder has, and the test for one.
    static std::string fileName(const std::string& tag = {});
    static bool isJournalName(const std::string& name);

private:
    Journal() = default;
    int refer(const std::string& folder);
    int fd_ = -1;
    std::string path_;
    std::string folder_;
    uint64_t end_ = 0;
    std::vector<JournalEntry> entries_;
    std::map<std::string, int> references_;  // path -> the reference held there (-1: none)
};

// Finds journals in a folder whose owner is gone, cheaply enough to ask before every lock:
// the folder's names are read again only when the folder changes (or changed too lately for
// its time to show the next change), and each journal is then one lock test. A journal is
// reported once for each size it has, so one whose undo failed (or that belongs to an engine
// the caller cannot undo) costs one recovery try, not one per lock. One watch per engine
// instance; it keeps a descriptor on each journal it watches.
class JournalWatch {
public:
    JournalWatch() = default;
    ~JournalWatch();
    JournalWatch(const JournalWatch&) = delete;
    JournalWatch& operator=(const JournalWatch&) = delete;

    // Whether a journal in `folder` has lost its owner and has not been reported as it is.
    bool orphanIn(const std::string& folder);

private:
    struct Watched {
        int fd = -1;
        uint64_t reportedSize = 0;  // 0: not reported
    };
    struct Folder {
        int64_t sec = -1, nsec = -1;
        uint64_t ino = 0;
        bool racy = true;  // the time was too recent to show a change made after the scan
        std::map<std::string, Watched> journals;
    };
    std::map<std::string, Folder> folders_;
};

// Named points inside commit and recovery where a test may stop or hold the runtime to show
// what a crash or a race there leaves. Null (the default) in the product.
using JournalFaultHook = void (*)(const char* point);
void SetJournalFaultHookForTest(JournalFaultHook hook);
void JournalFault(const char* point);

}  // namespace qel
