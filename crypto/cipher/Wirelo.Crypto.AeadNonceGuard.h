#pragma once
// When a cipher object's authenticated encryption may run: only after the caller set a
// nonce, once per nonce, and never again under the key and nonce of the object's last
// encryption when the same key is set anew. The key itself is not kept: the guard holds
// a SHA-256 fingerprint of it and compares fingerprints in constant time.

#include "crypto/Wirelo.Crypto.Types.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace quenvail::crypto {

class TAeadNonceGuard {
public:
    TAeadNonceGuard() = default;
    TAeadNonceGuard(const TAeadNonceGuard&) = delete;
    TAeadNonceGuard& operator=(const TAeadNonceGuard&) = delete;
    ~TAeadNonceGuard();

    // A new key (or the same one again): no nonce until the caller sets one.
    void KeySet(const TBytes& key);
    // The key, the mode or the state was dropped: no nonce, the last encryption's record
    // kept.
    void Disarm() { armed_ = false; }
    // At most 16 bytes; the next encryption may use it.
    void NonceSet(const uint8_t* nonce, std::size_t count);
    // Raises "The initialization vector is invalid" when an encryption may not run now.
    void Check() const;
    // Check, then spends the nonce on the encryption that follows.
    void Consume();

private:
    bool RepeatsLastEncryption() const;

    static constexpr std::size_t MaxNonce = 16;
    using TFingerprint = std::array<uint8_t, 32>;

    bool armed_ = false;
    // A key was set since the last encryption, so its nonce is compared with that one's.
    bool rekeyed_ = false;
    bool hasLast_ = false;
    std::size_t nonceLength_ = 0, lastNonceLength_ = 0;
    std::array<uint8_t, MaxNonce> nonce_{}, lastNonce_{};
    TFingerprint keyPrint_{}, lastKeyPrint_{};
};

}  // namespace quenvail::crypto
