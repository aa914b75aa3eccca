// The data dictionary as the rest of the runtime sees it. The dictionary is the data
// layer's (data/dictionary/); the core and the compiler reach it only through their own
// interfaces, which this adapter implements: the numbered message texts (ErrorMessageSource)
// come from ERRMSG, the compiler's dictionary fields and keys (CompilerDictionary) from
// FILEDICT, FILEDBF, FILEDFLD and FILEKNUM, and programs kept in the file-manager table
// (the loader's stream path and Run Program's pick list) from WQELFMGR.
//
// Invariants:
//  - The message source is installed exactly while the dictionary is open; Close() puts
//    back what was installed before.
//  - Nothing here shows a message of its own: the lookups answer "not found", and the
//    caller says so in its words.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "compiler/rt_compiler.h"
#include "core/program/error_messages.h"
#include "core/program/program_services.h"
#include "data/dbase/table_api.h"
#include "data/dictionary/dictionary.h"

namespace qel {

class DictionaryServices final : public ErrorMessageSource, public CompilerDictionary {
public:
    DictionaryServices();
    ~DictionaryServices() override;
    DictionaryServices(const DictionaryServices&) = delete;
    DictionaryServices& operator=(const DictionaryServices&) = delete;

    // Opens the dictionary the runtime settings name: nothing when it opened (FileMgrInUse is
    // then set when the file-manager table opened with it), else the path that failed.
    std::optional<std::string> Open();
    void Close();
    dict::DataDictionary& dictionary() { return *dictionary_; }
    // The table engine's context the dictionary and the data files open in.
    Code4 context() const { return context_; }

    // ---- ErrorMessageSource ----
    std::optional<std::string> Text(int number) override;

    // ---- CompilerDictionary ----
    std::optional<Field> DictField(std::string_view name) override;
    std::optional<Field> DfldField(std::string_view name) override;
    std::optional<Key> DictKey(std::string_view name) override;

    // ---- The file-manager table ----
    // The stored program of that name, with its entry's type.
    std::optional<ProgramStream> FindProgramStream(std::string_view name);
    // The pick list of stored entries of `kind`; the chosen name, or empty.
    std::string LoadFromFileManager(std::string_view kind, std::string_view caption);

private:
    Code4 context_;
    std::unique_ptr<dict::DataDictionary> dictionary_;
    bool installed_ = false;
    ErrorMessageSource* previous_ = nullptr;
};

}  // namespace qel
