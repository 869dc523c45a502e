/*
 * Turns parsed selectors back into one fixed spelling so that tests can compare plain strings.
 * DumpList renders its selectors through DumpSelector, which passes the parts of each compound to
 * DumpPart. DumpPart calls DumpList again for selector arguments, so nested lists are spelled the
 * same way.
 */
#pragma once
// Selectors written back as text for tests: left to right, the tag (or "*") and each part
// of a compound, combinators as " ", ">", "+", "~"; ".class", "#id", "[name op value i]"
// (" i" when compared ignoring case), ":name", ":nth-...(a,b of S)", ":lang(text)",
// "::before"; a list joined by ", ".

#include <string>
#include <vector>

#include "html/base/Glimmet.StringIds.h"
#include "html/css/Glimmet.CssSelector.h"

namespace quenvail::html::selectordump {

inline std::string DumpList(const TGlimmetCssSelectorList& list);

inline std::string DumpPart(const TGlimmetAttrSelector& part) {
    const std::string& name = StringIdName(part.NameId);
    switch (part.Kind) {
    case TGlimmetSelectorKind::Class: return "." + name;
    case TGlimmetSelectorKind::Id: return "#" + name;
    case TGlimmetSelectorKind::PseudoElement: return "::" + name;
    case TGlimmetSelectorKind::Attribute: {
        std::string text = "[" + name;
        if (part.Operator != TGlimmetAttrOperator::Presence) {
            // The enumerator's value is itself the character printed before "=", and Equals adds
            // no prefix.
            if (part.Operator != TGlimmetAttrOperator::Equals) text += static_cast<char>(part.Operator);
            text += "=" + part.Value;
            if (part.CaseInsensitive) text += " i";
        }
        return text + "]";
    }
    case TGlimmetSelectorKind::PseudoClass: break;
    }
    std::string text = ":" + (part.IsWhere ? std::string("where") : name);
    // A range test on ids, which holds only while the nth names stay contiguous, with
    // psid_nth_child first and psid_nth_last_of_type last.
    if (part.NameId >= psid_nth_child && part.NameId <= psid_nth_last_of_type)
        text += "(" + std::to_string(part.NthA) + "," + std::to_string(part.NthB);
    else if (part.NameId == psid_lang)
        text += "(" + part.Value;
    else if (part.Arguments)
        text += "(";
    else
        return text;
    // IsWhere changes only the printed name, so a :where part escapes " of " only when its NameId
    // is psid_is or psid_not.
    if (part.Arguments) text += (part.NameId == psid_is || part.NameId == psid_not ? "" : " of ") + DumpList(*part.Arguments);
    return text + ")";
}

inline std::string DumpSelector(const TGlimmetCssSelector& selector) {
    std::vector<const TGlimmetCssSelector*> chain;
    // Left leads from the rightmost compound to the leftmost, so the links are collected and then
    // read backwards: "a > b" is gathered as b, a and printed as "a>b".
    for (const TGlimmetCssSelector* link = &selector; link; link = link->Left.get()) chain.push_back(link);
    std::string text;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const TGlimmetCssSelector& link = **it;
        // A link's combinator joins it to its Left, so the leftmost link prints none.
        if (link.Left) {
            const auto combinator = static_cast<int32_t>(link.Combinator);
            text += combinator == 32 ? " " : std::string(1, static_cast<char>(combinator));
        }
        text += StringIdName(link.Compound->TagId);
        for (const auto& part : link.Compound->Parts) text += DumpPart(*part);
    }
    return text;
}

inline std::string DumpList(const TGlimmetCssSelectorList& list) {
    std::string text;
    for (const auto& selector : list) text += (text.empty() ? "" : ", ") + DumpSelector(*selector);
    return text;
}

}  // namespace quenvail::html::selectordump
