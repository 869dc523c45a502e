#pragma once
// A private font set for the canvas text tests: fontconfig (of this process and of the tools
// it starts, rsvg-convert among them) sees only DejaVu, Liberation, Noto and a box font that
// python3-fonttools makes at test time (text_fonts.py). A second box font is kept out of the
// set, for the memory-font tests. The set is made once per process.

#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <charconv>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "tests/netns/Process.h"
#include "tests/support/TempFolder.h"

namespace quenvail::html::texttest {

inline std::string TextFontsScript() { return std::string(QUENVAIL_SOURCE_DIR) + "/html/canvas/tests/text_fonts.py"; }

// Runs text_fonts.py with the arguments (standard input from inputPath when given).
inline testsupport::ExecResult RunTextFonts(const std::vector<std::string>& arguments,
                                            const std::string& inputPath = {}) {
    std::vector<std::string> argv{testsupport::kPython3, TextFontsScript()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    testsupport::RunOptions options;
    options.timeout = std::chrono::seconds(60);
    options.inputPath = inputPath;
    return testsupport::RunProcess(argv, options);
}

// The numbers of each line of the text.
inline std::vector<std::vector<double>> ParseNumberLines(const std::string& text) {
    std::vector<std::vector<double>> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::vector<double>& numbers = lines.emplace_back();
        const char* p = text.data() + start;
        const char* stop = text.data() + end;
        while (p < stop) {
            double value = 0;
            const auto parsed = std::from_chars(p, stop, value);
            if (parsed.ec != std::errc()) break;
            numbers.push_back(value);
            p = parsed.ptr;
            while (p < stop && *p == ' ') ++p;
        }
        start = end + 1;
    }
    return lines;
}

// The line-break opportunities python3-icu finds in each text, as byte offsets (0 included);
// empty with the reason in error when the oracle does not answer.
inline std::vector<std::set<int32_t>> IcuBreakOpportunities(const std::vector<std::string>& texts,
                                                            std::string& error) {
    std::string hexLines;
    for (const std::string& text : texts) {
        std::ostringstream hex;
        for (const unsigned char c : text) hex << std::hex << (c < 16 ? "0" : "") << static_cast<int>(c);
        hexLines += hex.str() + "\n";
    }
    testsupport::TempFolder work("qv-canvas-breaks");
    std::ofstream(work / "corpus.txt") << hexLines;
    const auto result = RunTextFonts({"breaks"}, work / "corpus.txt");
    std::vector<std::set<int32_t>> opportunities;
    if (!result.Ok()) {
        error = result.Describe();
        return opportunities;
    }
    std::istringstream lines(result.out);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream numbers(line);
        opportunities.emplace_back(std::istream_iterator<int32_t>(numbers), std::istream_iterator<int32_t>());
        opportunities.back().insert(0);
    }
    if (opportunities.size() != texts.size()) error = "text_fonts.py answered " + result.out;
    return opportunities;
}

// A font file's vertical metrics in its units, as text_fonts.py reads them.
struct TFileMetrics {
    double upem = 0, ascent = 0, descent = 0, lineGap = 0, xHeight = 0;
};

inline std::vector<TFileMetrics> ReadFileMetrics(const std::vector<std::string>& files, std::string& error) {
    std::vector<std::string> arguments{"metrics"};
    arguments.insert(arguments.end(), files.begin(), files.end());
    const auto result = RunTextFonts(arguments);
    std::vector<TFileMetrics> metrics;
    if (!result.Ok()) {
        error = result.Describe();
        return metrics;
    }
    for (const auto& n : ParseNumberLines(result.out))
        if (n.size() == 5) metrics.push_back({n[0], n[1], n[2], n[3], n[4]});
    if (metrics.size() != files.size()) error = "text_fonts.py answered " + result.out;
    return metrics;
}

class TTextFonts {
public:
    // The process's font set, made on first use; nullptr (with the reason) when the tools
    // are missing.
    static TTextFonts* Get(std::string& whyNot) {
        static std::string failure;
        static std::unique_ptr<TTextFonts> fonts = [] {
            auto made = std::make_unique<TTextFonts>();
            const auto result = RunTextFonts({"setup", made->folder_.Path()});
            if (!result.Ok()) {
                failure = "python3-fonttools could not make the test fonts: " + result.Describe();
                return std::unique_ptr<TTextFonts>();
            }
            // Everything in this process, and every tool it starts, uses the private set.
            setenv("FONTCONFIG_FILE", made->File("fonts.conf").c_str(), 1);
            FcInitReinitialize();
            return made;
        }();
        whyNot = failure;
        return fonts.get();
    }

    std::string File(const std::string& name) const { return folder_ / name; }
    std::string BoxFontFile() const { return folder_ / "installed/box.ttf"; }
    std::string MemoryFontFile() const { return folder_ / "memory.ttf"; }

    // The family of box.ttf (installed) and of memory.ttf (not installed).
    static constexpr const char* kBoxFamily = "Canvas Box Test";
    static constexpr const char* kMemoryFamily = "Canvas Memory Box";

private:
    testsupport::TempFolder folder_{"qv-canvas-fonts"};
};

// In a test: the font set, or a skip with the reason.
#define QV_REQUIRE_TEXT_FONTS(fonts)                                                 \
    std::string fontsWhyNot_;                                                        \
    ::quenvail::html::texttest::TTextFonts* fonts = TTextFonts::Get(fontsWhyNot_);  \
    if (fonts == nullptr) GTEST_SKIP() << fontsWhyNot_

}  // namespace quenvail::html::texttest
