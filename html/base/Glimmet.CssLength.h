#pragma once
// A CSS length as it travels from the parser to layout: a number with a unit, a keyword
// in the place of a length, a calc() sum of pixels and percent, or a min(), max() or
// clamp() of up to three such sums. Percentages and the math functions are resolved
// against a base here; font- and viewport-relative units are the document's business.

#include <cmath>
#include <cstdint>

namespace quenvail::html {

enum class TGlimmetCssUnits : uint8_t {
    cssUnitsNone = 0,
    cssUnitsPercentage = 1,
    cssUnitsIn = 2,
    cssUnitsCm = 3,
    cssUnitsMm = 4,
    cssUnitsEm = 5,
    cssUnitsEx = 6,
    cssUnitsPt = 7,
    cssUnitsPc = 8,
    cssUnitsPx = 9,
    cssUnitsVw = 10,
    cssUnitsVh = 11,
    cssUnitsVmin = 12,
    cssUnitsVmax = 13,
    cssUnitsRem = 14,
    cssUnitsCh = 15,
    cssUnitsFr = 16,
    cssUnitsCqw = 17,
    cssUnitsCqh = 18,
    cssUnitsCqi = 19,
    cssUnitsCqb = 20,
    cssUnitsCqmin = 21,
    cssUnitsCqmax = 22,
    cssUnitsCalc = 23,
};

// The parser's unit list: item i is unit i + 1.
inline constexpr const char* kCssUnitList = "%;in;cm;mm;em;ex;pt;pc;px;vw;vh;vmin;vmax;rem;ch;fr;cqw;cqh;cqi;cqb;cqmin;cqmax";

enum class TGlimmetMathKind : uint8_t { mkNone = 0, mkMin = 1, mkMax = 2, mkClamp = 3 };

struct TGlimmetCssLength {
    float value = 0;        // for calc and math: the pixel part of the (first) argument
    float percentPart = 0;  // for calc and math: the percent part of the (first) argument
    int32_t keywordIndex = 0;
    TGlimmetCssUnits units = TGlimmetCssUnits::cssUnitsNone;
    bool predefined = false;
    TGlimmetMathKind mathKind = TGlimmetMathKind::mkNone;
    // One byte beside the other small fields: a record of 32 bytes, which every declared
    // value of a style holds.
    uint8_t argCount = 0;
    float pixelParts[2] = {0, 0};    // the second and third math argument
    float percentParts[2] = {0, 0};

    bool IsPredefined() const { return predefined; }
    int32_t PredefinedIndex() const { return predefined ? keywordIndex : 0; }
    float Value() const { return predefined ? 0.0f : value; }
    float PercentPart() const { return percentPart; }
    TGlimmetCssUnits Units() const { return units; }
    bool IsCalc() const;
    bool IsMath() const;
    bool UsesPercent() const;
    void SetValue(TGlimmetCssUnits newUnits, float newValue);
    void SetPredefined(int32_t index);
    // Pixels against a percentage base; other units come back unconverted. Inline below:
    // every box's paddings, borders and margins pass through it at each of its layouts.
    static float CalcPercent(const TGlimmetCssLength& length, float base);
    // CalcPercent of a calc() or math function value.
    static float CalcExpression(const TGlimmetCssLength& length, float base);
};

struct TGlimmetCssSize {
    TGlimmetCssLength width, height;
};

TGlimmetCssLength MakeCssLength(TGlimmetCssUnits units, float value);
TGlimmetCssLength MakeCalcLength(float px, float percent);
// highIndex + 1 arguments (at most 3), each a pixel part and a percent part.
TGlimmetCssLength MakeMathLength(TGlimmetMathKind kind, const float* pixelParts, int32_t highIndex,
                                 const float* percentParts);
TGlimmetCssLength MakePredefinedLength(int32_t index);
TGlimmetCssSize MakeCssSize(const TGlimmetCssLength& width, const TGlimmetCssLength& height);
// Not-a-number gives 0; clamped to -10000000 .. 10000000. Inline: building the render tree
// sanitises every length of every box.
inline float SanitizeLength(float x) {
    constexpr float kLimit = 10000000.0f;
    if (std::isnan(x)) return 0;
    return x < -kLimit ? -kLimit : (kLimit < x ? kLimit : x);
}
inline float TGlimmetCssLength::CalcPercent(const TGlimmetCssLength& length, float base) {
    if (length.predefined) return 0;
    if (length.mathKind != TGlimmetMathKind::mkNone || length.units == TGlimmetCssUnits::cssUnitsCalc)
        return CalcExpression(length, base);
    if (length.units == TGlimmetCssUnits::cssUnitsPercentage) return SanitizeLength(base * length.value / 100.0f);
    return SanitizeLength(length.value);
}
// in, cm, mm, pt and pc at 96 pixels per inch; false and 0 for every other unit.
bool AbsoluteUnitToPx(TGlimmetCssUnits units, float& px, float value);

}  // namespace quenvail::html
