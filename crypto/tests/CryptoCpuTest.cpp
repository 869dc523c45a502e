/*
 * Turns processor descriptions into a table of feature bytes and checks which hash, ChaCha and
 * Poly1305 kernels that table selects. The decoders are fed made-up CPUID answers and HWCAP masks,
 * so they run the same on any machine. The detection tests use the real processor and compare with
 * what Linux reports, less the features hidden through the environment. The hiding and selector
 * tests change tables shared by the whole process, so each puts the detected state back before it
 * ends; otherwise later tests would run on invented features.
 */
#include "crypto/Wirelo.Crypto.Backend.h"
#include "crypto/Wirelo.Crypto.Cpu.h"
#include "crypto/tests/CryptoTestSupport.h"

#include <gtest/gtest.h>

#if defined(__aarch64__)
#include <sys/auxv.h>
#endif

#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>

using namespace quenvail::crypto;

namespace {

// A processor described by its CPUID answers.
class FakeCpuid : public ICpuidSource {
public:
    // Keyed by leaf alone, since the subleaf is ignored. A leaf without an entry answers all
    // zeros, which reads as no features.
    std::map<uint32_t, TCpuidRegs> leaves;
    uint64_t xcr0 = 0;
    // Mutable because the query is const. It lets a test prove that XGETBV was not asked; on a
    // real processor without OSXSAVE that instruction faults.
    mutable bool xgetbvAsked = false;

    TCpuidRegs Cpuid(uint32_t leaf, uint32_t) const override {
        auto it = leaves.find(leaf);
        return it != leaves.end() ? it->second : TCpuidRegs{};
    }
    uint64_t Xgetbv0() const override {
        xgetbvAsked = true;
        return xcr0;
    }
};

// Valid for n from 0 to 31; a larger shift of a 32-bit value is undefined.
constexpr uint32_t Bit(unsigned n) { return 1u << n; }

// Everything the table records, with the system saving the AVX state.
FakeCpuid FullProcessor() {
    FakeCpuid cpu;
    // Leaf 0 answers with the highest leaf available, so 7 is the least that makes the leaf 7
    // answers below count.
    cpu.leaves[0].eax = 7;
    cpu.leaves[1].edx = Bit(26);
    cpu.leaves[1].ecx = Bit(9) | Bit(19) | Bit(25) | Bit(1) | Bit(27) | Bit(28);
    cpu.leaves[7].ebx = Bit(29) | Bit(5) | Bit(8) | Bit(19);
    cpu.leaves[7].ecx = Bit(9) | Bit(10);
    // 0x7 is the SSE-only value 0x3 used in the next test plus bit 2, the AVX state.
    cpu.xcr0 = 0x7;
    return cpu;
}

}  // namespace

TEST(CpuFeatures, DecodesEveryX64Feature) {
    const TCpuFeatures f = DecodeX64CpuFeatures(FullProcessor());
    // Relies on the order of the enumeration: the x86-64 features come first and end at cfADX, and
    // the bytes after it must stay 0.
    for (std::size_t i = 0; i < CpuFeatureCount; ++i) EXPECT_EQ(f[i], i <= cfADX ? 1 : 0) << "byte " << i;
}

TEST(CpuFeatures, AvxFeaturesNeedTheSystemToSaveAvxState) {
    FakeCpuid cpu = FullProcessor();
    cpu.xcr0 = 0x3;  // SSE state only
    TCpuFeatures f = DecodeX64CpuFeatures(cpu);
    EXPECT_EQ(f[cfAVX2], 0);
    EXPECT_EQ(f[cfVAES], 0);
    EXPECT_EQ(f[cfVPCLMULQDQ], 0);
    // BMI2 works on general registers and the SHA instructions on SSE registers, so losing the AVX
    // state must not take them away.
    EXPECT_EQ(f[cfBMI2], 1);
    EXPECT_EQ(f[cfSHA], 1);

    // A fresh processor restores xcr0 to 0x7 and clears xgetbvAsked, which the first decode may
    // have set. Only the missing OSXSAVE bit can then turn AVX2 off.
    cpu = FullProcessor();
    cpu.leaves[1].ecx &= ~Bit(27);  // no OSXSAVE: XGETBV must not even be asked
    f = DecodeX64CpuFeatures(cpu);
    EXPECT_FALSE(cpu.xgetbvAsked);
    EXPECT_EQ(f[cfAVX2], 0);
}

TEST(CpuFeatures, LowHighestLeafHidesLeafSeven) {
    FakeCpuid cpu = FullProcessor();
    // The leaf 7 entry is still filled in, so the decoder must go by the highest leaf and not by
    // what the query would answer. AES comes from leaf 1 and stays.
    cpu.leaves[0].eax = 6;
    TCpuFeatures f = DecodeX64CpuFeatures(cpu);
    for (std::size_t i = cfSHA; i <= cfADX; ++i) EXPECT_EQ(f[i], 0) << "byte " << i;
    EXPECT_EQ(f[cfAES], 1);

    // With 0 as the highest leaf even leaf 1 is out of reach, so the whole table is empty.
    cpu.leaves[0].eax = 0;
    EXPECT_EQ(DecodeX64CpuFeatures(cpu), TCpuFeatures{});
}

TEST(CpuFeatures, DecodesTheArm64AuxiliaryVector) {
    // HWCAP_* bit numbers of arm64 Linux and the byte each one sets.
    const std::pair<unsigned, TCpuFeature> bits[] = {{1, cfNEON},   {3, cfAES},     {4, cfPMULL},  {5, cfSHA1},
                                                     {6, cfSHA256}, {21, cfSHA512}, {17, cfSHA3}};
    EXPECT_EQ(DecodeArm64CpuFeatures(0), TCpuFeatures{});
    // Sets one bit at a time and compares the whole table, so a bit that sets a second byte fails
    // too. These seven bits together make the mask 0x22007A that is cleared further down.
    for (const auto& [bit, feature] : bits) {
        TCpuFeatures expected{};
        expected[feature] = 1;
        EXPECT_EQ(DecodeArm64CpuFeatures(uint64_t(1) << bit), expected) << "bit " << bit;
    }
    // Floating point, CRC32, atomics and the other bits set nothing.
    EXPECT_EQ(DecodeArm64CpuFeatures(~uint64_t(0) & ~0x22007AULL), TCpuFeatures{});
    // What qemu's Cortex-A53 reports: the cryptography extension without SHA-512 and SHA-3.
    const TCpuFeatures a53 = DecodeArm64CpuFeatures(0x8FB);
    // Of the seven bits, 0x8FB has 1, 3, 4, 5 and 6 but not 17 and 21. AES shares its byte with
    // x86-64, so it is tested apart from the run that starts at NEON.
    for (std::size_t i = 0; i < CpuFeatureCount; ++i)
        EXPECT_EQ(a53[i], i == cfAES || (i >= cfNEON && i <= cfSHA256)) << "byte " << i;
}

TEST(CpuFeatures, HiddenFeaturesStayHiddenThroughDetection) {
    const TCpuFeatures before = GetCpuFeatures();
    // What the environment of this run hides, and three more.
    const char* environment = std::getenv("QUENVAIL_CRYPTO_HIDE_FEATURES");
    const TCpuFeatures runHidden = testsupport::FeaturesNamed(environment != nullptr ? environment : "");
    // Starts from what the run already hides, so the three additions do not bring those features
    // back.
    TCpuFeatures hidden = runHidden;
    hidden[cfAES] = hidden[cfNEON] = hidden[cfSSE2] = 1;
    testhooks::HideCpuFeatures(hidden);
    DetectCpuFeatures();
    const TCpuFeatures during = GetCpuFeatures();
    // Put back before the comparisons, so the process leaves this test with its usual table.
    testhooks::HideCpuFeatures(runHidden);
    for (std::size_t i = 0; i < CpuFeatureCount; ++i) EXPECT_EQ(during[i], hidden[i] ? 0 : before[i]) << "byte " << i;
    // No explicit detection follows the second hiding call, so that call alone must have brought
    // the table back.
    EXPECT_EQ(GetCpuFeatures(), before);
}

TEST(CpuFeatures, DetectionAgreesWithProcCpuinfo) {
    // Less what this run hides on purpose.
    const char* environment = std::getenv("QUENVAIL_CRYPTO_HIDE_FEATURES");
    const TCpuFeatures hidden = testsupport::FeaturesNamed(environment != nullptr ? environment : "");
#if defined(__aarch64__)
    // Linux hands the features to every process in the auxiliary vector (qemu-user
    // answers for the processor model it emulates); every ARMv8-A Linux has NEON.
    TCpuFeatures expected = DecodeArm64CpuFeatures(getauxval(AT_HWCAP));
    // Checked before the hidden features are taken out, because NEON may be one of them.
    EXPECT_EQ(expected[cfNEON], 1);
    for (std::size_t i = 0; i < CpuFeatureCount; ++i)
        if (hidden[i]) expected[i] = 0;
    DetectCpuFeatures();
    EXPECT_EQ(GetCpuFeatures(), expected);
    EXPECT_EQ(GetBackendFeatures(), expected);
#elif !defined(__x86_64__)
    (void)hidden;
    EXPECT_EQ(GetCpuFeatures(), TCpuFeatures{});
    GTEST_SKIP() << "the feature table is read on x86-64 and ARM64 only";
#else
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    std::set<std::string> flags;
    // Only the first flags line is used, which describes one processor. If the file cannot be
    // opened, the loop ends at once and the set stays empty.
    while (std::getline(in, line)) {
        if (line.rfind("flags", 0) != 0) continue;
        std::istringstream words(line.substr(line.find(':') + 1));
        for (std::string w; words >> w;) flags.insert(w);
        break;
    }
    if (flags.empty()) GTEST_SKIP() << "/proc/cpuinfo has no flags line";
    const std::pair<TCpuFeature, const char*> names[] = {
        {cfSSE2, "sse2"}, {cfSSSE3, "ssse3"}, {cfSSE41, "sse4_1"},          {cfAES, "aes"},
        {cfPCLMULQDQ, "pclmulqdq"}, {cfSHA, "sha_ni"}, {cfAVX2, "avx2"},    {cfVAES, "vaes"},
        {cfVPCLMULQDQ, "vpclmulqdq"}, {cfBMI2, "bmi2"}, {cfADX, "adx"},
    };
    DetectCpuFeatures();
    const TCpuFeatures f = GetCpuFeatures();
    // A flag that Linux lists counts only if this run does not hide it. The comparison also
    // requires each byte to be exactly 0 or 1.
    for (const auto& [feature, flag] : names) EXPECT_EQ(f[feature], flags.count(flag) && !hidden[feature]) << flag;
    for (std::size_t i = cfNEON; i < CpuFeatureCount; ++i) EXPECT_EQ(f[i], 0) << "byte " << i;
    EXPECT_EQ(GetBackendFeatures(), f);
#endif
}

TEST(CpuBackend, SelectorsFollowTheTable) {
    TCpuFeatures f{};
    testhooks::SetBackendFeatures(f);
    EXPECT_EQ(SelectSha1Kernel(), nullptr);
    EXPECT_EQ(SelectSha256Kernel(), nullptr);
    EXPECT_EQ(SelectSha512Kernel(), nullptr);
    // A start value other than 0 shows that the selector writes the batch size even when it
    // returns no kernel.
    std::size_t batch = 99;
    EXPECT_EQ(SelectChachaMultiBlockKernel(batch), nullptr);
    EXPECT_EQ(batch, 0u);
    EXPECT_EQ(ChachaKernelLevel(), 0);
    EXPECT_EQ(Poly1305Level(), 0);

#if defined(__x86_64__)
    // SHA-NI needs SSSE3 and SSE4.1 as well; SHA-512 needs AVX2 and BMI2.
    f[cfSHA] = f[cfSSSE3] = 1;
    testhooks::SetBackendFeatures(f);
    EXPECT_EQ(SelectSha256Kernel(), nullptr);
    f[cfSSE41] = 1;
    testhooks::SetBackendFeatures(f);
    EXPECT_NE(SelectSha1Kernel(), nullptr);
    EXPECT_NE(SelectSha256Kernel(), nullptr);
    // BMI2 alone must not select SHA-512; the kernel appears only once AVX2 joins it.
    f[cfBMI2] = 1;
    testhooks::SetBackendFeatures(f);
    EXPECT_EQ(SelectSha512Kernel(), nullptr);
    f[cfAVX2] = 1;
    testhooks::SetBackendFeatures(f);
    EXPECT_NE(SelectSha512Kernel(), nullptr);
#elif defined(__aarch64__)
    // Each SHA kernel has a byte of its own; NEON alone selects none of them.
    f[cfNEON] = 1;
    testhooks::SetBackendFeatures(f);
    EXPECT_EQ(SelectSha1Kernel(), nullptr);
    EXPECT_EQ(SelectSha256Kernel(), nullptr);
    EXPECT_EQ(SelectSha512Kernel(), nullptr);
    EXPECT_EQ(ChachaKernelLevel(), 3);
    EXPECT_EQ(Poly1305Level(), 3);
    const std::pair<TCpuFeature, std::function<bool()>> shaBytes[] = {
        {cfSHA1, [] { return SelectSha1Kernel() == &Sha1Armv8Kernel; }},
        {cfSHA256, [] { return SelectSha256Kernel() == &Sha256Armv8Kernel; }},
        {cfSHA512, [] { return SelectSha512Kernel() == &Sha512Armv8Kernel; }},
    };
    for (const auto& [feature, selected] : shaBytes) {
        // A new table each round holds a single byte. The sum below counts the kernels found, so 1
        // means that the byte selects its own kernel and neither of the others.
        TCpuFeatures one{};
        one[feature] = 1;
        testhooks::SetBackendFeatures(one);
        EXPECT_TRUE(selected()) << "byte " << int(feature);
        EXPECT_EQ(int(SelectSha1Kernel() != nullptr) + int(SelectSha256Kernel() != nullptr) +
                      int(SelectSha512Kernel() != nullptr),
                  1)
            << "byte " << int(feature);
    }
#endif

    // The invented table has to go first, or the checks below would compare it with the real
    // processor and later tests could pick kernels that cannot run here.
    testhooks::RestoreBackendFeatures();
    const TCpuFeatures detected = GetCpuFeatures();
    // On this processor the kernels that it can run are the ones chosen.
#if defined(__aarch64__)
    EXPECT_EQ(SelectSha1Kernel() != nullptr, detected[cfSHA1] != 0);
    EXPECT_EQ(SelectSha256Kernel() != nullptr, detected[cfSHA256] != 0);
    EXPECT_EQ(SelectSha512Kernel() != nullptr, detected[cfSHA512] != 0);
#else
    // On a platform that is neither x86-64 nor ARM64 the table is empty, so both sides are false.
    EXPECT_EQ(SelectSha256Kernel() != nullptr, detected[cfSHA] && detected[cfSSSE3] && detected[cfSSE41]);
    EXPECT_EQ(SelectSha512Kernel() != nullptr, detected[cfAVX2] && detected[cfBMI2]);
#endif
}
