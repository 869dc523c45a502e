// Gradient paint on the canvas: a definition becomes a linear or radial layer (bounding-box
// fills under the layer transform, strokes mapped into user space), one stop paints solid,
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

    // The fill: unit-box geometry under the box transform.
    const TGlimmetLinearGradientLayer& fill = canvas.linear[0];
    EXPECT_TRUE(fill.hasTransform);
    const TGlimmetMatrix& t = fill.transform;
    EXPECT_EQ((std::vector<float>{t.a, t.b, t.c, t.d, t.e, t.f}), (std::vector<float>{30, 0, 0, 40, 10, 20}));
    EXPECT_EQ((std::vector<float>{fill.startPoint.x, fill.startPoint.y, fill.endPoint.x, fill.endPoint.y}),
              (std::vector<float>{0, 0, 1, 0}));
    EXPECT_EQ(PointsText(fill), "0#FF0000FF 1#0000FFFF");
    // The stroke: the same gradient in user space, no transform.
    const TGlimmetLinearGradientLayer& stroke = canvas.linear[1];
    EXPECT_FALSE(stroke.hasTransform);
    EXPECT_EQ((std::vector<float>{stroke.startPoint.x, stroke.startPoint.y, stroke.endPoint.x, stroke.endPoint.y}),
              (std::vector<float>{10, 20, 40, 20}));

    // Radial in user units: centre through the transform, each radius by its column's length;
    // focus and spread are not used, the opacity scales the points.
    const TGlimmetRadialGradientLayer& user = canvas.radial[0];
    EXPECT_FALSE(user.hasTransform);
    EXPECT_EQ((std::vector<float>{user.center.x, user.center.y, user.radiusX, user.radiusY}),
              (std::vector<float>{20, 30, 10, 15}));
    EXPECT_EQ(PointsText(user), "0#FF000080 1#0000FF80");
    // A radial stroke in bounding-box units: the box's centre and per-axis radii.
    const TGlimmetRadialGradientLayer& rbox = canvas.radial[1];
    EXPECT_EQ((std::vector<float>{rbox.center.x, rbox.center.y, rbox.radiusX, rbox.radiusY}),
              (std::vector<float>{25, 40, 15, 20}));
}

TEST(SvgGradient, TurnedRadialFillsKeepTheWholeTransform) {
    // Scaling the radii cannot turn an ellipse: under a turn or a shear the gradientTransform
    // goes into the layer's transform (after the box's), the geometry stays as written.
    PaintedSvg svg(Svg(std::string(R"svg(<radialGradient id="user" gradientUnits="userSpaceOnUse" cx="10" cy="20")svg"
                                   R"svg( r="5" gradientTransform="matrix(0 2 -1 0 30 0)">)svg") +
                       kRedBlue + "</radialGradient>" +
                       R"svg(<radialGradient id="box" href="#user" gradientUnits="objectBoundingBox"/>)svg" +
                       R"svg(<rect width="40" height="40" fill="url(#user)"/>)svg"
                       R"svg(<rect x="10" y="20" width="30" height="40" fill="url(#box)"/>)svg"));
    ASSERT_TRUE(svg.loaded);
    svg.Draw();
    ASSERT_EQ(svg.canvas.radial.size(), 2u);
    for (const TGlimmetRadialGradientLayer& layer : svg.canvas.radial) {
        EXPECT_TRUE(layer.hasTransform);
        EXPECT_EQ((std::vector<float>{layer.center.x, layer.center.y, layer.radiusX, layer.radiusY}),
                  (std::vector<float>{10, 20, 5, 5}));
    }
    const TGlimmetMatrix& user = svg.canvas.radial[0].transform;
    EXPECT_EQ((std::vector<float>{user.a, user.b, user.c, user.d, user.e, user.f}),
              (std::vector<float>{0, 2, -1, 0, 30, 0}));
    // The box's transform applied after the gradient's: box x matrix.
    const TGlimmetMatrix& box = svg.canvas.radial[1].transform;
    EXPECT_EQ((std::vector<float>{box.a, box.b, box.c, box.d, box.e, box.f}),
              (std::vector<float>{0, 80, -30, 0, 910, 20}));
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
