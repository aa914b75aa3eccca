// What the data-file manager says about its engines for VER: the record manager's version
// record, as its version operation gives it, and the table engine's version number.
//
// Invariants: a record that the record manager does not give (not loaded, refused) reads as
// zeros, as it does before the data-file manager is installed.
#pragma once

#include "core/runtime/data_engine_info.h"

namespace qel::files {

class DataEngineVersions final : public DataEngineInfo {
public:
    EngineVersionRecord RecordManagerVersion() override;
    int32_t TableEngineVersion() override;
};

}  // namespace qel::files
