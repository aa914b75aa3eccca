// Field access of the dictionary tables. See cb_mgr.h.
#include "data/dictionary/cb_mgr.h"

#include <algorithm>
#include <cstring>

#include "platform/bytes.h"
#include "platform/dialogs.h"

namespace qel::dict {

namespace {

// Turns a table and field number into a typed read or write on the current record held in memory.
// Text, Int, SetText and SetInt share one path: the layout must know the field, its kind must suit
// the operation and the table must be open; then RecordSpan finds the bytes in the record-manager
// buffer, or Field finds the dBASE handle. Bind fills those handles, so it has to run after a
// dBASE table opens and before its fields are used.
bool IsTextKind(FieldKind kind)
{
    return kind == FieldKind::Text || kind == FieldKind::Letter || kind == FieldKind::Memo;
}

bool IsIntKind(FieldKind kind)
{
    return kind == FieldKind::Word || kind == FieldKind::Long;
}

}  // namespace

bool TCBMgr::IsOpen(TableId table) const
{
    if (UsesBtrieve(table)) return btrieve_tables_[Index(table)].open;
    return cb_tables_[static_cast<std::size_t>(table)].open;
}

bool TCBMgr::RecordSpan(TableId table, int n, std::size_t& offset, std::size_t& width)
{
    const DictBtrieveTable& t = btrv(table);
    const FieldLayout* f = Layout(table).field(n);
    // The smaller of the file's record length and the buffer bounds the field, so a short record
    // yields a narrower span or none.
    const int length = std::min(t.RecordLength(), static_cast<int>(t.record.size()));
    const int w = Layout(table).recWidthOf(n, length);
    if (!f || w <= 0) return false;
    offset = static_cast<std::size_t>(f->recOffset);
    width = static_cast<std::size_t>(w);
    return true;
}

std::string TCBMgr::Text(TableId table, int n)
{
    const FieldLayout* f = Layout(table).field(n);
    if (!f || !IsTextKind(f->kind) || !IsOpen(table)) return {};
    if (UsesBtrieve(table)) {
        std::size_t offset = 0, width = 0;
        if (!RecordSpan(table, n, offset, width)) return {};
        const uint8_t* p = btrv(table).record.data() + offset;
        // Without a NUL, find returns p + width and the full width is taken, so the scan stays
        // inside the field.
        const uint8_t* end = std::find(p, p + width, uint8_t{0});
        return std::string(reinterpret_cast<const char*>(p), static_cast<std::size_t>(end - p));
    }
    return f4memoStr(Field(table, n));
}

int32_t TCBMgr::Int(TableId table, int n)
{
    const FieldLayout* f = Layout(table).field(n);
    if (!f || !IsIntKind(f->kind) || !IsOpen(table)) return 0;
    if (UsesBtrieve(table)) {
        std::size_t offset = 0, width = 0;
        if (!RecordSpan(table, n, offset, width)) return 0;
        const uint8_t* p = btrv(table).record.data() + offset;
        // A Long cut to 2 or 3 bytes falls through to the unsigned 16-bit read, where bytes FF FF
        // give 65535.
        if (f->kind == FieldKind::Long && width >= 4) return loadLE<int32_t>(p);
        return width >= 2 ? loadLE<uint16_t>(p) : 0;
    }
    return static_cast<int32_t>(f4long(Field(table, n)));
}

void TCBMgr::SetText(TableId table, int n, std::string_view text)
{
    const FieldLayout* f = Layout(table).field(n);
    if (!f || !IsTextKind(f->kind) || !IsOpen(table)) return;
    if (UsesBtrieve(table)) {
        std::size_t offset = 0, width = 0;
        if (!RecordSpan(table, n, offset, width)) return;
        uint8_t* p = btrv(table).record.data() + offset;
        const std::size_t taken = std::min(text.size(), width);
        std::memcpy(p, text.data(), taken);
        // Bytes behind the NUL keep their old content: "AB" over "HELLO" leaves "AB", NUL, "LO",
        // which Text reads as "AB".
        if (taken < width) p[taken] = 0;
        return;
    }
    f4assign(Field(table, n), text);
}

void TCBMgr::SetInt(TableId table, int n, int32_t value)
{
    const FieldLayout* f = Layout(table).field(n);
    if (!f || !IsIntKind(f->kind) || !IsOpen(table)) return;
    if (UsesBtrieve(table)) {
        std::size_t offset = 0, width = 0;
        if (!RecordSpan(table, n, offset, width)) return;
        uint8_t* p = btrv(table).record.data() + offset;
        if (f->kind == FieldKind::Long && width >= 4)
            storeLE<int32_t>(p, value);
        else if (width >= 2)
            storeLE<uint16_t>(p, static_cast<uint16_t>(value));
        return;
    }
    f4assignLong(Field(table, n), value);
}

Field4 TCBMgr::Field(TableId table, int n)
{
    const TCBInternal& t = cb(table);
    // Testing n >= 1 first keeps 0 and negatives away from the unsigned cast and from index n - 1.
    return n >= 1 && static_cast<std::size_t>(n) <= t.fields.size() ? t.fields[n - 1] : 0;
}

std::string TCBMgr::GetKeyField(int segment, int item)
{
    if (item == 4) return {};  // the key number is an integer: GetKeyNumber
    return Text(TableId::Key, KeySegmentField(segment, item));
}

std::string ExpandLineBreaks(std::string_view text, std::string_view lineBreak)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The length test lets a backslash at the very end through as plain text. A backslash has
        // no escape: two of them before an n give one backslash and a line break.
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
            out += lineBreak;
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string TCBMgr::GetErrText()
{
    return ExpandLineBreaks(Text(TableId::Err, kMessageText), "\n");
}

void TCBMgr::Bind(TableId table)
{
    if (UsesBtrieve(table)) {
        DictBtrieveTable& t = btrv(table);
        if (table == TableId::Loc) {
            // Cleared before the length test, so a header from an earlier binding does not outlive
            // a file of another length.
            locationHeader_.clear();
            if (t.RecordLength() == kLocHeaderRecordLength)
                locationHeader_.assign(t.record.begin(), t.record.begin() + kLocHeaderRecordLength);
        } else if (table == TableId::Err && t.RecordCount() < 2) {
            Dialogs().messageBox(
                {"Error in ERRMSG.B Insufficient Records in file", "Opening Error", MB_OK});
        }
        return;
    }
    TCBInternal& t = cb(table);
    // Emptied first so that binding again replaces the handles. d4fieldJ counts from 1 and field n
    // lands at n - 1, where Field looks for it; the file's columns must therefore stand in layout
    // order.
    t.fields.clear();
    for (std::size_t n = 1; n <= Layout(table).fields.size(); ++n)
        t.fields.push_back(d4fieldJ(t.data, static_cast<int>(n)));
    ReadTagList(t);
}

}  // namespace qel::dict
