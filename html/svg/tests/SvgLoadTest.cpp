// Loading documents: the document size from the root's width, height and viewBox, what a
// failed or empty load leaves behind, the fresh start of each load, and the public operations
// on a loaded document (aspect ratio, current colour, animation time).

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "html/svg/Glimmet.SvgRenderer.h"
#include "html/svg/tests/RecordingSvgRenderer.h"
#include "tests/support/CommaLocale.h"

namespace quenvail::html {
namespace {

using test::ColorText;
using test::RecordingSvgRenderer;
using testsupport::CommaLocale;

struct SizeCase {
    const char* document;
    float width, height;                 // reported to the caller
    float viewBoxWidth, viewBoxHeight;   // after completion
    bool intrinsic;
};

// One row per completion step, each seeing the results of the steps before it.
const std::vector<SizeCase> kSizeCases = {
    {R"(<svg width="5" height="6" viewBox="0 0 24 12"/>)", 5, 6, 24, 12, true},
    {R"(<svg height="10" viewBox="0 0 24 12"/>)", 20, 10, 24, 12, false},               // W from H
    {R"(<svg width="" height="20" viewBox="0 0 24 12"/>)", 40, 20, 24, 12, false},       // empty is missing
    {R"(<svg width="48" viewBox="0 0 24 12"/>)", 48, 24, 24, 12, false},                // H from W
    {R"(<svg viewBox="0 0 24 12"/>)", 24, 12, 24, 12, false},                           // both from the viewBox
    {R"(<svg height="10" viewBox="0 0 24 0"/>)", 24, 10, 24, 10, false},                // W := VW, VH := H
    {R"(<svg width="10" viewBox="0,0,0,12"/>)", 10, 12, 10, 12, false},                 // H := VH, VW := W
    {R"(<svg height="10"/>)", 10, 10, 10, 10, false},                                   // W := H
    {R"(<svg width="7"/>)", 7, 7, 7, 7, false},                                         // H := W
    {R"(<svg/>)", 300, 150, 300, 150, false},                                           // the defaults
    {R"(<svg width="50%" height="50 %"/>)", 300, 150, 300, 150, false},                 // relative is missing
    {R"(<svg width="-5" height="0" viewBox="0 0 24 12"/>)", 24, 12, 24, 12, false},     // not positive
    {R"(<icon width=" 12px " height="1.5 " viewBox="0 0 -3 -4"/>)", 12, 1.5f, 12, 1.5f, true},
    // The product and quotient in double: float arithmetic would give 0.428571463.
    {R"(<svg height="0.1" viewBox="0 0 3 0.7"/>)", 0.428571433f, 0.1f, 3, 0.7f, false},
    // 1e15 x 1e15 / 1e-40 leaves the float range: the width stops at the length bound.
    {R"(<svg height="1e15" viewBox="0 0 1e15 1e-40"/>)", 1e15f, 1e15f, 1e15f, 1e-40f, false},
};

void CheckSizeTable() {
    for (const SizeCase& c : kSizeCases) {
        SCOPED_TRACE(c.document);
        RecordingSvgRenderer renderer;
        float width = -1, height = -1;
        ASSERT_TRUE(renderer.LoadFromString(c.document, width, height));
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
        EXPECT_EQ(renderer.ViewBoxWidth, c.viewBoxWidth);
        EXPECT_EQ(renderer.ViewBoxHeight, c.viewBoxHeight);
        EXPECT_EQ(renderer.GetHasIntrinsicSize(), c.intrinsic);
        EXPECT_TRUE(std::isfinite(renderer.AspectRatio()));
    }
}

// Entities of the declaration reach the numbers the loader reads.
void CheckEntitySize() {
    RecordingSvgRenderer renderer;
    float width = 0, height = 0;
    ASSERT_TRUE(renderer.LoadFromString(
        "<?xml version=\"1.0\"?>\n<!DOCTYPE svg [\n <!ENTITY w \"24\">\n <!ENTITY h '1.25'>\n]>\n"
        "<svg width=\"&w;\" height=\"&h;\"><text>&w;&amp;</text></svg>",
        width, height));
    EXPECT_EQ(width, 24);
    EXPECT_EQ(height, 1.25f);
    EXPECT_EQ(TGlimmetSvgRendererBase::CollectText(*renderer.RootElement), "24&");
}

TEST(SvgLoad, DocumentSizeTable) { CheckSizeTable(); }

TEST(SvgLoad, DoctypeEntitiesReachTheRootSize) { CheckEntitySize(); }

TEST(SvgLoad, SizesUnderCommaLocale) {
    CommaLocale locale;
    if (!locale.Active()) GTEST_SKIP() << "no locale with a decimal comma is available";
    ASSERT_EQ(std::string(localeconv()->decimal_point), ",");
    CheckSizeTable();
    CheckEntitySize();
}

TEST(SvgLoad, ViewBoxOriginOverflowAndAspectRatio) {
    RecordingSvgRenderer renderer;
    EXPECT_EQ(renderer.AspectRatio(), 0);  // nothing loaded
    float width = 0, height = 0;
    ASSERT_TRUE(renderer.LoadFromString(R"(<svg viewBox="-1.5 2 24 12"/>)", width, height));
    EXPECT_EQ(renderer.ViewBoxX, -1.5f);
    EXPECT_EQ(renderer.ViewBoxY, 2);
    EXPECT_EQ(renderer.AspectRatio(), 2);
    ASSERT_TRUE(renderer.LoadFromString(R"(<svg viewBox="0 0 1 3"/>)", width, height));
    EXPECT_EQ(renderer.AspectRatio(), 0.333333343f);
    renderer.ViewBoxHeight = 0;
    EXPECT_EQ(renderer.AspectRatio(), 0);

    const std::vector<std::pair<const char*, bool>> overflow = {
        {"<svg/>", true},
        {R"(<svg overflow="hidden"/>)", false},
        {R"(<svg overflow=" HIDDEN "/>)", false},
        {R"(<svg overflow="scroll"/>)", true},
        {R"(<svg Overflow="hidden"/>)", true},  // attribute names are case-sensitive
    };
    for (const auto& [document, visible] : overflow) {
        ASSERT_TRUE(renderer.LoadFromString(document, width, height)) << document;
        EXPECT_EQ(renderer.OverflowVisible, visible) << document;
    }
}

TEST(SvgLoad, FailedLoadsKeepOrDropTheDocument) {
    RecordingSvgRenderer renderer;
    float width = 0, height = 0;
    const std::string good = R"(<svg id="a" width="3" height="4"/>)";
    ASSERT_TRUE(renderer.LoadFromString(good, width, height));
    const TGlimmetXmlElement* root = renderer.RootElement;

    // No text at all: false and 0 x 0, but the document stays.
    const char bytes[] = "<svg/>";
    width = height = 9;
    EXPECT_FALSE(renderer.LoadFromString("", width, height));
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 0);
    for (int64_t length : {int64_t(0), int64_t(-1), std::numeric_limits<int64_t>::min()}) {
        width = height = 9;
        EXPECT_FALSE(renderer.LoadFromBuffer(bytes, length, width, height)) << length;
        EXPECT_EQ(width, 0);
    }
    EXPECT_FALSE(renderer.LoadFromBuffer(nullptr, 6, width, height));
    EXPECT_EQ(renderer.RootElement, root);
    EXPECT_EQ(renderer.ElementsById.count("a"), 1u);

    // Bytes that are not terminated load as far as the length says.
    const std::vector<char> buffer(good.begin(), good.end());
    ASSERT_TRUE(renderer.LoadFromBuffer(buffer.data(), int64_t(buffer.size()), width, height));
    EXPECT_EQ(width, 3);
    EXPECT_EQ(height, 4);

    // Any other failure leaves nothing loaded.
    for (const char* text : {"not xml", "<?xml version=\"1.0\"?><!-- only a prolog -->",
                             "<!DOCTYPE svg [ <!ENTITY a 'x'> <svg/>",  // no "]": the declaration eats the rest
                             "<!DOCTYPE svg <svg/"}) {
        ASSERT_TRUE(renderer.LoadFromString(good, width, height));
        width = height = 9;
        EXPECT_FALSE(renderer.LoadFromString(text, width, height)) << text;
        EXPECT_EQ(width, 0);
        EXPECT_EQ(height, 0);
        EXPECT_EQ(renderer.RootElement, nullptr);
        EXPECT_EQ(renderer.Document, nullptr);
        EXPECT_TRUE(renderer.ElementsById.empty());
        // Nor does anything describe the dropped document.
        EXPECT_EQ(renderer.AspectRatio(), 0);
        EXPECT_FALSE(renderer.GetHasIntrinsicSize());
        EXPECT_EQ(renderer.ViewBoxWidth, 0);
    }
}

TEST(SvgLoad, BufferMayPointIntoTheLoadedDocument) {
    RecordingSvgRenderer renderer;
    float width = 0, height = 0;
    ASSERT_TRUE(renderer.LoadFromString(R"(<svg><text>&lt;svg width="5" height="6"/&gt;</text></svg>)", width, height));
    const std::string& inner = renderer.RootElement->FirstChild->FirstChild->Text;
    ASSERT_TRUE(renderer.LoadFromBuffer(inner.data(), int64_t(inner.size()), width, height));
    EXPECT_EQ(width, 5);
    EXPECT_EQ(height, 6);
}

TEST(SvgLoad, TextMayPointIntoTheLoadedDocument) {
    // Attribute and text views stay valid until the next load, so a caller may hand one back.
    RecordingSvgRenderer renderer;
    float width = 0, height = 0;
    ASSERT_TRUE(renderer.LoadFromString(R"(<svg><text>&lt;svg width="5" height="6"/&gt;</text></svg>)", width, height));
    ASSERT_TRUE(renderer.LoadFromString(renderer.RootElement->FirstChild->FirstChild->Text, width, height));
    EXPECT_EQ(width, 5);
    EXPECT_EQ(height, 6);

    ASSERT_TRUE(renderer.LoadFromString(R"(<svg v="&lt;!DOCTYPE s [&lt;!ENTITY w '7'>]>&lt;svg width='&amp;w;'/>"/>)",
                                        width, height));
    ASSERT_TRUE(renderer.LoadFromString(renderer.GetSvgAttribute(renderer.RootElement, "v"), width, height));
    EXPECT_EQ(width, 7);
    EXPECT_EQ(height, 7);
}

// Counts the images dropped, and takes one animation set for the test to install.
class CountingRenderer : public RecordingSvgRenderer {
public:
    int ImagesReleased = 0;
    void ReleaseImages() override { ++ImagesReleased; }
};

class NoAnimations : public TGlimmetSvgAnimationSet {
public:
    std::optional<std::string_view> GetAnimatedValue(const TGlimmetXmlElement&, std::string_view) const override {
        return std::nullopt;
    }
    void ApplyAnimatedStyle(const TGlimmetXmlElement&, TGlimmetSvgProperties&) const override {}
    bool HasAnimationsFor(const TGlimmetXmlElement&) const override { return false; }
};

TEST(SvgLoad, EachLoadStartsAfresh) {
    CountingRenderer renderer;
    float width = 0, height = 0;
    ASSERT_TRUE(renderer.LoadFromString(R"(<svg><g id="old"/></svg>)", width, height));
    renderer.Animations = std::make_unique<NoAnimations>();
    renderer.AnimatesPaintServers = true;
    renderer.SetAnimationTime(3);
    renderer.SetCurrentColor(MakeWebColor(255, 0, 0, 255));
    renderer.Language = "de";
    renderer.RootState.FillColor = MakeWebColor(0, 0, 255, 255);
    renderer.RootState.StrokeWidth = 7;
    const int releasedBefore = renderer.ImagesReleased;

    ASSERT_TRUE(renderer.LoadFromString(R"(<svg><g id="new"/></svg>)", width, height));
    EXPECT_EQ(renderer.ImagesReleased, releasedBefore + 1);
    EXPECT_EQ(renderer.ElementsById.count("old"), 0u);
    ASSERT_EQ(renderer.ElementsById.count("new"), 1u);
    EXPECT_EQ(renderer.ElementsById.at("new")->ParentNode, renderer.RootElement);
    EXPECT_EQ(renderer.RootElement, renderer.Document->DocumentElement);
    EXPECT_FALSE(renderer.HasAnimations());
    EXPECT_FALSE(renderer.AnimatesPaintServers);
    EXPECT_EQ(renderer.AnimationTime, 0);
    EXPECT_EQ(renderer.Language, "en");
    // The host's colour is forgotten: it sets it again after loading.
    EXPECT_EQ(ColorText(renderer.BaseState.CurrentColor), "#000000FF");
    EXPECT_EQ(RecordingSvgRenderer::PaintText(renderer.RootState), "fill=#000000FF stroke=none width=1");
    EXPECT_EQ(RecordingSvgRenderer::PaintText(renderer.BaseState), "fill=#000000FF stroke=none width=1");

    renderer.Clear();
    EXPECT_EQ(renderer.ImagesReleased, releasedBefore + 2);
    EXPECT_EQ(renderer.RootElement, nullptr);
    EXPECT_EQ(renderer.Document, nullptr);
    EXPECT_TRUE(renderer.ElementsById.empty());
}

TEST(SvgLoad, AnimationTimeIsClampedAndMarksChangesOnly) {
    struct Case {
        double seconds, stored;
    };
    const std::vector<Case> cases = {
        {std::numeric_limits<double>::quiet_NaN(), 0},
        {-5, 0},
        {-std::numeric_limits<double>::infinity(), 0},
        {1e9, 10000000},
        {std::numeric_limits<double>::infinity(), 10000000},
        {10000000, 10000000},
        {2.5, 2.5},
    };
    for (const Case& c : cases) {
        RecordingSvgRenderer renderer;
        renderer.SetAnimationTime(c.seconds);
        EXPECT_EQ(renderer.AnimationTime, c.stored) << c.seconds;
        EXPECT_EQ(renderer.AnimationDirty, c.stored != 0) << c.seconds;  // a fresh renderer is at 0
    }

    RecordingSvgRenderer renderer;
    renderer.SetAnimationTime(4);
    ASSERT_TRUE(renderer.AnimationDirty);
    renderer.AnimationDirty = false;  // as a draw would after sampling
    renderer.SetAnimationTime(4);
    EXPECT_FALSE(renderer.AnimationDirty);
    renderer.SetAnimationTime(4.000001);
    EXPECT_TRUE(renderer.AnimationDirty);
}

TEST(SvgLoad, CurrentColourRecomputesTheRootOnlyWhenItChanges) {
    RecordingSvgRenderer renderer;
    // Without a document the colour is only stored.
    renderer.SetCurrentColor(MakeWebColor(1, 2, 3, 255));
    EXPECT_EQ(ColorText(renderer.BaseState.CurrentColor), "#010203FF");

    float width = 0, height = 0;
    ASSERT_TRUE(renderer.LoadFromString("<svg/>", width, height));
    const TGlimmetWebColor red = MakeWebColor(255, 0, 0, 255);
    renderer.RootState.FillColor = red;  // marks whether the root is computed again

    TGlimmetWebColor black = BlackColor;
    black.isCurrentColor = true;  // the flag is not compared
    renderer.SetCurrentColor(black);
    EXPECT_EQ(ColorText(renderer.RootState.FillColor), "#FF0000FF");
    EXPECT_FALSE(renderer.BaseState.CurrentColor.isCurrentColor);

    const TGlimmetWebColor blue = MakeWebColor(0, 0, 255, 128);
    renderer.SetCurrentColor(blue);
    EXPECT_EQ(ColorText(renderer.BaseState.CurrentColor), "#0000FF80");
    EXPECT_EQ(ColorText(renderer.RootState.CurrentColor), "#0000FF80");
    EXPECT_EQ(ColorText(renderer.RootState.FillColor), "#000000FF");  // computed again from the base
}

// The root is resolved after the document's sheets are read, from the base state that carries
// the host's colour.
TEST(SvgLoad, RootStateFromTheSheetsAndTheHostColour) {
    RecordingSvgRenderer renderer;
    float width = 0, height = 0;
    ASSERT_TRUE(renderer.LoadFromString(R"(<svg fill="currentColor" stroke-width="2">
        <style>svg { stroke: currentColor; opacity: 0.5 }</style></svg>)", width, height));
    EXPECT_EQ(RecordingSvgRenderer::PaintText(renderer.RootState), "fill=#000000FF stroke=#000000FF width=2");
    EXPECT_EQ(renderer.RootState.Opacity, 0.5f);
    EXPECT_EQ(renderer.BaseState.Opacity, 1);

    renderer.SetCurrentColor(MakeWebColor(0, 128, 0, 255));
    EXPECT_EQ(RecordingSvgRenderer::PaintText(renderer.RootState), "fill=#008000FF stroke=#008000FF width=2");
    EXPECT_EQ(renderer.RootState.Opacity, 0.5f);
}

}  // namespace
}  // namespace quenvail::html
