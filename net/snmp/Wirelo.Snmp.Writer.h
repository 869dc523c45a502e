#pragma once
// The BER writer of the SNMP encoder. An element is written inside out: its tag, then its
// content, then the definite length is inserted between them in the shortest form, moving
// the content. The position of the authentication parameters, once marked, follows every
// insertion made at or before it, so that it still points at their first content byte
// when the message is complete.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace quenvail::net {

class TSnmpWriter {
public:
    TSnmpWriter() { bytes_.reserve(512); }

    // Appends the tag; the returned mark goes to Close once the content is written.
    [[nodiscard]] size_t Open(uint8_t tag);
    // Inserts the length of everything written since Open at the mark.
    void Close(size_t mark);

    void Raw(std::span<const uint8_t> bytes) { bytes_.insert(bytes_.end(), bytes.begin(), bytes.end()); }
    void Element(uint8_t tag, std::span<const uint8_t> content);
    void Element(uint8_t tag, std::string_view content);
    // Shortest two's complement.
    void Integer(int64_t value);
    // Shortest big-endian form, with a leading 0 byte where the top bit would be set.
    void Unsigned(uint8_t tag, uint64_t value);
    // The next content byte becomes the authentication parameters' position.
    void MarkAuth() { authOffset_ = static_cast<int64_t>(bytes_.size()); }

    int64_t AuthOffset() const { return authOffset_; }
    std::vector<uint8_t> Take() { return std::move(bytes_); }

private:
    std::vector<uint8_t> bytes_;
    int64_t authOffset_ = -1;
};

}  // namespace quenvail::net
