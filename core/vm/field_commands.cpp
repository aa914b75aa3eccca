// Fields defined and reshaped at run time: ADD, ALLOC, REDEF, DEALOC and REMVA.
//
// A field that gets storage here owns one block of the program address space, marked in its
// entry as allocated at run time; the program's end or DEALOC releases it. Sizes are worked
// out in 64 bits and held to a limit, so an element count cannot wrap a block's size, and a
// field placed in a record buffer or over another field must lie inside that storage. A
// display length is never wider than a value of the field's type can be shown (warning 45),
// so no later output of the field makes a text of a width a program made up.
#include <algorithm>
#include <string>

#include "core/program/program.h"
#include "core/program/run_error_numbers.h"
#include "core/program/run_errors.h"
#include "core/program/statement_layouts.h"
#include "core/shared/runtime_services.h"
#include "core/values/text_utils.h"
#include "core/values/values.h"
#include "core/vm/assignment_commands.h"
#include "core/vm/assignment_detail.h"
#include "core/vm/operands.h"

namespace qel {

using namespace assignment_detail;

namespace {

constexpr int32_t kMaxDecimals = 10;
// The largest block one field may ask for: as much as a whole data buffer.
constexpr int64_t kMaxFieldBytes = int64_t{kMaxDataBuffer};

std::string EntryName(const TFieldEntry& e)
{
    return {reinterpret_cast<const char*>(e.name.data()), e.name.size()};
}

void Named(int number, const std::string& name)
{
    RunWarningNamed(0, number, name, static_cast<int>(kFieldNameSize), 0);
}

// Whether a field of that type may be shown that wide; named warning 45 when it is wider than
// any value of its type can be shown. A length below 0 is left to the storage checks.
bool DisplayLengthAllowed(char type, int32_t dispLen, const std::string& name)
{
    if (dispLen < 0 || DisplayLengthFits(type, dispLen)) return true;
    Named(kErrBadLength, name);
    return false;
}

// Bytes of a field of that shape: one value, or all its elements.
int64_t FieldBytes(char type, int32_t dispLen, int32_t elements)
{
    return int64_t{StorageWidth(type, dispLen)} * std::max<int64_t>(elements, 1);
}

// A new block for a field, or nil after the named fatal error.
VAddr AllocateField(const std::string& name, int64_t bytes)
{
    VAddr at = kNil;
    if (bytes >= 0 && bytes <= kMaxFieldBytes)
        at = ProgramMemory().allocate(static_cast<std::size_t>(bytes));
    if (at == kNil) RunFatalNamed(kErrNoMemory, name, static_cast<int>(kFieldNameSize), 0);
    return at;
}

// The record buffer of the file operand, or nullopt after a warning.
std::optional<RecordBufferView> FileBuffer(TPrgData& program, std::size_t offset,
                                           const std::string& name)
{
    const int32_t handle = OperandInt(program, offset);
    std::optional<RecordBufferView> buffer = Services().assignmentHooks->RecordBuffer(handle);
    if (!buffer)
        RunWarning("Field " + TrimTrailingBlanks(name) + ": file handle " + std::to_string(handle) +
                   " names no open file");
    return buffer;
}

// Whether `bytes` from `offset` lie inside the record buffer; a warning when not.
bool FitsRecord(const RecordBufferView& buffer, int64_t offset, int64_t bytes,
                const std::string& name)
{
    if (offset >= 0 && offset + bytes <= int64_t{buffer.size}) return true;
    RunWarning("Field " + TrimTrailingBlanks(name) + " does not fit in the file's record");
    return false;
}

// The field reference of the statement's leading operand when it is a field operand; warning
// 27 otherwise.
std::optional<int32_t> FieldOperand(TPrgData& program)
{
    static_assert(AllocRecord::kField == LeadingRecord::kValue);
    const Operand op = GetOperand(program, LeadingRecord::kValue);
    if (op.type != 'F') {
        RunWarningNo(kErrNotRunTimeField);
        return std::nullopt;
    }
    return static_cast<int32_t>(op.ref);
}

}  // namespace

// ---- ADD ---------------------------------------------------------------------------------

void CmdADD(TPrgData& program)
{
    if (program.header.spareCount == 0) {
        RunFatalNo(kErrNoSpareFields);
        return;
    }
    TFieldEntry e;
    e.SetName(OperandText(program, AddRecord::kName));
    const std::string name = EntryName(e);
    const char type = UpperLetter(program, AddRecord::kType);
    if (type == 0 || kNewFieldTypes.find(type) == std::string_view::npos) {
        Named(kErrBadType, name);
        return;
    }
    const int32_t dispLen = OperandInt(program, AddRecord::kLength);
    if (dispLen <= 0) {
        Named(kErrBadLength, name);
        return;
    }
    if (!DisplayLengthAllowed(type, dispLen, name)) return;
    e.type = type;
    e.dispLen = dispLen;
    e.storageSize = StorageWidth(type, dispLen);
    if (type == kTypeReal || type == kTypePacked) {
        const int32_t decimals = OperandInt(program, AddRecord::kDecimals);
        if (decimals > kMaxDecimals) {
            Named(kErrBadDecimals, name);
            return;
        }
        e.decimals = static_cast<uint8_t>(std::max(decimals, 0));
    }
    e.elemCount = OperandInt(program, AddRecord::kOccurs);
    if (e.elemCount < 0) {
        Named(kErrBadLength, name);
        return;
    }
    if (type == kTypeAlpha) e.upperCase = OperandByte(program, AddRecord::kUpper) == 'Y' ? 1 : 0;
    e.memoIndex = -1;

    const int64_t bytes = FieldBytes(type, dispLen, e.elemCount);
    VAddr block = kNil;
    if (Given(program, AddRecord::kFile)) {
        const std::optional<RecordBufferView> buffer = FileBuffer(program, AddRecord::kFile, name);
        if (!buffer) return;
        const int64_t offset = OperandInt(program, AddRecord::kOffset);
        if (!FitsRecord(*buffer, offset, bytes, name)) return;
        e.data = buffer->address + static_cast<VAddr>(offset);
        e.fileBound = 1;
        e.fileNumber = static_cast<uint8_t>(buffer->bufferIndex + 10);
        e.ownerHandle = static_cast<uint16_t>(OperandInt(program, AddRecord::kFile));
        e.binding = static_cast<uint8_t>(OperandInt(program, AddRecord::kBinding));
    } else {
        block = AllocateField(name, bytes);
        if (block == kNil) return;
        e.data = block;
        e.runTimeAlloc = 1;
    }
    e.defined = 1;
    const int32_t index = program.DefineField(e);
    TFieldEntry stored;
    if (index < 0 || !program.GetFieldEntryAt(index, stored) || stored.data != e.data) {
        // Refused, or a field of that name that stays as it is: the block is nobody's.
        if (block != kNil) ProgramMemory().free(block);
        if (index < 0) return;
    }
    if (!Given(program, AddRecord::kPointer)) return;
    const TFldDesc pointer = Resolve(program, GetOperand(program, AddRecord::kPointer));
    if (pointer.type != kTypeFieldRef) {
        Named(kErrNoFieldPointer, name);
        return;
    }
    const Operand reference{'F', static_cast<uint32_t>(index * program.FieldEntrySize())};
    ProgramMemory().checkBlock(pointer.data, kOperandSize);
    ProgramMemory().writeBytes(pointer.data, reference.Bytes());
}

// ---- ALLOC -------------------------------------------------------------------------------

void CmdALLOC(TPrgData& program)
{
    const std::optional<int32_t> ref = FieldOperand(program);
    TFieldEntry e;
    if (!ref || !program.GetFieldEntry(*ref, e)) return;
    const std::string name = EntryName(e);
    TFieldEntry next = e;
    if (const char type = UpperLetter(program, AllocRecord::kType); type != 0) {
        if (kNewFieldTypes.find(type) == std::string_view::npos) {
            Named(kErrBadType, name);
            return;
        }
        next.type = type;
    }
    if (Given(program, AllocRecord::kLength))
        next.dispLen = OperandInt(program, AllocRecord::kLength);
    if ((next.type == kTypeReal || next.type == kTypePacked) &&
        Given(program, AllocRecord::kDecimals)) {
        const int32_t decimals = OperandInt(program, AllocRecord::kDecimals);
        if (decimals > kMaxDecimals) {
            Named(kErrBadDecimals, name);
            return;
        }
        next.decimals = static_cast<uint8_t>(std::max(decimals, 0));
    }
    if (Given(program, AllocRecord::kOccurs))
        next.elemCount = OperandInt(program, AllocRecord::kOccurs);
    if (next.type == kTypeAlpha && OperandByte(program, AllocRecord::kUpper) != 0)
        next.upperCase = OperandByte(program, AllocRecord::kUpper) == 'Y' ? 1 : 0;
    if (!DisplayLengthAllowed(next.type, next.dispLen, name)) return;
    next.storageSize = StorageWidth(next.type, next.dispLen);

    const int64_t bytes = next.elemCount < 0 || next.dispLen < 0
                              ? -1
                              : FieldBytes(next.type, next.dispLen, next.elemCount);
    const VAddr block = AllocateField(name, bytes);
    if (block == kNil) return;
    if (e.runTimeAlloc && e.data != kNil) ProgramMemory().free(e.data);
    next.data = block;
    next.runTimeAlloc = 1;
    next.defined = 1;
    // The field's storage is its own now, no longer a place in a record.
    next.fileBound = 0;
    next.tableBound = 0;
    next.ownerHandle = 0;
    program.PutFieldEntry(*ref, next);
}

// ---- REDEF -------------------------------------------------------------------------------

void CmdREDEF(TPrgData& program)
{
    const Operand op = GetOperand(program, RedefRecord::kField);
    TFieldEntry e;
    const auto ref = static_cast<int32_t>(op.ref);
    const bool own = op.type == 'F' &&
                     ref >= static_cast<int32_t>(program.header.firstOwnFieldRef) &&
                     program.GetFieldEntry(ref, e);
    const TFldDesc d = own ? Resolve(program, op) : TFldDesc{};
    if (!own || d.type == kTypeNone || d.type == kTypeTableField || d.data != e.data) {
        if (!program.run.stopFlag) RunWarningNo(kErrNotRunTimeField);
        return;
    }
    const std::string name = EntryName(e);
    TFieldEntry next = e;
    if (const char type = UpperLetter(program, RedefRecord::kType); type != 0) {
        if (kRedefineTypes.find(type) == std::string_view::npos) {
            RunWarningNo(kErrBadRedefType);
            return;
        }
        next.type = type;
    }
    if (const int32_t dispLen = OperandInt(program, RedefRecord::kLength); dispLen != 0)
        next.dispLen = dispLen;
    if (Given(program, RedefRecord::kDecimals))
        next.decimals =
            static_cast<uint8_t>(std::clamp(OperandInt(program, RedefRecord::kDecimals), 0, 255));
    if (next.type == kTypeAlpha && OperandByte(program, RedefRecord::kUpper) != 0)
        next.upperCase = OperandByte(program, RedefRecord::kUpper) == 'Y' ? 1 : 0;
    if (!DisplayLengthAllowed(next.type, next.dispLen, name)) return;
    next.storageSize = StorageWidth(next.type, next.dispLen);
    const int64_t bytes =
        next.dispLen < 0 ? -1 : FieldBytes(next.type, next.dispLen, next.elemCount);

    if (Given(program, RedefRecord::kFile)) {
        const std::optional<RecordBufferView> buffer =
            FileBuffer(program, RedefRecord::kFile, name);
        if (!buffer) return;
        int64_t offset = int64_t{next.data} - buffer->address;
        if (const int32_t position = OperandInt(program, RedefRecord::kOffset); position > 0)
            offset = position - 1;
        if (!FitsRecord(*buffer, offset, bytes, name)) return;
        next.data = buffer->address + static_cast<VAddr>(offset);
        if (Given(program, RedefRecord::kBinding))
            next.binding = static_cast<uint8_t>(OperandInt(program, RedefRecord::kBinding));
        next.fileBound = 1;
        next.fileNumber = static_cast<uint8_t>(buffer->bufferIndex + 10);
        next.ownerHandle = static_cast<uint16_t>(OperandInt(program, RedefRecord::kFile));
    } else if (Given(program, RedefRecord::kOver)) {
        const TFldDesc other = Resolve(program, GetOperand(program, RedefRecord::kOver));
        if (other.type == kTypeNone) return;
        next.data = other.data;
    }
    // The new shape must lie in the storage it names, never across into a neighbour block.
    if (bytes < 0 || next.data == kNil ||
        !ProgramMemory().validBlock(next.data, static_cast<std::size_t>(bytes))) {
        RunWarning("Field " + TrimTrailingBlanks(name) + " does not fit in its storage");
        return;
    }
    program.PutFieldEntry(ref, next);
}

// ---- DEALOC, REMVA -----------------------------------------------------------------------

void CmdDEALOC(TPrgData& program)
{
    const std::optional<int32_t> ref = FieldOperand(program);
    TFieldEntry e;
    if (!ref || !program.GetFieldEntry(*ref, e) || !e.runTimeAlloc) return;
    const std::optional<AddressSpace::Block> block = ProgramMemory().blockOf(e.data);
    if (e.data != kNil) ProgramMemory().free(e.data);
    TFieldEntry cleared;
    cleared.name = e.name;
    cleared.type = ' ';
    program.PutFieldEntry(*ref, cleared);
    if (!block) return;
    // Fields REDEFined over the released storage lose it too, so none writes into a block
    // that may be handed out again.
    for (int32_t i = 0; i < static_cast<int32_t>(program.Fields().size()); ++i) {
        TFieldEntry other;
        if (!program.GetFieldEntryAt(i, other) || other.data < block->start ||
            other.data >= block->end())
            continue;
        other.data = kNil;
        other.defined = 0;
        program.PutFieldEntryAt(i, other);
    }
}

void CmdREMVA(TPrgData& program)
{
    CmdDEALOC(program);
}

}  // namespace qel
