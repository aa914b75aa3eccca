// FAX: one fax to one recipient through the fax software (functions/fax_component.h). The
// result is L, true when the software took the fax without error; a failure shows its text.
//
// Invariants:
//  - Without a number nothing is started: the warning and false.
//  - The component is freed on every path, so the fax software is always told "Done"; an
//    error the component raises ("WinFax Check") still leaves the function.
#include <chrono>
#include <memory>
#include <span>
#include <string>

#include "core/program/program.h"
#include "core/program/run_errors.h"
#include "core/runtime/startup_settings.h"
#include "core/shared/runtime_settings.h"
#include "core/values/text_utils.h"
#include "functions/arguments.h"
#include "functions/families.h"
#include "functions/fax_component.h"
#include "platform/dialogs.h"

namespace qel {

namespace {

// A file name as the fax software takes it: with its folder (the current one when it names
// none); empty stays empty.
std::string FullName(const std::string& name)
{
    return name.empty() ? name : ExpandName(name, Settings().dataPath);
}

void FnFAX(TPrgData& p)
{
    const std::string number = ArgTrimmed(p, 1);
    if (number.empty()) {
        RunWarning("You must specify at least a phone number to send a fax");
        return SetLogicalResult(p, 0, ResultRef(p));
    }
    const std::string attachment = FullName(ArgTrimmed(p, 5));
    const std::string coverFile = FullName(ArgTrimmed(p, 6));

    const auto fax = std::make_unique<TRQMFax>();
    fax->ConfirmWait = std::chrono::milliseconds(Settings().faxConfirmWaitMs);
    TRecipient& to = fax->Recipients.emplace_back();
    to.LocalNumber = number;
    to.Name = ArgTrimmed(p, 2);
    to.Company = ArgTrimmed(p, 3);
    fax->Subject = ArgTrimmed(p, 4);
    fax->CoverText = TextLines(ArgTrimmed(p, 7));
    if (!attachment.empty()) fax->Attachments.push_back(attachment);
    fax->Cover = coverFile.empty() ? TCover::cQuickCover : TCover::cCoverFile;
    fax->CoverFile = coverFile;
    fax->PreviewBeforeSending = ArgBool(p, 8);
    if (ArgBool(p, 9)) fax->Resolution = TResolution::rFine;

    const bool sent = fax->Send();
    if (!sent) Dialogs().messageBox({fax->ResultText(), Settings().caption, MB_OK});
    SetLogicalResult(p, sent ? 1 : 0, ResultRef(p));
}

const FunctionEntry kFunctions[] = {
    {"FAX", FnFAX},
};

}  // namespace

std::span<const FunctionEntry> FaxFunctions()
{
    return kFunctions;
}

}  // namespace qel
