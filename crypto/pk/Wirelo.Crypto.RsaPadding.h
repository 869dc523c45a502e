#pragma once
// The encoded-message checks of RSA signature verification (RFC 8017): EMSA-PKCS1-v1_5,
// EMSA-PSS and the mask generation function MGF1. They work on the block that the public
// operation gave and answer false for every malformed encoding; a hash value outside the
// enumeration raises "Unsupported hash algorithm".

#include "crypto/Wirelo.Crypto.h"

#include <cstdint>

namespace quenvail::crypto {

// MGF1 with the given hash: hash(seed ‖ 4-byte big-endian counter from 0) blocks, cut to
// maskLength bytes. A negative length raises "Mask length must not be negative".
TBytes Mgf1(TWireloCryptoHashAlgorithm hash, const TBytes& seed, int64_t maskLength);

// The encoded block equals 00 01 FF… 00 DigestInfo(hash) digest with at least 8 bytes
// of FF.
bool EmsaPkcs1v15Matches(TWireloCryptoHashAlgorithm hash, const TBytes& digest, const TBytes& encoded);

// PSS verification of the encoded block for a modulus of modBits bits; saltLength -1
// stands for the hash length. Extra leading bytes beyond ceil((modBits - 1) / 8) must be
// zero.
bool EmsaPssMatches(TWireloCryptoHashAlgorithm hash, const TBytes& digest, const TBytes& encoded, int32_t modBits,
                    int32_t saltLength);

}  // namespace quenvail::crypto
