// One open table of the dictionary, in either of its forms: the record-manager side (a
// position block with its buffers and the current record) and the dBASE side (a table
// handle with its tags, field handles and seek string). The calls that position a table
// live here; what a field of the current record holds is the field access's (cb_mgr.h).
//
// Invariants:
//  - A record-manager table's record buffer is its record length + 8 bytes while it is open
//    and empty while it is closed; every read goes into it, so it always holds the current
//    record (or what the last successful read left).
//  - A dBASE table's field handles are bound in field-number order and its tag handles in
//    the order the table lists them; both end with the table.
//  - The selected tag index is -1 until a find chooses one, kRecordOrder for record order,
//    else an index into the tag list; a tag is selected in the table only when a find asks
//    for another one than the selected.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "data/dbase/table_api.h"
#include "data/recman/record_manager_codes.h"

namespace qel::dict {

// The client the dictionary's record-manager calls go under.
inline constexpr std::array<uint8_t, rm::kClientIdSize> kSystemClientId{
    'Q', 'E', 'L', 'D', 'I', 'C', 'T', 0, 0, 0, 0, 0, 0, 0, 0, 1};

// The tag index that means record order without a tag.
inline constexpr int kRecordOrder = 255;
// At most this many tags of a table are listed.
inline constexpr std::size_t kMaxTags = 24;
// What a find on a table that is not open, or with a tag it does not have, answers.
inline constexpr int kFindRefused = -99;
// What a find that ran off either end answers.
inline constexpr int kFindEnd = 9;

struct DictBtrieveTable {
    bool open = false;
    std::array<uint8_t, rm::kPositionBlockSize> positionBlock{};
    std::array<uint8_t, rm::kKeyBufferSize> keyBuffer{};
    std::array<uint8_t, rm::kStatBufferSize> statBuffer{};
    std::vector<uint8_t> record;
    std::string path;  // the name it was opened under (Windows-style)

    // From the stat buffer the open filled.
    int RecordLength() const;
    uint32_t RecordCount() const;
};

struct TCBInternal {
    Data4 data = 0;
    std::vector<Tag4> tags;
    int selectedTag = -1;
    bool open = false;
    std::string seek;
    std::vector<Field4> fields;
};

// ---- Record-manager form ------------------------------------------------------------------

// Opens the record-manager file `linuxPath` (open, then stat) into `table`'s position block
// and stat buffer: 0, or the status that refused it (rm::kStatusNotLoaded when the record
// manager cannot be had). The record buffer is not touched.
int16_t OpenBtrieveFile(DictBtrieveTable& table, const std::string& linuxPath);
void CloseBtrieveFile(DictBtrieveTable& table);
// A read (or any call that takes the record into the buffer) with `key` in the key buffer.
int16_t BtrieveRead(DictBtrieveTable& table, uint16_t operation, int keyNumber,
                    std::span<const uint8_t> key = {});

// ---- dBASE form ---------------------------------------------------------------------------

// Reads the table's tag list (default tag first, at most kMaxTags), sets the selected index
// to -1 and the open flag.
void ReadTagList(TCBInternal& table);
// The selected tag's expression over the current record, as the seek string.
void EvalDictTagExpr(TCBInternal& table);
// A find by mode letter on tag `tagIndex` (kRecordOrder: record order): F first, L last, N
// next, P previous; G and Z seek (found or after count), M, R and Y seek exactly; G, M and
// R first make the seek string from the record buffer, Z and Y take it as set; any other
// letter does nothing. 0 on success, kFindEnd off either end, kFindRefused for a table that
// is not open or a tag it has not, else the engine's result (2: the seek landed after).
int DictTableFind(TCBInternal& table, char mode, int tagIndex);
void CloseDbfTable(TCBInternal& table);

}  // namespace qel::dict
