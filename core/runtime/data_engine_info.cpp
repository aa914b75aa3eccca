// The data engines before the data-file manager is installed: nothing known.
#include "core/runtime/data_engine_info.h"

namespace qel {

namespace {

class NoDataEngines final : public DataEngineInfo {
public:
    EngineVersionRecord RecordManagerVersion() override { return {}; }
    int32_t TableEngineVersion() override { return 0; }
};

}  // namespace

DataEngineInfo& DefaultDataEngineInfo()
{
    static NoDataEngines none;
    return none;
}

}  // namespace qel
