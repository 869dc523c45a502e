#pragma once
// The general path of a declaration text (tokens, component values, the declaration list,
// white space removed at every depth) and a comparison of two declaration lists down to
// every token's fields, for the quick reading's test and fuzz target.

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "html/css/Glimmet.CssParser.h"

namespace quenvail::html::styletest {

inline TGlimmetCssRawDeclarationList GeneralDeclarations(std::string_view text) {
    TGlimmetCssRawDeclarationList declarations;
    TGlimmetCssRawRuleList rules;
    ParseCssDeclarationList(ParseCssComponentValues(text, kCssBuildComponentValues), declarations, rules);
    for (TGlimmetCssRawDeclaration& d : declarations) RemoveCssWhitespace(d.Value);
    return declarations;
}

// The first difference as text; empty when the two agree. Walks with its own stack.
inline std::string DeclarationsDiffer(const TGlimmetCssRawDeclarationList& a, const TGlimmetCssRawDeclarationList& b) {
    if (a.size() != b.size()) return "declaration counts " + std::to_string(a.size()) + " and " + std::to_string(b.size());
    std::vector<std::pair<const TGlimmetCssTokenList*, const TGlimmetCssTokenList*>> pending;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].Name != b[i].Name) return "names " + a[i].Name + " and " + b[i].Name;
        if (a[i].Important != b[i].Important) return "importance of " + a[i].Name;
        pending.emplace_back(&a[i].Value, &b[i].Value);
    }
    while (!pending.empty()) {
        const auto [x, y] = pending.back();
        pending.pop_back();
        if (x->size() != y->size()) return "list sizes " + std::to_string(x->size()) + " and " + std::to_string(y->size());
        for (size_t i = 0; i < x->size(); ++i) {
            const TGlimmetCssToken& p = *(*x)[i];
            const TGlimmetCssToken& q = *(*y)[i];
            if (p.TokenType != q.TokenType) return "types " + std::to_string(p.TokenType) + " and " + std::to_string(q.TokenType);
            if (p.Text != q.Text) return "texts " + std::string(p.Text) + " and " + std::string(q.Text);
            if (p.Repr != q.Repr) return "source texts " + std::string(p.Repr) + " and " + std::string(q.Repr);
            if (std::memcmp(&p.Number, &q.Number, sizeof p.Number) != 0) return "numbers of " + std::string(p.Repr);
            if (p.IsNumberType != q.IsNumberType || p.IsIdHash != q.IsIdHash) return "flags of " + std::string(p.Repr);
            pending.emplace_back(&p.Children, &q.Children);
        }
    }
    return {};
}

}  // namespace quenvail::html::styletest
