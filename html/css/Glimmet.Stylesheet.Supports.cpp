// "supports" conditions: declaration tests through the declared-style store, selector tests
// through the selector parser.

#include <vector>

#include "html/base/Glimmet.StringIds.h"
#include "html/base/Glimmet.Utils.h"
#include "html/css/Glimmet.Stylesheet.h"

namespace quenvail::html {

// Evaluates a supports condition to true or false by mutual recursion. This function handles "not"
// and the and/or chains over one token list, and hands each operand to EvalSupportsInParens, which
// tests a selector or a declaration, or passes a nested condition back here one level deeper.
// Malformed chains count as false. The depth passed along bounds the recursion.
bool EvalSupportsCondition(TGlimmetCssTokenSpan list, int32_t depth) {
    std::vector<const TGlimmetCssToken*> items;
    for (const auto& item : list)
        if (item && item->TokenType != kCssWhitespace) items.push_back(item.get());
    if (items.empty()) return false;
    if (CssIdentLower(items[0]) == "not") {
        return items.size() == 2 && (items[1]->TokenType == kCssParenBlock || items[1]->TokenType == kCssFunction) &&
               !EvalSupportsInParens(*items[1], depth);
    }
    // A chain alternates operands and operators, so its count is odd: "(a) and (b)" gives 3 items,
    // while a dangling "(a) and" gives 2 and fails.
    if (items.size() % 2 == 0) return false;
    bool result = EvalSupportsInParens(*items[0], depth);
    std::string chainOperator;
    for (size_t i = 1; i + 1 < items.size(); i += 2) {
        const std::string op = CssIdentLower(items[i]);
        if (op != "and" && op != "or") return false;
        // Mixing operators needs inner parentheses: "(a) and (b) or (c)" stops here at i = 3.
        if (!chainOperator.empty() && op != chainOperator) return false;
        chainOperator = op;
        // Every operand is evaluated, whatever the result so far.
        const bool operand = EvalSupportsInParens(*items[i + 1], depth);
        result = op == "and" ? result && operand : result || operand;
    }
    return result;
}

bool EvalSupportsInParens(const TGlimmetCssToken& item, int32_t depth) {
    if (!item.HasChildren() || item.Children.empty() || depth > kCssMaxNestingDepth) return false;
    const TGlimmetCssTokenSpan children(item.Children);
    if (item.TokenType == kCssFunction) {
        if (LowerCaseAscii(item.Text) != "selector") return false;
        return !ParseSelectorList(children, 0, 0)->empty();
    }
    if (item.TokenType != kCssParenBlock) return false;
    int64_t index = 0;
    SkipCssWhitespace(children, index);
    const TGlimmetCssToken* first = CssTokenAt(children, index);
    ++index;
    SkipCssWhitespace(children, index);
    const TGlimmetCssToken* colon = CssTokenAt(children, index);
    // An identifier followed by a colon marks a declaration; "(not (a: b))" has a block in second
    // place and falls through to the recursion.
    if (first && first->TokenType == kCssIdent && colon && colon->TokenType == ':') {
        if (!IsCssPropertyName(CssIdentLower(first))) return false;
        TGlimmetStyle scratch;
        // The scratch style is dropped afterwards; only whether it stored a value matters.
        scratch.AddDeclarationList(children, "");
        return !scratch.Values.empty();
    }
    return EvalSupportsCondition(children, depth + 1);
}

}  // namespace quenvail::html
