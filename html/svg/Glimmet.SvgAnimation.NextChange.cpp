// When an animated picture next changes, so that a view repaints only then (or goes idle).

#include <algorithm>
#include <cmath>

#include "html/base/Glimmet.SvgAnimTimeline.h"

namespace quenvail::html {

namespace {

// Look slightly before a change rather than after it.
constexpr double kChangeMargin = 1e-6;

}  // namespace

int64_t FindTimeIndex(const std::vector<double>& times, double t) {
    int64_t index = -1;
    for (size_t i = 0; i < times.size() && times[i] <= t; ++i) index = static_cast<int64_t>(i);
    return index;
}

double TimingHoldEnd(const TGlimmetSvgAnimTiming& timing, double p) {
    for (const TGlimmetSvgHold& hold : timing.Holds)
        if ((hold.StartP < p || (hold.StartP == p && !hold.StartsWithChange)) && p < hold.EndP) return hold.EndP;
    return p;
}

double TimingNextChange(const TGlimmetSvgAnimTiming& timing, double t) {
    if (timing.Begins.empty()) return HUGE_VAL;
    const int64_t index = FindTimeIndex(timing.Begins, t);
    if (index < 0) return timing.Begins[0];
    const size_t i = static_cast<size_t>(index);
    const double begin = timing.Begins[i];
    const double next = i + 1 < timing.Begins.size() ? timing.Begins[i + 1] : HUGE_VAL;
    const double activeDur = i < timing.ActiveDurs.size() ? timing.ActiveDurs[i] : 0;
    if (activeDur <= 0 || t - begin >= activeDur) return next;  // over: frozen or gone
    const double end = begin + activeDur;
    if (!std::isfinite(timing.SimpleDur)) return end;  // constant through the interval
    const double elapsed = t - begin;
    double iteration = std::trunc(elapsed / timing.SimpleDur);
    const double p = (elapsed - iteration * timing.SimpleDur) / timing.SimpleDur;
    double f = TimingHoldEnd(timing, p);
    if (p >= f) return t;  // moving now
    if (f >= 1 && timing.HoldWraps) {
        iteration += 1;
        f = TimingHoldEnd(timing, 0);
        if (f >= 1) return end;  // held for the rest of the interval
    }
    return std::min(begin + (iteration + f) * timing.SimpleDur, end);
}

double TGlimmetSvgAnimTimeline::NextChangeTime(double t) const {
    double best = HUGE_VAL;
    for (const TGlimmetSvgAnimTiming& timing : Timings) {
        best = std::min(best, TimingNextChange(timing, t) - kChangeMargin);
        if (best <= t) return t;
    }
    return best;
}

}  // namespace quenvail::html
