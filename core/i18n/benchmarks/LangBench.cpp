// The translation dictionary's look-up beside GNU gettext's dgettext on the same German
// table (written out as a message catalog and compiled with msgfmt), in the same run: the
// same English texts looked up in the same order on both sides. Figures are look-ups per
// second (medians of the iterations); the goal is at least gettext's rate. Also the time
// to load the whole embedded resource (all 33 languages) into a dictionary.

#include <benchmark/benchmark.h>
#include <libintl.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "core/i18n/General.Lang.h"
#include "platform/rtl/Rtl.Resources.h"
#include "tests/netns/Process.h"
#include "tests/support/BenchmarkPeer.h"
#include "tests/support/TempFolder.h"

namespace {

using namespace quenvail;
using Clock = std::chrono::steady_clock;

constexpr int kRounds = 20000;
constexpr double kLookupRateGoal = 1.0;
constexpr const char* kDomain = "quenvail-bench";

std::string_view ResourceText() {
    const std::span<const uint8_t> bytes = rtl::FindResource("LANGUAGES");
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

std::string PoString(std::string_view s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// Writes the table as <folder>/de/LC_MESSAGES/<domain>.mo; false when msgfmt fails.
bool CompileCatalog(const core::TLanguage::TTable& table, const std::string& folder, std::string& error) {
    const std::filesystem::path dir = std::filesystem::path(folder) / "de" / "LC_MESSAGES";
    std::filesystem::create_directories(dir);
    const std::string po = folder + "/de.po";
    {
        std::ofstream out(po, std::ios::binary);
        out << "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n";
        for (const auto& [key, value] : table) out << "msgid " << PoString(key) << "\nmsgstr " << PoString(value) << "\n\n";
    }
    const auto result = testsupport::RunProcess({"msgfmt", "-o", (dir / (std::string(kDomain) + ".mo")).string(), po},
                                          std::chrono::seconds(30));
    if (!result.Ok()) error = "msgfmt: " + result.Describe();
    return result.Ok();
}

void TranslateBesideGettext(benchmark::State& state) {
    core::TLanguage lang;
    lang.LoadFromText(ResourceText());
    lang.SetLanguage("German");
    const core::TLanguage::TTable* german = lang.Table("German");
    if (german == nullptr) return state.SkipWithError("no German section");

    testsupport::TempFolder folder("qv-lang-bench");
    std::string error;
    if (!CompileCatalog(*german, folder.Path(), error)) return state.SkipWithError(error.c_str());
    // gettext passes over LANGUAGE in the C locale; C.UTF-8 is not C to it.
    if (std::setlocale(LC_ALL, "C.UTF-8") == nullptr) return state.SkipWithError("no C.UTF-8 locale");
    ::setenv("LANGUAGE", "de", 1);
    ::bindtextdomain(kDomain, folder.Path().c_str());
    ::bind_textdomain_codeset(kDomain, "UTF-8");

    std::vector<std::string> keys;
    for (const auto& entry : *german) keys.push_back(entry.first);
    std::sort(keys.begin(), keys.end());
    // Both sides must give the same texts before their speed means anything.
    for (const std::string& key : keys)
        if (lang.Translate(key) != ::dgettext(kDomain, key.c_str()))
            return state.SkipWithError(("gettext and the dictionary differ on \"" + key + "\"").c_str());

    std::vector<double> oursSeconds;
    std::vector<double> gettextSeconds;
    for (auto _ : state) {
        const auto start = Clock::now();
        for (int round = 0; round < kRounds; ++round)
            for (const std::string& key : keys) {
                std::string text = lang.Translate(key);
                benchmark::DoNotOptimize(text);
            }
        oursSeconds.push_back(testsupport::SecondsSince(start));
        state.SetIterationTime(oursSeconds.back());

        const auto gettextStart = Clock::now();
        for (int round = 0; round < kRounds; ++round)
            for (const std::string& key : keys) {
                const char* text = ::dgettext(kDomain, key.c_str());
                benchmark::DoNotOptimize(text);
            }
        gettextSeconds.push_back(testsupport::SecondsSince(gettextStart));
    }
    std::setlocale(LC_ALL, "C");
    ::unsetenv("LANGUAGE");

    const double lookups = static_cast<double>(kRounds) * static_cast<double>(keys.size());
    const double oursRate = lookups / testsupport::Median(oursSeconds);
    const double gettextRate = lookups / testsupport::Median(gettextSeconds);
    state.counters["entries"] = static_cast<double>(keys.size());
    state.counters["ours lookups/s"] = oursRate;
    testsupport::ReportBesidePeer(state, oursRate, gettextRate, "dgettext lookups/s", "dgettext", kLookupRateGoal);
}
BENCHMARK(TranslateBesideGettext)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);

// Parsing the whole resource into a fresh dictionary.
void LoadResource(benchmark::State& state) {
    const std::string_view text = ResourceText();
    for (auto _ : state) {
        core::TLanguage lang;
        lang.LoadFromText(text);
        benchmark::DoNotOptimize(lang);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
    state.counters["resource bytes"] = static_cast<double>(text.size());
}
BENCHMARK(LoadResource)->Unit(benchmark::kMicrosecond);

}  // namespace
