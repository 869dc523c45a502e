// The natural order: both texts read as a sequence of tokens (a number: a run of ASCII
// digits; or one case-folded code point), compared token by token; the bytes decide a tie.

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>

#include "app/GUI.CommonTree.h"

namespace quenvail::app {

namespace {

// Beyond the last code point: one value per byte of an ill-formed sequence.
constexpr UChar32 kIllFormedBase = 0x110000;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A reader of one text's tokens.
class TTokenReader {
public:
    TTokenReader(std::string_view text, size_t start) : text_(text), pos_(start) {}
    bool AtEnd() const { return pos_ >= text_.size(); }
    bool AtNumber() const { return IsDigit(text_[pos_]); }

    // The digits of the number here without its leading zeros (empty for zero).
    std::string_view TakeNumber() {
        const size_t start = pos_;
        while (pos_ < text_.size() && IsDigit(text_[pos_])) ++pos_;
        std::string_view digits = text_.substr(start, pos_ - start);
        while (!digits.empty() && digits.front() == '0') digits.remove_prefix(1);
        return digits;
    }

    // The case-folded code point here.
    UChar32 TakeCharacter() {
        // Most list texts are ASCII: folded here without the general look-up.
        const auto first = static_cast<unsigned char>(text_[pos_]);
        if (first < 0x80) {
            ++pos_;
            return first >= 'A' && first <= 'Z' ? first + ('a' - 'A') : first;
        }
        const auto* bytes = reinterpret_cast<const uint8_t*>(text_.data());
        const auto length = static_cast<int32_t>(text_.size());
        auto index = static_cast<int32_t>(pos_);
        UChar32 c = 0;
        U8_NEXT(bytes, index, length, c);
        if (c < 0) {
            // One byte at a time, so both texts split an ill-formed run the same way.
            c = kIllFormedBase + bytes[pos_];
            index = static_cast<int32_t>(pos_) + 1;
        }
        pos_ = static_cast<size_t>(index);
        return c >= kIllFormedBase ? c : u_foldCase(c, U_FOLD_CASE_DEFAULT);
    }

private:
    std::string_view text_;
    size_t pos_;
};

int32_t Sign(int value) { return value < 0 ? -1 : value > 0 ? 1 : 0; }

int32_t CompareNumbers(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    return Sign(a.compare(b));
}

bool IsContinuationAt(std::string_view text, size_t pos) {
    return pos < text.size() && (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80;
}

// Where the tokens of two texts may first differ: after the bytes they share, moved back to
// a token's start (every byte but a continuation byte starts one) and to the start of a run
// of digits (the shared "1" of "19" and "123" is no number of its own). The tokens before it
// are the same in both texts.
size_t SharedStart(std::string_view a, std::string_view b) {
    const size_t limit = std::min(a.size(), b.size());
    size_t pos = 0;
    while (pos < limit && a[pos] == b[pos]) ++pos;
    while (pos > 0 && (IsContinuationAt(a, pos) || IsContinuationAt(b, pos))) --pos;
    while (pos > 0 && IsDigit(a[pos - 1])) --pos;
    return pos;
}

}  // namespace

int32_t CompareNatural(std::string_view a, std::string_view b) {
    const size_t start = SharedStart(a, b);
    TTokenReader ra(a, start), rb(b, start);
    while (!ra.AtEnd() && !rb.AtEnd()) {
        const bool numberA = ra.AtNumber(), numberB = rb.AtNumber();
        if (numberA != numberB) return numberA ? -1 : 1;
        if (numberA) {
            if (const int32_t order = CompareNumbers(ra.TakeNumber(), rb.TakeNumber())) return order;
            continue;
        }
        const UChar32 ca = ra.TakeCharacter(), cb = rb.TakeCharacter();
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    if (ra.AtEnd() != rb.AtEnd()) return ra.AtEnd() ? -1 : 1;
    return Sign(a.compare(b));
}

}  // namespace quenvail::app
