// What value storage needs from the data layer, and nothing more.
//
// Memo fields keep their text in the memo list of an open-file slot, and C fields are fields
// of an open table whose handle the descriptor carries. Both belong to the data layer; the
// conversions reach them only through this interface, so the core builds and tests without
// it.
//
// Invariants: the installed service (core/shared/runtime_services.h) is always live. Until
// the data layer installs one, the null service reads every memo and table field as empty (0 for
// numbers), refuses to register a memo and stores nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/program/fld_desc.h"

namespace qel {

class ValueServices {
public:
    virtual ~ValueServices() = default;

    // ---- Memos of open-file slots (the descriptor's file handle and memo index) ----
    virtual std::string ReadMemo(const TFldDesc& field) = 0;
    // Registers the memo of a memo field that has none yet with its file slot; the slot also
    // records the index in the program's field entry. nullopt when the slot refuses.
    virtual std::optional<int32_t> AddMemoField(const TFldDesc& field) = 0;
    virtual void SetMemoText(int32_t fileHandle, int32_t memoIndex, std::string_view text) = 0;

    // ---- Table fields (`field` is a C descriptor's data address, the field handle) ----
    // The field's text as the table holds it (a date as "YYYYMMDD", a logical as "T").
    virtual std::string TableFieldText(uint32_t field) = 0;
    // The field's value as an integer (a date field: its Julian day; 0 when blank).
    virtual int32_t TableFieldInt(uint32_t field) = 0;
    virtual double TableFieldReal(uint32_t field) = 0;
    virtual std::string TableMemoText(uint32_t field) = 0;
    virtual void AssignTableText(uint32_t field, std::string_view text) = 0;
    virtual void AssignTableInt(uint32_t field, int32_t value) = 0;
    virtual void AssignTableReal(uint32_t field, double value) = 0;
    // A Julian day; 0 leaves the date blank.
    virtual void AssignTableDate(uint32_t field, int32_t julianDay) = 0;
    virtual void AssignTableMemo(uint32_t field, std::string_view text) = 0;
    // The table's own type letter of the field (C, D, F, L, M, N); 0 when there is none.
    virtual char TableFieldType(uint32_t /*field*/) { return 0; }
    // The field handle of the table's field at a 1-based position (an element of a table
    // array is the field at the array's position plus its index); 0 when there is none.
    virtual uint32_t TableFieldAt(uint32_t table, int32_t position) = 0;
};

// The null service, installed until another is.
ValueServices& DefaultValueServices();

}  // namespace qel
