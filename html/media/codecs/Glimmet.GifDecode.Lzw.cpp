// LZW of GIF image data: variable-width codes read least significant bit first, the width
// growing when the next free code reaches 2^width (no early change), a full dictionary of
// 4096 entries kept at 12 bits until the next clear code.

#include <array>
#include <cstdint>
#include <utility>

#include "html/media/codecs/Glimmet.GifDecode.h"

namespace quenvail::html {

namespace {

constexpr int kMaxCodes = 4096;
constexpr int kMaxWidth = 12;

struct TLzwDictionary {
    std::array<int16_t, kMaxCodes> prefix{};
    std::array<uint8_t, kMaxCodes> last{};
    std::array<uint8_t, kMaxCodes> first{};
    std::array<uint16_t, kMaxCodes> length{};
};

// Writes the string of code at out[at ...], only the part that fits before end; the chain is
// walked from the last byte back to the first, first past the bytes that do not fit.
void WriteString(const TLzwDictionary& dict, int code, uint8_t* out, uint64_t at, uint64_t end) {
    if (at >= end) return;
    uint64_t length = dict.length[static_cast<size_t>(code)];
    for (; at + length > end; --length) code = dict.prefix[static_cast<size_t>(code)];
    for (uint64_t i = length; i-- > 0;) {
        out[at + i] = dict.last[static_cast<size_t>(code)];
        code = dict.prefix[static_cast<size_t>(code)];
    }
}

}  // namespace

bool DecodeGifLzw(std::span<const uint8_t> data, int minCodeSize, std::span<uint8_t> indices) {
    if (minCodeSize < 2 || minCodeSize > 8) return false;
    const int clearCode = 1 << minCodeSize;
    const int endCode = clearCode + 1;
    TLzwDictionary dict;
    for (int i = 0; i < clearCode; ++i) {
        dict.prefix[static_cast<size_t>(i)] = -1;
        dict.last[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
        dict.first[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
        dict.length[static_cast<size_t>(i)] = 1;
    }
    int next = clearCode + 2;
    int width = minCodeSize + 1;
    int previous = -1;

    const uint64_t total = indices.size();
    uint64_t written = 0;
    if (total == 0) return false;
    uint32_t bits = 0;
    int bitCount = 0;
    size_t in = 0;
    for (;;) {
        while (bitCount < width) {
            if (in == data.size()) return false;  // data ended mid-code with pixels missing
            bits |= static_cast<uint32_t>(data[in++]) << bitCount;
            bitCount += 8;
        }
        const int code = static_cast<int>(bits & ((1u << width) - 1));
        bits >>= width;
        bitCount -= width;

        if (code == clearCode) {
            width = minCodeSize + 1;
            next = clearCode + 2;
            previous = -1;
            continue;
        }
        if (code == endCode) return written > 0;
        int firstByte;
        if (code < next) {
            WriteString(dict, code, indices.data(), written, total);
            written += dict.length[static_cast<size_t>(code)];
            firstByte = dict.first[static_cast<size_t>(code)];
        } else if (code == next && previous >= 0) {
            // The string of the previous code followed by its own first byte.
            WriteString(dict, previous, indices.data(), written, total);
            written += dict.length[static_cast<size_t>(previous)];
            firstByte = dict.first[static_cast<size_t>(previous)];
            if (written < total) indices[written] = static_cast<uint8_t>(firstByte);
            ++written;
        } else {
            return false;
        }
        if (written >= total) return true;
        if (previous >= 0 && next < kMaxCodes) {
            const auto n = static_cast<size_t>(next);
            dict.prefix[n] = static_cast<int16_t>(previous);
            dict.last[n] = static_cast<uint8_t>(firstByte);
            dict.first[n] = dict.first[static_cast<size_t>(previous)];
            dict.length[n] = static_cast<uint16_t>(dict.length[static_cast<size_t>(previous)] + 1);
            ++next;
            if (next == (1 << width) && width < kMaxWidth) ++width;
        }
        previous = code;
    }
}

std::vector<int32_t> GifInterlaceRowMap(int32_t height) {
    std::vector<int32_t> rows;
    if (height <= 0) return rows;
    rows.reserve(static_cast<size_t>(height));
    constexpr std::array<std::pair<int32_t, int32_t>, 4> kPasses{{{0, 8}, {4, 8}, {2, 4}, {1, 2}}};
    for (const auto& [start, step] : kPasses)
        for (int32_t row = start; row < height; row += step) rows.push_back(row);
    return rows;
}

}  // namespace quenvail::html
