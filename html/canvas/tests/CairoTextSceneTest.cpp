// Text drawn by the cairo canvas compared with rsvg-convert's rendering of the same text
// (html/canvas/tests/scenes/text-*.svg), both under the tests' private font set.
//
// cairo draws filled glyphs from its glyph cache, each placed on whole device pixels, while
// rsvg-convert fills the glyph outlines where they fall exactly: filled text is drawn in the
// grid box font, whose glyphs start on whole device pixels at every scale, so that both
// place them alike. Stroked text is outlines on both sides and uses DejaVu Sans.

#include <gtest/gtest.h>


#include "html/canvas/tests/SceneHarness.h"
#include "html/canvas/tests/TextTestFonts.h"

namespace quenvail::html {
namespace {

using scenetest::ExpectScene;
using scenetest::TScene;
using texttest::TTextFonts;

class CairoTextScene : public ::testing::Test {
protected:
    void SetUp() override {
        std::string whyNot;
        if (TTextFonts::Get(whyNot) == nullptr) GTEST_SKIP() << whyNot;
    }

    static TGlimmetFont Font(TGlimmetCairoCanvas& canvas, float size, uint8_t variant = 0,
                             TGlimmetFontMetrics* metrics = nullptr, const char* family = "Canvas Grid Test") {
        TGlimmetFontDescription description;
        description.family = family;
        description.size = size;
        description.variant = variant;
        TGlimmetFontMetrics ignored;
        return canvas.CreateFont(description, metrics != nullptr ? *metrics : ignored);
    }

    // Glyph rasterising and path filling anti-alias edge pixels a little differently (up to
    // 4 seen on box edges); stroked curves differ more at their edges (up to 17 seen).
    static TScene Scene(const std::string& name, int32_t width, int32_t height, int tolerance = 6) {
        TScene scene{name, width, height};
        scene.tolerance = tolerance;
        return scene;
    }
};

TEST_F(CairoTextScene, TextOnABaseline) {
    ExpectScene(Scene("text-baseline", 80, 28), [](TGlimmetCairoCanvas& canvas) {
        TGlimmetFontMetrics metrics;
        const TGlimmetFont font = Font(canvas, 16, 0, &metrics);
        canvas.DrawTextBaseline("Hxg Ab", font, metrics, {0, 0, 0, 255}, 4, 20);
    });
}

TEST_F(CairoTextScene, RightToLeftTextStartsAtX) {
    ExpectScene(Scene("text-rtl", 68, 24), [](TGlimmetCairoCanvas& canvas) {
        canvas.DrawTextSimple("אב Ab", Font(canvas, 16), {0, 0, 128, 255}, true, 4, 4);
    });
}

TEST_F(CairoTextScene, SmallCaps) {
    ExpectScene(Scene("text-smallcaps", 208, 48), [](TGlimmetCairoCanvas& canvas) {
        canvas.DrawText("Hello 12", Font(canvas, 40, 1), {0, 0, 0, 255}, 4, 2, 300, 60);
    });
}

TEST_F(CairoTextScene, StrokedText) {
    ExpectScene(Scene("text-stroke", 140, 44, 20), [](TGlimmetCairoCanvas& canvas) {
        TGlimmetFontMetrics metrics;
        const TGlimmetFont font = Font(canvas, 32, 0, &metrics, "DejaVu Sans");
        canvas.StrokeText("Outline", font, metrics, {0, 0, 255, 255}, 1, 4, 36);
    });
}

}  // namespace
}  // namespace quenvail::html
