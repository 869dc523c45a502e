// The colour value: hexadecimal and named forms against the public CSS colour parsing
// cases, the named colours against PIL's table, HSL against the same cases and against
// python3's colorsys, and the mix of SVG animation.

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "html/base/Glimmet.WebColor.h"
#include "tests/netns/Process.h"
#include "tests/support/HexText.h"
#include "tests/support/SharedTestData.h"
#include "html/base/tests/NonFiniteFloats.h"

namespace testsupport = quenvail::testsupport;
using namespace quenvail::html;
using quenvail::testsupport::kPython3;
using quenvail::testsupport::RunProcess;

namespace {

using quenvail::html::nonfinite::kNaN;
using quenvail::html::nonfinite::kInf;


// Expected values come from tables in the tests and from a Python script run as a child process.
// OracleText runs it, Oracle cuts its output into lines of words, and CheckAgainstSuiteFile or a
// test compares these with the parser. The grid test reads the raw text instead. Colours are
// mostly compared as the text Describe makes, because the equality operator ignores the
// current-colour flag. Each test that needs the script starts it anew, and no state passes from
// test to test.
const std::string kColorOracle = std::string(QUENVAIL_SOURCE_DIR) + "/html/base/tests/color_oracle.py";

// Empty when the suite is not found, so callers must test the result before dereferencing it; they
// skip their test in that case instead of failing.
std::optional<std::filesystem::path> CssParsingTests() { return testsupport::SharedTestData("css-parsing-tests"); }

// The oracle's standard output.
std::string OracleText(const std::vector<std::string>& args) {
    std::vector<std::string> argv{kPython3, kColorOracle};
    argv.insert(argv.end(), args.begin(), args.end());
    const auto result = RunProcess(argv, std::chrono::seconds(60));
    // EXPECT, because gtest's ASSERT macros cannot return from a function that returns a value.
    // After a failed run the output is still handed back, and the callers' own counts must catch
    // text that is short or empty.
    EXPECT_TRUE(result.Ok()) << result.Describe();
    return result.out;
}

// The oracle's output, one vector of words a line.
std::vector<std::vector<std::string>> Oracle(const std::vector<std::string>& args) {
    const std::string text = OracleText(args);
    std::vector<std::vector<std::string>> lines;
    std::string_view rest = text;
    while (!rest.empty()) {
        // find gives npos when no line end is left; min turns that into the rest of the text, so a
        // last line without '\n' still counts.
        const size_t end = std::min(rest.find('\n'), rest.size());
        std::string_view line = rest.substr(0, end);
        // remove_prefix past the end is undefined, hence the second min. A final '\n' leaves rest
        // empty and adds no extra line.
        rest.remove_prefix(std::min(end + 1, rest.size()));
        std::vector<std::string>& fields = lines.emplace_back();
        while (!line.empty()) {
            const size_t blank = std::min(line.find(' '), line.size());
            // Runs of blanks add no empty words: "a  b" gives two fields. An empty value therefore
            // cannot be passed as a blank and needs a written mark.
            if (blank > 0) fields.emplace_back(line.substr(0, blank));
            line.remove_prefix(std::min(blank + 1, line.size()));
        }
    }
    return lines;
}

float ToFloat(const std::string& text) {
    float value = 0;
    // from_chars ignores the locale and skips no leading blanks. The end check refuses trailing
    // text such as "1.5x"; when nothing can be parsed the value stays 0.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    EXPECT_TRUE(error == std::errc() && end == text.data() + text.size()) << text;
    return value;
}

std::string Describe(const TGlimmetWebColor& c) {
    std::ostringstream out;
    // The casts make the channels print as numbers, not as characters. The suffix makes a wrong
    // current-colour flag show up as a difference in the text.
    out << int(c.red) << ',' << int(c.green) << ',' << int(c.blue) << ',' << int(c.alpha) << (c.isCurrentColor ? " current" : "");
    return out.str();
}

// Whether ParseWebColor takes this input at all. It is the parser of SVG paint, not of CSS
// values: the CSS parser tokenizes first and calls it with one identifier or hash, so these
// cases are not its business:
// - functional notations (rgb(), rgba(), hsl(), hsla(), cmyk(), ...): the CSS parser's own;
// - comments ("/* hey */", "/**/transparent"): removed by the CSS tokenizer;
// - backslash escapes ("b\lack", "\74 ransparent"): resolved by the CSS tokenizer.
bool WithinParseWebColor(const std::string& input) {
    // The characters count anywhere in the input, so broken notations such as "rgb(" are left out
    // as well.
    return input.find('(') == std::string::npos && input.find("/*") == std::string::npos &&
           input.find('\\') == std::string::npos;
}

void CheckAgainstSuiteFile(const std::string& file, const std::string& scale, size_t minimumChecked) {
    const auto folder = CssParsingTests();
    // This returns from the helper only. The tests that call it do nothing else, so nothing runs
    // after the skip.
    if (!folder) GTEST_SKIP() << "css-parsing-tests not found beside the repository";
    size_t checked = 0;
    for (const auto& fields : Oracle({"cases", (*folder / file).string(), scale})) {
        ASSERT_GE(fields.size(), 2u);
        // Inputs arrive in hexadecimal because their own blanks and line ends would otherwise be
        // split by Oracle. "-" stands for the empty input.
        const std::string input = fields[0] == "-" ? "" : testsupport::BytesFromHex(fields[0]);
        if (!WithinParseWebColor(input)) continue;
        // Counted after the filter, so the minimum applies to cases that really reach the parser.
        ++checked;
        TGlimmetWebColor colour = MakeWebColor(1, 2, 3, 4);
        const bool ok = ParseWebColor(input, colour);
        if (fields[1] == "null") {
            EXPECT_FALSE(ok) << '"' << input << "\" gave " << Describe(colour);
        } else if (fields[1] == "current") {
            // Only the flag is checked here; the channels that come with it are not compared.
            EXPECT_TRUE(ok && colour.isCurrentColor) << '"' << input << '"';
        } else {
            // The input followed by red, green, blue and alpha. The check comes before fields[2]
            // to fields[4] are read.
            ASSERT_EQ(fields.size(), 5u);
            const TGlimmetWebColor expected = MakeWebColor(std::stoi(fields[1]), std::stoi(fields[2]),
                                                           std::stoi(fields[3]), std::stoi(fields[4]));
            EXPECT_TRUE(ok) << '"' << input << '"';
            EXPECT_EQ(Describe(colour), Describe(expected)) << '"' << input << '"';
        }
    }
    // Without a minimum, an empty oracle output or a filter that drops too much would pass with
    // nothing compared.
    EXPECT_GE(checked, minimumChecked) << "fewer cases than the suite holds";
}

}  // namespace

TEST(WebColor, ParsesTheDocumentedForms) {
    struct Case {
        const char* input;
        bool ok;
        TGlimmetWebColor expected;
    };
    // Accepted hexadecimal forms have 3, 4, 6 or 8 digits, with or without '#'. Short forms double
    // each digit, so "#abcd" gives AA BB CC and alpha DD. In the last entry the literal is split
    // before "d", since that letter would otherwise be read as part of the \xA9 escape.
    const Case cases[] = {
        {" \t#FfF\n\f", true, WhiteColor},
        {"#abcd", true, MakeWebColor(0xAA, 0xBB, 0xCC, 0xDD)},
        {"abc", true, MakeWebColor(0xAA, 0xBB, 0xCC, 0xFF)},
        {"#0a0B0c", true, MakeWebColor(0x0A, 0x0B, 0x0C, 0xFF)},
        {"0A0b0C80", true, MakeWebColor(0x0A, 0x0B, 0x0C, 0x80)},
        {"CurrentColor", true, CurrentColor},
        {"Transparent", true, TransparentColor},
        {"REBECCAPURPLE", true, MakeWebColor(0x66, 0x33, 0x99)},
        {"grey", true, MakeWebColor(128, 128, 128)},
        {"DarkSlateGrey", true, MakeWebColor(0x2F, 0x4F, 0x4F)},
        {"lightgoldenrodyellow", true, MakeWebColor(0xFA, 0xFA, 0xD2)},
        // three bare hexadecimal digits that also read as a word
        {"add", true, MakeWebColor(0xAA, 0xDD, 0xDD)},
        {"", false, {}},
        {" \r\n", false, {}},
        {"#", false, {}},
        {"# fff", false, {}},
        {"#ff", false, {}},
        {"#fffff", false, {}},
        {"#fffffff", false, {}},
        {"#ffg", false, {}},
        {"##fff", false, {}},
        {"current color", false, {}},
        {"currentcolour", false, {}},
        {"red\v", false, {}},                     // vertical tab is not CSS white space
        {"lightgoldenrodyellowx", false, {}},     // longer than every name
        {"r\xC3\xA9" "d", false, {}},
    };
    for (const Case& c : cases) {
        // Starts from a value that no case expects, so a parser that reports success without
        // writing is noticed.
        TGlimmetWebColor colour = MakeWebColor(1, 2, 3, 4);
        EXPECT_EQ(ParseWebColor(c.input, colour), c.ok) << '"' << c.input << '"';
        if (c.ok) {
            EXPECT_EQ(Describe(colour), Describe(c.expected)) << '"' << c.input << '"';
        } else {
            EXPECT_EQ(Describe(colour), "1,2,3,4") << "a refused \"" << c.input << "\" wrote the colour";
        }
    }
}

TEST(WebColor, HexFormsAloneAndTheirRefusals) {
    TGlimmetWebColor colour = MakeWebColor(1, 2, 3, 4);
    // " fff", "+fff" and "0x12" have four characters, a valid length, so they must be refused for
    // their characters. A number parser that takes blanks, signs or prefixes would let them
    // through.
    for (const char* bad : {"", "#", "f", "ff", "fffff", "fffffff", "fffffffff", "#12345g", "red", " fff", "+fff", "0x12"}) {
        EXPECT_FALSE(ParseHexColor(bad, colour)) << bad;
        EXPECT_EQ(Describe(colour), "1,2,3,4") << bad;
    }
    ASSERT_TRUE(ParseHexColor("#F0e", colour));
    // Each digit is doubled: F is 255, 0 is 0 and e is 14 * 17 = 238. Alpha is 255 when no digit
    // gives it.
    EXPECT_EQ(Describe(colour), "255,0,238,255");
    ASSERT_TRUE(ParseHexColor("01234567", colour));
    // The pairs 01, 23, 45 and 67 are 1, 35, 69 and 103, the last being alpha.
    EXPECT_EQ(Describe(colour), "1,35,69,103");
    // Names are not the hexadecimal parser's business, and blanks are the caller's.
    EXPECT_FALSE(LookupNamedColor("#fff", colour));
    EXPECT_FALSE(LookupNamedColor(" red", colour));
    // The name table does not hold this keyword, though ParseWebColor accepts it; code that calls
    // the lookup directly must handle it separately.
    EXPECT_FALSE(LookupNamedColor("currentcolor", colour));
    ASSERT_TRUE(LookupNamedColor("RED", colour));
    EXPECT_EQ(Describe(colour), "255,0,0,255");
}

TEST(WebColor, ComparisonsConstantsAndHexText) {
    EXPECT_TRUE(TGlimmetWebColor::MakeCurrentColor().isCurrentColor);
    EXPECT_TRUE(CurrentColor == BlackColor);  // the flag is not compared
    EXPECT_TRUE(TGlimmetWebColor::Equals(CurrentColor, BlackColor));
    EXPECT_TRUE(TGlimmetWebColor::NotEquals(BlackColor, TransparentColor));
    EXPECT_TRUE(TGlimmetWebColor::NotEquals(MakeWebColor(1, 2, 3, 4), MakeWebColor(1, 2, 3, 5)));
    EXPECT_FALSE(MakeWebColor(1, 2, 3).isCurrentColor);

    const TGlimmetWebColor faded = TGlimmetWebColor::WithAlpha(CurrentColor, 7);
    // The result keeps black's channels and takes the new alpha, but loses the flag: there is no "
    // current" at the end.
    EXPECT_EQ(Describe(faded), "0,0,0,7");

    struct Case {
        TGlimmetWebColor colour;
        const char* hex;
    };
    // The text is upper case without '#'. Alpha 0 leaves out the last pair, giving "ABCDEF", while
    // 1 and 255 are written as "01" and "FF".
    const Case cases[] = {
        {TransparentColor, "000000"},
        {MakeWebColor(255, 0, 0), "FF0000FF"},
        {MakeWebColor(0xAB, 0xCD, 0xEF, 0), "ABCDEF"},
        {MakeWebColor(0x0A, 0x0B, 0x0C, 0x01), "0A0B0C01"},
        {CurrentColor, "000000FF"},
        {WhiteColor, "FFFFFFFF"},
    };
    for (const Case& c : cases) EXPECT_EQ(TGlimmetWebColor::ToHex(c.colour), c.hex);
}

TEST(WebColor, NamedColorsMatchPil) {
    const auto lines = Oracle({"names"});
    // Checked first, because a script that failed and printed nothing would leave the loop with no
    // names to test.
    ASSERT_EQ(lines.size(), 148u) << "the CSS named colours";
    for (const auto& fields : lines) {
        ASSERT_EQ(fields.size(), 4u);
        const TGlimmetWebColor expected = MakeWebColor(std::stoi(fields[1]), std::stoi(fields[2]), std::stoi(fields[3]));
        TGlimmetWebColor colour;
        ASSERT_TRUE(LookupNamedColor(fields[0], colour)) << fields[0];
        EXPECT_EQ(Describe(colour), Describe(expected)) << fields[0];
        std::string upper = fields[0];
        // toupper is undefined for negative values other than EOF, which a plain char can hold;
        // hence the cast to unsigned char.
        for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        ASSERT_TRUE(ParseWebColor(upper, colour)) << upper;
        EXPECT_EQ(Describe(colour), Describe(expected)) << upper;
    }
}

TEST(WebColor, AgreesWithCssParsingTestsKeywords) { CheckAgainstSuiteFile("color3_keywords.json", "1", 500); }

TEST(WebColor, AgreesWithCssParsingTestsHexAndNames) { CheckAgainstSuiteFile("color3.json", "255", 30); }

TEST(WebColor, HslDocumentedCasesAndOutOfRangeInputs) {
    struct Case {
        float h, s, l;
        float r, g, b;
    };
    // Hue is in degrees, saturation and lightness in percent, and results run from 0 to 1. Hues
    // wrap: 480 - 360 and -240 + 360 both give 120, pure green. Saturation and lightness are
    // clamped, so -50 % saturation gives grey.
    const Case cases[] = {
        {120, 100, 50, 0, 1, 0},
        {480, 100, 50, 0, 1, 0},
        {-240, 100, 50, 0, 1, 0},
        {360, 100, 50, 1, 0, 0},
        {-0.0f, 100, 50, 1, 0, 0},
        {-1e-6f, 100, 50, 1, 0, 0},        // rounds up to a whole turn
        {1.0001e9f, 100, 50, 1, 0, 0},     // beyond 1e9 counts as 0
        {-2e9f, 100, 50, 1, 0, 0},
        {kNaN, 100, 50, 1, 0, 0},
        {kInf, 100, 50, 1, 0, 0},
        {-kInf, 100, 50, 1, 0, 0},
        {240, kNaN, 50, 0, 0, 1},          // saturation NaN counts as 100 %
        {240, 250, 50, 0, 0, 1},
        {240, kInf, 50, 0, 0, 1},
        {240, -50, 50, 0.5f, 0.5f, 0.5f},
        {240, -kInf, 50, 0.5f, 0.5f, 0.5f},
        {240, 100, kNaN, 1, 1, 1},          // lightness NaN counts as 100 %
        {240, 100, 150, 1, 1, 1},
        {240, 100, -10, 0, 0, 0},
        {240, 100, -kInf, 0, 0, 0},
        {kNaN, kNaN, kNaN, 1, 1, 1},
        {60, 100, 25, 0.5f, 0.5f, 0},
    };
    for (const Case& c : cases) {
        // -1 lies outside the result range, so a channel left unwritten fails.
        float r = -1, g = -1, b = -1;
        HslToRgb(c.h, c.s, c.l, r, g, b);
        const std::string where = "hsl(" + std::to_string(c.h) + ", " + std::to_string(c.s) + ", " + std::to_string(c.l) + ")";
        EXPECT_NEAR(r, c.r, 1e-6) << where;
        EXPECT_NEAR(g, c.g, 1e-6) << where;
        EXPECT_NEAR(b, c.b, 1e-6) << where;
    }
}

TEST(WebColor, HslAgreesWithCssParsingTests) {
    const auto folder = CssParsingTests();
    if (!folder) GTEST_SKIP() << "css-parsing-tests not found beside the repository";
    const auto lines = Oracle({"hsl", (*folder / "color3_hsl.json").string()});
    ASSERT_GT(lines.size(), 3000u);
    for (const auto& f : lines) {
        ASSERT_EQ(f.size(), 6u);
        float rgb[3];
        HslToRgb(ToFloat(f[0]), ToFloat(f[1]), ToFloat(f[2]), rgb[0], rgb[1], rgb[2]);
        // Both sides are rounded to the 0 to 255 scale and may differ by one step, since a tiny
        // float difference near a half can round to 127 on one side and 128 on the other.
        for (int i = 0; i < 3; ++i)
            EXPECT_LE(std::fabs(std::round(rgb[i] * 255) - std::round(ToFloat(f[3 + i]) * 255)), 1.0f)
                << "hsl(" << f[0] << ", " << f[1] << "%, " << f[2] << "%) channel " << i;
    }
}

TEST(WebColor, HslAgreesWithColorsysOverAGrid) {
    // Read in place: the grid has some ninety thousand lines.
    const std::string text = OracleText({"grid"});
    const char* next = text.data();
    const char* const end = text.data() + text.size();
    int failures = 0;
    // The output holds three numbers a point and no coordinates, so these loops must run in the
    // script's order: hue, saturation, lightness, channel. There are 206 hues with 21 by 21 points
    // each, 90846 in all.
    for (int hue = -720; hue <= 720; hue += 7)
        for (int s = 0; s <= 100; s += 5)
            for (int l = 0; l <= 100; l += 5) {
                float rgb[3];
                HslToRgb(float(hue), float(s), float(l), rgb[0], rgb[1], rgb[2]);
                for (int i = 0; i < 3; ++i) {
                    double expected = 0;
                    const auto [stop, error] = std::from_chars(next, end, expected);
                    // Fatal, because after one missing number every later one would be compared
                    // with the wrong point.
                    ASSERT_TRUE(error == std::errc()) << "oracle output ends early at hsl(" << hue << ", " << s << "%, " << l << "%)";
                    // from_chars does not skip blanks, so exactly one separator is stepped over
                    // here; at the end of the text the pointer stays put.
                    next = stop < end ? stop + 1 : stop;  // past the blank or the line end
                    // A NaN result fails this comparison and so is reported, not passed over.
                    if (std::fabs(rgb[i] - expected) <= 2e-6) continue;
                    ADD_FAILURE() << "hsl(" << hue << ", " << s << "%, " << l << "%) channel " << i << ": " << rgb[i]
                                  << " where colorsys gives " << expected;
                    // Stops at the 21st mismatch to keep the report short, which also skips the
                    // check for leftover output.
                    if (++failures > 20) return;
                }
            }
    EXPECT_EQ(next, end) << "more oracle output than grid points";
}

TEST(WebColor, MixRoundsHalvesToEvenAndClampsT) {
    struct Case {
        TGlimmetWebColor a, b;
        float t;
        TGlimmetWebColor expected;
    };
    // Every channel is mixed on its own, alpha included, without weighting colour by alpha: white
    // to transparent at 0.25 gives 255 * 0.75 = 191.25, so 191 in all four. t is held to 0 to 1,
    // and NaN counts as 0.
    const Case cases[] = {
        {BlackColor, WhiteColor, 0.5f, MakeWebColor(128, 128, 128)},  // 127.5 to the even 128
        {BlackColor, WhiteColor, 2, WhiteColor},
        {BlackColor, WhiteColor, -1, BlackColor},
        {BlackColor, WhiteColor, kNaN, BlackColor},
        {BlackColor, WhiteColor, kInf, WhiteColor},
        {MakeWebColor(0, 1, 3, 5), MakeWebColor(1, 2, 6, 0), 0.5f, MakeWebColor(0, 2, 4, 2)},  // 0.5, 1.5, 4.5, 2.5
        {WhiteColor, TransparentColor, 0.25f, MakeWebColor(191, 191, 191, 191)},  // 191.25
        {MakeWebColor(10, 20, 30, 40), MakeWebColor(20, 10, 40, 30), 0.3f, MakeWebColor(13, 17, 33, 37)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Describe(MixColors(c.a, c.b, c.t)), Describe(c.expected))
            << Describe(c.a) << " to " << Describe(c.b) << " at " << c.t;
    // Even at t = 0 with the same colour on both sides, the result is a plain colour without the
    // flag.
    EXPECT_FALSE(MixColors(CurrentColor, CurrentColor, 0).isCurrentColor);
}
