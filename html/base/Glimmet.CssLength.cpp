/*
 * Builds CSS lengths and turns calc() sums and math functions into pixels against a percentage
 * base. The Make functions fill the record; later the inline CalcPercent hands calc and math
 * values to CalcExpression, which resolves them and sanitises the result. A math function keeps
 * its first argument in value and percentPart and the others in the two part arrays, with argCount
 * telling how many are real.
 */
#include "html/base/Glimmet.CssLength.h"

#include <algorithm>
#include <cmath>

#include "platform/rtl/Rtl.Exceptions.h"

namespace quenvail::html {

namespace {

float PercentOf(float base, float percent) { return base * percent / 100.0f; }

// The two-argument forms of the math functions: a tie or a comparison with not-a-number
// gives the second argument.
float MinOf(float a, float b) { return a < b ? a : b; }
float MaxOf(float a, float b) { return a > b ? a : b; }

// Each argument is a percent of the base plus pixels. For min(50%, 300px, 10% + 20px) and a base
// of 400 the three are 200, 300 and 60, and the result is 60.
float ResolveMath(const TGlimmetCssLength& length, float base) {
    const float v1 = PercentOf(base, length.percentPart) + length.value;
    const float v2 = PercentOf(base, length.percentParts[0]) + length.pixelParts[0];
    const float v3 = PercentOf(base, length.percentParts[1]) + length.pixelParts[1];
    switch (length.mathKind) {
        case TGlimmetMathKind::mkMin: {
            float result = v1;
            // argCount must be asked, because an unused slot resolves to 0 and would otherwise win
            // over any positive argument.
            if (length.argCount >= 2) result = MinOf(v1, v2);
            if (length.argCount >= 3 && v3 <= result) result = v3;
            return result;
        }
        case TGlimmetMathKind::mkMax: {
            float result = v1;
            if (length.argCount >= 2) result = MaxOf(v1, v2);
            if (length.argCount >= 3 && v3 >= result) result = v3;
            return result;
        }
        // The arguments are minimum, preferred value and maximum: clamp(100px, 50%, 300px) gives
        // 200 for a base of 400 and 300 for a base of 1000. argCount is not read here, so all
        // three must be given.
        case TGlimmetMathKind::mkClamp:
            // The minimum wins over the maximum when they cross.
            return MaxOf(v1, MinOf(v2, v3));
        case TGlimmetMathKind::mkNone:
            break;
    }
    return v1;
}

}  // namespace

// Math lengths carry the calc unit too, so the unit alone does not tell a plain sum from min(),
// max() or clamp().
bool TGlimmetCssLength::IsCalc() const {
    return units == TGlimmetCssUnits::cssUnitsCalc && mathKind == TGlimmetMathKind::mkNone;
}

bool TGlimmetCssLength::IsMath() const { return mathKind != TGlimmetMathKind::mkNone; }

// A plain percentage counts even at 0%, while a calc or math value counts only when one of its
// percent parts is not 0.
bool TGlimmetCssLength::UsesPercent() const {
    if (predefined) return false;
    if (IsMath()) return percentPart != 0 || percentParts[0] != 0 || percentParts[1] != 0;
    return units == TGlimmetCssUnits::cssUnitsPercentage ||
           (units == TGlimmetCssUnits::cssUnitsCalc && percentPart != 0);
}

// The part arrays keep their old contents, which is harmless because they are read only while
// mathKind is set.
void TGlimmetCssLength::SetValue(TGlimmetCssUnits newUnits, float newValue) {
    value = newValue;
    units = newUnits;
    percentPart = 0;
    predefined = false;
    mathKind = TGlimmetMathKind::mkNone;
    argCount = 0;
}

// The old value and units stay in the record; Value, UsesPercent and CalcPercent test predefined
// before they look at them.
void TGlimmetCssLength::SetPredefined(int32_t index) {
    keywordIndex = index;
    predefined = true;
    percentPart = 0;
    mathKind = TGlimmetMathKind::mkNone;
    argCount = 0;
}

// calc(50% + 10px) with a base of 200 gives 110. Keywords are not tested here, since CalcPercent
// has already answered 0 for them.
float TGlimmetCssLength::CalcExpression(const TGlimmetCssLength& length, float base) {
    const float result = length.IsMath() ? ResolveMath(length, base) : PercentOf(base, length.percentPart) + length.value;
    return SanitizeLength(result);
}

TGlimmetCssLength MakeCssLength(TGlimmetCssUnits units, float value) {
    TGlimmetCssLength length;
    length.value = value;
    length.units = units;
    return length;
}

// A sum with only one part is stored as plain pixels or a plain percentage, so the calc unit is
// left for real mixtures. When both are 0 the result is 0px.
TGlimmetCssLength MakeCalcLength(float px, float percent) {
    if (percent == 0) return MakeCssLength(TGlimmetCssUnits::cssUnitsPx, px);
    if (px == 0) return MakeCssLength(TGlimmetCssUnits::cssUnitsPercentage, percent);
    TGlimmetCssLength length = MakeCssLength(TGlimmetCssUnits::cssUnitsCalc, px);
    length.percentPart = percent;
    return length;
}

// Both arrays must hold highIndex + 1 entries, or at least the first three; arguments after the
// third are dropped.
TGlimmetCssLength MakeMathLength(TGlimmetMathKind kind, const float* pixelParts, int32_t highIndex,
                                 const float* percentParts) {
    if (highIndex < 0) throw rtl::Exception("A math function needs at least one argument");
    const int32_t count = std::min(highIndex, 2) + 1;  // at most three, without overflow
    TGlimmetCssLength length = MakeCssLength(TGlimmetCssUnits::cssUnitsCalc, pixelParts[0]);
    length.percentPart = percentParts[0];
    length.mathKind = kind;
    length.argCount = static_cast<uint8_t>(count);
    // Argument 0 already sits in value and percentPart, hence the shift by one. min(10px, 50%)
    // ends with value 10, percentParts[0] 50 and argCount 2.
    for (int32_t i = 1; i < count; ++i) {
        length.pixelParts[i - 1] = pixelParts[i];
        length.percentParts[i - 1] = percentParts[i];
    }
    return length;
}

TGlimmetCssLength MakePredefinedLength(int32_t index) {
    TGlimmetCssLength length;
    length.keywordIndex = index;
    length.predefined = true;
    return length;
}

TGlimmetCssSize MakeCssSize(const TGlimmetCssLength& width, const TGlimmetCssLength& height) {
    return TGlimmetCssSize{width, height};
}

// perInch is how many of the unit make one inch, so 12pt becomes 12 * 96 / 72 = 16 pixels. Pixels
// themselves are not converted here and answer false.
bool AbsoluteUnitToPx(TGlimmetCssUnits units, float& px, float value) {
    float perInch;
    switch (units) {
        case TGlimmetCssUnits::cssUnitsIn: perInch = 1.0f; break;
        case TGlimmetCssUnits::cssUnitsCm: perInch = 2.54f; break;
        case TGlimmetCssUnits::cssUnitsMm: perInch = 25.4f; break;
        case TGlimmetCssUnits::cssUnitsPt: perInch = 72.0f; break;
        case TGlimmetCssUnits::cssUnitsPc: perInch = 6.0f; break;
        default:
            px = 0;
            return false;
    }
    px = value * 96.0f / perInch;
    return true;
}

}  // namespace quenvail::html
