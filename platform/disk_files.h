// Files and folders on disk as programs name them: wildcard matches, renaming, deleting,
// copying, making folders, attributes and file times. Every name goes through the path
// resolver (platform/paths.h), so case and separators never decide whether a file is found.
//
// Invariants:
//  - Wildcards ("*" any run, "?" one character) are allowed in the last component only and
//    match without regard to case by the 1252 table; "*.*" matches every name. Matches come
//    in byte order of the on-disk names, so a listing never depends on directory order.
//  - A "normal" file is a regular file whose name does not start with a dot and that does
//    not carry the system attribute; folders, hidden and system files are never listed.
//  - Renaming never replaces an existing file, and nothing here follows a name into a folder
//    it was not given: a rename or copy whose target exists in another case finds that file.
//  - Attributes: R is the owner's write bit (clear: read-only), H a leading dot, D a folder;
//    A and S have no Linux meaning and live in the user extended attribute "user.qel.attrib"
//    where the file system keeps one. Setting H means a rename, which is refused.
//  - Names given back are cp1252, as programs read them.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qel {

// The names (without folder) of the normal files that match `pattern`, in byte order.
std::vector<std::string> MatchingFiles(std::string_view pattern);
// The size of the first normal file that matches; nullopt when none does.
std::optional<std::uintmax_t> FirstMatchSize(std::string_view pattern);

// True when the file was renamed; false when `to` exists already or the rename failed.
bool RenameDiskFile(std::string_view from, std::string_view to);
// True when the file (not a folder) was deleted.
bool DeleteDiskFile(std::string_view name);
// True when the source exists and its bytes now stand in `to` (an existing target is
// replaced).
bool CopyDiskFile(std::string_view from, std::string_view to);
// Makes the folder (with `parents`, every missing folder of the path); true when the
// folder exists afterwards.
bool MakeFolder(std::string_view name, bool parents);
bool FolderExists(std::string_view name);
bool FileExists(std::string_view name);

struct FileAttributeSet {
    bool readOnly = false, archive = false, system = false, hidden = false, folder = false;
};
// The attributes of an existing file or folder; nullopt when there is none.
std::optional<FileAttributeSet> FileAttributes(std::string_view name);
// The letters R A S H D of the attributes that are set, in that order.
std::string AttributeLetters(const FileAttributeSet& attributes);
// The file's attributes become exactly `wanted` (its folder bit is not changed); false when
// one of them cannot be had here.
bool SetFileAttributes(std::string_view name, const FileAttributeSet& wanted);

// The file's last-write time; nullopt when it does not exist.
std::optional<std::time_t> FileWriteTime(std::string_view name);
// Sets the file's access and write times; false when it cannot.
bool SetFileWriteTime(std::string_view name, std::time_t when);

}  // namespace qel
