// The pieces of a content value: text as runs, the content functions, and quoted CSS
// strings with their escapes.

#include <algorithm>
#include <memory>
#include <vector>

#include "html/base/Glimmet.Utf8.h"
#include "html/base/Glimmet.Utils.h"
#include "html/dom/Glimmet.ElBeforeAfter.h"
#include "html/dom/Glimmet.ElImage.h"
#include "html/dom/Glimmet.ElText.h"
#include "platform/rtl/Rtl.Text.h"

namespace quenvail::html {

namespace {

// The order matters: AddContentFunction switches on the index in this list, so attr is 0, counter
// 1, counters 2 and url 3. A new name goes at the end, with its own case.
constexpr std::string_view kContentFunctions = "attr;counter;counters;url";
constexpr int32_t kMaxCodePoint = 0x10FFFF;

bool IsCssWhitespace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// The comma-separated arguments of counter() and counters(), each trimmed; commas inside
// double quotes do not separate.
std::vector<std::string> CounterArguments(std::string_view arguments) {
    std::vector<std::string> parts;
    SplitTokens(arguments, parts, ",", {}, "\"");
    for (std::string& part : parts) part = TrimChars(part, kCssWhitespaceChars);
    return parts;
}

}  // namespace

// Collects characters into a word and flushes it at each blank, so "a  b" makes four children: the
// word a, two separate spaces and the word b. An empty text adds nothing.
void TGlimmetElBeforeAfterBase::AddContentText(std::string_view text) {
    TGlimmetDocument* document = Document();
    std::string word;
    const auto flushWord = [&] {
        if (word.empty()) return;
        AppendOwned(std::make_unique<TGlimmetElText>(document, word));
        word.clear();
    };
    for (const char c : text) {
        if (!IsCssWhitespace(c)) {
            word += c;
            continue;
        }
        // The word goes in before the blank that ended it, which keeps the children in reading
        // order.
        flushWord();
        AppendOwned(std::make_unique<TGlimmetElSpace>(document, std::string_view(&c, 1)));
    }
    // The last word has no blank after it to flush it.
    flushWord();
}

// The name must already be in lower case, as Generate passes it; a name not in the list gives -1
// and falls to the default case.
void TGlimmetElBeforeAfterBase::AddContentFunction(std::string_view name, std::string_view arguments) {
    switch (IndexInList(name, kContentFunctions, -1)) {
    case 0: {  // attr: the host's attribute
        if (!Parent()) return;
        // The host is the parent of this element. The attribute name is lowered first, so
        // attr(TITLE) reads title; a missing attribute comes back as the empty default and adds no
        // child.
        const std::string value = Parent()->GetAttribute(LowerCaseAscii(TrimChars(arguments, kCssWhitespaceChars)), "");
        if (!value.empty()) AddContentText(value);
        return;
    }
    case 1: {  // counter(name) or counter(name, style)
        const std::vector<std::string> parts = CounterArguments(arguments);
        if (parts.empty()) return;
        // Without a second argument the style is passed as an empty view.
        AddContentText(CounterText(parts[0], parts.size() >= 2 ? std::string_view(parts[1]) : std::string_view()));
        return;
    }
    case 2:  // counters(name, separator[, style])
        AddContentText(CountersText(CounterArguments(arguments)));
        return;
    case 3: {  // url: a picture shown as an inline block
        std::string url = TrimChars(arguments, kCssWhitespaceChars);
        if (!url.empty() && (url.front() == '\'' || url.front() == '"')) url.erase(0, 1);
        // Emptiness is tested again because a url of a single quote mark is already used up by the
        // step above, and back() on an empty string is undefined.
        if (!url.empty() && (url.back() == '\'' || url.back() == '"')) url.pop_back();
        if (url.empty()) return;
        auto image = std::make_unique<TGlimmetElImage>(Document());
        // AppendOwned takes the unique_ptr, so this plain pointer is kept for the call after the
        // move; the element itself stays where it is on the heap.
        TGlimmetElImage* picture = image.get();
        picture->SetAttribute("src", url);
        picture->SetAttribute("style", "display:inline-block");
        picture->SetTagName("img");
        AppendOwned(std::move(image));
        // Comes last, when src and style are set and the picture is already among the children.
        picture->ApplyAttributes();  // starts loading the picture
        return;
    }
    default: return;
    }
}

// For the text "ab" with its quotes and position 2, reading starts at index 1, stops at the
// closing quote at index 3, and leaves position 5, one past the four characters. A position of 0
// or less reads from the start.
std::string TGlimmetElBeforeAfterBase::ReadCssString(std::string_view text, int64_t& position, char quote) {
    std::string result;
    const size_t n = text.size();
    size_t i = position > 0 ? static_cast<size_t>(position - 1) : 0;
    while (i < n) {
        const char c = text[i];
        if (c == quote) {
            ++i;
            break;
        }
        if (c != '\\') {
            result += c;
            ++i;
            continue;
        }
        if (++i >= n) break;  // a backslash at the end ends the string
        const char next = text[i];
        // An escape takes at most six hexadecimal digits, so \0000411 is the code point 41
        // followed by a plain 1. The blank that may end it is swallowed: \41 b gives Ab.
        if (rtl::HexDigitValue(next) >= 0) {
            size_t end = i;
            while (end < n && end - i < 6 && rtl::HexDigitValue(text[end]) >= 0) ++end;
            result += CodePointFromHex(text.substr(i, end - i));
            i = end;
            // One white-space character ends the escape; CR LF counts as one.
            if (i + 1 < n && text[i] == '\r' && text[i + 1] == '\n')
                i += 2;
            else if (i < n && IsCssWhitespace(text[i]))
                ++i;
        } else if (next == '\n' || next == '\f') {
            ++i;  // an escaped line break continues the string
        } else if (next == '\r') {
            ++i;
            if (i < n && text[i] == '\n') ++i;
        } else {
            // Any other escaped character stands for itself, so an escaped quote joins the result
            // without ending the string.
            result += next;
            ++i;
        }
    }
    // Back to a 1-based position; with no closing quote it is one past the text, which makes the
    // loop in Generate end.
    position = static_cast<int64_t>(std::min(i, n)) + 1;
    return result;
}

std::string TGlimmetElBeforeAfterBase::CodePointFromHex(std::string_view digits) {
    int32_t value = digits.empty() ? kReplacementCharacter : 0;
    for (const char c : digits) {
        const int digit = rtl::HexDigitValue(c);
        // Testing the value before it is multiplied keeps the sum within 32 bits: at most 0x10FFFF
        // * 16 + 15 is 0x10FFFFFF, however many digits follow.
        if (digit < 0 || value > kMaxCodePoint) {
            value = kReplacementCharacter;
            break;
        }
        value = value * 16 + digit;
    }
    // The limit is tested again since the last digit can cross it: 110000 is still 0x11000 before
    // its final digit and leaves the loop as 0x110000.
    if (value == 0 || value > kMaxCodePoint || (value >= 0xD800 && value <= 0xDFFF)) value = kReplacementCharacter;
    std::string text;
    AppendUtf8(text, value);
    return text;
}

}  // namespace quenvail::html
