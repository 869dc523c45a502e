// The features of media queries: a name alone, "name: value" with the min- and max-
// prefixes of range features, and the four range forms ("name < value", "value < name",
// "value < name < value" and the same with ">"). Values become the feature's canonical
// unit; lengths in viewport units keep their unit, to be scaled when evaluated.

#include "html/css/Glimmet.MediaQuery.Feature.h"

#include <initializer_list>
#include <limits>

#include "html/base/Glimmet.StringIds.h"
#include "html/base/Glimmet.Utils.h"

namespace quenvail::html {

namespace {

using TItems = TGlimmetCssTokenSpan;
using mediaquery::At;
using mediaquery::IsCode;
using enum TGlimmetMfComparison;

using mediaquery::kEqualsSign;
using mediaquery::kGreaterSign;
using mediaquery::kLessSign;
constexpr int32_t kColon = ':', kSolidus = '/';

// Tells FinishMediaFeature how to read the feature: Boolean has no value and gets its test there,
// Plain has one value and perhaps a prefix on the name, Range arrives with its operators already
// set.
enum class TFeatureForm : uint8_t { Boolean, Plain, Range };

// A comparison at pos: "=", or "<" or ">" directly followed by an optional "=".
bool ParseMfComparison(TItems items, size_t& pos, TGlimmetMfComparison& comparison, bool allowLess = true,
                       bool allowEqual = true, bool allowGreater = true) {
    const TGlimmetCssToken* token = At(items, pos);
    if (allowEqual && IsCode(token, kEqualsSign)) {
        comparison = mcEqual;
        pos += 1;
        return true;
    }
    // The flags limit which sign may start the comparison. On failure neither pos nor comparison
    // has changed.
    const bool less = allowLess && IsCode(token, kLessSign);
    const bool greater = allowGreater && IsCode(token, kGreaterSign);
    if (!less && !greater) return false;
    if (IsCode(At(items, pos + 1), kEqualsSign)) {
        comparison = less ? mcLessOrEqual : mcGreaterOrEqual;
        pos += 2;
    } else {
        comparison = less ? mcLess : mcGreater;
        pos += 1;
    }
    return true;
}

// Takes "<" and "<=". Switching allowEqual off rules out only a leading "=", not the one that
// follows the sign.
bool ParseMfLess(TItems items, size_t& pos, TGlimmetMfComparison& comparison) {
    return ParseMfComparison(items, pos, comparison, true, false, false);
}

// The counterpart for ">" and ">=".
bool ParseMfGreater(TItems items, size_t& pos, TGlimmetMfComparison& comparison) {
    return ParseMfComparison(items, pos, comparison, false, false, true);
}

void ReadMfVal(const TGlimmetCssToken& token, TMfVal& value) {
    value.TokenType = token.TokenType;
    value.Number = token.Number;
    value.IsNumberType = token.IsNumberType;
    // For a dimension the token's text is the unit, the number being held apart.
    value.Unit = token.TokenType == kCssDimension ? std::string(token.Text) : std::string();
    value.Text = token.Text;
}

// A number, dimension or ident; two non-negative numbers around "/" make a ratio, whose
// second number goes into ratio.
bool ParseMfValue(TItems items, size_t& pos, TMfVal& value, TMfVal& ratio) {
    const TGlimmetCssToken* token = At(items, pos);
    if (!token) return false;
    const int32_t type = token->TokenType;
    if (type != kCssNumber && type != kCssDimension && type != kCssIdent) return false;
    ReadMfVal(*token, value);
    // Looks two tokens ahead for a ratio: 16 / 9 puts 16 in value and 9 in ratio and moves pos by
    // 3. If the slash or a fitting divisor is lacking, only the first number is taken and ratio is
    // not written, so callers must pass ratio in cleared.
    const TGlimmetCssToken* divisor = At(items, pos + 2);
    if (token->TokenType == kCssNumber && token->Number >= 0 && IsCode(At(items, pos + 1), kSolidus) &&
        IsCode(divisor, kCssNumber) && divisor->Number >= 0) {
        ReadMfVal(*divisor, ratio);
        pos += 3;
    } else {
        pos += 1;
    }
    return true;
}

// A feature name in a range form: any ident but "infinite", which is a value.
bool ParseMfName(TItems items, size_t& pos, std::string& name) {
    const TGlimmetCssToken* token = At(items, pos);
    // Without this exception "infinite > resolution" would be read as name, operator, value, and
    // the form that starts with a value would never be tried.
    if (!token || token->TokenType != kCssIdent || EqualsLowerAscii(token->Text, "infinite")) return false;
    name = CssIdentLower(token);
    pos += 1;
    return true;
}

// Pixels per unit of the lengths a query accepts; the viewport units are kept as they are.
bool LengthUnit(std::string_view unit, double& pixels, TGlimmetMfViewportUnit& viewportUnit) {
    // One row per unit. Viewport units carry the factor 1, so 50vw stays 50 with its unit marked
    // vuVw; at a viewport width of 800 the evaluation then makes it 400. Font-relative units use
    // fixed sizes: em and rem count as 16 pixels, ex and ch as 8.
    struct TUnit {
        std::string_view Name;
        double Pixels;
        TGlimmetMfViewportUnit Viewport;
    };
    using enum TGlimmetMfViewportUnit;
    static constexpr TUnit kUnits[] = {
        {"px", 1, vuNone},
        {"in", 96, vuNone},
        {"cm", 37.79527559055118, vuNone},
        {"mm", 3.7795275590551185, vuNone},
        {"em", 16, vuNone},
        {"rem", 16, vuNone},
        {"ex", 8, vuNone},
        {"ch", 8, vuNone},
        {"pt", 1.3333333333333333, vuNone},
        {"pc", 16, vuNone},
        {"vw", 1, vuVw},
        {"vh", 1, vuVh},
        {"vmin", 1, vuVmin},
        {"vmax", 1, vuVmax},
    };
    for (const TUnit& known : kUnits) {
        if (EqualsLowerAscii(unit, known.Name)) {
            pixels = known.Pixels;
            viewportUnit = known.Viewport;
            return true;
        }
    }
    return false;
}

// The canonical unit is dots per inch, with 96 for one dppx: 2dppx gives 192.
bool ResolutionUnit(std::string_view unit, double& dotsPerInch) {
    if (EqualsLowerAscii(unit, "dpi")) dotsPerInch = 1;
    else if (EqualsLowerAscii(unit, "dpcm")) dotsPerInch = 2.54;
    else if (EqualsLowerAscii(unit, "dppx") || EqualsLowerAscii(unit, "x")) dotsPerInch = 96;
    else return false;
    return true;
}

// The value in the feature's canonical unit; false when the feature does not take it.
bool ConvertMfValue(const TMfInfo& info, const TMfVal& value, const TMfVal& ratio, float& result,
                    TGlimmetMfViewportUnit& viewportUnit) {
    // ParseMfValue writes ratio only when it has read a divisor, so a token type of 0 means there
    // was none.
    const bool hasRatio = ratio.TokenType != 0;
    viewportUnit = TGlimmetMfViewportUnit::vuNone;
    switch (info.ValueType) {
        case TMfValueType::vtLength: {
            if (hasRatio) return false;
            // A bare number is a length only when it is 0; 600 without a unit is refused.
            if (value.TokenType == kCssNumber) {
                result = 0;
                return value.Number == 0;
            }
            double pixels = 0;
            if (value.TokenType != kCssDimension || !LengthUnit(value.Unit, pixels, viewportUnit)) return false;
            result = static_cast<float>(value.Number * pixels);
            return true;
        }
        case TMfValueType::vtRatio: {
            // Written as a negated comparison so that a NaN is refused as well.
            if (value.TokenType != kCssNumber || !(value.Number >= 0)) return false;
            // A single number is a ratio over 1. A divisor of 0 gives infinity without dividing,
            // so 0/0 does not turn into a NaN, which would fail every ordered comparison.
            if (!hasRatio) result = value.Number;
            else if (ratio.Number == 0) result = std::numeric_limits<float>::infinity();
            else result = value.Number / ratio.Number;
            return true;
        }
        case TMfValueType::vtResolution: {
            if (hasRatio) return false;
            // Infinity lies above any finite resolution, so an upper bound of "infinite" admits
            // them all.
            if (value.TokenType == kCssIdent && EqualsLowerAscii(value.Text, "infinite")) {
                result = std::numeric_limits<float>::infinity();
                return true;
            }
            double dotsPerInch = 0;
            if (value.TokenType != kCssDimension || !(value.Number >= 0) || !ResolutionUnit(value.Unit, dotsPerInch))
                return false;
            result = static_cast<float>(value.Number * dotsPerInch);
            return true;
        }
        case TMfValueType::vtInteger: {
            if (hasRatio || value.TokenType != kCssNumber) return false;
            result = value.Number;
            return true;
        }
        case TMfValueType::vtKeyword: {
            if (hasRatio || value.TokenType != kCssIdent) return false;
            // Compared by text, so that an unknown word is never interned.
            const std::string lower = LowerCaseAscii(value.Text);
            for (const int32_t keyword : info.Keywords) {
                if (StringIdName(keyword) == lower) {
                    // The keyword's id travels as a float, like the ids the environment answers
                    // with, and the two are compared as numbers. This is exact as long as ids stay
                    // within 16777216.
                    result = static_cast<float>(keyword);
                    return true;
                }
            }
            return false;
        }
    }
    return false;
}

// Lets the boolean form find out which keyword stands for "nothing" in this feature.
bool HasKeyword(const TMfInfo& info, int32_t id) {
    for (const int32_t keyword : info.Keywords)
        if (keyword == id) return true;
    return false;
}

// Turns what was read into the test that Evaluate runs, checking the name and converting the
// values. The caller sets the name first, and for the range form the operators too. On false the
// feature may be half filled and must be dropped.
bool FinishMediaFeature(TGlimmetMediaFeature& feature, TFeatureForm form, const TMfVal& value1, const TMfVal& ratio1,
                        const TMfVal& value2 = {}, const TMfVal& ratio2 = {}) {
    if (form == TFeatureForm::Boolean) {
        const TMfInfo& info = LookupMediaFeature(feature.Name);
        if (!info.Valid) return false;
        // A feature alone is true unless its value is the feature's "nothing".
        feature.Operator1 = mcNotEqual;
        // For features that are not keywords the test is "not 0", so "(color)" holds when the host
        // reports a color value other than 0.
        feature.Value1 = 0;
        if (info.ValueType == TMfValueType::vtKeyword) {
            // Features that list no-preference among their keywords are tested against that; the
            // other keyword features are tested against none.
            const int32_t noPreference = GetStringId("no-preference");
            feature.Value1 = static_cast<float>(HasKeyword(info, noPreference) ? noPreference : psid_none);
        }
        return true;
    }
    if (form == TFeatureForm::Plain) {
        const std::string_view name = feature.Name;
        const bool isMin = name.starts_with("min-"), isMax = name.starts_with("max-");
        // The length test sends a bare "min-" or "max-" down the path for whole names, as nothing
        // would be left after the prefix.
        if (name.size() < 5 || (!isMin && !isMax)) {
            const TMfInfo& info = LookupMediaFeature(name);
            if (!info.Valid) return false;
            feature.Operator1 = mcEqual;
            return ConvertMfValue(info, value1, ratio1, feature.Value1, feature.Unit1);
        }
        // The prefixes bound range features only.
        const std::string_view base = name.substr(4);
        // The rest of the name is looked up without its prefix. "min-width: 600px" ends as width,
        // mcGreaterOrEqual, 600; a feature that is not of range type refuses the prefix.
        const TMfInfo& info = LookupMediaFeature(base);
        if (!info.Valid || info.FeatureType != TMfFeatureType::ftRange) return false;
        if (!ConvertMfValue(info, value1, ratio1, feature.Value1, feature.Unit1)) return false;
        feature.Operator1 = isMin ? mcGreaterOrEqual : mcLessOrEqual;
        // base is a view into feature.Name, so a separate string is built before the assignment.
        // Neither name nor base may be used after this line.
        feature.Name = std::string(base);
        return true;
    }
    // The name is looked up as written; range forms strip no prefix.
    const TMfInfo& info = LookupMediaFeature(feature.Name);
    if (!info.Valid || info.FeatureType != TMfFeatureType::ftRange) return false;
    if (!ConvertMfValue(info, value1, ratio1, feature.Value1, feature.Unit1)) return false;
    // A single comparison has no second value, so only a set Operator2 calls for converting one.
    return feature.Operator2 == mcNone || ConvertMfValue(info, value2, ratio2, feature.Value2, feature.Unit2);
}

// The range forms, tried in order; the first that reads to the end decides.
std::unique_ptr<TGlimmetMediaFeature> ParseRangeFeature(TItems items) {
    // One object serves all attempts. A failed attempt may leave a name behind, but each form
    // reads its own name before it can succeed, and the operators are set only after a full match.
    auto feature = std::make_unique<TGlimmetMediaFeature>();
    TMfVal value1, ratio1, value2, ratio2;
    // Moves the feature out, so it can be used once; each call is returned at once. A form that
    // fits the tokens but fails on its name or value gives nullptr, and no later form is tried.
    const auto finish = [&]() -> std::unique_ptr<TGlimmetMediaFeature> {
        if (!FinishMediaFeature(*feature, TFeatureForm::Range, value1, ratio1, value2, ratio2)) return nullptr;
        return std::move(feature);
    };
    TGlimmetMfComparison comparison1 = mcNone, comparison2 = mcNone;

    // name op value
    size_t pos = 0;
    // The name is read straight into the feature, and the match counts only if no token is left
    // over.
    if (ParseMfName(items, pos, feature->Name) && ParseMfComparison(items, pos, comparison1) &&
        ParseMfValue(items, pos, value1, ratio1) && pos == items.size()) {
        feature->Operator1 = comparison1;
        return finish();
    }
    // value op name
    pos = 0;
    // A ratio left from the attempt above would make a plain number here look like a fraction.
    value1 = ratio1 = {};
    if (ParseMfValue(items, pos, value1, ratio1) && ParseMfComparison(items, pos, comparison1) &&
        ParseMfName(items, pos, feature->Name) && pos == items.size()) {
        // Evaluation puts the feature on the left, so the sign is turned round: "400px < width" is
        // stored as width, mcGreater, 400.
        feature->Operator1 = FlipComparison(comparison1);
        return finish();
    }
    // value < name < value, value > name > value
    for (const auto parseSide : {ParseMfLess, ParseMfGreater}) {
        pos = 0;
        value1 = ratio1 = value2 = ratio2 = {};
        // The same side parser reads both signs, so "400px < width > 300px" matches in neither
        // pass.
        if (ParseMfValue(items, pos, value1, ratio1) && parseSide(items, pos, comparison1) &&
            ParseMfName(items, pos, feature->Name) && parseSide(items, pos, comparison2) &&
            ParseMfValue(items, pos, value2, ratio2) && pos == items.size()) {
            // Not flipped here, unlike the form above: with two operators Compare tests value1
            // against the feature first, then the feature against value2. "400px < width <= 700px"
            // becomes 400 < x and x <= 700.
            feature->Operator1 = comparison1;
            feature->Operator2 = comparison2;
            return finish();
        }
    }
    return nullptr;
}

}  // namespace

// Sorts the tokens by shape: one ident is the boolean form, a colon in second place the plain
// form, the rest a range. None of the readers skips blanks, so a whitespace token makes the form
// fail. The result is nullptr whenever the syntax, name or value does not fit.
std::unique_ptr<TGlimmetMediaFeature> ParseMediaFeature(TGlimmetCssTokenSpan items) {
    if (items.empty()) return nullptr;
    const TGlimmetCssToken* first = items[0].get();
    const TMfVal none;
    if (items.size() == 1) {
        if (first->TokenType != kCssIdent) return nullptr;
        auto feature = std::make_unique<TGlimmetMediaFeature>();
        feature->Name = CssIdentLower(first);
        if (!FinishMediaFeature(*feature, TFeatureForm::Boolean, none, none)) return nullptr;
        return feature;
    }
    if (items.size() >= 2 && first->TokenType == kCssIdent && IsCode(items[1].get(), kColon)) {
        size_t pos = 2;
        TMfVal value, ratio;
        // After a colon a failure is final; the tokens are not tried as a range.
        if (!ParseMfValue(items, pos, value, ratio) || pos != items.size()) return nullptr;
        auto feature = std::make_unique<TGlimmetMediaFeature>();
        feature->Name = CssIdentLower(first);
        if (!FinishMediaFeature(*feature, TFeatureForm::Plain, value, ratio)) return nullptr;
        return feature;
    }
    // The shortest range form is a name, a one-token sign and a value.
    if (items.size() < 3) return nullptr;
    return ParseRangeFeature(items);
}

}  // namespace quenvail::html
