// Paths cut to an area: the lengths that keep dashes in place, curves flattened only where
// they can show, and cut figures that keep the winding of every point inside.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "html/canvas/Glimmet.Canvas.Cairo.PathCut.h"

namespace quenvail::html {
namespace {

constexpr TPathBox kCutBox{0, 0, 100, 100};

TEST(CairoPathCut, CurvesOutsideBecomeChordsWithTheirArcLength) {
    // A quarter circle of radius 1000 far to the left, then a line into the box.
    constexpr double r = 1000, k = 0.5522847498 * r;
    TPathFlattener flattener(kCutBox, 0.05);
    flattener.MoveTo({-5000, 0});
    flattener.CurveTo({-5000, k}, {-5000 + r - k, r}, {-5000 + r, r});
    flattener.LineTo({50, r});
    const TFlatFigure& figure = flattener.Figures().front();
    ASSERT_EQ(figure.points.size(), 3u);  // the curve as one chord
    EXPECT_NEAR(figure.length[1], std::numbers::pi / 2 * r, 0.5);
    EXPECT_NEAR(figure.length[2], figure.length[1] + 4050, 1e-6);
}

TEST(CairoPathCut, CurvesThroughTheBoxAreFlattenedToTheTolerance) {
    TPathFlattener flattener(kCutBox, 0.05);
    flattener.MoveTo({0, 50});
    flattener.CurveTo({0, 0}, {100, 0}, {100, 50});
    const TFlatFigure& figure = flattener.Figures().front();
    EXPECT_GT(figure.points.size(), 8u);
    for (const TPathPoint& p : figure.points) {
        // Every point lies on the curve: x = 100 t^2 (3 - 2 t), y = 50 - 150 t (1 - t).
        const double t = [&] {
            double lo = 0, hi = 1;
            for (int i = 0; i < 60; ++i) {
                const double mid = (lo + hi) / 2, x = 100 * mid * mid * (3 - 2 * mid);
                (x < p.x ? lo : hi) = mid;
            }
            return lo;
        }();
        EXPECT_NEAR(p.y, 50 - 150 * t * (1 - t), 1e-6);
    }
}

TEST(CairoPathCut, OutlinePartsAndTheirLengths) {
    // An open line across the box: one part starting where it enters.
    TFlatFigure line{{{-50, 10}, {150, 10}}, {0, 200}, false};
    auto parts = CutOutline(line, kCutBox);
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_DOUBLE_EQ(parts[0].startLength, 50);
    EXPECT_DOUBLE_EQ(parts[0].points.front().x, 0);
    EXPECT_DOUBLE_EQ(parts[0].points.back().x, 100);

    // A closed figure leaving the box on two sides and coming back through its first point:
    // one part through that point, from where it enters to where it leaves.
    TFlatFigure closed{{{50, 50}, {500, 50}, {500, 500}, {50, 500}}, {0, 450, 900, 1350}, true};
    parts = CutOutline(closed, kCutBox);
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_FALSE(parts[0].closed);
    EXPECT_DOUBLE_EQ(parts[0].startLength, 1350 + 400);
    ASSERT_EQ(parts[0].points.size(), 3u);
    EXPECT_DOUBLE_EQ(parts[0].points[0].y, 100);
    EXPECT_DOUBLE_EQ(parts[0].points[1].x, 50);
    EXPECT_DOUBLE_EQ(parts[0].points[2].x, 100);

    // Inside: whole and still closed.
    TFlatFigure inside{{{10, 10}, {20, 10}, {20, 20}}, {0, 10, 20}, true};
    parts = CutOutline(inside, kCutBox);
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_TRUE(parts[0].closed);
    EXPECT_EQ(parts[0].points.size(), 3u);
}

// Winding number of the closed polygon around the point.
int Winding(const std::vector<TPathPoint>& polygon, TPathPoint p) {
    int winding = 0;
    for (size_t i = 0; i < polygon.size(); ++i) {
        const TPathPoint a = polygon[i], b = polygon[(i + 1) % polygon.size()];
        const double cross = (b.x - a.x) * (p.y - a.y) - (p.x - a.x) * (b.y - a.y);
        if (a.y <= p.y && b.y > p.y && cross > 0) ++winding;
        if (a.y > p.y && b.y <= p.y && cross < 0) --winding;
    }
    return winding;
}

TEST(CairoPathCut, CutPolygonsKeepTheWindingInside) {
    // A star with a doubly wound middle and arms reaching far out of the box.
    std::vector<TPathPoint> star;
    for (int k = 0; k < 5; ++k) {
        const double a = (-90 + k * 144) * std::numbers::pi / 180;
        star.push_back({50 + 1e6 * std::cos(a), 50 + 1e6 * std::sin(a)});
    }
    const std::vector<TPathPoint> cut = CutPolygon(star, kCutBox);
    ASSERT_FALSE(cut.empty());
    for (const TPathPoint& p : cut) {
        EXPECT_GE(p.x, 0);
        EXPECT_LE(p.x, 100);
        EXPECT_GE(p.y, 0);
        EXPECT_LE(p.y, 100);
    }
    for (double y = 0.5; y < 100; y += 7)
        for (double x = 0.5; x < 100; x += 7)
            EXPECT_EQ(std::abs(Winding(cut, {x, y})), std::abs(Winding(star, {x, y}))) << x << ", " << y;
    EXPECT_TRUE(CutPolygon({{200, 200}, {300, 200}, {300, 300}}, kCutBox).empty());
}

}  // namespace
}  // namespace quenvail::html
