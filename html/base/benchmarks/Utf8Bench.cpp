// The UTF-8 functions over 1 MiB of valid mixed text (mostly ASCII table markup, with Latin
// accents, Cyrillic, CJK, Hangul, combining marks and emoji sequences), each beside ICU doing
// the same work in the same run:
//  - RepairUtf8 of the valid text (the validity scan that returns the text uncopied) beside
//    a U8_NEXT loop that stops at the first ill-formed sequence;
//  - a DecodeUtf8 loop over the text beside a U8_NEXT_OR_FFFD loop (both replace each
//    maximal ill-formed subpart by U+FFFD);
//  - a NextGraphemeBoundary loop beside ICU's character break iterator over the same UTF-8
//    (the full cluster rules; on this text both find the same clusters, which is checked).
// Figures are MB/s of text, medians of the iterations; the goal is the ratio ours / ICU.

#include <benchmark/benchmark.h>

#include <unicode/ubrk.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "html/base/Glimmet.Utf8.h"
#include "tests/support/BenchmarkPeer.h"

using namespace quenvail;
using namespace quenvail::html;

namespace {

using Clock = std::chrono::steady_clock;

// Valid UTF-8 of about size bytes, the same in every build: snippets drawn with a fixed
// seed, two in three of them ASCII markup as in a page of table rows.
std::string MixedText(size_t size) {
    const char* const markup[] = {
        "<tr><td class=\"host\">router.lan</td><td>192.168.1.1</td><td>online</td></tr>\n",
        "<tr><td class=\"host\">printer</td><td>192.168.1.23</td><td>idle since 09:41</td></tr>\n",
        "<p>The quick brown fox jumps over the lazy dog, again and again.</p>\n",
    };
    const char* const other[] = {
        "Caf\u00e9 d\u00e9j\u00e0 vu \u2014 na\u00efve fa\u00e7ade. ",
        "\u041f\u0440\u0438\u0432\u0435\u0442, \u043a\u0430\u043a \u0434\u0435\u043b\u0430? ",
        "\u4e2d\u6587\u5b57\u7b26\u3068\u65e5\u672c\u8a9e\u306e\u304b\u306a\u3002",
        "\ud55c\uad6d\uc5b4 \ud14d\uc2a4\ud2b8\uc785\ub2c8\ub2e4. ",
        "e\u0301 a\u0308 o\u0302\u0323 ",
        "\U0001F44D\U0001F3FD \U0001F468\u200D\U0001F469\u200D\U0001F467 \U0001F1E9\U0001F1EA ",
    };
    std::mt19937 random(4123);
    std::string text;
    text.reserve(size + 256);
    while (text.size() < size) {
        const uint32_t pick = random() % 9;
        text += pick < 6 ? markup[pick % std::size(markup)] : other[random() % std::size(other)];
    }
    return text;
}

const std::string& Text() {
    static const std::string text = MixedText(1 << 20);
    return text;
}

// ICU: the length of the valid prefix (the whole text when it is valid).
size_t IcuValidPrefix(const std::string& text) {
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    const int32_t length = static_cast<int32_t>(text.size());
    int32_t i = 0;
    while (i < length) {
        const int32_t start = i;
        UChar32 c;
        U8_NEXT(s, i, length, c);
        if (c < 0) return static_cast<size_t>(start);
    }
    return text.size();
}

// Both decoders add up their code points, so that neither loop is optimised away and both
// are seen to read the same values.
uint64_t IcuDecodeSum(const std::string& text) {
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    const int32_t length = static_cast<int32_t>(text.size());
    uint64_t sum = 0;
    for (int32_t i = 0; i < length;) {
        UChar32 c;
        U8_NEXT_OR_FFFD(s, i, length, c);
        sum += static_cast<uint32_t>(c);
    }
    return sum;
}

uint64_t OursDecodeSum(const std::string& text) {
    const auto length = static_cast<int64_t>(text.size());
    uint64_t sum = 0;
    for (int64_t pos = 1; pos <= length;) sum += static_cast<uint32_t>(DecodeUtf8(text, pos));
    return sum;
}

int64_t OursClusters(const std::string& text) {
    const auto length = static_cast<int64_t>(text.size());
    int64_t clusters = 0;
    for (int64_t pos = 1; pos <= length; pos = NextGraphemeBoundary(text, pos)) ++clusters;
    return clusters;
}

// ICU's character break iterator over the UTF-8 text; -1 when it cannot be opened.
int64_t IcuClusters(const std::string& text) {
    UErrorCode status = U_ZERO_ERROR;
    UText* ut = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    UBreakIterator* bi = ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status);
    ubrk_setUText(bi, ut, &status);
    int64_t clusters = -1;
    if (U_SUCCESS(status)) {
        clusters = 0;
        for (int32_t at = ubrk_first(bi); (at = ubrk_next(bi)) != UBRK_DONE;) ++clusters;
    }
    ubrk_close(bi);
    utext_close(ut);
    return clusters;
}

// Times ours and ICU in turns, one of each per iteration, and reports both rates.
template <typename Ours, typename Icu>
void RunBeside(benchmark::State& state, Ours ours, Icu icu, double goal) {
    const std::string& text = Text();
    std::vector<double> oursSeconds, icuSeconds;
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        benchmark::DoNotOptimize(ours(text));
        oursSeconds.push_back(testsupport::SecondsSince(start));
        state.SetIterationTime(oursSeconds.back());
        start = Clock::now();
        benchmark::DoNotOptimize(icu(text));
        icuSeconds.push_back(testsupport::SecondsSince(start));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    const auto rate = [&](double seconds) { return double(text.size()) / seconds / 1e6; };
    state.counters["ours MB/s"] = rate(testsupport::Median(oursSeconds));
    testsupport::ReportBesidePeer(state, rate(testsupport::Median(oursSeconds)), rate(testsupport::Median(icuSeconds)), "ICU MB/s", "ICU",
                                  goal);
}

void BM_RepairUtf8Valid(benchmark::State& state) {
    std::string storage;
    const std::string& text = Text();
    if (RepairUtf8(text, storage).data() != text.data() || IcuValidPrefix(text) != text.size()) {
        state.SkipWithError("the text is not valid UTF-8 to both");
        return;
    }
    RunBeside(state, [&storage](const std::string& t) { return RepairUtf8(t, storage).size(); }, IcuValidPrefix, 1.0);
}
BENCHMARK(BM_RepairUtf8Valid)->UseManualTime()->Iterations(200)->Unit(benchmark::kMicrosecond);

void BM_DecodeUtf8Loop(benchmark::State& state) {
    if (OursDecodeSum(Text()) != IcuDecodeSum(Text())) {
        state.SkipWithError("ours and ICU decode the text differently");
        return;
    }
    RunBeside(state, OursDecodeSum, IcuDecodeSum, 0.5);
}
BENCHMARK(BM_DecodeUtf8Loop)->UseManualTime()->Iterations(100)->Unit(benchmark::kMicrosecond);

void BM_NextGraphemeBoundaryLoop(benchmark::State& state) {
    const int64_t ours = OursClusters(Text()), icu = IcuClusters(Text());
    if (ours != icu) {
        state.SkipWithError("ours and ICU find different clusters in the text");
        return;
    }
    state.counters["clusters"] = double(ours);
    RunBeside(state, OursClusters, IcuClusters, 1.0);
}
BENCHMARK(BM_NextGraphemeBoundaryLoop)->UseManualTime()->Iterations(50)->Unit(benchmark::kMicrosecond);

}  // namespace
