// The record manager's locks and transactions: see record_manager.h for who holds what.
//
// Lock owners in a lock file are made from the open (its single and its multiple locks),
// from the client (its transaction) and one for a write's own short hold, so each reason
// for holding a record gives it back on its own.
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <pwd.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "data/dbase/table_codes.h"
#include "data/recman/record_manager.h"
#include "data/shared/lock_file.h"
#include "platform/bytes.h"

namespace qel::rm {

namespace {

constexpr uint32_t kTemporaryOwner = 0xFFFFFFFFu;
constexpr uint32_t kTransactionOwners = 0x80000000u;
constexpr std::chrono::milliseconds kLockRetry{10};
// The holder information in a lock slot: the address, then the user name.
constexpr size_t kInfoAddressAt = 0;
constexpr size_t kInfoNameAt = 4;

uint32_t SingleOwner(uint32_t open)
{
    return open * 2;
}

uint32_t MultipleOwner(uint32_t open)
{
    return open * 2 + 1;
}

// The files one undo run needs, each opened once.
class UndoFiles {
public:
    int16_t get(const std::string& path, RmFile*& out)
    {
        auto it = files_.find(path);
        if (it != files_.end()) {
            out = it->second.get();
            return kStatusSuccess;
        }
        std::unique_ptr<RmFile> file;
        if (const int16_t rc = RmFile::open(path, false, file); rc != kStatusSuccess) return rc;
        out = (files_[path] = std::move(file)).get();
        return kStatusSuccess;
    }

private:
    std::map<std::string, std::unique_ptr<RmFile>> files_;
};

// Undoes one journal entry: kStatusSuccess, kStatusBusy, or another failure.
int16_t UndoChange(const JournalEntry& e, UndoFiles& files)
{
    if (e.kind != kJournalRmInserted && e.kind != kJournalRmRecord && e.kind != kJournalRmRemoved)
        return kStatusInvalidOperation;
    std::error_code ec;
    if (!std::filesystem::exists(e.path, ec)) return kStatusSuccess;  // the file is gone
    if (e.position == 0 || e.position > UINT32_MAX) return kStatusInvalidRecordAddress;
    RmFile* file = nullptr;
    if (const int16_t rc = files.get(e.path, file); rc != kStatusSuccess) return rc;
    const auto pos = static_cast<uint32_t>(e.position);
    // Each change is undone only while the record is what the change made it: the change
    // may have died before its commit, or another runtime changed the record after this
    // one's locks went, and that is committed work.
    if (e.kind == kJournalRmInserted) return file->undo(pos, &e.data, nullptr);
    if (e.kind == kJournalRmRecord) return file->undo(pos, &e.after, &e.data);
    return file->undo(pos, nullptr, &e.data);  // removed, and no position is given twice
}

// The undo a recovery runs, and a rollback over both engines: it waits for a busy file as the
// record manager's own rollback does, with the runtime's waits. table::kSuccess or
// table::kErrJournal, as the journal wants.
int RecoveryUndo(const JournalEntry& e)
{
    UndoFiles files;
    const int16_t rc = TheRecordManager().waits().whileBusy(
        [&] { return UndoChange(e, files); }, kStatusBusy, kStatusFileLocked);
    return rc == kStatusSuccess ? table::kSuccess : table::kErrJournal;
}

void RegisterUndo()
{
    static std::once_flag once;
    std::call_once(once, [] {
        for (JournalKind kind : {kJournalRmInserted, kJournalRmRecord, kJournalRmRemoved})
            RegisterJournalUndo(kind, RecoveryUndo);
    });
}

uint32_t NextClientNumber()
{
    static uint32_t next = 1;
    return next++;
}

// The first IPv4 address of an interface that is up and no loopback, else the loopback.
std::array<uint8_t, 4> HostAddress()
{
    std::array<uint8_t, 4> out{127, 0, 0, 1};
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return out;
    for (ifaddrs* a = list; a; a = a->ifa_next) {
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET) continue;
        if (!(a->ifa_flags & IFF_UP) || (a->ifa_flags & IFF_LOOPBACK)) continue;
        const auto* in = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
        std::memcpy(out.data(), &in->sin_addr.s_addr, out.size());
        break;
    }
    ::freeifaddrs(list);
    return out;
}

std::string UserName()
{
    passwd pw{};
    passwd* found = nullptr;
    char buf[1024];
    if (::getpwuid_r(::geteuid(), &pw, buf, sizeof buf, &found) == 0 && found && pw.pw_name)
        return pw.pw_name;
    const char* user = std::getenv("USER");
    return user ? user : "";
}

}  // namespace

RecordManager::RecordManager()
{
    RegisterUndo();
}

RecordManager::~RecordManager()
{
    for (auto& [id, cl] : clients_) rollBack(cl);
    closeWhere(nullptr);
}

const std::vector<uint8_t>& RecordManager::runtimeInfo()
{
    static const std::vector<uint8_t> info = [] {
        std::vector<uint8_t> b(LockFile::kHolderInfoSize, 0);
        const auto address = HostAddress();
        std::copy(address.begin(), address.end(), b.begin() + kInfoAddressAt);
        const std::string user = UserName().substr(0, kHolderNameSize - 1);
        std::copy(user.begin(), user.end(), b.begin() + kInfoNameAt);
        return b;
    }();
    return info;
}

void RecordManager::recoverFolder(const std::string& folder)
{
    int recovered = 0;
    // Our kinds go to the registered undo. Another engine's entries are left for it, as a
    // held record is: ours are undone now and the journal stays for that engine to finish.
    Journal::recover(
        folder, [](const JournalEntry&) { return table::kLocked; }, recovered);
}

void RecordManager::recoverOrphans(const Open& o)
{
    const std::string folder = std::filesystem::path(o.path).parent_path().string();
    if (orphans_.orphanIn(folder)) recoverFolder(folder);
}

RecordManager::Client& RecordManager::client(const ClientId& id)
{
    auto [it, added] = clients_.try_emplace(id);
    if (added) it->second.number = NextClientNumber();
    return it->second;
}

bool RecordManager::heldByOtherClient(const Open& o, uint32_t pos) const
{
    for (const auto& [id, other] : opens_)
        if (other.path == o.path && other.client != o.client &&
            (other.single == pos || other.multiple.contains(pos)))
            return true;
    for (const auto& [id, cl] : clients_)
        if (id != o.client && cl.locked.contains({o.path, pos})) return true;
    return false;
}

int16_t RecordManager::takeRecord(Open& o, uint32_t owner, uint32_t pos)
{
    if (heldByOtherClient(o, pos)) {
        o.refused = pos;
        return kStatusRecordLocked;
    }
    if (!o.locks) return kStatusSuccess;
    long item = 0;
    if (o.locks->lockRecord(owner, pos, item) == table::kSuccess) return kStatusSuccess;
    o.refused = pos;
    return item == LockFile::kFileItem ? kStatusFileLocked : kStatusRecordLocked;
}

void RecordManager::releaseRecord(Open& o, uint32_t owner, uint32_t pos)
{
    if (o.locks) o.locks->unlockRecord(owner, pos);
}

int16_t RecordManager::lockForGet(Open& o, uint32_t pos, uint16_t bias,
                                  const std::function<int16_t()>& afterWait)
{
    if (bias == 0) return kStatusSuccess;
    const bool multiple = bias >= kBiasMultipleWait;
    const bool wait = bias == kBiasLockWait || bias == kBiasMultipleWait;
    if (multiple ? o.multiple.contains(pos) : o.single == pos) return kStatusSuccess;
    const uint32_t owner = multiple ? MultipleOwner(o.id) : SingleOwner(o.id);
    const uint32_t id = o.id;
    // A wait is bounded and keeps the runtime's messages flowing: the holder may be a
    // program of this very runtime, or a user gone to lunch.
    const auto deadline = std::chrono::steady_clock::now() + waits_.lock;
    bool waited = false;
    for (;;) {
        const int16_t rc = takeRecord(o, owner, pos);
        if (rc == kStatusSuccess) {
            recoverOrphans(o);
            if (!waited || !afterWait) break;
            // The holder may have written or removed the record meanwhile.
            if (const int16_t again = afterWait(); again != kStatusSuccess) {
                releaseRecord(o, owner, pos);
                return again;
            }
            break;
        }
        if (!wait || std::chrono::steady_clock::now() >= deadline) return rc;
        waited = true;
        waits_.pause(kLockRetry);
        // What ran meanwhile may have closed the open.
        if (!opens_.contains(id)) return kStatusFileNotOpen;
    }
    if (multiple) {
        o.multiple.insert(pos);
    } else {
        if (o.single) releaseRecord(o, owner, o.single);
        o.single = pos;
    }
    return kStatusSuccess;
}

void RecordManager::releaseOpenLocks(Open& o)
{
    if (o.single) releaseRecord(o, SingleOwner(o.id), o.single);
    o.single = 0;
    for (uint32_t pos : o.multiple) releaseRecord(o, MultipleOwner(o.id), pos);
    o.multiple.clear();
}

int16_t RecordManager::unlock(Call& c, Open& o)
{
    if (c.keyNumber >= 0) {
        if (o.single) releaseRecord(o, SingleOwner(o.id), o.single);
        o.single = 0;
        return kStatusSuccess;
    }
    if (c.keyNumber == kUnlockMultipleOne) {
        if (!c.data || c.dataLength < kPositionSize) return kStatusDataBufferLength;
        const uint32_t pos = loadLE<uint32_t>(c.data);
        if (o.multiple.erase(pos) != 0) releaseRecord(o, MultipleOwner(o.id), pos);
        return kStatusSuccess;
    }
    if (c.keyNumber == kUnlockMultipleAll) {
        for (uint32_t pos : o.multiple) releaseRecord(o, MultipleOwner(o.id), pos);
        o.multiple.clear();
        return kStatusSuccess;
    }
    return kStatusInvalidKeyNumber;
}

int16_t RecordManager::beginWrite(Open& o, uint32_t pos, const std::vector<uint8_t>* after,
                                  bool& temporary)
{
    temporary = false;
    Client& cl = client(o.client);
    if (cl.inTran) {
        int16_t rc = holdForTransaction(cl, o, pos);
        if (rc != kStatusSuccess) return rc;
        recoverOrphans(o);
        std::vector<uint8_t> image;
        rc = o.file->read(pos, image);
        if (rc == kStatusSuccess)
            rc = journal(cl, o, after ? kJournalRmRecord : kJournalRmRemoved, pos,
                         std::move(image), after ? *after : std::vector<uint8_t>{});
        return rc;
    }
    if (heldByOtherClient(o, pos)) {
        o.refused = pos;
        return kStatusRecordLocked;
    }
    if (o.locks && !o.locks->holdsRecord(pos)) {
        const int16_t rc = takeRecord(o, kTemporaryOwner, pos);
        if (rc != kStatusSuccess) return rc;
        temporary = true;
    }
    recoverOrphans(o);
    return kStatusSuccess;
}

void RecordManager::endWrite(Open& o, uint32_t pos, bool temporary, bool written)
{
    if (temporary) releaseRecord(o, kTemporaryOwner, pos);
    // A record written is given back by its single lock: the lock was taken to write it.
    if (written && o.single == pos) {
        releaseRecord(o, SingleOwner(o.id), pos);
        o.single = 0;
    }
}

int16_t RecordManager::holdForTransaction(Client& cl, Open& o, uint32_t pos)
{
    if (cl.locked.contains({o.path, pos})) return kStatusSuccess;
    const int16_t rc = takeRecord(o, kTransactionOwners | cl.number, pos);
    if (rc != kStatusSuccess) return rc;
    cl.locked.insert({o.path, pos});
    if (o.locks) cl.held[o.path] = o.locks;
    return kStatusSuccess;
}

int16_t RecordManager::journal(Client& cl, const Open& o, JournalKind kind, uint32_t pos,
                               std::vector<uint8_t> data, std::vector<uint8_t> after)
{
    if (!cl.journal) {
        const std::string folder = std::filesystem::path(o.path).parent_path().string();
        std::unique_ptr<Journal> own;
        if (Journal::open(folder, "rm" + std::to_string(cl.number), own) != table::kSuccess)
            return kStatusIoError;
        cl.journal = std::move(own);
    }
    const int rc = cl.journal->add({kind, o.path, pos, std::move(data), std::move(after)});
    return rc == table::kSuccess ? kStatusSuccess : kStatusIoError;
}

void RecordManager::endTransactionLocks(Client& cl)
{
    for (const auto& [path, locks] : cl.held) locks->unlockAll(kTransactionOwners | cl.number);
    cl.held.clear();
    cl.locked.clear();
    cl.inTran = false;
    if (cl.sharedJournal) cl.journal.reset();
    cl.sharedJournal = false;
}

bool RecordManager::shareJournal(const ClientId& id, std::shared_ptr<Journal> journal)
{
    Client& cl = client(id);
    if (cl.inTran) return false;
    cl.journal = std::move(journal);
    cl.sharedJournal = cl.journal != nullptr;
    return true;
}

int16_t RecordManager::beginTransaction(Call& c)
{
    Client& cl = client(c.client);
    if (cl.inTran) return kStatusTransactionActive;
    cl.inTran = true;
    return kStatusSuccess;
}

int16_t RecordManager::endTransaction(Call& c)
{
    auto it = clients_.find(c.client);
    if (it == clients_.end() || !it->second.inTran) return kStatusNoTransaction;
    Client& cl = it->second;
    // Every change is durable in its file already (each commits on its own): emptying the
    // journal is the commit. A shared journal is its owner's to empty, with its own changes.
    if (!cl.sharedJournal) {
        if (cl.journal && cl.journal->clear() != table::kSuccess) return kStatusIoError;
        cl.journal.reset();
    }
    endTransactionLocks(cl);
    return kStatusSuccess;
}

int16_t RecordManager::abortTransaction(Call& c)
{
    auto it = clients_.find(c.client);
    if (it == clients_.end() || !it->second.inTran) return kStatusNoTransaction;
    return rollBack(it->second);
}

int16_t RecordManager::rollBack(Client& cl)
{
    if (!cl.inTran) return kStatusSuccess;
    int16_t result = kStatusSuccess;
    if (cl.journal && !cl.sharedJournal) {
        UndoFiles files;
        const auto& entries = cl.journal->entries();
        for (auto e = entries.rbegin(); e != entries.rend(); ++e) {
            const int16_t rc = whileBusy([&] { return UndoChange(*e, files); });
            // A file that stayed busy says so; any other failure is the file's.
            if (rc != kStatusSuccess && result != kStatusFileLocked)
                result = rc == kStatusFileLocked ? kStatusFileLocked : kStatusIoError;
        }
        if (result == kStatusSuccess && cl.journal->clear() != table::kSuccess)
            result = kStatusIoError;
        if (result == kStatusSuccess) {
            cl.journal.reset();
        } else {
            // What could not be undone stays journaled, and locked as ours, until this
            // engine ends; then the next recovery in the folder finishes it.
            unfinished_.push_back(std::move(cl.journal));
        }
    }
    endTransactionLocks(cl);
    return result;
}

int16_t RecordManager::lockHolder(Call& c, Open& o)
{
    static constexpr uint8_t kRequest[4] = {'E', 'x', 'S', 't'};
    if (!c.data || c.dataLength < kHolderRequestSize) return kStatusDataBufferLength;
    if (std::memcmp(c.data, kRequest, sizeof kRequest) != 0) return kStatusInvalidOperation;
    std::vector<uint8_t> info;
    bool found = false;
    if (o.refused != 0) {
        if (heldByOtherClient(o, o.refused)) {
            info = runtimeInfo();
            found = true;
        } else if (o.locks) {
            found = o.locks->recordHolder(o.refused, info);
        }
    }
    std::fill(c.data + sizeof kRequest, c.data + kHolderRequestSize, uint8_t{0});
    if (found) {
        std::copy_n(info.begin() + kInfoAddressAt, 4, c.data + kHolderAddressAt);
        const auto name = info.begin() + kInfoNameAt;
        // The name is NUL padded; the last byte stays NUL whatever the slot held.
        std::copy_n(name, kHolderNameSize - 1, c.data + kHolderNameAt);
    }
    c.dataLength = kHolderRequestSize;
    return kStatusSuccess;
}

}  // namespace qel::rm
