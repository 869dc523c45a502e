#pragma once
// Building netlink byte buffers by hand for the parser tests: well-formed ones and ones
// with lengths that lie.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace quenvail::net::testing {

class TBytesBuilder {
public:
    // Raw bytes of a fixed structure, padded to 4 bytes.
    template <class T>
    TBytesBuilder& Struct(const T& value) {
        Append(&value, sizeof value);
        Pad();
        return *this;
    }
    // An attribute; lenOverride replaces the length field (to make it lie).
    TBytesBuilder& Attr(uint16_t type, const void* data, size_t len, int lenOverride = -1) {
        const uint16_t l = lenOverride >= 0 ? static_cast<uint16_t>(lenOverride) : static_cast<uint16_t>(4 + len);
        Append(&l, 2);
        Append(&type, 2);
        Append(data, len);
        Pad();
        return *this;
    }
    TBytesBuilder& Attr(uint16_t type, std::initializer_list<uint8_t> bytes) {
        const std::vector<uint8_t> v(bytes);
        return Attr(type, v.data(), v.size());
    }
    TBytesBuilder& U8(uint16_t type, uint8_t v) { return Attr(type, &v, 1); }
    TBytesBuilder& U16(uint16_t type, uint16_t v) { return Attr(type, &v, 2); }
    TBytesBuilder& U32(uint16_t type, uint32_t v) { return Attr(type, &v, 4); }
    TBytesBuilder& Str(uint16_t type, const std::string& s) { return Attr(type, s.c_str(), s.size() + 1); }
    TBytesBuilder& Nested(uint16_t type, const TBytesBuilder& inner) {
        return Attr(type, inner.Bytes.data(), inner.Bytes.size());
    }
    TBytesBuilder& Raw(std::initializer_list<uint8_t> bytes) {
        Bytes.insert(Bytes.end(), bytes);
        return *this;
    }

    void Append(const void* data, size_t len) {
        const auto* p = static_cast<const uint8_t*>(data);
        Bytes.insert(Bytes.end(), p, p + len);
    }
    void Pad() {
        while (Bytes.size() % 4) Bytes.push_back(0);
    }

    std::vector<uint8_t> Bytes;
};

// A whole netlink message around a payload; lenOverride replaces nlmsg_len.
inline std::vector<uint8_t> NlMessage(uint16_t type, uint16_t flags, uint32_t seq, uint32_t pid,
                                      const std::vector<uint8_t>& payload, int64_t lenOverride = -1) {
    std::vector<uint8_t> out(16 + payload.size());
    const uint32_t len = lenOverride >= 0 ? static_cast<uint32_t>(lenOverride) : static_cast<uint32_t>(16 + payload.size());
    std::memcpy(out.data(), &len, 4);
    std::memcpy(out.data() + 4, &type, 2);
    std::memcpy(out.data() + 6, &flags, 2);
    std::memcpy(out.data() + 8, &seq, 4);
    std::memcpy(out.data() + 12, &pid, 4);
    std::copy(payload.begin(), payload.end(), out.begin() + 16);
    while (out.size() % 4) out.push_back(0);
    return out;
}

}  // namespace quenvail::net::testing
