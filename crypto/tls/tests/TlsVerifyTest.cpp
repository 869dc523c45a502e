// The verdict on a server's certificates: the leaf key's fingerprint (against openssl's),
// pins, the leaf's purpose with and without RSA key transport, the host name, the alert of
// each reason, the default time and anchors, and the engine's check made from a trust.

#include "crypto/tls/Wirelo.Tls.Verify.h"

#include "crypto/tls/tests/PeerKeyTestSupport.h"
#include "crypto/tls/tests/TestPkiSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quenvail::crypto::tls {
namespace {

using testsupport::TTestPki;
using TFailure = TWireloTlsCertificateFailure;

class TlsVerifyTest : public testsupport::TTestPkiSuite {
protected:
    // The test root as the only anchor, at the PKI's time.
    static TWireloTlsServerTrust Trust() {
        TWireloTlsServerTrust trust;
        trust.Anchors = pki_->Store({"root"});
        trust.VerifyTime = pki_->Now();
        return trust;
    }

    static TWireloTlsCertificateVerdict Verify(const std::string& leaf, const std::string& host,
                                               bool keyTransport = false,
                                               const TWireloTlsServerTrust& trust = Trust()) {
        return VerifyServerCertificates(pki_->List({leaf, "int"}), host, keyTransport, trust);
    }
};

void ExpectRefused(const TWireloTlsCertificateVerdict& verdict, TFailure reason) {
    EXPECT_FALSE(verdict.Accepted);
    EXPECT_EQ(verdict.Reason, reason) << verdict.Text;
    EXPECT_EQ(verdict.AlertCode, CertificateFailureAlert(reason));
    EXPECT_EQ(verdict.Text.rfind("TLS server certificate", 0), 0u) << verdict.Text;
}

TEST_F(TlsVerifyTest, FingerprintIsTheSha256OfTheLeafKeyAsOpensslSeesIt) {
    ::quenvail::crypto::testsupport::TempDir dir;
    const TBytes& leaf = pki_->At("leaf");
    ASSERT_TRUE(::quenvail::crypto::testsupport::WriteFile(dir.File("leaf.der"), leaf.data(), leaf.size()));
    const auto run = testsupport::RunShell(
        "openssl x509 -inform der -in \"$1/leaf.der\" -pubkey -noout | openssl pkey -pubin -outform DER | "
        "sha256sum | cut -d' ' -f1",
        dir.Path());
    ASSERT_EQ(run.exitCode, 0) << run.Describe();
    const std::string expected = run.out.substr(0, 64);

    const TWireloTlsCertificateVerdict accepted = Verify("leaf", "leaf.test");
    EXPECT_TRUE(accepted.Accepted) << accepted.Text;
    EXPECT_EQ(testsupport::ToHex(accepted.LeafKeyFingerprint), expected);
    // Also when refused, as long as the leaf could be read.
    const TWireloTlsCertificateVerdict refused = Verify("leaf", "other.test");
    EXPECT_FALSE(refused.Accepted);
    EXPECT_EQ(testsupport::ToHex(refused.LeafKeyFingerprint), expected);
    // The subject comes with it, so that the key can be shown with the server's name.
    EXPECT_EQ(accepted.LeafSubject, "leaf.test");
    EXPECT_EQ(refused.LeafSubject, "leaf.test");

    const TWireloTlsCertificateVerdict unreadable =
        VerifyServerCertificates({TBytes{0x30, 0x00}}, "leaf.test", false, Trust());
    ExpectRefused(unreadable, TFailure::cfMalformed);
    EXPECT_TRUE(unreadable.LeafKeyFingerprint.empty());
    EXPECT_TRUE(unreadable.LeafSubject.empty());
    ExpectRefused(VerifyServerCertificates({}, "leaf.test", false, Trust()), TFailure::cfMalformed);
}

TEST_F(TlsVerifyTest, PinDecidesAlone) {
    const TBytes pin = Verify("leaf", "leaf.test").LeafKeyFingerprint;
    ASSERT_EQ(pin.size(), 32u);
    TWireloTlsServerTrust pinned;  // no anchors: the chain is not consulted
    pinned.Pin = pin;
    pinned.VerifyTime = pki_->Now();
    // Untrusted, expired, self-signed and for another host: the pinned key is enough.
    for (const char* leaf : {"leaf", "leaf-expired", "self", "leaf-eku-client"}) {
        SCOPED_TRACE(leaf);
        const TWireloTlsCertificateVerdict verdict =
            VerifyServerCertificates(pki_->List({leaf}), "another.host", true, pinned);
        EXPECT_TRUE(verdict.Accepted) << verdict.Text;
        EXPECT_EQ(verdict.LeafKeyFingerprint, pin);
    }
    TWireloTlsServerTrust wrong = pinned;
    wrong.Pin->front() ^= 0x80;
    const TWireloTlsCertificateVerdict mismatch = Verify("leaf", "leaf.test", false, wrong);
    ExpectRefused(mismatch, TFailure::cfPinMismatch);
    EXPECT_NE(mismatch.Text.find("does not match the pinned key"), std::string::npos) << mismatch.Text;
    // A pin of another key fails even with a chain that would be trusted.
    wrong.Anchors = pki_->Store({"root"});
    ExpectRefused(Verify("leaf", "leaf.test", false, wrong), TFailure::cfPinMismatch);
}

TEST_F(TlsVerifyTest, LeafPurpose) {
    struct TCase {
        const char* leaf;
        bool keyTransport;
        bool accepted;
    };
    const TCase cases[] = {
        {"leaf", false, true},                    // serverAuth, digitalSignature
        {"leaf", true, false},                    // digitalSignature cannot carry key transport
        {"leaf-eku-client", false, false},        // clientAuth only
        {"leaf-eku-any", false, true},            // anyExtendedKeyUsage
        {"leaf-no-usage", true, true},            // neither extension: no restriction
        {"leaf-no-usage", false, true},
        {"leaf-rsa-encipher", true, true},        // keyEncipherment only
        {"leaf-rsa-encipher", false, false},
        {"leaf-rsa-sign", true, false},           // digitalSignature only
        {"leaf-rsa-sign", false, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.leaf) + (c.keyTransport ? " with key transport" : " signing"));
        const TWireloTlsCertificateVerdict verdict = Verify(c.leaf, "leaf.test", c.keyTransport);
        if (c.accepted) {
            EXPECT_TRUE(verdict.Accepted) << verdict.Text;
        } else {
            ExpectRefused(verdict, TFailure::cfWrongPurpose);
        }
    }
}

TEST_F(TlsVerifyTest, HostNameAgainstSubjectAltName) {
    for (const char* host : {"leaf.test", "LEAF.Test.", "a.wild.test", "127.0.0.1"}) {
        SCOPED_TRACE(host);
        const TWireloTlsCertificateVerdict verdict = Verify("leaf", host);
        EXPECT_TRUE(verdict.Accepted) << verdict.Text;
    }
    for (const char* host : {"other.test", "wild.test", "127.0.0.2", "", "bad name"}) {
        SCOPED_TRACE(host);
        const TWireloTlsCertificateVerdict verdict = Verify("leaf", host);
        ExpectRefused(verdict, TFailure::cfHostMismatch);
        EXPECT_NE(verdict.Text.find(std::string("\"") + host + "\""), std::string::npos) << verdict.Text;
    }
    // The chain is judged before the name: an expired leaf for the wrong host is expired.
    ExpectRefused(Verify("leaf-expired", "other.test"), TFailure::cfExpired);
}

TEST_F(TlsVerifyTest, EachReasonHasItsAlert) {
    const std::pair<TFailure, uint8_t> table[] = {
        {TFailure::cfMalformed, alert::kBadCertificate},
        {TFailure::cfUntrusted, alert::kUnknownCa},
        {TFailure::cfExpired, alert::kCertificateExpired},
        {TFailure::cfNotYetValid, alert::kCertificateExpired},
        {TFailure::cfBadSignature, alert::kBadCertificate},
        {TFailure::cfWeakAlgorithm, alert::kUnsupportedCertificate},
        {TFailure::cfUnsupported, alert::kUnsupportedCertificate},
        {TFailure::cfNotCa, alert::kCertificateUnknown},
        {TFailure::cfNameConstraints, alert::kCertificateUnknown},
        {TFailure::cfWrongPurpose, alert::kCertificateUnknown},
        {TFailure::cfHostMismatch, alert::kBadCertificate},
        {TFailure::cfPinMismatch, alert::kBadCertificate},
    };
    for (const auto& [reason, code] : table) EXPECT_EQ(CertificateFailureAlert(reason), code) << int(reason);

    // The verdict carries it: an unknown root is unknown_ca, an expired leaf certificate_expired.
    TWireloTlsServerTrust otherRoot = Trust();
    otherRoot.Anchors = pki_->Store({"root2"});
    EXPECT_EQ(Verify("leaf", "leaf.test", false, otherRoot).AlertCode, alert::kUnknownCa);
    EXPECT_EQ(Verify("leaf-expired", "leaf.test").AlertCode, alert::kCertificateExpired);
}

TEST_F(TlsVerifyTest, DefaultsAreTheClockAndTheSystemAnchors) {
    TWireloTlsServerTrust now;  // the system clock
    now.Anchors = pki_->Store({"root"});
    EXPECT_TRUE(Verify("leaf", "leaf.test", false, now).Accepted);
    ExpectRefused(Verify("leaf-future", "leaf.test", false, now), TFailure::cfNotYetValid);
    // The test root is in no system bundle.
    TWireloTlsServerTrust system;
    system.VerifyTime = pki_->Now();
    ExpectRefused(Verify("leaf", "leaf.test", false, system), TFailure::cfUntrusted);
}

TEST_F(TlsVerifyTest, CertificateCheckUsesItsTrust) {
    const TWireloTlsCertificateCheck check = NewCertificateCheck(Trust());
    EXPECT_TRUE(check(pki_->List({"leaf", "int"}), "leaf.test", false).Accepted);
    const TWireloTlsCertificateVerdict refused = check(pki_->List({"leaf", "int"}), "leaf.test", true);
    ExpectRefused(refused, TFailure::cfWrongPurpose);
}

}  // namespace
}  // namespace quenvail::crypto::tls
