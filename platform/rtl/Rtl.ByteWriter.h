#pragma once
// A growable byte buffer for building messages: fixed-width integers in either byte order,
// raw bytes, and length fields written before a body whose size is known only after it.
//
// Its input is the program's own, so a misuse (a body longer than its length field can
// hold, an unknown field width) is a programming error and raises rtl::ERangeError.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace quenvail::rtl {

class TByteWriter {
public:
    // A length field reserved by BeginLength, to be filled by EndLength.
    struct TLengthField {
        size_t At = 0;      // where the field starts
        uint8_t Width = 0;  // its size in bytes
    };

    TByteWriter() = default;
    explicit TByteWriter(size_t capacity) { bytes_.reserve(capacity); }

    void U8(uint8_t v) { bytes_.push_back(v); }
    void U16BE(uint16_t v) { BigEndian(v, 2); }
    void U16LE(uint16_t v) { LittleEndian(v, 2); }
    void U24BE(uint32_t v);  // raises ERangeError above 0xFFFFFF
    void U32BE(uint32_t v) { BigEndian(v, 4); }
    void U32LE(uint32_t v) { LittleEndian(v, 4); }
    void U64BE(uint64_t v) { BigEndian(v, 8); }
    void U64LE(uint64_t v) { LittleEndian(v, 8); }
    void Bytes(std::span<const uint8_t> bytes) { bytes_.insert(bytes_.end(), bytes.begin(), bytes.end()); }
    void Bytes(std::string_view text) { bytes_.insert(bytes_.end(), text.begin(), text.end()); }

    // Reserves a big-endian length field of 1, 2 or 3 bytes here; the body follows it.
    [[nodiscard]] TLengthField BeginLength(uint8_t width);
    // Writes the size of everything after the field into it; raises ERangeError when the
    // field cannot hold it.
    void EndLength(TLengthField field);

    size_t Size() const { return bytes_.size(); }
    // The bytes it holds room for before it has to move them.
    size_t Capacity() const { return bytes_.capacity(); }
    std::span<const uint8_t> Data() const { return bytes_; }
    // Hands the bytes over; the writer is empty afterwards.
    std::vector<uint8_t> Take();
    // Zero-fills what was written and releases the storage (messages that carry secrets);
    // the writer is empty afterwards.
    void Wipe() noexcept;

private:
    void BigEndian(uint64_t v, unsigned n);
    void LittleEndian(uint64_t v, unsigned n);

    std::vector<uint8_t> bytes_;
};

}  // namespace quenvail::rtl
