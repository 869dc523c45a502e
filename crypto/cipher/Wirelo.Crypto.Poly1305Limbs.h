#pragma once
// Poly1305 arithmetic on five 26-bit limbs, shared by the power table and the vector
// kernels: sums of limb products carried back below 2^26 modulo 2^130 - 5.

#include <cstdint>

namespace quenvail::crypto {

// Carries five 64-bit sums into five limbs below 2^26 (two folding passes; the top carry
// re-enters limb 0 times 5, as 2^130 = 5 modulo the prime).
inline void CarryPoly1305Limbs(uint64_t* d, uint32_t* out) {
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < 4; ++i) {
            d[i + 1] += d[i] >> 26;
            d[i] &= 0x3FFFFFF;
        }
        d[0] += (d[4] >> 26) * 5;
        d[4] &= 0x3FFFFFF;
    }
    for (int i = 0; i < 5; ++i) out[i] = uint32_t(d[i]);
}

}  // namespace quenvail::crypto
