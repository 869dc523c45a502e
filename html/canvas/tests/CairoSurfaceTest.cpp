// The cairo canvas's other targets: surfaces drawn into and drawn, off-screen images, the
// bitmap target with its export (read back by PIL), and images made from pixels.

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>
#include <vector>

#include "html/canvas/Glimmet.Canvas.Cairo.Surface.h"
#include "html/canvas/tests/SceneHarness.h"
#include "tests/netns/Process.h"
#include "tests/support/TempFolder.h"

namespace quenvail::html {
namespace {

using scenetest::kRed;
using scenetest::kBlue;
using scenetest::kRedPixel;
using scenetest::kBluePixel;
using scenetest::kClearPixel;

using scenetest::NewSurface;
using scenetest::PaintOn;
using scenetest::PixelAt;
using scenetest::TPixel;
using scenetest::TSurface;

constexpr TGlimmetWebColor kHalfGreen{0, 255, 0, 128};

// The surface's pixel as straight red, green, blue, alpha (its memory is B, G, R, A).
TPixel SurfacePixel(TGlimmetSurface& surface, int x, int y) {
    const uint8_t* p = surface.Pixels() + static_cast<ptrdiff_t>(y) * surface.Stride() + x * 4;
    const int a = p[3];
    const auto straight = [a](int v) { return a == 0 ? 0 : (v * 255 + a / 2) / a; };
    return {straight(p[2]), straight(p[1]), straight(p[0]), a};
}

TEST(CairoSurface, MemoryIsWidthTimesFourAndSizesAreChecked) {
    TGlimmetCairoCanvas canvas;
    const auto surface = canvas.NewSurface(7, 3);
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(surface->Stride(), 28);
    ASSERT_NE(surface->Pixels(), nullptr);
    EXPECT_EQ(SurfacePixel(*surface, 6, 2), kClearPixel);  // a new surface is transparent
    EXPECT_EQ(canvas.NewSurface(0, 5), nullptr);
    EXPECT_EQ(canvas.NewSurface(8193, 8192), nullptr);  // one row past the pixel limit
    EXPECT_EQ(canvas.NewSurface(-1, 5), nullptr);
}

TEST(CairoSurface, OnlyOneSurfaceAtATimeAndOuterClipsSurvive) {
    TGlimmetCairoCanvas canvas;
    const auto first = canvas.NewSurface(10, 10);
    const auto second = canvas.NewSurface(10, 10);
    const TSurface window = NewSurface(20, 20);
    PaintOn(canvas, window.get(), 1, [&](TGlimmetCairoCanvas& cv) {
        cv.SaveState();
        cv.PushClip({0, 0, 5, 5}, {});
        ASSERT_TRUE(cv.BeginSurfaceDraw(*first, 1));
        EXPECT_FALSE(cv.BeginSurfaceDraw(*second, 1));
        // The outer clip belongs to the window: the surface is drawn whole, and neither a
        // restore nor a pop inside reaches the outer entries.
        cv.RestoreState();
        cv.PopOpacity();
        cv.PushClip({0, 0, 8, 8}, {});  // left open: the end pops it
        cv.FillRect(kRed, 0, 0, 10, 10);
        cv.EndSurfaceDraw();
        cv.FillRect(kBlue, 0, 0, 20, 20);
        cv.RestoreState();
        cv.FillRect(kRed, 15, 15, 5, 5);
    });
    EXPECT_EQ(SurfacePixel(*first, 7, 7), kRedPixel);
    EXPECT_EQ(SurfacePixel(*first, 9, 9), kClearPixel);
    EXPECT_EQ(SurfacePixel(*second, 0, 0), kClearPixel);
    EXPECT_EQ(PixelAt(window.get(), 4, 4), kBluePixel);
    EXPECT_EQ(PixelAt(window.get(), 6, 6), kClearPixel);  // the clip was still in force
    EXPECT_EQ(PixelAt(window.get(), 16, 16), kRedPixel);  // and popped by its own restore
}

TEST(CairoSurface, ClearOnlyWhileDrawingASurfaceAndReplacesAlpha) {
    TGlimmetCairoCanvas canvas;
    const auto surface = canvas.NewSurface(4, 4);
    const TSurface window = NewSurface(4, 4);
    PaintOn(canvas, window.get(), 1, [&](TGlimmetCairoCanvas& cv) {
        cv.FillRect(kRed, 0, 0, 4, 4);
        cv.Clear(kBlue);  // a window paint: nothing
        ASSERT_TRUE(cv.BeginSurfaceDraw(*surface, 1));
        cv.FillRect(kRed, 0, 0, 4, 4);
        cv.Clear(kHalfGreen);
        cv.EndSurfaceDraw();
    });
    EXPECT_EQ(PixelAt(window.get(), 1, 1), kRedPixel);
    EXPECT_EQ(SurfacePixel(*surface, 1, 1), (TPixel{0, 255, 0, 128}));
}

TEST(CairoSurface, WritesThroughPixelsShowInTheNextDraw) {
    TGlimmetCairoCanvas canvas;
    const auto surface = canvas.NewSurface(2, 2);
    const TSurface window = NewSurface(4, 2);
    const auto paint = [&] {
        PaintOn(canvas, window.get(), 1, [&](TGlimmetCairoCanvas& cv) {
            cv.DrawSurface(*surface, 0, 0, 2, 2, 1);
            cv.DrawSurface(*surface, 2, 0, 2, 2, 0.5f);
        });
    };
    paint();
    EXPECT_EQ(PixelAt(window.get(), 0, 0), kClearPixel);
    uint8_t* pixels = surface->Pixels();
    for (int i = 0; i < 4; ++i) std::memcpy(pixels + i * 4, "\x00\x00\xFF\xFF", 4);  // B, G, R, A: red
    paint();
    EXPECT_EQ(PixelAt(window.get(), 1, 1), kRedPixel);
    EXPECT_EQ(PixelAt(window.get(), 3, 1).alpha, 128);
    // The pixels drawn by the canvas are read back through the same memory.
    PaintOn(canvas, window.get(), 1, [&](TGlimmetCairoCanvas& cv) {
        ASSERT_TRUE(cv.BeginSurfaceDraw(*surface, 1));
        cv.FillRect(kBlue, 0, 0, 1, 1);
        cv.DrawSurface(*surface, 1, 1, 1, 1, 1);  // itself: a copy of what it holds
        cv.EndSurfaceDraw();
    });
    EXPECT_EQ(SurfacePixel(*surface, 0, 0), kBluePixel);
    EXPECT_EQ(SurfacePixel(*surface, 1, 0), kRedPixel);
}

TEST(CairoSurface, DrawToBlendsUnlessOpaqueAndStretchesOpaqueCopies) {
    TGlimmetCairoCanvas canvas;
    const auto surface = canvas.NewSurface(2, 2);
    const TSurface scratch = NewSurface(2, 2);
    PaintOn(canvas, scratch.get(), 1, [&](TGlimmetCairoCanvas& cv) {
        ASSERT_TRUE(cv.BeginSurfaceDraw(*surface, 1));
        cv.FillRect(kRed, 0, 0, 1, 2);
        cv.FillRect(kHalfGreen, 1, 0, 1, 2);
        cv.EndSurfaceDraw();
    });
    struct Case {
        bool opaque;
        int width;
        TPixel left, right;  // the first and last pixel of the row
    };
    const Case cases[] = {
        {false, 2, kRedPixel, {0, 128, 127, 255}},  // half green over blue
        {true, 2, kRedPixel, {0, 255, 0, 128}},     // copied, alpha included
        {true, 8, kRedPixel, {0, 255, 0, 128}},     // stretched; the edges keep their pixels
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "opaque " << c.opaque << " width " << c.width);
        const TSurface target = NewSurface(c.width, 2);
        cairo_t* cr = cairo_create(target.get());
        cairo_set_source_rgb(cr, 0, 0, 1);
        cairo_paint(cr);
        surface->DrawTo(cr, 0, 0, c.width, 2, c.opaque);
        cairo_destroy(cr);
        const TPixel left = PixelAt(target.get(), 0, 1), right = PixelAt(target.get(), c.width - 1, 1);
        EXPECT_EQ(left, c.left);
        EXPECT_NEAR(right.red, c.right.red, 1);
        EXPECT_NEAR(right.green, c.right.green, 1);
        EXPECT_NEAR(right.blue, c.right.blue, 1);
        EXPECT_NEAR(right.alpha, c.right.alpha, 1);
        if (c.width == 8) {
            EXPECT_GT(PixelAt(target.get(), 4, 1).green, 0);  // a blend in the middle
        }
    }
}

TEST(CairoOffscreen, GivesAnImageOfTheSizeWithUntouchedPixelsTransparent) {
    TGlimmetCairoCanvas canvas;
    const TSurface window = NewSurface(12, 6);
    PaintOn(canvas, window.get(), 2, [&](TGlimmetCairoCanvas& cv) {
        ASSERT_TRUE(cv.BeginOffscreen(6, 3));
        EXPECT_FALSE(cv.BeginOffscreen(2, 2));  // one at a time
        cv.PushClip({0, 0, 2, 3}, {});           // left open: the end pops it
        cv.FillRect(kRed, 0, 0, 6, 3);           // in the bitmap's pixels: no canvas scale
        const TGlimmetImageHandle image = cv.EndOffscreen();
        ASSERT_NE(image, 0u);
        float w = 0, h = 0;
        cv.GetImageSize(image, w, h);
        EXPECT_EQ(w, 6);
        EXPECT_EQ(h, 3);
        cv.DrawImage(image, 0, 0, 6, 3);  // at the canvas scale 2: 12 x 6 pixels
        cv.FreeImage(image);
        EXPECT_EQ(cv.EndOffscreen(), 0u);
    });
    EXPECT_EQ(PixelAt(window.get(), 1, 5), kRedPixel);
    EXPECT_EQ(PixelAt(window.get(), 8, 2), kClearPixel);
    EXPECT_EQ(PixelAt(window.get(), 11, 0), kClearPixel);
}

TEST(CairoOffscreen, EndingTheSurfaceEndsWhatWasBegunInsideIt) {
    TGlimmetCairoCanvas canvas;
    const auto surface = canvas.NewSurface(4, 4);
    const TSurface window = NewSurface(4, 4);
    PaintOn(canvas, window.get(), 1, [&](TGlimmetCairoCanvas& cv) {
        cv.PushClip({0, 0, 2, 2}, {});
        ASSERT_TRUE(cv.BeginSurfaceDraw(*surface, 1));
        ASSERT_TRUE(cv.BeginOffscreen(4, 4));
        cv.EndSurfaceDraw();
        EXPECT_EQ(cv.EndOffscreen(), 0u);
        cv.FillRect(kRed, 0, 0, 4, 4);
    });
    EXPECT_EQ(PixelAt(window.get(), 1, 1), kRedPixel);
    EXPECT_EQ(PixelAt(window.get(), 3, 3), kClearPixel);  // the outer clip is still in force
}

// Prints mode, size and R G B A of every pixel of each file.
constexpr const char* kReadWithPil = R"(
import sys
from PIL import Image
for name in sys.argv[1:]:
    im = Image.open(name)
    print(im.mode, *im.size)
    for p in im.convert('RGBA').getdata():
        print(*p)
)";

TEST(CairoBitmapTarget, ExportsStraightPixelsAndNothingOutsideIt) {
    TGlimmetCairoCanvas canvas;
    uint8_t* pixels = reinterpret_cast<uint8_t*>(1);
    int32_t width = 1, height = 1, stride = 1;
    EXPECT_FALSE(canvas.ReadPixels(pixels, width, height, stride));
    EXPECT_EQ(pixels, nullptr);
    rtl::TMemoryStream none;
    canvas.SaveAsPng(none);
    EXPECT_EQ(none.Size(), 0);

    canvas.BeginBitmapDraw(3, 2, {255, 255, 255, 0});
    canvas.SetScale(2);  // the bitmap is drawn in its own pixels
    canvas.FillRect(kRed, 0, 0, 1, 2);
    canvas.FillRect(kHalfGreen, 1, 0, 1, 2);
    canvas.FillRect({10, 20, 200, 77}, 2, 1, 1, 1);
    testsupport::TempFolder folder("qv-bitmap-target");
    const std::string png = folder / "target.png", bmp = folder / "target.bmp";
    canvas.SaveAsPngFile(png);
    canvas.SaveAsBmpFile(bmp);  // the ended target is still read
    canvas.FillRect(kBlue, 0, 0, 3, 2);  // no longer drawable
    ASSERT_TRUE(canvas.ReadPixels(pixels, width, height, stride));
    EXPECT_EQ(stride, 12);
    EXPECT_EQ(pixels[2], 255);  // red, not blue
    canvas.FreePixels(pixels);
    canvas.EndBitmapDraw();
    EXPECT_FALSE(canvas.ReadPixels(pixels, width, height, stride));

    const auto run = testsupport::RunProcess({testsupport::kPython3, "-c", kReadWithPil, png, bmp});
    ASSERT_TRUE(run.Ok()) << run.Describe();
    std::istringstream in(run.out);
    // The PNG carries straight alpha; the BMP the premultiplied bytes as they are, which
    // PIL reads as colour without alpha.
    const int straight[6][4] = {{255, 0, 0, 255}, {0, 255, 0, 128}, {0, 0, 0, 0},
                                {255, 0, 0, 255}, {0, 255, 0, 128}, {10, 20, 200, 77}};
    const int premultiplied[6][4] = {{255, 0, 0, 255}, {0, 128, 0, 255}, {0, 0, 0, 255},
                                     {255, 0, 0, 255}, {0, 128, 0, 255}, {3, 6, 60, 255}};
    for (const auto* expected : {straight, premultiplied}) {
        SCOPED_TRACE(expected == straight ? "png" : "bmp");
        std::string mode;
        int w = 0, h = 0;
        in >> mode >> w >> h;
        EXPECT_EQ(mode, expected == straight ? "RGBA" : "RGB");
        ASSERT_EQ(w * h, 6);
        for (int i = 0; i < 6; ++i) {
            int p[4];
            in >> p[0] >> p[1] >> p[2] >> p[3];
            EXPECT_EQ(p[3], expected[i][3]);
            if (expected[i][3] == 0) continue;
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(p[k], expected[i][k], 1) << "pixel " << i << " channel " << k;
        }
    }
}

TEST(CairoImages, PixelsAreCheckedBeforeAnythingIsAllocated) {
    TGlimmetCairoCanvas canvas;
    const uint8_t pixels[16] = {0, 0, 255, 255, 255, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0, 0};
    struct Case {
        int32_t width, height, stride;
        bool made;
    };
    const Case cases[] = {
        {2, 1, 8, true},
        {1, 2, 8, true},        // the stride skips the row's rest
        {2, 1, 7, false},       // rows shorter than the width
        {0, 1, 8, false},
        {2, -1, 8, false},
        {8193, 8192, 32772, false},  // past the pixel cap: refused before reading
        {65536, 65536, 262144, false},  // its pixel count overflows 32 bits
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height << " stride " << c.stride);
        const TGlimmetImageHandle image = canvas.CreateImageFromPixels(c.width, c.height, pixels, c.stride);
        EXPECT_EQ(image != 0, c.made);
        canvas.FreeImage(image);
    }
    EXPECT_EQ(canvas.CreateImageFromPixels(1, 1, nullptr, 4), 0u);
    float w = 1, h = 1;
    canvas.GetImageSize(0, w, h);
    EXPECT_EQ(w + h, 0);
    const TGlimmetImageHandle image = canvas.CreateImageFromPixels(2, 1, pixels, 8);
    canvas.FreeImage(image);
    canvas.GetImageSize(image, w, h);  // a freed handle finds nothing
    EXPECT_EQ(w + h, 0);
}

}  // namespace
}  // namespace quenvail::html
