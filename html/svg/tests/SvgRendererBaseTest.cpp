// The renderer base: attribute lookup with and without animated values, the defaults of the
// drawing operations, opacity groups, and states as independent values.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "html/svg/Glimmet.SvgRenderer.h"
#include "html/svg/tests/RecordingSvgRenderer.h"

namespace quenvail::html {
namespace {

using test::RecordingSvgRenderer;

// Animates one attribute of one element.
class OneAnimatedValue : public TGlimmetSvgAnimationSet {
public:
    // The element is kept as a bare pointer and matched by address, so the document it belongs to
    // must outlive this set.
    OneAnimatedValue(const TGlimmetXmlElement* target, std::string name, std::string value)
        : target_(target), name_(std::move(name)), value_(std::move(value)) {}
    // The returned view points into value_, so it lasts no longer than this object. An empty
    // value_ still comes back as a value and not as nullopt, which lets a test tell "animated to
    // nothing" from "not animated".
    std::optional<std::string_view> GetAnimatedValue(const TGlimmetXmlElement& element,
                                                     std::string_view name) const override {
        if (&element == target_ && name == name_) return std::string_view(value_);
        return std::nullopt;
    }
    void ApplyAnimatedStyle(const TGlimmetXmlElement& element, TGlimmetSvgProperties& properties) const override {
        if (&element == target_) properties[name_] = value_;
    }
    // Answers for the element alone, whatever the attribute name.
    bool HasAnimationsFor(const TGlimmetXmlElement& element) const override { return &element == target_; }

private:
    const TGlimmetXmlElement* target_;
    std::string name_, value_;
};

// The caller owns the tree and must hold on to it while it uses element pointers taken from it.
std::unique_ptr<TGlimmetXmlDocument> Parse(std::string_view text) {
    auto document = ParseSimpleXml(text);
    EXPECT_NE(document, nullptr);
    return document;
}

TEST(SvgRendererBase, AttributeLookupTakesAnimatedValuesFirstAndDefaultsForEmptyValues) {
    auto document = Parse(R"(<svg><rect width="" height="5" xlink:href="#a" Fill="red"/><g/></svg>)");
    // The markup has no space between its tags, so the first child and its sibling are the two
    // elements; static_cast would not notice another kind of node.
    const auto* rect = static_cast<const TGlimmetXmlElement*>(document->DocumentElement->FirstChild);
    const auto* group = static_cast<const TGlimmetXmlElement*>(rect->NextSibling);
    RecordingSvgRenderer renderer;

    struct Case {
        const TGlimmetXmlElement* element;
        std::string_view name, defaultText, expected;
    };
    const std::vector<Case> plain = {
        {nullptr, "height", "d", "d"},  // no element
        {rect, "height", "d", "5"},
        {rect, "width", "d", "d"},      // written empty
        {rect, "x", "0", "0"},          // absent
        {rect, "fill", "none", "none"}, // names are case-sensitive
        {rect, "Fill", "", "red"},
    };
    // These run before Animations is set, so they show the written attributes and the defaults
    // alone.
    for (const Case& c : plain)
        EXPECT_EQ(renderer.GetSvgAttribute(c.element, c.name, c.defaultText), c.expected) << c.name;
    EXPECT_EQ(renderer.GetHref(rect), "#a");  // the prefix is cut by the reader
    EXPECT_EQ(renderer.GetHref(group), "");

    renderer.Animations = std::make_unique<OneAnimatedValue>(group, "x", "7");
    EXPECT_EQ(renderer.GetSvgAttribute(group, "x", "0"), "7");  // animated though not written
    EXPECT_EQ(renderer.GetSvgAttribute(rect, "height"), "5");   // other elements read their own
    // The rect has height="5" written, yet the lookup below gives "d": the empty animated value
    // hides the 5 and does not fall back to it.
    renderer.Animations = std::make_unique<OneAnimatedValue>(rect, "height", "");
    EXPECT_EQ(renderer.GetSvgAttribute(rect, "height", "d"), "d");  // an empty animated value defaults
}

TEST(SvgRendererBase, DefaultOperationsAndOpacityGroups) {
    RecordingSvgRenderer renderer;
    TGlimmetSvgState state;
    renderer.DrawTextRun("Hi", state, 1.5f, 2);  // reaches DrawText
    // The state still has its initial opacity here, so no group is opened.
    EXPECT_FALSE(renderer.BeginOpacityGroup(state));
    state.Opacity = 0.5f;
    EXPECT_TRUE(renderer.BeginOpacityGroup(state));
    // Full transparency is still a group: zero must not be taken for "no opacity set".
    state.Opacity = 0;
    EXPECT_TRUE(renderer.BeginOpacityGroup(state));
    // Comparing the whole list also proves that the refused group recorded nothing, as only two
    // PushOpacity lines follow the text.
    EXPECT_EQ(renderer.Lines, (std::vector<std::string>{
                                  "DrawText \"Hi\" 1.5 2 fill=#000000FF stroke=none width=1",
                                  "PushOpacity 0.5",
                                  "PushOpacity 0",
                              }));
}

TEST(SvgRendererBase, StatesAreIndependentValuesWithTheInitialValues) {
    TGlimmetSvgState parent;
    EXPECT_EQ(RecordingSvgRenderer::PaintText(parent), "fill=#000000FF stroke=none width=1");
    EXPECT_EQ(parent.FontFamily, "sans-serif");
    EXPECT_EQ(parent.FontSize, 16);
    EXPECT_EQ(parent.FontWeight, 400);
    parent.DashArray = TGlimmetSingleArray{1, 2};
    parent.MarkerEnd = std::string("url(#m)");
    TGlimmetSvgState child = parent;
    // Copied before the edit, so three states hold {1, 2} and the change to the middle one is
    // checked in both directions, towards its source and towards its copy.
    TGlimmetSvgState grandchild = child;
    child.DashArray.Edit().push_back(3);  // shared storage: the change stays with the child
    child.MarkerEnd = std::string();
    EXPECT_EQ(parent.DashArray, (TGlimmetSingleArray{1, 2}));
    EXPECT_EQ(grandchild.DashArray, (TGlimmetSingleArray{1, 2}));
    EXPECT_EQ(child.DashArray, (TGlimmetSingleArray{1, 2, 3}));
    EXPECT_EQ(parent.MarkerEnd, "url(#m)");
    EXPECT_EQ(child.MarkerEnd, "");

    // The assertion ends the test on null, before the next line dereferences the result.
    ASSERT_NE(FindSvgPropertyDefault("stroke-miterlimit"), nullptr);
    EXPECT_EQ(FindSvgPropertyDefault("stroke-miterlimit")->InitialValue, "4");
    EXPECT_FALSE(FindSvgPropertyDefault("opacity")->Inherited);
    EXPECT_EQ(FindSvgPropertyDefault("Fill"), nullptr);  // exact names only
}

// The plain diagonal of 30 by 40 would be 50; halving the sum of squares first gives sqrt(1250),
// about 35.36, so a square viewport yields its own side.
TEST(SvgRendererBase, ViewportDiagonalReadsTheViewportFields) {
    RecordingSvgRenderer renderer;
    renderer.ViewportWidth = 30;
    renderer.ViewportHeight = 40;
    EXPECT_FLOAT_EQ(renderer.ViewportDiagonal(), 35.355339f);  // sqrt((900 + 1600) / 2)
}

}  // namespace
}  // namespace quenvail::html
