// Key definitions and normal forms: see record_manager_keys.h.
#include "data/recman/record_manager_keys.h"

#include <algorithm>

#include "platform/bytes.h"
#include "platform/codepage.h"

namespace qel::rm {

namespace {

// A switch without a default, so a type added to KeyType must be listed here too, or
// specifications naming it are refused. ParseFileSpec asks this before it casts the raw
// extended-type byte, so no segment it accepts holds a value outside the enumeration.
bool KnownType(uint8_t t)
{
    switch (static_cast<KeyType>(t)) {
    case KeyType::String:
    case KeyType::Integer:
    case KeyType::Float:
    case KeyType::Date:
    case KeyType::Time:
    case KeyType::Logical:
    case KeyType::ZString:
    case KeyType::Unsigned:
    case KeyType::AutoIncrement:
        return true;
    }
    return false;
}

// NormaliseSegment relies on these lengths: Date and Time read exactly four bytes whatever the
// segment says, and Integer and Float look for the sign in byte n - 1, so a length of 0 must never
// reach them.
bool LengthFits(KeyType type, uint16_t length)
{
    switch (type) {
    case KeyType::Integer:
    case KeyType::Unsigned:
        return length == 1 || length == 2 || length == 4 || length == 8;
    case KeyType::AutoIncrement:
        return length == 2 || length == 4;
    case KeyType::Float:
        return length == 4 || length == 8;
    case KeyType::Date:
    case KeyType::Time:
        return length == 4;
    case KeyType::Logical:
        return length == 1 || length == 2;
    case KeyType::String:
    case KeyType::ZString:
        return length >= 1;
    }
    return false;
}

// Little-endian integer bytes as big-endian; the sign bit flipped for signed types.
void Integer(std::string& out, const uint8_t* p, size_t n, bool isSigned)
{
    // Walks from the most significant byte down, since the stored form ends with it. As signed
    // 16-bit values, -1 (FF FF) becomes 7F FF and 1 (01 00) becomes 80 01, so the negative one
    // sorts first.
    for (size_t i = n; i-- > 0;) {
        uint8_t b = p[i];
        if (isSigned && i == n - 1) b ^= 0x80;
        out.push_back(static_cast<char>(b));
    }
}

// Float bits order by magnitude below the sign, so positives only need the sign bit set, while
// negatives are inverted whole to turn their order round. With four bytes, -2.0 gives 3F FF FF FF,
// -1.0 gives 40 7F FF FF and 1.0 gives BF 80 00 00.
void Float(std::string& out, const uint8_t* p, size_t n)
{
    const bool negative = (p[n - 1] & 0x80) != 0;
    for (size_t i = n; i-- > 0;) {
        uint8_t b = p[i];
        if (negative)
            b = static_cast<uint8_t>(~b);
        else if (i == n - 1)
            b ^= 0x80;
        out.push_back(static_cast<char>(b));
    }
}

// Appends exactly seg.length bytes to out, whatever the type. That fixed width keeps later
// segments of a key at the same offset in every normal form, so one segment's bytes are never
// compared with another's. The caller guarantees seg.length readable bytes at p.
void NormaliseSegment(std::string& out, const KeySegment& seg, const uint8_t* p)
{
    const size_t start = out.size();
    const size_t n = seg.length;
    switch (seg.type) {
    case KeyType::Integer:
    case KeyType::AutoIncrement:
        Integer(out, p, n, true);
        break;
    case KeyType::Unsigned:
    case KeyType::Logical:
        Integer(out, p, n, false);
        break;
    case KeyType::Float:
        Float(out, p, n);
        break;
    case KeyType::Date:  // day, month, 16-bit year
        out.push_back(static_cast<char>(p[3]));
        out.push_back(static_cast<char>(p[2]));
        out.push_back(static_cast<char>(p[1]));
        out.push_back(static_cast<char>(p[0]));
        break;
    case KeyType::Time:  // hundredths, seconds, minutes, hours
        for (size_t i = 4; i-- > 0;) out.push_back(static_cast<char>(p[i]));
        break;
    case KeyType::ZString: {
        // Bytes after the terminator are whatever the buffer held; they must not order.
        const size_t used = std::find(p, p + n, uint8_t{0}) - p;
        // With length 4, the bytes 'A' 'B' 0 'X' give 'A' 'B' 0 0. Without a terminator, used
        // equals n and nothing is padded.
        out.append(reinterpret_cast<const char*>(p), used);
        out.append(n - used, '\0');
        break;
    }
    case KeyType::String:
        out.append(reinterpret_cast<const char*>(p), n);
        break;
    }
    // Starts at this segment's own bytes, as out already holds the earlier segments. Folding has
    // to come before the inversion below, which would leave bytes that are no longer letters.
    if (seg.flags & kFlagIgnoreCase) {
        for (size_t i = start; i < out.size(); ++i)
            out[i] = static_cast<char>(UpperCase1252(static_cast<uint8_t>(out[i])));
    }
    if (seg.flags & kFlagDescending) {
        // Inverting each byte reverses the order without changing the width: 'A' (41) becomes BE
        // and 'B' (42) becomes BD, so 'B' comes first.
        for (size_t i = start; i < out.size(); ++i) out[i] = static_cast<char>(~out[i]);
    }
}

bool Empty(const KeySegment& seg, const uint8_t* p)
{
    const bool text = seg.type == KeyType::String || seg.type == KeyType::ZString;
    // A leading terminator makes the string empty even when old bytes follow it.
    if (seg.type == KeyType::ZString && p[0] == 0) return true;
    return std::all_of(p, p + seg.length, [&](uint8_t b) { return b == 0 || (text && b == ' '); });
}

}  // namespace

// Fills out as it goes, so after a failure it may hold the header and some of the keys; use it
// only on kStatusSuccess.
int16_t ParseFileSpec(std::span<const uint8_t> bytes, FileSpec& out)
{
    out = {};
    if (bytes.size() < spec::kHeaderSize) return kStatusDataBufferLength;
    out.recordLength = peekU16(bytes, spec::kRecordLength);
    out.pageSize = peekU16(bytes, spec::kPageSize);
    out.fileFlags = peekU16(bytes, spec::kFileFlags);
    out.duplicatePointers = peekU8(bytes, spec::kDuplicatePointers);
    const uint16_t keyCount = peekU16(bytes, spec::kKeyCount);
    if (out.recordLength == 0) return kStatusRecordLength;
    // Each key takes at least one segment, so more keys than kMaxSegments could never fit.
    if (keyCount == 0 || keyCount > spec::kMaxSegments) return kStatusKeyCount;

    size_t offset = spec::kHeaderSize;
    size_t segments = 0;
    for (uint16_t k = 0; k < keyCount; ++k) {
        KeyDef key;
        bool more = true;
        // A key runs on while its segments carry kFlagSegmented. The segment limit counts over all
        // keys together, and both checks come before the segment's bytes are read, so a flag left
        // set on the last segment ends in a status and not in a read past the buffer.
        while (more) {
            if (segments == spec::kMaxSegments) return kStatusKeyCount;
            if (offset + spec::kSegmentSize > bytes.size()) return kStatusDataBufferLength;
            KeySegment seg;
            const uint16_t position = peekU16(bytes, offset + spec::kSegPosition);
            seg.length = peekU16(bytes, offset + spec::kSegLength);
            seg.flags = peekU16(bytes, offset + spec::kSegFlags);
            if (seg.flags & kFlagExtended) {
                seg.extendedByte = peekU8(bytes, offset + spec::kSegExtendedType);
                if (!KnownType(seg.extendedByte)) return kStatusKeyLength;
                seg.type = static_cast<KeyType>(seg.extendedByte);
            } else {
                seg.type = (seg.flags & kFlagBinary) ? KeyType::Unsigned : KeyType::String;
            }
            if (!LengthFits(seg.type, seg.length)) return kStatusKeyLength;
            // Positions count from 1 in the specification. With a record length of 8, a 4-byte
            // segment at position 5 just fits (4 + 4 = 8), and one at 6 is refused. The sum is
            // made in int, so it can't wrap at 16 bits.
            if (position == 0 || position - 1 + seg.length > out.recordLength)
                return kStatusKeyPosition;
            seg.position = static_cast<uint16_t>(position - 1);
            // The key's duplicate and modifiable flags are those of its first segment.
            if (key.segments.empty()) {
                key.duplicates = (seg.flags & kFlagDuplicates) != 0;
                key.modifiable = (seg.flags & kFlagModifiable) != 0;
            }
            // Tested before the sum is narrowed to 16 bits, so key.length stays the true total of
            // the segments.
            if (key.length + seg.length > kKeyBufferSize) return kStatusKeyLength;
            key.length = static_cast<uint16_t>(key.length + seg.length);
            more = (seg.flags & kFlagSegmented) != 0;
            key.segments.push_back(seg);
            offset += spec::kSegmentSize;
            ++segments;
        }
        out.keys.push_back(std::move(key));
    }
    return kStatusSuccess;
}

// Reverses ParseFileSpec: positions count from 1 again, and the flags go out as they were given.
// Those include kFlagSegmented, the only mark of where one key ends and the next begins.
std::vector<uint8_t> EncodeFileSpec(const FileSpec& fs)
{
    size_t segments = 0;
    for (const KeyDef& k : fs.keys) segments += k.segments.size();
    std::vector<uint8_t> out(spec::kHeaderSize + segments * spec::kSegmentSize, 0);
    std::span<uint8_t> s(out);
    pokeLE<uint16_t>(s, spec::kRecordLength, fs.recordLength);
    pokeLE<uint16_t>(s, spec::kPageSize, fs.pageSize);
    pokeLE<uint16_t>(s, spec::kKeyCount, static_cast<uint16_t>(fs.keys.size()));
    pokeLE<uint16_t>(s, spec::kFileFlags, fs.fileFlags);
    pokeLE<uint8_t>(s, spec::kDuplicatePointers, fs.duplicatePointers);
    size_t offset = spec::kHeaderSize;
    for (const KeyDef& k : fs.keys) {
        for (const KeySegment& seg : k.segments) {
            pokeLE<uint16_t>(s, offset + spec::kSegPosition,
                             static_cast<uint16_t>(seg.position + 1));
            pokeLE<uint16_t>(s, offset + spec::kSegLength, seg.length);
            pokeLE<uint16_t>(s, offset + spec::kSegFlags, seg.flags);
            pokeLE<uint8_t>(s, offset + spec::kSegExtendedType, seg.extendedByte);
            offset += spec::kSegmentSize;
        }
    }
    return out;
}

std::string NativeKey(const KeyDef& key, std::span<const uint8_t> record)
{
    std::string out;
    out.reserve(key.length);
    for (const KeySegment& seg : key.segments) {
        for (size_t i = 0; i < seg.length; ++i) {
            const size_t at = seg.position + i;
            // A record that ends inside or before a segment gives zeros for the missing bytes, so
            // the native key always has its full length.
            out.push_back(at < record.size() ? static_cast<char>(record[at]) : '\0');
        }
    }
    return out;
}

std::string NormaliseKey(const KeyDef& key, std::span<const uint8_t> native)
{
    std::vector<uint8_t> padded(native.begin(), native.end());
    // Pads to key.length, so the walk below stays inside the buffer for a short key. Bytes beyond
    // key.length are kept but never read.
    padded.resize(std::max<size_t>(padded.size(), key.length), 0);
    std::string out;
    out.reserve(key.length);
    size_t at = 0;
    for (const KeySegment& seg : key.segments) {
        NormaliseSegment(out, seg, padded.data() + at);
        at += seg.length;
    }
    return out;
}

bool LeftOut(const KeyDef& key, std::span<const uint8_t> record)
{
    for (const KeySegment& seg : key.segments) {
        if (!(seg.flags & kFlagLeaveOutEmpty)) continue;
        // A flagged segment that the record doesn't fully reach counts as empty, which also keeps
        // Empty from reading past the record's end.
        if (seg.position + seg.length > record.size()) return true;
        if (Empty(seg, record.data() + seg.position)) return true;
    }
    return false;
}

}  // namespace qel::rm
