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

TResult Unreadable(std::string text) { return TResult(TKind::Unreadable, std::move(text), 0); }

// The document reader raises for a value it refuses; true when read() did not.
template <typename TRead>
[[nodiscard]] bool DocumentRead(TRead read) {
    try {
        read();
        return true;
    } catch (const EWireloCryptoError&) {
        return false;
    }
}

// The version field: absent means v1; v1 to v3 are known.
TResult ReadVersion(const TWireloCryptoAsn1Document& document, int32_t& version) {
    version = 1;
    if (!document.HasElement("Version")) return {};
    TBytes value;
    if (!DocumentRead([&] { value = document.GetInteger("Version"); }))
        return Unreadable("Certificate version is malformed");
    if (value.size() != 1 || value[0] > 2) return Unreadable("Certificate version is not supported");
    version = int32_t(value[0]) + 1;
    return {};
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

TResult Read(const TBytes& der, TWireloTlsCertificate& c) {
    std::unique_ptr<TWireloCryptoAsn1Document> document;
    if (!DocumentRead([&] {
            document = std::make_unique<TWireloCryptoAsn1Document>(TWireloCryptoAsn1Format::afCertificate, der);
        }))
        return Unreadable("Certificate is malformed");
    const TWireloCryptoAsn1Document& d = *document;
    c.Der = der;
    if (TResult version = ReadVersion(d, c.Version); !version) return version;
    if (!DocumentRead([&] {
            c.TbsEncoding = d.GetEncoded("TBSCertificate");
            c.SerialNumber = d.GetInteger("SerialNumber");
            c.IssuerName = d.GetEncoded("Issuer");
            c.SubjectName = d.GetEncoded("Subject");
            c.SubjectPublicKeyInfo = d.GetEncoded("SubjectPublicKeyInfo");
        }))
        return Unreadable("Certificate is malformed");
    if (!DocumentRead([&] {
            c.NotBefore = d.GetUnixTime("NotBefore");
            c.NotAfter = d.GetUnixTime("NotAfter");
        }))
        return Unreadable("Certificate validity time is malformed");
    // The signature BIT STRING holds whole octets.
    TBytes signatureEncoding;
    if (!DocumentRead([&] { signatureEncoding = d.GetEncoded("SignatureValue"); }))
        return Unreadable("Certificate is malformed");
    TWireloCryptoDerWalker signature(signatureEncoding);
    uint8_t unusedBits = 0;
    c.SignatureValue = signature.BitString(signature.Next(der::kBitString), unusedBits);
    if (signature.Failed()) return Unreadable("Certificate is malformed");
    if (unusedBits != 0) return Unreadable("Certificate signature value is malformed");
    for (const auto& field : {std::pair{"Signature", &c.InnerSignature},
                              std::pair{"SignatureAlgorithm", &c.OuterSignature}}) {
        TBytes encoding;
        if (!DocumentRead([&] { encoding = d.GetEncoded(field.first); }))
            return Unreadable("Certificate is malformed");
        if (TResult read = certdetail::ReadSignatureAlgorithm(encoding, *field.second); !read) return read;
    }
    if (c.Version == 1 && (d.HasElement("IssuerUniqueID") || d.HasElement("SubjectUniqueID")))
        return Unreadable("Certificate version 1 has unique identifiers");
    if (d.HasElement("Extensions")) {
        if (c.Version != 3) return Unreadable("Certificate extensions need version 3");
        TBytes extensions;
        if (!DocumentRead([&] { extensions = d.GetEncoded("Extensions"); }))
            return Unreadable("Certificate is malformed");
        if (TResult read = certdetail::ReadExtensions(extensions, c); !read) return read;
    }
    ReadKey(d, c);
    return {};
}

}  // namespace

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
    return ComputeHash(TWireloCryptoHashAlgorithm::haSHA256, certificate.SubjectPublicKeyInfo);
}

}  // namespace quenvail::crypto::tls
