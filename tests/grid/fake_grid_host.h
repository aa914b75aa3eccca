// A recording GridHost for the grid tests: program arrays by name for list mode and one
// data file of numbered records for file mode, every call written to a log.
//
// Conditions are operands whose reference names a predicate over the record position;
// a start key's reference is the position the scan starts from. An array added with bytes
// (addBytes) is the program's storage itself: its texts are read from those bytes, so rows
// show what the element operations did to them.
#pragma once

#include <QString>
#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "controls/grid/grid_host.h"

namespace qel::ui {

// Tests fill the public members directly and read them back afterwards. Whether `records` is empty
// decides the mode: with records, FieldText answers from the current position, otherwise from the
// arrays.
class FakeGridHost : public GridHost {
public:
    // List mode: arrays by field name; a field's reference is its index in `names`.
    std::vector<QString> names;
    // Runs parallel to `names`, so an array has to be added through addArray, which extends both.
    std::vector<std::vector<QString>> arrays;
    void addArray(const QString& name, std::vector<QString> values)
    {
        names.push_back(name);
        arrays.push_back(std::move(values));
    }

    // Storage by field reference, for arrays added with bytes.
    struct Bytes {
        char type;
        // Bytes in one element; `data` holds the elements back to back.
        int32_t size;
        std::vector<uint8_t> data;
    };
    std::map<int32_t, Bytes> storage;
    // `elements` of `size` bytes each, given as one text.
    void addBytes(const QString& name, char type, int32_t size, const std::string& elements)
    {
        // The key is the reference that addArray is about to hand out, so this must come before
        // that call. `size` must be above 0.
        storage[static_cast<int32_t>(names.size())] =
            Bytes{type, size, std::vector<uint8_t>(elements.begin(), elements.end())};
        // The texts stay empty and only give the element count: 12 bytes with a size of 4 make 3
        // elements.
        addArray(name, std::vector<QString>(elements.size() / static_cast<std::size_t>(size)));
    }
    // A field under another name whose storage is that of `of`.
    void addAlias(const QString& name, const QString& of)
    {
        // `of` must already have been added, and must be the field that holds the bytes itself,
        // because resolve follows a single step. Only the byte storage is shared; the texts are
        // copied as they stand now.
        const auto at = std::find(names.begin(), names.end(), of);
        const auto target = static_cast<int32_t>(at - names.begin());
        aliases[static_cast<int32_t>(names.size())] = target;
        addArray(name, arrays[static_cast<std::size_t>(target)]);
    }
    std::string bytes(const QString& name)
    {
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (names[i] != name) continue;
            // Throws std::out_of_range for a field that was added without bytes, while an unknown
            // name gives an empty string.
            const Bytes& b = storage.at(resolve(static_cast<int32_t>(i)));
            return std::string(b.data.begin(), b.data.end());
        }
        return {};
    }
    std::map<int32_t, int32_t> aliases;

    // File mode: the records' positions in key order; 0 = no current record.
    std::vector<int32_t> records;
    // A position, not an index into `records`; since 0 means none, no record may have position 0.
    int32_t current = 0;
    int status = kStatusOk;
    // Conditions by operand reference.
    std::map<uint32_t, std::function<bool(int32_t)>> conditions;
    // A position FindRecord D answers with a lock status.
    int32_t lockedPosition = -1;

    std::vector<std::string> log;
    std::map<uint32_t, int32_t> stored;  // StoreToOperand by reference
    std::vector<int32_t> ran;            // RunPrgLoc locations
    std::vector<QString> fieldReads;     // "ref:element" of FieldText
    int clears = 0;
    int refreshes = 0;

    bool OperandIsTrue(const Operand& c) override { return passes(c, current); }
    bool recordChanged = false;  // FileState 4
    int saveStatus = kStatusOk;
    // The record counts as changed only when a test sets `recordChanged`; selectors other than the
    // two handled here answer false.
    bool FileState(int selector, int32_t) override
    {
        if (selector == kFileRecordChanged) return recordChanged;
        return selector == kFileHasRecord && current != 0;
    }
    char FileKind(int32_t) override { return 'B'; }
    // The outcome is left in `status` and `current`. A search that finds nothing sets kStatusEnd
    // and leaves the current record where it was.
    void FindRecord(int32_t, char mode, int32_t, const Operand& forCond, const Operand& whileCond,
                    const Operand&, FindFlags flags, int32_t number) override
    {
        log.push_back(std::string("find ") + mode + " " + std::to_string(number) +
                      (flags.noLock ? " nolock" : " lock"));
        // A while condition works like a for condition here: a record that fails it is skipped and
        // the search goes on.
        auto ok = [&](int32_t p) { return passes(forCond, p) && passes(whileCond, p); };
        // Without a current record this is -1, so a search for the next record begins at the first
        // one and a search for the prior one finds nothing.
        const int at = indexOf(current);
        int found = -1;
        switch (mode) {
        case kFindFirst:
            for (int i = 0; i < count() && found < 0; ++i) if (ok(records[i])) found = i;
            break;
        case kFindLast:
            for (int i = count() - 1; i >= 0 && found < 0; --i) if (ok(records[i])) found = i;
            break;
        case kFindNext:
            for (int i = at + 1; i < count() && found < 0; ++i) if (ok(records[i])) found = i;
            break;
        case kFindPrior:
            for (int i = at - 1; i >= 0 && found < 0; --i) if (ok(records[i])) found = i;
            break;
        case kFindDirect:
            // Tested before the search, so `current` does not move, and whatever the flags say, so
            // a retry without a lock is answered as locked too.
            if (number == lockedPosition) {
                status = kStatusRecordLocked;
                return;
            }
            // A direct read goes by position alone and ignores both conditions.
            found = indexOf(number);
            break;
        default: break;
        }
        status = found >= 0 ? kStatusOk : kStatusEnd;
        if (found >= 0) current = records[static_cast<std::size_t>(found)];
    }
    void SaveRecord(int32_t) override
    {
        log.push_back("save " + std::to_string(current));
        status = saveStatus;
        // A save that fails keeps the change pending, so the grid still sees a changed record.
        if (status == kStatusOk) recordChanged = false;
    }
    // Deletes the current record; the file then stands on none.
    void DeleteRecord(int32_t) override
    {
        log.push_back("delete " + std::to_string(current));
        const int at = indexOf(current);
        status = at >= 0 ? kStatusOk : kStatusEnd;
        if (at >= 0) records.erase(records.begin() + at);
        current = 0;
    }
    void ClearRecord(int32_t) override { ++clears; log.push_back("clear"); }
    bool StartScan(int32_t, int32_t, const Operand& startKey, const Operand& forCond,
                   const Operand& whileCond, bool backwards) override
    {
        log.push_back(backwards ? "scan back" : "scan");
        auto ok = [&](int32_t p) { return passes(forCond, p) && passes(whileCond, p); };
        // A forward scan without a key stays on the current record and does not test the
        // conditions, so the caller has to find out itself whether that record passes.
        if (startKey.type == 0 && current != 0 && !backwards) {
            status = kStatusOk;
            return true;
        }
        // A key with reference 180 starts at the first passing record at position 180 or above. A
        // backward scan ignores the key and starts from the last record.
        const int32_t from = startKey.type != 0 ? static_cast<int32_t>(startKey.ref) : 0;
        int found = -1;
        if (backwards) {
            for (int i = count() - 1; i >= 0 && found < 0; --i) if (ok(records[i])) found = i;
        } else {
            for (int i = 0; i < count() && found < 0; ++i)
                if (records[i] >= from && ok(records[i])) found = i;
        }
        status = found >= 0 ? kStatusOk : kStatusEnd;
        if (found >= 0) current = records[static_cast<std::size_t>(found)];
        return found >= 0;
    }
    void SetKeyBuffer(int32_t, const std::string&) override { }
    void SetSeekString(int32_t, int32_t, const QString&) override { }
    // There is one status for all files; the file argument is ignored here as in the other calls.
    int GetStatus(int32_t) override { return status; }
    void SetStatus(int32_t, int s) override { status = s; }
    int edits = 0;  // RecordEdited calls
    void RecordEdited(int32_t, int) override { ++edits; }
    int32_t RecordCount(int32_t) override { return count(); }
    int32_t RecordPosition(int32_t) override { return current; }
    int PercentPosition(int32_t) override { return 0; }
    // Returns the index in `names` as the reference, or -1 with `record` untouched. Of two fields
    // with the same name the first is found.
    int32_t LookupField(const QString& name, GridFieldRecord& record) override
    {
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (names[i] != name) continue;
            record.type = 'F';
            record.fieldRef = static_cast<int32_t>(i);
            record.desc.elemCount = static_cast<int32_t>(arrays[i].size());
            return record.fieldRef;
        }
        return -1;
    }
    QString FieldText(char, int32_t ref, int32_t element) override
    {
        // Noted before any range check, so a read outside an array is recorded as well.
        fieldReads.push_back(QStringLiteral("%1:%2").arg(ref).arg(element));
        // With records present every field and element gives the same text, so a test of list mode
        // must leave `records` empty.
        if (!records.empty()) return QStringLiteral("R%1").arg(current);
        if (ref < 0 || ref >= static_cast<int32_t>(arrays.size())) return {};
        if (auto it = storage.find(resolve(ref)); it != storage.end()) {
            const Bytes& b = it->second;
            // Elements count from 0 here. In 12 bytes with a size of 4, element 2 starts at 8 and
            // just fits; element 3 would end at 16 and reads as outside. A negative element gives
            // a meaningless offset, which the check below rejects first.
            const auto at = static_cast<std::size_t>(element) * static_cast<std::size_t>(b.size);
            if (element < 0 || at + static_cast<std::size_t>(b.size) > b.data.size())
                return QStringLiteral("<outside>");
            // Each byte becomes one character and the length is given, so padding and NUL bytes
            // stay in the text.
            return QString::fromLatin1(reinterpret_cast<const char*>(b.data.data() + at), b.size);
        }
        const auto& values = arrays[static_cast<std::size_t>(ref)];
        return element >= 0 && element < static_cast<int32_t>(values.size())
                   ? values[static_cast<std::size_t>(element)]
                   : QStringLiteral("<outside>");
    }
    QString TimeFieldText(uint8_t&, char type, int32_t element, int32_t ref) override
    {
        // The two calls take `ref` and `element` in opposite order.
        return FieldText(type, ref, element);
    }
    double ValueToFloat(const TFldDesc&) override { return 0; }
    int32_t ValueToDate(const TFldDesc&) override { return 0; }
    void RefreshForm() override { ++refreshes; }
    void RunPrgLoc(int32_t location) override { ran.push_back(location); }
    void StoreToOperand(const Operand& target, int32_t value) override
    {
        // Only the last value stored under a reference is kept.
        stored[target.ref] = value;
    }
    void FastSearchSetup(bool connect, const QString&) override
    {
        log.push_back(connect ? "search on" : "search off");
    }
    void GridBusy(bool busy) override { log.push_back(busy ? "busy 1" : "busy 0"); }
    ArrayElements ArrayStorage(int32_t ref) override
    {
        auto it = storage.find(resolve(ref));
        // An array added without bytes has no storage to offer and gives an empty result; an alias
        // gives that of its target.
        if (it == storage.end()) return {};
        return ArrayElements{it->second.type, it->second.size, it->second.data};
    }

private:
    int32_t resolve(int32_t ref) const
    {
        auto it = aliases.find(ref);
        return it == aliases.end() ? ref : it->second;
    }
    int count() const { return static_cast<int>(records.size()); }
    int indexOf(int32_t position) const
    {
        for (int i = 0; i < count(); ++i)
            if (records[static_cast<std::size_t>(i)] == position) return i;
        return -1;
    }
    bool passes(const Operand& c, int32_t position) const
    {
        // Type 0 is an operand that was not set and passes every record. So does a reference with
        // no predicate registered, which means a condition filters only once a test has added it
        // to `conditions`.
        if (c.type == 0) return true;
        auto it = conditions.find(c.ref);
        return it == conditions.end() || it->second(position);
    }
};

}  // namespace qel::ui
