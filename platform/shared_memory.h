// Named shared memory, cross-process locks and the endpoints by which runtimes of one user
// find and reach each other.
//
// Everything here lives under one owner-only runtime folder ($XDG_RUNTIME_DIR/qelpro, or
// /tmp/qelpro-<uid>) and under owner-only POSIX shared-memory names that carry the user id,
// so two users on one data folder never meet and no other user can read or steer a runtime.
//
// Invariants:
//  - A name handed to the system never holds "/", "\" or NUL, carries the effective uid and
//    stays within kMaxSharedNameLength; a longer identity keeps a readable prefix and ends in
//    a hash of the whole, so two identities never share a name by being cut short.
//  - Anything found under our names that is not ours (another owner, group or other access,
//    a symlink) is refused, never used.
//  - A segment opens and closes under its NamedLock. Every open segment holds a shared flock
//    on the segment's "users" file; the one close that can take it exclusively is the last
//    user, and removes the segment and both its lock files, so nothing piles up. The kernel
//    drops the flock of a process that dies, so a crash never keeps a segment alive for
//    ever nor blocks a later start: an open that finds the users lock free takes over what
//    the dead left under the name and makes the segment afresh.
//  - An instance is alive exactly while its endpoint holds the exclusive flock of its
//    instance lock file. A recycled process id without that lock reads as dead.
//
// Why flock and not a named POSIX semaphore for the cross-process lock: a process killed
// while it holds a semaphore leaves it taken and every later runtime on that folder hangs;
// the kernel releases a flock when its holder dies. The lock file also sits in the
// owner-only folder, where a semaphore name in /dev/shm could be taken by anyone first.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "platform/address_space.h"

namespace qel {

// A runtime's id among the runtimes: its process id. It stands where the original kept a
// window handle. 0 and negative values are no instance.
using InstanceId = int32_t;

// ---- Names and the runtime folder --------------------------------------------------------

// The longest name we build, leaving room under the file-name limit (255) for the suffixes
// of the lock files that go with it.
inline constexpr std::size_t kMaxSharedNameLength = 240;

// The name of a shared object of `uid` for `identity` (a data folder's key): "/", "\" and
// NUL become "_", then "." and the uid follow. No leading slash.
std::string SharedObjectName(std::string_view identity, uid_t uid);
std::string SharedObjectName(std::string_view identity);

// The owner-only folder for lock files and instance sockets, created when missing. Throws
// std::system_error when it cannot be made, or exists but is not a folder owned by this
// user with no access for others.
std::filesystem::path RuntimeFolder();

// ---- Cross-process lock ------------------------------------------------------------------

// An exclusive lock among processes, held on a file of the runtime folder. Satisfies
// Lockable, so std::lock_guard / std::unique_lock work with it. Not recursive: locking twice
// from one object blocks. Two objects on one name exclude each other even in one process.
class NamedLock {
public:
    // `fileName` is a plain name inside the runtime folder. Throws std::system_error.
    explicit NamedLock(const std::string& fileName);
    ~NamedLock();
    NamedLock(const NamedLock&) = delete;
    NamedLock& operator=(const NamedLock&) = delete;

    void lock();
    bool try_lock();
    void unlock();
    // Removes the lock file; only while this object holds the lock. Waiters notice that the
    // file they locked is gone and lock the name afresh, so no two ever hold it at once.
    void removeWhileHeld() noexcept;

private:
    bool lockedCurrentFile();

    std::string fileName_;
    int fd_ = -1;
};

// ---- Shared segments ---------------------------------------------------------------------

// A named shared-memory segment: a 4-byte open count, then `size` data bytes. The count is
// kept for the layout's sake; whether a close is the last one is decided by the users
// flock, which a crash cannot leave wrong.
class SharedSegment {
public:
    static constexpr std::size_t kHeaderSize = 4;

    // Opens the segment named for `identity`, creating it (zero-filled) when it does not
    // exist. With `space`, the segment is mapped inside that program address space, so
    // programs can reach it by address (programAddress()). Throws std::system_error.
    SharedSegment(std::string_view identity, std::size_t size, AddressSpace* space = nullptr);
    ~SharedSegment();
    SharedSegment(const SharedSegment&) = delete;
    SharedSegment& operator=(const SharedSegment&) = delete;

    // True when this open made the segment.
    bool created() const { return created_; }
    const std::string& name() const { return name_; }
    std::span<uint8_t> data() { return {base_ + kHeaderSize, size_}; }
    std::span<const uint8_t> data() const { return {base_ + kHeaderSize, size_}; }
    uint32_t openCount() const;
    // The program address of the first data byte; 0 when not mapped in a program space.
    VAddr programAddress() const { return programData_; }

    // Serialises the users of this segment (and its open and close).
    NamedLock& lock() { return lock_; }

    // Unmaps; the last user's close removes the segment. Later calls do nothing.
    void close() noexcept;
    bool isOpen() const { return base_ != nullptr; }

private:
    void mapInto(AddressSpace& space, int fd, std::size_t length);
    void unmap() noexcept;
    std::atomic_ref<uint32_t> openCounter() const;

    std::string name_;
    NamedLock lock_;
    int fd_ = -1;
    int usersFd_ = -1;
    uint8_t* base_ = nullptr;
    std::size_t size_ = 0;
    std::size_t mapLength_ = 0;
    bool created_ = false;
    AddressSpace* space_ = nullptr;
    VAddr extent_ = 0;
    VAddr programData_ = 0;
};

// True when a segment of that identity exists now (for checks and clean-up).
bool SharedSegmentExists(std::string_view identity);
// Removes a segment of that identity whatever its users (tests' clean-up after a failure).
void RemoveSharedSegment(std::string_view identity) noexcept;

// ---- Instances ---------------------------------------------------------------------------

// A request from one runtime to another, in place of a window message.
struct InstanceMessage {
    InstanceId sender = 0;  // as the kernel vouches for it, never as the sender claims
    uint32_t message = 0;
    int32_t wParam = 0;
    int32_t lParam = 0;
    friend bool operator==(const InstanceMessage&, const InstanceMessage&) = default;
};

// Where the answer to a query goes: one end of a socket pair that the asking runtime handed
// over with its request. Move-only; a reply that is never sent tells the asker "no answer"
// as soon as it goes.
class InstanceReply {
public:
    InstanceReply() = default;
    explicit InstanceReply(int fd) : fd_(fd) { }
    ~InstanceReply();
    InstanceReply(InstanceReply&& other) noexcept : fd_(std::exchange(other.fd_, -1)) { }
    InstanceReply& operator=(InstanceReply&& other) noexcept;
    InstanceReply(const InstanceReply&) = delete;
    InstanceReply& operator=(const InstanceReply&) = delete;

    // True when the sender waits for an answer.
    bool wanted() const { return fd_ >= 0; }
    // Sends the answer without blocking (an asker that gave up is no error) and closes.
    void send(int32_t answer) noexcept;

private:
    int fd_ = -1;
};

struct InstanceRequest {
    InstanceMessage message;
    InstanceReply reply;
};

// This runtime as the others see it: the instance lock that tells it is alive, and a local
// datagram socket in the runtime folder on which it receives requests. One per process.
class InstanceEndpoint {
public:
    // Throws std::system_error, also when this process already has an endpoint.
    InstanceEndpoint();
    ~InstanceEndpoint();
    InstanceEndpoint(const InstanceEndpoint&) = delete;
    InstanceEndpoint& operator=(const InstanceEndpoint&) = delete;

    InstanceId id() const { return id_; }
    // Readable when a request waits; for a socket notifier.
    int socketFd() const { return socket_; }
    // The next waiting request, without blocking. Datagrams from another user, of the
    // wrong size or with anything attached but one reply channel are dropped.
    std::optional<InstanceMessage> receive();
    // The same, with the channel for the answer when the sender asked a question.
    std::optional<InstanceRequest> receiveRequest();

private:
    InstanceId id_ = 0;
    int lock_ = -1;
    int socket_ = -1;
    std::filesystem::path lockPath_;
    std::filesystem::path socketPath_;
};

// Whether the instance `id` is a live runtime of this user.
bool InstanceAlive(InstanceId id);

// Posts a request to a live instance. False when it is not alive or its queue is full.
bool PostToInstance(InstanceId to, uint32_t message, int32_t wParam = 0, int32_t lParam = 0);

// Asks a live instance a question and waits at most `timeoutMs` for its answer. Nothing when
// it is not alive, does not answer in time or drops the question. The answer can come only
// from the process that received the question on that instance's socket, which sits in this
// user's private runtime folder.
std::optional<int32_t> QueryInstance(InstanceId to, uint32_t message, int32_t wParam = 0,
                                     int32_t lParam = 0, int timeoutMs = 2000);

}  // namespace qel
