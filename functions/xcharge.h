// The card-payment terminal's runtime-wide state, which X_CHARGE keeps from call to call for
// the whole run and shares among all programs: the transaction folder, the last request any
// program wrote, and the PIN pad object. Each program also keeps its own last request
// (TPrgData::xChargeRequest), which its answers are read by; the runtime-wide one serves a
// program that wrote none.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "platform/automation.h"

namespace qel {

// The automation object of the PIN pad.
inline constexpr std::string_view kPinPadObjectName = "PINPadDevice.PINPad";

struct XChargeState {
    std::string xChargeFolder;                       // as the program or the settings name it
    std::filesystem::path xChargeRequestName;        // the temporary name of the last request
    std::unique_ptr<AutomationObject> pinPadObject;  // until the runtime ends
};

XChargeState& XChargeRuntimeState();

}  // namespace qel
