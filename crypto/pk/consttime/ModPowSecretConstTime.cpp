// ModPowSecret with a secret exponent (finite-field Diffie-Hellman): a 512-bit and a
// 2048-bit odd modulus, public bases, exponents as wide as the modulus.

#include "crypto/Wirelo.Crypto.h"
#include "crypto/consttime/ConstTimeCheck.h"

using namespace quenvail::crypto;
using namespace quenvail::crypto::consttime;

QV_CONSTTIME_CASE(ModPowSecret) {
    for (std::size_t bytes : {64, 256}) {
        TBytes modulus(bytes);
        for (std::size_t i = 0; i < bytes; ++i) modulus[i] = uint8_t(0xC5 + 29 * i);
        modulus[0] |= 0x80;
        modulus.back() |= 1;
        const TBytes generator = {0x02};
        TBytes peer(modulus.begin(), modulus.end());
        peer[0] &= 0x7F;  // below the modulus
        const TBytes exponent = SecretBytes(bytes, 0x3B);
        Consume(ModPowSecret(generator, exponent, modulus));
        Consume(ModPowSecret(peer, exponent, modulus));
    }
}
