// The engines' versions through the record manager's own call.
#include "data/manager/engine_versions.h"

#include <array>

#include "data/recman/record_manager.h"
#include "data/recman/record_manager_codes.h"

namespace qel::files {

static_assert(kEngineVersionRecordSize == rm::kVersionSize);

EngineVersionRecord DataEngineVersions::RecordManagerVersion()
{
    std::array<uint8_t, rm::kPositionBlockSize> block{};
    const std::array<uint8_t, rm::kClientIdSize> client{};
    EngineVersionRecord record{};
    uint32_t length = static_cast<uint32_t>(record.size());
    if (rm::RecordManagerCall(rm::kOpVersion, block.data(), record.data(), &length, nullptr, 0, 0,
                              client.data()) != rm::kStatusSuccess)
        return {};
    return record;
}

// The table engine is this runtime's own and carries no version number of its own.
int32_t DataEngineVersions::TableEngineVersion()
{
    return 0;
}

}  // namespace qel::files
