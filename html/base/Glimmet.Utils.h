#pragma once
// The ASCII text utilities of the engine and the test that refuses binary data offered as
// HTML. Texts are 8-bit strings holding UTF-8; positions count bytes from 1, as the style
// and attribute code count them. ASCII lower-casing changes only A-Z.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "platform/rtl/Rtl.Exceptions.h"

namespace quenvail::html {

// Raised by the view when a text fails IsBinaryContent, with the message "Binary content".
class EGlimmetBinaryContent : public rtl::Exception {
public:
    EGlimmetBinaryContent() : rtl::Exception("Binary content") {}
};

// The CSS white-space set the callers trim with.
inline constexpr std::string_view kCssWhitespaceChars = " \n\r\t\f";

// True when any of the first 4096 bytes is 0-8 or 14-31.
[[nodiscard]] bool IsBinaryContent(std::string_view text);

std::string TrimChars(std::string_view text, std::string_view set);
std::string LowerCaseAscii(std::string_view text);
int32_t LowerAsciiChar(int32_t code);
bool SameTextAscii(std::string_view a, std::string_view b);
// name is already lower case. Texts of another length are told apart without a call: most
// comparisons are of a word with a few fixed names.
bool EqualsLowerAsciiSameSize(std::string_view text, std::string_view name);
inline bool EqualsLowerAscii(std::string_view text, std::string_view name) {
    return text.size() == name.size() && EqualsLowerAsciiSameSize(text, name);
}
// pos below 1 counts from the end; an empty sub matches anywhere inside or just past text.
bool MatchAt(std::string_view text, int64_t pos, std::string_view sub);
bool SubstringEquals(std::string_view text, int64_t start, int64_t len, std::string_view name);
// 0-based index of the first item of a delimiter-separated list equal to name.
int32_t IndexInList(std::string_view name, std::string_view list, int32_t defaultIndex, char delimiter = ';');
bool InList(std::string_view name, std::string_view list, char delimiter = ';');
// The items of such a list as a hashed set, for a long list asked again and again; the list
// text must outlive the set (a constant).
class TGlimmetNameSet {
public:
    explicit TGlimmetNameSet(std::string_view list, char delimiter = ';');
    bool Contains(std::string_view name) const { return names_.contains(name); }

private:
    std::unordered_set<std::string_view> names_;
};
// The 1-based position of the close character that matches the open one at or after pos;
// 0 when the text ends first.
int64_t FindClosingBracket(std::string_view text, int64_t pos, char open, char close);
// Appends the tokens of text to list: split at delimiters, each kept character a token of
// its own, quoted and bracketed parts kept whole with their quotes.
void SplitTokens(std::string_view text, std::vector<std::string>& list, std::string_view delimiters,
                 std::string_view kept = {}, std::string_view quotes = {});
std::string LeadingDigits(std::string_view text);
std::string LeadingNumber(std::string_view text);
// The legacy HTML colour rule for attribute values: bare 3 or 6 hexadecimal digits gain a
// '#' (3 digits become #0a0b0c); anything else comes back trimmed.
std::string NormalizeHexColor(std::string_view text);

}  // namespace quenvail::html
