// The portable cipher code (AES key expansion, encryption and decryption, GHASH, DES and
// triple DES, ChaCha20 and Poly1305) on secret keys and data.

#include "crypto/consttime/ConstTimeCheck.h"
#include "crypto/cipher/Wirelo.Crypto.Cipher.h"

using namespace quenvail::crypto;
using namespace quenvail::crypto::consttime;

namespace {

// The key goes in before the IV because key set-up wipes the IV. The length should be a multiple
// of the block size, as ECB and CBC leave a trailing part as it was.
void RunBlockCipher(TSymmetricAlgorithm& cipher, TSymmetricMode mode, const TBytes& key, std::size_t length) {
    cipher.SetMode(mode);
    cipher.SetKeyBytes(key);
    TBytes iv(std::size_t(cipher.GetBlockSize()), 0x24);
    if (mode != smECB) cipher.SetIVBytes(iv);
    TBytes data = SecretBytes(length, 0x5A);
    cipher.Encrypt(data.data(), 0, data.size(), data.data(), 0);
    // Encryption moved the CBC chain to its last ciphertext block, so decryption needs the IV set
    // again to start where encryption did.
    if (mode != smECB) cipher.SetIVBytes(iv);
    cipher.Decrypt(data.data(), 0, data.size(), data.data(), 0);
    Consume(data);
}

// The associated data follows the key, whose set-up would wipe it. Key, message and associated
// data come from SecretBytes, while the nonce is an ordinary constant.
void RunAead(TSymmetricAlgorithm& cipher, const TBytes& key, std::size_t length) {
    cipher.SetMode(smGCM);
    cipher.SetKeyBytes(key);
    const TBytes nonce(12, 0x31);
    cipher.SetIVBytes(nonce);
    cipher.SetAad(SecretBytes(21, 0x77));
    TBytes data = SecretBytes(length, 0x19);
    cipher.Encrypt(data.data(), 0, data.size(), data.data(), 0);
    Consume(data);
    Consume(cipher.GetTag());
}

}  // namespace

QV_CONSTTIME_CASE(Ciphers) {
    for (std::size_t keyLength : {16, 24, 32}) {
        TCipherAES ecb;
        RunBlockCipher(ecb, smECB, SecretBytes(keyLength, 0x10), 32);
        // 37 bytes are two 16-byte blocks and 5 more, so the partial-block step runs too.
        TCipherAES gcm;
        RunAead(gcm, SecretBytes(keyLength, 0x20), 37);
    }
    TCipherDES des;
    RunBlockCipher(des, smCBC, SecretBytes(8, 0x30), 16);
    TCipherTripleDES tdes;
    RunBlockCipher(tdes, smCBC, SecretBytes(24, 0x40), 16);
    TCipherChaCha20Poly1305 chacha;
    RunAead(chacha, SecretBytes(32, 0x50), 150);
}
