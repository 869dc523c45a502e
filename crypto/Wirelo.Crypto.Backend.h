#pragma once
// Which processor kernel each primitive uses, decided from the backend's own copy of
// the feature table. A selector answers nullptr (or level 0) when the portable code runs.
// Every kernel returns true when it handled all of the work.

#include "crypto/Wirelo.Crypto.Cpu.h"

#include <cstddef>
#include <cstdint>

namespace quenvail::crypto {

// 16-byte block in place, round keys (16 bytes per round, round 0 first), number of rounds.
using TAesBlockKernel = bool (*)(uint8_t* block, const uint8_t* roundKeys, int rounds);
// Counter mode over whole blocks: XORs the encryptions of the successive counter blocks
// into data and leaves counter at the next unused value. counter32: only the last four
// bytes count (big-endian, wrapping); otherwise the whole block is one big-endian number.
using TAesCtrKernel = bool (*)(uint8_t* data, std::size_t blocks, uint8_t* counter, const uint8_t* roundKeys,
                               int rounds, bool counter32);
// GHASH: Prepare turns H (16 bytes) into the kernel's table of key powers; Absorb runs
// X = (X xor block) * H over whole 16-byte blocks, X as 16 bytes.
inline constexpr std::size_t GhashTableSize = 256;
struct TGhashKernel {
    bool (*Prepare)(const uint8_t* h, uint8_t* table);
    bool (*Absorb)(uint8_t* x, const uint8_t* table, const uint8_t* data, std::size_t blocks);
};
// Chaining state, data, number of whole blocks (64 bytes for SHA-1/256, 128 for SHA-512).
using TSha32Kernel = bool (*)(uint32_t* state, const uint8_t* data, std::size_t blocks);
using TSha64Kernel = bool (*)(uint64_t* state, const uint8_t* data, std::size_t blocks);
// The ChaCha20 state is 64 bytes: sixteen little-endian words.
// A 64-byte buffer (keystream block out), the state.
using TChachaBlockKernel = bool (*)(uint8_t* block, const uint8_t* state);
// Data to XOR, state, number of blocks (a multiple of the batch); advances the counter word.
using TChachaMultiBlockKernel = bool (*)(uint8_t* data, uint8_t* state, std::size_t blocks);
// Poly1305 over 26-bit limbs: accumulator (5 limbs), power table, data, byte count (a
// multiple of 32 or 64 by kernel), the 2^128 bit of each block (1 << 24 in limb 4).
inline constexpr std::size_t Poly1305PowerWords = 40;
using TPoly1305Kernel = bool (*)(uint32_t* h, const uint64_t* powers, const uint8_t* data, std::size_t count,
                                 uint32_t hibit);

TAesBlockKernel SelectAesEncryptKernel();
TAesBlockKernel SelectAesDecryptKernel();
TAesCtrKernel SelectAesCtrKernel();
// nullptr when the portable multiplication runs.
const TGhashKernel* SelectGhashKernel();
TSha32Kernel SelectSha1Kernel();
TSha32Kernel SelectSha256Kernel();
TSha64Kernel SelectSha512Kernel();
int ChachaKernelLevel();
int Poly1305Level();
TChachaBlockKernel SelectChachaBlockKernel();
// batch receives the number of blocks the kernel takes at once (0 with no kernel).
TChachaMultiBlockKernel SelectChachaMultiBlockKernel(std::size_t& batch);

// Fills the power table for the Poly1305 kernel of that level from r (5 limbs of 26 bits).
void Poly1305KernelPowers(const uint32_t* r, uint64_t* powers, int level);
// Absorbs the longest prefix of count the level's kernel takes (multiples of 32 bytes at
// level 1, 64 at levels 2 and 3); answers the bytes absorbed (0 with no kernel).
std::size_t Poly1305KernelAbsorb(uint32_t* h, const uint64_t* powers, const uint8_t* data, std::size_t count,
                                 int level);

// The backend's copy of the feature table.
TCpuFeatures GetBackendFeatures();

namespace testhooks {
// Replaces the backend's table (all zeros runs every primitive on the portable code);
// objects keyed or reset afterwards choose again. Not for use while other threads run.
void SetBackendFeatures(const TCpuFeatures& features);
// Back to the detected features.
void RestoreBackendFeatures();
}  // namespace testhooks

}  // namespace quenvail::crypto
