// Validating and parsing one animation element: a text that breaks a rule refuses the whole
// element, which then has no effect.

#include <algorithm>
#include <cmath>

#include "html/base/Glimmet.Utils.h"
#include "html/svg/Glimmet.SvgAnimation.h"
#include "html/svg/Glimmet.SvgValues.h"
#include "platform/rtl/Rtl.Text.h"

namespace quenvail::html {

namespace {

// Turns the attribute texts of one animation element into typed timing, values, key times and
// splines. ParseAnimation runs the steps in a fixed order, because each reads fields of the
// animation that earlier ones have set: the value kind decides how values are parsed, and the
// values decide the calculation mode and how many key times are needed. ValueTexts carries the
// chosen texts and the way they combine between the middle steps. A step that returns false ends
// the parse and leaves the animation partly filled, so the caller must not use it. Some unreadable
// texts, such as a bad duration or repeat count, fall back to a default instead of refusing.
constexpr double kMinSimpleDur = 0.001;
constexpr double kMaxRepeatCount = 10'000'000;

bool IsColorAttribute(std::string_view lowerName) {
    return InList(lowerName, "fill;stroke;stop-color;color;flood-color;lighting-color");
}

bool SameTrimmedText(std::string_view text, std::string_view keyword) {
    return rtl::SameText(TrimSvgBlanks(text), keyword);
}

bool ParseTransformType(const TGlimmetSvgAnimSource& source, TGlimmetSvgTransformType& type) {
    const std::string lower = LowerCaseAscii(TrimSvgBlanks(source.TypeText));
    // The index found here is cast to TGlimmetSvgTransformType, so the names must stay in the
    // order of its enumerators.
    static constexpr std::string_view kNames[] = {"translate", "scale", "rotate", "skewx", "skewy"};
    if (lower.empty()) {
        type = TGlimmetSvgTransformType::Translate;
        return true;
    }
    for (size_t i = 0; i < std::size(kNames); ++i)
        if (lower == kNames[i]) {
            type = static_cast<TGlimmetSvgTransformType>(i);
            return true;
        }
    return false;
}

// The element's attribute name and, for animateTransform, its type.
bool ParseTargetAttribute(TGlimmetSvgAnimation& animation) {
    // The name is stored with its case kept; the lower-cased copy serves only the checks below.
    animation.AttrName = std::string(TrimSvgBlanks(animation.Source.AttributeNameText));
    const std::string name = LowerCaseAscii(animation.AttrName);
    if (animation.Target == nullptr || name.empty() || InList(name, "id;class;style;href") || name.starts_with("on"))
        return false;
    switch (animation.Source.Kind) {
        case TGlimmetSvgAnimKind::AnimateTransform:
            return InList(name, "transform;gradienttransform;patterntransform") &&
                   ParseTransformType(animation.Source, animation.TransformType);
        case TGlimmetSvgAnimKind::Animate:
            // A plain animate may not target transform, which is left to animateTransform; a set
            // may.
            return name != "transform";
        case TGlimmetSvgAnimKind::Set:
            return true;
    }
    return false;
}

bool ParseTiming(TGlimmetSvgAnimation& animation) {
    const TGlimmetSvgAnimSource& source = animation.Source;
    // A duration that cannot be read becomes infinite, while one that is read but lies below the
    // minimum, zero included, refuses the element.
    if (!ParseClockValue(source.DurText, animation.SimpleDur)) animation.SimpleDur = HUGE_VAL;
    if (animation.SimpleDur < kMinSimpleDur) return false;

    // 0 stands for no usable count. Unreadable text leaves it at 0, but a readable count of zero
    // or less refuses the element.
    animation.RepeatCount = 0;
    double count = 0;
    if (SameTrimmedText(source.RepeatCountText, "indefinite")) {
        animation.RepeatCount = HUGE_VAL;
    } else if (ParseAnimNumber(TrimSvgBlanks(source.RepeatCountText), count)) {
        if (count <= 0) return false;
        animation.RepeatCount = std::min(count, kMaxRepeatCount);
    }

    animation.RepeatDur = 0;
    double repeatDur = 0;
    if (ParseClockValue(source.RepeatDurText, repeatDur)) {
        if (repeatDur <= 0) return false;
        animation.RepeatDur = repeatDur;
    }

    // A blank begin means one start at time 0, and an unreadable one refuses the element. The
    // result for the end list is ignored, so a bad end text does not refuse.
    if (TrimSvgBlanks(source.BeginText).empty())
        animation.Begins = {0};
    else if (!ParseTimeList(source.BeginText, animation.Begins))
        return false;
    (void)ParseTimeList(source.EndText, animation.Ends);

    animation.Freeze = SameTrimmedText(source.FillText, "freeze");
    animation.Additive = SameTrimmedText(source.AdditiveText, "sum");
    animation.Accumulate = SameTrimmedText(source.AccumulateText, "sum");
    return true;
}

// What the value texts are and how they combine.
struct ValueTexts {
    TGlimmetSvgStringArray texts;
    size_t first = 0;        // texts before it are not parsed
    bool toAnimation = false;
    bool byAnimation = false;
    bool fromByAnimation = false;
};

// Picks the texts by precedence: a set uses only its to text; otherwise a values list wins over
// to, and to wins over by. It may change Additive and Accumulate, so it has to run after
// ParseTiming, which would overwrite them.
bool CollectValueTexts(TGlimmetSvgAnimation& animation, const TGlimmetSvgAnimCallbacks& callbacks, ValueTexts& out) {
    const TGlimmetSvgAnimSource& source = animation.Source;
    const TGlimmetSvgAnimKind kind = source.Kind;
    if (kind == TGlimmetSvgAnimKind::Set) {
        if (source.ToText.empty()) return false;
        out.texts = {source.ToText};
        animation.Additive = false;
        animation.Accumulate = false;
        return true;
    }
    if (!TrimSvgBlanks(source.ValuesText).empty()) {
        out.texts = SplitSemicolonList(source.ValuesText, kMaxAnimListItems);
        return !out.texts.empty();
    }
    if (!source.ToText.empty()) {
        out.texts = {source.FromText, source.ToText};
        if (source.FromText.empty()) {
            // Without a from text, a plain animate starts at the attribute's base value. Target
            // can be dereferenced because ParseTargetAttribute has already refused a null one.
            out.toAnimation = true;
            if (kind == TGlimmetSvgAnimKind::Animate && callbacks.GetBaseValue)
                out.texts[0] = callbacks.GetBaseValue(*animation.Target, animation.AttrName);
            animation.Additive = false;
            animation.Accumulate = false;
        }
    } else if (!source.ByText.empty()) {
        out.texts = {source.FromText, source.ByText};
        out.fromByAnimation = !source.FromText.empty();
        out.byAnimation = source.FromText.empty();
        // A lone by text describes a change from zero, so it must be added to what lies below,
        // whatever the additive text says.
        if (out.byAnimation) animation.Additive = true;
    } else {
        return false;
    }
    // With first at 1, the empty text 0 is not parsed, and ParseValues builds entry 0 from entry 1
    // instead.
    out.first = out.byAnimation || (out.toAnimation && kind == TGlimmetSvgAnimKind::AnimateTransform) ? 1 : 0;
    return true;
}

// Tried on the texts that will be parsed (not the base value of a to animation).
TGlimmetSvgValueKind DecideValueKind(const TGlimmetSvgAnimation& animation, const TGlimmetSvgAnimCallbacks& callbacks,
                                     const ValueTexts& values) {
    if (animation.Source.Kind == TGlimmetSvgAnimKind::Set) return TGlimmetSvgValueKind::Text;
    if (animation.Source.Kind == TGlimmetSvgAnimKind::AnimateTransform) return TGlimmetSvgValueKind::Numbers;
    // Skipping text 0 of a to animation keeps an unreadable base value from turning readable
    // numbers into the Text kind.
    const size_t start = std::max<size_t>(values.first, values.toAnimation ? 1 : 0);
    if (IsColorAttribute(LowerCaseAscii(animation.AttrName)) && callbacks.ParseColor) {
        // One text that is not a colour drops the Color kind for all of them, and the number test
        // below is tried next. The parsed colours are discarded; ParseValue reads them again.
        bool all = true;
        TGlimmetWebColor colour;
        for (size_t i = start; i < values.texts.size() && all; ++i) all = callbacks.ParseColor(values.texts[i], colour);
        if (all) return TGlimmetSvgValueKind::Color;
    }
    TGlimmetSvgAnimValue reference;
    for (size_t i = start; i < values.texts.size(); ++i) {
        TGlimmetSvgAnimValue value;
        if (!ParseAnimNumbers(values.texts[i], value)) return TGlimmetSvgValueKind::Text;
        if (i == start) {
            // The first text sets the pattern: a later one with another count or unit, say three
            // numbers after two, makes the whole animation Text.
            reference = std::move(value);
        } else if (value.Numbers.size() != reference.Numbers.size() || value.Unit != reference.Unit) {
            return TGlimmetSvgValueKind::Text;
        }
    }
    return TGlimmetSvgValueKind::Numbers;
}

// These counts match what TransformMatrix reads: two for translate and scale, an angle and a
// centre point for rotate, one angle for a skew.
size_t TransformNumberCount(TGlimmetSvgTransformType type) {
    switch (type) {
        case TGlimmetSvgTransformType::Translate:
        case TGlimmetSvgTransformType::Scale:
            return 2;
        case TGlimmetSvgTransformType::Rotate:
            return 3;
        case TGlimmetSvgTransformType::SkewX:
        case TGlimmetSvgTransformType::SkewY:
            return 1;
    }
    return 1;
}

bool ParseValue(const TGlimmetSvgAnimation& animation, const TGlimmetSvgAnimCallbacks& callbacks, std::string_view text,
                TGlimmetSvgAnimValue& value, int32_t& numberBudget) {
    value = TGlimmetSvgAnimValue{};
    value.Text = std::string(text);
    switch (animation.ValueKind) {
        case TGlimmetSvgValueKind::Numbers:
            if (!ParseAnimNumbers(text, value)) return false;
            break;
        case TGlimmetSvgValueKind::Color:
            if (!callbacks.ParseColor || !callbacks.ParseColor(text, value.Color)) return false;
            break;
        case TGlimmetSvgValueKind::Text:
            break;
    }
    if (animation.Source.Kind == TGlimmetSvgAnimKind::AnimateTransform) {
        // A single scale factor applies to both axes, so "2" becomes 2, 2. This must precede the
        // resize, which would pad it to 2, 0. Other types are padded with zeros, so a rotate of 45
        // becomes 45, 0, 0, and surplus numbers are cut off.
        if (animation.TransformType == TGlimmetSvgTransformType::Scale && value.Numbers.size() == 1)
            value.Numbers.push_back(value.Numbers[0]);
        value.Numbers.resize(TransformNumberCount(animation.TransformType), 0);
        value.Unit.clear();
    }
    // The budget belongs to the caller and is charged after padding, so it counts the numbers
    // actually stored.
    numberBudget -= static_cast<int32_t>(value.Numbers.size());
    return numberBudget >= 0;
}

bool ParseValues(TGlimmetSvgAnimation& animation, const TGlimmetSvgAnimCallbacks& callbacks, const ValueTexts& values,
                 int32_t& numberBudget) {
    animation.Values.assign(values.texts.size(), TGlimmetSvgAnimValue{});
    for (size_t i = values.first; i < values.texts.size(); ++i) {
        if (ParseValue(animation, callbacks, values.texts[i], animation.Values[i], numberBudget)) continue;
        // Only the base value of a to animation may fail. If it failed by exhausting the budget,
        // the budget stays negative and the next text is refused anyway.
        if (i != 0 || !values.toAnimation) return false;
        // A base value that does not parse: no numbers, a transparent colour.
        animation.Values[0].Numbers.clear();
        animation.Values[0].Color = TransparentColor;
    }
    TGlimmetSvgAnimValue& entry0 = animation.Values[0];
    // Builds a start value shaped like the end value, with the same count and unit, so that the
    // two can be interpolated. A by of 5 runs from 0 to 5, while a scale to 3 starts at 1, the
    // factor that changes nothing. Colours start fully transparent with zero channels.
    if (values.first == 1 || (values.toAnimation && animation.ValueKind == TGlimmetSvgValueKind::Numbers &&
                              entry0.Numbers.size() != animation.Values[1].Numbers.size())) {
        const bool scaleFromOne = values.toAnimation && animation.Source.Kind == TGlimmetSvgAnimKind::AnimateTransform &&
                                  animation.TransformType == TGlimmetSvgTransformType::Scale;
        entry0 = animation.Values[1];
        std::fill(entry0.Numbers.begin(), entry0.Numbers.end(), scaleFromOne ? 1.0 : 0.0);
        entry0.Color = MakeWebColor(0, 0, 0, 0);
    }
    // The by text is an offset, so the end becomes from plus by: from 10 by 5 runs from 10 to 15.
    // Both entries must already be parsed.
    if (values.fromByAnimation) {
        TGlimmetSvgAnimValue& entry1 = animation.Values[1];
        for (size_t k = 0; k < entry1.Numbers.size() && k < entry0.Numbers.size(); ++k)
            entry1.Numbers[k] = ClampAnimNumber(entry0.Numbers[k] + entry1.Numbers[k]);
    }
    return true;
}

TGlimmetSvgCalcMode DecideCalcMode(const TGlimmetSvgAnimation& animation) {
    const std::string mode = LowerCaseAscii(TrimSvgBlanks(animation.Source.CalcModeText));
    // Text cannot be interpolated and a single value has nothing to move to. Every other mode
    // therefore has at least two values, which ParseKeyTimes and ParseKeySplines rely on when they
    // use the count minus one.
    if (animation.ValueKind == TGlimmetSvgValueKind::Text || animation.Values.size() == 1 || mode == "discrete")
        return TGlimmetSvgCalcMode::Discrete;
    if (mode == "paced") return TGlimmetSvgCalcMode::Paced;
    if (mode == "spline") return TGlimmetSvgCalcMode::Spline;
    return TGlimmetSvgCalcMode::Linear;
}

bool ParseKeyTimes(TGlimmetSvgAnimation& animation) {
    const size_t n = animation.Values.size();
    const bool discrete = animation.CalcMode == TGlimmetSvgCalcMode::Discrete;
    animation.KeyTimes.assign(n, 0);
    // Paced mode ignores the key times text and spaces the values by distance travelled: values 0,
    // 10 and 40 get times 0, 0.25 and 1. If no value differs from the one before, the times are
    // spread evenly, which avoids dividing by zero.
    if (animation.CalcMode == TGlimmetSvgCalcMode::Paced) {
        // Rotations are paced by their angle alone; a moving centre does not count.
        const bool firstOnly = animation.Source.Kind == TGlimmetSvgAnimKind::AnimateTransform &&
                               animation.TransformType == TGlimmetSvgTransformType::Rotate;
        TGlimmetSvgNumberArray distance(n, 0);
        for (size_t i = 1; i < n; ++i)
            distance[i] = distance[i - 1] +
                          AnimValueDistance(animation.Values[i - 1], animation.Values[i], animation.ValueKind, firstOnly);
        for (size_t i = 0; i < n; ++i)
            animation.KeyTimes[i] = distance[n - 1] > 0 ? distance[i] / distance[n - 1] : double(i) / double(n - 1);
        return true;
    }
    if (TrimSvgBlanks(animation.Source.KeyTimesText).empty()) {
        // Discrete values each hold an equal share, so four start at 0, 0.25, 0.5 and 0.75. In the
        // other modes the last value falls on 1, so three get 0, 0.5 and 1.
        for (size_t i = 0; i < n; ++i) animation.KeyTimes[i] = double(i) / double(discrete ? n : n - 1);
        return true;
    }
    const TGlimmetSvgStringArray pieces = SplitSemicolonList(animation.Source.KeyTimesText, kMaxAnimListItems);
    if (pieces.size() != n) return false;
    for (size_t i = 0; i < n; ++i) {
        double time = 0;
        if (!ParseAnimNumber(pieces[i], time) || time < 0 || time > 1) return false;
        // Equal neighbours are allowed; only a step backwards refuses the element.
        if (i > 0 && time < animation.KeyTimes[i - 1]) return false;
        animation.KeyTimes[i] = time;
    }
    // A discrete list may end before 1, since its last value holds from its key time onwards.
    return animation.KeyTimes[0] == 0 && (discrete || animation.KeyTimes[n - 1] == 1);
}

bool ParseKeySplines(TGlimmetSvgAnimation& animation) {
    animation.KeySplines.clear();
    if (animation.CalcMode != TGlimmetSvgCalcMode::Spline) return true;
    const TGlimmetSvgStringArray pieces = SplitSemicolonList(animation.Source.KeySplinesText, kMaxAnimListItems);
    // One spline belongs to each interval between neighbouring values, so there is one fewer than
    // the values. In other modes the text is not even looked at.
    if (pieces.size() != animation.Values.size() - 1) return false;
    for (const std::string& piece : pieces) {
        TGlimmetSvgAnimValue numbers;
        if (!ParseAnimNumbers(piece, numbers) || numbers.Numbers.size() != 4 || !numbers.Unit.empty()) return false;
        const TGlimmetSvgNumberArray& v = numbers.Numbers;
        // The first and third numbers are the control points' positions along the time axis;
        // keeping them within 0 to 1 gives the curve a single output for each time. The other two
        // may overshoot.
        animation.KeySplines.push_back({std::clamp(v[0], 0.0, 1.0), v[1], std::clamp(v[2], 0.0, 1.0), v[3]});
    }
    return true;
}

}  // namespace

// Straight-line distance between two values: from 0, 0 to 3, 4 it is 5. Numbers beyond the shorter
// list are ignored, colours are compared without alpha, and texts are always 0 apart.
double AnimValueDistance(const TGlimmetSvgAnimValue& a, const TGlimmetSvgAnimValue& b, TGlimmetSvgValueKind kind,
                         bool firstOnly) {
    double sum = 0;
    switch (kind) {
        case TGlimmetSvgValueKind::Numbers: {
            const size_t count = std::min({a.Numbers.size(), b.Numbers.size(), firstOnly ? size_t{1} : SIZE_MAX});
            for (size_t k = 0; k < count; ++k) sum += (a.Numbers[k] - b.Numbers[k]) * (a.Numbers[k] - b.Numbers[k]);
            break;
        }
        case TGlimmetSvgValueKind::Color: {
            const double dr = double(a.Color.red) - b.Color.red;
            const double dg = double(a.Color.green) - b.Color.green;
            const double db = double(a.Color.blue) - b.Color.blue;
            sum = dr * dr + dg * dg + db * db;
            break;
        }
        case TGlimmetSvgValueKind::Text:
            break;
    }
    return ClampAnimNumber(std::sqrt(sum));
}

bool ParseAnimation(TGlimmetSvgAnimation& animation, const TGlimmetSvgAnimCallbacks& callbacks, int32_t& numberBudget) {
    if (!ParseTargetAttribute(animation) || !ParseTiming(animation)) return false;
    ValueTexts values;
    if (!CollectValueTexts(animation, callbacks, values)) return false;
    animation.ValueKind = DecideValueKind(animation, callbacks, values);
    // ParseValues adds from and by only for number lists, so a from with a by of any other kind is
    // refused. A lone by also works for colours, which are added when the animations are composed,
    // but not for text.
    if (values.fromByAnimation && animation.ValueKind != TGlimmetSvgValueKind::Numbers) return false;
    if (values.byAnimation && animation.ValueKind == TGlimmetSvgValueKind::Text) return false;
    if (!ParseValues(animation, callbacks, values, numberBudget)) return false;
    animation.CalcMode = DecideCalcMode(animation);
    return ParseKeyTimes(animation) && ParseKeySplines(animation);
}

}  // namespace quenvail::html
