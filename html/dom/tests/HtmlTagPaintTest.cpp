// Painting a styled element's box: background layers (the root's over the visible area,
// the body's carried by the root), borders below a table's captions, the outline with its
// grown radii, and list markers, on render items placed by hand.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "html/dom/Glimmet.Document.h"
#include "html/dom/Glimmet.HtmlTag.h"
#include "html/dom/tests/RecordingContainer.h"
#include "html/layout/Glimmet.RenderItem.h"

namespace quenvail::html {
namespace {

using testing::RecordingContainer;

// A box placed by hand: a table's captions above and below its background, an inline
// element's line boxes.
class CaptionedItem : public TGlimmetRenderItem {
public:
    // The caption heights are simply handed back, so a test can claim captions without laying out
    // a table.
    CaptionedItem(TGlimmetElement* element, float top, float bottom)
        : TGlimmetRenderItem(element), top_(top), bottom_(bottom) {}
    float GetTopCaptionsHeight() const override { return top_; }
    float GetBottomCaptionsHeight() const override { return bottom_; }
    // Replaces whatever the caller's list held with the lines set by the test.
    void GetInlineBoxes(std::vector<TGlimmetPosition>& boxes) const override { boxes = Lines; }

    // Line boxes are relative to the parent item, not to the page. The list stays empty for
    // elements painted as one box.
    std::vector<TGlimmetPosition> Lines;

private:
    float top_, bottom_;
};

// pos is the content box. Padding and border are the same on all four sides and lie outside it, so
// a position of 10,10 100x50 with a border of 1 has its border box at 9,9 102x52.
struct Box {
    TGlimmetPosition pos;
    float padding = 0;
    float border = 0;
};

// Builds an item without running layout, so the expected coordinates depend on the numbers in the
// case alone. The caller owns the item and has to keep it alive while the element is drawn.
std::unique_ptr<TGlimmetRenderItem> Place(TGlimmetElement* element, const Box& box, float topCaptions = 0) {
    auto item = std::make_unique<CaptionedItem>(element, topCaptions, 0);
    item->Pos = box.pos;
    item->Paddings = {box.padding, box.padding, box.padding, box.padding};
    item->Borders = {box.border, box.border, box.border, box.border};
    return item;
}

// The drawing calls only.
std::vector<std::string> Drawn(const RecordingContainer& container) {
    // The container logs other calls too; keeping just the drawing and clip lines, in their order,
    // makes the comparison independent of them.
    std::vector<std::string> drawn;
    for (const std::string& line : container.Log)
        if (line.starts_with("Draw") || line.starts_with("SetClip") || line.starts_with("DelClip"))
            drawn.push_back(line);
    return drawn;
}

// Each case lists the complete sequence of drawing calls, so an extra call or a different order
// fails as well as a wrong number.
TEST(HtmlTagPaint, BoxesPaintBackgroundBordersOutlineAndMarkers) {
    struct Case {
        std::string name;
        std::string html;  // the painted element has id e
        Box box;
        float topCaptions;
        std::vector<std::string> expected;
    };
    // The content box of the list items. Its left edge at 100 and its height of 20 are what the
    // marker positions are worked out from.
    const TGlimmetPosition at = MakePosition(100, 50, 200, 20);
    // The outline case: a border box of 9,9 102x52 grows by 2 on each side to 7,7 106x56, and the
    // radius grows from 4 to 6. The table case: the border box is -2,-2 104x84, and a caption of
    // 20 moves the top to 18 and leaves a height of 64. "3." is 16 wide and "IV." 24, and both end
    // at 92, one blank of 8 before the content. The disc starts at 100 - 16 = 84, is 16 / 3 wide,
    // and is centred at 50 + (20 - 5.33) / 2 = 57.33.
    const std::vector<Case> cases = {
        {"outline 2 around radius 4 is drawn 2 px out with radius 6",
         "<div id=e style='border: 1px solid red; border-radius: 4px; outline: 2px solid blue'>x</div>",
         {MakePosition(10, 10, 100, 50), 0, 1},
         0,
         {"DrawBorders 9,9 102x52 widths 1 1 1 1 radius 4", "DrawBorders 7,7 106x56 widths 2 2 2 2 radius 6"}},
        {"outline without radii keeps square corners",
         "<div id=e style='outline: 3px dashed'>x</div>",
         {MakePosition(10, 10, 100, 50)},
         0,
         {"DrawBorders 7,7 106x56 widths 3 3 3 3"}},
        {"hidden outline draws nothing", "<div id=e style='outline: 3px hidden'>x</div>",
         {MakePosition(10, 10, 100, 50)}, 0, {}},
        {"table background and border below its caption",
         "<table id=e style='background: red; border: 2px solid'><caption>c</caption></table>",
         {MakePosition(0, 0, 100, 80), 0, 2},
         20,
         {"DrawSolidColor rgba(255,0,0,255) -2,18 104x64 clip -2,18 104x64", "DrawBorders -2,18 104x64 widths 2 2 2 2"}},
        {"ordered item 3 ends one blank left of the content box",
         "<ol><li id=e list_index=3>x</li></ol>",
         {at},
         0,
         {"DrawText 3. font 1 rgba(0,0,0,255) at 76,54 16x20"}},
        {"roman counter", "<ol style='list-style-type: upper-roman'><li id=e list_index=4>x</li></ol>",
         {at}, 0, {"DrawText IV. font 1 rgba(0,0,0,255) at 68,54 24x20"}},
        {"unreadable list_index counts 0", "<ol><li id=e list_index=x3>x</li></ol>",
         {at}, 0, {"DrawText 0. font 1 rgba(0,0,0,255) at 76,54 16x20"}},
        {"disc bullet a font size left, centred on the line",
         "<ul><li id=e>x</li></ul>",
         {at},
         0,
         {"DrawListMarker 2 -1 at 84,57.333332 5.3333335x5.3333335"}},
        {"type none with an image still gets its marker, kept inside the box",
         "<ul><li id=e style='list-style: none; list-style-image: url(m.png)'>x</li></ul>",
         {at},
         0,
         {"DrawListMarker 0 -1 at 79.333336,45 10x25"}},
        {"a clipped list item draws its marker under the content clip",
         "<ul><li id=e style='overflow: hidden'>x</li></ul>",
         {at},
         0,
         {"SetClip 100,50 200x20", "DrawListMarker 2 -1 at 84,57.333332 5.3333335x5.3333335", "DelClip"}},
        {"inside markers stay at the content box", "<ul><li id=e style='list-style-position: inside'>x</li></ul>",
         {at}, 0, {"DrawListMarker 2 -1 at 100,57.333332 5.3333335x5.3333335"}},
    };
    for (const Case& c : cases) {
        RecordingContainer container;
        // The image size is registered before the document is made, so that it is known by the
        // time the marker is measured.
        container.ImageSizes["m.png"] = TGlimmetSize{10, 25};
        const auto document = TGlimmetDocument::CreateFromString(c.html, &container, "", "");
        TGlimmetElement* element = document->GetElementById("e");
        ASSERT_NE(element, nullptr) << c.name;
        const auto item = Place(element, c.box, c.topCaptions);
        // Cleared so that nothing logged while the document was built counts as painting.
        container.Log.clear();
        // The empty clip rectangle cuts nothing off; the later tests pass a real one.
        element->Draw(nullptr, 0, 0, TGlimmetPosition(), item.get());
        EXPECT_EQ(Drawn(container), c.expected) << c.name;
    }
}

// A body background moves to the root when the root has none of its own. If the body painted it
// too, a translucent colour would be laid on twice.
TEST(HtmlTagPaint, TheBodyBackgroundIsPaintedOnceByTheRootOverTheClip) {
    const TGlimmetPosition clip = MakePosition(0, 0, 800, 600);
    for (const bool rootHasBackground : {false, true}) {
        RecordingContainer container;
        const std::string html = std::string("<html") + (rootHasBackground ? " style='background: blue'" : "") +
                                 "><body style='background: red'>x</body></html>";
        const auto document = TGlimmetDocument::CreateFromString(html, &container, "", "");
        TGlimmetElement* root = document->Root();
        // The body is taken as the last child, which holds whether or not a head element comes
        // before it.
        TGlimmetElement* body = root->Children().back();
        const auto rootItem = Place(root, {MakePosition(0, 0, 800, 66)});
        const auto bodyItem = Place(body, {MakePosition(8, 8, 784, 50)});
        container.Log.clear();
        // The root is drawn first and the expected lists depend on that order.
        root->Draw(nullptr, 0, 0, clip, rootItem.get());
        body->Draw(nullptr, 0, 0, clip, bodyItem.get());
        // With its own blue the root fills its box and the body paints red at 8,8. Without it the
        // red is painted once, over the root's box of 800x66, and its clip is the whole visible
        // area of 800x600.
        const std::vector<std::string> expected =
            rootHasBackground
                ? std::vector<std::string>{"DrawSolidColor rgba(0,0,255,255) 0,0 800x66 clip 0,0 800x600",
                                           "DrawSolidColor rgba(255,0,0,255) 8,8 784x50 clip 8,8 784x50"}
                : std::vector<std::string>{"DrawSolidColor rgba(255,0,0,255) 0,0 800x66 clip 0,0 800x600"};
        EXPECT_EQ(Drawn(container), expected) << rootHasBackground;
        // Pointers are compared, so the root has to hand out the body's own background object and
        // not an equal copy.
        EXPECT_EQ(root->GetBackground(false), rootHasBackground ? root->Css().background.get()
                                                                : body->Css().background.get());
        // Null tells the painting code that the body has nothing left to draw.
        EXPECT_EQ(body->GetBackground(false), rootHasBackground ? body->Css().background.get() : nullptr);
    }
}

// Both boxes lie at 100,100, beyond a clip that ends at 50,50. The div is skipped with its
// background and border, but the root is still painted, because its background belongs to the
// visible area and not to its box.
TEST(HtmlTagPaint, OnlyTheRootPaintsOutsideTheClip) {
    RecordingContainer container;
    const auto document = TGlimmetDocument::CreateFromString(
        "<html style='background: blue'><body><div id=e style='background: red; border: 1px solid'>x</div></body>"
        "</html>",
        &container, "", "");
    const TGlimmetPosition clip = MakePosition(0, 0, 50, 50);
    const auto far = Place(document->GetElementById("e"), {MakePosition(100, 100, 10, 10), 0, 1});
    const auto root = Place(document->Root(), {MakePosition(100, 100, 10, 10)});
    container.Log.clear();
    document->GetElementById("e")->Draw(nullptr, 0, 0, clip, far.get());
    EXPECT_TRUE(Drawn(container).empty());
    document->Root()->Draw(nullptr, 0, 0, clip, root.get());
    EXPECT_EQ(Drawn(container), std::vector<std::string>{"DrawSolidColor rgba(0,0,255,255) 100,100 10x10 clip 0,0 50x50"});
}

TEST(HtmlTagPaint, ASplitSpanHasItsLeftEdgeOnTheFirstLineAndItsRightOnTheLast) {
    RecordingContainer container;
    const auto document = TGlimmetDocument::CreateFromString(
        "<p id=p><span id=e style='border: 2px solid; border-radius: 3px; background: red'>a b c</span></p>",
        &container, "", "");
    const auto paragraph = Place(document->GetElementById("p"), {MakePosition(10, 20, 100, 60)});
    auto span = std::make_unique<CaptionedItem>(document->GetElementById("e"), 0, 0);
    span->Borders = {2, 2, 2, 2};
    // Three lines, each 20 high. The paragraph's content starts at 10,20, so they are painted at y
    // 20, 40 and 60.
    span->Lines = {MakePosition(0, 0, 50, 20), MakePosition(0, 20, 60, 20), MakePosition(0, 40, 30, 20)};
    // Taken before the move, because the paragraph owns the item afterwards and span is empty.
    CaptionedItem* spanItem = span.get();
    // The span needs its parent item, since its line boxes are placed relative to it.
    paragraph->AddChild(std::move(span));
    container.Log.clear();
    spanItem->Element()->Draw(nullptr, 0, 0, TGlimmetPosition(), spanItem);
    EXPECT_EQ(Drawn(container), (std::vector<std::string>{
                                    "DrawSolidColor rgba(255,0,0,255) 10,20 50x20 clip 10,20 50x20",
                                    "DrawBorders 10,20 50x20 widths 2 2 0 2 radius 3",
                                    "DrawSolidColor rgba(255,0,0,255) 10,40 60x20 clip 10,40 60x20",
                                    "DrawBorders 10,40 60x20 widths 0 2 0 2",
                                    "DrawSolidColor rgba(255,0,0,255) 10,60 30x20 clip 10,60 30x20",
                                    "DrawBorders 10,60 30x20 widths 0 2 2 2",
                                }));
    // Line boxes outside the clip are passed over.
    container.Log.clear();
    // The clip covers y 41 to 51. The first line ends at 40 and the last begins at 60, so the
    // middle line alone is painted, with the edges it has in the full drawing.
    spanItem->Element()->Draw(nullptr, 0, 0, MakePosition(0, 41, 200, 10), spanItem);
    EXPECT_EQ(Drawn(container), (std::vector<std::string>{
                                    "DrawSolidColor rgba(255,0,0,255) 10,40 60x20 clip 10,40 60x20",
                                    "DrawBorders 10,40 60x20 widths 0 2 0 2",
                                }));
}

// The line is drawn in pieces that leave out each image, at any depth below the span.
TEST(HtmlTagPaint, AnUnderlineIsBrokenAroundAnImageInTheSpan) {
    RecordingContainer container;
    const auto document = TGlimmetDocument::CreateFromString(
        "<p><span id=e style='text-decoration: underline'>ab<img id=i src=a.png>cd<b>e<img id=j>f</b></span></p>", &container,
        "", "");
    TGlimmetElement* span = document->GetElementById("e");
    auto item = std::make_unique<CaptionedItem>(span, 0, 0);
    item->Lines = {MakePosition(0, 0, 100, 20)};
    item->Pos = MakePosition(0, 0, 100, 20);
    const std::vector<TGlimmetElement*>& children = span->Children();
    // The child positions below are matched by index, so the tree has to hold exactly the text,
    // image, text and bold run expected.
    ASSERT_EQ(children.size(), 4u);
    // ab, the image, cd, and the bold run holding a second image further right.
    const std::vector<TGlimmetPosition> boxes = {MakePosition(0, 0, 16, 20), MakePosition(16, 0, 20, 20),
                                                 MakePosition(36, 0, 16, 20), MakePosition(52, 0, 40, 20)};
    for (size_t i = 0; i < children.size(); ++i) {
        auto child = std::make_unique<CaptionedItem>(children[i], 0, 0);
        child->Pos = boxes[i];
        item->AddChild(std::move(child));
    }
    // The second image is nested one level deeper. Its x of 20 counts from the bold run at 52, so
    // it covers 72 to 82 in the span.
    auto nested = std::make_unique<CaptionedItem>(document->GetElementById("j"), 0, 0);
    nested->Pos = MakePosition(20, 0, 10, 20);  // inside the bold run's item
    // The bold run is the last child because the loop added the items in document order.
    item->Children().back()->AddChild(std::move(nested));
    container.Log.clear();
    span->Draw(nullptr, 0, 0, TGlimmetPosition(), item.get());
    // The images cover 16 to 36 and 72 to 82, which leaves 0 to 16, 36 to 72 and 82 to 100. The
    // middle piece runs on from cd into the bold run at 52 without a break, since a change of
    // element alone does not interrupt the line.
    EXPECT_EQ(Drawn(container), (std::vector<std::string>{
                                    "DrawLine 0,18 16,18 rgba(0,0,0,255) 1 dash 0",
                                    "DrawLine 36,18 72,18 rgba(0,0,0,255) 1 dash 0",
                                    "DrawLine 82,18 100,18 rgba(0,0,0,255) 1 dash 0",
                                }));
}

}  // namespace
}  // namespace quenvail::html
