// X25519 on a secret scalar: the ladder and the field arithmetic directly (with the
// u-coordinate secret too, so that no step may depend on a field value), and the facade's
// public key and shared secret with a secret private key.

#include "crypto/Wirelo.Crypto.h"
#include "crypto/consttime/ConstTimeCheck.h"
#include "crypto/pk/Wirelo.Crypto.X25519.h"

using namespace quenvail::crypto;
using namespace quenvail::crypto::consttime;

QV_CONSTTIME_CASE(X25519) {
    const TBytes scalar = SecretBytes(32, 0x61);
    const TBytes u = SecretBytes(32, 0x09);
    TBytes out(32);
    X25519ScalarMult(out.data(), scalar.data(), u.data());
    Consume(out);

    TBytes peer(32);
    peer[0] = 9;
    Consume(X25519PublicKey(SecretBytes(32, 0x33)));
    Consume(X25519SharedSecret(SecretBytes(32, 0x44), peer));
}
