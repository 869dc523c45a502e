// The value readers: content bytes, integer magnitudes, OIDs, Booleans, times and text.

#include "crypto/asn1/Wirelo.Crypto.Asn1.Values.h"

#include "crypto/Wirelo.Crypto.Functions.h"
#include "crypto/asn1/Wirelo.Crypto.Asn1.Der.h"
#include "crypto/asn1/Wirelo.Crypto.Asn1.Text.h"
#include "platform/rtl/Rtl.ByteReader.h"

#include <cstdio>
#include <utility>

namespace quenvail::crypto {

namespace asn1detail {

namespace {

using TDT = TWireloCryptoASN1DataType;
using TCode = TWireloCryptoErrorCode;

[[noreturn]] void Raise(TCode code) { throw EWireloCryptoError(code); }

void RequireType(const TWireloCryptoLexemInfo& e, TDT type) {
    if (e.DataType() != type) Raise(TCode::seCannotConvert);
}

// A working copy of content that is zero-filled when it goes out of scope, on every
// path: the content may be part of a key.
struct TContentCopy {
    TBytes bytes;
    // The buffer is taken by value and moved in, so the wiped object holds the bytes themselves
    // and not a second copy.
    TContentCopy(TBytes content) : bytes(std::move(content)) {}
    // Copying is disabled so that content is not duplicated by accident.
    TContentCopy(const TContentCopy&) = delete;
    TContentCopy& operator=(const TContentCopy&) = delete;
    ~TContentCopy() { SecureWipe(bytes); }
    operator const TBytes&() const { return bytes; }
    // The view lives no longer than this object. Passing WholeContent(...) straight to a decoder
    // works because the temporary lasts until the full expression ends.
    operator TOctets() const { return bytes; }
};

// The whole content, read once, wiped when the copy is dropped.
TContentCopy WholeContent(const TAsn1Source& source, const TWireloCryptoLexemInfo& e) {
    // The result is built in place from the returned bytes, which is why this compiles although
    // TContentCopy cannot be copied.
    return ReadContent(source, e, 0, ContentSize(e));
}

std::string TimeText(const TAsn1CivilTime& t) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", int(t.year), int(t.month), int(t.day),
                  int(t.hour), int(t.minute), int(t.second));
    return text;
}

std::string HexWithoutSeparator(const TBytes& bytes) {
    std::string text = BytesToHex(bytes, " ");
    std::erase(text, ' ');
    return text;
}

}  // namespace

int64_t CheckedAdd(int64_t a, int64_t b) {
    int64_t sum = 0;
    // The builtin reports overflow instead of performing it, since overflow in a plain signed
    // addition is undefined.
    if (__builtin_add_overflow(a, b, &sum)) throw EWireloCryptoError("ASN.1 data size exceeds the supported range");
    return sum;
}

int64_t ContentSize(const TWireloCryptoLexemInfo& e) {
    if (e.Size() < 0) throw EWireloCryptoError("ASN.1 value is too large for this platform");
    return e.Size();
}

TAsn1Source SourceOf(const TWireloCryptoLexemInfo& e) {
    // Follows parent links to the top. A fresh clone has the element it was copied from as its
    // parent, so it reaches the same document.
    const TWireloCryptoLexemInfo* top = &e;
    while (top->Parent() != nullptr) top = top->Parent();
    const auto* root = dynamic_cast<const TWireloCryptoRootLexemInfo*>(top);
    if (root == nullptr) Raise(TCode::seInvalidInputArgs);
    return {root->Source(), root->HasSource()};
}

TBytes ReadContent(const TAsn1Source& source, const TWireloCryptoLexemInfo& e, int64_t from, int64_t count) {
    // A zero count returns before any other check, so empty content can be read even without a
    // source.
    if (count == 0) return {};
    if (from < 0 || count < 0) Raise(TCode::seInvalidDataFormat);
    if (e.HasFlag(TWireloCryptoLexemFlag::lfLoaded)) {
        const TBytes& data = e.Data();
        // The remaining length is compared by subtraction so that from + count cannot overflow.
        // With 5 loaded bytes, from 3 and count 3, 3 exceeds the remaining 2 and raises.
        if (uint64_t(from) > data.size() || uint64_t(count) > data.size() - uint64_t(from))
            Raise(TCode::seInvalidDataFormat);
        return TBytes(data.begin() + from, data.begin() + from + count);
    }
    // from and count are non-negative by now, so a negative Size is refused here as well.
    if (!source.present || from > e.Size() || count > e.Size() - from) Raise(TCode::seInvalidDataFormat);
    // Content starts after the header: offset 10, header length 2 and from 1 give position 13.
    const int64_t position = CheckedAdd(CheckedAdd(e.Offset(), e.HeaderLength()), from);
    rtl::TByteReader reader(source.bytes);
    if (position < 0 || !reader.Seek(uint64_t(position))) Raise(TCode::seInvalidDataFormat);
    const std::span<const uint8_t> bytes = reader.Bytes(uint64_t(count));
    // The declared Size may run past the end of the document, so the reader's state is tested
    // before anything is copied out.
    if (reader.Failed()) Raise(TCode::seInvalidDataFormat);
    return TBytes(bytes.begin(), bytes.end());
}

bool ElementBytes(const TAsn1Source& source, const TWireloCryptoLexemInfo& e, bool withHeader,
                  std::span<const uint8_t>& bytes) {
    // Cleared first so that the early false returns leave an empty view. On success the view
    // points into the document and is valid only as long as those bytes are.
    bytes = {};
    if (!source.present || e.Size() < 0) return false;
    // Offset is the first identifier octet; a whole TLV (HeaderLength 0) counts its header
    // in Size.
    int64_t start = e.Offset();
    int64_t length = e.Size();
    if (withHeader) {
        // With the header the range starts at Offset and grows; without it the start moves and the
        // length stays. Offset 10, header length 2 and Size 5 give octets 10 to 16 with the
        // header, or 12 to 16 without.
        if (__builtin_add_overflow(length, e.HeaderLength(), &length)) return false;
    } else {
        if (__builtin_add_overflow(start, e.HeaderLength(), &start)) return false;
    }
    rtl::TByteReader reader(source.bytes);
    if (start < 0 || !reader.Seek(uint64_t(start))) return false;
    bytes = reader.Bytes(uint64_t(length));
    return !reader.Failed();
}

bool IntegerMagnitude(std::span<const uint8_t> content, TBytes& magnitude) {
    magnitude.clear();
    // A top bit set in the first octet means a negative number. A leading 00 is allowed only where
    // it keeps the number positive: 00 80 passes and yields 80, while 00 7F is refused as
    // non-minimal.
    if (content.empty() || content[0] >= 0x80 || (content.size() > 1 && content[0] == 0 && content[1] < 0x80))
        return false;
    // Stops before the last octet, so the value zero keeps its single 00.
    std::size_t first = 0;
    while (first + 1 < content.size() && content[first] == 0) ++first;
    magnitude.assign(content.begin() + std::ptrdiff_t(first), content.end());
    return true;
}

TBytes ReadBytes(const TAsn1Source& source, const TWireloCryptoLexemInfo& e) {
    const int64_t size = ContentSize(e);
    // The first content octet of a BIT STRING holds the number of unused bits and is left out: 00
    // A5 gives A5. That number is not applied to the last octet.
    if (e.DataType() == TDT::dtBit && size > 0) return ReadContent(source, e, 1, size - 1);
    return ReadContent(source, e, 0, size);
}

TBytes ReadIntegerBytes(const TAsn1Source& source, const TWireloCryptoLexemInfo& e) {
    RequireType(e, TDT::dtInteger);
    const TContentCopy copy = WholeContent(source, e);
    TBytes magnitude;
    if (!IntegerMagnitude(copy.bytes, magnitude)) Raise(TCode::seInvalidDataFormat);
    return magnitude;
}

bool ReadBoolean(const TAsn1Source& source, const TWireloCryptoLexemInfo& e) {
    RequireType(e, TDT::dtBoolean);
    // Empty content reads as false. Otherwise just the first octet is looked at, and any non-zero
    // value is true, so 01 counts the same as FF.
    if (ContentSize(e) == 0) return false;
    const TContentCopy first = ReadContent(source, e, 0, 1);
    return first.bytes[0] != 0;
}

std::string ReadOid(const TAsn1Source& source, const TWireloCryptoLexemInfo& e) {
    RequireType(e, TDT::dtObjectIdentifier);
    const TContentCopy copy = WholeContent(source, e);
    std::string text;
    if (!OidText(copy.bytes, text)) Raise(TCode::seInvalidDataFormat);
    return text;
}

rtl::TDateTime ReadDateTime(const TAsn1Source& source, const TWireloCryptoLexemInfo& e, bool local) {
    // Returns before the type is examined, so an empty element of any type gives 0.0 and not a
    // conversion error.
    if (ContentSize(e) == 0) return 0.0;
    const TContentCopy content = WholeContent(source, e);
    // Raises seCannotConvert when the element is not a time type, so no separate RequireType is
    // needed.
    const TAsn1CivilTime utc = ParseAsn1Time(e.DataType(), content);
    return EncodeCivilTime(local ? UtcToLocal(utc) : utc);
}

std::string ReadUnicodeText(const TAsn1Source& source, const TWireloCryptoLexemInfo& e) {
    switch (e.DataType()) {
        case TDT::dtBoolean: return ReadBoolean(source, e) ? "True" : "False";
        case TDT::dtInteger:
        // Shows the content octets as encoded; a leading 00 stays, unlike in ReadIntegerBytes.
        case TDT::dtEnumerated: return HexWithoutSeparator(WholeContent(source, e));
        case TDT::dtBit:
            // Below two octets there is at most the unused-bits count, so the text is empty.
            // Wrapping the bytes in TContentCopy wipes them once they are formatted.
            return ContentSize(e) < 2 ? std::string() : HexWithoutSeparator(TContentCopy(ReadBytes(source, e)));
        case TDT::dtNull: return {};
        case TDT::dtObjectIdentifier: return ReadOid(source, e);
        case TDT::dtUTF8String: return DecodeUtf8String(WholeContent(source, e));
        case TDT::dtBMPString: return DecodeBmpString(WholeContent(source, e));
        case TDT::dtUniversalString: return DecodeUniversalString(WholeContent(source, e));
        case TDT::dtNumericString:
        case TDT::dtPrintableString:
        case TDT::dtTeletexString:
        case TDT::dtVideotexString:
        case TDT::dtIA5String:
        case TDT::dtGraphicString:
        case TDT::dtVisibleString:
        // Content is not checked against the type's alphabet here; each octet is taken as a code
        // point.
        case TDT::dtGeneralString: return Latin1ToUtf8(WholeContent(source, e));
        case TDT::dtUTCTime:
        case TDT::dtGeneralizedTime: {
            // The same moment that the 0.0 of ReadDateTime stands for, written out without a
            // time-zone shift.
            if (ContentSize(e) == 0) return TimeText(TAsn1CivilTime{1899, 12, 30, 0, 0, 0});
            // The text is in the computer's local time, so it can differ from AsUtcDateTime by the
            // zone offset, even in the date.
            return TimeText(UtcToLocal(ParseAsn1Time(e.DataType(), WholeContent(source, e))));
        }
        default: return BytesToHex(WholeContent(source, e), " ");
    }
}

}  // namespace asn1detail

// This and the following accessors look up the document on each call, so the element must hang
// below a root even when its content is already loaded; otherwise seInvalidInputArgs is raised.
TBytes TWireloCryptoLexemInfo::AsBytes() const { return asn1detail::ReadBytes(asn1detail::SourceOf(*this), *this); }
TBytes TWireloCryptoLexemInfo::AsIntegerBytes() const {
    return asn1detail::ReadIntegerBytes(asn1detail::SourceOf(*this), *this);
}
std::string TWireloCryptoLexemInfo::AsOid() const { return asn1detail::ReadOid(asn1detail::SourceOf(*this), *this); }
bool TWireloCryptoLexemInfo::AsBoolean() const { return asn1detail::ReadBoolean(asn1detail::SourceOf(*this), *this); }
std::string TWireloCryptoLexemInfo::AsUnicodeText() const {
    return asn1detail::ReadUnicodeText(asn1detail::SourceOf(*this), *this);
}
rtl::TDateTime TWireloCryptoLexemInfo::AsDateTime() const {
    return asn1detail::ReadDateTime(asn1detail::SourceOf(*this), *this, true);
}
rtl::TDateTime TWireloCryptoLexemInfo::AsUtcDateTime() const {
    return asn1detail::ReadDateTime(asn1detail::SourceOf(*this), *this, false);
}

}  // namespace quenvail::crypto
