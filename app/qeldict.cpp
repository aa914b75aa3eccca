// The dictionary builder's command line: writes a data dictionary into a folder from a
// readable description (docs/dictionary.md), in the record-manager form, the dBASE form or
// both, together with the file-manager table.
//   qeldict [--records|--dbase] FOLDER [DESCRIPTION]
// Without a description the dictionary holds only the default message texts. The exit code
// is 0 when the dictionary was written; a description that cannot be read (not a regular
// file, larger than kMaxDescriptionSize) or is refused (reported with its line) writes
// nothing and gives 1, as does a FOLDER that cannot be made.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "data/dictionary/dict_builder.h"
#include "platform/codepage.h"
#include "platform/input_file.h"

namespace {

int Usage()
{
    std::fprintf(stderr, "usage: qeldict [--records|--dbase] FOLDER [DESCRIPTION]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    using namespace qel::dict;
    DictForm form = DictForm::Both;
    int i = 1;
    if (i < argc && std::strcmp(argv[i], "--records") == 0) form = DictForm::RecordManager, ++i;
    else if (i < argc && std::strcmp(argv[i], "--dbase") == 0) form = DictForm::DBase, ++i;
    if (argc - i < 1 || argc - i > 2) return Usage();
    const std::filesystem::path folder = argv[i];

    DictionaryDescription description;
    std::string error;
    if (argc - i == 2) {
        const std::filesystem::path source = argv[i + 1];
        // A folder or a device named by mistake must not read as an empty description, which
        // would replace the dictionary with one of default messages alone.
        std::string why;
        const std::optional<std::vector<uint8_t>> bytes =
            qel::ReadInputFile(source, kMaxDescriptionSize, why);
        if (!bytes) {
            std::fprintf(stderr, "qeldict: cannot read %s: %s\n", source.c_str(), why.c_str());
            return 1;
        }
        const std::string text = qel::TextFileIn1252(
            std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
        std::optional<DictionaryDescription> parsed =
            ParseDictionaryDescription(text, source.parent_path(), error);
        if (!parsed) {
            std::fprintf(stderr, "qeldict: %s: %s\n", source.c_str(), error.c_str());
            return 1;
        }
        description = std::move(*parsed);
    }
    // Said here in words: the first table's write would only fail with a status number.
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (!ec && !std::filesystem::is_directory(folder, ec))
        ec = std::make_error_code(std::errc::not_a_directory);
    if (ec) {
        std::fprintf(stderr, "qeldict: cannot make the folder %s: %s\n", folder.c_str(),
                     ec.message().c_str());
        return 1;
    }
    if (!WriteDictionary(description, folder, form, error)) {
        std::fprintf(stderr, "qeldict: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
