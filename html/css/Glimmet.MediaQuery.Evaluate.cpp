// Evaluation of parsed media queries against the features the host reports. Hover,
// pointer and reduced motion are not asked of the host: the program runs on a desktop
// with a mouse, so they answer hover, fine and no-preference.
//
// Conditions nest only through parenthesis blocks, which the parser cuts at its nesting
// limit, so the recursion from condition to parenthesised item and back is bounded by it.

#include "html/css/Glimmet.MediaQuery.h"

#include <algorithm>
#include <string_view>

#include "html/base/Glimmet.StringIds.h"

namespace quenvail::html {

using enum TGlimmetMediaResult;

namespace {

TGlimmetMediaResult FromBool(bool value) { return value ? mrTrue : mrFalse; }

// The interned keywords the environment answers with.
struct TEnvironmentKeywords {
    float Portrait = static_cast<float>(GetStringId("portrait"));
    float Landscape = static_cast<float>(GetStringId("landscape"));
    float Light = static_cast<float>(GetStringId("light"));
    float Dark = static_cast<float>(GetStringId("dark"));
    float Hover = static_cast<float>(GetStringId("hover"));
    float Fine = static_cast<float>(GetStringId("fine"));
    float NoPreference = static_cast<float>(GetStringId("no-preference"));
};

const TEnvironmentKeywords& EnvironmentKeywords() {
    static const TEnvironmentKeywords keywords;
    return keywords;
}

// A length in viewport units, scaled by the viewport being evaluated rather than taken as
// pixels, so that a query reads the same as the same length in a style rule.
float ResolveViewportUnit(float value, TGlimmetMfViewportUnit unit, const TGlimmetMediaFeatures& features) {
    switch (unit) {
        case TGlimmetMfViewportUnit::vuVw: return value * features.width / 100;
        case TGlimmetMfViewportUnit::vuVh: return value * features.height / 100;
        case TGlimmetMfViewportUnit::vuVmin: return value * std::min(features.width, features.height) / 100;
        case TGlimmetMfViewportUnit::vuVmax: return value * std::max(features.width, features.height) / 100;
        default: return value;
    }
}

// The ratio of a width to a height; false when both are 0, where no ratio exists.
bool AspectRatio(float width, float height, float& ratio) {
    if (height == 0) {
        if (!(width > 0)) return false;
        ratio = 1e9f;
        return true;
    }
    ratio = width / height;
    return true;
}

// The environment's value of the feature; false when it has none, which fails the test.
bool EnvironmentValue(std::string_view name, const TGlimmetMediaFeatures& features, float& value) {
    const TEnvironmentKeywords& keywords = EnvironmentKeywords();
    if (name == "width") value = features.width;
    else if (name == "height") value = features.height;
    else if (name == "device-width") value = features.deviceWidth;
    else if (name == "device-height") value = features.deviceHeight;
    else if (name == "aspect-ratio") return AspectRatio(features.width, features.height, value);
    else if (name == "device-aspect-ratio") return AspectRatio(features.deviceWidth, features.deviceHeight, value);
    else if (name == "orientation") value = features.height >= features.width ? keywords.Portrait : keywords.Landscape;
    else if (name == "prefers-color-scheme") value = features.darkColorScheme ? keywords.Dark : keywords.Light;
    else if (name == "hover" || name == "any-hover") value = keywords.Hover;
    else if (name == "pointer" || name == "any-pointer") value = keywords.Fine;
    else if (name == "prefers-reduced-motion") value = keywords.NoPreference;
    else if (name == "resolution") value = features.resolution;
    else if (name == "color") value = static_cast<float>(features.color);
    else if (name == "color-index") value = static_cast<float>(features.colorIndex);
    else if (name == "monochrome") value = static_cast<float>(features.monochrome);
    else return false;
    return true;
}

}  // namespace

bool TGlimmetMediaFeature::Compare(float x, float value1, float value2) const {
    if (Operator2 == TGlimmetMfComparison::mcNone) return CompareMfValues(Operator1, x, value1);
    return CompareMfValues(Operator1, value1, x) && CompareMfValues(Operator2, x, value2);
}

TGlimmetMediaResult TGlimmetMediaFeature::Evaluate(const TGlimmetMediaFeatures& features) const {
    float x = 0;
    if (!EnvironmentValue(Name, features, x)) return mrFalse;
    const float value1 = ResolveViewportUnit(Value1, Unit1, features);
    const float value2 = ResolveViewportUnit(Value2, Unit2, features);
    return FromBool(Compare(x, value1, value2));
}

TGlimmetMediaResult TGlimmetMediaInParens::Evaluate(const TGlimmetMediaFeatures& features) const {
    switch (Kind) {
        case TGlimmetMediaInParensKind::mpFeature: return Feature ? Feature->Evaluate(features) : mrUnknown;
        case TGlimmetMediaInParensKind::mpCondition: return Condition ? Condition->Evaluate(features) : mrUnknown;
        default: return mrUnknown;
    }
}

TGlimmetMediaResult TGlimmetMediaCondition::Evaluate(const TGlimmetMediaFeatures& features) const {
    switch (Operator) {
        case psid_not: return Items.empty() ? mrUnknown : Not3(Items.front()->Evaluate(features));
        case psid_and: {
            TGlimmetMediaResult result = mrTrue;
            for (const auto& item : Items) {
                result = And3(result, item->Evaluate(features));
                if (result == mrFalse) break;
            }
            return result;
        }
        case psid_or: {
            TGlimmetMediaResult result = mrFalse;
            for (const auto& item : Items) {
                result = Or3(result, item->Evaluate(features));
                if (result == mrTrue) break;
            }
            return result;
        }
        default: return mrFalse;
    }
}

TGlimmetMediaResult TGlimmetMediaQuery::Evaluate(const TGlimmetMediaFeatures& features) const {
    // Only "all", "print" and "screen" can match; the other listed types and unknown names
    // describe devices this program never renders for.
    constexpr int32_t kAll = 1, kPrint = 2, kScreen = 3;
    const bool typeMatches =
        MediaType == kAll || ((MediaType == kPrint || MediaType == kScreen) && MediaType == features.mediaType);
    TGlimmetMediaResult result = FromBool(typeMatches);
    if (typeMatches && Condition) result = And3(mrTrue, Condition->Evaluate(features));
    return Negated ? Not3(result) : result;
}

}  // namespace quenvail::html
