// Composing the animations of one attribute: later animations override earlier ones, additive
// ones add to what lies below (starting from the element's own value), and transforms are
// multiplied into one matrix written after the element's own transform list.

#include <algorithm>

#include "html/base/Glimmet.Matrix.h"
#include "html/svg/Glimmet.SvgAnimation.Sampling.h"

namespace quenvail::html {

namespace {

// Composes, for a time t, what the animations of each group yield together, and turns that result
// into attribute text on demand. Evaluate passes each group to EvaluateGroup, which samples the
// group's animations in list order and builds the result in a scratch area shared by the groups.
// The group's stored result is replaced, and its cached text dropped, only when the new result
// differs. ValueText writes the text at the first request after such a change and hands out the
// cached copy until the next one.
TGlimmetMatrix TransformMatrix(TGlimmetSvgTransformType type, const TGlimmetSvgNumberArray& numbers) {
    // A missing number reads as 0, so the cases below need no length checks.
    const auto number = [&](size_t k) { return k < numbers.size() ? static_cast<float>(numbers[k]) : 0.0f; };
    switch (type) {
        case TGlimmetSvgTransformType::Translate:
            return MatrixTranslate(number(0), number(1));
        case TGlimmetSvgTransformType::Scale:
            return MatrixScale(number(0), number(1));
        case TGlimmetSvgTransformType::Rotate:
            return MatrixRotateAt(number(0), number(1), number(2));
        case TGlimmetSvgTransformType::SkewX:
            return MatrixSkew(number(0), 0);
        case TGlimmetSvgTransformType::SkewY:
            return MatrixSkew(0, number(0));
    }
    return MatrixIdentity();
}

void AppendMatrixText(std::string& out, const TGlimmetMatrix& m) {
    out += "matrix(";
    bool first = true;
    for (float field : {m.a, m.b, m.c, m.d, m.e, m.f}) {
        if (!first) out += ' ';
        first = false;
        AppendAnimNumber(out, field);
    }
    out += ')';
}

// Adds in int and stops at 255: 200 + 100 gives 255, where byte arithmetic would wrap to 44.
uint8_t AddBytes(uint8_t a, uint8_t b) { return static_cast<uint8_t>(std::min(255, int(a) + int(b))); }

void AddSample(TGlimmetSvgAnimValue& acc, const TGlimmetSvgAnimValue& sample, TGlimmetSvgValueKind kind) {
    if (kind == TGlimmetSvgValueKind::Color) {
        acc.Color = MakeWebColor(AddBytes(acc.Color.red, sample.Color.red), AddBytes(acc.Color.green, sample.Color.green),
                                 AddBytes(acc.Color.blue, sample.Color.blue), AddBytes(acc.Color.alpha, sample.Color.alpha));
        return;
    }
    // Only lists of equal length are added item by item; with different lengths the sample
    // replaces the sum so far.
    if (acc.Numbers.size() == sample.Numbers.size()) {
        for (size_t k = 0; k < acc.Numbers.size(); ++k) acc.Numbers[k] = ClampAnimNumber(acc.Numbers[k] + sample.Numbers[k]);
    } else {
        acc.Numbers = sample.Numbers;
    }
    acc.Unit = sample.Unit;
}

bool SameMatrix(const TGlimmetMatrix& m, const TGlimmetMatrix& n) {
    return m.a == n.a && m.b == n.b && m.c == n.c && m.d == n.d && m.e == n.e && m.f == n.f;
}

// Whether both are written as the same text.
bool SameComposedValue(const TGlimmetSvgComposedValue& x, const TGlimmetSvgComposedValue& y) {
    if (x.Transform != y.Transform) return false;
    // For a transform the text comes from the matrix alone, so Kind and Value are not compared.
    if (x.Transform) return x.PrependBase == y.PrependBase && SameMatrix(x.Matrix, y.Matrix);
    return x.Kind == y.Kind && AnimValuesEqual(x.Value, y.Value, x.Kind);
}

}  // namespace

// The scratch value is not cleared here: the first contribution is either sampled straight into it
// or starts from a copy of the base value.
void EvaluateGroup(TGlimmetSvgAnimGroup& group, double t, TGlimmetSvgSampleScratch& scratch) {
    bool any = false;
    TGlimmetSvgComposedValue& composed = scratch.composed;
    composed.Transform = false;
    composed.PrependBase = false;
    composed.Matrix = MatrixIdentity();
    composed.Kind = TGlimmetSvgValueKind::Text;
    TGlimmetSvgAnimValue& acc = composed.Value;
    TGlimmetSvgAnimValue& sample = scratch.sample;
    for (const TGlimmetSvgAnimation* animation : group.Animations) {
        const bool transform = animation->Source.Kind == TGlimmetSvgAnimKind::AnimateTransform;
        // Text cannot be summed, so a text animation replaces what lies below even when marked
        // additive.
        const bool overrides = !animation->Additive || animation->ValueKind == TGlimmetSvgValueKind::Text;
        // A value that replaces what lies below is sampled in place (a failed sample writes
        // nothing).
        if (!Sample(*animation, t, overrides && !transform ? acc : sample)) continue;
        if (transform) {
            composed.Transform = true;
            const TGlimmetMatrix step = TransformMatrix(animation->TransformType, sample.Numbers);
            // Two additive steps A and B give A times B with PrependBase set; a replacing step C
            // after them leaves just C and clears PrependBase.
            if (any && animation->Additive) {
                composed.Matrix = MatrixMultiply(composed.Matrix, step);  // the new step applies to coordinates first
            } else {
                composed.Matrix = step;
                composed.PrependBase = animation->Additive;
            }
        } else if (overrides) {
            composed.Kind = animation->ValueKind;
        } else {
            // With a base of 10, additive samples 5 and 3 give 15, then 18. A change of value kind
            // starts again from the base, because the sum so far cannot be added to.
            if (!any || animation->ValueKind != composed.Kind) CopyAnimValue(group.BaseValue, animation->ValueKind, acc);
            AddSample(acc, sample, animation->ValueKind);
            composed.Kind = animation->ValueKind;
        }
        any = true;
    }
    group.HasValue = any;
    // When nothing contributes, HasValue alone says so; the stored result and its text stay for a
    // later evaluation that yields the same value.
    if (!any || SameComposedValue(composed, group.Composed)) return;
    group.Composed.Transform = composed.Transform;
    group.Composed.PrependBase = composed.PrependBase;
    group.Composed.Matrix = composed.Matrix;
    group.Composed.Kind = composed.Kind;
    CopyAnimValue(composed.Value, composed.Kind, group.Composed.Value);  // into storage the group keeps
    group.ForgetValueText();
}

// The returned view points into the cached string, so it must not be kept past the next rebuild of
// the text.
std::string_view TGlimmetSvgAnimGroup::ValueText() const {
    if (textCurrent_) return valueText_;
    valueText_.clear();  // its storage serves the next text too
    if (Composed.Transform) {
        // The element's own transform list applies after the animated matrix.
        if (Composed.PrependBase && !BaseText.empty()) (valueText_ += BaseText) += ' ';
        AppendMatrixText(valueText_, Composed.Matrix);
    } else {
        AppendAnimValueText(valueText_, Composed.Value, Composed.Kind);
    }
    textCurrent_ = true;
    return valueText_;
}

// The groups share one scratch area, so they have to be evaluated one after another.
void TGlimmetSvgAnimations::Evaluate(double time) {
    for (const std::unique_ptr<TGlimmetSvgAnimGroup>& group : groups_) EvaluateGroup(*group, time, scratch_);
}

}  // namespace quenvail::html
