// What the runtime can say about its data engines, for the VER function: the record manager's
// version record and the table engine's version number. The data-file manager, which owns
// both engines, answers; until it is installed nothing is known.
//
// Invariants: the installed service (core/shared/runtime_services.h) is always live; the
// default answers a record of zeros and the version 0.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace qel {

// Three 5-byte entries (requester, local engine, server engine): a 16-bit version, a 16-bit
// revision and a platform letter each, as the record manager's version operation gives them.
inline constexpr std::size_t kEngineVersionRecordSize = 15;
using EngineVersionRecord = std::array<uint8_t, kEngineVersionRecordSize>;

class DataEngineInfo {
public:
    virtual ~DataEngineInfo() = default;
    virtual EngineVersionRecord RecordManagerVersion() = 0;
    // Four decimal digits abcc: version a.b.cc.
    virtual int32_t TableEngineVersion() = 0;
};

DataEngineInfo& DefaultDataEngineInfo();

}  // namespace qel
