// The certificate reader: the fields of the signed part, the validity period, the subject's
// key, and the fingerprint of that key.

#include "crypto/tls/Wirelo.Tls.Certificate.h"

#include "crypto/asn1/Wirelo.Crypto.Asn1.Der.h"
#include "crypto/tls/Wirelo.Tls.Certificate.Readers.h"

#include <memory>
#include <string>
#include <utility>

namespace quenvail::crypto::tls {

namespace {

using TResult = certdetail::TCertificateReadResult;
using TKind = certdetail::TCertificateReadKind;

// Builds the failure result for errors found after the DER has parsed; the offset is a plain 0
// because these checks have no byte position to report. An empty `{}` result counts as success.
TResult Unreadable(std::string text) { return TResult(TKind::Unreadable, std::move(text), 0); }

// The version field: absent means v1; v1 to v3 are known.
TResult ReadVersion(const TWireloCryptoAsn1Document& document, int32_t& version) {
    version = 1;
    if (!document.HasElement("Version")) return {};
    TBytes value;
    if (!document.ReadInteger("Version", value)) return Unreadable("Certificate version is malformed");
    // The encoded number is one less than the version: 0 gives v1 and 2 gives v3, while 3 or
    // anything longer than one byte is refused.
    if (value.size() != 1 || value[0] > 2) return Unreadable("Certificate version is not supported");
    version = int32_t(value[0]) + 1;
    return {};
}

// Each byte after the first counts 8 bits, and the first counts only up to its highest set bit: 01
// 00 01 gives 2 * 8 + 1 = 17. The magnitude must come without leading zero bytes, as 00 01 would
// give 8 instead of 1.
int32_t BitLength(const TBytes& magnitude) {
    if (magnitude.empty()) return 0;
    int32_t bits = int32_t(magnitude.size() - 1) * 8;
    for (uint8_t lead = magnitude[0]; lead != 0; lead >>= 1) ++bits;
    return bits;
}

// The RSA modulus length of a key the key reader refused, when the key is an RSAPublicKey
// at all.
int32_t RefusedRsaKeyBits(const TWireloCryptoAsn1Document& document) {
    std::string algorithm;
    TBytes keyBits;
    if (!document.ReadOid("PublicKeyAlgorithm", algorithm) || algorithm != "1.2.840.113549.1.1.1" ||
        !document.ReadBitString("SubjectPublicKey", keyBits))
        return 0;
    // The bit string wraps a second DER structure, so the modulus needs a read of its own. Any
    // failure here yields 0, meaning no size is known.
    const TWireloCryptoAsn1DocumentRead rsaKey =
        TWireloCryptoAsn1Document::Read(TWireloCryptoAsn1Format::afRsaPublicKey, keyBits);
    TBytes modulus;
    if (!rsaKey.Document || !rsaKey.Document->ReadInteger("PubMod", modulus)) return 0;
    return BitLength(modulus);
}

int32_t CurveBits(TWireloCryptoCurve curve) {
    switch (curve) {
        case TWireloCryptoCurve::ecP256: return 256;
        case TWireloCryptoCurve::ecP384: return 384;
        case TWireloCryptoCurve::ecP521: return 521;
    }
    return 0;
}

// Returns no result on purpose: a key that cannot be used leaves Key null and the certificate
// still reads, so CheckOwn can later refuse it as cfWeakAlgorithm rather than as malformed.
void ReadKey(const TWireloCryptoAsn1Document& document, TWireloTlsCertificate& certificate) {
    certificate.Key = TWireloTlsPeerKey::ReadFromDocument(document).Key;
    const TWireloTlsPeerKey* key = certificate.Key.get();
    if (key == nullptr)
        certificate.KeyBits = RefusedRsaKeyBits(document);
    else if (key->KeyType() == TWireloTlsPeerKeyType::pkRsa)
        certificate.KeyBits = BitLength(key->Modulus());
    else
        certificate.KeyBits = CurveBits(key->Curve());
}

// Fills c step by step, so after a failure c is only partly set and must be dropped, as
// ParseCertificate does.
TResult Read(const TBytes& der, TWireloTlsCertificate& c) {
    const TWireloCryptoAsn1DocumentRead read = TWireloCryptoAsn1Document::Read(TWireloCryptoAsn1Format::afCertificate, der);
    if (!read.Document) return TResult(TKind::Unreadable, "Certificate is malformed", read.Result.Offset());
    // d refers into read, which therefore has to live until the last field is taken.
    const TWireloCryptoAsn1Document& d = *read.Document;
    c.Der = der;
    // The version comes first because the checks on unique identifiers and extensions below depend
    // on it.
    if (TResult version = ReadVersion(d, c.Version); !version) return version;
    if (!d.ReadEncoded("TBSCertificate", c.TbsEncoding) || !d.ReadInteger("SerialNumber", c.SerialNumber) ||
        !d.ReadEncoded("Issuer", c.IssuerName) || !d.ReadEncoded("Subject", c.SubjectName) ||
        !d.ReadEncoded("SubjectPublicKeyInfo", c.SubjectPublicKeyInfo))
        return Unreadable("Certificate is malformed");
    // The order of the two times is not checked here; if they are reversed, CheckOwn refuses the
    // certificate at any time.
    if (!d.ReadUnixTime("NotBefore", c.NotBefore) || !d.ReadUnixTime("NotAfter", c.NotAfter))
        return Unreadable("Certificate validity time is malformed");
    // The signature BIT STRING holds whole octets.
    TBytes signatureEncoding;
    if (!d.ReadEncoded("SignatureValue", signatureEncoding)) return Unreadable("Certificate is malformed");
    TWireloCryptoDerWalker signature(signatureEncoding);
    uint8_t unusedBits = 0;
    c.SignatureValue = signature.BitString(signature.Next(der::kBitString), unusedBits);
    // Failure is tested before unusedBits, so the count is judged only after a successful walk.
    if (signature.Failed()) return Unreadable("Certificate is malformed");
    if (unusedBits != 0) return Unreadable("Certificate signature value is malformed");
    // Both algorithm fields go through the same reader, but their equality is left to
    // CheckSignature, which compares the two Encoding values.
    for (const auto& field : {std::pair{"Signature", &c.InnerSignature},
                              std::pair{"SignatureAlgorithm", &c.OuterSignature}}) {
        TBytes encoding;
        if (!d.ReadEncoded(field.first, encoding)) return Unreadable("Certificate is malformed");
        if (TResult algorithm = certdetail::ReadSignatureAlgorithm(encoding, *field.second); !algorithm) return algorithm;
    }
    if (c.Version == 1 && (d.HasElement("IssuerUniqueID") || d.HasElement("SubjectUniqueID")))
        return Unreadable("Certificate version 1 has unique identifiers");
    // Without extensions the defaults stay: HasBasicConstraints is false, so CheckIssuer will not
    // accept this certificate as an issuer, even when it is an anchor.
    if (d.HasElement("Extensions")) {
        if (c.Version != 3) return Unreadable("Certificate extensions need version 3");
        TBytes extensions;
        if (!d.ReadEncoded("Extensions", extensions)) return Unreadable("Certificate is malformed");
        if (TResult extensionsRead = certdetail::ReadExtensions(extensions, c); !extensionsRead) return extensionsRead;
    }
    ReadKey(d, c);
    return {};
}

}  // namespace

// The certificate is handed over only after a complete read; otherwise the pointer stays null and
// ErrorText carries the reason.
TWireloTlsCertificateParse ParseCertificate(const TBytes& der) {
    TWireloTlsCertificateParse result;
    auto certificate = std::make_shared<TWireloTlsCertificate>();
    if (const TResult read = Read(der, *certificate); !read)
        result.ErrorText = read.Text();
    else
        result.Certificate = std::move(certificate);
    return result;
}

TBytes SubjectKeyFingerprint(const TWireloTlsCertificate& certificate) {
    // The hash covers the algorithm identifier as well as the key bits, so a renewed certificate
    // with an identical SubjectPublicKeyInfo keeps its fingerprint.
    return ComputeHash(TWireloCryptoHashAlgorithm::haSHA256, certificate.SubjectPublicKeyInfo);
}

}  // namespace quenvail::crypto::tls
