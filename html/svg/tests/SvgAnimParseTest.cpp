// Animation elements: which attribute texts are accepted, how values, key times, splines and
// timing are read, and how the set groups animations and answers the renderer's reads.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "html/svg/Glimmet.SimpleXml.h"
#include "html/svg/Glimmet.SvgAnimation.h"
#include "html/svg/Glimmet.SvgValues.h"

using namespace quenvail::html;

namespace {

using Kind = TGlimmetSvgAnimKind;

// The animation is kept even when parsing refused it, so check ok before relying on its values.
struct ParsedAnimation {
    bool ok = false;
    TGlimmetSvgAnimation animation;
};

// The element's own values that the base-value reader answers with.
const std::map<std::string, std::string> kBaseValues = {{"r", "5"}, {"x", "auto"}, {"fill", "#808080"},
                                                        {"transform", "translate(5,5)"}};

// Stands in for the renderer: colours go through the real SVG colour parser, and base values come
// from kBaseValues whichever element is asked about. A name missing there reads as an empty
// string.
TGlimmetSvgAnimCallbacks Callbacks() {
    TGlimmetSvgAnimCallbacks callbacks;
    callbacks.ParseColor = [](std::string_view text, TGlimmetWebColor& colour) { return ParseSvgColor(text, colour); };
    callbacks.GetBaseValue = [](const TGlimmetXmlElement&, std::string_view name) {
        const auto found = kBaseValues.find(std::string(name));
        return found == kBaseValues.end() ? std::string() : found->second;
    };
    return callbacks;
}

ParsedAnimation Parse(const TGlimmetSvgAnimSource& source) {
    // Static because the returned animation keeps a pointer to it after this function has ended.
    static TGlimmetXmlElement target;
    ParsedAnimation parsed;
    parsed.animation.Target = &target;
    parsed.animation.Source = source;
    // Each call starts with the full budget, so cases cannot use up one another's numbers.
    int32_t budget = kSvgAnimNumberBudget;
    parsed.ok = ParseAnimation(parsed.animation, Callbacks(), budget);
    return parsed;
}

// Keeps one inner list per value, so a comparison checks how many numbers each value was expanded
// to as well as the numbers themselves.
std::vector<std::vector<double>> NumbersOf(const TGlimmetSvgAnimation& animation) {
    std::vector<std::vector<double>> numbers;
    for (const TGlimmetSvgAnimValue& value : animation.Values) numbers.push_back(value.Numbers);
    return numbers;
}

}  // namespace

// Each row breaks one rule: a name that may not be animated, in any letter case; a kind that does
// not fit its attribute; timing that leaves nothing to play; missing end values; key times that do
// not match the values in count, descend, or fail to run from 0 to 1; splines that are missing or
// malformed; and a by that cannot be added. A begin of click is refused here because no usable
// time remains, whereas TimingAttributes shows it being skipped in a longer list.
TEST(SvgAnimValues, RefusedElements) {
    const TGlimmetSvgAnimSource refused[] = {
        {.AttributeNameText = "onclick", .ValuesText = "0;1"},
        {.AttributeNameText = "id", .ValuesText = "0;1"},
        {.AttributeNameText = "HREF", .ValuesText = "0;1"},
        {.AttributeNameText = " ", .ValuesText = "0;1"},
        {.AttributeNameText = "transform", .ValuesText = "0;1"},
        {.Kind = Kind::AnimateTransform, .AttributeNameText = "x", .ValuesText = "0;1"},
        {.Kind = Kind::AnimateTransform, .AttributeNameText = "transform", .TypeText = "skew", .ValuesText = "0;1"},
        {.AttributeNameText = "x", .ValuesText = "0;1", .DurText = "0s"},
        {.AttributeNameText = "x", .ValuesText = "0;1", .DurText = "-1s"},
        {.AttributeNameText = "x", .ValuesText = "0;1", .BeginText = "click"},
        {.AttributeNameText = "x", .ValuesText = "0;1", .RepeatCountText = "0"},
        {.AttributeNameText = "x", .ValuesText = "0;1", .RepeatDurText = "-2s"},
        {.AttributeNameText = "x", .FromText = "1"},
        {.Kind = Kind::Set, .AttributeNameText = "visibility"},
        {.AttributeNameText = "x", .ValuesText = "0;10;20", .KeyTimesText = "0;0.2"},
        {.AttributeNameText = "x", .ValuesText = "0;10;20", .KeyTimesText = "0;0.7;0.5"},
        {.AttributeNameText = "x", .ValuesText = "0;10;20", .KeyTimesText = "0.1;0.5;1"},
        {.AttributeNameText = "x", .ValuesText = "0;10;20", .KeyTimesText = "0;0.5;0.9"},
        {.AttributeNameText = "x", .ValuesText = "0;1", .CalcModeText = "spline"},
        {.AttributeNameText = "x", .ValuesText = "0;1", .CalcModeText = "spline", .KeySplinesText = "0 0 1"},
        {.AttributeNameText = "x", .ValuesText = "0;1", .CalcModeText = "spline", .KeySplinesText = "0 0 1px 1"},
        {.AttributeNameText = "fill", .FromText = "red", .ByText = "blue"},
        {.AttributeNameText = "x", .FromText = "1", .ByText = "red"},
        {.AttributeNameText = "x", .ByText = "red"},
    };
    for (const TGlimmetSvgAnimSource& source : refused)
        EXPECT_FALSE(Parse(source).ok) << source.AttributeNameText << " values " << source.ValuesText << " type "
                                       << source.TypeText;
    // A prefixed name is not the refused "href"; a missing target refuses.
    EXPECT_TRUE(Parse({.AttributeNameText = "xlink:href", .ValuesText = "a;b"}).ok);
    // Parse always supplies a target, so this case calls ParseAnimation itself.
    TGlimmetSvgAnimation untargeted;
    untargeted.Source = {.AttributeNameText = "x", .ValuesText = "0;1"};
    int32_t budget = kSvgAnimNumberBudget;
    EXPECT_FALSE(ParseAnimation(untargeted, Callbacks(), budget));
}

TEST(SvgAnimValues, TimingAttributes) {
    ParsedAnimation p = Parse({.AttributeNameText = "x", .ValuesText = "0;1", .DurText = "2s",
                      .BeginText = "1s; 0.5s; click; indefinite", .EndText = "3s;x", .RepeatCountText = "abc",
                      .FillText = " FREEZE ", .AdditiveText = "sums", .AccumulateText = "Sum"});
    ASSERT_TRUE(p.ok);
    // Begin times come back sorted, with the entries that are not clock times dropped.
    EXPECT_EQ(p.animation.Begins, (TGlimmetSvgNumberArray{0.5, 1}));
    EXPECT_EQ(p.animation.Ends, (TGlimmetSvgNumberArray{3}));
    EXPECT_EQ(p.animation.SimpleDur, 2);
    // An unreadable count reads as 0 and does not refuse the element, unlike a written 0, which
    // RefusedElements expects to fail.
    EXPECT_EQ(p.animation.RepeatCount, 0);
    EXPECT_TRUE(p.animation.Freeze);
    // Keywords ignore case, and fill also ignores surrounding spaces, but the word must match
    // whole: "sums" is not sum.
    EXPECT_FALSE(p.animation.Additive);
    EXPECT_TRUE(p.animation.Accumulate);

    p = Parse({.AttributeNameText = "x", .ValuesText = "0;1", .DurText = "abc", .RepeatCountText = "1e9",
               .RepeatDurText = "indefinite"});
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.animation.Begins, (TGlimmetSvgNumberArray{0}));
    // An unreadable duration counts as indefinite, while zero and negative ones refuse the
    // element.
    EXPECT_EQ(p.animation.SimpleDur, INFINITY);
    // A finite count is capped, so 1e9 becomes 1e7; only the word indefinite gives infinity, as
    // the last check shows.
    EXPECT_EQ(p.animation.RepeatCount, 1e7);
    EXPECT_EQ(p.animation.RepeatDur, INFINITY);
    EXPECT_EQ(Parse({.AttributeNameText = "x", .ValuesText = "0;1", .RepeatCountText = " Indefinite"}).animation.RepeatCount,
              INFINITY);
}

TEST(SvgAnimValues, ValueKindsAndForms) {
    ParsedAnimation p = Parse({.AttributeNameText = "fill", .ValuesText = "red;blue"});
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.animation.ValueKind, TGlimmetSvgValueKind::Color);
    EXPECT_EQ(p.animation.CalcMode, TGlimmetSvgCalcMode::Linear);
    // All values must share one kind. A colour beside a number falls back to text, and since text
    // has no halfway point the mode turns discrete. Mixed units, as in 1px and 2, fall back in the
    // same way.
    p = Parse({.AttributeNameText = "fill", .ValuesText = "red;10"});
    EXPECT_EQ(p.animation.ValueKind, TGlimmetSvgValueKind::Text);
    EXPECT_EQ(p.animation.CalcMode, TGlimmetSvgCalcMode::Discrete);
    EXPECT_EQ(Parse({.AttributeNameText = "x", .ValuesText = "1px;2"}).animation.ValueKind, TGlimmetSvgValueKind::Text);

    // by alone is additive; from-by adds the two; to reads the base value.
    p = Parse({.AttributeNameText = "fill", .ByText = "blue"});
    ASSERT_TRUE(p.ok);
    EXPECT_TRUE(p.animation.Additive);
    // With by alone the first value is zero in every channel, so at its start the animation adds
    // nothing to the base.
    EXPECT_EQ(p.animation.Values[0].Color, MakeWebColor(0, 0, 0, 0));
    p = Parse({.AttributeNameText = "x", .FromText = "1 2", .ByText = "10 20"});
    ASSERT_TRUE(p.ok);
    // The second value is the sum of from and by, number by number: 1 + 10 and 2 + 20.
    EXPECT_EQ(NumbersOf(p.animation), (std::vector<std::vector<double>>{{1, 2}, {11, 22}}));
    p = Parse({.AttributeNameText = "r", .ToText = "10", .AdditiveText = "sum"});
    ASSERT_TRUE(p.ok);
    // A to animation starts from the base value, here r = 5, so adding the base again would count
    // it twice; additive="sum" is therefore ignored.
    EXPECT_FALSE(p.animation.Additive);
    EXPECT_EQ(NumbersOf(p.animation), (std::vector<std::vector<double>>{{5}, {10}}));
    p = Parse({.AttributeNameText = "x", .ToText = "3 4"});  // base "auto" is not numeric
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(NumbersOf(p.animation), (std::vector<std::vector<double>>{{0, 0}, {3, 4}}));

    // A set holds its single value and never adds, whatever its additive attribute says.
    p = Parse({.Kind = Kind::Set, .AttributeNameText = "visibility", .ToText = "hidden", .AdditiveText = "sum"});
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.animation.ValueKind, TGlimmetSvgValueKind::Text);
    EXPECT_FALSE(p.animation.Additive);
    ASSERT_EQ(p.animation.Values.size(), 1u);
    EXPECT_EQ(p.animation.Values[0].Text, "hidden");
}

TEST(SvgAnimValues, TransformValues) {
    const Kind t = Kind::AnimateTransform;
    ParsedAnimation p = Parse({.Kind = t, .AttributeNameText = "transform", .TypeText = "scale", .ToText = "2"});
    ASSERT_TRUE(p.ok);
    // The start is the neutral scale 1 and not the element's own translate(5,5), and a single
    // number stands for both axes.
    EXPECT_EQ(NumbersOf(p.animation), (std::vector<std::vector<double>>{{1, 1}, {2, 2}}));
    p = Parse({.Kind = t, .AttributeNameText = "transform", .TypeText = "Scale", .ValuesText = "2"});
    EXPECT_EQ(NumbersOf(p.animation), (std::vector<std::vector<double>>{{2, 2}}));
    p = Parse({.Kind = t, .AttributeNameText = "gradientTransform", .TypeText = "rotate", .ValuesText = "45;90 10 10"});
    ASSERT_TRUE(p.ok);
    // A rotation always carries three numbers; a missing centre is filled in as 0 0, so 45 can be
    // blended with 90 10 10.
    EXPECT_EQ(NumbersOf(p.animation), (std::vector<std::vector<double>>{{45, 0, 0}, {90, 10, 10}}));
    p = Parse({.Kind = t, .AttributeNameText = "transform", .TypeText = "skewY", .ValuesText = "1 2;3deg"});
    ASSERT_TRUE(p.ok);
    // A skew keeps only its first number and drops the unit, so 3deg and 1 remain the same kind of
    // value.
    EXPECT_EQ(NumbersOf(p.animation), (std::vector<std::vector<double>>{{1}, {3}}));
    EXPECT_EQ(p.animation.Values[1].Unit, "");
}

TEST(SvgAnimValues, KeyTimesSplinesAndPacing) {
    ParsedAnimation p = Parse({.AttributeNameText = "x", .ValuesText = "0;10;20", .CalcModeText = "discrete",
                      .KeyTimesText = "0;0.3;0.6"});
    ASSERT_TRUE(p.ok);
    // Discrete key times may stop before 1, because the last value simply holds; the other modes
    // refuse this.
    EXPECT_EQ(p.animation.KeyTimes, (TGlimmetSvgNumberArray{0, 0.3, 0.6}));
    p = Parse({.AttributeNameText = "x", .ValuesText = "0;10;20;30", .CalcModeText = "discrete"});
    // Without key times, each of n discrete values gets an equal share of the duration, so four
    // values start at 0, 1/4, 2/4 and 3/4.
    EXPECT_EQ(p.animation.KeyTimes, (TGlimmetSvgNumberArray{0, 0.25, 0.5, 0.75}));
    p = Parse({.AttributeNameText = "x", .ValuesText = "0;1", .CalcModeText = "spline",
               .KeySplinesText = "-1 2 3 0"});
    ASSERT_TRUE(p.ok);
    ASSERT_EQ(p.animation.KeySplines.size(), 1u);
    const TGlimmetSvgSpline& s = p.animation.KeySplines[0];
    // The x coordinates are clamped to 0..1, turning -1 into 0 and 3 into 1, while y may leave
    // that range, so 2 stays.
    EXPECT_EQ((std::vector<double>{s.X1, s.Y1, s.X2, s.Y2}), (std::vector<double>{0, 2, 1, 0}));
    // Paced key times follow the distances; rotate counts only the angle.
    p = Parse({.AttributeNameText = "x", .ValuesText = "0;30;40", .CalcModeText = "paced", .KeyTimesText = "junk"});
    ASSERT_TRUE(p.ok);
    // The steps are 30 and 10 long, 40 in all, which puts the middle value at 30/40 = 0.75. The
    // unreadable keyTimes do no harm, as pacing ignores them.
    EXPECT_EQ(p.animation.KeyTimes, (TGlimmetSvgNumberArray{0, 0.75, 1}));
    p = Parse({.Kind = Kind::AnimateTransform, .AttributeNameText = "transform", .TypeText = "rotate",
               .ValuesText = "0 0 0;10 500 500;40", .CalcModeText = "paced"});
    ASSERT_TRUE(p.ok);
    // The angles move by 10 and then 30, giving 10/40 = 0.25. Had the jump of the centre to 500
    // 500 counted, the first step would take nearly all the time.
    EXPECT_EQ(p.animation.KeyTimes, (TGlimmetSvgNumberArray{0, 0.25, 1}));
    p = Parse({.AttributeNameText = "x", .ValuesText = "5;5", .CalcModeText = "paced"});
    // Equal values have a total distance of 0, which must not end up as a division by zero.
    EXPECT_EQ(p.animation.KeyTimes, (TGlimmetSvgNumberArray{0, 1}));
}

TEST(SvgAnimValues, NumberBudgetFailsTheCrossingValue) {
    TGlimmetXmlElement target;
    TGlimmetSvgAnimation animation;
    animation.Target = &target;
    animation.Source = {.AttributeNameText = "x", .ValuesText = "1 2 3;4 5 6"};
    // Each value takes three numbers: the first leaves 2 of the 5, too few for the second, and
    // that refuses the whole animation. A budget of 6 is used up exactly and still passes.
    int32_t budget = 5;
    EXPECT_FALSE(ParseAnimation(animation, Callbacks(), budget));
    budget = 6;
    EXPECT_TRUE(ParseAnimation(animation, Callbacks(), budget));
    EXPECT_EQ(budget, 0);
}

// Seven additions give three groups. A group is one target with one attribute name in its exact
// case, so x and X stay apart although both have the lowered name x. Groups follow the order in
// which their first animation was added.
TEST(SvgAnimValues, SetGroupsAndReads) {
    TGlimmetXmlElement a, b;
    TGlimmetSvgAnimations set;
    // Document order: a later first begin goes after, an equal one keeps document order.
    set.Add(&a, "", {.AttributeNameText = "x", .ValuesText = "1;2", .DurText = "1s", .BeginText = "2s"});
    set.Add(&a, "", {.AttributeNameText = "x", .ValuesText = "3;4", .DurText = "1s", .BeginText = "1s"});
    set.Add(&a, "", {.AttributeNameText = "X", .ValuesText = "5;6", .DurText = "1s"});
    set.Add(&a, "", {.AttributeNameText = "x", .ValuesText = "7;8", .DurText = "1s", .BeginText = "1s"});
    set.Add(&a, "", {.AttributeNameText = "fill", .ValuesText = "red;blue", .DurText = "1s", .AdditiveText = "sum"});
    set.Add(&b, "", {.AttributeNameText = "onload", .ValuesText = "1;2"});
    set.Add(nullptr, "missing", {.AttributeNameText = "x", .ValuesText = "1;2"});
    set.Prepare(Callbacks());
    ASSERT_EQ(set.Groups().size(), 3u);
    const TGlimmetSvgAnimGroup& x = *set.Groups()[0];
    ASSERT_EQ(x.Animations.size(), 3u);
    EXPECT_EQ(x.Animations[0]->Values[0].Numbers[0], 3);
    EXPECT_EQ(x.Animations[1]->Values[0].Numbers[0], 7);
    EXPECT_EQ(x.Animations[2]->Values[0].Numbers[0], 1);
    EXPECT_EQ(set.Groups()[1]->AttrNameLower, "x");
    EXPECT_EQ(x.BaseText, "");  // read only for additive or transform groups
    EXPECT_EQ(set.Groups()[2]->BaseText, "#808080");
    EXPECT_EQ(set.Groups()[2]->BaseValue.Color, MakeWebColor(0x80, 0x80, 0x80));
    // Its only animation was for the refused onload, so b counts as not animated at all.
    EXPECT_FALSE(set.HasAnimationsFor(b));
    EXPECT_TRUE(set.HasAnimationsFor(a));

    set.Evaluate(0.5);  // only the "X" and fill groups run
    // No x animation has begun before 1 s, so the read gives no value and the caller can tell this
    // from an empty one.
    EXPECT_FALSE(set.GetAnimatedValue(a, "x").has_value());
    EXPECT_EQ(set.GetAnimatedValue(a, "X").value_or(""), "5.5");
    TGlimmetSvgProperties properties{{"x", "9"}, {"fill", "green"}};
    set.ApplyAnimatedStyle(a, properties);
    // The style map is written under the lowered name, so the value comes from the X group.
    EXPECT_EQ(properties["x"], "5.5");
    // The sum starts from the base value #808080 and not from the green already in the map: red is
    // 128 plus half of 255, capped at 255, and green stays at 128.
    EXPECT_EQ(properties["fill"], "rgba(255,128,255,1)");  // base grey + halfway red-blue, capped
    set.Evaluate(1.5);
    // The animations from 3 to 4 and from 7 to 8 both run at 1.5 s, and the one that begins at 2 s
    // is still waiting.
    EXPECT_EQ(set.GetAnimatedValue(a, "x").value_or(""), "7.5");  // the later of equal begins wins
}

TEST(SvgAnimValues, SetStopsAtItsLimit) {
    TGlimmetXmlElement a;
    TGlimmetSvgAnimations set;
    // Even an empty source takes a place, because Add only stores it; the checks that would refuse
    // it come later, in Prepare.
    for (size_t i = 0; i < kMaxSvgAnimations; ++i) ASSERT_NE(set.Add(&a, "", {}), nullptr);
    // A full set answers with null and keeps what it has, so callers must check the result before
    // using it.
    EXPECT_EQ(set.Add(&a, "", {}), nullptr);
    EXPECT_EQ(set.AllAnimations().size(), kMaxSvgAnimations);
}
