// X_CHARGE: the card-payment terminal. Operation 1 names the transaction folder that the
// payment software watches, operations 2 and 4 to 12 drop a one-line request there, operation
// 3 reads the answer to the last one, operation 13 asks for a report and puts its lines into
// a list of the current form, and operations 14 to 20 drive the PIN pad's automation object.
//
// Invariants:
//  - Card data stays between the program and the payment software: no request, answer, field
//    or PIN pad result goes to a box, a warning, the trace or a log.
//  - Every wait for the payment software is bounded by the settings ([X-Charge] "AnswerWait",
//    "ReportWait") and paints the screen only (functions/outside_wait.h).
//  - A program reads the answer to its own last request; only a program that wrote none reads
//    the last one of the runtime.
//  - An answer is taken only once it is whole (a line end is there, or the file stopped
//    growing), so the file is never deleted while the software still writes it.
#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/output/control_services.h"
#include "core/program/program.h"
#include "core/program/run_errors.h"
#include "core/runtime/startup_settings.h"
#include "core/shared/runtime_services.h"
#include "core/shared/runtime_settings.h"
#include "core/values/text_utils.h"
#include "functions/arguments.h"
#include "functions/families.h"
#include "functions/outside_wait.h"
#include "functions/xcharge.h"
#include "functions/xcharge_files.h"
#include "platform/dialogs.h"
#include "platform/ini_file.h"
#include "platform/paths.h"

namespace qel {

namespace {

using std::chrono::milliseconds;

constexpr std::string_view kNotInitializedText =
    "X-Charge interface not Initialized \v\rThis may be that X-charge software in not install "
    "on your system";
constexpr std::string_view kNotRecognizedText = "X-charge command not recognized";
constexpr std::string_view kNoAnswerText = " N No Answer from Server.. X-charge may not be running";
constexpr std::string_view kNoFileText = "NOFile";
constexpr std::string_view kPinPadMissingText = "The Pin Pad Device has not been install Correctly";
constexpr std::string_view kPinPadNotReadyText = "Device not initalized";
constexpr std::string_view kUnsafeValueText =
    "The card-payment request was not written: one of its values holds a double quote or a "
    "line break, which would change the fields the payment software reads.";

constexpr milliseconds kAnswerPollInterval{200};
constexpr milliseconds kReportPollInterval{100};

// The request of an operation: its code and, for each field after the code, the argument it
// takes (0: a field left empty).
struct RequestLayout {
    int32_t operation;
    std::string_view code;
    std::array<uint8_t, 10> arguments;
    uint8_t count;
};

constexpr std::array<RequestLayout, 11> kRequests = {{
    {2, "C1", {9, 5, 2, 3, 4, 8, 7, 6}, 8},
    {4, "D1", {9, 7, 5, 6, 4, 2, 0, 3, 8, 10}, 10},
    {5, "C2", {6, 5, 2, 3, 4, 7}, 6},
    {6, "C3", {6, 5, 2, 3, 4}, 5},
    {7, "CR", {6, 5, 2, 3, 4}, 5},
    {8, "C5", {9, 5, 2, 3, 4, 6, 7, 8}, 8},
    {9, "C6", {9, 5, 2, 3, 4, 8, 7, 6}, 8},
    {10, "D3", {9, 7, 5, 6, 4, 2, 0, 3, 8, 10}, 10},
    {11, "K1", {8, 3, 5, 2, 4, 6, 7}, 7},
    {12, "K2", {7, 3, 4, 2, 5, 6}, 6},
    {13, "XC_REPORT", {2, 3, 4, 5, 6}, 5},
}};

constexpr int32_t kReportOperation = 13;

const RequestLayout* LayoutOf(int32_t operation)
{
    for (const RequestLayout& r : kRequests)
        if (r.operation == operation) return &r;
    return nullptr;
}

void Box(std::string_view text)
{
    Dialogs().messageBox({std::string(text), Settings().caption, MB_OK});
}

void SetLogical(TPrgData& p, bool value)
{
    SetLogicalResult(p, value ? 1 : 0, ResultRef(p));
}

// ---- The transaction folder and requests ----------------------------------------------------

void SetFolder(TPrgData& p)
{
    std::string folder = ArgTrimmed(p, 2);
    if (folder.empty()) {
        const IniFile ini(SettingsFilePath(Settings().iniFolder));
        folder = ini.readString("X-Charge", "TRANSACTIONDIR", "");
    }
    XChargeRuntimeState().xChargeFolder = folder;
    SetLogical(p, !folder.empty());
}

// Writes the operation's request; whether it was delivered.
bool WriteRequest(TPrgData& p, const RequestLayout& layout)
{
    XChargeState& state = XChargeRuntimeState();
    if (state.xChargeFolder.empty()) {
        Box(kNotInitializedText);
        return false;
    }
    std::vector<std::string> fields;
    for (std::size_t i = 0; i < layout.count; ++i) {
        const int argument = layout.arguments[i];
        fields.push_back(argument == 0 ? std::string() : ValueText(p, Arg(p, argument)));
    }
    if (!RequestFieldsFit(fields)) {
        RunWarning(kUnsafeValueText);
        return false;
    }
    const std::optional<std::filesystem::path> folder = ResolvePath(state.xChargeFolder);
    if (!folder) return false;
    const RequestFile request = WriteRequestFile(*folder, RequestLine(layout.code, fields));
    if (!request.temporary.empty()) {
        state.xChargeRequestName = request.temporary;
        p.xChargeRequest = request.temporary.string();
    }
    return request.delivered;
}

std::filesystem::path LastRequestOf(const TPrgData& p)
{
    if (!p.xChargeRequest.empty()) return p.xChargeRequest;
    return XChargeRuntimeState().xChargeRequestName;
}

// Whether an answer file is whole: it holds a line end (the answer line is complete), or
// it is there and has not grown since the last look.
class AnswerWatch {
public:
    AnswerWatch(std::filesystem::path file, bool lineEnough)
        : file_(std::move(file)), lineEnough_(lineEnough)
    {
    }
    bool Whole()
    {
        std::optional<std::string> text = ReadAnswerFile(file_);
        if (!text) {
            last_.reset();
            return false;
        }
        const bool whole = (lineEnough_ && text->find_first_of("\r\n") != std::string::npos) ||
                           (last_ && *last_ == *text);
        last_ = std::move(text);
        return whole;
    }
    // What the file held at the last look.
    const std::optional<std::string>& Text() const { return last_; }

private:
    std::filesystem::path file_;
    bool lineEnough_;
    std::optional<std::string> last_;
};

// The first line of the answer, the file deleted; nothing when there is no answer file.
std::optional<std::string> TakeAnswerLine(const std::filesystem::path& answer,
                                          std::optional<std::string> text)
{
    if (!text) text = ReadAnswerFile(answer);
    if (!text) return std::nullopt;
    std::error_code error;
    std::filesystem::remove(answer, error);
    const std::vector<std::string> lines = TextLines(*text);
    return lines.empty() ? std::string() : lines.front();
}

void ReadAnswer(TPrgData& p)
{
    const std::filesystem::path request = LastRequestOf(p);
    const std::filesystem::path answer = request.empty() ? request : AnswerFileOf(request);
    std::string result;
    if (ArgInt(p, 2) == 1) {
        result = std::string(kNoFileText);
        if (!answer.empty())
            if (std::optional<std::string> line = TakeAnswerLine(answer, std::nullopt))
                result = *line;
    } else {
        result = std::string(kNoAnswerText);
        if (!answer.empty()) {
            AnswerWatch watch(answer, true);
            const bool whole =
                WaitForOutside(milliseconds(Settings().xChargeAnswerWaitMs), kAnswerPollInterval,
                               [&] { return watch.Whole(); });
            // At the end of the wait a file still being written is taken as it stands.
            if (whole || watch.Text())
                if (std::optional<std::string> line = TakeAnswerLine(answer, watch.Text()))
                    result = *line;
        }
    }
    SetAlphaResult(p, result, ResultRef(p));
}

// The report's lines into the list that arguments 7 and 8 name; the number of lines it
// then holds, 0 when the answer never came or there is no such list.
int32_t ReadReport(TPrgData& p)
{
    AnswerWatch watch(AnswerFileOf(LastRequestOf(p)), false);
    if (!WaitForOutside(milliseconds(Settings().xChargeReportWaitMs), kReportPollInterval,
                        [&] { return watch.Whole(); }))
        return 0;
    const std::string object = ArgTrimmed(p, 7);
    const std::string property = ArgTrimmed(p, 8);
    const std::vector<std::string> lines = TextLines(*watch.Text());
    if (!Services().forms->SetListLines(p, object, property, lines)) return 0;
    return static_cast<int32_t>(lines.size());
}

void Request(TPrgData& p, const RequestLayout& layout)
{
    const bool delivered = WriteRequest(p, layout);
    if (layout.operation != kReportOperation) return SetLogical(p, delivered);
    SetIntResult(p, delivered ? ReadReport(p) : 0, ResultRef(p));
}

// ---- The PIN pad -----------------------------------------------------------------------------

void CreatePinPad(TPrgData& p)
{
    XChargeState& state = XChargeRuntimeState();
    state.pinPadObject = CreateAutomationObject(kPinPadObjectName);
    if (!state.pinPadObject) Box(kPinPadMissingText);
    SetLogical(p, state.pinPadObject != nullptr);
}

std::string ResultMessage(AutomationObject& pad, std::string_view method, AutomationValue code)
{
    std::array<AutomationValue, 1> args{std::move(code)};
    return AutomationText(pad.Call(method, args));
}

// The text of the pad's own result, for the methods that leave it in its "result".
std::string PropertyResultMessage(AutomationObject& pad)
{
    return ResultMessage(pad, "getresultmessage", pad.Property("result"));
}

std::string DrivePinPad(TPrgData& p, AutomationObject& pad, int32_t operation)
{
    const AutomationValue window = static_cast<int32_t>(p.screen.currentForm);
    switch (operation) {
    case 15: {
        std::array<AutomationValue, 1> args{window};
        return ResultMessage(pad, "GetResultMessage", pad.Call("editsetup", args));
    }
    case 16: {
        std::array<AutomationValue, 5> args{window, ValueText(p, Arg(p, 2)),
                                            ValueText(p, Arg(p, 3)), std::string(),
                                            std::string()};
        const AutomationValue n = pad.Call("PromptDebitPIN", args);
        if (AutomationInt(n) != 0) return ResultMessage(pad, "GetResultMessage", n);
        return "[" + AutomationText(args[4]) + "][" + AutomationText(args[3]) + "]";
    }
    case 17:
        pad.Call("close", {window});
        return PropertyResultMessage(pad);
    case 18:
        pad.Call("DisplayText", {window, ValueText(p, Arg(p, 2))});
        return PropertyResultMessage(pad);
    case 19:
        pad.Call("Showlogo", {window});
        return PropertyResultMessage(pad);
    default: {  // 20
        std::array<AutomationValue, 3> args{window, ValueText(p, Arg(p, 2)), std::string()};
        if (AutomationInt(pad.Call("PromptSignature", args)) != 0)
            return PropertyResultMessage(pad);
        return AutomationText(args[2]);
    }
    }
}

void PinPad(TPrgData& p, int32_t operation)
{
    AutomationObject* pad = XChargeRuntimeState().pinPadObject.get();
    const std::string text = pad ? DrivePinPad(p, *pad, operation) : std::string(kPinPadNotReadyText);
    SetAlphaResult(p, text, ResultRef(p));
}

void FnX_CHARGE(TPrgData& p)
{
    const int32_t operation = ArgInt(p, 1);
    if (operation == 1) return SetFolder(p);
    if (operation == 3) return ReadAnswer(p);
    if (operation == 14) return CreatePinPad(p);
    if (operation >= 15 && operation <= 20) return PinPad(p, operation);
    if (const RequestLayout* layout = LayoutOf(operation)) return Request(p, *layout);
    Box(kNotRecognizedText);
}

const FunctionEntry kFunctions[] = {
    {"X_CHARGE", FnX_CHARGE},
};

}  // namespace

XChargeState& XChargeRuntimeState()
{
    static XChargeState state;
    return state;
}

std::span<const FunctionEntry> XChargeFunctions()
{
    return kFunctions;
}

}  // namespace qel
