#pragma once
// The byte classes of the quick readings of plain CSS text (declarations, selectors): ASCII
// only; any other byte ends or declines what is being read.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quenvail::html::cssbytes {

constexpr bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }
constexpr bool IsNameStart(uint8_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
constexpr bool IsSpace(uint8_t c) { return c == ' ' || c == '\t' || c == '\n'; }

// Looked up rather than tested range by range: names are most of a sheet's bytes.
inline constexpr std::array<bool, 256> kNameBytes = [] {
    std::array<bool, 256> table{};
    for (unsigned c = 0; c < 256; ++c)
        table[c] = IsNameStart(static_cast<uint8_t>(c)) || IsDigit(static_cast<uint8_t>(c)) || c == '-';
    return table;
}();
constexpr bool IsNameByte(uint8_t c) { return kNameBytes[c]; }

// Where the run of name bytes from pos on ends. Sixteen bytes are classed at once while the
// text has that many left: a loop of one byte a step mispredicts its end on nearly every
// name, and names are most of a sheet's bytes.
inline size_t NameEnd(std::string_view text, size_t pos) {
    const char* data = text.data();
    const size_t size = text.size();
#if defined(__SSE2__)
    // x - low <= span, unsigned: min(x - low, span) == x - low.
    const auto inRange = [](__m128i x, char low, char span) {
        const __m128i shifted = _mm_sub_epi8(x, _mm_set1_epi8(low));
        return _mm_cmpeq_epi8(_mm_min_epu8(shifted, _mm_set1_epi8(span)), shifted);
    };
    while (pos + 16 <= size) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + pos));
        const __m128i letters = inRange(_mm_or_si128(bytes, _mm_set1_epi8(0x20)), 'a', 'z' - 'a');
        const __m128i digits = inRange(bytes, '0', '9' - '0');
        const __m128i marks =
            _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('-')), _mm_cmpeq_epi8(bytes, _mm_set1_epi8('_')));
        const auto names =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(letters, digits), marks)));
        if (names != 0xFFFF) return pos + static_cast<size_t>(__builtin_ctz(~names));
        pos += 16;
    }
#endif
    while (pos < size && IsNameByte(static_cast<uint8_t>(data[pos]))) ++pos;
    return pos;
}

// Where the run of bytes from pos on that are none of stops ends (the text's size when it
// holds none of them), sixteen bytes at a time while the text has that many left: for
// passing over text in which only a few bytes matter.
template <size_t kStops>
size_t RunEndBefore(std::string_view text, size_t pos, const std::array<char, kStops>& stops) {
    const char* data = text.data();
    const size_t size = text.size();
#if defined(__SSE2__)
    while (pos + 16 <= size) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + pos));
        __m128i found = _mm_setzero_si128();
        for (const char stop : stops) found = _mm_or_si128(found, _mm_cmpeq_epi8(bytes, _mm_set1_epi8(stop)));
        if (const auto mask = static_cast<unsigned>(_mm_movemask_epi8(found)); mask != 0)
            return pos + static_cast<size_t>(__builtin_ctz(mask));
        pos += 16;
    }
#endif
    for (; pos < size; ++pos)
        for (const char stop : stops)
            if (data[pos] == stop) return pos;
    return size;
}

}  // namespace quenvail::html::cssbytes
