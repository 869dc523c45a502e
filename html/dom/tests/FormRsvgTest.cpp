// A page of every button, check box, radio button, bar, slider and text field state
// (data/forms/controls.html) laid out and painted by the layout harness through the cairo canvas at
// scales 1 and 2, compared with rsvg-convert's rendering of the same shapes written as SVG
// (data/forms/controls.svg, made by make_controls_svg.py from the shapes' stated geometry).
// The captions and the fields' text are sized 0 so that glyph rasterising stays out of the
// comparison: the fields are compared by their frames and fills (the value, the password's
// bullets and the placeholder are drawn at size 0 and add no pixels).
//
// Tolerance: 8 per premultiplied channel, exceeded on at most 0.1% of the pixels and by no
// pixel beyond 64 (the canvas's curves are cubic approximations of the SVG's arcs, and the
// two rasterisers cover edge pixels a little differently; a missing or wrongly coloured
// shape differs by far more).

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "html/canvas/tests/SceneHarness.h"
#include "tests/netns/Process.h"

namespace quenvail::html {
namespace {

using namespace scenetest;

const std::string kForms = std::string(QUENVAIL_SOURCE_DIR) + "/html/dom/tests/data/forms/";
constexpr int32_t kWidth = 240, kHeight = 252;
constexpr int kFormTolerance = 8;
constexpr int kLargestEdgeDifference = 64;
constexpr double kFormAllowedShare = 0.001;

TEST(FormRsvg, EveryControlMatchesTheSvgOfItsShapes) {
    if (!RsvgAvailable()) GTEST_SKIP() << "rsvg-convert is not installed (Debian librsvg2-bin)";
    for (const int scale : {1, 2}) {
        SCOPED_TRACE("scale " + std::to_string(scale));
        // Kept when the comparison fails.
        const std::string folder = NewWorkFolder("forms-" + std::to_string(scale));
        ASSERT_FALSE(folder.empty());
        const auto painted = testsupport::RunProcess(
            {QUENVAIL_LAYOUT_HARNESS, "paint", std::to_string(kWidth), std::to_string(kHeight), std::to_string(scale),
             "0", "1000", folder, kForms + "controls.html"},
            std::chrono::seconds(30));
        ASSERT_TRUE(painted.Ok()) << painted.Describe();
        const int32_t pixelWidth = kWidth * scale, pixelHeight = kHeight * scale;
        TSurface actual(cairo_image_surface_create_from_png((folder + "/controls.html.png").c_str()));
        ASSERT_EQ(cairo_surface_status(actual.get()), CAIRO_STATUS_SUCCESS);
        ASSERT_EQ(cairo_image_surface_get_width(actual.get()), pixelWidth);
        ASSERT_EQ(cairo_image_surface_get_height(actual.get()), pixelHeight);
        std::string error;
        const TSurface expected =
            RenderSvg(kForms + "controls.svg", pixelWidth, pixelHeight, folder + "/expected.png", error);
        ASSERT_NE(expected, nullptr) << error;
        // The harness's PNG may load without alpha; compare both as ARGB32.
        TSurface argb = NewSurface(pixelWidth, pixelHeight);
        cairo_t* cr = cairo_create(argb.get());
        cairo_set_source_surface(cr, actual.get(), 0, 0);
        cairo_paint(cr);
        cairo_destroy(cr);
        const TComparison result = ComparePixels(argb.get(), expected.get(), kFormTolerance);
        const auto allowed = static_cast<int64_t>(kFormAllowedShare * pixelWidth * pixelHeight);
        EXPECT_LE(result.overTolerance, allowed)
            << "first at " << result.firstX << "," << result.firstY << ", largest difference "
            << result.maxDifference << "; pictures in " << folder;
        EXPECT_LE(result.maxDifference, kLargestEdgeDifference) << "pictures in " << folder;
        if (!HasFailure()) std::filesystem::remove_all(folder);
        std::printf("scale %d: %lld pixels over %d, largest difference %d\n", scale,
                    static_cast<long long>(result.overTolerance), kFormTolerance, result.maxDifference);
    }
}

}  // namespace
}  // namespace quenvail::html
