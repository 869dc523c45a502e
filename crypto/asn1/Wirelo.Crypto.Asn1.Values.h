#pragma once
// Reading an element's content from its document: bounds-checked content access and the
// value readers behind the As... methods (also used by the parser's content rules).

#include "crypto/asn1/Wirelo.Crypto.Asn1.h"
#include "platform/rtl/Rtl.DateTime.h"

#include <cstdint>
#include <span>
#include <string>

namespace quenvail::crypto::asn1detail {

// The document bytes an element is read from; absent for a bare schema tree.
struct TAsn1Source {
    std::span<const uint8_t> bytes;
    bool present = false;
};

// a + b, or seInternalError "ASN.1 data size exceeds the supported range".
int64_t CheckedAdd(int64_t a, int64_t b);
// The element's Size, or seInternalError "ASN.1 value is too large for this platform"
// when it is negative.
int64_t ContentSize(const TWireloCryptoLexemInfo& e);
// The document of the element's top ancestor, which must be a root (seInvalidInputArgs).
TAsn1Source SourceOf(const TWireloCryptoLexemInfo& e);
// count content bytes from the content offset from: from the loaded copy when there is
// one, else from the source; seInvalidDataFormat outside the content.
TBytes ReadContent(const TAsn1Source& source, const TWireloCryptoLexemInfo& e, int64_t from, int64_t count);

// The element's content octets in the document, or with withHeader its whole encoding as
// it stands there; false when they lie outside the document (no raising).
[[nodiscard]] bool ElementBytes(const TAsn1Source& source, const TWireloCryptoLexemInfo& e, bool withHeader,
                                std::span<const uint8_t>& bytes);
// The unsigned magnitude of INTEGER content octets (zero gives one 00); false for empty,
// negative or non-minimal content.
[[nodiscard]] bool IntegerMagnitude(std::span<const uint8_t> content, TBytes& magnitude);

TBytes ReadBytes(const TAsn1Source& source, const TWireloCryptoLexemInfo& e);
TBytes ReadIntegerBytes(const TAsn1Source& source, const TWireloCryptoLexemInfo& e);
bool ReadBoolean(const TAsn1Source& source, const TWireloCryptoLexemInfo& e);
std::string ReadOid(const TAsn1Source& source, const TWireloCryptoLexemInfo& e);
// UTC or, with local, the computer's local date-time; empty content gives 0.
rtl::TDateTime ReadDateTime(const TAsn1Source& source, const TWireloCryptoLexemInfo& e, bool local);
std::string ReadUnicodeText(const TAsn1Source& source, const TWireloCryptoLexemInfo& e);

}  // namespace quenvail::crypto::asn1detail
