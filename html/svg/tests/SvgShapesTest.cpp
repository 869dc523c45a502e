// The basic shapes: their outlines, the rect radius rules, percentage bases, what draws
// nothing at all, and the drawing frame around each shape, also when drawing throws.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "html/svg/Glimmet.SvgRenderer.h"
#include "html/svg/tests/RecordedLines.h"
#include "html/svg/tests/RecordingSvgRenderer.h"
#include "html/svg/tests/StyledSvgDocument.h"

namespace quenvail::html {
namespace {

using test::ExpectLinesNear;

// Hands the element to its handler the way the element walk does.
void DrawByTag(TGlimmetSvgRendererBase& renderer, const TGlimmetXmlElement& element, const TGlimmetSvgState& state) {
    // The chain picks the handler by exact tag name. polyline and polygon share DrawPolyElement,
    // where the flag decides whether the outline is closed. An unknown tag fails the test, since
    // an empty recording could otherwise pass as "draws nothing".
    const std::string_view tag = element.TagName;
    if (tag == "rect") renderer.DrawRectElement(element, state);
    else if (tag == "circle") renderer.DrawCircleElement(element, state);
    else if (tag == "ellipse") renderer.DrawEllipseElement(element, state);
    else if (tag == "line") renderer.DrawLineElement(element, state);
    else if (tag == "polyline") renderer.DrawPolyElement(element, state, false);
    else if (tag == "polygon") renderer.DrawPolyElement(element, state, true);
    else if (tag == "path") renderer.DrawPathElement(element, state);
    else if (tag == "image") renderer.DrawImageElement(element, state);
    else ADD_FAILURE() << "not a shape: " << tag;
}

// The lines drawing the root's one child records, in a viewport of that size.
std::vector<std::string> DrawShape(std::string_view shape, float viewportWidth = 100, float viewportHeight = 100) {
    // The wrapping root is the document's first element, so the shape under test is Elements[1].
    const std::string text = "<svg>" + std::string(shape) + "</svg>";
    test::StyledSvgDocument document(text);
    // A shape that did not parse returns a marker line instead of an empty list, so the tests that
    // expect no lines fail on it too.
    if (document.Elements.size() < 2) return {"no element"};
    // The viewport has to be set before the shape is drawn, because percentages are worked out
    // against it: x="10%" is 30 in a viewport 300 wide.
    document.Renderer.ViewportWidth = viewportWidth;
    document.Renderer.ViewportHeight = viewportHeight;
    const TGlimmetXmlElement& element = *document.Elements[1];
    const TGlimmetSvgState state = document.Resolve(element);
    DrawByTag(document.Renderer, element, state);
    return document.Renderer.Lines;
}

// What an unstyled shape records when painted: opaque black fill, no stroke, width 1. Shapes with
// a stroke spell out their own line.
const std::string kBlackFill = "DrawPath fill=#000000FF stroke=none width=1";

TEST(SvgShapes, RectOutlinesAndRadiusRules) {
    ExpectLinesNear(DrawShape(R"svg(<rect x="1" y="2" width="10" height="20"/>)svg"),
                    {"SaveState", "MoveTo 1 2", "LineTo 11 2", "LineTo 11 22", "LineTo 1 22", "ClosePath", kBlackFill,
                     "RestoreState"});
    // rx 5 without ry: both radii 5; K times 5 is 2.7614239.
    ExpectLinesNear(DrawShape(R"svg(<rect width="40" height="20" rx="5"/>)svg"),
                    {"SaveState", "MoveTo 5 0", "LineTo 35 0", "CurveTo 37.761424 0 40 2.2385762 40 5", "LineTo 40 15",
                     "CurveTo 40 17.761424 37.761424 20 35 20", "LineTo 5 20", "CurveTo 2.2385762 20 0 17.761424 0 15",
                     "LineTo 0 5", "CurveTo 0 2.2385762 2.2385762 0 5 0", "ClosePath", kBlackFill, "RestoreState"});

    // `line` is an index into the recording, so a case checks one telling line rather than the
    // whole outline. Index 0 is SaveState and 1 the MoveTo. With rounded corners 2 is the top
    // edge, 3 the top right curve and 4 the right edge; with square corners 2 and 3 are the top
    // right and bottom right corners.
    struct Case {
        std::string rect;
        size_t line;
        std::string expected;
    };
    // Radii are settled first and then limited to half the side: rx 20 on a 30 by 20 rect gives 20
    // for both, cut to 15 and 10, so the top edge runs from 15 to 15 and the right edge starts at
    // y 10. For the percentages, 10% and 50% of 300 give a right edge at 30 + 150 = 180, and of
    // 150 a bottom edge at 15 + 75 = 90.
    const std::vector<Case> cases = {
        {R"svg(<rect width="40" height="20" rx="5" ry="0"/>)svg", 3, "CurveTo 37.761424 0 40 0 40 0"},  // written 0 stays
        {R"svg(<rect width="40" height="20" ry="5"/>)svg", 3, "CurveTo 37.761424 0 40 2.2385762 40 5"},
        {R"svg(<rect width="40" height="20" rx="0" ry="5"/>)svg", 1, "MoveTo 0 0"},
        // a negative radius counts as none: the other one serves for both, else the corners are square
        {R"svg(<rect width="40" height="20" rx="-3" ry="5"/>)svg", 3, "CurveTo 37.761424 0 40 2.2385762 40 5"},
        {R"svg(<rect width="40" height="20" rx="5" ry="-1"/>)svg", 3, "CurveTo 37.761424 0 40 2.2385762 40 5"},
        {R"svg(<rect width="40" height="20" rx="-3" ry="-3"/>)svg", 1, "MoveTo 0 0"},
        {R"svg(<rect width="40" height="20" rx="-3"/>)svg", 1, "MoveTo 0 0"},
        {R"svg(<rect width="30" height="20" rx="20"/>)svg", 2, "LineTo 15 0"},  // rx 15, ry 10: a zero-length top edge
        {R"svg(<rect width="30" height="20" rx="20"/>)svg", 4, "LineTo 30 10"},
        {R"svg(<rect x="10%" width="50%" height="10"/>)svg", 2, "LineTo 180 0"},  // percentages of the viewport width
        {R"svg(<rect y="10%" width="10" height="50%"/>)svg", 3, "LineTo 10 90"},  // and of its height
    };
    for (const Case& c : cases) {
        // Width and height differ so that a percentage taken of the wrong side gives a wrong
        // number.
        const std::vector<std::string> lines = DrawShape(c.rect, 300, 150);
        // A recording that is too short ends the test here, before the index below would run past
        // its end.
        ASSERT_GT(lines.size(), c.line) << c.rect;
        ExpectLinesNear({lines[c.line]}, {c.expected});
    }
}

TEST(SvgShapes, EllipsesCirclesLinesPointListsPathsAndImages) {
    ExpectLinesNear(DrawShape(R"svg(<ellipse cx="10" cy="20" rx="4" ry="2"/>)svg"),
                    {"SaveState", "MoveTo 10 18", "CurveTo 12.209139 18 14 18.89543 14 20",
                     "CurveTo 14 21.10457 12.209139 22 10 22", "CurveTo 7.790861 22 6 21.10457 6 20",
                     "CurveTo 6 18.89543 7.790861 18 10 18", "ClosePath", kBlackFill, "RestoreState"});
    // A circle's percentage radius is of the normalised diagonal: 0.1 * sqrt((300^2 + 150^2) / 2).
    const std::vector<std::string> circle = DrawShape(R"svg(<circle r="10%"/>)svg", 300, 150);
    // The centre defaults to 0 0 and the outline starts at the top of the circle, so the y of the
    // first point is minus the radius.
    ASSERT_GT(circle.size(), 2u);
    ExpectLinesNear({circle[1]}, {"MoveTo 0 -23.717082"});

    struct Case {
        std::string shape;
        std::vector<std::string> expected;
    };
    // Coordinates are recorded before the transform, which has a line of its own: under scale(2),
    // "m1 1 l2 0" still gives 1 1 and 3 1. A point list drops an unpaired last number, as the 20
    // of the polyline. An open polyline is filled without ClosePath, and a path that is a lone
    // move is still painted.
    const std::vector<Case> cases = {
        {R"svg(<line x1="1" y1="2" x2="3" y2="4" stroke="red"/>)svg",
         {"SaveState", "MoveTo 1 2", "LineTo 3 4", "DrawPath fill=#000000FF stroke=#FF0000FF width=1", "RestoreState"}},
        {R"svg(<polyline points="0,0 10,10 20"/>)svg", {"SaveState", "MoveTo 0 0", "LineTo 10 10", kBlackFill, "RestoreState"}},
        {R"svg(<polygon points="0 0,10 0 10 10"/>)svg",
         {"SaveState", "MoveTo 0 0", "LineTo 10 0", "LineTo 10 10", "ClosePath", kBlackFill, "RestoreState"}},
        {R"svg(<path d="M5 5"/>)svg", {"SaveState", "MoveTo 5 5", kBlackFill, "RestoreState"}},
        {R"svg(<path d="m1 1 l2 0" transform="scale(2)"/>)svg",
         {"SaveState", "SetTransform 2 0 0 2 0 0", "MoveTo 1 1", "LineTo 3 1", kBlackFill, "RestoreState"}},
        {R"svg(<image xlink:href="a.png" x="1" y="2" width="3" height="4"/>)svg",
         {"SaveState", "DrawImage a.png 1 2 3 4", "RestoreState"}},
        // one frame around the shape, in order, undone in reverse
        {R"svg(<rect width="1" height="1" transform="translate(5 6)" opacity="0.5"/>)svg",
         {"SaveState", "SetTransform 1 0 0 1 5 6", "PushOpacity 0.5", "MoveTo 0 0", "LineTo 1 0", "LineTo 1 1",
          "LineTo 0 1", "ClosePath", kBlackFill, "PopOpacity", "RestoreState"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shape);
        ExpectLinesNear(DrawShape(c.shape), c.expected);
    }
}

// The check for an empty shape has to come before the frame is opened, so the whole recording must
// be empty, without even a SaveState.
TEST(SvgShapes, NothingToDrawPushesNothing) {
    // Each would show a transform and an opacity layer if it opened its frame.
    const std::string frame = R"svg( transform="scale(2)" opacity="0.5" stroke="red")svg";
    // The tags are left open so that the frame attributes and the closing "/>" can be appended.
    // The cases cover zero, negative, unreadable and missing sizes, a point list with one full
    // pair, and an image without href.
    for (const std::string shape : {
             "<rect width=\"0\" height=\"5\"", "<rect width=\"5\" height=\"-1\"", "<rect width=\"x\" height=\"5\"",
             "<circle r=\"0\"", "<circle r=\"-3\"", "<ellipse rx=\"10\"", "<polyline points=\"0,0 10\"",
             "<polygon", "<path d=\"\"", "<path", "<image width=\"0\" height=\"5\" href=\"a.png\"",
             "<image href=\"a.png\" height=\"5\"", "<image width=\"5\" height=\"5\""}) {
        EXPECT_EQ(DrawShape(shape + frame + "/>"), std::vector<std::string>{}) << shape;
    }
    // A line without a stroke draws nothing.
    EXPECT_EQ(DrawShape(R"svg(<line x2="5" opacity="0.5"/>)svg"), std::vector<std::string>{});
    EXPECT_EQ(DrawShape(R"svg(<line x2="5" stroke="none"/>)svg"), std::vector<std::string>{});
}

// Throws from the paint step, as a canvas out of memory could.
class ThrowingRenderer : public test::RecordingSvgRenderer {
public:
    void DrawPath(const TGlimmetSvgState& state) override {
        // Records the paint step before throwing, so the exception comes while the frame is open.
        RecordingSvgRenderer::DrawPath(state);
        throw std::runtime_error("paint failed");
    }
};

TEST(SvgShapes, FrameIsUndoneWhenDrawingThrows) {
    auto document = ParseSimpleXml(R"svg(<svg><circle r="2" transform="translate(1)"/></svg>)svg");
    ASSERT_NE(document, nullptr);
    ThrowingRenderer renderer;
    TGlimmetSvgState state;
    // The state is built by hand instead of resolved from the element, so the opacity is set here
    // while the transform comes from the circle's attribute.
    state.Opacity = 0.25f;
    // The cast holds because no white space stands between the tags, so the first child is the
    // circle element. The reference points into the document, which has to outlive the drawing.
    const auto& circle = *static_cast<const TGlimmetXmlElement*>(document->DocumentElement->FirstChild);
    // The frame must be undone without swallowing the exception: the caller still sees it.
    EXPECT_THROW(renderer.DrawCircleElement(circle, state), std::runtime_error);
    // Three opening and two closing lines make five, so the two ranges below stay inside the
    // recording and do not overlap.
    ASSERT_GE(renderer.Lines.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(renderer.Lines.begin(), renderer.Lines.begin() + 3),
              (std::vector<std::string>{"SaveState", "SetTransform 1 0 0 1 1 0", "PushOpacity 0.25"}));
    // The closing lines come last and in reverse order of opening, the opacity layer before the
    // saved state.
    EXPECT_EQ(std::vector<std::string>(renderer.Lines.end() - 2, renderer.Lines.end()),
              (std::vector<std::string>{"PopOpacity", "RestoreState"}));
}

}  // namespace
}  // namespace quenvail::html
