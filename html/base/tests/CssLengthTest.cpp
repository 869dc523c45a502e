// CSS lengths: constructors and in-place changes, and the resolution against a percentage
// base, where calc() and the math functions are evaluated with their tie and not-a-number
// rules.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <string_view>

#include "html/base/Glimmet.CssLength.h"
#include "platform/rtl/Rtl.Exceptions.h"
#include "html/base/tests/NonFiniteFloats.h"

using namespace quenvail::html;
using Units = TGlimmetCssUnits;
using Kind = TGlimmetMathKind;

namespace {

using quenvail::html::nonfinite::kNaN;
using quenvail::html::nonfinite::kInf;


// A math function of up to three px + percent arguments.
TGlimmetCssLength Math(Kind kind, std::initializer_list<std::pair<float, float>> args) {
    // The fixed arrays hold three entries and the loop below doesn't check the count, so callers
    // must pass at most three pairs. Slots without a pair stay 0.
    float px[3] = {}, pct[3] = {};
    int32_t n = 0;
    for (const auto& [p, q] : args) {
        px[n] = p;
        pct[n] = q;
        ++n;
    }
    // The third parameter is the highest index, not the number of arguments: three pairs pass 2
    // and a single pair passes 0. An empty list would pass -1, which MakeMathLength refuses with
    // an exception.
    return MakeMathLength(kind, px, n - 1, pct);
}

TGlimmetCssLength Px(float v) { return MakeCssLength(Units::cssUnitsPx, v); }

// Equal values differ only by the sign of zero: a result of -0 shows which argument won.
std::string Show(float v) {
    // NaN comes first because it compares unequal even to itself. As text, two NaN results match,
    // which a float comparison would never allow.
    if (std::isnan(v)) return "nan";
    // Both zeros satisfy v == 0, so only the sign bit can tell them apart.
    if (v == 0) return std::signbit(v) ? "-0" : "+0";
    // std::to_string writes six decimals, so 12.5 becomes "12.500000" and a difference below the
    // sixth decimal goes unnoticed.
    return std::to_string(v);
}

}  // namespace

// Each row resolves one length against a base through CalcPercent. The results must also pass its
// final limits: nothing beyond 10000000 in either direction, and 0 in place of NaN.
TEST(CssLength, CalcPercentResolvesEachKind) {
    struct Case {
        const char* what;
        TGlimmetCssLength length;
        float base;
        float expected;
    };
    // A calc adds its pixels to its share of the base: 10 px + 50 % of 200 gives 110. In "min of
    // three" the candidates at base 1000 are 100, 500 and 40 + 10, so 50 wins. A clamp applies its
    // maximum first and its minimum last, so the minimum wins when the two are crossed: with 300,
    // 50 % and 100 at base 10000, 5000 is cut to 100 and then raised to 300. In "infinity minus
    // infinity" the percent part overflows to infinity, the sum with -infinity is NaN, and the
    // result is 0.
    const Case cases[] = {
        {"keyword", MakePredefinedLength(3), 100, 0},
        {"px", Px(12.5f), 1000, 12.5f},
        {"em is not converted", MakeCssLength(Units::cssUnitsEm, 2), 100, 2},
        {"in is not converted", MakeCssLength(Units::cssUnitsIn, 1), 100, 1},
        {"percentage", MakeCssLength(Units::cssUnitsPercentage, 50), 200, 100},
        {"calc", MakeCalcLength(10, 50), 200, 110},
        {"calc at base 0", MakeCalcLength(10, 50), 0, 10},
        {"calc with a negative part", MakeCalcLength(-10, 50), 10, -5},
        {"huge percentage", MakeCssLength(Units::cssUnitsPercentage, 1e9f), 100, 10000000},
        {"huge negative px", Px(-3e12f), 0, -10000000},
        {"overflow to infinity", MakeCssLength(Units::cssUnitsPercentage, 1e30f), 1e30f, 10000000},
        {"infinity minus infinity", MakeCalcLength(-kInf, 1e30f), 1e30f, 0},
        {"NaN value", Px(kNaN), 100, 0},
        {"NaN base", MakeCssLength(Units::cssUnitsPercentage, 10), kNaN, 0},
        {"NaN base, plain px", Px(7), kNaN, 7},
        {"min", Math(Kind::mkMin, {{100, 0}, {0, 50}}), 1000, 100},
        {"min of three", Math(Kind::mkMin, {{100, 0}, {0, 50}, {40, 1}}), 1000, 50},
        {"max", Math(Kind::mkMax, {{100, 0}, {0, 50}}), 1000, 500},
        {"max of three", Math(Kind::mkMax, {{100, 0}, {0, 50}, {600, 0}}), 1000, 600},
        {"one argument", Math(Kind::mkMax, {{0, 25}}), 1000, 250},
        {"clamp to the maximum", Math(Kind::mkClamp, {{100, 0}, {0, 50}, {300, 0}}), 1000, 300},
        {"clamp to the minimum", Math(Kind::mkClamp, {{100, 0}, {0, 50}, {300, 0}}), 100, 100},
        {"clamp preferred", Math(Kind::mkClamp, {{100, 0}, {0, 50}, {300, 0}}), 400, 200},
        {"clamp crossed, small base", Math(Kind::mkClamp, {{300, 0}, {0, 50}, {100, 0}}), 10, 300},
        {"clamp crossed, big base", Math(Kind::mkClamp, {{300, 0}, {0, 50}, {100, 0}}), 10000, 300},
        {"math beyond the limit", Math(Kind::mkMax, {{1e8f, 0}, {0, 0}}), 0, 10000000},
    };
    // Comparing the text rather than the floats makes an expected 0 mean +0, so a NaN that is
    // replaced must not come out as -0.
    for (const Case& c : cases)
        EXPECT_EQ(Show(TGlimmetCssLength::CalcPercent(c.length, c.base)), Show(c.expected)) << c.what;
}

// These rows pin down which way each comparison is written, because swapping the operands or using
// <= for < changes the winner on a tie or a NaN. For min and max the second argument replaces the
// first unless the first strictly wins, so a NaN there gets in, stays, and ends as 0. The third
// replaces the running result on a tie but not when it is NaN. Clamp takes the maximum unless the
// preferred value is strictly smaller, then the minimum only if it is strictly greater.
TEST(CssLength, MathTiesAndNotANumberKeepTheLaterArgument) {
    // Base 1, so each argument is its pixel part plus its percent part over 100; a zero
    // keeps its sign only when both parts are -0.
    struct Case {
        const char* what;
        TGlimmetCssLength length;
        // Text instead of a float, so that a row can ask for "-0" or "+0"; ordinary numbers go
        // through Show to get the same format.
        std::string expected;
    };
    const Case cases[] = {
        {"min tie", Math(Kind::mkMin, {{0.0f, 0.0f}, {-0.0f, -0.0f}}), "-0"},
        {"min tie, other order", Math(Kind::mkMin, {{-0.0f, -0.0f}, {0.0f, 0.0f}}), "+0"},
        {"min third ties", Math(Kind::mkMin, {{-0.0f, -0.0f}, {1, 0}, {0.0f, 0.0f}}), "+0"},
        {"min third ties, other sign", Math(Kind::mkMin, {{0.0f, 0.0f}, {1, 0}, {-0.0f, -0.0f}}), "-0"},
        {"max tie", Math(Kind::mkMax, {{0.0f, 0.0f}, {-0.0f, -0.0f}}), "-0"},
        {"max tie, other order", Math(Kind::mkMax, {{-0.0f, -0.0f}, {0.0f, 0.0f}}), "+0"},
        {"max third ties", Math(Kind::mkMax, {{-0.0f, -0.0f}, {-1, 0}, {0.0f, 0.0f}}), "+0"},
        {"max third ties, other sign", Math(Kind::mkMax, {{0.0f, 0.0f}, {-1, 0}, {-0.0f, -0.0f}}), "-0"},
        {"clamp preferred ties the maximum", Math(Kind::mkClamp, {{-1, 0}, {0.0f, 0.0f}, {-0.0f, -0.0f}}), "-0"},
        {"clamp minimum ties the preferred", Math(Kind::mkClamp, {{0.0f, 0.0f}, {-0.0f, -0.0f}, {1, 0}}), "-0"},
        {"min NaN first", Math(Kind::mkMin, {{kNaN, 0}, {5, 0}, {7, 0}}), Show(5)},
        {"min NaN second", Math(Kind::mkMin, {{5, 0}, {kNaN, 0}, {7, 0}}), "+0"},
        {"min NaN third", Math(Kind::mkMin, {{5, 0}, {7, 0}, {kNaN, 0}}), Show(5)},
        {"min NaN second of two", Math(Kind::mkMin, {{5, 0}, {kNaN, 0}}), "+0"},
        {"max NaN first", Math(Kind::mkMax, {{kNaN, 0}, {5, 0}, {3, 0}}), Show(5)},
        {"max NaN second", Math(Kind::mkMax, {{5, 0}, {kNaN, 0}, {3, 0}}), "+0"},
        {"max NaN third", Math(Kind::mkMax, {{5, 0}, {3, 0}, {kNaN, 0}}), Show(5)},
        {"clamp NaN minimum", Math(Kind::mkClamp, {{kNaN, 0}, {5, 0}, {7, 0}}), Show(5)},
        {"clamp NaN preferred", Math(Kind::mkClamp, {{1, 0}, {kNaN, 0}, {7, 0}}), Show(7)},
        {"clamp NaN maximum", Math(Kind::mkClamp, {{1, 0}, {5, 0}, {kNaN, 0}}), "+0"},
        {"NaN percent part", Math(Kind::mkMin, {{5, kNaN}, {7, 0}}), Show(7)},
    };
    for (const Case& c : cases) EXPECT_EQ(Show(TGlimmetCssLength::CalcPercent(c.length, 1)), c.expected) << c.what;
}

// The first argument lives in value and percentPart and the later ones in pixelParts and
// percentParts, so lowering argCount by hand leaves old numbers behind in the arrays. Here that is
// done on purpose.
TEST(CssLength, ArgumentCountLimitsMinAndMaxButNotClamp) {
    TGlimmetCssLength length = Math(Kind::mkMin, {{10, 0}, {20, 0}, {5, 0}});
    length.argCount = 2;  // the third argument is left over and must not be read
    EXPECT_EQ(TGlimmetCssLength::CalcPercent(length, 0), 10);
    // With one argument left, pixelParts[0] is stale. It is set to 1, which would win a min, and
    // later to 50, which would win a max, so reading it by mistake shows in both kinds.
    length.argCount = 1;
    length.pixelParts[0] = 1;
    EXPECT_EQ(TGlimmetCssLength::CalcPercent(length, 0), 10);
    length.mathKind = Kind::mkMax;
    length.pixelParts[0] = 50;
    EXPECT_EQ(TGlimmetCssLength::CalcPercent(length, 0), 10);

    // A clamp needs all three of its arguments whatever argCount says: the preferred 20 is cut to
    // the maximum 15, which is above the minimum 10. Honouring the count of 1 would give 10.
    TGlimmetCssLength clamp = Math(Kind::mkClamp, {{10, 0}, {20, 0}, {15, 0}});
    clamp.argCount = 1;
    EXPECT_EQ(TGlimmetCssLength::CalcPercent(clamp, 0), 15);
}

// MakeCalcLength picks the simplest units that hold the sum: a zero percent gives plain px, zero
// pixels alone give a percentage, and only two nonzero parts stay a calc.
TEST(CssLength, Constructors) {
    struct Case {
        float px, percent;
        Units units;
        float value, percentPart;
    };
    // In a pure percentage the number moves into value and percentPart is 0, so 0 px + 50 % is
    // stored as 50 and 0. A pixel part of -0 counts as zero. When both parts are zero, px is
    // chosen.
    const Case cases[] = {
        {0, 50, Units::cssUnitsPercentage, 50, 0},
        {10, 0, Units::cssUnitsPx, 10, 0},
        {0, 0, Units::cssUnitsPx, 0, 0},
        {10, 50, Units::cssUnitsCalc, 10, 50},
        {-0.0f, 50, Units::cssUnitsPercentage, 50, 0},
    };
    for (const Case& c : cases) {
        const TGlimmetCssLength l = MakeCalcLength(c.px, c.percent);
        EXPECT_EQ(l.Units(), c.units) << c.px << " px + " << c.percent << " %";
        EXPECT_EQ(l.Value(), c.value);
        EXPECT_EQ(l.PercentPart(), c.percentPart);
        EXPECT_EQ(l.IsCalc(), c.units == Units::cssUnitsCalc);
        EXPECT_FALSE(l.IsMath());
        EXPECT_FALSE(l.IsPredefined());
    }

    const float px[] = {1, 2, 3, 4}, pct[] = {5, 6, 7, 8};
    const TGlimmetCssLength m = MakeMathLength(Kind::mkClamp, px, 3, pct);  // a fourth argument is dropped
    // A math function carries the calc units too, and mathKind is what sets it apart. That is why
    // IsCalc must be false below although units says calc.
    EXPECT_EQ(m.units, Units::cssUnitsCalc);
    EXPECT_EQ(m.mathKind, Kind::mkClamp);
    EXPECT_EQ(m.argCount, 3);
    EXPECT_EQ(m.value, 1);
    EXPECT_EQ(m.percentPart, 5);
    // The arrays start at the second argument, so px[1] lands in pixelParts[0] and px[2] in
    // pixelParts[1].
    EXPECT_EQ(m.pixelParts[0], 2);
    EXPECT_EQ(m.pixelParts[1], 3);
    EXPECT_EQ(m.percentParts[0], 6);
    EXPECT_EQ(m.percentParts[1], 7);
    EXPECT_TRUE(m.IsMath());
    EXPECT_FALSE(m.IsCalc());
    // A high index of 0 means one argument. px[1] is 2, so a 0 in pixelParts[0] shows that nothing
    // past the first argument was copied.
    const TGlimmetCssLength one = MakeMathLength(Kind::mkMin, px, 0, pct);
    EXPECT_EQ(one.argCount, 1);
    EXPECT_EQ(one.pixelParts[0], 0);
    EXPECT_THROW((void)MakeMathLength(Kind::mkMin, px, -1, pct), quenvail::rtl::Exception);
    // The largest high index still takes three arguments (counting it up must not overflow).
    EXPECT_EQ(MakeMathLength(Kind::mkMax, px, std::numeric_limits<int32_t>::max(), pct).argCount, 3);

    const TGlimmetCssLength keyword = MakePredefinedLength(4);
    EXPECT_TRUE(keyword.IsPredefined());
    EXPECT_EQ(keyword.PredefinedIndex(), 4);
    EXPECT_EQ(keyword.Units(), Units::cssUnitsNone);

    // PredefinedIndex gives 0 for a length that is no keyword, so 0 alone doesn't identify a
    // keyword; IsPredefined has to be asked.
    const TGlimmetCssLength plain = MakeCssLength(Units::cssUnitsEm, 1.5f);
    EXPECT_EQ(plain.Value(), 1.5f);
    EXPECT_EQ(plain.keywordIndex, 0);
    EXPECT_EQ(plain.argCount, 0);
    EXPECT_EQ(plain.PredefinedIndex(), 0);

    const TGlimmetCssSize size = MakeCssSize(Px(3), keyword);
    EXPECT_EQ(size.width.Value(), 3);
    EXPECT_TRUE(size.height.IsPredefined());
}

// SetValue and SetPredefined work on a length already in use, so what they don't reset survives
// from its former kind. The test starts from lengths with every relevant field filled to show what
// is cleared and what stays.
TEST(CssLength, InPlaceChangesClearWhatTheySay) {
    TGlimmetCssLength l = Math(Kind::mkMax, {{1, 2}, {3, 4}, {5, 6}});
    // Planted so that the checks below can tell a field left alone from one set to 0.
    l.keywordIndex = 9;
    l.SetValue(Units::cssUnitsEm, 2);
    EXPECT_EQ(l.value, 2);
    EXPECT_EQ(l.units, Units::cssUnitsEm);
    EXPECT_EQ(l.percentPart, 0);
    EXPECT_FALSE(l.predefined);
    EXPECT_EQ(l.mathKind, Kind::mkNone);
    EXPECT_EQ(l.argCount, 0);
    EXPECT_EQ(l.keywordIndex, 9);  // left
    // The field still holds 9, but the accessor hides it while predefined is false.
    EXPECT_EQ(l.PredefinedIndex(), 0);

    // A calc turned into a math function by hand, so that SetPredefined has a percent part, a kind
    // and a count to clear.
    TGlimmetCssLength k = MakeCalcLength(7, 30);
    k.mathKind = Kind::mkMin;
    k.argCount = 2;
    k.SetPredefined(5);
    EXPECT_TRUE(k.IsPredefined());
    EXPECT_EQ(k.PredefinedIndex(), 5);
    EXPECT_EQ(k.percentPart, 0);
    EXPECT_EQ(k.mathKind, Kind::mkNone);
    EXPECT_EQ(k.argCount, 0);
    EXPECT_EQ(k.value, 7);  // left, but hidden
    EXPECT_EQ(k.Value(), 0);
    // The units stay calc under the keyword, so code reading the units field directly can't
    // recognise a keyword by it.
    EXPECT_EQ(k.units, Units::cssUnitsCalc);
    EXPECT_FALSE(k.UsesPercent());
    // Setting a value must also drop the keyword flag, or Value() would go on returning 0.
    k.SetValue(Units::cssUnitsPx, 4);
    EXPECT_FALSE(k.IsPredefined());
    EXPECT_EQ(k.Value(), 4);
}

TEST(CssLength, UsesPercent) {
    TGlimmetCssLength mathThird = Math(Kind::mkMin, {{1, 0}, {2, 0}, {3, 9}});
    // Built with MakeCssLength because MakeCalcLength(5, 0) would turn into plain px and never
    // reach the calc case.
    TGlimmetCssLength calcNoPercent = MakeCssLength(Units::cssUnitsCalc, 5);
    TGlimmetCssLength predefinedPercent = MakeCssLength(Units::cssUnitsPercentage, 5);
    // The flag is set by hand over percentage units, so the row passes only if the keyword flag is
    // looked at before the units.
    predefinedPercent.predefined = true;
    struct Case {
        const char* what;
        TGlimmetCssLength length;
        bool expected;
    };
    // For a percentage the units alone decide, so 0 % still counts. A calc counts only with a
    // nonzero percent part, and a math function if one of its arguments has one, even the last.
    const Case cases[] = {
        {"percentage", MakeCssLength(Units::cssUnitsPercentage, 0), true},
        {"px", Px(5), false},
        {"calc with percent", MakeCalcLength(1, 2), true},
        {"calc without percent", calcNoPercent, false},
        {"math, percent in the third", mathThird, true},
        {"math, percent in the second", Math(Kind::mkMax, {{1, 0}, {2, 1}}), true},
        {"math, no percent", Math(Kind::mkMax, {{1, 0}, {2, 0}}), false},
        {"keyword", predefinedPercent, false},
    };
    for (const Case& c : cases) EXPECT_EQ(c.length.UsesPercent(), c.expected) << c.what;
}

TEST(CssLength, SanitizeAndAbsoluteUnits) {
    EXPECT_EQ(SanitizeLength(kNaN), 0);
    EXPECT_EQ(SanitizeLength(kInf), 10000000);
    EXPECT_EQ(SanitizeLength(-kInf), -10000000);
    // A float holds 10000001 exactly, so this value really is above the limit by one and not
    // rounded onto it.
    EXPECT_EQ(SanitizeLength(10000001), 10000000);
    EXPECT_EQ(SanitizeLength(-12.25f), -12.25f);

    struct Case {
        Units units;
        float value, px;
    };
    // All rows follow from 96 px to the inch: 72 pt, 2.54 cm and 25.4 mm are each one inch, 1 pc
    // is a sixth of it, and -3 pt is -3 * 96 / 72 = -4.
    const Case cases[] = {
        {Units::cssUnitsIn, 1, 96},   {Units::cssUnitsPt, 72, 96}, {Units::cssUnitsPc, 1, 16},
        {Units::cssUnitsCm, 2.54f, 96}, {Units::cssUnitsMm, 25.4f, 96}, {Units::cssUnitsPt, -3, -4},
    };
    for (const Case& c : cases) {
        // Starts at -1 so that a call which doesn't write its output can't pass.
        float px = -1;
        EXPECT_TRUE(AbsoluteUnitToPx(c.units, px, c.value)) << int(c.units);
        // Compared with a small tolerance because 2.54 and 25.4 have no exact binary form.
        EXPECT_FLOAT_EQ(px, c.px) << int(c.units);
    }
    // Walks the enumeration by number up to cssUnitsCalc; a unit added after it would not be
    // covered. The units skipped are the ones converted above, and the others must return false
    // and set px to 0.
    for (int u = 0; u <= int(Units::cssUnitsCalc); ++u) {
        const Units units = static_cast<Units>(u);
        if (units == Units::cssUnitsIn || units == Units::cssUnitsCm || units == Units::cssUnitsMm ||
            units == Units::cssUnitsPt || units == Units::cssUnitsPc)
            continue;
        float px = -1;
        EXPECT_FALSE(AbsoluteUnitToPx(units, px, 1)) << u;
        EXPECT_EQ(px, 0) << u;
    }
}

TEST(CssLength, ParserUnitListMapsToTheEnumeration) {
    // Item i of the list is unit i + 1.
    std::string_view list = kCssUnitList;
    // A sample of names spread over the list. An item inserted, removed or moved in the list or in
    // the enumeration alone shifts the units after it and fails here.
    const std::pair<std::string_view, Units> spots[] = {
        {"%", Units::cssUnitsPercentage}, {"px", Units::cssUnitsPx}, {"rem", Units::cssUnitsRem},
        {"fr", Units::cssUnitsFr}, {"cqmax", Units::cssUnitsCqmax},
    };
    int32_t index = 0;
    size_t start = 0;
    int found = 0;
    // Splits at semicolons. find returns npos for the last item and min turns that into the list's
    // end, after which start is one past the size and the loop stops. A trailing semicolon would
    // add one empty item and break the final count.
    while (start <= list.size()) {
        const size_t end = std::min(list.find(';', start), list.size());
        const std::string_view item = list.substr(start, end - start);
        for (const auto& [name, units] : spots)
            if (item == name) {
                EXPECT_EQ(index + 1, int(units)) << name;
                ++found;
            }
        ++index;
        start = end + 1;
    }
    // A name missing from the list would skip its check silently, so the number of matches is
    // checked as well.
    EXPECT_EQ(found, 5);
    // The number of items equals the value of cssUnitsCqmax, which makes cqmax the last item.
    EXPECT_EQ(index, int(Units::cssUnitsCqmax));
}
