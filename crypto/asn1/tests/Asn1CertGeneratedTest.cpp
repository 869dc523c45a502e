// Certificates that the openssl tool makes at test time, one per key type (RSA 1024 to
// 4096, RSA-PSS, the NIST curves P-256, P-384 and P-521, Ed25519), read with the
// certificate schema; the key facts must be those that openssl prints for the same
// certificate ("x509 -text", "x509 -pubkey", "pkey -pubin -text"). One shell run makes
// all keys in parallel and prints everything.

#include "crypto/asn1/tests/Asn1CertSupport.h"

#include <gtest/gtest.h>

#include <cctype>
#include <map>

namespace quenvail::crypto {
namespace {

using namespace testsupport;

struct KeySpec {
    const char* name;
    const char* newKey;  // the key options of "openssl req"
};

const KeySpec kKeys[] = {
    {"rsa1024", "-newkey rsa:1024"},
    {"rsa2048", "-newkey rsa:2048"},
    {"rsa3072", "-newkey rsa:3072"},
    {"rsa4096", "-newkey rsa:4096"},
    {"rsapss", "-newkey rsa-pss -pkeyopt rsa_keygen_bits:2048"},
    {"p256", "-newkey ec -pkeyopt ec_paramgen_curve:P-256"},
    {"p384", "-newkey ec -pkeyopt ec_paramgen_curve:P-384"},
    {"p521", "-newkey ec -pkeyopt ec_paramgen_curve:P-521"},
    {"ed25519", "-newkey ed25519"},
};

// openssl's names of the key algorithms and curves.
const std::map<std::string, std::string> kOidOfName = {
    {"rsaEncryption", kRsaEncryptionOid}, {"rsassaPss", kRsassaPssOid}, {"id-ecPublicKey", kEcPublicKeyOid},
    {"ED25519", "1.3.101.112"},           {"prime256v1", "1.2.840.10045.3.1.7"},
    {"secp384r1", "1.3.132.0.34"},        {"secp521r1", "1.3.132.0.35"},
};

// What openssl printed about one certificate.
struct OpensslView {
    KeyFacts facts;  // bits only for keys whose text shows them ("pub:")
    TBytes spki;     // the SubjectPublicKeyInfo of "x509 -pubkey"
    TBytes der;
};

// Makes every certificate in dir (keys in parallel), then prints per certificate a line
// "=== name", the algorithm line of "x509 -text", the "x509 -pubkey" PEM and the key text.
std::string MakeCertificatesScript() {
    std::string script = "cd \"$1\" || exit 1\nfail=0\npids=\n";
    for (const KeySpec& k : kKeys)
        script += std::string("openssl req -x509 ") + k.newKey + " -keyout " + k.name + ".key -out " + k.name +
                  ".pem -subj /CN=test -days 30 -nodes 2>" + k.name + ".err &\npids=\"$pids $!\"\n";
    script += "for pid in $pids; do wait $pid || fail=1; done\n"
              "[ $fail = 0 ] || { cat *.err >&2; exit 1; }\n";
    for (const KeySpec& k : kKeys) {
        const std::string n = k.name;
        script += "echo '=== " + n + "'\n" + "openssl x509 -in " + n + ".pem -outform DER -out " + n +
                  ".der || exit 1\n" + "openssl x509 -in " + n + ".pem -noout -text | grep 'Public Key Algorithm:'\n" +
                  "openssl x509 -in " + n + ".pem -noout -pubkey > " + n + ".spki || exit 1\n" + "cat " + n +
                  ".spki\n" + "openssl pkey -pubin -in " + n + ".spki -noout -text || exit 1\n";
    }
    return script;
}

// "00:c3:5a:" continuation lines into bytes.
void AppendHexLine(const std::string& line, TBytes& out) {
    std::string digits;
    for (char ch : line)
        if (std::isxdigit(static_cast<unsigned char>(ch))) digits.push_back(ch);
    const TBytes bytes = Hex(digits);
    out.insert(out.end(), bytes.begin(), bytes.end());
}

TBytes WithoutLeadingZeros(TBytes bytes) {
    while (bytes.size() > 1 && bytes.front() == 0) bytes.erase(bytes.begin());
    return bytes;
}

// "Exponent: 65537 (0x10001)" gives the big-endian bytes of 65537.
TBytes DecimalBytes(unsigned long long value) {
    TBytes out;
    for (; value != 0; value >>= 8) out.insert(out.begin(), uint8_t(value & 0xFF));
    return out.empty() ? TBytes{0} : out;
}

std::map<std::string, OpensslView> ParseOpensslOutput(const std::string& text, const std::string& dir) {
    std::map<std::string, OpensslView> views;
    std::istringstream lines(text);
    OpensslView* view = nullptr;
    TBytes* hexTarget = nullptr;  // the value whose continuation lines follow
    std::string pem;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("=== ", 0) == 0) {
            const std::string name = line.substr(4);
            view = &views[name];
            view->der = ReadFileBytes(dir + "/" + name + ".der").value_or(TBytes{});
            hexTarget = nullptr;
            continue;
        }
        if (view == nullptr) continue;
        if (hexTarget != nullptr && line.rfind("    ", 0) == 0) {
            AppendHexLine(line, *hexTarget);
            continue;
        }
        hexTarget = nullptr;
        const auto after = [&](const std::string& prefix) {
            const std::size_t at = line.find(prefix);
            return at == std::string::npos ? std::string() : line.substr(at + prefix.size());
        };
        if (line.find("Public Key Algorithm: ") != std::string::npos) {
            const auto oid = kOidOfName.find(after("Public Key Algorithm: "));
            view->facts.algorithm = oid == kOidOfName.end() ? "unknown " + line : oid->second;
        } else if (line.rfind("Modulus:", 0) == 0) {
            hexTarget = &view->facts.modulus;
        } else if (line.rfind("pub:", 0) == 0) {
            hexTarget = &view->facts.bits;
        } else if (line.rfind("Exponent: ", 0) == 0) {
            view->facts.exponent = DecimalBytes(std::stoull(after("Exponent: ")));
        } else if (line.rfind("ASN1 OID: ", 0) == 0) {
            const auto oid = kOidOfName.find(after("ASN1 OID: "));
            view->facts.curve = oid == kOidOfName.end() ? "unknown " + line : oid->second;
        } else if (line.rfind("-----BEGIN PUBLIC KEY-----", 0) == 0 || !pem.empty()) {
            pem += line + "\n";
            if (line.rfind("-----END ", 0) == 0) {
                const std::vector<TBytes> bodies = PemBodies(pem, {"PUBLIC KEY"});
                if (bodies.size() == 1) view->spki = bodies.front();
                pem.clear();
            }
        }
    }
    for (auto& [name, v] : views) v.facts.modulus = v.facts.modulus.empty() ? TBytes{} : WithoutLeadingZeros(v.facts.modulus);
    return views;
}

TEST(Asn1CertGenerated, EachKeyTypeReadsAsOpensslPrintsIt) {
    TempDir dir;
    const ::quenvail::testsupport::ExecResult run = ::quenvail::testsupport::RunProcess(
        {"sh", "-c", MakeCertificatesScript(), "sh", dir.Path()}, std::chrono::seconds(60));
    if (run.exitCode == 127) GTEST_SKIP() << "openssl is missing: " << run.Describe();
    ASSERT_TRUE(run.Ok()) << run.Describe();
    const std::map<std::string, OpensslView> views = ParseOpensslOutput(run.out, dir.Path());

    for (const KeySpec& k : kKeys) {
        SCOPED_TRACE(k.name);
        const auto found = views.find(k.name);
        ASSERT_NE(found, views.end());
        const OpensslView& expected = found->second;
        ASSERT_FALSE(expected.der.empty());
        ASSERT_FALSE(expected.facts.algorithm.empty());
        TWireloCryptoASN1Compiler document;
        const LoadOutcome outcome = LoadCertificate(document, expected.der);
        ASSERT_TRUE(outcome.loaded) << outcome.refusal;
        const KeyFacts ours = KeyFactsOf(document);

        EXPECT_EQ(ours.algorithm, expected.facts.algorithm);
        EXPECT_EQ(ours.curve, expected.facts.curve);
        // The key bits close the SubjectPublicKeyInfo, behind the unused-bits octet 00.
        ASSERT_GT(expected.spki.size(), ours.bits.size());
        EXPECT_TRUE(std::equal(ours.bits.begin(), ours.bits.end(), expected.spki.end() - ours.bits.size()));
        EXPECT_EQ(expected.spki[expected.spki.size() - ours.bits.size() - 1], 0);
        if (IsRsaKey(ours.algorithm)) {
            ASSERT_FALSE(expected.facts.modulus.empty());
            EXPECT_EQ(ToHex(ours.modulus), ToHex(expected.facts.modulus));
            EXPECT_EQ(ToHex(ours.exponent), ToHex(expected.facts.exponent));
        } else {
            ASSERT_FALSE(expected.facts.bits.empty());
            EXPECT_EQ(ToHex(ours.bits), ToHex(expected.facts.bits));
            EXPECT_TRUE(ours.modulus.empty() && ours.exponent.empty());
        }
    }
}

}  // namespace
}  // namespace quenvail::crypto
