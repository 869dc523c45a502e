// Looking ahead for keywords and consuming character references after an ampersand.

#include "html/dom/Glimmet.HtmlTokenizer.Reading.h"

#include "html/dom/Glimmet.HtmlEntities.h"

namespace quenvail::html {

using namespace tokenizer_chars;

namespace {

// A name that is longer than the longest known one (31 characters and its ';') cannot
// match; reading stops once the buffer holds this many.
constexpr size_t kMaxReferenceRead = 32;

bool IsHexDigit(int32_t c) {
    return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

int32_t DigitValue(int32_t c) {
    if (IsDigit(c)) return c - '0';
    return ToLower(c) - 'a' + 10;
}

}  // namespace

bool TGlimmetTokenizer::ConsumeKeyword(std::string_view keyword, bool foldCase) {
    const int64_t start = position_ - 1;
    if (static_cast<int64_t>(input_.size()) - start < static_cast<int64_t>(keyword.size())) return false;
    for (size_t i = 0; i < keyword.size(); ++i) {
        int32_t have = static_cast<uint8_t>(input_[start + i]);
        int32_t want = static_cast<uint8_t>(keyword[i]);
        if (foldCase) {
            have = ToLower(have);
            want = ToLower(want);
        }
        if (have != want) return false;
    }
    position_ += static_cast<int64_t>(keyword.size());
    return true;
}

void TGlimmetTokenizer::ConsumeCharacterReference(int32_t additionalAllowed, bool inAttribute,
                                                  int32_t& first, int32_t& second) {
    first = -1;
    second = -1;
    const int32_t next = PeekChar();
    if (next == additionalAllowed || (next != '#' && !IsAlnum(next))) return;

    const int64_t start = position_;
    if (next == '#') {
        ConsumeChar();
        bool hex = false;
        if (const int32_t x = PeekChar(); x == 'x' || x == 'X') {
            ConsumeChar();
            hex = true;
        }
        if (!(hex ? IsHexDigit(PeekChar()) : IsDigit(PeekChar()))) {
            position_ = start;  // "#" and "x" are read again as text
            return;
        }
        uint32_t value = 0;
        for (int32_t d = PeekChar(); hex ? IsHexDigit(d) : IsDigit(d); d = PeekChar()) {
            ConsumeChar();
            value = value * (hex ? 16 : 10) + static_cast<uint32_t>(DigitValue(d));
            if (value > 0x10FFFF) value = 0x110000;  // clamped, so no run of digits overflows
        }
        if (PeekChar() == ';') ConsumeChar();
        first = RemapNumericReference(value);
        return;
    }

    // Named: the longest name that is either complete with its ';' or a legacy name that
    // may stand without one. Names are ASCII, so bytes are characters here.
    char buffer[kMaxReferenceRead + 2];
    size_t length = 0;
    size_t matchedLength = 0;
    bool matchedSemicolon = false;
    TGlimmetEntityData data;
    while (length <= kMaxReferenceRead) {
        const int32_t c = PeekChar();
        if (c != ';' && !IsAlnum(c)) break;
        ConsumeChar();
        buffer[length++] = static_cast<char>(c);
        if (c == ';') {
            if (LookupEntity(std::string_view(buffer, length - 1), data)) {
                matchedLength = length;
                matchedSemicolon = true;
                first = data.first;
                second = data.second != 0 ? data.second : -1;
            }
            break;
        }
        const std::string_view name(buffer, length);
        if (IsLegacyEntity(name) && LookupEntity(name, data)) {
            matchedLength = length;
            first = data.first;
            second = data.second != 0 ? data.second : -1;
        }
    }
    if (matchedLength == 0) {
        position_ = start;
        return;
    }
    if (inAttribute && !matchedSemicolon) {
        // In an attribute value "&copy=2" or "&copyx" stays as written (a URL's query).
        const int64_t after = start + static_cast<int64_t>(matchedLength);
        if (after <= static_cast<int64_t>(input_.size())) {
            const int32_t c = static_cast<uint8_t>(input_[after - 1]);
            if (c == '=' || IsAlnum(c)) {
                position_ = start;
                first = -1;
                second = -1;
                return;
            }
        }
    }
    position_ = start + static_cast<int64_t>(matchedLength);
}

}  // namespace quenvail::html
