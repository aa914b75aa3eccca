// Codecs of the compiled program file's layouts. Offsets are spelled out here once, in the
// order of the layout tables, so a reader can hold a codec against its table.
#include "core/program/program_file.h"

#include <algorithm>
#include <cstring>

#include "core/program/fld_desc.h"
#include "platform/bytes.h"

namespace qel {

namespace {

// Only the tail is cut: blanks and zero bytes go in whatever mix they come, inner ones stay, and a
// string of nothing but padding becomes empty.
std::string TrimRight(std::string s)
{
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
    return s;
}

}  // namespace

// ---- RunFileHeader ---------------------------------------------------------------------

void RunFileHeader::SetMagic(std::string_view m)
{
    // The blanks go in first so that a shorter magic leaves nothing of the old one behind it. A
    // longer one is cut at 5 characters.
    magic.fill(' ');
    std::copy_n(m.begin(), std::min(m.size(), magic.size()), magic.begin());
}

void EncodeRunFileHeader(const RunFileHeader& h, std::span<uint8_t, kRunHeaderSize> out)
{
    // The writer only moves forward, so the order of these calls is the layout itself. The 13
    // leading 32-bit values take 52 bytes, which puts lineInfo at +52; a value added, dropped or
    // moved here shifts everything after it and must be matched in DecodeRunFileHeader.
    ByteWriter w(out);
    for (uint32_t v : {h.codeSize, h.constSize, h.specSize, h.labelSize, h.unused16, h.fieldCount,
                       h.firstOwnFieldRef, h.firstOwnField, h.unused32, h.tempSize, h.dataSize,
                       h.spareCount, h.nameSize})
        w.u32(v);
    w.u8(h.lineInfo);
    for (char c : h.magic) w.u8(static_cast<uint8_t>(c));
    w.u32(h.labelCount);
    w.u8(h.wholeEntries);
    w.u8(h.unused63);
    w.u8(h.labelNames);
    w.bytes(h.reserved);
    w.u8(h.mainMenu);
    w.u8(h.overlay);
    w.u32(h.mainFormName);
    w.u8(h.formsEnciphered);
    w.u32(h.formPhrase);
    w.u32(h.procCounter);
    w.u8(h.screenFormatExtra);
    w.u8(h.overlayMerged);
    assert(w.ok() && w.position() == kRunHeaderSize);
}

std::optional<RunFileHeader> DecodeRunFileHeader(std::span<const uint8_t> in)
{
    // A longer span is welcome, so a whole program image can be passed and only its first 94 bytes
    // are read. The magic is decoded but not judged here; the caller has to ask IsQwinb or
    // IsQel32.
    if (in.size() < kRunHeaderSize) return std::nullopt;
    ByteReader r(in);
    RunFileHeader h;
    // The pointers must stand in the same order as the values listed in EncodeRunFileHeader,
    // because nothing but position ties a value to its field.
    for (uint32_t* v : {&h.codeSize, &h.constSize, &h.specSize, &h.labelSize, &h.unused16,
                        &h.fieldCount, &h.firstOwnFieldRef, &h.firstOwnField, &h.unused32,
                        &h.tempSize, &h.dataSize, &h.spareCount, &h.nameSize})
        *v = r.u32();
    h.lineInfo = r.u8();
    for (char& c : h.magic) c = static_cast<char>(r.u8());
    h.labelCount = r.u32();
    h.wholeEntries = r.u8();
    h.unused63 = r.u8();
    h.labelNames = r.u8();
    auto res = r.bytes(h.reserved.size());
    std::copy(res.begin(), res.end(), h.reserved.begin());
    h.mainMenu = r.u8();
    h.overlay = r.u8();
    h.mainFormName = r.u32();
    h.formsEnciphered = r.u8();
    h.formPhrase = r.u32();
    h.procCounter = r.u32();
    h.screenFormatExtra = r.u8();
    h.overlayMerged = r.u8();
    if (!r.ok()) return std::nullopt;
    return h;
}

// ---- ProgramFileTable ------------------------------------------------------------------

void EncodeFileTable(const ProgramFileTable& t, std::span<uint8_t, kFileTableSize> out)
{
    ByteWriter w(out);
    // Each entry takes 8 + 4 + 4 = 16 bytes, so the 100 entries fill the 1600 bytes of the span
    // exactly.
    for (const FileTableEntry& e : t) {
        w.bytes(e.name);
        w.u32(e.recordBuffer);
        w.u32(e.activeHandle);
    }
}

std::optional<ProgramFileTable> DecodeFileTable(std::span<const uint8_t> in)
{
    // This one check covers the whole loop, which takes exactly kFileTableSize bytes; anything
    // after them in the span is ignored.
    if (in.size() < kFileTableSize) return std::nullopt;
    ByteReader r(in);
    ProgramFileTable t;
    for (FileTableEntry& e : t) {
        auto n = r.bytes(e.name.size());
        std::copy(n.begin(), n.end(), e.name.begin());
        e.recordBuffer = r.u32();
        e.activeHandle = r.u32();
    }
    return t;
}

// ---- Instructions ----------------------------------------------------------------------

void EncodeQwinbInstruction(const Instruction& i, std::span<uint8_t, kQwinbInstructionSize> out)
{
    pokeU16(out, 0, i.opcode);
    pokeU8(out, 2, i.marker);
    pokeU8(out, 3, i.operandLength);
    pokeU32(out, 4, i.specOffset);
}

Instruction DecodeQwinbInstruction(std::span<const uint8_t, kQwinbInstructionSize> in)
{
    return {peekU16(in, 0), peekU8(in, 2), peekU8(in, 3), peekU32(in, 4)};
}

void EncodeQel32Instruction(const Instruction& i, std::span<uint8_t, kQel32InstructionSize> out)
{
    // The opcode has a single byte in this form, so only values up to 255 come back unchanged from
    // DecodeQel32Instruction.
    pokeU8(out, 0, static_cast<uint8_t>(i.opcode));
    pokeU8(out, 1, i.marker);
    pokeU8(out, 2, i.operandLength);
    pokeU32(out, 3, i.specOffset);
}

Instruction DecodeQel32Instruction(std::span<const uint8_t, kQel32InstructionSize> in)
{
    // Bytes 3 to 5 are joined low byte first and byte 6 is left out: 10 27 00 in hex gives 0x2710,
    // or 10000. The widening to 32 bits comes before the shifts, so they work on unsigned values.
    // The largest offset that can come back is 16777215.
    const uint32_t offset =
        peekU8(in, 3) | (uint32_t{peekU8(in, 4)} << 8) | (uint32_t{peekU8(in, 5)} << 16);
    // The opcode is returned as stored; the exchange made by Qel32Opcode is not applied here.
    return {peekU8(in, 0), peekU8(in, 1), peekU8(in, 2), offset};
}

// ---- TFieldEntry -----------------------------------------------------------------------

std::string TFieldEntry::Name() const
{
    return TrimRight(std::string(name.begin(), name.end()));
}

void TFieldEntry::SetName(std::string_view n)
{
    // Filling first clears the rest of a longer old name, and also a spare or temporary mark in
    // the first byte. Case is left alone, so the caller passes the name in upper case.
    name.fill(' ');
    std::copy_n(n.begin(), std::min(n.size(), name.size()), name.begin());
}

std::string TFieldEntry::FdName() const
{
    // The length byte may come straight from a file, so it is held to the 8 characters that follow
    // it: a stored 200 reads 8 characters instead of running past the array.
    const std::size_t len = std::min<std::size_t>(fdName[0], fdName.size() - 1);
    return std::string(fdName.begin() + 1, fdName.begin() + 1 + len);
}

void TFieldEntry::SetFdName(std::string_view n)
{
    // The unused bytes are zeroed because the entry's equality compares all nine, not just the
    // characters in use. "PAY" is kept as 3, 'P', 'A', 'Y' and five zeros.
    fdName.fill(0);
    const std::size_t len = std::min(n.size(), fdName.size() - 1);
    fdName[0] = static_cast<uint8_t>(len);
    std::copy_n(n.begin(), len, fdName.begin() + 1);
}

namespace {

// Bytes 0..45: common to both forms.
void EncodeFieldHead(const TFieldEntry& e, std::span<uint8_t> out)
{
    using namespace field_offset;
    // The span has no fixed size here because both entry forms pass through; it must hold at least
    // the 46 bytes written. Nothing from byte 46 on is touched, since the two forms differ from
    // there.
    std::copy(e.name.begin(), e.name.end(), out.begin() + kName);
    pokeU32(out, kData, e.data);
    pokeU8(out, kType, static_cast<uint8_t>(e.type));
    pokeU8(out, kDecimals, e.decimals);
    pokeI32(out, kDispLen, e.dispLen);
    pokeI32(out, kElemCount, e.elemCount);
    pokeU8(out, kFileBound, e.fileBound);
    pokeU8(out, kFmtKind, e.fmtKind);
    pokeU32(out, kFmtRef, e.fmtRef);
    pokeU8(out, kShared, e.shared);
    pokeU8(out, kUpperCase, e.upperCase);
    pokeU8(out, kRunTimeAlloc, e.runTimeAlloc);
    pokeI32(out, kStorageSize, e.storageSize);
    pokeU8(out, kBinding, e.binding);
    pokeU8(out, kFileNumber, e.fileNumber);
    pokeU8(out, kDefined, e.defined);
    pokeU8(out, kHasInit, e.hasInit);
}

TFieldEntry DecodeFieldHead(std::span<const uint8_t> in)
{
    using namespace field_offset;
    // The entry starts with its zero defaults, and DecodeCompactFieldEntry relies on this for
    // every field that its form does not hold.
    TFieldEntry e;
    std::copy_n(in.begin() + kName, e.name.size(), e.name.begin());
    e.data = peekU32(in, kData);
    e.type = static_cast<char>(peekU8(in, kType));
    e.decimals = peekU8(in, kDecimals);
    e.dispLen = peekI32(in, kDispLen);
    e.elemCount = peekI32(in, kElemCount);
    e.fileBound = peekU8(in, kFileBound);
    e.fmtKind = peekU8(in, kFmtKind);
    e.fmtRef = peekU32(in, kFmtRef);
    e.shared = peekU8(in, kShared);
    e.upperCase = peekU8(in, kUpperCase);
    e.runTimeAlloc = peekU8(in, kRunTimeAlloc);
    e.storageSize = peekI32(in, kStorageSize);
    e.binding = peekU8(in, kBinding);
    e.fileNumber = peekU8(in, kFileNumber);
    e.defined = peekU8(in, kDefined);
    e.hasInit = peekU8(in, kHasInit);
    return e;
}

}  // namespace

void EncodeFieldEntry(const TFieldEntry& e, std::span<uint8_t, kFieldEntrySize> out)
{
    using namespace field_offset;
    EncodeFieldHead(e, out);
    pokeU8(out, kResolveType, e.resolveType);
    pokeU32(out, kResolveRef, e.resolveRef);
    pokeI32(out, kMemoIndex, e.memoIndex);
    pokeU16(out, kOwnerHandle, e.ownerHandle);
    pokeU8(out, kTableBound, e.tableBound);
    pokeU16(out, kTableFieldPos, e.tableFieldPos);
    pokeU32(out, kTableField, e.tableField);
    // The struct's tableId is stored at the offset named kTableHandle, bytes 64 to 67; fdName then
    // fills 68 to 76, the end of the entry.
    pokeU32(out, kTableHandle, e.tableId);
    std::copy(e.fdName.begin(), e.fdName.end(), out.begin() + kFdName);
}

TFieldEntry DecodeFieldEntry(std::span<const uint8_t, kFieldEntrySize> in)
{
    using namespace field_offset;
    TFieldEntry e = DecodeFieldHead(in);
    e.resolveType = peekU8(in, kResolveType);
    e.resolveRef = peekU32(in, kResolveRef);
    e.memoIndex = peekI32(in, kMemoIndex);
    e.ownerHandle = peekU16(in, kOwnerHandle);
    e.tableBound = peekU8(in, kTableBound);
    e.tableFieldPos = peekU16(in, kTableFieldPos);
    e.tableField = peekU32(in, kTableField);
    e.tableId = peekU32(in, kTableHandle);
    std::copy_n(in.begin() + kFdName, e.fdName.size(), e.fdName.begin());
    return e;
}

void EncodeCompactFieldEntry(const TFieldEntry& e, std::span<uint8_t, kCompactFieldEntrySize> out)
{
    EncodeFieldHead(e, out);
    // In the full form byte 46 is the resolve type, so the two forms must not be mixed up. The
    // resolve, memo and table values and fdName have no place here and are dropped; an entry that
    // uses them does not come back equal.
    pokeU16(out, field_offset::kCompactOwnerHandle, e.ownerHandle);
}

TFieldEntry DecodeCompactFieldEntry(std::span<const uint8_t, kCompactFieldEntrySize> in)
{
    TFieldEntry e = DecodeFieldHead(in);
    e.ownerHandle = peekU16(in, field_offset::kCompactOwnerHandle);
    return e;
}

// ---- Label entry -----------------------------------------------------------------------

void EncodeLabelEntry(const LabelEntry& l, std::span<uint8_t, kLabelEntrySize> out)
{
    // The span may hold old bytes; clearing it makes the space behind a short name zero whatever
    // was there before.
    std::fill(out.begin(), out.end(), 0);
    // With its length byte a name of 32 characters ends at byte 32, just before the source line at
    // 33. The five 32-bit values from there end at 53, the size of the entry.
    const std::size_t len = std::min(l.name.size(), kLabelNameMax);
    out[0] = static_cast<uint8_t>(len);
    std::copy_n(l.name.begin(), len, out.begin() + 1);
    pokeI32(out, 33, l.sourceLine);
    pokeI32(out, 37, l.sourceSlot);
    pokeI32(out, 41, l.position);
    pokeI32(out, 45, l.alias);
    pokeI32(out, 49, l.backLink);
}

LabelEntry DecodeLabelEntry(std::span<const uint8_t, kLabelEntrySize> in)
{
    LabelEntry l;
    const std::size_t len = std::min<std::size_t>(in[0], kLabelNameMax);
    l.name.assign(in.begin() + 1, in.begin() + 1 + len);
    l.sourceLine = peekI32(in, 33);
    l.sourceSlot = peekI32(in, 37);
    l.position = peekI32(in, 41);
    l.alias = peekI32(in, 45);
    l.backLink = peekI32(in, 49);
    return l;
}

// ---- Constant records ------------------------------------------------------------------

namespace {

// EncodeConst and DecodeConst both take the value's length from here, which keeps them in step: a
// record stores no byte count of its own, only the type and, for the longer head, the display
// length.
std::size_t ConstValueSize(char type, uint16_t dispLen)
{
    switch (type) {
    case 'B':
    case 'L':
        return 1;
    case 'I':
        return 2;
    case 'R':
    case 'U':
        return 4;
    default:
        // A negative width is raised to 0 before the cast, which would otherwise turn it into a
        // huge unsigned size.
        return static_cast<std::size_t>(std::max(0, StorageWidth(type, dispLen)));
    }
}

}  // namespace

std::vector<uint8_t> EncodeConst(const ConstRecord& c)
{
    std::vector<uint8_t> out;
    out.push_back(static_cast<uint8_t>(c.type));
    // Short types have no room for decimals or a display length, so whatever the record holds in
    // them is not written.
    if (!IsShortConstType(c.type)) {
        out.push_back(c.decimals);
        // The display length goes out low byte first: 300 is 0x012C and is written as 2C 01.
        out.push_back(static_cast<uint8_t>(c.dispLen & 0xFF));
        out.push_back(static_cast<uint8_t>(c.dispLen >> 8));
    }
    std::vector<uint8_t> value = c.value;
    // The type and display length decide the size, not the value given: a longer value is cut and
    // a shorter one is filled with zeros. Otherwise DecodeConst would read a different number of
    // bytes than were written.
    value.resize(ConstValueSize(c.type, c.dispLen), 0);
    out.insert(out.end(), value.begin(), value.end());
    return out;
}

std::optional<ConstRecord> DecodeConst(std::span<const uint8_t> pool, std::size_t offset)
{
    auto type = getU8(pool, offset);
    if (!type) return std::nullopt;
    ConstRecord c;
    c.type = static_cast<char>(*type);
    std::size_t at = offset + 1;
    if (!IsShortConstType(c.type)) {
        auto dec = getU8(pool, at);
        auto len = getU16(pool, at + 1);
        if (!dec || !len) return std::nullopt;
        c.decimals = *dec;
        c.dispLen = *len;
        // The value now starts at offset + 4, behind the letter, decimals and two length bytes;
        // for a short type it stays at offset + 1.
        at += 3;
    }
    const std::size_t n = ConstValueSize(c.type, c.dispLen);
    // This must come before the iterators below are formed, since the length follows from bytes in
    // the pool and may reach past its end.
    if (!fitsIn(pool.size(), at, n)) return std::nullopt;
    c.value.assign(pool.begin() + at, pool.begin() + at + n);
    return c;
}

ConstRecord AlphaConst(std::string_view text)
{
    // The length has 16 bits, so a text of 70000 characters is cut to 65535. The value is then
    // copied by that same length, which keeps the two in agreement.
    ConstRecord c{'A', 0, static_cast<uint16_t>(std::min<std::size_t>(text.size(), 0xFFFF)), {}};
    c.value.assign(text.begin(), text.begin() + c.dispLen);
    return c;
}

ConstRecord RealConst(double value, uint8_t decimals, uint16_t dispLen)
{
    // The value is always the full 8-byte double; decimals and dispLen only travel in the record's
    // head and do not round it.
    ConstRecord c{'N', decimals, dispLen, std::vector<uint8_t>(8)};
    storeLE<double>(c.value.data(), value);
    return c;
}

ConstRecord LongConst(int32_t value)
{
    // R is a short type, so the two zeros never reach the file: EncodeConst gives the letter and
    // four value bytes, five in all.
    ConstRecord c{'R', 0, 0, std::vector<uint8_t>(4)};
    storeLE<int32_t>(c.value.data(), value);
    return c;
}

}  // namespace qel
