// Making a timeline from the parsed animations: per animation its intervals and the stretches
// of its simple duration in which the value holds still.

#include "html/svg/Glimmet.SvgAnimation.Sampling.h"

namespace quenvail::html {

// Each animation becomes a timing record: its begins, the duration of each interval, and the
// holds, stretches of progress over which the value stays the same. BuildTiming walks the values
// once, opening a hold or lengthening the last one, and asks ValueAt what sampling shows at the
// edges. CreateTimeline gathers the records group by group.
TGlimmetSvgAnimTiming BuildTiming(const TGlimmetSvgAnimation& animation) {
    TGlimmetSvgAnimTiming timing;
    timing.Begins = animation.Begins;
    for (size_t i = 0; i < animation.Begins.size(); ++i) timing.ActiveDurs.push_back(IntervalDuration(animation, i));
    timing.SimpleDur = animation.SimpleDur;

    const TGlimmetSvgAnimValueArray& values = animation.Values;
    const TGlimmetSvgNumberArray& keyTimes = animation.KeyTimes;
    const TGlimmetSvgValueKind kind = animation.ValueKind;
    const bool discrete = animation.CalcMode == TGlimmetSvgCalcMode::Discrete;
    const size_t n = values.size();
    const auto sameAsNext = [&](size_t i) { return i + 1 < n && AnimValuesEqual(values[i], values[i + 1], kind); };
    bool merging = false;
    size_t lastHoldValue = 0;
    for (size_t i = 0; i < n; ++i) {
        double end = 1;
        if (discrete) {
            if (i + 1 < n) end = keyTimes[i + 1];
        } else if (sameAsNext(i)) {
            end = keyTimes[i + 1];
        } else {
            merging = false;  // the value moves through this segment
            continue;
        }
        // Discrete values a, a, b at 0, 0.3 and 0.6 give two holds, 0 to 0.6 and 0.6 to 1.
        if (merging) {
            timing.Holds.back().EndP = end;
        } else if (end > keyTimes[i]) {
            // Where key times coincide, ValueAt still gives the earlier value, so the hold's own
            // value shows only just after its start.
            const bool startsWithChange = !AnimValuesEqual(ValueAt(animation, keyTimes[i]), values[i], kind);
            timing.Holds.push_back({keyTimes[i], end, startsWithChange});
            lastHoldValue = i;
        } else {
            continue;
        }
        merging = !discrete || sameAsNext(i);
    }
    // A hold reaching 1 runs on into the next repetition only if that starts with the same value
    // and accumulation adds no shift.
    timing.HoldWraps = !timing.Holds.empty() && timing.Holds.back().EndP >= 1 &&
                       AnimValuesEqual(values[lastHoldValue], ValueAt(animation, 0), kind) &&
                       (!animation.Accumulate || AnimValuesEqual(values.back(), values.front(), kind));
    return timing;
}

std::unique_ptr<TGlimmetSvgAnimTimeline> TGlimmetSvgAnimations::CreateTimeline() const {
    auto timeline = std::make_unique<TGlimmetSvgAnimTimeline>();
    for (const std::unique_ptr<TGlimmetSvgAnimGroup>& group : groups_)
        for (const TGlimmetSvgAnimation* animation : group->Animations) timeline->Timings.push_back(BuildTiming(*animation));
    return timeline;
}

}  // namespace quenvail::html
