// Text runs: what a run shows and measures under each white-space mode and transform, the
// breaks, the glue rules between runs, and what it paints through the recording container
// (text, selection fills, decoration lines).

#include "html/dom/Glimmet.ElText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "html/dom/Glimmet.Document.h"
#include "html/dom/Glimmet.HtmlTag.h"
#include "html/dom/tests/ElementTreeBuilder.h"
#include "html/dom/tests/RecordingContainer.h"
#include "html/layout/Glimmet.RenderItem.h"

namespace quenvail::html {
namespace {

using testing::AddTag;
using testing::RecordingContainer;

constexpr uint8_t kNormal = 0, kNowrap = 1, kPre = 2, kPreLine = 3, kPreWrap = 4;
constexpr uint8_t kUppercase = 2;

// A paragraph with a 16 px font (line height 20, ascent 16, x-height 8) on a recording
// container whose glyphs are 8 px wide.
struct TextRunFixture : ::testing::Test {
    RecordingContainer container;
    TGlimmetDocument document{&container, 0};
    TGlimmetHtmlTag* parent = AddTag(document, nullptr, "p");

    TextRunFixture() {
        TGlimmetCssProperties& css = parent->WritableCss();
        css.font = 7;
        css.fontMetrics.fontSize = 16;
        css.fontMetrics.lineHeight = 20;
        css.fontMetrics.ascent = 16;
        css.fontMetrics.xHeight = 8;
        css.fontMetrics.filled = true;
        css.SetFontSize(16);
        css.color = MakeWebColor(10, 20, 30);
    }

    template <typename TRun = TGlimmetElText>
    TRun* Run(std::string_view text, TGlimmetElement* under = nullptr) {
        auto* run = static_cast<TRun*>(document.RegisterElement(std::make_unique<TRun>(&document, text)));
        (under ? under : parent)->AppendChild(run);
        run->ComputeStyles(false);
        return run;
    }
};

struct ShownCase {
    const char* text;
    bool space;
    uint8_t whiteSpace;
    uint8_t transform;
    const char* shown;
    float width, height;
    bool isBreak;
};

TEST_F(TextRunFixture, ShownTextAndSizeFollowWhiteSpaceAndTransform) {
    const ShownCase cases[] = {
        // Tabs show as four spaces in every mode.
        {"a\tb", false, kNormal, 0, "a    b", 48, 20, false},
        {"a\tb", false, kPre, 0, "a    b", 48, 20, false},
        {"a\tb", false, kPreWrap, 0, "a    b", 48, 20, false},
        // Line feeds and carriage returns go only under normal, joining without a space.
        {"a\nb", false, kNormal, 0, "ab", 16, 20, false},
        {"a\r\nb", false, kNormal, 0, "ab", 16, 20, false},
        {"a\nb", false, kNowrap, 0, "a\nb", 24, 20, false},
        {"a\nb", false, kPreLine, 0, "a\nb", 24, 20, false},
        // A lone line feed is a break where line feeds are kept, and takes no room.
        {"\n", true, kPre, 0, "\n", 0, 0, true},
        {"\n", true, kPreWrap, 0, "\n", 0, 0, true},
        {"\n", true, kPreLine, 0, " ", 0, 0, true},
        {"\n\n", true, kPre, 0, "\n\n", 16, 20, false},
        // Collapsing white space shows one space whatever it holds.
        {"\n", true, kNormal, 0, " ", 8, 20, false},
        {" \t ", true, kNowrap, 0, " ", 8, 20, false},
        {"\t", true, kPre, 0, "    ", 32, 20, false},
        // The transform goes through the container; tabs are replaced after it.
        {"ab\tc", false, kNormal, kUppercase, "AB    C", 56, 20, false},
        {"ab", true, kNormal, kUppercase, " ", 8, 20, false},
    };
    for (const ShownCase& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " white-space " + std::to_string(c.whiteSpace));
        parent->WritableCss().whiteSpace = c.whiteSpace;
        parent->WritableCss().textTransform = c.transform;
        TGlimmetElText* run = c.space ? Run<TGlimmetElSpace>(c.text) : Run(c.text);
        EXPECT_EQ(run->GetDisplayText(), c.shown);
        EXPECT_EQ(run->GetTextContent(), c.text);  // the source text, never the shown one
        EXPECT_EQ(run->IsBreak(), c.isBreak);
        TGlimmetSize size;
        run->GetContentSize(size, 500);
        EXPECT_EQ(size.width, c.width);
        EXPECT_EQ(size.height, c.height);
    }
}

TEST_F(TextRunFixture, StyleIsCopiedFromTheParent) {
    TGlimmetCssProperties& css = parent->WritableCss();
    css.position = TGlimmetPositionKind::Relative;
    css.offsets.left = MakeCssLength(TGlimmetCssUnits::cssUnitsPx, 5);
    css.userSelect = 2;
    css.overflowWrap = 1;
    css.SetFontSize(20);
    TGlimmetElText* run = Run("a");
    EXPECT_EQ(run->Css().position, TGlimmetPositionKind::Relative);
    EXPECT_EQ(run->Css().offsets.left.Value(), 5);
    EXPECT_EQ(run->Css().userSelect, 2);
    EXPECT_EQ(run->Css().overflowWrap, 1);
    EXPECT_EQ(run->Css().GetFontSize(), 20);
    EXPECT_EQ(run->Css().font, 7u);
    EXPECT_TRUE(run->FontReady());

    // Any other parent position leaves the run static; metrics not filled leave the font
    // not ready.
    css.position = TGlimmetPositionKind::Absolute;
    css.fontMetrics.filled = false;
    run->ComputeStyles(false);
    EXPECT_EQ(run->Css().position, TGlimmetPositionKind::Static);
    EXPECT_FALSE(run->FontReady());

    // Without a font nothing is measured; without a parent nothing changes.
    css.font = 0;
    run->ComputeStyles(false);
    TGlimmetSize size;
    run->GetContentSize(size, 0);
    EXPECT_EQ(size.width, 0);
    EXPECT_EQ(size.height, 0);
    auto orphan = std::make_unique<TGlimmetElText>(&document, "x");
    orphan->ComputeStyles(false);
    EXPECT_TRUE(orphan->FontReady());
    EXPECT_EQ(orphan->Css().display, TGlimmetDisplay::InlineText);
}

TEST_F(TextRunFixture, UnderANonTagParentTheContainerIsNotAsked) {
    // A run whose parent is not an HTML tag measures nothing and transforms nothing.
    auto* holder = document.RegisterElement(std::make_unique<testing::TextDouble>(&document, ""));
    holder->WritableCss().font = 7;
    holder->WritableCss().fontMetrics.lineHeight = 20;
    holder->WritableCss().textTransform = kUppercase;
    auto* run = static_cast<TGlimmetElText*>(document.RegisterElement(std::make_unique<TGlimmetElText>(&document, "ab")));
    run->SetParent(holder);
    container.Log.clear();
    run->ComputeStyles(false);
    EXPECT_TRUE(container.Log.empty());
    EXPECT_EQ(run->GetDisplayText(), "ab");
    EXPECT_EQ(run->RunWidth(), 0);
    EXPECT_EQ(run->RunHeight(), 20);
}

struct GlueCase {
    const char* previous;
    bool previousSpace;
    const char* next;
    bool glued;
};

TEST_F(TextRunFixture, GlueRules) {
    const GlueCase cases[] = {
        {"\xEA\xB8\x80", false, "\xED\x95\x9C", true},    // Hangul after Hangul
        {"ab", false, "\xED\x95\x9C", true},              // Hangul after Latin
        {"\xED\x95\x9C", false, "ab", true},              // Latin after Hangul
        {"\xE6\x96\x87", false, "\xE4\xB8\xAD", false},   // ideograph after ideograph
        {"\xED\x95\x9C", false, "\xE4\xB8\xAD", false},   // an ideograph never glues
        {"\xE4\xB8\xAD", false, "\xED\x95\x9C", false},
        {"ab", false, "cd", false},                       // two Latin runs (class 0)
        {" ", true, "\xED\x95\x9C", false},               // white space never glues
        {"\xED\x95\x9C", false, " ", false},
    };
    for (const GlueCase& c : cases) {
        SCOPED_TRACE(std::string(c.previous) + "|" + c.next);
        TGlimmetElText* previous = c.previousSpace ? Run<TGlimmetElSpace>(c.previous) : Run(c.previous);
        const std::string_view next = c.next;
        TGlimmetElText* run = next == " " ? Run<TGlimmetElSpace>(next) : Run(next);
        EXPECT_EQ(run->IsGluedTo(previous), c.glued);
    }
    EXPECT_FALSE(Run("\xED\x95\x9C")->IsGluedTo(parent));  // not a text run
    EXPECT_FALSE(Run("\xED\x95\x9C")->IsGluedTo(nullptr));
}

TEST_F(TextRunFixture, BreakClassesOfTheEnds) {
    TGlimmetElText* run = Run("\xED\x95\x9C" "a" "\xE4\xB8\xAD");
    EXPECT_EQ(run->FirstBreakClass(), 2);
    EXPECT_EQ(run->LastBreakClass(), 1);
    TGlimmetElText* empty = Run("");
    EXPECT_EQ(empty->FirstBreakClass(), 0);
    EXPECT_EQ(empty->LastBreakClass(), 0);
    TGlimmetElText* broken = Run("a\xE4\xB8");  // a cut ideograph reads as U+FFFD
    EXPECT_EQ(broken->LastBreakClass(), LineBreakClass(kReplacementCharacter));
}

TEST_F(TextRunFixture, DumpTextEscapesControlCharacters) {
    EXPECT_EQ(Run("a\tb")->DumpText(), "text: \"a\\tb\"");
    EXPECT_EQ(Run<TGlimmetElSpace>("\r\n")->DumpText(), "space: \"\\r\\n\"");
}

// ---- Painting

struct PaintFixture : TextRunFixture {
    TGlimmetRenderItem item{nullptr};

    std::vector<std::string> Paint(TGlimmetElText* run, TGlimmetPosition clip = {}) {
        container.Log.clear();
        run->Draw(nullptr, 100, 50, clip, &item);
        std::vector<std::string> lines;
        for (const std::string& line : container.Log)
            if (line.rfind("TextWidth", 0) != 0) lines.push_back(line);
        return lines;
    }
};

TEST_F(PaintFixture, TextIsDrawnInTheSnappedPlacementWithTheParentsFontAndColour) {
    item.Pos = MakePosition(0.4f, 2.5f, 24, 20);
    EXPECT_EQ(Paint(Run("abc")), (std::vector<std::string>{"DrawText abc font 7 rgba(10,20,30,255) at 100,52 24x20"}));
    // The placement sums the positions of the item's ancestors.
    TGlimmetRenderItem line(nullptr);
    line.Pos = MakePosition(10, 20, 300, 40);
    item.SetParent(&line);
    EXPECT_EQ(Paint(Run("abc")), (std::vector<std::string>{"DrawText abc font 7 rgba(10,20,30,255) at 110,72 24x20"}));
    item.SetParent(nullptr);
    // A clip the box does not touch paints nothing; one it touches paints.
    EXPECT_TRUE(Paint(Run("abc"), MakePosition(0, 0, 50, 50)).empty());
    EXPECT_EQ(Paint(Run("abc"), MakePosition(0, 0, 100, 52)).size(), 1u);
    // No font on the parent, or collapsing space whose font is not ready: nothing.
    TGlimmetElText* space = Run<TGlimmetElSpace>(" ");
    parent->WritableCss().fontMetrics.filled = false;
    space->ComputeStyles(false);
    EXPECT_TRUE(Paint(space).empty());
    parent->WritableCss().font = 0;
    EXPECT_TRUE(Paint(Run("abc")).empty());
}

TEST_F(PaintFixture, DecorationLinesUnlessTheParentIsInline) {
    item.Pos = MakePosition(0, 0, 24, 20);
    TGlimmetCssProperties& css = parent->WritableCss();
    css.display = TGlimmetDisplay::Block;
    css.textDecorationLine = 1 | 2 | 4;
    css.textDecorationStyle = 3;
    css.textDecorationColor = MakeWebColor(0, 0, 0);
    css.textDecorationColor.isCurrentColor = true;
    EXPECT_EQ(Paint(Run("abc")), (std::vector<std::string>{
                                     "DrawText abc font 7 rgba(10,20,30,255) at 100,50 24x20",
                                     "DrawLine 100,68 124,68 rgba(10,20,30,255) 1 dash 3",  // under: y + ascent + 2
                                     "DrawLine 100,50 124,50 rgba(10,20,30,255) 1 dash 3",  // over: y
                                     "DrawLine 100,62 124,62 rgba(10,20,30,255) 1 dash 3",  // through: y + ascent - x/2
                                 }));
    css.textDecorationLine = 4;
    css.textDecorationColor = MakeWebColor(200, 0, 0);
    EXPECT_EQ(Paint(Run("abc")).back(), "DrawLine 100,62 124,62 rgba(200,0,0,255) 1 dash 3");
    css.display = TGlimmetDisplay::Inline;  // the inline box draws the lines
    EXPECT_EQ(Paint(Run("abc")).size(), 1u);
}

struct SelectionCase {
    const char* name;
    int anchor, anchorOffset, focus, focusOffset;  // runs 0 to 3: "abc", " ", "defg", "hi"
    const char* fills[4];                           // per run; nullptr for none
};

TEST_F(PaintFixture, SelectionFills) {
    const SelectionCase cases[] = {
        // The whole run fills the whole box, even past the measured text.
        {"one run whole", 0, 0, 0, 3, {"100,50 40x20", nullptr, nullptr, nullptr}},
        {"one run in part, focus before anchor", 0, 2, 0, 1, {"108,50 8x20", nullptr, nullptr, nullptr}},
        {"an empty range", 0, 1, 0, 1, {nullptr, nullptr, nullptr, nullptr}},
        // Across runs: the first from its offset, the middle whole, the last to its offset;
        // white space never shows it.
        {"forward", 0, 1, 3, 1, {"108,50 16x20", nullptr, "100,50 40x20", "100,50 8x20"}},
        {"backward", 3, 1, 0, 1, {"108,50 16x20", nullptr, "100,50 40x20", "100,50 8x20"}},
        {"ending at offset 0", 0, 3, 2, 0, {nullptr, nullptr, nullptr, nullptr}},
    };
    item.Pos = MakePosition(0, 0, 40, 20);
    std::vector<TGlimmetElText*> runs{Run("abc"), Run<TGlimmetElSpace>(" "), Run("defg"), Run("hi")};
    const std::string fill = " rgba(51,153,255,102)";
    for (const SelectionCase& c : cases) {
        SCOPED_TRACE(c.name);
        document.SelectionAnchor = runs[static_cast<size_t>(c.anchor)];
        document.SelectionFocus = runs[static_cast<size_t>(c.focus)];
        document.AnchorOffset = c.anchorOffset;
        document.FocusOffset = c.focusOffset;
        document.AnchorIndex = c.anchor;
        document.FocusIndex = c.focus;
        document.SelectedSet.clear();
        for (int i = std::min(c.anchor, c.focus); i <= std::max(c.anchor, c.focus); ++i)
            document.SelectedSet.insert(runs[static_cast<size_t>(i)]);
        for (size_t i = 0; i < runs.size(); ++i) {
            const std::vector<std::string> lines = Paint(runs[i]);
            const bool filled = !lines.empty() && lines.front().rfind("FillRect", 0) == 0;
            if (c.fills[i])
                EXPECT_EQ(filled ? lines.front() : "none", "FillRect " + std::string(c.fills[i]) + fill) << i;
            else
                EXPECT_FALSE(filled) << i << " " << lines.front();
        }
    }
    // Outside the selected set nothing is filled.
    document.SelectedSet.clear();
    EXPECT_EQ(Paint(runs[0]).size(), 1u);
}

}  // namespace
}  // namespace quenvail::html
