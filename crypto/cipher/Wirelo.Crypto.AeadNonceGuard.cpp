#include "crypto/cipher/Wirelo.Crypto.AeadNonceGuard.h"

#include "crypto/Wirelo.Crypto.Declassify.h"
#include "crypto/Wirelo.Crypto.Functions.h"
#include "crypto/Wirelo.Crypto.Support.h"
#include "crypto/hash/Wirelo.Crypto.Hash.h"

#include <cstring>

namespace quenvail::crypto {

namespace {

// Labelled, so that the fingerprint is no digest of the bare key that other code might
// publish.
constexpr char FingerprintLabel[] = "cipher object key fingerprint";

}  // namespace

TAeadNonceGuard::~TAeadNonceGuard() {
    SecureZero(keyPrint_.data(), keyPrint_.size());
    SecureZero(lastKeyPrint_.data(), lastKeyPrint_.size());
    SecureZero(nonce_.data(), nonce_.size());
    SecureZero(lastNonce_.data(), lastNonce_.size());
}

void TAeadNonceGuard::KeySet(const TBytes& key) {
    armed_ = false;
    rekeyed_ = true;
    THashSHA256 sha;
    sha.Update(FingerprintLabel, 0, int32_t(sizeof FingerprintLabel - 1));
    sha.FinalUpdate(key.data(), 0, int32_t(key.size()));
    std::memcpy(keyPrint_.data(), sha.DigestValue().data(), keyPrint_.size());
}

void TAeadNonceGuard::NonceSet(const uint8_t* nonce, std::size_t count) {
    if (count > MaxNonce) throw EWireloCryptoError("The initialization vector is invalid");
    SecureZero(nonce_.data(), nonce_.size());
    std::memcpy(nonce_.data(), nonce, count);
    nonceLength_ = count;
    armed_ = true;
}

bool TAeadNonceGuard::RepeatsLastEncryption() const {
    // The nonce is public and decides first; the keys are compared only when it repeats.
    if (!rekeyed_ || !hasLast_ || nonceLength_ != lastNonceLength_) return false;
    if (std::memcmp(nonce_.data(), lastNonce_.data(), nonceLength_) != 0) return false;
    // Whether the key repeats is made public here: the encryption is refused on it.
    return Declassify(DiffBytes(keyPrint_.data(), lastKeyPrint_.data(), keyPrint_.size())) == 0;
}

void TAeadNonceGuard::Check() const {
    // Without a nonce of the caller's the keystream and the authenticator's key would
    // repeat those of an earlier message.
    if (!armed_ || RepeatsLastEncryption()) throw EWireloCryptoError("The initialization vector is invalid");
}

void TAeadNonceGuard::Consume() {
    Check();
    armed_ = false;
    rekeyed_ = false;
    hasLast_ = true;
    lastNonce_ = nonce_;
    lastNonceLength_ = nonceLength_;
    lastKeyPrint_ = keyPrint_;
}

}  // namespace quenvail::crypto
