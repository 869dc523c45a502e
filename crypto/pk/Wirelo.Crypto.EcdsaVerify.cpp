#include "crypto/Wirelo.Crypto.h"

namespace quenvail::crypto {

bool EcdsaVerify(TWireloCryptoCurve, const TBytes&, const TBytes&, const TBytes&) {
    throw EWireloCryptoError("ECDSA verification is not built yet");
}

}  // namespace quenvail::crypto
