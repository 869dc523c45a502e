#pragma once
// A small writer of lossless WebP streams for the tests, written apart from the decoder:
// bits least significant first, canonical prefix codes from code lengths, simple codes,
// normal codes in one plain form (the code length code gives every length 0 to 15 a 4-bit
// code), literal pixels and backward references.

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace quenvail::html::testing {

class TBitWriter {
public:
    void Put(uint32_t value, int bits) {
        for (int i = 0; i < bits; ++i) PutBit((value >> i) & 1);
    }
    // A prefix code: its bits from the most significant one.
    void PutCode(uint32_t code, int length) {
        for (int i = length - 1; i >= 0; --i) PutBit((code >> i) & 1);
    }
    void PutBit(uint32_t bit) {
        if (bits_ % 8 == 0) bytes_.push_back(0);
        if (bit) bytes_.back() |= static_cast<uint8_t>(1u << (bits_ % 8));
        ++bits_;
    }
    uint64_t Bits() const { return bits_; }
    const std::vector<uint8_t>& Bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
    uint64_t bits_ = 0;
};

// A canonical prefix code over an alphabet, from its code lengths.
class TTestCode {
public:
    TTestCode() = default;
    explicit TTestCode(std::vector<int> lengths) : lengths_(std::move(lengths)), codes_(lengths_.size()) {
        int used = 0;
        for (int l : lengths_) used += l > 0;
        single_ = used == 1;
        uint32_t code = 0;
        for (int len = 1; len <= 15; ++len) {
            for (size_t s = 0; s < lengths_.size(); ++s)
                if (lengths_[s] == len) codes_[s] = code++;
            code <<= 1;
        }
    }
    // A code of one symbol: it takes no bits.
    static TTestCode Single(int symbol, int alphabet) {
        std::vector<int> lengths(static_cast<size_t>(alphabet));
        lengths[static_cast<size_t>(symbol)] = 1;
        return TTestCode(lengths);
    }
    void Write(TBitWriter& w, int symbol) const {
        const int len = lengths_.at(static_cast<size_t>(symbol));
        if (len == 0) throw std::logic_error("symbol without a code");
        if (!single_) w.PutCode(codes_[static_cast<size_t>(symbol)], len);
    }
    const std::vector<int>& Lengths() const { return lengths_; }

private:
    std::vector<int> lengths_;
    std::vector<uint32_t> codes_;
    bool single_ = false;
};

// A simple code of one or two symbols (each below 256).
inline void WriteSimpleCode(TBitWriter& w, std::vector<int> symbols) {
    w.Put(1, 1);
    w.Put(static_cast<uint32_t>(symbols.size() - 1), 1);
    if (symbols[0] < 2) {
        w.Put(0, 1);
        w.Put(static_cast<uint32_t>(symbols[0]), 1);
    } else {
        w.Put(1, 1);
        w.Put(static_cast<uint32_t>(symbols[0]), 8);
    }
    if (symbols.size() == 2) w.Put(static_cast<uint32_t>(symbols[1]), 8);
}

// A normal code: every length 0 to 15 has a 4-bit code in the code length code. With
// maxCodes > 0 only that many lengths are written (the rest are 0).
inline void WriteNormalCode(TBitWriter& w, const std::vector<int>& lengths, int maxCodes = 0) {
    static constexpr int kOrder[19] = {17, 18, 0, 1, 2, 3, 4, 5, 16, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    w.Put(0, 1);
    w.Put(19 - 4, 4);
    for (int sym : kOrder) w.Put(sym < 16 ? 4 : 0, 3);
    const size_t count = maxCodes > 0 ? static_cast<size_t>(maxCodes) : lengths.size();
    if (maxCodes > 0) {
        w.Put(1, 1);
        w.Put(3, 3);  // a 8-bit field
        w.Put(static_cast<uint32_t>(maxCodes - 2), 8);
    } else {
        w.Put(0, 1);
    }
    for (size_t i = 0; i < count; ++i) w.PutCode(static_cast<uint32_t>(lengths[i]), 4);
}

// The five codes of one group, written as normal codes (or simple ones where given).
struct TTestGroup {
    TTestCode codes[5];
};

// Lengths giving each listed symbol a code of the same length (an incomplete code when the
// count is not a power of two).
inline std::vector<int> EvenLengths(int alphabet, const std::vector<int>& symbols) {
    std::vector<int> lengths(static_cast<size_t>(alphabet));
    int len = 1;
    while ((size_t{1} << len) < symbols.size()) ++len;
    for (int s : symbols) lengths[static_cast<size_t>(s)] = len;
    return lengths;
}

// Writes the group's codes as normal codes and keeps them for the pixels.
inline void WriteGroup(TBitWriter& w, const TTestGroup& g) {
    for (const TTestCode& c : g.codes) WriteNormalCode(w, c.Lengths());
}

inline void WriteLiteral(TBitWriter& w, const TTestGroup& g, uint32_t argb) {
    g.codes[0].Write(w, static_cast<int>((argb >> 8) & 0xFF));
    g.codes[1].Write(w, static_cast<int>((argb >> 16) & 0xFF));
    g.codes[2].Write(w, static_cast<int>(argb & 0xFF));
    g.codes[3].Write(w, static_cast<int>(argb >> 24));
}

// The prefix symbol and extra bits of a length or distance value (1-based).
struct TPrefixedValue {
    int symbol;
    int extraBits;
    uint32_t extra;
};
inline TPrefixedValue PrefixedValue(uint32_t value) {
    const uint32_t v = value - 1;
    if (v < 4) return {static_cast<int>(v), 0, 0};
    int high = 31;
    while (!((v >> high) & 1)) --high;
    const int second = static_cast<int>((v >> (high - 1)) & 1);
    return {2 * high + second, high - 1, v & ((1u << (high - 1)) - 1)};
}

// A backward reference: length symbol in the green code, then the distance code.
inline void WriteCopy(TBitWriter& w, const TTestGroup& g, uint32_t length, uint32_t distanceCode) {
    const TPrefixedValue l = PrefixedValue(length), d = PrefixedValue(distanceCode);
    g.codes[0].Write(w, 256 + l.symbol);
    w.Put(l.extra, l.extraBits);
    g.codes[4].Write(w, d.symbol);
    w.Put(d.extra, d.extraBits);
}

// The lossless header: signature, size, alpha hint, version.
inline void WriteHeader(TBitWriter& w, int width, int height, int version = 0) {
    w.Put(0x2F, 8);
    w.Put(static_cast<uint32_t>(width - 1), 14);
    w.Put(static_cast<uint32_t>(height - 1), 14);
    w.Put(0, 1);
    w.Put(static_cast<uint32_t>(version), 3);
}

}  // namespace quenvail::html::testing
