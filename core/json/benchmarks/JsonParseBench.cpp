// Parsing one 10 MB UTF-8 document (arrays of objects with plain and escaped strings,
// non-ASCII text, numbers and literals; made from a fixed seed) with ParseUTF8, beside
// nlohmann::json::parse of the same bytes in the same run; then writing the parsed tree back
// compact (ToText alone, and SaveToStream into a string stream) beside nlohmann's dump and
// output operator. Figures are MB/s of the UTF-8 document (medians of the iterations); the
// parse goal is at least nlohmann's rate. Time spent there is mostly memory: building a tree
// of 700,000 nodes touches ~100 MB, and first touches of fresh pages dominate on some hosts.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/json/XmlJson.Json.h"
#include "tests/support/BenchmarkPeer.h"

namespace {

using namespace quenvail;
using Clock = std::chrono::steady_clock;

constexpr size_t kDocumentBytes = 10 * 1024 * 1024;
constexpr double kParseGoal = 1.0;

// Raw mt19937 output (fixed by the C++ standard, unlike the distributions), so that
// every build makes the same document.
class TSource {
public:
    uint32_t Below(uint32_t n) { return static_cast<uint32_t>(engine_() % n); }
    template <typename T, size_t N>
    const T& Pick(const T (&items)[N]) { return items[Below(N)]; }

private:
    std::mt19937 engine_{20261213};
};

const char* const kWords[] = {"router", "printer", "camera", "switch", "laptop", "phone", "tv", "nas",
                              "gateway", "sensor", "thermostat", "speaker", "hub", "bridge", "console"};
// UTF-8: Latin with accents, Greek, Cyrillic, CJK and an emoji (a surrogate pair in UTF-16).
const char* const kText[] = {"Z\xC3\xBCrich", "caf\xC3\xA9", "\xCE\x95\xCE\xBB\xCE\xBB\xCE\xAC\xCE\xB4\xCE\xB1",
                             "\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0", "\xE6\x9D\xB1\xE4\xBA\xAC",
                             "\xF0\x9F\x98\x80", "na\xC3\xAFve"};
const char* const kEscapes[] = {"\\\"", "\\\\", "\\n", "\\t", "\\/", "\\u00e9", "\\u0001", "\\ud83d\\ude00"};

std::string Words(TSource& source, uint32_t count) {
    std::string out;
    for (uint32_t i = 0; i < count; ++i) {
        if (i != 0) out += ' ';
        out += source.Pick(kWords);
    }
    return out;
}

std::string Number(TSource& source) {
    switch (source.Below(4)) {
        case 0: return std::to_string(source.Below(100000));
        case 1: return "-" + std::to_string(source.Below(1000)) + "." + std::to_string(source.Below(1000));
        case 2: return std::to_string(source.Below(10)) + "." + std::to_string(source.Below(100000)) + "e-" +
                       std::to_string(source.Below(20));
        default: return std::to_string(source.Below(4000000000u));
    }
}

void AppendRecord(TSource& source, std::string& out, uint32_t id) {
    out += "{\"id\":" + std::to_string(id);
    out += ",\"name\":\"" + Words(source, 1 + source.Below(3)) + "\"";
    out += ",\"place\":\"" + std::string(source.Pick(kText)) + " " + source.Pick(kText) + "\"";
    out += ",\"note\":\"" + Words(source, 2) + source.Pick(kEscapes) + Words(source, 2) + source.Pick(kEscapes) + "\"";
    out += ",\"mac\":\"02:00:" + std::to_string(10 + source.Below(90)) + ":00:" + std::to_string(10 + source.Below(90)) +
           ":01\"";
    out += ",\"values\":[";
    const uint32_t values = source.Below(6);
    for (uint32_t i = 0; i < values; ++i) out += (i ? "," : "") + Number(source);
    out += "],\"seen\":" + Number(source);
    out += ",\"known\":";
    out += source.Below(2) ? "true" : "false";
    out += ",\"owner\":null,\"ports\":[{\"port\":" + std::to_string(source.Below(65536)) +
           ",\"service\":\"" + source.Pick(kWords) + "\"}]}";
}

// Groups of records in an outer array, with pretty-printing whitespace in some groups.
const std::string& Document() {
    static const std::string text = [] {
        TSource source;
        std::string out = "[";
        uint32_t id = 0;
        for (bool firstGroup = true; out.size() < kDocumentBytes; firstGroup = false) {
            const bool spaced = source.Below(3) == 0;
            out += firstGroup ? "" : ",";
            out += spaced ? "\n  [\n    " : "[";
            const uint32_t records = 1 + source.Below(20);
            for (uint32_t i = 0; i < records; ++i) {
                if (i) out += spaced ? ",\n    " : ",";
                AppendRecord(source, out, id++);
            }
            out += spaced ? "\n  ]" : "]";
        }
        out += "]";
        return out;
    }();
    return text;
}

double MegabytesPerSecond(double seconds) { return double(Document().size()) / seconds / 1e6; }

// Each iteration does the work both ways, one right after the other, so that both meet the
// same state of the heap and of the machine; the figures are the medians of the iterations.
// Each side times its own work and returns the seconds (negative when its result is wrong),
// leaving out the freeing of what it made.
template <typename Ours, typename Theirs>
void RunBesidePeer(benchmark::State& state, const std::string& peerCounter, double goal, Ours&& ours,
                   Theirs&& theirs) {
    std::vector<double> oursSeconds;
    std::vector<double> theirsSeconds;
    for (auto _ : state) {
        oursSeconds.push_back(ours());
        if (oursSeconds.back() < 0) return state.SkipWithError("our result is wrong");
        state.SetIterationTime(oursSeconds.back());
        theirsSeconds.push_back(theirs());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Document().size()));
    const double oursRate = MegabytesPerSecond(testsupport::Median(oursSeconds));
    state.counters["ours MB/s"] = oursRate;
    testsupport::ReportBesidePeer(state, oursRate, MegabytesPerSecond(testsupport::Median(theirsSeconds)), peerCounter,
                                  "nlohmann", goal);
}

void ParseDocument(benchmark::State& state) {
    const std::string& text = Document();
    RunBesidePeer(
        state, "nlohmann MB/s", kParseGoal,
        [&] {
            core::TJsonDocument doc;
            const auto start = Clock::now();
            doc.ParseUTF8(text);
            const double seconds = testsupport::SecondsSince(start);
            return doc.Root && doc.Root->Count > 100 ? seconds : -1;
        },
        [&] {
            const auto start = Clock::now();
            nlohmann::json parsed = nlohmann::json::parse(text);
            const double seconds = testsupport::SecondsSince(start);
            benchmark::DoNotOptimize(parsed);
            return seconds;
        });
}
BENCHMARK(ParseDocument)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);

// Writing the parsed document compact: arg 0 is ToText alone (UTF-16) beside dump(), arg 1
// SaveToStream (text, UTF-8 and an ostringstream) beside nlohmann's output operator.
void WriteDocument(benchmark::State& state) {
    const std::string& text = Document();
    const nlohmann::json peerTree = nlohmann::json::parse(text);
    core::TJsonDocument doc;
    doc.ParseUTF8(text);
    if (state.range(0) == 0) {
        RunBesidePeer(
            state, "nlohmann dump MB/s", 0,
            [&] {
                const auto start = Clock::now();
                const std::u16string written = doc.ToText(false, u"", u"");
                const double seconds = testsupport::SecondsSince(start);
                return written.size() > text.size() / 2 ? seconds : -1;
            },
            [&] {
                const auto start = Clock::now();
                std::string dumped = peerTree.dump();
                const double seconds = testsupport::SecondsSince(start);
                benchmark::DoNotOptimize(dumped);
                return seconds;
            });
    } else {
        RunBesidePeer(
            state, "nlohmann stream MB/s", 0,
            [&] {
                std::ostringstream out;
                const auto start = Clock::now();
                doc.SaveToStream(&out, false);
                const double seconds = testsupport::SecondsSince(start);
                return out.tellp() > std::streamoff(text.size() / 2) ? seconds : -1;
            },
            [&] {
                std::ostringstream out;
                const auto start = Clock::now();
                out << peerTree;
                const double seconds = testsupport::SecondsSince(start);
                benchmark::DoNotOptimize(out);
                return seconds;
            });
    }
}
BENCHMARK(WriteDocument)->ArgName("stream")->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);

}  // namespace
