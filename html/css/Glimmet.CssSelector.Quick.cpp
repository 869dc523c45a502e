// The quick reading of a style rule's selector list straight from the sheet's text: the
// same selectors as tokenizing the prelude, building its component values and parsing the
// list, for a plain subset — ASCII names, type and universal selectors, classes, ids,
// attribute selectors with an identifier or a plain string, the plain pseudo-classes and
// the two pseudo-elements, the four combinators, and functional pseudo-classes whose plain
// arguments are handed to the general reading. Anything else (escapes, non-ASCII bytes,
// comments, namespaces, other functions, numbers where a name is expected) and every
// invalid list are left to the general path, so a list read here is never dropped.

#include "html/base/Glimmet.StringIds.h"
#include "html/base/Glimmet.Utils.h"
#include "html/css/Glimmet.CssBytes.h"
#include "html/css/Glimmet.CssParser.h"
#include "html/css/Glimmet.CssSelector.Parts.h"
#include "html/css/Glimmet.CssSelector.h"

namespace quenvail::html {

namespace {

using TKind = TGlimmetSelectorKind;

using cssbytes::IsDigit;
using cssbytes::IsNameByte;
using cssbytes::IsNameStart;
using cssbytes::IsSpace;
// Inside a functional pseudo-class's parentheses: printable ASCII and white space but for
// the quotes, the escape, the comment's "/" and the other brackets.
constexpr bool IsArgumentByte(uint8_t c) {
    return ((c >= ' ' && c < 0x7F) || c == '\t' || c == '\n') && c != '"' && c != '\'' && c != '\\' && c != '/' &&
           c != '[' && c != ']' && c != '{' && c != '}';
}
// Parentheses nested in one functional pseudo-class that are read here.
constexpr size_t kMaxFunctionDepth = 16;

class TQuickSelectorReader {
public:
    // A rule's list ends at "{"; a functional pseudo-class's argument list at ")".
    // unresolved: where class and id parts wait for their names to be interned, or nullptr
    // to intern them at once.
    TQuickSelectorReader(std::string_view text, size_t pos, uint8_t quirksMode, uint8_t closer = '{',
                         TGlimmetUnresolvedNames* unresolved = nullptr)
        : text_(text), pos_(pos), quirksMode_(quirksMode), closer_(closer), unresolved_(unresolved) {}

    // The complex selectors up to the closer, which is read too.
    bool Run(TGlimmetCssSelectorList& selectors) {
        for (;;) {
            SkipSpaces();
            auto selector = Complex();
            if (!selector) return false;
            selectors.push_back(std::move(selector));
            if (At(pos_) == ',') {
                ++pos_;
                continue;
            }
            if (At(pos_) != closer_) return false;
            ++pos_;
            return true;
        }
    }

    size_t Position() const { return pos_; }

private:
    uint8_t At(size_t i) const { return i < text_.size() ? static_cast<uint8_t>(text_[i]) : 0; }

    void SkipSpaces() {
        while (IsSpace(At(pos_))) ++pos_;
    }

    // An identifier starts here ("-->" is a token of its own).
    bool StartsIdent(size_t i) const {
        const uint8_t c = At(i);
        if (c == '-') {
            const uint8_t next = At(i + 1);
            if (next == '-') return At(i + 2) != '>';
            return IsNameStart(next);
        }
        return IsNameStart(c);
    }

    // The name bytes from here. A byte that would carry the name on in the tokenizer (an
    // escape, a non-ASCII code point) is part of no production here, so the list is
    // declined where it stands.
    std::string_view Name() {
        const size_t start = pos_;
        pos_ = cssbytes::NameEnd(text_, pos_);
        return text_.substr(start, pos_ - start);
    }

    // An identifier that is not a function's name; empty for anything else.
    std::string_view Ident() {
        if (!StartsIdent(pos_)) return {};
        const std::string_view name = Name();
        if (At(pos_) == '(') return {};
        return name;
    }

    std::unique_ptr<TGlimmetCssSelector> Complex() {
        auto compound = Compound();
        if (!compound) return nullptr;
        auto selector = std::make_unique<TGlimmetCssSelector>(std::move(compound));
        for (;;) {
            const size_t before = pos_;
            SkipSpaces();
            const uint8_t c = At(pos_);
            if (c == ',' || c == closer_) return selector;
            auto combinator = TGlimmetCombinator::Descendant;
            if (c == '>' || c == '~' || c == '+') {
                // "+1" and "+.5" are numbers to the tokenizer; no compound starts with what
                // follows the "+" then, so the list is declined below.
                combinator = static_cast<TGlimmetCombinator>(c);
                ++pos_;
                SkipSpaces();
            } else if (pos_ == before) {
                return nullptr;
            }
            compound = Compound();
            if (!compound) return nullptr;
            auto next = std::make_unique<TGlimmetCssSelector>(std::move(compound));
            next->Left = std::move(selector);
            next->Combinator = combinator;
            selector = std::move(next);
        }
    }

    std::unique_ptr<TGlimmetCompoundSelector> Compound() {
        auto compound = std::make_unique<TGlimmetCompoundSelector>();
        bool hasType = false;
        if (At(pos_) == '*') {
            ++pos_;
            hasType = true;
        } else if (StartsIdent(pos_)) {
            const std::string_view name = Ident();
            if (name.empty()) return nullptr;
            compound->TagId = LowerNameId(name);
            hasType = true;
        }
        TGlimmetPartBuffer parts(compound->Parts);
        bool afterElement = false;
        for (;;) {
            const uint8_t c = At(pos_);
            // After a pseudo-element only pseudo-classes and pseudo-elements follow.
            if (c != ':' && (afterElement || (c != '.' && c != '#' && c != '['))) break;
            std::unique_ptr<TGlimmetAttrSelector> part;
            ++pos_;
            if (c == '.') {
                if (const std::string_view name = Ident(); !name.empty()) part = NamedPart(TKind::Class, name);
            } else if (c == '#') {
                // Only a hash whose name would start an identifier is an id.
                if (StartsIdent(pos_))
                    if (const std::string_view name = Name(); !name.empty()) part = NamedPart(TKind::Id, name);
            } else if (c == '[') {
                part = Attribute();
            } else {
                part = Pseudo(afterElement);
            }
            if (!part) return nullptr;
            parts.Add(std::move(part));
        }
        parts.Finish();
        if (!hasType && compound->Parts.empty()) return nullptr;
        return compound;
    }

    // A class or id part. A sheet's class and id names are many, and its own data pushes
    // their table slots out of the caches: when the caller can wait, the slot is asked for
    // now and the name interned later, so that the look-up finds it in the cache.
    std::unique_ptr<TGlimmetAttrSelector> NamedPart(TKind kind, std::string_view name) {
        if (unresolved_ == nullptr || quirksMode_ == 1) return MakeNamedSelector(kind, name, quirksMode_);
        PrefetchStringId(name);
        auto part = std::make_unique<TGlimmetAttrSelector>(kind, kNoStringId);
        part->Value = name;
        unresolved_->push_back(part.get());
        return part;
    }

    // After ":": a pseudo-class, or a pseudo-element (also with one colon).
    std::unique_ptr<TGlimmetAttrSelector> Pseudo(bool& afterElement) {
        const bool element = At(pos_) == ':';
        if (element) ++pos_;
        if (!element && StartsIdent(pos_)) {
            const size_t start = pos_;
            Name();
            if (At(pos_) == '(') return Functional(start);
            pos_ = start;
        }
        const std::string_view name = Ident();
        if (name.empty()) return nullptr;
        if (!element)
            if (auto pseudoClass = MakePseudoClass(name)) return pseudoClass;
        auto pseudoElement = MakePseudoElement(name);
        if (pseudoElement) afterElement = true;
        return pseudoElement;
    }

    // A functional pseudo-class from its name's start, the "(" reached. Arguments with
    // anything that could hide or change a bracket (strings, escapes, comments, other
    // brackets, "url(") are declined. A plain "An+B" and a plain selector list are read
    // here; any other argument is made into a function as the tokenizer and the parser make
    // it, then read as the general path reads it.
    std::unique_ptr<TGlimmetAttrSelector> Functional(size_t start) {
        const size_t open = pos_;
        size_t depth = 0;
        for (;; ++pos_) {
            const uint8_t c = At(pos_);
            if (c == '(') {
                if (++depth > kMaxFunctionDepth) return nullptr;
                if (pos_ >= 3 && (At(pos_ - 3) | 0x20) == 'u' && (At(pos_ - 2) | 0x20) == 'r' &&
                    (At(pos_ - 1) | 0x20) == 'l')
                    return nullptr;
            } else if (c == ')') {
                if (--depth == 0) break;
            } else if (!IsArgumentByte(c)) {
                return nullptr;  // also the end of the text
            }
        }
        ++pos_;
        const std::string name = LowerCaseAscii(text_.substr(start, open - start));
        const std::string_view argument = text_.substr(open + 1, pos_ - open - 2);
        if (IsNthPseudoClassName(name) && IsPlainNth(argument)) return MakeNthPseudoClass(name, argument);
        if (IsListPseudoClassName(name))
            if (auto arguments = PlainArguments(open + 1)) return MakeListPseudoClass(name, std::move(arguments));
        const TGlimmetCssTokenList function =
            ParseCssComponentValues(text_.substr(start, pos_ - start), kCssBuildComponentValues);
        if (function.size() != 1 || function[0]->TokenType != kCssFunction) return nullptr;
        return MakeFunctionalPseudoClass(*function[0], quirksMode_);
    }

    // "An+B" written with digits, "n", signs and blanks only, or "odd" or "even": its tokens
    // would give back the text itself, and no "of" can be among them.
    static bool IsPlainNth(std::string_view argument) {
        std::string_view word = argument;
        TrimCssSpace(word);
        if (EqualsLowerAscii(word, "odd") || EqualsLowerAscii(word, "even")) return true;
        for (const char c : argument)
            if (!IsDigit(static_cast<uint8_t>(c)) && (c | 0x20) != 'n' && c != '+' && c != '-' &&
                !IsSpace(static_cast<uint8_t>(c)))
                return false;
        return true;
    }

    // The argument list of :is, :where or :not from "(" + 1 when each item is read here and
    // none has a pseudo-element (which the general reading drops or refuses); nullptr leaves
    // it to the general reading.
    std::unique_ptr<TGlimmetCssSelectorList> PlainArguments(size_t from) {
        TQuickSelectorReader inner(text_, from, quirksMode_, ')');
        auto list = std::make_unique<TGlimmetCssSelectorList>();
        if (!inner.Run(*list) || inner.Position() != pos_) return nullptr;
        for (const auto& selector : *list)
            if (HasPartKind(*selector, TKind::PseudoElement)) return nullptr;
        return list;
    }

    // After "[": a name, or a name, an operator, an identifier or plain string and an optional
    // "i" or "s", then "]".
    std::unique_ptr<TGlimmetAttrSelector> Attribute() {
        SkipSpaces();
        const std::string_view rawName = Ident();
        if (rawName.empty()) return nullptr;
        const std::string name = LowerCaseAscii(rawName);
        auto result = std::make_unique<TGlimmetAttrSelector>(TKind::Attribute, name);  // no prefix
        SkipSpaces();
        if (At(pos_) == ']') {
            ++pos_;
            return result;
        }
        const uint8_t op = At(pos_);
        if (op == '=') {
            result->Operator = TGlimmetAttrOperator::Equals;
            ++pos_;
        } else if ((op == '~' || op == '^' || op == '$' || op == '*') && At(pos_ + 1) == '=') {
            result->Operator = static_cast<TGlimmetAttrOperator>(op);
            pos_ += 2;
        } else {
            return nullptr;
        }
        SkipSpaces();
        std::string_view value;
        const uint8_t quote = At(pos_);
        if (quote == '"' || quote == '\'') {
            const size_t start = ++pos_;
            while (At(pos_) != quote) {
                const uint8_t b = At(pos_);
                if (b < ' ' || b >= 0x7F || b == '\\') return nullptr;  // also the end of the text
                ++pos_;
            }
            value = text_.substr(start, pos_ - start);
            ++pos_;
        } else {
            value = Ident();
            if (value.empty()) return nullptr;
        }
        SkipSpaces();
        uint8_t modifier = 0;
        if (StartsIdent(pos_)) {
            const std::string_view word = Ident();
            if (word.size() != 1 || ((word[0] | 0x20) != 'i' && (word[0] | 0x20) != 's')) return nullptr;
            modifier = static_cast<uint8_t>(word[0] | 0x20);
            SkipSpaces();
        }
        if (At(pos_) != ']') return nullptr;
        ++pos_;
        result->CaseInsensitive = modifier == 'i' || (modifier == 0 && IsCaseInsensitiveAttribute(name)) ? 1 : 0;
        if (result->CaseInsensitive)
            result->Value = LowerCaseAscii(value);
        else
            result->Value = value;
        return result;
    }

    std::string_view text_;
    size_t pos_;
    uint8_t quirksMode_;
    uint8_t closer_;
    TGlimmetUnresolvedNames* unresolved_;
};

}  // namespace

bool ReadQuickSelectorList(std::string_view text, size_t& pos, uint8_t quirksMode, TGlimmetCssSelectorList& selectors,
                           TGlimmetUnresolvedNames* unresolved) {
    TQuickSelectorReader reader(text, pos, quirksMode, '{', unresolved);
    const size_t before = selectors.size();
    const size_t unresolvedBefore = unresolved != nullptr ? unresolved->size() : 0;
    if (!reader.Run(selectors)) {
        // The parts listed since are gone with their selectors.
        if (unresolved != nullptr) unresolved->resize(unresolvedBefore);
        selectors.resize(before);
        return false;
    }
    pos = reader.Position();
    return true;
}

void ResolveSelectorNames(TGlimmetUnresolvedNames& unresolved) {
    for (TGlimmetAttrSelector* part : unresolved) part->NameId = InternString(part->Value);
    unresolved.clear();
}

}  // namespace quenvail::html
