#pragma once
// The text steps of the editable fields: byte offsets into UTF-8 text moved by whole code
// points (no grapheme clusters), word separators, the lines of a multi-line value, and line
// breaks folded to line feeds (or replaced in a one-line value).

#include <cstdint>
#include <string>
#include <string_view>

namespace quenvail::html {

// The offset after the code point at p; p itself at or past the end; never past the end.
[[nodiscard]] int32_t NextCharPos(std::string_view text, int32_t p);
// The start of the code point before p; 0 when p < 1.
[[nodiscard]] int32_t PrevCharPos(std::string_view text, int32_t p);
// How many NextCharPos steps reach the end.
[[nodiscard]] int32_t CharCount(std::string_view text);
// The offset after the first count code points (the end when there are fewer).
[[nodiscard]] int32_t CharOffset(std::string_view text, int32_t count);
// True outside the text, for the bytes 0x00..0x20 and ! " ' ( ) , . / : ; ?; false for every
// other byte, every byte of a non-ASCII character included.
[[nodiscard]] bool IsWordSeparator(std::string_view text, int32_t p);

// Lines are separated by line feeds only.
[[nodiscard]] int32_t LineCount(std::string_view text);
// 0 for n <= 0; after the n-th line feed; the length when there are fewer.
[[nodiscard]] int32_t LineStart(std::string_view text, int32_t n);
// The line feed ending line n (0-based), else the length.
[[nodiscard]] int32_t LineEnd(std::string_view text, int32_t n);
[[nodiscard]] std::string_view LineText(std::string_view text, int32_t n);
struct TGlimmetLineCol {
    int32_t line = 0;
    int32_t column = 0;  // bytes after the line's start
};
[[nodiscard]] TGlimmetLineCol CaretLineCol(std::string_view text, int32_t caret);

// CR LF and lone CR become line feeds; in a one-line text every line feed then becomes the
// replacement. Text needing no change comes back as it is.
[[nodiscard]] std::string NormalizeNewlines(std::string_view text, bool multiLine, std::string_view replacement);

// A whole number above 0 (digits only, ASCII blanks around them allowed), at most 1000 (any
// larger one gives 1000); fallback for anything else.
[[nodiscard]] int32_t ParsePositiveInt(std::string_view text, int32_t fallback);

}  // namespace quenvail::html
