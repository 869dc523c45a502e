/*
 * Turns bytes into Base64 text and back. Encoding takes three bytes at a time and pads the last
 * one or two. Both decoders run the same loop in Decode, which gathers four sextets into three
 * bytes; the mode decides about blanks, missing padding and leftover bits. A decode returns the
 * whole result or nullopt, so partly decoded bytes never reach the caller.
 */
#include "platform/rtl/Rtl.Base64.h"

namespace quenvail::rtl {

int Base64SextetOf(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

namespace {

// The character at index n must be the one for which Base64SextetOf gives n, or the decoders would
// not read back what Base64Encode writes.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

bool IsSkippedBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

enum class Mode { Strict, Lenient };

std::optional<std::vector<uint8_t>> Decode(std::string_view text, Mode mode) {
    const bool strict = mode == Mode::Strict;
    std::vector<uint8_t> out;
    // The extra 2 covers an unpadded tail: 7 characters reserve 3 + 2 bytes, exactly what they
    // decode to.
    out.reserve(text.size() / 4 * 3 + 2);
    uint32_t bits = 0;   // the sextets of the group read so far
    size_t inGroup = 0;  // 0..3 characters of the current group of four
    size_t padding = 0;
    for (const char c : text) {
        if (!strict && IsSkippedBlank(c)) continue;
        if (c == '=') {
            // Padding only completes a group that has two or three characters.
            if (inGroup + padding < 2 || ++padding > 2) return std::nullopt;
            continue;
        }
        const int sextet = Base64SextetOf(c);
        if (sextet < 0 || padding > 0) return std::nullopt;
        bits = bits << 6 | static_cast<uint32_t>(sextet);
        if (++inGroup == 4) {
            out.push_back(static_cast<uint8_t>(bits >> 16));
            out.push_back(static_cast<uint8_t>(bits >> 8));
            out.push_back(static_cast<uint8_t>(bits));
            bits = 0;
            inGroup = 0;
        }
    }
    if (inGroup == 0) return padding == 0 ? std::optional(std::move(out)) : std::nullopt;
    if (inGroup == 1) return std::nullopt;
    // Padding that is present must be complete even in lenient mode: two characters with a single
    // '=' make 3, not 4, and are refused.
    if (padding > 0 && inGroup + padding != 4) return std::nullopt;
    if (strict && inGroup + padding != 4) return std::nullopt;
    // Two characters carry one byte and four unused bits, three carry two bytes and two.
    const unsigned unused = inGroup == 2 ? 4 : 2;
    // "QQ==" leaves bits at 0x410, whose low four bits are zero, and the shift gives 0x41. "QR=="
    // leaves 0x411: strict refuses it, lenient drops the 1 and also gives 0x41.
    if (strict && (bits & ((1u << unused) - 1)) != 0) return std::nullopt;
    bits >>= unused;
    if (inGroup == 3) out.push_back(static_cast<uint8_t>(bits >> 8));
    out.push_back(static_cast<uint8_t>(bits));
    return out;
}

}  // namespace

std::string Base64Encode(std::span<const uint8_t> data) {
    std::string out;
    out.reserve((data.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= data.size(); i += 3) {
        const uint32_t v = static_cast<uint32_t>(data[i]) << 16 | static_cast<uint32_t>(data[i + 1]) << 8 | data[i + 2];
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    const size_t rest = data.size() - i;
    if (rest > 0) {
        // The absent bytes stay zero, so the unused bits pass the strict check: a lone 4D gives
        // "TQ==".
        uint32_t v = static_cast<uint32_t>(data[i]) << 16;
        if (rest == 2) v |= static_cast<uint32_t>(data[i + 1]) << 8;
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::string Base64Encode(std::string_view data) {
    return Base64Encode(std::span(reinterpret_cast<const uint8_t*>(data.data()), data.size()));
}

std::optional<std::vector<uint8_t>> Base64DecodeStrict(std::string_view text) { return Decode(text, Mode::Strict); }

std::optional<std::vector<uint8_t>> Base64DecodeLenient(std::string_view text) { return Decode(text, Mode::Lenient); }

}  // namespace quenvail::rtl
