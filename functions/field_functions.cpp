// The field, array and pointer functions: sizes and types of values, fields found by number
// or name, their names and files, array element counts, elements and searches, new storage
// for a field at run time, and the 14-byte pointers that designate a value.
//
// Invariants:
//  - A pointer (P) is address, type letter, decimals, byte size and display length of the
//    value it designates, taken from that value's descriptor or field entry; all zero is the
//    null pointer. Dereferencing one checks that the value lies in one live block, so a
//    pointer moved anywhere by arithmetic gives a fatal error, never a stray read.
//  - New storage is sized in 64 bits and refused above kMaxRunTimeStorage; a field whose
//    storage was refused, like one whose run-time storage was cleared, has none and reads as
//    undefined (fatal 19), never through an old address.
//  - An alpha array given new storage by ALC_FLD keeps its element count, each element as
//    wide as the new storage, so that every element lies in the block.
//  - Run-time storage is freed only by the field that holds it (its run-time flag), so a
//    field placed in a record buffer or the data buffer never frees that buffer.
//  - An element search never reads past the array's element count nor past the block that
//    holds the array.
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/program/program.h"
#include "core/program/run_error_numbers.h"
#include "core/program/run_errors.h"
#include "core/shared/runtime_services.h"
#include "core/values/text_utils.h"
#include "core/values/values.h"
#include "core/vm/assignment_commands.h"
#include "core/vm/operands.h"
#include "functions/arguments.h"
#include "functions/families.h"
#include "platform/address_space.h"
#include "platform/codepage.h"

namespace qel {

namespace {

// The most storage one field may be given at run time.
constexpr int64_t kMaxRunTimeStorage = int64_t{256} << 20;

std::string PaddedFieldName(const TFieldEntry& e)
{
    return std::string(e.name.begin(), e.name.end());
}

// The own field with that 1-based number, or the index -1.
int32_t OwnFieldIndex(const TPrgData& p, int32_t number)
{
    if (number < 1 || number > p.OwnFieldCount()) return -1;
    const int32_t index = static_cast<int32_t>(p.header.firstOwnField) + number - 1;
    TFieldEntry e;
    if (!p.GetFieldEntryAt(index, e) || e.IsSpare()) return -1;
    return index;
}

// The field entry that argument i names as a field operand; nullopt after warning 27.
std::optional<int32_t> FieldArgument(TPrgData& p, int i, TFieldEntry& e)
{
    const Operand op = Arg(p, i);
    if (op.type != 'F' || !p.GetFieldEntry(static_cast<int32_t>(op.ref), e)) {
        RunWarningNo(kErrNotRunTimeField);
        return std::nullopt;
    }
    return static_cast<int32_t>(op.ref);
}

// Storage of `bytes` zero bytes for the field, or nil after warning 9 naming it.
VAddr NewStorage(const TFieldEntry& e, int64_t bytes)
{
    const VAddr block = bytes >= 0 && bytes <= kMaxRunTimeStorage
                            ? ProgramMemory().allocate(static_cast<std::size_t>(bytes))
                            : kNil;
    if (block == kNil)
        RunWarningNamed(0, kErrNoMemory, e.Name(), static_cast<int>(kFieldNameSize), 0);
    return block;
}

// Gives back the field's run-time storage, if it has any; it is left with none.
void FreeRunTimeStorage(TFieldEntry& e)
{
    if (e.runTimeAlloc && e.data != kNil) ProgramMemory().free(e.data);
    if (e.runTimeAlloc) e.data = kNil;
    e.runTimeAlloc = 0;
}

// What new storage of its own makes of a field: no longer a place in a record.
void OwnStorage(TFieldEntry& e, VAddr block)
{
    e.data = block;
    e.runTimeAlloc = block != kNil ? 1 : 0;
    e.defined = block != kNil ? 1 : 0;
    e.fileBound = 0;
    e.tableBound = 0;
    e.ownerHandle = 0;
}

// ---- Sizes, types and fields ----

void FnSIZE(TPrgData& p)
{
    TFldDesc d{};
    if (!ResolveAreaDesc(p, Arg(p, 1), Arg(p, 3), d)) {
        SetLongResult(p, 0, ResultRef(p));
        return;
    }
    int32_t size = d.size;
    switch (ArgLetter(p, 2)) {
    case 'D':
        size = d.dispLen;
        break;
    case 'A':
        if (d.type == kTypeAlpha) {
            // Measured in place: a pointer can carry any display length, and a copy would be
            // made before the range is checked.
            const auto length = static_cast<std::size_t>(std::max(d.dispLen, 0));
            size = TextEndLength(std::as_const(ProgramMemory()).span(d.data, length));
        } else if (d.type == kTypeTableField && d.realType == kTypeAlpha) {
            size = TextEndLength(ValueToText(d));
        } else {
            size = 0;
        }
        break;
    default:
        break;
    }
    SetLongResult(p, size, ResultRef(p));
}

void FnFTYP(TPrgData& p)
{
    SetAlphaResult(p, std::string(1, ArgDesc(p, 1).type), ResultRef(p));
}

void FnFFLD(TPrgData& p)
{
    const char letter = ArgLetter(p, 2);
    const int32_t number = ArgInt(p, 1);
    int32_t index = -1;
    if (number > 0) {
        index = OwnFieldIndex(p, number);
    } else {
        const std::string name = ValueText(p, Arg(p, 1)).substr(0, kFieldNameSize);
        index = p.FindFieldIndex(UpperCase1252(name));
    }
    TFieldEntry e;
    if (index < 0 || !p.GetFieldEntryAt(index, e)) {
        if (letter != 'L') RunWarningNo(kErrNoSuchField);
        SetLogicalResult(p, 0, ResultRef(p));
        return;
    }
    if (letter == 'F') {
        const Operand field{'F', static_cast<uint32_t>(index * p.FieldEntrySize())};
        SetFieldRefResult(p, field, ResultRef(p));
    } else if (letter == 'P') {
        SetPointerResult(p, EncodePointer(e.data, e.type, e.decimals, e.storageSize, e.dispLen),
                         ResultRef(p));
    } else {
        SetLogicalResult(p, 1, ResultRef(p));
    }
}

void FnFARRAY(TPrgData& p)
{
    SetLongResult(p, ArgDesc(p, 1).elemCount, ResultRef(p));
}

void FnNUMFLDS(TPrgData& p)
{
    int32_t count = 0;
    const auto& fields = p.Fields();
    for (std::size_t i = p.header.firstOwnField; i < fields.size(); ++i)
        if (!fields[i].IsSpare()) ++count;
    SetIntResult(p, count, ResultRef(p));
}

// The field an F value holds.
void FnFLDNME(TPrgData& p)
{
    const TFldDesc value = ArgDesc(p, 1);
    TFieldEntry e;
    if (value.type == kTypeFieldRef) {
        std::array<uint8_t, kOperandSize> bytes{};
        ProgramMemory().readBytes(value.data, bytes);
        const Operand held = Operand::FromBytes(bytes);
        if (held.type == 'F' && p.GetFieldEntry(static_cast<int32_t>(held.ref), e)) {
            SetAlphaResult(p, PaddedFieldName(e), ResultRef(p));
            return;
        }
    }
    SetAlphaResult(p, std::string(kFieldNameSize, '\0'), ResultRef(p));
}

void FnVARREAD(TPrgData& p)
{
    TFieldEntry e;
    const bool read =
        p.entry.lastEnteredField >= 0 && p.PeekFieldEntry(p.entry.lastEnteredField, e);
    SetAlphaResult(p, read ? PaddedFieldName(e) : std::string(kFieldNameSize, ' '), ResultRef(p));
}

void FnNULL(TPrgData& p)
{
    const TFldDesc value = ArgDesc(p, 1);
    bool null = false;
    if (value.type == kTypeFieldRef)
        null = ProgramMemory().readU8(value.data) == 0;
    else if (value.type == kTypePointer)
        null = ProgramMemory().readU8(value.data + 4) == 0;
    SetLogicalResult(p, null ? 1 : 0, ResultRef(p));
}

// -1 for a temporary, the owning file's handle for a field of a record, else 0.
void FnFLDFNUM(TPrgData& p)
{
    TFldDesc name{};
    if (!ResolveAlpha(p, Arg(p, 1), name, ResultRef(p))) return;
    TFieldEntry e;
    int32_t handle = 0;
    const int32_t index =
        p.FindFieldIndex(UpperCase1252(ValueToText(name).substr(0, kFieldNameSize)));
    if (index >= 0 && p.GetFieldEntryAt(index, e)) {
        if (e.IsTemporary())
            handle = -1;
        else if (e.fileBound || e.tableBound)
            handle = e.ownerHandle;
    }
    SetIntResult(p, handle, ResultRef(p));
}

// ---- Storage at run time ----

void FnALOCARY(TPrgData& p)
{
    TFieldEntry e;
    const std::optional<int32_t> ref = FieldArgument(p, 1, e);
    if (!ref) {
        SetIntResult(p, 0, ResultRef(p));
        return;
    }
    const int32_t given = ArgInt(p, 2);
    const int32_t n = given == 0 ? 1 : given;
    if (n < 0) {
        // Refused before anything changes: the field keeps what it has.
        NewStorage(e, -1);
        SetIntResult(p, 0, ResultRef(p));
        return;
    }
    const int32_t elementSize = e.storageSize > 0 ? e.storageSize : StorageWidth(e.type, e.dispLen);
    FreeRunTimeStorage(e);
    const VAddr block = NewStorage(e, int64_t{n} * elementSize);
    OwnStorage(e, block);
    if (block != kNil) {
        e.elemCount = n == 1 ? 0 : n;
        e.storageSize = elementSize;
    }
    p.PutFieldEntry(*ref, e);
    SetIntResult(p, block != kNil ? n : 0, ResultRef(p));
}

void FnALC_FLD(TPrgData& p)
{
    TFieldEntry e;
    const std::optional<int32_t> ref = FieldArgument(p, 1, e);
    if (!ref) {
        SetLongResult(p, 0, ResultRef(p));
        return;
    }
    if (e.type != kTypeAlpha) {
        RunWarningNo(kErrNotAlpha);
        SetLongResult(p, 0, ResultRef(p));
        return;
    }
    FreeRunTimeStorage(e);
    e.data = kNil;
    e.dispLen = e.storageSize = 0;
    const int32_t n = ArgInt(p, 2);
    int32_t given = 0;
    if (n != 0) {
        // An array keeps its elements, each n bytes wide: storage for one element alone
        // would leave every element past the first outside its block.
        const VAddr block = NewStorage(e, int64_t{n} * std::max(e.elemCount, 1));
        OwnStorage(e, block);
        if (block != kNil) {
            e.dispLen = e.storageSize = n;
            given = n;
        }
    }
    p.PutFieldEntry(*ref, e);
    SetLongResult(p, given, ResultRef(p));
}

// ---- Elements ----

void FnAEV(TPrgData& p)
{
    TFldDesc d = ArgDesc(p, 1);
    const int32_t given = ArgInt(p, 2);
    const int32_t n = given == 0 ? 1 : given;
    if (d.type == kTypeNone) {
        SetEmptyResult(p, ResultRef(p));
        return;
    }
    if (n < 1 || (n > 1 && n > d.elemCount)) {
        RunWarningNo(kErrElementRange);
        SetEmptyResult(p, ResultRef(p));
        return;
    }
    // The element as an operand would address it: a table field moves to its n-th field.
    if (!AddressElement(d, n)) {
        SetEmptyResult(p, ResultRef(p));
        return;
    }
    StoreToOperand(p, 'F', static_cast<uint32_t>(ResultRef(p)), d);
}

void FnALOC(TPrgData& p)
{
    const TFldDesc value = ArgDesc(p, 1);
    const TFldDesc array = ArgDesc(p, 2);
    if (value.type == kTypeTableField || array.type == kTypeTableField) {
        RunFatal("You may not use a CodeBase field in this function");
        SetLongResult(p, 0, ResultRef(p));
        return;
    }
    const int32_t start = ArgInt(p, 3) == 0 ? 1 : ArgInt(p, 3);
    int32_t warning = 0;
    if (value.type != array.type)
        warning = kErrSearchTypes;
    else if (array.elemCount == 0)
        warning = kErrSearchNotArray;
    else if (start < 1)
        warning = kErrElementRange;
    if (warning != 0) {
        RunWarningNo(warning);
        SetLongResult(p, 0, ResultRef(p));
        return;
    }
    int32_t found = 0;
    const int32_t width = std::max(int32_t{value.size}, 0);
    const std::optional<AddressSpace::Block> block = ProgramMemory().blockOf(array.data);
    if (block && width <= array.size && array.size > 0) {
        std::vector<uint8_t> wanted(static_cast<std::size_t>(width));
        ProgramMemory().readBytes(value.data, wanted);
        // Elements past the end of the array's block are not the array's, whatever its count.
        const int64_t inBlock = (int64_t{block->end()} - array.data) / array.size;
        const int64_t last = std::min<int64_t>(array.elemCount, inBlock);
        std::vector<uint8_t> element(wanted.size());
        for (int64_t i = start; i <= last && found == 0; ++i) {
            ProgramMemory().readBytes(array.data + static_cast<VAddr>((i - 1) * array.size),
                                      element);
            if (element == wanted) found = static_cast<int32_t>(i);
        }
    }
    SetLongResult(p, found, ResultRef(p));
}

// ---- Pointers ----

void FnRTP(TPrgData& p)
{
    SetPointerResult(p, PointerBytes{}, ResultRef(p));
}

void FnREC_PTR(TPrgData& p)
{
    const std::optional<RecordBufferView> buffer =
        Services().assignmentHooks->RecordBuffer(ArgInt(p, 1));
    if (!buffer || buffer->address == kNil) {
        SetPointerResult(p, PointerBytes{}, ResultRef(p));
        return;
    }
    const auto length = static_cast<int32_t>(buffer->size);
    SetPointerResult(p, EncodePointer(buffer->address, kTypeAlpha, 0, length, length),
                     ResultRef(p));
}

void FnOFFSET3(TPrgData& p)
{
    TFldDesc d{};
    if (!ResolveAreaDesc(p, Arg(p, 1), Arg(p, 2), d)) d = TFldDesc{};
    SetPointerResult(p, PointerTo(d), ResultRef(p));
}

constexpr FunctionEntry kFieldFunctions[] = {
    {"SIZE", FnSIZE},       {"FTYP", FnFTYP},       {"FFLD", FnFFLD},       {"FARRAY", FnFARRAY},
    {"ALOCARY", FnALOCARY}, {"RTP", FnRTP},         {"ALC_FLD", FnALC_FLD}, {"AEV", FnAEV},
    {"NUMFLDS", FnNUMFLDS}, {"FLDNME", FnFLDNME},   {"VARREAD", FnVARREAD}, {"NULL", FnNULL},
    {"ALOC", FnALOC},       {"FLDFNUM", FnFLDFNUM}, {"REC_PTR", FnREC_PTR}, {"OFFSET3", FnOFFSET3},
};

}  // namespace

std::span<const FunctionEntry> FieldFunctions()
{
    return kFieldFunctions;
}

}  // namespace qel
