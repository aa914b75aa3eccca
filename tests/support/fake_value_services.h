// A recording fake of the data layer that value storage calls: memos by (file, index) and
// table fields by handle, held in maps the test fills and reads; every call that changes
// something is also written to `calls` as a short line. Installed for the life of the object.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/values/value_services.h"

namespace qel {
class TPrgData;
}

namespace qel::test {

class FakeValueServices final : public ValueServices {
public:
    FakeValueServices();
    ~FakeValueServices() override;
    FakeValueServices(const FakeValueServices&) = delete;
    FakeValueServices& operator=(const FakeValueServices&) = delete;

    // A table field's stored forms; the table engine keeps one, the fake keeps all three.
    struct TableField {
        std::string text;
        int32_t integer = 0;
        double real = 0;
        std::string memo;
    };

    std::map<std::pair<int32_t, int32_t>, std::string> memos;  // (file, index) -> text
    std::map<uint32_t, TableField> fields;
    // The index AddMemoField hands out; nullopt makes it refuse.
    std::optional<int32_t> nextMemoIndex = 0;
    std::vector<std::string> calls;

    std::string ReadMemo(const TFldDesc& field) override;
    std::optional<int32_t> AddMemoField(const TFldDesc& field) override;
    void SetMemoText(int32_t fileHandle, int32_t memoIndex, std::string_view text) override;
    std::string TableFieldText(uint32_t field) override { return fields[field].text; }
    int32_t TableFieldInt(uint32_t field) override { return fields[field].integer; }
    double TableFieldReal(uint32_t field) override { return fields[field].real; }
    std::string TableMemoText(uint32_t field) override { return fields[field].memo; }
    void AssignTableText(uint32_t field, std::string_view text) override;
    void AssignTableInt(uint32_t field, int32_t value) override;
    void AssignTableReal(uint32_t field, double value) override;
    void AssignTableDate(uint32_t field, int32_t julianDay) override;
    void AssignTableMemo(uint32_t field, std::string_view text) override;
    // Binds the program's field `name` to the fields of `table` from `position` on, as a
    // table's binding does; false when the program has no such field.
    bool BindField(TPrgData& program, std::string_view name, uint32_t table, int32_t position);
    // Field handles by position: table x 1000 + position.
    uint32_t TableFieldAt(uint32_t table, int32_t position) override
    {
        return position > 0 ? table * 1000 + static_cast<uint32_t>(position) : 0;
    }
};

}  // namespace qel::test
