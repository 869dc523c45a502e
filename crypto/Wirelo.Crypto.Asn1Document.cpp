// The facade's ASN.1 document: one DER value read against one built-in schema.

#include "crypto/Wirelo.Crypto.h"

#include "crypto/asn1/Wirelo.Crypto.Asn1.h"
#include "crypto/asn1/Wirelo.Crypto.Asn1.Der.h"
#include "crypto/asn1/Wirelo.Crypto.Asn1.Text.h"
#include "crypto/asn1/Wirelo.Crypto.Asn1.Values.h"

namespace quenvail::crypto {

namespace {

using TDT = TWireloCryptoASN1DataType;

// The facade's formats are the first five schema descriptions, in the same order.
TWireloCryptoASN1Description DescriptionOf(TWireloCryptoAsn1Format format) {
    // There is no default case, so a value cast from outside the listed formats falls past the
    // switch to the throw. Read calls this too, so an unsupported format raises there as well and
    // never shows up in its result.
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

// The content octets of a present element, or its whole encoding.
bool BytesOf(const TWireloCryptoLexemInfo* element, bool withHeader, std::span<const uint8_t>& bytes) {
    // The null test comes first so that callers can pass the answer of Present straight in. A true
    // answer therefore proves that element is not null. bytes is a view, so the public methods
    // copy or decode it before they return.
    return element != nullptr && asn1detail::ElementBytes(asn1detail::SourceOf(*element), *element, withHeader, bytes);
}

}  // namespace

// Builds the exception without throwing it, so the caller decides. Only Refused gets the
// document's own wording; the other failures keep the text of Asn1ReadError.
EWireloCryptoError Asn1DocumentError(const TWireloCryptoAsn1ReadResult& result) {
    if (result == TWireloCryptoAsn1ReadKind::Refused) return EWireloCryptoError("The ASN.1 document is malformed");
    return Asn1ReadError(result);
}

// The throwing way to open a document. A failed read leaves through the constructor, so no caller
// ever holds an object with a half-read tree.
TWireloCryptoAsn1Document::TWireloCryptoAsn1Document(TWireloCryptoAsn1Format format, const TBytes& der) {
    const TWireloCryptoASN1Description description = DescriptionOf(format);
    compiler_ = std::make_unique<TWireloCryptoASN1Compiler>();
    if (const TWireloCryptoAsn1ReadResult result = compiler_->Read(description, der); !result)
        throw Asn1DocumentError(result);
}

// The counterpart of the constructor for input that may well be bad: a failed read is reported in
// Result instead of being thrown.
TWireloCryptoAsn1DocumentRead TWireloCryptoAsn1Document::Read(TWireloCryptoAsn1Format format,
                                                              std::span<const uint8_t> der) {
    const TWireloCryptoASN1Description description = DescriptionOf(format);
    // The document has no compiler until the next line gives it one; FindElement, Present and
    // HasElement test for that state.
    std::unique_ptr<TWireloCryptoAsn1Document> document(new TWireloCryptoAsn1Document());
    document->compiler_ = std::make_unique<TWireloCryptoASN1Compiler>();
    TWireloCryptoAsn1DocumentRead read;
    read.Result = document->compiler_->Read(description, der);
    // Handed over on success only. After a failure the local pointer destroys the document
    // together with its compiler when the function returns.
    if (read.Result) read.Document = std::move(document);
    return read;
}

TWireloCryptoAsn1Document::~TWireloCryptoAsn1Document() = default;

// The throwing lookup behind the Get methods. An empty name and an uninitialized document raise
// their own errors before the tree is searched. The reference points into the compiler's tree, so
// it must not outlive this document.
TWireloCryptoLexemInfo& TWireloCryptoAsn1Document::FindElement(std::string_view name) const {
    if (name.empty()) throw EWireloCryptoError("ASN.1 element name must not be empty");
    if (!compiler_ || compiler_->Root() == nullptr) throw EWireloCryptoError("ASN.1 document is not initialized");
    TWireloCryptoLexemInfo& element = *compiler_->FindElement(name);
    // An OPTIONAL element the document leaves out is still in the schema tree, but the
    // document does not contain it.
    if (element.IsEmpty()) RaiseAsn1ElementNotFound(name);
    return element;
}

// The quiet lookup behind the Read methods and HasElement: no compiler, an unknown name and an
// omitted OPTIONAL element all become nullptr, so callers cannot tell these cases apart.
const TWireloCryptoLexemInfo* TWireloCryptoAsn1Document::Present(std::string_view name) const {
    if (!compiler_) return nullptr;
    const TWireloCryptoLexemInfo* element = compiler_->Lookup(name);
    return element == nullptr || element->IsEmpty() ? nullptr : element;
}

// The element's data type is not checked here; the result is whatever AsBytes makes of it.
TBytes TWireloCryptoAsn1Document::GetBitString(std::string_view name) const { return FindElement(name).AsBytes(); }

TBytes TWireloCryptoAsn1Document::GetInteger(std::string_view name) const {
    return FindElement(name).AsIntegerBytes();
}

std::string TWireloCryptoAsn1Document::GetOid(std::string_view name) const { return FindElement(name).AsOid(); }

// Misuse raises, absence answers false. The document is tested here because Present would turn an
// uninitialized one into nullptr, which would read as a missing element.
bool TWireloCryptoAsn1Document::HasElement(std::string_view name) const {
    if (name.empty()) throw EWireloCryptoError("ASN.1 element name must not be empty");
    if (!compiler_ || compiler_->Root() == nullptr) throw EWireloCryptoError("ASN.1 document is not initialized");
    return Present(name) != nullptr;
}

TBytes TWireloCryptoAsn1Document::GetEncoded(std::string_view name) const {
    std::span<const uint8_t> encoding;
    // A missing element has already raised in FindElement, so this error means that the element
    // was found but its bytes, header included, could not be taken.
    if (!BytesOf(&FindElement(name), true, encoding)) throw EWireloCryptoError(TWireloCryptoErrorCode::seInvalidDataFormat);
    return TBytes(encoding.begin(), encoding.end());
}

int64_t TWireloCryptoAsn1Document::GetUnixTime(std::string_view name) const {
    const TWireloCryptoLexemInfo& element = FindElement(name);
    const TBytes content = element.AsBytes();
    // The data type goes along with the content because the text alone is not enough: a UTCTime
    // writes its year with two digits, a GeneralizedTime with four.
    return asn1detail::UnixSeconds(asn1detail::ParseAsn1Time(element.DataType(), content));
}

// Cleared before the lookup, so a false answer leaves bits empty and not with the bytes of an
// earlier call.
bool TWireloCryptoAsn1Document::ReadBitString(std::string_view name, TBytes& bits) const {
    bits.clear();
    const TWireloCryptoLexemInfo* element = Present(name);
    std::span<const uint8_t> content;
    if (!BytesOf(element, false, content)) return false;
    // As GetBitString: a BIT STRING without its unused-bits octet, any other value whole.
    if (element->DataType() == TDT::dtBit && !content.empty()) content = content.subspan(1);
    // For the BIT STRING content 03 A8, bits becomes A8: the count of unused bits is dropped, not
    // reported, and the padding stays in the last byte. Empty content gives empty bits and still
    // answers true.
    bits.assign(content.begin(), content.end());
    return true;
}

bool TWireloCryptoAsn1Document::ReadInteger(std::string_view name, TBytes& magnitude) const {
    magnitude.clear();
    const TWireloCryptoLexemInfo* element = Present(name);
    std::span<const uint8_t> content;
    // The order of the tests matters: BytesOf has to succeed before element may be dereferenced,
    // and the content is decoded only once the type is known to be INTEGER.
    return BytesOf(element, false, content) && element->DataType() == TDT::dtInteger &&
           asn1detail::IntegerMagnitude(content, magnitude);
}

bool TWireloCryptoAsn1Document::ReadOid(std::string_view name, std::string& oid) const {
    oid.clear();
    const TWireloCryptoLexemInfo* element = Present(name);
    std::span<const uint8_t> content;
    // The same chain as in ReadInteger. A missing element or one of another type answers false
    // with oid empty.
    return BytesOf(element, false, content) && element->DataType() == TDT::dtObjectIdentifier &&
           asn1detail::OidText(content, oid);
}

bool TWireloCryptoAsn1Document::ReadEncoded(std::string_view name, TBytes& encoding) const {
    std::span<const uint8_t> bytes;
    // Unlike the other Read methods this one does not clear its output first, so on false encoding
    // still holds what the caller had in it.
    if (!BytesOf(Present(name), true, bytes)) return false;
    encoding.assign(bytes.begin(), bytes.end());
    return true;
}

bool TWireloCryptoAsn1Document::ReadUnixTime(std::string_view name, int64_t& seconds) const {
    // Zero is also a valid time, the start of 1970, so callers must go by the return value and not
    // by seconds.
    seconds = 0;
    const TWireloCryptoLexemInfo* element = Present(name);
    std::span<const uint8_t> content;
    asn1detail::TAsn1CivilTime time;
    if (!BytesOf(element, false, content) ||
        asn1detail::ReadAsn1Time(element->DataType(), content, time) != asn1detail::TAsn1TimeForm::Ok)
        return false;
    // Reached only when the form is Ok, so time has been filled in.
    seconds = asn1detail::UnixSeconds(time);
    return true;
}

}  // namespace quenvail::crypto
