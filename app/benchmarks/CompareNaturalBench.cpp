// Sorting 100,000 list texts in natural order: CompareNatural as the sort's comparison
// beside GLib's file-name collation keys (g_utf8_collate_key_for_filename, made once per
// text, then compared as bytes), in the same run. The goal: ours takes no longer.

#include <benchmark/benchmark.h>
#include <glib.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "app/GUI.CommonTree.h"
#include "tests/support/BenchmarkPeer.h"

namespace {

constexpr size_t kNames = 100000;
constexpr double kGoalOverPeer = 1.0;

// Names as the lists show them: host names with numbers, addresses, vendors' models.
std::vector<std::string> ListTexts() {
    static const char* const words[] = {"host", "Printer", "camera", "NAS", "router", "Pixel", "iPhone", "switch",
                                        "Büro", "Gerät", "tv", "laptop"};
    // The fixed seed makes a build sort the same texts on every run, so its figures can be
    // compared from run to run.
    std::mt19937 random(86);
    std::vector<std::string> names;
    names.reserve(kNames);
    for (size_t n = 0; n < kNames; ++n) {
        switch (random() % 3) {
            case 0:
                names.push_back(std::string(words[random() % std::size(words)]) + "-" + std::to_string(random() % 5000));
                break;
            case 1:
                // There are 65,536 possible addresses and about a third of the texts are drawn
                // from them, so the list holds duplicates and the comparison also meets equal
                // texts.
                names.push_back("10.77." + std::to_string(random() % 256) + "." + std::to_string(random() % 256));
                break;
            default:
                names.push_back(std::string(words[random() % std::size(words)]) + " " +
                                std::to_string(random() % 100) + "x" + std::to_string(random() % 1000) + ".lan");
        }
    }
    return names;
}

// Takes the list by value: the copy is made before the clock starts, and the caller's list stays
// unsorted for the peer and for the next iteration.
double SortOurs(std::vector<std::string> names) {
    const auto start = std::chrono::steady_clock::now();
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return quenvail::app::CompareNatural(a, b) < 0; });
    return quenvail::testsupport::SecondsSince(start);
}

double SortByCollationKeys(const std::vector<std::string>& names) {
    const auto start = std::chrono::steady_clock::now();
    // Each key is paired with a pointer to its text, so the sort moves no names. The pointers hold
    // because the caller's list outlives this function and is not changed here. Making the keys is
    // inside the timed part, as it is a cost of this way of sorting.
    std::vector<std::pair<std::string, const std::string*>> keyed;
    keyed.reserve(names.size());
    for (const std::string& name : names) {
        gchar* key = g_utf8_collate_key_for_filename(name.c_str(), static_cast<gssize>(name.size()));
        // The pair copies the key into a std::string, so GLib's buffer can be freed at once.
        keyed.emplace_back(key, &name);
        g_free(key);
    }
    std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return quenvail::testsupport::SecondsSince(start);
}

void BM_SortNamesBesideGlibCollationKeys(benchmark::State& state) {
    const std::vector<std::string> names = ListTexts();
    std::vector<double> ours, theirs;
    for (auto _ : state) {
        ours.push_back(SortOurs(names));
        theirs.push_back(SortByCollationKeys(names));
        // Only our time becomes the benchmark's own figure; the peer's shows in the counters and
        // the label.
        state.SetIterationTime(ours.back());
    }
    const double ourMedian = quenvail::testsupport::Median(ours), theirMedian = quenvail::testsupport::Median(theirs);
    state.counters["ours s"] = ourMedian;
    state.counters["glib keys s"] = theirMedian;
    state.counters["ours/glib"] = ourMedian / theirMedian;
    std::ostringstream label;
    label.precision(3);
    // The verdict uses the unrounded ratio, while the label shows three significant digits: 1.004
    // prints as 1 and still reads "NOT met". With 0.08 s against 0.10 s the ratio is 0.8 and the
    // goal is met.
    label << "ours/glib " << ourMedian / theirMedian << ", goal <= " << kGoalOverPeer
          << (ourMedian / theirMedian <= kGoalOverPeer ? ": met" : ": NOT met");
    state.SetLabel(label.str());
}

BENCHMARK(BM_SortNamesBesideGlibCollationKeys)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
