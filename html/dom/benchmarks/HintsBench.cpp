// Restyling a 2,000-row device table styled by legacy attributes (border, cellpadding,
// cellspacing, width, bgcolor, align, valign, rules) beside the same table, bare, styled by
// an equivalent author sheet, in the same run. Both are full restyles of a built document
// (every hint or rule applied again, computed styles, the render tree); the figure is the
// hint path's median time over the sheet path's, with the goal of at most 1.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "html/dom/Glimmet.Document.h"
#include "html/dom/benchmarks/BesideGumbo.h"
#include "html/dom/tests/RecordingContainer.h"

using namespace quenvail;
using namespace quenvail::html;

namespace {

constexpr int kHintsRows = 2000;
constexpr double kHintsGoal = 1.0;

std::string Cells(int row) {
    const std::string n = std::to_string(row);
    return "192.168." + std::to_string(row / 250) + "." + std::to_string(row % 250) + "</td><td>00:11:22:33:" + n +
           "</td><td>device " + n + "</td><td>";
}

std::string HintedTable() {
    std::string html = "<!DOCTYPE html><table border=1 cellpadding=4 cellspacing=0 width=100% bgcolor=f0f0f0 "
                       "rules=rows><tbody>";
    for (int row = 0; row < kHintsRows; ++row) {
        html += row % 2 ? "<tr bgcolor=#ffffff valign=top>" : "<tr bgcolor=#e8eef8 valign=top>";
        html += "<td align=right width=120>" + Cells(row) + "seen</td><th align=left>" + std::to_string(row % 7) +
                "</th></tr>";
    }
    return html + "</tbody></table>";
}

std::string SheetTable() {
    std::string html =
        "<!DOCTYPE html><style>"
        "table { width: 100%; border-spacing: 0; border-width: 1px; background-color: #f0f0f0;"
        " border-collapse: collapse }"
        "td, th { padding: 4px; border-style: inset; border-top: 1px solid; border-bottom: 1px solid;"
        " text-align: left }"
        "tr { background-color: #e8eef8; vertical-align: top } tr:nth-child(even) { background-color: #ffffff }"
        "td:first-child { text-align: -webkit-right; width: 120px } th { text-align: -webkit-left }"
        "</style><table><tbody>";
    for (int row = 0; row < kHintsRows; ++row)
        html += "<tr><td>" + Cells(row) + "seen</td><th>" + std::to_string(row % 7) + "</th></tr>";
    return html + "</tbody></table>";
}

double MedianRestyle(TGlimmetDocument& document, int runs) {
    std::vector<double> seconds;
    for (int i = 0; i < runs; ++i) {
        const auto start = bench::Clock::now();
        document.Restyle();
        seconds.push_back(testsupport::SecondsSince(start));
    }
    return testsupport::Median(seconds);
}

void BM_RestyleHintsBesideSheet(benchmark::State& state) {
    html::testing::RecordingContainer container;
    container.Quiet = true;
    container.Features.width = 1024;
    container.Features.height = 768;
    const auto hinted = TGlimmetDocument::CreateFromString(HintedTable(), &container, "", "");
    const auto styled = TGlimmetDocument::CreateFromString(SheetTable(), &container, "", "");
    double hints = 0, sheet = 0;
    for (auto _ : state) {
        hints = MedianRestyle(*hinted, 3);
        sheet = MedianRestyle(*styled, 3);
        state.SetIterationTime(hints);
    }
    state.counters["hints_ms"] = hints * 1e3;
    state.counters["sheet_ms"] = sheet * 1e3;
    state.counters["ratio"] = hints / sheet;
    state.counters["goal"] = kHintsGoal;
}
BENCHMARK(BM_RestyleHintsBesideSheet)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
