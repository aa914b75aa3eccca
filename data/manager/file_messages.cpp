// The texts of numbered messages as file commands use them, the confirmation before a save
// or delete, the question after the lock retries (AskLockRetry), and the report of a failed file command.
//
// Invariants: every box goes through the dialog service; a message that ERRMSG lacks gives
// an empty text (or the missing-message warning of the error routines), never a crash.
#include <algorithm>

#include "core/output/control_services.h"
#include "core/program/program.h"
#include "core/program/run_error_numbers.h"
#include "core/program/run_errors.h"
#include "core/shared/runtime_services.h"
#include "core/values/values.h"
#include "core/vm/operands.h"
#include "core/vm/traps.h"
#include "data/dictionary/dictionary.h"
#include "data/manager/data_manager.h"
#include "platform/dialogs.h"

namespace qel::files {

namespace {

inline constexpr int kLockMessageMs = 3000;

}  // namespace

bool TBtrv::GetErrorMessage(TFldDesc& desc, std::size_t operandOffset, int defaultNumber,
                            std::string& text)
{
    desc = TFldDesc{};
    text.clear();
    int number = 0;
    TPrgData* program = CurrentProgram();
    if (program != nullptr &&
        operandOffset + kOperandSize <= static_cast<std::size_t>(program->run.loadedOperandLength)) {
        ResolveOperand(*program, GetOperand(*program, operandOffset), desc);
        switch (desc.type) {
        case kTypeAlpha:
            text = ValueToTextUntrimmed(desc);
            return true;
        case kTypeByte:
        case kTypeShort:
        case kTypeReal:
        case kTypeLong:
            number = ValueToInt(desc);
            break;
        default:
            break;
        }
    }
    if (number == 0) number = defaultNumber;
    const std::optional<std::string> found = dictionary_.ErrorMessage(number);
    if (!found) {
        lastStatus_ = kStatusEof;
        return false;
    }
    text = *found;
    return true;
}

bool TBtrv::SeekErrMsg(int number)
{
    return dictionary_.SeekErrMsg(number);
}

std::string TBtrv::InsertName(std::string_view text, std::string_view name)
{
    std::string out(text);
    const std::size_t at = out.find('@');
    if (at != std::string::npos) out.replace(at, 1, name);
    return out;
}

int TBtrv::ConfirmBox(std::string_view name, int32_t handle, int messageNumber,
                      std::string_view caption)
{
    static_cast<void>(name);
    std::string text = dictionary_.ErrorMessage(messageNumber).value_or(std::string());
    if (const TFileControl* slot = Slot(handle)) text = InsertName(text, slot->path);
    BoxRequest box;
    box.text = std::move(text);
    box.caption = std::string(caption);
    box.flags = MB_OKCANCEL | MB_ICONQUESTION;
    return Dialogs().messageBox(box);
}

bool TBtrv::AskLockRetry(std::string_view fileName, int trapNumber)
{
    TPrgData* program = CurrentProgram();
    const bool ignored = program != nullptr && GetTrap(*program, trapNumber).kind == kTrapIgnore;
    const std::string name = TrimRight(fileName);
    std::optional<std::string> text =
        dictionary_.ErrorMessage(ignored ? kErrLockIgnored : kErrLockRetryQuestion);
    if (!ignored) {
        // Without its text the question still has to be asked: answering "yes" unasked
        // would retry for ever.
        BoxRequest box;
        box.text = text ? InsertName(*text, name)
                        : "The file " + name + " is in use by another user.  Do you want to try again?";
        box.caption = "File Locked";
        box.flags = MB_YESNO | MB_ICONQUESTION;
        return Dialogs().messageBox(box) == IDYES;
    }
    if (!text) return true;
    if (program != nullptr && program->formProgram) {
        std::string shown = InsertName(*text, name);
        if (shown.empty())
            shown = "we have no Idea what this error is or how to fix it. \r\n" + name;
        RunWarning(shown);
    } else {
        // Long enough to be read; a key ends it sooner.
        Services().screen->ShowMessageWindow(InsertName(*text, name), false, kLockMessageMs);
    }
    return true;
}

void TBtrv::ReportFileError(int32_t failureLabel, int32_t handle, int messageNumber,
                            int32_t status)
{
    const TFileControl* slot = handle != 0 ? Slot(handle) : nullptr;
    if (slot == nullptr || failureLabel == -1) return;
    const std::string path = slot->path;
    const int length = static_cast<int>(path.size());
    if (messageNumber != 0) {
        RunWarningNamed(failureLabel, messageNumber, path, length, status);
    } else if (slot->IsBtrieve()) {
        RunWarningNamed(failureLabel, kErrBtrieveStatus, path, length, status);
    } else if (slot->IsTable()) {
        if (failureLabel > 0) {
            if (TPrgData* program = CurrentProgram()) JumpToLabel(*program, failureLabel);
        } else {
            RunWarning("CodeBase Error - " + path + " Status: " + std::to_string(status));
        }
    } else {
        RunWarningNamed(failureLabel, kErrTextFile, path, length, 0);
    }
}

}  // namespace qel::files
