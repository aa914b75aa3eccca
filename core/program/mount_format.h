// The compiled screen and report formats (`MountFormat`) as they lie in a program's constant
// pool: the one description of their bytes, which the compiler writes and MOUNT and the
// printing of reports read.
//
// A screen format is a 2-byte item count and then parts; a report format is parts only. A
// part is a code byte and its body: kTextPart text lines, kFieldPart 16-byte field items,
// kOperandPart 5-byte operand records (read past, never written); both end at a 0 byte, and
// the code 0 ends the format.
//  - Screen text part: each line's bytes ending in CR, then 0.
//  - Report text part: records of a 32-bit link (the next record's offset from the format's
//    start), the line's bytes and CR; the last record is a 0 link and CR.
//
// How a statement names its format, and what MOUNT reads there, depends on the program's
// form; both sides go through the functions below, so they cannot disagree:
//  - "QEL32" programs (made elsewhere, never compiled into here): the statement holds the
//    offset of a 4-byte constant that holds the format's offset; a screen format's bytes are
//    read as a fixed window of kQel32ScreenRead bytes.
//  - every other program, and all that this compiler writes: the statement holds the
//    format's offset itself, and a screen format begins with its 16-bit total length (these
//    two bytes included) before the item count.
// Every read is bounded by the constant pool's used size: bytes past it read as 0, which
// ends any part.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qel {

class TPrgData;

namespace mount_format {

inline constexpr uint8_t kEnd = 0;
inline constexpr uint8_t kTextPart = 0xC2;
inline constexpr uint8_t kOperandPart = 0xC3;
inline constexpr uint8_t kFieldPart = 0xC6;
inline constexpr uint8_t kLineEnd = 0x0D;
inline constexpr std::size_t kItemSize = 16;
inline constexpr std::size_t kOperandRecordSize = 5;
inline constexpr std::size_t kLinkSize = 4;
inline constexpr std::size_t kCountSize = 2;
inline constexpr std::size_t kLengthSize = 2;
inline constexpr std::size_t kQel32ScreenRead = 6801;
// The longest screen format the 16-bit length can state.
inline constexpr std::size_t kMaxScreenFormat = 0xFFFF;
// A screen format lays at most this many field controls.
inline constexpr int kMaxFieldControls = 256;

// One field item. For a screen, `line` is the row - 1 and `length` the shown length; for a
// report, `line` is the output line and `length` 0.
struct FieldItem {
    char operandType = 0;  // X for an expression
    uint32_t ref = 0;
    uint8_t column = 0;  // column - 1
    uint8_t line = 0;
    uint8_t length = 0;

    std::array<uint8_t, kItemSize> Encode() const;
    static FieldItem Decode(std::span<const uint8_t, kItemSize> bytes);
    friend bool operator==(const FieldItem&, const FieldItem&) = default;
};

// A screen format's parts in their order, as MOUNT lays them.
struct ScreenPart {
    bool text = false;
    std::vector<std::string> lines;  // a text part: each line's bytes, without its CR
    std::vector<FieldItem> items;    // a field part
};
struct ScreenFormat {
    std::vector<ScreenPart> parts;
    bool complete = true;  // false: a part code not known stopped the reading there
};
// Reads a screen format's body (the item count and the parts); `operandExtra`: an operand
// part has one byte more after its code. A part cut off by the end of the bytes ends there.
ScreenFormat ParseScreenFormat(std::span<const uint8_t> body, bool operandExtra);

// Where a report format's parts lie, as offsets from the format's start.
struct ReportFormat {
    bool hasLines = false;
    bool hasFields = false;
    uint32_t firstLine = 0;   // the first text-line record
    int32_t lineCount = 0;    // the records before the closing one
    uint32_t firstField = 0;  // the first item of the first field part
};
// nullopt for a format that does not read as one: a part code not known, or a record link
// that does not lead forward inside the bytes.
std::optional<ReportFormat> ParseReportFormat(std::span<const uint8_t> format);

// What the compiler stores as the constant of a finished screen format body (the count and
// its parts): the length prefix in front for the program forms that read one.
std::vector<uint8_t> StoredScreenFormat(std::span<const uint8_t> body);

// The constant offset of the format a MOUNT or REMOUNT statement names; nullopt when the
// reference leads outside the pool.
std::optional<uint32_t> FormatOffset(const TPrgData& program, uint32_t reference);

// The screen format's body (item count and parts) at that offset, never more than the pool
// holds; empty when nothing of it lies in the pool.
std::vector<uint8_t> ReadScreenFormat(const TPrgData& program, uint32_t offset);

// The bytes from `offset` to the end of the pool (a report format is read by walking its
// parts, which state no length); empty outside the pool.
std::vector<uint8_t> PoolTail(const TPrgData& program, uint32_t offset);

}  // namespace mount_format
}  // namespace qel
