#include "html/base/Glimmet.Utils.h"

#include <algorithm>

#include "platform/rtl/Rtl.Text.h"

namespace quenvail::html {

namespace {

// Only the start of a text decides whether it is binary.
constexpr size_t kBinaryScanLimit = 4096;

bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }

bool Contains(std::string_view set, char c) { return set.find(c) != std::string_view::npos; }

}  // namespace

bool IsBinaryContent(std::string_view text) {
    const size_t n = std::min(text.size(), kBinaryScanLimit);
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    // The binary bytes are 0-8 and 14-31, two unsigned ranges: b < 9, and b - 14 < 18 with
    // wrap-around. Both tests are folded into one flag without a branch, so the loop runs
    // sixteen or more bytes a step in vector registers; a text is scanned whole (at most
    // 4 KiB), which costs less than testing for an early exit.
    unsigned char hit = 0;
    for (size_t i = 0; i < n; ++i) {
        const unsigned char b = bytes[i];
        hit |= static_cast<unsigned char>((b < 9) | (static_cast<unsigned char>(b - 14) < 18));
    }
    return hit != 0;
}

std::string TrimChars(std::string_view text, std::string_view set) {
    const size_t first = text.find_first_not_of(set);
    if (first == std::string_view::npos) return {};
    const size_t last = text.find_last_not_of(set);
    return std::string(text.substr(first, last - first + 1));
}

std::string LowerCaseAscii(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) c = rtl::AsciiLower(c);
    return lower;
}

int32_t LowerAsciiChar(int32_t code) { return (code >= 'A' && code <= 'Z') ? code + ('a' - 'A') : code; }

bool SameTextAscii(std::string_view a, std::string_view b) { return rtl::SameText(a, b); }

bool EqualsLowerAsciiSameSize(std::string_view text, std::string_view name) {
    for (size_t i = 0; i < text.size(); ++i)
        if (rtl::AsciiLower(text[i]) != name[i]) return false;
    return true;
}

bool MatchAt(std::string_view text, int64_t pos, std::string_view sub) {
    const auto length = static_cast<int64_t>(text.size());
    if (pos < 1) pos += length + 1;
    if (pos < 1 || sub.size() > text.size()) return false;
    // pos - 1 + sub.size() <= length, written so that a huge pos cannot overflow.
    if (pos - 1 > length - static_cast<int64_t>(sub.size())) return false;
    return text.substr(static_cast<size_t>(pos - 1), sub.size()) == sub;
}

bool SubstringEquals(std::string_view text, int64_t start, int64_t len, std::string_view name) {
    if (len != static_cast<int64_t>(name.size()) || start < 1) return false;
    if (start - 1 > static_cast<int64_t>(text.size()) - len) return false;
    return text.substr(static_cast<size_t>(start - 1), name.size()) == name;
}

int32_t IndexInList(std::string_view name, std::string_view list, int32_t defaultIndex, char delimiter) {
    // No item holds the delimiter, and the empty name is never compared.
    if (name.empty() || list.empty() || name.find(delimiter) != std::string_view::npos) return defaultIndex;
    // The name is looked for as text, which the library searches quickly, and kept where it
    // is a whole item: delimiters (or the list's ends) on both sides.
    for (size_t at = list.find(name); at != std::string_view::npos; at = list.find(name, at + 1)) {
        const size_t after = at + name.size();
        if ((at == 0 || list[at - 1] == delimiter) && (after == list.size() || list[after] == delimiter))
            return static_cast<int32_t>(std::count(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(at), delimiter));
    }
    return defaultIndex;
}

bool InList(std::string_view name, std::string_view list, char delimiter) {
    return IndexInList(name, list, -1, delimiter) >= 0;
}

TGlimmetNameSet::TGlimmetNameSet(std::string_view list, char delimiter) {
    // Empty items are left out: InList never finds the empty name either.
    for (size_t start = 0; start <= list.size();) {
        const size_t end = std::min(list.find(delimiter, start), list.size());
        if (end > start) names_.insert(list.substr(start, end - start));
        start = end + 1;
    }
}

int64_t FindClosingBracket(std::string_view text, int64_t pos, char open, char close) {
    if (pos < 1) return 0;
    int64_t depth = 0;
    for (auto i = static_cast<size_t>(pos - 1); i < text.size(); ++i) {
        if (text[i] == open) {
            ++depth;
        } else if (text[i] == close) {
            if (depth == 1) return static_cast<int64_t>(i) + 1;
            --depth;
        }
    }
    return 0;
}

namespace {

// The 0-based index of the character that closes the quote or bracket at open, or npos.
size_t FindQuoteEnd(std::string_view text, size_t open) {
    const char quote = text[open];
    char close = 0;
    if (quote == '(') close = ')';
    if (quote == '[') close = ']';
    if (quote == '{') close = '}';
    if (close == 0) return text.find(quote, open + 1);
    const int64_t found = FindClosingBracket(text, static_cast<int64_t>(open) + 1, quote, close);
    return found == 0 ? std::string_view::npos : static_cast<size_t>(found - 1);
}

}  // namespace

void SplitTokens(std::string_view text, std::vector<std::string>& list, std::string_view delimiters,
                 std::string_view kept, std::string_view quotes) {
    if (text.empty() || (delimiters.empty() && kept.empty())) return;
    std::string search;
    search.reserve(delimiters.size() + kept.size() + quotes.size());
    search.append(delimiters).append(kept).append(quotes);

    const size_t n = text.size();
    const auto nextStop = [&](size_t from) { return std::min(text.find_first_of(search, from), n); };
    size_t start = 0;
    for (;;) {
        size_t end = nextStop(start);
        // A quoted or bracketed part belongs to the token, quotes included.
        while (end < n && Contains(quotes, text[end])) {
            const size_t closing = FindQuoteEnd(text, end);
            end = closing == std::string_view::npos ? n : nextStop(closing + 1);
        }
        if (end > start) list.emplace_back(text.substr(start, end - start));
        if (end < n && Contains(kept, text[end])) list.emplace_back(1, text[end]);
        if (end + 1 >= n) return;
        start = end + 1;
    }
}

std::string LeadingDigits(std::string_view text) {
    const auto end = std::find_if_not(text.begin(), text.end(), IsAsciiDigit);
    return std::string(text.begin(), end);
}

std::string LeadingNumber(std::string_view text) {
    const auto end = std::find_if_not(text.begin(), text.end(), [](char c) { return IsAsciiDigit(c) || c == '.'; });
    return std::string(text.begin(), end);
}

std::string NormalizeHexColor(std::string_view text) {
    std::string trimmed = TrimChars(text, kCssWhitespaceChars);
    const bool allHex =
        std::all_of(trimmed.begin(), trimmed.end(), [](char c) { return rtl::HexDigitValue(c) >= 0; });
    if (!allHex) return trimmed;
    if (trimmed.size() == 6) return "#" + trimmed;
    if (trimmed.size() == 3) {
        // Each digit is a whole component with a leading zero, not doubled.
        std::string color = "#";
        for (const char c : trimmed) color.append({'0', c});
        return color;
    }
    return trimmed;
}

}  // namespace quenvail::html
