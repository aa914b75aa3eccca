// Zip archives through libzip. See zip_archive.h.
#include "controls/components/zip_archive.h"

#include <zip.h>

#include <QRegularExpression>
#include <QString>
#include <cerrno>
#include <fstream>
#include <memory>
#include <system_error>

#include "platform/codepage.h"
#include "platform/paths.h"

namespace qel::ui {
namespace {

namespace fs = std::filesystem;

// Packs the files of one folder that match a mask into an archive, and unpacks matching entries
// below a target folder. Both directions get their handle from Open, which turns a failed zip_open
// into a ZipError, and hold it in an Archive that discards it when the scope ends. Adding only
// queues work inside the handle; Close does the writing, so changes are dropped if an exception
// leaves before it. Item failures go to the callback and the loop moves on to the next item.
struct ArchiveCloser {
    void operator()(zip_t* z) const { zip_discard(z); }
};
using Archive = std::unique_ptr<zip_t, ArchiveCloser>;

// Folds libzip's codes into the few classes a program sees: a checksum mismatch, ZIP_ER_CRC,
// becomes Internal, and a code without a case becomes Other.
ZipErrorClass ClassOf(int code)
{
    switch (code) {
    case ZIP_ER_OPEN:
    case ZIP_ER_NOENT:
        return ZipErrorClass::FileOpen;
    case ZIP_ER_READ:
    case ZIP_ER_WRITE:
    case ZIP_ER_SEEK:
    case ZIP_ER_CLOSE:
        return ZipErrorClass::InOut;
    case ZIP_ER_TMPOPEN:
        return ZipErrorClass::FileCreate;
    case ZIP_ER_ZLIB:
    case ZIP_ER_COMPRESSED_DATA:
    case ZIP_ER_CRC:
    case ZIP_ER_INCONS:
        return ZipErrorClass::Internal;
    default:
        return ZipErrorClass::Other;
    }
}

Archive Open(const fs::path& archive, int flags)
{
    int error = 0;
    zip_t* z = zip_open(archive.c_str(), flags, &error);
    if (z == nullptr) {
        zip_error_t e;
        zip_error_init_with_code(&e, error);
        // The message belongs to e, so it is copied into a string before zip_error_fini releases
        // it.
        const std::string text = zip_error_strerror(&e);
        zip_error_fini(&e);
        throw ZipError(text, error);
    }
    return Archive(z);
}

// A successful zip_close frees the handle, so ownership is released afterwards to prevent a second
// free. A failed one leaves the handle alive: the error is copied out of it into the exception,
// and the caller's Archive then discards it.
void Close(Archive& z)
{
    if (zip_close(z.get()) != 0) {
        const zip_error_t* e = zip_get_error(z.get());
        throw ZipError(zip_error_strerror(const_cast<zip_error_t*>(e)), zip_error_code_zip(e));
    }
    (void)z.release();
}

// The folder and the last part of a mask, as Linux names.
std::pair<fs::path, std::string> SplitMask(std::string_view mask)
{
    const std::string dir = ExtractFileDir(mask);
    const std::string pattern = ExtractFileName(mask);
    // A mask without a folder means the current directory. A folder that does not resolve gives an
    // empty path, on which AddToZip's directory iteration ends at once with nothing added.
    const fs::path folder = dir.empty() ? fs::current_path() : ResolvePath(dir).value_or(fs::path());
    return {folder, pattern};
}

}  // namespace

int32_t UnsafeEntryCode()
{
    return ZIP_ER_INVAL;
}

bool ZipMaskMatches(std::string_view pattern, std::string_view name)
{
    // As a plain wildcard "*.*" would demand a dot; this shortcut lets it match a name such as
    // README too.
    if (pattern == "*.*" || pattern == "*") return true;
    // The converted expression is anchored to the whole name, so "*.DBF" matches "sales.dbf" but
    // not "sales.dbf.bak".
    const QRegularExpression re(
        QRegularExpression::wildcardToRegularExpression(QStringFrom1252(pattern)),
        QRegularExpression::CaseInsensitiveOption);
    return re.match(QStringFrom1252(name)).hasMatch();
}

bool IsSafeEntryName(std::string_view name)
{
    if (name.empty() || name.front() == '/' || name.front() == '\\') return false;
    if (name.size() >= 2 && name[1] == ':') return false;  // a drive
    // Checks the name part by part, with both slashes as separators: "a/../b" gives "a" and then
    // "..", which refuses it, while "a..b" is a single part and passes.
    std::size_t start = 0;
    while (start <= name.size()) {
        const std::size_t end = name.find_first_of("/\\", start);
        const std::string_view part = name.substr(start, end == std::string_view::npos ? end : end - start);
        if (part == "..") return false;
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return true;
}

bool CanOpenZip(const fs::path& archive, bool create)
{
    int error = 0;
    zip_t* z = zip_open(archive.c_str(), create ? ZIP_CREATE : ZIP_RDONLY, &error);
    if (z == nullptr) return false;
    // Discarding instead of closing means that a probe with ZIP_CREATE leaves no new file behind.
    zip_discard(z);
    return true;
}

void AddToZip(const fs::path& archive, std::string_view mask, const ZipItemFailed& failed)
{
    const auto [folder, pattern] = SplitMask(mask);
    Archive z = Open(archive, ZIP_CREATE);
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec)) {
        if (!entry.is_regular_file(ec)) continue;
        const std::string name = entry.path().filename().string();
        // The archive may lie in the folder being packed and match the mask, so it is kept from
        // being added to itself. For an archive not yet on disk, equivalent returns false and
        // skips nothing.
        if (!ZipMaskMatches(pattern, name) || fs::equivalent(entry.path(), archive, ec)) continue;
        // libzip reads the file only when the archive closes; a file that cannot be read
        // now is this item's failure, not the whole archive's.
        if (!std::ifstream(entry.path(), std::ios::binary)) {
            failed({name, ZipOperation::Add, ZipErrorClass::FileOpen, errno});
            continue;
        }
        zip_source_t* source = zip_source_file(z.get(), entry.path().c_str(), 0, -1);
        if (source == nullptr ||
            zip_file_add(z.get(), name.c_str(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0) {
            // A successful zip_file_add hands the source to the archive; after a failed one it
            // still belongs to this code and must be freed here.
            if (source != nullptr) zip_source_free(source);
            const int code = zip_error_code_zip(zip_get_error(z.get()));
            failed({name, ZipOperation::Add, ClassOf(code), code});
        }
    }
    // The queued files are read and written now, so a failure at this point concerns the whole
    // archive and throws.
    Close(z);
}

void ExtractFromZip(const fs::path& archive, std::string_view mask, const fs::path& target,
                    const ZipItemFailed& failed)
{
    const std::string pattern = ExtractFileName(mask);
    Archive z = Open(archive, ZIP_RDONLY);
    const zip_int64_t count = zip_get_num_entries(z.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* raw = zip_get_name(z.get(), static_cast<zip_uint64_t>(i), 0);
        if (raw == nullptr) continue;
        const std::string name = raw;
        const bool folder = !name.empty() && (name.back() == '/' || name.back() == '\\');
        // Only the last part of the entry name is compared, so "*.DBF" also finds "data/a.dbf".
        // Folder entries are skipped; the folders a file needs are made when it is extracted.
        if (folder || !ZipMaskMatches(pattern, ExtractFileName(name))) continue;
        if (!IsSafeEntryName(name)) {
            failed({name, ZipOperation::Extract, ZipErrorClass::Other, UnsafeEntryCode()});
            continue;
        }
        std::string relative = name;
        // A backslash is an ordinary character in a Linux file name; without this step
        // "DATA\A.DBF" would become one oddly named file instead of A.DBF in DATA.
        for (char& c : relative)
            if (c == '\\') c = '/';
        const fs::path out = target / relative;
        std::error_code ec;
        // An error here is not examined, because opening the file below then fails and reports the
        // item.
        fs::create_directories(out.parent_path(), ec);
        std::ofstream file(out, std::ios::binary | std::ios::trunc);
        if (!file) {
            failed({name, ZipOperation::Extract, ZipErrorClass::FileCreate, errno});
            continue;
        }
        zip_file_t* in = zip_fopen_index(z.get(), static_cast<zip_uint64_t>(i), 0);
        bool ok = in != nullptr;
        char buffer[64 * 1024];
        zip_int64_t n = 0;
        while (ok && (n = zip_fread(in, buffer, sizeof buffer)) > 0) file.write(buffer, n);
        // zip_fread returns 0 at the end of the data and -1 on an error, so the loop's last n
        // tells a complete entry from a broken one.
        ok = ok && n == 0 && file.good();
        // The code has to be read before zip_fclose, which frees the handle holding it. If the
        // entry never opened, the error is in the archive handle instead.
        const int code = in != nullptr ? zip_error_code_zip(zip_file_get_error(in))
                                       : zip_error_code_zip(zip_get_error(z.get()));
        if (in != nullptr) zip_fclose(in);
        if (!ok) {
            file.close();
            fs::remove(out, ec);
            // A zero code means libzip saw no error and the output stream failed, so the item is
            // reported as a write error.
            failed({name, ZipOperation::Extract, code != 0 ? ClassOf(code) : ZipErrorClass::InOut,
                    code != 0 ? code : ZIP_ER_WRITE});
        }
    }
}

}  // namespace qel::ui
