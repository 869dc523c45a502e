#pragma once
// A private font set for the canvas text tests: fontconfig (of this process and of the tools
// it starts, rsvg-convert among them) sees only DejaVu, Liberation, Noto and a box font that
// python3-fonttools makes at test time (text_fonts.py). A second box font is kept out of the
// set, for the memory-font tests. The set is made once per process.

#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <charconv>
#include <map>
#include <memory>
#include <string>
#include <string_view>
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

// "key value" lines to a map of numbers.
inline std::map<std::string, double> ParseKeyValues(const std::string& text) {
    std::map<std::string, double> values;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string_view line(text.data() + start, end - start);
        const size_t space = line.find(' ');
        if (space != std::string_view::npos) {
            double value = 0;
            std::from_chars(line.data() + space + 1, line.data() + line.size(), value);
            values[std::string(line.substr(0, space))] = value;
        }
        start = end + 1;
    }
    return values;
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
