#pragma once
// Shared by the tokenizer's units only: reading characters from the input and the
// character classes its states test.

#include "html/base/Glimmet.Utf8.h"
#include "html/dom/Glimmet.HtmlTokenizer.h"

namespace quenvail::html {

inline constexpr int32_t kEndOfInput = -1;

inline void TGlimmetTokenizer::ConsumeChar() {
    const int64_t length = static_cast<int64_t>(input_.size());
    if (position_ > length) {
        current_ = kEndOfInput;
        return;
    }
    const auto b = static_cast<uint8_t>(input_[position_ - 1]);
    if (b < 0x80) {
        ++position_;
        if (b == '\r') {
            // CR LF and a lone CR both read as one LF.
            if (position_ <= length && input_[position_ - 1] == '\n') ++position_;
            current_ = '\n';
        } else {
            current_ = b;
        }
        return;
    }
    current_ = DecodeUtf8(input_, position_);
}

inline int32_t TGlimmetTokenizer::PeekChar() const {
    if (position_ > static_cast<int64_t>(input_.size())) return kEndOfInput;
    const auto b = static_cast<uint8_t>(input_[position_ - 1]);
    if (b == '\r') return '\n';
    if (b < 0x80) return b;
    int64_t pos = position_;
    return DecodeUtf8(input_, pos);
}

namespace tokenizer_chars {

inline bool IsWhitespace(int32_t c) { return c == '\t' || c == '\n' || c == '\f' || c == ' '; }
inline bool IsUpper(int32_t c) { return c >= 'A' && c <= 'Z'; }
inline bool IsLower(int32_t c) { return c >= 'a' && c <= 'z'; }
inline bool IsAlpha(int32_t c) { return IsUpper(c) || IsLower(c); }
inline bool IsDigit(int32_t c) { return c >= '0' && c <= '9'; }
inline bool IsAlnum(int32_t c) { return IsAlpha(c) || IsDigit(c); }
inline int32_t ToLower(int32_t c) { return IsUpper(c) ? c + 0x20 : c; }

// Appends a name character: ASCII upper case folded, NUL as U+FFFD, anything else as is.
inline void AppendNameChar(std::string& text, int32_t c) {
    if (c < 0x80 && c > 0) {
        text.push_back(static_cast<char>(ToLower(c)));
    } else {
        AppendUtf8(text, c == 0 ? kReplacementCharacter : c);
    }
}

// Appends a data character: NUL as U+FFFD.
inline void AppendDataChar(std::string& text, int32_t c) {
    if (c < 0x80 && c > 0) {
        text.push_back(static_cast<char>(c));
    } else {
        AppendUtf8(text, c == 0 ? kReplacementCharacter : c);
    }
}

}  // namespace tokenizer_chars
}  // namespace quenvail::html
