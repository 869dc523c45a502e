// The used borders and corner radii: clamping and fitting each corner to the box, growing
// and shrinking by the side widths, percentages against width and height, the sides from
// the computed ones, and the inset and outset shading.

#include <gtest/gtest.h>

#include <array>

#include "html/css/Glimmet.CssProperties.h"

namespace quenvail::html {
namespace {

std::array<float, 8> Radii(const TGlimmetBorderRadii& r) {
    return {r.topLeftX,     r.topLeftY,     r.topRightX,   r.topRightY,
            r.bottomRightX, r.bottomRightY, r.bottomLeftX, r.bottomLeftY};
}

TGlimmetBorderRadii MakeRadii(const std::array<float, 8>& v) {
    return TGlimmetBorderRadii{v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]};
}

TEST(CssBorders, FitsEachCornerOnItsOwn) {
    struct Case {
        std::array<float, 8> in;
        float width, height;
        std::array<float, 8> out;
    };
    const Case cases[] = {
        // Only the corner that overflows is scaled, keeping its shape.
        {{80, 10, 5, 5, 0, 0, 0, 0}, 100, 100, {50, 6.25f, 5, 5, 0, 0, 0, 0}},
        {{10, 80, 0, 0, 0, 0, 0, 0}, 100, 100, {6.25f, 50, 0, 0, 0, 0, 0, 0}},
        // Both radii too long: the tighter factor wins.
        {{0, 0, 100, 200, 0, 0, 0, 0}, 100, 100, {0, 0, 25, 50, 0, 0, 0, 0}},
        // A zero x radius with a long y radius: only the y factor applies.
        {{0, 0, 0, 0, 0, 120, 0, 0}, 100, 100, {0, 0, 0, 0, 0, 50, 0, 0}},
        // Negative radii are cleared first; a fitting corner is untouched.
        {{-5, 3, 0, 0, 0, 0, 50, 50}, 100, 100, {0, 3, 0, 0, 0, 0, 50, 50}},
        // An empty box leaves no room at all.
        {{4, 4, 0, 0, 0, 0, 0, 0}, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        TGlimmetBorderRadii r = MakeRadii(c.in);
        FitBorderRadii(r, c.width, c.height);
        EXPECT_EQ(Radii(r), c.out) << c.in[0] << " " << c.in[1] << " on " << c.width << "x" << c.height;
    }
}

TEST(CssBorders, InflatesAndDeflatesByAdjacentSides) {
    TGlimmetMargins widths;
    widths.left = 1;
    widths.right = 2;
    widths.top = 3;
    widths.bottom = 4;
    TGlimmetBorderRadii r = MakeRadii({10, 10, 10, 10, 10, 10, 10, 10});
    InflateBorderRadii(r, widths);
    EXPECT_EQ(Radii(r), (std::array<float, 8>{11, 13, 12, 13, 12, 14, 11, 14}));
    r = MakeRadii({2, 2, 2, 2, 2, 2, 2, 2});
    DeflateBorderRadii(r, widths);
    EXPECT_EQ(Radii(r), (std::array<float, 8>{1, 0, 0, 0, 0, 0, 1, 0}));
    EXPECT_FALSE(BorderRadiiNonZero(ZeroBorderRadii()));
}

TEST(CssBorders, ResolvesRadiusLengthsAgainstTheBox) {
    const TGlimmetCssLength px10 = MakeCssLength(TGlimmetCssUnits::cssUnitsPx, 10);
    const TGlimmetCssLength half = MakeCssLength(TGlimmetCssUnits::cssUnitsPercentage, 50);
    const TGlimmetCssLength all = MakeCssLength(TGlimmetCssUnits::cssUnitsPercentage, 100);
    const TGlimmetCssLength none;
    // x radii take the width, y radii the height; 100% of both is fitted back to half.
    const std::array<TGlimmetCssLength, 8> lengths = {half, half, px10, none, all, all, none, px10};
    const TGlimmetBorderRadii r = CalcBorderRadii(lengths, 200, 100);
    EXPECT_EQ(Radii(r), (std::array<float, 8>{100, 50, 10, 0, 100, 50, 0, 10}));
}

TEST(CssBorders, TakesSidesFromComputedBorders) {
    TGlimmetCssBorders css;
    EXPECT_FALSE(CssBordersHaveWidth(css));
    css.bottom.width = MakeCssLength(TGlimmetCssUnits::cssUnitsPx, 2);
    css.bottom.style = kBorderStyleSolid;
    css.bottom.color = MakeWebColor(1, 2, 3);
    css.left.width = MakePredefinedLength(1);  // a keyword width counts as no width
    EXPECT_TRUE(CssBordersHaveWidth(css));

    TGlimmetBorders borders;
    SetAllBorders(borders, kBorderStyleInset, WhiteColor, 7);
    borders.radii.topLeftX = 4;
    BordersFromCss(borders, css);
    EXPECT_EQ(borders.bottom.width, 2);
    EXPECT_EQ(borders.bottom.style, kBorderStyleSolid);
    EXPECT_EQ(borders.bottom.color, MakeWebColor(1, 2, 3));
    EXPECT_EQ(borders.left.width, 0);
    EXPECT_EQ(borders.top.style, 0);
    EXPECT_EQ(borders.radii.topLeftX, 4);  // the radii are not the sides' business
    EXPECT_TRUE(BordersHaveWidth(borders));

    ClearBorders(borders);
    EXPECT_FALSE(BordersHaveWidth(borders));
    EXPECT_EQ(borders.radii.topLeftX, 0);
    EXPECT_EQ(borders.right.color, TransparentColor);
    EXPECT_EQ(borders.right.color.alpha, 0);
}

TEST(CssBorders, ShadesInsetAndOutsetSides) {
    struct Case {
        uint8_t style;
        TGlimmetWebColor color;
        TGlimmetWebColor topLeft, bottomRight;
    };
    const Case cases[] = {
        {kBorderStyleOutset, WhiteColor, WhiteColor, MakeWebColor(127, 127, 127)},
        {kBorderStyleInset, BlackColor, BlackColor, MakeWebColor(127, 127, 127)},
        {kBorderStyleInset, MakeWebColor(200, 100, 1, 80), MakeWebColor(100, 50, 0, 80),
         MakeWebColor(227, 177, 128, 80)},
    };
    for (const Case& c : cases) {
        TGlimmetBorders borders;
        SetAllBorders(borders, c.style, c.color, 1);
        AdjustInsetOutsetColors(borders);
        for (const TGlimmetBorderSide* side : {&borders.top, &borders.left}) {
            EXPECT_EQ(side->color, c.topLeft);
            EXPECT_EQ(side->color.alpha, c.topLeft.alpha);
            EXPECT_EQ(side->style, kBorderStyleSolid);
        }
        for (const TGlimmetBorderSide* side : {&borders.bottom, &borders.right}) {
            EXPECT_EQ(side->color, c.bottomRight);
            EXPECT_EQ(side->color.alpha, c.bottomRight.alpha);
        }
    }

    // The current-colour marker is shaded into a plain colour; other styles stay as they are.
    TGlimmetBorders borders;
    SetAllBorders(borders, kBorderStyleSolid, MakeWebColor(10, 20, 30), 1);
    borders.top.style = kBorderStyleOutset;
    borders.top.color = CurrentColor;
    AdjustInsetOutsetColors(borders);
    EXPECT_FALSE(borders.top.color.isCurrentColor);
    EXPECT_EQ(borders.top.color, MakeWebColor(127, 127, 127));
    EXPECT_EQ(borders.left.color, MakeWebColor(10, 20, 30));
    EXPECT_EQ(borders.left.style, kBorderStyleSolid);
}

}  // namespace
}  // namespace quenvail::html
