// Path building and the chain checks over a small PKI made once by python3-cryptography:
// the server's certificates in any order with extras, alternative issuers after a failing
// one, the authority/subject key identifier ranking, loops and the length bound, the
// anchor's own validity, the CA rules, weak keys and hashes, critical extensions and name
// constraints, and the failure texts.

#include "crypto/tls/Wirelo.Tls.CertificatePath.h"

#include "crypto/tls/Wirelo.Tls.CertificateText.h"
#include "crypto/tls/tests/TestPkiSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace quenvail::crypto::tls {
namespace {

using testsupport::TTestPki;
using TFailure = TWireloTlsCertificateFailure;

class TlsCertificatePathTest : public testsupport::TTestPkiSuite {
protected:
    static TWireloTlsPathResult Validate(const std::vector<std::string>& anchors, const std::vector<TBytes>& sent) {
        return ValidateCertificatePath(sent, *pki_->Store(anchors), pki_->Now());
    }

    // The labels of the path's certificates.
    static std::vector<std::string> Labels(const TWireloTlsPathResult& result) {
        std::vector<std::string> out;
        for (const auto& certificate : result.Path) {
            std::string label = "?";
            for (const char* known : {"leaf", "int", "root", "root2", "int-cross", "self", "leaf-chain-6", "chain-1",
                                      "chain-2", "chain-3", "chain-4", "chain-5", "chain-6", "root-expired"})
                if (pki_->At(known) == certificate->Der) label = known;
            out.push_back(label);
        }
        return out;
    }
};

struct TPathCase {
    const char* what;
    std::vector<std::string> anchors;
    std::vector<std::string> sent;  // leaf first
    TFailure reason;
    std::vector<std::string> path;  // checked when not empty
};

TEST_F(TlsCertificatePathTest, BuildsAndJudgesPaths) {
    const std::vector<std::string> root = {"root"};
    const TPathCase cases[] = {
        {"in order", root, {"leaf", "int"}, TFailure::cfNone, {"leaf", "int", "root"}},
        {"the anchor sent too, out of order", root, {"leaf", "root", "int"}, TFailure::cfNone, {"leaf", "int", "root"}},
        {"unrelated extras and a repeat", root, {"leaf", "loop-x", "chain-3", "int", "self", "int"}, TFailure::cfNone,
         {"leaf", "int", "root"}},
        {"no authority key identifier", root, {"leaf-noaki", "int"}, TFailure::cfNone, {}},
        {"intermediate missing", root, {"leaf"}, TFailure::cfUntrusted, {}},
        {"unknown root", {"root2"}, {"leaf", "int"}, TFailure::cfUntrusted, {}},
        // Same subject: a wrong key or an expired copy first, then the right one.
        {"wrong key, then the issuer", root, {"leaf", "int-wrongkey", "int"}, TFailure::cfNone, {"leaf", "int", "root"}},
        {"expired copy, then the issuer", root, {"leaf", "int-expired", "int"}, TFailure::cfNone,
         {"leaf", "int", "root"}},
        {"only the wrong key", root, {"leaf", "int-wrongkey"}, TFailure::cfBadSignature, {}},
        {"only the expired copy", root, {"leaf", "int-expired"}, TFailure::cfExpired, {}},
        // The issuer whose key identifier matches is tried before a cross-signed copy
        // listed first; an anchor before the server's own copy of the same issuer.
        {"key identifier ranking", {"root", "root2"}, {"leaf", "int-otherski", "int"}, TFailure::cfNone,
         {"leaf", "int", "root"}},
        {"anchor before intermediate", {"root", "int-cross"}, {"leaf", "int"}, TFailure::cfNone, {"leaf", "int-cross"}},
        // The anchor's own validity, and a second anchor of the same name and key.
        {"expired anchor", {"root-expired"}, {"leaf", "int"}, TFailure::cfExpired, {}},
        {"expired anchor, then a valid one", {"root-expired", "root"}, {"leaf", "int"}, TFailure::cfNone,
         {"leaf", "int", "root"}},
        {"loop", root, {"leaf-loop", "loop-x", "loop-y"}, TFailure::cfUntrusted, {}},
        {"self-signed, not an anchor", root, {"self"}, TFailure::cfUntrusted, {}},
        {"leaf is an anchor", {"self"}, {"self"}, TFailure::cfNone, {"self"}},
        {"leaf is an expired anchor", {"self-expired"}, {"self-expired"}, TFailure::cfExpired, {}},
        {"eight certificates", root, {"leaf-chain-6", "chain-1", "chain-2", "chain-3", "chain-4", "chain-5", "chain-6"},
         TFailure::cfNone,
         {"leaf-chain-6", "chain-6", "chain-5", "chain-4", "chain-3", "chain-2", "chain-1", "root"}},
        {"nine certificates", root,
         {"leaf-chain-7", "chain-7", "chain-6", "chain-5", "chain-4", "chain-3", "chain-2", "chain-1"},
         TFailure::cfUntrusted, {}},
        // CA rules of every issuer, the anchor's included.
        {"issuer with cA false", root, {"leaf-noca", "int-noca"}, TFailure::cfNotCa, {}},
        {"issuer without basicConstraints", root, {"leaf-nobc", "int-nobc"}, TFailure::cfNotCa, {}},
        {"issuer without keyCertSign", root, {"leaf-nocertsign", "int-nocertsign"}, TFailure::cfNotCa, {}},
        {"anchor that is no CA", {"root-noca"}, {"leaf-under-noca-root", "int-under-noca-root"}, TFailure::cfNotCa, {}},
        {"pathLen 0, leaf below", root, {"leaf-pathlen0", "int-pathlen0"}, TFailure::cfNone, {}},
        {"pathLen 0, intermediate below", root, {"leaf-below-pathlen0", "int-below-pathlen0", "int-pathlen0"},
         TFailure::cfNotCa, {}},
        // Extensions, keys and algorithms.
        {"critical unknown extension on the issuer", root, {"leaf-critical", "int-critical"}, TFailure::cfUnsupported,
         {}},
        {"critical unknown extension on the leaf", root, {"leaf-own-critical", "int"}, TFailure::cfUnsupported, {}},
        {"non-critical unknown extension", root, {"leaf-noncritical", "int"}, TFailure::cfNone, {}},
        {"RSA-1024 intermediate", root, {"leaf-weakrsa", "int-weakrsa"}, TFailure::cfWeakAlgorithm, {}},
        {"SHA-1 intermediate", root, {"leaf-sha1", "int-sha1"}, TFailure::cfWeakAlgorithm, {}},
        {"SHA-1 on the anchor itself", {"root-sha1"}, {"leaf-under-sha1-root", "int-under-sha1-root"},
         TFailure::cfNone, {}},
        {"RSA-2048 intermediate, SHA-384", root, {"leaf-rsa-pkcs1", "int-rsa"}, TFailure::cfNone, {}},
        {"outer algorithm differs", root, {"leaf-outer-algorithm", "int"}, TFailure::cfBadSignature, {}},
        {"leaf not yet valid", root, {"leaf-future", "int"}, TFailure::cfNotYetValid, {}},
        {"leaf expired", root, {"leaf-expired", "int"}, TFailure::cfExpired, {}},
        // Name constraints bind the leaf.
        {"inside the permitted names", root, {"leaf-nc-inside", "int-nc"}, TFailure::cfNone, {}},
        {"outside the permitted names", root, {"leaf-nc-outside", "int-nc"}, TFailure::cfNameConstraints, {}},
        {"constraint on e-mail names", root, {"leaf-nc-mail", "int-nc-mail"}, TFailure::cfUnsupported, {}},
    };
    for (const TPathCase& c : cases) {
        SCOPED_TRACE(c.what);
        const TWireloTlsPathResult result = Validate(c.anchors, pki_->List(c.sent));
        EXPECT_EQ(result.Reason, c.reason) << result.Text;
        EXPECT_EQ(result.Accepted(), result.Text.empty()) << result.Text;
        if (!result.Accepted()) {
            EXPECT_EQ(result.Text.rfind("TLS server certificate", 0), 0u) << result.Text;
        }
        if (!c.path.empty()) {
            EXPECT_EQ(Labels(result), c.path);
        }
    }
}

TEST_F(TlsCertificatePathTest, UnreadableCertificates) {
    const TBytes garbage = {0x30, 0x03, 0x02, 0x01, 0x01};
    const std::vector<TBytes> none;
    EXPECT_EQ(Validate({"root"}, none).Reason, TFailure::cfMalformed);
    EXPECT_EQ(Validate({"root"}, {garbage, pki_->At("int")}).Reason, TFailure::cfMalformed);
    // An unreadable extra does not matter while a path exists...
    EXPECT_TRUE(Validate({"root"}, {pki_->At("leaf"), garbage, pki_->At("int")}).Accepted());
    // ... and is named when none does.
    const TWireloTlsPathResult result = Validate({"root"}, {pki_->At("leaf"), garbage});
    EXPECT_EQ(result.Reason, TFailure::cfMalformed);
    EXPECT_NE(result.Text.find("certificate 2 sent by the server could not be read"), std::string::npos)
        << result.Text;
}

TEST_F(TlsCertificatePathTest, BadSignatureIsRefused) {
    TBytes leaf = pki_->At("leaf");
    leaf.back() ^= 0x01;  // the last octet of the signature's s
    const TWireloTlsPathResult result = Validate({"root"}, {leaf, pki_->At("int")});
    EXPECT_EQ(result.Reason, TFailure::cfBadSignature);
    EXPECT_NE(result.Text.find("\"leaf.test\" (the server's own certificate)"), std::string::npos) << result.Text;
    EXPECT_NE(result.Text.find("\"Int A\" (certificate 2 sent by the server)"), std::string::npos) << result.Text;
}

TEST_F(TlsCertificatePathTest, SearchStopsAtItsWorkBound) {
    // Forty issuers of the right name and key identifier but the wrong key, then the right
    // one: the search gives up before it, while the right one first is found at once.
    std::vector<std::string> wrongFirst = {"leaf"};
    for (int n = 0; n < 40; ++n) wrongFirst.push_back("int-wrongkey-" + std::to_string(n));
    std::vector<std::string> rightFirst = wrongFirst;
    wrongFirst.push_back("int");
    rightFirst.insert(rightFirst.begin() + 1, "int");
    EXPECT_FALSE(Validate({"root"}, pki_->List(wrongFirst)).Accepted());
    EXPECT_TRUE(Validate({"root"}, pki_->List(rightFirst)).Accepted());
}

TEST_F(TlsCertificatePathTest, FailureTextsNameTheCertificateAndTheDates) {
    const TWireloTlsPathResult expired = Validate({"root"}, pki_->List({"leaf", "int-expired"}));
    EXPECT_EQ(expired.Text, "TLS server certificate refused: \"Int A\" (certificate 2 sent by the server) expired at " +
                                IsoUtcTime(pki_->Now() - 2 * TTestPki::kDay) + " (now " + IsoUtcTime(pki_->Now()) +
                                ")");
    const TWireloTlsPathResult anchor = Validate({"root-expired"}, pki_->List({"leaf", "int"}));
    EXPECT_NE(anchor.Text.find("\"Test Root\" (a trust anchor) expired"), std::string::npos) << anchor.Text;
    const TWireloTlsPathResult missing = Validate({"root"}, pki_->List({"leaf"}));
    EXPECT_NE(missing.Text.find("not trusted"), std::string::npos) << missing.Text;

    EXPECT_EQ(IsoUtcTime(0), "1970-01-01T00:00:00Z");
    EXPECT_EQ(IsoUtcTime(1700000000), "2023-11-14T22:13:20Z");
}

}  // namespace
}  // namespace quenvail::crypto::tls
