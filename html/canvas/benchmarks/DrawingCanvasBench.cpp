// The drawing canvas beside its peers, in one run each (the loop of CairoBenchSurface.h):
// - a 200-word paragraph laid out in five 300 px lines ending in "…", beside a PangoLayout of
//   that width, height -5 and PANGO_ELLIPSIZE_END drawn by pango_cairo_show_layout (goal: at
//   most 1.5 times its time);
// - a buffered 800 x 600 paint at device scale 2 through the bitmap, beside the same picture
//   drawn with cairo alone into a buffer of its own and copied out (goal: at most 1.2 times).

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <string>

#include "html/canvas/Glimmet.Bitmap.h"
#include "html/canvas/Glimmet.Canvas.Cairo.h"
#include "html/canvas/Glimmet.DrawingCanvas.h"
#include "html/canvas/benchmarks/CairoBenchSupport.h"

namespace {

using namespace quenvail;
using html::TGlimmetCairoCanvas;
using html::TGlimmetDrawingCanvas;
using html::TGlimmetWebColor;
using html::benchsupport::SetColour;

// The font size, width and line count feed both sides, so a change here keeps the two layouts
// comparable.
constexpr float kDrawingFontSize = 14;
constexpr float kBoxWidth = 300;
constexpr int kLines = 5;

std::string Paragraph() {
    static const char* const kWords[] = {"device", "network", "scan",     "found",   "router", "printer",
                                         "unknown", "address", "vendor", "seen",    "today",  "the",
                                         "of",      "a",       "camera", "gateway", "known",  "name"};
    std::string text;
    for (int i = 0; i < 200; ++i) {
        if (i > 0) text += ' ';
        // The step of 7 mixes the 18 words and i / 3 shifts the sequence as it goes: indices 0, 7,
        // 14 and 4 give "device address camera router". Nothing is random, so every run lays out
        // the same text.
        text += kWords[(i * 7 + i / 3) % (sizeof kWords / sizeof *kWords)];
    }
    return text;
}

void BM_DrawTextFiveLinesWithEllipsis(benchmark::State& state) {
    TGlimmetCairoCanvas canvas;
    canvas.SetSize(640, 200);
    TGlimmetDrawingCanvas drawing;
    drawing.SetTarget(&canvas);
    const TGlimmetWebColor ink{20, 20, 30, 255};
    drawing.SetFont("DejaVu Sans", kDrawingFontSize, ink, false);
    // Room for exactly five lines of the font set just above, so SetFont has to come first. The
    // 200 words need far more, which forces the ellipsis.
    const float boxHeight = kLines * drawing.TextHeight();
    html::TGlimmetTextFormat format = html::InitTextFormat();
    format.EndEllipsis = 1;
    const std::string paragraph = Paragraph();
    const html::benchsupport::TPangoPeer peer("DejaVu Sans", kDrawingFontSize);
    // Written by the callbacks on each drawing, so the last drawing's counts remain for the
    // counters below.
    int32_t lines = 0, peerLines = 0;
    html::benchsupport::PaintBeside(
        state, canvas, 640, 200, 1 / 1.5,
        [&] { lines = drawing.DrawText(paragraph, format, 10, 10, kBoxWidth, boxHeight).LineCount; },
        [&](cairo_t* cr) {
            // A new layout for each drawing makes Pango break and shorten the text afresh within
            // its callback.
            PangoLayout* layout = peer.NewLayout();
            pango_layout_set_text(layout, paragraph.data(), static_cast<int>(paragraph.size()));
            pango_layout_set_width(layout, static_cast<int>(kBoxWidth * PANGO_SCALE));
            // A negative height counts lines per paragraph, and the text has no line breaks, so it
            // is one paragraph of at most five lines. Pango heeds the height only when a width and
            // an ellipsize mode are set too.
            pango_layout_set_height(layout, -kLines);
            pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
            SetColour(cr, ink);
            // The layout's top left corner goes to the current point, the same (10, 10) that the
            // canvas side passes.
            cairo_move_to(cr, 10, 10);
            pango_cairo_show_layout(cr, layout);
            peerLines = pango_layout_get_line_count(layout);
            g_object_unref(layout);
        });
    // The times compare like with like only while these two counts agree.
    state.counters["lines ours"] = lines;
    state.counters["lines peer"] = peerLines;
}
BENCHMARK(BM_DrawTextFiveLinesWithEllipsis)->Unit(benchmark::kMicrosecond);

constexpr int kPaintWidth = 800, kPaintHeight = 600, kDeviceScale = 2;

// The scene of a list view: alternating rows, a few rounded badges and separators.
template <class Fill, class Badge>
void Scene(Fill&& fill, Badge&& badge) {
    // 30 rows of 20 units fill the height of 600 exactly. Even rows get no fill of their own and
    // show the white ground.
    for (int row = 0; row < 30; ++row) {
        const float y = static_cast<float>(row) * 20;
        if (row % 2 == 1) fill(TGlimmetWebColor{240, 244, 250, 255}, 0.0f, y, float(kPaintWidth), 20.0f);
        // Half a unit is one device pixel at scale 2: the first separator covers pixel row 39 and
        // needs no smoothing.
        fill(TGlimmetWebColor{200, 200, 210, 255}, 0.0f, y + 19.5f, float(kPaintWidth), 0.5f);
        // The red value peaks at 29 * 8 = 232, so it fits the byte.
        badge(TGlimmetWebColor{static_cast<uint8_t>(row * 8), 120, 200, 255}, 700.0f, y + 3, 80.0f, 14.0f);
    }
}

void BM_BufferedPaintAtDeviceScale2(benchmark::State& state) {
    TGlimmetCairoCanvas canvas;
    html::TGlimmetBitmap bitmap(&canvas);
    const TGlimmetWebColor white{255, 255, 255, 255};
    // The direct side's buffer, kept between paints as the bitmap keeps its surface.
    cairo_surface_t* buffer =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kPaintWidth * kDeviceScale, kPaintHeight * kDeviceScale);
    // Lets the direct side draw in the same 800 x 600 units while the buffer holds 1600 x 1200
    // pixels.
    cairo_surface_set_device_scale(buffer, kDeviceScale, kDeviceScale);
    html::bench::PaintBothWays(
        state, kPaintWidth * kDeviceScale, kPaintHeight * kDeviceScale, 1 / 1.2,
        [&](cairo_t* cr) {
            // Sets the scale rather than multiplying it, so repeating it on every paint is
            // harmless. Both callbacks do it before they draw, so that 800 x 600 units cover the
            // whole target.
            cairo_surface_set_device_scale(cairo_get_target(cr), kDeviceScale, kDeviceScale);
            TGlimmetDrawingCanvas* drawing = bitmap.BeginScaledDraw(cr, kPaintWidth, kPaintHeight, white, 1);
            // Without a drawing there is nothing to end, so EndDrawToDC is skipped as well.
            if (drawing == nullptr) return;
            // The peer only fills its shapes, so outlines would be extra work on this side alone.
            drawing->Pen.Style = html::TGlimmetPenStyle::psNone;
            Scene(
                [&](const TGlimmetWebColor& c, float x, float y, float w, float h) {
                    drawing->Brush.Color = c;
                    drawing->FillRect(x, y, w, h);
                },
                [&](const TGlimmetWebColor& c, float x, float y, float w, float h) {
                    drawing->Brush.Color = c;
                    drawing->RoundRect(x, y, w, h, 7);
                });
            bitmap.EndDrawToDC(cr, 0, 0, kPaintWidth, kPaintHeight, true);
        },
        [&](cairo_t* cr) {
            cairo_surface_set_device_scale(cairo_get_target(cr), kDeviceScale, kDeviceScale);
            cairo_t* b = cairo_create(buffer);
            SetColour(b, white);
            // The buffer still holds the previous paint; opaque white covers it completely before
            // the rows are drawn.
            cairo_paint(b);
            Scene(
                [&](const TGlimmetWebColor& c, float x, float y, float w, float h) {
                    SetColour(b, c);
                    cairo_rectangle(b, x, y, w, h);
                    cairo_fill(b);
                },
                [&](const TGlimmetWebColor& c, float x, float y, float w, float h) {
                    SetColour(b, c);
                    // The same 7 as in RoundRect above: half the badge's height of 14, so its ends
                    // are half circles.
                    html::benchsupport::DirectRoundedBox(b, x, y, w, h, 7);
                    cairo_fill(b);
                });
            cairo_destroy(b);
            // Replaces the target's pixels instead of blending; the buffer is opaque throughout,
            // so the picture is the same.
            cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
            // Buffer and target have the same device scale, so the copy is pixel for pixel, with
            // no resampling.
            cairo_set_source_surface(cr, buffer, 0, 0);
            cairo_paint(cr);
        });
    // The callback uses the buffer on every paint, so it is released only once PaintBothWays has
    // returned.
    cairo_surface_destroy(buffer);
}
BENCHMARK(BM_BufferedPaintAtDeviceScale2)->Unit(benchmark::kMicrosecond);

}  // namespace
