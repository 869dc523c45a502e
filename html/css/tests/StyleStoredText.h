/*
 * Turns a style's stored values into one line of text and checks tables of declarations against
 * such lines. RunDeclareCases hands each case to Declare, which parses it into a fresh style and
 * passes that to Stored; from there ValueText, LengthText, ColorHex and Num write the values.
 * StoredOrder walks the same map but sorts by the order number held in each value. No state is
 * kept between calls.
 */
#pragma once
// The declared style's stored values as text, for table tests: "name=value" in name order,
// with "k" before keyword indexes, "n" before numbers, "kw" before keyword lengths, colours
// as "#RRGGBB[AA]", lists in brackets and "!" after important values.

#include <gtest/gtest.h>

#include <charconv>
#include <cstdio>
#include <initializer_list>
#include <map>
#include <string>

#include "html/base/Glimmet.StringIds.h"
#include "html/css/Glimmet.Style.h"

namespace quenvail::html::styletest {

inline std::string Num(double v) {
    char buffer[32];
    // At most eight significant digits with trailing zeros dropped, so a single holding 0.1 prints
    // "0.1" and not its longer binary expansion.
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::general, 8).ptr;
    return std::string(buffer, end);
}

inline std::string LengthText(const TGlimmetCssLength& l) {
    if (l.IsPredefined()) return "kw" + std::to_string(l.PredefinedIndex());
    if (l.IsMath()) return "math";
    if (l.Units() == TGlimmetCssUnits::cssUnitsCalc) return "calc(" + Num(l.value) + "px+" + Num(l.percentPart) + "%)";
    // Indexed by the unit's enum value, so the entries must follow the order of TGlimmetCssUnits;
    // a unit added there without one here would shift or overrun the table.
    static const char* kUnits[] = {"",   "%",  "in",   "cm",   "mm",  "em", "ex", "pt",  "pc",  "px",    "vw",   "vh",
                                   "vmin", "vmax", "rem", "ch", "fr", "cqw", "cqh", "cqi", "cqb", "cqmin", "cqmax", ""};
    return Num(l.value) + kUnits[static_cast<int>(l.Units())];
}

// "#RRGGBB", or "#RRGGBBAA" when not opaque.
inline std::string ColorHex(const TGlimmetWebColor& c) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "#%02X%02X%02X", c.red, c.green, c.blue);
    std::string text = buffer;
    // Red at alpha 128 becomes "#FF000080"; at 255 it stays "#FF0000".
    if (c.alpha != 255) {
        std::snprintf(buffer, sizeof buffer, "%02X", c.alpha);
        text += buffer;
    }
    return text;
}

// "!" marks importance.
inline std::string ValueText(const TGlimmetPropertyValue& v) {
    std::string text;
    switch (v.Kind) {
        // Returns at once, so an empty value gets no "!" even when marked important.
        case TGlimmetValueKind::Empty: return "-";
        case TGlimmetValueKind::Inherit: text = "inherit"; break;
        case TGlimmetValueKind::Keyword: text = "k" + std::to_string(v.Keyword); break;
        case TGlimmetValueKind::Length: text = LengthText(v.Length); break;
        case TGlimmetValueKind::Number: text = "n" + Num(v.Number); break;
        case TGlimmetValueKind::Color:
            text = v.Color.isCurrentColor ? "currentcolor" : ColorHex(v.Color);
            break;
        case TGlimmetValueKind::Text:
            text = "'";
            text += v.Text.view();
            text += "'";
            break;
        case TGlimmetValueKind::TextList:
            text = "[";
            // The quotes alone part the items: Arial and serif give "['Arial''serif']".
            for (const std::string& s : *v.TextList) text += "'" + s + "'";
            text += "]";
            break;
        case TGlimmetValueKind::Tokens:
            // HoldsVar is asked first, so a value with both flags prints "var:".
            text = std::string(v.HoldsVar ? "var:" : v.Deferred ? "deferred:" : "tokens:") +
                   CssTokensToText(*v.Tokens, 0, -1, true);
            break;
        case TGlimmetValueKind::LengthList:
            text = "[";
            // The text already holds "[", so a size above 1 means an item came before and a blank
            // is due.
            for (const TGlimmetCssLength& l : *v.LengthList) text += (text.size() > 1 ? " " : "") + LengthText(l);
            text += "]";
            break;
        case TGlimmetValueKind::IntList:
            text = "[";
            for (const int32_t k : *v.IntList) text += (text.size() > 1 ? " " : "") + std::to_string(k);
            text += "]";
            break;
        case TGlimmetValueKind::SizeList:
            text = "[";
            for (const TGlimmetCssSize& s : *v.SizeList)
                text += (text.size() > 1 ? " " : "") + LengthText(s.width) + "/" + LengthText(s.height);
            text += "]";
            break;
        // Other kinds print just their name, so two different values of such a kind look alike
        // here.
        default: text = ValueKindName(v.Kind); break;
    }
    return v.Important ? text + "!" : text;
}

// Every stored property as "name=value", in id order.
inline std::string Stored(const TGlimmetStyle& style) {
    // Keyed by name, which makes the line independent of the order in which Values is walked.
    std::map<std::string, std::string> sorted;
    for (const auto& [id, value] : style.Values) sorted[StringIdName(id)] = ValueText(value);
    std::string text;
    for (const auto& [name, value] : sorted) text += (text.empty() ? "" : " ") + name + "=" + value;
    return text;
}

inline std::string Declare(const std::string& text) {
    TGlimmetStyle style;
    style.AddDeclarations(text, "base/");
    return Stored(style);
}

// The stored property names in the order they were stored.
inline std::string StoredOrder(const TGlimmetStyle& style) {
    // Relies on distinct Order numbers: of two values sharing one, the last visited would replace
    // the other.
    std::map<int32_t, std::string> byOrder;
    for (const auto& [id, value] : style.Values) byOrder[value.Order] = StringIdName(id);
    std::string text;
    for (const auto& [order, name] : byOrder) text += (text.empty() ? "" : " ") + name;
    return text;
}

// A declaration text and what it stores, as Stored writes it.
struct DeclareCase {
    const char* declarations;
    // An empty string here expects that nothing is stored.
    const char* stored;
};

inline void RunDeclareCases(std::initializer_list<DeclareCase> cases) {
    // EXPECT_EQ lets the remaining cases run after a mismatch, and the declaration is printed to
    // tell which one failed.
    for (const DeclareCase& c : cases) EXPECT_EQ(Declare(c.declarations), c.stored) << c.declarations;
}

}  // namespace quenvail::html::styletest
