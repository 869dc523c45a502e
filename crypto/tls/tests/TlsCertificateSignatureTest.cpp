// Certificate signatures against python3-cryptography: certificates signed with RSA
// PKCS #1 v1.5, RSASSA-PSS and ECDSA over the three curves with mixed hashes, each checked
// with its issuer's key, a wrong key, a key of the other type and a changed bit; then the
// signature algorithm identifiers, PSS parameters included, read from hand-written DER.

#include "crypto/tests/CryptoTestSupport.h"
#include "crypto/tls/Wirelo.Tls.Certificate.Readers.h"
#include "crypto/tls/Wirelo.Tls.Certificate.h"
#include "crypto/tls/tests/CertificateTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace quenvail::crypto::tls {
namespace {

using ::quenvail::crypto::testsupport::Hex;
using ::quenvail::crypto::testsupport::PythonOutputLines;
using Kind = TWireloTlsCertificateSignatureKind;
using Hash = TWireloCryptoHashAlgorithm;

// Prints, per certificate: label, the certificate, certificates carrying the issuer's key,
// another key of that type and a key of the other type, then the expected kind, hash (the
// facade's numbers), PSS salt, weak flag and whether the signature must verify.
constexpr const char* kSignatureGenerator = R"PY(
import datetime
from cryptography import x509
from cryptography.x509.oid import NameOID
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec, rsa, padding

DER = serialization.Encoding.DER
keys = {"rsa": rsa.generate_private_key(65537, 2048), "rsa-other": rsa.generate_private_key(65537, 2048),
        "p256": ec.generate_private_key(ec.SECP256R1()), "p384": ec.generate_private_key(ec.SECP384R1()),
        "p521": ec.generate_private_key(ec.SECP521R1()), "p256-other": ec.generate_private_key(ec.SECP256R1())}

def cert(subject_key, issuer_key, hash_, cn="subject"):
    t = datetime.datetime(2020, 1, 1)
    return (x509.CertificateBuilder().subject_name(x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, cn)]))
            .issuer_name(x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, "issuer")]))
            .public_key(subject_key.public_key()).serial_number(x509.random_serial_number())
            .not_valid_before(t).not_valid_after(t + datetime.timedelta(days=3650))
            .sign(issuer_key, hash_).public_bytes(DER))

HASH_OIDS = {"SHA256": "0609608648016503040201", "SHA384": "0609608648016503040202", "SHA512": "0609608648016503040203"}
def pss_algorithm(hash_, salt):
    h = bytes.fromhex("30" + "0d" + HASH_OIDS[hash_.name.upper()] + "0500")
    mgf = enc(0x30, bytes.fromhex("06092a864886f70d010108") + h)
    params = enc(0x30, enc(0xA0, h) + enc(0xA1, mgf) + enc(0xA2, enc(0x02, salt.to_bytes(1, "big") if salt < 128 else b"\x00" + bytes([salt]))))
    return enc(0x30, bytes.fromhex("06092a864886f70d01010a") + params)

# The builder signs with PKCS #1: the algorithm is swapped in both places and the signed
# part signed again with PSS.
def pss_cert(subject_key, issuer_key, hash_, salt):
    return resign(cert(subject_key, issuer_key, hashes.SHA256()), pss_algorithm(hash_, salt),
                  lambda tbs: issuer_key.sign(tbs, padding.PSS(padding.MGF1(hash_), salt), hash_))

def holder(key):  # a certificate that carries the issuer's key
    return cert(key, keys["p256"], hashes.SHA256(), "holder")

HASHES = {"1": hashes.SHA1(), "3": hashes.SHA256(), "4": hashes.SHA384(), "5": hashes.SHA512()}
rows = [
    ("rsa-pkcs1-sha256", cert(keys["p256"], keys["rsa"], hashes.SHA256()), "rsa", "rsa-other", "p256", "1 3 0 0 1"),
    ("rsa-pkcs1-sha384", cert(keys["p384"], keys["rsa"], hashes.SHA384()), "rsa", "rsa-other", "p256", "1 4 0 0 1"),
    ("rsa-pkcs1-sha512", cert(keys["rsa-other"], keys["rsa"], hashes.SHA512()), "rsa", "rsa-other", "p256", "1 5 0 0 1"),
    ("rsa-pkcs1-sha1", cert(keys["p256"], keys["rsa"], hashes.SHA1()), "rsa", "rsa-other", "p256", "1 1 0 1 0"),
    ("rsa-pss-sha256-salt-32", pss_cert(keys["p256"], keys["rsa"], hashes.SHA256(), 32), "rsa", "rsa-other", "p256", "2 3 32 0 1"),
    ("rsa-pss-sha384-salt-0", pss_cert(keys["p256"], keys["rsa"], hashes.SHA384(), 0), "rsa", "rsa-other", "p256", "2 4 0 0 1"),
    ("rsa-pss-sha512-salt-130", pss_cert(keys["p256"], keys["rsa"], hashes.SHA512(), 130), "rsa", "rsa-other", "p256", "2 5 130 0 1"),
    ("ecdsa-p256-sha512", cert(keys["rsa"], keys["p256"], hashes.SHA512()), "p256", "p256-other", "rsa", "3 5 0 0 1"),
    ("ecdsa-p384-sha256", cert(keys["p256"], keys["p384"], hashes.SHA256()), "p384", "p256", "rsa", "3 3 0 0 1"),
    ("ecdsa-p521-sha384", cert(keys["p256"], keys["p521"], hashes.SHA384()), "p521", "p384", "rsa", "3 4 0 0 1"),
    ("ecdsa-p256-sha1", cert(keys["p256"], keys["p256"], hashes.SHA1()), "p256", "p256-other", "rsa", "3 1 0 1 0"),
]
holders = {name: holder(key).hex() for name, key in keys.items()}
for label, der, issuer, wrong, other_type, expected in rows:
    # The oracle's own verdict on the signature.
    c = x509.load_der_x509_certificate(der)
    hash_ = HASHES[expected.split()[1]]
    pub = keys[issuer].public_key()
    try:
        if isinstance(pub, rsa.RSAPublicKey):
            if label.startswith("rsa-pss"):
                salt = int(expected.split()[2])
                pub.verify(c.signature, c.tbs_certificate_bytes, padding.PSS(padding.MGF1(hash_), salt), hash_)
            else:
                pub.verify(c.signature, c.tbs_certificate_bytes, padding.PKCS1v15(), hash_)
        else:
            pub.verify(c.signature, c.tbs_certificate_bytes, ec.ECDSA(hash_))
    except Exception as e:
        raise SystemExit("%s does not verify: %r" % (label, e))
    print(label, der.hex(), holders[issuer], holders[wrong], holders[other_type], expected)
)PY";

// One line of the generator's output, decoded. The five numbers stay plain integers because the
// generator prints them that way, and the test casts the reader's enums and flags to int to
// compare them.
struct TSigned {
    std::string Label;
    TBytes Der;
    // The three keys come from separate holder certificates and not from Der, whose own public key
    // belongs to its subject and says nothing about who signed it.
    std::shared_ptr<TWireloTlsPeerKey> IssuerKey;
    std::shared_ptr<TWireloTlsPeerKey> WrongKey;
    std::shared_ptr<TWireloTlsPeerKey> OtherTypeKey;
    // In the generator's rows 1 is PKCS #1 v1.5, 2 is PSS and 3 is ECDSA. Inside this struct the
    // names Kind and Hash mean these members, not the aliases declared above.
    int Kind = 0;
    int Hash = 0;
    // Zero for PKCS #1 and ECDSA rows as well as for a PSS signature made with an empty salt, so
    // Kind has to be read together with it.
    int Salt = 0;
    int Weak = 0;
    // Kept apart from the mathematical result: the generator has already verified the two SHA-1
    // signatures with the oracle, yet their rows carry 0 here because the client must refuse the
    // hash.
    int Verifies = 0;
};

// The generator hands keys over as certificates that carry them, since this factory starts from
// certificate DER. The holder's own signature and issuer play no part in the tests.
std::shared_ptr<TWireloTlsPeerKey> KeyOf(const std::string& hex) {
    return TWireloTlsPeerKey::CreateFromCertificate(Hex(hex));
}

// The rows are made once for the suite because they need a Python run with RSA key generation. The
// tests share them and must treat them as read-only, copying a certificate before changing it.
class CertificateSignatureTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        rows_ = new std::vector<TSigned>();
        // The helpers have to come first in the script: the generator calls enc and resign without
        // defining them.
        for (const std::string& line : PythonOutputLines(std::string(testsupport::kPythonDerHelpers) + kSignatureGenerator, "")) {
            std::istringstream words(line);
            TSigned row;
            std::string der, issuer, wrong, other;
            // The order must follow the generator's print call: label, certificate, issuer, wrong
            // key, other type, then the expected numbers. For example "2 3 32 0 1" becomes Kind 2,
            // Hash 3, Salt 32, Weak 0, Verifies 1.
            words >> row.Label >> der >> issuer >> wrong >> other >> row.Kind >> row.Hash >> row.Salt >> row.Weak >>
                row.Verifies;
            row.Der = Hex(der);
            row.IssuerKey = KeyOf(issuer);
            row.WrongKey = KeyOf(wrong);
            row.OtherTypeKey = KeyOf(other);
            rows_->push_back(row);
        }
    }
    // The keys are held by shared pointers inside the rows, so deleting the vector releases the
    // suite's references to them too.
    static void TearDownTestSuite() { delete rows_; }

    // Valid between SetUpTestSuite and TearDownTestSuite. Tests may keep pointers to its elements,
    // because nothing is added once the set-up has returned.
    static std::vector<TSigned>* rows_;
};

std::vector<TSigned>* CertificateSignatureTest::rows_ = nullptr;

// Takes each row through the parser and then the verifier: first the algorithm as read, then the
// three keys, then three single changes to the certificate, which must all fail even with the
// issuer's key.
TEST_F(CertificateSignatureTest, OnlyTheIssuersKeyVerifiesTheUnchangedCertificate) {
    // Four PKCS #1, three PSS and four ECDSA rows. Without this check, missing output would leave
    // the loop with nothing to do and the test would pass.
    ASSERT_EQ(rows_->size(), 11u);
    for (const TSigned& row : *rows_) {
        SCOPED_TRACE(row.Label);
        const auto parse = ParseCertificate(row.Der);
        ASSERT_NE(parse.Certificate, nullptr) << parse.ErrorText;
        // A reference into the parse result, which therefore has to live until the end of the loop
        // body.
        const TWireloTlsCertificate& c = *parse.Certificate;
        const TWireloTlsCertificateSignatureAlgorithm& a = c.OuterSignature;
        EXPECT_EQ(int(a.Kind), row.Kind);
        EXPECT_EQ(int(a.Hash), row.Hash);
        // The salt of 130 tests the integer encoding: its top bit is set, so DER writes it as 02
        // 02 00 82, and a reader that took one octet or a signed value would get it wrong.
        EXPECT_EQ(a.PssSaltLength, row.Salt);
        EXPECT_EQ(int(a.WeakHash), row.Weak);
        // X.509 wants the algorithm inside the signed part to equal the one beside the signature.
        // Whole encodings are compared, so differing PSS parameters would show as well.
        EXPECT_EQ(c.InnerSignature.Encoding, a.Encoding);

        // MD5 and SHA-1 signatures are refused even when the issuer made them.
        EXPECT_EQ(VerifyCertificateSignature(c, *row.IssuerKey), row.Verifies != 0);
        // For P-384 and P-521 the wrong key is on another curve, while the RSA and P-256 rows use
        // a second key of the same size. Both kinds of mismatch must end in false.
        EXPECT_FALSE(VerifyCertificateSignature(c, *row.WrongKey));
        // An RSA key offered for an ECDSA signature, or a P-256 key for an RSA one, has to give a
        // plain false and not an exception.
        EXPECT_FALSE(VerifyCertificateSignature(c, *row.OtherTypeKey));

        // A copy, so that the parsed original remains available. It is assigned afresh before each
        // later change, which keeps every check down to one difference.
        TWireloTlsCertificate changed = c;
        // The parsed fields of the copy stay as they were and just the kept bytes differ, so this
        // fails to verify only if the verifier hashes TbsEncoding itself.
        changed.TbsEncoding[changed.TbsEncoding.size() / 2] ^= 0x01;
        EXPECT_FALSE(VerifyCertificateSignature(changed, *row.IssuerKey));
        changed = c;
        // The last octet belongs to the number itself, the RSA value or the s of an ECDSA
        // signature, so the signature's structure stays intact and the arithmetic has to reject
        // it.
        changed.SignatureValue.back() ^= 0x01;
        EXPECT_FALSE(VerifyCertificateSignature(changed, *row.IssuerKey));
        changed = c;
        // Here the form is what breaks: a 2048-bit RSA signature shrinks from 256 to 255 octets,
        // and an ECDSA SEQUENCE announces one octet more than is left.
        changed.SignatureValue.pop_back();
        EXPECT_FALSE(VerifyCertificateSignature(changed, *row.IssuerKey));
    }
}

// The same RSA key can serve both paddings, so the key cannot tell which one was used. The test
// rewrites the parsed algorithm and leaves the key, signed bytes and signature alone.
TEST_F(CertificateSignatureTest, TheAlgorithmNotTheKeyDecidesThePadding) {
    // A PKCS #1 v1.5 signature presented as PSS, and the other way round, must not verify.
    const TSigned* pkcs1 = nullptr;
    // Both pointers start as null so that a renamed label in the generator stops at the assertion
    // below and not at a null dereference.
    const TSigned* pss = nullptr;
    for (const TSigned& row : *rows_) {
        if (row.Label == "rsa-pkcs1-sha256") pkcs1 = &row;
        if (row.Label == "rsa-pss-sha256-salt-32") pss = &row;
    }
    ASSERT_TRUE(pkcs1 != nullptr && pss != nullptr);
    // The certificate is copied out because the parse result is a temporary that ends with this
    // statement.
    TWireloTlsCertificate asPss = *ParseCertificate(pkcs1->Der).Certificate;
    asPss.OuterSignature.Kind = Kind::skRsaPss;
    // 32 is the digest length of SHA-256, a usual PSS salt, so the refusal comes from the padding
    // and not from an odd salt length.
    asPss.OuterSignature.PssSaltLength = 32;
    EXPECT_FALSE(VerifyCertificateSignature(asPss, *pkcs1->IssuerKey));
    TWireloTlsCertificate asPkcs1 = *ParseCertificate(pss->Der).Certificate;
    // The hash is left at SHA-256, the one the signature was made with, so the kind of padding is
    // what the verifier has to trip over.
    asPkcs1.OuterSignature.Kind = Kind::skRsaPkcs1;
    EXPECT_FALSE(VerifyCertificateSignature(asPkcs1, *pss->IssuerKey));
    // The salt length is part of the check.
    TWireloTlsCertificate otherSalt = *ParseCertificate(pss->Der).Certificate;
    // The signature was made with 32. In a 256-octet PSS block with SHA-256 the separator follows
    // 190 zero octets for salt 32, but 202 for salt 20, so the check finds it in the wrong place.
    otherSalt.OuterSignature.PssSaltLength = 20;
    EXPECT_FALSE(VerifyCertificateSignature(otherSalt, *pss->IssuerKey));
}

// Calls the identifier reader directly, without a certificate around it. A row ends in one of
// three ways: refused with a text, read but of unknown kind, or read with kind, hash, salt and
// weakness known.
TEST(CertificateSignatureAlgorithm, IdentifiersAndPssParametersReadStrictly) {
    struct TRow {
        const char* Label;
        const char* Der;
        // False means the encoding breaks the rules for that algorithm, as with ECDSA followed by
        // NULL parameters. A well-formed identifier the client cannot use, such as PSS with
        // SHA-224, is still readable.
        bool Readable;
        // Becomes skUnknown when PSS uses another mask function, a mask hash unlike the signature
        // hash, or trailer 2. For unreadable rows this column is filler and is not compared.
        Kind ExpectedKind;
        Hash ExpectedHash;
        // An empty PSS parameter sequence means salt 20 by default, while a203020100 states 0
        // outright. The two must not be confused, so there is a row for each.
        int32_t Salt;
        // Set for MD5 and SHA-1. Such an identifier keeps its real kind and hash, so weakness is
        // reported separately and does not turn into skUnknown.
        bool Weak;
    };
    // clang-format off
    const TRow rows[] = {
        {"pss-defaults", "300d06092a864886f70d01010a3000", true, Kind::skRsaPss, Hash::haSHA1, 20, true},
        {"pss-sha256-salt-default", "303c06092a864886f70d01010a302fa00f300d06096086480165030402010500a11c301a06092a864886f70d010108300d06096086480165030402010500",
         true, Kind::skRsaPss, Hash::haSHA256, 20, false},
        {"pss-sha384-salt-0-hash-parameters-absent", "303f06092a864886f70d01010a3032a00d300b0609608648016503040202a11c301a06092a864886f70d010108300d06096086480165030402020500a203020100",
         true, Kind::skRsaPss, Hash::haSHA384, 0, false},
        {"pss-trailer-1", "304606092a864886f70d01010a3039a00f300d06096086480165030402010500a11c301a06092a864886f70d010108300d06096086480165030402010500a203020120a303020101",
         true, Kind::skRsaPss, Hash::haSHA256, 32, false},
        {"pss-mask-hash-differs", "303d06092a864886f70d01010a3030a00f300d06096086480165030402010500a118301606092a864886f70d010108300906052b0e03021a0500a203020120",
         true, Kind::skUnknown, Hash::haSHA256, 0, false},
        {"pss-other-mask-function", "303b06092a864886f70d01010a302ea00f300d06096086480165030402010500a116301406032a0304300d06096086480165030402010500a203020120",
         true, Kind::skUnknown, Hash::haSHA256, 0, false},
        {"pss-trailer-2", "304606092a864886f70d01010a3039a00f300d06096086480165030402010500a11c301a06092a864886f70d010108300d06096086480165030402010500a203020120a303020102",
         true, Kind::skUnknown, Hash::haSHA256, 0, false},
        {"pss-sha224", "304106092a864886f70d01010a3034a00f300d06096086480165030402040500a11c301a06092a864886f70d010108300d06096086480165030402040500a20302011c",
         true, Kind::skUnknown, Hash::haSHA256, 0, false},
        {"pss-without-parameters", "300b06092a864886f70d01010a", false, Kind::skUnknown, Hash::haSHA256, 0, false},
        {"pss-parameters-not-sequence", "300d06092a864886f70d01010a0500", false, Kind::skUnknown, Hash::haSHA256, 0, false},
        {"rsa-sha256-null", "300d06092a864886f70d01010b0500", true, Kind::skRsaPkcs1, Hash::haSHA256, 0, false},
        {"rsa-sha512-absent", "300b06092a864886f70d01010d", true, Kind::skRsaPkcs1, Hash::haSHA512, 0, false},
        {"rsa-sha256-integer-parameters", "300e06092a864886f70d01010b020101", false, Kind::skUnknown, Hash::haSHA256, 0, false},
        {"md5-rsa", "300d06092a864886f70d0101040500", true, Kind::skRsaPkcs1, Hash::haMD5, 0, true},
        {"ecdsa-sha384", "300a06082a8648ce3d040303", true, Kind::skEcdsa, Hash::haSHA384, 0, false},
        {"ecdsa-sha256-null", "300c06082a8648ce3d0403020500", false, Kind::skUnknown, Hash::haSHA256, 0, false},
        {"ecdsa-sha1", "300906072a8648ce3d0401", true, Kind::skEcdsa, Hash::haSHA1, 0, true},
        {"sha224-rsa", "300d06092a864886f70d01010e0500", true, Kind::skUnknown, Hash::haSHA256, 0, false},
        {"two-parameters", "300f06092a864886f70d01010b05000500", false, Kind::skUnknown, Hash::haSHA256, 0, false},
        {"trailing-byte", "300d06092a864886f70d01010b050000", false, Kind::skUnknown, Hash::haSHA256, 0, false},
    };
    // clang-format on
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Label);
        const TBytes der = Hex(row.Der);
        // Declared inside the loop so that one row's values cannot pass for the next row's result.
        TWireloTlsCertificateSignatureAlgorithm a;
        const certdetail::TCertificateReadResult read = certdetail::ReadSignatureAlgorithm(der, a);
        EXPECT_EQ(bool(read), row.Readable) << read;
        if (!row.Readable) {
            // Just the start of the text is fixed here. The contents of the algorithm after a
            // refusal are not looked at.
            EXPECT_EQ(read.Text().rfind("Certificate signature algorithm ", 0), 0u) << read.Text();
            continue;
        }
        EXPECT_EQ(a.Kind, row.ExpectedKind);
        // Checked for unknown kinds as well: the encoding covers the whole identifier with its tag
        // and length, which allows the inner and outer algorithms to be compared without
        // understanding them.
        EXPECT_EQ(a.Encoding, der);
        // For an unknown kind the hash, salt and weak columns of the table hold filler, so nothing
        // may be concluded from them.
        if (row.ExpectedKind == Kind::skUnknown) continue;
        EXPECT_EQ(a.Hash, row.ExpectedHash);
        EXPECT_EQ(a.PssSaltLength, row.Salt);
        EXPECT_EQ(a.WeakHash, row.Weak);
    }
}

}  // namespace
}  // namespace quenvail::crypto::tls
