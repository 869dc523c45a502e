// Digest throughput on 16 KiB blocks, with the processor kernels and with the
// feature table forced to zeros (portable code).

#include "crypto/Wirelo.Crypto.Backend.h"
#include "crypto/Wirelo.Crypto.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

using namespace quenvail::crypto;

namespace {

void HashBlocks(benchmark::State& state, TWireloCryptoHashAlgorithm algorithm) {
    const bool kernels = state.range(0) != 0;
    if (!kernels) testhooks::SetBackendFeatures(TCpuFeatures{});
    const std::vector<uint8_t> block(16 * 1024, 0x5A);
    TWireloCryptoHash hash(algorithm);  // chooses its kernel here
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        hash.UpdateBuffer(block.data(), int64_t(block.size()));
        TBytes digest = hash.Final();
        benchmark::DoNotOptimize(digest.data());
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    testhooks::RestoreBackendFeatures();
    const double bytes = double(state.iterations()) * double(block.size());
    state.SetBytesProcessed(int64_t(bytes));
    // Decimal megabytes per second, the unit the usual digest speed tools print.
    state.counters["MB/s"] = bytes / 1e6 / elapsed.count();
    state.SetLabel(kernels ? "kernels" : "portable");
}

}  // namespace

BENCHMARK_CAPTURE(HashBlocks, SHA1, TWireloCryptoHashAlgorithm::haSHA1)->Arg(1)->Arg(0);
BENCHMARK_CAPTURE(HashBlocks, SHA256, TWireloCryptoHashAlgorithm::haSHA256)->Arg(1)->Arg(0);
BENCHMARK_CAPTURE(HashBlocks, SHA512, TWireloCryptoHashAlgorithm::haSHA512)->Arg(1)->Arg(0);
BENCHMARK_CAPTURE(HashBlocks, MD5, TWireloCryptoHashAlgorithm::haMD5)->Arg(0);
