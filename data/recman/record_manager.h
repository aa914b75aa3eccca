// The record manager's one entry point: a call with an operation code, a position block, a
// data buffer and its length, a key buffer and its length, a key number and a client id,
// answered with a status.
//
// The position block is the program's handle on an open file: it carries a tag and the
// number of the open, never a pointer, so a forged, stale or closed block is refused with
// kStatusFileNotOpen rather than followed. Each open keeps its own currency: the key it was
// last walked by with that key's normal form and record position, and the record position
// in physical order.
//
// Locks belong to clients: two clients of one runtime conflict like two runtimes, two opens
// of one client never do. Towards other runtimes they are open-file-description locks in a
// lock file beside each data file (never on the SQLite file, whose own locks a second
// descriptor would break), so a killed runtime's locks vanish. An open holds at most one
// single-record lock and any number of multiple-record locks; a client's transaction holds
// every record it wrote to its end.
//
// The file's own lock (another open's or runtime's write in progress) is waited for between
// tries of the whole call, where nothing of it is half done, for a bounded time and with the
// runtime's messages flowing; a file that stays busy is answered with kStatusFileLocked,
// never as a fault of the file.
//
// Transactions are per client, each with its own journal in the folder of the first file it
// writes (and a reference to it in the folder of every other file it writes): a change's
// undo, with what the change writes, is on disk before the change, and a runtime that dies
// inside a transaction is undone by the next open in any folder it wrote in (by any
// runtime), or before the next lock or insert there by a runtime that is running. An undo
// applies only where the record still is what the dead runtime made it. A client's
// transaction may instead journal into a journal that another engine's transaction keeps
// (`shareJournal`): that journal's owner then commits and rolls back the changes, and the
// client's end only gives back the records it held.
//
// Invariants:
//  - An open's number is never reused while the engine lives, so a closed block stays dead.
//  - A call that fails leaves the buffers, the currency, the locks and the file as they
//    were, except for a read that runs off the end, which keeps the currency it had.
//  - After a delete the currency stays where the record was, so next and previous go on
//    from there; a call that needs the record itself gets kStatusInvalidPositioning.
//  - No write changes a record another client holds; every write holds the record's lock
//    for its duration at least.
//  - An owner name is kept in the file only as a salted hash.
#pragma once

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "data/recman/record_manager_codes.h"
#include "data/recman/record_manager_file.h"
#include "data/shared/busy_waits.h"
#include "data/shared/journal.h"

namespace qel {
class LockFile;
}  // namespace qel

namespace qel::rm {

using ClientId = std::array<uint8_t, kClientIdSize>;

class RecordManager {
public:
    RecordManager();
    // Open transactions are rolled back and every file is closed.
    ~RecordManager();
    RecordManager(const RecordManager&) = delete;
    RecordManager& operator=(const RecordManager&) = delete;

    // The call as programs make it. `positionBlock` is kPositionBlockSize bytes and
    // `clientId` kClientIdSize bytes; `dataLength` is the data buffer's size going in and
    // the bytes given back coming out.
    int16_t call(uint16_t operation, uint8_t* positionBlock, void* dataBuffer, uint32_t* dataLength,
                 void* keyBuffer, uint8_t keyLength, int8_t keyNumber, const uint8_t* clientId);

    // How many files are open now (for tests and shutdown checks).
    size_t openCount() const { return opens_.size(); }

    // How long the engine waits for what another holds, and how. `busy` bounds any call's
    // wait for the file while another open or runtime writes it (then it gives up with
    // kStatusFileLocked), and `wait` runs between the tries of every wait.
    struct Waits : BusyWaits {
        // A get with a waiting lock bias, for a record another client holds; then it gives
        // up with kStatusRecordLocked.
        std::chrono::milliseconds lock{10000};
    };
    const Waits& waits() const { return waits_; }
    void setWaits(Waits waits) { waits_ = std::move(waits); }
    // The client's next transaction journals into `journal`, which its owner commits (by
    // emptying it) and rolls back; the client's end and abort then only release its locks.
    // False while the client has a transaction open.
    bool shareJournal(const ClientId& client, std::shared_ptr<Journal> journal);

private:
    struct Currency {
        int key = -1;  // the key of the last keyed access, or -1 for none
        std::string normal;
        uint32_t keyPos = 0;
        uint32_t physical = 0;  // 0: no physical currency
        bool onRecord = false;  // false after a delete: the record is gone
    };
    struct Open {
        uint32_t id = 0;
        std::unique_ptr<RmFile> file;
        ClientId client{};
        Currency cur;
        std::string path;                 // canonical, to find the other opens of the file
        std::shared_ptr<LockFile> locks;  // null when no lock file can be had (read-only media)
        bool exclusive = false;
        bool writable = true;    // false: read-only mode, or an owner's read-only access
        bool fullAccess = true;  // false: opened without the owner name the file asks for
        uint32_t single = 0;     // the single-record lock, 0 for none
        std::set<uint32_t> multiple;
        uint32_t refused = 0;  // the record of the last lock refused, for the holder's name
    };
    struct Client {
        uint32_t number = 0;  // unique in the runtime: names its journal and lock owner
        bool inTran = false;
        std::shared_ptr<Journal> journal;
        bool sharedJournal = false;  // another engine's: its owner commits and rolls back
        std::set<std::pair<std::string, uint32_t>> locked;  // records held to the end
        std::map<std::string, std::shared_ptr<LockFile>> held;
    };
    // One call's arguments, checked for null once.
    struct Call {
        uint8_t* block;
        uint8_t* data;
        uint32_t& dataLength;
        uint8_t* key;
        uint8_t keyLength;
        int8_t keyNumber;
        ClientId client;

        std::string keyText() const
        {
            const uint8_t* end = std::find(key, key + keyLength, uint8_t{0});
            return std::string(reinterpret_cast<const char*>(key), end - key);
        }
    };

    // One try of a call; kStatusBusy when the file was held by another's write.
    int16_t dispatch(uint16_t operation, Call& c, uint16_t bias);
    // Runs `attempt` until it is not refused as busy, waiting between tries within the busy
    // wait; kStatusFileLocked for a file that stays busy.
    int16_t whileBusy(const std::function<int16_t()>& attempt);
    int16_t open(Call& c);
    int16_t close(Call& c);
    int16_t create(Call& c);
    int16_t stat(Call& c, Open& o);
    int16_t insert(Call& c, Open& o);
    int16_t update(Call& c, Open& o);
    int16_t remove(Call& c, Open& o);
    int16_t get(Call& c, Open& o, uint16_t op, uint16_t bias);
    int16_t getPosition(Call& c, Open& o);
    int16_t getDirect(Call& c, Open& o, uint16_t bias);
    int16_t stepTo(Call& c, Open& o, uint16_t op, uint16_t bias);
    int16_t version(Call& c);
    int16_t getByPercentage(Call& c, Open& o, uint16_t bias);
    int16_t findPercentage(Call& c, Open& o);
    int16_t lockHolder(Call& c, Open& o);
    int16_t setOwner(Call& c, Open& o);
    int16_t clearOwner(Call& c, Open& o);
    int16_t unlock(Call& c, Open& o);
    int16_t beginTransaction(Call& c);
    int16_t endTransaction(Call& c);
    int16_t abortTransaction(Call& c);
    void closeOpen(uint32_t id);
    void closeWhere(const ClientId* client);
    Open* find(const uint8_t* positionBlock);
    // `read`: the record at `pos` as the caller has just read it, else it is read here.
    int16_t giveRecord(Call& c, Open& o, uint32_t pos, int key, bool keyOnly, uint16_t bias = 0,
                       std::vector<uint8_t>* read = nullptr);

    // Locks and transactions (record_manager_tran.cpp).
    Client& client(const ClientId& id);
    bool heldByOtherClient(const Open& o, uint32_t pos) const;
    int16_t takeRecord(Open& o, uint32_t owner, uint32_t pos);
    void releaseRecord(Open& o, uint32_t owner, uint32_t pos);
    // `afterWait` runs once the lock is taken after another client held it: a failure it
    // answers gives the new lock back and leaves the open's locks as they were.
    int16_t lockForGet(Open& o, uint32_t pos, uint16_t bias,
                       const std::function<int16_t()>& afterWait = {});
    void releaseOpenLocks(Open& o);
    // Before a write of `pos` as `after` (null: its delete): refuses a record another
    // client holds, takes the record's lock, and in a transaction journals its image and
    // `after`. `temporary` tells the caller to give a lock taken only for this write back
    // with endWrite.
    int16_t beginWrite(Open& o, uint32_t pos, const std::vector<uint8_t>* after, bool& temporary);
    void endWrite(Open& o, uint32_t pos, bool temporary, bool written);
    int16_t journal(Client& cl, const Open& o, JournalKind kind, uint32_t pos,
                    std::vector<uint8_t> data, std::vector<uint8_t> after = {});
    int16_t rollBack(Client& cl);
    int16_t holdForTransaction(Client& cl, Open& o, uint32_t pos);
    void endTransactionLocks(Client& cl);
    // Undoes what runtimes that died left in transactions on files in `folder`.
    static void recoverFolder(const std::string& folder);
    // The same for the folder of `o`'s file, when a journal there has lost its owner.
    void recoverOrphans(const Open& o);
    // This runtime's user name and address, as the holder information gives them.
    static const std::vector<uint8_t>& runtimeInfo();

    std::map<uint32_t, Open> opens_;
    std::map<ClientId, Client> clients_;
    Waits waits_;
    JournalWatch orphans_;
    // Journals whose rollback failed: held (so locked as ours) to the engine's end, then
    // left on disk for the next recovery.
    std::vector<std::shared_ptr<Journal>> unfinished_;
};

// The runtime's one record manager, and the call programs reach it through.
RecordManager& TheRecordManager();
int16_t RecordManagerCall(uint16_t operation, uint8_t* positionBlock, void* dataBuffer,
                          uint32_t* dataLength, void* keyBuffer, uint8_t keyLength,
                          int8_t keyNumber, const uint8_t* clientId);

// Whether the record manager can be had ("loaded"). It is built in, so it always can, unless
// a test or a setting says otherwise to show how the runtime copes with a missing one: then
// the call answers kStatusNotLoaded.
bool RecordManagerLoaded();
void SetRecordManagerLoadableForTest(bool loadable);

}  // namespace qel::rm
