// Public-key derivation and ECDH on the NIST prime curves: the private key and the peer
// point are checked, the product is computed in constant time, and every number, point
// and curve record on the way is wiped before the result or an error leaves.

#include "crypto/pk/Wirelo.Crypto.Backend.Nist.h"

#include "crypto/pk/Wirelo.Crypto.Backend.NistField.h"
#include "crypto/pk/Wirelo.Crypto.Backend.NistPoint.h"

namespace quenvail::crypto {

using namespace nist;

TBytes NistPublicKey(TWireloCryptoCurve curve, const TBytes& privateKey) {
    NistCurveRecord record{};
    TNistPoint g{}, q{};
    TNistNumber x{}, y{};
    const TWipeOnExit wipe(record, g, q, x, y);
    NistCurveParams(curve, record);
    PrepareCurve(record);
    CheckPrivateKey(record, privateKey);
    g = BasePoint(record);
    ScalarMultiply(record, g, privateKey.data(), q);
    RequireFinite(record, q, "EC public-key derivation produced the point at infinity");
    ToAffine(record, q, x, y);
    const std::size_t length = record.byteLength;
    TBytes encoded(2 * length + 1);
    encoded[0] = 0x04;
    NumberToBytes(x, length, encoded.data() + 1);
    NumberToBytes(y, length, encoded.data() + 1 + length);
    return encoded;
}

TBytes NistEcdh(TWireloCryptoCurve curve, const TBytes& privateKey, const TBytes& peerPublicKey) {
    NistCurveRecord record{};
    TNistPoint peer{}, shared{};
    TNistNumber x{}, y{};
    const TWipeOnExit wipe(record, peer, shared, x, y);
    NistCurveParams(curve, record);
    PrepareCurve(record);
    CheckPrivateKey(record, privateKey);
    DecodePublicKey(record, peerPublicKey, peer);
    ScalarMultiply(record, peer, privateKey.data(), shared);
    RequireFinite(record, shared, "ECDH produced the point at infinity");
    ToAffine(record, shared, x, y);
    TBytes secret(record.byteLength);
    NumberToBytes(x, secret.size(), secret.data());
    return secret;
}

}  // namespace quenvail::crypto
