// The element walk: which elements are drawn (display, visibility, symbols), groups, nested
// svg viewports, use with its depth and ancestor limits and symbol scaling, switch with its
// language test, the element budget, and balanced saves also when drawing throws.

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "html/svg/Glimmet.SvgRenderer.h"
#include "html/svg/Glimmet.SvgNullRenderer.h"
#include "html/svg/tests/RecordedLines.h"
#include "html/svg/tests/RecordingSvgRenderer.h"

namespace quenvail::html {
namespace {

using test::ExpectLinesNear;
using test::RecordingSvgRenderer;

// Matches by prefix, so "SetTransform" counts the transforms whatever their numbers.
size_t CountLines(const std::vector<std::string>& lines, std::string_view prefix) {
    return size_t(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with(prefix); }));
}

std::vector<std::string> DrawDocument(const std::string& svg) {
    RecordingSvgRenderer renderer;
    float width = 0, height = 0;
    EXPECT_TRUE(renderer.LoadFromString(svg, width, height)) << svg;
    renderer.DrawDocument();
    // Each walk through this helper also checks that uses and saves were given back, so its
    // callers need not repeat it.
    EXPECT_EQ(renderer.UseDepth, 0);
    EXPECT_EQ(CountLines(renderer.Lines, "SaveState"), CountLines(renderer.Lines, "RestoreState"));
    return renderer.Lines;
}

// The x of every rect drawn, from the first MoveTo of each.
std::vector<float> DrawnRectXs(const std::string& svg) {
    std::vector<float> xs;
    // A drawn rect writes SaveState and then a MoveTo with its x, in local coordinates before any
    // transform. Groups and uses may save too, which merely sets the flag again. A nested svg that
    // clips would have its clip outline counted as a rect, so the texts passed here give nested
    // svgs no size.
    bool expectMove = false;
    for (const std::string& line : DrawDocument(svg)) {
        if (line == "SaveState") expectMove = true;
        if (expectMove && line.starts_with("MoveTo")) {
            xs.push_back(float(test::SplitRecordedLine(line).Numbers[0]));
            expectMove = false;
        }
    }
    return xs;
}

TEST(SvgWalk, DisplayVisibilityAndSymbolsDecideWhatIsDrawn) {
    struct Case {
        std::string body;
        std::vector<float> drawn;  // x of each rect drawn
    };
    // Hidden visibility is inherited but a child can turn itself visible again, while display none
    // removes the whole subtree. Symbols, defs and clip paths are not drawn in place; an "a"
    // element is walked like a group.
    const std::vector<Case> cases = {
        {R"svg(<rect x="1" width="1" height="1" display="none"/><rect x="2" width="1" height="1"/>)svg", {2}},
        {R"svg(<rect x="1" width="1" height="1" style="fill:red;display:none"/>)svg", {}},
        {R"svg(<style>.h{display:none}</style><g class="h"><rect x="1" width="1" height="1"/></g>)svg", {}},
        {R"svg(<rect x="1" width="1" height="1" display="None"/>)svg", {1}},  // only the exact text hides
        {R"svg(<g visibility="hidden"><rect x="1" width="1" height="1"/><rect x="2" width="1" height="1"
             visibility="visible"/></g>)svg",
         {2}},
        {R"svg(<symbol id="s"><rect x="1" width="1" height="1"/></symbol>)svg", {}},
        {R"svg(<defs><rect x="1" width="1" height="1"/></defs><clipPath><rect x="2" width="1" height="1"/></clipPath>)svg", {}},
        {R"svg(<a><rect x="3" width="1" height="1"/></a>)svg", {3}},
    };
    for (const Case& c : cases) EXPECT_EQ(DrawnRectXs("<svg>" + c.body + "</svg>"), c.drawn) << c.body;
}

TEST(SvgWalkBudget, UseDrawsItsTargetButNoAncestorAndAtMostTenLevels) {
    const std::string rect = R"svg(<rect id="r" x="7" width="1" height="1"/>)svg";
    struct Case {
        std::string body;
        std::vector<float> drawn;
    };
    // Both href and xlink:href are read. The reference needs a "#" and an id that exists,
    // otherwise the use draws nothing. A use inside its own target is skipped, but its siblings
    // are still drawn.
    const std::vector<Case> cases = {
        {"<defs>" + rect + R"svg(</defs><use href="#r"/><use xlink:href="#r"/>)svg", {7, 7}},
        {"<defs>" + rect + R"svg(</defs><use href="r"/><use href="#"/><use href="#missing"/><use/>)svg", {}},
        {R"svg(<g id="g"><rect x="1" width="1" height="1"/><use href="#g"/></g>)svg", {1}},  // its own ancestor
        {R"svg(<use id="u" href="#u"/>)svg", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(DrawnRectXs("<svg>" + c.body + "</svg>"), c.drawn) << c.body;

    // A chain of uses: ten levels are drawn, the eleventh is refused.
    for (int uses : {10, 11, 12}) {
        std::string body = R"svg(<use href="#u1"/><defs>)svg";
        // The outer use leads to u1, and the elements from u1 up to the last but one are uses as
        // well, so the rect lies below exactly this many uses.
        for (int i = 1; i < uses; ++i)
            body += "<use id=\"u" + std::to_string(i) + "\" href=\"#u" + std::to_string(i + 1) + "\"/>";
        body += R"svg(<rect id="u)svg" + std::to_string(uses) + R"svg(" x="9" width="1" height="1"/></defs>)svg";
        const std::vector<std::string> lines = DrawDocument("<svg>" + body + "</svg>");
        EXPECT_EQ(CountLines(lines, "DrawPath"), uses <= 10 ? 1u : 0u) << uses;
        // Each use saves once and the rect once more: 10 + 1 = 11. With 11 or 12 uses the refused
        // one does not save, which leaves 10 and no path.
        EXPECT_EQ(CountLines(lines, "SaveState"), uses <= 10 ? 11u : 10u) << uses;
    }
}

TEST(SvgWalk, UseOfSymbolScalesPerAxisAfterItsTranslation) {
    // The viewBox of 10 by 10 is stretched to 20 by 40, so the axes scale by 2 and 4 and the ratio
    // is not kept. The symbol's own transform and opacity leave no line. The translation must come
    // before the scale, or 5 and 6 would be scaled too.
    ExpectLinesNear(DrawDocument(R"svg(<svg><symbol id="s" viewBox="0 0 10 10" transform="scale(9)" opacity="0.5">)svg"
                                 R"svg(<rect width="1" height="1"/></symbol>)svg"
                                 R"svg(<use href="#s" x="5" y="6" width="20" height="40" fill="red"/></svg>)svg"),
                    {"SaveState", "SetTransform 1 0 0 1 5 6", "SetTransform 2 0 0 4 0 0", "SaveState", "MoveTo 0 0",
                     "LineTo 1 0", "LineTo 1 1", "LineTo 0 1", "ClosePath",
                     "DrawPath fill=#FF0000FF stroke=none width=1",  // inherited from the use
                     "RestoreState", "RestoreState"});
    // A viewBox with an origin moves the content after scaling.
    ExpectLinesNear(DrawDocument(R"svg(<svg><symbol id="s" viewBox="1 2 10 10"><rect width="1" height="1"/></symbol>)svg"
                                 R"svg(<use href="#s" width="10" height="10"/></svg>)svg"),
                    {"SaveState", "SetTransform 1 0 0 1 -1 -2", "SaveState", "MoveTo 0 0", "LineTo 1 0", "LineTo 1 1",
                     "LineTo 0 1", "ClosePath", "DrawPath fill=#000000FF stroke=none width=1", "RestoreState",
                     "RestoreState"});
}

TEST(SvgWalk, NestedSvgHasItsOwnViewport) {
    const std::string rect = R"svg(<rect width="50%" height="1"/>)svg";
    // The clip is set before the scale, so its outline is in the outer units, 100 by 50. The scale
    // is 100/10 = 10 and 50/10 = 5. A width of 50% means 5 inside, half of the viewBox, and 150
    // outside, half of 300, so the viewport must be put back after the nested svg.
    ExpectLinesNear(DrawDocument(R"svg(<svg width="300" height="200"><svg x="10" y="20" width="100" height="50")svg"
                                 R"svg( viewBox="0 0 10 10">)svg" + rect + "</svg>" + rect + "</svg>"),
                    {"SaveState", "SetTransform 1 0 0 1 10 20", "MoveTo 0 0", "LineTo 100 0", "LineTo 100 50",
                     "LineTo 0 50", "ClosePath", "ClipToPath nonzero", "SetTransform 10 0 0 5 0 0",
                     // percentages inside are of the viewBox
                     "SaveState", "MoveTo 0 0", "LineTo 5 0", "LineTo 5 1", "LineTo 0 1", "ClosePath",
                     "DrawPath fill=#000000FF stroke=none width=1", "RestoreState", "RestoreState",
                     // and outside of the document's viewport again
                     "SaveState", "MoveTo 0 0", "LineTo 150 0", "LineTo 150 1", "LineTo 0 1", "ClosePath",
                     "DrawPath fill=#000000FF stroke=none width=1", "RestoreState"});
    // Without a size: no clip and no scale; overflow visible: no clip.
    for (const std::string svg : {R"svg(<svg viewBox="0 0 10 10">)svg", R"svg(<svg width="4" height="4" overflow="visible">)svg",
                                  R"svg(<svg width="4" height="4" style="overflow: Visible">)svg"}) {
        // The first svg has no size to clip or scale to. The other two have a size but no viewBox,
        // so nothing is scaled, and the overflow value counts as attribute or style, also with a
        // capital.
        const std::vector<std::string> lines = DrawDocument("<svg width=\"300\" height=\"200\">" + svg + rect + "</svg></svg>");
        EXPECT_EQ(CountLines(lines, "ClipToPath"), 0u) << svg;
        EXPECT_EQ(CountLines(lines, "SetTransform"), 0u) << svg;
    }
    // Even without a size the viewBox sets what percentages refer to: 50% of 10 is 5, where the
    // outer width would give 150.
    EXPECT_EQ(DrawnRectXs(R"svg(<svg width="300" height="200"><svg viewBox="0 0 10 10"><rect x="50%" width="1")svg"
                          R"svg( height="1"/></svg></svg>)svg"),
              std::vector<float>{5});
}

TEST(SvgWalk, SwitchDrawsTheFirstMatchingLanguageElseTheFirstPlainChild) {
    struct Case {
        std::string children;
        std::vector<float> drawn;
    };
    // A language match wins over a plain child that comes earlier, and of several matches the
    // first is taken. A child with requiredFeatures or with a language that does not match is not
    // plain, so a switch can draw nothing.
    const std::vector<Case> cases = {
        {R"svg(<rect x="1" width="1" height="1"/><rect x="2" width="1" height="1" systemLanguage="en"/>)svg", {2}},
        {R"svg(<rect x="1" width="1" height="1"/><rect x="2" width="1" height="1" systemLanguage="fr"/>)svg", {1}},
        {R"svg(<rect x="1" width="1" height="1" requiredFeatures="x"/><rect x="2" width="1" height="1"/>)svg", {2}},
        {R"svg(<rect x="1" width="1" height="1" systemLanguage="de"/>)svg", {}},
        {R"svg(<rect x="1" width="1" height="1" systemLanguage="fr, EN"/><rect x="2" width="1" height="1"
             systemLanguage="en"/>)svg",
         {1}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DrawnRectXs("<svg><switch>" + c.children + "</switch></svg>"), c.drawn) << c.children;

    RecordingSvgRenderer renderer;
    struct Language {
        std::string language, list;
        bool matches;
    };
    // The language matches an entry equal to it or to its part before the hyphen, ignoring case:
    // "en-us" accepts "en", but "en" does not accept "en-US". A shorter beginning such as "e" is
    // not enough, and empty entries are skipped.
    const std::vector<Language> languages = {
        {"en", "en", true},       {"en", "EN", true},        {"en", "fr,,en", true}, {"en", "en-US", false},
        {"en", "e", false},       {"en-us", "en", true},     {"en-us", "EN-us", true}, {"en-us", "en-gb", false},
        {"en-us", "e", false},    {"en", "", false},
    };
    for (const Language& l : languages) {
        renderer.Language = l.language;
        EXPECT_EQ(renderer.MatchesSystemLanguage(l.list), l.matches) << l.language << " " << l.list;
    }
}

// Throws from the paint step.
class ThrowingWalkRenderer : public RecordingSvgRenderer {
public:
    // The line is recorded before the throw, and the throw comes while the saves of the elements
    // around it are still open.
    void DrawPath(const TGlimmetSvgState& state) override {
        RecordingSvgRenderer::DrawPath(state);
        throw std::runtime_error("paint failed");
    }
};

TEST(SvgWalk, UseDepthAndSavesAreGivenBackWhenDrawingThrows) {
    ThrowingWalkRenderer renderer;
    float width = 0, height = 0;
    ASSERT_TRUE(renderer.LoadFromString(R"svg(<svg><defs><g id="g"><rect width="1" height="1" opacity="0.5"/></g></defs>)svg"
                                        R"svg(<use href="#g" opacity="0.5"/></svg>)svg",
                                        width, height));
    EXPECT_THROW(renderer.DrawDocument(), std::runtime_error);
    EXPECT_EQ(renderer.UseDepth, 0);
    // The exact number makes sure that the use, the group and the rect had all saved; equal counts
    // alone would also hold for 0 and 0.
    EXPECT_EQ(CountLines(renderer.Lines, "SaveState"), 3u);
    EXPECT_EQ(CountLines(renderer.Lines, "RestoreState"), 3u);
    EXPECT_EQ(CountLines(renderer.Lines, "PushOpacity"), CountLines(renderer.Lines, "PopOpacity"));
}

// Counts the paths drawn.
class CountingWalkRenderer : public TGlimmetSvgNullRenderer {
public:
    size_t Paths = 0;
    void DrawPath(const TGlimmetSvgState&) override { ++Paths; }

    // Loads the document and draws it once; the paths drawn.
    size_t Draw(const std::string& svg) {
        float width = 0, height = 0;
        EXPECT_TRUE(LoadFromString(svg, width, height));
        Paths = 0;
        DrawDocument();
        EXPECT_EQ(UseDepth, 0);
        return Paths;
    }
};

TEST(SvgWalkBudget, UsesOfALargeGroupStopAtTheElementBudget) {
    std::string svg = R"svg(<svg><defs><g id="big">)svg";
    // A whole group costs 1001 units, itself and 1000 rects. 99 of them take 99,099 of the 100,000
    // and leave 901: one for the next group and 900 for its rects, hence 99,000 + 900 paths.
    for (int i = 0; i < 1000; ++i) svg += R"svg(<rect width="1" height="1"/>)svg";
    svg += "</g></defs>";
    // About 1 MB of uses: without the budget 55 million rects.
    for (int i = 0; i < 55000; ++i) svg += R"svg(<use href="#big"/>)svg";
    svg += "</svg>";
    ASSERT_GT(svg.size(), 1000000u);
    CountingWalkRenderer renderer;
    // Every element inside use content costs one unit of 100,000: 99 whole groups, then the
    // group and 900 of its rects.
    EXPECT_EQ(renderer.Draw(svg), 99900u);
    EXPECT_EQ(renderer.ElementBudget, 0);
    // The budget is given anew at every draw.
    EXPECT_EQ(renderer.Draw(R"svg(<svg><defs><rect id="r" width="1" height="1"/></defs><use href="#r"/></svg>)svg"), 1u);
}

TEST(SvgWalkBudget, TenUsesOfDeepChainsStayWithinTheStack) {
    // Each use leads into a chain of about 250 nested groups that ends in the next use: the
    // walk goes some 2,500 elements deep, the most the reader's depth and the use limit allow.
    std::string svg = R"svg(<svg><use href="#c0"/><defs>)svg";
    // A chain is a named group, 248 groups inside it and the next use, 250 elements in all. In the
    // text the chains lie side by side, so its own nesting stays near 250 although the walk goes
    // ten times as deep.
    for (int i = 0; i < 10; ++i) {
        svg += "<g id=\"c" + std::to_string(i) + "\">";
        for (int d = 0; d < 248; ++d) svg += "<g>";
        // The use outside and the nine made here are ten, the most the walk allows; one more chain
        // would leave the rect undrawn.
        svg += i < 9 ? "<use href=\"#c" + std::to_string(i + 1) + "\"/>" : std::string(R"svg(<rect width="1" height="1"/>)svg");
        for (int d = 0; d < 248; ++d) svg += "</g>";
        svg += "</g>";
    }
    svg += "</defs></svg>";
    CountingWalkRenderer renderer;
    // One path shows that the walk got to the end of the last chain and was not cut short on the
    // way.
    EXPECT_EQ(renderer.Draw(svg), 1u);
}

}  // namespace
}  // namespace quenvail::html
