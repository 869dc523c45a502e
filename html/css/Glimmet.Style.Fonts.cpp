// The shorthand grammars of fonts, font families, text decoration and emphasis.

#include <algorithm>

#include "html/base/Glimmet.StringIds.h"
#include "html/base/Glimmet.Utils.h"
#include "html/css/Glimmet.CssParser.h"
#include "html/css/Glimmet.Style.Parsers.h"
#include "html/css/Glimmet.Style.Shorthands.h"

namespace quenvail::html {
namespace {

// System fonts are matched as written: "Caption" is a family name, not a system font.
constexpr std::string_view kSystemFonts = "caption;icon;menu;message-box;small-caption;status-bar";
// A bare number is allowed beside dimensions and percentages, so the 1.5 in "12px/1.5" is accepted
// as a line height.
constexpr int32_t kLineHeightFlags = kCssLengthDimension | kCssLengthPercent | kCssLengthNumber;  // 7

bool IsString(const TGlimmetCssToken* value) { return value != nullptr && value->TokenType == kCssString; }

// Families are later joined with commas into one text, so a name that itself holds a comma or a
// double quote is wrapped in quotes to keep it one entry. Inner quotes are doubled: a"b becomes
// "a""b". Other names pass through unchanged.
std::string QuotedFamily(const std::string& family) {
    if (family.find_first_of(",\"") == std::string::npos) return family;
    std::string quoted = "\"";
    for (const char c : family) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

// The family of one comma-separated group; empty when the group makes none.
std::string GroupFamily(TGlimmetCssTokenSpan group) {
    // A string counts only when it is alone in its group; next to another token it fails the ident
    // check below and the group makes no family.
    if (group.size() == 1 && IsString(group[0].get())) return std::string(group[0]->Text);
    std::string family;
    for (const auto& item : group) {
        // One unsuitable token rejects the whole group, including words already joined. Three
        // idents Times, New and Roman give "Times New Roman", with single spaces whatever the
        // source spacing was.
        if (!IsCustomIdent(item.get())) return {};
        family += (family.empty() ? "" : " ") + item->Text;
    }
    return family;
}

// One decoration longhand as its dispatcher rule reads it.
bool ParseDecorationThickness(const TGlimmetCssToken* value, TGlimmetCssLength& thickness) {
    // Both locals are filled by GetLengthRule; the && keeps ParseCssLength from reading them when
    // there is no rule.
    int32_t flags;
    std::string_view keywords;
    return GetLengthRule(psid_text_decoration_thickness, flags, keywords) &&
           ParseCssLength(value, flags, keywords, thickness);
}

}  // namespace

// Accepts an ident unless it is one of the listed CSS-wide words, which cannot serve as a name
// chosen by the page author.
bool IsCustomIdent(const TGlimmetCssToken* value) {
    return IsIdent(value) && CssKeywordIndex(value, "default;initial;inherit;unset") < 0;
}

// Reads the optional style, variant and weight in any order and leaves index on the first token it
// did not take, where the caller expects the size. For "italic bold 12px" index moves from 0 to 2.
// Outputs with no matching token keep the values the caller set beforehand.
void ParseFontStylePrefix(TGlimmetCssTokenSpan values, size_t& index, int32_t& style, int32_t& variant,
                          TGlimmetCssLength& weight) {
    std::string_view styles, variants;
    GetKeywordList(psid_font_style, styles);
    GetKeywordList(psid_font_variant, variants);
    bool haveStyle = false, haveVariant = false, haveWeight = false;
    // At most three tokens belong to the prefix, one for each property; the min also stops short
    // lists from being read past their end.
    const size_t last = std::min(values.size(), index + 3);
    while (index < last) {
        const TGlimmetCssToken* const value = values[index].get();
        // "normal" fits all three properties, so it uses up one of the three places without
        // setting anything or marking a property as given.
        if (!IsIdentNamed(value, "normal")) {
            int32_t k = CssKeywordIndex(value, styles);
            if (k < 0 && IsIdentNamed(value, "oblique")) k = 1;
            const int32_t v = CssKeywordIndex(value, variants);
            TGlimmetCssLength w;
            if (!haveStyle && k >= 0) {
                style = k;
                haveStyle = true;
            } else if (!haveVariant && v >= 0) {
                // The stored variant is only 0 or 1: every keyword after the first in the list
                // collapses to 1.
                variant = std::min(v, 1);
                haveVariant = true;
            } else if (!haveWeight && ParseFontWeight(value, w)) {
                weight = w;
                haveWeight = true;
            } else {
                // Reached by the size token, and also by a repeat such as a second "italic", since
                // each property is taken once. Index is not advanced.
                return;
            }
        }
        ++index;
    }
}

// Reads everything from start to the end as a comma-separated family list. One bad or empty group
// fails the whole list, as does having no tokens left, and families is written only on success.
bool ParseFontFamily(TGlimmetCssTokenSpan values, size_t start, std::string& families) {
    if (start > values.size()) return false;
    std::string text;
    for (const TGlimmetCssTokenSpan group : SplitCssListByComma(values.subspan(start))) {
        const std::string family = GroupFamily(group);
        if (family.empty()) return false;
        if (!text.empty()) text += ',';
        text += QuotedFamily(family);
    }
    if (text.empty()) return false;
    families = std::move(text);
    return true;
}

// Parses into locals first and stores at the end, so a malformed shorthand leaves the style
// untouched. In "italic bold 12px/1.5 Arial" the size is at index 2, the slash at 3, the line
// height at 4 and the families start at 5.
void ParseFontShorthand(TGlimmetStyle& style, TGlimmetCssTokenSpan values, bool important) {
    int32_t fontStyle = 0, variant = 0;
    TGlimmetCssLength weight = MakePredefinedLength(0);
    TGlimmetCssLength size = MakePredefinedLength(3);  // medium
    TGlimmetCssLength lineHeight = MakePredefinedLength(0);
    std::string families;
    const TGlimmetCssToken* const single = values.size() == 1 ? values[0].get() : nullptr;
    // A system font must be the only token. Its name is stored as the family as it stands, and the
    // other five longhands get the defaults above.
    if ((IsIdent(single) || IsString(single)) && InList(single->Text, kSystemFonts)) {
        families = single->Text;
    } else {
        size_t index = 0;
        ParseFontStylePrefix(values, index, fontStyle, variant, weight);
        int32_t flags;
        std::string_view keywords;
        if (!GetLengthRule(psid_font_size, flags, keywords) ||
            !ParseCssLength(GetCssToken(values, static_cast<int64_t>(index)), flags, keywords, size))
            return;
        // The size is mandatory and now consumed; a slash directly after it makes a line height
        // mandatory too.
        ++index;
        if (CssDelimiterChar(GetCssToken(values, static_cast<int64_t>(index))) == '/') {
            if (!ParseCssLength(GetCssToken(values, static_cast<int64_t>(index) + 1), kLineHeightFlags, "normal",
                                lineHeight))
                return;
            index += 2;
        }
        if (!ParseFontFamily(values, index, families)) return;
    }
    // All six longhands are stored, so parts the shorthand left out are reset to defaults instead
    // of keeping earlier values.
    style.StoreValue(psid_font_style, MakeKeywordValue(fontStyle, important));
    style.StoreValue(psid_font_variant, MakeKeywordValue(variant, important));
    style.StoreValue(psid_font_weight, MakeLengthValue(weight, important));
    style.StoreValue(psid_font_size, MakeLengthValue(size, important));
    style.StoreValue(psid_line_height, MakeLengthValue(lineHeight, important));
    style.StoreValue(psid_font_family, MakeTextValue(std::move(families), important));
}

// Sorts tokens by kind in any order: color first, then thickness, then style, and whatever is left
// is treated as part of the line. If a kind appears twice, the later value is stored over the
// earlier one.
void ParseTextDecoration(TGlimmetStyle& style, TGlimmetCssTokenSpan values, bool important) {
    std::string_view decorationStyles;
    GetKeywordList(psid_text_decoration_style, decorationStyles);
    // Resets the line up front, so a shorthand such as "red" with no line words still replaces an
    // earlier line.
    style.StoreValue(psid_text_decoration_line, MakeKeywordValue(0, important));
    bool haveColor = false, haveThickness = false, haveStyle = false, haveLine = false;
    TGlimmetCssTokenList lines;
    for (const auto& item : values) {
        const TGlimmetCssToken* const value = item.get();
        TGlimmetWebColor color;
        TGlimmetCssLength thickness;
        const int32_t decorationStyle = CssKeywordIndex(value, decorationStyles);
        if (ParseColorOrAuto(value, color)) {
            style.StoreValue(psid_text_decoration_color, MakeColorValue(color, important));
            haveColor = true;
        } else if (ParseDecorationThickness(value, thickness)) {
            style.StoreValue(psid_text_decoration_thickness, MakeLengthValue(thickness, important));
            haveThickness = true;
        } else if (decorationStyle >= 0) {
            style.StoreValue(psid_text_decoration_style, MakeKeywordValue(decorationStyle, important));
            haveStyle = true;
        } else {
            // Only these three words count as giving a line. "none" still goes into lines but
            // leaves haveLine false, so the missing parts take the inherit branch below.
            haveLine = haveLine || CssKeywordIndex(value, "underline;overline;line-through") >= 0;
            // Line words are gathered and parsed together after the loop, because several may
            // combine, as in "underline overline". Cloning leaves the caller's tokens in place.
            lines.push_back(CloneCssToken(value));
        }
    }
    if (!lines.empty())
        style.StoreValue(psid_text_decoration_line,
                         MakeKeywordValue(static_cast<int32_t>(ParseDecorationLine(lines)), important));
    // With a line the parts not given take their initial values; without one they inherit.
    if (!haveColor) {
        // For "underline red" the color is already set, so only thickness and style are filled in,
        // each with its predefined value 0.
        if (haveLine)
            style.StoreValue(psid_text_decoration_color, MakeColorValue(TGlimmetWebColor::MakeCurrentColor(), important));
        else
            style.AddExpanded(psid_text_decoration_color, important);
    }
    if (!haveThickness) {
        if (haveLine)
            style.StoreValue(psid_text_decoration_thickness, MakeLengthValue(MakePredefinedLength(0), important));
        else
            style.AddExpanded(psid_text_decoration_thickness, important);
    }
    if (!haveStyle) {
        if (haveLine)
            style.StoreValue(psid_text_decoration_style, MakeKeywordValue(0, important));
        else
            style.AddExpanded(psid_text_decoration_style, important);
    }
}

// A color may stand anywhere and is stored at once; the remaining tokens form the style text.
// "filled red dot" gives the color red and the style "filled dot". Unlike text decoration, a part
// that is not given is not stored at all.
void ParseTextEmphasis(TGlimmetStyle& style, TGlimmetCssTokenSpan values, bool important) {
    std::string words;
    for (const auto& item : values) {
        const TGlimmetCssToken* const value = item.get();
        TGlimmetWebColor color;
        if (ParseColorOrAuto(value, color)) {
            style.StoreValue(psid_text_emphasis_color, MakeColorValue(color, important));
            continue;
        }
        if (value == nullptr) continue;
        // Idents and strings contribute their Text directly; any other token is turned back into
        // CSS text.
        const std::string word =
            IsIdent(value) || IsString(value) ? std::string(value->Text) : CssTokenToText(*value, true);
        words += (words.empty() ? "" : " ") + word;
    }
    if (!words.empty()) style.StoreValue(psid_text_emphasis_style, MakeTextValue(std::move(words), important));
}

}  // namespace quenvail::html
