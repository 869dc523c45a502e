// X25519 through the facade against the Python cryptography package (one interpreter run
// for the whole batch): public keys of random private keys, and shared secrets with
// random 32-byte peer keys, bit 255 included, so that points of the twist and encodings at
// or above p come up as well.

#include "crypto/Wirelo.Crypto.h"
#include "crypto/tests/CryptoTestSupport.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace quenvail::crypto {
namespace {

using testsupport::PythonOutputLines;
using testsupport::ToHex;

struct X25519Case {
    TBytes privateKey, peerKey;
};

std::vector<X25519Case> MakeX25519Cases() {
    std::mt19937_64 rng(7748);
    auto bytes = [&] {
        TBytes b(32);
        for (auto& v : b) v = uint8_t(rng());
        return b;
    };
    std::vector<X25519Case> cases;
    for (int i = 0; i < 300; ++i) {
        X25519Case c{bytes(), bytes()};
        // Now and then a peer key encoded at or above p = 2^255 - 19 (p + 2 ... p + 7;
        // p and p + 1 stand for the small-order points 0 and 1).
        if (i % 50 == 0) {
            std::fill(c.peerKey.begin() + 1, c.peerKey.end(), 0xFF);
            c.peerKey[0] = uint8_t(0xED + 2 + i / 50);
            c.peerKey[31] = 0x7F;
        }
        cases.push_back(std::move(c));
    }
    return cases;
}

// "public shared" per case.
std::vector<std::string> AskPythonX25519(const std::vector<X25519Case>& cases) {
    std::string input;
    for (const X25519Case& c : cases) input += ToHex(c.privateKey) + " " + ToHex(c.peerKey) + "\n";
    const std::string script = R"(
import sys
from cryptography.hazmat.primitives import serialization
from cryptography.hazmat.primitives.asymmetric.x25519 import X25519PrivateKey, X25519PublicKey
raw = serialization.Encoding.Raw, serialization.PublicFormat.Raw
out = []
for line in sys.stdin:
    private, peer = (bytes.fromhex(f) for f in line.split())
    key = X25519PrivateKey.from_private_bytes(private)
    shared = key.exchange(X25519PublicKey.from_public_bytes(peer))
    out.append(key.public_key().public_bytes(*raw).hex() + " " + shared.hex())
sys.stdout.write("\n".join(out) + "\n")
)";
    return PythonOutputLines(script, input);
}

TEST(X25519Differential, AgreesWithPythonCryptography) {
    const std::vector<X25519Case> cases = MakeX25519Cases();
    const std::vector<std::string> expected = AskPythonX25519(cases);
    ASSERT_EQ(expected.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const X25519Case& c = cases[i];
        const std::string ours =
            ToHex(X25519PublicKey(c.privateKey)) + " " + ToHex(X25519SharedSecret(c.privateKey, c.peerKey));
        EXPECT_EQ(ours, expected[i]) << "case " << i << ": private " << ToHex(c.privateKey) << ", peer "
                                     << ToHex(c.peerKey);
        if (HasFailure()) break;
    }
}

}  // namespace
}  // namespace quenvail::crypto
