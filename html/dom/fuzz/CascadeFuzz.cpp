// Applies an author sheet from fuzz bytes to a fixed element tree, computes every element,
// then hovers one element and refreshes, and lets it go and refreshes again.
//
// Input: a set-up byte (the element to hover, modulo the element count; bit 7 leaves the
// sheet unindexed), then the sheet's text.
// Checks after each computation, on every element (generated ones included): each keyword
// field lies in its property's keyword list, the font size in 0..10000 and unitless, border
// widths whole pixels (or a percentage), the line height and opacity numbers, and no
// length context is left behind.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "html/base/Glimmet.StringIds.h"
#include "html/css/Glimmet.Stylesheet.h"
#include "html/dom/tests/StyledTree.h"
#include "tests/fuzz/FuzzTarget.h"

using namespace quenvail::html;

namespace CascadeFuzz {

using quenvail::fuzzing::Require;

constexpr std::string_view kDocument =
    "<!DOCTYPE html><html><body><ul class='a b'><li id=x>1</li> <li class=a>2</li><li style='color:red'></li>"
    "<li><b>3</b></li></ul><div class=c><p title=t><span>s</span><a href=#>link</a></p>"
    "<section id=s><div><i>deep</i></div></section></div><table><tr><td>a<td class='b c'>b</table></body></html>";

int32_t ListLength(int32_t id) {
    std::string_view list;
    if (!GetKeywordList(id, list)) return 0;
    int32_t count = 1;
    for (const char c : list) count += c == ';';
    return count;
}

void RequireKeyword(int32_t id, int32_t value) { Require(value >= 0 && value < ListLength(id)); }

void CheckBorder(const TGlimmetCssBorder& side) {
    RequireKeyword(psid_border_top_style, side.style);
    if (side.width.IsPredefined() || side.width.units == TGlimmetCssUnits::cssUnitsPercentage) return;
    Require(side.width.units == TGlimmetCssUnits::cssUnitsPx);
    Require(side.width.value == std::floor(side.width.value));
}

void CheckElement(const TGlimmetElement& element) {
    const TGlimmetCssProperties& p = element.Css();
    RequireKeyword(psid_position, static_cast<int32_t>(p.position));
    RequireKeyword(psid_display, static_cast<int32_t>(p.display));
    const std::pair<int32_t, int32_t> keywords[] = {
        {psid_visibility, p.visibility}, {psid_user_select, p.userSelect}, {psid_text_align, p.textAlign},
        {psid_overflow, static_cast<int32_t>(p.overflow)}, {psid_overflow_x, static_cast<int32_t>(p.overflowX)},
        {psid_white_space, p.whiteSpace}, {psid_appearance, p.appearance}, {psid_box_sizing, p.boxSizing},
        {psid_vertical_align, p.verticalAlign}, {psid_float, static_cast<int32_t>(p.cssFloat)},
        {psid_clear, p.clear}, {psid_text_transform, p.textTransform}, {psid_overflow_wrap, p.overflowWrap},
        {psid_border_collapse, p.borderCollapse}, {psid_table_layout, p.tableLayout},
        {psid_caption_side, p.captionSide}, {psid_list_style_type, p.listStyleType},
        {psid_list_style_position, p.listStylePosition}, {psid_font_style, p.fontStyle},
        {psid_font_variant, p.fontVariant}, {psid_flex_direction, p.flexDirection}, {psid_flex_wrap, p.flexWrap},
        {psid_justify_content, p.justifyContent}, {psid_align_items, p.alignItems},
        {psid_align_self, p.alignSelf}, {psid_align_content, p.alignContent},
        {psid_justify_items, p.justifyItems}, {psid_justify_self, p.justifySelf},
        {psid_text_decoration_style, p.textDecorationStyle}, {psid_border_top_style, p.outlineStyle}  // the outline uses the border styles,
    };
    for (const auto& keyword : keywords) RequireKeyword(keyword.first, keyword.second);
    if (element.IsText()) return;
    Require(p.fontSize.units == TGlimmetCssUnits::cssUnitsNone && !p.fontSize.IsPredefined());
    Require(p.fontSize.value >= 0 && p.fontSize.value <= 10000);
    for (const TGlimmetCssBorder* side : {&p.borders.left, &p.borders.top, &p.borders.right, &p.borders.bottom})
        CheckBorder(*side);
    Require(!std::isnan(p.lineHeightPx) && !std::isnan(p.opacity) && !std::isnan(p.outlineWidth));
    Require(p.aspectRatio == 0 || (p.aspectRatio >= 0.001f && p.aspectRatio <= 1000));
    Require(p.lengthContext == nullptr);
    (void)p.GetZIndex();
}

void CheckTree(const TGlimmetElement* root) {
    std::vector<const TGlimmetElement*> pending{root};
    while (!pending.empty()) {
        const TGlimmetElement* element = pending.back();
        pending.pop_back();
        CheckElement(*element);
        pending.insert(pending.end(), element->Children().begin(), element->Children().end());
    }
}

}  // namespace CascadeFuzz

QUENVAIL_FUZZ_TARGET(CascadeFuzz) {
    if (size == 0) return 0;
    SetPseudoElementFactory(testing::MakeGeneratedElement);
    testing::RecordingContainer container;
    container.Features.width = 800;
    container.Features.height = 600;
    testing::ElementTree tree = testing::BuildElementTree(kDocument, &container);
    const auto elements = tree.Elements();
    TGlimmetStylesheet sheet;
    sheet.Parse(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1), "", 0, nullptr, true);
    if ((data[0] & 0x80) == 0)
        sheet.SortAndIndex();
    else
        SortCssSelectors(sheet.Selectors);
    sheet.UpdateMedia(container.Features);
    tree.root->ApplyAttributes();
    tree.root->ApplyStylesheet(sheet);
    tree.root->ComputeStyles(true);
    CheckTree(tree.root);

    TGlimmetHtmlTag* hovered = elements[(data[0] & 0x7f) % elements.size()];
    std::vector<TGlimmetPosition> redraw;
    hovered->OnMouseOver();
    tree.root->RefreshDynamicStyles(redraw);
    CheckTree(tree.root);
    hovered->OnMouseLeave();
    tree.root->RefreshStyles();
    tree.root->ComputeStyles(true);
    CheckTree(tree.root);
    return 0;
}
