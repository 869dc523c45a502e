#pragma once
// Scene tests of the cairo canvas: a scene is drawn through TGlimmetCairoCanvas on an ARGB32
// image surface at a drawing scale, and the same scene written as SVG
// (html/canvas/tests/scenes/<name>.svg, width and height in logical pixels) is rendered by
// rsvg-convert at the same pixel size; the two are compared channel by channel in
// premultiplied form (the PNG's straight pixels are premultiplied when loaded), and the pixels
// over the tolerance are counted. A failing comparison keeps actual, expected and diff PNGs
// in a folder under the test's temporary folder and prints its path. A scene whose pixel
// snapping differs between scales may give one SVG per scale (<name>@1.25.svg). Without rsvg-convert
// the scene test skips with a message.
//
// Typical use:
//     TEST(CairoScene, Something) {
//         ExpectScene({"something", 40, 24}, [](TGlimmetCairoCanvas& canvas) { ... });
//     }
// The scene's logical size times each scale must be whole pixels (multiples of 4 are).
// rsvg-convert inherits the test's environment (FONTCONFIG_FILE and the like).

#include <cairo.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "html/canvas/Glimmet.Canvas.Cairo.h"
#include "tests/netns/Process.h"

namespace quenvail::html::scenetest {

struct TSurfaceFree {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
using TSurface = std::unique_ptr<cairo_surface_t, TSurfaceFree>;

using TSceneDraw = std::function<void(TGlimmetCairoCanvas& canvas)>;

// The drawing scales every scene is checked at.
inline const std::vector<double> kSceneScales = {1, 1.25, 1.5, 2};

struct TScene {
    std::string name;               // the SVG is scenes/<name>.svg
    int32_t width = 0, height = 0;  // logical pixels
    int tolerance = 2;              // per premultiplied channel, 0..255
    int64_t allowedPixels = 0;      // pixels over the tolerance that still pass
    std::vector<double> scales = kSceneScales;
};

// A pixel as straight (not premultiplied) red, green, blue, alpha.
struct TPixel {
    int red = 0, green = 0, blue = 0, alpha = 0;
    bool operator==(const TPixel&) const = default;
};

// The plain colours the canvas tests paint with, and the pixels they leave.
inline constexpr TGlimmetWebColor kRed{255, 0, 0, 255};
inline constexpr TGlimmetWebColor kGreen{0, 128, 0, 255};
inline constexpr TGlimmetWebColor kBlue{0, 0, 255, 255};
inline constexpr TGlimmetWebColor kBlack{0, 0, 0, 255};
inline constexpr TPixel kRedPixel{255, 0, 0, 255};
inline constexpr TPixel kBluePixel{0, 0, 255, 255};
inline constexpr TPixel kClearPixel{0, 0, 0, 0};

inline void PrintTo(const TPixel& p, std::ostream* os) {
    *os << "rgba(" << p.red << ", " << p.green << ", " << p.blue << ", " << p.alpha << ")";
}

inline std::string SceneFolder() { return std::string(QUENVAIL_SOURCE_DIR) + "/html/canvas/tests/scenes"; }

// A transparent ARGB32 surface, optionally with a device scale (as a HiDPI window has).
inline TSurface NewSurface(int32_t pixelWidth, int32_t pixelHeight, double deviceScale = 1) {
    TSurface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixelWidth, pixelHeight));
    if (deviceScale != 1) cairo_surface_set_device_scale(surface.get(), deviceScale, deviceScale);
    return surface;
}

// One whole paint of the canvas on a new cairo context of the surface.
inline void PaintOn(TGlimmetCairoCanvas& canvas, cairo_surface_t* surface, float scale, const TSceneDraw& draw) {
    cairo_t* cr = cairo_create(surface);
    canvas.SetScale(scale);
    canvas.SetSize(cairo_image_surface_get_width(surface), cairo_image_surface_get_height(surface));
    canvas.BeginPaint(cr);
    draw(canvas);
    canvas.EndPaint();
    cairo_destroy(cr);
    cairo_surface_flush(surface);
}

// Draws the scene with a fresh canvas on a surface of the logical size times the scale.
inline TSurface DrawCanvasScene(const TSceneDraw& draw, int32_t width, int32_t height, double scale) {
    TSurface surface = NewSurface(static_cast<int32_t>(std::lround(width * scale)),
                                  static_cast<int32_t>(std::lround(height * scale)));
    TGlimmetCairoCanvas canvas;
    PaintOn(canvas, surface.get(), static_cast<float>(scale), draw);
    return surface;
}

// Draws the scene with a fresh canvas at its logical size on a surface whose device scale
// makes the pixels, as on a HiDPI window: the canvas's own scale stays 1.
inline TSurface DrawDeviceScaledScene(const TSceneDraw& draw, int32_t width, int32_t height, double deviceScale) {
    TSurface surface = NewSurface(static_cast<int32_t>(std::lround(width * deviceScale)),
                                  static_cast<int32_t>(std::lround(height * deviceScale)), deviceScale);
    TGlimmetCairoCanvas canvas;
    PaintOn(canvas, surface.get(), 1, draw);
    return surface;
}

inline TPixel PixelAt(cairo_surface_t* surface, int x, int y) {
    cairo_surface_flush(surface);
    const uint8_t* row = cairo_image_surface_get_data(surface) + static_cast<ptrdiff_t>(y) *
                                                                   cairo_image_surface_get_stride(surface);
    uint32_t argb;
    std::memcpy(&argb, row + 4 * x, 4);
    TPixel p;
    const uint32_t alpha = argb >> 24;
    p.alpha = static_cast<int>(alpha);
    const auto straight = [alpha](uint32_t premultiplied) {
        return alpha == 0 ? 0 : static_cast<int>((premultiplied * 255 + alpha / 2) / alpha);
    };
    p.red = straight((argb >> 16) & 0xFF);
    p.green = straight((argb >> 8) & 0xFF);
    p.blue = straight(argb & 0xFF);
    return p;
}

inline bool RsvgAvailable() {
    static const bool available = [] {
        try {
            return testsupport::RunProcess({"rsvg-convert", "--version"}).Ok();
        } catch (...) {
            return false;
        }
    }();
    return available;
}

// rsvg-convert's PNG of the SVG at that pixel size, loaded as ARGB32; nullptr with the reason.
inline TSurface RenderSvg(const std::string& svgPath, int32_t pixelWidth, int32_t pixelHeight,
                          const std::string& pngPath, std::string& error) {
    const testsupport::ExecResult run =
        testsupport::RunProcess({"rsvg-convert", "-w", std::to_string(pixelWidth), "-h", std::to_string(pixelHeight),
                                 "-f", "png", "-o", pngPath, svgPath});
    if (!run.Ok()) {
        error = "rsvg-convert failed: " + run.Describe();
        return nullptr;
    }
    TSurface surface(cairo_image_surface_create_from_png(pngPath.c_str()));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
        error = "cannot read " + pngPath;
        return nullptr;
    }
    if (cairo_image_surface_get_width(surface.get()) != pixelWidth ||
        cairo_image_surface_get_height(surface.get()) != pixelHeight) {
        error = "rsvg-convert gave another size than asked";
        return nullptr;
    }
    // The loaded PNG may come as RGB24 when it has no alpha; compare as ARGB32 always.
    if (cairo_image_surface_get_format(surface.get()) != CAIRO_FORMAT_ARGB32) {
        TSurface argb = NewSurface(pixelWidth, pixelHeight);
        cairo_t* cr = cairo_create(argb.get());
        cairo_set_source_surface(cr, surface.get(), 0, 0);
        cairo_paint(cr);
        cairo_destroy(cr);
        surface = std::move(argb);
    }
    return surface;
}

struct TComparison {
    int64_t overTolerance = 0;
    int maxDifference = 0;
    int firstX = -1, firstY = -1;  // the first pixel over the tolerance
};

// Per premultiplied channel; writes the diff picture when asked: pixels over the tolerance
// red, the others a faint copy of the expected picture.
inline TComparison ComparePixels(cairo_surface_t* actual, cairo_surface_t* expected, int tolerance,
                                 cairo_surface_t* diff = nullptr) {
    TComparison result;
    cairo_surface_flush(actual);
    cairo_surface_flush(expected);
    const int width = cairo_image_surface_get_width(actual), height = cairo_image_surface_get_height(actual);
    const uint8_t* a = cairo_image_surface_get_data(actual);
    const uint8_t* e = cairo_image_surface_get_data(expected);
    uint8_t* d = diff != nullptr ? cairo_image_surface_get_data(diff) : nullptr;
    const int strideA = cairo_image_surface_get_stride(actual), strideE = cairo_image_surface_get_stride(expected);
    const int strideD = diff != nullptr ? cairo_image_surface_get_stride(diff) : 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint8_t* pa = a + static_cast<ptrdiff_t>(y) * strideA + 4 * x;
            const uint8_t* pe = e + static_cast<ptrdiff_t>(y) * strideE + 4 * x;
            int worst = 0;
            for (int c = 0; c < 4; ++c) worst = std::max(worst, std::abs(int(pa[c]) - int(pe[c])));
            result.maxDifference = std::max(result.maxDifference, worst);
            const bool bad = worst > tolerance;
            if (bad && result.overTolerance++ == 0) {
                result.firstX = x;
                result.firstY = y;
            }
            if (d != nullptr) {
                uint8_t* pd = d + static_cast<ptrdiff_t>(y) * strideD + 4 * x;
                const uint32_t pixel = bad ? 0xFFFF0000u : (0x40000000u | ((pe[2] / 4u) << 16) |
                                                            ((pe[1] / 4u) << 8) | (pe[0] / 4u));
                std::memcpy(pd, &pixel, 4);
            }
        }
    }
    if (diff != nullptr) cairo_surface_mark_dirty(diff);
    return result;
}

// The scene's SVG for that scale: scenes/<name>@<scale>.svg (the scale as 1.25 or 2) where the
// canvas's pixel snapping makes the picture differ between scales, else scenes/<name>.svg.
inline std::string SceneSvg(const std::string& name, double scale) {
    char scaleText[32];
    const auto written = std::to_chars(scaleText, scaleText + sizeof scaleText, scale);
    const std::string perScale = SceneFolder() + "/" + name + "@" + std::string(scaleText, written.ptr) + ".svg";
    if (std::filesystem::exists(perScale)) return perScale;
    return SceneFolder() + "/" + name + ".svg";
}

// A folder for one comparison's pictures, kept when the comparison fails.
inline std::string NewWorkFolder(const std::string& name) {
    std::string pattern = ::testing::TempDir() + "scene-" + name + "-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) return {};
    return pattern;
}

// The SVG file a scene is compared with at a scale.
using TSceneSvgPath = std::function<std::string(double scale)>;

// Checks the scene at each of its scales against the SVG that svgFor names for the scale (a
// gtest failure per scale that differs); skips the test without rsvg-convert.
inline void ExpectSceneAgainst(const TScene& scene, const TSceneSvgPath& svgFor, const TSceneDraw& draw) {
    if (!RsvgAvailable()) GTEST_SKIP() << "rsvg-convert is not installed (Debian librsvg2-bin); scene not compared";
    for (const double scale : scene.scales) {
        SCOPED_TRACE("scene " + scene.name + " at scale " + std::to_string(scale));
        const std::string svg = svgFor(scale);
        ASSERT_TRUE(std::filesystem::exists(svg)) << svg;
        const double pw = scene.width * scale, ph = scene.height * scale;
        ASSERT_TRUE(pw == std::floor(pw) && ph == std::floor(ph)) << "the scene's size is not whole pixels";
        const auto pixelWidth = static_cast<int32_t>(pw), pixelHeight = static_cast<int32_t>(ph);
        const std::string folder = NewWorkFolder(scene.name);
        ASSERT_FALSE(folder.empty()) << "cannot make a folder under " << ::testing::TempDir();
        std::string error;
        const TSurface expected = RenderSvg(svg, pixelWidth, pixelHeight, folder + "/expected.png", error);
        ASSERT_NE(expected, nullptr) << error;
        const TSurface actual = DrawCanvasScene(draw, scene.width, scene.height, scale);
        const TSurface diff = NewSurface(pixelWidth, pixelHeight);
        const TComparison c = ComparePixels(actual.get(), expected.get(), scene.tolerance, diff.get());
        if (c.overTolerance <= scene.allowedPixels) {
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
            continue;
        }
        cairo_surface_write_to_png(actual.get(), (folder + "/actual.png").c_str());
        cairo_surface_write_to_png(diff.get(), (folder + "/diff.png").c_str());
        ADD_FAILURE() << c.overTolerance << " pixels differ by more than " << scene.tolerance << " (allowed "
                      << scene.allowedPixels << "); largest difference " << c.maxDifference << ", first at ("
                      << c.firstX << ", " << c.firstY << "): actual "
                      << ::testing::PrintToString(PixelAt(actual.get(), c.firstX, c.firstY)) << ", expected "
                      << ::testing::PrintToString(PixelAt(expected.get(), c.firstX, c.firstY)) << "; pictures in "
                      << folder;
    }
}

// Checks the scene against scenes/<name>.svg (or its per-scale file) at each of its scales.
inline void ExpectScene(const TScene& scene, const TSceneDraw& draw) {
    ExpectSceneAgainst(scene, [&scene](double scale) { return SceneSvg(scene.name, scale); }, draw);
}

}  // namespace quenvail::html::scenetest
