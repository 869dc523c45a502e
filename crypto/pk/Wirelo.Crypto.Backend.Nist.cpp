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
    TNistNumber x{}, y{};
    const TWipeOnExit wipe(record, x, y);
    LoadCurveForKey(curve, privateKey, record);
    MultiplyToAffine(record, BasePoint(record), privateKey.data(),
                     "EC public-key derivation produced the point at infinity", x, y);
    const std::size_t length = record.byteLength;
    TBytes encoded(2 * length + 1);
    encoded[0] = 0x04;
    NumberToBytes(x, length, encoded.data() + 1);
    NumberToBytes(y, length, encoded.data() + 1 + length);
    return encoded;
}

TBytes NistEcdh(TWireloCryptoCurve curve, const TBytes& privateKey, const TBytes& peerPublicKey) {
    NistCurveRecord record{};
    TNistPoint peer{};
    TNistNumber x{}, y{};
    const TWipeOnExit wipe(record, peer, x, y);
    LoadCurveForKey(curve, privateKey, record);
    DecodePublicKey(record, peerPublicKey, peer);
    MultiplyToAffine(record, peer, privateKey.data(), "ECDH produced the point at infinity", x, y);
    TBytes secret(record.byteLength);
    NumberToBytes(x, secret.size(), secret.data());
    return secret;
}

}  // namespace quenvail::crypto
