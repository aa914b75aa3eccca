// The fax job and its send. See fax_component.h.
#include "functions/fax_component.h"

#include <cstdio>

#include "functions/outside_wait.h"

namespace qel {

namespace {

// Drives fax software through an automation object, from cover page and recipients to the send and
// the text of its outcome. The constructor gets an object, and each send replaces it with a fresh
// one before passing its settings, so nothing set on the old object is relied on. Nearly every
// call goes through Check, which turns a nonzero answer into an exception that leaves the send.
// Events come back through the sink to the owner's optional handlers. ResultText reads the failure
// kind and last error code that Send stored, so it is meaningful after a send.
constexpr std::chrono::milliseconds kConfirmPollInterval{10};

// Strips spaces and tabs only, so line breaks stay. Blank text returns early because substr from
// npos would throw; " a b " has first 1 and last 3, which gives the 3 characters "a b".
std::string Trimmed(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const std::size_t last = text.find_last_not_of(" \t");
    return std::string(text.substr(first, last - first + 1));
}

// The remainder cuts a full year to its last two digits: 2009 gives 9, printed as "09".
std::string TwoDigits(int value)
{
    char text[8];
    std::snprintf(text, sizeof text, "%02d", value % 100);
    return text;
}

// "12/31/09".
std::string DateText(PackedDate d)
{
    return TwoDigits(d.month()) + "/" + TwoDigits(d.day()) + "/" + TwoDigits(d.year());
}

// "23:59:59".
std::string TimeText(PackedTime t)
{
    return TwoDigits(t.hours()) + ":" + TwoDigits(t.minutes()) + ":" + TwoDigits(t.seconds());
}

// An event that carries fewer arguments than expected yields empty text instead of a read past the
// span.
std::string EventText(std::span<const AutomationValue> args, std::size_t i)
{
    return i < args.size() ? AutomationText(args[i]) : std::string();
}

}  // namespace

// Codes are matched whole, not as bit flags: 48 is neither 16 nor 32 and gives "<Unknown Error>".
std::string_view FaxErrorText(int32_t code)
{
    switch (code) {
    case 0:
        return "OK-Success.";
    case 1:
        return "No cover page or attachments in this send job.";
    case 2:
        return "No address has been specified.";
    case 3:
        return "A required entry ID was not specified.";
    case 4:
        return "Cover page filler error.";
    case 5:
        return "The attachment was not found in the attachment database.";
    case 6:
        return "The cover page was not found in the cover page database.";
    case 7:
        return "Could not set the current recipient, most likely the index is out of range.";
    case 8:
        return "No recipient was specified.";
    case 9:
        return "Transport type error, most likely index or name out of range.";
    case 10:
        return "Group recipient could not be set, most likely due to wrong group unique ID.";
    case 11:
        return "User recipient could not be set, most likely due to wrong user unique ID.";
    case 12:
        return "The unique ID could not be resolved to a group or a single user.";
    case 16:
        return "Number too long.";
    case 32:
        return "Broadcast error.";
    case 64:
        return "Broadcast invalid parameter.";
    case 128:
        return "No Internet Fax password.";
    default:
        return "<Unknown Error>";
    }
}

// Hands an event to the owner's handler by its dispatch id. A known event answers 0 even when no
// handler is set. Whatever a handler throws stops here and becomes an error code, so no C++
// exception reaches the caller that raised the event.
int32_t TEventSink::Event(int32_t dispatchId, std::span<const AutomationValue> args)
{
    try {
        switch (dispatchId) {
        case 1:
            if (owner_.OnEntryIDReady)
                owner_.OnEntryIDReady(owner_, EventText(args, 0),
                                      static_cast<int16_t>(args.size() > 1 ? AutomationInt(args[1])
                                                                           : 0));
            return 0;
        case 2:
            if (owner_.OnReceivedEvent) owner_.OnReceivedEvent(owner_, EventText(args, 0));
            return 0;
        case 3:
            if (owner_.OnStatus) owner_.OnStatus(owner_, EventText(args, 0));
            return 0;
        default:
            return kAutomationUnknownMember;
        }
    } catch (...) {
        return kAutomationException;
    }
}

// A std::exception during setup drops the object and does not leave the constructor. The empty
// object_ is what Send later reports as missing software.
TRQMFax::TRQMFax()
{
    object_ = CreateAutomationObject(kFaxObjectName);
    if (!object_) return;
    try {
        Check("LeaveRunning");
        object_->Connect(&sink_);
    } catch (const std::exception&) {
        object_.reset();
    }
}

TRQMFax::~TRQMFax()
{
    // A destructor cannot report: whatever "Done" answers, the object goes.
    try {
        Release();
    } catch (...) {
        object_.reset();
    }
}

// Needs a live object_, which it uses without a test. An answer of 0 means success; any other
// throws.
void TRQMFax::Check(std::string_view method, std::initializer_list<AutomationValue> args)
{
    if (AutomationInt(object_->Call(method, args)) != 0) throw WinFaxCheckError();
}

// Lets the object go, with "Done" said first; what "Done" answers is checked, but the object
// goes either way.
void TRQMFax::Release()
{
    if (!object_) return;
    // Moving the object into a local empties object_ at once and destroys the object on every way
    // out, including the throw below. The sink is disconnected before "Done".
    const std::unique_ptr<AutomationObject> object = std::move(object_);
    object->Connect(nullptr);
    if (AutomationInt(object->Call("Done", {})) != 0) throw WinFaxCheckError();
}

// A fresh object for the send: false when the software cannot be started again.
bool TRQMFax::Start()
{
    // The old object is let go before a new one is created. If creation fails, object_ stays empty
    // and later sends stop at their first test.
    Release();
    object_ = CreateAutomationObject(kFaxObjectName);
    if (!object_) return false;
    object_->Connect(&sink_);
    return true;
}

// Without a cover only the switch is sent. A quick cover and a cover file exclude each other, and
// a blank file name is not passed on.
void TRQMFax::SendCover()
{
    if (Cover == TCover::cNoCover) return Check("SetUseCover", {0});
    Check("SetUseCover", {1});
    if (Cover == TCover::cQuickCover) {
        Check("SetQuickCover", {1});
    } else {
        Check("SetQuickCover", {0});
        if (const std::string file = Trimmed(CoverFile); !file.empty())
            Check("SetCoverFile", {file});
    }
    // Lines are joined with CR LF between them, so "a" and "b" become "a\r\nb" with no trailing
    // break. If the result is empty, a single space is sent in its place.
    std::string text;
    for (std::size_t i = 0; i < CoverText.size(); ++i)
        text += (i > 0 ? "\r\n" : "") + CoverText[i];
    Check("SetCoverText", {text.empty() ? std::string(" ") : text});
}

// Describes one recipient through successive calls; "AddRecipient" comes last, once the number,
// delivery and priority are set. Empty country and area codes are skipped, while the other texts
// are sent even when empty.
void TRQMFax::SendRecipient(const TRecipient& r)
{
    Check("SetTo", {r.Name});
    Check("SetCompany", {r.Company});
    if (!r.CountryCode.empty()) Check("SetCountryCode", {r.CountryCode});
    if (!r.AreaCode.empty()) Check("SetAreaCode", {r.AreaCode});
    Check("SetNumber", {r.LocalNumber});
    switch (r.Delivery) {
    case TDelivery::dHold:
        Check("SetHold", {1});
        break;
    case TDelivery::dOffPeak:
        Check("SetOffPeak", {1});
        break;
    case TDelivery::dScheduled:
        Check("SetDate", {DateText(r.ScheduledDate)});
        Check("SetTime", {TimeText(r.ScheduledTime)});
        break;
    case TDelivery::dSendNow:
        break;
    }
    // The enumerator's value is shifted by one, so the one with value 0 is sent as 1.
    Check("SetPriority", {static_cast<int32_t>(r.Priority) + 1});
    Check("AddRecipient");
}

// Printing from an application takes precedence: it waits for readiness to print even if an entry
// ID is also wanted. With neither asked for, there is nothing to wait for and the answer is true
// at once.
bool TRQMFax::AwaitConfirmation()
{
    if (PrintFromApplication)
        return WaitForOutside(ConfirmWait, kConfirmPollInterval, [this] {
            return AutomationInt(object_->Call("IsReadyToPrint", {})) != 0;
        });
    if (!NeedEntryID) return true;
    return WaitForOutside(ConfirmWait, kConfirmPollInterval, [this] {
        return AutomationInt(object_->Call("IsEntryIDReady", {0})) != 0;
    });
}

bool TRQMFax::Send()
{
    failure_ = Failure::None;
    // The test of object_ comes first, so an object that could not be set up earlier is not
    // retried here.
    if (!object_ || !Start()) {
        failure_ = Failure::NoSoftware;
        return false;
    }
    if (PrintFromApplication && !Attachments.empty()) Check("SetClientID", {Name});
    Check("LeaveRunning");
    Check("ResetGeneralSettings");
    SendCover();
    Check("SetSubject", {Subject});
    Check("SetPreviewFax", {PreviewBeforeSending});
    Check("SetUseCreditCard", {UseCreditCard});
    Check("SetDeleteAfterSend", {DeleteAfterSend});
    Check("SetResolution", {Resolution == TResolution::rFine ? 1 : 0});
    Check("ShowCallProgess", {ShowCallProgress});
    Check("ShowSendScreen", {ShowSendScreen});
    if (PrintFromApplication) Check("SetPrintFromApp", {1});
    for (const TRecipient& r : Recipients) SendRecipient(r);
    // Lines that are blank after trimming are skipped, so they never become attachments.
    for (const std::string& line : Attachments)
        if (const std::string file = Trimmed(line); !file.empty())
            Check("AddAttachmentFile", {file});
    if (Billing) {
        Check("EnableBillingCodeKeyWords", {1});
        if (const std::string keywords = Trimmed(BillingKeywords); !keywords.empty())
            Check("SetKeywords", {keywords});
        if (const std::string code = Trimmed(BillingCode); !code.empty())
            Check("SetBillingCode", {code});
    }
    Check("Send", {NeedEntryID});
    // Read without Check because a nonzero code is a result to keep, not an exception: 2 makes
    // Send answer false and ResultText say "No address has been specified."
    lastError_ = AutomationInt(object_->Call("GetLastError", {}));
    if (lastError_ != 0) return false;
    if (!AwaitConfirmation()) {
        failure_ = Failure::NotConfirmed;
        return false;
    }
    return true;
}

// The failure kind is looked at before the code. An unconfirmed send has lastError_ 0, which alone
// would read "OK-Success."
std::string TRQMFax::ResultText() const
{
    switch (failure_) {
    case Failure::NoSoftware:
        return std::string(kFaxSoftwareMissingText);
    case Failure::NotConfirmed:
        return std::string(kFaxNotConfirmedText);
    case Failure::None:
        break;
    }
    return std::string(FaxErrorText(lastError_));
}

}  // namespace qel
