// The list arguments of EMAIL, X_CHARGE and STRINGS in a headless test run of a
// character-screen program, which has no designed form to hold its lists, in the place of
// the designed forms: QELPRO_FORM_LISTS names a folder, and the list that property
// PROPERTY of object OBJECT holds is the file "OBJECT.PROPERTY" there (found without regard
// to case), one line each. A list without its file does not exist; filling a list rewrites
// its file. Such a list stands for a control's own lines (a memo's); the file
// "OBJECT.PROPERTY.plain" stands for a string list object and "OBJECT.PROPERTY.items" for a
// list box's items. A test puts the lists there and reads what the program left in them.
//
// Invariants:
//  - Only names of letters, digits and "_" name a file, so no name a program gives reaches
//    another folder.
//  - A list file is read only up to kMaxListSize; lines are cp1252 and end in CR LF or LF.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/program/program_services.h"

namespace qel {

class FormListFiles final : public NullFormServices {
public:
    static constexpr uint64_t kMaxListSize = 16u << 20;

    explicit FormListFiles(std::filesystem::path folder) : folder_(std::move(folder)) { }
    // The folder QELPRO_FORM_LISTS names; nothing when it is unset.
    static std::unique_ptr<FormListFiles> FromEnvironment();

    std::optional<std::vector<std::string>> ListLines(TPrgData& program, std::string_view object,
                                                      std::string_view property) override;
    bool SetListLines(TPrgData& program, std::string_view object, std::string_view property,
                      std::span<const std::string> lines) override;
    ListKind ListKindOf(TPrgData& program, std::string_view object,
                        std::string_view property) override;

private:
    struct ListFile {
        std::filesystem::path path;
        ListKind kind;
    };
    std::optional<ListFile> FileOf(std::string_view object, std::string_view property) const;

    std::filesystem::path folder_;
};

}  // namespace qel
