// The view core on a laid-out status page of 5,000 rows (coloured, bordered rows of text)
// in a 1920 x 1080 window: the repaint after one wheel notch (the position moved by 40 CSS
// pixels, then the whole window painted: background, the visible rows, the overlay bar),
// beside the same frame drawn with cairo and Pango directly: the fills, borders, clips and
// text runs that our paint of that frame drew, recorded once at the canvas and replayed as
// a program that draws those boxes and words itself would. Goal: at most 1.5 times the
// replay's time. And LoadHtml of the page (parsing, styling and building the render tree),
// reported on its own.

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <memory>
#include <string>
#include <vector>

#include "html/base/Glimmet.Borders.h"
#include "html/canvas/benchmarks/CairoBenchSupport.h"
#include "html/canvas/benchmarks/CairoBenchSurface.h"
#include "html/canvas/Glimmet.Canvas.Cairo.h"
#include "html/layout/Glimmet.LayoutClasses.h"
#include "html/view/Glimmet.HtmlView.Core.h"

namespace quenvail::html {
namespace {

constexpr int kHtmlViewWidth = 1920, kHtmlViewHeight = 1080;
constexpr int kHtmlViewRows = 5000;
constexpr float kNotch = 40;
constexpr const char* kFont = "DejaVu Sans";
constexpr double kHtmlViewFontSize = 13;

std::string StatusPage() {
    static const char* const kColours[] = {"#f4f8ff", "#fff8f0", "#f0fff4", "#fffff0"};
    std::string page = "<!DOCTYPE html><html><body style='margin: 0; font: 13px \"DejaVu Sans\"'>";
    for (int i = 0; i < kHtmlViewRows; ++i) {
        page += "<div style='height: 18px; padding: 2px 8px; margin: 0 4px 2px; border: 1px solid #c0c8d0; "
                "background: " + std::string(kColours[i % 4]) + "'>Device " + std::to_string(i) + " at 10.0." +
                std::to_string(i / 256) + "." + std::to_string(i % 256) + " answered in " +
                std::to_string(1 + i % 37) + " ms</div>";
    }
    return page + "</body></html>";
}

// One drawing operation of the frame.
struct TFrameOp {
    enum class TKind : uint8_t { Fill, RoundFill, Border, Text, Clip, Save, Restore } kind = TKind::Fill;
    TGlimmetPosition box;
    float radius = 0, line = 0;
    TGlimmetWebColor colour;
    std::string text;
};

// The cairo canvas that, while recording, notes what it draws as frame operations.
class TFrameRecordingCanvas : public TGlimmetCairoCanvas {
public:
    bool recording = false;
    std::vector<TFrameOp> frame;
    size_t unreplayable = 0;

    void FillRect(const TGlimmetWebColor& colour, float x, float y, float width, float height) override {
        Note({TFrameOp::TKind::Fill, MakePosition(x, y, width, height), 0, 0, colour, {}});
        TGlimmetCairoCanvas::FillRect(colour, x, y, width, height);
    }
    void FillRoundRect(const TGlimmetBorderRadii& radii, const TGlimmetWebColor& colour, float x, float y, float width,
                       float height) override {
        Note({TFrameOp::TKind::RoundFill, MakePosition(x, y, width, height), radii.topLeftX, 0, colour, {}});
        TGlimmetCairoCanvas::FillRoundRect(radii, colour, x, y, width, height);
    }
    // Solid borders of one width and colour on every side: the page's are.
    void DrawBorders(const TGlimmetBorders& borders, const TGlimmetPosition& box, bool root) override {
        const TGlimmetBorderSide& top = borders.top;
        bool alike = true;
        for (const TGlimmetBorderSide* side : {&borders.left, &borders.right, &borders.bottom})
            alike = alike && side->width == top.width && side->style == top.style && side->color == top.color;
        if (alike)
            Note({TFrameOp::TKind::Border, box, borders.radii.topLeftX, top.width, top.color, {}});
        else if (recording)
            ++unreplayable;
        TGlimmetCairoCanvas::DrawBorders(borders, box, root);
    }
    void DrawText(std::string_view text, TGlimmetFont font, const TGlimmetWebColor& colour, float x, float y,
                  float boxWidth, float boxHeight) override {
        Note({TFrameOp::TKind::Text, MakePosition(x, y, boxWidth, boxHeight), 0, 0, colour, std::string(text)});
        TGlimmetCairoCanvas::DrawText(text, font, colour, x, y, boxWidth, boxHeight);
    }
    void PushClip(const TGlimmetPosition& box, const TGlimmetBorderRadii& radii) override {
        Note({TFrameOp::TKind::Clip, box, radii.topLeftX, 0, {}, {}});
        TGlimmetCairoCanvas::PushClip(box, radii);
    }

protected:
    void DoSaveState() override {
        Note({TFrameOp::TKind::Save, {}, 0, 0, {}, {}});
        TGlimmetCairoCanvas::DoSaveState();
    }
    void DoRestoreState() override {
        Note({TFrameOp::TKind::Restore, {}, 0, 0, {}, {}});
        TGlimmetCairoCanvas::DoRestoreState();
    }

private:
    void Note(TFrameOp op) {
        if (recording) frame.push_back(std::move(op));
    }
};

void SetColour(cairo_t* cr, const TGlimmetWebColor& c) {
    cairo_set_source_rgba(cr, c.red / 255.0, c.green / 255.0, c.blue / 255.0, c.alpha / 255.0);
}

void Box(cairo_t* cr, double x, double y, double w, double h, double r) {
    if (r > 0)
        benchsupport::DirectRoundedBox(cr, x, y, w, h, r);
    else
        cairo_rectangle(cr, x, y, w, h);
}

// The frame drawn with cairo and one Pango layout per text run.
void Replay(cairo_t* cr, const benchsupport::TPangoPeer& pango, const std::vector<TFrameOp>& frame) {
    PangoLayout* layout = pango.NewLayout();
    for (const TFrameOp& op : frame) {
        const TGlimmetPosition& b = op.box;
        switch (op.kind) {
            case TFrameOp::TKind::Fill:
            case TFrameOp::TKind::RoundFill:
                Box(cr, b.x, b.y, b.width, b.height, op.radius);
                SetColour(cr, op.colour);
                cairo_fill(cr);
                break;
            case TFrameOp::TKind::Border:
                Box(cr, b.x + op.line / 2, b.y + op.line / 2, b.width - op.line, b.height - op.line,
                    op.radius > op.line / 2 ? op.radius - op.line / 2 : 0);
                cairo_set_line_width(cr, op.line);
                SetColour(cr, op.colour);
                cairo_stroke(cr);
                break;
            case TFrameOp::TKind::Text:
                pango_layout_set_text(layout, op.text.data(), static_cast<int>(op.text.size()));
                SetColour(cr, op.colour);
                cairo_move_to(cr, b.x, b.y);
                pango_cairo_show_layout(cr, layout);
                break;
            case TFrameOp::TKind::Clip:
                Box(cr, b.x, b.y, b.width, b.height, op.radius);
                cairo_clip(cr);
                break;
            case TFrameOp::TKind::Save: cairo_save(cr); break;
            case TFrameOp::TKind::Restore: cairo_restore(cr); break;
        }
    }
    g_object_unref(layout);
}

// A view of the status page in a window of 1920 x 1080 device pixels at scale 1.
struct TStatusView {
    TFrameRecordingCanvas canvas;
    TGlimmetHtmlViewCore view{&canvas};

    TStatusView() {
        RegisterLayoutClasses();
        canvas.SetSize(kHtmlViewWidth, kHtmlViewHeight);
        view.Host.GetClientWidth = [] { return static_cast<float>(kHtmlViewWidth); };
        view.Host.GetClientHeight = [] { return static_cast<float>(kHtmlViewHeight); };
        view.Host.GetDpiScale = [] { return 1.0f; };
        view.ScrollbarSettings->Mode = TGlimmetScrollbarMode::smAlways;
    }
    void Paint(cairo_t* cr) { view.Paint(cr, MakePosition(0, 0, kHtmlViewWidth, kHtmlViewHeight)); }
};

void BM_ViewRepaintAfterOneWheelNotch(benchmark::State& state) {
    TStatusView status;
    status.view.LoadHtml(StatusPage(), "");
    bench::TBenchImage probe(kHtmlViewWidth, kHtmlViewHeight);
    status.Paint(probe.Context());  // the layout
    const float middle = status.view.DocumentHeight / 2;
    status.view.SetScrollTop(middle + kNotch);
    status.canvas.recording = true;
    status.Paint(probe.Context());
    status.canvas.recording = false;
    if (status.canvas.unreplayable > 0) {
        state.SkipWithError("the frame holds borders the replay does not draw");
        return;
    }
    const benchsupport::TPangoPeer pango(kFont, kHtmlViewFontSize);
    bool down = false;
    bench::PaintBothWays(state, kHtmlViewWidth, kHtmlViewHeight, 1 / 1.5, [&](cairo_t* cr) {
        // One notch down, then one back up: every paint shows a new position.
        down = !down;
        status.view.SetScrollTop(down ? middle + kNotch : middle);
        status.Paint(cr);
    }, [&](cairo_t* cr) { Replay(cr, pango, status.canvas.frame); });
    state.counters["frame ops"] = static_cast<double>(status.canvas.frame.size());
    state.counters["document px"] = status.view.DocumentHeight;
}
BENCHMARK(BM_ViewRepaintAfterOneWheelNotch)->Unit(benchmark::kMillisecond);

void BM_ViewLoadHtmlOfTheStatusPage(benchmark::State& state) {
    TStatusView status;
    const std::string page = StatusPage();
    for (auto _ : state) status.view.LoadHtml(page, "");
    state.counters["bytes"] = static_cast<double>(page.size());
    state.counters["loads/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ViewLoadHtmlOfTheStatusPage)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quenvail::html
