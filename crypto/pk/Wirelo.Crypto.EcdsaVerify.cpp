// ECDSA verification for the facade: the public point is decoded and the signature
// checked on a fresh big-integer curve object; malformed points and signatures give false.

#include "crypto/pk/Wirelo.Crypto.EcdsaVerify.h"

#include "crypto/Wirelo.Crypto.h"
#include "crypto/pk/Wirelo.Crypto.NistCurveTexts.h"

namespace quenvail::crypto {

TWireloCryptoECParameters GetCurveParameters(TWireloCryptoCurve curve) {
    const TNistCurveTexts* texts = nullptr;
    switch (curve) {
        case TWireloCryptoCurve::ecP256: texts = &NistP256Texts; break;
        case TWireloCryptoCurve::ecP384: texts = &NistP384Texts; break;
        case TWireloCryptoCurve::ecP521: texts = &NistP521Texts; break;
        default: throw EWireloCryptoError("Unsupported elliptic curve");
    }
    TWireloCryptoECParameters parameters;
    parameters.CurveNumber = uint8_t(uint8_t(curve) + 1);
    parameters.CurveClass = &TWireloCryptoECCryptographyFp::NewInstance;
    parameters.ByteLength = texts->byteLength;
    parameters.P = texts->p;
    parameters.A = texts->a;
    parameters.B = texts->b;
    parameters.Gx = texts->gx;
    parameters.Gy = texts->gy;
    parameters.N = texts->n;
    return parameters;
}

std::unique_ptr<TWireloCryptoCustomECCryptography> NewCurve(TWireloCryptoCurve curve) {
    return TWireloCryptoCustomECCryptography::CreateFromParameters(GetCurveParameters(curve));
}

bool EcdsaVerify(TWireloCryptoCurve curve, const TBytes& digest, const TBytes& signature, const TBytes& publicPoint) {
    // The encoding of infinity is never a valid key; no curve object is needed to say so.
    if (publicPoint.size() == 1 && publicPoint[0] == 0x00) return false;
    const std::unique_ptr<TWireloCryptoCustomECCryptography> curveObject = NewCurve(curve);
    // The curve classes made for the named curves all keep their parameters as big integers.
    auto& ec = dynamic_cast<TWireloCryptoECCryptographyBI&>(*curveObject);
    // A point outside the field or off the curve is refused by VerifyDigest itself.
    const std::unique_ptr<TWireloCryptoECPointBI> point = ec.ReadUncompressedPoint(publicPoint);
    return point != nullptr && ec.VerifyDigest(digest, signature, *point);
}

}  // namespace quenvail::crypto
