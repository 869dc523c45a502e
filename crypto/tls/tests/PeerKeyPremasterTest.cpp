// RSA encryption of the premaster secret (RSAES-PKCS1-v1_5): openssl decrypts what the key
// encrypts under a 512-bit key of its own, and the raw private operation (python3) shows
// the block 00 02 PS 00 premaster with PS free of zeros. Keys of the wrong type and plaintexts that
// do not fit are refused with their texts and alerts.

#include "crypto/tls/tests/PeerKeyTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace quenvail::crypto::tls {
namespace {

using namespace testsupport;

// The raw private operation on each ciphertext (hex lines after the key file's path),
// printed as the 64-byte block in hex: one python3 run for all of them.
const char* const kRawDecryptScript = R"(
import sys
from cryptography.hazmat.primitives import serialization
lines = sys.stdin.read().split()
key = serialization.load_pem_private_key(open(lines[0], "rb").read(), password=None)
numbers = key.private_numbers()
n, d = numbers.public_numbers.n, numbers.d
for c in lines[1:]:
    print(pow(int(c, 16), d, n).to_bytes(64, "big").hex())
)";

TEST(PeerKeyPremaster, OpensslDecryptsItAndThePaddingHasNoZeroByte) {
    TempDir dir;
    const auto made = RunShell(
        "cd \"$1\" && openssl req -x509 -newkey rsa:512 -keyout key.pem -nodes -subj /CN=peerkey -days 2 "
        "-outform DER -out cert.der 2>/dev/null",
        dir.Path());
    ASSERT_TRUE(made.Ok()) << made.Describe();
    const std::unique_ptr<TWireloTlsPeerKey> key =
        TWireloTlsPeerKey::CreateFromCertificate(ReadFileBytes(dir.File("cert.der")).value_or(TBytes{}));
    ASSERT_EQ(key->Modulus().size(), 64u);

    // The longest plaintext that fits (8 bytes of padding), an empty one, and 48-byte
    // premasters (13 bytes of padding): enough of them that a zero byte left in the
    // padding would show almost surely (each block has one with a chance of 1 in 20).
    std::vector<TBytes> premasters = {GenerateRandomBytes(53), {}};
    for (int i = 0; i < 200; ++i) premasters.push_back(GenerateRandomBytes(48));
    std::vector<TBytes> ciphertexts;
    for (const TBytes& premaster : premasters) ciphertexts.push_back(key->EncryptPremaster(premaster));
    EXPECT_EQ(std::set<TBytes>(ciphertexts.begin(), ciphertexts.end()).size(), ciphertexts.size())
        << "the padding is random";

    // openssl's PKCS#1 v1.5 decryption of a few of them.
    std::string script = "cd \"$1\" || exit 1\n";
    const std::size_t decrypted = 6;
    for (std::size_t i = 0; i < decrypted; ++i) {
        const std::string n = std::to_string(i);
        ASSERT_TRUE(WriteFile(dir.File(n + ".enc"), ciphertexts[i].data(), ciphertexts[i].size()));
        script += "openssl pkeyutl -decrypt -inkey key.pem -in " + n + ".enc -out " + n + ".dec || exit 1\n";
    }
    const auto run = RunShell(script, dir.Path());
    ASSERT_TRUE(run.Ok()) << run.Describe();
    for (std::size_t i = 0; i < decrypted; ++i)
        EXPECT_EQ(ReadFileBytes(dir.File(std::to_string(i) + ".dec")).value_or(TBytes{1}), premasters[i]) << i;

    // The block of every one: 00 02, the padding without zeros, 00, the premaster.
    std::string input = dir.File("key.pem") + "\n";
    for (const TBytes& c : ciphertexts) input += ToHex(c) + "\n";
    const std::vector<std::string> blocks = PythonOutputLines(kRawDecryptScript, input);
    ASSERT_EQ(blocks.size(), premasters.size());
    for (std::size_t i = 0; i < premasters.size(); ++i) {
        const std::string premaster = ToHex(premasters[i]);
        const std::size_t padding = 64 - 3 - premasters[i].size();
        const std::string& block = blocks[i];
        ASSERT_EQ(block.size(), 128u);
        EXPECT_EQ(block.substr(0, 4), "0002") << i;
        for (std::size_t b = 0; b < padding; ++b) EXPECT_NE(block.substr(4 + 2 * b, 2), "00") << i << ": " << block;
        EXPECT_EQ(block.substr(4 + 2 * padding), "00" + premaster) << i;
    }
}

TEST(PeerKeyPremaster, RefusesAnEcKeyAndAPlaintextThatDoesNotFit) {
    TBytes modulus(64, 0xC3);
    modulus.back() = 0x01;
    const std::unique_ptr<TWireloTlsPeerKey> rsa = KeyOf(RsaCertificateParts(modulus, {0x01, 0x00, 0x01}));
    EXPECT_EQ(rsa->EncryptPremaster(TBytes(53, 0x03)).size(), 64u);
    EXPECT_EQ(TlsErrorOf([&] { (void)rsa->EncryptPremaster(TBytes(54, 0x03)); }),
              (TlsErrorInfo{"RSA key-exchange plaintext is too long", 80}));

    TBytes point(65, 0x11);
    point.front() = 0x04;
    const std::unique_ptr<TWireloTlsPeerKey> ec = KeyOf(EcCertificateParts(kP256, point));
    EXPECT_EQ(TlsErrorOf([&] { (void)ec->EncryptPremaster(TBytes(48, 0x03)); }),
              (TlsErrorInfo{"RSA key exchange requires an RSA key", 47}));
}

}  // namespace
}  // namespace quenvail::crypto::tls
