// Lines of text: a paragraph of 10,000 words broken into lines 600 px wide in DejaVu Sans
// 16 px. The peer's side: pango_layout_set_text, pango_layout_set_width and
// pango_layout_get_extents of the same text and font on one reused layout (goal: our
// inline formatting context within 2 times its time, ours joining once it lays out lines).

#include <benchmark/benchmark.h>
#include <pango/pangocairo.h>

#include <string>

#include "html/canvas/benchmarks/CairoBenchSupport.h"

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

void BM_ParagraphLinesPango(benchmark::State& state) {
    const benchsupport::TPangoPeer peer("DejaVu Sans", kFontSize);
    PangoLayout* layout = peer.NewLayout();
    const std::string& text = Paragraph();
    PangoRectangle logical{};
    for (auto _ : state) {
        pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
        pango_layout_set_width(layout, static_cast<int>(kLineWidth * PANGO_SCALE));
        pango_layout_get_extents(layout, nullptr, &logical);
        benchmark::DoNotOptimize(logical);
    }
    state.counters["lines"] = pango_layout_get_line_count(layout);
    state.counters["height"] = static_cast<double>(logical.height) / PANGO_SCALE;
    g_object_unref(layout);
}
BENCHMARK(BM_ParagraphLinesPango)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quenvail::html
