// Saving the attachments of a received message into a folder. The name an attachment
// carries is outside input: it may hold folders, a drive, ".." or control bytes.
//
// Invariants:
//  - An attachment is saved only under its base name, straight inside the folder: folders
//    and a drive letter are cut off, control bytes and surrounding blanks dropped, and a
//    name that is then empty, "." or ".." is refused.
//  - What the save replaces is a file or a link of that name, never a folder, and the new
//    file is made afresh (a link is removed, not followed), so nothing outside the folder
//    is written or deleted.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qel::mail {

// The base name an attachment may be saved under (cp1252); nothing when it has none.
std::optional<std::string> SafeAttachmentName(std::string_view name);

// Saves `content` as `name` (a SafeAttachmentName) in `folder`, replacing a file of that
// name; the file's path, or nothing with `problem` set.
std::optional<std::filesystem::path> SaveAttachment(const std::filesystem::path& folder,
                                                    std::string_view name,
                                                    std::string_view content,
                                                    std::string& problem);

}  // namespace qel::mail
