// Truncations and single-byte changes (fixed seed) of a few real certificates: an RSA and
// an EC trust anchor of the system, a vector certificate with unique identifiers and an
// openssl certificate with extensions. No mutant may crash the reader or raise anything
// but the library's error; every mutant that still loads must read the same serial
// number, signature algorithms, name attribute types, validity, key and signature as
// python3-asn1crypto reads from the same bytes (one python3 run for all mutants).

#include "crypto/asn1/tests/Asn1CertSupport.h"
#include "tests/support/ScopedEnv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <map>
#include <random>

namespace quenvail::crypto {
namespace {

using namespace testsupport;

constexpr int kTruncationsPerSeed = 250;
constexpr int kChangesPerSeed = 750;

// A certificate from a file (its first certificate), or nothing when the file is missing.
std::optional<NamedCertificate> FileCertificate(const std::string& path, const std::string& name) {
    std::vector<NamedCertificate> certs = CertificatesOfFile(path, name);
    if (certs.empty()) return std::nullopt;
    return std::move(certs.front());
}

// An openssl P-256 certificate with the usual extensions and two more, in DER.
std::optional<NamedCertificate> GeneratedCertificate(const TempDir& dir) {
    const ::quenvail::testsupport::ExecResult run = ::quenvail::testsupport::RunProcess(
        {"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-keyout",
         dir.File("ext.key"), "-out", dir.File("ext.der"), "-outform", "DER", "-subj", "/C=DE/O=Quenvail/CN=test",
         "-days", "30", "-nodes", "-addext", "subjectAltName=DNS:test.example,IP:127.0.0.1", "-addext",
         "keyUsage=critical,digitalSignature"},
        std::chrono::seconds(30));
    EXPECT_TRUE(run.Ok()) << "openssl could not make a certificate: " << run.Describe();
    const std::optional<TBytes> der = ReadFileBytes(dir.File("ext.der"));
    if (!run.Ok() || !der) return std::nullopt;
    return NamedCertificate{"generated", *der};
}

struct Mutant {
    std::string what;  // seed and mutation, for failure messages
    TBytes der;
    bool unchanged = false;
};

std::vector<Mutant> MakeMutants(const std::vector<NamedCertificate>& seeds) {
    std::mt19937 rng(20240611);
    std::vector<Mutant> mutants;
    for (const NamedCertificate& seed : seeds) {
        const std::size_t size = seed.der.size();
        mutants.push_back({seed.name + " unchanged", seed.der, true});
        for (int i = 0; i < kTruncationsPerSeed; ++i) {
            const std::size_t length = std::uniform_int_distribution<std::size_t>(0, size - 1)(rng);
            mutants.push_back({seed.name + " cut to " + std::to_string(length),
                               TBytes(seed.der.begin(), seed.der.begin() + std::ptrdiff_t(length))});
        }
        for (int i = 0; i < kChangesPerSeed; ++i) {
            const std::size_t at = std::uniform_int_distribution<std::size_t>(0, size - 1)(rng);
            // Half single-bit flips, half any other byte value.
            const uint8_t mask = i % 2 == 0 ? uint8_t(1u << (rng() % 8))
                                            : uint8_t(std::uniform_int_distribution<int>(1, 255)(rng));
            Mutant m{seed.name + " byte " + std::to_string(at) + " ^ " + std::to_string(mask), seed.der};
            m.der[at] ^= mask;
            mutants.push_back(std::move(m));
        }
    }
    return mutants;
}

// The values compared: serial (minimal two's complement), the signature algorithm OIDs of
// the to-be-signed part and of the outer signature, the attribute type OIDs of issuer and
// subject, the validity (seconds since 1970, UTC), key algorithm, key bits, signature.
struct CertValues {
    std::string serial, tbsSignature, signature, issuer, subject;
    int64_t notBefore = 0, notAfter = 0;
    std::string keyAlgorithm, keyBits, signatureValue;
};

// asn1crypto accepts the whole certificate (names, extensions, key and parameters parsed
// as it knows them), or reads only the compared values, or not even those.
enum class Asn1cryptoVerdict : uint8_t { Accepts, ReadsValues, Refuses };

struct Asn1cryptoView {
    Asn1cryptoVerdict verdict = Asn1cryptoVerdict::Refuses;
    std::string refusal;  // why it does not accept the whole
    CertValues values;    // unless it refuses
};

std::vector<Asn1cryptoView> AskAsn1crypto(const std::vector<Mutant>& mutants) {
    std::string input;
    for (const Mutant& m : mutants) input += (m.der.empty() ? std::string("-") : ToHex(m.der)) + "\n";
    const std::string script = R"(
import sys, warnings
warnings.simplefilter("ignore")
from asn1crypto import core, x509
def serial(n):
    length = 1
    while True:
        try:
            return n.to_bytes(length, "big", signed=True).hex()
        except OverflowError:
            length += 1
def types(name):
    return ",".join(attr["type"].dotted for rdn in name.chosen for attr in rdn) or "-"
def seconds(time):
    return str(int(time.native.timestamp()))
def hexed(data):
    return data.hex() or "-"
def refusal(e):
    return type(e).__name__ + ": " + " ".join(str(e).split())[:150]
out = []
for line in sys.stdin:
    line = line.strip()
    try:
        cert = x509.Certificate.load(bytes.fromhex("" if line == "-" else line), strict=True)
        tbs = cert["tbs_certificate"]
        # SEQUENCE {SEQUENCE {algorithm, parameters}, BIT STRING}, split without the
        # algorithm-specific parsing of the key.
        spki = core.load(tbs["subject_public_key_info"].dump())
        validity = tbs["validity"]
        fields = " ".join((serial(tbs["serial_number"].native), tbs["signature"]["algorithm"].dotted,
                           cert["signature_algorithm"]["algorithm"].dotted, types(tbs["issuer"]),
                           types(tbs["subject"]), seconds(validity["not_before"]), seconds(validity["not_after"]),
                           spki[0][0].dotted, hexed(spki[1].contents[1:]), hexed(cert["signature_value"].native)))
    except Exception as e:
        out.append("refuses " + refusal(e))
        continue
    # The rest of the certificate as asn1crypto understands it: names, extensions, key,
    # algorithm parameters, unique identifiers.
    try:
        tbs["version"].native, tbs["issuer"].native, tbs["subject"].native
        for ext in tbs["extensions"] or []:
            ext["extn_id"].dotted, ext["critical"].native, ext["extn_value"].native
        for unique in ("issuer_unique_id", "subject_unique_id"):
            tbs[unique].native
        tbs["subject_public_key_info"].native
        tbs["signature"]["parameters"].native, cert["signature_algorithm"]["parameters"].native
        out.append("ok " + fields)
    except Exception as e:
        out.append("values " + fields + " | " + refusal(e))
sys.stdout.write("\n".join(out) + "\n")
)";
    // asn1crypto gives times without a zone their local meaning; ours have none.
    const ::quenvail::testsupport::ScopedEnv utc("TZ", "UTC");
    std::vector<Asn1cryptoView> views;
    for (const std::string& line : PythonOutputLines(script, input)) {
        Asn1cryptoView v;
        std::istringstream fields(line);
        std::string verdict;
        fields >> verdict;
        if (verdict != "refuses") {
            v.verdict = verdict == "ok" ? Asn1cryptoVerdict::Accepts : Asn1cryptoVerdict::ReadsValues;
            CertValues& c = v.values;
            fields >> c.serial >> c.tbsSignature >> c.signature >> c.issuer >> c.subject >> c.notBefore >>
                c.notAfter >> c.keyAlgorithm >> c.keyBits >> c.signatureValue;
        }
        std::getline(fields, v.refusal);
        views.push_back(std::move(v));
    }
    return views;
}

std::string OrDash(const std::string& s) { return s.empty() ? "-" : s; }

// The attribute type OIDs of a loaded name, in order.
std::string AttributeTypes(TWireloCryptoLexemInfo& name) {
    std::string out;
    for (std::size_t i = 0; i < name.GetItemCount(); ++i) {
        TWireloCryptoLexemInfo& attributes = name.GetItem(i).FindElement("Attrs");
        for (std::size_t j = 0; j < attributes.GetItemCount(); ++j)
            out += (out.empty() ? "" : ",") + attributes.GetItem(j).FindElement("AttrType").AsOid();
    }
    return OrDash(out);
}

// The date-time of a count of seconds since 1970-01-01 00:00 (day 25569).
double DateTimeOfSeconds(int64_t seconds) { return 25569.0 + double(seconds) / 86400.0; }

// Compares what we read from a loaded mutant with asn1crypto's values.
void ExpectSameValues(TWireloCryptoASN1Compiler& cert, const CertValues& theirs, const std::string& what) {
    SCOPED_TRACE(what);
    const auto element = [&](const char* name) -> TWireloCryptoLexemInfo& { return *cert.FindElement(name); };
    try {
        EXPECT_EQ(ToHex(element("SerialNumber").AsBytes()), theirs.serial);
        EXPECT_EQ(element("TbsSignatureAlgorithm").AsOid(), theirs.tbsSignature);
        EXPECT_EQ(element("OuterSignatureAlgorithm").AsOid(), theirs.signature);
        EXPECT_EQ(AttributeTypes(element("Issuer")), theirs.issuer);
        EXPECT_EQ(AttributeTypes(element("Subject")), theirs.subject);
        // Equal to well under a second (a day is 1.0).
        EXPECT_NEAR(element("NotBefore").AsUtcDateTime(), DateTimeOfSeconds(theirs.notBefore), 1e-6);
        EXPECT_NEAR(element("NotAfter").AsUtcDateTime(), DateTimeOfSeconds(theirs.notAfter), 1e-6);
        EXPECT_EQ(element("PublicKeyAlgorithm").AsOid(), theirs.keyAlgorithm);
        EXPECT_EQ(OrDash(ToHex(element("SubjectPublicKey").AsBytes())), theirs.keyBits);
        EXPECT_EQ(OrDash(ToHex(element("SignatureValue").AsBytes())), theirs.signatureValue);
    } catch (const EWireloCryptoError& e) {
        ADD_FAILURE() << "a loaded certificate does not read: " << e.Message();
    }
}

TEST(Asn1CertMutation, MutantsNeverCrashAndLoadedOnesReadAsAsn1cryptoReadsThem) {
    TempDir dir;
    std::vector<NamedCertificate> seeds;
    for (const auto& [file, name] : std::vector<std::pair<std::string, std::string>>{
             {std::string(kMozillaAnchors) + "ISRG_Root_X1.crt", "rsa-anchor"},
             {std::string(kMozillaAnchors) + "ISRG_Root_X2.crt", "ec-anchor"},
             {std::string(kX509Vectors) + "unique_identifier.pem", "unique-ids"}})
        if (std::optional<NamedCertificate> c = FileCertificate(file, name)) seeds.push_back(std::move(*c));
    if (seeds.size() < 3) GTEST_SKIP() << "the system's anchors or the x509 vectors are missing";
    std::optional<NamedCertificate> generated = GeneratedCertificate(dir);
    ASSERT_TRUE(generated.has_value());
    seeds.push_back(std::move(*generated));

    const std::vector<Mutant> mutants = MakeMutants(seeds);
    const std::vector<Asn1cryptoView> views = AskAsn1crypto(mutants);
    ASSERT_EQ(views.size(), mutants.size());

    // Outcomes by (we load, asn1crypto's verdict); why we refuse what asn1crypto accepts.
    std::map<std::pair<bool, Asn1cryptoVerdict>, std::size_t> outcomes;
    std::map<std::string, std::size_t> ourRefusals;
    std::size_t compared = 0;
    for (std::size_t i = 0; i < mutants.size(); ++i) {
        TWireloCryptoASN1Compiler document;
        const LoadOutcome ours = LoadCertificate(document, mutants[i].der);
        const Asn1cryptoView& theirs = views[i];
        ++outcomes[{ours.loaded, theirs.verdict}];
        if (mutants[i].unchanged) {
            EXPECT_TRUE(ours.loaded && theirs.verdict == Asn1cryptoVerdict::Accepts)
                << mutants[i].what << ": " << ours.refusal << theirs.refusal;
        }
        if (ours.loaded && theirs.verdict != Asn1cryptoVerdict::Refuses) {
            ++compared;
            ExpectSameValues(document, theirs.values, mutants[i].what);
        } else if (ours.loaded) {
            std::cout << mutants[i].what << ": we load what asn1crypto cannot read:" << theirs.refusal << "\n";
        } else if (theirs.verdict == Asn1cryptoVerdict::Accepts) {
            ++ourRefusals[ours.refusal];
        }
        if (HasFailure()) break;
    }
    const auto count = [&](bool weLoad, Asn1cryptoVerdict verdict) { return outcomes[{weLoad, verdict}]; };
    using enum Asn1cryptoVerdict;
    std::cout << mutants.size() << " mutants; asn1crypto accepts / reads the values only / refuses:\n"
              << "  we load:   " << count(true, Accepts) << " / " << count(true, ReadsValues) << " / "
              << count(true, Refuses) << "\n"
              << "  we refuse: " << count(false, Accepts) << " / " << count(false, ReadsValues) << " / "
              << count(false, Refuses) << "\n";
    for (const auto& [refusal, n] : ourRefusals)
        std::cout << "  refused by us, accepted by asn1crypto (" << refusal << "): " << n << "\n";
    // The unchanged seeds load, and enough changed bytes keep a certificate that the
    // comparison above means something.
    EXPECT_GT(compared, mutants.size() / 10);
}

}  // namespace
}  // namespace quenvail::crypto
