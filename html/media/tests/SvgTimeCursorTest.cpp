// The time cursor of animated SVG pictures, driven by tick times the test passes in.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "html/media/Glimmet.AnimatedImage.h"

using namespace quenvail::html;

namespace {

// One animation that changes continuously over [begin, begin + active) and then holds.
std::unique_ptr<TGlimmetSvgAnimTimeline> Moving(double begin, double active) {
    auto timeline = std::make_unique<TGlimmetSvgAnimTimeline>();
    timeline->Timings.push_back({.Begins = {begin}, .ActiveDurs = {active}, .SimpleDur = active});
    return timeline;
}

// One value set at begin and kept.
std::unique_ptr<TGlimmetSvgAnimTimeline> SetAt(double begin) {
    auto timeline = std::make_unique<TGlimmetSvgAnimTimeline>();
    timeline->Timings.push_back({.Begins = {begin}, .ActiveDurs = {HUGE_VAL}, .SimpleDur = HUGE_VAL});
    return timeline;
}

}  // namespace

TEST(SvgTimeCursor, RunsWhileValuesMoveAndFinishesAfter) {
    TGlimmetTimedAnimationCursor cursor(nullptr, 10'000, Moving(0, 1));
    EXPECT_FALSE(cursor.Finished());
    EXPECT_EQ(cursor.NextDueTime(), 0u);  // moving now: due at once
    EXPECT_TRUE(cursor.Advance(10'400));
    EXPECT_DOUBLE_EQ(cursor.CurrentTime(), 0.4);
    EXPECT_TRUE(cursor.Advance(11'000));  // the end of the active duration: the value goes
    EXPECT_TRUE(cursor.Finished());
    EXPECT_EQ(cursor.NextDueTime(), kNothingDue);
    EXPECT_FALSE(cursor.Advance(12'000));
    EXPECT_DOUBLE_EQ(cursor.CurrentTime(), 1);
}

TEST(SvgTimeCursor, WaitsForALaterBegin) {
    TGlimmetTimedAnimationCursor cursor(nullptr, 1'000, SetAt(2));
    EXPECT_EQ(cursor.NextDueTime(), 3'000u);  // 2 s - 1 µs, rounded up
    EXPECT_FALSE(cursor.Advance(2'500));
    EXPECT_EQ(cursor.CurrentTime(), 1.5);
    EXPECT_TRUE(cursor.Advance(3'000));
    EXPECT_TRUE(cursor.Finished());  // set and kept: nothing left to change
    // Paused: nothing due; resumed 500 ms later, the schedule moves with it.
    TGlimmetTimedAnimationCursor paused(nullptr, 1'000, SetAt(2));
    paused.Pause(1'200);
    EXPECT_EQ(paused.NextDueTime(), kNothingDue);
    EXPECT_FALSE(paused.Advance(5'000));
    paused.Resume(1'700);
    EXPECT_EQ(paused.NextDueTime(), 3'500u);
}

TEST(SvgTimeCursor, BeginOf600HoursIsScheduledNotDueAtOnce) {
    const uint64_t now = 5'000;
    TGlimmetTimedAnimationCursor cursor(nullptr, now, SetAt(600 * 3600));
    const uint64_t due = cursor.NextDueTime();
    EXPECT_EQ(due, now + 2'160'000'000u);  // beyond 2^31 ms
    EXPECT_GT(AnimationTimerInterval(now, due), 15);
    EXPECT_FALSE(cursor.Advance(now + 1'000));
    EXPECT_TRUE(cursor.Advance(due));
    EXPECT_TRUE(cursor.Finished());
}

TEST(SvgTimeCursor, NoChangeLeftIsFinishedAtCreation) {
    TGlimmetTimedAnimationCursor empty(nullptr, 1'000, std::make_unique<TGlimmetSvgAnimTimeline>());
    EXPECT_TRUE(empty.Finished());
    EXPECT_EQ(empty.NextDueTime(), kNothingDue);
    TGlimmetTimedAnimationCursor none(nullptr, 1'000, nullptr);
    EXPECT_TRUE(none.Finished());
}
