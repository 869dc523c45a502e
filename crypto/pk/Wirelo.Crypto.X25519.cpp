#include "crypto/pk/Wirelo.Crypto.X25519.h"

#include "crypto/Wirelo.Crypto.Support.h"

namespace quenvail::crypto {

void X25519ScalarMult(uint8_t*, const uint8_t*, const uint8_t*) { throw EWireloCryptoError("X25519 is not built yet"); }

}  // namespace quenvail::crypto
