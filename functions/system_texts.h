// The texts the system functions build from version numbers, as pure functions, so that their
// rules can be checked without a program. Internal to functions/.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/runtime/data_engine_info.h"

namespace qel {

// A four-part file version as "6.5 Build 3.12": a last part ".0" dropped, then the part
// before the second "." and the rest after " Build ". A version with fewer parts as given.
std::string VersionBuildText(std::string_view fileVersion);

// What VER answers for an engine letter: "L" the local engine, "R" the requester, "S" the
// server, each as major "." minor and the platform's word; "B" all that are there.
std::string EngineVersionText(const EngineVersionRecord& record, char letter);

// The table engine's four digits abcc as "a.b.cc".
std::string TableEngineVersionText(int32_t version);

// The kernel's release and version as OS answers them: "6.1.0 #1 SMP ..." (the release's
// first three numbers, then the version text), and with `dos` "DOS" and major.minor shown
// five wide with two decimals.
std::string OsVersionText(std::string_view release, std::string_view version, bool dos);

}  // namespace qel
