// Path validation against the published X.509 path validation test suite (PKITS, as shipped
// with Debian's python3-cryptography-vectors): every test of the sections this client
// implements, judged at 2015-01-01 with the suite's trust anchor as the only anchor and the
// test's CA certificates beside its end entity. A test named "Valid..." must be accepted, an
// "Invalid..." one refused. Tests decided by revocation, DSA, policies or name forms the
// client does not process are listed apart with the reason.

#include "crypto/tls/Wirelo.Tls.CertificatePath.h"

#include "crypto/asn1/tests/Asn1CertSupport.h"
#include "crypto/tests/CryptoTestSupport.h"
#include "crypto/tls/Wirelo.Tls.Pem.h"
#include "crypto/tls/Wirelo.Tls.TrustStore.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace quenvail::crypto::tls {
namespace {

using ::quenvail::crypto::testsupport::ReadFileBytes;
using ::quenvail::crypto::testsupport::TempDir;
using ::quenvail::crypto::testsupport::WriteFile;
using Reason = TWireloTlsCertificateFailure;

const std::string kPkitsCertificates = "/usr/lib/python3/dist-packages/cryptography_vectors/x509/PKITS_data/certs";
constexpr int64_t kPkitsJudgedAt = 1420070400;  // 2015-01-01 00:00:00 UTC

struct TPkitsTest {
    const char* number;
    const char* name;                  // as the suite names it; "Valid..." or "Invalid..."
    std::vector<const char*> cas;      // the CA certificates of the path, anchor excluded
    std::set<Reason> refusedFor = {};  // "Invalid...": the reasons that fit the fault
    const char* endEntity = nullptr;   // the file when it is not the name without spaces and hyphens
};

// The suite's file of a test's end entity: its name without spaces and hyphens, then "EE".
std::string EndEntityFile(const TPkitsTest& test) {
    if (test.endEntity != nullptr) return test.endEntity;
    std::string file;
    for (const char* c = test.name; *c != '\0'; ++c)
        if (*c != ' ' && *c != '-') file.push_back(*c);
    return file + "EE";
}

bool NamedValid(const TPkitsTest& test) { return std::string(test.name).rfind("Valid", 0) == 0; }

const std::vector<TPkitsTest>& ApplicableTests() {
    static const std::vector<TPkitsTest> tests = {
        // Signature verification.
        {"4.1.1", "Valid Signatures Test1", {"GoodCACert"}, {}, "ValidCertificatePathTest1EE"},
        // The damaged CA signature leaves a BIT STRING with an unused bit: unreadable as a signature.
        {"4.1.2", "Invalid CA Signature Test2", {"BadSignedCACert"}, {Reason::cfBadSignature, Reason::cfMalformed}},
        {"4.1.3", "Invalid EE Signature Test3", {"GoodCACert"}, {Reason::cfBadSignature}},
        // Validity periods.
        {"4.2.1", "Invalid CA notBefore Date Test1", {"BadnotBeforeDateCACert"}, {Reason::cfNotYetValid}},
        {"4.2.2", "Invalid EE notBefore Date Test2", {"GoodCACert"}, {Reason::cfNotYetValid}},
        {"4.2.3", "Valid pre2000 UTC notBefore Date Test3", {"GoodCACert"}},
        {"4.2.4", "Valid GeneralizedTime notBefore Date Test4", {"GoodCACert"}},
        {"4.2.5", "Invalid CA notAfter Date Test5", {"BadnotAfterDateCACert"}, {Reason::cfExpired}},
        {"4.2.6", "Invalid EE notAfter Date Test6", {"GoodCACert"}, {Reason::cfExpired}},
        {"4.2.7", "Invalid pre2000 UTC EE notAfter Date Test7", {"GoodCACert"}, {Reason::cfExpired}},
        {"4.2.8", "Valid GeneralizedTime notAfter Date Test8", {"GoodCACert"}},
        // Name chaining, where the names are equal byte for byte or differ.
        {"4.3.1",
         "Invalid Name Chaining EE Test1",
         {"GoodCACert"},
         {Reason::cfUntrusted},
         "InvalidNameChainingTest1EE"},
        {"4.3.2",
         "Invalid Name Chaining Order Test2",
         {"NameOrderingCACert"},
         {Reason::cfUntrusted},
         "InvalidNameChainingOrderTest2EE"},
        {"4.3.6", "Valid Name UIDs Test6", {"UIDCACert"}},
        {"4.3.7", "Valid RFC3280 Mandatory Attribute Types Test7", {"RFC3280MandatoryAttributeTypesCACert"}},
        {"4.3.8", "Valid RFC3280 Optional Attribute Types Test8", {"RFC3280OptionalAttributeTypesCACert"}},
        {"4.3.9", "Valid UTF8String Encoded Names Test9", {"UTF8StringEncodedNamesCACert"}},
        // Revocation tests whose verdict no CRL decides.
        {"4.4.7", "Valid Two CRLs Test7", {"TwoCRLsCACert"}},
        {"4.4.13", "Valid GeneralizedTime CRL nextUpdate Test13", {"GeneralizedTimeCRLnextUpdateCACert"}},
        {"4.4.14", "Valid Negative Serial Number Test14", {"NegativeSerialNumberCACert"}},
        {"4.4.16", "Valid Long Serial Number Test16", {"LongSerialNumberCACert"}},
        {"4.4.17", "Valid Long Serial Number Test17", {"LongSerialNumberCACert"}},
        {"4.4.19",
         "Valid Separate Certificate and CRL Keys Test19",
         {"SeparateCertificateandCRLKeysCertificateSigningCACert"}},
        // Self-issued certificates.
        {"4.5.1",
         "Valid Basic Self-Issued Old With New Test1",
         {"BasicSelfIssuedNewKeyCACert", "BasicSelfIssuedNewKeyOldWithNewCACert"}},
        {"4.5.3",
         "Valid Basic Self-Issued New With Old Test3",
         {"BasicSelfIssuedOldKeyCACert", "BasicSelfIssuedOldKeyNewWithOldCACert"}},
        {"4.5.4",
         "Valid Basic Self-Issued New With Old Test4",
         {"BasicSelfIssuedOldKeyCACert", "BasicSelfIssuedOldKeyNewWithOldCACert"}},
        {"4.5.6",
         "Valid Basic Self-Issued CRL Signing Key Test6",
         {"BasicSelfIssuedCRLSigningKeyCACert", "BasicSelfIssuedCRLSigningKeyCRLCert"}},
        {"4.5.8",
         "Invalid Basic Self-Issued CRL Signing Key Test8",
         {"BasicSelfIssuedCRLSigningKeyCACert", "BasicSelfIssuedCRLSigningKeyCRLCert"},
         {Reason::cfNotCa}},
        // Basic constraints.
        {"4.6.1", "Invalid Missing basicConstraints Test1", {"MissingbasicConstraintsCACert"}, {Reason::cfNotCa}},
        {"4.6.2", "Invalid cA False Test2", {"basicConstraintsCriticalcAFalseCACert"}, {Reason::cfNotCa}},
        {"4.6.3", "Invalid cA False Test3", {"basicConstraintsNotCriticalcAFalseCACert"}, {Reason::cfNotCa}},
        {"4.6.4", "Valid basicConstraints Not Critical Test4", {"basicConstraintsNotCriticalCACert"}},
        {"4.6.5",
         "Invalid pathLenConstraint Test5",
         {"pathLenConstraint0CACert", "pathLenConstraint0subCACert"},
         {Reason::cfNotCa}},
        {"4.6.6",
         "Invalid pathLenConstraint Test6",
         {"pathLenConstraint0CACert", "pathLenConstraint0subCACert"},
         {Reason::cfNotCa}},
        {"4.6.7", "Valid pathLenConstraint Test7", {"pathLenConstraint0CACert"}},
        {"4.6.8", "Valid pathLenConstraint Test8", {"pathLenConstraint0CACert"}},
        {"4.6.9",
         "Invalid pathLenConstraint Test9",
         {"pathLenConstraint6CACert", "pathLenConstraint6subCA0Cert", "pathLenConstraint6subsubCA00Cert"},
         {Reason::cfNotCa}},
        {"4.6.10",
         "Invalid pathLenConstraint Test10",
         {"pathLenConstraint6CACert", "pathLenConstraint6subCA0Cert", "pathLenConstraint6subsubCA00Cert"},
         {Reason::cfNotCa}},
        {"4.6.11",
         "Invalid pathLenConstraint Test11",
         {"pathLenConstraint6CACert", "pathLenConstraint6subCA1Cert", "pathLenConstraint6subsubCA11Cert",
          "pathLenConstraint6subsubsubCA11XCert"},
         {Reason::cfNotCa}},
        {"4.6.12",
         "Invalid pathLenConstraint Test12",
         {"pathLenConstraint6CACert", "pathLenConstraint6subCA1Cert", "pathLenConstraint6subsubCA11Cert",
          "pathLenConstraint6subsubsubCA11XCert"},
         {Reason::cfNotCa}},
        {"4.6.13",
         "Valid pathLenConstraint Test13",
         {"pathLenConstraint6CACert", "pathLenConstraint6subCA4Cert", "pathLenConstraint6subsubCA41Cert",
          "pathLenConstraint6subsubsubCA41XCert"}},
        {"4.6.14",
         "Valid pathLenConstraint Test14",
         {"pathLenConstraint6CACert", "pathLenConstraint6subCA4Cert", "pathLenConstraint6subsubCA41Cert",
          "pathLenConstraint6subsubsubCA41XCert"}},
        {"4.6.15",
         "Valid Self-Issued pathLenConstraint Test15",
         {"pathLenConstraint0CACert", "pathLenConstraint0SelfIssuedCACert"}},
        {"4.6.16",
         "Invalid Self-Issued pathLenConstraint Test16",
         {"pathLenConstraint0CACert", "pathLenConstraint0SelfIssuedCACert", "pathLenConstraint0subCA2Cert"},
         {Reason::cfNotCa}},
        {"4.6.17",
         "Valid Self-Issued pathLenConstraint Test17",
         {"pathLenConstraint1CACert", "pathLenConstraint1SelfIssuedCACert", "pathLenConstraint1subCACert",
          "pathLenConstraint1SelfIssuedsubCACert"}},
        // Key usage.
        {"4.7.1",
         "Invalid keyUsage Critical keyCertSign False Test1",
         {"keyUsageCriticalkeyCertSignFalseCACert"},
         {Reason::cfNotCa}},
        {"4.7.2",
         "Invalid keyUsage Not Critical keyCertSign False Test2",
         {"keyUsageNotCriticalkeyCertSignFalseCACert"},
         {Reason::cfNotCa}},
        {"4.7.3", "Valid keyUsage Not Critical Test3", {"keyUsageNotCriticalCACert"}},
        // Name constraints on DNS names.
        {"4.13.30", "Valid DNS nameConstraints Test30", {"nameConstraintsDNS1CACert"}},
        {"4.13.31", "Invalid DNS nameConstraints Test31", {"nameConstraintsDNS1CACert"}, {Reason::cfNameConstraints}},
        {"4.13.32", "Valid DNS nameConstraints Test32", {"nameConstraintsDNS2CACert"}},
        {"4.13.33", "Invalid DNS nameConstraints Test33", {"nameConstraintsDNS2CACert"}, {Reason::cfNameConstraints}},
        {"4.13.38", "Invalid DNS nameConstraints Test38", {"nameConstraintsDNS1CACert"}, {Reason::cfNameConstraints}},
    };
    return tests;
}

// The tests of the same sections left out, and whole sections, with why: a number with
// two parts is a whole section, "first-last" in the last part a run of tests. Revocation is
// not checked, so a test whose verdict a CRL decides says nothing about this client.
struct TNotApplicable {
    std::vector<const char*> numbers;
    const char* reason;
};

const std::vector<TNotApplicable>& NotApplicable() {
    static const std::vector<TNotApplicable> list = {
        {{"4.1.4-6"}, "DSA signatures"},
        {{"4.3.3-5", "4.3.10-11"},
         "issuer names are compared byte for byte, without folding space, case or string type"},
        {{"4.4.1-6", "4.4.8-12", "4.4.15", "4.4.18", "4.4.20-21"}, "a CRL decides the verdict"},
        {{"4.5.2", "4.5.5", "4.5.7"}, "the end entity is revoked by a CRL"},
        {{"4.7.4-5"}, "only a CRL signed by the CA without cRLSign makes them invalid"},
        {{"4.8", "4.9", "4.10", "4.11", "4.12"}, "certificate policies, policy mappings and inhibitAnyPolicy"},
        {{"4.13.1-29"}, "directory name and e-mail address constraints (a CA with them is refused)"},
        {{"4.13.34-37"}, "URI constraints (a CA with them is refused)"},
        {{"4.14", "4.15"}, "distribution points and delta CRLs"},
        {{"4.16"}, "private certificate extensions; an unknown critical extension is in the differential test"},
    };
    return list;
}

// True when the list entry (a section, a test or a run of tests) covers the test number.
bool Covers(const std::string& entry, const std::string& number) {
    const std::size_t dash = entry.find('-');
    if (dash == std::string::npos) return number == entry || number.rfind(entry + ".", 0) == 0;
    const std::size_t dot = entry.rfind('.', dash);
    const std::string prefix = entry.substr(0, dot + 1);
    if (number.rfind(prefix, 0) != 0 || number.find('.', prefix.size()) != std::string::npos) return false;
    const int test = std::stoi(number.substr(prefix.size()));
    return test >= std::stoi(entry.substr(dot + 1, dash - dot - 1)) && test <= std::stoi(entry.substr(dash + 1));
}

std::optional<TBytes> PkitsCertificate(const std::string& name) {
    return ReadFileBytes(kPkitsCertificates + "/" + name + ".crt");
}

TEST(TlsVerifyPkitsTest, ApplicableTestsGiveTheVerdictTheirNamesSay) {
    if (!std::filesystem::exists(kPkitsCertificates))
        GTEST_SKIP() << "PKITS certificates not installed (python3-cryptography-vectors): " << kPkitsCertificates;
    const std::optional<TBytes> anchor = PkitsCertificate("TrustAnchorRootCertificate");
    ASSERT_TRUE(anchor.has_value());
    // The store reads PEM files: the anchor alone in one, the system's bundle left out.
    TempDir dir;
    const std::string pem = WritePemBlock("CERTIFICATE", *anchor);
    ASSERT_TRUE(WriteFile(dir.File("anchor.pem"), pem.data(), pem.size()));
    TWireloTlsTrustSettings settings;
    settings.bundleFile = dir.File("no-such-bundle.pem");
    settings.caFile = dir.File("anchor.pem");
    const std::shared_ptr<const TWireloTlsTrustStore> anchors = TWireloTlsTrustStore::Load(settings);
    ASSERT_EQ(anchors->Anchors().size(), 1u);

    for (const TPkitsTest& test : ApplicableTests()) {
        SCOPED_TRACE(std::string(test.number) + " " + test.name);
        const std::optional<TBytes> endEntity = PkitsCertificate(EndEntityFile(test));
        ASSERT_TRUE(endEntity.has_value()) << EndEntityFile(test);
        std::vector<TBytes> chain = {*endEntity};
        // The CAs from the end entity up, as a server would send them.
        for (auto ca = test.cas.rbegin(); ca != test.cas.rend(); ++ca) {
            const std::optional<TBytes> der = PkitsCertificate(*ca);
            ASSERT_TRUE(der.has_value()) << *ca;
            chain.push_back(*der);
        }
        const TWireloTlsPathResult result = ValidateCertificatePath(chain, *anchors, kPkitsJudgedAt);
        EXPECT_EQ(result.Accepted(), NamedValid(test)) << result.Text;
        if (!result.Accepted() && !NamedValid(test)) {
            EXPECT_EQ(test.refusedFor.count(result.Reason), 1u) << int(result.Reason) << " " << result.Text;
        }
    }
}

TEST(TlsVerifyPkitsTest, NoTestIsBothApplicableAndLeftOut) {
    // The reading of the list itself, on a section, a single test and a run.
    EXPECT_TRUE(Covers("4.8", "4.8.12"));
    EXPECT_FALSE(Covers("4.1", "4.13.2"));
    EXPECT_TRUE(Covers("4.4.15", "4.4.15"));
    EXPECT_TRUE(Covers("4.13.1-29", "4.13.29"));
    EXPECT_FALSE(Covers("4.13.1-29", "4.13.30"));
    EXPECT_FALSE(Covers("4.4.1-6", "4.4.14"));
    for (const TPkitsTest& test : ApplicableTests())
        for (const TNotApplicable& left : NotApplicable())
            for (const char* entry : left.numbers)
                EXPECT_FALSE(Covers(entry, test.number)) << test.number << " is also left out: " << left.reason;
}

}  // namespace
}  // namespace quenvail::crypto::tls
