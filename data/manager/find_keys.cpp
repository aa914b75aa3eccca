// Keys: a record-manager key built from program values through the definition's FILEKEY
// segments or from the record's own bytes, a table's seek string in index form, a tag's
// value on the current record, and raw keys set by grids and list windows.
//
// The seek string is the text the tag expressions of the dictionary's tags give
// (STR(field,width,decimals) for numbers, DTOS for dates, "T"/"F" for logicals, seconds for
// times), so a key built from values and one taken from a record compare equal.
//
// Invariants:
//  - No key is longer than the key buffer (255 bytes); a segment that does not fit ends
//    the key, and record bytes are copied only from inside the record.
//  - A value is converted to its key field's type before its bytes are taken, so a number
//    given for a whole-number field makes that field's bytes, never a real's.
//  - A key field marked to ignore case gets its seek string upper-cased, as the tag does.
#include <algorithm>
#include <cstring>

#include "core/program/program.h"
#include "core/program/run_errors.h"
#include "core/values/values.h"
#include "core/vm/operands.h"
#include "data/dbase/dbf_file.h"
#include "data/dictionary/dictionary.h"
#include "data/manager/data_manager.h"
#include "data/manager/find_state.h"
#include "platform/bytes.h"
#include "platform/codepage.h"

namespace qel::files {

namespace {

inline constexpr int32_t kJulianOffset = 2415019;
inline constexpr int32_t kTimeWidth = 6;

bool IsText(char type)
{
    return type == kTypeAlpha || type == kTypeVarAlpha || type == kTypeTableField;
}

std::string Fitted(std::string text, std::size_t width)
{
    text.resize(width, ' ');
    return text;
}

// One value in index form for a key field of that type, width and decimals.
std::string IndexText(const TFldDesc& value, char type, int32_t width, int32_t decimals)
{
    switch (type) {
    case 'A':
    case 'V':
        return Fitted(ValueToTextUntrimmed(value), static_cast<std::size_t>(std::max(width, 0)));
    case 'B':
    case 'I':
    case 'R':
    case 'U':
        return FormatNumber(ValueToInt(value), width, 0);
    case 'N':
        // As STR() shows a number too narrow for its decimals.
        return FormatNumber(ValueToFloat(value), width, decimals >= width - 1 ? 0 : decimals);
    case 'D': {
        const PackedDate date = ValueToDate(value);
        if (date.day() == 0) return std::string(8, ' ');
        return date4assignLow(PackedDateToDays(date) + kJulianOffset);
    }
    case 'L':
        return ValueToBool(value) ? "T" : "F";
    case 'T':
        return FormatNumber(TimeToSeconds(ValueToTime(value)), kTimeWidth, 0);
    default:
        return ValueToTextUntrimmed(value);
    }
}

}  // namespace

std::string MissingFileKeyText(std::string_view fdName)
{
    return "The FILEKEY record for FD name: " + std::string(fdName) + " was not found.  " +
           "The index fields will not be moved into the buffer.";
}

std::string TBtrv::EvalTagKey(Tag4 tag)
{
    const Expr4 expr = t4exprCB(tag);
    if (expr == 0) return {};
    std::string key = expr4str(expr);
    const int length = expr4lenCB(expr);
    if (length >= 0 && static_cast<std::size_t>(length) < key.size())
        key.resize(static_cast<std::size_t>(length));
    return key;
}

void TBtrv::BuildKeyFromRecord(int32_t handle)
{
    TFileControl* slot = Slot(handle);
    if (slot == nullptr) return;
    if (slot->IsTable()) {
        slot->seek = EvalTagKey(slot->tag);
        return;
    }
    slot->keyBuffer.fill(0);
    if (slot->keyNumber == 255 || slot->recordBuffer == kNil) return;
    const std::span<const uint8_t> stat(slot->stat);
    const std::span<const uint8_t> record = std::as_const(ProgramMemory()).span(
        slot->recordBuffer, static_cast<std::size_t>(std::max(slot->recordLength, 0)));
    const int keyCount = peekLE<uint16_t>(stat, rm::spec::kKeyCount);
    int key = 1;
    std::size_t out = 0;
    for (std::size_t at = rm::spec::kHeaderSize;
         at + rm::spec::kSegmentSize <= stat.size() && key <= keyCount && key <= slot->keyNumber;
         at += rm::spec::kSegmentSize) {
        const std::size_t position = peekLE<uint16_t>(stat, at + rm::spec::kSegPosition);
        const std::size_t length = peekLE<uint16_t>(stat, at + rm::spec::kSegLength);
        const uint16_t flags = peekLE<uint16_t>(stat, at + rm::spec::kSegFlags);
        if (key == slot->keyNumber) {
            if (position < 1 || position - 1 + length > record.size() ||
                out + length > slot->keyBuffer.size())
                return;
            std::copy_n(record.begin() + static_cast<std::ptrdiff_t>(position - 1), length,
                        slot->keyBuffer.begin() + static_cast<std::ptrdiff_t>(out));
            out += length;
        }
        if ((flags & rm::kFlagSegmented) == 0) ++key;
    }
}

bool TBtrv::BuildKeyFromFields(int32_t handle, int32_t keyNumber, Operand keyValues)
{
    TFileControl* slot = Slot(handle);
    TPrgData* program = CurrentProgram();
    if (slot == nullptr || program == nullptr) return false;
    slot->keyBuffer.fill(0);
    if (keyNumber == 0) keyNumber = slot->keyNumber;
    if (!dictionary_.SeekFileKey(slot->fdName)) return false;
    dict::TCBMgr& cb = dictionary_.cb();
    int segment = 0;
    for (int i = 1; i <= dict::kKeySegments && segment == 0; ++i) {
        const int32_t number = cb.GetKeyNumber(i);
        if (number == 0) break;
        if (number >= keyNumber) segment = i;
    }
    if (segment == 0) return false;
    // The segments' field names first: looking a field up moves FILEDICT, not FILEKEY.
    std::vector<std::string> names;
    for (int i = segment; i <= dict::kKeySegments; ++i) names.push_back(TrimRight(cb.GetKeyField(i, 5)));
    const std::vector<Operand> values = OperandList(*program, keyValues);
    std::array<uint8_t, rm::kKeyBufferSize> key{};
    std::size_t out = 0;
    for (std::size_t i = 0; i < values.size() && i < names.size(); ++i) {
        dict::DictFieldEntry field;
        if (!dictionary_.LookupDictField(names[i], field)) break;
        const auto size = static_cast<std::size_t>(std::max(field.storageSize, 0));
        if (out + size > key.size()) break;
        const TFldDesc value = Resolve(*program, values[i]);
        if (IsText(value.type) && (field.type == 'A' || field.type == 'V')) {
            const std::string text = Fitted(ValueToTextUntrimmed(value), size);
            std::copy(text.begin(), text.end(), key.begin() + static_cast<std::ptrdiff_t>(out));
        } else {
            const VAddr at = TempAlloc(*program, static_cast<int32_t>(std::max<std::size_t>(size, 1)));
            if (at == kNil) return false;
            ProgramMemory().fill(at, size, 0);
            const TFldDesc target =
                MakeFldDesc(field.type, at, field.dispLen, static_cast<int32_t>(size), field.decimals);
            StoreValue(target, 0, value);
            const std::span<const uint8_t> bytes = std::as_const(ProgramMemory()).span(at, size);
            std::copy(bytes.begin(), bytes.end(), key.begin() + static_cast<std::ptrdiff_t>(out));
        }
        out += size;
    }
    if ((slot = Slot(handle)) == nullptr) return false;
    slot->keyBuffer = key;
    return true;
}

bool TBtrv::BuildSeekString(int32_t handle, int32_t keyNumber, Operand keyValues)
{
    TFileControl* slot = Slot(handle);
    TPrgData* program = CurrentProgram();
    if (slot == nullptr || program == nullptr) return false;
    slot->seek.clear();
    if (!dictionary_.SeekFileKey(slot->fdName)) {
        RunWarning(MissingFileKeyText(slot->fdName));
        return false;
    }
    dict::TCBMgr& cb = dictionary_.cb();
    int segment = 1;
    if (keyNumber != 1) {
        for (int i = 1; i <= dict::kKeySegments; ++i) {
            if (cb.GetKeyNumber(i) == keyNumber) {
                segment = i;
                break;
            }
        }
    }
    const std::string caseFlag = cb.GetKeyField(segment, 10);
    const bool ignoreCase = caseFlag == "Y" || caseFlag == "I";
    std::vector<std::string> names;
    for (int i = segment; i <= dict::kKeySegments; ++i) names.push_back(TrimRight(cb.GetKeyField(i, 5)));
    const std::vector<Operand> values = OperandList(*program, keyValues);
    std::string seek;
    for (std::size_t i = 0; i < values.size() && i < names.size(); ++i) {
        char type = 0;
        int32_t width = 0;
        int32_t decimals = 0;
        TFieldEntry entry;
        dict::DictFieldEntry field;
        if (FindFieldEntry(*program, names[i], entry) && entry.type != kTypeTableField) {
            type = entry.type;
            width = entry.dispLen;
            decimals = entry.decimals;
        } else if (dictionary_.LookupDictField(names[i], field)) {
            type = field.type;
            width = field.dispLen;
            decimals = field.decimals;
        } else {
            break;
        }
        const TFldDesc value = Resolve(*program, values[i]);
        if (value.type == kTypeNone) continue;
        seek += IndexText(value, type, width, decimals);
    }
    if (ignoreCase) seek = UpperCase1252(seek);
    if ((slot = Slot(handle)) == nullptr) return false;
    slot->seek = std::move(seek);
    return true;
}

void TBtrv::SetKeyBuffer(int32_t handle, std::string_view value)
{
    TFileControl* slot = Slot(handle);
    if (slot == nullptr) return;
    if (slot->IsBtrieve()) {
        slot->keyBuffer.fill(0);
        std::copy_n(value.begin(), std::min(value.size(), slot->keyBuffer.size()),
                    slot->keyBuffer.begin());
    } else {
        slot->seek = std::string(value);
    }
}

void TBtrv::SetSeekString(int32_t handle, int32_t, std::string_view text)
{
    if (TFileControl* slot = Slot(handle)) slot->seek = std::string(text);
}

void TBtrv::ClearBofFlag(int32_t handle)
{
    if (TFileControl* slot = Slot(handle)) slot->atBeginning = false;
}

}  // namespace qel::files
