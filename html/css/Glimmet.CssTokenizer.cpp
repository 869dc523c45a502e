/*
 * Turns CSS text into flat tokens in one forward pass over a shared 1-based byte position. The
 * constructor normalises the input first, so the readers treat a zero as the end of the text and a
 * line feed as the sole newline. ConsumeToken skips comments, lets ConsumeTokenBody choose a
 * reader from the first code point, then stores the bytes between start and end as the token's
 * source text. Readers look ahead without moving, and hand back one code point with Reconsume when
 * another reader has to see it. TokenizeAll repeats this to the end, while ReadCssTokenAt sets the
 * same state by hand to read a single token.
 */
#include "html/css/Glimmet.CssTokenizer.h"

#include <cstring>

#include "html/base/Glimmet.Utf8.h"
#include "html/base/Glimmet.Utils.h"

namespace quenvail::html {

namespace {

constexpr bool IsDigit(int32_t c) { return c >= '0' && c <= '9'; }
constexpr bool IsHexDigit(int32_t c) {
    return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
// The caller must have checked IsHexDigit. Lower-case letters lie above upper-case ones in ASCII,
// so one comparison with 'a' tells the two ranges apart.
constexpr int32_t HexValue(int32_t c) {
    return IsDigit(c) ? c - '0' : (c >= 'a' ? c - 'a' + 10 : c - 'A' + 10);
}
constexpr bool IsSpace(int32_t c) { return c == ' ' || c == '\n' || c == '\t'; }
// Every code point from 0x80 up counts, so U+FFFD put in place of a NUL can be part of a name.
constexpr bool IsNameStart(int32_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c >= 0x80;
}
constexpr bool IsNameCodePoint(int32_t c) { return IsNameStart(c) || IsDigit(c) || c == '-'; }
// The bytes the ASCII scan of a name steps over; everything else ends or leaves the scan.
constexpr bool IsAsciiNameByte(uint8_t b) {
    return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '_' || b == '-';
}
constexpr bool IsNonPrintable(int32_t c) {
    return (c >= 0x01 && c <= 0x08) || c == 0x0B || (c >= 0x0E && c <= 0x1F) || c == 0x7F;
}

}  // namespace

// Each search covers just the bytes before the best hit so far, so first ends as the earliest of
// the three. With a form feed at 1 and a NUL at 3, the NUL search sets 3, the form feed search
// sets 1, and the last one looks at a single byte.
bool PreprocessCss(std::string_view text, std::string& output) {
    // The first of the three bytes, each looked for with memchr: most texts hold none.
    size_t first = text.size();
    for (const char special : {'\0', '\f', '\r'}) {
        // A length of zero skips memchr, because an empty view may hold a null pointer.
        const void* found = first == 0 ? nullptr : std::memchr(text.data(), special, first);
        if (found != nullptr) first = static_cast<size_t>(static_cast<const char*>(found) - text.data());
    }
    if (first == text.size()) return false;
    output.clear();
    output.reserve(text.size() + 16);
    output.append(text.substr(0, first));
    for (size_t i = first; i < text.size(); ++i) {
        const char b = text[i];
        if (b == '\0') {
            output += "\xEF\xBF\xBD";
        } else if (b == '\f') {
            output += '\n';
        } else if (b == '\r') {
            output += '\n';
            // Steps over the LF of a CR LF pair, which would otherwise add a second newline.
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            output += b;
        }
    }
    return true;
}

// Data views either the caller's text or this object's own preprocessed_ string, so that string
// must not change while tokens are being read.
TGlimmetCssTokenizer::TGlimmetCssTokenizer(std::string_view text) {
    Data = PreprocessCss(text, preprocessed_) ? std::string_view(preprocessed_) : text;
    Size = static_cast<int64_t>(Data.size());
}

// At the end Pos stays put and Current becomes 0, so repeated calls keep answering 0.
int32_t TGlimmetCssTokenizer::NextCodePoint() {
    previousPos_ = Pos;
    if (Pos > Size) {
        Current = 0;
        return 0;
    }
    Current = DecodeUtf8(Data, Pos);
    return Current;
}

// Gives back one code point at most: a second call without a read between returns to the same
// place. After an end-of-input read there is nothing to give back, hence the test.
void TGlimmetCssTokenizer::Reconsume() {
    if (Current != 0) Pos = previousPos_;
}

int32_t TGlimmetCssTokenizer::PeekCodePoint() const {
    int64_t at = Pos;
    return DecodeUtf8(Data, at);
}

// Decoding advances the local copy of the position, so Pos, Current and the place Reconsume
// returns to are untouched.
void TGlimmetCssTokenizer::PeekThree(int32_t& c1, int32_t& c2, int32_t& c3) const {
    int64_t at = Pos;
    c1 = DecodeUtf8(Data, at);
    c2 = DecodeUtf8(Data, at);
    c3 = DecodeUtf8(Data, at);
}

void TGlimmetCssTokenizer::ConsumeComments() {
    while (ByteAt(Pos) == '/' && ByteAt(Pos + 1) == '*') {
        const size_t end = Data.find("*/", static_cast<size_t>(Pos + 1));
        if (end == std::string_view::npos) {
            Pos = Size + 1;
            return;
        }
        Pos = static_cast<int64_t>(end) + 3;
    }
}

// Expects the backslash to be read already and the caller to have ruled out a newline after it.
// Takes up to six hex digits, so value stays within 24 bits, and any other code point stands for
// itself.
int32_t TGlimmetCssTokenizer::ConsumeEscape() {
    const int32_t c = NextCodePoint();
    if (IsHexDigit(c)) {
        uint32_t value = static_cast<uint32_t>(HexValue(c));
        for (int digits = 1; digits < 6 && IsHexDigit(ByteAt(Pos)); ++digits) {
            value = value * 16 + static_cast<uint32_t>(HexValue(ByteAt(Pos)));
            ++Pos;
        }
        // One blank after the digits belongs to the escape and ends it: "\62 c" gives "b" and then
        // "c", whereas "\62c" is read as the single value 0x62C.
        if (IsSpace(ByteAt(Pos))) ++Pos;
        if (value == 0 || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF) return kReplacementCharacter;
        return static_cast<int32_t>(value);
    }
    return c == 0 ? kReplacementCharacter : c;
}

// Pos must be at the first byte of the name. A plain ASCII name is copied in one piece and
// returned early; a backslash or a byte from 0x80 up sends the rest through the decoding loop,
// which appends to what was already copied.
TGlimmetCssTokenText TGlimmetCssTokenizer::ConsumeIdentName() {
    const int64_t start = Pos;
    while (Pos <= Size && IsAsciiNameByte(ByteAt(Pos))) ++Pos;
    TGlimmetCssTokenText name(Data.substr(static_cast<size_t>(start - 1), static_cast<size_t>(Pos - start)));
    const uint8_t stop = ByteAt(Pos);
    if (Pos > Size || (stop < 0x80 && stop != '\\')) return name;
    for (;;) {
        const int32_t c = NextCodePoint();
        if (IsNameCodePoint(c)) {
            // Runs of ASCII name bytes are taken whole here too.
            if (c < 0x80) {
                // The code point just read is one byte long, so the run begins one byte before
                // Pos.
                const int64_t runStart = Pos - 1;
                while (Pos <= Size && IsAsciiNameByte(ByteAt(Pos))) ++Pos;
                name.append(Data.substr(static_cast<size_t>(runStart - 1), static_cast<size_t>(Pos - runStart)));
            } else {
                AppendUtf8(name, c);
            }
        } else if (c == '\\' && ByteAt(Pos) != '\n') {
            AppendUtf8(name, ConsumeEscape());
        } else {
            // The code point that ends the name belongs to the next token. A backslash before a
            // newline also ends up here, since it is no escape.
            Reconsume();
            return name;
        }
    }
}

// The opening quote is already read, and ending is the code of that same quote, so the other kind
// of quote is ordinary content.
std::unique_ptr<TGlimmetCssToken> TGlimmetCssTokenizer::ConsumeString(int32_t ending) {
    auto token = TGlimmetCssToken::Create(kCssString);
    TGlimmetCssTokenText& text = token->Text;
    for (;;) {
        // Runs of plain ASCII up to the next quote, newline or backslash are copied whole.
        const int64_t runStart = Pos;
        while (Pos <= Size) {
            const uint8_t b = ByteAt(Pos);
            if (b >= 0x80 || b == ending || b == '\n' || b == '\\') break;
            ++Pos;
        }
        if (Pos > runStart)
            text.append(Data.substr(static_cast<size_t>(runStart - 1), static_cast<size_t>(Pos - runStart)));
        const int32_t c = NextCodePoint();
        if (c == 0 || c == ending) return token;
        if (c == '\n') {
            // The newline is left unread and becomes a whitespace token after the bad string. The
            // text gathered so far is dropped.
            Reconsume();
            return TGlimmetCssToken::Create(kCssBadString);
        }
        if (c == '\\') {
            // A backslash before a newline continues the string and adds nothing. At the end of
            // the input it adds nothing either; calling ConsumeEscape there would append U+FFFD.
            const uint8_t next = ByteAt(Pos);
            if (next == '\n')
                ++Pos;
            else if (next != 0)
                AppendUtf8(text, ConsumeEscape());
            continue;
        }
        AppendUtf8(text, c);
    }
}

// Finds the extent of the number first and converts that slice afterwards. The caller has checked
// WouldStartNumber and put the first code point back, so the sign or leading dot is still ahead.
std::unique_ptr<TGlimmetCssToken> TGlimmetCssTokenizer::ConsumeNumeric() {
    const int64_t start = Pos;
    uint8_t isNumberType = 0;
    if (ByteAt(Pos) == '+' || ByteAt(Pos) == '-') ++Pos;
    while (IsDigit(ByteAt(Pos))) ++Pos;
    // A dot without a digit after it is not part of the number: "1.x" gives the number 1 and
    // leaves the dot for the next token.
    if (ByteAt(Pos) == '.' && IsDigit(ByteAt(Pos + 1))) {
        Pos += 2;
        while (IsDigit(ByteAt(Pos))) ++Pos;
        isNumberType = 1;
    }
    // Setting bit 0x20 folds "E" onto "e". The exponent is taken only when a digit follows, so
    // "1e3" is 1000 while "1em" and "1e-x" keep their letters as the units "em" and "e-x".
    // Positions start at 1, which lets 0 in digitsAt mean that no exponent was found.
    if ((ByteAt(Pos) | 0x20) == 'e') {
        const uint8_t after = ByteAt(Pos + 1);
        int64_t digitsAt = 0;
        if (IsDigit(after))
            digitsAt = Pos + 1;
        else if ((after == '+' || after == '-') && IsDigit(ByteAt(Pos + 2)))
            digitsAt = Pos + 2;
        if (digitsAt != 0) {
            Pos = digitsAt;
            while (IsDigit(ByteAt(Pos))) ++Pos;
            isNumberType = 1;
        }
    }
    const auto number = static_cast<float>(
        CssStrToNumber(Data.substr(static_cast<size_t>(start - 1), static_cast<size_t>(Pos - start))));

    int32_t c1, c2, c3;
    PeekThree(c1, c2, c3);
    if (WouldStartIdentifier(c1, c2, c3))
        return TGlimmetCssToken::CreateNumeric(kCssDimension, number, isNumberType, ConsumeIdentName());
    if (ByteAt(Pos) == '%') {
        ++Pos;
        return TGlimmetCssToken::CreateNumeric(kCssPercentage, number, 0, {});
    }
    return TGlimmetCssToken::CreateNumeric(kCssNumber, number, isNumberType, {});
}

// Escapes are already decoded in the name, so an escaped spelling of url is recognised too. An
// unquoted address is read whole as one token, and a quoted one leaves its string for later calls.
std::unique_ptr<TGlimmetCssToken> TGlimmetCssTokenizer::ConsumeIdentLike() {
    TGlimmetCssTokenText name = ConsumeIdentName();
    if (ByteAt(Pos) == '(' && EqualsLowerAscii(name, "url")) {
        ++Pos;
        while (IsSpace(ByteAt(Pos))) ++Pos;
        const uint8_t b = ByteAt(Pos);
        if (b == '"' || b == '\'') {
            // The blanks before a quoted address become one whitespace token of their own.
            if (IsSpace(ByteAt(Pos - 1))) --Pos;
            return TGlimmetCssToken::CreateText(kCssFunctionToken, std::move(name));
        }
        return ConsumeUrl();
    }
    if (ByteAt(Pos) == '(') {
        ++Pos;
        return TGlimmetCssToken::CreateText(kCssFunctionToken, std::move(name));
    }
    return TGlimmetCssToken::CreateText(kCssIdent, std::move(name));
}

// The name and the opening bracket are already read. Bytes that need no decoding are copied in
// runs, and whatever stops a run is judged one code point at a time below.
std::unique_ptr<TGlimmetCssToken> TGlimmetCssTokenizer::ConsumeUrl() {
    auto token = TGlimmetCssToken::Create(kCssUrl);
    TGlimmetCssTokenText& address = token->Text;
    while (IsSpace(ByteAt(Pos))) ++Pos;
    for (;;) {
        const int64_t runStart = Pos;
        while (Pos <= Size) {
            const uint8_t b = ByteAt(Pos);
            if (b <= ' ' || b >= 0x7F || b == ')' || b == '"' || b == '\'' || b == '(' || b == '\\') break;
            ++Pos;
        }
        if (Pos > runStart)
            address.append(Data.substr(static_cast<size_t>(runStart - 1), static_cast<size_t>(Pos - runStart)));
        const int32_t c = NextCodePoint();
        if (c == 0 || c == ')') return token;
        // Blanks may only trail the address: "url(a )" is good, but in "url(a b)" the "b" after
        // the blank makes it a bad url.
        if (IsSpace(c)) {
            while (IsSpace(ByteAt(Pos))) ++Pos;
            if (ByteAt(Pos) == ')') {
                ++Pos;
                return token;
            }
            if (Pos > Size) return token;
            break;
        }
        if (c == '"' || c == '\'' || c == '(' || IsNonPrintable(c)) break;
        if (c == '\\') {
            if (ByteAt(Pos) == '\n') break;
            AppendUtf8(address, ConsumeEscape());
            continue;
        }
        AppendUtf8(address, c);
    }
    ConsumeBadUrlRemnants();
    return TGlimmetCssToken::Create(kCssBadUrl);
}

// Moves past the bracket that closes the broken url, so that its remains do not turn into tokens.
// Escapes are consumed whole, which keeps an escaped ")" from ending the skip.
void TGlimmetCssTokenizer::ConsumeBadUrlRemnants() {
    for (;;) {
        // Nothing but ")" and "\\" matters here, so the bytes between them are skipped.
        const size_t from = static_cast<size_t>(Pos - 1);
        const size_t stop = from < Data.size() ? Data.find_first_of(")\\", from) : std::string_view::npos;
        if (stop == std::string_view::npos) {
            Pos = Size + 1;
            Current = 0;
            return;
        }
        Pos = static_cast<int64_t>(stop) + 1;
        const int32_t c = NextCodePoint();
        if (c == ')') return;
        if (ByteAt(Pos) != '\n') ConsumeEscape();
    }
}

std::unique_ptr<TGlimmetCssToken> TGlimmetCssTokenizer::ConsumeTokenBody() {
    const int32_t c = NextCodePoint();
    int32_t c1, c2, c3;
    switch (c) {
        case 0:
            return TGlimmetCssToken::Create(kCssEndOfInput);
        case '\t':
        case '\n':
        case ' ':
            while (IsSpace(ByteAt(Pos))) ++Pos;
            return TGlimmetCssToken::Create(kCssWhitespace);
        case '"':
        case '\'':
            return ConsumeString(c);
        case '#':
            PeekThree(c1, c2, c3);
            if (IsNameCodePoint(c1) || (c1 == '\\' && c2 != '\n')) {
                // Tells names such as "a1" from ones such as "1a": both make a hash, but only the
                // first would start an identifier.
                const uint8_t isId = WouldStartIdentifier(c1, c2, c3) ? 1 : 0;
                auto token = TGlimmetCssToken::CreateText(kCssHash, ConsumeIdentName());
                token->IsIdHash = isId;
                return token;
            }
            return TGlimmetCssToken::Create(c);
        case '+':
        case '.':
            PeekThree(c1, c2, c3);
            if (WouldStartNumber(c, c1, c2)) {
                Reconsume();
                return ConsumeNumeric();
            }
            return TGlimmetCssToken::Create(c);
        case '-':
            PeekThree(c1, c2, c3);
            if (WouldStartNumber(c, c1, c2)) {
                Reconsume();
                return ConsumeNumeric();
            }
            // This test must come before the identifier test, because "--" alone is enough to
            // start an identifier and "-->" would be read as a name.
            if (c1 == '-' && c2 == '>') {
                Pos += 2;
                return TGlimmetCssToken::Create(kCssCdc);
            }
            if (WouldStartIdentifier(c, c1, c2)) {
                Reconsume();
                return ConsumeIdentLike();
            }
            return TGlimmetCssToken::Create(c);
        case '<':
            if (ByteAt(Pos) == '!' && ByteAt(Pos + 1) == '-' && ByteAt(Pos + 2) == '-') {
                Pos += 3;
                return TGlimmetCssToken::Create(kCssCdo);
            }
            return TGlimmetCssToken::Create(c);
        case '@':
            PeekThree(c1, c2, c3);
            if (WouldStartIdentifier(c1, c2, c3)) return TGlimmetCssToken::CreateText(kCssAtKeyword, ConsumeIdentName());
            return TGlimmetCssToken::Create(c);
        case '\\':
            if (ByteAt(Pos) == '\n') return TGlimmetCssToken::Create(c);
            Reconsume();
            return ConsumeIdentLike();
        default:
            break;
    }
    if (IsDigit(c)) {
        Reconsume();
        return ConsumeNumeric();
    }
    if (IsNameStart(c)) {
        Reconsume();
        return ConsumeIdentLike();
    }
    return TGlimmetCssToken::Create(c);
}

std::unique_ptr<TGlimmetCssToken> TGlimmetCssTokenizer::ConsumeToken() {
    ConsumeComments();
    const int64_t start = Pos;
    auto token = ConsumeTokenBody();
    if (Pos > start)
        token->Repr.assign(Data.substr(static_cast<size_t>(start - 1), static_cast<size_t>(Pos - start)));
    return token;
}

TGlimmetCssTokenList TGlimmetCssTokenizer::TokenizeAll() {
    TGlimmetCssTokenList list;
    for (;;) {
        auto token = ConsumeToken();
        if (token->TokenType == kCssEndOfInput) break;
        list.push_back(std::move(token));
    }
    return list;
}

// The tokens hold their own copies of the text, so they outlive both this local tokenizer and the
// input.
TGlimmetCssTokenList TokenizeCss(std::string_view text) {
    TGlimmetCssTokenizer tokenizer(text);
    return tokenizer.TokenizeAll();
}

std::unique_ptr<TGlimmetCssToken> ReadCssTokenAt(std::string_view preprocessed, size_t& position) {
    // Set over the text directly: preprocessing it again would cost a pass over all of it.
    TGlimmetCssTokenizer tokenizer{std::string_view()};
    // Pos is 1-based and the caller's position 0-based, hence the shift by one here and back again
    // below. At the end of the text the position comes out as its size.
    tokenizer.Data = preprocessed;
    tokenizer.Size = static_cast<int64_t>(preprocessed.size());
    tokenizer.Pos = static_cast<int64_t>(position) + 1;
    auto token = tokenizer.ConsumeToken();
    position = static_cast<size_t>(tokenizer.Pos - 1);
    return token;
}

// Looks at up to three code points, since a leading "-" needs a name start, another "-" or an
// escape after it.
bool WouldStartIdentifier(int32_t c1, int32_t c2, int32_t c3) {
    if (c1 == '-') return IsNameStart(c2) || c2 == '-' || (c2 == '\\' && c3 != '\n');
    return IsNameStart(c1) || (c1 == '\\' && c2 != '\n');
}

// The third code point matters only for a sign and a dot, as in "+.5"; ".5" needs two and "5" one.
bool WouldStartNumber(int32_t c1, int32_t c2, int32_t c3) {
    if (c1 == '+' || c1 == '-') return IsDigit(c2) || (c2 == '.' && IsDigit(c3));
    if (c1 == '.') return IsDigit(c2);
    return IsDigit(c1);
}

}  // namespace quenvail::html
