#include "crypto/Wirelo.Crypto.h"

namespace quenvail::crypto {

bool RsaVerify(TWireloCryptoHashAlgorithm, TWireloCryptoRsaPadding, const TBytes&, const TBytes&, const TBytes&,
               const TBytes&, int32_t) {
    throw EWireloCryptoError("RSA is not built yet");
}
TBytes RsaPublicOperation(const TBytes&, const TBytes&, const TBytes&) { throw EWireloCryptoError("RSA is not built yet"); }
TBytes ModPowSecret(const TBytes&, const TBytes&, const TBytes&) { throw EWireloCryptoError("RSA is not built yet"); }

}  // namespace quenvail::crypto
