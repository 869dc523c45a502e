// Gradient and pattern definitions as the painter receives them: stops through the cascade,
// href chains merged into the stored gradient, the first definition of an id winning, pattern
// records built far to near and cached, the bounded image search, and Clear dropping both
// caches.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "html/svg/tests/RecordedLines.h"
#include "html/svg/tests/RecordingSvgRenderer.h"

namespace quenvail::html {
namespace {

using test::ColorText;
using test::RecordingSvgRenderer;

struct Loaded {
    explicit Loaded(const std::string& body) {
        float width = 0, height = 0;
        EXPECT_TRUE(renderer.LoadFromString("<svg xmlns=\"http://www.w3.org/2000/svg\">" + body + "</svg>", width,
                                            height))
            << body;
    }
    RecordingSvgRenderer renderer;
};

std::string StopsText(const TGlimmetSvgGradient& gradient) {
    std::string text;
    for (const TGlimmetSvgGradientStop& stop : gradient.Stops)
        text += (text.empty() ? "" : " ") + test::FloatText(stop.Offset) + ColorText(stop.Color);
    return text;
}

TEST(SvgGradient, StopsAndTheirColourSources) {
    struct Case {
        std::string stops;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {R"(<stop offset="150%" stop-color="red"/><stop offset="-0.5" stop-color="blue"/>)", "1#FF0000FF 0#0000FFFF"},
        {R"(<stop offset="0.8"/><stop offset="0.2"/>)", "0.8#000000FF 0.2#000000FF"},  // list order kept
        {R"(<stop stop-color="nonsense" stop-opacity="3"/>)", "0#000000FF"},
        {R"(<g><stop stop-color="red"/></g>)", ""},  // only child stops
    };
    for (const Case& c : cases) {
        Loaded doc(R"(<linearGradient id="g">)" + c.stops + "</linearGradient>");
        const TGlimmetSvgGradient* g = doc.renderer.FindGradient("g");
        ASSERT_NE(g, nullptr) << c.stops;
        EXPECT_EQ(StopsText(*g), c.expected) << c.stops;
    }
}

// A stop's colour and opacity go through the cascade of every property: style rules and the
// style attribute beat the presentation attribute (the style attribute beating the rules),
// "inherit" takes the gradient's value, and currentColor the color inherited down to the stop.
TEST(SvgGradient, StopColourAndOpacityCascade) {
    struct Case {
        std::string gradient;  // the gradient element's own attributes
        std::string stop;      // the stop's attributes
        std::string expected;  // its colour, alpha times opacity
    };
    const std::vector<Case> cases = {
        // attribute only, style only, both
        {"", R"(stop-color="red" stop-opacity="0.5")", "#FF000080"},  // 127.5 to even: 128
        {"", R"(style="stop-color:lime;stop-opacity:0.25")", "#00FF0040"},
        {"", R"(stop-color="red" stop-opacity="1" style="stop-color:lime;stop-opacity:0.25")", "#00FF0040"},
        {"", R"(stop-color="red" style="stop-opacity:0.5")", "#FF000080"},  // each property on its own
        // style sheet rules: above the attribute, below the style attribute
        {"", R"(class="s" stop-color="blue")", "#FF0000FF"},
        {"", R"(class="s" style="stop-color:lime")", "#00FF00FF"},
        {"", R"(class="late")", "#0000FFFF"},  // a sheet after the gradient counts as well
        // not inherited unless the stop asks
        {R"(stop-color="red" stop-opacity="0.5")", "", "#000000FF"},
        {R"(stop-color="red" stop-opacity="0.5")", R"(stop-color="inherit" style="stop-opacity:inherit")", "#FF000080"},
        {R"(style="stop-color:lime")", R"(stop-color="inherit")", "#00FF00FF"},
        {"", R"(stop-color="inherit")", "#000000FF"},  // nothing to inherit: the initial black
        // currentColor: the stop's color, its own or inherited, from attributes or rules
        {R"(color="blue")", R"(stop-color="currentColor")", "#0000FFFF"},
        {R"(color="blue")", R"(style="stop-color:currentcolor" color="lime" stop-opacity="0.5")", "#00FF0080"},
        {"", R"(class="c" stop-color="currentColor")", "#123456FF"},
        {R"(color="blue")", R"(stop-color="currentColor" color="inherit")", "#0000FFFF"},
        {"", R"(stop-color="currentColor")", "#804020FF"},  // the outer group's
    };
    for (const Case& c : cases) {
        Loaded doc(R"(<style>.s{stop-color:red}.c{color:#123456}</style><g color="#804020"><linearGradient id="g" )" +
                   c.gradient + "><stop " + c.stop + "/></linearGradient></g><style>.late{stop-color:blue}</style>");
        const TGlimmetSvgGradient* g = doc.renderer.FindGradient("g");
        ASSERT_NE(g, nullptr) << c.stop;
        ASSERT_EQ(g->Stops.size(), 1u) << c.stop;
        EXPECT_EQ(ColorText(g->Stops[0].Color), c.expected) << c.gradient << " / " << c.stop;
    }
}

// With no color anywhere, currentColor is the host's colour, also when the host sets it after
// loading.
TEST(SvgGradient, CurrentColorStopsFollowTheHostColour) {
    Loaded doc(R"(<linearGradient id="g"><stop stop-color="currentColor"/><stop stop-color="red"/></linearGradient>)");
    const TGlimmetSvgGradient* g = doc.renderer.ResolveGradient("g");
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(StopsText(*g), "0#000000FF 0#FF0000FF");
    doc.renderer.SetCurrentColor(MakeWebColor(0, 0, 255));
    g = doc.renderer.ResolveGradient("g");
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(StopsText(*g), "0#0000FFFF 0#FF0000FF");
}

TEST(SvgGradient, AttributesDefaultsAndTheFirstDefinitionWinning) {
    Loaded doc(R"(<defs><radialGradient id="r" cx="25%" gradientUnits="userSpaceOnUse" spreadMethod="Reflect")"
               R"svg( gradientTransform="scale(2)"/></defs>)svg"
               R"(<linearGradient id="l" x2="0" y2="1" spreadMethod="odd"/>)"
               R"(<linearGradient id="dup"><stop stop-color="red"/></linearGradient>)"
               R"(<linearGradient id="dup"><stop stop-color="blue"/></linearGradient>)"
               R"(<linearGradient><stop/></linearGradient>)");
    const TGlimmetSvgGradient* r = doc.renderer.FindGradient("r");
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(r->IsRadial && r->HasGeometry && r->UserSpaceUnits && r->HasUnits && r->HasTransform);
    EXPECT_EQ((std::vector<float>{r->Cx, r->Cy, r->R, r->Fx, r->Fy}), (std::vector<float>{0.25f, 0.5f, 0.5f, -1, -1}));
    EXPECT_EQ(r->Spread, TGlimmetSvgSpread::Reflect);
    EXPECT_EQ(r->TransformText, "scale(2)");
    const TGlimmetSvgGradient* l = doc.renderer.FindGradient("l");
    ASSERT_NE(l, nullptr);
    EXPECT_EQ((std::vector<float>{l->X1, l->Y1, l->X2, l->Y2}), (std::vector<float>{0, 0, 0, 1}));
    EXPECT_TRUE(l->HasSpread);
    EXPECT_EQ(l->Spread, TGlimmetSvgSpread::Pad);
    EXPECT_FALSE(l->HasUnits);
    EXPECT_EQ(StopsText(*doc.renderer.FindGradient("dup")), "0#FF0000FF");
    // The id index keeps the last element, the gradients the first definition.
    EXPECT_EQ(doc.renderer.ElementsById.find("dup")->second->FirstChild->FirstChild, nullptr);
    EXPECT_EQ(doc.renderer.Gradients.size(), 3u);
    // Nothing without stops anywhere is a paint server.
    EXPECT_EQ(doc.renderer.ResolveGradient("l"), nullptr);
    EXPECT_EQ(doc.renderer.ResolveGradient("missing"), nullptr);
}

TEST(SvgGradient, HrefChainsMergeIntoTheStoredGradient) {
    Loaded doc(R"(<linearGradient id="base" x2="0" y2="1" gradientUnits="userSpaceOnUse" spreadMethod="repeat">)"
               R"(<stop offset="0.25" stop-color="red"/><stop offset="1" stop-color="blue"/></linearGradient>)"
               R"(<linearGradient id="plain" xlink:href="#base"/>)"
               R"(<linearGradient id="ownx" href="#base" x1="0.5"/>)"
               R"svg(<radialGradient id="radial" href="#mid" gradientTransform="rotate(90)"/>)svg"
               R"(<linearGradient id="mid" href="#base" spreadMethod="reflect"/>)"
               R"(<linearGradient id="self" href="#self"/>)"
               R"(<linearGradient id="loopa" href="#loopb"/><linearGradient id="loopb" href="#loopa"/>)");
    RecordingSvgRenderer& r = doc.renderer;
    const TGlimmetSvgGradient* plain = r.ResolveGradient("plain");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ((std::vector<float>{plain->X1, plain->Y1, plain->X2, plain->Y2}), (std::vector<float>{0, 0, 0, 1}));
    EXPECT_TRUE(plain->UserSpaceUnits);
    EXPECT_EQ(plain->Spread, TGlimmetSvgSpread::Repeat);
    EXPECT_EQ(StopsText(*plain), "0.25#FF0000FF 1#0000FFFF");
    // The merge is written into the stored object.
    EXPECT_EQ(r.Gradients.find("plain")->second->Stops.size(), 2u);

    // Geometry all or none: x1 given keeps the defaults of x2, y1 and y2.
    const TGlimmetSvgGradient* ownx = r.ResolveGradient("ownx");
    ASSERT_NE(ownx, nullptr);
    EXPECT_EQ((std::vector<float>{ownx->X1, ownx->Y1, ownx->X2, ownx->Y2}), (std::vector<float>{0.5f, 0, 1, 0}));

    // Two links: the nearer spread wins, the kind is never inherited, geometry crosses kinds.
    const TGlimmetSvgGradient* radial = r.ResolveGradient("radial");
    ASSERT_NE(radial, nullptr);
    EXPECT_TRUE(radial->IsRadial);
    EXPECT_EQ(radial->Spread, TGlimmetSvgSpread::Reflect);
    EXPECT_EQ(radial->TransformText, "rotate(90)");
    EXPECT_EQ(radial->Y2, 1);
    EXPECT_EQ(radial->Cx, 0.5f);

    EXPECT_EQ(r.ResolveGradient("self"), nullptr);
    EXPECT_EQ(r.ResolveGradient("loopa"), nullptr);
}

TEST(SvgGradient, ReadAgainAfterTheCacheWasDroppedAndClearDropsBoth) {
    Loaded doc(R"(<linearGradient id="g"><stop stop-color="red"/></linearGradient>)"
               R"(<pattern id="p" width="4" height="4"><rect width="1" height="1"/></pattern>)");
    RecordingSvgRenderer& r = doc.renderer;
    TGlimmetSvgPatternInfo info;
    EXPECT_TRUE(r.GetPatternInfo("p", info));
    EXPECT_EQ(r.Patterns.size(), 1u);
    r.Gradients.clear();
    ASSERT_NE(r.FindGradient("g"), nullptr);
    EXPECT_EQ(StopsText(*r.FindGradient("g")), "0#FF0000FF");
    r.Clear();
    EXPECT_TRUE(r.Gradients.empty());
    EXPECT_TRUE(r.Patterns.empty());
    EXPECT_EQ(r.FindGradient("g"), nullptr);
}

TEST(SvgPattern, RecordsAppliedFarToNearAndCached) {
    Loaded doc(R"(<pattern id="far" x="1" y="2" width="10" height="20" viewBox="0 0 5 0")"
               R"( patternUnits="userSpaceOnUse" patternContentUnits="objectBoundingBox")"
               R"svg( patternTransform="translate(3 4)"><rect width="1" height="1"/></pattern>)svg"
               R"(<pattern id="near" xlink:href="#far" width="50%" viewBox="1 2 3 4"/>)"
               R"(<pattern id="empty" width="4" height="4"/>)"
               R"(<pattern id="zero" width="0" height="4"><rect/></pattern>)"
               R"(<pattern id="img" width="4" height="4"><g><use href="#pic"/></g></pattern>)"
               R"(<defs><image id="pic" href="data:," x="1" y="2" width="3" height="4"/></defs>)"
               R"(<rect id="notapattern"/>)");
    RecordingSvgRenderer& r = doc.renderer;
    TGlimmetSvgPatternInfo info;
    ASSERT_TRUE(r.GetPatternInfo("near", info));
    EXPECT_EQ((std::vector<float>{info.TileX, info.TileY, info.TileWidth, info.TileHeight}),
              (std::vector<float>{1, 2, 0.5f, 20}));
    EXPECT_TRUE(info.HasViewBox);
    EXPECT_EQ((std::vector<float>{info.ViewBox[0], info.ViewBox[1], info.ViewBox[2], info.ViewBox[3]}),
              (std::vector<float>{1, 2, 3, 4}));
    EXPECT_TRUE(info.UserSpaceUnits && info.BoxContentUnits && info.HasTransform && info.HasContent);
    EXPECT_EQ(info.Transform.e, 3);
    // The content is the far pattern's, as the near one has no children.
    EXPECT_EQ(info.ContentElement, r.ElementsById.find("far")->second);

    TGlimmetSvgPatternInfo far;
    ASSERT_TRUE(r.GetPatternInfo("far", far));
    EXPECT_FALSE(far.HasViewBox);  // a zero height
    EXPECT_FALSE(r.GetPatternInfo("empty", info));
    EXPECT_FALSE(r.GetPatternInfo("zero", info));
    EXPECT_FALSE(r.GetPatternInfo("notapattern", info));
    EXPECT_FALSE(r.GetPatternInfo("missing", info));
    EXPECT_EQ(r.Patterns.size(), 4u);  // usable or not, only pattern elements are cached

    ASSERT_TRUE(r.GetPatternInfo("img", info));
    EXPECT_EQ(info.ImageHref, "data:,");
    EXPECT_EQ((std::vector<float>{info.ImageX, info.ImageY, info.ImageWidth, info.ImageHeight}),
              (std::vector<float>{1, 2, 3, 4}));

    // The cached record is answered even after the element changed.
    const_cast<TGlimmetXmlElement*>(r.ElementsById.find("empty")->second)->FirstChild = nullptr;
    EXPECT_FALSE(r.GetPatternInfo("empty", info));
}

TEST(SvgPattern, ImageSearchIsBoundedByDepthAndBudget) {
    // An image twelve groups deep is past the depth; a use that names its own ancestor ends.
    std::string deep = R"(<pattern id="deep" width="1" height="1">)";
    for (int i = 0; i < 12; ++i) deep += "<g>";
    deep += R"(<image href="x.png"/>)";
    for (int i = 0; i < 12; ++i) deep += "</g>";
    deep += "</pattern>";
    // 10,001 empty groups before an image: the budget runs out first.
    std::string wide = R"(<pattern id="wide" width="1" height="1"><g>)";
    for (int i = 0; i < 10001; ++i) wide += "<g/>";
    wide += R"(<image href="y.png"/></g></pattern>)";
    Loaded doc(deep + wide + R"(<pattern id="loop" width="1" height="1"><g id="a"><use href="#a"/></g></pattern>)"
                             R"(<pattern id="near" width="1" height="1"><g><image href="z.png"/></g></pattern>)");
    RecordingSvgRenderer& r = doc.renderer;
    for (const char* id : {"deep", "wide", "loop"}) {
        TGlimmetSvgPatternInfo info;
        EXPECT_TRUE(r.GetPatternInfo(id, info)) << id;  // usable for its content
        EXPECT_EQ(info.ImageHref, "") << id;
    }
    TGlimmetSvgPatternInfo info;
    ASSERT_TRUE(r.GetPatternInfo("near", info));
    EXPECT_EQ(info.ImageHref, "z.png");
}

}  // namespace
}  // namespace quenvail::html
