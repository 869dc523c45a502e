// Colour points from CSS stops: default positions, clamping, hints, the extension to 0..1,
// transparent stops, repetition with its degenerate and capped cases, the average colour
// and the stop lengths as fractions.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "html/base/Glimmet.StringIds.h"
#include "html/media/Glimmet.Gradient.h"
#include "html/media/Glimmet.GradientLayer.h"
#include "html/media/tests/GradientTestText.h"

using namespace quenvail::html;

namespace {

// Writes each point as offset:colour, with h and the hint behind it when there is one, so a whole
// list fits into one string of the table. The colour shows its alpha when it is not full, as in
// FF000080.
std::string PointsText(const TGlimmetGradientBase& layer) {
    std::string text;
    for (const TGlimmetColorPoint& p : layer.colorPoints) {
        if (!text.empty()) text += ' ';
        text += NumberText(p.offset) + ":" + ColorText(p.color);
        if (p.hasHint) text += "h" + NumberText(p.hint);
    }
    return text;
}

// The points of the gradient text on a gradient of that length.
std::string Points(const char* css, float length, const TGlimmetWebColor& current = MakeWebColor(0, 128, 0)) {
    const TGlimmetCssTokenList values = ParseGradientText(css);
    const std::unique_ptr<TGlimmetGradient> gradient = ParseGradientFunction(values[0].get());
    // The two words tell a text the parser refuses from one whose stops SetColorStops refuses.
    // Neither can be mistaken for a list of points.
    if (gradient == nullptr) return "unparsed";
    TGlimmetGradientBase layer;
    if (!layer.SetColorStops(gradient->kind, gradient->colorStops, current, length)) return "refused";
    return PointsText(layer);
}

// Stops without a position are spread evenly between their neighbours, so lime before blue 90%
// falls at 0.45. A position below an earlier one is raised to it, so blue 20% after red 50% starts
// at 0.5. A transparent stop between two colours becomes two points, each with its neighbour's
// colour at alpha 0, so the fade does not pass through another hue.
TEST(GradientColorPoints, StopTable) {
    struct {
        const char* css;
        // Turns px into fractions: on a length of 50, calc(10px + 10%) is 0.2 + 0.1 = 0.3. The
        // conic rows use 0, as their angles and percentages need no length.
        float length;
        // In the repeating rows copies are added until offset 1 is reached, so the last may end
        // past it: red 30% to blue 60% has a period of 0.3 and ends at 1.2. Stops that all fall on
        // one position have no period and give their average colour from 0 to 1.
        const char* points;
    } const cases[] = {
        {"linear-gradient(red, blue)", 100, "0:FF0000 1:0000FF"},
        {"linear-gradient(red 50%, blue 20%)", 100, "0:FF0000 0.5:FF0000 0.5:0000FF 1:0000FF"},
        {"linear-gradient(red, lime, blue 90%)", 100, "0:FF0000 0.45:00FF00 0.9:0000FF 1:0000FF"},
        {"linear-gradient(red, lime, yellow, blue 60px)", 200, "0:FF0000 0.1:00FF00 0.2:FFFF00 0.3:0000FF 1:0000FF"},
        {"linear-gradient(red 0%, 30%, blue 100%)", 100, "0:FF0000h0.3 1:0000FF"},
        {"linear-gradient(red 0%, 150%, blue 100%)", 100, "0:FF0000h1 1:0000FF"},
        {"linear-gradient(red 40%, -20%, blue 100%)", 100, "0:FF0000 0.4:FF0000h0.4 1:0000FF"},
        {"linear-gradient(red, transparent, blue)", 100, "0:FF0000 0.5:FF000000 0.5:0000FF00 1:0000FF"},
        {"linear-gradient(transparent, blue)", 100, "0:0000FF00 1:0000FF"},
        {"linear-gradient(red, transparent)", 100, "0:FF0000 1:FF000000"},
        {"linear-gradient(currentcolor, blue 10px 20px)", 100, "0:008000 0.1:0000FF 0.2:0000FF 1:0000FF"},
        {"linear-gradient(red calc(10px + 10%), blue 90%)", 50, "0:FF0000 0.3:FF0000 0.9:0000FF 1:0000FF"},
        {"conic-gradient(red 90deg, blue 50%)", 0, "0:FF0000 0.25:FF0000 0.5:0000FF 1:0000FF"},
        {"conic-gradient(red, 0.25turn, blue)", 0, "0:FF0000h0.25 1:0000FF"},
        // Repeating forms: whole periods over 0..1.
        {"repeating-linear-gradient(red 0px, blue 10px)", 100,
         "0:FF0000 0.1:0000FF 0.1:FF0000 0.2:0000FF 0.2:FF0000 0.3:0000FF 0.3:FF0000 0.4:0000FF 0.4:FF0000 "
         "0.5:0000FF 0.5:FF0000 0.6:0000FF 0.6:FF0000 0.7:0000FF 0.7:FF0000 0.8:0000FF 0.8:FF0000 0.9:0000FF "
         "0.9:FF0000 1:0000FF"},
        {"repeating-linear-gradient(red 30%, blue 60%)", 100,
         "0:FF0000 0.3:0000FF 0.3:FF0000 0.6:0000FF 0.6:FF0000 0.9:0000FF 0.9:FF0000 1.2:0000FF"},
        {"repeating-linear-gradient(red, blue)", 100, "0:FF0000 1:0000FF"},
        {"repeating-linear-gradient(red 0, blue 0)", 100, "0:800080 1:800080"},
        {"repeating-linear-gradient(red 0, rgba(0,0,255,0) 0)", 100, "0:FF000080 1:FF000080"},
        {"repeating-linear-gradient(transparent 0, transparent 0)", 100, "0:00000000 1:00000000"},
    };
    for (const auto& c : cases) {
        // Names the row in a failure message; the loop goes on with the other rows.
        SCOPED_TRACE(c.css);
        EXPECT_EQ(Points(c.css, c.length), c.points);
    }
}

TEST(GradientColorPoints, RefusesWhatIsNoGradient) {
    TGlimmetGradientBase layer;
    std::vector<TGlimmetGradientColorStop> stops = {TGlimmetGradientColorStop::CreateColor(BlackColor)};
    // The stop is a proper colour, but the kind names no gradient. The next call turns this round,
    // with a proper kind and an empty list.
    EXPECT_FALSE(layer.SetColorStops(psid_none, stops, BlackColor, 10));
    EXPECT_FALSE(layer.SetColorStops(psid_linear_gradient, {}, BlackColor, 10));
    // Hints alone make no point.
    stops = {TGlimmetGradientColorStop::CreateHintAngle(30)};
    EXPECT_FALSE(layer.SetColorStops(psid_conic_gradient, stops, BlackColor, 0));
    // None of the three refusals leaves points behind in the layer.
    EXPECT_TRUE(layer.colorPoints.empty());
}

// Positions that are no number give 0; a hint that is no number is dropped.
TEST(GradientColorPoints, UnusablePositions) {
    TGlimmetGradientBase layer;
    const std::vector<TGlimmetGradientColorStop> stops = {
        TGlimmetGradientColorStop::CreateColorLength(BlackColor, MakeCssLength(TGlimmetCssUnits::cssUnitsPx, 5)),
        TGlimmetGradientColorStop::CreateHintLength(MakeCssLength(TGlimmetCssUnits::cssUnitsPx, 0)),
        TGlimmetGradientColorStop::CreateColorLength(WhiteColor, MakeCssLength(TGlimmetCssUnits::cssUnitsPx, 7)),
    };
    // On a length of 0 the position 5px is 5 / 0, which is infinite, and the hint 0px is 0 / 0,
    // which is not a number. Both colours therefore land on 0, the hint goes, and white is
    // repeated at 1 to fill the range.
    ASSERT_TRUE(layer.SetColorStops(psid_linear_gradient, stops, BlackColor, 0));
    EXPECT_EQ(PointsText(layer), "0:000000 0:FFFFFF 1:FFFFFF");
}

TEST(GradientColorPoints, LengthFractions) {
    const float pieces[] = {10, 50};
    const float percents[] = {0, 0};
    // A percentage does not need the length, so it holds even when that is 0.
    EXPECT_FLOAT_EQ(LengthToGradientFraction(MakeCssLength(TGlimmetCssUnits::cssUnitsPercentage, 25), 0), 0.25f);
    EXPECT_FLOAT_EQ(LengthToGradientFraction(MakeCssLength(TGlimmetCssUnits::cssUnitsPx, 25), 200), 0.125f);
    // The px part is 20 / 200 = 0.1 and the 10% is added to it.
    EXPECT_FLOAT_EQ(LengthToGradientFraction(MakeCalcLength(20, 10), 200), 0.2f);
    EXPECT_EQ(LengthToGradientFraction(MakeCalcLength(20, 10), 0), 0);
    const TGlimmetCssLength larger = MakeMathLength(TGlimmetMathKind::mkMax, pieces, 1, percents);
    // The larger of 10px and 50px is 50, half of the length.
    EXPECT_FLOAT_EQ(LengthToGradientFraction(larger, 100), 0.5f);
    EXPECT_EQ(LengthToGradientFraction(larger, 0), 0);
    // A plain px length on 0 is infinite, while the calc and max lengths above give 0.
    // SetColorStops has to cope with the infinite value itself.
    EXPECT_TRUE(std::isinf(LengthToGradientFraction(MakeCssLength(TGlimmetCssUnits::cssUnitsPx, 3), 0)));
}

// Weights by segment length, ends weighted by alpha, ties rounded to even.
TEST(GradientColorPoints, AverageColor) {
    TGlimmetGradientBase layer;
    layer.colorPoints = {MakeColorPoint(MakeWebColor(0, 0, 0), 0), MakeColorPoint(MakeWebColor(0, 0, 0), 0.75f),
                         MakeColorPoint(MakeWebColor(200, 100, 1), 1)};
    // Segment weights 0.75 and 0.25: the last colour carries 0.125 of the weight; green 12.5
    // rounds to 12.
    EXPECT_EQ(ColorText(layer.AverageColor(1)), "190C00");
    layer.colorPoints = {MakeColorPoint(MakeWebColor(1, 3, 5), 0), MakeColorPoint(MakeWebColor(2, 4, 6), 1)};
    EXPECT_EQ(ColorText(layer.AverageColor(1)), "020406");  // 1.5, 3.5, 5.5 to even
    layer.colorPoints = {MakeColorPoint(MakeWebColor(9, 9, 9, 77), 0.5f)};
    // A single point has no segment to weigh and gives back its own colour, alpha included.
    EXPECT_EQ(ColorText(layer.AverageColor(0)), "0909094D");
    layer.colorPoints = {MakeColorPoint(MakeWebColor(255, 0, 0, 255), 0),
                         MakeColorPoint(MakeWebColor(0, 0, 255, 1), 0)};
    // Period 0: equal weights.
    EXPECT_EQ(ColorText(layer.AverageColor(0)), "FE000180");
}

// A period shorter than 0.01 px is one colour; a period that would need more points than
// the budget is too (the copies could not reach the end of the gradient otherwise).
TEST(GradientColorPoints, RepetitionLimits) {
    // Calls ExpandRepeating directly on two points. The period is a fraction of the length, so the
    // period in px is the product of the two arguments.
    const auto repeated = [](float period, float length) {
        TGlimmetGradientBase layer;
        layer.colorPoints = {MakeColorPoint(MakeWebColor(255, 0, 0), 0),
                             MakeColorPoint(MakeWebColor(0, 0, 255), period)};
        layer.ExpandRepeating(length);
        return layer;
    };
    // The period is 0.000001 * 1000 = 0.001 px, below the limit of 0.01.
    EXPECT_EQ(PointsText(repeated(0.000001f, 1000)), "0:800080 1:800080");
    // Here the period is 0.02 px and long enough, but ten million copies of two points would go
    // over the budget.
    EXPECT_EQ(PointsText(repeated(0.0000001f, 200000)), "0:800080 1:800080");
    // Exactly the budget: 524,288 copies of two points.
    const TGlimmetGradientBase full = repeated(1.0f / 524288, 1048576);
    // Stops the test on a wrong count, since front and back below need a list that is not empty.
    ASSERT_EQ(full.colorPoints.size(), 1048576u);
    EXPECT_EQ(full.colorPoints.front().offset, 0);
    EXPECT_FLOAT_EQ(full.colorPoints.back().offset, 1);
    // The offsets must not fall anywhere, even where a copy begins at the place the one before it
    // ends. The assertion stops at the first bad pair, so a fault does not print a million
    // messages.
    for (size_t i = 1; i < full.colorPoints.size(); ++i)
        ASSERT_LE(full.colorPoints[i - 1].offset, full.colorPoints[i].offset) << i;
    // Conic layers are built with length 0 and judged as 6283 px long.
    EXPECT_EQ(repeated(0.000001f, 0).colorPoints.size(), 2u);
    EXPECT_EQ(repeated(0.25f, 0).colorPoints.size(), 8u);
}

TEST(GradientColorPoints, SplitTransparentPointsReadsTheGrowingList) {
    TGlimmetGradientBase layer;
    const TGlimmetWebColor clear = MakeWebColor(1, 2, 3, 0);
    layer.colorPoints = {MakeColorPoint(clear, 0), MakeColorPoint(MakeWebColor(255, 0, 0), 0.2f),
                         MakeColorPoint(clear, 0.4f), MakeColorPoint(clear, 0.6f),
                         MakeColorPoint(MakeWebColor(0, 0, 255), 0.8f), MakeColorPoint(clear, 1)};
    // The hint belongs to the stretch after point 2. When that point is split, the hint has to
    // move to the second half, next to the point that follows.
    layer.colorPoints[2].hint = 0.5f;
    layer.colorPoints[2].hasHint = true;
    layer.SplitTransparentPoints();
    // The clear end points take the colour of their one neighbour. The point at 0.4 becomes a
    // clear red and a copy of the next point's colour, 010203, because that neighbour is clear
    // too. The point at 0.6 then looks back at that inserted copy, so its first half is 010203 and
    // its second a clear blue.
    EXPECT_EQ(PointsText(layer),
              "0:FF000000 0.2:FF0000 0.4:FF000000 0.4:01020300h0.5 0.6:01020300 0.6:0000FF00 0.8:0000FF 1:0000FF00");
    TGlimmetGradientBase lone;
    lone.colorPoints = {MakeColorPoint(clear, 0.3f)};
    lone.SplitTransparentPoints();
    // With no neighbour to take a colour from, the point stays as it is.
    EXPECT_EQ(PointsText(lone), "0.3:01020300");
}

}  // namespace
