// Animations in a loaded document: targets bound at load, values sampled at the start of a
// draw when the time has changed, base values read from styles and ancestors, and the timeline.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "html/svg/Glimmet.SvgAnimation.h"
#include "html/svg/tests/RecordingSvgRenderer.h"

using namespace quenvail::html;
using quenvail::html::test::RecordingSvgRenderer;

namespace {

// The size results are dropped because these tests look only at drawing and animation state.
// Callers assert the returned bool, since nothing after a failed load would mean anything.
bool Load(RecordingSvgRenderer& renderer, std::string_view text) {
    float width = 0, height = 0;
    return renderer.LoadFromString(text, width, height);
}

// The drawing's lines at a time.
std::string DrawAt(RecordingSvgRenderer& renderer, double seconds) {
    // Lines may still hold the previous draw, so it is emptied first; otherwise a search at a
    // later time could match an old line. The time is set before DrawDocument because the draw is
    // what samples the animations.
    renderer.Lines.clear();
    renderer.SetAnimationTime(seconds);
    renderer.DrawDocument();
    std::string text;
    for (const std::string& line : renderer.Lines) text += line + "\n";
    return text;
}

}  // namespace

// Covers three ways to name a target: the parent element, an xlink:href to an id in this document,
// and an href into another document. The last one binds to nothing, so height stays 10.
TEST(SvgAnimSampling, DrawsAnimatedAttributesAndStyles) {
    RecordingSvgRenderer renderer;
    ASSERT_TRUE(Load(renderer, R"SVG(<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100">
        <rect id="r" width="10" height="10" fill="red">
          <animate attributeName="width" values="10;30" dur="2s"/>
        </rect>
        <set xlink:href="#r" attributeName="fill" to="blue" begin="1s"/>
        <animate href="other.svg#r" attributeName="height" to="99" dur="1s"/>
      </svg>)SVG"));
    ASSERT_TRUE(renderer.HasAnimations());
    const std::string start = DrawAt(renderer, 0);
    EXPECT_NE(start.find("LineTo 10 0"), std::string::npos) << start;
    EXPECT_NE(start.find("fill=#FF0000"), std::string::npos) << start;
    const std::string later = DrawAt(renderer, 1.5);
    // 1.5s is 0.75 of the 2s duration, so width is 10 + 0.75 * 20 = 25. The set began at 1s and
    // has no end, so blue shows as well.
    EXPECT_NE(later.find("LineTo 25 0"), std::string::npos) << later;
    EXPECT_NE(later.find("LineTo 25 10"), std::string::npos) << later;  // height not animated
    EXPECT_NE(later.find("fill=#0000FF"), std::string::npos) << later;
    const std::string ended = DrawAt(renderer, 5);
    // The width animation ended at 2s and does not freeze, so the attribute's own 10 comes back.
    EXPECT_NE(ended.find("LineTo 10 0"), std::string::npos) << ended;
}

TEST(SvgAnimSampling, RootStyleFollowsItsAnimation) {
    RecordingSvgRenderer renderer;
    ASSERT_TRUE(Load(renderer, R"SVG(<svg xmlns="http://www.w3.org/2000/svg" fill="red">
        <set attributeName="fill" to="lime"/>
        <rect width="10" height="10"/>
      </svg>)SVG"));
    // The rect has no fill of its own, so green can reach it only by inheritance from the root. A
    // root style kept from load time would still give red.
    EXPECT_NE(DrawAt(renderer, 0.5).find("fill=#00FF00"), std::string::npos);
}

TEST(SvgAnimSampling, BaseValuesFromStylesAndAncestors) {
    RecordingSvgRenderer renderer;
    ASSERT_TRUE(Load(renderer, R"SVG(<svg xmlns="http://www.w3.org/2000/svg">
        <style>.c { stroke-width: 3 }</style>
        <g style="fill: #102030" opacity="0.5">
          <rect id="r" class="c" fill="inherit" x="4" transform="translate(5,5)"/>
        </g>
      </svg>)SVG"));
    const TGlimmetXmlElement& rect = *renderer.ElementsById.at("r");
    EXPECT_EQ(renderer.AnimationBaseValue(rect, "fill"), "#102030");      // inherited through "inherit"
    EXPECT_EQ(renderer.AnimationBaseValue(rect, "stroke-width"), "3");    // from a style rule
    EXPECT_EQ(renderer.AnimationBaseValue(rect, "opacity"), "1");         // not inherited: initial
    EXPECT_EQ(renderer.AnimationBaseValue(rect, "x"), "4");
    EXPECT_EQ(renderer.AnimationBaseValue(rect, "y"), "");                // outside the table
    // No element declares color, so the initial black comes back, written as a colour text instead
    // of an empty string.
    EXPECT_EQ(renderer.AnimationBaseValue(rect, "color"), "rgb(0,0,0)");
}

TEST(SvgAnimSampling, AdditiveTransformKeepsTheElementsOwn) {
    RecordingSvgRenderer renderer;
    ASSERT_TRUE(Load(renderer, R"SVG(<svg xmlns="http://www.w3.org/2000/svg">
        <rect id="r" width="1" height="1" transform="translate(5,5)">
          <animateTransform attributeName="transform" type="rotate" values="0;90" dur="1s" fill="freeze"
                            additive="sum"/>
        </rect>
      </svg>)SVG"));
    (void)DrawAt(renderer, 2);
    const TGlimmetXmlElement& rect = *renderer.ElementsById.at("r");
    // The frozen end is 90 degrees, written as cos, sin, -sin, cos, 0, 0. The cosine is
    // -4.37113883E-8 rather than 0 because pi/2 is rounded to single precision. GetSvgAttribute
    // has to return the animated text here, not the attribute as loaded.
    EXPECT_EQ(renderer.GetSvgAttribute(&rect, "transform"),
              "translate(5,5) matrix(-4.37113883E-8 1 -1 -4.37113883E-8 0 0)");
}

TEST(SvgAnimTimeline, DocumentAnimationsAndTheirTimeline) {
    RecordingSvgRenderer renderer;
    // Only animation points at a missing id: nothing is animated after loading.
    ASSERT_TRUE(Load(renderer, R"SVG(<svg xmlns="http://www.w3.org/2000/svg">
        <rect width="1" height="1"/><animate href="#missing" attributeName="x" values="0;1" dur="1s"/></svg>)SVG"));
    EXPECT_FALSE(renderer.HasAnimations());
    EXPECT_EQ(renderer.CreateTimeline(), nullptr);

    // Loading into the same renderer replaces the first document's animation state, so
    // HasAnimations turns from false to true.
    ASSERT_TRUE(Load(renderer, R"SVG(<svg xmlns="http://www.w3.org/2000/svg">
        <rect width="1" height="1">
          <animate attributeName="x" values="0;1" dur="1s" fill="freeze"/>
          <animate attributeName="onclick" values="0;1" dur="1s"/>
          <set attributeName="y" to="3" begin="4s"/>
        </rect></svg>)SVG"));
    ASSERT_TRUE(renderer.HasAnimations());
    const auto timeline = renderer.CreateTimeline();
    ASSERT_NE(timeline, nullptr);
    EXPECT_EQ(timeline->Timings.size(), 2u);  // the refused animation has none
    // x is still moving at 0.5, so the next change is the asked time itself.
    EXPECT_EQ(timeline->NextChangeTime(0.5), 0.5);
    // From 1s on x is frozen, which leaves the set's begin at 4s; a coming change is reported 1e-6
    // early. After that begin both values hold for good, hence infinity.
    EXPECT_DOUBLE_EQ(timeline->NextChangeTime(1), 4 - 1e-6);
    EXPECT_EQ(timeline->NextChangeTime(4), INFINITY);
}

TEST(SvgAnimSampling, AnimatedGradientStopsAreReadAgain) {
    RecordingSvgRenderer renderer;
    ASSERT_TRUE(Load(renderer, R"SVG(<svg xmlns="http://www.w3.org/2000/svg">
        <linearGradient id="g"><stop offset="0" stop-color="#000000">
          <animate attributeName="stop-color" values="#000000;#ff0000" dur="2s"/></stop>
          <stop offset="1" style="stop-color:#000000">
          <animate attributeName="stop-color" values="#000000;#0000ff" dur="2s"/></stop></linearGradient>
        <rect width="10" height="10" fill="url(#g)"/></svg>)SVG"));
    EXPECT_TRUE(renderer.AnimatesPaintServers);
    (void)DrawAt(renderer, 0);
    const TGlimmetSvgGradient* gradient = renderer.ResolveGradient("g");
    ASSERT_NE(gradient, nullptr);
    ASSERT_EQ(gradient->Stops.size(), 2u);
    EXPECT_EQ(gradient->Stops[0].Color, MakeWebColor(0, 0, 0));
    (void)DrawAt(renderer, 1);
    // Resolved again after the second draw, because stops read at time 0 would still be black.
    gradient = renderer.ResolveGradient("g");
    ASSERT_NE(gradient, nullptr);
    // Halfway through the 2s the red byte is 127.5, which rounds to 128.
    EXPECT_EQ(gradient->Stops[0].Color, MakeWebColor(128, 0, 0));
    // An animated value beats the style attribute as well.
    EXPECT_EQ(gradient->Stops[1].Color, MakeWebColor(0, 0, 128));
}
