// The text run and byte offset at points of the box-font text pages laid out by the layout
// harness (native container, cairo canvas, the text tests' private font set). In "Canvas
// Grid Test" at 16 px a glyph of an odd code point is 16 px wide, one of an even code point
// and the space 8 px, and a normal line 16 px high (ascent 12, descent 4), so every
// expectation follows from the words: "aa" 32 px, "bb" 16, "cc" 32, "dd" 16, and so on.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "html/canvas/tests/TextTestFonts.h"
#include "tests/netns/Process.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"

namespace quenvail::html {
namespace {

const std::string kTextPagesFolder = std::string(QUENVAIL_SOURCE_DIR) + "/html/layout/tests/text-pages/";

struct Case {
    const char* page;
    const char* point;    // "X,Y" in document coordinates
    const char* at;       // GetTextAtPoint's run and offset, "null -1" for none
    const char* nearest;  // GetNearestText's
};

// Lines of 200 px: "aa bb cc dd ee ff" (184 px; dd to gg in a span) and "gg hh ii jj kk"
// (160 px). Each div is two lines, 32 px, at y 0 (left), 32 (right), 64 (centre) and 96
// (justify, with "ll mm nn" a third line "mm nn" at y 128 to 144). Right-aligned lines start
// at x 16 and 40, centred ones at 8 and 20.
const Case kTextAlign[] = {
    {"text-align.html", "5,8", "\"aa\" 0", "\"aa\" 0"},
    {"text-align.html", "45,4", "\"bb\" 1", "\"bb\" 1"},      // bb at 40 to 56
    {"text-align.html", "150,10", "\"ee\" 1", "\"ee\" 1"},    // inside the span, ee at 128 to 160
    {"text-align.html", "190,8", "null -1", "\"ff\" 2"},      // past the line's end at 184
    {"text-align.html", "10,40", "null -1", "\"aa\" 0"},      // left of the right-aligned line
    {"text-align.html", "20,56", "null -1", "\"gg\" 0"},      // left of its second line (from 40)
    {"text-align.html", "110,56", "\"ii\" 0", "\"ii\" 0"},    // ii at 104 to 136
    {"text-align.html", "150,90", "\"kk\" 0", "\"kk\" 0"},    // centred: kk at 148 to 180
    {"text-align.html", "195,90", "null -1", "\"kk\" 2"},     // right of the centred line
    {"text-align.html", "30,300", "null -1", "\"mm\" 2"},     // below the last line, under mm
};

// The first div's lines are 20 px with the span of bb 40 px: line 1 is 40 px high (y 0 to
// 40, baseline 24, runs 12 to 28), line 2 (with the 4 px hh) 20 px (y 40 to 60, runs 42 to
// 58). The second div's one line at y 60 is 32 px high for the span's line height of 2
// (runs 68 to 84): "aa bb cc dd", dd at 104 to 120.
const Case kLineHeight[] = {
    {"line-height.html", "5,20", "\"aa\" 0", "\"aa\" 0"},
    {"line-height.html", "45,20", "\"bb\" 1", "\"bb\" 1"},    // inside the tall span
    {"line-height.html", "5,8", "null -1", "\"aa\" 0"},       // in the leading above the runs
    {"line-height.html", "13,33", "null -1", "\"aa\" 1"},     // between the lines, nearer the first
    {"line-height.html", "13,38", "null -1", "\"gg\" 1"},     // nearer the second
    {"line-height.html", "50,50", "\"hh\" 1", "\"hh\" 1"},    // inside the 4 px span, hh at 40 to 56
    {"line-height.html", "70,75", "\"cc\" 0", "\"cc\" 0"},    // inside the span of line height 2
    {"line-height.html", "150,75", "null -1", "\"dd\" 2"},    // past the line's end at 120
    {"line-height.html", "110,200", "null -1", "\"dd\" 1"},   // below the last line
};

// One line 40 px high at width 400: "aa", a top-aligned inline block (40 to 60), "bb" (68
// to 84), a bottom-aligned one (92 to 112, y 10 to 40), "cc" (120 to 152), the inline
// block of "dd ee" (160 to 190, lines "dd" at y 0 to 16 and "ee" at 16 to 32, its last
// baseline the line's, 28) and "ff" (198 to 214); the runs outside it are at y 16 to 32.
const Case kInlineBlocks[] = {
    {"inline-blocks.html", "166,8", "\"dd\" 1", "\"dd\" 1"},    // the inline block's first line
    {"inline-blocks.html", "185,30", "\"ee\" 2", "\"ee\" 2"},   // its second, ee at 160 to 192
    {"inline-blocks.html", "100,10", "null -1", "\"dd\" 0"},      // only dd's line is at this height
    {"inline-blocks.html", "205,45", "null -1", "\"ff\" 1"},      // below the line, under ff
};

TEST(TextPagesHit, RunAndOffsetFollowTheLineGeometry) {
    testsupport::TempFolder work("qv-text-hit");
    const auto fonts = texttest::RunTextFonts({"setup", work.Path()});
    ASSERT_TRUE(fonts.Ok()) << fonts.Describe();
    testsupport::ScopedEnv fontSet("FONTCONFIG_FILE", work / "fonts.conf");

    std::vector<Case> cases(std::begin(kTextAlign), std::end(kTextAlign));
    cases.insert(cases.end(), std::begin(kLineHeight), std::end(kLineHeight));
    cases.insert(cases.end(), std::begin(kInlineBlocks), std::end(kInlineBlocks));
    // One harness run: each page followed by its points.
    std::vector<std::string> harness{QUENVAIL_LAYOUT_HARNESS, "hit", "500", "400"};
    std::string page;
    for (const Case& c : cases) {
        if (c.page != page) harness.push_back(kTextPagesFolder + (page = c.page));
        harness.push_back(c.point);
    }
    const auto ours = testsupport::RunProcess(harness, std::chrono::seconds(30));
    ASSERT_TRUE(ours.Ok()) << ours.Describe();

    std::istringstream lines(ours.out);
    for (const Case& c : cases) {
        std::string point(c.point);
        point[point.find(',')] = ' ';
        std::string line;
        std::getline(lines, line);
        EXPECT_EQ(line, std::string(c.page) + " " + point + " " + c.at + " " + c.nearest);
    }
    std::string rest;
    EXPECT_FALSE(std::getline(lines, rest)) << "an extra line: " << rest;
}

}  // namespace
}  // namespace quenvail::html
