// Lines of text: a paragraph of 10,000 words broken into lines 600 px wide in DejaVu Sans
// 16 px, laid out again through the inline formatting context of a parsed document (the
// widths alternate between 600 and 601 px so that every pass lays the lines out anew),
// beside pango_layout_set_text, pango_layout_set_width and pango_layout_get_extents of the
// same text and font on one reused layout, timed in the same iterations (goal: within 2
// times pango's time, a ratio of layouts per second of at least 0.5).

#include <benchmark/benchmark.h>
#include <pango/pangocairo.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "html/canvas/Glimmet.Canvas.Cairo.h"
#include "html/canvas/benchmarks/CairoBenchSupport.h"
#include "html/dom/Glimmet.Document.h"
#include "html/layout/Glimmet.LayoutClasses.h"
#include "html/layout/Glimmet.RenderItem.h"
#include "html/view/Glimmet.NativeContainer.h"
#include "tests/support/BenchmarkPeer.h"

namespace quenvail::html {
namespace {

constexpr int kWords = 10000;
constexpr double kLineWidth = 600;
constexpr double kFontSize = 16;

// Words of one to eleven letters in a fixed order, separated by single spaces.
const std::string& Paragraph() {
    static const std::string text = [] {
        static constexpr const char* kVocabulary[] = {"a",        "device", "answered", "on",     "the",
                                                      "network",  "vendor", "status",   "online", "gateway",
                                                      "interface", "printer", "of",     "switch", "address"};
        std::string words;
        for (int i = 0; i < kWords; ++i) {
            if (i > 0) words += ' ';
            words += kVocabulary[(i * 7 + i / 15) % std::size(kVocabulary)];
        }
        return words;
    }();
    return text;
}

void BM_ParagraphLinesBesidePango(benchmark::State& state) {
    RegisterLayoutClasses();
    TGlimmetCairoCanvas canvas;
    TGlimmetNativeContainer container(&canvas);
    const std::string page = "<!DOCTYPE html><html><body style=\"margin: 0\"><p style=\"margin: 0; font: 16px "
                             "'DejaVu Sans'\">" + Paragraph() + "</p></body></html>";
    const std::unique_ptr<TGlimmetDocument> document = TGlimmetDocument::CreateFromString(page, &container, "", "");
    document->Render(static_cast<float>(kLineWidth));

    const benchsupport::TPangoPeer peer("DejaVu Sans", kFontSize);
    PangoLayout* layout = peer.NewLayout();
    const std::string& text = Paragraph();
    PangoRectangle logical{};
    std::vector<double> ours, theirs;
    float width = static_cast<float>(kLineWidth);
    for (auto _ : state) {
        width = width == static_cast<float>(kLineWidth) ? static_cast<float>(kLineWidth) + 1 : static_cast<float>(kLineWidth);
        auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(document->Render(width));
        ours.push_back(testsupport::SecondsSince(start));

        start = std::chrono::steady_clock::now();
        pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
        pango_layout_set_width(layout, static_cast<int>(kLineWidth * PANGO_SCALE));
        pango_layout_get_extents(layout, nullptr, &logical);
        benchmark::DoNotOptimize(logical);
        theirs.push_back(testsupport::SecondsSince(start));
    }
    const TGlimmetRenderItem* root = document->RootRenderItem();
    state.counters["height ours"] = root ? root->OuterHeight() : 0;
    state.counters["height pango"] = static_cast<double>(logical.height) / PANGO_SCALE;
    state.counters["lines pango"] = pango_layout_get_line_count(layout);
    state.counters["ms ours"] = testsupport::Median(ours) * 1000;
    state.counters["ms pango"] = testsupport::Median(theirs) * 1000;
    testsupport::ReportBesidePeer(state, 1 / testsupport::Median(ours), 1 / testsupport::Median(theirs),
                                  "pango layouts/s", "pango", 0.5);
    g_object_unref(layout);
}
BENCHMARK(BM_ParagraphLinesBesidePango)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace quenvail::html
