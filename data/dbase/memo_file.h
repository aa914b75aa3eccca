// The memo layer: the ".DBT" file of blocks that M fields point into by block number.
//
// Invariants:
//  - Block 0 is the file header (the next free block, and for dBASE IV files the block size
//    at offset 20); a block number of 0 in a record means "no memo".
//  - A memo is only ever written to new blocks at the end of the file and never rewritten
//    in place, so a crash in the middle of a write cannot tear a memo a record points to.
//    Old blocks are reclaimed only by compress (d4memoCompress).
//  - Every block number and length read from a record or a block is checked against the
//    file size before it is read.
//  - dBASE IV blocks start with FF FF 08 00 and the length including those 8 bytes; the text
//    is followed by 0x1F, which readers that ignore the length stop at. dBASE III blocks
//    (tables with version 0x83) hold text up to a 0x1A.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "data/dbase/dbf_file.h"

namespace qel {

class MemoFile {
public:
    static constexpr uint32_t kBlockSize = 512;

    ~MemoFile();
    MemoFile(const MemoFile&) = delete;
    MemoFile& operator=(const MemoFile&) = delete;

    static int create(const std::string& path, MemoStyle style, std::unique_ptr<MemoFile>& out);
    static int open(const std::string& path, MemoStyle style, std::unique_ptr<MemoFile>& out);

    // The memo at `block`; empty for block 0. 0 or kErrMemo / kErrRead.
    int read(uint32_t block, std::string& out) const;
    // Writes `text` to new blocks; block is 0 for an empty text.
    int write(const std::string& text, uint32_t& block);
    // Empties the file (compress rewrites every live memo after this).
    int clear();

private:
    MemoFile() = default;
    int writeNextFree();

    int fd_ = -1;
    MemoStyle style_ = MemoStyle::Dbase4;
    uint32_t blockSize_ = kBlockSize;
    uint32_t nextFree_ = 1;
};

// The block number an M field's 10 characters hold: blanks are 0; nullopt for anything else
// that is not a number.
std::optional<uint32_t> MemoBlockOf(std::string_view field);
std::string MemoFieldText(uint32_t block);

}  // namespace qel
