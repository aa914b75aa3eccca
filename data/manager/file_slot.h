// One open-file slot of the data-file manager (TFileControl): what the manager keeps about
// a file a program has open, whichever of the three kinds it is.
//
// Invariants:
//  - A free slot is all default values (FreeSlot puts it back so); `inUse` is the only
//    thing that tells a slot in use from a free one.
//  - `recordBuffer` and `compareCopy` are blocks of the program address space (or nil). A
//    slot frees only what it owns: the compare copy always, the record buffer only while
//    `ownsBuffer` is set. A table slot's record buffer is the table engine's, never freed
//    here, and it never moves while the table is open.
//  - A record buffer the program gave (`givenBuffer`, BUFF) is let go (nil) as soon as the
//    program frees the storage it lies in, so the slot never reads or writes memory that is
//    no longer that field; the file then refuses its records until it is opened again.
//  - `borrowers` is a stack: ROPEN pushes, the borrower's CLOSE or end pops the newest.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/program/fld_desc.h"
#include "data/dbase/table_api.h"
#include "data/recman/record_manager_codes.h"
#include "platform/address_space.h"

namespace qel::files {

// Slots 1..kMaxHandle are handles; kSlotCount - 1 exists and is never valid.
inline constexpr int32_t kMaxHandle = 254;
inline constexpr std::size_t kSlotCount = 255;
inline constexpr std::size_t kSlotFileNameWidth = 32;
inline constexpr std::size_t kMaxTags = 24;
inline constexpr std::size_t kAutoSaveSize = 5;

using ClientId = std::array<uint8_t, rm::kClientIdSize>;

// A stored name without its padding (blanks, or the NULs of a record).
inline std::string TrimRight(std::string_view text)
{
    std::size_t end = text.size();
    while (end > 0 && (text[end - 1] == ' ' || text[end - 1] == '\0')) --end;
    return std::string(text.substr(0, end));
}

// One ROPEN: what the slot had before a called program borrowed it.
struct BorrowerState {
    int32_t entryIndex = 0;
    std::array<uint8_t, kAutoSaveSize> autoSave{};
    int32_t program = 0;  // serial number of the borrowing program
    bool createdEntry = false;  // the borrower's shared-buffer entry was made for it
};

// One memo of the slot's record that a program has set up (record_memos.cpp): the text it
// holds now, and the reference it was read from.
struct MemoFieldSpec {
    int32_t owner = 0;  // serial number of the program whose field it is
    TFldDesc field{};   // the memo field; its data is the reference in the record buffer
    int32_t number = 0;
    int32_t length = 0;
    int32_t stamp = 0;
    std::string text;
    bool changed = false;  // the text differs from the one read
};

struct TFileControl {
    bool inUse = false;
    std::string path;      // Btrieve and text: the full name; table: the upper-case file name
    std::string fileName;  // upper-case base name + blanks, kSlotFileNameWidth at most
    int32_t recordLength = 0;
    int32_t roomLeft = 0;
    char kind = 0;  // 'B', 'C', or a text kind 'D', 'F', 'X'
    int32_t textHandle = -1;
    VAddr recordBuffer = kNil;
    VAddr compareCopy = kNil;
    bool ownsBuffer = false;
    bool givenBuffer = false;  // recordBuffer is the program's own storage (BUFF)
    bool createdEntry = false;
    int32_t entryIndex = 0;  // 1..100 in the owner's shared-buffer table, 0 none
    char openMode = 'N';
    uint8_t keyNumber = 255;
    char lastMode = 0;
    bool locked = false;
    int64_t textPosition = 0;
    int64_t textStart = 0;
    int32_t lineLength = 0;
    bool lineOpen = false;  // X: the current line goes on past the record buffer (no CR in it)
    int32_t status = 0;
    int32_t findStatus = 0;
    bool atBeginning = false;
    bool atEnd = false;
    bool current = false;
    bool memoChanged = false;
    int32_t owner = 0;  // serial number of the program that opened it
    std::vector<BorrowerState> borrowers;
    std::array<uint8_t, rm::kStatBufferSize> stat{};
    std::array<uint8_t, rm::kPositionBlockSize> positionBlock{};
    std::array<uint8_t, rm::kKeyBufferSize> keyBuffer{};
    std::string seek;
    std::array<uint8_t, kAutoSaveSize> autoSave{};
    std::vector<MemoFieldSpec> memos;
    Data4 table = 0;
    std::string tablePath;  // the table's file as opened: tells two slots of one table apart
    Tag4 tag = 0;
    std::string fdName;
    std::vector<Tag4> tags;  // at most kMaxTags; key n is tags[n - 1]
    int16_t memoEntries = 1;
    ClientId client{};
    bool dictionaryFile = false;

    bool IsTable() const { return kind == 'C'; }
    bool IsBtrieve() const { return kind == 'B'; }
    bool IsText() const { return inUse && kind != 'B' && kind != 'C'; }
    bool AutoSaveOn() const { return autoSave[0] == 'X'; }
};

}  // namespace qel::files
