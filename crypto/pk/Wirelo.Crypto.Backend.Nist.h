#pragma once
// Every operation on a NIST prime curve that touches a private key: public-key
// derivation, ECDH and ECDSA signing, on fixed-size Montgomery arithmetic with no branch
// and no memory index depending on a secret.

#include "crypto/Wirelo.Crypto.Types.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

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

// The records and steps under the three operations above.
namespace nist {

// Enough 32-bit words for every number of the three curves (P-521 needs 17).
inline constexpr uint32_t MaxLimbs = 17;
// The bytes of the widest number.
inline constexpr std::size_t MaxBytes = 4 * MaxLimbs;

// A number of `limbs` words, least significant word first; the words above are zero.
struct TNistNumber {
    uint32_t words[MaxLimbs];
};

// Jacobian coordinates (x = X/Z², y = Y/Z³) in Montgomery form; Z = 0 is the point at
// infinity.
struct TNistPoint {
    TNistNumber x, y, z;
};

// One curve (modulus p) or its scalar field (modulus n): 105 words, all zero unless set.
struct NistCurveRecord {
    uint32_t limbs;         // w: 8, 12 or 17
    uint32_t byteLength;    // L: 32, 48 or 66
    uint32_t montConstant;  // -m^-1 mod 2^32
    TNistNumber modulus;    // p, or n in a scalar-field record
    TNistNumber order;      // n (curve record only)
    TNistNumber b;          // Montgomery form once prepared (curve record only)
    TNistNumber gx;         // likewise
    TNistNumber gy;         // likewise
    TNistNumber one;        // R mod m, R = 2^(32·w)
};
static_assert(sizeof(NistCurveRecord) == 420, "a curve record is 105 words");

// Fills the record with the curve's limb count, byte length, p, n, b, Gx and Gy (plain
// numbers). "Unsupported NIST elliptic curve" for any other curve number.
void NistCurveParams(TWireloCryptoCurve curve, NistCurveRecord& record);
// Parses upper- or lower-case hexadecimal, least significant byte from the end of the
// text, into a zeroed number. "Curve parameters must contain complete bytes" for an odd
// digit count, "Invalid hexadecimal curve parameter" for any other character.
void LoadCurveHex(std::string_view text, TNistNumber& number);
// -m0^-1 mod 2^32 for the lowest word of an odd modulus; "Montgomery modulus must be
// odd" otherwise.
[[nodiscard]] uint32_t MontConstant(uint32_t lowestWord);
// Sets the Montgomery constant and R mod p and turns b, Gx and Gy into Montgomery form.
void PrepareCurve(NistCurveRecord& record);
// The scalar field of a curve record: same limb count and byte length, m = n, its
// Montgomery constant and R mod n; every other word zero.
void PrepareScalarField(const NistCurveRecord& curve, NistCurveRecord& field);
// "EC private key must be %d bytes" (L) or "EC private key is outside the valid range"
// unless the key is L big-endian bytes with 1 <= d < n.
void CheckPrivateKey(const NistCurveRecord& curve, const TBytes& key);
// An uncompressed point 0x04 || X || Y inside the field and on the prepared curve, in
// Montgomery form with Z = 1; each fault raises its own message.
void DecodePublicKey(const NistCurveRecord& curve, const TBytes& bytes, TNistPoint& point);

}  // namespace nist

}  // namespace quenvail::crypto
