// The server's certificate key and the client's public-key operations on it. Signature
// checks work on public values only and may take variable time; the premaster secret is
// the one secret here, and every array that holds it is zero-filled on every path.

#include "crypto/tls/Wirelo.Tls.Keys.PeerKey.h"

#include "crypto/Wirelo.Crypto.Functions.h"
#include "crypto/Wirelo.Crypto.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <string_view>

namespace quenvail::crypto::tls {

namespace {

using Hash = TWireloCryptoHashAlgorithm;
using Curve = TWireloCryptoCurve;

// ReadOid's text is compared with these as plain strings, so they must stay in dotted-decimal
// form. A certificate whose algorithm equals neither is reported as Unsupported.
constexpr std::string_view kRsaEncryptionOid = "1.2.840.113549.1.1.1";
constexpr std::string_view kEcPublicKeyOid = "1.2.840.10045.2.1";

// Zero is left out on purpose: VerifySignature maps a key that is neither RSA nor EC to 0, which
// must match no row of kSchemes.
constexpr uint8_t kSchemeRsa = 1;
constexpr uint8_t kSchemeEcdsa = 2;

struct TSchemeRow {
    uint16_t Code;
    // The rows fill this in order: key type, hash, curve, whether the padding is PSS, and whether
    // TLS 1.3 accepts the scheme for handshake signatures.
    TWireloTlsSignatureScheme Info;
};

// RFC 8446 section 4.2.3; the schemes the ClientHello offers. The curve of a scheme that
// names none is ecP256, the unfilled value 0.
// clang-format off
constexpr std::array<TSchemeRow, 11> kSchemes{{
    {0x0201, {kSchemeRsa,   Hash::haSHA1,   Curve::ecP256, false, false}},  // rsa_pkcs1_sha1
    {0x0203, {kSchemeEcdsa, Hash::haSHA1,   Curve::ecP256, false, false}},  // ecdsa_sha1
    {0x0401, {kSchemeRsa,   Hash::haSHA256, Curve::ecP256, false, false}},  // rsa_pkcs1_sha256
    {0x0403, {kSchemeEcdsa, Hash::haSHA256, Curve::ecP256, false, true}},   // ecdsa_secp256r1_sha256
    {0x0501, {kSchemeRsa,   Hash::haSHA384, Curve::ecP256, false, false}},  // rsa_pkcs1_sha384
    {0x0503, {kSchemeEcdsa, Hash::haSHA384, Curve::ecP384, false, true}},   // ecdsa_secp384r1_sha384
    {0x0601, {kSchemeRsa,   Hash::haSHA512, Curve::ecP256, false, false}},  // rsa_pkcs1_sha512
    {0x0603, {kSchemeEcdsa, Hash::haSHA512, Curve::ecP521, false, true}},   // ecdsa_secp521r1_sha512
    {0x0804, {kSchemeRsa,   Hash::haSHA256, Curve::ecP256, true,  true}},   // rsa_pss_rsae_sha256
    {0x0805, {kSchemeRsa,   Hash::haSHA384, Curve::ecP256, true,  true}},   // rsa_pss_rsae_sha384
    {0x0806, {kSchemeRsa,   Hash::haSHA512, Curve::ecP256, true,  true}},   // rsa_pss_rsae_sha512
}};
// clang-format on

// An EC curve by its named-curve OID, with the length of its uncompressed point.
struct TCurveRow {
    std::string_view Oid;
    Curve Value;
    // One prefix byte and two coordinates, each rounded up to whole bytes: P-256 gives 1 + 2 * 32
    // = 65, and P-521 needs 66 bytes per coordinate, so 1 + 2 * 66 = 133.
    std::size_t PointLength;
    const char* WrongLength;
};

constexpr std::array<TCurveRow, 3> kCurves{{
    {"1.2.840.10045.3.1.7", Curve::ecP256, 65, "Invalid P-256 certificate public key"},
    {"1.3.132.0.34", Curve::ecP384, 97, "Invalid P-384 certificate public key"},
    {"1.3.132.0.35", Curve::ecP521, 133, "Invalid P-521 certificate public key"},
}};

// MD5 followed by SHA-1 of the TLS 1.0/1.1 RSA signature, and the smallest block that
// holds it: 00 01, eight bytes of FF, 00.
constexpr std::size_t kLegacyDigestLength = 36;
// 2 + 8 + 1 bytes. EncryptPremaster uses the same figure, because its 00 02 PS 00 framing has the
// same minimum size.
constexpr std::size_t kMinPkcs1Padding = 11;

using TReadKind = TWireloTlsPeerKeyReadKind;

// Key stays null, which is how callers recognise a failed read. Use this for a key that was read
// but is not accepted; CreateFromCertificate turns it into a bad-certificate alert.
TWireloTlsPeerKeyRead Unsupported(const char* text) {
    TWireloTlsPeerKeyRead read;
    read.Result = TWireloTlsPeerKeyReadResult(TReadKind::Unsupported, text, 0);
    return read;
}

TWireloTlsPeerKeyRead Malformed(TWireloCryptoAsn1ReadResult document) {
    TWireloTlsPeerKeyRead read;
    // Text and offset must be taken before the next line moves the document result away.
    read.Result = TWireloTlsPeerKeyReadResult(TReadKind::Malformed, document.Text(), document.Offset());
    read.Document = std::move(document);
    return read;
}

// A value the schema promises but the document does not give as asked (a negative INTEGER).
TWireloTlsPeerKeyRead MalformedValue(const char* text) {
    return Malformed(TWireloCryptoAsn1ReadResult(TWireloCryptoAsn1ReadKind::Malformed, text, 0));
}

// a < b as unsigned big-endian numbers (variable time: only used on public values).
bool BytesLess(const TBytes& a, const TBytes& b) {
    // The shorter number is treated as if padded with leading zeros to the common width. With a =
    // {05} and b = {01, 00} the width is 2, the first pair compared is 0 and 1, and the answer is
    // true.
    const std::size_t width = std::max(a.size(), b.size());
    for (std::size_t i = 0; i < width; ++i) {
        // The sum is formed before width is subtracted, so the unsigned index cannot wrap: this
        // branch runs only when i + a.size() is at least width.
        const uint8_t x = i + a.size() < width ? 0 : a[i + a.size() - width];
        const uint8_t y = i + b.size() < width ? 0 : b[i + b.size() - width];
        if (x != y) return x < y;
    }
    // Equal numbers are not less, so a signature equal to the modulus is refused by
    // VerifyLegacySignature.
    return false;
}

// 00 01, at least eight bytes of FF, 00, then exactly the digest: the TLS 1.0/1.1 RSA
// signature block, which has no DigestInfo.
bool LegacyBlockMatches(const TBytes& block, const TBytes& digest) {
    // At least 36 + 11 = 47 bytes, which also makes the fixed reads of block[0] and block[1]
    // valid.
    if (block.size() < kLegacyDigestLength + kMinPkcs1Padding) return false;
    if (block[0] != 0x00 || block[1] != 0x01) return false;
    std::size_t i = 2;
    while (i < block.size() && block[i] == 0xFF) ++i;
    // The scan starts at index 2, so eight bytes of FF leave i at 10, the smallest value accepted.
    // A block of nothing but FF after the header runs to the end and is caught before block[i] is
    // read.
    if (i < kMinPkcs1Padding - 1 || i >= block.size() || block[i] != 0x00) return false;
    ++i;
    // The length is compared first, both to keep std::equal in range and to refuse bytes after the
    // digest. In a 128-byte block the separator must be at index 91, leaving 128 - 92 = 36 bytes.
    return block.size() - i == digest.size() && std::equal(digest.begin(), digest.end(), block.begin() + i);
}

}  // namespace

bool GetSignatureSchemeInfo(uint16_t scheme, TWireloTlsSignatureScheme& info) {
    // Cleared first, so an unknown code leaves default values and not those of an earlier lookup.
    info = TWireloTlsSignatureScheme{};
    for (const TSchemeRow& row : kSchemes) {
        if (row.Code != scheme) continue;
        info = row.Info;
        return true;
    }
    return false;
}

TWireloTlsPeerKeyRead TWireloTlsPeerKey::ReadFromCertificate(std::span<const uint8_t> certificateDer) {
    const TWireloCryptoAsn1DocumentRead certificate =
        TWireloCryptoAsn1Document::Read(TWireloCryptoAsn1Format::afCertificate, certificateDer);
    if (!certificate.Document) return Malformed(certificate.Result);
    return ReadFromDocument(*certificate.Document);
}

TWireloTlsPeerKeyRead TWireloTlsPeerKey::ReadFromDocument(const TWireloCryptoAsn1Document& certificate) {
    std::string algorithm;
    TBytes keyBits;
    if (!certificate.ReadOid("PublicKeyAlgorithm", algorithm) || !certificate.ReadBitString("SubjectPublicKey", keyBits))
        return MalformedValue("Certificate public key is unreadable");
    // The key is filled in place and handed over only after its checks pass; an early return
    // destroys the partly filled object.
    std::unique_ptr<TWireloTlsPeerKey> key(new TWireloTlsPeerKey());

    if (algorithm == kRsaEncryptionOid) {
        // For RSA the bit string is itself an encoded structure holding modulus and exponent, so
        // it needs a second parse. An EC key's bits are the point itself.
        const TWireloCryptoAsn1DocumentRead rsaKey =
            TWireloCryptoAsn1Document::Read(TWireloCryptoAsn1Format::afRsaPublicKey, keyBits);
        if (!rsaKey.Document) return Malformed(rsaKey.Result);
        if (!rsaKey.Document->ReadInteger("PubMod", key->modulus_) ||
            !rsaKey.Document->ReadInteger("PubExp", key->exponent_))
            return MalformedValue("RSA public key holds a negative number");
        const TBytes& n = key->modulus_;
        const TBytes& e = key->exponent_;
        // 505 to 8192 bits; odd values only, and no exponent of 1.
        const bool modulusOk = n.size() >= 64 && n.size() <= 1024 && (n.back() & 1) != 0;
        // The emptiness test must come first, since back() and e[0] need a byte. A single byte 01
        // fails the last condition, while 03 and 01 00 01 pass.
        const bool exponentOk = !e.empty() && e.size() <= 8 && (e.back() & 1) != 0 && (e.size() > 1 || e[0] >= 3);
        if (!modulusOk || !exponentOk) return Unsupported("Unsupported RSA certificate public key");
        key->keyType_ = TWireloTlsPeerKeyType::pkRsa;
        TWireloTlsPeerKeyRead read;
        read.Key = std::move(key);
        return read;
    }

    if (algorithm == kEcPublicKeyOid) {
        // Only named curves: explicit parameters or none at all name no curve we know.
        std::string curveOid;
        if (!certificate.ReadOid("PublicKeyParameters", curveOid)) return Unsupported("Unsupported EC certificate curve");
        const auto curve =
            std::find_if(kCurves.begin(), kCurves.end(), [&](const TCurveRow& row) { return row.Oid == curveOid; });
        if (curve == kCurves.end()) return Unsupported("Unsupported EC certificate curve");
        // This must precede the read of keyBits[0]: every PointLength is above zero, so a matching
        // length guarantees the byte exists.
        if (keyBits.size() != curve->PointLength) return Unsupported(curve->WrongLength);
        if (keyBits[0] != 0x04) return Unsupported("Compressed EC certificate key is unsupported");
        key->curve_ = curve->Value;
        // The stored point keeps its 04 prefix. keyBits is not used after this move.
        key->ecPoint_ = std::move(keyBits);
        key->keyType_ = TWireloTlsPeerKeyType::pkEc;
        TWireloTlsPeerKeyRead read;
        read.Key = std::move(key);
        return read;
    }

    return Unsupported("Unsupported certificate public-key algorithm");
}

// The throwing form of ReadFromCertificate: a malformed document raises the ASN.1 error, an
// unsupported key a TLS error with the bad-certificate alert.
std::unique_ptr<TWireloTlsPeerKey> TWireloTlsPeerKey::CreateFromCertificate(const TBytes& certificateDer) {
    TWireloTlsPeerKeyRead read = ReadFromCertificate(certificateDer);
    if (read.Key) return std::move(read.Key);
    if (read.Result == TReadKind::Malformed) throw Asn1DocumentError(read.Document);
    throw EWireloTlsError(read.Result.Text(), alert::kBadCertificate);
}

std::string TWireloTlsPeerKey::ReadFailureText(const TWireloTlsPeerKeyRead& read) {
    // Builds the same error CreateFromCertificate would throw, so both routes report a malformed
    // certificate in the same words. Meant for a read that gave no key.
    if (read.Result == TReadKind::Malformed) return Asn1DocumentError(read.Document).Message();
    return read.Result.Text();
}

TWireloTlsPeerKey::~TWireloTlsPeerKey() {
    WipeBytes(modulus_);
    WipeBytes(exponent_);
    WipeBytes(ecPoint_);
}

bool TWireloTlsPeerKey::VerifySignature(uint16_t scheme, const TBytes& data, const TBytes& signature,
                                        bool isTls13) const {
    TWireloTlsSignatureScheme info;
    if (!GetSignatureSchemeInfo(scheme, info)) return false;
    const uint8_t keySchemeType = keyType_ == TWireloTlsPeerKeyType::pkRsa  ? kSchemeRsa
                                  : keyType_ == TWireloTlsPeerKeyType::pkEc ? kSchemeEcdsa
                                                                             : 0;
    if (info.KeyType != keySchemeType) return false;
    // TLS 1.3 binds an ECDSA scheme to one curve, earlier versions do not: 0x0403 with a P-384 key
    // is refused here under TLS 1.3 but goes on to verification otherwise. The PKCS #1 v1.5 and
    // SHA-1 rows are refused under TLS 1.3 by their flag.
    if (isTls13 && (!info.AllowedInTls13 || (info.KeyType == kSchemeEcdsa && info.Curve != curve_))) return false;

    TBytes digest;
    // Declared while digest is still empty, so the wipe covers each return and exception that
    // follows.
    const TWipeBytesOnExit wipeDigest(digest);
    try {
        digest = ComputeHash(info.Hash, data);
        if (keyType_ == TWireloTlsPeerKeyType::pkRsa) {
            const auto padding = info.UsesPss ? TWireloCryptoRsaPadding::rpPss : TWireloCryptoRsaPadding::rpPkcs1v15;
            return RsaVerify(info.Hash, padding, digest, signature, modulus_, exponent_, HashDigestSize(info.Hash));
        }
        // Uses the key's own curve, not info.Curve, which for ecdsa_sha1 is only the unfilled
        // value.
        return EcdsaVerify(curve_, digest, signature, ecPoint_);
    } catch (const EWireloCryptoError&) {
        // A crypto failure counts as a signature that does not verify; exceptions of other types
        // still reach the caller.
        return false;
    }
}

// No scheme code is passed in, so the key type alone picks the digest: SHA-1 for EC, MD5 followed
// by SHA-1 for RSA.
bool TWireloTlsPeerKey::VerifyLegacySignature(const TBytes& data, const TBytes& signature) const {
    TBytes digest;
    TBytes block;
    const TWipeBytesOnExit wipe(digest, block);
    try {
        switch (keyType_) {
            case TWireloTlsPeerKeyType::pkEc:
                digest = ComputeHash(Hash::haSHA1, data);
                return EcdsaVerify(curve_, digest, signature, ecPoint_);
            case TWireloTlsPeerKeyType::pkRsa: {
                // A wrong length or a value not below the modulus fails before any arithmetic.
                if (signature.size() != modulus_.size() || !BytesLess(signature, modulus_)) return false;
                digest = ComputeHash(Hash::haMD5, data);
                const TBytes sha1 = ComputeHash(Hash::haSHA1, data);
                digest.insert(digest.end(), sha1.begin(), sha1.end());
                // Recovers the padded block from the signature. LegacyBlockMatches expects the
                // leading 00 byte to be present, so the result must not be trimmed as a number.
                block = RsaPublicOperation(signature, exponent_, modulus_);
                return LegacyBlockMatches(block, digest);
            }
            default: return false;
        }
    } catch (const EWireloCryptoError&) {
        return false;
    }
}

TBytes TWireloTlsPeerKey::EncryptPremaster(const TBytes& premaster) const {
    if (keyType_ != TWireloTlsPeerKeyType::pkRsa)
        throw EWireloTlsError("RSA key exchange requires an RSA key", alert::kIllegalParameter);
    const std::size_t k = modulus_.size();
    // Written as a sum because k - premaster.size() would wrap for an oversized premaster. Passing
    // it guarantees psLength is at least 8; a 256-byte modulus takes up to 245 bytes, and a
    // 48-byte premaster there gets 256 - 48 - 3 = 205 bytes of padding.
    if (premaster.size() + kMinPkcs1Padding > k)
        throw EWireloTlsError("RSA key-exchange plaintext is too long", alert::kInternalError);

    // EM = 00 02 PS 00 premaster (RFC 8017 section 7.2.1), PS random and free of zeros.
    const std::size_t psLength = k - premaster.size() - 3;
    TBytes padding;
    TBytes block;
    const TWipeBytesOnExit wipe(padding, block);
    padding = GenerateRandomBytes(static_cast<int64_t>(psLength));
    // The zero fill supplies both the leading 00 and the separator at index 2 + psLength, neither
    // of which is written later.
    block.assign(k, 0);
    for (uint8_t& b : padding) {
        // A zero inside the padding would be read as the separator, and the receiver would take
        // the premaster from the wrong place. Redrawing the byte keeps the other 255 values
        // equally likely, which replacing it with a constant would not.
        while (b == 0) {
            TBytes fresh = GenerateRandomBytes(1);
            const TWipeBytesOnExit wipeFresh(fresh);
            b = fresh.at(0);
        }
    }
    block[1] = 0x02;
    std::memcpy(block.data() + 2, padding.data(), psLength);
    // An empty vector's data() may be null, which memcpy does not permit even for a length of
    // zero.
    if (!premaster.empty()) std::memcpy(block.data() + 3 + psLength, premaster.data(), premaster.size());
    try {
        return RsaPublicOperation(block, exponent_, modulus_);
    } catch (const EWireloCryptoError& error) {
        // Callers get a TLS error carrying an alert in place of the crypto error; the guard above
        // still wipes padding and block as the exception leaves.
        throw EWireloTlsError("RSA key exchange failed: " + error.Message(), alert::kInternalError);
    }
}

}  // namespace quenvail::crypto::tls
