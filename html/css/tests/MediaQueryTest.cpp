// Media queries: one table of query × environment × three-valued result, read through each
// query's own evaluation and through the list's check; the parsed structure where the
// result alone cannot tell two readings apart; media contexts; and nesting far beyond the
// parser's limit.

#include "html/css/Glimmet.MediaQuery.h"

#include <gtest/gtest.h>

#include <iterator>
#include <ostream>
#include <string>

#include "html/base/Glimmet.StringIds.h"
#include "html/css/Glimmet.CssParser.h"

namespace quenvail::html {

// Readable results in failure messages.
void PrintTo(TGlimmetMediaResult result, std::ostream* out) {
    using enum TGlimmetMediaResult;
    *out << (result == mrTrue ? "true" : result == mrFalse ? "false" : "unknown");
}

}  // namespace quenvail::html

using namespace quenvail::html;

namespace {

constexpr auto T = TGlimmetMediaResult::mrTrue;
constexpr auto F = TGlimmetMediaResult::mrFalse;
constexpr auto U = TGlimmetMediaResult::mrUnknown;

constexpr uint8_t kPrint = 2, kScreen = 3, kTty = 4;

// The host's report, with a desktop screen's defaults.
struct TEnv {
    float w = 1000, h = 400;
    uint8_t type = kScreen;
    bool dark = false;
    int32_t color = 8;
    int32_t monochrome = 0;
    float dpi = 96;
    float deviceW = 1920, deviceH = 1080;

    TGlimmetMediaFeatures Features() const {
        TGlimmetMediaFeatures f;
        f.mediaType = type;
        f.width = w;
        f.height = h;
        f.deviceWidth = deviceW;
        f.deviceHeight = deviceH;
        f.color = color;
        f.colorIndex = 0;
        f.monochrome = monochrome;
        f.resolution = dpi;
        f.darkColorScheme = dark;
        return f;
    }
};

std::ostream& operator<<(std::ostream& out, const TEnv& env) {
    return out << "type " << int(env.type) << ", " << env.w << "x" << env.h << (env.dark ? " dark" : "")
               << ", color " << env.color << ", " << env.dpi << " dpi";
}

// The list's three-valued result: its queries or-ed, an empty list true.
TGlimmetMediaResult ListResult(const TGlimmetMediaQueryList& list, const TGlimmetMediaFeatures& features) {
    if (list.Queries.empty()) return T;
    TGlimmetMediaResult result = F;
    for (const auto& query : list.Queries) result = Or3(result, query->Evaluate(features));
    return result;
}

struct TCase {
    const char* query;
    TEnv env;
    TGlimmetMediaResult expected;
};

// A 1000x400 light screen unless a row says otherwise.
const TCase kCases[] = {
    // Media types: only all, print and screen can match.
    {"", {}, T},
    {"  /* nothing */ ", {}, T},
    {"screen, print", {}, T},
    {"screen, print", {.type = kPrint}, T},
    {"print", {}, F},
    {"not print", {}, T},
    {"tv", {}, F},
    {"speech", {}, F},
    {"tty", {.type = kTty}, F},
    {"foo", {}, F},
    {"not foo", {}, T},
    {"all", {.type = kTty}, T},
    {"not all", {}, F},
    {"only screen", {}, T},
    {"only screen", {.type = kPrint}, F},
    {"ONLY Screen", {}, T},
    {"layer", {}, F},      // reserved, so "not all"
    {"not layer", {}, F},  // unlike "not foo"
    {"not only screen", {}, F},
    {"only (color)", {}, F},
    {"screen, , print", {}, T},
    {"print, ,", {}, F},

    // Width against the viewport: min-/max-, the range forms, equality within 1e-5.
    {"(min-width: 600px)", {.w = 600}, T},
    {"(min-width: 600px)", {.w = 599}, F},
    {"(max-width: 599.99px)", {.w = 600}, F},
    {"(width >= 600px)", {.w = 600}, T},
    {"(width >= 600px)", {.w = 599}, F},
    {"(600px <= width)", {.w = 600}, T},
    {"(600px <= width)", {.w = 599}, F},
    {"(600px > width)", {.w = 599}, T},
    {"(width = 600px)", {.w = 600}, T},
    {"(600px = width)", {.w = 601}, F},
    {"(width>=600px)", {.w = 600}, T},
    {"( width : 600px )", {.w = 600}, T},
    {"(WIDTH: 600PX)", {.w = 600}, T},
    {"(400px < width < 800px)", {.w = 600}, T},
    {"(400px < width < 800px)", {.w = 400}, F},
    {"(400px < width < 800px)", {.w = 800}, F},
    {"(400px <= width <= 800px)", {.w = 400}, T},
    {"(800px > width >= 600px)", {.w = 600}, T},
    {"(800px > width >= 600px)", {.w = 800}, F},
    {"(400px < width > 800px)", {.w = 600}, U},  // mixed directions: no feature
    {"(400px < width > 800px)", {.w = 900}, U},
    {"(width < = 600px)", {.w = 500}, U},  // a split operator is no operator
    {"(width < /**/ /**/ = 600px)", {.w = 500}, U},  // split by blanks around a comment
    {"(width > = 600px)", {.w = 700}, U},
    {"(width <= 600px)", {.w = 500}, T},
    {"(width == 600px)", {.w = 600}, U},
    {"(width < 600px < 800px)", {.w = 500}, U},
    {"(min-width: 600px) and (max-width: 800px)", {.w = 700}, T},
    {"(width: 600px 1)", {.w = 600}, U},
    {"(width:)", {}, U},

    // Lengths: units, the bare zero, units that are no lengths here.
    {"(width: 1in)", {.w = 96}, T},
    {"(width: 2.54cm)", {.w = 96}, T},
    {"(width: 25.4mm)", {.w = 96}, T},
    {"(width: 6em)", {.w = 96}, T},
    {"(width: 6rem)", {.w = 96}, T},
    {"(width: 12ex)", {.w = 96}, T},
    {"(width: 12ch)", {.w = 96}, T},
    {"(width: 72pt)", {.w = 96}, T},
    {"(width: 6pc)", {.w = 96}, T},
    {"(width: 6PC)", {.w = 96}, T},
    {"(width: 50%)", {}, U},
    {"(width: 10fr)", {}, U},
    {"(width: 10cqw)", {}, U},
    {"(width: 1q)", {}, U},
    {"(width: 0)", {.w = 0}, T},
    {"(width: 0)", {}, F},
    {"(width: 5)", {}, U},
    {"(width: 0/1)", {}, U},
    {"(width)", {.w = 0}, F},
    {"(width)", {}, T},
    {"(min-width)", {}, U},

    // Viewport units follow the evaluated viewport.
    {"(min-height: 50vw)", {.w = 1000, .h = 400}, F},
    {"(min-height: 50vw)", {.w = 1000, .h = 600}, T},
    {"(width >= 100vh)", {.w = 1000, .h = 400}, T},
    {"(max-width: 50vmin)", {.w = 1000, .h = 400}, F},
    {"(min-width: 200vmin)", {.w = 1000, .h = 400}, T},
    {"(min-width: 200vmin)", {.w = 1000, .h = 600}, F},
    {"(min-width: 100vmax)", {.w = 1000, .h = 400}, T},
    {"(min-height: 100vmax)", {.w = 1000, .h = 400}, F},
    {"(50vw < width < 150vh)", {.w = 1000, .h = 800}, T},
    {"(50vw < width < 150vh)", {.w = 1000, .h = 600}, F},
    {"(device-width > 50vw)", {.w = 1000, .deviceW = 1920}, T},
    {"(device-width > 50vw)", {.w = 4000, .deviceW = 1920}, F},

    // Discrete features; min-/max- only on range features.
    {"(orientation: portrait)", {.w = 600, .h = 800}, T},
    {"(orientation: portrait)", {.w = 800, .h = 800}, T},
    {"(orientation: portrait)", {.w = 1000, .h = 400}, F},
    {"(orientation: landscape)", {.w = 1000, .h = 400}, T},
    {"(orientation)", {}, T},
    {"(min-orientation: portrait)", {.w = 600, .h = 800}, U},
    {"(orientation > portrait)", {}, U},
    {"(orientation: round)", {}, U},
    {"(prefers-color-scheme: dark)", {.dark = true}, T},
    {"(prefers-color-scheme: dark)", {}, F},
    {"(prefers-color-scheme: LIGHT)", {}, T},
    {"(prefers-color-scheme)", {.dark = true}, T},

    // The fixed desktop environment.
    {"(hover)", {}, T},
    {"(hover: hover)", {}, T},
    {"(hover: none)", {}, F},
    {"(any-hover: hover)", {}, T},
    {"(pointer: fine)", {}, T},
    {"(pointer: coarse)", {}, F},
    {"(pointer: none)", {}, F},
    {"(pointer)", {}, T},
    {"(any-pointer: fine)", {}, T},
    {"(prefers-reduced-motion)", {}, F},
    {"(prefers-reduced-motion: no-preference)", {}, T},
    {"(prefers-reduced-motion: reduce)", {}, F},
    {"(min-hover: none)", {}, U},

    // Ratios: width over height, infinite for a zero divisor, 1e9 for a zero height.
    {"(aspect-ratio: 16/9)", {.w = 1600, .h = 900}, T},
    {"(aspect-ratio: 16 / 9)", {.w = 1600, .h = 900}, T},
    {"(aspect-ratio: 16/9)", {.w = 1000, .h = 400}, F},
    {"(aspect-ratio: 5/2)", {.w = 1000, .h = 400}, T},
    {"(aspect-ratio: 2)", {.w = 800, .h = 400}, T},
    {"(min-aspect-ratio: 2/1)", {.w = 1000, .h = 400}, T},
    {"(16/9 <= aspect-ratio)", {.w = 1600, .h = 900}, T},
    {"(aspect-ratio: -16/9)", {}, U},
    {"(aspect-ratio: 16/-9)", {}, U},
    {"(aspect-ratio: -2)", {}, U},
    {"(aspect-ratio: 16px)", {}, U},
    {"(aspect-ratio > 100)", {.w = 10, .h = 0}, T},
    {"(aspect-ratio >= 0)", {.w = 0, .h = 0}, F},
    {"(aspect-ratio: 1/0)", {.w = 10, .h = 0}, F},
    {"(aspect-ratio > 1e8)", {.w = 10, .h = 0}, T},
    {"(device-aspect-ratio: 16/9)", {.deviceW = 1920, .deviceH = 1080}, T},

    // Resolution in dots per inch; "infinite" is a value, never a name.
    {"(min-resolution: 2dppx)", {.dpi = 192}, T},
    {"(min-resolution: 2dppx)", {.dpi = 191}, F},
    {"(resolution: 96dpi)", {}, T},
    {"(resolution: 1x)", {}, T},
    {"(resolution: 1X)", {}, T},
    {"(resolution: 37.795dpcm)", {.dpi = 96}, F},
    {"(resolution: 50dpcm)", {.dpi = 127}, T},
    {"(resolution: 96)", {}, U},
    {"(resolution: -1dpi)", {}, U},
    {"(resolution: infinite)", {}, F},
    {"not (resolution: infinite)", {}, T},  // parsed, not general enclosed
    {"(max-resolution: INFINITE)", {}, T},
    {"(resolution < infinite)", {}, T},
    {"(infinite > resolution)", {}, T},
    {"(infinite < resolution)", {}, F},
    {"(width: infinite)", {}, U},

    // Integers.
    {"(color)", {}, T},
    {"(color)", {.color = 0}, F},
    {"(min-color: 8)", {}, T},
    {"(color > 8)", {}, F},
    {"(monochrome)", {}, F},
    {"(monochrome: 1)", {.monochrome = 1}, T},
    {"(color-index: 0)", {}, T},
    {"(color: 8px)", {}, U},
    {"(color: 8/1)", {}, U},

    // Unknown constructs are general enclosed: unknown, also when negated.
    {"(foo: bar)", {}, U},
    {"not (foo: bar)", {}, U},
    {"(foo: bar) or (width > 0)", {}, T},
    {"(foo: bar) or (width < 0)", {}, U},
    {"(foo: bar) and (width > 0)", {}, U},
    {"(foo: bar) and (width < 0)", {}, F},
    {"foo(bar)", {}, U},
    {"(width > 0) and foo()", {}, U},
    {"()", {}, U},
    {"(width > 0) or ()", {}, T},
    {"screen and (foo)", {}, U},
    {"not screen and (foo)", {}, U},
    {"print and (foo)", {}, F},  // no type match: false, not unknown
    // Malformed content is not even general enclosed: the query is "not all".
    {"(foo: ])", {}, F},
    {"not (foo: ])", {}, F},
    {"(width > 0) or (foo: ])", {}, F},
    {"(foo: (a))", {}, U},
    {"(foo: ())", {}, F},
    {"(foo: bar()) or (width > 0)", {}, F},
    {"(foo: \"a\nb\")", {}, F},

    // Conditions: not/and/or, nesting, and where "or" may stand.
    {"(color) or (hover)", {}, T},
    {"(color) or (hover)", {.color = 0}, T},
    {"screen and (color) or (hover)", {}, F},
    {"(width > 0) and (height > 0) and (color)", {}, T},
    {"(width > 0) and (height > 0) or (color)", {}, F},
    {"(width < 0) or (height < 0) or (color)", {}, T},
    {"(width > 0) AND (color)", {}, T},
    {"not (width > 2000px)", {}, T},
    {"not (not (width > 0))", {}, T},
    {"(not (width > 0)) or (hover)", {}, T},
    {"((width > 0) and (height > 0))", {}, T},
    {"((width > 0) or (height < 0)) and (color)", {}, T},
    {"not (width > 0) and (color)", {}, F},
    {"not screen and (color)", {}, F},
    {"not screen and (color)", {.color = 0}, T},
    {"not screen and (color)", {.type = kPrint}, T},
    {"screen and not (color)", {.color = 0}, T},
    {"screen and not (color)", {}, F},
    {"screen and ((color) or (hover))", {.color = 0}, T},
    {"(color) and", {}, F},
    {"screen and", {}, F},
    {"screen (color)", {}, F},
    {"SCREEN AND (MIN-WIDTH: 600PX)", {.w = 600}, T},
    {"print, (foo: bar)", {}, U},
    {"print, (width > 0)", {}, T},
    {"not screen, (width > 0)", {}, T},
};

TEST(MediaQueryTest, QueriesAgainstEnvironments) {
    for (const TCase& c : kCases) {
        SCOPED_TRACE(::testing::Message() << "«" << c.query << "» on " << c.env);
        const TGlimmetMediaFeatures features = c.env.Features();
        const auto list = ParseMediaQueryList(c.query);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(ListResult(*list, features), c.expected);
        EXPECT_EQ(list->Check(features), c.expected == T);
    }
}

// The same queries given as the prelude of a "media" rule, already component values with
// their white space: the same results, and the rule's prelude left as it was.
TEST(MediaQueryTest, RulePreludesReadLikeText) {
    size_t checked = 0;
    for (const TCase& c : kCases) {
        const std::string sheet = std::string("@media ") + c.query + " {}";
        const TGlimmetCssRawRuleList rules = ParseCssRuleList(TokenizeCss(sheet), true);
        if (rules.size() != 1 || !rules[0]->Block) continue;  // the query broke the rule itself
        SCOPED_TRACE(::testing::Message() << "«" << c.query << "» on " << c.env);
        const TGlimmetCssTokenList& prelude = rules[0]->Prelude;
        const std::string before = CssTokensToText(prelude, 0, -1, false);
        const auto list = ParseMediaQueryListTokens(prelude);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(ListResult(*list, c.env.Features()), c.expected);
        EXPECT_EQ(CssTokensToText(prelude, 0, -1, false), before);
        ++checked;
    }
    EXPECT_EQ(checked, std::size(kCases) - 1);  // all but the unterminated string
}

TEST(MediaQueryTest, ThreeValuedLogic) {
    const TGlimmetMediaResult values[] = {F, T, U};
    // And3 and Or3 over every pair, in the order of values × values.
    const TGlimmetMediaResult expectedAnd[] = {F, F, F, F, T, U, F, U, U};
    const TGlimmetMediaResult expectedOr[] = {F, T, U, T, T, T, U, T, U};
    int i = 0;
    for (const auto a : values) {
        for (const auto b : values) {
            SCOPED_TRACE(i);
            EXPECT_EQ(And3(a, b), expectedAnd[i]);
            EXPECT_EQ(Or3(a, b), expectedOr[i]);
            ++i;
        }
    }
    EXPECT_EQ(Not3(T), F);
    EXPECT_EQ(Not3(F), T);
    EXPECT_EQ(Not3(U), U);
}

TEST(MediaQueryTest, ComparisonsTreatNearValuesAsEqual) {
    using enum TGlimmetMfComparison;
    struct TCompare {
        TGlimmetMfComparison code;
        float a, b;
        bool expected;
    };
    const TCompare cases[] = {
        {mcGreaterOrEqual, 0.999999f, 1.0f, true},
        {mcLessOrEqual, 1.000001f, 1.0f, true},
        {mcEqual, 1.000001f, 1.0f, true},
        {mcNotEqual, 1.000001f, 1.0f, false},
        {mcLess, 0.999999f, 1.0f, false},
        {mcGreater, 1.000001f, 1.0f, false},
        {mcLess, 0.9999f, 1.0f, true},
        {mcGreater, 1.0001f, 1.0f, true},
        {mcEqual, 1.0001f, 1.0f, false},
        {mcNotEqual, 1.0001f, 1.0f, true},
        {mcGreaterOrEqual, 0.9999f, 1.0f, false},
        {mcNone, 1.0f, 1.0f, false},
        {mcNone, 2.0f, 1.0f, false},
        {static_cast<TGlimmetMfComparison>(7), 1.0f, 1.0f, false},
    };
    for (const TCompare& c : cases) {
        SCOPED_TRACE(::testing::Message() << static_cast<int>(c.code) << " " << c.a << " " << c.b);
        EXPECT_EQ(CompareMfValues(c.code, c.a, c.b), c.expected);
    }
    EXPECT_EQ(FlipComparison(mcLess), mcGreater);
    EXPECT_EQ(FlipComparison(mcGreaterOrEqual), mcLessOrEqual);
    EXPECT_EQ(FlipComparison(mcEqual), mcEqual);
    EXPECT_EQ(FlipComparison(mcNotEqual), mcNotEqual);
}

const TGlimmetMediaFeature& OnlyFeature(const TGlimmetMediaQueryList& list) {
    static const TGlimmetMediaFeature none;
    if (list.Queries.size() != 1 || !list.Queries[0]->Condition) return none;
    const TGlimmetMediaCondition& condition = *list.Queries[0]->Condition;
    if (condition.Items.size() != 1 || !condition.Items[0]->Feature) return none;
    return *condition.Items[0]->Feature;
}

// What the results alone do not show: names without prefixes, canonical values, the
// viewport unit kept for evaluation, and the two spellings of one range test.
TEST(MediaQueryTest, FeaturesKeepCanonicalValuesAndViewportUnits) {
    using enum TGlimmetMfComparison;
    using enum TGlimmetMfViewportUnit;
    struct TShape {
        const char* query;
        const char* name;
        TGlimmetMfComparison operator1, operator2;
        float value1, value2;
        TGlimmetMfViewportUnit unit1, unit2;
    };
    const TShape shapes[] = {
        {"(min-width: 600px)", "width", mcGreaterOrEqual, mcNone, 600, 0, vuNone, vuNone},
        {"(MAX-Height: 1in)", "height", mcLessOrEqual, mcNone, 96, 0, vuNone, vuNone},
        {"(width >= 600px)", "width", mcGreaterOrEqual, mcNone, 600, 0, vuNone, vuNone},
        {"(600px <= width)", "width", mcGreaterOrEqual, mcNone, 600, 0, vuNone, vuNone},
        {"(min-height: 50vw)", "height", mcGreaterOrEqual, mcNone, 50, 0, vuVw, vuNone},
        {"(400px < width <= 50vmax)", "width", mcLess, mcLessOrEqual, 400, 50, vuNone, vuVmax},
        {"(10vmin > width > 2vh)", "width", mcGreater, mcGreater, 10, 2, vuVmin, vuVh},
        {"(width)", "width", mcNotEqual, mcNone, 0, 0, vuNone, vuNone},
        {"(min-resolution: 2dppx)", "resolution", mcGreaterOrEqual, mcNone, 192, 0, vuNone, vuNone},
        {"(aspect-ratio: 16/10)", "aspect-ratio", mcEqual, mcNone, 1.6f, 0, vuNone, vuNone},
        {"(hover)", "hover", mcNotEqual, mcNone, float(GetStringId("none")), 0, vuNone, vuNone},
        {"(prefers-reduced-motion)", "prefers-reduced-motion", mcNotEqual, mcNone, float(GetStringId("no-preference")),
         0, vuNone, vuNone},
        {"(orientation: Landscape)", "orientation", mcEqual, mcNone, float(GetStringId("landscape")), 0, vuNone,
         vuNone},
    };
    for (const TShape& s : shapes) {
        SCOPED_TRACE(s.query);
        const auto list = ParseMediaQueryList(s.query);
        const TGlimmetMediaFeature& feature = OnlyFeature(*list);
        EXPECT_EQ(feature.Name, s.name);
        EXPECT_EQ(feature.Operator1, s.operator1);
        EXPECT_EQ(feature.Operator2, s.operator2);
        EXPECT_FLOAT_EQ(feature.Value1, s.value1);
        EXPECT_FLOAT_EQ(feature.Value2, s.value2);
        EXPECT_EQ(feature.Unit1, s.unit1);
        EXPECT_EQ(feature.Unit2, s.unit2);
    }
}

TEST(MediaQueryTest, QueryShapes) {
    // An unparsable query stands as "not all" in its place; the others keep theirs.
    const auto broken = ParseMediaQueryList("screen and (color) or (hover), print, tty, foo");
    ASSERT_EQ(broken->Queries.size(), 4u);
    EXPECT_EQ(broken->Queries[0]->Negated, 1);
    EXPECT_EQ(broken->Queries[0]->MediaType, 1);
    EXPECT_EQ(broken->Queries[0]->Condition, nullptr);
    EXPECT_EQ(broken->Queries[1]->MediaType, 2);
    EXPECT_EQ(broken->Queries[1]->Negated, 0);
    EXPECT_EQ(broken->Queries[2]->MediaType, 4);
    EXPECT_EQ(broken->Queries[3]->MediaType, 0);

    const auto spoken = ParseMediaQueryList("not SPEECH and (color)");
    ASSERT_EQ(spoken->Queries.size(), 1u);
    EXPECT_EQ(spoken->Queries[0]->Negated, 1);
    EXPECT_EQ(spoken->Queries[0]->MediaType, 11);
    ASSERT_NE(spoken->Queries[0]->Condition, nullptr);

    // A condition alone is a query of type "all".
    const auto either = ParseMediaQueryList("(color) or (foo: bar) or not-a-function()");
    ASSERT_EQ(either->Queries.size(), 1u);
    EXPECT_EQ(either->Queries[0]->Negated, 0);
    EXPECT_EQ(either->Queries[0]->MediaType, 1);
    const TGlimmetMediaCondition& condition = *either->Queries[0]->Condition;
    EXPECT_EQ(condition.Operator, psid_or);
    ASSERT_EQ(condition.Items.size(), 3u);
    EXPECT_EQ(condition.Items[0]->Kind, TGlimmetMediaInParensKind::mpFeature);
    EXPECT_EQ(condition.Items[1]->Kind, TGlimmetMediaInParensKind::mpGeneralEnclosed);
    EXPECT_EQ(condition.Items[2]->Kind, TGlimmetMediaInParensKind::mpGeneralEnclosed);

    EXPECT_TRUE(ParseMediaQueryList(" \t/* x */ ")->Queries.empty());
    EXPECT_EQ(ParseMediaQueryList(",")->Queries.size(), 2u);
}

TEST(MediaQueryTest, OnlySplitRangeOperatorsKeepTheirSpace) {
    TGlimmetCssToken less('<'), greater('>'), equals('='), ident(kCssIdent);
    EXPECT_TRUE(KeepRangeOperatorSpace(&less, &equals));
    EXPECT_TRUE(KeepRangeOperatorSpace(&greater, &equals));
    EXPECT_FALSE(KeepRangeOperatorSpace(&equals, &equals));
    EXPECT_FALSE(KeepRangeOperatorSpace(&less, &ident));
    EXPECT_FALSE(KeepRangeOperatorSpace(&ident, &equals));
    EXPECT_FALSE(KeepRangeOperatorSpace(nullptr, &equals));
    EXPECT_FALSE(KeepRangeOperatorSpace(&less, nullptr));
}

TEST(MediaQueryTest, UnknownFeatureNamesHaveAnEmptyRecord) {
    EXPECT_EQ(LookupMediaFeature("width").Valid, 1);
    EXPECT_EQ(LookupMediaFeature("device-aspect-ratio").Valid, 1);
    for (const char* name : {"min-width", "WIDTH", "scan", "", "grid"}) {
        const TMfInfo& info = LookupMediaFeature(name);
        EXPECT_EQ(info.Valid, 0) << name;
        EXPECT_TRUE(info.Keywords.empty()) << name;
    }
}

TEST(MediaQueryTest, ContextUpdateReportsChanges) {
    TGlimmetMediaFeatures wide = TEnv{.w = 800}.Features();
    TGlimmetMediaFeatures narrow = TEnv{.w = 500}.Features();
    TGlimmetMediaFeatures widePrint = TEnv{.w = 800, .type = kPrint}.Features();

    // No list at all: always active; only the first update changes anything.
    TGlimmetMediaQueryListList empty;
    EXPECT_FALSE(empty.IsActive());
    EXPECT_TRUE(empty.Update(narrow));
    EXPECT_TRUE(empty.IsActive());
    EXPECT_FALSE(empty.Update(wide));
    EXPECT_TRUE(empty.IsActive());

    // Two lists, one owned, one owned elsewhere; all must hold.
    const auto screenOnly = ParseMediaQueryList("screen");
    TGlimmetMediaQueryListList context;
    context.Add(ParseMediaQueryList("(min-width: 600px)"));
    context.Add(screenOnly.get());
    context.Add(ParseMediaQueryList(""));  // an empty list holds
    ASSERT_EQ(context.Lists().size(), 3u);
    struct TStep {
        const TGlimmetMediaFeatures* features;
        bool changed, active;
    };
    const TStep steps[] = {
        {&narrow, false, false},  // inactive from the start
        {&wide, true, true},
        {&wide, false, true},
        {&narrow, true, false},
        {&widePrint, false, false},  // false through the second list now
        {&wide, true, true},
        {&widePrint, true, false},
    };
    int i = 0;
    for (const TStep& step : steps) {
        SCOPED_TRACE(i++);
        EXPECT_EQ(context.Update(*step.features), step.changed);
        EXPECT_EQ(context.IsActive(), step.active);
        EXPECT_EQ(context.Active, step.active ? 1 : 0);
    }
}

// The depth of a chain of parenthesised conditions, each holding just the next; the kind
// of the innermost item in innermost.
int ConditionChainDepth(const TGlimmetMediaCondition* condition, TGlimmetMediaInParensKind& innermost) {
    int depth = 0;
    while (condition && condition->Items.size() == 1) {
        const TGlimmetMediaInParens& item = *condition->Items[0];
        innermost = item.Kind;
        if (item.Kind != TGlimmetMediaInParensKind::mpCondition) break;
        ++depth;
        condition = item.Condition.get();
    }
    return depth;
}

// A hundred thousand open brackets parse to the nesting cut: 256 parentheses with content
// hold conditions, the empty one below them is general enclosed; evaluating the result
// walks the whole chain.
TEST(MediaQueryTest, DeepNestingStopsAtTheCut) {
    const std::string opens(100000, '(');
    const TGlimmetMediaFeatures features = TEnv{}.Features();

    const auto nested = ParseMediaQueryList(opens);
    ASSERT_EQ(nested->Queries.size(), 1u);
    TGlimmetMediaInParensKind innermost = TGlimmetMediaInParensKind::mpFeature;
    EXPECT_EQ(ConditionChainDepth(nested->Queries[0]->Condition.get(), innermost), kCssMaxNestingDepth);
    EXPECT_EQ(innermost, TGlimmetMediaInParensKind::mpGeneralEnclosed);
    EXPECT_EQ(nested->Queries[0]->Evaluate(features), U);
    EXPECT_FALSE(nested->Check(features));

    // Behind a true test the deep item does not decide.
    const auto behind = ParseMediaQueryList("(width > 0) or " + opens);
    EXPECT_TRUE(behind->Check(features));
    const auto negated = ParseMediaQueryList("not " + opens);
    EXPECT_EQ(negated->Queries[0]->Evaluate(features), U);

    // Deep functions and square brackets end in the cut (empty) item, which makes all the
    // content around it malformed: the query is "not all".
    std::string functions;
    for (int i = 0; i < 100000; ++i) functions += "f(";
    for (const std::string& text : {"(width > 0) and " + functions, std::string(100000, '['),
                                    "(" + std::string(100000, '[')}) {
        const auto list = ParseMediaQueryList(text);
        ASSERT_EQ(list->Queries.size(), 1u);
        EXPECT_EQ(list->Queries[0]->Negated, 1);
        EXPECT_EQ(list->Queries[0]->Condition, nullptr);
    }

    // Malformed content below many levels: every level fails, the query is "not all".
    std::string deepBroken(kCssMaxNestingDepth, '(');
    for (int i = 0; i < 20000; ++i) deepBroken += "a ";
    deepBroken += "]";
    const auto broken = ParseMediaQueryList(deepBroken);
    EXPECT_EQ(broken->Queries[0]->Negated, 1);
    EXPECT_EQ(broken->Queries[0]->Condition, nullptr);
}

// Component values built by hand may nest deeper than the parser allows; the query parse
// refuses them at the same depth instead of following them down.
TEST(MediaQueryTest, HandBuiltNestingBeyondTheCutIsRefused) {
    const auto chain = [](int depth) {
        auto inner = TGlimmetCssToken::CreateText(kCssIdent, "hover");
        for (int i = 0; i < depth; ++i) {
            auto block = TGlimmetCssToken::Create(kCssParenBlock);
            block->Children.push_back(std::move(inner));
            inner = std::move(block);
        }
        TGlimmetCssTokenList list;
        list.push_back(std::move(inner));
        return list;
    };
    const TGlimmetMediaFeatures features = TEnv{}.Features();
    EXPECT_TRUE(ParseMediaQueryListTokens(chain(kCssMaxNestingDepth))->Check(features));
    const auto tooDeep = ParseMediaQueryListTokens(chain(1000));
    ASSERT_EQ(tooDeep->Queries.size(), 1u);
    EXPECT_EQ(tooDeep->Queries[0]->Negated, 1);
    EXPECT_FALSE(tooDeep->Check(features));
}

}  // namespace
