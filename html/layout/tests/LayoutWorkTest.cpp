// Bounded layout work: boxes that measure their content (floats, fit-content blocks,
// positioned boxes and inline blocks shrinking to fit) nested 8 to 64 deep cost work in
// proportion to their number (fit-content blocks that max-width clamps, at most to its
// square), and the remembered measuring passes change no geometry of any harness page nor of
// those nestings, nor what containers read after them; a layout that a failure cuts short
// leaves the next one whole.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "html/layout/Glimmet.LayoutMemo.h"
#include "html/layout/tests/LayoutPage.h"

namespace quenvail::html {
namespace {

using layouttest::LayOut;

// Blocks as wide as their content inside each other, each also narrowed by a percentage
// max-width: every level's clamp gives the level inside a width that no measure has seen,
// so each level measures its content anew.
uint64_t NestedClampedFitContentWork(int depth) {
    auto page = LayOut(layouttest::NestedDivs(depth, "<div style='width: 20px; height: 5px'></div>"),
                       "div { width: fit-content; max-width: 90%; padding-left: 1px }");
    return LayoutWorkCount();
}

// Absolutely positioned boxes inside each other: normal flow keeps only their static
// positions and each is laid out once when it is placed.
uint64_t NestedPositionedWork(int depth) {
    auto page = LayOut(layouttest::NestedDivs(depth, "<div style='position: static; width: 20px; height: 5px'></div>"),
                       "div { position: absolute; padding-left: 1px }");
    return LayoutWorkCount();
}

TEST(LayoutWork, NestedClampedFitContentBoxesGrowQuadraticallyAtMost) {
    const uint64_t at8 = NestedClampedFitContentWork(8);
    const uint64_t at64 = NestedClampedFitContentWork(64);
    EXPECT_LE(at64, at8 * (64 / 8) * (64 / 8) * 3 / 2) << at64 << " layouts, 8 levels: " << at8;
}

// Boxes as wide as their content inside each other, alone or around an auto-width float
// that holds the next level: each measures its content before laying it out.
struct TNesting {
    const char* name;
    const char* css;
    bool alternate;  // every other level is a float
    const char* text = "";  // at the start of every level
};
const TNesting kMeasuringNestings[] = {
    {"floats", "div { float: left; padding: 1px }", false},
    {"max-width blocks", "div { max-width: 99%; min-width: 10px }", false},
    {"fit-content", "div { width: fit-content; padding-left: 1px }", false},
    {"fit-content with max-width", "div { width: fit-content; max-width: 50px; padding-left: 1px }", false},
    {"min-content", "div { width: min-content; padding-left: 1px }", false},
    {"max-content", "div { width: max-content; padding-left: 1px }", false},
    {"fit-content around floats",
     "div { width: fit-content; padding-left: 1px } .f { float: left; width: auto; margin-top: 2px }", true},
    {"floats beside fit-content",
     "div { float: right; padding: 1px } .f { float: none; width: fit-content; margin: 0 3px }", true},
    {"inline blocks", "div { display: inline-block; padding-left: 1px }", false},
    {"inline blocks inside inline boxes",
     "div { display: inline-block; padding: 1px } .f { display: inline; padding: 0 }", true},
    // The line's right edge, not what the text before a box leaves of it, is offered to
    // the box: every level offers the level inside a width wider than it needs.
    {"inline blocks after text", "div { display: inline-block }", false, "x"},
    {"inline blocks inside padded inline boxes",
     "div { display: inline-block } .f { display: inline; padding: 0 2px; border-left: 1px solid }", true},
    {"inline blocks after text inside padded inline boxes",
     "div { display: inline-block } .f { display: inline; padding: 0 2px }", true, "x"},
};
// Flex items measure their narrowest and widest content before the line lays them out;
// without the memo that work doubles at every level, so their geometry is compared at a
// smaller depth.
const TNesting kFlexNestings[] = {
    {"flex rows", "div { display: flex; padding-left: 1px }", false},
    {"flex columns centring their items", "div { display: flex; flex-direction: column; align-items: center }", false,
     "x"},
    {"wrapping inline flex columns in flex rows",
     "div { display: flex; column-gap: 2px } .f { display: inline-flex; flex-flow: column wrap; max-height: 400px }",
     true},
    // Every level's narrowest layout offers the levels inside it widths of its own: measured
    // there first, each would be measured again at every level's width.
    {"flex rows with text at every level", "div { display: flex; padding-left: 1px }", false, "x"},
};

std::string NestedMarkup(const TNesting& nesting, int depth) {
    std::string body;
    for (int i = 0; i < depth; ++i)
        body += (nesting.alternate && i % 2 == 1 ? "<div class=f>" : "<div>") + std::string(nesting.text);
    return body + "<div style='width: 20px; height: 5px'></div>";
}

uint64_t NestedWork(const TNesting& nesting, int depth) {
    auto page = LayOut(NestedMarkup(nesting, depth), nesting.css, 5000);
    return LayoutWorkCount();
}

TEST(LayoutWork, NestedPositionedBoxesGrowLinearly) {
    const uint64_t at8 = NestedPositionedWork(8);
    for (const int depth : {16, 32, 64}) {
        const uint64_t atDepth = NestedPositionedWork(depth);
        EXPECT_LE(atDepth, at8 * depth / 8 * 3 / 2) << depth << " levels: " << atDepth << " layouts, 8 levels: " << at8;
    }
}

TEST(LayoutWork, NestedMeasuringBoxesGrowLinearly) {
    std::vector<TNesting> nestings(std::begin(kMeasuringNestings), std::end(kMeasuringNestings));
    nestings.insert(nestings.end(), std::begin(kFlexNestings), std::end(kFlexNestings));
    for (const TNesting& nesting : nestings) {
        const uint64_t at8 = NestedWork(nesting, 8);
        for (const int depth : {16, 32, 64}) {
            const uint64_t atDepth = NestedWork(nesting, depth);
            EXPECT_LE(atDepth, at8 * depth / 8 * 3 / 2)
                << nesting.name << ", " << depth << " levels: " << atDepth << " layouts, 8 levels: " << at8;
        }
    }
}

// Flex rows nested around text and a growing item: every level measures its item's
// narrowest and widest content and then lays it out, so work that missed the memo at any of
// those would double per level. A depth past a failed bound is not tried.
uint64_t NestedGrowingFlexWork(int depth) {
    std::string body;
    for (int i = 0; i < depth; ++i) body += "<div style='display: flex'>";
    body += "<span>x</span><div style='flex: 1'>y</div>";
    for (int i = 0; i < depth; ++i) body += "</div>";
    auto page = LayOut(body, "");
    return LayoutWorkCount();
}

TEST(LayoutWork, NestedFlexRowsAroundAGrowingItemGrowLinearly) {
    const uint64_t at8 = NestedGrowingFlexWork(8);
    for (const int depth : {16, 32}) {
        const uint64_t atDepth = NestedGrowingFlexWork(depth);
        const uint64_t bound = at8 * depth / 8 * 3 / 2;
        EXPECT_LE(atDepth, bound) << depth << " levels: " << atDepth << " layouts, 8 levels: " << at8;
        if (atDepth > bound) break;
    }
}

// Flex containers nested with text at every level in a body of fixed height, whose
// percentage heights follow the heights that the levels around them get: a stretched row item
// is laid out in its line for its height and again at the line's height, so each level lays
// the levels inside it out twice over unless the first layout answers from the memo.
const char* const kStretchedFlexNestings[] = {
    "display: flex; min-height: 50%",
    "display: flex; height: 100%",
};

std::string StretchedFlexMarkup(const char* style, int depth) {
    std::string body;
    for (int i = 0; i < depth; ++i) body += "<div style='" + std::string(style) + "'>x";
    for (int i = 0; i < depth; ++i) body += "</div>";
    return body;
}

// The same nesting with each level's text after the level inside it, which is then each
// level's first item.
std::string StretchedFlexMarkupTextAfter(const char* style, int depth) {
    std::string body;
    for (int i = 0; i < depth; ++i) body += "<div style='" + std::string(style) + "'>";
    for (int i = 0; i < depth; ++i) body += "x</div>";
    return body;
}

uint64_t StretchedFlexWork(const std::string& markup) {
    auto page = LayOut(markup, "body { height: 300px }", 300);
    return LayoutWorkCount();
}
uint64_t StretchedFlexWork(const char* style, int depth) { return StretchedFlexWork(StretchedFlexMarkup(style, depth)); }

TEST(LayoutWork, NestedStretchedFlexRowsWithPercentageHeightsGrowLinearly) {
    for (const char* style : kStretchedFlexNestings) {
        const uint64_t at8 = StretchedFlexWork(style, 8);
        for (const int depth : {16, 32}) {
            const uint64_t atDepth = StretchedFlexWork(style, depth);
            const uint64_t bound = at8 * depth / 8 * 3 / 2;
            EXPECT_LE(atDepth, bound) << style << ", " << depth << " levels: " << atDepth << " layouts, 8 levels: " << at8;
            if (atDepth > bound) break;
        }
    }
}

// Flex columns of a percentage height with text at every level: each level measures the next
// one for its automatic minimum at the height it offers, and the measured sizes grow with the
// depth, so every level offers heights that no measure has seen. Laying the stretched levels
// out again inside each measure would double the work at every level; what is left is one
// chain of measures per level.
const char* const kStretchedFlexColumnNestings[] = {
    "display: flex; flex-direction: column; height: 100%",
    "display: flex; flex-direction: column; height: 90%",
};

// Text before or after the nested level: after it, the nested level is the first item, the
// one the container's baselines would read, and no column reads its items' baselines.
TEST(LayoutWork, NestedStretchedFlexColumnsWithPercentageHeightsGrowQuadraticallyAtMost) {
    for (const auto markup : {&StretchedFlexMarkup, &StretchedFlexMarkupTextAfter}) {
        for (const char* style : kStretchedFlexColumnNestings) {
            const uint64_t at8 = StretchedFlexWork(markup(style, 8));
            for (const int depth : {16, 32}) {
                const uint64_t atDepth = StretchedFlexWork(markup(style, depth));
                const uint64_t bound = at8 * (depth / 8) * (depth / 8) * 3 / 2;
                EXPECT_LE(atDepth, bound) << markup(style, 2) << ", " << depth << " levels: " << atDepth
                                          << " layouts, 8 levels: " << at8;
                if (atDepth > bound) break;
            }
        }
    }
}

// A paragraph of words, and one word glued from runs in inline elements of their own (Hangul
// syllables stick to each other), each laid out in lines at 600 px.
std::string Paragraph(int words) {
    std::string text;
    for (int i = 0; i < words; ++i) text += "word ";
    return "<p>" + text + "</p>";
}
std::string GluedWord(int elements) {
    std::string text;
    for (int i = 0; i < elements; ++i) text += "<b>가</b>";
    return "<p>" + text + "</p>";
}

TEST(LayoutWork, LongInlineContentGrowsLinearly) {
    for (const auto& [name, markup, large] :
         {std::tuple{"words", &Paragraph, 100000}, std::tuple{"glued elements", &GluedWord, 10000}}) {
        const int small = large / 10;
        const std::string smallMarkup = markup(small), largeMarkup = markup(large);
        const uint64_t atSmall = [&] {
            auto page = LayOut(smallMarkup, "", 600);
            return LayoutWorkCount();
        }();
        auto page = LayOut(largeMarkup, "", 600);
        const uint64_t atLarge = LayoutWorkCount();
        EXPECT_GT(atSmall, static_cast<uint64_t>(small)) << name;
        EXPECT_LE(atLarge, atSmall * 10 * 3 / 2) << name << ": " << atLarge << ", a tenth: " << atSmall;
    }
}

// Floats and positioned boxes nested up to the parser's limit: each float a level of
// Render, Layout and PlaceFloat on the main thread's stack, each positioned box placed
// inside the one before by a level of RenderPositioned.
TEST(LayoutWork, DeeplyNestedBoxesLayOut) {
    constexpr int kLevels = 509;
    struct Case {
        const char* css;
        float x, y;
    };
    for (const Case& c : {Case{"div { float: left; padding-left: 1px } #in { padding: 0 }", kLevels, 0},
                          Case{"div { position: absolute; left: 1px; top: 2px } #in { position: static }", kLevels,
                               2 * kLevels}}) {
        SCOPED_TRACE(c.css);
        auto page = LayOut(layouttest::NestedDivs(kLevels, "<div id=in style='width: 20px; height: 5px'></div>"), c.css);
        const TGlimmetPosition box = page->Box("in");
        EXPECT_EQ(box.x, c.x);
        EXPECT_EQ(box.y, c.y);
        EXPECT_EQ(box.width, 20);
    }
}

// The border box of every element that has a box, in document order.
std::vector<TGlimmetPosition> BorderBoxes(const TGlimmetDocument& document) {
    std::vector<TGlimmetPosition> boxes;
    for (TGlimmetElement* element = document.Root(); element;) {
        if (element->FirstRenderItem()) boxes.push_back(element->FirstRenderItem()->GetBorderBoxPlacement());
        // Pre-order walk without recursion.
        if (!element->Children().empty()) {
            element = element->Children().front();
            continue;
        }
        while (element) {
            TGlimmetElement* parent = element->Parent();
            if (!parent) {
                element = nullptr;
                break;
            }
            const auto& siblings = parent->Children();
            const auto at = std::find(siblings.begin(), siblings.end(), element);
            if (at + 1 != siblings.end()) {
                element = *(at + 1);
                break;
            }
            element = parent;
        }
    }
    return boxes;
}

void ExpectSameBoxes(const std::vector<TGlimmetPosition>& with, const std::vector<TGlimmetPosition>& without,
                     const std::string& what) {
    ASSERT_EQ(with.size(), without.size()) << what;
    for (size_t i = 0; i < with.size(); ++i) {
        EXPECT_EQ(with[i].x, without[i].x) << what << " box " << i;
        EXPECT_EQ(with[i].y, without[i].y) << what << " box " << i;
        EXPECT_EQ(with[i].width, without[i].width) << what << " box " << i;
        EXPECT_EQ(with[i].height, without[i].height) << what << " box " << i;
    }
}

// Every box of every harness page, laid out with and without the remembered measures.
TEST(LayoutWork, RememberedMeasuresChangeNoGeometry) {
    const std::string folder = std::string(QUENVAIL_SOURCE_DIR) + "/html/layout/tests/pages";
    int compared = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() != ".html") continue;
        std::ifstream file(entry.path(), std::ios::binary);
        const std::string html((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        std::vector<std::vector<TGlimmetPosition>> runs;
        for (const bool memo : {true, false}) {
            SetLayoutMemoEnabled(memo);
            layouttest::LayoutPage page;
            page.document = TGlimmetDocument::CreateFromString(html, &page.container, "", "");
            page.document->Render(500);
            runs.push_back(BorderBoxes(*page.document));
        }
        SetLayoutMemoEnabled(true);
        ExpectSameBoxes(runs[0], runs[1], entry.path().string());
        ++compared;
    }
    EXPECT_GE(compared, 15);
}

// The nestings above at a width that some of their levels fill and others shrink within.
TEST(LayoutWork, RememberedMeasuresChangeNoGeometryOfNestedBoxes) {
    std::vector<TNesting> nestings(std::begin(kMeasuringNestings), std::end(kMeasuringNestings));
    nestings.push_back({"fit-content narrowed at every level", "div { width: fit-content; max-width: 90% }", false});
    nestings.insert(nestings.end(), std::begin(kFlexNestings), std::end(kFlexNestings));
    for (const TNesting& nesting : nestings) {
        const bool flex = std::string_view(nesting.css).find("flex") != std::string_view::npos;
        std::vector<std::vector<TGlimmetPosition>> runs;
        for (const bool memo : {true, false}) {
            SetLayoutMemoEnabled(memo);
            auto page = LayOut(NestedMarkup(nesting, flex ? 4 : 12) + "<div style='height: 5px'></div>" +
                                   NestedMarkup(nesting, 3),
                               nesting.css, 30);
            runs.push_back(BorderBoxes(*page->document));
        }
        SetLayoutMemoEnabled(true);
        ExpectSameBoxes(runs[0], runs[1], nesting.name);
    }
}

// The stretched nestings, rows and columns, text before or after the nested level, with and
// without the memo (without it, the columns stretched inside a measure are laid out whole);
// the columns also where a row aligning by baseline or a line reads their baselines.
TEST(LayoutWork, RememberedLayoutsChangeNoGeometryOfStretchedFlexNestings) {
    std::vector<const char*> styles(std::begin(kStretchedFlexNestings), std::end(kStretchedFlexNestings));
    styles.insert(styles.end(), std::begin(kStretchedFlexColumnNestings), std::end(kStretchedFlexColumnNestings));
    const std::pair<const char*, const char*> around[] = {
        {"", ""},
        {"<div style='display: flex; align-items: baseline'><span>y</span>", "</div>"},
        {"<div style='display: flex; flex-direction: column; height: 80%'><div style='display: flex; align-items: "
         "baseline; flex: 1'><b>y</b>",
         "</div></div>"},
        {"y <span style='display: inline-block; height: 50%'>", "</span> y"},
    };
    for (const char* style : styles) {
        for (const auto markup : {&StretchedFlexMarkup, &StretchedFlexMarkupTextAfter}) {
            const bool column = std::string_view(style).find("column") != std::string_view::npos;
            for (const auto& [before, after] : around) {
                if (!column && *before) continue;
                const std::string html = before + markup(style, 6) + after;
                std::vector<std::vector<TGlimmetPosition>> runs;
                for (const bool memo : {true, false}) {
                    SetLayoutMemoEnabled(memo);
                    auto page = LayOut(html, "body { height: 300px }", 300);
                    runs.push_back(BorderBoxes(*page->document));
                }
                SetLayoutMemoEnabled(true);
                ExpectSameBoxes(runs[0], runs[1], html);
            }
        }
    }
}

// Baselines and minimum widths read right after a measure of a box whose content the
// measure left out (a column item stretched inside a measured container) or did not lay out
// at that size (a remembered measure answering after a layout at another size). The rows
// and lines that read them are themselves measured, by a column around them or a float, so
// what they read decides a size the page shows.
struct TMeasuredReadCase {
    const char* name;
    const char* body;
    const char* id;  // a box whose size follows what was read
    float width, height;  // the border box; a width below 0 is not checked
};
const TMeasuredReadCase kMeasuredReads[] = {
    // The column's baseline is its stretched first item's, whose text sits at the foot of
    // its 100 px, 96 px down; the 150 px box's is 16 px down: the row is 96 + 134 px high.
    {"a row aligning by baseline reads a stretched item left out of the measure",
     "<div style='display: flex; flex-direction: column'><div id=row style='display: flex; align-items: baseline'>"
     "<div style='height: 150px'>y</div><div style='display: flex; flex-direction: column; height: 100px'>"
     "<div style='display: flex; flex-direction: column; flex: 1; justify-content: flex-end'>a b</div></div></div></div>",
     "row", -1, 230},
    {"a line reads an inline flex column's stretched item left out of the measure",
     "<div style='display: flex; flex-direction: column'><div id=row><span style='display: inline-block; height: "
     "150px'>y</span> <span style='display: inline-flex; flex-direction: column; height: 100px'>"
     "<div style='display: flex; flex-direction: column; flex: 1; justify-content: flex-end'>a b</div></span></div>"
     "</div>",
     "row", -1, 230},
    // Measured at the row's widths, the column puts its first item lower the fewer lines its
    // text takes; the measure at the width it keeps is answered after one at another width.
    {"a row aligning by baseline reads a column justified to the end",
     "<div style='display: flex'><div style='display: flex; flex-direction: column'><div id=row style='display: "
     "flex; align-items: baseline'>y<div style='display: flex; flex-direction: column; height: 100px; "
     "justify-content: flex-end'><div>a b c d e f g</div></div></div></div></div>",
     "row", -1, 100},
    {"an inline flex row aligning by baseline reads a column with space around its items",
     "<div style='display: flex'><div style='display: flex; flex-direction: column'><div id=row style='display: "
     "inline-flex; align-items: baseline'>y<div style='display: flex; flex-direction: column; height: 100px; "
     "justify-content: space-around'><div></div>ff ccc</div></div></div></div>",
     "row", -1, 100},
    // The inline flex row's narrowest width is the sum of its items' minima, and the
    // percentage minimum follows the width the row is measured at: 30% of the 8 px it keeps,
    // as wide as its text.
    {"a flex row reads the minimum width of an inline flex row",
     "<div style='float: left'><div style='display: flex'><div style='display: inline-flex'>y<div id=least "
     "style='min-width: 30%'></div></div></div></div>",
     "least", 2.4f, 20},
};

TEST(LayoutWork, RememberedMeasuresAnswerWhatIsReadAfterThem) {
    for (const TMeasuredReadCase& c : kMeasuredReads) {
        std::vector<std::vector<TGlimmetPosition>> runs;
        for (const bool memo : {true, false}) {
            SetLayoutMemoEnabled(memo);
            auto page = LayOut(c.body, "body { height: 300px }", 300);
            runs.push_back(BorderBoxes(*page->document));
            const TGlimmetPosition box = page->Box(c.id);
            if (c.width >= 0) {
                EXPECT_FLOAT_EQ(box.width, c.width) << c.name << (memo ? "" : ", no memo");
            }
            EXPECT_EQ(box.height, c.height) << c.name << (memo ? "" : ", no memo");
        }
        SetLayoutMemoEnabled(true);
        ExpectSameBoxes(runs[0], runs[1], c.name);
    }
}

// An inline block whose need takes a percentage of the width it is offered, inside one that
// offers it first the line's width and then its own narrower one.
TEST(LayoutWork, RememberedMeasuresFollowPercentagesOfTheOfferedWidth) {
    const TNesting nesting{"indented inline blocks after text", "div { display: inline-block; text-indent: 10% }",
                           false, "xx "};
    std::vector<std::vector<TGlimmetPosition>> runs;
    for (const bool memo : {true, false}) {
        SetLayoutMemoEnabled(memo);
        auto page = LayOut(NestedMarkup(nesting, 4), nesting.css, 400);
        runs.push_back(BorderBoxes(*page->document));
    }
    SetLayoutMemoEnabled(true);
    ExpectSameBoxes(runs[0], runs[1], nesting.name);
}

// Answers image sizes, or fails the way its caller cannot prevent while fail is set.
class FailingContainer : public testing::RecordingContainer {
public:
    std::function<void()> fail;
    void GetImageSize(std::string_view url, std::string_view baseUrl, TGlimmetSize& size) override {
        if (fail) fail();
        RecordingContainer::GetImageSize(url, baseUrl, size);
    }
};

// Layout raises nothing of its own, and what a container callback or an allocation raises
// reaches the caller of Render; the contexts and the layout's memo are left so that the
// next layout counts and measures from the start, as a fresh document's does.
TEST(LayoutWork, ALayoutCutShortLeavesTheNextOneWhole) {
    const std::string html =
        "<!DOCTYPE html><html><body style='margin: 0'><div style='float: left; padding: 1px'>"
        "<div style='width: fit-content; padding-left: 2px'><div style='float: left; width: 15px; height: 5px'></div>"
        "<div id=item style='display: list-item; list-style-image: url(mark.png); width: 20px'></div></div></div>"
        "<div style='clear: both; height: 5px'></div></body></html>";
    const std::function<void()> failures[] = {
        [] { throw std::runtime_error("the host failed"); },
        [] { throw std::bad_alloc(); },
    };
    for (const auto& failure : failures) {
        layouttest::LayoutClassesScope classes;
        FailingContainer fresh;
        fresh.ImageSizes["mark.png"] = TGlimmetSize{10, 30};
        const auto reference = TGlimmetDocument::CreateFromString(html, &fresh, "", "");
        reference->Render(300);
        const uint64_t work = LayoutWorkCount();
        const std::vector<TGlimmetPosition> boxes = BorderBoxes(*reference);
        ASSERT_EQ(reference->GetElementById("item")->FirstRenderItem()->Pos.height, 30);

        FailingContainer failing;
        failing.ImageSizes["mark.png"] = TGlimmetSize{10, 30};
        const auto document = TGlimmetDocument::CreateFromString(html, &failing, "", "");
        failing.fail = failure;
        EXPECT_ANY_THROW(document->Render(300));
        failing.fail = nullptr;
        document->Render(300);
        EXPECT_EQ(LayoutWorkCount(), work);
        ExpectSameBoxes(BorderBoxes(*document), boxes, "after the failure");
    }
}

}  // namespace
}  // namespace quenvail::html
