// The null value service: no data layer, so nothing is bound and nothing is kept.
#include "core/values/value_services.h"

namespace qel {
namespace {

// Answers table and memo reads with empty text or 0 and drops writes, so conversions run unchanged
// with no tables behind them; it holds no state, so one shared instance serves every caller.
class NullValueServices final : public ValueServices {
public:
    std::string ReadMemo(const TFldDesc&) override { return {}; }
    // With no index to use, StoreMemo warns and returns before it reaches SetMemoText.
    std::optional<int32_t> AddMemoField(const TFldDesc&) override { return std::nullopt; }
    void SetMemoText(int32_t, int32_t, std::string_view) override { }
    // Empty text reads on as the empty date in TableDate and as false in ValueToBool.
    std::string TableFieldText(uint32_t) override { return {}; }
    int32_t TableFieldInt(uint32_t) override { return 0; }
    double TableFieldReal(uint32_t) override { return 0; }
    std::string TableMemoText(uint32_t) override { return {}; }
    void AssignTableText(uint32_t, std::string_view) override { }
    void AssignTableInt(uint32_t, int32_t) override { }
    void AssignTableReal(uint32_t, double) override { }
    void AssignTableDate(uint32_t, int32_t) override { }
    void AssignTableMemo(uint32_t, std::string_view) override { }
    uint32_t TableFieldAt(uint32_t, int32_t) override { return 0; }
};


}  // namespace

ValueServices& DefaultValueServices()
{
    // Built on the first call, so it's ready even during another file's static initialisation;
    // callers borrow it and must not delete it.
    static NullValueServices services;
    return services;
}

}  // namespace qel
