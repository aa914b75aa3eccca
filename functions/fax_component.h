// TRQMFax: a fax job (recipients, cover page, subject, attachments, options) and its send
// through the fax software's automation object "WinFax.SDKSend", by a fixed sequence of
// calls. FAX fills one from its arguments, sends it and frees it. Internal to functions/.
//
// Invariants:
//  - Every call of the object but the questions (GetLastError, IsEntryIDReady,
//    IsReadyToPrint) goes through WinFaxCheck, which throws WinFaxCheckError on a non-zero
//    answer: the send ends there.
//  - The object is owned by the component: "Done" is called on it whenever the component
//    lets it go, on a failed send and an error thrown alike.
//  - The waits for the entry identifier and for printing are bounded by `ConfirmWait`.
//  - A failed send never reads as success: ResultText says what failed, also when there was
//    no fax software or it never confirmed the fax.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/automation.h"
#include "platform/calendar.h"

namespace qel {

inline constexpr std::string_view kFaxObjectName = "WinFax.SDKSend";
inline constexpr std::string_view kFaxSoftwareMissingText = "Fax software not available";
inline constexpr std::string_view kFaxNotConfirmedText =
    "The fax software did not confirm the fax in time.";

enum class TCover { cNoCover, cQuickCover, cCoverFile };
enum class TResolution { rStandard, rFine };
enum class TDelivery { dSendNow, dScheduled, dOffPeak, dHold };
enum class TPriority { pLow, pNormal, pHigh };

struct TRecipient {
    std::string Name;
    std::string Company;
    std::string CountryCode;
    std::string AreaCode;
    std::string LocalNumber;
    TDelivery Delivery = TDelivery::dSendNow;
    PackedDate ScheduledDate = DateTimeToPackedDate(Now());
    PackedTime ScheduledTime;
    TPriority Priority = TPriority::pNormal;
};

class WinFaxCheckError : public std::runtime_error {
public:
    WinFaxCheckError() : std::runtime_error("WinFax Check") { }
};

class TRQMFax;

// Turns the object's events into the component's: dispatch number 1 is OnEntryIDReady, 2
// OnReceivedEvent, 3 OnStatus.
class TEventSink final : public AutomationEvents {
public:
    explicit TEventSink(TRQMFax& owner) : owner_(owner) { }
    int32_t Event(int32_t dispatchId, std::span<const AutomationValue> args) override;

private:
    TRQMFax& owner_;
};

class TRQMFax {
public:
    // Starts the fax software; without it the component has no object (and says nothing).
    TRQMFax();
    ~TRQMFax();
    TRQMFax(const TRQMFax&) = delete;
    TRQMFax& operator=(const TRQMFax&) = delete;

    static constexpr std::string_view About = "ver 2.0";

    std::string Name;  // the component's name, the client identifier of a printing send
    std::vector<TRecipient> Recipients;
    bool NeedEntryID = true;
    bool PrintFromApplication = false;
    TCover Cover = TCover::cQuickCover;
    std::vector<std::string> CoverText;
    std::string CoverFile;
    TResolution Resolution = TResolution::rStandard;
    std::string Subject;
    bool PreviewBeforeSending = false;
    bool DeleteAfterSend = false;
    bool UseCreditCard = false;
    bool ShowCallProgress = false;
    bool Billing = false;
    std::string BillingKeywords;
    std::string BillingCode;
    std::vector<std::string> Attachments;
    bool ShowSendScreen = false;
    // How long Send waits for the entry identifier or for printing.
    std::chrono::milliseconds ConfirmWait{60000};

    std::function<void(TRQMFax&, const std::string& entryId, int16_t index)> OnEntryIDReady;
    std::function<void(TRQMFax&, const std::string& entryId)> OnReceivedEvent;
    std::function<void(TRQMFax&, const std::string& entryId)> OnStatus;

    bool HasSoftware() const { return object_ != nullptr; }
    // True when the fax software took the job without error.
    bool Send();
    // What the last send ended with.
    std::string ResultText() const;
    int32_t LastError() const { return lastError_; }

private:
    enum class Failure { None, NoSoftware, NotConfirmed };

    void Check(std::string_view method, std::initializer_list<AutomationValue> args = {});
    void Release();
    bool Start();
    void SendCover();
    void SendRecipient(const TRecipient& r);
    bool AwaitConfirmation();

    std::unique_ptr<AutomationObject> object_;
    TEventSink sink_{*this};
    int32_t lastError_ = 0;
    Failure failure_ = Failure::None;
};

// The text of a fax software error code.
std::string_view FaxErrorText(int32_t code);

}  // namespace qel
