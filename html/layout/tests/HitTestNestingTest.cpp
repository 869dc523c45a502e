// Hit testing of boxes nested in boxes that the layers around them reach in more than one
// way: a float in a span is tested whole by the span's float layer and again by the float
// layer of the span's parent, an inline-block in a span by the span and by the walks through
// it. The answer is the box on top, and the work grows at most with the square of the depth
// (it doubled with every level of floats in spans).

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "html/dom/Glimmet.Document.h"
#include "html/layout/Glimmet.PaintOrder.h"
#include "html/layout/tests/GrowthBound.h"
#include "html/layout/tests/LayoutPage.h"

namespace quenvail::html {
namespace {

struct TNesting {
    const char* name;
    const char* open;
    const char* close;
};
const TNesting kNestings[] = {
    {"floats in spans", "<span><div style='float: left'>", "</div></span>"},
    {"inline-blocks in spans", "<span><div style='display: inline-block'>", "</div></span>"},
    {"floats in inline-blocks", "<div style='display: inline-block'><div style='float: left'>", "</div></div>"},
    {"floats holding tables in spans", "<span><div style='float: left'><table><tr><td>",
     "</td></tr></table></div></span>"},
    {"floats in spans in flex rows", "<div style='display: flex'><span><div style='float: right'>",
     "</div></span></div>"},
};

// The boxes a hit test visits at a point beside every nested box, after checking that the
// leaf answers at its own centre.
uint64_t MissWork(const TNesting& nesting, int depth) {
    std::string body = "<span>";
    for (int i = 0; i < depth; ++i) body += nesting.open;
    body += "<b id=leaf>x</b>";
    for (int i = 0; i < depth; ++i) body += nesting.close;
    body += "</span>";
    auto page = layouttest::LayOut(body, "");
    TGlimmetRenderItem* root = page->document->RootRenderItem();
    const TGlimmetPosition leaf = page->Box("leaf");
    const float x = leaf.x + leaf.width / 2, y = leaf.y + leaf.height / 2;
    EXPECT_EQ(root->GetElementByPoint({}, x, y, x, y), page->Element("leaf")) << nesting.name << ", " << depth;
    root->GetElementByPoint({}, 490, 0.5f, 490, 0.5f);
    return HitTestWorkCount();
}

TEST(HitTestNesting, BoxesReachedFromSeveralLayersCostWorkQuadraticInTheDepthAtMost) {
    for (const TNesting& nesting : kNestings)
        layouttest::ExpectQuadraticGrowthAtMost(nesting.name, "boxes hit-tested",
                                                [&](int depth) { return MissWork(nesting, depth); });
}

}  // namespace
}  // namespace quenvail::html
