// File-name helpers on Windows-style names, and the few that touch the file system.
//
// The text helpers are pure. FileDateTime and UniqueFileName reach files only through
// ResolvePath / ResolveNewPath, so a program's name finds the same file whatever its case.
#include "core/runtime/path_utils.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <random>

#include "core/shared/runtime_settings.h"
#include "platform/calendar.h"
#include "platform/paths.h"

namespace qel {

namespace {

bool IsSeparator(char c)
{
    return c == '\\' || c == '/';
}

// Where the file name proper starts: after the last ":" or separator.
std::size_t NameStart(std::string_view fileName)
{
    const std::size_t last = fileName.find_last_of(":\\/");
    return last == std::string_view::npos ? 0 : last + 1;
}

// The longest random run tried; far past any real collision, and a name that long is refused
// by the file system anyway.
constexpr std::size_t kMaxUniqueRun = 200;

}  // namespace

std::string AddBackslash(std::string_view path)
{
    return path.empty() ? std::string() : IncludeTrailingBackslash(path);
}

std::string SystemDirPath()
{
    const char* configured = std::getenv("QELPRO_SYSTEM_DIR");
    const std::string_view folder =
        configured != nullptr && *configured != '\0' ? configured : "/etc/qelpro";
    std::string out(folder);
    if (!IsSeparator(out.back())) out += '/';
    return out;
}

double FileDateTime(std::string_view fileName)
{
    const auto path = ResolvePath(fileName);
    if (!path) return kNoFileDateTime;
    struct stat info { };
    if (::stat(path->c_str(), &info) != 0) return kNoFileDateTime;
    std::tm local{};
    if (localtime_r(&info.st_mtime, &local) == nullptr) return kNoFileDateTime;
    const auto day = DayNumberOf(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    if (!day) return kNoFileDateTime;
    const int sec = local.tm_sec > 59 ? 59 : local.tm_sec;
    const int daySeconds = local.tm_hour * 3600 + local.tm_min * 60 + sec;
    return *day + daySeconds / 86400.0;
}

std::string UniqueFileName(std::string_view base, std::string_view ext)
{
    std::string stem(base);
    while (!stem.empty() && stem.back() == ' ') stem.pop_back();

    static constexpr std::string_view kRunChars = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::random_device entropy;
    std::uniform_int_distribution<std::size_t> pick(0, kRunChars.size() - 1);

    std::string run;
    while (run.size() < kMaxUniqueRun) {
        run += kRunChars[pick(entropy)];
        std::string name = stem + run + "." + std::string(ext);
        const auto path = ResolveNewPath(name);
        if (!path) return {};
        // Checking first and creating later would let two runtimes pick the same name.
        const int fd = ::open(path->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            return name;
        }
        if (errno != EEXIST) return {};
    }
    return {};
}

std::string AbsoluteFileName(std::string_view name)
{
    const bool absolute = (!name.empty() && (name[0] == '\\' || name[0] == '/')) ||
                          (name.size() >= 2 && name[1] == ':');
    if (absolute) return std::string(name);
    std::string folder = Settings().dataPath;
    if (folder.empty()) {
        std::error_code error;
        folder = std::filesystem::current_path(error).string();
    }
    return AddBackslash(folder) + std::string(name);
}

std::string FileBaseName(std::string_view fileName)
{
    const std::string_view name = fileName.substr(NameStart(fileName));
    return std::string(name.substr(0, name.find('.')));
}

std::string FileExtOnly(std::string_view fileName)
{
    const std::size_t dot = fileName.rfind('.');
    if (dot == std::string_view::npos || dot < NameStart(fileName)) return {};
    return std::string(fileName.substr(dot + 1));
}

void AppendPathDelim(std::string& path, std::size_t maximum)
{
    if (path.empty() || path.back() == '\\' || path.size() >= maximum) return;
    path += '\\';
}

std::string ArrayIndexText(std::string_view name)
{
    const std::size_t open = name.find('[');
    if (open == std::string_view::npos || open + 1 >= name.size()) return {};
    return std::string(name.substr(open + 1, name.size() - 1 - (open + 1)));
}

std::string ArrayBaseName(std::string_view name)
{
    return std::string(name.substr(0, name.find('[')));
}

bool WildcardMatch(std::string_view pattern, std::string_view text)
{
    std::size_t i = 0;
    for (; i < pattern.size() && i < text.size(); ++i) {
        if (pattern[i] == text[i] || pattern[i] == '?') continue;
        return pattern[i] == '*';
    }
    return i == pattern.size() && i == text.size();
}

}  // namespace qel
