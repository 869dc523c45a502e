// Scenes drawn through the cairo canvas beside the same pictures drawn with cairo and Pango
// directly, in the same run: rectangle fills at scale 1.5, rounded clips with translucent
// groups, a path filled and stroked, a linear gradient, and a paragraph measured, wrapped
// and drawn. Each iteration paints the scene both ways, one after the other on surfaces of
// their own, so that both see the same machine state. The figures are paints per second of
// the thread's processor time; "ratio" is ours / direct in paints per second (the direct
// time over ours), and the goal of at least 0.77 is the canvas taking at most 1.3 times the
// direct time.

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <numbers>
#include <cmath>
#include <string>
#include <vector>

#include "html/canvas/Glimmet.Canvas.Cairo.h"
#include "html/canvas/benchmarks/CairoBenchSupport.h"

namespace {

using namespace quenvail;
using html::TGlimmetBorderRadii;
using html::TGlimmetCairoCanvas;
using html::TGlimmetWebColor;
using html::benchsupport::SetColour;

constexpr int kCairoCanvasWidth = 640, kHeight = 480;
constexpr double kCairoCanvasGoal = 1 / 1.3;
constexpr double kPi = std::numbers::pi;

// The paints of this file, all on surfaces of the one size against the one goal.
template <class Ours, class Direct>
void PaintBeside(benchmark::State& state, TGlimmetCairoCanvas& canvas, Ours&& ours, Direct&& direct) {
    html::benchsupport::PaintBeside(state, canvas, kCairoCanvasWidth, kHeight, kCairoCanvasGoal, ours, direct);
}

TGlimmetWebColor ColourOf(int i, uint8_t alpha = 255) {
    return {static_cast<uint8_t>(i * 47), static_cast<uint8_t>(i * 91), static_cast<uint8_t>(i * 13 + 60), alpha};
}

// ---- Rectangle fills at scale 1.5: the canvas snaps each to device pixels; so does the
// direct drawing, by hand, in device space.

struct TBox {
    float x, y, width, height;
    TGlimmetWebColor colour;
};

std::vector<TBox> FillBoxes() {
    std::vector<TBox> boxes;
    for (int i = 0; i < 300; ++i)
        boxes.push_back({static_cast<float>(i * 37 % 380) + 0.3f, static_cast<float>(i * 53 % 280) + 0.7f,
                         10.4f + static_cast<float>(i % 50), 8.2f + static_cast<float>(i % 30),
                         ColourOf(i, i % 3 == 0 ? 128 : 255)});
    return boxes;
}

void BM_FillsAtScale15(benchmark::State& state) {
    TGlimmetCairoCanvas canvas;
    canvas.SetSize(kCairoCanvasWidth, kHeight);
    canvas.SetScale(1.5f);
    const std::vector<TBox> boxes = FillBoxes();
    PaintBeside(
        state, canvas,
        [&] {
            for (const TBox& b : boxes) canvas.FillRect(b.colour, b.x, b.y, b.width, b.height);
        },
        [&](cairo_t* cr) {
            constexpr double s = 1.5;
            for (const TBox& b : boxes) {
                const double l = std::nearbyint(b.x * s), t = std::nearbyint(b.y * s);
                const double r = std::nearbyint((static_cast<double>(b.x) + b.width) * s);
                const double bottom = std::nearbyint((static_cast<double>(b.y) + b.height) * s);
                cairo_rectangle(cr, l, t, r - l, bottom - t);
                SetColour(cr, b.colour);
                cairo_fill(cr);
            }
        });
}
BENCHMARK(BM_FillsAtScale15)->Unit(benchmark::kMicrosecond);

// ---- Rounded clips with opacity: cards, each clipped to its rounded box and drawn as a
// translucent group.

constexpr float kCardRadius = 12;

TGlimmetBorderRadii Uniform(float r) {
    TGlimmetBorderRadii radii;
    radii.topLeftX = radii.topLeftY = radii.topRightX = radii.topRightY = r;
    radii.bottomRightX = radii.bottomRightY = radii.bottomLeftX = radii.bottomLeftY = r;
    return radii;
}

void BM_RoundedClipsWithOpacity(benchmark::State& state) {
    TGlimmetCairoCanvas canvas;
    canvas.SetSize(kCairoCanvasWidth, kHeight);
    const TGlimmetBorderRadii radii = Uniform(kCardRadius);
    PaintBeside(
        state, canvas,
        [&] {
            for (int i = 0; i < 12; ++i) {
                const float x = 10 + static_cast<float>(i % 4) * 155, y = 10 + static_cast<float>(i / 4) * 155;
                canvas.SaveState();
                canvas.PushClip({x, y, 140, 140}, radii);
                canvas.PushOpacity(0.7f);
                canvas.FillRect(ColourOf(i), x, y, 140, 140);
                canvas.FillRect(ColourOf(i + 5), x, y + 100, 140, 40);
                canvas.PopOpacity();
                canvas.RestoreState();
            }
        },
        [&](cairo_t* cr) {
            for (int i = 0; i < 12; ++i) {
                const double x = 10 + (i % 4) * 155, y = 10 + (i / 4) * 155;
                cairo_save(cr);
                html::benchsupport::DirectRoundedBox(cr, x, y, 140, 140, kCardRadius);
                cairo_clip(cr);
                cairo_push_group(cr);
                cairo_rectangle(cr, x, y, 140, 140);
                SetColour(cr, ColourOf(i));
                cairo_fill(cr);
                cairo_rectangle(cr, x, y + 100, 140, 40);
                SetColour(cr, ColourOf(i + 5));
                cairo_fill(cr);
                cairo_pop_group_to_source(cr);
                cairo_paint_with_alpha(cr, 0.7);
                cairo_restore(cr);
            }
        });
}
BENCHMARK(BM_RoundedClipsWithOpacity)->Unit(benchmark::kMicrosecond);

// ---- A path of lines and curves, filled and stroked at twenty places.

struct TPathStep {
    bool curve;
    float x1, y1, x2, y2, x, y;
};

std::vector<TPathStep> StarPath() {
    std::vector<TPathStep> steps;
    for (int i = 1; i <= 40; ++i) {
        const double a = i * 2 * kPi / 40, r = i % 2 == 0 ? 50 : 22;
        const auto x = static_cast<float>(60 + r * std::sin(a)), y = static_cast<float>(60 - r * std::cos(a));
        if (i % 4 == 0)
            steps.push_back({true, x - 6, y + 4, x + 5, y - 3, x, y});
        else
            steps.push_back({false, 0, 0, 0, 0, x, y});
    }
    return steps;
}

void BM_PathFillAndStroke(benchmark::State& state) {
    TGlimmetCairoCanvas canvas;
    canvas.SetSize(kCairoCanvasWidth, kHeight);
    const std::vector<TPathStep> steps = StarPath();
    const TGlimmetWebColor fill{240, 180, 40, 255}, stroke{30, 30, 60, 255};
    PaintBeside(
        state, canvas,
        [&] {
            for (int k = 0; k < 20; ++k) {
                const float dx = static_cast<float>(k % 5) * 120, dy = static_cast<float>(k / 5) * 115;
                canvas.BeginPath();
                canvas.MoveTo(60 + dx, 10 + dy);
                for (const TPathStep& s : steps) {
                    if (s.curve)
                        canvas.CurveTo(s.x1 + dx, s.y1 + dy, s.x2 + dx, s.y2 + dy, s.x + dx, s.y + dy);
                    else
                        canvas.LineTo(s.x + dx, s.y + dy);
                }
                canvas.ClosePath();
                canvas.FillAndStrokePath(fill, stroke, false, 2);
            }
        },
        [&](cairo_t* cr) {
            cairo_set_line_width(cr, 2);
            for (int k = 0; k < 20; ++k) {
                const double dx = (k % 5) * 120, dy = (k / 5) * 115;
                cairo_new_path(cr);
                cairo_move_to(cr, 60 + dx, 10 + dy);
                for (const TPathStep& s : steps) {
                    if (s.curve)
                        cairo_curve_to(cr, s.x1 + dx, s.y1 + dy, s.x2 + dx, s.y2 + dy, s.x + dx, s.y + dy);
                    else
                        cairo_line_to(cr, s.x + dx, s.y + dy);
                }
                cairo_close_path(cr);
                SetColour(cr, fill);
                cairo_fill_preserve(cr);
                SetColour(cr, stroke);
                cairo_stroke(cr);
            }
        });
}
BENCHMARK(BM_PathFillAndStroke)->Unit(benchmark::kMicrosecond);

// ---- A linear gradient of three opaque colours over most of the surface.

void BM_LinearGradient(benchmark::State& state) {
    TGlimmetCairoCanvas canvas;
    canvas.SetSize(kCairoCanvasWidth, kHeight);
    html::TGlimmetLinearGradientLayer gradient;
    gradient.startPoint = {20, 20};
    gradient.endPoint = {600, 440};
    gradient.colorPoints = {html::MakeColorPoint({200, 30, 30, 255}, 0),
                            html::MakeColorPoint({250, 220, 40, 255}, 0.45f),
                            html::MakeColorPoint({30, 60, 200, 255}, 1)};
    const TGlimmetBorderRadii square;
    PaintBeside(
        state, canvas, [&] { canvas.FillLinearGradient(square, gradient, 20, 20, 580, 420); },
        [&](cairo_t* cr) {
            cairo_pattern_t* pattern = cairo_pattern_create_linear(20, 20, 600, 440);
            for (const html::TGlimmetColorPoint& point : gradient.colorPoints)
                cairo_pattern_add_color_stop_rgba(pattern, point.offset, point.color.red / 255.0,
                                                  point.color.green / 255.0, point.color.blue / 255.0,
                                                  point.color.alpha / 255.0);
            cairo_rectangle(cr, 20, 20, 580, 420);
            cairo_set_source(cr, pattern);
            cairo_fill(cr);
            cairo_pattern_destroy(pattern);
        });
}
BENCHMARK(BM_LinearGradient)->Unit(benchmark::kMicrosecond);

// ---- A paragraph measured, wrapped at 300 pixels and drawn. The canvas measures it, breaks
// it into lines and draws each line; the direct drawing measures it with a layout of its
// own and then shows that layout wrapped, as a Pango program would.

const char* const kParagraph =
    "The scan found 27 devices on 192.168.1.0/24. Most answered by name: the living-room printer, "
    "two phones, a television that calls itself \"Samsung-TV-7\", a network storage box and the "
    "router, whose web page says it was last updated three years ago. Four hosts answered only to "
    "ping; one of them keeps changing its hardware address, which usually means a phone with "
    "private addresses turned on. Names from the network are shown as they came, in any script: "
    "K\xC3\xBC" "chen-Drucker, \xE5\xAE\xA2\xE5\xBB\xB3\xE7\x9A\x84\xE9\x9B\xBB\xE8\xA6\x96, "
    "\xD7\x9E\xD7\x93\xD7\xA4\xD7\xA1\xD7\xAA.";
constexpr float kParagraphWidth = 300;
constexpr float kFontSize = 14;

void BM_ParagraphMeasuredAndDrawn(benchmark::State& state) {
    TGlimmetCairoCanvas canvas;
    canvas.SetSize(kCairoCanvasWidth, kHeight);
    html::TGlimmetFontDescription description;
    description.family = "DejaVu Sans";
    description.size = kFontSize;
    html::TGlimmetFontMetrics metrics;
    const html::TGlimmetFont font = canvas.CreateFont(description, metrics);

    const html::benchsupport::TPangoPeer peer("DejaVu Sans", kFontSize);

    const std::string_view paragraph(kParagraph);
    const TGlimmetWebColor ink{20, 20, 30, 255};
    double oursWidth = 0, directWidth = 0;
    html::TGlimmetTextEnds ends;
    PaintBeside(
        state, canvas,
        [&] {
            oursWidth = canvas.MeasureText(paragraph, font);
            canvas.BreakTextLines(paragraph, font, false, ends, kParagraphWidth);
            size_t start = 0;
            float y = 10;
            for (const int32_t end : ends) {
                canvas.DrawText(paragraph.substr(start, static_cast<size_t>(end) - start), font, ink, 10, y,
                                kParagraphWidth, metrics.lineHeight);
                start = static_cast<size_t>(end);
                y += metrics.lineHeight;
            }
        },
        [&](cairo_t* cr) {
            PangoLayout* layout = peer.NewLayout();
            pango_layout_set_text(layout, paragraph.data(), static_cast<int>(paragraph.size()));
            PangoRectangle logical;
            pango_layout_get_extents(layout, nullptr, &logical);
            directWidth = static_cast<double>(logical.width) / PANGO_SCALE;
            pango_layout_set_width(layout, static_cast<int>(kParagraphWidth * PANGO_SCALE));
            pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
            SetColour(cr, ink);
            cairo_move_to(cr, 10, 10);
            pango_cairo_show_layout(cr, layout);
            g_object_unref(layout);
        });
    state.counters["lines"] = static_cast<double>(ends.size());
    state.counters["width ours"] = oursWidth;
    state.counters["width direct"] = directWidth;

    canvas.FreeFont(font);
}
BENCHMARK(BM_ParagraphMeasuredAndDrawn)->Unit(benchmark::kMicrosecond);

}  // namespace
