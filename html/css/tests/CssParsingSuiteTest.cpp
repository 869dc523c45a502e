// The tokenizer and the parser against the public css-parsing-tests cases, each written in
// the suite's JSON form by CssSuiteJson.h and compared as canonical text with the expected
// answer that css_oracle.py writes. The cases that cannot apply are listed with their reason
// in data/css-parsing-skips.txt; a listed case that passes fails the test as surely as an
// unlisted one that fails.

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "html/css/Glimmet.CssSelector.h"
#include "html/css/Glimmet.Style.Parsers.h"
#include "html/css/tests/CssSuiteJson.h"
#include "tests/netns/Process.h"
#include "tests/support/HexText.h"
#include "tests/support/SharedTestData.h"

using namespace quenvail::html;
using quenvail::testsupport::BytesFromHex;
using quenvail::testsupport::kPython3;
using quenvail::testsupport::RunProcess;
using quenvail::testsupport::SharedTestData;

namespace {

const std::string kSuiteOracle = std::string(QUENVAIL_SOURCE_DIR) + "/html/css/tests/css_oracle.py";

struct SuiteCase {
    std::string file;
    std::string index;
    std::string input;
    std::string expected;
};

// The flattened cases, as css_oracle.py writes them.
std::vector<SuiteCase> ReadSuite(const std::filesystem::path& folder) {
    const auto result = RunProcess({kPython3, kSuiteOracle, "suite", folder.string()}, std::chrono::seconds(60));
    EXPECT_TRUE(result.Ok()) << result.Describe();
    std::vector<SuiteCase> cases;
    std::istringstream in(result.out);
    std::string line;
    while (std::getline(in, line)) {
        if (line.size() < 2) continue;
        if (line[0] == '@') {
            SuiteCase& c = cases.emplace_back();
            std::istringstream words(line.substr(2));
            words >> c.file >> c.index;
            continue;
        }
        if (cases.empty()) {
            ADD_FAILURE() << "a line before the first case: " << line;
            break;
        }
        if (line[0] == 'I') cases.back().input = BytesFromHex(line.substr(2));
        else if (line[0] == 'O') cases.back().expected = line.substr(2);
        else ADD_FAILURE() << "unknown line " << line;
    }
    return cases;
}

// The listed cases: "file index" (index may be "*"), then a tab and the reason.
std::set<std::string> ReadSkips() {
    std::set<std::string> keys;
    std::ifstream in(std::string(QUENVAIL_SOURCE_DIR) + "/html/css/tests/data/css-parsing-skips.txt");
    EXPECT_TRUE(in.good());
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        const size_t tab = line.find('\t');
        EXPECT_TRUE(tab != std::string::npos && tab + 1 < line.size()) << "a listed case needs its reason: " << line;
        keys.insert(line.substr(0, tab));
    }
    return keys;
}

using EntryPoint = std::function<std::string(std::string_view)>;

// The an+b file runs through ParseNth over the serialised component values, as the nth
// pseudo-classes read their arguments (comments dropped, no spacing added).
std::string NthAnswer(std::string_view input) {
    const TGlimmetCssTokenList values = ParseCssComponentValues(input, kCssBuildComponentValues);
    const TGlimmetNth nth = ParseNth(CssTokensToText(values, 0, -1, false));
    if (!nth.Valid) return "null";
    return "[" + std::to_string(nth.A) + "," + std::to_string(nth.B) + "]";
}

const std::map<std::string, EntryPoint>& EntryPoints() {
    static const std::map<std::string, EntryPoint> points = {
        {"component_value_list", cssjson::ComponentValueList},
        {"one_component_value", cssjson::OneComponentValue},
        {"declaration_list", cssjson::DeclarationList},
        {"one_declaration", cssjson::OneDeclaration},
        {"one_rule", cssjson::OneRule},
        {"rule_list", cssjson::RuleList},
        {"stylesheet", cssjson::Stylesheet},
        {"An+B", NthAnswer},
    };
    return points;
}

// The colour files run through ParseCssColor: the input as one component value (white space
// around it skipped), the answer null, "currentColor" or the RGBA bytes. A byte agrees with
// the suite's fraction f when it lies within tolerance of f x 255 (color3_keywords gives red,
// green and blue as bytes already, alpha as a fraction): half a step where the
// byte is f x 255 rounded (rgb(), rgba(), hexadecimal and names), one step for hsl(),
// whose conversion rounds once more. The suite's fractions are not clamped here: where
// the engine clamps, the case is listed with that rule.
const std::map<std::string, double>& ColorFiles() {
    static const std::map<std::string, double> files = {{"color3", 0.5}, {"color3_keywords", 0.5}, {"color3_hsl", 1.0}};
    return files;
}

std::string ColorAnswer(std::string_view input) {
    const TGlimmetCssTokenList values = ParseCssComponentValues(input, kCssBuildComponentValues);
    int64_t index = 0;
    SkipCssWhitespace(values, index);
    const TGlimmetCssToken* value = CssTokenAt(values, index);
    ++index;
    SkipCssWhitespace(values, index);
    TGlimmetWebColor color;
    if (value == nullptr || index != static_cast<int64_t>(values.size()) || !ParseCssColor(value, color)) return "null";
    if (color.isCurrentColor) return "\"currentColor\"";
    return std::to_string(color.red) + " " + std::to_string(color.green) + " " + std::to_string(color.blue) + " " +
           std::to_string(color.alpha);
}

bool ColorMatches(const std::string& got, const std::string& expected, double tolerance, bool rgbAsBytes) {
    if (expected == "null" || expected.front() == '"' || got == "null" || got.front() == '"') return got == expected;
    // expected "[r,g,b,a]" in fractions, got four bytes.
    std::vector<double> fractions;
    const char* p = expected.data() + 1;
    const char* end = expected.data() + expected.size() - 1;
    while (p < end) {
        double f = 0;
        const auto r = std::from_chars(p, end, f);
        if (r.ec != std::errc()) return false;
        fractions.push_back(f);
        p = r.ptr;
        if (p < end && *p == ',') ++p;
    }
    std::istringstream bytes(got);
    for (size_t i = 0; i < fractions.size(); ++i) {
        int byte = -1;
        bytes >> byte;
        const double scale = rgbAsBytes && i < 3 ? 1.0 : 255.0;
        if (std::fabs(byte - fractions[i] * scale) > tolerance + 1e-6) return false;
    }
    return fractions.size() == 4;
}

TEST(CssParsingSuiteTest, EveryApplicableCaseMatchesAndEveryListedOneStillDiffers) {
    const auto folder = SharedTestData("css-parsing-tests");
    if (!folder) GTEST_SKIP() << "the css-parsing-tests cases are not beside the source tree (shared/testdata)";
    const std::vector<SuiteCase> cases = ReadSuite(*folder);
    const std::set<std::string> skips = ReadSkips();
    ASSERT_GT(cases.size(), 5000u);

    size_t passed = 0, listedFailing = 0, notRun = 0;
    std::set<std::string> seenFiles, usedKeys;
    for (const SuiteCase& c : cases) {
        seenFiles.insert(c.file);
        const std::string key = c.file + " " + c.index, fileKey = c.file + " *";
        const bool listed = skips.count(key) || skips.count(fileKey);
        usedKeys.insert(skips.count(key) ? key : fileKey);
        std::string got;
        bool matches;
        if (const auto colors = ColorFiles().find(c.file); colors != ColorFiles().end()) {
            got = ColorAnswer(c.input);
            matches = ColorMatches(got, c.expected, colors->second, c.file == "color3_keywords");
        } else if (const auto point = EntryPoints().find(c.file); point != EntryPoints().end()) {
            got = point->second(c.input);
            matches = got == c.expected;
        } else {
            // A file of another entry point (bytes): listed whole, never run.
            EXPECT_TRUE(skips.count(fileKey)) << c.file << " has no entry point here and is not listed";
            ++notRun;
            continue;
        }
        if (matches) {
            ++passed;
            EXPECT_FALSE(listed) << "listed case " << key << " now passes: " << got;
        } else {
            ++listedFailing;
            EXPECT_TRUE(listed) << key << " input " << cssjson::Quote(c.input) << "\nexpected " << c.expected
                                << "\n     got " << got;
        }
    }
    for (const std::string& key : skips)
        EXPECT_TRUE(usedKeys.count(key)) << "the listed case " << key << " is not in the suite";
    for (const auto& [file, point] : EntryPoints()) EXPECT_TRUE(seenFiles.count(file)) << file << " is missing";
    std::printf("css-parsing-tests: %zu cases pass, %zu listed cases differ as listed, %zu cases of files without an "
                "entry point here not run\n",
                passed, listedFailing, notRun);
}

}  // namespace
