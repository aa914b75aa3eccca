// The dictionary builder: reads a readable description of a dictionary (its file
// definitions with their fields and keys, free-standing field definitions, message texts
// and files to store in the file manager) and writes the dictionary's tables from it, in the
// record-manager form, the dBASE form or both. The format is described in
// docs/dictionary.md; the table layouts are dict_layout.h's.
//
// Invariants:
//  - A description is checked whole before anything is written: every name fits its width,
//    field and key names are unique across the dictionary, a key's fields belong to its
//    definition, and a definition's key numbers run from 1 without gaps. A refused
//    description names its line and what is wrong with it.
//  - Both forms written from one description answer every lookup alike.
//  - ERRMSG holds the default catalogue (errmsg_catalogue.h) with the description's own
//    messages in place of or beside its texts.
//
// Limits: qeldict reads a description of at most kMaxDescriptionSize bytes and STORE a file of
// at most kMaxStoredFileSize, both through platform/input_file.h (regular files only); every
// number in a description is checked against its field's range before it is used: sizes,
// decimals, element counts and record widths, key numbers (at most kMaxKeys) and their
// fields (at most 24 in all), message numbers (16 bits) and texts (320 characters).
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qel::dict {

inline constexpr uint64_t kMaxDescriptionSize = 64u << 20;
// The largest program image the runtime loads.
inline constexpr uint64_t kMaxStoredFileSize = 512u << 20;

struct FieldDescription {
    std::string name;
    char type = 'A';
    int size = 0;
    int decimals = 0;
    int elements = 0;      // 0: not an array
    std::string dbfName;   // the dBASE name; empty: the field name
    bool dictFlag = false;
    int line = 0;
};

struct KeyDescription {
    std::string name;
    int number = 0;
    std::vector<std::string> fields;
    bool duplicates = false;
    bool descending = false;
    bool modifiable = false;
    bool ignoreCase = false;
    bool leaveOutEmpty = false;
    int line = 0;
};

struct FileDescription {
    std::string fdName;
    std::string fileName;  // empty: the FD name
    std::string extension = "C";
    std::string location;
    char kind = 'C';
    std::vector<FieldDescription> fields;
    std::vector<KeyDescription> keys;
    int line = 0;
};

struct StoredFile {
    std::string name;
    std::string type;
    std::vector<uint8_t> bytes;
    int line = 0;
};

struct DictionaryDescription {
    std::vector<FileDescription> files;
    std::vector<FieldDescription> freeFields;  // FILEDFLD
    std::map<int, std::string> messages;
    std::vector<StoredFile> stored;  // the file-manager table
};

// Reads a description; STORE names files relative to `baseFolder`. Nothing, with `error`
// set, when the description is refused.
std::optional<DictionaryDescription> ParseDictionaryDescription(
    std::string_view text, const std::filesystem::path& baseFolder, std::string& error);

// The checks of a whole description (ParseDictionaryDescription makes them too).
bool CheckDescription(const DictionaryDescription& description, std::string& error);

enum class DictForm : uint8_t { RecordManager = 1, DBase = 2, Both = 3 };

// Writes the seven tables in `form` (replacing what is there) and the file-manager table
// into `folder`. False, with `error` set, when a table cannot be written, or with nothing
// written when a runtime has one of them open.
bool WriteDictionary(const DictionaryDescription& description,
                     const std::filesystem::path& folder, DictForm form, std::string& error);

}  // namespace qel::dict
