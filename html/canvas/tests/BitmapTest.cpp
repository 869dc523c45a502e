// The off-screen bitmap: sizing for the device scale on a canvas that reports one, the
// begin and end of drawing, and on cairo a HiDPI copy that lands one device pixel to one.

#include <cairo.h>
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "html/canvas/Glimmet.Bitmap.h"
#include "html/canvas/Glimmet.Canvas.Cairo.h"
#include "html/canvas/Glimmet.Engine.h"
#include "html/canvas/tests/RecordingCanvas.h"
#include "html/canvas/tests/SceneHarness.h"

namespace quenvail::html {
namespace {

// A recording canvas that can draw into its surfaces and reports a device scale.
class TScaledCanvas : public canvastest::TRecordingCanvas {
public:
    // Each test sets this before the bitmap asks for it. Values outside the usable range, NaN
    // included, are passed on unchanged, so the bitmap has to deal with them itself.
    float deviceScale = 1;
    // False makes BeginSurfaceDraw refuse, which stands for a canvas that cannot draw into its
    // surfaces.
    bool surfaceDrawWorks = true;
    // One entry per attempt. The scale is stored before the answer is given, so refused begins are
    // recorded too.
    std::vector<float> surfaceDrawScales;
    int endSurfaceDraws = 0;

    // The target is ignored, which lets the tests pass nullptr as the window's context.
    float GetDeviceScale(TGlimmetPaintTarget) override { return deviceScale; }
    bool BeginSurfaceDraw(TGlimmetSurface&, float scale) override {
        surfaceDrawScales.push_back(scale);
        return surfaceDrawWorks;
    }
    void EndSurfaceDraw() override { ++endSurfaceDraws; }
};

constexpr TGlimmetWebColor kWhite{255, 255, 255, 255};

// The pixel size comes from the device scale alone, while the drawing scale is device scale times
// user scale. At 2 and 1.25 a width of 100 gives 200 pixels, a drawing scale of 2.5 and a logical
// width of 200 / 2.5 = 80.
TEST(Bitmap, ScaledSizesRoundToEvenAndOddScalesCountAsOne) {
    struct Case {
        float deviceScale, width, height, userScale;
        int32_t pixelWidth, pixelHeight;
        float drawScale;
    };
    // NaN fails every ordered comparison, so it needs its own row beside the scales that are too
    // small or too large.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<Case> cases = {
        {1.5f, 101, 103, 1, 152, 154, 1.5f},  // 151.5 and 154.5: ties to the even neighbour
        {0.05f, 100, 50, 1, 100, 50, 1},
        {20, 100, 50, 1, 100, 50, 1},
        {nan, 100, 50, 1, 100, 50, 1},
        {2, 100, 50, 1.25f, 200, 100, 2.5f},  // the user scale multiplies, the pixels stay
        {2, 100, 50, 40, 200, 100, 2},        // a user scale out of range counts as 1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.deviceScale << " " << c.width << " x " << c.userScale);
        TScaledCanvas canvas;
        canvas.deviceScale = c.deviceScale;
        TGlimmetBitmap bitmap(&canvas);
        TGlimmetDrawingCanvas* drawing = bitmap.BeginScaledDraw(nullptr, c.width, c.height, kWhite, c.userScale);
        ASSERT_NE(drawing, nullptr);
        EXPECT_EQ(bitmap.Width(), c.pixelWidth);
        EXPECT_EQ(bitmap.Height(), c.pixelHeight);
        // Comparing the whole vector also proves that exactly one surface drawing was begun.
        EXPECT_EQ(canvas.surfaceDrawScales, std::vector<float>{c.drawScale});
        EXPECT_FLOAT_EQ(drawing->Scale, c.drawScale);
        // The logical width follows from the rounded pixels, not from the requested width: 152 /
        // 1.5 is about 101.33, not 101.
        EXPECT_FLOAT_EQ(drawing->Width, c.pixelWidth / c.drawScale);
        EXPECT_FLOAT_EQ(bitmap.Scale, 1) << "restored after the begin";
        bitmap.EndDraw();
        EXPECT_EQ(canvas.endSurfaceDraws, 1);
    }
}

// The steps build on each other: the counts of ended drawings and live surfaces run on through the
// whole test, so moving a step changes the later expectations.
TEST(Bitmap, UnsizedEmptyAndNestedDrawings) {
    TScaledCanvas canvas;
    TGlimmetBitmap bitmap(&canvas);
    EXPECT_EQ(bitmap.Bits(), nullptr);
    EXPECT_EQ(bitmap.Width(), 0);
    EXPECT_EQ(bitmap.Height(), 0);
    EXPECT_EQ(bitmap.Stride(), 0);
    EXPECT_EQ(bitmap.BeginDraw(), nullptr) << "no surface";

    // At device scale 1 a width of 0.2 rounds to no pixels at all, so there is nothing to begin.
    EXPECT_EQ(bitmap.BeginScaledDraw(nullptr, 0.2f, 10, kWhite, 1), nullptr) << "below one pixel";
    EXPECT_EQ(bitmap.BeginScaledDraw(nullptr, 9000, 9000, kWhite, 1), nullptr) << "beyond the pixel limit";

    bitmap.SetSize(10, 4);
    EXPECT_NE(bitmap.Bits(), nullptr);
    // Ten pixels of four bytes each, with no padding at this width.
    EXPECT_EQ(bitmap.Stride(), 40);
    TGlimmetDrawingCanvas* first = bitmap.BeginDraw();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(bitmap.BeginDraw(), nullptr) << "a second begin";
    EXPECT_EQ(bitmap.BeginScaledDraw(nullptr, 10, 4, kWhite, 1), nullptr);
    EXPECT_EQ(first->Target, &canvas) << "the first drawing stays bound";

    bitmap.SetSize(10, 4);
    EXPECT_EQ(first->Target, &canvas) << "the same size keeps surface and drawing";
    EXPECT_EQ(canvas.liveSurfaces, 1);
    // Resizing during a drawing must detach it before the old surface goes. The drawing canvas
    // object itself outlives this, since its Target is still read afterwards.
    bitmap.SetSize(12, 4);
    EXPECT_EQ(first->Target, nullptr) << "a new size ends the drawing";
    EXPECT_EQ(canvas.endSurfaceDraws, 1);
    // Still one: the old surface was released when the new one was made.
    EXPECT_EQ(canvas.liveSurfaces, 1);

    canvas.surfaceDrawWorks = false;
    EXPECT_EQ(bitmap.BeginDraw(), nullptr);
    // A zero side releases the surface and makes no new one.
    bitmap.SetSize(0, 4);
    EXPECT_EQ(bitmap.Bits(), nullptr);
    EXPECT_EQ(canvas.liveSurfaces, 0);
}

TEST(Bitmap, WithoutACanvasTakesTheThreadCanvas) {
    TGlimmetBitmap bitmap;
    EXPECT_EQ(&bitmap.Canvas(), &GetThreadCanvas());
}

// On a window surface of device scale 2 the bitmap has twice the pixels and its copy puts
// each on one device pixel: a half-logical-pixel square stays one sharp pixel.
TEST(Bitmap, HiDpiCopyIsOnePixelToOne) {
    for (const double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        TGlimmetCairoCanvas canvas;
        // The surface is sized in device pixels, 40 x 20 at scale 2, while the bitmap and the copy
        // below are given the logical 20 x 10.
        scenetest::TSurface window = scenetest::NewSurface(static_cast<int32_t>(20 * scale),
                                                           static_cast<int32_t>(10 * scale), scale);
        cairo_t* cr = cairo_create(window.get());
        TGlimmetBitmap bitmap(&canvas);
        TGlimmetDrawingCanvas* drawing = bitmap.BeginScaledDraw(cr, 20, 10, kWhite, 1);
        ASSERT_NE(drawing, nullptr);
        EXPECT_EQ(bitmap.Width(), 20 * scale);
        EXPECT_FLOAT_EQ(drawing->Width, 20);
        drawing->SetSolidBrush({0, 0, 255, 255});
        // One device pixel at either scale: at 2 the side is 0.5 logical pixels. Any smoothing in
        // the copy would spread blue into the neighbours checked below.
        drawing->FillRect(0, 0, static_cast<float>(1 / scale), static_cast<float>(1 / scale));
        drawing->FillRect(3, 3, 1, 1);
        bitmap.EndDrawToDC(cr, 0, 0, 20, 10, true);
        cairo_destroy(cr);
        // Cairo may hold back drawing, so the surface is flushed before its pixels are read
        // directly.
        cairo_surface_flush(window.get());
        const scenetest::TPixel blue{0, 0, 255, 255}, white{255, 255, 255, 255};
        EXPECT_EQ(scenetest::PixelAt(window.get(), 0, 0), blue);
        EXPECT_EQ(scenetest::PixelAt(window.get(), 1, 0), white);
        EXPECT_EQ(scenetest::PixelAt(window.get(), 0, 1), white);
        // The second square covers device pixels 3s to 4s - 1, which is 6 and 7 at scale 2. Both
        // corners must be blue, and the pixels just outside, 5 and 8, white.
        const int s = static_cast<int>(scale);
        EXPECT_EQ(scenetest::PixelAt(window.get(), 3 * s, 3 * s), blue);
        EXPECT_EQ(scenetest::PixelAt(window.get(), 4 * s - 1, 4 * s - 1), blue);
        EXPECT_EQ(scenetest::PixelAt(window.get(), 4 * s, 4 * s), white);
        EXPECT_EQ(scenetest::PixelAt(window.get(), 3 * s - 1, 3 * s), white);
    }
}

}  // namespace
}  // namespace quenvail::html
