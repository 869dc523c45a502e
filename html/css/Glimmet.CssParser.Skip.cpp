// Passing over a block that adds nothing (key frames, unknown at-rules, a supports block
// whose condition fails) straight over the text, without making its tokens.

#include "html/css/Glimmet.CssParser.h"

#include <array>

#include "html/css/Glimmet.CssBytes.h"

namespace quenvail::html {

namespace {

// Brackets open inside the block that the plain reading follows; a deeper block is left to
// the tokens.
constexpr size_t kMaxSkippedDepth = 64;

constexpr bool IsSpace(uint8_t c) { return c == ' ' || c == '\t' || c == '\n'; }
// Bytes that continue a name, or a hash or at-keyword before it: a name that merely ends
// in "url" is no url token.
constexpr bool ContinuesName(uint8_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c >= 0x80 || c == '#' || c == '@';
}
// What an unquoted url copies as it is.
constexpr bool IsUrlByte(uint8_t c) {
    return c > ' ' && c < 0x7F && c != ')' && c != '(' && c != '"' && c != '\'' && c != '\\';
}

class TBlockSkipper {
public:
    explicit TBlockSkipper(std::string_view text, size_t pos) : text_(text), pos_(pos) {}

    // Where the block's "}" ends, or 0 when the text is not plain enough.
    size_t Run() {
        closers_[open_++] = '}';
        for (;;) {
            // Between the bytes that matter, whole runs at once.
            pos_ = cssbytes::RunEndBefore(text_, pos_, kBytesThatMatter);
            if (pos_ >= text_.size()) break;
            const uint8_t c = At(pos_);
            switch (c) {
                case '\\':
                    return 0;  // an escape may make a bracket part of a name
                case '/':
                    if (At(pos_ + 1) == '*') {
                        const size_t close = text_.find("*/", pos_ + 2);
                        if (close == std::string_view::npos) return 0;
                        pos_ = close + 2;
                        continue;
                    }
                    break;
                case '"':
                case '\'':
                    if (!String(c)) return 0;
                    continue;
                case '(':
                    if (StartsUrl()) {
                        if (!Url()) return 0;
                        continue;
                    }
                    [[fallthrough]];
                case '[':
                case '{':
                    if (open_ == kMaxSkippedDepth) return 0;
                    closers_[open_++] = static_cast<char>(CssClosingBracket(c));
                    break;
                case ')':
                case ']':
                case '}':
                    // Only the innermost bracket's closer closes; any other is an ordinary item.
                    if (closers_[open_ - 1] == static_cast<char>(c) && --open_ == 0) return pos_ + 1;
                    break;
                default:
                    break;
            }
            ++pos_;
        }
        return 0;
    }

    // Every byte the loop above does more with than pass over.
    static constexpr std::array<char, 10> kBytesThatMatter{'\\', '/', '"', '\'', '(', '[', '{', ')', ']', '}'};

private:
    uint8_t At(size_t i) const { return i < text_.size() ? static_cast<uint8_t>(text_[i]) : 0; }

    // From its quote past its closing quote; false when a newline or the end cuts it off.
    // An escape never ends it, whatever it escapes.
    bool String(uint8_t quote) {
        for (++pos_; pos_ < text_.size(); ++pos_) {
            const uint8_t b = At(pos_);
            if (b == quote) {
                ++pos_;
                return true;
            }
            if (b == '\n') return false;
            if (b == '\\') ++pos_;
        }
        return false;
    }

    // At "(": the name before it is "url" alone, in any case.
    bool StartsUrl() const {
        if (pos_ < 3 || (At(pos_ - 3) | 0x20) != 'u' || (At(pos_ - 2) | 0x20) != 'r' || (At(pos_ - 1) | 0x20) != 'l')
            return false;
        return pos_ == 3 || !ContinuesName(At(pos_ - 4));
    }

    // At the "(" of "url(": a quoted address makes a function, whose "(" opens as any
    // other; an unquoted one is read up to its ")", and false for one that is not plain.
    bool Url() {
        size_t at = pos_ + 1;
        while (IsSpace(At(at))) ++at;
        if (At(at) == '"' || At(at) == '\'') {
            if (open_ == kMaxSkippedDepth) return false;
            closers_[open_++] = ')';
            pos_ = at;
            return true;
        }
        while (IsUrlByte(At(at))) ++at;
        while (IsSpace(At(at))) ++at;
        if (At(at) != ')') return false;
        pos_ = at + 1;
        return true;
    }

    std::string_view text_;
    size_t pos_;
    // The closers of the brackets open, innermost last; the block's own "}" first.
    char closers_[kMaxSkippedDepth];
    size_t open_ = 0;
};

}  // namespace

bool SkipCssBlockText(TGlimmetCssTokenizer& tokenizer) {
    const size_t end = TBlockSkipper(tokenizer.Data, static_cast<size_t>(tokenizer.Pos - 1)).Run();
    if (end == 0) return false;
    tokenizer.Pos = static_cast<int64_t>(end) + 1;
    return true;
}

}  // namespace quenvail::html
