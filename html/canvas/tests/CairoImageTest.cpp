// Images of the cairo canvas: loading by file name with its size rules, SVG images against
// rsvg-convert, bitmaps drawn stretched and tiled.

#include <gtest/gtest.h>
#include <unistd.h>

#include <fcntl.h>

#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "html/canvas/Glimmet.ImageDecoders.h"
#include "html/canvas/tests/SceneHarness.h"
#include "tests/support/TempFolder.h"

namespace quenvail::html {
namespace {

using scenetest::NewSurface;
using scenetest::PaintOn;
using scenetest::PixelAt;
using scenetest::TPixel;
using scenetest::TSurface;

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// A pixel loader that decodes any stream to one red pixel and counts its calls.
class CairoImageLoading : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterImagePixelLoader([this](rtl::TStream& stream, TGlimmetDecodedPixels& out) {
            ++loads;
            std::vector<uint8_t> bytes(static_cast<size_t>(stream.Size()));
            stream.ReadBuffer(bytes.data(), bytes.size());  // a folder fails here
            out.pixels = {0, 0, 255, 255};
            out.width = out.height = 1;
            out.stride = 4;
            return true;
        });
    }
    void TearDown() override { RegisterImagePixelLoader({}); }
    int loads = 0;
};

TEST_F(CairoImageLoading, SizeRulesAndTheSvgExtension) {
    testsupport::TempFolder folder("qv-load-image");
    WriteFile(folder / "eleven.png", std::string(11, 'x'));
    WriteFile(folder / "twelve.png", std::string(12, 'x'));
    WriteFile(folder / "logo.SVG", R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 8 4"/>)");
    WriteFile(folder / "sized.svg", R"(<svg xmlns="http://www.w3.org/2000/svg" width="9.5" height="10.5"/>)");
    WriteFile(folder / "broken.svg", "plain text without an svg element");
    WriteFile(folder / "short.svg", "<svg></svg>");  // 11 bytes: the picture rule is not SVG's
    WriteFile(folder / "empty.svg", "");
    WriteFile(folder / "svg.png", "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 8 4'/>");
    // Past the limit by one byte, without using the disk: a hole.
    const std::string huge = folder / "huge.png";
    {
        const int fd = ::open(huge.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, TGlimmetCairoCanvas::kMaxImageFileBytes + 1), 0);
        ::close(fd);
    }

    TGlimmetCairoCanvas canvas;
    EXPECT_EQ(canvas.LoadImage(folder / "eleven.png"), 0u);
    EXPECT_EQ(canvas.LoadImage(huge), 0u);
    EXPECT_EQ(canvas.LoadImage(folder / "missing.png"), 0u);
    EXPECT_EQ(loads, 0);  // none of them was given to the loader
    EXPECT_EQ(canvas.LoadImage(folder.Path()), 0u);  // a folder opens but cannot be read
    loads = 0;

    const TGlimmetImageHandle bitmap = canvas.LoadImage(folder / "twelve.png");
    EXPECT_EQ(loads, 1);
    float w = 0, h = 0, ratio = -1;
    canvas.GetImageSize(bitmap, w, h);
    EXPECT_EQ(w, 1);
    EXPECT_FALSE(canvas.GetImageAspectRatio(bitmap, ratio));
    EXPECT_EQ(canvas.GetImageObject(bitmap), nullptr);

    // The extension decides, compared in lower case; the contents do not.
    const TGlimmetImageHandle logo = canvas.LoadImage(folder / "logo.SVG");
    ASSERT_NE(logo, 0u);
    EXPECT_NE(canvas.GetImageObject(logo), nullptr);
    EXPECT_TRUE(canvas.GetImageAspectRatio(logo, ratio));
    EXPECT_FLOAT_EQ(ratio, 2);
    canvas.LoadImage(folder / "svg.png");
    EXPECT_EQ(loads, 2);

    const TGlimmetImageHandle sized = canvas.LoadImage(folder / "sized.svg");
    ASSERT_NE(sized, 0u);
    EXPECT_FALSE(canvas.GetImageAspectRatio(sized, ratio));
    EXPECT_EQ(ratio, 0);
    canvas.GetImageSize(sized, w, h);
    EXPECT_EQ(w, 10);  // 9.5 and 10.5 round to even
    EXPECT_EQ(h, 10);
    EXPECT_EQ(canvas.LoadImage(folder / "broken.svg"), 0u);
    EXPECT_NE(canvas.LoadImage(folder / "short.svg"), 0u);
    EXPECT_EQ(canvas.LoadImage(folder / "empty.svg"), 0u);
    EXPECT_EQ(canvas.LoadSvgImage({}), 0u);
}

// rsvg-convert's pixels for the SVG text at that size, or nullptr with the reason.
TSurface RsvgPixels(const std::string& svg, int width, int height, std::string& error) {
    testsupport::TempFolder folder("qv-svg-image");
    WriteFile(folder / "image.svg", svg);
    return scenetest::RenderSvg(folder / "image.svg", width, height, folder / "image.png", error);
}

TEST(CairoSvgImage, DrawnAsVectorsMatchingRsvgConvert) {
    if (!scenetest::RsvgAvailable()) GTEST_SKIP() << "rsvg-convert is not installed (Debian librsvg2-bin)";
    const std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 20 10">)"
                            R"(<rect width="20" height="10" fill="#2080c0"/>)"
                            R"(<circle cx="10" cy="5" r="4" fill="#e02010"/><path d="M1 9 L7 2 L9 9z" fill="#fff"/></svg>)";
    struct Case {
        int width, height;  // the box, in logical pixels
        double scale;
    };
    // The picture keeps its shape, centred in the box: rsvg-convert renders it at the fitted
    // size (it would stretch it to -w and -h), placed where the fit puts it (whole pixels here).
    const Case cases[] = {{40, 20, 1}, {40, 20, 2}, {40, 40, 1}, {30, 40, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " at scale " << c.scale);
        const int pw = static_cast<int>(c.width * c.scale), ph = static_cast<int>(c.height * c.scale);
        const int fw = std::min(pw, 2 * ph), fh = fw / 2;
        std::string error;
        const TSurface fitted = RsvgPixels(svg, fw, fh, error);
        ASSERT_NE(fitted, nullptr) << error;
        const TSurface expected = NewSurface(pw, ph);
        cairo_t* cr = cairo_create(expected.get());
        cairo_set_source_surface(cr, fitted.get(), (pw - fw) / 2, (ph - fh) / 2);
        cairo_paint(cr);
        cairo_destroy(cr);
        const TSurface actual = NewSurface(pw, ph);
        TGlimmetCairoCanvas canvas;
        PaintOn(canvas, actual.get(), static_cast<float>(c.scale), [&](TGlimmetCairoCanvas& cv) {
            const TGlimmetImageHandle image =
                cv.LoadSvgImage({reinterpret_cast<const uint8_t*>(svg.data()), svg.size()});
            ASSERT_NE(image, 0u);
            cv.DrawImage(image, 0, 0, static_cast<float>(c.width), static_cast<float>(c.height));
            cv.FreeImage(image);
        });
        const scenetest::TComparison cmp = scenetest::ComparePixels(actual.get(), expected.get(), 2);

        EXPECT_EQ(cmp.overTolerance, 0) << "first at (" << cmp.firstX << ", " << cmp.firstY << "), worst "
                                        << cmp.maxDifference;
        // The picture's edges are whole pixels, fully covered.
        EXPECT_EQ(PixelAt(actual.get(), pw / 2, (ph - fh) / 2).alpha, 255);
        EXPECT_EQ(PixelAt(actual.get(), pw / 2, (ph + fh) / 2 - 1).alpha, 255);
        EXPECT_EQ(PixelAt(actual.get(), 0, ph / 2).alpha, 255);
    }
}

// A tile whose left column is red and right column blue, the rest transparent.
std::vector<uint8_t> EdgeTile(int size) {
    std::vector<uint8_t> pixels(static_cast<size_t>(size * size * 4));
    for (int y = 0; y < size; ++y) {
        uint8_t* row = &pixels[static_cast<size_t>(y * size * 4)];
        row[2] = row[3] = 255;                     // red, B G R A
        row[(size - 1) * 4] = row[(size - 1) * 4 + 3] = 255;  // blue
    }
    return pixels;
}

TEST(CairoImages, TilesHaveACornerAtTheOrigin) {
    // The bitmap in one repeating fill, the SVG picture by one draw per tile: the same tiles.
    const std::vector<uint8_t> tile = EdgeTile(10);
    const std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10">)"
                            R"(<rect width="1" height="10" fill="#f00"/><rect x="9" width="1" height="10" fill="#00f"/></svg>)";
    for (const bool vector : {false, true}) {
        SCOPED_TRACE(vector ? "svg" : "bitmap");
        const TSurface surface = NewSurface(40, 12);
        TGlimmetCairoCanvas canvas;
        PaintOn(canvas, surface.get(), 1, [&](TGlimmetCairoCanvas& cv) {
            const TGlimmetImageHandle image =
                vector ? cv.LoadSvgImage({reinterpret_cast<const uint8_t*>(svg.data()), svg.size()})
                       : cv.CreateImageFromPixels(10, 10, tile.data(), 40);
            ASSERT_NE(image, 0u);
            cv.DrawImageTiled(image, 3, 3, 10, 10, 0, 0, 40, 12);
            cv.FreeImage(image);
        });
        std::string row;
        for (int x = 0; x < 40; ++x) {
            const TPixel p = PixelAt(surface.get(), x, 6);
            row += p.alpha == 0 ? '.' : p.red == 255 ? 'r' : p.blue == 255 ? 'b' : '?';
        }
        // The area's left three pixels show the right part of a tile.
        EXPECT_EQ(row, "..br........br........br........br......");
    }
}

TEST(CairoImages, TilesFromAFarOriginKeepTheirPlaceAndTheContextHealthy) {
    // Origins whole tiles away from 3 tile as from 3; one past any float's precision at
    // least leaves the context usable for what follows.
    const std::vector<uint8_t> tile = EdgeTile(10);
    struct Case {
        float origin;
        const char* row;  // empty: any tiling
    };
    const std::vector<Case> cases = {
        {100003, "..br........br........br........br......"},
        {-999997, "..br........br........br........br......"},
        {10000003, "..br........br........br........br......"},
        {1e33f, ""},
        {-1e33f, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.origin);
        const TSurface surface = NewSurface(40, 12);
        TGlimmetCairoCanvas canvas;
        cairo_status_t status = CAIRO_STATUS_SUCCESS;
        PaintOn(canvas, surface.get(), 1, [&](TGlimmetCairoCanvas& cv) {
            const TGlimmetImageHandle image = cv.CreateImageFromPixels(10, 10, tile.data(), 40);
            ASSERT_NE(image, 0u);
            cv.DrawImageTiled(image, c.origin, c.origin, 10, 10, 0, 0, 40, 12);
            cv.FreeImage(image);
            status = cairo_status(cv.Context());
        });
        EXPECT_EQ(status, CAIRO_STATUS_SUCCESS);
        if (*c.row == 0) continue;
        std::string row;
        for (int x = 0; x < 40; ++x) {
            const TPixel p = PixelAt(surface.get(), x, 6);
            row += p.alpha == 0 ? '.' : p.red == 255 ? 'r' : p.blue == 255 ? 'b' : '?';
        }
        EXPECT_EQ(row, c.row);
    }
}

TEST(CairoBitmapImage, DrawnToTheSnappedRectangleWithEdgesKept) {
    // 2 x 2: red, green / blue, white.
    const uint8_t pixels[16] = {0, 0, 255, 255, 0, 255, 0, 255, 255, 0, 0, 255, 255, 255, 255, 255};
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    const TSurface surface = NewSurface(20, 10);
    TGlimmetCairoCanvas canvas;
    PaintOn(canvas, surface.get(), 1, [&](TGlimmetCairoCanvas& cv) {
        const TGlimmetImageHandle image = cv.CreateImageFromPixels(2, 2, pixels, 8);
        cv.DrawImage(image, 0.4f, 0.4f, 2, 2);  // snapped to (0, 0, 2, 2): pixel for pixel
        cv.DrawImage(image, 4, 0, 8, 8);        // stretched: the corners keep their colours
        cv.DrawImage(image, 14, 0, -4, 4);
        cv.DrawImage(image, kNaN, 0, 4, 4);
        cv.DrawImage(image, 14, 0, 4, std::numeric_limits<float>::infinity());
        cv.FreeImage(image);
        cv.DrawImage(image, 14, 0, 4, 4);  // freed
    });
    EXPECT_EQ(PixelAt(surface.get(), 0, 0), (TPixel{255, 0, 0, 255}));
    EXPECT_EQ(PixelAt(surface.get(), 1, 1), (TPixel{255, 255, 255, 255}));
    EXPECT_EQ(PixelAt(surface.get(), 2, 2).alpha, 0);
    EXPECT_EQ(PixelAt(surface.get(), 4, 0), (TPixel{255, 0, 0, 255}));
    EXPECT_EQ(PixelAt(surface.get(), 11, 0), (TPixel{0, 255, 0, 255}));
    EXPECT_EQ(PixelAt(surface.get(), 4, 7), (TPixel{0, 0, 255, 255}));
    EXPECT_EQ(PixelAt(surface.get(), 12, 0).alpha, 0);
    for (int x = 13; x < 20; ++x) EXPECT_EQ(PixelAt(surface.get(), x, 2).alpha, 0) << x;
}

}  // namespace
}  // namespace quenvail::html
