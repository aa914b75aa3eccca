// DLL calls: LOAD_DLL puts a shared library into one of the program's 16 slots, DLLFC calls
// one of its exports with the argument block, REMOVE_DLL frees a slot.
//
// The argument block is what libraries written for this system read and write: a 2-byte
// little-endian total length (those two bytes included), then the values of arguments 4..18
// back to back at their byte sizes, an omitted argument taking none. The export is called
// with the C convention as f(block, total - 1); after it, the arguments that are fields take
// their bytes back.
//
// Invariants:
//  - A slot number from a program is checked on every use; the libraries belong to the
//    program that loaded them and go when it ends (TPrgData::dllSlots).
//  - A library is looked for only in the folders the settings name and the runtime's own
//    folder, or at the absolute path the program gives; never in the working folder.
//  - Each argument is resolved once and its bytes taken at once, so an expression among the
//    arguments is evaluated once and a later one cannot overwrite an earlier one's value.
//  - A block that the 2-byte length cannot describe, and a pointer argument whose bytes do
//    not lie in one live block of program memory, refuse the call: nothing is called, no
//    field changes.
//  - Only arguments whose operand is a field are written back, each within its own width.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/program/program.h"
#include "core/program/run_errors.h"
#include "core/shared/runtime_settings.h"
#include "core/values/value_order.h"
#include "core/values/values.h"
#include "functions/arguments.h"
#include "functions/families.h"
#include "platform/address_space.h"
#include "platform/bytes.h"
#include "platform/dynamic_library.h"
#include "platform/paths.h"

namespace qel {

namespace {

constexpr int kFirstValueArg = 4;
constexpr int kLastValueArg = 18;
constexpr std::size_t kBlockHeaderSize = 2;
constexpr std::size_t kMaxBlockSize = 0xFFFF;

constexpr std::string_view kNoHandle =
    "A DLL Handle value was not provided and the function will not be called.";
constexpr std::string_view kNoFunctionName =
    "A DLL function name was not provided and the function will not be called.";
constexpr std::string_view kBlockTooLarge =
    "The values passed to the DLL function take more than 65535 bytes, and the function "
    "will not be called.";
constexpr std::string_view kBadPointer =
    "A pointer passed to the DLL function does not point into program memory, and the "
    "function will not be called.";

// The exports by result letter; each takes the block and its total length minus 1.
using ByteExport = uint8_t (*)(uint8_t*, int32_t);
using ShortExport = int16_t (*)(uint8_t*, int32_t);
using LongExport = int32_t (*)(uint8_t*, int32_t);
using RealExport = double (*)(uint8_t*, int32_t);
using PlainExport = void (*)(uint8_t*, int32_t);

template <class Export>
Export ExportAs(void* symbol)
{
    return reinterpret_cast<Export>(symbol);
}

// The slot (0-based) a program's slot number names, when it holds a library.
std::optional<std::size_t> LoadedSlot(const TPrgData& p, int32_t number)
{
    if (number < 1 || number > static_cast<int32_t>(kDllSlotCount)) return std::nullopt;
    const auto index = static_cast<std::size_t>(number - 1);
    if (!p.dllSlots[index].loaded()) return std::nullopt;
    return index;
}

std::string ArgName(TPrgData& p, int i)
{
    return std::string(TrimmedEnd(ValueText(p, Arg(p, i))));
}

// The settings' library folders, then the runtime's own; the ones that exist.
std::vector<std::filesystem::path> LibraryFolders()
{
    const RuntimeSettings& s = Settings();
    const auto runtimeFolder = ResolvePath(s.exeFolder);
    std::vector<std::filesystem::path> folders;
    std::string_view list = s.libraryFolders;
    while (!list.empty()) {
        const std::size_t end = std::min(list.find(';'), list.size());
        const std::string_view folder = list.substr(0, end);
        list.remove_prefix(std::min(end + 1, list.size()));
        if (TrimmedEnd(folder).empty()) continue;
        if (auto path = ResolvePath(TrimmedEnd(folder), runtimeFolder.value_or("/")))
            folders.push_back(*path);
    }
    if (runtimeFolder) folders.push_back(*runtimeFolder);
    return folders;
}

// ---- The argument block ---------------------------------------------------------------------

// The type whose layout a value has in the block: a table field's own.
char BlockType(const TFldDesc& d)
{
    return d.type == kTypeTableField ? d.realType : d.type;
}

std::size_t BlockSize(const TFldDesc& d)
{
    const int32_t size = d.type == kTypeTableField ? StorageWidth(d.realType, d.dispLen) : d.size;
    return static_cast<std::size_t>(std::max(size, 0));
}

// As many of the value's little-endian bytes as `out` holds.
void PutLittleEndian(std::span<uint8_t> out, uint64_t value)
{
    for (std::size_t i = 0; i < out.size() && i < sizeof value; ++i)
        out[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint64_t GetLittleEndian(std::span<const uint8_t> in)
{
    uint64_t value = 0;
    for (std::size_t i = 0; i < in.size() && i < sizeof value; ++i)
        value |= uint64_t{in[i]} << (8 * i);
    return value;
}

// Writes the value's bytes into `out` (zero-filled, its byte size). False for a pointer that
// does not point into program memory.
bool PackValue(const TFldDesc& d, std::span<uint8_t> out)
{
    switch (BlockType(d)) {
    case kTypeAlpha: {
        const std::string text = ValueToText(d);
        std::memcpy(out.data(), text.data(), std::min(text.size(), out.size()));
        return true;
    }
    case kTypeByte:
    case kTypeShort:
    case kTypeLong:
    case kTypeUnsigned:
        PutLittleEndian(out, static_cast<uint32_t>(ValueToInt(d)));
        return true;
    case kTypeDate:
        PutLittleEndian(out, ValueToDate(d).value);
        return true;
    case kTypeTime:
        PutLittleEndian(out, ValueToTime(d).value);
        return true;
    case kTypeLogical:
        PutLittleEndian(out, ValueToBool(d) ? 1 : 0);
        return true;
    case kTypeReal:
        PutLittleEndian(out, std::bit_cast<uint64_t>(ValueToFloat(d)));
        return true;
    case kTypePointer: {
        const VAddr at = ProgramMemory().readU32(d.data);
        if (!ProgramMemory().validBlock(at, out.size())) return false;
        ProgramMemory().readBytes(at, out);
        return true;
    }
    default:
        return true;
    }
}

// The given value arguments, resolved once each, and the block they make; or why the call is
// refused.
struct PackedArgs {
    struct Given {
        Operand op;
        TFldDesc value;
        std::size_t offset;
        std::size_t size;
    };
    std::vector<Given> given;
    std::vector<uint8_t> block;
    std::string_view refusal;
};

// MarshalDllArgs, packing.
PackedArgs PackDllArgs(TPrgData& p)
{
    PackedArgs args;
    args.block.resize(kBlockHeaderSize);
    for (int i = kFirstValueArg; i <= kLastValueArg; ++i) {
        if (!ArgGiven(p, i)) continue;
        const Operand op = Arg(p, i);
        const TFldDesc value = Resolve(p, op);
        const std::size_t size = BlockSize(value);
        const std::size_t offset = args.block.size();
        if (size > kMaxBlockSize - offset) {
            args.refusal = kBlockTooLarge;
            return args;
        }
        args.block.resize(offset + size);
        if (!PackValue(value, std::span(args.block).subspan(offset, size))) {
            args.refusal = kBadPointer;
            return args;
        }
        args.given.push_back({op, value, offset, size});
    }
    storeLE<uint16_t>(args.block.data(), static_cast<uint16_t>(args.block.size()));
    return args;
}

// The bytes as a value of the field's shape, in temporary memory; nothing for a type that is
// not written back.
std::optional<TFldDesc> UnpackedValue(TPrgData& p, const TFldDesc& field,
                                      std::span<const uint8_t> bytes)
{
    const auto temp = [&](std::size_t size) { return TempAlloc(p, static_cast<int32_t>(size)); };
    switch (BlockType(field)) {
    case kTypeAlpha: {
        if (bytes.empty()) return std::nullopt;
        const VAddr at = temp(bytes.size());
        if (at == kNil) return std::nullopt;
        ProgramMemory().writeBytes(at, bytes);
        const auto width = static_cast<int32_t>(bytes.size());
        return MakeFldDesc(kTypeAlpha, at, width, width, 0);
    }
    case kTypeByte:
    case kTypeShort:
    case kTypeLong:
    case kTypeUnsigned: {
        const VAddr at = temp(4);
        if (at == kNil) return std::nullopt;
        ProgramMemory().write<uint32_t>(at, static_cast<uint32_t>(GetLittleEndian(bytes)));
        return MakeFldDesc(kTypeLong, at, kIntegerResult.dispLen, 4, 0);
    }
    case kTypeDate:
    case kTypeTime: {
        const VAddr at = temp(4);
        if (at == kNil) return std::nullopt;
        ProgramMemory().write<uint32_t>(at, static_cast<uint32_t>(GetLittleEndian(bytes)));
        return MakeFldDesc(BlockType(field), at, field.dispLen, 4, 0);
    }
    case kTypeLogical: {
        const VAddr at = temp(1);
        if (at == kNil) return std::nullopt;
        ProgramMemory().write<uint8_t>(at, bytes.empty() ? 0 : bytes[0]);
        return MakeFldDesc(kTypeLogical, at, kLogicalResult.dispLen, 1, 0);
    }
    case kTypeReal: {
        const VAddr at = temp(8);
        if (at == kNil) return std::nullopt;
        ProgramMemory().write<uint64_t>(at, GetLittleEndian(bytes));
        return MakeFldDesc(kTypeReal, at, field.dispLen, 8, field.decimals);
    }
    default:
        return std::nullopt;
    }
}

// MarshalDllArgs, unpacking: the fields among the arguments take their bytes back.
void UnpackDllArgs(TPrgData& p, const PackedArgs& args)
{
    for (const PackedArgs::Given& g : args.given) {
        if (g.op.type != 'F') continue;
        const auto bytes = std::span(args.block).subspan(g.offset, g.size);
        if (const auto value = UnpackedValue(p, g.value, bytes))
            StoreToOperand(p, g.op.type, g.op.ref, *value);
    }
}

// Calls the export as the letter says and sets the result; a letter outside the table calls
// nothing.
void CallExport(TPrgData& p, char letter, void* symbol, std::vector<uint8_t>& block)
{
    uint8_t* const data = block.data();
    const auto length = static_cast<int32_t>(block.size()) - 1;
    const int32_t ref = ResultRef(p);
    switch (letter) {
    case 'B':
        SetByteResult(p, ExportAs<ByteExport>(symbol)(data, length), ref);
        return;
    case 'I':
        SetIntResult(p, ExportAs<ShortExport>(symbol)(data, length), ref);
        return;
    case 'L':
        SetLogicalResult(p, ExportAs<ByteExport>(symbol)(data, length) != 0 ? 1 : 0, ref);
        return;
    case 'R':
        SetLongResult(p, ExportAs<LongExport>(symbol)(data, length), ref);
        return;
    case 'N':
        SetNumResult(p, ref, ExportAs<RealExport>(symbol)(data, length));
        return;
    case 'C':
        ExportAs<PlainExport>(symbol)(data, length);
        return;
    default:
        return;
    }
}

void DllCallRefused(TPrgData& p, std::string_view why)
{
    RunWarning(why);
    SetLogicalResult(p, 0, ResultRef(p));
}

// ---- The handlers ----------------------------------------------------------------------------

void FnLOAD_DLL(TPrgData& p)
{
    const std::string name = ArgName(p, 1);
    int32_t number = 0;
    const auto free = std::find_if(p.dllSlots.begin(), p.dllSlots.end(),
                                   [](const DynamicLibrary& l) { return !l.loaded(); });
    if (!name.empty() && free != p.dllSlots.end()) {
        const std::vector<std::filesystem::path> folders = LibraryFolders();
        if (const auto file = FindLibraryFile(name, folders)) {
            if (auto library = DynamicLibrary::Open(*file)) {
                *free = std::move(*library);
                number = static_cast<int32_t>(free - p.dllSlots.begin()) + 1;
            }
        }
    }
    SetIntResult(p, number, ResultRef(p));
}

void FnDLLFC(TPrgData& p)
{
    const auto slot = LoadedSlot(p, ArgInt(p, 1));
    if (!slot) return DllCallRefused(p, kNoHandle);
    const std::string exportName = ArgName(p, 2);
    if (exportName.empty()) return DllCallRefused(p, kNoFunctionName);

    PackedArgs args = PackDllArgs(p);
    if (!args.refusal.empty()) return DllCallRefused(p, args.refusal);
    const char letter = ValueChar(p, Arg(p, 3));
    // Evaluating an argument may have run a REMOVE_DLL: the slot is looked at again.
    if (void* symbol = p.dllSlots[*slot].symbol(exportName))
        CallExport(p, letter, symbol, args.block);
    UnpackDllArgs(p, args);
}

void FnREMOVE_DLL(TPrgData& p)
{
    const auto slot = LoadedSlot(p, ArgInt(p, 1));
    const bool freed = slot && p.dllSlots[*slot].close();
    SetLogicalResult(p, freed ? 1 : 0, ResultRef(p));
}

constexpr FunctionEntry kDllFunctions[] = {
    {"LOAD_DLL", FnLOAD_DLL},
    {"DLLFC", FnDLLFC},
    {"REMOVE_DLL", FnREMOVE_DLL},
};

}  // namespace

std::span<const FunctionEntry> DllFunctions()
{
    return kDllFunctions;
}

}  // namespace qel
