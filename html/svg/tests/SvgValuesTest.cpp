// SVG attribute values: tables of the parsers' edge cases (run again under a locale whose
// decimal point is ","), random decimal literals against python3's float() narrowed to a
// 32-bit float through struct, and a list of a million numbers.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "html/svg/Glimmet.SvgValues.h"
#include "tests/netns/Process.h"
#include "tests/support/CommaLocale.h"
#include "tests/support/TempFolder.h"

using namespace quenvail::html;
using quenvail::testsupport::CommaLocale;
using quenvail::testsupport::kPython3;
using quenvail::testsupport::RunProcess;
using quenvail::testsupport::TempFolder;

namespace {

// Serves both the number and the length table. Most results are compared exactly, so an expected
// value must be the very float the parser gives back.
struct NumberCase {
    const char* text;
    float expected;
};

void CheckNumbers() {
    // The whole text has to be a number: a unit, a blank on either side or a second point gives 0
    // and not a partial reading. Results are held within ±1e15. 16777217 is 2^24 + 1, halfway
    // between two floats, and goes to the even one.
    const NumberCase numbers[] = {
        {"1.5", 1.5f},   {"-2", -2},        {"+3", 3},          {".5", 0.5f},   {"5.", 5},
        {"1e3", 1000},   {"1E+2", 100},     {"2.5e-1", 0.25f},  {"1e400", 1e15f}, {"-1e400", -1e15f},
        {"0e400", 0},    {"1e-70", 0},      {"abc", 0},         {"12px", 0},    {"", 0},
        {" 1", 0},       {"1 ", 0},         {"1e", 0},          {"-", 0},       {".", 0},
        {"1.2.3", 0},    {"--1", 0},        {"1e+", 0},         {"2e15", 1e15f}, {"-3e15", -1e15f},
        {"0.1", 0.1f},   {"16777217", 16777216.0f},  // nearest float of the nearest double
        {"1000000000000000000000000000000", 1e15f},  // 31 integer digits saturate
        {"0000000000000000000000000000000", 0},      // ... unless all are zero
        {"1e0000000400", 0},                         // six exponent bytes read 0; conversion overflows
    };
    for (const NumberCase& c : numbers) EXPECT_EQ(ParseSvgNumber(c.text), c.expected) << '"' << c.text << '"';
}

void CheckLengths() {
    // An inch is 96 units, so 12pt = 12 x 96 / 72 = 16. Unlike a plain number, a length may have
    // blanks around it. "PX" in capitals is not taken as a unit, a percentage becomes a fraction,
    // and em and rem leave the number as it stands.
    const NumberCase lengths[] = {
        {"1in", 96},  {"12pt", 16},  {"1pc", 16},    {"5PX", 0},    {"50%", 0.5f}, {"px", 0},
        {"  7px ", 7}, {"2em", 2},   {"2rem", 2},    {"3", 3},      {"", 0},       {"%", 0},
        {"10mm", float(10 * 96 / 25.4)},  {"1e300in", 1e15f}, {"-1e20px", -1e15f}, {"150%", 1.5f},
    };
    for (const NumberCase& c : lengths) EXPECT_EQ(ParseSvgLength(c.text), c.expected) << '"' << c.text << '"';
    EXPECT_NEAR(ParseSvgLength("2.54cm"), 96, 1e-4);

    EXPECT_EQ(ParseSvgLengthPercent("50%", 200), 100);
    EXPECT_EQ(ParseSvgLengthPercent(" 25% ", 80), 20);
    EXPECT_EQ(ParseSvgLengthPercent("%", 200), 0);
    EXPECT_EQ(ParseSvgLengthPercent("1in", 200), 96);
    // The diagonal is the root of the mean square, sqrt((9 + 16) / 2) = sqrt(12.5), not the plain
    // hypotenuse 5.
    EXPECT_EQ(ViewportDiagonal(3, 4), float(std::sqrt(12.5)));

    EXPECT_EQ(ParseFontRelativeLength("2em", 16), 32);
    EXPECT_EQ(ParseFontRelativeLength("200%", 16), 32);
    EXPECT_EQ(ParseFontRelativeLength("2rem", 10), 20);
    EXPECT_EQ(ParseFontRelativeLength("2px", 10), 2);
    EXPECT_TRUE(IsFontRelative("1.5EM  "));
    EXPECT_FALSE(IsFontRelative("1.5e"));
    EXPECT_FALSE(IsFontRelative(""));

    // The 9 shows that a failed parse also writes: the output becomes 0 and does not keep its old
    // value.
    float value = 9;
    EXPECT_FALSE(TryParseSvgLength("inherit", value));
    EXPECT_EQ(value, 0);
    EXPECT_TRUE(TryParseSvgLength(" .5", value));
    EXPECT_EQ(value, 0.5f);
    EXPECT_TRUE(TryParseSvgLength("-2px", value));
    EXPECT_EQ(value, -2);
    EXPECT_FALSE(TryParseSvgLength("   ", value));
}

struct ListCase {
    const char* text;
    std::vector<float> expected;
};

void CheckLists() {
    // Letters separate numbers as blanks and commas do: "a1b2" gives 1 and 2. A sign or a second
    // point starts the next number, and an exponent without digits is dropped, so "1e" gives 1
    // where ParseSvgNumber gives 0.
    const ListCase numberLists[] = {
        {"10,20 30-40", {10, 20, 30, -40}}, {"1e", {1}},          {"-", {}},
        {"10-5", {10, -5}},                 {"1.5.5", {1.5f, 0.5f}}, {"a1b2", {1, 2}},
        {"1e2,3E-1", {100, 0.3f}},          {"+.5 -.5", {0.5f, -0.5f}}, {"1e+x", {1}},
        {"\t1\r\n2 ,, 3", {1, 2, 3}},       {"", {}},
    };
    // The list starts filled and is used again for each row, so a parse that appended to it
    // instead of replacing its content would fail.
    TGlimmetSingleArray list{42};
    for (const ListCase& c : numberLists) {
        ParseNumberList(c.text, list);
        EXPECT_EQ(list, c.expected) << '"' << c.text << '"';
    }
    // A token stops at 200 bytes; the digits after it make the next number.
    ParseNumberList(std::string(200, '1') + "22", list);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0], 1e15f);
    EXPECT_EQ(list[1], 22);

    // An odd count is written twice so that dashes and gaps pair up: three values become six. A
    // negative value or nothing but zeros gives an empty list.
    const ListCase dashLists[] = {
        {"5", {5, 5}}, {"5 10 15", {5, 10, 15, 5, 10, 15}}, {"0 0", {}}, {"5 -1", {}}, {"4 2", {4, 2}}, {"none", {}},
    };
    for (const ListCase& c : dashLists) {
        ParseDashArray(c.text, list);
        EXPECT_EQ(list, c.expected) << '"' << c.text << '"';
    }

    // The 9s show that all four outputs are written: missing numbers become 0, and the fifth
    // number, 7, is ignored. Units count too, with 1in read as 96.
    float a = 9, b = 9, c = 9, d = 9;
    ParseFourNumbers("0,0 100\t50 7", a, b, c, d);
    EXPECT_EQ(std::vector<float>({a, b, c, d}), std::vector<float>({0, 0, 100, 50}));
    ParseFourNumbers(" 1in, 2 ", a, b, c, d);
    EXPECT_EQ(std::vector<float>({a, b, c, d}), std::vector<float>({96, 2, 0, 0}));
}

void CheckUrlIds() {
    // The "#" is what makes an id: "#tail" works without url(), while "url(grad)" gives an empty
    // text. Quotes and outer blanks go, inner blanks stay.
    const std::pair<const char*, const char*> ids[] = {
        {"url(#grad)", "grad"}, {"url( # a b )", "a b"}, {"#tail", "tail"}, {"url(grad)", ""},
        {"url('#q')", "q"},     {"url(\"#q\")", "q"},    {"url(#'q')", "q"},  {"url(#)", ""},
    };
    for (const auto& [text, id] : ids) EXPECT_EQ(ExtractUrlId(text), id) << text;
}

struct ColourCase {
    const char* text;
    bool ok;
    TGlimmetWebColor expected;
};

void CheckColours() {
    // Channels are clamped, so 300 becomes 255 and -5 becomes 0. Halves round to even: 1.5 and 2.5
    // both give 2, and an alpha of 0.5 gives 127.5, hence 128. A var() yields its fallback;
    // without one, or with none as the fallback, the parse fails.
    const ColourCase colours[] = {
        {"rgb(255 0 0 / 50%)", true, MakeWebColor(255, 0, 0, 128)},
        {"rgba(0,0,255,0.5)", true, MakeWebColor(0, 0, 255, 128)},
        {"rgb(100%,0%,0%)", true, MakeWebColor(255, 0, 0)},
        {"rgb(300,-5,0)", true, MakeWebColor(255, 0, 0)},
        {"RGB(1.5, 2.5, 0.5)", true, MakeWebColor(2, 2, 0)},  // ties to even
        {"rgb(1,2)", false, {}},
        {"rgb(+1,2,3)", false, {}},
        {"var(--accent, #00ff00)", true, MakeWebColor(0, 255, 0)},
        {"var(--a, var(--b, red))", true, MakeWebColor(255, 0, 0)},
        {"VAR(--a, rgb(1, 2, 3))", true, MakeWebColor(1, 2, 3)},
        {"var(--accent)", false, {}},
        {"var(--a, none)", false, {}},
        {"none", false, {}},
        {"None", false, {}},
        {"  ", false, {}},
        {"hsl(0, 100%, 50%)", false, {}},
        {" #0f0 ", true, MakeWebColor(0, 255, 0)},
        {"teal", true, MakeWebColor(0, 128, 128)},
    };
    for (const ColourCase& c : colours) {
        TGlimmetWebColor colour{};
        ASSERT_EQ(ParseSvgColor(c.text, colour), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(colour, c.expected) << c.text << ": " << TGlimmetWebColor::ToHex(colour);
            EXPECT_EQ(colour.alpha, c.expected.alpha) << c.text;
        }
    }
    TGlimmetWebColor colour{};
    ASSERT_TRUE(ParseSvgColor("currentColor", colour));
    EXPECT_TRUE(colour.isCurrentColor);
}

void CheckAllValues() {
    CheckNumbers();
    CheckLengths();
    CheckLists();
    CheckUrlIds();
    CheckColours();
}

TEST(SvgValues, EdgeCaseTables) { CheckAllValues(); }

TEST(SvgValues, EdgeCaseTablesUnderCommaLocale) {
    CommaLocale locale;
    if (!locale.Active()) GTEST_SKIP() << "no locale with a decimal comma is available";
    // Without this, a locale that kept the point would let the test pass with nothing tried.
    ASSERT_EQ(std::string(localeconv()->decimal_point), ",");
    CheckAllValues();
}

// The parser's rules in python: the literal's integer digits and short exponent, then
// float() clamped to ±1e15 and narrowed through struct.
constexpr const char* kValuesOracle = R"PY(
import struct, sys
for line in open(sys.argv[1]):
    s = line.strip()
    ints = 0; point = False; nonzero = False; exp = 0
    for i, ch in enumerate(s):
        if ch == '.': point = True
        elif ch.isdigit():
            if not point: ints += 1
            if ch != '0': nonzero = True
        elif ch in 'eE':
            try: exp = int(s[i+1:i+7])
            except ValueError: exp = 0
            break
    if ints + exp > 30: v = (-1e15 if s[0] == '-' else 1e15) if nonzero else 0.0
    elif exp < -60: v = 0.0
    else: v = max(-1e15, min(1e15, float(s)))
    print(struct.pack('<f', v).hex())
)PY";

// The draws are remainders of the generator's output, since the standard fixes what mt19937
// produces but not what its distributions do; one seed so gives the same literals on each
// platform. Adding a draw changes the literals after it.
std::string RandomLiteral(std::mt19937& rng) {
    auto below = [&](int n) { return int(rng() % unsigned(n)); };
    std::string text;
    if (below(3) == 0) text += below(2) ? '-' : '+';
    auto digits = [&](int count) {
        for (int k = 0; k < count; ++k) text += char('0' + below(10));
    };
    // One literal in four has no integer digits. The others have 1 to 8, or up to 25 one time in
    // five, which with the exponent passes the oracle's limit of 30.
    const int integerDigits = below(4) == 0 ? 0 : 1 + below(below(5) == 0 ? 25 : 8);
    digits(integerDigits);
    // Without integer digits the point and at least one digit after it are forced, as python's
    // float() refuses a bare "-" or ".". With them the fraction may stay empty, as in "5.".
    if (integerDigits == 0 || below(2)) {
        text += '.';
        digits((integerDigits == 0 ? 1 : 0) + below(below(5) == 0 ? 30 : 8));
    }
    if (below(2)) {
        text += below(2) ? 'e' : 'E';
        if (below(2)) text += below(2) ? '-' : '+';
        // Exponents run to 44, or to 399 one time in four, to reach the oracle's limits at 30 and
        // -60 from both sides.
        text += std::to_string(below(below(4) == 0 ? 400 : 45));
    }
    return text;
}

std::string Hex(float value) {
    // The bytes are written lowest first, as struct.pack('<f') lays them out: 1.0 is 0x3f800000
    // and gives "0000803f". Comparing bits also tells -0 from 0, which == does not.
    const uint32_t bits = std::bit_cast<uint32_t>(value);
    char text[16];
    std::snprintf(text, sizeof text, "%02x%02x%02x%02x", bits & 0xff, (bits >> 8) & 0xff, (bits >> 16) & 0xff,
                  bits >> 24);
    return text;
}

void CheckRandomLiteralsAgainstPython(int count) {
    std::mt19937 rng(1214);
    std::vector<std::string> literals;
    for (int i = 0; i < count; ++i) literals.push_back(RandomLiteral(rng));
    literals.insert(literals.end(), {"1e15", "1000000000000001", "3.4028235e38", "1e-45", "1.4e-45", "7e-46",
                                     "0.000000000000000000000000000000000000000000001", "1e30", "1e-60",
                                     "9999999999999999999999999999999", "0.5e31",
                                     // Either side of 15 digits without exponent, which take
                                     // the short conversion.
                                     "999999999999999", "-0.999999999999999", "123456789012345.", ".000000000000001",
                                     "-0", "+0.", "0.1000000000000000", "9007199254740993", "0.30000000000000004"});
    TempFolder folder("qv-svgnumbers");
    {
        // The inner block closes the stream, so the file is complete before python opens it.
        std::ofstream out(folder / "literals.txt");
        for (const std::string& literal : literals) out << literal << '\n';
    }
    const auto result = RunProcess({kPython3, "-c", kValuesOracle, folder / "literals.txt"}, std::chrono::seconds(120));
    ASSERT_TRUE(result.Ok()) << result.Describe();
    std::istringstream lines(result.out);
    int differing = 0;
    for (const std::string& literal : literals) {
        std::string expected;
        // The oracle prints one line per literal in order, so the two stay in step; a missing line
        // ends the check.
        ASSERT_TRUE(std::getline(lines, expected));
        const std::string ours = Hex(ParseSvgNumber(literal));
        // The count goes up before the limit is tested, so all differences are counted while ten
        // at most are printed.
        if (ours != expected && ++differing <= 10)
            ADD_FAILURE() << literal << ": ours " << ours << ", python " << expected;
    }
    EXPECT_EQ(differing, 0);
}

TEST(SvgValues, RandomLiteralsMatchPythonFloatNarrowedToSingle) { CheckRandomLiteralsAgainstPython(50000); }

TEST(SvgValues, RandomLiteralsMatchPythonUnderCommaLocale) {
    CommaLocale locale;
    if (!locale.Active()) GTEST_SKIP() << "no locale with a decimal comma is available";
    CheckRandomLiteralsAgainstPython(5000);
}

// Untimed: a list this long must not take quadratic time (the test's time-out is the guard).
TEST(SvgValues, MillionNumberList) {
    std::string text;
    text.reserve(8'000'000);
    for (int i = 0; i < 1'000'000; ++i) {
        text += std::to_string(i % 1000);
        text += (i % 3 == 0) ? "," : " ";
    }
    TGlimmetSingleArray list;
    ParseNumberList(text, list);
    ASSERT_EQ(list.size(), 1'000'000u);
    EXPECT_EQ(list[999'999], 999);
    // The list must be allocated at its exact size, with no spare room left from growing.
    EXPECT_EQ(list.capacity(), list.size());

    // A 100,000-deep chain of var() fallbacks resolves without copies piling up.
    std::string chain;
    // The chain is about a million bytes long. Copying the rest of it at each level would move
    // some 50 GB.
    for (int i = 0; i < 100'000; ++i) chain += "var(--v, ";
    chain += "blue";
    chain += std::string(100'000, ')');
    TGlimmetWebColor colour{};
    ASSERT_TRUE(ParseSvgColor(chain, colour));
    EXPECT_EQ(colour, MakeWebColor(0, 0, 255));
}

}  // namespace
