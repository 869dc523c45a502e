#pragma once
// Every operation on a NIST prime curve that touches a private key: public-key
// derivation, ECDH and ECDSA signing, on fixed-size Montgomery arithmetic with no branch
// and no memory index depending on a secret.

#include "crypto/Wirelo.Crypto.Types.h"

#include <cstdint>

namespace quenvail::crypto {

enum class TWireloCryptoCurve : uint8_t {
    ecP256 = 0,  // secp256r1, 32-byte elements
    ecP384 = 1,  // secp384r1, 48-byte elements
    ecP521 = 2,  // secp521r1, 66-byte elements
};

// The uncompressed public point 0x04 || X || Y of a private key (1 <= d < n, exactly the
// element size, big-endian).
TBytes NistPublicKey(TWireloCryptoCurve curve, const TBytes& privateKey);
// The X coordinate of d·Q for an uncompressed peer point inside the field and on the curve.
TBytes NistEcdh(TWireloCryptoCurve curve, const TBytes& privateKey, const TBytes& peerPublicKey);
// ECDSA with a random nonce; the DER form SEQUENCE { INTEGER r, INTEGER s }.
TBytes NistEcdsaSign(TWireloCryptoCurve curve, const TBytes& digest, const TBytes& privateKey);

}  // namespace quenvail::crypto
