// The memo layer: see memo_file.h for the block layout and invariants it keeps.
#include "data/dbase/memo_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "data/dbase/table_codes.h"
#include "platform/bytes.h"

namespace qel {

namespace {

constexpr uint8_t kDbase3End = 0x1A;
constexpr uint8_t kDbase4End = 0x1F;
constexpr uint8_t kBlockMark[4] = {0xFF, 0xFF, 0x08, 0x00};
constexpr std::size_t kOffBlockSize = 20;
constexpr uint32_t kMaxBlock = 999999999;  // what 10 digits in the field can name, kept sane

// Loops because pread may return fewer bytes than asked. Reaching the end of the file counts as
// failure too, so true means `out` holds all `size` bytes; a `size` of 0 succeeds without a read.
bool ReadAll(int fd, uint64_t offset, uint8_t* out, std::size_t size)
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, out + done, size - done, static_cast<off_t>(offset + done));
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool WriteAll(int fd, uint64_t offset, const uint8_t* in, std::size_t size)
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pwrite(fd, in + done, size - done, static_cast<off_t>(offset + done));
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// A failed fstat reads as size 0, which makes open and read refuse the file instead of trusting an
// offset into it.
uint64_t FileSize(int fd)
{
    struct stat st { };
    return ::fstat(fd, &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

}  // namespace

MemoFile::~MemoFile()
{
    if (fd_ >= 0) ::close(fd_);
}

int MemoFile::create(const std::string& path, MemoStyle style, std::unique_ptr<MemoFile>& out)
{
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return table::kErrCreate;
    // From here the object owns the descriptor, so an early error return closes it through the
    // destructor; `out` is set only on success.
    std::unique_ptr<MemoFile> file(new MemoFile);
    file->fd_ = fd;
    file->style_ = style;
    std::vector<uint8_t> header(kBlockSize, 0);
    // Block 0 is the header itself, so the first memo goes to block 1, the same value nextFree_
    // starts with.
    storeLE<uint32_t>(header.data(), 1);
    if (style == MemoStyle::Dbase4) {
        header[16] = 0x00;
        header[18] = 0x02;
        header[19] = 0x01;
        storeLE<uint16_t>(header.data() + kOffBlockSize, kBlockSize);
    }
    if (!WriteAll(fd, 0, header.data(), header.size())) return table::kErrCreate;
    out = std::move(file);
    return table::kSuccess;
}

int MemoFile::open(const std::string& path, MemoStyle style, std::unique_ptr<MemoFile>& out)
{
    std::unique_ptr<MemoFile> file(new MemoFile);
    file->fd_ = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (file->fd_ < 0) return table::kErrOpen;
    file->style_ = style;
    uint8_t header[24];
    if (FileSize(file->fd_) < sizeof header || !ReadAll(file->fd_, 0, header, sizeof header))
        return table::kErrData;
    file->nextFree_ = loadLE<uint32_t>(header);
    if (style == MemoStyle::Dbase4) {
        const uint16_t size = loadLE<uint16_t>(header + kOffBlockSize);
        // Some writers leave the size 0; 512 is then what everybody assumes.
        if (size != 0) file->blockSize_ = size;
        // The size is later a divisor and a multiplier for every offset, so a bad one has to stop
        // here.
        if (file->blockSize_ < 64 || file->blockSize_ % 64 != 0) return table::kErrData;
    }
    // A next free block of 0 would send the first memo over the header.
    if (file->nextFree_ == 0 || file->nextFree_ > kMaxBlock) return table::kErrData;
    out = std::move(file);
    return table::kSuccess;
}

// The block's own first bytes choose the layout, not style_: an unmarked block is read as text up
// to 0x1A even in a dBASE IV file.
int MemoFile::read(uint32_t block, std::string& out) const
{
    out.clear();
    if (block == 0) return table::kSuccess;
    const uint64_t size = FileSize(fd_);
    // Widened before the multiplication, since a block number times the block size can exceed 32
    // bits.
    const uint64_t at = uint64_t{block} * blockSize_;
    if (block > kMaxBlock || at >= size) return table::kErrMemo;
    uint8_t head[8] = {};
    const bool marked =
        at + 8 <= size && ReadAll(fd_, at, head, 8) && std::equal(kBlockMark, kBlockMark + 4, head);
    if (marked) {
        const uint32_t length = loadLE<uint32_t>(head + 4);
        // The length counts the 8 head bytes, so less than 8 would wrap around in the subtraction
        // below. Exactly 8 is an empty memo.
        if (length < 8 || at + length > size) return table::kErrMemo;
        out.resize(length - 8);
        if (!ReadAll(fd_, at + 8, reinterpret_cast<uint8_t*>(out.data()), out.size()))
            return table::kErrRead;
        return table::kSuccess;
    }
    // dBASE III: text up to the first 0x1A, read a block at a time.
    std::vector<uint8_t> chunk(blockSize_);
    // The last chunk is cut to what the file still holds, and a memo with no 0x1A ends at the end
    // of the file without an error.
    for (uint64_t pos = at; pos < size; pos += chunk.size()) {
        const std::size_t n =
            static_cast<std::size_t>(std::min<uint64_t>(chunk.size(), size - pos));
        if (!ReadAll(fd_, pos, chunk.data(), n)) return table::kErrRead;
        for (std::size_t i = 0; i < n; ++i) {
            if (chunk[i] == kDbase3End) return table::kSuccess;
            out.push_back(static_cast<char>(chunk[i]));
        }
    }
    return table::kSuccess;
}

int MemoFile::write(const std::string& text, uint32_t& block)
{
    block = 0;
    if (text.empty()) return table::kSuccess;
    std::vector<uint8_t> data;
    data.reserve(text.size() + 10);
    if (style_ == MemoStyle::Dbase3) {
        data.assign(text.begin(), text.end());
        data.push_back(kDbase3End);
        data.push_back(kDbase3End);
    } else {
        if (text.size() > 0x7FFFFFF0u) return table::kErrTooLarge;
        data.assign(kBlockMark, kBlockMark + 4);
        data.resize(8);
        // The end byte is not counted: "hello" stores 13 but takes 14 bytes, which are then padded
        // to one block.
        storeLE<uint32_t>(data.data() + 4, static_cast<uint32_t>(text.size() + 8));
        data.insert(data.end(), text.begin(), text.end());
        data.push_back(kDbase4End);
    }
    // Another runtime may have added memos since: the header's next free block is the truth
    // (the caller holds the table's append lock).
    uint8_t next[4];
    if (!ReadAll(fd_, 0, next, 4)) return table::kErrRead;
    if (const uint32_t onDisk = loadLE<uint32_t>(next); onDisk > nextFree_ && onDisk <= kMaxBlock)
        nextFree_ = onDisk;
    // A damaged header can name a block far past the file's end: writing there would leave a
    // sparse file of gigabytes that a dBASE III memo's read then walks through to its end.
    // The file's end is where a new memo can safely go.
    const uint64_t endBlock = std::max<uint64_t>(1, (FileSize(fd_) + blockSize_ - 1) / blockSize_);
    // With 512-byte blocks, 7 in memory and 9 in the header first give 9; if the file is 4096
    // bytes long, its end is block 8 and the memo goes there. The minimum of 1 in endBlock
    // protects the header.
    if (nextFree_ > endBlock) nextFree_ = static_cast<uint32_t>(endBlock);
    const uint64_t blocks = (data.size() + blockSize_ - 1) / blockSize_;
    if (nextFree_ + blocks > kMaxBlock) return table::kErrTooLarge;
    data.resize(blocks * blockSize_, 0);
    // The memo goes out before the header's counter. A crash in between leaves the counter at
    // these blocks, which no record names yet, so the next write can reuse them.
    if (!WriteAll(fd_, uint64_t{nextFree_} * blockSize_, data.data(), data.size()))
        return table::kErrWrite;
    block = nextFree_;
    nextFree_ += static_cast<uint32_t>(blocks);
    return writeNextFree();
}

// Keeps block 0, so a dBASE IV file's stored block size survives; only the counter in its first
// four bytes is rewritten. Block numbers handed out earlier no longer lead to their memos.
int MemoFile::clear()
{
    nextFree_ = 1;
    if (::ftruncate(fd_, blockSize_) != 0) return table::kErrWrite;
    return writeNextFree();
}

int MemoFile::writeNextFree()
{
    uint8_t next[4];
    storeLE<uint32_t>(next, nextFree_);
    return WriteAll(fd_, 0, next, 4) ? table::kSuccess : table::kErrWrite;
}

// Leading blanks and NULs are skipped, and the first one after a digit ends the number, so "
// 12" gives 12 and an all-blank field gives 0.
std::optional<uint32_t> MemoBlockOf(std::string_view field)
{
    uint64_t n = 0;
    bool digits = false;
    for (char c : field) {
        if (c == ' ' || c == '\0') {
            if (digits) break;
            continue;
        }
        if (c < '0' || c > '9') return std::nullopt;
        digits = true;
        n = n * 10 + static_cast<uint64_t>(c - '0');
        // Checked after each digit, so `n` cannot overflow however long the field is.
        if (n > kMaxBlock) return std::nullopt;
    }
    return static_cast<uint32_t>(n);
}

std::string MemoFieldText(uint32_t block)
{
    if (block == 0) return std::string(10, ' ');
    std::string digits = std::to_string(block);
    // A 32-bit number has at most 10 digits, so the pad width cannot go below zero; 12 becomes 8
    // blanks and "12", which MemoBlockOf reads back.
    return std::string(10 - digits.size(), ' ') + digits;
}

}  // namespace qel
