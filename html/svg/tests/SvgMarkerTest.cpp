// Markers on the recording renderer: where the ends of a path are and which way they point,
// the frame each marker is drawn in (orient, units, viewBox, refX), context paint, nesting
// and the element budget.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "html/svg/Glimmet.SvgRenderer.h"
#include "html/svg/Glimmet.SvgNullRenderer.h"
#include "html/svg/tests/RecordedLines.h"
#include "html/svg/tests/RecordingSvgRenderer.h"
#include "html/svg/tests/StyledSvgDocument.h"

namespace quenvail::html {
namespace {

using test::ExpectLinesNear;

std::vector<std::string> Draw(std::string_view body) {
    test::StyledSvgDocument document("<svg>" + std::string(body) + "</svg>");
    document.Renderer.DrawDocument();
    return document.Renderer.Lines;
}

// The matrices the markers were drawn under: every SetTransform line.
std::vector<std::string> MarkerFrames(std::string_view body) {
    std::vector<std::string> frames;
    for (const std::string& line : Draw(body))
        if (line.rfind("SetTransform", 0) == 0) frames.push_back(line);
    return frames;
}

TEST(SvgMarker, PathEndsAndAngles) {
    struct Case {
        std::string d;
        float startX, startY, endX, endY, startAngle, endAngle;
    };
    const std::vector<Case> cases = {
        {"M0 0 L10 0", 0, 0, 10, 0, 0, 0},
        {"M0 0 L10 0 L10 10 Z", 0, 0, 0, 0, 0, -135},  // the closing line
        {"M0 0 C0 0 10 10 10 0", 0, 0, 10, 0, 0, -90},  // first control on the start: atan2(0, 0)
        {"M5 5", 5, 5, 5, 5, 0, 0},                      // no segment
        {"m1 1 2 0 v2 h-1", 1, 1, 2, 3, 0, 180},         // relative pairs after m are lines
        {"M0 0 Q10 0 10 10", 0, 0, 10, 10, 0, 90},       // Q: the control as both
        {"M0 0 A5 5 0 0 1 0 10", 0, 0, 0, 10, 90, 90},   // arcs as chords
        {"L4 4", 0, 0, 4, 4, 45, 45},                    // no M: the start stays at 0 0
        {"M0 0 S4 0 4 4", 0, 0, 4, 4, 0, 90},            // S: its second control as both
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.d);
        const TGlimmetSvgMarkerEnds ends =
            TGlimmetSvgRendererBase::GetPathMarkerEnds(TGlimmetSvgRendererBase::ParsePathData(c.d));
        EXPECT_FLOAT_EQ(ends.StartX, c.startX);
        EXPECT_FLOAT_EQ(ends.StartY, c.startY);
        EXPECT_FLOAT_EQ(ends.EndX, c.endX);
        EXPECT_FLOAT_EQ(ends.EndY, c.endY);
        // The angles as the path handler turns them: the marker frames' rotation.
        const std::vector<std::string> frames = MarkerFrames(
            R"s(<marker id="m" markerUnits="userSpaceOnUse"><path d="M0 0"/></marker><path marker-start="url(#m)" marker-end="url(#m)" d=")s" +
            c.d + R"s("/>)s");
        ASSERT_EQ(frames.size(), 2u);
        const auto angleOf = [](const std::string& frame) {
            const test::RecordedLine line = test::SplitRecordedLine(frame);
            return std::atan2(line.Numbers[1], line.Numbers[0]) * 180 / 3.14159265358979;
        };
        // Half a turn may come out as -180.
        EXPECT_NEAR(std::remainder(angleOf(frames[0]) - c.startAngle, 360.0), 0, 1e-4);
        EXPECT_NEAR(std::remainder(angleOf(frames[1]) - c.endAngle, 360.0), 0, 1e-4);
    }
}

TEST(SvgMarker, FramesOrientUnitsAndViewBox) {
    struct Case {
        std::string name;
        std::string marker;  // attributes of the marker element
        std::string host;    // attributes of a path M2 3 L2 13 (pointing down, angle 90)
        std::vector<std::string> frames;
    };
    const std::vector<Case> cases = {
        {"auto", "", "", {"SetTransform 0 1 -1 0 2 3", "SetTransform 0 1 -1 0 2 13"}},
        {"auto-start-reverse", R"s(orient="auto-start-reverse")s", "",
         {"SetTransform 0 -1 1 0 2 3", "SetTransform 0 1 -1 0 2 13"}},
        {"an angle turns nothing", R"s(orient="45")s", "", {"SetTransform 1 0 0 1 2 3", "SetTransform 1 0 0 1 2 13"}},
        {"stroke width scales", R"s(orient="0")s", R"s(stroke-width="2")s",
         {"SetTransform 2 0 0 2 2 3", "SetTransform 2 0 0 2 2 13"}},
        {"user space units do not", R"s(orient="0" markerUnits="userSpaceOnUse")s", R"s(stroke-width="2")s",
         {"SetTransform 1 0 0 1 2 3", "SetTransform 1 0 0 1 2 13"}},
        {"viewBox per axis", R"s(orient="0" viewBox="0 0 10 10" markerWidth="5" markerHeight="10")s", "",
         {"SetTransform 0.5 0 0 1 2 3", "SetTransform 0.5 0 0 1 2 13"}},
        {"viewBox origin and refX", R"s(orient="0" viewBox="4 0 10 10" markerWidth="5" markerHeight="10" refX="6")s", "",
         {"SetTransform 0.5 0 0 1 -1 3", "SetTransform 0.5 0 0 1 -1 13"}},
        {"no viewBox: width and height do nothing, refX shifts", R"s(orient="0" markerWidth="9" refX="5")s",
         R"s(stroke-width="2")s", {"SetTransform 2 0 0 2 -8 3", "SetTransform 2 0 0 2 -8 13"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectLinesNear(MarkerFrames(R"s(<marker id="m" )s" + c.marker + R"s(><path d="M0 0"/></marker>)s" +
                                     R"s(<path d="M2 3 L2 13" marker-start="url(#m)" marker-end="url(#m)" )s" +
                                     c.host + "/>"),
                        c.frames);
    }
}

TEST(SvgMarker, WhichShapesAndReferencesDrawMarkers) {
    const std::string marker = R"s(<marker id="m" orient="0"><path d="M0 0"/></marker><rect id="r"/>)s";
    struct Case {
        std::string shape;
        size_t markers;
    };
    const std::vector<Case> cases = {
        {R"s(<path d="M0 0L1 1" marker-mid="url(#m)"/>)s", 0},  // marker-mid is never drawn
        {R"s(<path d="M0 0L1 1L2 0" marker="url(#m)"/>)s", 2},  // the shorthand: start and end only
        {R"s(<line x2="5" stroke="red" marker-start="url(#m)" marker-end="url(#m)"/>)s", 2},
        {R"s(<polyline points="0 0 1 1 2 0" marker-end="url(#m)"/>)s", 1},
        {R"s(<polygon points="0 0 1 1 2 0" marker-end="url(#m)"/>)s", 0},
        {R"s(<path d="M0 0L1 1" marker-start="url(#r)" marker-end="url(#none)"/>)s", 0},  // not markers
        {R"s(<path d="M0 0L1 1" marker-start="url(#r)" marker-end="url(#m)"/>)s", 1},   // the other still drawn
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shape);
        EXPECT_EQ(MarkerFrames(marker + c.shape).size(), c.markers);
    }
}

TEST(SvgMarker, ContentInheritsFromTheRootWithContextPaint) {
    const std::vector<std::string> lines =
        Draw(R"s(<marker id="m" stroke="blue"><path d="M0 0L1 0" fill="context-fill" stroke="context-stroke"/>)s"
             R"s(<path d="M0 1L1 1"/></marker><linearGradient id="g"><stop/></linearGradient>)s"
             R"s(<g stroke-width="3"><path d="M0 0L9 0" fill="red" stroke="lime" marker-end="url(#m)"/></g>)s"
             R"s(<path d="M0 0L9 0" fill="url(#g)" marker-end="url(#m)"/>)s");
    std::vector<std::string> paints;
    for (const std::string& line : lines)
        if (line.rfind("DrawPath", 0) == 0) paints.push_back(line);
    ExpectLinesNear(paints, {
                                "DrawPath fill=#FF0000FF stroke=#00FF00FF width=3",  // the host
                                "DrawPath fill=#FF0000FF stroke=#00FF00FF width=1",  // context paint
                                "DrawPath fill=#000000FF stroke=#0000FFFF width=1",  // the root's, not the host's
                                "DrawPath fill=url(#g) stroke=none width=1",
                                // a gradient is no context fill and no stroke no context stroke:
                                // the marker's own inherited paint stands
                                "DrawPath fill=#000000FF stroke=#0000FFFF width=1",
                                "DrawPath fill=#000000FF stroke=#0000FFFF width=1",
                            });
    // Every save of a marker is restored.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "SaveState"), std::count(lines.begin(), lines.end(), "RestoreState"));
}

TEST(SvgMarker, NestingStopsAtFourLevels) {
    // Each marker's content is a path carrying the same marker at both ends: 2 + 4 + 8 + 16.
    EXPECT_EQ(MarkerFrames(R"s(<marker id="m"><path d="M0 0L1 0" marker-start="url(#m)" marker-end="url(#m)"/></marker>)s"
                           R"s(<path d="M0 0L1 0" marker-start="url(#m)" marker-end="url(#m)"/>)s")
                  .size(),
              30u);
}

TEST(SvgMarkerBudget, WideNestedMarkersEndAtTheBudget) {
    // 200 paths per marker, each with two markers of the same kind: 2 x 400^3 paths without a bound.
    std::string content;
    for (int i = 0; i < 200; ++i) content += R"s(<path d="M0 0L1 0" marker-start="url(#m)" marker-end="url(#m)"/>)s";
    const std::string text = R"s(<svg><marker id="m">)s" + content + R"s(</marker><path d="M0 0L1 0" marker="url(#m)"/></svg>)s";
    TGlimmetSvgNullRenderer renderer;
    float width = 0, height = 0;
    ASSERT_TRUE(renderer.LoadFromString(text, width, height));
    renderer.DrawDocument();
    EXPECT_LE(renderer.ElementBudget, 0);
    EXPECT_EQ(renderer.MarkerDepth, 0);
}

}  // namespace
}  // namespace quenvail::html
