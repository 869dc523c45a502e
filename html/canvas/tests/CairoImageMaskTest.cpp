// Image masks of the cairo canvas compared with rsvg-convert's rendering of the same SVG
// <mask>, masks placed far away, and the transform scale with the target's device scale.

#include <gtest/gtest.h>

#include <fstream>
#include <limits>
#include <vector>

#include "html/canvas/Glimmet.PixelExport.h"
#include "html/canvas/tests/SceneHarness.h"
#include "tests/support/TempFolder.h"

namespace quenvail::html {
namespace {

using scenetest::kRed;

using scenetest::NewSurface;
using scenetest::PaintOn;
using scenetest::PixelAt;
using scenetest::TSurface;

constexpr int kRampWidth = 16, kRampHeight = 8;

// Opaque grey, from black on the left to white on the right.
std::vector<uint8_t> GreyRamp() {
    std::vector<uint8_t> pixels(kRampWidth * kRampHeight * 4);
    for (int y = 0; y < kRampHeight; ++y)
        for (int x = 0; x < kRampWidth; ++x) {
            uint8_t* p = &pixels[(y * kRampWidth + x) * 4];
            p[0] = p[1] = p[2] = static_cast<uint8_t>(x * 17);
            p[3] = 255;
        }
    return pixels;
}

TEST(CairoImageMask, GreyRampOverARedFillMatchesRsvgConvertsMask) {
    if (!scenetest::RsvgAvailable()) GTEST_SKIP() << "rsvg-convert is not installed (Debian librsvg2-bin)";
    testsupport::TempFolder folder("qv-image-mask");
    const std::vector<uint8_t> ramp = GreyRamp();
    {
        rtl::TFileStream png(folder / "ramp.png", rtl::TFileStream::TMode::fmCreate);
        ASSERT_TRUE(WritePixelsAsPng(png, ramp.data(), kRampWidth, kRampHeight, kRampWidth * 4));
    }
    // The mask's image stretched twice over in x; red only where the mask lies.
    const std::string svgPath = folder / "mask.svg";
    std::ofstream(svgPath) << R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="48" height="16">
<defs><mask id="m" maskUnits="userSpaceOnUse" x="0" y="0" width="48" height="16">
<image href="ramp.png" x="8" y="4" width="32" height="8" preserveAspectRatio="none"/></mask></defs>
<rect x="8" y="4" width="32" height="8" fill="red" mask="url(#m)"/></svg>)svg";
    for (const double scale : {1.0, 2.0}) {
        SCOPED_TRACE(testing::Message() << "scale " << scale);
        const int pw = static_cast<int>(48 * scale), ph = static_cast<int>(16 * scale);
        std::string error;
        const TSurface expected = scenetest::RenderSvg(svgPath, pw, ph, folder / "expected.png", error);
        ASSERT_NE(expected, nullptr) << error;
        const TSurface actual = NewSurface(pw, ph);
        TGlimmetCairoCanvas canvas;
        PaintOn(canvas, actual.get(), static_cast<float>(scale), [&](TGlimmetCairoCanvas& cv) {
            const TGlimmetImageHandle image =
                cv.CreateImageFromPixels(kRampWidth, kRampHeight, ramp.data(), kRampWidth * 4);
            ASSERT_NE(image, 0u);
            cv.PushImageMask(image, 8, 4, 32, 8);
            cv.FillRect(kRed, 8, 4, 32, 8);
            cv.PopMask();
            cv.FreeImage(image);
        });
        // Both sample the ramp between its pixels; their filters differ by a few steps.
        const scenetest::TComparison c = scenetest::ComparePixels(actual.get(), expected.get(), 12);
        EXPECT_EQ(c.overTolerance, 0) << "first at (" << c.firstX << ", " << c.firstY << "), worst "
                                      << c.maxDifference;
        EXPECT_LT(PixelAt(actual.get(), static_cast<int>(9 * scale), static_cast<int>(8 * scale)).alpha, 20);
        EXPECT_GT(PixelAt(actual.get(), static_cast<int>(38 * scale), static_cast<int>(8 * scale)).alpha, 235);
    }
}

TEST(CairoImageMask, WhatCannotMaskLeavesAPlaceholderThatKeepsThePopsMatched) {
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    const TSurface surface = NewSurface(8, 8);
    TGlimmetCairoCanvas canvas;
    PaintOn(canvas, surface.get(), 1, [&](TGlimmetCairoCanvas& cv) {
        const std::vector<uint8_t> ramp = GreyRamp();
        const TGlimmetImageHandle image = cv.CreateImageFromPixels(kRampWidth, kRampHeight, ramp.data(), kRampWidth * 4);
        cv.SaveState();
        cv.PushClip({0, 0, 4, 4}, {});
        cv.PushImageMask(0, 0, 0, 8, 8);           // no image
        cv.PushImageMask(image, 0, 0, -8, 8);      // no area
        cv.PushImageMask(image, kNaN, 0, 8, 8);    // no place
        cv.PushImageMask(image + 99, 0, 0, 8, 8);  // a handle never given
        cv.FillRect(kRed, 0, 0, 8, 8);             // drawn unmasked, inside the clip
        for (int i = 0; i < 4; ++i) cv.PopMask();
        cv.RestoreState();
        cv.FillRect(kRed, 6, 6, 2, 2);  // the clip went with its state
        cv.FreeImage(image);
    });
    EXPECT_EQ(PixelAt(surface.get(), 1, 1).alpha, 255);
    EXPECT_EQ(PixelAt(surface.get(), 5, 1).alpha, 0);
    EXPECT_EQ(PixelAt(surface.get(), 7, 7).alpha, 255);
}

TEST(CairoImageMask, AFarMaskShowsItsNearestEdgeAndKeepsTheContextHealthy) {
    // The ramp's padded edge covers the visible area: its black left column when the mask lies
    // far to the right, its white right column when far to the left. What follows still draws.
    struct Case {
        float x;
        int alpha;
    };
    for (const Case c : {Case{1e5f, 0}, Case{-1e5f, 255}, Case{1e33f, 0}, Case{-1e33f, 255}}) {
        SCOPED_TRACE(c.x);
        const TSurface surface = NewSurface(16, 8);
        TGlimmetCairoCanvas canvas;
        cairo_status_t status = CAIRO_STATUS_SUCCESS;
        PaintOn(canvas, surface.get(), 1, [&](TGlimmetCairoCanvas& cv) {
            const std::vector<uint8_t> ramp = GreyRamp();
            const TGlimmetImageHandle image =
                cv.CreateImageFromPixels(kRampWidth, kRampHeight, ramp.data(), kRampWidth * 4);
            ASSERT_NE(image, 0u);
            cv.PushImageMask(image, c.x, 0, 32, 8);
            cv.FillRect(kRed, 0, 0, 8, 8);
            cv.PopMask();
            cv.FillRect(kRed, 12, 0, 4, 8);
            cv.FreeImage(image);
            status = cairo_status(cv.Context());
        });
        EXPECT_EQ(status, CAIRO_STATUS_SUCCESS);
        EXPECT_EQ(PixelAt(surface.get(), 4, 4).alpha, c.alpha);
        EXPECT_EQ(PixelAt(surface.get(), 14, 4).alpha, 255);
    }
}

TEST(CairoTransformScale, CountsTheTargetsDeviceScale) {
    TGlimmetCairoCanvas canvas;
    float sx = 0, sy = 0;
    canvas.GetTransformScale(sx, sy);
    EXPECT_EQ(sx, 1);
    EXPECT_EQ(sy, 1);
    const TSurface hiDpi = NewSurface(8, 8, 2);
    PaintOn(canvas, hiDpi.get(), 1.5f, [&](TGlimmetCairoCanvas& cv) {
        cv.GetTransformScale(sx, sy);
        EXPECT_FLOAT_EQ(sx, 3);
        EXPECT_FLOAT_EQ(sy, 3);
        cv.SetMatrix(0, 2, -1, 0, 5, 5);  // a quarter turn that stretches x by 2
        cv.GetTransformScale(sx, sy);
        EXPECT_FLOAT_EQ(sx, 6);
        EXPECT_FLOAT_EQ(sy, 3);
    });
}

}  // namespace
}  // namespace quenvail::html
