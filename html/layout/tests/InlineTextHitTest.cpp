// The text run and the byte offset in it at a point of laid-out lines, and the nearest run
// for points beside, between and below the lines: on the recording container every code
// point is 8 px wide and a line of the 16 px font 20 px high.

#include <gtest/gtest.h>

#include <string>

#include "html/layout/tests/LayoutPage.h"

namespace quenvail::html {
namespace {

using layouttest::LayOut;

struct THit {
    std::string run;  // "-" for none
    int32_t offset = -1;
    bool operator==(const THit&) const = default;
};

std::ostream& operator<<(std::ostream& out, const THit& hit) { return out << '"' << hit.run << "\" @" << hit.offset; }

// The run's text and the byte offset of the character boundary nearest to x in it.
THit Describe(layouttest::LayoutPage& page, TGlimmetElement* run, float x) {
    if (!run) return {"-", -1};
    const TGlimmetRenderItem* item = run->FirstRenderItem();
    const std::string text = run->GetTextContent();
    const float left = item ? item->GetBorderBoxPlacement().x : 0;
    return {text, page.container.TextIndexAtX(text, run->Css().font, x - left)};
}

TEST(InlineTextHit, RunAndOffsetOnBesideAndBelowTheLines) {
    // Line 1: "aa bb cc dd" (cc and dd in the span, x 48 to 88); line 2: "ee" and the break;
    // line 3: "ff". The centred "gg hh" spans x 30 to 70 at y 60; the lines of the third
    // block are 40 px high, their runs 20 px high in the middle: "ii jj kk ll" at y 90 to
    // 110 and "mm nn" at y 130 to 150.
    auto page = LayOut("<div style='width: 100px'>aa bb <span>cc dd</span> ee<br>ff</div>"
                       "<div style='width: 100px; text-align: center'>gg hh</div>"
                       "<div style='width: 100px; line-height: 40px'>ii jj kk ll mm nn</div>",
                       "");
    TGlimmetRenderItem* root = page->document->RootRenderItem();
    struct Case {
        float x, y;
        THit at, nearest;
    };
    const Case cases[] = {
        {3, 5, {"aa", 0}, {"aa", 0}},
        {13, 19, {"aa", 2}, {"aa", 2}},
        {22, 5, {" ", 1}, {" ", 1}},
        {50, 10, {"cc", 0}, {"cc", 0}},    // inside the inline box
        {83, 10, {"dd", 1}, {"dd", 1}},
        {95, 10, {"-", -1}, {"dd", 2}},    // right of the first line's end
        {30, 30, {"-", -1}, {"ee", 2}},    // right of "ee", before the break
        {5, 45, {"ff", 1}, {"ff", 1}},     // the line after the break
        {20, 70, {"-", -1}, {"gg", 0}},    // left of the centred line "gg hh" (x 30 to 70)
        {67, 70, {"hh", 2}, {"hh", 2}},
        {90, 70, {"-", -1}, {"hh", 2}},    // right of it
        {5, 100, {"ii", 1}, {"ii", 1}},
        {5, 115, {"-", -1}, {"ii", 1}},    // between the lines, nearer the first
        {5, 127, {"-", -1}, {"mm", 1}},    // between the lines, nearer the second
        {62, 88, {"-", -1}, {"kk", 2}},    // in the leading above the first line
        {40, 300, {"-", -1}, {"nn", 2}},   // far below, under "nn" (x 24 to 40)
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        EXPECT_EQ(Describe(*page, root->GetTextAtPoint(c.x, c.y), c.x), c.at);
        EXPECT_EQ(Describe(*page, root->GetNearestText(c.x, c.y), c.x), c.nearest);
    }
}

}  // namespace
}  // namespace quenvail::html
