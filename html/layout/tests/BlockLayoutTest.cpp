// Block layout on small pages: margin collapsing between siblings, with the parent and
// through empty boxes; clearance; floats stacked, pushed down, shrunk to fit and sitting
// beside formatting-context roots; width clamps with their second pass; box sizing; auto
// margins and the -webkit- alignments; heights of cells; the tree Init builds; list
// numbering; the form control's box.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "html/css/Glimmet.Style.h"
#include "html/dom/Glimmet.HtmlTag.h"
#include "html/layout/Glimmet.FormattingContext.h"
#include "html/layout/Glimmet.RenderBlockContext.h"
#include "html/layout/Glimmet.RenderInlineContext.h"
#include "html/layout/Glimmet.RenderInput.h"
#include "html/layout/tests/LayoutPage.h"

namespace quenvail::html {
namespace {

using layouttest::LayOut;

using layouttest::ExpectBoxes;

// Each row names a case, then gives the markup, the style sheet, the id of the box to look up and
// that box's expected x, y, width and height. The page is 500 px wide, so a block of auto width
// expects 500. An expected y sums the heights above the box and one collapsed margin for each
// group of adjoining margins. With mixed signs, the largest positive and the most negative margin
// are added: 25, -5 and 20 below a 10 px box give 10 + 25 - 5 = 30.
TEST(BlockLayout, MarginsCollapse) {
    const char* siblings = "<div id=a></div><div id=b></div>";
    // An empty box joins the margins on both its sides into one group. Below #a's 10 px, the
    // margins 20, 25, 25 and 5 collapse to 25, so #b sits at 35; with 15 px on the empty box the
    // 20 wins and #b sits at 30. A border on the parent splits the group: 10 px margin, 5 px
    // border and the child's own 40 px put the child at 55.
    ExpectBoxes({
        {"positive siblings", siblings, "div { height: 10px } #a { margin-bottom: 20px } #b { margin-top: 30px }", "b",
         0, 40, 500, 10},
        {"a negative margin", siblings, "div { height: 10px } #a { margin-bottom: 20px } #b { margin-top: -10px }",
         "b", 0, 20, 500, 10},
        {"through an empty box", "<div id=a></div><div id=e></div><div id=b></div>",
         "#a, #b { height: 10px } #a { margin-bottom: 20px } #e { margin: 25px 0 } #b { margin-top: 5px }", "b", 0,
         35, 500, 10},
        {"through a smaller empty box", "<div id=a></div><div id=e></div><div id=b></div>",
         "#a, #b { height: 10px } #a { margin-bottom: 20px } #e { margin: 15px 0 } #b { margin-top: 5px }", "b", 0,
         30, 500, 10},
        {"first child with its parent", "<div id=p><div id=c></div></div>",
         "#p { margin-top: 10px } #c { margin-top: 40px; height: 10px }", "c", 0, 40, 500, 10},
        {"parent takes the child's margin", "<div id=p><div id=c></div></div>",
         "#p { margin-top: 10px } #c { margin-top: 40px; height: 10px }", "p", 0, 40, 500, 10},
        {"a border stops the collapse", "<div id=p><div id=c></div></div>",
         "#p { margin-top: 10px; border-top: 5px solid } #c { margin-top: 40px; height: 10px }", "c", 0, 55, 500,
         10},
        {"last child's bottom margin leaves the parent", "<div id=p><div id=c></div></div><div id=n></div>",
         "#c { margin-bottom: 30px; height: 10px } #n { height: 5px; margin-top: 10px }", "n", 0, 40, 500, 5},
    });
    // Adjoining margins collapse to the largest positive one plus the most negative one, also
    // through parents and empty boxes; a box that starts a formatting context keeps its
    // children's margins (CSS 2.1, 8.3.1).
    ExpectBoxes({
        {"two negative margins", siblings, "div { height: 10px } #a { margin-bottom: -10px } #b { margin-top: -10px }",
         "b", 0, 0, 500, 10},
        {"a negative and a positive margin", siblings,
         "div { height: 10px } #a { margin-bottom: -15px } #b { margin-top: 25px }", "b", 0, 20, 500, 10},
        {"signs kept through a parent", "<div id=a></div><div id=p><div id=c></div></div>",
         "#a { height: 10px; margin-bottom: 25px } #p { margin-top: -5px } #c { margin-top: 20px; height: 10px }", "c",
         0, 30, 500, 10},
        {"negative margins through an empty box", "<div id=a></div><div id=e></div><div id=b></div>",
         "#a, #b { height: 10px } #a { margin-bottom: -5px } #e { margin: -20px 0 12px } #b { margin-top: 30px }", "b",
         0, 20, 500, 10},
        {"a flow root keeps its child's margin", "<div id=p><div id=c></div></div>",
         "#p { display: flow-root; margin-top: 10px } #c { margin-top: 40px; height: 10px }", "c", 0, 50, 500, 10},
        {"overflow hidden keeps the last child's margin", "<div id=p><div id=c></div></div><div id=n></div>",
         "#p { overflow: hidden } #c { margin-bottom: 30px; height: 10px } #n { height: 5px }", "n", 0, 40, 500, 5},
        {"a line of no height holds the margins apart", "<div id=a></div><div id=l>x</div><div id=b></div>",
         "#a, #b { height: 10px } #l { line-height: 0; margin: 20px 0 }", "b", 0, 50, 500, 10},
        {"a minimum height holds the margins apart", "<div id=a></div><div id=e></div><div id=b></div>",
         "#a, #b { height: 10px } #e { min-height: 1px; margin: 20px 0 }", "b", 0, 51, 500, 10},
        {"a parent's minimum height keeps the last margin inside",
         "<div id=p><div id=c></div></div><div id=n></div>",
         "#p { min-height: 30px } #c { height: 10px; margin-bottom: 15px } #n { height: 5px }", "n", 0, 30, 500, 5},
    });
    // Layout writes the collapsed margin back into the parent's Margins: the style asks for 10 px,
    // the child brings 40, and the parent's used top margin reads 40 afterwards. Code that reads
    // Margins after layout therefore sees used values and not the declared ones.
    auto page = LayOut("<div id=p><div id=c></div></div>", "#p { margin-top: 10px } #c { margin-top: 40px; height: 10px }");
    EXPECT_EQ(page->Item("p").Margins.top, 40);
}

// Float positions follow from the room left in the 500 px line. Two 300 px floats need 600, so the
// second drops below the first to y 50 and starts again at x 0. A right float counts its own right
// margin: 500 - 100 - 50 - 7 = 343.
TEST(BlockLayout, FloatsAndClearance) {
    // The third box, #n, has a height in the first row only; elsewhere it is an empty block that
    // follows the floats and must not disturb them.
    const char* pair = "<div id=f></div><div id=g></div><div id=n></div>";
    // A float of auto width takes its content's width before its limits apply: 120 px of content
    // becomes 130 with 5 px of padding on each side, 100 under a max-width of 100 and 150 over a
    // min-width of 150. A formatting root narrows to the 400 px beside a 100 px float, and it also
    // counts its floats in its own height, which gives 70 px in the last row.
    ExpectBoxes({
        {"left floats stack", pair, "#f, #g { float: left; width: 100px; height: 50px } #n { height: 5px }", "g", 100,
         0, 100, 50},
        {"right floats stack", pair, "#f, #g { float: right; width: 100px; height: 50px }", "g", 300, 0, 100, 50},
        {"pushed down", pair, "#f, #g { float: left; width: 300px; height: 50px }", "g", 0, 50, 300, 50},
        {"cleared", pair, "#f { float: left; width: 100px; height: 50px } #g { height: 5px; clear: left }", "g", 0,
         50, 500, 5},
        {"a clear float", pair, "#f { float: left; width: 100px; height: 50px } #g { float: left; clear: left;"
         " width: 10px; height: 10px }", "g", 0, 50, 10, 10},
        {"a formatting root beside a float", pair,
         "#f { float: left; width: 100px; height: 50px } #g { overflow: hidden; height: 20px }", "g", 100, 0, 400,
         20},
        {"a right float against the free space", "<div id=f></div><div id=g></div>",
         "#f { float: right; width: 100px; height: 50px } #g { float: right; width: 50px; height: 20px;"
         " margin-right: 7px }", "g", 343, 0, 50, 20},
        {"shrink to fit", "<div id=f><div style='width: 120px; height: 10px'></div></div>",
         "#f { float: left; padding: 5px }", "f", 0, 0, 130, 20},
        {"shrink to fit under max-width", "<div id=f><div style='width: 120px; height: 10px'></div></div>",
         "#f { float: left; max-width: 100px }", "f", 0, 0, 100, 10},
        {"shrink to fit over min-width", "<div id=f><div style='width: 120px; height: 10px'></div></div>",
         "#f { float: left; min-width: 150px }", "f", 0, 0, 150, 10},
        {"a formatting root encloses its floats", "<div id=r><div id=f></div></div>",
         "#r { overflow: hidden } #f { float: left; width: 10px; height: 70px }", "r", 0, 0, 500, 70},
    });
}

// Rows that look up the inner #b test the second pass: a clamp or fit-content settles the outer
// width only after a first layout, and the child shows that width only if it was laid out again.
// With border-box, the padding comes out of the clamped width, so a 200 px maximum with 10 px of
// padding leaves the child 180 px at x 10.
TEST(BlockLayout, WidthsClampsAndBoxSizing) {
    // Auto margins split the free space, (500 - 200) / 2 = 150. A percentage height needs a parent
    // of known height: 50% of 80 px is 40, while under an auto parent it counts as auto and the
    // empty box gets 0. The ratio row derives its height from the width, 300 / 2 = 150.
    ExpectBoxes({
        {"max-width with a second pass", "<div id=a><div id=b></div></div>",
         "#a { max-width: 300px } #b { height: 5px }", "b", 0, 0, 300, 5},
        {"fit-content laid out again", "<div id=a><div style='width: 120px; height: 10px'></div><div id=b></div></div>",
         "#a { width: fit-content } #b { height: 5px }", "b", 0, 10, 120, 5},
        {"fit-content itself", "<div id=a><div style='width: 120px; height: 10px'></div></div>",
         "#a { width: fit-content }", "a", 0, 0, 120, 10},
        {"min-width", "<div id=a></div>", "#a { width: 100px; min-width: 200px; height: 1px }", "a", 0, 0, 200, 1},
        {"border-box", "<div id=a></div>",
         "#a { width: 200px; height: 100px; box-sizing: border-box; padding: 10px; border: 5px solid }", "a", 0, 0,
         200, 100},
        {"border-box clamped", "<div id=a><div id=b></div></div>",
         "#a { max-width: 200px; box-sizing: border-box; padding: 10px } #b { height: 5px }", "b", 10, 10, 180, 5},
        {"border-box width clamped", "<div id=a><div id=b></div></div>",
         "#a { width: 300px; max-width: 200px; box-sizing: border-box; padding: 10px } #b { height: 5px }", "b", 10,
         10, 180, 5},
        {"percentage height in an auto parent", "<div><div id=a></div></div>", "#a { height: 50% }", "a", 0, 0, 500,
         0},
        {"percentage height in a sized parent", "<div style='height: 80px'><div id=a></div></div>",
         "#a { height: 50% }", "a", 0, 0, 500, 40},
        {"aspect ratio", "<div id=a></div>", "#a { width: 300px; aspect-ratio: 2 }", "a", 0, 0, 300, 150},
        {"a positioned box shrinks at its static position",
         "<div style='height: 7px'></div><div id=a><div style='width: 120px; height: 10px'></div></div>",
         "#a { position: absolute; padding: 2px }", "a", 0, 7, 124, 14},
        {"a positioned box fills up to its max-width",
         "<div id=a><div style='width: 420px; height: 10px'></div></div>",
         "#a { position: absolute; max-width: 300px }", "a", 0, 0, 300, 10},
        {"auto margins", "<div id=a></div>", "#a { width: 200px; height: 1px; margin: 0 auto }", "a", 150, 0, 200, 1},
        {"-webkit-right overrides margins", "<div style='text-align: -webkit-right'><div id=a></div></div>",
         "#a { width: 200px; height: 1px; margin: 0 20px }", "a", 300, 0, 200, 1},
        {"-webkit-center", "<div style='text-align: -webkit-center'><div id=a></div></div>",
         "#a { width: 100px; height: 1px }", "a", 200, 0, 100, 1},
    });
    // The alignment works through the used margins: the left one takes all the free space, 500 -
    // 200 = 300, and the right one drops to 0, so the declared 20 px on each side no longer
    // counts.
    auto page = LayOut("<div style='text-align: -webkit-right'><div id=a></div></div>",
                       "#a { width: 200px; height: 1px; margin: 0 20px }");
    EXPECT_EQ(page->Item("a").Margins.left, 300);
    EXPECT_EQ(page->Item("a").Margins.right, 0);

    // The need a clamped block reports stays within its max-width.
    auto clamped = LayOut("<div id=a><div style='width: 400px; height: 1px'></div></div>", "#a { max-width: 300px }");
    // The block is laid out a second time by hand, because the checked value is what Render
    // returns, the width the box says it needs, and the page's boxes don't show it. The containing
    // block offers 500 px and the child is 400 px wide, so an unclamped need would come back above
    // 300.
    TGlimmetContainingSize cs;
    cs.Init();
    cs.width = MakeSizeValue(kSizeValueAbsolute, 500);
    TGlimmetFormattingContext fc;
    EXPECT_EQ(clamped->Item("a").Render(cs, &fc, false, 0, 0), 300);
}

// A cell's height acts as a minimum: 80 px of content stretches the 50 px cell to 80, while 30 px
// of content leaves it at 50.
TEST(BlockLayout, TableCellHeightsKeepTheirContent) {
    for (const auto& [content, want] : {std::pair{80.0f, 80.0f}, std::pair{30.0f, 50.0f}}) {
        auto page = LayOut("<div id=c><div id=in></div></div>",
                           "#c { display: table-cell; height: 50px } #in { height: " + std::to_string(content) + "px }");
        // The cell is rendered directly in a 200 px containing width, outside any table's layout,
        // so the height read below is the cell's own answer and not that of a row.
        TGlimmetRenderItem& cell = page->Item("c");
        TGlimmetContainingSize cs;
        cs.Init();
        cs.width = MakeSizeValue(kSizeValueAbsolute, 200);
        cell.Render(cs, nullptr, false, 0, 0);
        EXPECT_EQ(cell.Pos.height, want) << content;
        // Only the 30 px content leaves free space to distribute, so the alignment and baseline
        // checks run for that case alone.
        if (content != 30) continue;
        // The alignment is changed in the computed style after the layout, and ApplyVerticalAlign
        // then moves the content without another Render. It needs the cell's final height, so it
        // has to follow the Render above: (50 - 30) / 2 puts the content at 10.
        const_cast<TGlimmetCssProperties&>(cell.Element()->Css()).verticalAlign = 5;  // middle
        cell.ApplyVerticalAlign();
        EXPECT_EQ(page->Item("in").Pos.y, 10);
        // No line of text inside: the baseline is the bottom of the cell's box.
        EXPECT_EQ(cell.GetFirstBaseline(), 50);
    }
}

// A dynamic_cast also succeeds for derived classes, so the two context classes are asked for
// first; "block" is the answer only for a block that is neither of them.
const char* ClassOf(const TGlimmetRenderItem* item) {
    if (dynamic_cast<const TGlimmetRenderBlockContext*>(item)) return "context";
    if (dynamic_cast<const TGlimmetRenderInlineContext*>(item)) return "inline";
    if (dynamic_cast<const TGlimmetRenderBlock*>(item)) return "block";
    return "item";
}

// One line per child: an anonymous box as "(anon ...)" with its children's labels, an
// element by id or tag, a text by its content.
std::string Label(const TGlimmetRenderItem* item) {
    const TGlimmetElement* element = item->Element();
    // Text is told apart first and put in quotes, so that a text reading "p" can't be mistaken for
    // a p element in the expected strings.
    if (element->IsText()) return "'" + element->GetTextContent() + "'";
    const std::string id = element->GetAttribute("id", "");
    return id.empty() ? element->GetTagName() : "#" + id;
}

// Only one level is described, and only anonymous boxes are opened to show what they wrap. The two
// halves of a split inline carry the same label, so a caller has to step into each half and call
// this again to see which content it holds.
std::string Children(const TGlimmetRenderItem& item) {
    std::string out;
    for (const TGlimmetRenderItem* child : item.Children()) {
        if (!out.empty()) out += " ";
        if (TGlimmetDocument::IsAnonymousBox(child->Element())) {
            out += std::string("(") + ClassOf(child) + ":";
            for (const TGlimmetRenderItem* inner : child->Children()) out += " " + Label(inner);
            out += ")";
        } else {
            out += Label(child);
        }
    }
    return out;
}

TEST(BlockInit, AnonymousBlocksAndSplitInlines) {
    // Four parents cover the choices Init makes: #a mixes text with a block, #w has only white
    // space between two blocks, #s has a block inside a span, and #f holds nothing but floats.
    auto page = LayOut("<div id=a>one<p id=p>x</p>two</div><div id=w><p id=p1></p> <p id=p2></p></div>"
                       "<div id=s><span id=sp>left<div id=d></div>right</span></div>"
                       "<div id=f><div id=f1></div><div id=f2></div></div>",
                       "#f1, #f2 { float: left }");
    EXPECT_STREQ(ClassOf(&page->Item("a")), "context");
    // Inline runs beside a block are wrapped in anonymous inline contexts, so the parent itself
    // can be a block context with block children only. The white space in #w gets no such wrapper,
    // and a parent with only floats stays an inline context.
    EXPECT_EQ(Children(page->Item("a")), "(inline: 'one') #p (inline: 'two')");
    EXPECT_EQ(Children(page->Item("w")), "#p1 #p2");
    EXPECT_STREQ(ClassOf(&page->Item("f")), "inline");
    // The span's two halves sit in anonymous blocks around the div; both are the span's.
    EXPECT_EQ(Children(page->Item("s")), "(inline: #sp) #d (inline: #sp)");
    const TGlimmetRenderItem& s = page->Item("s");
    // The lines below index the children, so a wrong count has to end the test here instead of
    // reading past the list.
    ASSERT_EQ(s.Children().size(), 3u);
    EXPECT_EQ(Children(*s.Children()[0]->Children()[0]), "'left'");
    EXPECT_EQ(Children(*s.Children()[2]->Children()[0]), "'right'");
    // One element owns two render items after the split, so code that needs the whole span has to
    // go through all of RenderItems and not just the first.
    EXPECT_EQ(page->Element("sp")->RenderItems().size(), 2u);
}

TEST(BlockInit, NestedInlinesSplitAtEveryLevel) {
    // The div sits two inlines deep, so both #o and #i must split around it. The first half keeps
    // 'a' and the #i holding 'b'; the second half starts with another #i holding 'c', followed by
    // 'd'. The div itself rises to be a direct child of #s.
    auto page = LayOut("<div id=s><span id=o>a<b id=i>b<div id=d></div>c</b>d</span></div>", "");
    EXPECT_EQ(Children(page->Item("s")), "(inline: #o) #d (inline: #o)");
    const TGlimmetRenderItem& s = page->Item("s");
    EXPECT_EQ(Children(*s.Children()[0]->Children()[0]), "'a' #i");
    EXPECT_EQ(Children(*s.Children()[2]->Children()[0]), "#i 'd'");
    EXPECT_EQ(Children(*s.Children()[2]->Children()[0]->Children()[0]), "'c'");
}

TEST(BlockInit, OrderedListsAreNumberedFromTheirStart) {
    // The number counts items and not markers: the disc item gets no list_index yet still uses up
    // 6, so the item after it is 7. A start that is not a number falls back to 1, and items of an
    // unordered list get no index.
    auto page = LayOut("<ol start=5><li id=a>a<li id=b style='list-style-type: disc'>b<li id=c>c</ol>"
                       "<ol start=x><li id=d>d</ol><ul><li id=e>e</ul>",
                       "");
    EXPECT_EQ(page->Element("a")->GetAttribute("list_index", ""), "5");
    EXPECT_EQ(page->Element("b")->GetAttribute("list_index", ""), "");
    EXPECT_EQ(page->Element("c")->GetAttribute("list_index", ""), "7");
    EXPECT_EQ(page->Element("d")->GetAttribute("list_index", ""), "1");
    EXPECT_EQ(page->Element("e")->GetAttribute("list_index", ""), "");
}

// A control whose natural size is fixed.
class FixedSizeElement : public TGlimmetHtmlTag {
public:
    using TGlimmetHtmlTag::TGlimmetHtmlTag;
    // The available width is ignored, so any difference in the cases below comes from the style
    // alone.
    void GetContentSize(TGlimmetSize& size, float) override { size = {60, 20}; }
};

TEST(RenderInput, SizesFromTheControlOrTheStyle) {
    auto page = LayOut("<div id=host></div>", "");
    // The expected sizes are those of the content box. With border-box, 100 px less 4 px of
    // padding on each side leaves 92, and 30 px less two 2 px borders leaves 26; a dimension the
    // style leaves out comes from the control's 60 by 20. The third row expects the declared 100
    // px to hold even beside a larger min-width.
    const struct {
        const char* css;
        float width, height;
    } cases[] = {
        {"", 60, 20},
        {"width: 100px; box-sizing: border-box; padding: 4px", 92, 20},
        {"width: 100px; height: 30px; padding: 4px; min-width: 500px", 100, 30},
        {"height: 30px; box-sizing: border-box; border: 2px solid", 60, 26},
    };
    for (const auto& c : cases) {
        // The element is built by hand in the order styling needs: the declarations and the parent
        // have to be in place before ComputeStyles, which reads them. Ownership then moves to
        // RegisterElement, and only the returned pointer is used from there on.
        auto owned = std::make_unique<FixedSizeElement>(page->document.get());
        TGlimmetStyle style;
        style.AddDeclarations(c.css, "");
        owned->AddStyle(style);
        owned->SetParent(page->Element("host"));
        owned->ComputeStyles(true);
        TGlimmetElement* element = page->document->RegisterElement(std::move(owned));
        TGlimmetRenderInput input(element);
        TGlimmetContainingSize cs;
        cs.Init();
        cs.width = MakeSizeValue(kSizeValueAbsolute, 500);
        // The nonzero origin shows that Render adds the left offset to the x it is given. The
        // return value has to be the outer width, since that is what a parent sizing itself to the
        // control has to make room for.
        const float need = input.Render(cs, nullptr, false, 3, 4);
        EXPECT_EQ(input.Pos.width, c.width) << c.css;
        EXPECT_EQ(input.Pos.height, c.height) << c.css;
        EXPECT_EQ(need, input.OuterWidth()) << c.css;
        EXPECT_EQ(input.Pos.x, 3 + input.LeftOffset()) << c.css;
    }
}

}  // namespace
}  // namespace quenvail::html

namespace quenvail::html {
namespace {

// Blocks nested up to the parser's limit of 512 open elements (html and body included),
// each a level of Init and of Render, on the main thread's stack.
TEST(BlockLayout, DeeplyNestedBlocksLayOut) {
    constexpr int kLevels = 509;
    // The 509 nested divs, the inner #in, html and body add up to exactly 512 open elements; one
    // level more would pass the parser's limit.
    auto page = LayOut(layouttest::NestedDivs(kLevels, "<div id=in style='height: 10px'></div>"),
                       "div { padding-top: 1px; margin-bottom: 2px }");
    const TGlimmetPosition box = page->Box("in");
    // The y counts only the ancestors' padding. The 1 px of #in itself lies inside its border box,
    // which is what Box answers, and so shows up in the height as 10 + 1 = 11.
    EXPECT_EQ(box.y, kLevels);  // every level adds its padding
    EXPECT_EQ(box.width, 500);
    EXPECT_EQ(box.height, 11);
}

}  // namespace
}  // namespace quenvail::html

namespace quenvail::html {
namespace {

TEST(BlockLayout, BoxesStayWithinTheEngineRange) {
    // Each length is within the limit by itself, but the sums are not: #a's margin and width
    // already add up to 18000000, and #b and #c start from inside that box. The engine has to
    // clamp after adding and not only when it reads a length.
    auto page = LayOut("<div id=a><div id=b></div><div id=c></div></div>",
                       "#a { margin-left: 9000000px; width: 9000000px; height: 9000000px }"
                       "#b { margin-left: 9000000px; height: 9000000px; padding-top: 9000000px }"
                       "#c { float: left; width: 9000000px; height: 5px; margin-left: 8000000px; position: relative;"
                       " left: 9000000px }");
    for (const char* id : {"a", "b", "c"}) {
        const TGlimmetPosition pos = page->Item(id).Pos;
        // A NaN would fail here too, since every comparison with it is false.
        for (const float value : {pos.x, pos.y, pos.width, pos.height}) {
            EXPECT_LE(value, 10000000.0f) << id;
            EXPECT_GE(value, -10000000.0f) << id;
        }
    }
}

}  // namespace
}  // namespace quenvail::html
