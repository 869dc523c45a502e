/*
 * Picks the processor kernel for each cipher and hash at run time and drives the Poly1305 kernels.
 * The selectors consult one shared feature table, filled from GetCpuFeatures on first use, while
 * the preprocessor keeps out kernels of other architectures. Poly1305 callers take a level, build
 * the power table with it and then absorb data with the same level, because the table's layout
 * depends on it. A caller that gets nullptr or 0 has to do the work in portable code.
 */
#include "crypto/Wirelo.Crypto.Backend.h"
#include "crypto/cipher/Wirelo.Crypto.Poly1305Limbs.h"

#include "crypto/Wirelo.Crypto.Functions.h"

namespace quenvail::crypto {

namespace {

// A copy apart from the table in the CPU module: a later DetectCpuFeatures or HideCpuFeatures does
// not show here until RestoreBackendFeatures copies again.
TCpuFeatures& Table() {
    static TCpuFeatures table = GetCpuFeatures();
    return table;
}

// No selector calls this on architectures other than the two handled here, hence the attribute.
[[maybe_unused]] bool Has(TCpuFeature feature) { return Table()[feature] != 0; }

}  // namespace

TCpuFeatures GetBackendFeatures() { return Table(); }

TAesBlockKernel SelectAesEncryptKernel() {
#if defined(__x86_64__)
    if (Has(cfAES)) return &AesNiEncryptBlock;
#elif defined(__aarch64__)
    // The AES instructions are tried first; the NEON kernel serves processors that lack them.
    if (Has(cfAES)) return &AesArmv8EncryptBlock;
    if (Has(cfNEON)) return &AesNeonEncryptBlock;
#endif
    return nullptr;
}

TAesBlockKernel SelectAesDecryptKernel() {
#if defined(__x86_64__)
    if (Has(cfAES)) return &AesNiDecryptBlock;
#elif defined(__aarch64__)
    if (Has(cfAES)) return &AesArmv8DecryptBlock;
    if (Has(cfNEON)) return &AesNeonDecryptBlock;
#endif
    return nullptr;
}

TAesCtrKernel SelectAesCtrKernel() {
#if defined(__x86_64__)
    if (Has(cfAES)) return &AesNiCtrKernel;
#elif defined(__aarch64__)
    // There is no NEON fallback here, so a processor with NEON but no AES instructions gets a
    // block kernel but no counter kernel.
    if (Has(cfAES)) return &AesArmv8CtrKernel;
#endif
    return nullptr;
}

const TGhashKernel* SelectGhashKernel() {
#if defined(__x86_64__)
    // The byte reversal of the operands needs SSSE3, which every PCLMULQDQ processor has.
    static const TGhashKernel clmul{&GhashClmulPrepare, &GhashClmulAbsorb};
    if (Has(cfPCLMULQDQ) && Has(cfSSSE3)) return &clmul;
#elif defined(__aarch64__)
    // Static, so the returned pointer stays valid for the rest of the program.
    static const TGhashKernel pmull{&GhashPmullPrepare, &GhashPmullAbsorb};
    static const TGhashKernel neon{&GhashNeonPrepare, &GhashNeonAbsorb};
    if (Has(cfPMULL)) return &pmull;
    if (Has(cfNEON)) return &neon;
#endif
    return nullptr;
}

int ChachaKernelLevel() {
#if defined(__x86_64__)
    // The wider kernel is tested first, since processors with AVX2 have SSE2 too. The numbers name
    // kernels and are no ranking: 3 is NEON.
    if (Has(cfAVX2)) return 2;
    if (Has(cfSSE2)) return 1;
#elif defined(__aarch64__)
    if (Has(cfNEON)) return 3;
#endif
    return 0;
}

int Poly1305Level() { return ChachaKernelLevel(); }

TChachaBlockKernel SelectChachaBlockKernel() {
#if defined(__x86_64__)
    // Level 2 gets the SSE2 kernel as well, as a single block has no AVX2 version.
    if (ChachaKernelLevel() != 0) return &ChachaSse2Block;
#elif defined(__aarch64__)
    if (ChachaKernelLevel() != 0) return &ChachaNeonBlock;
#endif
    return nullptr;
}

TChachaMultiBlockKernel SelectChachaMultiBlockKernel(std::size_t& batch) {
#if defined(__x86_64__)
    switch (ChachaKernelLevel()) {
        case 1: batch = 4; return &ChachaSse2FourBlocks;
        case 2: batch = 8; return &ChachaAvx2EightBlocks;
        default: break;
    }
#elif defined(__aarch64__)
    if (ChachaKernelLevel() == 3) {
        batch = 4;
        return &ChachaNeonFourBlocks;
    }
#endif
    // batch is written on every path, so the caller never sees a stale value next to nullptr.
    batch = 0;
    return nullptr;
}

namespace {

// a * b modulo 2^130 - 5 over five 26-bit limbs, carried twice.
void MulLimbs(const uint32_t* a, const uint32_t* b, uint32_t* out) {
    uint64_t d[5] = {};
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j) {
            // Widened before multiplying, because two 26-bit limbs give 52 bits. Five such
            // products, even each times 5, sum to less than 2^57 and fit.
            const uint64_t product = uint64_t(a[i]) * b[j];
            // Limb i + j >= 5 stands for 2^130 times limb i + j - 5, that is 5 times it.
            d[(i + j) % 5] += i + j >= 5 ? product * 5 : product;
        }
    CarryPoly1305Limbs(d, out);
    // The sums derive from the key. The empty asm takes the array's address and clobbers memory,
    // so the compiler cannot drop these stores as dead.
    for (auto& v : d) v = 0;
    __asm__ __volatile__("" : : "r"(d) : "memory");
}

void PutPower(uint64_t* powers, const uint32_t* limbs, int lane, int lanes) {
    // Rows 0 to 4 hold the limbs, rows 5 to 8 five times limbs 1 to 4. With 4 lanes, limb 2 of
    // lane 1 lands at 9 and its multiple at 25. Limb 0 needs no multiple, as its products never
    // pass limb 4.
    for (int v = 0; v < 5; ++v) powers[lanes * v + lane] = limbs[v];
    for (int v = 1; v < 5; ++v) powers[lanes * (4 + v) + lane] = uint64_t(limbs[v]) * 5;
}

}  // namespace

void Poly1305KernelPowers(const uint32_t* r, uint64_t* powers, int level) {
    uint32_t r2[5], r3[5], r4[5];
    MulLimbs(r, r, r2);
    if (level == 1) {
        // Two blocks are taken per step, and the earlier one needs the higher power: (h + m0) *
        // r^2 + m1 * r.
        PutPower(powers, r2, 0, 2);
        PutPower(powers, r, 1, 2);
    } else if (level >= 2) {
        MulLimbs(r2, r, r3);
        MulLimbs(r2, r2, r4);
        // The four-lane kernel takes the blocks of each 64 bytes in the order 0, 2, 1, 3.
        PutPower(powers, r4, 0, 4);
        // Block 2 sits in lane 1 and has two multiplications left, so it gets r^2; block 1 in lane
        // 2 gets r^3.
        PutPower(powers, r2, 1, 4);
        PutPower(powers, r3, 2, 4);
        PutPower(powers, r, 3, 4);
    }
    // Powers of r are as secret as r itself. All three are wiped at every level, though r3 and r4
    // are filled only from level 2 up.
    SecureZero(r2, sizeof r2);
    SecureZero(r3, sizeof r3);
    SecureZero(r4, sizeof r4);
}

std::size_t Poly1305KernelAbsorb(uint32_t* h, const uint64_t* powers, const uint8_t* data, std::size_t count,
                                 int level) {
#if defined(__x86_64__)
    // Limb 4 starts at bit 104, so its bit 24 is bit 128, the one Poly1305 adds to a full 16-byte
    // block.
    constexpr uint32_t HighBit = 1u << 24;
    if (level == 1) {
        // Rounds down to whole steps: of 100 bytes level 1 takes 96 and level 2 takes 64, and the
        // caller handles the rest. If the kernel answers false, 0 reports that nothing was
        // absorbed.
        const std::size_t n = count & ~std::size_t(31);
        return n > 0 && Poly1305Sse2Kernel(h, powers, data, n, HighBit) ? n : 0;
    }
    if (level == 2) {
        const std::size_t n = count & ~std::size_t(63);
        return n > 0 && Poly1305Avx2Kernel(h, powers, data, n, HighBit) ? n : 0;
    }
#elif defined(__aarch64__)
    constexpr uint32_t HighBit = 1u << 24;
    if (level == 3) {
        const std::size_t n = count & ~std::size_t(63);
        return n > 0 && Poly1305NeonKernel(h, powers, data, n, HighBit) ? n : 0;
    }
#else
    (void)h, (void)powers, (void)data, (void)count, (void)level;
#endif
    return 0;
}

TSha32Kernel SelectSha1Kernel() {
#if defined(__x86_64__)
    if (Has(cfSHA) && Has(cfSSSE3) && Has(cfSSE41)) return &Sha1ShaNiKernel;
#elif defined(__aarch64__)
    if (Has(cfSHA1)) return &Sha1Armv8Kernel;
#endif
    return nullptr;
}

TSha32Kernel SelectSha256Kernel() {
#if defined(__x86_64__)
    if (Has(cfSHA) && Has(cfSSSE3) && Has(cfSSE41)) return &Sha256ShaNiKernel;
#elif defined(__aarch64__)
    if (Has(cfSHA256)) return &Sha256Armv8Kernel;
#endif
    return nullptr;
}

TSha64Kernel SelectSha512Kernel() {
#if defined(__x86_64__)
    // Both features are required; BMI2 alone leaves SHA-512 on the portable code.
    if (Has(cfAVX2) && Has(cfBMI2)) return &Sha512Bmi2Kernel;
#elif defined(__aarch64__)
    if (Has(cfSHA512)) return &Sha512Armv8Kernel;
#endif
    return nullptr;
}

// Written without a lock. Kernel pointers handed out earlier stay as they are.
void testhooks::SetBackendFeatures(const TCpuFeatures& features) { Table() = features; }

// Copies the CPU module's table, so features hidden there by HideCpuFeatures stay hidden here.
void testhooks::RestoreBackendFeatures() { Table() = GetCpuFeatures(); }

}  // namespace quenvail::crypto
