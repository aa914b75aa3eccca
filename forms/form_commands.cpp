// The form management statements. See form_commands.h.
#include "forms/form_commands.h"

#include <QFile>
#include <QPointer>
#include <QThread>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "controls/base/component.h"
#include "controls/base/control.h"
#include "controls/base/page_control.h"
#include "controls/grid/data_grid.h"
#include "controls/grid/data_grid_control.h"
#include "core/program/form_layouts.h"
#include "core/program/opcodes.h"
#include "core/program/program.h"
#include "core/program/run_errors.h"
#include "core/runtime/path_utils.h"
#include "core/runtime/random_numbers.h"
#include "core/shared/runtime_services.h"
#include "core/shared/runtime_settings.h"
#include "core/vm/event_runs.h"
#include "core/vm/object_properties.h"
#include "core/vm/operands.h"
#include "forms/event_bridge.h"
#include "forms/form_programs.h"
#include "forms/form_writer.h"
#include "forms/qel_form.h"
#include "forms/spell_commands.h"
#include "forms/start_form_program.h"
#include "forms/stream/text_form.h"
#include "forms/tree_commands.h"
#include "platform/child_process.h"
#include "platform/codepage.h"
#include "platform/dialogs.h"
#include "platform/disk_files.h"
#include "platform/handles.h"
#include "platform/message_queue.h"
#include "platform/paths.h"
#include "platform/window_messages.h"

namespace qel::forms {
namespace {

std::string Upper(std::string_view text)
{
    return UpperCase1252(text);
}

std::string TrimmedRight(std::string text)
{
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

std::string NameOperand(TPrgData& p, std::size_t offset)
{
    return TrimmedRight(OperandText(p, offset));
}

TQELForm* CurrentForm(const TPrgData& p)
{
    return TQELForm::Find(p.screen.currentForm);
}

// The components of the form as they are now, each watched: a property's setter or a label
// may free some of them.
std::vector<QPointer<QObject>> ComponentsOf(const TQELForm& form)
{
    std::vector<QPointer<QObject>> all;
    all.reserve(static_cast<std::size_t>(form.ComponentCount()));
    for (int i = 0; i < form.ComponentCount(); ++i) all.emplace_back(&form.Components(i)->object());
    return all;
}

std::vector<std::string> ExceptNames(TPrgData& p)
{
    std::vector<std::string> names;
    for (const Operand& item : OperandList(p, ExceptRecord::kExcept))
        names.push_back(Upper(TrimmedRight(ValueText(p, item))));
    return names;
}

// Every control of the current form enabled, or disabled, but for the listed ones, which
// take the other state.
void EnableControls(TPrgData& p, bool enable)
{
    TQELForm* form = CurrentForm(p);
    if (form == nullptr) return;
    const std::vector<std::string> except = ExceptNames(p);
    for (const QPointer<QObject>& object : ComponentsOf(*form)) {
        auto* control = dynamic_cast<ui::Control*>(object.data());
        if (control == nullptr) continue;
        const bool listed =
            std::find(except.begin(), except.end(), Upper(To1252(control->Name()))) != except.end();
        control->SetEnabled(listed != enable);
    }
}

void ShowMessage(std::string_view text)
{
    BoxRequest box;
    box.text = std::string(text);
    box.flags = MB_OK;
    Dialogs().messageBox(box);
}

bool SaveFormText(const TQELForm& form, const std::string& fileName)
{
    // The text form is printable ASCII, the same bytes in every code page.
    const QByteArray text = WriteTextForm(FormTreeOf(form)).toLatin1();
    QFile file(QString::fromStdString(fileName));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    return file.write(text) == text.size();
}

// A name that is no component may be a grid column's: in every data grid of the form the
// first column of that name becomes the current column. The compiler hands the name over in
// capitals, so it is compared without regard to case, as component names are.
void FocusGridColumn(const TQELForm& form, const QString& name)
{
    for (const QPointer<QObject>& object : ComponentsOf(form)) {
        auto* grid = dynamic_cast<ui::TQELDataGrid*>(object.data());
        if (grid == nullptr) continue;
        for (int i = 0; i < grid->Columns.Count(); ++i) {
            if (grid->Columns.GetItem(i)->Name().compare(name, Qt::CaseInsensitive) != 0) continue;
            grid->SetCurrentCol(i - grid->FixedCols() + 1);
            break;
        }
    }
}

}  // namespace

UseFormScope::UseFormScope(TPrgData& p, std::size_t offset) : p_(p), saved_(p.screen.currentForm)
{
    const int32_t handle = OperandInt(p, offset);
    if (handle == 0) return;
    const bool live = Handles().find(static_cast<uint32_t>(handle), HandleKind::Form) != nullptr;
    p.screen.currentForm = live ? static_cast<FormId>(handle) : 0;
}

UseFormScope::~UseFormScope()
{
    p_.screen.currentForm = saved_;
}

void ShowWithParents(TQELForm& form, ui::Control& control)
{
    for (QWidget* w = control.widget().parentWidget(); w != nullptr; w = w->parentWidget()) {
        if (w == &form.widget()) break;
        // A tab sheet shows by becoming its page control's active page.
        if (auto* sheet = dynamic_cast<ui::TabSheet*>(w); sheet && sheet->GetPageControl())
            sheet->GetPageControl()->SetActivePageIndex(sheet->PageIndex());
        w->show();
        if (auto* page = dynamic_cast<ui::Control*>(w)) page->SetVisible(true);
    }
    control.SetVisible(true);
}

void CmdSET_OBJECT(TPrgData& p)
{
    const std::string object = Upper(NameOperand(p, SetObjectRecord::kObject));
    const std::string property = Upper(NameOperand(p, SetObjectRecord::kProperty));
    const UseFormScope scope(p, SetObjectRecord::kForm);
    SetPropertyFromOperand(p, object, property, SetObjectRecord::kValue);
}

void CmdSET_ALL_OBJECTS(TPrgData& p)
{
    const UseFormScope scope(p, SetAllObjectsRecord::kForm);
    TQELForm* form = CurrentForm(p);
    if (form == nullptr) return;
    const std::string property = Upper(NameOperand(p, SetAllObjectsRecord::kProperty));
    const int32_t tag = OperandInt(p, SetAllObjectsRecord::kTag);
    const QPointer<QWidget> formAlive(form);
    for (const QPointer<QObject>& object : ComponentsOf(*form)) {
        if (formAlive.isNull()) return;
        auto* component = dynamic_cast<ui::Component*>(object.data());
        if (component == nullptr || (tag != 0 && component->Tag() != tag)) continue;
        SetPropertyFromOperand(p, To1252(component->Name()), property, SetAllObjectsRecord::kValue);
    }
}

void CmdDISABLE_ALL(TPrgData& p)
{
    EnableControls(p, false);
    if (TQELForm* form = CurrentForm(p)) form->SetBorderIcons(0);
}

void CmdENABLE_ALL(TPrgData& p)
{
    EnableControls(p, true);
    if (TQELForm* form = CurrentForm(p)) form->SetBorderIcons(p.screen.savedBorderIcons);
}

void CmdSET_FOCUS(TPrgData& p)
{
    TQELForm* form = CurrentForm(p);
    if (form == nullptr) return;
    const std::string name = NameOperand(p, LeadingRecord::kValue);
    ui::Component* component = form->FindComponent(QStringFrom1252(name));
    if (component == nullptr) {
        FocusGridColumn(*form, QStringFrom1252(name));
        return;
    }
    auto* control = dynamic_cast<ui::Control*>(component);
    if (control == nullptr) {
        // A data grid is no control of its own: its view takes the focus, and entering it
        // starts the grid's own cell entry.
        auto* grid = dynamic_cast<ui::DataGridControl*>(component);
        if (grid == nullptr || grid->View() == nullptr) return;
        if (!grid->Enabled() || !grid->Visible())
            ShowMessage("Cannot focus a disabled or invisible window. On" + name);
        else
            grid->View()->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (form->ActiveControl() == control) {
        bridge::FldEnter(control);
        return;
    }
    // A control on a hidden page shows with the pages and panels it lies in.
    ShowWithParents(*form, *control);
    if (!control->Enabled() || !control->Visible()) {
        ShowMessage("Cannot focus a disabled or invisible window. On" + name);
        return;
    }
    control->SetFocus();
}

void CmdLOAD_FORM(TPrgData& p)
{
    std::string name = NameOperand(p, LoadFormRecord::kForm);
    auto form = std::make_unique<TQELForm>();
    const QPointer<QWidget> alive(form.get());
    TQELForm* made = form.release();
    LoadFormInto(*made, name, false);
    if (alive.isNull()) return;
    if (name.empty() || p.Destroyed()) {
        p.ReleaseForm(made->Id());
        if (!alive.isNull()) made->deleteLater();
        return;
    }
    p.screen.savedBorderIcons = made->BorderIcons();
    if (OperandIsY(p, LoadFormRecord::kStayOnTop))
        made->widget().setWindowFlag(Qt::WindowStaysOnTopHint, true);
    made->widget().show();
    made->widget().activateWindow();
    if (ui::Control* last = made->ActiveControl()) bridge::FldEnter(last);
}

void CmdSAVE_FORM(TPrgData& p)
{
    const std::string formName = NameOperand(p, SaveFormRecord::kForm);
    std::string fileName = NameOperand(p, SaveFormRecord::kTo);
    const int32_t index = p.FormIndex(formName);
    if (index < 0) {
        RunWarning("The form name: " + formName + " was not found in the list of active forms " +
                   "and will not be saved.");
        return;
    }
    if (fileName.empty()) {
        RunWarning("You didn't include a save to file name.  The form will not be saved.");
        return;
    }
    const FormId id = p.Forms()[static_cast<std::size_t>(index)];
    fileName = ChangeFileExt(fileName, ".dfm");
    // The disk file that will be written is the one asked about, whatever table the program's
    // other files come from.
    if (FileExists(fileName)) {
        BoxRequest box;
        box.text = "The file: " + fileName + " already exists.  Do you want to overwrite?";
        box.flags = MB_YESNO;
        if (Dialogs().messageBox(box) != IDYES) return;
    }
    // Handlers ran while the box was open: the form, or others before it in the list, may
    // have been released since.
    const std::vector<FormId>& forms = p.Forms();
    if (std::find(forms.begin(), forms.end(), id) == forms.end()) return;
    const TQELForm* form = TQELForm::Find(id);
    if (form == nullptr) return;
    if (!SaveFormText(*form, fileName))
        RunWarning("The form " + formName + " could not be written to " + fileName + ".");
}

void CmdRELEASE_FORM(TPrgData& p)
{
    const int32_t index = p.FormIndex(NameOperand(p, ReleaseFormRecord::kForm));
    if (index < 0) return;
    p.ActivateForm(index);
    std::string activate = NameOperand(p, ReleaseFormRecord::kActivate);
    if (!activate.empty()) activate = Upper(FileBaseName(activate));
    const FormId form = p.Forms()[static_cast<std::size_t>(index)];
    const TQELForm* target = TQELForm::Find(form);
    if (index == 0 || (target != nullptr && target->MainFormFlag())) {
        // The main form ends its program; its end hands over to the parent program.
        p.ReleaseAllForms();
        EndFormProgram(p);
        return;
    }
    p.ReleaseForm(form);
    const int32_t next = activate.empty() ? -1 : p.FormIndex(activate);
    p.ActivateForm(next < 0 ? 0 : next);
    p.screen.currentFieldControl = 0;
}

void CmdACTIVATE_FORM(TPrgData& p)
{
    if (OperandIsY(p, ActivateFormRecord::kByName))
        if (TQELForm* current = CurrentForm(p)) current->widget().setEnabled(false);
    const int32_t index = p.FormIndex(NameOperand(p, ActivateFormRecord::kForm));
    p.ActivateForm(index < 0 ? 0 : index);
}

void CmdINHERITED(TPrgData& p)
{
    const std::string name = NameOperand(p, LeadingRecord::kValue);
    int32_t number = p.NewestLabelNumber(name);
    if (number == 0) {
        RunWarning("The inherited label: " + name + " was not found and the routine will not be called");
        return;
    }
    LabelEntry entry;
    // Each earlier definition once; a chain that loops ends where it began.
    std::size_t steps = p.Labels().size();
    while (steps-- > 0 && p.GetLabel(number, entry) && entry.backLink > 0) {
        number = entry.backLink;
        LabelEntry earlier;
        if (!p.GetLabel(number, earlier)) return;
        RunEventLabel(earlier.position);
        TPrgData* current = CurrentProgram();
        if (current == nullptr || current->Destroyed() || current->run.endRequested) return;
    }
}

void CmdPOSTMSG(TPrgData& p)
{
    const int32_t location = p.FindLabel(NameOperand(p, PostmsgRecord::kLabel));
    if (location < 0) return;
    PostedMessages().post(p.screen.currentForm, UM_RUNLABEL, location);
}

void CmdEDIT_RTM(TPrgData& p)
{
    const RuntimeSettings& s = Settings();
    const std::string& designer = s.reportDesigner;
    if (designer.empty() || designer.front() != '/') {
        RunWarning("The report designer is not configured: set ReportDesigner in [Setup] of "
                   "QELPRO.INI to the designer's full path.");
        return;
    }
    auto orNotGiven = [](const std::string& value) {
        return value.empty() ? std::string(kNotGivenOnCommandLine) : value;
    };
    std::string folder = s.dataPath;
    if (!folder.empty() && folder.back() != '/') folder += '/';
    std::string templateName = NameOperand(p, LeadingRecord::kValue);
    if (!FileExists(templateName) && FileExists(folder + templateName))
        templateName = folder + templateName;
    // Each argument stays one argument, whatever blanks or quotes it holds; the password
    // never goes on the command line, which every user can read: the designer finds it on
    // the secret descriptor, and "~~" stands in its place.
    const std::vector<std::string> args = {
        s.dataPath, "A", s.iniFolder, s.dataPath, orNotGiven(s.csServerName),
        orNotGiven(s.csUserName), "[" + std::string(kNotGivenOnCommandLine) + "]", "23165",
        templateName};
    const std::string password = orNotGiven(s.csPassword);
    const SpawnResult started =
        SpawnProcess(designer, args,
                     password == kNotGivenOnCommandLine ? std::nullopt
                                                        : std::optional<std::string_view>(password));
    if (started.pid == 0) RunWarning("The report designer cannot be started: " + started.problem);
}

void CmdWAIT(TPrgData& p)
{
    const int32_t milliseconds = OperandInt(p, LeadingRecord::kValue);
    // Nothing is processed meanwhile: the wait blocks the interface as the statement says.
    QThread::msleep(static_cast<unsigned long>(milliseconds > 0 ? milliseconds : 500));
}

void CmdRANDOMIZE(TPrgData& p)
{
    const int32_t seed = OperandInt(p, LeadingRecord::kValue);
    RandomSeed() = seed != 0 ? static_cast<uint32_t>(seed) : ClockSeed();
    p.expr.randomSeeded = true;
}

void InstallFormManagementCommands(std::span<CommandHandler, kCommandSlots> table)
{
    table[kOpcodeSET_OBJECT] = CmdSET_OBJECT;
    table[kOpcodeSET_ALL_OBJECTS] = CmdSET_ALL_OBJECTS;
    table[kOpcodeDISABLE_ALL] = CmdDISABLE_ALL;
    table[kOpcodeENABLE_ALL] = CmdENABLE_ALL;
    table[kOpcodeSET_FOCUS] = CmdSET_FOCUS;
    table[kOpcodeLOAD_FORM] = CmdLOAD_FORM;
    table[kOpcodeSAVE_FORM] = CmdSAVE_FORM;
    table[kOpcodeRELEASE_FORM] = CmdRELEASE_FORM;
    table[kOpcodeACTIVATE_FORM] = CmdACTIVATE_FORM;
    table[kOpcodeINHERITED] = CmdINHERITED;
    table[kOpcodePOSTMSG] = CmdPOSTMSG;
    table[kOpcodeWTREE] = CmdWTREE;
    table[kOpcodeLISTVIEW] = CmdLISTVIEW;
    table[kOpcodeCHECK_SPELLING] = CmdCHECK_SPELLING;
    table[kOpcodeEDIT_RTM] = CmdEDIT_RTM;
    table[kOpcodeWAIT] = CmdWAIT;
    table[kOpcodeRANDOMIZE] = CmdRANDOMIZE;
}

}  // namespace qel::forms
