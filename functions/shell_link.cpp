// Shortcuts as Desktop Entry files. See shell_link.h.
#include "functions/shell_link.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/codepage.h"
#include "platform/input_file.h"
#include "platform/paths.h"

namespace qel {

namespace fs = std::filesystem;

namespace {

// Characters an Exec argument may not hold unquoted.
constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
// user-dirs.dirs is a few lines; anything larger is no such file.
constexpr uint64_t kMaxUserDirsSize = 64 * 1024;

// An absolute HOME wins; otherwise the home of the real user id in the password database is taken.
// When neither gives one, ShellFolderPath and so CreateLink return nothing.
std::optional<fs::path> HomeFolder()
{
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') return home;
    if (const passwd* user = getpwuid(getuid()); user != nullptr && user->pw_dir != nullptr)
        return fs::path(user->pw_dir);
    return std::nullopt;
}

// An XDG base folder: the variable when it holds an absolute path, else the home's default.
fs::path BaseFolder(const char* variable, const fs::path& home, const char* fallback)
{
    // A relative value counts as unset, so the result does not depend on the current directory.
    if (const char* value = std::getenv(variable); value != nullptr && value[0] == '/')
        return value;
    return home / fallback;
}

// A folder of the user's user-dirs.dirs ("XDG_DESKTOP_DIR="$HOME/Desktop""), as
// xdg-user-dir reads it; the home's default when it names none.
fs::path UserFolder(std::string_view key, const fs::path& home, const char* fallback)
{
    std::string why;
    // When no bytes come back, the reason in why is dropped and the default folder is used.
    const auto bytes = ReadInputFile(
        BaseFolder("XDG_CONFIG_HOME", home, ".config") / "user-dirs.dirs", kMaxUserDirsSize, why);
    if (bytes) {
        std::istringstream lines(std::string(bytes->begin(), bytes->end()));
        for (std::string line; std::getline(lines, line);) {
            // The three extra characters are the equals sign and the two quotes. Without the
            // length test, a line ending right after its opening quote would pass that quote off
            // as the closing one, and the length taken below would wrap around.
            if (!line.starts_with(key) || line.size() < key.size() + 3 ||
                line.compare(key.size(), 2, "=\"") != 0 || line.back() != '"')
                continue;
            const std::string value = line.substr(key.size() + 2, line.size() - key.size() - 3);
            // The slash is dropped with the variable: joining a path that starts with one would
            // replace home instead of extending it.
            if (value.starts_with("$HOME/")) return home / value.substr(6);
            if (value.starts_with('/')) return value;
        }
    }
    return home / fallback;
}

// A name of the program as the Linux file it means: the existing one, else its name here.
std::string LinuxName(std::string_view name)
{
    if (name.empty()) return {};
    if (const std::optional<fs::path> found = ResolvePath(name)) return found->string();
    if (const std::optional<fs::path> path = ToLinuxPath(name)) return path->string();
    return Utf8From1252(name);
}

// A value of the string type: its own escapes.
std::string EscapedValue(std::string_view text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        // Text already quoted by DesktopExecArgument passes through here too, so one backslash in
        // an argument becomes two there and four in the file.
        case '\\':
            out += "\\\\";
            break;
        // A raw line break would end the value, and the rest would be read as a new line of the
        // entry.
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += c;
        }
    }
    return out;
}

bool PlainFileName(std::string_view name)
{
    if (name.empty() || name == "." || name == "..") return false;
    // The cast matters: cp1252 letters from 0x80 up are negative where char is signed and would be
    // taken for control characters.
    for (char c : name)
        if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < ' ') return false;
    return true;
}

// The subfolder's parts, or nothing when one would leave the shell folder.
std::optional<fs::path> SubfolderPath(std::string_view subfolder)
{
    fs::path path;
    std::string part;
    // The loop runs one step past the end and supplies a closing separator, so the last part is
    // handled like the others: "Games\Old" gives Games/Old.
    for (std::size_t i = 0; i <= subfolder.size(); ++i) {
        const char c = i < subfolder.size() ? subfolder[i] : '\\';
        if (c != '\\' && c != '/') {
            if (c == '\0') return std::nullopt;
            part += c;
            continue;
        }
        if (part == "..") return std::nullopt;
        // Empty parts from leading or doubled separators are skipped, which keeps the path
        // relative; an absolute one would replace the base folder when joined in CreateLink.
        if (!part.empty() && part != ".") path /= Utf8From1252(part);
        part.clear();
    }
    return path;
}

}  // namespace

// Keeps the stored text either empty or ending in a backslash: "Games" becomes "Games\".
void TCreateIn::SetSubfolder(std::string_view subfolder)
{
    if (subfolder == subfolder_) return;
    if (subfolder == "\\") {
        subfolder_.clear();
        return;
    }
    subfolder_ = subfolder;
    if (!subfolder_.empty() && subfolder_.back() != '\\') subfolder_ += '\\';
}

std::optional<fs::path> ShellFolderPath(TFastShellFolder folder)
{
    const std::optional<fs::path> home = HomeFolder();
    if (!home) return std::nullopt;
    switch (folder) {
    case TFastShellFolder::sfDesktop:
        return UserFolder("XDG_DESKTOP_DIR", *home, "Desktop");
    case TFastShellFolder::sfStartMenu:
    case TFastShellFolder::sfProgramsMenu:
        return BaseFolder("XDG_DATA_HOME", *home, ".local/share") / "applications";
    case TFastShellFolder::sfStartup:
        return BaseFolder("XDG_CONFIG_HOME", *home, ".config") / "autostart";
    case TFastShellFolder::sfMyDocuments:
        return UserFolder("XDG_DOCUMENTS_DIR", *home, "Documents");
    }
    return std::nullopt;
}

std::string DesktopExecArgument(std::string_view argument)
{
    std::string out;
    // An empty argument is written as a pair of quotes, since it would otherwise vanish from the
    // line.
    if (argument.empty() || argument.find_first_of(kReserved) != std::string_view::npos) {
        out += '"';
        for (char c : argument) {
            if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
            out += c;
        }
        out += '"';
    } else {
        out = argument;
    }
    std::string escaped;
    // Percent signs are doubled whether or not the argument was quoted, because a single one
    // starts a field code: 50% becomes 50%%.
    for (char c : out) {
        escaped += c;
        if (c == '%') escaped += '%';
    }
    return escaped;
}

std::vector<std::string> SplitCommandLine(std::string_view line)
{
    std::vector<std::string> arguments;
    std::string current;
    bool inArgument = false, quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        // A backslash before any other character is kept as it is, so C:\dir needs no doubling.
        if (c == '\\' && i + 1 < line.size() && line[i + 1] == '"') {
            current += '"';
            inArgument = true;
            ++i;
        } else if (c == '"') {
            quoted = !quoted;
            // Set even if nothing follows, so that "" yields an empty argument. Quotes may also
            // open mid-argument: a"b c" gives ab c.
            inArgument = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (inArgument) arguments.push_back(current);
            current.clear();
            inArgument = false;
        } else {
            current += c;
            inArgument = true;
        }
    }
    // Stores the last argument, which no blank ends; an unclosed quote takes in the rest of the
    // line.
    if (inArgument) arguments.push_back(current);
    return arguments;
}

std::string TFastShellLink::DesktopEntry() const
{
    std::string exec = DesktopExecArgument(LinuxName(LinkTarget));
    // Arguments are only converted to UTF-8, not mapped to Linux files as the target is, since any
    // of them may be plain text.
    for (const std::string& argument : SplitCommandLine(ParamString))
        exec += " " + DesktopExecArgument(Utf8From1252(argument));
    std::string entry =
        "[Desktop Entry]\nType=Application\nName=" + EscapedValue(Utf8From1252(LinkName)) +
        "\nExec=" + EscapedValue(exec) + "\n";
    if (!WorkingDirectory.empty())
        entry += "Path=" + EscapedValue(LinuxName(WorkingDirectory)) + "\n";
    if (!IconLoc.empty()) entry += "Icon=" + EscapedValue(LinuxName(IconLoc)) + "\n";
    return entry;
}

std::optional<fs::path> TFastShellLink::CreateLink() const
{
    const std::optional<fs::path> base = ShellFolderPath(CreateIn.ShellFolder);
    const std::optional<fs::path> sub = SubfolderPath(CreateIn.Subfolder());
    // All three checks come before the first change to the disk, so a refused shortcut leaves no
    // folders behind.
    if (!base || !sub || !PlainFileName(LinkName)) return std::nullopt;
    const fs::path folder = *base / *sub;
    std::error_code error;
    // The error is not examined here: if the folder is still missing, opening the file below fails
    // and nothing is returned.
    if (CreateIn.CreatePath) fs::create_directories(folder, error);
    const fs::path file = folder / (Utf8From1252(LinkName) + ".desktop");
    {
        // An existing shortcut of the same name is overwritten.
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << DesktopEntry();
        if (!out) return std::nullopt;
    }
    // A launcher on the desktop starts only when it may be executed.
    fs::permissions(file, fs::perms::owner_exec, fs::perm_options::add, error);
    // The file is returned even when the execute permission could not be added.
    return file;
}

TFastShellLink& MainShellLink()
{
    // Created on the first call and shared by all callers; CreateLink is const and resets none of
    // its fields.
    static TFastShellLink link;
    return link;
}

}  // namespace qel
