// The natural order: both texts read as a sequence of tokens (a number: a run of ASCII
// digits; or one case-folded code point), compared token by token; the bytes decide a tie.

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "app/GUI.CommonTree.h"

namespace quenvail::app {

namespace {

// Beyond the last code point: one value per byte of an ill-formed sequence.
constexpr UChar32 kIllFormedBase = 0x110000;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A reader of one text's tokens.
class TTokenReader {
public:
    explicit TTokenReader(std::string_view text) : text_(text) {}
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
    size_t pos_ = 0;
};

int32_t Sign(int value) { return value < 0 ? -1 : value > 0 ? 1 : 0; }

int32_t CompareNumbers(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    return Sign(a.compare(b));
}

}  // namespace

int32_t CompareNatural(std::string_view a, std::string_view b) {
    TTokenReader ra(a), rb(b);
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
