// The engine versions that VER reports once the data-file manager answers for its engines.
#include <gtest/gtest.h>

#include "data/manager/engine_versions.h"
#include "data/recman/record_manager.h"
#include "data/recman/record_manager_codes.h"
#include "platform/bytes.h"

namespace qel::files {
namespace {

TEST(EngineVersions, TheRecordManagersOwnRecordOrZeros)
{
    DataEngineVersions engines;
    const EngineVersionRecord record = engines.RecordManagerVersion();
    // Requester, local engine and server: each with a version.
    for (std::size_t entry = 0; entry < 3; ++entry)
        EXPECT_GT(loadLE<uint16_t>(record.data() + 5 * entry), 0) << entry;

    rm::SetRecordManagerLoadableForTest(false);
    EXPECT_EQ(engines.RecordManagerVersion(), EngineVersionRecord{});
    rm::SetRecordManagerLoadableForTest(true);
}

}  // namespace
}  // namespace qel::files
