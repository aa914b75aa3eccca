// What the function library's pickers share: the dialog service (platform/dialogs.h) is
// handed resolved Linux folders. Internal to functions/.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/codepage.h"
#include "platform/paths.h"

namespace qel {

// The Linux folder a picker starts in; the name as given when it names no folder here.
inline std::string PickerFolder(std::string_view folder)
{
    const std::optional<std::filesystem::path> path = ResolvePath(folder);
    return path ? path->string() : Utf8From1252(folder);
}

}  // namespace qel
