// Certificates and keys through the reader and the facade's document: a certificate
// written by hand in its variants and one made by openssl at test time, the facade's
// messages, and the modulus of a 2048-bit RSA key without its sign octet.

#include "crypto/Wirelo.Crypto.Functions.h"
#include "crypto/Wirelo.Crypto.h"
#include "crypto/asn1/Wirelo.Crypto.Asn1.h"
#include "crypto/asn1/tests/Asn1TestCertificate.h"
#include "crypto/tests/CryptoTestSupport.h"
#include "tests/support/ScopedEnv.h"

#include <gtest/gtest.h>

#include <ctime>
#include <fstream>
#include <iterator>
#include <string>

namespace quenvail::crypto {
namespace {

using asn1test::BuildCertificate;
using asn1test::TCertificateParts;
using testsupport::CryptoErrorOf;
using testsupport::Hex;
using testsupport::ToHex;
using TCode = TWireloCryptoErrorCode;
using TDesc = TWireloCryptoASN1Description;
using TDT = TWireloCryptoASN1DataType;

TEST(Asn1DocumentTest, HandMadeCertificateLoadsWithAndWithoutVersion) {
    ::quenvail::testsupport::ScopedEnv tz("TZ", std::string("UTC0"));
    // The C library keeps the zone it read last, so a changed TZ counts for sure once tzset has
    // run.
    tzset();
    for (const bool withVersion : {true, false}) {
        SCOPED_TRACE(withVersion ? "with Version" : "without Version");
        TCertificateParts parts;
        parts.withVersion = withVersion;
        TWireloCryptoASN1Compiler document;
        ASSERT_TRUE(document.Load(TDesc::asn1_CERTIFICATE_DESC, BuildCertificate(parts)));
        // An optional element the certificate leaves out is still found by name, as an empty
        // element; FindElement does not answer with null for it.
        EXPECT_EQ(document.FindElement("Version")->IsEmpty(), !withVersion);
        if (withVersion) {
            EXPECT_EQ(ToHex(document.FindElement("Version")->AsIntegerBytes()), "02");
        }
        // The top bit of 9a is set, so the INTEGER carries a zero octet before it, which
        // AsIntegerBytes drops; without that octet the serial would be negative and raise here.
        EXPECT_EQ(ToHex(document.FindElement("SerialNumber")->AsIntegerBytes()), "9a01");
        EXPECT_EQ(document.FindElement("TbsSignatureAlgorithm")->AsOid(), "1.2.840.10045.4.3.2");
        TWireloCryptoLexemInfo& key = *document.FindElement("SubjectPublicKey");
        EXPECT_EQ(key.DataType(), TDT::dtBit);
        // AsBytes leaves out the octet that counts unused bits, so the value begins at the 04 of
        // the key.
        EXPECT_EQ(ToHex(key.AsBytes()), "0411223344");
        EXPECT_EQ(document.FindElement("PublicKeyAlgorithm")->AsOid(), "1.2.840.10045.2.1");
        EXPECT_EQ(document.FindElement("PublicKeyParameters")->AsOid(), "1.2.840.10045.3.1.7");
        // The first "AttrValue" is the issuer's; its type came from the document.
        TWireloCryptoLexemInfo& issuerName = *document.FindElement("AttrValue");
        EXPECT_EQ(issuerName.DataType(), TDT::dtUTF8String);
        EXPECT_EQ(issuerName.AsUnicodeText(), "Issuer");
        // A search from an element stays below it, so this reaches the subject's "AttrValue",
        // where the same name asked of the document gives the issuer's.
        TWireloCryptoLexemInfo& subject = *document.FindElement("Subject");
        EXPECT_EQ(subject.GetItemCount(), 1u);
        EXPECT_EQ(subject.FindElement("AttrValue").AsUnicodeText(), "Test CA");

        TWireloCryptoLexemInfo& notBefore = *document.FindElement("NotBefore");
        EXPECT_EQ(notBefore.DataType(), TDT::dtUTCTime);
        // For a choice, DataType tells the alternative the document took and DeclaredType what the
        // schema says.
        EXPECT_EQ(notBefore.DeclaredType(), TDT::dtSimpleChoice);
        EXPECT_EQ(notBefore.AsUnicodeText(), "2024-01-01 00:00:00");
        TWireloCryptoLexemInfo& notAfter = *document.FindElement("NotAfter");
        EXPECT_EQ(notAfter.DataType(), TDT::dtGeneralizedTime);
        EXPECT_EQ(notAfter.AsUnicodeText(), "2049-12-31 23:59:59");
        EXPECT_LT(notBefore.AsUtcDateTime(), notAfter.AsUtcDateTime());

        // One repetition per extension; the first one found is the first in the document.
        TWireloCryptoLexemInfo& extensions = *document.FindElement("Extensions");
        ASSERT_EQ(extensions.GetItemCount(), 2u);
        EXPECT_EQ(extensions.GetItem(1).FindElement("ExtnID").AsOid(), "2.5.29.15");
        // Critical defaults to false and DER leaves defaults out, so a caller meets an empty
        // element here and not a stored false.
        EXPECT_TRUE(extensions.GetItem(1).FindElement("Critical").IsEmpty());
        EXPECT_EQ(document.FindElement("ExtnID")->AsOid(), "2.5.29.19");
        EXPECT_TRUE(document.FindElement("Critical")->AsBoolean());
        // The text of an octet string is its content in hex with spaces: here a SEQUENCE holding
        // the BOOLEAN true.
        EXPECT_EQ(document.FindElement("ExtnValue")->AsUnicodeText(), "30 03 01 01 FF");
        EXPECT_EQ(document.FindElement("IssuerUniqueID")->IsEmpty(), true);
        EXPECT_EQ(ToHex(document.FindElement("SignatureValue")->AsBytes()), "3006020101020102");

        // The signature value is an ECDSA signature of its own.
        TWireloCryptoASN1Compiler signature;
        // The content of the bit string, 30 06 02 01 01 02 01 02, is a whole DER document: a
        // sequence with R = 1 and S = 2.
        ASSERT_TRUE(signature.Load(TDesc::asn1_EC_SIGN_DESC, document.FindElement("SignatureValue")->AsBytes()));
        EXPECT_EQ(ToHex(signature.FindElement("S")->AsIntegerBytes()), "02");
    }
    tzset();
}

TEST(Asn1DocumentTest, CertificateVariantsLoadOrFail) {
    struct Variant {
        const char* what;
        TCertificateParts parts;
        // False with seInternalError as the code stands for Load answering false; false with
        // another code stands for raising it.
        bool loads;
        TCode code;  // when it raises; seInternalError: it does not raise
    };
    // These parts start from the defaults of the certificate that loads above and change one
    // aspect, so the outcome belongs to that change.
    TCertificateParts fraction;
    fraction.notBeforeTag = 0x18;
    fraction.notBefore = "20240101000000.5Z";
    TCertificateParts offset;
    offset.notAfter = "20491231235959+0100";
    TCertificateParts at;
    at.name = "ca@example";
    TCertificateParts teletex;
    teletex.nameTag = 0x14;
    // The length is given because the text holds a zero octet; the literal alone would end after
    // FF.
    teletex.name = std::string("\xFF\x00@\x1B", 4);
    TCertificateParts real;
    // Tag 09 is REAL. It raises, where a time of the wrong type further down is merely refused.
    real.nameTag = 0x09;
    real.name = "\x03";
    TCertificateParts noParameters;
    noParameters.keyAlgorithm = {0x2B, 0x65, 0x70};
    noParameters.keyParameters = {};
    TCertificateParts padBits;
    // The first octet says 3 unused bits. 28 is 0010 1000, with its last three bits clear as DER
    // wants; the 24 of looseBits is 0010 0100 and has one of them set.
    padBits.publicKey = {0x03, 0x04, 0x11, 0x28};
    TCertificateParts looseBits;
    looseBits.publicKey = {0x03, 0x04, 0x11, 0x24};
    TCertificateParts noExtensions;
    noExtensions.withExtensions = false;
    TCertificateParts timeTag;
    // Tag 13 is PrintableString, no alternative of the validity time, so the choice matches
    // nothing and Load answers false.
    timeTag.notBeforeTag = 0x13;
    timeTag.notBefore = "X";
    const std::vector<Variant> variants = {
        {"fractional GeneralizedTime", fraction, false, TCode::seCannotConvert},
        {"GeneralizedTime with an offset", offset, false, TCode::seCannotConvert},
        {"PrintableString with at sign", at, false, TCode::seInternalError},
        {"T61String with any octets", teletex, true, TCode::seInternalError},
        {"REAL attribute value", real, false, TCode::seInvalidDataFormat},
        {"key without parameters", noParameters, true, TCode::seInternalError},
        {"bit string with clear pad bits", padBits, true, TCode::seInternalError},
        {"bit string with set pad bits", looseBits, false, TCode::seInternalError},
        {"no extensions", noExtensions, true, TCode::seInternalError},
        {"validity time of another type", timeTag, false, TCode::seInternalError},
    };
    for (const Variant& v : variants) {
        SCOPED_TRACE(v.what);
        TWireloCryptoASN1Compiler document;
        bool loaded = false;
        // The flag loaded stays false when Load raises, since the assignment is then not reached;
        // that is why raising rows also have loads = false.
        const auto error = CryptoErrorOf([&] { loaded = document.Load(TDesc::asn1_CERTIFICATE_DESC, BuildCertificate(v.parts)); });
        EXPECT_EQ(loaded, v.loads) << error.first;
        EXPECT_EQ(error.second, v.code) << error.first;
        // Without an exception CryptoErrorOf gives an empty message and seInternalError. The
        // message check keeps a real exception with that code from passing as silence.
        EXPECT_EQ(error.first.empty(), v.code == TCode::seInternalError) << error.first;
    }
}

// Every repetition is a copy of its schema template, hundreds of bytes for two bytes of
// input (an empty name part, 31 00). A certificate stuffed with them is refused before it
// can make the reader hold hundreds of times its own size; real ones stay far below.
TEST(Asn1DocumentTest, RepetitionsAreBoundedPerDocument) {
    TCertificateParts parts;
    parts.emptyIssuerRdns = 200;
    TWireloCryptoASN1Compiler document;
    ASSERT_TRUE(document.Load(TDesc::asn1_CERTIFICATE_DESC, BuildCertificate(parts)));
    EXPECT_EQ(document.FindElement("Issuer")->GetItemCount(), 201u);

    parts.emptyIssuerRdns = 20000;
    const auto [message, code] =
        CryptoErrorOf([&] { (void)document.Load(TDesc::asn1_CERTIFICATE_DESC, BuildCertificate(parts)); });
    EXPECT_EQ(message, "ASN.1 document holds too many repeated elements");
    // The code is the same one CryptoErrorOf gives for no exception, so the message check above is
    // what proves the refusal.
    EXPECT_EQ(code, TCode::seInternalError);
}

TEST(Asn1DocumentTest, FacadeReadsTheKeyAndReportsItsFailures) {
    TCertificateParts noParameters;
    noParameters.keyAlgorithm = {0x2B, 0x65, 0x70};
    noParameters.keyParameters = {};
    const TWireloCryptoAsn1Document certificate(TWireloCryptoAsn1Format::afCertificate, BuildCertificate(noParameters));
    EXPECT_EQ(certificate.GetOid("PublicKeyAlgorithm"), "1.3.101.112");
    EXPECT_EQ(ToHex(certificate.GetBitString("SubjectPublicKey")), "0411223344");
    // The element is in the schema but left out here. The facade raises for it as not found,
    // unlike FindElement of the compiler, which gives an empty element.
    const auto missing = CryptoErrorOf([&] { (void)certificate.GetOid("PublicKeyParameters"); });
    EXPECT_EQ(missing.first, "ASN.1 element 'PublicKeyParameters' was not found");
    EXPECT_EQ(missing.second, TCode::seElementNotFound);
    const auto empty = CryptoErrorOf([&] { (void)certificate.FindElement(""); });
    EXPECT_EQ(empty.first, "ASN.1 element name must not be empty");
    EXPECT_EQ(empty.second, TCode::seInternalError);
    EXPECT_EQ(CryptoErrorOf([&] { (void)certificate.GetInteger("PublicKeyAlgorithm"); }).second, TCode::seCannotConvert);

    TBytes truncated = BuildCertificate({});
    // With the last octet gone the outer length reaches one past the input. The reader answers
    // that with false, not an exception, and the facade turns it into its own message.
    truncated.resize(truncated.size() - 1);
    const auto malformed = CryptoErrorOf([&] { TWireloCryptoAsn1Document(TWireloCryptoAsn1Format::afCertificate, truncated); });
    EXPECT_EQ(malformed.first, "The ASN.1 document is malformed");
    EXPECT_EQ(malformed.second, TCode::seInternalError);

    // Format 5 is refused before the bytes are looked at (these would raise otherwise).
    const auto unsupported = CryptoErrorOf([] { TWireloCryptoAsn1Document(TWireloCryptoAsn1Format(5), Hex("3080")); });
    EXPECT_EQ(unsupported.first, "Unsupported ASN.1 format");

    // Encoding errors of the reader pass through unchanged.
    EXPECT_EQ(CryptoErrorOf([] { TWireloCryptoAsn1Document(TWireloCryptoAsn1Format::afRsaPublicKey, Hex("3080")); }).second,
              TCode::seInvalidDataFormat);

    const TWireloCryptoAsn1Document signature(TWireloCryptoAsn1Format::afEcSignature, Hex("3007020200800201ff"));
    // 02 02 00 80 is 128, and its sign octet is dropped. S is ff, which is -1: the document still
    // loads, and the error comes when S is read.
    EXPECT_EQ(ToHex(signature.GetInteger("R")), "80");
    EXPECT_EQ(CryptoErrorOf([&] { (void)signature.GetInteger("S"); }).second, TCode::seInvalidDataFormat);
}

// The same document read from outside bytes: values come back through the Read...
// getters, and every failure the raising calls above report is an answer here.
TEST(Asn1DocumentTest, ReadAnswersWithoutRaising) {
    TCertificateParts noParameters;
    noParameters.keyAlgorithm = {0x2B, 0x65, 0x70};
    noParameters.keyParameters = {};
    TWireloCryptoAsn1DocumentRead read;
    ASSERT_NO_THROW(read = TWireloCryptoAsn1Document::Read(TWireloCryptoAsn1Format::afCertificate,
                                                            BuildCertificate(noParameters)));
    ASSERT_TRUE(read.Result) << read.Result;
    // This reference points at what read holds, so it must not be used once read is assigned again
    // below.
    const TWireloCryptoAsn1Document& certificate = *read.Document;
    std::string oid;
    TBytes bytes;
    int64_t seconds = 0;
    EXPECT_TRUE(certificate.ReadOid("PublicKeyAlgorithm", oid));
    EXPECT_EQ(oid, "1.3.101.112");
    EXPECT_TRUE(certificate.ReadBitString("SubjectPublicKey", bytes));
    EXPECT_EQ(ToHex(bytes), "0411223344");
    EXPECT_TRUE(certificate.ReadEncoded("Issuer", bytes));
    EXPECT_EQ(bytes, certificate.GetEncoded("Issuer"));
    EXPECT_TRUE(certificate.ReadUnixTime("NotAfter", seconds));
    EXPECT_EQ(seconds, certificate.GetUnixTime("NotAfter"));
    EXPECT_FALSE(certificate.ReadOid("PublicKeyParameters", oid));  // left out
    EXPECT_FALSE(certificate.ReadInteger("PublicKeyAlgorithm", bytes));  // not an INTEGER
    EXPECT_FALSE(certificate.ReadOid("NoSuchElement", oid));

    TBytes truncated = BuildCertificate({});
    truncated.pop_back();
    read = TWireloCryptoAsn1Document::Read(TWireloCryptoAsn1Format::afCertificate, truncated);
    EXPECT_EQ(read.Document, nullptr);
    EXPECT_EQ(read.Result.Kind(), TWireloCryptoAsn1ReadKind::Refused);
    // Asn1DocumentError turns a result into the error the raising constructor gives for the same
    // bytes, with the same message.
    EXPECT_EQ(Asn1DocumentError(read.Result).Message(), "The ASN.1 document is malformed");
    read = TWireloCryptoAsn1Document::Read(TWireloCryptoAsn1Format::afRsaPublicKey, Hex("3080"));
    // An indefinite length is a broken header and counts as malformed; the cut certificate above
    // has sound headers and is refused.
    EXPECT_EQ(read.Result.Kind(), TWireloCryptoAsn1ReadKind::Malformed);
    EXPECT_EQ(Asn1DocumentError(read.Result).Code(), TCode::seInvalidDataFormat);

    read = TWireloCryptoAsn1Document::Read(TWireloCryptoAsn1Format::afEcSignature, Hex("3007020200800201ff"));
    ASSERT_TRUE(read.Result);
    EXPECT_TRUE(read.Document->ReadInteger("R", bytes));
    EXPECT_EQ(ToHex(bytes), "80");
    EXPECT_FALSE(read.Document->ReadInteger("S", bytes));  // negative
}

TBytes ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return TBytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(Asn1DocumentTest, OpensslCertificateGivesItsRsaModulusWithoutTheSignOctet) {
    testsupport::TempDir dir;
    // With -nodes the key file stays unencrypted, so openssl asks for no passphrase; the minute
    // allows for a slow key generation.
    const auto made = ::quenvail::testsupport::RunProcess(
        {"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", dir.File("key.pem"), "-subj",
         "/CN=quenvail asn1 test/O=Test", "-days", "2", "-outform", "DER", "-out", dir.File("cert.der")},
        std::chrono::seconds(60));
    if (!made.Ok()) GTEST_SKIP() << "openssl could not make a certificate: " << made.Describe();
    const auto modulus = ::quenvail::testsupport::RunProcess(
        {"openssl", "x509", "-inform", "DER", "-in", dir.File("cert.der"), "-noout", "-modulus"});
    ASSERT_TRUE(modulus.Ok()) << modulus.Describe();
    // The output is "Modulus=" and hex digits. Without an equals sign find gives npos, npos + 1
    // wraps to 0 and the whole output is kept, so the comparison below shows it.
    std::string expected = modulus.out.substr(modulus.out.find('=') + 1);
    while (!expected.empty() && (expected.back() == '\n' || expected.back() == '\r')) expected.pop_back();

    const TWireloCryptoAsn1Document certificate(TWireloCryptoAsn1Format::afCertificate, ReadAll(dir.File("cert.der")));
    EXPECT_EQ(certificate.GetOid("PublicKeyAlgorithm"), "1.2.840.113549.1.1.1");
    // RSA writes its parameters as an explicit NULL, so the element is present, unlike the key
    // without parameters in the tests above.
    EXPECT_EQ(certificate.FindElement("PublicKeyParameters").DataType(), TDT::dtNull);
    EXPECT_EQ(certificate.FindElement("Version").AsUnicodeText(), "02");
    // The bit string's content is a DER document of its own, an RSA public key, and is read by a
    // second document.
    const TWireloCryptoAsn1Document key(TWireloCryptoAsn1Format::afRsaPublicKey,
                                        certificate.GetBitString("SubjectPublicKey"));
    // The DER INTEGER holds 257 octets; the magnitude is the 256 of the key.
    EXPECT_EQ(key.FindElement("PubMod").Size(), 257);
    // Names are looked up without regard to case: "pubmod" finds PubMod.
    const TBytes n = key.GetInteger("pubmod");
    EXPECT_EQ(n.size(), 256u);
    EXPECT_EQ(BytesToHex(n, " "), BytesToHex(HexToBytes(expected), " "));
    EXPECT_EQ(ToHex(key.GetInteger("PubExp")), "010001");
}

}  // namespace
}  // namespace quenvail::crypto
