// Files and folders on disk; see disk_files.h.
#include "platform/disk_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include "platform/codepage.h"
#include "platform/paths.h"

namespace qel {
namespace fs = std::filesystem;

namespace {

// Looks up names as programs write them to get Linux paths, then works on those paths with
// std::filesystem or direct system calls; failures come back as false, an empty optional or an
// empty list. Nothing is remembered between calls, so each operation resolves its name afresh.
// Wildcard listings share one scan in Matches, while operations that may create something look for
// an existing entry first and only then for a new path. The attribute named here links two sides:
// SetFileAttributes writes its letters, and both FileAttributes and the listing scan read them, so
// setting S also removes a file from listings.
constexpr const char* kAttributeName = "user.qel.attrib";

bool IsSeparator(char c)
{
    return c == '\\' || c == '/';
}

bool HasWildcard(std::string_view name)
{
    return name.find_first_of("*?") != std::string_view::npos;
}

// Windows matching: "*" any run (also none), "?" one character, letters without case.
bool WildMatch(std::string_view pattern, std::string_view name)
{
    // star remembers the last "*" passed and resume the place in the name where its run currently
    // ends. On a mismatch the run grows by one character and matching restarts just after the
    // star. With "*b" against "abb", the star first takes "a", the first "b" matches but leaves a
    // "b" over, so the star takes "ab" and the last "b" completes the match. Only the latest star
    // needs retrying, so there is no recursion.
    std::size_t p = 0, n = 0, star = std::string_view::npos, resume = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = n;
        } else if (p < pattern.size() &&
                   (pattern[p] == '?' || UpperCase1252(static_cast<uint8_t>(pattern[p])) ==
                                             UpperCase1252(static_cast<uint8_t>(name[n])))) {
            ++p;
            ++n;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

// Only the exact pattern "*.*" gets past the need for a dot: it matches "README", while "a*.*"
// still does not match "abc".
bool NameMatches(std::string_view pattern, std::string_view name)
{
    return pattern == "*.*" || WildMatch(pattern, name);
}

std::optional<std::string> StoredLetters(const fs::path& path)
{
    char value[16] = {};
    // At most 15 bytes are read. A missing attribute, a file system without attributes and a
    // longer value all give nullopt, which callers treat as neither A nor S.
    const ssize_t n = ::getxattr(path.c_str(), kAttributeName, value, sizeof value - 1);
    if (n < 0) return std::nullopt;
    return std::string(value, static_cast<std::size_t>(n));
}

bool IsSystemFile(const fs::path& path)
{
    const std::optional<std::string> letters = StoredLetters(path);
    return letters && letters->find('S') != std::string::npos;
}

struct Match {
    std::string name;  // cp1252
    fs::path path;
};

std::vector<Match> Matches(std::string_view pattern)
{
    std::vector<Match> found;
    const std::string file = ExtractFileName(pattern);
    // A pattern that ends in a separator names no file and so matches nothing.
    if (file.empty()) return found;
    std::string folder = ExtractFilePath(pattern);
    if (folder.empty()) folder.push_back('.');
    const std::optional<fs::path> dir = ResolvePath(folder);
    if (!dir) return found;
    std::error_code ec;
    // The error-code forms keep an unreadable folder from throwing; an error part way ends the
    // scan and the matches found so far are returned.
    for (fs::directory_iterator it(*dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string onDisk = it->path().filename().string();
        if (onDisk.empty() || onDisk[0] == '.') continue;
        const std::string name = Utf8To1252(onDisk);
        if (!(HasWildcard(file) ? NameMatches(file, name) : EqualNoCase1252(file, name))) continue;
        // A separate error code, because the loop stops on ec: an entry whose type cannot be read
        // is skipped without ending the listing.
        std::error_code typeError;
        if (!it->is_regular_file(typeError) || IsSystemFile(it->path())) continue;
        found.push_back({name, it->path()});
    }
    // All matches share one folder, so comparing paths orders them by on-disk name rather than by
    // the converted one.
    std::sort(found.begin(), found.end(),
              [](const Match& a, const Match& b) { return a.path < b.path; });
    return found;
}

// The file a name means, whether or not it exists yet: the folder part must exist.
std::optional<fs::path> TargetPath(std::string_view name)
{
    // The existing entry comes first so that a target differing only in case is reused instead of
    // getting a twin beside it.
    if (auto existing = ResolvePath(name)) return existing;
    return ResolveNewPath(name);
}

}  // namespace

std::vector<std::string> MatchingFiles(std::string_view pattern)
{
    std::vector<std::string> names;
    for (Match& m : Matches(pattern)) names.push_back(std::move(m.name));
    return names;
}

std::optional<std::uintmax_t> FirstMatchSize(std::string_view pattern)
{
    const std::vector<Match> found = Matches(pattern);
    if (found.empty()) return std::nullopt;
    std::error_code ec;
    // The file can vanish between the scan and this call; that counts as no match, and the next
    // match is not tried.
    const std::uintmax_t size = fs::file_size(found.front().path, ec);
    if (ec) return std::nullopt;
    return size;
}

bool RenameDiskFile(std::string_view from, std::string_view to)
{
    const std::optional<fs::path> source = ResolvePath(from);
    // The target lookup ignores case, so a rename that changes only the case of a name finds the
    // source itself and is refused.
    if (!source || ResolvePath(to)) return false;
    const std::optional<fs::path> target = ResolveNewPath(to);
    if (!target) return false;
    // renameat2 with RENAME_NOREPLACE closes the gap between the test above and the rename.
    if (::renameat2(AT_FDCWD, source->c_str(), AT_FDCWD, target->c_str(), RENAME_NOREPLACE) == 0)
        return true;
    // EINVAL and ENOSYS mean that the file system or kernel does not support the no-replace flag;
    // other errors are real failures. The plain rename below would replace an existing target,
    // hence the test before it.
    if (errno != EINVAL && errno != ENOSYS) return false;
    std::error_code ec;
    if (fs::exists(*target, ec)) return false;
    fs::rename(*source, *target, ec);
    return !ec;
}

bool DeleteDiskFile(std::string_view name)
{
    const std::optional<fs::path> path = ResolvePath(name);
    if (!path) return false;
    std::error_code ec;
    // symlink_status looks at the entry itself, so a link to a folder is not taken for a folder
    // and unlink removes just the link.
    if (fs::is_directory(fs::symlink_status(*path, ec))) return false;
    return ::unlink(path->c_str()) == 0;
}

bool CopyDiskFile(std::string_view from, std::string_view to)
{
    const std::optional<fs::path> source = ResolvePath(from);
    if (!source) return false;
    std::error_code ec;
    if (!fs::is_regular_file(*source, ec)) return false;
    const std::optional<fs::path> target = TargetPath(to);
    // Source and target may be the same file under another case or through a link; copying it onto
    // itself is refused. A target that does not exist yet is not equivalent and passes.
    if (!target || fs::equivalent(*source, *target, ec)) return false;
    return fs::copy_file(*source, *target, fs::copy_options::overwrite_existing, ec) && !ec;
}

bool MakeFolder(std::string_view name, bool parents)
{
    std::error_code ec;
    if (parents) {
        // Every prefix of the name that ends at a separator is a folder on the way; each
        // missing one is made in the case it is given.
        for (std::size_t i = 1; i <= name.size(); ++i) {
            if (i < name.size() && !IsSeparator(name[i])) continue;
            // Skips the root, a bare drive and doubled or trailing separators. For "C:\a\b" the
            // prefix "C:" is passed over, then "C:\a" and "C:\a\b" are made in turn.
            if (IsSeparator(name[i - 1]) || name[i - 1] == ':') continue;
            const std::string_view prefix = name.substr(0, i);
            if (!ToLinuxPath(prefix)) continue;  // "\\server" before its share
            const std::optional<fs::path> next = TargetPath(prefix);
            if (!next) return false;
            // EEXIST is accepted because another process may make the folder after the test. A
            // plain file of that name also gives EEXIST, which is why the result rests on the
            // final FolderExists.
            if (!fs::is_directory(*next, ec) && ::mkdir(next->c_str(), 0777) != 0 &&
                errno != EEXIST)
                return false;
        }
        return FolderExists(name);
    }
    const std::optional<fs::path> path = TargetPath(name);
    if (!path) return false;
    if (::mkdir(path->c_str(), 0777) == 0) return true;
    // mkdir also fails when the folder is already there, which counts as success; a plain file in
    // its place does not.
    return fs::is_directory(*path, ec);
}

bool FolderExists(std::string_view name)
{
    const std::optional<fs::path> path = ResolvePath(name);
    std::error_code ec;
    return path && fs::is_directory(*path, ec);
}

bool FileExists(std::string_view name)
{
    const std::optional<fs::path> path = ResolvePath(name);
    std::error_code ec;
    return path && fs::is_regular_file(*path, ec);
}

std::optional<FileAttributeSet> FileAttributes(std::string_view name)
{
    const std::optional<fs::path> path = ResolvePath(name);
    if (!path) return std::nullopt;
    struct stat info { };
    if (::stat(path->c_str(), &info) != 0) return std::nullopt;
    FileAttributeSet a;
    a.readOnly = (info.st_mode & S_IWUSR) == 0;
    a.folder = S_ISDIR(info.st_mode);
    // The dot is looked for in the resolved on-disk name, not in the name the caller passed.
    const std::string own = path->filename().string();
    a.hidden = !own.empty() && own[0] == '.';
    if (const std::optional<std::string> letters = StoredLetters(*path)) {
        a.archive = letters->find('A') != std::string::npos;
        a.system = letters->find('S') != std::string::npos;
    }
    return a;
}

std::string AttributeLetters(const FileAttributeSet& a)
{
    std::string letters;
    if (a.readOnly) letters += 'R';
    if (a.archive) letters += 'A';
    if (a.system) letters += 'S';
    if (a.hidden) letters += 'H';
    if (a.folder) letters += 'D';
    return letters;
}

namespace {

// Setting clears all three write bits, but clearing read-only gives back the owner's alone: 0664
// becomes 0444 and then 0644. The mask 07777 drops the file type bits that st_mode also carries.
bool SetReadOnly(const fs::path& path, bool readOnly)
{
    struct stat info { };
    if (::stat(path.c_str(), &info) != 0) return false;
    const mode_t mode =
        readOnly ? (info.st_mode & ~(S_IWUSR | S_IWGRP | S_IWOTH)) : (info.st_mode | S_IWUSR);
    return ::chmod(path.c_str(), mode & 07777) == 0;
}

}  // namespace

bool SetFileAttributes(std::string_view name, const FileAttributeSet& wanted)
{
    const std::optional<fs::path> path = ResolvePath(name);
    const std::optional<FileAttributeSet> now = FileAttributes(name);
    // A change of the hidden state is refused before anything is touched. Later steps are not
    // undone when one fails, so false can leave a file partly changed.
    if (!path || !now || wanted.hidden != now->hidden) return false;
    // The stored letters are written while the file may be written to: a file becomes
    // writable before them and read-only after them.
    if (now->readOnly && !wanted.readOnly && !SetReadOnly(*path, false)) return false;
    // Unchanged letters are not written, so a file system without extended attributes still allows
    // a change of read-only alone. When neither letter is wanted the attribute is removed, and
    // ENODATA means it was already absent.
    if (wanted.archive != now->archive || wanted.system != now->system) {
        std::string letters;
        if (wanted.archive) letters += 'A';
        if (wanted.system) letters += 'S';
        const bool stored =
            letters.empty()
                ? ::removexattr(path->c_str(), kAttributeName) == 0 || errno == ENODATA
                : ::setxattr(path->c_str(), kAttributeName, letters.data(), letters.size(), 0) == 0;
        if (!stored) return false;
    }
    if (wanted.readOnly && !now->readOnly && !SetReadOnly(*path, true)) return false;
    return true;
}

std::optional<std::time_t> FileWriteTime(std::string_view name)
{
    const std::optional<fs::path> path = ResolvePath(name);
    if (!path) return std::nullopt;
    struct stat info { };
    if (::stat(path->c_str(), &info) != 0) return std::nullopt;
    // Whole seconds only; the fraction the file system may keep is dropped.
    return info.st_mtime;
}

bool SetFileWriteTime(std::string_view name, std::time_t when)
{
    const std::optional<fs::path> path = ResolvePath(name);
    if (!path) return false;
    // The first entry is the access time and the second the write time, both with zero
    // nanoseconds.
    const struct timespec times[2] = {{when, 0}, {when, 0}};
    return ::utimensat(AT_FDCWD, path->c_str(), times, 0) == 0;
}

}  // namespace qel
