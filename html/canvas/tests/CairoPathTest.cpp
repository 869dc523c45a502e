// Paths and gradients of the cairo canvas read back through the pixels they leave: the figure
// rules, which operations consume the path, fill rules, the stroke style, and the colours
// the gradients give at chosen points.

#include <gtest/gtest.h>

#include <cstdlib>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "html/canvas/tests/SceneHarness.h"

namespace quenvail::html {
namespace {

using scenetest::kRed;
using scenetest::kBlue;
using scenetest::kRedPixel;
using scenetest::kBluePixel;

using scenetest::NewSurface;
using scenetest::PaintOn;
using scenetest::PixelAt;
using scenetest::TPixel;
using scenetest::TSceneDraw;
using scenetest::TSurface;

constexpr TPixel kClear{};

// One paint on a fresh 40 x 40 surface at the scale.
TSurface Paint(const TSceneDraw& draw, float scale = 1) {
    TSurface surface = NewSurface(static_cast<int32_t>(40 * scale), static_cast<int32_t>(40 * scale));
    TGlimmetCairoCanvas canvas;
    PaintOn(canvas, surface.get(), scale, draw);
    return surface;
}

int64_t PaintedPixels(cairo_surface_t* surface) {
    int64_t count = 0;
    for (int y = 0; y < cairo_image_surface_get_height(surface); ++y)
        for (int x = 0; x < cairo_image_surface_get_width(surface); ++x)
            if (PixelAt(surface, x, y).alpha != 0) ++count;
    return count;
}

void Square(TGlimmetCanvas& canvas, float x, float y, float size, bool clockwise) {
    canvas.MoveTo(x, y);
    if (clockwise) {
        canvas.LineTo(x + size, y);
        canvas.LineTo(x + size, y + size);
        canvas.LineTo(x, y + size);
    } else {
        canvas.LineTo(x, y + size);
        canvas.LineTo(x + size, y + size);
        canvas.LineTo(x + size, y);
    }
    canvas.ClosePath();
}

bool Near(const TPixel& a, const TPixel& b, int tolerance) {
    return std::abs(a.red - b.red) <= tolerance && std::abs(a.green - b.green) <= tolerance &&
           std::abs(a.blue - b.blue) <= tolerance && std::abs(a.alpha - b.alpha) <= tolerance;
}

// ---- Figures.

TEST(CairoPath, FigureRules) {
    struct Case {
        const char* name;
        TSceneDraw draw;
        int x, y;  // the pixel looked at
        TPixel expected;
    };
    const std::vector<Case> cases = {
        {"a first MoveTo begins a path without BeginPath",
         [](TGlimmetCairoCanvas& c) {
             Square(c, 10, 10, 20, true);
             c.FillPath(kRed, false);
         },
         20, 20, kRedPixel},
        {"a line after a close starts a new figure at the closed one's start",
         [](TGlimmetCairoCanvas& c) {
             // Upper-right half of the square, closed; then the lower-left half from (0, 0).
             c.MoveTo(0, 0);
             c.LineTo(40, 0);
             c.LineTo(40, 40);
             c.ClosePath();
             c.LineTo(0, 40);
             c.LineTo(40, 40);
             c.FillPath(kRed, false);
         },
         5, 35, kRedPixel},
        {"a curve after a close starts there as well",
         [](TGlimmetCairoCanvas& c) {
             c.MoveTo(0, 0);
             c.LineTo(40, 0);
             c.LineTo(40, 40);
             c.ClosePath();
             c.CurveTo(0, 40, 0, 40, 0, 40);
             c.LineTo(40, 40);
             c.FillPath(kRed, false);
         },
         5, 35, kRedPixel},
        {"segments before the first MoveTo add nothing",
         [](TGlimmetCairoCanvas& c) {
             c.BeginPath();
             c.LineTo(0, 40);
             c.LineTo(40, 40);
             c.CurveTo(40, 0, 40, 0, 40, 0);
             c.MoveTo(30, 0);
             c.LineTo(40, 0);
             c.LineTo(40, 10);
             c.FillPath(kRed, false);
         },
         10, 30, kClear},
        {"a MoveTo leaves the open figure to be filled as if closed",
         [](TGlimmetCairoCanvas& c) {
             c.MoveTo(0, 0);
             c.LineTo(20, 0);
             c.LineTo(20, 20);
             c.LineTo(0, 20);
             c.MoveTo(25, 25);
             c.LineTo(40, 25);
             c.LineTo(40, 40);
             c.FillPath(kBlue, false);
         },
         10, 10, kBluePixel},
        {"BeginPath drops a path not drawn",
         [](TGlimmetCairoCanvas& c) {
             Square(c, 0, 0, 40, true);
             c.BeginPath();
             c.MoveTo(30, 30);
             c.LineTo(40, 30);
             c.LineTo(40, 40);
             c.FillPath(kRed, false);
         },
         10, 10, kClear},
    };
    for (const Case& c : cases) {
        const TSurface surface = Paint(c.draw);
        EXPECT_EQ(PixelAt(surface.get(), c.x, c.y), c.expected) << c.name;
    }
}

// ---- Consuming.

TEST(CairoPath, ConsumingOperationsEndThePath) {
    struct Case {
        const char* name;
        TSceneDraw consume;
    };
    const std::vector<Case> cases = {
        {"FillPath", [](TGlimmetCairoCanvas& c) { c.FillPath(kBlue, false); }},
        {"FillPath in a transparent colour", [](TGlimmetCairoCanvas& c) { c.FillPath(TransparentColor, true); }},
        {"StrokePath", [](TGlimmetCairoCanvas& c) { c.StrokePath(kBlue, 1); }},
        {"StrokePath of width 0", [](TGlimmetCairoCanvas& c) { c.StrokePath(kBlue, 0); }},
        {"FillAndStrokePath", [](TGlimmetCairoCanvas& c) { c.FillAndStrokePath(kBlue, kBlue, false, 1); }},
        {"EndPath", [](TGlimmetCairoCanvas& c) { c.EndPath(); }},
        {"FillPathLinearGradient without colour points",
         [](TGlimmetCairoCanvas& c) { c.FillPathLinearGradient(TGlimmetLinearGradientLayer{}, false); }},
        {"StrokePathRadialGradient without colour points",
         [](TGlimmetCairoCanvas& c) { c.StrokePathRadialGradient(TGlimmetRadialGradientLayer{}, 2); }},
    };
    for (const Case& c : cases) {
        // The red fill after the consuming operation finds no path and draws nothing.
        const TSurface surface = Paint([&](TGlimmetCairoCanvas& canvas) {
            Square(canvas, 10, 10, 20, true);
            c.consume(canvas);
            canvas.LineTo(0, 0);
            canvas.LineTo(40, 40);
            canvas.FillPath(kRed, false);
        });
        EXPECT_NE(PixelAt(surface.get(), 20, 20), kRedPixel) << c.name;
    }
}

TEST(CairoPath, OutsideADrawingThePathStays) {
    TGlimmetCairoCanvas canvas;
    Square(canvas, 10, 10, 20, true);
    // None of these has a drawing to draw on, so none of them takes the path.
    canvas.FillPath(kBlue, false);
    canvas.StrokePath(kBlue, 2);
    canvas.EndPath();
    canvas.ClipToPath(false);
    canvas.FillPathLinearGradient(TGlimmetLinearGradientLayer{}, false);
    const TSurface surface = NewSurface(40, 40);
    PaintOn(canvas, surface.get(), 1, [](TGlimmetCairoCanvas& c) { c.FillPath(kRed, false); });
    EXPECT_EQ(PixelAt(surface.get(), 20, 20), kRedPixel);
    EXPECT_EQ(PaintedPixels(surface.get()), 400);
}

TEST(CairoPath, FillAndStrokeWithATransparentFillStrokesOnly) {
    const TSurface surface = Paint([](TGlimmetCairoCanvas& c) {
        Square(c, 10, 10, 20, true);
        c.FillAndStrokePath(TransparentColor, kBlue, false, 2);
    });
    EXPECT_EQ(PixelAt(surface.get(), 20, 20), kClear);
    EXPECT_EQ(PixelAt(surface.get(), 10, 20), kBluePixel);
    EXPECT_EQ(PixelAt(surface.get(), 20, 29), kBluePixel);

    // Both: the fill lies under the stroke.
    const TSurface both = Paint([](TGlimmetCairoCanvas& c) {
        Square(c, 10, 10, 20, true);
        c.FillAndStrokePath(kRed, kBlue, false, 2);
    });
    EXPECT_EQ(PixelAt(both.get(), 20, 20), kRedPixel);
    EXPECT_EQ(PixelAt(both.get(), 10, 20), kBluePixel);
}

// ---- Fill rules and clips.

TEST(CairoPath, FillRulesOfNestedSquares) {
    struct Case {
        bool innerClockwise, evenOdd;
        TPixel inner;
    };
    const Case cases[] = {
        {true, false, kRedPixel},  // same direction, non-zero: filled
        {true, true, kClear},      // even-odd: a hole either way
        {false, false, kClear},    // opposite directions cancel
        {false, true, kClear},
    };
    for (const Case& c : cases) {
        const TSurface surface = Paint([&](TGlimmetCairoCanvas& canvas) {
            Square(canvas, 0, 0, 40, true);
            Square(canvas, 10, 10, 20, c.innerClockwise);
            canvas.FillPath(kRed, c.evenOdd);
        });
        SCOPED_TRACE(std::string(c.innerClockwise ? "same direction" : "opposite") +
                     (c.evenOdd ? ", even-odd" : ", non-zero"));
        EXPECT_EQ(PixelAt(surface.get(), 20, 20), c.inner);
        EXPECT_EQ(PixelAt(surface.get(), 5, 5), kRedPixel);
    }
}

TEST(CairoPath, ClipToPathUntilRestore) {
    const TSurface surface = Paint([](TGlimmetCairoCanvas& c) {
        c.SaveState();
        Square(c, 0, 0, 40, true);
        Square(c, 10, 10, 20, true);
        c.ClipToPath(true);  // a frame 10 wide
        c.FillRect(kRed, 0, 0, 40, 40);
        c.RestoreState();
        c.FillRect(kBlue, 15, 15, 10, 10);
        // The clip consumed the path.
        c.FillPath(kBlue, false);
    });
    EXPECT_EQ(PixelAt(surface.get(), 5, 5), kRedPixel);
    EXPECT_EQ(PixelAt(surface.get(), 12, 12), kClear);
    EXPECT_EQ(PixelAt(surface.get(), 20, 20), kBluePixel);
    EXPECT_EQ(PaintedPixels(surface.get()), 40 * 40 - 20 * 20 + 10 * 10);
}

TEST(CairoPath, ClipToPathWithoutAPathOrWithAnEmptyOne) {
    // No path: nothing is recorded, and the fill is not clipped.
    const TSurface none = Paint([](TGlimmetCairoCanvas& c) {
        c.SaveState();
        c.ClipToPath(false);
        c.FillRect(kRed, 0, 0, 40, 40);
        c.RestoreState();
    });
    EXPECT_EQ(PaintedPixels(none.get()), 1600);
    // A begun path without figures clips everything away until the restore.
    const TSurface empty = Paint([](TGlimmetCairoCanvas& c) {
        c.SaveState();
        c.BeginPath();
        c.ClipToPath(false);
        c.FillRect(kRed, 0, 0, 40, 40);
        c.RestoreState();
        c.FillRect(kBlue, 0, 0, 10, 10);
    });
    EXPECT_EQ(PaintedPixels(empty.get()), 100);
}

TEST(CairoPath, NonFiniteCoordinatesDrawNothingAndLeaveTheContextUsable) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const TSurface surface = Paint([&](TGlimmetCairoCanvas& c) {
        Square(c, 0, 0, 40, true);
        c.LineTo(nan, 3);
        c.FillAndStrokePath(kRed, kRed, false, 2);
        c.FillRect(kBlue, 0, 0, 10, 10);
    });
    EXPECT_EQ(PaintedPixels(surface.get()), 100);
    EXPECT_EQ(PixelAt(surface.get(), 5, 5), kBluePixel);
}

// ---- Stroke style.

// The runs of painted pixels along row y, as [start, end) pairs.
std::vector<std::pair<int, int>> RunsOnRow(cairo_surface_t* surface, int y) {
    std::vector<std::pair<int, int>> runs;
    const int width = cairo_image_surface_get_width(surface);
    for (int x = 0; x < width; ++x) {
        if (PixelAt(surface, x, y).alpha < 128) continue;
        if (!runs.empty() && runs.back().second == x)
            runs.back().second = x + 1;
        else
            runs.emplace_back(x, x + 1);
    }
    return runs;
}

TEST(CairoPath, DashesAreInUserUnits) {
    struct Case {
        std::vector<float> dashes;
        float offset, scale;
        std::vector<std::pair<int, int>> runs;
    };
    const Case cases[] = {
        // [4, 2] at width 2 draws 4 pixels and leaves 2.
        {{4, 2}, 0, 1, {{0, 4}, {6, 10}, {12, 16}, {18, 20}}},
        {{4, 2}, 1, 1, {{0, 3}, {5, 9}, {11, 15}, {17, 20}}},
        // At scale 2 the same pattern covers twice the device pixels.
        {{4, 2}, 0, 2, {{0, 8}, {12, 20}, {24, 32}, {36, 40}}},
        // An odd count repeats: 3 on, 1 off, 3 on...
        {{3}, 0, 1, {{0, 3}, {6, 9}, {12, 15}, {18, 20}}},
    };
    for (const Case& c : cases) {
        const TSurface surface = Paint(
            [&](TGlimmetCairoCanvas& canvas) {
                canvas.SetLineDash(c.dashes, c.offset);
                canvas.MoveTo(0, 5);
                canvas.LineTo(20, 5);
                canvas.StrokePath(kRed, 2);
            },
            c.scale);
        EXPECT_EQ(RunsOnRow(surface.get(), static_cast<int>(5 * c.scale)), c.runs)
            << "offset " << c.offset << " at scale " << c.scale;
    }
}

TEST(CairoPath, RoundCapsShapeDashesToo) {
    const TSurface surface = Paint([](TGlimmetCairoCanvas& c) {
        c.SetLineStyle(1, 1);
        const float dashes[] = {4, 6};
        c.SetLineDash(dashes, 0);
        c.MoveTo(10, 10);
        c.LineTo(30, 10);
        c.StrokePath(kRed, 4);
    });
    // Each dash 10..14, 20..24 grows a half disc of radius 2 at both ends: 8..16, 18..26.
    EXPECT_EQ(RunsOnRow(surface.get(), 10), (std::vector<std::pair<int, int>>{{8, 16}, {18, 26}, {28, 32}}));
    // The corners of a dash's cap are round, not square.
    EXPECT_LT(PixelAt(surface.get(), 8, 8).alpha, 128);
}

TEST(CairoPath, UnusableDashesStrokeSolidAndLeaveTheContextUsable) {
    const std::vector<std::vector<float>> patterns = {
        {-1, 2}, {0, 0}, {std::numeric_limits<float>::infinity(), 1}, {std::numeric_limits<float>::quiet_NaN()}};
    for (const std::vector<float>& dashes : patterns) {
        const TSurface surface = Paint([&](TGlimmetCairoCanvas& c) {
            c.SetLineDash(dashes, 0);
            c.MoveTo(0, 5);
            c.LineTo(20, 5);
            c.StrokePath(kRed, 2);
            c.FillRect(kBlue, 0, 20, 10, 10);
        });
        EXPECT_EQ(RunsOnRow(surface.get(), 5), (std::vector<std::pair<int, int>>{{0, 20}}));
        EXPECT_EQ(PixelAt(surface.get(), 5, 25), kBluePixel);
    }
}

TEST(CairoPath, StrokeStyleDoesNotLeakIntoShapes) {
    // Round caps and dashes of a path stroke stay with the path.
    const TSurface surface = Paint([](TGlimmetCairoCanvas& c) {
        c.SetLineStyle(1, 1);
        const float dashes[] = {1, 3};
        c.SetLineDash(dashes, 0);
        c.MoveTo(0, 30);
        c.LineTo(10, 30);
        c.StrokePath(kRed, 2);
        c.DrawLine(kBlue, 0, 0, 5, 40, 5, 2);
    });
    EXPECT_EQ(RunsOnRow(surface.get(), 5), (std::vector<std::pair<int, int>>{{0, 40}}));
}

// ---- Gradients.

TGlimmetLinearGradientLayer Linear(float x0, float y0, float x1, float y1, std::vector<TGlimmetColorPoint> points) {
    TGlimmetLinearGradientLayer g;
    g.startPoint = {x0, y0};
    g.endPoint = {x1, y1};
    g.colorPoints = std::move(points);
    return g;
}

// The premultiplied mix of two straight colours, as a straight pixel.
TPixel PremultipliedMix(const TGlimmetWebColor& a, const TGlimmetWebColor& b, double f) {
    const double alpha = a.alpha + (b.alpha - a.alpha) * f;
    const auto channel = [&](int ca, int cb) {
        const double premultiplied = ca * a.alpha / 255.0 + (cb * b.alpha / 255.0 - ca * a.alpha / 255.0) * f;
        return alpha == 0 ? 0 : static_cast<int>(std::lround(premultiplied * 255 / alpha));
    };
    return {channel(a.red, b.red), channel(a.green, b.green), channel(a.blue, b.blue),
            static_cast<int>(std::lround(alpha))};
}

TEST(CairoGradient, StopsMixInPremultipliedForm) {
    struct Case {
        TGlimmetWebColor from, to;
    };
    const Case cases[] = {
        {{0, 0, 0, 0}, kRed},               // transparent black to red: no dark fringe
        {kBlue, {255, 255, 255, 0}},       // to transparent white: no light fringe
        {{255, 0, 0, 255}, {0, 0, 255, 51}},  // both visible, alphas apart
        {{0, 200, 0, 40}, {200, 0, 100, 220}},
    };
    for (const Case& c : cases) {
        const TSurface surface = Paint([&](TGlimmetCairoCanvas& canvas) {
            canvas.FillLinearGradient({}, Linear(0, 0, 40, 0, {MakeColorPoint(c.from, 0), MakeColorPoint(c.to, 1)}),
                                      0, 0, 40, 10);
        });
        for (const int x : {4, 10, 20, 30, 36}) {
            const TPixel expected = PremultipliedMix(c.from, c.to, (x + 0.5) / 40);
            const TPixel actual = PixelAt(surface.get(), x, 5);
            // Straight channels of faint pixels are coarse; judge them by the alpha scale.
            const int tolerance = 2 + 255 / std::max(actual.alpha, 1);
            EXPECT_TRUE(Near(actual, expected, tolerance))
                << "x " << x << ": " << ::testing::PrintToString(actual) << " against "
                << ::testing::PrintToString(expected);
        }
    }
}

TEST(CairoGradient, StopsOutsideTheUnitAndUnsorted) {
    // Points at -1 and 2 put the colour at 0 a third of the way and at 1 two thirds.
    const TSurface outside = Paint([](TGlimmetCairoCanvas& c) {
        c.FillLinearGradient({}, Linear(0, 0, 40, 0, {MakeColorPoint({0, 0, 0, 255}, -1),
                                                       MakeColorPoint({255, 255, 255, 255}, 2)}),
                             0, 0, 40, 10);
    });
    EXPECT_TRUE(Near(PixelAt(outside.get(), 0, 5), (TPixel{86, 86, 86, 255}), 3));
    EXPECT_TRUE(Near(PixelAt(outside.get(), 39, 5), (TPixel{169, 169, 169, 255}), 3));
    // Points given out of order are taken in order of their offsets.
    const TSurface unsorted = Paint([](TGlimmetCairoCanvas& c) {
        c.FillLinearGradient({}, Linear(0, 0, 40, 0, {MakeColorPoint(kBlue, 1), MakeColorPoint(kRed, 0)}), 0, 0, 40,
                             10);
    });
    EXPECT_TRUE(Near(PixelAt(unsorted.get(), 0, 5), kRedPixel, 8));
    EXPECT_TRUE(Near(PixelAt(unsorted.get(), 39, 5), kBluePixel, 8));
}

TEST(CairoGradient, FewerThanTwoPointsOrBadGeometryDrawNothing) {
    TGlimmetRadialGradientLayer flat;
    flat.center = {20, 20};
    flat.radiusX = 0;
    flat.radiusY = 10;
    flat.colorPoints = {MakeColorPoint(kRed, 0), MakeColorPoint(kBlue, 1)};
    TGlimmetConicGradientLayer single;
    single.center = {20, 20};
    single.colorPoints = {MakeColorPoint(kRed, 0)};
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const TSurface surface = Paint([&](TGlimmetCairoCanvas& c) {
        c.FillLinearGradient({}, Linear(0, 0, 40, 0, {MakeColorPoint(kRed, 0)}), 0, 0, 40, 40);
        c.FillLinearGradient({}, Linear(0, 0, nan, 0, {MakeColorPoint(kRed, 0), MakeColorPoint(kRed, 1)}), 0, 0, 40,
                             40);
        c.FillRadialGradient({}, flat, 0, 0, 40, 40);
        c.FillConicGradient({}, single, 0, 0, 40, 40);
        Square(c, 0, 0, 40, true);
        c.FillPathRadialGradient(flat, false);
        c.FillRect(kBlue, 0, 0, 5, 5);
    });
    EXPECT_EQ(PaintedPixels(surface.get()), 25);
}

TEST(CairoGradient, RadialFillOfAPlainBoxStaysInTheSnappedBox) {
    TGlimmetRadialGradientLayer g;
    g.center = {20, 20};
    g.radiusX = g.radiusY = 30;
    g.colorPoints = {MakeColorPoint(kRed, 0), MakeColorPoint(kBlue, 1)};
    // At 1.5, (4.2, 4.2, 20, 20) snaps to device pixels 6..36 on both axes.
    const TSurface surface = Paint([&](TGlimmetCairoCanvas& c) { c.FillRadialGradient({}, g, 4.2f, 4.2f, 20, 20); },
                                   1.5f);
    for (int y = 0; y < 60; ++y) {
        for (int x = 0; x < 60; ++x) {
            const bool inside = x >= 6 && x < 36 && y >= 6 && y < 36;
            ASSERT_EQ(PixelAt(surface.get(), x, y).alpha, inside ? 255 : 0) << x << ", " << y;
        }
    }
}

TEST(CairoGradient, EllipticRadialFill) {
    TGlimmetRadialGradientLayer g;
    g.center = {20, 20};
    g.radiusX = 20;
    g.radiusY = 10;
    g.colorPoints = {MakeColorPoint(kRed, 0), MakeColorPoint(kBlue, 1)};
    const TSurface surface = Paint([&](TGlimmetCairoCanvas& c) { c.FillRadialGradient({}, g, 0, 0, 40, 40); });
    // Half way out along each axis the colour is the same; past the ellipse it is the last.
    const TPixel alongX = PixelAt(surface.get(), 30, 20), alongY = PixelAt(surface.get(), 20, 25);
    EXPECT_TRUE(Near(alongX, alongY, 8)) << ::testing::PrintToString(alongX) << " " << ::testing::PrintToString(alongY);
    EXPECT_TRUE(Near(alongX, (TPixel{128, 0, 127, 255}), 10));
    EXPECT_EQ(PixelAt(surface.get(), 20, 35), kBluePixel);
}

TEST(CairoGradient, ConicWedges) {
    TGlimmetConicGradientLayer redToBlue;
    redToBlue.center = {20, 20};
    redToBlue.colorPoints = {MakeColorPoint(kRed, 0), MakeColorPoint(kBlue, 1)};
    TGlimmetConicGradientLayer inner = redToBlue;
    inner.colorPoints = {MakeColorPoint(kRed, 0.2f), MakeColorPoint(kBlue, 0.6f)};
    TGlimmetConicGradientLayer turned = redToBlue;
    turned.startAngle = 90;

    const TSurface a = Paint([&](TGlimmetCairoCanvas& c) { c.FillConicGradient({}, redToBlue, 0, 0, 40, 40); });
    // Just right of straight up is red, just left of it blue; every pixel is opaque.
    EXPECT_TRUE(Near(PixelAt(a.get(), 21, 2), kRedPixel, 4));
    EXPECT_TRUE(Near(PixelAt(a.get(), 18, 2), kBluePixel, 4));
    EXPECT_EQ(PaintedPixels(a.get()), 1600);
    // Half a turn: straight down is the midpoint.
    EXPECT_TRUE(Near(PixelAt(a.get(), 19, 38), (TPixel{128, 0, 127, 255}), 4));

    const TSurface b = Paint([&](TGlimmetCairoCanvas& c) { c.FillConicGradient({}, inner, 0, 0, 40, 40); });
    EXPECT_EQ(PixelAt(b.get(), 30, 5), kRedPixel);   // t near 0.12: the first colour
    EXPECT_EQ(PixelAt(b.get(), 5, 20), kBluePixel);  // t 0.75: the last colour
    EXPECT_EQ(PixelAt(b.get(), 5, 5), kBluePixel);   // t near 0.88

    const TSurface c = Paint([&](TGlimmetCairoCanvas& canvas) { canvas.FillConicGradient({}, turned, 0, 0, 40, 40); });
    // Started at 90deg: red just below straight right, blue just above.
    EXPECT_TRUE(Near(PixelAt(c.get(), 38, 21), kRedPixel, 4));
    EXPECT_TRUE(Near(PixelAt(c.get(), 38, 18), kBluePixel, 4));
}

TEST(CairoGradient, ConicFillKeepsToTheRoundedBox) {
    TGlimmetConicGradientLayer g;
    g.center = {20, 20};
    g.colorPoints = {MakeColorPoint(kRed, 0), MakeColorPoint(kRed, 1)};
    TGlimmetBorderRadii radii;
    radii.topLeftX = radii.topLeftY = 20;
    const TSurface surface = Paint([&](TGlimmetCairoCanvas& c) {
        c.FillConicGradient(radii, g, 0, 0, 40, 40);
        // The conic's clip went with it.
        c.FillRect(kBlue, 0, 0, 2, 2);
    });
    EXPECT_EQ(PixelAt(surface.get(), 1, 1), kBluePixel);
    EXPECT_EQ(PixelAt(surface.get(), 3, 3), kClear);
    EXPECT_EQ(PixelAt(surface.get(), 38, 1), kRedPixel);
    EXPECT_EQ(PixelAt(surface.get(), 20, 20), kRedPixel);
}

TEST(CairoGradient, PathFillsAndStrokesBothTakeTheGradientTransform) {
    // From 0 to 1 along x, stretched 40 times by the transform.
    TGlimmetLinearGradientLayer g = Linear(0, 0, 1, 0, {MakeColorPoint(kRed, 0), MakeColorPoint(kBlue, 1)});
    g.hasTransform = true;
    g.transform = {40, 0, 0, 1, 0, 0};
    const TSurface surface = Paint([&](TGlimmetCairoCanvas& c) {
        c.MoveTo(0, 0);
        c.LineTo(40, 0);
        c.LineTo(40, 20);
        c.LineTo(0, 20);
        c.FillPathLinearGradient(g, false);
        c.MoveTo(0, 30);
        c.LineTo(40, 30);
        c.StrokePathLinearGradient(g, 4);
    });
    // The stroke's gradient is stretched over 0..40 as the fill's is.
    for (const int y : {10, 30}) {
        EXPECT_TRUE(Near(PixelAt(surface.get(), 2, y), (TPixel{239, 0, 16, 255}), 4)) << y;
        EXPECT_TRUE(Near(PixelAt(surface.get(), 37, y), (TPixel{16, 0, 239, 255}), 4)) << y;
    }
}

TEST(CairoGradient, RadialPathFillWithTransformAndEvenOdd) {
    TGlimmetRadialGradientLayer g;
    g.center = {0, 0};
    g.radiusX = g.radiusY = 1;
    g.colorPoints = {MakeColorPoint(kRed, 0), MakeColorPoint(kBlue, 1)};
    g.hasTransform = true;
    g.transform = {20, 0, 0, 20, 20, 20};  // the unit circle becomes radius 20 at (20, 20)
    const TSurface surface = Paint([&](TGlimmetCairoCanvas& c) {
        Square(c, 0, 0, 40, true);
        Square(c, 15, 15, 10, true);
        c.FillPathRadialGradient(g, true);
    });
    EXPECT_EQ(PixelAt(surface.get(), 20, 20), kClear);
    EXPECT_TRUE(Near(PixelAt(surface.get(), 30, 20), (TPixel{128, 0, 127, 255}), 10));
    EXPECT_EQ(PixelAt(surface.get(), 1, 1), kBluePixel);
}

}  // namespace
}  // namespace quenvail::html

// ---- Geometry beyond what cairo's coordinates hold.

namespace quenvail::html {
namespace {

TEST(CairoPathFar, FillsAndClipsAreCutToTheTarget) {
    // Half planes bounded by far-off corners: wrapped coordinates would scatter them.
    const TSurface surface = Paint([](TGlimmetCairoCanvas& c) {
        c.MoveTo(-1e8f, -1e8f);
        c.LineTo(1e8f, 1e8f);
        c.LineTo(1e8f, -1e8f);
        c.ClosePath();
        c.FillPath(kRed, false);  // above the diagonal
        // Below y = 30 along a curve whose control points lie on that line.
        c.MoveTo(-1e7f, 30);
        c.CurveTo(-5e6f, 30, 5e6f, 30, 1e7f, 30);
        c.LineTo(1e7f, 1e7f);
        c.LineTo(-1e7f, 1e7f);
        c.FillPath(kBlue, true);
    });
    EXPECT_EQ(PixelAt(surface.get(), 30, 5), kRedPixel);
    EXPECT_EQ(PixelAt(surface.get(), 5, 20), kClear);
    EXPECT_EQ(PixelAt(surface.get(), 5, 35), kBluePixel);
    EXPECT_EQ(PixelAt(surface.get(), 38, 35), kBluePixel);
    // Rows 0..29: right of the diagonal and the half-covered diagonal itself; rows 30..39 whole.
    EXPECT_EQ(PaintedPixels(surface.get()), (40 + 11) * 30 / 2 + 10 * 40);

    const TSurface clipped = Paint([](TGlimmetCairoCanvas& c) {
        c.SaveState();
        c.MoveTo(-1e9f, -1e9f);
        c.LineTo(1e9f, -1e9f);
        c.LineTo(1e9f, 20);
        c.LineTo(-1e9f, 20);
        c.ClipToPath(false);
        c.FillRect(kRed, 0, 0, 40, 40);
        c.RestoreState();
    });
    EXPECT_EQ(PaintedPixels(clipped.get()), 40 * 20);
}

TEST(CairoPathFar, StrokesAreCutAndDashesKeepTheirPlaces) {
    const TSurface surface = Paint([](TGlimmetCairoCanvas& c) {
        // 6e7 is a whole number of [4, 2] periods: at x = 0 the pattern starts a dash.
        const float dashes[] = {4, 2};
        c.SetLineDash(dashes, 0);
        c.MoveTo(-6e7f, 5);
        c.LineTo(20, 5);
        c.StrokePath(kRed, 2);
        c.ClearLineDash();
        // A closed figure cut twice: its visible corner keeps its join.
        c.SetLineStyle(0, 0);
        c.MoveTo(30, 30);
        c.LineTo(1e8f, 30);
        c.LineTo(1e8f, 1e8f);
        c.LineTo(30, 1e8f);
        c.ClosePath();
        c.StrokePath(kBlue, 4);
    });
    EXPECT_EQ(RunsOnRow(surface.get(), 5), (std::vector<std::pair<int, int>>{{0, 4}, {6, 10}, {12, 16}, {18, 20}}));
    EXPECT_EQ(PixelAt(surface.get(), 28, 28), kBluePixel);  // the mitred corner
    EXPECT_EQ(PixelAt(surface.get(), 39, 31), kBluePixel);
    EXPECT_EQ(PixelAt(surface.get(), 29, 39), kBluePixel);
    EXPECT_EQ(PixelAt(surface.get(), 35, 35), kClear);
}

TEST(CairoPathFar, ConicWithAFarCentre) {
    TGlimmetConicGradientLayer g;
    g.center = {1e8f, 20};  // far to the right: the box lies at three quarters of the turn
    g.colorPoints = {MakeColorPoint(kRed, 0.5f), MakeColorPoint(kBlue, 0.8f)};
    const TSurface surface = Paint([&](TGlimmetCairoCanvas& c) { c.FillConicGradient({}, g, 0, 0, 40, 40); });
    // Above the centre the wedge ending at t = 271/360, below it the one ending at 270/360.
    EXPECT_TRUE(Near(PixelAt(surface.get(), 0, 0), (TPixel{40, 0, 215, 255}), 1));
    EXPECT_TRUE(Near(PixelAt(surface.get(), 39, 39), (TPixel{42, 0, 212, 255}), 1));
    EXPECT_EQ(PaintedPixels(surface.get()), 1600);
}

}  // namespace
}  // namespace quenvail::html

namespace quenvail::html {
namespace {

// Paths, strokes, clips and gradients from extreme values, in a seeded random order: none of
// them may put the caller's context into cairo's lasting error, and a fill afterwards shows.
TEST(CairoPathFar, ExtremeValuesLeaveTheContextUsable) {
    const float values[] = {0,     1,     -1,    0.5f,  1e-30f, 1e30f, 3e38f, -3e38f,  1e7f,
                            -1e7f, 4e6f,  8.4e6f, 33000, 20,     -20,   std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::infinity()};
    std::mt19937 random(20261214);
    std::string trace;  // the values of the round, for the failure message
    const auto pick = [&] {
        const float v = values[random() % std::size(values)];
        trace += std::to_string(v) + " ";
        return v;
    };
    TGlimmetCairoCanvas canvas;
    const TSurface surface = NewSurface(40, 40);
    for (int round = 0; round < 2000; ++round) {
        trace.clear();
        cairo_t* cr = cairo_create(surface.get());
        canvas.SetSize(40, 40);
        canvas.BeginPaint(cr);
        if (random() % 4 == 0) canvas.SetMatrix(pick(), pick(), pick(), pick(), pick(), pick());
        const float dashes[] = {pick(), pick()};
        if (random() % 2 == 0) canvas.SetLineDash(dashes, pick());
        canvas.SetLineStyle(static_cast<uint8_t>(random() % 3), static_cast<uint8_t>(random() % 3));
        for (int op = 0; op < 8; ++op) {
            switch (random() % 4) {
                case 0: canvas.MoveTo(pick(), pick()); break;
                case 1: canvas.LineTo(pick(), pick()); break;
                case 2: canvas.CurveTo(pick(), pick(), pick(), pick(), pick(), pick()); break;
                default: canvas.ClosePath(); break;
            }
        }
        TGlimmetLinearGradientLayer linear;
        linear.startPoint = {pick(), pick()};
        linear.endPoint = {pick(), pick()};
        linear.colorPoints = {MakeColorPoint(kRed, pick()), MakeColorPoint({0, 0, 255, 100}, pick())};
        linear.hasTransform = random() % 2 == 0;
        linear.transform = {pick(), pick(), pick(), pick(), pick(), pick()};
        TGlimmetRadialGradientLayer radial;
        radial.center = {pick(), pick()};
        radial.radiusX = pick();
        radial.radiusY = pick();
        radial.colorPoints = linear.colorPoints;
        TGlimmetConicGradientLayer conic;
        conic.center = {pick(), pick()};
        conic.startAngle = pick();
        conic.colorPoints = linear.colorPoints;
        const unsigned operation = random() % 8;
        trace += "| operation " + std::to_string(operation) + ": ";
        switch (operation) {
            case 0: canvas.FillAndStrokePath(kRed, kBlue, random() % 2 == 0, pick()); break;
            case 1: canvas.StrokePathLinearGradient(linear, pick()); break;
            case 2: canvas.FillPathRadialGradient(radial, true); break;
            case 3: canvas.FillPathLinearGradient(linear, false); break;
            case 4: canvas.ClipToPath(random() % 2 == 0); break;
            case 5: canvas.FillLinearGradient({}, linear, pick(), pick(), pick(), pick()); break;
            // Radii come fitted to their box (rounded corners are the shared path's concern).
            case 6: canvas.FillRadialGradient({4, 6}, radial, pick(), pick(), pick(), pick()); break;
            default: canvas.FillConicGradient({4, 6}, conic, pick(), pick(), pick(), pick()); break;
        }
        canvas.EndPath();
        canvas.EndPaint();
        ASSERT_EQ(cairo_status(cr), CAIRO_STATUS_SUCCESS) << "round " << round << ": " << cairo_status_to_string(cairo_status(cr)) << "; values " << trace;
        cairo_destroy(cr);
    }
    const TSurface after = NewSurface(40, 40);
    PaintOn(canvas, after.get(), 1, [](TGlimmetCairoCanvas& c) {
        Square(c, 0, 0, 10, true);
        c.FillPath(kBlue, false);
    });
    EXPECT_EQ(PaintedPixels(after.get()), 100);
}

}  // namespace
}  // namespace quenvail::html

namespace quenvail::html {
namespace {

// The same gradients drawn far from the origin or at a tiny scale, brought back by the
// transform, look as they do at home.
TEST(CairoPathFar, GradientsUnderFarOrTinyTransforms) {
    const auto draw = [](TGlimmetCairoCanvas& c, float offset, float unit) {
        TGlimmetRadialGradientLayer radial;
        radial.center = {offset + 20 * unit, offset + 20 * unit};
        radial.radiusX = 16 * unit;
        radial.radiusY = 8 * unit;
        radial.colorPoints = {MakeColorPoint(kRed, 0), MakeColorPoint({0, 0, 255, 128}, 1)};
        c.FillRadialGradient({}, radial, offset, offset, 40 * unit, 20 * unit);
        TGlimmetLinearGradientLayer linear = Linear(offset, 0, offset + 40 * unit, 0,
                                                    {MakeColorPoint(kBlue, 0), MakeColorPoint(kRed, 1)});
        linear.startPoint.y = linear.endPoint.y = offset;
        c.FillLinearGradient({}, linear, offset, offset + 20 * unit, 40 * unit, 20 * unit);
    };
    const TSurface home = Paint([&](TGlimmetCairoCanvas& c) { draw(c, 0, 1); });
    const TSurface far = Paint([&](TGlimmetCairoCanvas& c) {
        c.SetMatrix(1, 0, 0, 1, 3e7f, 3e7f);
        draw(c, -3e7f, 1);
    });
    const TSurface tiny = Paint([&](TGlimmetCairoCanvas& c) {
        c.SetMatrix(1e-6f, 0, 0, 1e-6f, 0, 0);
        draw(c, 0, 1e6f);
    });
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 40; ++x) {
            const TPixel expected = PixelAt(home.get(), x, y);
            ASSERT_TRUE(Near(PixelAt(far.get(), x, y), expected, 2)) << "far, " << x << ", " << y;
            ASSERT_TRUE(Near(PixelAt(tiny.get(), x, y), expected, 2)) << "tiny, " << x << ", " << y;
        }
    }
}

}  // namespace
}  // namespace quenvail::html
