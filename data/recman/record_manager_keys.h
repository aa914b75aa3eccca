// Key definitions of a record-manager file and their memcmp-ordered normal form.
//
// A key is one or more segments of the record. Each segment is turned into bytes whose
// unsigned byte order is the segment's order (big-endian numbers with the sign flipped, dates
// as year-month-day, upper-cased text for ignore-case, inverted bytes for descending), and a
// key's normal form is its segments' forms one after the other. So SQLite's plain BLOB order
// is the key order, and duplicates are told apart by record position alone.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "data/recman/record_manager_codes.h"

namespace qel::rm {

struct KeySegment {
    uint16_t position = 0;  // offset in the record, from 0
    uint16_t length = 0;
    uint16_t flags = 0;  // as given at create, kept for stat
    KeyType type = KeyType::String;
    uint8_t extendedByte = 0;  // the extended-type byte as given (0 without kFlagExtended)
};

struct KeyDef {
    std::vector<KeySegment> segments;
    bool duplicates = false;
    bool modifiable = false;
    uint16_t length = 0;  // the native key: its segments' lengths added up
};

struct FileSpec {
    uint16_t recordLength = 0;
    uint16_t pageSize = 0;
    uint16_t fileFlags = 0;
    uint8_t duplicatePointers = 0;
    std::vector<KeyDef> keys;
};

// Reads a create specification; kStatusSuccess or the status that refuses it.
int16_t ParseFileSpec(std::span<const uint8_t> bytes, FileSpec& out);
// The specification's bytes (header and segments) as stat gives them, without the counts.
std::vector<uint8_t> EncodeFileSpec(const FileSpec& spec);

// The native key (segments' bytes one after the other) taken from a record.
std::string NativeKey(const KeyDef& key, std::span<const uint8_t> record);
// The normal form of a native key. A native key shorter than the key is padded with zeros.
std::string NormaliseKey(const KeyDef& key, std::span<const uint8_t> native);
// Whether a record is left out of the key: some segment flagged leave-out-empty is empty
// (blanks or NULs for text, zeros otherwise).
bool LeftOut(const KeyDef& key, std::span<const uint8_t> record);

}  // namespace qel::rm
