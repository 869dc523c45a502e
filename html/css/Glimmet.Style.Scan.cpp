// The quick reading of simple declaration texts (style attributes, built-in style texts):
// one pass over the text that builds the declarations, with their values as component
// values without white space, exactly as tokenizing, building component values, parsing the
// declaration list and removing white space would. It reads only a plain subset of CSS
// (ASCII identifiers, numbers, dimensions, percentages, hashes, strings of printable ASCII,
// url() with a plain unquoted address, other functions, parenthesis and curly-bracket
// blocks, a few delimiters, "!important", comments) and gives up on anything else (escapes,
// spaced unquoted url(), square brackets, other delimiters, non-ASCII bytes, a declaration
// that is not "name: value"), leaving the text to the general path.

#include "html/css/Glimmet.Style.Scan.h"

#include <optional>
#include <utility>
#include <vector>

#include "html/base/Glimmet.StringIds.h"
#include "html/base/Glimmet.Utils.h"
#include "html/css/Glimmet.CssBytes.h"
#include "html/css/Glimmet.Style.h"

namespace quenvail::html {

namespace {

using cssbytes::IsDigit;
using cssbytes::IsNameByte;
using cssbytes::IsNameStart;
using cssbytes::IsSpace;
// Inside a string: printable ASCII other than the escape.
constexpr bool IsPlainTextByte(uint8_t c) { return c >= ' ' && c < 0x7F && c != '\\'; }
// Inside an unquoted url: what the tokenizer copies as it is.
constexpr bool IsUrlByte(uint8_t c) {
    return c > ' ' && c < 0x7F && c != ')' && c != '(' && c != '"' && c != '\'' && c != '\\';
}

// The bytes preprocessing replaces: a text holding one was not preprocessed, and its string
// is left to the general path, which preprocesses it first.
constexpr std::string_view kChangedByPreprocessing("\r\f\0", 3);

// A stack of at most kMaxQuickDepth + 1 lists, on the stack, each with the closer that ends
// it (0 for the value itself).
class TOpenLists {
public:
    void push_back(TGlimmetCssTokenList* list, uint8_t closer) {
        lists_[size_] = list;
        closers_[size_++] = closer;
    }
    void pop_back() { --size_; }
    TGlimmetCssTokenList* back() const { return lists_[size_ - 1]; }
    uint8_t closer() const { return closers_[size_ - 1]; }
    size_t size() const { return size_; }

private:
    TGlimmetCssTokenList* lists_[kMaxQuickDepth + 2];
    uint8_t closers_[kMaxQuickDepth + 2];
    size_t size_ = 0;
};

class TQuickScanner {
public:
    // In a block, the text is read from start up to the "}" that closes the block, which
    // ends the text as the end of input does for a declaration text; the end of input
    // before it gives up.
    TQuickScanner(std::string_view text, size_t start, bool block) : text_(text), pos_(start), block_(block) {}

    // The declarations read into the list's first entries: entries left by an earlier
    // reading are used again, so that their value lists keep their memory, and those not
    // needed are dropped at the end. False leaves the list to be cleared.
    bool Run(std::vector<TQuickDeclaration>& declarations) {
        declarations.reserve(8);
        for (size_t used = 0;; ++used) {
            if (!SkipBlanks(true)) return false;
            if (AtEnd()) {
                declarations.erase(declarations.begin() + static_cast<std::ptrdiff_t>(used), declarations.end());
                return !block_ || pos_ < text_.size();
            }
            if (used == declarations.size()) declarations.emplace_back();
            TQuickDeclaration& declaration = declarations[used];
            declaration.Value.clear();
            declaration.Important = false;
            declaration.MayDefer = false;
            if (!Declaration(declaration)) return false;
        }
    }

    // Where reading stopped: in a block, at its "}".
    size_t Position() const { return pos_; }

private:
    uint8_t At(size_t i) const { return i < text_.size() ? static_cast<uint8_t>(text_[i]) : 0; }
    // Passes over white space and comments, and ";" when asked, as the tokenizer passes over
    // comments; false at a comment cut off by the end, left to the general path.
    bool SkipBlanks(bool semicolons = false) {
        for (;;) {
            const uint8_t c = At(pos_);
            if (pos_ < text_.size() && (IsSpace(c) || (semicolons && c == ';'))) {
                ++pos_;
            } else if (c == '/' && At(pos_ + 1) == '*') {
                const size_t close = text_.find("*/", pos_ + 2);
                if (close == std::string_view::npos) return false;
                pos_ = close + 2;
            } else {
                return true;
            }
        }
    }

    // The end of the declarations: the end of input, or a block's "}".
    bool AtEnd() const { return pos_ >= text_.size() || (block_ && At(pos_) == '}'); }

    bool StartsIdentifier(size_t i) const {
        const uint8_t c1 = At(i);
        if (c1 == '-') return IsNameStart(At(i + 1)) || At(i + 1) == '-';
        return IsNameStart(c1);
    }

    bool StartsNumber(size_t i) const {
        const uint8_t c1 = At(i);
        if (c1 == '+' || c1 == '-') return IsDigit(At(i + 1)) || (At(i + 1) == '.' && IsDigit(At(i + 2)));
        if (c1 == '.') return IsDigit(At(i + 1));
        return IsDigit(c1);
    }

    std::string_view Name() {
        const size_t start = pos_;
        pos_ = cssbytes::NameEnd(text_, pos_);
        return text_.substr(start, pos_ - start);
    }

    bool Declaration(TQuickDeclaration& declaration) {
        if (!StartsIdentifier(pos_)) return false;
        const std::string_view name = Name();
        if (At(pos_) == '(') return false;
        if (!SkipBlanks()) return false;
        if (At(pos_) != ':') return false;
        ++pos_;
        declaration.Name = name;
        // A value a sheet keeps (a custom property's, one with var()) is read into the
        // sheet's arena from where that is known, rather than moved there afterwards.
        std::optional<TGlimmetKeptTokenRoute> keep;
        // Custom property names are many; the slot is asked for now, to arrive while the
        // rest of the block is read, before the name is interned.
        if (name.starts_with("--")) {
            PrefetchStringId(name);
            keep.emplace();
        }
        declaration.Value.reserve(2);
        // The containers being filled: the value, then the functions and blocks open in it.
        TOpenLists open;
        open.push_back(&declaration.Value, 0);
        for (;;) {
            if (!SkipBlanks()) return false;
            const uint8_t c = At(pos_);
            // Only the innermost bracket's closer closes; any other closer is an item there,
            // left to the general path, as is a "}" inside a function or parenthesis.
            if ((c == ')' || c == '}') && open.closer() == c) {
                ++pos_;
                open.pop_back();
                continue;
            }
            if (AtEnd()) return open.size() == 1 && (!block_ || pos_ < text_.size());
            TGlimmetCssTokenList& into = *open.back();
            if (c == ';') return open.size() == 1;
            if (c == '!') return open.size() == 1 && Important(declaration);
            if (c == ')') return false;
            if (c == '(' || c == '{') {
                if (static_cast<int32_t>(open.size()) > kMaxQuickDepth) return false;
                ++pos_;
                into.push_back(std::make_unique<TGlimmetCssToken>(c == '(' ? kCssParenBlock : kCssCurlyBlock));
                into.back()->Children.reserve(kCssChildrenReserved);
                open.push_back(&into.back()->Children, c == '(' ? ')' : '}');
                continue;
            }
            if (StartsNumber(pos_)) {
                into.push_back(Numeric());
                const TGlimmetCssToken& number = *into.back();
                if (open.size() > 1 && number.TokenType == kCssDimension && IsRelativeUnit(number.Text))
                    declaration.MayDefer = true;
                continue;
            }
            if (StartsIdentifier(pos_)) {
                const size_t start = pos_;
                const std::string_view word = Name();
                if (At(pos_) == '(') {
                    // url( with a quoted address is a function holding a string, as any other.
                    if (EqualsLowerAscii(word, "url") && !QuoteFollows(pos_ + 1)) {
                        auto url = Url(start);
                        if (!url) return false;
                        into.push_back(std::move(url));
                        continue;
                    }
                    if (static_cast<int32_t>(open.size()) > kMaxQuickDepth) return false;
                    ++pos_;
                    if (EqualsLowerAscii(word, "var")) {
                        declaration.MayDefer = true;
                        if (!keep) keep.emplace();
                    }
                    auto function = std::make_unique<TGlimmetCssToken>(kCssFunction, word, std::string_view());
                    function->Children.reserve(kCssChildrenReserved);
                    into.push_back(std::move(function));
                    open.push_back(&into.back()->Children, ')');
                    continue;
                }
                into.push_back(std::make_unique<TGlimmetCssToken>(kCssIdent, word, text_.substr(start, pos_ - start)));
                continue;
            }
            if (c == '"' || c == '\'') {
                auto string = String(c);
                if (!string) return false;
                into.push_back(std::move(string));
                continue;
            }
            if (c == '#' && IsNameByte(At(pos_ + 1))) {
                const uint8_t isId = StartsIdentifier(pos_ + 1) ? 1 : 0;
                const size_t start = pos_++;
                const std::string_view name = Name();
                auto hash = std::make_unique<TGlimmetCssToken>(kCssHash, name, text_.substr(start, pos_ - start));
                hash->IsIdHash = isId;
                into.push_back(std::move(hash));
                continue;
            }
            switch (c) {
                case ',': case ':': case '=': case '*': case '%': case '+': case '-': case '.': case '#':
                    break;
                case '/':
                    if (At(pos_ + 1) == '*') return false;  // a comment
                    break;
                default:
                    return false;  // any other byte: the general path decides
            }
            into.push_back(std::make_unique<TGlimmetCssToken>(c, std::string_view(), text_.substr(pos_, 1)));
            ++pos_;
        }
    }

    // A quote after the blanks from i on.
    bool QuoteFollows(size_t i) const {
        while (IsSpace(At(i))) ++i;
        return At(i) == '"' || At(i) == '\'';
    }

    // A string closed by its quote on the same line. One of printable ASCII alone is made
    // here; one with escapes, tabs or other bytes of UTF-8 is read by the tokenizer. nullptr
    // for anything else (a newline, the end of input, bytes preprocessing would change).
    std::unique_ptr<TGlimmetCssToken> String(uint8_t quote) {
        const size_t start = pos_++;
        while (pos_ < text_.size() && IsPlainTextByte(At(pos_)) && At(pos_) != quote) ++pos_;
        if (At(pos_) == quote) {
            ++pos_;
            return std::make_unique<TGlimmetCssToken>(kCssString, text_.substr(start + 1, pos_ - start - 2),
                                                      text_.substr(start, pos_ - start));
        }
        const uint8_t stop = At(pos_);
        if (pos_ >= text_.size() || (stop != '\\' && stop != '\t' && stop < 0x80)) return nullptr;
        size_t end = start;
        auto token = ReadCssTokenAt(text_, end);
        if (token->TokenType != kCssString || !ClosedByQuote(start, end, quote) ||
            text_.substr(start, end - start).find_first_of(kChangedByPreprocessing) != std::string_view::npos)
            return nullptr;
        pos_ = end;
        return token;
    }

    // Whether the string from start to end ends with its quote, not with the end of input:
    // a quote after an odd run of backslashes is escaped.
    bool ClosedByQuote(size_t start, size_t end, uint8_t quote) const {
        if (end < start + 2 || end > text_.size() || At(end - 1) != quote) return false;
        size_t backslashes = 0;
        while (end - 2 - backslashes > start && At(end - 2 - backslashes) == '\\') ++backslashes;
        return backslashes % 2 == 0;
    }

    // url( with an unquoted address of printable ASCII written directly up to ")": a url
    // token; nullptr for anything else (blanks, quotes, escapes, a missing ")").
    std::unique_ptr<TGlimmetCssToken> Url(size_t start) {
        const size_t address = ++pos_;
        while (pos_ < text_.size() && IsUrlByte(At(pos_))) ++pos_;
        if (At(pos_) != ')') return nullptr;
        const std::string_view addressText = text_.substr(address, pos_ - address);
        ++pos_;
        return std::make_unique<TGlimmetCssToken>(kCssUrl, addressText, text_.substr(start, pos_ - start));
    }

    // "!" at the top level: only a final "!important" is read here.
    bool Important(TQuickDeclaration& declaration) {
        ++pos_;
        if (!SkipBlanks()) return false;
        if (!StartsIdentifier(pos_)) return false;
        const std::string_view word = Name();
        if (!EqualsLowerAscii(word, "important") || At(pos_) == '(') return false;
        if (!SkipBlanks()) return false;
        if (!AtEnd() && At(pos_) != ';') return false;
        if (block_ && pos_ >= text_.size()) return false;
        declaration.Important = true;
        return true;
    }

    std::unique_ptr<TGlimmetCssToken> Numeric() {
        const size_t start = pos_;
        uint8_t isNumberType = 0;
        if (At(pos_) == '+' || At(pos_) == '-') ++pos_;
        while (IsDigit(At(pos_))) ++pos_;
        if (At(pos_) == '.' && IsDigit(At(pos_ + 1))) {
            pos_ += 2;
            while (IsDigit(At(pos_))) ++pos_;
            isNumberType = 1;
        }
        if ((At(pos_) | 0x20) == 'e') {
            const uint8_t after = At(pos_ + 1);
            size_t digitsAt = 0;
            if (IsDigit(after)) digitsAt = pos_ + 1;
            else if ((after == '+' || after == '-') && IsDigit(At(pos_ + 2))) digitsAt = pos_ + 2;
            if (digitsAt != 0) {
                pos_ = digitsAt;
                while (IsDigit(At(pos_))) ++pos_;
                isNumberType = 1;
            }
        }
        const auto number = static_cast<float>(CssStrToNumber(text_.substr(start, pos_ - start)));
        // A percentage keeps number type 0.
        int32_t type = kCssNumber;
        std::string_view unit;
        if (StartsIdentifier(pos_)) {
            type = kCssDimension;
            unit = Name();
        } else if (At(pos_) == '%') {
            ++pos_;
            type = kCssPercentage;
            isNumberType = 0;
        }
        auto token = std::make_unique<TGlimmetCssToken>(type, unit, text_.substr(start, pos_ - start));
        token->IsNumberType = isNumberType;
        token->Number = number;
        return token;
    }

    std::string_view text_;
    size_t pos_ = 0;
    bool block_ = false;
};

}  // namespace

bool ScanQuickDeclarations(std::string_view text, std::vector<TQuickDeclaration>& declarations) {
    TQuickScanner scanner(text, 0, false);
    if (scanner.Run(declarations)) return true;
    declarations.clear();
    return false;
}

bool ScanQuickDeclarationBlock(std::string_view text, size_t start, std::vector<TQuickDeclaration>& declarations,
                               size_t& end) {
    TQuickScanner scanner(text, start, true);
    if (scanner.Run(declarations)) {
        end = scanner.Position() + 1;
        return true;
    }
    declarations.clear();
    return false;
}

bool ScanSimpleDeclarations(std::string_view text, TGlimmetCssRawDeclarationList& declarations) {
    declarations.clear();
    std::vector<TQuickDeclaration> quick;
    if (!ScanQuickDeclarations(text, quick)) return false;
    for (TQuickDeclaration& q : quick) {
        TGlimmetCssRawDeclaration& d = declarations.emplace_back();
        d.Name = q.Name.starts_with("--") ? std::string(q.Name) : LowerCaseAscii(q.Name);
        d.Value = std::move(q.Value);
        d.Important = q.Important;
    }
    return true;
}

}  // namespace quenvail::html
