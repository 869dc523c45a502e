// Vendor database: look-up time for random MACs (hits and misses) and the load time of
// the built-in blob.

#include "net/addr/NetUtil.VendorLookup.h"
#include "platform/rtl/Rtl.Resources.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

using namespace quenvail::net;

namespace {

// Byte 0 takes bits 47 to 40 and byte 5 the lowest eight, so 0x001A2B3C4D5E becomes 00 1A 2B 3C 4D
// 5E. Bits above 47 are dropped.
THWAddr Mac(uint64_t v) {
    THWAddr m;
    for (int i = 0; i < 6; ++i) m.Bytes[i] = static_cast<uint8_t>(v >> (40 - 8 * i));
    return m;
}

// Addresses inside assigned blocks: each bucket's keys with random host bits.
std::vector<THWAddr> AssignedMacs(const TVendorLookup& db, size_t count) {
    std::mt19937_64 rng(7);
    std::vector<THWAddr> macs;
    // The size is tested only between full passes over the buckets, so the result can run past
    // count but is not shorter. At least one bucket must hold keys for the loop to end.
    while (macs.size() < count) {
        for (const auto& b : db.Buckets()) {
            if (b.KeyCount == 0) continue;
            const uint8_t* k = b.Keys() + (rng() % b.KeyCount) * b.KeyWidth;
            uint64_t key = 0;
            for (unsigned i = 0; i < b.KeyWidth; ++i) key = key << 8 | k[i];
            const unsigned host = 48 - b.PrefixLen;
            // The key is the prefix as a right-aligned number. For a 28-bit prefix, 0x001A2C5 is
            // shifted left by 20 to 0x001A2C500000 and the low 20 bits are random.
            macs.push_back(Mac(key << host | (rng() & ((uint64_t{1} << host) - 1))));
        }
    }
    return macs;
}

void BM_LookupHit(benchmark::State& state) {
    const TVendorLookup& db = VendorLookup();
    const auto macs = AssignedMacs(db, 4096);
    size_t i = 0;
    // Masking with 4095 wraps the index cheaply because 4096 is a power of two; it needs at least
    // 4096 addresses.
    for (auto _ : state) benchmark::DoNotOptimize(db.Lookup(macs[i++ & 4095]));
}
BENCHMARK(BM_LookupHit);

void BM_LookupRandom(benchmark::State& state) {
    const TVendorLookup& db = VendorLookup();
    std::mt19937_64 rng(11);
    std::vector<THWAddr> macs;
    for (int i = 0; i < 4096; ++i) macs.push_back(Mac(rng() & 0xFFFFFFFFFFFF));  // nearly all misses
    size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(db.Lookup(macs[i++ & 4095]));
}
BENCHMARK(BM_LookupRandom);

void BM_LoadBuiltIn(benchmark::State& state) {
    const auto blob = quenvail::rtl::FindResource("VENDOR_LOOKUP_BIN");
    for (auto _ : state) {
        // A fresh object per iteration means each load starts from an empty one.
        TVendorLookup v;
        v.LoadFromStream(blob);
        benchmark::DoNotOptimize(v.VendorCount());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * blob.size()));
}
BENCHMARK(BM_LoadBuiltIn)->Unit(benchmark::kMillisecond);

}  // namespace
