#pragma once
// The lossless stream's bit reader: least significant bit first, up to 64 bits held in one
// word, refilled a byte at a time from one span and never beyond it. Reading past the end
// supplies zero bits and drives the count of valid bits negative, which the decoder treats
// as running out of data.

#include <cstdint>
#include <span>

namespace quenvail::html::lossless {

class TBitReader {
public:
    explicit TBitReader(std::span<const uint8_t> bytes)
        : cur_(bytes.data()), end_(bytes.data() + bytes.size()), start_(bytes.data()) {
        Fill();
        pastEnd_ = bytes.empty();
    }

    // Appends whole bytes above the valid bits while there is room and data.
    void Fill() {
        while (bitCount_ <= 56 && cur_ != end_) {
            value_ |= uint64_t{*cur_++} << bitCount_;
            bitCount_ += 8;
        }
    }

    // The next n bits (n at most 32).
    uint32_t Read(int n) {
        if (bitCount_ < 32) Fill();
        const uint32_t v = static_cast<uint32_t>(value_ & ((uint64_t{1} << n) - 1));
        Skip(n);
        return v;
    }

    // The next bits without consuming them; at least 32 valid or zero-filled bits.
    uint64_t Peek() {
        if (bitCount_ < 32) Fill();
        return value_;
    }

    void Skip(int n) {
        value_ >>= n;
        bitCount_ -= n;
        if (bitCount_ < 0) pastEnd_ = true;
    }

    bool PastEnd() const { return pastEnd_; }
    int BitCount() const { return bitCount_; }
    // The byte offset of the next unread bit, for failure reports.
    uint64_t Offset() const {
        const int64_t held = bitCount_ > 0 ? bitCount_ / 8 : 0;
        return static_cast<uint64_t>((cur_ - start_) - held);
    }

private:
    uint64_t value_ = 0;
    int bitCount_ = 0;
    const uint8_t* cur_;
    const uint8_t* end_;
    const uint8_t* start_;
    bool pastEnd_ = false;
};

}  // namespace quenvail::html::lossless
