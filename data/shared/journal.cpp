// The transaction journal: see journal.h for the protocol and its invariants.
//
// File layout: an 8-byte header, then entries of
//   u32 payload length | payload | u32 FNV-1a of the payload
// with the payload  u8 kind | u16 path length | path | u64 position | u32 data length | data |
// after (the rest). A reference is its own 8-byte header, then the journal's path.
#include "data/shared/journal.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <thread>

#include "data/dbase/table_codes.h"
#include "platform/bytes.h"

namespace qel {

namespace {

constexpr std::array<uint8_t, 8> kMagic = {'Q', 'E', 'L', 'J', 'N', 'L', '2', '\n'};
constexpr std::array<uint8_t, 8> kReferenceMagic = {'Q', 'E', 'L', 'J', 'R', 'E', 'F', '\n'};
constexpr std::size_t kMaxReferencePath = 4096;
constexpr uint32_t kMaxPayload = 64u << 20;  // far above one record or one path
constexpr const char* kPrefix = "QELPRO-";
constexpr const char* kSuffix = ".JNL";

JournalFaultHook g_fault = nullptr;

std::map<JournalKind, JournalUndo>& RegisteredUndo()
{
    static std::map<JournalKind, JournalUndo> undo;
    return undo;
}

uint32_t Fnv1a(const uint8_t* p, std::size_t n)
{
    uint32_t h = 2166136261u;
    for (std::size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 16777619u;
    return h;
}

bool WriteAll(int fd, uint64_t at, const uint8_t* p, std::size_t n)
{
    while (n > 0) {
        const ssize_t w = ::pwrite(fd, p, n, static_cast<off_t>(at));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        at += static_cast<uint64_t>(w);
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

bool ReadAll(int fd, uint64_t at, uint8_t* p, std::size_t n)
{
    while (n > 0) {
        const ssize_t r = ::pread(fd, p, n, static_cast<off_t>(at));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        p += r;
        at += static_cast<uint64_t>(r);
        n -= static_cast<std::size_t>(r);
    }
    return true;
}

// The owner holds byte 0 of its journal for its lifetime; a recovery holds bytes 0 and 1.
// So a journal held on byte 1 is being recovered, and whoever finds it so waits for the
// recovery to end rather than go on with what it is undoing still in the files.
constexpr off_t kOwnerByte = 0;
constexpr off_t kRecoveryBytes = 2;
constexpr auto kRecoveryWait = std::chrono::seconds(10);
constexpr auto kRecoveryPoll = std::chrono::milliseconds(5);
constexpr int64_t kRacySeconds = 2;

enum class Holder { Nobody, Owner, Recovery };

bool LockRange(int fd, off_t len)
{
    struct flock fl { };
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = kOwnerByte;
    fl.l_len = len;
    for (;;) {
        if (::fcntl(fd, F_OFD_SETLK, &fl) == 0) return true;
        if (errno != EINTR) return false;
    }
}

// Who holds the journal open on `fd`, as another description sees it. An error counts as
// the owner: nothing is undone on a guess.
Holder HolderOf(int fd)
{
    struct flock fl { };
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = kOwnerByte;
    fl.l_len = kRecoveryBytes;
    if (::fcntl(fd, F_OFD_GETLK, &fl) != 0) return Holder::Owner;
    if (fl.l_type == F_UNLCK) return Holder::Nobody;
    const bool coversRecoveryByte = fl.l_len == 0 || fl.l_start + fl.l_len > kOwnerByte + 1;
    return coversRecoveryByte ? Holder::Recovery : Holder::Owner;
}

// Takes a journal for recovery: false when its owner lives, or when another recovery of it
// outlasts the wait (it keeps the journal; the next recovery tries again).
bool ClaimForRecovery(int fd)
{
    const auto deadline = std::chrono::steady_clock::now() + kRecoveryWait;
    for (;;) {
        if (LockRange(fd, kRecoveryBytes)) return true;
        const Holder h = HolderOf(fd);
        if (h == Holder::Owner || std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(kRecoveryPoll);
    }
}

constexpr std::size_t kFixedPayload = 1 + 2 + 8 + 4;

std::vector<uint8_t> Encode(const JournalEntry& e)
{
    std::vector<uint8_t> out(4 + kFixedPayload + e.path.size() + e.data.size() + e.after.size() +
                             4);
    const std::size_t payload = out.size() - 8;
    storeLE<uint32_t>(out.data(), static_cast<uint32_t>(payload));
    std::size_t at = 4;
    out[at++] = static_cast<uint8_t>(e.kind);
    storeLE<uint16_t>(out.data() + at, static_cast<uint16_t>(e.path.size()));
    at += 2;
    std::memcpy(out.data() + at, e.path.data(), e.path.size());
    at += e.path.size();
    storeLE<uint64_t>(out.data() + at, e.position);
    at += 8;
    storeLE<uint32_t>(out.data() + at, static_cast<uint32_t>(e.data.size()));
    at += 4;
    if (!e.data.empty()) std::memcpy(out.data() + at, e.data.data(), e.data.size());
    at += e.data.size();
    if (!e.after.empty()) std::memcpy(out.data() + at, e.after.data(), e.after.size());
    at += e.after.size();
    storeLE<uint32_t>(out.data() + at, Fnv1a(out.data() + 4, payload));
    return out;
}

int ReadEntries(int fd, std::vector<JournalEntry>& out)
{
    out.clear();
    struct stat st { };
    if (::fstat(fd, &st) != 0) return table::kErrJournal;
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    std::array<uint8_t, 8> magic{};
    if (size < magic.size()) return table::kSuccess;  // died before the header: nothing done
    if (!ReadAll(fd, 0, magic.data(), magic.size()) || magic != kMagic) return table::kErrJournal;
    uint64_t at = magic.size();
    while (at + 8 <= size) {
        uint8_t head[4];
        if (!ReadAll(fd, at, head, 4)) return table::kErrJournal;
        const uint32_t payload = loadLE<uint32_t>(head);
        if (payload < kFixedPayload || payload > kMaxPayload || at + 8 + payload > size) break;
        std::vector<uint8_t> buf(payload + 4);
        if (!ReadAll(fd, at + 4, buf.data(), buf.size())) return table::kErrJournal;
        if (loadLE<uint32_t>(buf.data() + payload) != Fnv1a(buf.data(), payload)) break;
        JournalEntry e;
        e.kind = static_cast<JournalKind>(buf[0]);
        const uint16_t pathLen = loadLE<uint16_t>(buf.data() + 1);
        if (kFixedPayload + pathLen > payload) break;
        e.path.assign(reinterpret_cast<const char*>(buf.data() + 3), pathLen);
        e.position = loadLE<uint64_t>(buf.data() + 3 + pathLen);
        const uint32_t dataLen = loadLE<uint32_t>(buf.data() + 3 + pathLen + 8);
        const std::size_t dataAt = kFixedPayload + pathLen;
        if (dataLen > payload - dataAt) break;
        e.data.assign(buf.begin() + dataAt, buf.begin() + dataAt + dataLen);
        e.after.assign(buf.begin() + dataAt + dataLen, buf.begin() + payload);
        out.push_back(std::move(e));
        at += 8 + payload;
    }
    return table::kSuccess;
}

// Whether the journal open on `fd` is one to look at: written by this user (a runtime makes
// its journal owner-only, so another user's is planted) and with its header. A runtime
// creates its journal empty and locks it before it writes the header, so an empty one may
// be in the making, and even a moment's lock on it would make its owner's open fail.
bool Ours(int fd)
{
    struct stat st { };
    return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & 077) == 0;
}

bool Recoverable(int fd)
{
    struct stat st { };
    return Ours(fd) && ::fstat(fd, &st) == 0 && st.st_size > 0;
}

// Whether `path` still names the file open on `fd` (recovery may have removed it meanwhile
// and a new runtime made another under the name).
bool StillNamed(int fd, const std::string& path)
{
    struct stat open { }, named { };
    return ::fstat(fd, &open) == 0 && ::stat(path.c_str(), &named) == 0 &&
           open.st_ino == named.st_ino && open.st_dev == named.st_dev;
}

void SyncFolder(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// The folder with its links resolved, so that two names of one folder compare equal.
std::string RealFolder(const std::string& folder)
{
    char* real = ::realpath(folder.c_str(), nullptr);
    if (!real) return folder;
    std::string out(real);
    std::free(real);
    return out;
}

std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// The journal a reference open on `fd` names; empty when it is no reference (or a bad one).
std::string ReferenceTarget(int fd)
{
    struct stat st { };
    if (::fstat(fd, &st) != 0) return {};
    const auto size = static_cast<uint64_t>(st.st_size);
    if (size <= kReferenceMagic.size() || size > kReferenceMagic.size() + kMaxReferencePath)
        return {};
    std::vector<uint8_t> bytes(size);
    if (!ReadAll(fd, 0, bytes.data(), bytes.size()) ||
        !std::equal(kReferenceMagic.begin(), kReferenceMagic.end(), bytes.begin()))
        return {};
    std::string target(bytes.begin() + kReferenceMagic.size(), bytes.end());
    const std::size_t slash = target.rfind('/');
    // Only a journal, named in full: a reference leads nowhere else.
    if (target.empty() || target[0] != '/' || slash == std::string::npos ||
        !Journal::isJournalName(target.substr(slash + 1)) || target.find('\0') != std::string::npos)
        return {};
    return target;
}

// Undoes the journal claimed on `fd` (newest entry first) and removes it when that is done.
// `undid` tells whether it held entries.
int UndoClaimed(int fd, const std::string& path, const JournalUndo& undo, bool& undid)
{
    const std::map<JournalKind, JournalUndo>& registered = RegisteredUndo();
    undid = false;
    std::vector<JournalEntry> entries;
    int rc = ReadEntries(fd, entries);
    // A record another runtime holds is left for a later recovery, and the rest undone
    // now: the holder may be this recovery's caller's peer, undoing the records that it
    // holds itself, and each must see its own records undone. An older entry of a record
    // left so finds the record not as it wrote it and is left too.
    bool left = false;
    for (auto it = entries.rbegin(); rc == table::kSuccess && it != entries.rend(); ++it) {
        auto own = registered.find(it->kind);
        rc = own != registered.end() ? own->second(*it) : undo(*it);
        if (rc == table::kLocked) {
            left = true;
            rc = table::kSuccess;
        }
    }
    if (rc == table::kSuccess && left) rc = table::kLocked;
    if (rc != table::kSuccess) return rc;
    // Emptied before it goes, so a runtime that opened it meanwhile finds nothing.
    if (::ftruncate(fd, 0) != 0 || ::fdatasync(fd) != 0) rc = table::kErrJournal;
    ::unlink(path.c_str());
    undid = !entries.empty();
    return rc;
}

// Follows the reference claimed on `fd` to its journal and undoes that. Success (and the
// reference may go) when the journal is undone, gone, or a live runtime's that took its
// name after it was undone.
int UndoReferenced(const std::string& target, const JournalUndo& undo, bool& undid)
{
    undid = false;
    const int fd = ::open(target.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? table::kSuccess : table::kErrJournal;
    int rc = table::kSuccess;
    if (!Ours(fd)) {
        rc = table::kErrJournal;
    } else if (!ClaimForRecovery(fd)) {
        // Another recovery of it outlasted the wait: the reference stays for the next one.
        if (HolderOf(fd) == Holder::Recovery) rc = table::kLocked;
    } else if (StillNamed(fd, target)) {
        JournalFault("recover:claimed");
        rc = UndoClaimed(fd, target, undo, undid);
    }
    ::close(fd);
    return rc;
}

}  // namespace

void SetJournalFaultHookForTest(JournalFaultHook hook)
{
    g_fault = hook;
}

void RegisterJournalUndo(JournalKind kind, JournalUndo undo)
{
    if (undo)
        RegisteredUndo()[kind] = std::move(undo);
    else
        RegisteredUndo().erase(kind);
}

void JournalFault(const char* point)
{
    if (g_fault) g_fault(point);
}

int UndoRegistered(const JournalEntry& entry)
{
    auto own = RegisteredUndo().find(entry.kind);
    return own != RegisteredUndo().end() ? own->second(entry) : table::kErrJournal;
}

std::string Journal::fileName(const std::string& tag)
{
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    std::string h;
    for (const char* p = host; *p; ++p) {
        const char c = *p;
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '.' || c == '-';
        h.push_back(plain ? c : '_');
    }
    std::string name = kPrefix + h + "-" + std::to_string(::getpid());
    if (!tag.empty()) name += "-" + tag;
    return name + kSuffix;
}

bool Journal::isJournalName(const std::string& name)
{
    const std::size_t p = std::strlen(kPrefix), s = std::strlen(kSuffix);
    return name.size() > p + s && name.compare(0, p, kPrefix) == 0 &&
           name.compare(name.size() - s, s, kSuffix) == 0;
}

Journal::~Journal()
{
    // A journal with entries left (a failed rollback) stays for recovery to finish, and so
    // do the references that lead to it.
    for (const auto& [reference, fd] : references_) {
        if (fd < 0) continue;
        if (entries_.empty()) ::unlink(reference.c_str());
        ::close(fd);
    }
    if (fd_ < 0) return;
    if (entries_.empty()) ::unlink(path_.c_str());
    ::close(fd_);
}

int Journal::open(const std::string& folder, std::unique_ptr<Journal>& out)
{
    return open(folder, std::string(), out);
}

int Journal::open(const std::string& folder, const std::string& tag, std::unique_ptr<Journal>& out)
{
    for (char c : tag)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return table::kErrJournal;
    std::unique_ptr<Journal> j(new Journal);
    j->folder_ = RealFolder(folder);
    j->path_ = folder + "/" + fileName(tag);
    // Never through a link planted under the name: what it points at would be emptied.
    j->fd_ = ::open(j->path_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (j->fd_ >= 0 && !LockRange(j->fd_, 1)) {
        // This runtime already has a live journal of that name: it must not be unlinked.
        ::close(j->fd_);
        j->fd_ = -1;
    }
    if (j->fd_ < 0) return table::kErrJournal;
    // A journal of that name left with entries belongs to a dead runtime that recovery has
    // not undone yet; it is never overwritten.
    std::vector<JournalEntry> left;
    if (!Ours(j->fd_) || ReadEntries(j->fd_, left) != table::kSuccess || !left.empty()) {
        ::close(j->fd_);
        j->fd_ = -1;
        return table::kErrJournal;
    }
    if (::ftruncate(j->fd_, 0) != 0 || !WriteAll(j->fd_, 0, kMagic.data(), kMagic.size()) ||
        ::fdatasync(j->fd_) != 0)
        return table::kErrJournal;
    SyncFolder(folder);
    j->end_ = kMagic.size();
    out = std::move(j);
    return table::kSuccess;
}

int Journal::refer(const std::string& folder)
{
    const std::string real = RealFolder(folder);
    if (real == folder_) return table::kSuccess;
    const std::string reference = real + "/" + path_.substr(path_.rfind('/') + 1);
    if (references_.contains(reference)) return table::kSuccess;
    const int fd = ::open(reference.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        // A folder this runtime may not write in keeps no reference; the journal is still
        // found in its own folder (at start-up) and by the journal's owner.
        if (errno != EACCES && errno != EPERM && errno != EROFS && errno != ENOENT)
            return table::kErrJournal;
        references_[reference] = -1;
        return table::kSuccess;
    }
    struct stat mine { }, st { };
    // Never the journal itself under another name of its folder, and never a live one.
    const bool fresh = ::fstat(fd_, &mine) == 0 && ::fstat(fd, &st) == 0 &&
                       !(st.st_ino == mine.st_ino && st.st_dev == mine.st_dev) && Ours(fd) &&
                       LockRange(fd, 1);
    std::vector<uint8_t> bytes(kReferenceMagic.begin(), kReferenceMagic.end());
    bytes.insert(bytes.end(), path_.begin(), path_.end());
    if (!fresh || ::ftruncate(fd, 0) != 0 || !WriteAll(fd, 0, bytes.data(), bytes.size()) ||
        ::fdatasync(fd) != 0) {
        ::close(fd);
        return table::kErrJournal;
    }
    SyncFolder(real);
    references_[reference] = fd;
    return table::kSuccess;
}

int Journal::add(JournalEntry entry)
{
    if (entry.path.size() > 0xFFFF || entry.data.size() > kMaxPayload / 4 ||
        entry.after.size() > kMaxPayload / 4)
        return table::kErrJournal;
    // The reference comes first: once the entry is there, the change may be made.
    if (int rc = refer(FolderOf(entry.path)); rc != table::kSuccess) return rc;
    const std::vector<uint8_t> bytes = Encode(entry);
    if (!WriteAll(fd_, end_, bytes.data(), bytes.size()) || ::fdatasync(fd_) != 0)
        return table::kErrJournal;
    end_ += bytes.size();
    entries_.push_back(std::move(entry));
    return table::kSuccess;
}

int Journal::clear()
{
    if (::ftruncate(fd_, static_cast<off_t>(kMagic.size())) != 0 || ::fdatasync(fd_) != 0)
        return table::kErrJournal;
    end_ = kMagic.size();
    entries_.clear();
    return table::kSuccess;
}

int Journal::read(const std::string& path, std::vector<JournalEntry>& out)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return table::kErrJournal;
    const int rc = ReadEntries(fd, out);
    ::close(fd);
    return rc;
}

int Journal::recover(const std::string& folder, const JournalUndo& undo, int& recovered)
{
    recovered = 0;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return table::kErrJournal;
    std::vector<std::string> names;
    while (const dirent* d = ::readdir(dir))
        if (isJournalName(d->d_name)) names.emplace_back(d->d_name);
    ::closedir(dir);
    std::sort(names.begin(), names.end());

    int result = table::kSuccess;
    for (const std::string& name : names) {
        const std::string path = folder + "/" + name;
        const int fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        // Skipped too: a live runtime's, and one that went meanwhile (another recovery
        // finished it while this one waited).
        if (!Recoverable(fd) || !ClaimForRecovery(fd) || !StillNamed(fd, path)) {
            ::close(fd);
            continue;
        }
        const std::string target = ReferenceTarget(fd);
        bool undid = false;
        int rc = table::kSuccess;
        if (target.empty()) {
            JournalFault("recover:claimed");
            rc = UndoClaimed(fd, path, undo, undid);
        } else {
            rc = UndoReferenced(target, undo, undid);
            // The reference goes once its journal is undone, emptied first like a journal.
            if (rc == table::kSuccess) {
                if (::ftruncate(fd, 0) != 0 || ::fdatasync(fd) != 0) rc = table::kErrJournal;
                ::unlink(path.c_str());
            }
        }
        if (undid) ++recovered;
        if (rc != table::kSuccess && result == table::kSuccess) result = rc;
        ::close(fd);
    }
    return result;
}

JournalWatch::~JournalWatch()
{
    for (auto& [name, folder] : folders_)
        for (auto& [jn, w] : folder.journals) ::close(w.fd);
}

bool JournalWatch::orphanIn(const std::string& path)
{
    struct stat st { };
    if (::stat(path.c_str(), &st) != 0) return false;
    Folder& f = folders_[path];
    if (f.racy || f.sec != st.st_mtim.tv_sec || f.nsec != st.st_mtim.tv_nsec ||
        f.ino != st.st_ino) {
        f.sec = st.st_mtim.tv_sec;
        f.nsec = st.st_mtim.tv_nsec;
        f.ino = st.st_ino;
        // A folder's time moves in coarse steps (a whole second on some file systems): a
        // journal made in the same step as the change just seen leaves the time as it is,
        // so a time that recent does not vouch for the names read.
        struct timespec clock { };
        ::clock_gettime(CLOCK_REALTIME, &clock);
        f.racy = clock.tv_sec - st.st_mtim.tv_sec < kRacySeconds;
        std::map<std::string, Watched> now;
        if (DIR* dir = ::opendir(path.c_str())) {
            while (const dirent* d = ::readdir(dir)) {
                if (!Journal::isJournalName(d->d_name)) continue;
                auto old = f.journals.find(d->d_name);
                if (old != f.journals.end()) {
                    now.insert(f.journals.extract(old));
                    continue;
                }
                const int fd = ::open((path + "/" + d->d_name).c_str(),
                                      O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0) now[d->d_name].fd = fd;
            }
            ::closedir(dir);
        }
        for (auto& [name, w] : f.journals) ::close(w.fd);
        f.journals = std::move(now);
    }
    bool found = false;
    for (auto& [name, w] : f.journals) {
        struct stat js { };
        if (::fstat(w.fd, &js) != 0 || js.st_size <= 0 || js.st_nlink == 0) continue;
        const auto size = static_cast<uint64_t>(js.st_size);
        // One being recovered is reported too: the caller's recovery waits for that one.
        if (size == w.reportedSize || HolderOf(w.fd) == Holder::Owner) continue;
        w.reportedSize = size;
        found = true;
    }
    return found;
}

}  // namespace qel
