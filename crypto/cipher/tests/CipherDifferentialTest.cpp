// Random keys, IVs or nonces, additional data and lengths from 0 to 1,100 bytes, checked
// against the Python cryptography package (one interpreter run for the whole batch):
// AES-CBC, AES-CTR, AES-GCM, ChaCha20-Poly1305 and triple-DES CBC. Most cases run with
// the processor kernels, a share also on the portable code; every AEAD case is also
// opened again, and opened with one tag bit flipped, which must fail and return nothing.

#include "crypto/Wirelo.Crypto.h"
#include "crypto/tests/CryptoTestSupport.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace quenvail::crypto {
namespace {

using testsupport::Hex;
using testsupport::PythonOutputLines;
using testsupport::ToHex;
using A = TWireloCryptoCipherAlgorithm;
using M = TWireloCryptoCipherMode;

// Compares the cipher facade with an independent implementation, using one text line per case.
// MakeCases draws the inputs, AskPython sends them all and reads back one line each, and Ours
// builds the same line from the facade. Results are matched by position, so the order of cases
// must survive the round trip. The values of Kind are used as numbers: they pick the kind in turn
// and index KindNames, whose strings the Python script tests, so the three must change together.
enum class Kind { AesCbc, AesCtr, AesGcm, ChaCha, TripleDesCbc };
const char* const KindNames[] = {"aes-cbc", "aes-ctr", "aes-gcm", "chacha", "3des-cbc"};

// For the kinds without authentication aad stays empty and is sent as a dash.
struct Case {
    Kind kind;
    TBytes key, iv, aad, plain;
};

std::vector<Case> MakeCases() {
    // The fixed seed repeats the same cases on every run, so a reported case number can be
    // reproduced. An added or reordered draw changes the cases after it.
    std::mt19937_64 rng(20261213);
    auto bytes = [&](std::size_t n) {
        TBytes b(n);
        for (auto& v : b) v = uint8_t(rng());
        return b;
    };
    std::vector<Case> cases;
    for (int i = 0; i < 2500; ++i) {
        Case c;
        // Taking the kinds in turn gives each of the five exactly 500 cases.
        c.kind = Kind(i % 5);
        std::size_t length = rng() % 1101;
        switch (c.kind) {
            case Kind::AesCbc:
                // The remainder is 0, 1 or 2, which gives key lengths of 16, 24 or 32 bytes.
                c.key = bytes(16 + 8 * (rng() % 3));
                c.iv = bytes(16);
                // Neither side pads, so CBC needs whole blocks: 1,100 becomes 1,088.
                length -= length % 16;
                break;
            case Kind::AesCtr:
                c.key = bytes(16 + 8 * (rng() % 3));
                c.iv = bytes(16);
                // Now and then a counter just below the 128-bit wrap.
                if (rng() % 8 == 0) std::fill(c.iv.begin(), c.iv.end() - 1, 0xFF);
                break;
            case Kind::AesGcm:
                c.key = bytes(16 + 8 * (rng() % 3));
                c.iv = bytes(12);
                c.aad = bytes(rng() % 70);
                break;
            case Kind::ChaCha:
                c.key = bytes(32);
                c.iv = bytes(12);
                c.aad = bytes(rng() % 70);
                break;
            case Kind::TripleDesCbc:
                c.key = bytes(rng() % 2 ? 24 : 16);
                c.iv = bytes(8);
                length -= length % 8;
                break;
        }
        c.plain = bytes(length);
        cases.push_back(std::move(c));
    }
    return cases;
}

// The script splits each line on whitespace, so an empty field would vanish and leave too few
// values to unpack; the dash holds its place.
std::string HexOrDash(const TBytes& b) { return b.empty() ? "-" : ToHex(b); }

// "ciphertext tag" per case ("-" for an empty field).
std::vector<std::string> AskPython(const std::vector<Case>& cases) {
    std::string input;
    for (const Case& c : cases)
        input += std::string(KindNames[int(c.kind)]) + " " + HexOrDash(c.key) + " " + HexOrDash(c.iv) + " " +
                 HexOrDash(c.aad) + " " + HexOrDash(c.plain) + "\n";
    const std::string script = R"(
import sys
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes
from cryptography.hazmat.primitives.ciphers.aead import AESGCM, ChaCha20Poly1305
try:
    from cryptography.hazmat.decrepit.ciphers.algorithms import TripleDES
except ImportError:
    TripleDES = algorithms.TripleDES
def b(s): return b"" if s == "-" else bytes.fromhex(s)
def h(x): return x.hex() if x else "-"
out = []
for line in sys.stdin:
    kind, key, iv, aad, plain = line.split()
    key, iv, aad, plain = b(key), b(iv), b(aad), b(plain)
    tag = b""
    if kind in ("aes-gcm", "chacha"):
        aead = AESGCM(key) if kind == "aes-gcm" else ChaCha20Poly1305(key)
        sealed = aead.encrypt(iv, plain, aad)
        ct, tag = sealed[:-16], sealed[-16:]
    else:
        alg = TripleDES(key) if kind == "3des-cbc" else algorithms.AES(key)
        mode = modes.CTR(iv) if kind == "aes-ctr" else modes.CBC(iv)
        enc = Cipher(alg, mode).encryptor()
        ct = enc.update(plain) + enc.finalize()
    out.append(h(ct) + " " + h(tag))
sys.stdout.write("\n".join(out) + "\n")
)";
    return PythonOutputLines(script, input);
}

std::string Ours(const Case& c) {
    switch (c.kind) {
        case Kind::AesGcm:
        case Kind::ChaCha: {
            TWireloCryptoCipher aead(c.kind == Kind::AesGcm ? A::caAES : A::caChaCha20Poly1305, M::cmAEAD, c.key);
            // The starting bytes ensure that Open has to replace old content, even when the
            // plaintext is empty.
            TBytes cipher, tag, opened = {1, 2, 3};
            aead.Seal(c.plain, c.iv, c.aad, cipher, tag);
            EXPECT_TRUE(aead.Open(cipher, c.iv, c.aad, tag, opened));
            EXPECT_EQ(opened, c.plain);
            TBytes forged = tag;
            // Byte and bit vary with the lengths: 100 plaintext and 10 additional bytes flip bit 4
            // of tag byte 14.
            forged[(c.plain.size() + c.aad.size()) % 16] ^= uint8_t(1u << (c.plain.size() % 8));
            EXPECT_FALSE(aead.Open(cipher, c.iv, c.aad, forged, opened));
            // The buffer still held the plaintext from the successful call, so empty means that
            // the failure cleared it.
            EXPECT_TRUE(opened.empty());
            return HexOrDash(cipher) + " " + HexOrDash(tag);
        }
        default: {
            const A algorithm = c.kind == Kind::TripleDesCbc ? A::ca3DES : A::caAES;
            TWireloCryptoCipher cipher(algorithm, c.kind == Kind::AesCtr ? M::cmCTR : M::cmCBC, c.key);
            const TBytes out = cipher.Encrypt(c.plain, c.iv);
            EXPECT_EQ(cipher.Decrypt(out, c.iv), c.plain);
            // The dash stands for the missing tag, as in the script's output.
            return HexOrDash(out) + " -";
        }
    }
}

TEST(CipherDifferential, AgreesWithPythonCryptography) {
    const std::vector<Case> cases = MakeCases();
    const std::vector<std::string> expected = AskPython(cases);
    // Stops the test before the loop could index past a short reply.
    ASSERT_EQ(expected.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(Ours(cases[i]), expected[i]) << "case " << i << " (" << KindNames[int(cases[i].kind)] << ")";
        // Because 8 and 5 share no factor, every kind gets its turn: cases 0, 8, 16, 24 and 32 are
        // of kinds 0, 3, 1, 4 and 2.
        if (i % 8 == 0) {
            testhooks::SetBackendFeatures(TCpuFeatures{});
            EXPECT_EQ(Ours(cases[i]), expected[i]) << "portable, case " << i;
            testhooks::RestoreBackendFeatures();
        }
        // Ends at the first bad case, after the features are restored, so one fault does not flood
        // the log.
        if (HasFailure()) break;
    }
}

}  // namespace
}  // namespace quenvail::crypto
