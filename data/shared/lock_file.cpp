// The lock layer: see lock_file.h for the lock bytes and the invariants they keep.
#include "data/shared/lock_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <thread>
#include <utility>
#include <vector>

#include "data/dbase/table_codes.h"

namespace qel {

namespace {

// Far past the largest table the format allows (a 65,535-byte header plus 2^31 records of
// 65,535 bytes is below 2^47), so no lock ever covers data that readers touch.
constexpr int64_t kLockBase = int64_t{1} << 62;
constexpr int64_t kFileByte = kLockBase;
constexpr int64_t kAppendByte = kLockBase + 1;
constexpr int64_t kOpenByte = kLockBase + 2;
constexpr int64_t kFirstRecordByte = kLockBase + 16;

int64_t RecordByte(uint32_t recno)
{
    return kFirstRecordByte + recno;
}

// Holder slots and holder bytes, far past the record bytes (which end below 2^33 above the
// base).
constexpr int64_t kSlotBase = kLockBase + (int64_t{1} << 40);
constexpr int64_t kHolderBase = kSlotBase + static_cast<int64_t>(LockFile::kHolderSlots);

int64_t SlotByte(int slot)
{
    return kSlotBase + slot;
}

// Every record has a run of kHolderSlots bytes, one per slot: record 3 with slot 5 lies 3 * 64 + 5
// = 197 bytes past kHolderBase.
int64_t HolderByte(uint32_t recno, int slot)
{
    return kHolderBase + static_cast<int64_t>(recno) * int64_t{LockFile::kHolderSlots} + slot;
}

struct FileKey {
    uint64_t dev, ino;
    auto operator<=>(const FileKey&) const = default;
};

// Weak pointers keep the registry from owning a LockFile: once the last shared pointer is gone,
// lock() gives null and open() puts a new one in the entry.
std::map<FileKey, std::weak_ptr<LockFile>>& Registry()
{
    static std::map<FileKey, std::weak_ptr<LockFile>> files;
    return files;
}

}  // namespace

LockFile::~LockFile()
{
    // Closing the description drops every lock still taken through it.
    if (fd_ >= 0) ::close(fd_);
}

// Replaces whatever this description held on the byte, so one call also turns shared into
// exclusive or back. A failed change leaves the earlier hold in place; false stands for a conflict
// and for any other fcntl error alike.
bool LockFile::set(int64_t offset, Hold hold, bool wait)
{
    // The OFD commands demand an l_pid of 0, which the zeroing gives.
    struct flock fl { };
    fl.l_type = hold == Hold::None ? F_UNLCK : hold == Hold::Shared ? F_RDLCK : F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = offset;
    fl.l_len = 1;
    for (;;) {
        if (::fcntl(fd_, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl) == 0) return true;
        if (errno != EINTR) return false;
    }
}

bool LockFile::takeSharedOpen()
{
    // Another runtime opening at the same moment holds the byte exclusive only while it looks
    // whether it is alone; on a loaded machine that moment can last a few milliseconds, and
    // failing then would refuse an open nobody denies. A runtime that denies writers holds it
    // for good, so the wait is short.
    for (int tries = 0; tries < 100; ++tries) {
        if (set(kOpenByte, Hold::Shared)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

// Derived from the bookkeeping alone, so callers change records_, fileOwners_ or appendDepth_
// first and call applyFileHold() after. With a file lock and two record locks the byte is
// exclusive; letting the file lock go lowers it to shared, not to none.
LockFile::Hold LockFile::wantedFileHold() const
{
    if (!fileOwners_.empty()) return Hold::Exclusive;
    if (!records_.empty() || appendDepth_ > 0) return Hold::Shared;
    return Hold::None;
}

// On failure fileHold_ still tells what is really held, and the caller has to take its bookkeeping
// back.
bool LockFile::applyFileHold()
{
    const Hold want = wantedFileHold();
    if (want == fileHold_) return true;
    if (!set(kFileByte, want)) return false;
    fileHold_ = want;
    return true;
}

LockFile::Hold LockFile::wantedOpenHold() const
{
    if (openers_ == 0) return Hold::None;
    return denyWriters_ > 0 ? Hold::Exclusive : Hold::Shared;
}

int LockFile::open(const std::string& path, bool denyWrite, std::shared_ptr<LockFile>& out,
                   bool& first)
{
    first = false;
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return table::kErrOpen;
    struct stat st { };
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return table::kErrOpen;
    }
    const FileKey key{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
    std::shared_ptr<LockFile> file = Registry()[key].lock();
    // An entry with another pid came through fork, so the child makes its own. Otherwise the new
    // descriptor is surplus; closing it drops no OFD lock of the first one.
    if (file && file->pid_ == ::getpid()) {
        ::close(fd);
    } else {
        file.reset(new LockFile);
        file->fd_ = fd;
        file->pid_ = ::getpid();
        file->dev_ = key.dev;
        file->ino_ = key.ino;
        Registry()[key] = file;
    }

    if (file->openers_ == 0) {
        // Whoever gets the open byte exclusive, if only for this moment, is alone.
        first = file->set(kOpenByte, Hold::Exclusive);
        // Another runtime has the file open: a deny-write open fails at once, any other may still
        // join with a shared hold.
        if (!first && (denyWrite || !file->takeSharedOpen())) return table::kErrAccess;
        ++file->openers_;
        file->denyWriters_ += denyWrite ? 1 : 0;
        file->openHold_ = file->wantedOpenHold();
        if (file->openHold_ != Hold::Exclusive) file->set(kOpenByte, file->openHold_);
    } else {
        // Only the first deny-write opener has to raise the byte, and the counters move after
        // that, so a refused open leaves them as they were.
        if (denyWrite && file->openHold_ != Hold::Exclusive) {
            if (!file->set(kOpenByte, Hold::Exclusive)) return table::kErrAccess;
            file->openHold_ = Hold::Exclusive;
        }
        ++file->openers_;
        file->denyWriters_ += denyWrite ? 1 : 0;
    }
    out = std::move(file);
    return table::kSuccess;
}

void LockFile::close(bool denyWrite)
{
    if (openers_ > 0) --openers_;
    if (denyWrite && denyWriters_ > 0) --denyWriters_;
    const Hold want = wantedOpenHold();
    if (want != openHold_ && set(kOpenByte, want)) openHold_ = want;
}

bool LockFile::alone()
{
    if (openHold_ == Hold::Exclusive) return true;
    if (!set(kOpenByte, Hold::Exclusive)) return false;
    set(kOpenByte, openHold_);
    return true;
}

int LockFile::lockRecord(uint32_t owner, uint32_t recno, long& item)
{
    if (auto it = records_.find(recno); it != records_.end()) {
        it->second.insert(owner);
        return table::kSuccess;
    }
    records_[recno].insert(owner);
    // The file byte comes before the record byte, so a file lock elsewhere is reported as
    // kFileItem. After a refusal the entry is erased before applyFileHold() runs again, which
    // drops the file byte if this record was the only reason for it.
    if (!applyFileHold()) {
        records_.erase(recno);
        applyFileHold();
        item = kFileItem;
        return table::kLocked;
    }
    if (!set(RecordByte(recno), Hold::Exclusive)) {
        records_.erase(recno);
        applyFileHold();
        item = static_cast<long>(recno);
        return table::kLocked;
    }
    // This byte only names the holder, so a failure here does not fail the lock.
    if (slot_ >= 0) set(HolderByte(recno, slot_), Hold::Shared);
    return table::kSuccess;
}

int LockFile::lockFile(uint32_t owner, long& item)
{
    const bool had = fileOwners_.contains(owner);
    fileOwners_.insert(owner);
    if (applyFileHold()) return table::kSuccess;
    if (!had) fileOwners_.erase(owner);
    item = kFileItem;
    return table::kLocked;
}

void LockFile::unlockRecord(uint32_t owner, uint32_t recno)
{
    auto it = records_.find(recno);
    // erase() by value drops all entries of the owner, so one unlock undoes repeated locks. The
    // byte is released when no owner is left.
    if (it == records_.end() || it->second.erase(owner) == 0) return;
    if (it->second.empty()) {
        set(RecordByte(recno), Hold::None);
        if (slot_ >= 0) set(HolderByte(recno, slot_), Hold::None);
        records_.erase(it);
        applyFileHold();
    }
}

void LockFile::unlockFile(uint32_t owner)
{
    if (fileOwners_.erase(owner) != 0) applyFileHold();
}

void LockFile::unlockRecordsExcept(uint32_t owner, uint32_t keep)
{
    for (auto it = records_.begin(); it != records_.end();) {
        if (it->first != keep && it->second.erase(owner) != 0 && it->second.empty()) {
            set(RecordByte(it->first), Hold::None);
            if (slot_ >= 0) set(HolderByte(it->first, slot_), Hold::None);
            it = records_.erase(it);
        } else {
            ++it;
        }
    }
    // One call after the loop settles the file byte for all the records released, and for the file
    // owner that unlockAll() erased before.
    applyFileHold();
}

void LockFile::unlockAll(uint32_t owner)
{
    fileOwners_.erase(owner);
    unlockRecordsExcept(owner, 0);
}

void LockFile::transfer(uint32_t from, uint32_t to)
{
    // No byte changes, as this runtime holds the same locks before and after; several entries of
    // `from` become one of `to`.
    for (auto& [recno, owners] : records_)
        if (owners.erase(from) != 0) owners.insert(to);
    if (fileOwners_.erase(from) != 0) fileOwners_.insert(to);
}

bool LockFile::claimHolderSlot(const std::vector<uint8_t>& info)
{
    if (slot_ >= 0) return true;
    // Padding or cutting to 128 bytes keeps the slots apart: slot 2 fills file bytes 256 to 383.
    std::vector<uint8_t> record(kHolderInfoSize, 0);
    std::copy_n(info.begin(), std::min(info.size(), record.size()), record.begin());
    for (int s = 0; s < static_cast<int>(kHolderSlots); ++s) {
        if (!set(SlotByte(s), Hold::Exclusive)) continue;
        const auto at = static_cast<off_t>(s * kHolderInfoSize);
        if (::pwrite(fd_, record.data(), record.size(), at) !=
            static_cast<ssize_t>(record.size())) {
            set(SlotByte(s), Hold::None);
            return false;
        }
        slot_ = s;
        slotInfo_ = std::move(record);
        // Records locked before the claim get their holder bytes here.
        for (const auto& [recno, owners] : records_) set(HolderByte(recno, slot_), Hold::Shared);
        return true;
    }
    return false;
}

bool LockFile::recordHolder(uint32_t recno, std::vector<uint8_t>& info)
{
    if (records_.contains(recno) && slot_ >= 0) {
        info = slotInfo_;
        return true;
    }
    for (int s = 0; s < static_cast<int>(kHolderSlots); ++s) {
        // Locks of our own description never show up as conflicts, so our slot has nothing to
        // test.
        if (s == slot_) continue;
        struct flock fl { };
        // A shared holder byte conflicts only with an exclusive request. F_OFD_GETLK sets l_type
        // to F_UNLCK when nothing is in the way.
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        fl.l_start = HolderByte(recno, s);
        fl.l_len = 1;
        if (::fcntl(fd_, F_OFD_GETLK, &fl) != 0 || fl.l_type == F_UNLCK) continue;
        info.assign(kHolderInfoSize, 0);
        const auto at = static_cast<off_t>(s * kHolderInfoSize);
        if (::pread(fd_, info.data(), info.size(), at) != static_cast<ssize_t>(info.size()))
            return false;
        return true;
    }
    return false;
}

bool LockFile::holdsRecord(uint32_t recno) const
{
    return records_.contains(recno);
}

bool LockFile::ownsRecord(uint32_t owner, uint32_t recno) const
{
    auto it = records_.find(recno);
    return it != records_.end() && it->second.contains(owner);
}

int LockFile::beginAppend(long& item)
{
    // The count rises first because applyFileHold() reads it; both failure paths lower it again.
    if (appendDepth_++ > 0) return table::kSuccess;
    if (!applyFileHold()) {
        --appendDepth_;
        item = kFileItem;
        return table::kLocked;
    }
    if (!set(kAppendByte, Hold::Exclusive, true)) {
        --appendDepth_;
        applyFileHold();
        return table::kErrLock;
    }
    return table::kSuccess;
}

void LockFile::endAppend()
{
    // Only the outermost end gives the byte back; an unmatched call does nothing.
    if (appendDepth_ == 0 || --appendDepth_ > 0) return;
    set(kAppendByte, Hold::None);
    applyFileHold();
}

int LockFile::sync()
{
    return ::fdatasync(fd_) == 0 ? table::kSuccess : table::kErrWrite;
}

}  // namespace qel
