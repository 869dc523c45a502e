// Runs the portable cipher code (AES key expansion, encryption and decryption, GHASH,
// DES and triple DES, ChaCha20 and Poly1305) on keys and data that memcheck sees as
// undefined. Any branch or memory address that depends on them is then reported, so
// the run passes only when that code is free of both. With "--leak" it branches on a
// key byte on purpose, to show that the check notices.

#include "crypto/Wirelo.Crypto.Backend.h"
#include "crypto/cipher/Wirelo.Crypto.Cipher.h"

#include <valgrind/memcheck.h>

#include <cstdio>
#include <cstring>

using namespace quenvail::crypto;

namespace {

volatile uint8_t sink;

void Secret(TBytes& bytes) { VALGRIND_MAKE_MEM_UNDEFINED(bytes.data(), bytes.size()); }

TBytes SecretBytes(std::size_t n, uint8_t seed) {
    TBytes bytes(n);
    for (std::size_t i = 0; i < n; ++i) bytes[i] = uint8_t(seed + 13 * i);
    Secret(bytes);
    return bytes;
}

// Keeps the results alive without reading them as defined values.
void Consume(const TBytes& bytes) {
    TBytes copy = bytes;
    VALGRIND_MAKE_MEM_DEFINED(copy.data(), copy.size());
    for (uint8_t b : copy) sink = sink ^ b;
}

void RunBlockCipher(TSymmetricAlgorithm& cipher, TSymmetricMode mode, const TBytes& key, std::size_t length) {
    cipher.SetMode(mode);
    cipher.SetKeyBytes(key);
    TBytes iv(std::size_t(cipher.GetBlockSize()), 0x24);
    if (mode != smECB) cipher.SetIVBytes(iv);
    TBytes data = SecretBytes(length, 0x5A);
    cipher.Encrypt(data.data(), 0, data.size(), data.data(), 0);
    if (mode != smECB) cipher.SetIVBytes(iv);
    cipher.Decrypt(data.data(), 0, data.size(), data.data(), 0);
    Consume(data);
}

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

int main(int argc, char** argv) {
    testhooks::SetBackendFeatures(TCpuFeatures{});
    if (argc > 1 && std::strcmp(argv[1], "--leak") == 0) {
        TBytes key = SecretBytes(16, 1);
        if (key[3] == 0x42) sink = 1;
        return 0;
    }
    for (std::size_t keyLength : {16, 24, 32}) {
        TCipherAES ecb;
        RunBlockCipher(ecb, smECB, SecretBytes(keyLength, 0x10), 32);
        TCipherAES gcm;
        RunAead(gcm, SecretBytes(keyLength, 0x20), 37);
    }
    TCipherDES des;
    RunBlockCipher(des, smCBC, SecretBytes(8, 0x30), 16);
    TCipherTripleDES tdes;
    RunBlockCipher(tdes, smCBC, SecretBytes(24, 0x40), 16);
    TCipherChaCha20Poly1305 chacha;
    RunAead(chacha, SecretBytes(32, 0x50), 150);
    std::puts("portable cipher code ran on undefined keys and data");
    return 0;
}
