#include "crypto/Wirelo.Crypto.h"
#include "crypto/pk/Wirelo.Crypto.MontgomeryModPow.h"

namespace quenvail::crypto {

bool RsaVerify(TWireloCryptoHashAlgorithm, TWireloCryptoRsaPadding, const TBytes&, const TBytes&, const TBytes&,
               const TBytes&, int32_t) {
    throw EWireloCryptoError("RSA is not built yet");
}
TBytes RsaPublicOperation(const TBytes&, const TBytes&, const TBytes&) { throw EWireloCryptoError("RSA is not built yet"); }

TBytes ModPowSecret(const TBytes& base, const TBytes& secretExponent, const TBytes& modulus) {
    if (secretExponent.empty()) throw EWireloCryptoError("Secret exponent must not be empty");
    return MontgomeryModPow(base, secretExponent, modulus);
}

}  // namespace quenvail::crypto
