#pragma once
// The strict JSON parser behind TJsonDocument::Parse, made for one parse of one text.
//
// Position, line and column count UTF-16 units from 1. A carriage return starts a new line,
// and a line feed right after it does not start another. Nesting is bounded by maxDepth
// and the parser keeps its open containers on the tree itself, never on the call stack.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/json/XmlJson.Common.h"
#include "core/json/XmlJson.Json.h"

namespace quenvail::core {

class TJsonParser {
public:
    // The text must outlive the parser.
    TJsonParser(std::u16string_view text, int32_t maxDepth);

    // The whole text as one value (a leading U+FEFF skipped); raises EJsonParseError.
    std::unique_ptr<TJsonNode> ParseDocument();

    int32_t Position() const noexcept { return static_cast<int32_t>(next_) + 1; }
    int32_t Line() const noexcept { return line_; }
    int32_t Column() const noexcept { return column_; }
    int32_t Depth() const noexcept { return depth_; }

private:
    // Raises for a U+0000 anywhere, counting only line feeds as line breaks.
    void RejectRawNull() const;
    [[noreturn]] void Fail(const char* reason) const;

    bool AtEnd() const noexcept { return next_ >= text_.size(); }
    // The next unit without consuming it; 0 at the end.
    char16_t Peek() const noexcept { return AtEnd() ? u'\0' : text_[next_]; }
    // Consumes one unit, keeping line and column; 0 at the end (nothing moves).
    char16_t Next() noexcept;
    // Consumes count units known to hold no line break.
    void Advance(size_t count) noexcept {
        next_ += count;
        column_ += static_cast<int32_t>(count);
        afterCr_ = false;
    }
    void SkipWhitespace() noexcept;

    // A whole scalar or empty container, or (opened) an array or object whose content
    // follows; its depth is counted until the parser closes it.
    std::unique_ptr<TJsonNode> ParseValueStart(bool& opened);
    void EnterContainer();
    void ParseLiteral(std::u16string_view word);
    void ParseNumber(std::u16string& into);
    // A string from its opening quotation mark.
    void ParseString(std::u16string& into);
    void ParseEscape(TUnicodeBuilder& into);
    char16_t ParseHex4();
    // The member name, colon and whitespace before a member's value.
    void ParseMemberHead(std::u16string& name);

    std::u16string_view text_;
    size_t next_ = 0;  // 0-based index of the next unread unit
    int32_t line_ = 1;
    int32_t column_ = 1;
    int32_t depth_ = 0;
    int32_t maxDepth_;
    bool afterCr_ = false;
    TUnicodeBuilder scratch_;  // strings with escapes, reused across strings
};

}  // namespace quenvail::core
