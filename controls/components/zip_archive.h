// Zip archives through libzip: adding the files a mask matches, extracting the entries a
// mask matches. The zip components stand on this layer.
//
// A mask is a Windows-style name whose last part may hold "*" and "?" ("C:\DATA\*.DBF");
// it is matched without regard to case, "*.*" matching every name.
//
// Invariants:
//  - Each call opens the archive, works and closes it; nothing stays open between calls.
//  - A single item that fails (a file that cannot be read, an entry that cannot be
//    written) is reported through the item-failure callback and the rest goes on; a
//    failure of the archive itself throws ZipError.
//  - Extraction never writes outside the target folder: an entry whose name is absolute or
//    has a ".." part is refused as an item failure and nothing of it is written.
//
// Limits: no size or count an archive states is trusted with memory: entries are counted and
// named by libzip from the directory it finds within the file, and an entry's data is
// streamed to its file 64 KiB at a time, as much as it decompresses to; a damaged entry ends
// as an item failure and its partial file is removed.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "controls/base/component.h"

namespace qel::ui {

enum class ZipOperation : uint8_t { Add, Delete, Extract, Freshen, Move };
enum class ZipErrorClass : uint8_t { Internal, InOut, Filer, FileCreate, FileOpen, Other };

struct ZipItemFailure {
    std::string item;  // the file or entry name
    ZipOperation operation = ZipOperation::Add;
    ZipErrorClass errorClass = ZipErrorClass::Other;
    int32_t code = 0;  // libzip's error code, or errno for a file of the disk
};
using ZipItemFailed = std::function<void(const ZipItemFailure&)>;

// A failure of the archive as a whole, which reaches whoever wrote the property.
class ZipError : public ComponentError {
public:
    ZipError(const std::string& what, int32_t code) : ComponentError(what), code_(code) { }
    int32_t code() const { return code_; }

private:
    int32_t code_;
};

// The code an unsafe entry name is refused with (libzip's "invalid argument").
int32_t UnsafeEntryCode();

// Whether the archive can be opened: an existing archive, or (when `create`) a new one in
// an existing folder.
bool CanOpenZip(const std::filesystem::path& archive, bool create);
// Whether a name matches a mask's last part.
bool ZipMaskMatches(std::string_view pattern, std::string_view name);
// Whether an entry name stays inside the folder it is extracted into.
bool IsSafeEntryName(std::string_view name);

// Adds the files the mask matches under their own names, replacing entries of those names.
void AddToZip(const std::filesystem::path& archive, std::string_view mask,
              const ZipItemFailed& failed);
// Extracts the entries the mask matches into `target`, keeping their folders.
void ExtractFromZip(const std::filesystem::path& archive, std::string_view mask,
                    const std::filesystem::path& target, const ZipItemFailed& failed);

}  // namespace qel::ui
