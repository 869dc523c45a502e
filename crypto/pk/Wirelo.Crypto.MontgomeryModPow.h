#pragma once
// Modular exponentiation with a secret exponent (finite-field Diffie-Hellman) by
// Montgomery products on little-endian arrays of 32-bit limbs. The sequence of operations
// and memory addresses depends only on the lengths of the modulus and exponent arrays:
// every bit of the exponent array costs one square and one multiply, and the exponent bit
// picks the result by a mask. Every limb array is zero-filled before it is released.

#include "crypto/Wirelo.Crypto.Types.h"

#include <cstdint>

namespace quenvail::crypto {

// base^exponent mod modulus on unsigned big-endian numbers; the result is exactly as long
// as the modulus array. The modulus must be odd and non-empty, the base below it, and no
// input wider than the modulus's limbs.
TBytes MontgomeryModPow(const TBytes& base, const TBytes& exponent, const TBytes& modulus);

// a·b·R⁻¹ mod n with R = 2^(32·s), for a, b < n of s limbs each and
// nPrime = -n⁻¹ mod 2^32. Operands of different or zero limb counts raise.
TLongWordArr MontgomeryProduct(const TLongWordArr& a, const TLongWordArr& b, const TLongWordArr& n,
                               uint32_t nPrime);

// -n⁻¹ mod 2^32 of an odd lowest modulus limb.
uint32_t MontgomeryNPrime(uint32_t lowestLimb);

}  // namespace quenvail::crypto
