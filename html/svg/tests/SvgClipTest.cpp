// Clip paths and masks on the recording renderer: which outlines reach the clip, through which
// transforms, with which rule, what a mask with an image pushes, and the bound on clip content
// that refers to itself.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "html/svg/Glimmet.SvgRenderer.h"
#include "html/svg/tests/RecordedLines.h"
#include "html/svg/tests/RecordingSvgRenderer.h"
#include "html/svg/tests/StyledSvgDocument.h"

namespace quenvail::html {
namespace {

using test::ExpectLinesNear;

// The whole drawing of a document whose definitions are `defs` and whose one drawn element is
// a path from (7, 7) with `attributes`.
std::vector<std::string> DrawWithDefs(std::string_view defs, std::string_view attributes) {
    // The definitions sit inside a defs element, so they leave lines in the recording only when
    // the path's attributes refer to them. The path is left open, with no Z, so any ClosePath in
    // the recording comes from clip or mask outlines; the budget tests count on that.
    const std::string text =
        "<svg><defs>" + std::string(defs) + R"s(</defs><path d="M7 7L8 7" )s" + std::string(attributes) + "/></svg>";
    test::StyledSvgDocument document(text);
    document.Renderer.DrawDocument();
    // The lines are copied out, because the document and its renderer end with this function.
    return document.Renderer.Lines;
}

// What the clip and mask steps recorded: the lines between the frame's SaveState and the
// drawn path.
std::vector<std::string> ClipLines(std::string_view defs, std::string_view attributes) {
    std::vector<std::string> lines = DrawWithDefs(defs, attributes);
    // The search stops at the first match, so an outline in the definitions must not itself start
    // at 7 7: it would be taken for the drawn path and the result would be cut short there.
    const auto drawn = std::find(lines.begin(), lines.end(), "MoveTo 7 7");
    // Several cases expect an empty list, so a path that was never drawn must not give one too.
    // The sentence returned here matches no expected list and shows up in the failure output.
    if (lines.empty() || drawn == lines.end()) return {"the path was not drawn"};
    return {lines.begin() + 1, drawn};
}

// The outline of a circle centred on 5 5 with radius 5, begun at the top and made of four curves.
// The control points lie 5 * 0.5522847 = 2.761424 from the axis points, which gives 5 + 2.761424 =
// 7.761424 and 5 - 2.761424 = 2.238576.
const std::vector<std::string> kCircleOutline = {
    "MoveTo 5 0", "CurveTo 7.761424 0 10 2.238576 10 5", "CurveTo 10 7.761424 7.761424 10 5 10",
    "CurveTo 2.238576 10 0 7.761424 0 5", "CurveTo 0 2.238576 2.238576 0 5 0", "ClosePath"};

// The list is taken by value, so appending to it leaves the shared circle outline unchanged for
// other cases.
std::vector<std::string> Then(std::vector<std::string> lines, std::initializer_list<std::string> more) {
    lines.insert(lines.end(), more);
    return lines;
}

// One row for both the clip and the mask tables, filled by position, so the order of the fields
// matters. The expected lines are those ClipLines returns, without the SaveState or the drawn
// path.
struct ClipCase {
    std::string name;
    std::string defs;
    std::string attributes;
    std::vector<std::string> expected;
};

TEST(SvgClip, OutlinesTransformsAndReferences) {
    // Transforms apply from the inside out: x from 1 to 2 under scale(2) is 2 to 4, and the
    // group's translate(10,0) makes it 12 to 14; the other order would start at (1 + 10) * 2 = 22.
    // An id that is not found leaves the path unclipped, while one that is found but gives no
    // outline still clips, with an empty path.
    const std::vector<ClipCase> cases = {
        {"circle", R"s(<clipPath id="c"><circle cx="5" cy="5" r="5"/></clipPath>)s", R"s(clip-path="url(#c)")s",
         Then(kCircleOutline, {"ClipToPath nonzero"})},
        {"missing id: no clip", R"s(<clipPath id="c"><circle r="5"/></clipPath>)s", R"s(clip-path="url(#nothing)")s", {}},
        {"empty clipPath still clips", R"s(<clipPath id="c"/>)s", R"s(clip-path="url(#c)")s", {"ClipToPath nonzero"}},
        {"a plain rect as the clip element", R"s(<rect id="r" width="3" height="3"/>)s", R"s(clip-path="url(#r)")s",
         {"ClipToPath nonzero"}},
        {"only the attribute, not the style", R"s(<clipPath id="c"><circle r="5"/></clipPath>)s",
         R"s(style="clip-path:url(#c)")s", {}},
        {"rotated child", R"s(<clipPath id="c"><rect width="2" height="1" transform="rotate(90)"/></clipPath>)s",
         R"s(clip-path="url(#c)")s",
         {"MoveTo 0 0", "LineTo 0 2", "LineTo -1 2", "LineTo -1 0", "ClosePath", "ClipToPath nonzero"}},
        {"group transform outside the child's",
         R"s(<clipPath id="c"><g transform="translate(10,0)"><rect x="1" width="1" height="1" transform="scale(2)"/></g></clipPath>)s",
         R"s(clip-path="url(#c)")s",
         {"MoveTo 12 0", "LineTo 14 0", "LineTo 14 2", "LineTo 12 2", "ClosePath", "ClipToPath nonzero"}},
        {"use: its transform, not its x and y nor the target's transform",
         R"s(<path id="p" d="M0 0L4 0L0 4Z" transform="scale(9)"/>)s"
         R"s(<clipPath id="c"><use href="#p" x="50" y="50" transform="translate(1,1)"/></clipPath>)s",
         R"s(clip-path="url(#c)")s", {"MoveTo 1 1", "LineTo 5 1", "LineTo 1 5", "ClosePath", "ClipToPath nonzero"}},
        {"units, rule and the clipPath's transform not read",
         R"s(<clipPath id="c" clipPathUnits="objectBoundingBox" clip-rule="evenodd" transform="scale(3)">)s"
         R"s(<polyline points="0 0 1 0 1 1"/></clipPath>)s",
         R"s(clip-path="url(#c)")s", {"MoveTo 0 0", "LineTo 1 0", "LineTo 1 1", "ClosePath", "ClipToPath nonzero"}},
        {"rect radius: a 0 radius takes the other", R"s(<clipPath id="c"><rect width="10" height="10" rx="2" ry="0"/></clipPath>)s",
         R"s(clip-path="url(#c)")s",
         {"MoveTo 2 0", "LineTo 8 0", "CurveTo 9.104569 0 10 0.8954305 10 2", "LineTo 10 8",
          "CurveTo 10 9.104569 9.104569 10 8 10", "LineTo 2 10", "CurveTo 0.8954305 10 0 9.104569 0 8", "LineTo 0 2",
          "CurveTo 0 0.8954305 0.8954305 0 2 0", "ClosePath", "ClipToPath nonzero"}},
        {"text and images give no outline",
         R"s(<clipPath id="c"><text>a</text><image href="data:x" width="5" height="5"/><ellipse rx="1"/></clipPath>)s",
         R"s(clip-path="url(#c)")s", {"ClipToPath nonzero"}},
    };
    for (const ClipCase& c : cases) {
        // Names the row in any failure reported from inside the helper, which would otherwise not
        // tell which case it was.
        SCOPED_TRACE(c.name);
        ExpectLinesNear(ClipLines(c.defs, c.attributes), c.expected);
    }
}

TEST(SvgMask, ImageLayersAndShapeClips) {
    // In the ring both squares run the same way round, so a nonzero rule would fill the hole.
    // Under evenodd the point 5 5 lies in two squares and is out, while 1 1 lies in one and is in.
    // Unlike an empty clipPath, a mask without outlines records no clip at all, and an image of no
    // size is not replaced by the rect beside it.
    const std::vector<ClipCase> cases = {
        {"image first found, rect ignored",
         R"s(<mask id="m"><rect width="5" height="5"/><image href="data:x" x="1" y="2" width="3" height="4"/></mask>)s",
         R"s(mask="url(#m)")s", {"PushMask data:x 1 2 3 4"}},
        {"use of an image", R"s(<image id="i" href="data:y" width="6" height="7"/><mask id="m"><use href="#i"/></mask>)s",
         R"s(mask="url(#m)")s", {"PushMask data:y 0 0 6 7"}},
        {"an image of no size masks nothing",
         R"s(<mask id="m"><image href="data:x" width="0" height="4"/><rect width="5" height="5"/></mask>)s",
         R"s(mask="url(#m)")s", {}},
        {"ring from two squares",
         R"s(<mask id="m"><rect width="10" height="10"/><rect x="3" y="3" width="4" height="4"/></mask>)s",
         R"s(mask="url(#m)")s",
         {"MoveTo 0 0", "LineTo 10 0", "LineTo 10 10", "LineTo 0 10", "ClosePath", "MoveTo 3 3", "LineTo 7 3",
          "LineTo 7 7", "LineTo 3 7", "ClosePath", "ClipToPath evenodd"}},
        {"shapes that give no outline: no clip", R"s(<mask id="m"><text>a</text><rect width="0" height="1"/></mask>)s",
         R"s(mask="url(#m)")s", {}},
        {"from the style attribute", R"s(<mask id="m"><circle cx="5" cy="5" r="5"/></mask>)s", R"s(style="mask:url(#m)")s",
         Then(kCircleOutline, {"ClipToPath evenodd"})},
        {"a clipPath is no mask", R"s(<clipPath id="m"><circle r="5"/></clipPath>)s", R"s(mask="url(#m)")s", {}},
        {"clip first, then mask",
         R"s(<clipPath id="c"/><mask id="m"><image href="data:x" width="1" height="1"/></mask>)s",
         R"s(clip-path="url(#c)" mask="url(#m)")s", {"ClipToPath nonzero", "PushMask data:x 0 0 1 1"}},
    };
    for (const ClipCase& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectLinesNear(ClipLines(c.defs, c.attributes), c.expected);
    }
    // A pushed layer is popped before the state is restored.
    ExpectLinesNear(DrawWithDefs(R"s(<mask id="m"><image href="data:x" width="1" height="1"/></mask>)s", R"s(mask="url(#m)")s"),
                    {"SaveState", "PushMask data:x 0 0 1 1", "MoveTo 7 7", "LineTo 8 7",
                     "DrawPath fill=#000000FF stroke=none width=1", "PopMask", "RestoreState"});
}

TEST(SvgMask, FromAStyleSheetRule) {
    test::StyledSvgDocument document(
        R"s(<svg><style>.m { mask: url(#m) }</style><mask id="m"><image href="data:z" width="2" height="2"/></mask>)s"
        R"s(<path class="m" d="M7 7L8 7"/></svg>)s");
    document.Renderer.DrawDocument();
    // Stops the test before the index below could run past the end of a short recording.
    ASSERT_GE(document.Renderer.Lines.size(), 2u);
    EXPECT_EQ(document.Renderer.Lines[1], "PushMask data:z 0 0 2 2");
}

// A use of its own ancestor repeats the outlines until ten uses are nested.
TEST(SvgClip, UseOfAnAncestorEndsTenDeep) {
    const std::vector<std::string> lines =
        ClipLines(R"s(<clipPath id="c"><g id="g"><rect width="1" height="1"/><use href="#g"/></g></clipPath>)s",
                  R"s(clip-path="url(#c)")s");
    // The group gives its rect once when reached directly and once more for each of the ten nested
    // uses: 1 + 10 = 11.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "ClosePath"), 11);
    // Reaching the limit ends the nesting only; the outlines gathered so far are still made the
    // clip.
    EXPECT_EQ(lines.back(), "ClipToPath nonzero");
}

// A clip path whose group holds a shape and ten uses of that group would emit ten billion
// outlines under the nesting limit alone; the budget ends it.
TEST(SvgClipBudget, SelfReferringGroupEndsAtTheBudget) {
    std::string group = R"s(<clipPath id="c"><g id="g"><rect width="1" height="1"/>)s";
    // Each use brings in the whole group again, with ten more uses, so every level of nesting
    // multiplies the outlines by ten.
    for (int i = 0; i < 10; ++i) group += R"s(<use href="#g"/>)s";
    group += "</g></clipPath>";
    const std::vector<std::string> lines = DrawWithDefs(group,R"s(clip-path="url(#c)")s");
    const auto outlines = std::count(lines.begin(), lines.end(), "ClosePath");
    // The lower bound keeps the budget from becoming so tight that it cuts content of ordinary
    // size; the upper one shows that it ended the walk long before the nesting limit would have.
    EXPECT_GT(outlines, 1000);
    EXPECT_LT(outlines, 100000);
    // All the outlines go into one path that is clipped once, even when the budget cuts the
    // gathering short.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "ClipToPath nonzero"), 1);
}

TEST(SvgMaskBudget, SelfReferringMaskContentEndsAtTheBudget) {
    std::string mask = R"s(<mask id="m"><g id="g"><rect width="1" height="1"/>)s";
    for (int i = 0; i < 10; ++i) mask += R"s(<use href="#g"/>)s";
    mask += "</g></mask>";
    const std::vector<std::string> lines = DrawWithDefs(mask, R"s(mask="url(#m)")s");
    EXPECT_LT(std::count(lines.begin(), lines.end(), "ClosePath"), 100000);
    // This also shows that some outlines were gathered, which the upper bound alone would not: a
    // mask that gives none records no ClipToPath.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "ClipToPath evenodd"), 1);
}

}  // namespace
}  // namespace quenvail::html
