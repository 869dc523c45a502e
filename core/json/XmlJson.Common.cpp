#include "core/json/XmlJson.Common.h"

#include <cstring>
#include <limits>
#include <ostream>


namespace quenvail::core {

namespace {

// Past this capacity the builder stops doubling and takes exactly what is needed.
constexpr int64_t kDoublingLimit = 1073741823;  // 2^30 - 1
constexpr int64_t kFirstCapacity = 64;

[[noreturn]] void FailUtf8(size_t offset) {
    throw EXmlJsonUnicodeError("Invalid UTF-8 at byte " + std::to_string(offset));
}

[[noreturn]] void FailUtf16(size_t position) {
    throw EXmlJsonUnicodeError("Invalid UTF-16 at character " + std::to_string(position));
}

bool IsContinuation(uint8_t byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

void TUnicodeBuilder::Clear() noexcept {
    std::u16string().swap(Buffer);
    Count = 0;
}

int32_t TUnicodeBuilder::CapacityFor(int32_t capacity, int32_t needed) noexcept {
    if (capacity >= needed) return capacity;
    int64_t candidate = capacity <= 0 ? kFirstCapacity : capacity;
    while (candidate < needed) {
        if (candidate > kDoublingLimit) return needed;
        candidate *= 2;
    }
    // Doubling from at most 2^30 - 1 stays below 2^31.
    return static_cast<int32_t>(candidate);
}

void TUnicodeBuilder::EnsureCapacity(int32_t needed) {
    const int32_t capacity = Capacity();
    if (capacity >= needed) return;
    Buffer.resize(static_cast<size_t>(CapacityFor(capacity, needed)));
}

int32_t TUnicodeBuilder::Grown(size_t units) const {
    const uint64_t total = static_cast<uint64_t>(Count) + units;
    if (total > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()))
        throw rtl::ERangeError("Text is too long for a text builder");
    return static_cast<int32_t>(total);
}

// Bounds: every sequence is checked to lie wholly within the input (n - i >= length, with
// i < n) before any of its continuation bytes is read; the ASCII run reads 8 bytes only
// while i + 8 <= n. The output never needs more units than there are input bytes.
std::u16string Utf8ToUnicode(std::string_view bytes, bool skipBom) {
    const auto* in = reinterpret_cast<const uint8_t*>(bytes.data());
    const size_t n = bytes.size();
    std::u16string out(n, u'\0');
    char16_t* const start = out.data();
    char16_t* o = start;
    size_t i = 0;
    if (skipBom && n >= 3 && in[0] == 0xEF && in[1] == 0xBB && in[2] == 0xBF) i = 3;

    while (i < n) {
        // Runs of ASCII eight bytes at a time: the common case for JSON text.
        while (n - i >= 8) {
            uint64_t word;
            std::memcpy(&word, in + i, 8);
            if ((word & 0x8080808080808080ull) != 0) break;
            for (size_t k = 0; k < 8; ++k) o[k] = in[i + k];
            o += 8;
            i += 8;
        }
        if (i >= n) break;
        const uint8_t b1 = in[i];
        if (b1 < 0x80) {
            *o++ = b1;
            ++i;
            continue;
        }
        size_t length;
        uint32_t cp;
        if (b1 >= 0xC2 && b1 <= 0xDF) {
            length = 2;
            cp = b1 & 0x1F;
        } else if (b1 >= 0xE0 && b1 <= 0xEF) {
            length = 3;
            cp = b1 & 0x0F;
        } else if (b1 >= 0xF0 && b1 <= 0xF4) {
            length = 4;
            cp = b1 & 0x07;
        } else {
            FailUtf8(i);
        }
        if (n - i < length) FailUtf8(i);
        for (size_t k = 1; k < length; ++k) {
            const uint8_t b = in[i + k];
            if (!IsContinuation(b)) FailUtf8(i);
            cp = cp << 6 | (b & 0x3F);
        }
        // No overlong forms, no surrogate code points, nothing above U+10FFFF.
        const uint8_t b2 = in[i + 1];
        if ((b1 == 0xE0 && b2 < 0xA0) || (b1 == 0xED && b2 >= 0xA0) || (b1 == 0xF0 && b2 < 0x90) ||
            (b1 == 0xF4 && b2 >= 0x90))
            FailUtf8(i);
        if (cp <= 0xFFFF) {
            *o++ = static_cast<char16_t>(cp);
        } else {
            cp -= 0x10000;
            *o++ = static_cast<char16_t>(0xD800 + (cp >> 10));
            *o++ = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        }
        i += length;
    }
    out.resize(static_cast<size_t>(o - start));
    return out;
}

std::string UnicodeToUtf8(std::u16string_view text) {
    // Three bytes per unit always suffice: a unit alone takes at most three, and the only
    // four-byte form comes from a pair of units.
    std::string out(text.size() * 3, '\0');
    auto* const start = reinterpret_cast<uint8_t*>(out.data());
    uint8_t* o = start;
    const size_t n = text.size();
    for (size_t i = 0; i < n; ++i) {
        uint32_t cp = text[i];
        if (cp < 0x80) {
            *o++ = static_cast<uint8_t>(cp);
            continue;
        }
        if (cp >= 0xD800 && cp <= 0xDFFF) {
            // i + 2 is the 1-based position of the unit after the one at i.
            if (cp >= 0xDC00 || i + 1 >= n) FailUtf16(i + 2);
            const uint32_t low = text[i + 1];
            if (low < 0xDC00 || low > 0xDFFF) FailUtf16(i + 2);
            cp = ((cp - 0xD800) << 10) + 0x10000 + (low - 0xDC00);
            ++i;
        }
        if (cp < 0x800) {
            *o++ = static_cast<uint8_t>(0xC0 | (cp >> 6));
            *o++ = static_cast<uint8_t>(0x80 | (cp & 0x3F));
        } else if (cp <= 0xFFFF) {
            *o++ = static_cast<uint8_t>(0xE0 | (cp >> 12));
            *o++ = static_cast<uint8_t>(0x80 | ((cp >> 6) & 0x3F));
            *o++ = static_cast<uint8_t>(0x80 | (cp & 0x3F));
        } else {
            *o++ = static_cast<uint8_t>(0xF0 | (cp >> 18));
            *o++ = static_cast<uint8_t>(0x80 | ((cp >> 12) & 0x3F));
            *o++ = static_cast<uint8_t>(0x80 | ((cp >> 6) & 0x3F));
            *o++ = static_cast<uint8_t>(0x80 | (cp & 0x3F));
        }
    }
    out.resize(static_cast<size_t>(o - start));
    return out;
}

void WriteUtf8ToStream(std::ostream* stream, std::string_view bytes) {
    if (stream == nullptr) throw rtl::EStreamError("Stream is not assigned");
    if (bytes.empty()) return;
    stream->write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!*stream) throw rtl::EStreamError("Stream write error");
}

}  // namespace quenvail::core
