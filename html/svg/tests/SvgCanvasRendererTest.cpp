// The canvas back end: Render's uniform centred fit and its clip, the paint order of fill and
// stroke, blend layers a canvas refuses, masks without images, path recording and replay, and
// the canvas state given back when drawing throws or nesting goes past the saved-state limit.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "html/canvas/tests/RecordingCanvas.h"
#include "html/canvas/tests/SceneHarness.h"
#include "html/svg/Glimmet.SvgRenderer.Canvas.h"

namespace quenvail::html {
namespace {

using canvastest::TRecordedCall;
using canvastest::TRecordingCanvas;

// Records the path and paint calls too, in the same list as the canvas's own.
class PaintCanvas : public TRecordingCanvas {
public:
    bool blendWorks = false;
    bool paintThrows = false;

    void MoveTo(float x, float y) override { Add("MoveTo", {x, y}); }
    void LineTo(float x, float y) override { Add("LineTo", {x, y}); }
    void CurveTo(float x1, float y1, float x2, float y2, float x, float y) override {
        Add("CurveTo", {x1, y1, x2, y2, x, y});
    }
    void ClosePath() override { Add("ClosePath"); }
    void FillPath(const TGlimmetWebColor& colour, bool evenOdd) override {
        Add("FillPath", {float(colour.alpha), evenOdd ? 1.0f : 0.0f});
        // The matrix a in force at the fill, for the nesting test.
        fillMatrixA.push_back(matrixA);
    }
    void StrokePath(const TGlimmetWebColor& colour, float width) override {
        Add("StrokePath", {float(colour.alpha), width});
    }
    void FillAndStrokePath(const TGlimmetWebColor& fill, const TGlimmetWebColor& stroke, bool evenOdd,
                           float width) override {
        Add("FillAndStrokePath", {float(fill.alpha), float(stroke.alpha), evenOdd ? 1.0f : 0.0f, width});
        if (paintThrows) throw std::runtime_error("paint failed");
    }
    void EndPath() override { Add("EndPath"); }
    void PushOpacity(float opacity) override { Add("PushOpacity", {opacity}); }
    void PopOpacity() override { Add("PopOpacity"); }
    void PushImageMask(TGlimmetImageHandle, float, float, float, float) override { Add("PushImageMask"); }
    void PopMask() override { Add("PopMask"); }
    bool PushBlendMode(TGlimmetBlendMode mode) override {
        Add("PushBlendMode", {float(int(mode))});
        return blendWorks;
    }
    void PopBlendMode() override { Add("PopBlendMode"); }

    std::vector<float> fillMatrixA;

    void Add(std::string name, std::vector<float> args = {}) {
        calls.push_back({std::move(name), std::move(args), 0, {}});
    }

    // The names of the calls from the first one of that name on, without line styles.
    std::vector<std::string> NamesFrom(std::string_view first) const {
        std::vector<std::string> names;
        for (const TRecordedCall& call : calls) {
            if (names.empty() && call.name != first) continue;
            names.push_back(call.name);
        }
        return names;
    }
};

// Loads the document into a renderer on the canvas.
class Rendered {
public:
    explicit Rendered(const std::string& svg) : renderer(canvas) {
        float width = 0, height = 0;
        EXPECT_TRUE(renderer.LoadFromString(svg, width, height)) << svg;
    }
    PaintCanvas canvas;
    TGlimmetSvgCanvasRenderer renderer;
};

std::vector<float> ArgsOf(const std::vector<TRecordedCall>& calls, std::string_view name) {
    std::vector<float> all;
    for (const TRecordedCall& call : calls)
        if (call.name == name) all.insert(all.end(), call.args.begin(), call.args.end());
    return all;
}

TEST(SvgCanvasRenderer, RenderFitsUniformlyCentredAndClipsOnlyWhenOverflowIsHidden) {
    struct Case {
        std::string root;
        float x, y, width, height;
        std::vector<float> matrices;  // the six numbers of every SetMatrix
        std::vector<float> clip;
    };
    const std::vector<Case> cases = {
        {R"svg(<svg viewBox="0 0 100 50" overflow="hidden">)svg", 3, 4, 200, 200,
         {1, 0, 0, 1, 3, 4, 1, 0, 0, 1, 0, 50, 2, 0, 0, 2, 0, 0}, {0, 0, 100, 50}},
        {R"svg(<svg viewBox="0 0 100 50">)svg", 0, 0, 200, 100, {1, 0, 0, 1, 0, 0, 2, 0, 0, 2, 0, 0}, {}},
        {R"svg(<svg viewBox="10 10 100 100">)svg", 0, 0, 100, 100,
         {1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, -10, -10}, {}},
        {R"svg(<svg viewBox="0 0 100 50">)svg", 0, 0, 50, 100, {1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 37.5, 0.5, 0, 0, 0.5, 0, 0}, {}},
    };
    for (const Case& c : cases) {
        Rendered r(c.root + R"svg(<rect width="1" height="1"/></svg>)svg");
        r.renderer.Render(c.x, c.y, c.width, c.height);
        EXPECT_EQ(ArgsOf(r.canvas.calls, "SetMatrix"), c.matrices) << c.root;
        EXPECT_EQ(ArgsOf(r.canvas.calls, "PushClip"), c.clip) << c.root;
        EXPECT_EQ(r.canvas.doSaveCount, r.canvas.doRestoreCount) << c.root;
        EXPECT_EQ(r.canvas.calls.front().name, "SaveState");
        EXPECT_EQ(r.canvas.calls.back().name, "RestoreState");
    }
}

TEST(SvgCanvasRenderer, PaintOrderBlendAndOpacities) {
    const std::string gradient = R"svg(<linearGradient id="g"><stop offset="0" stop-color="red"/></linearGradient>)svg";
    struct Case {
        std::string shape;
        bool blendWorks;
        std::vector<std::string> calls;  // from the first MoveTo on: the shape's, its restore and Render's
    };
    const std::string path = R"svg( d="M0 0 L1 0")svg";
    const std::vector<Case> cases = {
        {"<path" + path + R"svg( fill="red" stroke="blue"/>)svg", false,
         {"MoveTo", "LineTo", "FillAndStrokePath", "RestoreState", "RestoreState"}},
        {"<path" + path + R"svg( fill="red" stroke="blue" paint-order="stroke"/>)svg", false,
         {"MoveTo", "LineTo", "StrokePath", "MoveTo", "LineTo", "FillPath", "RestoreState", "RestoreState"}},
        // a paint server fills first whatever the order (one stop: its solid colour)
        {"<path" + path + R"svg( fill="url(#g)" stroke="blue" paint-order="stroke"/>)svg", false,
         {"MoveTo", "LineTo", "FillPath", "MoveTo", "LineTo", "StrokePath", "RestoreState", "RestoreState"}},
        {"<path" + path + R"svg( fill="none" stroke="blue"/>)svg", false, {"MoveTo", "LineTo", "StrokePath", "RestoreState", "RestoreState"}},
        {"<path" + path + R"svg( fill="none"/>)svg", false, {"MoveTo", "LineTo", "EndPath", "RestoreState", "RestoreState"}},
        // a refused blend layer drops the fill and keeps the stroke
        {"<path" + path + R"svg( fill="red" stroke="blue" style="mix-blend-mode:multiply"/>)svg", false,
         {"MoveTo", "LineTo", "PushBlendMode", "StrokePath", "RestoreState", "RestoreState"}},
        {"<path" + path + R"svg( fill="red" style="mix-blend-mode:multiply"/>)svg", false,
         {"MoveTo", "LineTo", "PushBlendMode", "EndPath", "RestoreState", "RestoreState"}},
        {"<path" + path + R"svg( fill="red" stroke="blue" style="mix-blend-mode:multiply"/>)svg", true,
         {"MoveTo", "LineTo", "PushBlendMode", "FillAndStrokePath", "PopBlendMode", "RestoreState", "RestoreState"}},
    };
    for (const Case& c : cases) {
        Rendered r("<svg>" + gradient + c.shape + "</svg>");
        r.canvas.blendWorks = c.blendWorks;
        r.renderer.Render(0, 0, 10, 10);
        EXPECT_EQ(r.canvas.NamesFrom("MoveTo"), c.calls) << c.shape;
        EXPECT_TRUE(r.renderer.PathEntries().empty());
    }

    // Fill and stroke opacities scale the alpha bytes, rounding halves to even.
    Rendered r(R"svg(<svg><rect width="2" height="3" fill="red" fill-opacity="0.5" stroke="blue")svg"
               R"svg( stroke-opacity="0.25" stroke-width="3"/></svg>)svg");
    r.renderer.Render(0, 0, 10, 10);
    EXPECT_EQ(ArgsOf(r.canvas.calls, "FillAndStrokePath"), (std::vector<float>{128, 64, 0, 3}));
    EXPECT_EQ(r.canvas.LineCap(), 0);
    EXPECT_TRUE(r.canvas.LineDash().empty());
}

TEST(SvgCanvasRenderer, PathRecordingBoundsAndMasks) {
    PaintCanvas canvas;
    TGlimmetSvgCanvasRenderer renderer(canvas);
    renderer.MoveTo(1, 2);
    renderer.CurveTo(-5, 9, 4, 4, 3, -1);
    renderer.ClosePath();
    ASSERT_EQ(renderer.PathEntries().size(), 3u);
    EXPECT_EQ(renderer.PathEntries()[1].X3, 3);
    EXPECT_TRUE(renderer.HasBounds());
    EXPECT_EQ((std::vector<float>{renderer.BoundsMinX, renderer.BoundsMinY, renderer.BoundsMaxX, renderer.BoundsMaxY}),
              (std::vector<float>{-5, -1, 4, 9}));  // control points count
    renderer.ClipToPath(true);
    EXPECT_TRUE(renderer.PathEntries().empty());
    EXPECT_FALSE(renderer.HasBounds());

    // A mask whose image cannot be had pushes and pops nothing; an unmatched pop does nothing.
    canvas.calls.clear();
    renderer.PushMask("missing.png", 0, 0, 1, 1);
    renderer.PopMask();
    renderer.PopMask();
    EXPECT_TRUE(canvas.calls.empty());
}

TEST(SvgCanvasRenderer, CanvasStateIsGivenBackWhenDrawingThrows) {
    Rendered r(R"svg(<svg viewBox="0 0 10 10" overflow="hidden"><g opacity="0.5"><rect width="1" height="1")svg"
               R"svg( stroke="red" transform="scale(2)"/></g></svg>)svg");
    r.canvas.paintThrows = true;
    EXPECT_THROW(r.renderer.Render(0, 0, 10, 10), std::runtime_error);
    EXPECT_EQ(r.canvas.doSaveCount, 3);
    EXPECT_EQ(r.canvas.doRestoreCount, 3);
    EXPECT_EQ(r.canvas.Count("PushOpacity"), r.canvas.Count("PopOpacity"));
    EXPECT_EQ(r.canvas.Count("PopBlendMode"), 0u);
    EXPECT_EQ(r.canvas.LineCap(), 0);
    EXPECT_TRUE(r.renderer.PathEntries().empty());
}

TEST(SvgCanvasRenderer, WhatFollowsADeepBranchKeepsItsTransform) {
    // 70 nested groups: saves past the 64th are only counted, so the first restores that
    // reach the canvas are the right ones.
    std::string svg = R"svg(<svg><g transform="scale(3)">)svg";
    for (int i = 0; i < 70; ++i) svg += R"svg(<g transform="scale(2)">)svg";
    svg += R"svg(<rect width="1" height="1"/>)svg";
    for (int i = 0; i < 70; ++i) svg += "</g>";
    svg += R"svg(<rect width="1" height="1"/></g></svg>)svg";
    Rendered r(svg);
    r.renderer.Render(0, 0, 10, 10);
    ASSERT_EQ(r.canvas.fillMatrixA.size(), 2u);
    EXPECT_EQ(r.canvas.fillMatrixA[0], 2);  // the a of the last SetMatrix: the innermost scale
    EXPECT_EQ(r.canvas.fillMatrixA[1], 3);  // the outer group's scale again
    EXPECT_EQ(r.canvas.doSaveCount, r.canvas.doRestoreCount);
}

TEST(SvgCanvasRenderer, OnCairoWhatFollowsADeepBranchKeepsItsClipAndTransform) {
    // A clip of the left half, 70 nested translations past the canvas's 64 saved states, then
    // a rect over everything: it must fill the left half exactly.
    std::string svg = R"svg(<svg width="16" height="16" viewBox="0 0 16 16"><svg width="8" height="16">)svg";
    for (int i = 0; i < 70; ++i) svg += R"svg(<g transform="translate(1 0)">)svg";
    svg += R"svg(<rect width="1" height="1" fill="blue"/>)svg";
    for (int i = 0; i < 70; ++i) svg += "</g>";
    svg += R"svg(<rect width="16" height="16" fill="red"/></svg></svg>)svg";
    const scenetest::TSurface surface = scenetest::NewSurface(16, 16);
    TGlimmetCairoCanvas canvas;
    scenetest::PaintOn(canvas, surface.get(), 1, [&](TGlimmetCairoCanvas& cv) {
        TGlimmetSvgCanvasRenderer renderer(cv);
        float width = 0, height = 0;
        ASSERT_TRUE(renderer.LoadFromString(svg, width, height));
        renderer.Render(0, 0, 16, 16);
    });
    EXPECT_EQ(scenetest::PixelAt(surface.get(), 0, 15), (scenetest::TPixel{255, 0, 0, 255}));
    EXPECT_EQ(scenetest::PixelAt(surface.get(), 7, 0), (scenetest::TPixel{255, 0, 0, 255}));
    EXPECT_EQ(scenetest::PixelAt(surface.get(), 8, 8), (scenetest::TPixel{0, 0, 0, 0}));
    EXPECT_EQ(scenetest::PixelAt(surface.get(), 15, 15), (scenetest::TPixel{0, 0, 0, 0}));
}

}  // namespace
}  // namespace quenvail::html
