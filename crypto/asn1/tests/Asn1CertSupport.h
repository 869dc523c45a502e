#pragma once
// Helpers of the certificate tests: the real certificates installed on this system (the
// CA bundle, the x509 test vectors of the Python cryptography package), PEM bodies, the
// public-key facts that a certificate load gives, and the same facts from python3.
// The data is read at run time and never kept in the repository.

#include "crypto/Wirelo.Crypto.h"
#include "crypto/asn1/Wirelo.Crypto.Asn1.h"
#include "crypto/tests/CryptoTestSupport.h"
#include "platform/rtl/Rtl.Base64.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace quenvail::crypto::testsupport {

inline constexpr const char* kCaBundle = "/etc/ssl/certs/ca-certificates.crt";
inline constexpr const char* kMozillaAnchors = "/usr/share/ca-certificates/mozilla/";
inline constexpr const char* kX509Vectors = "/usr/lib/python3/dist-packages/cryptography_vectors/x509/";

inline constexpr const char* kRsaEncryptionOid = "1.2.840.113549.1.1.1";
inline constexpr const char* kRsassaPssOid = "1.2.840.113549.1.1.10";
inline constexpr const char* kEcPublicKeyOid = "1.2.840.10045.2.1";

struct NamedCertificate {
    std::string name;  // file name (relative to its folder), with "#n" for the n-th PEM block
    TBytes der;
};

inline std::optional<TBytes> ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return TBytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The bodies of the PEM blocks with one of the labels: the lines between the markers
// joined without their line breaks, then decoded as strict Base64. A body that does not
// decode is a test failure.
inline std::vector<TBytes> PemBodies(std::string_view text, std::initializer_list<std::string_view> labels) {
    std::vector<TBytes> bodies;
    std::istringstream lines{std::string(text)};
    std::optional<std::string> body;  // inside a block: the joined lines so far
    for (std::string line; std::getline(lines, line);) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        if (!body) {
            for (std::string_view label : labels)
                if (line == "-----BEGIN " + std::string(label) + "-----") body.emplace();
            continue;
        }
        if (line.rfind("-----END ", 0) != 0) {
            *body += line;
            continue;
        }
        std::optional<std::vector<uint8_t>> der = rtl::Base64DecodeStrict(*body);
        EXPECT_TRUE(der.has_value()) << "a PEM body is not Base64";
        if (der) bodies.push_back(std::move(*der));
        body.reset();
    }
    return bodies;
}

// Certificates are labelled CERTIFICATE, in old files X509 CERTIFICATE.
inline std::vector<TBytes> PemCertificateBodies(std::string_view text) {
    return PemBodies(text, {"CERTIFICATE", "X509 CERTIFICATE"});
}

// The certificates of one file: its PEM certificate blocks, or, without any PEM marker,
// the whole file as DER.
inline std::vector<NamedCertificate> CertificatesOfFile(const std::string& path, const std::string& name) {
    std::vector<NamedCertificate> out;
    const std::optional<TBytes> bytes = ReadFileBytes(path);
    if (!bytes) return out;
    const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    if (text.find("-----BEGIN ") == std::string_view::npos) {
        out.push_back({name, *bytes});
        return out;
    }
    std::vector<TBytes> bodies = PemCertificateBodies(text);
    for (std::size_t i = 0; i < bodies.size(); ++i)
        out.push_back({bodies.size() == 1 ? name : name + "#" + std::to_string(i), std::move(bodies[i])});
    return out;
}

inline std::vector<TBytes> DersOf(const std::vector<NamedCertificate>& certs) {
    std::vector<TBytes> ders;
    for (const NamedCertificate& c : certs) ders.push_back(c.der);
    return ders;
}

// Every certificate of Debian's CA bundle, named by position; empty when it is missing.
inline std::vector<NamedCertificate> BundleCertificates() {
    std::vector<NamedCertificate> out = CertificatesOfFile(kCaBundle, "bundle");
    for (std::size_t i = 0; i < out.size(); ++i) out[i].name = "bundle#" + std::to_string(i);
    return out;
}

// Every certificate under the x509 vectors: PEM certificate blocks, and the DER files
// (.der, .crt) that are not revocation lists. Requests, OCSP messages, revocation lists,
// PKCS #12 and S/MIME files and certificate pairs are no certificates and stay out.
inline std::vector<NamedCertificate> VectorCertificates() {
    namespace fs = std::filesystem;
    std::vector<NamedCertificate> out;
    std::error_code error;
    if (!fs::is_directory(kX509Vectors, error)) return out;
    const std::vector<std::string> skipped = {"ocsp/", "requests/", "PKITS_data/pkcs12/", "PKITS_data/smime/",
                                              "PKITS_data/crls/", "PKITS_data/certpairs/"};
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(kX509Vectors, error)) {
        if (!entry.is_regular_file()) continue;
        const std::string name = fs::relative(entry.path(), kX509Vectors).string();
        const std::string ext = entry.path().extension().string();
        const std::string stem = entry.path().filename().string();
        const bool skip = std::any_of(skipped.begin(), skipped.end(),
                                      [&](const std::string& prefix) { return name.rfind(prefix, 0) == 0; });
        if (skip || stem.rfind("crl", 0) == 0) continue;
        if (ext == ".pem" || ext == ".der" || ext == ".crt") names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        std::vector<NamedCertificate> certs = CertificatesOfFile(kX509Vectors + name, name);
        for (NamedCertificate& c : certs) out.push_back(std::move(c));
    }
    return out;
}

// ---- what a load gives -------------------------------------------------------------

// The public-key facts of a certificate: algorithm OID, named curve (EC keys only), the
// key bits, and for RSA keys the modulus and exponent magnitudes.
struct KeyFacts {
    std::string algorithm;
    std::string curve;
    TBytes bits;
    TBytes modulus;
    TBytes exponent;

    bool operator==(const KeyFacts&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const KeyFacts& f) {
    return os << "{" << f.algorithm << " curve " << (f.curve.empty() ? "-" : f.curve) << " bits "
              << ToHex(f.bits) << " modulus " << ToHex(f.modulus) << " exponent " << ToHex(f.exponent) << "}";
}

inline bool IsRsaKey(const std::string& algorithm) {
    return algorithm == kRsaEncryptionOid || algorithm == kRsassaPssOid;
}

// EC parameters name a curve by its OID; explicit curve parameters are a SEQUENCE.
inline bool IsNamedCurve(const TWireloCryptoLexemInfo& parameters) {
    return !parameters.IsEmpty() && parameters.DataType() == TWireloCryptoASN1DataType::dtObjectIdentifier;
}

// Modulus and exponent of an RSA key's bits, through the facade's PKCS #1 document.
inline void ReadRsaNumbers(KeyFacts& facts) {
    const TWireloCryptoAsn1Document key(TWireloCryptoAsn1Format::afRsaPublicKey, facts.bits);
    facts.modulus = key.GetInteger("PubMod");
    facts.exponent = key.GetInteger("PubExp");
}

// The facts through the facade's certificate document (GetOid, GetBitString).
inline KeyFacts KeyFactsOf(const TWireloCryptoAsn1Document& cert) {
    KeyFacts facts;
    facts.algorithm = cert.GetOid("PublicKeyAlgorithm");
    facts.bits = cert.GetBitString("SubjectPublicKey");
    // Only EC keys are asked for their parameters: an absent OPTIONAL element is not found.
    if (facts.algorithm == kEcPublicKeyOid && IsNamedCurve(cert.FindElement("PublicKeyParameters")))
        facts.curve = cert.GetOid("PublicKeyParameters");
    if (IsRsaKey(facts.algorithm)) ReadRsaNumbers(facts);
    return facts;
}

// The facts through the elements of a loaded document.
inline KeyFacts KeyFactsOf(TWireloCryptoASN1Compiler& cert) {
    KeyFacts facts;
    facts.algorithm = cert.FindElement("PublicKeyAlgorithm")->AsOid();
    facts.bits = cert.FindElement("SubjectPublicKey")->AsBytes();
    if (facts.algorithm == kEcPublicKeyOid) {
        const TWireloCryptoLexemInfo& parameters = *cert.FindElement("PublicKeyParameters");
        if (IsNamedCurve(parameters)) facts.curve = parameters.AsOid();
    }
    if (IsRsaKey(facts.algorithm)) ReadRsaNumbers(facts);
    return facts;
}

// The outcome of loading one certificate with the certificate schema: loaded, or the
// reason it was refused ("no match" for a structural mismatch, else the error's text).
struct LoadOutcome {
    bool loaded = false;
    std::string refusal;
};

inline constexpr const char* kNoMatch = "no match";

// Any exception other than the library's error is a fault of the reader and fails the test.
inline LoadOutcome LoadCertificate(TWireloCryptoASN1Compiler& document, const TBytes& der) {
    try {
        if (document.Load(TWireloCryptoASN1Description::asn1_CERTIFICATE_DESC, der)) return {true, ""};
        return {false, kNoMatch};
    } catch (const EWireloCryptoError& e) {
        return {false, e.Message()};
    } catch (const std::exception& e) {
        ADD_FAILURE() << "Load raised something other than EWireloCryptoError: " << e.what();
        return {false, e.what()};
    }
}

// ---- what python3-cryptography reads -----------------------------------------------

// One certificate as python3-cryptography reads it: whether it reads (the certificate and
// its version, serial, names, validity and signature), and the key facts when it does.
struct PythonCertificate {
    bool reads = false;
    std::string refusal;
    KeyFacts facts;
};

// One python3 run for all certificates. The RSA numbers, the curve and the key bits are
// the library's view of the key (its SubjectPublicKeyInfo written out again). The
// algorithm OID is split out of the certificate's own SubjectPublicKeyInfo by asn1crypto,
// and so are the key bits where the library cannot use the key or writes it out under
// another algorithm (RSA-PSS as rsaEncryption).
inline std::vector<PythonCertificate> AskPythonCryptography(const std::vector<TBytes>& certificates) {
    std::string input;
    for (const TBytes& der : certificates) input += ToHex(der) + "\n";
    const std::string script = R"(
import sys, warnings
warnings.simplefilter("ignore")
from cryptography import x509
from cryptography.hazmat.primitives import serialization
from cryptography.hazmat.primitives.asymmetric import ec, rsa
from asn1crypto import core, x509 as ax509
spki = serialization.Encoding.DER, serialization.PublicFormat.SubjectPublicKeyInfo
def magnitude(n):
    return n.to_bytes(max(1, (n.bit_length() + 7) // 8), "big").hex()
def facts(cert, der):
    try:
        key = cert.public_key()
    except Exception:
        key = None
    # SEQUENCE {SEQUENCE {algorithm, parameters}, BIT STRING} of the certificate itself: the
    # library writes some keys out under another algorithm (RSA-PSS as rsaEncryption).
    info = core.load(ax509.Certificate.load(der)["tbs_certificate"]["subject_public_key_info"].dump())
    algorithm = info[0][0].dotted
    curve, modulus, exponent = "-", "-", "-"
    if isinstance(key, ec.EllipticCurvePublicKey):
        oid = getattr(ec.EllipticCurveOID, key.curve.name.upper(), None)
        curve = oid.dotted_string if oid is not None else "?"
    if isinstance(key, rsa.RSAPublicKey):
        numbers = key.public_numbers()
        modulus, exponent = magnitude(numbers.n), magnitude(numbers.e)
    bits = info[1].contents[1:].hex() or "-"
    if key is not None:
        written = core.load(key.public_bytes(*spki))
        if written[0][0].dotted == algorithm:
            bits = written[1].contents[1:].hex() or "-"
    return " ".join((algorithm, curve, bits, modulus, exponent))
out = []
for line in sys.stdin:
    der = bytes.fromhex(line.strip())
    try:
        cert = x509.load_der_x509_certificate(der)
        cert.version, cert.serial_number, cert.issuer, cert.subject
        cert.not_valid_before, cert.not_valid_after, cert.signature_algorithm_oid, cert.signature
    except Exception as e:
        out.append("refuses " + " ".join(repr(e).split())[:200])
        continue
    out.append("reads " + facts(cert, der))
sys.stdout.write("\n".join(out) + "\n")
)";
    std::vector<PythonCertificate> result;
    for (const std::string& line : PythonOutputLines(script, input)) {
        PythonCertificate c;
        std::istringstream fields(line);
        std::string verdict;
        fields >> verdict;
        if (verdict != "reads") {
            std::getline(fields, c.refusal);
            result.push_back(std::move(c));
            continue;
        }
        c.reads = true;
        std::string curve, bits, modulus, exponent;
        fields >> c.facts.algorithm >> curve >> bits >> modulus >> exponent;
        auto bytes = [](const std::string& hex) { return hex == "-" ? TBytes{} : Hex(hex); };
        c.facts.curve = curve == "-" ? "" : curve;
        c.facts.bits = bytes(bits);
        c.facts.modulus = bytes(modulus);
        c.facts.exponent = bytes(exponent);
        result.push_back(std::move(c));
    }
    return result;
}

}  // namespace quenvail::crypto::testsupport
