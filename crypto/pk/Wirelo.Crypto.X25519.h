#pragma once
// X25519 (RFC 7748): the u-coordinate of scalar × u on Curve25519, in constant time.
// Every input is accepted; length checks and the refusal of an all-zero shared secret
// belong to the callers.

#include <cstdint>

namespace quenvail::crypto {

void X25519ScalarMult(uint8_t output[32], const uint8_t scalar[32], const uint8_t uCoordinate[32]);

}  // namespace quenvail::crypto
