// Text layout on the recording renderer (a byte measures half the font size): where each run
// lands, the white-space rules across text nodes and tspans, anchors, tspan positions and
// character placement by x lists.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "html/svg/Glimmet.SvgRenderer.h"
#include "html/svg/tests/RecordedLines.h"
#include "html/svg/tests/RecordingSvgRenderer.h"
#include "html/svg/tests/StyledSvgDocument.h"

namespace quenvail::html {
namespace {

using test::ExpectLinesNear;

// Draws the markup inside a group of font size 10, so that each byte of text advances x by 5 and
// the expected positions can be worked out by hand: two bytes starting at 0 put the next run at
// 10. The result holds everything the renderer recorded, the group's own SaveState and
// RestoreState included.
std::vector<std::string> DrawTextLines(std::string_view body) {
    test::StyledSvgDocument document(R"s(<svg><g font-size="10">)s" + std::string(body) + "</g></svg>");
    document.Renderer.DrawDocument();
    return document.Renderer.Lines;
}

// The text drawn, as `DrawText "run" x y`, paint left out.
std::vector<std::string> Runs(std::string_view body) {
    std::vector<std::string> runs;
    // State, transform and opacity lines are skipped. The cut comes at the first " fill=", so the
    // text of a case must not contain that sequence; a line without it is kept whole.
    for (const std::string& line : DrawTextLines(body))
        if (line.rfind("DrawText", 0) == 0) runs.push_back(line.substr(0, line.find(" fill=")));
    return runs;
}

// The body goes inside the group of DrawTextLines, and the runs are listed in drawing order,
// without paint.
struct TextCase {
    std::string name;
    std::string body;
    std::vector<std::string> runs;
};

void ExpectRuns(const std::vector<TextCase>& cases) {
    for (const TextCase& c : cases) {
        // Many cases share one test, so the trace tells which of them a failure belongs to.
        SCOPED_TRACE(c.name);
        ExpectLinesNear(Runs(c.body), c.runs);
    }
}

// The x of a later run shows which spaces were kept: "a " takes two bytes, so b lands at 10, while
// a dropped space would leave it at 5. A line break vanishes under the default rules but turns
// into a space when white space is preserved.
TEST(SvgTextLayout, WhiteSpaceRules) {
    ExpectRuns({
        {"collapsed, ends trimmed", "<text>  Hello   world  </text>", {R"s(DrawText "Hello world" 0 0)s"}},
        {"line breaks removed", "<text>Hello\nWorld</text>", {R"s(DrawText "HelloWorld" 0 0)s"}},
        {"tabs become spaces", "<text>a\t\tb</text>", {R"s(DrawText "a b" 0 0)s"}},
        {"preserved", "<text xml:space=\"preserve\"> Hello\nWorld  </text>", {R"s(DrawText " Hello World  " 0 0)s"}},
        {"space before a tspan kept, the tspan's leading one dropped", "<text>a <tspan> b</tspan></text>",
         {R"s(DrawText "a " 0 0)s", R"s(DrawText "b" 10 0)s"}},
        {"trailing space inside the last tspan dropped", "<text>a<tspan>b </tspan> </text>",
         {R"s(DrawText "a" 0 0)s", R"s(DrawText "b" 5 0)s"}},
        {"a lone space between positioned tspans dropped", R"s(<text><tspan x="0">a</tspan> <tspan x="20">b</tspan></text>)s",
         {R"s(DrawText "a" 0 0)s", R"s(DrawText "b" 20 0)s"}},
        {"a space before a tspan without x kept", "<text><tspan>a</tspan> <tspan>b</tspan></text>",
         {R"s(DrawText "a" 0 0)s", R"s(DrawText " " 5 0)s", R"s(DrawText "b" 10 0)s"}},
    });
    // White space alone draws nothing and pushes nothing (the lines are the group's around it).
    ExpectLinesNear(DrawTextLines("<text transform=\"scale(2)\" opacity=\".5\">  \n\t </text>"), {"SaveState", "RestoreState"});
}

// Anchoring shifts a chunk by its measured width: eight bytes are 40 wide, so middle at 100 starts
// at 80. A tspan with its own x is measured alone: cd ends at 50 and starts at 40, and ef goes on
// from 50 without being anchored again. An em is the font size, hence 1 + 10 = 11, and the
// percentage is taken of the font size too. Hidden text keeps its width: bb moves c from 5 to 15.
TEST(SvgTextLayout, PositionsAndAnchors) {
    ExpectRuns({
        {"x and y, dx and dy in ems", R"s(<text x="1" y="2" dx="1em" dy="3">a</text>)s", {R"s(DrawText "a" 11 5)s"}},
        {"x 50% at font size 20", R"s(<text x="50%" font-size="20">a</text>)s", {R"s(DrawText "a" 10 0)s"}},
        {"a list on the text counts as 0", R"s(<text x="10 20" y="5">a</text>)s", {R"s(DrawText "a" 0 5)s"}},
        {"middle", R"s(<text x="100" text-anchor="middle">abcdefgh</text>)s", {R"s(DrawText "abcdefgh" 80 0)s"}},
        {"end, a tspan with x anchored on its own",
         R"s(<text x="100" text-anchor="end">ab<tspan x="50">cd</tspan>ef</text>)s",
         {R"s(DrawText "ab" 90 0)s", R"s(DrawText "cd" 40 0)s", R"s(DrawText "ef" 50 0)s"}},
        {"the chunk's width spans tspans without x", R"s(<text x="100" text-anchor="end">ab<tspan>cd</tspan></text>)s",
         {R"s(DrawText "ab" 80 0)s", R"s(DrawText "cd" 90 0)s"}},
        {"tspan y and dx", R"s(<text y="1">a<tspan y="7" dx="2">b</tspan>c</text>)s",
         {R"s(DrawText "a" 0 1)s", R"s(DrawText "b" 7 7)s", R"s(DrawText "c" 12 7)s"}},
        {"dy is kept", R"s(<text>a<tspan dy="10">b</tspan>c</text>)s",
         {R"s(DrawText "a" 0 0)s", R"s(DrawText "b" 5 10)s", R"s(DrawText "c" 10 10)s"}},
        {"baseline shift undone", R"s(<text>a<tspan baseline-shift="-4">b</tspan>c</text>)s",
         {R"s(DrawText "a" 0 0)s", R"s(DrawText "b" 5 4)s", R"s(DrawText "c" 10 0)s"}},
        {"a hidden tspan still advances", R"s(<text>a<tspan visibility="hidden">bb</tspan>c</text>)s",
         {R"s(DrawText "a" 0 0)s", R"s(DrawText "c" 15 0)s"}},
        {"visible text inside hidden text", R"s(<text visibility="hidden">a<tspan visibility="visible">b</tspan></text>)s",
         {R"s(DrawText "b" 5 0)s"}},
    });
}

// A character beyond the list follows the one before it: d lands at 30 + 5 = 35. The dx and dy are
// added to each listed position, so b gets 20 + 1 and 2 + 1. List values go to characters, not
// bytes, and a leading space uses one up, yet widths still count bytes: a two-byte character at 10
// puts the next at 20.
TEST(SvgTextLayout, CharactersPlacedByXLists) {
    ExpectRuns({
        {"more characters than x values", R"s(<text><tspan x="10 20 30">abcd</tspan>X</text>)s",
         {R"s(DrawText "a" 10 0)s", R"s(DrawText "b" 20 0)s", R"s(DrawText "c" 30 0)s", R"s(DrawText "d" 35 0)s",
          R"s(DrawText "X" 40 0)s"}},
        {"the last y repeats", R"s(<text><tspan x="10 20" y="5">ab</tspan>c</text>)s",
         {R"s(DrawText "a" 10 5)s", R"s(DrawText "b" 20 5)s", R"s(DrawText "c" 25 5)s"}},
        {"y list, dx and dy", R"s(<text><tspan x="10 20 30" y="1 2" dx="1" dy="1">abc</tspan></text>)s",
         {R"s(DrawText "a" 11 2)s", R"s(DrawText "b" 21 3)s", R"s(DrawText "c" 31 3)s"}},
        {"raw characters, nested tspans included", "<text><tspan x=\"0 10 20\"> a<tspan>b</tspan></tspan></text>",
         {R"s(DrawText " " 0 0)s", R"s(DrawText "a" 10 0)s", R"s(DrawText "b" 20 0)s"}},
        {"two-byte characters", "<text><tspan x=\"0 10\">\xC3\xA9\xC3\xA8\xC3\xA0</tspan></text>",
         {"DrawText \"\xC3\xA9\" 0 0", "DrawText \"\xC3\xA8\" 10 0", "DrawText \"\xC3\xA0\" 20 0"}},
        {"hidden characters are not drawn", R"s(<text><tspan x="0 10" visibility="hidden">ab</tspan>c</text>)s",
         {R"s(DrawText "c" 15 0)s"}},
    });
}

// Compares the full call sequence, so the text stands directly under the root, where no group adds
// lines of its own. The transform comes before the clip and the opacity layer closes before the
// state is restored. The run stays at 0 0 because the translation is carried by SetTransform.
TEST(SvgTextLayout, DrawnInsideTheElementFrame) {
    test::StyledSvgDocument document(
        R"s(<svg><clipPath id="c"/><text font-size="10" transform="translate(3 4)" clip-path="url(#c)" opacity=".5">a</text></svg>)s");
    document.Renderer.DrawDocument();
    ExpectLinesNear(document.Renderer.Lines,
                    {"SaveState", "SetTransform 1 0 0 1 3 4", "ClipToPath nonzero", "PushOpacity 0.5",
                     R"s(DrawText "a" 0 0 fill=#000000FF stroke=none width=1)s", "PopOpacity", "RestoreState"});
}

}  // namespace
}  // namespace quenvail::html
