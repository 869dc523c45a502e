// Composing the animations of one attribute: later animations override earlier ones, additive
// ones add to what lies below (starting from the element's own value), and transforms are
// multiplied into one matrix written after the element's own transform list.

#include <algorithm>

#include "html/media/Glimmet.Matrix.h"
#include "html/svg/Glimmet.SvgAnimation.Sampling.h"

namespace quenvail::html {

namespace {

TGlimmetMatrix TransformMatrix(TGlimmetSvgTransformType type, const TGlimmetSvgNumberArray& numbers) {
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

uint8_t AddBytes(uint8_t a, uint8_t b) { return static_cast<uint8_t>(std::min(255, int(a) + int(b))); }

void AddSample(TGlimmetSvgAnimValue& acc, const TGlimmetSvgAnimValue& sample, TGlimmetSvgValueKind kind) {
    if (kind == TGlimmetSvgValueKind::Color) {
        acc.Color = MakeWebColor(AddBytes(acc.Color.red, sample.Color.red), AddBytes(acc.Color.green, sample.Color.green),
                                 AddBytes(acc.Color.blue, sample.Color.blue), AddBytes(acc.Color.alpha, sample.Color.alpha));
        return;
    }
    if (acc.Numbers.size() == sample.Numbers.size()) {
        for (size_t k = 0; k < acc.Numbers.size(); ++k) acc.Numbers[k] = ClampAnimNumber(acc.Numbers[k] + sample.Numbers[k]);
    } else {
        acc.Numbers = sample.Numbers;
    }
    acc.Unit = sample.Unit;
}

}  // namespace

void EvaluateGroup(TGlimmetSvgAnimGroup& group, double t, TGlimmetSvgSampleScratch& scratch) {
    bool any = false;
    bool transform = false;
    bool prependBase = false;
    TGlimmetMatrix m = MatrixIdentity();
    TGlimmetSvgAnimValue& acc = scratch.acc;
    TGlimmetSvgValueKind kind = TGlimmetSvgValueKind::Text;
    TGlimmetSvgAnimValue& sample = scratch.sample;
    for (const TGlimmetSvgAnimation* animation : group.Animations) {
        if (!Sample(*animation, t, sample)) continue;
        if (animation->Source.Kind == TGlimmetSvgAnimKind::AnimateTransform) {
            transform = true;
            const TGlimmetMatrix step = TransformMatrix(animation->TransformType, sample.Numbers);
            if (any && animation->Additive) {
                m = MatrixMultiply(m, step);  // the new step applies to coordinates first
            } else {
                m = step;
                prependBase = animation->Additive;
            }
        } else if (!animation->Additive || animation->ValueKind == TGlimmetSvgValueKind::Text) {
            acc = sample;
            kind = animation->ValueKind;
        } else {
            if (!any || animation->ValueKind != kind) acc = group.BaseValue;
            AddSample(acc, sample, animation->ValueKind);
            kind = animation->ValueKind;
        }
        any = true;
    }
    group.HasValue = any;
    if (!any) return;
    group.ValueText.clear();  // its storage serves the next sampling too
    if (transform) {
        // The element's own transform list applies after the animated matrix.
        if (prependBase && !group.BaseText.empty()) (group.ValueText += group.BaseText) += ' ';
        AppendMatrixText(group.ValueText, m);
    } else {
        AppendAnimValueText(group.ValueText, acc, kind);
    }
}

void TGlimmetSvgAnimations::Evaluate(double time) {
    for (const std::unique_ptr<TGlimmetSvgAnimGroup>& group : groups_) EvaluateGroup(*group, time, scratch_);
}

}  // namespace quenvail::html
