#pragma once
// Protocol bytes for tests, written field by field and independently of the encoders under
// test: big-endian integers of 8 to 64 bits, raw bytes, DNS names (labels and compression
// pointers), BER type-length-value elements with definite lengths, and TLS record and
// handshake headers. Lengths are counted from the bytes given, so a test states only the
// lengths it wants to be wrong (Patch8/Patch16 afterwards).
//
//   const std::vector<uint8_t> reply = WireBuilder()
//       .U16(0x1234).U16(0x8180).U16(1).U16(1).U16(0).U16(0)   // DNS header
//       .DnsName({"x", "lan"}).U16(12).U16(1)                   // question at 12
//       .DnsPointer(12).U16(12).U16(1).U32(60)
//       .Prefixed16(WireBuilder().DnsLabels({"host"}).DnsPointer(14))
//       .Data();
//
// A value that the field cannot hold (a label over 63 bytes, a pointer past 0x3FFF, a
// 24-bit field of 2^24) throws std::invalid_argument: it is a mistake in the test.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quenvail::testsupport {

class WireBuilder {
public:
    WireBuilder& U8(uint8_t v);
    WireBuilder& U16(uint16_t v);
    WireBuilder& U24(uint32_t v);
    WireBuilder& U32(uint32_t v);
    WireBuilder& U64(uint64_t v);
    WireBuilder& Raw(std::initializer_list<uint8_t> bytes);
    WireBuilder& Raw(std::span<const uint8_t> bytes);
    WireBuilder& Raw(const WireBuilder& other) { return Raw(std::span<const uint8_t>(other.bytes_)); }
    WireBuilder& Text(std::string_view text);
    WireBuilder& Fill(size_t count, uint8_t value);

    // The labels, each behind its length byte, then the root's zero byte.
    WireBuilder& DnsName(const std::vector<std::string>& labels);
    // The labels without the root, for a name that ends in a pointer.
    WireBuilder& DnsLabels(const std::vector<std::string>& labels);
    // A compression pointer to an offset below 0x4000.
    WireBuilder& DnsPointer(uint16_t offset);

    // The body behind its length in 1, 2 or 3 big-endian bytes (DNS RDATA, TLS vectors).
    WireBuilder& Prefixed8(const WireBuilder& body);
    WireBuilder& Prefixed16(const WireBuilder& body);
    WireBuilder& Prefixed24(const WireBuilder& body);

    // A BER definite length: one byte below 128, else 0x80 + n and the n big-endian bytes
    // of the length, in as few bytes as it needs or, with width, in exactly width bytes
    // (a longer form than needed, which DER forbids).
    WireBuilder& BerLength(size_t length, size_t width = 0);
    // One element: the tag byte, the definite length of the value, the value.
    WireBuilder& Tlv(uint8_t tag, std::span<const uint8_t> value);
    WireBuilder& Tlv(uint8_t tag, std::initializer_list<uint8_t> value);
    WireBuilder& Tlv(uint8_t tag, const WireBuilder& inner) { return Tlv(tag, std::span<const uint8_t>(inner.bytes_)); }

    // A TLS record: content type, protocol version, 16-bit length, body.
    WireBuilder& TlsRecord(uint8_t contentType, uint16_t version, const WireBuilder& body);
    // A handshake message: type and 24-bit length, body.
    WireBuilder& TlsHandshake(uint8_t type, const WireBuilder& body);

    // Overwrites bytes already written, e.g. a count or a length that is to lie.
    WireBuilder& Patch8(size_t offset, uint8_t v);
    WireBuilder& Patch16(size_t offset, uint16_t v);

    size_t Size() const { return bytes_.size(); }
    const std::vector<uint8_t>& Data() const& { return bytes_; }
    std::vector<uint8_t> Data() && { return std::move(bytes_); }
    operator std::vector<uint8_t>() const& { return bytes_; }
    operator std::vector<uint8_t>() && { return std::move(bytes_); }

private:
    WireBuilder& BigEndian(uint64_t v, size_t width);

    std::vector<uint8_t> bytes_;
};

}  // namespace quenvail::testsupport
