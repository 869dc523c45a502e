// Interned-name look-ups and the binary-content test, each beside the plain way of doing
// the same work: a name table keyed by std::string (each look-up builds a string from the
// view) and a byte loop that branches on every byte and stops at the first binary one.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "html/base/Glimmet.StringIds.h"
#include "html/base/Glimmet.Utils.h"
#include "tests/support/BenchmarkPeer.h"

using namespace quenvail;
using namespace quenvail::html;

namespace {

using Clock = std::chrono::steady_clock;

// Calls per timed batch: one call is too short for the clock.
constexpr int kBatch = 1000;

// Each iteration times a batch our way and then the plain way, so that both meet the same
// state of the machine; the figures are millions of calls per second, medians of the batches.
template <typename Ours, typename Plain>
void RunBesidePlain(benchmark::State& state, Ours&& ours, Plain&& plain, double goal) {
    std::vector<double> oursSeconds;
    std::vector<double> plainSeconds;
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        for (int i = 0; i < kBatch; ++i) benchmark::DoNotOptimize(ours());
        oursSeconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        state.SetIterationTime(oursSeconds.back());
        start = Clock::now();
        for (int i = 0; i < kBatch; ++i) benchmark::DoNotOptimize(plain());
        plainSeconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kBatch);
    const auto rate = [](double seconds) { return kBatch / seconds / 1e6; };
    const double oursRate = rate(testsupport::Median(oursSeconds));
    state.counters["ours Mcalls/s"] = oursRate;
    testsupport::ReportBesidePeer(state, oursRate, rate(testsupport::Median(plainSeconds)), "plain Mcalls/s", "plain",
                                  goal);
}

// The built-in names in a table keyed by std::string, as a map without heterogeneous
// look-up holds them.
const std::unordered_map<std::string, int32_t>& PlainTable() {
    static const auto table = [] {
        std::unordered_map<std::string, int32_t> names;
        for (int32_t id = 0; id < psid_count_; ++id) names.emplace(StringIdEnumName(id), id);
        return names;
    }();
    return table;
}

// The same case rule, on a string built for the look-up.
int32_t PlainGetStringId(std::string_view name) {
    std::string key(name);
    if (key.size() < 3 || !key.starts_with("--"))
        for (char& c : key) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
    const auto& table = PlainTable();
    const auto it = table.find(key);
    return it == table.end() ? kNoStringId : it->second;
}

void LookUp(benchmark::State& state, std::string_view name) {
    const int32_t id = GetStringId(name);
    (void)PlainGetStringId(name);  // builds the plain table outside the timing
    if (id < 0 || StringIdName(id).empty()) return state.SkipWithError("the name did not intern");
    RunBesidePlain(
        state, [&] { return GetStringId(name); }, [&] { return PlainGetStringId(name); }, 1.0);
}

void BM_GetStringIdProperty(benchmark::State& state) { LookUp(state, "background-color"); }
BENCHMARK(BM_GetStringIdProperty)->UseManualTime();

void BM_GetStringIdMixedCaseTag(benchmark::State& state) { LookUp(state, "TextArea"); }
BENCHMARK(BM_GetStringIdMixedCaseTag)->UseManualTime();

// A custom property: interned on first use, found by its exact text afterwards. The plain
// table does not hold it, so the plain side times a miss of the same length.
void BM_GetStringIdCustomProperty(benchmark::State& state) { LookUp(state, "--main-Accent-Colour"); }
BENCHMARK(BM_GetStringIdCustomProperty)->UseManualTime();

// The plain test: a branch per byte, stopping at the first binary one.
bool PlainIsBinaryContent(std::string_view text) {
    const size_t n = std::min<size_t>(text.size(), 4096);
    for (size_t i = 0; i < n; ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b <= 8 || (b >= 14 && b <= 31)) return true;
    }
    return false;
}

// 4 KiB of markup with line breaks and indentation, which passes the test: the whole
// prefix is scanned, as for every real document.
std::string SampleHtml() {
    std::string html;
    while (html.size() < 4096) html += "<tr>\r\n\t<td class=\"name\">r\xC3\xA9seau</td><td>192.168.1.20</td>\n</tr>\n";
    html.resize(4096);
    return html;
}

void BM_IsBinaryContent4KiB(benchmark::State& state) {
    const std::string html = SampleHtml();
    if (IsBinaryContent(html) || PlainIsBinaryContent(html)) return state.SkipWithError("the sample is binary");
    RunBesidePlain(
        state, [&] { return IsBinaryContent(html); }, [&] { return PlainIsBinaryContent(html); }, 1.0);
    state.SetBytesProcessed(int64_t(state.iterations()) * kBatch * int64_t(html.size()));
}
BENCHMARK(BM_IsBinaryContent4KiB)->UseManualTime();

}  // namespace
