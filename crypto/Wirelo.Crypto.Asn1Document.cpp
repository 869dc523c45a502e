// The facade's ASN.1 document: one DER value read against one built-in schema.

#include "crypto/Wirelo.Crypto.h"

#include "crypto/asn1/Wirelo.Crypto.Asn1.h"
#include "crypto/asn1/Wirelo.Crypto.Asn1.Text.h"
#include "crypto/asn1/Wirelo.Crypto.Asn1.Values.h"

namespace quenvail::crypto {

namespace {

// The facade's formats are the first five schema descriptions, in the same order.
TWireloCryptoASN1Description DescriptionOf(TWireloCryptoAsn1Format format) {
    switch (format) {
        case TWireloCryptoAsn1Format::afCertificate: return TWireloCryptoASN1Description::asn1_CERTIFICATE_DESC;
        case TWireloCryptoAsn1Format::afEcSignature: return TWireloCryptoASN1Description::asn1_EC_SIGN_DESC;
        case TWireloCryptoAsn1Format::afRsaPublicKey: return TWireloCryptoASN1Description::asn1_RSA_PUBLIC_KEY_PKCS1_DESC;
        case TWireloCryptoAsn1Format::afRsaPrivateKey:
            return TWireloCryptoASN1Description::asn1_RSA_PRIVATE_KEY_PKCS1_DESC;
        case TWireloCryptoAsn1Format::afRsassaPssParams: return TWireloCryptoASN1Description::asn1_RSASSA_PSS_PARAMS_DESC;
    }
    throw EWireloCryptoError("Unsupported ASN.1 format");
}

}  // namespace

TWireloCryptoAsn1Document::TWireloCryptoAsn1Document(TWireloCryptoAsn1Format format, const TBytes& der) {
    const TWireloCryptoASN1Description description = DescriptionOf(format);
    compiler_ = std::make_unique<TWireloCryptoASN1Compiler>();
    if (!compiler_->Load(description, der)) throw EWireloCryptoError("The ASN.1 document is malformed");
}

TWireloCryptoAsn1Document::~TWireloCryptoAsn1Document() = default;

TWireloCryptoLexemInfo& TWireloCryptoAsn1Document::FindElement(std::string_view name) const {
    if (name.empty()) throw EWireloCryptoError("ASN.1 element name must not be empty");
    if (!compiler_ || compiler_->Root() == nullptr) throw EWireloCryptoError("ASN.1 document is not initialized");
    TWireloCryptoLexemInfo& element = *compiler_->FindElement(name);
    // An OPTIONAL element the document leaves out is still in the schema tree, but the
    // document does not contain it.
    if (element.IsEmpty()) RaiseAsn1ElementNotFound(name);
    return element;
}

TBytes TWireloCryptoAsn1Document::GetBitString(std::string_view name) const { return FindElement(name).AsBytes(); }

TBytes TWireloCryptoAsn1Document::GetInteger(std::string_view name) const {
    return FindElement(name).AsIntegerBytes();
}

std::string TWireloCryptoAsn1Document::GetOid(std::string_view name) const { return FindElement(name).AsOid(); }

bool TWireloCryptoAsn1Document::HasElement(std::string_view name) const {
    if (name.empty()) throw EWireloCryptoError("ASN.1 element name must not be empty");
    if (!compiler_ || compiler_->Root() == nullptr) throw EWireloCryptoError("ASN.1 document is not initialized");
    try {
        return !compiler_->FindElement(name)->IsEmpty();
    } catch (const EWireloCryptoError&) {
        return false;
    }
}

TBytes TWireloCryptoAsn1Document::GetEncoded(std::string_view name) const {
    const TWireloCryptoLexemInfo& element = FindElement(name);
    // Offset is the first identifier octet; a whole TLV (HeaderLength 0) counts its header
    // in Size.
    const std::span<const uint8_t> source = compiler_->Root()->Source();
    const int64_t start = element.Offset();
    const int64_t length = asn1detail::CheckedAdd(element.HeaderLength(), asn1detail::ContentSize(element));
    if (start < 0 || uint64_t(start) > source.size() || uint64_t(length) > source.size() - uint64_t(start))
        throw EWireloCryptoError(TWireloCryptoErrorCode::seInvalidDataFormat);
    const auto encoding = source.subspan(std::size_t(start), std::size_t(length));
    return TBytes(encoding.begin(), encoding.end());
}

int64_t TWireloCryptoAsn1Document::GetUnixTime(std::string_view name) const {
    const TWireloCryptoLexemInfo& element = FindElement(name);
    const TBytes content = element.AsBytes();
    return asn1detail::UnixSeconds(asn1detail::ParseAsn1Time(element.DataType(), content));
}

}  // namespace quenvail::crypto
