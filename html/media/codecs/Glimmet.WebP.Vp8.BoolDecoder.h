#pragma once
// The boolean entropy decoder of a VP8 partition, over one span of the payload that it
// never reads outside. Bytes wanted past the end of the span read as zeros and are
// counted: the first such byte sets pastEnd, the second sets pastEnd2 as well, so the frame
// driver can tolerate exactly one missing byte of a token partition and none of the first
// partition.
//
// Bytes are supplied only when a decision needs them (bitCount below 0 after normalising),
// seven at a time while at least eight remain and one at a time near the end, so the flags
// are set at the same decision as a byte-at-a-time decoder would set them.

#include <cstdint>
#include <cstring>

namespace quenvail::html::vp8 {

struct TVP8BoolDecoder {
    uint64_t value = 0;          // not yet consumed input bits
    uint32_t rangeMinus1 = 254;  // range − 1
    int32_t bitCount = -8;       // bits in value below the 8 the next decision looks at
    const uint8_t* next = nullptr;
    const uint8_t* end = nullptr;
    uint8_t pastEnd = 0;
    uint8_t pastEnd2 = 0;
};

inline void SupplyBytes(TVP8BoolDecoder& d) {
    if (d.end - d.next >= 8) {
        uint64_t bits;
        std::memcpy(&bits, d.next, 8);
        bits = __builtin_bswap64(bits) >> 8;  // the next 7 bytes, most significant first
        d.value = (d.value << 56) | bits;
        d.next += 7;
        d.bitCount += 56;
    } else if (d.next < d.end) {
        d.value = (d.value << 8) | *d.next++;
        d.bitCount += 8;
    } else {
        d.pastEnd2 = d.pastEnd;
        d.pastEnd = 1;
        d.value <<= 8;
        d.bitCount += 8;
    }
}

inline void InitBoolDecoder(TVP8BoolDecoder& d, const uint8_t* start, uint64_t size) {
    d = TVP8BoolDecoder{};
    d.next = start;
    d.end = start + size;
    if (size >= 1) {
        d.value = *d.next++;
    } else {
        d.pastEnd = 1;
    }
    d.bitCount = 0;
}

inline int ReadBool(TVP8BoolDecoder& d, uint32_t probability) {
    const uint32_t split = (d.rangeMinus1 * probability) >> 8;
    const uint32_t window = static_cast<uint32_t>(d.value >> d.bitCount);
    int bit;
    if (window > split) {
        d.rangeMinus1 -= split + 1;
        d.value -= static_cast<uint64_t>(split + 1) << d.bitCount;
        bit = 1;
    } else {
        d.rangeMinus1 = split;
        bit = 0;
    }
    // Doubling range − 1 plus one until it reaches 127 is a shift of range by the number of
    // leading zeros it has within 8 bits (none when it is 127 or more already).
    const int shift = __builtin_clz(d.rangeMinus1 + 1) - 24;
    d.rangeMinus1 = ((d.rangeMinus1 + 1) << shift) - 1;
    d.bitCount -= shift;
    if (d.bitCount < 0) SupplyBytes(d);
    return bit;
}

inline uint32_t ReadLiteral(TVP8BoolDecoder& d, int bits) {
    uint32_t v = 0;
    while (bits-- > 0) v = (v << 1) | static_cast<uint32_t>(ReadBool(d, 128));
    return v;
}

// An n-bit magnitude followed by a sign (1 = negative).
inline int32_t ReadSignedLiteral(TVP8BoolDecoder& d, int bits) {
    const int32_t magnitude = static_cast<int32_t>(ReadLiteral(d, bits));
    return ReadBool(d, 128) ? -magnitude : magnitude;
}

// A flag, then (when set) a signed literal; 0 without the flag.
inline int32_t ReadOptionalSigned(TVP8BoolDecoder& d, int bits) {
    return ReadBool(d, 128) ? ReadSignedLiteral(d, bits) : 0;
}

}  // namespace quenvail::html::vp8
