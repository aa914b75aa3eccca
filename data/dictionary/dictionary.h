// The data dictionary: the seven tables that describe every data file (FILELOC where files
// live, FILEDICT their fields, FILEKNUM and FILEKEY their keys, FILEDBF the dBASE names,
// FILEDFLD free-standing field definitions, ERRMSG the numbered message texts) and the
// file-manager table, opened together from the dictionary folder in the record-manager form
// (".B") or the dBASE form (".DBF"), and the lookups over them.
//
// The data-file manager, the compiler and the message routines ask here; the field access
// (TCBMgr, cb_mgr.h) reads the record a lookup has left current. Layouts: dict_layout.h.
//
// Invariants:
//  - No lookup shows a message. A lookup answers false, -1 or 0 when a table is not open, a
//    find fails or a needed FILEDBF record is missing, and leaves the table on the record
//    it found; the position of every table is shared by all callers.
//  - Names are padded to their stored width (dict_layout.h) in every lookup, in both forms.
//  - A lookup that puts key values into a dBASE record buffer to seek marks the record
//    unchanged first, so moving never writes them into the record it stood on.
//  - Paths are built from the dictionary folder and the table name; a folder longer than
//    128 characters is refused, never cut, so a path never names another file.
//
// Limits: a field is read only within its table's record layout and the record the engine
// gave; a record-manager FILELOC must have records of an accepted length; a key number from
// FILEKEY is taken only from 1 to kMaxKeys and a key's segments are at most 24; a definition
// lists at most kMaxListedFields fields. The numbers a FILEDICT record holds (offsets, sizes,
// element counts) are handed on as read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/dbase/table_api.h"
#include "data/dictionary/cb_mgr.h"

namespace qel::dict {

struct DictionarySettings {
    std::string dataDictPath;  // the dictionary folder, Windows-style, ends in "\"
    bool btrieveDictionary = false;
    bool useFileMgr = false;  // open the file-manager table too
};

// A field of FILEDICT or FILEDFLD as a program field entry takes it.
struct DictFieldEntry {
    std::string name;    // as stored (FILEDFLD: blank-padded to 15)
    std::string fdName;  // FILEDICT: the definition it belongs to; FILEDFLD: empty
    char type = 0;
    int32_t offset = 0;  // in the record; 0 for FILEDFLD
    uint8_t decimals = 0;
    int32_t dispLen = 0;
    int32_t elemCount = 0;
    int32_t storageSize = 0;
    uint8_t fileBinding = 0;  // 1 for a FILEDICT field
    bool dictFlag = false;
};

// One field of a definition, as opening and creating files list them.
struct TCBFldInfo {
    std::string name;
    char type = 0;
    int32_t offset = 0;
    int32_t dispSize = 0;
    int32_t width = 0;  // storage width
    int32_t decimals = 0;
    int32_t elements = 0;  // in the dBASE listing: the element number
    int32_t dbfNumber = 0;
};

// One dBASE tag made from FILEKEY.
struct TCBKeyInfo {
    std::string name;
    std::string expression;
    std::string filter;
    bool unique = false;
    bool descending = false;
    bool ignoreCase = false;
};

// Key numbers run from 1 to this; BuildIndexInfo's list holds one entry more (entry 0).
inline constexpr int kMaxKeys = 46;
// ListFDFields lists at most this many fields.
inline constexpr std::size_t kMaxListedFields = 300;
// A data file's tag index for program key n: key 1 is its first tag.
constexpr int TagIndexOfKey(int keyNumber) { return keyNumber - 1; }

class DataDictionary {
public:
    // `context` is the dBASE engine context the tables open in; not owned.
    explicit DataDictionary(Code4 context);
    ~DataDictionary();
    DataDictionary(const DataDictionary&) = delete;
    DataDictionary& operator=(const DataDictionary&) = delete;

    TCBMgr& cb() { return cb_; }
    const DictionarySettings& settings() const { return settings_; }
    // Moves the folder later opens go to; the open tables stay where they are.
    void SetDataDictPath(std::string path) { settings_.dataDictPath = std::move(path); }

    // ---- Opening and closing (dictionary_open.cpp) ----
    // Opens the seven tables in the form the settings ask for, then the file-manager table
    // when asked. False with the path that failed ("!" first for a record-manager FILELOC
    // whose records have a length of neither 214 nor 218); the caller closes.
    bool OpenDictionary(const DictionarySettings& settings, std::string& failedPath);
    // CDPATH: every table reopened from `folder` in the form it has. When the new folder
    // cannot serve them, false with the path that failed, and the tables are opened again
    // where they were.
    bool ReopenIn(std::string folder, std::string& failedPath);
    void CloseDictionary();
    bool IsOpen() const { return open_; }
    bool FileManagerOpen() const { return cb_.IsOpen(TableId::FMgr); }
    // The table paths, Windows-style; empty when the folder is too long.
    std::string DictDbfPath(std::string_view name) const;
    std::string DictBtrievePath(std::string_view name) const;
    // 1, or the engine's error (which is reset).
    int OpenDictDbf(TableId table);
    // 0; -1 when the record manager cannot be had (LastStatus -20) or the open fails; else
    // the status of the stat.
    int OpenDictBtrieve(TableId table);
    void CloseDictDbf(TableId table);
    void CloseDictBtrieve(TableId table);
    // The record-manager status of the last FILEDICT, FILEDBF, FILEDFLD or FILEKNUM call.
    int LastStatus() const { return lastStatus_; }

    // ---- Lookups (dictionary_lookup.cpp) ----
    bool SeekFileKey(std::string_view fdName);
    bool LookupDictField(std::string_view fieldName, DictFieldEntry& entry);
    bool LookupDfldField(std::string_view fieldName, DictFieldEntry& entry);
    bool FindDbfFieldCB(std::string_view fieldName);
    bool FindDbfFieldB(std::string_view fieldName);
    // The one of the two that the dictionary's form asks for.
    bool FindDbfField(std::string_view fieldName);
    // The key number of a key name, upper-cased; 0 when there is none.
    int KeyNumberByName(std::string_view keyName);
    // The key number of a key name as given (GET_KEY_NUM); 0 when there is none.
    int GetKeyCount(std::string_view keyName);
    // FILELOC on the record of a file name and extension (the location lookup).
    bool SeekLocation(std::string_view fileName, std::string_view extension);
    bool SeekErrMsg(int number);
    // The text of message `number`, "\n" pairs as CR LF; nothing when there is no record.
    std::optional<std::string> ErrorMessage(int number);
    int DictTableFind(TableId table, char mode, int tagIndex);

    // ---- Definitions and index expressions (dictionary_scan.cpp) ----
    int CountFDFields(std::string_view fdName);
    bool ListFDFields(std::string_view fdName, std::vector<TCBFldInfo>& items);
    bool ListDbfFields(std::string_view fdName, std::vector<TCBFldInfo>& items);
    // Every field of the definition as its file now holds it: the created offset, type,
    // size, decimals and elements become the current ones, written back. False when the
    // definition has no fields or a record could not be written.
    bool MarkFieldsCreated(std::string_view fdName);
    static std::string ArrayElementName(std::string_view baseName, int element, int count);
    // Over the current FILEDBF record.
    std::string NonEmptyFilter();
    std::string IndexExprForField(std::string_view dbfName);
    // Key n in keys[n] (keys holds kMaxKeys + 1 entries afterwards); true when the last key
    // built has a name.
    bool BuildIndexInfo(std::string_view fdName, std::vector<TCBKeyInfo>& keys);

    // ---- Record-manager files named in the dictionary (dict_file_open.cpp) ----
    // Opens (open, then stat) the file USERS or, with `dictionaryFile`, a file in the
    // dictionary folder; any other name through its FILELOC location. True on success.
    bool OpenDictFile(std::string_view name, DictBtrieveTable& file, bool dictionaryFile,
                      std::string_view extension);
    // The same open of the file of that Windows-style name.
    bool OpenDictFileAt(const std::string& path, DictBtrieveTable& file);
    void CloseDictFile(DictBtrieveTable& file);

    // ---- The file-manager table (file_manager.cpp) ----
    // The entry of a file name's name and type; the table stays on it.
    bool FMgrSeek(std::string_view fileName);
    // The current entry's stored bytes, exactly as a disk file of that name holds them.
    std::optional<std::vector<uint8_t>> FMgrReadMemo();
    // In the table while the file manager is in use, else on disk.
    bool FMgrExists(std::string_view fileName, bool fileMgrInUse);
    // The choosing dialog for `kind` (an extension, or SRC, ENC, RUN); the chosen name with
    // its extension, the table left on it; empty when cancelled.
    std::string LoadFromFileManager(std::string_view kind, std::string_view caption);

private:
    bool OpenTable(TableId table);
    std::string FailedPath(TableId table) const;
    // An exact find of `recordKey` (record-manager form, key `index`) or `seekText` (dBASE
    // form, tag `index`).
    bool FindExact(TableId table, int index, std::string_view recordKey,
                   std::string_view seekText);
    bool FindExact(TableId table, int index, std::string_view key)
    {
        return FindExact(table, index, key, key);
    }
    // FILEDICT on the first field (offset 0) of a definition.
    bool FirstFieldOf(const std::string& paddedFd);
    bool NextFieldOf(const std::string& paddedFd);
    // Runs `each` over the fields of a definition with its FILEDBF record current; false
    // when the definition has no field at offset 0 or a FILEDBF record is missing.
    template <class Each>
    bool ScanDefinition(std::string_view fdName, Each&& each);

    Code4 context_;
    TCBMgr cb_;
    DictionarySettings settings_;
    bool open_ = false;
    int lastStatus_ = 0;
};

}  // namespace qel::dict
