// What the checked program address space costs over raw memory: the same reads and writes
// of 8-byte reals, once through VAddr helpers and once through a plain pointer into a
// buffer. bench/run prints each X_VAddr / X_Raw ratio; the target is at most 1.5.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <random>
#include <vector>

#include "platform/address_space.h"

namespace {

using qel::AddressSpace;
using qel::VAddr;

constexpr std::size_t kRegion = 1 << 18;  // fits in L2, so the check is not hidden behind misses
constexpr std::size_t kCount = 1 << 14;

// The same offsets for both sides: distinct 8-byte slots of the region picked at random,
// the way fields lie, so the loop cannot be turned into a stride. (A fixed stride of 64
// made one store in 64 share its low 12 bits with the space's own fields and stall
// their reload, which measured the stride, not the check.)
const std::vector<uint32_t>& offsets()
{
    static const std::vector<uint32_t> table = [] {
        std::vector<uint32_t> t(kRegion / 8);
        std::iota(t.begin(), t.end(), 0u);
        std::shuffle(t.begin(), t.end(), std::mt19937(42));
        t.resize(kCount);
        for (auto& o : t) o *= 8;
        return t;
    }();
    return table;
}

struct Fixture {
    AddressSpace space{16 << 20};
    VAddr block = space.allocate(kRegion);
    std::vector<VAddr> addrs;
    std::vector<uint8_t> raw = std::vector<uint8_t>(kRegion);

    Fixture()
    {
        for (uint32_t o : offsets()) addrs.push_back(block + o);
        for (std::size_t i = 0; i < kRegion; i += 8) {
            const double v = static_cast<double>(i);
            space.writeReal(block + static_cast<VAddr>(i), v);
            std::memcpy(raw.data() + i, &v, sizeof v);
        }
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

// Reads go to four sums in turn, so the loop is bound by the accesses rather than by the
// latency of one chain of additions, which would hide the cost of the check.
void ReadReal_VAddr(benchmark::State& state)
{
    Fixture& f = fixture();
    const AddressSpace& space = f.space;
    const VAddr* addrs = f.addrs.data();
    for (auto _ : state) {
        double sum[4] = {};
        for (std::size_t i = 0; i < kCount; i += 4)
            for (std::size_t k = 0; k < 4; ++k) sum[k] += space.readReal(addrs[i + k]);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

void ReadReal_Raw(benchmark::State& state)
{
    Fixture& f = fixture();
    const uint8_t* base = f.raw.data();
    const uint32_t* offs = offsets().data();
    for (auto _ : state) {
        double sum[4] = {};
        for (std::size_t i = 0; i < kCount; i += 4)
            for (std::size_t k = 0; k < 4; ++k) {
                double v;
                std::memcpy(&v, base + offs[i + k], sizeof v);
                sum[k] += v;
            }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

void WriteReal_VAddr(benchmark::State& state)
{
    Fixture& f = fixture();
    // A loop of stores goes through a view: through the space itself each store may alias
    // the space's own fields and forces their reload (about 1.3x to 1.8x here).
    const qel::MemoryView memory = f.space.view();
    const VAddr* addrs = f.addrs.data();
    double v = 0;
    for (auto _ : state) {
        v += 1.0;
        for (std::size_t i = 0; i < kCount; ++i) memory.writeReal(addrs[i], v);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

void WriteReal_Raw(benchmark::State& state)
{
    Fixture& f = fixture();
    uint8_t* base = f.raw.data();
    const uint32_t* offs = offsets().data();
    double v = 0;
    for (auto _ : state) {
        v += 1.0;
        for (std::size_t i = 0; i < kCount; ++i) std::memcpy(base + offs[i], &v, sizeof v);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

BENCHMARK(ReadReal_VAddr);
BENCHMARK(ReadReal_Raw);
BENCHMARK(WriteReal_VAddr);
BENCHMARK(WriteReal_Raw);

}  // namespace

BENCHMARK_MAIN();
