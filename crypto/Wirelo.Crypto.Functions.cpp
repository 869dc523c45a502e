/*
 * Converts between bytes, hexadecimal text and UTF-8, and supplies the byte-level helpers that
 * other crypto code builds on. The routines share no state; each works on its arguments alone.
 * Those that take raw pointers leave the bounds to the caller. Bad hexadecimal input raises an
 * exception, while bad UTF-8 is repaired.
 */
#include "crypto/Wirelo.Crypto.Functions.h"

#include "crypto/Wirelo.Crypto.Support.h"
#include "platform/rtl/Rtl.Text.h"

#include <cstring>
#include <string.h>

namespace quenvail::crypto {

uint8_t HexDigitValue(char c) {
    const int value = rtl::HexDigitValue(c);
    if (value < 0) throw rtl::EConvertError("Invalid hexadecimal character: " + std::string(1, c));
    return uint8_t(value);
}

std::string BytesToHex(const TBytes& bytes, std::string_view separator) {
    if (separator.size() != 1) throw EArgumentException("Hexadecimal separator must be one character");
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    if (bytes.empty()) return text;
    // Two digits per byte and a separator between neighbours: 3 bytes need 3 * 3 - 1 = 8
    // characters. The empty case has to leave first, since 0 * 3 - 1 would wrap to a huge unsigned
    // size.
    text.reserve(bytes.size() * 3 - 1);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0) text.push_back(separator[0]);
        text.push_back(digits[bytes[i] >> 4]);
        text.push_back(digits[bytes[i] & 15]);
    }
    return text;
}

TBytes HexToBytes(std::string_view text) {
    TBytes bytes((text.size() + 1) / 2);
    std::size_t pos = 0, out = 0;
    // "ABC" has size 3 and gives two bytes: A alone becomes 0A, then BC. After this step the
    // remaining count is even, so text[pos + 1] below always exists.
    if (text.size() % 2 == 1) bytes[out++] = HexDigitValue(text[pos++]);
    while (pos < text.size()) {
        const uint8_t high = HexDigitValue(text[pos]);
        bytes[out++] = uint8_t(high << 4 | HexDigitValue(text[pos + 1]));
        pos += 2;
    }
    return bytes;
}

namespace {

// Expects a valid code point and checks nothing itself. U+20AC takes the three-byte branch and
// becomes E2 82 AC.
void AppendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out.push_back(char(cp));
    } else if (cp < 0x800) {
        out.push_back(char(0xC0 | (cp >> 6)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(char(0xE0 | (cp >> 12)));
        out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (cp >> 18)));
        out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    }
}

}  // namespace

std::string Utf8BytesToString(std::string_view utf8) {
    constexpr uint32_t replacement = 0xFFFD;
    std::string out;
    out.reserve(utf8.size());
    std::size_t i = 0;
    const std::size_t n = utf8.size();
    while (i < n) {
        const uint8_t b = uint8_t(utf8[i]);
        if (b < 0x80) {
            out.push_back(char(b));
            ++i;
            continue;
        }
        // Lead byte: sequence length and the allowed range of the second byte, which
        // rules out overlong forms, surrogates and values past U+10FFFF.
        std::size_t length = 0;
        uint8_t low = 0x80, high = 0xBF;
        uint32_t cp = 0;
        if (b >= 0xC2 && b <= 0xDF) {
            length = 2;
            cp = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            length = 3;
            cp = b & 0x0F;
            if (b == 0xE0) low = 0xA0;
            if (b == 0xED) high = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            length = 4;
            cp = b & 0x07;
            if (b == 0xF0) low = 0x90;
            if (b == 0xF4) high = 0x8F;
        } else {
            AppendUtf8(out, replacement);
            ++i;
            continue;
        }
        // A truncated or broken sequence is replaced as one unit (its maximal valid prefix).
        std::size_t used = 1;
        bool ok = true;
        while (used < length) {
            if (i + used >= n) {
                ok = false;
                break;
            }
            const uint8_t c = uint8_t(utf8[i + used]);
            const uint8_t lo = used == 1 ? low : 0x80, hi = used == 1 ? high : 0xBF;
            // The offending byte is not counted in used, so the outer loop looks at it again as a
            // possible lead byte: E2 82 41 becomes U+FFFD followed by A.
            if (c < lo || c > hi) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (c & 0x3F);
            ++used;
        }
        AppendUtf8(out, ok ? cp : replacement);
        i += used;
    }
    return out;
}

void SwapBytes32Array(const uint32_t* source, uint32_t* destination, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) destination[i] = SwapBytes32(source[i]);
}

void SwapBytes64Array(const uint64_t* source, uint64_t* destination, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) destination[i] = SwapBytes64(source[i]);
}

void XorBytesIntoWords(uint32_t* words, std::size_t startIndex, const uint8_t* data,
                       std::size_t count) {
    if (words == nullptr || count == 0) return;
    // startIndex counts words, not bytes: 2 begins at byte 8. Going through bytes keeps memory
    // order whatever the machine's byte order, and lets count end in the middle of a word.
    uint8_t* target = reinterpret_cast<uint8_t*>(words + startIndex);
    for (std::size_t i = 0; i < count; ++i) target[i] ^= data[i];
}

uint32_t DiffBytes(const uint8_t* a, const uint8_t* b, std::size_t count) {
    uint32_t diff = 0;
    // Differences are gathered rather than tested, so no branch here depends on the data being
    // compared.
    for (std::size_t i = 0; i < count; ++i) diff |= uint32_t(a[i] ^ b[i]);
    return diff;
}

void PutUInt32BE(uint32_t value, uint8_t* buffer, std::size_t index) {
    buffer[index] = uint8_t(value >> 24);
    buffer[index + 1] = uint8_t(value >> 16);
    buffer[index + 2] = uint8_t(value >> 8);
    buffer[index + 3] = uint8_t(value);
}

void PutUInt64BE(uint64_t value, uint8_t* buffer, std::size_t index) {
    PutUInt32BE(uint32_t(value >> 32), buffer, index);
    PutUInt32BE(uint32_t(value), buffer, index + 4);
}

void SecureZero(void* data, std::size_t size) {
    // An empty vector may give a null data pointer, so null or a zero size is simply a no-op.
    if (data != nullptr && size > 0) explicit_bzero(data, size);
}

void SecureWipe(TBytes& bytes) {
    SecureZero(bytes.data(), bytes.size());
    // Swapping with a temporary frees the storage, which clear() would keep as capacity. The
    // zeroing must come first, as the pointer and size are gone afterwards.
    TBytes().swap(bytes);
}

}  // namespace quenvail::crypto
