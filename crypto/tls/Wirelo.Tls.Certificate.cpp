// The certificate reader: the fields of the signed part, the validity period, the subject's
// key, and the fingerprint of that key.

#include "crypto/tls/Wirelo.Tls.Certificate.h"

#include "crypto/asn1/Wirelo.Crypto.Asn1.Der.h"
#include "crypto/tls/Wirelo.Tls.Certificate.Readers.h"

#include <new>

namespace quenvail::crypto::tls {

namespace {

using certdetail::ECertificateUnreadable;

// Raises ECertificateUnreadable with text when a reader of the document fails.
template <typename TRead>
auto ReadOr(const char* text, TRead read) {
    try {
        return read();
    } catch (const EWireloCryptoError&) {
        throw ECertificateUnreadable(text);
    }
}

// The version field: absent means v1; v1 to v3 are known.
int32_t ReadVersion(const TWireloCryptoAsn1Document& document) {
    if (!document.HasElement("Version")) return 1;
    const TBytes value = ReadOr("Certificate version is malformed", [&] { return document.GetInteger("Version"); });
    if (value.size() != 1 || value[0] > 2) throw ECertificateUnreadable("Certificate version is not supported");
    return int32_t(value[0]) + 1;
}

int32_t BitLength(const TBytes& magnitude) {
    if (magnitude.empty()) return 0;
    int32_t bits = int32_t(magnitude.size() - 1) * 8;
    for (uint8_t lead = magnitude[0]; lead != 0; lead >>= 1) ++bits;
    return bits;
}

// The RSA modulus length of a key the key reader refused, when the key is an RSAPublicKey
// at all.
int32_t RefusedRsaKeyBits(const TWireloCryptoAsn1Document& document) {
    try {
        if (document.GetOid("PublicKeyAlgorithm") != "1.2.840.113549.1.1.1") return 0;
        const TWireloCryptoAsn1Document rsaKey(TWireloCryptoAsn1Format::afRsaPublicKey,
                                               document.GetBitString("SubjectPublicKey"));
        return BitLength(rsaKey.GetInteger("PubMod"));
    } catch (const EWireloCryptoError&) {
        return 0;
    }
}

int32_t CurveBits(TWireloCryptoCurve curve) {
    switch (curve) {
        case TWireloCryptoCurve::ecP256: return 256;
        case TWireloCryptoCurve::ecP384: return 384;
        case TWireloCryptoCurve::ecP521: return 521;
    }
    return 0;
}

void ReadKey(const TWireloCryptoAsn1Document& document, TWireloTlsCertificate& certificate) {
    try {
        certificate.Key = TWireloTlsPeerKey::CreateFromDocument(document);
    } catch (const EWireloTlsError&) {
    } catch (const EWireloCryptoError&) {
    }
    const TWireloTlsPeerKey* key = certificate.Key.get();
    if (key == nullptr)
        certificate.KeyBits = RefusedRsaKeyBits(document);
    else if (key->KeyType() == TWireloTlsPeerKeyType::pkRsa)
        certificate.KeyBits = BitLength(key->Modulus());
    else
        certificate.KeyBits = CurveBits(key->Curve());
}

std::shared_ptr<const TWireloTlsCertificate> Read(const TBytes& der) {
    auto certificate = std::make_shared<TWireloTlsCertificate>();
    TWireloTlsCertificate& c = *certificate;
    const auto document = ReadOr("Certificate is malformed", [&] {
        return std::make_unique<TWireloCryptoAsn1Document>(TWireloCryptoAsn1Format::afCertificate, der);
    });
    const TWireloCryptoAsn1Document& d = *document;
    c.Der = der;
    c.Version = ReadVersion(d);
    ReadOr("Certificate is malformed", [&] {
        c.TbsEncoding = d.GetEncoded("TBSCertificate");
        c.SerialNumber = d.GetInteger("SerialNumber");
        c.IssuerName = d.GetEncoded("Issuer");
        c.SubjectName = d.GetEncoded("Subject");
        c.SubjectPublicKeyInfo = d.GetEncoded("SubjectPublicKeyInfo");
        return 0;
    });
    ReadOr("Certificate validity time is malformed", [&] {
        c.NotBefore = d.GetUnixTime("NotBefore");
        c.NotAfter = d.GetUnixTime("NotAfter");
        return 0;
    });
    // The signature BIT STRING holds whole octets.
    const TBytes signatureEncoding = d.GetEncoded("SignatureValue");
    TWireloCryptoDerWalker signature(signatureEncoding);
    uint8_t unusedBits = 0;
    c.SignatureValue = der::BitString(signature.Next(der::kBitString), unusedBits);
    if (unusedBits != 0) throw ECertificateUnreadable("Certificate signature value is malformed");
    c.InnerSignature = certdetail::ReadSignatureAlgorithm(d.GetEncoded("Signature"));
    c.OuterSignature = certdetail::ReadSignatureAlgorithm(d.GetEncoded("SignatureAlgorithm"));
    if (c.Version == 1 && (d.HasElement("IssuerUniqueID") || d.HasElement("SubjectUniqueID")))
        throw ECertificateUnreadable("Certificate version 1 has unique identifiers");
    if (d.HasElement("Extensions")) {
        if (c.Version != 3) throw ECertificateUnreadable("Certificate extensions need version 3");
        certdetail::ReadExtensions(d.GetEncoded("Extensions"), c);
    }
    ReadKey(d, c);
    return certificate;
}

}  // namespace

TWireloTlsCertificateParse ParseCertificate(const TBytes& der) {
    TWireloTlsCertificateParse result;
    try {
        result.Certificate = Read(der);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const ECertificateUnreadable& error) {
        result.ErrorText = error.what();
    } catch (const std::exception&) {
        result.ErrorText = "Certificate is malformed";
    }
    return result;
}

TBytes SubjectKeyFingerprint(const TWireloTlsCertificate& certificate) {
    return ComputeHash(TWireloCryptoHashAlgorithm::haSHA256, certificate.SubjectPublicKeyInfo);
}

}  // namespace quenvail::crypto::tls
