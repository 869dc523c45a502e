// The transform and transform-origin parsers against WeasyPrint's validation of the same
// generated 2-D values (tests/transform_oracle.py): the same functions in the same order,
// angles in degrees, lengths with their units. Where the engine is wider than WeasyPrint
// (unknown units read as px, upper-case units, rotatex and rotatey as projections,
// matrix3d's 2-D part, origins such as "top 10px") the generator stays on common ground
// and the table tests hold the engine's answers.

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "html/css/Glimmet.CssProperties.h"
#include "html/css/tests/CssTransformText.h"
#include "tests/netns/Process.h"

namespace quenvail::html {
namespace {

using quenvail::testsupport::kPython3;
using quenvail::testsupport::RunProcess;

const std::string kTransformOracle = std::string(QUENVAIL_SOURCE_DIR) + "/html/css/tests/transform_oracle.py";

std::string ExactNum(float v) {
    char buffer[48];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(v)).ptr;
    return std::string(buffer, end);
}

std::string OracleLengthText(const TGlimmetCssLength& l) {
    const char* unit = "other";
    switch (l.Units()) {
        case TGlimmetCssUnits::cssUnitsPx: unit = "px"; break;
        case TGlimmetCssUnits::cssUnitsEm: unit = "em"; break;
        case TGlimmetCssUnits::cssUnitsPercentage: unit = "%"; break;
        default: break;
    }
    return ExactNum(l.Value()) + " " + unit;
}

// The oracle's notation of the operations.
std::string EngineTransform(const std::string& text) {
    return transformtest::OpsText(ParseTransform(text), ExactNum, OracleLengthText);
}

std::string EngineOrigin(const std::string& text) {
    TGlimmetCssLength x, y;
    ParseTransformOrigin(text, x, y);
    return OracleLengthText(x) + " " + OracleLengthText(y);
}

// Blank-separated words, each ";" a word of its own.
std::vector<std::string> Words(std::string text) {
    for (size_t at = text.find(';'); at != std::string::npos; at = text.find(';', at + 2)) text.replace(at, 1, " ;");
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

bool ReadDouble(const std::string& word, double& value) {
    const auto result = std::from_chars(word.data(), word.data() + word.size(), value);
    return result.ec == std::errc() && result.ptr == word.data() + word.size();
}

// Word by word; numbers within single-precision rounding of each other.
bool SameAnswer(const std::string& engine, const std::string& oracle) {
    const std::vector<std::string> a = Words(engine), b = Words(oracle);
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        double x = 0, y = 0;
        if (ReadDouble(a[i], x) && ReadDouble(b[i], y)) {
            if (std::fabs(x - y) > 1e-4 * std::max({1.0, std::fabs(x), std::fabs(y)})) return false;
        } else if (a[i] != b[i]) {
            return false;
        }
    }
    return true;
}

void CompareWithWeasyPrint(const char* mode, const char* seed, const char* count,
                           std::string (*engine)(const std::string&)) {
    const auto result = RunProcess({kPython3, kTransformOracle, mode, seed, count}, std::chrono::seconds(30));
    if (result.exitCode == 3) GTEST_SKIP() << result.out;
    ASSERT_TRUE(result.Ok()) << result.err;
    std::istringstream lines(result.out);
    size_t compared = 0, differing = 0;
    for (std::string line; std::getline(lines, line);) {
        const size_t tab = line.find('\t');
        ASSERT_NE(tab, std::string::npos) << line;
        const std::string value = line.substr(0, tab), oracle = line.substr(tab + 1);
        ASSERT_NE(oracle, "refused") << "the generator left the common ground: " << value;
        const std::string mine = engine(value);
        if (!SameAnswer(mine, oracle) && ++differing <= 10)
            ADD_FAILURE() << value << "\n  engine:     " << mine << "\n  WeasyPrint: " << oracle;
        ++compared;
    }
    EXPECT_EQ(differing, 0u);
    EXPECT_EQ(std::to_string(compared), count);
}

TEST(CssTransformWeasyPrint, TransformListsMatch) { CompareWithWeasyPrint("transform", "53", "3000", EngineTransform); }

TEST(CssTransformWeasyPrint, TransformOriginsMatch) { CompareWithWeasyPrint("origin", "53", "2000", EngineOrigin); }

}  // namespace
}  // namespace quenvail::html
