// The grid host of designed forms and the grid's events. See grid_host.h.
#include "forms/grid_host.h"

#include <QPointer>
#include <algorithm>
#include <array>

#include "controls/base/properties.h"
#include "controls/entry/entry_contract.h"
#include "controls/entry/num_enter.h"
#include "controls/grid/data_grid.h"
#include "core/program/program.h"
#include "core/program/temp_kept.h"
#include "core/shared/runtime_services.h"
#include "core/values/values.h"
#include "core/vm/event_runs.h"
#include "core/vm/field_transfer.h"
#include "core/vm/operands.h"
#include "core/vm/traps.h"
#include "data/manager/data_manager.h"
#include "forms/event_bridge.h"
#include "forms/form_refresh.h"
#include "forms/qel_form.h"
#include "platform/codepage.h"

namespace qel::forms {

namespace {

using ui::FindFlags;
using ui::TQELDataGrid;

// Null when no program is current, even if a data manager exists, since the requests carry
// operands that only mean something within a program. Callers must check the result.
files::TBtrv* Manager()
{
    return CurrentProgram() != nullptr ? Services().dataManager : nullptr;
}

bool Given(const Operand& op)
{
    return op.type != 0;
}

// The file, key, conditions and start key a grid's find and scan both ask with.
template <class Request>
Request KeyedRequest(int32_t file, int32_t key, const Operand& startKey, const Operand& forCond,
                     const Operand& whileCond)
{
    // Both request types must keep these five members under the same names. What differs, such as
    // the mode, the flags or the direction, is set by the caller afterwards.
    Request request;
    request.handle = file;
    request.keyNumber = key;
    request.keyValues = startKey;
    request.forCondition = forCond;
    request.whileCondition = whileCond;
    return request;
}

// A negative location means that no label was set and counts as success. Otherwise the answer is
// the event result the label leaves behind.
bool RunLabel(int32_t location)
{
    if (location < 0) return true;
    RunEventLabel(location);
    return EventSucceeded(EventResult());
}

// The grid reaches files, fields, program memory and labels only through these overrides. They
// look up the current program or the data manager on each call and keep neither, so without them a
// call does nothing or returns a neutral value.
class FormGridHost final : public QObject, public ui::GridHost {
public:
    // The host is a child of the grid, so Qt deletes it with the grid. That happens in the base
    // destructor, after the grid's own members are gone, so a destructor added here must not use
    // grid_.
    explicit FormGridHost(TQELDataGrid& grid) : QObject(&grid), grid_(grid) { }

    bool OperandIsTrue(const Operand& condition) override
    {
        TPrgData* p = CurrentProgram();
        // No condition means that every record passes, and so does having no program to work the
        // condition out in.
        if (p == nullptr || !Given(condition)) return true;
        const TempKept kept(*p);
        return ValueBool(*p, condition);
    }
    bool FileState(int selector, int32_t file) override
    {
        files::TBtrv* m = Manager();
        return m != nullptr && m->FileState(selector, file);
    }
    char FileKind(int32_t file) override
    {
        files::TBtrv* m = Manager();
        return m != nullptr ? m->FileKind(file) : 0;
    }
    // The grid's search becomes one request for the data manager. The outcome is not returned; it
    // has to be read from the file's status.
    void FindRecord(int32_t file, char mode, int32_t key, const Operand& forCond,
                    const Operand& whileCond, const Operand& startKey, FindFlags flags,
                    int32_t number) override
    {
        files::TBtrv* m = Manager();
        if (m == nullptr) return;
        auto request = KeyedRequest<files::FindRequest>(file, key, startKey, forCond, whileCond);
        request.mode = mode;
        // A keyed find without values of its own is the fast search's, whose key the grid
        // has just put into the slot.
        constexpr std::string_view kUnkeyed = "FLNPD%";
        // The key comes from the slot only when both hold: no start key is given and the mode is
        // not one of the listed letters. Mode F without a start key does not use the slot, nor
        // does any mode with a start key.
        request.keyFromBuffer = !Given(startKey) && kUnkeyed.find(mode) == std::string_view::npos;
        request.keyOnly = flags.keyOnly;
        request.noLock = flags.noLock;
        request.keepRecord = flags.keepRecord;
        request.position = number;
        m->FindRecord(request);
    }
    void SaveRecord(int32_t file) override
    {
        // The row's record stays current, so a new row learns its position.
        if (files::TBtrv* m = Manager()) m->SaveRecord(file, true, false);
    }
    void DeleteRecord(int32_t file) override
    {
        if (files::TBtrv* m = Manager()) m->DeleteRecord(file);
    }
    void ClearRecord(int32_t file) override
    {
        if (files::TBtrv* m = Manager()) m->ClearRecord(file, false, false);
    }
    // A scan asks with the same file, key and conditions as a find, so both see the same records.
    // It never locks what it reads, and false is also the answer when there is no data manager.
    bool StartScan(int32_t file, int32_t key, const Operand& startKey, const Operand& forCond,
                   const Operand& whileCond, bool backwards) override
    {
        files::TBtrv* m = Manager();
        if (m == nullptr) return false;
        auto request = KeyedRequest<files::ScanRequest>(file, key, startKey, forCond, whileCond);
        request.backwards = backwards;
        request.noLock = true;
        return m->StartScan(request);
    }
    void SetKeyBuffer(int32_t file, const std::string& key) override
    {
        if (files::TBtrv* m = Manager()) m->SetKeyBuffer(file, key);
    }
    void SetSeekString(int32_t file, int32_t key, const QString& text) override
    {
        if (files::TBtrv* m = Manager()) m->SetSeekString(file, key, To1252(text));
    }
    int GetStatus(int32_t file) override { return GetBtrvStatus(file); }
    void SetStatus(int32_t file, int status) override { SetBtrvStatus(file, status); }
    void RecordEdited(int32_t file, int how) override
    {
        // This is a static call, so it needs no data manager; any value of how other than zero
        // counts as true.
        files::TBtrv::RecordEdited(file, how != 0);
    }
    int32_t RecordCount(int32_t file) override
    {
        files::TBtrv* m = Manager();
        return m != nullptr ? m->RecordCount(file) : 0;
    }
    int32_t RecordPosition(int32_t file) override
    {
        files::TBtrv* m = Manager();
        return m != nullptr ? m->RecordPosition(file) : 0;
    }
    int PercentPosition(int32_t file) override
    {
        files::TBtrv* m = Manager();
        return m != nullptr ? m->PercentPosition(file) : 0;
    }
    // The name is upper-cased before the lookup, so its spelling in the form does not matter.
    // Without a program the answer is -1 and the record is left untouched.
    int32_t LookupField(const QString& name, GridFieldRecord& record) override
    {
        TPrgData* p = CurrentProgram();
        if (p == nullptr) return -1;
        const TempKept kept(*p);
        return qel::LookupField(*p, UpperCase1252(To1252(name)), record);
    }
    QString FieldText(char type, int32_t ref, int32_t element) override
    {
        return QStringFrom1252(FieldToText(type, ref, element));
    }
    // The state passed in must be a column's own TimeEditorState, because the column is recognised
    // by the address of that member. A copy would match none, and the text would be made with
    // default settings.
    QString TimeFieldText(uint8_t& editorState, char type, int32_t element,
                          int32_t ref) override
    {
        TimeEnterSettings settings;
        for (int i = 0; i < grid_.Columns.Count(); ++i)
            if (const ui::TQELDGItem* column = grid_.Columns.GetItem(i);
                column != nullptr && &column->TimeEditorState == &editorState)
                settings = {static_cast<int>(column->Settings().TimeFieldType),
                            column->Settings().ElapsedTime, editorState != 0};
        const std::string text = FieldToTimeEnterText(settings, type, ref, element);
        // Making the text can change whether AM or PM is shown, so the state is written back for
        // the next time this column is formatted.
        editorState = settings.amShown ? 1 : 0;
        return QStringFrom1252(text);
    }
    double ValueToFloat(const TFldDesc& value) override { return qel::ValueToFloat(value); }
    int32_t ValueToDate(const TFldDesc& value) override { return qel::ValueToDate(value).value; }
    void RefreshForm() override
    {
        if (TPrgData* p = CurrentProgram()) CmdREFRESHFORM(*p);
    }
    void RunPrgLoc(int32_t location) override { RunLabel(location); }
    // The number is laid out as a four-byte long in temporary program memory and stored from
    // there, so the target field's type decides the conversion. Without a target, or when the
    // allocation fails, nothing is stored.
    void StoreToOperand(const Operand& target, int32_t value) override
    {
        TPrgData* p = CurrentProgram();
        if (p == nullptr || !Given(target)) return;
        const TempKept kept(*p);
        const VAddr at = TempAlloc(*p, 4);
        if (at == kNil) return;
        std::array<uint8_t, 4> bytes{};
        // The lowest byte goes first: 300 becomes 2C 01 00 00. The shift is done on the unsigned
        // value, so -1 gives four FF bytes.
        for (int i = 0; i < 4; ++i)
            bytes[static_cast<std::size_t>(i)] = static_cast<uint8_t>(
                static_cast<uint32_t>(value) >> (8 * i));
        ProgramMemory().writeBytes(at, bytes);
        qel::StoreToOperand(*p, target.type, target.ref, MakeFldDesc(kTypeLong, at, 11, 4, 0));
    }
    void FastSearchSetup(bool connect, const QString& controlName) override
    {
        GridFSSetup(grid_, connect, controlName);
    }
    void GridBusy(bool busy) override { ChgInGrid(busy); }
    // The grid gets the program's own bytes and not a copy, so what it writes there changes the
    // array itself. An empty result means the field cannot be reached this way.
    ui::ArrayElements ArrayStorage(int32_t ref) override
    {
        TPrgData* p = CurrentProgram();
        if (p == nullptr || ref <= 0) return {};
        const TempKept kept(*p);
        const TFldDesc d = Resolve(*p, {kTypeFieldRef, static_cast<uint32_t>(ref)});
        // A table's fields are not one run of bytes; only program storage is handed out.
        if (d.type == kTypeNone || d.type == kTypeTableField || d.size <= 0) return {};
        // A field that is no array has an element count of 0 and is handed out as one element.
        // With size 8 that makes 8 bytes; an array of 10 such elements makes 80, counted from
        // element 1.
        const int32_t count = std::max(d.elemCount, 1);
        const std::optional<VAddr> first =
            d.elemCount > 0 ? ArrayElementPtr(1, d) : std::optional<VAddr>(d.data);
        if (!first || *first == kNil) return {};
        return {d.type, d.size,
                ProgramMemory().span(*first, static_cast<std::size_t>(count) *
                                                 static_cast<std::size_t>(d.size))};
    }

private:
    TQELDataGrid& grid_;
};

// The type tells FastSearch how to read the text. It stays 0 for a control that is none of the
// listed kinds, and GridFSExec then does not search.
QString SearchText(ui::Component& control, char& type)
{
    const ui::PropertyRef found = ui::FindPropertyPath(control, "Text");
    const ui::PropValue value = found ? ui::GetProperty(found) : ui::PropValue{};
    const auto* text = std::get_if<QString>(&value);
    const std::string_view name = control.classInfo().name;
    type = 0;
    if (name == "TQELENTER" || name == "TQELComboBox" || name == "TQELComboEnter") type = 'A';
    else if (name == "TQELDateEdit") type = 'D';
    else if (name == "TQELTimeEdit" || name == "TQELTimeEnter") type = 'T';
    else if (auto* number = dynamic_cast<ui::TQELNumEnter*>(&control)) {
        // The enumerator picks the letter by its position, so this order must follow that of the
        // FastSearchType values, and a fifth value would need a fifth letter.
        static constexpr std::array<char, 4> kTypes{'N', 'R', 'I', 'B'};
        type = kTypes[static_cast<std::size_t>(number->FastSearchType())];
    }
    return text != nullptr ? *text : QString();
}

}  // namespace

// The program is remembered at the start, so the raise and the lowering fall on the same one even
// if a label run in between makes another program current.
GridActionScope::GridActionScope() : program_(CurrentProgram())
{
    if (program_ != nullptr) ++program_->screen.gridActionDepth;
}

GridActionScope::GridActionScope(TPrgData& program) : program_(&program)
{
    ++program_->screen.gridActionDepth;
}

GridActionScope::~GridActionScope()
{
    // The program may have gone current elsewhere; the depth is the one raised here.
    if (program_ != nullptr)
        program_->screen.gridActionDepth = std::max(program_->screen.gridActionDepth - 1, 0);
}

// Unlike GridActionScope this takes whichever program is current at each call, so a raise and its
// lowering must both come while the same program is current. The depth stops at 0 when it is
// lowered once too often.
void ChgInGrid(bool busy)
{
    TPrgData* p = CurrentProgram();
    if (p == nullptr) return;
    int32_t& depth = p->screen.gridActionDepth;
    depth = busy ? depth + 1 : std::max(depth - 1, 0);
}

void EnterGrid(TQELDataGrid& grid)
{
    TPrgData* p = CurrentProgram();
    if (p == nullptr) return;
    // The label is reset first, so that an ESC trap the program has dropped since the last visit
    // is not used again.
    grid.EscLabel = -1;
    if (TrapIsSet(*p, kTrapESC))
        if (const std::optional<int32_t> at = TrapLocation(*p, kTrapESC)) grid.EscLabel = *at;
    // The depth stays raised for as long as the grid has the focus; ExitGrid is the other half of
    // the pair.
    ChgInGrid(true);
}

void ExitGrid(TQELDataGrid& grid)
{
    // The grid finishes its own work while the depth is still raised, so labels run by it still
    // count as inside a grid action.
    grid.LeaveGrid();
    ChgInGrid(false);
}

// Without a program or a label, ok keeps the value the caller gave it, so the caller must set its
// default first.
void GridRowEvent(int32_t label, bool& ok)
{
    TPrgData* p = CurrentProgram();
    if (p == nullptr || label < 0) return;
    int32_t& depth = p->screen.gridActionDepth;
    // A label started from depth 0 runs at depth 1 and leaves 0 behind, whatever it did to the
    // depth meanwhile. At depth 2, say, an action is already under way and the depth is left
    // alone.
    const bool raised = depth <= 0;
    if (raised) depth = 1;
    ok = RunLabel(label);
    if (raised) p->screen.gridActionDepth = 0;
}

// File 0 asks for the status of the last operation on any file. Without a data manager the answer
// is the end status, so there seem to be no more records.
int GetBtrvStatus(int32_t file)
{
    files::TBtrv* m = Manager();
    if (m == nullptr) return ui::kStatusEnd;
    return file == 0 ? m->LastStatus() : m->GetFileStatus(file);
}

void SetBtrvStatus(int32_t file, int status)
{
    files::TBtrv* m = Manager();
    if (m == nullptr) return;
    if (file == 0) m->SetLastStatus(status);
    else m->SetFileStatus(file, status);
}

// The callbacks hold the grid by reference, which works because the grid itself stores them. All
// row events share one handler, since only the label and its answer matter to it.
void BindGridHost(TQELDataGrid& grid)
{
    grid.SetHost(new FormGridHost(grid));
    grid.OnEnter = [&grid] { EnterGrid(grid); };
    grid.OnExit = [&grid] { ExitGrid(grid); };
    const auto row = [](TQELDataGrid&, int, int32_t label, bool& ok) { GridRowEvent(label, ok); };
    grid.OnCanSaveRow = row;
    grid.OnCanDeleteRow = row;
    grid.OnCanInsertRow = row;
    grid.OnCanAddRow = row;
    grid.SetOnSelectRow(row);
}

bool GridFSSetup(TQELDataGrid& grid, bool connect, const QString& controlName)
{
    TQELForm* form = FormOf(&grid);
    if (form == nullptr) return false;
    ui::Component* found = form->FindComponent(controlName.trimmed());
    auto* control = dynamic_cast<ui::Control*>(found);
    auto* entry = dynamic_cast<ui::EntryContract*>(found);
    // Both casts must succeed before anything is changed, so a false result leaves the control's
    // handlers as they were.
    if (control == nullptr || entry == nullptr) return false;
    ui::NotifyEvent* change = bridge::EventSlot(*control, QStringLiteral("OnChange"));
    // The entry classes take the grid's navigation keys to it; the others only search.
    const std::string_view kind = found->classInfo().name;
    const bool takesKeys = kind == "TQELENTER" || kind == "TQELNumEnter";
    if (connect) {
        if (takesKeys) entry->AttachGridObject(&grid);
        // The search control may outlive the grid. The guarded pointer turns null when the grid is
        // deleted, and the handlers then do nothing.
        const QPointer<TQELDataGrid> target(&grid);
        // While connected, this takes the place of the field's own entry handler, so FldEnter does
        // not run for the control.
        control->OnEnter = [target](ui::Component*) {
            if (target) GridFSEnter(*target);
        };
        if (change != nullptr)
            *change = [target](ui::Component* sender) {
                auto* searched = dynamic_cast<ui::Control*>(sender);
                if (target && searched != nullptr) GridFSExec(*target, *searched);
            };
        return true;
    }
    if (takesKeys) entry->AttachGridObject(nullptr);
    // Disconnecting sets the standard handlers by name; what stood there before the connection was
    // not kept.
    control->OnEnter = bridge::EventMethodByName(QStringLiteral("FldEnter"));
    // A control without a program field has nothing to compare, so its change event is left empty.
    if (change != nullptr)
        *change = entry->FieldName().trimmed().isEmpty()
                      ? ui::NotifyEvent{}
                      : bridge::EventMethodByName(QStringLiteral("CheckForChanges"));
    return true;
}

// Runs on each change of the search control. The depth is raised because the search moves the
// grid, and labels run by that must not start another grid action.
void GridFSExec(TQELDataGrid& grid, ui::Control& control)
{
    char type = 0;
    const QString text = SearchText(control, type);
    if (type == 0) return;
    const GridActionScope action;
    grid.FastSearch(text, type);
}

void GridFSEnter(TQELDataGrid& grid)
{
    const GridActionScope action;
    grid.SelectCurrentRow();
}

}  // namespace qel::forms
