// Windows-style names resolved on Linux; see paths.h.
#include "platform/paths.h"

#include "platform/codepage.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <utility>
#include <vector>

namespace qel {
namespace fs = std::filesystem;

namespace {

using Parts = std::vector<std::string>;

// Turns Windows-style cp1252 names into Linux paths in two stages. The textual stage takes a
// locked copy of the process-wide table, finds the root the name starts from and applies the
// components without climbing above that root; it does not check that the result exists. The
// lookup stage walks that result from "/" and picks an on-disk entry for each component, so its
// answer depends on what exists at that moment. The configuration functions change the same table
// under the same mutex. The Extract* helpers work on the text alone and share only the separator
// and drive rules.
struct UncShare {
    std::string server, share;  // cp1252, as configured
    fs::path root;
};

struct DriveTable {
    std::array<fs::path, 26> drives;  // normalised; all "/" until configured
    std::vector<UncShare> shares;
    DriveTable() { drives.fill("/"); }
};

std::mutex& tableMutex()
{
    static std::mutex m;
    return m;
}

// Hands out the table without locking, so a caller must hold tableMutex() for as long as it uses
// the reference.
DriveTable& table()
{
    static DriveTable t;
    return t;
}

// Resolution works on a copy, so a start-up change never meets a walk half-way.
DriveTable snapshot()
{
    std::lock_guard lock(tableMutex());
    return table();
}

bool isSep(char c)
{
    return c == '\\' || c == '/';
}
bool isAsciiLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
size_t driveLength(std::string_view name)
{
    return name.size() >= 2 && isAsciiLetter(name[0]) && name[1] == ':' ? 2 : 0;
}

// Runs of separators and those at either end yield no empty parts: "\DATA\\x/" gives "DATA" and
// "x". Splitting by bytes is enough because 1252 uses one byte per character.
Parts splitName(std::string_view text)
{
    Parts out;
    size_t i = 0;
    while (i < text.size()) {
        size_t j = i;
        while (j < text.size() && !isSep(text[j])) ++j;
        if (j > i) out.emplace_back(text.substr(i, j - i));
        i = j + 1;
    }
    return out;
}

// The named components of an absolute, normalised Linux path.
Parts linuxParts(const fs::path& p)
{
    Parts out;
    for (const fs::path& e : p.relative_path())
        if (!e.empty()) out.push_back(e.native());
    return out;
}

// Absolute, lexically normal, without a trailing separator: the form every root and base
// is compared in.
std::optional<fs::path> normalFolder(const fs::path& p)
{
    std::error_code ec;
    fs::path abs = p.is_absolute() ? p : fs::absolute(p, ec);
    if (ec || abs.empty()) return std::nullopt;
    abs = abs.lexically_normal();
    // Normalising "/srv/c/." leaves "/srv/c/", whose trailing separator is dropped here; "/" has
    // no relative part and stays.
    if (!abs.has_filename() && abs.has_relative_path()) abs = abs.parent_path();
    return abs;
}

// Comparing whole components keeps "/srv/c" from passing as a prefix of "/srv/cdata". The size
// test must come first, since std::equal reads as many elements of whole as prefix has.
bool isPrefix(const Parts& prefix, const Parts& whole)
{
    return prefix.size() <= whole.size() && std::equal(prefix.begin(), prefix.end(), whole.begin());
}

// The root whose folder holds `base` most closely: where "\x" starts and where ".." stops
// for a relative name, as the current drive does on Windows.
Parts currentRoot(const DriveTable& t, const Parts& base)
{
    // Empty means "/", the answer when no deeper root holds the base. With roots /srv and /srv/c,
    // base /srv/c/app gives srv, c.
    Parts best;
    auto consider = [&](const fs::path& root) {
        Parts parts = linuxParts(root);
        if (parts.size() > best.size() && isPrefix(parts, base)) best = std::move(parts);
    };
    for (const fs::path& root : t.drives) consider(root);
    for (const UncShare& s : t.shares) consider(s.root);
    return best;
}

std::optional<std::pair<std::string, std::string>> parseShare(std::string_view text)
{
    if (text.size() < 2 || !isSep(text[0]) || !isSep(text[1])) return std::nullopt;
    Parts parts = splitName(text.substr(2));
    if (parts.size() != 2) return std::nullopt;
    return std::pair{parts[0], parts[1]};
}

// A name's place before its own components are applied: the floor ".." cannot climb above,
// and the components above the floor it starts from.
struct Start {
    Parts floor;
    Parts parts;
    std::string_view rest;  // the name's remaining text, cp1252
};

// Picks the start by the form of the name: two separators, a drive letter, one separator, then a
// plain relative name. The name must not be empty, because name[0] is read unchecked in the last
// case; ToLinuxPath sees to that.
std::optional<Start> startOf(std::string_view name, const fs::path& baseArg, const DriveTable& t)
{
    // Called only by the branches that need a base, so a full drive or share name still resolves
    // when the current folder cannot be read.
    auto baseParts = [&]() -> std::optional<Parts> {
        std::error_code ec;
        fs::path b = baseArg.empty() ? fs::current_path(ec) : baseArg;
        if (ec) return std::nullopt;
        auto normal = normalFolder(b);
        if (!normal) return std::nullopt;
        return linuxParts(*normal);
    };
    // floor must be a prefix of base, which currentRoot guarantees. Floor srv, c and base srv, c,
    // app leave app above the floor, where ".." may remove it.
    auto relativeTo = [](Parts floor, const Parts& base, std::string_view rest) {
        Parts above(base.begin() + std::ptrdiff_t(floor.size()), base.end());
        return Start{std::move(floor), std::move(above), rest};
    };

    if (name.size() >= 2 && isSep(name[0]) && isSep(name[1])) {
        Parts parts = splitName(name.substr(2));
        if (parts.size() < 2) return std::nullopt;
        for (const UncShare& s : t.shares) {
            if (!EqualNoCase1252(s.server, parts[0]) || !EqualNoCase1252(s.share, parts[1]))
                continue;
            // Skip "\\server\share" in the text; what follows is an absolute name on it.
            size_t pos = 2, seen = 0;
            // Each round skips separators and then one component. For "\\srv\data\x.dbf" pos goes
            // from 2 to 5 to 10, leaving "\x.dbf".
            while (pos < name.size() && seen < 2) {
                while (pos < name.size() && isSep(name[pos])) ++pos;
                while (pos < name.size() && !isSep(name[pos])) ++pos;
                ++seen;
            }
            return Start{linuxParts(s.root), {}, name.substr(pos)};
        }
        // A double separator commits the name to being a share, so an unknown one is refused and
        // not read as a path on the current drive.
        return std::nullopt;
    }

    if (driveLength(name) != 0) {
        char letter = char(UpperAscii(uint8_t(name[0])));
        Parts root = linuxParts(t.drives[size_t(letter - 'A')]);
        std::string_view rest = name.substr(2);
        if (!rest.empty() && isSep(rest[0])) return Start{std::move(root), {}, rest};
        // "C:x" is relative to the current folder when that is on C, else to C's root.
        auto base = baseParts();
        if (!base) return std::nullopt;
        // With C at /srv/c and base /srv/c/app, "C:x" means /srv/c/app/x; with a base under
        // another root it means /srv/c/x.
        if (currentRoot(t, *base) == root) return relativeTo(std::move(root), *base, rest);
        return Start{std::move(root), {}, rest};
    }

    auto base = baseParts();
    if (!base) return std::nullopt;
    Parts floor = currentRoot(t, *base);
    if (isSep(name[0])) return Start{std::move(floor), {}, name};
    return relativeTo(std::move(floor), *base, name);
}

fs::path joinParts(const Parts& parts)
{
    fs::path out = "/";
    for (const std::string& p : parts) out /= p;
    return out;
}

// `part` inside `dir`: the exact name, else the first (in byte order) that equals it without
// regard to case. Only on-disk names that survive the trip through 1252 take part, so a name
// that 1252 cannot spell never matches by accident through a '?'.
std::optional<fs::path> findEntry(const fs::path& dir, const std::string& part)
{
    std::error_code ec;
    fs::path exact = dir / part;
    if (fs::exists(fs::status(exact, ec))) return exact;

    std::string want = Utf8To1252(part);
    if (Utf8From1252(want) != part) return std::nullopt;
    std::optional<std::string> best;
    fs::directory_iterator it(dir, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::string disk = it->path().filename().native();
        // A name not below the current best cannot win, so its conversions and status call are
        // skipped. For "cust.dbf", "CUST.DBF" beats "Cust.dbf" because 'U' sorts before 'u'.
        if (best && disk >= *best) continue;
        std::string disk1252 = Utf8To1252(disk);
        if (!EqualNoCase1252(disk1252, want) || Utf8From1252(disk1252) != disk) continue;
        std::error_code statEc;
        if (!fs::exists(it->status(statEc))) continue;  // a dangling link names nothing
        best = disk;
    }
    // A listing cut short might have hidden the right match: say nothing rather than guess.
    if (ec || !best) return std::nullopt;
    return dir / *best;
}

// Resolves the first count parts from "/", each inside the on-disk folder found for the one
// before, so the case may differ at every level. A count of 0 gives "/" without a disk access.
std::optional<fs::path> walk(const Parts& parts, size_t count)
{
    fs::path cur = "/";
    for (size_t i = 0; i < count; ++i) {
        auto next = findEntry(cur, parts[i]);
        if (!next) return std::nullopt;
        cur = std::move(*next);
    }
    return cur;
}

// Scans back to the last separator but not into the drive: "C:\DATA\cust.dbf" gives 8,
// "C:cust.dbf" gives 2. A name ending in a separator gives its full length, so its file name is
// empty.
size_t fileNameStart(std::string_view name)
{
    size_t start = driveLength(name);
    for (size_t i = name.size(); i > start; --i)
        if (isSep(name[i - 1])) return i;
    return start;
}

}  // namespace

bool SetDriveRoot(char letter, const fs::path& root)
{
    if (!isAsciiLetter(letter)) return false;
    auto normal = normalFolder(root);
    if (!normal) return false;
    std::lock_guard lock(tableMutex());
    table().drives[size_t(UpperAscii(uint8_t(letter)) - 'A')] = std::move(*normal);
    return true;
}

fs::path DriveRoot(char letter)
{
    if (!isAsciiLetter(letter)) return {};
    std::lock_guard lock(tableMutex());
    return table().drives[size_t(UpperAscii(uint8_t(letter)) - 'A')];
}

bool SetUncRoot(std::string_view share, const fs::path& root)
{
    auto names = parseShare(share);
    auto normal = normalFolder(root);
    if (!names || !normal) return false;
    std::lock_guard lock(tableMutex());
    auto& shares = table().shares;
    // A share already known, in any case, gets the new root instead of a second entry; startOf
    // takes the first match, so a later duplicate would have no effect.
    for (UncShare& s : shares) {
        if (EqualNoCase1252(s.server, names->first) && EqualNoCase1252(s.share, names->second)) {
            s.root = std::move(*normal);
            return true;
        }
    }
    shares.push_back({names->first, names->second, std::move(*normal)});
    return true;
}

void ClearDriveRoots()
{
    std::lock_guard lock(tableMutex());
    table() = DriveTable{};
}

std::optional<fs::path> ToLinuxPath(std::string_view name, const fs::path& base)
{
    if (name.empty() || name.find('\0') != std::string_view::npos) return std::nullopt;
    auto start = startOf(name, base, snapshot());
    if (!start) return std::nullopt;

    Parts parts = std::move(start->parts);
    for (const std::string& comp : splitName(start->rest)) {
        if (comp == ".") continue;
        if (comp == "..") {
            // The floor is kept apart from parts, so ".." at the root does nothing: with C at
            // /srv/c, "C:\..\..\x" gives /srv/c/x.
            if (!parts.empty()) parts.pop_back();
            continue;
        }
        parts.push_back(Utf8From1252(comp));
    }
    Parts all = std::move(start->floor);
    all.insert(all.end(), parts.begin(), parts.end());
    return joinParts(all);
}

std::optional<fs::path> ResolvePath(std::string_view name, const fs::path& base)
{
    auto target = ToLinuxPath(name, base);
    if (!target) return std::nullopt;
    Parts parts = linuxParts(*target);
    return walk(parts, parts.size());
}

std::optional<fs::path> FindInFolder(const fs::path& folder, const std::string& name)
{
    if (name.empty() || name.find('/') != std::string::npos) return std::nullopt;
    return findEntry(folder.empty() ? fs::path(".") : folder, name);
}

std::optional<fs::path> ResolveNewPath(std::string_view name, const fs::path& base)
{
    auto target = ToLinuxPath(name, base);
    if (!target) return std::nullopt;
    Parts parts = linuxParts(*target);
    if (parts.empty()) return target;  // "/" itself
    // Only the folder part has to exist; the last component is looked up separately so that its
    // absence is no failure.
    auto folder = walk(parts, parts.size() - 1);
    std::error_code ec;
    if (!folder || !fs::is_directory(*folder, ec)) return std::nullopt;
    if (auto existing = findEntry(*folder, parts.back())) return existing;
    return *folder / parts.back();
}

std::string ExtractFileName(std::string_view name)
{
    return std::string(name.substr(fileNameStart(name)));
}

std::string ExtractFilePath(std::string_view name)
{
    return std::string(name.substr(0, fileNameStart(name)));
}

std::string ExtractFileDir(std::string_view name)
{
    size_t n = fileNameStart(name);
    if (n > 0 && isSep(name[n - 1])) {
        size_t sep = n - 1;
        // The separator stays when it follows the drive or opens the name, and also when another
        // separator stands before it. In "C:\DATA\" the last one is at 7, past the drive's 2, so
        // it goes.
        bool atRoot = sep == driveLength(name) || isSep(name[sep - 1]);
        if (!atRoot) n = sep;
    }
    return std::string(name.substr(0, n));
}

std::string ExtractFileExt(std::string_view name)
{
    std::string_view file = name.substr(fileNameStart(name));
    size_t dot = file.rfind('.');
    return dot == std::string_view::npos ? std::string() : std::string(file.substr(dot));
}

std::string ChangeFileExt(std::string_view name, std::string_view ext)
{
    size_t start = fileNameStart(name);
    size_t dot = name.rfind('.');
    // A dot before start belongs to a folder: in "C:\DATA.1\cust" it is at 7 and start is 10, so
    // nothing is cut and ext is appended. ext brings its own dot; an empty one just removes the
    // old extension.
    std::string out(dot != std::string_view::npos && dot >= start ? name.substr(0, dot) : name);
    out += ext;
    return out;
}

bool HasExtensionNoCase(std::string_view name, std::string_view ext)
{
    return EqualNoCase1252(ExtractFileExt(name), ext);
}

std::string IncludeTrailingBackslash(std::string_view name)
{
    std::string out(name);
    if (out.empty() || !isSep(out.back())) out += '\\';
    return out;
}

}  // namespace qel
