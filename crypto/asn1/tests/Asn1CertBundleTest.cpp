// Every trust anchor of Debian's CA bundle through the facade's certificate document: each
// one loads, and its public-key algorithm, curve, key bits and RSA numbers are those that
// python3-cryptography reads from the same bytes (one python3 run for the whole bundle).

#include "crypto/asn1/tests/Asn1CertSupport.h"

#include <gtest/gtest.h>

#include <set>

namespace quenvail::crypto {
namespace {

using namespace testsupport;

TEST(Asn1CertBundle, EveryAnchorLoadsWithTheKeyPythonReads) {
    const std::vector<NamedCertificate> certs = BundleCertificates();
    if (certs.empty()) GTEST_SKIP() << kCaBundle << " is missing";
    ASSERT_GT(certs.size(), 50u) << "the bundle should hold far more anchors";
    const std::vector<PythonCertificate> python = AskPythonCryptography(DersOf(certs));
    ASSERT_EQ(python.size(), certs.size());

    std::set<std::string> algorithms, curves;
    for (std::size_t i = 0; i < certs.size(); ++i) {
        const NamedCertificate& c = certs[i];
        ASSERT_TRUE(python[i].reads) << c.name << ": " << python[i].refusal;
        try {
            const TWireloCryptoAsn1Document document(TWireloCryptoAsn1Format::afCertificate, c.der);
            const KeyFacts ours = KeyFactsOf(document);
            EXPECT_EQ(ours, python[i].facts) << c.name;
            algorithms.insert(ours.algorithm);
            if (!ours.curve.empty()) curves.insert(ours.curve);
        } catch (const EWireloCryptoError& e) {
            ADD_FAILURE() << c.name << " is refused: " << e.Message();
        }
    }
    // The comparison covered both key families of the bundle and more than one curve.
    EXPECT_TRUE(algorithms.count(kRsaEncryptionOid) == 1 && algorithms.count(kEcPublicKeyOid) == 1);
    EXPECT_GE(curves.size(), 2u);
}

}  // namespace
}  // namespace quenvail::crypto
