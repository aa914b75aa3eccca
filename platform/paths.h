// Windows-style file names on Linux.
//
// Programs, settings files and dictionaries name files the Windows way ("C:\DATA\cust.dbf",
// "..\FORMS\X.DFM", "cust.DBF"), as cp1252 bytes and in any case. This layer turns such a
// name into the Linux file it means. Invariants:
//  - A name is read with "\" and "/" alike; a drive letter stands for a configured folder
//    (every letter is "/" until configured); "\\server\share" names are refused unless that
//    share is configured.
//  - "." and ".." are applied to the text, as Windows does, and ".." never climbs above the
//    root the name started from (a drive's folder, a share's folder, or "/"). The current
//    drive is the configured root that most closely holds the base folder: "\x" starts at
//    it, and "C:x" starts at the base folder when C is the current drive, else at C's root.
//  - An existing file is found component by component: the exact name first, else the one
//    equal without regard to case by the 1252 table; among several, the first in byte order
//    of the on-disk names, so the answer never depends on directory order.
//  - A new file keeps its given name, unless that name exists in another case: then the
//    existing file is the answer, so one folder never gets "cust.dbf" and "CUST.DBF".
//  - A name with a NUL byte is refused: it would cut the Linux name short.
//
// The Extract* helpers are pure text functions on cp1252 names with Windows meaning; they
// touch no file.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qel {

// The drive table. Process-wide; set at start-up (and by tests). A root that is not
// absolute is taken against the current folder. False for a letter outside A..Z.
bool SetDriveRoot(char letter, const std::filesystem::path& root);
// Empty for a letter outside A..Z.
std::filesystem::path DriveRoot(char letter);
// `share` is "\\server\share" (either separator, any case). False when it is not of that form.
bool SetUncRoot(std::string_view share, const std::filesystem::path& root);
// Every letter back to "/", every share forgotten.
void ClearDriveRoots();

// The textual step only: the absolute Linux name (UTF-8) that `name` means, relative names
// taken against `base` (a Linux folder; empty means the current folder). nullopt for an
// empty name, a NUL byte or an unconfigured share.
std::optional<std::filesystem::path> ToLinuxPath(std::string_view name,
                                                 const std::filesystem::path& base = {});

// The existing file or folder `name` means; nullopt when some component does not exist.
std::optional<std::filesystem::path> ResolvePath(std::string_view name,
                                                 const std::filesystem::path& base = {});

// The entry `name` (one component, UTF-8) of the existing Linux folder `folder`, by the rule
// every name follows: the exact spelling, else the first in byte order that equals it
// without regard to case. nullopt when there is none.
std::optional<std::filesystem::path> FindInFolder(const std::filesystem::path& folder,
                                                  const std::string& name);

// Where a file (or folder) about to be created under `name` goes: the folder part must exist;
// the last component is kept as given unless it exists in another case.
std::optional<std::filesystem::path> ResolveNewPath(std::string_view name,
                                                    const std::filesystem::path& base = {});

// Name helpers. "\" and "/" are separators, a letter and ":" at the start a drive.
std::string ExtractFileName(std::string_view name);
// With the trailing separator ("C:\DATA\").
std::string ExtractFilePath(std::string_view name);
// Without it ("C:\DATA"), except at a root, which keeps it ("C:\", "\").
std::string ExtractFileDir(std::string_view name);
// With the dot; "" when the file name has none.
std::string ExtractFileExt(std::string_view name);
std::string ChangeFileExt(std::string_view name, std::string_view ext);
// `ext` with its dot: HasExtensionNoCase(name, ".RUN").
bool HasExtensionNoCase(std::string_view name, std::string_view ext);
std::string IncludeTrailingBackslash(std::string_view name);

}  // namespace qel
