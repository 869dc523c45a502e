// Sampling one animation: its intervals, repetitions, interpolation and accumulation.

#include "html/svg/Glimmet.SvgAnimation.Sampling.h"

#include <algorithm>
#include <cmath>

namespace quenvail::html {

namespace {

// Sampling goes from a document time to a value in stages: Sample finds the interval that t falls
// in, turns the elapsed time into a repetition number and a progress 0 to 1, and ValueAtInto maps
// that progress through KeyTimes to a copied or mixed value. Accumulation is added last, on top of
// the interpolated numbers. The functions keep no state between calls and write results into the
// caller's value.
constexpr int kSplineSteps = 40;
constexpr double kSplineTolerance = 1e-7;
constexpr double kBoundaryTolerance = 1e-9;

// One coordinate of a cubic curve from 0 to 1; the start point's term is 0 and so left out. With
// p1 0 and p2 1, t 0.5 gives 0 + 0.375 + 0.125 = 0.5.
double Bezier(double t, double p1, double p2) {
    const double u = 1 - t;
    return 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t;
}

}  // namespace

// The infinite start value lets RepeatDur alone decide when there is no RepeatCount; with both,
// the shorter wins. SimpleDur 2, RepeatCount 3 and RepeatDur 5 give min(6, 5) = 5.
double ActiveDuration(const TGlimmetSvgAnimation& animation) {
    double duration = animation.SimpleDur;
    if (animation.RepeatCount > 0)
        duration = animation.SimpleDur * animation.RepeatCount;
    else if (animation.RepeatDur > 0)
        duration = HUGE_VAL;
    if (animation.RepeatDur > 0) duration = std::min(duration, animation.RepeatDur);
    return duration;
}

double IntervalDuration(const TGlimmetSvgAnimation& animation, size_t i) {
    const double begin = animation.Begins[i];
    double duration = ActiveDuration(animation);
    if (i + 1 < animation.Begins.size()) duration = std::min(duration, animation.Begins[i + 1] - begin);
    // Stopping at the first later end finds the nearest one only while Ends is ascending. An end
    // equal to the begin does not cut the interval.
    for (double end : animation.Ends)
        if (end > begin) {
            duration = std::min(duration, end - begin);
            break;
        }
    return duration;
}

bool Sample(const TGlimmetSvgAnimation& animation, double t, TGlimmetSvgAnimValue& value) {
    const int64_t index = FindTimeIndex(animation.Begins, t);
    if (index < 0) return false;
    const size_t i = static_cast<size_t>(index);
    const double activeDur = IntervalDuration(animation, i);
    // Two equal begins give the earlier one a length of 0, so it shows nothing.
    if (activeDur <= 0) return false;
    double elapsed = t - animation.Begins[i];
    // The interval is half-open: at exactly its end only a frozen animation still has a value.
    const bool ended = elapsed >= activeDur;
    if (ended) {
        if (!animation.Freeze) return false;
        elapsed = activeDur;
    }
    double iteration = 0;
    double progress = 0;
    // With an infinite SimpleDur the product 0 * infinity would make rest NaN; progress stays 0
    // instead and the start of the values shows.
    if (std::isfinite(animation.SimpleDur)) {
        iteration = std::trunc(elapsed / animation.SimpleDur);
        double rest = elapsed - iteration * animation.SimpleDur;
        // SimpleDur 2 frozen at 6 gives iteration 3 and rest 0, which would show the first value
        // again; it becomes iteration 2 with rest 2, so progress 1.
        if (ended && rest < kBoundaryTolerance && iteration > 0) {
            iteration -= 1;
            rest = animation.SimpleDur;
        }
        progress = std::clamp(rest / animation.SimpleDur, 0.0, 1.0);
    }
    ValueAtInto(animation, progress, value);
    // Each finished repetition shifts the value by last minus first: from 0 to 10, halfway through
    // the third repetition, 5 + 2 * 10 = 25.
    if (animation.Accumulate && iteration > 0 && animation.ValueKind == TGlimmetSvgValueKind::Numbers) {
        const TGlimmetSvgNumberArray& first = animation.Values.front().Numbers;
        const TGlimmetSvgNumberArray& last = animation.Values.back().Numbers;
        const size_t count = std::min({value.Numbers.size(), first.size(), last.size()});
        for (size_t k = 0; k < count; ++k)
            value.Numbers[k] = ClampAnimNumber(value.Numbers[k] + iteration * (last[k] - first[k]));
    }
    return true;
}

// Needs at least one value, a key time for each value and, in spline mode, a spline for each
// segment.
void ValueAtInto(const TGlimmetSvgAnimation& animation, double p, TGlimmetSvgAnimValue& value) {
    const size_t n = animation.Values.size();
    if (animation.CalcMode == TGlimmetSvgCalcMode::Discrete || n < 2) {
        size_t chosen = 0;
        // The last key time at or below p wins: with 0, 0.5 and 1, a p of 0.5 already shows the
        // second value.
        for (size_t i = 0; i < n; ++i)
            if (animation.KeyTimes[i] <= p) chosen = i;
        CopyAnimValue(animation.Values[chosen], animation.ValueKind, value);
        return;
    }
    // The last segment is the fallback for a p beyond the final key time; the clamp below then
    // holds its end value.
    size_t s = n - 2;
    // At a key time that occurs twice the earlier segment wins, so p there still shows the value
    // before the jump.
    for (size_t i = 0; i + 1 < n; ++i)
        if (p <= animation.KeyTimes[i + 1]) {
            s = i;
            break;
        }
    const double length = animation.KeyTimes[s + 1] - animation.KeyTimes[s];
    // If the first two key times are equal, this avoids 0 / 0 and takes the second value.
    double local = length > 0 ? std::clamp((p - animation.KeyTimes[s]) / length, 0.0, 1.0) : 1.0;
    if (animation.CalcMode == TGlimmetSvgCalcMode::Spline) local = EvalKeySpline(animation.KeySplines[s], local);
    MixAnimValuesInto(animation.Values[s], animation.Values[s + 1], animation.ValueKind, local, value);
}

TGlimmetSvgAnimValue ValueAt(const TGlimmetSvgAnimation& animation, double p) {
    TGlimmetSvgAnimValue value;
    ValueAtInto(animation, p, value);
    return value;
}

double EvalKeySpline(const TGlimmetSvgSpline& spline, double x) {
    if (std::isnan(x) || x <= 0) return 0;
    if (x >= 1) return 1;
    // Bisection solves the x curve for t, then the y curve is read at that t. It relies on x
    // rising with t, as it does for X1 and X2 within 0..1.
    double t = x, lo = 0, hi = 1;
    for (int step = 0; step < kSplineSteps; ++step) {
        const double at = Bezier(t, spline.X1, spline.X2);
        if (std::fabs(at - x) < kSplineTolerance) break;
        if (x <= at)
            hi = t;
        else
            lo = t;
        t = (lo + hi) / 2;
    }
    return ClampAnimNumber(Bezier(t, spline.Y1, spline.Y2));
}

void CopyAnimValue(const TGlimmetSvgAnimValue& from, TGlimmetSvgValueKind kind, TGlimmetSvgAnimValue& to) {
    switch (kind) {
        case TGlimmetSvgValueKind::Numbers:
            to.Numbers = from.Numbers;
            to.Unit = from.Unit;
            return;
        case TGlimmetSvgValueKind::Color:
            to.Color = from.Color;
            return;
        case TGlimmetSvgValueKind::Text:
            to.Text = from.Text;
            return;
    }
}

void MixAnimValuesInto(const TGlimmetSvgAnimValue& a, const TGlimmetSvgAnimValue& b, TGlimmetSvgValueKind kind,
                       double f, TGlimmetSvgAnimValue& result) {
    switch (kind) {
        case TGlimmetSvgValueKind::Numbers: {
            // b's count and unit; numbers a lacks are b's own.
            const size_t count = b.Numbers.size();
            const size_t mixed = std::min(count, a.Numbers.size());
            // Resizing in place lets a reused result keep its storage from one sample to the next.
            result.Numbers.resize(count);
            for (size_t k = 0; k < count; ++k)
                result.Numbers[k] =
                    k < mixed ? ClampAnimNumber(a.Numbers[k] + (b.Numbers[k] - a.Numbers[k]) * f) : b.Numbers[k];
            result.Unit = b.Unit;
            return;
        }
        case TGlimmetSvgValueKind::Color:
            // A factor outside 0..1 extrapolates numbers, but a colour stays between its two ends.
            result.Color = MixColors(a.Color, b.Color, static_cast<float>(std::clamp(f, 0.0, 1.0)));
            return;
        case TGlimmetSvgValueKind::Text:
            // Text cannot be mixed, so a holds until the segment is complete.
            result.Text = f < 1 ? a.Text : b.Text;
            return;
    }
}

TGlimmetSvgAnimValue MixAnimValues(const TGlimmetSvgAnimValue& a, const TGlimmetSvgAnimValue& b,
                                   TGlimmetSvgValueKind kind, double f) {
    TGlimmetSvgAnimValue result;
    MixAnimValuesInto(a, b, kind, f, result);
    return result;
}

// Compares exactly, without tolerance; BuildTiming uses it to decide where a value holds still.
bool AnimValuesEqual(const TGlimmetSvgAnimValue& a, const TGlimmetSvgAnimValue& b, TGlimmetSvgValueKind kind) {
    switch (kind) {
        case TGlimmetSvgValueKind::Numbers:
            return a.Numbers == b.Numbers && a.Unit == b.Unit;
        case TGlimmetSvgValueKind::Color:
            return TGlimmetWebColor::Equals(a.Color, b.Color);
        case TGlimmetSvgValueKind::Text:
            return a.Text == b.Text;
    }
    return false;
}

}  // namespace quenvail::html
