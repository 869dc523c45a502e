// A repeating gradient that expands to the whole point budget, 1,048,576 colour points, is
// built and painted on the cairo canvas through DrawLayer (the canvas samples long stop
// lists into one strip; ctest's time-out only guards against a hang).

#include <gtest/gtest.h>

#include "html/canvas/tests/SceneHarness.h"
#include "html/media/Glimmet.Background.h"
#include "html/media/tests/CanvasBackgroundContainer.h"
#include "html/media/tests/GradientTestText.h"

using namespace quenvail::html;
using namespace quenvail::html::scenetest;

namespace {

class TCountingContainer : public TCanvasBackgroundContainer {
public:
    using TCanvasBackgroundContainer::TCanvasBackgroundContainer;
    size_t points = 0;
    void DrawLinearGradient(TGlimmetPaintTarget target, const TGlimmetBackgroundLayer& layer,
                            const TGlimmetLinearGradientLayer& gradient) override {
        points = gradient.colorPoints.size();
        TCanvasBackgroundContainer::DrawLinearGradient(target, layer, gradient);
    }
};

TEST(BackgroundLongGradient, MillionPointGradientPaints) {
    // A period of 0.125 px over a 65,536 px gradient line: 524,288 copies of two points.
    TGlimmetBackground background;
    const TGlimmetCssTokenList values =
        ParseGradientText("repeating-linear-gradient(90deg, red 0px, blue 0.125px)");
    background.AddImage(values[0].get());
    background.size = {MakeCssSize(MakeCssLength(TGlimmetCssUnits::cssUnitsPx, 65536),
                                   MakeCssLength(TGlimmetCssUnits::cssUnitsPx, 32))};
    size_t points = 0;
    const TSurface surface = DrawCanvasScene(
        [&](TGlimmetCairoCanvas& canvas) {
            TCountingContainer container(canvas);
            PaintBackground(background, {}, MakePosition(0, 0, 64, 32), container, BlackColor);
            points = container.points;
        },
        64, 32, 1);
    EXPECT_EQ(points, 1048576u);
    // Red and blue alternate far below a pixel: every pixel is an opaque mix of the two.
    const TPixel pixel = PixelAt(surface.get(), 10, 10);
    EXPECT_EQ(pixel.alpha, 255);
    EXPECT_GT(pixel.red + pixel.blue, 200);
    EXPECT_EQ(pixel.green, 0);
}

}  // namespace
