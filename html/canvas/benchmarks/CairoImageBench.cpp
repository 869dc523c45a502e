// Pictures, surfaces and borders drawn through the cairo canvas beside the same drawing
// done with cairo directly, in the same run (CairoBenchSupport.h): a 512 px picture drawn at
// 700 px, a 16 x 16 tile over 1920 x 1080, a 1920 x 1080 surface drawn, rounded uniform
// borders and four-colour borders. Goals: the canvas within 1.3 times the direct time for
// pictures and surfaces (a ratio of at least 0.77), within 2 times for borders (0.5).

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cstdint>
#include <algorithm>
#include <memory>
#include <vector>

#include "html/canvas/Glimmet.Canvas.Cairo.h"
#include "html/canvas/benchmarks/CairoBenchSupport.h"

namespace {

using namespace quenvail;
using html::TGlimmetBorders;
using html::TGlimmetCairoCanvas;
using html::TGlimmetImageHandle;
using html::TGlimmetWebColor;
using html::benchsupport::PaintBeside;

constexpr double kPictureGoal = 1 / 1.3, kBorderGoal = 1 / 2.0;

// Premultiplied pixels with every channel changing, half of them translucent.
std::vector<uint8_t> Picture(int width, int height) {
    // The cast to size_t comes first, so the byte count is not computed in int.
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
            // Opaque and translucent pixels alternate like a chessboard, so next to each other
            // along a row or column there is always one of each.
            const uint8_t a = (x + y) % 2 == 0 ? 255 : 160;
            // Each colour is wrapped to 0..255 and then scaled by alpha, so it never exceeds
            // alpha, as premultiplied ARGB32 requires. At x = 100, y = 1 alpha is 160, and blue is
            // 300 % 256 = 44, stored as 44 * 160 / 255 = 27.
            p[0] = static_cast<uint8_t>((x * 3) % 256 * a / 255);
            p[1] = static_cast<uint8_t>((y * 5) % 256 * a / 255);
            p[2] = static_cast<uint8_t>((x ^ y) % 256 * a / 255);
            p[3] = a;
        }
    return pixels;
}

// The same pixels as a cairo surface for the direct drawing.
cairo_surface_t* PictureSurface(const std::vector<uint8_t>& pixels, int width, int height) {
    // The caller owns the surface and must destroy it.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    // Cairo asks for a flush before its pixels are touched directly and for a mark_dirty
    // afterwards, so that it does not go on using stale cached content.
    cairo_surface_flush(surface);
    uint8_t* data = cairo_image_surface_get_data(surface);
    // Rows are copied one at a time because the source is packed at width * 4 bytes while cairo
    // chooses its own stride.
    for (int y = 0; y < height; ++y)
        std::copy_n(&pixels[static_cast<size_t>(y) * width * 4], width * 4,
                    data + static_cast<ptrdiff_t>(y) * cairo_image_surface_get_stride(surface));
    cairo_surface_mark_dirty(surface);
    return surface;
}

// Enlarges by 700 / 512, about 1.37, so both sides have to resample. The picture and its cairo
// twin are built before the timed loop, which therefore measures drawing alone.
void BM_Picture512At700(benchmark::State& state) {
    const std::vector<uint8_t> pixels = Picture(512, 512);
    TGlimmetCairoCanvas canvas;
    canvas.SetSize(720, 720);
    const TGlimmetImageHandle image = canvas.CreateImageFromPixels(512, 512, pixels.data(), 512 * 4);
    cairo_surface_t* direct = PictureSurface(pixels, 512, 512);
    PaintBeside(
        state, canvas, 720, 720, kPictureGoal, [&] { canvas.DrawImage(image, 10, 10, 700, 700); },
        [&](cairo_t* cr) {
            // The rectangle joins the path before the translate and scale, so it stays 700 pixels
            // wide; added after them it would be scaled as well.
            cairo_rectangle(cr, 10, 10, 700, 700);
            cairo_translate(cr, 10, 10);
            cairo_scale(cr, 700.0 / 512, 700.0 / 512);
            // The source is fixed to the transform in force when it is set, so this has to follow
            // the scale. The filter and extend below then act on the pattern this call creates.
            cairo_set_source_surface(cr, direct, 0, 0);
            cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
            // Padding repeats the edge pixels, so filtering at the border does not blend in
            // transparency from outside the picture.
            cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
            cairo_fill(cr);
        });
    canvas.FreeImage(image);
    cairo_surface_destroy(direct);
}
BENCHMARK(BM_Picture512At700)->Unit(benchmark::kMicrosecond);

// The tile fits 120 times across and 67.5 times down, so the last row of tiles is cut in half.
void BM_Tile16Over1080p(benchmark::State& state) {
    const std::vector<uint8_t> pixels = Picture(16, 16);
    TGlimmetCairoCanvas canvas;
    canvas.SetSize(1920, 1080);
    const TGlimmetImageHandle image = canvas.CreateImageFromPixels(16, 16, pixels.data(), 16 * 4);
    cairo_surface_t* direct = PictureSurface(pixels, 16, 16);
    PaintBeside(
        state, canvas, 1920, 1080, kPictureGoal,
        [&] { canvas.DrawImageTiled(image, 0, 0, 16, 16, 0, 0, 1920, 1080); },
        [&](cairo_t* cr) {
            cairo_set_source_surface(cr, direct, 0, 0);
            cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_REPEAT);
            cairo_rectangle(cr, 0, 0, 1920, 1080);
            cairo_fill(cr);
        });
    canvas.FreeImage(image);
    cairo_surface_destroy(direct);
}
BENCHMARK(BM_Tile16Over1080p)->Unit(benchmark::kMicrosecond);

void BM_DrawSurface1080p(benchmark::State& state) {
    TGlimmetCairoCanvas canvas;
    canvas.SetSize(1920, 1080);
    const std::unique_ptr<html::TGlimmetSurface> surface = canvas.NewSurface(1920, 1080);
    const std::vector<uint8_t> pixels = Picture(1920, 1080);
    // One straight copy of 1920 * 1080 * 4 bytes, which relies on the surface's rows lying 1920 *
    // 4 bytes apart without padding.
    std::copy(pixels.begin(), pixels.end(), surface->Pixels());
    cairo_surface_t* direct = PictureSurface(pixels, 1920, 1080);
    PaintBeside(
        state, canvas, 1920, 1080, kPictureGoal, [&] { canvas.DrawSurface(*surface, 0, 0, 1920, 1080, 1); },
        [&](cairo_t* cr) {
            cairo_set_source_surface(cr, direct, 0, 0);
            // Paint needs no path: it covers the whole target, which the source matches in size.
            cairo_paint(cr);
        });
    cairo_surface_destroy(direct);
}
BENCHMARK(BM_DrawSurface1080p)->Unit(benchmark::kMicrosecond);

// ---- Borders: 60 boxes of 140 x 90 on 1000 x 600.

constexpr int kBoxes = 60;

// Calls draw with the top left corner of each box, six to a row in ten rows. The last, i = 59,
// lands at x = 10 + 5 * 160 = 810, y = 10 + 9 * 58 = 532, so a box of 140 x 50 ends at 950, 582,
// inside the surface.
template <class Draw>
void ForEachBox(Draw&& draw) {
    for (int i = 0; i < kBoxes; ++i) draw(10.0f + static_cast<float>(i % 6) * 160, 10.0f + static_cast<float>(i / 6) * 58);
}

void BM_RoundedUniformBorders(benchmark::State& state) {
    TGlimmetCairoCanvas canvas;
    canvas.SetSize(1000, 600);
    TGlimmetBorders borders;
    borders.left = borders.top = borders.right = borders.bottom = {3, 4, {40, 90, 200, 255}};
    borders.radii = {10, 10, 10, 10, 10, 10, 10, 10};
    PaintBeside(
        state, canvas, 1000, 600, kBorderGoal,
        [&] { ForEachBox([&](float x, float y) { canvas.DrawBorders(borders, {x, y, 140, 50}, false); }); },
        [&](cairo_t* cr) {
            cairo_set_source_rgb(cr, 40 / 255.0, 90 / 255.0, 200 / 255.0);
            // Both outlines run the same way round, so the default winding rule would fill the
            // whole box; even-odd leaves the inside empty and paints only the ring.
            cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
            ForEachBox([&](float x, float y) {
                html::benchsupport::DirectRoundedBox(cr, x, y, 140, 50, 10);
                // The inner outline is inset by the border width of 3 on every side: 140 - 6 =
                // 134, 50 - 6 = 44, and the radius 10 - 3 = 7 keeps the ring evenly thick round
                // the corners.
                html::benchsupport::DirectRoundedBox(cr, x + 3, y + 3, 134, 44, 7);
                // Filling also clears the path, so the next box does not pick up this one's
                // outlines.
                cairo_fill(cr);
            });
        });
}
BENCHMARK(BM_RoundedUniformBorders)->Unit(benchmark::kMicrosecond);

// The top border is 6 wide and the others 3, so the joins at the upper corners are not at 45
// degrees.
void BM_FourColourBorders(benchmark::State& state) {
    TGlimmetCairoCanvas canvas;
    canvas.SetSize(1000, 600);
    const TGlimmetWebColor colours[4] = {{200, 30, 30, 255}, {30, 160, 30, 255}, {230, 160, 0, 255}, {30, 30, 200, 255}};
    TGlimmetBorders borders;
    borders.top = {6, 4, colours[0]};
    borders.right = {3, 4, colours[1]};
    borders.bottom = {3, 4, colours[2]};
    borders.left = {3, 4, colours[3]};
    PaintBeside(
        state, canvas, 1000, 600, kBorderGoal,
        [&] { ForEachBox([&](float x, float y) { canvas.DrawBorders(borders, {x, y, 140, 50}, false); }); },
        [&](cairo_t* cr) {
            ForEachBox([&](float x, float y) {
                const double l = x, t = y, r = x + 140.0, b = y + 50.0;
                // One quad for each side, in the order of colours: top, right, bottom, left.
                // Neighbours share the slanted edge from outer to inner corner. For the first box,
                // at 10, 10, the top quad is (10, 10), (150, 10), (147, 16), (13, 16).
                const double quads[4][8] = {{l, t, r, t, r - 3, t + 6, l + 3, t + 6},
                                            {r, t, r, b, r - 3, b - 3, r - 3, t + 6},
                                            {r, b, l, b, l + 3, b - 3, r - 3, b - 3},
                                            {l, b, l, t, l + 3, t + 6, l + 3, b - 3}};
                for (int i = 0; i < 4; ++i) {
                    cairo_move_to(cr, quads[i][0], quads[i][1]);
                    for (int k = 1; k < 4; ++k) cairo_line_to(cr, quads[i][2 * k], quads[i][2 * k + 1]);
                    cairo_close_path(cr);
                    const TGlimmetWebColor& c = colours[i];
                    cairo_set_source_rgb(cr, c.red / 255.0, c.green / 255.0, c.blue / 255.0);
                    cairo_fill(cr);
                }
            });
        });
}
BENCHMARK(BM_FourColourBorders)->Unit(benchmark::kMicrosecond);

}  // namespace
