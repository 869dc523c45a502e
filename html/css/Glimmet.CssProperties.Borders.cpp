// The used borders and corner radii that painting works with.

#include <algorithm>

#include "html/css/Glimmet.CssProperties.h"

namespace quenvail::html {
namespace {

// Member pointers to one corner's two radii, so that a loop can treat the four corners alike.
struct Corner {
    float TGlimmetBorderRadii::*x;
    float TGlimmetBorderRadii::*y;
};
// The order, clockwise from the top left, is also the index order of the array CalcBorderRadii
// reads; changing one without the other would swap corners.
constexpr Corner kCorners[4] = {{&TGlimmetBorderRadii::topLeftX, &TGlimmetBorderRadii::topLeftY},
                                {&TGlimmetBorderRadii::topRightX, &TGlimmetBorderRadii::topRightY},
                                {&TGlimmetBorderRadii::bottomRightX, &TGlimmetBorderRadii::bottomRightY},
                                {&TGlimmetBorderRadii::bottomLeftX, &TGlimmetBorderRadii::bottomLeftY}};

// Adds sign × the adjacent side widths to each radius, then clamps.
void ShiftBorderRadii(TGlimmetBorderRadii& radii, const TGlimmetMargins& widths, float sign) {
    // An x radius moves with the left or right width, a y radius with the top or bottom one. With
    // sign -1, a radius of 10 beside a width of 4 becomes 6.
    radii.topLeftX += sign * widths.left;
    radii.topLeftY += sign * widths.top;
    radii.topRightX += sign * widths.right;
    radii.topRightY += sign * widths.top;
    radii.bottomRightX += sign * widths.right;
    radii.bottomRightY += sign * widths.bottom;
    radii.bottomLeftX += sign * widths.left;
    radii.bottomLeftY += sign * widths.bottom;
    // A width larger than the radius gives a negative result, which becomes 0 here: 3 - 5 = -2
    // ends as a square corner.
    ClampBorderRadii(radii);
}

// Integer halving: 255 gives 127, and 0 stays 0.
uint8_t Darker(uint8_t c) { return static_cast<uint8_t>(c / 2); }

// Goes half the way to 255, so it cannot overflow: 0 gives 127, 100 gives 177, 255 stays.
uint8_t Lighter(uint8_t c) { return static_cast<uint8_t>(c + (255 - c) / 2); }

// Replaces an inset or outset side by a solid one of a shaded colour; a side of another style is
// left alone.
void Shade(TGlimmetBorderSide& side, bool darkWhenInset) {
    if (side.style != kBorderStyleInset && side.style != kBorderStyleOutset) return;
    // For a side passed true, inset darkens and outset lightens. For a side passed false both
    // tests flip, so outset darkens.
    const bool darken = (side.style == kBorderStyleInset) == darkWhenInset;
    uint8_t (*const shade)(uint8_t) = darken ? Darker : Lighter;
    side.color.red = shade(side.color.red);
    side.color.green = shade(side.color.green);
    side.color.blue = shade(side.color.blue);
    // The channels now hold a finished shade, so the side must no longer be marked as following
    // the text colour.
    side.color.isCurrentColor = false;
    side.style = kBorderStyleSolid;
}

}  // namespace

// Removes negative radii only; the upper limit depends on the box size and is applied by
// FitBorderRadii.
void ClampBorderRadii(TGlimmetBorderRadii& radii) {
    for (const Corner& corner : kCorners) {
        radii.*corner.x = std::max(radii.*corner.x, 0.0f);
        radii.*corner.y = std::max(radii.*corner.y, 0.0f);
    }
}

// Limits each corner by itself to half the box, scaling x and y by one factor to keep the curve's
// proportions. In a 100 by 40 box a corner of 30 and 30 gets min(50/30, 20/30), about 0.67, and
// becomes 20 and 20.
void FitBorderRadii(TGlimmetBorderRadii& radii, float width, float height) {
    ClampBorderRadii(radii);
    const float halfWidth = width / 2;
    const float halfHeight = height / 2;
    for (const Corner& corner : kCorners) {
        float& x = radii.*corner.x;
        float& y = radii.*corner.y;
        // Without this test a small corner would be enlarged, because its factor would exceed 1.
        if (x <= halfWidth && y <= halfHeight) continue;
        // The tests against 0 avoid a division by zero; a zero radius puts no limit on the factor.
        float factor = x > 0 ? halfWidth / x : 1;
        if (y > 0) factor = std::min(factor, halfHeight / y);
        x *= factor;
        y *= factor;
    }
}

// Does not undo DeflateBorderRadii once a radius was cut to 0: 3 deflated by 5 gives 0, and
// inflating that gives 5.
void InflateBorderRadii(TGlimmetBorderRadii& radii, const TGlimmetMargins& widths) {
    ShiftBorderRadii(radii, widths, 1);
}

void DeflateBorderRadii(TGlimmetBorderRadii& radii, const TGlimmetMargins& widths) {
    ShiftBorderRadii(radii, widths, -1);
}

// Percentages of an x radius refer to the width, those of a y radius to the height. Entries 2i and
// 2i + 1 of the array belong to corner i.
TGlimmetBorderRadii CalcBorderRadii(TGlimmetCssBorderRadii radii, float width, float height) {
    TGlimmetBorderRadii result;
    for (size_t i = 0; i < 4; ++i) {
        result.*kCorners[i].x = TGlimmetCssLength::CalcPercent(radii[2 * i], width);
        result.*kCorners[i].y = TGlimmetCssLength::CalcPercent(radii[2 * i + 1], height);
    }
    FitBorderRadii(result, width, height);
    return result;
}

bool CssBordersHaveWidth(const TGlimmetCssBorders& borders) {
    return borders.left.width.Value() != 0 || borders.right.width.Value() != 0 || borders.top.width.Value() != 0 ||
           borders.bottom.width.Value() != 0;
}

TGlimmetBorderSide DefaultBorder() { return TGlimmetBorderSide{0, 0, TransparentColor}; }

// Takes the width's bare number, so the unit must have been resolved to pixels before.
TGlimmetBorderSide BorderSideFromCss(const TGlimmetCssBorder& side) {
    return TGlimmetBorderSide{side.width.Value(), side.style, side.color};
}

void ClearBorders(TGlimmetBorders& borders) {
    borders.left = borders.top = borders.right = borders.bottom = DefaultBorder();
    borders.radii = ZeroBorderRadii();
}

// The radii are reset too, so set them after this call. The colour must not refer into the same
// borders, since they are cleared before it is read.
void SetAllBorders(TGlimmetBorders& borders, uint8_t style, const TGlimmetWebColor& color, float width) {
    ClearBorders(borders);
    borders.left = borders.top = borders.right = borders.bottom = TGlimmetBorderSide{width, style, color};
}

// Leaves borders.radii untouched; they need the box size and come from CalcBorderRadii.
void BordersFromCss(TGlimmetBorders& borders, const TGlimmetCssBorders& css) {
    borders.left = BorderSideFromCss(css.left);
    borders.top = BorderSideFromCss(css.top);
    borders.right = BorderSideFromCss(css.right);
    borders.bottom = BorderSideFromCss(css.bottom);
}

bool BordersHaveWidth(const TGlimmetBorders& borders) {
    return borders.left.width != 0 || borders.top.width != 0 || borders.right.width != 0 || borders.bottom.width != 0;
}

// Afterwards no side is inset or outset, so a second call changes nothing.
void AdjustInsetOutsetColors(TGlimmetBorders& borders) {
    // Light falls from the top left: an inset box is dark there, an outset one dark opposite.
    Shade(borders.left, true);
    Shade(borders.top, true);
    Shade(borders.right, false);
    Shade(borders.bottom, false);
}

}  // namespace quenvail::html
