// Inline SVG: the subtree written back as markup, the namespace, and building, measuring
// and drawing only on a host with a canvas (the view's native container here).

#include "html/dom/Glimmet.ElSvg.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "html/canvas/tests/RecordingCanvas.h"
#include "html/dom/Glimmet.Document.h"
#include "html/dom/Glimmet.SvgWriteBack.h"
#include "html/dom/tests/RecordingContainer.h"
#include "html/layout/Glimmet.RenderItem.h"
#include "html/view/Glimmet.NativeContainer.h"

namespace quenvail::html {
namespace {

using testing::RecordingContainer;

// Follows an inline svg element from its parsed subtree to the screen. The first two tests take
// the string steps by themselves: writing the subtree back as markup and putting the namespace
// into it. The other two drive the element as layout and painting would, asking for its content
// size, which builds the picture, and then drawing it through a hand-made render item. The same
// calls are made under a plain recording host, where no renderer comes about, and under a native
// container with a canvas, where the picture is really filled.
TEST(ElSvg, SubtreesAreWrittenBackAsMarkup) {
    struct Case {
        std::string html;
        std::string author;  // style sheet
        std::string markup;
    };
    // Styles from sheets or a style attribute are added as presentation attributes behind the
    // element's own. One already present is not written twice, as XML forbids duplicates:
    // fill="blue" stays beside style="fill: red". A var() in an attribute is replaced by its
    // value, and an element without content closes itself. In the last case 1x starts with a digit
    // and is dropped while x-y.z stays, the a<b element goes with its content, and the invalid
    // byte ff becomes the replacement character, ef bf bd.
    const std::vector<Case> cases = {
        {"<svg id=s width=10><circle r=2 style='fill: red'></circle></svg>", "",
         "<svg id=\"s\" width=\"10\"><circle r=\"2\" style=\"fill: red\" fill=\"red\"/></svg>"},
        {"<svg id=s><circle fill=blue style='fill: red'></circle></svg>", "",
         "<svg id=\"s\"><circle fill=\"blue\" style=\"fill: red\"/></svg>"},
        {"<svg id=s><rect></rect></svg>", "rect { stroke: green; stroke-width: 3px; fill-rule: evenodd }",
         "<svg id=\"s\"><rect stroke=\"green\" stroke-width=\"3px\" fill-rule=\"evenodd\"/></svg>"},
        {"<svg id=s><text title='a \"q\" <b>'>1 &lt; 2 &amp; \"x\"</text></svg>", "",
         "<svg id=\"s\"><text title=\"a &quot;q&quot; &lt;b&gt;\">1 &lt; 2 &amp; &quot;x&quot;</text></svg>"},
        // A style element inside is left out, its rules applying to the whole document.
        {"<svg id=s><style>rect { fill: red }</style><rect/></svg>", "", "<svg id=\"s\"><rect fill=\"red\"/></svg>"},
        {"<svg id=s style='--c: teal'><rect fill='var(--c)'></rect><!-- note --></svg>", "",
         "<svg id=\"s\" style=\"--c: teal\"><rect fill=\"teal\"/></svg>"},
        // Names XML does not take are left out, and characters it does not allow dropped.
        {"<svg id=s \x11 a\"b=1 1x=2 x-y.z=3><rect \x01=3>x\x02y\xff</rect><a<b>gone</a<b></svg>", "",
         "<svg id=\"s\" x-y.z=\"3\"><rect>xy\xef\xbf\xbd</rect></svg>"},
    };
    for (const Case& c : cases) {
        RecordingContainer container;
        const auto document = TGlimmetDocument::CreateFromString(c.html, &container, "", c.author);
        const TGlimmetElement* svg = document->GetElementById("s");
        // Stops the test before the element is dereferenced for writing.
        ASSERT_NE(svg, nullptr) << c.html;
        EXPECT_EQ(WriteSvgMarkup(*svg), c.markup) << c.html;
    }
}

TEST(ElSvg, TheNamespaceIsInsertedOnceWhereNoneIsNamed) {
    // Starts with a space because it goes directly behind "<svg", in front of whatever follows
    // there.
    const std::string ns = " xmlns=\"http://www.w3.org/2000/svg\"";
    struct Case {
        std::string in, out;
    };
    // Only the first svg tag is completed, and a nested one stays as it is. The name has to end
    // after "svg", so svgx is passed over, while a tab ends it as well as a space, "/" or ">".
    // Markup that already contains xmlns is left alone, even where the word is mere text.
    const std::vector<Case> cases = {
        {"<svg width=\"1\"/>", "<svg" + ns + " width=\"1\"/>"},
        {"<svg><svg/></svg>", "<svg" + ns + "><svg/></svg>"},
        {"<svg/>", "<svg" + ns + "/>"},
        {"<svgx/><svg\tid=\"a\"/>", "<svgx/><svg" + ns + "\tid=\"a\"/>"},
        {"<svg xmlns=\"urn:x\"/>", "<svg xmlns=\"urn:x\"/>"},
        {"<svg><text>xmlns</text></svg>", "<svg><text>xmlns</text></svg>"},
        {"", ""},
    };
    for (const Case& c : cases) {
        // A copy, because the function edits its argument in place and the cases are const.
        std::string markup = c.in;
        InsertSvgNamespace(markup);
        EXPECT_EQ(markup, c.out) << c.in;
    }
}

// Keeps the colour of each fill, as red, green, blue.
class SvgFillCanvas : public canvastest::TRecordingCanvas {
public:
    std::vector<std::vector<int>> fills;
    // Does not pass the call on to the base class, so a fill shows up in fills and not in calls. A
    // test that expects no drawing has to look at both.
    void FillPath(const TGlimmetWebColor& colour, bool) override {
        fills.push_back({colour.red, colour.green, colour.blue});
    }
};

std::unique_ptr<TGlimmetRenderItem> Place(TGlimmetElement* element) {
    auto item = std::make_unique<TGlimmetRenderItem>(element);
    // Stands in for layout: a content box at 10,10 of 40x20 with a border of 1 on each side. The
    // caller owns the item and keeps it until drawing is done.
    item->Pos = MakePosition(10, 10, 40, 20);
    item->Borders = {1, 1, 1, 1};
    return item;
}

TEST(ElSvg, WithoutANativeContainerOnlyTheBackgroundAndBorderAreDrawn) {
    RecordingContainer container;
    const auto document = TGlimmetDocument::CreateFromString(
        "<svg id=s width=30 height=20 style='background: red; border: 1px solid'><rect width=5 height=5/></svg>",
        &container, "", "");
    auto* svg = dynamic_cast<TGlimmetElSvg*>(document->GetElementById("s"));
    ASSERT_NE(svg, nullptr);
    EXPECT_TRUE(svg->IsReplaced());
    // Starts from a size other than zero, so the zeros below prove that the call wrote them.
    TGlimmetSize size{5, 5};
    svg->GetContentSize(size, 500);
    EXPECT_EQ(size.width, 0);
    EXPECT_EQ(size.height, 0);
    // Built without a renderer: the attempt counts as made even though this host gives the picture
    // nothing to draw on.
    EXPECT_TRUE(svg->Built());
    EXPECT_FALSE(svg->HasRenderer());
    const auto item = Place(svg);
    container.Log.clear();
    svg->Draw(nullptr, 0, 0, TGlimmetPosition(), item.get());
    // The border box is the content box grown by the borders: 10 - 1 = 9 for the corner, 40 + 2 =
    // 42 and 20 + 2 = 22 for the size. The rect inside leaves no trace.
    EXPECT_EQ(container.Log, (std::vector<std::string>{
                                 "DrawSolidColor rgba(255,0,0,255) 9,9 42x22 clip 9,9 42x22",
                                 "DrawBorders 9,9 42x22 widths 1 1 1 1",
                             }));
}

TEST(ElSvg, UnderANativeContainerItLoadsOnceMeasuresAndRenders) {
    // Runs once without a namespace in the markup and once with it, since both have to load.
    for (const std::string attributes : {"", " xmlns=\"http://www.w3.org/2000/svg\""}) {
        SvgFillCanvas canvas;
        TGlimmetNativeContainer container(&canvas);
        const auto document = TGlimmetDocument::CreateFromString(
            "<p style='color: lime'><svg id=s width=40 height=20" + attributes + "><rect width=30 height=12 fill=currentColor></rect></svg></p>"
            "<svg id=t viewBox='0 0 24 16'/>",
            &container, "", "");
        auto* svg = dynamic_cast<TGlimmetElSvg*>(document->GetElementById("s"));
        auto* sized = dynamic_cast<TGlimmetElSvg*>(document->GetElementById("t"));
        ASSERT_TRUE(svg && sized);
        TGlimmetSize size;
        // The first request for the size builds the picture, which is why a renderer is expected
        // right after it.
        svg->GetContentSize(size, 500);
        EXPECT_TRUE(svg->HasRenderer()) << attributes;
        sized->GetContentSize(size, 500);
        // This svg has neither width nor height, so its size comes from the last two numbers of
        // the viewBox, 24 and 16.
        EXPECT_EQ(size.width, 24);
        EXPECT_EQ(size.height, 16);
        // Written and loaded once: later changes are not shown.
        sized->SetAttribute("viewBox", "0 0 50 50");
        sized->GetContentSize(size, 500);
        EXPECT_EQ(size.width, 24);
        const auto item = Place(svg);
        canvas.calls.clear();
        svg->Draw(nullptr, 0, 0, TGlimmetPosition(), item.get());
        // currentColor inside the picture is the element's colour.
        EXPECT_EQ(canvas.fills, (std::vector<std::vector<int>>{{0, 255, 0}})) << attributes;
        canvas.calls.clear();
        canvas.fills.clear();
        // The clip starts at 500,500, while the item with its borders ends at 51,31. The two do
        // not meet, so neither background nor picture may be drawn.
        svg->Draw(nullptr, 0, 0, MakePosition(500, 500, 5, 5), item.get());
        EXPECT_TRUE(canvas.calls.empty() && canvas.fills.empty());
    }
}

}  // namespace
}  // namespace quenvail::html
