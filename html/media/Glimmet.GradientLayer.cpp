/*
 * Converts parsed stops into colour points whose offsets are fractions of the gradient line, or of
 * a full turn for conic gradients. SetColorStops runs the steps in a fixed order: collect the
 * points, fill in and order their offsets, clamp the hints, extend a plain gradient to 0 and 1,
 * then split transparent points and repeat the pattern. Each step relies on the offsets left by
 * the one before. All of them work on colorPoints, which can grow or be replaced on the way.
 */
#include "html/media/Glimmet.GradientLayer.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "html/media/Glimmet.Gradient.h"

namespace quenvail::html {

namespace {

// value / length without dividing by zero: the infinities and NaN a division would give.
float DivideByLength(float value, float length) {
    if (length != 0) return value / length;
    if (value == 0 || std::isnan(value)) return std::numeric_limits<float>::quiet_NaN();
    return value > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
}

bool IsFinite(float value) { return std::isfinite(value); }

// Rounding in the sums can push a channel slightly over 255, so it is capped before the cast; the
// value must not be negative.
uint8_t RoundChannel(double value) { return static_cast<uint8_t>(std::min(255.0, std::nearbyint(value))); }

}  // namespace

float LengthToGradientFraction(const TGlimmetCssLength& length, float gradientLength) {
    if (length.IsMath()) {
        if (gradientLength == 0) return 0;
        return TGlimmetCssLength::CalcPercent(length, gradientLength) / gradientLength;
    }
    if (length.IsCalc()) {
        if (gradientLength == 0) return 0;
        // The percentage and the length are converted separately: 10% plus 20px on a line of 200px
        // gives 0.1 + 0.1 = 0.2.
        return length.PercentPart() / 100 + length.Value() / gradientLength;
    }
    if (length.Units() == TGlimmetCssUnits::cssUnitsPercentage) return length.Value() / 100;
    // On a line of length zero this gives an infinity or NaN, which SetColorStops replaces with 0
    // for stops and drops for hints.
    return DivideByLength(length.Value(), gradientLength);
}

// Expects colorPoints to be empty on entry, since the list of positioned marks starts empty and
// must match it index for index. Returns false for a kind that is no gradient or when no stop has
// a colour.
bool TGlimmetGradientBase::SetColorStops(int32_t kind, std::span<const TGlimmetGradientColorStop> stops,
                                         const TGlimmetWebColor& currentColor, float gradientLength,
                                         double coverEnd) {
    if (!IsGradientKind(kind)) return false;
    const auto positionOf = [&](const TGlimmetGradientColorStop& stop) {
        return stop.hasLength ? LengthToGradientFraction(stop.length, gradientLength) : stop.angle / 360;
    };

    // Whether each point has a position of its own.
    std::vector<bool> positioned;
    bool hasTransparent = false;
    for (const TGlimmetGradientColorStop& stop : stops) {
        if (stop.isHint) {
            if (colorPoints.empty()) continue;
            // A hint is stored on the point before it and applies to the stretch up to the next
            // point.
            TGlimmetColorPoint& last = colorPoints.back();
            last.hint = positionOf(stop);
            last.hasHint = IsFinite(last.hint);
            continue;
        }
        const TGlimmetWebColor color = stop.color.isCurrentColor ? currentColor : stop.color;
        if (color.alpha == 0) hasTransparent = true;
        TGlimmetColorPoint point = MakeColorPoint(color, 0);
        const bool hasPosition = stop.hasLength || stop.hasAngle;
        if (hasPosition) {
            point.offset = positionOf(stop);
            if (!IsFinite(point.offset)) point.offset = 0;
        }
        colorPoints.push_back(point);
        positioned.push_back(hasPosition);
    }
    if (colorPoints.empty()) return false;

    const size_t n = colorPoints.size();
    // The first point without a position keeps the offset 0 it was created with. Marking it before
    // the last one is tested also keeps a single point at 0 instead of 1.
    positioned[0] = true;
    if (!positioned[n - 1]) {
        colorPoints[n - 1].offset = 1;
        positioned[n - 1] = true;
    }

    // Positions never go back: each is raised to the largest one before it.
    float largest = colorPoints[0].offset;
    for (size_t i = 1; i < n; ++i) {
        if (!positioned[i]) continue;
        // Offsets 0, 0.5 and 0.3 become 0, 0.5 and 0.5, a hard edge at the middle.
        if (colorPoints[i].offset < largest) colorPoints[i].offset = largest;
        else largest = colorPoints[i].offset;
    }

    // Points without a position share the space between their positioned neighbours evenly.
    for (size_t a = 0; a + 1 < n;) {
        size_t b = a + 1;
        while (!positioned[b]) ++b;
        // The search for b ends because the last point is always positioned by now. With 0 and 0.9
        // around two open points the step is 0.3, giving 0.3 and 0.6.
        const double step = (static_cast<double>(colorPoints[b].offset) - colorPoints[a].offset) / double(b - a);
        for (size_t k = a + 1; k < b; ++k)
            colorPoints[k].offset = static_cast<float>(colorPoints[k - 1].offset + step);
        a = b;
    }

    for (size_t i = 0; i + 1 < n; ++i) {
        TGlimmetColorPoint& point = colorPoints[i];
        // Keeps the hint between its two points; this has to wait until all offsets are final.
        if (point.hasHint) point.hint = std::min(colorPoints[i + 1].offset, std::max(point.offset, point.hint));
    }
    colorPoints[n - 1].hasHint = false;

    const bool repeating = IsRepeatingGradientKind(kind);
    // A repeating gradient gets no extra end points, because its first and last offsets define the
    // period.
    if (!repeating) {
        if (colorPoints.front().offset > 0)
            colorPoints.insert(colorPoints.begin(), MakeColorPoint(colorPoints.front().color, 0));
        if (colorPoints.back().offset < 1) colorPoints.push_back(MakeColorPoint(colorPoints.back().color, 1));
    }
    // Done before repeating, so that the split points are copied along with the rest.
    if (hasTransparent) SplitTransparentPoints();
    if (repeating) ExpandRepeating(gradientLength, coverEnd);
    return true;
}

// Gives transparent points the red, green and blue of their neighbours at alpha 0. An inner one
// becomes two at the same offset: red, transparent, blue turns into red, clear red, clear blue,
// blue.
void TGlimmetGradientBase::SplitTransparentPoints() {
    // The count grows as points are split, so it is read anew at every step.
    for (size_t i = 0; i < colorPoints.size(); ++i) {
        if (colorPoints[i].color.alpha != 0) continue;
        const size_t n = colorPoints.size();
        const auto takeColorOf = [&](size_t target, size_t source) {
            TGlimmetWebColor color = colorPoints[source].color;
            color.alpha = 0;
            colorPoints[target].color = color;
        };
        if (i == 0) {
            if (n > 1) takeColorOf(0, 1);
        } else if (i == n - 1) {
            takeColorOf(i, i - 1);
        } else {
            TGlimmetWebColor before = colorPoints[i - 1].color;
            before.alpha = 0;
            colorPoints.insert(colorPoints.begin() + static_cast<std::ptrdiff_t>(i),
                               MakeColorPoint(before, colorPoints[i].offset));
            // Without this step the loop would meet the same transparent point again and keep
            // inserting.
            ++i;  // the transparent point itself, now after the new one
            takeColorOf(i, i + 1);
        }
    }
}

void TGlimmetGradientBase::ExpandRepeating(float gradientLength, double coverEnd) {
    if (colorPoints.empty()) return;
    const double first = colorPoints.front().offset;
    const double last = colorPoints.back().offset;
    const double period = last - first;
    const double length = gradientLength > 0 ? gradientLength : kConicRepeatLength;
    const int64_t n = static_cast<int64_t>(colorPoints.size());

    // Computed in double: the copy count can be far past any integer when the period is
    // short against the gradient.
    double copies = 0;
    const bool degenerate = !std::isfinite(period) || period * length < 0.01;
    double kStart = 0;
    if (!degenerate) {
        if (first <= 0 && last >= coverEnd) return;
        // The first copy starts at or before 0 and the last ends at or past coverEnd. For points
        // from 0.2 to 0.5 and coverEnd 1, kStart is -1 and copies is 2 + 1 + 1 = 4, covering -0.1
        // to 1.1.
        kStart = std::floor(-first / period);
        copies = std::max(1.0, std::ceil((coverEnd - last) / period) - kStart + 1);
    }
    // A period repeated more often than the point budget allows is as invisible as one too
    // short to see: both paint in the average colour.
    if (degenerate || copies > static_cast<double>(kMaxGradientColorPoints / n)) {
        const TGlimmetWebColor average = AverageColor(period);
        colorPoints.assign({MakeColorPoint(average, 0), MakeColorPoint(average, 1)});
        return;
    }

    const std::vector<TGlimmetColorPoint> saved = std::move(colorPoints);
    // The cast is in range because the budget test above has bounded copies.
    const int64_t count = static_cast<int64_t>(copies);
    colorPoints.clear();
    colorPoints.reserve(static_cast<size_t>(n * count));
    for (int64_t k = 0; k < count; ++k) {
        // Computed from k each time instead of summed up, so rounding errors do not build up over
        // many copies.
        const double shift = (kStart + static_cast<double>(k)) * period;
        for (TGlimmetColorPoint point : saved) {
            point.offset = static_cast<float>(point.offset + shift);
            if (point.hasHint) point.hint = static_cast<float>(point.hint + shift);
            colorPoints.push_back(point);
        }
    }
}

// Averages the segments by their share of the period, with each end weighted by its alpha. Opaque
// red to transparent gives full red at alpha 128.
TGlimmetWebColor TGlimmetGradientBase::AverageColor(double period) const {
    const size_t n = colorPoints.size();
    if (n == 1) return colorPoints[0].color;
    double total = 0, red = 0, green = 0, blue = 0;
    const bool byLength = period > 0 && std::isfinite(period);
    for (size_t i = 0; i + 1 < n; ++i) {
        // Without a usable period every segment counts the same, which avoids dividing by zero.
        const double weight = byLength
                                  ? (static_cast<double>(colorPoints[i + 1].offset) - colorPoints[i].offset) / period
                                  : 1.0 / static_cast<double>(n - 1);
        for (const TGlimmetColorPoint* end : {&colorPoints[i], &colorPoints[i + 1]}) {
            const double e = end->color.alpha / 255.0 * weight * 0.5;
            total += e;
            red += e * end->color.red;
            green += e * end->color.green;
            blue += e * end->color.blue;
        }
    }
    // Also catches NaN, and avoids dividing by zero when every point is transparent.
    if (!(total > 0)) return TransparentColor;
    return MakeWebColor(RoundChannel(red / total), RoundChannel(green / total), RoundChannel(blue / total),
                        RoundChannel(total * 255));
}

}  // namespace quenvail::html
