// Byte layouts of the compiled program file.
//
// A compiled program comes in two forms, told apart by the magic in its header: "QWINB"
// (8-byte instructions, 77-byte field entries, 53-byte label entries) and the older "QEL32"
// (7-byte instructions, 48-byte compact field entries, 4-byte label positions). This file
// spells out every layout the loader, the writer and the compiler share, as explicit codecs
// over little-endian bytes; the structs here are the decoded forms and never alias file bytes.
//
// Invariants:
//  - Every Encode* writes exactly the layout's size and Decode* of that output gives the
//    same value back (round trip), bytes the layout does not read included where the struct
//    keeps them.
//  - Decode* never reads outside the span it is given; a short span is refused.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/program/opcodes.h"

namespace qel {

// ---- Frame of the file ---------------------------------------------------------------

inline constexpr std::size_t kRunHeaderSize = 94;
inline constexpr std::size_t kFileTableOffset = 128;
inline constexpr std::size_t kFileTableEntries = 100;
inline constexpr std::size_t kFileTableEntrySize = 16;
inline constexpr std::size_t kFileTableSize = kFileTableEntries * kFileTableEntrySize;  // 1600
inline constexpr std::size_t kRunCodeOffset = kFileTableOffset + kFileTableSize;        // 1728
// The overlay has no file table: its sections start right after the unused header tail.
inline constexpr std::size_t kOverlaySectionsOffset = 128;

inline constexpr std::size_t kQwinbInstructionSize = 8;
inline constexpr std::size_t kQel32InstructionSize = 7;
inline constexpr std::size_t kFieldEntrySize = 77;
inline constexpr std::size_t kCompactFieldEntrySize = 48;
inline constexpr std::size_t kLabelEntrySize = 53;
inline constexpr std::size_t kQel32LabelPositionSize = 4;
inline constexpr std::size_t kQel32LabelNameSize = 18;
inline constexpr std::size_t kProgramNameSize = 60;

inline constexpr std::string_view kMagicQel32 = "QEL32";
inline constexpr std::string_view kMagicQwinb = "QWINB";
// The program-name index that stands for the overlay, and the overlay's file name.
inline constexpr uint16_t kOverlayNameIndex = 999;
inline constexpr std::string_view kOverlayFileName = "KRV50.OVL";

// ---- RunFileHeader (94 bytes) ----------------------------------------------------------

struct RunFileHeader {
    uint32_t codeSize = 0;          // +0 run code bytes; in memory: instruction count + 1
    uint32_t constSize = 0;         // +4 constant bytes; in memory: used size + 1
    uint32_t specSize = 0;          // +8 spec code bytes; in memory: used size + 1
    uint32_t labelSize = 0;         // +12 label section bytes (QEL32 names not counted)
    uint32_t unused16 = 0;          // +16
    uint32_t fieldCount = 0;        // +20 field entries besides the spare ones (in memory: all)
    uint32_t firstOwnFieldRef = 0;  // +24 first own field as a reference
    uint32_t firstOwnField = 0;     // +28 first own field as an index
    uint32_t unused32 = 0;          // +32
    uint32_t tempSize = 0;          // +36 temporary memory bytes
    uint32_t dataSize = 0;          // +40 data buffer bytes (100 more are given)
    uint32_t spareCount = 0;        // +44 spare field entries
    uint32_t nameSize = 0;          // +48 program-name section bytes
    uint8_t lineInfo = 0;           // +52 source positions follow every statement's operands
    std::array<char, 5> magic{};    // +53
    uint32_t labelCount = 0;        // +58
    uint8_t wholeEntries = 0;       // +62 field entries stored in the 77-byte form
    uint8_t unused63 = 0;           // +63
    uint8_t labelNames = 0;         // +64
    std::array<uint8_t, 12> reserved{};  // +65
    uint8_t mainMenu = 0;                // +77
    uint8_t overlay = 0;                 // +78 QEL32: merge the overlay; QWINB: wide call records
    uint32_t mainFormName = 0;           // +79 constant offset of the main form's name
    uint8_t formsEnciphered = 0;         // +83
    uint32_t formPhrase = 0;             // +84 constant offset of the form phrase
    uint32_t procCounter = 0;            // +88
    uint8_t screenFormatExtra = 0;       // +92 set at load (QEL32: the +77 byte moved here)
    uint8_t overlayMerged = 0;           // +93 set at load

    std::string_view Magic() const { return {magic.data(), magic.size()}; }
    void SetMagic(std::string_view m);
    bool IsQwinb() const { return Magic() == kMagicQwinb; }
    bool IsQel32() const { return Magic() == kMagicQel32; }
    friend bool operator==(const RunFileHeader&, const RunFileHeader&) = default;
};

void EncodeRunFileHeader(const RunFileHeader& h, std::span<uint8_t, kRunHeaderSize> out);
std::optional<RunFileHeader> DecodeRunFileHeader(std::span<const uint8_t> in);

// ---- ProgramFileTable (100 x 16 bytes) -------------------------------------------------

struct FileTableEntry {
    std::array<uint8_t, 8> name{};  // blank padded; at run time 0 ends the list, 255 is free
    uint32_t recordBuffer = 0;      // run time: record buffer shared by the definition's files
    uint32_t activeHandle = 0;      // run time: the entry's active file handle
    friend bool operator==(const FileTableEntry&, const FileTableEntry&) = default;
};
using ProgramFileTable = std::array<FileTableEntry, kFileTableEntries>;

void EncodeFileTable(const ProgramFileTable& t, std::span<uint8_t, kFileTableSize> out);
std::optional<ProgramFileTable> DecodeFileTable(std::span<const uint8_t> in);

// ---- Instructions ----------------------------------------------------------------------

// One statement of run code: which handler, and where its operand bytes lie in the spec code.
struct Instruction {
    uint16_t opcode = 0;
    uint8_t marker = 0;         // 254: compiled with the marker option
    uint8_t operandLength = 0;  // spec bytes of the statement (line bytes not counted)
    uint32_t specOffset = 0;
    friend bool operator==(const Instruction&, const Instruction&) = default;
};

inline constexpr uint8_t kMarkerStatement = 254;

void EncodeQwinbInstruction(const Instruction& i, std::span<uint8_t, kQwinbInstructionSize> out);
Instruction DecodeQwinbInstruction(std::span<const uint8_t, kQwinbInstructionSize> in);
// The QEL32 record stores the spec offset as 4 bytes from byte 3 (so byte 6 holds its top
// byte), but only 24 bits of it are read back.
void EncodeQel32Instruction(const Instruction& i, std::span<uint8_t, kQel32InstructionSize> out);
Instruction DecodeQel32Instruction(std::span<const uint8_t, kQel32InstructionSize> in);

// The two forms number two statements the other way round; fetching a QEL32 instruction
// maps its opcode through this.
constexpr uint16_t Qel32Opcode(uint16_t stored) noexcept
{
    return stored == kOpcodeMENU ? kOpcodeENTER : stored == kOpcodeENTER ? kOpcodeMENU : stored;
}

// ---- TFieldEntry (77 bytes; 48 compact) ------------------------------------------------

// Offsets of the 77-byte entry, kept in one place for the codec and for readers of raw
// entries (FFLD, the compiler).
namespace field_offset {
inline constexpr std::size_t kName = 0, kData = 15, kType = 19, kDecimals = 20, kDispLen = 21,
                             kElemCount = 25, kFileBound = 29, kFmtKind = 30, kFmtRef = 31,
                             kShared = 35, kUpperCase = 36, kRunTimeAlloc = 37, kStorageSize = 38,
                             kBinding = 42, kFileNumber = 43, kDefined = 44, kHasInit = 45,
                             kResolveType = 46, kResolveRef = 47, kMemoIndex = 51,
                             kOwnerHandle = 55, kTableBound = 57, kTableFieldPos = 58,
                             kTableField = 60, kTableHandle = 64, kFdName = 68;
// In the compact form the owning handle sits right after the has-initial-value byte.
inline constexpr std::size_t kCompactOwnerHandle = 46;
}  // namespace field_offset

inline constexpr std::size_t kFieldNameSize = 15;
inline constexpr uint8_t kSpareMark = 254;    // first name byte of a spare entry
inline constexpr uint8_t kTemporaryMark = 5;  // first name byte of a temporary's entry

struct TFieldEntry {
    std::array<uint8_t, kFieldNameSize> name{};  // upper case, blank padded
    uint32_t data = 0;  // address; in a file an initial value's offset or a record offset
    char type = 0;
    uint8_t decimals = 0;
    int32_t dispLen = 0;
    int32_t elemCount = 0;  // 0 for a single value
    uint8_t fileBound = 0;  // bound to a data-file record
    uint8_t fmtKind = 0;    // 0 or an operand type letter
    uint32_t fmtRef = 0;
    uint8_t shared = 0;  // takes the parent program's field of the same name
    uint8_t upperCase = 0;
    uint8_t runTimeAlloc = 0;  // storage allocated at run time, freed at the end
    int32_t storageSize = 0;   // in a file: the field's bytes; in memory: one element's
    uint8_t binding = 0;
    uint8_t fileNumber = 0;  // QEL32: ProgramFileTable entry + 9
    uint8_t defined = 0;
    uint8_t hasInit = 0;
    uint8_t resolveType = 0;  // operand stored into the field each time it is resolved
    uint32_t resolveRef = 0;
    int32_t memoIndex = 0;
    uint16_t ownerHandle = 0;  // open-file slot that owns the binding
    uint8_t tableBound = 0;    // bound to a table field
    uint16_t tableFieldPos = 0;
    uint32_t tableField = 0;
    uint32_t tableId = 0;
    std::array<uint8_t, 9> fdName{};  // length byte and up to 8 characters

    std::string Name() const;          // the 15 bytes, trailing blanks cut
    void SetName(std::string_view n);  // blank padded, cut at 15
    std::string FdName() const;
    void SetFdName(std::string_view n);  // cut at 8
    bool IsSpare() const { return name[0] == kSpareMark; }
    bool IsTemporary() const { return name[0] == kTemporaryMark; }
    friend bool operator==(const TFieldEntry&, const TFieldEntry&) = default;
};

void EncodeFieldEntry(const TFieldEntry& e, std::span<uint8_t, kFieldEntrySize> out);
TFieldEntry DecodeFieldEntry(std::span<const uint8_t, kFieldEntrySize> in);
// The compact entry: bytes 0..45 as in the full one, the owning handle at 46.
void EncodeCompactFieldEntry(const TFieldEntry& e, std::span<uint8_t, kCompactFieldEntrySize> out);
// Expands to the full entry: the handle moves to its full-form place and everything the
// compact form does not hold is zero.
TFieldEntry DecodeCompactFieldEntry(std::span<const uint8_t, kCompactFieldEntrySize> in);

// ---- Label entry (53 bytes) ------------------------------------------------------------

inline constexpr std::size_t kLabelNameMax = 32;

struct LabelEntry {
    std::string name;        // upper case, at most 32 characters
    int32_t sourceLine = 0;  // +33
    int32_t sourceSlot = 0;  // +37
    int32_t position = 0;    // +41 code position (instruction index)
    int32_t alias = 0;       // +45 forward link: 0-based index of the label this one stands for
    int32_t backLink = 0;    // +49
    friend bool operator==(const LabelEntry&, const LabelEntry&) = default;
};

void EncodeLabelEntry(const LabelEntry& l, std::span<uint8_t, kLabelEntrySize> out);
// A length byte above 32 (older files allowed 40) is cut to 32: the bytes beyond belong to
// the source position.
LabelEntry DecodeLabelEntry(std::span<const uint8_t, kLabelEntrySize> in);

// ---- Constant records ------------------------------------------------------------------

// A constant: type letter, then for B, I, L, R and U the value at once, for every other
// type decimals, a 16-bit display length and the value from byte 4.
struct ConstRecord {
    char type = 0;
    uint8_t decimals = 0;
    uint16_t dispLen = 0;
    std::vector<uint8_t> value;
    friend bool operator==(const ConstRecord&, const ConstRecord&) = default;
};

// Whether the value follows the type letter directly.
constexpr bool IsShortConstType(char type) noexcept
{
    return type == 'B' || type == 'I' || type == 'L' || type == 'R' || type == 'U';
}
// Bytes of a record's head before its value: 1 or 4.
constexpr std::size_t ConstHeadSize(char type) noexcept
{
    return IsShortConstType(type) ? 1 : 4;
}

std::vector<uint8_t> EncodeConst(const ConstRecord& c);
// The record at `offset`, or nullopt when it does not fit in `pool`.
std::optional<ConstRecord> DecodeConst(std::span<const uint8_t> pool, std::size_t offset);
// Convenience builders for the common records.
ConstRecord AlphaConst(std::string_view text);
ConstRecord RealConst(double value, uint8_t decimals = 0, uint16_t dispLen = 15);
ConstRecord LongConst(int32_t value);

}  // namespace qel
