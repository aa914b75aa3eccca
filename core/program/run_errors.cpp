// Run-time warnings and fatal errors.
#include "core/program/run_errors.h"

#include "core/program/error_messages.h"
#include "core/program/program.h"
#include "core/program/trace.h"
#include "core/runtime/sys_data.h"
#include "core/shared/runtime_settings.h"
#include "platform/dialogs.h"

namespace qel {
namespace {

// A form program runs its statements only inside event runs; between them its statement
// buffer holds the last one that ran, whose line has nothing to do with a report that a
// click or a key raises, so such a report names no line.
std::optional<SourcePosition> CurrentPosition()
{
    const TPrgData* program = CurrentProgram();
    if (!program || !program->HasLineInfo()) return std::nullopt;
    if (program->formProgram && program->run.eventNesting == 0) return std::nullopt;
    return SourcePosition{program->SourceName(), program->SourceLine()};
}

std::string CurrentCaption(RunErrorKind kind)
{
    return RunErrorCaption(kind, CurrentPosition());
}

// A numbered text the table does not hold is reported as such, as a warning. A fatal error
// still must not let the program go on with whatever failed, so it stops the program, even a
// form program, whose event would otherwise only end.
void ReportMissingText(int number, RunErrorKind kind)
{
    ShowRunMessage(MissingErrorMessageText(number), CurrentCaption(RunErrorKind::Warning), true);
    if (kind == RunErrorKind::Fatal) {
        Settings().fatalErrorReported = true;
        if (TPrgData* program = CurrentProgram()) program->run.stopFlag = true;
    }
}

// The box may have let other code run and change the current program, so the program is
// looked up afresh: the one current now is the one whose run goes on from here.
void EndAfterFatal()
{
    Settings().fatalErrorReported = true;
    TPrgData* program = CurrentProgram();
    if (!program) return;
    if (program->formProgram) {
        program->run.eventReturn = true;
    } else {
        program->run.stopFlag = true;
    }
}

// `named`: the name goes into the text's "@"; otherwise the text is shown as stored.
void ReportNumbered(RunErrorKind kind, int number, std::string_view name, int nameLength, int extra,
                    bool named)
{
    const std::optional<std::string> stored = ErrorMessageText(number);
    if (!stored) {
        ReportMissingText(number, kind);
        return;
    }
    const std::string text =
        named ? PutNameInText(*stored, name, nameLength, extra, kind) : TrimTrailingBlanks(*stored);
    const bool warning = kind == RunErrorKind::Warning;
    ShowRunMessage(text, CurrentCaption(kind), warning);
    if (!warning) EndAfterFatal();
}

}  // namespace

void RunWarning(std::string_view text)
{
    ShowRunMessage(text, CurrentCaption(RunErrorKind::Warning), true);
}

void RunWarningNo(int number)
{
    ReportNumbered(RunErrorKind::Warning, number, {}, 0, 0, false);
}

void RunWarningNamed(int32_t errorLabel, int number, std::string_view name, int nameLength,
                     int extra)
{
    if (errorLabel == -1) return;
    if (errorLabel > 0) {
        // Without a program there is nowhere to jump; the warning at least tells what failed.
        if (TPrgData* program = CurrentProgram()) {
            JumpToLabel(*program, errorLabel);
            return;
        }
    }
    ReportNumbered(RunErrorKind::Warning, number, name, nameLength, extra, true);
}

void RunFatal(std::string_view text)
{
    ShowRunMessage(text, CurrentCaption(RunErrorKind::Fatal), false);
    EndAfterFatal();
}

void RunWarningAt(std::string_view text, const SourcePosition& where)
{
    ShowRunMessage(text, RunErrorCaption(RunErrorKind::Warning, where), true);
}

void RunFatalAt(std::string_view text, const SourcePosition& where)
{
    ShowRunMessage(text, RunErrorCaption(RunErrorKind::Fatal, where), false);
    EndAfterFatal();
}

void RunFatalNo(int number)
{
    ReportNumbered(RunErrorKind::Fatal, number, {}, 0, 0, false);
}

void RunFatalNamed(int number, std::string_view name, int nameLength, int extra)
{
    ReportNumbered(RunErrorKind::Fatal, number, name, nameLength, extra, true);
}

void EnlargeMessageBox(BoxRequest& box)
{
    box.enlargePercent = Settings().msgSizeChg;
    if (SysDataExists()) box.buttonGap = SysData().display.colPixels;
}

void ShowRunMessage(std::string_view text, std::string_view caption, bool warning)
{
    BoxRequest box;
    box.caption = caption.empty() ? std::string("Warning") : std::string(caption);
    // Fatal errors get the warning sound too.
    Dialogs().beep(MB_ICONWARNING);
    box.text = TrimTrailingBlanks(text).empty() ? box.caption : std::string(text);
    box.flags = MB_OK | (warning ? MB_ICONWARNING : MB_ICONERROR) | MB_TOPMOST;
    EnlargeMessageBox(box);
    Dialogs().messageBox(box);
    TraceError(box.text);
}

}  // namespace qel
