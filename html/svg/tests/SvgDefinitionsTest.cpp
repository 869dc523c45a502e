// The definition walk of a loaded document (ids, animation elements) and the text content of
// elements, on documents and on a tree far deeper than the reader would build.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "html/svg/tests/RecordingSvgRenderer.h"

namespace quenvail::html {
namespace {

using test::RecordingSvgRenderer;

std::string Describe(const TGlimmetXmlElement& element) {
    std::string text(element.TagName);
    const std::string_view id = element.GetAttribute("id");
    if (!id.empty()) text += "#" + std::string(id);
    return text;
}

// Records each animation element handed over as "element < parent : kind".
class AnimationRecorder : public RecordingSvgRenderer {
public:
    std::vector<std::string> Handed;
    std::vector<const TGlimmetXmlElement*> Elements;

protected:
    void AddAnimation(const TGlimmetXmlElement& animation, const TGlimmetXmlElement& parent, int kind) override {
        Handed.push_back(Describe(animation) + " < " + Describe(parent) + " : " + std::to_string(kind));
        Elements.push_back(&animation);
    }
};

TEST(SvgDefinitions, IdsInDocumentOrderTheLastWinning) {
    RecordingSvgRenderer renderer;
    float width = 0, height = 0;
    ASSERT_TRUE(renderer.LoadFromString(R"(<svg id="top">
        <g id="a" class="first"><rect id="z" class="outer"><circle id="z" class="inner"/></rect></g>
        <defs><path id="a" class="second"/></defs>
        <g id=""/><g ID="upper"/>
        <g><g><ellipse id="a" class="last"/></g></g>
    </svg>)", width, height));
    const auto& ids = renderer.ElementsById;
    EXPECT_EQ(ids.size(), 3u);  // no empty id; attribute names are case-sensitive
    ASSERT_EQ(ids.count("top"), 1u);
    EXPECT_EQ(ids.at("top"), renderer.RootElement);
    ASSERT_EQ(ids.count("a"), 1u);
    EXPECT_EQ(ids.at("a")->GetAttribute("class"), "last");
    ASSERT_EQ(ids.count("z"), 1u);
    EXPECT_EQ(ids.at("z")->GetAttribute("class"), "inner");  // a descendant comes after its ancestor
}

TEST(SvgDefinitions, AnimationElementsGoToTheSeamWithTheirParent) {
    AnimationRecorder renderer;
    float width = 0, height = 0;
    ASSERT_TRUE(renderer.LoadFromString(R"(<svg id="root">
        <animate attributeName="x"/>
        <g id="g"><svg:animateTransform type="scale"/><set to="1"/><animateMotion/><animateColor/></g>
        <defs><rect id="r"><animate id="inner"><set id="nested"/></animate></rect></defs>
    </svg>)", width, height));
    EXPECT_EQ(renderer.Handed, (std::vector<std::string>{
                                   "animate < svg#root : 0",
                                   "animatetransform < g#g : 1",
                                   "set < g#g : 2",
                                   "animate#inner < rect#r : 0",
                                   "set#nested < animate#inner : 2",
                               }));
    ASSERT_EQ(renderer.Elements.size(), 5u);
    EXPECT_EQ(renderer.Elements[3], renderer.ElementsById.at("inner"));
    // The base class keeps nothing: a document has no animations yet.
    EXPECT_FALSE(renderer.HasAnimations());
}

TEST(SvgDefinitions, StyleSheetsOfEveryStyleElementInDocumentOrder) {
    RecordingSvgRenderer renderer;
    float width = 0, height = 0;
    ASSERT_TRUE(renderer.LoadFromString(R"(<svg>
        <style>rect { fill: red } circle { fill: red }</style>
        <g><style><![CDATA[ rect { fill: blue; stroke: green } ]]></style></g>
        <defs><style><title>circle { fill: blue }</title></style><style>   </style></defs>
        <style>rect { fill: <desc>x</desc>yellow }</style>
    </svg>)", width, height));
    const TGlimmetSvgRuleEntry* rect = renderer.StyleRules.Find(TGlimmetSvgSelectorKind::Tag, "rect");
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(TGlimmetSvgRendererBase::LookupProperty(rect->Properties, "fill"), "yellow");
    EXPECT_EQ(TGlimmetSvgRendererBase::LookupProperty(rect->Properties, "stroke"), "green");
    EXPECT_EQ(rect->Text, "fill: red;fill: blue; stroke: green;fill: yellow");  // sheets in document order
    const TGlimmetSvgRuleEntry* circle = renderer.StyleRules.Find(TGlimmetSvgSelectorKind::Tag, "circle");
    ASSERT_NE(circle, nullptr);
    EXPECT_EQ(TGlimmetSvgRendererBase::LookupProperty(circle->Properties, "fill"), "red");  // a title is no sheet
}

TEST(SvgDefinitions, TextContent) {
    struct Case {
        const char* document;
        const char* text;
    };
    const std::vector<Case> cases = {
        {"<text>Hello <tspan>big</tspan> world</text>", "Hello big world"},
        {"<g><g>a</g><rect/>b<g><g><g>c</g></g></g></g>", "abc"},
        // desc, title and metadata are left out with all they hold.
        {"<text><desc>d</desc>a<title>t<tspan>x</tspan></title>b<metadata><g>m</g></metadata>c</text>", "abc"},
        {"<title>own</title>", "own"},  // the element itself is not left out
        // Blank text nodes are left out, the others kept exactly.
        {"<text> <tspan>a</tspan>\t\n<tspan> b </tspan>\r\n</text>", "a b "},
        {"<style>a<![CDATA[ <b> ]]>c<![CDATA[ \n ]]></style>", "a <b> c"},
        {"<svg><rect/></svg>", ""},
    };
    for (const Case& c : cases) {
        const auto document = ParseSimpleXml(c.document);
        ASSERT_NE(document, nullptr) << c.document;
        EXPECT_EQ(TGlimmetSvgRendererBase::CollectText(*document->DocumentElement), c.text) << c.document;
    }
}

// Untimed: a tree this deep (the reader cuts at 257 levels, so it is built by hand) goes
// through both walks without deepening the call stack.
TEST(SvgDefinitions, DeepTreeWithoutRecursion) {
    constexpr int kDepth = 300000;
    auto root = std::make_unique<TGlimmetXmlElement>();
    root->TagName = "svg";
    TGlimmetXmlElement* deepest = root.get();
    for (int i = 0; i < kDepth; ++i) {
        auto* child = new TGlimmetXmlElement();
        child->TagName = i % 2 == 0 ? "g" : "tspan";
        deepest->AppendChild(child);
        deepest = child;
    }
    deepest->AttrNames = {"id"};
    deepest->AttrValues = {"deep"};
    auto* text = new TGlimmetXmlNode(kXmlTextNode);
    text->Text = "end";
    deepest->AppendChild(text);
    auto* animation = new TGlimmetXmlElement();
    animation->TagName = "set";
    deepest->AppendChild(animation);
    auto* after = new TGlimmetXmlNode(kXmlTextNode);
    after->Text = "!";
    root->AppendChild(after);

    AnimationRecorder renderer;
    renderer.CollectDefinitions(*root);
    ASSERT_EQ(renderer.ElementsById.count("deep"), 1u);
    EXPECT_EQ(renderer.ElementsById.at("deep"), deepest);
    EXPECT_EQ(renderer.Handed, std::vector<std::string>{"set < tspan#deep : 2"});
    EXPECT_EQ(TGlimmetSvgRendererBase::CollectText(*root), "end!");
}

}  // namespace
}  // namespace quenvail::html
