#pragma once
// The element name lists the tree builder's rules test, and the integration points of
// foreign content. Names are compared byte for byte (all are lower case).

#include <algorithm>
#include <array>
#include <initializer_list>
#include <string>
#include <string_view>

#include "html/dom/Glimmet.HtmlParser.h"
#include "platform/rtl/Rtl.Text.h"

namespace quenvail::html::names {

template <typename List>
inline bool In(std::string_view name, const List& list) {
    return std::find(std::begin(list), std::end(list), name) != std::end(list);
}
inline bool In(std::string_view name, std::initializer_list<std::string_view> list) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

// A start (or end) tag token whose name is in the list.
template <typename List>
inline bool IsStart(const TGlimmetToken& token, const List& list) {
    return token.kind == TGlimmetTokenKind::tkStartTag && In(token.name, list);
}
inline bool IsStart(const TGlimmetToken& token, std::initializer_list<std::string_view> list) {
    return token.kind == TGlimmetTokenKind::tkStartTag && In(token.name, list);
}
template <typename List>
inline bool IsEnd(const TGlimmetToken& token, const List& list) {
    return token.kind == TGlimmetTokenKind::tkEndTag && In(token.name, list);
}
inline bool IsEnd(const TGlimmetToken& token, std::initializer_list<std::string_view> list) {
    return token.kind == TGlimmetTokenKind::tkEndTag && In(token.name, list);
}

inline std::string AsciiLowered(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = rtl::AsciiLower(c);
    return out;
}

inline bool IsHtml(const TGlimmetHtmlNode* node, std::string_view name) {
    return node && node->ns == TGlimmetNamespace::nsHtml && node->name == name;
}

// Tested for every stack entry that many end tags walk past, so the names are kept sorted and
// found by halving rather than compared one by one.
inline bool IsSpecial(std::string_view name) {
    static constexpr auto kSpecial = [] {
        std::array<std::string_view, 91> list = {
            "address", "applet", "area", "article", "aside", "base", "basefont", "bgsound", "blockquote",
            "body", "br", "button", "caption", "center", "col", "colgroup", "dd", "details", "dir", "div", "dl",
            "dt", "embed", "fieldset", "figcaption", "figure", "footer", "form", "frame", "frameset", "h1",
            "h2", "h3", "h4", "h5", "h6", "head", "header", "hgroup", "hr", "html", "iframe", "img", "input",
            "keygen", "li", "link", "listing", "main", "marquee", "menu", "meta", "nav", "noembed", "noframes",
            "noscript", "object", "ol", "p", "param", "plaintext", "pre", "script", "search", "section",
            "select", "source", "style", "summary", "table", "tbody", "td", "template", "textarea", "tfoot",
            "th", "thead", "title", "tr", "track", "ul", "wbr", "xmp", "mi", "mo", "mn", "ms", "mtext",
            "annotation-xml", "foreignobject", "desc"};
        std::sort(list.begin(), list.end());
        return list;
    }();
    return std::binary_search(kSpecial.begin(), kSpecial.end(), name);
}

inline bool IsFormatting(std::string_view name) {
    return In(name, {"a", "b", "big", "code", "em", "font", "i", "nobr", "s", "small", "strike", "strong",
                     "tt", "u"});
}

inline bool IsImpliedEndTag(std::string_view name) {
    return In(name, {"dd", "dt", "li", "optgroup", "option", "p", "rb", "rp", "rt", "rtc"});
}

inline bool IsFosterTarget(std::string_view name) {
    return In(name, {"table", "tbody", "tfoot", "thead", "tr"});
}

inline bool IsHeading(std::string_view name) {
    return In(name, {"h1", "h2", "h3", "h4", "h5", "h6"});
}

// The namespace a scope boundary's name implies.
inline TGlimmetNamespace BoundaryNamespace(std::string_view name) {
    if (In(name, {"mi", "mo", "mn", "ms", "mtext", "annotation-xml"})) return TGlimmetNamespace::nsMathMl;
    if (In(name, {"foreignobject", "desc", "title"})) return TGlimmetNamespace::nsSvg;
    return TGlimmetNamespace::nsHtml;
}

inline bool IsDefaultScopeBoundary(std::string_view name) {
    return In(name, {"applet", "caption", "html", "table", "td", "th", "marquee", "object", "template", "mi",
                     "mo", "mn", "ms", "mtext", "annotation-xml", "foreignobject", "desc", "title"});
}

inline bool IsMathTextIntegrationPoint(const TGlimmetHtmlNode& node) {
    return node.ns == TGlimmetNamespace::nsMathMl && In(node.name, {"mi", "mo", "mn", "ms", "mtext"});
}

inline bool IsHtmlIntegrationPoint(const TGlimmetHtmlNode& node) {
    if (node.ns == TGlimmetNamespace::nsSvg) return In(node.name, {"foreignobject", "desc", "title"});
    if (node.ns == TGlimmetNamespace::nsMathMl && node.name == "annotation-xml") {
        const std::string& encoding = node.GetAttribute("encoding");
        return rtl::SameText(encoding, "text/html") || rtl::SameText(encoding, "application/xhtml+xml");
    }
    return false;
}

inline bool IsWhitespace(int32_t c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

// A start tag whose first "type" attribute is "hidden" in any ASCII case (an input that
// neither ends frameset-ok nor leaves a table).
inline bool HasHiddenType(const TGlimmetToken& token) {
    if (!token.attributes) return false;
    for (const auto& a : *token.attributes)
        if (a.name == "type") return rtl::SameText(a.value, "hidden");
    return false;
}

}  // namespace quenvail::html::names
