// Builder of program and overlay images for tests.
#include "tests/support/program_images.h"

#include <algorithm>

#include "core/program/fld_desc.h"

namespace qel::test {

namespace {

void Append(std::vector<uint8_t>& out, std::span<const uint8_t> b)
{
    out.insert(out.end(), b.begin(), b.end());
}

// Cuts longer text and fills shorter text with blanks, so a name always takes exactly `size`
// bytes: with a size of 8, "MAIN" is followed by four spaces. No terminator or length is written.
void AppendPadded(std::vector<uint8_t>& out, std::string_view s, std::size_t size)
{
    std::string p(s.substr(0, size));
    p.resize(size, ' ');
    out.insert(out.end(), p.begin(), p.end());
}

// Every instruction becomes one record of fixed size, which is what lets the callers compute
// `codeSize` as count times record size.
void AppendCode(std::vector<uint8_t>& out, const std::vector<Instruction>& code, bool qel32)
{
    for (const Instruction& i : code) {
        if (qel32) {
            std::array<uint8_t, kQel32InstructionSize> b{};
            EncodeQel32Instruction(i, b);
            Append(out, b);
        } else {
            std::array<uint8_t, kQwinbInstructionSize> b{};
            EncodeQwinbInstruction(i, b);
            Append(out, b);
        }
    }
}

// `compact` selects the entry layout: the "QEL32" image and the overlay use the compact one,
// "QWINB" the full one.
void AppendFields(std::vector<uint8_t>& out, const std::vector<TFieldEntry>& fields, bool compact)
{
    for (const TFieldEntry& f : fields) {
        if (compact) {
            std::array<uint8_t, kCompactFieldEntrySize> b{};
            EncodeCompactFieldEntry(f, b);
            Append(out, b);
        } else {
            std::array<uint8_t, kFieldEntrySize> b{};
            EncodeFieldEntry(f, b);
            Append(out, b);
        }
    }
}

}  // namespace

uint32_t ProgramImage::AddConst(const ConstRecord& c)
{
    // The size before the append is the new constant's offset, counted from the start of the
    // constant section, so the first constant gets 0.
    const auto at = static_cast<uint32_t>(constants.size());
    Append(constants, EncodeConst(c));
    return at;
}

// Works on its own copy of the image: first it derives the header from the parts, overwriting what
// the caller set in those members, then writes the header and the sections in sequence. A section
// added or moved here must agree with the sizes computed above it.
std::vector<uint8_t> BuildImage(ProgramImage image)
{
    RunFileHeader& h = image.header;
    h.SetMagic(image.qel32 ? kMagicQel32 : kMagicQwinb);
    if (!image.qel32) h.wholeEntries = 1;
    h.codeSize = static_cast<uint32_t>(
        image.code.size() * (image.qel32 ? kQel32InstructionSize : kQwinbInstructionSize));
    h.constSize = static_cast<uint32_t>(image.constants.size());
    h.specSize = static_cast<uint32_t>(image.spec.size());
    // Only the label list of the chosen format counts; entries in the other list are ignored.
    h.labelCount =
        static_cast<uint32_t>(image.qel32 ? image.qel32LabelPositions.size() : image.labels.size());
    h.labelSize = static_cast<uint32_t>(h.labelCount *
                                        (image.qel32 ? kQel32LabelPositionSize : kLabelEntrySize));
    // Without `lineInfo` the size is 0 and the names are not written below, so both tests must
    // stay the same.
    h.nameSize =
        h.lineInfo ? static_cast<uint32_t>(image.programNames.size() * kProgramNameSize) : 0;
    // Spares are in `fields` but not in the count: 5 entries with a `spareCount` of 2 give 3,
    // while all 5 are written. `spareCount` must not exceed the number of entries, or the unsigned
    // subtraction wraps.
    h.fieldCount = static_cast<uint32_t>(image.fields.size() - h.spareCount);

    // Zero-filled up to the code, so bytes covered by neither the header nor the file table stay
    // 0.
    std::vector<uint8_t> out(kRunCodeOffset, 0);
    EncodeRunFileHeader(h, std::span(out).first<kRunHeaderSize>());
    EncodeFileTable(image.fileTable,
                    std::span(out).subspan(kFileTableOffset).first<kFileTableSize>());
    AppendCode(out, image.code, image.qel32);
    Append(out, image.constants);
    Append(out, image.spec);
    if (image.qel32) {
        for (int32_t p : image.qel32LabelPositions) {
            std::array<uint8_t, 4> b{};
            storeLE<int32_t>(b.data(), p);
            Append(out, b);
        }
        // `labelCount` and `labelSize` come from the positions alone, so these names add bytes
        // that neither of them shows.
        if (h.labelNames)
            for (const std::string& n : image.qel32LabelNames)
                AppendPadded(out, n, kQel32LabelNameSize);
    } else {
        for (const LabelEntry& l : image.labels) {
            std::array<uint8_t, kLabelEntrySize> b{};
            EncodeLabelEntry(l, b);
            Append(out, b);
        }
    }
    if (h.lineInfo)
        for (const std::string& n : image.programNames) AppendPadded(out, n, kProgramNameSize);
    AppendFields(out, image.fields, image.qel32);
    return out;
}

std::vector<uint8_t> BuildOverlay(OverlayImage overlay)
{
    // The overlay is always in "QEL32" form and carries no file table, labels or program names, so
    // its sections start at an offset of their own.
    RunFileHeader& h = overlay.header;
    h.SetMagic(kMagicQel32);
    h.codeSize = static_cast<uint32_t>(overlay.code.size() * kQel32InstructionSize);
    h.constSize = static_cast<uint32_t>(overlay.constants.size());
    h.specSize = static_cast<uint32_t>(overlay.spec.size());
    h.fieldCount = static_cast<uint32_t>(overlay.fields.size() - h.spareCount);
    std::vector<uint8_t> out(kOverlaySectionsOffset, 0);
    EncodeRunFileHeader(h, std::span(out).first<kRunHeaderSize>());
    AppendCode(out, overlay.code, true);
    Append(out, overlay.constants);
    Append(out, overlay.spec);
    AppendFields(out, overlay.fields, true);
    return out;
}

TFieldEntry FileField(std::string_view name, char type, int32_t dispLen, int32_t elemCount)
{
    TFieldEntry f;
    f.SetName(name);
    f.type = type;
    f.dispLen = dispLen;
    f.elemCount = elemCount;
    // An `elemCount` of 0 means a single value and still needs storage: a width of 8 gives 8 bytes
    // for 0 or 1 elements and 80 for 10.
    f.storageSize = StorageWidth(type, dispLen) * std::max(1, elemCount);
    return f;
}

}  // namespace qel::test
