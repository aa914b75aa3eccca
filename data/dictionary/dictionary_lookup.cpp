// The dictionary's keyed lookups: each is one keyed read in the record-manager form or one
// exact seek in the dBASE form, with the name padded to its stored width. See dictionary.h.
#include <span>

#include "core/program/fld_desc.h"
#include "data/dictionary/dictionary.h"
#include "platform/bytes.h"
#include "platform/codepage.h"

namespace qel::dict {

namespace {

// Finds dictionary records by name or number and copies out what callers need. Each lookup builds
// a key in its stored form and passes it to FindExact, which picks a keyed read or a dBASE seek by
// the form the table is in. The message lookup is the exception in dBASE form: it puts the number
// into the record buffer and lets the tag expression make the seek text. A successful find leaves
// the record current, and the field values are read from there, so no other find on that table may
// come between.
char Letter(const std::string& text)
{
    return text.empty() ? 0 : text[0];
}

// Reads of the other tables, such as a message lookup, leave the last status as it was.
bool KeepsStatus(TableId table)
{
    return table == TableId::Dict || table == TableId::Dbf || table == TableId::DFld ||
           table == TableId::KNum;
}

}  // namespace

int DataDictionary::DictTableFind(TableId table, char mode, int tagIndex)
{
    return dict::DictTableFind(cb_.cb(table), mode, tagIndex);
}

// `index` serves as key number or tag index, since both are numbered alike. Only the
// record-manager branch updates the last status.
bool DataDictionary::FindExact(TableId table, int index, std::string_view recordKey,
                               std::string_view seekText)
{
    if (cb_.UsesBtrieve(table)) {
        const std::span<const uint8_t> key(reinterpret_cast<const uint8_t*>(recordKey.data()),
                                           recordKey.size());
        const int16_t rc = BtrieveRead(cb_.btrv(table), rm::kOpGetEqual, index, key);
        if (KeepsStatus(table)) lastStatus_ = rc;
        return rc == rm::kStatusSuccess;
    }
    cb_.cb(table).seek = std::string(seekText);
    // Mode Y takes the seek string just set; M would replace it with one made from the current
    // record.
    return DictTableFind(table, 'Y', index) == 0;
}

bool DataDictionary::SeekFileKey(std::string_view fdName)
{
    return FindExact(TableId::Key, 0, Padded(fdName, kFdNameWidth));
}

// On a miss `entry` is left untouched; on a hit it is reset first, so nothing from an earlier
// lookup survives.
bool DataDictionary::LookupDictField(std::string_view fieldName, DictFieldEntry& entry)
{
    if (!FindExact(TableId::Dict, kDictByNameKey, Padded(fieldName, kFieldNameWidth)))
        return false;
    entry = DictFieldEntry{};
    entry.name = cb_.GetDictField(kDictFieldName);
    entry.fdName = cb_.GetDictField(kDictFdName);
    entry.offset = cb_.GetDictInt(kDictOffset);
    entry.type = Letter(cb_.GetDictField(kDictType));
    entry.decimals = static_cast<uint8_t>(cb_.GetDictInt(kDictDecimals));
    entry.dispLen = cb_.GetDictInt(kDictSize);
    entry.elemCount = cb_.GetDictInt(kDictElements);
    entry.fileBinding = 1;
    entry.dictFlag = cb_.GetDictField(kDictFlag) == "Y";
    // Worked out from the type and display length, so both must be filled in before this.
    entry.storageSize = StorageWidth(entry.type, entry.dispLen);
    return true;
}

// Offset, definition name and file binding keep their defaults, because a free-standing field
// belongs to no file.
bool DataDictionary::LookupDfldField(std::string_view fieldName, DictFieldEntry& entry)
{
    const std::string padded = Padded(fieldName, kFieldNameWidth);
    if (!FindExact(TableId::DFld, 0, padded)) return false;
    entry = DictFieldEntry{};
    // The match was exact, so the padded search name equals the stored one.
    entry.name = padded;
    entry.type = Letter(cb_.GetDfldField(kDfldType));
    entry.decimals = static_cast<uint8_t>(cb_.GetDfldInt(kDfldDecimals));
    entry.dispLen = cb_.GetDfldInt(kDfldSize);
    entry.elemCount = cb_.GetDfldInt(kDfldElements);
    entry.dictFlag = cb_.GetDfldField(kDfldFlag) == "Y";
    entry.storageSize = StorageWidth(entry.type, entry.dispLen);
    return true;
}

// Answers false without a find when the dictionary is in record-manager form; FindDbfFieldB does
// the reverse.
bool DataDictionary::FindDbfFieldCB(std::string_view fieldName)
{
    if (cb_.btrieve()) return false;
    return FindExact(TableId::Dbf, 0, Padded(fieldName, kFieldNameWidth));
}

bool DataDictionary::FindDbfFieldB(std::string_view fieldName)
{
    if (!cb_.btrieve()) return false;
    return FindExact(TableId::Dbf, 0, Padded(fieldName, kFieldNameWidth));
}

bool DataDictionary::FindDbfField(std::string_view fieldName)
{
    return cb_.btrieve() ? FindDbfFieldB(fieldName) : FindDbfFieldCB(fieldName);
}

int DataDictionary::KeyNumberByName(std::string_view keyName)
{
    return GetKeyCount(UpperCase1252(keyName));
}

// Reads the number from the record the find has just made current, so 0 also comes back if the
// record itself holds 0.
int DataDictionary::GetKeyCount(std::string_view keyName)
{
    if (!FindExact(TableId::KNum, 0, Padded(keyName, kKeyNameWidth))) return 0;
    return cb_.GetKNumValue();
}

bool DataDictionary::SeekLocation(std::string_view fileName, std::string_view extension)
{
    // Padding the name puts the extension at byte 32 of a 35-byte key: "USERS" gets 27 blanks
    // before it.
    const std::string key = Padded(fileName, kFileNameWidth) + Padded(extension, kExtensionWidth);
    return FindExact(TableId::Loc, kLocLookupKey, key);
}

bool DataDictionary::SeekErrMsg(int number)
{
    // Numbers are 16-bit in the table: a larger one must not find another message.
    if (number < 0 || number > 0xFFFF) return false;
    if (cb_.UsesBtrieve(TableId::Err)) {
        uint8_t key[4];
        // Low byte first: 300 becomes 2C 01 00 00.
        storeLE<uint32_t>(key, static_cast<uint32_t>(number));
        return FindExact(TableId::Err, 0,
                         std::string_view(reinterpret_cast<const char*>(key), sizeof key), {});
    }
    TCBInternal& t = cb_.cb(TableId::Err);
    if (!t.open) return false;
    // Overwrites the number in the record buffer, from which mode M evaluates the tag expression
    // into the seek string.
    cb_.SetErrNumber(kMessageNumber, number);
    // Has to come before the find, or moving away would save the searched number into the record
    // the table stood on.
    d4changed(t.data, 0);
    return DictTableFind(TableId::Err, 'M', 0) == 0;
}

std::optional<std::string> DataDictionary::ErrorMessage(int number)
{
    // No record gives nullopt, which callers can tell from a message whose text is empty.
    if (!SeekErrMsg(number)) return std::nullopt;
    return ExpandLineBreaks(cb_.Text(TableId::Err, kMessageText), "\r\n");
}

}  // namespace qel::dict
