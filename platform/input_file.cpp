// Reading files from outside. See input_file.h.
#include "platform/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace qel {

namespace {

// 1 MiB: the most that ReadAll and ReadChunks ask for in one step.
constexpr std::size_t kChunk = std::size_t{1} << 20;

}  // namespace

std::string FileErrorText(int error)
{
    switch (error) {
    case ENOENT:
        return "it does not exist";
    case EACCES:
    case EPERM:
        return "there is no permission to read it";
    case EISDIR:
        return "it is a folder";
    case ENOTDIR:
        return "a part of its path is not a folder";
    case ELOOP:
        return "its path has too many symbolic links";
    case ENAMETOOLONG:
        return "its name is too long";
    default:
        return std::strerror(error);
    }
}

std::string FileTooLargeText(uint64_t limit)
{
    return "it is larger than " + std::to_string(limit) + " bytes";
}

std::optional<InputFile> InputFile::Open(const std::filesystem::path& path, std::string& why)
{
    // O_NONBLOCK keeps the open from waiting on a FIFO without a writer, and O_NOCTTY keeps a
    // terminal from becoming the controlling one.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        why = FileErrorText(errno);
        return std::nullopt;
    }
    struct stat st { };
    if (::fstat(fd, &st) != 0) {
        // Fetched before close, which may change errno.
        why = FileErrorText(errno);
        ::close(fd);
        return std::nullopt;
    }
    if (!S_ISREG(st.st_mode)) {
        why = S_ISDIR(st.st_mode) ? "it is a folder" : "it is not a regular file";
        ::close(fd);
        return std::nullopt;
    }
    // Reads of a regular file never block; the flag only served the open.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return InputFile(fd, static_cast<uint64_t>(st.st_size));
}

// The source is left with -1, so its destructor does not close the descriptor that now belongs
// here.
InputFile::InputFile(InputFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), size_(other.size_)
{
}

InputFile& InputFile::operator=(InputFile&& other) noexcept
{
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        size_ = other.size_;
    }
    return *this;
}

InputFile::~InputFile()
{
    if (fd_ >= 0) ::close(fd_);
}

// Appends to out and leaves what was there. Fewer bytes than asked for still count as success and
// mean the end of the file; an error cuts out back to its former length. pread does not move the
// file position, so calls do not affect each other.
bool InputFile::ReadFrom(uint64_t at, std::size_t count, std::vector<uint8_t>& out,
                         std::string& why) const
{
    const std::size_t start = out.size();
    out.resize(start + count);
    std::size_t got = 0;
    while (got < count) {
        const ssize_t n =
            ::pread(fd_, out.data() + start + got, count - got, static_cast<off_t>(at + got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            why = FileErrorText(errno);
            out.resize(start);
            return false;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    out.resize(start + got);
    return true;
}

bool InputFile::ReadHead(std::size_t count, std::vector<uint8_t>& out, std::string& why) const
{
    out.clear();
    return ReadFrom(0, count, out, why);
}

bool InputFile::ReadAll(uint64_t limit, std::vector<uint8_t>& out, std::string& why) const
{
    out.clear();
    // Refuses early by the size seen at open; the loop below checks what is really read.
    if (size_ > limit) {
        why = FileTooLargeText(limit);
        return false;
    }
    out.reserve(static_cast<std::size_t>(size_));
    for (;;) {
        const std::size_t before = out.size();
        // One byte past the limit is enough to see that a growing file went over it.
        const uint64_t room = limit + 1 - before;
        if (!ReadFrom(before, static_cast<std::size_t>(std::min<uint64_t>(kChunk, room)), out, why))
            return false;
        if (out.size() > limit) {
            out.clear();
            why = FileTooLargeText(limit);
            return false;
        }
        // Only a read that adds nothing ends the loop. With a limit of 10 and a 10-byte file, the
        // first round asks for 11 and gets 10, the second asks for 1 and gets 0.
        if (out.size() == before) return true;
    }
}

bool InputFile::ReadChunks(const std::function<void(std::span<const uint8_t>)>& each,
                           std::string& why) const
{
    std::vector<uint8_t> chunk;
    // The step runs after the body, so it adds the size of the chunk just delivered.
    for (uint64_t at = 0;; at += chunk.size()) {
        chunk.clear();
        if (!ReadFrom(at, kChunk, chunk, why)) return false;
        if (chunk.empty()) return true;
        // The buffer is used again for the next chunk, so the span is valid only during the call.
        each(chunk);
    }
}

std::optional<std::vector<uint8_t>> ReadInputFile(const std::filesystem::path& path, uint64_t limit,
                                                  std::string& why)
{
    // The destructor closes the file on every return below.
    std::optional<InputFile> file = InputFile::Open(path, why);
    if (!file) return std::nullopt;
    std::vector<uint8_t> bytes;
    if (!file->ReadAll(limit, bytes, why)) return std::nullopt;
    return bytes;
}

}  // namespace qel
