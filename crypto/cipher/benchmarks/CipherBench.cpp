// AEAD seal throughput on 16 KiB messages (AES-128-GCM, ChaCha20-Poly1305), with the
// processor kernels and with the feature table forced to zeros (portable code).

#include "crypto/Wirelo.Crypto.Backend.h"
#include "crypto/Wirelo.Crypto.h"

#include <benchmark/benchmark.h>

#include <chrono>

using namespace quenvail::crypto;

namespace {

void SealMessages(benchmark::State& state, TWireloCryptoCipherAlgorithm algorithm, std::size_t keyLength) {
    const bool kernels = state.range(0) != 0;
    if (!kernels) testhooks::SetBackendFeatures(TCpuFeatures{});
    const TBytes plain(16 * 1024, 0x5A), nonce(12, 1), aad(13, 2);
    TWireloCryptoCipher cipher(algorithm, TWireloCryptoCipherMode::cmAEAD, TBytes(keyLength, 3));  // kernels chosen here
    TBytes sealed, tag;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        cipher.Seal(plain, nonce, aad, sealed, tag);
        benchmark::DoNotOptimize(sealed.data());
        benchmark::DoNotOptimize(tag.data());
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    testhooks::RestoreBackendFeatures();
    const double bytes = double(state.iterations()) * double(plain.size());
    state.SetBytesProcessed(int64_t(bytes));
    // Decimal megabytes per second, as the usual cipher speed tools print them.
    state.counters["MB/s"] = bytes / 1e6 / elapsed.count();
    state.SetLabel(kernels ? "kernels" : "portable");
}

}  // namespace

BENCHMARK_CAPTURE(SealMessages, AES128GCM, TWireloCryptoCipherAlgorithm::caAES, 16)->Arg(1)->Arg(0);
BENCHMARK_CAPTURE(SealMessages, ChaCha20Poly1305, TWireloCryptoCipherAlgorithm::caChaCha20Poly1305, 32)
    ->Arg(1)
    ->Arg(0);
