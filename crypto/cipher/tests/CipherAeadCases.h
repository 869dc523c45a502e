#pragma once
// The authenticated ciphers the cipher tests run through, and the message bytes they use.

#include "crypto/cipher/Wirelo.Crypto.Cipher.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace quenvail::crypto::testsupport {

struct AeadCipher {
    const char* name;
    std::function<std::unique_ptr<TSymmetricAlgorithm>()> make;
    std::size_t keyLength;
};

inline const AeadCipher AeadCiphers[] = {
    {"AES-128-GCM", [] { return std::make_unique<TCipherAES>(); }, 16},
    {"AES-256-GCM", [] { return std::make_unique<TCipherAES>(); }, 32},
    {"ChaCha20-Poly1305", [] { return std::make_unique<TCipherChaCha20Poly1305>(); }, 32},
};

inline TBytes Pattern(std::size_t n, uint8_t seed) {
    TBytes out(n);
    for (std::size_t i = 0; i < n; ++i) out[i] = uint8_t(seed + 7 * i) | 1;  // never zero
    return out;
}

}  // namespace quenvail::crypto::testsupport
