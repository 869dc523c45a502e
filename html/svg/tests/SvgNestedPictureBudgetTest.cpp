// SVG pictures inside SVG pictures: each picture here draws the next one a hundred times,
// six levels deep. Nesting stops at four pictures below the outermost drawing, and every
// element of a nested picture is charged to the outermost drawing's element budget, so the
// whole drawing stays bounded; on a recording canvas that counts, and on cairo.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "html/canvas/tests/SceneHarness.h"
#include "html/svg/tests/SvgPaintTestCanvas.h"
#include "platform/rtl/Rtl.Base64.h"

namespace quenvail::html {
namespace {

// Level `level` of `levels`: a red square, then a hundred uses of the next level's picture.
std::string NestedPicture(int level, int levels) {
    std::string svg = R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10">)svg"
                      R"svg(<rect width="10" height="10" fill="red"/>)svg";
    if (level < levels) {
        const std::string inner = NestedPicture(level + 1, levels);
        svg += "<defs><image id=\"i\" width=\"10\" height=\"10\" href=\"data:image/svg+xml;base64," +
               rtl::Base64Encode(std::string_view(inner)) +
               "\"/></defs>";
        for (int i = 0; i < 100; ++i) svg += R"svg(<use href="#i"/>)svg";
    }
    return svg + "</svg>";
}

// Loads SVG pictures as renderers of its own and draws them as the cairo canvas does,
// counting how deep the drawings nest.
class NestingCanvas : public test::PaintTestCanvas {
public:
    static constexpr TGlimmetImageHandle kFirstPicture = 5000;
    std::vector<std::unique_ptr<TGlimmetSvgCanvasRenderer>> pictures;
    int depth = 0, deepest = 0;
    size_t pictureDraws = 0;

    TGlimmetImageHandle LoadSvgImage(std::span<const uint8_t> data) override {
        auto picture = std::make_unique<TGlimmetSvgCanvasRenderer>(*this);
        float width = 0, height = 0;
        if (!picture->LoadFromBuffer(data.data(), int64_t(data.size()), width, height)) return 0;
        pictures.push_back(std::move(picture));
        return kFirstPicture + pictures.size() - 1;
    }
    void DrawImage(TGlimmetImageHandle image, float x, float y, float w, float h) override {
        if (image < kFirstPicture) return;
        ++pictureDraws;
        ++depth;
        deepest = std::max(deepest, depth);
        pictures[image - kFirstPicture]->Render(x, y, w, h);
        --depth;
    }
    void FreeImage(TGlimmetImageHandle) override {}
    ~NestingCanvas() override {
        // The pictures free their own images through this canvas first.
        while (!pictures.empty()) pictures.pop_back();
    }
};

TEST(SvgNestedPictureBudget, SixLevelsOfAHundredDrawsEachStayBounded) {
    const std::string outer = NestedPicture(1, 6);
    NestingCanvas canvas;
    {
        TGlimmetSvgCanvasRenderer renderer(canvas);
        float width = 0, height = 0;
        ASSERT_TRUE(renderer.LoadFromString(outer, width, height));
        renderer.Render(0, 0, 10, 10);
    }
    // Pictures are asked five deep; the fifth below the outermost draws nothing.
    EXPECT_EQ(canvas.deepest, 5);
    // Every picture charges its own two hundred uses and images: some five hundred pictures
    // fit in a drawing's budget, each filling its square once.
    EXPECT_LE(canvas.Count("FillPath"), 600u);
    EXPECT_GT(canvas.Count("FillPath"), 400u);
    EXPECT_EQ(canvas.doSaveCount, canvas.doRestoreCount);

    // The same on the cairo canvas, whose SVG pictures draw through renderers of their own.
    const scenetest::TSurface surface = scenetest::NewSurface(10, 10);
    TGlimmetCairoCanvas cairo;
    scenetest::PaintOn(cairo, surface.get(), 1, [&](TGlimmetCairoCanvas& cv) {
        TGlimmetSvgCanvasRenderer renderer(cv);
        float width = 0, height = 0;
        ASSERT_TRUE(renderer.LoadFromString(outer, width, height));
        renderer.Render(0, 0, 10, 10);
    });
    EXPECT_EQ(scenetest::PixelAt(surface.get(), 5, 5), (scenetest::TPixel{255, 0, 0, 255}));
}

}  // namespace
}  // namespace quenvail::html
