// List arguments as files of a folder. See form_list_files.h.
#include "app/form_list_files.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <utility>

#include "core/values/text_utils.h"
#include "platform/input_file.h"
#include "platform/paths.h"

namespace qel {

namespace {

// Keeps a program's lists as files in one folder; reading, filling and asking the kind of a list
// all start from the same lookup. The object and property names are checked first, then joined
// into a file name that is tried with each kind's suffix. No result is kept between calls, so each
// call sees the folder as it is then. A list whose file is not there is neither read nor created.
bool IsListName(std::string_view name)
{
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
    });
}

}  // namespace

std::unique_ptr<FormListFiles> FormListFiles::FromEnvironment()
{
    const char* folder = std::getenv("QELPRO_FORM_LISTS");
    if (folder == nullptr || *folder == '\0') return nullptr;
    return std::make_unique<FormListFiles>(folder);
}

std::optional<FormListFiles::ListFile> FormListFiles::FileOf(std::string_view object,
                                                             std::string_view property) const
{
    if (!IsListName(object) || !IsListName(property)) return std::nullopt;
    // The order decides when several files exist: with both MEMO.LINES and MEMO.LINES.plain
    // present, the first wins and the kind is Lines.
    static constexpr std::pair<std::string_view, ListKind> kKinds[] = {
        {"", ListKind::Lines}, {".plain", ListKind::Plain}, {".items", ListKind::Items}};
    for (const auto& [suffix, kind] : kKinds) {
        const std::optional<std::filesystem::path> file = ResolvePath(
            std::string(object) + "." + std::string(property) + std::string(suffix), folder_);
        std::error_code error;
        // The error_code overload does not throw: a failed query counts as no file, and the loop
        // tries the next suffix.
        if (file && std::filesystem::is_regular_file(*file, error)) return ListFile{*file, kind};
    }
    return std::nullopt;
}

std::optional<std::vector<std::string>> FormListFiles::ListLines(TPrgData&,
                                                                 std::string_view object,
                                                                 std::string_view property)
{
    const std::optional<ListFile> file = FileOf(object, property);
    std::string why;
    // A list without a file and a failed read both give nullopt; the reason in `why` is dropped.
    const auto bytes = file ? ReadInputFile(file->path, kMaxListSize, why) : std::nullopt;
    if (!bytes) return std::nullopt;
    return TextLines(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
}

bool FormListFiles::SetListLines(TPrgData&, std::string_view object, std::string_view property,
                                 std::span<const std::string> lines)
{
    const std::optional<ListFile> file = FileOf(object, property);
    if (!file) return false;
    // Opening cuts the old content at once, so empty `lines` leave an empty file, which still
    // counts as a list.
    std::ofstream out(file->path, std::ios::binary | std::ios::trunc);
    for (const std::string& line : lines) out << line << "\r\n";
    // The lines are buffered: only the flush at the close finds a full disk.
    out.close();
    return !out.fail();
}

ListKind FormListFiles::ListKindOf(TPrgData&, std::string_view object, std::string_view property)
{
    const std::optional<ListFile> file = FileOf(object, property);
    // Lines is also the answer for a list without a file, so the kind alone does not tell whether
    // it exists.
    return file ? file->kind : ListKind::Lines;
}

}  // namespace qel
