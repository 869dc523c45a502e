#pragma once
// What the playback of an SVG picture's animations keeps of them: per animation its
// begin times, active durations and the stretches in which its value holds. A timeline
// holds copies only, so it outlives the document it was made from.

#include <cstdint>
#include <vector>

namespace quenvail::html {

// A stretch of the simple duration in which an animation's value does not change.
struct TGlimmetSvgHold {
    double StartP = 0;              // progress 0..1
    double EndP = 0;
    bool StartsWithChange = false;  // the value sampled exactly at StartP differs
};

struct TGlimmetSvgAnimTiming {
    std::vector<double> Begins;      // ascending begin times, seconds
    std::vector<double> ActiveDurs;  // the active duration of each begin's interval
    double SimpleDur = 0;            // +infinity when indefinite
    std::vector<TGlimmetSvgHold> Holds;
    bool HoldWraps = false;          // the last hold continues into the next repetition
};

class TGlimmetSvgAnimTimeline {
public:
    // The time (seconds) at or after t at which to look again, a little before the change;
    // t while something changes now; +infinity when nothing will ever change.
    [[nodiscard]] double NextChangeTime(double t) const;

    std::vector<TGlimmetSvgAnimTiming> Timings;
};

// The index of the last entry <= t of an ascending list; -1 before the first or when empty.
[[nodiscard]] int64_t FindTimeIndex(const std::vector<double>& times, double t);
// The end of the hold that p lies in (inside it, or at a start whose value does not change);
// p itself when the value is moving at p.
[[nodiscard]] double TimingHoldEnd(const TGlimmetSvgAnimTiming& timing, double p);
// The earliest time >= t at which the animation's contribution may change.
[[nodiscard]] double TimingNextChange(const TGlimmetSvgAnimTiming& timing, double t);

}  // namespace quenvail::html
