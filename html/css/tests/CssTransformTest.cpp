// The transform and transform-origin parsers of the computed style: numbers and units,
// argument splitting, every function with its defaults and projections, unknown functions
// and a missing ")"; also once under a decimal-comma locale.

#include <gtest/gtest.h>

#include <charconv>
#include <string>

#include "html/css/Glimmet.CssProperties.h"
#include "html/css/tests/CssTransformText.h"
#include "tests/support/CommaLocale.h"

namespace quenvail::html {
namespace {

// Runs the transform parsers on tables of short texts and compares each result, written back as
// text, with the expected string. CheckNumbersAndUnits covers the building blocks and runs twice,
// the second time while a CommaLocale object is alive. The function tables go through the shared
// OpsText with ShortNum and TransformLengthText as its writers. ShortNum uses to_chars, so the
// expected strings hold under either locale, and its five significant digits absorb float
// rounding.
std::string ShortNum(float v) {
    char buffer[32];  // "%g" without the locale
    const auto end =
        std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(v), std::chars_format::general, 5).ptr;
    return std::string(buffer, end);
}

// A unit without a case gives "other", which no table expects, so an unforeseen unit shows up as a
// mismatch.
const char* UnitName(TGlimmetCssUnits units) {
    switch (units) {
        case TGlimmetCssUnits::cssUnitsPx: return "px";
        case TGlimmetCssUnits::cssUnitsPercentage: return "%";
        case TGlimmetCssUnits::cssUnitsEm: return "em";
        case TGlimmetCssUnits::cssUnitsEx: return "ex";
        case TGlimmetCssUnits::cssUnitsRem: return "rem";
        case TGlimmetCssUnits::cssUnitsVw: return "vw";
        case TGlimmetCssUnits::cssUnitsIn: return "in";
        case TGlimmetCssUnits::cssUnitsNone: return "none";
        default: return "other";
    }
}

// OpsText takes this as a plain function pointer, so the signature has to match its length
// parameter.
std::string TransformLengthText(const TGlimmetCssLength& l) { return ShortNum(l.Value()) + UnitName(l.Units()); }

// "t 10px 0px; s 2 1; r 180; k 10 20; m 1 2 3 4 5 6".
std::string OpsText(const TGlimmetTransformOps& ops) { return transformtest::OpsText(ops, ShortNum, TransformLengthText); }

// The value starts at -1 so that a parser leaving it untouched on failure would read "fail -1".
// The table expects "fail 0": a failed parse must still write 0.
std::string ParsedNumberText(std::string_view text) {
    float value = -1;
    const bool ok = ParseCssNumber(text, value);
    return ok ? ShortNum(value) : "fail " + ShortNum(value);
}

void CheckNumbersAndUnits() {
    struct Case {
        const char* text;
        const char* number;
    };
    // Blanks around a number are accepted, blanks inside are not, and nothing may follow it: "1px"
    // and "50%" fail as a whole. "1,5" has to fail under the decimal-comma locale too.
    const Case numbers[] = {{"12", "12"},      {" 1.5 ", "1.5"}, {".5", "0.5"},   {"-.5", "-0.5"}, {"+.25", "0.25"},
                            {"1e3", "1000"},   {"2E-2", "0.02"}, {"1.", "1"},     {"", "fail 0"},  {".", "0"},
                            {".", "0"},   {"1px", "fail 0"}, {"50%", "fail 0"}, {"1,5", "fail 0"},
                            {"1e", "fail 0"},  {"--1", "fail 0"}, {"1 2", "fail 0"}};
    for (const Case& c : numbers) EXPECT_EQ(ParsedNumberText(c.text), c.number) << c.text;

    struct Split {
        const char* text;
        const char* number;
        const char* unit;
    };
    // The number stays text as written, while the unit is lower-cased and blanks between the two
    // are dropped. An "e" belongs to the number only when an exponent follows: "-1.5e2deg" gives
    // "-1.5e2" and "deg", but "2em" gives "2" and "em".
    const Split splits[] = {{" 10PX ", "10", "px"}, {"-1.5e2deg", "-1.5e2", "deg"}, {"2em", "2", "em"},
                            {"3ex", "3", "ex"},     {"1e+2%", "1e+2", "%"},          {"px", "", "px"},
                            {"4 turn", "4", "turn"}};
    for (const Split& s : splits) {
        const TGlimmetNumberUnit parts = SplitNumberUnit(s.text);
        EXPECT_EQ(parts.number, s.number) << s.text;
        EXPECT_EQ(parts.unit, s.unit) << s.text;
    }

    struct Length {
        const char* text;
        const char* length;
    };
    // A missing or unknown unit falls back to px and keeps the number, so "3zz" is 3px; a text
    // without a number is 0px.
    const Length lengths[] = {{"10", "10px"},   {"5%", "5%"},     {"2em", "2em"}, {"1.5rem", "1.5rem"},
                              {"3zz", "3px"},   {"4none", "4px"}, {"x", "0px"},   {"1in", "1in"}};
    for (const Length& l : lengths) EXPECT_EQ(TransformLengthText(ParseTransformLength(l.text)), l.length) << l.text;

    // Both 2.5 and 0 are exact in a float, so plain equality is enough here. Anything carrying a
    // unit or a percent sign counts as 0.
    EXPECT_EQ(ParseTransformNumber("2.5"), 2.5f);
    EXPECT_EQ(ParseTransformNumber("50%"), 0.0f);
    EXPECT_EQ(ParseTransformNumber("2px"), 0.0f);
    struct Angle {
        const char* text;
        const char* degrees;
    };
    // Degrees come out as turn times 360 and grad times 0.9: 0.5turn is 180, 100grad is 90.
    // 3.14159rad is about 179.9998, which five digits round to 180. Unknown or absent units read
    // as degrees.
    const Angle angles[] = {{"0.5turn", "180"}, {"3.14159rad", "180"}, {"100grad", "90"}, {".5deg", "0.5"},
                            {"30", "30"},       {"30zz", "30"},        {"deg", "0"},      {"-1TURN", "-360"}};
    for (const Angle& a : angles) EXPECT_EQ(ShortNum(ParseTransformAngle(a.text)), a.degrees) << a.text;
}

TEST(CssTransform, NumbersUnitsAndAngles) { CheckNumbersAndUnits(); }

TEST(CssTransform, NumbersIgnoreTheLocale) {
    testsupport::CommaLocale locale;
    // Without a decimal comma in force the second run would only repeat the first test, so it is
    // skipped rather than passed.
    if (!locale.Active()) GTEST_SKIP() << "no locale with a decimal comma is available";
    CheckNumbersAndUnits();
}

TEST(CssTransform, SplitsArgumentsOutsideParentheses) {
    // Only commas outside parentheses split, pieces are trimmed, and the empty piece between ",,"
    // is dropped.
    EXPECT_EQ(SplitTransformArgs(" 1px , calc(1px, 2px),, 3 "), (TGlimmetArgArray{"1px", "calc(1px, 2px)", "3"}));
    EXPECT_EQ(SplitTransformArgs(""), TGlimmetArgArray{});
    // A stray ")" must not upset the nesting count: the comma after it still splits.
    EXPECT_EQ(SplitTransformArgs("a), b"), (TGlimmetArgArray{"a)", "b"}));
}

TEST(CssTransform, ParsesEveryFunction) {
    struct Case {
        const char* text;
        // In OpsText notation; an empty string means that the list holds no operations.
        const char* ops;
    };
    // A missing translate argument is 0, a single scale factor serves both axes, and scale() is 1.
    // Rotations about x or y become a scale by the cosine, so rotatex(60deg) is "s 1 0.5".
    // rotate3d survives only along z, where the sign of z sets the direction and its size does not
    // matter. matrix3d keeps values 1, 2, 5, 6, 13 and 14 of its sixteen. Too few matrix or
    // rotate3d arguments drop the function.
    const Case cases[] = {
        {"translate(10px)", "t 10px 0px"},
        {"translate(10px, 2em)", "t 10px 2em"},
        {"translatex(7%, 9px)", "t 7% 0px"},
        {"translatey(5%)", "t 0px 5%"},
        {"translate3d(1px, 2px, 3px)", "t 1px 2px"},
        {"translate(3zz)", "t 3px 0px"},
        {"translate()", "t 0px 0px"},
        {"scale(2)", "s 2 2"},
        {"scale(2, 3)", "s 2 3"},
        {"scalex(2)", "s 2 1"},
        {"scaley(2)", "s 1 2"},
        {"scale3d(2, 3, 4)", "s 2 3"},
        {"scale(50%)", "s 0 0"},
        {"scale()", "s 1 1"},
        {"rotate(0.5turn)", "r 180"},
        {"rotatez(100grad)", "r 90"},
        {"rotate(.5deg)", "r 0.5"},
        {"rotate3d(0, 0, -1, 30deg)", "r -30"},
        {"rotate3d(0, 0, 2, 30deg)", "r 30"},
        {"rotate3d(1, 0, 0, 30deg)", ""},
        {"rotate3d(0, 0, 0, 30deg)", ""},
        {"rotate3d(0, 0, 1)", ""},
        {"rotatex(60deg)", "s 1 0.5"},
        {"rotatey(60deg)", "s 0.5 1"},
        {"rotatex()", "s 1 1"},
        {"skew(10deg)", "k 10 0"},
        {"skew(10deg, 0.25turn)", "k 10 90"},
        {"skewx(10deg)", "k 10 0"},
        {"skewy(10deg)", "k 0 10"},
        {"matrix(1, 2, 3, 4, 5, 6)", "m 1 2 3 4 5 6"},
        {"matrix(1, 2, 3)", ""},
        {"matrix3d(1,2,3,4, 5,6,7,8, 9,10,11,12, 13,14,15,16)", "m 1 2 5 6 13 14"},
        {"matrix3d(1,2,3,4, 5,6,7,8, 9,10,11,12, 13,14,15)", ""},
        {"perspective(100px)", ""},
        // Unknown functions drop out while their neighbours stay, in order.
        {"translate(1px) perspective(100px) rotate(90deg)", "t 1px 0px; r 90"},
        {"ROTATE(90DEG),SCALE(2)", "r 90; s 2 2"},
        {"  scale(2)\ttranslate(calc(1px + 2px), 3px)", "s 2 2; t 0px 3px"},
        {"translate(1px", "t 1px 0px"},
        {"scale(2) junk", "s 2 2"},
        {"scale(2) rotate(3deg", "s 2 2; r 3"},
        {"", ""},
        {"none", ""},
        {"(1px)", ""},
        {"rotate((1deg), 2)", "r 0"},
    };
    for (const Case& c : cases) EXPECT_EQ(OpsText(ParseTransform(c.text)), c.ops) << c.text;

    // Fields a kind does not use stay 0.
    const TGlimmetTransformOps ops = ParseTransform("rotate(45deg)");
    // OpsText prints only the fields its kind uses, so stray values need this direct look. The
    // assertion stops the test before ops[0] is read from an empty list.
    ASSERT_EQ(ops.size(), 1u);
    EXPECT_EQ(ops[0].b, 0);
    EXPECT_EQ(ops[0].f, 0);
    EXPECT_EQ(ops[0].translateX.Value(), 0);
}

TEST(CssTransform, ParsesOrigins) {
    struct Case {
        const char* text;
        const char* x;
        const char* y;
    };
    // Keywords pick their own axis, so "top left" equals "left top" and "bottom 10px" puts 10px on
    // x. An axis not given is 50%, and a third value is ignored.
    const Case cases[] = {
        {"", "50%", "50%"},           {"top", "50%", "0%"},          {"right", "100%", "50%"},
        {"BOTTOM", "50%", "100%"},    {"10px", "10px", "50%"},       {"top left", "0%", "0%"},
        {"left top", "0%", "0%"},     {"center right", "100%", "50%"}, {"center top", "50%", "0%"},
        {"10px 20px 5px", "10px", "20px"}, {" 25%\t2em ", "25%", "2em"}, {"bottom 10px", "10px", "100%"},
    };
    for (const Case& c : cases) {
        // Both outputs start at 99px, so an axis the parser fails to write shows up, even for the
        // empty text.
        TGlimmetCssLength x = MakeCssLength(TGlimmetCssUnits::cssUnitsPx, 99);
        TGlimmetCssLength y = x;
        ParseTransformOrigin(c.text, x, y);
        EXPECT_EQ(TransformLengthText(x), c.x) << c.text;
        EXPECT_EQ(TransformLengthText(y), c.y) << c.text;
    }
}

}  // namespace
}  // namespace quenvail::html
