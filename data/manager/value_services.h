// The data layer's side of value storage: fields bound to a table read and write the
// table's record through the table engine. Record-manager memos are the data-file
// manager's (its memo list and the memo file); without the manager they read as empty and
// register nothing.
//
// Invariants: a field handle that names no live field reads as empty (0) and takes no write;
// the table engine checks every handle.
#pragma once

#include "core/values/value_services.h"

namespace qel::files {

class DataValueServices final : public ValueServices {
public:
    std::string ReadMemo(const TFldDesc& field) override;
    std::optional<int32_t> AddMemoField(const TFldDesc& field) override;
    void SetMemoText(int32_t fileHandle, int32_t memoIndex, std::string_view text) override;

    std::string TableFieldText(uint32_t field) override;
    int32_t TableFieldInt(uint32_t field) override;
    double TableFieldReal(uint32_t field) override;
    std::string TableMemoText(uint32_t field) override;
    void AssignTableText(uint32_t field, std::string_view text) override;
    void AssignTableInt(uint32_t field, int32_t value) override;
    void AssignTableReal(uint32_t field, double value) override;
    void AssignTableDate(uint32_t field, int32_t julianDay) override;
    void AssignTableMemo(uint32_t field, std::string_view text) override;
    char TableFieldType(uint32_t field) override;
    uint32_t TableFieldAt(uint32_t table, int32_t position) override;
};

}  // namespace qel::files
