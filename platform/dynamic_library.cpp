// Loading shared libraries with dlopen, only from paths this runtime has found itself.
#include "platform/dynamic_library.h"

#include <dlfcn.h>

#include <system_error>
#include <utility>
#include <vector>

#include "platform/paths.h"

namespace qel {

// The path is checked here again, although FindLibraryFile returns regular files only, because a
// caller may pass a path of its own.
std::optional<DynamicLibrary> DynamicLibrary::Open(const std::filesystem::path& file)
{
    // A name without a slash would make dlopen search; an absolute one never does.
    if (!file.is_absolute()) return std::nullopt;
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return std::nullopt;
    return DynamicLibrary(handle);
}

DynamicLibrary::DynamicLibrary(DynamicLibrary&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr))
{
}

DynamicLibrary& DynamicLibrary::operator=(DynamicLibrary&& other) noexcept
{
    if (this != &other) {
        // The library held so far is closed first, or its handle would be lost; the self check
        // keeps this from closing the very library being assigned.
        close();
        handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
}

DynamicLibrary::~DynamicLibrary()
{
    close();
}

void* DynamicLibrary::symbol(const std::string& name) const
{
    if (handle_ == nullptr || name.empty()) return nullptr;
    return dlsym(handle_, name.c_str());
}

bool DynamicLibrary::close()
{
    if (handle_ == nullptr) return false;
    // The handle is cleared before dlclose runs, so even a failed close is not tried a second time
    // by the destructor.
    return dlclose(std::exchange(handle_, nullptr)) == 0;
}

namespace {

// A drive letter and colon are enough: "C:TOOLS" counts as absolute although no slash follows.
bool IsAbsoluteName(std::string_view name)
{
    if (name.empty()) return false;
    if (name[0] == '/' || name[0] == '\\') return true;
    const char c = name[0];
    return name.size() >= 2 && name[1] == ':' && ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'));
}

// The name as given, then its Linux twins.
std::vector<std::string> CandidateNames(std::string_view name)
{
    // "TOOLS.DLL" gives itself, "TOOLS.so" and "libTOOLS.so"; "TOOLS.OCX" gives itself alone. The
    // order is the order of preference.
    std::vector<std::string> names{std::string(name)};
    const std::string ext = ExtractFileExt(name);
    if (!ext.empty() && !HasExtensionNoCase(name, ".DLL")) return names;
    const std::string stem = ChangeFileExt(name, "");
    if (ExtractFileName(stem).empty()) return names;
    names.push_back(stem + ".so");
    names.push_back(ExtractFilePath(stem) + "lib" + ExtractFileName(stem) + ".so");
    return names;
}

std::optional<std::filesystem::path> RegularFile(std::string_view name,
                                                 const std::filesystem::path& base)
{
    const auto path = ResolvePath(name, base);
    std::error_code ec;
    // With an error code, a file that cannot be examined counts as not found instead of throwing.
    if (!path || !std::filesystem::is_regular_file(*path, ec)) return std::nullopt;
    return path;
}

}  // namespace

std::optional<std::filesystem::path> FindLibraryFile(std::string_view name,
                                                     std::span<const std::filesystem::path> folders)
{
    // An embedded NUL would cut the name short once it is passed on as a C string.
    if (name.empty() || name.find('\0') != std::string_view::npos) return std::nullopt;
    const std::vector<std::string> names = CandidateNames(name);
    if (IsAbsoluteName(name)) {
        // The base only serves a drive-relative name; it is never the working folder.
        const std::filesystem::path base = folders.empty() ? "/" : folders.front();
        for (const std::string& candidate : names)
            if (auto file = RegularFile(candidate, base)) return file;
        return std::nullopt;
    }
    for (const std::filesystem::path& folder : folders) {
        // A relative folder would depend on the working folder, so it is passed over.
        if (!folder.is_absolute()) continue;
        // Folder order outranks spelling: "libTOOLS.so" in the first folder beats "TOOLS.DLL" in
        // the second.
        for (const std::string& candidate : names)
            if (auto file = RegularFile(candidate, folder)) return file;
    }
    return std::nullopt;
}

}  // namespace qel
