/*
 * Detects processor features into one shared table and hands out copies of it. The raw answers
 * come from CPUID on x86-64 or the auxiliary vector on ARM64, pass through a decoder that touches
 * no shared state, and then lose the features that tests have hidden. One mutex guards both the
 * table and the hidden set.
 */
#include "crypto/Wirelo.Crypto.Cpu.h"

#include <mutex>

#if defined(__x86_64__)
#include <cpuid.h>
#endif
#if defined(__aarch64__)
#include <sys/auxv.h>
#endif

namespace quenvail::crypto {

namespace {

bool Bit(uint32_t value, unsigned bit) { return (value >> bit) & 1; }

#if defined(__x86_64__)
class TProcessorCpuid final : public ICpuidSource {
public:
    TCpuidRegs Cpuid(uint32_t leaf, uint32_t subleaf) const override {
        TCpuidRegs r;
        __cpuid_count(leaf, subleaf, r.eax, r.ebx, r.ecx, r.edx);
        return r;
    }
    uint64_t Xgetbv0() const override {
        uint32_t lo = 0, hi = 0;
        // XGETBV splits its 64-bit answer over EDX and EAX, which the next line joins.
        __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
        return (uint64_t(hi) << 32) | lo;
    }
};
#endif

TCpuFeatures Detect() {
#if defined(__x86_64__)
    return DecodeX64CpuFeatures(TProcessorCpuid());
#elif defined(__aarch64__)
    return DecodeArm64CpuFeatures(getauxval(AT_HWCAP));
#else
    // Other processors run the portable code.
    return TCpuFeatures{};
#endif
}

// DetectVisible and Table do not lock by themselves: their callers already hold this mutex, and it
// is not recursive.
std::mutex tableLock;
TCpuFeatures hiddenFeatures{};

TCpuFeatures DetectVisible() {
    TCpuFeatures f = Detect();
    for (std::size_t i = 0; i < CpuFeatureCount; ++i)
        if (hiddenFeatures[i] != 0) f[i] = 0;
    return f;
}

TCpuFeatures& Table() {
    static TCpuFeatures table = DetectVisible();
    return table;
}

}  // namespace

TCpuFeatures DecodeX64CpuFeatures(const ICpuidSource& source) {
    TCpuFeatures f{};
    const uint32_t highest = source.Cpuid(0, 0).eax;
    // Leaf 0 answers the highest leaf supported, so with 0 there is no leaf 1 to ask.
    if (highest == 0) return f;
    const TCpuidRegs l1 = source.Cpuid(1, 0);
    f[cfSSE2] = Bit(l1.edx, 26);
    f[cfSSSE3] = Bit(l1.ecx, 9);
    f[cfSSE41] = Bit(l1.ecx, 19);
    f[cfAES] = Bit(l1.ecx, 25);
    f[cfPCLMULQDQ] = Bit(l1.ecx, 1);
    // AVX is usable when the processor has it and the system saves the SSE and AVX state.
    bool avxUsable = false;
    // Bit 27 is OSXSAVE, without which XGETBV faults, so it is tested before the call. Mask 6
    // covers the SSE and AVX state bits, and both must be set.
    if (Bit(l1.ecx, 27) && Bit(l1.ecx, 28)) avxUsable = (source.Xgetbv0() & 6) == 6;
    if (highest >= 7) {
        const TCpuidRegs l7 = source.Cpuid(7, 0);
        f[cfSHA] = Bit(l7.ebx, 29);
        // The features on 256-bit registers depend on avxUsable; SHA, BMI2 and ADX do not use
        // those registers and stand alone.
        f[cfAVX2] = avxUsable && Bit(l7.ebx, 5);
        f[cfVAES] = avxUsable && Bit(l7.ecx, 9);
        f[cfVPCLMULQDQ] = avxUsable && Bit(l7.ecx, 10);
        f[cfBMI2] = Bit(l7.ebx, 8);
        f[cfADX] = Bit(l7.ebx, 19);
    }
    return f;
}

void DetectCpuFeatures() {
    std::lock_guard<std::mutex> guard(tableLock);
    TCpuFeatures& table = Table();
    table.fill(0);
    table = DetectVisible();
}

TCpuFeatures DecodeArm64CpuFeatures(uint64_t hwcap) {
    // Bit numbers of the arm64 HWCAP_* flags.
    constexpr unsigned Asimd = 1, Aes = 3, Pmull = 4, Sha1 = 5, Sha2 = 6, Sha3 = 17, Sha512 = 21;
    TCpuFeatures f{};
    const auto bit = [hwcap](unsigned n) { return uint8_t((hwcap >> n) & 1); };
    f[cfNEON] = bit(Asimd);
    f[cfAES] = bit(Aes);
    f[cfPMULL] = bit(Pmull);
    f[cfSHA1] = bit(Sha1);
    f[cfSHA256] = bit(Sha2);
    f[cfSHA512] = bit(Sha512);
    f[cfSHA3] = bit(Sha3);
    return f;
}

void testhooks::HideCpuFeatures(const TCpuFeatures& hidden) {
    std::lock_guard<std::mutex> guard(tableLock);
    // Set before Table() runs, so even a first detection started here leaves the hidden features
    // out.
    hiddenFeatures = hidden;
    Table() = DetectVisible();
}

TCpuFeatures GetCpuFeatures() {
    std::lock_guard<std::mutex> guard(tableLock);
    // The copy is made while the lock is held, so a caller never sees a half-filled table.
    return Table();
}

}  // namespace quenvail::crypto
