// Painting a laid-out page: 2,000 rows of bordered, coloured blocks with rounded overflow
// clips and floats (no text), painted through the render tree into a 1920 x 1080 surface
// scrolled to the middle of the page, beside the same frame drawn with cairo directly: the
// committed replay of that frame's fills, borders and clips (paint_frame.replay, written by
// this benchmark when QUENVAIL_WRITE_PAINT_REPLAY names a file). The frame our paint records
// must equal the replay, so that both sides draw the same boxes. And GetElementByPoint over
// 10,000 points of the view.

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "html/canvas/Glimmet.Canvas.Cairo.h"
#include "html/canvas/benchmarks/CairoBenchSupport.h"
#include "html/canvas/benchmarks/CairoBenchSurface.h"
#include "html/dom/Glimmet.Document.h"
#include "html/layout/Glimmet.LayoutClasses.h"
#include "html/layout/Glimmet.RenderItem.h"
#include "html/view/Glimmet.NativeContainer.h"

namespace quenvail::html {
namespace {

// Both benchmarks build a TPaintBenchPage, which lays RowsPage out once through the recording
// container and paints it at a fixed scroll offset. A paint leaves a text log in the container's
// Frame; the paint benchmark compares the log of one probe paint with the replay file, parses it
// into operations and times Replay of these beside fresh paints. The log's format ties the
// container's four overrides to ParseReplay and Replay, so a change to one must be made in all of
// them and the replay file written again. The hit-test benchmark uses the same page without
// painting it.
constexpr int kPaintWidth = 1920, kPaintHeight = 1080;
const std::string kReplay = std::string(QUENVAIL_SOURCE_DIR) + "/html/layout/benchmarks/paint_frame.replay";

// Wraps after six, so the i, i + 1 and i + 2 of one row give three different colours: row 5 uses
// entries 5, 0 and 1. i must not be negative.
std::string Colour(int i) {
    static const char* const kColours[] = {"#1060c0", "#e03020", "#20a040", "#f0c000", "#8020b0", "#00b0b0"};
    return kColours[i % 6];
}

std::string RowsPage(int rows) {
    std::string page = "<!DOCTYPE html><html><body style='margin: 0'>";
    for (int i = 0; i < rows; ++i) {
        page += "<div style='height: 30px; margin: 2px 8px; border: 1px solid #203040; border-radius: 4px; "
                "overflow: hidden; background: " + Colour(i) + "'>";
        // At 50 px the float is taller than its 30 px row, so the row's overflow clip has
        // something to cut. The next block's 210 px margin keeps it clear of the 200 px float.
        page += "<div style='float: left; width: 200px; height: 50px; background: " + Colour(i + 1) + "'></div>";
        page += "<div style='margin-left: 210px; height: 20px; border: 2px solid #404040; background: " +
                Colour(i + 2) + "'></div></div>";
    }
    return page + "</body></html>";
}

// The native container that also writes each fill, border and clip as a line of the replay.
class TRecordingNativeContainer : public TGlimmetNativeContainer {
public:
    using TGlimmetNativeContainer::TGlimmetNativeContainer;
    // Grows with every paint until the caller empties it. Numbers have the stream's default six
    // significant digits, so smaller differences do not show in the comparison.
    std::ostringstream Frame;
    void DrawSolidColor(TGlimmetPaintTarget target, const TGlimmetBackgroundLayer& layer,
                        const TGlimmetWebColor& color) override {
        const TGlimmetPosition& b = layer.BorderBox;
        // One corner radius stands for all four, which holds for this page's uniform radii. int()
        // keeps a byte-sized channel from being written as a character.
        Frame << "fill " << b.x << ' ' << b.y << ' ' << b.width << ' ' << b.height << ' '
              << layer.BorderRadii.topLeftX << ' ' << int(color.red) << ' ' << int(color.green) << ' '
              << int(color.blue) << ' ' << int(color.alpha) << '\n';
        TGlimmetNativeContainer::DrawSolidColor(target, layer, color);
    }
    void DrawBorders(TGlimmetPaintTarget target, const TGlimmetBorders& borders, const TGlimmetPosition& b,
                     bool root) override {
        // The top side's colour and width stand for all four sides; a page with unequal sides
        // would be replayed wrongly.
        const TGlimmetWebColor& c = borders.top.color;
        Frame << "border " << b.x << ' ' << b.y << ' ' << b.width << ' ' << b.height << ' ' << borders.radii.topLeftX
              << ' ' << borders.top.width << ' ' << int(c.red) << ' ' << int(c.green) << ' ' << int(c.blue) << ' '
              << int(c.alpha) << '\n';
        TGlimmetNativeContainer::DrawBorders(target, borders, b, root);
    }
    void SetClip(const TGlimmetPosition& b, const TGlimmetBorderRadii& radii) override {
        Frame << "clip " << b.x << ' ' << b.y << ' ' << b.width << ' ' << b.height << ' ' << radii.topLeftX << '\n';
        TGlimmetNativeContainer::SetClip(b, radii);
    }
    void DelClip() override {
        Frame << "unclip\n";
        TGlimmetNativeContainer::DelClip();
    }
};

// Members are destroyed in reverse order, so the document goes before the container it was created
// with, and the container before its canvas.
struct TPaintBenchPage {
    TGlimmetCairoCanvas canvas;
    TRecordingNativeContainer container{&canvas};
    std::unique_ptr<TGlimmetDocument> document;
    float scrollY = 0;

    TPaintBenchPage() {
        RegisterLayoutClasses();
        canvas.SetSize(kPaintWidth, kPaintHeight);
        container.ViewportWidth = kPaintWidth;
        container.ViewportHeight = kPaintHeight;
        document = TGlimmetDocument::CreateFromString(RowsPage(2000), &container, "", "");
        document->Render(kPaintWidth);
        const TGlimmetRenderItem* root = document->RootRenderItem();
        // Rounding down to a whole pixel keeps the scroll from shifting box edges by a fraction: a
        // height of 68001 gives 33460.5, hence 33460.
        scrollY = std::floor(root->OuterHeight() / 2 - kPaintHeight / 2.0f);
    }
    void Paint(cairo_t* cr) {
        canvas.BeginPaint(cr);
        document->Draw(cr, 0, -scrollY, MakePosition(0, 0, kPaintWidth, kPaintHeight));
        canvas.EndPaint();
    }
};

// One operation of the replay, drawn with cairo alone.
struct TReplayOp {
    char kind = 'f';  // f fill, b border, c clip, u unclip
    double x = 0, y = 0, width = 0, height = 0, radius = 0, line = 0;
    double red = 0, green = 0, blue = 0, alpha = 0;
};

std::vector<TReplayOp> ParseReplay(const std::string& text) {
    std::vector<TReplayOp> ops;
    std::istringstream in(text);
    // Reads by whitespace, not by line. The first letters of the four words differ, so one
    // character is enough for the kind; "unclip" has no numbers and leaves the fields at zero.
    for (std::string kind; in >> kind;) {
        TReplayOp op;
        op.kind = kind[0];
        int r = 0, g = 0, b = 0, a = 0;
        if (kind == "fill") in >> op.x >> op.y >> op.width >> op.height >> op.radius >> r >> g >> b >> a;
        if (kind == "border") in >> op.x >> op.y >> op.width >> op.height >> op.radius >> op.line >> r >> g >> b >> a;
        if (kind == "clip") in >> op.x >> op.y >> op.width >> op.height >> op.radius;
        op.red = r / 255.0, op.green = g / 255.0, op.blue = b / 255.0, op.alpha = a / 255.0;
        ops.push_back(op);
    }
    return ops;
}

// A plain rectangle, or the rounded one cairo users draw.
void RoundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
    if (r <= 0)
        cairo_rectangle(cr, x, y, w, h);
    else
        benchsupport::DirectRoundedBox(cr, x, y, w, h, r);
}

void Replay(cairo_t* cr, const std::vector<TReplayOp>& ops) {
    for (const TReplayOp& op : ops) {
        switch (op.kind) {
        case 'f':
            RoundedRect(cr, op.x, op.y, op.width, op.height, op.radius);
            cairo_set_source_rgba(cr, op.red, op.green, op.blue, op.alpha);
            cairo_fill(cr);
            break;
        case 'b':
            // Cairo centres a stroke on its path, so the path is inset by half the line: a 2 px
            // border on a box from 0 to 100 runs from 1 to 99 and covers 0 to 100. The radius
            // shrinks likewise, from 4 to 3.5 for a 1 px line, and stops at 0.
            RoundedRect(cr, op.x + op.line / 2, op.y + op.line / 2, op.width - op.line, op.height - op.line,
                        std::max(0.0, op.radius - op.line / 2));
            cairo_set_line_width(cr, op.line);
            cairo_set_source_rgba(cr, op.red, op.green, op.blue, op.alpha);
            cairo_stroke(cr);
            break;
        case 'c':
            // Cairo can only narrow a clip, so the state is saved first and the matching unclip
            // restores it. Clips and unclips must therefore balance and nest.
            cairo_save(cr);
            RoundedRect(cr, op.x, op.y, op.width, op.height, op.radius);
            cairo_clip(cr);
            break;
        default: cairo_restore(cr); break;
        }
    }
}

// A file that cannot be opened reads as empty text, so a missing replay ends in the mismatch
// branch.
std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void BM_PaintScrolledRowsPage(benchmark::State& state) {
    TPaintBenchPage page;
    bench::TBenchImage probe(kPaintWidth, kPaintHeight);
    page.Paint(probe.Context());
    const std::string frame = page.container.Frame.str();
    // The temporary stream closes at the end of this statement, so if the variable names the
    // replay file itself, the comparison below already reads the new text.
    if (const char* out = std::getenv("QUENVAIL_WRITE_PAINT_REPLAY")) std::ofstream(out) << frame;
    if (frame != ReadFile(kReplay)) {
        state.SkipWithError("the frame differs from paint_frame.replay: the page or the painting changed");
        return;
    }
    const std::vector<TReplayOp> ops = ParseReplay(frame);
    // Our paint goes on recording its frame; only the replay is cleared of it.
    bench::PaintBothWays(state, kPaintWidth, kPaintHeight, 1 / 1.5, [&](cairo_t* cr) {
        // Without this the log would grow with each timed paint.
        page.container.Frame.str("");
        page.Paint(cr);
    }, [&](cairo_t* cr) { Replay(cr, ops); });
    state.counters["replayed ops"] = static_cast<double>(ops.size());
}
BENCHMARK(BM_PaintScrolledRowsPage)->Unit(benchmark::kMillisecond);

void BM_ElementByPointOverTheView(benchmark::State& state) {
    TPaintBenchPage page;
    TGlimmetRenderItem* root = page.document->RootRenderItem();
    int64_t found = 0;
    for (auto _ : state) {
        for (int i = 0; i < 10000; ++i) {
            // A grid of 100 by 100 points, 19.2 px apart across and 10.8 px down. The last, i =
            // 9999, is at 1903.8, 1071.2, still inside the view.
            const float x = static_cast<float>(i % 100) * kPaintWidth / 100.0f + 3;
            const float y = static_cast<float>(i / 100) * kPaintHeight / 100.0f + 2;
            // The point is given both in the page, with the scroll added, and in the view. The
            // comparison adds 1 for a hit and 0 for a miss.
            found += root->GetElementByPoint({}, x, y + page.scrollY, x, y) != nullptr;
        }
    }
    benchmark::DoNotOptimize(found);
    state.counters["points/s"] = benchmark::Counter(10000.0 * static_cast<double>(state.iterations()),
                                                    benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ElementByPointOverTheView)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quenvail::html
