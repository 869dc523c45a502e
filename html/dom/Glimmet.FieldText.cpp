/*
 * Moves a caret through UTF-8 text and finds its lines, using byte offsets held as int32_t and no
 * state between calls. NextCharPos is the stepping rule under CharCount and CharOffset, and
 * LineStart is the base of LineEnd and LineText, scanning from the start of the text each time.
 * The line functions know only line feeds; NormalizeNewlines folds the other breaks to these.
 */
#include "html/dom/Glimmet.FieldText.h"

#include "html/base/Glimmet.Utils.h"

#include <algorithm>

namespace quenvail::html {

int32_t NextCharPos(std::string_view text, int32_t p) {
    const auto length = static_cast<int32_t>(text.size());
    if (p >= length) return p;
    if (p < 0) return 0;
    const auto byte = static_cast<uint8_t>(text[p]);
    // The first byte alone sets the step: 0xC3 gives 2, 0xE2 gives 3. The bytes after it are not
    // checked, and the minimum below keeps a character cut off at the end from stepping past it.
    const int32_t step = byte < 0x80 ? 1 : byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
    return std::min(p + step, length);
}

int32_t PrevCharPos(std::string_view text, int32_t p) {
    if (p < 1) return 0;
    // Continuation bytes are passed over backwards. For the bytes 0x61 0xC3 0xA9 and p = 3, byte 2
    // is a continuation, so the result is 1, where the character starts.
    p = std::min(p, static_cast<int32_t>(text.size())) - 1;
    while (p > 0 && (static_cast<uint8_t>(text[p]) & 0xC0) == 0x80) --p;
    return p;
}

int32_t CharCount(std::string_view text) {
    int32_t count = 0;
    for (int32_t p = 0; p < static_cast<int32_t>(text.size()); p = NextCharPos(text, p)) ++count;
    return count;
}

int32_t CharOffset(std::string_view text, int32_t count) {
    int32_t p = 0;
    for (int32_t i = 0; i < count && p < static_cast<int32_t>(text.size()); ++i) p = NextCharPos(text, p);
    return p;
}

bool IsWordSeparator(std::string_view text, int32_t p) {
    if (p < 0 || p >= static_cast<int32_t>(text.size())) return true;
    const auto byte = static_cast<uint8_t>(text[p]);
    if (byte >= 0x80) return false;
    if (byte <= 0x20) return true;
    // An apostrophe separates, so don't is two words; a hyphen or underscore is not listed and
    // stays within one.
    return std::string_view("!\"'(),./:;?").find(static_cast<char>(byte)) != std::string_view::npos;
}

namespace {

// A branch-free pass that the compiler turns into vector compares: every keystroke in a
// text area counts the lines of the whole value.
// Byte-wide sums over blocks short enough not to overflow keep every vector lane busy.
int32_t CountLineFeeds(std::string_view text) {
    // A byte holds at most 255: a block full of line feeds just fits, and one of 256 would wrap to
    // 0.
    constexpr size_t kBlock = 255;
    int32_t count = 0;
    for (size_t at = 0; at < text.size(); at += kBlock) {
        const std::string_view block = text.substr(at, kBlock);
        uint8_t feeds = 0;
        for (const char c : block) feeds = static_cast<uint8_t>(feeds + (c == '\n' ? 1 : 0));
        count += feeds;
    }
    return count;
}

}  // namespace

int32_t LineCount(std::string_view text) { return 1 + CountLineFeeds(text); }

int32_t LineStart(std::string_view text, int32_t n) {
    size_t p = 0;
    for (int32_t i = 0; i < n; ++i) {
        const size_t feed = text.find('\n', p);
        if (feed == std::string_view::npos) return static_cast<int32_t>(text.size());
        p = feed + 1;
    }
    return static_cast<int32_t>(p);
}

int32_t LineEnd(std::string_view text, int32_t n) {
    const auto start = static_cast<size_t>(LineStart(text, n));
    const size_t feed = text.find('\n', start);
    return static_cast<int32_t>(feed == std::string_view::npos ? text.size() : feed);
}

std::string_view LineText(std::string_view text, int32_t n) {
    const int32_t start = LineStart(text, n);
    // Past the last line both offsets are the length, which gives an empty view.
    return text.substr(start, LineEnd(text, n) - start);
}

TGlimmetLineCol CaretLineCol(std::string_view text, int32_t caret) {
    const std::string_view before = text.substr(0, std::clamp<size_t>(caret, 0, text.size()));
    const size_t last = before.rfind('\n');
    TGlimmetLineCol result;
    result.line = CountLineFeeds(before);
    // In "ab\ncd" with the caret at 4, before has 4 bytes and last is 2, so the column is 4 - 2 -
    // 1 = 1.
    result.column = static_cast<int32_t>(last == std::string_view::npos ? before.size() : before.size() - last - 1);
    return result;
}

std::string NormalizeNewlines(std::string_view text, bool multiLine, std::string_view replacement) {
    const bool hasCr = text.find('\r') != std::string_view::npos;
    if (!hasCr && (multiLine || text.find('\n') == std::string_view::npos)) return std::string(text);
    std::string result;
    result.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r') {
            // Skips the line feed of a pair, so that CR LF makes one break and not two.
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
            c = '\n';
        }
        if (c == '\n' && !multiLine)
            result.append(replacement);
        else
            result.push_back(c);
    }
    return result;
}

int32_t ParsePositiveInt(std::string_view text, int32_t fallback) {
    constexpr int32_t kLargest = 1000;
    const std::string digits = TrimChars(text, " \t\n\f\r");
    if (digits.empty()) return fallback;
    int32_t value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return fallback;
        // 5000 goes 5, 50, 500, 1001 and ends as 1000. The loop still checks the characters that
        // follow, so 5000x gives the fallback.
        value = std::min(value * 10 + (c - '0'), kLargest + 1);  // saturated: never overflows
    }
    return value < 1 ? fallback : std::min(value, kLargest);
}

}  // namespace quenvail::html
