// The table element: its child filter and its hints in their fixed order.

#include "html/dom/Glimmet.ElTable.h"

#include <array>
#include <string_view>

#include "html/base/Glimmet.StringIds.h"
#include "html/base/Glimmet.Utils.h"
#include "html/dom/Glimmet.ElHints.h"

namespace quenvail::html {

namespace {

// One row of the frame attribute's lookup: the style is hinted for each property listed before
// kEnd.
struct TFrameHint {
    std::string_view frame;
    std::array<int32_t, 3> properties;  // kNoStringId ends the list
    std::string_view style;
};

constexpr int32_t kEnd = kNoStringId;

// The values from hsides down list the sides to switch off, not those to keep: above hides right,
// bottom and left and leaves the top alone. The array size must equal the number of rows: a spare
// row would have an empty frame and so match a table without the attribute.
constexpr std::array<TFrameHint, 7> kFrameHints = {{
    {"void", {psid_border_style, kEnd, kEnd}, "none"},
    {"border", {psid_border_style, kEnd, kEnd}, "solid"},
    {"box", {psid_border_style, kEnd, kEnd}, "solid"},
    {"hsides", {psid_border_left_style, psid_border_right_style, kEnd}, "none"},
    {"vsides", {psid_border_top_style, psid_border_bottom_style, kEnd}, "none"},
    {"above", {psid_border_right_style, psid_border_bottom_style, psid_border_left_style}, "none"},
    {"below", {psid_border_top_style, psid_border_right_style, psid_border_left_style}, "none"},
}};

}  // namespace

bool TGlimmetElTable::TakesChild(const TGlimmetElement& child) {
    switch (child.GetTag()) {
    case psid_caption:
    case psid_colgroup:
    case psid_thead:
    case psid_tbody:
    case psid_tfoot:
    // None makes a box, but each must work inside a table, where the tree builder puts all
    // but links; a style or link refused here would never queue its sheet.
    case psid_style:
    case psid_script:
    case psid_template:
    case psid_link:
        return true;
    // An input without a type reads as an empty string here and is refused like a visible one.
    case psid_input:
        return SameTextAscii(child.GetAttribute("type", ""), "hidden");
    default:
        return false;
    }
}

bool TGlimmetElTable::AppendChild(TGlimmetElement* element) {
    // The null test must come first, as TakesChild needs a reference. False tells the caller that
    // the table did not take the element.
    if (!element || !TakesChild(*element)) return false;
    return TGlimmetHtmlTag::AppendChild(element);
}

void TGlimmetElTable::ApplyAttributes() {
    // An absent attribute and an empty one both read as an empty string, and neither adds a hint.
    const std::string width = GetAttribute("width", "");
    if (!width.empty()) SetNonZeroLengthHint(psid_width, width);
    const std::string height = GetAttribute("height", "");
    if (!height.empty()) SetLengthHint(psid_height, height);
    const std::string spacing = GetAttribute("cellspacing", "");
    if (!spacing.empty()) SetIntegerPxHint(psid_border_spacing, spacing);
    const std::string border = GetAttribute("border", "");
    if (!border.empty()) SetIntegerPxHintOr(psid_border_width, border, 1);
    AddColorHint(*this, "bgcolor", psid_background_color);
    if (SameTextAscii(GetAttribute("align", ""), "center")) {
        AddTextHint(psid_margin_left, "auto");
        AddTextHint(psid_margin_right, "auto");
    }
    // Lower-cased because the keys of kFrameHints are compared byte for byte. An unknown value
    // matches no row and adds nothing.
    const std::string frame = LowerCaseAscii(GetAttribute("frame", ""));
    for (const TFrameHint& hint : kFrameHints) {
        if (frame != hint.frame) continue;
        for (const int32_t property : hint.properties)
            if (property != kEnd) AddTextHint(property, hint.style);
        break;
    }
    Rules = LowerCaseAscii(GetAttribute("rules", ""));
    CellPadding = GetAttribute("cellpadding", "");
    Border = border;
    // Other values, none included, stay in Rules for the cells but add no collapse hint.
    if (Rules == "all" || Rules == "rows" || Rules == "cols" || Rules == "groups")
        AddTextHint(psid_border_collapse, "collapse");
    // The base class comes last, so anything it adds follows the table's own hints.
    TGlimmetHtmlTag::ApplyAttributes();
}

}  // namespace quenvail::html
