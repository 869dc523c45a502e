// Speed of each ARM64 kernel beside the portable code, through the facade with the
// backend's table set to the features that select the kernel and then to zeros. Run by
// hand (make bench-arm64 runs it under qemu-aarch64 -cpu max); under emulation the
// figures in MB/s mean little, the ratio shows that the kernel runs and what it gains
// there.

#include "crypto/Wirelo.Crypto.Backend.h"
#include "crypto/Wirelo.Crypto.h"

#include <chrono>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>

using namespace quenvail::crypto;

namespace {

using A = TWireloCryptoCipherAlgorithm;
using M = TWireloCryptoCipherMode;
using H = TWireloCryptoHashAlgorithm;

TCpuFeatures Features(std::initializer_list<TCpuFeature> on) {
    TCpuFeatures f{};
    for (TCpuFeature feature : on) f[feature] = 1;
    return f;
}

// A workload: made once per table (objects choose their kernels when keyed), then run
// repeatedly; answers the bytes one run handles.
using TWorkload = std::function<std::function<std::size_t()>()>;

// Decimal megabytes per second of the workload under the table, over at least half a second.
double Speed(const TCpuFeatures& features, const TWorkload& make) {
    testhooks::SetBackendFeatures(features);
    const std::function<std::size_t()> run = make();
    std::size_t bytes = run();  // warm-up
    bytes = 0;
    const auto start = std::chrono::steady_clock::now();
    std::chrono::duration<double> elapsed{};
    do {
        bytes += run();
        elapsed = std::chrono::steady_clock::now() - start;
    } while (elapsed.count() < 0.5);
    testhooks::RestoreBackendFeatures();
    return double(bytes) / 1e6 / elapsed.count();
}

const TBytes Key16(16, 0x42), Key32(32, 0x43), Iv16(16, 0x01), Nonce12(12, 0x02);
const TBytes Data(16 * 1024, 0x5A), Empty;

TWorkload CipherRun(A algorithm, M mode, const TBytes& key, const TBytes& iv, bool decrypt) {
    return [=] {
        auto cipher = std::make_shared<TWireloCryptoCipher>(algorithm, mode, key);
        return std::function<std::size_t()>([cipher, iv, decrypt] {
            const TBytes out = decrypt ? cipher->Decrypt(Data, iv) : cipher->Encrypt(Data, iv);
            return out.size();
        });
    };
}

// Seal of plaintext with additional data; with no plaintext only the MAC runs.
TWorkload SealRun(A algorithm, const TBytes& key, const TBytes& plain, const TBytes& aad) {
    return [=] {
        auto cipher = std::make_shared<TWireloCryptoCipher>(algorithm, M::cmAEAD, key);
        return std::function<std::size_t()>([cipher, plain, aad] {
            TBytes sealed, tag;
            cipher->Seal(plain, Nonce12, aad, sealed, tag);
            return plain.size() + aad.size();
        });
    };
}

TWorkload HashRun(H algorithm) {
    return [=] {
        return std::function<std::size_t()>([algorithm] {
            const TBytes digest = ComputeHash(algorithm, Data);
            return digest.empty() ? 0 : Data.size();
        });
    };
}

}  // namespace

int main() {
    struct Row {
        const char* kernel;
        const char* workload;
        TCpuFeatures features;
        TWorkload make;
    };
    const TBytes small(192, 0x33);
    const Row rows[] = {
        {"AES ARMv8 encrypt", "AES-128-ECB encrypt 16 KiB", Features({cfAES}), CipherRun(A::caAES, M::cmECB, Key16, Empty, false)},
        {"AES ARMv8 decrypt", "AES-128-ECB decrypt 16 KiB", Features({cfAES}), CipherRun(A::caAES, M::cmECB, Key16, Empty, true)},
        {"AES ARMv8 counter", "AES-128-CTR 16 KiB", Features({cfAES}), CipherRun(A::caAES, M::cmCTR, Key16, Iv16, false)},
        {"AES NEON permute encrypt", "AES-128-ECB encrypt 16 KiB", Features({cfNEON}), CipherRun(A::caAES, M::cmECB, Key16, Empty, false)},
        {"AES NEON permute decrypt", "AES-128-ECB decrypt 16 KiB", Features({cfNEON}), CipherRun(A::caAES, M::cmECB, Key16, Empty, true)},
        {"GHASH PMULL", "AES-128-GCM seal, 16 KiB AAD only", Features({cfPMULL}), SealRun(A::caAES, Key16, Empty, Data)},
        {"GHASH NEON bit-serial", "AES-128-GCM seal, 16 KiB AAD only", Features({cfNEON}), SealRun(A::caAES, Key16, Empty, Data)},
        {"SHA-1 instructions", "SHA-1 of 16 KiB", Features({cfSHA1}), HashRun(H::haSHA1)},
        {"SHA-256 instructions", "SHA-256 of 16 KiB", Features({cfSHA256}), HashRun(H::haSHA256)},
        {"SHA-512 instructions", "SHA-512 of 16 KiB", Features({cfSHA512}), HashRun(H::haSHA512)},
        {"Poly1305 NEON", "ChaCha20-Poly1305 seal, 16 KiB AAD only", Features({cfNEON}), SealRun(A::caChaCha20Poly1305, Key32, Empty, Data)},
        {"ChaCha20 NEON 4-block + Poly1305", "ChaCha20-Poly1305 seal 16 KiB", Features({cfNEON}), SealRun(A::caChaCha20Poly1305, Key32, Data, Empty)},
        {"ChaCha20 NEON 1-block + Poly1305", "ChaCha20-Poly1305 seal 192 bytes", Features({cfNEON}), SealRun(A::caChaCha20Poly1305, Key32, small, Empty)},
    };
    const TCpuFeatures detected = GetCpuFeatures();
    std::printf("%-34s %-40s %10s %10s %7s\n", "kernel", "workload", "kernel", "portable", "ratio");
    for (const Row& row : rows) {
        bool available = true;
        for (std::size_t i = 0; i < CpuFeatureCount; ++i)
            if (row.features[i] != 0 && detected[i] == 0) available = false;
        if (!available) {
            std::printf("%-34s %-40s (the processor lacks the feature)\n", row.kernel, row.workload);
            continue;
        }
        const double kernel = Speed(row.features, row.make);
        const double portable = Speed(TCpuFeatures{}, row.make);
        std::printf("%-34s %-40s %10.2f %10.2f %6.1fx\n", row.kernel, row.workload, kernel, portable, kernel / portable);
    }
    std::printf("(MB/s, decimal)\n");
    return 0;
}
