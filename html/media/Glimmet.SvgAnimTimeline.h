#pragma once
// What the playback of an SVG picture's animations keeps of them: per animation its
// begin times, active durations and the stretches in which its value holds. A timeline
// holds copies only, so it outlives the document it was made from.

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
    std::vector<TGlimmetSvgAnimTiming> Timings;
};

}  // namespace quenvail::html
