// Shared segments, flock-based locks and instance endpoints. The invariants are listed at the
// top of shared_memory.h.
#include "platform/shared_memory.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCryptographicHash>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <system_error>

#include "platform/bytes.h"

namespace qel {

namespace {

[[noreturn]] void throwErrno(const std::string& what, int error = errno)
{
    throw std::system_error(error, std::generic_category(), what);
}

std::size_t pageSize()
{
    static const auto size = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    return size;
}

std::size_t roundUp(std::size_t v, std::size_t step)
{
    return (v + step - 1) / step * step;
}

// Owned by us and reachable by nobody else: what every object under our names must be.
bool ownerOnly(const struct stat& st)
{
    return st.st_uid == geteuid() && (st.st_mode & 077) == 0;
}

int openInFolder(const std::string& fileName, int flags)
{
    const auto path = RuntimeFolder() / fileName;
    int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return -1;
    struct stat st { };
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !ownerOnly(st)) {
        ::close(fd);
        errno = EACCES;
        return -1;
    }
    return fd;
}

int flockRetry(int fd, int op)
{
    int rc;
    do rc = flock(fd, op);
    while (rc != 0 && errno == EINTR);
    return rc;
}

std::string shmPath(const std::string& name)
{
    return "/" + name;
}

std::filesystem::path instanceFile(InstanceId id, const char* suffix)
{
    return RuntimeFolder() / ("instance-" + std::to_string(id) + suffix);
}

bool socketAddress(const std::filesystem::path& path, sockaddr_un& addr)
{
    const std::string& text = path.native();
    if (text.size() >= sizeof addr.sun_path) return false;
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, text.data(), text.size());
    return true;
}

constexpr std::size_t kMessageSize = 12;  // message, wParam, lParam; little-endian

}  // namespace

// ---- Names and the runtime folder --------------------------------------------------------

std::string SharedObjectName(std::string_view identity, uid_t uid)
{
    const std::string tail = "." + std::to_string(uid);
    std::string name(identity);
    for (char& c : name)
        if (c == '/' || c == '\\' || c == '\0') c = '_';
    if (name.size() + tail.size() > kMaxSharedNameLength) {
        // Hash the identity as given, so folders that differ only in a replaced character
        // or past the cut still get different names.
        const QByteArray digest =
            QCryptographicHash::hash(QByteArrayView(identity.data(), identity.size()),
                                     QCryptographicHash::Sha256)
                .toHex()
                .left(32);
        const std::size_t keep = kMaxSharedNameLength - tail.size() - 1 - digest.size();
        name.resize(keep);
        name += '~';
        name.append(digest.constData(), digest.size());
    }
    return name + tail;
}

std::string SharedObjectName(std::string_view identity)
{
    return SharedObjectName(identity, geteuid());
}

std::filesystem::path RuntimeFolder()
{
    std::filesystem::path folder;
    const char* xdg = std::getenv("XDG_RUNTIME_DIR");
    if (xdg != nullptr && xdg[0] == '/')
        folder = std::filesystem::path(xdg) / "qelpro";
    else
        folder = "/tmp/qelpro-" + std::to_string(geteuid());
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        throwErrno("cannot create the runtime folder " + folder.string());
    struct stat st { };
    if (lstat(folder.c_str(), &st) != 0) throwErrno("runtime folder " + folder.string());
    if (!S_ISDIR(st.st_mode) || !ownerOnly(st))
        throwErrno("runtime folder " + folder.string() + " is not private to this user", EACCES);
    return folder;
}

// ---- NamedLock ---------------------------------------------------------------------------

NamedLock::NamedLock(const std::string& fileName) : fileName_(fileName)
{
    fd_ = openInFolder(fileName_, O_RDWR | O_CREAT);
    if (fd_ < 0) throwErrno("lock file " + fileName_);
}

NamedLock::~NamedLock()
{
    if (fd_ >= 0) ::close(fd_);
}

// After taking the flock: is the file we hold still the one under the name? A holder may
// have removed it meanwhile (removeWhileHeld); then the name is locked afresh on a new file.
bool NamedLock::lockedCurrentFile()
{
    struct stat held {
    }, named{};
    const auto path = RuntimeFolder() / fileName_;
    if (fstat(fd_, &held) == 0 && stat(path.c_str(), &named) == 0 && held.st_ino == named.st_ino &&
        held.st_dev == named.st_dev)
        return true;
    flockRetry(fd_, LOCK_UN);
    ::close(fd_);
    fd_ = openInFolder(fileName_, O_RDWR | O_CREAT);
    if (fd_ < 0) throwErrno("lock file " + fileName_);
    return false;
}

void NamedLock::lock()
{
    do
        if (flockRetry(fd_, LOCK_EX) != 0) throwErrno("flock");
    while (!lockedCurrentFile());
}

bool NamedLock::try_lock()
{
    do {
        if (flockRetry(fd_, LOCK_EX | LOCK_NB) != 0) {
            if (errno == EWOULDBLOCK) return false;
            throwErrno("flock");
        }
    } while (!lockedCurrentFile());
    return true;
}

void NamedLock::unlock()
{
    flockRetry(fd_, LOCK_UN);  // cannot fail on a valid descriptor
}

void NamedLock::removeWhileHeld() noexcept
{
    try {
        unlink((RuntimeFolder() / fileName_).c_str());
    } catch (const std::system_error&) {
        // The folder is gone or not ours any more: nothing of ours to remove.
    }
}

// ---- SharedSegment -----------------------------------------------------------------------

SharedSegment::SharedSegment(std::string_view identity, std::size_t size, AddressSpace* space)
    : name_(SharedObjectName(identity)), lock_(name_ + ".lock"), size_(size)
{
    std::lock_guard guard(lock_);
    const std::string path = shmPath(name_);
    const std::size_t total = kHeaderSize + size;
    try {
        usersFd_ = openInFolder(name_ + ".users", O_RDWR | O_CREAT);
        if (usersFd_ < 0) throwErrno("users lock " + name_);
        // Every user holds the users lock shared, taken under the segment's lock, which we
        // hold: when it can be had alone, a segment under the name is one that runtimes which
        // died left behind. Ours, it is made afresh, zero-filled, as if none were there,
        // rather than handing its old size and contents to this run; one that others can
        // reach is refused below, never replaced.
        if (flockRetry(usersFd_, LOCK_EX | LOCK_NB) == 0) {
            const int left = shm_open(path.c_str(), O_RDONLY | O_CLOEXEC, 0);
            struct stat st { };
            if (left >= 0 && fstat(left, &st) == 0 && ownerOnly(st)) shm_unlink(path.c_str());
            if (left >= 0) ::close(left);
        }
        if (flockRetry(usersFd_, LOCK_SH) != 0) throwErrno("users lock " + name_);
        for (int attempt = 0; fd_ < 0; ++attempt) {
            fd_ = shm_open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (fd_ >= 0) {
                created_ = true;
                break;
            }
            if (errno != EEXIST) throwErrno("shm_open " + name_);
            fd_ = shm_open(path.c_str(), O_RDWR | O_CLOEXEC, 0);
            // Gone between the two calls (removed by hand): try creating once more.
            if (fd_ < 0 && (errno != ENOENT || attempt > 3)) throwErrno("shm_open " + name_);
        }
        struct stat st { };
        if (fstat(fd_, &st) != 0) throwErrno("fstat " + name_);
        if (!ownerOnly(st)) throwErrno("shared memory " + name_ + " is not ours", EACCES);
        // Never shrink: a peer may map more than we asked for.
        if (static_cast<std::size_t>(st.st_size) < total && ftruncate(fd_, total) != 0)
            throwErrno("ftruncate " + name_);
        mapLength_ = roundUp(total, pageSize());
        if (space != nullptr) {
            mapInto(*space, fd_, mapLength_);
        } else {
            void* p = mmap(nullptr, mapLength_, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
            if (p == MAP_FAILED) throwErrno("mmap " + name_);
            base_ = static_cast<uint8_t*>(p);
        }
    } catch (...) {
        unmap();
        if (usersFd_ >= 0) ::close(usersFd_);
        if (fd_ >= 0) ::close(fd_);
        if (created_) shm_unlink(path.c_str());
        throw;
    }
    openCounter().fetch_add(1);
}

// The segment goes over pages of an extent, aligned inside it: the address space's base is
// page-aligned, so a page-aligned program address is a page-aligned host address.
void SharedSegment::mapInto(AddressSpace& space, int fd, std::size_t length)
{
    const std::size_t page = pageSize();
    const std::size_t reserve = length + page;
    const VAddr extent = space.reserveExtent(reserve, reserve);
    if (extent == kNil) throwErrno("no room in the program address space for " + name_, ENOMEM);
    const auto aligned = static_cast<VAddr>(roundUp(extent, page));
    uint8_t* host = space.span(extent, reserve).data() + (aligned - extent);
    void* p = mmap(host, length, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED, fd, 0);
    if (p == MAP_FAILED) {
        const int error = errno;
        space.free(extent);
        throwErrno("mmap " + name_, error);
    }
    space_ = &space;
    extent_ = extent;
    base_ = host;
    programData_ = aligned + static_cast<VAddr>(kHeaderSize);
}

void SharedSegment::unmap() noexcept
{
    if (base_ == nullptr) return;
    if (space_ != nullptr) {
        // Put private zero pages back before the extent is handed out again, so a later
        // block never writes into the segment.
        mmap(base_, mapLength_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1,
             0);
        space_->free(extent_);
        space_ = nullptr;
        extent_ = programData_ = 0;
    } else {
        munmap(base_, mapLength_);
    }
    base_ = nullptr;
}

SharedSegment::~SharedSegment()
{
    close();
}

uint32_t SharedSegment::openCount() const
{
    if (base_ == nullptr) return 0;
    return openCounter().load();
}

// The one place the mapping is seen as a typed object: every user changes the count with
// atomic operations, which need a real uint32_t. The mapping is page-aligned.
std::atomic_ref<uint32_t> SharedSegment::openCounter() const
{
    return std::atomic_ref<uint32_t>(*reinterpret_cast<uint32_t*>(base_));
}

void SharedSegment::close() noexcept
{
    if (base_ == nullptr) return;
    try {
        std::lock_guard guard(lock_);
        auto count = openCounter();
        uint32_t n = count.load();
        while (n > 0 && !count.compare_exchange_weak(n, n - 1)) { }
        unmap();
        // Taking the users lock exclusively drops our shared hold even when it fails;
        // that is fine, we are leaving either way.
        if (flockRetry(usersFd_, LOCK_EX | LOCK_NB) == 0) {
            shm_unlink(shmPath(name_).c_str());
            // Every open takes the users lock under the segment's lock, so nobody is
            // between opening that file and locking it now.
            unlink((RuntimeFolder() / (name_ + ".users")).c_str());
            lock_.removeWhileHeld();
        }
    } catch (const std::system_error&) {
        unmap();  // the lock failed: keep the segment, a later last user removes it
    }
    ::close(usersFd_);
    ::close(fd_);
    usersFd_ = fd_ = -1;
}

bool SharedSegmentExists(std::string_view identity)
{
    int fd = shm_open(shmPath(SharedObjectName(identity)).c_str(), O_RDONLY | O_CLOEXEC, 0);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

void RemoveSharedSegment(std::string_view identity) noexcept
{
    shm_unlink(shmPath(SharedObjectName(identity)).c_str());
}

// ---- Instances ---------------------------------------------------------------------------

InstanceEndpoint::InstanceEndpoint() : id_(static_cast<InstanceId>(getpid()))
{
    lockPath_ = instanceFile(id_, ".lock");
    socketPath_ = instanceFile(id_, ".sock");
    try {
        lock_ = openInFolder(lockPath_.filename(), O_RDWR | O_CREAT);
        if (lock_ < 0) throwErrno("instance lock");
        if (flockRetry(lock_, LOCK_EX | LOCK_NB) != 0) throwErrno("instance lock");
        // We hold this id's lock, so a socket file under its name is a dead namesake's.
        unlink(socketPath_.c_str());
        sockaddr_un addr{};
        if (!socketAddress(socketPath_, addr)) throwErrno("instance socket path", ENAMETOOLONG);
        socket_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (socket_ < 0) throwErrno("instance socket");
        const int on = 1;
        if (setsockopt(socket_, SOL_SOCKET, SO_PASSCRED, &on, sizeof on) != 0)
            throwErrno("SO_PASSCRED");
        if (bind(socket_, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0)
            throwErrno("bind instance socket");
    } catch (...) {
        if (socket_ >= 0) ::close(socket_);
        if (lock_ >= 0) ::close(lock_);
        throw;
    }
}

InstanceEndpoint::~InstanceEndpoint()
{
    // Unlink while still holding the lock: nobody can take this id's files meanwhile.
    unlink(socketPath_.c_str());
    unlink(lockPath_.c_str());
    ::close(socket_);
    ::close(lock_);
}

std::optional<InstanceMessage> InstanceEndpoint::receive()
{
    auto request = receiveRequest();
    if (!request) return std::nullopt;
    return request->message;  // a reply channel goes with `request`: the asker gets no answer
}

std::optional<InstanceRequest> InstanceEndpoint::receiveRequest()
{
    for (;;) {
        uint8_t payload[kMessageSize + 1];
        iovec iov{payload, sizeof payload};
        // Room for the credentials and one descriptor; more descriptors truncate the control
        // data, and the kernel closes those that did not fit.
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred)) + CMSG_SPACE(sizeof(int))];
        msghdr msg{};
        msg.msg_iov = &iov;
        msg.msg_iovlen = 1;
        msg.msg_control = control;
        msg.msg_controllen = sizeof control;
        const ssize_t n = recvmsg(socket_, &msg, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        std::optional<ucred> cred;
        InstanceReply reply;  // owns any descriptor that came, so a dropped request closes it
        bool unexpected = false;
        for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c != nullptr; c = CMSG_NXTHDR(&msg, c)) {
            if (c->cmsg_level != SOL_SOCKET) {
                unexpected = true;
            } else if (c->cmsg_type == SCM_CREDENTIALS && c->cmsg_len == CMSG_LEN(sizeof(ucred))) {
                cred.emplace();
                std::memcpy(&*cred, CMSG_DATA(c), sizeof(ucred));
            } else if (c->cmsg_type == SCM_RIGHTS) {
                const std::size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
                for (std::size_t i = 0; i < count; ++i) {
                    int fd = -1;
                    std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof fd);
                    if (i == 0 && !reply.wanted())
                        reply = InstanceReply(fd);
                    else {
                        ::close(fd);
                        unexpected = true;
                    }
                }
            } else {
                unexpected = true;
            }
        }
        if (!cred || unexpected || (msg.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) != 0 ||
            n != kMessageSize || cred->uid != geteuid())
            continue;
        const std::span<const uint8_t> bytes(payload, kMessageSize);
        return InstanceRequest{InstanceMessage{static_cast<InstanceId>(cred->pid),
                                               peekU32(bytes, 0), peekI32(bytes, 4),
                                               peekI32(bytes, 8)},
                               std::move(reply)};
    }
}

InstanceReply::~InstanceReply()
{
    if (fd_ >= 0) ::close(fd_);
}

InstanceReply& InstanceReply::operator=(InstanceReply&& other) noexcept
{
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

void InstanceReply::send(int32_t answer) noexcept
{
    if (fd_ < 0) return;
    uint8_t payload[4];
    pokeI32(std::span<uint8_t>(payload), 0, answer);
    (void)::send(fd_, payload, sizeof payload, MSG_DONTWAIT | MSG_NOSIGNAL);
    ::close(fd_);
    fd_ = -1;
}

bool InstanceAlive(InstanceId id)
{
    if (id <= 0) return false;
    if (kill(id, 0) != 0 && errno == ESRCH) return false;
    const int fd = openInFolder(instanceFile(id, ".lock").filename(), O_RDONLY);
    if (fd < 0) return false;
    const bool held = flockRetry(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

namespace {

// Sends one request datagram to a live instance, with `replyFd` attached when it is not -1.
bool sendRequest(InstanceId to, uint32_t message, int32_t wParam, int32_t lParam, int replyFd)
{
    if (!InstanceAlive(to)) return false;
    sockaddr_un addr{};
    if (!socketAddress(instanceFile(to, ".sock"), addr)) return false;
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    uint8_t payload[kMessageSize];
    const std::span<uint8_t> bytes(payload);
    pokeU32(bytes, 0, message);
    pokeI32(bytes, 4, wParam);
    pokeI32(bytes, 8, lParam);
    iovec iov{payload, sizeof payload};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr msg{};
    msg.msg_name = &addr;
    msg.msg_namelen = sizeof addr;
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    if (replyFd >= 0) {
        msg.msg_control = control;
        msg.msg_controllen = sizeof control;
        cmsghdr* c = CMSG_FIRSTHDR(&msg);
        c->cmsg_level = SOL_SOCKET;
        c->cmsg_type = SCM_RIGHTS;
        c->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(c), &replyFd, sizeof replyFd);
    }
    const ssize_t n = sendmsg(fd, &msg, MSG_DONTWAIT | MSG_NOSIGNAL);
    ::close(fd);
    return n == static_cast<ssize_t>(sizeof payload);
}

}  // namespace

bool PostToInstance(InstanceId to, uint32_t message, int32_t wParam, int32_t lParam)
{
    return sendRequest(to, message, wParam, lParam, -1);
}

std::optional<int32_t> QueryInstance(InstanceId to, uint32_t message, int32_t wParam,
                                     int32_t lParam, int timeoutMs)
{
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) return std::nullopt;
    const bool sent = sendRequest(to, message, wParam, lParam, pair[1]);
    // Only the receiver holds the other end now, so end of file means it dropped the question.
    ::close(pair[1]);
    std::optional<int32_t> answer;
    if (sent) {
        pollfd p{pair[0], POLLIN, 0};
        int ready;
        do ready = poll(&p, 1, timeoutMs);
        while (ready < 0 && errno == EINTR);
        uint8_t payload[4];
        if (ready > 0 && recv(pair[0], payload, sizeof payload, MSG_DONTWAIT) == sizeof payload)
            answer = peekI32(std::span<const uint8_t>(payload), 0);
    }
    ::close(pair[0]);
    return answer;
}

}  // namespace qel
