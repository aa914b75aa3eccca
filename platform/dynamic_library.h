// Shared libraries that programs load by name and call into.
//
// Programs name their libraries the Windows way ("TOOLS.DLL"), and a Windows library cannot
// load here, so a name is looked for as given and as the Linux library of the same stem
// ("TOOLS.so", "libTOOLS.so"), each without regard to case.
//
// Invariants:
//  - A library is opened only from an absolute path that names an existing regular file:
//    the system loader is never left to search, so neither the working folder nor the
//    loader's own path can supply a library a program did not name. A bare name is looked
//    for only in the folders the caller gives.
//  - A DynamicLibrary owns its handle and closes it at most once: by close() or when it goes.
//  - Symbols are looked up in that library alone (RTLD_LOCAL), with every symbol bound at
//    load (RTLD_NOW), so a library with unresolved symbols fails to load, not to call.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace qel {

class DynamicLibrary {
public:
    DynamicLibrary() = default;
    // The loaded library; nothing when `file` is not absolute or the loader refuses it.
    static std::optional<DynamicLibrary> Open(const std::filesystem::path& file);

    DynamicLibrary(DynamicLibrary&& other) noexcept;
    DynamicLibrary& operator=(DynamicLibrary&& other) noexcept;
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;
    ~DynamicLibrary();

    bool loaded() const { return handle_ != nullptr; }
    // The exported symbol's address; nullptr when it is absent or nothing is loaded.
    void* symbol(const std::string& name) const;
    // Frees the library. True when the system reports success; empty afterwards either way.
    bool close();

private:
    explicit DynamicLibrary(void* handle) : handle_(handle) { }
    void* handle_ = nullptr;
};

// The library file a program's name means. An absolute name (a Linux "/", a drive letter
// or a leading "\") is taken as it stands; any other is tried in each of `folders` (Linux
// folders) in order. In each place the name as given comes first, then, when it ends in
// ".DLL" or has no extension, its stem with ".so" and with "lib" before it and ".so" after.
// Only regular files count.
std::optional<std::filesystem::path>
FindLibraryFile(std::string_view name, std::span<const std::filesystem::path> folders);

}  // namespace qel
