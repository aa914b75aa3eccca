// The program's tables: labels with their alias links, field entries and their binding to
// record buffers, the form list, source positions and the legacy sequential-file slots.
//
// Invariants: a label number or field reference from a program is range-checked before use;
// an alias walk takes at most as many steps as there are labels, so a cycle ends it; the
// field table only grows, so a field's index (and reference) never changes while the
// program lives.
#include <algorithm>
#include <string>

#include "core/program/program.h"
#include "core/program/program_lists.h"
#include "core/program/run_error_numbers.h"
#include "core/program/run_errors.h"
#include "core/program/trace.h"
#include "core/shared/runtime_services.h"
#include "core/shared/runtime_settings.h"
#include "platform/codepage.h"

namespace qel {

namespace {

// A name shorter than the field is filled with blanks and a longer one is cut, so the result
// compares byte for byte with a stored entry's name array.
std::array<uint8_t, kFieldNameSize> PaddedName(std::string_view name)
{
    std::array<uint8_t, kFieldNameSize> out;
    out.fill(' ');
    std::copy_n(name.begin(), std::min(name.size(), out.size()), out.begin());
    return out;
}

// Trailing blanks and zero bytes both go, so the result can be compared with what FdName returns.
// An unused, blank entry gives an empty string.
std::string TableName(const FileTableEntry& e)
{
    std::string s(e.name.begin(), e.name.end());
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
    return s;
}

}  // namespace

// ---- Source position -------------------------------------------------------------------

std::string TPrgData::SourceName() const
{
    if (!HasLineInfo()) return {};
    // The overlay index is a marker and not a place in programNames_, so it is tested ahead of the
    // range check, which could otherwise turn it into an empty name.
    if (run.sourceNameIndex == kOverlayNameIndex) return std::string(kOverlayFileName);
    if (run.sourceNameIndex >= programNames_.size()) return {};
    return programNames_[run.sourceNameIndex];
}

uint16_t TPrgData::AddProgramName(std::string_view name)
{
    // The cut comes before the search: two long names that agree in their first kProgramNameSize
    // characters share one entry, and a repeated call returns the same index instead of growing
    // the table.
    const std::string cut(name.substr(0, kProgramNameSize));
    const auto known = std::find(programNames_.begin(), programNames_.end(), cut);
    if (known != programNames_.end()) return static_cast<uint16_t>(known - programNames_.begin());
    programNames_.push_back(cut);
    return static_cast<uint16_t>(programNames_.size() - 1);
}

// ---- Labels ----------------------------------------------------------------------------

namespace {

// The 0-based index reached from `index` through the alias links; nullopt on a bad link or
// a cycle.
std::optional<std::size_t> FollowAliases(const std::vector<LabelEntry>& labels, std::size_t index)
{
    // The index passed in must already be in range. A chain without a cycle visits each label at
    // most once, so size + 1 rounds are enough to reach its end; a walk still going after that is
    // in a cycle.
    for (std::size_t steps = 0; steps <= labels.size(); ++steps) {
        const int32_t alias = labels[index].alias;
        // Links are 0-based and 0 means no link, so the first label cannot be the target of one.
        // With labels[2].alias = 4 and labels[4].alias = 0, a walk from index 2 ends at index 4,
        // which is label number 5.
        if (alias == 0) return index;
        if (alias < 0 || static_cast<std::size_t>(alias) >= labels.size()) return std::nullopt;
        index = static_cast<std::size_t>(alias);
    }
    return std::nullopt;
}

}  // namespace

std::optional<int32_t> TPrgData::AliasedLabelTarget(int32_t labelNumber) const
{
    // Label numbers start at 1 and indexes at 0, so label 3 is looked up at index 2. The test
    // comes first because FollowAliases reads labels[index] unchecked.
    if (labelNumber < 1 || static_cast<std::size_t>(labelNumber) > labels_.size())
        return std::nullopt;
    auto at = FollowAliases(labels_, static_cast<std::size_t>(labelNumber - 1));
    if (!at) return std::nullopt;
    return labels_[*at].position;
}

// Copies the entry as it stands, alias link included; AliasedLabelTarget is the one that follows
// the link. On a bad number `out` is left untouched.
bool TPrgData::GetLabel(int32_t labelNumber, LabelEntry& out) const
{
    if (labelNumber < 1 || static_cast<std::size_t>(labelNumber) > labels_.size()) return false;
    out = labels_[static_cast<std::size_t>(labelNumber - 1)];
    return true;
}

bool TPrgData::PutLabel(int32_t labelNumber, const LabelEntry& entry)
{
    if (labelNumber < 1 || static_cast<std::size_t>(labelNumber) > labels_.size()) return false;
    labels_[static_cast<std::size_t>(labelNumber - 1)] = entry;
    // The version moves only when an entry was really replaced, not when the number is refused.
    ++labelsVersion;
    return true;
}

int32_t TPrgData::AddLabel(const LabelEntry& entry)
{
    // The limit is tested before anything changes, so a refused label leaves the table, the
    // version and the header counts as they were.
    if (labels_.size() >= kMaxLabels) {
        RunWarning("Out of memory during label buffer expansion. ");
        return 0;
    }
    labels_.push_back(entry);
    ++labelsVersion;
    // The header's count and byte size are kept in step with the table: one more entry adds
    // exactly kLabelEntrySize bytes.
    header.labelCount = static_cast<uint32_t>(labels_.size());
    header.labelSize += static_cast<uint32_t>(kLabelEntrySize);
    // This is the new entry's 0-based index, the form an alias link uses. The label number that
    // GetLabel and PutLabel take is one higher.
    return static_cast<int32_t>(labels_.size() - 1);
}

// Gives an empty string both when the program carries no label names and when the number is out of
// range, so callers can pass an unchecked number.
std::string TPrgData::LabelName(int32_t labelNumber) const
{
    if (!header.labelNames || labelNumber < 1 ||
        static_cast<std::size_t>(labelNumber) > labels_.size())
        return {};
    return labels_[static_cast<std::size_t>(labelNumber - 1)].name;
}

int32_t TPrgData::FindLabel(std::string_view name) const
{
    const int32_t number = LabelNumber(name);
    // -1 stands for not found because 0 is a usable code position. The number has been through the
    // alias links already, so the position read below is that of the final label.
    if (number == 0) return -1;
    return labels_[static_cast<std::size_t>(number - 1)].position;
}

int32_t TPrgData::LabelNumber(std::string_view name) const
{
    if (!header.labelNames) return 0;
    // The newest entry of the name, the one the compiler gives the code it compiles.
    const int32_t newest = NewestLabelNumber(name);
    if (newest == 0) return 0;
    // The name picks the newest entry and the links then lead on from there. If index 4 carries
    // the name and links to index 6, the result is label number 7. A bad link or a cycle gives 0,
    // the same as an unknown name.
    auto at = FollowAliases(labels_, static_cast<std::size_t>(newest - 1));
    return at ? static_cast<int32_t>(*at + 1) : 0;
}

int32_t TPrgData::NewestLabelNumber(std::string_view name) const
{
    if (!header.labelNames) return 0;
    // Only the wanted name is folded to upper case, so stored label names have to be in upper case
    // already to be found.
    const std::string wanted = UpperCase1252(name);
    // The scan runs from the end so that a later definition hides an earlier one: with the same
    // name at indexes 1 and 4, the result is 5. Counting down to 1 and reading i - 1 keeps the
    // unsigned index from wrapping on an empty table.
    for (std::size_t i = labels_.size(); i > 0; --i)
        if (labels_[i - 1].name == wanted) return static_cast<int32_t>(i);
    return 0;
}

std::string TPrgData::TrapLabelName(int trapNumber) const
{
    if (trapNumber < 1 || static_cast<std::size_t>(trapNumber) > kTrapEntries) return {};
    // Trap numbers start at 1, so trap 1 is the entry at offset 0. The first four bytes of an
    // entry hold the target in little-endian order and the byte after them holds its kind.
    const uint8_t* entry =
        trapTable.data() + (static_cast<std::size_t>(trapNumber) - 1) * kTrapEntrySize;
    const int32_t target = loadLE<int32_t>(entry);
    // A form program's gosub traps hold a code position, not a label number (see TRAP).
    constexpr uint8_t kGosubKind = 2;
    if (formProgram && entry[4] == kGosubKind) {
        // The position has to be turned back into a label. If several labels share it, the
        // lowest-numbered one gives the name; if none has it, the result is empty.
        for (std::size_t i = 0; i < labels_.size(); ++i)
            if (labels_[i].position == target) return LabelName(static_cast<int32_t>(i) + 1);
        return {};
    }
    // Here the target is a label number straight from the table. LabelName checks its range, so an
    // unset or odd value gives an empty name.
    return LabelName(target);
}

void JumpToLabel(TPrgData& program, int32_t labelNumber)
{
    // The target is checked against the instruction count as well as the label table, because a
    // label can exist and still hold a position outside the code. On failure the program counter
    // keeps its old value.
    auto target = program.LabelTarget(labelNumber);
    if (!target || *target < 0 || *target >= program.InstructionCount()) {
        RunFatal("Invalid label number: " + std::to_string(labelNumber));
        return;
    }
    program.run.programCounter = *target;
}

// ---- Field entries ---------------------------------------------------------------------

bool TPrgData::GetFieldEntry(int32_t reference, TFieldEntry& out)
{
    if (!PeekFieldEntry(reference, out)) return false;
    // Only a successful read through this method is remembered as the last field reference. Code
    // that merely inspects a field should use PeekFieldEntry, which leaves lastFieldRef alone.
    lastFieldRef = reference;
    return true;
}

bool TPrgData::PeekFieldEntry(int32_t reference, TFieldEntry& out) const
{
    auto at = FieldSlot(reference);
    if (!at) return false;
    out = fields_[*at];
    return true;
}

// Takes a plain table index where PeekFieldEntry takes a reference that FieldSlot has to convert.
// The two number forms are not interchangeable.
bool TPrgData::GetFieldEntryAt(int32_t index, TFieldEntry& out) const
{
    if (index < 0 || static_cast<std::size_t>(index) >= fields_.size()) return false;
    out = fields_[static_cast<std::size_t>(index)];
    return true;
}

bool TPrgData::PutFieldEntry(int32_t reference, const TFieldEntry& entry)
{
    auto at = FieldSlot(reference);
    if (!at) return false;
    // The write is noted before the entry is overwritten, an order shared by PutFieldEntryAt,
    // DefineField and SetFieldInfo. A new writer of fields_ should do the same.
    NoteFieldWrite(*at);
    fields_[*at] = entry;
    return true;
}

bool TPrgData::PutFieldEntryAt(int32_t index, const TFieldEntry& entry)
{
    if (index < 0 || static_cast<std::size_t>(index) >= fields_.size()) return false;
    NoteFieldWrite(static_cast<std::size_t>(index));
    fields_[static_cast<std::size_t>(index)] = entry;
    return true;
}

int32_t TPrgData::FindFieldIndex(std::string_view name) const
{
    // The name is padded but its case is not changed, so the caller has to pass it in the case the
    // table uses, as LinkFieldFrom does by folding it first.
    const auto wanted = PaddedName(name);
    // Starting at the first own field keeps the temporaries out of the search. The first match
    // wins.
    for (std::size_t i = header.firstOwnField; i < fields_.size(); ++i)
        if (fields_[i].name == wanted) return static_cast<int32_t>(i);
    return -1;
}

// Redefines the field of that name if there is one, otherwise takes the first spare entry, adding
// more spares when none is left. Returns the field's index, or -1 after a fatal error.
int32_t TPrgData::DefineField(const TFieldEntry& entry)
{
    const std::string_view name(reinterpret_cast<const char*>(entry.name.data()),
                                entry.name.size());
    const int32_t found = FindFieldIndex(name);
    if (found >= 0) {
        NoteFieldWrite(static_cast<std::size_t>(found));
        TFieldEntry& old = fields_[static_cast<std::size_t>(found)];
        // In a QWINB program a field that is defined or already has a data value keeps its entry,
        // and the new definition is dropped. The caller still gets the index, as if it had been
        // applied.
        if (qwinb && (old.defined || old.data != 0)) return found;
        TFieldEntry next = entry;
        // When an alpha field of width 10 is redefined with width 20, the constant \"S10\" is
        // added and becomes its format. If the constant cannot be added, the new definition goes
        // in with the format it came with.
        if (old.type == kTypeAlpha && old.dispLen < entry.dispLen) {
            // The field keeps showing its old width.
            const auto bytes = EncodeConst(AlphaConst("S" + std::to_string(old.dispLen)));
            const int32_t at = AddConst(bytes);
            if (at >= 0) {
                next.fmtKind = 'C';
                next.fmtRef = static_cast<uint32_t>(at);
            }
        }
        old = next;
        return found;
    }
    // The spare block starts at fieldCount - spareCount: with 200 fields and 20 spares the search
    // begins at 180. Taking a spare does not lower spareCount here, so the loop steps over entries
    // of the block already in use.
    std::size_t i =
        header.fieldCount >= header.spareCount ? header.fieldCount - header.spareCount : 0;
    for (;; ++i) {
        // Running off the end adds a batch of spares and the same index is then tried again, so
        // the first added entry is the one taken. It fails when the setting allows no batch or the
        // table would pass kMaxFields.
        if (i >= fields_.size() && !AddSpareFields()) {
            RunFatalNo(kErrNoSpareFields);
            return -1;
        }
        if (fields_[i].IsSpare()) {
            NoteFieldWrite(i);
            fields_[i] = entry;
            return static_cast<int32_t>(i);
        }
    }
}

bool TPrgData::AddSpareFields()
{
    const int count = Settings().autoAddFlds;
    if (count <= 0) return false;
    // The whole batch must fit or none of it is added, so the table and the header counts never
    // disagree after a refusal.
    if (fields_.size() + static_cast<std::size_t>(count) > kMaxFields) {
        RunWarning("Out of memory during field buffer expansion. ");
        return false;
    }
    fields_.reserve(fields_.size() + static_cast<std::size_t>(count));
    for (int n = 0; n < count; ++n) {
        TFieldEntry e;
        e.name.fill(0);
        // The number is the entry's own index: the entry added at index 130 reads ADDED130 behind
        // its blanks. The first byte is then replaced by the spare mark.
        const std::string label = "   ADDED" + std::to_string(fields_.size()) + "     ";
        std::copy_n(label.begin(), std::min(label.size(), e.name.size()), e.name.begin());
        e.name[0] = kSpareMark;
        fields_.push_back(e);
    }
    // Both counts grow by the same amount, so fieldCount - spareCount, the start of the spare
    // block, stays where it was. DefineField and UnbindFileFields both work it out from these two.
    header.fieldCount += static_cast<uint32_t>(count);
    header.spareCount += static_cast<uint32_t>(count);
    return true;
}

int32_t TPrgData::OwnFieldCount() const
{
    // Spare entries are included: 200 fields with the first own field at 128 give 72. The casts
    // come before the subtraction so that it is done with signed numbers.
    return static_cast<int32_t>(header.fieldCount) - static_cast<int32_t>(header.firstOwnField);
}

std::unique_ptr<TempFldsHldr> TPrgData::SaveFieldTable() const
{
    auto h = std::make_unique<TempFldsHldr>();
    SaveFieldTableTo(*h);
    return h;
}

// Takes the holder over, so a saved table serves for one restore by this route. An empty holder
// changes nothing.
void TPrgData::RestoreFieldTable(std::unique_ptr<TempFldsHldr> holder)
{
    if (holder) RestoreFieldTableFrom(*holder);
}

void TPrgData::SaveFieldTableTo(TempFldsHldr& out) const
{
    // The temporaries not written yet need no copy: a restore gives them their loaded entry.
    const std::size_t end = std::min<std::size_t>(tempsWritten_, fields_.size());
    out.entries.assign(fields_.begin(), fields_.begin() + static_cast<std::ptrdiff_t>(end));
}

void TPrgData::RestoreFieldTableFrom(const TempFldsHldr& holder)
{
    // The holder may be longer than the present table, so the copy is limited to the shorter of
    // the two.
    const std::size_t n = std::min(holder.entries.size(), fields_.size());
    if (n > 0) NoteTempWrite(n - 1);  // a holder filled elsewhere may reach further
    std::copy_n(holder.entries.begin(), n, fields_.begin());
    // Written since the save, unwritten before it: back to the entry they were loaded with.
    const std::size_t written = std::min(tempsWritten_, fields_.size());
    for (std::size_t i = n; i < written; ++i) fields_[i] = tempsAsLoaded_[i];
}

bool TPrgData::SetFieldInfo(int32_t reference, char type, VAddr data, int32_t dispLen, int32_t size,
                            uint8_t decimals)
{
    auto at = FieldSlot(reference);
    if (!at) return false;
    NoteFieldWrite(*at);
    TFieldEntry& f = fields_[*at];
    f.type = type;
    f.data = data;
    f.dispLen = dispLen;
    f.storageSize = size;
    f.decimals = decimals;
    // A type of 0 leaves the defined flag as it was; it does not clear it.
    if (type != 0) f.defined = 1;
    return true;
}

void TPrgData::SetTempInfo(int32_t reference, char type, VAddr data, int32_t dispLen, int32_t size,
                           uint8_t decimals)
{
    if (!SetFieldInfo(reference, type, data, dispLen, size, decimals)) return;
    // The reference can be dereferenced without a test because SetFieldInfo has just accepted it.
    const std::size_t at = *FieldSlot(reference);
    if (tempTakenIn_.size() <= at) tempTakenIn_.resize(at + 1, 0);
    // Stamping with the statement number lets KeepTempOrEmpty tell a temporary taken in the
    // current statement from a leftover of an earlier one without clearing the stamps in between.
    tempTakenIn_[at] = tempStatement_ + 1;  // 0 marks a temporary never taken
}

void TPrgData::KeepTempOrEmpty(int32_t reference)
{
    const auto slot = FieldSlot(reference);
    if (!slot) return;
    const TFieldEntry& e = fields_[*slot];
    // Offsets are worked out in 64 bits and signed, so an address below the temporary area gives a
    // negative offset instead of wrapping round to a large one.
    const int64_t at = int64_t{e.data} - int64_t{tempArea_};
    const int64_t end = at + std::max(e.storageSize, int32_t{0});
    const bool inArea = at >= 0 && at < std::max(tempSize, int32_t{0});
    const bool taken = *slot < tempTakenIn_.size() && tempTakenIn_[*slot] == tempStatement_ + 1;
    // Storage outside the temporary area is accepted as it is. Inside it, the value must have been
    // taken in this statement and lie between tempMark and tempUsed. With a mark of 100 and 180
    // used, a value from 120 to 150 stays, while one from 170 to 190 is replaced.
    const bool live = !inArea || (taken && at >= tempMark && end <= tempUsed);
    if (e.defined && live) return;
    // A value that is gone becomes an alpha of length 0 at the current temporary position, so
    // later reads see an empty string and not bytes that belong to something else.
    SetFieldInfo(reference, kTypeAlpha, TempPointer(), 0, 0, 0);
}

// ---- Binding to record buffers ---------------------------------------------------------

std::string TPrgData::BindFileRecord(int fileNumber, VAddr recordBuffer, uint32_t recordLength,
                                     uint16_t fileHandle)
{
    // The version moves even if the file number is refused or no field matches.
    ++fieldsVersion;
    if (fileNumber < 1 || static_cast<std::size_t>(fileNumber) > kFileTableEntries) return {};
    const std::string fdName = TableName(files.fileTable[static_cast<std::size_t>(fileNumber - 1)]);
    std::string outside;
    int outsideCount = 0;
    for (std::size_t i = header.firstOwnField; i < fields_.size(); ++i) {
        TFieldEntry& f = fields_[i];
        // A bound field's address is already absolute: binding it again would add the buffer
        // twice.
        if (f.defined || f.IsSpare()) continue;
        const bool byName = f.fileBound && f.FdName() == fdName;
        // A QEL32 field may be tied to its file by number, counted nine higher than here: file 1
        // takes the fields whose fileNumber is 10.
        const bool byNumber = qel32 && f.fileNumber == fileNumber + 9;
        if (!byName && !byNumber) continue;
        // Its offset and width come from the dictionary the program was compiled against,
        // which need not be the one this file was made under.
        const uint64_t end = uint64_t{f.data} + uint64_t(std::max(f.storageSize, 0)) *
                                                    uint64_t(std::max(f.elemCount, 1));
        if (end > recordLength) {
            // Only the first such field is named in the message; the rest are counted. They stay
            // undefined while the other fields of the file are still bound.
            if (outsideCount++ == 0) outside = f.Name();
            continue;
        }
        f.defined = 1;
        // Until now the data value was an offset in the record; from here on it is an address.
        // UnbindFileFields subtracts the same buffer to get the offset back.
        f.data = recordBuffer + f.data;
        f.ownerHandle = fileHandle;
        f.tableBound = 0;
        f.tableField = 0;
        f.tableId = 0;
    }
    if (outsideCount == 0) return {};
    return "Fields of file " + EchoedText(fdName) + " lie past the end of its record of " +
           std::to_string(recordLength) + " bytes and are not bound (" +
           std::to_string(outsideCount) + ", the first " + EchoedText(outside) +
           "): the program was compiled against another dictionary.";
}

void TPrgData::BindFileFields(std::string_view fdName, uint16_t fileHandle, bool all)
{
    ++fieldsVersion;
    for (std::size_t i = header.firstOwnField; i < fields_.size(); ++i) {
        TFieldEntry& f = fields_[i];
        // Fields already defined are passed over unless `all` is set, which moves them to the new
        // handle as well. The data value is not touched here, unlike in BindFileRecord.
        if (!f.fileBound || (f.defined && !all) || f.FdName() != fdName) continue;
        f.defined = 1;
        f.ownerHandle = fileHandle;
        f.tableBound = 0;
        f.tableFieldPos = 0;
        f.tableField = 0;
        f.tableId = 0;
    }
}

void TPrgData::UnbindFileFields(uint16_t fileHandle, VAddr recordBuffer)
{
    ++fieldsVersion;
    // The record goes with its file slot: fields other programs linked to it take their
    // values into storage of their own first.
    UndoLentFields([this, fileHandle](const FieldLink& link) {
        return std::any_of(fields_.begin(), fields_.end(), [&](const TFieldEntry& f) {
            return f.defined && f.fileBound && f.ownerHandle == fileHandle && f.data == link.data;
        });
    });
    const std::size_t spareStart =
        header.fieldCount >= header.spareCount ? header.fieldCount - header.spareCount : 0;
    for (std::size_t i = header.firstOwnField; i < fields_.size(); ++i) {
        TFieldEntry& f = fields_[i];
        if (!f.defined || !f.fileBound || f.ownerHandle != fileHandle) continue;
        // The address turns back into an offset, so the field can be bound again to another
        // buffer: 5040 in a buffer at 5000 becomes 40. The caller must pass the buffer the field
        // was bound with.
        f.data -= recordBuffer;
        f.ownerHandle = 0;
        f.defined = 0;
        // A table's field handles end with the table.
        f.tableBound = 0;
        f.tableField = 0;
        f.tableId = 0;
        if (qwinb) f.fileNumber = 0;
        // Fields in the spare block were added while the program ran, so they become spare again
        // and DefineField can reuse them. Fields before the block keep their names for the next
        // binding.
        if (i >= spareStart) f.name[0] = kSpareMark;
    }
}

bool TPrgData::LinkFieldFrom(std::string_view programName, std::string_view fieldName)
{
    // A running program is preferred to one that is merely loaded. A program cannot borrow from
    // itself.
    TPrgData* other = RunningPrograms().FindByBaseName(programName);
    if (other == nullptr) other = LoadedPrograms().FindByBaseName(programName);
    if (other == nullptr || other == this) return false;
    const std::string name = UpperCase1252(fieldName);
    const int32_t from = other->FindFieldIndex(name);
    const int32_t to = FindFieldIndex(name);
    // Only a field in a data file's record is shared: any other storage is the program's own.
    if (from < 0 || to < 0) return false;
    const TFieldEntry& lent = other->fields_[static_cast<std::size_t>(from)];
    if (!lent.defined || !lent.fileBound || lent.ownerHandle == 0) return false;
    // The borrower gets a copy of the entry that points into the lender's record, so both see the
    // same bytes. It is no longer file-bound, which keeps this program's own unbinding away from
    // it.
    TFieldEntry e = other->fields_[static_cast<std::size_t>(from)];
    e.runTimeAlloc = 0;  // the storage stays the other program's to free
    e.fileBound = 0;
    e.fmtKind = 0;
    e.fmtRef = 0;
    NoteFieldWrite(static_cast<std::size_t>(to));
    fields_[static_cast<std::size_t>(to)] = e;
    // The lender remembers who borrowed, which entry and at what address. UndoLentFields needs the
    // address to see whether the entry still points there.
    other->lentFields_.push_back({this, to, e.data});
    if (std::find(borrowedFrom_.begin(), borrowedFrom_.end(), other) == borrowedFrom_.end())
        borrowedFrom_.push_back(other);
    return true;
}

// Works in both directions: borrowers of this program's fields get their own copies, then this
// program's entries are struck from its lenders' lists. The lists hold plain pointers, so this
// must happen before the program object is destroyed.
void TPrgData::UndoFieldLinks()
{
    UndoLentFields([](const FieldLink&) { return true; });
    for (TPrgData* lender : borrowedFrom_) {
        auto& lent = lender->lentFields_;
        lent.erase(std::remove_if(lent.begin(), lent.end(),
                                  [this](const FieldLink& l) { return l.borrower == this; }),
                   lent.end());
    }
    borrowedFrom_.clear();
}

// Cuts the links that `which` selects and keeps the rest. The predicate is called while
// lentFields_ is being walked, so it must not change that list.
template <class Which>
void TPrgData::UndoLentFields(Which which)
{
    AddressSpace& mem = ProgramMemory();
    std::vector<FieldLink> kept;
    std::vector<TPrgData*> touched;
    for (const FieldLink& link : lentFields_) {
        if (!which(link)) {
            kept.push_back(link);
            continue;
        }
        TPrgData& borrower = *link.borrower;
        touched.push_back(&borrower);
        ++borrower.fieldsVersion;
        TFieldEntry& f = borrower.fields_[static_cast<std::size_t>(link.index)];
        // This also covers the same field linked twice: the first link moves it to its own
        // storage, and the second then finds another address and leaves it alone.
        if (f.data != link.data) continue;  // redefined since: it no longer points here
        const uint32_t bytes =
            static_cast<uint32_t>(std::max(f.storageSize, 0) * std::max(f.elemCount, 1));
        const VAddr own = mem.allocate(bytes);
        // The value is copied while the lender's record is still there. If that memory is no
        // longer valid, the field still gets storage, only without the old value.
        if (own != kNil && mem.valid(link.data, bytes)) {
            mem.move(own, link.data, bytes);
        }
        f.data = own;
        // The new storage belongs to the borrower, hence the run-time allocation flag. If the
        // allocation failed, the field is left undefined with no address.
        f.runTimeAlloc = own != kNil ? 1 : 0;
        f.defined = own != kNil ? 1 : 0;
        TraceLine(" Field " + f.Name() + " linked from " + fileName +
                  " keeps its value in storage of its own");
    }
    lentFields_ = std::move(kept);
    // A borrower still knows this program as a lender only while it borrows something.
    for (TPrgData* borrower : touched) {
        // lentFields_ already holds only the kept links here, so the search shows whether the
        // borrower has anything left from this program. Running it before the assignment would
        // still find the cut ones.
        const bool borrows = std::any_of(lentFields_.begin(), lentFields_.end(),
                                         [borrower](const FieldLink& l) { return l.borrower == borrower; });
        if (borrows) continue;
        auto& lenders = borrower->borrowedFrom_;
        lenders.erase(std::remove(lenders.begin(), lenders.end(), this), lenders.end());
    }
}

// ---- Forms -----------------------------------------------------------------------------

int32_t TPrgData::FormIndex(std::string_view formName) const
{
    const std::string wanted = UpperCase1252(formName);
    // Names are asked from the form service at each call and both sides are folded to upper case,
    // so case does not matter. The first form of that name wins.
    for (std::size_t i = 0; i < forms_.size(); ++i)
        if (UpperCase1252(Services().forms->FormName(forms_[i])) == wanted)
            return static_cast<int32_t>(i);
    return -1;
}

void TPrgData::ActivateForm(int32_t index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= forms_.size()) return;
    FormServices& fs = *Services().forms;
    // The form becomes current before it is shown or raised. An index out of range leaves the
    // current form as it was.
    screen.currentForm = forms_[static_cast<std::size_t>(index)];
    if (!fs.FormVisible(screen.currentForm)) fs.ShowForm(screen.currentForm);
    fs.BringFormToFront(screen.currentForm);
}

void TPrgData::FormsToFront()
{
    FormServices& fs = *Services().forms;
    // Each form is raised in list order, so the last would end on top; the current form is raised
    // once more afterwards to put it above the others.
    for (FormId f : forms_) fs.BringFormToFront(f);
    if (screen.currentForm != 0 && fs.FormVisible(screen.currentForm))
        fs.BringFormToFront(screen.currentForm);
}

void TPrgData::ReleaseForm(FormId form)
{
    auto it = std::find(forms_.begin(), forms_.end(), form);
    if (it == forms_.end()) return;
    // The form leaves the list and stops being current before the service releases it. A form that
    // is not in the list is not released at all.
    forms_.erase(it);
    if (screen.currentForm == form) screen.currentForm = 0;
    Services().forms->ReleaseForm(form);
}

void TPrgData::ReleaseAllForms()
{
    // Taken off the list first, so a release that reaches back into the list sees it empty.
    std::vector<FormId> forms;
    forms.swap(forms_);
    screen.currentForm = 0;
    // Released in reverse list order, the last form in the list first.
    for (auto it = forms.rbegin(); it != forms.rend(); ++it)
        Services().forms->ReleaseForm(*it);
}

// ---- Legacy sequential files -----------------------------------------------------------

int32_t TPrgData::SequentialFile()
{
    // The slot number is clamped, so a value of 0 uses slot 1 and one that is too high uses the
    // last slot.
    const int32_t slot = std::clamp<int32_t>(sequential.slot, 1, kSequentialSlots);
    const int32_t handle = sequential.handles[static_cast<std::size_t>(slot - 1)];
    if (handle == 0) RunWarningNo(kErrNoFileHandle);
    return handle;
}

void TPrgData::SetSequentialFile(int32_t handle)
{
    const int32_t slot = std::clamp<int32_t>(sequential.slot, 1, kSequentialSlots);
    int32_t& current = sequential.handles[static_cast<std::size_t>(slot - 1)];
    // The slot's earlier file is closed before its handle is replaced, since the handle is kept
    // nowhere else in this table. Passing 0 closes the file and leaves the slot empty.
    if (current != 0) Services().programs->CloseFile(current);
    current = handle;
}

}  // namespace qel
