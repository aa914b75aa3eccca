// The lock layer: one runtime's locks on one table file, as Linux open-file-description
// locks at fixed offsets far beyond any data the file can hold, so that every runtime on
// the data folder sees them and a killed runtime's locks vanish with its descriptors.
//
// Invariants:
//  - One LockFile per file (device and inode) per process, with its own descriptor: all the
//    runtime's locks on a file go through that one description, since locks taken through
//    two descriptions of one process would conflict with each other. A child made by fork
//    never reuses its parent's LockFile (the description would be shared with the parent).
//  - The runtime is the lock owner towards other runtimes; inside it, each lock remembers
//    which owners (table handles, or a context holding locks to the end of its transaction)
//    took it, and the byte is released when the last of them lets go. Two owners in one
//    runtime never conflict.
//  - A record locker holds the file byte shared and the record's byte exclusive; a file
//    lock holds the file byte exclusive. So a conflict on the file byte is a file lock
//    (item -1) and a conflict on a record byte is that record.
//  - Every lock is one try, except the append byte, which is held only for the few writes
//    of one append and is waited for, and an open's shared hold of the open byte, which
//    waits a little for another opener's momentary exclusive look to pass.
//  - The open byte is held shared by every open and exclusive by a deny-write open; a
//    runtime that gets it exclusive even for a moment has the file to itself.
//  - Holder slots are only for a lock file that holds no data (a sidecar): the runtime that
//    claims a slot holds its slot byte exclusive and writes who it is into the file at the
//    slot's place, and holds a holder byte (record, slot) shared beside each record byte.
//    Another runtime finds a record's holder by testing those bytes, without taking them.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace qel {

class LockFile {
public:
    // Item of a failed lock that was refused on the file byte.
    static constexpr long kFileItem = -1;

    ~LockFile();
    LockFile(const LockFile&) = delete;
    LockFile& operator=(const LockFile&) = delete;

    // The runtime's LockFile of `path`, opened for one more opener. A deny-write opener
    // takes the open byte exclusive. `first` tells whether no other runtime had the file
    // open. table::kErrOpen, or table::kErrAccess when another runtime's open forbids it.
    static int open(const std::string& path, bool denyWrite, std::shared_ptr<LockFile>& out,
                    bool& first);
    // One opener fewer (a deny-write opener gives its exclusive hold back).
    void close(bool denyWrite);

    // 0, or table::kLocked with `item` set (kFileItem or the record number).
    int lockRecord(uint32_t owner, uint32_t recno, long& item);
    int lockFile(uint32_t owner, long& item);
    void unlockRecord(uint32_t owner, uint32_t recno);
    void unlockFile(uint32_t owner);
    // Every lock of `owner`; the records it holds except `keep` (0: none kept).
    void unlockAll(uint32_t owner);
    void unlockRecordsExcept(uint32_t owner, uint32_t keep);
    // Hands every lock of `from` to `to` (locks to be held to the end of a transaction).
    void transfer(uint32_t from, uint32_t to);

    // Holder slots (sidecar lock files only: the slot's record is written into the file).
    static constexpr size_t kHolderSlots = 64;
    static constexpr size_t kHolderInfoSize = 128;
    // Claims a free slot for this runtime and writes `info` (at most kHolderInfoSize bytes)
    // into it; false when every slot is taken. Records locked from now on name the slot.
    bool claimHolderSlot(const std::vector<uint8_t>& info);
    // The info of the runtime that holds `recno`: this runtime's own when it holds it, else
    // the slot found on the record's holder bytes. False when no holder is found.
    bool recordHolder(uint32_t recno, std::vector<uint8_t>& info);

    bool holdsRecord(uint32_t recno) const;  // by any owner in this runtime
    bool holdsFile() const { return !fileOwners_.empty(); }
    bool ownsRecord(uint32_t owner, uint32_t recno) const;

    // The append byte (waited for), under the file byte held shared: 0 or table::kLocked
    // (item kFileItem) when another runtime holds the file lock. Nested calls in one
    // runtime only count.
    int beginAppend(long& item);
    void endAppend();

    // Whether no other runtime has the file open now.
    bool alone();
    // Forces written data of the file to disk.
    int sync();

private:
    enum class Hold { None, Shared, Exclusive };
    LockFile() = default;
    bool set(int64_t offset, Hold hold, bool wait = false);
    // The open byte shared, waiting out another opener's momentary exclusive look.
    bool takeSharedOpen();
    Hold wantedFileHold() const;
    bool applyFileHold();
    Hold wantedOpenHold() const;

    int fd_ = -1;
    int pid_ = 0;
    int slot_ = -1;
    std::vector<uint8_t> slotInfo_;
    uint64_t dev_ = 0, ino_ = 0;
    std::map<uint32_t, std::multiset<uint32_t>> records_;
    std::multiset<uint32_t> fileOwners_;
    int appendDepth_ = 0;
    Hold fileHold_ = Hold::None;
    int openers_ = 0;
    int denyWriters_ = 0;
    Hold openHold_ = Hold::None;
};

}  // namespace qel
