// The DER rules: identifier and length octets, the strict walker and its value readers.

#include "crypto/asn1/Wirelo.Crypto.Asn1.Der.h"

#include "crypto/Wirelo.Crypto.Support.h"
#include "platform/rtl/Rtl.ByteReader.h"

#include <limits>

namespace quenvail::crypto {

namespace {

[[noreturn]] void InvalidFormat() { throw EWireloCryptoError(TWireloCryptoErrorCode::seInvalidDataFormat); }

}  // namespace

namespace asn1detail {

THeader ReadHeader(std::span<const uint8_t> content, int64_t pos) {
    rtl::TByteReader reader(content);
    if (pos < 0 || !reader.Seek(uint64_t(pos))) InvalidFormat();
    THeader header;
    header.identifier = reader.U8();
    if (reader.Failed()) InvalidFormat();
    if ((header.identifier & 0x1F) == 0x1F) {
        const uint8_t firstGroup = reader.U8();
        if (reader.Failed() || firstGroup == 0x80) InvalidFormat();
        uint8_t group = firstGroup;
        std::size_t groups = 1;
        while ((group & 0x80) != 0) {
            group = reader.U8();
            if (reader.Failed()) InvalidFormat();
            ++groups;
        }
        if (groups == 1 && firstGroup < 31) InvalidFormat();
    }
    const uint8_t first = reader.U8();
    if (reader.Failed()) InvalidFormat();
    if (first < 0x80) {
        header.length = first;
    } else {
        const unsigned octets = first & 0x7F;
        if (octets == 0 || octets > 8 || octets > reader.Remaining()) InvalidFormat();
        const uint8_t lead = reader.U8();
        if (lead == 0 || (octets == 8 && lead >= 0x80)) InvalidFormat();
        uint64_t value = lead;
        for (unsigned i = 1; i < octets; ++i) value = value << 8 | reader.U8();
        if (reader.Failed() || value < 0x80) InvalidFormat();
        header.length = int64_t(value);
    }
    header.headerLength = int64_t(reader.Offset()) - pos;
    return header;
}

std::string OidText(std::span<const uint8_t> content) {
    std::string text;
    std::size_t i = 0;
    bool first = true;
    while (i < content.size()) {
        if (content[i] == 0x80) InvalidFormat();  // a leading zero group
        uint64_t value = 0;
        while (true) {
            if (i >= content.size()) InvalidFormat();  // runs past the end
            const uint8_t octet = content[i++];
            if (value > (std::numeric_limits<uint64_t>::max() >> 7)) InvalidFormat();
            value = value << 7 | (octet & 0x7F);
            if ((octet & 0x80) == 0) break;
        }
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
    return text;
}

}  // namespace asn1detail

uint8_t TWireloCryptoDerWalker::PeekTag() const {
    if (AtEnd()) InvalidFormat();
    return bytes_[pos_];
}

TWireloCryptoDerValue TWireloCryptoDerWalker::Next() {
    const asn1detail::THeader header = asn1detail::ReadHeader(bytes_, int64_t(pos_));
    if ((header.identifier & 0x1F) == 0x1F) InvalidFormat();
    const uint64_t contentStart = pos_ + uint64_t(header.headerLength);
    if (uint64_t(header.length) > bytes_.size() - contentStart) InvalidFormat();
    TWireloCryptoDerValue value;
    value.Tag = header.identifier;
    value.Content = bytes_.subspan(std::size_t(contentStart), std::size_t(header.length));
    value.Encoding = bytes_.subspan(pos_, std::size_t(header.headerLength + header.length));
    pos_ = std::size_t(contentStart + uint64_t(header.length));
    return value;
}

TWireloCryptoDerValue TWireloCryptoDerWalker::Next(uint8_t tag) {
    if (PeekTag() != tag) InvalidFormat();
    return Next();
}

bool TWireloCryptoDerWalker::NextIf(uint8_t tag, TWireloCryptoDerValue& value) {
    if (AtEnd() || bytes_[pos_] != tag) return false;
    value = Next();
    return true;
}

void TWireloCryptoDerWalker::ExpectEnd() const {
    if (!AtEnd()) InvalidFormat();
}

namespace der {

bool Boolean(const TWireloCryptoDerValue& value) {
    if (value.Tag != kBoolean || value.Content.size() != 1) InvalidFormat();
    const uint8_t octet = value.Content[0];
    if (octet != 0x00 && octet != 0xFF) InvalidFormat();
    return octet == 0xFF;
}

int64_t SmallInteger(const TWireloCryptoDerValue& value, int64_t max) {
    const auto c = value.Content;
    if (value.Tag != kInteger || c.empty() || c[0] >= 0x80) InvalidFormat();
    if (c.size() > 1 && c[0] == 0x00 && c[1] < 0x80) InvalidFormat();
    int64_t result = 0;
    for (const uint8_t octet : c) {
        if (result > (max >> 8)) InvalidFormat();
        result = result << 8 | octet;
    }
    if (result > max) InvalidFormat();
    return result;
}

std::string Oid(const TWireloCryptoDerValue& value) {
    if (value.Tag != kOid || value.Content.empty()) InvalidFormat();
    return asn1detail::OidText(value.Content);
}

TBytes BitString(const TWireloCryptoDerValue& value, uint8_t& unusedBits) {
    const auto c = value.Content;
    if (value.Tag != kBitString || c.empty()) InvalidFormat();
    unusedBits = c[0];
    if (unusedBits > 7 || (c.size() == 1 && unusedBits != 0)) InvalidFormat();
    if ((c.back() & ((1u << unusedBits) - 1)) != 0) InvalidFormat();
    return TBytes(c.begin() + 1, c.end());
}

TBytes Bytes(const TWireloCryptoDerValue& value) { return TBytes(value.Content.begin(), value.Content.end()); }

std::string Ia5Text(const TWireloCryptoDerValue& value) {
    std::string text;
    text.reserve(value.Content.size());
    for (const uint8_t octet : value.Content) {
        if (octet >= 0x80) InvalidFormat();
        text.push_back(char(octet));
    }
    return text;
}

}  // namespace der

}  // namespace quenvail::crypto
