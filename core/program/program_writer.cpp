// The "QWINB" writer and the empty-program builder.
#include "core/program/program_writer.h"

#include <algorithm>
#include <fstream>

#include "platform/paths.h"

namespace qel {

namespace {

void Append(std::vector<uint8_t>& out, std::span<const uint8_t> bytes)
{
    out.insert(out.end(), bytes.begin(), bytes.end());
}

// Cuts or pads to exactly kProgramNameSize characters. The name section has no separators and its
// size is the count times this width, so a name of another length would shift what follows.
std::string PaddedProgramName(std::string_view name)
{
    std::string s(name.substr(0, kProgramNameSize));
    s.resize(kProgramNameSize, ' ');
    return s;
}

// The record buffer of the file definition a bound field belongs to, 0 when unknown.
VAddr RecordBufferOf(const TPrgData& program, const TFieldEntry& f)
{
    for (const FileTableEntry& e : program.files.fileTable) {
        std::string name(e.name.begin(), e.name.end());
        while (!name.empty() && name.back() == ' ') name.pop_back();
        if (name == f.FdName()) return e.recordBuffer;
    }
    return 0;
}

}  // namespace

std::optional<std::vector<uint8_t>> SaveProgramImage(const TPrgData& program)
{
    if (!program.loaded || !program.qwinb) return std::nullopt;
    AddressSpace& mem = ProgramMemory();

    // Works on a copy of the constants, because initial values are appended below. The program's
    // own constants stay at the front, so the offsets that code holds remain right.
    std::vector<uint8_t> constants(program.header.constSize);
    if (!constants.empty()) program.ReadConst(0, constants);

    // Trailing unused spares are not worth keeping; the loader adds fresh ones.
    std::size_t fieldCount = program.Fields().size();
    // Only spares at the very end are dropped. A spare between two used fields stays, as removing
    // it would change the index of those behind it.
    while (fieldCount > program.header.firstOwnField && program.Fields()[fieldCount - 1].IsSpare())
        --fieldCount;

    std::vector<uint8_t> fieldBytes;
    uint64_t dataSize = 0;
    for (std::size_t i = 0; i < fieldCount; ++i) {
        // A copy of the entry, so turning addresses back into file values does not disturb the
        // program, which may still be running.
        TFieldEntry f = program.Fields()[i];
        const bool own = i >= program.header.firstOwnField;
        const int64_t width = StorageWidth(f.type, f.dispLen);
        // For a width of 10 and 5 elements the whole is 50 bytes. An element count of 0 counts as
        // one element.
        const int64_t whole = width * std::max<int64_t>(1, f.elemCount);
        if (!own || f.IsSpare()) {
            // Temporaries and spares get their storage at run time.
            if (f.runTimeAlloc || f.defined) f.data = 0;
        } else if (f.fileBound) {
            // Only a defined field holds an absolute address; an undefined one already holds its
            // offset in the record, and subtracting would spoil it.
            if (f.defined) f.data -= RecordBufferOf(program, f);
            f.storageSize = static_cast<int32_t>(whole);
        } else {
            f.hasInit = 0;
            const std::size_t valueSize = static_cast<std::size_t>(std::max<int64_t>(0, width));
            // The value's length is stored in 16 bits, so a value wider than 65535 bytes is saved
            // without an initial value, as is one whose memory cannot be read.
            if (f.defined && f.data != kNil && valueSize > 0 && valueSize <= 0xFFFF &&
                mem.valid(f.data, valueSize)) {
                std::vector<uint8_t> raw(valueSize);
                mem.readBytes(f.data, raw);
                // The bytes are wrapped in an alpha constant whatever the field's type, so they
                // are stored exactly as they lie in memory.
                const auto record = EncodeConst(
                    ConstRecord{kTypeAlpha, 0, static_cast<uint16_t>(valueSize), std::move(raw)});
                // The offset is taken before the record is appended: with 300 bytes of constants
                // so far, the field points at 300 and the record starts there.
                f.data = static_cast<uint32_t>(constants.size());
                f.hasInit = 1;
                Append(constants, record);
            } else {
                f.data = 0;
            }
            f.storageSize = static_cast<int32_t>(whole);
            // Only own fields that are not file-bound count towards the data buffer; file-bound
            // fields live in record buffers and temporaries elsewhere.
            dataSize += static_cast<uint64_t>(whole);
        }
        f.runTimeAlloc = 0;
        f.defined = 0;
        f.ownerHandle = 0;
        f.tableBound = 0;
        f.tableField = 0;
        f.tableId = 0;
        std::array<uint8_t, kFieldEntrySize> b{};
        EncodeFieldEntry(f, b);
        Append(fieldBytes, b);
    }

    // The sizes are worked out from what is about to be written. This must come after the field
    // loop, which adds to the constants and to dataSize.
    RunFileHeader h = program.header;
    h.SetMagic(kMagicQwinb);
    h.codeSize = static_cast<uint32_t>(program.RunCode().size() * kQwinbInstructionSize);
    h.constSize = static_cast<uint32_t>(constants.size());
    h.specSize = static_cast<uint32_t>(program.SpecCode().size());
    h.labelCount = static_cast<uint32_t>(program.Labels().size());
    h.labelSize = static_cast<uint32_t>(h.labelCount * kLabelEntrySize);
    h.fieldCount = static_cast<uint32_t>(fieldCount);
    h.spareCount = 0;
    h.wholeEntries = 1;
    h.dataSize = static_cast<uint32_t>(dataSize);
    h.tempSize = static_cast<uint32_t>(std::max(program.tempSize, 0));
    h.nameSize =
        h.lineInfo ? static_cast<uint32_t>(program.ProgramNames().size() * kProgramNameSize) : 0;
    h.unused16 = h.unused32 = 0;
    h.unused63 = 0;
    h.screenFormatExtra = h.overlayMerged = 0;

    // The header and file table are encoded in place in this zero-filled front part. The rest is
    // appended in a fixed order: code, constants, spec code, labels, program names, fields.
    std::vector<uint8_t> out(kRunCodeOffset, 0);
    EncodeRunFileHeader(h, std::span(out).first<kRunHeaderSize>());
    ProgramFileTable table = program.files.fileTable;
    // Buffer addresses and handles belong to this run, so they are cleared in a copy of the table.
    for (FileTableEntry& e : table) e.recordBuffer = e.activeHandle = 0;
    EncodeFileTable(table, std::span(out).subspan(kFileTableOffset).first<kFileTableSize>());
    for (const Instruction& i : program.RunCode()) {
        std::array<uint8_t, kQwinbInstructionSize> b{};
        EncodeQwinbInstruction(i, b);
        Append(out, b);
    }
    Append(out, constants);
    Append(out, program.SpecCode());
    for (const LabelEntry& l : program.Labels()) {
        std::array<uint8_t, kLabelEntrySize> b{};
        EncodeLabelEntry(l, b);
        Append(out, b);
    }
    // The condition matches the one for nameSize above, so the names are written only when the
    // header counts them.
    if (h.lineInfo)
        for (const std::string& n : program.ProgramNames()) {
            const std::string padded = PaddedProgramName(n);
            out.insert(out.end(), padded.begin(), padded.end());
        }
    Append(out, fieldBytes);
    return out;
}

bool SaveProgram(const TPrgData& program, std::string_view fileName)
{
    auto image = SaveProgramImage(program);
    auto path = ResolveNewPath(fileName);
    if (!image || !path) return false;
    // An existing file is emptied on opening, which is why the image is built and checked first.
    // If opening fails, the write does nothing and the result is false.
    std::ofstream out(*path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(image->data()),
              static_cast<std::streamsize>(image->size()));
    return static_cast<bool>(out);
}

std::vector<uint8_t> EmptyProgramImage(const EmptyProgramOptions& options)
{
    // A negative count is taken as none.
    const auto temporaries = static_cast<uint32_t>(std::max(options.temporaries, 0));
    RunFileHeader h;
    h.SetMagic(kMagicQwinb);
    h.wholeEntries = 1;
    h.labelNames = 1;
    h.overlay = 1;   // expression code compiled into it uses the wide call records
    h.lineInfo = 1;  // and its statements carry their source positions
    h.nameSize = static_cast<uint32_t>(kProgramNameSize);
    // The first own field equals the field count, so the program starts with no fields of its own.
    // The matching reference is a byte offset: the count times the size of an entry.
    h.firstOwnField = temporaries;
    h.firstOwnFieldRef = static_cast<uint32_t>(temporaries * kFieldEntrySize);
    h.fieldCount = temporaries;
    h.tempSize = options.tempMemory;

    std::vector<uint8_t> out(kRunCodeOffset, 0);
    EncodeRunFileHeader(h, std::span(out).first<kRunHeaderSize>());
    const std::string name = PaddedProgramName(options.sourceName);
    // With no code, constants, spec code or labels, the name section follows the front part
    // directly and the temporaries come after it, the same order as in SaveProgramImage.
    out.insert(out.end(), name.begin(), name.end());
    for (uint32_t i = 0; i < temporaries; ++i) {
        TFieldEntry t;
        t.SetName("T" + std::to_string(i));
        // The mark replaces the letter T, so temporary 5 is stored as the mark followed by 5.
        t.name[0] = kTemporaryMark;
        std::array<uint8_t, kFieldEntrySize> b{};
        EncodeFieldEntry(t, b);
        Append(out, b);
    }
    return out;
}

std::unique_ptr<TPrgData> BuildEmptyProgram(const EmptyProgramOptions& options)
{
    return TPrgData::CreateFromImage(EmptyProgramImage(options),
                                     {options.fileName, options.formProgram, options.parent});
}

}  // namespace qel
