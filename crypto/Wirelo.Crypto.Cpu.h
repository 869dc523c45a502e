#pragma once
// Processor features, read once into a table of 17 yes/no bytes, and the x86-64 and
// ARM64 kernels that the backend may choose from them.

#include <array>
#include <cstddef>
#include <cstdint>

namespace quenvail::crypto {

enum TCpuFeature : std::size_t {
    cfSSE2 = 0,
    cfSSSE3 = 1,
    cfSSE41 = 2,
    cfAES = 3,
    cfPCLMULQDQ = 4,
    cfSHA = 5,
    cfAVX2 = 6,
    cfVAES = 7,
    cfVPCLMULQDQ = 8,
    cfBMI2 = 9,
    cfADX = 10,
    cfNEON = 11,
    cfPMULL = 12,
    cfSHA1 = 13,
    cfSHA256 = 14,
    cfSHA512 = 15,
    cfSHA3 = 16,
};

inline constexpr std::size_t CpuFeatureCount = 17;
using TCpuFeatures = std::array<uint8_t, CpuFeatureCount>;

// Zeroes the table and reads the processor's features into it again.
void DetectCpuFeatures();
// A copy of the table (detected on first use).
TCpuFeatures GetCpuFeatures();

// The answers of the x86-64 feature queries, so that decoding can be checked
// against any processor.
struct TCpuidRegs {
    uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0;
};
class ICpuidSource {
public:
    virtual ~ICpuidSource() = default;
    virtual TCpuidRegs Cpuid(uint32_t leaf, uint32_t subleaf) const = 0;
    // XGETBV with ECX = 0; asked only when the processor reports OSXSAVE.
    virtual uint64_t Xgetbv0() const = 0;
};
TCpuFeatures DecodeX64CpuFeatures(const ICpuidSource& source);

// The ARM64 bytes from Linux's auxiliary vector word AT_HWCAP (every feature the table
// records has its HWCAP_* bit there, none in AT_HWCAP2), so that decoding can be checked
// on any processor.
TCpuFeatures DecodeArm64CpuFeatures(uint64_t hwcap);

namespace testhooks {
// Bytes set in hidden read as 0 in the table from now on, through later detections too,
// as if the processor lacked those features. An all-zero argument shows everything again.
void HideCpuFeatures(const TCpuFeatures& hidden);
}  // namespace testhooks

#if defined(__x86_64__)
// SHA-NI compressions of whole 64-byte blocks (SHA-1: 5 state words, SHA-256: 8).
bool Sha1ShaNiKernel(uint32_t* state, const uint8_t* data, std::size_t blocks);
bool Sha256ShaNiKernel(uint32_t* state, const uint8_t* data, std::size_t blocks);
// SHA-512 compression of whole 128-byte blocks with BMI2 rotations.
bool Sha512Bmi2Kernel(uint64_t* state, const uint8_t* data, std::size_t blocks);
// AES-NI: one block with the round keys (decryption: the equivalent inverse cipher's keys),
// and counter mode eight blocks at a time.
bool AesNiEncryptBlock(uint8_t* block, const uint8_t* roundKeys, int rounds);
bool AesNiDecryptBlock(uint8_t* block, const uint8_t* roundKeys, int rounds);
bool AesNiCtrKernel(uint8_t* data, std::size_t blocks, uint8_t* counter, const uint8_t* roundKeys, int rounds,
                    bool counter32);
// PCLMULQDQ GHASH: the table holds H^1..H^8 and their Karatsuba halves (256 bytes).
bool GhashClmulPrepare(const uint8_t* h, uint8_t* table);
bool GhashClmulAbsorb(uint8_t* x, const uint8_t* table, const uint8_t* data, std::size_t blocks);
// ChaCha20: SSE2 one block and four blocks, AVX2 eight blocks.
bool ChachaSse2Block(uint8_t* block, const uint8_t* state);
bool ChachaSse2FourBlocks(uint8_t* data, uint8_t* state, std::size_t blocks);
bool ChachaAvx2EightBlocks(uint8_t* data, uint8_t* state, std::size_t blocks);
// Poly1305 over 26-bit limbs: SSE2 32 bytes per step, AVX2 64 bytes per step.
bool Poly1305Sse2Kernel(uint32_t* h, const uint64_t* powers, const uint8_t* data, std::size_t count,
                        uint32_t hibit);
bool Poly1305Avx2Kernel(uint32_t* h, const uint64_t* powers, const uint8_t* data, std::size_t count,
                        uint32_t hibit);
#endif

#if defined(__aarch64__)
// ARMv8 AES instructions: one block (decryption: AESD/AESIMC with the equivalent inverse
// cipher's keys) and counter mode eight blocks at a time.
bool AesArmv8EncryptBlock(uint8_t* block, const uint8_t* roundKeys, int rounds);
bool AesArmv8DecryptBlock(uint8_t* block, const uint8_t* roundKeys, int rounds);
bool AesArmv8CtrKernel(uint8_t* data, std::size_t blocks, uint8_t* counter, const uint8_t* roundKeys, int rounds,
                       bool counter32);
// NEON vector-permute AES: the S-boxes are looked up with TBL from vector registers only.
bool AesNeonEncryptBlock(uint8_t* block, const uint8_t* roundKeys, int rounds);
bool AesNeonDecryptBlock(uint8_t* block, const uint8_t* roundKeys, int rounds);
// GHASH: PMULL products (the table holds H^1..H^8), and the NEON bit-serial product.
bool GhashPmullPrepare(const uint8_t* h, uint8_t* table);
bool GhashPmullAbsorb(uint8_t* x, const uint8_t* table, const uint8_t* data, std::size_t blocks);
bool GhashNeonPrepare(const uint8_t* h, uint8_t* table);
bool GhashNeonAbsorb(uint8_t* x, const uint8_t* table, const uint8_t* data, std::size_t blocks);
// SHA compressions of whole blocks with the SHA-1, SHA-256 and SHA-512 instructions.
bool Sha1Armv8Kernel(uint32_t* state, const uint8_t* data, std::size_t blocks);
bool Sha256Armv8Kernel(uint32_t* state, const uint8_t* data, std::size_t blocks);
bool Sha512Armv8Kernel(uint64_t* state, const uint8_t* data, std::size_t blocks);
// ChaCha20 NEON: one block and four blocks; Poly1305 NEON, 64 bytes per step.
bool ChachaNeonBlock(uint8_t* block, const uint8_t* state);
bool ChachaNeonFourBlocks(uint8_t* data, uint8_t* state, std::size_t blocks);
bool Poly1305NeonKernel(uint32_t* h, const uint64_t* powers, const uint8_t* data, std::size_t count,
                        uint32_t hibit);
#endif

}  // namespace quenvail::crypto
