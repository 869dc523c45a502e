// The facade's RSA operations: signature verification with PKCS#1 v1.5 or PSS padding
// on the variable-time big integers (every value in it is public), the bare public
// operation, and the fixed-sequence exponentiation for secret exponents.

#include "crypto/Wirelo.Crypto.Functions.h"
#include "crypto/Wirelo.Crypto.h"
#include "crypto/pk/Wirelo.Crypto.BigInteger.h"
#include "crypto/pk/Wirelo.Crypto.MontgomeryModPow.h"
#include "crypto/pk/Wirelo.Crypto.RsaPadding.h"

#include <algorithm>
#include <cstring>

namespace quenvail::crypto {
namespace {

TBytes WithoutLeadingZeros(const TBytes& bytes) {
    const auto first = std::find_if(bytes.begin(), bytes.end(), [](uint8_t b) { return b != 0; });
    return TBytes(first, bytes.end());
}

// Bit length of a big-endian number whose first byte is not zero.
int32_t BitLengthOf(const TBytes& trimmed) {
    int32_t top = 0;
    for (uint32_t b = trimmed[0]; b != 0; b >>= 1) ++top;
    return int32_t(8 * (trimmed.size() - 1)) + top;
}

}  // namespace

bool RsaVerify(TWireloCryptoHashAlgorithm hash, TWireloCryptoRsaPadding padding, const TBytes& digest,
               const TBytes& signature, const TBytes& modulus, const TBytes& exponent, int32_t saltLength) {
    HashDigestSize(hash);  // a hash outside the enumeration raises, whatever the key
    if (padding != TWireloCryptoRsaPadding::rpPkcs1v15 && padding != TWireloCryptoRsaPadding::rpPss) return false;

    const TBytes n = WithoutLeadingZeros(modulus);
    const TBytes e = WithoutLeadingZeros(exponent);
    if (n.empty() || e.empty() || signature.size() != n.size()) return false;
    if ((n.back() & 1) == 0 || (e.back() & 1) == 0) return false;
    if (e.size() == 1 && e[0] < 3) return false;
    // The signature representative must be below n (RFC 8017 section 5.2.2).
    if (std::memcmp(signature.data(), n.data(), n.size()) >= 0) return false;

    TBytes encoded = RsaPublicOperation(signature, e, n);
    const bool matches = padding == TWireloCryptoRsaPadding::rpPkcs1v15
                             ? EmsaPkcs1v15Matches(hash, digest, encoded)
                             : EmsaPssMatches(hash, digest, encoded, BitLengthOf(n), saltLength);
    WipeBytes(encoded);
    return matches;
}

TBytes RsaPublicOperation(const TBytes& base, const TBytes& exponent, const TBytes& modulus) {
    if (exponent.empty() || modulus.empty()) throw EWireloCryptoError("Exponent and modulus must not be empty");
    const TBigInteger n = TBigInteger::CreateFromBytes(modulus);
    if (n.IsNotPositive()) throw EWireloCryptoError("Modulus must be positive");
    const TBigInteger x = TBigInteger::CreateFromBytes(base);
    const TBigInteger e = TBigInteger::CreateFromBytes(exponent);
    return x.ModPow(e, n).ToBytes(int32_t(modulus.size()));
}

TBytes ModPowSecret(const TBytes& base, const TBytes& secretExponent, const TBytes& modulus) {
    if (secretExponent.empty()) throw EWireloCryptoError("Secret exponent must not be empty");
    return MontgomeryModPow(base, secretExponent, modulus);
}

}  // namespace quenvail::crypto
