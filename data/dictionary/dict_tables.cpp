// Positioning the dictionary's tables. See dict_tables.h.
#include "data/dictionary/dict_tables.h"

#include <algorithm>
#include <cstring>

#include "data/recman/record_manager.h"
#include "platform/bytes.h"

namespace qel::dict {

// Opens, reads, positions and closes a dictionary table in either of its two forms. On the
// record-manager side the open fills the position block and stat buffer, the record length is read
// from that buffer, and reads are refused until the caller has sized the record buffer. On the
// dBASE side the tag list must be read first, since that sets the open flag; a find then selects
// its tag, builds a seek string if its mode needs one, and moves. Results come back as codes, and
// the table keeps the position for the next call.
int DictBtrieveTable::RecordLength() const
{
    return loadLE<uint16_t>(statBuffer.data() + rm::spec::kRecordLength);
}

// The count is a snapshot from the open; records added or deleted later don't change it.
uint32_t DictBtrieveTable::RecordCount() const
{
    return loadLE<uint32_t>(statBuffer.data() + rm::spec::kRecordCount);
}

// Close a table that is already open first, because the position block the engine knows it by is
// zeroed here. After success the caller sizes the record buffer from RecordLength(); until then
// BtrieveRead answers "file not open".
int16_t OpenBtrieveFile(DictBtrieveTable& table, const std::string& linuxPath)
{
    table.open = false;
    if (!rm::RecordManagerLoaded()) return rm::kStatusNotLoaded;
    // The path goes in the key buffer with its NUL; one that does not fit is refused rather
    // than cut, which could name another file.
    if (linuxPath.empty() || linuxPath.size() >= table.keyBuffer.size())
        return rm::kStatusInvalidFileName;
    table.positionBlock.fill(0);
    table.keyBuffer.fill(0);
    std::memcpy(table.keyBuffer.data(), linuxPath.data(), linuxPath.size());
    uint8_t owner = 0;  // no owner name
    uint32_t ownerLength = 1;
    int16_t rc = rm::RecordManagerCall(rm::kOpOpen, table.positionBlock.data(), &owner,
                                       &ownerLength, table.keyBuffer.data(),
                                       static_cast<uint8_t>(table.keyBuffer.size()),
                                       rm::kModeNormal, kSystemClientId.data());
    if (rc != rm::kStatusSuccess) return rc;
    uint32_t statLength = static_cast<uint32_t>(table.statBuffer.size());
    table.statBuffer.fill(0);
    table.keyBuffer.fill(0);
    rc = rm::RecordManagerCall(rm::kOpStat, table.positionBlock.data(), table.statBuffer.data(),
                               &statLength, table.keyBuffer.data(),
                               static_cast<uint8_t>(table.keyBuffer.size()), 0,
                               kSystemClientId.data());
    if (rc != rm::kStatusSuccess) {
        // The engine already holds the file open here, although the open flag is still false, so
        // it must be closed before the stat's status is handed back.
        CloseBtrieveFile(table);
        return rc;
    }
    table.open = true;
    return rm::kStatusSuccess;
}

void CloseBtrieveFile(DictBtrieveTable& table)
{
    uint32_t length = 0;
    rm::RecordManagerCall(rm::kOpClose, table.positionBlock.data(), nullptr, &length,
                          table.keyBuffer.data(), static_cast<uint8_t>(table.keyBuffer.size()), 0,
                          kSystemClientId.data());
    table.open = false;
    table.record.clear();
}

int16_t BtrieveRead(DictBtrieveTable& table, uint16_t operation, int keyNumber,
                    std::span<const uint8_t> key)
{
    if (!table.open || table.record.empty()) return rm::kStatusFileNotOpen;
    table.keyBuffer.fill(0);
    // A short key leaves zeros behind it, and one longer than the buffer is cut.
    std::copy_n(key.begin(), std::min(key.size(), table.keyBuffer.size()), table.keyBuffer.begin());
    // Passes in the room available; the length the engine returns is dropped.
    uint32_t length = static_cast<uint32_t>(table.record.size());
    return rm::RecordManagerCall(operation, table.positionBlock.data(), table.record.data(),
                                 &length, table.keyBuffer.data(),
                                 static_cast<uint8_t>(table.keyBuffer.size()),
                                 static_cast<int8_t>(keyNumber), kSystemClientId.data());
}

void ReadTagList(TCBInternal& table)
{
    table.tags.clear();
    for (Tag4 tag = d4tagDefault(table.data); tag != 0 && table.tags.size() < kMaxTags;
         tag = d4tagNext(table.data, tag))
        table.tags.push_back(tag);
    // -1 matches neither a tag index nor kRecordOrder, so the first find always makes a real
    // selection.
    table.selectedTag = -1;
    table.open = true;
}

void EvalDictTagExpr(TCBInternal& table)
{
    // Both -1 and kRecordOrder (255) fail this test, as the list holds at most 24 tags, and give
    // an empty seek string.
    const bool tagged = table.selectedTag >= 0 &&
                        static_cast<std::size_t>(table.selectedTag) < table.tags.size();
    table.seek = tagged ? expr4str(t4exprCB(table.tags[table.selectedTag])) : std::string();
}

namespace {

int SelectTag(TCBInternal& table, int tagIndex)
{
    if (tagIndex == table.selectedTag) return 0;
    // Tag 0 stands for record order in the select call.
    Tag4 tag = 0;
    if (tagIndex != kRecordOrder) {
        if (tagIndex < 0 || static_cast<std::size_t>(tagIndex) >= table.tags.size())
            return kFindRefused;
        tag = table.tags[tagIndex];
    }
    if (d4tagSelectP(table.data, tag) != table::kSuccess) return kFindRefused;
    // Set only after the engine accepted the tag, so a refused selection leaves the index naming
    // the tag still in force.
    table.selectedTag = tagIndex;
    return 0;
}

// Folds both ends of the table into kFindEnd; other codes, "landed after" among them, pass
// through.
int Result(int rc)
{
    return rc == table::kEof || rc == table::kBof ? kFindEnd : rc;
}

}  // namespace

int DictTableFind(TCBInternal& table, char mode, int tagIndex)
{
    if (!table.open) return kFindRefused;
    if (int rc = SelectTag(table, tagIndex); rc != 0) return rc;
    // Must follow SelectTag, as the string comes from the expression of the tag just chosen.
    if (mode == 'G' || mode == 'M' || mode == 'R') EvalDictTagExpr(table);
    switch (mode) {
    case 'F':
        return Result(d4top(table.data));
    case 'L':
        return Result(d4bottom(table.data));
    case 'N':
        return Result(d4skip(table.data, 1));
    case 'P':
        return Result(d4skip(table.data, -1));
    case 'G':
    case 'Z': {
        const int rc = d4seek(table.data, table.seek);
        // With no equal key, G and Z accept the next higher one as 0, while M, R and Y return the
        // nonzero code, so testing for 0 makes those exact.
        return rc == table::kAfter ? 0 : Result(rc);
    }
    case 'M':
    case 'R':
    case 'Y':
        return Result(d4seek(table.data, table.seek));
    default:
        // The record has not moved, but the requested tag is already selected.
        return 0;
    }
}

void CloseDbfTable(TCBInternal& table)
{
    if (table.data != 0) {
        // Closing would otherwise write a changed record buffer to the file, including key values
        // put there only for a seek.
        d4changed(table.data, 0);
        d4close(table.data);
    }
    table = TCBInternal{};
}

}  // namespace qel::dict
