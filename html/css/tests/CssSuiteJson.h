#pragma once
// Our tokens, component values, rules and declarations written in the JSON form of the
// css-parsing-tests suite, as one canonical text that css_oracle.py writes the same way
// (python's json.dumps, compact, non-ASCII as it is). The conventions both sides follow:
// - a number's value is written as the text "%.9g" of the single it is stored as (negative
//   zero as 0), next to the number's own text;
// - a percentage's type ("integer" or "number") is read from its text, since the token
//   keeps none (its IsNumberType is always 0);
// - end-of-input error markers are never written, nor are dropped rules and declarations;
// - a declaration comes out as the parser hands it: its name lower-cased unless it begins
//   with "--", its value trimmed of white space at both ends;
// - a list of declarations is written as its declarations, then its rules: the parser gives
//   them as two lists.
// The suite's entry points that take one item (a component value, a declaration, a rule)
// are built here from the parser's operations the way CSS Syntax builds them: white space
// skipped, one item, nothing but white space after it, else the suite's error.

#include <cstdio>
#include <string>
#include <string_view>

#include "html/base/Glimmet.Utf8.h"
#include "html/css/Glimmet.CssParser.h"
#include "html/css/Glimmet.CssTokenizer.h"
#include "tests/support/JsonText.h"

namespace quenvail::html::cssjson {

// A JSON string as json.dumps writes it with ensure_ascii off.
inline std::string Quote(std::string_view text) { return testsupport::QuoteJson(text); }

inline std::string NumberValue(float value) {
    char text[40];
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value) + 0.0);
    return Quote(text);
}

inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The number's own text at the start of a numeric token's source text (a dimension's unit
// and a percentage's "%" follow it).
inline std::string_view NumberText(std::string_view repr) {
    auto at = [&](size_t i) { return i < repr.size() ? repr[i] : '\0'; };
    size_t i = 0;
    if (at(i) == '+' || at(i) == '-') ++i;
    while (IsDigit(at(i))) ++i;
    if (at(i) == '.' && IsDigit(at(i + 1))) {
        i += 2;
        while (IsDigit(at(i))) ++i;
    }
    if (at(i) == 'e' || at(i) == 'E') {
        const size_t sign = (at(i + 1) == '+' || at(i + 1) == '-') ? 1 : 0;
        if (IsDigit(at(i + 1 + sign))) {
            i += 2 + sign;
            while (IsDigit(at(i))) ++i;
        }
    }
    return repr.substr(0, i);
}

inline std::string NumericType(bool isNumber) { return isNumber ? "\"number\"" : "\"integer\""; }

inline void AppendComponentValue(std::string& out, const TGlimmetCssToken& token);

inline void AppendComponentValues(std::string& out, TGlimmetCssTokenSpan list, bool leadingComma) {
    for (const auto& item : list) {
        if (leadingComma) out += ',';
        leadingComma = true;
        AppendComponentValue(out, *item);
    }
}

inline void AppendNumeric(std::string& out, const char* kind, std::string_view number, float value,
                          const std::string& type) {
    out += std::string("[\"") + kind + "\"," + Quote(number) + "," + NumberValue(value) + "," + type;
}

inline void AppendComponentValue(std::string& out, const TGlimmetCssToken& token) {
    switch (token.TokenType) {
        case kCssWhitespace: out += "\" \""; return;
        case kCssCdc: out += "\"-->\""; return;
        case kCssCdo: out += "\"<!--\""; return;
        case kCssIdent: out += "[\"ident\"," + Quote(token.Text) + "]"; return;
        case kCssAtKeyword: out += "[\"at-keyword\"," + Quote(token.Text) + "]"; return;
        case kCssHash:
            out += "[\"hash\"," + Quote(token.Text) + (token.IsIdHash ? ",\"id\"]" : ",\"unrestricted\"]");
            return;
        case kCssString: out += "[\"string\"," + Quote(token.Text) + "]"; return;
        case kCssUrl: out += "[\"url\"," + Quote(token.Text) + "]"; return;
        case kCssBadString: out += "[\"error\",\"bad-string\"]"; return;
        case kCssBadUrl: out += "[\"error\",\"bad-url\"]"; return;
        case kCssNumber:
            AppendNumeric(out, "number", NumberText(token.Repr), token.Number, NumericType(token.IsNumberType));
            out += ']';
            return;
        case kCssPercentage: {
            const std::string_view number = NumberText(token.Repr);
            // The flag must stay 0; a set one shows as a type no oracle writes.
            const std::string type = token.IsNumberType ? "\"flagged\""
                                     : NumericType(number.find_first_of(".eE") != std::string_view::npos);
            AppendNumeric(out, "percentage", number, token.Number, type);
            out += ']';
            return;
        }
        case kCssDimension:
            AppendNumeric(out, "dimension", NumberText(token.Repr), token.Number, NumericType(token.IsNumberType));
            out += "," + Quote(token.Text) + "]";
            return;
        case kCssFunction: out += "[\"function\"," + Quote(token.Text); break;
        case kCssParenBlock: out += "[\"()\""; break;
        case kCssSquareBlock: out += "[\"[]\""; break;
        case kCssCurlyBlock: out += "[\"{}\""; break;
        case ')':
        case ']':
        case '}': out += "[\"error\",\"" + std::string(1, static_cast<char>(token.TokenType)) + "\"]"; return;
        default: {
            if (token.TokenType < 0) {
                out += "[\"unknown token\"," + std::to_string(token.TokenType) + "]";
                return;
            }
            // A delimiter or punctuation: its code point as a one-character string.
            std::string character;
            AppendUtf8(character, token.TokenType);
            out += Quote(character);
            return;
        }
    }
    // A function or a block: its children follow its head. Nesting is bounded by the
    // parser's limit, so the recursion is too.
    AppendComponentValues(out, token.Children, true);
    out += ']';
}

inline std::string ComponentValue(const TGlimmetCssToken& token) {
    std::string out;
    AppendComponentValue(out, token);
    return out;
}

inline std::string ComponentValues(TGlimmetCssTokenSpan list) {
    std::string out = "[";
    AppendComponentValues(out, list, false);
    return out + "]";
}

inline void AppendRule(std::string& out, const TGlimmetCssRawRule& rule) {
    out += rule.IsAtRule ? "[\"at-rule\"," + Quote(rule.Name) + ",[" : std::string("[\"qualified rule\",[");
    AppendComponentValues(out, rule.Prelude, false);
    out += "],";
    if (rule.Block) {
        out += '[';
        AppendComponentValues(out, rule.Block->Children, false);
        out += "]]";
    } else {
        out += "null]";
    }
}

inline void AppendDeclaration(std::string& out, const TGlimmetCssRawDeclaration& declaration) {
    out += "[\"declaration\"," + Quote(declaration.Name) + ",[";
    AppendComponentValues(out, declaration.Value, false);
    out += declaration.Important ? "],true]" : "],false]";
}

inline std::string Rule(const TGlimmetCssRawRule& rule) {
    std::string out;
    AppendRule(out, rule);
    return out;
}

inline std::string Declaration(const TGlimmetCssRawDeclaration& declaration) {
    std::string out;
    AppendDeclaration(out, declaration);
    return out;
}

inline std::string Rules(const TGlimmetCssRawRuleList& rules) {
    std::string out = "[";
    for (const auto& rule : rules) {
        if (out.size() > 1) out += ',';
        AppendRule(out, *rule);
    }
    return out + "]";
}

inline std::string DeclarationsAndRules(const TGlimmetCssRawDeclarationList& declarations,
                                        const TGlimmetCssRawRuleList& rules) {
    std::string out = "[";
    for (const auto& declaration : declarations) {
        if (out.size() > 1) out += ',';
        AppendDeclaration(out, declaration);
    }
    for (const auto& rule : rules) {
        if (out.size() > 1) out += ',';
        AppendRule(out, *rule);
    }
    return out + "]";
}

inline std::string Error(const char* kind) { return std::string("[\"error\",\"") + kind + "\"]"; }

// --- The suite's entry points.

inline std::string ComponentValueList(std::string_view css) {
    return ComponentValues(ParseCssComponentValues(css, kCssBuildComponentValues));
}

inline bool AtEnd(TGlimmetCssTokenSpan list, int64_t index) {
    SkipCssWhitespace(list, index);
    return index >= static_cast<int64_t>(list.size());
}

inline std::string OneComponentValue(std::string_view css) {
    const TGlimmetCssTokenList tokens = TokenizeCss(css);
    TGlimmetCssParser parser(tokens);
    SkipCssWhitespace(tokens, parser.Index);
    const std::unique_ptr<TGlimmetCssToken> value = parser.ConsumeComponentValue();
    if (!value) return Error("empty");
    if (!AtEnd(tokens, parser.Index)) return Error("extra-input");
    return ComponentValue(*value);
}

inline std::string DeclarationList(std::string_view css) {
    TGlimmetCssRawDeclarationList declarations;
    TGlimmetCssRawRuleList rules;
    ParseCssDeclarationList(TokenizeCss(css), declarations, rules);
    return DeclarationsAndRules(declarations, rules);
}

inline std::string OneDeclaration(std::string_view css) {
    const TGlimmetCssTokenList tokens = TokenizeCss(css);
    int64_t start = 0;
    SkipCssWhitespace(tokens, start);
    const TGlimmetCssToken* first = CssTokenAt(tokens, start);
    if (!first) return Error("empty");
    if (first->TokenType != kCssIdent) return Error("invalid");
    // The declaration runs to the end of the input.
    TGlimmetCssParser parser(TGlimmetCssTokenSpan(tokens).subspan(start));
    const TGlimmetCssRawDeclaration declaration = parser.ConsumeDeclaration();
    if (declaration.Name.empty()) return Error("invalid");
    return Declaration(declaration);
}

inline std::string OneRule(std::string_view css) {
    const TGlimmetCssTokenList tokens = TokenizeCss(css);
    TGlimmetCssParser parser(tokens);
    SkipCssWhitespace(tokens, parser.Index);
    const TGlimmetCssToken* first = parser.PeekToken();
    if (!first) return Error("empty");
    const std::unique_ptr<TGlimmetCssRawRule> rule =
        first->TokenType == kCssAtKeyword ? parser.ConsumeAtRule() : parser.ConsumeQualifiedRule();
    if (!rule) return Error("invalid");
    if (!AtEnd(tokens, parser.Index)) return Error("extra-input");
    return Rule(*rule);
}

inline std::string RuleList(std::string_view css) { return Rules(ParseCssRuleList(TokenizeCss(css), false)); }

inline std::string Stylesheet(std::string_view css) { return Rules(ParseCssRuleList(TokenizeCss(css), true)); }

// A style sheet the way the engine reads one: its rules, then the declarations of each
// qualified rule's block, then the rules of each at-rule's block (as "@media" holds them).
inline std::string StylesheetWithBlocks(std::string_view css) {
    const TGlimmetCssRawRuleList rules = ParseCssRuleList(TokenizeCss(css), true);
    std::string declarationBlocks, ruleBlocks;
    for (const auto& rule : rules) {
        if (!rule->Block) continue;
        const TGlimmetCssTokenSpan contents(rule->Block->Children);
        if (rule->IsAtRule) {
            ruleBlocks += (ruleBlocks.empty() ? "" : ",") + Rules(ParseCssRuleList(contents, false));
            continue;
        }
        TGlimmetCssRawDeclarationList declarations;
        TGlimmetCssRawRuleList nested;
        ParseCssDeclarationList(contents, declarations, nested);
        declarationBlocks += (declarationBlocks.empty() ? "" : ",") + DeclarationsAndRules(declarations, nested);
    }
    return "[" + Rules(rules) + ",[" + declarationBlocks + "],[" + ruleBlocks + "]]";
}

}  // namespace quenvail::html::cssjson
