// The DER rules: identifier and length octets, the strict walker and its value readers.

#include "crypto/asn1/Wirelo.Crypto.Asn1.Der.h"

#include "platform/rtl/Rtl.ByteReader.h"

#include <limits>

namespace quenvail::crypto {

namespace asn1detail {

// Decodes DER in two layers: free functions turn raw octets into a header or dotted OID text, and
// a walker built on them steps through consecutive values. Next cuts out one value as spans over
// the caller's bytes, the value readers interpret it, and Into opens a walk over its content.
// Walkers joined by Into share one failure record, so the first failure in one of them stops them
// all and keeps its text and offset. Walkers and values copy no input, so the bytes must outlive
// them.
bool ReadHeader(std::span<const uint8_t> content, int64_t pos, THeader& header) {
    rtl::TByteReader reader(content);
    if (pos < 0 || !reader.Seek(uint64_t(pos))) return false;
    header = THeader();
    header.identifier = reader.U8();
    if (reader.Failed()) return false;
    // The tag number follows in seven-bit groups, the top bit marking that more come. It is
    // stepped over, not returned.
    if ((header.identifier & 0x1F) == 0x1F) {
        const uint8_t firstGroup = reader.U8();
        if (reader.Failed() || firstGroup == 0x80) return false;
        uint8_t group = firstGroup;
        std::size_t groups = 1;
        while ((group & 0x80) != 0) {
            group = reader.U8();
            if (reader.Failed()) return false;
            ++groups;
        }
        // Numbers up to 30 fit the identifier octet itself, so 1F 1E is refused and 1F 1F
        // accepted.
        if (groups == 1 && firstGroup < 31) return false;
    }
    const uint8_t first = reader.U8();
    if (reader.Failed()) return false;
    if (first < 0x80) {
        header.length = first;
    } else {
        const unsigned octets = first & 0x7F;
        // A count of 0 is the indefinite form (80), which DER forbids.
        if (octets == 0 || octets > 8 || octets > reader.Remaining()) return false;
        const uint8_t lead = reader.U8();
        // A zero lead means a shorter form exists; eight octets with the top bit set would not fit
        // int64_t.
        if (lead == 0 || (octets == 8 && lead >= 0x80)) return false;
        uint64_t value = lead;
        for (unsigned i = 1; i < octets; ++i) value = value << 8 | reader.U8();
        // Lengths below 128 belong in the short form: 81 7F is refused, 82 01 00 gives 256.
        if (reader.Failed() || value < 0x80) return false;
        header.length = int64_t(value);
    }
    header.headerLength = int64_t(reader.Offset()) - pos;
    return true;
}

// Empty content yields true with empty text, so callers must refuse it themselves. After false,
// text may hold the arcs decoded so far.
bool OidText(std::span<const uint8_t> content, std::string& text) {
    text.clear();
    std::size_t i = 0;
    bool first = true;
    while (i < content.size()) {
        if (content[i] == 0x80) return false;  // a leading zero group
        uint64_t value = 0;
        while (true) {
            if (i >= content.size()) return false;  // runs past the end
            const uint8_t octet = content[i++];
            // Tested before the shift, which would otherwise drop high bits of a large arc
            // unnoticed.
            if (value > (std::numeric_limits<uint64_t>::max() >> 7)) return false;
            value = value << 7 | (octet & 0x7F);
            if ((octet & 0x80) == 0) break;
        }
        // The first group packs two arcs as 40 * first + second: 2A is 42, hence "1.2", while 88
        // 37 is 1079, hence "2.999".
        if (first) {
            if (value < 40)
                text = "0." + std::to_string(value);
            else if (value < 80)
                text = "1." + std::to_string(value - 40);
            else
                text = "2." + std::to_string(value - 80);
            first = false;
        } else {
            text += '.';
            text += std::to_string(value);
        }
    }
    return true;
}

}  // namespace asn1detail

TWireloCryptoDerWalker::TWireloCryptoDerWalker(std::span<const uint8_t> bytes)
    : bytes_(bytes), failure_(std::make_shared<TFailure>()) {
    failure_->origin = bytes.data();
}

TWireloCryptoDerWalker TWireloCryptoDerWalker::Into(const TWireloCryptoDerValue& value) const {
    return TWireloCryptoDerWalker(value.Content, failure_);
}

void TWireloCryptoDerWalker::FailAt(const uint8_t* where, std::string text) {
    // The first failure wins, since later ones may only follow from it.
    if (failure_->failed) return;
    failure_->failed = true;
    failure_->text = std::move(text);
    failure_->offset = where != nullptr && failure_->origin != nullptr ? uint64_t(where - failure_->origin) : 0;
}

// Next moves pos_ only on success, so the offset names the start of the value that failed.
void TWireloCryptoDerWalker::Fail(std::string text) { FailAt(bytes_.data() + pos_, std::move(text)); }

TWireloCryptoDerResult TWireloCryptoDerWalker::Result() const {
    if (!failure_->failed) return {};
    return {TWireloCryptoDerKind::Malformed, failure_->text, failure_->offset};
}

uint8_t TWireloCryptoDerWalker::PeekTag() {
    if (AtEnd()) {
        Fail("DER value expected");
        return 0;
    }
    return bytes_[pos_];
}

TWireloCryptoDerValue TWireloCryptoDerWalker::Next() {
    if (AtEnd()) {
        Fail("DER value expected");
        return {};
    }
    asn1detail::THeader header;
    if (!asn1detail::ReadHeader(bytes_, int64_t(pos_), header) || (header.identifier & 0x1F) == 0x1F) {
        Fail("DER header is malformed");
        return {};
    }
    const uint64_t contentStart = pos_ + uint64_t(header.headerLength);
    // Subtracting keeps a huge length from overflowing a sum; the header was read from these
    // bytes, so contentStart cannot exceed their size.
    if (uint64_t(header.length) > bytes_.size() - contentStart) {
        Fail("DER value runs past its container");
        return {};
    }
    TWireloCryptoDerValue value;
    value.Tag = header.identifier;
    value.Content = bytes_.subspan(std::size_t(contentStart), std::size_t(header.length));
    value.Encoding = bytes_.subspan(pos_, std::size_t(header.headerLength + header.length));
    pos_ = std::size_t(contentStart + uint64_t(header.length));
    return value;
}

TWireloCryptoDerValue TWireloCryptoDerWalker::Next(uint8_t tag) {
    // At the end PeekTag has already recorded its own failure, and the Fail below leaves that one
    // in place.
    if (PeekTag() != tag) {
        Fail("DER value has an unexpected tag");
        return {};
    }
    return Next();
}

// A different tag or the end leaves the walk and value untouched. False can also mean a malformed
// value, which only Failed tells apart.
bool TWireloCryptoDerWalker::NextIf(uint8_t tag, TWireloCryptoDerValue& value) {
    if (AtEnd() || bytes_[pos_] != tag) return false;
    value = Next();
    return !Failed();
}

void TWireloCryptoDerWalker::ExpectEnd() {
    if (!AtEnd()) Fail("DER value is followed by other bytes");
}

bool TWireloCryptoDerWalker::Boolean(const TWireloCryptoDerValue& value) {
    const auto c = value.Content;
    if (value.Tag != der::kBoolean || c.size() != 1 || (c[0] != 0x00 && c[0] != 0xFF)) {
        FailAt(value.Encoding.data(), "DER BOOLEAN is malformed");
        return false;
    }
    return c[0] == 0xFF;
}

int64_t TWireloCryptoDerWalker::SmallInteger(const TWireloCryptoDerValue& value, int64_t max) {
    const auto c = value.Content;
    // A leading 00 is allowed only to keep the number non-negative: 00 80 is 128, 00 7F is
    // refused.
    bool ok = value.Tag == der::kInteger && !c.empty() && c[0] < 0x80 && !(c.size() > 1 && c[0] == 0x00 && c[1] < 0x80);
    int64_t result = 0;
    for (std::size_t i = 0; ok && i < c.size(); ++i) {
        // Bounding before the shift prevents overflow. With max 300 the bound is 1: 01 2C gives
        // 300, while 01 2D reaches 301 and fails the final comparison.
        ok = result <= (max >> 8);
        if (ok) result = result << 8 | c[i];
    }
    if (!ok || result > max) {
        FailAt(value.Encoding.data(), "DER INTEGER is malformed or too large");
        return 0;
    }
    return result;
}

std::string TWireloCryptoDerWalker::Oid(const TWireloCryptoDerValue& value) {
    std::string text;
    if (value.Tag != der::kOid || value.Content.empty() || !asn1detail::OidText(value.Content, text)) {
        FailAt(value.Encoding.data(), "DER OBJECT IDENTIFIER is malformed");
        return {};
    }
    return text;
}

TBytes TWireloCryptoDerWalker::BitString(const TWireloCryptoDerValue& value, uint8_t& unusedBits) {
    const auto c = value.Content;
    unusedBits = 0;
    // The first octet counts the unused low bits of the last, which must be zero: 06 C0 passes, 06
    // C1 does not. A lone 00 is the empty bit string.
    if (value.Tag != der::kBitString || c.empty() || c[0] > 7 || (c.size() == 1 && c[0] != 0) ||
        (c.back() & ((1u << c[0]) - 1)) != 0) {
        FailAt(value.Encoding.data(), "DER BIT STRING is malformed");
        return {};
    }
    unusedBits = c[0];
    return TBytes(c.begin() + 1, c.end());
}

// The tag is not checked, so text under a context-specific tag can be read too.
std::string TWireloCryptoDerWalker::Ia5Text(const TWireloCryptoDerValue& value) {
    std::string text;
    text.reserve(value.Content.size());
    for (const uint8_t octet : value.Content) {
        if (octet >= 0x80) {
            FailAt(value.Encoding.data(), "DER IA5 text is not 7-bit");
            return {};
        }
        text.push_back(char(octet));
    }
    return text;
}

namespace der {

TBytes Bytes(const TWireloCryptoDerValue& value) { return TBytes(value.Content.begin(), value.Content.end()); }

}  // namespace der

}  // namespace quenvail::crypto
