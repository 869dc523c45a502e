#include "crypto/Wirelo.Crypto.Cpu.h"

#include <mutex>

#if defined(__x86_64__)
#include <cpuid.h>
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
        __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
        return (uint64_t(hi) << 32) | lo;
    }
};
#endif

TCpuFeatures Detect() {
#if defined(__x86_64__)
    return DecodeX64CpuFeatures(TProcessorCpuid());
#else
    // Other processors run the portable code.
    return TCpuFeatures{};
#endif
}

std::mutex tableLock;
TCpuFeatures& Table() {
    static TCpuFeatures table = Detect();
    return table;
}

}  // namespace

TCpuFeatures DecodeX64CpuFeatures(const ICpuidSource& source) {
    TCpuFeatures f{};
    const uint32_t highest = source.Cpuid(0, 0).eax;
    if (highest == 0) return f;
    const TCpuidRegs l1 = source.Cpuid(1, 0);
    f[cfSSE2] = Bit(l1.edx, 26);
    f[cfSSSE3] = Bit(l1.ecx, 9);
    f[cfSSE41] = Bit(l1.ecx, 19);
    f[cfAES] = Bit(l1.ecx, 25);
    f[cfPCLMULQDQ] = Bit(l1.ecx, 1);
    // AVX is usable when the processor has it and the system saves the SSE and AVX state.
    bool avxUsable = false;
    if (Bit(l1.ecx, 27) && Bit(l1.ecx, 28)) avxUsable = (source.Xgetbv0() & 6) == 6;
    if (highest >= 7) {
        const TCpuidRegs l7 = source.Cpuid(7, 0);
        f[cfSHA] = Bit(l7.ebx, 29);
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
    table = Detect();
}

TCpuFeatures GetCpuFeatures() {
    std::lock_guard<std::mutex> guard(tableLock);
    return Table();
}

}  // namespace quenvail::crypto
