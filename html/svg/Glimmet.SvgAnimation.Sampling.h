#pragma once
// What one animation shows at a document time, and how values are interpolated.

#include "html/svg/Glimmet.SvgAnimation.h"

namespace quenvail::html {

// The active duration before begins and ends cut it.
[[nodiscard]] double ActiveDuration(const TGlimmetSvgAnimation& animation);
// The active duration of the interval that starts at Begins[i]: cut by the next begin and by
// the first end after the begin.
[[nodiscard]] double IntervalDuration(const TGlimmetSvgAnimation& animation, size_t i);

// Values below are written only in the fields their kind uses; the others keep what they held.

// False when the animation does not contribute at t. A frozen animation that ends on a
// repetition boundary shows the end of its last repetition.
[[nodiscard]] bool Sample(const TGlimmetSvgAnimation& animation, double t, TGlimmetSvgAnimValue& value);
// The value at a progress 0..1 of the simple duration.
[[nodiscard]] TGlimmetSvgAnimValue ValueAt(const TGlimmetSvgAnimation& animation, double p);
// The same into a value whose storage is reused.
void ValueAtInto(const TGlimmetSvgAnimation& animation, double p, TGlimmetSvgAnimValue& value);
// The eased progress of a keySplines curve for x, found by at most 40 bisection steps.
[[nodiscard]] double EvalKeySpline(const TGlimmetSvgSpline& spline, double x);
void CopyAnimValue(const TGlimmetSvgAnimValue& from, TGlimmetSvgValueKind kind, TGlimmetSvgAnimValue& to);
[[nodiscard]] TGlimmetSvgAnimValue MixAnimValues(const TGlimmetSvgAnimValue& a, const TGlimmetSvgAnimValue& b,
                                                 TGlimmetSvgValueKind kind, double f);
void MixAnimValuesInto(const TGlimmetSvgAnimValue& a, const TGlimmetSvgAnimValue& b, TGlimmetSvgValueKind kind,
                       double f, TGlimmetSvgAnimValue& result);
[[nodiscard]] bool AnimValuesEqual(const TGlimmetSvgAnimValue& a, const TGlimmetSvgAnimValue& b,
                                   TGlimmetSvgValueKind kind);

// Composes the group's animations at t into its HasValue and Composed; its text is written
// again only when Composed changes.
void EvaluateGroup(TGlimmetSvgAnimGroup& group, double t, TGlimmetSvgSampleScratch& scratch);

// What the timeline keeps of one parsed animation.
[[nodiscard]] TGlimmetSvgAnimTiming BuildTiming(const TGlimmetSvgAnimation& animation);

}  // namespace quenvail::html
