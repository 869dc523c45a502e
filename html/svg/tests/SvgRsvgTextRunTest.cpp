// Text runs drawn by the canvas back end on the cairo canvas beside rsvg-convert's rendering of
// the same text elements (tests/fixtures/text/), at scales 1 and 2, under a private fontconfig
// file that lists only DejaVu (this process and rsvg-convert alike): runs drawn directly, and
// text elements laid out by the walk (x lists are table tests only: rsvg-convert places such a
// tspan as one run).

#include <gtest/gtest.h>
#include <fontconfig/fontconfig.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "html/canvas/tests/SceneHarness.h"
#include "html/svg/Glimmet.SvgRenderer.Canvas.h"
#include "tests/support/TempFolder.h"

namespace quenvail::html {
namespace {

using namespace scenetest;

// Glyphs may sit a fraction of a pixel apart (the canvas places them on whole pixels where
// rsvg-convert does not): each pixel must be within 64 per premultiplied channel of one of
// the reference's pixels in its 3 x 3 neighbourhood, the rule the canvas's border tests use,
// but for 1% of the pixels (as the other comparisons allow): over a word the whole-pixel
// advances drift from the fractional ones by more than a pixel at its end.
constexpr int kNeighbourTolerance = 64;
constexpr double kTextRunAllowedShare = 0.01;

// Pixels of `actual` with no pixel within the tolerance in the 3 x 3 neighbourhood of the
// same place in `expected`; the first such pixel in x, y.
int64_t PixelsWithoutNeighbour(cairo_surface_t* actual, cairo_surface_t* expected, int& firstX, int& firstY) {
    cairo_surface_flush(actual);
    cairo_surface_flush(expected);
    const int width = cairo_image_surface_get_width(actual), height = cairo_image_surface_get_height(actual);
    const int strideA = cairo_image_surface_get_stride(actual), strideE = cairo_image_surface_get_stride(expected);
    const unsigned char* a = cairo_image_surface_get_data(actual);
    const unsigned char* e = cairo_image_surface_get_data(expected);
    int64_t count = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            bool near = false;
            for (int dy = -1; dy <= 1 && !near; ++dy)
                for (int dx = -1; dx <= 1 && !near; ++dx) {
                    const int ex = x + dx, ey = y + dy;
                    if (ex < 0 || ey < 0 || ex >= width || ey >= height) continue;
                    near = true;
                    for (int channel = 0; channel < 4; ++channel)
                        if (std::abs(int(a[y * strideA + x * 4 + channel]) - int(e[ey * strideE + ex * 4 + channel])) >
                            kNeighbourTolerance)
                            near = false;
                }
            if (near) continue;
            if (count++ == 0) firstX = x, firstY = y;
        }
    return count;
}

// Points fontconfig of this process, and of the tools it starts, at DejaVu alone.
bool UseOnlyDejaVu(const testsupport::TempFolder& folder) {
    const std::string dejavu = "/usr/share/fonts/truetype/dejavu";
    if (!std::filesystem::is_directory(dejavu)) return false;
    const std::string file = (std::filesystem::path(folder.Path()) / "fonts.conf").string();
    std::ofstream(file) << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig><dir>"
                        << dejavu << "</dir><cachedir>" << (std::filesystem::path(folder.Path()) / "cache").string()
                        << "</cachedir></fontconfig>\n";
    setenv("FONTCONFIG_FILE", file.c_str(), 1);
    return FcInitReinitialize() == FcTrue;
}

// The drawing at scales 1 and 2 beside rsvg-convert's picture of the file at the same pixels,
// by the neighbourhood rule; the pictures are kept where they differ.
void ExpectNearRsvgAtScales12(const std::string& svg, const TSceneDraw& draw,
                              int width, int height, const std::string& name) {
    for (const int scale : {1, 2}) {
        SCOPED_TRACE("scale " + std::to_string(scale));
        const std::string work = NewWorkFolder(name);
        std::string error;
        const TSurface expected = RenderSvg(svg, width * scale, height * scale, work + "/expected.png", error);
        ASSERT_NE(expected, nullptr) << error;
        const TSurface actual = DrawCanvasScene(draw, width, height, scale);
        int firstX = -1, firstY = -1;
        const int64_t far = PixelsWithoutNeighbour(actual.get(), expected.get(), firstX, firstY);
        if (double(far) <= kTextRunAllowedShare * width * height * scale * scale) {
            std::error_code ignored;
            std::filesystem::remove_all(work, ignored);
            continue;
        }
        cairo_surface_write_to_png(actual.get(), (work + "/actual.png").c_str());
        ADD_FAILURE() << far << " pixels have no pixel within " << kNeighbourTolerance
                      << " in their neighbourhood of the reference, the first at (" << firstX << ", " << firstY
                      << "); pictures in " << work;
    }
}

TEST(SvgRsvg, TextRunsMatchRsvg) {
    if (!RsvgAvailable()) GTEST_SKIP() << "rsvg-convert is not installed (Debian librsvg2-bin)";
    testsupport::TempFolder fonts("qv-svg-dejavu");
    if (!UseOnlyDejaVu(fonts)) GTEST_SKIP() << "DejaVu is not installed (Debian fonts-dejavu-core)";
    const std::string svg = std::string(QUENVAIL_SOURCE_DIR) + "/html/svg/tests/fixtures/text/text-runs.svg";
    const auto draw = [](TGlimmetCairoCanvas& canvas) {
        TGlimmetSvgCanvasRenderer renderer(canvas);
        float width = 0, height = 0;
        ASSERT_TRUE(renderer.LoadFromString(R"svg(<svg viewBox="0 0 120 48"><linearGradient id="g">)svg"
                                            R"svg(<stop stop-color="#1a5fb4"/><stop offset="1" stop-color="#e01b24"/>)svg"
                                            R"svg(</linearGradient></svg>)svg",
                                            width, height));
        TGlimmetSvgState state;
        state.FontFamily = std::string("DejaVu Sans");
        state.FontSize = 14;
        state.FillServerId = "g";  // the first stop's colour
        renderer.DrawText("Quenvail", state, 4, 18);
        state.FillServerId.clear();
        state.FillColor = TGlimmetWebColor{0xe6, 0x61, 0x00, 255};
        state.FontWeight = 700;
        state.LetterSpacing = 3;
        renderer.DrawText("Net 42", state, 4, 40);
    };
    ExpectNearRsvgAtScales12(svg, draw, 120, 48, "text-runs");
}

// Text elements laid out by the renderer (anchors, tspans with dx, dy, baseline shift and an
// x of their own, collapsed and preserved white space) beside rsvg-convert's layout. Widths come from
// the canvas's shaping, so anchored text may sit a fraction of a pixel apart.
TEST(SvgRsvg, TextLayoutMatchesRsvg) {
    if (!RsvgAvailable()) GTEST_SKIP() << "rsvg-convert is not installed (Debian librsvg2-bin)";
    testsupport::TempFolder fonts("qv-svg-dejavu");
    if (!UseOnlyDejaVu(fonts)) GTEST_SKIP() << "DejaVu is not installed (Debian fonts-dejavu-core)";
    const std::string svg = std::string(QUENVAIL_SOURCE_DIR) + "/html/svg/tests/fixtures/text/layout.svg";
    std::ostringstream text;
    text << std::ifstream(svg, std::ios::binary).rdbuf();
    constexpr int kWidth = 120, kHeight = 96;
    const auto draw = [&](TGlimmetCairoCanvas& canvas) {
        TGlimmetSvgCanvasRenderer renderer(canvas);
        float width = 0, height = 0;
        ASSERT_TRUE(renderer.LoadFromString(text.str(), width, height));
        renderer.Render(0, 0, kWidth, kHeight);
    };
    ExpectNearRsvgAtScales12(svg, draw, kWidth, kHeight, "text-layout");
}

}  // namespace
}  // namespace quenvail::html
