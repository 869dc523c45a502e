// Sampling and composing animations at document times, and the timeline's next change times.
// The value tables run again under a locale whose decimal point is ",".

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "html/svg/Glimmet.SimpleXml.h"
#include "html/svg/Glimmet.SvgAnimation.Sampling.h"
#include "html/svg/Glimmet.SvgValues.h"
#include "tests/support/CommaLocale.h"

using namespace quenvail::html;
using quenvail::testsupport::CommaLocale;

namespace {

using Kind = TGlimmetSvgAnimKind;
// At returns this when no animation gives a value, which keeps that case apart from an animated
// value that is an empty text.
constexpr const char* kNone = "<none>";

// One element with the given animations, prepared; base values are the element's attributes.
class AnimatedElement {
public:
    // The set is given the address of element_, so an AnimatedElement is built in place and must
    // not be copied or moved: a copied set would still refer to the first object's element.
    explicit AnimatedElement(const std::vector<TGlimmetSvgAnimSource>& sources,
                             std::vector<std::pair<std::string, std::string>> attributes = {}) {
        // Names and values are parallel arrays, so each pair is pushed to both. This has to happen
        // before Prepare, because the base-value callback looks these attributes up.
        for (auto& [name, value] : attributes) {
            element_.AttrNames.push_back(name);
            element_.AttrValues.push_back(value);
        }
        for (const TGlimmetSvgAnimSource& source : sources) set_.Add(&element_, "", source);
        TGlimmetSvgAnimCallbacks callbacks;
        callbacks.ParseColor = [](std::string_view text, TGlimmetWebColor& c) { return ParseSvgColor(text, c); };
        callbacks.GetBaseValue = [](const TGlimmetXmlElement& e, std::string_view name) {
            return std::string(e.GetAttribute(name));
        };
        set_.Prepare(callbacks);
    }

    // Evaluate moves the whole set to t before the one attribute is read. The result is copied
    // into a string so that it stays valid when a later call samples another time.
    std::string At(double t, std::string_view name) {
        set_.Evaluate(t);
        return std::string(set_.GetAnimatedValue(element_, name).value_or(kNone));
    }
    TGlimmetSvgAnimations& Set() { return set_; }

private:
    TGlimmetXmlElement element_;
    TGlimmetSvgAnimations set_;
};

struct TimedCase {
    TGlimmetSvgAnimSource source;
    double t;
    const char* expected;
};

void CheckSampledValues() {
    // Intervals include their begin and exclude their end: 0;10 over 10s gives 2.5 at 2.5, but
    // nothing at 10 unless frozen. A freeze keeps the point where the active time stopped: 2.5
    // repetitions of 1s stop half way, giving 5. With begins at 0s and 2s, time 3 lies 1s into the
    // second 5s interval, giving 2. Paced timing goes by distance, so half the time covers 15 of
    // the 30 in 0;10;30. The last row is 2147483648.25 / 0.5 = 2^32 + 0.5 repetitions, which a
    // 32-bit counter could not hold.
    const TimedCase cases[] = {
        {{.AttributeNameText = "x", .ValuesText = "0;10", .DurText = "10s"}, 2.5, "2.5"},
        {{.AttributeNameText = "x", .ValuesText = "0;10", .DurText = "10s"}, 10, kNone},
        {{.AttributeNameText = "x", .ValuesText = "0;10", .DurText = "10s", .FillText = "freeze"}, 10, "10"},
        {{.AttributeNameText = "x", .ValuesText = "0;10", .DurText = "10s"}, -1, kNone},
        // A freeze on a repeat boundary shows the end of the last repetition.
        {{.AttributeNameText = "x", .ValuesText = "0;10", .DurText = "1s", .RepeatCountText = "2",
          .FillText = "freeze"}, 2, "10"},
        {{.AttributeNameText = "x", .ValuesText = "0;10", .DurText = "1s", .RepeatCountText = "2.5",
          .FillText = "freeze"}, 7, "5"},
        {{.AttributeNameText = "x", .ValuesText = "0;10", .DurText = "1s", .RepeatDurText = "1.5s",
          .FillText = "freeze"}, 9, "5"},
        {{.AttributeNameText = "x", .ValuesText = "5;10", .DurText = "1s", .RepeatCountText = "3",
          .AccumulateText = "sum"}, 1.5, "12.5"},
        // A later begin cuts the running interval; an end after the begin closes it.
        {{.AttributeNameText = "x", .ValuesText = "0;10", .DurText = "5s", .BeginText = "0s; 2s"}, 3, "2"},
        {{.AttributeNameText = "x", .ValuesText = "0;10", .DurText = "5s", .EndText = "1s"}, 0.5, "1"},
        {{.AttributeNameText = "x", .ValuesText = "0;10", .DurText = "5s", .EndText = "1s"}, 1, kNone},
        {{.AttributeNameText = "v", .ValuesText = "a;b;c", .DurText = "3s"}, 0.999, "a"},
        {{.AttributeNameText = "v", .ValuesText = "a;b;c", .DurText = "3s"}, 1, "b"},
        {{.AttributeNameText = "v", .ValuesText = "a;b;c", .DurText = "3s"}, 2.5, "c"},
        {{.AttributeNameText = "x", .ValuesText = "0;10;30", .DurText = "2s", .CalcModeText = "paced"}, 1, "15"},
        {{.AttributeNameText = "x", .ValuesText = "0;1", .DurText = "1s", .CalcModeText = "spline",
          .KeySplinesText = "0.42 0 0.58 1"}, 0.5, "0.5"},
        {{.AttributeNameText = "x", .ValuesText = "1px 2px;3px 6px", .DurText = "2s"}, 1, "2px 4px"},
        {{.AttributeNameText = "x", .ValuesText = "1;2 3", .DurText = "2s"}, 0.9, "1"},  // counts differ: discrete
        {{.AttributeNameText = "x", .ValuesText = "7;9"}, 100, "7"},  // indefinite: the first value
        {{.Kind = Kind::Set, .AttributeNameText = "visibility", .ToText = "hidden", .BeginText = "1s",
          .EndText = "2s"}, 1.5, "hidden"},
        {{.Kind = Kind::Set, .AttributeNameText = "visibility", .ToText = "hidden", .BeginText = "1s",
          .EndText = "2s"}, 2, kNone},
        {{.AttributeNameText = "fill", .ValuesText = "#000000;#ff8000", .DurText = "1s"}, 0.5, "rgba(128,64,0,1)"},
        {{.AttributeNameText = "x", .ToText = "20", .DurText = "1s"}, 0.5, "15"},
        {{.AttributeNameText = "x", .ByText = "4", .DurText = "1s"}, 0.5, "12"},
        {{.AttributeNameText = "x", .FromText = "1", .ByText = "4", .DurText = "1s"}, 0.5, "3"},
        // More than 2^32 repetitions elapsed.
        {{.AttributeNameText = "x", .ValuesText = "0;10", .DurText = "0.5s", .RepeatCountText = "indefinite"},
         2147483648.25, "5"},
    };
    for (const TimedCase& c : cases) {
        // Each row gets a fresh element whose x is 10, the base that rows without a from value
        // need: to 20 reaches 15 half way, and by 4 reaches 10 + 2 = 12. With from 1 the base is
        // not used, and by 4 gives 1 + 2 = 3.
        AnimatedElement element({c.source}, {{"x", "10"}});
        EXPECT_EQ(element.At(c.t, c.source.AttributeNameText), c.expected)
            << c.source.AttributeNameText << " values " << c.source.ValuesText << " at " << c.t;
    }
}

void CheckComposition() {
    // Bytes capped at 255 when colours add.
    const TGlimmetSvgAnimSource grey = {.AttributeNameText = "fill", .ValuesText = "#808080;#808080",
                                        .DurText = "1s", .AdditiveText = "sum"};
    AnimatedElement colours({grey, grey}, {{"fill", "#808080"}});
    // The base and both animations are 128 per channel, so the sum of 384 has to stop at 255 and
    // not wrap round to 128.
    EXPECT_EQ(colours.At(0.5, "fill"), "rgba(255,255,255,1)");

    // The element's own transform list applies after the animated matrix.
    AnimatedElement rotated({{.Kind = Kind::AnimateTransform, .AttributeNameText = "transform",
                              .TypeText = "rotate", .ValuesText = "0;90", .DurText = "1s", .FillText = "freeze",
                              .AdditiveText = "sum"}},
                            {{"transform", "translate(5,5)"}});
    // Time 2 is past the 1s duration, so this is the frozen 90 degrees. The own list stays as
    // written, and only the animated part becomes a matrix.
    EXPECT_EQ(rotated.At(2, "transform"), "translate(5,5) matrix(-4.37113883E-8 1 -1 -4.37113883E-8 0 0)");

    // Additive transforms multiply; a replacing one drops what lies below.
    AnimatedElement stacked({{.Kind = Kind::AnimateTransform, .AttributeNameText = "transform",
                              .ValuesText = "10 0", .AdditiveText = "sum"},
                             {.Kind = Kind::AnimateTransform, .AttributeNameText = "transform", .TypeText = "scale",
                              .ValuesText = "2", .AdditiveText = "sum"}},
                            {{"transform", "scale(3)"}});
    // A missing type means translate. Translating by 10 and then multiplying by a scale of 2
    // leaves the offset at 10; the opposite order would give 20.
    EXPECT_EQ(stacked.At(0, "transform"), "scale(3) matrix(2 0 0 2 10 0)");
    AnimatedElement replaced({{.Kind = Kind::AnimateTransform, .AttributeNameText = "transform",
                               .ValuesText = "10 0", .AdditiveText = "sum"},
                              {.Kind = Kind::AnimateTransform, .AttributeNameText = "transform",
                               .TypeText = "scale", .ValuesText = "2"}},
                             {{"transform", "scale(3)"}});
    // The second animation is not additive, so both the translation and the base scale(3) vanish.
    EXPECT_EQ(replaced.At(0, "transform"), "matrix(2 0 0 2 0 0)");

    // Additive numbers start from the base value; a replacing animation later wins.
    AnimatedElement numbers({{.AttributeNameText = "x", .ValuesText = "1", .AdditiveText = "sum"},
                             {.AttributeNameText = "x", .ValuesText = "2", .AdditiveText = "sum"}},
                            {{"x", "10"}});
    EXPECT_EQ(numbers.At(0, "x"), "13");
    AnimatedElement later({{.AttributeNameText = "x", .ValuesText = "1", .AdditiveText = "sum"},
                           {.AttributeNameText = "x", .ValuesText = "2", .BeginText = "1s"}},
                          {{"x", "10"}});
    EXPECT_EQ(later.At(0, "x"), "11");
    // At 0 the replacing animation had not begun, so 10 + 1 counted; from its begin at 1s neither
    // the base nor the addition shows.
    EXPECT_EQ(later.At(1, "x"), "2");
}

void CheckSplines() {
    const TGlimmetSvgSpline ease{0.42, 0, 0.58, 1};
    // The curve is symmetric about its middle, so 0.5 maps to itself, while at 0.25 the slow start
    // still lags at about 0.129.
    EXPECT_NEAR(EvalKeySpline(ease, 0.5), 0.5, 1e-9);
    EXPECT_NEAR(EvalKeySpline(ease, 0.25), 0.129, 1e-3);
    const TGlimmetSvgSpline straight{0, 0, 1, 1};
    EXPECT_NEAR(EvalKeySpline(straight, 0.3), 0.3, 1e-6);
    // Progress that is not a number counts as 0, and progress above 1 counts as 1.
    EXPECT_EQ(EvalKeySpline(straight, NAN), 0);
    EXPECT_EQ(EvalKeySpline(straight, 2), 1);
    // Both control heights are 3, so the middle of the curve reaches 0.375 * 3 + 0.375 * 3 + 0.125
    // = 2.375. The input is limited to the range 0 to 1, the result is not.
    EXPECT_GT(EvalKeySpline({0, 3, 1, 3}, 0.5), 1);  // overshoot is kept
}

void CheckAllSampling() {
    CheckSampledValues();
    CheckComposition();
    CheckSplines();
}

std::unique_ptr<TGlimmetSvgAnimTimeline> TimelineOf(const std::vector<TGlimmetSvgAnimSource>& sources) {
    // The element and its set are destroyed on return, while callers go on to use the timeline, so
    // the timeline has to own everything NextChangeTime needs.
    AnimatedElement element(sources);
    return element.Set().CreateTimeline();
}

}  // namespace

TEST(SvgAnimSampling, ValuesAtTimes) { CheckAllSampling(); }

TEST(SvgAnimSampling, ValuesAtTimesUnderCommaLocale) {
    CommaLocale locale;
    if (!locale.Active()) GTEST_SKIP() << "no locale with a decimal comma is available";
    // Confirms that the C library really uses a comma now; otherwise the rerun could pass and
    // prove nothing.
    ASSERT_EQ(std::string(localeconv()->decimal_point), ",");
    CheckAllSampling();
}

// The text is written only when read after the value changed: samplings that nobody reads,
// values that hold, kinds that change within a group and values that stop and come back must
// all leave the text of the last sampling.
TEST(SvgAnimSampling, TextFollowsTheLastSampling) {
    AnimatedElement element({{.AttributeNameText = "x", .ValuesText = "0;10", .DurText = "10s", .FillText = "freeze"},
                             {.Kind = Kind::Set, .AttributeNameText = "x", .ToText = "auto", .BeginText = "2s",
                              .EndText = "3s"}});
    EXPECT_EQ(element.At(1, "x"), "1");
    element.Set().Evaluate(4);  // never read
    // This read must give neither the old text 1 nor the unread 4.
    EXPECT_EQ(element.At(5, "x"), "5");
    // Times may go backwards. The set comes later in the list and covers 2s to 3s, so its text
    // replaces the number. The next read at 5 must not find auto, although its number equals the
    // one sampled before the set took over.
    EXPECT_EQ(element.At(2.5, "x"), "auto");
    EXPECT_EQ(element.At(5, "x"), "5");
    EXPECT_EQ(element.At(10, "x"), "10");
    EXPECT_EQ(element.At(20, "x"), "10");

    AnimatedElement repeated({{.AttributeNameText = "y", .ValuesText = "3;3", .DurText = "1s", .BeginText = "0s; 2s"}});
    EXPECT_EQ(repeated.At(0.5, "y"), "3");
    // The intervals are 0s to 1s and 2s to 3s. The gap has no value, and the 3 must come back in
    // the second interval even though it equals the last one written.
    EXPECT_EQ(repeated.At(1.5, "y"), kNone);
    EXPECT_EQ(repeated.At(2.5, "y"), "3");

    AnimatedElement turning({{.Kind = Kind::AnimateTransform, .AttributeNameText = "transform", .TypeText = "rotate",
                              .ValuesText = "0;90;0", .DurText = "2s", .AdditiveText = "sum"}},
                            {{"transform", "scale(2)"}});
    EXPECT_EQ(turning.At(0, "transform"), "scale(2) matrix(1 0 0 1 0 0)");
    // Three values over 2s put the 90 degrees at exactly 1s.
    EXPECT_EQ(turning.At(1, "transform"), "scale(2) matrix(-4.37113883E-8 1 -1 -4.37113883E-8 0 0)");
    // Past the end there is no animated value at all, not a bare scale(2) from the base.
    EXPECT_EQ(turning.At(2.5, "transform"), kNone);
}

TEST(SvgAnimTimeline, DiscreteWakesOnlyAtBoundaries) {
    auto timeline = TimelineOf({{.AttributeNameText = "v", .ValuesText = "a;b;c", .DurText = "3s"}});
    ASSERT_EQ(timeline->Timings.size(), 1u);
    // Three values over 3s change at 1, 2 and 3. Asking at 0 or at 0.5 gives the same answer,
    // since nothing moves inside a step.
    EXPECT_DOUBLE_EQ(timeline->NextChangeTime(0), 1 - 1e-6);
    EXPECT_DOUBLE_EQ(timeline->NextChangeTime(0.5), 1 - 1e-6);
    EXPECT_DOUBLE_EQ(timeline->NextChangeTime(1.5), 2 - 1e-6);
    EXPECT_DOUBLE_EQ(timeline->NextChangeTime(2.5), 3 - 1e-6);  // the value goes at the end
    EXPECT_EQ(timeline->NextChangeTime(3), INFINITY);
}

TEST(SvgAnimTimeline, LinearHoldsAndMovement) {
    auto timeline = TimelineOf({{.AttributeNameText = "x", .ValuesText = "0;0;10", .DurText = "2s"}});
    // Each segment lasts 1s: 0 to 0 holds until 1s, then 0 to 10 moves, so at 1.2 the answer is
    // the asked time.
    EXPECT_DOUBLE_EQ(timeline->NextChangeTime(0.2), 1 - 1e-6);
    EXPECT_EQ(timeline->NextChangeTime(1.2), 1.2);
    // Before the first begin: wake at the begin.
    timeline = TimelineOf({{.AttributeNameText = "x", .ValuesText = "0;10", .DurText = "2s", .BeginText = "5s"}});
    EXPECT_DOUBLE_EQ(timeline->NextChangeTime(1), 5 - 1e-6);
    // A held last value that wraps into the next repetition's held first value.
    timeline = TimelineOf({{.AttributeNameText = "x", .ValuesText = "5;5;10;5;5", .DurText = "4s",
                            .RepeatCountText = "indefinite"}});
    EXPECT_TRUE(timeline->Timings[0].HoldWraps);
    // Segments last 1s each. The hold from 3s to 4s runs on into the next repetition's hold from
    // 4s to 5s, so the repeat boundary at 4s changes nothing and movement starts again at 5s.
    EXPECT_DOUBLE_EQ(timeline->NextChangeTime(3.5), 5 - 1e-6);
}

TEST(SvgAnimTimeline, EndsAtInfinity) {
    // Frozen or gone after the last interval, and constant sets: nothing left to change.
    auto frozen = TimelineOf({{.AttributeNameText = "x", .ValuesText = "0;10", .DurText = "1s",
                               .RepeatCountText = "2", .FillText = "freeze"}});
    EXPECT_EQ(frozen->NextChangeTime(0.5), 0.5);
    EXPECT_EQ(frozen->NextChangeTime(2), INFINITY);
    auto set = TimelineOf({{.Kind = Kind::Set, .AttributeNameText = "visibility", .ToText = "hidden",
                            .BeginText = "1s"}});
    EXPECT_DOUBLE_EQ(set->NextChangeTime(0), 1 - 1e-6);
    EXPECT_EQ(set->NextChangeTime(1), INFINITY);
    // Without animations the set still gives a timeline, one that never reports a change; the
    // renderer returns null in that case.
    EXPECT_EQ(TimelineOf({})->NextChangeTime(0), INFINITY);
    // A begin of 600 hours is kept as seconds.
    auto late = TimelineOf({{.Kind = Kind::Set, .AttributeNameText = "v", .ToText = "a", .BeginText = "600h"}});
    EXPECT_DOUBLE_EQ(late->NextChangeTime(0), 2'160'000 - 1e-6);
}

TEST(SvgAnimTimeline, NeverBeforeTheAskedTime) {
    auto timeline = TimelineOf({{.AttributeNameText = "x", .ValuesText = "0;10", .DurText = "1ms",
                                 .RepeatCountText = "indefinite"},
                                {.AttributeNameText = "y", .ValuesText = "a;a;b", .DurText = "3s",
                                 .BeginText = "0s; 7s; 20s", .EndText = "25s"}});
    // Boundaries are reported 1e-6 early, so an answer could fall before t when t is at or just
    // under one, and the caller would be told to wake in the past. The times include the begin at
    // 7s and a moment before it, the gap before 20s, a point after the last y interval finished at
    // 23s, and 1ms repetitions counted in billions.
    for (double t : {0.0, 0.5, 3e6, 6.9, 7.0, 19.99, 24.0, 1e7}) EXPECT_GE(timeline->NextChangeTime(t), t) << t;
}
