// The server's key out of its certificate: certificates that openssl makes (RSA of several
// sizes and exponents, the three NIST curves) give the key that openssl prints for them;
// the limits on RSA and EC keys hold exactly at their edges; other keys are refused with
// their texts and alert 42, and a certificate that does not parse raises the ASN.1 error.

#include "crypto/tls/tests/PeerKeyTestSupport.h"

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <sstream>
#include <vector>

namespace quenvail::crypto::tls {
namespace {

using namespace testsupport;
using TKeyType = TWireloTlsPeerKeyType;

struct OpensslKey {
    const char* name;
    const char* options;  // the key options of "openssl req -newkey"
    bool ec;
};

const OpensslKey kOpensslKeys[] = {
    {"rsa2048", "rsa:2048", false},
    {"rsa3072e3", "rsa:3072 -pkeyopt rsa_keygen_pubexp:3", false},
    {"rsa4096", "rsa:4096", false},
    {"rsa1025e3", "rsa:1025 -pkeyopt rsa_keygen_pubexp:3", false},
    {"p256", "ec -pkeyopt ec_paramgen_curve:P-256", true},
    {"p384", "ec -pkeyopt ec_paramgen_curve:P-384", true},
    {"p521", "ec -pkeyopt ec_paramgen_curve:P-521", true},
};

// What "openssl rsa/ec -pubin -text" printed for one certificate's key.
struct PrintedKey {
    std::map<std::string, std::string> hexBlocks;  // "Modulus", "pub": the hex lines below
    std::string exponentHex;                       // "Exponent: 3 (0x3)" gives "03"
    std::string nistCurve;                         // "P-256"
};

// Makes every certificate (keys in parallel, and one with an RSA-PSS key), then prints
// "=== name" and the key text of each.
std::string CertificateScript() {
    std::string script = "cd \"$1\" || exit 1\npids=\n";
    const auto make = [&](const std::string& name, const std::string& options) {
        script += "openssl req -x509 -newkey " + options + " -keyout " + name + ".key -outform DER -out " + name +
                  ".der -subj /CN=peerkey -days 2 -nodes 2>" + name + ".err &\npids=\"$pids $!\"\n";
    };
    for (const OpensslKey& k : kOpensslKeys) make(k.name, k.options);
    make("rsapss", "rsa-pss -pkeyopt rsa_keygen_bits:1024");
    script += "for p in $pids; do wait $p || { cat *.err >&2; exit 1; }; done\n";
    for (const OpensslKey& k : kOpensslKeys) {
        const std::string n = k.name;
        script += "echo '=== " + n + "'\nopenssl x509 -inform DER -in " + n + ".der -noout -pubkey >" + n +
                  ".pub || exit 1\nopenssl " + (k.ec ? "ec" : "rsa") + " -pubin -in " + n +
                  ".pub -noout -text 2>/dev/null || exit 1\n";
    }
    return script;
}

std::string HexDigitsOf(const std::string& text) {
    std::string digits;
    for (char c : text)
        if (std::isxdigit(static_cast<unsigned char>(c))) digits.push_back(static_cast<char>(std::tolower(c)));
    return digits;
}

std::map<std::string, PrintedKey> ParsePrintedKeys(const std::string& output) {
    std::map<std::string, PrintedKey> keys;
    PrintedKey* key = nullptr;
    std::string* block = nullptr;  // the hex block that indented lines continue
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("=== ", 0) == 0) {
            key = &keys[line.substr(4)];
            block = nullptr;
        } else if (key == nullptr) {
            continue;
        } else if (block != nullptr && line.rfind("    ", 0) == 0) {
            *block += HexDigitsOf(line);
        } else if (line == "Modulus:" || line == "pub:") {
            block = &key->hexBlocks[line.substr(0, line.size() - 1)];
        } else if (line.rfind("Exponent: ", 0) == 0) {
            const std::size_t open = line.find("(0x");
            key->exponentHex = open == std::string::npos ? "?" : HexDigitsOf(line.substr(open + 3));
            if (key->exponentHex.size() % 2 != 0) key->exponentHex.insert(0, "0");
            block = nullptr;
        } else if (line.rfind("NIST CURVE: ", 0) == 0) {
            key->nistCurve = line.substr(12);
            block = nullptr;
        } else {
            block = nullptr;
        }
    }
    return keys;
}

std::string CurveName(TWireloCryptoCurve curve) {
    switch (curve) {
        case TWireloCryptoCurve::ecP256: return "P-256";
        case TWireloCryptoCurve::ecP384: return "P-384";
        case TWireloCryptoCurve::ecP521: return "P-521";
    }
    return "?";
}

TEST(PeerKeyCertificate, OpensslCertificatesGiveTheKeyOpensslPrints) {
    TempDir dir;
    const ::quenvail::testsupport::ExecResult run = RunShell(CertificateScript(), dir.Path());
    ASSERT_TRUE(run.Ok()) << run.Describe();
    const std::map<std::string, PrintedKey> printed = ParsePrintedKeys(run.out);

    for (const OpensslKey& k : kOpensslKeys) {
        SCOPED_TRACE(k.name);
        const auto found = printed.find(k.name);
        ASSERT_NE(found, printed.end());
        const PrintedKey& expected = found->second;
        const TBytes der = ReadFileBytes(dir.File(std::string(k.name) + ".der")).value_or(TBytes{});
        const std::unique_ptr<TWireloTlsPeerKey> key = TWireloTlsPeerKey::CreateFromCertificate(der);
        if (k.ec) {
            ASSERT_EQ(key->KeyType(), TKeyType::pkEc);
            EXPECT_EQ(CurveName(key->Curve()), expected.nistCurve);
            ASSERT_EQ(expected.hexBlocks.count("pub"), 1u);
            EXPECT_EQ(ToHex(key->EcPoint()), expected.hexBlocks.at("pub"));
            EXPECT_TRUE(key->Modulus().empty() && key->Exponent().empty());
        } else {
            ASSERT_EQ(key->KeyType(), TKeyType::pkRsa);
            ASSERT_EQ(expected.hexBlocks.count("Modulus"), 1u);
            std::string modulus = expected.hexBlocks.at("Modulus");
            while (modulus.rfind("00", 0) == 0) modulus.erase(0, 2);  // openssl's sign octet
            EXPECT_EQ(ToHex(key->Modulus()), modulus);
            EXPECT_EQ(ToHex(key->Exponent()), expected.exponentHex);
            EXPECT_TRUE(key->EcPoint().empty());
        }
    }

    // An RSA-PSS key (id-RSASSA-PSS) is not an RSA key that the handshake can use.
    const TBytes pss = ReadFileBytes(dir.File("rsapss.der")).value_or(TBytes{});
    ASSERT_FALSE(pss.empty());
    EXPECT_EQ(TlsErrorOf([&] { (void)TWireloTlsPeerKey::CreateFromCertificate(pss); }),
              (TlsErrorInfo{"Unsupported certificate public-key algorithm", 42}));
}

// size bytes with a high first byte (so DER needs a sign octet) and the given last byte.
TBytes Number(std::size_t size, uint8_t last) {
    TBytes n(size, 0x5A);
    n.front() = 0xC1;
    n.back() = last;
    return n;
}

TEST(PeerKeyCertificate, RsaKeysAreTakenOnlyWithinTheirLimits) {
    const TBytes e65537 = {0x01, 0x00, 0x01};
    struct Case {
        const char* name;
        TBytes modulus;
        TBytes exponent;
        bool accepted;
    };
    const Case cases[] = {
        {"64-byte modulus, exponent 3", Number(64, 0x01), {0x03}, true},
        {"1024-byte modulus, 8-byte exponent with a sign octet", Number(1024, 0xFF), Number(8, 0x01), true},
        {"63-byte modulus", Number(63, 0x01), e65537, false},
        {"1025-byte modulus", Number(1025, 0x01), e65537, false},
        {"even modulus", Number(256, 0x02), e65537, false},
        {"exponent 1", Number(256, 0x01), {0x01}, false},
        {"exponent 2", Number(256, 0x01), {0x02}, false},
        {"exponent 0", Number(256, 0x01), {0x00}, false},
        {"even exponent 65536", Number(256, 0x01), {0x01, 0x00, 0x00}, false},
        {"9-byte exponent", Number(256, 0x01), Number(9, 0x01), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TCertificateParts parts = RsaCertificateParts(c.modulus, c.exponent);
        if (!c.accepted) {
            EXPECT_EQ(TlsErrorOf([&] { (void)KeyOf(parts); }), (TlsErrorInfo{"Unsupported RSA certificate public key", 42}));
            continue;
        }
        const std::unique_ptr<TWireloTlsPeerKey> key = KeyOf(parts);
        EXPECT_EQ(key->KeyType(), TKeyType::pkRsa);
        EXPECT_EQ(ToHex(key->Modulus()), ToHex(c.modulus));
        EXPECT_EQ(ToHex(key->Exponent()), ToHex(c.exponent));
    }
}

TBytes Point(std::size_t size, uint8_t first) {
    TBytes p(size, 0x33);
    p.front() = first;
    return p;
}

TEST(PeerKeyCertificate, EcKeysNeedAKnownCurveAndAnUncompressedPointOfItsLength) {
    struct Case {
        const char* name;
        TBytes curve;  // empty: no parameters
        TBytes point;
        std::string refusal;  // empty: accepted
    };
    const Case cases[] = {
        {"P-256", kP256, Point(65, 0x04), ""},
        {"P-384", kP384, Point(97, 0x04), ""},
        {"P-521", kP521, Point(133, 0x04), ""},
        // The length comes first: a compressed P-256 key is 33 bytes.
        {"compressed P-256", kP256, Point(33, 0x02), "Invalid P-256 certificate public key"},
        {"65 bytes starting 02", kP256, Point(65, 0x02), "Compressed EC certificate key is unsupported"},
        {"P-256 point under P-384", kP384, Point(65, 0x04), "Invalid P-384 certificate public key"},
        {"P-384 point under P-521", kP521, Point(97, 0x04), "Invalid P-521 certificate public key"},
        {"P-256 one byte long", kP256, Point(66, 0x04), "Invalid P-256 certificate public key"},
        {"secp256k1", kSecp256k1, Point(65, 0x04), "Unsupported EC certificate curve"},
        {"no parameters", {}, Point(65, 0x04), "Unsupported EC certificate curve"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TCertificateParts parts = EcCertificateParts(c.curve, c.point);
        if (!c.refusal.empty()) {
            EXPECT_EQ(TlsErrorOf([&] { (void)KeyOf(parts); }), (TlsErrorInfo{c.refusal, 42}));
            continue;
        }
        const std::unique_ptr<TWireloTlsPeerKey> key = KeyOf(parts);
        EXPECT_EQ(key->KeyType(), TKeyType::pkEc);
        EXPECT_EQ(key->EcPoint(), c.point);
        // The point is not on its curve, which shows only when it is used: it verifies
        // nothing, and says so without raising.
        const TBytes signature = {0x30, 0x06, 0x02, 0x01, 0x01, 0x02, 0x01, 0x01};
        EXPECT_FALSE(key->VerifySignature(0x0403, {0x01}, signature, false));
        EXPECT_FALSE(key->VerifyLegacySignature({0x01}, signature));
    }
    // Explicit curve parameters (a SEQUENCE) or NULL name no curve either.
    for (const TBytes& parameters : {TBytes{0x30, 0x03, 0x02, 0x01, 0x01}, TBytes{0x05, 0x00}}) {
        TCertificateParts parts = EcCertificateParts(kP256, Point(65, 0x04));
        parts.keyParameters = parameters;
        EXPECT_EQ(TlsErrorOf([&] { (void)KeyOf(parts); }), (TlsErrorInfo{"Unsupported EC certificate curve", 42}))
            << ToHex(parameters);
    }
}

TEST(PeerKeyCertificate, OtherAlgorithmsAndMalformedInputAreRefused) {
    TCertificateParts ed25519 = EcCertificateParts({}, Point(32, 0x11));
    ed25519.keyAlgorithm = {0x2B, 0x65, 0x70};
    EXPECT_EQ(TlsErrorOf([&] { (void)KeyOf(ed25519); }),
              (TlsErrorInfo{"Unsupported certificate public-key algorithm", 42}));

    // Not a certificate, a certificate cut short, and RSA key bits that are no RSAPublicKey:
    // the ASN.1 document's error passes on unchanged.
    TBytes cut = asn1test::BuildCertificate(RsaCertificateParts(Number(64, 0x01), {0x03}));
    cut.pop_back();
    for (const TBytes& der : {TBytes{}, TBytes{0x30, 0x03, 0x02, 0x01, 0x01}, cut}) {
        EXPECT_EQ(CryptoErrorOf([&] { (void)TWireloTlsPeerKey::CreateFromCertificate(der); }).first,
                  "The ASN.1 document is malformed");
    }
    TCertificateParts notRsa = RsaCertificateParts(Number(64, 0x01), {0x03});
    notRsa.publicKey = {0x00, 0x04, 0x01, 0x02};
    EXPECT_NE(CryptoErrorOf([&] { (void)KeyOf(notRsa); }).first, "");

    // The typed reader gives the same verdicts as answers, raising for none of them.
    struct ReadCase {
        TBytes der;
        TWireloTlsPeerKeyReadKind kind;
        const char* text;  // as the handshake reports it
    };
    const std::vector<ReadCase> cases = {
        {asn1test::BuildCertificate(ed25519), TWireloTlsPeerKeyReadKind::Unsupported,
         "Unsupported certificate public-key algorithm"},
        {cut, TWireloTlsPeerKeyReadKind::Malformed, "The ASN.1 document is malformed"},
        {asn1test::BuildCertificate(notRsa), TWireloTlsPeerKeyReadKind::Malformed,
         "The ASN.1 document is malformed"},
        {asn1test::BuildCertificate(RsaCertificateParts(Number(64, 0x01), {0x03})), TWireloTlsPeerKeyReadKind::Ok, ""},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.text);
        TWireloTlsPeerKeyRead read;
        ASSERT_NO_THROW(read = TWireloTlsPeerKey::ReadFromCertificate(c.der));
        EXPECT_EQ(read.Result.Kind(), c.kind) << read.Result;
        EXPECT_EQ(read.Key != nullptr, c.kind == TWireloTlsPeerKeyReadKind::Ok);
        if (read.Key == nullptr) EXPECT_EQ(TWireloTlsPeerKey::ReadFailureText(read), c.text);
    }
}

}  // namespace
}  // namespace quenvail::crypto::tls
