// The container's own behaviour: text cut into words and white space, the boundary index
// at a position, the defaults of the operations a host need not implement, and elements
// that draw themselves painting on any host's canvas.

#include "html/base/Glimmet.Container.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "html/dom/Glimmet.Document.h"
#include "html/dom/Glimmet.ElSvg.h"
#include "html/dom/Glimmet.ElTextField.h"
#include "html/dom/tests/FormTextFieldPage.h"
#include "html/dom/tests/RecordingContainer.h"
#include "html/layout/Glimmet.RenderItem.h"

namespace quenvail::html {
namespace {

using testing::RecordingContainer;

std::string Pieces(TGlimmetContainer& container, std::string_view text) {
    std::string out;
    container.SplitText(text, [&](std::string_view piece, bool isSpace) {
        out += isSpace ? "[s:" : "[w:";
        for (char c : piece) {
            if (c == '\n') out += "\\n";
            else if (c == '\r') out += "\\r";
            else if (c == '\t') out += "\\t";
            else if (c == '\f') out += "\\f";
            else out += c;
        }
        out += "]";
    });
    return out;
}

TEST(ContainerTest, SplitTextPieces) {
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"", ""},
        {"a  b", "[w:a][s:  ][w:b]"},
        {"a\r\nb", "[w:a][s:\\r][s:\\n][w:b]"},
        {" \t \tword\t", "[s: \\t \\t][w:word][s:\\t]"},
        {"x\f\fy", "[w:x][s:\\f][s:\\f][w:y]"},
        {" \n ", "[s: ][s:\\n][s: ]"},
        {"ab\xE6\xBC\xA2\xE5\xAD\x97" "cd", "[w:ab][w:\xE6\xBC\xA2][w:\xE5\xAD\x97][w:cd]"},  // two ideographs
        {"\xEF\xBC\xA1\xEF\xBC\xA2", "[w:\xEF\xBC\xA1][w:\xEF\xBC\xA2]"},                    // full-width A B
        {"\xEA\xB0\x80\xEB\x82\x98", "[w:\xEA\xB0\x80][w:\xEB\x82\x98]"},                    // two LV syllables
        {"\xE1\x84\x80\xE1\x85\xA1", "[w:\xE1\x84\x80\xE1\x85\xA1]"},                        // L then V: one
        {"\xEA\xB0\x80z", "[w:\xEA\xB0\x80][w:z]"},                                          // Hangul, then Latin
        {"a\xFF" "b c", "[w:a\xEF\xBF\xBD" "b][s: ][w:c]"},                                   // ill-formed byte
        {"\xE3\x81\x82 \xE3\x81\x84", "[w:\xE3\x81\x82][s: ][w:\xE3\x81\x84]"},              // kana
    };
    RecordingContainer container;
    for (const auto& c : cases) EXPECT_EQ(Pieces(container, c.text), c.expected) << c.text;
}

TEST(ContainerTest, TextIndexAtXPicksTheNearestBoundary) {
    RecordingContainer container;  // 8 pixels per code point
    const struct {
        const char* text;
        float x;
        int32_t expected;
    } cases[] = {
        {"abc", -5, 0},  {"abc", 0, 0},   {"abc", 3.9f, 0}, {"abc", 5, 1},     {"abc", 11, 1},
        {"abc", 13, 2},  {"abc", 24, 3},  {"abc", 500, 3},  {"", 40, 0},       {"\xC3\xA9\xE6\xBC\xA2", 9, 2},
        {"\xC3\xA9\xE6\xBC\xA2", 15, 5},  {"a\xFF", 30, 2},
    };
    for (const auto& c : cases) EXPECT_EQ(container.TextIndexAtX(c.text, 1, c.x), c.expected) << c.text << " " << c.x;
    // Equal distances keep the earlier boundary: only a strictly nearer one wins.
    EXPECT_EQ(container.TextIndexAtX("ab", 1, 4), 0);
    EXPECT_EQ(container.TextIndexAtX("ab", 1, 12), 1);
}

class SizedContainer : public RecordingContainer {
public:
    void GetImageSize(std::string_view, std::string_view, TGlimmetSize& size) override { size = MakeSize(20, 10); }
};

TEST(ContainerTest, DefaultsOfTheOptionalOperations) {
    SizedContainer container;
    EXPECT_EQ(container.ClickTrigger, TGlimmetClickTrigger::pctMouseUp);
    TGlimmetSize size;
    bool ratioOnly = true;
    float ratio = 5;
    container.GetImageSizeEx("a.png", "", size, ratioOnly, ratio);
    EXPECT_EQ(size.width, 20);
    EXPECT_EQ(size.height, 10);
    EXPECT_FALSE(ratioOnly);
    EXPECT_EQ(ratio, 0);

    // The base takes every timeline handed to it and answers no cursor (a leak would show
    // under the leak checker).
    auto timeline = std::make_unique<TGlimmetSvgAnimTimeline>();
    timeline->Timings.resize(3);
    EXPECT_EQ(container.StartSvgAnimation(nullptr, std::move(timeline)), nullptr);
    EXPECT_EQ(container.CreateImageTimeline("a.svg", ""), nullptr);
    EXPECT_EQ(container.GetAnimatedImage("a.gif", ""), nullptr);
    EXPECT_EQ(container.StartImageAnimation(nullptr, nullptr), nullptr);

    TGlimmetContainer& base = container;
    EXPECT_FALSE(base.OnElementClick(nullptr));
    container.TakeClicks = true;
    EXPECT_TRUE(base.OnElementClick(nullptr));
    EXPECT_EQ(container.Log.back(), "OnElementClick nil");
    // No canvas: elements that draw themselves draw nothing; no caret blinks.
    EXPECT_EQ(base.Canvas(), nullptr);
    EXPECT_FALSE(base.CaretShown());
}

// A host of its own, not the view's, that lends a canvas and blinks a caret.
class CanvasHost : public RecordingContainer {
public:
    explicit CanvasHost(TGlimmetCanvas* canvas) : canvas_(canvas) {}
    TGlimmetCanvas* Canvas() const override { return canvas_; }
    bool CaretShown() const override { return CaretOn; }
    bool CaretOn = false;

private:
    TGlimmetCanvas* canvas_;
};

// Logs path fills beside the field's drawing.
class HostCanvas : public testing::FieldCanvas {
public:
    void FillPath(const TGlimmetWebColor&, bool) override { drawn.push_back("FillPath"); }
};

bool Drew(const std::vector<std::string>& drawn, std::string_view prefix) {
    return std::any_of(drawn.begin(), drawn.end(), [&](const std::string& d) { return d.starts_with(prefix); });
}

TEST(ContainerTest, InlineSvgFormControlsAndTheCaretDrawOnAnyHostsCanvas) {
    HostCanvas canvas;
    CanvasHost host(&canvas);
    const auto document = TGlimmetDocument::CreateFromString(
        "<svg id=s width=40 height=20><rect width=30 height=12></rect></svg><input id=f value=ab>", &host, "",
        "input { font-size: 10px; line-height: 16px }");

    auto* svg = dynamic_cast<TGlimmetElSvg*>(document->GetElementById("s"));
    ASSERT_NE(svg, nullptr);
    TGlimmetSize size;
    svg->GetContentSize(size, 500);
    EXPECT_TRUE(svg->HasRenderer());
    EXPECT_EQ(size.width, 40);
    TGlimmetRenderItem box(svg);
    box.Pos = MakePosition(10, 10, 40, 20);
    svg->Draw(nullptr, 0, 0, TGlimmetPosition(), &box);
    EXPECT_TRUE(Drew(canvas.drawn, "FillPath"));  // the rectangle, by the SVG renderer

    auto* field = dynamic_cast<TGlimmetElTextBase*>(document->GetElementById("f"));
    ASSERT_NE(field, nullptr);
    TGlimmetRenderItem* item = field->FirstRenderItem();
    ASSERT_NE(item, nullptr);
    item->Pos = MakePosition(20, 30, 100, 16);
    document->SetFocus(field);
    field->CaretPos = 2;
    for (const bool shown : {true, false}) {
        host.CaretOn = shown;
        canvas.drawn.clear();
        field->Draw(nullptr, 0, 0, TGlimmetPosition(), item);
        EXPECT_TRUE(Drew(canvas.drawn, "FillRoundRect 0,112,201")) << shown;  // the focus ring
        EXPECT_TRUE(Drew(canvas.drawn, "DrawText 'ab'")) << shown;
        EXPECT_EQ(Drew(canvas.drawn, "DrawLine 0,0,0 40,"), shown);  // the caret after "ab"
    }
}

}  // namespace
}  // namespace quenvail::html
