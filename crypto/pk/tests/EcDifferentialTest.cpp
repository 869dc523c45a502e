// ECDSA verification and scalar multiplication against independent implementations:
// signatures and multiples of G from the Python cryptography package (one interpreter
// run for the whole batch), signatures made by the openssl command line with keys it
// generates at test time, and signatures of our own constant-time signer. Each genuine
// signature verifies; with one bit of the digest, signature or key changed it does not.

#include "crypto/pk/tests/EcTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>
#include <sstream>

namespace quenvail::crypto {
namespace {

using ectest::CurveInfo;
using ectest::kCurves;
using testsupport::Hex;
using testsupport::TempDir;
using testsupport::ToHex;
using testsupport::WriteFile;
using HA = TWireloCryptoHashAlgorithm;

struct HashName {
    HA algorithm;
    const char* python;   // class in cryptography.hazmat.primitives.hashes
    const char* openssl;  // openssl dgst option
};
constexpr HashName kEcHashes[] = {{HA::haSHA1, "SHA1", "-sha1"},
                                {HA::haSHA224, "SHA224", "-sha224"},
                                {HA::haSHA256, "SHA256", "-sha256"},
                                {HA::haSHA384, "SHA384", "-sha384"},
                                {HA::haSHA512, "SHA512", "-sha512"}};

using testsupport::RandomBytes;

TBytes Flipped(TBytes bytes, std::size_t index, uint8_t bit) {
    bytes[index % bytes.size()] ^= uint8_t(1u << (bit % 8));
    return bytes;
}

// The genuine signature verifies; with one bit of the key changed it does not, nor with
// one bit of the digest (odd variants) or of s (even ones).
void ExpectVerifiesOnlyUnchanged(TWireloCryptoCurve curve, const TBytes& digest, const TBytes& signature,
                                 const TBytes& point, const std::string& what, std::size_t variant) {
    EXPECT_TRUE(EcdsaVerify(curve, digest, signature, point)) << what;
    EXPECT_FALSE(EcdsaVerify(curve, digest, signature, Flipped(point, point.size() - 2, 2))) << what << ", key changed";
    if (variant % 2 == 1)
        EXPECT_FALSE(EcdsaVerify(curve, Flipped(digest, variant, uint8_t(variant)), signature, point))
            << what << ", digest changed";
    else  // the last byte belongs to s
        EXPECT_FALSE(EcdsaVerify(curve, digest, Flipped(signature, signature.size() - 1, uint8_t(variant)), point))
            << what << ", signature changed";
}

struct PythonCase {
    const CurveInfo* curve;
    const HashName* hash;  // null for a multiple of G
    TBytes data;           // the message, or the scalar
};

std::vector<std::string> AskPythonEc(const std::vector<PythonCase>& cases) {
    TempDir dir;
    std::string input;
    for (const PythonCase& c : cases)
        input += std::string(c.hash ? "sign " : "mul ") + c.curve->pythonName + " " + (c.hash ? c.hash->python : "-") +
                 " " + (c.data.empty() ? "-" : ToHex(c.data)) + "\n";
    EXPECT_TRUE(WriteFile(dir.File("cases.txt"), input.data(), input.size()));
    const std::string script = R"(
import sys
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec
def point(key):
    return key.public_key().public_bytes(serialization.Encoding.X962,
        serialization.PublicFormat.UncompressedPoint).hex()
out = []
for line in sys.stdin:
    kind, curve, hash_name, data = line.split()
    curve = getattr(ec, curve)()
    if kind == "mul":
        out.append(point(ec.derive_private_key(int(data, 16), curve)))
    else:
        key = ec.generate_private_key(curve)
        message = b"" if data == "-" else bytes.fromhex(data)
        sig = key.sign(message, ec.ECDSA(getattr(hashes, hash_name)()))
        out.append(point(key) + " " + sig.hex())
sys.stdout.write("\n".join(out) + "\n")
)";
    const ::quenvail::testsupport::ExecResult run = testsupport::RunPython(script, dir.File("cases.txt"));
    EXPECT_EQ(run.exitCode, 0) << "python3 with the cryptography package did not run: " << run.Describe();
    std::istringstream lines(run.out);
    std::vector<std::string> answers;
    for (std::string line; std::getline(lines, line);) answers.push_back(line);
    return answers;
}

TEST(EcDifferential, AgreesWithPythonCryptography) {
    std::mt19937_64 rng(20261127);
    std::vector<PythonCase> cases;
    for (const CurveInfo& curve : kCurves) {
        const auto ec = ectest::FpCurve(curve.curve);
        const std::size_t width = std::size_t(curve.byteLength);
        for (const HashName& hash : kEcHashes) cases.push_back({&curve, &hash, RandomBytes(rng, rng() % 200)});
        // Scalars below n: random ones, short ones whose wNAF is a few digits, and the
        // top of the range.
        std::vector<TBigInteger> scalars;
        for (int64_t small : {2, 3, 15, 16, 17, 31, 32, 33, 0x10001}) scalars.push_back(TBigInteger::CreateInt64(small));
        scalars.push_back(TBigInteger::CreateInt64(1).ShiftLeft(ec->N()->BitLength() - 1));
        scalars.push_back(ec->N()->Subtract(TBigInteger::CreateInt64(2)));
        for (int i = 0; i < 3; ++i)
            scalars.push_back(TBigInteger::CreateFromBytes(RandomBytes(rng, width)).Modulo(*ec->N()));
        for (const TBigInteger& k : scalars) cases.push_back({&curve, nullptr, k.ToBytes()});
    }
    const std::vector<std::string> answers = AskPythonEc(cases);
    ASSERT_EQ(answers.size(), cases.size());

    for (std::size_t i = 0; i < cases.size(); ++i) {
        const PythonCase& c = cases[i];
        const std::string what = std::string(c.curve->nistName) + " case " + std::to_string(i);
        std::istringstream fields(answers[i]);
        std::string pointHex, signatureHex;
        fields >> pointHex >> signatureHex;
        const TBytes point = Hex(pointHex);
        if (c.hash) {
            ExpectVerifiesOnlyUnchanged(c.curve->curve, ComputeHash(c.hash->algorithm, c.data), Hex(signatureHex), point,
                                        what + " " + c.hash->python, i);
            continue;
        }
        const auto ec = ectest::FpCurve(c.curve->curve);
        const TBigInteger k = TBigInteger::CreateFromBytes(c.data);
        EXPECT_EQ(ToHex(ec->EncodePoint(*ec->MultiplyPoint(*ec->G(), k))), pointHex) << what << " k=" << ToHex(c.data);
        if (i % 4 != 0) continue;
        // -k·G is the negation of k·G.
        auto expectedNegative = ectest::AsBI(*ec->DecodePoint(point, 0, int64_t(point.size()))).Copy();
        ec->NegatePoint(*expectedNegative);
        EXPECT_TRUE(ec->MultiplyPoint(*ec->G(), k.Negate())->IsEqual(expectedNegative.get())) << what << " -k";
        if (HasFailure()) break;
    }
}

TBytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return TBytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(EcDifferential, VerifiesOpensslSignatures) {
    TempDir dir;
    ASSERT_FALSE(dir.Path().empty());
    std::mt19937_64 rng(77);
    const TBytes message = RandomBytes(rng, 300);
    ASSERT_TRUE(WriteFile(dir.File("message.bin"), message.data(), message.size()));
    const auto run = [](const std::vector<std::string>& argv) {
        const ::quenvail::testsupport::ExecResult result = ::quenvail::testsupport::RunProcess(argv);
        EXPECT_TRUE(result.Ok()) << argv[0] << " " << argv[1] << ": " << result.Describe();
        return result.Ok();
    };
    for (const CurveInfo& curve : kCurves) {
        const std::string key = dir.File(std::string(curve.opensslName) + ".pem");
        const std::string pub = dir.File(std::string(curve.opensslName) + ".der");
        ASSERT_TRUE(run({"openssl", "ecparam", "-name", curve.opensslName, "-genkey", "-noout", "-out", key}));
        ASSERT_TRUE(run({"openssl", "ec", "-in", key, "-pubout", "-outform", "DER", "-out", pub}));
        // The subject public key info ends with the uncompressed point.
        const TBytes info = ReadFile(pub);
        const std::size_t pointSize = 2 * std::size_t(curve.byteLength) + 1;
        ASSERT_GT(info.size(), pointSize);
        const TBytes point(info.end() - std::ptrdiff_t(pointSize), info.end());
        ASSERT_EQ(point[0], 0x04);
        // Digests shorter and (but for P-521) longer than the element size.
        for (const HashName* hash : {&kEcHashes[0], &kEcHashes[4]}) {
            const std::string signatureFile = dir.File(std::string(curve.opensslName) + hash->openssl + ".sig");
            ASSERT_TRUE(run({"openssl", "dgst", hash->openssl, "-sign", key, "-out", signatureFile, dir.File("message.bin")}));
            ExpectVerifiesOnlyUnchanged(curve.curve, ComputeHash(hash->algorithm, message), ReadFile(signatureFile), point,
                                        std::string(curve.nistName) + " openssl " + hash->openssl,
                                        hash == &kEcHashes[0] ? 1 : 2);
        }
    }
}

TEST(EcDifferential, VerifiesOwnSignatures) {
    std::mt19937_64 rng(31);
    for (const CurveInfo& curve : kCurves) {
        const auto ec = ectest::FpCurve(curve.curve);
        const TBigInteger& n = *ec->N();
        // The smallest and largest keys and a random one, with digests shorter than,
        // equal to and longer than the element size.
        const struct {
            TBigInteger d;
            const HashName* hash;
        } cases[] = {
            {TBigInteger::CreateInt64(1), &kEcHashes[2]},
            {n.Subtract(TBigInteger::CreateInt64(1)), &kEcHashes[0]},
            {TBigInteger::CreateFromBytes(RandomBytes(rng, std::size_t(curve.byteLength))).Modulo(n), &kEcHashes[3]},
            {TBigInteger::CreateFromBytes(RandomBytes(rng, std::size_t(curve.byteLength))).Modulo(n), &kEcHashes[4]},
        };
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            const TBigInteger& d = cases[i].d;
            const TBytes keyBytes = d.ToBytes(curve.byteLength);
            // The two curve implementations agree on the public key.
            const TBytes point = NistPublicKey(curve.curve, keyBytes);
            EXPECT_EQ(ToHex(point), ToHex(ec->EncodePoint(*ec->MultiplyPoint(*ec->G(), d)))) << curve.nistName;
            const TBytes digest = ComputeHash(cases[i].hash->algorithm, RandomBytes(rng, 40));
            const std::string what = std::string(curve.nistName) + " " + cases[i].hash->python + " d=" + ectest::HexOf(d);
            ExpectVerifiesOnlyUnchanged(curve.curve, digest, ec->SignDigest(digest, d), point, what, i);
            if (i == 2) {
                EXPECT_TRUE(EcdsaVerify(curve.curve, digest, NistEcdsaSign(curve.curve, digest, keyBytes), point)) << what;
            }
        }
    }
}

}  // namespace
}  // namespace quenvail::crypto
