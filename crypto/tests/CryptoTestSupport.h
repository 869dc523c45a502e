#pragma once
// Helpers of the crypto tests: hexadecimal bytes, running every case with the
// processor kernels on and with the feature table forced to zeros, the feature tables of
// every kernel combination, features hidden from the whole run by the environment, and
// python3 and a temporary folder for the differential tests.

#include "crypto/Wirelo.Crypto.Backend.h"
#include "crypto/Wirelo.Crypto.Cpu.h"
#include "crypto/Wirelo.Crypto.Types.h"
#include "tests/netns/Process.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace quenvail::crypto::testsupport {

inline TBytes Hex(const std::string& hex) {
    TBytes out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

inline std::string ToHex(const TBytes& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (uint8_t b : bytes) {
        s.push_back(digits[b >> 4]);
        s.push_back(digits[b & 15]);
    }
    return s;
}

inline TBytes Concat(std::initializer_list<TBytes> parts) {
    TBytes out;
    for (const TBytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

inline TBytes RandomBytes(std::mt19937_64& rng, std::size_t n) {
    TBytes bytes(n);
    for (auto& b : bytes) b = static_cast<uint8_t>(rng());
    return bytes;
}

inline TBytes Text(const std::string& s) { return TBytes(s.begin(), s.end()); }
inline TBytes Repeat(uint8_t b, std::size_t n) { return TBytes(n, b); }
inline TBytes Sequence(uint8_t first, uint8_t last) {
    TBytes out;
    for (unsigned v = first; v <= last; ++v) out.push_back(uint8_t(v));
    return out;
}

// QUENVAIL_CRYPTO_HIDE_FEATURES lists features (comma-separated) that the test binary
// treats as absent from the processor, from its start: "neon", "aes", "pmull", "sha1",
// "sha256", "sha512", "sha3", "crypto" (all but NEON: a processor without the
// cryptography extension) or "all" (the table forced to zeros). Every case that runs
// with the detected features then runs with the kernels the remaining features select.
inline TCpuFeatures FeaturesNamed(const std::string& list) {
    static const std::pair<const char*, std::vector<TCpuFeature>> names[] = {
        {"neon", {cfNEON}},     {"aes", {cfAES}},       {"pmull", {cfPMULL}},
        {"sha1", {cfSHA1}},     {"sha256", {cfSHA256}}, {"sha512", {cfSHA512}},
        {"sha3", {cfSHA3}},     {"crypto", {cfAES, cfPMULL, cfSHA1, cfSHA256, cfSHA512, cfSHA3}},
    };
    TCpuFeatures hidden{};
    std::istringstream items(list);
    for (std::string item; std::getline(items, item, ',');) {
        if (item.empty()) continue;
        if (item == "all") {
            hidden.fill(1);
            continue;
        }
        bool known = false;
        for (const auto& [name, features] : names) {
            if (item != name) continue;
            known = true;
            for (TCpuFeature f : features) hidden[f] = 1;
        }
        if (!known) {
            std::fprintf(stderr, "QUENVAIL_CRYPTO_HIDE_FEATURES: unknown feature \"%s\"\n", item.c_str());
            std::abort();
        }
    }
    return hidden;
}

inline bool HideFeaturesFromEnvironment() {
    const char* list = std::getenv("QUENVAIL_CRYPTO_HIDE_FEATURES");
    if (list == nullptr || *list == 0) return false;
    testhooks::HideCpuFeatures(FeaturesNamed(list));
    testhooks::RestoreBackendFeatures();
    return true;
}

// Runs before main in every test binary that includes this header.
inline const bool featuresHiddenByEnvironment = HideFeaturesFromEnvironment();

enum class KernelMode { Detected, Portable };

inline void PrintTo(KernelMode mode, std::ostream* os) {
    *os << (mode == KernelMode::Detected ? "kernels" : "portable");
}

inline std::string KernelModeName(const ::testing::TestParamInfo<KernelMode>& info) {
    return info.param == KernelMode::Detected ? "Kernels" : "Portable";
}

// Parameterised fixture: each test runs once with the detected kernels and once with the
// backend's table forced to zeros.
class KernelModeTest : public ::testing::TestWithParam<KernelMode> {
protected:
    void SetUp() override {
        if (GetParam() == KernelMode::Portable) testhooks::SetBackendFeatures(TCpuFeatures{});
    }
    void TearDown() override { testhooks::RestoreBackendFeatures(); }
};

#define QV_KERNEL_MODES(Fixture)                                                                     \
    INSTANTIATE_TEST_SUITE_P(KernelModes, Fixture,                                                   \
                             ::testing::Values(::quenvail::crypto::testsupport::KernelMode::Detected, \
                                               ::quenvail::crypto::testsupport::KernelMode::Portable), \
                             ::quenvail::crypto::testsupport::KernelModeName)

// The backend feature tables that choose different kernels: all zeros first (the
// portable code), then the detected one and the detected one without each feature that
// switches a kernel level, and on ARM64 without the cryptography extension's AES and
// PMULL together (the NEON kernels).
inline std::vector<std::pair<std::string, TCpuFeatures>> KernelFeatureSets() {
    const TCpuFeatures detected = GetCpuFeatures();
    std::vector<std::pair<std::string, TCpuFeatures>> sets = {{"portable", TCpuFeatures{}}, {"detected", detected}};
    for (TCpuFeature off : {cfAVX2, cfPCLMULQDQ, cfAES, cfPMULL, cfNEON}) {
        TCpuFeatures f = detected;
        if (f[off] == 0) continue;
        f[off] = 0;
        sets.push_back({"without feature " + std::to_string(int(off)), f});
    }
    if (detected[cfNEON] != 0 && (detected[cfAES] != 0 || detected[cfPMULL] != 0)) {
        TCpuFeatures f = detected;
        f[cfAES] = f[cfPMULL] = 0;
        sets.push_back({"NEON without AES and PMULL", f});
    }
    return sets;
}

// python3 running the script with the file as its standard input (a minute at most).
inline ::quenvail::testsupport::ExecResult RunPython(const std::string& script, const std::string& inputPath) {
    return ::quenvail::testsupport::RunProcess({::quenvail::testsupport::kPython3, "-c", script},
                                               {std::chrono::seconds(60), inputPath});
}

// A temporary directory removed with everything in it at the end of its scope.
using TempDir = ::quenvail::testsupport::TempFolder;

inline bool WriteFile(const std::string& path, const void* data, std::size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    const bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

// python3 running the script over the text as its standard input (one run for a whole
// batch of cases): the lines it printed. A failed run is a test failure.
inline std::vector<std::string> PythonOutputLines(const std::string& script, const std::string& input) {
    TempDir dir;
    EXPECT_TRUE(WriteFile(dir.File("input.txt"), input.data(), input.size()));
    const ::quenvail::testsupport::ExecResult run = RunPython(script, dir.File("input.txt"));
    EXPECT_EQ(run.exitCode, 0) << "python3 did not run: " << run.Describe();
    std::istringstream text(run.out);
    std::vector<std::string> lines;
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    return lines;
}

// The message and code of the EWireloCryptoError that the call raised; an empty message
// when it raised none.
inline std::pair<std::string, TWireloCryptoErrorCode> CryptoErrorOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const EWireloCryptoError& e) {
        return {e.Message(), e.Code()};
    }
    return {"", TWireloCryptoErrorCode::seInternalError};
}

}  // namespace quenvail::crypto::testsupport
