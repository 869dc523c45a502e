// Gradient paint on the canvas: a definition becomes a linear or radial layer (bounding-box
// units under the layer transform, for fills and strokes alike), one stop paints solid,
// an unusable gradient drops the path, and repeat and reflect become colour points over the
// periods the shape covers, bounded in periods and in points.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "html/svg/tests/RecordingSvgRenderer.h"
#include "html/svg/tests/SvgPaintTestCanvas.h"

namespace quenvail::html {
namespace {

using test::ColorText;
using test::PaintedSvg;

std::string Svg(const std::string& body) {
    return R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 100 100">)svg" + body + "</svg>";
}

const char* const kRedBlue = R"svg(<stop offset="0" stop-color="red"/><stop offset="1" stop-color="blue"/>)svg";

// "offset colour" of every point.
std::string PointsText(const TGlimmetGradientBase& layer) {
    std::string text;
    for (const TGlimmetColorPoint& point : layer.colorPoints)
        text += (text.empty() ? "" : " ") + test::FloatText(point.offset) + ColorText(point.color);
    return text;
}

// The paint call the shape ended with: the last call naming a path paint.
std::string PaintCall(const test::PaintTestCanvas& canvas) {
    for (auto call = canvas.calls.rbegin(); call != canvas.calls.rend(); ++call)
        if (call->name.find("Path") != std::string::npos && call->name != "ClipToPath") return call->name;
    return "";
}

TEST(SvgGradient, WhatEachDefinitionPaints) {
    struct Case {
        std::string body;
        std::string paint;  // the paint call
        std::string colour;  // of a solid paint
    };
    const std::string stops = kRedBlue;
    const std::vector<Case> cases = {
        // one stop: its colour, times the fill or stroke opacity
        {R"svg(<linearGradient id="g"><stop stop-color="red" stop-opacity="0.5"/></linearGradient>)svg"
         R"svg(<rect width="5" height="5" fill="url(#g)" fill-opacity="0.5"/>)svg",
         "FillPath", "#FF000040"},
        {R"svg(<radialGradient id="g"><stop stop-color="lime"/></radialGradient>)svg"
         R"svg(<rect width="5" height="5" fill="none" stroke="url(#g)"/>)svg",
         "StrokePath", "#00FF00FF"},
        // no stops anywhere in the chain, a missing id: nothing
        {R"svg(<linearGradient id="a"/><linearGradient id="g" href="#a"/><rect width="5" height="5" fill="url(#g)"/>)svg",
         "EndPath", ""},
        {R"svg(<rect width="5" height="5" fill="url(#nothing)"/>)svg", "EndPath", ""},
        // a zero-height line cannot carry a bounding-box gradient; in user units it can
        {"<linearGradient id=\"g\">" + stops + R"svg(</linearGradient><path d="M0 5 H30" stroke="url(#g)"/>)svg",
         "EndPath", ""},
        {"<linearGradient id=\"g\" gradientUnits=\"userSpaceOnUse\">" + stops +
             R"svg(</linearGradient><path d="M0 5 H30" stroke="url(#g)"/>)svg",
         "StrokePathLinearGradient", ""},
        // a stroke never paints with a pattern
        {R"svg(<pattern id="p" width="1" height="1"><rect width="1" height="1"/></pattern>)svg"
         R"svg(<path d="M0 5 H30" fill="none" stroke="url(#p)"/>)svg",
         "EndPath", ""},
    };
    for (const Case& c : cases) {
        PaintedSvg svg(Svg(c.body));
        ASSERT_TRUE(svg.loaded) << c.body;
        svg.Draw();
        EXPECT_EQ(PaintCall(svg.canvas), c.paint) << c.body;
        if (!c.colour.empty()) {
            ASSERT_FALSE(svg.canvas.colours.empty());
            EXPECT_EQ(ColorText(svg.canvas.colours.back()), c.colour) << c.body;
        }
    }
}

TEST(SvgGradient, LayerGeometryForFillsAndStrokes) {
    PaintedSvg svg(Svg(std::string("<linearGradient id=\"box\">") + kRedBlue + "</linearGradient>" +
                       R"svg(<radialGradient id="user" gradientUnits="userSpaceOnUse" cx="10" cy="10" r="5")svg"
                       R"svg( fx="0" spreadMethod="reflect" gradientTransform="scale(2 3)">)svg" +
                       kRedBlue + "</radialGradient>" +
                       R"svg(<radialGradient id="rbox" href="#box"/>)svg" +
                       R"svg(<rect x="10" y="20" width="30" height="40" fill="url(#box)" stroke="url(#box)"/>)svg"
                       R"svg(<rect x="10" y="20" width="30" height="40" fill="url(#user)" fill-opacity="0.5"/>)svg"
                       R"svg(<rect x="10" y="20" width="30" height="40" fill="none" stroke="url(#rbox)"/>)svg"));
    ASSERT_TRUE(svg.loaded);
    svg.Draw();
    const auto& canvas = svg.canvas;
    ASSERT_EQ(canvas.linear.size(), 2u);
    ASSERT_EQ(canvas.radial.size(), 2u);

    // The fill and the stroke: unit-box geometry under the box transform.
    for (const TGlimmetLinearGradientLayer& layer : canvas.linear) {
        EXPECT_TRUE(layer.hasTransform);
        const TGlimmetMatrix& t = layer.transform;
        EXPECT_EQ((std::vector<float>{t.a, t.b, t.c, t.d, t.e, t.f}), (std::vector<float>{30, 0, 0, 40, 10, 20}));
        EXPECT_EQ((std::vector<float>{layer.startPoint.x, layer.startPoint.y, layer.endPoint.x, layer.endPoint.y}),
                  (std::vector<float>{0, 0, 1, 0}));
        EXPECT_EQ(PointsText(layer), "0#FF0000FF 1#0000FFFF");
    }

    // Radial in user units: centre through the transform, each radius by its column's length;
    // focus and spread are not used, the opacity scales the points.
    const TGlimmetRadialGradientLayer& user = canvas.radial[0];
    EXPECT_FALSE(user.hasTransform);
    EXPECT_EQ((std::vector<float>{user.center.x, user.center.y, user.radiusX, user.radiusY}),
              (std::vector<float>{20, 30, 10, 15}));
    EXPECT_EQ(PointsText(user), "0#FF000080 1#0000FF80");
    // A radial stroke in bounding-box units: the unit box's circle under the box transform.
    const TGlimmetRadialGradientLayer& rbox = canvas.radial[1];
    EXPECT_EQ((std::vector<float>{rbox.center.x, rbox.center.y, rbox.radiusX, rbox.radiusY}),
              (std::vector<float>{0.5f, 0.5f, 0.5f, 0.5f}));
    EXPECT_TRUE(rbox.hasTransform);
    EXPECT_EQ((std::vector<float>{rbox.transform.a, rbox.transform.d, rbox.transform.e, rbox.transform.f}),
              (std::vector<float>{30, 40, 10, 20}));
}

TEST(SvgGradient, TurnedRadialFillsAndStrokesKeepTheWholeTransform) {
    // Scaling the radii cannot turn an ellipse: under a turn or a shear the gradientTransform
    // goes into the layer's transform (after the box's), the geometry stays as written. A
    // stroke gets the very layer a fill gets.
    PaintedSvg svg(Svg(std::string(R"svg(<radialGradient id="user" gradientUnits="userSpaceOnUse" cx="10" cy="20")svg"
                                   R"svg( r="5" gradientTransform="matrix(0 2 -1 0 30 0)">)svg") +
                       kRedBlue + "</radialGradient>" +
                       R"svg(<radialGradient id="box" href="#user" gradientUnits="objectBoundingBox"/>)svg" +
                       R"svg(<rect width="40" height="40" fill="url(#user)" stroke="url(#user)"/>)svg"
                       R"svg(<rect x="10" y="20" width="30" height="40" fill="url(#box)" stroke="url(#box)"/>)svg"));
    ASSERT_TRUE(svg.loaded);
    svg.Draw();
    ASSERT_EQ(svg.canvas.radial.size(), 4u);
    for (const TGlimmetRadialGradientLayer& layer : svg.canvas.radial) {
        EXPECT_TRUE(layer.hasTransform);
        EXPECT_EQ((std::vector<float>{layer.center.x, layer.center.y, layer.radiusX, layer.radiusY}),
                  (std::vector<float>{10, 20, 5, 5}));
    }
    for (const size_t fill : {0, 2}) {
        const TGlimmetMatrix& user = svg.canvas.radial[fill].transform;
        const TGlimmetMatrix& userStroke = svg.canvas.radial[fill + 1].transform;
        // The box's transform applied after the gradient's: box x matrix.
        const std::vector<float> expected = fill == 0 ? std::vector<float>{0, 2, -1, 0, 30, 0}
                                                      : std::vector<float>{0, 80, -30, 0, 910, 20};
        EXPECT_EQ((std::vector<float>{user.a, user.b, user.c, user.d, user.e, user.f}), expected) << fill;
        EXPECT_EQ((std::vector<float>{userStroke.a, userStroke.b, userStroke.c, userStroke.d, userStroke.e,
                                      userStroke.f}),
                  expected)
            << fill;
    }
}

TEST(SvgGradient, ShearedLinearGradientsKeepTheirBandsOnTheMappedBands) {
    // Under a shear or an uneven stretch the bands of one colour are the images of the
    // untransformed bands: the layer starts at the image of the start point and ends where the
    // line from there straight across those bands reaches offset 1 (not at the image of the
    // end point). A bounding-box stroke gets the fill's layer.
    PaintedSvg svg(Svg(std::string(R"svg(<linearGradient id="user" gradientUnits="userSpaceOnUse" x2="10")svg"
                                   R"svg( gradientTransform="skewX(45)">)svg") +
                       kRedBlue + "</linearGradient>" +
                       R"svg(<linearGradient id="box" href="#user" gradientUnits="objectBoundingBox")svg"
                       R"svg( x2="1" y2="1" gradientTransform="scale(2 1)"/>)svg" +
                       R"svg(<rect width="40" height="40" fill="url(#user)"/>)svg"
                       R"svg(<rect x="10" y="20" width="30" height="40" fill="url(#box)" stroke="url(#box)"/>)svg"));
    ASSERT_TRUE(svg.loaded);
    svg.Draw();
    ASSERT_EQ(svg.canvas.linear.size(), 3u);
    struct Ends {
        float x0, y0, x1, y1;
        bool boxTransform;
    };
    const Ends expected[] = {
        {0, 0, 5, -5, false},          // the image of (10, 0) would be (10, 0)
        {0, 0, 0.8f, 1.6f, true},      // in the unit box; the image of (1, 1) would be (2, 1)
        {0, 0, 0.8f, 1.6f, true},      // the stroke's
    };
    for (size_t i = 0; i < 3; ++i) {
        const TGlimmetLinearGradientLayer& layer = svg.canvas.linear[i];
        EXPECT_EQ(layer.hasTransform, expected[i].boxTransform) << i;
        EXPECT_NEAR(layer.startPoint.x, expected[i].x0, 1e-3) << i;
        EXPECT_NEAR(layer.startPoint.y, expected[i].y0, 1e-3) << i;
        EXPECT_NEAR(layer.endPoint.x, expected[i].x1, 1e-3) << i;
        EXPECT_NEAR(layer.endPoint.y, expected[i].y1, 1e-3) << i;
    }
}

TEST(SvgGradient, SpreadPeriodsAndOffsetOrder) {
    struct Case {
        std::string gradient;  // attributes of a user-space linear gradient
        std::string stops;
        float shapeWidth;
        std::vector<float> ends;  // start x, end x
        std::string points;       // empty: not checked
        size_t count;
    };
    const std::vector<Case> cases = {
        // three periods over 0..30, the middle one reversed
        {R"svg(x2="10" spreadMethod="reflect")svg", kRedBlue, 30, {0, 30},
         "0#FF0000FF 0.33333334#0000FFFF 0.33333334#0000FFFF 0.6666667#FF0000FF 0.6666667#FF0000FF 1#0000FFFF", 6},
        {R"svg(x2="10" spreadMethod="repeat")svg", kRedBlue, 30, {0, 30},
         "0#FF0000FF 0.33333334#0000FFFF 0.33333334#FF0000FF 0.6666667#0000FFFF 0.6666667#FF0000FF 1#0000FFFF", 6},
        // a shape that starts before the vector: the first period is -1 (odd, so reversed)
        {R"svg(x1="10" x2="20" spreadMethod="reflect")svg", kRedBlue, 20, {0, 20},
         "0#0000FFFF 0.5#FF0000FF 0.5#FF0000FF 1#0000FFFF", 4},
        // 10,000 periods: the 256 around the middle of the shape
        {R"svg(x2="0.01" spreadMethod="repeat")svg", kRedBlue, 100, {48.72f, 51.28f}, "", 512},
        // pad, and no spread at all, keep the vector
        {R"svg(x2="10" spreadMethod="pad")svg", kRedBlue, 30, {0, 10}, "0#FF0000FF 1#0000FFFF", 2},
        // offsets that go back are raised for the layer: list order is paint order
        {R"svg(x2="10")svg", R"svg(<stop offset="0.8" stop-color="red"/><stop offset="0.2" stop-color="blue"/>)svg",
         30, {0, 10}, "0.8#FF0000FF 0.8#0000FFFF", 2},
    };
    for (const Case& c : cases) {
        PaintedSvg svg(Svg(R"svg(<linearGradient id="g" gradientUnits="userSpaceOnUse" )svg" + c.gradient + ">" +
                           c.stops + "</linearGradient><rect width=\"" + test::FloatText(c.shapeWidth) +
                           R"svg(" height="5" fill="url(#g)"/>)svg"));
        ASSERT_TRUE(svg.loaded);
        svg.Draw();
        ASSERT_EQ(svg.canvas.linear.size(), 1u) << c.gradient;
        const TGlimmetLinearGradientLayer& layer = svg.canvas.linear[0];
        EXPECT_NEAR(layer.startPoint.x, c.ends[0], 1e-3) << c.gradient;
        EXPECT_NEAR(layer.endPoint.x, c.ends[1], 1e-3) << c.gradient;
        EXPECT_EQ(layer.colorPoints.size(), c.count) << c.gradient;
        if (!c.points.empty()) {
            EXPECT_EQ(PointsText(layer), c.points) << c.gradient;
        }
    }
}

TEST(SvgGradient, StrokeSpreadCoversWhereTheStrokeReaches) {
    // A stroke reaches past the path's box: with a width of 4 over a path from x 0 to 30, the
    // periods of a 10-long vector run from -1 to 4 (a fill of the same path needs 0 to 3).
    PaintedSvg svg(Svg(std::string(R"svg(<linearGradient id="g" gradientUnits="userSpaceOnUse" x2="10")svg"
                                   R"svg( spreadMethod="repeat">)svg") +
                       kRedBlue +
                       R"svg(</linearGradient><rect width="30" height="5" fill="url(#g)" stroke="url(#g)")svg"
                       R"svg( stroke-width="4"/>)svg"));
    ASSERT_TRUE(svg.loaded);
    svg.Draw();
    ASSERT_EQ(svg.canvas.linear.size(), 2u);
    const TGlimmetLinearGradientLayer& fill = svg.canvas.linear[0];
    const TGlimmetLinearGradientLayer& stroke = svg.canvas.linear[1];
    EXPECT_EQ((std::vector<float>{fill.startPoint.x, fill.endPoint.x}), (std::vector<float>{0, 30}));
    EXPECT_EQ(fill.colorPoints.size(), 6u);
    EXPECT_EQ((std::vector<float>{stroke.startPoint.x, stroke.endPoint.x}), (std::vector<float>{-10, 40}));
    EXPECT_EQ(stroke.colorPoints.size(), 10u);
}

// Between stops of different opacity the canvas would blend premultiplied colours; SVG blends
// colour and opacity apart, so seven points of that straight blend are put between them (the
// offset and each channel eight even steps apart, rounded). Where the two blends are the same
// line (one colour, one opacity) or there is no span (a hard step) nothing is put in.
TEST(SvgGradient, StopsOfDifferentOpacityGetStraightBlendPoints) {
    struct Case {
        std::string stops;
        std::string fillOpacity;
        std::string points;
    };
    const std::vector<Case> cases = {
        {R"svg(<stop offset="0" stop-color="red"/><stop offset="1" stop-color="blue" stop-opacity="0"/>)svg", "1",
         "0#FF0000FF 0.125#DF0020DF 0.25#BF0040BF 0.375#9F00609F 0.5#80008080 0.625#60009F60 0.75#4000BF40 "
         "0.875#2000DF20 1#0000FF00"},
        // the fill opacity scales both alphas before the blend
        {R"svg(<stop offset="0.5" stop-color="#000"/><stop offset="1" stop-color="#fff" stop-opacity="0"/>)svg",
         "0.5", "0.5#00000080 0.5625#20202070 0.625#40404060 0.6875#60606050 0.75#80808040 0.8125#9F9F9F30 "
         "0.875#BFBFBF20 0.9375#DFDFDF10 1#FFFFFF00"},
        {R"svg(<stop offset="0" stop-color="red"/><stop offset="1" stop-color="red" stop-opacity="0.2"/>)svg", "1",
         "0#FF0000FF 1#FF000033"},
        {R"svg(<stop offset="0" stop-color="red" stop-opacity="0.5"/>)svg"
         R"svg(<stop offset="1" stop-color="blue" stop-opacity="0.5"/>)svg",
         "1", "0#FF000080 1#0000FF80"},
        {R"svg(<stop offset="0.5" stop-color="red"/><stop offset="0.5" stop-color="blue" stop-opacity="0"/>)svg", "1",
         "0.5#FF0000FF 0.5#0000FF00"},
    };
    for (const Case& c : cases) {
        PaintedSvg svg(Svg(R"svg(<linearGradient id="g">)svg" + c.stops +
                           R"svg(</linearGradient><rect width="10" height="5" fill="url(#g)" fill-opacity=")svg" +
                           c.fillOpacity + R"svg("/>)svg"));
        ASSERT_TRUE(svg.loaded);
        svg.Draw();
        ASSERT_EQ(svg.canvas.linear.size(), 1u) << c.stops;
        EXPECT_EQ(PointsText(svg.canvas.linear[0]), c.points) << c.stops;
    }
}

TEST(SvgGradient, ReflectedFadesKeepTheirBlendPointsInOrder) {
    // Three periods of nine points; the middle one runs backwards, its points mirrored.
    PaintedSvg svg(Svg(R"svg(<linearGradient id="g" gradientUnits="userSpaceOnUse" x2="10" spreadMethod="reflect">)svg"
                       R"svg(<stop offset="0" stop-color="red"/>)svg"
                       R"svg(<stop offset="1" stop-color="blue" stop-opacity="0"/></linearGradient>)svg"
                       R"svg(<rect width="30" height="5" fill="url(#g)"/>)svg"));
    ASSERT_TRUE(svg.loaded);
    svg.Draw();
    ASSERT_EQ(svg.canvas.linear.size(), 1u);
    const std::vector<TGlimmetColorPoint>& points = svg.canvas.linear[0].colorPoints;
    ASSERT_EQ(points.size(), 27u);
    for (size_t i = 1; i < points.size(); ++i) ASSERT_LE(points[i - 1].offset, points[i].offset) << i;
    for (size_t i = 0; i < 9; ++i) {
        EXPECT_EQ(ColorText(points[9 + i].color), ColorText(points[8 - i].color)) << i;
        EXPECT_NEAR(points[9 + i].offset - 1.0f / 3, 1.0f / 3 - points[8 - i].offset, 1e-6) << i;
    }
}

TEST(SvgGradientBudget, ManyStopsOverManyPeriodsStayWithinTheLayerLimit) {
    // 50,000 stops reflected over 256 periods would be 12.8 million points: the periods are
    // cut to the 20 around the middle.
    std::string stops;
    for (int i = 0; i < 50000; ++i)
        stops += "<stop offset=\"" + std::to_string(i / 50000.0) + "\" stop-color=\"#" + (i % 2 ? "f00" : "00f") + "\"/>";
    PaintedSvg svg(Svg(R"svg(<linearGradient id="g" gradientUnits="userSpaceOnUse" x2="0.1" spreadMethod="reflect">)svg" +
                       stops + R"svg(</linearGradient><rect width="100" height="5" fill="url(#g)"/>)svg"));
    ASSERT_TRUE(svg.loaded);
    svg.Draw();
    ASSERT_EQ(svg.canvas.linear.size(), 1u);
    const TGlimmetLinearGradientLayer& layer = svg.canvas.linear[0];
    EXPECT_EQ(layer.colorPoints.size(), 20u * 50000u);
    EXPECT_LE(int64_t(layer.colorPoints.size()), kMaxGradientColorPoints);
    EXPECT_NEAR(layer.endPoint.x - layer.startPoint.x, 2.0f, 1e-3);
    for (size_t i = 1; i < layer.colorPoints.size(); ++i)
        ASSERT_LE(layer.colorPoints[i - 1].offset, layer.colorPoints[i].offset) << i;
}

}  // namespace
}  // namespace quenvail::html
