// Lines of inline content on the recording container (8 px per character; a 16 px font has
// a 20 px line height, ascent 16, descent 4, x-height 8, script shifts 4 and 5.6):
// collapsing white space, the fit tolerance, breaking at words, alignment and
// justification, vertical alignment of inline boxes, inline blocks and images, line
// heights, inline boxes recorded per line and reopened, floats met on the way, empty lines
// and quirks cells.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "html/dom/Glimmet.Element.h"
#include "html/dom/Glimmet.ElText.h"
#include "html/layout/Glimmet.FormattingContext.h"
#include "html/layout/Glimmet.LineBox.h"
#include "html/layout/Glimmet.RenderInlineContext.h"
#include "html/layout/tests/LayoutPage.h"

namespace quenvail::html {
namespace {

using layouttest::LayOut;

std::string Num(float v) {
    std::ostringstream out;
    out << v;
    return out.str();
}

// The lines of the inline context of element id, one text per line: its top and height,
// then each item: a text run as its text and x (spaces as "_"), any other item (an atomic
// inline, a line break) as "#id@x,y", inline box starts, ends and continuations as "[", "]" and "+".
std::vector<std::string> Lines(const layouttest::LayoutPage& page, const char* id) {
    // An element whose render item is not an inline context yields one telltale line rather than a
    // null dereference, so the comparison fails with a readable message.
    const auto* context = dynamic_cast<const TGlimmetRenderInlineContext*>(&page.Item(id));
    if (!context) return {"not an inline context"};
    std::vector<std::string> lines;
    for (const auto& line : context->Lines()) {
        std::string text = Num(line->Top) + "+" + Num(line->Height) + ":";
        for (const auto& item : line->Items()) {
            const TGlimmetElement* element = item->RenderItem->Element();
            switch (item->GetKind()) {
            // "continue" here goes on to the next item of the line, which skips the position code
            // below the switch; the "break" of the default case leaves only the switch. Inline box
            // marks are therefore printed without coordinates.
            case TGlimmetLineItemKind::Start: text += " ["; continue;
            case TGlimmetLineItemKind::End: text += " ]"; continue;
            case TGlimmetLineItemKind::Continue: text += " +"; continue;
            default: break;
            }
            const TGlimmetPosition& pos = item->RenderItem->Pos;
            // A text run shows only its x. Tests that care where a run sits vertically read Pos.y
            // of its render item themselves.
            if (const auto* run = dynamic_cast<const TGlimmetElText*>(element)) {
                text += " " + (run->IsWhiteSpace() ? std::string("_") : run->Text()) + "@" + Num(pos.x);
            } else {
                // An element without an id prints an empty one, so a plain line break appears as
                // "#@0,36". Pos is the corner of the content box: an inline block at x 24 with a 1
                // px border prints x 25.
                text += " #" + element->GetAttribute("id", "") + "@" + Num(pos.x) + "," + Num(pos.y);
            }
        }
        lines.push_back(text);
    }
    return lines;
}

// One row of a table-driven test. The page width stands last and has a default, so a row can end
// after its expected lines.
struct LineCase {
    const char* name;
    const char* body;  // the inline context has the id p
    const char* css;
    std::vector<std::string> lines;
    float width = 500;
};

// Each case gets a page of its own, so no layout state passes from one to the next. A mismatch
// doesn't stop the loop, and the trace names the case that failed.
void ExpectLines(const std::vector<LineCase>& cases) {
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto page = LayOut(c.body, c.css, c.width);
        EXPECT_EQ(Lines(*page, "p"), c.lines);
    }
}

// A page in quirks mode (no doctype) whose cell p is laid out alone at a width and height
// (0 for auto), its vertical alignment applied as table layout would.
std::unique_ptr<layouttest::LayoutPage> QuirksCell(const std::string& cell, const std::string& css, float width,
                                                   float height = 0) {
    // The document is given the address of the container inside this page, so the page lives on
    // the heap and keeps that address when it is returned.
    auto page = std::make_unique<layouttest::LayoutPage>();
    // The size has to be known before the render below, which lays out the image.
    page->container.ImageSizes["a.png"] = {40, 30};
    page->document = TGlimmetDocument::CreateFromString("<html><body><table><tr><td id=p>" + cell +
                                                            "</td></tr></table></body></html>",
                                                        &page->container, "", "td { padding: 0 } " + css);
    // The whole page is rendered first; the cell alone is then rendered again with the sizes built
    // here, and the callers see the result of that second pass.
    page->document->Render(500);
    TGlimmetContainingSize cs;
    cs.Init();
    cs.width = cs.renderWidth = TGlimmetSizeValue{width, kSizeValueAbsolute};
    // With height 0 the containing height stays as Init left it. A height given in the cell's css
    // is independent of this one.
    if (height > 0) cs.height = TGlimmetSizeValue{height, kSizeValueAbsolute};
    // A fresh formatting context, so that no float placed during the page's render narrows the
    // cell's lines.
    TGlimmetFormattingContext fc;
    TGlimmetRenderItem& item = page->Item("p");
    item.Render(cs, &fc, false, 0, 0);
    // Must follow Render, since the shift depends on how high the finished lines are.
    item.ApplyVerticalAlign();
    return page;
}

std::vector<TGlimmetPosition> InlineBoxes(const layouttest::LayoutPage& page, const char* id) {
    std::vector<TGlimmetPosition> boxes;
    page.Item(id).GetInlineBoxes(boxes);
    return boxes;
}

// Flattens the boxes to x, y, width, height in turn, four numbers a box, so that one vector
// comparison checks the count of boxes and all their edges.
std::vector<float> Coordinates(const std::vector<TGlimmetPosition>& boxes) {
    std::vector<float> all;
    for (const TGlimmetPosition& box : boxes) all.insert(all.end(), {box.x, box.y, box.width, box.height});
    return all;
}

TEST(InlineLayout, WhiteSpaceCollapsesAndDecidesWhatFits) {
    // In the two tolerance cases "ab cde" ends at 6 * 8 = 48. A width of 47.6 reaches 48.1 with
    // the 0.5 px allowance and holds it; 47.4 reaches only 47.9, so "cde" moves on, and "cde fg",
    // also 48 wide, splits again. A collapsible space at which a line breaks is dropped from that
    // line's items, while the pre-wrap space stays at x 16 although the line is only 16 px wide.
    ExpectLines({
        {"a run of spaces and one across an inline boundary", "<p id=p>ab   <b>  cd</b></p>", "",
         {"0+20: ab@0 _@16 [ cd@24 ]"}},
        {"spaces at a line's start and after a break", "<p id=p> ab<br> cd</p>", "",
         {"0+20: ab@0", "20+20: cd@0"}},
        {"pre keeps every space", "<p id=p style='white-space: pre'>ab <b> cd</b></p>", "",
         {"0+20: ab@0 _@16 [ _@24 cd@32 ]"}},
        {"a run ending within 0.5 px fits", "<p id=p>ab cde fg</p>", "p { width: 47.6px }",
         {"0+20: ab@0 _@16 cde@24", "20+20: fg@0"}},
        {"a run ending beyond 0.5 px moves on", "<p id=p>ab cde fg</p>", "p { width: 47.4px }",
         {"0+20: ab@0", "20+20: cde@0", "40+20: fg@0"}},
        {"nowrap never breaks", "<p id=p>ab cd ef</p>", "p { width: 20px; white-space: nowrap }",
         {"0+20: ab@0 _@16 cd@24 _@40 ef@48"}},
        {"pre-line collapses spaces and keeps line feeds", "<p id=p>ab   cd\nef</p>", "p { white-space: pre-line }",
         {"0+20: ab@0 _@16 cd@24", "20+20: ef@0"}},
        {"pre-wrap spaces always fit", "<p id=p>ab   cd</p>", "p { width: 16px; white-space: pre-wrap }",
         {"0+20: ab@0 _@16", "20+20: cd@0"}},
        {"a run wider than the line stays alone on it", "<p id=p>xy abcdefgh</p>", "p { width: 24px }",
         {"0+20: xy@0", "20+20: abcdefgh@0"}},
    });
}

TEST(InlineLayout, GluedWordsMoveOnWholeAndBreakOnlyWhenWiderThanTheLine) {
    // The three glued characters take 24 px. After "ab " they would end at 48, past 40, so they
    // move on together although the first would have fitted. With the wbr the first two end at
    // exactly 40 and stay, and the empty "[ ]" is the wbr's own box. The six-character word is 48
    // px wide and fills two lines of 24, three characters each.
    ExpectLines({
        {"a glued word moves on with its inline box", "<p id=p>ab 가<b>나</b>다</p>", "p { width: 40px }",
         {"0+20: ab@0", "20+20: 가@0 [ 나@8 ] 다@16"}},
        {"wbr is a break opportunity", "<p id=p>ab 가<b>나</b><wbr>다</p>", "p { width: 40px }",
         {"0+20: ab@0 _@16 가@24 [ 나@32 ] [ ]", "20+20: 다@0"}},
        {"a word wider than the line breaks between its items", "<p id=p>가<b>나</b>다라마바</p>",
         "p { width: 24px }", {"0+20: 가@0 [ 나@8 ] 다@16", "20+20: 라@0 마@8 바@16"}},
        {"an inline box whose start ends a line begins on the next", "<p id=p>ab <b>cd</b></p>",
         "p { width: 27px }", {"0+20: ab@0", "20+20: [ cd@0 ]"}},
    });
}

TEST(InlineLayout, AlignmentAndJustification) {
    // Free space is shared over the gaps between items, spaces counting as items. At 50 px, "ab
    // cd" uses 40, so its two gaps get 5 each: 16 + 5 = 21 and 24 + 10 = 34. At 71 px the free 7
    // over four gaps is 1.75 each, and the running sums 1.75, 3.5 and 5.25 are cut to 1, 3 and 5
    // before the last item takes the full 7. At 81 px the free 17 exceeds a quarter of the used
    // 64, so nothing is stretched. In the list item, "ab" starts at 5 of indent plus 16 of marker,
    // and "cd" would end at 61, beyond 60.5.
    ExpectLines({
        {"justified: gaps share the free space, the last item flush right", "<p id=p>ab cd ef gh</p>",
         "p { width: 50px; text-align: justify }", {"0+20: ab@0 _@21 cd@34", "20+20: ef@0 _@16 gh@24"}},
        {"justified: the running offset is truncated", "<p id=p>ab cd ef gh</p>",
         "p { width: 71px; text-align: justify }", {"0+20: ab@0 _@17 cd@27 _@45 ef@55", "20+20: gh@0"}},
        {"justified: not above a quarter of the used width", "<p id=p>ab cd ef gh</p>",
         "p { width: 81px; text-align: justify }", {"0+20: ab@0 _@16 cd@24 _@40 ef@48", "20+20: gh@0"}},
        {"justified: not on a line ended by a break", "<p id=p>ab cd<br>ef</p>",
         "p { width: 50px; text-align: justify }", {"0+20: ab@0 _@16 cd@24", "20+20: ef@0"}},
        {"justified: not before a break with clearance", "<p id=p>ab cd<br style='clear: both'>ef</p>",
         "p { width: 50px; text-align: justify }", {"0+20: ab@0 _@16 cd@24", "20+20: #@0,36 ef@0"}},
        {"centred", "<p id=p>ab cd</p>", "p { width: 100px; text-align: center }", {"0+20: ab@30 _@46 cd@54"}},
        {"right", "<p id=p>ab cd</p>", "p { width: 100px; text-align: right }", {"0+20: ab@60 _@76 cd@84"}},
        {"-webkit-right", "<p id=p>ab cd</p>", "p { width: 100px; text-align: -webkit-right }",
         {"0+20: ab@60 _@76 cd@84"}},
        {"text-indent and an inside marker on the first line only", "<ul><li id=p>ab cd ef</li></ul>",
         "ul { margin: 0; padding: 0; list-style-position: inside } li { width: 60px; text-indent: 5px }",
         {"0+20: ab@21", "20+20: cd@0 _@16 ef@24"}},
    });
}

TEST(InlineLayout, RightAndWebkitRightEndTheLineAtTheRightEdgeWithAnEndPadding) {
    for (const char* align : {"right", "-webkit-right"}) {
        SCOPED_TRACE(align);
        auto page = LayOut("<p id=p>ab <span id=s style='padding-right: 10px'>cd</span></p>",
                           std::string("p { width: 100px; text-align: ") + align + " }");
        // The padding counts as part of the line: 40 px of text and 10 of padding leave 50 free,
        // so "ab" starts at 50. The text ends at 90 and the span's box, 16 + 10 = 26 wide, reaches
        // the edge at 100.
        EXPECT_EQ(Lines(*page, "p"), std::vector<std::string>{"0+20: ab@50 _@66 [ cd@74 ]"});
        EXPECT_EQ(Coordinates(InlineBoxes(*page, "s")), (std::vector<float>{74, 0, 26, 20}));
    }
}

TEST(InlineLayout, AnInlineBoxOverTwoLinesRecordsOneBoxPerLine) {
    auto page = LayOut("<p id=p>ab <span id=s style='padding: 0 3px'>cd ef</span></p>", "p { width: 52px }");
    // "cd" starts at 24 + 3 = 27, and "ef" would end at 67, past 52. The left padding belongs to
    // the first piece and the right padding to the last, so each is 16 + 3 = 19 wide, and the
    // space at the break adds nothing to the first.
    EXPECT_EQ(Lines(*page, "p"), (std::vector<std::string>{"0+20: ab@0 _@16 [ cd@27", "20+20: + ef@0 ]"}));
    EXPECT_EQ(Coordinates(InlineBoxes(*page, "s")), (std::vector<float>{24, 0, 19, 20, 0, 20, 19, 20}));
}

TEST(InlineLayout, EmptyLinesTakeTheStrutExceptInQuirksCells) {
    auto empty = LayOut("<p id=p><span style='padding: 2px'></span></p><div id=after></div>", "p { margin: 0 }");
    // An inline box with no content makes no line at all, even with padding, so the following
    // block stays at y 0.
    EXPECT_TRUE(Lines(*empty, "p").empty());
    EXPECT_FLOAT_EQ(empty->Box("after").y, 0);
    // The clearing break starts a line of its own, which leaves the empty span alone on the line
    // before it.
    const char* boxThenBreak = "<span></span><br style='clear: both'>ab";
    auto standards = LayOut(std::string("<p id=p>") + boxThenBreak + "</p>", "p { margin: 0 }");
    // In standards mode the line that holds only the empty box is still 20 px high and pushes the
    // next to y 20. In the quirks cell it has no height, so both lines have top 0. The break's y
    // is 16, the ascent, below its line's top: 36 and 16.
    EXPECT_EQ(Lines(*standards, "p"), (std::vector<std::string>{"0+20: [ ]", "20+20: #@0,36 ab@0"}));
    auto quirks = QuirksCell(boxThenBreak, "", 100);
    EXPECT_EQ(Lines(*quirks, "p"), (std::vector<std::string>{"0+0: [ ]", "0+20: #@0,16 ab@0"}));
}

TEST(InlineLayout, AnImageAloneInAQuirksCellLineHasNoHalfLeading) {
    // line-height 40px: the strut's half-leading is 10 px above its ascent and below its descent.
    auto quirks = QuirksCell("<img id=i src=a.png>", "td { line-height: 40px }", 100);
    // The line is exactly as high as the image, with nothing added for the strut.
    EXPECT_EQ(Lines(*quirks, "p"), std::vector<std::string>{"0+30: #i@0,0"});
    auto standards = LayOut("<p id=p><img id=i src=a.png></p>", "p { margin: 0; line-height: 40px }");
    // LayOut has already rendered the page without this size, so a second Render is needed for the
    // image to take it up.
    standards->container.ImageSizes["a.png"] = {40, 30};
    standards->document->Render(500);
    // The image stands 30 px above the baseline, more than the strut's 16 + 10 = 26. Below the
    // baseline the strut adds 4 + 10 = 14, which gives 44.
    EXPECT_EQ(Lines(*standards, "p"), std::vector<std::string>{"0+44: #i@0,0"});
}

TEST(InlineLayout, TopAndBottomAlignedInlineBlocksSitOnTheLinesEdges) {
    // An aligned block of 50 px sets the line to its own height. On the baseline its bottom edge
    // stands where the text's does, and the text's descent of 4 adds below it: 54.
    ExpectLines({
        {"top", "<p id=p>ab<span id=t></span></p>", "#t { vertical-align: top; display: inline-block; width: 10px; height: 50px }",
         {"0+50: ab@0 #t@16,0"}},
        {"bottom", "<p id=p>ab<span id=t></span></p>",
         "#t { vertical-align: bottom; display: inline-block; width: 10px; height: 50px }", {"0+50: ab@0 #t@16,0"}},
        {"baseline", "<p id=p>ab<span id=t></span></p>",
         "#t { display: inline-block; width: 10px; height: 50px }", {"0+54: ab@0 #t@16,0"}},
    });
    // The text sits at the top of a top-aligned block's line, at the bottom of a bottom-aligned one's.
    for (const auto& [align, textY] : {std::pair{"top", 0.0f}, std::pair{"bottom", 30.0f}}) {
        // The text is wrapped in an element with an id so that its run can be reached as that
        // element's first child; Lines prints no y for text. In a 50 px line the 20 px text is at
        // 0, or at 50 - 20 = 30.
        auto page = LayOut("<p id=p><b id=b>ab</b><span id=t></span></p>",
                           std::string("#t { display: inline-block; width: 10px; height: 50px; vertical-align: ") +
                               align + " }");
        EXPECT_FLOAT_EQ(page->Item("b").Children().front()->Pos.y, textY) << align;
    }
}

TEST(InlineLayout, MiddleCellsMoveTheirLinesAndInlineBoxes) {
    auto cell = QuirksCell("<b id=b>ab</b>", "td { vertical-align: middle; height: 100px }", 100);
    // The free height is 100 - 20 = 80, half of it above the line. Line tops and recorded inline
    // boxes are separate data, so both are checked for the same shift of 40.
    EXPECT_EQ(Lines(*cell, "p"), std::vector<std::string>{"40+20: [ ab@0 ]"});
    EXPECT_EQ(Coordinates(InlineBoxes(*cell, "b")), (std::vector<float>{0, 40, 16, 20}));
}

TEST(InlineLayout, APercentageImageHeightInAnAutoContainerKeepsTheRatio) {
    auto page = std::make_unique<layouttest::LayoutPage>();
    page->container.ImageSizes["a.png"] = {400, 300};
    page->document = TGlimmetDocument::CreateFromString(
        "<!DOCTYPE html><html><body><p id=p>ab<img id=i src=a.png style='width: 200px; height: 50%'></p></body></html>",
        &page->container, "", "body, p { margin: 0 }");
    page->document->Render(500);
    EXPECT_FLOAT_EQ(page->Item("i").Pos.width, 200);
    // The paragraph's height is auto, so 50% has nothing to resolve against and the height follows
    // the width: 200 * 300 / 400 = 150. The line adds the descent of 4 below the image, hence 154.
    EXPECT_FLOAT_EQ(page->Item("i").Pos.height, 150);
    EXPECT_EQ(Lines(*page, "p"), std::vector<std::string>{"0+154: ab@0 #i@16,0"});
}

TEST(InlineLayout, VerticalAlignOfAnInlineBoxWithASmallerFont) {
    struct Case {
        const char* align;
        float boxY, lineHeight;
    };
    // The block's font: ascent 16, descent 4, x-height 8; the box's: line height 10, descent 2.
    const std::vector<Case> cases = {
        {"baseline", 8, 20}, {"sub", 12, 22},   {"super", 2.4f, 20},       {"top", 0, 20},
        {"text-top", 0, 20}, {"middle", 4, 20}, {"bottom", 10, 20},        {"text-bottom", 10, 20},
    };
    // On the baseline the small box, 8 px above its baseline, starts at 16 - 8 = 8. "sub" lowers
    // it by 4 to 12, so it ends at 22 and stretches the line; "super" raises it by 5.6 to 2.4. The
    // bottom alignments give 20 - 10 = 10.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.align);
        auto page = LayOut("<p id=p>ab<b id=b>cd</b></p>",
                           std::string("#b { font-size: 8px; vertical-align: ") + c.align + " }");
        const std::vector<TGlimmetPosition> boxes = InlineBoxes(*page, "b");
        // Guards the indexing below: a wrong count ends the test here instead of reading past the
        // vector.
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_NEAR(boxes[0].y, c.boxY, 1e-4);
        EXPECT_FLOAT_EQ(boxes[0].height, 10);
        EXPECT_FLOAT_EQ(page->Item("p").Pos.height, c.lineHeight);
        // The run has to move with its box, so its y is compared with the same value.
        EXPECT_NEAR(page->Item("b").Children().front()->Pos.y, c.boxY, 1e-4);
    }
}

TEST(InlineLayout, TheLineHeightOfAnInlineBoxSetsTheLinesWithHalfLeading) {
    auto page = LayOut("<p id=p>ab<b id=b>cd</b></p>", "#b { line-height: 40px }");
    // The box's own text is 20 px high, so a line height of 40 leaves 10 px above and below it.
    // That sets the height of the whole line, and puts the run 10 px below its top.
    EXPECT_EQ(Lines(*page, "p"), std::vector<std::string>{"0+40: ab@0 [ cd@16 ]"});
    EXPECT_FLOAT_EQ(page->Item("b").Children().front()->Pos.y, 10);
}

TEST(InlineLayout, NestedInlineBoxesReopenOnTheNextLineInNestingOrder) {
    auto page = LayOut("<p id=p>ab <i id=o><b id=n>cd ef</b></i></p>",
                       "p { width: 52px } #o { padding-right: 3px } #n { padding-right: 2px }");
    // "ef" would end at 64, past 52, while both boxes are open. They continue on the second line
    // outer first, and close inner first.
    EXPECT_EQ(Lines(*page, "p"), (std::vector<std::string>{"0+20: ab@0 _@16 [ [ cd@24", "20+20: + + ef@0 ] ]"}));
    // Right padding counts only where a box ends. On the second line the inner box is 16 + 2 = 18
    // wide and the outer one, which encloses it, 18 + 3 = 21; on the first line both are just the
    // 16 of "cd".
    EXPECT_EQ(Coordinates(InlineBoxes(*page, "o")), (std::vector<float>{24, 0, 16, 20, 0, 20, 21, 20}));
    EXPECT_EQ(Coordinates(InlineBoxes(*page, "n")), (std::vector<float>{24, 0, 16, 20, 0, 20, 18, 20}));
}

TEST(InlineLayout, ALineAFloatNarrowsIsBuiltAgainOrKeepsItsItemsWhenItClears) {
    // The float turns up after "ab cd " has been placed and takes the left 30 of 60 px. From x 30,
    // "ab" ends at 46, but "cd" would end at 70 and moves on. The float is only 10 px high, so the
    // second line, at y 20, has the full width again.
    ExpectLines({
        {"built again at the new edges", "<p id=p>ab cd <span id=f></span>ef</p>",
         "p { width: 60px } #f { float: left; width: 30px; height: 10px }", {"0+20: ab@30", "20+20: cd@0 _@16 ef@24"}},
        {"a line that begins with a clearing break keeps what fits", "<p id=p><br style='clear: both'>ab cd <span id=f></span>ef</p>",
         "p { width: 60px } #f { float: left; width: 30px; height: 10px }",
         {"0+20: #@30,16 ab@30", "20+20: cd@0 _@16 ef@24"}},
    });
}

TEST(InlineLayout, AnInlineBlockIsAsWideAsItsLinesWithBothEdgesOfTheirInlineBoxes) {
    auto page = LayOut("<p id=p>ab <span id=ib><b style='padding: 0 3px'>cd</b></span></p>",
                       "#ib { display: inline-block; border: 1px solid }");
    EXPECT_FLOAT_EQ(page->Item("ib").Pos.width, 22);
    EXPECT_EQ(Lines(*page, "p"), std::vector<std::string>{"0+22: ab@0 _@16 #ib@25,1"});
}

TEST(InlineLayout, FloatsMetInALineAndAfterABreak) {
    // In the first case "ab" was placed before the float was met, yet it shifts to x 30 with the
    // rest of its line. After a break the float belongs to the next line, so "ab" stays at 0. In
    // the last, "abcdef" needs 48 px and only 30 are left beside the float, so the line starts at
    // the float's bottom, y 10.
    ExpectLines({
        {"mid-line: at the line's top, the line narrowed", "<p id=p>ab <span id=f></span>cd</p>",
         "#f { float: left; width: 30px; height: 10px }", {"0+20: ab@30 _@46 cd@54"}},
        {"after a break: at the line's bottom", "<p id=p>ab<br><span id=f></span>cd</p>",
         "#f { float: left; width: 30px; height: 10px }", {"0+20: ab@0", "20+20: cd@30"}},
        {"a word too wide beside a float moves below it", "<p id=p><span id=f></span>abcdef</p>",
         "p { width: 60px } #f { float: left; width: 30px; height: 10px }", {"10+20: abcdef@0"}},
    });
}

}  // namespace
}  // namespace quenvail::html
