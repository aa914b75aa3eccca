// Attachments saved inside their folder. See attachment_files.h.
#include "platform/mail/attachment_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "platform/codepage.h"
#include "platform/paths.h"

namespace qel::mail {

namespace fs = std::filesystem;

// Control bytes go first, because dropping them can change what the later steps see: a ".", a
// control byte and another "." become "..", which the last check refuses.
std::optional<std::string> SafeAttachmentName(std::string_view name)
{
    std::string clean;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7F) clean += c;
    }
    // Both separators count, so "docs\a/b.txt" becomes "b.txt". A name that ends in one leaves
    // nothing and is refused below.
    const std::size_t slash = clean.find_last_of("/\\");
    if (slash != std::string::npos) clean.erase(0, slash + 1);
    // Catches a drive with no separator after it: "C:a.txt" becomes "a.txt".
    if (clean.size() >= 2 && clean[1] == ':' &&
        std::isalpha(static_cast<unsigned char>(clean[0])) != 0)
        clean.erase(0, 2);
    const std::size_t first = clean.find_first_not_of(' ');
    if (first == std::string::npos) return std::nullopt;
    clean = clean.substr(first, clean.find_last_not_of(' ') - first + 1);
    if (clean == "." || clean == "..") return std::nullopt;
    return clean;
}

std::optional<fs::path> SaveAttachment(const fs::path& folder, std::string_view name,
                                       std::string_view content, std::string& problem)
{
    const std::optional<std::string> base = SafeAttachmentName(name);
    // The name must already be in its final form. One that would still be changed, such as "
    // a.txt", is refused here instead of being saved under another name.
    const std::optional<fs::path> target =
        base && *base == name ? ResolveNewPath(*base, folder) : std::nullopt;
    if (!target || target->parent_path().lexically_normal() != folder.lexically_normal()) {
        problem = "The attachment name \"" + std::string(name) + "\" names no file in the folder.";
        return std::nullopt;
    }
    std::error_code error;
    // Looks at a link itself, not its target, so a link to a folder is removed as a link and not
    // refused as a folder.
    const fs::file_status status = fs::symlink_status(*target, error);
    if (fs::is_directory(status)) {
        problem = "The attachment " + Utf8To1252(target->string()) + " would replace a folder.";
        return std::nullopt;
    }
    if (fs::exists(status) && !fs::remove(*target, error)) {
        problem = "The file " + Utf8To1252(target->string()) + " cannot be replaced: " +
                  error.message() + ".";
        return std::nullopt;
    }
    // O_EXCL makes the open fail if something took the name since the removal.
    const int fd = ::open(target->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          0666);
    bool written = fd >= 0;
    int why = written ? 0 : errno;
    for (std::string_view rest = content; written && !rest.empty();) {
        // A write may take only part of the bytes; the loop goes on with the rest.
        const ssize_t n = ::write(fd, rest.data(), rest.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            why = errno;
            written = false;
            break;
        }
        rest.remove_prefix(static_cast<std::size_t>(n));
    }
    // Closing can report a write error that came late. An earlier reason in `why` is kept.
    if (fd >= 0 && ::close(fd) != 0 && written) {
        why = errno;
        written = false;
    }
    if (!written) {
        // With no descriptor nothing was created here, so whatever has that name stays.
        if (fd >= 0) fs::remove(*target, error);
        problem = "The attachment " + Utf8To1252(target->string()) + " cannot be saved: " +
                  std::strerror(why) + ".";
        return std::nullopt;
    }
    return target;
}

}  // namespace qel::mail
