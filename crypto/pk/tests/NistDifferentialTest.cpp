// The NIST curve backend against the Python cryptography package, one interpreter run
// per test: public keys and ECDH secrets of 300 random keys per curve, and signatures
// made here verified there, for digests shorter than, as long as and longer than the
// curve's order.

#include "crypto/pk/Wirelo.Crypto.Backend.Nist.h"
#include "crypto/pk/tests/NistTestSupport.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace quenvail::crypto {
namespace {

using namespace nisttest;
using testsupport::Hex;
using testsupport::PythonOutputLines;
using testsupport::ToHex;

// A random private key 1 <= d < n. Every 50th key starts with zero bytes, so that the
// scalar's leading zeros are covered too.
TBytes RandomKey(const CurveCase& c, std::mt19937_64& rng, int index) {
    const TBytes n = c.N();
    for (;;) {
        TBytes d(c.Length());
        for (uint8_t& b : d) b = uint8_t(rng());
        d[0] &= n[0] == 0x01 ? 0x01 : 0xFF;  // P-521: 521 bits
        if (index % 50 == 0) std::fill(d.begin(), d.begin() + 5, 0);
        if (d < n && d != TBytes(d.size())) return d;  // lexicographic on equal lengths
    }
}

// One curve per test, so that ctest can run the three side by side.
class NistDifferentialKeys : public ::testing::TestWithParam<CurveCase> {};

TEST_P(NistDifferentialKeys, PublicKeysAndEcdhSecretsOf300KeysMatchPython) {
    constexpr int Keys = 300;
    const CurveCase& c = GetParam();
    std::mt19937_64 rng(20261213 + uint64_t(c.curve));
    std::vector<TBytes> keys;
    for (int i = 0; i < Keys; ++i) keys.push_back(RandomKey(c, rng, i));
    // Key i meets the public key of key i + 1.
    std::string input;
    for (int i = 0; i < Keys; ++i)
        input += std::string(c.pythonName) + " " + ToHex(keys[std::size_t(i)]) + " " +
                 ToHex(keys[std::size_t((i + 1) % Keys)]) + "\n";
    // Per line: the key's public key, the peer's public key and their shared secret.
    const std::string script = R"(
import sys
from cryptography.hazmat.primitives.asymmetric import ec
from cryptography.hazmat.primitives import serialization
def public(key):
    return key.public_key().public_bytes(serialization.Encoding.X962, serialization.PublicFormat.UncompressedPoint)
out = []
for line in sys.stdin:
    name, d, peer = line.split()
    curve = getattr(ec, name)()
    key = ec.derive_private_key(int(d, 16), curve)
    other = ec.derive_private_key(int(peer, 16), curve)
    out.append(public(key).hex() + " " + public(other).hex() + " " + key.exchange(ec.ECDH(), other.public_key()).hex())
sys.stdout.write("\n".join(out) + "\n")
)";
    const std::vector<std::string> answers = PythonOutputLines(script, input);
    ASSERT_EQ(answers.size(), keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
        std::istringstream fields(answers[i]);
        std::string publicKey, peerKey, secret;
        fields >> publicKey >> peerKey >> secret;
        EXPECT_EQ(ToHex(NistPublicKey(c.curve, keys[i])), publicKey) << "d = " << ToHex(keys[i]);
        // The peer's key as Python wrote it, so that this checks ECDH on its own.
        EXPECT_EQ(ToHex(NistEcdh(c.curve, keys[i], Hex(peerKey))), secret) << "d = " << ToHex(keys[i]);
        if (HasFailure()) break;
    }
}

INSTANTIATE_TEST_SUITE_P(Curves, NistDifferentialKeys, ::testing::ValuesIn(Curves()), CurveName);

struct SignCase {
    const CurveCase* curve;
    const char* hash;  // the digest's algorithm as Python names it
    TBytes digest, key, signature;
};

TEST(NistDifferential, SignaturesVerifyInPython) {
    std::mt19937_64 rng(7);
    const auto randomBytes = [&rng](std::size_t n) {
        TBytes b(n);
        for (uint8_t& v : b) v = uint8_t(rng());
        return b;
    };
    const CurveCase& p256 = Curves()[0];
    const CurveCase& p384 = Curves()[1];
    const CurveCase& p521 = Curves()[2];
    struct Kind {
        const CurveCase* curve;
        const char* hash;
        std::size_t length;
    };
    // Shorter than the order (SHA-1 on P-521), as long (SHA-256 on P-256 and the other
    // matching pairs) and longer (SHA-512 on P-256: its leftmost 256 bits count).
    const Kind kinds[] = {{&p521, "SHA1", 20},   {&p256, "SHA512", 64}, {&p256, "SHA256", 32},
                          {&p384, "SHA384", 48}, {&p521, "SHA512", 64}, {&p384, "SHA512", 64}};
    std::vector<SignCase> cases;
    for (const Kind& kind : kinds) {
        for (int i = 0; i < 4; ++i) {
            // One digest of all ones, which lies above n and must be reduced.
            const TBytes digest = i == 0 ? TBytes(kind.length, 0xFF) : randomBytes(kind.length);
            const TBytes key = RandomKey(*kind.curve, rng, i + 1);
            const TBytes signature = NistEcdsaSign(kind.curve->curve, digest, key);
            DerSignatureParts parts;
            EXPECT_TRUE(ParseDerSignature(signature, parts)) << ToHex(signature);
            EXPECT_EQ(parts.longForm, kind.curve == &p521) << ToHex(signature);
            cases.push_back({kind.curve, kind.hash, digest, key, signature});
        }
    }
    // A control that the verifier does refuse: the last signature with one bit of s flipped.
    SignCase forged = cases.back();
    forged.signature.back() ^= 0x04;
    cases.push_back(forged);
    std::string input;
    for (const SignCase& s : cases)
        input += std::string(s.curve->pythonName) + " " + s.hash + " " + ToHex(s.key) + " " + ToHex(s.digest) + " " +
                 ToHex(s.signature) + "\n";
    const std::string script = R"(
import sys
from cryptography.exceptions import InvalidSignature
from cryptography.hazmat.primitives import hashes
from cryptography.hazmat.primitives.asymmetric import ec, utils
out = []
for line in sys.stdin:
    name, hash_name, d, digest, signature = line.split()
    public = ec.derive_private_key(int(d, 16), getattr(ec, name)()).public_key()
    algorithm = ec.ECDSA(utils.Prehashed(getattr(hashes, hash_name)()))
    try:
        public.verify(bytes.fromhex(signature), bytes.fromhex(digest), algorithm)
        out.append("valid")
    except InvalidSignature:
        out.append("invalid")
sys.stdout.write("\n".join(out) + "\n")
)";
    const std::vector<std::string> answers = PythonOutputLines(script, input);
    ASSERT_EQ(answers.size(), cases.size());
    EXPECT_EQ(answers.back(), "invalid") << "the forged control";
    for (std::size_t i = 0; i + 1 < cases.size(); ++i)
        EXPECT_EQ(answers[i], "valid") << cases[i].curve->name << " " << cases[i].hash << " "
                                       << ToHex(cases[i].signature);
}

}  // namespace
}  // namespace quenvail::crypto
