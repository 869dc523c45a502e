/*
 * Reads one JSON text, front to back, into a tree of TJsonNode. ParseDocument first refuses raw
 * null characters, because Peek and Next return 0 to mean the end, then loops: ParseValueStart
 * yields a scalar, an empty container or an opened one, and the loop links it in and closes the
 * containers that end. All readers share the cursor next_ with its line and column, and each
 * leaves it just past what it consumed. Errors leave through Fail, which reports the cursor as it
 * stands, so whether a check peeks or consumes decides the position in the message.
 */
#include "core/json/XmlJson.Json.Parser.h"

#include <limits>
#include <utility>

namespace quenvail::core {

namespace {

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Returns 0 to 15, or -1 for any other unit, including the 0 that Next gives at the end of the
// text.
int HexValue(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

// Appends a finished value to the container being read. The parser's own nodes are fresh
// and detached, so the checks of TJsonNode::AddChild have nothing to find.
void Append(TJsonNode& container, TJsonNode* child, std::u16string& name) {
    // The name is moved out, so the one variable in ParseDocument serves every nesting level;
    // ParseMemberHead fills it again before the next member. Under an array it is left alone.
    if (container.Kind == TJsonNodeKind::jkObject) child->Name = std::move(name);
    child->Parent = &container;
    child->PrevSibling = container.LastChild;
    if (container.LastChild != nullptr)
        container.LastChild->NextSibling = child;
    else
        container.FirstChild = child;
    container.LastChild = child;
    ++container.Count;
}

}  // namespace

// The longest text accepted has 2147483646 units, which puts the end position at 2147483647, the
// largest int32_t.
TJsonParser::TJsonParser(std::u16string_view text, int32_t maxDepth) : text_(text), maxDepth_(maxDepth) {
    // Positions are 32-bit and one past the last unit must still be one.
    if (text.size() >= static_cast<size_t>(std::numeric_limits<int32_t>::max()))
        throw EJsonError("Text is too long to parse");
}

void TJsonParser::Fail(const char* reason) const {
    throw EJsonParseError(reason, Position(), line_, column_);
}

void TJsonParser::RejectRawNull() const {
    const size_t at = text_.find(u'\0');
    if (at == std::u16string_view::npos) return;
    // This count knows only line feeds; a carriage return is an ordinary column here.
    int32_t line = 1;
    size_t lineStart = 0;
    for (size_t i = 0; i < at; ++i) {
        if (text_[i] == u'\n') {
            ++line;
            lineStart = i + 1;
        }
    }
    throw EJsonParseError("Raw null character is not allowed", static_cast<int32_t>(at) + 1, line,
                          static_cast<int32_t>(at - lineStart) + 1);
}

char16_t TJsonParser::Next() noexcept {
    if (AtEnd()) return u'\0';
    const char16_t c = text_[next_++];
    if (c == u'\r') {
        ++line_;
        column_ = 1;
        afterCr_ = true;
    } else if (c == u'\n') {
        // CR LF counts once, since the CR has already moved to the new line; LF alone, or a second
        // LF after CR LF, counts by itself.
        if (!afterCr_) ++line_;
        column_ = 1;
        afterCr_ = false;
    } else {
        ++column_;
        afterCr_ = false;
    }
    return c;
}

void TJsonParser::SkipWhitespace() noexcept {
    for (;;) {
        const char16_t c = Peek();
        if (c != u' ' && c != u'\t' && c != u'\n' && c != u'\r') return;
        Next();
    }
}

std::unique_ptr<TJsonNode> TJsonParser::ParseDocument() {
    RejectRawNull();
    // The mark is consumed through Next, so it counts in positions: the first unit after it is at
    // column 2.
    if (!AtEnd() && text_[0] == u'\uFEFF') Next();
    SkipWhitespace();

    // The containers still being read hang in the tree under root; container is the
    // innermost of them and its Parent links lead back out. An error unwinds through root,
    // which frees all that was read.
    std::unique_ptr<TJsonNode> root;
    TJsonNode* container = nullptr;
    std::u16string name;  // of the next member when container is an object
    for (;;) {
        bool opened = false;
        std::unique_ptr<TJsonNode> value = ParseValueStart(opened);
        TJsonNode* node = value.get();
        // The node is linked before its content is read, so ownership passes to the tree at once
        // and the Parent link needed to climb back out is in place.
        if (container == nullptr)
            root = std::move(value);
        else
            Append(*container, value.release(), name);
        if (opened) {
            container = node;
            // An opened object is known not to be empty, so a member name must come next; an
            // opened array goes straight to its first value.
            if (node->Kind == TJsonNodeKind::jkObject) ParseMemberHead(name);
            continue;
        }
        // A complete value: close the containers that end after it, up to one that goes on.
        for (;;) {
            // The top node has no parent, so container becomes null again once the outermost
            // container closes, and is null from the start for a lone scalar.
            if (container == nullptr) {
                SkipWhitespace();
                if (!AtEnd()) Fail("Unexpected text after JSON value");
                return root;
            }
            SkipWhitespace();
            const char16_t c = Peek();
            const bool isArray = container->Kind == TJsonNodeKind::jkArray;
            if (c == u',') {
                Next();
                SkipWhitespace();
                // A trailing comma fails on the next read: [1,] finds no value at the bracket, and
                // {"a":1,} finds no member name at the brace.
                if (!isArray) ParseMemberHead(name);
                break;
            }
            if (c != (isArray ? u']' : u'}'))
                Fail(isArray ? "Expected comma or closing bracket" : "Expected comma or closing brace");
            Next();
            // Pairs with the increment in EnterContainer; an empty container was already counted
            // out in ParseValueStart.
            --depth_;
            container = container->Parent;
        }
    }
}

std::unique_ptr<TJsonNode> TJsonParser::ParseValueStart(bool& opened) {
    std::unique_ptr<TJsonNode> node;
    const char16_t c = Peek();
    switch (c) {
        case u'"':
            node = std::make_unique<TJsonNode>(TJsonNodeKind::jkString);
            ParseString(node->Value);
            break;
        case u'[':
        case u'{': {
            // Counted before the bracket is consumed, so a depth error points at the bracket
            // itself.
            EnterContainer();
            Next();
            SkipWhitespace();
            const bool isArray = c == u'[';
            node = std::make_unique<TJsonNode>(isArray ? TJsonNodeKind::jkArray : TJsonNodeKind::jkObject);
            // An empty container is complete here and opened stays as the caller set it, false, so
            // the loop treats it like a scalar. It still needed a free level: with maxDepth 1,
            // [[]] fails at position 2.
            if (Peek() == (isArray ? u']' : u'}')) {
                Next();
                --depth_;
            } else {
                opened = true;
            }
            break;
        }
        case u't':
            ParseLiteral(u"true");
            node = std::make_unique<TJsonNode>(TJsonNodeKind::jkBoolean);
            node->Value = u"true";
            break;
        case u'f':
            ParseLiteral(u"false");
            // The node constructor has already set Value to false, so only the true branch assigns
            // it.
            node = std::make_unique<TJsonNode>(TJsonNodeKind::jkBoolean);
            break;
        case u'n':
            ParseLiteral(u"null");
            node = std::make_unique<TJsonNode>(TJsonNodeKind::jkNull);
            break;
        default:
            if (c != u'-' && !IsDigit(c)) Fail("Expected JSON value");
            node = std::make_unique<TJsonNode>(TJsonNodeKind::jkNumber);
            ParseNumber(node->Value);
            break;
    }
    return node;
}

void TJsonParser::EnterContainer() {
    ++depth_;
    if (depth_ > maxDepth_) Fail("Maximum nesting depth exceeded");
}

void TJsonParser::ParseMemberHead(std::u16string& name) {
    if (Peek() != u'"') Fail("Expected object member name");
    ParseString(name);
    SkipWhitespace();
    // Next consumes the unit before the test, so a wrong one is reported one past itself: in {"a"
    // 1} the 1 is at position 6 and the error says 7.
    if (Next() != u':') Fail("Expected colon after object member name");
    SkipWhitespace();
}

void TJsonParser::ParseLiteral(std::u16string_view word) {
    // substr stops at the end of the text, so a cut-off word such as tru compares unequal instead
    // of reading past it. What follows the word is judged by the caller: truex fails there on the
    // x.
    if (text_.substr(next_, word.size()) != word) Fail("Invalid literal");
    Advance(word.size());
}

// Checks the grammar only and stores the digits as written, so 1.50 or a very long number keeps
// its exact form and nothing can overflow.
void TJsonParser::ParseNumber(std::u16string& into) {
    // Numbers hold no line breaks, so Advance keeps line and column right.
    const size_t start = next_;
    if (Peek() == u'-') Advance(1);
    const char16_t first = Peek();
    if (first == u'0') {
        Advance(1);
        // 01 fails here at position 2, while 0, -0 and 0.5 go on.
        if (IsDigit(Peek())) Fail("Leading zero in number");
    } else if (IsDigit(first)) {
        do Advance(1);
        while (IsDigit(Peek()));
    } else {
        Fail("Invalid number");
    }
    if (Peek() == u'.') {
        Advance(1);
        if (!IsDigit(Peek())) Fail("Fraction requires a digit");
        do Advance(1);
        while (IsDigit(Peek()));
    }
    if (Peek() == u'e' || Peek() == u'E') {
        Advance(1);
        if (Peek() == u'+' || Peek() == u'-') Advance(1);
        if (!IsDigit(Peek())) Fail("Exponent requires a digit");
        do Advance(1);
        while (IsDigit(Peek()));
    }
    into.assign(text_.substr(start, next_ - start));
}

void TJsonParser::ParseString(std::u16string& into) {
    Next();  // the opening quotation mark
    // Only the count is reset; the buffer keeps its capacity for the next string that needs it.
    scratch_.Count = 0;
    const size_t size = text_.size();
    for (;;) {
        // A run of units that stand for themselves is taken whole.
        const size_t start = next_;
        size_t end = start;
        while (end < size) {
            const char16_t c = text_[end];
            // Control characters end the run, so it holds no line break and Advance may count it.
            // Surrogates end it too, so that their pairing is checked below.
            if (c < 0x20 || c == u'"' || c == u'\\' || (c >= 0xD800 && c <= 0xDFFF)) break;
            ++end;
        }
        if (end > start) {
            const std::u16string_view run = text_.substr(start, end - start);
            Advance(end - start);
            // A zero count means nothing of this string has been set aside yet, so the run is the
            // whole string and goes into the result without passing through scratch_.
            if (scratch_.Count == 0 && Peek() == u'"') {  // the common string: no escapes
                Next();
                into.assign(run);
                return;
            }
            scratch_.Append(run);
        }
        if (AtEnd()) Fail("Unterminated string");
        const char16_t c = Next();
        if (c == u'"') break;
        if (c < 0x20) Fail("Unescaped control character in string");
        if (c == u'\\') {
            ParseEscape(scratch_);
        } else if (IsHighSurrogate(c)) {
            // At the end of the text Peek gives 0, which is no low surrogate, so a high surrogate
            // in last place fails as well.
            if (!IsLowSurrogate(Peek())) Fail("Unpaired high surrogate");
            scratch_.AppendChar(c);
            scratch_.AppendChar(Next());
        } else {
            Fail("Unpaired low surrogate");
        }
    }
    into.assign(scratch_.Buffer.data(), static_cast<size_t>(scratch_.Count));
}

void TJsonParser::ParseEscape(TUnicodeBuilder& into) {
    if (AtEnd()) Fail("Invalid string escape");
    const char16_t c = Next();
    switch (c) {
        case u'"':
        case u'/':
        case u'\\': into.AppendChar(c); return;
        case u'b': into.AppendChar(u'\b'); return;
        case u'f': into.AppendChar(u'\f'); return;
        case u'n': into.AppendChar(u'\n'); return;
        case u'r': into.AppendChar(u'\r'); return;
        case u't': into.AppendChar(u'\t'); return;
        case u'u': break;
        default: Fail("Invalid string escape");
    }
    const char16_t unit = ParseHex4();
    if (IsLowSurrogate(unit)) Fail("Unpaired low surrogate");
    if (!IsHighSurrogate(unit)) {
        into.AppendChar(unit);
        return;
    }
    if (Peek() != u'\\' || next_ + 1 >= text_.size() || text_[next_ + 1] != u'u')
        Fail("High surrogate must be followed by a low surrogate");
    Advance(2);
    const char16_t low = ParseHex4();
    if (!IsLowSurrogate(low)) Fail("High surrogate must be followed by a low surrogate");
    into.AppendChar(unit);
    into.AppendChar(low);
}

char16_t TJsonParser::ParseHex4() {
    unsigned value = 0;
    for (int i = 0; i < 4; ++i) {
        // A text ending inside the escape needs no test of its own: Next gives 0 and HexValue
        // turns that into -1.
        const int digit = HexValue(Next());
        if (digit < 0) Fail("Invalid Unicode escape");
        // Each digit shifts the earlier ones up four bits: 0041 goes 0, 0, 4, 0x41. Four digits
        // fill 16 bits at most, so the cast loses nothing.
        value = value << 4 | static_cast<unsigned>(digit);
    }
    return static_cast<char16_t>(value);
}

}  // namespace quenvail::core
