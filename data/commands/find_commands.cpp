// FIND and FINDV, and the default finds of the file keys F5..F9 while an entry waits.
//
// Invariants:
//  - A find reads through TBtrv::FindRecord only; its failures are reported by the finder
//    (a warning, or the jump to the statement's ERR label).
//  - A file key at either end of the file keeps a record in the buffer: the first or last
//    one, never an empty buffer while there are records.
#include "core/program/program.h"
#include "core/program/run_errors.h"
#include "core/program/statement_layouts.h"
#include "core/shared/runtime_services.h"
#include "core/vm/operands.h"
#include "core/vm/traps.h"
#include "data/commands/file_commands.h"
#include "data/commands/record_loops.h"
#include "data/dictionary/dictionary.h"
#include "data/manager/data_manager.h"

namespace qel::files {

namespace {

// FINDV's steps once the file is known.
void FindOn(TPrgData& p, int32_t handle, char mode)
{
    FindRequest r;
    r.handle = handle;
    r.mode = mode;
    if (GetOperand(p, FindRecord::kKey).type != 0) r.keyNumber = OperandInt(p, FindRecord::kKey);
    r.keyValues = GetOperand(p, FindRecord::kValues);
    r.forCondition = GetOperand(p, FindRecord::kFor);
    r.whileCondition = GetOperand(p, FindRecord::kWhile);
    r.keyOnly = OperandIsY(p, FindRecord::kKeyOnly);
    r.noLock = OperandIsY(p, FindRecord::kNoLock);
    r.keepRecord = OperandIsY(p, FindRecord::kNoClear);
    const auto label = static_cast<int32_t>(OperandDword(p, FindRecord::kErrorLabel));
    r.failureLabel = label != 0 ? label : -1;
    Services().dataManager->FindRecord(r);
    if (CurrentProgram() == &p) RefreshFields(p);
}

char ModeOf(const TPrgData& p)
{
    const auto letter = static_cast<char>(OperandByte(p, FindRecord::kType));
    return letter >= 'a' && letter <= 'z' ? static_cast<char>(letter - 'a' + 'A') : letter;
}

}  // namespace

// FIND names its file by a dictionary key, whose definition's shared-buffer entry the
// compiler wrote; for the next and previous record it names the file itself.
void CmdFIND(TPrgData& p)
{
    TBtrv& m = *Services().dataManager;
    const char mode = ModeOf(p);
    const Operand file = GetOperand(p, FindRecord::kFile);
    int32_t h = 0;
    if (mode == 'N' || mode == 'P')
        h = m.ResolveFileOperand(file, false, false);
    else
        h = m.ResolveFileOperand(Operand{'N', file.type != 0 ? file.ref : 0}, true, false);
    if (h != 0 && CurrentProgram() == &p) FindOn(p, h, mode);
}

void CmdFINDV(TPrgData& p)
{
    const int32_t h = Services().dataManager->HandleFromOperand(FindRecord::kFile, true);
    if (h != 0 && CurrentProgram() == &p) FindOn(p, h, ModeOf(p));
}

namespace {

// The file and key a file key works on: the default search file and key, else the last
// entry field's, else (for the file) the current one.
bool DefaultFileAndKey(TPrgData& p, int32_t& handle, int32_t& key)
{
    FileState& f = p.files;
    handle = f.searchFile != 0 ? f.searchFile : p.entry.entryFile != 0 ? p.entry.entryFile : f.lastFile;
    key = f.searchKey != 0 ? f.searchKey : p.entry.entryKey;
    if (handle != 0) f.lastHandleResolved = handle;
    return handle != 0 && key != 0;
}

bool Find(TPrgData& p, int32_t handle, int32_t key, char mode)
{
    FindRequest r;
    r.handle = handle;
    r.mode = mode;
    r.keyNumber = key;
    Services().dataManager->FindRecord(r);
    return CurrentProgram() == &p && Services().dataManager->LastStatus() == kStatusOk;
}

void Warn(TPrgData& p, std::string_view text)
{
    if (!TrapIsSet(p, kTrapRLCK)) RunWarning(text);
}

// F5, F6 and F9: one find; its failure named unless the lock trap is set.
void FindOrWarn(TPrgData& p, char mode, std::string_view failure)
{
    int32_t h = 0, key = 0;
    if (!DefaultFileAndKey(p, h, key)) return;
    if (Find(p, h, key, mode)) {
        RefreshFields(p);
        return;
    }
    if (CurrentProgram() == &p) Warn(p, failure);
}

// F7 and F8: the next or previous record; past the end, the record at that end again.
void Step(TPrgData& p, char mode, char endMode, std::string_view atEnd)
{
    int32_t h = 0, key = 0;
    if (!DefaultFileAndKey(p, h, key)) return;
    if (Find(p, h, key, mode)) {
        RefreshFields(p);
        return;
    }
    if (CurrentProgram() != &p || Services().dataManager->LastStatus() != kStatusEof) return;
    if (Find(p, h, key, endMode))
        RefreshFields(p);
    else if (CurrentProgram() == &p && Services().dataManager->Slot(h) != nullptr)
        Services().dataManager->ClearRecord(h, false, true);
    if (CurrentProgram() == &p) Warn(p, atEnd);
}

// The first key of the definition that the named field is a segment of, 0 for none.
int32_t KeyOfField(TBtrv& m, std::string_view fdName, std::string_view fieldName)
{
    if (fieldName.empty() || !m.dictionary().SeekFileKey(fdName)) return 0;
    dict::TCBMgr& cb = m.dictionary().cb();
    for (int i = 1; i <= dict::kKeySegments; ++i) {
        const int32_t number = cb.GetKeyNumber(i);
        if (number == 0) break;
        if (TrimRight(cb.GetKeyField(i, 5)) == fieldName) return number;
    }
    return 0;
}

class FileKeys final : public FileKeyActions {
public:
    // A field knows its file by handle and its name by its program field; the dictionary
    // says which key that name is a segment of.
    EntryFile EntryFileOf(TPrgData& p, const TFldDesc& field) override
    {
        TBtrv& m = *Services().dataManager;
        if (field.fileHandle <= 0) return {};
        EntryFile out{m.EffectiveHandle(field.fileHandle), 0};
        const TFileControl* slot = m.Slot(field.fileHandle);
        const TFieldEntry* entry = p.FieldEntryRef(field.fieldRef);
        if (slot != nullptr && entry != nullptr)
            out.key = KeyOfField(m, slot->fdName, entry->Name());
        return out;
    }
    bool FindFromEntry(TPrgData& p, int32_t handle, int32_t key) override
    {
        if (handle == 0 || key == 0 || Services().dataManager->FileState(2, handle)) return false;
        return Find(p, handle, key, 'G');
    }

    void TrapFindFirst(TPrgData& p) override { FindOrWarn(p, 'F', "Error during FindFirst"); }
    void TrapFindLast(TPrgData& p) override { FindOrWarn(p, 'L', "Error during FindLast"); }
    void TrapFindPrev(TPrgData& p) override { Step(p, 'P', 'F', "At beginning of file"); }
    void TrapFindNext(TPrgData& p) override { Step(p, 'N', 'L', "At end of file"); }
    void TrapFindEqual(TPrgData& p) override { FindOrWarn(p, 'G', "Record not found"); }
};

}  // namespace

FileKeyActions& FileKeyDefaults()
{
    static FileKeys keys;
    return keys;
}

}  // namespace qel::files
