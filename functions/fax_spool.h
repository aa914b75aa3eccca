// The fax software of this runtime: an automation object that answers the calls a fax job is
// sent with and leaves each sent fax as a job in the spool folder of the settings ([Fax]
// "SpoolFolder"), for whatever sends faxes from there. No fax device is driven here.
//
// A job is a folder "QELFAX" + eight hexadecimal digits (its entry identifier) holding
// "fax.json" (recipients, cover, subject, options, the documents' names, UTF-8) and a copy of
// the cover file ("cover-" + its name) and of each attachment ("attachment-N-" + its name).
//
// Invariants:
//  - A job appears whole or not at all: it is built under a hidden name and renamed into
//    place. Its folder and files are readable by their owner only.
//  - A job is written only when it can be sent: a recipient with a number, a cover page or a
//    document, and every named file readable; otherwise the send answers the fax software's
//    error code for what is missing and leaves nothing behind.
//  - Without a spool folder there is no fax software: the object cannot be made.
#pragma once

#include <filesystem>
#include <memory>

#include "platform/automation.h"

namespace qel {

// The spool's answer when the job could not be written (a code the error table does not
// know, so it reads as an unknown error).
inline constexpr int32_t kFaxSpoolWriteFailed = 256;
// The longest number the spool takes; a longer one is refused as too long.
inline constexpr std::size_t kFaxSpoolMaxNumber = 64;

// The fax software over a spool folder.
std::unique_ptr<AutomationObject> MakeFaxSpool(const std::filesystem::path& folder);

// Installs the spool as the fax software's object; it serves the settings' spool folder,
// or none when the settings name no folder that exists.
void InstallFaxSpool();

}  // namespace qel
