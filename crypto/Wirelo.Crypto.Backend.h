#pragma once
// Which processor kernel each primitive uses, decided from the backend's own copy of
// the feature table. A selector answers nullptr (or level 0) when the portable code runs.
// Every kernel returns true when it handled all of the work.

#include "crypto/Wirelo.Crypto.Cpu.h"

#include <cstddef>
#include <cstdint>

namespace quenvail::crypto {

// 16-byte block in place, round keys, number of rounds.
using TAesBlockKernel = bool (*)(uint8_t* block, const uint32_t* roundKeys, int rounds);
// Two 128-bit operands (two 64-bit halves each) and the 256-bit carry-less product.
using TGhashProductKernel = bool (*)(const uint64_t* a, const uint64_t* b, uint64_t* product);
// Chaining state, data, number of whole blocks (64 bytes for SHA-1/256, 128 for SHA-512).
using TSha32Kernel = bool (*)(uint32_t* state, const uint8_t* data, std::size_t blocks);
using TSha64Kernel = bool (*)(uint64_t* state, const uint8_t* data, std::size_t blocks);
// A 64-byte buffer holding a copy of the state (keystream block out), the state.
using TChachaBlockKernel = bool (*)(uint8_t* block, const uint32_t* state);
// Data to XOR, state, number of blocks (a multiple of the batch); advances the counter.
using TChachaMultiBlockKernel = bool (*)(uint8_t* data, uint32_t* state, std::size_t blocks);

TAesBlockKernel SelectAesEncryptKernel();
TAesBlockKernel SelectAesDecryptKernel();
TGhashProductKernel SelectGhashKernel();
TSha32Kernel SelectSha1Kernel();
TSha32Kernel SelectSha256Kernel();
TSha64Kernel SelectSha512Kernel();
int ChachaKernelLevel();
int Poly1305Level();
TChachaBlockKernel SelectChachaBlockKernel();
// batch receives the number of blocks the kernel takes at once (0 with no kernel).
TChachaMultiBlockKernel SelectChachaMultiBlockKernel(std::size_t& batch);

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
