// The navigator's actions. See navigator_actions.h.
#include "forms/navigator_actions.h"

#include <QApplication>
#include <QPointer>
#include <optional>
#include <string>
#include <vector>

#include "controls/base/form.h"
#include "controls/grid/data_grid.h"
#include "core/program/form_layouts.h"
#include "core/program/program.h"
#include "core/program/run_errors.h"
#include "core/shared/runtime_services.h"
#include "core/vm/event_runs.h"
#include "core/vm/operands.h"
#include "data/manager/data_manager.h"
#include "data/manager/file_status.h"
#include "forms/event_bridge.h"
#include "forms/form_programs.h"
#include "forms/form_refresh.h"
#include "forms/grid_host.h"
#include "forms/qel_form.h"
#include "platform/address_space.h"
#include "platform/codepage.h"
#include "platform/dialogs.h"

namespace qel::forms {

namespace {

using ui::TNavigateBtn;
using ui::TQELNavigator;

constexpr const char* kLockedText = "The record is locked by another user and cannot be edited.";
constexpr const char* kKeyFixedText = "The record was not saved: its key cannot be changed.";

// The file states the buttons are enabled by.
enum FileStateSelector : int {
    kAtBeginning = 0,
    kAtEnd = 1,
    kRecordCurrent = 2,
    kRecordChanged = 4,
    kCurrentUnlocked = 6,
    kCurrentUnlessUnlockedInO = 7,
};

bool IsMove(TNavigateBtn button)
{
    return button <= ui::nbLast;
}

// Runs a label that may refuse: true to go on. A location of -1 runs nothing and refuses
// nothing; a run that did not come back (QUIT, an error) refuses.
bool LabelAllows(int32_t location)
{
    if (location < 0) return true;
    const std::optional<int32_t> result = RunEventLabel(location);
    return result && EventSucceeded(*result);
}

// OK and Cancel; only OK goes on.
bool Confirmed(const QString& question)
{
    BoxRequest box;
    box.text = To1252(question);
    box.caption = "Confirm";
    box.flags = MB_OKCANCEL | MB_ICONQUESTION;
    return Dialogs().messageBox(box) == IDOK;
}

void DriveGrid(ui::TQELDataGrid& grid, TNavigateBtn button)
{
    switch (button) {
    case ui::nbFirst: grid.GotoFirst(); break;
    case ui::nbPrior: grid.PriorRow(false); break;
    case ui::nbNext: grid.NextRow(false); break;
    case ui::nbLast: grid.GotoLast(); break;
    case ui::nbInsert: grid.AddRow(false); break;
    case ui::nbDelete: grid.DeleteRowConfirmed(); break;
    case ui::nbPost: grid.SaveRowConfirmed(); break;
    case ui::nbRefresh: grid.RefreshCurrentRow(); break;
    case ui::nbEdit:
    case ui::nbCancel: break;
    }
}

// The record's bytes as they stand, so that a write the engine refuses gives back what was
// typed even where the engine cleared the buffer.
class TypedRecord {
public:
    TypedRecord(files::TBtrv& manager, int32_t file) : manager_(manager), file_(file)
    {
        const VAddr record = manager.RecordBuffer(file);
        const int32_t width = manager.RecordWidth(file);
        if (record == kNil || width <= 0) return;
        const auto bytes = ProgramMemory().span(record, static_cast<std::size_t>(width));
        bytes_.assign(bytes.begin(), bytes.end());
        position_ = manager.RecordPosition(file);
    }
    // The record made current again by its position, holding the typed bytes.
    void Restore(bool noLock)
    {
        if (position_ > 0 && !manager_.FileState(kRecordCurrent, file_)) {
            files::FindRequest find;
            find.handle = file_;
            find.mode = 'D';
            find.position = position_;
            find.noLock = noLock;
            const int32_t status = manager_.LastStatus();
            manager_.FindRecord(find);
            manager_.SetLastStatus(status);
        }
        PutBack();
    }
    // The bytes into the buffer as they stand, current record or none.
    void PutBack()
    {
        const VAddr record = manager_.RecordBuffer(file_);
        if (record == kNil || bytes_.empty() ||
            manager_.RecordWidth(file_) != static_cast<int32_t>(bytes_.size()))
            return;
        const auto target = ProgramMemory().span(record, bytes_.size());
        std::copy(bytes_.begin(), bytes_.end(), target.begin());
    }

private:
    files::TBtrv& manager_;
    int32_t file_;
    std::vector<uint8_t> bytes_;
    int32_t position_ = 0;
};

// After a save or delete: a refusal reported and what was typed given back. A record-manager
// key that may not change is refused in words, since its status number tells a person
// nothing. True when the write went through.
bool WriteWent(files::TBtrv& manager, int32_t file, bool written, TypedRecord& typed,
               bool noLock)
{
    const int32_t status = manager.LastStatus();
    if (written && status == files::kStatusOk) return true;
    typed.Restore(noLock);
    if (status == files::kStatusKeyNotModifiable && manager.FileKind(file) == 'B')
        RunWarning(kKeyFixedText);
    else if (status != files::kStatusOk)
        manager.ReportFileError(0, file, 0, status);
    return false;
}

void Find(files::TBtrv& manager, const TQELNavigator& navigator, char mode, int32_t position = 0)
{
    files::FindRequest find;
    find.handle = navigator.UseFile();
    find.keyNumber = navigator.UseKeyNum();
    find.mode = mode;
    find.position = position;
    find.noLock = navigator.FindNoLock;
    manager.FindRecord(find);
}

// PRIOR and NEXT: past the end they land on that end's record, and on none when the file
// has no records.
void Step(files::TBtrv& manager, const TQELNavigator& navigator, char step, char end)
{
    Find(manager, navigator, step);
    if (manager.LastStatus() != files::kStatusEof) return;
    Find(manager, navigator, end);
    if (manager.LastStatus() != files::kStatusOk)
        manager.ClearRecord(navigator.UseFile(), false, false);
}

// After a delete the record that took its place: the first one from the deleted record's key
// on, else the last one, else none (an empty file), so the form never shows a record that
// is gone.
void LandAfterDelete(files::TBtrv& manager, const TQELNavigator& navigator, TypedRecord& deleted)
{
    deleted.PutBack();
    Find(manager, navigator, 'G');
    if (manager.LastStatus() == files::kStatusOk) return;
    Find(manager, navigator, 'L');
    if (manager.LastStatus() != files::kStatusOk)
        manager.ClearRecord(navigator.UseFile(), false, false);
}

// The action on the navigator's data file. False when the click ends here (refused), with no
// AfterChange and no refresh.
bool ActOnFile(TPrgData& program, TQELNavigator& navigator, TNavigateBtn button)
{
    files::TBtrv* manager = Services().dataManager;
    if (manager == nullptr) return false;
    files::TBtrv& m = *manager;
    const int32_t file = navigator.UseFile();
    const QPointer<QObject> alive(&navigator.object());
    switch (button) {
    case ui::nbFirst: Find(m, navigator, 'F'); break;
    case ui::nbLast: Find(m, navigator, 'L'); break;
    case ui::nbPrior: Step(m, navigator, 'P', 'F'); break;
    case ui::nbNext: Step(m, navigator, 'N', 'L'); break;
    case ui::nbDelete: {
        if (!m.FileState(kRecordCurrent, file)) return false;
        // A box runs events: a label it delivers may have released the form, and the
        // navigator with it.
        if (navigator.ConfirmDelete() && !Confirmed(navigator.ConfirmDeleteMsg())) return false;
        if (!alive) return false;
        const bool noLock = navigator.FindNoLock;
        if (!LabelAllows(navigator.DelPrgLoc()) || !alive) return false;
        TypedRecord typed(m, file);
        m.SetLastStatus(files::kStatusOk);
        const bool deleted = m.DeleteRecord(file);
        if (!WriteWent(m, file, deleted, typed, noLock) || !alive) return false;
        LandAfterDelete(m, navigator, typed);
        break;
    }
    case ui::nbEdit:
        if (m.FileState(kRecordCurrent, file) && !m.LockCurrentRecord(file, true)) {
            RunWarning(kLockedText);
            return false;
        }
        if (navigator.EditPrgLoc() >= 0) RunEventLabel(navigator.EditPrgLoc());
        break;
    case ui::nbPost: {
        StoreCurrentField(program);
        if (navigator.ConfirmSave() && !Confirmed(navigator.ConfirmSaveMsg())) return false;
        if (!alive) return false;
        const bool keep = !navigator.ClearRecOnSave();
        const bool noLock = navigator.FindNoLock;
        if (!LabelAllows(navigator.SavePrgLoc()) || !alive) return false;
        TypedRecord typed(m, file);
        m.SetLastStatus(files::kStatusOk);
        const bool saved = m.SaveRecord(file, keep, false);
        if (!WriteWent(m, file, saved, typed, noLock)) return false;
        break;
    }
    case ui::nbCancel:
        if (!LabelAllows(navigator.CancelPrgLoc()) || !alive) return false;
        m.ClearRecord(file, false, false);
        break;
    case ui::nbRefresh: {
        const int32_t position = m.RecordPosition(file);
        m.ClearRecord(file, false, false);
        if (position > 0) Find(m, navigator, 'D', position);
        if (navigator.RefreshPrgLoc() >= 0) RunEventLabel(navigator.RefreshPrgLoc());
        break;
    }
    case ui::nbInsert: break;
    }
    return !alive.isNull();
}

// The focus after a move: the control is entered again when it already has the focus.
void FocusAfterMove(TQELNavigator& navigator)
{
    ui::Control* target = navigator.AfterActionFocus();
    if (target == nullptr) return;
    TQELForm* form = FormOf(&navigator);
    if (form != nullptr && form->ActiveControl() == target)
        bridge::FldEnter(target);
    else
        target->widget().setFocus();
}

// A question or warning shown on the way leaves no window active (or the closed box): the
// navigator's form is made active again when the click ends, however it ends.
class FormKeptActive {
public:
    explicit FormKeptActive(TQELForm& form) : form_(&form.widget()) { }
    // Queued: the box's window is still going away while the click ends.
    ~FormKeptActive()
    {
        QMetaObject::invokeMethod(
            QApplication::instance(),
            [w = form_] {
                const QWidget* active = QApplication::activeWindow();
                if (w && w->isVisible() && (active == nullptr || !active->isVisible()))
                    w->activateWindow();
            },
            Qt::QueuedConnection);
    }
    FormKeptActive(const FormKeptActive&) = delete;
    FormKeptActive& operator=(const FormKeptActive&) = delete;

private:
    QPointer<QWidget> form_;
};

}  // namespace

void NavClick(ui::Component* sender, TNavigateBtn button)
{
    auto* navigator = dynamic_cast<TQELNavigator*>(sender);
    if (navigator == nullptr || button > ui::nbRefresh) return;
    TQELForm* form = FormOf(navigator);
    TPrgData* p = form != nullptr ? form->Program() : nullptr;
    if (p == nullptr) return;
    const FormKeptActive active(*form);
    const ProgramCurrent current(*p);
    const QPointer<QObject> alive(&navigator->object());
    const bool move = IsMove(button);
    if (move && !LabelAllows(navigator->ChangePrgLoc())) return;
    if (!alive) return;

    if (ui::TQELDataGrid* grid = navigator->AttachGrid();
        grid != nullptr && navigator->AttachGridActive()) {
        const GridActionScope running(*p);
        DriveGrid(*grid, button);
        if (move && alive && navigator->AfterChgPrgLoc() >= 0)
            RunEventLabel(navigator->AfterChgPrgLoc());
        return;
    }

    if (!ActOnFile(*p, *navigator, button) || !alive) return;
    if (move && navigator->AfterChgPrgLoc() >= 0) RunEventLabel(navigator->AfterChgPrgLoc());
    if (!alive) return;
    CmdREFRESHFORM(*p);
    if (move && alive) FocusAfterMove(*navigator);
}

void NavigatorButtonState(TQELNavigator& navigator)
{
    files::TBtrv* m = Services().dataManager;
    const int32_t file = navigator.UseFile();
    if (m == nullptr || file == 0 || navigator.UseKeyNum() == 0) {
        navigator.DisableButtons();
        return;
    }
    navigator.EnableButtonsByState(m->FileState(kAtBeginning, file), m->FileState(kAtEnd, file),
                                   m->FileState(kRecordCurrent, file),
                                   m->FileState(kRecordChanged, file), true,
                                   m->FileState(kCurrentUnlessUnlockedInO, file),
                                   m->FileState(kCurrentUnlocked, file));
}

void CmdNAVIGATOR(TPrgData& p)
{
    TQELForm* form = TQELForm::Find(p.screen.currentForm);
    if (form == nullptr) return;
    const QString name = QStringFrom1252(OperandText(p, NavigatorRecord::kName)).trimmed().toUpper();
    auto* navigator = dynamic_cast<TQELNavigator*>(form->FindComponent(name));
    if (navigator == nullptr) return;
    int32_t file = 0;
    if (GetOperand(p, NavigatorRecord::kFile).type != 0 && Services().dataManager != nullptr)
        file = Services().dataManager->HandleFromOperand(NavigatorRecord::kFile, false);
    const int32_t key = GetOperand(p, NavigatorRecord::kKey).type != 0
                            ? OperandInt(p, NavigatorRecord::kKey)
                            : 0;
    if (file != 0) navigator->SetUseFile(file);
    if (key != 0) navigator->SetUseKeyNum(key);
    navigator->FindNoLock = OperandIsY(p, NavigatorRecord::kNoLock);
}

void InstallNavigatorCommands(std::span<CommandHandler, kCommandSlots> table)
{
    table[kOpcodeNAVIGATOR] = CmdNAVIGATOR;
    SetNavigatorRefresh(NavigatorButtonState);
}

}  // namespace qel::forms
