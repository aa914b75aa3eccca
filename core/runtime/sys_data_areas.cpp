// The extra memory areas on the shared-memory layer: each area is one shared segment mapped
// into the program address space, removed by the last runtime that closes it.
#include <system_error>

#include "core/runtime/sys_data.h"
#include "core/vm/operands.h"
#include "platform/shared_memory.h"

namespace qel {
namespace {

// Provides the extra memory areas from shared segments and gives programs their view of them. The
// source opens or probes a segment by name and turns a std::system_error into nullptr or false, so
// the settings object sees an absent area instead of an exception. The program-facing side looks
// the settings object up on each request, so its single static instance can outlive that object.
class SegmentArea final : public ExtraMemoryArea {
public:
    SegmentArea(std::string_view name, uint32_t size, AddressSpace& space)
        : segment_(name, size, &space)
    {
    }
    VAddr address() const override { return segment_.programAddress(); }
    uint32_t size() const override { return static_cast<uint32_t>(segment_.data().size()); }

private:
    SharedSegment segment_;
};

class SegmentAreaSource final : public ExtraMemoryAreaSource {
public:
    explicit SegmentAreaSource(AddressSpace& space) : space_(space) { }

    std::unique_ptr<ExtraMemoryArea> openArea(std::string_view name, uint32_t size) override
    {
        try {
            auto area = std::make_unique<SegmentArea>(name, size, space_);
            // Programs could not reach a segment without a program address, so it is given up at
            // once.
            if (area->address() == kNil) return nullptr;
            return area;
        } catch (const std::system_error&) {
            return nullptr;
        }
    }

    bool probeUnused(std::string_view name) override
    {
        try {
            SharedSegment probe(name, 0);
            return probe.created();
        } catch (const std::system_error&) {
            return false;
        }
    }

private:
    AddressSpace& space_;
};

class SettingsAreas final : public ExtraAreas {
public:
    std::optional<ExtraAreaView> Area(int n) override
    {
        if (!SysDataExists()) return std::nullopt;
        const ExtraMemoryArea* area = SysData().extraArea(n);
        if (area == nullptr) return std::nullopt;
        // The view is just an address and a size; it does not keep the area alive once the
        // settings object is freed.
        return ExtraAreaView{area->address(), area->size()};
    }
};

}  // namespace

ExtraAreas& SysDataExtraAreas()
{
    static SettingsAreas areas;
    return areas;
}

std::unique_ptr<ExtraMemoryAreaSource> SharedMemoryAreaSource(AddressSpace& space)
{
    return std::make_unique<SegmentAreaSource>(space);
}

}  // namespace qel
