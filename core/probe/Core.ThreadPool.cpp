// Titles, web ports and names of a probed host.

#include "core/probe/Core.ThreadPool.h"

#include <algorithm>

#include "crypto/Wirelo.Crypto.Functions.h"

namespace quenvail::core {

namespace {

constexpr size_t kTitleSearchBytes = 8192;
constexpr size_t kMaxTitleBytes = 32;

bool IsContinuationByte(char c) { return (static_cast<uint8_t>(c) & 0xC0) == 0x80; }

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
    if (title.size() > kMaxTitleBytes) {
        // Cut before a character that would not fit whole: step back over at most three
        // continuation bytes to its lead byte.
        size_t cut = kMaxTitleBytes;
        size_t lead = cut;
        while (lead > 0 && cut - lead < 3 && IsContinuationByte(title[lead])) --lead;
        if (lead < cut && static_cast<uint8_t>(title[lead]) >= 0xC0) cut = lead;
        title = title.substr(0, cut);
    }
    return std::string(TrimName(title));
}

std::string CleanNetworkName(std::string_view raw) { return crypto::Utf8BytesToString(TrimName(raw)); }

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
