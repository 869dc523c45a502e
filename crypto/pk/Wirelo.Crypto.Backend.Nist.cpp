#include "crypto/pk/Wirelo.Crypto.Backend.Nist.h"

namespace quenvail::crypto {

TBytes NistPublicKey(TWireloCryptoCurve, const TBytes&) { throw EWireloCryptoError("NIST curves are not built yet"); }
TBytes NistEcdh(TWireloCryptoCurve, const TBytes&, const TBytes&) {
    throw EWireloCryptoError("NIST curves are not built yet");
}
TBytes NistEcdsaSign(TWireloCryptoCurve, const TBytes&, const TBytes&) {
    throw EWireloCryptoError("NIST curves are not built yet");
}

}  // namespace quenvail::crypto
