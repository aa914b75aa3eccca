// Data files made from their dictionary definition: empty tables with their tags, empty
// record-manager files with their keys, record-manager data copied into a new table, and
// tables rebuilt after their definition changed.
//
// Invariants:
//  - Every operation reports through `status`, the number a program reads as its last open
//    result (0 success; 85 to 99 as kCreate* below, or the FILELOC lookup's status).
//  - Nothing is created when the definition cannot be made into a file (a V field, a key
//    that cannot be built, a key field of a type no key takes).
//  - Every file is made, read and rebuilt in its FILELOC location as OPEN takes it
//    (FileAtLocation: a blank location is the data folder), so OPEN finds what they make.
//  - A restructure never leaves a table missing: the new table is built and synced under the
//    temporary names while the old one is held exclusively, then moved over the old files
//    with rename(2); the old files are kept until every move succeeded and are put back when
//    one fails. Records marked deleted are not carried over.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "data/dbase/table_api.h"
#include "data/dictionary/dictionary.h"

namespace qel::files {

class TBtrv;

inline constexpr int32_t kCreateAppendFailed = 85;  // also: the table is held by another
inline constexpr int32_t kCreateFieldMissing = 86;
inline constexpr int32_t kCreateLockFailed = 87;
inline constexpr int32_t kCreateNoMemory = 88;
inline constexpr int32_t kCreateSourceOpen = 89;
inline constexpr int32_t kCreateFailed = 96;
inline constexpr int32_t kCreateKeysFailed = 97;
inline constexpr int32_t kCreateFieldList = 98;
inline constexpr int32_t kCreateRefused = 99;

// The FILELOC record of a file, as the creations work from it.
struct FileDefinition {
    std::string fileName;   // upper-cased, without blanks
    std::string extension;  // as given (upper-cased, maybe padded)
    std::string fdName;
    std::string location;  // without trailing blanks
    int32_t recordLength = 0;
};

// The FILELOC lookup: 0 with `out` filled, else the lookup's status.
int32_t LookupDefinition(TBtrv& manager, std::string_view fileName, std::string_view extension,
                         FileDefinition& out);

// A tag's name from its key name: the text after a "." (else a "_") at position 1 to 5.
std::string StripKeyPrefix(std::string_view keyName);

// The dBASE field a listed field becomes; nothing for a type no table holds (V).
std::optional<Field4Info> DbfFieldOf(const dict::TCBFldInfo& field);

// Progress of a conversion or restructure, shown by the caller's form; every call may be
// ignored.
struct CreationProgress {
    std::function<void(std::string_view caption, std::string_view fileName, long total)> start;
    std::function<void(long recordNumber)> step;
    std::function<void()> finish;
};

// An empty table of the definition at location + file name + ".DBF" (or at `path`, a Linux
// name, when given), its tags from the keys; the open table, or 0 with `status` set.
// With `ask` an existing file is replaced only when the user agrees.
Data4 CreateDbfFromDefinition(TBtrv& manager, const FileDefinition& definition, bool ask,
                              int32_t& status, const std::string& path = {});

// An empty record-manager file of the definition at location + file name + "." +
// extension; 0, or the status that refused it.
int32_t CreateBtrieveFromDefinition(TBtrv& manager, const FileDefinition& definition, bool ask);

// The record-manager file's records copied into a table of the definition (made first when
// `create`); true when converted, or when the table was made but the source cannot be read.
bool ConvertToDbf(TBtrv& manager, const FileDefinition& definition, bool create, bool ask,
                  int32_t& status, const CreationProgress& progress = {});

// The table rebuilt to its definition, keeping the data of the fields that still exist.
bool RestructureDbf(TBtrv& manager, std::string_view fileName, std::string_view extension,
                    int32_t& status, const CreationProgress& progress = {});

}  // namespace qel::files
