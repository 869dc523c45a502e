// Paths and gradients of the cairo canvas compared with rsvg-convert's rendering of the same
// scenes (html/canvas/tests/scenes/path-*.svg and gradient-*.svg) at every drawing scale,
// within the harness's tolerance of 2 per premultiplied channel. gradient-conic.svg is
// written by scenes/make_conic_scene.py.

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>
#include <vector>

#include "html/canvas/tests/SceneHarness.h"

namespace quenvail::html {
namespace {

using scenetest::kRed;
using scenetest::kBlue;
using scenetest::kGreen;

using scenetest::ExpectScene;

// Appends one open figure to the canvas's current path. Nothing here calls BeginPath, so figures
// from successive calls pile up in one path until a fill or stroke consumes it. Callers that want
// the last edge joined call ClosePath themselves.
void Polyline(TGlimmetCanvas& canvas, std::initializer_list<std::pair<float, float>> points) {
    bool first = true;
    for (const auto& [x, y] : points) {
        if (first)
            canvas.MoveTo(x, y);
        else
            canvas.LineTo(x, y);
        first = false;
    }
}

// The five tips lie on a circle of radius 18 and are joined by skipping one each time: top, lower
// right, upper left, upper right, lower left. The edges therefore cross, and the middle is wound
// twice, which is what makes the two fill rules differ.
void Star(TGlimmetCanvas& canvas, float cx, float cy) {
    Polyline(canvas, {{cx, cy - 18},
                      {cx + 10.58f, cy + 14.56f},
                      {cx - 17.12f, cy - 5.56f},
                      {cx + 17.12f, cy - 5.56f},
                      {cx - 10.58f, cy + 14.56f}});
    canvas.ClosePath();
}

// The corners run in the same direction for any positive size, so a rectangle nested in another
// winds its inside twice instead of cancelling it.
void Rect(TGlimmetCanvas& canvas, float x, float y, float w, float h) {
    Polyline(canvas, {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}});
    canvas.ClosePath();
}

TEST(CairoPathScene, FillRules) {
    ExpectScene({"path-fillrules", 80, 40}, [](TGlimmetCairoCanvas& canvas) {
        Star(canvas, 20, 20);
        canvas.FillPath(kRed, false);
        Star(canvas, 60, 20);
        canvas.FillPath(kBlue, true);
        // Both rectangles go into one path before the fill. The inner one, 4..8 by 37..39, has
        // winding 2: non-zero fills it, while the even-odd pair further down leaves a hole there.
        Rect(canvas, 2, 36, 10, 4);
        Rect(canvas, 4, 37, 4, 2);
        canvas.FillPath(kGreen, false);
        Rect(canvas, 42, 36, 10, 4);
        Rect(canvas, 44, 37, 4, 2);
        canvas.FillPath(kGreen, true);
    });
}

TEST(CairoPathScene, Dashes) {
    ExpectScene({"path-dashes", 48, 48}, [](TGlimmetCairoCanvas& canvas) {
        constexpr TGlimmetWebColor navy{0, 0, 128, 255};
        // Sets caps and dashes anew for each line, because the stroke style outlasts the stroke
        // that used it.
        const auto line = [&](float y, std::vector<float> dashes, float offset, uint8_t cap, TGlimmetWebColor colour,
                              float width) {
            canvas.SetLineStyle(cap, 0);
            canvas.SetLineDash(dashes, offset);
            canvas.MoveTo(4, y);
            canvas.LineTo(44, y);
            canvas.StrokePath(colour, width);
        };
        line(6, {4, 2}, 0, 0, navy, 2);
        // Offset 1 starts the pattern one unit into its first dash: it covers 4..7, the gap 7..9,
        // and the next dash 9..13.
        line(12, {4, 2}, 1, 0, navy, 2);
        // Dotted and dashed: [0, 2] and [2, 2] times the width, round caps.
        line(18, {0, 4}, 0, 1, navy, 2);
        // Round caps add 1.5 at each end of a dash, so the first covers 2.5..11.5 and the gaps
        // shrink from 6 to 3.
        line(26, {6, 6}, 0, 1, {128, 0, 0, 255}, 3);
        canvas.SetLineStyle(2, 0);
        // Square caps lengthen each 5 unit dash to 7 and leave 1 of the gap. The outline is 92
        // long, 11.5 periods of 8, so the pattern does not meet itself evenly at the starting
        // corner.
        const float squareDashes[] = {5, 3};
        canvas.SetLineDash(squareDashes, 2);
        Rect(canvas, 6, 34, 36, 10);
        canvas.StrokePath(navy, 2);
    });
}

TEST(CairoPathScene, CapsAndJoins) {
    ExpectScene({"path-caps-joins", 96, 52}, [](TGlimmetCairoCanvas& canvas) {
        constexpr TGlimmetWebColor capColour{0x20, 0x40, 0x80, 255};
        constexpr TGlimmetWebColor joinColour{0x80, 0x20, 0x40, 255};
        // The ends show the cap: butt stops at 8 and 40, while round and square reach half a width
        // further, to 4 and 44. Rows 12 apart keep the 8 wide strokes from touching.
        for (const uint8_t cap : {0, 1, 2}) {
            canvas.SetLineStyle(cap, 0);
            const float y = 8 + 12.0f * cap;
            Polyline(canvas, {{8, y}, {40, y}});
            canvas.StrokePath(capColour, 8);
        }
        // An angle of 40deg: its miter is 2.9 widths long, past the limit, so it is bevelled.
        canvas.SetLineStyle(0, 0);
        Polyline(canvas, {{25, 38.5f}, {40, 44}, {25, 49.5f}});
        canvas.StrokePath(joinColour, 4);
        // The zigzag's corners are about 80deg, a miter of some 1.6 widths against the 2.9 of the
        // angle above, so join 0 shows pointed corners here.
        for (const uint8_t join : {0, 1, 2}) {
            canvas.SetLineStyle(0, join);
            const float y = 16.0f * join;
            Polyline(canvas, {{52, y + 16}, {62, y + 4}, {72, y + 16}, {82, y + 4}, {92, y + 16}});
            canvas.StrokePath(joinColour, 4);
        }
    });
}

TEST(CairoGradientScene, LinearBoxes) {
    ExpectScene({"gradient-boxes", 96, 48}, [](TGlimmetCairoCanvas& canvas) {
        TGlimmetLinearGradientLayer diagonal;
        // Gradient points are in canvas coordinates, not relative to the box: these are the
        // corners of the box filled below.
        diagonal.startPoint = {4, 4};
        diagonal.endPoint = {44, 44};
        diagonal.colorPoints = {MakeColorPoint(kRed, 0), MakeColorPoint({255, 255, 0, 255}, 0.5f),
                                MakeColorPoint(kBlue, 1)};
        canvas.FillLinearGradient({}, diagonal, 4, 4, 40, 40);
        TGlimmetLinearGradientLayer across;
        across.startPoint = {52, 0};
        across.endPoint = {92, 0};
        // Two stops at 0.3 make a hard edge at x = 52 + 0.3 * 40 = 64, so their order in the list
        // matters.
        across.colorPoints = {MakeColorPoint({0, 255, 0, 255}, 0), MakeColorPoint({0, 128, 128, 255}, 0.3f),
                              MakeColorPoint({255, 0, 255, 255}, 0.3f), MakeColorPoint({0, 0, 0, 255}, 1)};
        const TGlimmetBorderRadii radii{12, 12, 12, 12, 12, 12, 12, 12};
        canvas.FillLinearGradient(radii, across, 52, 4, 40, 40);
    });
}

TEST(CairoGradientScene, RadialAndElliptic) {
    ExpectScene({"gradient-radial", 96, 48}, [](TGlimmetCairoCanvas& canvas) {
        TGlimmetRadialGradientLayer round;
        round.center = {24, 24};
        // The circle just touches the box's sides; the corners lie beyond it and take the last
        // colour.
        round.radiusX = round.radiusY = 20;
        round.colorPoints = {MakeColorPoint(kRed, 0), MakeColorPoint({255, 255, 0, 255}, 0.5f),
                             MakeColorPoint(kBlue, 1)};
        canvas.FillRadialGradient({}, round, 4, 4, 40, 40);
        TGlimmetRadialGradientLayer elliptic;
        elliptic.center = {72, 24};
        // Unequal radii scale the distance per axis: (82, 24) and (72, 29) are both half way and
        // get the same mix. Above y = 14 and below y = 34 the box is plain green.
        elliptic.radiusX = 20;
        elliptic.radiusY = 10;
        elliptic.colorPoints = {MakeColorPoint({255, 255, 255, 255}, 0), MakeColorPoint(kGreen, 1)};
        canvas.FillRadialGradient({}, elliptic, 52, 4, 40, 40);
    });
}

TEST(CairoGradientScene, TransparentStopFadesWithoutDarkFringe) {
    ExpectScene({"gradient-fade", 48, 32}, [](TGlimmetCairoCanvas& canvas) {
        TGlimmetLinearGradientLayer fade;
        fade.startPoint = {4, 0};
        fade.endPoint = {44, 0};
        // Stops mix premultiplied, so half way, at x = 24, the bar is red at half alpha, about
        // (255, 127, 127) over white. The second bar lies below the white area and checks the
        // alpha itself.
        fade.colorPoints = {MakeColorPoint(TransparentColor, 0), MakeColorPoint(kRed, 1)};
        canvas.FillRect(WhiteColor, 0, 0, 48, 16);
        canvas.FillLinearGradient({}, fade, 4, 4, 40, 8);
        canvas.FillLinearGradient({}, fade, 4, 20, 40, 8);
    });
}

TEST(CairoGradientScene, RadialFillOfAPlainBoxIsClippedToTheSnappedBox) {
    ExpectScene({"gradient-radial-box", 36, 36}, [](TGlimmetCairoCanvas& canvas) {
        TGlimmetRadialGradientLayer g;
        g.center = {17, 17};
        g.radiusX = g.radiusY = 25;
        g.colorPoints = {MakeColorPoint(kRed, 0), MakeColorPoint(kBlue, 1)};
        // At scale 1 the box 2.2..32.2 snaps to 2..32, centred on 17. The radius of 25 exceeds the
        // 21.2 to its corners, so the gradient is still changing along every edge.
        canvas.FillRadialGradient({}, g, 2.2f, 2.2f, 30, 30);
    });
}

TEST(CairoGradientScene, ConicWedges) {
    ExpectScene({"gradient-conic", 144, 48}, [](TGlimmetCairoCanvas& canvas) {
        TGlimmetConicGradientLayer redToBlue;
        redToBlue.center = {24, 24};
        redToBlue.colorPoints = {MakeColorPoint(kRed, 0), MakeColorPoint(kBlue, 1)};
        canvas.FillConicGradient({}, redToBlue, 4, 4, 40, 40);

        TGlimmetConicGradientLayer inner;
        inner.center = {72, 24};
        // The turn starts straight up and runs clockwise. Up to 0.2 (72deg) the fill is plain red,
        // and from 0.6 (216deg) plain blue.
        inner.colorPoints = {MakeColorPoint(kRed, 0.2f), MakeColorPoint(kBlue, 0.6f)};
        const TGlimmetBorderRadii radii{10, 10, 10, 10, 10, 10, 10, 10};
        canvas.FillConicGradient(radii, inner, 52, 4, 40, 40);

        TGlimmetConicGradientLayer turned;
        turned.center = {110, 30};
        turned.startAngle = 45;
        // Offsets count from the start angle, so the jump from transparent to red at 0.5 falls at
        // 45 + 180 = 225deg.
        turned.colorPoints = {MakeColorPoint(kGreen, 0), MakeColorPoint({255, 255, 255, 0}, 0.5f),
                              MakeColorPoint(kRed, 0.5f), MakeColorPoint(kBlue, 1)};
        canvas.FillConicGradient({}, turned, 100, 4, 40, 40);
    });
}

TEST(CairoGradientScene, PathFillAndStroke) {
    ExpectScene({"path-gradients", 48, 48}, [](TGlimmetCairoCanvas& canvas) {
        // The fill's gradient runs 0..1 and its transform stretches it over 4..44.
        TGlimmetLinearGradientLayer fill;
        fill.startPoint = {0, 0};
        fill.endPoint = {1, 0};
        fill.colorPoints = {MakeColorPoint(kRed, 0), MakeColorPoint(kBlue, 1)};
        fill.hasTransform = true;
        // Maps x to 40x + 4, taking 0 to 4 and 1 to 44; the last two values are the translation.
        fill.transform = {40, 0, 0, 1, 4, 0};
        canvas.MoveTo(4, 44);
        canvas.LineTo(24, 4);
        canvas.CurveTo(30, 16, 36, 30, 44, 44);
        canvas.ClosePath();
        canvas.FillPathLinearGradient(fill, false);
        // A stroke takes the gradient's transform as a fill does: radius 48 about (24, 24).
        TGlimmetRadialGradientLayer stroke;
        stroke.center = {24, 24};
        stroke.radiusX = stroke.radiusY = 24;
        stroke.colorPoints = {MakeColorPoint({255, 255, 0, 255}, 0), MakeColorPoint(kGreen, 1)};
        stroke.hasTransform = true;
        // The translation of -24 keeps the centre in place: 2 * 24 - 24 = 24. The stroke's outer
        // corners are about 25.5 from it, just over half of 48; with the untransformed radius of
        // 24 they would already be plain green.
        stroke.transform = {2, 0, 0, 2, -24, -24};
        Rect(canvas, 8, 8, 32, 32);
        canvas.StrokePathRadialGradient(stroke, 4);
    });
}

}  // namespace
}  // namespace quenvail::html
