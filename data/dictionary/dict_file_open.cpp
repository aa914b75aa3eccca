// Record-manager files named in the dictionary: the dictionary's own, USERS, and data files
// found through their FILELOC location. See dictionary.h.
#include "data/dictionary/dictionary.h"
#include "data/recman/record_manager.h"
#include "platform/codepage.h"
#include "platform/paths.h"

namespace qel::dict {

namespace {

std::string TrimRight(std::string_view text)
{
    const std::size_t end = text.find_last_not_of(' ');
    return end == std::string_view::npos ? std::string() : std::string(text.substr(0, end + 1));
}

}  // namespace

bool DataDictionary::OpenDictFile(std::string_view name, DictBtrieveTable& file,
                                  bool dictionaryFile, std::string_view extension)
{
    const std::string base = TrimRight(name);
    std::string path;
    if (dictionaryFile || UpperCase1252(base) == "USERS") {
        path = DictBtrievePath(base);
    } else {
        if (!SeekLocation(name, extension)) return false;
        // A location names a folder, with or without its backslash; a blank one is the
        // current folder, never the root.
        const std::string location = TrimRight(cb_.GetLocField(kLocLocation));
        path = (location.empty() ? location : IncludeTrailingBackslash(location)) + base + "." +
               TrimRight(extension);
    }
    return OpenDictFileAt(path, file);
}

bool DataDictionary::OpenDictFileAt(const std::string& path, DictBtrieveTable& file)
{
    file.open = false;
    if (path.empty()) return false;
    file.path = path;
    const std::optional<std::filesystem::path> found = ResolvePath(path);
    const int16_t rc = found ? OpenBtrieveFile(file, found->string()) : rm::kStatusFileNotFound;
    if (rc == rm::kStatusNotLoaded) lastStatus_ = rc;
    return rc == rm::kStatusSuccess;
}

void DataDictionary::CloseDictFile(DictBtrieveTable& file)
{
    if (file.open) CloseBtrieveFile(file);
}

}  // namespace qel::dict
