// Parsing selector lists from component values (whitespace still present).

#include <algorithm>
#include <charconv>
#include <vector>

#include "html/base/Glimmet.StringIds.h"
#include "html/base/Glimmet.Utils.h"
#include "html/css/Glimmet.CssParser.h"
#include "html/css/Glimmet.CssSelector.h"
#include "html/css/Glimmet.CssSelector.Parts.h"

namespace quenvail::html {

namespace {

using TSpan = TGlimmetCssTokenSpan;
using TKind = TGlimmetSelectorKind;

// The plain pseudo-classes.
constexpr std::string_view kPseudoClassNames =
    "any-link;link;visited;hover;active;focus;focus-visible;focus-within;target;target-within;scope;"
    "local-link;checked;disabled;enabled;root;empty;first-child;last-child;only-child;first-of-type;"
    "last-of-type;only-of-type";

// HTML attributes whose values compare ignoring ASCII case unless a modifier says otherwise.
constexpr std::string_view kCaseInsensitiveAttributes =
    "accept;accept-charset;align;alink;axis;bgcolor;charset;checked;clear;codetype;color;compact;declare;"
    "defer;dir;direction;disabled;enctype;face;frame;hreflang;http-equiv;lang;language;link;media;method;"
    "multiple;nohref;noresize;noshade;nowrap;readonly;rel;rev;rules;scope;scrolling;selected;shape;target;"
    "text;type;valign;valuetype;vlink";

}  // namespace

// ParseTypeSelector and ParseAttrSelector also pass the empty text of an absent namespace prefix
// here, so "a" and "|a" get the same PrefixId.
int32_t LowerNameId(std::string_view name) {
    // The id table lower-cases every name itself but a custom one ("--x"), so only those
    // are lower-cased here, and no string is made for the rest.
    return name.starts_with("--") ? GetStringId(LowerCaseAscii(name)) : GetStringId(name);
}

// Only quirksMode 1 folds case: "#Foo" then gets the Value "foo", while any other mode keeps
// "Foo".
std::unique_ptr<TGlimmetAttrSelector> MakeNamedSelector(TGlimmetSelectorKind kind, std::string_view text,
                                                        uint8_t quirksMode) {
    if (quirksMode != 1) {
        auto result = std::make_unique<TGlimmetAttrSelector>(kind, text);
        result->Value = text;
        return result;
    }
    const std::string name = LowerCaseAscii(text);
    auto result = std::make_unique<TGlimmetAttrSelector>(kind, name);
    result->Value = name;
    return result;
}

namespace {

// A plain pseudo-class name and the id it is stored under ("any-link" as link,
// "focus-visible" as focus), interned once.
struct TPseudoClassName {
    // A view into kPseudoClassNames, which lives as long as the program, so no string is copied.
    std::string_view name;
    int32_t id;
};

const std::vector<TPseudoClassName>& PseudoClassNames() {
    static const std::vector<TPseudoClassName> names = [] {
        std::vector<TPseudoClassName> list;
        std::string_view rest = kPseudoClassNames;
        while (!rest.empty()) {
            // The last name has no ";" after it: find gives npos, which is cut to the remaining
            // size. The same limit at remove_prefix keeps end + 1 from running past the text.
            const size_t end = std::min(rest.find(';'), rest.size());
            const std::string_view name = rest.substr(0, end);
            const std::string_view stored = name == "any-link" ? "link" : name == "focus-visible" ? "focus" : name;
            list.push_back({name, GetStringId(stored)});
            rest.remove_prefix(std::min(end + 1, rest.size()));
        }
        return list;
    }();
    return names;
}

}  // namespace

// Returns null for an unknown name, and so also for "before" and "after", which lets
// ParseCompoundSelector go on to try a pseudo-element.
std::unique_ptr<TGlimmetAttrSelector> MakePseudoClass(std::string_view text) {
    for (const TPseudoClassName& entry : PseudoClassNames())
        if (entry.name.size() == text.size() && EqualsLowerAscii(text, entry.name))
            return std::make_unique<TGlimmetAttrSelector>(TGlimmetSelectorKind::PseudoClass, entry.id);
    return nullptr;
}

// Knows two names, in upper or lower case. Null for another one, such as "first-line", makes the
// selector that holds it fail.
std::unique_ptr<TGlimmetAttrSelector> MakePseudoElement(std::string_view text) {
    if (EqualsLowerAscii(text, "before"))
        return std::make_unique<TGlimmetAttrSelector>(TGlimmetSelectorKind::PseudoElement, int32_t{psid_before});
    if (EqualsLowerAscii(text, "after"))
        return std::make_unique<TGlimmetAttrSelector>(TGlimmetSelectorKind::PseudoElement, int32_t{psid_after});
    return nullptr;
}

bool IsCaseInsensitiveAttribute(std::string_view name) {
    static const TGlimmetNameSet caseInsensitiveAttributes(kCaseInsensitiveAttributes);
    return caseInsensitiveAttributes.Contains(name);
}

namespace {

// An index past the end gives the end token, so the parsers below look ahead without testing the
// size.
const TGlimmetCssToken& At(TSpan list, int64_t index) { return CssTokenAtOrEnd(list, index); }

// A delimiter token carries its character code as its type. The cast keeps a negative char from
// turning into a negative code.
bool IsDelim(const TGlimmetCssToken& token, char c) { return token.TokenType == static_cast<unsigned char>(c); }

void SkipWhitespace(TSpan list, int64_t& index) {
    while (At(list, index).TokenType == kCssWhitespace) ++index;
}

std::unique_ptr<TGlimmetCssSelector> ParseComplexSelector(TSpan list, uint8_t quirksMode);

// "|" gives the empty prefix, an ident or "*" followed by "|" that prefix; both consume.
bool ParseNamespacePrefix(TSpan list, int64_t& index, std::string& prefix) {
    const TGlimmetCssToken& first = At(list, index);
    if (IsDelim(first, '|')) {
        prefix.clear();
        ++index;
        return true;
    }
    // The "|" must follow at once, as whitespace tokens are still in the list. On false neither
    // index nor prefix has been touched.
    if ((first.TokenType == kCssIdent || IsDelim(first, '*')) && IsDelim(At(list, index + 1), '|')) {
        prefix = first.TokenType == kCssIdent ? first.Text : "*";
        index += 2;
        return true;
    }
    return false;
}

bool ParseTypeSelector(TSpan list, int64_t& index, TGlimmetCompoundSelector& compound) {
    // Remembered because a prefix may be consumed with no name after it: in "svg|.a" the index
    // goes back to "svg", where no other part can start, and the selector fails.
    const int64_t start = index;
    std::string prefix;
    ParseNamespacePrefix(list, index, prefix);
    const TGlimmetCssToken& name = At(list, index);
    if (name.TokenType != kCssIdent && !IsDelim(name, '*')) {
        index = start;
        return false;
    }
    compound.PrefixId = LowerNameId(prefix);
    compound.TagId = name.TokenType == kCssIdent ? LowerNameId(name.Text) : UniversalTagId;
    ++index;
    return true;
}

bool TryParseCssInt(std::string_view text, int32_t& value) {
    // std::from_chars accepts "-" but no "+", so the plus is removed here. The digit test then
    // refuses "+-3", which would otherwise pass as -3.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (text.empty() || text.front() < '0' || text.front() > '9') return false;
    }
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Both tests are needed: the error code catches empty and overflowing text, the end pointer
    // trailing text. "3x" returns false although value has been set to 3.
    return error == std::errc() && end == text.data() + text.size();
}

std::unique_ptr<TGlimmetAttrSelector> ParseNthPseudoClass(const TGlimmetCssToken& function, std::string_view name,
                                                          bool allowOf, uint8_t quirksMode) {
    std::unique_ptr<TGlimmetCssSelectorList> of;
    TSpan children(function.Children);
    int64_t nthCount = static_cast<int64_t>(children.size());
    // Splits "2n+1 of .a, .b" at the ident "of": what stands before it is the nth text, what
    // follows is a selector list. For the of-type names "of" stays in the text and ParseNth
    // refuses it.
    if (allowOf) {
        for (int64_t i = 0; i < nthCount; ++i) {
            const TGlimmetCssToken& item = *children[static_cast<size_t>(i)];
            if (item.TokenType == kCssIdent && CssIdentLower(&item) == "of") {
                of = ParseSelectorList(children.subspan(static_cast<size_t>(i + 1)),
                                       kSelectorForgiving | kSelectorNoPseudoElement, quirksMode);
                nthCount = i;
                break;
            }
        }
    }
    // Turned back into text because tokens cut the notation in different places: "2n+1" is a
    // dimension and a number, while "n + 1" starts with an ident and has a delimiter for its sign.
    auto result = MakeNthPseudoClass(name, CssTokensToText(children, 0, nthCount, false));
    if (result && of) result->Arguments = BoxSelectorList(std::move(*of));
    return result;
}

// The index moves only on success, past the colon and the name. Null for ":before" or "::before"
// therefore leaves the colon in place for ParsePseudoElement.
std::unique_ptr<TGlimmetAttrSelector> ParsePseudoClass(TSpan list, int64_t& index, uint8_t quirksMode) {
    if (!IsDelim(At(list, index), ':')) return nullptr;
    const TGlimmetCssToken& item = At(list, index + 1);
    if (item.TokenType == kCssIdent) {
        auto result = MakePseudoClass(item.Text);
        if (result) index += 2;
        return result;
    }
    if (item.TokenType != kCssFunction) return nullptr;
    auto result = MakeFunctionalPseudoClass(item, quirksMode);
    if (result) index += 2;
    return result;
}

std::unique_ptr<TGlimmetAttrSelector> ParsePseudoElement(TSpan list, int64_t& index) {
    if (!IsDelim(At(list, index), ':')) return nullptr;
    int64_t nameIndex = index + 1;
    // The second colon is optional, so ":before" and "::before" give the same part.
    if (IsDelim(At(list, nameIndex), ':')) ++nameIndex;
    const TGlimmetCssToken& item = At(list, nameIndex);
    if (item.TokenType != kCssIdent) return nullptr;
    auto result = MakePseudoElement(item.Text);
    if (result) index = nameIndex + 1;
    return result;
}

std::unique_ptr<TGlimmetAttrSelector> ParseAttrSelector(const TGlimmetCssToken& block) {
    TSpan list(block.Children);
    int64_t index = 0;
    SkipWhitespace(list, index);
    const int64_t start = index;
    std::string prefix;
    std::string name;
    if (ParseNamespacePrefix(list, index, prefix) && At(list, index).TokenType == kCssIdent) {
        name = At(list, index++).Text;
    } else {
        // "a|=b" is the name a with the "|=" operator, not a prefix.
        index = start;
        prefix.clear();
        if (At(list, index).TokenType != kCssIdent) return nullptr;
        name = At(list, index++).Text;
    }
    name = LowerCaseAscii(name);
    auto result = std::make_unique<TGlimmetAttrSelector>(TKind::Attribute, name);
    result->PrefixId = LowerNameId(prefix);
    SkipWhitespace(list, index);
    // A bare "[href]" ends here and keeps the operator it was constructed with.
    if (At(list, index).TokenType == kCssEndOfInput) return result;

    const TGlimmetCssToken& op = At(list, index);
    if (IsDelim(op, '=')) {
        result->Operator = TGlimmetAttrOperator::Equals;
        ++index;
    } else if ((IsDelim(op, '~') || IsDelim(op, '|') || IsDelim(op, '^') || IsDelim(op, '$') || IsDelim(op, '*')) &&
               IsDelim(At(list, index + 1), '=')) {
        // The cast takes the first character's code as the operator, so the TGlimmetAttrOperator
        // values for these five must equal the codes of ~ | ^ $ and *.
        result->Operator = static_cast<TGlimmetAttrOperator>(op.TokenType);
        index += 2;
    } else {
        return nullptr;
    }
    SkipWhitespace(list, index);
    const TGlimmetCssToken& value = At(list, index);
    // An unquoted value must be an ident, so [tabindex=1] is refused while [tabindex='1'] is
    // taken.
    if (value.TokenType != kCssString && value.TokenType != kCssIdent) return nullptr;
    ++index;
    SkipWhitespace(list, index);
    int32_t modifier = 0;
    if (At(list, index).TokenType == kCssIdent) {
        const std::string text = CssIdentLower(&At(list, index));
        if (text != "i" && text != "s") return nullptr;
        modifier = text[0];
        ++index;
        SkipWhitespace(list, index);
    }
    if (At(list, index).TokenType != kCssEndOfInput) return nullptr;
    // An explicit modifier wins over the attribute list. [type=TEXT] gets the flag 1 and the Value
    // "text"; [type=TEXT s] gets 0 and keeps "TEXT".
    result->CaseInsensitive = modifier == 'i' || (modifier == 0 && IsCaseInsensitiveAttribute(name)) ? 1 : 0;
    if (result->CaseInsensitive)
        result->Value = LowerCaseAscii(value.Text);
    else
        result->Value = value.Text;
    return result;
}

// Null means either that the compound ends here or that the part is malformed. The index stays on
// the refused token, so a malformed part shows up in ParseComplexSelector as text that no
// combinator or compound accepts.
std::unique_ptr<TGlimmetAttrSelector> ParseSubclassSelector(TSpan list, int64_t& index, uint8_t quirksMode) {
    const TGlimmetCssToken& item = At(list, index);
    if (item.TokenType == kCssSquareBlock) {
        auto result = ParseAttrSelector(item);
        if (result) ++index;
        return result;
    }
    if (item.TokenType == kCssHash) {
        // A hash such as "#1a" is not an id selector.
        if (item.IsIdHash != 1) return nullptr;
        ++index;
        return MakeNamedSelector(TKind::Id, item.Text, quirksMode);
    }
    if (IsDelim(item, '.')) {
        const TGlimmetCssToken& ident = At(list, index + 1);
        if (ident.TokenType != kCssIdent) return nullptr;
        index += 2;
        return MakeNamedSelector(TKind::Class, ident.Text, quirksMode);
    }
    return ParsePseudoClass(list, index, quirksMode);
}

// Takes the parts in a fixed order: type, subclass parts, then pseudo-elements with their own
// pseudo-classes, as in "a.b::before:hover". A class after a pseudo-element is left unread, so
// "a::before.b" fails in ParseComplexSelector.
std::unique_ptr<TGlimmetCompoundSelector> ParseCompoundSelector(TSpan list, int64_t& index, uint8_t quirksMode) {
    auto compound = std::make_unique<TGlimmetCompoundSelector>();
    const bool hasType = ParseTypeSelector(list, index, *compound);
    // The parts are gathered first, so that the compound's list is sized once.
    TGlimmetPartBuffer parts(compound->Parts);
    while (auto part = ParseSubclassSelector(list, index, quirksMode)) parts.Add(std::move(part));
    while (auto element = ParsePseudoElement(list, index)) {
        parts.Add(std::move(element));
        while (auto pseudoClass = ParsePseudoClass(list, index, quirksMode)) parts.Add(std::move(pseudoClass));
    }
    // Finish has to come before the test below, which looks for the gathered parts in the compound
    // itself. A lone "*" has no parts and passes through hasType.
    parts.Finish();
    if (!hasType && compound->Parts.empty()) return nullptr;
    return compound;
}

// The combinator's code, 32 for whitespace alone, 0 for none.
int32_t ParseCombinator(TSpan list, int64_t& index) {
    const int64_t start = index;
    SkipWhitespace(list, index);
    const TGlimmetCssToken& item = At(list, index);
    if (IsDelim(item, '>') || IsDelim(item, '+') || IsDelim(item, '~')) {
        ++index;
        SkipWhitespace(list, index);
        // item refers to the token and not to the position, so it is still the combinator after
        // the index has moved on. Its type is the character code, 62 for ">".
        return item.TokenType;
    }
    return index > start ? kCssWhitespace : 0;
}

// Links the compounds so that the rightmost one is returned: "a > b c" gives c with the whitespace
// combinator, its Left is b with ">", and the Left of that is a. A leading combinator fails, since
// a compound must come first.
std::unique_ptr<TGlimmetCssSelector> ParseComplexSelector(TSpan list, uint8_t quirksMode) {
    int64_t index = 0;
    SkipWhitespace(list, index);
    auto compound = ParseCompoundSelector(list, index, quirksMode);
    if (!compound) return nullptr;
    auto selector = std::make_unique<TGlimmetCssSelector>(std::move(compound));
    const auto size = static_cast<int64_t>(list.size());
    for (;;) {
        const int32_t combinator = ParseCombinator(list, index);
        // The end is tested before a missing combinator: "a" and "a " are complete here, while "a
        // >" has an operator with nothing after it and fails.
        if (index >= size) {
            if (combinator == 0 || combinator == kCssWhitespace) return selector;
            return nullptr;
        }
        if (combinator == 0) return nullptr;
        compound = ParseCompoundSelector(list, index, quirksMode);
        if (!compound) return nullptr;
        auto next = std::make_unique<TGlimmetCssSelector>(std::move(compound));
        // The chain must be moved into Left before selector takes the new node; the other order
        // would lose it.
        next->Left = std::move(selector);
        next->Combinator = static_cast<TGlimmetCombinator>(combinator);
        selector = std::move(next);
    }
}

}  // namespace

void TrimCssSpace(std::string_view& text) {
    while (!text.empty() && kCssWhitespaceChars.find(text.front()) != std::string_view::npos) text.remove_prefix(1);
    while (!text.empty() && kCssWhitespaceChars.find(text.back()) != std::string_view::npos) text.remove_suffix(1);
}

bool IsNthPseudoClassName(std::string_view lowerName) {
    return lowerName == "nth-child" || lowerName == "nth-last-child" || lowerName == "nth-of-type" ||
           lowerName == "nth-last-of-type";
}

std::unique_ptr<TGlimmetAttrSelector> MakeNthPseudoClass(std::string_view lowerName, std::string_view nthText) {
    const TGlimmetNth nth = ParseNth(nthText);
    if (!nth.Valid) return nullptr;
    auto result = std::make_unique<TGlimmetAttrSelector>(TKind::PseudoClass, lowerName);
    result->NthA = nth.A;
    result->NthB = nth.B;
    return result;
}

bool IsListPseudoClassName(std::string_view lowerName) {
    return lowerName == "is" || lowerName == "where" || lowerName == "not";
}

std::unique_ptr<TGlimmetAttrSelector> MakeListPseudoClass(std::string_view lowerName,
                                                          std::unique_ptr<TGlimmetCssSelectorList> arguments) {
    if (!IsListPseudoClassName(lowerName)) return nullptr;
    const bool isWhere = lowerName == "where";
    // An empty :not is invalid; :is and :where forgive an empty list.
    if (lowerName == "not" && arguments->empty()) return nullptr;
    // ":where" is stored under the name "is" with the flag set. In CSS the two match alike and
    // differ in specificity, to which :where adds nothing.
    auto result = std::make_unique<TGlimmetAttrSelector>(TKind::PseudoClass, isWhere ? "is" : lowerName);
    result->IsWhere = isWhere ? 1 : 0;
    result->Arguments = BoxSelectorList(std::move(*arguments));
    return result;
}

std::unique_ptr<TGlimmetAttrSelector> MakeFunctionalPseudoClass(const TGlimmetCssToken& function, uint8_t quirksMode) {
    const std::string name = LowerCaseAscii(function.Text);
    TSpan children(function.Children);
    if (IsNthPseudoClassName(name))
        return ParseNthPseudoClass(function, name, name == "nth-child" || name == "nth-last-child", quirksMode);
    // The forgiving flag makes the difference to :not below: ":is(a, 5)" keeps a, but ":not(a, 5)"
    // gets an empty list and is refused.
    if (name == "is" || name == "where")
        return MakeListPseudoClass(name, ParseSelectorList(children, kSelectorForgiving | kSelectorNoPseudoElement,
                                                           quirksMode));
    if (name == "not") return MakeListPseudoClass(name, ParseSelectorList(children, kSelectorNoPseudoElement, quirksMode));
    if (name == "lang") {
        auto result = std::make_unique<TGlimmetAttrSelector>(TKind::PseudoClass, "lang");
        result->Value = CssTokensToText(children, 0, -1, false);
        return result;
    }
    return nullptr;
}

const TGlimmetCssToken& CssEndToken() {
    static const TGlimmetCssToken endToken(kCssEndOfInput);
    return endToken;
}

// The result is never null; an empty list means failure or, with the forgiving flag, that no item
// was usable. Nested lists come back here through MakeFunctionalPseudoClass, so the recursion goes
// as deep as the selector is nested.
std::unique_ptr<TGlimmetCssSelectorList> ParseSelectorList(TGlimmetCssTokenSpan list, int32_t flags,
                                                           uint8_t quirksMode) {
    auto result = std::make_unique<TGlimmetCssSelectorList>();
    // The items between top-level commas, in turn.
    for (size_t start = 0, end = 0; start <= list.size(); start = end + 1) {
        // The loop also runs when start equals the size, so empty text and the end of "a," each
        // give an empty item. That item fails: an unforgiving list is cleared, a forgiving one
        // keeps a.
        end = start;
        while (end < list.size() && !(list[end] != nullptr && list[end]->TokenType == ',')) ++end;
        auto selector = ParseComplexSelector(list.subspan(start, end - start), quirksMode);
        if (selector && (flags & kSelectorNoPseudoElement) && HasPartKind(*selector, TKind::PseudoElement))
            selector.reset();
        if (selector) {
            result->push_back(std::move(selector));
        } else if (!(flags & kSelectorForgiving)) {
            result->clear();
            break;
        }
    }
    return result;
}

TGlimmetNth ParseNth(std::string_view raw) {
    std::string_view trimmed = raw;
    TrimCssSpace(trimmed);
    const std::string text = LowerCaseAscii(trimmed);
    TGlimmetNth result;
    if (text == "even") return {true, 2, 0};
    if (text == "odd") return {true, 2, 1};
    const size_t n = text.find('n');
    if (n == std::string::npos) {
        // Without an "n" the text is B alone: "3" sets B to 3 and leaves A at its initial value.
        result.Valid = TryParseCssInt(text, result.B);
        return result;
    }
    const std::string_view before = std::string_view(text).substr(0, n);
    // Nothing or a bare sign before the "n" stands for one: "-n+3" gives A -1 and B 3, which
    // selects the positions 3, 2 and 1.
    if (before.empty() || before == "+")
        result.A = 1;
    else if (before == "-")
        result.A = -1;
    else if (!TryParseCssInt(before, result.A))
        return result;
    std::string_view after = std::string_view(text).substr(n + 1);
    TrimCssSpace(after);
    if (after.empty()) {
        result.Valid = true;
        return result;
    }
    // Whitespace may separate the sign from the digits: "2n - 1" is put together as "-1" and then
    // parsed whole. A second sign, as in "2n+-1", is refused by TryParseCssInt.
    std::string signedB;
    if (after.front() == '+' || after.front() == '-') {
        signedB.push_back(after.front());
        after.remove_prefix(1);
        while (!after.empty() && kCssWhitespaceChars.find(after.front()) != std::string_view::npos)
            after.remove_prefix(1);
    }
    signedB += after;
    result.Valid = TryParseCssInt(signedB, result.B);
    return result;
}

}  // namespace quenvail::html
