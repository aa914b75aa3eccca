// Walking a file definition: its fields in record order (FILEDICT key 1), its keys
// (FILEKEY) and the dBASE index expressions made from them. See dictionary.h.
//
// A definition is found through its field at offset 0, so a definition without one is not
// found. Every field's FILEDBF record is looked up as the walk passes it; a missing one
// fails the whole walk.
#include <algorithm>
#include <cstdio>

#include "core/program/fld_desc.h"
#include "data/dictionary/dictionary.h"

namespace qel::dict {

namespace {

// Reads one file definition field by field and turns it into counts, field lists and dBASE index
// expressions. FirstFieldOf places FILEDICT on the field at offset 0, NextFieldOf steps on until
// the definition name changes, and ScanDefinition calls back with FILEDICT and FILEDBF both on the
// current field. Callbacks read their values straight from cb_, so they must not move FILEDICT.
// BuildIndexInfo works from a FILEKEY record instead, and places FILEDBF on each segment's field
// before IndexExprForField and NonEmptyFilter read it.
std::string TrimRight(std::string_view text)
{
    const std::size_t end = text.find_last_not_of(' ');
    return end == std::string_view::npos ? std::string() : std::string(text.substr(0, end + 1));
}

// Empty text gives a zero byte, which matches none of the type letters.
char Letter(const std::string& text)
{
    return text.empty() ? 0 : text[0];
}

bool Blank(const std::string& text)
{
    return text.find_first_not_of(' ') == std::string::npos;
}

// The tag's form of offset 0: STR(OFFSET,5,0).
constexpr std::string_view kOffsetZeroText = "    0";

}  // namespace

// The same key is built in two forms: the name followed by a two-byte binary zero for the record
// manager, and the name followed by the offset as five characters for the tag. The name must
// already be padded to full width, or the offset part would sit in the wrong place.
bool DataDictionary::FirstFieldOf(const std::string& paddedFd)
{
    const std::string recordKey = paddedFd + std::string(2, '\0');
    return FindExact(TableId::Dict, kDictByOffsetKey, recordKey,
                     paddedFd + std::string(kOffsetZeroText));
}

bool DataDictionary::NextFieldOf(const std::string& paddedFd)
{
    if (cb_.UsesBtrieve(TableId::Dict)) {
        lastStatus_ = BtrieveRead(cb_.btrv(TableId::Dict), rm::kOpGetNext, kDictByOffsetKey);
        if (lastStatus_ != rm::kStatusSuccess) return false;
    } else if (DictTableFind(TableId::Dict, 'N', kDictByOffsetKey) != 0) {
        return false;
    }
    // The key orders records by definition name and then by offset, so the first different name
    // ends the definition. Both sides are padded to the same width before they are compared.
    return Padded(cb_.GetDictField(kDictFdName), kFdNameWidth) == paddedFd;
}

template <class Each>
bool DataDictionary::ScanDefinition(std::string_view fdName, Each&& each)
{
    // A callback that returns false ends the walk early, and that still counts as success. False
    // comes back only when the definition or a field's FILEDBF record is not found.
    const std::string padded = Padded(fdName, kFdNameWidth);
    if (!FirstFieldOf(padded)) return false;
    do {
        if (!FindDbfField(TrimRight(cb_.GetDictField(kDictFieldName)))) return false;
        if (!each()) return true;
    } while (NextFieldOf(padded));
    return true;
}

// Counts array elements, not records: fields with 0, 1 and 12 elements give 1 + 1 + 12 = 14. A
// failed walk gives -1, so it cannot be taken for a count.
int DataDictionary::CountFDFields(std::string_view fdName)
{
    int count = 0;
    const bool found = ScanDefinition(fdName, [&] {
        const int elements = cb_.GetDictInt(kDictElements);
        count += elements > 1 ? elements : 1;
        return true;
    });
    return found ? count : -1;
}

// Copies each field's present layout into its created columns, which ListFDFields later tests to
// leave out fields the file does not have yet. It walks without ScanDefinition and so needs no
// FILEDBF records. The name and offset that order the walk are not changed, so the next step goes
// on from the same place.
bool DataDictionary::MarkFieldsCreated(std::string_view fdName)
{
    const std::string padded = Padded(fdName, kFdNameWidth);
    if (!FirstFieldOf(padded)) return false;
    bool written = true;
    do {
        cb_.SetDictInt(kDictCreatedOffset, cb_.GetDictInt(kDictOffset));
        cb_.SetDictField(kDictCreatedType, cb_.GetDictField(kDictType));
        cb_.SetDictInt(kDictCreatedSize, cb_.GetDictInt(kDictSize));
        cb_.SetDictInt(kDictCreatedDecimals, cb_.GetDictInt(kDictDecimals));
        cb_.SetDictInt(kDictCreatedElements, cb_.GetDictInt(kDictElements));
        if (cb_.UsesBtrieve(TableId::Dict)) {
            lastStatus_ = BtrieveRead(cb_.btrv(TableId::Dict), rm::kOpUpdate, kDictByOffsetKey);
            written = written && lastStatus_ == rm::kStatusSuccess;
        } else {
            // The write stands before the test of written, so one failed record does not keep the
            // later ones from being written.
            written = d4writeLow(cb_.cb(TableId::Dict).data, -1) == 0 && written;
        }
    } while (NextFieldOf(padded));
    return written;
}

// Gives one entry for each field, with an array as a single entry. When the walk fails midway,
// items still holds the fields listed before that point.
bool DataDictionary::ListFDFields(std::string_view fdName, std::vector<TCBFldInfo>& items)
{
    items.clear();
    return ScanDefinition(fdName, [&] {
        // A field added since the file was created is not in the file yet.
        if (Blank(cb_.GetDictField(kDictCreatedType))) return true;
        TCBFldInfo f;
        f.name = cb_.GetDictField(kDictFieldName);
        f.type = Letter(cb_.GetDictField(kDictType));
        f.dispSize = cb_.GetDictInt(kDictSize);
        f.width = StorageWidth(f.type, f.dispSize);
        f.offset = cb_.GetDictInt(kDictOffset);
        f.decimals = cb_.GetDictInt(kDictDecimals);
        f.elements = cb_.GetDictInt(kDictElements);
        f.dbfNumber = cb_.GetDbfInt(kDbfNumber);
        items.push_back(std::move(f));
        // Reaching the limit ends the walk with success, so a longer definition comes back cut
        // without an error.
        return items.size() < kMaxListedFields;
    });
}

bool DataDictionary::ListDbfFields(std::string_view fdName, std::vector<TCBFldInfo>& items)
{
    items.clear();
    return ScanDefinition(fdName, [&] {
        const std::string dbfName = cb_.GetDbfField(kDbfName);
        const char type = Letter(cb_.GetDictField(kDictType));
        const int32_t size = cb_.GetDictInt(kDictSize);
        const int32_t width = StorageWidth(type, size);
        const int32_t offset = cb_.GetDictInt(kDictOffset);
        const int32_t decimals = cb_.GetDictInt(kDictDecimals);
        const int32_t count = cb_.GetDictInt(kDictElements);
        const int32_t number = cb_.GetDbfInt(kDbfNumber);
        // Each element becomes an entry of its own. With width 8, offset 20, 3 elements and number
        // 40, the offsets are 20, 28 and 36 and the numbers 40, 41 and 42. A count of 0 still
        // gives one entry.
        for (int32_t e = 1; e <= std::max(count, 1); ++e)
            items.push_back({ArrayElementName(dbfName, e, count), type, width * (e - 1) + offset,
                             size, width, decimals, e, number + e - 1});
        return true;
    });
}

// The element number is padded with zeros to the digits of count, so element 3 of 12 in "AMOUNT"
// is "AMOUNT03". The base name is cut where needed so that name and digits fit the field name
// width. A field that is no array keeps its name as passed, trailing blanks included.
std::string DataDictionary::ArrayElementName(std::string_view baseName, int element, int count)
{
    if (count <= 1) return std::string(baseName);
    const int digits = static_cast<int>(std::to_string(count).size());
    std::string name = TrimRight(baseName);
    name.resize(std::min(name.size(), kDbfNameWidth - static_cast<std::size_t>(digits)));
    char number[16];
    std::snprintf(number, sizeof number, "%0*d", digits, element);
    const std::string text(number);
    return name + text.substr(text.size() - static_cast<std::size_t>(digits));
}

// Gives a condition to append to an existing filter, hence the leading ".AND.". It reads the
// current FILEDBF record, so the caller must have found the field first. In these expressions "#"
// means not equal.
std::string DataDictionary::NonEmptyFilter()
{
    const std::string name = TrimRight(cb_.GetDbfField(kDbfName));
    DictFieldEntry field;
    if (!LookupDictField(TrimRight(cb_.GetDbfField(kDbfFieldName)), field)) return {};
    switch (field.type) {
    case 'A':
        return " .AND. AllTrim(" + name + ") # chr(0)";
    case 'B':
    case 'I':
    case 'N':
    case 'R':
    case 'T':
    case 'U':
        return " .AND. " + name + " # 0 ";
    case 'D':
        return " .AND. " + name + " # STOD(\"        \") ";
    default:
        // A logical is never empty: false is a value.
        return {};
    }
}

// Numbers, dates and logicals are turned into text so that the segments of a key can be joined
// with "+". A numeric PRICE with display length 8 and 2 decimals gives "STR(PRICE,8,2)". Like
// NonEmptyFilter, it takes the field from the current FILEDBF record.
std::string DataDictionary::IndexExprForField(std::string_view dbfName)
{
    const std::string name = TrimRight(dbfName);
    DictFieldEntry field;
    if (!LookupDictField(TrimRight(cb_.GetDbfField(kDbfFieldName)), field)) return name;
    switch (field.type) {
    case 'B':
    case 'I':
    case 'N':
    case 'R':
        return "STR(" + name + "," + std::to_string(field.dispLen) + "," +
               std::to_string(field.decimals) + ")";
    case 'D':
        return "DTOS(" + name + ")";
    case 'L':
        return "IIF(" + name + ",\"T\",\"F\")";
    case 'T':
        return "STR(" + name + ",6,0)";
    default:
        return name;
    }
}

bool DataDictionary::BuildIndexInfo(std::string_view fdName, std::vector<TCBKeyInfo>& keys)
{
    // Key numbers start at 1 and index the list directly, so it has one entry more than kMaxKeys
    // and entry 0 stays blank.
    keys.assign(kMaxKeys + 1, TCBKeyInfo{});
    if (!SeekFileKey(fdName)) return false;
    int previous = 0;
    for (int i = 1; i <= kKeySegments; ++i) {
        const std::string keyName = TrimRight(cb_.GetKeyField(i, 3));
        if (keyName.empty()) break;
        const int number = cb_.GetKeyNumber(i);
        // A key number outside the list would land outside it.
        if (number < 1 || number > kMaxKeys) return false;
        const std::string flags10 = cb_.GetKeyField(i, 10);
        // "I" combines two options: it leaves out empty values as "E" does and ignores case as "Y"
        // does.
        const bool nonEmpty = flags10 == "E" || flags10 == "I";
        const std::string descending = cb_.GetKeyField(i, 7);
        const std::string unique = cb_.GetKeyField(i, 8);
        if (!FindDbfField(TrimRight(cb_.GetKeyField(i, 5)))) return false;
        const std::string expression = IndexExprForField(cb_.GetDbfField(kDbfName));
        const std::string filter = nonEmpty ? NonEmptyFilter() : std::string();
        TCBKeyInfo& key = keys[number];
        // Neighbouring segments with the same number form one key: CUST followed by a date DAY
        // gives "CUST+DTOS(DAY)". Name, uniqueness, direction and case come from the first segment
        // alone, while the filters of all its segments add up.
        if (number == previous) {
            key.expression += "+" + expression;
            key.filter += filter;
            continue;
        }
        key.name = keyName;
        key.expression = expression;
        key.filter = ".NOT. DELETED()" + filter;
        key.unique = unique == "N";
        key.descending = descending == "D";
        key.ignoreCase = flags10 == "Y" || flags10 == "I";
        previous = number;
    }
    return previous != 0 && !keys[previous].name.empty();
}

}  // namespace qel::dict
