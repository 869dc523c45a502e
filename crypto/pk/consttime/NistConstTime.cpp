// The NIST curve backend with the private key secret: public-key derivation, ECDH and
// ECDSA signing on P-256, and ECDH on P-521 (the 17-word size).

#include "crypto/consttime/ConstTimeCheck.h"
#include "crypto/pk/Wirelo.Crypto.Backend.Nist.h"

using namespace quenvail::crypto;
using namespace quenvail::crypto::consttime;

namespace {

// A public peer key: the public point of a key that is not marked secret.
TBytes PeerKey(TWireloCryptoCurve curve, std::size_t length) {
    TBytes other(length, 0x3C);
    other[0] = 0;  // below n on every curve
    return NistPublicKey(curve, other);
}

}  // namespace

QV_CONSTTIME_CASE(NistCurves) {
    const TBytes peer256 = PeerKey(TWireloCryptoCurve::ecP256, 32);
    const TBytes key256 = SecretBytes(32, 0x11);  // starts with 0x11: below n
    Consume(NistPublicKey(TWireloCryptoCurve::ecP256, key256));
    Consume(NistEcdh(TWireloCryptoCurve::ecP256, key256, peer256));
    Consume(NistEcdsaSign(TWireloCryptoCurve::ecP256, TBytes(32, 0xA7), key256));

    const TBytes peer521 = PeerKey(TWireloCryptoCurve::ecP521, 66);
    const TBytes key521 = SecretBytes(66, 0x00);  // starts with 0x00: below n
    Consume(NistEcdh(TWireloCryptoCurve::ecP521, key521, peer521));
}
