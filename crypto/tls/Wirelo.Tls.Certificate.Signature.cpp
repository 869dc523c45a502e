// Certificate signature algorithms (RSA PKCS #1 v1.5, RSASSA-PSS, ECDSA) and the check of a
// certificate's signature by its issuer's key.

#include "crypto/tls/Wirelo.Tls.Certificate.h"

#include "crypto/asn1/Wirelo.Crypto.Asn1.Der.h"
#include "crypto/tls/Wirelo.Tls.Certificate.Readers.h"

#include <array>
#include <limits>
#include <string_view>

namespace quenvail::crypto::tls {

namespace {

using Hash = TWireloCryptoHashAlgorithm;
using Kind = TWireloTlsCertificateSignatureKind;
using TResult = certdetail::TCertificateReadResult;
using TKind = certdetail::TCertificateReadKind;

constexpr std::string_view kRsaPssOid = "1.2.840.113549.1.1.10";
constexpr std::string_view kMgf1Oid = "1.2.840.113549.1.1.8";

// Parameters an algorithm takes: none, NULL or none, or its own structure (PSS).
enum class TParameters : uint8_t { Absent, NullOrAbsent };

struct TAlgorithmRow {
    std::string_view Oid;
    Kind SignatureKind;
    Hash DigestHash;
    TParameters Parameters;
};

constexpr std::array<TAlgorithmRow, 10> kAlgorithms{{
    {"1.2.840.113549.1.1.4", Kind::skRsaPkcs1, Hash::haMD5, TParameters::NullOrAbsent},
    {"1.2.840.113549.1.1.5", Kind::skRsaPkcs1, Hash::haSHA1, TParameters::NullOrAbsent},
    {"1.2.840.113549.1.1.11", Kind::skRsaPkcs1, Hash::haSHA256, TParameters::NullOrAbsent},
    {"1.2.840.113549.1.1.12", Kind::skRsaPkcs1, Hash::haSHA384, TParameters::NullOrAbsent},
    {"1.2.840.113549.1.1.13", Kind::skRsaPkcs1, Hash::haSHA512, TParameters::NullOrAbsent},
    {"1.2.840.10045.4.1", Kind::skEcdsa, Hash::haSHA1, TParameters::Absent},
    {"1.2.840.10045.4.3.2", Kind::skEcdsa, Hash::haSHA256, TParameters::Absent},
    {"1.2.840.10045.4.3.3", Kind::skEcdsa, Hash::haSHA384, TParameters::Absent},
    {"1.2.840.10045.4.3.4", Kind::skEcdsa, Hash::haSHA512, TParameters::Absent},
    {"1.2.840.113549.1.1.10", Kind::skRsaPss, Hash::haSHA1, TParameters::Absent},  // read apart
}};

struct THashRow {
    std::string_view Oid;
    Hash Value;
};

// The digests PSS may name (RFC 4055 section 2.1; SHA-224 is not verified).
constexpr std::array<THashRow, 4> kPssHashes{{
    {"1.3.14.3.2.26", Hash::haSHA1},
    {"2.16.840.1.101.3.4.2.1", Hash::haSHA256},
    {"2.16.840.1.101.3.4.2.2", Hash::haSHA384},
    {"2.16.840.1.101.3.4.2.3", Hash::haSHA512},
}};

constexpr int32_t kDefaultPssSalt = 20;

bool IsWeak(Hash hash) { return hash == Hash::haMD5 || hash == Hash::haSHA1; }

// A hash AlgorithmIdentifier's parameters: absent or NULL.
bool HashParametersOk(const TWireloCryptoAsn1Document& parameters, std::string_view name) {
    if (!parameters.HasElement(name)) return true;
    TBytes encoding;
    return parameters.ReadEncoded(name, encoding) && encoding == TBytes{der::kNull, 0x00};
}

// A digest by its OID; false for one PSS is not verified with.
bool PssHash(const std::string& oid, Hash& hash) {
    for (const THashRow& row : kPssHashes) {
        if (row.Oid != oid) continue;
        hash = row.Value;
        return true;
    }
    return false;
}

// The digest an OID field names: false when the field is malformed, unknown false when it
// names one the client does not verify with.
bool ReadPssHash(const TWireloCryptoAsn1Document& parameters, std::string_view name, Hash& hash, bool& known) {
    std::string oid;
    if (!parameters.ReadOid(name, oid)) return false;
    known = PssHash(oid, hash);
    return true;
}

// RSASSA-PSS-params (RFC 4055 section 3.1) read from their whole encoding; false when they
// are malformed. The algorithm stays skUnknown for a hash the client does not use, an MGF1
// hash other than the message hash, another mask function or a trailer other than 1.
bool ReadPssParameters(std::span<const uint8_t> encoding, TWireloTlsCertificateSignatureAlgorithm& algorithm) {
    const TWireloCryptoAsn1DocumentRead read =
        TWireloCryptoAsn1Document::Read(TWireloCryptoAsn1Format::afRsassaPssParams, encoding);
    if (!read.Document) return false;
    const TWireloCryptoAsn1Document& parameters = *read.Document;
    bool known = true;
    Hash hash = Hash::haSHA1;
    if (parameters.HasElement("PssHashOid")) {
        if (!ReadPssHash(parameters, "PssHashOid", hash, known)) return false;
        if (!known) return true;
        if (!HashParametersOk(parameters, "PssHashParameters")) return false;
    }
    Hash maskHash = Hash::haSHA1;
    if (parameters.HasElement("PssMaskGenOid")) {
        std::string maskOid;
        if (!parameters.ReadOid("PssMaskGenOid", maskOid)) return false;
        if (maskOid != kMgf1Oid) return true;
        if (!parameters.HasElement("PssMaskHashOid")) return false;
        if (!ReadPssHash(parameters, "PssMaskHashOid", maskHash, known)) return false;
        if (!known) return true;
        if (!HashParametersOk(parameters, "PssMaskHashParameters")) return false;
    }
    int64_t salt = kDefaultPssSalt;
    if (parameters.HasElement("PssSaltLength")) {
        TBytes value;
        if (!parameters.ReadInteger("PssSaltLength", value)) return false;
        if (value.size() > 2) return true;  // far longer than any modulus allows
        salt = 0;
        for (const uint8_t octet : value) salt = salt << 8 | octet;
    }
    if (parameters.HasElement("PssTrailerField")) {
        TBytes trailer;
        if (!parameters.ReadInteger("PssTrailerField", trailer)) return false;
        if (trailer != TBytes{1}) return true;
    }
    if (maskHash != hash) return true;
    algorithm.Kind = Kind::skRsaPss;
    algorithm.Hash = hash;
    algorithm.PssSaltLength = int32_t(salt);
    algorithm.WeakHash = IsWeak(hash);
    return true;
}

}  // namespace

namespace certdetail {

TResult ReadSignatureAlgorithm(std::span<const uint8_t> encoding, TWireloTlsCertificateSignatureAlgorithm& algorithm) {
    algorithm = TWireloTlsCertificateSignatureAlgorithm();
    algorithm.Encoding.assign(encoding.begin(), encoding.end());
    TWireloCryptoDerWalker outer(encoding);
    TWireloCryptoDerWalker fields = outer.Into(outer.Next(der::kSequence));
    outer.ExpectEnd();
    algorithm.Oid = fields.Oid(fields.Next(der::kOid));
    TWireloCryptoDerValue parameters;
    const bool hasParameters = !fields.AtEnd();
    if (hasParameters) parameters = fields.Next();
    fields.ExpectEnd();
    bool wellFormed = !outer.Failed();
    for (const TAlgorithmRow& row : kAlgorithms) {
        if (!wellFormed || row.Oid != algorithm.Oid) continue;
        if (row.Oid == kRsaPssOid) {
            wellFormed = hasParameters && parameters.Tag == der::kSequence &&
                         ReadPssParameters(parameters.Encoding, algorithm);
            break;
        }
        const bool isNull = hasParameters && parameters.Tag == der::kNull && parameters.Content.empty();
        if (hasParameters && !(row.Parameters == TParameters::NullOrAbsent && isNull)) {
            wellFormed = false;
            break;
        }
        algorithm.Kind = row.SignatureKind;
        algorithm.Hash = row.DigestHash;
        algorithm.WeakHash = IsWeak(row.DigestHash);
        break;
    }
    if (wellFormed) return {};
    return TResult(TKind::Unreadable, "Certificate signature algorithm " + algorithm.Oid + " is malformed",
                   outer.Result().Offset());
}

}  // namespace certdetail

bool VerifyCertificateSignature(const TWireloTlsCertificate& subject, const TWireloTlsPeerKey& issuerKey) {
    const TWireloTlsCertificateSignatureAlgorithm& algorithm = subject.OuterSignature;
    if (algorithm.Kind == Kind::skUnknown || algorithm.WeakHash) return false;
    const bool rsaKey = issuerKey.KeyType() == TWireloTlsPeerKeyType::pkRsa;
    const bool ecKey = issuerKey.KeyType() == TWireloTlsPeerKeyType::pkEc;
    // The hash comes from the algorithm table and the key from the key reader, so the
    // checks below answer false for every signature and raise for no input.
    const TBytes digest = ComputeHash(algorithm.Hash, subject.TbsEncoding);
    switch (algorithm.Kind) {
        case Kind::skRsaPkcs1:
            return rsaKey && RsaVerify(algorithm.Hash, TWireloCryptoRsaPadding::rpPkcs1v15, digest,
                                       subject.SignatureValue, issuerKey.Modulus(), issuerKey.Exponent(), 0);
        case Kind::skRsaPss:
            return rsaKey && RsaVerify(algorithm.Hash, TWireloCryptoRsaPadding::rpPss, digest, subject.SignatureValue,
                                       issuerKey.Modulus(), issuerKey.Exponent(), algorithm.PssSaltLength);
        case Kind::skEcdsa:
            return ecKey && EcdsaVerify(issuerKey.Curve(), digest, subject.SignatureValue, issuerKey.EcPoint());
        case Kind::skUnknown: return false;
    }
    return false;
}

}  // namespace quenvail::crypto::tls
