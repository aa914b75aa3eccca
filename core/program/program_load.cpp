// The loader: from a compiled program image to a loaded TPrgData.
//
// The image is outside input. Every size, count and offset in it is checked against the
// image and against the limits in program.h before anything is taken or read, and the whole
// image is parsed before the object is marked loaded: a refused image is reported once, with
// the loader's message, and leaves an object that holds nothing. A program file is read only
// when it is a regular file no larger than the address space can hold, and a plain one only
// once its first bytes proved it a program; every field must have a type letter and a width
// the value routines can take.
//
// The overlay ("KRV50.OVL", QEL32 programs only) is merged in front of each section; the
// program's own code positions and references already count it, so nothing is relocated.
#include <algorithm>
#include <cstring>
#include <string>

#include "core/program/program.h"
#include "core/program/program_lists.h"
#include "core/program/run_error_numbers.h"
#include "core/program/run_errors.h"
#include "core/shared/runtime_services.h"
#include "core/shared/runtime_settings.h"
#include "platform/codepage.h"
#include "platform/dialogs.h"
#include "platform/input_file.h"
#include "platform/paths.h"

namespace qel {

namespace {

constexpr uint32_t kInitialConstRoom = 5000;
constexpr uint32_t kConstGrowthRoom = 8u << 20;
constexpr std::size_t kMaxImageSize = std::size_t{512} << 20;
constexpr uint32_t kDataBufferSlack = 100;
constexpr std::string_view kKeyArgument = "QELPRORT";

std::string NotAProgramText()
{
    return "This is not a QEL Professional program.  \r\n\r\n"
           "You may need to recompile this program before it can be run.\r\n\r\n"
           "NOTE: A copy of QELRUNTIME.EXE may remain in memory if this was run from QEL Pro";
}

std::string LoadFailedText(std::string_view name)
{
    return "Out of memory during program load, or unable to load the program: " + std::string(name);
}

std::string TrimBlanks(std::string_view s)
{
    std::string out(s);
    while (!out.empty() && (out.back() == ' ' || out.back() == '\0')) out.pop_back();
    return out;
}

std::string CannotReadText(std::string_view name, std::string_view why)
{
    return "Run program: " + EchoedText(name) + " cannot be read: " + std::string(why) + ".";
}

// No image may be larger than the address space that must hold what it describes.
uint64_t ImageLimit()
{
    return std::min<uint64_t>(kMaxImageSize, ProgramMemory().capacity());
}

bool HasProgramMagic(std::span<const uint8_t> head)
{
    const auto h = DecodeRunFileHeader(head);
    return h && (h->IsQwinb() || h->IsQel32());
}

// The image of a program file. A plain one has its header checked before the rest is read, so
// that a large file of another kind is refused for the price of its first bytes; an
// enciphered one shows its header only once deciphered whole. Every refusal is reported.
std::optional<std::vector<uint8_t>> ReadProgramFile(const std::filesystem::path& path,
                                                    std::string_view name, bool enciphered)
{
    std::string why;
    std::optional<InputFile> file = InputFile::Open(path, why);
    std::vector<uint8_t> bytes;
    if (file && file->size() > ImageLimit()) why = FileTooLargeText(ImageLimit());
    if (!file || !why.empty()) {
        RunWarning(CannotReadText(name, why));
        return std::nullopt;
    }
    if (!enciphered) {
        if (!file->ReadHead(kRunHeaderSize, bytes, why)) {
            RunWarning(CannotReadText(name, why));
            return std::nullopt;
        }
        if (!HasProgramMagic(bytes)) {
            RunWarning(NotAProgramText());
            return std::nullopt;
        }
    }
    if (!file->ReadAll(ImageLimit(), bytes, why)) {
        RunWarning(CannotReadText(name, why));
        return std::nullopt;
    }
    return bytes;
}

// A section's place in an image, checked to lie inside it.
struct Cursor {
    std::span<const uint8_t> image;
    uint64_t pos;
    bool ok = true;

    std::span<const uint8_t> Take(uint64_t size)
    {
        if (!ok || pos > image.size() || size > image.size() - pos) {
            ok = false;
            return {};
        }
        auto s = image.subspan(static_cast<std::size_t>(pos), static_cast<std::size_t>(size));
        pos += size;
        return s;
    }
};

// The overlay's sections, read from its own image.
struct Overlay {
    RunFileHeader header;
    std::span<const uint8_t> code, constants, spec, fields;
    uint64_t fieldEntries = 0;
};

}  // namespace

class ProgramLoader {
public:
    ProgramLoader(TPrgData& p, std::string_view name) : p_(p), name_(name) { }

    // Parses the image into the object; false when refused (already reported).
    bool Load(std::span<const uint8_t> image);

private:
    bool Refuse(const std::string& warning)
    {
        p_.ReleaseSections();
        p_.loaded = false;
        RunWarning(warning);
        return false;
    }
    bool Broken() { return Refuse(LoadFailedText(name_)); }
    std::optional<Overlay> ReadOverlay(bool& refused);
    bool CheckFieldTypes();
    bool LayOutStorage();

    TPrgData& p_;
    std::string name_;
    std::vector<uint8_t> overlayImage_;
};

std::optional<Overlay> ProgramLoader::ReadOverlay(bool& refused)
{
    refused = true;
    // The current folder is the data folder.
    auto path = ResolvePath(kOverlayFileName);
    if (!path || !std::filesystem::is_regular_file(*path)) {
        Refuse("This program requires KRV50.OVL to run and it was not found.");
        return std::nullopt;
    }
    std::string why;
    auto bytes = ReadInputFile(*path, ImageLimit(), why);
    if (!bytes) {
        Broken();
        return std::nullopt;
    }
    overlayImage_ = std::move(*bytes);
    Overlay ov;
    auto h = DecodeRunFileHeader(overlayImage_);
    if (!h) {
        Broken();
        return std::nullopt;
    }
    ov.header = *h;
    Cursor c{overlayImage_, kOverlaySectionsOffset};
    ov.fieldEntries = uint64_t{h->fieldCount} + h->spareCount;
    if (h->codeSize % kQel32InstructionSize != 0 || ov.fieldEntries > kMaxFields) {
        Broken();
        return std::nullopt;
    }
    ov.code = c.Take(h->codeSize);
    ov.constants = c.Take(h->constSize);
    ov.spec = c.Take(h->specSize);
    ov.fields = c.Take(ov.fieldEntries * kCompactFieldEntrySize);
    if (!c.ok) {
        Broken();
        return std::nullopt;
    }
    refused = false;
    return ov;
}

bool ProgramLoader::Load(std::span<const uint8_t> image)
{
    auto decoded = DecodeRunFileHeader(image);
    if (!decoded) return Refuse(NotAProgramText());
    RunFileHeader& h = p_.header;
    h = *decoded;
    p_.qwinb = h.IsQwinb();
    if (!p_.qwinb && !h.IsQel32()) return Refuse(NotAProgramText());
    p_.qel32 = h.IsQel32();
    p_.fieldEntrySize = static_cast<int32_t>(p_.qel32 ? kCompactFieldEntrySize : kFieldEntrySize);
    h.screenFormatExtra = 0;
    h.overlayMerged = 0;

    // Only one main-menu program at a time.
    const auto& running = RunningPrograms().Entries();
    const bool mainMenuRunning =
        std::any_of(running.begin(), running.end(), [&](const RunningProgramEntry& e) {
            return e.program != &p_ && e.program->header.mainMenu != 0;
        });
    if (mainMenuRunning)
        h.mainMenu = 0;
    else if (Settings().mainMenu)
        h.mainMenu = 1;

    std::optional<Overlay> overlay;
    if (p_.qel32 && h.overlay != 0) {
        bool refused = false;
        overlay = ReadOverlay(refused);
        if (refused) return false;
    }

    // ---- Where everything lies, checked before anything is taken ----
    const std::size_t instrSize = p_.qel32 ? kQel32InstructionSize : kQwinbInstructionSize;
    if (h.codeSize % instrSize != 0) return Broken();
    if (p_.qwinb && h.wholeEntries == 0) return Broken();  // the compact form is QEL32's only
    const uint64_t labelBytes =
        uint64_t{h.labelCount} * (p_.qel32 ? kQel32LabelPositionSize : kLabelEntrySize);
    if (h.labelCount > kMaxLabels || h.labelSize != labelBytes) return Broken();
    const uint64_t fieldEntries = uint64_t{h.fieldCount} + h.spareCount;
    const uint64_t ovFieldEntries = overlay ? overlay->fieldEntries : 0;
    if (fieldEntries + ovFieldEntries > kMaxFields) return Broken();

    Cursor c{image, kFileTableOffset};
    auto fileTable = c.Take(kFileTableSize);
    auto code = c.Take(h.codeSize);
    auto constants = c.Take(h.constSize);
    auto spec = c.Take(h.specSize);
    auto labels = c.Take(h.labelSize);
    auto labelNames =
        c.Take(p_.qel32 && h.labelNames ? uint64_t{h.labelCount} * kQel32LabelNameSize : 0);
    auto names = c.Take(h.lineInfo ? h.nameSize : 0);
    auto fields = c.Take(fieldEntries * static_cast<uint64_t>(p_.fieldEntrySize));
    if (!c.ok) return Broken();

    const uint64_t ovCode = overlay ? overlay->code.size() / kQel32InstructionSize : 0;
    const uint64_t instructions = ovCode + code.size() / instrSize;
    const uint64_t constTotal = (overlay ? overlay->constants.size() : 0) + constants.size();
    const uint64_t specTotal = (overlay ? overlay->spec.size() : 0) + spec.size();
    if (instructions + 1 > kMaxInstructions || constTotal + 1 > kMaxConstPool ||
        specTotal + 1 > kMaxSpecCode || h.firstOwnField > fieldEntries + ovFieldEntries)
        return Broken();

    // ---- File table ----
    p_.files.fileTable = *DecodeFileTable(fileTable);

    // ---- Run code: the overlay's first, then a zero instruction after the last ----
    p_.code_.reserve(static_cast<std::size_t>(instructions) + (p_.qel32 ? 100 : 1000));
    if (overlay)
        for (std::size_t at = 0; at < overlay->code.size(); at += kQel32InstructionSize)
            p_.code_.push_back(
                DecodeQel32Instruction(overlay->code.subspan(at).first<kQel32InstructionSize>()));
    for (std::size_t at = 0; at < code.size(); at += instrSize)
        p_.code_.push_back(
            p_.qel32 ? DecodeQel32Instruction(code.subspan(at).first<kQel32InstructionSize>())
                     : DecodeQwinbInstruction(code.subspan(at).first<kQwinbInstructionSize>()));
    const uint32_t lineBytes = h.lineInfo ? kLineInfoSize : 0;
    for (const Instruction& i : p_.code_) {
        const uint64_t length = uint64_t{i.operandLength} + lineBytes;
        if (length > kOperandBufferSize || i.specOffset > specTotal ||
            length > specTotal - i.specOffset)
            return Broken();
    }
    p_.code_.push_back(Instruction{});
    p_.run.programCounter = 0;
    h.codeSize = static_cast<uint32_t>(p_.code_.size());

    // ---- Constants: in the program address space, in an extent that grows in place ----
    const uint64_t constRoom = constTotal + kInitialConstRoom;
    p_.constMax_ = static_cast<uint32_t>(constRoom + kConstGrowthRoom);
    p_.constPool_ =
        ProgramMemory().reserveExtent(p_.constMax_, static_cast<std::size_t>(constRoom));
    if (p_.constPool_ == kNil) return Refuse("Out of memory during constant buffer creation. ");
    p_.constCapacity_ = static_cast<uint32_t>(constRoom);
    if (overlay) ProgramMemory().writeBytes(p_.constPool_, overlay->constants);
    ProgramMemory().writeBytes(
        p_.constPool_ + static_cast<uint32_t>(overlay ? overlay->constants.size() : 0), constants);
    h.constSize = static_cast<uint32_t>(constTotal + 1);

    // ---- Spec code ----
    p_.spec_.reserve(static_cast<std::size_t>(specTotal) + kInitialConstRoom);
    if (overlay) p_.spec_.assign(overlay->spec.begin(), overlay->spec.end());
    p_.spec_.insert(p_.spec_.end(), spec.begin(), spec.end());
    p_.spec_.push_back(0);
    h.specSize = static_cast<uint32_t>(p_.spec_.size());

    // ---- Labels ----
    p_.labels_.reserve(h.labelCount + (p_.qel32 ? 5 : 500));
    for (uint32_t n = 0; n < h.labelCount; ++n) {
        if (p_.qwinb) {
            p_.labels_.push_back(
                DecodeLabelEntry(labels.subspan(n * kLabelEntrySize).first<kLabelEntrySize>()));
        } else {
            LabelEntry l;
            // Byte positions in the 7-byte code.
            l.position = peekI32(labels, n * kQel32LabelPositionSize) /
                         static_cast<int32_t>(kQel32InstructionSize);
            p_.labels_.push_back(l);
        }
    }
    if (!labelNames.empty()) {
        for (uint32_t n = 0; n < h.labelCount; ++n) {
            auto raw = labelNames.subspan(n * kQel32LabelNameSize, kQel32LabelNameSize);
            p_.qel32LabelNames_.push_back(TrimBlanks(std::string(raw.begin(), raw.end())));
        }
        h.labelSize += static_cast<uint32_t>(h.labelCount * kQel32LabelNameSize);
    }

    // ---- Program names ----
    for (std::size_t at = 0; at + kProgramNameSize <= names.size(); at += kProgramNameSize)
        p_.programNames_.push_back(
            TrimBlanks(std::string(names.begin() + at, names.begin() + at + kProgramNameSize)));

    // ---- Data buffer and temporary memory ----
    const uint64_t dataSize = uint64_t{h.dataSize} + kDataBufferSlack;
    p_.dataBuffer_ = dataSize <= kMaxDataBuffer
                         ? ProgramMemory().allocate(static_cast<std::size_t>(dataSize))
                         : kNil;
    if (p_.dataBuffer_ == kNil) {
        p_.ReleaseSections();
        RunFatalNo(kErrNoMemory);
        return false;
    }
    p_.dataBufferSize_ = static_cast<uint32_t>(dataSize);
    p_.tempArea_ = h.tempSize <= kMaxTempMemory ? ProgramMemory().allocate(h.tempSize) : kNil;
    if (p_.tempArea_ == kNil) {
        Dialogs().messageBox({"To much Temporary memory Allocated in the Compiled Program "
                              "Please contact Dealer",
                              Settings().caption, MB_OK});
        h.tempSize = static_cast<uint32_t>(kFallbackTempSize);
        p_.tempArea_ = ProgramMemory().allocate(h.tempSize);
        if (p_.tempArea_ == kNil) return Broken();
    }
    p_.tempSize = static_cast<int32_t>(h.tempSize);
    p_.tempUsed = p_.tempMark = 0;

    // ---- Field table: the overlay's entries first ----
    p_.fields_.reserve(static_cast<std::size_t>(ovFieldEntries + fieldEntries));
    if (overlay)
        for (std::size_t at = 0; at < overlay->fields.size(); at += kCompactFieldEntrySize)
            p_.fields_.push_back(DecodeCompactFieldEntry(
                overlay->fields.subspan(at).first<kCompactFieldEntrySize>()));
    for (std::size_t at = 0; at < fields.size(); at += static_cast<std::size_t>(p_.fieldEntrySize))
        p_.fields_.push_back(
            p_.qwinb ? DecodeFieldEntry(fields.subspan(at).first<kFieldEntrySize>())
                     : DecodeCompactFieldEntry(fields.subspan(at).first<kCompactFieldEntrySize>()));
    if (!CheckFieldTypes()) return false;
    // From here on +20 counts every entry of the table, spares included, and +44 the spares.
    h.fieldCount = static_cast<uint32_t>(p_.fields_.size());
    h.spareCount = static_cast<uint32_t>(h.spareCount + (overlay ? overlay->header.spareCount : 0));

    p_.AddSpareFields();
    if (!LayOutStorage()) return false;

    p_.loaded = true;
    if (p_.qel32) {
        for (std::size_t i = h.firstOwnField; i < p_.fields_.size(); ++i) {
            TFieldEntry& f = p_.fields_[i];
            if (f.Name() != "LOGON.CHR") continue;
            // Only storage laid out above is written: a table field keeps whatever address the
            // image gave it.
            const bool laidOut = !f.fileBound && f.defined && f.storageSize > 0 &&
                                 f.data >= p_.dataBuffer_ &&
                                 uint64_t{f.data} < uint64_t{p_.dataBuffer_} + p_.dataBufferSize_;
            if (laidOut) ProgramMemory().writeU8(f.data, 'z');
            break;
        }
        h.screenFormatExtra = h.mainMenu;
        h.mainMenu = 0;
        h.overlay = 0;
        h.overlayMerged = overlay ? 1 : 0;
    }
    p_.signature = kProgramSignature;
    overlayImage_.clear();
    return true;
}

// A field that no value routine can take or show would fail at every use, where no program
// can see it (each store lost, each conversion a text of gigabytes): it is refused by name.
// Spares and temporaries get their type when they are taken.
bool ProgramLoader::CheckFieldTypes()
{
    for (const TFieldEntry& f : p_.fields_) {
        if (f.IsSpare() || f.IsTemporary()) continue;
        const std::string field = EchoedText(f.Name());
        if (!IsFieldTypeLetter(f.type))
            return Refuse("The program " + EchoedText(name_) + " cannot be loaded: its field " +
                          field + " has the type letter " + EchoedText(std::string(1, f.type)) +
                          ", which this runtime does not know.");
        if (!DisplayLengthFits(f.type, f.dispLen))
            return Refuse("The program " + EchoedText(name_) + " cannot be loaded: its field " +
                          field + " is " + std::to_string(f.dispLen) +
                          " characters wide, more than a value of its type can be shown.");
    }
    return true;
}

// Gives every own field its storage in the data buffer, in table order.
bool ProgramLoader::LayOutStorage()
{
    AddressSpace& mem = ProgramMemory();
    const RunFileHeader& h = p_.header;
    const uint64_t bufferEnd = uint64_t{p_.dataBuffer_} + p_.dataBufferSize_;
    uint64_t running = p_.dataBuffer_;
    for (std::size_t i = h.firstOwnField; i < p_.fields_.size(); ++i) {
        TFieldEntry& f = p_.fields_[i];
        if (f.IsSpare()) continue;  // spares get storage only when a definition takes them
        f.runTimeAlloc = 0;         // nothing here was taken at run time
        if (f.dispLen < 0 || f.elemCount < 0 || f.storageSize < 0) return Broken();
        const int64_t width =
            StorageWidth(f.type == kTypeVarAlpha ? kTypeAlpha : f.type, f.dispLen);
        const int64_t whole = width * std::max<int64_t>(1, f.elemCount);

        if (f.fileBound) {
            f.storageSize = static_cast<int32_t>(width);
            continue;
        }
        if (f.shared && p_.parent != nullptr) {
            const int32_t at = p_.parent->FindFieldIndex(
                std::string_view(reinterpret_cast<const char*>(f.name.data()), f.name.size()));
            if (at >= 0 && p_.parent->fields_[static_cast<std::size_t>(at)].defined) {
                f = p_.parent->fields_[static_cast<std::size_t>(at)];
                f.runTimeAlloc = 0;
                f.fileBound = 0;
                f.fmtKind = 0;
                f.fmtRef = 0;
                continue;
            }
        }
        const uint32_t initOffset = f.data;
        f.defined = 1;
        f.data = static_cast<VAddr>(running);
        if (f.type == kTypeVarAlpha) {
            // A V field overlays the fields after it: it takes no room of its own.
            f.type = kTypeAlpha;
            if (running + whole > bufferEnd) return Broken();
        } else {
            // The stored size is the whole field; a smaller one would let its elements run into
            // the next field.
            if (f.storageSize < whole || running + static_cast<uint64_t>(f.storageSize) > bufferEnd)
                return Broken();
            running += static_cast<uint64_t>(f.storageSize);
            f.storageSize = static_cast<int32_t>(width);
        }
        if (f.hasInit) {
            auto pool = mem.span(p_.constPool_, p_.header.constSize);
            auto c = DecodeConst(pool, initOffset);
            if (!c) return Broken();
            const std::size_t n = std::min<std::size_t>(
                c->value.size(), static_cast<std::size_t>(std::max(0, f.storageSize)));
            mem.writeBytes(f.data, std::span(c->value).first(n));
        }
    }
    return true;
}

// ---- Entry points ----------------------------------------------------------------------

std::unique_ptr<TPrgData> TPrgData::CreateFromImage(std::span<const uint8_t> image,
                                                    const LoadRequest& request)
{
    auto p = CreateBlank(request.formProgram, request.parent);
    p->fileName = TrimBlanks(request.fileName);
    ProgramLoader(*p, p->fileName).Load(image);
    return p;
}

std::unique_ptr<TPrgData> TPrgData::Create(const LoadRequest& request)
{
    auto p = CreateBlank(request.formProgram, request.parent);
    const std::string name = TrimBlanks(request.fileName);
    p->fileName = name;
    ProgramServices& services = *Services().programs;
    std::vector<uint8_t> image;
    bool enciphered = false;

    if (Settings().fileMgrInUse) {
        auto stream = services.FindProgramStream(name);
        if (!stream) {
            RunWarning("Run program: " + name + " was not found.");
            return p;
        }
        image = std::move(stream->bytes);
        enciphered = UpperCase1252(stream->type) == "RWN";
    } else {
        auto path = name.empty() ? std::nullopt : ResolvePath(name);
        if (!path) {
            RunWarning("Run program: " + name + " was not found.");
            return p;
        }
        enciphered = UpperCase1252(name).find(".RWN") != std::string::npos;
        auto bytes = ReadProgramFile(*path, name, enciphered);
        if (!bytes) return p;
        image = std::move(*bytes);
    }
    if (enciphered) {
        auto plain = services.DecipherProgram(image, kKeyArgument);
        if (!plain) {
            RunWarning(LoadFailedText(name));
            return p;
        }
        image = std::move(*plain);
    }
    ProgramLoader(*p, name).Load(image);
    return p;
}

}  // namespace qel
