// Reading a file that comes from outside: a program, a source, an overlay, an enciphered
// file. Everything the runtime reads whole goes through here, so that every reader refuses the
// same things in the same words.
//
// Invariants:
//  - The file is opened close-on-exec and without blocking: a program started later never
//    inherits it, and a FIFO put where a file was expected cannot hang the runtime.
//  - Only a regular file is read; a folder, a FIFO or a device is refused before a byte of it
//    is taken.
//  - A whole read never holds more than its limit plus one buffer, also when the file grows
//    while it is read.
//  - Every refusal comes with its reason in words that follow "cannot be read: " ("it is a
//    folder", "there is no permission to read it"); none is "it does not exist" unless that
//    is so.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qel {

class InputFile {
public:
    // The opened file; nothing, with the reason in `why`, when it cannot be opened or is not a
    // regular file.
    static std::optional<InputFile> Open(const std::filesystem::path& path, std::string& why);

    InputFile(InputFile&& other) noexcept;
    InputFile& operator=(InputFile&& other) noexcept;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    ~InputFile();

    // The size when it was opened.
    uint64_t size() const { return size_; }

    // Up to `count` bytes from the start (fewer when the file is shorter). False, with the
    // reason, on a read error.
    bool ReadHead(std::size_t count, std::vector<uint8_t>& out, std::string& why) const;
    // The whole file; refused, with the reason, when it is or grows larger than `limit`.
    bool ReadAll(uint64_t limit, std::vector<uint8_t>& out, std::string& why) const;
    // Every byte from the start to the end, handed to `each` one chunk at a time, so that a
    // file of any size is read holding one chunk. False, with the reason, on a read error.
    bool ReadChunks(const std::function<void(std::span<const uint8_t>)>& each,
                    std::string& why) const;

private:
    InputFile(int fd, uint64_t size) : fd_(fd), size_(size) { }
    bool ReadFrom(uint64_t at, std::size_t count, std::vector<uint8_t>& out,
                  std::string& why) const;

    int fd_ = -1;
    uint64_t size_ = 0;
};

// Open, then the whole file up to `limit`; nothing, with the reason, when either fails.
std::optional<std::vector<uint8_t>> ReadInputFile(const std::filesystem::path& path, uint64_t limit,
                                                  std::string& why);

// The reason for a failed open or read, from its errno value.
std::string FileErrorText(int error);
// "it is larger than N bytes".
std::string FileTooLargeText(uint64_t limit);

}  // namespace qel
