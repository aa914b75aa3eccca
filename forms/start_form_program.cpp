// StartFormProgram: a form program from its file to its shown main form; LoadFormInto: a form
// a running program opens.
#include "forms/start_form_program.h"

#include <memory>

#include "core/output/control_services.h"
#include "core/program/program.h"
#include "core/program/program_lists.h"
#include "core/program/run_errors.h"
#include "core/runtime/path_utils.h"
#include "core/shared/runtime_services.h"
#include "core/shared/runtime_settings.h"
#include "core/runtime/start_program.h"
#include "core/vm/event_runs.h"
#include "core/vm/operands.h"
#include "forms/event_bridge.h"
#include "forms/form_binding.h"
#include "forms/form_load_paths.h"
#include "forms/form_placement.h"
#include "forms/form_programs.h"
#include "forms/form_refresh.h"
#include "forms/qel_form.h"
#include "platform/codepage.h"
#include "platform/paths.h"

namespace qel::forms {

namespace {

// Brings a form to life in two ways: StartFormProgram loads a program, links it to the one that
// asked and builds its main form, while LoadFormInto fills a form handed in by a program that
// already runs. Both load the file under the FormLoading flag, attach events, run the OpenFiles
// label, bind the controls, run the start label and refresh, in that order. They share the current
// program and its current form, which the labels depend on. A label can end the program, so a
// check follows each run before the form is touched again.
void EndStandAloneRun()
{
    // StartFormProgram clears this flag once it has adopted a program, so from then on a refused
    // start no longer quits the application.
    if (!Settings().standAloneStart) return;
    // Set before quitting, so that a further StartFormProgram returns at once.
    Settings().closingRuntime = true;
    Services().screen->QuitApplication();
}

// The program that asked goes on after a start that came to nothing.
void StartRefused(TPrgData* current)
{
    if (current != nullptr) current->run.chainPending = false;
    EndStandAloneRun();
}

// A start label run by name with activation held off; false when the program ended in it.
bool RunStartLabel(TPrgData& program, const QString& name)
{
    // Marks the program as starting just while the label runs; it is cleared before the tests
    // below, so no return leaves it set.
    StartingProgram() = &program;
    RunEventLabelByName(To1252(name));
    StartingProgram() = nullptr;
    if (program.run.endRequested) return false;
    // A stop ends the program here unless the label has destroyed it already, so it is not ended
    // twice.
    if (program.run.stopFlag && !program.Destroyed()) EndFormProgram(program);
    return !program.Destroyed();
}

// Releases a form that never showed.
struct FormHolder {
    // Ownership passes out with release() once the form has loaded, after which the destructor
    // finds nothing. deleteLater leaves the deletion to the event loop, so events still under way
    // do not meet a freed form.
    std::unique_ptr<TQELForm> form;
    ~FormHolder()
    {
        if (form) form.release()->deleteLater();
    }
};

}  // namespace

// Trailing blanks go first, so that they do not end up inside the file name: "ORDERS  " becomes
// "ORDERS.RWN".
std::string FormProgramFileName(std::string_view name)
{
    return ChangeFileExt(TrimTrailingBlanks(name), ".RWN");
}

// Until the program is adopted, a failure has only the asking program to release. After that, the
// new program must be ended as well and the current program put back.
void StartFormProgram(std::string_view requested)
{
    if (Settings().closingRuntime) return;
    const std::string name = FormProgramFileName(requested);
    TPrgData* current = CurrentProgram();
    if (!FMgrExists(name)) {
        ShowRunMessage("The program: " + name +
                           (Settings().fileMgrInUse
                                ? " does not exist in WQELFMGR and can't be run."
                                : " does not exist on disk and can't be run."),
                       "Program not found", false);
        StartRefused(current);
        return;
    }
    std::unique_ptr<TPrgData> loaded = TPrgData::Create({name, true, current});
    if (!loaded->loaded) {
        // Freed before StartRefused, which may quit the application.
        loaded.reset();
        StartRefused(current);
        return;
    }
    // The list of programs owns it from here, so a later failure goes through EndFormProgram and
    // not through the pointer.
    TPrgData& self = AdoptFormProgram(std::move(loaded));
    self.parent = current;
    if (self.header.mainMenu != 0) Services().screen->HideMainWindow();
    // The mark moves from the settings to this program, so a program started later does not count
    // as the stand-alone one.
    if (Settings().standAloneStart) {
        self.startedStandAlone = true;
        Settings().standAloneStart = false;
    }
    TPrgData* caller = nullptr;
    // The flag is lowered while the form loads and raised again once the program is in the running
    // list. A form that fails to load thus leaves it down, and the asking program goes on.
    if (current != nullptr && current->run.chainPending) {
        caller = current;
        self.run.chainedFrom = caller;
        caller->run.chainPending = false;
    }
    // Made current before the form is loaded and the labels run.
    SetCurrentProgram(&self);
    self.screen.currentForm = 0;
    self.screen.currentFieldControl = 0;
    self.screen.previousFieldControl = 0;
    // Without a main form name the program gets no form and just runs its START label.
    const std::string formName =
        self.header.mainFormName != 0
            ? TrimTrailingBlanks(ValueText(self, Operand{'C', self.header.mainFormName}))
            : std::string();

    TQELForm* form = nullptr;
    QString onStart;
    if (!formName.empty()) {
        FormLoading() = true;
        FormHolder made{std::make_unique<TQELForm>()};
        made.form->widget().hide();
        // A stand-alone program's form is the one the runtime's other forms follow.
        if (self.header.mainMenu != 0) TQELForm::SetMainProgramForm(made.form.get());
        made.form->SetProgram(&self);
        made.form->SetPlacementNames(QStringFrom1252(FileBaseName(name)),
                                     QStringFrom1252(FileBaseName(formName)));
        // The form file is looked for in the program's own folder.
        const std::string file = ExtractFilePath(name) + formName;
        if (!LoadFormFile(file, *made.form)) {
            // Lowered before the form and program are torn down; the form goes first, since it
            // refers to the program.
            FormLoading() = false;
            made.form.reset();
            EndFormProgram(self);
            // Nothing of the program ran: the one that asked is current again.
            SetCurrentProgram(current);
            StartRefused(current);
            return;
        }
        form = made.form.release();
        self.screen.currentForm = form->Id();
        FormLoading() = false;
        form->SetTag(0);
        // A form that remembers its size is not placed here; RestoreFormPlacement does it after
        // the form is shown.
        if (!form->RememberSize()) form->SetPosition(PositionFromScreenPos(*form));
        self.AddForm(form->Id());
        AttachFormEvents(*form);
        onStart = InitFormLink(*form, true);
    }
    RunningPrograms().Add(&self, 1, self.screen.caption);
    self.inRunningList = true;
    if (caller != nullptr) caller->run.chainPending = true;
    self.run.eventReturn = false;

    if (form != nullptr && !form->OpenFiles().trimmed().isEmpty())
        if (!RunStartLabel(self, form->OpenFiles().trimmed())) return;
    if (form != nullptr) BindFormControls(*form);
    // The label START also serves a program that has no form at all.
    if (!RunStartLabel(self, onStart.isEmpty() ? QStringLiteral("START") : onStart)) return;

    // A form without components is neither shown nor refreshed, though its labels have run.
    if (form == nullptr || form->ComponentCount() == 0) return;
    // The labels may have made another form current, and the refresh works on the current one.
    self.screen.currentForm = form->Id();
    if (form->WindowState() == TWindowState::wsMinimized)
        form->SetWindowState(TWindowState::wsNormal);
    form->widget().show();
    if (form->RememberSize()) RestoreFormPlacement(*form);
    CmdREFRESHFORM(self);
}

// `name` goes in as a file name and comes out as a form name. It is emptied on failure, also when
// there is no current program.
void LoadFormInto(TQELForm& form, std::string& name, bool modal)
{
    TPrgData* p = CurrentProgram();
    if (p == nullptr) {
        name.clear();
        return;
    }
    p->screen.currentFieldControl = 0;
    p->screen.previousFieldControl = 0;
    // Taken before the load, which overwrites it; the comparison below needs the old name.
    const QString before = form.Name();
    // A name without a folder gets the program's: "CUST.FRM" asked for by "C:\APP\ORDERS.RWN"
    // becomes "C:\APP\CUST.FRM".
    if (ExtractFilePath(name).empty()) name = ExtractFilePath(p->fileName) + name;
    FormLoading() = true;
    // A file that holds the form the target already was counts as no load.
    if (!LoadFormFile(name, form) || form.Name() == before) {
        FormLoading() = false;
        name.clear();
        return;
    }
    form.SetPlacementNames(QStringFrom1252(FileBaseName(p->fileName)),
                           QStringFrom1252(FileBaseName(name)));
    // Done after the load has succeeded, so a failure leaves the asking form enabled, and before
    // the new form becomes current, since the lookup goes by the current form.
    if (modal)
        if (TQELForm* asking = TQELForm::Find(p->screen.currentForm))
            asking->widget().setEnabled(false);
    form.widget().hide();
    if (form.WindowState() == TWindowState::wsMinimized)
        form.SetWindowState(TWindowState::wsNormal);
    FormLoading() = false;
    form.SetNo_Refresh(false);
    form.SetSuspendMark(false);
    form.SetPosition(PositionFromScreenPos(form));
    // From here on `name` no longer holds the file, so the placement names had to be set earlier.
    name = To1252(form.Name());
    AttachFormEvents(form);
    p->screen.currentForm = form.Id();
    const QString onStart = InitFormLink(form, false);
    p->AddForm(form.Id());
    p->run.eventReturn = false;
    const QString openFiles = form.OpenFiles().trimmed();
    if (!openFiles.isEmpty()) RunEventLabelByName(To1252(openFiles));
    // The form is not bound or refreshed for a program that has ended, but `name` still tells the
    // caller that the load succeeded.
    if (p->Destroyed()) return;
    BindFormControls(form);
    // There is no fallback to START here: that label belongs to the start of a program.
    if (!onStart.isEmpty()) RunEventLabelByName(To1252(onStart));
    if (p->Destroyed()) return;
    CmdREFRESHFORM(*p);
}

}  // namespace qel::forms
