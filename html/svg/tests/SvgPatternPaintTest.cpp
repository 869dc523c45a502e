// Pattern fills on the canvas: tiles drawn one by one under their own clips, or above four
// tiles from one off-screen tile at device resolution; image patterns tiled in one call when
// the image fills the tile; nesting stopped at depth 3; one opacity layer; and the shape's
// path, bounds and depth given back however the drawing ends. Hostile tiles finish, and
// tiles placed absurdly far away leave a real cairo context healthy.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "html/canvas/tests/SceneHarness.h"
#include "html/svg/tests/SvgPaintTestCanvas.h"

namespace quenvail::html {
namespace {

using test::PaintedSvg;

const char* const kPatternPng =
    "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAYAAABytg0kAAAAEklEQVR4nGP4z8DwH4QZoPR/AEPOB/n6gUr9AAAAAElFTkSuQmCC";

std::string PatternSvg(const std::string& body) {
    return R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 100 100">)svg" + body + "</svg>";
}

// A user-space pattern of 10 x 10 tiles holding one small rectangle, filling a square.
std::string TiledSquare(float side, const std::string& extra = "") {
    return PatternSvg(R"svg(<pattern id="p" patternUnits="userSpaceOnUse" width="10" height="10">)svg"
               R"svg(<rect width="5" height="5" fill="red"/></pattern>)svg"
               "<rect width=\"" + std::to_string(side) + "\" height=\"" + std::to_string(side) +
               "\" fill=\"url(#p)\"" + extra + "/>");
}

TEST(SvgPattern, FewTilesOneByOneManyFromOneOffscreenTile) {
    struct Case {
        float side;
        float scale;
        bool offscreenWorks;
        size_t contentFills;               // the rectangle of the content, drawn per tile or once
        std::vector<float> offscreen;      // BeginOffscreen's size, empty: none
        std::vector<float> tiled;          // DrawImageTiled's arguments, empty: none
    };
    const std::vector<Case> cases = {
        {20, 1, true, 4, {}, {}},
        {100, 1, true, 1, {10, 10}, {0, 0, 10, 10, 0, 0, 100, 100}},
        {100, 2.5f, true, 1, {25, 25}, {0, 0, 10, 10, 0, 0, 100, 100}},
        {95, 1, false, 100, {10, 10}, {}},  // refused off-screen: tile by tile
    };
    for (const Case& c : cases) {
        PaintedSvg svg(TiledSquare(c.side));
        ASSERT_TRUE(svg.loaded);
        svg.canvas.transformScaleX = svg.canvas.transformScaleY = c.scale;
        svg.canvas.offscreenWorks = c.offscreenWorks;
        svg.Draw();
        EXPECT_EQ(svg.canvas.Count("FillPath"), c.contentFills) << c.side;
        const auto offscreen = svg.canvas.Named("BeginOffscreen");
        EXPECT_EQ(offscreen.empty() ? std::vector<float>{} : offscreen[0].args, c.offscreen) << c.side;
        const auto tiled = svg.canvas.Named("DrawImageTiled");
        EXPECT_EQ(tiled.empty() ? std::vector<float>{} : tiled[0].args, c.tiled) << c.side;
        if (!tiled.empty()) {
            EXPECT_EQ(svg.canvas.freedImages, std::vector<TGlimmetImageHandle>{tiled[0].handle});
        }
        // The shape's clip plus one per tile drawn singly; every save restored.
        EXPECT_EQ(svg.canvas.Count("ClipToPath"), 1 + (c.contentFills > 1 ? c.contentFills : 0)) << c.side;
        EXPECT_EQ(svg.canvas.doSaveCount, svg.canvas.doRestoreCount);
        EXPECT_EQ(svg.renderer.PatternDepth, 0);
    }
}

TEST(SvgPattern, NestingOpacityAndTheShapesPathAfterwards) {
    // A pattern whose content is filled with itself: three levels, then nothing.
    PaintedSvg nested(PatternSvg(R"svg(<pattern id="p" patternUnits="userSpaceOnUse" width="10" height="10">)svg"
                          R"svg(<rect width="10" height="10" fill="url(#p)"/></pattern>)svg"
                          R"svg(<rect width="10" height="10" fill="url(#p)"/>)svg"));
    nested.Draw();
    EXPECT_EQ(nested.canvas.Count("ClipToPath"), 6u);  // shape and tile at each of three levels
    EXPECT_EQ(nested.canvas.Count("EndPath"), 1u);     // the fourth is dropped
    EXPECT_EQ(nested.renderer.PatternDepth, 0);

    // One opacity layer for all tiles; the stroke after the fill replays the shape's own path.
    PaintedSvg faded(TiledSquare(20, R"svg( fill-opacity="0.5" stroke="blue")svg"));
    faded.Draw();
    EXPECT_EQ(faded.canvas.Named("PushOpacity").size(), 1u);
    EXPECT_EQ(faded.canvas.Named("PushOpacity")[0].args, std::vector<float>{0.5f});
    EXPECT_EQ(faded.canvas.Count("PopOpacity"), 1u);
    EXPECT_EQ(faded.canvas.Count("StrokePath"), 1u);
    EXPECT_TRUE(faded.renderer.PathEntries().empty());

    // Content in bounding-box units and a viewBox: the content transforms.
    PaintedSvg box(PatternSvg(R"svg(<pattern id="p" width="0.5" height="0.5" viewBox="0 0 4 2">)svg"
                       R"svg(<rect width="1" height="1"/></pattern>)svg"
                       R"svg(<rect x="10" width="20" height="20" fill="url(#p)"/>)svg"));
    box.Draw();
    std::vector<std::vector<float>> matrices;
    for (const auto& call : box.canvas.Named("SetMatrix")) matrices.push_back(call.args);
    // the tile at (10, 0), then the viewBox's per-axis scale 10 / 4 and 10 / 2
    EXPECT_NE(std::find(matrices.begin(), matrices.end(), std::vector<float>{1, 0, 0, 1, 10, 0}), matrices.end());
    EXPECT_NE(std::find(matrices.begin(), matrices.end(), std::vector<float>{2.5f, 0, 0, 5, 0, 0}), matrices.end());
}

TEST(SvgPattern, ImagePatternsAndStateGivenBackWhenDrawingThrows) {
    const std::string image = std::string(R"svg(<image href=")svg") + kPatternPng + R"svg(" width="10" height="10"/>)svg";
    const std::string small = std::string(R"svg(<image href=")svg") + kPatternPng + R"svg(" x="2" width="5" height="5"/>)svg";
    // Content wins over the image until nesting is too deep: the depth is raised by hand.
    // An image that fills the tile: one tiled call over the box.
    PaintedSvg filling(PatternSvg(R"svg(<pattern id="p" patternUnits="userSpaceOnUse" width="10" height="10">)svg" + image +
                           R"svg(</pattern><rect width="30" height="20" fill="url(#p)"/>)svg"));
    filling.renderer.PatternDepth = 3;  // content refused: image mode
    filling.Draw();
    ASSERT_EQ(filling.canvas.Named("DrawImageTiled").size(), 1u);
    EXPECT_EQ(filling.canvas.Named("DrawImageTiled")[0].args, (std::vector<float>{0, 0, 10, 10, 0, 0, 30, 20}));

    PaintedSvg part(PatternSvg(R"svg(<pattern id="p" patternUnits="userSpaceOnUse" width="10" height="10">)svg" + small +
                        R"svg(</pattern><rect width="30" height="20" fill="url(#p)" fill-opacity="0.5"/>)svg"));
    part.renderer.PatternDepth = 3;
    part.Draw();
    const auto drawn = part.canvas.Named("DrawImage");
    ASSERT_EQ(drawn.size(), 6u);
    EXPECT_EQ(drawn[5].args, (std::vector<float>{22, 10, 5, 5}));

    // A throwing image draw: the opacity layer and the state come back.
    PaintedSvg throwing(PatternSvg(R"svg(<pattern id="p" patternUnits="userSpaceOnUse" width="10" height="10">)svg" + small +
                            R"svg(</pattern><rect width="30" height="20" fill="url(#p)" fill-opacity="0.5"/>)svg"));
    throwing.renderer.PatternDepth = 3;
    throwing.canvas.drawImageThrowsFor = 1000;
    EXPECT_THROW(throwing.Draw(), std::runtime_error);
    EXPECT_EQ(throwing.canvas.Count("PushOpacity"), throwing.canvas.Count("PopOpacity"));
    EXPECT_EQ(throwing.canvas.doSaveCount, throwing.canvas.doRestoreCount);
    EXPECT_EQ(throwing.renderer.PatternDepth, 3);
}

TEST(SvgPattern, FarTilesLeaveTheCairoContextHealthy) {
    // A pattern filling the left half, then a blue square on the right half that must still
    // be drawn; afterwards the context is in no error and no layer is left open.
    const std::vector<std::string> patterns = {
        R"svg(width="5" height=".2" y="1e32")svg",
        R"svg(width="5" height=".2" y="-1e32")svg",
        R"svg(width=".2" height="5" x="1e32")svg",
        R"svg(width="5" height="1e32")svg",
        R"svg(width="1e32" height=".2")svg",
        R"svg(width=".2" height=".2" x="-1e32" y="-1e32")svg",
        R"svg(width=".2" height=".2" patternTransform="translate(0 1e32)")svg",
        R"svg(width=".2" height=".2" patternTransform="translate(-1e32 -1e32)")svg",
        R"svg(patternUnits="userSpaceOnUse" width="5" height="2" y="1e5")svg",
    };
    for (const std::string& pattern : patterns) {
        SCOPED_TRACE(pattern);
        const std::string svg = R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="20" height="10">)svg"
                                "<pattern id=\"p\" " + pattern + R"svg(><rect width="1" height="1" fill="#f00"/>)svg"
                                R"svg(</pattern><rect width="10" height="10" fill="url(#p)"/>)svg"
                                R"svg(<rect x="10" width="10" height="10" fill="#00f"/></svg>)svg";
        const scenetest::TSurface surface = scenetest::NewSurface(20, 10);
        cairo_t* cr = cairo_create(surface.get());
        TGlimmetCairoCanvas canvas;
        canvas.SetSize(20, 10);
        TGlimmetSvgCanvasRenderer renderer(canvas);
        float width = 0, height = 0;
        ASSERT_TRUE(renderer.LoadFromString(svg, width, height));
        canvas.BeginPaint(cr);
        renderer.Render(0, 0, 20, 10);
        canvas.EndPaint();
        EXPECT_EQ(cairo_status(cr), CAIRO_STATUS_SUCCESS);
        EXPECT_EQ(cairo_get_group_target(cr), cairo_get_target(cr));
        cairo_destroy(cr);
        EXPECT_EQ(scenetest::PixelAt(surface.get(), 15, 5), (scenetest::TPixel{0, 0, 255, 255}));
        EXPECT_EQ(renderer.PatternDepth, 0);
    }
}

TEST(SvgPatternBudget, TinyTilesAndRefusedOffscreenFinish) {
    struct Case {
        std::string pattern;
        bool offscreenWorks;
    };
    const std::vector<Case> cases = {
        {R"svg(patternUnits="userSpaceOnUse" width="1e-30" height="1e-30")svg", true},
        {R"svg(patternUnits="userSpaceOnUse" width="1e-30" height="1e-30")svg", false},
        {R"svg(width="1e-30" height="1e-30")svg", false},
        {R"svg(patternUnits="userSpaceOnUse" x="1e38" width="1e-30" height="1")svg", false},
        {R"svg(patternUnits="userSpaceOnUse" width="0.02" height="0.02" patternTransform="scale(1e-20)")svg", false},
    };
    for (const Case& c : cases) {
        // Three levels of nesting under each, the inner ones refused off-screen as well.
        PaintedSvg svg(PatternSvg("<pattern id=\"p\" " + c.pattern +
                           R"svg(><rect width="1" height="1" fill="url(#p)"/></pattern>)svg"
                           R"svg(<rect width="100" height="100" fill="url(#p)"/>)svg"));
        svg.canvas.offscreenWorks = c.offscreenWorks;
        svg.canvas.recordDrawImage = false;
        svg.Draw();
        EXPECT_EQ(svg.canvas.doSaveCount, svg.canvas.doRestoreCount) << c.pattern;
        EXPECT_LE(svg.canvas.calls.size(), 2000000u) << c.pattern;
        // Tiles far below a device pixel are not tiled from an off-screen bitmap.
        if (c.pattern.find("width=\"1e-30\"") != std::string::npos) {
            EXPECT_EQ(svg.canvas.Count("BeginOffscreen") + svg.canvas.Count("DrawImageTiled"), 0u) << c.pattern;
        }
    }
    // 400 x 400 tiles, refused off-screen: more than 100,000 single tiles draw nothing.
    PaintedSvg many(TiledSquare(4000));
    many.canvas.offscreenWorks = false;
    many.Draw();
    EXPECT_EQ(many.canvas.Count("FillPath"), 0u);
}

TEST(SvgPatternBudget, ContentIsChargedToTheElementBudget) {
    // 200 tiles of 1,000 rectangles each
    // stop at 100,000 elements.
    std::string rects;
    for (int i = 0; i < 1000; ++i) rects += R"svg(<rect width="1" height="1"/>)svg";
    PaintedSvg heavy(PatternSvg(R"svg(<pattern id="p" patternUnits="userSpaceOnUse" width="5" height="5">)svg" + rects +
                         R"svg(</pattern><rect width="50" height="100" fill="url(#p)"/>)svg"));
    heavy.canvas.offscreenWorks = false;
    heavy.Draw();
    EXPECT_EQ(heavy.canvas.Count("FillPath"), 100000u);

}

}  // namespace
}  // namespace quenvail::html
