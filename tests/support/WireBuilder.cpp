/*
 * Appends protocol fields to one growing byte vector, with nearly every integer going through
 * BigEndian and every composite element built from the smaller writers. Calls return the builder
 * itself, so bytes land in the order of the chain. A length-prefixed element takes a finished
 * body, counts it, writes the length and then copies the body in. Patching is the exception: it
 * overwrites bytes that already exist and never grows the vector.
 */
#include "tests/support/WireBuilder.h"

#include <stdexcept>

namespace quenvail::testsupport {

// Emits the highest byte first: 0x040506 in width 3 shifts by 16, 8 and 0 and gives 04 05 06. Bits
// above the width are dropped silently, so callers check the range first.
WireBuilder& WireBuilder::BigEndian(uint64_t v, size_t width) {
    for (size_t i = width; i-- > 0;) bytes_.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return *this;
}

WireBuilder& WireBuilder::U8(uint8_t v) { return BigEndian(v, 1); }
WireBuilder& WireBuilder::U16(uint16_t v) { return BigEndian(v, 2); }
WireBuilder& WireBuilder::U24(uint32_t v) {
    // The parameter has eight bits more than the field; unchecked, 0x1000000 would be written as
    // 00 00 00.
    if (v > 0xFFFFFF) throw std::invalid_argument("a 24-bit field cannot hold " + std::to_string(v));
    return BigEndian(v, 3);
}
WireBuilder& WireBuilder::U32(uint32_t v) { return BigEndian(v, 4); }
WireBuilder& WireBuilder::U64(uint64_t v) { return BigEndian(v, 8); }

WireBuilder& WireBuilder::Raw(std::initializer_list<uint8_t> bytes) {
    bytes_.insert(bytes_.end(), bytes);
    return *this;
}

WireBuilder& WireBuilder::Raw(std::span<const uint8_t> bytes) {
    // The bytes may be this builder's own (b.Raw(b)): copy them before the vector grows.
    const std::vector<uint8_t> copy(bytes.begin(), bytes.end());
    bytes_.insert(bytes_.end(), copy.begin(), copy.end());
    return *this;
}

WireBuilder& WireBuilder::Text(std::string_view text) {
    bytes_.insert(bytes_.end(), text.begin(), text.end());
    return *this;
}

WireBuilder& WireBuilder::Fill(size_t count, uint8_t value) {
    bytes_.insert(bytes_.end(), count, value);
    return *this;
}

WireBuilder& WireBuilder::DnsLabels(const std::vector<std::string>& labels) {
    for (const std::string& label : labels) {
        // An empty label would write a zero length, which readers take as the end of the name, and
        // a length above 63 would set the top bits that mark a pointer. Labels before the refused
        // one are already written.
        if (label.empty() || label.size() > 63)
            throw std::invalid_argument("a DNS label has 1 to 63 bytes, not " + std::to_string(label.size()));
        U8(static_cast<uint8_t>(label.size()));
        Text(label);
    }
    return *this;
}

WireBuilder& WireBuilder::DnsName(const std::vector<std::string>& labels) { return DnsLabels(labels).U8(0); }

WireBuilder& WireBuilder::DnsPointer(uint16_t offset) {
    // The two top bits mark a pointer, which leaves 14 for the offset: 12 becomes 0xC00C.
    if (offset > 0x3FFF) throw std::invalid_argument("a compression pointer reaches 0x3FFF at most");
    return U16(static_cast<uint16_t>(0xC000 | offset));
}

WireBuilder& WireBuilder::Prefixed8(const WireBuilder& body) {
    if (body.Size() > 0xFF) throw std::invalid_argument("the body does not fit an 8-bit length");
    return U8(static_cast<uint8_t>(body.Size())).Raw(body);
}

WireBuilder& WireBuilder::Prefixed16(const WireBuilder& body) {
    if (body.Size() > 0xFFFF) throw std::invalid_argument("the body does not fit a 16-bit length");
    return U16(static_cast<uint16_t>(body.Size())).Raw(body);
}

WireBuilder& WireBuilder::Prefixed24(const WireBuilder& body) {
    return U24(static_cast<uint32_t>(body.Size())).Raw(body);
}

WireBuilder& WireBuilder::BerLength(size_t length, size_t width) {
    // Counts the significant bytes: 255 needs one, 256 two, and 0 none.
    size_t needed = 0;
    for (uint64_t rest = length; rest != 0; rest >>= 8) ++needed;
    if (width == 0) {
        if (length < 0x80) return U8(static_cast<uint8_t>(length));
        width = needed;
    }
    if (width < needed || width > 126) throw std::invalid_argument("a BER length of " + std::to_string(length) +
                                                                   " does not fit " + std::to_string(width) + " bytes");
    U8(static_cast<uint8_t>(0x80 | width));
    return BigEndian(length, width);
}

WireBuilder& WireBuilder::Tlv(uint8_t tag, std::span<const uint8_t> value) {
    // Writing the tag may reallocate the vector, so the copy Raw makes would come too late.
    const std::vector<uint8_t> copy(value.begin(), value.end());   // value may be our own bytes
    U8(tag).BerLength(copy.size());
    return Raw(std::span<const uint8_t>(copy));
}

WireBuilder& WireBuilder::Tlv(uint8_t tag, std::initializer_list<uint8_t> value) {
    return Tlv(tag, std::span<const uint8_t>(value.begin(), value.size()));
}

WireBuilder& WireBuilder::TlsRecord(uint8_t contentType, uint16_t version, const WireBuilder& body) {
    return U8(contentType).U16(version).Prefixed16(body);
}

WireBuilder& WireBuilder::TlsHandshake(uint8_t type, const WireBuilder& body) { return U8(type).Prefixed24(body); }

WireBuilder& WireBuilder::Patch8(size_t offset, uint8_t v) {
    bytes_.at(offset) = v;
    return *this;
}

WireBuilder& WireBuilder::Patch16(size_t offset, uint16_t v) {
    // The checked access throws before either byte changes, so a failed patch leaves the data
    // intact.
    bytes_.at(offset + 1);   // both bytes must exist
    bytes_[offset] = static_cast<uint8_t>(v >> 8);
    bytes_[offset + 1] = static_cast<uint8_t>(v);
    return *this;
}

}  // namespace quenvail::testsupport
