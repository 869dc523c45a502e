#pragma once
// The DER encoding rules shared by the schema-driven reader and by code that walks DER
// values no stored schema describes (certificate extensions): the identifier and length
// octets, a strict walker over consecutive values, and the readers of a few simple values.
// Nothing here raises: a break of the rules is a false answer or a failed walk.

#include "crypto/Wirelo.Crypto.Types.h"
#include "platform/rtl/Rtl.ParseResult.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>

namespace quenvail::crypto {

namespace asn1detail {

// One identifier and length, relative to the bytes they were read from.
struct THeader {
    uint8_t identifier = 0;
    int64_t headerLength = 0;
    int64_t length = 0;
};

// The identifier and length octets at pos of content. DER only: the high tag number form
// without a leading zero group and not for numbers below 31, a definite length of at
// most 8 octets in its shortest form. The content itself is not checked for length.
// False when they break the rules.
[[nodiscard]] bool ReadHeader(std::span<const uint8_t> content, int64_t pos, THeader& header);

// Dotted decimal text of OBJECT IDENTIFIER content octets; false when they are malformed.
[[nodiscard]] bool OidText(std::span<const uint8_t> content, std::string& text);

}  // namespace asn1detail

// One DER value: its identifier octet, its content and its whole encoding.
struct TWireloCryptoDerValue {
    uint8_t Tag = 0;
    std::span<const uint8_t> Content;
    std::span<const uint8_t> Encoding;
};

// Why a DER walk stopped.
enum class TWireloCryptoDerKind : uint8_t { Ok = 0, Malformed = 1 };
using TWireloCryptoDerResult = rtl::TParseResultOf<TWireloCryptoDerKind>;

// Reads consecutive DER values from bytes it does not own, without raising: the first
// break of the rules is recorded and every later read answers an empty value, so a reader
// walks a whole structure and looks once at Result. A walk into a value's content (Into)
// shares the failure of the walk it came from, and offsets count from that first walk's
// bytes. Only single-octet identifiers are accepted (every value the walker's users expect
// has one).
class TWireloCryptoDerWalker {
public:
    explicit TWireloCryptoDerWalker(std::span<const uint8_t> bytes);
    // A walk over the value's content that shares this walk's failure.
    TWireloCryptoDerWalker Into(const TWireloCryptoDerValue& value) const;

    // True at the end of the bytes, and once the walk failed.
    bool AtEnd() const { return failure_->failed || pos_ >= bytes_.size(); }
    // The identifier octet of the next value; 0 (and a failure) at the end.
    uint8_t PeekTag();
    // The next value, which must lie wholly inside the bytes.
    TWireloCryptoDerValue Next();
    // The next value, which must carry the tag.
    TWireloCryptoDerValue Next(uint8_t tag);
    // The next value when it carries the tag (an OPTIONAL or DEFAULT field); else false.
    [[nodiscard]] bool NextIf(uint8_t tag, TWireloCryptoDerValue& value);
    // Fails when any byte is left.
    void ExpectEnd();

    // The value readers; each fails the walk and answers false, 0 or empty on a value the
    // distinguished rules refuse.
    // One content octet, 00 (false) or FF (true).
    bool Boolean(const TWireloCryptoDerValue& value);
    // A non-negative INTEGER in its shortest form, at most max.
    int64_t SmallInteger(const TWireloCryptoDerValue& value, int64_t max);
    std::string Oid(const TWireloCryptoDerValue& value);
    // The bits of a BIT STRING (unused bits zero) and how many of the last octet are unused.
    TBytes BitString(const TWireloCryptoDerValue& value, uint8_t& unusedBits);
    // IA5 (7-bit) text.
    std::string Ia5Text(const TWireloCryptoDerValue& value);

    // Records the reader's own failure at the walk's place, unless one is recorded.
    void Fail(std::string text);
    bool Failed() const { return failure_->failed; }
    TWireloCryptoDerResult Result() const;

private:
    struct TFailure {
        const uint8_t* origin = nullptr;  // offsets count from here
        bool failed = false;
        std::string text;
        uint64_t offset = 0;
    };
    TWireloCryptoDerWalker(std::span<const uint8_t> bytes, std::shared_ptr<TFailure> failure)
        : bytes_(bytes), failure_(std::move(failure)) {}
    void FailAt(const uint8_t* where, std::string text);

    std::span<const uint8_t> bytes_;
    std::size_t pos_ = 0;
    std::shared_ptr<TFailure> failure_;
};

namespace der {
inline constexpr uint8_t kBoolean = 0x01;
inline constexpr uint8_t kInteger = 0x02;
inline constexpr uint8_t kBitString = 0x03;
inline constexpr uint8_t kOctetString = 0x04;
inline constexpr uint8_t kNull = 0x05;
inline constexpr uint8_t kOid = 0x06;
inline constexpr uint8_t kIa5String = 0x16;
inline constexpr uint8_t kSequence = 0x30;
// A context-specific tag: primitive, or constructed.
constexpr uint8_t ContextTag(uint8_t number) { return uint8_t(0x80 | number); }
constexpr uint8_t ContextConstructed(uint8_t number) { return uint8_t(0xA0 | number); }

TBytes Bytes(const TWireloCryptoDerValue& value);
}  // namespace der

}  // namespace quenvail::crypto
