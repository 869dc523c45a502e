// Titles, web ports and names of a probed host.

#include "core/probe/Core.ThreadPool.h"

#include <algorithm>

#include "crypto/Wirelo.Crypto.Functions.h"

namespace quenvail::core {

namespace {

constexpr size_t kTitleSearchBytes = 8192;
constexpr size_t kMaxTitleBytes = 32;
// The longest name kept from any source: a DNS name's bound, which every other source's
// names fit in too.
constexpr size_t kMaxNameBytes = 255;

bool IsContinuationByte(char c) { return (static_cast<uint8_t>(c) & 0xC0) == 0x80; }

// The length of text cut to at most max bytes before a UTF-8 character that would not fit
// whole: steps back over at most three continuation bytes to their lead byte.
size_t CharBoundaryCut(std::string_view text, size_t max) {
    if (text.size() <= max) return text.size();
    size_t lead = max;
    while (lead > 0 && max - lead < 3 && IsContinuationByte(text[lead])) --lead;
    if (lead < max && static_cast<uint8_t>(text[lead]) >= 0xC0) return lead;
    return max;
}

// The byte length of the character at text[at] when it is one a name must not carry, else
// 0: a C0 control, DEL, a C1 control (U+0080-U+009F); a bidirectional control, which would
// reorder the text shown beside the name: the marks (U+200E, U+200F, U+061C), embeddings
// and overrides (U+202A-U+202E) and isolates (U+2066-U+2069); or a line or paragraph
// separator (U+2028, U+2029), which breaks the one line a name is shown on. The joiners
// (U+200C, U+200D) shape the letters of many scripts and stay. The text is well-formed UTF-8.
size_t ControlCharLength(std::string_view text, size_t at) {
    const auto byte = [&](size_t k) { return at + k < text.size() ? static_cast<uint8_t>(text[at + k]) : 0; };
    const uint8_t lead = byte(0);
    if (lead < 0x20 || lead == 0x7F) return 1;
    if (lead == 0xC2 && byte(1) >= 0x80 && byte(1) <= 0x9F) return 2;
    if (lead == 0xD8 && byte(1) == 0x9C) return 2;
    if (lead == 0xE2 && byte(1) == 0x80 && (byte(2) == 0x8E || byte(2) == 0x8F)) return 3;
    if (lead == 0xE2 && byte(1) == 0x80 && byte(2) >= 0xA8 && byte(2) <= 0xAE) return 3;
    if (lead == 0xE2 && byte(1) == 0x81 && byte(2) >= 0xA6 && byte(2) <= 0xA9) return 3;
    return 0;
}

// Finds needle in text from a position, ASCII letters compared without case. Only ASCII is
// folded: a locale's case mapping can change the length of other characters and so the
// positions that are cut from the original bytes.
size_t FindFolded(std::string_view text, std::string_view needle, size_t from) {
    const auto fold = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; };
    if (from > text.size()) return std::string_view::npos;
    const auto it = std::search(text.begin() + static_cast<std::ptrdiff_t>(from), text.end(), needle.begin(),
                                needle.end(), [&](char a, char b) { return fold(a) == fold(b); });
    return it == text.end() ? std::string_view::npos : static_cast<size_t>(it - text.begin());
}

}  // namespace

std::string FirstNonEmpty(const std::vector<std::string>& texts) {
    for (const std::string& text : texts)
        if (!text.empty()) return text;
    return {};
}

bool IsWebServerStatus(int32_t code) {
    switch (code) {
        case 200:
        case 301:
        case 302:
        case 303:
        case 307:
        case 401: return true;
        default: return false;
    }
}

std::string_view TrimName(std::string_view name) {
    const auto blank = [](char c) { return static_cast<uint8_t>(c) <= 32; };
    while (!name.empty() && blank(name.front())) name.remove_prefix(1);
    while (!name.empty() && blank(name.back())) name.remove_suffix(1);
    return name;
}

std::string ExtractHtmlTitle(std::string_view body) {
    static constexpr std::string_view kOpen = "<TITLE>";
    static constexpr std::string_view kClose = "</TITLE>";
    const std::string_view head = body.substr(0, kTitleSearchBytes);
    const size_t open = FindFolded(head, kOpen, 0);
    if (open == std::string_view::npos) return {};
    const size_t start = open + kOpen.size();
    const size_t close = FindFolded(head, kClose, start);
    if (close == std::string_view::npos) return {};
    std::string_view title = head.substr(start, close - start);
    return std::string(TrimName(title.substr(0, CharBoundaryCut(title, kMaxTitleBytes))));
}

std::string CleanNetworkName(std::string_view raw) {
    const std::string text = crypto::Utf8BytesToString(raw);
    std::string plain;
    plain.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        // A space keeps the words on either side apart, and the trim below removes it at
        // the ends as it removes the blanks there.
        if (const size_t control = ControlCharLength(text, i); control > 0) {
            plain += ' ';
            i += control;
        } else {
            plain += text[i++];
        }
    }
    const std::string_view trimmed = TrimName(plain);
    // The cut can leave a blank at the new end.
    return std::string(TrimName(trimmed.substr(0, CharBoundaryCut(trimmed, kMaxNameBytes))));
}

bool FindWebPort(const std::array<int32_t, 3>& statuses, const std::array<std::string, 3>& titles, uint16_t& port,
                 std::string& title) {
    port = 0;
    title.clear();
    for (size_t j = 0; j < WebPorts.size(); ++j) {
        if (!IsWebServerStatus(statuses[j])) continue;
        port = WebPorts[j];
        title = titles[j];
        return true;
    }
    return false;
}

}  // namespace quenvail::core
